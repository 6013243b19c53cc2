// The secret store against a real Secret Service: a private session bus with its own
// gnome-keyring-daemon, started before the program's first bus use, stopped at the end.
// Without the two programs the test is skipped with a message. (The file the secret goes
// to without a service is tested with the proxy settings, which the tests run without one.)
#include "Components/Platform/SecretStore.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <signal.h>
#include <string>
#include <unistd.h>

namespace {

// The daemons, started when the test program loads (the bus is chosen once per process).
struct PrivateKeyring {
  PrivateKeyring() {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty() ||
        QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty()) {
      Problem = "dbus-daemon and gnome-keyring-daemon are not installed (scripts/setup)";
      return;
    }
    char pattern[] = "/tmp/zyd-keyring-XXXXXX";
    if (!::mkdtemp(pattern)) {
      Problem = "no temporary folder";
      return;
    }
    Folder = pattern;
    const std::string folder = Folder.toStdString();
    // The keyring's files and sockets stay in the folder.
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("HOME", folder.c_str(), 1);
    const std::string address = "unix:path=" + folder + "/bus";
    const std::string bus = "dbus-daemon --session --fork --print-pid=1 --address=" + address;
    if (FILE *out = ::popen(bus.c_str(), "r")) {
      char line[64] = {};
      if (std::fgets(line, sizeof line, out))
        BusPid = std::atoi(line);
      ::pclose(out);
    }
    if (BusPid <= 0) {
      Problem = "the private session bus did not start";
      return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // Unlocked with a password on its input, the daemon makes the login keyring, the
    // default collection.
    const int started = std::system("printf zyd-test | gnome-keyring-daemon --daemonize "
                                    "--unlock --components=secrets >/dev/null 2>&1");
    if (started != 0) {
      Problem = "gnome-keyring-daemon did not start";
      return;
    }
    // The service's process, to end it with the test; the daemon may name itself on the bus
    // a moment after it went into the background.
    for (int attempt = 0; attempt < 100 && KeyringPid <= 0; ++attempt) {
      if (attempt > 0)
        ::usleep(100 * 1000);
      if (FILE *out = ::popen("dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
                              "org.freedesktop.DBus.GetConnectionUnixProcessID "
                              "string:org.freedesktop.secrets 2>/dev/null",
                              "r")) {
        char line[256] = {};
        while (std::fgets(line, sizeof line, out))
          if (const char *number = std::strstr(line, "uint32 "))
            KeyringPid = std::atoi(number + 7);
        ::pclose(out);
      }
    }
    if (KeyringPid <= 0)
      Problem = "the secret service did not appear on the private bus";
  }
  ~PrivateKeyring() {
    if (KeyringPid > 0)
      ::kill(KeyringPid, SIGTERM);
    if (BusPid > 0)
      ::kill(BusPid, SIGTERM);
    if (!Folder.isEmpty())
      QDir(Folder).removeRecursively();
  }
  QString Problem;
  QString Folder;
  pid_t BusPid = 0;
  pid_t KeyringPid = 0;
};

PrivateKeyring &Keyring() {
  static PrivateKeyring keyring;
  return keyring;
}
[[maybe_unused]] const bool keyringStarted = (Keyring(), true);

TEST(SecretStoreTest, TheSecretServiceKeepsTheSecretAndNoFileIsLeft) {
  if (!Keyring().Problem.isEmpty())
    GTEST_SKIP() << "no private secret service: " << Keyring().Problem.toStdString();
  ZydTest::TempDir dir;
  const QString file = dir.File("ProxyPassword.secret");
  // A secret an earlier run kept in the file goes once the service took it.
  ASSERT_TRUE(ZydTest::WriteAll(file, "older"));
  const Platform::SecretStore store("ProxyPassword", file);
  ASSERT_TRUE(store.write("s3cret Pa55"));
  EXPECT_EQ(store.lastPlace(), Platform::SecretStore::Place::Service);
  EXPECT_FALSE(QFileInfo::exists(file));

  const Platform::SecretStore again("ProxyPassword", file);
  EXPECT_EQ(again.read(), "s3cret Pa55");
  EXPECT_EQ(again.lastPlace(), Platform::SecretStore::Place::Service);

  ASSERT_TRUE(again.write(QString()));
  EXPECT_EQ(again.read(), "");
  EXPECT_EQ(again.lastPlace(), Platform::SecretStore::Place::None);
  EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
