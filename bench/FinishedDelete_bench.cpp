// A delete of many finished downloads in the whole program's main window: the download
// centre's finished list shown in the main window over a catalogue of Finished songs (a
// small file each in the download folder), its newest Chosen rows chosen and deleted with
// the list's Delete command, answered Yes. A run ends when the chosen rows have left the
// list and the catalogue has been saved after them; then the catalogue is filled again for
// the next run. Each case runs three times.
//
//   hold_wall_ms  the longest wall time the window's thread was held: the longest gap
//                 between two ticks of a 1 ms probe (EventLoopProbe.h), from the command to
//                 the end (the goal: within 50 ms)
//   busy_cpu_ms   the most processor time the window's thread spent between two ticks
//   delete_ms     the wall time from the command to the end; us_per_row that over the rows
//
// With whole 1 the bench makes, in the command's place, the calls the command made before
// it ran in slices: each chosen file to the trash and its entry out of the catalogue in one
// loop, then the list renewed and the catalogue saved: the figures to compare.
//
// The per-user folder, the download folder and the trash lie in the system's temporary
// folder, on one disk: the files move to the trash by a rename, and the catalogue's save
// syncs as on a user's disk.
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "FinishedEntries.h"
#include "ProgramStart.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "playback/VynPlayCenter.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/main/ZydCentreWindows.h"
#include "shell/main/ZydPlayer.h"
#include "shell/nowplaying/PlayCenter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<QTemporaryDir> home;
TfmZydPlayer *mainWindow = nullptr;
int serial = 0; // every song of the run is another

TZydDownloads &Downloads() {
  return mainWindow->Centres().PlayCenter->Services().Downloads();
}
TfmDownloadCenter &Centre() {
  return *mainWindow->Centres().DownloadCenter;
}

// Answers Yes to every question.
class AnswerYes : public TDialogService {
public:
  int MessageDlg(const QString &, TMsgDlgType, TMsgDlgButtons) override { return mrYes; }
};

[[noreturn]] void Fail(const QString &why) {
  std::fprintf(stderr, "FinishedDelete_bench: %s\n", qPrintable(why));
  std::fflush(nullptr);
  ::_exit(1);
}

// The catalogue holds Count finished songs, each with its file, and is saved.
void FillCatalog(int count) {
  TVynLocalDownloadManager *catalog = Downloads().DownloadCatalog();
  TVynLocalDownItemObject *done = catalog->CompleteNode;
  while (done->Count() > 0)
    done->Delete(done->Count() - 1);
  const QString folder = home->path() + QStringLiteral("/Downloads/");
  for (int i = 0; i < count; ++i) {
    const int n = ++serial;
    const QString artist = QStringLiteral("Artist %1").arg(n % 97);
    const QString title = QStringLiteral("Song %1").arg(n);
    const QString file = folder + artist + QLatin1Char('/') + title + QStringLiteral(".mp3");
    QDir().mkpath(folder + artist);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(4096, char(n))) != 4096)
      Fail(QStringLiteral("%1 not written").arg(file));
    BenchCatalog::AddFinishedEntry(*catalog, file, artist, title);
  }
  if (!Downloads().SaveCatalog())
    Fail(QStringLiteral("the catalogue was not saved"));
  Centre().ShowNode();
}

struct TRun {
  double HoldWallMs = 0, BusyCpuMs = 0, DeleteMs = 0;
};

// The delete as one loop on the window's thread, as the command made it before.
void DeleteWhole() {
  TUltraVirtualTree *tree = Centre().treeDownloaded;
  QList<TVynLocalDownItemObject *> entries;
  for (TUltraNodeId node : tree->GetSelectedNodes())
    entries.prepend(Centre().EntryOf(quint64(tree->GetNodeData(node))));
  for (TVynLocalDownItemObject *entry : entries) {
    TUltraMultiDownloadItem *job = entry->DownloadItem();
    const QString file = job->GetFinalFileName();
    if (!Downloads().TrashSongFile(file))
      continue;
    Downloads().DownloadCatalog()->RemoveDownloadItem(job);
    Downloads().RemoveEmptyArtistFolder(file);
  }
  tree->clearSelection();
  Centre().ShowNode();
  Downloads().SaveCatalog();
}

TRun RunDelete(int finished, int chosen, bool whole = false) {
  FillCatalog(finished);
  TUltraVirtualTree *tree = Centre().treeDownloaded;
  tree->clearSelection();
  QList<TUltraNodeId> rows;
  for (int row = 0; row < chosen; ++row)
    rows << tree->GetNode(0, row);
  tree->SetSelectedNodes(rows);
  tree->setFocus();
  QCoreApplication::processEvents();
  if (tree->SelectedCount() != chosen)
    Fail(QStringLiteral("%1 rows chosen of %2").arg(tree->SelectedCount()).arg(chosen));
  AnswerYes yes;
  TDialogService *previous = TDialogService::SetInstance(&yes);
  TProbe probe;
  QElapsedTimer clock;
  QElapsedTimer deadline;
  deadline.start();
  probe.Around([&] {
    bool done = false;
    QTimer::singleShot(0, [&] {
      clock.start();
      if (whole)
        DeleteWhole();
      else
        Centre().actDeleteDownloadedItem->trigger();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (deadline.hasExpired(300000))
        Fail(QStringLiteral("no end after 300 s: %1 rows left").arg(tree->RootNodeCount()));
      // The rows have gone, and the catalogue has been saved after the last (which removes
      // the list of deletes).
      if (clock.isValid() && tree->RootNodeCount() == finished - chosen &&
          Downloads().DownloadCatalog()->CompleteNode->Count() == finished - chosen &&
          !QFile::exists(UserDataPath + QStringLiteral("LocalDownDeletes.dat")))
        done = true;
    });
    poll.start(5);
    while (!done)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  });
  TDialogService::SetInstance(previous);
  return {probe.LongestGapMs(), probe.LongestBusyMs(), double(clock.nsecsElapsed()) / 1e6};
}

// Args: the finished songs in the catalogue, the rows chosen, whole.
void BM_DeleteFinishedRows(benchmark::State &state) {
  const int finished = int(state.range(0)), chosen = int(state.range(1));
  const bool whole = state.range(2) != 0;
  std::vector<TRun> runs;
  for (auto _ : state) {
    for (int repeat = 0; repeat < 3; ++repeat) {
      const TRun &run = runs.emplace_back(RunDelete(finished, chosen, whole));
      std::fprintf(stderr,
                   "run finished=%d chosen=%d whole=%d hold_wall_ms=%.1f busy_cpu_ms=%.1f "
                   "delete_ms=%.0f\n",
                   finished, chosen, int(whole), run.HoldWallMs, run.BusyCpuMs, run.DeleteMs);
    }
    state.SetIterationTime(MedianOf(runs, &TRun::DeleteMs) / 1000);
  }
  state.counters["hold_wall_ms"] = MedianOf(runs, &TRun::HoldWallMs);
  state.counters["busy_cpu_ms"] = MedianOf(runs, &TRun::BusyCpuMs);
  state.counters["delete_ms"] = MedianOf(runs, &TRun::DeleteMs);
  state.counters["us_per_row"] = MedianOf(runs, &TRun::DeleteMs) * 1000 / chosen;
}

void StartProgram() {
  mainWindow = BenchProgram::StartMainWindow();
  TVynMediaSettings &settings = *MediaSettings();
  settings.DownloadSet->DownloadTargetFolder = home->path() + QStringLiteral("/Downloads/");
  QApplication::setQuitOnLastWindowClosed(false);
  BenchProgram::ShowMainWindow(mainWindow, 5);
  QCoreApplication::processEvents();
  // The first delete loads what it uses once.
  RunDelete(2, 1);
}

void EndProgram() {
  home.reset();
  std::fflush(nullptr);
  ::_exit(0);
}

} // namespace

BENCHMARK(BM_DeleteFinishedRows)
    ->ArgsProduct({{1000, 5000}, {1000}, {0, 1}})
    ->ArgNames({"finished", "chosen", "whole"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zyd-bench-XXXXXX"));
  qputenv("ZYD_PLAYER_HOME", home->path().toLocal8Bit() + "/user/");
  qputenv("XDG_DATA_HOME", home->path().toLocal8Bit() + "/data");
  qputenv("XDG_CONFIG_HOME", home->path().toLocal8Bit() + "/config");
  InitGlobalPaths();
  return ViewBench::Main(argc, argv, StartProgram, EndProgram);
}
