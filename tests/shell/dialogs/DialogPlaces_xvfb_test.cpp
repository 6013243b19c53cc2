// Where the options dialog shows on a virtual X server under openbox (scripts/xvfb-test),
// opened from the main menu with the real pointer (xdotool) as a user does: in the middle
// of the screen, at the same place every time.
#include "shell/MainWindowBaseTestSupport.h"

#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the state comes.
constexpr int kWaitMs = 60000;

class DialogPlacesX : public ZydTest::MainWindowBaseTest {
protected:
  static bool Click(QWidget *widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    return ZydTest::Xdotool(
        {"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
  }
  // Options opened from the main menu: where its client area lies on the screen once the
  // window manager has placed it; then Options is closed with Cancel.
  QRect OpenOptions() {
    QRect place;
    bool done = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TfmOptions *options = Centres().Options;
      if (done || !options || !options->isVisible())
        return;
      done = true;
      const xcb_window_t id = options->winId();
      // The window manager has placed it once its position holds for a few polls.
      QPoint last(-1, -1);
      int same = 0;
      (void)QTest::qWaitFor(
          [&] {
            const QPoint now = x.Origin(id);
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 5;
          },
          kWaitMs);
      place = QRect(last, x.Size(id));
      options->reject();
    });
    poll.start();
    if (!Click(Control<QToolButton>("spMainTitleButtons0"),
               Control<QToolButton>("spMainTitleButtons0")->rect().center()) ||
        !QTest::qWaitFor([&] { return Control<QMenu>("mmMain")->isVisible(); }, kWaitMs))
      return {};
    auto *menu = Control<QMenu>("mmMain");
    if (!Click(menu, menu->actionGeometry(Control("actShowOptions")).center()) ||
        !QTest::qWaitFor([&] { return done && !Centres().Options->isVisible(); }, kWaitMs))
      return {};
    return place;
  }

  ZydTest::XClients x;
};

TEST_F(DialogPlacesX, OptionsOpensInTheMiddleOfTheScreenEveryTime) {
  ZydTest::Watchdog watchdog(300s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  MakeWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
  QList<QRect> places;
  for (int time = 0; time < 3; ++time) {
    places << OpenOptions();
    ASSERT_FALSE(places.last().isEmpty()) << time << "\n" << x.Describe().toStdString();
  }
  EXPECT_EQ(places[1], places[0]);
  EXPECT_EQ(places[2], places[0]);
  EXPECT_LE((places[0].center() - middle).manhattanLength(), 2)
      << places[0].x() << "," << places[0].y();
}

} // namespace
