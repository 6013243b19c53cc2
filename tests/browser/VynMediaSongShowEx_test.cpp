/*
 * Paints song rows and the header of TVynMediaSongShowEx into a 600 x 26 memory buffer and reads
 * the result back: star places as pixel colours, texts through a TextRecorder, and clicks as the
 * callbacks they fire. The fixture gives the painter plain-coloured 16 x 16 star bitmaps and a
 * resource with no folder loaded, so each star place reads as one of two colours on white paper.
 */
#include "BrowserPictures.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynSongItem.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TextRecorder.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

using namespace ZydTest;

namespace {

// Three colours no painted picture shares, so a sampled pixel tells used star, unused star and
// untouched paper apart.
constexpr QRgb kUsed = 0xFFE02020, kUnused = 0xFF2020E0, kPaper = 0xFFFFFFFF;

// A painter over a 600 x 26 buffer with stars of two colours, no file of its own.
class SongShowTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
  SongShowTest() : show(dir.File("MediaShowFormats.ini")) {
    buffer.SetSize(600, 26);
    buffer.Clear(kPaper);
    res.Common.UsedStarIcon.SetSize(16, 16);
    res.Common.UsedStarIcon.Clear(kUsed);
    res.Common.UnusedStarIcon.SetSize(16, 16);
    res.Common.UnusedStarIcon.Clear(kUnused);
    show.Buffer = &buffer;
    show.Res = &res;
  }

  // The colours of the five star places of the rating box (x 498 .. 578).
  std::vector<QRgb> Stars() const {
    std::vector<QRgb> stars;
    // Samples the centre of each 16-pixel star: x 506, 522, 538, 554 and 570, at row 13,
    // mid-height of the row.
    for (int i = 0; i < 5; ++i)
      stars.push_back(buffer.Pixel(498 + 8 + 16 * i, 13));
    return stars;
  }

  // dir is declared before show because show's constructor takes a file name from it, and members
  // are built in declaration order.
  TempDir dir;
  InstalledSharedTexts texts_;
  TBitmap32 buffer;
  TVynMediaShowResource res;
  TVynMediaSongShowEx show;
};

} // namespace

TEST_F(SongShowTest, RatingStarsOfASongRow) {
  const struct {
    int Rate;
    std::vector<QRgb> Stars;
  } cases[] = {{7, {kUsed, kUsed, kUsed, kUnused, kUnused}},
               {11, {kUsed, kUsed, kUsed, kUsed, kUsed}},
               {40, {kUsed, kUsed, kUsed, kUsed, kUsed}},
               {0, {kUnused, kUnused, kUnused, kUnused, kUnused}}};
  // Rates 11 and 40 both fill all five places, so rates beyond the top are capped at five stars.
  for (const auto &c : cases) {
    TVynSongItem song;
    song.Rate = c.Rate;
    buffer.Clear(kPaper);
    show.PaintSongRow({0, 0, 599, 25}, &song, nullptr);
    EXPECT_EQ(Stars(), c.Stars) << c.Rate;
  }
}

TEST_F(SongShowTest, RowTextsAndHeaderCaptions) {
  TextRecorder texts;
  TVynSongItem song;
  song.Title = "Morning";
  // With the length in milliseconds, 125000 is 125 s, drawn as 02:05.
  song.SongLength = 125000;
  show.PaintSongRow({0, 0, 599, 25}, &song, nullptr);
  EXPECT_TRUE(texts.Strings().contains("Morning"));
  EXPECT_TRUE(texts.Strings().contains("02:05"));

  texts.Clear();
  song.SongLength = 0;
  // A zero length draws no mm:ss text at all, not even 00:00.
  show.PaintSongRow({0, 0, 599, 25}, &song, nullptr);
  static const QRegularExpression time("\\d\\d:\\d\\d");
  for (const QString &text : texts.Strings())
    EXPECT_FALSE(time.match(text).hasMatch()) << text.toStdString();

  texts.Clear();
  show.PaintSongRow({0, 0, 599, 25}, nullptr, nullptr);
  EXPECT_TRUE(texts.Strings().isEmpty()) << "a row without song and file draws nothing";

  texts.Clear();
  show.PaintSongHeader({0, 0, 599, 23});
  EXPECT_EQ(texts.Strings(), QStringList({"Title", "Lyric", "Ring", "Play", "Length", "Artist", "Rating"}));
  EXPECT_EQ(buffer.Pixel(300, 2), 0xFFCFCFCFu);
}

TEST_F(SongShowTest, SelectedRowsTakeTheFocusColours) {
  TextRecorder texts;
  TVynSongItem song;
  song.Title = "Morning";
  show.ItemFocusFontColor = 0x80102030; // the alpha is dropped
  show.Selected = true;
  show.PaintSongRow({0, 0, 599, 25}, &song, nullptr);
  EXPECT_EQ(buffer.Pixel(100, 1), 0xFF8F8FEFu);
  ASSERT_FALSE(texts.Texts().isEmpty());
  EXPECT_EQ(texts.Texts()[0].Text, "Morning");
  EXPECT_EQ(texts.Texts()[0].Color, QColor(0x10, 0x20, 0x30));
}

TEST_F(SongShowTest, AClickFiresOnlyTheEventOfItsButtonBox) {
  QStringList fired;
  TVynSongItem song;
  show.OnSearchLyric = [&](TVynMediaSongShowEx *, TVynSongItem *s) {
    fired << QString("lyric %1").arg(s == &song);
  };
  show.OnSetRing = [&](TVynMediaSongShowEx *, TVynSongItem *) { fired << "ring"; };
  show.OnPlaySong = [&](TVynMediaSongShowEx *, TVynSongItem *) { fired << "play"; };
  TUltraListShowItemData row;
  row.ShowWidth = 600;
  row.ShowHeight = 26;
  row.DataObject = &song;
  // The button boxes: lyric 219 .. 258, ring 258 .. 297, play 297 .. 336.
  const struct {
    int X;
    QStringList Fired;
  } cases[] = {{239, {"lyric 1"}}, {278, {"ring"}}, {317, {"play"}}, {100, {}}, {500, {}}};
  for (const auto &c : cases) {
    fired.clear();
    show.ClickSongRow(c.X, 10, row);
    EXPECT_EQ(fired, c.Fired) << c.X;
  }
}

TEST_F(SongShowTest, AButtonPictureWiderThanItsBoxIsNotDrawn) {
  // Width 41 is still drawn in the play box; 42 is not and leaves the paper white.
  for (int width : {41, 42}) {
    res.Artist.SongPlayButton.SetSize(width, 30);
    res.Artist.SongPlayButton.Clear(0xFF20A020);
    // Rows 0 to 9 stay green as the top frame and the rest turn black, so a green pixel at y 12
    // can only come from the top frame.
    res.Artist.SongPlayButton.FillRect(0, 10, width, 30, 0xFF000000); // the other frames
    buffer.Clear(kPaper);
    TVynSongItem song;
    show.PaintSongRow({0, 0, 599, 25}, &song, nullptr);
    // The play box starts at x 297; its frame is drawn from y 9 ((27 + 1 - 10) / 2).
    EXPECT_EQ(buffer.Pixel(297 + 20, 12), width == 41 ? 0xFF20A020u : kPaper) << width;
    EXPECT_EQ(buffer.Pixel(297 + 20, 19), kPaper) << "only the top frame";
  }
}
