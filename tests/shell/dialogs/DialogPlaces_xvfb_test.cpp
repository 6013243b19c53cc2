// Where the options dialog and the scan wizard show on a virtual X server under openbox
// (scripts/xvfb-test), opened from the main menu with the real pointer (xdotool) as a user
// does: in the middle of the screen, at the same place every time.
#include "shell/MainWindowBaseTestSupport.h"

#include "browser/LocalManager.h"
#include "browser/ScanWizard.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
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
  // A dialog opened from the main menu's item Action: where its client area lies on the
  // screen once the window manager has placed it; then the dialog is closed with Esc's
  // reject. Shown answers the dialog when it shows.
  QRect OpenFromMenu(const char *action, const std::function<QDialog *()> &shown) {
    QRect place;
    bool done = false;
    QPointer<QDialog> dialog;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QDialog *now = shown();
      if (done || !now || !now->isVisible())
        return;
      done = true;
      dialog = now;
      const xcb_window_t id = now->winId();
      // The window manager has placed it once its position holds for a few polls.
      QPoint last(-1, -1);
      int same = 0;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            const QPoint here = x.Origin(id);
            same = here == last ? same + 1 : 0;
            last = here;
            return same >= 5;
          },
          kWaitMs))
          << "the window manager never settled the dialog's place";
      place = QRect(last, x.Size(id));
      // Shown whole: the size its layout asks for, not a size it had before it was laid out.
      EXPECT_GE(place.width(), now->sizeHint().width());
      now->reject();
    });
    poll.start();
    if (!Click(Control<QToolButton>("spMainTitleButtons0"),
               Control<QToolButton>("spMainTitleButtons0")->rect().center()) ||
        !QTest::qWaitFor([&] { return Control<QMenu>("mmMain")->isVisible(); }, kWaitMs))
      return {};
    auto *menu = Control<QMenu>("mmMain");
    if (!Click(menu, menu->actionGeometry(Control(action)).center()) ||
        !QTest::qWaitFor([&] { return done && dialog && !dialog->isVisible(); }, kWaitMs))
      return {};
    return place;
  }
  // Opens it three times; expects the same place each time, in the middle of the screen.
  void ExpectTheSamePlaceInTheMiddle(const char *action, const std::function<QDialog *()> &shown) {
    MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    QList<QRect> places;
    for (int time = 0; time < 3; ++time) {
      places << OpenFromMenu(action, shown);
      ASSERT_FALSE(places.last().isEmpty()) << time << "\n" << x.Describe().toStdString();
    }
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
    EXPECT_LE((places[0].center() - middle).manhattanLength(), 2)
        << places[0].x() << "," << places[0].y();
  }

  ZydTest::XClients x;
};

TEST_F(DialogPlacesX, OptionsOpensInTheMiddleOfTheScreenEveryTime) {
  ZydTest::Watchdog watchdog(300s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ExpectTheSamePlaceInTheMiddle("actShowOptions", [this] { return Centres().Options; });
}

// The scan wizard, through the main menu's rescan command (the library window's).
TEST_F(DialogPlacesX, TheScanWizardOpensInTheMiddleOfTheScreenEveryTime) {
  ZydTest::Watchdog watchdog(300s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ExpectTheSamePlaceInTheMiddle("actRescanMyComptuer", [this]() -> QDialog * {
    return LibraryWindow() ? LibraryWindow()->ScanWizard() : nullptr;
  });
}

} // namespace
