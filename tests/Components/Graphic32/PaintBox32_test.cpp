/*
 * Tests for TImage32 and TCustomPaintBox32, in two groups. PaintBoxInput shows a window with a box
 * holding two LoggingLayers, A and B. Its tests send real mouse and wheel input and compare the
 * shared log, where each layer records its callbacks as "Name.Event", and they also check hover,
 * paint order, the colours on screen and layer drags. PaintBoxBuffer and the plain boxes are never
 * shown: they check the back buffer's size, the picture rectangle, tiling, skipping the box's own
 * paint under a covering layer, and unpaired EndUpdate. The wheel line setting is
 * application-wide, so SetUp saves it and TearDown restores it.
 */
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/Graphic32/PaintBox32.h"
#include "support/GuiTest.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWheelEvent>
#include <functional>

namespace {

// A layer that logs what reaches it ("A.Click", "A.MouseDown(L double)") and can fill
// its rectangle with a colour when it paints.
class LoggingLayer : public TCustomLayer32 {
  ULTRA_CLASS(LoggingLayer)
  using TCustomLayer32::TCustomLayer32;

  QString Name;
  // With no log set, the layer records nothing.
  QStringList *Log = nullptr;
  // 0 means the layer paints nothing, so a fill of transparent black cannot be asked for.
  TColor32 Fill = 0;
  bool LogMoves = false;
  bool AcceptDrag = false;

  void Paint(TBitmap32 &buffer) override {
    // The layer's own rectangle in buffer coordinates; FillRect leaves the right and bottom edges
    // out.
    if (Fill)
      buffer.FillRect(Left, Top, Left + Width, Top + Height, Fill);
  }
  bool MouseDown(TMouseButton button, TShiftState shift, int, int) override {
    Add(QStringLiteral("MouseDown(%1%2)")
            .arg(ButtonName(button), shift.Contains(ssDouble) ? " double" : ""));
    return true;
  }
  bool MouseUp(TMouseButton button, TShiftState, int, int) override {
    Add(QStringLiteral("MouseUp(%1)").arg(ButtonName(button)));
    return true;
  }
  bool MouseMove(TShiftState, int, int) override {
    if (LogMoves)
      Add("MouseMove");
    return true;
  }
  void MouseEnter() override { Add("MouseEnter"); }
  void MouseLeave() override { Add("MouseLeave"); }
  void Click() override { Add("Click"); }
  void DblClick() override { Add("DblClick"); }
  void MouseWheel(int steps) override { Add(QStringLiteral("MouseWheel(%1)").arg(steps)); }
  void EndDrag(QObject *target, int, int) override {
    Add(target ? "EndDrag(target)" : "EndDrag(none)");
  }
  void DragOver(QObject *, int, int, TDragState, bool &accept) override {
    Add("DragOver");
    // The answer comes from AcceptDrag, so a test can choose whether a drag is accepted over this
    // layer.
    accept = AcceptDrag;
  }

private:
  static QString ButtonName(TMouseButton button) {
    // Any button other than left or right is logged as "M".
    return button == mbLeft ? "L" : button == mbRight ? "R" : "M";
  }
  void Add(const QString &what) {
    if (Log)
      Log->append(Name + "." + what);
  }
};

// A 300 x 150 window with a 200 x 100 box at (10, 10): layer A covers the box's left half,
// layer B its right half.
class PaintBoxInput : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window.resize(300, 150);
    box = new TImage32(&window);
    box->setGeometry(10, 10, 200, 100);
    a = AddLayer("A", {0, 0, 100, 100});
    b = AddLayer("B", {100, 0, 200, 100});
    // Input is sent only once the window is shown and ready; otherwise the events would not reach
    // the box.
    ASSERT_TRUE(ShowAndWait(window));
    // Saved so that TearDown can undo setWheelScrollLines calls made by a test.
    linesBefore = QGuiApplication::styleHints()->wheelScrollLines();
  }
  void TearDown() override {
    QGuiApplication::styleHints()->setWheelScrollLines(linesBefore);
    GuiTest::TearDown();
  }

  LoggingLayer *AddLayer(const QString &name, TRect r) {
    // The box creates the layer and returns a pointer to it. Coordinates are relative to the box,
    // so {100, 0, 200, 100} gives B Left 100 and Width 100.
    auto *layer = box->CreateLayer<LoggingLayer>();
    layer->Name = name;
    layer->Log = &log;
    layer->Left = r.Left;
    layer->Top = r.Top;
    layer->Width = r.Width();
    layer->Height = r.Height();
    return layer;
  }

public:
  // A point of the box in window coordinates.
  QPoint InBox(int x, int y) const { return QPoint(10 + x, 10 + y); }

  void Wheel(int delta) {
    const QPoint pos(50, 50);
    // The event carries a vertical angle delta of delta and is sent straight to the box at (50,
    // 50), which lies inside layer A.
    QWheelEvent event(pos, box->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &event);
  }

  QWidget window;
  TImage32 *box = nullptr;
  LoggingLayer *a = nullptr, *b = nullptr;
  QStringList log;
  int linesBefore = 3;
};

} // namespace

TEST_F(PaintBoxInput, GesturesReachTheLayersInTheControlsOrder) {
  struct Case {
    const char *name;
    std::function<void(PaintBoxInput &)> gesture;
    QStringList expected;
  };
  // A click logs Click before MouseUp. A double click repeats that, then logs DblClick before a
  // second MouseDown marked double. A release outside the box without capture logs MouseLeave and
  // no MouseUp; with capture, MouseUp still reaches A after it leaves.
  const Case cases[] = {
      {"click",
       [](PaintBoxInput &t) { QTest::mouseClick(&t.window, Qt::LeftButton, {}, t.InBox(20, 20)); },
       {"A.MouseDown(L)", "A.Click", "A.MouseUp(L)"}},
      {"double click",
       [](PaintBoxInput &t) { QTest::mouseDClick(&t.window, Qt::LeftButton, {}, t.InBox(20, 20)); },
       {"A.MouseDown(L)", "A.Click", "A.MouseUp(L)", "A.DblClick", "A.MouseDown(L double)",
        "A.MouseUp(L)"}},
      {"right click",
       [](PaintBoxInput &t) { QTest::mouseClick(&t.window, Qt::RightButton, {}, t.InBox(20, 20)); },
       {"A.MouseDown(R)", "A.MouseUp(R)"}},
      {"press inside, release outside",
       [](PaintBoxInput &t) {
         QTest::mousePress(&t.window, Qt::LeftButton, {}, t.InBox(20, 20));
         QTest::mouseRelease(&t.window, Qt::LeftButton, {}, QPoint(280, 140));
       },
       {"A.MouseDown(L)", "A.MouseLeave"}},
      {"press inside, release outside with capture",
       [](PaintBoxInput &t) {
         t.a->CaptureMouse();
         QTest::mousePress(&t.window, Qt::LeftButton, {}, t.InBox(20, 20));
         QTest::mouseRelease(&t.window, Qt::LeftButton, {}, QPoint(280, 140));
         t.a->ReleaseMouse();
       },
       {"A.MouseDown(L)", "A.MouseLeave", "A.MouseUp(L)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Moving into A first makes A the hover layer before the log is cleared, so its MouseEnter is
    // not part of the expected lists.
    QTest::mouseMove(&window, InBox(20, 20));
    log.clear();
    c.gesture(*this);
    EXPECT_EQ(log, c.expected);
    // The next gesture must not join this one into a double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
  }
}

TEST_F(PaintBoxInput, HoverMovesFromLayerToLayerAndLeavesWithTheCursor) {
  // Starting outside the box makes the first move into A log MouseEnter.
  QTest::mouseMove(&window, QPoint(280, 140));
  log.clear();
  QTest::mouseMove(&window, InBox(20, 20));
  QTest::mouseMove(&window, InBox(150, 20));
  EXPECT_EQ(box->HoverLayer(), b);
  QTest::mouseMove(&window, QPoint(280, 140));
  // Moving from A into B logs A's leave before B's enter.
  EXPECT_EQ(log, QStringList({"A.MouseEnter", "A.MouseLeave", "B.MouseEnter", "B.MouseLeave"}));
  EXPECT_EQ(box->HoverLayer(), nullptr);
}

TEST_F(PaintBoxInput, WheelDeltasBecomeStepsOfTheLineSetting) {
  struct Case {
    int lines;
    QList<int> deltas;
    QStringList expected;
  };
  // The step is 120 divided by the line setting: 3 lines give 40, so 120 is 3 steps. With steps of
  // 40, the deltas 30, 30, 30, 30 add up to 30 (no call), 60 (1 step, 20 left), 50 (1, 10 left)
  // and 40 (1, 0 left).
  const Case cases[] = {
      {3, {120}, {"A.MouseWheel(3)"}},
      {200, {120}, {"A.MouseWheel(120)"}},
      {3, {-120}, {"A.MouseWheel(-3)"}},
      // A touchpad's small deltas add up; the rest is kept for the next event.
      {3, {30, 30, 30, 30}, {"A.MouseWheel(1)", "A.MouseWheel(1)", "A.MouseWheel(1)"}},
  };
  QTest::mouseMove(&window, InBox(50, 50));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    QGuiApplication::styleHints()->setWheelScrollLines(c.lines);
    log.clear();
    for (int delta : c.deltas)
      Wheel(delta);
    EXPECT_EQ(log, c.expected);
  }
}

TEST(PaintBoxWheel, TheStepIsANotchDividedByTheClampedLineCount) {
  // Qt gives no 0 (an unset count reads as the platform's), a platform theme might.
  EXPECT_EQ(TCustomPaintBox32::WheelStepOf(0), 120);
  EXPECT_EQ(TCustomPaintBox32::WheelStepOf(3), 40);
  // 120 / 200 would be 0 in integer division; the step is kept at 1 instead.
  EXPECT_EQ(TCustomPaintBox32::WheelStepOf(200), 1);
}

TEST_F(PaintBoxInput, TheFirstLayerTakesTheClickWhileTheSecondPaintsOnTop) {
  a->Fill = 0xFFFF0000;
  b->Fill = 0xFF0000FF;
  // A spans box x 0..99 and B now spans 50..149, so x 60 is covered by both.
  b->Left = 50; // B now lies over A's right half
  box->update();
  QTest::mouseMove(&window, InBox(60, 20));
  log.clear();
  QTest::mouseClick(&window, Qt::LeftButton, {}, InBox(60, 20));
  // The click at x 60 goes to A, the first layer created, yet x 60 below shows B's blue. Hit
  // testing and painting therefore take the layers in opposite orders.
  EXPECT_EQ(log, QStringList({"A.MouseDown(L)", "A.Click", "A.MouseUp(L)"}));
  // Converting to RGB32 makes the comparison ignore whatever alpha the grab carries.
  const QImage seen = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(seen.pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(seen.pixel(60, 20), 0xFF0000FFu);
}

TEST_F(PaintBoxInput, TheWindowShowsTheColourBytesWithoutTheAlpha) {
  a->Fill = 0x00FF0000; // transparent red in the buffer
  box->update();
  const QImage seen = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The buffer pixel has alpha 0, yet the window shows full red.
  EXPECT_EQ(seen.pixel(20, 20), 0xFFFF0000u);
}

TEST_F(PaintBoxInput, ADragStartsOnceAndEndsAtItsLayer) {
  int started = 0;
  TLayerDragStarter previous =
      SetLayerDragStarter([&](TCustomPaintBox32 &, bool, int) { ++started; });
  log.clear();
  box->BeginLayerDrag(a, true, 5);
  box->BeginLayerDrag(b, true, 5); // a drag is running: nothing happens
  EXPECT_EQ(started, 1);
  EXPECT_EQ(box->DragLayer(), a);
  // EndLayerDrag calls EndDrag on the layer being dragged, passing the target, and then clears
  // DragLayer.
  box->EndLayerDrag(&window, 20, 20);
  EXPECT_EQ(log, QStringList({"A.EndDrag(target)"}));
  EXPECT_EQ(box->DragLayer(), nullptr);
  SetLayerDragStarter(std::move(previous));
}

namespace {

// Boxes that are not shown.
class PaintBoxBuffer : public ::testing::Test {
protected:
  TImage32 box;
};

// Paints four coloured quadrants into the picture.
void PaintQuadrants(TBitmap32 &picture) {
  const int w = picture.Width(), h = picture.Height();
  // With a 30 x 30 picture, w / 2 is 15: red covers 0..14 in both directions, green x 15..29 of
  // the top half, and blue y 15..29 of the left half.
  picture.FillRect(0, 0, w / 2, h / 2, 0xFFFF0000);
  picture.FillRect(w / 2, 0, w, h / 2, 0xFF00FF00);
  picture.FillRect(0, h / 2, w / 2, h, 0xFF0000FF);
  picture.FillRect(w / 2, h / 2, w, h, 0xFFFFFF00);
}

} // namespace

TEST_F(PaintBoxBuffer, TheBufferGrowsWithSlackAndShrinksWhenFarTooLarge) {
  struct Step {
    int size, buffer;
  };
  // A new box's buffer is 192 x 192: 100 makes it exact.
  const Step steps[] = {{100, 100}, {101, 141}, {120, 141}, {141, 141}, {100, 100}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.size);
    box.resize(s.size, s.size);
    box.ResizeBuffer();
    EXPECT_EQ(box.BackBuffer().Width(), s.buffer);
    EXPECT_EQ(box.BackBuffer().Height(), s.buffer);
  }
}

TEST_F(PaintBoxBuffer, ThePictureRectangleFollowsModeAndAlignment) {
  box.resize(100, 100);
  TBitmap32 picture(200, 100);
  box.SetBitmap(picture);
  box.SetScaleMode(smResize);
  // A 200 x 100 picture resized into 100 x 100 keeps its shape at 100 x 50, at the top. Centring
  // moves it down by (100 - 50) / 2 = 25.
  EXPECT_EQ(box.GetBitmapRect(), (TRect{0, 0, 100, 50}));
  box.SetBitmapAlign(baCenter);
  EXPECT_EQ(box.GetBitmapRect(), (TRect{0, 25, 100, 75}));
  box.SetScale(0);
  // A scale of 0 is stored as 0.001.
  EXPECT_DOUBLE_EQ(box.Scale(), 0.001);
}

TEST_F(PaintBoxBuffer, ATiledPictureFillsTheBoxRowByRow) {
  box.resize(100, 70);
  box.SetBitmapAlign(baTile);
  TBitmap32 picture(30, 30);
  PaintQuadrants(picture);
  box.SetBitmap(picture);
  box.PaintWindow();
  // Each tile's quadrants, probed tile by tile; the last column and row are clipped.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(QString("tile %1,%2").arg(i).arg(j).toStdString());
      // Tiles start every 30 pixels, giving 4 columns and 3 rows over 100 x 70. Offset 5 lands in
      // red and offset 20 in green or blue. The probes at 20 are skipped where x + 20 or y + 20
      // falls outside the box, as for x 90 and y 60.
      const int x = i * 30, y = j * 30;
      EXPECT_EQ(box.BackBuffer().Pixel(x + 5, y + 5), 0xFFFF0000u);
      if (x + 20 < 100) {
        EXPECT_EQ(box.BackBuffer().Pixel(x + 20, y + 5), 0xFF00FF00u);
      }
      if (y + 20 < 70) {
        EXPECT_EQ(box.BackBuffer().Pixel(x + 5, y + 20), 0xFF0000FFu);
      }
    }
}

TEST_F(PaintBoxBuffer, ALayerAsLargeAsTheBoxStillLetsTheBoxPaint) {
  // A box that paints its buffer itself, as the program's boxes do.
  struct CountingBox : TCustomPaintBox32 {
    int painted = 0;
    // Each call that paints the box's own buffer is counted.
    void DoPaintBuffer() override { ++painted; }
  } plain;
  plain.resize(100, 100);
  auto *cover = plain.CreateLayer<TCustomLayer32>();
  cover->Width = cover->Height = 100;
  // Creating and resizing the box may already have painted, so only the change is checked.
  const int before = plain.painted;
  plain.PaintLayered(QRegion(0, 0, 100, 100));
  EXPECT_EQ(plain.painted, before + 1);
  // A layer one pixel larger covers everything: the box's own painting is skipped.
  cover->Width = cover->Height = 101;
  plain.PaintLayered(QRegion(0, 0, 100, 100));
  EXPECT_EQ(plain.painted, before + 1);
}

TEST_F(PaintBoxBuffer, AnUnpairedEndUpdateThrowsAndKeepsTheCount) {
  TCustomPaintBox32 plain;
  try {
    plain.EndUpdate();
    FAIL() << "no exception";
  } catch (const EUltraException &e) {
    // The message names the class and method; the count stays 0 after the throw.
    EXPECT_EQ(e.Message(), "Unpaired TCustomPaintBox32.EndUpdate");
  }
  EXPECT_EQ(plain.UpdateCount(), 0);
}
