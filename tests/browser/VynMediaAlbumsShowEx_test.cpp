/*
 * Paints album details with TVynMediaAlbumsShowEx into a 600 x 120 buffer cleared to kPaper,
 * drawing from a TVynMediaShowResource to which the tests can add default album covers. The tests
 * check the cover area in the first 100 x 100 pixels, which shows a placeholder when no picture
 * applies and otherwise a default cover picked by the show's seeded random generator. They also
 * check the label and value lines that TextRecorder captures for a single album and for a merged
 * one.
 */
#include "BrowserPictures.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynGenres.h"
#include "support/QtPrinters.h"
#include "support/TextRecorder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>

using namespace ZydTest;

namespace {

// Background value for the buffer, so pixels the show leaves untouched compare equal to it.
constexpr QRgb kPaper = 0xFF000000;

class AlbumsShowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
  AlbumsShowTest() {
    buffer.SetSize(600, 120);
    buffer.Clear(kPaper);
    show.Buffer = &buffer;
    show.Res = &res;
  }
  // Each cover is a 100 x 100 bitmap filled with one colour and drawn blended; its position in
  // DefAlbums is the index that the random pick selects.
  void AddDefaultCover(QRgb colour) {
    auto cover = std::make_unique<TBitmap32>(100, 100);
    cover->Clear(colour);
    cover->DrawMode = dmBlend;
    res.Artist.DefAlbums.push_back(std::move(cover));
  }

  InstalledSharedTexts texts_;
  TBitmap32 buffer;
  TVynMediaShowResource res;
  TVynMediaAlbumsShowEx show;
};

} // namespace

TEST_F(AlbumsShowTest, WithoutAnyPictureThePlaceholderIsDrawn) {
  TVynCombineAlbumItem album;
  show.PaintCombineAlbumDetail({0, 0, 599, 119}, &album);
  EXPECT_EQ(buffer.Pixel(0, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(buffer.Pixel(99, 99), 0xFF7F7F7Fu);
  EXPECT_EQ(buffer.Pixel(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(buffer.Pixel(50, 50), 0xFFFFFFFFu);
  // x 100 is just past the cover area, so nothing is drawn there.
  EXPECT_EQ(buffer.Pixel(100, 50), kPaper);
}

TEST_F(AlbumsShowTest, ADefaultCoverIsDrawnAtRandomFromTheResources) {
  const QRgb colours[] = {0xFFC02020, 0xFF20C020};
  AddDefaultCover(colours[0]);
  AddDefaultCover(colours[1]);
  TVynCombineAlbumItem album;
  for (quint32 seed : {1u, 2u, 3u, 4u}) {
    show.SetRandomSeed(seed);
    show.PaintCombineAlbumDetail({0, 0, 599, 119}, &album);
    QRandomGenerator same(seed);
    // A generator with the same seed reproduces the pick the test expects: one bounded draw over
    // the two covers.
    EXPECT_EQ(buffer.Pixel(50, 50), colours[same.bounded(2)]) << seed;
  }

  // With CoverDrawSmarted set, the default covers are skipped and the placeholder is drawn
  // instead.
  show.CoverDrawSmarted = true;
  buffer.Clear(kPaper);
  show.PaintCombineAlbumDetail({0, 0, 599, 119}, &album);
  EXPECT_EQ(buffer.Pixel(50, 50), 0xFFFFFFFFu) << "no default cover: the placeholder";
}

TEST_F(AlbumsShowTest, DetailLinesOfAnAlbumAndOfAMergedAlbum) {
  TextRecorder texts;
  TVynAlbumItem album;
  album.SetAlbumName("Blue");
  album.ReleaseDate = QDate(2001, 5, 1);
  show.PaintAlbumDetail({0, 0, 599, 119}, &album);
  EXPECT_EQ(texts.Strings(), QStringList({"Artist:", "", "Album:", "Blue", "Release Date:", "2001"}));
  ASSERT_EQ(texts.Texts().size(), 6);
  EXPECT_EQ(texts.Texts()[0].Rect.Top, 20) << "the first line";
  // The lines are 19 pixels apart, starting at 20, and the text starts at x 120, to the right of
  // the cover.
  EXPECT_EQ(texts.Texts()[2].Rect.Top, 39);
  EXPECT_EQ(texts.Texts()[4].Rect.Top, 58);
  EXPECT_EQ(texts.Texts()[0].Rect.Left, 120);
  EXPECT_TRUE(texts.Texts()[0].Font.bold());
  EXPECT_FALSE(texts.Texts()[1].Font.bold());

  texts.Clear();
  TVynCombineAlbumItem merged;
  merged.SetAlbumName("Green");
  show.PaintCombineAlbumDetail({0, 0, 599, 119}, &merged);
  EXPECT_EQ(texts.Strings(), QStringList({"Album:", "Green", "Release Date:", "<none>"}));
}
