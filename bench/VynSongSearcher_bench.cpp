// Keyword searches of the local library over synthetic libraries of 10,000 and 100,000
// songs (the generator of the library-files benchmark), with a rare keyword ("Song 00424",
// ten songs) and one that every song matches ("song"): the time from Search to
// OnSearchDone while the window's event loop runs, and the longest stall of that loop
// meanwhile, beside the same matching done in one plain loop over the same songs.
//
//   build-bench/bin/VynSongSearcher_bench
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
#include "EventLoopProbe.h"
#include "library/VynLibraryClasses.h"
#include "library/VynSongSearcher.h"

#include <QCoreApplication>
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
  searcher.OnFound = [&](TVynSongSearcher *, TVynSongSearcherSongItem *) { ++found; };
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
  const QString keyword = VynUpperAscii(Keyword(state));
  int matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (int i = 0; i < songs.GetSongCount(); ++i)
      if (VynSongMatchKind(*songs.GetSongItem(i), keyword) != 0)
        ++matches;
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = matches;
  ReportPeakMemory(state);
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

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv); // the search hands its work to this thread's event loop
  benchmark::Initialize(&argc, argv);
  RegisterLibraryClasses();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
