// Downloads added from the search window beside 3,125 to 25,000 waiting jobs, in the whole
// program's main window (its search window over the result list, its download window with
// the downloading list shown): a batch of 50 or 2,000 songs through "download all valid"
// and its chooser, and one song through Download on its row. Each run ends when every new
// job stands in a job list on disk and has been let start (the engine admits no job here,
// so nothing is fetched: the jobs wait).
//
// hold_max_ms: the longest time the window's thread was held (EventLoopProbe.h) from the
// command to the end; busy_max_ms the processor time of the longest stretch; batch_ms the
// wall time to the end; us_per_song that over the songs (hold_max_ms_N and us_per_song_N
// each run's, the others the medians of the three runs). The end waits for a save of the
// job list that names the new jobs, and every save writes the whole list, the waiting jobs
// with the new ones: batch_ms is the batch's own work plus that save, so it grows with the
// waiting list as well as with the batch, and a small batch beside a long list is mostly
// the list's save.
//
// The files go to /dev/shm when it is there: what is measured is the work, not the disk.
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "ProgramStart.h"

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "app/ZydDownloads.h"
#include "app/ZydSearch.h"
#include "app/ZydServices.h"
#include "browser/VynBrowserStart.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongSearchManager.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynPlayCenter.h"
#include "shell/common/GlobalResource.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/main/ZydCentreWindows.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/main/ZydPlayer.h"
#include "shell/search/SearchCenter.h"
#include "shell/web/WebWindowsMaker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<QTemporaryDir> home;
TfmZydPlayer *mainWindow = nullptr;
int serial = 0; // every song of the run is another

TZydServices &Services() {
  return mainWindow->Centres().PlayCenter->Services();
}
TZydDownloads &Downloads() {
  return Services().Downloads();
}
TfmSearchCenter &Centre() {
  return *mainWindow->Centres().SearchCenter;
}

// The chooser of a batch that takes every song offered.
class ChooseAll : public IVynBatchDownloadChooser {
public:
  void Clear() override { tags_.clear(); }
  void SetSpeedTitle(const QString &) override {}
  void Add(const TVynOnlineSongLinkDataItem &, int tag, const QString &) override { tags_ << tag; }
  int Count() const override { return int(tags_.size()); }
  bool Choose() override { return true; }
  QList<int> ChosenTags() const override { return tags_; }
  QString TargetFolder() const override { return home->path() + QStringLiteral("/Batch"); }
  void OfferFolder(const QString &) override {}

private:
  QList<int> tags_;
};

// A search result with two links, as the engines give them.
void FillResult(TVynOnlineSongLinkDataItem &record, int n) {
  for (int link = 0; link < 2; ++link) {
    const QString url = QStringLiteral("http://songs%1.example/music/%2/song.mp3").arg(link).arg(n);
    record.AddUrl(url, url, 0, 2 - link);
  }
  record.SongTitle = QStringLiteral("Song %1").arg(n);
  record.ArtistTitle = QStringLiteral("Artist %1").arg(n % 97);
  record.AlbumTitle = QStringLiteral("Album %1").arg(n % 31);
  record.ItemFromType = osiftWeb;
  record.MediaType = mctAudio;
  record.SongFileSize = 4000000 + n;
  record.ConnectState = lcsSuccess;
  record.DeleteUsed = false;
}

// A run that cannot reach its end says why and ends the program, rather than waiting.
[[noreturn]] void Fail(const QString &why) {
  std::fprintf(stderr, "DownloadBatch_bench: %s\n", qPrintable(why));
  std::fflush(nullptr);
  ::_exit(1);
}

// The job list holds Count jobs, written.
void FillJobList(int count) {
  TZydDownloads &downloads = Downloads();
  const QSignalBlocker quiet(&downloads); // the window's rows are renewed once below
  // A list longer than asked for (a case before this one had more) loses its last jobs.
  while (downloads.DownloadMan()->ItemList()->Count() > count)
    downloads.DropJob(downloads.IdOf(downloads.DownloadMan()->ItemList()->GetItem(
        downloads.DownloadMan()->ItemList()->Count() - 1)));
  while (downloads.DownloadMan()->ItemList()->Count() < count) {
    TVynOnlineSongLinkDataItem record;
    FillResult(record, ++serial);
    downloads.SetNextDownloadNames(record.ArtistTitle, record.AlbumTitle, record.SongTitle);
    const quint64 job = downloads.AddDownloadJob(record);
    if (!job)
      Fail(QStringLiteral("no job made for %1 (links %2, path '%3', folder '%4')")
               .arg(record.SongTitle)
               .arg(record.SongUrls()->Count())
               .arg(downloads.TargetPathFor(record))
               .arg(MediaSettings()->DownloadSet->DownloadTargetFolder));
    downloads.SetJobTargetPath(job, downloads.TargetPathFor(record));
  }
  downloads.SaveJobList();
  downloads.WaitForSaves();
  mainWindow->Centres().DownloadCenter->RefreshJobs();
}

// Songs new results of the search window, all chosen.
void ShowResults(int songs) {
  TfmSearchCenter &centre = Centre();
  centre.actClearSearchResultsExecute();
  TVynSongSearchManager *manager = Services().Search().GetSearchManager();
  for (int i = 0; i < songs; ++i) {
    TVynOnlineSongLinkDataItem record;
    FillResult(record, ++serial);
    manager->AddAccepted(&record);
  }
  centre.RefreshResults(manager, true);
  centre.actSelectAllExecute();
  if (songs == 1)
    centre.ResultTree->SetFocusedNode(centre.ResultTree->GetFirst());
}

struct TRun {
  double HoldMs = 0, BusyMs = 0, BatchMs = 0;
};

// Runs Command on the event loop and waits until the Songs jobs it added are on a list on
// disk and let start; then the jobs go again. A run that has not ended after kWaitMs, or
// that added another number of jobs, ends the program.
constexpr qint64 kWaitMs = 300000;

TRun RunAdd(const std::function<void()> &command, int songs) {
  TZydDownloads &downloads = Downloads();
  TUltraMultiDownloadMan &man = *downloads.DownloadMan();
  const int before = man.ItemList()->Count();
  TProbe probe;
  QElapsedTimer timer, deadline;
  deadline.start();
  probe.Around([&] {
    bool done = false;
    QTimer::singleShot(0, [&] {
      timer.start();
      command();
    });
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const bool trace = ++polls % 400 == 0;
      if (deadline.hasExpired(kWaitMs))
        Fail(QStringLiteral("no end after %1 s: batch running %2, %3 new jobs of %4")
                 .arg(kWaitMs / 1000)
                 .arg(int(Centre().BatchRunning()))
                 .arg(man.ItemList()->Count() - before)
                 .arg(songs));
      if (trace)
        std::fprintf(stderr, "poll: started %d batch %d jobs %d\n", int(timer.isValid()),
                     int(Centre().BatchRunning()), man.ItemList()->Count() - before);
      if (!timer.isValid() || Centre().BatchRunning())
        return;
      int unlisted = 0, held = 0;
      for (int i = man.ItemList()->Count() - 1; i >= before; --i) {
        unlisted += man.Unlisted(man.ItemList()->GetItem(i));
        held += man.StartHeld(man.ItemList()->GetItem(i));
      }
      if (trace)
        std::fprintf(stderr, "poll: unlisted %d held %d of %d\n", unlisted, held,
                     man.ItemList()->Count() - before);
      if (unlisted || held)
        return;
      done = true;
    });
    poll.start(5);
    // The program's own loop turns (the main window's start may have asked it to end,
    // which a nested loop would obey at once).
    while (!done)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
  if (man.ItemList()->Count() - before != songs)
    Fail(QStringLiteral("%1 new jobs for %2 songs").arg(man.ItemList()->Count() - before).arg(songs));
  TRun run{probe.LongestGapMs(), probe.LongestBusyMs(), double(timer.nsecsElapsed()) / 1e6};
  {
    const QSignalBlocker quiet(&downloads);
    for (int i = man.ItemList()->Count() - 1; i >= before; --i)
      downloads.DropJob(downloads.IdOf(man.ItemList()->GetItem(i)));
  }
  downloads.SaveJobList();
  downloads.WaitForSaves();
  mainWindow->Centres().DownloadCenter->RefreshJobs();
  return run;
}

void Report(benchmark::State &state, const std::vector<TRun> &runs, int songs) {
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    state.counters["hold_max_ms_" + n] = runs[i].HoldMs;
    state.counters["us_per_song_" + n] = runs[i].BatchMs * 1000 / songs;
  }
  state.counters["hold_max_ms"] = MedianOf(runs, &TRun::HoldMs);
  state.counters["busy_max_ms"] = MedianOf(runs, &TRun::BusyMs);
  state.counters["batch_ms"] = MedianOf(runs, &TRun::BatchMs);
}

// Args: the waiting jobs, the songs of the batch.
void BM_DownloadAllValid(benchmark::State &state) {
  const int waiting = int(state.range(0)), songs = int(state.range(1));
  FillJobList(waiting);
  std::vector<TRun> runs;
  for (auto _ : state) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      ShowResults(songs);
      runs.push_back(RunAdd([] { Centre().actDownloadAllValidedExecute(); }, songs));
    }
    state.SetIterationTime(MedianOf(runs, &TRun::BatchMs) / 1000);
  }
  BenchProgram::SavePicture(mainWindow,
                            QStringLiteral("DownloadBatch_bench-%1-%2").arg(waiting).arg(songs));
  Report(state, runs, songs);
}

// Args: the waiting jobs.
void BM_DownloadOne(benchmark::State &state) {
  FillJobList(int(state.range(0)));
  std::vector<TRun> runs;
  for (auto _ : state) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      ShowResults(1);
      runs.push_back(RunAdd([] { Centre().actDownloadExecute(); }, 1));
    }
    state.SetIterationTime(MedianOf(runs, &TRun::BatchMs) / 1000);
  }
  Report(state, runs, 1);
}

void StartProgram() {
  mainWindow = BenchProgram::StartMainWindow();
  TfmSearchCenter &centre = Centre();
  centre.EnginesFolder = QStringLiteral("NoEngines/");
  centre.ChooserFactory = [] { return std::make_unique<ChooseAll>(); };
  TVynMediaSettings &settings = *MediaSettings();
  settings.DownloadSet->DownloadTargetFolder = home->path() + QStringLiteral("/Downloads/");
  settings.SearchSet->StopSearchAfterDownload = false;
  // The engine admits no job: the new jobs wait, and nothing is fetched.
  Downloads().DownloadMan()->SetMaxDownloadJobCount(0);
  // The progress strip of a batch hides at its end: that must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
  // The main window shown on its download view: the download window's lists are painted as
  // the jobs come.
  BenchProgram::ShowMainWindow(mainWindow, 5);
  // The first showing of the strip and the first save load what they use once.
  ShowResults(2);
  RunAdd([] { Centre().actDownloadAllValidedExecute(); }, 2);
}

void EndProgram() {
  home.reset();
  std::fflush(nullptr);
  ::_exit(0);
}

} // namespace

BENCHMARK(BM_DownloadAllValid)
    ->ArgsProduct({{3125, 6250, 12500, 25000}, {50, 2000}})
    ->ArgNames({"waiting", "songs"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadOne)
    ->Arg(25000)
    ->ArgName("waiting")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  home = std::make_unique<QTemporaryDir>(QDir(QStringLiteral("/dev/shm")).exists()
                                             ? QStringLiteral("/dev/shm/zyd-bench-XXXXXX")
                                             : QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  qputenv("ZYD_PLAYER_HOME", home->path().toLocal8Bit() + '/');
  InitGlobalPaths();
  RegisterWebWindows();
  return ViewBench::Main(argc, argv, StartProgram, EndProgram);
}
