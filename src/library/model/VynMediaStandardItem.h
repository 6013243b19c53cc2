#pragma once

// The extra media groups (my videos, my accompaniments, my created songs) and their
// entries, both TVynMediaStandardItem: a group holds its entries as children in the order
// they were added, and an entry names its song through RefSongItem (a field, not a child).
// A group's reference stays empty, an entry's group fields stay empty.
//
// Block: Integer 1, RefSongItem's whole block (VynRefItems.h), String GroupName, String
// GroupTitle, then the TUltraItemObject block (a group's entries, each as a record of this
// class). GroupId is not stored.

#include "library/model/VynMediaCenterTypes.h"
#include "library/model/VynRefItems.h"

class TVynMediaStandardItem : public TVynMediaItemObject {
  ULTRA_CLASS(TVynMediaStandardItem)
  explicit TVynMediaStandardItem(TUltraLinkObject *owner = nullptr);

  TVynExtendMediaGroupId GroupId = emgAutomaticly; // set by the manager for its groups
  QString GroupTitle;                              // "My Video", ...
  QString GroupName;                               // "MyVideo", ...

  TVynRefSongItem &RefSongItem() { return refSongItem_; }
  // The song of RefSongItem; nullptr when it does not resolve.
  TVynSongItem *GetSongItem() { return refSongItem_.GetSongItem(); }
  // Points RefSongItem at Song's SongId; nothing for nullptr or the current song.
  void SetSongItem(TVynSongItem *song);

  // A new entry owned by the group, appended, and answered.
  TVynMediaStandardItem *AddNewEntry();
  // The entry at Index; nullptr out of range.
  TVynMediaStandardItem *GetEntry(int index) const;
  // Index of the first entry whose song is that very object; -1, also for nullptr.
  int IndexOfSong(const TVynSongItem *song) const;
  // Deletes the first entry whose song is that very object; false for nullptr or none.
  bool RemoveSong(const TVynSongItem *song);

  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  TVynRefSongItem refSongItem_;
};
