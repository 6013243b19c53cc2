// The road from files on disk to library songs over one tree of tagged media files (by
// default 20,000: MP3 with every tenth an Ogg Vorbis file, ten to an album), made once
// with the tests' media-tree maker and kept for later runs and for bench/scan-compare,
// which runs this beside mpd:
//   BM_Scan        the accelerated scan from a fresh library to OnScanDone, the tags read
//                  into the library (the songs manager on this thread's event loop)
//   BM_Import      the import of the same tree into a fresh library, to OnScanDone
//   BM_BareTagLib  one loop that walks the tree and reads each file's tags and length with
//                  TagLib
//   BM_ScanBesideTagLib  BM_BareTagLib and BM_Scan one after the other, three pairs; the
//                  counters are medians: tag_wall_ms and scan_wall_ms, their wall_ratio
//                  (scan / loop, the median of the pairs' ratios); tag_cpu_ms (the loop's
//                  thread) and scan_cpu_ms, the processor time of the scan's two threads
//                  from their own clocks (window_cpu_ms, the songs manager's thread, plus
//                  scan_thread_cpu_ms), and their cpu_ratio: on a busy machine the
//                  processor time is what the user waits for, while on a quiet one the
//                  two threads overlap and the wall time hides it; process_cpu_ms, every
//                  thread of the process during the scan (the saver's too)
//   BM_ScanSaveRescan  the window's longest holds in three steps of a user's first scan, five
//                  runs over a fresh library: the scan to OnScanDone, the automatic save
//                  that follows it (the event loop runs until the library is saved), and a
//                  rescan of the library just scanned as the scan wizard starts it
//                  (RescanComputer) to OnScanDone; scan_busy_ms, save_busy_ms and
//                  rescan_busy_ms are the medians of each step's longest busy slice (the
//                  window thread's own processor time between two probe ticks), *_gap_ms
//                  those of the longest gaps, *_busy_max_ms the longest of the runs
//                  (ZYD_SCAN_RUNS=N: N runs)
//   BM_Search      a keyword search over the library the scan built: /0 a rare word
//                  ("Song 0123", ten songs), /1 a common one ("12", about a tenth of the
//                  songs, in as many albums); median_ms is the median search, as
//                  bench/scan-compare gives mpd's (the mean holds the first search, which
//                  makes the songs' search texts)
// Counters: files and songs in the library (or files read), longest_gap_ms and
// longest_busy_ms of the event loop (see EventLoopProbe.h).
// With ZYD_SCAN_SAVE_TO=HOME the library the scan built is saved at the end into
// HOME/Librarys/, for StartLibrary_bench load HOME (the memory of a scanned library).
//
//   ZYD_SCAN_TREE=/path/to/tree ZYD_SCAN_FILES=20000 build-bench/bin/VynScan_bench
#include "ScanBenchTree.h"
#include "library/model/VynSongSearcher.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <time.h>
#include <vector>

namespace {

using namespace ScanBench;

std::unique_ptr<TFreshLibrary> &Scanned() {
  static std::unique_ptr<TFreshLibrary> library;
  return library;
}

void BM_Scan(benchmark::State &state) {
  TProbe probe;
  for (auto _ : state) {
    state.PauseTiming();
    Scanned().reset();
    Scanned() = std::make_unique<TFreshLibrary>();
    state.ResumeTiming();
    Scanned()->RunToScanDone([] { Scanned()->Songs->StartScan(); }, probe);
  }
  probe.Report(state);
  Scanned()->Report(state);
}

void BM_Import(benchmark::State &state) {
  TProbe probe;
  std::unique_ptr<TFreshLibrary> library;
  for (auto _ : state) {
    state.PauseTiming();
    Scanned().reset(); // one library in the user folder at a time
    library.reset();
    library = std::make_unique<TFreshLibrary>();
    state.ResumeTiming();
    library->RunToScanDone([&] { library->Songs->ImportFolder(TreeRoot()); }, probe);
  }
  probe.Report(state);
  library->Report(state);
}

// Walks the tree and reads each file's tags and length with TagLib; the files read.
int BareTagLibLoop() {
  int files = 0;
  QDirIterator it(TreeRoot(), {"*.mp3", "*.ogg"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QByteArray path = QFile::encodeName(it.next());
    TagLib::FileRef file(path.constData(), true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.tag())
      continue;
    const TagLib::Tag &tag = *file.tag();
    benchmark::DoNotOptimize(tag.title().to8Bit(true));
    benchmark::DoNotOptimize(tag.artist().to8Bit(true));
    benchmark::DoNotOptimize(tag.album().to8Bit(true));
    benchmark::DoNotOptimize(tag.year());
    if (file.audioProperties())
      benchmark::DoNotOptimize(file.audioProperties()->lengthInMilliseconds());
    ++files;
  }
  return files;
}

void BM_BareTagLib(benchmark::State &state) {
  int files = 0;
  for (auto _ : state)
    files = BareTagLibLoop();
  state.counters["files"] = files;
}

qint64 ProcessCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void BM_ScanBesideTagLib(benchmark::State &state) {
  struct TPair {
    double TagWall = 0, TagCpu = 0, ScanWall = 0, WindowCpu = 0, ScanThreadCpu = 0,
           ProcessCpu = 0, ScanCpu = 0, WallRatio = 0, CpuRatio = 0;
  };
  std::vector<TPair> pairs;
  for (auto _ : state)
    for (int round = 0; round < 3; ++round) {
      TPair pair;
      qint64 wall = MonotonicNs(), cpu = ThreadCpuNs();
      benchmark::DoNotOptimize(BareTagLibLoop());
      pair.TagWall = double(MonotonicNs() - wall) / 1e6;
      pair.TagCpu = double(ThreadCpuNs() - cpu) / 1e6;
      Scanned().reset();
      Scanned() = std::make_unique<TFreshLibrary>();
      wall = MonotonicNs();
      cpu = ThreadCpuNs();
      const qint64 process = ProcessCpuNs();
      Scanned()->RunToScanDone([] { Scanned()->Songs->StartScan(); });
      pair.ScanWall = double(MonotonicNs() - wall) / 1e6;
      pair.WindowCpu = double(ThreadCpuNs() - cpu) / 1e6;
      pair.ProcessCpu = double(ProcessCpuNs() - process) / 1e6;
      pair.ScanThreadCpu = double(Scanned()->ScanThreadCpu->load()) / 1e6;
      pair.ScanCpu = pair.WindowCpu + pair.ScanThreadCpu;
      pair.WallRatio = pair.ScanWall / pair.TagWall;
      pair.CpuRatio = pair.ScanCpu / pair.TagCpu;
      pairs.push_back(pair);
    }
  state.counters["tag_wall_ms"] = MedianOf(pairs, &TPair::TagWall);
  state.counters["scan_wall_ms"] = MedianOf(pairs, &TPair::ScanWall);
  state.counters["wall_ratio"] = MedianOf(pairs, &TPair::WallRatio);
  state.counters["tag_cpu_ms"] = MedianOf(pairs, &TPair::TagCpu);
  state.counters["scan_cpu_ms"] = MedianOf(pairs, &TPair::ScanCpu);
  state.counters["cpu_ratio"] = MedianOf(pairs, &TPair::CpuRatio);
  state.counters["window_cpu_ms"] = MedianOf(pairs, &TPair::WindowCpu);
  state.counters["scan_thread_cpu_ms"] = MedianOf(pairs, &TPair::ScanThreadCpu);
  state.counters["process_cpu_ms"] = MedianOf(pairs, &TPair::ProcessCpu);
  Scanned()->Report(state);
}

// Runs this thread's event loop until the library holds no unsaved change and no save runs.
void RunToSaved(TFreshLibrary &library, TProbe &probe) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!library.Songs->DataModified() && !library.Songs->AutoSaveRunning())
      loop.quit();
  });
  look.start(20);
  probe.Around([&] { loop.exec(); });
}

void BM_ScanSaveRescan(benchmark::State &state) {
  struct TRun {
    double ScanBusy = 0, ScanGap = 0, SaveBusy = 0, SaveGap = 0, RescanBusy = 0, RescanGap = 0;
  };
  std::vector<TRun> runs;
  for (auto _ : state) {
    Scanned().reset();
    Scanned() = std::make_unique<TFreshLibrary>();
    TRun run;
    TProbe scan, save, rescan;
    Scanned()->RunToScanDone([] { Scanned()->Songs->StartScan(); }, scan);
    RunToSaved(*Scanned(), save);
    Scanned()->RunToScanDone([] { Scanned()->Songs->RescanComputer(); }, rescan);
    run.ScanBusy = scan.LongestBusyMs();
    run.ScanGap = scan.LongestGapMs();
    run.SaveBusy = save.LongestBusyMs();
    run.SaveGap = save.LongestGapMs();
    run.RescanBusy = rescan.LongestBusyMs();
    run.RescanGap = rescan.LongestGapMs();
    std::fprintf(stderr,
                 "run: scan busy %.1f gap %.1f, save busy %.1f gap %.1f, rescan busy %.1f "
                 "gap %.1f ms\n",
                 run.ScanBusy, run.ScanGap, run.SaveBusy, run.SaveGap, run.RescanBusy,
                 run.RescanGap);
    runs.push_back(run);
  }
  const auto longest = [&](double TRun::*field) {
    double most = 0;
    for (const TRun &run : runs)
      most = std::max(most, run.*field);
    return most;
  };
  state.counters["scan_busy_ms"] = MedianOf(runs, &TRun::ScanBusy);
  state.counters["scan_gap_ms"] = MedianOf(runs, &TRun::ScanGap);
  state.counters["scan_busy_max_ms"] = longest(&TRun::ScanBusy);
  state.counters["save_busy_ms"] = MedianOf(runs, &TRun::SaveBusy);
  state.counters["save_gap_ms"] = MedianOf(runs, &TRun::SaveGap);
  state.counters["save_busy_max_ms"] = longest(&TRun::SaveBusy);
  state.counters["rescan_busy_ms"] = MedianOf(runs, &TRun::RescanBusy);
  state.counters["rescan_gap_ms"] = MedianOf(runs, &TRun::RescanGap);
  state.counters["rescan_busy_max_ms"] = longest(&TRun::RescanBusy);
  Scanned()->Report(state);
}

void BM_Search(benchmark::State &state) {
  if (!Scanned()) {
    Scanned() = std::make_unique<TFreshLibrary>();
    TProbe unused;
    Scanned()->RunToScanDone([] { Scanned()->Songs->StartScan(); }, unused);
  }
  TVynSongSearcher &searcher = *Scanned()->Songs->LocalSongSearcher();
  QEventLoop loop;
  searcher.OnSearchDone = [&](TVynSongSearcher *) { loop.quit(); };
  TProbe probe;
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    searcher.ClearResults();
    state.ResumeTiming();
    QElapsedTimer clock;
    clock.start();
    probe.Around([&] {
      searcher.Search(state.range(0) == 0 ? QStringLiteral("Song 0123") : QStringLiteral("12"));
      loop.exec();
    });
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  probe.Report(state);
  state.counters["median_ms"] = Median(times);
  state.counters["results"] = searcher.GetSongResultCount();
}

BENCHMARK(BM_BareTagLib)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBesideTagLib)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// The runs of BM_ScanSaveRescan: ZYD_SCAN_RUNS, else five.
int ScanRuns() {
  const int runs = qEnvironmentVariableIntValue("ZYD_SCAN_RUNS");
  return runs > 0 ? runs : 5;
}

BENCHMARK(BM_ScanSaveRescan)->Iterations(ScanRuns())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);


// Saves the scanned library and copies its files into HOME/Librarys/.
void SaveScannedTo(const QString &home) {
  TVynMediaManager &library = *Scanned()->Center->LocalMan()->MediaManager();
  if (!library.SaveAll().Saved) {
    std::fprintf(stderr, "the scanned library could not be saved\n");
    return;
  }
  const QDir from(library.LibraryPath());
  const QString to = QDir(home).absoluteFilePath(QStringLiteral("Librarys"));
  QDir(to).removeRecursively();
  QDir().mkpath(to);
  for (const QString &name : from.entryList(QDir::Files))
    QFile::copy(from.absoluteFilePath(name), to + u'/' + name);
}

} // namespace

int main(int argc, char **argv) {
  return ScanBench::RunScanBenchmarks<QCoreApplication>(argc, argv, [] {
    if (Scanned() && qEnvironmentVariableIsSet("ZYD_SCAN_SAVE_TO"))
      SaveScannedTo(qEnvironmentVariable("ZYD_SCAN_SAVE_TO"));
    Scanned().reset();
  });
}
