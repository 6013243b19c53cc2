#include "support/GuiTest.h"

// Runs on a virtual X server under openbox (scripts/xvfb-test).
TEST(WindowManager, FramesAShownWindow) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QWidget window;
  window.setWindowTitle("Framed");
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return window.frameGeometry().height() > window.geometry().height(); }, 10000));
}
