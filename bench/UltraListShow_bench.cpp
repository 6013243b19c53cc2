// The list-show control over a flat list of 100,000 rows of 20 pixels in a 200 x 300 view,
// beside a QListView over a QStandardItemModel of the same rows, scrolled by pixels.
//
// Layout: the control's layout pass (content height, bar, full scope build).
// Wheel: one wheel message (64 pixels) with its repaint, at the top and at the end of the
// list; each iteration goes one step down or up in turn, so it stays where it started.
// The goal is a wheel step with its repaint within a 16 ms frame at either end.
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraListShow.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWindow>
#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 100000, kRow = 20, kWidth = 200, kHeight = 300;

class TRowRenderer : public TUltraListShowItemObject {
public:
  using TUltraListShowItemObject::TUltraListShowItemObject;

  void GetItemRect(qint32, qint32, qint32 index, TRect &r) override {
    r = {0, index * kRow, kWidth - 1, (index + 1) * kRow - 1};
  }
  void Paint() override {
    TUltraListShowObject *show = ShowObject();
    TBitmap32 &buffer = *show->PaintBuffer;
    const int top = Top() - show->ScrollY() + show->Top;
    buffer.FillRect(0, top, kWidth, top + kRow - 1, 0xFFFFFFFF);
    buffer.Textout({4, top, kWidth, top + kRow}, DT_SINGLELINE | DT_VCENTER,
                   QStringLiteral("Row %1").arg(ItemData().Index()));
  }
};

class TRowList : public TUltraListShowObject {
public:
  explicit TRowList(TUltraLinkObject *owner = nullptr) : TUltraListShowObject(owner) {
    SetItemRenderer(std::make_unique<TRowRenderer>(this));
  }
  qint32 GetItemCount(qint32 level, qint32, qint32 index) override {
    return level == 0 && index == -1 ? kRows : 0;
  }
};

// Shows a window and lets the platform expose it, so repaint() paints.
void Expose(QWidget &window) {
  window.show();
  for (int i = 0; i < 10 && !window.windowHandle()->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
}

struct TListShowSetup {
  TListShowSetup() {
    window.resize(kWidth + 20, kHeight);
    box = new TCustomPaintBox32(&window);
    box->setGeometry(0, 0, kWidth, kHeight);
    bar = new TSkinScrollBar(&window);
    bar->setGeometry(kWidth, 0, 20, kHeight);
    list = box->CreateLayer<TRowList>();
    list->SetScrollBar(bar);
    list->Width = kWidth;
    list->Height = kHeight;
    list->Resize();
    window.show();
    Expose(window);
  }
  QWidget window;
  TCustomPaintBox32 *box;
  TSkinScrollBar *bar;
  TRowList *list;
};

void BM_ListShowLayout(benchmark::State &state) {
  TListShowSetup setup;
  for (auto _ : state)
    setup.list->AdjustLayout();
}
BENCHMARK(BM_ListShowLayout)->Unit(benchmark::kMillisecond);

// Arg 0: at the top; 1: at the end.
void BM_ListShowWheelStep(benchmark::State &state) {
  TListShowSetup setup;
  const bool atEnd = state.range(0) == 1;
  setup.list->SetScrollY(atEnd ? kRows * kRow : 0);
  int direction = atEnd ? 1 : -1;
  for (auto _ : state) {
    setup.list->MouseWheel(direction);
    setup.box->repaint();
    direction = -direction;
  }
}
BENCHMARK(BM_ListShowWheelStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_QListViewWheelStep(benchmark::State &state) {
  QStandardItemModel model;
  for (int i = 0; i < kRows; ++i) {
    auto *item = new QStandardItem(QStringLiteral("Row %1").arg(i));
    item->setSizeHint(QSize(kWidth, kRow));
    model.appendRow(item);
  }
  QListView view;
  view.setUniformItemSizes(true);
  view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  view.setModel(&model);
  view.resize(kWidth + 20, kHeight);
  view.show();
  Expose(view);
  QScrollBar *bar = view.verticalScrollBar();
  const bool atEnd = state.range(0) == 1;
  bar->setValue(atEnd ? bar->maximum() : 0);
  int step = atEnd ? -64 : 64;
  for (auto _ : state) {
    bar->setValue(bar->value() + step);
    view.viewport()->repaint();
    step = -step;
  }
}
BENCHMARK(BM_QListViewWheelStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
