#include "Components/Platform/SingleInstance.h"
#include "support/OpenWatch.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::SingleInstance;

namespace {

const QString kName = QStringLiteral("Zyd Media Player");

// Runs this test program again as a probe copy in the given mode over the given folder.
void StartProbe(QProcess &probe, const QString &mode, const QString &folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZYD_SI_PROBE", mode);
  env.insert("ZYD_SI_FOLDER", folder);
  probe.setProcessEnvironment(env);
  probe.start(
      QCoreApplication::applicationFilePath(),
      {"--gtest_filter=SingleInstanceProbe.DISABLED_Run", "--gtest_also_run_disabled_tests"});
}

// Serves events until the process ends; false after TimeoutMs.
bool RunUntilFinished(QProcess &process, int timeoutMs) {
  if (process.state() == QProcess::NotRunning)
    return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  timer.start(timeoutMs);
  loop.exec();
  return process.state() == QProcess::NotRunning;
}

} // namespace

// The other copy of the two-process tests; it runs only when started by them.
TEST(SingleInstanceProbe, DISABLED_Run) {
  QString mode = qEnvironmentVariable("ZYD_SI_PROBE");
  SingleInstance instance(kName, qEnvironmentVariable("ZYD_SI_FOLDER"));
  if (mode == "second") {
    bool another = instance.IsAnotherInstance();
    bool sent = another && instance.SendToFirst("ProgramReShowWindow", 10000);
    std::printf("another=%d sent=%d\n", int(another), int(sent));
  } else if (mode == "start" || mode == "start-briefly") {
    // A later copy's start: the request handed over, or the lock taken.
    // "start-briefly": a copy that waits a moment at most for one that does not listen.
    const auto handOver =
        instance.HandToFirst("ProgramReShowWindow", 10000, mode == "start" ? 60000 : 200);
    std::printf("%s holding=%d\n",
                handOver == SingleInstance::THandOver::Taken     ? "taken"
                : handOver == SingleInstance::THandOver::Handled ? "handled"
                                                                 : "unanswered",
                int(instance.Holding()));
  } else if (mode == "hold") {
    ASSERT_FALSE(instance.IsAnotherInstance());
    std::printf("HOLDING\n");
    std::fflush(stdout);
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // killed long before
    loop.exec();
  }
  std::fflush(stdout);
}

TEST(SingleInstance, SecondCopyHandsReShowToFirstAndEnds) {
  ZydTest::TempDir folder;
  SingleInstance first(kName, folder.Path());
  ASSERT_FALSE(first.IsAnotherInstance());
  QStringList received;
  first.OnMessage = [&](const QString &request) { received << request; };

  QProcess second;
  StartProbe(second, "second", folder.Path());
  ASSERT_TRUE(RunUntilFinished(second, 20000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(second.readAllStandardOutput().contains("another=1 sent=1"));
  EXPECT_EQ(received, QStringList{"ProgramReShowWindow"});
}

// A later copy's start hands its request to a copy that listens; while the copy that holds
// the lock quits (it stopped listening and holds the lock until its saves are done), the
// later copy waits for it, trying the lock again and again (it reads the lock file each
// time), and once the lock is let go takes it and starts itself.
TEST(SingleInstance, ALaterCopyWaitsForACopyThatQuitsAndThenStarts) {
  ZydTest::TempDir folder;
  SingleInstance first(kName, folder.Path());
  ASSERT_FALSE(first.IsAnotherInstance());
  int received = 0;
  first.OnMessage = [&](const QString &) { ++received; };

  QProcess handed;
  StartProbe(handed, "start", folder.Path());
  ASSERT_TRUE(RunUntilFinished(handed, 20000));
  EXPECT_TRUE(handed.readAllStandardOutput().contains("handled holding=0"));
  EXPECT_EQ(received, 1);

  first.StopListening(); // the quit begins
  EXPECT_TRUE(first.Holding());
  ZydTest::OpenWatch lockReads;
  ASSERT_TRUE(lockReads.Add(first.LockFileName()));
  QProcess waiting;
  StartProbe(waiting, "start", folder.Path());
  int reads = 0;
  QElapsedTimer waited;
  waited.start();
  // Twice: it tried the lock, found nobody to ask, and tried the lock again.
  while ((reads += lockReads.Opens()) < 2 && waited.elapsed() < 20000)
    waiting.waitForFinished(20);
  ASSERT_GE(reads, 2);
  EXPECT_EQ(waiting.state(), QProcess::Running) << waiting.readAllStandardOutput().constData();

  first.Release(); // the saves are done
  ASSERT_TRUE(RunUntilFinished(waiting, 20000));
  EXPECT_EQ(waiting.exitCode(), 0);
  EXPECT_TRUE(waiting.readAllStandardOutput().contains("taken holding=1"));
  EXPECT_EQ(received, 1);
}

// A copy that holds the lock and never listens again (one whose listening failed) is not
// waited for without end: past its limit the later copy ends, as beside a live copy, and
// the lock stays with its holder.
TEST(SingleInstance, ALaterCopyEndsBesideACopyThatHoldsTheLockAndNeverListens) {
  ZydTest::TempDir folder;
  SingleInstance first(kName, folder.Path());
  ASSERT_FALSE(first.IsAnotherInstance());
  first.StopListening();
  QProcess later;
  StartProbe(later, "start-briefly", folder.Path());
  ASSERT_TRUE(RunUntilFinished(later, 20000));
  EXPECT_EQ(later.exitCode(), 0);
  EXPECT_TRUE(later.readAllStandardOutput().contains("unanswered holding=0"));
  EXPECT_TRUE(first.Holding());
}

TEST(SingleInstance, LockOfKilledCopyDoesNotBlockNewStart) {
  ZydTest::TempDir folder;
  QProcess holder;
  StartProbe(holder, "hold", folder.Path());
  QElapsedTimer waited;
  waited.start();
  while (!holder.readAllStandardOutput().contains("HOLDING") && waited.elapsed() < 20000)
    holder.waitForReadyRead(500);
  ASSERT_LT(waited.elapsed(), 20000);

  SingleInstance whileAlive(kName, folder.Path());
  EXPECT_TRUE(whileAlive.IsAnotherInstance());

  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(10000));
  SingleInstance next(kName, folder.Path());
  EXPECT_FALSE(next.IsAnotherInstance());
  EXPECT_TRUE(next.Holding());

  // The socket the killed copy left behind is taken over as well.
  bool reached = false;
  next.OnMessage = [&](const QString &) { reached = true; };
  QProcess second;
  StartProbe(second, "second", folder.Path());
  ASSERT_TRUE(RunUntilFinished(second, 20000));
  EXPECT_TRUE(reached);
}

TEST(SingleInstance, ReleasedLockLetsNextCopyStart) {
  ZydTest::TempDir folder;
  SingleInstance first(kName, folder.Path());
  SingleInstance second(kName, folder.Path());
  ASSERT_FALSE(first.IsAnotherInstance());
  EXPECT_FALSE(first.IsAnotherInstance()); // asking again keeps the lock
  EXPECT_TRUE(second.IsAnotherInstance());
  first.Release();
  first.Release();
  EXPECT_FALSE(second.IsAnotherInstance());
}

TEST(SingleInstance, OverlongRequestIsRefused) {
  ZydTest::TempDir folder;
  SingleInstance first(kName, folder.Path());
  ASSERT_FALSE(first.IsAnotherInstance());
  bool called = false;
  first.OnMessage = [&](const QString &) { called = true; };

  QLocalSocket peer;
  peer.connectToServer(first.ServerName());
  ASSERT_TRUE(peer.waitForConnected(5000));
  peer.write(QByteArray(4 * SingleInstance::kMaxRequest, 'A') + "\n");
  peer.flush();
  QEventLoop loop;
  QObject::connect(&peer, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(peer.state(), QLocalSocket::UnconnectedState);
  EXPECT_FALSE(called);

  SingleInstance other(kName, folder.Path());
  EXPECT_FALSE(other.SendToFirst(QString(SingleInstance::kMaxRequest, 'B'), 1000));
}

TEST(SingleInstance, NobodyListeningGivesUpAtDeadline) {
  ZydTest::TempDir folder;
  SingleInstance lone(kName, folder.Path());
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(lone.SendToFirst("ProgramReShowWindow", 300));
  EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST(SingleInstance, ServerOfAnotherUserGetsNoRequest) {
  if (::getuid() != 0)
    GTEST_SKIP() << "needs root to run a server as another user";
  ZydTest::TempDir folder;
  SingleInstance second(kName, folder.Path());
  // The socket lives in the user folder, where no other user can create one.
  EXPECT_TRUE(second.ServerName().startsWith(folder.Path() + "/"));
  // Were another user's server on the name anyway (bound here, listening as "nobody"),
  // the request still does not go to it.
  const QByteArray path = QFile::encodeName(QDir(QDir::tempPath()).filePath(second.ServerName()));
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), qsizetype(sizeof(address.sun_path)));
  std::memcpy(address.sun_path, path.constData(), path.size());
  ::unlink(path.constData());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 4) != 0)
      ::_exit(2);
    for (;;) {
      int peer = ::accept(listener, nullptr, nullptr);
      char request[512];
      [[maybe_unused]] ssize_t got = ::read(peer, request, sizeof(request));
      [[maybe_unused]] ssize_t put = ::write(peer, "OK\n", 3);
      ::close(peer);
    }
  }
  ::close(listener);
  const bool sent = second.SendToFirst("ProgramReShowWindow", 2000);
  ::kill(squatter, SIGKILL);
  ::waitpid(squatter, nullptr, 0);
  ::unlink(path.constData());
  EXPECT_FALSE(sent);
}
