#pragma once

// The songs manager over a real media centre with a recording shell and browser factory,
// each test from an empty library folder; and what a whole-computer scan of a test tree
// needs around it.

#include "Components/Platform/SpecialFolders.h"
#include "LocalLibraryTest.h"
#include "ScanTestSupport.h"
#include "library/scan/UltraScanFrame.h"
#include "library/VynSongsManager.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"

#include <QDir>
#include <QFile>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ZydTest {

// Makes the browser's parts: fake drawing resources and plain objects as dialogs, recording
// what each dialog was given.
class RecordingBrowserFactory : public IVynMediaBrowserFactory {
public:
  std::vector<std::pair<TVynMediaCenter *, TVynSongsManager *>> Dialogs;
  FakeShowResource *Resource = nullptr;

  std::unique_ptr<IVynMediaShowResource> CreateShowResource() override {
    auto made = std::make_unique<FakeShowResource>();
    Resource = made.get();
    return made;
  }
  std::unique_ptr<QObject> CreateSongProperties(TVynMediaCenter *center,
                                                TVynSongsManager *songs) override {
    Dialogs.emplace_back(center, songs);
    return std::make_unique<QObject>();
  }
};

class SongsManagerTest : public LocalLibraryTest {
protected:
  SongsManagerTest() : installedShell_(Shell) { SetVynMediaBrowserFactory(&Browser); }
  ~SongsManagerTest() override { SetVynMediaBrowserFactory(nullptr); }

  void SetUp() override {
    // Each test starts from an empty library folder.
    QDir(Library().LibraryPath()).removeRecursively();
    QDir().mkpath(Library().LibraryPath());
    QFile::remove(OptionsIniName);
    for (const char *list : {"GeneralMusicPaths.dat", "ExcludeRootPaths.dat", "ScanFileExts.dat"})
      QFile::remove(Local().WorkPath + list);
    LocalLibraryTest::SetUp();
    Shell.Settings.SetOptionsFileName(OptionsIniName);
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(&Center);
  }
  void TearDown() override {
    Local().StopScan();
    Songs.reset();
  }

  QString SongsFile() { return Library().LibraryPath() + "AllSongLinks.dat"; }
  bool RunDueAutomaticSave(FixedClock &clock, int timeoutMs = 5000) {
    return LocalLibraryTest::RunDueAutomaticSave(*Songs, clock, timeoutMs);
  }

  RecordingLibraryShell Shell;
  RecordingBrowserFactory Browser;
  std::unique_ptr<TVynSongsManager> Songs;

private:
  InstalledLibraryShell installedShell_;
};

// The machine as a whole-computer scan of a ScanTree sees it: the temporary folder (which
// such a walk leaves out) beside the tree, user folders that do not exist, no documents
// folder and no pauses.
class ComputerScan {
public:
  void SetUp(const ScanTree &tree) {
    tmpdir_ = qgetenv("TMPDIR");
    const QString tmp = QDir::cleanPath(tree.Root() + "../tmp");
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    ASSERT_TRUE(WriteAll(Platform::ConfigHome() + "/user-dirs.dirs",
                         QString("XDG_DESKTOP_DIR=\"%1\"\nXDG_MUSIC_DIR=\"%2\"\n")
                             .arg(tree.Path("none/Desktop"), tree.Path("none/Music"))
                             .toUtf8()));
  }
  void TearDown() {
    qputenv("TMPDIR", tmpdir_);
    QFile::remove(Platform::ConfigHome() + "/user-dirs.dirs");
  }
  static void Prepare(TUltraScanFrame &frame) {
    frame.PersonalFolder = [] { return QString(); };
    frame.Wait = [](int) {};
  }

private:
  QByteArray tmpdir_;
};

} // namespace ZydTest
