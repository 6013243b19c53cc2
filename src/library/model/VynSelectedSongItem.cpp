/*
 * One class serves as both the selection list and its entries. NewEntry makes an entry owned by
 * this list, and AddEntry appends it. Each entry holds its song through a bound reference that
 * answers nullptr once the song is destroyed. Lookups and comparison go by SongId.
 */
#include "library/model/VynSelectedSongItem.h"

#include "library/model/VynMediaItem.h"

TVynSelectedSongItem::TVynSelectedSongItem(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

std::unique_ptr<TVynSelectedSongItem> TVynSelectedSongItem::NewEntry() {
  return std::make_unique<TVynSelectedSongItem>(this);
}

TVynSelectedSongItem *TVynSelectedSongItem::GetEntry(int index) const {
  return dynamic_cast<TVynSelectedSongItem *>(Items(index));
}

int TVynSelectedSongItem::IndexOfSongId(qint32 songId) const {
  // Children of another class and entries whose song is gone are skipped.
  for (int i = 0; i < Count(); ++i)
    if (const TVynSelectedSongItem *entry = GetEntry(i))
      if (const TVynSongItem *song = entry->SongItem(); song && song->SongId == songId)
        return i;
  return -1;
}

qint32 TVynSelectedSongItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TVynSelectedSongItem *>(other);
  const TVynSongItem *theirs = entry ? entry->SongItem() : nullptr;
  // A missing song on this side compares as SongId 0; a missing song on the other side gives -1.
  if (theirs == nullptr)
    return -1;
  const TVynSongItem *mine = SongItem();
  return VynCompareIds(mine ? mine->SongId : 0, theirs->SongId);
}

void TVynSelectedSongItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynSelectedSongItem *>(&dest))
    to->SetSongItem(SongItem());
}
