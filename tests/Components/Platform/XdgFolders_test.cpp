/*
 * Tests the XDG helpers against temporary folders. Trashing moves a file into the data home's
 * Trash with an info file. Autostart .desktop entries are written, read back as argument vectors
 * and removed under the config home, with Exec quoting round-tripped. User and base folders are
 * resolved from user-dirs.dirs and the XDG variables. Each test points the relevant variable at a
 * temp folder through ScopedEnv, so nothing is written into the real user's folders.
 */
#include "Components/Platform/Autostart.h"
#include "Components/Platform/SpecialFolders.h"
#include "Components/Platform/Trash.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Points an XDG variable at a folder for one test.
class ScopedEnv {
public:
  // Stores only the name pointer, so the name must outlive the object (string literals here). The
  // destructor writes back the bytes read at construction.
  ScopedEnv(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() { qputenv(name_, old_); }

private:
  const char *name_;
  QByteArray old_;
};

// The file keeps its name under data/Trash/files, and a matching .trashinfo goes under
// data/Trash/info.
TEST(XdgTrash, TrashedFileLandsInTheUsersTrashWithItsInfo) {
  ZydTest::TempDir home;
  ScopedEnv data("XDG_DATA_HOME", home.File("data").toUtf8());
  ZydTest::TempDir dir;
  const QString file = dir.File("old song.mp3");
  ASSERT_TRUE(ZydTest::WriteAll(file, "bytes"));

  ASSERT_TRUE(Platform::MoveToTrash(file));
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(ZydTest::ReadAll(home.File("data/Trash/files/old song.mp3")), "bytes");
  EXPECT_TRUE(QFileInfo::exists(home.File("data/Trash/info/old song.mp3.trashinfo")));
}

TEST(XdgTrash, MissingPathReportsFailure) {
  ZydTest::TempDir dir;
  QString error;
  EXPECT_FALSE(Platform::MoveToTrash(dir.File("none"), &error));
  EXPECT_FALSE(error.isEmpty());
  // The error argument is optional; an empty path also fails.
  EXPECT_FALSE(Platform::MoveToTrash(""));
}

TEST(XdgAutostart, EntryQuotesTheProgramAndReadsBack) {
  ZydTest::TempDir config;
  ScopedEnv env("XDG_CONFIG_HOME", config.Path().toUtf8());
  const QString program = "/opt/my apps/Zyd \"Player\"/ZydPlayer$1\\x%";
  // The path holds a space, double quotes, a dollar sign, a backslash and a percent sign, so it
  // exercises every quoting rule of the Exec line.
  ASSERT_TRUE(Platform::WriteAutostartEntry("Quorvo", program, {"-s"}));
  const QString path = config.File("autostart/Quorvo.desktop");
  EXPECT_EQ(Platform::AutostartEntryPath("Quorvo"), path);
  const QByteArray text = ZydTest::ReadAll(path);
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n")) << text.constData();
  // Traced: the quote becomes \" and its backslash is escaped again as \\", $ becomes \\$, the
  // backslash becomes \\\\, and % is doubled to %%. The path is wrapped in quotes, while -s needs
  // none.
  EXPECT_TRUE(
      text.contains("Exec=\"/opt/my apps/Zyd \\\\\"Player\\\\\"/ZydPlayer\\\\$1\\\\\\\\x%%\" -s\n"))
      << text.constData();
  EXPECT_TRUE(Platform::AutostartEntryExists("Quorvo"));
  // Reading undoes both escaping layers and gives back the exact argument vector.
  EXPECT_EQ(Platform::AutostartEntryCommand("Quorvo"), (QStringList{program, "-s"}));

  EXPECT_TRUE(Platform::RemoveAutostartEntry("Quorvo"));
  EXPECT_FALSE(Platform::AutostartEntryExists("Quorvo"));
  EXPECT_TRUE(Platform::AutostartEntryCommand("Quorvo").isEmpty());
  // Removing an entry that is already gone still reports success.
  EXPECT_TRUE(Platform::RemoveAutostartEntry("Quorvo"));
}

TEST(XdgAutostart, HiddenEntryAndBadNamesCountAsNoEntry) {
  ZydTest::TempDir config;
  ScopedEnv env("XDG_CONFIG_HOME", config.Path().toUtf8());
  ASSERT_TRUE(ZydTest::WriteAll(config.File("autostart/Off.desktop"),
                                "[Desktop Entry]\nExec=/bin/zyd -s\nHidden=true\n"));
  // The file exists, but Hidden=true makes it read as no entry.
  EXPECT_TRUE(Platform::AutostartEntryCommand("Off").isEmpty());
  // Names that are empty or carry a path part are refused, and no file is written beside the
  // autostart folder.
  EXPECT_FALSE(Platform::WriteAutostartEntry("../escape", "/bin/zyd", {}));
  EXPECT_FALSE(Platform::WriteAutostartEntry("", "/bin/zyd", {}));
  EXPECT_FALSE(QFileInfo::exists(config.File("escape.desktop")));
}

TEST(XdgAutostart, ExecLinesRoundTripArgumentVectors) {
  const QList<QStringList> commands = {
      {"/bin/a"}, {"/bin/a b", "x y", "", "100%", "it's", "a\\b", "$HOME", "`cmd`", "tab\there"}};
  for (const QStringList &command : commands)
    EXPECT_EQ(Platform::SplitExecLine(Platform::ExecLineOf(command)), command);
}

TEST(XdgSpecialFolders, UserDirsFileWinsOverDefaults) {
  ZydTest::TempDir config;
  ScopedEnv env("XDG_CONFIG_HOME", config.Path().toUtf8());
  const QString home = QDir::homePath();
  // Without a user-dirs.dirs file, each folder is the home folder plus its default name.
  EXPECT_EQ(Platform::UserFolderPath(Platform::UserFolder::Music), home + "/Music");
  EXPECT_EQ(Platform::UserFolderPath(Platform::UserFolder::Desktop), home + "/Desktop");
  ASSERT_TRUE(ZydTest::WriteAll(config.File("user-dirs.dirs"),
                                "# written by xdg-user-dirs-update\n"
                                "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                "XDG_DOCUMENTS_DIR=\"/data/My Docs/\"\n"
                                "XDG_TEMPLATES_DIR=\"relative/ignored\"\n"));
  // $HOME is expanded and a trailing slash is dropped (Documents). A relative value is ignored, so
  // Templates keeps its default.
  EXPECT_EQ(Platform::UserFolderPath(Platform::UserFolder::Music), home + "/Musik");
  EXPECT_EQ(Platform::UserFolderPath(Platform::UserFolder::Documents), "/data/My Docs");
  EXPECT_EQ(Platform::UserFolderPath(Platform::UserFolder::Templates), home + "/Templates");
  EXPECT_EQ(Platform::ConfigHome(), config.Path());
}

TEST(XdgSpecialFolders, BaseFoldersIgnoreRelativeValues) {
  ScopedEnv env("XDG_CACHE_HOME", "relative");
  // A relative value counts as unset, giving ~/.cache; an absolute value loses its trailing slash.
  EXPECT_EQ(Platform::CacheHome(), QDir::homePath() + "/.cache");
  ScopedEnv data("XDG_DATA_HOME", "/x/data/");
  EXPECT_EQ(Platform::DataHome(), "/x/data");
}

} // namespace
