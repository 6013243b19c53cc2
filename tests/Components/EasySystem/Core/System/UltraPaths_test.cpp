/*
 * Checks how the program's global path variables are filled from the program's file path, its
 * arguments and the environment, and that the user folder gets made. The fixture clears the
 * globals before each test, because a second init changes nothing. After each test it restores the
 * process defaults. ScopedEnv sets a variable for one test and undoes it when it goes out of
 * scope, in reverse order of creation.
 */
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Sets or removes an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
  // A null QString unsets the variable, while an empty one would set it to an empty value. The old
  // state is read before either happens.
  ScopedEnv(const char *name, const QString &value) : name_(name) {
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value.toUtf8());
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

private:
  const char *name_;
  // Kept apart from old_ because an unset variable and one set to empty both read back as an empty
  // array.
  bool had_;
  QByteArray old_;
};

// Each test starts the globals afresh and leaves them as the process had them.
class GlobalPaths : public ::testing::Test {
protected:
  void SetUp() override { DoneGlobalPaths(); }
  void TearDown() override {
    DoneGlobalPaths();
    InitGlobalPaths();
  }
};

TEST_F(GlobalPaths, ProgramFolderNamesAndTheUserFolderFromZydPlayerHome) {
  ZydTest::TempDir home;
  const QString userFolder = home.File("user home");
  ScopedEnv player("ZYD_PLAYER_HOME", userFolder);

  // The folder part keeps its trailing slash. The last part, "Player", becomes the base name, the
  // title and the options file name below the user folder.
  InitGlobalPaths("/opt/Apps/Player", {"-s"});
  EXPECT_EQ(ProgramPath, "/opt/Apps/");
  EXPECT_EQ(ImagesPath, "/opt/Apps/Images/");
  EXPECT_EQ(ProgramBaseName, "Player");
  EXPECT_EQ(ApplicationTitle, "Player");
  EXPECT_EQ(SettingsIniName, "Settings.ini");
  EXPECT_EQ(LanguageIniName, "Languages/Language.ini");
  EXPECT_TRUE(HomePageUrl.isEmpty() && SupportMail.isEmpty() && HelpUrl.isEmpty());
  EXPECT_EQ(UserDataPath, userFolder + "/");
  EXPECT_EQ(OptionsIniName, userFolder + "/Player.ini");
  ASSERT_TRUE(CommandLine);
  EXPECT_NE(CommandLine->FindSwitch("s"), nullptr);

  // The folder is made, private to the user.
  const QFileInfo made(userFolder);
  ASSERT_TRUE(made.isDir());
  EXPECT_EQ(made.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(GlobalPaths, WithoutZydPlayerHomeTheUserFolderIsBelowXdgDataHome) {
  ZydTest::TempDir data;
  ScopedEnv player("ZYD_PLAYER_HOME", QString());
  ScopedEnv xdg("XDG_DATA_HOME", data.Path());

  InitGlobalPaths("/usr/lib/zyd/ZydPlayer", {});
  EXPECT_EQ(UserDataPath, data.Path() + "/ZydPlayer/");
  EXPECT_EQ(OptionsIniName, data.Path() + "/ZydPlayer/ZydPlayer.ini");
  EXPECT_TRUE(QFileInfo(UserDataPath).isDir());
}

TEST_F(GlobalPaths, WithoutEitherVariableTheUserFolderIsInTheHomeFolder) {
  ScopedEnv player("ZYD_PLAYER_HOME", QString());
  ScopedEnv xdg("XDG_DATA_HOME", QString());
  EXPECT_EQ(UserDataFolder(), QDir::homePath() + "/.local/share/ZydPlayer/");
  // Declared after xdg, so its destructor runs first and puts back the unset state that xdg made,
  // before xdg restores the original value.
  ScopedEnv relative("XDG_DATA_HOME", "relative/data"); // ignored, as the XDG rules say
  EXPECT_EQ(UserDataFolder(), QDir::homePath() + "/.local/share/ZydPlayer/");
}

TEST_F(GlobalPaths, ASecondInitChangesNothing) {
  InitGlobalPaths("/opt/One/First", {"-a"});
  InitGlobalPaths("/opt/Two/Second", {"-b"});
  EXPECT_EQ(ProgramPath, "/opt/One/");
  EXPECT_EQ(ProgramBaseName, "First");
  EXPECT_NE(CommandLine->FindSwitch("a"), nullptr);
  EXPECT_EQ(CommandLine->FindSwitch("b"), nullptr);
}

TEST_F(GlobalPaths, TheRunningProgramGivesItsOwnFolderAndName) {
  InitGlobalPaths();
  EXPECT_EQ(ProgramPath, QCoreApplication::applicationDirPath() + "/");
  EXPECT_EQ(ProgramBaseName, "UltraPaths_test");
  EXPECT_EQ(UserDataPath, ZydTest::UserHome() + "/");
}

} // namespace
