/*
 * Tests for TBitmap32 and its colour helpers. They cover fills with exclusive and inclusive edges,
 * clipping and reversed rectangles, alpha blending by polygons, outlines, lines and frames, and
 * Draw in copy and blend modes with nearest-pixel stretching. They also cover change notifications
 * held between BeginUpdate and EndUpdate, unpaired EndUpdate and Unlock calls that throw, text
 * calls captured by a TextRecorder, and the red and blue exchange between TColor and TColor32.
 * Colours are 0xAARRGGBB words, as read by qAlpha and qRed.
 */
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/Graphic32/Bitmap32.h"
#include "support/TextRecorder.h"

#include <gtest/gtest.h>

namespace {

// kBack is opaque, so a blend over it stays opaque; kInk has alpha 0x80.
constexpr TColor32 kBack = 0xFF102030;
constexpr TColor32 kInk = 0x80C0FFEE;

// Within 1 of the straight-alpha formula s * a / 255 + d * (255 - a) / 255, for each of
// red, green and blue over an opaque destination.
void ExpectBlendedWithinOne(TColor32 seen, TColor32 source, TColor32 dest, const char *where) {
  const int a = qAlpha(source);
  // For example, red 255 at alpha 128 over red 0 gives (255 * 128 + 0 * 127) / 255 = 128.0.
  const auto blend = [a](int s, int d) { return (s * a + d * (255 - a)) / 255.0; };
  EXPECT_NEAR(qRed(seen), blend(qRed(source), qRed(dest)), 1.0) << where;
  EXPECT_NEAR(qGreen(seen), blend(qGreen(source), qGreen(dest)), 1.0) << where;
  EXPECT_NEAR(qBlue(seen), blend(qBlue(source), qBlue(dest)), 1.0) << where;
  EXPECT_EQ(qAlpha(seen), 255) << where;
}

} // namespace

TEST(Bitmap32, FillsWriteTheColourUpToTheirEdges) {
  struct Case {
    const char *name;
    bool inclusive;
    int x1, y1, x2, y2;
    QRect covered; // the pixels that must take the colour
  };
  // FillRect from (3,4) to (10,12) covers x 3..9 and y 4..11, which is 7 x 8. FillRectS covers x
  // 3..10 and y 4..12, which is 8 x 9. FillRectS from 15 to 40 is clipped to 15..19, which is 5 x
  // 5. A reversed rectangle expects an empty QRect, so no pixel changes.
  const Case cases[] = {
      {"FillRect, right and bottom exclusive", false, 3, 4, 10, 12, QRect(3, 4, 7, 8)},
      {"FillRectS, every edge inclusive", true, 3, 4, 10, 12, QRect(3, 4, 8, 9)},
      {"FillRect clipped at the bitmap", false, -5, -5, 40, 40, QRect(0, 0, 20, 20)},
      {"FillRectS clipped at the bitmap", true, 15, 15, 40, 40, QRect(15, 15, 5, 5)},
      {"FillRect of a reversed rectangle", false, 10, 10, 3, 3, QRect()},
  };
  for (const Case &c : cases) {
    // A fresh bitmap for each case keeps one case's pixels out of the next.
    TBitmap32 bitmap(20, 20);
    bitmap.Clear(kBack);
    if (c.inclusive)
      bitmap.FillRectS(c.x1, c.y1, c.x2, c.y2, kInk);
    else
      bitmap.FillRect(c.x1, c.y1, c.x2, c.y2, kInk);
    // Every pixel is checked, so colour spilling past an edge fails the case as well.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(bitmap.Pixel(x, y), c.covered.contains(x, y) ? kInk : kBack)
            << c.name << " at " << x << "," << y;
  }
}

TEST(Bitmap32, PolygonAndOutlineBlendByAlpha) {
  constexpr TColor32 kBand = 0x643366CC;    // alpha 100
  constexpr TColor32 kOutline = 0xC8FFFFFF; // white at alpha 200
  TBitmap32 bitmap(40, 30);
  bitmap.Clear(kBack);
  const QPolygon band({QPoint(5, 5), QPoint(30, 5), QPoint(30, 20), QPoint(5, 20)});
  bitmap.PolygonTS(band, kBand);
  bitmap.PolylineTS(band, kOutline, true);

  ExpectBlendedWithinOne(bitmap.Pixel(15, 12), kBand, kBack, "inside the band");
  const TColor32 overBand = bitmap.Pixel(15, 12);
  // The outline blends once over the band, at its corners too.
  ExpectBlendedWithinOne(bitmap.Pixel(5, 12), kOutline, overBand, "left edge");
  ExpectBlendedWithinOne(bitmap.Pixel(5, 5), kOutline, overBand, "top-left corner");
  // The bottom-right corner blends over kBack rather than over the band: the filled polygon leaves
  // its right and bottom edges at x 30 and y 20 uncovered, while the outline draws them.
  ExpectBlendedWithinOne(bitmap.Pixel(30, 20), kOutline, kBack, "bottom-right corner");
  EXPECT_EQ(bitmap.Pixel(31, 12), kBack);
  EXPECT_EQ(bitmap.Pixel(15, 21), kBack);

  TBitmap32 lines(10, 4);
  lines.Clear(kBack);
  // The expected pixels run from x 2 to x 6, so the line covers both end points.
  lines.LineTS(2, 1, 6, 1, kOutline);
  // The frame spans rows 2 and 3 only, so both rows are frame edges across the full width. Each
  // pixel, corners included, must be blended exactly once.
  lines.FrameRectTS(0, 2, 10, 4, kOutline);
  for (int x = 0; x < 10; ++x) {
    const bool onLine = x >= 2 && x <= 6;
    EXPECT_EQ(lines.Pixel(x, 1) != kBack, onLine) << "line, x " << x;
    ExpectBlendedWithinOne(lines.Pixel(x, 2), kOutline, kBack, "frame's top");
    ExpectBlendedWithinOne(lines.Pixel(x, 3), kOutline, kBack, "frame's bottom");
  }
}

TEST(Bitmap32, DrawCopiesOrBlendsAndStretches) {
  TBitmap32 source(2, 2);
  // Every pixel except (1,1) is half-transparent red.
  source.Clear(0x80FF0000); // red at alpha 128
  source.SetPixel(1, 1, 0xFF00FF00);

  TBitmap32 target(6, 6);
  target.Clear(0xFF0000FF);
  target.Draw(0, 0, source);
  EXPECT_EQ(target.Pixel(0, 0), 0x80FF0000u) << "dmOpaque copies the alpha byte too";
  EXPECT_EQ(target.Pixel(2, 0), 0xFF0000FFu);

  source.DrawMode = dmBlend;
  target.Clear(0xFF0000FF);
  // The 2 x 2 source is drawn into the 4 x 4 rectangle from (2,2) to (6,6), a scale of 2. Source
  // (0,0) fills target 2..3, and the opaque green at source (1,1) fills target 4..5, unchanged by
  // the blend.
  target.Draw(TRect{2, 2, 6, 6}, source.BoundsRect(), source);
  EXPECT_EQ(target.Pixel(1, 1), 0xFF0000FFu);
  ExpectBlendedWithinOne(target.Pixel(2, 2), 0x80FF0000, 0xFF0000FF, "blended");
  // Nearest: each source pixel covers 2 x 2 target pixels.
  EXPECT_EQ(target.Pixel(3, 3), target.Pixel(2, 2));
  EXPECT_EQ(target.Pixel(4, 4), 0xFF00FF00u);
  EXPECT_EQ(target.Pixel(5, 5), 0xFF00FF00u);
}

TEST(Bitmap32, NotificationsAreHeldWhileUpdating) {
  TBitmap32 bitmap(4, 4);
  QStringList events;
  bitmap.OnChanging = [&](TBitmap32 *sender) {
    EXPECT_EQ(sender, &bitmap);
    events << "changing";
  };
  bitmap.OnChange = [&](TBitmap32 *) { events << "change"; };

  // Outside an update, one drawing call sends OnChanging before OnChange.
  bitmap.FillRect(0, 0, 2, 2, kInk);
  EXPECT_EQ(events, QStringList({"changing", "change"}));
  events.clear();
  bitmap.BeginUpdate();
  bitmap.Clear(kBack);
  bitmap.LineTS(0, 0, 3, 3, kInk);
  // Nothing is recorded even when the last EndUpdate closes the update.
  bitmap.EndUpdate();
  EXPECT_TRUE(events.isEmpty());
  EXPECT_EQ(bitmap.Pixel(1, 0), kBack) << "drawing goes on while notifications are held";

  // The extra EndUpdate throws and leaves the count at 0 rather than letting it go negative; an
  // extra Unlock throws in the same way.
  EXPECT_THROW(bitmap.EndUpdate(), EUltraException);
  EXPECT_EQ(bitmap.UpdateCount(), 0);
  bitmap.Lock();
  EXPECT_EQ(bitmap.LockCount(), 1);
  bitmap.Unlock();
  EXPECT_THROW(bitmap.Unlock(), EUltraException);
}

TEST(Bitmap32, TextHookRecordsEveryDrawnText) {
  // The recorder captures the text calls made while it is in scope, in call order.
  ZydTest::TextRecorder recorder;
  TBitmap32 bitmap(200, 40);
  bitmap.Font.setPixelSize(17);
  bitmap.Font.setBold(true);
  bitmap.FontColor = QColor(0x80, 0, 0);
  bitmap.Textout(TRect{10, 5, 150, 30}, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, "Rock & Roll");
  bitmap.Textout(2, 3, "Song Count: 12");

  ASSERT_EQ(recorder.Texts().size(), 2);
  const auto &first = recorder.Texts().at(0);
  EXPECT_EQ(first.Text, "Rock & Roll");
  EXPECT_EQ(first.Rect, (TRect{10, 5, 150, 30}));
  EXPECT_EQ(first.Flags, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  EXPECT_EQ(first.Font.pixelSize(), 17);
  EXPECT_TRUE(first.Font.bold());
  EXPECT_EQ(first.Color, QColor(0x80, 0, 0));
  const auto &second = recorder.Texts().at(1);
  EXPECT_EQ(second.Text, "Song Count: 12");
  EXPECT_EQ(second.Rect.Left, 2);
  EXPECT_EQ(second.Rect.Top, 3);
  // Textout at a point records a rectangle that starts at the point and is as wide as TextWidth of
  // the same text. DT_NOPREFIX is among its flags.
  EXPECT_EQ(second.Rect.Width(), bitmap.TextWidth("Song Count: 12"));
  EXPECT_TRUE(second.Flags & DT_NOPREFIX);
}

TEST(Bitmap32, ColourConversionsExchangeRedAndBlue) {
  // TColor is 0x00BBGGRR. Color32 exchanges red and blue and sets alpha to FF, so 0x00000080
  // becomes 0xFF800000, and WinColor turns 0x7F123456 into 0x00563412.
  const TColor darkRed = 0x00000080; // the design's BGR word
  EXPECT_EQ(Color32(darkRed), 0xFF800000u);
  EXPECT_EQ(WinColor(0x7F123456), 0x00563412u) << "alpha is dropped";
  // The round trip gives back each of these alpha-0 words.
  for (const TColor color : {0x00000000u, 0x00FFFFFFu, 0x00123456u, 0x00800000u})
    EXPECT_EQ(WinColor(Color32(color)), color);
}
