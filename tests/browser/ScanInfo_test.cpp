/*
 * Tests the scan strip: where it appears and that it takes no focus, how often a refresh changes
 * what it shows, what an unloadable picture does to it, how far it can be dragged, and that hiding
 * it frees it. Each test gets a new strip from SetUp. The strip reads the time from the fixture's
 * FixedClock, so the tests move time forward by hand with Advance.
 */
#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/MediaCenterResource.h"
#include "browser/ScanInfo.h"
#include "support/FixedClock.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"

#include <QLabel>
#include <QScreen>

using namespace ZydTest;

namespace {

class ScanInfoTest : public GuiTest {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
  void SetUp() override {
    GuiTest::SetUp();
    strip = new TfmScanInfo;
  }
  void TearDown() override {
    // The QPointer is null once a test has made the strip free itself, and deleting null does
    // nothing.
    delete strip.data();
    FreeMediaCenterResource();
    GuiTest::TearDown();
  }
  QRect Screen() const { return strip->screen()->geometry(); }
  // Presses the picture and moves the cursor by DY before releasing it.
  void DragBy(int dy) {
    const QPoint start(10, 10);
    QTest::mousePress(strip->gvSongType, Qt::LeftButton, {}, start);
    QTest::mouseMove(strip->gvSongType, start + QPoint(0, dy));
    // The release point is worked out after the move, in the picture's coordinates at that moment,
    // because the strip may already have moved with the drag.
    QTest::mouseRelease(
        strip->gvSongType, Qt::LeftButton, {},
        strip->gvSongType->mapFromGlobal(strip->gvSongType->mapToGlobal(start) + QPoint(0, dy)));
  }

  FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 100000};
  QPointer<TfmScanInfo> strip;
};

} // namespace

TEST_F(ScanInfoTest, ShowsAtTheRightEdgeCentredAndARefreshWithinTheIntervalChangesNothing) {
  strip->ShowStrip(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
  EXPECT_EQ(strip->frameGeometry().right(), Screen().right());
  EXPECT_EQ(strip->y(), Screen().top() + (Screen().height() - strip->height()) / 2);
  EXPECT_TRUE(strip->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(strip->testAttribute(Qt::WA_ShowWithoutActivating));

  strip->SongTitle = "First";
  strip->FileName = "first.mp3";
  strip->RefreshInfo();
  // Only 50 ms after the first refresh, so this refresh leaves "First" on show; 150 ms more makes
  // 200 ms, and the next refresh shows "Second".
  clock.Advance(50);
  strip->SongTitle = "Second";
  strip->FileName = "second.mp3";
  strip->RefreshInfo();
  EXPECT_EQ(strip->lbSongTitle->text(), "First");
  EXPECT_EQ(strip->lbFileName->text(), "first.mp3");
  clock.Advance(150);
  strip->RefreshInfo();
  EXPECT_EQ(strip->lbSongTitle->text(), "Second");
  EXPECT_EQ(strip->lbFileName->text(), "second.mp3");
}

TEST_F(ScanInfoTest, ATypeWithoutAPictureEmptiesTheGlyph) {
  strip->ShowStrip(true);
  strip->SongType = mafMP3;
  strip->RefreshInfo();
  EXPECT_EQ(strip->gvSongType->Glyph().size(), QSize(48, 48)) << "the program's pictures";

  const QString images = ImagesPath;
  TempDir none;
  ImagesPath = none.Path() + "/missing/";
  // Freeing the resource makes the next refresh load the pictures again, this time from the
  // missing folder.
  FreeMediaCenterResource();
  // Moves time past the interval so this refresh is not skipped.
  clock.Advance(200);
  strip->SongType = mafOgg;
  strip->RefreshInfo();
  ImagesPath = images;
  EXPECT_TRUE(strip->gvSongType->Glyph().isNull());
  EXPECT_EQ(strip->gvSongType->size(), QSize(0, 0));
}

TEST_F(ScanInfoTest, DraggingStaysOnTheScreenAndShowingAgainKeepsTheDraggedPlace) {
  strip->ShowStrip(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
  const int x = strip->x();
  DragBy(-5000);
  // A 5000-pixel drag upward stops at the top edge of the screen and leaves the x position as it
  // was.
  EXPECT_EQ(strip->y(), Screen().top());
  EXPECT_EQ(strip->x(), x);
  EXPECT_FALSE(strip->Dragging());

  strip->ShowStrip(true);
  EXPECT_EQ(strip->y(), Screen().top()) << "a visible strip stays where it was dragged";

  DragBy(5000);
  EXPECT_EQ(strip->y(), Screen().top() + Screen().height() - strip->height());
}

TEST_F(ScanInfoTest, ShowingFalseClosesAndFreesTheStrip) {
  strip->ShowStrip(true);
  strip->ShowStrip(false);
  // The strip frees itself later rather than at once, so the test waits for the QPointer to become
  // null.
  EXPECT_TRUE(QTest::qWaitFor([this] { return strip.isNull(); }));
}
