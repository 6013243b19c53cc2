// A new download's wait for its job list beside a long list whose jobs keep finishing: the
// download manager holds 8,000 to 40,000 listed jobs, every one started (five run at once,
// the rest wait), each fetching a 100 KB song from the loopback HTTP server; a finished
// job leaves the list the way the services' downloads remove it (a posted removal, then a
// save of the list), so the list is saved again at every finish. Once the finishes run,
// new jobs are added the way the search window adds one (the job, a save, the start that
// waits for a list naming it), one after another.
//
// wait_ms: a new job's time from its add until a list that names it is on disk (the
// manager's Unlisted turns false), median and longest over the adds (a wait is cut at
// 120 s: a figure of 120000 means the list never came); finishes_per_s: the jobs that
// finished a second while the adds waited; hold_max_ms: the longest the event loop's
// thread was held meanwhile (EventLoopProbe.h).
//
// Each job holds a search record with two links, as a job of the program does. The files
// go to /dev/shm when it is there (the saves sync every file, which a tmpfs answers at
// once): what is measured is the work, not the disk.
#include "EventLoopProbe.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kAdds = 5;
constexpr qint64 kWaitCutMs = 120000;

QString TempBase() {
  return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zyd-bench-XXXXXX")
                                                   : QDir::tempPath() + "/zyd-bench-XXXXXX";
}

// The manager with the services' handling of a job's search record and of a finish: the
// finished job leaves the list in a later turn of the event loop, its song is deleted (the
// bench keeps no songs) and the list is saved.
class Downloads {
public:
  Downloads(const QString &folder, const QString &url) : folder_(folder), url_(url) {
    QDir().mkpath(folder + QStringLiteral("/Songs"));
    man.OnSaveUserData = [](TUltraMultiDownloadItem *job, TUltraStream &stream) {
      if (auto *data = dynamic_cast<TVynSongDownloadItemExData *>(static_cast<TUltraComponent *>(job->Data)))
        data->SaveToStream(stream);
    };
    man.OnItemDownloadComplete = [this](auto *, TUltraMultiDownloadItem *done) {
      TUltraBoundPtr<TUltraMultiDownloadItem> job;
      job = done;
      QTimer::singleShot(0, [this, job] {
        if (!job.Get())
          return;
        QFile::remove(job.Get()->GetFinalFileName());
        Free(job.Get());
        ++finished;
        man.SaveInBackground(ListFile());
      });
    };
  }
  ~Downloads() {
    man.StopAll();
    while (man.ItemList()->Count() > 0)
      Free(man.ItemList()->GetItem(man.ItemList()->Count() - 1));
  }

  QString ListFile() const { return folder_ + QStringLiteral("/DownloadingItems.dat"); }

  TUltraMultiDownloadItem *Add(int n) {
    TUltraMultiDownloadItem *job = man.AddNewItem();
    auto *data = new TVynSongDownloadItemExData();
    TVynOnlineSongLinkDataItem &record = *data->SongData();
    for (int link = 0; link < 2; ++link) {
      const QString url = url_ + QStringLiteral("?link=%1&n=%2").arg(link).arg(n);
      record.AddUrl(url, url, 0, 2 - link);
    }
    record.SongTitle = QStringLiteral("Song %1").arg(n);
    record.ArtistTitle = QStringLiteral("Artist %1").arg(n % 97);
    record.SearchKeyText = QStringLiteral("artist %1 song %2").arg(n % 97).arg(n);
    record.SongFileSize = 100000;
    data->DownloadItem = job;
    data->SetUrlItemCount(2);
    job->Data = static_cast<TUltraComponent *>(data);
    for (int c = 0; c < 2; ++c)
      job->AddUrl(url_);
    job->Title = record.SongTitle;
    job->TargetFileSize = record.SongFileSize;
    job->SetTargetPath(folder_ + QStringLiteral("/Songs/Song %1.mp3").arg(n));
    return job;
  }

  void Free(TUltraMultiDownloadItem *job) {
    delete static_cast<TUltraComponent *>(job->Data);
    job->Data = nullptr;
    man.RemoveItem(job);
  }

  TUltraMultiDownloadMan man;
  int finished = 0;

private:
  QString folder_, url_;
};

// Runs the event loop until Done or Ms have passed.
template <class F> void RunUntil(F done, qint64 ms) {
  QEventLoop loop;
  QElapsedTimer timer;
  timer.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || timer.elapsed() >= ms)
      loop.quit();
  });
  poll.start(1);
  loop.exec();
}

void BM_NewJobBesideFinishingJobs(benchmark::State &state) {
  const int jobs = int(state.range(0));
  QTemporaryDir root(TempBase());
  QTemporaryDir served(TempBase());
  QFile song(served.filePath(QStringLiteral("song.mp3")));
  if (!song.open(QIODevice::WriteOnly) || song.write(QByteArray(100000, 's')) != 100000)
    state.SkipWithError("no song to serve");
  song.close();
  ZydTest::HttpTestServer server({.Root = served.path()});
  Downloads downloads(root.path(), server.Url(QStringLiteral("/song.mp3")));
  TUltraMultiDownloadMan &man = downloads.man;
  man.MaxDownloadThreadCount = 2;
  int next = 0;
  for (; next < jobs; ++next)
    downloads.Add(next);
  if (!man.SaveToFile(downloads.ListFile()))
    state.SkipWithError("the job list could not be saved");
  for (int i = 0; i < man.ItemList()->Count(); ++i)
    man.StartWhenListed(man.ItemList()->GetItem(i), downloads.ListFile());
  // The finishes run and the list is saved at each.
  RunUntil([&] { return downloads.finished >= 100; }, 60000);
  std::vector<double> waits;
  double rate = 0;
  TProbe probe;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    const int finishedBefore = downloads.finished;
    probe.Around([&] {
      for (int add = 0; add < kAdds; ++add) {
        QElapsedTimer waited;
        waited.start();
        TUltraMultiDownloadItem *job = downloads.Add(next++);
        TUltraBoundPtr<TUltraMultiDownloadItem> added;
        added = job;
        man.SaveInBackground(downloads.ListFile());
        man.StartWhenListed(job, downloads.ListFile());
        RunUntil([&] { return !added.Get() || !man.Unlisted(added.Get()); }, kWaitCutMs);
        waits.push_back(double(waited.elapsed()));
      }
    });
    rate = (downloads.finished - finishedBefore) * 1000.0 / double(std::max<qint64>(1, timer.elapsed()));
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  std::sort(waits.begin(), waits.end());
  state.counters["wait_ms"] = waits[waits.size() / 2];
  state.counters["wait_max_ms"] = waits.back();
  state.counters["finishes_per_s"] = rate;
  state.counters["hold_max_ms"] = probe.LongestGapMs();
}

} // namespace

BENCHMARK(BM_NewJobBesideFinishingJobs)
    ->Arg(8000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  RegisterOnlineClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
