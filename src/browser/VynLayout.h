#pragma once

// A chain of rectangles inside an outer rectangle: each item is placed from the bounds'
// edges or right of, below, left of or above its predecessor, with offsets, gaps, margins
// and stretching. The row painters place the boxes of a row with it.
//
// The owner sets the item count, writes each item's anchors, sizes, offsets, gaps and
// margins through Item(), and sets Bounds before reading rectangles. A chain typically
// starts with a box fixed at the right edge (laTop | laStretchRight), continues leftwards
// with laLeftOf boxes and ends with a laLeftOf | laLeft box that fills the rest from a
// left offset.
//
// The placing keeps the arithmetic the painters were laid out with: a chained item
// overlaps its predecessor by one pixel before its gap, and an item moved to the right
// edge without stretching ends one pixel short of Right - RightMargin.

#include "Components/Graphic32/Bitmap32.h"

#include <QtGlobal>
#include <vector>

enum TVynLayoutAnchor : quint8 {
  laLeft = 0x01,          // left edge at Bounds.Left + OffsetX
  laTop = 0x02,           // top edge at Bounds.Top + OffsetY
  laStretchRight = 0x04,  // reaches Bounds.Right - RightMargin
  laStretchBottom = 0x08, // reaches Bounds.Bottom - BottomMargin
  laRightOf = 0x10,       // right of the predecessor
  laBelow = 0x20,         // below the predecessor
  laLeftOf = 0x40,        // left of the predecessor
  laAbove = 0x80,         // above the predecessor
};

struct TVynLayoutItem {
  qint32 Left = 0, Top = 0;
  qint32 Width = 0, Height = 0;
  quint8 Anchors = 0; // TVynLayoutAnchor bits
  qint32 OffsetX = 0, OffsetY = 0;
  qint32 RightMargin = 0, BottomMargin = 0;
  qint32 GapRight = 0, GapBelow = 0, GapLeft = 0, GapAbove = 0;
};

class TVynLayout {
public:
  int Count() const { return int(items_.size()); }
  // Resizes the chain; items kept stay as they are, new ones are all zero.
  void SetCount(int count);
  // The item at Index; nullptr outside 0 .. Count - 1.
  TVynLayoutItem *Item(int index);
  const TVynLayoutItem *Item(int index) const;

  const TRect &Bounds() const { return bounds_; }
  // Stores the bounds and arranges the chain; the same bounds again change nothing.
  void SetBounds(const TRect &bounds);
  // Places item 0 from the bounds and every later item after its predecessor.
  void Arrange();
  // (Left, Top, Left + Width, Top + Height) of the item; all 0 out of range.
  TRect GetItemRect(int index) const;

private:
  void PlaceItem(const TVynLayoutItem *prev, TVynLayoutItem &item) const;

  TRect bounds_;
  std::vector<TVynLayoutItem> items_;
};
