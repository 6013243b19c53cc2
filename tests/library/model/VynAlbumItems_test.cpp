/*
 * Tests the album and artist model items: how they compare under each sort mode of their group,
 * and how they search, count songs, save, load and check covers. Most tests build small groups
 * through the shared `Manager` fixture, then read back indexes, counts or stored bytes.
 * Table-driven suites carry a case name plus inputs and the expected result, and each case is
 * named after its `Name` field. The cover suite creates bitmap files in a temporary folder and in
 * the covers folder, and records which names the fake resource cache was asked for.
 */
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/LibraryFakes.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynRefItems.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <utility>

using namespace ZydTest;

namespace {

using VynAlbumItemsTest = LibraryTest;

// One comparison case: the group's sort mode (`Tag`), two albums given by name, artist and
// identifier, and the value `Compare` must return.
struct AlbumCompareCase {
  const char *Name;
  qint32 Tag;
  const char *NameA;
  qint32 ArtistA, IdA;
  const char *NameB;
  qint32 ArtistB, IdB;
  qint32 Expected;
};

class VynAlbumCompareTest : public LibraryTest,
                            public ::testing::WithParamInterface<AlbumCompareCase> {};

// The mode lives on the shared group rather than on the items, so both items are built on the
// group after `SetTag`.
TEST_P(VynAlbumCompareTest, ComparesByTheSortModeOfItsList) {
  const AlbumCompareCase &c = GetParam();
  TVynAllAlbumLinks &albums = *Manager.GetAlbums();
  albums.SetTag(c.Tag);
  TVynAlbumItem a(&albums), b(&albums);
  a.SetAlbumName(c.NameA);
  a.ArtistId = c.ArtistA;
  a.AlbumId = c.IdA;
  b.SetAlbumName(c.NameB);
  b.ArtistId = c.ArtistB;
  b.AlbumId = c.IdB;
  EXPECT_EQ(a.Compare(&b), c.Expected);
}

// Mode 0 answers the identifier difference: 2 - 12 = -10. Mode 1 compares names case-insensitively
// and then artists: "Best" and "BEST" by artist 4 give 0, and artists 4 and 5 give -1. When one
// side has artist 0, only names are compared. Mode 5 answers `MinInt`, meaning no order.
INSTANTIATE_TEST_SUITE_P(
    Modes, VynAlbumCompareTest,
    ::testing::Values(AlbumCompareCase{"ByIdentifier", 0, "b", 1, 2, "a", 1, 12, -10},
                      AlbumCompareCase{"SameNameAndArtist", 1, "Best", 4, 1, "BEST", 4, 2, 0},
                      AlbumCompareCase{"SameNameTwoArtists", 1, "Best", 4, 1, "Best", 5, 2, -1},
                      AlbumCompareCase{"NoArtistComparesNamesOnly", 1, "Best", 0, 1, "best", 5, 2,
                                       0},
                      AlbumCompareCase{"ModeFiveCannotOrder", 5, "a", 1, 1, "b", 1, 2, MinInt}),
    [](const auto &info) { return std::string(info.param.Name); });

// One artist comparison case: sort mode, two artists given by name, type and identifier, and the
// expected `Compare` result.
struct ArtistCompareCase {
  const char *Name;
  qint32 Tag;
  const char *NameA;
  TVynArtistItemType TypeA;
  qint32 IdA;
  const char *NameB;
  TVynArtistItemType TypeB;
  qint32 IdB;
  qint32 Expected;
};

class VynArtistCompareTest : public LibraryTest,
                             public ::testing::WithParamInterface<ArtistCompareCase> {};

TEST_P(VynArtistCompareTest, ComparesByTheSortModeOfItsList) {
  const ArtistCompareCase &c = GetParam();
  TVynAllArtistLinks &artists = *Manager.GetArtists();
  artists.SetTag(c.Tag);
  TVynArtistItem a(&artists), b(&artists);
  a.SetArtistName(c.NameA);
  a.ArtistType = c.TypeA;
  a.ArtistId = c.IdA;
  b.SetArtistName(c.NameB);
  b.ArtistType = c.TypeB;
  b.ArtistId = c.IdB;
  EXPECT_EQ(a.Compare(&b), c.Expected);
}

// Mode 0 compares type first, then the identifier difference: 3 - 9 = -6. Mode 1 compares type,
// then name case-insensitively; an internet artist sorts before a local-file one (-1). In mode 2,
// equal identifiers give 0 whatever the types. Mode 3 compares names first, then type, and
// `aitNone` on either side counts as equal. Mode 4 answers `MinInt`.
INSTANTIATE_TEST_SUITE_P(
    Modes, VynArtistCompareTest,
    ::testing::Values(
        ArtistCompareCase{"Mode0TypeFirst", 0, "a", aitLocalFile, 1, "b", aitInternet, 9, 1},
        ArtistCompareCase{"Mode0ThenIdentifier", 0, "a", aitInternet, 3, "b", aitInternet, 9, -6},
        ArtistCompareCase{"Mode1TypeFirst", 1, "a", aitInternet, 1, "B", aitLocalFile, 2, -1},
        ArtistCompareCase{"Mode1ThenName", 1, "b", aitLocalFile, 1, "A", aitLocalFile, 2, 1},
        ArtistCompareCase{"Mode1SameNameOtherCase", 1, "Abc", aitLocalFile, 1, "aBC", aitLocalFile,
                          2, 0},
        ArtistCompareCase{"Mode2SameIdentifier", 2, "a", aitNone, 4, "b", aitLocalFile, 4, 0},
        ArtistCompareCase{"Mode2TypeFirst", 2, "a", aitNone, 4, "b", aitLocalFile, 2, -2},
        ArtistCompareCase{"Mode2ThenIdentifier", 2, "a", aitLocalFile, 4, "b", aitLocalFile, 2, 2},
        ArtistCompareCase{"Mode3NameFirst", 3, "b", aitNone, 1, "a", aitLocalFile, 2, 1},
        ArtistCompareCase{"Mode3SameNameByType", 3, "Name", aitLocalFile, 1, "name", aitInternet, 2,
                          1},
        ArtistCompareCase{"Mode3SameNameNoneIsEqual", 3, "Name", aitNone, 1, "name", aitInternet, 2,
                          0},
        ArtistCompareCase{"Mode4CannotOrder", 4, "a", aitLocalFile, 1, "b", aitLocalFile, 2,
                          MinInt}),
    [](const auto &info) { return std::string(info.param.Name); });

// Adds a named artist of the given type to the manager's Artists group and returns it.
TVynArtistItem *AddArtist(TVynMediaManager &manager, const QString &name, TVynArtistItemType type) {
  std::unique_ptr<TVynArtistItem> artist = manager.NewArtistItem(0);
  artist->SetArtistName(name);
  artist->ArtistType = type;
  TVynArtistItem *raw = artist.get();
  manager.GetArtists()->AddArtist(artist);
  // `AddArtist` empties the pointer when it takes ownership, so `raw` is returned only if the
  // group kept the item; otherwise the item is freed here and null is returned.
  return artist ? nullptr : raw;
}

TEST_F(VynAlbumItemsTest, IndexOfArtistFindsANameOfAnyTypeAndLeavesTheModeAt1) {
  TVynAllArtistLinks &artists = *Manager.GetArtists();
  // In the group's order (type, then name) the names do not run in order.
  for (const char *name : {"B", "Y", "D", "W"})
    AddArtist(Manager, name, aitInternet);
  // Internet artists sort before local-file ones, so the list runs B, D, W, Y, A, C, X, Z and
  // names alone are not sorted.
  for (const char *name : {"A", "C", "X", "Z"})
    AddArtist(Manager, name, aitLocalFile);
  // The search ignores case: "y" finds "Y".
  TVynArtistItem *y = artists.GetArtistItem(artists.IndexOfArtist("y", aitInternet));
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->ArtistName(), "Y");
  // The type must match unless `aitNone` is given, which accepts any type.
  EXPECT_EQ(artists.IndexOfArtist("Y", aitLocalFile), -1);
  EXPECT_EQ(artists.GetArtistItem(artists.IndexOfArtist("w", aitNone))->ArtistName(), "W");
  EXPECT_EQ(artists.GetArtistItem(artists.IndexOfArtist("a", aitNone))->ArtistName(), "A");
  EXPECT_EQ(artists.IndexOfArtist("Q", aitNone), -1);
  // Whatever mode the search uses internally, the group is left at mode 1 afterwards.
  EXPECT_EQ(artists.Tag(), 1);

  // A local-file "Y" now exists beside the internet one.
  AddArtist(Manager, "Y", aitLocalFile);
  const int first = artists.IndexOfArtist("Y", aitNone);
  EXPECT_EQ(artists.GetArtistItem(first)->ArtistType, aitInternet); // the first in the list
}

// A group whose search fails.
class TThrowingArtistLinks : public TVynAllArtistLinks {
public:
  using TVynAllArtistLinks::TVynAllArtistLinks;
  // Throws from the sorted search so the test can check that `IndexOfArtist` still restores mode 1
  // when the search unwinds.
  int FindSorted(const TUltraLinkObject *) const override { throw EUltraException("search"); }
};

TEST_F(VynAlbumItemsTest, IndexOfArtistLeavesTheModeAt1AfterAFailedSearch) {
  TThrowingArtistLinks artists;
  EXPECT_THROW(artists.IndexOfArtist("a", aitLocalFile), EUltraException);
  EXPECT_EQ(artists.Tag(), 1);
}

// Three albums get identifiers 1, 2 and 3 in insertion order, because `NewAlbumItem(0)` assigns
// the next one.
TEST_F(VynAlbumItemsTest, IndexOfAlbumFindsByArtistAndName) {
  TVynAllAlbumLinks &albums = *Manager.GetAlbums();
  for (auto [name, artist] : {std::pair{"Best", 2}, {"Best", 1}, {"Other", 1}}) {
    std::unique_ptr<TVynAlbumItem> album = albums.NewAlbumItem(0);
    album->SetAlbumName(name);
    album->ArtistId = artist;
    albums.AddAlbum(album);
  }
  // The artist identifier keeps the two "Best" albums apart; the name matches regardless of case.
  EXPECT_EQ(albums.GetAlbumItem(albums.IndexOfAlbum(2, "BEST"))->AlbumId, 1);
  EXPECT_EQ(albums.GetAlbumItem(albums.IndexOfAlbum(1, "best"))->AlbumId, 2);
  EXPECT_EQ(albums.IndexOfAlbum(3, "Best"), -1);
  // An explicit identifier is used as given, and `MaxAlbumId` stays at 3. The temporary item is
  // freed at the end of the statement.
  EXPECT_EQ(albums.NewAlbumItem(9)->AlbumId, 9);
  EXPECT_EQ(Manager.MaxAlbumId, 3);
}

// A song of the Songs group; the artist keeps two songs of one title apart there.
TVynSongItem *Song(TVynMediaManager &manager, qint32 id, const QString &title,
                   TVynSongType type = mafMP3, qint32 artistId = 0) {
  // `AddSong` empties `song` when it takes ownership, which the check below relies on.
  std::unique_ptr<TVynSongItem> song = manager.GetSongs()->NewSongItem(id);
  song->Title = title;
  song->SongType = type;
  song->SetArtistId(artistId);
  TVynSongItem *raw = song.get();
  manager.GetSongs()->AddSong(song);
  EXPECT_EQ(song, nullptr) << title.toStdString();
  return raw;
}

// The album orders its songs by title and then by song identifier: Another(3), Song(1), song(2).
TEST_F(VynAlbumItemsTest, AlbumListsEachSongOnceAndSongsOfOneTitleInSongIdOrder) {
  Song(Manager, 1, "Song", mafWMA);
  Song(Manager, 2, "song", mafMP3, 5);
  Song(Manager, 3, "Another");
  auto album = Manager.GetAlbums()->NewAlbumItem(0);
  bool again = false;
  for (qint32 id : {2, 3, 1, 2}) {
    std::unique_ptr<TVynRefSongItem> ref = album->NewSongRef();
    ref->SetSongId(id);
    const int index = album->AddSongRef(ref);
    // `std::exchange` is true only on the second reference to song 2. That duplicate is refused:
    // it answers the existing index and leaves the caller still owning the reference.
    if (id == 2 && std::exchange(again, true)) {
      EXPECT_EQ(index, 2); // the index of song 2
      EXPECT_NE(ref, nullptr);
    }
  }
  // Four references were offered and the duplicate was dropped, leaving 3.
  ASSERT_EQ(album->GetSongCount(), 3);
  EXPECT_EQ(album->GetSongItem(0)->Title, "Another");
  // An index past the end answers null instead of failing.
  EXPECT_EQ(album->GetSongItem(3), nullptr);
  EXPECT_EQ(album->IndexOfSongId(1), 1);
  EXPECT_EQ(album->IndexOfSongId(2), 2);
  EXPECT_EQ(album->FindSong(3)->SongId, 3);
  // With a case-insensitive title, the first match wins; adding the song type selects between
  // songs 1 (WMA) and 2 (MP3).
  EXPECT_EQ(album->IndexOfTitle("SONG"), 1);
  EXPECT_EQ(album->IndexOfTitleAndType("SONG", mafWMA), 1);
  EXPECT_EQ(album->IndexOfTitleAndType("SONG", mafMP3), 2);
}

TEST_F(VynAlbumItemsTest, ArtistCountsTheSongsOfItsAlbums) {
  TVynArtistItem *artist = AddArtist(Manager, "Artist", aitLocalFile);
  EXPECT_EQ(artist->SongCount(), 0);
  Song(Manager, 1, "One");
  Song(Manager, 2, "Two");
  // "First" holds songs 1 and 2, and "Second" holds song 2.
  for (auto [name, songs] : {std::pair{"First", std::vector<qint32>{1, 2}}, {"Second", {2}}}) {
    std::unique_ptr<TVynAlbumItem> album = Manager.GetAlbums()->NewAlbumItem(0);
    album->SetAlbumName(name);
    album->ArtistId = artist->ArtistId;
    for (qint32 id : songs) {
      std::unique_ptr<TVynRefSongItem> ref = album->NewSongRef();
      ref->SetSongId(id);
      album->AddSongRef(ref);
    }
    // The identifier is read before `AddAlbum`, which takes and empties the pointer.
    const qint32 albumId = album->AlbumId;
    Manager.GetAlbums()->AddAlbum(album);
    std::unique_ptr<TVynRefAlbumItem> ref = artist->NewAlbumRef();
    ref->SetAlbumId(albumId);
    artist->AddAlbumRef(ref);
  }
  EXPECT_EQ(artist->GetAlbumCount(), 2);
  // The count adds up each album's songs, so song 2 counts twice: 2 + 1 = 3.
  EXPECT_EQ(artist->SongCount(), 3);
  EXPECT_EQ(artist->IndexOfAlbumName("SECOND"), 1);
  EXPECT_EQ(artist->FindAlbum(1)->AlbumName(), "First");
  // The album resolves its artist through its `ArtistId` in the Artists group.
  EXPECT_EQ(artist->FindAlbum(1)->GetArtistItem(), artist);

  std::unique_ptr<TVynRefAlbumItem> again = artist->NewAlbumRef();
  again->SetAlbumId(2);
  // Album 2 is "Second", which is already listed, so the existing index 1 is answered.
  EXPECT_EQ(artist->AddAlbumRef(again), 1); // an artist lists one album per name
}

TEST_F(VynAlbumItemsTest, AlbumRecordKeepsItsReleaseDateAndShowsItsName) {
  TVynAlbumItem album;
  album.AlbumId = 7;
  album.SetAlbumName("Name");
  album.ArtistId = 3;
  album.Genres = "Pop";
  album.ResAlbumId = 99;
  album.AlbumIntro = "Intro";
  album.SetCoverFileName("c.bmp");
  // Layout: version, identifier, name, artist, genres, release date, resource identifier, intro
  // and cover name. Then comes a block of version and title, and an empty item block. An unset
  // release date is saved as 1900-01-01.
  const QByteArray expected = I32(1) + I32(7) + Str("Name") + I32(3) + Str("Pop") +
                              Str("1900-01-01") + I32(99) + Str("Intro") + Str("c.bmp") + I32(1) +
                              Str("Name") + EmptyItemBlock(false);
  ASSERT_EQ(SavedBytes(album).toHex(' '), expected.toHex(' '));

  TVynAlbumItem back;
  QByteArray stored = expected;
  // Only the title inside the trailing block is changed. `Title()` still answers the album name,
  // so the title comes from the name field and not from that block.
  stored.replace(stored.lastIndexOf("Name"), 4, "Nome"); // another catalogue title
  ASSERT_TRUE(LoadBytes(back, stored));
  EXPECT_EQ(back.ReleaseDate, QDate(1900, 1, 1));
  EXPECT_EQ(back.Title(), "Name");
  EXPECT_EQ(back.CoverFileName(), "c.bmp");
  EXPECT_EQ(back.ResAlbumId, 99);
}

// Layout: version, identifier 4, name, type 1 (internet), then a block of version and title "Old",
// and an empty item block.
TEST_F(VynAlbumItemsTest, ArtistRecordShowsItsName) {
  TVynArtistItem artist;
  const QByteArray stored =
      I32(1) + I32(4) + Str("Artist") + I32(1) + I32(1) + Str("Old") + EmptyItemBlock(false);
  ASSERT_TRUE(LoadBytes(artist, stored));
  EXPECT_EQ(artist.ArtistId, 4);
  EXPECT_EQ(artist.ArtistType, aitInternet);
  EXPECT_EQ(artist.Title(), "Artist");
  QByteArray expected = stored;
  // The 7 bytes starting 4 before "Old" span the `Str("Old")` field. Saving writes the artist's
  // name there instead of the loaded title.
  expected.replace(expected.indexOf("Old") - 4, 7, Str("Artist"));
  EXPECT_EQ(SavedBytes(artist).toHex(' '), expected.toHex(' '));

  // A type beyond the known ones reads as a local file's artist.
  TVynArtistItem unknown;
  ASSERT_TRUE(LoadBytes(unknown, I32(1) + I32(4) + Str("A") + I32(9) + I32(1) + Str("A") +
                                     EmptyItemBlock(false)));
  // Stored type 9 loads as `aitLocalFile`.
  EXPECT_EQ(unknown.ArtistType, aitLocalFile);
}

// One cover case: the stored cover name, the files to create, validity before loading, names the
// cache is asked for, whether a picture comes back, and the name and validity afterwards.
struct CoverCase {
  const char *Name;
  qint32 AlbumId;
  QString StoredName;      // "<tmp>/" and "<covers>/" stand for the folders
  QStringList FilesOnDisk; // the same
  bool Valid;
  QStringList Asked;
  bool Picture;
  QString NameAfter;
  bool ValidAfter;
};

// Turns the placeholders into real folder paths; the covers folder path is expected to end with a
// separator.
QString Expand(QString text, const QString &tmp) {
  return text.replace("<tmp>/", tmp + "/")
      .replace("<covers>/", TVynMediaManager::AlbumCoversPath());
}

class VynAlbumCoverTest : public LibraryTest, public ::testing::WithParamInterface<CoverCase> {
protected:
  // Global paths must be set before the covers folder path is used. The fake resource records
  // every cover name requested.
  void SetUp() override {
    InitGlobalPaths();
    Manager.Res = &res_;
  }
  // Removes the covers folder so default cover files from one case cannot make a later case valid.
  void TearDown() override { QDir(TVynMediaManager::AlbumCoversPath()).removeRecursively(); }

  // The case on the item that has the case's AlbumId.
  void CheckCover(TVynCoveredSongsCatalog &item) {
    const CoverCase &c = GetParam();
    // A 4 by 4 picture is written for every file; a loaded cover is expected back at 100 by 100.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const QString &file : c.FilesOnDisk) {
      const QString path = Expand(file, dir_.Path());
      QDir().mkpath(QFileInfo(path).absolutePath());
      ASSERT_TRUE(picture.save(path, "BMP")) << path.toStdString();
    }
    item.SetCoverFileName(Expand(c.StoredName, dir_.Path()));

    // Validity is checked before the picture is requested, and again after, because requesting the
    // picture can change the stored name and the validity.
    EXPECT_EQ(item.IsCoverValid(), c.Valid);
    const QImage *image = item.GetCoverImage();
    EXPECT_EQ(image != nullptr, c.Picture);
    if (image) {
      EXPECT_EQ(image->size(), QSize(100, 100));
    }
    QStringList asked;
    for (const QString &name : c.Asked)
      asked << Expand(name, dir_.Path());
    EXPECT_EQ(res_.Covers.Asked, asked);
    EXPECT_EQ(item.CoverFileName(), Expand(c.NameAfter, dir_.Path()));
    EXPECT_EQ(item.CoverLoaded(), c.Picture);
    EXPECT_EQ(item.IsCoverValid(), c.ValidAfter);
  }

  FakeShowResource res_;
  TempDir dir_;
};

TEST_P(VynAlbumCoverTest, ChecksTheCoverAndAsksTheCacheForTheStoredName) {
  // The item is freed at the end of the statement, after the check.
  CheckCover(*Manager.GetAlbums()->NewAlbumItem(GetParam().AlbumId));
}

TEST_P(VynAlbumCoverTest, CombinedAlbumChecksItsCoverAsAnAlbumDoes) {
  std::unique_ptr<TVynCombineAlbumItem> item = Manager.GetCombineAlbums()->NewCombineAlbumItem();
  // The identifier is set after creation so the default cover name `AlbumCover<id>` matches the
  // case.
  item->AlbumId = GetParam().AlbumId; // the default cover of its own identifier
  CheckCover(*item);
}

// Full path: valid, asked by that path, picture loaded, name kept. Empty name with
// `AlbumCover00000007.bmp` present: valid, cache asked for "", no picture. Relative name: asked as
// given, no picture, name cleared, then invalid. Missing file: invalid, nothing asked.
INSTANTIATE_TEST_SUITE_P(Cases, VynAlbumCoverTest,
                         ::testing::Values(CoverCase{"StoredFullPath",
                                                     1,
                                                     "<tmp>/cover.bmp",
                                                     {"<tmp>/cover.bmp"},
                                                     true,
                                                     {"<tmp>/cover.bmp"},
                                                     true,
                                                     "<tmp>/cover.bmp",
                                                     true},
                                           CoverCase{"EmptyNameWithADefaultCover",
                                                     7,
                                                     "",
                                                     {"<covers>/AlbumCover00000007.bmp"},
                                                     true,
                                                     {""},
                                                     false,
                                                     "",
                                                     true},
                                           CoverCase{"RelativeNameUnderTheCoversFolder",
                                                     8,
                                                     "mine.bmp",
                                                     {"<covers>/mine.bmp"},
                                                     true,
                                                     {"mine.bmp"},
                                                     false,
                                                     "",
                                                     false},
                                           CoverCase{"MissingFile",
                                                     9,
                                                     "<tmp>/missing.bmp",
                                                     {},
                                                     false,
                                                     {},
                                                     false,
                                                     "<tmp>/missing.bmp",
                                                     false}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(VynAlbumItemsTest, CoverLoadedFalseForgetsThePictureAndTheCheck) {
  TVynAlbumItem album;
  TVynCombineAlbumItem combined;
  for (TVynCoveredSongsCatalog *item : {static_cast<TVynCoveredSongsCatalog *>(&album),
                                        static_cast<TVynCoveredSongsCatalog *>(&combined)}) {
    QImage picture(1, 1, QImage::Format_RGB32);
    item->CoverImage = picture;
    item->CoverChecked = true;
    // Setting the flag to true keeps the picture as it is.
    item->SetCoverLoaded(true);
    EXPECT_EQ(item->CoverImage, picture);
    // Setting it to false drops the picture and also clears the check, so validity is worked out
    // again on next use.
    item->SetCoverLoaded(false);
    EXPECT_TRUE(item->CoverImage.isNull());
    EXPECT_FALSE(item->CoverChecked);
  }
}

} // namespace
