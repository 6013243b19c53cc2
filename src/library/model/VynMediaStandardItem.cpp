/*
 * Implements both the extra media groups and their entries as one class. The constructor turns
 * sorting off, so entries keep the order they were appended in. An entry is matched by the very
 * song object its reference resolves to. The stored block is version 1: the song reference, the
 * two group strings, then the inherited block.
 */
#include "library/model/VynMediaStandardItem.h"

#include "library/model/VynSongItem.h"

TVynMediaStandardItem::TVynMediaStandardItem(TUltraLinkObject *owner)
    : TVynMediaItemObject(owner), refSongItem_(this) {
  SetSorted(false);
}

void TVynMediaStandardItem::SetSongItem(TVynSongItem *song) {
  // Comparing with the resolved song skips re-pointing a reference that already reaches this song.
  if (song && song != GetSongItem())
    refSongItem_.SetSongId(song->SongId);
}

TVynMediaStandardItem *TVynMediaStandardItem::AddNewEntry() {
  auto entry = std::make_unique<TVynMediaStandardItem>(this);
  // The raw pointer is kept before Add, because Add receives the owning pointer itself.
  TVynMediaStandardItem *raw = entry.get();
  Add(entry);
  return raw;
}

TVynMediaStandardItem *TVynMediaStandardItem::GetEntry(int index) const {
  return UltraCast<TVynMediaStandardItem>(Items(index));
}

int TVynMediaStandardItem::IndexOfSong(const TVynSongItem *song) const {
  if (song == nullptr)
    return -1;
  for (int i = 0; i < Count(); ++i)
    if (TVynMediaStandardItem *entry = GetEntry(i); entry && entry->GetSongItem() == song)
      return i;
  return -1;
}

bool TVynMediaStandardItem::RemoveSong(const TVynSongItem *song) {
  const int index = IndexOfSong(song);
  if (index < 0)
    return false;
  Delete(index);
  return true;
}

void TVynMediaStandardItem::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(1);
  refSongItem_.SaveToStream(stream);
  stream.WriteString(GroupName);
  stream.WriteString(GroupTitle);
  TVynMediaItemObject::SaveToStream(stream);
}

void TVynMediaStandardItem::LoadFromStream(TUltraStream &stream) {
  // Any other version skips the reference and both names, which keep their earlier values, but
  // still reads the inherited block.
  if (stream.ReadInteger() == 1) {
    refSongItem_.LoadFromStream(stream);
    GroupName = stream.ReadString();
    GroupTitle = stream.ReadString();
  }
  TVynMediaItemObject::LoadFromStream(stream);
}
