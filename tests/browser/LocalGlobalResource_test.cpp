/*
 * Tests the library's global resource as handed out by CreateLocalGlobalResource: its rating
 * captions, texts that follow the program's chosen language, the rating menu builder, and the
 * rating picture list read from ImagesPath. TearDown frees the resource after each test. The
 * picture tests set ImagesPath before their first Res() call and restore it at the end.
 */
#include "BrowserPictures.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/LocalGlobalResource.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace ZydTest;

namespace {

// Without the program's language dispatcher the texts are English.
const QString kRateNames[] = {"None", "Star 1", "Star 2", "Star 3", "Star 4", "Star 5"};

class LocalGlobalResourceTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
  // Frees the resource after each test, so no test sees another's resource.
  void TearDown() override { FreeLocalGlobalResource(); }

  TfmLocalGlobalResource &Res() { return CreateLocalGlobalResource(); }

  // The captions, steps, checks and groups of a menu's items.
  static QStringList Captions(const QMenu &menu) {
    QStringList captions;
    for (QAction *item : menu.actions())
      captions << item->text();
    return captions;
  }
  static std::vector<int> Steps(const QMenu &menu) {
    std::vector<int> steps;
    for (QAction *item : menu.actions())
      steps.push_back(item->data().toInt());
    return steps;
  }
  static std::vector<bool> Checks(const QMenu &menu) {
    std::vector<bool> checks;
    for (QAction *item : menu.actions())
      checks.push_back(item->isChecked());
    return checks;
  }
};

} // namespace

// The expected captions agree with an index of Rating/2 truncated toward zero. For example, 9
// gives 4, 1 and -1 give 0, and 11 gives 5. 12 and -2 fall outside 0..5 and expect an empty text.
TEST_F(LocalGlobalResourceTest, RatingCaptionOfEachRating) {
  const struct {
    int Rating;
    QString Caption;
  } cases[] = {{0, kRateNames[0]},  {1, kRateNames[0]},  {-1, kRateNames[0]}, {9, kRateNames[4]},
               {10, kRateNames[5]}, {11, kRateNames[5]}, {12, QString()},     {-2, QString()}};
  for (const auto &c : cases)
    EXPECT_EQ(Res().GetRatingCaption(c.Rating), c.Caption) << c.Rating;
}

// The texts follow the language chosen through the program's dispatcher, and switch with it.
TEST_F(LocalGlobalResourceTest, TextsFollowTheChosenLanguage) {
  // This test builds the program's global resource itself, and deletes it and resets the pointer
  // at the end.
  fmUltraGlobalRes = new TfmUltraGlobalRes(nullptr, quint16(0x0409));
  TUltraLangDispatcher &dispatcher = *fmUltraGlobalRes->LangDispatcher;
  const struct {
    int Language;
    const char *Star1, *Playlist, *Header;
  } cases[] = {{1, "Star 1", "Untitled Playlist %1", "Title"},
               {2, "一星 等级", "未命名播放列表 %1", "歌曲名"},
               {3, "一星 等級", "未命名播放清單 %1", "歌曲名"}};
  // Each case switches the dispatcher to language 1, 2 or 3, then reads a rating caption and two
  // texts through the same resource, which must follow without being rebuilt.
  for (const auto &c : cases) {
    dispatcher.SetActiveLanguage(c.Language);
    EXPECT_EQ(Res().langGlobal.Language(), c.Language);
    EXPECT_EQ(Res().GetRatingCaption(2), QString::fromUtf8(c.Star1));
    EXPECT_EQ(Res().Text("UntitledPlaylistTitle"), QString::fromUtf8(c.Playlist));
    EXPECT_EQ(Res().Text("MediaShowSongItemHeader_Title"), QString::fromUtf8(c.Header));
  }
  // After three switches no text lookup may have missed.
  EXPECT_TRUE(Res().langGlobal.Misses().isEmpty());
  // The library resource is freed before the program resource it takes its language from is
  // deleted.
  FreeLocalGlobalResource();
  delete fmUltraGlobalRes;
  fmUltraGlobalRes = nullptr;
}

TEST_F(LocalGlobalResourceTest, RatingMenuListsSixStepsFromFiveStarsDown) {
  QMenu menu;
  std::vector<int> clicked;
  Res().BuildRatingMenu(&menu, 3, false,
                        [&](QAction *item) { clicked.push_back(item->data().toInt()); });
  // A second build on the same menu checks that items and the action group are replaced, not
  // appended.
  Res().BuildRatingMenu(&menu, 3, false,
                        [&](QAction *item) { clicked.push_back(item->data().toInt()); });

  ASSERT_EQ(menu.actions().size(), 6) << "a rebuild replaces the items";
  EXPECT_EQ(Captions(menu), QStringList({kRateNames[5], kRateNames[4], kRateNames[3], kRateNames[2],
                                         kRateNames[1], kRateNames[0]}));
  EXPECT_EQ(Steps(menu), std::vector<int>({5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(menu.findChildren<QActionGroup *>().size(), 1) << "the old group went too";
  for (QAction *item : menu.actions()) {
    EXPECT_TRUE(item->isCheckable());
    EXPECT_TRUE(item->icon().isNull()) << "no pictures asked for";
  }

  // Item 2 of the five-to-zero order is step 3, so the handler must receive 3 exactly once.
  menu.actions()[2]->trigger();
  EXPECT_EQ(clicked, std::vector<int>({3})) << "one handler call per click";
  Res().BuildRatingMenu(nullptr, 3, false, nullptr);
}

TEST_F(LocalGlobalResourceTest, CheckingAnItemUnchecksOnlyTheOthersOfItsGroup) {
  QMenu first, second;
  Res().BuildRatingMenu(&first, 1, false, nullptr);
  Res().BuildRatingMenu(&second, 3, true, nullptr);
  // Each menu keeps its own group: the later trigger in first unchecks item 1 there, while second
  // keeps item 4 checked.
  first.actions()[1]->trigger();
  second.actions()[4]->trigger();
  first.actions()[3]->trigger();

  EXPECT_EQ(Checks(first), std::vector<bool>({false, false, false, true, false, false}));
  EXPECT_EQ(Checks(second), std::vector<bool>({false, false, false, false, true, false}));
}

TEST_F(LocalGlobalResourceTest, RatingMenuWithImagesShowsEachStepsPicture) {
  const QString saved = ImagesPath;
  TempDir images;
  ImagesPath = images.Path() + "/";
  // Six 80-pixel cells on a magenta ground, each with a 76x12 band of colour 40*step at x 2..77, y
  // 2..13.
  QImage strip(480, 16, QImage::Format_RGB32);
  strip.fill(qRgb(255, 0, 255));
  for (int step = 0; step < 6; ++step)
    for (int y = 2; y < 14; ++y)
      for (int x = 2; x < 78; ++x)
        strip.setPixel(step * 80 + x, y, qRgb(40 * step, 100, 100));
  // The .keep write goes first so that the ImageLists folder is there for QImage::save, which
  // creates no folders.
  ASSERT_TRUE(WriteAll(images.File("ImageLists/.keep"), {}));
  ASSERT_TRUE(strip.save(images.File("ImageLists/ilRating.bmp")));
  // The 480-pixel strip must split into six 80-pixel pictures.
  ASSERT_EQ(Res().ilRating.Count(), 6);

  QMenu menu;
  Res().BuildRatingMenu(&menu, 17, true, nullptr);
  for (QAction *item : menu.actions()) {
    const int step = item->data().toInt();
    ASSERT_FALSE(item->icon().isNull()) << step;
    const QImage shown =
        item->icon().pixmap(80, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    // Pixel (40, 8) lies inside each cell's band, and the magenta corner must come out
    // transparent.
    EXPECT_EQ(shown.pixel(40, 8), qRgb(40 * step, 100, 100)) << step;
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0) << step;
  }
  // The shown menu draws each picture whole: its 76-pixel band of colour in the item's row,
  // not squeezed into a square icon slot.
  menu.popup(QPoint(20, 20));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  const QImage shot = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (QAction *item : menu.actions()) {
    const int step = item->data().toInt();
    const QRect row = menu.actionGeometry(item);
    int longest = 0;
    // This finds the longest run of the step's colour along the row's vertical centre; a picture
    // drawn whole gives the band's full 76 pixels.
    for (int run = 0, x = row.left(); x <= row.right(); ++x) {
      run = shot.pixel(x, row.center().y()) == qRgb(40 * step, 100, 100) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, 76) << step;
  }
  menu.hide();
  ImagesPath = saved;
}

// An empty images folder has no ilRating picture, so the list must hold nothing.
TEST_F(LocalGlobalResourceTest, WithoutThePictureFileTheRatingListIsEmpty) {
  const QString saved = ImagesPath;
  TempDir images;
  ImagesPath = images.Path() + "/";
  EXPECT_EQ(Res().ilRating.Count(), 0);
  ImagesPath = saved;
}
