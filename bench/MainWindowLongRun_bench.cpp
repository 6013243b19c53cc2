// The main window over a long run: searches typed into the search box and songs that end,
// one of each per step, the way a user's evening goes. The counters rss_growth_KiB and
// heap_growth_KiB are how far the resident set and the heap in use grew across the steps,
// after a warm-up of the same steps, so anything the program keeps for the whole run shows
// there (the resident set moves by some 100 KiB either way from run to run with the web
// engine in the process; the heap in use does not). The window starts hidden in a fresh
// per-user folder, with the player kernel playing and showing nowhere, no P2P client and no
// search engine (nothing leaves the machine).
#include "BenchMain.h"
#include "ProcStatus.h"
#include "ProgramStart.h"

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "app/ZydServices.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "browser/VynBrowserStart.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/search/SearchCenter.h"
#include "shell/main/ZydPlayer.h"
#include "shell/search/ZydSearchBox.h"
#include "shell/web/WebWindowsMaker.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

std::unique_ptr<QTemporaryDir> home;
// The program's main window, kept for the whole run as the program keeps it.
TfmZydPlayer *mainWindow = nullptr;

// The bytes the heap has handed out and not taken back, in KiB.
double HeapKiB() {
  return double(mallinfo2().uordblks) / 1024.0;
}

// Steps searches of a handful of keywords, each followed by the end of the playing song.
void SearchAndEnd(int steps) {
  TVynSimplePlaylistManager *queue = &mainWindow->Centres().PlayCenter->Services().Queue();
  for (int i = 0; i < steps; ++i) {
    mainWindow->SearchBox().cbSearchSong->setEditText(QStringLiteral("Harbour Lights %1").arg(i % 8));
    mainWindow->SearchBox().actSearchSongExecute();
    emit queue->PlayDone();
    QCoreApplication::processEvents();
  }
}

void BM_MainWindowSearchesAndSongEnds(benchmark::State &state) {
  SearchAndEnd(200);
  for (auto _ : state) {
    const long before = BenchStatus::StatusKiB("VmRSS");
    const double heapBefore = HeapKiB();
    SearchAndEnd(int(state.range(0)));
    state.counters["rss_growth_KiB"] = double(BenchStatus::StatusKiB("VmRSS") - before);
    state.counters["heap_growth_KiB"] = HeapKiB() - heapBefore;
  }
  state.counters["rss_KiB"] = double(BenchStatus::StatusKiB("VmRSS"));
}

void StartProgram() {
  mainWindow = BenchProgram::StartMainWindow();
  mainWindow->Centres().SearchCenter->EnginesFolder = QStringLiteral("NoEngines/");
}

// The program's own end: the shutdown saves, then the process ends without freeing its
// windows.
void EndProgram() {
  mainWindow->SaveAndShutdown();
  home.reset();
  std::fflush(nullptr);
  ::_exit(0);
}

} // namespace

BENCHMARK(BM_MainWindowSearchesAndSongEnds)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  home = std::make_unique<QTemporaryDir>();
  qputenv("ZYD_PLAYER_HOME", home->path().toLocal8Bit() + '/');
  InitGlobalPaths();
  RegisterWebWindows();
  return ViewBench::Main(argc, argv, StartProgram, EndProgram);
}
