/*
 * Keeps the items in a vector and places them in order. SetBounds stores new bounds and runs
 * Arrange, which calls PlaceItem on each item with the item before it, so every item reads its
 * predecessor's final position. Item gives access to one entry and returns nullptr out of range.
 * GetItemRect turns an entry into a rectangle.
 */
#include "browser/VynLayout.h"

void TVynLayout::SetCount(int count) {
  // A negative count is ignored. Resizing keeps the leading items and adds default-initialised
  // ones.
  if (count >= 0 && count != Count())
    items_.resize(size_t(count));
}

TVynLayoutItem *TVynLayout::Item(int index) {
  return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

const TVynLayoutItem *TVynLayout::Item(int index) const {
  return index >= 0 && index < Count() ? &items_[size_t(index)] : nullptr;
}

void TVynLayout::SetBounds(const TRect &bounds) {
  // Equal bounds do not rearrange, so item fields edited through Item() afterwards only take
  // effect after Arrange or new bounds.
  if (bounds == bounds_)
    return;
  bounds_ = bounds;
  Arrange();
}

void TVynLayout::Arrange() {
  const TVynLayoutItem *prev = nullptr;
  for (TVynLayoutItem &item : items_) {
    PlaceItem(prev, item);
    prev = &item;
  }
}

TRect TVynLayout::GetItemRect(int index) const {
  const TVynLayoutItem *item = Item(index);
  if (!item)
    return {};
  // Right and bottom lie one past the box: Left 297 with Width 100 gives Right 397.
  return {item->Left, item->Top, item->Left + item->Width, item->Top + item->Height};
}

void TVynLayout::PlaceItem(const TVynLayoutItem *prev, TVynLayoutItem &item) const {
  const quint8 anchors = item.Anchors;
  // Anchors that refer to the predecessor count only when there is one.
  const quint8 linked = prev ? anchors : quint8(anchors & 0x0F);
  // Without a predecessor the chaining bits were masked off, so item 0 starts at the bounds'
  // top-left corner and only its edge anchors apply.
  if (!prev) {
    item.Left = bounds_.Left;
    item.Top = bounds_.Top;
  } else if (linked & laRightOf) { // the first chaining bit set places the item
    item.Left = prev->Left + prev->Width - 1 + item.GapRight;
    item.Top = prev->Top;
    if (item.Height <= 0)
      item.Height = prev->Height;
  } else if (linked & laBelow) {
    item.Top = prev->Top + prev->Height - 1 + item.GapBelow;
    item.Left = prev->Left;
    if (item.Width <= 0)
      item.Width = prev->Width;
  } else if (linked & laLeftOf) {
    // Example: predecessor Left 398, GapLeft 2 and Width 100 give 398 - 2 - 100 + 1 = 297.
    item.Left = prev->Left - item.GapLeft - item.Width + 1;
    item.Top = prev->Top;
    if (item.Height <= 0)
      item.Height = prev->Height;
  } else if (linked & laAbove) {
    item.Top = prev->Top - item.GapAbove - item.Height + 1;
    item.Left = prev->Left;
    if (item.Width <= 0)
      item.Width = prev->Width;
  }

  if (anchors & laLeft) {
    // OffsetX is added to the chained position only after a laRightOf placement. Otherwise it is
    // measured from the bounds' left edge.
    item.Left = (linked & laRightOf) ? item.Left + item.OffsetX : bounds_.Left + item.OffsetX;
    if (linked & laLeftOf) // reaches from the anchored edge to the predecessor
      item.Width = prev->Left - item.Left;
  }
  if (anchors & laTop) {
    item.Top = (linked & laBelow) ? item.Top + item.OffsetY : bounds_.Top + item.OffsetY;
    if (linked & laAbove)
      item.Height = prev->Top - item.Top;
  }
  if (anchors & laStretchRight) {
    // With its left fixed, the item grows to the margin. Otherwise it keeps its width and moves:
    // Right 499, margin 0 and Width 100 give Left 398.
    if (anchors & (laLeft | laRightOf))
      item.Width = bounds_.Right - item.RightMargin - item.Left + 1;
    else
      item.Left = bounds_.Right - item.RightMargin - item.Width - 1;
  }
  if (anchors & laStretchBottom) {
    if (anchors & (laTop | laBelow))
      item.Height = bounds_.Bottom - item.BottomMargin - item.Top + 1;
    else
      item.Top = bounds_.Bottom - item.BottomMargin - item.Height - 1;
  }
}
