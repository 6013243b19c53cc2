/*
 * Tests for the tips data and the tips view. Helpers write small pictures and a tips file into a
 * temporary directory. TUltraTipsData is pointed at that file through FileName and filled by
 * LoadTips. Painted hands the loaded data to a TUltraTipsShow, sizes it, calls Resize to place its
 * boxes and paints it into an opaque black buffer, so any pixel the view leaves alone reads back
 * black. The tests then check the loaded items, the index NextTip picks, the computed boxes and
 * the painted pixels and texts.
 */
#include "Components/EasySystem/Controls/UltraTipsShow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/TestEnvironment.h"
#include "support/TextRecorder.h"

#include <gtest/gtest.h>

using ZydTest::TempDir;

namespace {

constexpr TColor32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

// ASSERT_TRUE may only sit in a function returning void; a failed save ends this helper, not the
// calling test, though the failure is still recorded.
void WritePicture(const QString &fileName, int width, int height, TColor32 colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  ASSERT_TRUE(image.save(fileName));
}

// A tips file in Dir with the given lines, and a 10 x 10 red default picture beside it.
QString WriteTips(const TempDir &dir, const QByteArray &lines) {
  WritePicture(dir.File("Default.png"), 10, 10, kRed);
  const QString file = dir.File("Tips.ini");
  EXPECT_TRUE(ZydTest::WriteAll(file, lines));
  return file;
}

QStringList Titles(TUltraTipsData &data) {
  QStringList titles;
  for (int i = 0; i < data.Items().Count(); ++i)
    titles << data.Items().GetItem(i)->Title;
  return titles;
}

// A 600 x 400 tips view at (0, 0) without margins, painted into its own buffer.
struct Painted {
  explicit Painted(TUltraTipsData &data) {
    view.SetTipsData(&data);
    view.Width = 600;
    view.Height = 400;
    view.Resize();
    buffer.SetSize(600, 400);
    buffer.Clear(0xFF000000);
    view.Paint(buffer);
  }
  TUltraTipsShow view;
  TBitmap32 buffer;
};

} // namespace

TEST(UltraTipsData, LoadsTheTipsOfTheFile) {
  TempDir dir;
  TUltraTipsData data;
  // Section and key names differ in case between items ("tipitem0", "title" against "TipItem1",
  // "Title") and both are read; these lines end in "\r\n", the later ones in "\n".
  data.FileName = WriteTips(dir, "[General]\r\nTipCount=3\r\nDefaultTipImage=Default.png\r\n"
                                 "[tipitem0]\r\ntitle=First\r\nContent=Text one\r\n"
                                 "Image=Missing.png\r\n"
                                 "[TipItem1]\r\nTitle=Second\r\nImage=Default.png\r\n");
  data.CurrentIndex = 2;
  ASSERT_TRUE(data.LoadTips());
  // TipCount=3 with only two item sections still gives three items, the last one empty, so the
  // count comes from TipCount.
  EXPECT_EQ(Titles(data), (QStringList{"First", "Second", ""}));
  EXPECT_EQ(data.CurrentIndex, 0);
  EXPECT_EQ(data.Items().GetItem(0)->Content, "Text one");
  // An image that is not beside the file keeps its name; one that is becomes a full path.
  EXPECT_EQ(data.Items().GetItem(0)->Image, "Missing.png");
  EXPECT_EQ(data.Items().GetItem(1)->Image, dir.File("Default.png"));
  EXPECT_EQ(data.Items().GetItem(2)->Image, "");
  EXPECT_EQ(data.DefaultImageFile, dir.File("Default.png"));
  EXPECT_EQ(data.DefaultImage().Width(), 10);

  // A missing file and no program copy: false, and the tips stay.
  TempDir program;
  // ProgramPath is global, so it is saved here and put back at the end; it ends in a slash because
  // the program copy sits under it as Tips/Tips.ini.
  const QString savedProgramPath = ProgramPath;
  ProgramPath = program.Path() + "/";
  data.FileName = dir.File("Gone.ini");
  data.CurrentIndex = 1;
  EXPECT_FALSE(data.LoadTips());
  EXPECT_EQ(Titles(data), (QStringList{"First", "Second", ""}));
  EXPECT_EQ(data.CurrentIndex, 1);
  // The program's own copy is read when the named file is missing.
  ASSERT_TRUE(ZydTest::WriteAll(program.File("Tips/Tips.ini"),
                                "[General]\nTipCount=1\n[TipItem0]\nTitle=Program\n"));
  EXPECT_TRUE(data.LoadTips());
  EXPECT_EQ(Titles(data), QStringList{"Program"});
  ProgramPath = savedProgramPath;
}

// With one tip the index stays at 0; with two it alternates from 0, so each call leaves the
// current tip whenever another exists.
TEST(UltraTipsData, NextTipNeverRepeatsTheCurrentOne) {
  struct Case {
    int count;
    QList<int> sequence;
  } cases[] = {{1, {0, 0, 0, 0}}, {2, {1, 0, 1, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    TempDir dir;
    TUltraTipsData data;
    QByteArray tips = "[General]\nTipCount=" + QByteArray::number(c.count) + "\n";
    for (int i = 0; i < c.count; ++i)
      tips += "[TipItem" + QByteArray::number(i) + "]\nTitle=Tip\n";
    data.FileName = WriteTips(dir, tips);
    ASSERT_TRUE(data.LoadTips());
    QList<int> sequence;
    for (int i = 0; i < 4; ++i) {
      data.NextTip();
      sequence << data.CurrentIndex;
    }
    EXPECT_EQ(sequence, c.sequence);
  }
}

// Left=7 moves no box: they follow from the width and margins alone. Worked: the picture is a 240
// x 240 square at the inner right edge, right 600 - 10 - 1 = 589, left 589 - 239 = 350, top at the
// margin 5.
TEST(UltraTipsShow, LaysOutThePictureTitleAndContentBoxes) {
  TUltraTipsShow view;
  view.Left = 7;
  view.Width = 600;
  view.Height = 400;
  view.Margin().Left = 10;
  view.Margin().Top = 5;
  view.Margin().Right = 10;
  view.Margin().Bottom = 5;
  view.Resize();
  // Top margin 5, plus the title font's height, plus 16, minus one because boxes include their
  // last row; the title runs from 10 + 16 = 26 to 350 - 16 = 334.
  const int titleBottom = 5 + FontTextHeight(view.TitleFont().ToQFont()) + 16 - 1;
  EXPECT_EQ(view.PictureBox, (TRect{350, 5, 589, 244}));
  EXPECT_EQ(view.TitleBox, (TRect{26, 5, 334, titleBottom}));
  EXPECT_EQ(view.ContentBox, (TRect{34, titleBottom + 24, 326, 370}));
}

TEST(UltraTipsShow, PaintsTheTipWithItsPictureCutToTheBox) {
  TempDir dir;
  WritePicture(dir.File("Big.png"), 300, 300, kBlue);
  TUltraTipsData data;
  data.FileName = WriteTips(dir, "[General]\nTipCount=2\nDefaultTipImage=Default.png\n"
                                 "[TipItem0]\nTitle=Big\nContent=A long text\nImage=Big.png\n"
                                 "[TipItem1]\nTitle=Unknown\nImage=Nowhere.png\n");
  ASSERT_TRUE(data.LoadTips());

  // The recorder collects the texts drawn while it lives, so it is made before the first paint.
  ZydTest::TextRecorder texts;
  Painted big(data);
  // The picture box is (360, 0, 599, 239).
  EXPECT_EQ(big.buffer.Pixel(360, 0), kBlue);
  EXPECT_EQ(big.buffer.Pixel(599, 239), kBlue);
  EXPECT_EQ(big.buffer.Pixel(599, 240), 0xFFFFFFFFu);
  EXPECT_EQ(big.buffer.Pixel(359, 239), 0xFFFFFFFFu);
  EXPECT_EQ(texts.Strings(), (QStringList{"Big", "A long text"}));
  // Without margins the title starts at 16, and the drawn rectangle runs one past the inclusive
  // TitleBox on the right and bottom.
  EXPECT_EQ(texts.Texts()[0].Rect, (TRect{16, 0, 345, big.view.TitleBox.Bottom + 1}));
  EXPECT_EQ(texts.Texts()[1].Flags, DT_WORDBREAK);
  // The separators: grey 8 rows above the content box, white 9 rows above it.
  const TRect &content = big.view.ContentBox;
  const struct {
    int x, y;
    TColor32 colour;
  } probes[] = {{content.Left + 4, content.Top - 8, 0xFF7F7F7F},
                {content.Right - 4, content.Top - 8, 0xFF7F7F7F},
                {content.Left + 4, content.Top - 9, 0xFFFFFFFF},
                {content.Left + 3, content.Top - 8, 0xFFFFFFFF},
                {content.Left + 4, content.Top - 7, 0xFFFFFFFF}};
  for (const auto &probe : probes) {
    SCOPED_TRACE(probe.y);
    EXPECT_EQ(big.buffer.Pixel(probe.x, probe.y), probe.colour);
  }

  // A picture name that was not found shows the default picture.
  data.CurrentIndex = 1;
  texts.Clear();
  // Nowhere.png was not found, so the default 10 x 10 red picture is drawn from the box's left
  // edge at 360 at its own size: (369, 9) is its last pixel and (370, 9) is background. Item 1 has
  // no Content, so only its title is drawn.
  Painted unknown(data);
  EXPECT_EQ(unknown.buffer.Pixel(369, 9), kRed);
  EXPECT_EQ(unknown.buffer.Pixel(370, 9), 0xFFFFFFFFu);
  EXPECT_EQ(texts.Strings(), QStringList{"Unknown"});

  // An index outside the list paints nothing.
  data.CurrentIndex = 2;
  Painted none(data);
  EXPECT_EQ(none.buffer.Pixel(10, 10), 0xFF000000u);
}
