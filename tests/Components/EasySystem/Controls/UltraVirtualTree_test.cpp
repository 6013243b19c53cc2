/*
 * Tests for TUltraVirtualTree, a Qt tree view whose rows are nodes named by TUltraNodeId, with 0
 * meaning no node, and whose contents come from owner callbacks such as OnInitNode and OnGetText.
 * The TreeTest fixture gives the tree two columns and fixed-height rows, and installs callbacks
 * that store each root node's row as its data when it is initialised and record every
 * initialisation and every cell text requested, so tests can show that only painted rows are
 * touched. Tests drive the tree through its methods, synthetic Qt events and viewport grabs, and
 * check order, selection, focus, painting, hints, editing, drops, scrolling and change signals.
 */
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "support/GuiTest.h"
#include "support/TraceRecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QToolTip>
#include <stdexcept>

namespace {

// Every row is this tall, so RowsInView can turn scroll offsets into row numbers by division.
constexpr int kRowHeight = 20;

// A list whose rows show the texts of an owner's table: a node's data is the index of its
// record, given at init time. Records the inits and the cells asked for.
class TreeTest : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    tree.resize(400, 300);
    // No expand decoration before top-level rows, so the first column's pixels counted below start
    // at the viewport's left edge.
    tree.setRootIsDecorated(false);
    tree.SetDefaultNodeHeight(kRowHeight);
    tree.SetColumns({{"Title", 150}, {"Artist", 100}});
    // The fixture's rows are all root rows, so parent must be 0. The row at init time becomes the
    // node's data, so a node keeps its record after a sort moves it.
    tree.OnInitNode = [this](TUltraVirtualTree *sender, TUltraNodeId parent, TUltraNodeId node) {
      EXPECT_EQ(sender, &tree);
      EXPECT_EQ(parent, 0u);
      initialised << tree.GetIndex(node);
      tree.SetNodeData(node, tree.GetIndex(node));
    };
    // Data beyond the records list yields "Row n", which lets the 100000-row test run with no
    // records at all.
    tree.OnGetText = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
      const qint64 record = tree.GetNodeData(node);
      asked << qMakePair(int(record), column);
      if (record < records.size())
        return column == 0 ? records[record] : QString("Artist %1").arg(record);
      return QString("Row %1").arg(record);
    };
  }

  // The first column of every row, top to bottom.
  QStringList Shown() {
    QStringList texts;
    // GetNext returns 0 after the last node, which ends the walk.
    for (TUltraNodeId node = tree.GetFirst(); node != 0; node = tree.GetNext(node))
      texts << tree.GetText(node, 0);
    return texts;
  }

  // Sorts by the records' texts in the first column.
  void CompareByText() {
    // The compare ignores column and direction, so a descending sort has to reverse the result
    // itself.
    tree.OnCompareNodes = [this](TUltraVirtualTree *, TUltraNodeId a, TUltraNodeId b, int,
                                 TUltraSortDirection) {
      return tree.GetText(a, 0).compare(tree.GetText(b, 0));
    };
  }

  // The rows the viewport shows at the tree's scroll position.
  QSet<int> RowsInView() {
    QSet<int> rows;
    // OffsetY is the negative of the scroll distance. Worked: at OffsetY -1000000 top is 1000000,
    // the loop starts at row 50000, and rows are added while their top lies above top plus the
    // viewport height, limited to RootNodeCount.
    const int top = -tree.OffsetY();
    for (int y = top / kRowHeight * kRowHeight; y < top + tree.viewport()->height();
         y += kRowHeight)
      if (y / kRowHeight < tree.RootNodeCount())
        rows << y / kRowHeight;
    return rows;
  }

  TUltraVirtualTree tree;
  QStringList records;
  // Rows of the nodes initialised, and (record, column) pairs of the texts asked for.
  QSet<int> initialised;
  QSet<QPair<int, int>> asked;
};

} // namespace

TEST_F(TreeTest, HundredThousandRowsInitialiseAndAskOnlyWhatIsShown) {
  ASSERT_TRUE(ShowAndWait(tree));
  tree.SetRootNodeCount(100000);
  // grab() paints the viewport at once, so the recordings show what one paint needed.
  tree.viewport()->grab();
  const QSet<int> firstPage = RowsInView();
  // More than five rows in view shows the tree was really laid out, so the equality below is not
  // vacuous.
  ASSERT_GT(firstPage.size(), 5);
  EXPECT_EQ(initialised, firstPage);
  for (const auto &[row, column] : asked)
    EXPECT_TRUE(firstPage.contains(row)) << row;

  // Scroll so row 50000 is at the top: 50000 * 20 = 1000000 pixels down.
  tree.SetOffsetY(-50000 * kRowHeight);
  // Cleared after scrolling and before the paint, so only the second page's work is counted.
  initialised.clear();
  asked.clear();
  tree.viewport()->grab();
  EXPECT_EQ(initialised, RowsInView());
  ASSERT_TRUE(RowsInView().contains(50000));
  for (const auto &[row, column] : asked)
    EXPECT_TRUE(RowsInView().contains(row)) << row;
  EXPECT_EQ(tree.RootNodeCount(), 100000);
}

TEST_F(TreeTest, SelectionAndFocusFollowTheirNodesThroughASort) {
  // Rows c, a, e, b, d put e at row 2 and b at row 3; sorting gives a, b, c, d, e, moving b to row
  // 1 and e to row 4, and the checks show selection, focus and Qt's current index moved with them
  // while row 2, now c, is not selected.
  records = {"c", "a", "e", "b", "d"};
  tree.SetMultiSelect(true);
  tree.SetRootNodeCount(5);
  const TUltraNodeId e = tree.GetNode(0, 2), b = tree.GetNode(0, 3);
  tree.SetSelected(e, true);
  tree.SetSelected(b, true);
  tree.SetFocusedNode(b);
  CompareByText();

  ASSERT_TRUE(tree.SortTree(0, TUltraSortDirection::sdAscending, true));
  EXPECT_EQ(Shown(), QStringList({"a", "b", "c", "d", "e"}));
  EXPECT_EQ(tree.GetSelectedNodes(), QList<TUltraNodeId>({b, e}));
  EXPECT_EQ(tree.FocusedNode(), b);
  EXPECT_EQ(tree.currentIndex().row(), 1);
  EXPECT_TRUE(tree.selectionModel()->isRowSelected(4, {}));
  EXPECT_FALSE(tree.selectionModel()->isRowSelected(2, {}));
}

// Focus that comes to a tree by a tab or from a closed popup focuses no node where none was
// focused (Qt would make the first row current); a focused node stays focused, and Down
// then goes to the first row as a user's choice. SetSelectedNodes selects exactly its
// nodes, in one change.
TEST_F(TreeTest, FocusComingBackChoosesNoNodeAndSetSelectedNodesSelectsExactlyThose) {
  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  auto *other = new QPushButton("other", &window);
  layout->addWidget(other);
  layout->addWidget(&tree);
  // The fixture owns the tree: the window lets go of it first.
  struct TLetGo {
    TUltraVirtualTree &tree;
    ~TLetGo() { tree.setParent(nullptr); }
  } letGo{tree};
  tree.SetMultiSelect(true);
  tree.SetRootNodeCount(6);
  ASSERT_TRUE(ShowAndWait(window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Each of these reasons, ActiveWindowFocusReason included, must leave no node focused; the
  // button takes focus first so each setFocus is a real focus change.
  for (const Qt::FocusReason reason : {Qt::TabFocusReason, Qt::PopupFocusReason,
                                       Qt::ActiveWindowFocusReason}) {
    other->setFocus();
    tree.setFocus(reason);
    ASSERT_TRUE(tree.hasFocus());
    EXPECT_EQ(tree.FocusedNode(), 0u) << reason;
  }
  // With no focused node, Down goes to the first row.
  QTest::keyClick(&tree, Qt::Key_Down);
  EXPECT_EQ(tree.FocusedNode(), tree.GetNode(0, 0));
  const TUltraNodeId third = tree.GetNode(0, 2);
  tree.SetFocusedNode(third);
  other->setFocus();
  tree.setFocus(Qt::PopupFocusReason);
  EXPECT_EQ(tree.FocusedNode(), third);

  int changes = 0;
  QObject::connect(tree.selectionModel(), &QItemSelectionModel::selectionChanged,
                   [&] { ++changes; });
  // The nodes are given out of row order; they come back in row order, after a single
  // selectionChanged signal.
  const QList<TUltraNodeId> chosen = {tree.GetNode(0, 5), tree.GetNode(0, 1), tree.GetNode(0, 2),
                                      tree.GetNode(0, 4)};
  tree.SetSelectedNodes(chosen);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(tree.GetSelectedNodes(), (QList<TUltraNodeId>{tree.GetNode(0, 1), tree.GetNode(0, 2),
                                                          tree.GetNode(0, 4), tree.GetNode(0, 5)}));
  EXPECT_EQ(tree.selectionModel()->selection().size(), 2) << "rows 1-2 and 4-5";
}

// A row inserted or deleted in the middle moves the later rows; every other node keeps its
// id, its data, its selection and the focus. The rows a delete leaves selected on either
// side stay one range; an inserted row is not selected, also inside a selected range.
TEST_F(TreeTest, InsertedAndDeletedRowsMoveTheOthersAndKeepTheirChoice) {
  // No init callback, so the data set here stays, and inserted rows read 0 since nothing gives
  // them data.
  tree.OnInitNode = nullptr;
  tree.SetMultiSelect(true);
  tree.SetRootNodeCount(8);
  QList<TUltraNodeId> nodes;
  for (int row = 0; row < 8; ++row) {
    nodes << tree.GetNode(0, row);
    tree.SetNodeData(nodes.last(), 100 + row);
  }
  tree.SetSelectedNodes(nodes.mid(2, 5)); // rows 2 to 6
  tree.SetFocusedNode(nodes[5]);
  const auto rows = [this] {
    QList<qint64> data;
    for (int row = 0; row < tree.RootNodeCount(); ++row)
      data << tree.GetNodeData(tree.GetNode(0, row));
    return data;
  };

  // Deleting row 4 from the selected rows 2 to 6: nodes[5] moves up to row 4, and the selected
  // rows 2, 3, 5, 6 become rows 2 to 5, a single range.
  tree.DeleteNode(nodes[4]);
  EXPECT_FALSE(tree.Model()->IsValid(nodes[4]));
  EXPECT_EQ(rows(), (QList<qint64>{100, 101, 102, 103, 105, 106, 107}));
  EXPECT_EQ(tree.GetIndex(nodes[5]), 4);
  EXPECT_EQ(tree.GetSelectedNodes(), (QList<TUltraNodeId>{nodes[2], nodes[3], nodes[5], nodes[6]}));
  EXPECT_EQ(tree.selectionModel()->selection().size(), 1);
  EXPECT_EQ(tree.FocusedNode(), nodes[5]);

  // The three inserts run left to right. Worked: after top the list has 8 rows, inside goes to row
  // 4 between 102 and 103, then last goes at RootNodeCount, now 9, so it is row 9 of 10.
  const TUltraNodeId top = tree.InsertNode(0, 0), inside = tree.InsertNode(0, 4),
                     last = tree.InsertNode(0, tree.RootNodeCount());
  ASSERT_NE(top, 0u);
  // Valid insert positions run from 0 to RootNodeCount; one past that returns 0 and adds nothing.
  EXPECT_EQ(tree.InsertNode(0, tree.RootNodeCount() + 1), 0u) << "beyond the last row";
  EXPECT_EQ(rows(), (QList<qint64>{0, 100, 101, 102, 0, 103, 105, 106, 107, 0}));
  EXPECT_EQ(tree.GetIndex(inside), 4);
  EXPECT_EQ(tree.GetIndex(last), 9);
  EXPECT_FALSE(tree.Model()->IsInitialized(inside));
  EXPECT_EQ(tree.GetSelectedNodes(), (QList<TUltraNodeId>{nodes[2], nodes[3], nodes[5], nodes[6]}));
  EXPECT_EQ(tree.FocusedNode(), nodes[5]);
  // Two rows were inserted above nodes[5], moving it from row 4 to row 6.
  EXPECT_EQ(tree.GetIndex(nodes[5]), 6);
}

TEST_F(TreeTest, ACompareThatPutsTheLargestFirstInBothDirectionsGivesThatOrderBothWays) {
  records = {"3", "10", "7", "1"};
  tree.SetRootNodeCount(4);
  // Ascending answers B - A, descending A - B: the tree reverses the second.
  tree.OnCompareNodes = [this](TUltraVirtualTree *, TUltraNodeId a, TUltraNodeId b, int,
                               TUltraSortDirection direction) {
    const int x = tree.GetText(a, 0).toInt(), y = tree.GetText(b, 0).toInt();
    // Worked: for 3 and 10, ascending returns 10 - 3 = 7, placing 3 after 10; descending returns
    // -7, and the tree's reversal also places 3 after 10.
    return direction == TUltraSortDirection::sdAscending ? y - x : x - y;
  };
  for (const auto direction :
       {TUltraSortDirection::sdAscending, TUltraSortDirection::sdDescending}) {
    ASSERT_TRUE(tree.SortTree(0, direction, true));
    EXPECT_EQ(Shown(), QStringList({"10", "7", "3", "1"}));
  }
}

TEST_F(TreeTest, ACompareThatThrowsLeavesTheOrder) {
  records = {"b", "a", "c"};
  tree.SetRootNodeCount(3);
  tree.OnCompareNodes = [](TUltraVirtualTree *, TUltraNodeId, TUltraNodeId, int,
                           TUltraSortDirection) -> int { throw std::runtime_error("no order"); };
  // The recorder captures trace output while it lives; the exception's message is expected there.
  ZydTest::TraceRecorder trace;
  // The exception does not leave SortTree: it returns false and the rows keep their order.
  EXPECT_FALSE(tree.SortTree(0, TUltraSortDirection::sdAscending, true));
  EXPECT_EQ(Shown(), QStringList({"b", "a", "c"}));
  EXPECT_TRUE(trace.Saw("no order"));
}

TEST_F(TreeTest, NodesThatGainChildrenWhileCompareInitialisesThemAreSortedWhole) {
  records = {"c", "b", "a"};
  tree.SetRootNodeCount(3);
  CompareByText();
  // The owner gives "b" two children ("c", then "a") when it is initialised, as a
  // catalogue does.
  const auto plainInit = tree.OnInitNode;
  tree.OnInitNode = [&](TUltraVirtualTree *sender, TUltraNodeId parent, TUltraNodeId node) {
    if (parent != 0) {
      // Child 0 gets record 0, "c", and child 1 record 2, "a", so the children start out of order.
      tree.SetNodeData(node, tree.GetIndex(node) == 0 ? 0 : 2);
      return;
    }
    plainInit(sender, parent, node);
    if (records.value(tree.GetNodeData(node)) == "b")
      tree.SetChildCount(node, 2);
  };
  // The children appear only while the compare initialises "b"; the checks show they were sorted
  // too.
  ASSERT_TRUE(tree.SortTree(0, TUltraSortDirection::sdAscending, false));
  QStringList top;
  for (int i = 0; i < tree.RootNodeCount(); ++i)
    top << tree.GetText(tree.GetNode(0, i), 0);
  EXPECT_EQ(top, QStringList({"a", "b", "c"}));
  const TUltraNodeId b = tree.GetNode(0, 1);
  ASSERT_EQ(tree.ChildCount(b), 2);
  EXPECT_EQ(tree.GetText(tree.GetNode(b, 0), 0), "a");
  EXPECT_EQ(tree.GetText(tree.GetNode(b, 1), 0), "c");
  // GetIndex reports the child's sorted position.
  EXPECT_EQ(tree.GetIndex(tree.GetNode(b, 1)), 1);
}

TEST_F(TreeTest, RightClickOnAnUnselectedRowSelectsItBeforeTheContextMenu) {
  tree.SetMultiSelect(true);
  tree.SetRootNodeCount(5);
  tree.setContextMenuPolicy(Qt::CustomContextMenu);
  ASSERT_TRUE(ShowAndWait(tree));
  tree.SetSelected(tree.GetNode(0, 0), true);
  QList<TUltraNodeId> selectedAtMenu;
  // Captured when the menu signal fires, to show the state the menu's handler sees.
  TUltraNodeId focusedAtMenu = 0;
  QObject::connect(&tree, &QWidget::customContextMenuRequested, [&] {
    selectedAtMenu = tree.GetSelectedNodes();
    focusedAtMenu = tree.FocusedNode();
  });

  const TUltraNodeId third = tree.GetNode(0, 2);
  // A right click on row 2 while only row 0 is selected: the selection becomes just row 2, and row
  // 2 is focused before the menu signal.
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {},
                    tree.visualRect(tree.IndexOf(third)).center());
  EXPECT_EQ(selectedAtMenu, QList<TUltraNodeId>({third}));
  EXPECT_EQ(focusedAtMenu, third);

  // A right click on a selected row keeps the selection.
  tree.SetSelected(tree.GetNode(0, 4), true);
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {},
                    tree.visualRect(tree.IndexOf(third)).center());
  EXPECT_EQ(selectedAtMenu, QList<TUltraNodeId>({third, tree.GetNode(0, 4)}));
}

TEST_F(TreeTest, AnEmptyTreeShowsItsTextAndATreeWithARowDoesNot) {
  tree.SetEmptyText("Have not search song yet? Try to input song title or artist name!");
  // One record with empty text, so a single row draws nothing and any ink in the second count
  // would come from the empty text.
  records = {""};
  const QColor base = tree.palette().color(QPalette::Base);
  const auto ink = [&] {
    const QImage seen = tree.viewport()->grab().toImage();
    int pixels = 0;
    // The 16-pixel border keeps the frame edges out of the count.
    for (int y = 16; y < seen.height() - 16; ++y)
      for (int x = 16; x < seen.width() - 16; ++x)
        pixels += seen.pixelColor(x, y) != base;
    return pixels;
  };
  EXPECT_GT(ink(), 50);
  tree.SetRootNodeCount(1);
  EXPECT_EQ(ink(), 0);
}

TEST_F(TreeTest, CellsShowTheOwnersColourAndPictureAlsoWhenSelected) {
  // Full blocks paint solid areas in the text colour, so pixels of exactly that colour can be
  // counted.
  records = {"\u2588\u2588\u2588\u2588", "\u2588\u2588\u2588\u2588"}; // full blocks
  QPixmap green(16, 16);
  green.fill(Qt::green);
  tree.SetImages({green});
  // Only row 1, column 0 gets a picture and a red colour; row 0 is the control.
  tree.OnGetImageIndex = [this](TUltraVirtualTree *, TUltraNodeId node, int column) {
    return column == 0 && tree.GetIndex(node) == 1 ? 0 : -1;
  };
  tree.OnPaintText = [this](TUltraVirtualTree *, TUltraNodeId node, int column, QFont &,
                            QColor &color) {
    if (column == 0 && tree.GetIndex(node) == 1)
      color = Qt::red;
  };
  tree.SetRootNodeCount(2);
  const auto count = [&](const QColor &color, int row) {
    const QImage seen = tree.viewport()->grab().toImage();
    int pixels = 0;
    for (int y = row * kRowHeight; y < (row + 1) * kRowHeight; ++y)
      for (int x = 0; x < 150; ++x)
        pixels += seen.pixelColor(x, y) == color;
    return pixels;
  };
  EXPECT_GT(count(Qt::red, 1), 20);
  // Exactly 16 * 16 green pixels: the picture is drawn whole at its own size.
  EXPECT_EQ(count(Qt::green, 1), 16 * 16);
  EXPECT_EQ(count(Qt::red, 0), 0);
  EXPECT_EQ(count(Qt::green, 0), 0);
  tree.SetSelected(tree.GetNode(0, 1), true);
  // The owner's colour still shows once the row is selected.
  EXPECT_GT(count(Qt::red, 1), 20);
}

TEST_F(TreeTest, AHintIsTheOwnersTextElseACellTextThatDoesNotFit) {
  records = {"short", QString(60, 'W')};
  tree.OnGetHint = [](TUltraVirtualTree *, TUltraNodeId, int column) {
    // Only column 1 has an owner hint; column 0 falls back to its cell text when that text is cut
    // off.
    return column == 1 ? QString("Click here to search the lyric") : QString();
  };
  tree.SetRootNodeCount(2);
  ASSERT_TRUE(ShowAndWait(tree));
  const auto hintAt = [&](int row, int column) {
    // Hiding the previous tip first means a cell with no hint reads back empty rather than showing
    // the last tip.
    QToolTip::hideText();
    const QRect cell = tree.visualRect(tree.IndexOf(tree.GetNode(0, row), column));
    QHelpEvent help(QEvent::ToolTip, cell.center(), tree.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(tree.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(hintAt(0, 0), "");
  // Sixty W's are wider than the 150-pixel column, so the cut text becomes the hint, while "short"
  // fits and gives none.
  EXPECT_EQ(hintAt(1, 0), QString(60, 'W'));
  EXPECT_EQ(hintAt(0, 1), "Click here to search the lyric");
  QToolTip::hideText();
}

TEST_F(TreeTest, CheckAndInPlaceEditFireTheirEventsWithTheNode) {
  records = {"one", "two", "three"};
  tree.SetCheckBoxes(true);
  tree.SetEditColumn(0);
  tree.SetRootNodeCount(3);
  ASSERT_TRUE(ShowAndWait(tree));
  const TUltraNodeId second = tree.GetNode(0, 1);
  QList<TUltraNodeId> checked;
  tree.OnChecked = [&](TUltraVirtualTree *, TUltraNodeId node) { checked << node; };
  QList<std::tuple<TUltraNodeId, int, QString>> newTexts;
  tree.OnNewText = [&](TUltraVirtualTree *, TUltraNodeId node, int column, const QString &text) {
    newTexts << std::make_tuple(node, column, text);
  };
  QList<TUltraNodeId> cancelled;
  tree.OnEditCancelled = [&](TUltraVirtualTree *, TUltraNodeId node, int column) {
    EXPECT_EQ(column, 0);
    cancelled << node;
  };

  // The check box where the style draws it.
  QStyleOptionViewItem option;
  // The check indicator's rectangle comes from the current style for the second row's cell, so the
  // click lands on the box whatever style runs the test.
  option.initFrom(&tree);
  option.rect = tree.visualRect(tree.IndexOf(second));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  const QRect box =
      tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, box.center());
  EXPECT_EQ(checked, QList<TUltraNodeId>({second}));
  EXPECT_EQ(tree.CheckState(second), Qt::Checked);
  tree.SetCheckState(second, Qt::Unchecked); // from code: no event
  EXPECT_EQ(checked.size(), 1);

  tree.EditNode(second, 0);
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "two");
  QTest::keyClicks(editor, "Renamed");
  tree.InvalidateNode(second);             // a repaint due meanwhile keeps what was typed
  QTest::keyClick(editor, Qt::Key_Return); // the delegate commits in a queued call
  // The commit is queued, so the test waits for the event loop to deliver OnNewText.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !newTexts.isEmpty(); }));
  EXPECT_EQ(newTexts[0], std::make_tuple(second, 0, QString("Renamed")));
  EXPECT_TRUE(cancelled.isEmpty());

  tree.EditNode(second, 0);
  editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "Dropped");
  // Escape reports a cancel for the node, drops "Dropped" and calls OnNewText no more.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(cancelled, QList<TUltraNodeId>({second}));
  EXPECT_EQ(newTexts.size(), 1);

  // The owner may keep a cell from being edited.
  tree.OnEditing = [&](TUltraVirtualTree *, TUltraNodeId node, int) { return node != second; };
  tree.EditNode(second, 0);
  EXPECT_EQ(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
  tree.EditNode(tree.GetNode(0, 0), 0);
  EXPECT_NE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);
}

TEST_F(TreeTest, ADragFromOneTreeDroppedOnAnotherDeliversTheIds) {
  records = {"a", "b", "c", "d"};
  tree.SetMultiSelect(true);
  tree.SetDragSourceKind(7);
  // Source kind 7 travels in the payload and is read back at the drop.
  tree.SetRootNodeCount(4);
  tree.SetSelected(tree.GetNode(0, 3), true);
  // Rows are selected in the order 3 then 1; the payload lists them in row order.
  tree.SetSelected(tree.GetNode(0, 1), true);

  TUltraVirtualTree target;
  target.resize(300, 200);
  target.SetDefaultNodeHeight(kRowHeight);
  target.SetColumns({{"Title", 150}});
  target.SetRootNodeCount(3);
  std::optional<TUltraDropInfo> dropped;
  int overs = 0;
  // Counts every drag-over call and accepts each one.
  target.OnDragOver = [&](TUltraVirtualTree *, const TUltraDropInfo &) { return ++overs > 0; };
  target.OnDragDrop = [&](TUltraVirtualTree *sender, const TUltraDropInfo &info) {
    EXPECT_EQ(sender, &target);
    dropped = info;
  };
  ASSERT_TRUE(ShowAndWait(target));

  // The mime data comes straight from the source tree's DragData with no real drag running; the
  // unique_ptr owns it because the synthetic events do not.
  const std::unique_ptr<QMimeData> data(tree.DragData().ToMimeData());
  const QRect row = target.visualRect(target.IndexOf(target.GetNode(0, 2)));
  const QPoint pos = row.center();
  // Enter and drop go directly to the target's viewport at the centre of its row 2, giving
  // dmOnNode on that node.
  QDragEnterEvent enter(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target.viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(target.viewport(), &drop);
  ASSERT_TRUE(dropped.has_value());
  ASSERT_TRUE(dropped->Payload.has_value());
  EXPECT_EQ(dropped->Payload->SourceKind, 7);
  EXPECT_EQ(dropped->Payload->Nodes, QList<TUltraNodeId>({tree.GetNode(0, 1), tree.GetNode(0, 3)}));
  EXPECT_EQ(dropped->Node, target.GetNode(0, 2));
  EXPECT_EQ(dropped->Mode, TUltraDropMode::dmOnNode);
  EXPECT_EQ(dropped->Source, nullptr); // no drag of this process runs
  EXPECT_GT(overs, 0);

  // The upper quarter of a row is above it; text from elsewhere carries no payload.
  QMimeData text;
  text.setText("/music/a.mp3");
  // One pixel below the top of the 20-pixel row lies in its upper quarter, so the drop counts as
  // above the row.
  const QPoint abovePos = row.topLeft() + QPoint(5, 1);
  QDragEnterEvent enterAbove(abovePos, Qt::CopyAction, &text, Qt::LeftButton, {});
  QApplication::sendEvent(target.viewport(), &enterAbove);
  QDropEvent above(abovePos, Qt::CopyAction, &text, Qt::LeftButton, {});
  QApplication::sendEvent(target.viewport(), &above);
  EXPECT_FALSE(dropped->Payload.has_value());
  EXPECT_EQ(dropped->Mode, TUltraDropMode::dmAbove);
}

TEST_F(TreeTest, OffsetsAndTotalHeightAgreeWithTheViewsScrollBars) {
  // Two 300-pixel columns make 600 pixels, wider than the 400-pixel widget, so the horizontal bar
  // has a range.
  tree.SetColumns({{"Title", 300}, {"Artist", 300}});
  tree.SetRootNodeCount(1000);
  ASSERT_TRUE(ShowAndWait(tree));
  QScrollBar *bar = tree.verticalScrollBar();
  EXPECT_EQ(tree.TotalHeight(), 1000 * kRowHeight);
  EXPECT_EQ(tree.ClientSize(), tree.viewport()->size());
  EXPECT_EQ(bar->maximum(), tree.TotalHeight() - tree.ClientSize().height());
  EXPECT_EQ(tree.horizontalScrollBar()->maximum(), tree.TotalWidth() - tree.ClientSize().width());
  EXPECT_EQ(tree.TotalWidth(), 600);

  // OffsetY is the negative of the vertical bar's value, whichever side sets it.
  tree.SetOffsetY(-1234);
  EXPECT_EQ(bar->value(), 1234);
  bar->setValue(777);
  EXPECT_EQ(tree.OffsetY(), -777);
  tree.SetOffsetX(-50);
  EXPECT_EQ(tree.horizontalScrollBar()->value(), 50);
  EXPECT_EQ(tree.OffsetX(), -50);

  // An expanded parent adds its children's rows.
  const TUltraNodeId first = tree.GetNode(0, 0);
  // Children of a collapsed node add no height; expanding adds 10 rows of 20.
  tree.SetChildCount(first, 10);
  EXPECT_EQ(tree.TotalHeight(), 1000 * kRowHeight);
  tree.SetExpanded(first, true);
  EXPECT_EQ(tree.TotalHeight(), 1010 * kRowHeight);
  // The grab lays the view out, so the scroll bar takes the new height.
  tree.viewport()->grab();
  EXPECT_EQ(bar->maximum(), tree.TotalHeight() - tree.ClientSize().height());
}

TEST_F(TreeTest, ChangedNodesAreReportedOncePerEventLoopPass) {
  tree.SetRootNodeCount(6000);
  QSignalSpy changed(tree.Model(), &QAbstractItemModel::dataChanged);
  // Rows 5, 2, 3 and 2 again: nothing is signalled until the event loop runs, then one dataChanged
  // covers rows 2 to 5 from column 0 to column 1, with the duplicate folded in.
  for (int row : {5, 2, 3, 2})
    tree.InvalidateNode(tree.GetNode(0, row));
  EXPECT_EQ(changed.count(), 0);
  QCoreApplication::processEvents();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 5);
  EXPECT_EQ(changed[0][1].toModelIndex().column(), 1);

  // Rows far apart in a long list (the playing row and a new last row) are told one by one,
  // not as the range between them, which the view would look at row by row.
  changed.clear();
  for (int row : {5999, 10, 40})
    tree.InvalidateNode(tree.GetNode(0, row));
  QCoreApplication::processEvents();
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 10);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 40);
  EXPECT_EQ(changed[1][0].toModelIndex().row(), 5999);
  EXPECT_EQ(changed[1][1].toModelIndex().row(), 5999);

  // Reinitialising asks the owner again when the row is next shown.
  ASSERT_TRUE(ShowAndWait(tree));
  tree.viewport()->grab();
  initialised.clear();
  // Only row 4 is initialised again, at the next paint.
  tree.ReinitNode(tree.GetNode(0, 4), false);
  tree.viewport()->grab();
  EXPECT_EQ(initialised, QSet<int>({4}));

  // Reinitialising a whole long list tells the view of no range, and only the rows it
  // shows ask the owner again.
  QCoreApplication::processEvents();
  changed.clear();
  initialised.clear();
  tree.ReinitChildren(0);
  QCoreApplication::processEvents();
  EXPECT_EQ(changed.count(), 0);
  tree.viewport()->grab();
  EXPECT_EQ(initialised, RowsInView());
  // Row 5999 lies outside the view, so it stays uninitialised.
  EXPECT_FALSE(tree.Model()->IsInitialized(tree.GetNode(0, 5999)));
}

TEST_F(TreeTest, NodesWalkInShownOrderAndFreedNodesLeaveTheirIds) {
  // Both callbacks are removed, so no node gets data or text from the fixture.
  tree.OnInitNode = nullptr;
  tree.OnGetText = nullptr;
  tree.SetRootNodeCount(3);
  const TUltraNodeId a = tree.GetNode(0, 0), b = tree.GetNode(0, 1), c = tree.GetNode(0, 2);
  // a gets two children but stays collapsed.
  tree.SetChildCount(a, 2);
  const TUltraNodeId a0 = tree.GetNode(a, 0), a1 = tree.GetNode(a, 1);
  tree.SetNodeData(a1, 42);

  QList<TUltraNodeId> all, visible;
  for (TUltraNodeId n = tree.GetFirst(); n != 0; n = tree.GetNext(n))
    all << n;
  // GetNext walks depth first through collapsed children too, while the visible walk below skips
  // them.
  EXPECT_EQ(all, QList<TUltraNodeId>({a, a0, a1, b, c}));
  for (TUltraNodeId n = tree.GetFirstVisible(); n != 0; n = tree.GetNextVisible(n))
    visible << n;
  EXPECT_EQ(visible, QList<TUltraNodeId>({a, b, c}));
  EXPECT_EQ(tree.GetParent(a1), a);
  EXPECT_EQ(tree.GetIndex(a1), 1);

  // Freed nodes, children with their parents, answer nothing, also when their slots serve
  // new nodes.
  tree.SetRootNodeCount(0);
  EXPECT_EQ(tree.GetFirst(), 0u);
  for (TUltraNodeId old : {a, a0, a1, b, c})
    EXPECT_FALSE(tree.Model()->IsValid(old));
  tree.SetRootNodeCount(3);
  // New nodes made after the free do not revive the old ids: GetIndex gives -1, IndexOf an invalid
  // index and GetNodeData 0.
  for (TUltraNodeId old : {a, a0, a1, b, c}) {
    EXPECT_FALSE(tree.Model()->IsValid(old));
    EXPECT_EQ(tree.GetIndex(old), -1);
    EXPECT_FALSE(tree.IndexOf(old).isValid());
  }
  EXPECT_EQ(tree.GetNodeData(a1), 0);
}
