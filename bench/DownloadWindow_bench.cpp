// The download window's commands over 20,000 jobs, in the whole program's main window with
// its download view shown (both lists drawn: DownloadWindowRun.h), each run in a process of
// its own (this program again, with a flag of the case first), three runs a case. All
// figures are wall time unless named processor time; the _1, _2, _3 figures are each run's,
// the others the medians.
//
// BM_StartAllChosenRows: every row of the downloading list chosen (its Select All), then
// Start (actResumeDownloadingSong); the engine admits no job, so each job goes to waiting.
//   hold_wall_max_ms   the longest the window's thread was held (EventLoopProbe.h) from the
//                      command until every job waits
//   busy_cpu_max_ms    the most processor time it spent between two ticks then
//   start_ms           the time until every job waits
//   listed_ms          then a new job (as one added from the search window) until a job list
//                      on disk names it, while the list's saves follow the starts
//
// BM_QuitAt20000Jobs: a home whose list holds 20,000 waiting jobs (their resume records on
// disk beside them), made by a run of its own; the program started over it, one job added,
// then Quit (the menu's Exit, its question off).
//   window_gone_ms     from Quit until the main window hid
//   quit_ms            from Quit until the process ended
//   After the end a third run reads the home: the list holds the 20,001 jobs, or the run
//   fails.
//
// The files go to the temporary folder (a disk, not /dev/shm): the saves' syncs are part of
// what is measured.
#include "ChildProcess.h"
#include "DownloadWindowRun.h"
#include "EventLoopProbe.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int kJobs = 20000;
constexpr int kRuns = 3;
constexpr char kStartFlag[] = "--start-run", kFillFlag[] = "--fill-run", kQuitFlag[] = "--quit-run",
               kCountFlag[] = "--count-run";

using BenchWindowRun::TWindow;

// A job of a new search result, started as the search window starts one; its identity.
quint64 AddOneJob(TWindow &window, int n) {
  TZydDownloads &list = *window.List;
  const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
  list.SetNextDownloadNames(result->ArtistTitle, result->AlbumTitle, result->SongTitle);
  const QString target = list.TargetPathFor(*result);
  const quint64 job = list.AddDownloadJob(*result);
  if (!job)
    BenchWindowRun::Fail(QStringLiteral("no job made"));
  list.SetJobTargetPath(job, target);
  list.StartJob(job);
  return job;
}

int StartRun(char **) {
  TWindow window;
  window.AddJobs(kJobs, 0);
  window.ChooseAll();
  if (window.Centre->treeDownloading->SelectedCount() != kJobs)
    BenchWindowRun::Fail(QStringLiteral("%1 rows chosen")
                             .arg(window.Centre->treeDownloading->SelectedCount()));
  TUltraMultiDownloadMan &man = *window.List->DownloadMan();
  const auto allWait = [&] {
    if (window.Centre->Starting())
      return false;
    for (int i = 0; i < man.ItemList()->Count(); ++i)
      if (man.ItemList()->GetItem(i)->DownloadState != mldsWaiting)
        return false;
    return true;
  };
  TProbe probe;
  QElapsedTimer timer;
  probe.Around([&] {
    QTimer::singleShot(0, [&] {
      timer.start();
      window.Centre->actResumeDownloadingSong->trigger();
    });
    BenchWindowRun::TurnUntil(allWait);
  });
  const double startMs = double(timer.nsecsElapsed()) / 1e6;
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadWindow_bench-start"));
  QElapsedTimer listed;
  listed.start();
  const quint64 job = AddOneJob(window, kJobs);
  BenchWindowRun::TurnUntil([&] { return !man.Unlisted(window.List->JobOf(job)); });
  std::printf("run hold_wall_max_ms=%.2f busy_cpu_max_ms=%.2f start_ms=%.1f listed_ms=%.1f\n",
              probe.LongestGapMs(), probe.LongestBusyMs(), startMs,
              double(listed.nsecsElapsed()) / 1e6);
  std::fflush(nullptr);
  ::_exit(0);
}

// The home of the quit: the list of kJobs waiting jobs, written with their records.
int FillRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  window.AddJobs(kJobs, 0);
  std::printf("run jobs=%d\n", window.List->DownloadMan()->ItemList()->Count());
  std::fflush(nullptr);
  ::_exit(0);
}

// Hides of the main window, each at its time.
class HideWatch : public QObject {
public:
  qint64 HiddenAt = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Hide && HiddenAt == 0)
      HiddenAt = MonotonicNs();
    return false;
  }
};

int QuitRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  if (window.List->DownloadMan()->ItemList()->Count() != kJobs)
    BenchWindowRun::Fail(
        QStringLiteral("%1 jobs read").arg(window.List->DownloadMan()->ItemList()->Count()));
  const quint64 job = AddOneJob(window, kJobs);
  BenchWindowRun::TurnUntil([&] { return window.Shown() && window.List->JobOf(job); });
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadWindow_bench-quit"));
  HideWatch watch;
  window.Main->installEventFilter(&watch);
  const qint64 quitAt = MonotonicNs();
  QTimer::singleShot(
      0, [&] { window.Main->findChild<QAction *>(QStringLiteral("actQuit"))->trigger(); });
  QCoreApplication::exec();
  // The program's end: the process ends at once after its loop (ZydPlayerMain).
  std::printf("run quit_at=%lld hidden_at=%lld\n", (long long)quitAt, (long long)watch.HiddenAt);
  std::fflush(nullptr);
  ::_exit(0);
}

int CountRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  std::printf("run jobs=%d\n", window.List->DownloadMan()->ItemList()->Count());
  std::fflush(nullptr);
  ::_exit(0);
}

// The value of Name=... in the child's line of figures; 0 when it is missing.
double Figure(const QByteArray &out, const QByteArray &name) {
  for (const QByteArray &line : out.split('\n'))
    if (line.startsWith("run "))
      for (const QByteArray &part : line.trimmed().split(' '))
        if (part.startsWith(name + '='))
          return part.mid(name.size() + 1).toDouble();
  return 0;
}

void Report(benchmark::State &state, const char *name, std::vector<double> values) {
  for (size_t i = 0; i < values.size(); ++i)
    state.counters[std::string(name) + "_" + std::to_string(i + 1)] = values[i];
  state.counters[name] = Median(values);
}

void BM_StartAllChosenRows(benchmark::State &state) {
  std::vector<double> holds, busy, starts, listed;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const QByteArray out = BenchChild::Run({QString::fromLatin1(kStartFlag)});
      if (out.isEmpty()) {
        state.SkipWithError("the run in the main window failed");
        return;
      }
      holds.push_back(Figure(out, "hold_wall_max_ms"));
      busy.push_back(Figure(out, "busy_cpu_max_ms"));
      starts.push_back(Figure(out, "start_ms"));
      listed.push_back(Figure(out, "listed_ms"));
    }
    state.SetIterationTime(Median(starts) / 1000);
  }
  Report(state, "hold_wall_max_ms", holds);
  Report(state, "busy_cpu_max_ms", busy);
  Report(state, "start_ms", starts);
  Report(state, "listed_ms", listed);
}

void BM_QuitAt20000Jobs(benchmark::State &state) {
  std::vector<double> gone, quits;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
      if (Figure(BenchChild::Run({QString::fromLatin1(kFillFlag), home.path()}), "jobs") != kJobs) {
        state.SkipWithError("the home was not made");
        return;
      }
      const QByteArray out = BenchChild::Run({QString::fromLatin1(kQuitFlag), home.path()});
      const qint64 endedAt = MonotonicNs();
      if (out.isEmpty()) {
        state.SkipWithError("the quit run failed");
        return;
      }
      const double quitAt = Figure(out, "quit_at"), hiddenAt = Figure(out, "hidden_at");
      quits.push_back((double(endedAt) - quitAt) / 1e6);
      gone.push_back(hiddenAt > 0 ? (hiddenAt - quitAt) / 1e6 : -1);
      const double jobs =
          Figure(BenchChild::Run({QString::fromLatin1(kCountFlag), home.path()}), "jobs");
      if (jobs != kJobs + 1) {
        state.SkipWithError(("the list read after the quit holds " + std::to_string(int(jobs)) +
                             " jobs")
                                .c_str());
        return;
      }
    }
    state.SetIterationTime(Median(quits) / 1000);
  }
  Report(state, "window_gone_ms", gone);
  Report(state, "quit_ms", quits);
}

} // namespace

BENCHMARK(BM_StartAllChosenRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuitAt20000Jobs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // The runs over a home: its folder after the flag.
  const std::pair<const char *, int (*)(char **)> homeRuns[] = {
      {kFillFlag, FillRun}, {kQuitFlag, QuitRun}, {kCountFlag, CountRun}};
  for (const auto &[flag, run] : homeRuns)
    if (argc == 3 && std::strcmp(argv[1], flag) == 0)
      return run(argv + 2);
  return BenchChild::Main(argc, argv, kStartFlag, 0, StartRun);
}
