/*
 * Tests the wizard header by grabbing it offscreen and checking the result. One test checks which
 * caption and comment it paints for a page number. Another checks where its glyph lands, and that
 * key-coloured glyph pixels show the background, in both the buffered and the direct drawing path.
 * The last checks that the gradient notifies only real changes and keeps its values in bounds.
 */
#include "Components/EasySystem/Controls/UltraWizardHeader.h"
#include "support/GuiTest.h"
#include "support/TextRecorder.h"

namespace {

// kKey pixels set in the glyph are expected to come out as kBackground, so the key colour acts as
// transparency; kBackground is also the colour the header is given.
constexpr QRgb kBackground = 0xFFE0E0E0, kGlyph = 0xFF2040C0, kKey = 0xFFFF00FF;

} // namespace

TEST(UltraWizardHeader, ShowsTheCaptionAndCommentOfThePage) {
  // In each row, shown is the caption and comment the header must paint. Empty lists give the
  // default texts. Page 5 with three captions and two comments shows "Three" and "b", so each list
  // is bounded to its own last entry. Page 0 shows the first entries.
  struct Case {
    QStringList captions, comments;
    int pageNo;
    QStringList shown;
  } cases[] = {
      {{}, {}, 1, {"Caption", "Some comment text"}},
      {{"Only"}, {"Note"}, 1, {"Only", "Note"}},
      {{"One", "Two", "Three"}, {"a", "b"}, 5, {"Three", "b"}},
      {{"One", "Two", "Three"}, {"a", "b"}, 0, {"One", "a"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pageNo);
    TUltraWizardHeader header;
    header.resize(400, 60);
    header.SetCaptions(c.captions);
    header.SetComments(c.comments);
    header.SetPageNo(c.pageNo);
    // The recorder is made after the setters and just before grab, so it holds only the texts of
    // that one paint, the caption first and then the comment.
    ZydTest::TextRecorder texts;
    header.grab();
    EXPECT_EQ(texts.Strings(), c.shown);
  }
  // A header left at its defaults is 60 pixels high and on page 1 with the default texts that the
  // empty-list case above expects.
  TUltraWizardHeader header;
  EXPECT_EQ(header.height(), 60);
  EXPECT_EQ(header.PageNo(), 1);
  EXPECT_EQ(header.CurrentCaption(), "Caption");
  EXPECT_EQ(header.CurrentComment(), "Some comment text");
}

TEST(UltraWizardHeader, DrawsTheGlyphAtItsMarginWithoutTheKeyColour) {
  QImage glyph(48, 48, QImage::Format_ARGB32);
  glyph.fill(kGlyph);
  // Glyph pixel (0, 47) lands at (244, 55) and pixel (10, 10) at (254, 18). Both probes expect the
  // background there. The x of 244 comes from 300 - 8 - 48.
  glyph.setPixel(0, 47, kKey);
  glyph.setPixel(10, 10, kKey);
  for (bool buffered : {false, true}) {
    SCOPED_TRACE(buffered);
    TUltraWizardHeader header;
    header.resize(300, 65);
    // Both drawing paths are run and must produce the same pixels.
    header.BufferedDraw = buffered;
    header.SetColor(QColor::fromRgba(kBackground));
    header.SetGlyph(glyph);
    const QImage shot = header.grab().toImage();
    // The glyph covers (244, 8) to (291, 55): 8 pixels from the top and from the right.
    const struct {
      int x, y;
      QRgb colour;
    } probes[] = {{244, 8, kGlyph},      {291, 55, kGlyph},     {243, 8, kBackground},
                  {292, 8, kBackground}, {244, 7, kBackground}, {244 + 10, 8 + 10, kBackground},
                  {244, 55, kBackground}};
    for (const auto &probe : probes) {
      // The trace packs a probe's place into one number, for example 244008 for (244, 8).
      SCOPED_TRACE(probe.x * 1000 + probe.y);
      EXPECT_EQ(shot.pixel(probe.x, probe.y), probe.colour);
    }
    // The etched line: the palette's dark colour above its light one.
    EXPECT_EQ(shot.pixel(100, 63), header.palette().color(QPalette::Dark).rgba());
    EXPECT_EQ(shot.pixel(100, 64), header.palette().color(QPalette::Light).rgba());
  }
}

TEST(UltraGradient, NotifiesEachActualChangeAndBoundsItsSteps) {
  TUltraGradient gradient;
  int changes = 0;
  gradient.OnChange = [&](TUltraGradient *) { ++changes; };
  struct Case {
    int value, stored, changes;
  } cases[] = {{0, 1, 1}, {300, 255, 2}, {255, 255, 2}, {-5, 1, 3}, {1, 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // Stepping through the cases: 0 is stored as 1 and counts a change; 300 becomes 255 and counts
    // a change; 255 again counts none; -5 becomes 1 and counts a change; 1 again counts none. So
    // steps stay within 1..255, and OnChange fires only when the stored value moves.
    gradient.SetSteps(c.value);
    EXPECT_EQ(gradient.Steps(), c.stored);
    EXPECT_EQ(changes, c.changes);
  }
  // Twice the same value, the default colour and a filling bounded to its default: one
  // change; then another filling: a second.
  gradient.SetActive(true);
  gradient.SetActive(true);
  gradient.SetToColor(Qt::black);
  gradient.SetPercentFilling(150);
  EXPECT_EQ(gradient.PercentFilling(), 100);
  EXPECT_EQ(changes, 4);
  // 50 differs from the bounded 100, so this call counts the fifth change.
  gradient.SetPercentFilling(50);
  EXPECT_EQ(changes, 5);

  // The header's own gradient starts active and vertical.
  TUltraWizardHeader header;
  EXPECT_TRUE(header.Gradient().Active());
  EXPECT_EQ(header.Gradient().Orientation(), fgdVertical);
}
