// One finished download beside a catalog of 500 to 25,000 finished songs, through the
// services' completion road (TZydDownloads::ItemDownloadComplete: the catalog entry, the
// catalog's save, the removal of the job once that save is on disk and the job list's save
// after it), and a burst of 20 finishes in one turn of the event loop. Each finished song
// of the catalog holds a search result with two links, as a song downloaded from the search
// window does (about 1.8 KB of the catalog file a song).
//
// The finish runs on the event loop, which then runs until the job has left the list and
// every file is written, with the stall probe (EventLoopProbe.h) on the loop.
// hold_median_ms / hold_max_ms: the longest time the loop's thread was held in one run
// (the longest gap between two ticks of the probe), the median and the longest over the
// runs; busy_max_ms the processor time of the longest stretch; finish_ms the call itself
// (median); done_ms the time until the job has left the list (median); catalog_KiB the
// file's size.
//
// BM_OneFinishIntoAQueue: the same finish with "PlayWhenDownloadComplete" on, beside a play
// queue of 5,000 or 25,000 downloaded songs (a heavy user's queue), which the finish enters
// and saves; it runs until the queue file holding the new song is written too.
//
// The files go to the temporary folder (a disk, not /dev/shm): a save's sync is what held
// the window's thread before its saves left it.
#include "DownloadBenchSupport.h"
#include "EventLoopProbe.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynSimplePlaylistManager.h"
#include "support/FakePlayKernel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// A job of result N whose song is on disk, as the engine hands it to the completion road.
quint64 FinishedJob(TZydDownloads &downloads, int n) {
  const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
  const TVynOnlineSongLinkDataItem &record = *result;
  downloads.SetNextDownloadNames(record.ArtistTitle, record.AlbumTitle, record.SongTitle);
  const QString target = downloads.TargetPathFor(record);
  const quint64 job = downloads.AddDownloadJob(record);
  downloads.SetJobTargetPath(job, target);
  QFile song(downloads.JobOf(job)->GetFinalFileName());
  if (!song.open(QIODevice::WriteOnly) || song.write(QByteArray(4096, 's')) != 4096)
    return 0;
  return job;
}

// Songs finished earlier: catalog entries as the completion road makes them.
void FillCatalog(TZydDownloads &downloads, int songs) {
  TVynLocalDownloadManager &catalog = *downloads.DownloadCatalog();
  for (int n = 0; n < songs; ++n) {
    const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
    std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog.CreateCompleteNode();
    TUltraMultiDownloadItem *job = entry->DownloadItem();
    job->SetTargetPath(QStringLiteral("/music/Downloads/%1/%2.mp3")
                           .arg(result->ArtistTitle, result->SongTitle));
    job->Title = result->ArtistTitle + QStringLiteral(" - ") + result->SongTitle;
    job->TargetFileSize = result->SongFileSize;
    job->DownloadedTime = UltraNow();
    auto data = std::make_unique<TVynSongDownloadItemExData>();
    data->SongData()->Assign(*result);
    data->DownloadItem = job;
    data->SetCatalogItem(catalog.CompleteNode);
    data->SetUrlItemCount(result->SongUrls()->Count());
    job->Data = static_cast<TUltraComponent *>(data.release());
    catalog.CompleteNode->Insert(0, entry);
  }
}

double Ms(qint64 ns) {
  return double(ns) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs the event loop with the probe on it: Start once it turns, until Done holds (looked at
// every millisecond).
template <class Start, class Done> void RunUntil(TProbe &probe, Start start, Done done) {
  probe.Around([&] {
    QEventLoop loop;
    QTimer::singleShot(0, start);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done())
        loop.quit();
    });
    poll.start(1);
    loop.exec();
  });
}

// A play queue of Songs downloaded songs, saved.
void FillQueue(TZydServices &services, int songs) {
  for (int n = 0; n < songs; ++n) {
    const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
    TVynSimplePlaylistItem *entry = services.NewEntryAt(-1);
    entry->Kind = TVynSimplePlaylistItem::LocalKind;
    entry->FileName = QStringLiteral("/music/Downloads/%1/%2.mp3")
                          .arg(result->ArtistTitle, result->SongTitle);
    entry->Title = result->SongTitle;
    entry->Artist = result->ArtistTitle;
    entry->LinkGroups()->AddNewItem()->LinkData()->Assign(*result);
  }
  services.SaveQueue();
}

// Burst: finishes in one turn of the event loop. Queued: the songs of a play queue the
// finishes enter (none: the finishes do not enter the queue).
void Finish(benchmark::State &state, int burst, int queued = 0) {
  const int songs = int(state.range(0));
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  const QString downloads = root.filePath(QStringLiteral("Downloads"));
  TBenchDownloadSettings settings(downloads);
  settings.MediaSettings()->DownloadSet->PlayWhenDownloadComplete = queued > 0;
  // Appended; the first plays (on the recording kernel), the others wait behind it.
  settings.MediaSettings()->DownloadSet->PlayCompleteMode = 1;
  auto services = std::make_unique<TZydServices>(root.filePath(QStringLiteral("Home")));
  TZydDownloads &list = services->Downloads();
  FillCatalog(list, songs);
  if (!list.SaveCatalog())
    state.SkipWithError("the catalog could not be saved");
  const QString queueFile = VynPlaylistFileName();
  if (queued > 0)
    FillQueue(*services, queued);
  int next = songs;
  std::vector<double> holds, finishes, done;
  double busy = 0;
  for (auto _ : state) {
    std::vector<quint64> jobs;
    for (int i = 0; i < burst; ++i)
      jobs.push_back(FinishedJob(list, next++));
    list.SaveJobList();
    list.WaitForSaves();
    // Each finish adds an entry to the queue: its file grows.
    const qint64 queueBytes = QFileInfo(queueFile).size();
    TProbe probe;
    QElapsedTimer timer;
    RunUntil(
        probe,
        [&] {
          timer.start();
          for (const quint64 job : jobs)
            list.ItemDownloadComplete(list.JobOf(job));
          finishes.push_back(Ms(timer.nsecsElapsed()));
        },
        [&] {
          return std::none_of(jobs.begin(), jobs.end(), [&](quint64 job) { return list.JobOf(job); }) &&
                 (queued == 0 || QFileInfo(queueFile).size() != queueBytes);
        });
    done.push_back(Ms(timer.nsecsElapsed()));
    list.WaitForSaves();
    holds.push_back(probe.LongestGapMs());
    busy = std::max(busy, probe.LongestBusyMs());
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["hold_median_ms"] = Median(holds);
  state.counters["hold_max_ms"] = *std::max_element(holds.begin(), holds.end());
  state.counters["busy_max_ms"] = busy;
  state.counters["finish_ms"] = Median(finishes);
  state.counters["done_ms"] = Median(done);
  state.counters["catalog_KiB"] = double(QFileInfo(list.CatalogFile()).size()) / 1024;
  if (queued > 0)
    state.counters["queue_KiB"] = double(QFileInfo(queueFile).size()) / 1024;
  if (list.DownloadCatalog()->CompleteNode->Count() != next)
    state.SkipWithError("a finish made no catalog entry");
  if (queued > 0 && services->Queue().Items()->Count() != queued + next - songs)
    state.SkipWithError("a finish made no queue entry");
  services.reset();
}

void BM_OneFinish(benchmark::State &state) {
  Finish(state, 1);
}

void BM_BurstOf20Finishes(benchmark::State &state) {
  Finish(state, 20);
}

void BM_OneFinishIntoAQueue(benchmark::State &state) {
  Finish(state, 1, int(state.range(1)));
}

// The play queue's save a finished song asks for (TZydServices::SaveQueueInBackground)
// beside a queue of 1,000 to 25,000 downloaded songs: hold_max_ms the longest hold of the
// window's thread until the file is written, queue_KiB its size.
void BM_QueueSaveOfAFinish(benchmark::State &state) {
  const int songs = int(state.range(0));
  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  TBenchDownloadSettings settings(root.filePath(QStringLiteral("Downloads")));
  auto services = std::make_unique<TZydServices>(root.filePath(QStringLiteral("Home")));
  TVynSimplePlaylistManager &queue = services->Queue();
  FillQueue(*services, songs);
  const QString file = VynPlaylistFileName();
  std::vector<double> holds;
  for (auto _ : state) {
    const qint64 before = QFileInfo(file).lastModified().toMSecsSinceEpoch();
    TProbe probe;
    QElapsedTimer timer;
    RunUntil(
        probe,
        [&] {
          timer.start();
          queue.Items()->GetItem(0)->Title += u'!';
          services->SaveQueueInBackground();
        },
        [&] { return QFileInfo(file).lastModified().toMSecsSinceEpoch() != before; });
    holds.push_back(probe.LongestGapMs());
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["hold_median_ms"] = Median(holds);
  state.counters["hold_max_ms"] = *std::max_element(holds.begin(), holds.end());
  state.counters["queue_KiB"] = double(QFileInfo(file).size()) / 1024;
  services.reset();
}

} // namespace

BENCHMARK(BM_QueueSaveOfAFinish)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

BENCHMARK(BM_OneFinish)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

BENCHMARK(BM_OneFinishIntoAQueue)
    ->Args({500, 5000})
    ->Args({5000, 5000})
    ->Args({25000, 5000})
    ->Args({500, 25000})
    ->Args({5000, 25000})
    ->Args({25000, 25000})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);

BENCHMARK(BM_BurstOf20Finishes)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  qputenv("ZYD_PLAYER_HOME", home.path().toUtf8());
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterOnlineClasses();
  RegisterPlaybackClasses();
  const auto kernel = ZydTest::RegisterFakePlayKernel();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
