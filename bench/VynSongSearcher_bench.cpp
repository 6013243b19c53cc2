// Keyword searches of the local library over synthetic libraries of 10,000 and 100,000
// songs (the generator of the library-files benchmark), with a rare keyword ("Song 00424",
// ten songs) and one that every song matches ("song"): the time from Search to
// OnSearchDone while the window's event loop runs, and the longest stall of that loop
// meanwhile, beside the same matching done in one plain loop over the same songs.
//
//   build-bench/bin/VynSongSearcher_bench
//
// BM_SearchBesideWindow: the search that every song of a 100,000-song library (and, to show
// how it grows, of 20,000) matches,
// typed into the library window's search box with its search view on (the window
// repaints the results while they stream in), beside the same search by a searcher that
// no window shows. The two alternate, three pairs; the counters are the medians:
//   alone_ms, window_ms   the time from the start of the search to OnSearchDone
//   ratio                 window_ms / alone_ms
//   window_gap_ms, window_busy_ms   the longest stall of the event loop with the window
//                         (see EventLoopProbe.h); alone_gap_ms, alone_busy_ms without it
//   layout_ms             one layout pass of the search view over all the results
//   repaints              the window's repaints of the results during one search
//
// Counters of BM_Search:
//   longest_gap_ms    the longest time between two ticks of a 1 ms probe timer on the
//                     event loop, from Search to OnSearchDone (a stall is this less 1 ms;
//                     on a loaded machine it holds waits for a processor, see BM_ProbeAlone)
//   longest_busy_ms   the most processor time the event loop's thread spent between two
//                     ticks: the stall the search itself causes
//   clear_ms          ClearResults of one search's results, which the next Search does on
//                     the window's thread (not in the timed part)
//   results, found    flat results and OnFound calls of one search
//   peak_rss_MiB      the process's peak resident size when the benchmark ends
#include "../tests/library/SyntheticLibrary.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "browser/LocalManager.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynMediaShowPlus.h"
#include "library/model/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace {

struct TLibrary {
  QTemporaryDir Folder;
  std::unique_ptr<TVynMediaManager> Manager;
};

TVynMediaManager &Library(int songs) {
  static std::map<int, std::unique_ptr<TLibrary>> made;
  std::unique_ptr<TLibrary> &library = made[songs];
  if (!library) {
    library = std::make_unique<TLibrary>();
    library->Manager = std::make_unique<TVynMediaManager>(library->Folder.path() + "/");
    ZydTest::FillLibrary(*library->Manager, songs, QString());
  }
  return *library->Manager;
}

QString Keyword(const benchmark::State &state) {
  return state.range(1) == 0 ? QStringLiteral("Song 00424") : QStringLiteral("song");
}

void ReportPeakMemory(benchmark::State &state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_Search(benchmark::State &state) {
  TVynSongSearcher searcher;
  searcher.SetMediaManager(&Library(int(state.range(0))));
  const QString keyword = Keyword(state);
  QEventLoop loop;
  int found = 0;
  searcher.OnFound = [&](TVynSongSearcher *, const TVynSongResult &, TVynSongSearcherAlbumItem *) {
    ++found;
  };
  searcher.OnSearchDone = [&](TVynSongSearcher *) { loop.quit(); };

  TProbe probe;
  for (auto _ : state) {
    state.PauseTiming();
    searcher.ClearResults();
    found = 0;
    state.ResumeTiming();
    probe.Around([&] {
      searcher.Search(keyword);
      loop.exec();
    });
  }
  probe.Report(state);
  state.counters["results"] = searcher.GetSongResultCount();
  state.counters["found"] = found;
  QElapsedTimer clear;
  clear.start();
  searcher.ClearResults();
  state.counters["clear_ms"] = double(clear.nsecsElapsed()) / 1e6;
  ReportPeakMemory(state);
}

// The longest gap of the same probe while the event loop has nothing else to do for
// 500 ms: what the machine's load alone makes of it.
void BM_ProbeAlone(benchmark::State &state) {
  TProbe probe;
  QEventLoop loop;
  for (auto _ : state)
    probe.Around([&] {
      QTimer::singleShot(500, &loop, &QEventLoop::quit);
      loop.exec();
    });
  probe.Report(state);
}

void BM_PlainLoop(benchmark::State &state) {
  TVynAllSongLinks &songs = *Library(int(state.range(0))).GetSongs();
  const TVynKeywordFinder keyword(VynUpperAscii(Keyword(state)));
  int matches = 0;
  for (auto _ : state) {
    matches = 0;
    const int count = songs.GetSongCount();
    for (int i = 0; i < count; ++i) {
      VynPrefetchSongsAhead(songs, i, count);
      if (VynSongMatchKind(*songs.GetSongItem(i), keyword) != 0)
        ++matches;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
  ReportPeakMemory(state);
}

// A library of FillLibrary's songs in a fresh per-user folder, under a songs manager, and
// the library window over it showing the search view.
struct TWindowLibrary {
  explicit TWindowLibrary(int songs) {
    QDir(UserDataPath).removeRecursively();
    QDir().mkpath(UserDataPath);
    Center = std::make_unique<TVynMediaCenter>();
    Center->LocalMan()->MediaManager()->LoadAll();
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(Center.get());
    Songs->LoadLibrary();
    ZydTest::FillLibrary(*Center->LocalMan()->MediaManager(), songs, QString());
    Window = std::make_unique<TfmLocalManager>();
    Window->resize(1000, 700);
    Window->BuildBrowsers();
    Window->AttachSongsManager(Songs.get());
    Window->ShowInitialView();
    Window->show();
    Window->ShowCatalogKind(lstSearch);
    QCoreApplication::processEvents();
  }
  ~TWindowLibrary() {
    Window.reset();
    Songs.reset();
  }
  std::unique_ptr<TVynMediaCenter> Center;
  std::unique_ptr<TVynSongsManager> Songs;
  std::unique_ptr<TfmLocalManager> Window;
};

struct TRun {
  double Ms = 0, GapMs = 0, BusyMs = 0;
};

template <class F> TRun Timed(F search) {
  TRun run;
  TProbe probe;
  QElapsedTimer clock;
  clock.start();
  probe.Around(search);
  run.Ms = double(clock.nsecsElapsed()) / 1e6;
  run.GapMs = probe.LongestGapMs();
  run.BusyMs = probe.LongestBusyMs();
  return run;
}

// Runs the event loop for a while: what a ClearResults left to free, a few milliseconds
// per turn of the loop, is freed before the next timed search.
void Settle() {
  QEventLoop settle;
  QTimer::singleShot(3000, &settle, &QEventLoop::quit);
  settle.exec();
}

void BM_SearchBesideWindow(benchmark::State &state) {
  const QString keyword = QStringLiteral("song");
  TWindowLibrary library(int(state.range(0)));
  TfmLocalManager &window = *library.Window;
  TVynSongSearcher &shown = *library.Songs->LocalSongSearcher();
  QEventLoop loop;
  const auto windowDone = shown.OnSearchDone;
  shown.OnSearchDone = [&](TVynSongSearcher *sender) {
    windowDone(sender);
    loop.quit();
  };

  std::vector<TRun> alones, windows;
  std::vector<double> layouts;
  int repaints = 0, results = 0;
  for (auto _ : state)
    for (int pair = 0; pair < 3; ++pair) {
      {
        // A searcher of its own, freed whole (at once) after its run.
        TVynSongSearcher alone;
        alone.SetMediaManager(library.Center->LocalMan()->MediaManager());
        alone.OnSearchDone = [&](TVynSongSearcher *) { loop.quit(); };
        alones.push_back(Timed([&] {
          alone.Search(keyword);
          loop.exec();
        }));
      }
      // An emptied box clears the results and repaints the view, outside the timed part.
      window.cbSearch->setEditText(QString());
      window.SearchLocalSongs();
      Settle();
      const int repaintsBefore = window.SearchRepaintCount();
      window.cbSearch->setEditText(keyword);
      windows.push_back(Timed([&] {
        window.SearchLocalSongs();
        loop.exec();
      }));
      repaints = window.SearchRepaintCount() - repaintsBefore;
      results = shown.GetSongResultCount();
      QElapsedTimer layout;
      layout.start();
      // A pixel wider or narrower: a layout of an unchanged list would measure nothing.
      window.ListShow()->Width ^= 1;
      window.ListShow()->Resize();
      layouts.push_back(double(layout.nsecsElapsed()) / 1e6);
    }
  state.counters["alone_ms"] = MedianOf(alones, &TRun::Ms);
  state.counters["window_ms"] = MedianOf(windows, &TRun::Ms);
  state.counters["ratio"] = MedianOf(windows, &TRun::Ms) / MedianOf(alones, &TRun::Ms);
  state.counters["window_gap_ms"] = MedianOf(windows, &TRun::GapMs);
  state.counters["window_busy_ms"] = MedianOf(windows, &TRun::BusyMs);
  state.counters["alone_gap_ms"] = MedianOf(alones, &TRun::GapMs);
  state.counters["alone_busy_ms"] = MedianOf(alones, &TRun::BusyMs);
  state.counters["layout_ms"] = Median(layouts);
  state.counters["repaints"] = repaints;
  state.counters["results"] = results;
  shown.OnSearchDone = windowDone;
}

void Sizes(benchmark::internal::Benchmark *b) {
  b->ArgNames({"songs", "everywhere"})
      ->ArgsProduct({{10000, 20000, 100000}, {0, 1}})
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Search)->Apply(Sizes);
BENCHMARK(BM_PlainLoop)->Apply(Sizes);
BENCHMARK(BM_ProbeAlone)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBesideWindow)
    ->ArgName("songs")
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home.path() + "/user"));
  return ViewBench::Main(
      argc, argv,
      [] {
        InitGlobalPaths();
        RegisterLibraryClasses();
        InstallMediaBrowser();
      },
      [] { UninstallMediaBrowser(); });
}
