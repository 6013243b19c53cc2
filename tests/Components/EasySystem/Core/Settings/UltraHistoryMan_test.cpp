// Back-and-forward histories and recent lists kept in a settings section.
#include "Components/EasySystem/Core/Settings/UltraHistoryMan.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Counts DoChange calls. The moves below call it only when they land on the first or the last
// entry.
class TCountingHistories : public TUltraWebBrowserHistories {
public:
  int Changes = 0;
  void DoChange() override { ++Changes; }
};

// Builds the item through the history's own factory and casts it to the web browser item to set
// Url. It then passes the owning pointer to Add.
void AddPage(TUltraHistories &history, const QString &url) {
  std::unique_ptr<TUltraHistroyItem> item = history.CreateHistoryItem();
  static_cast<TUltraWebBrowserHistoryItem *>(item.get())->Url = url;
  history.Add(item);
}

TEST(UltraHistoryManTest, NewHistoryGoesNowhere) {
  TUltraWebBrowserHistories history;
  // Position -1 marks no current entry, yet GetPosition reports 0. Both moves fail and every
  // lookup gives null.
  EXPECT_EQ(history.Position, -1);
  EXPECT_EQ(history.GetPosition(), 0);
  EXPECT_FALSE(history.Back());
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(history.CurrentBrowserItem(), nullptr);
  EXPECT_EQ(history.GetItem(0), nullptr);
}

TEST(UltraHistoryManTest, ForwardReachesTheEndThenStops) {
  TCountingHistories history;
  for (const char *url : {"http://a/", "http://b/", "http://c/"})
    AddPage(history, url);
  // Position and the end flag are set by hand, so the walk starts at the middle entry.
  history.Position = 1;
  history.Eof = false;
  // Moving onto the last index sets Eof and calls DoChange once. A second Forward returns false
  // and leaves Position at 2.
  EXPECT_TRUE(history.Forward());
  EXPECT_EQ(history.Position, 2);
  EXPECT_TRUE(history.Eof);
  EXPECT_EQ(history.Changes, 1);
  EXPECT_EQ(history.CurrentBrowserItem()->Url, "http://c/");
  EXPECT_FALSE(history.Forward());
  EXPECT_EQ(history.Position, 2);
}

TEST(UltraHistoryManTest, BackReachesTheStartAndLeavesEofAlone) {
  TCountingHistories history;
  for (const char *url : {"http://a/", "http://b/", "http://c/"})
    AddPage(history, url);
  history.Position = 2;
  history.Bof = false;
  history.Eof = true;
  // A step that does not reach index 0 leaves Bof false and calls nothing. Only the step onto
  // index 0 sets Bof and calls DoChange.
  EXPECT_TRUE(history.Back());
  EXPECT_EQ(history.Position, 1);
  EXPECT_FALSE(history.Bof);
  EXPECT_EQ(history.Changes, 0);
  EXPECT_TRUE(history.Back());
  EXPECT_EQ(history.Position, 0);
  EXPECT_TRUE(history.Bof);
  EXPECT_TRUE(history.Eof); // never cleared by a move
  EXPECT_EQ(history.Changes, 1);
  EXPECT_FALSE(history.Back());
  EXPECT_EQ(history.CurrentBrowserItem()->Url, "http://a/");
}

TEST(UltraHistoryManTest, RecentListClosesUpEmptyKeysAndSavesThemInOrder) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(WriteAll(name, "[SearchKeyList]\nMaxItemCount=3\nKey1=a\nKey2=\nKey3=c\n"
                             "Key4=beyond the count\n"));
  TUltraMRUItem list;
  // The list carries its own settings object, pointed here at the file and the section.
  list.RegIniFile->SetPath(name);
  list.RegIniFile->SetSection("SearchKeyList");
  list.KeyPrefix = "Key";
  list.AddItem()->Text = "left over";
  // Loading drops the entry added above, reads MaxItemCount, and then reads Key1 to Key3 only. The
  // empty Key2 is skipped, so c closes up behind a, and Key4 lies past the count.
  list.LoadFromIni();
  EXPECT_EQ(list.MaxItemCount, 3);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItem(0)->Text, "a");
  EXPECT_EQ(list.GetItem(1)->Text, "c");
  EXPECT_EQ(list.GetItem(2), nullptr);
  // Saving fills Key1 to Key3 in list order and blanks the slot no entry fills. It leaves Key4 as
  // it was.
  list.SaveToIni();
  EXPECT_EQ(ReadAll(name), QByteArray("[SearchKeyList]\nMaxItemCount=3\nKey1=a\nKey2=c\nKey3=\n"
                                      "Key4=beyond the count\n"));
}

TEST(UltraHistoryManTest, EntriesPastTheCountStayInMemoryButAreNotSaved) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  TUltraMRUItem list;
  list.RegIniFile->SetPath(name);
  list.RegIniFile->SetSection("Recent");
  list.SetMaxItemCount(2);
  for (const char *text : {"one", "two", "three"})
    list.AddItem()->Text = text;
  // Only the first MaxItemCount entries are written. With no KeyPrefix the keys are bare numbers
  // counted from 1.
  list.SaveToIni();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(ReadAll(name), QByteArray("[Recent]\nMaxItemCount=2\n1=one\n2=two\n"));

  TUltraMRUItem fresh; // a missing section gives the default count and no entries
  fresh.RegIniFile->SetPath(name);
  fresh.RegIniFile->SetSection("Nothing");
  fresh.LoadFromIni();
  // 20 is the count used when the section has no MaxItemCount.
  EXPECT_EQ(fresh.MaxItemCount, 20);
  EXPECT_EQ(fresh.Count(), 0);
}

TEST(UltraHistoryManTest, DamagedCountDoesNotWalkBillionsOfKeys) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(WriteAll(name, "[Recent]\nMaxItemCount=2147483647\n1=x\n"));
  TUltraMRUItem list;
  list.RegIniFile->SetPath(name);
  list.RegIniFile->SetSection("Recent");
  // The stored count is the largest 32-bit int. The load must still finish and find the single
  // entry, so it cannot read every key up to that count.
  list.LoadFromIni();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->Text, "x");
}

} // namespace
