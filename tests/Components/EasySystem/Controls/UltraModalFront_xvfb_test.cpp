// A modal dialog over a window that stays on top, on a virtual X server under openbox
// (scripts/xvfb-test): the window manager stacks the dialog over the window while it
// shows, and the window stays on top again once the dialog has gone.
#include "support/GuiTest.h"

#include "Components/EasySystem/Controls/UltraModalFront.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the state comes.
constexpr int kWaitMs = 60000;

struct Stacked {
  bool DialogOver = false, WindowAbove = true;
  QList<QWidget *> StandingBack;
};

// Runs Dialog modally; once the window manager has stacked it over Window (or the wait has
// ended), notes what the screen held and closes it.
Stacked RunModal(QDialog &dialog, QWidget &window, const TUltraModalFront &front) {
  ZydTest::XClients x;
  Stacked seen;
  QTimer::singleShot(0, &dialog, [&] {
    const xcb_window_t over = dialog.winId(), under = window.winId();
    seen.DialogOver = QTest::qWaitFor([&] { return x.Over(over, under); }, kWaitMs);
    seen.WindowAbove = x.InState(under, "_NET_WM_STATE_ABOVE");
    seen.StandingBack = front.StandingBack();
    dialog.reject();
  });
  dialog.exec();
  return seen;
}

TEST(UltraModalFrontX, AModalDialogLiesOverAWindowThatStaysOnTop) {
  ZydTest::Watchdog watchdog(180s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ZydTest::XClients x;
  QWidget window(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  window.setWindowTitle("Always on top");
  window.setGeometry(100, 100, 500, 400);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.InState(window.winId(), "_NET_WM_STATE_ABOVE"); },
                              kWaitMs));

  TUltraModalFront front;
  QDialog dialog;
  dialog.setWindowTitle("Modal");
  dialog.setGeometry(150, 150, 300, 200);
  const Stacked seen = RunModal(dialog, window, front);
  EXPECT_TRUE(seen.DialogOver) << x.Describe().toStdString();
  EXPECT_FALSE(seen.WindowAbove);
  EXPECT_EQ(seen.StandingBack, QList<QWidget *>{&window});
  // The widget keeps its flag all along; the window stays on top again.
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(front.StandingBack().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.InState(window.winId(), "_NET_WM_STATE_ABOVE"); },
                              kWaitMs));

  // A dialog that is not modal leaves the window on top.
  QDialog plain;
  plain.setGeometry(150, 150, 300, 200);
  plain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
  EXPECT_TRUE(front.StandingBack().isEmpty());
  EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

} // namespace
