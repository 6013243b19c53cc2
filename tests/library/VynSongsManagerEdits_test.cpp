// The songs manager's library edits over a small library made of real media files:
// deletes that cascade, renames that merge, moves, missing files, ratings, favourites,
// covers and play records, with the habit, genre and playlist clean-up before removal.

#include "SongsManagerLibrary.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"

#include <QFileInfo>
#include <stdexcept>

namespace ZydTest {
namespace {

class SongsManagerEditsTest : public SongsManagerLibraryTest {
protected:
  void SetUp() override {
    SongsManagerLibraryTest::SetUp();
    BuildLibrary();
  }
  QString HabitsFile() { return Library().LibraryPath() + "AllMyHabitsLinks.dat"; }
  // The habits file as a fresh group reads it.
  std::unique_ptr<TVynAllMyHabitsLinks> HabitsOnDisk() {
    auto habits = std::make_unique<TVynAllMyHabitsLinks>();
    habits->LoadFromFile(HabitsFile());
    return habits;
  }
};

TEST_F(SongsManagerEditsTest, DeletingASongCascadesAsFarAsItEmptiesThings) {
  const struct Case {
    const char *Title;
    bool KeepAlbum;
    const char *Artist, *Album; // the song's
    bool AlbumStays, ArtistStays, FolderStays;
  } cases[] = {
      {"Four", false, "A", "Y", false, true, true},  // A keeps album X
      {"Four", true, "A", "Y", true, true, true},    // the empty album stays
      {"Six", false, "C", "W", false, false, false}, // the last song of C and of folder C
      {"Five", false, "B", "X", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Title);
    TearDown(); // a fresh library and manager for each case
    SetUp();
    TVynSongItem *song = Song(c.Title);
    ASSERT_NE(song, nullptr);
    const qint32 songId = song->SongId, fileId = song->FileId();
    const QString fileName = song->GetFileName();
    const QString folder = QFileInfo(fileName).path() + "/";
    // Habits, genre and playlist name the song before it goes.
    Songs->AddToFavorites(song);
    std::unique_ptr<TVynPlaylistItems> playlist = Library().NewPlaylist();
    playlist->SetTitle("Mix");
    playlist->AddSongs({song, Song("One")});
    Library().GetPlaylists()->AddPlaylist(playlist);
    const QString genreName = song->Genres;
    QStringList before;
    QObject::connect(Songs.get(), &TVynSongsManager::BeforeSongChanged,
                     [&](int type, TVynSongItem *item) {
                       before << QString("%1 %2").arg(type).arg(item ? item->Title : "nil");
                     });

    Songs->DeleteSong(song, c.KeepAlbum);

    EXPECT_EQ(before, QStringList{QString("0 %1").arg(c.Title)});
    EXPECT_EQ(Library().GetSongs()->FindById(songId), nullptr);
    EXPECT_EQ(SongCount(), 5);
    EXPECT_EQ(Library().GetFiles()->FindById(fileId), nullptr);
    EXPECT_TRUE(QFile::exists(fileName)); // the file on disk is never touched
    EXPECT_EQ(Album(c.Artist, c.Album) != nullptr, c.AlbumStays);
    EXPECT_EQ(Artist(c.Artist) != nullptr, c.ArtistStays);
    EXPECT_EQ(Library().GetDirectories()->FindByPath(folder) != nullptr, c.FolderStays);
    EXPECT_EQ(Library().GetMyHabits()->MyFavoriteSongs()->Count(), 0);
    EXPECT_EQ(Library().GetPlaylists()->GetPlaylist(0)->GetEntryCount(), 1);
    EXPECT_EQ(Genre(genreName) ? Genre(genreName)->IndexOfSongId(songId) : -1, -1);
    EXPECT_TRUE(Songs->DataModified());
    EXPECT_FALSE(Songs->AllThreadPaused());
    if (!c.KeepAlbum)
      ExpectConsistent();
  }
}

TEST_F(SongsManagerEditsTest, DeletingAnAlbumOrArtistTakesItsSongsAlong) {
  QStringList events;
  QObject::connect(Songs.get(), &TVynSongsManager::BeforeAlbumChanged,
                   [&](int, TVynAlbumItem *album) {
                     events << "album " + (album ? album->AlbumName() : QString("nil"));
                   });
  QObject::connect(Songs.get(), &TVynSongsManager::BeforeArtistChanged,
                   [&](int, TVynArtistItem *artist) {
                     events << "artist " + (artist ? artist->ArtistName() : QString("nil"));
                   });
  Songs->DeleteAlbum(Album("A", "X"), true);
  EXPECT_EQ(SongCount(), 3);
  EXPECT_NE(Artist("A"), nullptr);
  EXPECT_EQ(Titles(Combined("X")), QStringList{"Five"});
  EXPECT_EQ(events, QStringList{"album X"});

  events.clear();
  Songs->DeleteArtist(Artist("A"));
  EXPECT_EQ(SongCount(), 2);
  EXPECT_EQ(Artist("A"), nullptr);
  EXPECT_EQ(events, (QStringList{"album Y", "artist A"}));
  ExpectConsistent();

  // The last album of an artist takes the artist along unless it is kept.
  Songs->DeleteAlbum(Album("C", "W"), false);
  EXPECT_EQ(Artist("C"), nullptr);
  EXPECT_EQ(SongCount(), 1);
  ExpectConsistent();
}

TEST_F(SongsManagerEditsTest, DeletingAnAlbumEndsOnReferencesItCannotDeleteThrough) {
  TVynAlbumItem *album = Album("A", "X");
  // A reference whose song is gone, and a song that names another album.
  std::unique_ptr<TVynRefSongItem> dangling = album->NewSongRef();
  dangling->SetSongId(99999);
  album->Insert(0, dangling);
  Song("Two")->SetAlbumId(Album("A", "Y")->AlbumId);
  ASSERT_EQ(album->GetSongCount(), 4);

  Songs->DeleteAlbum(album, false);

  EXPECT_EQ(Album("A", "X"), nullptr);
  EXPECT_EQ(Song("One"), nullptr);
  EXPECT_EQ(Song("Three"), nullptr);
  EXPECT_NE(Artist("A"), nullptr);
  EXPECT_FALSE(Songs->AllThreadPaused());
}

TEST_F(SongsManagerEditsTest, DeletingFilesFoldersAndCombinedAlbums) {
  int refreshes = 0;
  QObject::connect(Songs.get(), &TVynSongsManager::RefreshMediaBrowser, [&]() { ++refreshes; });
  // The last file of folder C takes the folder item along; the song stays.
  Songs->DeleteFile(Song("Six")->GetFileItem());
  EXPECT_EQ(Library().GetDirectories()->FindByPath(Tree("C/")), nullptr);
  EXPECT_NE(Song("Six"), nullptr);
  EXPECT_EQ(refreshes, 1);
  // One of several files leaves its folder in place.
  Songs->DeleteFile(Song("One")->GetFileItem());
  EXPECT_NE(Library().GetDirectories()->FindByPath(Tree("A/")), nullptr);
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 4);

  // A folder item goes alone: its files and songs stay.
  Songs->DeleteDirectory(Library().GetDirectories()->FindByPath(Tree("B/")));
  EXPECT_EQ(Library().GetDirectories()->FindByPath(Tree("B/")), nullptr);
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 4);
  EXPECT_EQ(SongCount(), 6);

  Songs->SetDataModified(false);
  Songs->DeleteCombineAlbum(nullptr);
  EXPECT_FALSE(Songs->DataModified());
  Songs->DeleteCombineAlbum(Combined("X"));
  EXPECT_EQ(Combined("X"), nullptr);
  EXPECT_NE(Album("A", "X"), nullptr);
  EXPECT_EQ(SongCount(), 6);
  EXPECT_TRUE(Songs->DataModified());

  // A nil item changes nothing but still marks the library.
  Songs->SetDataModified(false);
  Songs->DeleteSong(nullptr, false);
  EXPECT_TRUE(Songs->DataModified());
  EXPECT_EQ(SongCount(), 6);
}

TEST_F(SongsManagerEditsTest, RemoveMissingFilesDropsExactlyTheEntriesWhoseFileIsGone) {
  // An online song bound to a file keeps its online record when the file goes.
  TVynSongItem *four = Song("Four");
  four->SongKind = 1;
  ASSERT_TRUE(QFile::remove(Tree("A/two.mp3")));
  ASSERT_TRUE(QFile::remove(Tree("A/four.mp3")));
  ASSERT_TRUE(QDir(Tree("C")).removeRecursively());
  Songs->RemoveMissingFiles();
  QStringList left;
  for (int i = 0; i < Library().GetFiles()->GetFileCount(); ++i)
    left << QFileInfo(Library().GetFiles()->GetFileItem(i)->FileName()).fileName();
  left.sort();
  EXPECT_EQ(left, (QStringList{"five.mp3", "one.mp3", "three.mp3"}));
  EXPECT_EQ(Library().GetDirectories()->FindByPath(Tree("C/")), nullptr);
  EXPECT_NE(Library().GetDirectories()->FindByPath(Tree("A/")), nullptr);
  // The songs of the files that went went with them, and so did artist C, left empty.
  EXPECT_EQ(Song("Two"), nullptr);
  EXPECT_EQ(Song("Six"), nullptr);
  EXPECT_EQ(Artist("C"), nullptr);
  EXPECT_EQ(Song("Four"), four);
  for (const char *title : {"One", "Three", "Five"})
    EXPECT_NE(Song(title)->GetFileItem(), nullptr) << title;
  EXPECT_EQ(Titles(Album("A", "X")), (QStringList{"One", "Three"}));
}

TEST_F(SongsManagerEditsTest, RenamesMergeIntoExistingNamesAndLoseNoSong) {
  // Artist A takes the name of B: its songs join B's albums of the same names.
  EXPECT_TRUE(Songs->RenameArtist(Artist("A"), "B"));
  EXPECT_EQ(SongCount(), 6);
  EXPECT_EQ(Artist("A"), nullptr);
  EXPECT_EQ(Titles(Album("B", "X")), (QStringList{"Five", "One", "Three", "Two"}));
  EXPECT_EQ(Titles(Album("B", "Y")), QStringList{"Four"});
  EXPECT_EQ(Titles(Combined("X")), (QStringList{"Five", "One", "Three", "Two"}));
  ExpectConsistent();
  ExpectNoEmptyCombinedAlbum();

  // Album Y of B takes the name X of another album of B.
  EXPECT_TRUE(Songs->RenameAlbum(Artist("B"), Album("B", "Y"), "x"));
  EXPECT_EQ(SongCount(), 6);
  EXPECT_EQ(Album("B", "Y"), nullptr);
  EXPECT_EQ(Combined("Y"), nullptr);
  EXPECT_EQ(Titles(Album("B", "X")), (QStringList{"Five", "Four", "One", "Three", "Two"}));
  ExpectConsistent();
  ExpectNoEmptyCombinedAlbum();
  EXPECT_FALSE(Songs->AllThreadPaused());
}

TEST_F(SongsManagerEditsTest, RenamesInPlaceAndRefusals) {
  EXPECT_TRUE(Songs->RenameArtist(Artist("C"), "Cee"));
  EXPECT_NE(Artist("Cee"), nullptr);
  EXPECT_TRUE(Songs->RenameAlbum(Artist("Cee"), Album("Cee", "W"), "Double"));
  EXPECT_EQ(Song("Six")->GetAlbumName(), "Double");
  Songs->RenameSong(Song("Six"), "Seven");
  EXPECT_NE(Song("Seven"), nullptr);
  EXPECT_EQ(SongCount(), 6);

  Songs->SetDataModified(false);
  EXPECT_FALSE(Songs->RenameArtist(Artist("B"), ""));
  EXPECT_FALSE(Songs->RenameArtist(nullptr, "Z"));
  EXPECT_FALSE(Songs->RenameAlbum(Artist("B"), nullptr, "Z"));
  EXPECT_FALSE(Songs->RenameAlbum(nullptr, Album("B", "X"), "Z"));
  EXPECT_FALSE(Songs->RenameAlbum(Artist("B"), Album("B", "X"), ""));
  Songs->RenameSong(nullptr, "Z");
  EXPECT_FALSE(Songs->DataModified());
  EXPECT_NE(Artist("B"), nullptr);
  EXPECT_NE(Album("B", "X"), nullptr);
}

TEST_F(SongsManagerEditsTest, MovingTheLastSongOfAnArtistLeavesNothingEmpty) {
  const QDate released = Album("C", "W")->ReleaseDate;
  ASSERT_EQ(released.year(), 2001);
  Songs->MoveSongToAlbum(Song("Six"), "B", "W");
  EXPECT_EQ(Artist("C"), nullptr);
  ASSERT_NE(Album("B", "W"), nullptr);
  EXPECT_EQ(Titles(Album("B", "W")), QStringList{"Six"});
  EXPECT_EQ(Album("B", "W")->ReleaseDate, released);
  EXPECT_EQ(Album("B", "W")->Genres, "Jazz");
  EXPECT_EQ(Song("Six")->GetArtistName(), "B");
  EXPECT_EQ(SongCount(), 6);
  ExpectConsistent();
  ExpectNoEmptyCombinedAlbum();

  // To a new artist of a name not yet known.
  Songs->MoveSongToAlbum(Song("Five"), "D", "V");
  EXPECT_EQ(Song("Five")->GetArtistName(), "D");
  EXPECT_EQ(Titles(Combined("V")), QStringList{"Five"});
  EXPECT_EQ(Titles(Combined("X")), (QStringList{"One", "Three", "Two"}));
  ExpectConsistent();
  ExpectNoEmptyCombinedAlbum();
  Songs->MoveSongToAlbum(nullptr, "D", "V");
  EXPECT_EQ(SongCount(), 6);
}

TEST_F(SongsManagerEditsTest, RatesCoversAndFavourites) {
  TVynSongItem *song = Song("One");
  const struct {
    TVynSongItem *Song;
    int Rate, Answer;
  } rates[] = {{song, song->Rate, 0}, {song, 9, 1}, {song, 9, 0}, {nullptr, 3, 0}};
  for (const auto &r : rates)
    EXPECT_EQ(Songs->SetSongRate(r.Song, r.Rate), r.Answer) << r.Rate;
  EXPECT_EQ(song->Rate, 9);

  Songs->SetAlbumCover(Album("A", "X"), "/covers/x.png");
  EXPECT_EQ(Album("A", "X")->CoverFileName(), "/covers/x.png");
  EXPECT_EQ(Combined("X")->CoverFileName(), "/covers/x.png");
  EXPECT_FALSE(Album("A", "X")->CoverLoaded());

  // A favourite is written at once; a second of the same file is refused.
  Songs->AddToFavorites(song);
  Songs->AddToFavorites(song);
  TVynMyFavoriteSongsItem &favorites = *Library().GetMyHabits()->MyFavoriteSongs();
  ASSERT_EQ(favorites.Count(), 1);
  EXPECT_EQ(HabitsOnDisk()->MyFavoriteSongs()->Count(), 1);
  EXPECT_TRUE(Songs->RemoveFromFavorites(favorites.GetEntry(0)));
  EXPECT_EQ(favorites.Count(), 0);
  TVynMyFavoriteSongItem stranger;
  EXPECT_FALSE(Songs->RemoveFromFavorites(&stranger));
  EXPECT_FALSE(Songs->RemoveFromFavorites(nullptr));
}

TEST_F(SongsManagerEditsTest, RecordSongPlayedWritesTheHabitsAtOnce) {
  int changed = 0;
  QObject::connect(Songs.get(), &TVynSongsManager::MyHabitsChanged, [&]() { ++changed; });
  Songs->RecordSongPlayed(Song("One"));
  Songs->RecordSongPlayed(Song("One"));
  Songs->RecordSongPlayed(Song("Six"));
  EXPECT_EQ(changed, 3);
  std::unique_ptr<TVynAllMyHabitsLinks> disk = HabitsOnDisk();
  EXPECT_EQ(disk->RecentlyPlayedSongs()->Count(), 2);
  EXPECT_EQ(disk->TopHitsSongs()->Count(), 2);
  ASSERT_EQ(disk->TopHitsArtists()->Count(), 2);
  TVynTopHitsArtistsItem &artists = *Library().GetMyHabits()->TopHitsArtists();
  TVynTopHitsArtistItem *top = artists.FindByArtistId(Artist("A")->ArtistId);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->Title, "A");
  EXPECT_EQ(top->HitCount, 2);
}

TEST_F(SongsManagerEditsTest, RecordSongPlayedNeverFailsTowardsItsCaller) {
  const struct {
    const char *Name;
    bool HandlerThrows, FileIsAFolder;
  } cases[] = {{"handler throws", true, false}, {"file cannot be written", false, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(HabitsFile());
    QDir(HabitsFile()).removeRecursively();
    if (c.FileIsAFolder) {
      ASSERT_TRUE(QDir().mkpath(HabitsFile()));
    }
    const QMetaObject::Connection handler =
        QObject::connect(Songs.get(), &TVynSongsManager::MyHabitsChanged, [&]() {
          if (c.HandlerThrows)
            throw std::runtime_error("window gone");
        });
    Songs->SetDataModified(false);
    EXPECT_NO_THROW(Songs->RecordSongPlayed(Song("Two")));
    EXPECT_NO_THROW(Songs->RecordSongPlayed(nullptr));
    EXPECT_EQ(Songs->DataModified(), c.FileIsAFolder); // the library save writes it later
    QObject::disconnect(handler);
  }
  QDir(HabitsFile()).removeRecursively();
}

} // namespace
} // namespace ZydTest
