#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "artgen/ArtRender.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QMap>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr QRgb kKey = 0xFFFF00FF;

QString FixtureManifest() {
  return QStringLiteral(ZYD_SOURCE_DIR "/tests/data/art/images.ini");
}

// Every file below a folder with its bytes.
QMap<QString, QByteArray> Snapshot(const QString &folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(path, ZydTest::ReadAll(path));
  }
  return files;
}

// The fixture's pictures rendered into a fresh folder.
class RenderedFixture : public ::testing::Test {
protected:
  void SetUp() override {
    manifest = ReadArtManifest(FixtureManifest());
    ASSERT_EQ(manifest.Errors, QStringList());
    ASSERT_EQ(manifest.Entries.size(), 6);
    const QMap<QString, QByteArray> before = Snapshot(manifest.Folder);
    ASSERT_EQ(RenderArtManifest(manifest, out.Path()), QStringList());
    ASSERT_EQ(Snapshot(manifest.Folder), before) << "the drawings' folder is left as it was";
  }

  QImage Load(const QString &name) {
    QImage picture;
    QString error;
    EXPECT_TRUE(TUltraGraphicUtils::LoadPicture(out.File(name), picture, error))
        << error.toStdString();
    return picture.convertToFormat(QImage::Format_ARGB32);
  }

  TArtManifest manifest;
  ZydTest::TempDir out;
};

} // namespace

TEST_F(RenderedFixture, EachKindIsDrawnAsItsManifestSays) {
  EXPECT_EQ(CheckArtOutput(manifest, out.Path()), QStringList());

  // PNG and 32-bit BMP keep the drawing's alpha through the program's loader.
  for (const char *name : {"Probe/Disc.png", "Probe/Disc.bmp"}) {
    const QImage disc = Load(name);
    EXPECT_EQ(disc.pixel(12, 12), 0xFF2060C0u) << name;
    EXPECT_EQ(qAlpha(disc.pixel(0, 0)), 0) << name;
    EXPECT_GT(qAlpha(disc.pixel(12, 2)), 0) << name << ": the drawing's edge";
  }

  // The keyed bitmap: key in the bottom-left pixel and wherever nothing is drawn, hard
  // edges (no pixel mixes the key with the blue box or the white label), the label
  // drawn, and a drawn pixel of the key's colour kept.
  const QImage keyed = Load("Probe/FormatIcons/fmt16_mp3.bmp");
  EXPECT_EQ(keyed.pixel(0, 15), kKey);
  EXPECT_EQ(keyed.pixel(0, 0), kKey);
  int label = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QRgb p = keyed.pixel(x, y);
      const bool keyColouredSquare = x >= 11 && x <= 12 && y >= 2 && y <= 3;
      if (p != kKey && !keyColouredSquare) {
        EXPECT_GE(qGreen(p), 94) << x << "," << y;
      }
      label += qRed(p) > 0x80 && qGreen(p) > 0x80; // lighter than the blue box
    }
  EXPECT_GT(label, 10) << "the label";
  EXPECT_EQ(keyed.pixel(11, 2), kKey ^ 1u);

  // The button strip: normal, over (lighter), press (darker, one pixel lower right),
  // focus (a little lighter), disable (grey and faded), each 20 pixels wide.
  const QImage strip = Load("Probe/btnPlay.png");
  const QRgb normal = strip.pixel(10, 10), over = strip.pixel(30, 10), press = strip.pixel(51, 11);
  const QRgb focus = strip.pixel(70, 10), disable = strip.pixel(90, 10);
  EXPECT_EQ(normal, 0xFF30A040u);
  EXPECT_GT(qRed(over), qRed(focus));
  EXPECT_GT(qRed(focus), qRed(normal));
  EXPECT_LT(qGreen(press), qGreen(normal));
  EXPECT_EQ(qRed(disable), qGreen(disable));
  EXPECT_EQ(qGreen(disable), qBlue(disable));
  EXPECT_LT(qAlpha(disable), 255);
  EXPECT_EQ(qAlpha(strip.pixel(41, 10)), 0) << "the pressed drawing moved right";

  // A vertical strip of three frames.
  const QImage spinner = Load("Probe/Spinner.png");
  EXPECT_EQ(spinner.pixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(spinner.pixel(8, 24), 0xFF00FF00u);
  EXPECT_EQ(spinner.pixel(8, 40), 0xFF0000FFu);

  // The image-list picture adds three images whose background is transparent.
  TImageList list(16, 16);
  EXPECT_EQ(TUltraGraphicUtils::AddImageFile(list, out.File("Probe/ilProbe.bmp")), 0);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Image(2).pixel(8, 8), 0xFF2020C0u);
  EXPECT_EQ(qAlpha(list.Image(2).pixel(1, 1)), 0);
}

TEST_F(RenderedFixture, CheckFindsMissingWrongSizedAndWronglyKeyedPictures) {
  ASSERT_TRUE(QFile::remove(out.File("Probe/Disc.png")));
  QImage small(10, 10, QImage::Format_ARGB32);
  small.fill(0);
  ASSERT_TRUE(small.save(out.File("Probe/btnPlay.png"), "PNG"));
  QImage unkeyed(16, 16, QImage::Format_RGB32);
  unkeyed.fill(0xFF2060C0);
  ASSERT_TRUE(unkeyed.save(out.File("Probe/FormatIcons/fmt16_mp3.bmp"), "BMP"));
  QImage opaque(24, 24, QImage::Format_RGB32);
  opaque.fill(0xFF2060C0);
  ASSERT_TRUE(opaque.save(out.File("Probe/Disc.bmp"), "BMP")); // 24-bit, no alpha

  EXPECT_EQ(
      CheckArtOutput(manifest, out.Path()),
      QStringList({"Probe/Disc.png: missing", "Probe/Disc.bmp: is not a 32-bit BMP with alpha",
                   "Probe/FormatIcons/fmt16_mp3.bmp: its bottom-left pixel is not the key",
                   "Probe/btnPlay.png: is 10x10, not 100x20"}));
}

TEST(ArtManifest, SectionsThatMakeNoSenseAreErrors) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("images.ini"), R"([ok.png]
Source=a.svg
Size=16x16
Kind=png
[kind.png]
Source=a.svg
Size=16x16
Kind=gif
[nokey.bmp]
Source=a.svg
Size=16x16
Kind=keyedbmp
[frames.png]
Source=a.svg
Size=50x16
Kind=list
Frames=3
[suffix.png]
Source=a.svg
Size=16x16
Kind=bmp32
[../out.png]
Source=a.svg
Size=16x16
Kind=png
[source.png]
Source=../a.svg
Size=16x16
Kind=png
[size.png]
Source=a.svg
Size=16
Kind=png
)"));
  const TArtManifest manifest = ReadArtManifest(dir.File("images.ini"));
  ASSERT_EQ(manifest.Entries.size(), 1);
  EXPECT_EQ(manifest.Entries.first().Output, "ok.png");
  EXPECT_EQ(manifest.Errors, QStringList({"[kind.png]: unknown Kind \"gif\"",
                                          "[nokey.bmp]: a keyed bitmap needs a Key",
                                          "[frames.png]: the size does not divide into 3 frames",
                                          "[suffix.png]: the file's suffix does not match its kind",
                                          "[../out.png]: the file's path leaves the images folder",
                                          "[source.png]: Source leaves the manifest's folder",
                                          "[size.png]: Size is not WIDTHxHEIGHT"}));

  // Rendering into the drawings' own folder is refused before anything is written.
  EXPECT_EQ(RenderArtManifest(manifest, dir.File("Images")).size(), 1);
  EXPECT_FALSE(QFile::exists(dir.File("Images")));
  EXPECT_FALSE(CheckArtOutput(ReadArtManifest(dir.File("none.ini")), dir.Path()).isEmpty());
}

TEST(ArtManifest, TheBuildRenderedEveryPictureAndRenderingLeavesArtAlone) {
  const TArtManifest fixture = ReadArtManifest(FixtureManifest());
  EXPECT_EQ(CheckArtOutput(fixture, ZYD_TEST_ART_DIR), QStringList());
  const TArtManifest program = ReadArtManifest(ZYD_SOURCE_DIR "/art/images.ini");
  EXPECT_EQ(CheckArtOutput(program, ZYD_IMAGES_DIR), QStringList());
  EXPECT_TRUE(QFileInfo(ZYD_IMAGES_DIR).isDir());

  const QMap<QString, QByteArray> before = Snapshot(program.Folder);
  ZydTest::TempDir out;
  EXPECT_EQ(RenderArtManifest(program, out.Path()), QStringList());
  EXPECT_EQ(Snapshot(program.Folder), before);
}

// Each installed skin has its preview, rendered into Skins/Preview/ beside the skins.
TEST(ArtManifest, EverySkinHasItsRenderedPreview) {
  const TArtManifest previews = ReadArtManifest(ZYD_SOURCE_DIR "/art/skins/images.ini");
  EXPECT_TRUE(previews.Errors.isEmpty()) << previews.Errors.join(' ').toStdString();
  EXPECT_EQ(CheckArtOutput(previews, ZYD_IMAGES_DIR "/../Skins/Preview"), QStringList());
  QStringList names;
  for (const TArtEntry &entry : previews.Entries)
    names << entry.Output;
  const QSettings skins(ZYD_SOURCE_DIR "/data/Skins/MainSkins.ini", QSettings::IniFormat);
  for (int i = 0; i < skins.value("Skins/Count").toInt(); ++i)
    EXPECT_TRUE(names.contains(skins.value(QString("Skins/SkinName%1").arg(i)).toString() + ".png"));
}

// The pictures the media browser, the library window and the main window's catalogue load,
// each as its window expects it; the build renders them and the test above checks their files.
TEST(ArtManifest, TheLibraryWindowsPicturesAreInTheManifest) {
  struct Expected {
    QString Output;
    QSize Size;
    TArtKind Kind;
    int Frames;
  };
  std::vector<Expected> expected = {
      {"DefAlbum1.png", {100, 100}, TArtKind::akPng, 1},
      {"AlbumBorder.png", {100, 100}, TArtKind::akPng, 1},
      {"RateStarUsed.bmp", {16, 16}, TArtKind::akBmp32, 1},
      {"RateStarUnused.bmp", {16, 16}, TArtKind::akBmp32, 1},
      {"ImageLists/ilRating.bmp", {480, 16}, TArtKind::akList, 6},
      {"ImageLists/ilQuickSeek.bmp", {16, 16}, TArtKind::akKeyedBmp, 1},
      {"Glyphs/TfmLocalManager_btnRating.png", {120, 20}, TArtKind::akStrip5, 5},
      {"Glyphs/TfmLocalManager_btnFunctions.png", {120, 20}, TArtKind::akStrip5, 5},
  };
  for (const char *name : {"SongPlayButton", "SongRingButton", "SongLyricButton"})
    expected.push_back({QString(name) + ".png", {20, 48}, TArtKind::akStripN, 3});
  for (const char *name :
       {"SongFlag", "MP3Flag", "RMFlag", "WMAFlag", "FlashFlag", "ArtistFlag", "OggFlag",
        "DirActBtn", "AlbumActBtn", "PlaylistArtistSmall", "FailedSmallIcon", "PlayingSmallIcon"})
    expected.push_back({QString(name) + ".png", {16, 16}, TArtKind::akPng, 1});
  for (const char *format : {"mp3", "wma", "rm", "ogg", "swf"}) {
    expected.push_back(
        {QString("FormatIcons/fmt16_%1.bmp").arg(format), {16, 16}, TArtKind::akKeyedBmp, 1});
    expected.push_back(
        {QString("FormatIcons/format48_%1.png").arg(format), {48, 48}, TArtKind::akPng, 1});
  }
  for (const char *kind : {"Folders", "Artists", "CombineAlbums", "Genres", "Playlists", "MyHabits",
                           "MyVideo", "MyAccompaniment", "MyCreatedSongs", "Search"})
    expected.push_back(
        {QString("ImageLists/ilCatalog_%1.bmp").arg(kind), {16, 16}, TArtKind::akKeyedBmp, 1});
  // The main window's catalogue entries and its play mark.
  for (const char *entry : {"Playlist", "Browser", "Search", "DownloadCenter", "VideoCenter",
                            "LocalMan", "MyPlaylist", "PlayMark"})
    expected.push_back({QString("ImageLists/Main/CatalogTree_") + entry + "16.bmp",
                        {16, 16},
                        TArtKind::akKeyedBmp,
                        1});

  const TArtManifest program = ReadArtManifest(ZYD_SOURCE_DIR "/art/images.ini");
  EXPECT_EQ(program.Errors, QStringList());
  QMap<QString, TArtEntry> entries;
  for (const TArtEntry &entry : program.Entries)
    entries.insert(entry.Output, entry);
  for (const Expected &e : expected) {
    ASSERT_TRUE(entries.contains(e.Output)) << e.Output.toStdString();
    const TArtEntry &entry = entries[e.Output];
    EXPECT_EQ(entry.Size, e.Size) << e.Output.toStdString();
    EXPECT_EQ(int(entry.Kind), int(e.Kind)) << e.Output.toStdString();
    EXPECT_EQ(entry.Frames, e.Frames) << e.Output.toStdString();
    if (e.Kind == TArtKind::akKeyedBmp || e.Kind == TArtKind::akList) {
      EXPECT_TRUE(entry.HasKey) << e.Output.toStdString();
    }
    EXPECT_EQ(CheckArtFile(entry, ZYD_IMAGES_DIR), QStringList());
  }
  EXPECT_EQ(expected.size(), 51u);
}
