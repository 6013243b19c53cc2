#include "Components/Platform/DesktopLauncher.h"
#include "support/EventLoop.h"
#include "support/RecordingDesktop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

using Platform::LaunchRequest;

namespace {

class DesktopLauncherTest : public ::testing::Test {
protected:
  ZydTest::RecordingDesktop desktop;
  Platform::RecordingDesktopBackend *recorder = desktop.recorder.get();
};

TEST_F(DesktopLauncherTest, OpensOnlyWebAndMailAddresses) {
  struct Case {
    const char *url;
    bool opened;
  } cases[] = {
      {"http://example.com/a?b=1", true},
      {"https://example.com", true},
      {"HTTPS://example.com/x", true},
      {"mailto:someone@example.com", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/song.mp3", false},
      {"/usr/bin/xterm", false},
      {"example.com", false},
      {"http://", false},
      {"", false},
  };
  for (const Case &c : cases) {
    recorder->Requests.clear();
    EXPECT_EQ(Platform::OpenUrl(c.url), c.opened) << c.url;
    EXPECT_EQ(recorder->Requests.size(), c.opened ? 1 : 0) << c.url;
  }
}

TEST_F(DesktopLauncherTest, ProgramsGetTheirArgumentsUntouched) {
  const QStringList args{"-s", "a b; rm -rf ~", "$HOME", "%PATH%"};
  EXPECT_TRUE(Platform::StartProgram("/opt/zyd/Sondrift", args));
  ASSERT_EQ(recorder->Requests.size(), 1);
  EXPECT_EQ(recorder->Requests[0],
            (LaunchRequest{LaunchRequest::StartProgram, "/opt/zyd/Sondrift", args}));
  EXPECT_FALSE(Platform::StartProgram("", {}));
  EXPECT_EQ(recorder->Requests.size(), 1);
}

TEST_F(DesktopLauncherTest, ShowInFolderAndOpenFolderNeedExistingEntries) {
  ZydTest::TempDir dir;
  const QString file = dir.File("song.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(file, "x"));

  EXPECT_TRUE(Platform::ShowInFolder(file));
  EXPECT_FALSE(Platform::ShowInFolder(dir.File("missing.mp3")));
  EXPECT_FALSE(Platform::ShowInFolder(dir.Path()));
  EXPECT_TRUE(Platform::OpenFolder(dir.Path()));
  EXPECT_FALSE(Platform::OpenFolder(file));
  EXPECT_EQ(recorder->Requests,
            (QList<LaunchRequest>{{LaunchRequest::ShowItem, file, {}},
                                  {LaunchRequest::OpenFolder, dir.Path(), {}}}));
}

TEST_F(DesktopLauncherTest, BackendFailureIsReported) {
  recorder->Result = false;
  EXPECT_FALSE(Platform::OpenUrl("https://example.com"));
  EXPECT_FALSE(Platform::StartProgram("/bin/true", {}));
}

} // namespace

namespace {

// The system backend with an xdg-open of the test's own first on the PATH, and the opener
// failures told to the handler written down.
class SystemDesktopTest : public ::testing::Test {
protected:
  SystemDesktopTest()
      : previousBackend_(Platform::SetDesktopBackend(nullptr)),
        previousHandler_(Platform::SetOpenerFailedHandler(
            [this](Platform::OpenerTarget kind, const QString &target, int code) {
              told << Told{target, code, kind};
            })),
        path_(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(bin.Path()) + ':' + path_);
  }
  ~SystemDesktopTest() override {
    qputenv("PATH", path_);
    Platform::SetOpenerFailedHandler(previousHandler_);
    Platform::SetDesktopBackend(previousBackend_);
  }

  void InstallOpener(const QByteArray &script) {
    ASSERT_TRUE(ZydTest::WriteAll(bin.File("xdg-open"), script));
    ASSERT_TRUE(QFile::setPermissions(bin.File("xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

  // The processes this one started that it has not reaped yet.
  static QStringList Children() {
    QStringList children;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      children << QString::fromLatin1(ZydTest::ReadAll("/proc/self/task/" + task + "/children"))
                      .split(' ', Qt::SkipEmptyParts);
    return children;
  }

  struct Told {
    QString path;
    int code;
    Platform::OpenerTarget kind = Platform::OpenerTarget::Path;
    bool operator==(const Told &) const = default;
    friend void PrintTo(const Told &t, std::ostream *out) {
      *out << t.path.toStdString() << ' ' << t.code
           << (t.kind == Platform::OpenerTarget::Address ? " address" : " path");
    }
  };
  QList<Told> told;
  ZydTest::TempDir bin, place;

private:
  std::shared_ptr<Platform::DesktopBackend> previousBackend_;
  Platform::OpenerFailedHandler previousHandler_;
  QByteArray path_;
};

// Open Folder, Show in Folder (a file: its folder, when no file manager answers on the bus)
// and an opened web or mail address answer once xdg-open has started; its failure is told
// later with the path or address asked for and its exit code (or that it could not run, or
// crashed), and its success is not told.
TEST_F(SystemDesktopTest, AnOpenerThatEndsInFailureIsToldWithItsExitCode) {
  const QString song = place.File("song.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(song, "x"));
  const QString log = bin.File("opened.log");
  const struct {
    const char *name;
    QByteArray script;
    int told; // 0: nothing
  } cases[] = {
      {"opens", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\nexit 0\n", 0},
      {"no method available", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\nexit 3\n", 3},
      {"action failed", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\nexit 4\n", 4},
      {"cannot run", "#!/nowhere/sh\nexit 0\n", Platform::kOpenerNotRun},
      {"crashes", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.toUtf8() + "'\nkill -KILL $$\n",
       Platform::kOpenerCrashed},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(InstallOpener(c.script));
    const QString web = "https://zydplayer.example.org/help?a=1&b=%20";
    const QString mail = "mailto:support@zydplayer.example.org";
    for (const QString &asked : {place.Path(), song, web, mail}) {
      told.clear();
      QFile::remove(log);
      const bool address = asked == web || asked == mail;
      ASSERT_TRUE(address         ? Platform::OpenUrl(asked)
                  : asked == song ? Platform::ShowInFolder(asked)
                                  : Platform::OpenFolder(asked));
      if (c.told != 0) {
        ASSERT_TRUE(ZydTest::SpinUntil([&] { return !told.isEmpty(); }, 60000));
        EXPECT_EQ(told, QList<Told>({{asked, c.told,
                                      address ? Platform::OpenerTarget::Address
                                              : Platform::OpenerTarget::Path}}));
      } else {
        ASSERT_TRUE(ZydTest::SpinUntil([&] { return Children().isEmpty(); }, 60000));
        ZydTest::SpinUntil([&] { return !told.isEmpty(); }, 0);
        EXPECT_TRUE(told.isEmpty());
      }
      if (c.told != Platform::kOpenerNotRun)
        EXPECT_EQ(ZydTest::ReadAll(log),
                  (address ? asked.toUtf8() : QUrl::fromLocalFile(place.Path()).toEncoded()) +
                      '\n');
    }
  }
}

// Without xdg-open on the PATH nothing opens an address, and the answer says so at once.
TEST_F(SystemDesktopTest, WithoutAnOpenerNoAddressOpens) {
  qputenv("PATH", QFile::encodeName(bin.Path()));
  EXPECT_FALSE(Platform::OpenUrl("https://zydplayer.example.org/"));
  EXPECT_FALSE(Platform::OpenFolder(place.Path()));
  ZydTest::SpinUntil([&] { return !told.isEmpty(); }, 0);
  EXPECT_TRUE(told.isEmpty());
}

// An opener that runs on (as xdg-open does while the program it started stays open) is not
// waited for: the call has answered while it runs, and its failure is told when it ends.
TEST_F(SystemDesktopTest, AnOpenerThatRunsOnIsNotWaitedFor) {
  const QString release = bin.File("release");
  ASSERT_NO_FATAL_FAILURE(InstallOpener("#!/bin/sh\nwhile [ ! -e '" + release.toUtf8() +
                                        "' ]; do sleep 0.01; done\nexit 3\n"));
  ASSERT_TRUE(Platform::OpenFolder(place.Path()));
  EXPECT_FALSE(Children().isEmpty());
  EXPECT_TRUE(told.isEmpty());
  ASSERT_TRUE(ZydTest::WriteAll(release, ""));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !told.isEmpty(); }, 60000));
  EXPECT_EQ(told, QList<Told>({{place.Path(), 3}}));
}

} // namespace
