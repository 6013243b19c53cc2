#pragma once

// The user's playlists of library songs: the Playlists group holds TVynPlaylistItems sorted
// by name (ASCII letters folded, so a name is there once), each holding TVynPlaylistItem
// entries sorted by their songs' titles (so a playlist holds one song per title). An entry
// names its song by SongId; when the song leaves the library the entry stays and no longer
// resolves.
//
// Blocks:
//   TVynPlaylistItem        the entry block of TVynSongEntryObject (VynSongCatalogs.h)
//   TVynPlaylistItems       Integer 1, the catalogue block, the TUltraItemObject block with
//                           the entries by class name
//   TVynAllPlaylistsLinks   Integer 1, the TUltraItemObject block with the playlists by
//                           class name (the whole of its file)

#include "library/model/VynSongCatalogs.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TVynPlaylistItem : public TVynSongEntryObject {
  ULTRA_CLASS(TVynPlaylistItem)
  using TVynSongEntryObject::TVynSongEntryObject;

  // The songs' titles, ASCII letters folded; 0 when either song does not resolve.
  qint32 Compare(const TUltraLinkObject *other) const override;
};

class TVynPlaylistItems : public TVynVersionOneBlock<TVynMediaCatalogObject> {
  ULTRA_CLASS(TVynPlaylistItems)
  explicit TVynPlaylistItems(TUltraLinkObject *owner = nullptr);

  int GetEntryCount() const { return Count(); }
  // The entry at Index; nullptr out of range.
  TVynPlaylistItem *GetEntry(int index) const;
  // A new entry owned by the playlist, not yet added.
  std::unique_ptr<TVynPlaylistItem> NewEntry();
  // Adds the entry in title order; its index, or that of the entry of the same title
  // already listed (the caller then keeps Entry).
  int AddEntry(std::unique_ptr<TVynPlaylistItem> &entry);
  // An entry for each song that is not nullptr, in order, through AddEntry; the index of
  // the first, -1 for an empty list.
  int AddSongs(const std::vector<TVynSongItem *> &songs);
  // A new Title; the group sorts again when it changed.
  void Rename(const QString &newName) { SetTitle(newName); }

  // The titles, ASCII letters folded.
  qint32 Compare(const TUltraLinkObject *other) const override;
};

class TVynAllPlaylistsLinks : public TVynVersionOneBlock<TVynMediaGroupObject> {
  ULTRA_CLASS(TVynAllPlaylistsLinks)
  using TNotifyEvent = std::function<void(TVynAllPlaylistsLinks *sender)>;
  explicit TVynAllPlaylistsLinks(TUltraLinkObject *owner = nullptr);

  // After every AddPlaylist, whether the playlist was taken or not.
  TNotifyEvent OnPlaylistChanged;

  int PlaylistsCount() const { return Count(); }
  // The playlist at Index; nullptr out of range.
  TVynPlaylistItems *GetPlaylist(int index) const;
  // A new playlist owned by the group, not yet added.
  std::unique_ptr<TVynPlaylistItems> NewPlaylist();
  // Adds the playlist in name order; its index, or that of the playlist of the same name
  // already held (the caller then keeps Playlist).
  int AddPlaylist(std::unique_ptr<TVynPlaylistItems> &playlist);
  // Index of the first playlist titled Title, ASCII letters folded; -1, also for an empty
  // Title.
  int IndexOfTitle(const QString &title) const;

  struct TSongPlace {
    TVynPlaylistItems *Playlist;
    int Index;
  };
  // A playlist with an entry holding SongId (compared without resolving): the last such
  // playlist in group order, with the first such entry in it; none when no playlist holds
  // it.
  std::optional<TSongPlace> FindSong(qint32 songId) const;
  // The same place for a song of the library, found through the song's references (every
  // entry of a song that exists has resolved it, see VynRefItems.h) instead of every
  // playlist: what a delete of the song costs.
  std::optional<TSongPlace> FindSong(TVynSongItem &song) const;
};
