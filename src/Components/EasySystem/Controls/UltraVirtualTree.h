#pragma once

// The virtual tree and list of the windows: a QTreeView over a TUltraTreeModel whose
// counts the owner sets and whose cells it answers through events when they are shown.
// Uniform row heights (DefaultNodeHeight), per-pixel scrolling, full-row selection.
//
// - Nodes are addressed by id (TUltraNodeId, see UltraTreeModel.h) or by position (the
//   index-th child of a parent; 0 is the invisible root). A node is initialised
//   (OnInitNode) just before it is first painted, or when one of its cells is asked for;
//   get-text, get-image-index and paint-text are asked only for cells being painted.
// - Sorting is the owner's three-way compare (OnCompareNodes) run by SortTree: stable,
//   ascending puts a node first when the compare is negative, descending when positive.
//   A compare that throws leaves the order. Selection and focus follow the nodes.
// - The header shows the sort glyph of SortColumn and SortDirection when ShowSortGlyphs
//   is set; a left click on a header section fires OnHeaderClick (nothing sorts by
//   itself).
// - A right click on a row that is not selected selects it (and focuses it) before the
//   context-menu event.
// - Only the user (a click, a key) or the owner (SetFocusedNode) focuses a node: focus
//   that comes to the tree (a tab, a closed menu or dialog) leaves it without a focused
//   node when it had none, where Qt would make the first row current.
// - Dragging the selected rows carries TUltraTreeDragData: the tree's DragSourceKind and
//   the node ids in shown order. Drops are offered to OnDragOver and given to OnDragDrop
//   with the node under the mouse and the drag's source widget (none for a drag from
//   another program).
// - OnEditing may keep a cell of the edit column from being edited.
// - An empty tree paints EmptyText word-wrapped in grey, 16 pixels in from the top left.
// - A cell's hint is OnGetHint's text, else the cell's text when it does not fit.
// - Rows changed through InvalidateNode or ReinitNode are repainted once per event-loop
//   pass; an open in-place editor keeps what the user typed meanwhile. ReinitChildren
//   repaints only what is shown, at a cost that does not grow with the list.
// - Offsets follow the design's sign: OffsetY is minus the pixels scrolled down.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraTreeModel.h"

#include <QHeaderView>
#include <QTreeView>
#include <functional>
#include <optional>

class QMimeData;
class TUltraTreeDelegate;

// What a drag from a tree carries: the kind of tree it came from (DragSourceKind) and the
// dragged nodes in shown order. Only this process reads it back: ids mean nothing
// elsewhere.
struct TUltraTreeDragData {
  static const QString MimeType;
  int SourceKind = 0;
  QList<TUltraNodeId> Nodes;

  QMimeData *ToMimeData() const;
  // None when the data holds no payload of this process.
  static std::optional<TUltraTreeDragData> FromMimeData(const QMimeData *data);
};

enum class TUltraDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };

struct TUltraDropInfo {
  const QMimeData *Data = nullptr;
  std::optional<TUltraTreeDragData> Payload;       // a drag from one of our trees
  TUltraNodeId Node = 0;                           // the node under the mouse, 0 for none
  TUltraDropMode Mode = TUltraDropMode::dmNowhere; // the upper or lower quarter of a row
  QPoint Pos;                                      // in the viewport
  QObject *Source = nullptr;                       // the drag's source widget, when known
};

class TUltraVirtualTree : public QTreeView {
  Q_OBJECT
public:
  explicit TUltraVirtualTree(QWidget *parent = nullptr);
  ~TUltraVirtualTree() override;

  // The pixels an arrow of a scroll bar moves.
  static constexpr int kScrollIncrement = 20;

  TUltraTreeModel *Model() const { return model_; }
  using QAbstractItemView::edit;

  // ---- columns, rows, look ----
  void SetColumns(const QList<TUltraTreeColumn> &columns);
  int ColumnCount() const { return int(model_->Columns().size()); }
  QString ColumnText(int column) const;
  void SetColumnText(int column, const QString &text) { model_->SetColumnText(column, text); }
  int DefaultNodeHeight() const { return nodeHeight_; }
  void SetDefaultNodeHeight(int height);
  // Check boxes in the first column.
  bool CheckBoxes() const { return model_->CheckColumn() == 0; }
  void SetCheckBoxes(bool value) { model_->SetCheckColumn(value ? 0 : -1); }
  // The column the user may edit in place (F2, or a click on the selected row); -1 none.
  int EditColumn() const { return model_->EditColumn(); }
  void SetEditColumn(int column);
  bool MultiSelect() const { return selectionMode() == ExtendedSelection; }
  void SetMultiSelect(bool value);
  // The mouse cursor is the hand over the cells of these columns, in any row, and the
  // arrow elsewhere (the viewport then tracks the mouse).
  void SetHandColumns(QList<int> columns);
  void SetImages(const QList<QPixmap> &images) { model_->SetImages(images); }
  QString EmptyText() const { return emptyText_; }
  void SetEmptyText(const QString &text);
  void SetEmptyTextFont(const QFont &font);
  // Rows can be dragged when the kind is not 0.
  int DragSourceKind() const { return dragSourceKind_; }
  void SetDragSourceKind(int kind);
  // What a drag of the selected rows carries.
  TUltraTreeDragData DragData() const;

  // ---- nodes ----
  int RootNodeCount() const { return model_->ChildCount(0); }
  void SetRootNodeCount(int count) { model_->SetChildCount(0, count); }
  int ChildCount(TUltraNodeId node) const { return model_->ChildCount(node); }
  void SetChildCount(TUltraNodeId node, int count) { model_->SetChildCount(node, count); }
  void Clear() { model_->Clear(); }
  // One new, uninitialised row at Index of the parent (0 to its child count), the later rows
  // moving down; its node. The other rows keep their selection and focus; the new one has
  // neither.
  TUltraNodeId InsertNode(TUltraNodeId parent, int index) {
    return model_->InsertChild(parent, index);
  }
  // Frees the node and its subtree, the later rows moving up. The other rows keep their
  // selection, in no more ranges than before: Qt leaves a selected range cut in two around
  // the removed row, and the parts are joined again. A focused node that goes leaves the
  // focus on a neighbour (Qt's choice).
  void DeleteNode(TUltraNodeId node);
  TUltraNodeId GetNode(TUltraNodeId parent, int index) const {
    return model_->Child(parent, index);
  }
  TUltraNodeId GetParent(TUltraNodeId node) const { return model_->Parent(node); }
  int GetIndex(TUltraNodeId node) const { return model_->Index(node); }
  qint64 GetNodeData(TUltraNodeId node) const { return model_->NodeData(node); }
  void SetNodeData(TUltraNodeId node, qint64 value) { model_->SetNodeData(node, value); }
  Qt::CheckState CheckState(TUltraNodeId node) const { return model_->CheckState(node); }
  void SetCheckState(TUltraNodeId node, Qt::CheckState state) {
    model_->SetCheckState(node, state);
  }
  void ReinitNode(TUltraNodeId node, bool recursive) { model_->ReinitNode(node, recursive); }
  void InvalidateNode(TUltraNodeId node) { model_->InvalidateNode(node); }
  // Every child of the parent asks OnInitNode again when next shown, and the shown rows are
  // repainted: for a long list whose rows may all have changed (ReinitNode row by row tells
  // the view of a range it walks row by row).
  void ReinitChildren(TUltraNodeId parent);
  QString GetText(TUltraNodeId node, int column) { return model_->GetText(node, column); }
  bool Expanded(TUltraNodeId node) const;
  void SetExpanded(TUltraNodeId node, bool value);

  // Walks in shown order: every node (GetFirst, GetNext), or only those not hidden in a
  // collapsed parent (GetFirstVisible, GetNextVisible).
  TUltraNodeId GetFirst() const { return model_->GetFirst(); }
  TUltraNodeId GetNext(TUltraNodeId node) const { return model_->GetNext(node); }
  TUltraNodeId GetFirstVisible() const { return model_->GetFirst(); }
  TUltraNodeId GetNextVisible(TUltraNodeId node) const;

  // The node of a row at a viewport point; 0 for none.
  TUltraNodeId GetNodeAt(const QPoint &pos) const;
  // The width the cell's content takes as the tree paints it: its picture, its text in the
  // cell's font and the style's margins (without the row's indentation).
  int CellWidth(const QModelIndex &index) const;
  QModelIndex IndexOf(TUltraNodeId node, int column = 0) const {
    return model_->IndexOf(node, column);
  }
  TUltraNodeId NodeOf(const QModelIndex &index) const { return model_->NodeOf(index); }
  void ScrollIntoView(TUltraNodeId node, bool center);
  // Opens the in-place editor on a cell of the edit column.
  void EditNode(TUltraNodeId node, int column);

  // ---- selection and focus ----
  TUltraNodeId FocusedNode() const { return NodeOf(currentIndex()); }
  void SetFocusedNode(TUltraNodeId node);
  bool Selected(TUltraNodeId node) const;
  void SetSelected(TUltraNodeId node, bool value);
  // Selects exactly these nodes, in one change of the selection.
  void SetSelectedNodes(const QList<TUltraNodeId> &nodes);
  // In shown order.
  QList<TUltraNodeId> GetSelectedNodes() const;
  int SelectedCount() const;

  // ---- sorting ----
  int SortColumn() const { return sortColumn_; }
  void SetSortColumn(int column);
  TUltraSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TUltraSortDirection direction);
  bool ShowSortGlyphs() const { return header()->isSortIndicatorShown(); }
  void SetShowSortGlyphs(bool value);
  bool SortTree(int column, TUltraSortDirection direction, bool doInit) {
    return model_->SortTree(column, direction, doInit);
  }

  // ---- geometry, in pixels ----
  int OffsetX() const;
  int OffsetY() const;
  void SetOffsetX(int value);
  void SetOffsetY(int value);
  // Every row not hidden in a collapsed parent, DefaultNodeHeight each.
  int TotalHeight() const;
  // The visible columns side by side.
  int TotalWidth() const;
  QSize ClientSize() const;

  // ---- events (empty: not called) ----
  std::function<void(TUltraVirtualTree *sender, TUltraNodeId parent, TUltraNodeId node)> OnInitNode;
  std::function<QString(TUltraVirtualTree *sender, TUltraNodeId node, int column)> OnGetText;
  // An index into the tree's images; -1 for none.
  std::function<int(TUltraVirtualTree *sender, TUltraNodeId node, int column)> OnGetImageIndex;
  std::function<QString(TUltraVirtualTree *sender, TUltraNodeId node, int column)> OnGetHint;
  // Font and colour of a cell's text, preset to the tree's (the highlighted text colour
  // on a selected row); the colour set is used selected or not.
  std::function<void(TUltraVirtualTree *sender, TUltraNodeId node, int column, QFont &font,
                     QColor &color)>
      OnPaintText;
  std::function<int(TUltraVirtualTree *sender, TUltraNodeId node1, TUltraNodeId node2, int column,
                    TUltraSortDirection direction)>
      OnCompareNodes;
  // The user changed the node's check box.
  std::function<void(TUltraVirtualTree *sender, TUltraNodeId node)> OnChecked;
  std::function<void(TUltraVirtualTree *sender, TUltraNodeId node, int column, const QString &text)>
      OnNewText;
  // Whether the editor may open on the cell; without it every cell of EditColumn may.
  std::function<bool(TUltraVirtualTree *sender, TUltraNodeId node, int column)> OnEditing;
  // The user left the in-place editor with Esc.
  std::function<void(TUltraVirtualTree *sender, TUltraNodeId node, int column)> OnEditCancelled;
  std::function<void(TUltraVirtualTree *sender, int column)> OnHeaderClick;
  // Answers whether a drop would be taken; without it nothing is.
  std::function<bool(TUltraVirtualTree *sender, const TUltraDropInfo &info)> OnDragOver;
  std::function<void(TUltraVirtualTree *sender, const TUltraDropInfo &info)> OnDragDrop;

protected:
  void paintEvent(QPaintEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
  void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
  int sizeHintForColumn(int column) const override;
  void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                   const QList<int> &roles = {}) override;

private:
  // Initialises the rows the viewport is about to show.
  void InitShownNodes();
  TUltraDropInfo DropInfo(const QDropEvent *event) const;
  void ApplySortIndicator();

  TUltraTreeModel *model_;
  TUltraTreeDelegate *delegate_;
  int nodeHeight_ = 18;
  int sortColumn_ = -1;
  TUltraSortDirection sortDirection_ = TUltraSortDirection::sdAscending;
  QPersistentModelIndex editIndex_;
  QString emptyText_;
  QFont emptyTextFont_;
  bool emptyTextFontSet_ = false;
  int dragSourceKind_ = 0;
  QList<int> handColumns_;
};
