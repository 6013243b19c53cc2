// The list browser's folders view of a synthetic library of 100,000 songs (1,000 folders
// of 100 songs, FillLibrary of the library tests) in an 800 x 600 view, beside a stock
// QTreeView over a QStandardItemModel of the same folders and songs (each folder an
// expanded parent row, its songs child rows of title, artist, length and rating), on Qt's
// offscreen platform:
// - OpenView: the view takes the library (our layout pass: every catalogue row's
//   rectangles stored on its library item, the song rows counted from them when asked for;
//   the stock view: setModel and expandAll) and paints its first page;
// - LayoutPass: our layout pass alone (the goal: within 200 ms);
// - WheelStep/0, /1, /2: one wheel step with its repaint at the top, the middle and the
//   end (alternately down and up, so the view stays there; the goal: within 16 ms);
// - FullRepaint: a repaint of the whole view in the middle.
// The counter step_px of WheelStep is how far one step moved the view.
// Run the two interleaved, several times, and compare the medians:
//   build-bench/bin/VynBrowserFolders_bench --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "../tests/browser/BrowserWindow.h"
#include "../tests/library/SyntheticLibrary.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynLibraryClasses.h"
#include "library/model/VynSongItem.h"
#include "ViewBench.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWheelEvent>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSongs = 100000;
constexpr int kWidth = 800, kHeight = 600;

// The synthetic library, made once per process.
TVynMediaManager &Library() {
  TVynMediaManager &library = ViewBench::SharedLibrary(kSongs);
  if (library.GetDirectories()->GetDirectoryCount() != kSongs / 100)
    std::abort();
  return library;
}

// The list browser on the folders view, in its paint box beside its scroll bar.
struct BrowserView : ViewBench::LibraryView<TVynMediaBrowserPlusShow> {
  BrowserView() : LibraryView(kWidth, kHeight) {}
  void Open() {
    browser->SetMediaManager(&Library());
    browser->SetCurrentIndex(2);
    Layout();
    Paint();
  }
  int Scroll() const { return browser->ScrollY(); }
  void ScrollTo(int y) {
    browser->SetScrollY(y);
    Paint();
  }
};

// The stock view over the same folders and songs.
struct StockView : ViewBench::StockTree {
  StockView() : StockTree(kWidth, kHeight) {
    TVynAllDirectoryLinks &folders = *Library().GetDirectories();
    for (int i = 0; i < folders.GetDirectoryCount(); ++i) {
      TVynDirectoryItem &folder = *folders.GetDirectoryItem(i);
      auto *parent = new QStandardItem(folder.DirTitle());
      for (int j = 0; j < folder.GetFileCount(); ++j) {
        TVynSongItem *song = folder.GetFileItem(j)->GetSongItem();
        parent->appendRow(
            ViewBench::SongRow(song->Title, song->GetArtistName(), song->SongLength, song->Rate));
      }
      model.appendRow(parent);
    }
    tree.show();
  }
};

} // namespace

using namespace ViewBench;

BENCHMARK_TEMPLATE(OpenView, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(OpenView, StockView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LayoutPass, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WheelStep, BrowserView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WheelStep, StockView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FullRepaint, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FullRepaint, StockView)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return ViewBench::Main(argc, argv);
}
