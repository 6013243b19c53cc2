#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "support/EventLoop.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// True when the thread of the process with this id sleeps (blocked in a wait).
bool ThreadSleeps(pid_t tid) {
  QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
  if (!stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = stat.readAll();
  // "tid (name) S ...": the state follows the name's closing parenthesis.
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && text.mid(close + 2, 1) == "S";
}

} // namespace

TEST(ThreadEx, SynchronizedCallRunsOnUiThroughItsEventLoop) {
  ZydTest::Watchdog watchdog(10s);
  const auto ui = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> bodyDone{false};
  TUltraThread thread;
  thread.OnExecute = [&](TUltraThread *self) {
    self->Synchronize([&] { ranOn = std::this_thread::get_id(); });
    bodyDone = true;
  };
  thread.Resume();
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return bodyDone.load(); }));
  EXPECT_EQ(ranOn, ui);
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
}

TEST(ThreadEx, ThreadMadeOnWorkerSynchronizesOntoThatWorker) {
  ZydTest::Watchdog watchdog(10s);
  std::thread::id creator, syncRanOn, terminateRanOn;
  std::thread owner([&] {
    creator = std::this_thread::get_id();
    TUltraThread thread;
    thread.OnExecute = [&](TUltraThread *self) {
      self->Synchronize([&] { syncRanOn = std::this_thread::get_id(); });
    };
    thread.OnTerminate = [&](TThreadEx *) { terminateRanOn = std::this_thread::get_id(); };
    thread.Resume();
    thread.WaitFor(); // this worker has no event loop: the wait runs its queue
  });
  owner.join();
  EXPECT_EQ(syncRanOn, creator);
  EXPECT_EQ(terminateRanOn, creator);
  EXPECT_NE(syncRanOn, std::this_thread::get_id());
}

TEST(ThreadEx, WorkerWithoutEventLoopRunsSyncCallsInProcessSyncQueue) {
  ZydTest::Watchdog watchdog(10s);
  std::atomic<int> synced{0};
  std::thread owner([&] {
    TUltraThread thread;
    std::atomic<bool> done{false};
    thread.OnExecute = [&](TUltraThread *self) {
      self->Synchronize([&] { ++synced; });
      done = true;
    };
    thread.Resume();
    while (!done) {
      ProcessSyncQueue();
      std::this_thread::sleep_for(1ms);
    }
    thread.WaitFor();
  });
  owner.join();
  EXPECT_EQ(synced, 1);
}

TEST(ThreadEx, ThreadsOfOneCreatorShareItsQueueUntilTheLastIsReleased) {
  ZydTest::Watchdog watchdog(10s);
  auto first = std::make_unique<TUltraThread>();
  auto second = std::make_unique<TUltraThread>();
  const auto queue = first->Synchronizer().CreatorQueue();
  ASSERT_EQ(second->Synchronizer().CreatorQueue(), queue);
  auto &manager = TclSynchronizerManager::Instance();
  ProcessSyncQueue(); // settle releases left by earlier tests
  EXPECT_EQ(manager.SyncCount(queue), 2);

  first.reset();
  ProcessSyncQueue();
  EXPECT_EQ(manager.SyncCount(queue), 1);

  second.reset();
  EXPECT_EQ(manager.SyncCount(queue), 1) << "the release is handled on the creator later";
  QCoreApplication::processEvents(); // the UI event loop runs the release
  EXPECT_EQ(manager.SyncCount(queue), 0);
}

TEST(ThreadEx, ExceptionInSynchronizedMethodIsDroppedAndWorkerCarriesOn) {
  ZydTest::Watchdog watchdog(10s);
  bool after = false, creatorFine = false;
  TUltraThread thread;
  thread.OnExecute = [&](TUltraThread *self) {
    self->Synchronize([] { throw std::runtime_error("broken"); });
    self->Synchronize([&] { creatorFine = true; });
    after = true;
  };
  thread.OnTerminate = [](TThreadEx *) { throw std::runtime_error("broken too"); };
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(after);
  EXPECT_TRUE(creatorFine);
}

TEST(ThreadEx, WorkerInsideSynchronizedCallWhileOwnerWaitsFinishes) {
  ZydTest::Watchdog watchdog(10s);
  std::atomic<pid_t> worker{0};
  bool synced = false, terminated = false;
  TUltraThread thread;
  thread.OnExecute = [&](TUltraThread *self) {
    worker = gettid();
    self->Synchronize([&] { synced = true; });
  };
  thread.OnTerminate = [&](TThreadEx *) { terminated = true; };
  thread.Resume();
  // This thread runs no queue meanwhile, so once the worker is in its synchronised call it
  // stays there, asleep.
  while (worker == 0)
    std::this_thread::yield();
  while (!ThreadSleeps(worker))
    std::this_thread::yield();
  thread.WaitFor();
  EXPECT_TRUE(synced);
  EXPECT_TRUE(terminated);
  EXPECT_TRUE(thread.Finished());
}

TEST(ThreadEx, SuspendedThreadStartsOnResumeAndPausesAtItsPausePoint) {
  ZydTest::Watchdog watchdog(10s);
  // The body counts its steps, and tells when a visit to its pause point found a pause
  // asked for (that visit waits there).
  std::atomic<int> steps{0}, pausedAt{-1};
  std::atomic<bool> pausing{false};
  TUltraThread thread;
  thread.OnExecute = [&](TUltraThread *self) {
    while (!self->Terminated()) {
      if (self->Suspended() && !pausing) {
        pausedAt = steps.load();
        pausing = true;
      }
      self->WaitWhileSuspended();
      ++steps;
      // Paces the body, so that it does not keep the thread's lock from the owner.
      std::this_thread::sleep_for(1ms);
    }
  };
  EXPECT_TRUE(thread.Suspended());
  EXPECT_EQ(steps, 0);

  thread.Resume();
  EXPECT_FALSE(thread.Suspended());
  while (steps < 3)
    std::this_thread::yield();
  thread.Suspend();
  EXPECT_TRUE(thread.Suspended());
  while (!pausing)
    std::this_thread::yield();
  // No step since that visit: the body waits.
  const int paused = steps;
  EXPECT_EQ(paused, pausedAt);
  EXPECT_TRUE(thread.Suspended());

  // The owner's stop sequence: resume, terminate, wait.
  thread.Resume();
  while (steps <= paused)
    std::this_thread::yield();
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
}

TEST(ThreadEx, TerminateReleasesAPausedThread) {
  ZydTest::Watchdog watchdog(10s);
  std::atomic<bool> started{false};
  TUltraThread thread;
  thread.OnExecute = [&](TUltraThread *self) {
    started = true;
    while (!self->Terminated())
      self->WaitWhileSuspended();
  };
  thread.Resume();
  while (!started)
    std::this_thread::yield();
  thread.Suspend();
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Finished());
}

TEST(ThreadEx, IdlePriorityRunsUnderIdleScheduling) {
  ZydTest::Watchdog watchdog(10s);
  int policy = -1;
  TUltraThread thread;
  thread.SetPriority(tpIdle);
  thread.OnExecute = [&](TUltraThread *) { policy = sched_getscheduler(0); };
  thread.Resume();
  thread.WaitFor();
  EXPECT_EQ(policy, SCHED_IDLE);
}

TEST(ThreadEx, DestroyingRunningThreadStopsItAndNeverStartedOneIsFine) {
  ZydTest::Watchdog watchdog(10s);
  std::atomic<bool> started{false}, ended{false}, neverRan{true};
  bool terminated = false;
  {
    TUltraThread thread;
    thread.OnExecute = [&](TUltraThread *self) {
      started = true;
      while (!self->Terminated())
        std::this_thread::yield();
      ended = true;
    };
    thread.OnTerminate = [&](TThreadEx *) { terminated = true; };
    thread.Resume();
    while (!started)
      std::this_thread::yield();
    EXPECT_FALSE(ended);
  }
  // The free terminated the body and waited for it and its end event.
  EXPECT_TRUE(ended);
  EXPECT_TRUE(terminated);
  {
    TUltraThread never;
    never.OnExecute = [&](TUltraThread *) { neverRan = false; };
    never.WaitFor(); // nothing to wait for
    EXPECT_FALSE(never.Finished());
  }
  EXPECT_TRUE(neverRan);
}

TEST(ThreadEx, ExceptionInBodyEndsThreadNormally) {
  ZydTest::Watchdog watchdog(10s);
  bool terminated = false;
  TUltraThread thread;
  thread.OnExecute = [](TUltraThread *) { throw std::runtime_error("body failed"); };
  thread.OnTerminate = [&](TThreadEx *) { terminated = true; };
  thread.Resume();
  thread.WaitFor();
  EXPECT_TRUE(terminated);
}

// A thread object freed by its own code on the creator: in OnTerminate, or in a call its
// body synchronised (the body goes on afterwards). Waiting there for the worker would never
// end, since the worker waits for that very call.
enum class FreedIn { OnTerminate, SynchronizedCall };

class ThreadFreedByItself : public ::testing::TestWithParam<FreedIn> {};

TEST_P(ThreadFreedByItself, IsFreedOnceTheCallReturnedWithoutDeadlock) {
  ZydTest::Watchdog watchdog(10s);
  // Owned by the thread object's events: it expires when the object is freed.
  auto alive = std::make_shared<int>();
  const std::weak_ptr<int> watch = alive;
  std::atomic<bool> bodyEnded{false};
  auto *thread = new TUltraThread;
  thread->OnExecute = [alive, &bodyEnded](TUltraThread *self) {
    if (GetParam() == FreedIn::SynchronizedCall) {
      self->Synchronize([self] { delete self; });
      self->Synchronize([] {}); // the object is still whole here
    }
    bodyEnded = true;
  };
  thread->OnTerminate = [alive](TThreadEx *self) {
    if (GetParam() == FreedIn::OnTerminate)
      delete self;
  };
  alive.reset();
  thread->Resume();
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return watch.expired(); }));
  EXPECT_TRUE(bodyEnded);
}

INSTANTIATE_TEST_SUITE_P(Frees, ThreadFreedByItself,
                         ::testing::Values(FreedIn::OnTerminate, FreedIn::SynchronizedCall),
                         [](const auto &info) {
                           return info.param == FreedIn::OnTerminate ? "OnTerminate"
                                                                     : "SynchronizedCall";
                         });

namespace {

// A derived thread whose body uses its own member to the end and whose destructor has no
// stop step; it notes whether the thread had ended when its destructor ran.
class CountingThread : public TThreadEx {
public:
  explicit CountingThread(bool &endedBeforeDestructor)
      : endedBeforeDestructor_(endedBeforeDestructor) {}
  ~CountingThread() override { endedBeforeDestructor_ = Finished(); }
  std::atomic<int> steps{0};

protected:
  void Execute() override {
    while (!Terminated()) {
      ++steps;
      std::this_thread::sleep_for(1ms);
    }
    ++steps;
  }

private:
  bool &endedBeforeDestructor_;
};

} // namespace

TEST(ThreadEx, FreeStopsTheThreadBeforeTheDerivedDestructorRuns) {
  ZydTest::Watchdog watchdog(10s);
  bool endedBeforeDestructor = false;
  auto thread = std::make_unique<CountingThread>(endedBeforeDestructor);
  thread->Resume();
  while (thread->steps < 3)
    std::this_thread::yield();
  thread.reset();
  EXPECT_TRUE(endedBeforeDestructor);
}
