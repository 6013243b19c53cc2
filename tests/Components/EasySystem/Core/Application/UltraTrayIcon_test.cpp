/*
 * Tests TUltraTrayIcon against three shell profiles. They cover how the tip and balloon texts are
 * cut, when the system icon is present (load, shell restart, disabling, session end, signals), and
 * which clicks on that icon bring the main window back. They also cover how minimising and
 * restoring avoid hiding twice. Most tests build a tray without a parent, attach a QWidget as the
 * main window and call Loaded() before expecting an icon. User actions are simulated by emitting
 * signals on the QSystemTrayIcon returned by SystemIcon(). Effects that arrive through the event
 * loop are awaited with ZydTest::SpinUntil.
 */
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// As the tests show, kNewShell cuts tips at 127 characters and keeps balloons, kOldShell cuts tips
// at 63 and drops balloons, and kNoTray leaves the tray disabled.
const TUltraTrayShell kNewShell{true, true};
const TUltraTrayShell kOldShell{true, false};
const TUltraTrayShell kNoTray{false, false};

// Each call makes a new pixmap, so every icon gets its own cacheKey, which lets
// AnimationWrapsToFirstImage tell which image is shown.
QIcon Colored(Qt::GlobalColor color) {
  QPixmap pixmap(16, 16);
  pixmap.fill(color);
  return QIcon(pixmap);
}

} // namespace

// Length is the size of the tip that is set; Shown is the size the system icon's tooltip must end
// up with.
struct HintCase {
  bool NewShell;
  int Length;
  int Shown;
};

class TrayHintLength : public ::testing::TestWithParam<HintCase> {};

TEST_P(TrayHintLength, TipIsCutToTheShellsLimit) {
  const HintCase &c = GetParam();
  TUltraTrayIcon tray(nullptr, c.NewShell ? kNewShell : kOldShell);
  tray.SetHint(QString(c.Length, 'h'));
  // Only the tooltip given to the system icon is cut; Hint() still returns the full text.
  EXPECT_EQ(tray.SystemIcon()->toolTip().size(), c.Shown);
  EXPECT_EQ(tray.Hint().size(), c.Length);
}

// Old shell: 100 becomes 63. New shell: 100 stays 100 and 200 becomes 127. An empty tip stays
// empty.
INSTANTIATE_TEST_SUITE_P(Shells, TrayHintLength,
                         ::testing::Values(HintCase{false, 100, 63}, HintCase{true, 100, 100},
                                           HintCase{true, 200, 127}, HintCase{false, 0, 0}));

TEST(UltraTrayIcon, NoticesAreCutAndOldShellShowsNone) {
  TUltraTrayIcon oldShell(nullptr, kOldShell);
  // On the old shell the balloon is dropped, so nothing is kept as title or text.
  oldShell.ShowBalloonHint("Title", "Text", 10, 1);
  EXPECT_EQ(oldShell.BalloonTitle(), QString());
  EXPECT_EQ(oldShell.BalloonText(), QString());

  TUltraTrayIcon tray(nullptr, kNewShell);
  tray.Loaded();
  // A 100-character title is cut to 63 and a 300-character text to 255.
  tray.ShowBalloonHint(QString(100, 't'), QString(300, 'x'), 10, 3);
  EXPECT_EQ(tray.BalloonTitle(), QString(63, 't'));
  EXPECT_EQ(tray.BalloonText(), QString(255, 'x'));
  // Hiding the balloon also clears the stored text.
  tray.HideBalloonHint();
  EXPECT_EQ(tray.BalloonText(), QString());
}

TEST(UltraTrayIcon, ClickedNoticeLeavesTheHiddenWindowInTheTray) {
  QWidget window;
  window.show();
  TUltraTrayIcon tray(nullptr, kNewShell);
  tray.SetMainWindow(&window);
  tray.Loaded();
  // The window goes to the tray first, so a restore triggered by the notice click would show up as
  // a visible window.
  tray.MinimizeApp();
  tray.ShowBalloonHint("Done", "A download finished", 10, 1);
  // Emitting messageClicked directly stands in for the user clicking the balloon.
  emit tray.SystemIcon()->messageClicked();
  EXPECT_FALSE(window.isVisible()) << "only the icon's own clicks restore the window";
  EXPECT_TRUE(tray.IconVisible());
}

TEST(UltraTrayIcon, IconIsAddedOnLoadAndAgainAfterShellRestartWhenEnabled) {
  TUltraTrayIcon tray(nullptr, kNewShell);
  EXPECT_TRUE(tray.Enabled());
  EXPECT_FALSE(tray.IconVisible()); // not added by the constructor
  tray.Loaded();
  EXPECT_TRUE(tray.IconVisible());

  tray.RemoveIcon(); // the notification area went away with its host
  tray.ShellRestarted();
  EXPECT_TRUE(tray.IconVisible());

  // Disabling removes the icon at once, and a later shell restart must not add it back.
  tray.SetEnabled(false);
  EXPECT_FALSE(tray.IconVisible());
  tray.ShellRestarted();
  EXPECT_FALSE(tray.IconVisible());
  EXPECT_FALSE(tray.Enabled());
}

TEST(UltraTrayIcon, WithoutTrayTheWindowStaysAndRestores) {
  QWidget window;
  window.show();
  TUltraTrayIcon tray(nullptr, kNoTray);
  tray.SetMainWindow(&window);
  tray.Loaded();
  EXPECT_FALSE(tray.Enabled());
  EXPECT_FALSE(tray.IconVisible());

  // With no tray, minimising keeps the window visible, and RestoreApp must clear the minimised
  // state rather than only show the window.
  window.showMinimized();
  EXPECT_TRUE(window.isVisible()); // still on the taskbar
  tray.RestoreApp();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

TEST(UltraTrayIcon, RightClickShowsMenuAndBlocksRestoreWhileItShows) {
  QWidget window;
  QMenu menu;
  menu.addAction("Quit");
  TUltraTrayIcon tray(nullptr, kNewShell);
  tray.SetMainWindow(&window);
  tray.SetPopupMenu(&menu);
  tray.Loaded();
  int restores = 0;
  // Counts each call so the blocked double click can be told apart from the later one that
  // restores.
  tray.OnRestoreApp = [&](TUltraTrayIcon *) { ++restores; };

  // Context activation is the right click; it must pop up the menu that SetPopupMenu handed over.
  emit tray.SystemIcon()->activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(menu.isVisible());
  EXPECT_TRUE(tray.PopupShowing());

  emit tray.SystemIcon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(restores, 0);
  EXPECT_FALSE(window.isVisible());

  // Once the menu closes, PopupShowing turns false, so the next double click restores and shows
  // the window, which was never shown before.
  menu.hide();
  EXPECT_FALSE(tray.PopupShowing());
  emit tray.SystemIcon()->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(restores, 1);
  EXPECT_TRUE(window.isVisible());
}

TEST(UltraTrayIcon, LeftClickIsAPressAndAReleaseOnly) {
  // Restoring on each kind of click in turn: a left click restores only as a press or a
  // release, never as a double click.
  const struct {
    TUltraTrayIconClicks RestoreOn;
    bool Restores;
  } cases[] = {{ticLeftClick, true},
               {ticLeftClickUp, true},
               {ticLeftDblClick, false},
               {ticRightClick, false},
               {ticRightClickUp, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.RestoreOn));
    QWidget window;
    window.show();
    TUltraTrayIcon tray(nullptr, kNewShell);
    tray.SetMainWindow(&window);
    // RestoreOn picks which kind of click brings the window back.
    tray.RestoreOn = c.RestoreOn;
    tray.Loaded();
    tray.MinimizeApp();
    // The tray receives a plain Trigger activation, and the cases expect it to count as a left
    // press or release but never as a double click or a right click.
    emit tray.SystemIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(window.isVisible(), c.Restores);
  }
}

TEST(UltraTrayIcon, MinimisingHidesWindowOnceWithoutRecursion) {
  QWidget window;
  window.show();
  TUltraTrayIcon tray(nullptr, kNewShell);
  tray.SetMainWindow(&window);
  tray.Loaded();
  int minimized = 0;
  tray.OnMinimizeApp = [&](TUltraTrayIcon *) { ++minimized; };

  tray.MinimizeApp();
  EXPECT_EQ(minimized, 1);
  EXPECT_FALSE(window.isVisible());

  tray.RestoreApp();
  EXPECT_TRUE(window.isVisible());
  window.showMinimized(); // the user minimises the window
  // The tray reacts to the window's own minimise only through the event loop, so the test waits
  // for the second hook call.
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return minimized == 2; }));
  EXPECT_FALSE(window.isVisible());
  // Draining pending events would surface a third call if hiding the window fed back into another
  // minimise.
  QApplication::processEvents();
  EXPECT_EQ(minimized, 2);
}

// A window sent to the tray, or hidden by its owner before the tray is told, is hidden and
// not minimised as well: a minimised hidden window would show again iconified.
TEST(UltraTrayIcon, AWindowHiddenToTheTrayIsNotMinimisedAndShowsAgainAsItWas) {
  const struct {
    const char *What;
    TUltraTrayShell Shell;
    bool HiddenByOwner;
  } cases[] = {{"tray", kNewShell, false},
               {"tray, hidden by its owner", kNewShell, true},
               {"no tray, hidden by its owner", kNoTray, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    QWidget window;
    window.show();
    TUltraTrayIcon tray(nullptr, c.Shell);
    tray.SetMainWindow(&window);
    tray.Loaded();
    int minimized = 0;
    tray.OnMinimizeApp = [&](TUltraTrayIcon *) { ++minimized; };
    // The window is hidden first, yet MinimizeApp must still run the hook exactly once.
    if (c.HiddenByOwner)
      window.hide();
    tray.MinimizeApp();
    EXPECT_EQ(minimized, 1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);

    tray.RestoreApp();
    // Lets any deferred state change land before the window is checked after restoring.
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(minimized, 1);
  }
}

TEST(UltraTrayIcon, AnimationWrapsToFirstImage) {
  TUltraTrayIcon tray(nullptr, kNewShell);
  tray.Icons = {Colored(Qt::red), Colored(Qt::green), Colored(Qt::blue)};
  // Starting on the last of the three images means the first step has to wrap round to index 0.
  tray.SetIconIndex(2);
  tray.Loaded();
  tray.SetInterval(50);
  tray.SetAnimate(true);
  // The first step from the last image, caught long before a second one could follow.
  int firstStep = -1;
  EXPECT_TRUE(ZydTest::SpinUntil([&] {
    if (tray.IconIndex() != 2) {
      firstStep = tray.IconIndex();
      // Animation stops at the first change, so a second step cannot move the index past 0 before
      // it is read.
      tray.SetAnimate(false);
    }
    return firstStep >= 0;
  }));
  EXPECT_EQ(firstStep, 0);
  // The icon on show must be the same QIcon as Icons[0], not a copy with a different cache key.
  EXPECT_EQ(tray.ShownIcon().cacheKey(), tray.Icons[0].cacheKey());
}

TEST(UltraTrayIcon, SessionEndRunsOnceAndRemovesTheIcon) {
  TUltraTrayIcon tray(nullptr, kNewShell);
  tray.Loaded();
  int ended = 0;
  tray.OnEndSession = [&](TUltraTrayIcon *) { ++ended; };
  EXPECT_TRUE(tray.IconVisible());
  // A single EndSession call runs OnEndSession once and takes the icon out of the tray.
  tray.EndSession();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(tray.IconVisible());
}

TEST(UltraTrayIcon, TerminateAndInterruptSignalsEndTheSession) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Records the handler in place before any tray exists, so it can be compared after the tray is
    // destroyed.
    struct sigaction before = {};
    ::sigaction(signal, nullptr, &before);
    {
      TUltraTrayIcon tray(nullptr, kNewShell);
      tray.Loaded();
      int ended = 0;
      tray.OnEndSession = [&](TUltraTrayIcon *) { ++ended; };
      ::kill(::getpid(), signal);
      // The signal is handled through the event loop, so the test spins until the hook has run.
      EXPECT_TRUE(ZydTest::SpinUntil([&] { return ended == 1; }));
      EXPECT_FALSE(tray.IconVisible());
    }
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler); // handed back when the last icon goes
  }
}
