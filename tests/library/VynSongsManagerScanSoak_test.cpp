// Many whole scans of a large tree into the songs manager, each to its end: the hand-over of
// found files between the scan thread and the manager's thread loses no wake-up, whatever
// the machine's load (run it beside busy cores: tools/under-load).

#include "SongsManagerTest.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "support/EventLoop.h"
#include "support/Watchdog.h"

#include <cstdio>

using namespace std::chrono_literals;

namespace ZydTest {
namespace {

class SongsScanSoakTest : public SongsManagerTest {
protected:
  void SetUp() override {
    SongsManagerTest::SetUp();
    Songs->LoadLibrary();
    ASSERT_NO_FATAL_FAILURE(computer_.SetUp(Tree_));
    ComputerScan::Prepare(*Local().ScanFrame());
    Shell.Settings.LocalSet->MinFileSize = 1;
    Songs->ApplySettings();
  }
  void TearDown() override {
    SongsManagerTest::TearDown();
    computer_.TearDown();
  }

  ScanTree Tree_;

private:
  ComputerScan computer_;
};

TEST_F(SongsScanSoakTest, FiftyScansOfATreeOfFiveThousandFilesAllEnd) {
  constexpr int Folders = 50, FilesPerFolder = 100, Scans = 50;
  // The first scan adds the files, the others find them known: about eight minutes under the
  // sanitizers beside a loaded build. The scan thread runs at idle priority, so a machine
  // whose every core is busy slows it down without bound; a hung scan never ends.
  Watchdog watchdog(3500s);
  QList<MediaTreeEntry> entries;
  for (int folder = 0; folder < Folders; ++folder)
    for (int file = 0; file < FilesPerFolder; ++file)
      entries << MediaTreeEntry{.Path = QString("Music/%1/%2.mp3").arg(folder).arg(file)};
  ASSERT_TRUE(MakeMediaTree(Tree_.Root(), entries));

  int done = 0;
  Local().OnScanDone = [&](TVynLocalManager *) { ++done; };
  for (int scan = 1; scan <= Scans; ++scan) {
    Local().QuickSearched = true;
    Local().MyComputerScanned = false;
    Songs->StartScan();
    ASSERT_TRUE(SpinUntil([&] { return done == scan; }, 3500000)) << "scan " << scan;
    ASSERT_EQ(Library().GetFiles()->GetFileCount(), Folders * FilesPerFolder) << "scan " << scan;
    std::printf("scan %d of %d ended\n", scan, Scans);
    std::fflush(stdout);
  }
  Local().OnScanDone = nullptr;
}

} // namespace
} // namespace ZydTest
