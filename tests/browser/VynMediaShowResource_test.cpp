/*
 * Checks how the show resource fills its Common and Artist bitmaps from a folder of named
 * pictures, each with a blend or opaque draw mode, how its cover cache scales pictures and keeps
 * them by file name, and how song types map to flag kinds and flag bitmaps. A second fixture
 * points the global ImagesPath at a temporary folder and frees the media-centre resource before
 * and after each test, so the first MediaCenterResource() call of a test loads that folder afresh.
 * The kTargets table ties each file to its bitmap, and its row index picks the colour ColourOf
 * writes, so every picture can be told apart.
 */
#include "BrowserPictures.h"
#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "browser/MediaCenterResource.h"
#include "browser/VynMediaShowResource.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace ZydTest;

namespace {

// Every picture the work folder holds, with where it lands and whether it is blended.
struct PictureTarget {
  const char *File;
  // Returns the bitmap a file loads into, inside the resource passed; the captureless lambdas of
  // the two macros below convert to this pointer, which lets the table be a constant array.
  TBitmap32 *(*Target)(TVynMediaShowResource &);
  bool Blend;
};

#define COMMON(member) [](TVynMediaShowResource &r) { return &r.Common.member; }
#define ARTIST(member) [](TVynMediaShowResource &r) { return &r.Artist.member; }

// The row index feeds ColourOf, and the damaged-file test names rows 6 (MP3Flag) and 11 (OggFlag)
// by number, so inserting or moving a row changes those expectations.
const PictureTarget kTargets[] = {
    {"AlbumBorder.png", ARTIST(AlbumBorder), true},
    {"SongPlayButton.png", ARTIST(SongPlayButton), false},
    {"SongRingButton.png", ARTIST(SongRingButton), false},
    {"SongLyricButton.png", ARTIST(SongLyricButton), false},
    {"DirActBtn.png", COMMON(DirActBtn), true},
    {"AlbumActBtn.png", COMMON(AlbumActBtn), true},
    {"MP3Flag.png", COMMON(MP3Flag), true},
    {"RMFlag.png", COMMON(RMFlag), true},
    {"WMAFlag.png", COMMON(WMAFlag), true},
    {"FlashFlag.png", COMMON(FlashFlag), true},
    {"ArtistFlag.png", COMMON(ArtistFlag), true},
    {"OggFlag.png", COMMON(OggFlag), true},
    {"RateStarUsed.bmp", COMMON(UsedStarIcon), true},
    {"RateStarUnused.bmp", COMMON(UnusedStarIcon), true},
    {"PlaylistArtistSmall.png", COMMON(ArtistSmallIcon), false},
    {"FailedSmallIcon.png", COMMON(QuestionMarkSmallIcon), false},
    {"PlayingSmallIcon.png", COMMON(PlayingSmallIcon), false},
};

// A colour of its own for each file of the folder (SongFlag.png and DefAlbum1.png aside).
QRgb ColourOf(int index, int round) {
  // Index and round keep every channel in range: index 6 of round 0 gives (70, 100, 170), and the
  // last row, 16, gives (170, 100 + round, 120).
  return qRgb(10 + index * 10, 100 + round, 200 - index * 5);
}

class ShowResourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }

  // Writes every picture of the folder, in colours of the round.
  void WriteFolder(int round) {
    for (size_t i = 0; i < std::size(kTargets); ++i)
      ASSERT_TRUE(WritePicture(images.File(kTargets[i].File), ColourOf(int(i), round)));
    // SongFlag.png stays out of the table because one file fills two bitmaps, Artist.SongFlag and
    // Common.SongFlag; the default cover is written 100 x 100 so its centre can be read at (50,
    // 50).
    ASSERT_TRUE(WritePicture(images.File("SongFlag.png"), qRgb(1, 2, round)));
    ASSERT_TRUE(WritePicture(images.File("DefAlbum1.png"), qRgb(3, 4, round), 100, 100));
  }
  void ExpectRound(int round) {
    for (size_t i = 0; i < std::size(kTargets); ++i) {
      const TBitmap32 &bitmap = *kTargets[i].Target(res);
      EXPECT_EQ(bitmap.Pixel(8, 8), ColourOf(int(i), round)) << kTargets[i].File;
      EXPECT_EQ(bitmap.DrawMode, kTargets[i].Blend ? dmBlend : dmOpaque) << kTargets[i].File;
    }
    EXPECT_EQ(res.Artist.SongFlag.Pixel(8, 8), qRgb(1, 2, round));
    EXPECT_EQ(res.Common.SongFlag.Pixel(8, 8), qRgb(1, 2, round));
    // Exactly one default cover after any number of loads: a reload replaces the list instead of
    // adding to it.
    ASSERT_EQ(res.Artist.DefAlbums.size(), 1u);
    EXPECT_EQ(res.Artist.DefAlbums[0]->Pixel(50, 50), qRgb(3, 4, round));
    EXPECT_EQ(res.Artist.DefAlbums[0]->DrawMode, dmBlend);
  }

  TempDir images;
  TVynMediaShowResource res;
};

} // namespace

TEST_F(ShowResourceTest, WorkFolderLoadsEveryPictureIntoItsPlaceAndReloadsOnEverySet) {
  WriteFolder(0);
  res.SetWorkPath(images.Path() + "/");
  EXPECT_EQ(res.WorkPath(), images.Path() + "/");
  ExpectRound(0);

  // The same folder again reloads every picture and keeps one default cover.
  WriteFolder(1);
  res.SetWorkPath(images.Path() + "/");
  ExpectRound(1);

  // An empty folder loads nothing and leaves the pictures as they are.
  WriteFolder(2);
  res.SetWorkPath(QString());
  EXPECT_EQ(res.WorkPath(), QString());
  ExpectRound(1);
}

TEST_F(ShowResourceTest, AnEmptyWorkFolderLoadsNothing) {
  res.SetWorkPath(QString());
  for (const PictureTarget &target : kTargets)
    EXPECT_TRUE(target.Target(res)->Empty()) << target.File;
  EXPECT_TRUE(res.Artist.DefAlbums.empty());
}

// After a full first load, MP3Flag is removed and OggFlag and the default cover are damaged; the
// reload keeps round 0's pixels in the two flags but drops the cover from DefAlbums.
TEST_F(ShowResourceTest, MissingAndDamagedFilesLeaveTheirPicturesAsTheyWere) {
  WriteFolder(0);
  res.SetWorkPath(images.Path() + "/");
  ASSERT_TRUE(QFile::remove(images.File("MP3Flag.png")));
  ASSERT_TRUE(WriteDamagedPng(images.File("OggFlag.png")));
  ASSERT_TRUE(WriteDamagedPng(images.File("DefAlbum1.png")));

  res.SetWorkPath(images.Path() + "/");
  EXPECT_EQ(res.Common.MP3Flag.Pixel(8, 8), ColourOf(6, 0));
  EXPECT_EQ(res.Common.OggFlag.Pixel(8, 8), ColourOf(11, 0));
  EXPECT_TRUE(res.Artist.DefAlbums.empty()) << "a default cover that does not load is left out";

  // On a first load they stay empty.
  TVynMediaShowResource fresh;
  fresh.SetWorkPath(images.Path() + "/");
  EXPECT_TRUE(fresh.Common.MP3Flag.Empty());
  EXPECT_TRUE(fresh.Common.OggFlag.Empty());
  EXPECT_FALSE(fresh.Common.RMFlag.Empty());
}

TEST_F(ShowResourceTest, CoversAreThumbnailsKeptByExactFileName) {
  // Every pixel differs and alpha runs from 200 to 249, so the equality below catches any
  // resampling or change in alpha handling.
  QImage square(100, 100, QImage::Format_ARGB32);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      square.setPixel(x, y, qRgba(x * 2, y * 2, (x + y) % 256, 200 + x % 50));
  ASSERT_TRUE(square.save(images.File("square.png")));
  ASSERT_TRUE(WritePicture(images.File("wide.png"), qRgb(200, 30, 30), 300, 200));
  ASSERT_TRUE(WritePicture(images.File("Cover.png"), qRgb(0, 0, 255)));
  ASSERT_TRUE(WritePicture(images.File("cover.png"), qRgb(0, 255, 0)));
  TVynMediaCoverImagesResource &covers = res.Covers;

  const QImage *unscaled = res.CoverImages()->GetCover(images.File("square.png"));
  ASSERT_NE(unscaled, nullptr);
  EXPECT_EQ(unscaled->format(), QImage::Format_ARGB32);
  EXPECT_EQ(*unscaled, square) << "a 100 x 100 picture comes back pixel for pixel";

  const QImage *scaled = covers.GetCover(images.File("wide.png"));
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->size(), QSize(100, 100));
  EXPECT_EQ(scaled->format(), QImage::Format_ARGB32);

  EXPECT_EQ(covers.GetCover(images.File("square.png")), unscaled) << "the cached picture";
  const QImage *upper = covers.GetCover(images.File("Cover.png"));
  const QImage *lower = covers.GetCover(images.File("cover.png"));
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper, lower);
  EXPECT_EQ(upper->pixel(50, 50), qRgb(0, 0, 255));
  EXPECT_EQ(lower->pixel(50, 50), qRgb(0, 255, 0));
  EXPECT_EQ(covers.GetCover(images.File("COVER.png")), nullptr) << "no file of exactly that name";
  EXPECT_EQ(covers.GetCover(QString()), nullptr);
  EXPECT_EQ(covers.EntryCount(), 5);
}

TEST_F(ShowResourceTest, ACoverThatDoesNotDecodeIsMissingAndTriedAgain) {
  const QString name = images.File("broken.png");
  ASSERT_TRUE(WriteDamagedPng(name));
  // A damaged file gives null on each try rather than being remembered as decoded.
  EXPECT_EQ(res.Covers.GetCover(name), nullptr);
  EXPECT_EQ(res.Covers.GetCover(name), nullptr);
  EXPECT_EQ(res.Covers.GetCover(images.File("none.png")), nullptr);

  // Once the file is good the same name loads, and a 50 x 50 picture is scaled up to 100 x 100;
  // with only broken.png and none.png asked for, the count is two, so the retry adds no second
  // entry.
  ASSERT_TRUE(WritePicture(name, qRgb(9, 9, 9), 50, 50));
  const QImage *cover = res.Covers.GetCover(name);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->size(), QSize(100, 100));
  EXPECT_EQ(res.Covers.EntryCount(), 2);
}

TEST(ShowResourceFlags, FlagKindOfEverySongTypeAndFlagBitmapOfEveryKind) {
  std::vector<int> expected(TVynSongTypeCount, 0);
  expected[mafMP3] = 2;
  for (int type : {mafRA, mafRM, mafRAM, mafRMVB})
    expected[type] = 3;
  for (int type :
       {mafWMA, mafMPG, mafMPEG, mafMPA, mafAVI, mafWMV, mafASF, mafWM, mafWMD, mafAPE, mafCUE})
    expected[type] = 4;
  expected[mafSWF] = 5;
  expected[mafOgg] = 6;
  for (int type = 0; type < TVynSongTypeCount; ++type)
    EXPECT_EQ(TVynMediaShowResource::GetFlagKind(type), expected[type]) << TVynSongTypeNames[type];

  TVynMediaShowResource res;
  TVynArtistsBrowserCommonResource &c = res.Common;
  // Indexed by kind: kind 2 gives MP3Flag and kind 6 OggFlag, so mafOgg, of kind 6, draws OggFlag;
  // kinds 0 and 7 share SongFlag, which -1 also falls back to.
  const TBitmap32 *bitmaps[] = {&c.SongFlag, &c.ArtistFlag, &c.MP3Flag, &c.RMFlag,
                                &c.WMAFlag,  &c.FlashFlag,  &c.OggFlag, &c.SongFlag};
  for (int kind = 0; kind <= 7; ++kind)
    EXPECT_EQ(&res.GetFlagBitmap(kind), bitmaps[kind]) << kind;
  EXPECT_EQ(&res.GetFlagBitmap(-1), &c.SongFlag);
}

// ---- the media-centre resource ----

namespace {

class MediaCenterResourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }
  void SetUp() override {
    saved_ = ImagesPath;
    ImagesPath = images.Path() + "/Images/";
    // Frees the shared resource so the next MediaCenterResource() call loads from the temporary
    // folder rather than one an earlier test built.
    FreeMediaCenterResource();
  }
  void TearDown() override {
    FreeMediaCenterResource();
    ImagesPath = saved_;
  }
  void WriteFormats48() {
    // The red channel is the file's place in the list, mp3 0 up to swf 4; the last-but-one test
    // reads it back to see which picture a song type gets.
    int i = 0;
    for (const char *name : {"mp3", "wma", "rm", "ogg", "swf"})
      ASSERT_TRUE(WritePicture(ImagesPath + QString("FormatIcons/format48_%1.png").arg(name),
                               qRgb(i++, 50, 50), 48, 48));
  }

  TempDir images;

private:
  QString saved_;
};

} // namespace

TEST_F(MediaCenterResourceTest, IconIndexOfEverySongType) {
  std::vector<int> expected(TVynSongTypeCount, 0);
  // Unlisted types stay at index 0; the image list set below is empty, so only its presence, not
  // its contents, turns -1 into real indices.
  for (int type : {mafWMA, mafDAT, mafMPG, mafMPEG, mafAVI, mafWMV, mafASF})
    expected[type] = 1;
  for (int type : {mafRA, mafRM, mafRAM, mafRMVB})
    expected[type] = 2;
  expected[mafOgg] = 3;
  expected[mafSWF] = 4;
  TVynMediaFormatImages formats;
  EXPECT_EQ(formats.GetImageIndex(mafWMA), -1) << "no image list";
  TImageList list;
  formats.SetImageList(&list);
  for (int type = 0; type < TVynSongTypeCount; ++type)
    EXPECT_EQ(formats.GetImageIndex(type), expected[type]) << TVynSongTypeNames[type];
  // CUE shares icon 0 with unlisted types, yet its flag kind is 4, so the two mappings differ for
  // it.
  EXPECT_EQ(formats.GetImageIndex(mafCUE), 0);
  EXPECT_EQ(TVynMediaShowResource::GetFlagKind(mafCUE), 4);
}

TEST_F(MediaCenterResourceTest, IconsComeInOrderAndAMissingOneMovesTheRestUp) {
  int i = 0;
  for (const char *name : {"mp3", "wma", "ogg", "swf"}) { // no rm
    // Red 10, 20, 30, 40 for mp3, wma, ogg, swf; with rm absent, ogg lands at index 2 instead of
    // 3.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(qRgb(10 * ++i, 0, 0));
    icon.setPixel(0, 15, qRgb(255, 0, 255)); // the key
    QDir().mkpath(ImagesPath + "FormatIcons");
    ASSERT_TRUE(icon.save(ImagesPath + QString("FormatIcons/fmt16_%1.bmp").arg(name)));
  }
  TfmMediaCenterResource &res = MediaCenterResource();
  ASSERT_EQ(res.ilMediaFormats.Count(), 4);
  EXPECT_EQ(res.ilMediaFormats.Image(2).pixel(8, 8), qRgb(30, 0, 0)) << "ogg moved up";
  EXPECT_EQ(res.FormatImages.ImageList(), &res.ilMediaFormats);
  EXPECT_EQ(&MediaCenterResource(), &res);
}

TEST_F(MediaCenterResourceTest, FileIconIndexGoesByExtension) {
  const struct {
    const char *Name;
    int Index;
  } cases[] = {{"/m/song.mp3", 0}, {"/m/song.WMA", 1},  {"/m/clip.rmvb", 2},
               {"/m/song.ogg", 3}, {"/m/movie.swf", 4}, {"/m/song", 0},
               {"/m.d/song", 0},   {"/m/song.xyz", 0},  {"", 0}};
  for (const auto &c : cases)
    EXPECT_EQ(MediaCenterResource().GetFileImageIndex(c.Name), c.Index) << c.Name;
}

TEST_F(MediaCenterResourceTest, FormatPicturesWithoutTheImagesFolderAreEmpty) {
  // With no Images folder at all the bitmap still exists, only empty, and the formats count as
  // loaded.
  TBitmap32 *bitmap = MediaCenterResource().GetFormatBitmap(mafMP3);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_TRUE(MediaCenterResource().FormatsLoaded());
}

TEST_F(MediaCenterResourceTest, FormatPicturesAreNilUntilAllFiveLoad) {
  WriteFormats48();
  for (const char *fault : {"missing", "damaged"}) {
    SCOPED_TRACE(fault);
    // Freed per fault so each starts unloaded; three calls in a row all stay null and the set is
    // not marked loaded, which lets a later call try again.
    FreeMediaCenterResource();
    const QString ogg = ImagesPath + "FormatIcons/format48_ogg.png";
    ASSERT_TRUE(QString(fault) == "missing" ? QFile::remove(ogg) : WriteDamagedPng(ogg));
    for (int call = 0; call < 3; ++call)
      EXPECT_EQ(MediaCenterResource().GetFormatBitmap(mafWMA), nullptr) << call;
    EXPECT_FALSE(MediaCenterResource().FormatsLoaded());
  }

  // Once the file is there, the next call loads the set.
  WriteFormats48();
  // No FreeMediaCenterResource here: the repaired folder loads on the next call; mafRMVB gets rm's
  // red 2 and mafCUE mp3's red 0.
  TBitmap32 *rm = MediaCenterResource().GetFormatBitmap(mafRMVB);
  ASSERT_NE(rm, nullptr);
  EXPECT_EQ(rm->Pixel(24, 24), qRgb(2, 50, 50));
  EXPECT_EQ(MediaCenterResource().GetFormatBitmap(mafCUE)->Pixel(24, 24), qRgb(0, 50, 50));
}

TEST_F(MediaCenterResourceTest, TheProgramsImagesFolderHoldsEveryPicture) {
  ImagesPath = ProgramPath + "Images/";
  FreeMediaCenterResource();
  TfmMediaCenterResource &formats = MediaCenterResource();
  EXPECT_EQ(formats.ilMediaFormats.Count(), 5);
  for (int type : {mafMP3, mafWMA, mafRM, mafOgg, mafSWF}) {
    TBitmap32 *bitmap = formats.GetFormatBitmap(type);
    ASSERT_NE(bitmap, nullptr) << type;
    EXPECT_EQ(bitmap->Width(), 48);
  }

  TVynMediaShowResource res;
  res.SetWorkPath(ImagesPath);
  for (const PictureTarget &target : kTargets)
    EXPECT_FALSE(target.Target(res)->Empty()) << target.File;
  EXPECT_FALSE(res.Artist.SongFlag.Empty());
  EXPECT_FALSE(res.Common.SongFlag.Empty());
  ASSERT_EQ(res.Artist.DefAlbums.size(), 1u);
  EXPECT_EQ(res.Artist.DefAlbums[0]->Width(), 100);
  EXPECT_EQ(res.Artist.AlbumBorder.Width(), 100);
  EXPECT_EQ(qAlpha(res.Artist.AlbumBorder.Pixel(50, 50)), 0) << "the frame's centre is clear";
  // The play picture holds three stacked frames of at most 24 rows each, and is narrow enough for
  // the song row's play box.
  EXPECT_LE(res.Artist.SongPlayButton.Width(), 40);
  EXPECT_EQ(res.Artist.SongPlayButton.Height() % 3, 0);
  EXPECT_LE(res.Artist.SongPlayButton.Height() / 3, 24);
}
