// The built program on a virtual X server under openbox (scripts/xvfb-test): it starts and
// shows its main window; closing the window hides it while the program runs on, and the
// mini player (360 x 36) shows in its place until the window comes back; a second
// copy brings it back and ends at once without a window of its own; anything else written
// to the single-instance socket is ignored; SIGTERM saves and ends the program with exit
// code 0, also while a start-up warning is open; after a hidden start the mini player brings
// the main window back alone; after a run no file or folder of its folder is open to the
// group or others; its sockets go with a clean end, and those of a killed copy stop no start.
#include "support/QtPrinters.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"
#include "support/XWindows.h"

#include "Components/Platform/SingleInstance.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the event comes.
constexpr int kWaitMs = 120000;

class ZydPlayerRun : public ::testing::Test {
protected:
  std::unique_ptr<QProcess> Start() { return Start(home.Path()); }
  // The program with its home in Folder, given Arguments.
  std::unique_ptr<QProcess> Start(const QString &folder, const QStringList &arguments = {}) {
    auto process = std::make_unique<QProcess>();
    // The browser opens its home page at start, which goes to a proxy address where nothing
    // listens.
    QProcessEnvironment environment = ZydTest::ProgramEnvironment(folder);
    // The program's runtime folder is then its home's "Runtime/", which the tests look into.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(ZYD_PLAYER_EXE, arguments);
    EXPECT_TRUE(process->waitForStarted(kWaitMs));
    return process;
  }

  // The program's main window once it is shown; 0 when it ended or never showed one.
  xcb_window_t WaitForWindow(QProcess &process) {
    xcb_window_t window = 0;
    (void)QTest::qWaitFor(
        [&] {
          const QList<xcb_window_t> windows =
              x.WindowsTitled(process.processId(), QStringLiteral("Zyd Media Player"));
          window = windows.isEmpty() ? xcb_window_t(0) : windows.first();
          return window != 0 || process.state() == QProcess::NotRunning;
        },
        kWaitMs);
    return window;
  }

  // Waits until the process has no managed (mapped) main window left and shows the mini
  // player alone; true when it is still running then.
  bool WaitUnmapped(QProcess &process) {
    return QTest::qWaitFor(
               [&] {
                 return OnlyTheMiniPlayer(process) || process.state() == QProcess::NotRunning;
               },
               kWaitMs) &&
           process.state() == QProcess::Running;
  }

  bool OnlyTheMiniPlayer(QProcess &process) {
    const QList<xcb_window_t> windows = x.WindowsOf(process.processId());
    return windows.size() == 1 && x.Size(windows.first()) == QSize(360, 36);
  }

  // A second copy: true when it ended with code 0 without showing a window.
  bool SecondStartHandsOver() {
    auto second = Start();
    bool showed = false;
    (void)QTest::qWaitFor(
        [&] {
          showed |= !x.WindowsOf(second->processId()).isEmpty();
          return second->state() == QProcess::NotRunning;
        },
        kWaitMs);
    return second->state() == QProcess::NotRunning && second->exitStatus() == QProcess::NormalExit &&
           second->exitCode() == 0 && !showed;
  }

  // SIGTERM; true when the process then ended normally with code 0.
  static bool TerminateAndWait(QProcess &process) {
    process.terminate();
    return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

  QString SocketName() const {
    return Platform::SingleInstance("Zyd Media Player", home.Path()).ServerName();
  }

  // The sockets in the program's home and below, relative to it.
  QStringList Sockets() const {
    QStringList found;
    QDirIterator it(home.Path(), QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      struct stat info = {};
      if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        found << path.mid(home.Path().size() + 1);
    }
    found.sort();
    return found;
  }

  ZydTest::TempDir home;
  ZydTest::XClients x;
};

} // namespace

TEST_F(ZydPlayerRun, CloseHidesASecondStartShowsAndSigtermSavesAndEnds) {
  ASSERT_TRUE(x.Connected());
  auto first = Start();
  const xcb_window_t window = WaitForWindow(*first);
  ASSERT_NE(window, 0u) << "the program showed no window";
  EXPECT_EQ(x.Title(window), "Zyd Media Player");

  // The close box hides the window; the program runs on.
  x.Close(window);
  ASSERT_TRUE(WaitUnmapped(*first));

  // A second copy with the same per-user folder hands over, ends and shows nothing; the
  // first maps its window again.
  EXPECT_TRUE(SecondStartHandsOver());
  EXPECT_NE(WaitForWindow(*first), 0u);
  EXPECT_EQ(first->state(), QProcess::Running);

  // SIGTERM: the window's state is saved, the program ends with 0.
  EXPECT_TRUE(TerminateAndWait(*first));
  const QString settings = home.File("Settings.ini");
  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("[MainFormState]"));
  struct stat info = {};
  ASSERT_EQ(::stat(QFile::encodeName(settings).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The lock went with the first copy: a new start is a first copy again at once.
  auto again = Start();
  ASSERT_NE(WaitForWindow(*again), 0u) << "the new start showed no window";
  EXPECT_TRUE(TerminateAndWait(*again));
}

TEST_F(ZydPlayerRun, AnythingElseOnTheSocketLeavesTheWindowHidden) {
  ASSERT_TRUE(x.Connected());
  auto first = Start();
  const xcb_window_t window = WaitForWindow(*first);
  ASSERT_NE(window, 0u);
  x.Close(window);
  ASSERT_TRUE(WaitUnmapped(*first));

  // A stream of garbage: the program drops the connection.
  QLocalSocket garbage;
  garbage.connectToServer(SocketName());
  ASSERT_TRUE(garbage.waitForConnected(kWaitMs));
  garbage.write(QByteArray(64 * 1024, '\x7f'));
  garbage.flush();
  EXPECT_TRUE(garbage.state() == QLocalSocket::UnconnectedState ||
              garbage.waitForDisconnected(kWaitMs));
  // A request cut in half.
  QLocalSocket half;
  half.connectToServer(SocketName());
  ASSERT_TRUE(half.waitForConnected(kWaitMs));
  half.write("ProgramReSh");
  half.flush();
  half.disconnectFromServer();
  // A connection held open while the rest goes on.
  QLocalSocket held;
  held.connectToServer(SocketName());
  ASSERT_TRUE(held.waitForConnected(kWaitMs));

  EXPECT_TRUE(OnlyTheMiniPlayer(*first));
  // Still responsive: a real second start brings the window back.
  EXPECT_TRUE(SecondStartHandsOver());
  EXPECT_NE(WaitForWindow(*first), 0u);
  EXPECT_TRUE(TerminateAndWait(*first));
}

// A folder another program left open (folders 0755, files 0644): after a start and a stop
// of the program, it and everything in it, what the program wrote too, is the user's alone.
TEST_F(ZydPlayerRun, EveryFileOfItsFolderIsTheUsersAloneAfterARun) {
  ASSERT_TRUE(x.Connected());
  for (const char *file : {"ZydPlayer.ini", "Librarys/notes.txt", "Caches/old.tmp",
                           "Languages/English/Engines/readme.txt"})
    ASSERT_TRUE(ZydTest::WriteAll(home.File(file), "x"));
  const auto entries = [this] {
    QStringList found{home.Path()};
    QDirIterator it(home.Path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      found << it.next();
    return found;
  };
  const auto mode = [](const QString &path) {
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode;
  };
  for (const QString &entry : entries())
    ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), QFileInfo(entry).isDir() ? 0755 : 0644), 0);

  auto run = Start();
  ASSERT_NE(WaitForWindow(*run), 0u) << "the program showed no window";
  EXPECT_TRUE(TerminateAndWait(*run));
  QStringList open;
  for (const QString &entry : entries())
    if (!S_ISLNK(mode(entry)) && (mode(entry) & 077) != 0)
      open << QStringLiteral("%1 %2").arg(entry).arg(mode(entry) & 07777, 4, 8, QLatin1Char('0'));
  EXPECT_EQ(open, QStringList());
  // What the program wrote is among them: its settings, its library and its lock.
  EXPECT_TRUE(QFile::exists(home.File("Settings.ini")));
  EXPECT_TRUE(QFileInfo(home.File("Librarys")).isDir());
  EXPECT_GT(entries().size(), 8);
}

// A damaged list in the home makes the start warn before the main window shows. SIGTERM
// while that warning is open (a logout, a service manager) ends the program at once: the
// warning closes unanswered, no later warning and no main window show, and what the start
// loaded is saved (the damaged copy stays aside, the list is written anew, the window's
// state is stored). The next start asks nothing, and SIGTERM after it ends it as well.
TEST_F(ZydPlayerRun, SigtermWhileAStartWarningIsOpenEndsTheProgramWithItsFilesSaved) {
  ASSERT_TRUE(x.Connected());
  const struct {
    const char *what;
    QStringList damaged;
  } cases[] = {
      {"the now-playing list", {"Playlist.dat"}},
      // The downloads' warning comes first; the now-playing list's would follow.
      {"both lists", {"DownloadingItems.dat", "Playlist.dat"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ZydTest::TempDir folder;
    for (const QString &file : c.damaged)
      ASSERT_TRUE(ZydTest::WriteAll(folder.File(file), "abc")); // shorter than its first number
    auto run = Start(folder.Path());
    xcb_window_t warning = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QList<xcb_window_t> windows = x.WindowsOf(run->processId());
          warning = windows.isEmpty() ? xcb_window_t(0) : windows.first();
          return warning != 0 || run->state() == QProcess::NotRunning;
        },
        kWaitMs));
    ASSERT_NE(warning, 0u) << "the program ended without a warning";
    EXPECT_TRUE(x.OfType(warning, "_NET_WM_WINDOW_TYPE_DIALOG"));

    // Until the end, nothing but that warning shows.
    // The warning was seen before the stop; a quick end can leave no later look at it.
    run->terminate();
    QList<xcb_window_t> shown{warning};
    (void)QTest::qWaitFor(
        [&] {
          for (xcb_window_t window : x.WindowsOf(run->processId()))
            if (!shown.contains(window))
              shown << window;
          return run->state() == QProcess::NotRunning;
        },
        kWaitMs);
    ASSERT_EQ(run->state(), QProcess::NotRunning) << x.Describe().toStdString();
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run->exitCode(), 0);
    EXPECT_EQ(shown, QList<xcb_window_t>{warning});

    for (const QString &file : c.damaged) {
      EXPECT_EQ(ZydTest::ReadAll(folder.File(file + ".damaged")), "abc") << file.toStdString();
      EXPECT_TRUE(QFile::exists(folder.File(file))) << file.toStdString();
      EXPECT_NE(ZydTest::ReadAll(folder.File(file)), "abc") << file.toStdString();
    }
    EXPECT_TRUE(ZydTest::ReadAll(folder.File("Settings.ini")).contains("[MainFormState]"));

    // What the stop saved reads back: the next start shows its main window straight away.
    auto again = Start(folder.Path());
    const xcb_window_t window = WaitForWindow(*again);
    ASSERT_NE(window, 0u) << "the next start showed no window";
    EXPECT_FALSE(x.OfType(window, "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_EQ(x.WindowsOf(again->processId()), QList<xcb_window_t>{window});
    EXPECT_TRUE(TerminateAndWait(*again));
  }
}

// Damaged lists (4 MiB of random bytes each) in a home the user may not write: they cannot
// be set aside, and the start says so, the downloads' warning first, then the now-playing
// list's, before the main window shows. While the home stays so, the end (SIGTERM) saves
// nothing over them: each stays whole where it was. Made writable while the program runs,
// the home takes new lists at the end, and the damaged ones are kept aside, whole.
TEST_F(ZydPlayerRun, DamagedListsInAHomeThatCannotBeWrittenAreToldAndNeverSavedOver) {
  ASSERT_TRUE(x.Connected());
  const QStringList lists{"DownloadingItems.dat", "Playlist.dat"};
  for (const bool madeWritable : {false, true}) {
    SCOPED_TRACE(madeWritable ? "made writable while it runs" : "never writable");
    ZydTest::TempDir folder, runtime;
    QHash<QString, QByteArray> damaged;
    for (const QString &file : lists) {
      QByteArray bytes(4 << 20, Qt::Uninitialized);
      for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
      damaged[file] = bytes;
      ASSERT_TRUE(ZydTest::WriteAll(folder.File(file), bytes));
    }
    ZydTest::ReadOnlyFolder home(folder.Path());
    if (!home.Bound())
      GTEST_SKIP() << "needs a read-only folder: " << home.Why().toStdString();
    // The user's runtime folder, where the program's sockets go, stays writable.
    ASSERT_TRUE(QFile::setPermissions(runtime.Path(), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner));
    QProcessEnvironment environment = ZydTest::ProgramEnvironment(folder.Path());
    environment.insert("XDG_RUNTIME_DIR", runtime.Path());
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(ZYD_PLAYER_EXE, {});
    ASSERT_TRUE(run.waitForStarted(kWaitMs));

    // Each warning is closed as it shows, until the main window does.
    QList<xcb_window_t> warnings;
    xcb_window_t window = 0;
    (void)QTest::qWaitFor(
        [&] {
          for (xcb_window_t shown : x.WindowsOf(run.processId())) {
            if (!x.OfType(shown, "_NET_WM_WINDOW_TYPE_DIALOG")) {
              window = x.Title(shown) == "Zyd Media Player" ? shown : window;
            } else if (!warnings.contains(shown)) {
              warnings << shown;
              x.Close(shown);
            }
          }
          return window != 0 || run.state() == QProcess::NotRunning;
        },
        kWaitMs);
    ASSERT_NE(window, 0u) << "the main window never showed\n" << x.Describe().toStdString();
    EXPECT_EQ(warnings.size(), 2);
    for (const QString &file : lists) {
      EXPECT_EQ(ZydTest::ReadAll(folder.File(file)), damaged[file]) << file.toStdString();
      EXPECT_FALSE(QFile::exists(folder.File(file + ".damaged"))) << file.toStdString();
    }

    if (madeWritable)
      ASSERT_TRUE(home.SetWritable(true));
    EXPECT_TRUE(TerminateAndWait(run));
    for (const QString &file : lists) {
      SCOPED_TRACE(file.toStdString());
      if (madeWritable) {
        EXPECT_EQ(ZydTest::ReadAll(folder.File(file + ".damaged")), damaged[file]);
        EXPECT_TRUE(QFile::exists(folder.File(file)));
        EXPECT_NE(ZydTest::ReadAll(folder.File(file)), damaged[file]);
      } else {
        EXPECT_EQ(ZydTest::ReadAll(folder.File(file)), damaged[file]);
        EXPECT_FALSE(QFile::exists(folder.File(file + ".damaged")));
      }
    }
    EXPECT_EQ(QDir(folder.Path()).entryList({"*.zyd-save-*"}, QDir::Files | QDir::Hidden),
              QStringList());
  }
}

// A hidden start ("-s", as the log-in start runs the program) shows the mini player alone;
// its menu's Show Main Window brings the main window back with nothing beside it (no page
// of the main window as a window of its own), the first time and again after the close box
// hid it.
TEST_F(ZydPlayerRun, AfterAHiddenStartShowMainWindowShowsTheMainWindowAlone) {
  ASSERT_TRUE(x.Connected());
  auto run = Start(home.Path(), {QStringLiteral("-s")});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(WaitUnmapped(*run)) << x.Describe().toStdString();
    const xcb_window_t mini = x.WindowsOf(run->processId()).first();
    // The menu of the mini player's bar (right of the song's panel), its first entry.
    const QPoint bar = x.Origin(mini) + QPoint(x.Size(mini).width() - 12, 28);
    ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(bar.x()), QString::number(bar.y()),
                                  "click", "3"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.ShownWindowsOf(run->processId()).size() > 1; },
                                kWaitMs));
    // The pointer then leaves the mini player, whose bar it had opened to the search row.
    ASSERT_TRUE(ZydTest::Xdotool({"key", "Down", "Return", "mousemove", "1270", "1010"}));
    const xcb_window_t window = WaitForWindow(*run);
    ASSERT_NE(window, 0u) << x.Describe().toStdString();
    // The mini player goes once the main window shows; what was shown before it still is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !x.WindowsOf(run->processId()).contains(mini); },
                                kWaitMs));
    QStringList others;
    for (xcb_window_t shown : x.WindowsOf(run->processId()))
      if (shown != window)
        others << QStringLiteral("%1 %2x%3").arg(x.Title(shown)).arg(x.Size(shown).width()).arg(
                      x.Size(shown).height());
    EXPECT_EQ(others, QStringList());
    x.Close(window);
  }
  EXPECT_TRUE(TerminateAndWait(*run));
}

// The program's sockets (the single-instance one in its home, the companion link's in
// "Runtime/") go with its clean end. Those a killed copy left do not stop the next start:
// it shows its window, answers a second start, and leaves no socket at its end either.
TEST_F(ZydPlayerRun, ACleanEndLeavesNoSocketAndAKilledCopysSocketsStopNoStart) {
  ASSERT_TRUE(x.Connected());
  const QStringList listening = {QStringLiteral("Runtime/{EBF83D57-7CC2-443D-8EA3-73F696862864}.socket"),
                                 QFileInfo(SocketName()).fileName()};
  auto first = Start();
  ASSERT_NE(WaitForWindow(*first), 0u) << "the program showed no window";
  EXPECT_EQ(Sockets(), listening);
  EXPECT_TRUE(TerminateAndWait(*first));
  EXPECT_EQ(Sockets(), QStringList());

  auto killed = Start();
  ASSERT_NE(WaitForWindow(*killed), 0u) << "the program showed no window";
  killed->kill();
  ASSERT_TRUE(killed->waitForFinished(kWaitMs));
  ASSERT_EQ(Sockets(), listening) << "a killed copy removes nothing";

  auto next = Start();
  const xcb_window_t window = WaitForWindow(*next);
  ASSERT_NE(window, 0u) << "the start after the kill showed no window";
  x.Close(window);
  ASSERT_TRUE(WaitUnmapped(*next));
  EXPECT_TRUE(SecondStartHandsOver());
  EXPECT_NE(WaitForWindow(*next), 0u);
  EXPECT_EQ(Sockets(), listening);
  EXPECT_TRUE(TerminateAndWait(*next));
  EXPECT_EQ(Sockets(), QStringList());
}
