#include "Components/EasySystem/Core/System/UltraFolderWalk.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The listing that tells kinds from the folder's own entries answers each entry's name, kind
// and link as the listing that looks at each one: a file, a folder, links to each and a
// dangling one, a pipe and a name that is not UTF-8.
TEST(UltraFolderWalk, KindsListingAnswersAsTheFullListing) {
  ZydTest::TempDir dir;
  const auto native = [&](const char *name) { return QFile::encodeName(dir.File(name)); };
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("song.mp3"), "x"));
  ASSERT_TRUE(QDir().mkpath(dir.File("Album")));
  ASSERT_EQ(::symlink(native("song.mp3").constData(), native("to song.mp3").constData()), 0);
  ASSERT_EQ(::symlink(native("Album").constData(), native("to album").constData()), 0);
  ASSERT_EQ(::symlink(native("gone").constData(), native("dangling.mp3").constData()), 0);
  ASSERT_EQ(::mkfifo(native("pipe.mp3").constData(), 0600), 0);
  const int odd = ::open((QFile::encodeName(dir.Path()) + "/\xff.mp3").constData(),
                         O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(odd, 0);
  ::close(odd);
  QList<TUltraSearchRec> full, kinds;
  ASSERT_TRUE(UltraReadFolder(dir.Path(), full));
  ASSERT_TRUE(UltraReadFolderKinds(dir.Path(), kinds));
  ASSERT_EQ(kinds.size(), full.size());
  ASSERT_EQ(full.size(), 7);
  for (qsizetype i = 0; i < full.size(); ++i) {
    EXPECT_EQ(kinds[i].Name, full[i].Name);
    EXPECT_EQ(kinds[i].Kind, full[i].Kind) << qPrintable(full[i].Name);
    EXPECT_EQ(kinds[i].Link, full[i].Link) << qPrintable(full[i].Name);
  }
  EXPECT_FALSE(UltraReadFolderKinds(dir.File("missing"), kinds));
}

} // namespace
