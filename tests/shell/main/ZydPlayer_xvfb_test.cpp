// The built program on a virtual X server under openbox (scripts/xvfb-test): it starts and
// shows its main window; closing the window hides it while the program runs on, and the
// mini player (360 x 36) shows in its place until the window comes back; a second
// copy brings it back and ends at once without a window of its own; anything else written
// to the single-instance socket is ignored; SIGTERM saves and ends the program with exit
// code 0; after a run no file or folder of its folder is open to the group or others.
#include "support/TestEnvironment.h"
#include "support/XWindows.h"

#include "Components/Platform/SingleInstance.h"

#include <QDirIterator>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the event comes.
constexpr int kWaitMs = 120000;

class ZydPlayerRun : public ::testing::Test {
protected:
  std::unique_ptr<QProcess> Start() {
    auto process = std::make_unique<QProcess>();
    // The browser opens its home page at start, which goes to a proxy address where nothing
    // listens.
    process->setProcessEnvironment(ZydTest::ProgramEnvironment(home.Path()));
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(ZYD_PLAYER_EXE, {});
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
