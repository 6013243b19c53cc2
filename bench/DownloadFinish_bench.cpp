// One finished download beside a catalog of 500 to 25,000 finished songs, through the
// services' completion road (TZydDownloads::ItemDownloadComplete: the catalog entry, the
// catalog's save, the removal of the job once that save is on disk and the job list's save
// after it), and a burst of 20 finishes in one turn of the event loop. Each finished song
// of the catalog holds a search result with two links, as a song downloaded from the search
// window does (about 1.8 KB of the catalog file a song).
//
// The finish runs on the event loop, which then runs until the job has left the list and
// every file is written, with the stall probe (EventLoopProbe.h) on the loop.
// hold_wall_median_ms / hold_wall_max_ms: the longest wall time the loop's thread was held in
// one run (the longest gap between two ticks of the probe), the median and the longest over
// the runs; busy_cpu_max_ms the processor time of the longest stretch; finish_ms the call itself
// (median); done_ms the time until the job has left the list (median); catalog_KiB the
// file's size.
//
// BM_OneFinishIntoAQueue: the same finish with "PlayWhenDownloadComplete" on, beside a play
// queue of 5,000 or 25,000 downloaded songs (a heavy user's queue), which the finish enters
// and saves; it runs until the queue file holding the new song is written too.
//
// The files go to the temporary folder (a disk, not /dev/shm): a save's sync is what held
// the window's thread before its saves left it.
//
// BM_FinishInTheDownloadWindow: finishes in the whole program's main window with its
// download window shown (the main window's download view: the finished list over a catalog
// of 5,000 songs, the downloading list over 20,000 waiting jobs), the jobs at the top of the
// list finishing one after another, as they do once a user started the whole list. Args:
// the downloading rows chosen (0, or every one by the list's Select All) and the finished
// rows chosen (0, or every one by its Select All). The program's start is the one of
// ProgramStart.h (the allocator's arenas bounded as the program bounds them), and its main
// window lives to the end of its process, so each case runs in a process of its own (this
// program again, with the flag --window-run first). A finished song enters the catalog and the
// library, not the play queue ("PlayWhenDownloadComplete" off; BM_OneFinishIntoAQueue has
// the queue's part). Its figures, all wall time unless named processor time:
//   hold_wall_median_ms, hold_wall_max_ms  the longest wall time the window's thread was held
//                          (the longest gap between two ticks of the probe) during one
//                          finish, from the completion road's call until its job has left
//                          the list and both lists show the change: the median and the
//                          longest over kOneByOne finishes (the goal: within 16 and 50 ms)
//   busy_cpu_max_ms        the most processor time the window's thread spent between two
//                          ticks over those finishes
//   finishes_per_s         finishes offered back to back (each in a turn of the event loop
//                          of its own, for at most kStreamSeconds), over the wall time until
//                          the last of them has left the list
//   chosen_jobs_left, chosen_finished_left  the rows still chosen at the end: every chosen
//                          job's row but the finished ones, every chosen finished row
#include "ChildProcess.h"
#include "DownloadBenchSupport.h"
#include "DownloadWindowRun.h"
#include "EventLoopProbe.h"
#include "ProgramStart.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/Platform/AllocationArenas.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/main/ZydCentreWindows.h"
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
#include <QApplication>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>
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
  BenchWindowRun::FillCatalog(list, songs);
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
  state.counters["hold_wall_median_ms"] = Median(holds);
  state.counters["hold_wall_max_ms"] = *std::max_element(holds.begin(), holds.end());
  state.counters["busy_cpu_max_ms"] = busy;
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
// beside a queue of 1,000 to 25,000 downloaded songs: hold_wall_max_ms the longest wall-time
// hold of the window's thread until the file is written (hold_wall_median_ms the median over
// the runs), queue_KiB its size.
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
  state.counters["hold_wall_median_ms"] = Median(holds);
  state.counters["hold_wall_max_ms"] = *std::max_element(holds.begin(), holds.end());
  state.counters["queue_KiB"] = double(QFileInfo(file).size()) / 1024;
  services.reset();
}

// ---- finishes in the download window of the whole program ----

constexpr char kWindowRunFlag[] = "--window-run";
constexpr int kWindowJobs = 20000, kWindowFinished = 5000;
constexpr int kOneByOne = 15;         // finishes measured one at a time
constexpr int kStreamFinishes = 100;  // finishes offered back to back, at most
constexpr int kStreamSeconds = 10;    // ... and for at most this long

// One case in this process: prints "window-run" and its figures, then ends the process
// (the main window is never freed). Args: the downloading rows chosen, the finished rows
// chosen (0 or all).
int WindowRun(char **args) {
  const bool chooseJobs = std::atoi(args[0]) > 0, chooseFinished = std::atoi(args[1]) > 0;
  BenchWindowRun::TWindow window;
  TfmDownloadCenter &centre = *window.Centre;
  TZydDownloads &list = *window.List;
  window.AddFinished(kWindowFinished);
  const int finishing = kOneByOne + kStreamFinishes;
  const std::vector<quint64> jobs = window.AddJobs(kWindowJobs, kWindowFinished, finishing);
  TUltraVirtualTree *downloading = centre.treeDownloading, *finished = centre.treeDownloaded;
  if (chooseJobs)
    centre.actSelectAllDownloading->trigger();
  if (chooseFinished)
    centre.actSelectAllDownloaded->trigger();
  QCoreApplication::processEvents();
  const int chosenJobs = downloading->SelectedCount(), chosenFinished = finished->SelectedCount();
  if (chosenJobs != (chooseJobs ? kWindowJobs : 0) ||
      chosenFinished != (chooseFinished ? kWindowFinished : 0))
    BenchWindowRun::Fail(
        QStringLiteral("%1 and %2 rows chosen").arg(chosenJobs).arg(chosenFinished));
  const auto shown = [&] { return window.Shown(); };
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadFinish_bench-%1-%2")
                                              .arg(chosenJobs)
                                              .arg(chosenFinished));

  // One at a time: each finish until its job has left the list.
  std::vector<double> holds;
  double busy = 0;
  for (int i = 0; i < kOneByOne; ++i) {
    const quint64 job = jobs[size_t(i)];
    TProbe probe;
    probe.Around([&] {
      QTimer::singleShot(0, [&] { list.ItemDownloadComplete(list.JobOf(job)); });
      BenchWindowRun::TurnUntil([&] { return !list.JobOf(job) && shown(); });
    });
    holds.push_back(probe.LongestGapMs());
    busy = std::max(busy, probe.LongestBusyMs());
  }

  // Back to back: a finish in each turn of the loop, until all are offered or the time is up.
  int offered = 0;
  QElapsedTimer stream;
  stream.start();
  std::function<void()> next = [&] {
    list.ItemDownloadComplete(list.JobOf(jobs[size_t(kOneByOne + offered++)]));
    if (offered < kStreamFinishes && !stream.hasExpired(kStreamSeconds * 1000))
      QTimer::singleShot(0, next);
  };
  QTimer::singleShot(0, next);
  BenchWindowRun::TurnUntil([&] {
    if (offered == 0)
      return false;
    for (int i = 0; i < offered; ++i)
      if (list.JobOf(jobs[size_t(kOneByOne + i)]))
        return false;
    return (offered == kStreamFinishes || stream.hasExpired(kStreamSeconds * 1000)) && shown();
  });
  const double perSecond = offered / (double(stream.nsecsElapsed()) / 1e9);

  std::printf("window-run chosen_jobs=%d chosen_finished=%d hold_wall_median_ms=%.2f "
              "hold_wall_max_ms=%.2f busy_cpu_max_ms=%.2f finishes_per_s=%.1f offered=%d "
              "chosen_jobs_left=%d chosen_finished_left=%d arenas=%d\n",
              chosenJobs, chosenFinished, Median(holds),
              *std::max_element(holds.begin(), holds.end()), busy, perSecond, offered,
              downloading->SelectedCount(), finished->SelectedCount(),
              Platform::AllocationArenaCount());
  std::fflush(nullptr);
  // The rows chosen stay chosen: every chosen job's row but the finished ones.
  const bool kept = downloading->SelectedCount() == (chooseJobs ? chosenJobs - kOneByOne - offered : 0) &&
                    finished->SelectedCount() == chosenFinished;
  ::_exit(kept ? 0 : 2);
}

// The value of Name=... in a line of figures; 0 when it is missing.
double Figure(const QByteArray &line, const QByteArray &name) {
  for (const QByteArray &part : line.trimmed().split(' '))
    if (part.startsWith(name + '='))
      return part.mid(name.size() + 1).toDouble();
  return 0;
}

void BM_FinishInTheDownloadWindow(benchmark::State &state) {
  QByteArray line;
  for (auto _ : state) {
    const QByteArray out = BenchChild::Run({QString::fromLatin1(kWindowRunFlag),
                                            QString::number(state.range(0)),
                                            QString::number(state.range(1))});
    for (const QByteArray &part : out.split('\n'))
      if (part.startsWith("window-run "))
        line = part;
    if (line.isEmpty()) {
      state.SkipWithError("the run in the main window failed");
      return;
    }
    std::fprintf(stderr, "%s\n", line.constData());
    state.SetIterationTime(1);
  }
  for (const char *figure : {"hold_wall_median_ms", "hold_wall_max_ms", "busy_cpu_max_ms",
                             "finishes_per_s", "chosen_jobs_left", "chosen_finished_left",
                             "arenas"})
    state.counters[figure] = Figure(line, figure);
}

} // namespace

BENCHMARK(BM_FinishInTheDownloadWindow)
    ->ArgNames({"chosen_jobs", "chosen_finished"})
    ->Args({0, 0})
    ->Args({kWindowJobs, 0})
    ->Args({0, kWindowFinished})
    ->Args({kWindowJobs, kWindowFinished})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
  if (argc == 4 && std::strcmp(argv[1], kWindowRunFlag) == 0)
    return WindowRun(argv + 2);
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
