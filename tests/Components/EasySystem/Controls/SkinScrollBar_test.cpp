/*
 * Tests how TSkinScrollBar maps a caller's minimum, maximum, page size and position onto
 * QScrollBar's range, and when OnChange fires. The caller's maximum is the last content position,
 * and Qt's maximum becomes maximum − page + 1, never below the minimum. Max() still returns the
 * caller's value. Each table case starts at 500 of 0..1000 with page 100 and is laid out again in
 * a fixed order.
 */
#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "support/GuiTest.h"

namespace {

// The qt fields are QScrollBar's minimum, maximum and page step. Value is the clamped position,
// and changes counts the OnChange calls.
struct RangeCase {
  const char *name;
  int min, max, page, position; // as the caller sets them
  int qtMin, qtMax, value, pageStep, changes;
};

// The bar starts where an earlier layout left it (position 500 of 0..1000, page 100) and
// is laid out again in the callers' order.
const RangeCase kRangeCases[] = {
    {"content longer than the view", 0, 1000, 100, 300, 0, 901, 300, 100, 2},
    {"position past the last page", 0, 1000, 100, 950, 0, 901, 901, 100, 2},
    {"position at the last page", 0, 1000, 100, 901, 0, 901, 901, 100, 2},
    {"back to the top", 0, 1000, 100, 0, 0, 901, 0, 100, 1},
    {"content fits: maximum 1", 0, 1, 300, 0, 0, 0, 0, 300, 1},
    {"no page", 0, 1000, 0, 1000, 0, 1000, 1000, 0, 2},
    {"negative position", 0, 1000, 100, -5, 0, 901, 0, 100, 1},
    {"minimum above the position", 10, 50, 0, 5, 10, 50, 10, 0, 2},
    {"maximum below the minimum", 20, 10, 0, 15, 20, 20, 20, 0, 2},
    {"page equal to the range", 0, 99, 100, 10, 0, 0, 0, 100, 1},
};

} // namespace

// A worked example: 0..1000 with page 100 gives 1000 − 100 + 1 = 901. With 0..1 and page 300 the
// result, −298, is clamped to 0. With "minimum above the position", SetPosition(0) fires once and
// SetMin(10) clamps and fires again.
TEST(SkinScrollBar, RangeIncludesThePageAndEveryPositionChangeFiresOnce) {
  for (const RangeCase &c : kRangeCases) {
    TSkinScrollBar bar;
    bar.SetParams(500, 0, 1000);
    bar.SetPageSize(100);
    ASSERT_EQ(bar.Position(), 500) << c.name;
    int changes = 0;
    // OnChange is attached after the starting layout, so only the relayout below is counted.
    bar.OnChange = [&](TSkinScrollBar *sender) {
      EXPECT_EQ(sender, &bar);
      ++changes;
    };

    bar.SetPageSize(0);
    bar.SetPosition(0);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPageSize(c.page);
    bar.SetPosition(c.position);

    EXPECT_EQ(bar.minimum(), c.qtMin) << c.name;
    EXPECT_EQ(bar.maximum(), c.qtMax) << c.name;
    EXPECT_EQ(bar.value(), c.value) << c.name;
    EXPECT_EQ(bar.Position(), c.value) << c.name;
    EXPECT_EQ(bar.pageStep(), c.pageStep) << c.name;
    EXPECT_EQ(changes, c.changes) << c.name;
    EXPECT_EQ(bar.Max(), c.max) << c.name;
  }
}

TEST(SkinScrollBar, SetParamsFiresOnceAndARangeThatClampsFiresToo) {
  TSkinScrollBar bar;
  QList<int> seen;
  bar.OnChange = [&](TSkinScrollBar *sender) { seen << sender->Position(); };
  // Position 0 is moved by minimum 50 and then by 80, yet only one change is reported, with the
  // final 80.
  bar.SetParams(80, 50, 200); // the minimum and the position both move it: one change
  EXPECT_EQ(seen, QList<int>{80});
  bar.SetParams(80, 0, 300); // unchanged position
  EXPECT_EQ(seen, QList<int>{80});
  // SetMax(40) clamps position 80 to 40 and reports that as a change.
  bar.SetMax(40); // the range clamps the position
  EXPECT_EQ(seen, QList<int>({80, 40}));
}

class SkinScrollBarInput : public ZydTest::GuiTest {};

TEST_F(SkinScrollBarInput, TroughClickStepsByLargeChange) {
  QWidget window;
  window.resize(100, 300);
  auto *bar = new TSkinScrollBar(&window);
  bar->setGeometry(0, 0, 16, 300);
  bar->SetParams(0, 0, 1000);
  bar->SetPageSize(100);
  bar->SetLargeChange(30);
  QList<int> seen;
  bar->OnChange = [&](TSkinScrollBar *sender) { seen << sender->Position(); };
  ASSERT_TRUE(ShowAndWait(window));

  // The slider sits at the top of the 300-pixel trough, so a click at y 260 is below it. It steps
  // by LargeChange, 30, not by the page of 100.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(8, 260)); // below the slider
  EXPECT_EQ(bar->Position(), 30);
  EXPECT_EQ(seen, QList<int>{30});
}
