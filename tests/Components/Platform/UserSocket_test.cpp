/*
 * Tests the Platform helpers that pick a per-user runtime folder, name a local socket in it, and
 * listen so that only this user can reach it. The parameterized cases vary $XDG_RUNTIME_DIR
 * (unset, a real folder with a given mode, or a link) and whether the fallback folder exists
 * beforehand. Each case checks which folder UserRuntimeFolder returns, and that a fallback always
 * ends at mode 0700. The socket tests check the shape of the socket name, that a second listener
 * on a live socket is refused while a stale socket file is taken over, and that a same-process
 * client counts as this user.
 */
#include "Components/Platform/UserSocket.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Uses lstat so a link is reported as itself, not as its target. Masks to the permission and
// special bits (07777), and gives 0 for a path that cannot be stat'd, so a missing folder never
// equals 0700.
mode_t ModeOf(const QString &path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets XDG_RUNTIME_DIR for one test and puts the old value back.
class RuntimeDirEnv {
public:
  // Records whether the variable was set at all, not only its value, so the destructor can tell
  // set-but-empty from unset and restore exactly that.
  RuntimeDirEnv()
      : had_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")), old_(qgetenv("XDG_RUNTIME_DIR")) {}
  ~RuntimeDirEnv() {
    if (had_)
      qputenv("XDG_RUNTIME_DIR", old_);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  }

private:
  bool had_;
  QByteArray old_;
};

// One row of the runtime-folder table; runtimeChosen says whether the expected result is the
// $XDG_RUNTIME_DIR folder or the fallback.
struct RuntimeCase {
  const char *name;
  // What $XDG_RUNTIME_DIR names inside the test folder: none (unset), a folder of that
  // mode, or a link to a private folder.
  enum { Unset, Folder, Link } runtime;
  // Applied to the target folder before it is renamed or linked; ignored for Unset.
  mode_t runtimeMode;
  // The fallback folder's mode when it exists before; 0 when it does not.
  mode_t fallbackMode;
  bool runtimeChosen;
};

class UserRuntimeFolderTest : public ::testing::TestWithParam<RuntimeCase> {};

TEST_P(UserRuntimeFolderTest, ChoosesAFolderOnlyTheUserCanEnter) {
  const RuntimeCase &c = GetParam();
  RuntimeDirEnv env;
  ZydTest::TempDir dir;
  const QString runtime = dir.File("run");
  const QString fallback = dir.File("home/Runtime");
  // Cleared first so that a value from the machine running the tests cannot reach the Unset cases;
  // RuntimeDirEnv puts it back afterwards.
  qunsetenv("XDG_RUNTIME_DIR");
  if (c.runtime != RuntimeCase::Unset) {
    const QString target = dir.File("target");
    ASSERT_TRUE(QDir().mkpath(target));
    // Sets the mode explicitly because the mode mkpath gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.runtimeMode), 0);
    // A link case leaves "run" pointing at a 0700 folder, which must still be refused; a folder
    // case renames the target so "run" is that folder itself.
    if (c.runtime == RuntimeCase::Link)
      ASSERT_TRUE(QFile::link(target, runtime));
    else
      ASSERT_TRUE(QDir().rename(target, runtime));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  }
  // With fallbackMode 0 the fallback does not exist yet, so UserRuntimeFolder must create it.
  if (c.fallbackMode != 0) {
    ASSERT_TRUE(QDir().mkpath(fallback));
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), c.fallbackMode), 0);
  }

  const QString chosen = Platform::UserRuntimeFolder(fallback);
  if (c.runtimeChosen) {
    EXPECT_EQ(chosen, runtime + "/");
  } else {
    EXPECT_EQ(chosen, fallback + "/");
    // Holds both when the call created the fallback and when it already existed as 0755
    // (OpenFallbackIsNarrowed), so an existing open folder is narrowed, not just accepted.
    EXPECT_EQ(ModeOf(fallback), 0700u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserRuntimeFolderTest,
    ::testing::Values(RuntimeCase{"PrivateRuntimeDir", RuntimeCase::Folder, 0700, 0, true},
                      RuntimeCase{"Unset", RuntimeCase::Unset, 0, 0, false},
                      RuntimeCase{"RuntimeDirOthersMayEnter", RuntimeCase::Folder, 0755, 0, false},
                      RuntimeCase{"RuntimeDirIsALink", RuntimeCase::Link, 0700, 0, false},
                      RuntimeCase{"OpenFallbackIsNarrowed", RuntimeCase::Unset, 0, 0755, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UserSocket, NameLiesInItsFolderUnlessThePathIsTooLong) {
  const QString name = QStringLiteral("{B9E3-AB} x/y");
  EXPECT_EQ(Platform::UserSocketName(name, "/run/user/7"), "/run/user/7/{B9E3-AB}_x_y.socket");
  EXPECT_EQ(Platform::UserSocketName(name, QString()), QString());
  // "/" plus 120 characters plus "/{B9E3-AB}_x_y.socket" is longer than the sun_path buffer of
  // sockaddr_un, so the call must fall back to a bare name without a folder.
  const QString deep = "/" + QString(120, 'd');
  const QString fallback = Platform::UserSocketName(name, deep);
  EXPECT_TRUE(fallback.startsWith("{B9E3-AB}_x_y-" + QString::number(::getuid()) + "-"));
  EXPECT_FALSE(fallback.contains('/'));
  // The part after the uid depends on the folder, so two deep folders that differ by one character
  // do not share a socket.
  EXPECT_NE(fallback, Platform::UserSocketName(name, deep + "e")); // one name per folder
}

TEST(UserSocket, ListeningTakesOverADeadSocketButNotALiveOne) {
  ZydTest::TempDir dir;
  const QString name = Platform::UserSocketName("Test", dir.Path());
  {
    QLocalServer first;
    ASSERT_TRUE(Platform::ListenUserOnly(first, name));
    // Masking with 077 checks that neither group nor others have any bit on the socket file.
    EXPECT_EQ(ModeOf(name) & 077, 0u);
    QLocalServer second;
    EXPECT_FALSE(Platform::ListenUserOnly(second, name));
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(1000));
    EXPECT_TRUE(Platform::PeerIsThisUser(client));
    EXPECT_TRUE(first.waitForNewConnection(1000));
    // Returns the connection accepted after waitForNewConnection.
    EXPECT_NE(Platform::NextUserConnection(first), nullptr);
  }
  // A socket file that nobody listens on, as a process that died leaves it.
  const QByteArray path = QFile::encodeName(name);
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  // bind only succeeds when nothing exists at the path, so this also requires that the closed
  // server left no file behind. Closing without unlink then leaves a file with no listener.
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
  ::close(dead);
  QLocalServer next;
  // Unlike the live case, listening succeeds here, so ListenUserOnly can tell a dead socket file
  // from a live one.
  EXPECT_TRUE(Platform::ListenUserOnly(next, name));
}

} // namespace
