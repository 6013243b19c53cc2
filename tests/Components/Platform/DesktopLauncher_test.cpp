#include "Components/Platform/DesktopLauncher.h"
#include "support/RecordingDesktop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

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
