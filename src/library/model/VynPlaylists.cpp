/*
 * Implements the playlist model: entries order by their songs' titles, playlists by their titles
 * with ASCII letters folded, and the group keeps its playlists sorted and calls its notify after
 * each add. A song's place is found either by scanning every playlist for its SongId or by walking
 * the song's back references up to the entry and playlist that hold them.
 */
#include "library/model/VynPlaylists.h"

#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

// ---- TVynPlaylistItem ----

qint32 TVynPlaylistItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TVynPlaylistItem *>(other);
  // value_or(0) makes an entry whose title comparison gives nothing equal to any entry; another
  // class gives MinInt.
  return entry ? CompareTitles(*entry).value_or(0) : MinInt;
}

// ---- TVynPlaylistItems ----

TVynPlaylistItems::TVynPlaylistItems(TUltraLinkObject *owner) : TVynVersionOneBlock(owner) {
  // Sorted, so Add places each entry by Compare.
  SetSorted(true);
}

TVynPlaylistItem *TVynPlaylistItems::GetEntry(int index) const {
  return UltraCast<TVynPlaylistItem>(Items(index));
}

std::unique_ptr<TVynPlaylistItem> TVynPlaylistItems::NewEntry() {
  return std::make_unique<TVynPlaylistItem>(this);
}

int TVynPlaylistItems::AddEntry(std::unique_ptr<TVynPlaylistItem> &entry) {
  return Add(entry);
}

int TVynPlaylistItems::AddSongs(const std::vector<TVynSongItem *> &songs) {
  int first = -1;
  for (TVynSongItem *song : songs) {
    if (song == nullptr)
      continue;
    std::unique_ptr<TVynPlaylistItem> entry = NewEntry();
    // The entry names its song only by SongId.
    entry->SongItem().SetSongId(song->SongId);
    const int index = AddEntry(entry);
    // Only the first index Add answers is kept; with no songs, or only nullptr ones, -1 stays.
    if (first < 0)
      first = index;
  }
  return first;
}

qint32 TVynPlaylistItems::Compare(const TUltraLinkObject *other) const {
  auto *playlist = dynamic_cast<const TVynPlaylistItems *>(other);
  return playlist ? UltraCompareTextNoCase(Title(), playlist->Title()) : MinInt;
}

// ---- TVynAllPlaylistsLinks ----

TVynAllPlaylistsLinks::TVynAllPlaylistsLinks(TUltraLinkObject *owner) : TVynVersionOneBlock(owner) {
  SetSorted(true);
}

TVynPlaylistItems *TVynAllPlaylistsLinks::GetPlaylist(int index) const {
  return dynamic_cast<TVynPlaylistItems *>(Items(index));
}

std::unique_ptr<TVynPlaylistItems> TVynAllPlaylistsLinks::NewPlaylist() {
  return std::make_unique<TVynPlaylistItems>(this);
}

int TVynAllPlaylistsLinks::AddPlaylist(std::unique_ptr<TVynPlaylistItems> &playlist) {
  const int index = Add(playlist);
  // Fires whether or not Add took the playlist.
  if (OnPlaylistChanged)
    OnPlaylistChanged(this);
  return index;
}

int TVynAllPlaylistsLinks::IndexOfTitle(const QString &title) const {
  // An empty Title matches no playlist, not even one with an empty title.
  if (title.isEmpty())
    return -1;
  for (int i = 0; i < Count(); ++i)
    if (TVynPlaylistItems *playlist = GetPlaylist(i);
        playlist && UltraCompareTextNoCase(playlist->Title(), title) == 0)
      return i;
  return -1;
}

std::optional<TVynAllPlaylistsLinks::TSongPlace>
TVynAllPlaylistsLinks::FindSong(qint32 songId) const {
  std::optional<TSongPlace> found;
  for (int i = 0; i < Count(); ++i) {
    TVynPlaylistItems *playlist = GetPlaylist(i);
    for (int j = 0; playlist && j < playlist->GetEntryCount(); ++j)
      if (TVynPlaylistItem *entry = playlist->GetEntry(j);
          entry && entry->SongItem().SongId() == songId) {
        found = TSongPlace{playlist, j};
        // This break leaves only the entry loop, so a later playlist overwrites found: with the
        // song in playlists 0 and 2, playlist 2 is answered, at its first matching entry.
        break;
      }
  }
  return found;
}

std::optional<TVynAllPlaylistsLinks::TSongPlace>
TVynAllPlaylistsLinks::FindSong(TVynSongItem &song) const {
  std::optional<TSongPlace> found;
  int foundPlaylist = -1;
  for (TVynRefSongItem *ref : song.BackRefs().Items()) {
    auto *entry = dynamic_cast<TVynPlaylistItem *>(ref->Parent);
    auto *playlist = entry ? dynamic_cast<TVynPlaylistItems *>(entry->Parent) : nullptr;
    // Skips references that are not the song reference of an entry held by one of this group's
    // playlists.
    if (playlist == nullptr || &entry->SongItem() != ref || playlist->Parent != this)
      continue;
    const int playlistIndex = IndexOf(playlist);
    const int index = playlistIndex >= 0 ? playlist->IndexOf(entry) : -1;
    // Keeps the highest playlist index and, within it, the lowest entry index, as FindSong(songId)
    // does; found is set whenever playlistIndex equals foundPlaylist, since foundPlaylist starts
    // at -1.
    if (index >= 0 &&
        (playlistIndex > foundPlaylist || (playlistIndex == foundPlaylist && index < found->Index))) {
      found = TSongPlace{playlist, index};
      foundPlaylist = playlistIndex;
    }
  }
  return found;
}
