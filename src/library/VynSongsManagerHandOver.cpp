// The songs manager's hand-over of library songs and catalogue items to the now-playing
// list, the playlists it makes of them, and the file manager calls.

#include "Components/EasySystem/Core/Application/UltraControlIntf.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "library/model/VynGenres.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/VynShellIntf.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"

namespace {

// The answer of a walk from the last song to the first: the first index of 0 or more.
class TFirstIndex {
public:
  // Hands library songs and catalogue items to the play centre's now-playing list, builds new
  // playlists from the same sources, and forwards folder and file requests to the system shell.
  // Each source is turned into a vector of songs by the catalog, entry-list and media-group
  // helpers here. AddSongsToNowPlayings adds the songs from last to first, and TFirstIndex keeps
  // the first non-negative result it is given. AddCatalogItemToNowPlayings and GetCurrentGroup
  // both choose by localShowType_. The NewPlaylistFrom calls each build a song vector and hand it
  // to NewPlaylistOf.
  void Take(int index) {
    if (value_ < 0 && index >= 0)
      value_ = index;
  }
  int Value() const { return value_; }

private:
  int value_ = -1;
};

// The songs of the entries of a list of song entries (playlist, habit list), in order.
template <class TList> std::vector<TVynSongItem *> EntrySongs(const TList &list) {
  std::vector<TVynSongItem *> songs;
  // An item that is not a TVynSongEntryObject is skipped, but an entry's GetSong result is kept
  // even when null; AddSongToNowPlayings answers -1 for a null song.
  for (int i = 0; i < list.Count(); ++i)
    if (auto *entry = dynamic_cast<TVynSongEntryObject *>(list.Items(i)))
      songs.push_back(entry->GetSong());
  return songs;
}

// The songs of an extra media group's entries, in order; an entry whose song went is passed
// over.
std::vector<TVynSongItem *> GroupSongs(const TVynMediaStandardItem &group) {
  std::vector<TVynSongItem *> songs;
  for (int i = 0; i < group.Count(); ++i)
    if (TVynSongItem *song = group.GetEntry(i) ? group.GetEntry(i)->GetSongItem() : nullptr)
      songs.push_back(song);
  return songs;
}

std::vector<TVynSongItem *> CatalogSongs(const TVynSongRefsCatalog &catalog) {
  std::vector<TVynSongItem *> songs;
  // Every slot is taken, null songs included.
  for (int i = 0; i < catalog.GetSongCount(); ++i)
    songs.push_back(catalog.GetSongItem(i));
  return songs;
}

} // namespace

// ---- hand-over ----

int TVynSongsManager::AddSongToNowPlayings(TVynSongItem *song) {
  IVynLibraryShell *shell = VynLibraryShell();
  // Gives -1 for a null song or no library shell; otherwise gives whatever the play centre returns
  // for the song.
  return song && shell ? shell->PlayCenter().AddLibrarySong(song) : -1;
}

int TVynSongsManager::AddSongsToNowPlayings(const std::vector<TVynSongItem *> &songs) {
  TFirstIndex first;
  // Songs are added last to first. Example: results 5, -1, 7 in that order give 5, the result for
  // the vector's last song.
  for (auto song = songs.rbegin(); song != songs.rend(); ++song)
    first.Take(AddSongToNowPlayings(*song));
  return first.Value();
}

int TVynSongsManager::AddCatalogSongsToNowPlayings(TVynSongRefsCatalog *catalog) {
  return catalog ? AddSongsToNowPlayings(CatalogSongs(*catalog)) : -1;
}

int TVynSongsManager::AddAlbumToNowPlayings(TVynAlbumItem *album) {
  return AddCatalogSongsToNowPlayings(album);
}

int TVynSongsManager::AddGenreToNowPlayings(TVynGenreItems *genre) {
  return AddCatalogSongsToNowPlayings(genre);
}

int TVynSongsManager::AddCombineAlbumToNowPlayings(TVynCombineAlbumItem *album) {
  return AddCatalogSongsToNowPlayings(album);
}

int TVynSongsManager::AddArtistToNowPlayings(TVynArtistItem *artist) {
  TFirstIndex first;
  // The loop starts at -1 for a null artist or no local manager (ArtistAlbum needs the manager),
  // so -1 is returned. An album that ArtistAlbum cannot resolve reaches
  // AddCatalogSongsToNowPlayings as null and yields -1.
  for (int i = artist && localMan_ ? artist->GetAlbumCount() - 1 : -1; i >= 0; --i)
    first.Take(AddAlbumToNowPlayings(ArtistAlbum(artist, i)));
  return first.Value();
}

int TVynSongsManager::AddFolderToNowPlayings(TVynDirectoryItem *folder) {
  if (!folder || !localMan_)
    return -1;
  TVynMediaManager &library = *localMan_->MediaManager();
  TFirstIndex first;
  for (int i = folder->GetFileCount() - 1; i >= 0; --i) {
    auto *ref = dynamic_cast<TVynRefFileItem *>(folder->Items(i));
    TVynFileItem *file = ref ? library.GetFiles()->FindById(ref->FileId()) : nullptr;
    // A file is added only when the Songs group holds its first song; the song handed over is the
    // file's GetSongItem.
    if (file && library.GetSongs()->FindById(library.GetFirstSongIdOfFile(file->FileId)))
      first.Take(AddSongToNowPlayings(file->GetSongItem()));
  }
  return first.Value();
}

int TVynSongsManager::AddPlaylistToNowPlayings(TVynPlaylistItems *playlist) {
  if (!playlist)
    return -1;
  // With PlayAllPlaylistCleared on, the now-playing list is cleared first, so the playlist
  // replaces it.
  if (TVynLocalSettings *options = Options();
      options && options->PlaylistSet->PlayAllPlaylistCleared)
    DoClearNowPlayings();
  return AddSongsToNowPlayings(EntrySongs(*playlist));
}

int TVynSongsManager::AddHabitListToNowPlayings(TVynMyHabitsItemsObject *list) {
  if (!list || list->Count() == 0)
    return -1;
  // Top-artist entries name artists, not songs, so each hands over the whole artist, starting from
  // the last entry.
  auto *topArtists = dynamic_cast<TVynTopHitsArtistsItem *>(list);
  if (!topArtists)
    return AddSongsToNowPlayings(EntrySongs(*list));
  TFirstIndex first;
  for (int i = topArtists->Count() - 1; i >= 0 && localMan_; --i)
    if (TVynTopHitsArtistItem *entry = topArtists->GetEntry(i))
      first.Take(AddArtistToNowPlayings(
          localMan_->MediaManager()->GetArtists()->FindById(entry->ArtistId)));
  return first.Value();
}

int TVynSongsManager::AddMediaGroupToNowPlayings(TVynMediaStandardItem *group) {
  return group ? AddSongsToNowPlayings(GroupSongs(*group)) : -1;
}

int TVynSongsManager::AddSearchAlbumToNowPlayings(TVynSongSearcherAlbumItem *result) {
  return AddSongsToNowPlayings(songSearcher_->ResultSongs(result));
}

int TVynSongsManager::AddSearchResultsToNowPlayings() {
  TVynSongSearcherAlbumItem &albums = *songSearcher_->AlbumResults();
  TFirstIndex first;
  // Album results are handed over last to first, like the songs within one vector.
  for (int i = albums.Count() - 1; i >= 0; --i)
    if (TVynSongSearcherAlbumItem *album = albums.GetAlbumResult(i))
      first.Take(AddSearchAlbumToNowPlayings(album));
  return first.Value();
}

int TVynSongsManager::AddCatalogItemToNowPlayings(int index) {
  TVynMediaGroupObject *group = GetCurrentGroup();
  // Gives -1 when there is no current group or the index is outside its catalogue.
  if (!group || index < 0 || index >= group->GetCatalogCount())
    return -1;
  TVynMediaItemObject *item = group->GetCatalogItem(index);
  // Each case casts the item to its view's type. An item of another type becomes null, and every
  // handler called here returns -1 for null.
  switch (localShowType_) {
  case lstFolders:
    return AddFolderToNowPlayings(dynamic_cast<TVynDirectoryItem *>(item));
  case lstArtists:
    return AddArtistToNowPlayings(dynamic_cast<TVynArtistItem *>(item));
  case lstCombineAlbums:
    return AddCombineAlbumToNowPlayings(dynamic_cast<TVynCombineAlbumItem *>(item));
  case lstGenres:
    return AddGenreToNowPlayings(dynamic_cast<TVynGenreItems *>(item));
  case lstPlaylists:
    return AddPlaylistToNowPlayings(dynamic_cast<TVynPlaylistItems *>(item));
  case lstMyHabits:
    return AddHabitListToNowPlayings(dynamic_cast<TVynMyHabitsItemsObject *>(item));
  case lstSearch:
    // A nil album result would hand over every song result: an item that is no album
    // result hands over nothing.
    if (auto *album = dynamic_cast<TVynSongSearcherAlbumItem *>(item))
      return AddSearchAlbumToNowPlayings(album);
    return -1;
  default:
    return -1;
  }
}

void TVynSongsManager::PlayNowPlayingIndex(int index) {
  // A negative index is not passed on.
  if (IVynLibraryShell *shell = VynLibraryShell(); shell && index >= 0)
    shell->PlayCenter().PlayIndex(index);
}

void TVynSongsManager::DoClearNowPlayings() {
  if (IVynLibraryShell *shell = VynLibraryShell())
    shell->PlayCenter().Clear();
}

void TVynSongsManager::NowPlayingsEdited() {
  if (IVynLibraryShell *shell = VynLibraryShell())
    shell->PlayCenter().ListEdited();
}

TVynMediaGroupObject *TVynSongsManager::GetCurrentGroup() {
  // Search results do not need the local manager. All other views read groups of its media
  // manager, and an unknown view gives null.
  if (localShowType_ == lstSearch)
    return songSearcher_.get();
  if (!localMan_)
    return nullptr;
  TVynMediaManager &library = *localMan_->MediaManager();
  switch (localShowType_) {
  case lstFolders:
    return library.GetDirectories();
  case lstArtists:
    return library.GetArtists();
  case lstCombineAlbums:
    return library.GetCombineAlbums();
  case lstGenres:
    return library.GetGenres();
  case lstPlaylists:
    return library.GetPlaylists();
  case lstMyHabits:
    return library.GetMyHabits();
  default:
    return nullptr;
  }
}

// ---- playlists ----

int TVynSongsManager::AddNewPlaylist(const QString &title) {
  // Gives -1 for an empty title or no local manager.
  if (title.isEmpty() || !localMan_)
    return -1;
  TVynMediaManager &library = *localMan_->MediaManager();
  std::unique_ptr<TVynPlaylistItems> playlist = library.NewPlaylist();
  playlist->SetTitle(title);
  const int index = library.GetPlaylists()->AddPlaylist(playlist);
  // The playlist is marked through the index that AddPlaylist returns.
  library.MarkObjectChanged(library.GetPlaylists()->GetPlaylist(index));
  SetGroupsModified(0);
  return index;
}

QString TVynSongsManager::GetNewPlaylistTitle() {
  QString pattern = VynLibraryText(QStringLiteral("UntitledPlaylistTitle"));
  // A text without its number would be the same for every N and never become free.
  if (!pattern.contains(QLatin1String("%1")))
    pattern += QLatin1String(" %1");
  TVynAllPlaylistsLinks *playlists =
      localMan_ ? localMan_->MediaManager()->GetPlaylists() : nullptr;
  // Numbers are tried from 1 upward; when the titles for 1 and 2 are taken, the one for 3 is
  // returned. Without a playlists group, the title for 1 is returned at once.
  for (int number = 1;; ++number) {
    const QString title = pattern.arg(number);
    if (!playlists || playlists->IndexOfTitle(title) < 0)
      return title;
  }
}

void TVynSongsManager::AddSongsToPlaylist(const std::vector<TVynSongItem *> &songs,
                                          TVynPlaylistItems *playlist) {
  // A null playlist or an empty vector changes nothing.
  if (!playlist || songs.empty())
    return;
  playlist->AddSongs(songs);
  if (localMan_)
    localMan_->MediaManager()->MarkObjectChanged(playlist);
  SetGroupsModified(0);
}

void TVynSongsManager::NewPlaylistOf(const QString &title,
                                     const std::vector<TVynSongItem *> &songs) {
  if (!localMan_)
    return;
  TVynMediaManager &library = *localMan_->MediaManager();
  TVynAllPlaylistsLinks &playlists = *library.GetPlaylists();
  std::unique_ptr<TVynPlaylistItems> made = library.NewPlaylist();
  made->SetTitle(title);
  // The group holds a title once: when another playlist has it, the songs join that one
  // rather than go with the playlist the group did not take.
  TVynPlaylistItems *playlist = playlists.GetPlaylist(playlists.AddPlaylist(made));
  if (playlist)
    playlist->AddSongs(songs);
  library.MarkObjectChanged(playlist);
  SetGroupsModified(0);
}

void TVynSongsManager::NewPlaylistFromArtist(TVynArtistItem *artist, const QString &title) {
  if (!artist || !localMan_)
    return;
  std::vector<TVynSongItem *> songs;
  // Songs are gathered album by album in the artist's order, each album's songs in catalogue
  // order.
  for (int i = 0; i < artist->GetAlbumCount(); ++i)
    if (TVynAlbumItem *album = ArtistAlbum(artist, i)) {
      const std::vector<TVynSongItem *> albumSongs = CatalogSongs(*album);
      songs.insert(songs.end(), albumSongs.begin(), albumSongs.end());
    }
  NewPlaylistOf(title, songs);
}

void TVynSongsManager::NewPlaylistFromCombineAlbum(TVynCombineAlbumItem *album,
                                                   const QString &title) {
  if (album)
    NewPlaylistOf(title, CatalogSongs(*album));
}

void TVynSongsManager::NewPlaylistFromGenre(TVynGenreItems *genre, const QString &title) {
  if (genre)
    NewPlaylistOf(title, CatalogSongs(*genre));
}

void TVynSongsManager::NewPlaylistFromDirectory(TVynDirectoryItem *folder, const QString &title) {
  if (!folder || !localMan_)
    return;
  TVynMediaManager &library = *localMan_->MediaManager();
  std::vector<TVynSongItem *> songs;
  for (int i = 0; i < folder->GetFileCount(); ++i) {
    auto *ref = dynamic_cast<TVynRefFileItem *>(folder->Items(i));
    // The song is found by the file's SongId and added as found, null included; a reference of
    // another type is skipped.
    if (TVynFileItem *file = ref ? library.GetFiles()->FindById(ref->FileId()) : nullptr)
      songs.push_back(library.GetSongs()->FindById(file->SongId));
  }
  NewPlaylistOf(title, songs);
}

void TVynSongsManager::NewPlaylistFromHabitList(TVynMyHabitsItemsObject *list,
                                                const QString &title) {
  if (list)
    NewPlaylistOf(title, EntrySongs(*list));
}

void TVynSongsManager::NewPlaylistFromSearch(const QString &title) {
  // A null album result asks for every song result; with none, no playlist is made.
  const std::vector<TVynSongItem *> songs = songSearcher_->ResultSongs(nullptr);
  if (!songs.empty())
    NewPlaylistOf(title, songs);
}

void TVynSongsManager::NewPlaylistFromSelection(TVynSelectedSongItem *selection,
                                                const QString &title) {
  if (!selection)
    return;
  std::vector<TVynSongItem *> songs;
  for (int i = 0; i < selection->Count(); ++i)
    if (TVynSelectedSongItem *entry = selection->GetEntry(i))
      songs.push_back(entry->SongItem());
  NewPlaylistOf(title, songs);
}

void TVynSongsManager::NewPlaylistFromBrowser(IVynMediaBrowserRows *browser,
                                              const IUltraSelectedRows *selection,
                                              const QString &title) {
  if (!browser || !selection)
    return;
  std::vector<TVynSongItem *> songs;
  for (int i = 0; i < selection->GetCount(); ++i) {
    TUltraItemObject *row = selection->GetItem(i);
    if (!row)
      continue;
    const int count = browser->GetItemSongCount(row);
    // A row with no child songs gives its own song. A row with three child songs gives those three
    // and not its own.
    if (count == 0)
      songs.push_back(browser->GetItemSong(row));
    for (int j = 0; j < count; ++j)
      songs.push_back(browser->GetItemChildSong(row, j));
  }
  NewPlaylistOf(title, songs);
}

void TVynSongsManager::NewPlaylistFromMediaGroup(TVynMediaStandardItem *group,
                                                 const QString &title) {
  if (group)
    NewPlaylistOf(title, GroupSongs(*group));
}

void TVynSongsManager::NewPlaylistFromPlaylist(TVynPlaylistItems *playlist, const QString &title) {
  if (playlist)
    NewPlaylistOf(title, EntrySongs(*playlist));
}

// ---- the file manager ----

bool TVynSongsManager::ExploreFolder(const QString &folder) {
  // Returns the system shell's result, as LocateFile does.
  return TUltraShell::ExploreFolder(folder);
}

bool TVynSongsManager::LocateFile(const QString &fileName) {
  return TUltraShell::ShowInExplorer(fileName);
}
