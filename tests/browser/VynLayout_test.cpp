/*
 * Checks how TVynLayout places a chain of items inside bounds. SetCount sizes the item list, each
 * item's Width, Height, Anchors, gaps, offsets and margins are set through Item, and SetBounds
 * arranges them so that each item's Left, Top, Width and Height can be read back. Chaining anchors
 * place an item beside its predecessor, plain anchors place it against the bounds, and stretch
 * anchors extend it to the far edge less a margin. A zero size takes the predecessor's size, and
 * items are arranged again only when the bounds change or Arrange is called.
 */
#include "browser/VynLayout.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <ostream>

// Lets gtest print a TRect as (Left, Top, Right, Bottom) when an EXPECT_EQ on rectangles fails.
static std::ostream &operator<<(std::ostream &out, const TRect &r) {
  return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

TEST(VynLayout, ARowChainedFromTheRightEdge) {
  TVynLayout layout;
  layout.SetCount(3);
  *layout.Item(0) = {.Width = 100, .Height = 26, .Anchors = laTop | laStretchRight};
  *layout.Item(1) = {.Width = 60, .Anchors = laLeftOf, .GapLeft = 2};
  *layout.Item(2) = {.Anchors = laLeftOf | laLeft | laTop, .OffsetX = 26};
  layout.SetBounds({0, 0, 499, 25});

  // Top-anchored and stretched right with Width 100, it moves to the edge one short: 499 - margin
  // 0 - 100 - 1 = 398.
  EXPECT_EQ(layout.Item(0)->Left, 398);
  // Left of its predecessor: 398 - GapLeft 2 - Width 60 + 1 = 337.
  EXPECT_EQ(layout.Item(1)->Left, 337);
  EXPECT_EQ(layout.Item(1)->Height, 26) << "taken from the predecessor";
  EXPECT_EQ(layout.Item(2)->Left, 26);
  // Anchored left, it starts at OffsetX 26 and its width runs up to the predecessor's Left: 337 -
  // 26 = 311.
  EXPECT_EQ(layout.Item(2)->Width, 311);
  // Right and Bottom are Left + Width and Top + Height, so 398 + 100 = 498.
  EXPECT_EQ(layout.GetItemRect(0), (TRect{398, 0, 498, 26}));
  // Indexes outside 0..Count-1 give an empty rectangle.
  EXPECT_EQ(layout.GetItemRect(3), TRect{});
  EXPECT_EQ(layout.GetItemRect(-1), TRect{});
}

// Each anchor and chaining direction on an item that follows a predecessor at
// (50, 50) sized 60 x 20, inside the bounds (10, 20, 209, 119).
TEST(VynLayout, EachAnchorAndChainingDirection) {
  struct Case {
    const char *Name;
    TVynLayoutItem Item;
    int Left, Top, Width, Height;
  };
  // Worked examples: right of gives 50 + 60 - 1 + GapRight 3 = 112. A stretch gives Width = Right
  // - margin - Left + 1, as in 209 - 9 - 15 + 1 = 186. A move to the edge gives Left = Right -
  // margin - Width - 1, as in 209 - 9 - 40 - 1 = 159. A horizontal chain wins over a vertical one.
  const Case cases[] = {
      {"right of", {.Width = 30, .Anchors = laRightOf, .GapRight = 3}, 112, 50, 30, 20},
      {"below", {.Height = 10, .Anchors = laBelow, .GapBelow = 4}, 50, 73, 60, 10},
      {"left of", {.Width = 30, .Anchors = laLeftOf, .GapLeft = 2}, 19, 50, 30, 20},
      {"above", {.Height = 10, .Anchors = laAbove, .GapAbove = 5}, 50, 36, 60, 10},
      {"own sizes kept", {.Width = 7, .Height = 9, .Anchors = laRightOf}, 109, 50, 7, 9},
      {"right of, left offset",
       {.Width = 5, .Anchors = laRightOf | laLeft, .OffsetX = 7},
       116,
       50,
       5,
       20},
      {"left of, anchored left", {.Anchors = laLeftOf | laLeft, .OffsetX = 5}, 15, 50, 35, 20},
      {"below, top offset", {.Height = 3, .Anchors = laBelow | laTop, .OffsetY = 6}, 50, 75, 60, 3},
      {"above, anchored top",
       {.Height = 10, .Anchors = laAbove | laTop, .OffsetY = 4},
       50,
       24,
       60,
       26},
      {"top only", {.Width = 4, .Height = 4, .Anchors = laTop, .OffsetY = 3}, 0, 23, 4, 4},
      {"stretched right",
       {.Anchors = laLeft | laTop | laStretchRight, .OffsetX = 5, .RightMargin = 9},
       15,
       20,
       186,
       0},
      {"moved to the right edge, one short",
       {.Width = 40, .Height = 2, .Anchors = laTop | laStretchRight, .RightMargin = 9},
       159,
       20,
       40,
       2},
      {"right of, stretched", {.Anchors = laRightOf | laStretchRight}, 109, 50, 101, 20},
      {"stretched down",
       {.Anchors = laLeft | laTop | laStretchBottom, .OffsetY = 5, .BottomMargin = 4},
       10,
       25,
       0,
       91},
      {"moved to the bottom edge, one short",
       {.Width = 2, .Height = 10, .Anchors = laLeft | laStretchBottom, .BottomMargin = 4},
       10,
       104,
       2,
       10},
      {"below, stretched", {.Anchors = laBelow | laStretchBottom}, 50, 69, 60, 51},
      {"right of wins over below", {.Width = 1, .Anchors = laRightOf | laBelow}, 109, 50, 1, 20},
      {"left of wins over above",
       {.Width = 1, .Height = 1, .Anchors = laLeftOf | laAbove},
       50,
       50,
       1,
       1},
  };
  for (const Case &c : cases) {
    // Each case uses a fresh layout so that no arrangement carries over; item 0 lands at the
    // bounds origin plus its offsets, (10 + 40, 20 + 30) = (50, 50).
    TVynLayout layout;
    layout.SetCount(2);
    *layout.Item(0) = {
        .Width = 60, .Height = 20, .Anchors = laLeft | laTop, .OffsetX = 40, .OffsetY = 30};
    *layout.Item(1) = c.Item;
    layout.SetBounds({10, 20, 209, 119});
    const TVynLayoutItem &placed = *layout.Item(1);
    EXPECT_EQ(placed.Left, c.Left) << c.Name;
    EXPECT_EQ(placed.Top, c.Top) << c.Name;
    EXPECT_EQ(placed.Width, c.Width) << c.Name;
    EXPECT_EQ(placed.Height, c.Height) << c.Name;
  }
}

TEST(VynLayout, TheFirstItemStartsAtTheBoundsAndChainsToNothing) {
  TVynLayout layout;
  layout.SetCount(1);
  *layout.Item(0) = {.Width = 8, .Height = 8, .Anchors = laLeftOf | laBelow, .GapLeft = 3};
  layout.SetBounds({5, 6, 50, 60});
  // With no predecessor, the chaining anchors and the gap have no effect, and the item sits at the
  // bounds' top-left corner with its own size.
  EXPECT_EQ(layout.GetItemRect(0), (TRect{5, 6, 13, 14}));
}

TEST(VynLayout, TheSameBoundsArrangeOnce) {
  TVynLayout layout;
  layout.SetCount(1);
  *layout.Item(0) = {.Width = 10, .Height = 10, .Anchors = laLeft, .OffsetX = 4};
  layout.SetBounds({0, 0, 99, 99});
  ASSERT_EQ(layout.Item(0)->Left, 4);

  layout.Item(0)->Left = 70; // stays until the chain is arranged again
  // Identical bounds skip arranging, so the hand-set Left survives. New bounds rearrange it to 1 +
  // OffsetX 4 = 5, and Arrange does the same without any change of bounds.
  layout.SetBounds({0, 0, 99, 99});
  EXPECT_EQ(layout.Item(0)->Left, 70);
  layout.SetBounds({1, 0, 99, 99});
  EXPECT_EQ(layout.Item(0)->Left, 5);
  layout.Item(0)->Left = 70;
  layout.Arrange();
  EXPECT_EQ(layout.Item(0)->Left, 5);
}

TEST(VynLayout, CountKeepsItemsAndAddsZeroOnes) {
  TVynLayout layout;
  EXPECT_EQ(layout.Item(0), nullptr);
  // SetCount keeps existing items, adds zeroed ones and drops those past the new count; Item
  // returns nullptr for any index out of range.
  layout.SetCount(2);
  layout.Item(1)->Width = 9;
  layout.SetCount(3);
  EXPECT_EQ(layout.Item(1)->Width, 9);
  EXPECT_EQ(layout.Item(2)->Width, 0);
  EXPECT_EQ(layout.Item(2)->Anchors, 0);
  layout.SetCount(1);
  EXPECT_EQ(layout.Count(), 1);
  EXPECT_EQ(layout.Item(1), nullptr);
  EXPECT_EQ(layout.Item(-1), nullptr);
}
