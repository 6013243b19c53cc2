// The restart helper as the built program: it waits for the program's process to end,
// checks the staged upgrade again, replaces the files and starts the program; a staged
// file changed after staging replaces nothing and starts nothing.
#include "UpgradeTestSupport.h"

#include "services/upgrade/UpgradeInfo.h"
#include "support/EventLoop.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZydTest::ReadAll;
using ZydTest::WriteAll;

namespace {

class UpgradeHelperTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The stand-in program writes a marker when it starts; the new one writes another.
    marker = program.File("started");
    WriteAll(program.File("ZydPlayer"), "#!/bin/sh\necho old > '" + marker.toUtf8() + "'\n");
    files = {{"ZydPlayer", "#!/bin/sh\necho new > '" + marker.toUtf8() + "'\n"},
             {"Skin.ini", "[Skin]\nName=New\n"}};
    WriteAll(program.File("Skin.ini"), "[Skin]\nName=Old\n");
    for (const auto &f : files)
      WriteAll(program.File(f.Name + ".uTMP"), f.Bytes);
    // Staged files are the owner's alone; the new program takes the old one's mode.
    QFile::setPermissions(program.File("ZydPlayer"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray info =
        ZydTest::UpgradeInfoText("2.0", files, [](const QString &n) { return "https://h/p/" + n; })
            .toUtf8();
    WriteAll(program.File(Upgrade::kStagedInfoName), info);
    ASSERT_TRUE(key.Ok());
    WriteAll(program.File(Upgrade::kStagedSignatureName), key.Sign(info));
    // The running program: a process that ends when its input closes.
    running.start("/bin/cat", {});
    ASSERT_TRUE(running.waitForStarted());
  }

  // Starts the helper for the running stand-in, lets the stand-in end, and waits for the
  // helper's exit code.
  int RunHelper() {
    QProcess helper;
    helper.start(ZYD_RESTART_HELPER,
                 {program.File("ZydPlayer"), "+/afterupgrade0", QString::number(running.processId())});
    EXPECT_TRUE(helper.waitForStarted());
    running.closeWriteChannel();
    EXPECT_TRUE(running.waitForFinished(10000));
    EXPECT_TRUE(helper.waitForFinished(30000));
    return helper.exitCode();
  }

  ZydTest::Watchdog watchdog{60s};
  ZydTest::TempDir program;
  // The helper under test was built with this key's public half as its release key.
  ZydTest::UpgradeKey key{ZYD_UPGRADE_TEST_KEY};
  QList<ZydTest::UpgradeFileSpec> files;
  QString marker;
  QProcess running;
};

} // namespace

TEST_F(UpgradeHelperTest, ReplacesTheFilesAndStartsTheProgram) {
  ASSERT_EQ(RunHelper(), 0);
  EXPECT_EQ(ReadAll(program.File("ZydPlayer")), files[0].Bytes);
  EXPECT_EQ(ReadAll(program.File("Skin.ini")), files[1].Bytes);
  EXPECT_TRUE(QFileInfo(program.File("ZydPlayer")).isExecutable());
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return ReadAll(marker) == "new\n"; }, 10000));
  EXPECT_EQ(QDir(program.Path()).entryList(QDir::Files, QDir::Name),
            QStringList({"Skin.ini", "ZydPlayer", "started"}));
}

TEST_F(UpgradeHelperTest, AFileChangedAfterStagingReplacesNothingAndStartsNothing) {
  WriteAll(program.File("Skin.ini.uTMP"), "[Skin]\nName=Bad\n");
  EXPECT_NE(RunHelper(), 0);
  EXPECT_EQ(ReadAll(program.File("Skin.ini")), "[Skin]\nName=Old\n");
  EXPECT_TRUE(ReadAll(program.File("ZydPlayer")).contains("echo old"));
  EXPECT_FALSE(QFileInfo::exists(marker));
}

// Only the built-in key counts: an upgrade signed with another key is refused even when the
// settings file names that key.
TEST_F(UpgradeHelperTest, AKeyNamedInTheSettingsFileIsNotTrusted) {
  const ZydTest::UpgradeKey other;
  WriteAll(program.File(Upgrade::kStagedSignatureName),
           other.Sign(ReadAll(program.File(Upgrade::kStagedInfoName))));
  WriteAll(ZydTest::UserHome() + "/ZydPlayer.ini",
           "[OnlineUpgrade]\nPublicKey=" + other.Public().toUtf8() + "\n");
  EXPECT_NE(RunHelper(), 0);
  EXPECT_EQ(ReadAll(program.File("Skin.ini")), "[Skin]\nName=Old\n");
  EXPECT_TRUE(ReadAll(program.File("ZydPlayer")).contains("echo old"));
  EXPECT_FALSE(QFileInfo::exists(marker));
}
