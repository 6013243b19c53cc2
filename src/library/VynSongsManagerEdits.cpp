// The library edits of the songs manager: deleting, renaming, moving, ratings, favourites,
// covers and play records, with the clean-up the local manager's removal events ask for.

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "library/model/VynGenres.h"
#include "library/VynLibrarySaver.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongData.h"
#include "library/VynSongsManager.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Carries out edits on the library held by the local manager's media manager. Deletions chain from
// song to file entry and, when emptied, to folder, album and artist. A rename either retitles in
// place or moves every song into an existing namesake and deletes what is left. A move rebuilds a
// song under a new artist and album and removes anything left empty. The delete calls and in-place
// renames go through RunEdit, which pauses the worker threads and resumes only a pause it took
// itself. Play records and favourites go to the habits lists, which SaveMyHabits writes to the
// file named here or defers while a library save runs.
const char *const MyHabitsFile = "AllMyHabitsLinks.dat";

// Deletes the first reference in Catalog to the song; nothing when it lists none.
void RemoveSongRef(TVynMediaManager &library, TVynSongRefsCatalog *catalog, qint32 songId) {
  // A null catalog is treated like one that does not list the song, so the result of a lookup that
  // found nothing can be passed straight in.
  const int index = catalog ? catalog->IndexOfSongId(songId) : -1;
  if (index < 0)
    return;
  // The reference is marked changed while it is still in the catalog, before Delete takes it out.
  library.MarkObjectChanged(catalog->Items(index));
  catalog->Delete(index);
}

} // namespace

// Runs one edit with the worker threads paused and does nothing at all when there is no local
// manager. Afterwards it calls SetGroupsModified(0) only when modified is set, and always calls
// NoteListsChanged.
template <class F> void TVynSongsManager::RunEdit(F &&edit, bool modified) {
  if (!localMan_)
    return;
  // A pause the caller holds (an import) is the caller's to release.
  const bool pausedHere = !allThreadPaused_;
  PauseAllThreads();
  // The guard resumes in its destructor, so a pause taken here is released even when the edit
  // throws.
  struct TResume {
    TVynSongsManager *self;
    bool release;
    ~TResume() {
      if (release)
        self->ResumeAllThreads();
    }
  } resume{this, pausedHere};
  edit();
  // Each step of the edit marked what it touched (the local manager's adds, renames and
  // removals, and the steps here).
  if (modified)
    SetGroupsModified(0);
  // The file entry of a deleted song goes before the song: the event of its size came
  // while the song was still counted.
  NoteListsChanged();
}

// ---- the local manager's removal events ----

void TVynSongsManager::DoDeletingFile(qint32 fileId) {
  // A removed file takes its habit records with it; no signal is emitted for files.
  localMan_->MediaManager()->RemoveFileHabits(fileId);
}

void TVynSongsManager::DoDeletingDirectory(qint32 dirId) {
  // The habits go before the signal, which carries whatever the Directories group returns for
  // dirId.
  TVynMediaManager &library = *localMan_->MediaManager();
  library.RemoveDirectoryHabits(dirId);
  emit BeforeFolderChanged(0, library.GetDirectories()->FindById(dirId));
}

void TVynSongsManager::DoDeletingSong(qint32 songId) {
  TVynMediaManager &library = *localMan_->MediaManager();
  // The signal is emitted before any habit or reference of the song is removed.
  emit BeforeSongChanged(0, library.GetSongs()->FindById(songId));
  library.RemoveSongHabits(songId);
  // A song of the library names its genre and playlist places through its references; one
  // that is not there is looked for by its identifier.
  TVynSongItem *song = library.GetSongs()->FindById(songId);
  // Only the first genre place and the first playlist place that are found are removed.
  if (auto place = song ? library.GetGenres()->FindSongGenre(*song)
                        : library.GetGenres()->FindSongGenre(songId)) {
    library.MarkObjectChanged(place->Genre->Items(place->Index));
    place->Genre->Delete(place->Index);
  }
  if (auto place = song ? library.GetPlaylists()->FindSong(*song)
                        : library.GetPlaylists()->FindSong(songId)) {
    library.MarkObjectChanged(place->Playlist->Items(place->Index));
    place->Playlist->Delete(place->Index);
  }
}

void TVynSongsManager::DoDeletingAlbum(qint32 albumId) {
  TVynMediaManager &library = *localMan_->MediaManager();
  // Unlike a song, an album has its habits removed before its signal; artists and directories
  // follow the same order.
  library.RemoveAlbumHabits(albumId);
  emit BeforeAlbumChanged(0, library.GetAlbums()->FindById(albumId));
}

void TVynSongsManager::DoDeletingArtist(qint32 artistId) {
  TVynMediaManager &library = *localMan_->MediaManager();
  library.RemoveArtistHabits(artistId);
  emit BeforeArtistChanged(0, library.GetArtists()->FindById(artistId));
}

// ---- deleting ----

void TVynSongsManager::DeleteSong(TVynSongItem *song, bool keepAlbum) {
  // A null song still passes through RunEdit, so the threads are paused and SetGroupsModified(0)
  // and NoteListsChanged run with nothing deleted. The other Delete calls below behave the same
  // way, except DeleteCombineAlbum.
  RunEdit(
      [&] {
        if (song)
          DeleteSongCore(song, keepAlbum);
      },
      true);
}

void TVynSongsManager::DeleteAlbum(TVynAlbumItem *album, bool keepArtist) {
  RunEdit(
      [&] {
        if (album)
          DeleteAlbumCore(album, keepArtist);
      },
      true);
}

void TVynSongsManager::DeleteArtist(TVynArtistItem *artist) {
  RunEdit(
      [&] {
        if (artist)
          DeleteArtistCore(artist);
      },
      true);
}

// Only the local manager's RemoveDirectory is called here; this class does no song or album
// clean-up for the folder.
void TVynSongsManager::DeleteDirectory(TVynDirectoryItem *folder) {
  RunEdit(
      [&] {
        if (folder)
          localMan_->RemoveDirectory(folder->DirId);
      },
      true);
}

void TVynSongsManager::DeleteFile(TVynFileItem *file) {
  RunEdit(
      [&] {
        if (!file)
          return;
        // The file entry goes, and its folder too when DelDirectoryIfFileNull is set and the
        // folder is left empty; this code deletes no song.
        DeleteFileEntry(file);
        DoRefreshMediaBrowser();
      },
      true);
}

void TVynSongsManager::DeleteCombineAlbum(TVynCombineAlbumItem *album) {
  // The null check sits outside RunEdit here, so a null album pauses and marks nothing.
  if (album)
    RunEdit([&] { localMan_->RemoveCombineAlbum(album->AlbumId); }, true);
}

// Checks every file entry and deletes the entries, and the local songs, of those whose file or
// folder is gone.
void TVynSongsManager::RemoveMissingFiles() {
  if (!localMan_)
    return;
  TVynMediaManager &library = *localMan_->MediaManager();
  TVynAllFileLinks &files = *library.GetFiles();
  QList<qint32> missing;
  // Walks back to front; the deletions only happen after the walk, each in its own edit.
  for (int i = files.GetFileCount() - 1; i >= 0; --i) {
    const TVynFileItem *file = files.GetFileItem(i);
    if (!file)
      continue;
    // The folder part is the path up to and including its last slash, so /a/b/c.mp3 gives /a/b/. A
    // path with no slash gives an empty folder, which isDir rejects, so that entry counts as
    // missing.
    const QString &path = file->FileName();
    if (!QFileInfo(path.left(path.lastIndexOf(u'/') + 1)).isDir() ||
        !TUltraSysUtils::FileExists(path))
      missing << file->FileId;
  }
  if (missing.isEmpty())
    return;
  // The batch object lives until the function returns, around all the per-file edits below.
  const TListsBatch batch(*this);
  // A song of a local file whose file is gone goes with it (and its album and artist when
  // it was their last); an online song is known by its online record and stays. The songs
  // of each file are gathered in one pass over the Songs group.
  QHash<qint32, QList<qint32>> songsOfFile;
  TVynAllSongLinks &songs = *library.GetSongs();
  for (int i = 0; i < songs.GetSongCount(); ++i)
    if (const TVynSongItem *song = songs.GetSongItem(i); song && song->SongKind == 0)
      songsOfFile[song->FileId()] << song->SongId;
  // Each missing file is deleted in its own RunEdit, so the pause, resume and NoteListsChanged
  // happen once per file.
  for (const qint32 fileId : std::as_const(missing))
    RunEdit(
        [&] {
          // Songs are looked up again by identifier because an earlier deletion in this loop may
          // have removed them. A song that now names another file is passed over.
          for (const qint32 songId : songsOfFile.value(fileId))
            if (TVynSongItem *song = songs.FindById(songId); song && song->FileId() == fileId)
              DeleteSongCore(song, false);
          // DeleteSongCore already deletes the entry of each song's file, so this lookup covers a
          // file none of whose songs was deleted.
          if (TVynFileItem *file = files.FindById(fileId))
            DeleteFileEntry(file);
          DoRefreshMediaBrowser();
        },
        true);
}

void TVynSongsManager::DeleteSongCore(TVynSongItem *song, bool keepAlbum) {
  // The identifiers are copied first, so nothing after RemoveSong reads the song object.
  const qint32 songId = song->SongId;
  const qint32 albumId = song->AlbumId();
  const qint32 artistId = song->ArtistId();
  TVynMediaManager &library = *localMan_->MediaManager();
  // The file entry, and possibly its folder, goes before the song itself.
  if (TVynFileItem *file = library.GetFiles()->FindById(song->FileId()))
    DeleteFileEntry(file);
  localMan_->RemoveSong(songId);
  // With keepAlbum the album stays even when empty. DeleteAlbumCore passes true, so deleting its
  // songs does not recurse back into deleting the album.
  if (keepAlbum)
    return;
  TVynArtistItem *artist = library.GetArtists()->FindById(artistId);
  // The album is found through the song's former artist; if that artist no longer exists, no album
  // is touched.
  TVynAlbumItem *album = artist ? artist->FindAlbum(albumId) : nullptr;
  // Deleting an emptied album also deletes its artist when that artist is left with no album.
  if (album && album->GetSongCount() == 0)
    DeleteAlbumCore(album, false);
}

void TVynSongsManager::DeleteFileEntry(TVynFileItem *file) {
  // The directory id is read before RemoveFile; the file object is not used after that call.
  const qint32 dirId = file->DirId;
  localMan_->RemoveFile(file->FileId);
  // Without DelDirectoryIfFileNull, an emptied folder stays.
  if (!DelDirectoryIfFileNull)
    return;
  TVynDirectoryItem *folder = localMan_->MediaManager()->GetDirectories()->FindById(dirId);
  if (folder && folder->GetFileCount() == 0)
    localMan_->RemoveDirectory(dirId);
}

void TVynSongsManager::DeleteAlbumCore(TVynAlbumItem *album, bool keepArtist) {
  const qint32 albumId = album->AlbumId;
  const qint32 artistId = album->ArtistId;
  // Example: an album with three songs loops three times, each DeleteSongCore taking song 0 out
  // and lowering the count by one.
  while (album->GetSongCount() > 0) {
    const int before = album->GetSongCount();
    if (TVynSongItem *song = album->GetSongItem(0))
      DeleteSongCore(song, true);
    // A reference whose song is gone, or a song the delete could not take out of this
    // album (it names another one), is dropped here so the loop always ends.
    if (album->GetSongCount() >= before) {
      localMan_->MediaManager()->MarkObjectChanged(album->Items(0));
      album->Delete(0);
    }
  }
  // The album record goes once its song list is empty. With keepArtist, its artist stays even when
  // left with no album.
  localMan_->RemoveAlbum(albumId);
  if (keepArtist)
    return;
  TVynArtistItem *artist = localMan_->MediaManager()->GetArtists()->FindById(artistId);
  if (artist && artist->GetAlbumCount() == 0)
    DeleteArtistCore(artist);
}

void TVynSongsManager::DeleteArtistCore(TVynArtistItem *artist) {
  const qint32 artistId = artist->ArtistId;
  // Same pattern as DeleteAlbumCore one level up. Each album is deleted with keepArtist true, and
  // a reference that did not lower the count is deleted directly, so the loop ends.
  while (artist->GetAlbumCount() > 0) {
    const int before = artist->GetAlbumCount();
    if (TVynAlbumItem *album = ArtistAlbum(artist, 0))
      DeleteAlbumCore(album, true);
    if (artist->GetAlbumCount() >= before) {
      localMan_->MediaManager()->MarkObjectChanged(artist->Items(0));
      artist->Delete(0);
    }
  }
  localMan_->RemoveArtist(artistId);
}

TVynAlbumItem *TVynSongsManager::ArtistAlbum(TVynArtistItem *artist, int index) {
  // An artist lists album references. An item that is not a TVynRefAlbumItem, or whose album the
  // Albums group does not find, gives null.
  auto *ref = dynamic_cast<TVynRefAlbumItem *>(artist->Items(index));
  return ref ? localMan_->MediaManager()->GetAlbums()->FindById(ref->AlbumId()) : nullptr;
}

// ---- renaming and moving ----

void TVynSongsManager::RenameSong(TVynSongItem *song, const QString &title) {
  RunEdit(
      [&] {
        if (!song)
          return;
        // A null song runs an empty edit and passes modified as false, so no group is marked.
        localMan_->RenameSong(title, song->SongId);
        DoRefreshMediaBrowser();
      },
      song != nullptr);
}

bool TVynSongsManager::RenameArtist(TVynArtistItem *artist, const QString &name) {
  // Returns false only for a null artist, an empty name or no local manager; every other path
  // renames or merges and returns true.
  if (!artist || name.isEmpty() || !localMan_)
    return false;
  TVynMediaManager &library = *localMan_->MediaManager();
  TVynAllArtistLinks &artists = *library.GetArtists();
  // Only an artist of kind aitLocalFile counts as a namesake here, while MoveSongToAlbum looks up
  // with aitNone.
  const int index = artists.IndexOfArtist(name, aitLocalFile);
  TVynArtistItem *other = index >= 0 ? artists.GetArtistItem(index) : nullptr;
  if (!other || other == artist) {
    RunEdit([&] { RenameArtistTitle(artist, name); }, true);
    return true;
  }
  // The moves may free albums and the artist itself: the songs are taken by identifier
  // first, albums and songs from their ends.
  const qint32 artistId = artist->ArtistId;
  // Example: albums A (songs 1, 2) then B (song 3) give the moves (3, B), (2, A), (1, A).
  std::vector<std::pair<qint32, QString>> moves;
  for (int a = artist->GetAlbumCount() - 1; a >= 0; --a)
    if (TVynAlbumItem *album = ArtistAlbum(artist, a))
      for (int s = album->GetSongCount() - 1; s >= 0; --s)
        if (TVynSongItem *song = album->GetSongItem(s))
          moves.emplace_back(song->SongId, album->AlbumName());
  // Each song goes to the artist with the new name under the album name it had, so albums with
  // matching names merge and the rest are made.
  for (const auto &[songId, albumName] : moves)
    if (TVynSongItem *song = library.GetSongs()->FindById(songId))
      MoveSongToAlbum(song, name, albumName);
  // An old artist the moves did not free is deleted through DeleteArtist in its own RunEdit;
  // MoveSongToAlbum already deletes the artist when its last album empties.
  if (TVynArtistItem *left = artists.FindById(artistId))
    DeleteArtist(left);
  else
    SetGroupsModified(0); // the moves marked what they touched
  return true;
}

bool TVynSongsManager::RenameAlbum(TVynArtistItem *artist, TVynAlbumItem *album,
                                   const QString &name) {
  if (!artist || !album || name.isEmpty() || !localMan_)
    return false;
  // The namesake is searched only among this artist's albums.
  const int index = artist->IndexOfAlbumName(name);
  TVynAlbumItem *other = index >= 0 ? ArtistAlbum(artist, index) : nullptr;
  if (!other || other == album) {
    RunEdit([&] { RenameAlbumTitle(album, name); }, true);
    return true;
  }
  TVynMediaManager &library = *localMan_->MediaManager();
  const qint32 albumId = album->AlbumId;
  const QString artistName = artist->ArtistName();
  // The song identifiers are collected before any move, because moves delete the album once it
  // empties.
  std::vector<qint32> moves;
  for (int s = album->GetSongCount() - 1; s >= 0; --s)
    if (TVynSongItem *song = album->GetSongItem(s))
      moves.push_back(song->SongId);
  for (qint32 songId : moves)
    if (TVynSongItem *song = library.GetSongs()->FindById(songId))
      MoveSongToAlbum(song, artistName, name);
  // An album the moves did not free is deleted with its artist kept only if the artist still has
  // albums.
  if (TVynAlbumItem *left = library.GetAlbums()->FindById(albumId))
    DeleteAlbum(left, false);
  else
    SetGroupsModified(0); // the moves marked what they touched
  return true;
}

void TVynSongsManager::RenameArtistTitle(TVynArtistItem *artist, const QString &name) {
  localMan_->RenameArtist(artist->ArtistId, name);
}

void TVynSongsManager::RenameAlbumTitle(TVynAlbumItem *album, const QString &name) {
  localMan_->RenameAlbum(album->AlbumId, name);
}

void TVynSongsManager::MoveSongToAlbum(TVynSongItem *song, const QString &artistName,
                                       const QString &albumName) {
  if (!song || !localMan_)
    return;
  TVynMediaManager &library = *localMan_->MediaManager();
  TVynAllArtistLinks &artists = *library.GetArtists();
  TVynAllAlbumLinks &albums = *library.GetAlbums();
  TVynAllCombineAlbumLinks &combined = *library.GetCombineAlbums();

  const qint32 oldArtistId = song->ArtistId();
  const qint32 oldAlbumId = song->AlbumId();
  TVynAlbumItem *oldAlbum = albums.FindById(oldAlbumId);
  const QString oldAlbumName = oldAlbum ? oldAlbum->AlbumName() : QString();

  // An artist of any kind with this name is taken. Only when none exists is a local-file artist
  // added, and its index used.
  int artistIndex = artists.IndexOfArtist(artistName, aitNone);
  if (artistIndex < 0) {
    TVynSongData data;
    data.ArtistName = artistName;
    artistIndex = localMan_->AddArtist(data, aitLocalFile, 0);
  }
  TVynArtistItem *artist = artists.GetArtistItem(artistIndex);
  // With no artist found or made, the move stops before anything changes.
  if (!artist)
    return;
  const int albumIndex = albums.IndexOfAlbum(artist->ArtistId, albumName);
  TVynAlbumItem *album = albumIndex >= 0 ? albums.GetAlbumItem(albumIndex) : nullptr;
  // A new album under the target artist copies the old album's genres and release date.
  if (!album) {
    TVynSongData data;
    data.ArtistId = artist->ArtistId;
    data.AlbumName = albumName;
    if (oldAlbum) {
      data.Genres = oldAlbum->Genres;
      data.ReleaseDate = TUltraText::FormatDate(oldAlbum->ReleaseDate);
    }
    album = localMan_->AddAlbum(data, 0);
  }
  // A song already under this artist and album is left as it is.
  if (!album || (oldArtistId == artist->ArtistId && oldAlbumId == album->AlbumId))
    return;

  TVynSongData data;
  // The song's data is rebuilt with the new artist and album but its own song id and media type,
  // and AddSong files the song under them.
  song->AssignToSongData(data);
  data.ArtistId = artist->ArtistId;
  data.AlbumId = album->AlbumId;
  data.SongId = song->SongId;
  data.MediaType = song->MediaType;
  const qint32 songId = song->SongId;
  localMan_->AddSong(library.GetFiles()->FindById(song->FileId()), artist, songId, data, album);

  // The combined album stays when the new album has the same name: it lists the song still.
  const int oldCombined = combined.IndexOfAlbumName(oldAlbumName);
  // Example: moving a song from album Live to another artist's Live finds the same combined album
  // for both names, so its reference stays; moving it to Studio removes the reference.
  if (oldCombined >= 0 && oldCombined != combined.IndexOfAlbumName(album->AlbumName()))
    RemoveSongRef(library, combined.GetCombineAlbumItem(oldCombined), songId);
  if (oldAlbum && oldAlbum != album)
    RemoveSongRef(library, oldAlbum, songId);
  // The song object itself is updated last and marked changed.
  song->SetArtistId(artist->ArtistId);
  song->SetAlbumId(album->AlbumId);
  library.MarkObjectChanged(song);

  // Nothing empty stays behind: the old album, then the old artist, then the combined album.
  if (oldAlbum && oldAlbum->GetSongCount() == 0)
    DeleteAlbumCore(oldAlbum, true);
  // The old album is deleted with keepArtist true. The old artist is then checked separately, and
  // only when it differs from the target.
  TVynArtistItem *oldArtist = artists.FindById(oldArtistId);
  if (oldArtist && oldArtist != artist && oldArtist->GetAlbumCount() == 0)
    DeleteArtistCore(oldArtist);
  // The combined album is looked up again by the old name, since deleting the old album may have
  // changed the group.
  const int emptyCombined = combined.IndexOfAlbumName(oldAlbumName);
  if (TVynCombineAlbumItem *item = combined.GetCombineAlbumItem(emptyCombined);
      item && item->SongCount() == 0)
    localMan_->RemoveCombineAlbum(item->AlbumId);
}

// ---- covers, ratings and habits ----

void TVynSongsManager::SetAlbumCover(TVynAlbumItem *album, const QString &fileName) {
  if (!album || !localMan_)
    return;
  TVynMediaManager &library = *localMan_->MediaManager();
  // The loaded flag is cleared with each new file name. The combined album of the same name, when
  // there is one, gets the same cover.
  album->SetCoverFileName(fileName);
  album->SetCoverLoaded(false);
  library.MarkChildChanged(lgAlbums, album);
  TVynAllCombineAlbumLinks &combined = *library.GetCombineAlbums();
  if (TVynCombineAlbumItem *item =
          combined.GetCombineAlbumItem(combined.IndexOfAlbumName(album->AlbumName()))) {
    item->SetCoverFileName(fileName);
    item->SetCoverLoaded(false);
    library.MarkChildChanged(lgCombineAlbums, item);
  }
  // This edit does not go through RunEdit, so no threads are paused and NoteListsChanged is not
  // called.
  SetGroupsModified(0);
}

int TVynSongsManager::SetSongRate(TVynSongItem *song, int rate) {
  // Returns how many songs changed: 0 for a null song or an unchanged rate, 1 otherwise.
  if (!song || song->Rate == rate)
    return 0;
  song->Rate = rate;
  SetSongModified(song);
  return 1;
}

void TVynSongsManager::AddToFavorites(TVynSongItem *song) {
  if (!song || !localMan_)
    return;
  TVynMyFavoriteSongsItem &favorites = *localMan_->MediaManager()->GetMyHabits()->MyFavoriteSongs();
  // Each call adds a new entry for the song, then saves the habits file.
  std::unique_ptr<TVynMyFavoriteSongItem> entry = favorites.NewEntry();
  entry->SongItem().SetSongId(song->SongId);
  favorites.AddFavorite(entry);
  SaveMyHabits();
}

bool TVynSongsManager::RemoveFromFavorites(TVynMyFavoriteSongItem *entry) {
  if (!entry || !localMan_)
    return false;
  TVynMyFavoriteSongsItem &favorites = *localMan_->MediaManager()->GetMyHabits()->MyFavoriteSongs();
  // An entry that is not in the favourites list gives false, and nothing is marked.
  const int index = favorites.IndexOf(entry);
  if (index < 0)
    return false;
  favorites.Delete(index);
  // Unlike adding, removing does not write the habits file; it only flags the habits group.
  SetGroupsModified(lgMyHabits);
  return true;
}

void TVynSongsManager::RecordSongPlayed(TVynSongItem *song) {
  if (!song || !localMan_)
    return;
  // The queue has counted the play on the song itself: its record is saved again.
  localMan_->MediaManager()->MarkSongChanged(song);
  // Playback goes on whatever happens to the record of it.
  try {
    TVynAllMyHabitsLinks &habits = *localMan_->MediaManager()->GetMyHabits();
    auto recent = habits.RecentlyPlayedSongs()->NewEntry();
    recent->SongItem().SetSongId(song->SongId);
    habits.RecentlyPlayedSongs()->AddPlayed(recent);
    auto topSong = habits.TopHitsSongs()->NewEntry();
    topSong->SongItem().SetSongId(song->SongId);
    habits.TopHitsSongs()->AddHit(topSong);
    // Only a song with a positive artist identifier counts towards top artists. That entry also
    // keeps the artist name the local manager gives.
    if (song->ArtistId() > 0) {
      auto topArtist = habits.TopHitsArtists()->NewEntry();
      topArtist->SongItem().SetSongId(song->SongId);
      topArtist->ArtistId = song->ArtistId();
      topArtist->Title = localMan_->GetArtistName(song->ArtistId());
      habits.TopHitsArtists()->AddHit(topArtist);
    }
    DoMyHabitsChanged();
  } catch (...) {
  }
}

// Signals first and then saves, so the signal goes out even when the save is put off.
void TVynSongsManager::DoMyHabitsChanged() {
  emit MyHabitsChanged();
  SaveMyHabits();
}

void TVynSongsManager::SaveMyHabits() {
  if (!localMan_)
    return;
  // While a library save runs, only habitsWaiting_ is set and nothing is written now.
  if (localMan_->SaveRunning()) {
    habitsWaiting_ = true;
    return;
  }
  TVynMediaManager &library = *localMan_->MediaManager();
  // A failed write flags the habits group as modified instead.
  if (!library.GetMyHabits()->SaveToFile(library.LibraryPath() + QLatin1String(MyHabitsFile)))
    SetGroupsModified(lgMyHabits);
}
