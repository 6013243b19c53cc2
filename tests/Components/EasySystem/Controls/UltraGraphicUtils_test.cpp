/*
 * Tests the graphic helpers: eliding text to a width, intersecting and normalising rectangles, and
 * reading corner colours. It also covers loading pictures by file suffix, adding masked and split
 * pictures to an image list, and drawing a bitmap with a key colour left out. Small helpers build
 * red-keyed pictures, encode images in memory and show an image drawn over blue, so transparency
 * can be checked as a colour.
 */
#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// These are opaque ARGB values, matching what pixel() returns for RGB32 images.
constexpr QRgb kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// A picture with a red bottom-left corner, red pixels along its left column and green
// ones elsewhere.
QImage RedKeyed(int width, int height) {
  // RGB32 has no alpha channel, so any transparency has to come from the mask the code under test
  // applies.
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(kGreen);
  for (int y = 0; y < height; ++y)
    picture.setPixel(0, y, kRed);
  return picture;
}

// What an image looks like drawn over blue.
QImage OverBlue(const QImage &image) {
  QImage seen(image.size(), QImage::Format_RGB32);
  seen.fill(kBlue);
  QPainter painter(&seen);
  // Transparent pixels of the image leave the blue showing, and opaque ones cover it.
  painter.drawImage(0, 0, image);
  return seen;
}

QByteArray Encoded(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format name chooses the encoding, whatever file suffix the bytes are later written under.
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

class GraphicUtilsFiles : public ::testing::Test {
protected:
  QString Write(const QString &name, const QByteArray &bytes) {
    const QString path = dir.File(name);
    EXPECT_TRUE(ZydTest::WriteAll(path, bytes));
    return path;
  }
  ZydTest::TempDir dir;
};

} // namespace

TEST(GraphicUtils, EllipsisTextCutsToTheWidthCountingTheDotsTwice) {
  const QFont font = UltraFonts::FontOf("Tahoma", 12);
  const QFontMetrics m(font);
  // The width of the three dots, used to work out the room for each case.
  const int dots = m.horizontalAdvance("...");
  const QString text = "Hello World";
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
  struct Case {
    const char *name;
    QString text;
    int maxWidth, extraWidth;
    QString expected;
  };
  // With MaxWidth = w("Hel") + 2 * dots + 3 and ExtraWidth 3, the room is w("Hel") + dots + 3.
  // "Hel" plus the dots plus 3 reaches it exactly, giving "Hel...". One more pixel leaves "Hel"
  // short, so "Hell" is the first prefix to reach it. When MaxWidth is only the dots, the text is
  // returned uncut.
  const Case cases[] = {
      {"empty", "", 0, 0, ""},
      {"fits exactly", text, m.horizontalAdvance(text) + 5, 5, text},
      {"narrower than the dots", text, dots, 0, text},
      {"one character that does not fit, with room for the dots", "W", dots + 10, 100, "W..."},
      // The first prefix whose width plus the dots plus ExtraWidth reaches MaxWidth less
      // the dots stays.
      {"stops at the prefix that reaches the room", text, m.horizontalAdvance("Hel") + 2 * dots + 3,
       3, "Hel..."},
      {"one pixel more lets one more character in", text, m.horizontalAdvance("Hel") + 2 * dots + 4,
       3, "Hell..."},
      {"a surrogate pair stays whole", smile + smile + smile, m.horizontalAdvance(smile) + 2 * dots,
       0, smile + "..."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TUltraGraphicUtils::EllipsisText(font, c.maxWidth, c.text, c.extraWidth), c.expected)
        << c.name;
}

TEST(GraphicUtils, RectangleHelpers) {
  struct Case {
    TRect r1, r2, intersection;
    bool zero;
  };
  // Rectangles that only touch give a zero-width intersection that is not all zeros, so IsRectZero
  // is false for it. Disjoint rectangles give {0, 0, 0, 0}.
  const Case cases[] = {
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}, true},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, false}, // touching
      {{0, 0, 10, 10}, {5, 2, 20, 8}, {5, 2, 10, 8}, false},
      {{0, 0, 10, 10}, {0, 11, 10, 20}, {0, 0, 0, 0}, true},
  };
  for (const Case &c : cases) {
    const TRect r = TUltraGraphicUtils::IntersectRect(c.r1, c.r2);
    EXPECT_EQ(r, c.intersection);
    EXPECT_EQ(TUltraGraphicUtils::IsRectZero(r), c.zero);
  }
  TRect reversed{10, 20, 2, 4};
  // NormalizeRect swaps reversed coordinates into order and leaves ordered ones as they are.
  TUltraGraphicUtils::NormalizeRect(reversed);
  EXPECT_EQ(reversed, (TRect{2, 4, 10, 20}));
  TRect ordered{1, 2, 3, 4};
  TUltraGraphicUtils::NormalizeRect(ordered);
  EXPECT_EQ(ordered, (TRect{1, 2, 3, 4}));
}

TEST(GraphicUtils, CornerColours) {
  QImage picture(3, 2, QImage::Format_ARGB32);
  picture.fill(0);
  picture.setPixel(0, 0, 0xFF000001);
  picture.setPixel(0, 1, 0xFF000002);
  picture.setPixel(2, 0, 0xFF000003);
  picture.setPixel(2, 1, 0xFF000004);
  // Corners 1 to 4 are top-left, bottom-left, top-right and bottom-right. Corners 0 and 5 lie
  // outside that range and give 0, as a null image does.
  const TColor32 expected[] = {0, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0};
  for (int corner = 0; corner <= 5; ++corner)
    EXPECT_EQ(TUltraGraphicUtils::GetCornerColor(picture, corner), expected[corner]) << corner;
  EXPECT_EQ(TUltraGraphicUtils::GetCornerColor(QImage(), 1), 0u);
}

TEST_F(GraphicUtilsFiles, PicturesLoadByTheirSuffixOnly) {
  QImage picture(8, 6, QImage::Format_ARGB32);
  picture.fill(0x80FF8000);
  const QByteArray png = Encoded(picture, "PNG");
  // The suffix check ignores case, as b.BMP shows.
  for (const auto &[name, bytes] : {std::pair{"a.png", png},
                                    {"b.BMP", Encoded(picture, "BMP")},
                                    {"c.jpeg", Encoded(picture, "JPEG")}}) {
    QImage loaded;
    QString error;
    EXPECT_TRUE(TUltraGraphicUtils::LoadPicture(Write(name, bytes), loaded, error)) << name;
    EXPECT_EQ(loaded.size(), QSize(8, 6)) << name;
  }

  const QImage before = RedKeyed(2, 2);
  // PNG bytes under a .jpg name fail to load, so the suffix, not the content, picks the decoder. A
  // cut PNG and an unknown suffix fail as well.
  for (const auto &[name, bytes] : {std::pair{"png.jpg", png},
                                    {"cut.png", png.left(png.size() / 2)},
                                    {"text.xyz", QByteArray("not a picture")}}) {
    QImage kept = before;
    QString error;
    EXPECT_FALSE(TUltraGraphicUtils::LoadPicture(Write(name, bytes), kept, error)) << name;
    EXPECT_FALSE(error.isEmpty()) << name;
    // A failed load leaves the target image as it was and fills in the error text.
    EXPECT_EQ(kept, before) << name;
  }
  QImage none;
  QString error;
  EXPECT_FALSE(TUltraGraphicUtils::LoadPicture(dir.File("missing.png"), none, error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(GraphicUtilsFiles, AddImageFileMasksTheBottomLeftColourAndSplitsWidePictures) {
  TImageList list(16, 16);
  // Unreadable files return -1 and add nothing to the list.
  EXPECT_EQ(TUltraGraphicUtils::AddImageFile(list, dir.File("missing.bmp")), -1);
  EXPECT_EQ(TUltraGraphicUtils::AddImageFile(list, Write("bad.bmp", "BM nonsense")), -1);
  EXPECT_EQ(list.Count(), 0);

  const QString wide = Write("wide.bmp", Encoded(RedKeyed(48, 16), "BMP"));
  // In a 16 x 16 list, a 48-pixel-wide picture splits into three images. The return value is the
  // index of the first image added: 0 here and 3 for the second call.
  EXPECT_EQ(TUltraGraphicUtils::AddImageFile(list, wide), 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(TUltraGraphicUtils::AddImageFile(list, wide), 3);
  EXPECT_EQ(list.Count(), 6);

  // The red column of the first image shows the blue behind it; green stays.
  const QImage first = OverBlue(list.Image(0));
  EXPECT_EQ(first.size(), QSize(16, 16));
  for (int y = 0; y < 16; ++y) {
    // The bottom-left pixel is red, so red becomes the mask colour and the whole red left column
    // turns transparent.
    EXPECT_EQ(first.pixel(0, y), kBlue) << y;
    EXPECT_EQ(first.pixel(1, y), kGreen) << y;
  }
  // The second image is cut from columns 16 to 31, which hold only green.
  EXPECT_EQ(OverBlue(list.Image(1)).pixel(0, 0), kGreen);
  EXPECT_FALSE(list.Icon(2).isNull());
  // Index 6 is past the six images, so it yields a null image.
  EXPECT_TRUE(list.Image(6).isNull());

  // Narrower than one image: nothing is added.
  EXPECT_EQ(list.AddMasked(RedKeyed(10, 16), kRed), -1);
  EXPECT_EQ(list.Count(), 6);
}

TEST(GraphicUtils, DrawBitmapLeavesTheKeyColourOut) {
  const QImage glyph = RedKeyed(4, 3);
  for (const bool transparent : {false, true}) {
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(kBlue);
    {
      QPainter painter(&target);
      // The rect's top-left (2, 3) plus the offsets 1, 1 places the glyph at (3, 4), so its
      // columns run from 3 to 6.
      TUltraGraphicUtils::DrawBitmap(painter, glyph, TRect{2, 3, 9, 9}, 1, 1, transparent, kRed);
    }
    // The glyph lies at (3, 4); its red left column at x = 3.
    EXPECT_EQ(target.pixel(3, 5), transparent ? kBlue : kRed) << transparent;
    EXPECT_EQ(target.pixel(4, 5), kGreen) << transparent;
    // x = 7 lies past the four-pixel glyph, so the target keeps its blue there.
    EXPECT_EQ(target.pixel(7, 5), kBlue) << transparent;
  }
}
