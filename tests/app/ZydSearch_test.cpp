// The services' search without a window: whole searches on the local test search site
// through the search front, whose result filter rejects the small result (never listed)
// and counts the others, and the start of a download from a result into the services'
// downloads, served by the same site.
#include "DownloadsTestSupport.h"

#include "online/TestSearchSite.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynSongSearchManager.h"
#include "support/ProgramFolder.h"
#include "support/Watchdog.h"

#include <QFileInfo>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace {

const qint64 MiB = 1048576;

class ZydSearchSite : public DownloadsTest {
protected:
  void SetUp() override {
    DownloadsTest::SetUp();
    UseProgramFolderWithExampleEngine(Program.Path(), Site.Engine());
    Settings().SearchSet->SongLinkCheckMode = slcmConnect;
    // Distinct sizes, so that no two results merge; the first is below the filter's 1 MiB.
    const qint64 sizes[] = {900 * 1024, 2 * MiB, 3 * MiB + 5, 4 * MiB + 7};
    for (int n = 1; n <= 4; ++n)
      Site.Server().Handle("/f/" + QByteArray::number(n) + ".mp3",
                           [bytes = sizes[n - 1]](const HttpLogEntry &) {
                             return HttpReply{200, {{"Content-Type", "audio/mpeg"}},
                                              QByteArray(bytes, 'm'), 0, 0, true};
                           });
    MakeDownloads();
  }
  void TearDown() override {
    DownloadsTest::TearDown();
    DoneGlobalPaths();
    InitGlobalPaths();
  }

  TZydSearch &Search() { return services->Search(); }

  // Searches Keyword and waits for the search's end; the ResultFound count.
  int SearchAndWait(const QString &keyword) {
    int found = 0;
    bool complete = false;
    QObject::connect(&Search(), &TZydSearch::ResultFound, [&] { ++found; });
    QObject::connect(&Search(), &TZydSearch::SearchComplete, [&] { complete = true; });
    TVynSongSearchManager *manager = Search().GetSearchManager();
    EXPECT_NE(manager, nullptr);
    if (!manager)
      return 0;
    manager->SetMediaType(mctAudio);
    manager->Search(keyword);
    EXPECT_TRUE(SpinUntil([&] { return complete; }, 60000));
    Search().disconnect();
    return found;
  }

  Watchdog watchdog_{120s};
  TempDir Program;
  TestSearchSite Site;
};

TEST_F(ZydSearchSite, TheFilterFailsTheSmallResultAndCountsTheOthers) {
  EXPECT_GE(SearchAndWait("2 songs"), 4);
  TVynSongSearchManager *manager = Search().ActiveManager();
  ASSERT_NE(manager, nullptr);
  int large = 0, small = 0, keyed = 0;
  for (int i = 0; i < manager->Results()->Count(); ++i) {
    const TVynOnlineSongLinkDataItem *record = manager->Results()->GetItem(i);
    if (record->SongUrls()->Count() == 0)
      continue;
    if (record->SongUrls()->GetItem(0)->Url.endsWith("/f/1.mp3")) {
      ++small;
      // The small result: failed, without time and size.
      EXPECT_EQ(record->ConnectState, lcsFailed);
      EXPECT_EQ(record->SongFileSize, 0);
      EXPECT_EQ(record->ConnectSpeed, 0);
    } else {
      // An accepted result takes the search's keyword.
      keyed += record->SearchKeyText == "2 songs";
    }
  }
  EXPECT_GT(small, 0);
  EXPECT_GT(keyed, 0);
  // The accepted list, which the search window shows, holds the others alone.
  for (int i = 0; i < manager->GetAcceptedCount(); ++i) {
    const TVynOnlineSongLinkDataItem *record = manager->Accepted()->GetItem(i);
    EXPECT_GE(record->SongFileSize, MiB) << record->SongUrls()->GetItem(0)->Url.toStdString();
    large += record->SongFileSize >= MiB;
  }
  EXPECT_EQ(large, 3);
  EXPECT_EQ(Search().ValidCount(), large);
  // A new front counts anew.
  Search().ResetFront();
  EXPECT_EQ(Search().ActiveManager(), nullptr);
  Search().GetSearchMan();
  EXPECT_EQ(Search().ValidCount(), 0);
}

// A result becomes a job of the services' downloads: the untitled names fill the empty
// artist and album, the manager keeps the folder, the job list is saved, and the song
// arrives at the downloads' target path and enters their catalog.
TEST_F(ZydSearchSite, ADownloadFromAResultRunsInTheServicesDownloads) {
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TVynOnlineSongLinkDataItem record;
  record.SongTitle = "Harbour";
  record.SongType = mafMP3;
  record.SearchKeyText = "harbour key";
  record.AddUrl(Site.Server().Url("/f/2.mp3"), QString(), 0, 100);
  // Without a search there is no download.
  EXPECT_EQ(Search().DownloadResult(record, Folder, QString()), 0u);
  EXPECT_EQ(services->Downloads().DownloadMan()->ItemList()->Count(), 0);

  TVynSongSearchManager *manager = Search().GetSearchManager();
  ASSERT_NE(manager, nullptr);
  const quint64 id = Search().DownloadResult(record, Folder + "/", QString());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(record.ArtistTitle, "Untitled Artist");
  EXPECT_EQ(record.AlbumTitle, "Untitled Album");
  EXPECT_EQ(manager->DownloadFolder, Folder + "/");
  TUltraMultiDownloadItem *job = services->Downloads().JobOf(id);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->Title, "Untitled Artist - Harbour");
  ASSERT_TRUE(services->Downloads().WaitForSaves());
  EXPECT_TRUE(QFileInfo::exists(Data.File("DownloadingItems.dat")));
  ASSERT_TRUE(SpinUntil([&] { return services->Downloads().JobOf(id) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(Folder + "/Harbour.mp3"), QByteArray(2 * MiB, 'm'));
  EXPECT_EQ(services->Downloads().IndexOfCompletedKeyword("harbour key"), 0);
  // A target given by the caller stands.
  const QString chosen = Root.Path() + "/Chosen/Mine.mp3";
  const quint64 second = Search().DownloadResult(record, Folder + "/", chosen);
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(SpinUntil([&] { return services->Downloads().JobOf(second) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(chosen), QByteArray(2 * MiB, 'm'));
}

} // namespace
