#include "Components/Platform/Mounts.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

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

TEST(Mounts, PathLiesOnTheLongestWholeComponentMount) {
  const auto mounts = Platform::ParseMountInfo(kMountInfo, "/nonexistent");
  EXPECT_EQ(Platform::MountPointOf("/media/user/MY STICK/Music/a.mp3", mounts),
            "/media/user/MY STICK");
  EXPECT_EQ(Platform::MountPointOf("/mnt/backupX/a", mounts), "/");
  EXPECT_EQ(Platform::MountPointOf("/mnt/backup", mounts), "/mnt/backup");
  EXPECT_EQ(Platform::MountPointOf("/home/u", mounts), "/");
  EXPECT_EQ(Platform::MountPointOf("relative/path", mounts), "");
}

TEST(Mounts, ReadsTheInjectedMountTable) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("mountinfo"), kMountInfo));
  Platform::SetMountSources({dir.File("mountinfo"), dir.File("sys")});
  EXPECT_EQ(Platform::ReadMountPoints().size(), 8);
  Platform::SetMountSources({});
  // The real table of this process always holds the root.
  bool hasRoot = false;
  for (const auto &m : Platform::ReadMountPoints())
    hasRoot = hasRoot || m.Path == "/";
  EXPECT_TRUE(hasRoot);
}

} // namespace
