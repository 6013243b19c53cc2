#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/LocalGlobalResource.h"
#include "support/GuiTest.h"

#include <QDir>
#include <QMenu>

namespace {

class RatingMenuGallery : public ZydTest::GuiTest {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
  void TearDown() override {
    FreeLocalGlobalResource();
    GuiTest::TearDown();
  }
};

} // namespace

// The rating menu with the program's pictures, one star step checked, as the library
// window pops it up. Its texts are the shared library texts, which read in simplified
// Chinese whatever language is chosen, so both shots show the same captions.
TEST_F(RatingMenuGallery, RatingMenuWithPictures) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  TfmLocalGlobalResource &res = CreateLocalGlobalResource();
  ASSERT_EQ(res.ilRating.Count(), 6) << "the program's rating pictures";
  for (const char *language : {"English", "ChineseGB"}) {
    QMenu menu;
    menu.setFont(UltraFonts::FontOf("Tahoma", UltraFonts::PointsToPixels(9)));
    res.BuildRatingMenu(&menu, 3, true, nullptr);
    menu.actions()[2]->setChecked(true);
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QImage shot = menu.grab().toImage();
    EXPECT_GE(shot.width(), 80 + 40);
    ASSERT_TRUE(shot.save(folder + QString("/RatingMenu_%1.png").arg(language)));
    menu.hide();
  }
}
