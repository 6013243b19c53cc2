/*
 * Tests turning mountinfo-format lines into MountPoint records with removable, remote and virtual
 * flags, mapping them to a DriveKind, finding the mount that holds a path, reading capacity, and
 * MountWatcher's change reports. SetMountSources swaps in a table file, a sys folder and a
 * capacity function so tests can use files; SetMountSources({}) goes back to this process's own
 * table and the file system.
 */
#include "Components/Platform/Mounts.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Fields per line: mount id, parent id, major:minor, root, mount point, options, optional fields,
// a lone dash, file system type, source and super options; \040 is an octal-escaped space. The
// garbage line is skipped, so nine lines give eight mounts.
const char *kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:21 / /tmp rw - tmpfs tmpfs rw\n"
    "30 22 8:17 / /media/user/MY\\040STICK rw,nosuid shared:7 - vfat /dev/sdb1 rw\n"
    "31 22 8:33 / /mnt/backup rw master:2 - ext4 /dev/sdc1 rw\n"
    "32 22 8:49 / /srv/disk rw - ext4 /dev/sdd1 rw\n"
    "33 22 0:40 / /mnt/share rw - cifs //server/music rw\n"
    "34 22 179:1 / /mnt/card rw - vfat /dev/mmcblk0p1 rw\n"
    "garbage line\n";

// The sys folder holds each disk's removable flag: sdc1 and mmcblk0p1 are matched to the sdc and
// mmcblk0 folders, so /mnt/backup and /mnt/card count as removable, while sdd's 0 keeps /srv/disk
// fixed; sdb1 has no flag but sits under /media.
TEST(Mounts, MountInfoLinesBecomeClassifiedMountPoints) {
  ZydTest::TempDir sys;
  ASSERT_TRUE(ZydTest::WriteAll(sys.File("sdc/removable"), "1\n"));
  ASSERT_TRUE(ZydTest::WriteAll(sys.File("sdd/removable"), "0\n"));
  ASSERT_TRUE(ZydTest::WriteAll(sys.File("mmcblk0/removable"), "1\n"));
  const QList<Platform::MountPoint> mounts = Platform::ParseMountInfo(kMountInfo, sys.Path());
  ASSERT_EQ(mounts.size(), 8);

  struct Expect {
    const char *path;
    const char *fs;
    bool removable, remote, isVirtual;
  } expected[] = {
      {"/", "ext4", false, false, false},
      {"/proc", "proc", false, false, true},
      {"/tmp", "tmpfs", false, false, true},
      {"/media/user/MY STICK", "vfat", true, false, false},
      {"/mnt/backup", "ext4", true, false, false},
      {"/srv/disk", "ext4", false, false, false},
      {"/mnt/share", "cifs", false, true, false},
      {"/mnt/card", "vfat", true, false, false},
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(mounts[i].Path, expected[i].path);
    EXPECT_EQ(mounts[i].FsType, expected[i].fs);
    EXPECT_EQ(mounts[i].Removable, expected[i].removable);
    EXPECT_EQ(mounts[i].Remote, expected[i].remote);
    EXPECT_EQ(mounts[i].Virtual, expected[i].isVirtual);
  }
  EXPECT_EQ(mounts[6].Source, "//server/music");
}

// A mount only holds a path at a whole component: /mnt/backupX stays on the root, the mount's own
// path lies on itself, and a relative path lies on none.
TEST(Mounts, PathLiesOnTheLongestWholeComponentMount) {
  const auto mounts = Platform::ParseMountInfo(kMountInfo, "/nonexistent");
  EXPECT_EQ(Platform::MountPointOf("/media/user/MY STICK/Music/a.mp3", mounts),
            "/media/user/MY STICK");
  EXPECT_EQ(Platform::MountPointOf("/mnt/backupX/a", mounts), "/");
  EXPECT_EQ(Platform::MountPointOf("/mnt/backup", mounts), "/mnt/backup");
  EXPECT_EQ(Platform::MountPointOf("/home/u", mounts), "/");
  EXPECT_EQ(Platform::MountPointOf("relative/path", mounts), "");
}

// Both lines share device 8:1; only Root, decoded from \040, shows the second is a bind of a
// folder within the first.
TEST(Mounts, DeviceAndRootTellABindMountFromTheWholeFileSystem) {
  const auto mounts =
      Platform::ParseMountInfo("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                               "40 22 8:1 /home/u/My\\040Music /srv/music rw - ext4 /dev/sda1 rw\n",
                               "/nonexistent");
  ASSERT_EQ(mounts.size(), 2);
  EXPECT_EQ(mounts[0].Device, "8:1");
  EXPECT_EQ(mounts[0].Root, "/");
  EXPECT_EQ(mounts[1].Device, "8:1");
  EXPECT_EQ(mounts[1].Root, "/home/u/My Music");
}

// The kind depends on type and place: vfat at /a is Fixed but under /media Removable, iso9660
// under /run/media is Removable but elsewhere Other, network file systems are Remote and virtual
// or image ones Other.
TEST(Mounts, EachFileSystemHasItsDriveKind) {
  struct Case {
    const char *fs;
    const char *path;
    Platform::DriveKind kind;
  } cases[] = {
      {"ext2", "/a", Platform::DriveKind::Fixed},
      {"ext3", "/a", Platform::DriveKind::Fixed},
      {"ext4", "/a", Platform::DriveKind::Fixed},
      {"xfs", "/a", Platform::DriveKind::Fixed},
      {"btrfs", "/a", Platform::DriveKind::Fixed},
      {"f2fs", "/a", Platform::DriveKind::Fixed},
      {"vfat", "/a", Platform::DriveKind::Fixed},
      {"exfat", "/a", Platform::DriveKind::Fixed},
      {"ntfs", "/a", Platform::DriveKind::Fixed},
      {"ntfs3", "/a", Platform::DriveKind::Fixed},
      {"fuseblk", "/a", Platform::DriveKind::Fixed},
      {"vfat", "/media/u/STICK", Platform::DriveKind::Removable},
      {"iso9660", "/run/media/u/CD", Platform::DriveKind::Removable},
      {"nfs4", "/a", Platform::DriveKind::Remote},
      {"cifs", "/a", Platform::DriveKind::Remote},
      {"tmpfs", "/a", Platform::DriveKind::Other},
      {"proc", "/a", Platform::DriveKind::Other},
      {"overlay", "/a", Platform::DriveKind::Other},
      {"squashfs", "/a", Platform::DriveKind::Other},
      {"iso9660", "/a", Platform::DriveKind::Other},
      {"udf", "/a", Platform::DriveKind::Other},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fs) + " at " + c.path);
    const QByteArray line =
        QByteArray("30 1 8:17 / ") + c.path + " rw - " + c.fs + " /dev/sdx1 rw\n";
    const auto mounts = Platform::ParseMountInfo(line, "/nonexistent");
    ASSERT_EQ(mounts.size(), 1);
    EXPECT_EQ(Platform::DriveKindOf(mounts[0]), c.kind);
  }
}

TEST(Mounts, CapacityComesFromTheFileSystemOrTheInjectedSource) {
  EXPECT_GT(Platform::MountCapacity("/"), 0);
  // A path that does not exist gives -1; the injected Capacity function then answers 42 for /x,
  // and the empty sources restore the file system lookup.
  EXPECT_EQ(Platform::MountCapacity("/nonexistent/folder"), -1);
  Platform::MountSources sources;
  sources.Capacity = [](const QString &path) { return path == "/x" ? 42 : -1; };
  Platform::SetMountSources(sources);
  EXPECT_EQ(Platform::MountCapacity("/x"), 42);
  Platform::SetMountSources({});
}

TEST(Mounts, WatcherReportsTheAddedAndTheRemovedMountPointOnce) {
  ZydTest::Watchdog watchdog(20s);
  ZydTest::TempDir dir;
  const QString table = dir.File("mountinfo");
  ASSERT_TRUE(ZydTest::WriteAll(table, "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                       "30 22 8:17 / /mnt/old rw - ext4 /dev/sdb1 rw\n"));
  // Table file, sys folder, and no capacity function.
  Platform::SetMountSources({table, dir.File("sys"), {}});
  Platform::MountWatcher watcher;
  QList<QList<Platform::MountPoint>> changes;
  watcher.OnChange = [&](const QList<Platform::MountPoint> &added,
                         const QList<Platform::MountPoint> &removed) {
    // One report adds two entries, the added list and the removed list, so a single change gives
    // changes.size() == 2.
    changes << added << removed;
  };
  // Written beside and renamed over, so the watcher never reads half a table.
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("next"), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                  "31 22 8:33 / /mnt/new rw - xfs /dev/sdc1 rw\n"));
  ASSERT_TRUE(QFile::remove(table));
  ASSERT_TRUE(QFile::rename(dir.File("next"), table));
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return !changes.isEmpty(); }, 10000));
  // Waits out a further check; a duplicate report would push changes past two entries.
  ZydTest::SpinUntil([] { return false; }, 2500); // a second look finds nothing new
  // Reset before the asserts so a failing one does not leave the injected table in place for later
  // tests.
  Platform::SetMountSources({});
  ASSERT_EQ(changes.size(), 2);
  ASSERT_EQ(changes[0].size(), 1);
  EXPECT_EQ(changes[0][0].Path, "/mnt/new");
  ASSERT_EQ(changes[1].size(), 1);
  EXPECT_EQ(changes[1][0].Path, "/mnt/old");
  EXPECT_EQ(watcher.Mounts().size(), 2);
}

TEST(Mounts, WatcherOfTheKernelTableStartsWithTheMountsOfThisProcess) {
  Platform::MountWatcher watcher;
  EXPECT_EQ(watcher.Mounts(), Platform::ReadMountPoints());
}

TEST(Mounts, ReadsTheInjectedMountTable) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("mountinfo"), kMountInfo));
  Platform::SetMountSources({dir.File("mountinfo"), dir.File("sys"), {}});
  // The injected table gives the same eight mounts as the parsing test; after the reset the
  // process's own table is read.
  EXPECT_EQ(Platform::ReadMountPoints().size(), 8);
  Platform::SetMountSources({});
  // The real table of this process always holds the root.
  bool hasRoot = false;
  for (const auto &m : Platform::ReadMountPoints())
    hasRoot = hasRoot || m.Path == "/";
  EXPECT_TRUE(hasRoot);
}

} // namespace
