// The built program on a virtual X server under openbox (scripts/xvfb-test): it starts and
// shows its main window; closing the window hides it while the program runs on, and the
// mini player (360 x 36) shows in its place until the window comes back; a second
// copy brings it back and ends at once without a window of its own; anything else written
// to the single-instance socket is ignored; SIGTERM saves and ends the program with exit
// code 0.
#include "support/TestEnvironment.h"

#include "Components/Platform/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSize>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the event comes.
constexpr int kWaitMs = 120000;

// The windows openbox manages, read through our own connection to the X server.
class XClients {
public:
  XClients() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~XClients() { xcb_disconnect(connection_); }
  bool Connected() const { return !xcb_connection_has_error(connection_); }

  // The managed windows of a process.
  QList<xcb_window_t> WindowsOf(qint64 pid) {
    QList<xcb_window_t> found;
    for (xcb_window_t window : Property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
      if (const QList<quint32> owner = Property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
          !owner.isEmpty() && owner.first() == quint32(pid))
        found << window;
    return found;
  }

  // The managed windows of a process with the main window's title.
  QList<xcb_window_t> MainWindowsOf(qint64 pid) {
    QList<xcb_window_t> found;
    for (xcb_window_t window : WindowsOf(pid))
      if (Title(window) == "Zyd Media Player")
        found << window;
    return found;
  }

  QSize Size(xcb_window_t window) {
    auto *reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
    free(reply);
    return size;
  }

  QString Title(xcb_window_t window) {
    const xcb_atom_t utf8 = Atom("UTF8_STRING");
    auto *reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, Atom("_NET_WM_NAME"), utf8, 0, 1024),
        nullptr);
    QString title;
    if (reply)
      title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply));
    free(reply);
    return title;
  }

  // Asks the window manager to close the window, as the close box does.
  void Close(xcb_window_t window) {
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // from a pager or a user's tool
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection_);
  }

private:
  xcb_atom_t Atom(const char *name) {
    auto *reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
  }

  QList<quint32> Property(xcb_window_t window, const char *name, xcb_atom_t type) {
    auto *reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, Atom(name), type, 0, 4096), nullptr);
    QList<quint32> values;
    if (reply && reply->format == 32) {
      const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
      for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
        values << data[i];
    }
    free(reply);
    return values;
  }

  xcb_connection_t *connection_;
  xcb_window_t root_ = 0;
};

class ZydPlayerRun : public ::testing::Test {
protected:
  std::unique_ptr<QProcess> Start() {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZYD_PLAYER_HOME", home.Path());
    environment.insert("ZYD_PLAYER_AO", "null");
    // The browser opens its home page at start; no name resolves, so nothing leaves the
    // machine.
    environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=MAP * ~NOTFOUND");
    if (::geteuid() == 0)
      environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    process->setProcessEnvironment(environment);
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
          const QList<xcb_window_t> windows = x.MainWindowsOf(process.processId());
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
  XClients x;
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
