// The filter chain with a small concrete filter.
#include "Components/EasySystem/Core/Storage/UltraFilter.h"

#include <gtest/gtest.h>

namespace {

// Matches texts that contain Needle; answers Result and may ask to stop.
class TContainsFilter : public TUltraFilterItemObject {
  ULTRA_CLASS(TContainsFilter)
  TContainsFilter(QString needle, QString result, bool stop)
      : Needle(std::move(needle)), Result(std::move(result)), WantStop(stop) {}
  // Counts every call and fails unless Text contains Needle. On a match it sets ResultText and
  // Stop from its configuration.
  bool Test() override {
    ++Tests;
    if (!Text.contains(Needle))
      return false;
    ResultText = Result;
    Stop = WantStop;
    return true;
  }
  // Copies only the configuration, not Tests or any result.
  std::unique_ptr<TUltraFilterItemObject> Clone() const override {
    return std::make_unique<TContainsFilter>(Needle, Result, WantStop);
  }
  QString Needle, Result;
  bool WantStop;
  int Tests = 0;
};

class TTestChain : public TUltraFiltersObject {
public:
  // Keeps a raw pointer so a test can read the item after the list takes ownership.
  TContainsFilter *Add(const char *needle, const char *result, bool stop) {
    auto item = std::make_unique<TContainsFilter>(needle, result, stop);
    TContainsFilter *raw = item.get();
    Items()->AddItem(std::move(item));
    return raw;
  }
  // For "skip" the whole run ends before any item is tested.
  bool PreFilter(const QString &text) override { return text == "skip"; }
};

TEST(UltraFilterChainTest, EmptyChainMatchesNothing) {
  TTestChain chain;
  chain.SetText("anything");
  EXPECT_FALSE(chain.Matched);
  EXPECT_FALSE(chain.Stopped);
  EXPECT_EQ(chain.ResultText, "");
}

TEST(UltraFilterChainTest, FirstMatchWithStopEndsWithoutItsResult) {
  TTestChain chain;
  chain.Add("x", "never", false);
  // This item matches and asks to stop, so the run ends here: ResultText stays empty and the next
  // item's Tests stays 0.
  chain.Add("small", "too small", true);
  TContainsFilter *after = chain.Add("s", "after", false);
  chain.SetText("small file");
  EXPECT_TRUE(chain.Matched);
  EXPECT_TRUE(chain.Stopped);
  EXPECT_EQ(chain.ResultText, "");
  EXPECT_EQ(after->Tests, 0);
}

TEST(UltraFilterChainTest, LastMatchGivesTheResultAndFirstDecidesStopped) {
  TTestChain chain;
  chain.Add("a", "first", false);
  chain.Add("b", "miss", false);
  chain.Add("c", "second", true); // a later Stop neither ends the chain nor sets Stopped
  chain.Add("a", "third", false);
  // "a c" matches items 1, 3 and 4. The first match did not ask to stop, so Stopped is false, and
  // the last match gives "third".
  chain.SetText("a c");
  EXPECT_TRUE(chain.Matched);
  EXPECT_FALSE(chain.Stopped);
  EXPECT_EQ(chain.ResultText, "third");

  chain.SetText("zzz"); // a new run starts from empty results
  EXPECT_FALSE(chain.Matched);
  EXPECT_EQ(chain.ResultText, "");
}

TEST(UltraFilterChainTest, DisabledItemIsSkippedAndKeepsItsLastResult) {
  TTestChain chain;
  TContainsFilter *item = chain.Add("a", "hit", false);
  chain.SetText("a");
  EXPECT_TRUE(item->Matched);
  item->Enabled = false;
  // The disabled item is not tested again: Tests stays 1, and Text, Matched and ResultText keep
  // the values from the run on "a".
  chain.SetText("b");
  EXPECT_EQ(item->Tests, 1);
  EXPECT_TRUE(item->Matched);
  EXPECT_EQ(item->Text, "a");
  EXPECT_EQ(item->ResultText, "hit");
  EXPECT_FALSE(chain.Matched);
}

TEST(UltraFilterChainTest, PreFilterEndsTheRunBeforeAnyItem) {
  TTestChain chain;
  TContainsFilter *item = chain.Add("skip", "hit", false);
  chain.SetText("skip");
  EXPECT_FALSE(chain.Matched);
  EXPECT_EQ(item->Tests, 0);
}

TEST(UltraFilterChainTest, InitFiltersClearsAndItemsAreReachedByIndex) {
  TTestChain chain;
  chain.Add("a", "1", false);
  chain.Add("b", "2", false);
  EXPECT_EQ(static_cast<TContainsFilter *>(chain.Items()->GetItem(1))->Needle, "b");
  // Index 2 is past the last item and -1 is before the first; both give nullptr.
  EXPECT_EQ(chain.Items()->GetItem(2), nullptr);
  EXPECT_EQ(chain.Items()->GetItem(-1), nullptr);
  std::unique_ptr<TUltraFilterItemObject> copy = chain.Items()->GetItem(0)->Clone();
  EXPECT_EQ(static_cast<TContainsFilter *>(copy.get())->Result, "1");
  // Cloning the item list itself yields nullptr, unlike cloning one of its items.
  EXPECT_EQ(chain.Items()->Clone(), nullptr);
  chain.InitFilters();
  EXPECT_EQ(chain.Items()->Count(), 0);
}

} // namespace
