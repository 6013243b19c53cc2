#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/DesktopLauncher.h"
#include "Components/Platform/UserSocket.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Adapter = TVynTransmitAdapter;

namespace {

QByteArray Header(qint32 id, qint32 size) {
  QByteArray header(8, '\0');
  qToLittleEndian(id, header.data());
  qToLittleEndian(size, header.data() + 4);
  return header;
}

QByteArray Frame(qint32 id, const QByteArray &bytes) {
  return Header(id, qint32(bytes.size())) + bytes;
}

// A short string as it stands in a block: the length byte, then the bytes.
QByteArray Slot(const QByteArray &text) {
  return char(uchar(text.size())) + text;
}

struct Song {
  QString Title, Artist, Album, Path;
  // Fills a song block the way the library's songs do.
  Adapter::TFillSongBlock Filler() const {
    return [song = *this](std::span<char, 1024> block) {
      const QString texts[] = {song.Title, song.Artist, song.Album, song.Path};
      for (int slot = 0; slot < 4; ++slot)
        Adapter::PutShortString(block.subspan(slot * 256).first<256>(), texts[slot]);
      return true;
    };
  }
};

// What the main window does when the companion is reached: the download folder into the
// three slots of the paths block, then the block to the companion.
void SendDownloadFolder(Adapter &adapter, const QString &folder) {
  for (int slot = 0; slot < 3; ++slot)
    Adapter::PutShortString(adapter.PathsBlock().subspan(slot * 256).first<256>(), folder);
  adapter.SendPathsBlock();
}

mode_t ModeOf(const QString &path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

// Starts every program for real and records what it was asked to start.
class StartRecorder : public Platform::RecordingDesktopBackend {
public:
  bool StartProgram(const QString &program, const QStringList &arguments) override {
    RecordingDesktopBackend::StartProgram(program, arguments);
    return system_->StartProgram(program, arguments);
  }

private:
  std::shared_ptr<Platform::DesktopBackend> system_ = Platform::MakeSystemDesktopBackend();
};

// Each test: a program folder of its own (ProgramPath) where the fake companion can be put,
// a private runtime folder for the sockets, and the fake's log.
class TransmitTest : public ::testing::Test {
protected:
  void SetUp() override {
    hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    oldRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.Path().toUtf8());
    qputenv("ZYD_FAKE_SONDRIFT_LOG", Log().toUtf8());
    qputenv("ZYD_FAKE_SONDRIFT_OWNER", QByteArray::number(::getpid()));
    SetMode("listen");
    InitGlobalPaths(program_.File("ZydPlayer"), {});
    previousBackend_ = Platform::SetDesktopBackend(starts_);
  }

  void TearDown() override {
    // The copies the adapter started run detached: end them by the ids they wrote.
    for (const QByteArray &pid : ZydTest::ReadAll(Log() + ".pids").split('\n'))
      if (pid.toLongLong() > 0 && pid.toLongLong() != companion_.processId())
        ::kill(pid_t(pid.toLongLong()), SIGKILL);
    companion_.kill();
    companion_.waitForFinished(5000);
    Platform::SetDesktopBackend(previousBackend_);
    DoneGlobalPaths();
    if (hadRuntime_)
      qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    else
      qunsetenv("XDG_RUNTIME_DIR");
    for (const char *name :
         {"ZYD_FAKE_SONDRIFT_LOG", "ZYD_FAKE_SONDRIFT_OWNER", "ZYD_FAKE_SONDRIFT_MODE"})
      qunsetenv(name);
  }

  QString Log() const { return logs_.File("received.bin"); }
  QByteArray Received() const { return ZydTest::ReadAll(Log()); }
  QStringList StartedWith() const {
    return QString::fromUtf8(ZydTest::ReadAll(Log() + ".args")).split('\n', Qt::SkipEmptyParts);
  }
  static void SetMode(const QByteArray &mode) { qputenv("ZYD_FAKE_SONDRIFT_MODE", mode); }

  // The fake companion as the program file the adapter looks for.
  void InstallCompanion() {
    ASSERT_TRUE(QFile::link(ZYD_FAKE_SONDRIFT, Adapter::GetCompanionFileName()));
  }
  // The fake companion already running (a child of the test), once it listens.
  void RunCompanion(const QByteArray &mode) {
    SetMode(mode);
    companion_.start(ZYD_FAKE_SONDRIFT, {"-RUN", "Test"});
    ASSERT_TRUE(companion_.waitForStarted(5000));
    ASSERT_TRUE(ZydTest::SpinUntil(
        [] { return QFileInfo::exists(Adapter::SocketName(Adapter::CompanionTitle)); }, 10000));
  }
  bool WaitForReceived(qsizetype size) {
    return ZydTest::SpinUntil([&] { return Received().size() >= size; }, 10000);
  }
  // The adapter still hands songs over: both blocks reach the running companion.
  void ExpectHandOverWorks(Adapter &adapter) {
    const qsizetype before = Received().size();
    adapter.OnConnected = [](Adapter *sender) { SendDownloadFolder(*sender, "/d"); };
    EXPECT_TRUE(adapter.HandOver(Song{"T", "A", "B", "/p"}.Filler()));
    const qsizetype frames = 2 * 8 + 1024 + 768;
    EXPECT_TRUE(WaitForReceived(before + frames));
    EXPECT_EQ(Received().size(), before + frames);
  }

  ZydTest::TempDir program_, runtime_, logs_;
  std::shared_ptr<StartRecorder> starts_ = std::make_shared<StartRecorder>();
  QProcess companion_;

private:
  bool hadRuntime_ = false;
  QByteArray oldRuntime_;
  std::shared_ptr<Platform::DesktopBackend> previousBackend_;
};

struct ConnectCase {
  const char *name;
  bool programFile;
  bool running;     // started by the test before Connect
  const char *mode; // of the fake
  int tries;        // of the wait, 20 ms apart
  int result;
  bool started; // by Connect, with "-RUN" and the program's base name
  bool reached;
  int minTimerTicks; // of a 5 ms timer of this thread during Connect
};

class TransmitConnectTest : public TransmitTest,
                            public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(TransmitConnectTest, ConnectStartsOrReusesTheCompanion) {
  ZydTest::Watchdog watchdog(60s);
  const ConnectCase &c = GetParam();
  if (c.programFile)
    InstallCompanion();
  if (c.running)
    RunCompanion(c.mode);
  SetMode(c.mode);
  Adapter adapter;
  adapter.WaitTries = c.tries;
  adapter.WaitIntervalMs = 20;
  int connected = 0;
  adapter.OnConnected = [&](Adapter *sender) {
    EXPECT_EQ(sender, &adapter);
    ++connected;
  };
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);

  EXPECT_EQ(adapter.Connect(), c.result);
  timer.stop();
  EXPECT_EQ(adapter.CompanionWnd() != nullptr, c.reached);
  EXPECT_EQ(connected, c.reached ? 1 : 0);
  EXPECT_GE(ticks, c.minTimerTicks);
  QList<Platform::LaunchRequest> expectedStarts;
  if (c.started)
    expectedStarts.append(
        {Platform::LaunchRequest::StartProgram, program_.File("Sondrift"), {"-RUN", "ZydPlayer"}});
  EXPECT_EQ(starts_->Requests, expectedStarts);
  // Each start of the fake wrote its arguments.
  QStringList expectedArgs;
  if (c.running)
    expectedArgs << "-RUN\tTest";
  if (c.started)
    expectedArgs << "-RUN\tZydPlayer";
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return StartedWith().size() >= expectedArgs.size(); }));
  EXPECT_EQ(StartedWith(), expectedArgs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransmitConnectTest,
    ::testing::Values(ConnectCase{"NoProgramFile", false, false, "listen", 10, 0, false, false, 0},
                      ConnectCase{"Running", true, true, "listen", 10, 2, false, true, 0},
                      ConnectCase{"NotRunning", true, false, "listen", 500, 1, true, true, 0},
                      ConnectCase{"NeverListens", true, false, "silent", 10, 1, true, false, 5}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransmitTest, HandOverSendsThePathsBlockThenTheSongBlock) {
  ZydTest::Watchdog watchdog(60s);
  InstallCompanion();
  RunCompanion("listen");
  // 8 bytes and 100 three-byte characters: cut to 82 of them, 254 bytes.
  const QString folder = "/home/u/" + QString(100, QChar(0x4E2D));
  Adapter adapter;
  adapter.OnConnected = [&](Adapter *sender) { SendDownloadFolder(*sender, folder); };

  Song song{QString(300, 'T'), "Artist", "Album", "/m/a.mp3"};
  ASSERT_TRUE(adapter.HandOver(song.Filler()));
  QByteArray buffer(1792, '\0');
  const QByteArray folderSlot = Slot(("/home/u/" + QString(82, QChar(0x4E2D))).toUtf8());
  for (int slot = 0; slot < 3; ++slot)
    buffer.replace(1024 + slot * 256, folderSlot.size(), folderSlot);
  buffer.replace(0, 256, Slot(QByteArray(255, 'T')));
  buffer.replace(256, 7, Slot("Artist"));
  buffer.replace(512, 6, Slot("Album"));
  buffer.replace(768, 9, Slot("/m/a.mp3"));
  QByteArray expected = Frame(7752, buffer.mid(1024)) + Frame(7750, buffer.left(1024));
  ASSERT_TRUE(WaitForReceived(expected.size()));
  EXPECT_EQ(Received().toHex(' '), expected.toHex(' '));

  // A shorter title leaves the longer one's bytes behind its length byte.
  song.Title = "Short";
  ASSERT_TRUE(adapter.HandOver(song.Filler()));
  buffer.replace(0, 6, Slot("Short"));
  expected += Frame(7752, buffer.mid(1024)) + Frame(7750, buffer.left(1024));
  ASSERT_TRUE(WaitForReceived(expected.size()));
  EXPECT_EQ(Received().toHex(' '), expected.toHex(' '));
  EXPECT_EQ(StartedWith(), QStringList{"-RUN\tTest"}); // reused, never started again
}

TEST_F(TransmitTest, HandOverAnswersFalseWhenTheCompanionNeverAppears) {
  ZydTest::Watchdog watchdog(60s);
  InstallCompanion();
  SetMode("silent");
  Adapter adapter;
  adapter.WaitTries = 10;
  adapter.WaitIntervalMs = 20;
  bool connected = false;
  adapter.OnConnected = [&](Adapter *) { connected = true; };
  EXPECT_FALSE(adapter.HandOver(Song{"Title", "Artist", "Album", "/m/a.mp3"}.Filler()));
  EXPECT_FALSE(connected);
  EXPECT_EQ(starts_->Requests.size(), 1);
  EXPECT_TRUE(Received().isEmpty());
}

TEST_F(TransmitTest, HandOverDuringAnotherOnesWaitAnswersFalseAndChangesNothing) {
  ZydTest::Watchdog watchdog(60s);
  // Not running: the first hand-over starts it and waits, and the companion it started
  // listens only once the second hand-over was made during that wait.
  InstallCompanion();
  SetMode("gated");
  Adapter adapter;
  adapter.WaitTries = 1500;
  adapter.WaitIntervalMs = 20;
  adapter.OnConnected = [&](Adapter *sender) { SendDownloadFolder(*sender, "/d"); };
  std::optional<bool> second;
  QTimer::singleShot(0, [&] {
    second = adapter.HandOver(Song{"Second", "B", "B", "/m/b.mp3"}.Filler());
    EXPECT_TRUE(ZydTest::WriteAll(Log() + ".open", {}));
  });

  EXPECT_TRUE(adapter.HandOver(Song{"First", "A", "A", "/m/a.mp3"}.Filler()));
  EXPECT_EQ(second, std::optional<bool>(false));
  QByteArray buffer(1792, '\0');
  for (int slot = 0; slot < 3; ++slot)
    buffer.replace(1024 + slot * 256, 3, Slot("/d"));
  buffer.replace(0, 6, Slot("First"));
  buffer.replace(256, 2, Slot("A"));
  buffer.replace(512, 2, Slot("A"));
  buffer.replace(768, 9, Slot("/m/a.mp3"));
  const QByteArray expected = Frame(7752, buffer.mid(1024)) + Frame(7750, buffer.left(1024));
  ASSERT_TRUE(WaitForReceived(expected.size()));
  EXPECT_EQ(Received().toHex(' '), expected.toHex(' '));
  EXPECT_EQ(starts_->Requests.size(), 1);
}

// A copy of the program listening under the signaler's name, as the adapter's peer.
class PeerEnd {
public:
  PeerEnd() {
    EXPECT_TRUE(Platform::ListenUserOnly(server_, Adapter::SocketName(Adapter::SignalerTitle)));
  }
  // The adapter's connection, once accepted.
  QLocalSocket *Accepted() {
    ZydTest::SpinUntil([&] {
      if (!socket_)
        socket_ = Platform::NextUserConnection(server_);
      return socket_ != nullptr;
    });
    return socket_;
  }

private:
  QLocalServer server_;
  QLocalSocket *socket_ = nullptr;
};

struct ReceiveCase {
  const char *name;
  QList<QByteArray> writes; // what the peer writes, one write after the other
  QByteArray song;          // the song block that arrives, empty for none
  QByteArray paths;         // the paths block that arrives, empty for none
  bool closes;              // the adapter closes the peer's connection
};

QByteArray Pattern(int size, char first) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] = char(first + i % 23);
  return bytes;
}

const QByteArray kSong = Pattern(1024, 'a');
const QByteArray kPaths = Pattern(768, 'A');

class TransmitReceiveTest : public TransmitTest,
                            public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(TransmitReceiveTest, PeerBlocksArriveWithTheirExactSizesOnly) {
  ZydTest::Watchdog watchdog(60s);
  const ReceiveCase &c = GetParam();
  InstallCompanion();
  RunCompanion("listen");
  PeerEnd peer;
  Adapter adapter;
  EXPECT_FALSE(adapter.StartSignaler()); // the peer holds the name
  ZydTest::TraceRecorder trace;
  const auto read = [&] { return trace.Lines().filter("read from the peer"); };
  QStringList expected;
  if (!c.song.isEmpty())
    expected << "TVynTransmitAdapter: block 7750 of 1024 bytes read from the peer";
  if (!c.paths.isEmpty())
    expected << "TVynTransmitAdapter: block 7752 of 768 bytes read from the peer";
  QLocalSocket *link = peer.Accepted();
  ASSERT_NE(link, nullptr);
  for (const QByteArray &bytes : c.writes) {
    link->write(bytes);
    ASSERT_TRUE(link->waitForBytesWritten(5000));
    ZydTest::SpinUntil([] { return false; }, 10); // each write arrives on its own
  }

  if (c.closes)
    EXPECT_TRUE(
        ZydTest::SpinUntil([&] { return link->state() == QLocalSocket::UnconnectedState; }));
  else
    EXPECT_TRUE(ZydTest::SpinUntil([&] { return read().size() == expected.size(); }));
  EXPECT_EQ(read(), expected);
  EXPECT_EQ(link->state() == QLocalSocket::ConnectedState, !c.closes);
  ExpectHandOverWorks(adapter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransmitReceiveTest,
    ::testing::Values(ReceiveCase{"SongBlock", {Frame(7750, kSong)}, kSong, {}, false},
                      ReceiveCase{"PathsBlock", {Frame(7752, kPaths)}, {}, kPaths, false},
                      ReceiveCase{"InPiecesAfterAnAnswer",
                                  {Frame(7751, "abc") + Frame(7750, kSong).left(5),
                                   Frame(7750, kSong).mid(5, 500),
                                   Frame(7750, kSong).mid(505) + Frame(7752, kPaths)},
                                  kSong,
                                  kPaths,
                                  false},
                      ReceiveCase{"ShortSongBlock", {Frame(7750, kSong.left(1000))}, {}, {}, true},
                      ReceiveCase{"LongPathsBlock", {Frame(7752, kPaths + "x")}, {}, {}, true},
                      ReceiveCase{"UnknownId", {Frame(7753, "abcd")}, {}, {}, true},
                      ReceiveCase{"NegativeSize", {Header(7751, -1)}, {}, {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TransmitTest, CompanionAnswersAreIgnored) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::TraceRecorder trace;
  InstallCompanion();
  RunCompanion("answer"); // answers each frame with a 7751 frame
  Adapter adapter;
  ExpectHandOverWorks(adapter);
  EXPECT_TRUE(
      ZydTest::SpinUntil([&] { return trace.Lines().filter("block 7751 ignored").size() == 2; }));
  ExpectHandOverWorks(adapter);
  EXPECT_FALSE(trace.Saw("read from the peer"));
}

TEST_F(TransmitTest, BlocksOfAnotherProcessAtTheOwnSocketAreIgnored) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::TraceRecorder trace;
  InstallCompanion();
  RunCompanion("listen");
  Adapter adapter;
  ASSERT_TRUE(adapter.StartSignaler());

  QProcess poke; // sends a song block and a paths block to the adapter's socket
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZYD_FAKE_SONDRIFT_MODE", "poke");
  env.insert("ZYD_FAKE_SONDRIFT_LOG", logs_.File("poke.bin"));
  poke.setProcessEnvironment(env);
  poke.start(ZYD_FAKE_SONDRIFT, {});
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return poke.state() == QProcess::NotRunning; }, 20000));
  EXPECT_EQ(poke.exitCode(), 0);
  EXPECT_TRUE(ZydTest::SpinUntil([&] {
    return trace.Saw("block 7750 ignored: not from the peer") &&
           trace.Saw("block 7752 ignored: not from the peer");
  }));
  EXPECT_FALSE(trace.Saw("read from the peer"));
  ExpectHandOverWorks(adapter);
}

struct PrivacyCase {
  const char *name;
  bool runtimeDir; // $XDG_RUNTIME_DIR set to a private folder, else unset
};

class TransmitPrivacyTest : public TransmitTest,
                            public ::testing::WithParamInterface<PrivacyCase> {};

TEST_P(TransmitPrivacyTest, SocketsAndTheirFolderAreTheUsersOnly) {
  ZydTest::Watchdog watchdog(60s);
  if (!GetParam().runtimeDir)
    qunsetenv("XDG_RUNTIME_DIR");
  const QString folder = GetParam().runtimeDir ? runtime_.Path() + "/" : UserDataPath + "Runtime/";
  InstallCompanion();
  RunCompanion("listen");
  Adapter adapter;
  ASSERT_TRUE(adapter.StartSignaler());
  ASSERT_EQ(adapter.Connect(), 2);

  for (const QString &title : {Adapter::CompanionTitle, Adapter::SignalerTitle}) {
    const QString socket = folder + title + ".socket";
    EXPECT_EQ(Adapter::SocketName(title), socket);
    EXPECT_TRUE(S_ISSOCK(ModeOf(socket))) << socket.toStdString();
    EXPECT_EQ(ModeOf(socket) & 077, 0u) << socket.toStdString();
  }
  EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
  EXPECT_EQ(ModeOf(folder) & 077, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransmitPrivacyTest,
                         ::testing::Values(PrivacyCase{"RuntimeDir", true},
                                           PrivacyCase{"UserDataFolder", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
