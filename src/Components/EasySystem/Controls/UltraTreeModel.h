#pragma once

// The node records behind TUltraVirtualTree: a tree of nodes whose counts the owner sets
// and whose cells it answers when they are shown (see UltraVirtualTree.h for the events).
//
// - A node is addressed by a TUltraNodeId, stable while the node lives and never given to
//   another node: its low 32 bits are a slot (reused after the node is freed, so side
//   tables can be vectors indexed by NodeSlot), its high 32 bits the slot's generation.
//   Id 0 is the invisible root: the parent of the top nodes, and "none" in answers.
// - Each record holds its parent, its children in shown order, a check state, an
//   initialised flag and one user-data slot (an id of the owner's data, never a pointer
//   into a list that gets rebuilt).
// - A node is initialised (the tree's OnInitNode) the first time it is shown or its cell
//   is asked for; ReinitNode makes it ask again.
// - Changes of shown cells are collected and reported at the end of the event-loop pass:
//   one dataChanged per parent for rows near one another, and one for each row far from the
//   others (the view looks at every row of a range, so a range over a long list costs).
// - The model's index of a node carries the node's id as its internalId.
//
// UI thread only.

#include <QAbstractItemModel>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <utility>
#include <vector>

class TUltraVirtualTree;

using TUltraNodeId = quint64;

enum class TUltraSortDirection { sdAscending, sdDescending };

struct TUltraTreeColumn {
  QString Text;
  int Width = 100;
  Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class TUltraTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  // The tree answers the model's questions through its events; it owns the model.
  explicit TUltraTreeModel(TUltraVirtualTree *tree);
  ~TUltraTreeModel() override;

  // Columns (header texts, widths for the view, cell alignment).
  void SetColumns(const QList<TUltraTreeColumn> &columns);
  const QList<TUltraTreeColumn> &Columns() const { return columns_; }
  void SetColumnText(int column, const QString &text);
  // The column whose cells carry the check boxes and the one the user may edit in place
  // (-1: none).
  void SetCheckColumn(int column);
  int CheckColumn() const { return checkColumn_; }
  void SetEditColumn(int column);
  int EditColumn() const { return editColumn_; }
  void SetImages(const QList<QPixmap> &images) { images_ = images; }
  const QList<QPixmap> &Images() const { return images_; }

  // Counts. Growing appends new, uninitialised nodes; shrinking frees the last children
  // (their subtrees first).
  int ChildCount(TUltraNodeId parent) const;
  void SetChildCount(TUltraNodeId parent, int count);
  void Clear() { SetChildCount(0, 0); }
  // One new, uninitialised child at Index (0 to the child count) of the parent; the later
  // children move down a row. Its id; 0 for an unknown parent or an index out of range.
  TUltraNodeId InsertChild(TUltraNodeId parent, int index);
  // Frees the node (its subtree first); its later siblings move up a row. The view keeps
  // the other rows' selection and focus, as for any rows removed.
  void DeleteNode(TUltraNodeId node);

  // Structure. Unknown ids answer 0, -1 or nothing.
  bool IsValid(TUltraNodeId node) const { return SlotOf(node) > 0; }
  TUltraNodeId Child(TUltraNodeId parent, int index) const;
  TUltraNodeId Parent(TUltraNodeId node) const;
  int Index(TUltraNodeId node) const;
  // Depth-first order of every node, collapsed or not: the first top node, then a node's
  // children before its next sibling.
  TUltraNodeId GetFirst() const { return Child(0, 0); }
  TUltraNodeId GetNext(TUltraNodeId node) const;

  qint64 NodeData(TUltraNodeId node) const;
  void SetNodeData(TUltraNodeId node, qint64 value);
  Qt::CheckState CheckState(TUltraNodeId node) const;
  // From code: no OnChecked (only the user's check fires it).
  void SetCheckState(TUltraNodeId node, Qt::CheckState state);

  bool IsInitialized(TUltraNodeId node) const;
  // Initialises the node when it is not yet.
  void InitNode(TUltraNodeId node);
  // Forgets that the node (0: every node) was initialised, and with Recursive its
  // subtree, so the next showing asks the owner again.
  void ReinitNode(TUltraNodeId node, bool recursive);
  // Forgets that the parent's children (not their subtrees) were initialised, and tells the
  // view nothing: the owner repaints what is shown. For a long list whose rows may all have
  // changed, where a range told to the view would be walked row by row.
  void ForgetChildrenInitialized(TUltraNodeId parent);
  // The node's cells changed: the view repaints them at the end of the pass.
  void InvalidateNode(TUltraNodeId node);

  // The cell as the tree shows it (the node is initialised first).
  QString GetText(TUltraNodeId node, int column);

  // Stable sort of every node's children with the tree's OnCompareNodes (ascending: a
  // node goes first when the compare is negative; descending: when it is positive). With
  // DoInit every node is initialised before the compares. A compare that throws leaves
  // the order as it was and answers false, as does an owner that changes counts during
  // every attempt (a change during the first, from nodes initialised by the compares,
  // makes it compare again).
  bool SortTree(int column, TUltraSortDirection direction, bool doInit);
  // Counts the sorts, so a compare can build its keys once per sort.
  quint32 SortCount() const { return sortCount_; }

  static quint32 NodeSlot(TUltraNodeId node) { return quint32(node); }
  // Slots are below this.
  quint32 SlotCount() const { return quint32(nodes_.size()); }

  QModelIndex IndexOf(TUltraNodeId node, int column = 0) const;
  TUltraNodeId NodeOf(const QModelIndex &index) const {
    return index.isValid() && index.model() == this ? TUltraNodeId(index.internalId()) : 0;
  }
  // Shown-order compare of two nodes (by their rows from the top down).
  bool ShownBefore(TUltraNodeId a, TUltraNodeId b) const;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
  QModelIndex parent(const QModelIndex &child) const override;
  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  bool hasChildren(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  bool setData(const QModelIndex &index, const QVariant &value, int role) override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  struct TNode {
    quint32 Gen = 1;   // part of the id; changes when the slot is freed
    bool Used = false; // a live node (slot 0, the root, always is)
    bool Initialized = false;
    quint8 Check = Qt::Unchecked;
    quint32 Parent = 0; // slot
    qint32 Row = 0;     // among the parent's children
    qint64 Data = 0;
    std::vector<quint32> Children; // slots, in shown order
  };

  // The slot of a live node or the root (0); -1 for an unknown id.
  qint64 SlotOf(TUltraNodeId node) const;
  TUltraNodeId IdOf(quint32 slot) const {
    return slot == 0 ? 0 : (TUltraNodeId(nodes_[slot].Gen) << 32) | slot;
  }
  QModelIndex ParentIndex(quint32 slot) const;
  quint32 NewNode(quint32 parent, int row);
  void CollectSubtree(quint32 slot, std::vector<quint32> &out) const;
  // Marks the slots free (their ids answer nothing from then on).
  void FreeSlots(const std::vector<quint32> &freed);
  // The children of Parent from Row on take their places as their rows.
  void RenumberChildren(quint32 parent, int row);
  void InitSlot(quint32 slot);
  // One merge sort pass over a child list; throws what the compare throws.
  void SortChildren(std::vector<quint32> &children, int column, TUltraSortDirection direction);
  // The sorted child list of every parent with two or more children.
  void ComputeOrders(int column, TUltraSortDirection direction,
                     std::vector<std::pair<quint32, std::vector<quint32>>> &orders);
  void FlushChanges();

  TUltraVirtualTree *tree_;
  QList<TUltraTreeColumn> columns_;
  int checkColumn_ = -1;
  int editColumn_ = -1;
  QList<QPixmap> images_;
  std::vector<TNode> nodes_;
  std::vector<quint32> freeSlots_;
  std::vector<quint32> dirty_; // slots changed since the last flush
  bool flushPosted_ = false;
  quint32 sortCount_ = 0;
  quint64 structureChanges_ = 0; // counts the changes of any child count
};
