/*
 * Checks the download lists' text helpers on fixed values, then checks that the download centre
 * follows a job from the downloading list to the finished list. The second test adds a job, writes
 * its final file and reports it complete. It then expects the tray notice and a finished row, and,
 * once the posted removal runs, no downloading row and no job.
 */
#include "shell/DownloadCenterTestSupport.h"

#include "shell/downloads/DownloadLists.h"
#include "support/HttpTestServer.h"
#include "support/Watchdog.h"

#include <QFileInfo>

using namespace std::chrono_literals;
using namespace ZydTest;

TEST(DownloadLists, CellTexts) {
  EXPECT_EQ(DownloadProgressText(0, 0), "0.00%");
  EXPECT_EQ(DownloadProgressText(512, 1024), "50.00%");
  EXPECT_EQ(DownloadSizeText(0), "0.00M");
  EXPECT_EQ(DownloadSizeText(3 * 1048576 / 2), "1.50M");
  EXPECT_EQ(DownloadRemainText(3725), "01:02:05");
  EXPECT_EQ(DownloadRemainText(59), "00:00:59");
  // Less than a second of remaining time gives no text.
  EXPECT_EQ(DownloadRemainText(0.4), "");
  EXPECT_EQ(DownloadStateKey(mldsDownloadPause), "mldsDownloadPause");
  EXPECT_EQ(DownloadStateKey(mldsWaiting), "");

  TUltraMultiDownloadItem job;
  job.Title = "Artist - Song";
  job.TargetFileSize = 2 * 1048576;
  job.DownloadedSize = 1048576;
  job.DownloadSpeed = 1024;
  job.AddUrl("http://127.0.0.1/a.mp3");
  job.SpeedMeasured = true;
  // The speed cell stays empty until the state is downloading, even with the speed measured.
  EXPECT_EQ(DownloadingCellText(job, dcSpeed, nullptr), "") << "only while downloading";
  job.DownloadState = mldsDownloading;
  QStringList cells;
  for (int column = dcTitle; column <= dcRemain; ++column)
    cells << DownloadingCellText(job, column, nullptr);
  // With 1 megabyte left at 1024 bytes a second, 1024 seconds remain, which reads as 00:17:04. The
  // speed of 1024 reads as 1.00KB/s.
  EXPECT_EQ(cells, (QStringList{"Artist - Song", "50.00%", "2.00M", "1.00KB/s", "1", "",
                                "00:17:04"}));
}


// The centre follows the services' downloads: a new job is a row of the downloading list, a
// finished one a row of the finished list with the tray notice, and its posted removal
// takes its row away.
TEST_F(DownloadCenterTest, ThePageFollowsTheDownloadsSignals) {
  // The play-on-complete setting is turned off for this test.
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TfmDownloadCenter &c = MakeCentre();
  c.Page();
  const quint64 id = AddJob("http://127.0.0.1:1/song.mp3", "Title?");
  EXPECT_EQ(c.treeDownloading->RootNodeCount(), 1);
  EXPECT_EQ(c.treeDownloaded->RootNodeCount(), 0);
  TUltraMultiDownloadItem *job = Downloads().JobOf(id);
  ASSERT_TRUE(WriteAll(job->GetFinalFileName(), "song"));
  job->DownloadState = mldsDownloadDone;
  Downloads().ItemDownloadComplete(job);
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Title, "Song is downloaded");
  EXPECT_EQ(Notices[0].Text, "Artist - Title?\n\nYou can listen it now!");
  EXPECT_EQ(c.treeDownloaded->RootNodeCount(), 1);
  // The finished row appears at once, but the downloading row goes only when the posted removal
  // runs, hence the spin.
  ASSERT_TRUE(SpinUntil([&] { return c.treeDownloading->RootNodeCount() == 0; }));
  EXPECT_EQ(Downloads().JobOf(id), nullptr);
}
