/*
 * Links a TUltraVirtualTree to skinned scroll bars and to sorting on a header click. For
 * scrolling, the tree's hidden Qt bars remain the source of range and position. Their signals and
 * viewport resizes update the skinned bars, and a skinned bar's OnChange sets the tree's offset;
 * updatingBars_ stops the echo while the adapter sets a bar itself. For sorting, the tree calls
 * CompareNodes, which caches one key per node slot. Stamps tell which cached keys belong to the
 * current sort and column, and SortByColumn releases the cache after each sort.
 */
#include "Components/EasySystem/Controls/UltraSkinTreeAdapter.h"

#include "Components/EasySystem/Core/Text/UltraGBK.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

TUltraSkinTreeAdapter::TUltraSkinTreeAdapter(QObject *owner) : QObject(owner) {}

void TUltraSkinTreeAdapter::SetTree(TUltraVirtualTree *tree) {
  // Setting a tree does not hook it; HookScrollBars or HookHeaderSort must follow.
  tree_ = tree;
}

void TUltraSkinTreeAdapter::SetVertScrollBar(TSkinScrollBar *bar) {
  vertBar_ = bar;
  // The bar's OnChange is replaced, so any handler set on it before is lost.
  if (bar)
    bar->OnChange = [this](TSkinScrollBar *) { VertBarMoved(); };
}

void TUltraSkinTreeAdapter::SetHorzScrollBar(TSkinScrollBar *bar) {
  horzBar_ = bar;
  if (bar)
    bar->OnChange = [this](TSkinScrollBar *) { HorzBarMoved(); };
}

// ---- scroll bars ----

void TUltraSkinTreeAdapter::HookScrollBars() {
  // Hooks once: after the first call, further calls do nothing, even after SetTree gives another
  // tree.
  if (!tree_ || hooked_)
    return;
  hooked_ = true;
  tree_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The tree's own bars keep its range and position while hidden.
  QScrollBar *vertical = tree_->verticalScrollBar();
  QScrollBar *horizontal = tree_->horizontalScrollBar();
  // A range change rebuilds a bar's range; a value change only moves the skinned thumb.
  connect(vertical, &QScrollBar::rangeChanged, this, &TUltraSkinTreeAdapter::UpdateVertBar);
  connect(horizontal, &QScrollBar::rangeChanged, this, &TUltraSkinTreeAdapter::UpdateHorzBar);
  connect(vertical, &QScrollBar::valueChanged, this, &TUltraSkinTreeAdapter::TreeScrolled);
  connect(horizontal, &QScrollBar::valueChanged, this, &TUltraSkinTreeAdapter::TreeScrolled);
  // A viewport resize changes the client size, which the ranges depend on.
  tree_->viewport()->installEventFilter(this);
  UpdateVertBar();
  UpdateHorzBar();
}

bool TUltraSkinTreeAdapter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Resize && tree_ && watched == tree_->viewport()) {
    UpdateVertBar();
    UpdateHorzBar();
  }
  return QObject::eventFilter(watched, event);
}

void TUltraSkinTreeAdapter::UpdateSteps() {
  if (!tree_)
    return;
  const QSize client = tree_->ClientSize();
  if (vertBar_) {
    vertBar_->SetSmallChange(tree_->verticalScrollBar()->singleStep());
    // One click on the track scrolls a whole client page.
    vertBar_->SetLargeChange(client.height());
  }
  if (horzBar_) {
    horzBar_->SetSmallChange(tree_->horizontalScrollBar()->singleStep());
    horzBar_->SetLargeChange(client.width());
  }
}

namespace {

// Shows the bar while the content is larger than the client, with the page and range of
// the class comment, at the tree's position.
void SetBarRange(TSkinScrollBar *bar, int total, int client, int position) {
  // Total 1000, client 300: shown, page 300, Max 999, positions 0 to 700, and position 800 clamps
  // to 700. Total 300 or less hides the bar with range 0 to 0.
  const bool shown = total > client;
  bar->setHidden(!shown);
  const int last = std::max(total - client, 0);
  bar->SetPageSize(std::max(client, 0));
  bar->SetParams(std::clamp(position, 0, last), 0, shown ? total - 1 : 0);
}

} // namespace

void TUltraSkinTreeAdapter::UpdateVertBar() {
  if (!tree_ || !vertBar_)
    return;
  UpdateSteps(); // the client may have changed without a resize of the tree (its header)
  // Setting the parameters can fire OnChange; the flag keeps VertBarMoved from writing that
  // position back to the tree.
  updatingBars_ = true;
  // OffsetY goes negative as the tree scrolls down, so its negation is the bar position.
  SetBarRange(vertBar_, tree_->TotalHeight(), tree_->ClientSize().height(), -tree_->OffsetY());
  updatingBars_ = false;
}

void TUltraSkinTreeAdapter::UpdateHorzBar() {
  if (!tree_ || !horzBar_)
    return;
  UpdateSteps();
  updatingBars_ = true;
  SetBarRange(horzBar_, tree_->TotalWidth(), tree_->ClientSize().width(), -tree_->OffsetX());
  updatingBars_ = false;
}

void TUltraSkinTreeAdapter::TreeScrolled() {
  if (!tree_)
    return;
  // Hidden bars are left alone, and an unchanged position is not set again.
  if (vertBar_ && !vertBar_->isHidden() && vertBar_->Position() != -tree_->OffsetY())
    vertBar_->SetPosition(-tree_->OffsetY());
  if (horzBar_ && !horzBar_->isHidden() && horzBar_->Position() != -tree_->OffsetX())
    horzBar_->SetPosition(-tree_->OffsetX());
}

void TUltraSkinTreeAdapter::VertBarMoved() {
  if (updatingBars_ || !tree_ || !vertBar_)
    return;
  const int position = vertBar_->Position();
  // A position past total − client is ignored, not clamped. A position the tree already has is not
  // written back, which ends the round trip started in TreeScrolled.
  if (position == -tree_->OffsetY() ||
      position > tree_->TotalHeight() - tree_->ClientSize().height())
    return;
  tree_->SetOffsetY(-position);
}

void TUltraSkinTreeAdapter::HorzBarMoved() {
  if (updatingBars_ || !tree_ || !horzBar_)
    return;
  const int position = horzBar_->Position();
  if (position == -tree_->OffsetX() || position > tree_->TotalWidth() - tree_->ClientSize().width())
    return;
  tree_->SetOffsetX(-position);
}

// ---- sorting ----

void TUltraSkinTreeAdapter::HookHeaderSort() {
  if (!tree_)
    return;
  // Replaces any header-click and compare handlers the tree already had.
  tree_->OnHeaderClick = [this](TUltraVirtualTree *, int column) { SortByColumn(column); };
  tree_->OnCompareNodes = [this](TUltraVirtualTree *, TUltraNodeId a, TUltraNodeId b, int column,
                                 TUltraSortDirection direction) {
    return CompareNodes(a, b, column, direction);
  };
  tree_->SetShowSortGlyphs(true);
}

void TUltraSkinTreeAdapter::SortByColumn(int column) {
  if (!tree_)
    return;
  // Ascending becomes descending; any other direction becomes ascending.
  const TUltraSortDirection direction = tree_->SortDirection() == TUltraSortDirection::sdAscending
                                            ? TUltraSortDirection::sdDescending
                                            : TUltraSortDirection::sdAscending;
  tree_->SetSortDirection(direction);
  tree_->SetSortColumn(column);
  if (OnBeforeSort)
    OnBeforeSort(this);
  tree_->SortTree(column, direction, SortDoInit);
  // Swapping with empty vectors frees the cache's memory; the next sort sizes and fills it again.
  std::vector<QByteArray>().swap(keys_);
  std::vector<quint32>().swap(keyStamps_);
  // Visits nodes in their new order until GetNext returns 0.
  if (OnSortedNode)
    for (TUltraNodeId node = tree_->GetFirst(); node != 0; node = tree_->GetNext(node))
      OnSortedNode(this, node);
  if (OnAfterSort)
    OnAfterSort(this);
}

QByteArray TUltraSkinTreeAdapter::SortKey(const QString &text) {
  // Text that is all ASCII skips the GBK conversion; its Latin-1 bytes are the same.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
  QByteArray key = ascii ? text.toLatin1() : UltraToGBK(text);
  // Only single-byte characters fold: a GBK trail byte may look like a letter.
  for (qsizetype i = 0; i < key.size(); ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    // A lead byte in 0x81–0xFE also skips its trail byte, so a trail byte equal to 'a' stays lower
    // case.
    if (byte >= 0x81 && byte <= 0xFE)
      ++i;
    else if (byte >= 'a' && byte <= 'z')
      key[i] = char(byte - ('a' - 'A'));
  }
  return key;
}

void TUltraSkinTreeAdapter::PrepareKeys(int column) {
  TUltraTreeModel *model = tree_->Model();
  // A new sort (SortCount changed) or another column invalidates every cached key by advancing
  // keyStamp_, without touching the keys.
  if (model->SortCount() != keySortCount_ || column != keyColumn_) {
    keySortCount_ = model->SortCount();
    keyColumn_ = column;
    // When the stamp wraps to 0, all slot stamps are reset and the stamp restarts at 1, so no
    // stale slot matches.
    if (++keyStamp_ == 0) {
      std::fill(keyStamps_.begin(), keyStamps_.end(), 0);
      keyStamp_ = 1;
    }
  }
  // The cache grows with the model's slot count and never shrinks here; new slots start unstamped.
  if (keys_.size() < model->SlotCount()) {
    keys_.resize(model->SlotCount());
    keyStamps_.resize(model->SlotCount(), 0);
  }
}

const QByteArray &TUltraSkinTreeAdapter::Key(TUltraNodeId node, int column) {
  const quint32 slot = TUltraTreeModel::NodeSlot(node);
  // A node's key is built at its first compare in a sort and reused for the rest.
  if (keyStamps_[slot] != keyStamp_) {
    keys_[slot] = SortKey(tree_->GetText(node, column));
    keyStamps_[slot] = keyStamp_;
  }
  return keys_[slot];
}

int TUltraSkinTreeAdapter::CompareNodes(TUltraNodeId node1, TUltraNodeId node2, int column,
                                        TUltraSortDirection direction) {
  int result = 0;
  // The text compare runs only when OnCompareNodes is absent or returns false. OnCompared sees the
  // result either way, and it is 0 when there is no tree.
  if (!(OnCompareNodes && OnCompareNodes(this, node1, node2, column, direction, result)) && tree_) {
    const bool ascending = direction == TUltraSortDirection::sdAscending;
    // Sized before the keys are taken: the list must not move under them.
    PrepareKeys(column);
    const QByteArray &a = Key(node1, column);
    const QByteArray &b = Key(node2, column);
    if (a.isEmpty() || b.isEmpty()) {
      // An empty cell goes last in both directions.
      result = a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() == ascending ? 1 : -1);
    } else {
      const int common =
          std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
      // Bytes compare unsigned; on an equal prefix the shorter key comes first, so ABC sorts
      // before ABCD.
      result = common != 0 ? (common < 0 ? -1 : 1)
                           : (a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1));
    }
  }
  if (OnCompared)
    OnCompared(this, node1, node2, column, result, direction);
  return result;
}
