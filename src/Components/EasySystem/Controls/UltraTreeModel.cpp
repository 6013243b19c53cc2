/*
 * Keeps a tree of node records in one vector of slots and serves it to Qt views as a
 * QAbstractItemModel. Freed slots go on a free list for reuse, and a per-slot generation in the
 * id's high half makes stale ids fail SlotOf. Count changes are wrapped in begin/end insert or
 * remove calls, and the slots are freed only afterwards. Cell text, images and first-time
 * initialisation are pulled from the tree's event handlers. InvalidateNode queues slots that a
 * single posted FlushChanges turns into grouped dataChanged signals. SortTree sorts copies of the
 * child lists, then applies them in one layout change.
 */
#include "Components/EasySystem/Controls/UltraTreeModel.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"

#include <QHash>
#include <algorithm>
#include <exception>

// Slot 0 is the root and is marked used, so nodes_ is never empty and the first real node gets
// slot 1.
TUltraTreeModel::TUltraTreeModel(TUltraVirtualTree *tree) : QAbstractItemModel(tree), tree_(tree) {
  nodes_.emplace_back();
  nodes_[0].Used = true;
}

TUltraTreeModel::~TUltraTreeModel() = default;

// ---- columns ----

void TUltraTreeModel::SetColumns(const QList<TUltraTreeColumn> &columns) {
  // With the same column count, only the header is refreshed; any other count resets the whole
  // model, since the views' column layout changes. Two empty lists emit nothing.
  if (columns.size() == columns_.size()) {
    columns_ = columns;
    if (!columns_.isEmpty())
      emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
    return;
  }
  beginResetModel();
  columns_ = columns;
  endResetModel();
}

void TUltraTreeModel::SetColumnText(int column, const QString &text) {
  if (column < 0 || column >= columns_.size())
    return;
  columns_[column].Text = text;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// Invalidating the root queues every node, so each row repaints with or without a check box.
void TUltraTreeModel::SetCheckColumn(int column) {
  checkColumn_ = column;
  InvalidateNode(0);
}

void TUltraTreeModel::SetEditColumn(int column) {
  editColumn_ = column;
}

// ---- nodes ----

qint64 TUltraTreeModel::SlotOf(TUltraNodeId node) const {
  // An id whose slot is 0 but whose high half is set, a slot past the end, a freed slot, or a
  // reused slot with a newer generation all give -1. For example, slot 5 at generation 1 has the
  // id 0x100000005; once freed, the generation becomes 2 and that id no longer matches.
  if (node == 0)
    return 0;
  const quint32 slot = NodeSlot(node);
  if (slot == 0 || slot >= nodes_.size())
    return -1;
  const TNode &n = nodes_[slot];
  return n.Used && n.Gen == quint32(node >> 32) ? qint64(slot) : -1;
}

// The root maps to the invalid index that Qt uses for top-level rows.
QModelIndex TUltraTreeModel::ParentIndex(quint32 slot) const {
  return slot == 0 ? QModelIndex() : createIndex(nodes_[slot].Row, 0, quintptr(IdOf(slot)));
}

// The new slot is appended to the parent's list. InsertChild then moves it to its row;
// SetChildCount appends in order, so it needs no move.
quint32 TUltraTreeModel::NewNode(quint32 parent, int row) {
  quint32 slot;
  if (freeSlots_.empty()) {
    slot = quint32(nodes_.size());
    nodes_.emplace_back();
  } else {
    // The most recently freed slot is reused first. Its Gen was already advanced by FreeSlots, so
    // the new id differs from every earlier id of that slot.
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  TNode &n = nodes_[slot];
  n.Used = true;
  n.Initialized = false;
  n.Check = Qt::Unchecked;
  n.Parent = parent;
  n.Row = row;
  n.Data = 0;
  nodes_[parent].Children.push_back(slot);
  return slot;
}

// Post-order: descendants come before the node, so the node itself is last in out. The recursion
// is as deep as the tree.
void TUltraTreeModel::CollectSubtree(quint32 slot, std::vector<quint32> &out) const {
  for (quint32 child : nodes_[slot].Children)
    CollectSubtree(child, out);
  out.push_back(slot);
}

int TUltraTreeModel::ChildCount(TUltraNodeId parent) const {
  const qint64 slot = SlotOf(parent);
  return slot < 0 ? 0 : int(nodes_[slot].Children.size());
}

void TUltraTreeModel::SetChildCount(TUltraNodeId parent, int count) {
  const qint64 p = SlotOf(parent);
  if (p < 0)
    return;
  // A negative count is taken as 0. structureChanges_ rises only on a real change, which lets
  // SortTree detect owners that resize during its compares.
  count = std::max(count, 0);
  const int old = int(nodes_[p].Children.size());
  if (count != old)
    ++structureChanges_;
  if (count > old) {
    beginInsertRows(ParentIndex(quint32(p)), old, count - 1);
    const size_t added = size_t(count - old);
    // Only the slots that the free list cannot supply need room at the end of nodes_.
    if (added > freeSlots_.size())
      nodes_.reserve(nodes_.size() + added - freeSlots_.size());
    nodes_[p].Children.reserve(count);
    for (int row = old; row < count; ++row)
      NewNode(quint32(p), row);
    endInsertRows();
  } else if (count < old) {
    std::vector<quint32> removed;
    // The removed ids keep resolving until endRemoveRows has returned; their slots are freed only
    // after it.
    beginRemoveRows(ParentIndex(quint32(p)), count, old - 1);
    for (int row = count; row < old; ++row)
      CollectSubtree(nodes_[p].Children[row], removed);
    nodes_[p].Children.resize(count);
    endRemoveRows();
    FreeSlots(removed);
  }
}

TUltraNodeId TUltraTreeModel::InsertChild(TUltraNodeId parent, int index) {
  const qint64 p = SlotOf(parent);
  if (p < 0 || index < 0 || index > int(nodes_[p].Children.size()))
    return 0;
  ++structureChanges_;
  beginInsertRows(ParentIndex(quint32(p)), index, index);
  const quint32 slot = NewNode(quint32(p), index);
  std::vector<quint32> &children = nodes_[p].Children;
  // With children [a,b,c] and index 1, NewNode gives [a,b,c,n] and the rotate gives [a,n,b,c].
  // Then b and c are renumbered to rows 2 and 3, while n already holds row 1.
  std::rotate(children.begin() + index, children.end() - 1, children.end());
  RenumberChildren(quint32(p), index + 1);
  endInsertRows();
  return IdOf(slot);
}

void TUltraTreeModel::DeleteNode(TUltraNodeId node) {
  const qint64 slot = SlotOf(node);
  // Refuses the root as well as unknown ids.
  if (slot <= 0)
    return;
  const quint32 p = nodes_[slot].Parent;
  const int row = nodes_[slot].Row;
  ++structureChanges_;
  std::vector<quint32> removed;
  beginRemoveRows(ParentIndex(p), row, row);
  CollectSubtree(quint32(slot), removed);
  // The parent's list and the later rows are updated inside the begin/end pair, so the view sees a
  // consistent tree when endRemoveRows runs.
  nodes_[p].Children.erase(nodes_[p].Children.begin() + row);
  RenumberChildren(p, row);
  endRemoveRows();
  FreeSlots(removed);
}

void TUltraTreeModel::FreeSlots(const std::vector<quint32> &freed) {
  for (quint32 slot : freed) {
    TNode &n = nodes_[slot];
    n.Used = false;
    // The generation skips 0 when it wraps, so it stays 1 or more like a new record's.
    n.Gen = n.Gen + 1 == 0 ? 1 : n.Gen + 1;
    // Swapping with an empty vector releases the capacity, not just the elements.
    std::vector<quint32>().swap(n.Children);
    freeSlots_.push_back(slot);
  }
}

void TUltraTreeModel::RenumberChildren(quint32 parent, int row) {
  const std::vector<quint32> &children = nodes_[parent].Children;
  for (size_t i = size_t(row); i < children.size(); ++i)
    nodes_[children[i]].Row = qint32(i);
}

TUltraNodeId TUltraTreeModel::Child(TUltraNodeId parent, int index) const {
  const qint64 p = SlotOf(parent);
  if (p < 0 || index < 0 || index >= int(nodes_[p].Children.size()))
    return 0;
  return IdOf(nodes_[p].Children[index]);
}

TUltraNodeId TUltraTreeModel::Parent(TUltraNodeId node) const {
  const qint64 slot = SlotOf(node);
  return slot <= 0 ? 0 : IdOf(nodes_[slot].Parent);
}

int TUltraTreeModel::Index(TUltraNodeId node) const {
  const qint64 slot = SlotOf(node);
  return slot <= 0 ? -1 : nodes_[slot].Row;
}

// Pre-order walk: the first child if there is one. Otherwise the next sibling of the node or of
// its nearest ancestor that has one. After the last node it reaches the root and returns 0.
TUltraNodeId TUltraTreeModel::GetNext(TUltraNodeId node) const {
  qint64 slot = SlotOf(node);
  if (slot <= 0)
    return 0;
  if (!nodes_[slot].Children.empty())
    return IdOf(nodes_[slot].Children.front());
  while (slot != 0) {
    const TNode &n = nodes_[slot];
    const auto &siblings = nodes_[n.Parent].Children;
    if (size_t(n.Row) + 1 < siblings.size())
      return IdOf(siblings[n.Row + 1]);
    slot = n.Parent;
  }
  return 0;
}

bool TUltraTreeModel::ShownBefore(TUltraNodeId a, TUltraNodeId b) const {
  // Rows from the top node down; an ancestor comes before its descendants.
  const auto path = [this](TUltraNodeId node) {
    std::vector<qint32> rows;
    for (qint64 slot = SlotOf(node); slot > 0; slot = nodes_[slot].Parent)
      rows.push_back(nodes_[slot].Row);
    std::reverse(rows.begin(), rows.end());
    return rows;
  };
  // The row paths are compared lexicographically, so [0] comes before [0,3], which comes before
  // [1]. Unknown ids and the root give an empty path and come before any live node; equal paths
  // give false.
  return path(a) < path(b);
}

qint64 TUltraTreeModel::NodeData(TUltraNodeId node) const {
  const qint64 slot = SlotOf(node);
  return slot <= 0 ? 0 : nodes_[slot].Data;
}

void TUltraTreeModel::SetNodeData(TUltraNodeId node, qint64 value) {
  const qint64 slot = SlotOf(node);
  if (slot > 0)
    nodes_[slot].Data = value;
}

Qt::CheckState TUltraTreeModel::CheckState(TUltraNodeId node) const {
  const qint64 slot = SlotOf(node);
  return slot <= 0 ? Qt::Unchecked : Qt::CheckState(nodes_[slot].Check);
}

// An unchanged state queues no repaint.
void TUltraTreeModel::SetCheckState(TUltraNodeId node, Qt::CheckState state) {
  const qint64 slot = SlotOf(node);
  if (slot <= 0 || nodes_[slot].Check == state)
    return;
  nodes_[slot].Check = quint8(state);
  InvalidateNode(node);
}

bool TUltraTreeModel::IsInitialized(TUltraNodeId node) const {
  const qint64 slot = SlotOf(node);
  return slot > 0 && nodes_[slot].Initialized;
}

// Slot 0 and nodes already initialised return at once. A top node's handler receives parent id 0.
void TUltraTreeModel::InitSlot(quint32 slot) {
  if (slot == 0 || nodes_[slot].Initialized)
    return;
  // Marked first: the owner's handler may ask for the node's cells.
  nodes_[slot].Initialized = true;
  if (tree_->OnInitNode)
    tree_->OnInitNode(tree_, IdOf(nodes_[slot].Parent), IdOf(slot));
}

void TUltraTreeModel::InitNode(TUltraNodeId node) {
  const qint64 slot = SlotOf(node);
  if (slot > 0)
    InitSlot(quint32(slot));
}

void TUltraTreeModel::ReinitNode(TUltraNodeId node, bool recursive) {
  const qint64 slot = SlotOf(node);
  if (slot < 0)
    return;
  std::vector<quint32> subtree;
  // Reinitialising the root always covers the whole tree. The root itself is skipped, because it
  // has no cells.
  if (recursive || slot == 0)
    CollectSubtree(quint32(slot), subtree);
  else
    subtree.push_back(quint32(slot));
  for (quint32 s : subtree)
    if (s != 0) {
      nodes_[s].Initialized = false;
      InvalidateNode(IdOf(s));
    }
}

void TUltraTreeModel::ForgetChildrenInitialized(TUltraNodeId parent) {
  const qint64 slot = SlotOf(parent);
  if (slot < 0)
    return;
  for (quint32 child : nodes_[slot].Children)
    nodes_[child].Initialized = false;
}

void TUltraTreeModel::InvalidateNode(TUltraNodeId node) {
  const qint64 slot = SlotOf(node);
  if (slot < 0)
    return;
  // CollectSubtree(0) ends with the root, so removing its last element leaves every live node.
  if (slot == 0) {
    std::vector<quint32> all;
    CollectSubtree(0, all);
    all.pop_back(); // the root itself
    dirty_.insert(dirty_.end(), all.begin(), all.end());
  } else {
    dirty_.push_back(quint32(slot));
  }
  // Only one FlushChanges is posted per event-loop pass, however many invalidations come in. The
  // same slot may be queued more than once.
  if (!flushPosted_ && !dirty_.empty()) {
    flushPosted_ = true;
    QMetaObject::invokeMethod(this, &TUltraTreeModel::FlushChanges, Qt::QueuedConnection);
  }
}

void TUltraTreeModel::FlushChanges() {
  // The flag is cleared first, so invalidations raised by views during this flush post a new one.
  flushPosted_ = false;
  std::vector<quint32> dirty;
  dirty.swap(dirty_);
  // Without columns no index can be made, so the queued changes are dropped.
  if (columns_.isEmpty())
    return;
  // The changed rows of each parent, in the order the parents came.
  QHash<quint32, std::vector<int>> rows;
  std::vector<quint32> parents;
  for (quint32 slot : dirty) {
    const TNode &n = nodes_[slot];
    // Slots freed since they were queued are skipped. A slot freed and reused since then is live
    // and is repainted.
    if (!n.Used)
      continue;
    auto it = rows.find(n.Parent);
    if (it == rows.end()) {
      it = rows.insert(n.Parent, {});
      parents.push_back(n.Parent);
    }
    it->push_back(int(n.Row));
  }
  // Rows near one another share a range; rows far apart (the playing row and a new last row
  // of a long list) get one each, as the view looks at every row of a range it is told of.
  constexpr int kNearRows = 32;
  const int lastColumn = int(columns_.size()) - 1;
  for (quint32 p : parents) {
    if (!nodes_[p].Used)
      continue;
    std::vector<int> &changed = rows[p];
    // A whole list marked row by row comes in order already.
    if (!std::is_sorted(changed.begin(), changed.end()))
      std::sort(changed.begin(), changed.end());
    const QModelIndex parent = ParentIndex(p);
    // Neighbouring changed rows join while their gap is 32 or less. Rows [3,5,40,200] give the
    // ranges 3–5, 40 and 200, since 40−5 is 35. Duplicate rows have a gap of 0 and fall in one
    // range. Each range covers every column.
    for (size_t first = 0, last = 0; first < changed.size(); first = ++last) {
      while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= kNearRows)
        ++last;
      emit dataChanged(index(changed[first], 0, parent), index(changed[last], lastColumn, parent));
    }
  }
}

// The node is initialised before its text is asked for. With no OnGetText handler the text is
// empty.
QString TUltraTreeModel::GetText(TUltraNodeId node, int column) {
  const qint64 slot = SlotOf(node);
  if (slot <= 0)
    return {};
  InitSlot(quint32(slot));
  return tree_->OnGetText ? tree_->OnGetText(tree_, node, column) : QString();
}

// ---- sorting ----

void TUltraTreeModel::SortChildren(std::vector<quint32> &children, int column,
                                   TUltraSortDirection direction) {
  // Without OnCompareNodes the list keeps its order.
  const size_t n = children.size();
  if (n < 2 || !tree_->OnCompareNodes)
    return;
  const bool ascending = direction == TUltraSortDirection::sdAscending;
  const auto before = [&](quint32 a, quint32 b) {
    const int r = tree_->OnCompareNodes(tree_, IdOf(a), IdOf(b), column, direction);
    return ascending ? r < 0 : r > 0;
  };
  // A bottom-up merge sort: stable, and bounded whatever the compare answers (a compare
  // that contradicts itself gives some order, never a read outside the list).
  std::vector<quint32> buffer(n);
  std::vector<quint32> *from = &children, *to = &buffer;
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi)
        (*to)[k++] = before((*from)[j], (*from)[i]) ? (*from)[j++] : (*from)[i++];
      while (i < mid)
        (*to)[k++] = (*from)[i++];
      while (j < hi)
        (*to)[k++] = (*from)[j++];
    }
    std::swap(from, to);
  }
  // Each pass writes into the other vector. With 5 children there are three passes (widths 1, 2
  // and 4), which leaves the result in buffer, so it is swapped back.
  if (from != &children)
    children.swap(buffer);
}

void TUltraTreeModel::ComputeOrders(int column, TUltraSortDirection direction,
                                    std::vector<std::pair<quint32, std::vector<quint32>>> &orders) {
  orders.clear();
  // An explicit stack instead of recursion. Each child list is copied, so the compares never touch
  // nodes_ and a list is only swapped in after every compare has passed.
  std::vector<quint32> parents{0};
  while (!parents.empty()) {
    const quint32 p = parents.back();
    parents.pop_back();
    std::vector<quint32> children = nodes_[p].Children;
    for (quint32 child : children)
      if (!nodes_[child].Children.empty())
        parents.push_back(child);
    if (children.size() < 2)
      continue;
    SortChildren(children, column, direction);
    orders.emplace_back(p, std::move(children));
  }
}

bool TUltraTreeModel::SortTree(int column, TUltraSortDirection direction, bool doInit) {
  // Counted even when no compare handler is set, so a compare's cached keys from an earlier sort
  // are never reused.
  ++sortCount_;
  // Initialising may add children, so it runs before any list is taken.
  if (doInit)
    for (TUltraNodeId node = GetFirst(); node != 0; node = GetNext(node))
      InitNode(node);
  if (!tree_->OnCompareNodes)
    return true;

  // A compare that reads a cell initialises its node, and the owner may then change
  // counts: the orders are taken again (the nodes are initialised by then), and a tree
  // that keeps changing is not sorted.
  std::vector<std::pair<quint32, std::vector<quint32>>> orders;
  bool stable = false;
  try {
    // Each attempt starts again from the live tree; nodes initialised in an earlier attempt do not
    // initialise again, so a second attempt usually sees no change.
    for (int attempt = 0; attempt < 3 && !stable; ++attempt) {
      const quint64 before = structureChanges_;
      ComputeOrders(column, direction, orders);
      stable = structureChanges_ == before;
    }
  } catch (const std::exception &error) {
    DebugTrace(QStringLiteral("TUltraTreeModel: sort failed, order kept: %1")
                   .arg(QString::fromUtf8(error.what())));
    return false;
  } catch (...) {
    DebugTrace(QStringLiteral("TUltraTreeModel: sort failed, order kept"));
    return false;
  }
  if (!stable) {
    DebugTrace(QStringLiteral("TUltraTreeModel: the tree changed during every sort, order kept"));
    return false;
  }
  if (orders.empty())
    return true;

  // Rows are renumbered between the layout signals, as Qt requires for a layout change. Nothing is
  // applied when any attempt failed.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  for (auto &[p, children] : orders) {
    for (size_t row = 0; row < children.size(); ++row)
      nodes_[children[row]].Row = qint32(row);
    nodes_[p].Children.swap(children);
  }
  // Each persistent index keeps its node and column and takes the node's new row, so selection and
  // focus follow the moved nodes.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex &index : from) {
    const TUltraNodeId node = NodeOf(index);
    to << createIndex(nodes_[NodeSlot(node)].Row, index.column(), quintptr(node));
  }
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return true;
}

// ---- QAbstractItemModel ----

QModelIndex TUltraTreeModel::IndexOf(TUltraNodeId node, int column) const {
  const qint64 slot = SlotOf(node);
  if (slot <= 0 || column < 0 || column >= columns_.size())
    return {};
  return createIndex(nodes_[slot].Row, column, quintptr(node));
}

QModelIndex TUltraTreeModel::index(int row, int column, const QModelIndex &parent) const {
  // An invalid parent means the root. A parent index from a freed node gives no children.
  const qint64 p = parent.isValid() ? SlotOf(NodeOf(parent)) : 0;
  if (p < 0 || row < 0 || column < 0 || column >= columns_.size() ||
      row >= int(nodes_[p].Children.size()))
    return {};
  return createIndex(row, column, quintptr(IdOf(nodes_[p].Children[row])));
}

QModelIndex TUltraTreeModel::parent(const QModelIndex &child) const {
  const qint64 slot = SlotOf(NodeOf(child));
  return slot <= 0 ? QModelIndex() : ParentIndex(nodes_[slot].Parent);
}

int TUltraTreeModel::rowCount(const QModelIndex &parent) const {
  // Only column 0 has children.
  if (parent.column() > 0)
    return 0;
  const qint64 slot = parent.isValid() ? SlotOf(NodeOf(parent)) : 0;
  return slot < 0 ? 0 : int(nodes_[slot].Children.size());
}

int TUltraTreeModel::columnCount(const QModelIndex &) const {
  return int(columns_.size());
}

bool TUltraTreeModel::hasChildren(const QModelIndex &parent) const {
  return rowCount(parent) > 0;
}

QVariant TUltraTreeModel::data(const QModelIndex &index, int role) const {
  const TUltraNodeId node = NodeOf(index);
  const qint64 slot = SlotOf(node);
  if (slot <= 0)
    return {};
  // Qt asks for data through a const method, but answering can initialise the node and change its
  // record.
  auto *self = const_cast<TUltraTreeModel *>(this);
  switch (role) {
  case Qt::DisplayRole:
  case Qt::EditRole:
    return self->GetText(node, index.column());
  case Qt::DecorationRole: {
    self->InitSlot(quint32(slot));
    if (!tree_->OnGetImageIndex)
      return {};
    const int image = tree_->OnGetImageIndex(tree_, node, index.column());
    // An image index outside the image list shows no image.
    return image >= 0 && image < images_.size() ? QVariant(images_[image]) : QVariant();
  }
  case Qt::CheckStateRole:
    if (index.column() != checkColumn_)
      return {};
    self->InitSlot(quint32(slot));
    return int(nodes_[slot].Check);
  case Qt::TextAlignmentRole:
    return int(columns_[index.column()].Alignment);
  default:
    return {};
  }
}

bool TUltraTreeModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  const TUltraNodeId node = NodeOf(index);
  const qint64 slot = SlotOf(node);
  if (slot <= 0)
    return false;
  if (role == Qt::CheckStateRole && index.column() == checkColumn_) {
    // The state is stored and repaint queued before OnChecked runs, so the handler reads the new
    // state.
    nodes_[slot].Check = quint8(value.toInt());
    InvalidateNode(node);
    if (tree_->OnChecked)
      tree_->OnChecked(tree_, node);
    return true;
  }
  if (role == Qt::EditRole && index.column() == editColumn_) {
    if (tree_->OnNewText)
      tree_->OnNewText(tree_, node, index.column(), value.toString());
    // True is returned even without an OnNewText handler. The cell repaints with whatever GetText
    // gives next.
    InvalidateNode(node);
    return true;
  }
  return false;
}

Qt::ItemFlags TUltraTreeModel::flags(const QModelIndex &index) const {
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags =
      Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  if (index.column() == checkColumn_)
    flags |= Qt::ItemIsUserCheckable;
  if (index.column() == editColumn_)
    flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant TUltraTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
    return {};
  if (role == Qt::DisplayRole)
    return columns_[section].Text;
  return {};
}
