// The start of the whole program's main window over a catalogue of finished songs some of
// which the library lacks (a kill came before the library's save, or the home's finished
// songs never reached it): the start adds them to the library in slices of the window's
// thread. Each run is a fresh process (this program again, with a flag first) over a copy
// of a home made for the case; three runs a case, the figures their medians.
//
// BM_StartOverFinishedSongs/catalogued:C/lacking:L: a home whose catalogue holds C finished
// songs (a second of MP3 each, hard links of one file, in 97 artist folders) and whose
// library holds the C - L oldest of them, saved before the L newest finished (the start
// asks about the newest first: the library holds every song once the start has asked about
// the L, and it then asks about the others it holds); the main window made and shown on the
// library view, then the event loop run until the library holds all C songs.
//   hold_wall_ms   the longest the window's thread was held (the longest gap between two
//                  ticks of a 1 ms probe, EventLoopProbe.h) from the window shown until the
//                  library holds every song (the goal: the slices' few milliseconds)
//   busy_cpu_ms    the most processor time the window's thread spent between two ticks
//   catch_up_ms    the wall time from the window's making until the library holds every
//                  song; us_per_song that over the songs lacking
//
// The home and the download folder lie in the system's temporary folder.
#include "ChildProcess.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "EventLoopProbe.h"
#include "FinishedEntries.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "ProgramStart.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "browser/LocalManLoader.h"
#include "library/VynSongsManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "playback/VynPlayCenter.h"
#include "shell/main/ZydCentreWindows.h"
#include "shell/nowplaying/PlayCenter.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString &why) {
  std::fprintf(stderr, "LibraryCatchUp_bench: %s\n", qPrintable(why));
  std::fflush(nullptr);
  ::_exit(1);
}

int LibrarySongs(TfmZydPlayer &main) {
  return main.Centres().LocalManLoader->MediaManager()->GetSongs()->GetSongCount();
}

// The child's program: the main window over HOME (its per-user folder HOME/user/).
TfmZydPlayer &StartIn(const QString &home) {
  qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home + QStringLiteral("/user/")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
  InitGlobalPaths();
  // The library reads the songs' files through the media-formats module, as in the program.
  RegisterMediaFormatsModule();
  return *BenchProgram::StartMainWindow();
}

// fill HOME FOLDER COUNT: Count more finished songs in HOME's catalogue, their files in
// FOLDER (hard links of FOLDER/song.mp3), the catalogue saved.
int Fill(char **args) {
  TfmZydPlayer &main = StartIn(QString::fromLocal8Bit(args[0]));
  const QString folder = QString::fromLocal8Bit(args[1]) + u'/';
  TZydDownloads &downloads = main.Centres().PlayCenter->Services().Downloads();
  TVynLocalDownItemObject *done = downloads.DownloadCatalog()->CompleteNode;
  const QByteArray song = QFile::encodeName(folder + QStringLiteral("song.mp3"));
  for (int n = done->Count(), end = n + std::atoi(args[2]); n < end; ++n) {
    const QString artist = QStringLiteral("Artist %1").arg(n % 97);
    const QString title = QStringLiteral("Song %1").arg(n);
    const QString file = folder + artist + u'/' + title + QStringLiteral(".mp3");
    if (!QDir().mkpath(folder + artist) || ::link(song.constData(), QFile::encodeName(file)) != 0)
      Fail(QStringLiteral("%1 not made").arg(file));
    BenchCatalog::AddFinishedEntry(*downloads.DownloadCatalog(), file, artist, title);
  }
  if (!downloads.SaveCatalog())
    Fail(QStringLiteral("the catalogue was not saved"));
  std::printf("%d finished songs\n", done->Count());
  std::fflush(nullptr);
  ::_exit(0);
}

// run HOME SAVE: the main window made and shown on the library view, the event loop run
// until the library holds every catalogued song whose file is there; prints the figures.
// With SAVE 1 the library is saved then.
int Run(char **args) {
  TProbe probe;
  QElapsedTimer clock;
  TfmZydPlayer *main = nullptr;
  int catalogued = 0, there = 0, before = 0;
  // The start's walk over the catalogue waits for the event loop; the first show of the
  // window (which draws it whole) lets its first slices run before the probe begins.
  clock.start();
  main = &StartIn(QString::fromLocal8Bit(args[0]));
  const TVynLocalDownItemObject *done =
      main->Centres().PlayCenter->Services().Downloads().DownloadCatalog()->CompleteNode;
  catalogued = done->Count();
  for (int i = 0; i < catalogued; ++i)
    there += QFile::exists(done->GetItem(i)->DownloadItem()->GetFinalFileName());
  before = LibrarySongs(*main);
  BenchProgram::ShowMainWindow(main, 2);
  probe.Around([&] {
    while (LibrarySongs(*main) < there) {
      if (clock.hasExpired(600000))
        Fail(QStringLiteral("%1 songs in the library after 600 s").arg(LibrarySongs(*main)));
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
  });
  const double ms = double(clock.nsecsElapsed()) / 1e6;
  if (std::strcmp(args[1], "1") == 0 &&
      !main->Centres().LocalManLoader->SongsManager()->SaveIfModified())
    Fail(QStringLiteral("the library was not saved"));
  std::printf("%d %d %.2f %.2f %.1f\n", catalogued, before, probe.LongestGapMs(),
              probe.LongestBusyMs(), ms);
  std::fflush(nullptr);
  ::_exit(0);
}

void CopyTree(const QString &from, const QString &to) {
  QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = to + file.mid(from.size());
    if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
      Fail(QStringLiteral("%1 not copied").arg(file));
  }
}

struct TRun {
  double HoldWallMs = 0, BusyCpuMs = 0, CatchUpMs = 0;
};

void BM_StartOverFinishedSongs(benchmark::State &state) {
  const int catalogued = int(state.range(0)), lacking = int(state.range(1));
  const QTemporaryDir work(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  const QString home = work.path() + QStringLiteral("/home"),
                folder = work.path() + QStringLiteral("/Downloads");
  if (!ZydTest::MakeMediaFile(folder + QStringLiteral("/song.mp3"), ZydTest::MediaKind::Mp3, 1,
                              true))
    Fail(QStringLiteral("no song made"));
  const auto child = [](const QStringList &args) {
    const QByteArray out = BenchChild::Run(args);
    if (out.isEmpty())
      Fail(QStringLiteral("the run %1 failed").arg(args.join(u' ')));
    return out;
  };
  // The library takes the oldest songs in a run of its own, which saves it; the newest
  // finish after that save.
  if (catalogued > lacking) {
    child({"--child", "fill", home, folder, QString::number(catalogued - lacking)});
    child({"--child", "run", home, "1", "-"});
  }
  child({"--child", "fill", home, folder, QString::number(lacking)});
  std::vector<TRun> runs;
  for (auto _ : state) {
    for (int run = 0; run < 3; ++run) {
      const QString copy = work.path() + QStringLiteral("/run%1").arg(run);
      CopyTree(home, copy);
      int c = 0, b = 0;
      TRun &figures = runs.emplace_back();
      if (std::sscanf(child({"--child", "run", copy, "0", "-"}).constData(), "%d %d %lf %lf %lf",
                      &c, &b, &figures.HoldWallMs, &figures.BusyCpuMs, &figures.CatchUpMs) != 5 ||
          c != catalogued || b != catalogued - lacking)
        Fail(QStringLiteral("the run found %1 catalogued, %2 in the library").arg(c).arg(b));
      std::fprintf(stderr,
                   "run catalogued=%d lacking=%d hold_wall_ms=%.1f busy_cpu_ms=%.1f "
                   "catch_up_ms=%.0f\n",
                   catalogued, lacking, figures.HoldWallMs, figures.BusyCpuMs, figures.CatchUpMs);
    }
    state.SetIterationTime(MedianOf(runs, &TRun::CatchUpMs) / 1000);
  }
  state.counters["hold_wall_ms"] = MedianOf(runs, &TRun::HoldWallMs);
  state.counters["busy_cpu_ms"] = MedianOf(runs, &TRun::BusyCpuMs);
  state.counters["catch_up_ms"] = MedianOf(runs, &TRun::CatchUpMs);
  state.counters["us_per_song"] = MedianOf(runs, &TRun::CatchUpMs) * 1000 / lacking;
}

} // namespace

BENCHMARK(BM_StartOverFinishedSongs)
    ->Args({25000, 5000})
    ->Args({25000, 25000})
    ->ArgNames({"catalogued", "lacking"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --child fill HOME FOLDER COUNT, --child run HOME SAVE -: a run of its own.
int Child(char **args) {
  static int argc = 1;
  static char name[] = "LibraryCatchUp_bench";
  static char *argv[] = {name, nullptr};
  QApplication::setStyle("Fusion");
  QApplication app(argc, argv);
  return std::strcmp(args[0], "fill") == 0 ? Fill(args + 1) : Run(args + 1);
}

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return BenchChild::Main(argc, argv, "--child", 4, Child);
}
