#include "Components/Platform/AtomicFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

QStringList Leftovers(const ZydTest::TempDir &dir) {
  return QDir(dir.Path()).entryList({QStringLiteral("*.zyd-save-*")}, QDir::Files | QDir::Hidden);
}

mode_t ModeOf(const QString &path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesNothingBeside) {
  ZydTest::TempDir dir;
  const QString target = dir.File("list.dat");
  ASSERT_TRUE(ZydTest::WriteAll(target, "old contents"));
  ::chmod(QFile::encodeName(target).constData(), 0640);
  Platform::AtomicFile file(target);
  ASSERT_TRUE(file.open());
  EXPECT_TRUE(file.temporaryName().startsWith(Platform::AtomicFile::temporaryPrefix(target)));
  ASSERT_TRUE(file.write("new", 3));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(ZydTest::ReadAll(target), "new");
  EXPECT_EQ(ModeOf(target), 0640u);
  EXPECT_TRUE(Leftovers(dir).isEmpty());
}

TEST(AtomicFile, WithoutCommitTheOldFileStaysWhole) {
  ZydTest::TempDir dir;
  const QString target = dir.File("list.dat");
  ASSERT_TRUE(ZydTest::WriteAll(target, "old contents"));
  {
    Platform::AtomicFile file(target);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("partial", 7));
  }
  EXPECT_EQ(ZydTest::ReadAll(target), "old contents");
  EXPECT_TRUE(Leftovers(dir).isEmpty());
}

// The folder is replaced while the file is written (a device unmounted under its mount
// point): the file is published or removed in the folder it was made in, and nothing is
// made, replaced or removed in the folder that now has that path.
TEST(AtomicFile, AFolderReplacedMeanwhileGetsNothing) {
  ZydTest::TempDir dir;
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "dropped");
    const QString made = dir.File("Music"), moved = dir.File("Gone");
    ASSERT_TRUE(QDir().mkpath(made));
    {
      Platform::AtomicFile file(made + "/song.mp3");
      ASSERT_TRUE(file.open());
      ASSERT_TRUE(file.write("song", 4));
      ASSERT_TRUE(QDir().rename(made, moved));
      ASSERT_TRUE(QDir().mkpath(made));
      ASSERT_TRUE(ZydTest::WriteAll(made + "/song.mp3", "the other folder's"));
      if (commit)
        EXPECT_TRUE(file.commit());
    }
    EXPECT_EQ(QDir(moved).entryList(QDir::Files | QDir::Hidden),
              commit ? QStringList{"song.mp3"} : QStringList{});
    EXPECT_EQ(QDir(made).entryList(QDir::Files | QDir::Hidden), QStringList{"song.mp3"});
    EXPECT_EQ(ZydTest::ReadAll(made + "/song.mp3"), "the other folder's");
    ASSERT_TRUE(QDir(made).removeRecursively());
    ASSERT_TRUE(QDir(moved).removeRecursively());
  }
}

TEST(AtomicFile, NewFileGetsTheRequestedMode) {
  ZydTest::TempDir dir;
  Platform::AtomicFile file(dir.File("secret.ini"), 0600);
  ASSERT_TRUE(file.open());
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(ModeOf(dir.File("secret.ini")), 0600u);
}

// A writer killed before its rename leaves its temporary file, unlocked; the next save of
// the same file removes it, and nothing else.
TEST(AtomicFile, NextSaveRemovesWhatAKilledWriterLeft) {
  ZydTest::TempDir dir;
  const QString target = dir.File("ZydPlayer.ini");
  const QString killed = Platform::AtomicFile::temporaryPrefix(target) + "a1B2c3";
  const QString others[] = {Platform::AtomicFile::temporaryPrefix(dir.File("Other.ini")) + "a1B2c3",
                            Platform::AtomicFile::temporaryPrefix(target) + "toolong7",
                            dir.File("ZydPlayer.ini.bak")};
  ASSERT_TRUE(ZydTest::WriteAll(killed, "Password=secret"));
  for (const QString &name : others)
    ASSERT_TRUE(ZydTest::WriteAll(name, "x"));

  Platform::AtomicFile live(target);
  ASSERT_TRUE(live.open()); // a save that is still running when the next one starts
  Platform::AtomicFile file(target);
  ASSERT_TRUE(file.open());
  EXPECT_FALSE(QFile::exists(killed));
  EXPECT_TRUE(QFile::exists(live.temporaryName()));
  for (const QString &name : others)
    EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
  ASSERT_TRUE(file.commit());
  ASSERT_TRUE(live.commit());
}

// A file-size limit makes the disk refuse the write, as a full disk would.
TEST(AtomicFile, RefusedWriteCommitsNothing) {
  ZydTest::TempDir dir;
  const QString target = dir.File("list.dat");
  ASSERT_TRUE(ZydTest::WriteAll(target, "old"));
  Platform::AtomicFile file(target);
  ASSERT_TRUE(file.open());
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit oldLimit{};
  ::getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit small = oldLimit;
  small.rlim_cur = 4;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const bool written = file.write("0123456789", 10);
  ::setrlimit(RLIMIT_FSIZE, &oldLimit);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_TRUE(file.failed());
  EXPECT_FALSE(file.commit());
  EXPECT_EQ(ZydTest::ReadAll(target), "old");
  EXPECT_TRUE(Leftovers(dir).isEmpty());
  EXPECT_FALSE(Platform::AtomicFile(dir.File("missing/list.dat")).open());
}

} // namespace
