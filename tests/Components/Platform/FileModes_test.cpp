// The modes of the program's own files: a folder tree tightened to the user alone, the
// process's mask, and folders made with the user's own mask.
#include "Components/Platform/FileModes.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString &path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

void SetMode(const QString &path, mode_t mode) {
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A folder left open by another program (folders 0755, files 0644) becomes the user's
// alone, the folder itself too; a link is not followed, so what it leads to stays as it was.
TEST(FileModes, ATreeBecomesTheUsersAloneWithoutFollowingLinks) {
  ZydTest::TempDir root, outside;
  const QString home = root.File("home");
  for (const char *file : {"Settings.ini", "Librarys/Songs.dat", "Caches/a/b.tmp", ".hidden"})
    ASSERT_TRUE(ZydTest::WriteAll(home + "/" + file, "x"));
  ASSERT_TRUE(ZydTest::WriteAll(outside.File("song.mp3"), "x"));
  SetMode(outside.File("song.mp3"), 0644);
  ASSERT_EQ(::symlink(QFile::encodeName(outside.File("song.mp3")).constData(),
                      QFile::encodeName(home + "/link.mp3").constData()),
            0);
  QStringList entries{home};
  QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    entries << it.next();
  for (const QString &entry : entries)
    if (!QFileInfo(entry).isSymLink())
      SetMode(entry, QFileInfo(entry).isDir() ? 0755 : 0644);
  SetMode(home + "/Caches/a/b.tmp", 04755); // the owner's bits and the special ones stay

  Platform::MakeTreeUserOnly(home);
  QStringList open;
  for (const QString &entry : entries)
    if (!QFileInfo(entry).isSymLink() && (ModeOf(entry) & 077) != 0)
      open << entry;
  EXPECT_EQ(open, QStringList());
  EXPECT_EQ(ModeOf(home), 0700u);
  EXPECT_EQ(ModeOf(home + "/Settings.ini"), 0600u);
  EXPECT_EQ(ModeOf(home + "/Caches/a/b.tmp"), 04700u);
  EXPECT_EQ(ModeOf(outside.File("song.mp3")), 0644u);
}

// Under the program's mask new files and folders are the user's alone; the user's own mask
// still gives the modes of what is made for the user outside the program's folder.
TEST(FileModes, TheProgramsMaskAndTheUsersOwn) {
  const mode_t before = ::umask(022);
  ZydTest::TempDir dir;
  EXPECT_EQ(Platform::UserMaskedMode(0644), 0644);
  Platform::MakeNewFilesUserOnly();
  EXPECT_EQ(Platform::CurrentUmask(), 077);
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("own.dat"), "x"));
  EXPECT_EQ(ModeOf(dir.File("own.dat")), 0600u);
  ASSERT_TRUE(QDir().mkpath(dir.File("own/folder")));
  EXPECT_EQ(ModeOf(dir.File("own")), 0700u);

  EXPECT_EQ(Platform::UserMaskedMode(0644), 0644);
  EXPECT_EQ(Platform::UserMaskedMode(0777), 0755);
  ASSERT_TRUE(Platform::MakeUserMaskedPath(dir.File("Music/Downloads/Artist")));
  for (const char *folder : {"Music", "Music/Downloads", "Music/Downloads/Artist"})
    EXPECT_EQ(ModeOf(dir.File(folder)), 0755u) << folder;
  EXPECT_TRUE(Platform::MakeUserMaskedPath(dir.File("Music/Downloads")));
  EXPECT_FALSE(Platform::MakeUserMaskedPath(dir.File("own.dat/x")));
  ::umask(before);
}

} // namespace
