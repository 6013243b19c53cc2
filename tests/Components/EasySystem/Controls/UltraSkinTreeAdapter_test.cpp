/*
 * Tests an adapter that serves a virtual tree in two ways: it drives skinned scroll bars in place
 * of the tree's own, and it sorts rows on a header click with its own text compare and notices
 * around the sort. The fixture builds a window holding a tree with 20-pixel rows and two skinned
 * bars beside it. HookBars binds the bars through one adapter, and HookSort binds the header
 * through a second one, so each test exercises only the part it hooks. Layout forces the tree to
 * lay out its rows before positions are read, and Shown lists column 0 in display order.
 */
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"
#include "support/GuiTest.h"

#include <QScrollBar>
#include <QWheelEvent>
#include <stdexcept>

namespace {

// With 20-pixel rows, 1000 rows give 20000 pixels of content.
constexpr int kRowHeight = 20;

// A window with a tree and two skinned bars beside it, bound the way the windows bind
// theirs: both bars hidden, attached, then the tree's bars hooked. Row i shows texts[i].
class AdapterTest : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    window.resize(420, 320);
    tree = new TUltraVirtualTree(&window);
    tree->setGeometry(0, 0, 400, 300);
    tree->setRootIsDecorated(false);
    tree->SetDefaultNodeHeight(kRowHeight);
    tree->SetColumns({{"Title", 150}, {"Artist", 150}});
    // The row number comes from node data, not from the node's current index, so a text stays with
    // its node through a sort; rows past texts read "Cell n".
    tree->OnGetText = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
      const int row = int(tree->GetNodeData(node));
      return column == 0 && row < texts.size() ? texts[row] : QString("Cell %1").arg(row);
    };
    tree->OnInitNode = [this](TUltraVirtualTree *, TUltraNodeId, TUltraNodeId node) {
      // Node data is set once, when the node is initialised, to the index it had then.
      tree->SetNodeData(node, tree->GetIndex(node));
    };
    vbar = new TSkinScrollBar(Qt::Vertical, &window);
    vbar->setGeometry(400, 0, 16, 300);
    hbar = new TSkinScrollBar(Qt::Horizontal, &window);
    hbar->setGeometry(0, 300, 400, 16);
  }

  void HookBars() {
    bars.SetTree(tree);
    vbar->hide();
    hbar->hide();
    bars.SetVertScrollBar(vbar);
    bars.SetHorzScrollBar(hbar);
    // The bars are hidden before they are attached, so a test that finds them shown proves the
    // adapter showed them.
    bars.HookScrollBars();
  }

  void HookSort() {
    sorter.SetTree(tree);
    sorter.HookHeaderSort();
  }

  // Lets the tree lay out its rows, as a repaint does.
  void Layout() { tree->viewport()->grab(); }

  QStringList Shown() {
    QStringList shown;
    // GetFirst and GetNext walk in display order, so the list shows the order a sort left.
    for (TUltraNodeId node = tree->GetFirst(); node != 0; node = tree->GetNext(node))
      shown << tree->GetText(node, 0);
    return shown;
  }

  void ClickHeader(int column) {
    QHeaderView *header = tree->header();
    // Aims at the middle of the section, in header viewport coordinates, which is where the click
    // is delivered.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  QWidget window;
  TUltraVirtualTree *tree = nullptr;
  TSkinScrollBar *vbar = nullptr;
  TSkinScrollBar *hbar = nullptr;
  // Two separate adapters: one only binds scroll bars and the other only sorts.
  TUltraSkinTreeAdapter bars, sorter;
  QStringList texts;
};

} // namespace

TEST_F(AdapterTest, WheelMovesTheSkinnedBarAndTheBarScrollsTheTree) {
  tree->SetRootNodeCount(1000);
  HookBars();
  ASSERT_TRUE(ShowAndWait(window));
  Layout();
  EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(tree->verticalScrollBar()->isVisible());
  ASSERT_FALSE(vbar->isHidden());
  const int client = tree->ClientSize().height();
  EXPECT_EQ(vbar->PageSize(), client);
  EXPECT_EQ(vbar->LargeChange(), client);
  EXPECT_EQ(vbar->SmallChange(), tree->verticalScrollBar()->singleStep());
  // The maximum is the content height minus the client height; a client of 280, for example, gives
  // 20000 − 280 = 19720.
  EXPECT_EQ(vbar->maximum(), 1000 * kRowHeight - client); // the last position Qt allows

  // A delta of −120 is one wheel notch down.
  QWheelEvent wheel(QPointF(50, 50), tree->viewport()->mapToGlobal(QPointF(50, 50)), {},
                    QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(tree->viewport(), &wheel);
  // OffsetY is negative once the tree is scrolled down, so −OffsetY is the pixel position the bar
  // must show.
  ASSERT_GT(-tree->OffsetY(), 0);
  EXPECT_EQ(vbar->Position(), -tree->OffsetY());

  // A click in the trough below the thumb, through the real mouse path, moves a page.
  const int before = -tree->OffsetY();
  // The thumb is near the top, so a click 30 pixels above the bar's bottom lands in the trough and
  // moves one LargeChange, which is the client height.
  QTest::mouseClick(vbar, Qt::LeftButton, {}, QPoint(8, vbar->height() - 30));
  EXPECT_EQ(-tree->OffsetY(), before + client);
  EXPECT_EQ(vbar->Position(), before + client);

  // The last position shows the last row whole.
  vbar->SetPosition(vbar->maximum());
  Layout();
  const QRect last = tree->visualRect(tree->IndexOf(tree->GetNode(0, 999)));
  // A bottom at client − 1 means the last row ends exactly at the client's last pixel row, fully
  // visible.
  EXPECT_EQ(last.bottom(), client - 1);
}

TEST_F(AdapterTest, ContentSmallerThanTheClientHidesTheBars) {
  tree->SetRootNodeCount(1000);
  // Columns of 300 + 300 = 600 are wider than the client, so the horizontal bar is needed; its
  // maximum is 600 minus the client width.
  tree->SetColumns({{"Title", 300}, {"Artist", 300}});
  HookBars();
  ASSERT_TRUE(ShowAndWait(window));
  Layout();
  EXPECT_FALSE(vbar->isHidden());
  EXPECT_FALSE(hbar->isHidden());
  EXPECT_EQ(hbar->PageSize(), tree->ClientSize().width());
  EXPECT_EQ(hbar->maximum(), 600 - tree->ClientSize().width());
  // The vertical position is set to test that it returns to 0 when the content later shrinks.
  vbar->SetPosition(5000);
  hbar->SetPosition(100);
  EXPECT_EQ(tree->OffsetX(), -100);

  tree->SetRootNodeCount(3);
  // Three rows fit vertically, and 300 + 50 = 350 pixels of columns fit across, so both bars hide
  // and the vertical offset returns to 0.
  tree->header()->resizeSection(1, 50);
  Layout();
  EXPECT_TRUE(vbar->isHidden());
  EXPECT_TRUE(hbar->isHidden());
  EXPECT_EQ(tree->OffsetY(), 0);

  // 100 rows (2000 pixels) need the bar again, and it comes back at position 0.
  tree->SetRootNodeCount(100);
  Layout();
  EXPECT_FALSE(vbar->isHidden());
  EXPECT_EQ(vbar->Position(), 0);
}

TEST_F(AdapterTest, AscendingSortPutsTheEmptyCellLast) {
  texts = {"b", "", "A"};
  tree->SetRootNodeCount(3);
  HookSort();
  tree->SetSortDirection(TUltraSortDirection::sdDescending); // the click toggles it
  ASSERT_TRUE(ShowAndWait(window));
  ClickHeader(0);
  EXPECT_EQ(tree->SortColumn(), 0);
  EXPECT_EQ(tree->SortDirection(), TUltraSortDirection::sdAscending);
  // ASCII letters compare folded, so "A" comes before "b", and the empty cell goes after both.
  EXPECT_EQ(Shown(), QStringList({"A", "b", ""}));
  sorter.SortByColumn(0);
  // The direct call gives the opposite order for the letters, while the empty cell still comes
  // last.
  EXPECT_EQ(Shown(), QStringList({"b", "A", ""}));
}

TEST_F(AdapterTest, TextsCompareAsGbkBytesWithAsciiLettersFolded) {
  struct Case {
    const char *first, *second;
    int order; // of first against second
  };
  const Case cases[] = {
      {"李", "张", -1},    // level one by pinyin: li before zhang
      {"阿", "李", -1},    // a before li
      {"a", "A", 0},       // ASCII letters fold
      {"abc", "ABD", -1},  //
      {"Zebra", "中", -1}, // single bytes before double bytes
      {"中国", "中", 1},   // a longer text after its prefix
      {"_", "a", 1},       // letters fold to upper case, "_" lies above them
      {"😀", "?", 0},       // a character GBK cannot hold is "?"
  };
  for (const Case &c : cases) {
    TUltraVirtualTree bare;
    bare.SetColumns({{"Title", 100}});
    const QStringList cells = {QString::fromUtf8(c.first), QString::fromUtf8(c.second)};
    bare.OnGetText = [&](TUltraVirtualTree *, TUltraNodeId node, int) {
      return cells[bare.GetIndex(node)];
    };
    bare.SetRootNodeCount(2);
    TUltraSkinTreeAdapter adapter;
    adapter.SetTree(&bare);
    // 99 is no valid result, so a changed value shows OnCompared ran and saw the same result
    // CompareNodes returned.
    int result = 99;
    adapter.OnCompared = [&](TUltraSkinTreeAdapter *, TUltraNodeId, TUltraNodeId, int, int r,
                             TUltraSortDirection) { result = r; };
    // Each case uses its own tree of two rows, so the compare is row 0 against row 1 in column 0.
    EXPECT_EQ(adapter.CompareNodes(bare.GetNode(0, 0), bare.GetNode(0, 1), 0,
                                   TUltraSortDirection::sdAscending),
              c.order)
        << c.first << " " << c.second;
    EXPECT_EQ(result, c.order);
  }
}

TEST_F(AdapterTest, TwoHeaderClicksReverseTheFirstSort) {
  texts = {"d", "a", "c", "b"};
  tree->SetRootNodeCount(4);
  HookSort();
  ASSERT_TRUE(ShowAndWait(window));
  ClickHeader(0);
  const QStringList first = Shown();
  // On a fresh tree the first click sorts descending, and the second click reverses it to
  // ascending.
  EXPECT_EQ(first, QStringList({"d", "c", "b", "a"}));
  EXPECT_TRUE(tree->header()->isSortIndicatorShown());
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  ClickHeader(0);
  EXPECT_EQ(Shown(), QStringList({"a", "b", "c", "d"}));
  EXPECT_EQ(tree->header()->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(tree->header()->sortIndicatorSection(), 0);
}

TEST_F(AdapterTest, NoticesSeeTheNewOrderAndEveryCompare) {
  texts = {"c", "e", "a", "d", "b"};
  tree->SetRootNodeCount(5);
  HookSort();
  QStringList log;
  int asked = 0, compared = 0;
  sorter.OnCompareNodes = [&](TUltraSkinTreeAdapter *, TUltraNodeId, TUltraNodeId, int,
                              TUltraSortDirection, int &) {
    ++asked;
    // Returning false lets the adapter's own compare decide, and the test expects that compare to
    // be reported once through OnCompared for each time OnCompareNodes was asked.
    return false; // the adapter's own compare decides
  };
  sorter.OnCompared = [&](TUltraSkinTreeAdapter *sender, TUltraNodeId a, TUltraNodeId b, int column,
                          int result, TUltraSortDirection) {
    EXPECT_EQ(sender, &sorter);
    EXPECT_EQ(column, 0);
    // For single lower-case letters, the adapter's folded byte order matches QString::compare once
    // it is clamped to −1..1.
    EXPECT_EQ(result,
              std::clamp(QString::compare(tree->GetText(a, 0), tree->GetText(b, 0)), -1, 1));
    ++compared;
  };
  sorter.OnBeforeSort = [&](TUltraSkinTreeAdapter *) { log << "before"; };
  sorter.OnSortedNode = [&](TUltraSkinTreeAdapter *, TUltraNodeId node) {
    log << tree->GetText(node, 0) + " at " + QString::number(tree->GetIndex(node));
  };
  sorter.OnAfterSort = [&](TUltraSkinTreeAdapter *) { log << "after"; };

  // SortByColumn here gives descending order; OnSortedNode then fires once per node in its new
  // order, with its new index, between the before and after notices.
  sorter.SortByColumn(0);
  EXPECT_EQ(log,
            QStringList({"before", "e at 0", "d at 1", "c at 2", "b at 3", "a at 4", "after"}));
  // Five rows need at least four compares to sort.
  EXPECT_GT(compared, 4);
  EXPECT_EQ(compared, asked);
}

TEST_F(AdapterTest, AFailingCompareLeavesTheOrderAndStillGivesTheNotices) {
  texts = {"b", "c", "a"};
  tree->SetRootNodeCount(3);
  HookSort();
  sorter.OnCompareNodes = [](TUltraSkinTreeAdapter *, TUltraNodeId, TUltraNodeId, int,
                             TUltraSortDirection,
                             int &) -> bool { throw std::runtime_error("compare failed"); };
  QStringList log;
  sorter.OnBeforeSort = [&](TUltraSkinTreeAdapter *) { log << "before"; };
  sorter.OnSortedNode = [&](TUltraSkinTreeAdapter *, TUltraNodeId node) {
    log << tree->GetText(node, 0);
  };
  sorter.OnAfterSort = [&](TUltraSkinTreeAdapter *) { log << "after"; };
  // The compare throws on every call; if the exception left SortByColumn, the test would fail
  // here.
  sorter.SortByColumn(0);
  EXPECT_EQ(Shown(), QStringList({"b", "c", "a"}));
  // The row order stays as it was, and the notices still come in full: before, each node in its
  // old order, then after.
  EXPECT_EQ(log, QStringList({"before", "b", "c", "a", "after"}));
}
