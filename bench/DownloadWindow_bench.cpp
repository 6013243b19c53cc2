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
// then Quit (the menu's Exit, its question off). Nothing is started, so nothing finishes and
// no save of the list waits while rows start: the quit has nothing to write.
//   window_gone_ms     from Quit until the main window hid
//   quit_ms            from Quit until the process ended
//   After the end a third run reads the home: the list holds the 20,001 jobs, or the run
//   fails.
//
// The cases below run the state a person reaches after a restart: a home made by a run of
// its own (a new one for each run), whose 20,000 jobs fetch a second of MP3 each from the
// loopback HTTP server of the benchmark's process; the program started over it, every row of
// the downloading list chosen and Start pressed, the engine admitting its five jobs at once.
//
// BM_QuitAfterDownloadingAt20000Jobs: 8 s after Start, Quit.
//   quit_ms            from Quit until the process ended
//   records_written    the resume records written after Quit (a record with a new inode)
//   finished           the songs finished before Quit
//
// BM_StartWithSongsFoundWhole: 2,000 of the 20,000 jobs find their song whole on disk (what
// a full home or a folder copied back leaves); the engine admits no job, so only those
// finish, at Start, through the completion road; then Quit.
//   hold_wall_max_ms   the longest the window's thread was held from Start until the songs
//                      found whole have left the list and every other job waits
//   start_ms           the time until then
//   quit_ms, records_written  as above
//
// BM_NewJobListedWithEveryRowStarted: 3 s after Start, while songs finish, a job is added as
// the search window adds one (the job, a save of the list, its start, which waits for a list
// naming it), three times a second apart.
//   listed_ms          from the add until a job list on disk names the job, the longest of
//                      the run's three
//
// The files go to the temporary folder (a disk, not /dev/shm): the saves' syncs are part of
// what is measured.
#include "ChildProcess.h"
#include "DownloadWindowRun.h"
#include "EventLoopProbe.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr int kJobs = 20000;
constexpr int kFoundWhole = 2000;
constexpr int kRuns = 3;
constexpr qint64 kDownloadingMs = 8000;
constexpr qint64 kBeforeAddsMs = 3000;
constexpr int kAdds = 3;
constexpr char kStartFlag[] = "--start-run", kFillFlag[] = "--fill-run", kQuitFlag[] = "--quit-run",
               kCountFlag[] = "--count-run", kServedFillFlag[] = "--served-fill-run",
               kFoundFillFlag[] = "--found-fill-run", kDownloadQuitFlag[] = "--download-quit-run",
               kFoundStartFlag[] = "--found-start-run", kListedFlag[] = "--listed-run";

using BenchWindowRun::TWindow;

// A job of a new search result, started as the search window starts one (the job, a save of
// the list, its start, which waits for a list naming it); its identity.
quint64 AddOneJob(TWindow &window, int n) {
  TZydDownloads &list = *window.List;
  const std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
  list.SetNextDownloadNames(result->ArtistTitle, result->AlbumTitle, result->SongTitle);
  const QString target = list.TargetPathFor(*result);
  const quint64 job = list.AddDownloadJob(*result);
  if (!job)
    BenchWindowRun::Fail(QStringLiteral("no job made"));
  list.SetJobTargetPath(job, target);
  list.SaveDownloadingItems();
  list.StartJob(job);
  return job;
}

// Search result N, as BenchSearchResult, linked at the server's song N (Base: its address)
// of Size bytes.
std::unique_ptr<TVynOnlineSongLinkDataItem> ServedResult(int n, const QString &base, qint64 size) {
  std::unique_ptr<TVynOnlineSongLinkDataItem> result = BenchSearchResult(n);
  result->SongUrls()->Clear();
  const QString url = base + QStringLiteral("/songs/%1.mp3").arg(n);
  result->AddUrl(url, url, 0, 1);
  result->SongFileSize = size;
  return result;
}

// A second of MP3, made once.
QByteArray OneSecondSong() {
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("song.mp3"));
  if (!ZydTest::MakeMediaFile(file, ZydTest::MediaKind::Mp3, 1, true))
    BenchWindowRun::Fail(QStringLiteral("no MP3 made"));
  QFile song(file);
  song.open(QIODevice::ReadOnly);
  return song.readAll();
}

// The resume records below Folder, each with its inode: an atomic save gives a record a new
// one.
std::map<QString, ino_t> Records(const QString &folder) {
  std::map<QString, ino_t> records;
  QDirIterator it(folder, {QStringLiteral("*.cfg")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    struct stat info = {};
    if (::stat(QFile::encodeName(file).constData(), &info) == 0)
      records[file] = info.st_ino;
  }
  return records;
}

// The records of Before written since (new ones, or with a new inode).
int Written(const std::map<QString, ino_t> &before, const QString &folder) {
  int written = 0;
  for (const auto &[file, inode] : Records(folder)) {
    const auto was = before.find(file);
    written += was == before.end() || was->second != inode ? 1 : 0;
  }
  return written;
}

// Turns the program's own loop for Ms.
void TurnFor(qint64 ms) {
  QElapsedTimer turned;
  turned.start();
  BenchWindowRun::TurnUntil([&] { return turned.hasExpired(ms); });
}

// Every row of the downloading list chosen, and Start.
void StartEveryRow(TWindow &window) {
  window.ChooseAll();
  window.Centre->actResumeDownloadingSong->trigger();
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

// Quit (the menu's Exit, its question off), as a person quits; prints "quit_at",
// "hidden_at" and the records written since Quit, after Before, and ends the process.
[[noreturn]] void QuitAndReport(TWindow &window, const QByteArray &before) {
  const std::map<QString, ino_t> records = Records(window.Root() + QStringLiteral("/Downloads"));
  HideWatch watch;
  window.Main->installEventFilter(&watch);
  const qint64 quitAt = MonotonicNs();
  QTimer::singleShot(
      0, [&] { window.Main->findChild<QAction *>(QStringLiteral("actQuit"))->trigger(); });
  QCoreApplication::exec();
  // The program's end: the process ends at once after its loop (ZydPlayerMain).
  std::printf("run %s quit_at=%lld hidden_at=%lld records_written=%d\n", before.constData(),
              (long long)quitAt, (long long)watch.HiddenAt,
              Written(records, window.Root() + QStringLiteral("/Downloads")));
  std::fflush(nullptr);
  ::_exit(0);
}

// Start on the chosen rows with the probe around it, until no Start is under way and the
// list holds Jobs jobs, each waiting; the milliseconds until then.
double ProbedStart(TWindow &window, TProbe &probe, int jobs) {
  const TUltraMultiDownloadItem *list = window.List->DownloadMan()->ItemList();
  const auto allWait = [&] {
    if (window.Centre->Starting() || list->Count() != jobs)
      return false;
    for (int i = 0; i < list->Count(); ++i)
      if (list->GetItem(i)->DownloadState != mldsWaiting)
        return false;
    return true;
  };
  QElapsedTimer timer;
  probe.Around([&] {
    QTimer::singleShot(0, [&] {
      timer.start();
      window.Centre->actResumeDownloadingSong->trigger();
    });
    BenchWindowRun::TurnUntil(allWait);
  });
  return double(timer.nsecsElapsed()) / 1e6;
}

int StartRun(char **) {
  TWindow window;
  window.AddJobs(kJobs, 0);
  window.ChooseAll();
  if (window.Centre->treeDownloading->SelectedCount() != kJobs)
    BenchWindowRun::Fail(
        QStringLiteral("%1 rows chosen").arg(window.Centre->treeDownloading->SelectedCount()));
  TUltraMultiDownloadMan &man = *window.List->DownloadMan();
  TProbe probe;
  const double startMs = ProbedStart(window, probe, kJobs);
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

int QuitRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  if (window.List->DownloadMan()->ItemList()->Count() != kJobs)
    BenchWindowRun::Fail(
        QStringLiteral("%1 jobs read").arg(window.List->DownloadMan()->ItemList()->Count()));
  const quint64 job = AddOneJob(window, kJobs);
  BenchWindowRun::TurnUntil([&] { return window.Shown() && window.List->JobOf(job); });
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadWindow_bench-quit"));
  QuitAndReport(window, {});
}

// The home of the runs that download: kJobs jobs linked at the server (args: the home, the
// server's address, the song's size), written with their records.
int ServedFillRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  const QString base = QString::fromLocal8Bit(args[1]);
  const qint64 size = QByteArray(args[2]).toLongLong();
  window.AddJobs(kJobs, 0, 0, [&](int n) { return ServedResult(n, base, size); });
  std::printf("run jobs=%d\n", window.List->DownloadMan()->ItemList()->Count());
  std::fflush(nullptr);
  ::_exit(0);
}

// The home of the songs found whole: kJobs jobs, the first kFoundWhole with their song.
int FoundFillRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  window.AddJobs(kJobs, 0, kFoundWhole, BenchSearchResult, OneSecondSong());
  std::printf("run jobs=%d\n", window.List->DownloadMan()->ItemList()->Count());
  std::fflush(nullptr);
  ::_exit(0);
}

// The program over the home, its engine admitting jobs as the settings say.
void StartDownloading(TWindow &window) {
  window.List->ApplySettings();
  BenchWindowRun::TurnUntil([&] { return window.Shown(); });
  StartEveryRow(window);
}

int DownloadQuitRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  StartDownloading(window);
  TurnFor(kDownloadingMs);
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadWindow_bench-downloading"));
  const QByteArray finished =
      "finished=" + QByteArray::number(window.List->DownloadCatalog()->CompleteNode->Count());
  QuitAndReport(window, finished);
}

int FoundStartRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  if (window.List->DownloadMan()->ItemList()->Count() != kJobs)
    BenchWindowRun::Fail(
        QStringLiteral("%1 jobs read").arg(window.List->DownloadMan()->ItemList()->Count()));
  BenchWindowRun::TurnUntil([&] { return window.Shown(); });
  window.ChooseAll();
  TProbe probe;
  const double startMs = ProbedStart(window, probe, kJobs - kFoundWhole);
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadWindow_bench-found-whole"));
  const QByteArray figures = QStringLiteral("hold_wall_max_ms=%1 start_ms=%2 finished=%3")
                                 .arg(probe.LongestGapMs(), 0, 'f', 2)
                                 .arg(startMs, 0, 'f', 1)
                                 .arg(window.List->DownloadCatalog()->CompleteNode->Count())
                                 .toLatin1();
  QuitAndReport(window, figures);
}

int ListedRun(char **args) {
  TWindow window(QString::fromLocal8Bit(args[0]));
  StartDownloading(window);
  TurnFor(kBeforeAddsMs);
  TUltraMultiDownloadMan &man = *window.List->DownloadMan();
  double longest = 0;
  for (int add = 0; add < kAdds; ++add) {
    QElapsedTimer listed;
    listed.start();
    const quint64 job = AddOneJob(window, kJobs + add);
    BenchWindowRun::TurnUntil([&] { return !man.Unlisted(window.List->JobOf(job)); });
    longest = std::max(longest, double(listed.nsecsElapsed()) / 1e6);
    TurnFor(1000);
  }
  BenchProgram::SavePicture(window.Main, QStringLiteral("DownloadWindow_bench-listed"));
  std::printf("run listed_ms=%.1f finished=%d\n", longest,
              window.List->DownloadCatalog()->CompleteNode->Count());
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

// The loopback server of the runs that download: every /songs/<n>.mp3 is a second of MP3.
class TSongServer {
public:
  TSongServer() : song_(OneSecondSong()) {
    server_.Handle("/songs/", [song = song_](const ZydTest::HttpLogEntry &) {
      ZydTest::HttpReply reply;
      reply.Body = song;
      reply.Ranges = true;
      return reply;
    });
  }
  QString Base() const { return server_.Url(QString()); }
  QString Size() const { return QString::number(song_.size()); }

private:
  QByteArray song_;
  ZydTest::HttpTestServer server_;
};

// A new home for a run: made by the fill run Flag (its arguments after the home's folder);
// false when it was not made whole.
bool FillHome(const QTemporaryDir &home, const char *flag, const QStringList &more = {}) {
  return Figure(BenchChild::Run(QStringList{QString::fromLatin1(flag), home.path()} + more),
                "jobs") == kJobs;
}

// Runs the child Flag over a new home made by Fill; its figures with quit_ms (from Quit
// until the child ended) when it quit. Empty when a run failed.
QByteArray HomeRun(const char *fill, const QStringList &fillMore, const char *flag) {
  QTemporaryDir home(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  if (!FillHome(home, fill, fillMore))
    return {};
  QByteArray out = BenchChild::Run({QString::fromLatin1(flag), home.path()});
  const qint64 endedAt = MonotonicNs();
  const double quitAt = Figure(out, "quit_at");
  if (!out.isEmpty() && quitAt > 0)
    out.replace("run ",
                "run quit_ms=" + QByteArray::number((double(endedAt) - quitAt) / 1e6) + ' ');
  return out;
}

// Runs a case kRuns times, reporting each of Names (the medians, and each run's).
void HomeCase(benchmark::State &state, const char *fill, const QStringList &fillMore,
              const char *flag, const std::vector<const char *> &names) {
  std::map<std::string, std::vector<double>> figures;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      const QByteArray out = HomeRun(fill, fillMore, flag);
      if (out.isEmpty()) {
        state.SkipWithError("a run failed");
        return;
      }
      for (const char *name : names)
        figures[name].push_back(Figure(out, name));
    }
    state.SetIterationTime(Median(figures[names.front()]) / 1000);
  }
  for (const char *name : names)
    Report(state, name, figures[name]);
}

void BM_QuitAfterDownloadingAt20000Jobs(benchmark::State &state) {
  const TSongServer server;
  HomeCase(state, kServedFillFlag, {server.Base(), server.Size()}, kDownloadQuitFlag,
           {"quit_ms", "records_written", "finished"});
}

void BM_StartWithSongsFoundWhole(benchmark::State &state) {
  HomeCase(state, kFoundFillFlag, {}, kFoundStartFlag,
           {"hold_wall_max_ms", "start_ms", "quit_ms", "records_written", "finished"});
}

void BM_NewJobListedWithEveryRowStarted(benchmark::State &state) {
  const TSongServer server;
  HomeCase(state, kServedFillFlag, {server.Base(), server.Size()}, kListedFlag,
           {"listed_ms", "finished"});
}

} // namespace

BENCHMARK(BM_StartAllChosenRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuitAt20000Jobs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuitAfterDownloadingAt20000Jobs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithSongsFoundWhole)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewJobListedWithEveryRowStarted)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // The runs over a home: its folder after the flag (and, for the served fill, the server's
  // address and the song's size).
  const struct {
    const char *Flag;
    int Arity;
    int (*Run)(char **);
  } runs[] = {{kStartFlag, 0, StartRun},
              {kFillFlag, 1, FillRun},
              {kQuitFlag, 1, QuitRun},
              {kCountFlag, 1, CountRun},
              {kServedFillFlag, 3, ServedFillRun},
              {kFoundFillFlag, 1, FoundFillRun},
              {kDownloadQuitFlag, 1, DownloadQuitRun},
              {kFoundStartFlag, 1, FoundStartRun},
              {kListedFlag, 1, ListedRun}};
  for (const auto &run : runs)
    if (argc == run.Arity + 2 && std::strcmp(argv[1], run.Flag) == 0)
      return run.Run(argv + 2);
  // The benchmarks' own process serves the songs and makes them with ffmpeg.
  QCoreApplication app(argc, argv);
  return BenchChild::Main(argc, argv, kStartFlag, 0, StartRun);
}
