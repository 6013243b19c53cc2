#pragma once

// A small library built in code from a table, without media files: folders (also empty
// ones) with their files, artists, albums with release dates, merged albums (one per album
// name), songs with their types, rates, lengths and genres, playlists, the habit lists with
// hit counts and the extra media groups. Entries that do not resolve: those of songs the
// table deletes at the end, and a top-artist entry of an unknown artist (an empty name
// gives ArtistId 0); the lists refuse other entries that do not resolve. Folders,
// artists, albums and songs should be named in the order the table lists them, so the
// library's sorted groups keep that order. Build it on a manager whose library folder
// holds no library files yet, with the library texts installed (the habit lists take their
// titles from them). RunLibrarySearch runs a TVynSongSearcher over it.

#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"
#include "support/EventLoop.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

namespace ZydTest {

struct TableAlbum {
  QString Name;
  QString Artist;
  QDate ReleaseDate = QDate(1900, 1, 1);
};

struct TableSong {
  QString Title;
  QString Folder;
  QString Album; // of a TableAlbum; the song takes its artist
  QString Genre;
  TVynSongType Type = mafMP3;
  qint32 Rate = 6;
  qint32 Length = 180000; // milliseconds
  TVynMediaClassifiedType Media = mctAudio;
};

struct TablePlaylist {
  QString Title;
  QStringList Songs; // titles, in order
};

// A song title or artist name with its number of hits.
struct TableHit {
  QString Name;
  int Hits = 1;
};

struct LibraryTable {
  QStringList Folders;
  QStringList Artists;
  std::vector<TableAlbum> Albums;
  std::vector<TableSong> Songs;
  QStringList Genres;
  std::vector<TablePlaylist> Playlists;
  QStringList Favorites, RecentlyPlayed; // song titles; the last played comes first
  std::vector<TableHit> TopSongs, TopArtists;
  // Songs deleted from the library once everything else is built: the entries that name
  // them stay and no longer resolve.
  QStringList Deleted;
};

// The items the table made, by name.
struct BuiltLibrary {
  QHash<QString, TVynSongItem *> Songs;
  QHash<QString, TVynArtistItem *> Artists;
  QHash<QString, TVynAlbumItem *> Albums;
  QHash<QString, TVynDirectoryItem *> Folders;
};

// An identifier no library item has.
inline constexpr qint32 kMissingId = 999999;

inline BuiltLibrary BuildLibrary(TVynMediaManager &m, const LibraryTable &t) {
  BuiltLibrary built;
  for (const QString &name : t.Artists) {
    std::unique_ptr<TVynArtistItem> artist = m.NewArtistItem(0);
    artist->SetArtistName(name);
    built.Artists[name] = artist.get();
    m.GetArtists()->AddArtist(artist);
  }
  QHash<QString, TVynCombineAlbumItem *> combined;
  for (const TableAlbum &a : t.Albums) {
    std::unique_ptr<TVynAlbumItem> album = m.GetAlbums()->NewAlbumItem(0);
    album->SetAlbumName(a.Name);
    album->ReleaseDate = a.ReleaseDate;
    TVynArtistItem *artist = built.Artists.value(a.Artist);
    album->ArtistId = artist ? artist->ArtistId : 0;
    built.Albums[a.Name] = album.get();
    const qint32 albumId = album->AlbumId;
    m.GetAlbums()->AddAlbum(album);
    if (artist) {
      std::unique_ptr<TVynRefAlbumItem> ref = artist->NewAlbumRef();
      ref->SetAlbumId(albumId);
      artist->AddAlbumRef(ref);
    }
    if (!combined.contains(a.Name)) {
      std::unique_ptr<TVynCombineAlbumItem> item = m.NewCombineAlbumItem();
      item->SetAlbumName(a.Name);
      item->ReleaseDate = a.ReleaseDate;
      combined[a.Name] = item.get();
      m.GetCombineAlbums()->AddCombineAlbum(item);
    }
  }
  for (const QString &name : t.Folders) {
    std::unique_ptr<TVynDirectoryItem> folder = m.NewDirectoryItem();
    folder->SetDirTitle(name);
    folder->SetDirectory("/music/" + name);
    built.Folders[name] = folder.get();
    m.GetDirectories()->AddDirectory(folder);
  }
  QHash<QString, TVynGenreItems *> genres;
  for (const QString &name : t.Genres) {
    std::unique_ptr<TVynGenreItems> genre = m.GetGenres()->NewGenreItem();
    genre->SetTitle(name);
    genres[name] = genre.get();
    m.GetGenres()->AddGenre(genre);
  }
  m.LoadExtendMedia();

  for (const TableSong &s : t.Songs) {
    TVynDirectoryItem *folder = built.Folders.value(s.Folder);
    TVynAlbumItem *album = built.Albums.value(s.Album);
    std::unique_ptr<TVynFileItem> file = m.GetFiles()->NewFileItem();
    file->SetFileName((folder ? folder->Directory() : QString("/music")) + "/" + s.Title + ".mp3");
    file->DirId = folder ? folder->DirId : 0;
    std::unique_ptr<TVynSongItem> song = m.GetSongs()->NewSongItem(0);
    song->Title = s.Title;
    song->SetFileId(file->FileId);
    song->SetArtistId(album ? album->ArtistId : 0);
    song->SetAlbumId(album ? album->AlbumId : 0);
    song->SongType = s.Type;
    song->Rate = s.Rate;
    song->SongLength = s.Length;
    song->Genres = s.Genre;
    song->MediaType = s.Media;
    file->SongId = song->SongId;
    const qint32 fileId = file->FileId, songId = song->SongId;
    built.Songs[s.Title] = song.get();
    m.GetFiles()->AddFile(file);
    m.GetSongs()->AddSong(song);
    if (folder) {
      std::unique_ptr<TVynRefFileItem> ref = folder->NewFileRef();
      ref->SetFileId(fileId);
      folder->AddFileRef(ref);
    }
    if (album) {
      std::unique_ptr<TVynRefSongItem> ref = album->NewSongRef();
      ref->SetSongId(songId);
      album->AddSongRef(ref);
      std::unique_ptr<TVynRefSongItem> merged = combined[s.Album]->NewSongRef();
      merged->SetSongId(songId);
      combined[s.Album]->AddSongRef(merged);
    }
    if (TVynGenreItems *genre = genres.value(s.Genre)) {
      std::unique_ptr<TVynRefSongItem> ref = genre->NewSongRef();
      ref->SetSongId(songId);
      genre->AddSongRef(ref);
    }
    if (s.Media != mctAudio)
      m.AddToMediaGroup(built.Songs[s.Title]);
  }

  const auto songId = [&](const QString &title) {
    TVynSongItem *song = built.Songs.value(title);
    return song ? song->SongId : kMissingId;
  };
  for (const TablePlaylist &p : t.Playlists) {
    std::unique_ptr<TVynPlaylistItems> playlist = m.NewPlaylist();
    playlist->SetTitle(p.Title);
    for (const QString &title : p.Songs) {
      std::unique_ptr<TVynPlaylistItem> entry = playlist->NewEntry();
      entry->SongItem().SetSongId(songId(title));
      playlist->AddEntry(entry);
    }
    m.GetPlaylists()->AddPlaylist(playlist);
  }
  TVynAllMyHabitsLinks &habits = *m.GetMyHabits();
  for (const QString &title : t.Favorites) {
    auto entry = habits.MyFavoriteSongs()->NewEntry();
    entry->SongItem().SetSongId(songId(title));
    habits.MyFavoriteSongs()->AddFavorite(entry);
  }
  for (auto title = t.RecentlyPlayed.rbegin(); title != t.RecentlyPlayed.rend(); ++title) {
    auto entry = m.NewRecentlyPlayedSongItem();
    entry->SongItem().SetSongId(songId(*title));
    habits.RecentlyPlayedSongs()->AddPlayed(entry);
  }
  for (const TableHit &hit : t.TopSongs)
    for (int i = 0; i < hit.Hits; ++i) {
      auto entry = m.NewTopHitsSongItem();
      entry->SongItem().SetSongId(songId(hit.Name));
      habits.TopHitsSongs()->AddHit(entry);
    }
  for (const TableHit &hit : t.TopArtists)
    for (int i = 0; i < hit.Hits; ++i) {
      auto entry = m.NewTopHitsArtistItem();
      TVynArtistItem *artist = built.Artists.value(hit.Name);
      entry->ArtistId = artist ? artist->ArtistId : hit.Name.isEmpty() ? 0 : kMissingId;
      entry->Title = hit.Name;
      habits.TopHitsArtists()->AddHit(entry);
    }
  for (const QString &title : t.Deleted)
    if (TVynSongItem *song = built.Songs.take(title))
      m.GetSongs()->Delete(m.GetSongs()->IndexOf(song));
  return built;
}

// Runs Searcher over the manager's library for Keyword and waits for the end of the run;
// false when it did not end within 20 s.
inline bool RunLibrarySearch(TVynSongSearcher &searcher, TVynMediaManager &m,
                             const QString &keyword) {
  bool done = false;
  searcher.SetMediaManager(&m);
  searcher.OnSearchDone = [&](TVynSongSearcher *) { done = true; };
  searcher.Search(keyword);
  const bool ended = SpinUntil([&] { return done; }, 20000);
  searcher.OnSearchDone = nullptr;
  return ended;
}

} // namespace ZydTest
