// The library window over a synthetic library (FillLibrary of the library tests: folders of
// 100 songs) of 20,000 and 100,000 songs, and over an empty one (what showing the window
// costs without a library), on Qt's offscreen platform:
// - BM_OpenWindow: the window made as the program's loader makes it at start (browsers,
//   songs manager, first view on the folders, not shown), then opened: shown at 1000 x 700
//   until its first paint is done. Counters, processor time of the window's thread:
//     make_ms         the making
//     open_ms         the open (the stall a user sees)
//     layout_ms       one layout pass of the folders view alone, over the same library
//     beyond_ms       open_ms less one layout pass (the goal: within 16 ms beyond what the
//                     empty library's open takes)
//     layout_passes   layouts that measured the rows during the open
// - BM_TypeSearch: a keyword every song matches typed into the search box with the search
//   view on, until OnSearchDone. Counters: longest_busy_ms, the most processor time the
//   event loop's thread spent between two ticks of a 1 ms probe timer (see
//   EventLoopProbe.h), and layout_ms, one layout pass over all the results.
// Each case runs several times; the counters are the medians.
//   build-bench/bin/LibraryWindow_bench
#include "../tests/library/SyntheticLibrary.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "BenchMain.h"
#include "EventLoopProbe.h"
#include "browser/LocalManager.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynMediaShowPlus.h"
#include "library/model/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// A library of FillLibrary's songs in a fresh per-user folder, under a songs manager; one
// at a time.
struct TLibrary {
  explicit TLibrary(int songs) {
    QDir(UserDataPath).removeRecursively();
    QDir().mkpath(UserDataPath);
    Center = std::make_unique<TVynMediaCenter>();
    Center->LocalMan()->MediaManager()->LoadAll();
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(Center.get());
    Songs->LoadLibrary();
    if (songs > 0)
      ZydTest::FillLibrary(*Center->LocalMan()->MediaManager(), songs, QString());
  }
  std::unique_ptr<TVynMediaCenter> Center;
  std::unique_ptr<TVynSongsManager> Songs;
};

// The window as the program's loader makes it at start: browsers, songs manager, the first
// view (the folders), not shown.
std::unique_ptr<TfmLocalManager> MakeWindow(TLibrary &library) {
  auto window = std::make_unique<TfmLocalManager>();
  window->BuildBrowsers();
  window->AttachSongsManager(library.Songs.get());
  window->PrepareInitialView();
  window->ShowFirstView();
  return window;
}

// The user opens it: shown at its size and painted once.
void OpenWindow(TfmLocalManager &window) {
  window.resize(1000, 700);
  window.show();
  window.repaint();
  QCoreApplication::processEvents();
}

void BM_OpenWindow(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  std::vector<double> makes, opens, layouts, passes;
  for (auto _ : state)
    for (int run = 0; run < 5; ++run) {
      qint64 cpu = ThreadCpuNs();
      std::unique_ptr<TfmLocalManager> window = MakeWindow(library);
      makes.push_back(double(ThreadCpuNs() - cpu) / 1e6);
      const int passesBefore = window->ListShow()->LayoutPasses();
      cpu = ThreadCpuNs();
      OpenWindow(*window);
      opens.push_back(double(ThreadCpuNs() - cpu) / 1e6);
      passes.push_back(window->ListShow()->LayoutPasses() - passesBefore);
      // One pass alone: a pixel wider, so the list measures its rows again.
      window->ListShow()->Width ^= 1;
      cpu = ThreadCpuNs();
      window->ListShow()->Resize();
      layouts.push_back(double(ThreadCpuNs() - cpu) / 1e6);
    }
  state.counters["make_ms"] = Median(makes);
  state.counters["open_ms"] = Median(opens);
  state.counters["layout_ms"] = Median(layouts);
  state.counters["beyond_ms"] = Median(opens) - Median(layouts);
  state.counters["layout_passes"] = Median(passes);
}

void BM_TypeSearch(benchmark::State &state) {
  TLibrary library(int(state.range(0)));
  std::unique_ptr<TfmLocalManager> window = MakeWindow(library);
  OpenWindow(*window);
  window->ShowCatalogKind(lstSearch);
  TVynSongSearcher &searcher = *library.Songs->LocalSongSearcher();
  QEventLoop loop;
  const auto windowDone = searcher.OnSearchDone;
  searcher.OnSearchDone = [&](TVynSongSearcher *sender) {
    windowDone(sender);
    loop.quit();
  };
  std::vector<double> busy, layouts;
  for (auto _ : state)
    for (int run = 0; run < 3; ++run) {
      window->cbSearch->setEditText(QString());
      window->SearchLocalSongs();
      QEventLoop settle;
      QTimer::singleShot(2000, &settle, &QEventLoop::quit);
      settle.exec();
      window->cbSearch->setEditText(QStringLiteral("song"));
      TProbe probe;
      probe.Around([&] {
        window->SearchLocalSongs();
        loop.exec();
      });
      busy.push_back(probe.LongestBusyMs());
      window->ListShow()->Width ^= 1;
      const qint64 layout = ThreadCpuNs();
      window->ListShow()->Resize();
      layouts.push_back(double(ThreadCpuNs() - layout) / 1e6);
    }
  state.counters["longest_busy_ms"] = Median(busy);
  state.counters["layout_ms"] = Median(layouts);
  state.counters["results"] = searcher.GetSongResultCount();
  searcher.OnSearchDone = windowDone;
  window.reset();
}

} // namespace

BENCHMARK(BM_OpenWindow)
    ->ArgName("songs")
    ->Arg(0)
    ->Arg(20000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeSearch)
    ->ArgName("songs")
    ->Arg(100000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QTemporaryDir home;
  qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home.path() + "/user"));
  return ViewBench::Main(
      argc, argv,
      [] {
        InitGlobalPaths();
        RegisterLibraryClasses();
        InstallMediaBrowser();
      },
      [] { UninstallMediaBrowser(); });
}
