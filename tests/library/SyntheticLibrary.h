#pragma once

// A synthetic library of a given number of songs, with files, folders, artists, albums,
// combined albums, genres, playlists, full habit lists and extra media groups in
// proportion. Libraries of one Variant text are alike; two variants differ in every
// library file. Build it on a manager whose library folder holds no library files yet (the
// groups load their files on first use). Shared by the library tests and benchmarks.

#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"

#include <QString>
#include <vector>

namespace ZydTest {

inline QString Numbered(const QString &variant, const char *what, int number) {
  return QStringLiteral("%1%2 %3").arg(variant, QLatin1String(what)).arg(number, 6, 10, QChar('0'));
}

// Adds a song reference to a list of song references (an album, genre or combined album).
template <class TList> void AddSongRef(TList &list, qint32 songId) {
  std::unique_ptr<TVynRefSongItem> ref = list.NewSongRef();
  ref->SetSongId(songId);
  list.AddSongRef(ref);
}

// Lets lists take their children unsorted while a library is built and sorts them when it
// goes: a sorted add of a child that belongs last walks the whole list, so a large library
// added in order would take time in the square of its size.
class UnsortedWhileBuilding {
public:
  UnsortedWhileBuilding() = default;
  UnsortedWhileBuilding(const UnsortedWhileBuilding &) = delete;
  UnsortedWhileBuilding &operator=(const UnsortedWhileBuilding &) = delete;
  ~UnsortedWhileBuilding() {
    for (TUltraLinkObject *list : lists_) {
      list->SetSorted(true);
      list->Sort();
    }
  }
  template <class T> T *operator()(T *list) {
    list->SetSorted(false);
    lists_.push_back(list);
    return list;
  }

private:
  std::vector<TUltraLinkObject *> lists_;
};

inline void FillLibrary(TVynMediaManager &m, int songCount, const QString &variant) {
  const int artistCount = qMax(2, songCount / 50);
  const int albumCount = qMax(1, songCount / 10);
  const int folderCount = qMax(1, songCount / 100);
  const int genreCount = 20;
  const int offset = variant.size(); // moves the habit and media entries between variants
  UnsortedWhileBuilding unsorted;
  for (TUltraLinkObject *group : std::initializer_list<TUltraLinkObject *>{
           m.GetFiles(), m.GetDirectories(), m.GetSongs(), m.GetAlbums(), m.GetArtists(),
           m.GetCombineAlbums(), m.GetGenres()})
    unsorted(group);

  std::vector<TVynArtistItem *> artists;
  for (int i = 0; i < artistCount; ++i) {
    std::unique_ptr<TVynArtistItem> artist = m.NewArtistItem(0);
    artist->SetArtistName(Numbered(variant, "Artist", i));
    artists.push_back(artist.get());
    m.GetArtists()->AddArtist(artist);
  }
  // Two artists share each album name, so the combined albums merge them.
  std::vector<TVynAlbumItem *> albums;
  for (int i = 0; i < albumCount; ++i) {
    std::unique_ptr<TVynAlbumItem> album = m.GetAlbums()->NewAlbumItem(0);
    album->SetAlbumName(Numbered(variant, "Album", i / 2));
    album->ArtistId = artists[size_t(i % artistCount)]->ArtistId;
    albums.push_back(album.get());
    m.GetAlbums()->AddAlbum(album);
  }
  std::vector<TVynCombineAlbumItem *> combined;
  for (int i = 0; i < (albumCount + 1) / 2; ++i) {
    std::unique_ptr<TVynCombineAlbumItem> item = m.NewCombineAlbumItem();
    item->SetAlbumName(Numbered(variant, "Album", i));
    combined.push_back(item.get());
    m.GetCombineAlbums()->AddCombineAlbum(item);
  }
  for (TVynAlbumItem *album : albums) {
    TVynArtistItem *artist = album->GetArtistItem();
    std::unique_ptr<TVynRefAlbumItem> owned = artist->NewAlbumRef();
    owned->SetAlbumId(album->AlbumId);
    artist->AddAlbumRef(owned);
  }
  std::vector<TVynDirectoryItem *> folders;
  for (int i = 0; i < folderCount; ++i) {
    std::unique_ptr<TVynDirectoryItem> folder = m.NewDirectoryItem();
    folder->SetDirTitle(Numbered(variant, "Folder", i));
    folder->SetDirectory("/music/" + Numbered(variant, "Folder", i));
    folders.push_back(folder.get());
    m.GetDirectories()->AddDirectory(folder);
  }
  std::vector<TVynGenreItems *> genres;
  for (int i = 0; i < genreCount; ++i) {
    std::unique_ptr<TVynGenreItems> genre = m.GetGenres()->NewGenreItem();
    genre->SetTitle(Numbered(variant, "Genre", i));
    genres.push_back(unsorted(genre.get()));
    m.GetGenres()->AddGenre(genre);
  }
  m.LoadExtendMedia();

  std::vector<TVynSongItem *> songs;
  for (int i = 0; i < songCount; ++i) {
    TVynAlbumItem *album = albums[size_t(i / 10 % albumCount)];
    TVynDirectoryItem *folder = folders[size_t(i / 100 % folderCount)];
    std::unique_ptr<TVynFileItem> file = m.GetFiles()->NewFileItem();
    file->SetFileName(folder->Directory() + Numbered("/", "Song", i) + ".mp3");
    file->DirId = folder->DirId;
    file->FileSize = 3000000 + i;
    std::unique_ptr<TVynSongItem> song = m.GetSongs()->NewSongItem(0);
    song->Title = Numbered(variant, "Song", i);
    song->SetFileId(file->FileId);
    song->SetArtistId(album->ArtistId);
    song->SetAlbumId(album->AlbumId);
    song->SongLength = 180000 + i;
    song->Genres = genres[size_t(i % genreCount)]->Title();
    song->MediaType = i % 100 == 1   ? mctVideo
                      : i % 200 == 2 ? mctAccompaniment
                      : i % 500 == 3 ? mctMyCreatedSongs
                                     : mctAudio;
    file->SongId = song->SongId;
    const qint32 fileId = file->FileId;
    songs.push_back(song.get());
    m.GetFiles()->AddFile(file);
    std::unique_ptr<TVynRefFileItem> fileRef = folder->NewFileRef();
    fileRef->SetFileId(fileId);
    folder->AddFileRef(fileRef);
    m.GetSongs()->AddSong(song);
    AddSongRef(*album, songs.back()->SongId);
    AddSongRef(*combined[size_t(i / 20 % combined.size())], songs.back()->SongId);
    AddSongRef(*genres[size_t(i % genreCount)], songs.back()->SongId);
    m.AddToMediaGroup(songs.back());
  }

  for (int p = 0; p <= songCount / 1000; ++p) {
    std::unique_ptr<TVynPlaylistItems> playlist = m.NewPlaylist();
    playlist->SetTitle(Numbered(variant, "Playlist", p));
    std::vector<TVynSongItem *> members;
    for (int j = 0; j < 100; ++j)
      members.push_back(songs[size_t((p * 100 + j * 7 + offset) % songCount)]);
    playlist->AddSongs(members);
    m.GetPlaylists()->AddPlaylist(playlist);
  }

  TVynAllMyHabitsLinks &habits = *m.GetMyHabits();
  auto songAt = [&](int i) { return songs[size_t((i + offset) % songCount)]->SongId; };
  for (int i = 0; i < 50; ++i) {
    auto favorite = habits.MyFavoriteSongs()->NewEntry();
    favorite->SongItem().SetSongId(songAt(i * 3));
    habits.MyFavoriteSongs()->AddFavorite(favorite);
    auto played = m.NewRecentlyPlayedSongItem();
    played->SongItem().SetSongId(songAt(i * 5));
    habits.RecentlyPlayedSongs()->AddPlayed(played);
  }
  for (int i = 0; i < 66; ++i)
    for (int hit = 0; hit <= i % 4; ++hit) {
      auto song = m.NewTopHitsSongItem();
      song->SongItem().SetSongId(songAt(i * 11));
      habits.TopHitsSongs()->AddHit(song);
      auto artist = m.NewTopHitsArtistItem();
      TVynArtistItem *hitArtist = artists[size_t((i + offset) % artistCount)];
      artist->ArtistId = hitArtist->ArtistId;
      artist->Title = hitArtist->ArtistName();
      habits.TopHitsArtists()->AddHit(artist);
    }
}

} // namespace ZydTest
