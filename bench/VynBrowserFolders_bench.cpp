// The list browser's folders view of a synthetic library of 100,000 songs (1,000 folders
// of 100 songs, FillLibrary of the library tests) in an 800 x 600 view, beside a stock
// QTreeView over a QStandardItemModel of the same folders and songs (each folder an
// expanded parent row, its songs child rows of title, artist, length and rating), on Qt's
// offscreen platform:
// - OpenView: the view takes the library (our layout pass: every catalogue and song
//   rectangle stored on its library item; the stock view: setModel and expandAll) and
//   paints its first page;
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
#include "library/VynFileItems.h"
#include "library/VynLibraryClasses.h"
#include "library/VynSongItem.h"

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
  static QTemporaryDir folder;
  static TVynMediaManager *manager = nullptr; // lives to the end of the process
  if (!manager) {
    RegisterLibraryClasses();
    manager = new TVynMediaManager(folder.path() + QStringLiteral("/"));
    ZydTest::FillLibrary(*manager, kSongs, QString());
    if (manager->GetDirectories()->GetDirectoryCount() != kSongs / 100)
      std::abort();
  }
  return *manager;
}

void Settle(QWidget &widget) {
  widget.repaint();
  QCoreApplication::processEvents();
}

// The list browser on the folders view, in its paint box beside its scroll bar.
struct BrowserView : ZydTest::BrowserWindow {
  TVynMediaShowResource res;

  BrowserView() : BrowserWindow(kWidth, kHeight) {
    browser->SetRes(&res);
    window.show();
  }
  void Open() {
    browser->SetMediaManager(&Library());
    browser->SetCurrentIndex(2);
    Layout();
    Paint();
  }
  void Layout() { browser->Resize(); }
  void Paint() { Settle(*box); }
  int MaxScroll() const { return browser->ContentHeight() - browser->Height; }
  int Scroll() const { return browser->ScrollY(); }
  void ScrollTo(int y) {
    browser->SetScrollY(y);
    Paint();
  }
  // Steps down (a wheel turned towards the user) when positive.
  void Wheel(int steps) {
    browser->MouseWheel(-steps);
    Paint();
  }
};

// The stock view over the same folders and songs.
struct StockView {
  QStandardItemModel model;
  QTreeView tree;

  StockView() {
    tree.resize(kWidth, kHeight);
    tree.setUniformRowHeights(true);
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.setColumnCount(4);
    TVynAllDirectoryLinks &folders = *Library().GetDirectories();
    for (int i = 0; i < folders.GetDirectoryCount(); ++i) {
      TVynDirectoryItem &folder = *folders.GetDirectoryItem(i);
      auto *parent = new QStandardItem(folder.DirTitle());
      for (int j = 0; j < folder.GetFileCount(); ++j) {
        TVynSongItem *song = folder.GetFileItem(j)->GetSongItem();
        parent->appendRow({new QStandardItem(song->Title), new QStandardItem(song->GetArtistName()),
                           new QStandardItem(QString::number(song->SongLength / 1000)),
                           new QStandardItem(QString::number(song->Rate / 2))});
      }
      model.appendRow(parent);
    }
    tree.show();
  }
  void Open() {
    tree.setModel(nullptr);
    tree.setModel(&model);
    tree.expandAll();
    Paint();
  }
  void Paint() { Settle(*tree.viewport()); }
  int MaxScroll() const { return tree.verticalScrollBar()->maximum(); }
  int Scroll() const { return tree.verticalScrollBar()->value(); }
  void ScrollTo(int y) {
    tree.verticalScrollBar()->setValue(y);
    Paint();
  }
  // Steps down (a wheel turned towards the user) when positive.
  void Wheel(int steps) {
    const QPointF at(kWidth / 2, kHeight / 2);
    QWheelEvent event(at, tree.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(tree.viewport(), &event);
    Paint();
  }
};

// One view of each kind per process; its widgets live to the end of the process.
template <class View> View &Shared() {
  static View *view = new View;
  return *view;
}

template <class View> void OpenView(benchmark::State &state) {
  View &view = Shared<View>();
  for (auto _ : state)
    view.Open();
}

template <class View> void LayoutPass(benchmark::State &state) {
  View &view = Shared<View>();
  view.Open();
  for (auto _ : state)
    view.Layout();
}

template <class View> void WheelStep(benchmark::State &state) {
  View &view = Shared<View>();
  view.Open();
  const int positions[] = {0, view.MaxScroll() / 2, view.MaxScroll()};
  view.ScrollTo(positions[state.range(0)]);
  int direction = state.range(0) == 2 ? -1 : 1;
  // How far a step moves the view, in pixels.
  const int before = view.Scroll();
  view.Wheel(direction);
  state.counters["step_px"] = std::abs(view.Scroll() - before);
  view.Wheel(-direction);
  for (auto _ : state) {
    view.Wheel(direction);
    direction = -direction;
  }
}

template <class View> void FullRepaint(benchmark::State &state) {
  View &view = Shared<View>();
  view.Open();
  view.ScrollTo(view.MaxScroll() / 2);
  for (auto _ : state)
    view.Paint();
}

} // namespace

BENCHMARK_TEMPLATE(OpenView, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(OpenView, StockView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LayoutPass, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WheelStep, BrowserView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WheelStep, StockView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FullRepaint, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FullRepaint, StockView)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication::setStyle("Fusion");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
