// The drive and folder walker: which drives it walks, which files it reports, what it
// skips, how it stops, pauses and resumes. Trees are real temporary folders; the mount
// table and the capacities are the test's own.
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/VynFormatsIntf.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "library/ScanTestSupport.h"
#include "library/scan/UltraScanFrame.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using ZydTest::ScanTree;

namespace {

class ScanFrame : public ::testing::Test {
protected:
  void SetUp() override {
    // Each pause must ask for 200 ms and is only counted here, so tests never sleep and can
    // compare pause counts exactly.
    frame_.Wait = [this](int milliseconds) {
      EXPECT_EQ(milliseconds, 200);
      ++pauses_;
    };
    // The lambda reads personal_ on every call, so a test may set personal_ after SetUp and before
    // a walk; it is empty unless a test sets it.
    frame_.PersonalFolder = [this] { return personal_; };
    frame_.ScanExts = QStringLiteral("*.MP3;*.WMA;*.CUE;*.JPG;*.M3U;");
    frame_.Options = 14;
    // Only the found-file message counts. Its WParam carries the frame, whose FileName holds the
    // file just found. onReport_ runs after the append, so a hook can look at reported_.last() and
    // stop the walk at a chosen file.
    receiver_.OnMessage = [this](Platform::Message &m) {
      if (m.Msg != frame_.FindFileMessage())
        return;
      reported_ << reinterpret_cast<TUltraScanFrame *>(m.WParam)->FileName;
      if (onReport_)
        onReport_();
    };
    frame_.NotifyWnd = receiver_.Id();
  }

  // Runs the frame over folders of the tree ("" for the root) and answers the files it
  // reported, from the root.
  QStringList Walk(const QStringList &roots = {QString()}) {
    // frame_ lives for the whole test and keeps its folders between walks, so each Walk replaces
    // them; Path("") is the tree root.
    frame_.ScanFolders.clear();
    for (const QString &r : roots)
      frame_.ScanFolders << tree_.Path(r);
    return WalkAsSet();
  }
  QStringList WalkAsSet() {
    // Cleared so each walk answers only its own files; the list is read as soon as Start returns,
    // so the walk has ended by then.
    reported_.clear();
    frame_.Start();
    return tree_.Relative(reported_);
  }

  ScanTree tree_;
  TUltraScanFrame frame_;
  Platform::MessageTarget receiver_;
  QStringList reported_;
  // Hook run after each reported file; tests use it to stop the walk part way.
  std::function<void()> onReport_;
  // Counts calls to Wait, one per pause the frame takes.
  int pauses_ = 0;
  QString personal_;
};

// A file reached through a symbolic link is reported under its real path when the walk or
// a drive walk reaches that path itself, so the library adds it once; a link to a file
// outside every walked place is reported as it was found.
TEST_F(ScanFrame, FileReachedThroughALinkIsReportedUnderItsRealPathWhenTheWalkReachesIt) {
  tree_.File("A/song.mp3");
  tree_.Folder("B");
  ZydTest::TempDir outside;
  // 200000 bytes stays above the 102400-byte size floor that the size filter test shows, so only
  // the link rules decide.
  ASSERT_TRUE(ZydTest::WriteAll(outside.File("far.mp3"), QByteArray(200000, 'x')));
  const auto link = [](const QString &target, const QString &name) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData());
  };
  ASSERT_EQ(link(tree_.Path("A/song.mp3"), tree_.Path("B/link.mp3")), 0);
  ASSERT_EQ(link(outside.File("far.mp3"), tree_.Path("B/far.mp3")), 0);
  // C is a link to the folder A itself, not to a file.
  ASSERT_EQ(link(tree_.Path("A"), tree_.Path("C")), 0);
  // The link's target lies on the drive of the tree, which a drive walk visits.
  EXPECT_EQ(Walk({"B"}), QStringList({"B/far.mp3", "A/song.mp3"}));
  // A walk root that is a link: its files under their real paths.
  EXPECT_EQ(Walk({"C"}), QStringList({"A/song.mp3"}));
  // The second A/song.mp3 comes through B/link.mp3; B/far.mp3 keeps its found path because its
  // target is outside the tree. The folder link C adds no further copy.
  EXPECT_EQ(Walk(), QStringList({"A/song.mp3", "B/far.mp3", "A/song.mp3"}));
}

TEST(ScanFrameDrives, DrivesAreFixedDisksAndLargeRemovablesInPathOrderEachDeviceOnce) {
  // Lines follow the mountinfo layout: id, parent id, major:minor, root inside the filesystem,
  // mount point, options, separator, type, source. /home and /data share 0:40 under different
  // roots and both stay. /mnt/bound shows a part of sda1 and is dropped. /mnt/a and /mnt/b share
  // sdd1, and only /mnt/a, first in path order, stays.
  const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                           "2 1 0:5 / /proc rw - proc proc rw\n"
                           "3 1 0:30 / /tmp rw - tmpfs tmpfs rw\n"
                           "4 1 0:40 /@home /home rw - btrfs /dev/sdz2 rw\n"
                           "5 1 0:40 /@ /data rw - btrfs /dev/sdz2 rw\n"
                           "6 1 8:1 /srv/music /mnt/bound rw - ext4 /dev/sda1 rw\n"
                           "7 1 8:49 / /mnt/b rw - xfs /dev/sdd1 rw\n"
                           "8 1 8:49 / /mnt/a rw - xfs /dev/sdd1 rw\n"
                           "9 1 8:17 / /media/u/BIG rw - vfat /dev/sdb1 rw\n"
                           "10 1 8:33 / /media/u/SMALL rw - exfat /dev/sdc1 rw\n"
                           "11 1 0:50 / /mnt/share rw - cifs //server/music rw\n"
                           "12 1 7:0 / /snap/core/1 rw - squashfs /dev/loop0 rw\n"
                           "13 1 0:60 / /var/lib/docker/x rw - overlay overlay rw\n"
                           "14 1 11:0 / /mnt/cd rw - iso9660 /dev/sr0 rw\n";
  Platform::MountSources sources;
  sources.SysBlockDir = QStringLiteral("/nonexistent");
  // BIG has exactly the minimum and SMALL one byte less, so the expectations show the minimum is
  // inclusive; every other path answers -1.
  sources.Capacity = [](const QString &path) -> qint64 {
    if (path == "/media/u/BIG")
      return TUltraScanFrame::DefaultMinRemovableDiskSize;
    if (path == "/media/u/SMALL")
      return TUltraScanFrame::DefaultMinRemovableDiskSize - 1;
    return -1;
  };
  // The mount sources are global, so they are reset after the loop to leave later tests
  // unaffected.
  Platform::SetMountSources(sources);
  const auto mounts = Platform::ParseMountInfo(table, "/nonexistent");

  struct Case {
    const char *name;
    bool remote, removable;
    QStringList expected;
  } cases[] = {
      {"default", false, true, {"/", "/data", "/home", "/media/u/BIG", "/mnt/a"}},
      {"with network drives",
       true,
       true,
       {"/", "/data", "/home", "/media/u/BIG", "/mnt/a", "/mnt/share"}},
      {"without removable drives", false, false, {"/", "/data", "/home", "/mnt/a"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TUltraScanFrame frame;
    frame.ScanRemoteDisks = c.remote;
    frame.ScanRemovableDisks = c.removable;
    QStringList paths;
    for (const auto &m : frame.WalkedDrives(mounts))
      paths << m.Path;
    EXPECT_EQ(paths, c.expected);
  }
  Platform::SetMountSources({});
}

TEST_F(ScanFrame, DriveWalkSkipsNestedMountsAndSecondMountsOfADevice) {
  // %R stands for the tree root. inner is a tmpfs mounted inside d1, and d2again is a second mount
  // of d2's device.
  tree_.SetMounts(
      {"1 0 8:1 / %R/d1 rw - ext4 /dev/sda1 rw", "2 1 0:30 / %R/d1/inner rw - tmpfs tmpfs rw",
       "3 0 8:2 / %R/d2 rw - ext4 /dev/sda2 rw", "4 0 8:2 / %R/d2again rw - ext4 /dev/sda2 rw"});
  tree_.File("d1/a.mp3");
  tree_.File("d1/inner/x.mp3");
  tree_.File("d2/b.mp3");
  tree_.File("d2again/c.mp3");
  // 10 is the value the extension test labels "whole computer", so the frame walks the mounted
  // drives and not ScanFolders.
  frame_.Options = 10;
  EXPECT_EQ(WalkAsSet(), QStringList({"d1/a.mp3", "d2/b.mp3"}));
}

TEST_F(ScanFrame, ResumedDriveWalkStartsAtTheDriveHoldingTheResumePoint) {
  tree_.SetMounts(
      {"1 0 8:1 / %R/d1 rw - ext4 /dev/sda1 rw", "3 0 8:2 / %R/d2 rw - ext4 /dev/sda2 rw"});
  tree_.File("d1/a.mp3");
  tree_.File("d2/b.mp3");
  tree_.File("d2/sub/s.mp3");
  QStringList listed;
  frame_.OnScanFolder = [&](void *, const QString &path) { listed << path; };
  frame_.Options = 10;
  // The trailing slash marks a folder as the resume point.
  frame_.LastPath = tree_.Path("d2/sub/");
  frame_.SkipLast = true;
  // d1 is passed over whole and d2/b.mp3 is not reported again; only the folder holding the resume
  // point is walked for files.
  EXPECT_EQ(WalkAsSet(), QStringList({"d2/sub/s.mp3"}));
  EXPECT_EQ(tree_.Relative(listed), QStringList({"d2/", "d2/sub/"}));
  // Reaching the resume point clears SkipLast, so a later walk starts from the beginning.
  EXPECT_FALSE(frame_.SkipLast);
}

TEST_F(ScanFrame, OptionsAndExtensionsChooseTheReportedFiles) {
  tree_.File("A.MP3");
  tree_.File("b.mp3");
  tree_.File("c.Wma");
  tree_.File("d.txt");
  tree_.File("noext");
  tree_.File("sub/e.mp3");
  struct Case {
    const char *name;
    quint8 options;
    const char *exts;
    QStringList expected;
  } cases[] = {
      {"whole computer", 10, "*.MP3;*.WMA;", {"A.MP3", "b.mp3", "c.Wma", "sub/e.mp3"}},
      {"listed folders", 14, "*.MP3;*.WMA;", {"A.MP3", "b.mp3", "c.Wma", "sub/e.mp3"}},
      {"listed folders, no subfolders", 6, "*.MP3;", {"A.MP3", "b.mp3"}},
      {"no file test", 12, "*.MP3;", {}},
      {"lower-case list entry", 14, "*.mp3;*.WMA;", {"c.Wma"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    frame_.Options = c.options;
    frame_.ScanExts = QString::fromLatin1(c.exts);
    EXPECT_EQ(Walk(), c.expected);
  }
}

TEST_F(ScanFrame, SizeFilterDropsSmallMediaFilesButNotSheetsPlaylistsOrPictures) {
  tree_.File("cue.cue", 50000);
  tree_.File("small.mp3", 50000);
  // 102400 is kept and 102399 dropped, so the size floor is inclusive.
  tree_.File("limit.mp3", 102400);
  tree_.File("below.mp3", 102399);
  tree_.File("cover.jpg", 3000);
  tree_.File("list.m3u", 100);
  tree_.File("readonly.mp3", 600000);
  // A read-only file must still be reported; its mode does not affect the filters.
  ASSERT_EQ(::chmod(QFile::encodeName(tree_.Path("readonly.mp3")).constData(), 0444), 0);

  // Without Formats only the cue sheet escapes the size floor, so the small picture and playlist
  // are dropped.
  EXPECT_EQ(Walk(), QStringList({"cue.cue", "limit.mp3", "readonly.mp3"}));

  RegisterMediaFormatsModule();
  frame_.Filters.Formats = Platform::CreateModuleAs<IVynFormats>(VynFormatsProgId);
  ASSERT_TRUE(frame_.Filters.Formats);
  // With the formats module, cover.jpg and list.m3u are also exempt from the floor.
  EXPECT_EQ(Walk(), QStringList({"cover.jpg", "cue.cue", "limit.mp3", "list.m3u", "readonly.mp3"}));

  // An empty include list turns the size filter off, so below.mp3 and small.mp3 come back.
  frame_.Filters.SetIncludeFilterTypes({});
  EXPECT_EQ(Walk(), QStringList({"below.mp3", "cover.jpg", "cue.cue", "limit.mp3", "list.m3u",
                                 "readonly.mp3", "small.mp3"}));
}

TEST_F(ScanFrame, LinkLoopsPipesAndNamesThatAreNotUtf8ArePassedOver) {
  tree_.File("a.mp3");
  tree_.File("loop/b.mp3");
  // loop/back points at the root; loop/b.mp3 is still reported only once and the walk ends.
  ASSERT_EQ(::symlink(QFile::encodeName(tree_.Root()).constData(),
                      QFile::encodeName(tree_.Path("loop/back")).constData()),
            0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(tree_.Path("pipe.mp3")).constData(), 0600), 0);
  // "音乐" in GBK, as copied from an older system.
  const QByteArray gbk("\xd2\xf4\xc0\xd6");
  const QByteArray root = QFile::encodeName(tree_.Root());
  ASSERT_EQ(::mkdir((root + gbk).constData(), 0700), 0);
  for (const QByteArray &name : {root + gbk + "/in.mp3", root + gbk + ".mp3"}) {
    // Plain fopen takes the raw bytes; the name cannot go through QString.
    FILE *f = ::fopen(name.constData(), "w");
    ASSERT_TRUE(f);
    ASSERT_EQ(::fwrite(QByteArray(200000, 'x').constData(), 1, 200000, f), 200000u);
    ::fclose(f);
  }
  // Made after the skipped entries, z.mp3 shows the walk carries on past them.
  tree_.File("z.mp3");
  EXPECT_EQ(Walk(), QStringList({"a.mp3", "z.mp3", "loop/b.mp3"}));
}

TEST_F(ScanFrame, ExcludedPathsMatchOnlyAtTheStartAndRootNamesIgnoreCase) {
  tree_.File("usr/a.mp3");
  tree_.File("home/u/usr/b.mp3");
  tree_.File("Recycled/c.mp3");
  tree_.File("home/u/recycled/d.mp3");
  tree_.File("e.mp3");
  // ExcludePaths holds a full path, so only the root's usr/ is dropped, not home/u/usr.
  frame_.ExcludePaths.AddOrSet(tree_.Path("usr/").toUtf8(), {});
  // Root names ignore case: "RECYCLED" drops Recycled at the root, but home/u/recycled is kept.
  frame_.ExcludeRootPaths.AddOrSet("RECYCLED", {});
  frame_.Options = 10;
  EXPECT_EQ(WalkAsSet(), QStringList({"e.mp3", "home/u/recycled/d.mp3", "home/u/usr/b.mp3"}));
}

TEST_F(ScanFrame, DocumentsFolderIsSkippedInsideAWalkButWalkedAsAListedRoot) {
  tree_.File("home/Documents/a.mp3");
  tree_.File("home/Documents/sub/b.mp3");
  tree_.File("home/c.mp3");
  personal_ = tree_.Path("home/Documents");
  frame_.ExcludeRootPaths.AddOrSet("Recycled", {});
  frame_.Options = 10;
  EXPECT_EQ(WalkAsSet(), QStringList({"home/c.mp3"}));
  frame_.Options = 14;
  // As a listed root the personal folder is walked, but only a.mp3 is reported; sub/b.mp3 is not.
  EXPECT_EQ(Walk({"home/Documents"}), QStringList({"home/Documents/a.mp3"}));
}

TEST_F(ScanFrame, DocumentsFolderThatIsNoneOrTheHomeFolderExcludesNothing) {
  tree_.File("a.mp3");
  tree_.File("sub/b.mp3");
  const QByteArray home = qgetenv("HOME");
  QString treeHome = tree_.Root();
  // Root ends in a slash; chop gives the form HOME normally takes.
  treeHome.chop(1);
  qputenv("HOME", QFile::encodeName(treeHome));
  frame_.ExcludeRootPaths.AddOrSet("Recycled", {});
  frame_.Options = 10;
  // An empty personal folder, the home folder and "/" each leave both files reported.
  for (const QString &folder : {QString(), treeHome, QStringLiteral("/")}) {
    SCOPED_TRACE(folder.toStdString());
    personal_ = folder;
    EXPECT_EQ(WalkAsSet(), QStringList({"a.mp3", "sub/b.mp3"}));
  }
  // Restored through EXPECTs, not ASSERTs, so a failure above still reaches this line.
  qputenv("HOME", home);
}

TEST_F(ScanFrame, StoppedWalkResumesAtTheDeepestFolderItWasListing) {
  // Made in an order unlike the names, so the listing order is not the making order.
  for (const char *name : {"r/Y/y.mp3", "r/A/z.mp3", "r/A/C/c1.mp3", "r/A/B/b2.mp3", "r/A/B/b1.mp3",
                           "r/A/a1.mp3", "r/0.mp3", "r/0dir/p.mp3"})
    tree_.File(QString::fromLatin1(name));
  onReport_ = [this] {
    if (reported_.last().endsWith("b1.mp3"))
      frame_.SetRunning(false);
  };
  // Within a folder, files come before subfolders and names are sorted, so the stop at b1.mp3
  // leaves r/A/B as the deepest folder being listed.
  EXPECT_EQ(Walk({"r"}),
            QStringList({"r/0.mp3", "r/0dir/p.mp3", "r/A/a1.mp3", "r/A/z.mp3", "r/A/B/b1.mp3"}));
  EXPECT_TRUE(frame_.Interrupted());
  EXPECT_EQ(frame_.LastPath, tree_.Path("r/A/B/"));
  EXPECT_TRUE(frame_.SkipLast);

  onReport_ = nullptr;
  // The resumed walk skips 0.mp3, 0dir and a1.mp3, reports z.mp3 and b1.mp3 again, and then
  // finishes the tree.
  EXPECT_EQ(Walk({"r"}), QStringList({"r/A/z.mp3", "r/A/B/b1.mp3", "r/A/B/b2.mp3", "r/A/C/c1.mp3",
                                      "r/Y/y.mp3"}));
  EXPECT_FALSE(frame_.Interrupted());
  EXPECT_FALSE(frame_.SkipLast);
}

TEST_F(ScanFrame, ResumeInsideAWalkRootListsThatRootAgainAndAVanishedPointCancelsIt) {
  tree_.File("r/a.mp3");
  tree_.File("r/b.mp3");
  frame_.LastPath = tree_.Path("r/");
  frame_.SkipLast = true;
  // A resume point equal to the walk root lists that root again in full.
  EXPECT_EQ(Walk({"r"}), QStringList({"r/a.mp3", "r/b.mp3"}));
  frame_.LastPath = tree_.Path("r/gone/");
  frame_.SkipLast = true;
  // A point that no longer exists cancels the resume: the walk runs whole and SkipLast is cleared.
  EXPECT_EQ(Walk({"r"}), QStringList({"r/a.mp3", "r/b.mp3"}));
  EXPECT_FALSE(frame_.SkipLast);
}

TEST_F(ScanFrame, StopTakesEffectAtTheNextEntry) {
  for (int i = 0; i < 6; ++i)
    tree_.File(QStringLiteral("f%1.mp3").arg(i));
  for (int n : {1, 3, 5}) {
    SCOPED_TRACE(n);
    // Stopping inside the nth report yields exactly n files. For n = 3, f3 to f5 are never
    // reported.
    onReport_ = [this, n] {
      if (reported_.size() == n)
        frame_.SetRunning(false);
    };
    // A stop sets SkipLast, as the resume test shows, so it is cleared to start each round from
    // the top.
    frame_.SkipLast = false;
    EXPECT_EQ(Walk().size(), n);
  }
}

TEST_F(ScanFrame, PausesComeBeforeEachEntryAndAfterEachReportedFileUnlessAccelerated) {
  tree_.File("a.mp3");
  tree_.File("b.mp3");
  tree_.File("small.mp3", 10);
  tree_.File("c.txt");
  tree_.File("sub/d.mp3");
  // Root: 5 entries, 2 reported; sub: 1 entry, 1 reported.
  Walk();
  // The root has a.mp3, b.mp3, small.mp3, c.txt and sub: 5 pauses before entries and 2 after
  // reports. small.mp3 falls under the size floor and is not reported. sub adds 1 entry and 1
  // report, for 9 in all.
  EXPECT_EQ(pauses_, 5 + 2 + 1 + 1);
  pauses_ = 0;
  frame_.Accelerated = true;
  EXPECT_EQ(Walk().size(), 3);
  EXPECT_EQ(pauses_, 0);
}

TEST_F(ScanFrame, FailureWhileHandlingAFileSkipsOnlyThatFile) {
  tree_.File("a.mp3");
  tree_.File("b.mp3");
  // A listener that fails on a.mp3 and reports the rest in place of the message.
  struct TFailing : IUltraScanListener {
    // The listener stands in for the message, so it writes straight into the fixture's list.
    explicit TFailing(QStringList &reported) : Reported(reported) {}
    QStringList &Reported;
    void ReportFile(TUltraScanFrame &, const QString &fileName) override {
      if (fileName.endsWith("a.mp3"))
        throw std::runtime_error("broken");
      Reported << fileName;
    }
  };
  frame_.AddListener(std::make_shared<TFailing>(reported_));
  ZydTest::TraceRecorder trace;
  EXPECT_EQ(Walk(), QStringList({"b.mp3"}));
  // The trace names the file and the exception's text, and b.mp3 is still reported.
  EXPECT_TRUE(trace.Saw("a.mp3 skipped: broken"));
}

// Listeners take each accepted file on the scan thread, in the order they were added, in
// place of the found-file message; a removed one hears nothing more.
TEST_F(ScanFrame, EveryListenerHearsEachAcceptedFileInsteadOfTheMessage) {
  tree_.File("a.mp3");
  tree_.File("c.txt");
  tree_.File("sub/b.mp3");
  struct TLog : IUltraScanListener {
    TLog(QStringList &heard, QString name) : Heard(heard), Name(std::move(name)) {}
    QStringList &Heard;
    const QString Name;
    void ReportFile(TUltraScanFrame &frame, const QString &fileName) override {
      // The frame's FileName already holds the file when listeners are called.
      EXPECT_EQ(fileName, frame.FileName);
      Heard << Name + " " + QFileInfo(fileName).fileName();
    }
  };
  QStringList heard;
  const auto first = std::make_shared<TLog>(heard, "first");
  frame_.AddListener(first);
  frame_.AddListener(std::make_shared<TLog>(heard, "second"));
  // With listeners present, no message reaches the receiver, so Walk answers nothing; c.txt
  // reaches no listener.
  EXPECT_EQ(Walk(), QStringList());
  EXPECT_EQ(heard, QStringList({"first a.mp3", "second a.mp3", "first b.mp3", "second b.mp3"}));

  heard.clear();
  // Removal is by raw pointer, so the shared_ptr is kept to name it.
  frame_.RemoveListener(first.get());
  Walk();
  EXPECT_EQ(heard, QStringList({"second a.mp3", "second b.mp3"}));
}

} // namespace
