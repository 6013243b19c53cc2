// The scan side of the local manager: the list files, the folder list of the general
// scan, the exclusion sets, and the scan thread with its modes, stop, pause and resume.
// Scans run on the real idle-priority thread over temporary trees; found files reach a
// receiver on the test's thread.
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/SpecialFolders.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "ScanTestSupport.h"
#include "library/scan/UltraScanFrame.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaManager.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using ZydTest::ScanTree;

namespace {

// Collects every key the engine holds, decoded from UTF-8 and sorted, so a test can compare key
// sets whatever order the engine keeps; an index whose GetKey fails adds nothing.
QStringList Keys(TTextEngine &engine) {
  QStringList keys;
  QByteArray key;
  for (qint32 i = 0; i < engine.GetCount(); ++i)
    if (engine.GetKey(i, key))
      keys << QString::fromUtf8(key);
  keys.sort();
  return keys;
}

// Each test gets a fresh list folder, scan tree, manager and receiver. The hooks below run on the
// scan thread or in the receiver, and they write the recorded lists under mutex_, which the
// accessors also take.
class LocalManagerScan : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }

  void SetUp() override {
    // Without an options file the scan settings take their defaults, and the mode-zero tests rely
    // on the default mode being 0.
    QFile::remove(OptionsIniName);
    // List files are named as WorkPath plus a bare name, such as WorkPath +
    // "GeneralMusicPaths.dat", so the trailing slash is required.
    manager_.WorkPath = lists_.Path() + "/";
    frame().PersonalFolder = [this] { return personal_; };
    // With holdAfterReport_ set, the walk is held in 1 ms steps once a file has been reported,
    // until StopScan ends the run. This lets the stop test see one file only.
    frame().Wait = [this](int) {
      // Holds the walk after a reported file until it is stopped, when asked to.
      while (holdAfterReport_ && !reported().isEmpty() && frame().IsRunning())
        std::this_thread::sleep_for(1ms);
    };
    // An empty path is a walk's end mark, and its sender is recorded; any other path is a folder
    // the walk entered.
    frame().OnScanFolder = [this](void *sender, const QString &path) {
      std::lock_guard lock(mutex_);
      if (path.isEmpty())
        endMarks_ << sender;
      else
        folders_ << path;
    };
    // The message's WParam carries the frame, whose FileName is the found file; it is stored
    // relative to the tree root.
    receiver_.OnMessage = [this](Platform::Message &m) {
      if (m.Msg != frame().FindFileMessage())
        return;
      {
        std::lock_guard lock(mutex_);
        reported_ << tree_.Relative({reinterpret_cast<TUltraScanFrame *>(m.WParam)->FileName})[0];
      }
      // Runs after the lock is released, so the callback may call reported() or events() without
      // blocking on the non-recursive std::mutex.
      if (onReport_)
        onReport_();
    };
    frame().NotifyWnd = receiver_.Id();
    // The trees' files end in lower-case ".mp3" and are still expected to be reported.
    manager_.ScanFileExts = QStringList{"*.MP3"};
    // The end of a run comes on the manager's thread, as the end of an import does.
    manager_.OnScanDone = [this](TVynLocalManager *) {
      // A run that ends on another thread records "done elsewhere;". That still ends WaitForEnd,
      // but the comparison with "done;" then fails.
      AddEvent(QThread::currentThread() == testThread_ ? "done;" : "done elsewhere;");
    };
    // The temporary folder is excluded from a whole-computer walk; the tree must not lie in it.
    tmpdir_ = qgetenv("TMPDIR");
    // cleanPath folds the "..": for a root such as /t/tree/ the folder is /t/tmp, a sibling of the
    // tree.
    const QString tmp = QDir::cleanPath(tree_.Root() + "../tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    // The user's folders lie in the tree, never in the real home folder.
    SetUserDirs(QString("XDG_DESKTOP_DIR=\"%1\"\nXDG_MUSIC_DIR=\"%2\"\n")
                    .arg(tree_.Path("home/Desktop"), tree_.Path("home/Music")));
  }
  void TearDown() override {
    // Stopping first means the scan thread no longer calls hooks that capture this once the
    // members are destroyed.
    manager_.StopScan();
    qputenv("TMPDIR", tmpdir_);
    QFile::remove(Platform::ConfigHome() + "/user-dirs.dirs");
  }

  TUltraScanFrame &frame() { return *manager_.ScanFrame(); }
  QStringList reported() {
    std::lock_guard lock(mutex_);
    return reported_;
  }
  QStringList folders() {
    std::lock_guard lock(mutex_);
    // Paths stay absolute until read, so a walk of the tree root shows as "".
    return tree_.Relative(folders_);
  }
  void AddEvent(const char *event) {
    std::lock_guard lock(mutex_);
    events_ += event;
  }
  // A plain string: a copy shares nothing with the one the scan thread appends to.
  std::string events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Until the scan thread's last event.
  bool WaitForEnd() {
    // Either done event ends the wait; a false return means neither came before SpinUntil gave up.
    return ZydTest::SpinUntil([this] { return events().find("done") != std::string::npos; },
                              20000);
  }
  void SetUserDirs(const QString &entries) {
    // A failed ASSERT in a void helper only returns from the helper, and the calling test carries
    // on.
    ASSERT_TRUE(ZydTest::WriteAll(Platform::ConfigHome() + "/user-dirs.dirs", entries.toUtf8()));
  }
  void SetScanModeInSettings(int mode) {
    TUltraRegIniFile ini;
    ini.SetPath(OptionsIniName);
    ASSERT_TRUE(ini.WriteInteger("Scan Local Computer", "ScanMode", mode));
  }

  ZydTest::TempDir lists_;
  ScanTree tree_;
  TVynLocalManager manager_;
  Platform::MessageTarget receiver_;
  std::mutex mutex_;
  QStringList reported_; // guarded by mutex_
  QStringList folders_;  // guarded by mutex_
  // Appended under mutex_, but read directly by tests only after the run has ended or been
  // stopped.
  QList<void *> endMarks_;
  std::string events_; // guarded by mutex_
  std::function<void()> onReport_;
  // Atomic because the Wait hook reads it on the scan thread.
  std::atomic<bool> holdAfterReport_{false};
  QString personal_;
  QByteArray tmpdir_;
  QThread *const testThread_ = QThread::currentThread();
};

// Empty general and root-name files fall back to their defaults (16 and 9 entries). An empty
// extension file, by contrast, yields only the five picture patterns. The last root name is
// .Trash- followed by the numeric user id.
TEST_F(LocalManagerScan, EmptyListFilesGiveDefaultsButAnEmptyExtensionFileGivesPictures) {
  ASSERT_TRUE(ZydTest::WriteAll(manager_.WorkPath + "GeneralMusicPaths.dat", ""));
  ASSERT_TRUE(ZydTest::WriteAll(manager_.WorkPath + "ExcludeRootPaths.dat", ""));
  ASSERT_TRUE(ZydTest::WriteAll(manager_.WorkPath + "ScanFileExts.dat", ""));
  manager_.LoadScanLists();
  ASSERT_EQ(manager_.GeneralMusicPaths.size(), 16);
  EXPECT_EQ(manager_.GeneralMusicPaths.first(), "MP3/");
  EXPECT_EQ(manager_.GeneralMusicPaths.last(), "MY DOWNLOADS/");
  EXPECT_EQ(manager_.ExcludeRootNames,
            QStringList({"Inetpub", "System Volume Information", "Recycled", "Recycler",
                         "Documents and Settings", "Program Files", "lost+found", ".Trash",
                         QString(".Trash-%1").arg(::getuid())}));
  EXPECT_EQ(manager_.ScanFileExts, QStringList({"*.JPG", "*.JPEG", "*.GIF", "*.PNG", "*.BMP"}));
}

// An empty extension list is saved as one blank line. Reading it back keeps the " " entry and
// appends the pictures, for six entries. The empty root-name file reads back as its 9 defaults.
TEST_F(LocalManagerScan, EmptiedExtensionListIsSavedAsOneBlankLineAndReadBackWithIt) {
  manager_.GeneralMusicPaths = QStringList{"MUSIC/", "Songs/"};
  manager_.ExcludeRootNames.clear();
  manager_.ScanFileExts.clear();
  ASSERT_TRUE(manager_.SaveScanLists());
  EXPECT_EQ(ZydTest::ReadAll(manager_.WorkPath + "GeneralMusicPaths.dat"), "MUSIC/\nSongs/\n");
  EXPECT_EQ(ZydTest::ReadAll(manager_.WorkPath + "ExcludeRootPaths.dat"), "");
  EXPECT_EQ(ZydTest::ReadAll(manager_.WorkPath + "ScanFileExts.dat"), " \n");
  manager_.LoadScanLists();
  EXPECT_EQ(manager_.GeneralMusicPaths, QStringList({"MUSIC/", "Songs/"}));
  EXPECT_EQ(manager_.ExcludeRootNames.size(), 9);
  EXPECT_EQ(manager_.ScanFileExts,
            QStringList({" ", "*.JPG", "*.JPEG", "*.GIF", "*.PNG", "*.BMP"}));
}

TEST_F(LocalManagerScan, MissingExtensionFileTakesTheMediaFormatsList) {
  // These calls set VynMediaFormats, which supplies the list when the extension file is missing.
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ASSERT_TRUE(VynMediaFormats);
  ASSERT_TRUE(ZydTest::WriteAll(manager_.WorkPath + "ScanFileExts.dat", "*.mp3\n*.png\n"));
  manager_.LoadScanLists();
  // The picture patterns are appended after the file's own, but *.PNG is not added beside *.png,
  // so the duplicate check ignores case: the result has six entries, not seven.
  EXPECT_EQ(manager_.ScanFileExts,
            QStringList({"*.mp3", "*.png", "*.JPG", "*.JPEG", "*.GIF", "*.BMP"}));
  QFile::remove(manager_.WorkPath + "ScanFileExts.dat");
  manager_.LoadScanLists();
  // Entries from the formats module carry no "*", no empty entry is taken, and the five picture
  // patterns still close the list.
  EXPECT_TRUE(manager_.ScanFileExts.contains(".MP3"));
  EXPECT_TRUE(manager_.ScanFileExts.contains(".M3U8"));
  EXPECT_FALSE(manager_.ScanFileExts.contains(""));
  EXPECT_EQ(manager_.ScanFileExts.mid(manager_.ScanFileExts.size() - 5),
            QStringList({"*.JPG", "*.JPEG", "*.GIF", "*.PNG", "*.BMP"}));
}

// The manager's mode is written over the stored 0, and both the stored and the frame's resume
// points are cleared, while the manager's own LastPath and SkipLast survive.
TEST_F(LocalManagerScan, ResetScanPositionClearsTheStoredAndTheFramesResumePoint) {
  SetScanModeInSettings(0);
  manager_.ScanMode = 1;
  manager_.SetLastPath(tree_.Path("A/"));
  manager_.SetSkipLast(true);
  EXPECT_EQ(frame().LastPath, tree_.Path("A/"));
  EXPECT_TRUE(frame().SkipLast);
  {
    TUltraRegIniFile ini;
    ini.SetPath(OptionsIniName);
    ASSERT_TRUE(ini.WriteString("Scan Local Computer", "LastScanPath", tree_.Path("A/")));
    ASSERT_TRUE(ini.WriteBool("Scan Local Computer", "SkipLastPath", true));
  }
  manager_.ResetScanPosition();
  TUltraRegIniFile ini;
  ini.SetPath(OptionsIniName);
  // Defaults of -1, "x" and true make each check fail if the key is missing rather than written.
  EXPECT_EQ(ini.ReadInteger("Scan Local Computer", "ScanMode", -1), 1);
  EXPECT_EQ(ini.ReadString("Scan Local Computer", "LastScanPath", "x"), "");
  EXPECT_FALSE(ini.ReadBool("Scan Local Computer", "SkipLastPath", true));
  EXPECT_TRUE(frame().LastPath.isEmpty());
  EXPECT_FALSE(frame().SkipLast);
  EXPECT_EQ(manager_.LastPath, tree_.Path("A/"));
  EXPECT_TRUE(manager_.SkipLast);
}

TEST_F(LocalManagerScan, SaveLibraryWritesTheListsAndTheLibrary) {
  manager_.GeneralMusicPaths = QStringList{"MUSIC/"};
  EXPECT_TRUE(manager_.SaveLibrary());
  EXPECT_EQ(ZydTest::ReadAll(manager_.WorkPath + "GeneralMusicPaths.dat"), "MUSIC/\n");
  EXPECT_TRUE(QFile::exists(manager_.MediaManager()->IdCountersFileName()));
}

TEST_F(LocalManagerScan, GeneralScanListsGeneralFoldersOfEveryWalkedDriveAndTheUserFolders) {
  // Lines in mountinfo form, with %R as the tree root. ram/MUSIC is absent from the result, so the
  // tmpfs mount is not walked.
  tree_.SetMounts({"1 0 8:1 / %R/d1 rw - ext4 /dev/sda1 rw",
                   "2 0 0:30 / %R/ram rw - tmpfs tmpfs rw",
                   "3 0 8:2 / %R/d2 rw - ext4 /dev/sda2 rw"});
  for (const char *folder : {"d1/Music", "d1/my music", "d1/Musical", "ram/MUSIC", "d2/MP3",
                             "home/Documents/music", "home/Desktop", "home/Music"})
    tree_.Folder(folder);
  personal_ = tree_.Path("home/Documents");
  // Names match folders without regard to case but as whole names: "MUSIC/" finds "Music", while
  // "Musical" matches nothing.
  manager_.GeneralMusicPaths = QStringList{"MP3/", "MY MUSIC/", "MUSIC/"};
  manager_.QuickScan(); // not scanning: builds the list and walks nothing
  // Within a drive, folders follow the order of GeneralMusicPaths. After the drives come "My
  // Musics" under the personal folder (never created here), the two user-dirs folders, and then
  // the personal folder and its music subfolder.
  EXPECT_EQ(
      tree_.Relative(frame().ScanFolders),
      QStringList({"d1/my music/", "d1/Music/", "d2/MP3/", "home/Documents/My Musics",
                   "home/Music/", "home/Desktop/", "home/Documents/", "home/Documents/music/"}));
  EXPECT_EQ(frame().Options, 14);

  // An empty personal folder removes the four home/Documents entries.
  personal_.clear();
  manager_.QuickScan();
  EXPECT_EQ(tree_.Relative(frame().ScanFolders),
            QStringList({"d1/my music/", "d1/Music/", "d2/MP3/", "home/Music/", "home/Desktop/"}));
}

TEST_F(LocalManagerScan, ExclusionSetsHoldTheSystemTreesAndTheUsersOwnFolders) {
  tree_.SetMounts({"1 0 8:1 / %R/d1 rw - ext4 /dev/sda1 rw",
                   "2 0 8:2 / %R/d2 rw - btrfs /dev/sda2 rw",
                   "3 0 8:17 / %R/stick rw - vfat /dev/sdb1 rw"});
  tree_.Folder("d1/recycled");
  tree_.Folder("d2/lost+found");
  tree_.Folder("stick/Inetpub");
  // Inetpub lies only on the stick, marked removable below, and is absent from ExcludeRootPaths.
  // Recycled keeps the list's spelling although the folder is "recycled".
  manager_.ExcludeRootNames = QStringList{"Recycled", "lost+found", "Inetpub"};
  ASSERT_TRUE(ZydTest::WriteAll(tree_.Path("../sys/sdb/removable"), "1\n"));
  const QByteArray cache = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QFile::encodeName(tree_.Path("cache")));
  const QStringList systemTrees = {"/bin/", "/boot/", "/etc/",  "/lib/", "/lib32/", "/lib64/",
                                   "/opt/", "/sbin/", "/snap/", "/usr/", "/var/"};
  struct Case {
    const char *name;
    QString templates;
    QStringList extra;
  } cases[] = {
      {"templates folder of its own", "\"" + tree_.Path("tpl") + "\"", {tree_.Path("tpl/")}},
      {"templates folder is the home folder", "\"$HOME/\"", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetUserDirs("XDG_TEMPLATES_DIR=" + c.templates + "\n");
    manager_.BuildExcludeSets();
    QStringList expected = systemTrees;
    expected << QDir::cleanPath(tree_.Root() + "../tmp") + "/" << Platform::DataHome() + "/"
             << tree_.Path("cache/") << Platform::DataHome() + "/applications/" << c.extra;
    expected.sort();
    EXPECT_EQ(Keys(frame().ExcludePaths), expected);
    // QStringList::sort is case-sensitive, so "Recycled" comes before "bin".
    EXPECT_EQ(Keys(frame().ExcludeRootPaths),
              QStringList({"Recycled", "bin", "boot", "etc", "lib", "lib32", "lib64", "lost+found",
                           "opt", "sbin", "snap", "usr", "var"}));
  }
  qputenv("XDG_CACHE_HOME", cache);
}

TEST_F(LocalManagerScan, StartScanAfterTheComputerWasScannedStartsNothing) {
  ZydTest::Watchdog watchdog(30s);
  tree_.File("a.mp3");
  manager_.MyComputerScanned = true;
  manager_.StartScan();
  EXPECT_FALSE(manager_.Scanning());
  // A condition that is never true makes SpinUntil simply wait out its limit, giving any late
  // event time to appear.
  ZydTest::SpinUntil([] { return false; }, 100);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(reported().isEmpty());
}

// The general scan walks Music and the personal folder. The whole-computer walk then reports
// Music/a.mp3 again, skips the personal folder and "other", and a single end mark arrives for both
// walks.
TEST_F(LocalManagerScan, ModeZeroRunsTheGeneralScanThenTheWholeComputer) {
  ZydTest::Watchdog watchdog(30s);
  tree_.File("Music/a.mp3");
  tree_.File("other/b.mp3");
  tree_.File("home/Documents/c.mp3");
  tree_.File("home/Documents/sub/d.mp3");
  personal_ = tree_.Path("home/Documents");
  manager_.GeneralMusicPaths = QStringList{"MUSIC/"};
  manager_.ExcludeRootNames = QStringList{"other"};
  manager_.StartScan();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(events(), "done;");
  // The general scan walks Music and the documents folder; the whole computer walk skips
  // the documents folder and the excluded root names.
  EXPECT_EQ(reported(), QStringList({"Music/a.mp3", "home/Documents/c.mp3",
                                     "home/Documents/sub/d.mp3", "Music/a.mp3"}));
  EXPECT_TRUE(manager_.QuickSearched);
  EXPECT_TRUE(manager_.MyComputerScanned);
  EXPECT_EQ(endMarks_, QList<void *>({&manager_}));
}

TEST_F(LocalManagerScan, ModeZeroAfterTheGeneralScanWalksOnlyTheComputer) {
  ZydTest::Watchdog watchdog(30s);
  tree_.File("Music/a.mp3");
  manager_.GeneralMusicPaths = QStringList{"MUSIC/"};
  manager_.QuickSearched = true;
  manager_.StartScan();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(events(), "done;");
  // With QuickSearched set the general scan is skipped, so the first folder entered is the tree
  // root.
  EXPECT_EQ(folders().first(), "");
  EXPECT_EQ(reported(), QStringList({"Music/a.mp3"}));
}

// Mode 1 walks only the user-dirs folders, so the root's c.mp3 is not found. Mode 2 walks nothing
// and leaves the computer unmarked, yet still sends the done event.
TEST_F(LocalManagerScan, ModeOneWalksTheStandardFoldersAndOtherModesNothing) {
  ZydTest::Watchdog watchdog(30s);
  tree_.File("home/Desktop/a.mp3");
  tree_.File("home/Music/b.mp3");
  tree_.File("c.mp3");
  SetScanModeInSettings(1);
  manager_.StartScan();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(events(), "done;");
  EXPECT_FALSE(manager_.QuickSearched) << "the general scan is mode 0's";
  EXPECT_EQ(reported(), QStringList({"home/Desktop/a.mp3", "home/Music/b.mp3"}));
  EXPECT_TRUE(manager_.MyComputerScanned);

  // Without this reset the second StartScan would start nothing.
  manager_.MyComputerScanned = false;
  {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  SetScanModeInSettings(2);
  manager_.StartScan();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(manager_.ScanMode, 2);
  EXPECT_EQ(events(), "done;");
  // reported_ is never cleared, so these are the first run's two files.
  EXPECT_EQ(reported().size(), 2);
  EXPECT_FALSE(manager_.MyComputerScanned);
}

// The walk is held after the first file until StopScan. The stop keeps that file's folder as the
// resume point, with SkipLast set.
TEST_F(LocalManagerScan, StopDuringAWalkKeepsTheFolderAndFiresOnlyTheEndMark) {
  ZydTest::Watchdog watchdog(30s);
  tree_.File("A/a1.mp3");
  tree_.File("A/a2.mp3");
  tree_.File("B/b.mp3");
  manager_.QuickSearched = true;
  holdAfterReport_ = true;
  manager_.StartScan();
  ASSERT_TRUE(ZydTest::SpinUntil([this] { return !reported().isEmpty(); }));
  manager_.StopScan();
  EXPECT_FALSE(manager_.Scanning());
  EXPECT_EQ(reported(), QStringList({"A/a1.mp3"}));
  EXPECT_EQ(events(), "") << "a stopped run does not end with the done event";
  // One from the ended whole-computer walk, one from the stop.
  EXPECT_EQ(endMarks_, QList<void *>({&manager_, &manager_}));
  EXPECT_EQ(manager_.LastPath, tree_.Path("A/"));
  EXPECT_TRUE(manager_.SkipLast);
  EXPECT_FALSE(manager_.MyComputerScanned);
}

TEST_F(LocalManagerScan, PauseInsideAHandOverHoldsTheWalkWithoutBlockingTheReceiver) {
  ZydTest::Watchdog watchdog(30s);
  for (int i = 0; i < 4; ++i)
    tree_.File(QString("f%1.mp3").arg(i));
  manager_.QuickSearched = true;
  bool paused = false;
  // onReport_ runs on the test's thread, the one spinning below, so a plain bool serves.
  onReport_ = [&] {
    if (!paused) {
      manager_.PauseScan(); // returns at once though the scan thread waits in the send
      paused = true;
    }
  };
  manager_.StartScan();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return paused; }));
  // Waits long enough for a second file to show up if the pause failed to hold the walk.
  ZydTest::SpinUntil([] { return false; }, 300);
  EXPECT_EQ(reported().size(), 1);
  EXPECT_TRUE(manager_.Scanning());
  manager_.ResumeScan();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(reported().size(), 4);
  EXPECT_EQ(events(), "done;");
}

} // namespace
