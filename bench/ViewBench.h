#pragma once

// The measures shared by the benchmarks of a library view beside a stock Qt view. A View
// type has Open() (takes the library and paints its first page), Layout(), Paint(),
// MaxScroll(), Scroll(), ScrollTo(Y) (and paints) and Wheel(Steps) (down when positive,
// with its repaint).
// - OpenView: the view takes the library and paints its first page;
// - LayoutPass: the layout pass alone;
// - WheelStep/0, /1, /2: one wheel step with its repaint at the top, the middle and the
//   end (alternately down and up, so the view stays there); the counter step_px is how
//   far one step moved the view;
// - FullRepaint: a repaint of the whole view in the middle.

#include "../tests/browser/BrowserWindow.h"
#include "../tests/library/SyntheticLibrary.h"
#include "BenchMain.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynLibraryClasses.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWheelEvent>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace ViewBench {

inline void Settle(QWidget &widget) {
  widget.repaint();
  QCoreApplication::processEvents();
}

// The synthetic library of FillLibrary with that many songs, made on first use in a
// temporary folder; it lives to the end of the process.
inline TVynMediaManager &SharedLibrary(int songs) {
  static QTemporaryDir folder;
  static TVynMediaManager *manager = nullptr;
  if (!manager) {
    RegisterLibraryClasses();
    manager = new TVynMediaManager(folder.path() + QStringLiteral("/"));
    ZydTest::FillLibrary(*manager, songs, QString());
  }
  return *manager;
}

// A browser layer of the library window in a window of its own, with the drawing
// resources; the benchmark adds Open(), Scroll() and ScrollTo(Y).
template <class TBrowser> struct LibraryView : ZydTest::LayerBrowserWindow<TBrowser> {
  TVynMediaShowResource res;

  LibraryView(int width, int height) : ZydTest::LayerBrowserWindow<TBrowser>(width, height) {
    this->browser->SetRes(&res);
    this->window.show();
  }
  // A pixel wider or narrower each time: a layout of an unchanged list measures nothing.
  void Layout() {
    this->browser->Width ^= 1;
    this->browser->Resize();
  }
  void Paint() { Settle(*this->box); }
  int MaxScroll() const { return this->browser->ContentHeight() - this->browser->Height; }
  // Steps down (a wheel turned towards the user) when positive.
  void Wheel(int steps) {
    this->browser->MouseWheel(-steps);
    Paint();
  }
};

// A song's row of the stock view: title, artist, length in seconds, stars.
inline QList<QStandardItem *> SongRow(const QString &title, const QString &artist, int lengthMs,
                                      int rate) {
  return {new QStandardItem(title), new QStandardItem(artist),
          new QStandardItem(QString::number(lengthMs / 1000)),
          new QStandardItem(QString::number(rate / 2))};
}

// The stock view: a QTreeView scrolled by pixels over a model that the benchmark fills
// (four columns), every row expanded when it opens.
struct StockTree {
  QStandardItemModel model;
  QTreeView tree;

  StockTree(int width, int height) {
    tree.resize(width, height);
    tree.setUniformRowHeights(true);
    tree.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.setColumnCount(4);
  }
  void Open() {
    Layout();
    Paint();
  }
  void Layout() {
    tree.setModel(nullptr);
    tree.setModel(&model);
    tree.expandAll();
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
    const QPointF at(tree.width() / 2, tree.height() / 2);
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

} // namespace ViewBench
