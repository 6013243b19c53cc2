// The library window during a scan: the accelerated scan of the benchmark tree (see
// ScanBenchTree.h) from a fresh library to the scan's end, with the library window attached
// and showing the folders view, beside the same scan without a window. The two runs
// alternate, three pairs; the counters are the medians:
//   without_ms, with_ms   the scan's time without and with the window
//   ratio                 with_ms / without_ms
//   longest_gap_ms, longest_busy_ms   the longest stall of the event loop with the window
//                         (see EventLoopProbe.h), the median over the runs; bare_gap_ms
//                         and bare_busy_ms the same without the window
//   layout_ms             one layout pass of the folders view over the scanned library
//
//   QT_QPA_PLATFORM=offscreen ZYD_SCAN_TREE=/path/to/tree build-bench/bin/LocalManager_bench
#include "ScanBenchTree.h"
#include "browser/LocalManager.h"
#include "browser/VynMediaShowPlus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace {

using namespace ScanBench;

struct TRun {
  double Ms = 0, GapMs = 0, BusyMs = 0, LayoutMs = 0;
};

TRun ScanOnce(bool withWindow) {
  TRun run;
  auto library = std::make_unique<TFreshLibrary>();
  std::unique_ptr<TfmLocalManager> window;
  if (withWindow) {
    window = std::make_unique<TfmLocalManager>();
    window->resize(1000, 700);
    window->BuildBrowsers();
    window->AttachSongsManager(library->Songs.get());
    window->ShowInitialView();
    window->show();
    QCoreApplication::processEvents();
  }
  TProbe probe;
  QElapsedTimer clock;
  clock.start();
  library->RunToScanDone([&] { library->Songs->StartScan(); }, probe);
  run.Ms = double(clock.nsecsElapsed()) / 1e6;
  run.GapMs = probe.LongestGapMs();
  run.BusyMs = probe.LongestBusyMs();
  if (window) {
    clock.restart();
    // A pixel wider or narrower: a layout of an unchanged list would measure nothing.
    window->ListShow()->Width ^= 1;
    window->ListShow()->Resize();
    run.LayoutMs = double(clock.nsecsElapsed()) / 1e6;
  }
  return run;
}

void BM_ScanBesideWindow(benchmark::State &state) {
  std::vector<TRun> without, with;
  for (auto _ : state)
    for (int pair = 0; pair < 3; ++pair) {
      without.push_back(ScanOnce(false));
      with.push_back(ScanOnce(true));
    }
  state.counters["without_ms"] = MedianOf(without, &TRun::Ms);
  state.counters["with_ms"] = MedianOf(with, &TRun::Ms);
  state.counters["ratio"] = MedianOf(with, &TRun::Ms) / MedianOf(without, &TRun::Ms);
  state.counters["longest_gap_ms"] = MedianOf(with, &TRun::GapMs);
  state.counters["longest_busy_ms"] = MedianOf(with, &TRun::BusyMs);
  state.counters["bare_gap_ms"] = MedianOf(without, &TRun::GapMs);
  state.counters["bare_busy_ms"] = MedianOf(without, &TRun::BusyMs);
  state.counters["layout_ms"] = MedianOf(with, &TRun::LayoutMs);
}

} // namespace

BENCHMARK(BM_ScanBesideWindow)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return ScanBench::RunScanBenchmarks<QApplication>(argc, argv);
}
