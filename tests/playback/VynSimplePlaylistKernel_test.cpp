// The play queue over the real player kernel with null outputs: queued songs play one after
// the other through the kernel's completion, and a typed name becomes a song played while it
// downloads from the local test site and kept when complete.
#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "online/TestSearchSite.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/PlaylistTestSupport.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFolder.h"
#include "support/Watchdog.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(VynSimplePlaylistKernel, LocalSongsPlayOneAfterTheOther) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::StartPlaybackClasses();
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  ZydTest::TempDir songs;
  ZydTest::CachesFolderService service;
  TVynSimplePlaylistManager queue;
  for (const char *name : {"first.mp3", "second.mp3"}) {
    ASSERT_TRUE(ZydTest::MakeMediaFile(songs.File(name), ZydTest::MediaKind::Mp3));
    ZydTest::AddLocal(queue, songs.File(name));
  }
  QStringList seen;
  int done = 0;
  QObject::connect(
      &queue, &TVynSimplePlaylistManager::PlayingChanged,
      [&](int index, bool playing) { seen << QStringLiteral("%1 %2").arg(index).arg(playing); });
  QObject::connect(&queue, &TVynSimplePlaylistManager::PlayDone, [&]() { ++done; });

  queue.Play(0);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return done == 2; }, 20000));
  // The end of the last song finds no next one: the queue stops on it.
  EXPECT_EQ(queue.PlayingIndex(), 1);
  EXPECT_EQ(queue.Items()->GetItem(0)->Duration, queue.Items()->GetItem(1)->Duration);
  EXPECT_GT(queue.Items()->GetItem(0)->Duration, 500);
  EXPECT_EQ(seen.first(), "0 1");
  EXPECT_TRUE(seen.contains("1 1"));
  EXPECT_EQ(seen.indexOf("1 1"), seen.lastIndexOf("0 1") + 1); // the second after the first
  queue.Shutdown();
}

// The main window's and the now-playing window's handlers as the shell sets them, the real
// background search over the shipped example engine, the real cache and the real kernel.
TEST(VynSimplePlaylistKernel, ATypedNamePlaysWhileItDownloadsAndIsKept) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::StartPlaybackClasses();
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  RegisterMediaFormatsModule();
  ConnectMediaFormats(); // the engine takes only links of known formats
  ZydTest::TempDir dir;
  ZydTest::TestSearchSite site;
  ZydTest::UseProgramFolderWithExampleEngine(dir.Path(), site.Engine());
  // Every song page's MP3 link is a 150-second song (above the result filter's 1 MiB); its
  // WMA links are missing. Once the search handed its groups over, the song is sent over
  // about four seconds, so the kernel starts on it while it downloads.
  ASSERT_TRUE(ZydTest::MakeMediaFile(dir.File("song.mp3"), ZydTest::MediaKind::Mp3, 150));
  const QByteArray song = ZydTest::ReadAll(dir.File("song.mp3"));
  std::atomic<qint64> rate = 0;
  for (int n = 1; n <= 9; ++n) {
    site.Server().Handle("/f/" + QByteArray::number(n) + ".mp3", [&](const auto &) {
      return ZydTest::HttpReply{200, {}, song, 0, rate.load(), true};
    });
    site.Server().Handle("/f/" + QByteArray::number(n) + ".wma", [](const auto &) {
      return ZydTest::HttpReply{404, {}, {}};
    });
  }
  ZydTest::CachesFolderService service;
  ZydTest::TempDir downloads;
  TVynSongSearchCaches caches;
  caches.EnginesFolder = QStringLiteral("Engines/");
  caches.CacheFileSizeLimited = false;
  caches.CacheCheckStopTickCount = 6000;
  caches.ReduceCheckLimitTickCount = 3000;
  TVynSimplePlaylistManager queue;
  queue.SearchCaches = &caches;

  // The services' SearchLinksForEntry.
  queue.OnPlaySearchCache = [&](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *entry) {
    const QString keyword =
        entry->Artist.isEmpty() ? entry->Title : entry->Title + u' ' + entry->Artist;
    if (!keyword.isEmpty())
      caches.Start(keyword, 0, true, entry, true);
  };
  // The services' TakeSearchResult, as the program hands a found item to it.
  QObject::connect(&caches, &TVynSongSearchCaches::ValidItem, [&](TVynSongSearchCacheItem *item) {
    if (item == nullptr || item->LinkGroups()->Count() == 0 || item->Kind != 0)
      return;
    const int index = queue.IndexOfSearchCacheItem(item);
    TVynSimplePlaylistItem *entry = queue.Items()->GetItem(index);
    if (entry == nullptr)
      return;
    rate = song.size() / 4;
    queue.ApplySearchResult(entry);
    if (index == queue.PlayingIndex())
      queue.Play(index);
    else
      queue.PostStartCaches(true);
  });
  // The main window's search-done handler.
  QObject::connect(&caches, &TVynSongSearchCaches::SearchDone, [&]() { queue.StartCaches(); });
  // TfmZydPlayer.SendSongToDownloadFolder: the download centre's copy.
  queue.OnSendSongToDownloadFolder = [&](TVynSimplePlaylistManager *,
                                         TVynDownloadedSongData &data) {
    const QString copy = downloads.File(QFileInfo(data.CachedFileName).fileName());
    return QFile::copy(data.CachedFileName, copy) ? copy : QString();
  };
  // What the kernel was given when it started to play, and whether the song was still coming.
  QStringList played;
  QObject::connect(&queue, &TVynSimplePlaylistManager::AfterPlay, [&]() {
    played << QStringLiteral("%1 %2")
                  .arg(queue.PlayCore()->GetFileName())
                  .arg(queue.DownloadCaches()->CacheItem()->Running() ? "downloading" : "done");
  });

  TVynSimplePlaylistItem *entry = queue.AddOnlineSong(QStringLiteral("3 songs"), -1);
  queue.Play(0);
  const QString cacheFolder = queue.DownloadCaches()->CacheFolder();
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] {
        return entry->Kind == TVynSimplePlaylistItem::LocalKind &&
               entry->FileName.startsWith(downloads.Path());
      },
      60000))
      << entry->FileName.toStdString() << " " << played.join(u',').toStdString();
  EXPECT_EQ(ZydTest::ReadAll(entry->FileName), song);
  EXPECT_TRUE(entry->FileName.endsWith(".mp3"));
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::Played);
  ASSERT_FALSE(played.isEmpty());
  // The kernel started on the song still downloading into the cache folder.
  EXPECT_TRUE(played.first().startsWith(cacheFolder)) << played.first().toStdString();
  EXPECT_TRUE(played.first().endsWith(" downloading")) << played.first().toStdString();
  EXPECT_GT(entry->LinkGroups()->Count(), 0);
  EXPECT_EQ(entry->Keyword, "3 songs");
  caches.Stop();
  queue.Shutdown();
}

} // namespace
