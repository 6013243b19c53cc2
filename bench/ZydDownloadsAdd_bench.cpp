// One download added to a list of 3,125 to 25,000 waiting jobs, the way the search window
// adds one (TZydSearch::DownloadResult without the start): the names, the target path, the
// job and the save of the job list. Each job is a search result with two links, waiting
// in one download folder with its resume record beside its target, as the program leaves
// them (the list saved once before the adds).
//
// The add runs on the event loop, which then runs the save's slices until the list is
// written, with the stall probe (EventLoopProbe.h) on the loop. hold_max_ms: the longest
// time the loop's thread was held (its longest gap between two ticks of the probe, over
// all adds; longest_busy_ms the processor time of that); add_ms: the add's own call
// (median); saved_ms: the time until the saver has written the add's files (median). The
// time per add grows at most in step with the list when the save is linear.
//
// The files go to /dev/shm when it is there (the saves sync every file, which a tmpfs
// answers at once): what is measured is the work, not the disk.
#include "DownloadBenchSupport.h"
#include "EventLoopProbe.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynOnlineSongItems.h"
#include "playback/PlaybackClasses.h"

#include <QCoreApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

QString TempBase() {
  return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zyd-bench-XXXXXX")
                                                   : QDir::tempPath() + "/zyd-bench-XXXXXX";
}

// The search window's add of result N, without the start.
void Add(TZydDownloads &downloads, int n) {
  const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
  const TVynOnlineSongLinkDataItem &record = *result;
  downloads.SetNextDownloadNames(QString(), record.AlbumTitle, record.SongTitle);
  const QString target = downloads.TargetPathFor(record);
  const quint64 job = downloads.AddDownloadJob(record);
  downloads.SetJobTargetPath(job, target);
  downloads.SaveDownloadingItems();
}

double Ms(qint64 ns) {
  return double(ns) / 1e6;
}

void BM_AddToWaitingJobs(benchmark::State &state) {
  const int jobs = int(state.range(0));
  QTemporaryDir root(TempBase());
  const QString downloads = root.filePath(QStringLiteral("Downloads"));
  TBenchDownloadSettings settings(downloads);
  auto services = std::make_unique<TZydServices>(root.filePath(QStringLiteral("Home")));
  TZydDownloads &list = services->Downloads();
  for (int i = 0; i < jobs; ++i) {
    const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(i);
    const TVynOnlineSongLinkDataItem &record = *result;
    list.SetNextDownloadNames(QString(), record.AlbumTitle, record.SongTitle);
    list.SetJobTargetPath(list.AddDownloadJob(record), list.TargetPathFor(record));
  }
  if (!list.SaveJobList() || !list.WaitForSaves())
    state.SkipWithError("the job list could not be saved");
  std::vector<double> adds, saves;
  TProbe probe;
  const QString listFile = list.JobListFile();
  int next = jobs;
  for (auto _ : state) {
    const QDateTime before = QFileInfo(listFile).lastModified();
    QElapsedTimer timer;
    bool added = false;
    probe.Around([&] {
      QEventLoop loop;
      QTimer::singleShot(0, [&] {
        timer.start();
        Add(list, next++);
        adds.push_back(Ms(timer.nsecsElapsed()));
        added = true;
      });
      // The list is written when the saver has it: the file changes.
      QTimer poll;
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (added && QFileInfo(listFile).lastModified() != before &&
            QFileInfo(listFile).size() > 0)
          loop.quit();
      });
      poll.start(1);
      loop.exec();
    });
    list.WaitForSaves();
    saves.push_back(Ms(timer.nsecsElapsed()));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  std::sort(adds.begin(), adds.end());
  std::sort(saves.begin(), saves.end());
  state.counters["hold_max_ms"] = probe.LongestGapMs();
  state.counters["longest_busy_ms"] = probe.LongestBusyMs();
  state.counters["add_ms"] = adds[adds.size() / 2];
  state.counters["saved_ms"] = saves[saves.size() / 2];
  state.counters["saved_us_per_job"] = saves[saves.size() / 2] * 1000 / jobs;
  if (list.DownloadMan()->ItemList()->Count() != jobs + int(adds.size()))
    state.SkipWithError("an add made no job");
  services.reset();
}

} // namespace

BENCHMARK(BM_AddToWaitingJobs)
    ->Arg(3125)
    ->Arg(6250)
    ->Arg(12500)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home(TempBase());
  qputenv("ZYD_PLAYER_HOME", home.path().toUtf8());
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterOnlineClasses();
  RegisterPlaybackClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
