// What a finished download gives the services' queue, without a window: the finished file
// takes its real format's extension and its tags are read once, the queue's new entry takes
// the record's titles and those tags, and where new entries go.
#include "DownloadsTestSupport.h"

#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "app/ZydServices.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "playback/PlaylistTestSupport.h"
#include "support/MediaFixtures.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

class ZydServicesDownloads : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ZydTest::StartPlaybackClasses();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  // A finished job of File carrying its search record (title Title, artist "Ann").
  std::unique_ptr<TUltraMultiDownloadItem> FinishedJob(const QString &file, const QString &title) {
    auto job = std::make_unique<TUltraMultiDownloadItem>();
    job->SetTargetPath(file);
    job->DownloadState = mldsDownloadDone;
    auto *data = new TVynSongDownloadItemExData();
    data->SongData()->SongTitle = title;
    data->SongData()->ArtistTitle = "Ann";
    data->SongData()->SearchKeyText = "one ann";
    data->DownloadItem = job.get();
    job->Data = static_cast<TUltraComponent *>(data);
    records_.emplace_back(data);
    return job;
  }
  // An MP3 file of that name, tagged with Title.
  QString Mp3(const QString &name, const QString &title) {
    const QString made = "made/" + title + ".mp3";
    EXPECT_TRUE(ZydTest::MakeMediaTree(Songs.Path(), {{.Path = made, .Title = title}}));
    EXPECT_TRUE(QFile::rename(Songs.File(made), Songs.File(name)));
    return Songs.File(name);
  }

  ZydTest::TempDir Songs;
  ZydTest::MediaSettingsService Service;
  std::vector<std::unique_ptr<TVynSongDownloadItemExData>> records_;
};

TEST_F(ZydServicesDownloads, TheFinishedFileTakesItsRealExtensionAndItsTagsOnce) {
  // An MP3 saved under another format's extension is renamed; one named right stays; a
  // rename that would replace a file does not happen.
  struct Case {
    const char *saved, *final;
    int songType;
  };
  Mp3("taken.mp3", "Taken");
  const Case cases[] = {{"wrong.wma", "wrong.mp3", mafMP3},
                        {"right.mp3", "right.mp3", mafMP3},
                        {"taken.wma", "taken.wma", mafWMA}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.saved);
    Mp3(c.saved, "Tagged");
    std::unique_ptr<TUltraMultiDownloadItem> job = FinishedJob(Songs.File(c.saved), "One");
    const TVynFileTags tags = TZydServices::FinishDownloadedFile(*job);
    EXPECT_EQ(job->GetFinalFileName(), Songs.File(c.final));
    EXPECT_TRUE(QFile::exists(Songs.File(c.final)));
    EXPECT_TRUE(tags.HasTags);
    EXPECT_EQ(tags.Title, "Tagged");
    EXPECT_EQ(tags.SongType, c.songType);
  }
  EXPECT_TRUE(QFile::exists(Songs.File("taken.mp3")));
  EXPECT_FALSE(QFile::exists(Songs.File("wrong.wma")));
}

TEST_F(ZydServicesDownloads, TheQueueTakesTheRecordsTitlesAndTheFinishsTags) {
  TZydServices services;
  Service.MediaSettings()->DownloadSet->PlayCompleteMode = 1; // appended
  const QString file = Mp3("one.mp3", "Tagged");
  std::unique_ptr<TUltraMultiDownloadItem> titled = FinishedJob(file, "One");
  std::unique_ptr<TUltraMultiDownloadItem> untitled = FinishedJob(file, "");
  // The tags the finish read stand for the file's: they are not read again.
  TVynFileTags tags = TZydServices::FinishDownloadedFile(*untitled);
  tags.Title = "As Finished";
  tags.Length = 1234;

  EXPECT_EQ(services.AddDownloadedItem(titled.get()), 0);
  EXPECT_EQ(services.AddDownloadedItem(untitled.get(), &tags), 1);
  const TVynSimplePlaylistItem &first = *services.Queue().Items()->GetItem(0);
  EXPECT_EQ(first.Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_EQ(first.Title, "One");
  EXPECT_EQ(first.Artist, "Ann");
  EXPECT_EQ(first.FileName, file);
  EXPECT_EQ(first.FileSize, QFileInfo(file).size());
  ASSERT_EQ(first.LinkGroups()->Count(), 1);
  EXPECT_EQ(first.LinkGroups()->GetItem(0)->LinkData()->SearchKeyText, "one ann");
  const TVynSimplePlaylistItem &second = *services.Queue().Items()->GetItem(1);
  EXPECT_EQ(second.Title, "As Finished");
  EXPECT_EQ(second.Duration, 1234);

  // Without a record or a file nothing is queued.
  TUltraMultiDownloadItem bare;
  bare.SetTargetPath(file);
  EXPECT_EQ(services.AddDownloadedItem(&bare), -1);
  EXPECT_EQ(services.AddDownloadedItem(FinishedJob(Songs.File("gone.mp3"), "Gone").get()), -1);
  EXPECT_EQ(services.Queue().Items()->Count(), 2);
}

TEST_F(ZydServicesDownloads, NewEntriesGoWhereThePlayCompleteModeSays) {
  struct Case {
    int mode, playing, expected;
  };
  // Three entries; "playing" is the playing index (-1: none).
  const Case cases[] = {{0, -1, 0}, {0, 1, 2}, {1, -1, 3}, {1, 1, 3},
                        {2, -1, 3}, {2, 1, 1}, {3, 1, -1}};
  TZydServices services;
  for (int i = 0; i < 3; ++i)
    ZydTest::AddLocal(services.Queue(), Songs.File(QString("%1.mp3").arg(i)));
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", playing " << c.playing);
    Service.MediaSettings()->DownloadSet->PlayCompleteMode = quint8(c.mode);
    services.Queue().SetPlayingIndex(c.playing);
    EXPECT_EQ(services.NewEntryIndex(-1), c.expected);
    EXPECT_EQ(services.NewEntryIndex(2), 2); // a given place stands
  }
}

} // namespace
