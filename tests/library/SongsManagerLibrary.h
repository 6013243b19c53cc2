#pragma once

// The fixture of the songs manager's edit and hand-over tests: a songs manager over a real
// media centre with a recording shell, and a small library made of a media tree:
//
//   A/one.mp3    "One"    artist A, album X, genre Rock
//   A/two.mp3    "Two"    artist A, album X, genre Rock
//   A/three.mp3  "Three"  artist A, album X, genre Rock
//   A/four.mp3   "Four"   artist A, album Y, genre Pop
//   B/five.mp3   "Five"   artist B, album X, genre Pop
//   C/six.mp3    "Six"    artist C, album W, genre Jazz, year 2001
//
// Lookups by title and name and a check that the groups are consistent come with it.

#include "LocalLibraryTest.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/VynSongsManager.h"

#include <QDir>
#include <QFile>

namespace ZydTest {

class SongsManagerLibraryTest : public LocalLibraryTest {
protected:
  SongsManagerLibraryTest() : installedShell_(Shell) {}

  void SetUp() override {
    QDir(Library().LibraryPath()).removeRecursively();
    QDir().mkpath(Library().LibraryPath());
    LocalLibraryTest::SetUp();
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(&Center);
  }
  void TearDown() override { Songs.reset(); }

  void BuildLibrary() {
    const QList<MediaTreeEntry> tree = {
        {.Path = "A/one.mp3", .Title = "One", .Artist = "A", .Album = "X", .Genre = "Rock"},
        {.Path = "A/two.mp3", .Title = "Two", .Artist = "A", .Album = "X", .Genre = "Rock"},
        {.Path = "A/three.mp3", .Title = "Three", .Artist = "A", .Album = "X", .Genre = "Rock"},
        {.Path = "A/four.mp3", .Title = "Four", .Artist = "A", .Album = "Y", .Genre = "Pop"},
        {.Path = "B/five.mp3", .Title = "Five", .Artist = "B", .Album = "X", .Genre = "Pop"},
        {.Path = "C/six.mp3",
         .Title = "Six",
         .Artist = "C",
         .Album = "W",
         .Genre = "Jazz",
         .Year = 2001}};
    ASSERT_TRUE(MakeMediaTree(TreeRoot.Path(), tree));
    // Each file names its song, as the adding of found files leaves it.
    for (const MediaTreeEntry &entry : tree) {
      TVynSongItem *song = AddSongOf(entry.Path, entry.Genre);
      ASSERT_NE(song, nullptr);
      song->GetFileItem()->SongId = song->SongId;
    }
    ASSERT_EQ(SongCount(), 6);
  }

  int SongCount() { return Library().GetSongs()->GetSongCount(); }
  TVynSongItem *Song(const QString &title) {
    TVynAllSongLinks &songs = *Library().GetSongs();
    for (int i = 0; i < songs.GetSongCount(); ++i)
      if (songs.GetSongItem(i)->Title == title)
        return songs.GetSongItem(i);
    return nullptr;
  }
  TVynArtistItem *Artist(const QString &name) {
    const int index = Library().GetArtists()->IndexOfArtist(name, aitNone);
    return index >= 0 ? Library().GetArtists()->GetArtistItem(index) : nullptr;
  }
  TVynAlbumItem *Album(const QString &artist, const QString &name) {
    TVynArtistItem *owner = Artist(artist);
    const int index = owner ? Library().GetAlbums()->IndexOfAlbum(owner->ArtistId, name) : -1;
    return index >= 0 ? Library().GetAlbums()->GetAlbumItem(index) : nullptr;
  }
  TVynCombineAlbumItem *Combined(const QString &name) {
    TVynAllCombineAlbumLinks &combined = *Library().GetCombineAlbums();
    return combined.GetCombineAlbumItem(combined.IndexOfAlbumName(name));
  }
  TVynGenreItems *Genre(const QString &name) { return Library().GetGenres()->FindByName(name); }
  // The titles of a list of songs in its order.
  static QStringList Titles(const TVynSongRefsCatalog *list) {
    QStringList titles;
    for (int i = 0; list && i < list->GetSongCount(); ++i)
      titles << (list->GetSongItem(i) ? list->GetSongItem(i)->Title : QString("?"));
    return titles;
  }

  // Every song is listed in its album, which its artist lists; no album without songs and
  // no artist without albums is left.
  void ExpectConsistent() {
    TVynMediaManager &library = Library();
    TVynAllSongLinks &songs = *library.GetSongs();
    for (int i = 0; i < songs.GetSongCount(); ++i) {
      TVynSongItem *song = songs.GetSongItem(i);
      TVynArtistItem *artist = library.GetArtists()->FindById(song->ArtistId());
      ASSERT_NE(artist, nullptr) << song->Title.toStdString();
      TVynAlbumItem *album = artist->FindAlbum(song->AlbumId());
      ASSERT_NE(album, nullptr) << song->Title.toStdString();
      EXPECT_GE(album->IndexOfSongId(song->SongId), 0) << song->Title.toStdString();
      EXPECT_NE(Combined(album->AlbumName()), nullptr) << song->Title.toStdString();
      if (TVynCombineAlbumItem *combined = Combined(album->AlbumName())) {
        EXPECT_GE(combined->IndexOfSongId(song->SongId), 0) << song->Title.toStdString();
      }
    }
    for (int i = 0; i < library.GetAlbums()->GetAlbumCount(); ++i)
      EXPECT_GT(library.GetAlbums()->GetAlbumItem(i)->GetSongCount(), 0)
          << library.GetAlbums()->GetAlbumItem(i)->AlbumName().toStdString();
    for (int i = 0; i < library.GetArtists()->GetArtistCount(); ++i)
      EXPECT_GT(library.GetArtists()->GetArtistItem(i)->GetAlbumCount(), 0)
          << library.GetArtists()->GetArtistItem(i)->ArtistName().toStdString();
  }
  // Deletes leave combined albums as they are; moves take the empty ones away.
  void ExpectNoEmptyCombinedAlbum() {
    TVynAllCombineAlbumLinks &combined = *Library().GetCombineAlbums();
    for (int i = 0; i < combined.GetCombineAlbumCount(); ++i)
      EXPECT_GT(combined.GetCombineAlbumItem(i)->SongCount(), 0)
          << combined.GetCombineAlbumItem(i)->AlbumName().toStdString();
  }

  RecordingLibraryShell Shell;
  std::unique_ptr<TVynSongsManager> Songs;

private:
  InstalledLibraryShell installedShell_;
};

} // namespace ZydTest
