// The scan strip on a real X server with a window manager: showing and refreshing it
// leaves the focus with the window the user works in.

#include "support/GuiTest.h"

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/MediaCenterResource.h"
#include "browser/ScanInfo.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

TEST(ScanInfoOnX, ShowingAndRefreshingTheStripLeaveTheFocusWithTheWindowInFront) {
  InitGlobalPaths();
  QWidget front;
  front.setWindowTitle("Front");
  auto *edit = new QLineEdit(&front);
  (new QVBoxLayout(&front))->addWidget(edit);
  front.resize(400, 200);
  front.show();
  front.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
  edit->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));

  QPointer<TfmScanInfo> strip = new TfmScanInfo;
  strip->ShowStrip(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(strip));
  for (int i = 0; i < 3; ++i) {
    strip->SongType = mafMP3;
    strip->SongTitle = QString("Song %1").arg(i);
    strip->FileName = QString("song%1.mp3").arg(i);
    strip->RefreshInfo();
    QTest::qWait(250); // past the strip's 200 ms, so each refresh raises it again
  }
  EXPECT_EQ(strip->lbSongTitle->text(), "Song 2");
  EXPECT_TRUE(strip->isVisible());
  const QRect screen = strip->screen()->geometry();
  EXPECT_EQ(strip->frameGeometry().right(), screen.right());
  EXPECT_EQ(QApplication::activeWindow(), &front);
  EXPECT_TRUE(edit->hasFocus());

  strip->ShowStrip(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.isNull(); }));
  EXPECT_EQ(QApplication::activeWindow(), &front);
  FreeMediaCenterResource();
}
