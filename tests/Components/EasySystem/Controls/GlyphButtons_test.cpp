/*
 * Tests the glyph drawing helpers and the two glyph widgets. It checks that AlphaBlendRow rounds
 * each byte, that TUltraTransButton cuts its frames from a five-frame strip, and that AutoSize
 * works in TGlyphView. It also checks how a glyph with alpha is composed over the view's colour or
 * over the parent, and how mouse input, a QAction and the TransButtonsManager timer drive a
 * button's state. The window tests grab a red parent window and read single pixels, so they check
 * what the user sees. The manager is shared, and its last test requires that no button from
 * earlier tests is still alive.
 */
#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "support/GuiTest.h"

#include <QAction>
#include <memory>

namespace {

constexpr QRgb kParentRed = 0xFFFF0000;
constexpr QRgb kViewBlue = 0xFF0000FF;

// The colour of one frame of a test strip: frame k is (k * 40, 255 - k * 40, 7), opaque.
QRgb FrameColour(int k) {
  // Frame 0 is (0, 255, 7) and frame 4 is (160, 95, 7). Later tests pass a button state as k, so
  // each state's frame has its own colour.
  return qRgb(k * 40, 255 - k * 40, 7);
}

// A strip of five 20-pixel frames, each of its own colour, plus Extra columns of white.
QImage Strip(int extra, int height = 12) {
  // With extra 2 the strip is 102 wide, and the frame is still 20, since 102 / 5 drops the
  // remainder.
  QImage strip(5 * 20 + extra, height, QImage::Format_ARGB32);
  // The white fill gives the spare columns a colour no frame has, so a frame cut from the wrong
  // place shows.
  strip.fill(0xFFFFFFFF);
  for (int k = 0; k < 5; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 20; ++x)
        strip.setPixel(k * 20 + x, y, FrameColour(k));
  return strip;
}

// Source and dest are taken by value and blended as a row of one pixel. The result is the changed
// destination.
QRgb Blended(QRgb source, QRgb dest) {
  AlphaBlendRow(&source, &dest, 1);
  return dest;
}

// A red parent window with controls on it at (10, 10).
class GlyphWindow : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window.resize(200, 120);
    window.setAutoFillBackground(true);
    QPalette red = window.palette();
    red.setColor(QPalette::Window, QColor::fromRgb(kParentRed));
    window.setPalette(red);
  }

  QRgb Seen(QPoint at) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(at);
  }

  QWidget window;
};

} // namespace

TEST(GlyphDrawing, AlphaBlendRowRoundsEachProductOnItsOwn) {
  // Alpha 128 over white: each colour byte s gives ((s * 128 + 128) >> 8) + 127, the
  // alpha byte ((128 * 128 + 128) >> 8) + ((255 * 127 + 128) >> 8) = 64 + 127.
  struct Case {
    int s, expected;
  };
  // A worked example: s = 3 gives (384 + 128) >> 8 = 2, plus 127 = 129. Both s = 1 and s = 2 land
  // on 128. White gives (255 * 127 + 128) >> 8 = 127, which is where the 127 added to each channel
  // comes from.
  const Case cases[] = {{0, 127}, {1, 128}, {2, 128}, {3, 129}, {100, 177}, {254, 254}, {255, 255}};
  for (const Case &c : cases) {
    const QRgb result = Blended(qRgba(c.s, c.s, c.s, 128), 0xFFFFFFFF);
    EXPECT_EQ(result, qRgba(c.expected, c.expected, c.expected, 191)) << c.s;
  }
  // Alpha 0 leaves the destination whole, alpha byte included; alpha 255 copies.
  EXPECT_EQ(Blended(0x00FFFFFF, 0x12345678), 0x12345678u);
  EXPECT_EQ(Blended(0xFF0A0B0C, 0x12345678), 0xFF0A0B0Cu);
  // Several pixels, rows of a picture.
  QImage dest(3, 2, QImage::Format_ARGB32);
  dest.fill(0xFFFFFFFF);
  QImage source(3, 2, QImage::Format_ARGB32);
  source.fill(qRgba(100, 0, 255, 128));
  // Every pixel of both rows is blended. The checked pixel (2, 1) is the last of the last row, and
  // its bytes match the s = 100, s = 0 and s = 255 cases above.
  AlphaBlendBitmap(dest, source);
  EXPECT_EQ(dest.pixel(2, 1), qRgba(177, 127, 255, 191));
}

TEST(GlyphDrawing, StripFramesAreAFifthOfTheGlyphWide) {
  // The test runs with an exact strip and with two spare columns.
  for (const int extra : {0, 2}) {
    TUltraTransButton button;
    button.SetGlyph(Strip(extra));
    EXPECT_EQ(button.FrameWidth(), 20) << extra;
    // AutoSize is on by default, and the button takes the size of one frame, not of the whole
    // strip.
    EXPECT_EQ(button.size(), QSize(20, 12)) << "AutoSize, strip of " << 100 + extra;
    for (const TUltraTransButtonState state :
         {tbsNormal, tbsOver, tbsPress, tbsFocus, tbsDisable}) {
      // Each state selects its own frame. Both corners must carry that frame's colour, so an
      // off-by-one error in the frame origin or width shows at (19, 11).
      button.SetState(state);
      const QImage frame = button.ExtractFrame();
      EXPECT_EQ(frame.size(), QSize(20, 12));
      EXPECT_EQ(frame.format(), QImage::Format_ARGB32);
      EXPECT_EQ(frame.pixel(0, 0), FrameColour(state)) << state;
      EXPECT_EQ(frame.pixel(19, 11), FrameColour(state)) << state;
    }
  }
}

TEST(GlyphDrawing, AutoSizeTakesTheGlyphsSize) {
  TGlyphView view;
  // A new view is 100 by 100. With AutoSize off a new glyph leaves the size alone, and turning
  // AutoSize back on applies the current glyph's size at once.
  EXPECT_EQ(view.size(), QSize(100, 100));
  view.SetGlyph(QImage(30, 20, QImage::Format_ARGB32));
  EXPECT_EQ(view.size(), QSize(30, 20));
  view.SetAutoSize(false);
  view.SetGlyph(QImage(50, 40, QImage::Format_ARGB32));
  EXPECT_EQ(view.size(), QSize(30, 20));
  view.SetAutoSize(true);
  EXPECT_EQ(view.size(), QSize(50, 40));
}

TEST_F(GlyphWindow, AGlyphWithAlphaBlendsOnColourOrOverTheParent) {
  // Alpha 128 makes the result differ both from the glyph and from whatever lies under it.
  constexpr QRgb kHalfGreen = qRgba(0, 200, 0, 128);
  auto *view = new TGlyphView(&window);
  view->move(10, 10);
  QImage glyph(8, 8, QImage::Format_ARGB32);
  glyph.fill(kHalfGreen);
  view->SetGlyph(glyph);
  view->SetColor(QColor::fromRgb(kViewBlue));
  // The view starts opaque, so the first check sees the blend onto its own blue colour.
  ASSERT_FALSE(view->Transparent());

  // Seen converts to RGB32, which reads as opaque, so the expected value is forced to full alpha.
  const QRgb onColour = Blended(kHalfGreen, kViewBlue) | 0xFF000000;
  EXPECT_EQ(Seen(QPoint(13, 13)), onColour);

  view->SetTransparent(true);
  const QRgb overParent = Seen(QPoint(13, 13));
  const QRgb expected = Blended(kHalfGreen, kParentRed);
  // Red and green may be off by one. Blue must be zero, since neither the green glyph nor the red
  // parent has any blue.
  EXPECT_NEAR(qRed(overParent), qRed(expected), 1);
  EXPECT_NEAR(qGreen(overParent), qGreen(expected), 1);
  EXPECT_EQ(qBlue(overParent), 0);

  view->SetTransparent(false);
  EXPECT_EQ(Seen(QPoint(13, 13)), onColour);
  // The autosized view covers 10 to 17 in each direction, so (20, 20) lies outside it.
  EXPECT_EQ(Seen(QPoint(20, 20)), kParentRed) << "outside the glyph the parent shows";
}

TEST_F(GlyphWindow, AGlyphWithoutAlphaIsDrawnPlainly) {
  auto *view = new TGlyphView(&window);
  view->move(10, 10);
  // RGB32 has no alpha channel, so the pixel is drawn as it is, whether or not the view is
  // transparent.
  QImage glyph(8, 8, QImage::Format_RGB32);
  glyph.fill(0xFF336699);
  view->SetGlyph(glyph);
  view->SetColor(QColor::fromRgb(kViewBlue));
  for (const bool transparent : {false, true}) {
    view->SetTransparent(transparent);
    EXPECT_EQ(Seen(QPoint(12, 12)), 0xFF336699u) << transparent;
  }
}

TEST_F(GlyphWindow, ButtonStatesFollowTheMouse) {
  auto *button = new TUltraTransButton(&window);
  button->move(10, 10);
  button->SetGlyph(Strip(0));
  ASSERT_TRUE(ShowAndWait(window));
  // The 20 by 12 button at (10, 10) covers x 10 to 29 and y 10 to 21, so this point is inside it.
  const QPoint centre(20, 16); // in the window

  QTest::mouseMove(&window, centre);
  EXPECT_EQ(button->State(), tbsOver);
  EXPECT_EQ(Seen(centre), FrameColour(tbsOver));
  QTest::mousePress(&window, Qt::LeftButton, {}, centre);
  EXPECT_EQ(button->State(), tbsPress);
  EXPECT_EQ(Seen(centre), FrameColour(tbsPress));
  QTest::mouseRelease(&window, Qt::LeftButton, {}, centre);
  EXPECT_EQ(button->State(), tbsNormal) << "normal on release, though the cursor is over it";
  QTest::mouseMove(&window, centre + QPoint(1, 0));
  EXPECT_EQ(button->State(), tbsOver);
  QTest::mouseMove(&window, QPoint(150, 100));
  EXPECT_EQ(button->State(), tbsOver) << "only the manager's timer takes the hover away";
}

TEST_F(GlyphWindow, ButtonFollowsItsActionAndAClickTriggersIt) {
  QAction action("Play");
  // The action is checkable, so one click both triggers it once and checks the button through the
  // action.
  action.setCheckable(true);
  int triggered = 0;
  QObject::connect(&action, &QAction::triggered, [&] { ++triggered; });
  auto *button = new TUltraTransButton(&window);
  button->move(10, 10);
  button->SetGlyph(Strip(0));
  button->SetAction(&action);
  ASSERT_TRUE(ShowAndWait(window));

  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 16));
  EXPECT_EQ(triggered, 1);
  EXPECT_TRUE(button->Checked());
  // A press on the button released outside it is no click; neither is a right click.
  QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(20, 16));
  QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(150, 100));
  QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(20, 16));
  EXPECT_EQ(triggered, 1);

  // Greyed: the disabled frame, and a click triggers nothing; enabled again, the normal one.
  action.setEnabled(false);
  // Disabling the action disables the button and switches it to the disabled frame.
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(button->State(), tbsDisable);
  EXPECT_EQ(Seen(QPoint(20, 16)), FrameColour(tbsDisable));
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 16));
  EXPECT_EQ(triggered, 1);
  action.setVisible(false);
  EXPECT_FALSE(button->isVisible());
  action.setEnabled(true);
  action.setVisible(true);
  // Re-enabling, showing and unchecking the action carry over to the button, which returns to its
  // normal frame.
  action.setChecked(false);
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(button->isVisible());
  EXPECT_FALSE(button->Checked());
  EXPECT_EQ(button->State(), tbsNormal);
  EXPECT_EQ(Seen(QPoint(20, 16)), FrameColour(tbsNormal));
}

TEST_F(GlyphWindow, ManagerResetsAHoverTheCursorLeft) {
  auto *near = new TUltraTransButton(&window);
  near->move(10, 10);
  near->SetGlyph(Strip(0));
  auto *far = new TUltraTransButton(&window);
  far->move(100, 10);
  far->SetGlyph(Strip(0));
  ASSERT_TRUE(ShowAndWait(window));

  // Both buttons are forced to hover. The tick then compares the reported cursor with each
  // button's rectangle.
  near->SetState(tbsOver);
  far->SetState(tbsOver);
  // The point (15, 15) is inside near, which covers x 10 to 29. Far covers x 100 to 119, so only
  // far is reset.
  input.cursor = window.mapToGlobal(QPoint(15, 15));
  TransButtonsManager().TimerTick();
  EXPECT_EQ(near->State(), tbsOver);
  EXPECT_EQ(far->State(), tbsNormal);

  // The client rectangle's right and bottom edges are outside it.
  input.cursor = near->mapToGlobal(QPoint(near->width(), 0));
  TransButtonsManager().TimerTick();
  EXPECT_EQ(near->State(), tbsNormal);
}

TEST(TransButtonsManager, TimerRunsOnlyWhileAButtonIsRegistered) {
  // The manager is a process-wide singleton. Buttons register on construction and unregister on
  // destruction, and later buttons move down an index when an earlier one goes.
  TTransButtonsManager &manager = TransButtonsManager();
  ASSERT_EQ(manager.Count(), 0);
  EXPECT_FALSE(manager.TimerActive());
  EXPECT_EQ(manager.Interval(), 2000);

  auto first = std::make_unique<TUltraTransButton>();
  EXPECT_TRUE(manager.TimerActive());
  auto second = std::make_unique<TUltraTransButton>();
  EXPECT_EQ(manager.IndexOf(second.get()), 1);
  first.reset();
  EXPECT_EQ(manager.IndexOf(second.get()), 0);
  EXPECT_TRUE(manager.TimerActive());
  second.reset();
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_FALSE(manager.TimerActive());
}
