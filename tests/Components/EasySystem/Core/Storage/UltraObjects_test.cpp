#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <set>
#include <vector>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

// Objects made with new while a count runs (texts are not: QString allocates with malloc).
namespace {
std::atomic<bool> gCountNews{false};
std::atomic<qint64> gNews{0}, gNewBytes{0};
} // namespace

namespace {
void *CountedNew(std::size_t size) noexcept {
  if (gCountNews) {
    ++gNews;
    gNewBytes += qint64(size);
  }
  return std::malloc(size ? size : 1);
}
} // namespace

// Every form without alignment, so each pair of new and delete matches.
void *operator new(std::size_t size) {
  if (void *p = CountedNew(size))
    return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t size) {
  return operator new(size);
}
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  return CountedNew(size);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return CountedNew(size);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
  std::free(p);
}

namespace {

// A leaf ordered by Value; a negative Value cannot be ordered (MinInt).
class TTestValueItem : public TUltraLinkObject {
  ULTRA_CLASS(TTestValueItem)
  explicit TTestValueItem(TUltraLinkObject *owner = nullptr, qint32 value = 0,
                          const QString &name = QString())
      : TUltraLinkObject(owner), Value(value), Name(name) {}
  qint32 Value;
  QString Name;
  static inline int Compares = 0; // every Compare call, for the cost of a search
  qint32 Compare(const TUltraLinkObject *other) const override {
    ++Compares;
    auto *o = dynamic_cast<const TTestValueItem *>(other);
    if (o == nullptr || Value < 0 || o->Value < 0)
      return MinInt;
    return Value < o->Value ? -1 : (Value > o->Value ? 1 : 0);
  }
  void AssignTo(TUltraComponent &dest) const override {
    TUltraLinkObject::AssignTo(dest);
    if (auto *to = dynamic_cast<TTestValueItem *>(&dest)) {
      to->Value = Value;
      to->Name = Name;
    }
  }
  void SaveToStream(TUltraStream &stream) override {
    stream.WriteInteger(1);
    stream.WriteInteger(Value);
    stream.WriteString(Name);
    TUltraLinkObject::SaveToStream(stream);
  }
  void LoadFromStream(TUltraStream &stream) override {
    stream.ReadInteger();
    Value = stream.ReadInteger();
    Name = stream.ReadString();
    TUltraLinkObject::LoadFromStream(stream);
  }
};

// A record whose text index maps a child's Name to its Value.
class TTestGroup : public TUltraItemObject {
  ULTRA_CLASS(TTestGroup)
  using TUltraItemObject::TUltraItemObject;
  QString Title;
  void SaveToStream(TUltraStream &stream) override {
    stream.WriteInteger(1);
    stream.WriteString(Title);
    TUltraItemObject::SaveToStream(stream);
  }
  void LoadFromStream(TUltraStream &stream) override {
    stream.ReadInteger();
    Title = stream.ReadString();
    TUltraItemObject::LoadFromStream(stream);
  }

  static inline int KeysAsked = 0; // GetIndexKey calls

protected:
  void GetIndexKey(const TUltraLinkObject *item, quint32 &id, QString &text) const override {
    ++KeysAsked;
    auto *value = dynamic_cast<const TTestValueItem *>(item);
    id = value ? quint32(value->Value) : 0;
    text = value ? value->Name : QString();
  }
};

// Registered only to write files that name it, then unregistered.
class TTestOrphanItem : public TUltraLinkObject {
  ULTRA_CLASS(TTestOrphanItem)
  using TUltraLinkObject::TUltraLinkObject;
};

void RegisterTestClasses() {
  RegisterUltraClasses<TTestValueItem, TTestGroup>();
}

std::vector<qint32> Values(const TUltraLinkObject &list) {
  std::vector<qint32> values;
  for (int i = 0; i < list.Count(); ++i)
    values.push_back(static_cast<TTestValueItem *>(list.Items(i))->Value);
  return values;
}

std::vector<qint32> Ids(const TUltraLinkObject &list) {
  std::vector<qint32> ids;
  for (int i = 0; i < list.Count(); ++i)
    ids.push_back(list.Items(i)->ItemId);
  return ids;
}

// Adds values to an unsorted list in order.
void Fill(TUltraLinkObject &list, std::initializer_list<qint32> values) {
  for (qint32 v : values) {
    auto item = std::make_unique<TTestValueItem>(&list, v, QStringLiteral("n%1").arg(v));
    list.Add(item);
  }
}

struct SortedAddCase {
  std::vector<qint32> Adds;
  std::vector<int> Indexes;  // what each Add answers
  std::vector<qint32> Order; // the children afterwards
};

class UltraSortedAdd : public ::testing::TestWithParam<SortedAddCase> {};

TEST_P(UltraSortedAdd, PlacesByCompareAndLeavesEqualsWithTheCaller) {
  const SortedAddCase &c = GetParam();
  TUltraLinkObject list;
  std::vector<int> indexes;
  int leftWithCaller = 0;
  for (qint32 v : c.Adds) {
    auto item = std::make_unique<TTestValueItem>(&list, v);
    indexes.push_back(list.Add(item));
    leftWithCaller += item != nullptr;
  }
  EXPECT_EQ(indexes, c.Indexes);
  EXPECT_EQ(Values(list), c.Order);
  EXPECT_EQ(leftWithCaller, int(c.Adds.size() - c.Order.size()));
  EXPECT_EQ(list.LastId(), int(c.Order.size())); // only children taken are numbered
}

INSTANTIATE_TEST_SUITE_P(Cases, UltraSortedAdd,
                         ::testing::Values(SortedAddCase{{5, 1, 3}, {0, 0, 1}, {1, 3, 5}},
                                           SortedAddCase{{1, 2, 3, 4}, {0, 1, 2, 3}, {1, 2, 3, 4}},
                                           SortedAddCase{{4, 3, 2, 1}, {0, 0, 0, 0}, {1, 2, 3, 4}},
                                           SortedAddCase{
                                               {1, 5, 3, 4, 2}, {0, 1, 1, 2, 1}, {1, 2, 3, 4, 5}},
                                           SortedAddCase{{2, 7, 2, 7}, {0, 1, 0, 1}, {2, 7}},
                                           // after the last child, equal to it, below it
                                           SortedAddCase{{1, 3, 3, 2, 4}, {0, 1, 1, 1, 3}, {1, 2, 3, 4}},
                                           // MinInt: the new child goes before the first child that
                                           // cannot be ordered against it
                                           SortedAddCase{{3, -1}, {0, 0}, {-1, 3}},
                                           SortedAddCase{{-1, 3}, {0, 0}, {3, -1}}));

TEST(UltraLinkObject, ListThatFindsEverythingEqualTakesOnlyTheFirst) {
  TUltraLinkObject list;
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_unique<TUltraLinkObject>(&list);
    EXPECT_EQ(list.Add(item), 0);
    EXPECT_EQ(item == nullptr, i == 0);
  }
  EXPECT_EQ(list.Count(), 1);
}

TEST(UltraLinkObject, FindSortedAnswersIndexOrInsertionHint) {
  TUltraLinkObject list;
  for (qint32 v : {10, 20, 30, 40}) {
    auto item = std::make_unique<TTestValueItem>(&list, v);
    list.Add(item);
  }
  struct {
    qint32 Value;
    int Answer;
  } cases[] = {{20, 1}, {40, 3}, {15, -1}, {25, -2}, {35, -3}, {5, MinInt}, {45, MinInt}};
  for (const auto &c : cases) {
    TTestValueItem probe(nullptr, c.Value);
    EXPECT_EQ(list.FindSorted(&probe), c.Answer) << c.Value;
  }
}

// Adding in ascending order (how every index is rebuilt from saved data, and how a scan's
// files and songs come) costs a compare with the last child, not a walk over the list.
TEST(UltraLinkObject, AscendingAddsStayOffTheWalk) {
  for (bool ascending : {true, false}) {
    TUltraLinkObject list;
    TTestValueItem::Compares = 0;
    for (int i = 0; i < 2000; ++i) {
      auto item = std::make_unique<TTestValueItem>(&list, ascending ? i : 2000 - i);
      list.Add(item);
    }
    EXPECT_EQ(list.Count(), 2000);
    EXPECT_LT(TTestValueItem::Compares, 2000 * 16) << ascending;
    const std::vector<qint32> values = Values(list);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  }
}

TEST(UltraLinkObject, UnsortedInsertNumbersWithoutOnAdding) {
  TUltraItemObject list;
  int adding = 0;
  list.SetOnAdding([&](TUltraLinkObject *, TUltraLinkObject *) { ++adding; });
  Fill(list, {1, 2});
  auto item = std::make_unique<TTestValueItem>(&list, 3);
  list.Insert(1, item);
  EXPECT_EQ(Values(list), (std::vector<qint32>{1, 3, 2}));
  EXPECT_EQ(Ids(list), (std::vector<qint32>{1, 3, 2}));
  EXPECT_EQ(adding, 2);
}

TEST(UltraLinkObject, SortedInsertIgnoresTheIndex) {
  TUltraLinkObject list;
  int adding = 0;
  list.SetOnAdding([&](TUltraLinkObject *, TUltraLinkObject *) { ++adding; });
  for (qint32 v : {1, 3}) {
    auto item = std::make_unique<TTestValueItem>(&list, v);
    list.Add(item);
  }
  auto item = std::make_unique<TTestValueItem>(&list, 5);
  list.Insert(0, item);
  EXPECT_EQ(Values(list), (std::vector<qint32>{1, 3, 5}));
  EXPECT_EQ(adding, 3);
}

TEST(UltraLinkObject, DeleteRaisesTheIdsOfLaterChildren) {
  TUltraItemObject list;
  Fill(list, {10, 20, 30, 40, 50});
  std::vector<int> deleting;
  list.SetOnDeleting([&](TUltraLinkObject *, int index) { deleting.push_back(index); });
  list.Delete(2);
  list.Delete(9);
  list.Delete(-1);
  EXPECT_EQ(Values(list), (std::vector<qint32>{10, 20, 40, 50}));
  EXPECT_EQ(Ids(list), (std::vector<qint32>{1, 2, 5, 6}));
  EXPECT_EQ(deleting, std::vector<int>{2});
}

TEST(UltraLinkObject, ExtractHandsTheChildBackWithoutRenumbering) {
  TUltraItemObject list;
  Fill(list, {10, 20, 30});
  std::vector<int> deleting;
  list.SetOnDeleting([&](TUltraLinkObject *, int index) { deleting.push_back(index); });
  std::unique_ptr<TUltraLinkObject> child = list.Extract(1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(static_cast<TTestValueItem *>(child.get())->Value, 20);
  EXPECT_EQ(child->Parent, nullptr);
  EXPECT_EQ(Ids(list), (std::vector<qint32>{1, 3}));
  EXPECT_EQ(deleting, std::vector<int>{1});
  EXPECT_EQ(list.Extract(5), nullptr);
}

TEST(UltraLinkObject, ClearAnnouncesThroughOnClearOrEveryIndexLastFirst) {
  struct {
    bool SetOnClear, SetOnDeleting;
    QStringList Log;
  } cases[] = {{true, false, {"clear"}},
               {true, true, {"clear"}},
               {false, true, {"del 2", "del 1", "del 0"}},
               {false, false, {}}};
  for (const auto &c : cases) {
    TUltraItemObject list;
    Fill(list, {1, 2, 3});
    QStringList log;
    if (c.SetOnClear)
      list.SetOnClear([&](TUltraLinkObject *) { log << "clear"; });
    if (c.SetOnDeleting)
      list.SetOnDeleting(
          [&](TUltraLinkObject *, int i) { log << QStringLiteral("del %1").arg(i); });
    list.Clear();
    EXPECT_EQ(log, c.Log);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LastId(), 0);
  }
}

TEST(UltraLinkObject, SortOrdersByCompare) {
  std::vector<std::vector<qint32>> inputs = {
      {}, {4}, {2, 1}, {5, 3, 9, 1, 7, 3}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {1, 1, 1, 0, 2}};
  for (const auto &input : inputs) {
    TUltraItemObject list;
    for (qint32 v : input) {
      auto item = std::make_unique<TTestValueItem>(&list, v);
      list.Add(item);
    }
    list.Sort();
    std::vector<qint32> expected = input;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(list), expected);
  }
}

TEST(UltraLinkObject, ChangedAssignsTheChildAndResorts) {
  TUltraLinkObject list;
  for (qint32 v : {1, 2, 3}) {
    auto item = std::make_unique<TTestValueItem>(&list, v);
    list.Add(item);
  }
  int changed = -1;
  list.SetOnChanged(
      [&](TUltraLinkObject *, int index, const TUltraComponent *) { changed = index; });
  TTestValueItem data(nullptr, 9, "nine");
  list.Changed(0, &data);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Values(list), (std::vector<qint32>{2, 3, 9}));
  EXPECT_EQ(static_cast<TTestValueItem *>(list.Items(2))->Name, "nine");
}

TEST(UltraLinkObject, AddedChildrenInheritTheFourEvents) {
  TUltraItemObject list;
  list.SetOnClear([](TUltraLinkObject *) {});
  list.SetOnDeleting([](TUltraLinkObject *, int) {});
  auto item = std::make_unique<TTestValueItem>(&list, 1);
  TTestValueItem *child = item.get();
  list.Add(item);
  EXPECT_TRUE(child->OnClear());
  EXPECT_TRUE(child->OnDeleting());
  EXPECT_FALSE(child->OnAdding());
  EXPECT_EQ(child->Parent, &list);
}

TEST(UltraLinkObject, AnAddedChildTakesTheListsHandlersEvenWhenTheListHasNone) {
  TUltraItemObject list;
  auto item = std::make_unique<TTestValueItem>(&list, 1);
  item->SetOnClear([](TUltraLinkObject *) {});
  TTestValueItem *child = item.get();
  list.Add(item);
  EXPECT_FALSE(child->OnClear());
}

TEST(UltraBoundPtr, ReadsNullOnceItsObjectIsGoneAndNeverForALaterObject) {
  auto first = std::make_unique<TUltraItemObject>();
  auto other = std::make_unique<TUltraItemObject>();
  TUltraBoundPtr<TUltraItemObject> a, b, c;
  a = first.get();
  b = first.get();
  c = other.get();
  EXPECT_EQ(a.Get(), first.get());
  first.reset();
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(c.Get(), other.get());
  // A later object may take the freed address: the old binding still reads nullptr.
  auto later = std::make_unique<TUltraItemObject>();
  EXPECT_EQ(a.Get(), nullptr);
  a = later.get();
  EXPECT_EQ(a.Get(), later.get());
  later.reset();
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(c.Get(), other.get());
}

TEST(UltraLinkObject, PutItemRearrangesWithoutFreeing) {
  TUltraItemObject list;
  Fill(list, {10, 20, 30});
  std::vector<TUltraLinkObject *> order = {list.Items(2), list.Items(0), list.Items(1)};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(list.PutItem(i, order[size_t(i)]));
  EXPECT_EQ(Values(list), (std::vector<qint32>{30, 10, 20}));
  TTestValueItem stranger;
  EXPECT_FALSE(list.PutItem(0, &stranger));
}

TEST(UltraLinkModule, TextIndexFollowsTheChildren) {
  TTestGroup group;
  group.SetIndexDisabled(false);
  Fill(group, {7, 8});
  EXPECT_EQ(group.FindIdByText("N7"), 7);
  EXPECT_EQ(group.FindIdByText("n8"), 8);
  EXPECT_EQ(group.FindIdByText("n9"), -1);
  group.Delete(0);
  EXPECT_EQ(group.FindIdByText("n7"), -1);
  auto item = std::make_unique<TTestValueItem>(&group, 6, "n6");
  group.Insert(0, item);
  EXPECT_EQ(group.FindIdByText("n6"), 6);
  group.SetIndexDisabled(true);
  EXPECT_EQ(group.FindIdByText("n8"), -1);
  EXPECT_EQ(group.TextIndex()->Count(), 0);
}

// Clear empties the index at once; the index is still whole while the events run.
TEST(UltraLinkModule, ClearEmptiesTheIndexAtOnce) {
  TTestGroup group;
  group.SetIndexDisabled(false);
  Fill(group, {1, 2, 3});
  std::vector<qint64> seen;
  group.SetOnDeleting([&](TUltraLinkObject *, int) { seen.push_back(group.FindIdByText("n1")); });
  TTestGroup::KeysAsked = 0;
  group.Clear();
  EXPECT_EQ(TTestGroup::KeysAsked, 0);
  EXPECT_EQ(seen, (std::vector<qint64>{1, 1, 1}));
  EXPECT_EQ(group.FindIdByText("n1"), -1);
  EXPECT_EQ(group.TextIndex()->Count(), 0);
  Fill(group, {4});
  EXPECT_EQ(group.FindIdByText("n4"), 4);
}

TEST(UltraLinkModule, BaseKeyIndexesOnlyTheFirstChild) {
  TUltraItemObject module;
  module.SetIndexDisabled(false);
  Fill(module, {1, 2, 3});
  EXPECT_EQ(module.TextIndex()->Count(), 1);
  EXPECT_EQ(module.FindIdByText("UltraLinkModuleTextIndex"), 0);
}

TEST(UltraObjectsLayout, EmptyItemObjectBlock) {
  TempDir dir;
  TUltraItemObject item;
  item.ItemId = 3;
  item.SetLastId(4);
  ASSERT_TRUE(item.SaveToFile(dir.File("e.dat")));
  EXPECT_EQ(
      ReadAll(dir.File("e.dat")).toHex(' '),
      QByteArray::fromHex("01000000 03000000 04000000 00000000 01000000 01000000").toHex(' '));
}

TEST(UltraObjectsLayout, ChildIsPrecededByItsClassName) {
  TempDir dir;
  TUltraLinkObject list;
  list.SetSorted(false);
  auto entry = std::make_unique<TUltraLinkTextIndexItem>(&list);
  entry->Text = "ab";
  entry->Id = 5;
  list.Add(entry);
  ASSERT_TRUE(list.SaveToFile(dir.File("c.dat")));
  QByteArray expected = QByteArray::fromHex("01000000 00000000 01000000 01000000 17000000") +
                        "TUltraLinkTextIndexItem" + QByteArray::fromHex("02000000") + "ab" +
                        QByteArray::fromHex("05000000 01000000 01000000 00000000 00000000");
  EXPECT_EQ(ReadAll(dir.File("c.dat")).toHex(' '), expected.toHex(' '));

  TUltraLinkObject back;
  ASSERT_TRUE(back.LoadFromFile(dir.File("c.dat")));
  ASSERT_EQ(back.Count(), 1);
  auto *loaded = dynamic_cast<TUltraLinkTextIndexItem *>(back.Items(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Text, "ab");
  EXPECT_EQ(loaded->Id, 5u);
}

// root (TTestGroup "root", index on): 1 "n1", 2 "n2", group "inner" { 5 "n5" }, 3 "n3";
// one child deleted first, so the stored ids are not 1..n.
std::unique_ptr<TTestGroup> SampleTree() {
  auto root = std::make_unique<TTestGroup>();
  root->Title = "root";
  root->SetIndexDisabled(false);
  Fill(*root, {1, 9, 2});
  root->Delete(1);
  auto inner = std::make_unique<TTestGroup>(root.get());
  inner->Title = "inner";
  Fill(*inner, {5});
  root->Add(inner);
  Fill(*root, {3});
  return root;
}

TEST(UltraObjectsFile, TreeOfTwoClassesRoundTrips) {
  RegisterTestClasses();
  TempDir dir;
  QString name = dir.File("Lib/tree.dat");
  std::unique_ptr<TTestGroup> root = SampleTree();
  ASSERT_TRUE(root->SaveToFile(name));

  TTestGroup back;
  ASSERT_TRUE(back.LoadFromFile(name));
  EXPECT_FALSE(back.LoadDamaged());
  EXPECT_EQ(back.Title, "root");
  EXPECT_EQ(back.LastId(), root->LastId());
  ASSERT_EQ(back.Count(), 4);
  EXPECT_EQ(Ids(back), Ids(*root)); // loading renumbers nothing
  auto *inner = dynamic_cast<TTestGroup *>(back.Items(2));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Title, "inner");
  EXPECT_EQ(inner->Parent, &back);
  ASSERT_EQ(inner->Count(), 1);
  EXPECT_EQ(static_cast<TTestValueItem *>(inner->Items(0))->Value, 5);
  EXPECT_EQ(back.FindIdByText("n3"), 3);    // the index is rebuilt on loading
  EXPECT_EQ(inner->FindIdByText("n5"), -1); // inner's index was stored as disabled

  // Saving the loaded tree gives the same bytes.
  ASSERT_TRUE(back.SaveToFile(dir.File("again.dat")));
  EXPECT_EQ(ReadAll(dir.File("again.dat")), ReadAll(name));
}

// A loaded child costs its own object and nothing else: no text index while the index is
// off, nor while it is on and has no key (a child without children of its own), no event
// handlers while none is set, no search object to find its class.
TEST(UltraObjectsFile, EachLoadedChildIsOneSmallObject) {
  RegisterUltraClasses<TUltraItemObject>();
  for (const bool indexOn : {false, true}) {
    SCOPED_TRACE(indexOn ? "index on" : "index off");
    TempDir dir;
    const QString name = dir.File("many.dat");
    const int count = 1000;
    {
      TUltraItemObject list;
      for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TUltraItemObject>(&list);
        item->SetIndexDisabled(!indexOn);
        list.Add(item);
      }
      ASSERT_TRUE(list.SaveToFile(name));
    }
    TUltraItemObject back;
    gNews = 0;
    gNewBytes = 0;
    gCountNews = true;
    const bool loaded = back.LoadFromFile(name);
    gCountNews = false;
    ASSERT_TRUE(loaded);
    ASSERT_EQ(back.Count(), count);
    EXPECT_EQ(back.Items(0)->Count(), 0);
    EXPECT_EQ(dynamic_cast<TUltraItemObject *>(back.Items(0))->IndexDisabled(), !indexOn);
    EXPECT_LE(sizeof(TUltraItemObject), 200u);
    // One object per child, the child list (8 bytes a child, grown a few times) and the
    // stream's 64 KiB buffer.
    EXPECT_LE(gNews, count + 40);
    EXPECT_LE(gNewBytes, qint64(count) * qint64(sizeof(TUltraItemObject) + 32) + 80000);
  }
  UnregisterUltraClass<TUltraItemObject>();
}

TEST(UltraObjectsFile, MissingFileLoadsNothingAndIsNoError) {
  TempDir dir;
  TUltraItemObject list;
  Fill(list, {1});
  EXPECT_TRUE(list.LoadFromFile(dir.File("none.dat")));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_FALSE(QFile::exists(dir.File("none.dat")));
}

struct DamageCase {
  const char *Name;
  // Turns the saved bytes of the sample into damaged ones.
  std::function<QByteArray(QByteArray)> Damage;
  std::vector<qint32> KeptValues;
};

class UltraDamagedLoad : public ::testing::TestWithParam<DamageCase> {};

TEST_P(UltraDamagedLoad, KeepsEarlierChildrenReportsDamageAndMovesTheFileAside) {
  RegisterTestClasses();
  RegisterUltraClass<TTestOrphanItem>();
  TempDir dir;
  QString name = dir.File("list.dat");
  TUltraItemObject list;
  Fill(list, {1, 2});
  auto orphan = std::make_unique<TTestOrphanItem>(&list);
  list.Add(orphan);
  Fill(list, {4});
  ASSERT_TRUE(list.SaveToFile(name));
  UnregisterUltraClass<TTestOrphanItem>();
  QByteArray damaged = GetParam().Damage(ReadAll(name));
  ASSERT_TRUE(WriteAll(name, damaged));

  TUltraItemObject back;
  EXPECT_FALSE(back.LoadFromFile(name));
  EXPECT_TRUE(back.LoadDamaged());
  std::vector<qint32> kept;
  for (int i = 0; i < back.Count(); ++i)
    if (auto *v = dynamic_cast<TTestValueItem *>(back.Items(i)))
      kept.push_back(v->Value);
  EXPECT_EQ(kept, GetParam().KeptValues);
  EXPECT_FALSE(QFile::exists(name));
  EXPECT_EQ(ReadAll(name + ".damaged"), damaged);

  // A second damaged load keeps the first copy too; the copy set aside is named, and
  // readable by the user alone whatever mode the file had.
  ASSERT_TRUE(WriteAll(name, damaged));
  ASSERT_TRUE(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadOther));
  EXPECT_EQ(UltraLoadFileOrSetAside(back, name).Name, name + ".damaged.2");
  EXPECT_EQ(ReadAll(name + ".damaged.2"), damaged);
  EXPECT_EQ(QFile::permissions(name + ".damaged.2") & (QFile::ReadGroup | QFile::ReadOther), 0);
  EXPECT_TRUE(QFile::exists(name + ".damaged"));
  // A file that loads, or none, is set aside under no name.
  TUltraItemObject whole, again;
  Fill(whole, {7});
  ASSERT_TRUE(whole.SaveToFile(name));
  EXPECT_EQ(UltraLoadFileOrSetAside(again, name).Name, QString());
  EXPECT_EQ(UltraLoadFileOrSetAside(again, name + ".missing").Name, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UltraDamagedLoad,
    ::testing::Values(DamageCase{"UnknownClassName", [](QByteArray b) { return b; }, {1, 2}},
                      DamageCase{"ImpossibleStringLength",
                                 [](QByteArray b) {
                                   // the name "n2" of the second child: length 20,000
                                   qsizetype at = b.indexOf(QByteArray::fromHex("02000000") + "n2");
                                   b.replace(at, 4, QByteArray::fromHex("204e0000"));
                                   return b;
                                 },
                                 {1, 2}}), // the second child is kept as far as it was read
    [](const auto &info) { return std::string(info.param.Name); });

// A damaged file in a folder the user may not write cannot be set aside: the load says it
// is held and names where it goes, and no save replaces it while the folder stays so. The
// first save once the folder can be written sets it aside and writes the new file; a held
// file the user removed meanwhile holds nothing back.
TEST(UltraDamagedLoad, AFileThatCannotBeSetAsideIsNeverSavedOver) {
  RegisterTestClasses();
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed meanwhile" : "set aside at the first save");
    TempDir dir;
    const QString name = dir.File("list.dat");
    const QByteArray damaged = "abc"; // shorter than its first number
    ASSERT_TRUE(WriteAll(name, damaged));
    ZydTest::ReadOnlyFolder folder(dir.Path());
    if (!folder.Bound())
      GTEST_SKIP() << "needs a read-only folder: " << folder.Why().toStdString();

    TUltraItemObject back;
    const TUltraSetAside aside = UltraLoadFileOrSetAside(back, name);
    EXPECT_TRUE(back.LoadDamaged());
    EXPECT_TRUE(aside.Held);
    EXPECT_EQ(aside.Name, name + ".damaged");
    TUltraItemObject whole;
    Fill(whole, {7});
    EXPECT_FALSE(whole.SaveToFile(name));
    EXPECT_EQ(ReadAll(name), damaged);

    ASSERT_TRUE(folder.SetWritable(true));
    if (removed)
      ASSERT_TRUE(QFile::remove(name));
    ASSERT_TRUE(whole.SaveToFile(name));
    EXPECT_EQ(QFile::exists(name + ".damaged"), !removed);
    if (!removed)
      EXPECT_EQ(ReadAll(name + ".damaged"), damaged);
    EXPECT_EQ(ReadAll(name), whole.SaveToMemory());
    EXPECT_FALSE(UltraDamagedFileHeld(name));
  }
}

// One list of 20 children saved, then the file changed; what a load makes of it.
struct LoadLimitCase {
  const char *Name;
  std::function<QByteArray(QByteArray)> Change;
  bool Damaged;
  int Kept; // children of the root after the load
};

class UltraLoadLimits : public ::testing::TestWithParam<LoadLimitCase> {};

// 100,000 levels of one entry inside the next, each a TUltraLinkTextIndexItem block.
QByteArray DeepNesting() {
  const QByteArray name = "TUltraLinkTextIndexItem";
  const QByteArray open = QByteArray::fromHex("01000000 00000000 00000000 01000000 17000000") +
                          name + QByteArray::fromHex("00000000 00000000");
  QByteArray bytes;
  for (int i = 0; i < 100000; ++i)
    bytes += open;
  return bytes + QByteArray::fromHex("01000000 00000000 00000000 00000000");
}

TEST_P(UltraLoadLimits, DamageIsReportedAndTheFileKeptAside) {
  RegisterTestClasses();
  const LoadLimitCase &c = GetParam();
  TempDir dir;
  const QString name = dir.File("songs.dat");
  {
    TUltraItemObject list;
    for (int i = 1; i <= 20; ++i)
      Fill(list, {i});
    ASSERT_TRUE(list.SaveToFile(name));
  }
  const QByteArray changed = c.Change(ReadAll(name));
  ASSERT_TRUE(WriteAll(name, changed));

  TUltraItemObject list;
  EXPECT_EQ(list.LoadFromFile(name), !c.Damaged);
  EXPECT_EQ(list.LoadDamaged(), c.Damaged);
  EXPECT_EQ(list.Count(), c.Kept);
  for (int i = 0; i < list.Count(); ++i) {
    if (auto *value = dynamic_cast<TTestValueItem *>(list.Items(i))) {
      EXPECT_EQ(value->Value, i + 1);
    }
  }
  EXPECT_EQ(QFile::exists(name), !c.Damaged);
  EXPECT_EQ(QFile::exists(name + ".damaged"), c.Damaged);
  if (c.Damaged) {
    EXPECT_EQ(ReadAll(name + ".damaged"), changed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UltraLoadLimits,
    ::testing::Values(
        LoadLimitCase{"Clean", [](QByteArray b) { return b; }, false, 20},
        LoadLimitCase{"Empty", [](QByteArray) { return QByteArray(); }, false, 0},
        // 20 children stored, one bit of the count flipped: 4
        LoadLimitCase{"ChildCountBitFlipped",
                      [](QByteArray b) {
                        b[12] = char(b[12] ^ 0x10);
                        return b;
                      },
                      true, 4},
        LoadLimitCase{"BytesAfterTheRootBlock",
                      [](QByteArray b) { return b + QByteArray::fromHex("00000000"); }, true, 20},
        // the last child's name is cut: that child is kept with what it read
        LoadLimitCase{"CutInsideTheLastChild",
                      [](QByteArray b) { return b.left(b.lastIndexOf("n20") + 1); }, true, 20},
        LoadLimitCase{"StringLongerThanTheRestOfTheFile",
                      [](QByteArray b) {
                        qsizetype at = b.lastIndexOf(QByteArray::fromHex("03000000") + "n20");
                        b.replace(at, 4, QByteArray::fromHex("803e0000")); // 16,000
                        return b;
                      },
                      true, 20},
        LoadLimitCase{"NestedTooDeep",
                      [](QByteArray) {
                        return QByteArray::fromHex("01000000 00000000 00000000 01000000 17000000") +
                               "TUltraLinkTextIndexItem" +
                               QByteArray::fromHex("00000000 00000000") + DeepNesting();
                      },
                      true, 1}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(UltraObjectsFile, IdentifiersWrapAfterTheLargestStoredId) {
  TempDir dir;
  const QString name = dir.File("ids.dat");
  // An item object whose LastId is 2147483647.
  ASSERT_TRUE(
      WriteAll(name, QByteArray::fromHex("01000000 00000000 ffffff7f 00000000 01000000 01000000")));
  TUltraItemObject list;
  ASSERT_TRUE(list.LoadFromFile(name));
  Fill(list, {1, 2});
  EXPECT_EQ(Ids(list), (std::vector<qint32>{std::numeric_limits<qint32>::min(),
                                            std::numeric_limits<qint32>::min() + 1}));
  ASSERT_TRUE(list.SaveToFile(name));
  EXPECT_EQ(ReadAll(name).mid(8, 4), QByteArray::fromHex("01000080"));

  // Deleting raises the later ids the same way.
  TUltraItemObject other;
  Fill(other, {1, 2});
  other.Items(1)->ItemId = std::numeric_limits<qint32>::max();
  other.Delete(0);
  EXPECT_EQ(Ids(other), std::vector<qint32>{std::numeric_limits<qint32>::min()});
}

// A list with LazyItemIds saves the same bytes as one without after any run of edits, and
// a child leaving by Delete or Extract carries its own ItemId; ids wrap the same way.
TEST(UltraLinkObject, LazyItemIdsSaveTheSameBytesAsRenumberingEachDelete) {
  struct Step {
    char Op; // d delete, x extract, a add, i insert, p put, s sort, c clear
    int Index;
  };
  const std::vector<std::vector<Step>> runs = {
      {{'d', 0}, {'d', 3}, {'d', 3}, {'d', 9}},
      {{'d', 5}, {'a', 0}, {'d', 1}, {'i', 2}, {'d', 0}, {'x', 4}, {'d', 2}},
      {{'d', 2}, {'p', 0}, {'d', 1}, {'s', 0}, {'d', 0}},
      {{'d', 1}, {'d', 1}, {'c', 0}, {'a', 0}, {'d', 0}},
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(r);
    TUltraItemObject eager, lazy;
    lazy.SetLazyItemIds(true);
    for (TUltraItemObject *list : {&eager, &lazy}) {
      list->SetSorted(false);
      Fill(*list, {70, 60, 50, 40, 30, 20, 10});
      list->Items(3)->ItemId = std::numeric_limits<qint32>::max() - 1; // wraps on growing
    }
    std::vector<qint32> leftIds[2];
    for (const Step &step : runs[r]) {
      int which = 0;
      for (TUltraItemObject *list : {&eager, &lazy}) {
        std::vector<qint32> &left = leftIds[which++];
        auto made = std::make_unique<TTestValueItem>();
        made->Value = 100 + step.Index;
        switch (step.Op) {
        case 'd':
          list->SetOnDeleting([&left](TUltraLinkObject *l, int index) {
            left.push_back(l->Items(index)->ItemId);
          });
          list->Delete(step.Index);
          list->SetOnDeleting({});
          break;
        case 'x':
          if (auto child = list->Extract(step.Index))
            left.push_back(child->ItemId);
          break;
        case 'a':
          list->Add(made);
          break;
        case 'i':
          list->Insert(step.Index, made);
          break;
        case 'p':
          list->PutItem(step.Index, list->Items(list->Count() - 1));
          break;
        case 's':
          list->Sort();
          break;
        case 'c':
          list->Clear();
          break;
        }
      }
    }
    EXPECT_EQ(leftIds[0], leftIds[1]);
    EXPECT_EQ(lazy.SaveToMemory(), eager.SaveToMemory());
    EXPECT_EQ(Ids(lazy), Ids(eager));
  }
}

// Saving with kept child records gives the bytes of a plain save after every kind of edit,
// whether the edit marks the child it changed or every child; an edit of one child marked
// alone leaves every run without that child shared with the save before.
TEST(UltraLinkObject, SavingWithKeptChildRecordsGivesThePlainBytesAfterEachEdit) {
  TTestGroup root;
  root.SetSorted(false);
  root.SetLazyItemIds(true);
  root.Title = QStringLiteral("root");
  for (int v = 0; v < 3000; ++v) {
    auto item = std::make_unique<TTestValueItem>(&root, v, QStringLiteral("name %1").arg(v));
    root.Add(item);
  }
  auto child = [&](int index) { return static_cast<TTestValueItem *>(root.Items(index)); };
  TUltraChildRecords records;
  struct Edit {
    const char *What;
    std::function<void()> Apply;
  };
  const std::vector<Edit> edits = {
      {"nothing", [] {}},
      {"a child's name, marked alone",
       [&] {
         child(1500)->Name = QStringLiteral("renamed");
         records.MarkChanged(child(1500));
       }},
      {"two children, marked alone",
       [&] {
         child(0)->Value = -7;
         child(2999)->Name = QStringLiteral("last, renamed");
         records.MarkChanged(child(2999));
         records.MarkChanged(child(0));
       }},
      {"a child's name, everything marked",
       [&] {
         child(10)->Name = QStringLiteral("ten");
         records.MarkAllChanged();
       }},
      {"the list's own field", [&] { root.Title = QStringLiteral("title"); }},
      {"children inserted and appended",
       [&] {
         auto made = std::make_unique<TTestValueItem>(&root, 5000, QStringLiteral("new"));
         root.Insert(700, made);
         made = std::make_unique<TTestValueItem>(&root, 5001, QStringLiteral("appended"));
         root.Add(made);
         records.MarkAllChanged();
       }},
      {"children deleted (later ids grow)",
       [&] {
         root.Delete(3);
         root.Delete(2000);
         records.MarkAllChanged();
       }},
      {"children deleted, each marked as it goes (later ids grow)",
       [&] {
         records.MarkChanged(child(5));
         root.Delete(5);
         records.MarkChanged(child(1200));
         root.Delete(1200);
       }},
      {"a child's name marked alone, after the deletes",
       [&] {
         child(2500)->Name = QStringLiteral("after the deletes");
         records.MarkChanged(child(2500));
       }},
      {"a child larger than a run",
       [&] {
         for (int i = 0; i < 5; ++i) { // more than the stream's buffer holds
           auto big = std::make_unique<TTestValueItem>(child(20), i, QString(16000, QChar(u'x')));
           child(20)->Add(big);
         }
         records.MarkAllChanged();
       }},
      {"the large child's value, marked alone",
       [&] {
         child(20)->Value = 20000;
         records.MarkChanged(child(20));
       }},
      {"children moved",
       [&] {
         root.PutItem(0, child(2500));
         root.Sort();
         records.MarkAllChanged();
       }},
      {"children cleared",
       [&] {
         root.Clear();
         records.MarkAllChanged();
       }},
  };
  TUltraMemoryBlocks last;
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.What);
    edit.Apply();
    const TUltraMemoryBlocks saved = root.SaveToMemoryBlocks(records);
    EXPECT_EQ(saved.Joined(), root.SaveToMemory());
    const std::string what = edit.What;
    if (what.find("marked alone") != std::string::npos && what.find("large") == std::string::npos) {
      // The header, the trailer and each run holding a changed child are new.
      std::set<const char *> before;
      for (const QByteArray &block : last.Blocks())
        before.insert(block.constData());
      int fresh = 0;
      for (const QByteArray &block : saved.Blocks())
        fresh += before.count(block.constData()) ? 0 : 1;
      EXPECT_GT(saved.Blocks().size(), 6u);
      EXPECT_LE(fresh, what.find("two") == 0 ? 4 : 3);
    }
    last = saved;
  }
}

// 3,000 children in insertion order with lazy ItemIds, the 1,001st with 600 children of its
// own: the list the tests of records made ahead save.
void FillWideGroup(TTestGroup &root) {
  root.SetSorted(false);
  root.SetLazyItemIds(true);
  for (int v = 0; v < 3000; ++v) {
    auto item = std::make_unique<TTestValueItem>(&root, v, QStringLiteral("name %1").arg(v));
    item->SetSorted(false);
    if (v == 1000)
      for (int g = 0; g < 600; ++g) {
        auto grandchild =
            std::make_unique<TTestValueItem>(item.get(), g, QStringLiteral("g %1").arg(g));
        item->Add(grandchild);
      }
    root.Add(item);
  }
}

// Records made ahead of a save in short steps (WarmChildRecords) give the bytes of a plain
// save, with every child due and with a few marked, those of a child's many children too; a
// child or such a grandchild changed, deleted or inserted between two steps, and the
// ItemIds a delete made grow, are written as they are at the save.
TEST(UltraLinkObject, RecordsMadeAheadInStepsGiveThePlainBytes) {
  TTestGroup root;
  FillWideGroup(root);
  auto child = [&](int index) { return static_cast<TTestValueItem *>(root.Items(index)); };
  TUltraChildRecords records;
  // Each look at the clock moves it on by a millisecond, so a step of 2 ms makes the
  // records of a few children only.
  qint64 ticks = 0;
  SetUltraTickSourceForTesting([&] { return ++ticks; });
  struct Case {
    const char *What;
    std::function<void()> Before, Between;
  };
  const Case cases[] = {
      {"the first save, a child renamed between two steps", [] {},
       [&] {
         child(100)->Name = QStringLiteral("renamed early");
         records.MarkChanged(child(100));
       }},
      {"every child marked, one deleted between two steps (later ItemIds grow)",
       [&] { records.MarkAllChanged(); },
       [&] {
         records.MarkChanged(child(10));
         root.Delete(10);
       }},
      {"a few marked, one inserted between two steps",
       [&] {
         for (int at : {5, 700, 2500}) {
           child(at)->Value = -at;
           records.MarkChanged(child(at));
         }
       },
       [&] {
         auto made = std::make_unique<TTestValueItem>(&root, 7000, QStringLiteral("new"));
         root.Insert(3, made);
         records.MarkChanged(child(3));
       }},
      {"the holder of many marked with one of its children, another renamed between two steps",
       [&] {
         auto *holder = child(1000);
         static_cast<TTestValueItem *>(holder->Items(7))->Value = -7;
         records.MarkChanged(holder, holder->Items(7));
       },
       [&] {
         auto *holder = child(1000);
         static_cast<TTestValueItem *>(holder->Items(5))->Name = QStringLiteral("late");
         records.MarkChanged(holder, holder->Items(5));
       }},
      {"a few marked, one of them changed again after its record was made",
       [&] {
         for (int at : {1, 2, 2998}) {
           child(at)->Value = -at;
           records.MarkChanged(child(at));
         }
       },
       [&] {
         child(2)->Name = QStringLiteral("changed after");
         records.MarkChanged(child(2));
       }},
  };
  const auto madeAhead = [&] {
    size_t made = records.Warm.size();
    for (const auto &[holder, nested] : records.Nested)
      made += nested->Warm.size();
    return made;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    c.Before();
    int at = 0;
    for (int step = 0; step < 20 && at < root.Count(); ++step)
      at = root.WarmChildRecords(records, at, ticks + 2);
    ASSERT_GT(madeAhead(), 0u);
    c.Between();
    while (at < root.Count())
      at = root.WarmChildRecords(records, at, ticks + 2);
    EXPECT_EQ(root.SaveToMemoryBlocks(records).Joined(), root.SaveToMemory());
    EXPECT_EQ(madeAhead(), 0u);
  }
  ResetUltraClockForTesting();
}

// When every child is due (a scan's), or many are, or enough to break most runs of the last
// save, every child is made ahead (an unmarked one from its bytes of that save) and the save
// takes the slabs made ahead as they are, none copied (the slabs' bytes are the save's blocks);
// a delete after they were made grows later ItemIds, which are set in those slabs, and only
// the slab that held the deleted child is written again. Each save gives the plain bytes.
TEST(UltraLinkObject, ASaveTakesTheSlabsMadeAheadWithoutCopyingThem) {
  TTestGroup root;
  FillWideGroup(root);
  auto child = [&](int index) { return static_cast<TTestValueItem *>(root.Items(index)); };
  TUltraChildRecords records;
  qint64 ticks = 0;
  SetUltraTickSourceForTesting([&] { return ++ticks; });
  struct Case {
    const char *What;
    std::function<void()> Before, Between;
    size_t SlabsWrittenAgain;
  };
  const Case cases[] = {
      {"the first save: every child due", [] {}, [] {}, 0},
      {"a quarter of the children marked",
       [&] {
         for (int at = 0; at < root.Count(); at += 4) {
           child(at)->Value = -at;
           records.MarkChanged(child(at));
         }
       },
       [] {}, 0},
      // Too few to make every child anew, but one in each run of the last save: the others'
      // bytes of that save are taken into the slabs.
      {"a twentieth of the children marked, spread over the list",
       [&] {
         for (int at = 7; at < root.Count(); at += 20) {
           child(at)->Name = QStringLiteral("spread %1").arg(at);
           records.MarkChanged(child(at));
         }
       },
       [] {}, 0},
      {"a twentieth marked, an unmarked one changed after its bytes were taken",
       [&] {
         for (int at = 3; at < root.Count(); at += 20) {
           child(at)->Value = -at;
           records.MarkChanged(child(at));
         }
       },
       [&] {
         child(1)->Name = QStringLiteral("changed after");
         records.MarkChanged(child(1));
       },
       1},
      {"every child marked, one deleted after the records were made",
       [&] { records.MarkAllChanged(); },
       [&] {
         records.MarkChanged(child(10));
         root.Delete(10);
       },
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    c.Before();
    int at = 0;
    int steps = 0;
    for (; at < root.Count(); ++steps)
      at = root.WarmChildRecords(records, at, ticks + 2);
    EXPECT_GT(steps, 10);
    c.Between();
    std::set<const char *> slabs;
    for (const QByteArray &slab : records.WarmSlabs)
      slabs.insert(slab.constData());
    for (const auto &[holder, nested] : records.Nested)
      for (const QByteArray &slab : nested->WarmSlabs)
        slabs.insert(slab.constData());
    ASSERT_GT(slabs.size(), 10u);
    const TUltraMemoryBlocks saved = root.SaveToMemoryBlocks(records);
    EXPECT_EQ(saved.Joined(), root.SaveToMemory());
    size_t taken = 0;
    for (const QByteArray &block : saved.Blocks())
      taken += slabs.count(block.constData());
    EXPECT_EQ(taken, slabs.size() - c.SlabsWrittenAgain);
  }
  ResetUltraClockForTesting();
}

// A child with many children of its own (a genre's songs) keeps their records too: a
// change of a few of them, marked with their holder, writes their runs and the holders'
// own fields, and takes every other run of the save before (an ItemId that a delete made
// grow is set in that run's own bytes once nothing else holds them); each save gives the
// plain bytes.
TEST(UltraLinkObject, ALargeChildKeepsTheRecordsOfItsOwnChildren) {
  TTestGroup root;
  root.SetSorted(false);
  root.SetLazyItemIds(true);
  for (int v = 0; v < 10; ++v) {
    auto item = std::make_unique<TTestValueItem>(&root, v, QStringLiteral("child %1").arg(v));
    item->SetSorted(false);
    if (v == 3 || v == 7)
      for (int g = 0; g < 3000; ++g) {
        auto grandchild =
            std::make_unique<TTestValueItem>(item.get(), g, QStringLiteral("grandchild %1").arg(g));
        item->Add(grandchild);
      }
    root.Add(item);
  }
  auto child = [&](int index) { return static_cast<TTestValueItem *>(root.Items(index)); };
  auto grandchild = [&](int index, int at) {
    return static_cast<TTestValueItem *>(child(index)->Items(at));
  };
  TUltraChildRecords records;
  struct Edit {
    const char *What;
    std::function<void()> Apply;
    qint64 MostNewBytes; // -1: the whole list is written anew
  };
  constexpr qint64 Own = 1024;            // the list's and the holders' own fields
  constexpr qint64 Run = 32 * 1024 + Own; // and a run
  const std::vector<Edit> edits = {
      {"the first save", [] {}, -1},
      {"nothing", [] {}, Own},
      {"a grandchild's name",
       [&] {
         grandchild(3, 1500)->Name = QStringLiteral("renamed");
         records.MarkChanged(child(3), grandchild(3, 1500));
       },
       Run},
      {"grandchildren deleted in two holders (later ItemIds grow)",
       [&] {
         records.MarkChanged(child(3), grandchild(3, 10));
         child(3)->Delete(10);
         records.MarkChanged(child(7), grandchild(7, 2000));
         child(7)->Delete(2000);
       },
       2 * Run},
      {"grandchildren added and a grandchild's name",
       [&] {
         auto added = std::make_unique<TTestValueItem>(child(7), 9000, QStringLiteral("new"));
         child(7)->Insert(5, added);
         records.MarkChanged(child(7), child(7)->Items(5));
         grandchild(7, 2500)->Value = -3;
         records.MarkChanged(child(7), grandchild(7, 2500));
       },
       2 * Run},
      {"the holder's own field: its children are compared whole",
       [&] {
         child(3)->Name = QStringLiteral("holder renamed");
         records.MarkChanged(child(3));
       },
       Own},
      {"a holder deleted (later ItemIds grow)",
       [&] {
         records.MarkChanged(child(3));
         root.Delete(3);
       },
       Own},
      {"a new holder in its place",
       [&] {
         auto made = std::make_unique<TTestValueItem>(&root, 33, QStringLiteral("new holder"));
         made->SetSorted(false);
         for (int g = 0; g < 500; ++g) {
           auto inner = std::make_unique<TTestValueItem>(made.get(), g, QStringLiteral("g"));
           made->Add(inner);
         }
         root.Insert(3, made);
         records.MarkChanged(child(3));
       },
       -1},
      {"a grandchild's name unmarked, everything marked",
       [&] {
         grandchild(7, 0)->Name = QStringLiteral("seen by the compare");
         records.MarkAllChanged();
       },
       -1},
  };
  std::set<const char *> before;
  for (const Edit &edit : edits) {
    SCOPED_TRACE(edit.What);
    edit.Apply();
    const TUltraMemoryBlocks saved = root.SaveToMemoryBlocks(records);
    EXPECT_EQ(saved.Joined(), root.SaveToMemory());
    qint64 fresh = 0;
    for (const QByteArray &block : saved.Blocks())
      fresh += before.count(block.constData()) ? 0 : block.size();
    if (edit.MostNewBytes >= 0)
      EXPECT_LE(fresh, edit.MostNewBytes) << "of " << saved.Size();
    // Only the records hold the runs now, as after an automatic save written.
    before.clear();
    for (const QByteArray &block : saved.Blocks())
      before.insert(block.constData());
  }
}

TEST(UltraObjectsFile, UnknownClassInANestedListKeepsThatListAndItsEarlierChildren) {
  RegisterTestClasses();
  RegisterUltraClass<TTestOrphanItem>();
  TempDir dir;
  QString name = dir.File("nested.dat");
  {
    TTestGroup root;
    Fill(root, {1});
    auto inner = std::make_unique<TTestGroup>(&root);
    inner->Title = "inner";
    Fill(*inner, {5});
    auto orphan = std::make_unique<TTestOrphanItem>(inner.get());
    inner->Add(orphan);
    Fill(*inner, {6});
    root.Add(inner);
    Fill(root, {3});
    ASSERT_TRUE(root.SaveToFile(name));
  }
  UnregisterUltraClass<TTestOrphanItem>();

  TTestGroup back;
  EXPECT_FALSE(back.LoadFromFile(name));
  EXPECT_TRUE(back.LoadDamaged());
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(static_cast<TTestValueItem *>(back.Items(0))->Value, 1);
  auto *inner = dynamic_cast<TTestGroup *>(back.Items(1));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Title, "inner");
  EXPECT_EQ(Values(*inner), std::vector<qint32>{5});
}

// A group that keeps its index from creation on, as the library's lists do.
class TTestIndexedGroup : public TTestGroup {
  ULTRA_CLASS(TTestIndexedGroup)
  explicit TTestIndexedGroup(TUltraLinkObject *owner = nullptr) : TTestGroup(owner) {
    SetIndexDisabled(false);
  }
};

TEST(UltraObjectsFile, DamagedLoadIndexesTheChildrenItKept) {
  RegisterTestClasses();
  RegisterUltraClass<TTestOrphanItem>();
  TempDir dir;
  QString name = dir.File("indexed.dat");
  {
    TTestIndexedGroup group;
    Fill(group, {1, 2});
    auto orphan = std::make_unique<TTestOrphanItem>(&group);
    group.Add(orphan);
    Fill(group, {4});
    ASSERT_TRUE(group.SaveToFile(name));
  }
  UnregisterUltraClass<TTestOrphanItem>();

  TTestIndexedGroup back;
  EXPECT_FALSE(back.LoadFromFile(name));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.FindIdByText("n1"), 1);
  EXPECT_EQ(back.FindIdByText("n2"), 2);
  EXPECT_EQ(back.FindIdByText("n4"), -1);
}

// A load builds the index at once; it holds what adding the children one by one gives:
// the same entries, order and numbers, the first of equal texts kept.
TEST(UltraObjectsFile, IndexBuiltOnLoadingEqualsOneByOne) {
  RegisterUltraClasses<TTestValueItem, TTestIndexedGroup>();
  TempDir dir;
  const QString name = dir.File("index.dat");
  TTestIndexedGroup added;
  const char *names[] = {"m", "b", "Z", "a", "B", "z", "c", "a", "y", "M", "x"};
  int value = 0;
  for (const char *text : names) {
    auto item = std::make_unique<TTestValueItem>(&added, ++value, QString::fromLatin1(text));
    added.Add(item);
  }
  ASSERT_TRUE(added.SaveToFile(name));
  TTestIndexedGroup loaded;
  ASSERT_TRUE(loaded.LoadFromFile(name));

  auto entries = [](const TUltraLinkModule &module) {
    QStringList list;
    TUltraLinkTextIndex *index = module.TextIndex();
    for (int i = 0; i < index->Count(); ++i)
      list << QStringLiteral("%1=%2#%3")
                  .arg(index->GetItem(i)->Text)
                  .arg(index->GetItem(i)->Id)
                  .arg(index->GetItem(i)->ItemId);
    return list << QString::number(index->LastId());
  };
  EXPECT_EQ(entries(loaded), entries(added));
  EXPECT_EQ(entries(loaded).first(), "a=4#4");
  EXPECT_EQ(loaded.FindIdByText("Z"), 3);
}

TEST(UltraObjectsFile, FailedSaveLeavesThePreviousFileByteIdentical) {
  RegisterTestClasses();
  TempDir dir;
  QString name = dir.File("tree.dat");
  std::unique_ptr<TTestGroup> root = SampleTree();
  ASSERT_TRUE(root->SaveToFile(name));
  const QByteArray before = ReadAll(name);

  Fill(*root, {10, 11, 12});
  TUltraStream::SetWriteLimitForTesting(16);
  bool saved = root->SaveToFile(name);
  TUltraStream::SetWriteLimitForTesting(-1);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadAll(name), before);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tree.dat"});

  EXPECT_TRUE(root->SaveToFile(name));
  EXPECT_NE(ReadAll(name), before);
}

// A child whose writer throws halfway.
class TTestThrowingItem : public TUltraLinkObject {
  ULTRA_CLASS(TTestThrowingItem)
  using TUltraLinkObject::TUltraLinkObject;
  void SaveToStream(TUltraStream &stream) override {
    stream.WriteInteger(1);
    stream.WriteBitmap32(nullptr);
  }
};

TEST(UltraObjectsFile, SaveThatThrowsLeavesThePreviousFile) {
  TempDir dir;
  QString name = dir.File("t.dat");
  ASSERT_TRUE(WriteAll(name, "previous"));
  TUltraItemObject list;
  auto bad = std::make_unique<TTestThrowingItem>(&list);
  list.Add(bad);
  EXPECT_THROW(list.SaveToFile(name), EUltraException);
  EXPECT_EQ(ReadAll(name), "previous");
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.dat"});
}

TEST(UltraObjectsFile, NameWithoutBaseNameIsNotSaved) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File(".dat"), "old"));
  TUltraItemObject list;
  EXPECT_FALSE(list.SaveToFile(dir.File(".dat")));
  EXPECT_FALSE(list.SaveToFile(QString()));
  EXPECT_EQ(ReadAll(dir.File(".dat")), "old");
}

} // namespace
