// The scan wizard's "scan the chosen folder now" over the benchmark tree (see
// ScanBenchTree.h; ZYD_SCAN_FILES=100000 for the large one), with the library window shown
// on the folders view, into an empty library and into a library of 100,000 synthetic songs
// (FillLibrary of the library tests, saved and loaded as at a start), beside the main scan of the same tree with the window
// (into an empty library). Each case runs three times; each run prints its figures, the
// counters are the medians:
//   wizard_ms, main_ms      the wizard's folder scan from Begin to its close, the main scan
//   vs_main                 wizard_ms / main_ms (the goal: within 3)
//   first_us, last_us       the process's processor time per file over the first and the
//                           last tenth of the files added
//   last_vs_first           last_us / first_us (the goal: within 1.2); the process's time
//                           holds the worker's tag reads and the library saver's writes,
//                           whose every save writes the changed groups whole
//   ui_first_us, ui_last_us, ui_last_vs_first   the same for the window's thread alone
//   layout_ms               one layout pass of the folders view over the library after the
//                           scan (what a refresh of the window costs at most)
//   hold_ms                 the most processor time the window's thread spent between two
//                           ticks of a 1 ms probe, Begin's click included (the goal: within
//                           50 ms); hold_gap_ms the longest wall time between two ticks
//
//   QT_QPA_PLATFORM=offscreen ZYD_SCAN_TREE=/path/to/tree build-bench/bin/ScanWizard_bench
#include "../tests/library/SyntheticLibrary.h"
#include "ScanBenchTree.h"
#include "browser/LocalManager.h"
#include "browser/ScanWizard.h"
#include "browser/VynMediaShowPlus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <vector>

namespace {

using namespace ScanBench;

inline qint64 ProcessCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct TRun {
  double WizardMs = 0, MainMs = 0, FirstUs = 0, LastUs = 0, HoldMs = 0, GapMs = 0, LayoutMs = 0;
  double UiFirstUs = 0, UiLastUs = 0;
  double VsMain() const { return WizardMs / MainMs; }
  double LastVsFirst() const { return LastUs / FirstUs; }
  double UiLastVsFirst() const { return UiLastUs / UiFirstUs; }
};

std::unique_ptr<TfmLocalManager> ShowWindow(TFreshLibrary &library) {
  auto window = std::make_unique<TfmLocalManager>();
  window->resize(1000, 700);
  window->BuildBrowsers();
  window->AttachSongsManager(library.Songs.get());
  window->ShowInitialView();
  window->show();
  QCoreApplication::processEvents();
  return window;
}

double MainScanMs() {
  auto library = std::make_unique<TFreshLibrary>();
  std::unique_ptr<TfmLocalManager> window = ShowWindow(*library);
  QElapsedTimer clock;
  clock.start();
  library->RunToScanDone([&] { library->Songs->StartScan(); });
  return double(clock.nsecsElapsed()) / 1e6;
}

void WizardScan(int songsBefore, TRun &run) {
  auto library = std::make_unique<TFreshLibrary>([&](TVynMediaManager &manager) {
    if (songsBefore <= 0)
      return;
    ZydTest::FillLibrary(manager, songsBefore, QString());
    // As a user's saved library holds it (its synthetic files are on no disk to count).
    manager.GetFiles()->TotalSize = qint64(songsBefore) * 4000000;
  });
  std::unique_ptr<TfmLocalManager> window = ShowWindow(*library);
  TfmScanWizard wizard(window.get());
  wizard.SetSongsManager(library->Songs.get());
  wizard.Prepare();
  wizard.show();
  wizard.SetAdvanced(true);
  wizard.rbScanFolder->setChecked(true);
  wizard.edScanFolder->setText(TreeRoot());
  QCoreApplication::processEvents();
  // The process's processor time as the first file of each tenth starts, and at the last.
  const int files = TreeFiles();
  const int tenth = files / 10;
  struct TAt {
    qint64 Process = 0, Ui = 0;
  } firstStart, firstEnd, lastStart, lastEnd;
  QObject::connect(library->Songs.get(), &TVynSongsManager::ImportingFile, &wizard,
                   [&](const QString &, int added, int) {
                     TAt *at = added == 0              ? &firstStart
                               : added == tenth         ? &firstEnd
                               : added == files - tenth ? &lastStart
                               : added == files - 1     ? &lastEnd
                                                        : nullptr;
                     if (at)
                       *at = {ProcessCpuNs(), ThreadCpuNs()};
                   });
  QEventLoop loop;
  QObject::connect(&wizard, &QDialog::finished, &loop, &QEventLoop::quit);
  TProbe probe;
  QElapsedTimer clock;
  clock.start();
  probe.Around([&] {
    wizard.btnBeginScan->click();
    loop.exec();
  });
  run.WizardMs = double(clock.nsecsElapsed()) / 1e6;
  run.HoldMs = probe.LongestBusyMs();
  run.GapMs = probe.LongestGapMs();
  run.FirstUs = double(firstEnd.Process - firstStart.Process) / 1e3 / tenth;
  run.LastUs = double(lastEnd.Process - lastStart.Process) / 1e3 / (tenth - 1);
  run.UiFirstUs = double(firstEnd.Ui - firstStart.Ui) / 1e3 / tenth;
  run.UiLastUs = double(lastEnd.Ui - lastStart.Ui) / 1e3 / (tenth - 1);
  // A pixel wider or narrower: a layout of an unchanged list would measure nothing.
  window->ListShow()->Width ^= 1;
  clock.restart();
  window->ListShow()->Resize();
  run.LayoutMs = double(clock.nsecsElapsed()) / 1e6;
  if (library->Center->LocalMan()->MediaManager()->GetFiles()->GetFileCount() < files)
    std::fprintf(stderr, "the wizard's scan added fewer files than the tree holds\n");
}

void BM_WizardFolderScan(benchmark::State &state) {
  const int songsBefore = int(state.range(0));
  std::vector<TRun> runs;
  for (auto _ : state)
    for (int time = 0; time < 3; ++time) {
      TRun &run = runs.emplace_back();
      run.MainMs = MainScanMs();
      WizardScan(songsBefore, run);
      std::fprintf(stderr,
                   "run files=%d before=%d wizard_ms=%.0f main_ms=%.0f vs_main=%.2f "
                   "first_us=%.1f last_us=%.1f last_vs_first=%.2f hold_ms=%.1f "
                   "hold_gap_ms=%.1f layout_ms=%.1f ui_first_us=%.1f ui_last_us=%.1f "
                   "ui_last_vs_first=%.2f\n",
                   TreeFiles(), songsBefore, run.WizardMs, run.MainMs, run.VsMain(), run.FirstUs,
                   run.LastUs, run.LastVsFirst(), run.HoldMs, run.GapMs, run.LayoutMs, run.UiFirstUs,
                   run.UiLastUs, run.UiLastVsFirst());
    }
  state.counters["files"] = TreeFiles();
  state.counters["wizard_ms"] = MedianOf(runs, &TRun::WizardMs);
  state.counters["main_ms"] = MedianOf(runs, &TRun::MainMs);
  state.counters["first_us"] = MedianOf(runs, &TRun::FirstUs);
  state.counters["last_us"] = MedianOf(runs, &TRun::LastUs);
  state.counters["hold_ms"] = MedianOf(runs, &TRun::HoldMs);
  state.counters["hold_gap_ms"] = MedianOf(runs, &TRun::GapMs);
  state.counters["layout_ms"] = MedianOf(runs, &TRun::LayoutMs);
  state.counters["ui_first_us"] = MedianOf(runs, &TRun::UiFirstUs);
  state.counters["ui_last_us"] = MedianOf(runs, &TRun::UiLastUs);
  std::vector<double> vsMain, lastVsFirst, uiLastVsFirst;
  for (const TRun &run : runs) {
    vsMain.push_back(run.VsMain());
    lastVsFirst.push_back(run.LastVsFirst());
    uiLastVsFirst.push_back(run.UiLastVsFirst());
  }
  state.counters["vs_main"] = Median(vsMain);
  state.counters["last_vs_first"] = Median(lastVsFirst);
  state.counters["ui_last_vs_first"] = Median(uiLastVsFirst);
}

} // namespace

BENCHMARK(BM_WizardFolderScan)
    ->ArgName("songs_before")
    ->Arg(0)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return ScanBench::RunScanBenchmarks<QApplication>(argc, argv);
}
