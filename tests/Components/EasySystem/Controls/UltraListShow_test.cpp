/*
 * Drives the list show control through a fake list and a logging renderer, placed on a paint box
 * with a skinned scroll bar. Layout, paint and hit testing call the renderer in fixed orders, and
 * the content height sizes the bar and clamps the scroll offset. Clicks, Ctrl clicks and moves
 * select items, draw a band or start a drag, and the band is blended onto the back buffer. The
 * wheel and ScrollToItem move the offset, and the renderer and control save their records and can
 * be created by class name.
 */
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"

#include <QWheelEvent>

namespace {

// The height in pixels of every row, root or child.
constexpr int kRow = 20;

// Formats an item as level, parent index and index, the form that the logs and the selection
// checks compare.
QString Address(qint32 level, qint32 parentIndex, qint32 index) {
  return QStringLiteral("%1,%2,%3").arg(level).arg(parentIndex).arg(index);
}

// Rows of 20 pixels; each root is followed by its children, and covers them.
class TLogRenderer : public TUltraListShowItemObject {
public:
  using TUltraListShowItemObject::TUltraListShowItemObject;

  int children = 0;
  QStringList *log = nullptr;

  // Logs after the base reset, so the order of layout passes shows in the log.
  void ResetLayout() override {
    TUltraListShowItemObject::ResetLayout();
    Log("ResetLayout");
  }
  void Measure() override {
    Log("Measure " + Address(ItemData().Level(), ItemData().ParentIndex(), ItemData().Index()));
  }
  void Paint() override {
    Log("Paint " + Address(ItemData().Level(), ItemData().ParentIndex(), ItemData().Index()));
  }
  // Rects are inclusive and end one pixel before the next row. With two children a root spans 60
  // pixels: root 1 covers y 60 to 119, and its child 0 covers y 80 to 99, inside the root.
  void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) override {
    const int rootHeight = kRow * (1 + children);
    const int width = ShowObject()->Width;
    if (level == 0)
      r = {0, index * rootHeight, width - 1, (index + 1) * rootHeight - 1};
    else
      r = {0, parentIndex * rootHeight + kRow * (index + 1), width - 1,
           parentIndex * rootHeight + kRow * (index + 2) - 1};
  }

private:
  void Log(const QString &line) {
    if (log)
      *log << line;
  }
};

class TFakeListShow : public TUltraListShowObject {
public:
  // The raw pointer is taken before ownership moves to the list, so tests can still set children
  // and the log afterwards.
  explicit TFakeListShow(TUltraLinkObject *owner = nullptr) : TUltraListShowObject(owner) {
    auto renderer = std::make_unique<TLogRenderer>(this);
    Renderer = renderer.get();
    SetItemRenderer(std::move(renderer));
  }

  int roots = 0;
  TLogRenderer *Renderer;
  QStringList log;

  // (0, -1, -1) asks for the number of roots. Any level-0 item has children children, and level-1
  // items have none.
  qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index) override {
    if (level == 0 && parentIndex == -1 && index == -1)
      return roots;
    return level == 0 ? Renderer->children : 0;
  }
  // A second level exists only when roots have children.
  qint32 GetLevelCount() override { return Renderer->children > 0 ? 2 : 1; }
  bool HitTestCallback(TUltraListShowObject *sender, qint32 level, qint32 parentIndex, qint32 index,
                       const TRect &r) override {
    // Each visit is logged before the base callback runs, so the log shows every item the hit test
    // visits, in order.
    log << "Hit " + Address(level, parentIndex, index);
    return TUltraListShowObject::HitTestCallback(sender, level, parentIndex, index, r);
  }
};

// A 200 x 300 list beside its scroll bar in a shown window.
class UltraListShow : public ZydTest::GuiTest {
protected:
  // Resize has to follow the bounds, so that the layout and the scroll bar both work from 200 x
  // 300.
  void Build(int roots, int children = 0) {
    window.resize(220, 300);
    box = new TCustomPaintBox32(&window);
    box->setGeometry(0, 0, 200, 300);
    bar = new TSkinScrollBar(&window);
    bar->setGeometry(200, 0, 20, 300);
    list = box->CreateLayer<TFakeListShow>();
    list->roots = roots;
    list->Renderer->children = children;
    list->SetScrollBar(bar);
    list->Width = 200;
    list->Height = 300;
    list->Resize();
    ASSERT_TRUE(ShowAndWait(window));
  }

  // Collects the ShowIndex of each item in the visible scope.
  QStringList Scope() {
    QStringList rows;
    TUltraShowScopeItems &items = list->Scope().ShowItems();
    for (int i = 0; i < items.Count(); ++i)
      rows << QString::number(items.Items(i)->ShowIndex);
    return rows;
  }

  QStringList Selected() {
    QStringList rows;
    for (int i = 0; i < list->Selection().GetCount(); ++i) {
      const TUltraListShowItemData &d = list->Selection().Item(i)->ItemData();
      rows << Address(d.Level(), d.ParentIndex(), d.Index());
    }
    return rows;
  }

  void Wheel(int delta) {
    const QPoint pos(50, 50);
    // The box routes the wheel to the layer under the cursor, so the cursor is moved there first.
    QTest::mouseMove(box, pos); // the box finds the layer at the cursor
    // Sends a single wheel event that carries the whole angle delta.
    QWheelEvent event(pos, box->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &event);
  }

  QWidget window;
  TCustomPaintBox32 *box = nullptr;
  TSkinScrollBar *bar = nullptr;
  TFakeListShow *list = nullptr;
};

} // namespace

TEST_F(UltraListShow, LayoutPaintAndHitTestCallTheRendererInTheirOrder) {
  window.resize(220, 300);
  box = new TCustomPaintBox32(&window);
  box->resize(200, 300);
  bar = new TSkinScrollBar(&window);
  list = box->CreateLayer<TFakeListShow>();
  list->roots = 2;
  list->Renderer->children = 2;
  list->Renderer->log = &list->log;
  list->SetScrollBar(bar);
  list->Width = 200;
  list->Height = 300;
  list->Resize();
  // A layout measures each row once; the visible scope is built from the rows it measured.
  EXPECT_EQ(list->log,
            (QStringList{"ResetLayout", "Measure 0,-1,0", "Measure 0,-1,1", "ResetLayout"}));
  // Two roots of 60 pixels each give 120.
  EXPECT_EQ(list->ContentHeight(), 120);

  list->log.clear();
  list->Paint(box->BackBuffer());
  // Parent first in paint order.
  EXPECT_EQ(list->log, (QStringList{"ResetLayout", "Paint 0,-1,0", "Paint 1,0,0", "Paint 1,0,1",
                                    "Paint 0,-1,1", "Paint 1,1,0", "Paint 1,1,1"}));

  // (10, 65) lies in root 1's own row, y 60 to 79. Root 0's children and then root 0 are visited
  // and rejected first, then root 1's children at y 80 to 119, and root 1 is hit last.
  list->log.clear();
  qint32 level, parentIndex, index;
  TRect r;
  // Children first in hit-test order: the root below is found after its children.
  ASSERT_TRUE(list->HitTest(QPoint(10, 65), level, parentIndex, index, r));
  EXPECT_EQ(Address(level, parentIndex, index), "0,-1,1");
  EXPECT_EQ(list->log, (QStringList{"ResetLayout", "Hit 1,0,0", "Hit 1,0,1", "Hit 0,-1,0",
                                    "Hit 1,1,0", "Hit 1,1,1", "Hit 0,-1,1"}));
}

TEST_F(UltraListShow, AFlatListSizesTheBarAndTheScope) {
  Build(100);
  // 100 rows of 20 pixels give 2000.
  EXPECT_EQ(list->ContentHeight(), 2000);
  EXPECT_EQ(bar->Max(), 2000);
  EXPECT_EQ(bar->PageSize(), 300);
  EXPECT_EQ(bar->LargeChange(), 240);
  list->SetScrollY(100000);
  // The offset is clamped to the content height less the page: 2000 - 300 = 1700.
  EXPECT_EQ(list->ScrollY(), 1700);
  QStringList last;
  for (int i = 85; i <= 99; ++i)
    last << QString::number(i);
  // At 1700 the first row is 1700 / 20 = 85, and 15 rows fill the 300 pixels.
  EXPECT_EQ(Scope(), last);

  TFakeListShow *shortList = box->CreateLayer<TFakeListShow>();
  shortList->roots = 10;
  TSkinScrollBar shortBar;
  shortList->SetScrollBar(&shortBar);
  shortList->Width = 200;
  shortList->Height = 300;
  shortList->Resize();
  shortList->SetScrollY(50);
  EXPECT_EQ(shortList->ContentHeight(), 200);
  // 200 pixels of content fit in 300, so the offset stays 0 and the bar's Max is 1.
  EXPECT_EQ(shortList->ScrollY(), 0);
  EXPECT_EQ(shortBar.Max(), 1);
}

TEST_F(UltraListShow, TheLastRowAndColumnOfAnItemHitNothing) {
  Build(10);
  struct Case {
    QPoint p;
    bool hit;
  } cases[] = {{{5, 19}, false}, {{199, 5}, false}, {{5, 18}, true}, {{198, 20}, true}};
  // Row 0 spans y 0 to 19 and x 0 to 199, yet its last row y = 19 and last column x = 199 miss.
  // (198, 20) hits row 1.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.p.y());
    qint32 level = -1, parentIndex = -1, index = -1;
    TRect r;
    EXPECT_EQ(list->HitTest(c.p, level, parentIndex, index, r), c.hit);
  }
}

TEST_F(UltraListShow, ClicksSelectByTheRulesOfTheList) {
  // Roots are 60 pixels high: a root row at its top, its two children below.
  const QPoint childA(10, 25), childB(10, 45), root1(10, 65);
  struct Click {
    QPoint p;
    Qt::KeyboardModifiers modifiers;
  };
  struct Case {
    const char *name;
    QList<Click> before;
    Click last;
    QStringList selected;
    QString focused;
  };
  // childA at y 25 is root 0's child 0 (y 20 to 39), childB at y 45 is its child 1 (y 40 to 59),
  // and root1 at y 65 is root 1's own row.
  const Case cases[] = {
      {"Ctrl on a selected child removes it",
       {{childA, {}}},
       {childA, Qt::ControlModifier},
       {},
       "-1,-1,-1"},
      {"a plain click on the focused item changes nothing",
       {{childA, {}}},
       {childA, {}},
       {"1,0,0"},
       "1,0,0"},
      {"a plain click on another selected item moves the focus",
       {{childA, {}}, {childB, Qt::ControlModifier}},
       {childA, {}},
       {"1,0,0", "1,0,1"},
       "1,0,0"},
      {"a root clears the selection even with Ctrl",
       {{childA, {}}, {childB, Qt::ControlModifier}},
       {root1, Qt::ControlModifier},
       {"0,-1,1"},
       "0,-1,1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds a fresh list and deletes the box and bar at its end, so no selection
    // carries over to the next case.
    Build(5, 2);
    for (const Click &click : c.before)
      QTest::mouseClick(box, Qt::LeftButton, click.modifiers, click.p);
    QTest::mouseClick(box, Qt::LeftButton, c.last.modifiers, c.last.p);
    EXPECT_EQ(Selected(), c.selected);
    const TUltraListShowItemData &focused = list->Selection().FocusedItem().ItemData();
    EXPECT_EQ(Address(focused.Level(), focused.ParentIndex(), focused.Index()), c.focused);
    window.hide();
    delete box;
    delete bar;
  }
}

TEST_F(UltraListShow, AMoveBeyondFivePixelsStartsABandOrADrag) {
  int drags = 0;
  // Replaces the global drag starter with a counter; the previous starter is restored at the end.
  TLayerDragStarter previous =
      SetLayerDragStarter([&](TCustomPaintBox32 &, bool, int) { ++drags; });
  // Only a move of more than 5 pixels counts. From a root it starts a band, from a child it starts
  // a drag, and a move of exactly 5 does neither.
  struct Case {
    const char *name;
    QPoint press;
    int move;
    bool banding;
    int drags;
  } cases[] = {{"a root, 6 pixels", {10, 5}, 6, true, 0},
               {"a child, 6 pixels", {10, 25}, 6, false, 1},
               {"a root, 5 pixels", {10, 5}, 5, false, 0},
               {"a child, 5 pixels", {10, 25}, 5, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Build(5, 2);
    list->DragEnabled = true;
    drags = 0;
    QTest::mousePress(box, Qt::LeftButton, {}, c.press);
    QTest::mouseMove(box, c.press + QPoint(c.move, c.move));
    EXPECT_EQ(list->Banding(), c.banding);
    EXPECT_EQ(drags, c.drags);
    QTest::mouseRelease(box, Qt::LeftButton, {}, c.press + QPoint(c.move, c.move));
    // Releasing the button ends the band.
    EXPECT_FALSE(list->Banding());
    window.hide();
    delete box;
    delete bar;
  }
  SetLayerDragStarter(std::move(previous));
}

TEST_F(UltraListShow, TheBandIsFilledAndOutlinedOnTheBackBuffer) {
  Build(100);
  // (150, 150) is in row 7 (y 140 to 159); moving to (20, 100) reaches row 5 (y 100 to 119).
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(150, 150));
  QTest::mouseMove(box, QPoint(20, 100));
  ASSERT_TRUE(list->Banding());
  // The pressed row first, then the rows the band reached.
  EXPECT_EQ(Selected(), (QStringList{"0,-1,7", "0,-1,5", "0,-1,6"}));
  box->repaint();
  const QImage &image = box->BackBuffer().Image();
  // Over the list colour: the band colour at alpha 100, then white at alpha 200 on its edge.
  auto blend = [](QRgb over, int alpha, QRgb under) {
    // A rounded alpha mix: (s * a + d * (255 - a) + 127) / 255.
    auto mix = [&](int s, int d) { return (s * alpha + d * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
  };
  // For red: (191 * 100 + 238 * 155 + 127) / 255 = 220.
  const QRgb fill = blend(0xFFBFBFBF, 100, 0xFFEEEEEE);
  // For red: (255 * 200 + 220 * 55 + 127) / 255 = 247.
  const QRgb edge = blend(0xFFFFFFFF, 200, fill);
  const QRgb outside = qRgb(0xEE, 0xEE, 0xEE);
  struct Probe {
    QPoint p;
    QRgb colour;
  } probes[] = {{{80, 120}, fill}, {{20, 120}, edge}, {{80, 100}, edge}, {{10, 120}, outside}};
  // The probes are (80, 120) inside the band, (20, 120) on its left edge, (80, 100) on its top
  // edge, and (10, 120) left of the band.
  for (const Probe &probe : probes) {
    SCOPED_TRACE(probe.p.x() * 1000 + probe.p.y());
    const QRgb got = image.pixel(probe.p);
    // A tolerance of 2 allows for rounding differences in the blend.
    EXPECT_NEAR(qRed(got), qRed(probe.colour), 2);
    EXPECT_NEAR(qGreen(got), qGreen(probe.colour), 2);
  }
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(20, 100));
}

TEST_F(UltraListShow, AWheelMessageScrollsOneWheelLength) {
  Build(100);
  Wheel(-360); // one message of several steps
  // A single message with a delta of -360 moves the offset 64 pixels.
  EXPECT_EQ(list->ScrollY(), 64);
  Wheel(120);
  // Scrolling up from 64 stops at 0.
  EXPECT_EQ(list->ScrollY(), 0);
  list->SetScrollY(1700);
  Wheel(-120);
  // Already at the bottom, 1700, a downward message changes nothing.
  EXPECT_EQ(list->ScrollY(), 1700);
}

TEST_F(UltraListShow, ScrollToItemBringsARowIntoView) {
  // From an offset of 100: a missing row and a row in view change nothing.
  struct Case {
    qint32 index;
    int mode;
    qint32 scrollY;
  } cases[] = {{500, 0, 100}, {5, 0, 100}, {40, 0, 40 * kRow - 300 + 32}, {40, 1, 40 * kRow}};
  // Starting from 100, the missing row 500 and row 5, which is in view, leave the offset at 100.
  // Row 40 starts at 800: mode 1 puts it at the top, while mode 0 stops at 40 * 20 - 300 + 32 =
  // 532.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index * 10 + c.mode);
    Build(100);
    list->SetScrollY(100);
    list->ScrollToItem(0, -1, c.index, c.mode);
    EXPECT_EQ(list->ScrollY(), c.scrollY);
    // 532 / 20 = 26.6, so with mode 0 the first row in view is row 26.
    if (c.index == 40) // the first row in view
      EXPECT_EQ(Scope().constFirst(), QString::number(c.mode == 1 ? 40 : 26));
    window.hide();
    delete box;
    delete bar;
  }
}

TEST_F(UltraListShow, LeavingKeepsAHotRootAndDropsAHotChild) {
  struct Case {
    qint32 level, parentIndex, index;
    QString after;
  } cases[] = {{0, -1, 2, "0,-1,2"}, {1, 2, 0, "-1,-1,-1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.after.toStdString());
    Build(5, 2);
    QTest::mouseMove(box, QPoint(50, 50));
    list->SetHotItem(c.level, c.parentIndex, c.index);
    // (210, 50) is over the scroll bar, outside the box, so the cursor leaves the list.
    QTest::mouseMove(&window, QPoint(210, 50));
    const TUltraListShowItemData &hot = list->Selection().HotItem().ItemData();
    // A hot root stays hot after the cursor leaves; a hot child is cleared to -1, -1, -1.
    EXPECT_EQ(Address(hot.Level(), hot.ParentIndex(), hot.Index()), c.after);
    window.hide();
    delete box;
    delete bar;
  }
}

TEST_F(UltraListShow, AClickOnARowSelectsItAndARightClickAsksForTheMenu) {
  Build(10);
  list->Left = 0;
  QList<QPoint> popups;
  list->OnContentPopup = [&](TUltraControl *, QPoint pos, bool &handled) {
    popups << pos;
    handled = true;
  };
  // (30, 45) falls in row 2, y 40 to 59.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(30, 45));
  EXPECT_EQ(Selected(), QStringList{"0,-1,2"});
  EXPECT_EQ(popups, QList<QPoint>());
  QTest::mouseClick(box, Qt::RightButton, {}, QPoint(31, 46));
  EXPECT_EQ(Selected(), QStringList{"0,-1,2"});
  // The right click leaves the selection alone and passes the press position, which is the same in
  // box and layer coordinates here.
  EXPECT_EQ(popups, QList<QPoint>{QPoint(31, 46)});
}

TEST(UltraListShowRecords, TheRendererAndTheControlStoreTheirRecords) {
  RegisterControlsClasses();
  ZydTest::TempDir dir;
  // The TUltraItemObject block of an object without children.
  const QByteArray itemBlock = QByteArray::fromHex("01000000 00000000 00000000 00000000"
                                                   "01000000 01000000");
  const QByteArray zeros16(16, '\0');
  TUltraListShowItemObject renderer;
  renderer.Colors[4] = 0x01020304;
  ASSERT_TRUE(renderer.SaveToFile(dir.File("renderer.dat")));
  const QByteArray font = QByteArray::fromHex("05000000") + "Arial" +
                          QByteArray::fromHex("09000000 7f7f7fff ffffffff 00000000") + itemBlock;
  // The Colors[4] value appears as 04030201 in the last four-byte group, in little-endian order.
  EXPECT_EQ(ZydTest::ReadAll(dir.File("renderer.dat")).toHex(' '),
            (zeros16 + itemBlock + zeros16 + itemBlock + font +
             QByteArray::fromHex("000000ff b83527ff ffbabaff 04030201") + itemBlock)
                .toHex(' '));

  TUltraListShowObject control;
  control.ListBkColor = 0xFF112233;
  ASSERT_TRUE(control.SaveToFile(dir.File("control.dat")));
  const QByteArray bytes = ZydTest::ReadAll(dir.File("control.dat"));
  // ListBkColor 0xFF112233 is stored little-endian as 332211ff, just after four zero bytes.
  EXPECT_EQ(bytes.left(12).toHex(' '),
            QByteArray::fromHex("00000000 332211ff 000000ff").toHex(' '));
  TUltraListShowObject read;
  ASSERT_TRUE(read.LoadFromFile(dir.File("control.dat")));
  EXPECT_EQ(read.ListBkColor, 0xFF112233u);

  for (const char *name :
       {"TUltraListShowSelectedItemObject", "TUltraListShowItemObject", "TUltraListShowObject"}) {
    SCOPED_TRACE(name);
    // Relies on the registration done at the start of this test.
    auto object = CreateUltraObject(QString::fromLatin1(name), nullptr);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->ClassName(), name);
  }
}
