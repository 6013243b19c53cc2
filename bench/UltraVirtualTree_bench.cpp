// The virtual tree with 100,000 rows beside a stock QTreeView over a QStandardItemModel
// holding the same texts, on Qt's offscreen platform (800 x 600 views, 22-pixel rows, five
// columns):
// - SetCountAndFirstPage: the rows come into the view and the first page is painted;
// - PageDownRepaint: one page down and its repaint;
// - SortByTitle: one sort by the title column, from a shuffled order;
// - ScrollTopToBottom: page by page from the first row to the last; the counter
//   max_stall_ms is the longest single step (scroll, repaint, pending events),
//   p99_step_ms the step that 99 % of the steps stay within;
// - FarRowsChange (the virtual tree alone): the first row and the last change in one pass of
//   the event loop, as the playing row and a new last row of a long play queue do, until the
//   view has taken the change and repainted.
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "BenchMain.h"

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
  void Clear() { tree.Clear(); }
  // By the random key column.
  void Shuffle() { tree.SortTree(4, TUltraSortDirection::sdAscending, false); }
  // As a header click does: the first click on a column sorts descending.
  void SortByTitle() {
    tree.SetSortDirection(TUltraSortDirection::sdDescending);
    sorter.SortByColumn(0);
  }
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
  void Clear() { model.clear(); }
  void Shuffle() { model.sort(4); }
  void SortByTitle() { model.sort(0); }
};

void Paint(QAbstractItemView &view) {
  view.viewport()->repaint();
  QCoreApplication::processEvents();
}

template <class View> void SetCountAndFirstPage(benchmark::State &state) {
  View view;
  for (auto _ : state) {
    state.PauseTiming();
    view.Clear();
    Paint(view.tree);
    state.ResumeTiming();
    view.Fill();
    Paint(view.tree);
  }
}

template <class View> void PageDownRepaint(benchmark::State &state) {
  View view;
  view.Fill();
  Paint(view.tree);
  QScrollBar *bar = view.tree.verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    Paint(view.tree);
  }
}

template <class View> void SortByTitle(benchmark::State &state) {
  View view;
  view.Fill();
  Paint(view.tree);
  for (auto _ : state) {
    state.PauseTiming();
    view.Shuffle();
    state.ResumeTiming();
    view.SortByTitle();
    Paint(view.tree);
  }
}

template <class View> void ScrollTopToBottom(benchmark::State &state) {
  View view;
  view.Fill();
  Paint(view.tree);
  QScrollBar *bar = view.tree.verticalScrollBar();
  std::vector<double> steps;
  for (auto _ : state) {
    bar->setValue(0);
    Paint(view.tree);
    QElapsedTimer step;
    while (bar->value() < bar->maximum()) {
      step.start();
      bar->setValue(bar->value() + bar->pageStep());
      Paint(view.tree);
      steps.push_back(step.nsecsElapsed() / 1e6);
    }
  }
  std::sort(steps.begin(), steps.end());
  state.counters["max_stall_ms"] = steps.empty() ? 0 : steps.back();
  // Robust against other programs taking the processor for a moment.
  state.counters["p99_step_ms"] = steps.empty() ? 0 : steps[steps.size() * 99 / 100];
}

void FarRowsChange(benchmark::State &state) {
  VirtualTree view;
  view.Fill();
  Paint(view.tree);
  const TUltraNodeId first = view.tree.GetNode(0, 0);
  const TUltraNodeId last = view.tree.GetNode(0, kRows - 1);
  for (auto _ : state) {
    view.tree.InvalidateNode(first);
    view.tree.InvalidateNode(last);
    Paint(view.tree);
  }
}

} // namespace

BENCHMARK_TEMPLATE(SetCountAndFirstPage, VirtualTree)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SetCountAndFirstPage, StockTree)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PageDownRepaint, VirtualTree)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(PageDownRepaint, StockTree)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SortByTitle, VirtualTree)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SortByTitle, StockTree)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ScrollTopToBottom, VirtualTree)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(ScrollTopToBottom, StockTree)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FarRowsChange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return ViewBench::Main(argc, argv);
}
