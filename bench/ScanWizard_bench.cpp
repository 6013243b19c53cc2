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
//   hold_wall_ms            the longest wall time the window's thread was held: the longest
//                           gap between two ticks of a 1 ms probe, Begin's click included
//                           (the goal: within 50 ms); busy_cpu_ms the most processor time the
//                           window's thread spent between two ticks
//
// BM_WizardFolderScanInMainWindow runs the same folder scan in the whole program's main
// window: the library of 100,000 synthetic songs saved in a fresh user folder, the main
// window started over it as the program starts (its catalogue and the library view shown),
// the wizard opened by the rescan command of its menu. The main window lives to the end of
// its process, so each run is a process of its own (this program again, with
// ZYD_WIZARD_MAIN_RUN set to the songs before; the child bounds the allocator's arenas as
// the program's start does, and arenas says how many it made). Its figures: hold_wall_ms and
// busy_cpu_ms as above, from Begin's click to the wizard's close (the goal: within 50 ms);
// median_gap_ms, the median wall time between two ticks, and gaps_over_16, gaps_over_50,
// how many were longer than 16 and 50 ms of wall time; own_gap_ms, own_over_16,
// own_over_50, the same of the gaps' own parts (wall time, less the time the processor under
// the window's thread ran nothing: TProcessorStops; a shared virtual machine's host holds a
// processor for 100 ms at a time; stops_watched 0 when the watch could not run, and then
// they equal the gaps); own_busy_cpu_ms, the most processor time the window's thread spent
// between two ticks with those stops left out (busy_cpu_ms counts them: the machine charges
// a stopped processor's time to the thread it was running), what the program's own work
// held it at most;
// wizard_ms; refreshes, the library view's refreshes during the scan. With every_notice 1 the bench
// sets the main window's handler of the library window's refresh notices back to what it
// was before the catalogue left the refresh to the window's throttle (the playlists
// entry, then a refresh of the library view at every notice): the figures to compare.
//
//   QT_QPA_PLATFORM=offscreen ZYD_SCAN_TREE=/path/to/tree build-bench/bin/ScanWizard_bench
#include "../tests/library/SyntheticLibrary.h"
#include "ScanBenchTree.h"
#include "browser/LocalManager.h"
#include "browser/ScanWizard.h"
#include "browser/VynMediaShowPlus.h"
#include "ProgramStart.h"
#include "browser/LocalManLoader.h"
#include "shell/main/ZydCatalog.h"
#include "shell/main/ZydCentreWindows.h"

#include <QAction>
#include <QProcess>
#include <unistd.h>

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
  double WizardMs = 0, MainMs = 0, FirstUs = 0, LastUs = 0, HoldWallMs = 0, BusyCpuMs = 0,
         LayoutMs = 0;
  double UiFirstUs = 0, UiLastUs = 0;
  double MedianGapMs = 0, GapsOver16 = 0, GapsOver50 = 0, OwnGapMs = 0, OwnOver16 = 0,
         OwnOver50 = 0, OwnBusyMs = 0;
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
  run.HoldWallMs = probe.LongestGapMs();
  run.BusyCpuMs = probe.LongestBusyMs();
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
                   "first_us=%.1f last_us=%.1f last_vs_first=%.2f hold_wall_ms=%.1f "
                   "busy_cpu_ms=%.1f layout_ms=%.1f ui_first_us=%.1f ui_last_us=%.1f "
                   "ui_last_vs_first=%.2f\n",
                   TreeFiles(), songsBefore, run.WizardMs, run.MainMs, run.VsMain(), run.FirstUs,
                   run.LastUs, run.LastVsFirst(), run.HoldWallMs, run.BusyCpuMs, run.LayoutMs, run.UiFirstUs,
                   run.UiLastUs, run.UiLastVsFirst());
    }
  state.counters["files"] = TreeFiles();
  state.counters["wizard_ms"] = MedianOf(runs, &TRun::WizardMs);
  state.counters["main_ms"] = MedianOf(runs, &TRun::MainMs);
  state.counters["first_us"] = MedianOf(runs, &TRun::FirstUs);
  state.counters["last_us"] = MedianOf(runs, &TRun::LastUs);
  state.counters["hold_wall_ms"] = MedianOf(runs, &TRun::HoldWallMs);
  state.counters["busy_cpu_ms"] = MedianOf(runs, &TRun::BusyCpuMs);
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

// ---- the wizard in the whole main window ----

constexpr char kMainRunVariable[] = "ZYD_WIZARD_MAIN_RUN";
constexpr char kEveryNoticeVariable[] = "ZYD_WIZARD_EVERY_NOTICE";

// One run in this process (ZYD_WIZARD_MAIN_RUN set): prints "main-run" and its figures on
// stdout, then ends the process, whose main window is never freed.
[[noreturn]] void MainWindowRun(int argc, char **argv, int songsBefore, bool everyNotice) {
  QTemporaryDir home;
  qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home.path() + "/user/"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
  QApplication::setStyle("Fusion");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const auto fail = [](const char *why) {
    std::fprintf(stderr, "ScanWizard_bench main window: %s\n", why);
    std::fflush(nullptr);
    ::_exit(1);
  };
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterMediaFormatsModule();
  QDir().mkpath(UserDataPath);
  {
    TVynMediaManager saved;
    ZydTest::FillLibrary(saved, songsBefore, QString());
    saved.GetFiles()->TotalSize = qint64(songsBefore) * 4000000;
    if (!saved.SaveAll().Saved)
      fail("the library could not be saved");
  }
  // The user's music folder is empty: a scan the start may make finds nothing.
  QDir().mkpath(home.path() + "/music");
  TFreshLibrary::WriteText(OptionsIniName, "[Scan Local Computer]\nScanMode=1\n");
  TFreshLibrary::WriteText(Platform::ConfigHome() + "/user-dirs.dirs",
                           "XDG_MUSIC_DIR=\"" + home.path() + "/music\"\n");
  TfmZydPlayer *main = BenchProgram::StartMainWindow();
  main->resize(1000, 700);
  main->show();
  main->SwitchView(2, true);
  QCoreApplication::processEvents();
  TfmLocalManager *library = main->LibraryWindow();
  auto *rescan = main->findChild<QAction *>(QStringLiteral("actRescanMyComptuer"));
  if (!library || !rescan)
    fail("no library window or no rescan command");
  if (main->Centres().LocalManLoader->MediaManager()->GetSongs()->GetSongCount() < songsBefore)
    fail("the main window did not load the library");

  if (everyNotice)
    library->OnBrowserRefreshed = [main, library](TfmLocalManager *) {
      main->Catalog().RefreshPlaylistNodes();
      library->RefreshBrowser();
    };

  const TProcessorStops stops;
  TProbe probe;
  QElapsedTimer clock;
  int refreshes = 0;
  QTimer drive;
  drive.setInterval(1);
  QObject::connect(&drive, &QTimer::timeout, [&] {
    TfmScanWizard *wizard = library->ScanWizard();
    if (!wizard || QApplication::activeModalWidget() != wizard)
      return;
    drive.stop();
    wizard->SetAdvanced(true);
    wizard->rbScanFolder->setChecked(true);
    wizard->edScanFolder->setText(TreeRoot());
    QCoreApplication::processEvents();
    QEventLoop loop;
    QObject::connect(wizard, &QDialog::finished, &loop, &QEventLoop::quit);
    const int before = library->BrowserRefreshCount();
    clock.start();
    probe.Around([&] {
      wizard->btnBeginScan->click();
      loop.exec();
    });
    refreshes = library->BrowserRefreshCount() - before;
  });
  drive.start();
  rescan->trigger();
  const int files = main->Centres().LocalManLoader->MediaManager()->GetFiles()->GetFileCount();
  const std::vector<double> gaps = probe.GapsMs();
  const std::vector<double> own = probe.GapsMs(&stops);
  const std::vector<double> ownBusy = probe.GapsMs(&stops, true);
  std::printf("main-run files=%d before=%d every_notice=%d wizard_ms=%.0f hold_wall_ms=%.1f "
              "busy_cpu_ms=%.1f median_gap_ms=%.2f gaps_over_16=%d gaps_over_50=%d "
              "stops_watched=%d own_gap_ms=%.1f own_over_16=%d own_over_50=%d "
              "own_busy_cpu_ms=%.1f refreshes=%d added=%d arenas=%d\n",
              TreeFiles(), songsBefore, int(everyNotice), double(clock.nsecsElapsed()) / 1e6,
              probe.LongestGapMs(), probe.LongestBusyMs(), Median(gaps), CountOver(gaps, 16),
              CountOver(gaps, 50), int(stops.Watching()), *std::max_element(own.begin(), own.end()),
              CountOver(own, 16), CountOver(own, 50),
              *std::max_element(ownBusy.begin(), ownBusy.end()), refreshes, files - songsBefore,
              Platform::AllocationArenaCount());
  std::fflush(nullptr);
  ::_exit(files - songsBefore < TreeFiles() ? 1 : 0);
}

// The value of Name=... in a line of figures; 0 when it is missing.
double Figure(const QByteArray &line, const QByteArray &name) {
  for (const QByteArray &part : line.trimmed().split(' '))
    if (part.startsWith(name + '='))
      return part.mid(name.size() + 1).toDouble();
  return 0;
}

void BM_WizardFolderScanInMainWindow(benchmark::State &state) {
  const int songsBefore = int(state.range(0));
  const bool everyNotice = state.range(1) != 0;
  std::vector<TRun> runs;
  std::vector<double> refreshes, arenas;
  for (auto _ : state)
    for (int time = 0; time < 3; ++time) {
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert(kMainRunVariable, QString::number(songsBefore));
      environment.insert(kEveryNoticeVariable, QString::number(int(everyNotice)));
      child.setProcessEnvironment(environment);
      child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      child.start(QCoreApplication::applicationFilePath(), {});
      if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        state.SkipWithError("a run in the main window failed");
        return;
      }
      QByteArray line;
      for (const QByteArray &out : child.readAllStandardOutput().split('\n'))
        if (out.startsWith("main-run "))
          line = out;
      std::fprintf(stderr, "%s\n", line.constData());
      TRun &run = runs.emplace_back();
      run.WizardMs = Figure(line, "wizard_ms");
      run.HoldWallMs = Figure(line, "hold_wall_ms");
      run.BusyCpuMs = Figure(line, "busy_cpu_ms");
      run.MedianGapMs = Figure(line, "median_gap_ms");
      run.GapsOver16 = Figure(line, "gaps_over_16");
      run.GapsOver50 = Figure(line, "gaps_over_50");
      run.OwnGapMs = Figure(line, "own_gap_ms");
      run.OwnOver16 = Figure(line, "own_over_16");
      run.OwnOver50 = Figure(line, "own_over_50");
      run.OwnBusyMs = Figure(line, "own_busy_cpu_ms");
      arenas.push_back(Figure(line, "arenas"));
      refreshes.push_back(Figure(line, "refreshes"));
    }
  state.counters["files"] = TreeFiles();
  state.counters["wizard_ms"] = MedianOf(runs, &TRun::WizardMs);
  state.counters["hold_wall_ms"] = MedianOf(runs, &TRun::HoldWallMs);
  state.counters["busy_cpu_ms"] = MedianOf(runs, &TRun::BusyCpuMs);
  state.counters["median_gap_ms"] = MedianOf(runs, &TRun::MedianGapMs);
  state.counters["gaps_over_16"] = MedianOf(runs, &TRun::GapsOver16);
  state.counters["gaps_over_50"] = MedianOf(runs, &TRun::GapsOver50);
  state.counters["own_gap_ms"] = MedianOf(runs, &TRun::OwnGapMs);
  state.counters["own_over_16"] = MedianOf(runs, &TRun::OwnOver16);
  state.counters["own_over_50"] = MedianOf(runs, &TRun::OwnOver50);
  state.counters["own_busy_cpu_ms"] = MedianOf(runs, &TRun::OwnBusyMs);
  state.counters["refreshes"] = Median(refreshes);
  state.counters["arenas"] = Median(arenas);
}

} // namespace

BENCHMARK(BM_WizardFolderScanInMainWindow)
    ->ArgNames({"songs_before", "every_notice"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WizardFolderScan)
    ->ArgName("songs_before")
    ->Arg(0)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // A run in the main window is the program: its allocator's arenas are bounded as the
  // program's start bounds them, before any thread starts.
  if (qEnvironmentVariableIsSet(kMainRunVariable))
    Platform::BoundAllocationArenas();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsSet(kMainRunVariable))
    MainWindowRun(argc, argv, qEnvironmentVariableIntValue(kMainRunVariable),
                  qEnvironmentVariableIntValue(kEveryNoticeVariable) != 0);
  return ScanBench::RunScanBenchmarks<QApplication>(argc, argv);
}
