#pragma once

// The songs the user has selected in the library views. One class is the list and its
// entries: the songs manager owns one list, whose children are entries of the same class,
// each pointing at one library song. The list is unsorted, so entries stay in the order
// they were added; the same song may stand in it twice. Not stored.
//
// An entry does not own its song. A song that is destroyed leaves its entries without a
// song (SongItem answers nullptr), so a selection never points at a freed song.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "library/model/VynBoundRefs.h"

#include <memory>

class TVynSongItem;

class TVynSelectedSongItem : public TUltraItemObject {
  ULTRA_CLASS(TVynSelectedSongItem)
  explicit TVynSelectedSongItem(TUltraLinkObject *owner = nullptr);

  // The entry's song; nullptr after construction and once the song is destroyed.
  TVynSongItem *SongItem() const { return song_.Get(); }
  void SetSongItem(TVynSongItem *song) { song_.Bind(song); }

  // A new entry owned by the list, not yet added.
  std::unique_ptr<TVynSelectedSongItem> NewEntry();
  // Appends the entry; its index.
  int AddEntry(std::unique_ptr<TVynSelectedSongItem> &entry) { return Add(entry); }
  // The entry at Index; nullptr out of range.
  TVynSelectedSongItem *GetEntry(int index) const;
  // Index of the first entry whose song has that SongId (entries without a song are passed
  // over); -1.
  int IndexOfSongId(qint32 songId) const;

  // -1 when the other entry has no song; otherwise this song's SongId minus the other's.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // The TUltraItemObject part and SongItem.
  void AssignTo(TUltraComponent &dest) const override;

private:
  TVynBoundSongRef song_{this};
};
