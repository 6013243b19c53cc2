#pragma once

// Serves one TUltraVirtualTree with two jobs: skinned scroll bars in place of the tree's
// own, and sorting on a header click. A window usually makes two adapters for a tree, one
// per job.
//
// Scroll bars (HookScrollBars): the tree's own bars are switched off and the attached
// TSkinScrollBars follow the tree's scroll range and position; moving one scrolls the
// tree. A bar is shown while the content is larger than the client area. Its page is the
// client size and its Max the total size - 1 (the skinned bar's Max includes the page),
// so its positions run 0 .. total - client: the thumb shows the share in view and the
// last position shows the last row and the last column.
//
// Sorting (HookHeaderSort): a header click toggles the tree's sort direction, makes the
// clicked column the sort column and sorts; so the first click sorts descending and each
// further click reverses. A compare asks OnCompareNodes first; when that does not decide,
// the cells' texts are compared: both empty equal, an empty text after a present one in
// both directions, else the texts' GBK bytes with ASCII letters folded (Chinese level-one
// characters thus in pinyin order). The keys are made once per sort. OnSortedNode then
// sees every node in its new order (also when the sort failed), then OnAfterSort fires.
//
// The tree and bars are not owned; the adapter lets go of them when they are destroyed.
// UI thread only.

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class TUltraSkinTreeAdapter : public QObject {
  Q_OBJECT
public:
  explicit TUltraSkinTreeAdapter(QObject *owner = nullptr);

  TUltraVirtualTree *Tree() const { return tree_; }
  void SetTree(TUltraVirtualTree *tree);
  TSkinScrollBar *VertScrollBar() const { return vertBar_; }
  TSkinScrollBar *HorzScrollBar() const { return horzBar_; }
  // Attaching a bar makes moving it scroll the tree.
  void SetVertScrollBar(TSkinScrollBar *bar);
  void SetHorzScrollBar(TSkinScrollBar *bar);

  void HookScrollBars();
  void HookHeaderSort();
  void SortByColumn(int column);

  // The compare the hooked tree sorts with.
  int CompareNodes(TUltraNodeId node1, TUltraNodeId node2, int column,
                   TUltraSortDirection direction);

  // Passed to the tree's sort: uninitialised nodes are initialised first.
  bool SortDoInit = false;
  // True when it decided; Result is then the compare's answer.
  std::function<bool(TUltraSkinTreeAdapter *sender, TUltraNodeId node1, TUltraNodeId node2,
                     int column, TUltraSortDirection direction, int &result)>
      OnCompareNodes;
  std::function<void(TUltraSkinTreeAdapter *sender, TUltraNodeId node1, TUltraNodeId node2,
                     int column, int result, TUltraSortDirection direction)>
      OnCompared;
  std::function<void(TUltraSkinTreeAdapter *sender)> OnBeforeSort;
  std::function<void(TUltraSkinTreeAdapter *sender)> OnAfterSort;
  std::function<void(TUltraSkinTreeAdapter *sender, TUltraNodeId node)> OnSortedNode;

  // The sort key of a text: its GBK bytes (a character GBK cannot hold is "?") with the
  // single-byte ASCII letters in upper case.
  static QByteArray SortKey(const QString &text);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void UpdateSteps();
  void UpdateVertBar();
  void UpdateHorzBar();
  void TreeScrolled();
  void VertBarMoved();
  void HorzBarMoved();
  void PrepareKeys(int column);
  const QByteArray &Key(TUltraNodeId node, int column);

  QPointer<TUltraVirtualTree> tree_;
  QPointer<TSkinScrollBar> vertBar_;
  QPointer<TSkinScrollBar> horzBar_;
  bool hooked_ = false;
  bool updatingBars_ = false; // the adapter itself is setting a bar
  // Keys by node slot; a slot's key is current while its stamp is keyStamp_.
  std::vector<QByteArray> keys_;
  std::vector<quint32> keyStamps_;
  quint32 keyStamp_ = 0;
  quint32 keySortCount_ = 0;
  int keyColumn_ = -1;
};
