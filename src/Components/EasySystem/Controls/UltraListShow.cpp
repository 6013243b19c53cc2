/*
 * Shows a list of items addressed by (level, parent index, index), drawn by one renderer object
 * that is re-addressed, measured and positioned for each item in turn. AdjustLayout measures every
 * root to get the content height, then builds a scope of the roots that lie in the view. Painting,
 * hit testing and band selection walk only that scope, while ScrollToItem walks every item.
 * FWalkOrder picks parent-first (paint) or children-first (hit test) visiting. Mouse handlers
 * drive the hot, focused and selected records kept by the selection object, and vertical scrolling
 * keeps FScrollY and the scroll bar in step.
 */
#include "Components/EasySystem/Controls/UltraListShow.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraInputSource.h"

#include <QMenu>
#include <cmath>

namespace {

// Sets a flag for a scope and clears it also when the scope is left by an exception.
struct TFlagGuard {
  // A guard on a flag that is already set still clears it on exit, so callers test the flag before
  // guarding.
  explicit TFlagGuard(bool &flag) : flag(flag) { flag = true; }
  ~TFlagGuard() { flag = false; }
  bool &flag;
};

// True when IntersectRect leaves anything but its all-zero answer for rectangles with no overlap.
bool Shares(const TRect &a, const TRect &b) {
  return !TUltraGraphicUtils::IsRectZero(TUltraGraphicUtils::IntersectRect(a, b));
}

} // namespace

// ---- TUltraListShowItemData

void TUltraListShowItemData::Set(qint32 &field, qint32 value) {
  // Notifies only on a real change, so writing the same value fires nothing. SetAddress and Reset
  // write the fields directly and never notify.
  if (field == value)
    return;
  field = value;
  if (OnDataChange)
    OnDataChange(this);
}

void TUltraListShowItemData::SetLevel(qint32 value) {
  Set(FLevel, value);
}
void TUltraListShowItemData::SetParentIndex(qint32 value) {
  Set(FParentIndex, value);
}
void TUltraListShowItemData::SetIndex(qint32 value) {
  Set(FIndex, value);
}

void TUltraListShowItemData::Reset() {
  // -1 in every field is the empty address.
  FLevel = FParentIndex = FIndex = -1;
  ResetShow();
}

void TUltraListShowItemData::ResetShow() {
  ShowX = ShowY = -1;
  ShowWidth = ShowHeight = 0;
}

// Clears the shown geometry, so a position recorded for the previous address never carries over to
// the new one.
void TUltraListShowItemData::SetAddress(qint32 level, qint32 parentIndex, qint32 index) {
  FLevel = level;
  FParentIndex = parentIndex;
  FIndex = index;
  ResetShow();
}

bool TUltraListShowItemData::SameAddress(qint32 level, qint32 parentIndex, qint32 index) const {
  return FLevel == level && FParentIndex == parentIndex && FIndex == index;
}

bool TUltraListShowItemData::SameItem(const TUltraListShowItemData &other) const {
  return SameAddress(other.FLevel, other.FParentIndex, other.FIndex);
}

// Any one field at -1 makes the address empty. Root items carry parent index -1, so a root's
// address also reads as empty here.
bool TUltraListShowItemData::IsEmpty() const {
  return FLevel == -1 || FParentIndex == -1 || FIndex == -1;
}

// Copies through the setters, so the destination's OnDataChange fires once for each field that
// differs.
void TUltraListShowItemData::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *data = dynamic_cast<TUltraListShowItemData *>(&dest)) {
    data->SetLevel(FLevel);
    data->SetParentIndex(FParentIndex);
    data->SetIndex(FIndex);
  }
}

// ---- scope

TUltraShowScopeItem *TUltraShowScopeItems::Add() {
  // The raw pointer is taken before ownership moves into the list; it stays valid while the list
  // holds the item.
  auto item = std::make_unique<TUltraShowScopeItem>(this);
  TUltraShowScopeItem *result = item.get();
  TUltraItemObject::Add(item);
  return result;
}

TUltraShowScopeItem *TUltraShowScopeItems::Items(int index) const {
  return static_cast<TUltraShowScopeItem *>(TUltraItemObject::Items(index));
}

TUltraShowScope::TUltraShowScope(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FShowItems(std::make_unique<TUltraShowScopeItems>(this)) {}

// ---- selection

TUltraListShowSelectedItemObject::TUltraListShowSelectedItemObject(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FItemData(std::make_unique<TUltraListShowItemData>(this)) {
  // Each notified change of the address reaches DataChanged, which does nothing in this class.
  FItemData->OnDataChange = [this](TUltraListShowItemData *) { DataChanged(); };
}

void TUltraListShowSelectedItemObject::DataChanged() {}

void TUltraListShowSelectedItemObject::ResetItem() {
  FItemData->Reset();
}

void TUltraListShowSelectedItemObject::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *item = dynamic_cast<TUltraListShowSelectedItemObject *>(&dest))
    item->ItemData().Assign(*FItemData);
}

TUltraListShowSelectedItemsObject::TUltraListShowSelectedItemsObject(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FHotItem(std::make_unique<TUltraListShowSelectedItemObject>(this)),
      FFocusedItem(std::make_unique<TUltraListShowSelectedItemObject>(this)) {}

TUltraListShowSelectedItemObject *TUltraListShowSelectedItemsObject::Item(int index) const {
  return static_cast<TUltraListShowSelectedItemObject *>(Items(index));
}

// The hot item gets the show object here, and items made later by NewItem copy it from
// FShowObject.
void TUltraListShowSelectedItemsObject::SetShowObject(TUltraListShowObject *show) {
  FShowObject = show;
  FHotItem->ShowObject = show;
}

// Clearing the selection also forgets the focused and hot items.
void TUltraListShowSelectedItemsObject::Clear() {
  TUltraItemObject::Clear();
  FFocusedItem->ResetItem();
  FHotItem->ResetItem();
}

// Linear search by address; -1 when no selected item has it.
int TUltraListShowSelectedItemsObject::IndexOf(qint32 level, qint32 parentIndex,
                                               qint32 index) const {
  for (int i = 0; i < Count(); ++i)
    if (Item(i)->ItemData().SameAddress(level, parentIndex, index))
      return i;
  return -1;
}

std::unique_ptr<TUltraListShowSelectedItemObject>
TUltraListShowSelectedItemsObject::NewItem() const {
  // The item has this list as owner but is not in it yet; AddItem puts it there.
  auto item = std::make_unique<TUltraListShowSelectedItemObject>(
      const_cast<TUltraListShowSelectedItemsObject *>(this));
  item->ShowObject = FShowObject;
  return item;
}

void TUltraListShowSelectedItemsObject::AddItem(
    std::unique_ptr<TUltraListShowSelectedItemObject> item) {
  Add(item);
}

// ---- TUltraListShowItemObject

TUltraListShowItemObject::TUltraListShowItemObject(TUltraLinkObject *owner)
    : TUltraItemObject(owner), FItemData(std::make_unique<TUltraListShowItemData>(this)),
      FMargin(std::make_unique<TUltraMargin>(this)),
      FClient(std::make_unique<TUltraClientArea>(this)) {
  const TColor32 fontColors[3] = {0xFF7F7F7F, 0xFFEDEDED, 0xFFEDEDED};
  for (int i = 0; i < 3; ++i) {
    FFonts[i] = std::make_unique<TUltraFont>(this);
    FFonts[i]->FontName = QStringLiteral("Arial");
    FFonts[i]->FontSize = 9;
    FFonts[i]->FontColor = fontColors[i];
  }
}

TUltraListShowItemObject::~TUltraListShowItemObject() = default;

TUltraListShowObject *TUltraListShowItemObject::ShowObject() const {
  // Parent is set by TUltraListShowObject::SetItemRenderer; the answer is null when the renderer
  // hangs under anything else.
  return dynamic_cast<TUltraListShowObject *>(Parent);
}

void TUltraListShowItemObject::SetHeight(qint32 value) {
  FHeight = value;
  UpdateClientArea();
}

void TUltraListShowItemObject::SetLeft(qint32 value) {
  FLeft = value;
  UpdateClientArea();
}

void TUltraListShowItemObject::SetTop(qint32 value) {
  FTop = value;
  UpdateClientArea();
}

void TUltraListShowItemObject::SetWidth(qint32 value) {
  FWidth = value;
  UpdateClientArea();
}

// The client is the bounds inset by the margin. Example: left 10, width 100, margin left 4 and
// right 6 give client left 14 and width 90. Each setter recomputes it from the current margin.
void TUltraListShowItemObject::UpdateClientArea() {
  FClient->Left = FLeft + FMargin->Left;
  FClient->Top = FTop + FMargin->Top;
  FClient->Width = FWidth - FMargin->Left - FMargin->Right;
  FClient->Height = FHeight - FMargin->Top - FMargin->Bottom;
}

void TUltraListShowItemObject::LayoutItem(qint32, qint32, qint32) {}
void TUltraListShowItemObject::Paint() {}
void TUltraListShowItemObject::ResetLayout() {
  // LayoutPass is switched off and on again by the hit-test walk in ForEachItemFrom.
  LayoutPass = true;
}

// This class ignores the address and answers its own current bounds.
void TUltraListShowItemObject::GetItemRect(qint32, qint32, qint32, TRect &r) {
  GetBoundsRect(r);
}

void TUltraListShowItemObject::Measure() {}
void TUltraListShowItemObject::BeforeMeasure() {}

void TUltraListShowItemObject::SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom) {
  FMargin->Left = left;
  FMargin->Top = top;
  FMargin->Right = right;
  FMargin->Bottom = bottom;
  UpdateClientArea();
}

void TUltraListShowItemObject::SetEdges(qint32 left, qint32 top, qint32 right, qint32 bottom) {
  FLeft = left;
  FTop = top;
  // Edges are inclusive: left 0 and right 99 give width 100, and GetBoundsRect turns this back
  // into the same edges.
  FWidth = right - left + 1;
  FHeight = bottom - top + 1;
  UpdateClientArea();
}

void TUltraListShowItemObject::GetBoundsRect(TRect &r) const {
  r = {FLeft, FTop, FLeft + FWidth - 1, FTop + FHeight - 1};
}

void TUltraListShowItemObject::SetBoundsRect(const TRect &r) {
  SetEdges(r.Left, r.Top, r.Right, r.Bottom);
}

// Looks up the address the renderer currently holds, so the answer concerns the item it was last
// set to.
bool TUltraListShowItemObject::IsSelected() const {
  TUltraListShowObject *show = ShowObject();
  return show && show->Selection().IndexOf(FItemData->Level(), FItemData->ParentIndex(),
                                           FItemData->Index()) >= 0;
}

// The read order must match SaveToStream: margin, client, font 0, colours 0, 1, 2 and 4, then the
// base data. Colours[3] and fonts 1 and 2 are not streamed.
void TUltraListShowItemObject::LoadFromStream(TUltraStream &stream) {
  FMargin->LoadFromStream(stream);
  FClient->LoadFromStream(stream);
  FFonts[0]->LoadFromStream(stream);
  for (int i : {0, 1, 2, 4})
    Colors[i] = TColor32(stream.ReadInteger());
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraListShowItemObject::SaveToStream(TUltraStream &stream) {
  FMargin->SaveToStream(stream);
  FClient->SaveToStream(stream);
  FFonts[0]->SaveToStream(stream);
  for (int i : {0, 1, 2, 4})
    stream.WriteInteger(qint32(Colors[i]));
  TUltraItemObject::SaveToStream(stream);
}

// ---- TUltraListShowObject

TUltraListShowObject::TUltraListShowObject(TUltraLinkObject *owner)
    : TUltraControl(owner), FScope(std::make_unique<TUltraShowScope>(this)),
      FScrollTarget(std::make_unique<TUltraListShowItemData>(this)),
      FFirstVisible(std::make_unique<TUltraListShowItemData>(this)),
      FLastVisible(std::make_unique<TUltraListShowItemData>(this)),
      FPressedItem(std::make_unique<TUltraListShowItemData>(this)),
      FSelection(std::make_unique<TUltraListShowSelectedItemsObject>(this)) {
  // Selection items need the list to find it from the hot item and from NewItem. WheelLength is
  // the scroll distance of one wheel event.
  FSelection->SetShowObject(this);
  WheelLength = 64;
}

TUltraListShowObject::~TUltraListShowObject() {
  // The bar's change handler captures this, so it is detached before the list is destroyed.
  if (FScrollBar)
    FScrollBar->OnChange = nullptr;
}

void TUltraListShowObject::SetItemRenderer(std::unique_ptr<TUltraListShowItemObject> renderer) {
  FItemRenderer = std::move(renderer);
  // Lets the renderer's ShowObject resolve to this list.
  if (FItemRenderer)
    FItemRenderer->Parent = this;
}

// Horizontal scrolling applies only when ScrollMode is not 0 and is not clamped.
void TUltraListShowObject::SetScrollX(qint32 value) {
  if (ScrollMode == 0)
    return;
  FScrollX = value;
  UpdateScope();
}

// Vertical scrolling applies only in ScrollMode 0 with measured content. Example: content 500 and
// Height 200 turn 400 into 300. Content 150 and Height 200 turn 10 into -50 and then 0. Without a
// scroll bar, FScrollY changes but the scope is not rebuilt here.
void TUltraListShowObject::SetScrollY(qint32 value) {
  if (ScrollMode != 0 || FContentHeight < 1)
    return;
  if (value < 0)
    value = 0;
  else if (value > 0 && value + Height > FContentHeight)
    value = FContentHeight - Height;
  FScrollY = std::max(value, 0);
  if (FScrollBar)
    FScrollBar->SetPosition(FScrollY); // its change event runs ScrollBarChange
}

// Ignored while AdjustLayout sets up the bar. Otherwise the position is clamped to 0 up to content
// height less view height.
void TUltraListShowObject::ScrollBarChange(TSkinScrollBar *sender) {
  if (FLayingOut || !sender)
    return;
  FScrollY = std::clamp(sender->Position(), 0, std::max(0, FContentHeight - Height));
  UpdateScope();
  if (!FLayingOut)
    Invalidate();
}

// The rectangle is unused because VisitItem has already placed the renderer on it. Answering true
// keeps the walk going.
bool TUltraListShowObject::PaintItemCallback(TUltraListShowObject *, qint32 level,
                                             qint32 parentIndex, qint32 index, const TRect &) {
  if (!FItemRenderer)
    return false;
  FItemRenderer->ItemData().SetAddress(level, parentIndex, index);
  FItemRenderer->Paint();
  return true;
}

void TUltraListShowObject::PaintBackground() {
  if (PaintBuffer)
    PaintBuffer->FillRect(Left, Top, Left + Width, Top + Height, ListBkColor);
}

bool TUltraListShowObject::ViewHolds(const TRect &r) const {
  // The view in content coordinates, with inclusive edges.
  const TRect view{FScrollX, FScrollY, FScrollX + Width - 1, FScrollY + Height - 1};
  return Shares(r, view);
}

// Only roots enter the scope, at level 0 with parent -1. With prepare, every root is measured
// before its rectangle is asked for, so the loop never stops early. Without prepare, it stops at
// the first root outside the view after a visible one, since roots lie in vertical order. Example:
// roots 50 high, FScrollY 100 and Height 120 keep roots 2 to 4 and stop at root 5.
void TUltraListShowObject::RebuildScope(bool prepare) {
  TUltraShowScopeItems &items = FScope->ShowItems();
  items.Clear();
  if (!FItemRenderer)
    return;
  FItemRenderer->ResetLayout();
  const qint32 roots = GetItemCount(0, -1, -1);
  bool metVisible = false;
  for (qint32 i = 0; i < roots; ++i) {
    if (prepare) {
      FItemRenderer->ItemData().SetAddress(0, -1, i);
      PrepareItem(0, -1, i);
    }
    TRect r;
    FItemRenderer->GetItemRect(0, -1, i, r);
    if (!ViewHolds(r)) {
      if (!prepare && metVisible)
        break;
      continue;
    }
    metVisible = true;
    TUltraShowScopeItem *item = items.Add();
    item->ShowIndex = i;
    item->Level = 0;
    item->ParentIndex = -1;
  }
}

// Used on scrolling; it relies on the rectangles the last measuring left.
void TUltraListShowObject::UpdateScope() {
  RebuildScope(false);
}
void TUltraListShowObject::BuildScope() {
  // Right after the content walk of a layout every root is measured and its rectangle
  // stored: measuring each again would give the same rectangles for twice the time.
  RebuildScope(!FRootsMeasured);
}

// In the control's own coordinates: the margin offsets the client, not Left and Top.
void TUltraListShowObject::UpdateClientArea() {
  Client().Left = Margin().Left;
  Client().Top = Margin().Top;
  Client().Width = Width - Margin().Left - Margin().Right;
  Client().Height = Height - Margin().Top - Margin().Bottom;
}

// Sums the inclusive heights of the roots only, measuring each one first. Example: roots 40 and 60
// high give 100. The answer is 0 without a renderer or without roots.
qint32 TUltraListShowObject::GetContentHeight() {
  if (!FItemRenderer)
    return 0;
  FItemRenderer->ResetLayout();
  qint32 sum = 0;
  const qint32 roots = GetItemCount(0, -1, -1);
  for (qint32 i = 0; i < roots; ++i) {
    FItemRenderer->ItemData().SetAddress(0, -1, i);
    PrepareItem(0, -1, i);
    TRect r;
    GetItemRect(0, -1, i, r);
    sum += r.Bottom - r.Top + 1;
  }
  return sum;
}

void TUltraListShowObject::GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) {
  if (FItemRenderer)
    FItemRenderer->GetItemRect(level, parentIndex, index, r);
}

// This class has no items and a single level, which makes visible walks flat.
qint32 TUltraListShowObject::GetItemCount(qint32, qint32, qint32) {
  return 0;
}
qint32 TUltraListShowObject::GetLevelCount() {
  return 1;
}

// The point is in content coordinates. A point on r.Right or r.Bottom counts as outside. Answering
// false stops the walk at the first hit, and children are visited first in hit-test order, so the
// deepest item holding the point wins.
bool TUltraListShowObject::HitTestCallback(TUltraListShowObject *, qint32 level, qint32 parentIndex,
                                           qint32 index, const TRect &r) {
  const QPoint p = FHitPoint;
  if (p.x() < r.Left || p.x() >= r.Right || p.y() < r.Top || p.y() >= r.Bottom)
    return true;
  FHitLevel = level;
  FHitParent = parentIndex;
  FHitIndex = index;
  FHitRect = r;
  return false;
}

// The address is rewritten in any case, which clears its shown geometry; a repaint happens only
// when the address changed.
void TUltraListShowObject::SetHotItem(qint32 level, qint32 parentIndex, qint32 index) {
  TUltraListShowItemData &hot = FSelection->HotItem().ItemData();
  const bool same = hot.SameAddress(level, parentIndex, index);
  hot.SetAddress(level, parentIndex, index);
  if (!same)
    Invalidate();
}

// In a full walk, records the first item at or past the first scope entry's index, under the same
// level and parent. Only a later call can record the matching last entry. The walk stops when the
// scroll target is reached, and its position is stored. FLastMet therefore tells whether the walk
// passed the last visible root before reaching the target.
bool TUltraListShowObject::LocateCallback(TUltraListShowObject *, qint32 level, qint32 parentIndex,
                                          qint32 index, const TRect &r) {
  TUltraShowScopeItems &scope = FScope->ShowItems();
  if (scope.Count() > 0) {
    const TUltraShowScopeItem *first = scope.Items(0);
    const TUltraShowScopeItem *last = scope.Items(scope.Count() - 1);
    auto record = [&](TUltraListShowItemData &data) {
      data.SetAddress(level, parentIndex, index);
      data.ShowX = r.Left;
      data.ShowY = r.Top;
      data.ShowWidth = r.Right - r.Left + 1;
      data.ShowHeight = r.Bottom - r.Top + 1;
    };
    if (!FFirstMet) {
      if (level == first->Level && parentIndex == first->ParentIndex && index >= first->ShowIndex) {
        record(*FFirstVisible);
        FFirstMet = true;
      }
    } else if (!FLastMet && level == last->Level && parentIndex == last->ParentIndex &&
               index >= last->ShowIndex) {
      record(*FLastVisible);
      FLastMet = true;
    }
  }
  // Not the target: keep walking.
  if (!FScrollTarget->SameAddress(level, parentIndex, index))
    return true;
  FScrollTarget->ShowX = r.Left;
  FScrollTarget->ShowY = r.Top;
  return false;
}

// A negative index empties the renderer's address and skips measuring.
void TUltraListShowObject::PrepareItem(qint32 level, qint32 parentIndex, qint32 index) {
  if (!FItemRenderer)
    return;
  TUltraListShowItemData &data = FItemRenderer->ItemData();
  if (index < 0) {
    data.SetAddress(-1, -1, -1);
    return;
  }
  data.SetAddress(level, parentIndex, index);
  FItemRenderer->BeforeMeasure();
  FItemRenderer->Measure();
}

// Places the renderer on the item's inclusive rectangle before the callback, so painting and hit
// tests see its geometry. The callback's answer decides whether the walk goes on.
bool TUltraListShowObject::VisitItem(qint32 level, qint32 parentIndex,
                                     const TItemCallback &callback, qint32 index) {
  TRect r;
  GetItemRect(level, parentIndex, index, r);
  if (FItemRenderer) {
    FItemRenderer->SetLeft(r.Left);
    FItemRenderer->SetTop(r.Top);
    FItemRenderer->SetWidth(r.Right - r.Left + 1);
    FItemRenderer->SetHeight(r.Bottom - r.Top + 1);
  }
  return callback(this, level, parentIndex, index, r);
}

// Walks every root with its subtree and answers false once the callback stops it. The order is
// whatever FWalkOrder the last paint or hit test left, because this call sets none.
bool TUltraListShowObject::ForEachItem(const TItemCallback &callback) {
  if (!callback)
    return false;
  if (FItemRenderer)
    FItemRenderer->ResetLayout();
  const qint32 roots = GetItemCount(0, -1, -1);
  for (qint32 i = 0; i < roots; ++i)
    if (!ForEachItemFrom(i, -1, callback, 0))
      return false;
  return true;
}

// False when there is no callback or the scope is empty. A flat list visits each scope entry
// alone, with parent -1. With more than one level, each scope root is visited with its subtree.
bool TUltraListShowObject::ForEachVisibleItem(const TItemCallback &callback) {
  TUltraShowScopeItems &scope = FScope->ShowItems();
  if (!callback || scope.Count() == 0)
    return false;
  if (FItemRenderer)
    FItemRenderer->ResetLayout();
  const bool flat = GetLevelCount() < 2;
  for (int i = 0; i < scope.Count(); ++i) {
    const TUltraShowScopeItem *item = scope.Items(i);
    const bool goOn =
        flat ? VisitItem(item->Level, -1, callback, item->ShowIndex)
             : ForEachItemFrom(item->ShowIndex, item->ParentIndex, callback, item->Level);
    if (!goOn)
      return false;
  }
  return true;
}

// Paint order visits an item before its children; hit-test order visits the children first.
// Example: a root with children c0 and c1 gives root, c0, c1 in paint order and c0, c1, root in
// hit-test order. LayoutPass is false while the children are counted and walked, and true again
// for each item's own visit. Any other order visits nothing and only recurses.
bool TUltraListShowObject::ForEachItemFrom(qint32 index, qint32 parentIndex,
                                           const TItemCallback &callback, qint32 level) {
  if (FWalkOrder == woPaint && !VisitItem(level, parentIndex, callback, index))
    return false;
  if (FWalkOrder == woHitTest && FItemRenderer)
    FItemRenderer->LayoutPass = false;
  const qint32 children = GetItemCount(level, parentIndex, index);
  for (qint32 j = 0; j < children; ++j)
    if (!ForEachItemFrom(j, index, callback, level + 1))
      return false;
  if (FWalkOrder == woHitTest) {
    if (FItemRenderer)
      FItemRenderer->LayoutPass = true;
    return VisitItem(level, parentIndex, callback, index);
  }
  return true;
}

// (-1, -1, -1) clears the selection. Ctrl or Shift held at the last press toggles membership;
// otherwise the clicked item alone becomes selected and focused. Example: Ctrl-clicking a selected
// child removes it and empties the focus.
void TUltraListShowObject::SelectItem(qint32 level, qint32 parentIndex, qint32 index) {
  bool changed = false;
  TUltraListShowItemData &focused = FSelection->FocusedItem().ItemData();
  if (level == -1 && parentIndex == -1 && index == -1) {
    if (FSelection->GetCount() > 0) {
      FSelection->Clear();
      changed = true;
    }
  } else {
    const bool adding = PressShift.Contains(ssCtrl) || PressShift.Contains(ssShift);
    // A root address always clears the selection first, so roots are selected one at a time even
    // with Ctrl held.
    if (level >= 0 && parentIndex < 0) {
      FSelection->Clear();
      changed = true;
    }
    bool removed = false;
    const int at = FSelection->IndexOf(level, parentIndex, index);
    if (at < 0) {
      if (!adding)
        FSelection->Clear();
      auto item = FSelection->NewItem();
      item->ItemData().SetAddress(level, parentIndex, index);
      FSelection->AddItem(std::move(item));
      focused.SetAddress(level, parentIndex, index);
      changed = true;
    } else if (adding) {
      FSelection->Delete(at);
      focused.Reset();
      removed = changed = true;
    }
    if (!removed && !focused.SameAddress(level, parentIndex, index)) {
      focused.SetAddress(level, parentIndex, index);
      changed = true;
    }
  }
  if (changed)
    Invalidate();
}

// A point over nothing leaves the hot item as it was.
void TUltraListShowObject::HotTrackAt(QPoint p) {
  qint32 level, parentIndex, index;
  TRect r;
  if (HitTest(p, level, parentIndex, index, r))
    SetHotItem(level, parentIndex, index);
}

// p is in view coordinates; adding the scroll offsets gives content coordinates. Only roots in the
// scope and their subtrees are tested. The answer is false when no item holds the point.
bool TUltraListShowObject::HitTest(QPoint p, qint32 &level, qint32 &parentIndex, qint32 &index,
                                   TRect &r) {
  FHitPoint = p + QPoint(FScrollX, FScrollY);
  FHitLevel = FHitParent = FHitIndex = -1;
  FWalkOrder = woHitTest;
  ForEachVisibleItem([this](TUltraListShowObject *sender, qint32 l, qint32 pi, qint32 i,
                            const TRect &rect) { return HitTestCallback(sender, l, pi, i, rect); });
  if (FHitLevel < 0 && FHitParent < 0 && FHitIndex < 0)
    return false;
  level = FHitLevel;
  parentIndex = FHitParent;
  index = FHitIndex;
  r = FHitRect;
  return true;
}

// Walks every item to find the target's position. If the target is absent, its position stays at
// -1 and nothing scrolls. A target already in the view leaves the view as it is. Mode 0 puts a
// target found past the last visible root near the bottom (Height 300, showY 1000 give 732) and
// any other target at the top. Mode 1 puts the target at the top, and any other mode gives offset
// 0.
void TUltraListShowObject::ScrollToItem(qint32 level, qint32 parentIndex, qint32 index, int mode) {
  FScrollTarget->SetAddress(level, parentIndex, index);
  FFirstMet = FLastMet = false;
  FFirstVisible->Reset();
  FLastVisible->Reset();
  ForEachItem([this](TUltraListShowObject *sender, qint32 l, qint32 pi, qint32 i,
                     const TRect &rect) { return LocateCallback(sender, l, pi, i, rect); });
  const qint32 showY = FScrollTarget->ShowY;
  if (FScrollTarget->ShowX < 0 && showY < 0)
    return;
  if (showY >= FScrollY && showY <= FScrollY + Height)
    return;
  qint32 offset = 0;
  if (mode == 0)
    offset = FLastMet ? showY - Height + 32 : showY;
  else if (mode == 1)
    offset = showY;
  if (ScrollMode == 0 && offset >= 0)
    SetScrollY(offset);
  UpdateScope();
  Invalidate();
}

// The base control paints first. The re-entry guard keeps nested paints out, and TRelease ends the
// buffer update and unlocks it even on an exception. Items are drawn in paint order, and the band
// is drawn above them.
void TUltraListShowObject::Paint(TBitmap32 &buffer) {
  TUltraControl::Paint(buffer);
  if (FPainting)
    return;
  TFlagGuard guard(FPainting);
  buffer.Lock();
  buffer.BeginUpdate();
  struct TRelease {
    TBitmap32 &buffer;
    ~TRelease() {
      buffer.EndUpdate();
      buffer.Unlock();
    }
  } release{buffer};
  PaintBackground();
  FWalkOrder = woPaint;
  ForEachVisibleItem(
      [this](TUltraListShowObject *sender, qint32 l, qint32 pi, qint32 i, const TRect &rect) {
        return PaintItemCallback(sender, l, pi, i, rect);
      });
  if (FBanding)
    DrawBand(buffer);
}

// The band is kept in view coordinates and shifted by the control's Left and Top into buffer
// coordinates. The fill keeps BandColor's RGB with alpha 100; the outline is white with alpha 200.
void TUltraListShowObject::DrawBand(TBitmap32 &buffer) {
  TRect r = BandRect;
  TUltraGraphicUtils::NormalizeRect(r);
  r.Left += Left;
  r.Right += Left;
  r.Top += Top;
  r.Bottom += Top;
  const QPolygon corners({QPoint(r.Left, r.Top), QPoint(r.Right, r.Top), QPoint(r.Right, r.Bottom),
                          QPoint(r.Left, r.Bottom)});
  buffer.PolygonTS(corners, (BandColor & 0x00FFFFFFu) | (100u << 24));
  buffer.PolylineTS(corners, 0x00FFFFFFu | (200u << 24), true);
}

// Asks the installed input source, so tests can place the cursor.
QPoint TUltraListShowObject::CursorInView() const {
  QPoint p;
  ScreenToLayer(UltraInput::CursorPos(), p);
  return p;
}

// Only a visible bar counts.
bool TUltraListShowObject::OverScrollBar() const {
  return FScrollBar && FScrollBar->isVisible() &&
         FScrollBar->rect().contains(FScrollBar->mapFromGlobal(UltraInput::CursorPos()));
}

// The mouse is captured even when the press lands on the scroll bar, which then returns false
// before anything is recorded. PressPoint is taken only for the left button. PressShift is stored
// before SelectItem, which reads it.
bool TUltraListShowObject::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!TUltraControl::MouseDown(button, shift, x, y))
    return false;
  CaptureMouse();
  if (OverScrollBar())
    return false;
  FButtonDown = true;
  PressButton = button;
  PressShift = shift;
  FMousePos = CursorInView();
  if (button == mbLeft)
    PressPoint = FMousePos;
  qint32 level = -1, parentIndex = -1, index = -1;
  TRect r;
  // A press on empty space remembers no item, so a move after it starts a band.
  if (HitTest(FMousePos, level, parentIndex, index, r)) {
    SelectItem(level, parentIndex, index);
  } else {
    FSelection->Clear();
    level = parentIndex = index = -1;
  }
  FPressedItem->SetAddress(level, parentIndex, index);
  return true;
}

// Only items with a parent drag, so a press on a root or on empty space starts a band instead.
bool TUltraListShowObject::IsDragItem(qint32, qint32 parentIndex, qint32 index) {
  return parentIndex >= 0 && index >= 0;
}

// Does nothing without a held left or right button. Band and drag need a left press and a move of
// more than 5 pixels on either axis; example: a press at (10,10) and a move to (16,10). Once
// started, the band follows the cursor even back inside that distance.
bool TUltraListShowObject::MouseMove(TShiftState shift, int x, int y) {
  if (!TUltraControl::MouseMove(shift, x, y) || OverScrollBar())
    return false;
  if (!shift.Contains(ssLeft) && !shift.Contains(ssRight))
    return true;
  PressShift = shift;
  const QPoint p = CursorInView();
  FMousePos = p;
  HotTrackAt(p);
  if (!FButtonDown || PressButton != mbLeft)
    return true;
  const bool beyond = std::abs(p.x() - PressPoint.x()) > 5 || std::abs(p.y() - PressPoint.y()) > 5;
  if (!IsDragItem(FPressedItem->Level(), FPressedItem->ParentIndex(), FPressedItem->Index())) {
    if (beyond)
      FBanding = true;
    if (FBanding) {
      BandRect = {PressPoint.x(), PressPoint.y(), p.x(), p.y()};
      UpdateBandSelection();
      Invalidate();
    }
  } else if (DragEnabled && beyond) {
    BeginDrag(true, -1);
  }
  return true;
}

// Converts the band to content coordinates. Visible items touching it are added to the selection,
// and visible items outside it are removed. Items outside the scope keep their state.
void TUltraListShowObject::UpdateBandSelection() {
  FBandContent = {BandRect.Left + FScrollX, BandRect.Top + FScrollY, BandRect.Right + FScrollX,
                  BandRect.Bottom + FScrollY};
  TUltraGraphicUtils::NormalizeRect(FBandContent);
  ForEachVisibleItem([this](TUltraListShowObject *, qint32 level, qint32 parentIndex, qint32 index,
                            const TRect &r) {
    if (level >= 0 && index >= 0) {
      const int at = FSelection->IndexOf(level, parentIndex, index);
      if (Shares(r, FBandContent)) {
        if (at < 0) {
          auto item = FSelection->NewItem();
          item->ItemData().SetAddress(level, parentIndex, index);
          FSelection->AddItem(std::move(item));
        }
      } else if (at >= 0) {
        FSelection->Delete(at);
      }
    }
    // Stops once an item's top is below the view. Example: Height 200, FScrollY 100 and top 310
    // give 210, so the walk stops.
    return r.Top - FScrollY <= Height;
  });
}

// Over the scroll bar it returns false without ending a band or clearing FButtonDown. A right
// press shows the menu over an item or over empty space inside the control.
bool TUltraListShowObject::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (!TUltraControl::MouseUp(button, shift, x, y))
    return false;
  ReleaseMouse();
  if (OverScrollBar())
    return false;
  FMousePos = CursorInView();
  qint32 level, parentIndex, index;
  TRect r;
  if (HitTest(FMousePos, level, parentIndex, index, r)) {
    if (PressButton == mbRight)
      PopupContextMenu();
  } else if (PressButton == mbRight && QRect(0, 0, Width, Height).contains(FMousePos)) {
    // Empty space: the press cleared the selection, so the menu is the one for no rows.
    PopupContextMenu();
  }
  if (FBanding) {
    FBanding = false;
    BandRect = {};
    Invalidate();
  }
  FButtonDown = false;
  return true;
}

// Each event moves WheelLength whatever the step count; positive steps scroll up. The second call
// clamps the offset again. The hot item is tracked again because the content moved under the
// cursor.
void TUltraListShowObject::MouseWheel(int steps) {
  SetScrollY(steps > 0 ? FScrollY - WheelLength : FScrollY + WheelLength);
  if (FContentHeight < FScrollY + Height)
    SetScrollY(FContentHeight > Height ? FContentHeight - Height : 0);
  FMousePos = CursorInView();
  HotTrackAt(FMousePos);
}

void TUltraListShowObject::MouseEnter() {}

void TUltraListShowObject::MouseLeave() {
  TUltraListShowSelectedItemObject &hot = FSelection->HotItem();
  if (hot.ItemData().IsEmpty())
    return;
  hot.ResetItem();
  Invalidate();
}

// Measures again only without a key, on a changed key, or on a changed Left or Width. The base
// answers no key, so it always measures. FRootsMeasured lets BuildScope reuse the measured
// rectangles, and FLayingOut makes ScrollBarChange ignore the bar's own events.
void TUltraListShowObject::AdjustLayout() {
  if (FLayingOut)
    return;
  TFlagGuard guard(FLayingOut);
  UpdateClientArea();
  const std::optional<TLayoutKey> key = ItemLayoutKey();
  if (!key || key != FLaidOutKey || Left != FLaidOutLeft || Width != FLaidOutWidth) {
    FLaidOutKey.reset(); // until the measuring is through
    ++FLayoutPasses;
    FContentHeight = GetContentHeight();
    FLaidOutKey = key;
    FLaidOutLeft = Left;
    FLaidOutWidth = Width;
  }
  TFlagGuard measured(FRootsMeasured);
  // Zero when the content fits. Otherwise the offset is kept between 0 and the content height (not
  // content less view).
  FScrollY = Height >= FContentHeight ? 0 : std::max(std::min(FScrollY, FContentHeight), 0);
  if (FScrollBar) {
    FScrollBar->SetPageSize(0);
    FScrollBar->SetPosition(0);
    FScrollBar->SetMin(0);
    FScrollBar->SetMax(Height >= FContentHeight ? 1 : FContentHeight);
    FScrollBar->SetPageSize(Height);
  }
  BuildScope();
  if (FScrollBar) {
    FScrollBar->SetPosition(FScrollY);
    FScrollBar->SetSmallChange(1);
    // Example: Height 250 gives a large change of 200.
    FScrollBar->SetLargeChange(std::max(1, int(std::lround(Height * 0.8))));
  }
}

// No key, so AdjustLayout measures on every call.
std::optional<TUltraListShowObject::TLayoutKey> TUltraListShowObject::ItemLayoutKey() {
  return std::nullopt;
}

// Detaches the old bar's handler first; null only detaches.
void TUltraListShowObject::SetScrollBar(TSkinScrollBar *bar) {
  if (FScrollBar)
    FScrollBar->OnChange = nullptr;
  FScrollBar = bar;
  if (!bar)
    return;
  bar->setOrientation(Qt::Vertical);
  bar->setVisible(true);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->OnChange = [this](TSkinScrollBar *sender) { ScrollBarChange(sender); };
}

// Writes only the coordinates that fall outside the client. An in-range coordinate keeps the value
// result already held, so result must start out as p.
void TUltraListShowObject::ClampToClient(QPoint p, QPoint &result) const {
  const TUltraClientArea &client = const_cast<TUltraListShowObject *>(this)->Client();
  const int right = client.Left + client.Width - 1, bottom = client.Top + client.Height - 1;
  if (p.x() < client.Left)
    result.setX(client.Left);
  else if (p.x() > right)
    result.setX(right);
  if (p.y() < client.Top)
    result.setY(client.Top);
  else if (p.y() > bottom)
    result.setY(bottom);
}

// OnContentPopup can handle the request and suppress the menu. True only when the menu was shown
// at the screen cursor.
bool TUltraListShowObject::PopupContextMenu() {
  bool handled = false;
  if (OnContentPopup)
    OnContentPopup(this, CursorInView(), handled);
  if (!PopupMenu || handled)
    return false;
  PopupMenu->popup(UltraInput::CursorPos());
  return true;
}

// Ends the press without touching the band or the selection.
void TUltraListShowObject::CancelMouseDown() {
  ReleaseMouse();
  FButtonDown = false;
}

// The read order must match SaveToStream: work path, background colour, second colour, then the
// base data.
void TUltraListShowObject::LoadFromStream(TUltraStream &stream) {
  SetWorkPath(stream.ReadString());
  ListBkColor = TColor32(stream.ReadInteger());
  FSecondColor = TColor32(stream.ReadInteger());
  TUltraControl::LoadFromStream(stream);
}

void TUltraListShowObject::SaveToStream(TUltraStream &stream) {
  stream.WriteString(WorkPath());
  stream.WriteInteger(qint32(ListBkColor));
  stream.WriteInteger(qint32(FSecondColor));
  TUltraControl::SaveToStream(stream);
}
