// The virtual tree with 100,000 rows beside a stock QTreeView over a QStandardItemModel
// holding the same texts, on Qt's offscreen platform (800 x 600 views, 22-pixel rows, five
// columns):
// - SetCountAndFirstPage: the rows come into the view and the first page is painted;
// - PageDownRepaint: one page down and its repaint;
// - SortByTitle: one sort by the title column, from a shuffled order;
// - ScrollTopToBottom: page by page from the first row to the last; the counter
//   max_stall_ms is the longest single step (scroll, repaint, pending events).
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 5;
constexpr int kRowHeight = 22;

// The cells of every row: a title, an artist (Latin or Chinese), an album, a length and a
// random number (the shuffle key).
struct Table {
  std::vector<std::array<QString, kColumns>> rows;

  Table() {
    const QStringList artists = {"Artist Alpha", "张学友", "Beta Band", "李宗盛",
                                 "王菲",         "Gamma",  "阿杜",      "delta"};
    std::mt19937 random(42);
    std::vector<int> numbers(kRows);
    for (int i = 0; i < kRows; ++i)
      numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), random);
    rows.resize(kRows);
    for (int i = 0; i < kRows; ++i)
      rows[i] = {QString("Song title %1").arg(numbers[i], 6, 10, QChar('0')),
                 artists[numbers[i] % artists.size()], QString("Album %1").arg(numbers[i] % 997),
                 QString("%1:%2").arg(numbers[i] % 9).arg(numbers[i] % 60, 2, 10, QChar('0')),
                 QString::number(random())};
  }
};

const Table &Data() {
  static const Table table;
  return table;
}

QList<TUltraTreeColumn> Columns() {
  return {{"Title", 200}, {"Artist", 120}, {"Album", 160}, {"Length", 80}, {"Key", 120}};
}

// A virtual tree over the table: a node's data is its row of the table.
struct VirtualTree {
  TUltraVirtualTree tree;
  TUltraSkinTreeAdapter sorter;

  VirtualTree() {
    tree.resize(800, 600);
    tree.setRootIsDecorated(false);
    tree.SetDefaultNodeHeight(kRowHeight);
    tree.SetColumns(Columns());
    tree.OnInitNode = [this](TUltraVirtualTree *, TUltraNodeId, TUltraNodeId node) {
      tree.SetNodeData(node, tree.GetIndex(node));
    };
    tree.OnGetText = [](TUltraVirtualTree *sender, TUltraNodeId node, int column) {
      return Data().rows[sender->GetNodeData(node)][column];
    };
    sorter.SetTree(&tree);
    sorter.HookHeaderSort();
    tree.show();
  }
  void Fill() { tree.SetRootNodeCount(kRows); }
};

// The stock view over a QStandardItemModel holding the same texts.
struct StockTree {
  QStandardItemModel model;
  QTreeView tree;

  StockTree() {
    tree.resize(800, 600);
    tree.setRootIsDecorated(false);
    tree.setUniformRowHeights(true);
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    tree.show();
  }
  void Fill() {
    model.clear();
    model.setColumnCount(kColumns);
    QList<QStandardItem *> items;
    for (const auto &row : Data().rows) {
      items.clear();
      for (const QString &cell : row)
        items << new QStandardItem(cell);
      model.appendRow(items);
    }
    if (tree.model() != &model)
      tree.setModel(&model);
  }
};

void Paint(QAbstractItemView &view) {
  view.viewport()->repaint();
  QCoreApplication::processEvents();
}

void BM_Virtual_SetCountAndFirstPage(benchmark::State &state) {
  VirtualTree v;
  for (auto _ : state) {
    state.PauseTiming();
    v.tree.Clear();
    Paint(v.tree);
    state.ResumeTiming();
    v.Fill();
    Paint(v.tree);
  }
}

void BM_Stock_SetCountAndFirstPage(benchmark::State &state) {
  StockTree s;
  for (auto _ : state) {
    state.PauseTiming();
    s.model.clear();
    Paint(s.tree);
    state.ResumeTiming();
    s.Fill();
    Paint(s.tree);
  }
}

template <class View> void PageDown(benchmark::State &state, View &view) {
  Paint(view.tree);
  QScrollBar *bar = view.tree.verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    Paint(view.tree);
  }
}

void BM_Virtual_PageDownRepaint(benchmark::State &state) {
  VirtualTree v;
  v.Fill();
  PageDown(state, v);
}

void BM_Stock_PageDownRepaint(benchmark::State &state) {
  StockTree s;
  s.Fill();
  PageDown(state, s);
}

void BM_Virtual_SortByTitle(benchmark::State &state) {
  VirtualTree v;
  v.Fill();
  Paint(v.tree);
  for (auto _ : state) {
    state.PauseTiming();
    v.tree.SortTree(4, TUltraSortDirection::sdAscending, false); // shuffles the titles
    state.ResumeTiming();
    v.tree.SetSortDirection(TUltraSortDirection::sdDescending); // the click sorts ascending
    v.sorter.SortByColumn(0);
    Paint(v.tree);
  }
}

void BM_Stock_SortByTitle(benchmark::State &state) {
  StockTree s;
  s.Fill();
  Paint(s.tree);
  for (auto _ : state) {
    state.PauseTiming();
    s.model.sort(4);
    state.ResumeTiming();
    s.model.sort(0);
    Paint(s.tree);
  }
}

template <class View> void ScrollTopToBottom(benchmark::State &state, View &view) {
  Paint(view.tree);
  QScrollBar *bar = view.tree.verticalScrollBar();
  double longest = 0;
  for (auto _ : state) {
    bar->setValue(0);
    Paint(view.tree);
    QElapsedTimer step;
    while (bar->value() < bar->maximum()) {
      step.start();
      bar->setValue(bar->value() + bar->pageStep());
      Paint(view.tree);
      longest = std::max(longest, step.nsecsElapsed() / 1e6);
    }
  }
  state.counters["max_stall_ms"] = longest;
}

void BM_Virtual_ScrollTopToBottom(benchmark::State &state) {
  VirtualTree v;
  v.Fill();
  ScrollTopToBottom(state, v);
}

void BM_Stock_ScrollTopToBottom(benchmark::State &state) {
  StockTree s;
  s.Fill();
  ScrollTopToBottom(state, s);
}

} // namespace

BENCHMARK(BM_Virtual_SetCountAndFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stock_SetCountAndFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Virtual_PageDownRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stock_PageDownRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Virtual_SortByTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stock_SortByTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Virtual_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Stock_ScrollTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(1);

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
