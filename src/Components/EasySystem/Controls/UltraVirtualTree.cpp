/*
 * Implements the virtual tree declared in the header: a QTreeView bound to a TUltraTreeModel, a
 * private delegate, and the encoding of the drag payload. The delegate fixes every row at
 * DefaultNodeHeight, applies the owner's font and colour, and shows hints. The tree's node calls
 * map between node ids and model indexes through the model (IndexOf, NodeOf), then use Qt's view,
 * header and selection model. Painting first lays out the rows and initialises the shown ones, so
 * the owner's callbacks run before Qt reads any cell. Drags serialise the selected ids with the
 * process id; drops are decoded again, placed against the row under the mouse, and passed to
 * OnDragOver and OnDragDrop.
 */
#include "Components/EasySystem/Controls/UltraVirtualTree.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelection>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

// ---- drag payload ----

const QString TUltraTreeDragData::MimeType = QStringLiteral("application/x-zyd-tree-nodes");

// Writes the process id, the source kind, the count and each id as 64 bits, in that order;
// FromMimeData reads the same order, so the two must change together. The returned object is
// handed to QDrag, which owns it from then on.
QMimeData *TUltraTreeDragData::ToMimeData() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << qint64(QCoreApplication::applicationPid()) << qint32(SourceKind) << qint32(Nodes.size());
  for (TUltraNodeId node : Nodes)
    out << quint64(node);
  auto *data = new QMimeData;
  data->setData(MimeType, bytes);
  return data;
}

// Gives none for null data, another format, a stream error, another process's pid, a negative
// count, or a count the bytes cannot hold. Example: a count of 3 needs 24 bytes of ids, so a
// 20-byte buffer is refused before anything is reserved.
std::optional<TUltraTreeDragData> TUltraTreeDragData::FromMimeData(const QMimeData *data) {
  if (!data || !data->hasFormat(MimeType))
    return std::nullopt;
  const QByteArray bytes = data->data(MimeType);
  QDataStream in(bytes);
  qint64 pid = 0;
  qint32 kind = 0, count = 0;
  in >> pid >> kind >> count;
  // Each id takes 8 bytes: a count the bytes cannot hold is damage.
  if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() || count < 0 ||
      qint64(count) * 8 > bytes.size())
    return std::nullopt;
  TUltraTreeDragData payload;
  payload.SourceKind = kind;
  // The count has already been bounded by the byte size at this point, so a damaged count cannot
  // force a huge reservation.
  payload.Nodes.reserve(count);
  for (qint32 i = 0; i < count; ++i) {
    quint64 node = 0;
    in >> node;
    payload.Nodes << node;
  }
  // A short read on any id sets the stream status, so a truncated payload yields none rather than
  // a partial list.
  if (in.status() != QDataStream::Ok)
    return std::nullopt;
  return payload;
}

// ---- the delegate: fixed row height, the owner's font and colour, hints ----

class TUltraTreeDelegate : public QStyledItemDelegate {
public:
  // Parenting the delegate to the tree makes Qt delete it with the tree. tree_ gives access to the
  // node mapping, the row height and the owner's callbacks.
  explicit TUltraTreeDelegate(TUltraVirtualTree *tree) : QStyledItemDelegate(tree), tree_(tree) {}

  // Set while the tree measures a column's width: only then are the cells asked (the
  // view asks every layout for a row's height, and that must not read a cell).
  bool measuringWidth = false;

  // Outside a width measurement the width is 0 and no cell data is read, so a layout only costs
  // the fixed height.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const int width = measuringWidth ? QStyledItemDelegate::sizeHint(option, index).width() : 0;
    return {width, tree_->DefaultNodeHeight()};
  }

  // For a tooltip, OnGetHint's text comes first. When that text is empty or the callback is
  // absent, the cell's own text is used, but only if it is wider than the text rectangle less both
  // margins. The method returns true even when no hint is shown, and an empty hint hides a tip
  // still open from another cell.
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    if (event->type() != QEvent::ToolTip)
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const TUltraNodeId node = tree_->NodeOf(index);
    QString hint;
    if (node != 0 && tree_->OnGetHint)
      hint = tree_->OnGetHint(tree_, node, index.column());
    if (hint.isEmpty() && node != 0) {
      // The option is filled exactly as for painting, so the measured font and text are the ones
      // OnPaintText chose.
      QStyleOptionViewItem cell = option;
      initStyleOption(&cell, index);
      const QStyle *style = cell.widget ? cell.widget->style() : QApplication::style();
      // The text margin QCommonStyle leaves on each side of an item's text.
      const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
      const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, cell.widget);
      // Example: with a margin of 3, a text rectangle 110 pixels wide leaves 104 pixels; a text
      // advancing 120 pixels does not fit, so the cell's text becomes the hint.
      if (cell.fontMetrics.horizontalAdvance(cell.text) > textRect.width() - 2 * margin)
        hint = cell.text;
    }
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(event->globalPos(), TUltraGraphicUtils::PlainHint(hint), view->viewport(),
                         view->visualRect(index));
    return true;
  }

protected:
  // Runs both for painting and for the hint measurement above. The owner's colour is written to
  // both Text and HighlightedText, so a selected row keeps it. Without OnPaintText, or for an
  // index with no node, the style's defaults stay. fontMetrics is rebuilt because the style
  // measures text with it, not with font.
  void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const TUltraNodeId node = tree_->NodeOf(index);
    if (!tree_->OnPaintText || node == 0)
      return;
    const bool selected = option->state & QStyle::State_Selected;
    QFont font = option->font;
    QColor color = option->palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    tree_->OnPaintText(tree_, node, index.column(), font, color);
    option->font = font;
    option->fontMetrics = QFontMetrics(font);
    option->palette.setColor(QPalette::Text, color);
    option->palette.setColor(QPalette::HighlightedText, color);
  }

private:
  TUltraVirtualTree *tree_;
};

// ---- the tree ----

TUltraVirtualTree::TUltraVirtualTree(QWidget *parent)
    : QTreeView(parent), model_(new TUltraTreeModel(this)),
      delegate_(new TUltraTreeDelegate(this)) {
  // Uniform heights let the view take every row's height from one row, which the delegate always
  // reports as DefaultNodeHeight.
  setUniformRowHeights(true);
  setVerticalScrollMode(ScrollPerPixel);
  setHorizontalScrollMode(ScrollPerPixel);
  setSelectionBehavior(SelectRows);
  setSelectionMode(SingleSelection);
  setAllColumnsShowFocus(true);
  setEditTriggers(NoEditTriggers);
  // A fixed scroll increment (Qt's own one follows the rows in view).
  verticalScrollBar()->setSingleStep(kScrollIncrement);
  horizontalScrollBar()->setSingleStep(kScrollIncrement);
  setItemDelegate(delegate_);
  setModel(model_);
  // Columns keep the widths SetColumns gives them; the last one is not stretched to fill the
  // viewport. Sort glyphs stay hidden until SetShowSortGlyphs turns them on.
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (OnHeaderClick)
      OnHeaderClick(this, section);
    // The header flips its own glyph on a click; the tree's sort state decides it.
    ApplySortIndicator();
  });
  // Drops are enabled on the viewport; the drag handlers below decide what is taken.
  viewport()->setAcceptDrops(true);
}

TUltraVirtualTree::~TUltraVirtualTree() = default;

// Widths are applied only after the model holds the columns, since the header has no sections to
// resize before then.
void TUltraVirtualTree::SetColumns(const QList<TUltraTreeColumn> &columns) {
  model_->SetColumns(columns);
  for (int i = 0; i < columns.size(); ++i)
    header()->resizeSection(i, columns[i].Width);
  ApplySortIndicator();
}

QString TUltraVirtualTree::ColumnText(int column) const {
  const auto &columns = model_->Columns();
  // A column out of range gives an empty string.
  return column >= 0 && column < columns.size() ? columns[column].Text : QString();
}

void TUltraVirtualTree::SetDefaultNodeHeight(int height) {
  nodeHeight_ = height;
  // The delayed layout asks the delegate again, so every row takes the new height.
  scheduleDelayedItemsLayout();
}

void TUltraVirtualTree::SetEditColumn(int column) {
  model_->SetEditColumn(column);
  // Any negative column switches in-place editing off altogether; otherwise F2 or a click on the
  // selected row opens the editor.
  setEditTriggers(column >= 0 ? EditTriggers(EditKeyPressed | SelectedClicked) : NoEditTriggers);
}

void TUltraVirtualTree::SetMultiSelect(bool value) {
  setSelectionMode(value ? ExtendedSelection : SingleSelection);
}

void TUltraVirtualTree::SetEmptyText(const QString &text) {
  emptyText_ = text;
  viewport()->update();
}

void TUltraVirtualTree::SetEmptyTextFont(const QFont &font) {
  emptyTextFont_ = font;
  emptyTextFontSet_ = true;
  viewport()->update();
}

void TUltraVirtualTree::SetDragSourceKind(int kind) {
  dragSourceKind_ = kind;
  // Kind 0 disables dragging, so a payload never carries 0 as its kind.
  setDragEnabled(kind != 0);
}

void TUltraVirtualTree::ReinitChildren(TUltraNodeId parent) {
  // Only the model's initialised marks are reset. The repaint then lets InitShownNodes
  // reinitialise just the rows in view, whatever the list's length.
  model_->ForgetChildrenInitialized(parent);
  viewport()->update();
}

bool TUltraVirtualTree::Expanded(TUltraNodeId node) const {
  const QModelIndex index = IndexOf(node);
  return index.isValid() && isExpanded(index);
}

void TUltraVirtualTree::SetExpanded(TUltraNodeId node, bool value) {
  const QModelIndex index = IndexOf(node);
  if (index.isValid())
    setExpanded(index, value);
}

// Steps in pre-order over the shown rows: the first child of an expanded parent, else the next
// sibling of the node or of its nearest ancestor that has one. Example: from the last child of the
// last root node, the climb reaches parent 0 and the walk returns 0.
TUltraNodeId TUltraVirtualTree::GetNextVisible(TUltraNodeId node) const {
  if (node == 0)
    return 0;
  if (ChildCount(node) > 0 && Expanded(node))
    return GetNode(node, 0);
  for (; node != 0; node = GetParent(node)) {
    const TUltraNodeId sibling = GetNode(GetParent(node), GetIndex(node) + 1);
    if (sibling != 0)
      return sibling;
  }
  return 0;
}

TUltraNodeId TUltraVirtualTree::GetNodeAt(const QPoint &pos) const {
  return NodeOf(indexAt(pos));
}

void TUltraVirtualTree::ScrollIntoView(TUltraNodeId node, bool center) {
  const QModelIndex index = IndexOf(node);
  if (index.isValid())
    scrollTo(index, center ? PositionAtCenter : EnsureVisible);
}

void TUltraVirtualTree::EditNode(TUltraNodeId node, int column) {
  const QModelIndex index = IndexOf(node, column);
  if (!index.isValid())
    return;
  setCurrentIndex(index);
  edit(index);
}

// ---- selection and focus ----

void TUltraVirtualTree::DeleteNode(TUltraNodeId node) {
  // The parent index and the row are read before the model frees the node, because neither can be
  // asked afterwards.
  if (!model_->IsValid(node))
    return;
  const QModelIndex parent = IndexOf(GetParent(node));
  const int row = GetIndex(node);
  model_->DeleteNode(node);
  // The parts of a range the row cut: one ends just above its place, the next begins there.
  const QItemSelection selection = selectionModel()->selection();
  // Example: rows 2–6 are selected and row 4 is deleted. Qt leaves the ranges 2–3 and 4–5, so
  // above points at 2–3 and below at 4–5. They are joined into one range, 2–5.
  qsizetype above = -1, below = -1;
  for (qsizetype i = 0; i < selection.size(); ++i) {
    const QItemSelectionRange &range = selection[i];
    if (range.parent() != parent)
      continue;
    if (range.bottom() == row - 1)
      above = i;
    else if (range.top() == row)
      below = i;
  }
  // Ranges are joined only when they span the same columns; otherwise the selection stays as Qt
  // left it.
  if (above < 0 || below < 0 || selection[above].left() != selection[below].left() ||
      selection[above].right() != selection[below].right())
    return;
  QItemSelection joined;
  joined.reserve(selection.size() - 1);
  for (qsizetype i = 0; i < selection.size(); ++i)
    if (i != above && i != below)
      joined.append(selection[i]);
  joined.append(QItemSelectionRange(selection[above].topLeft(), selection[below].bottomRight()));
  // The same rows: the selection model reports no change.
  selectionModel()->select(joined, QItemSelectionModel::ClearAndSelect);
}

void TUltraVirtualTree::SetFocusedNode(TUltraNodeId node) {
  // NoUpdate moves the focus without touching the selection. A node with no index clears the
  // current row.
  selectionModel()->setCurrentIndex(IndexOf(node), QItemSelectionModel::NoUpdate);
}

bool TUltraVirtualTree::Selected(TUltraNodeId node) const {
  const QModelIndex index = IndexOf(node);
  return index.isValid() && selectionModel()->isSelected(index);
}

void TUltraVirtualTree::SetSelected(TUltraNodeId node, bool value) {
  const QModelIndex index = IndexOf(node);
  if (index.isValid())
    selectionModel()->select(index,
                             (value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                 QItemSelectionModel::Rows);
}

void TUltraVirtualTree::SetSelectedNodes(const QList<TUltraNodeId> &nodes) {
  QModelIndexList rows;
  rows.reserve(nodes.size());
  for (TUltraNodeId node : nodes)
    if (const QModelIndex index = IndexOf(node); index.isValid())
      rows << index;
  // Neighbouring rows of one parent make one range, so a long selection stays a few ranges.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
    // Rows are grouped by parent, ordered by Qt's consistent comparison of the parent indexes,
    // then by row.
    return a.parent() != b.parent() ? a.parent() < b.parent() : a.row() < b.row();
  });
  QItemSelection selection;
  for (qsizetype i = 0; i < rows.size();) {
    qsizetype last = i;
    // A run grows while the rows share a parent and each is equal to or one past the last, which
    // also absorbs duplicates. Example: rows 3, 4, 4, 5 and 8 give the ranges 3–5 and 8.
    while (last + 1 < rows.size() && rows[last + 1].parent() == rows[i].parent() &&
           rows[last + 1].row() <= rows[last].row() + 1)
      ++last;
    selection.append(QItemSelectionRange(rows[i], rows[last]));
    i = last + 1;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<TUltraNodeId> TUltraVirtualTree::GetSelectedNodes() const {
  // selectedRows(0) gives one index per fully selected row. When all the rows are top level,
  // sorting by row is enough. When any row is nested, the model's ShownBefore orders rows across
  // parents.
  const QModelIndexList rows = selectionModel()->selectedRows(0);
  QList<TUltraNodeId> nodes;
  nodes.reserve(rows.size());
  bool flat = true;
  for (const QModelIndex &index : rows) {
    nodes << NodeOf(index);
    flat = flat && !index.parent().isValid();
  }
  if (flat)
    std::sort(nodes.begin(), nodes.end(),
              [this](TUltraNodeId a, TUltraNodeId b) { return GetIndex(a) < GetIndex(b); });
  else
    std::sort(nodes.begin(), nodes.end(),
              [this](TUltraNodeId a, TUltraNodeId b) { return model_->ShownBefore(a, b); });
  return nodes;
}

int TUltraVirtualTree::SelectedCount() const {
  // Counts the same fully selected rows that GetSelectedNodes returns.
  return int(selectionModel()->selectedRows(0).size());
}

// ---- sorting ----

void TUltraVirtualTree::SetSortColumn(int column) {
  sortColumn_ = column;
  ApplySortIndicator();
}

void TUltraVirtualTree::SetSortDirection(TUltraSortDirection direction) {
  sortDirection_ = direction;
  ApplySortIndicator();
}

void TUltraVirtualTree::SetShowSortGlyphs(bool value) {
  header()->setSortIndicatorShown(value);
  ApplySortIndicator();
}

void TUltraVirtualTree::ApplySortIndicator() {
  // A sort column of -1 clears the header's indicator. The glyph is painted only while
  // ShowSortGlyphs is set.
  header()->setSortIndicator(sortColumn_, sortDirection_ == TUltraSortDirection::sdAscending
                                              ? Qt::AscendingOrder
                                              : Qt::DescendingOrder);
}

// ---- geometry ----

int TUltraVirtualTree::OffsetX() const {
  // Scroll bar values are not negative, so an offset is zero or less: scrolling 40 pixels down
  // gives OffsetY -40.
  return -horizontalScrollBar()->value();
}

int TUltraVirtualTree::OffsetY() const {
  return -verticalScrollBar()->value();
}

void TUltraVirtualTree::SetOffsetX(int value) {
  // A positive value asks for a negative position, which the scroll bar clamps to its minimum.
  horizontalScrollBar()->setValue(-value);
}

void TUltraVirtualTree::SetOffsetY(int value) {
  verticalScrollBar()->setValue(-value);
}

int TUltraVirtualTree::TotalHeight() const {
  // Only parents are looked into, so a flat list costs one pass over its rows.
  qint64 rows = 0;
  // The walk uses an explicit stack starting at the root 0. It counts every child of each parent
  // it visits and descends only into expanded parents that have children.
  std::vector<TUltraNodeId> parents{0};
  while (!parents.empty()) {
    const TUltraNodeId parent = parents.back();
    parents.pop_back();
    const int count = ChildCount(parent);
    rows += count;
    for (int i = 0; i < count; ++i) {
      const TUltraNodeId child = GetNode(parent, i);
      if (ChildCount(child) > 0 && Expanded(child))
        parents.push_back(child);
    }
  }
  // The product is computed in 64 bits and clamped: 200 million rows of 18 pixels is 3.6 billion,
  // beyond int, so the result is INT_MAX.
  return int(std::min<qint64>(rows * nodeHeight_, INT_MAX));
}

int TUltraVirtualTree::TotalWidth() const {
  // The header's length is the sum of its visible sections.
  return header()->length();
}

QSize TUltraVirtualTree::ClientSize() const {
  return viewport()->size();
}

// ---- painting and input ----

void TUltraVirtualTree::InitShownNodes() {
  const int height = viewport()->height();
  // Starts at the row under the viewport's top left and stops at the first row that begins below
  // the bottom edge, initialising each row on the way. Going through the model lets OnInitNode set
  // child counts before Qt reads them.
  QModelIndex index = indexAt(QPoint(0, 0));
  while (index.isValid() && visualRect(index).top() < height) {
    model_->InitNode(NodeOf(index));
    index = indexBelow(index);
  }
}

void TUltraVirtualTree::paintEvent(QPaintEvent *event) {
  // Initialising may change counts: that has to happen before the view walks its rows.
  executeDelayedItemsLayout();
  InitShownNodes();
  QTreeView::paintEvent(event);
  // The text is drawn over Qt's painting and only when there are no root rows.
  if (emptyText_.isEmpty() || RootNodeCount() > 0)
    return;
  QPainter painter(viewport());
  painter.setFont(emptyTextFontSet_ ? emptyTextFont_ : font());
  painter.setPen(QColor(128, 128, 128));
  painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, emptyText_);
}

void TUltraVirtualTree::focusInEvent(QFocusEvent *event) {
  const bool focused = currentIndex().isValid();
  // The current index is read before Qt's handler, because that handler is where the first row
  // would become current.
  QTreeView::focusInEvent(event);
  // Qt makes the first row current when focus comes to a view without a current row; a
  // command for the focused node would then act on a row nobody chose.
  if (!focused && currentIndex().isValid())
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void TUltraVirtualTree::mousePressEvent(QMouseEvent *event) {
  // The clicked row is selected before Qt handles the press, so a context menu opened from it acts
  // on that row. A row that is already selected keeps the whole multi-selection.
  if (event->button() == Qt::RightButton) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && !selectionModel()->isSelected(index))
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
  }
  QTreeView::mousePressEvent(event);
}

void TUltraVirtualTree::SetHandColumns(QList<int> columns) {
  handColumns_ = std::move(columns);
  // An empty list leaves mouse tracking as it was; mouseMoveEvent then leaves the cursor alone.
  if (!handColumns_.isEmpty())
    viewport()->setMouseTracking(true);
}

void TUltraVirtualTree::mouseMoveEvent(QMouseEvent *event) {
  if (!handColumns_.isEmpty()) {
    const QModelIndex index = indexAt(event->position().toPoint());
    viewport()->setCursor(index.isValid() && handColumns_.contains(index.column())
                              ? Qt::PointingHandCursor
                              : Qt::ArrowCursor);
  }
  QTreeView::mouseMoveEvent(event);
}

bool TUltraVirtualTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
  // Every edit request passes here, whether from a trigger or from EditNode. OnEditing can refuse
  // it, and the index of an editor that did open is kept for closeEditor.
  if (OnEditing && index.isValid() && !OnEditing(this, NodeOf(index), index.column()))
    return false;
  const bool started = QTreeView::edit(index, trigger, event);
  if (started)
    editIndex_ = index;
  return started;
}

void TUltraVirtualTree::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
  // The index is taken and cleared before Qt closes the editor. Being persistent, it still points
  // at the right cell after rows above it move. Only RevertModelCache, the hint sent for Esc,
  // counts as a cancel.
  const QPersistentModelIndex edited = editIndex_;
  editIndex_ = QPersistentModelIndex();
  QTreeView::closeEditor(editor, hint);
  if (hint == QAbstractItemDelegate::RevertModelCache && edited.isValid() && OnEditCancelled)
    OnEditCancelled(this, NodeOf(edited), edited.column());
}

void TUltraVirtualTree::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                    const QList<int> &roles) {
  // Qt would load the changed cells into an open editor and lose what the user typed.
  if (state() == EditingState) {
    // The rows are still repainted, so the cells around the editor show the new data.
    viewport()->update();
    return;
  }
  QTreeView::dataChanged(topLeft, bottomRight, roles);
}

int TUltraVirtualTree::CellWidth(const QModelIndex &index) const {
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // The flag lets sizeHint compute a real width for this one call. It is reset straight after, so
  // layouts go back to reading the height only.
  delegate_->measuringWidth = true;
  const int width = delegate_->sizeHint(option, index).width();
  delegate_->measuringWidth = false;
  return width;
}

int TUltraVirtualTree::sizeHintForColumn(int column) const {
  // Qt's column sizing, such as a double-click on a header divider, measures cells through
  // sizeHint, so the flag is raised around it.
  delegate_->measuringWidth = true;
  const int width = QTreeView::sizeHintForColumn(column);
  delegate_->measuringWidth = false;
  return width;
}

// ---- drag and drop ----

TUltraTreeDragData TUltraVirtualTree::DragData() const {
  TUltraTreeDragData payload;
  payload.SourceKind = dragSourceKind_;
  payload.Nodes = GetSelectedNodes();
  return payload;
}

void TUltraVirtualTree::startDrag(Qt::DropActions supportedActions) {
  const TUltraTreeDragData payload = DragData();
  // This replaces Qt's own drag, so the payload is node ids rather than Qt's item data. With
  // nothing selected no drag starts. exec runs a nested event loop until the drop ends.
  if (payload.Nodes.isEmpty())
    return;
  auto *drag = new QDrag(this);
  drag->setMimeData(payload.ToMimeData());
  drag->exec(supportedActions);
}

TUltraDropInfo TUltraVirtualTree::DropInfo(const QDropEvent *event) const {
  TUltraDropInfo info;
  info.Data = event->mimeData();
  // Payload is none for a drag from another program or in another format.
  info.Payload = TUltraTreeDragData::FromMimeData(info.Data);
  info.Pos = event->position().toPoint();
  info.Source = event->source();
  const QModelIndex index = indexAt(info.Pos);
  if (index.isValid()) {
    info.Node = NodeOf(index);
    const QRect row = visualRect(index);
    // Example: an 18-pixel row has a quarter of 4. Offsets 0–3 are above, 14–17 below, and 4–13 on
    // the node. Outside any row, Node stays 0 and Mode stays dmNowhere.
    const int quarter = row.height() / 4;
    if (info.Pos.y() < row.top() + quarter)
      info.Mode = TUltraDropMode::dmAbove;
    else if (info.Pos.y() > row.bottom() - quarter)
      info.Mode = TUltraDropMode::dmBelow;
    else
      info.Mode = TUltraDropMode::dmOnNode;
  }
  return info;
}

void TUltraVirtualTree::dragEnterEvent(QDragEnterEvent *event) {
  // Interest is shown for the whole drag; each move then says whether a drop is taken.
  if (!OnDragOver) {
    // Without OnDragOver the drag is refused at entry, so Qt sends no moves and no drop.
    event->ignore();
    return;
  }
  // The entry is accepted, and the first position is then checked at once rather than waiting for
  // a move.
  event->accept();
  dragMoveEvent(event);
}

void TUltraVirtualTree::dragMoveEvent(QDragMoveEvent *event) {
  if (OnDragOver && OnDragOver(this, DropInfo(event)))
    event->acceptProposedAction();
  else
    event->ignore();
  const QPoint pos = event->position().toPoint();
  // Qt's auto-scroll starts near the top or bottom edge, whether the drop would be taken or not.
  if (pos.y() < autoScrollMargin() || pos.y() > viewport()->height() - autoScrollMargin())
    startAutoScroll();
}

void TUltraVirtualTree::dropEvent(QDropEvent *event) {
  // Auto-scroll stops first, so the view does not move under the drop position.
  stopAutoScroll();
  const TUltraDropInfo info = DropInfo(event);
  // OnDragOver is asked again, so a drop at a place it refuses is never delivered to OnDragDrop.
  if (!OnDragOver || !OnDragOver(this, info)) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (OnDragDrop)
    OnDragDrop(this, info);
}
