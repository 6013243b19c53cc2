/*
 * Tests the class registry and the load lock. The registry matches class names without regard to
 * case, keeps the first factory registered under a name and keeps its entries ordered by name. The
 * load tests use a class whose LoadFromStream waits at a shared gate. This lets them check that a
 * second thread's load waits until the first ends, that a save does not wait, and that a nested
 * load on the same thread finishes. FinishesWithin detaches its thread, so a deadlock becomes a
 * failed expectation rather than a hung run.
 */
#include "Components/EasySystem/Core/Storage/UltraClassManager.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using ZydTest::TempDir;

namespace {

// A class that has only the registry macro; once registered, it is found under the name
// "TRegTestSongItem".
class TRegTestSongItem : public TUltraItemObject {
  ULTRA_CLASS(TRegTestSongItem)
  using TUltraItemObject::TUltraItemObject;
};

// Runs Work on its own thread; false when it has not finished within Timeout (the thread
// is then left behind, so a deadlock fails the test instead of hanging it).
bool FinishesWithin(std::function<void()> work, std::chrono::milliseconds timeout) {
  // The promise lives in a shared_ptr because the detached thread may still set it after this
  // function has returned on timeout.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(timeout) == std::future_status::ready;
}

TEST(UltraClassRegistry, FindsARegisteredClassWhateverTheCase) {
  RegisterUltraClass<TRegTestSongItem>();
  // An all-lower-case lookup still finds the class registered as "TRegTestSongItem".
  TUltraClassFactory factory = FindUltraClass("tregtestsongitem");
  ASSERT_TRUE(factory);
  TUltraItemObject owner;
  // The factory gets the owner, and the object it makes has that owner as its Parent.
  std::unique_ptr<TUltraLinkObject> made = factory(&owner);
  EXPECT_EQ(made->ClassName(), "TRegTestSongItem");
  EXPECT_EQ(made->Parent, &owner);
  // One extra character means no match: lookup ignores case but nothing else.
  EXPECT_FALSE(FindUltraClass("TRegTestSongItemX"));
  EXPECT_TRUE(FindUltraClass("TUltraLinkTextIndexItem")); // the core's own class
}

TEST(UltraClassRegistry, SecondRegistrationOfANameInAnyCaseIsIgnored) {
  TUltraClassFactory makers[] = {[](TUltraLinkObject *owner) -> std::unique_ptr<TUltraLinkObject> {
                                   auto object = std::make_unique<TUltraLinkObject>(owner);
                                   object->SetTag(1);
                                   return object;
                                 },
                                 [](TUltraLinkObject *owner) -> std::unique_ptr<TUltraLinkObject> {
                                   auto object = std::make_unique<TUltraLinkObject>(owner);
                                   object->SetTag(2);
                                   return object;
                                 }};
  int first = RegisterUltraClass("TCaseProbe", makers[0]);
  int count = ClassRegistry().ClassCount();
  // The upper-case name is taken as the same name, so this returns the first index and adds no
  // entry.
  EXPECT_EQ(RegisterUltraClass("TCASEPROBE", makers[1]), first);
  EXPECT_EQ(ClassRegistry().ClassCount(), count);
  // Tag 1 shows that makers[0], the first factory, is the one that makes objects.
  EXPECT_EQ(CreateUltraObject("tcaseprobe", nullptr)->Tag(), 1);
  EXPECT_EQ(ClassRegistry().GetItem(first)->ClassIdName, "TCaseProbe");

  // Unregistering also ignores case and removes exactly one entry.
  UnregisterUltraClass("TCASEPROBE");
  EXPECT_FALSE(FindUltraClass("TCaseProbe"));
  EXPECT_EQ(ClassRegistry().ClassCount(), count - 1);
}

TEST(UltraClassRegistry, EntriesStayOrderedByNameWithoutCase) {
  // A null factory is enough here, because only the place of each name is checked.
  RegisterUltraClass("zzOrderProbe", nullptr);
  RegisterUltraClass("AAOrderProbe", nullptr);
  RegisterUltraClass("mmOrderProbe", nullptr);
  TUltraClassManager &registry = ClassRegistry();
  // Each adjacent pair must compare strictly below zero, so no two names can be equal without case
  // either.
  for (int i = 1; i < registry.ClassCount(); ++i)
    EXPECT_LT(UltraCompareTextNoCase(registry.GetItem(i - 1)->ClassIdName,
                                     registry.GetItem(i)->ClassIdName),
              0);
}

// Loading one of these holds its thread inside the load until the gate opens.
struct Gate {
  std::mutex Lock;
  std::condition_variable Changed;
  // Counts threads that have reached LoadFromStream.
  int Entered = 0;
  bool Open = false;
};
// Set by the test before any gated load runs; each TGateProbeItem load reads it.
Gate *gGate = nullptr;

class TGateProbeItem : public TUltraLinkObject {
  ULTRA_CLASS(TGateProbeItem)
  using TUltraLinkObject::TUltraLinkObject;
  void LoadFromStream(TUltraStream &stream) override {
    {
      std::unique_lock<std::mutex> lock(gGate->Lock);
      ++gGate->Entered;
      gGate->Changed.notify_all();
      // If the gate stays shut, the wait ends after 10 s, so a failed test does not hold this
      // thread forever.
      gGate->Changed.wait_for(lock, 10s, [] { return gGate->Open; });
    }
    TUltraLinkObject::LoadFromStream(stream);
  }
};

// Writes a list holding one TGateProbeItem, so loading the file builds that item and passes the
// gate. Saving it does not, because only loading is overridden.
QString SaveProbeFile(const TempDir &dir, const QString &name) {
  TUltraItemObject list;
  auto probe = std::make_unique<TGateProbeItem>(&list);
  list.Add(probe);
  EXPECT_TRUE(list.SaveToFile(dir.File(name)));
  return dir.File(name);
}

TEST(UltraLoadLock, LoadsOfTwoThreadsWaitForEachOtherButSavesDoNot) {
  RegisterUltraClass<TGateProbeItem>();
  // Static: threads left behind by a failure must not outlive what they use.
  static Gate gate;
  gGate = &gate;
  TempDir dir;
  QString fileA = SaveProbeFile(dir, "a.dat");
  QString fileB = SaveProbeFile(dir, "b.dat");
  auto openGate = [&] {
    std::lock_guard<std::mutex> lock(gate.Lock);
    gate.Open = true;
    gate.Changed.notify_all();
  };

  // Static, so detached threads can still add to it after the test has returned.
  static std::atomic<int> loaded{0};
  auto load = [](QString file) {
    return [file] {
      TUltraItemObject list;
      list.LoadFromFile(file);
      loaded += list.Count();
    };
  };
  auto first = std::make_shared<std::promise<void>>();
  std::thread([load, fileA, first] {
    load(fileA)();
    first->set_value();
  }).detach();
  {
    std::unique_lock<std::mutex> lock(gate.Lock);
    // Once Entered is 1, the first load is parked inside the gate.
    ASSERT_TRUE(gate.Changed.wait_for(lock, 5s, [&] { return gate.Entered == 1; }));
  }

  // The second load is given 300 ms and is expected to time out while the first is parked.
  bool secondDone = FinishesWithin(load(fileB), 300ms);
  {
    std::lock_guard<std::mutex> lock(gate.Lock);
    // If Entered were still 1 only by chance, this check would miss it, so a second load that
    // reached the gate shows up here as 2.
    EXPECT_EQ(gate.Entered, 1) << "the second load ran while the first held the lock";
  }
  EXPECT_FALSE(secondDone);
  // A save meanwhile does not wait for the lock.
  EXPECT_TRUE(FinishesWithin([&] { SaveProbeFile(dir, "c.dat"); }, 5s));

  // Opening the gate lets the first load finish. The second then enters and passes the open gate
  // at once.
  openGate();
  EXPECT_EQ(first->get_future().wait_for(10s), std::future_status::ready);
  // Polls for up to 100 × 50 ms = 5 s until both loads have each added one child.
  for (int i = 0; i < 100 && loaded < 2; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(loaded, 2);
  EXPECT_EQ(gate.Entered, 2);
}

// Loads a second file from inside its own load, on the same thread.
QString gNestedFile;
class TNestingItem : public TUltraLinkObject {
  ULTRA_CLASS(TNestingItem)
  using TUltraLinkObject::TUltraLinkObject;
  void LoadFromStream(TUltraStream &stream) override {
    // The base load runs first, then the inner file is loaded. That file holds no TNestingItem, so
    // the nesting stops after one level.
    TUltraLinkObject::LoadFromStream(stream);
    TUltraItemObject inner;
    inner.LoadFromFile(gNestedFile);
  }
};

TEST(UltraLoadLock, LoadInsideALoadDoesNotBlockItself) {
  RegisterUltraClass<TNestingItem>();
  TempDir dir;
  gNestedFile = dir.File("inner.dat");
  TUltraItemObject inner;
  ASSERT_TRUE(inner.SaveToFile(gNestedFile));
  TUltraItemObject outer;
  auto nesting = std::make_unique<TNestingItem>(&outer);
  outer.Add(nesting);
  ASSERT_TRUE(outer.SaveToFile(dir.File("outer.dat")));
  QString outerFile = dir.File("outer.dat");
  // A load that waits on a lock its own thread holds would never end; the 10 s limit turns that
  // into a failure.
  EXPECT_TRUE(FinishesWithin(
      [outerFile] {
        TUltraItemObject back;
        back.LoadFromFile(outerFile);
      },
      10s));
}

} // namespace
