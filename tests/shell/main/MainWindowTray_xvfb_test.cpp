// The main window going out of sight and coming back on a virtual X server under openbox
// (scripts/xvfb-test), on a desktop without a notification area (as a bare window manager
// or a stock GNOME desktop) and on one with it (a FakeTray owns the screen's tray selection,
// as a desktop's panel does), driven through the window manager, the real keyboard and the
// real pointer. Without a tray: the close box and Alt+F4 show the mini player with a note
// beside it that says where the program went and how to come back; a download that
// finishes meanwhile is told beside it too; hiding the mini player while the main window is
// away brings the main window back. With a tray the program goes to the tray: the notices
// are the tray's balloons, and the mini player hides alone.
#include "shell/MainWindowBaseTestSupport.h"

#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraPassingNote.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "app/ZydDownloads.h"
#include "online/search/VynOnlineSongItems.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the state comes.
constexpr int kWaitMs = 120000;

struct TDesktop {
  const char *Name;
  bool Tray;
};

// A way a person takes to a command, named for the failure message.
struct TRoad {
  const char *Name;
  std::function<void()> Take;
};

class MainWindowTrayX : public ZydTest::MainWindowBaseTest,
                        public testing::WithParamInterface<TDesktop> {
protected:
  void SetUp() override {
    MainWindowBaseTest::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    if (GetParam().Tray) {
      tray = std::make_unique<ZydTest::FakeTray>();
      ASSERT_TRUE(tray->Owned());
    }
    // Qt hears of a tray that came or went through its events.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QSystemTrayIcon::isSystemTrayAvailable() == GetParam().Tray; }, kWaitMs));
  }
  void TearDown() override {
    MainWindowBaseTest::TearDown();
    tray.reset();
  }

  // The main window shown and active; its mini player.
  void ShowMainWindow() {
    MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ActivateMainWindow();
    ASSERT_EQ(TrayIcon().Shell().Available, GetParam().Tray);
  }
  void ActivateMainWindow() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kWaitMs));
  }
  TfmMiniPlayCenter &Mini() const { return *Centres().MiniPlayCenter; }
  TUltraTrayIcon &TrayIcon() const { return *window->TrayIcon(); }
  TUltraPassingNote &Note() const { return *fmGlobalResource->Notifier()->PassingNote(); }
  // Qt's balloon at the tray icon, while it shows.
  static QWidget *Balloon() {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->inherits("QBalloonTip") && top->isVisible())
        return top;
    return nullptr;
  }
  static bool BalloonShown() { return Balloon() != nullptr; }

  // The main window goes out of sight through Road; the mini player shows instead.
  void HideMainWindow(const std::function<void()> &road) {
    road();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->isVisible() && Mini().isVisible(); }, kWaitMs))
        << x.Describe().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Mini()));
    ASSERT_NO_FATAL_FAILURE(WaitPlaced(Mini()));
  }
  // Where the window shows on the screen, as the X server has it.
  QPoint OnScreen(const QWidget &window) { return x.Origin(xcb_window_t(window.winId())); }
  // Waits until the window lies on the screen where it was put: the window manager has
  // placed it.
  void WaitPlaced(const QWidget &widget) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return OnScreen(widget) == widget.geometry().topLeft(); },
                                kWaitMs))
        << x.Describe().toStdString();
  }
  // Moves the real pointer to At (in Widget) and clicks Button there.
  bool ClickAt(const QWidget &widget, const QPoint &at, int button = 1) {
    const QPoint point = OnScreen(*widget.window()) + widget.mapTo(widget.window(), at);
    return ZydTest::Xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()),
                             "click", QString::number(button)});
  }
  // Alt+F4 on the active main window: the window manager closes it.
  void AltF4() {
    ASSERT_NO_FATAL_FAILURE(ActivateMainWindow());
    ASSERT_TRUE(ZydTest::Xdotool({"key", "alt+F4"}));
  }

  // A right click on the mini player's song panel, then a click on Item in its menu.
  void ChooseInMiniPlayersMenu(QAction *item) {
    ASSERT_TRUE(ClickAt(*Mini().pnlSongInfo, Mini().pnlSongInfo->rect().center(), 3));
    QMenu *menu = Mini().pmMiniPlayer;
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, kWaitMs))
        << x.Describe().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_NO_FATAL_FAILURE(WaitPlaced(*menu));
    ASSERT_TRUE(ClickAt(*menu, menu->actionGeometry(item).center()));
  }

  // The note shows as a window of its own on the screen, right below the mini player.
  void ExpectNoteBesideTheMiniPlayer() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return Note().isVisible(); }, kWaitMs));
    EXPECT_TRUE(Note().Beside());
    EXPECT_TRUE(
        x.ShownWindowsOf(QCoreApplication::applicationPid()).contains(xcb_window_t(Note().winId())))
        << x.Describe().toStdString();
    ASSERT_NO_FATAL_FAILURE(WaitPlaced(Note()));
    const QPoint mini = OnScreen(Mini()), note = OnScreen(Note());
    EXPECT_EQ(note.y(), mini.y() + Mini().height() + TUltraPassingNote::kStandInGap);
    EXPECT_EQ(note.x() + Note().width(), mini.x() + Mini().width());
    EXPECT_FALSE(Note().hasFocus());
  }

  // A download job for Title from the loopback server, started: the download road from the
  // job's start to its finish.
  void DownloadSong(const QString &title, const QString &folder) {
    Settings().DownloadSet->DownloadTargetFolder = folder + "/";
    Settings().DownloadSet->PlayWhenDownloadComplete = false;
    const QString path = "/" + title + ".mp3";
    site.Handle(path.toUtf8(), [](const ZydTest::HttpLogEntry &) {
      ZydTest::HttpReply reply;
      reply.Body = QByteArray(20000, 'd');
      reply.Ranges = true;
      return reply;
    });
    TVynOnlineSongLinkDataItem record;
    record.AddUrl(site.Url(path), site.Url(path), 0, 1);
    record.SongTitle = title;
    record.SearchKeyText = title;
    TZydDownloads &jobs = services->Downloads();
    jobs.SetNextDownloadNames("Lanterns", "", title);
    const quint64 id = jobs.AddDownloadJob(record);
    jobs.SetJobTargetPath(id, jobs.TargetPathFor(record));
    jobs.StartJob(id);
  }

  std::unique_ptr<ZydTest::FakeTray> tray;
  ZydTest::XClients x;
};

const QString kStillRunning = "Zyd Media Player is still running";

// The close box (the window manager's close, as its button asks it) and Alt+F4 hide the main
// window behind the mini player, with the notice of where it went at that moment: without
// a tray it speaks of the mini player and shows beside it; with one it is the tray's
// balloon. Show Main Window in the mini player's menu brings the window back, and the note
// seen beside the mini player goes with it.
TEST_P(MainWindowTrayX, TheCloseBoxAndAltF4SayWhereTheProgramWentAsItHides) {
  ZydTest::Watchdog watchdog(300s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  const TRoad roads[] = {{"Alt+F4", [&] { AltF4(); }},
                         {"the close box", [&] { x.Close(xcb_window_t(window->winId())); }}};
  for (const TRoad &road : roads) {
    SCOPED_TRACE(road.Name);
    Notices.clear();
    ASSERT_NO_FATAL_FAILURE(HideMainWindow(road.Take));
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0].Title, kStillRunning);
    if (GetParam().Tray) {
      EXPECT_EQ(TrayIcon().BalloonTitle(), kStillRunning);
      EXPECT_TRUE(
          TrayIcon().BalloonText().startsWith("The main window has been hidden to the tray icon."))
          << TrayIcon().BalloonText().toStdString();
      EXPECT_TRUE(QTest::qWaitFor([] { return BalloonShown(); }, kWaitMs));
      EXPECT_FALSE(Note().isVisible());
    } else {
      ASSERT_NO_FATAL_FAILURE(ExpectNoteBesideTheMiniPlayer());
      EXPECT_FALSE(BalloonShown());
      EXPECT_EQ(Note().Text(), kStillRunning +
                                   "\nThe main window is hidden; the program goes on in "
                                   "the mini player. To bring the main window back, "
                                   "right-click the mini player and choose Show Main "
                                   "Window. To quit, choose Exit to System in the main "
                                   "menu (the ☰ button at the top left of the main "
                                   "window).");
      EXPECT_TRUE(Note().HideTimer()->isActive());
    }

    ASSERT_NO_FATAL_FAILURE(ChooseInMiniPlayersMenu(Mini().actRestore));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->isVisible() && !Mini().isVisible(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(Note().isVisible());
  }
}

// A download that finishes while the main window is away is told where the person looks:
// without a tray beside the mini player ("Song is downloaded", the song), with a tray in
// its balloon. The main window stays away.
TEST_P(MainWindowTrayX, ADownloadThatFinishesWhileTheMainWindowIsAwayIsToldWhereItIsSeen) {
  ZydTest::Watchdog watchdog(300s);
  ZydTest::TempDir downloads;
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ASSERT_NO_FATAL_FAILURE(HideMainWindow([&] { AltF4(); }));
  Notices.clear();
  DownloadSong("Dawn", downloads.Path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Notices.isEmpty(); }, kWaitMs));
  const QString title = "Song is downloaded", text = "Lanterns - Dawn\n\nYou can listen it now!";
  EXPECT_EQ(Notices[0].Title, title);
  EXPECT_EQ(Notices[0].Text, text);
  if (GetParam().Tray) {
    EXPECT_EQ(TrayIcon().BalloonTitle(), title);
    EXPECT_EQ(TrayIcon().BalloonText(), text);
    EXPECT_TRUE(QTest::qWaitFor([] { return BalloonShown(); }, kWaitMs));
    EXPECT_FALSE(Note().isVisible());
  } else {
    ASSERT_NO_FATAL_FAILURE(ExpectNoteBesideTheMiniPlayer());
    ASSERT_FALSE(Note().Notices().isEmpty());
    EXPECT_EQ(Note().Notices().last().Title, title);
    EXPECT_EQ(Note().Notices().last().Text, text);
  }
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(Mini().isVisible());
}

// Hide Mini Player in its menu, or its close through the window manager, while the main
// window is away: without a tray the main window comes back, so the program never leaves the
// screen; with a tray the mini player hides alone and the tray icon stays, whose double
// click brings the main window back. A mini player closed for good still shows when the
// main window goes where no tray is.
TEST_P(MainWindowTrayX, HidingTheMiniPlayerWhileTheMainWindowIsAwayLeavesAWayBack) {
  ZydTest::Watchdog watchdog(300s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  const TRoad roads[] = {
      {"Hide Mini Player", [&] { ChooseInMiniPlayersMenu(Mini().actMinimize); }},
      {"the window manager's close", [&] { x.Close(xcb_window_t(Mini().winId())); }}};
  for (const TRoad &road : roads) {
    SCOPED_TRACE(road.Name);
    Control("actShowMiniPlayer")->trigger(); // wanted again after a close
    ASSERT_NO_FATAL_FAILURE(HideMainWindow([&] { AltF4(); }));
    road.Take();
    if (!GetParam().Tray) {
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return window->isVisible() && !Mini().isVisible(); }, kWaitMs))
          << x.Describe().toStdString();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
      EXPECT_TRUE(
          x.WindowsOf(QCoreApplication::applicationPid()).contains(xcb_window_t(window->winId())));
      EXPECT_FALSE(Note().isVisible());
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Mini().isVisible(); }, kWaitMs));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(TrayIcon().IconVisible());
    // The icon as the tray shows it.
    QWidget *icon = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->inherits("QSystemTrayIconSys"))
        icon = top;
    ASSERT_NE(icon, nullptr);
    const QPoint at = OnScreen(*icon) + icon->rect().center();
    ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()),
                                  "click", "--repeat", "2", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, kWaitMs))
        << x.Describe().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The last road closed the mini player for good: the main window's next close shows it
  // all the same where no tray is, since it is then the way back; with a tray it stays hidden.
  ASSERT_FALSE(Mini().VisibleWanted());
  if (!GetParam().Tray) {
    ASSERT_NO_FATAL_FAILURE(HideMainWindow([&] { AltF4(); }));
    return;
  }
  Notices.clear();
  ASSERT_NO_FATAL_FAILURE(AltF4());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !window->isVisible() && Notices.size() == 1; }, kWaitMs));
  EXPECT_FALSE(Mini().isVisible());
  EXPECT_TRUE(TrayIcon().IconVisible());
}

INSTANTIATE_TEST_SUITE_P(Desktops, MainWindowTrayX,
                         testing::Values(TDesktop{"NoTray", false}, TDesktop{"Tray", true}),
                         [](const testing::TestParamInfo<TDesktop> &info) {
                           return info.param.Name;
                         });

} // namespace
