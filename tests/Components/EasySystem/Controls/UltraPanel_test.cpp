/*
 * Tests a panel control by reading back its pixels. The fixture paints a parent red and puts one
 * panel on it; Seen grabs the parent as a 32-bit image, and PixelsOf collects the pixels inside
 * the panel's rectangle that have exactly a given colour. A count equal to width times height (100
 * × 60 = 6000) therefore means the whole panel shows that colour. The other tests check that
 * panels keep an aligned edge on resize, that children get back their own enabled state, that the
 * cursor is tracked, and that the caption comes from a language file.
 */
#include "Components/EasySystem/Controls/UltraPanel.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"

#include <QImage>
#include <QPushButton>
#include <QSet>

namespace {

// Pure red is not a colour the panel paints itself, so any red pixel inside the panel is the
// parent showing through.
const QColor kRed(0xFF, 0, 0);

// A parent painted red with one panel on it, at (20, 10) sized 100 x 60.
class PanelOnRed : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    parent.resize(200, 120);
    parent.setAutoFillBackground(true);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, kRed);
    parent.setPalette(red);
    panel = new TUltraPanel(&parent);
    panel->setObjectName("pnlWorkCenter");
    // These numbers drive the resize cases: the right edge is 20 + 100 = 120 and the bottom edge
    // is 10 + 60 = 70.
    panel->setGeometry(20, 10, 100, 60);
  }

  // The parent as the user sees it.
  QImage Seen() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // Pixels inside the panel of exactly the colour.
  QSet<QPair<int, int>> PixelsOf(const QImage &image, const QColor &color) {
    // The panel is a direct child of the parent, so its x() and y() are already parent coordinates
    // and match the grabbed image.
    QSet<QPair<int, int>> found;
    for (int y = panel->y(); y < panel->y() + panel->height(); ++y)
      for (int x = panel->x(); x < panel->x() + panel->width(); ++x)
        if (image.pixelColor(x, y) == color)
          found.insert({x, y});
    return found;
  }

  QWidget parent;
  TUltraPanel *panel = nullptr;
};

} // namespace

TEST_F(PanelOnRed, TransparentPanelWithoutCaptionLeavesTheParentShowing) {
  ASSERT_TRUE(panel->Transparent());
  const QImage seen = Seen();
  // All 6000 pixels are still red, so a transparent panel with no caption paints nothing over its
  // parent.
  EXPECT_EQ(PixelsOf(seen, kRed).size(), panel->width() * panel->height());

  panel->SetTransparent(false);
  panel->SetColor(QColor(0, 0, 0xFF));
  EXPECT_EQ(PixelsOf(Seen(), QColor(0, 0, 0xFF)).size(), panel->width() * panel->height());
}

TEST_F(PanelOnRed, DisabledCaptionIsEmbossedInTwoOffsetPasses) {
  QFont font = panel->font();
  font.setPixelSize(40);
  font.setStyleStrategy(QFont::NoAntialias);
  panel->setFont(font);
  // Two full blocks at 40 pixels with no antialiasing give solid runs of one exact colour, which
  // the exact-match PixelsOf needs.
  panel->SetCaption(QString(QChar(0x2588)) + QChar(0x2588)); // full blocks
  const QColor light = panel->palette().color(QPalette::Disabled, QPalette::Light);
  const QColor dark = panel->palette().color(QPalette::Disabled, QPalette::Dark);
  // If the two palette colours were equal, the two passes could not be told apart in the image.
  ASSERT_NE(light, dark);

  const QImage enabled = Seen();
  EXPECT_TRUE(PixelsOf(enabled, light).isEmpty());
  // While enabled, the caption is drawn once in the window text colour and no light pass appears.
  EXPECT_FALSE(PixelsOf(enabled, panel->palette().color(QPalette::WindowText)).isEmpty());

  panel->setEnabled(false);
  const QImage disabled = Seen();
  const auto lightPixels = PixelsOf(disabled, light), darkPixels = PixelsOf(disabled, dark);
  ASSERT_FALSE(darkPixels.isEmpty());
  ASSERT_FALSE(lightPixels.isEmpty());
  // The light pass lies one pixel right and down of the dark one, which covers the rest.
  for (const auto &[x, y] : lightPixels)
    EXPECT_TRUE(darkPixels.contains({x - 1, y - 1})) << x << "," << y;
  // The dark pass's bottom-right pixel, shifted by (1, 1), can only be light, because no dark
  // pixel lies there to cover it.
  int right = 0, bottom = 0;
  for (const auto &[x, y] : darkPixels) {
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  EXPECT_TRUE(lightPixels.contains({right + 1, bottom + 1}));
  // Every pixel is parent red, light or dark, so the disabled caption uses no third colour.
  EXPECT_EQ(PixelsOf(disabled, kRed).size() + lightPixels.size() + darkPixels.size(),
            panel->width() * panel->height());
}

TEST_F(PanelOnRed, PanelsKeepTheirAlignedEdgeWhenResized) {
  struct Case {
    const char *name;
    TUltraAlign align;
    QRect expected; // after SetWidth(150) and SetHeight(90)
  };
  // Right keeps the edge at 120, so width 150 puts left at 120 − 150 = −30; bottom keeps the edge
  // at 70, so height 90 puts top at −20. Left and none keep the top-left corner.
  const Case cases[] = {
      {"right", TUltraAlign::alRight, QRect(-30, 10, 150, 90)},
      {"bottom", TUltraAlign::alBottom, QRect(20, -20, 150, 90)},
      {"left", TUltraAlign::alLeft, QRect(20, 10, 150, 90)},
      {"none", TUltraAlign::alNone, QRect(20, 10, 150, 90)},
  };
  for (const Case &c : cases) {
    // Each case starts from the fixture geometry again, because the cases share one panel.
    panel->setGeometry(20, 10, 100, 60);
    panel->SetAlign(c.align);
    panel->SetWidth(150);
    panel->SetHeight(90);
    EXPECT_EQ(panel->geometry(), c.expected) << c.name;
  }
}

TEST_F(PanelOnRed, EnablingRestoresEachChildsOwnState) {
  auto *enabledChild = new QPushButton("a", panel);
  auto *disabledChild = new QPushButton("b", panel);
  disabledChild->setEnabled(false);

  panel->setEnabled(false);
  EXPECT_FALSE(enabledChild->isEnabled());
  // A child added while the panel is disabled comes in disabled too.
  auto *addedMeanwhile = new QPushButton("c", panel);
  EXPECT_FALSE(addedMeanwhile->isEnabled());

  panel->setEnabled(true);
  EXPECT_TRUE(enabledChild->isEnabled());
  // A child that was disabled before the panel was disabled stays disabled after the panel is
  // enabled again.
  EXPECT_FALSE(disabledChild->isEnabled());
  EXPECT_TRUE(addedMeanwhile->isEnabled());
}

TEST_F(PanelOnRed, TheCursorIsFollowedInAndOut) {
  ASSERT_TRUE(ShowAndWait(parent));

  QTest::mouseMove(&parent, QPoint(5, 5));
  EXPECT_FALSE(panel->underMouse());
  QTest::mouseMove(&parent, QPoint(50, 40));
  EXPECT_TRUE(panel->underMouse());
  // The parent point (50, 40) minus the panel origin (20, 10) gives (30, 30); (5, 5) lies left of
  // the panel and (190, 110) lies past its right edge at 120.
  EXPECT_EQ(panel->GetCursorClientPos(), QPoint(30, 30));
  QTest::mouseMove(&parent, QPoint(190, 110));
  EXPECT_FALSE(panel->underMouse());
}

TEST_F(PanelOnRed, CaptionComesFromTheLanguageStore) {
  ZydTest::TempDir dir;
  // The file is keyed by language and form name, and its entry names the panel by the objectName
  // given in SetUp.
  ASSERT_TRUE(ZydTest::WriteAll(TUltraTextStore::FileName(dir.Path() + "/", "English", "fmProbe"),
                                "[Properties]\npnlWorkCenter.Caption=Work\n"));
  TUltraLangDispatcher dispatcher;
  dispatcher.DataPath = dir.Path();
  dispatcher.SetActiveLanguage(1);
  TUltraTextStore store("fmProbe", &dispatcher);
  store.SetRoot(&parent);
  // Once the store's root is set, the panel whose objectName matches the entry shows that entry's
  // caption, and the store reports no entry without a matching object.
  EXPECT_EQ(panel->Caption(), "Work");
  EXPECT_TRUE(store.MissingObjects().isEmpty());
}
