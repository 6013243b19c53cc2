// Loading the download manager's job list ("DownloadingItems.dat") of 3,125 to 25,000
// waiting jobs, written by the manager's own save (each job with its resume record beside
// its target), as the program's start loads it. The time per job stays the same at every
// size when the load is linear.
//
// The files go to /dev/shm when it is there: the save syncs every resume record, which
// only the setup pays for.
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

QString TempBase() {
  return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zyd-bench-XXXXXX")
                                                   : QDir::tempPath() + "/zyd-bench-XXXXXX";
}

// One saved job list per size, made once.
const QString &JobList(int jobs) {
  static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
  static std::map<int, QString> lists;
  if (auto it = lists.find(jobs); it != lists.end())
    return it->second;
  auto folder = std::make_unique<QTemporaryDir>(TempBase());
  TUltraMultiDownloadMan man;
  for (int i = 0; i < jobs; ++i) {
    TUltraMultiDownloadItem *job = man.AddNewItem();
    job->AddUrl(QStringLiteral("http://songs.example/%1/song.mp3").arg(i));
    job->SetTargetPath(folder->path(),
                       QStringLiteral("Artist %1 - Song %2.mp3").arg(i % 97).arg(i));
  }
  const QString list = folder->filePath(QStringLiteral("DownloadingItems.dat"));
  if (!man.SaveToFile(list))
    qFatal("the job list could not be saved");
  folders[jobs] = std::move(folder);
  return lists[jobs] = list;
}

void BM_JobListLoad(benchmark::State &state) {
  const int jobs = int(state.range(0));
  const QString &list = JobList(jobs);
  for (auto _ : state) {
    auto man = std::make_unique<TUltraMultiDownloadMan>();
    if (!man->LoadFromFile(list) || man->ItemList()->Count() != jobs)
      state.SkipWithError("the job list did not load whole");
    state.PauseTiming(); // the jobs' freeing is not the load
    man.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * jobs);
}

} // namespace

BENCHMARK(BM_JobListLoad)
    ->Arg(3125)
    ->Arg(6250)
    ->Arg(12500)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  RegisterOnlineClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
