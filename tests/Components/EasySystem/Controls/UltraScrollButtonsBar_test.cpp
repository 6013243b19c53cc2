/*
 * Tests a button bar that works without a widget. Width, Height, Canvas and Left/Top are set
 * directly as fields, and LayoutButtons then sets each item's Left and Width. MouseDown, MouseMove
 * and MouseUp drive DownId, HotId and the OnSelect callback, and Paint draws into a TBitmap32. The
 * tests read back item positions, canvas pixels, or the text draws caught by a recorder.
 */
#include "Components/EasySystem/Controls/UltraScrollButtonsBar.h"
#include "support/TextRecorder.h"

#include <gtest/gtest.h>

namespace {

// Gives each item's Left in item order, as LayoutButtons left it.
QList<int> Lefts(TUltraScrollButtonsBar &bar) {
  QList<int> lefts;
  for (int i = 0; i < bar.Buttons().Count(); ++i)
    lefts << bar.Buttons().Items(i)->Left;
  return lefts;
}

// A picture button whose three pictures are filled with their own colours.
TUltraScrollButtonItem *AddPictureButton(TUltraScrollButtonsBar &bar, int width, TColor32 normal,
                                         TColor32 active, TColor32 down) {
  // Each picture is width × 10 and filled with one colour, so reading one canvas pixel tells which
  // picture was drawn there.
  TUltraScrollButtonItem *button = bar.Buttons().AddButton();
  const std::pair<TBitmap32 *, TColor32> pictures[] = {{&button->NormalBitmap, normal},
                                                       {&button->ActiveBitmap, active},
                                                       {&button->DownBitmap, down}};
  for (auto [picture, colour] : pictures) {
    picture->SetSize(width, 10);
    picture->Clear(colour);
  }
  return button;
}

} // namespace

TEST(UltraScrollButtonsBar, LayoutAndStateFollowTheBarsRules) {
  struct Case {
    const char *name;
    std::function<void(TUltraScrollButtonsBar &)> setup;
    QList<int> lefts;
  };
  const Case cases[] = {
      {"byte-length widths",
       [](TUltraScrollButtonsBar &bar) {
         // The expected lefts give widths of 16 for "a" and 28 for "ab": 12 pixels per byte plus
         // 4.
         bar.Width = 200;
         for (const char *caption : {"a", "ab", "abc"})
           bar.Buttons().AddButton()->Caption = caption;
       },
       {0, 16, 44}},
      {"50 pixels from the left: the third keeps its place",
       [](TUltraScrollButtonsBar &bar) {
         bar.Width = 50;
         // Three 30-pixel buttons from the left sit at 0 and 30; the third would start at 60, past
         // the width of 50, so it keeps the 77 set beforehand.
         bar.ButtonKind = 1;
         for (int i = 0; i < 3; ++i)
           AddPictureButton(bar, 30, 0, 0, 0)->Left = 77;
       },
       {0, 30, 77}},
      {"50 pixels from the right: the first keeps its place",
       [](TUltraScrollButtonsBar &bar) {
         bar.Width = 50;
         bar.ButtonKind = 1;
         // Laid out from the right edge, the third sits at 50 − 30 = 20 and the second at −10; the
         // first would start at −40 and keeps its preset 77.
         bar.Direction = 1;
         for (int i = 0; i < 3; ++i)
           AddPictureButton(bar, 30, 0, 0, 0)->Left = 77;
       },
       {77, -10, 20}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TUltraScrollButtonsBar bar;
    c.setup(bar);
    bar.LayoutButtons();
    EXPECT_EQ(Lefts(bar), c.lefts);
  }

  TUltraScrollButtonsBar bar;
  bar.Width = 200;
  bar.Height = 16;
  for (const char *caption : {"a", "ab"})
    bar.Buttons().AddButton()->Caption = caption;
  // With byte widths the buttons span 0–15 and 16–43, so x = 150 hits no button and x = 20 hits
  // the second.
  bar.LayoutButtons();
  const qint32 first = bar.Buttons().Items(0)->ItemId, second = bar.Buttons().Items(1)->ItemId;
  QList<qint32> selected;
  bar.OnSelect = [&](TUltraScrollButtonsBar *, qint32 id) { selected << id; };

  bar.RadioMode = true;
  bar.MouseDown(mbLeft, {}, 5, 5);
  bar.MouseDown(mbLeft, {}, 150, 5);
  // In radio mode a press reports the id under the cursor, and −1 where there is no button.
  EXPECT_EQ(selected, (QList<qint32>{first, -1}));
  EXPECT_EQ(bar.DownId(), -1); // a radio bar never changes it

  bar.RadioMode = false;
  bar.MouseDown(mbLeft, {}, 5, 5);
  EXPECT_EQ(bar.DownId(), first);
  // While a button is held down, moving over another one does not make that button hot; only after
  // the release does the same move set HotId.
  bar.MouseMove({}, 20, 5); // over the second while the first is pressed
  EXPECT_EQ(bar.HotId(), -1);
  bar.MouseUp(mbLeft, {}, 20, 5);
  EXPECT_EQ(bar.DownId(), -1);
  bar.MouseMove({}, 20, 5);
  EXPECT_EQ(bar.HotId(), second);
}

TEST(UltraScrollButtonsBar, AChineseCaptionMeasuresTwoBytesPerCharacter) {
  TUltraScrollButtonsBar bar;
  bar.Width = 200;
  TUltraScrollButtonItem *button = bar.Buttons().AddButton();
  button->Caption = "中文歌";
  bar.LayoutButtons();
  // Three Chinese characters count as 6 bytes, so the width is 6 × 12 + 4 = 76, by the same rule
  // that gives "a" 16.
  EXPECT_EQ(button->Width, 6 * 12 + 4);
}

TEST(UltraScrollButtonsBar, APictureBarDrawsDownHotAndNormalPictures) {
  TBitmap32 canvas(100, 20);
  TUltraScrollButtonsBar bar;
  bar.Canvas = &canvas;
  bar.ButtonKind = 1;
  bar.Left = 10;
  bar.Top = 5;
  bar.Width = 90;
  bar.Height = 10;
  const TColor32 normal = 0xFF808080, active = 0xFF00FF00, down = 0xFFFF0000;
  for (int i = 0; i < 3; ++i)
    AddPictureButton(bar, 20, normal, active, down);
  bar.LayoutButtons();
  bar.SetDownId(bar.Buttons().Items(0)->ItemId);
  bar.SetHotId(bar.Buttons().Items(1)->ItemId);
  bar.Paint();
  // The bar starts at canvas x = 10, so the 20-pixel buttons cover 10–29, 30–49 and 50–69; y = 10
  // lies within the bar's rows 5–14.
  EXPECT_EQ(canvas.Pixel(15, 10), down);
  EXPECT_EQ(canvas.Pixel(35, 10), active);
  EXPECT_EQ(canvas.Pixel(55, 10), normal);
  // Canvas pixels outside the bar keep their initial value of 0, so the bar paints nothing there.
  EXPECT_EQ(canvas.Pixel(5, 10), 0u); // left of the bar
}

TEST(UltraScrollButtonsBar, TextButtonsShowTheirAmpersandAndThePressedOneMoves) {
  TBitmap32 canvas(100, 20);
  TUltraScrollButtonsBar bar;
  bar.Canvas = &canvas;
  bar.Width = 100;
  bar.Height = 16;
  for (const char *caption : {"R&B", "Pop"})
    bar.Buttons().AddButton()->Caption = caption;
  bar.LayoutButtons();
  bar.SetDownId(bar.Buttons().Items(1)->ItemId);
  // The recorder exists before Paint so that it catches each text draw the bar makes.
  ZydTest::TextRecorder recorder;
  bar.Paint();
  ASSERT_EQ(recorder.Strings(), QStringList({"R&B", "Pop"}));
  const auto &texts = recorder.Texts();
  // DT_NOPREFIX makes "R&B" draw its ampersand as it stands, with no underlined letter.
  EXPECT_TRUE(texts[0].Flags & DT_NOPREFIX);
  EXPECT_FALSE(texts[0].Font.underline());
  EXPECT_TRUE(texts[1].Font.underline());
  const TUltraScrollButtonItem &pop = *bar.Buttons().Items(1);
  // The pressed button's text is underlined and drawn one pixel right of its Left and one pixel
  // down.
  EXPECT_EQ(texts[1].Rect.Left, pop.Left + 1);
  EXPECT_EQ(texts[1].Rect.Top, 1);
}
