/*
 * Tests the message layer: names registered to numeric ids, targets that receive messages, and the
 * SyncQueue each thread owns. A send on the target's own thread calls the handler at once and
 * returns its Result; a send from another thread blocks until the target's thread has run the
 * handler, which happens in the Qt event loop for a target made on the UI thread and inside
 * SyncQueue waits for a TargetThread. Posts are queued and delivered later in order. When a target
 * is gone, its thread ended without draining, or its handler throws, the message is dropped, its
 * payload freed and a send gives 0.
 */
#include "Components/Platform/Messages.h"
#include "Components/Platform/SyncQueue.h"
#include "support/EventLoop.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Platform::Message;
using Platform::MessagePayload;
using Platform::MessageTarget;
using Platform::SyncQueue;
using Platform::TargetId;

namespace {

// A worker thread without a Qt event loop that owns one message target and serves its
// queue until stopped.
class TargetThread {
public:
  // The local promise is captured by reference; that holds only because the wait at the end keeps
  // this frame alive until the worker has called set_value, and the worker never touches it
  // afterwards.
  explicit TargetThread(MessageTarget::Handler handler) {
    std::promise<void> ready;
    thread_ = std::thread([this, handler, &ready] {
      // Taken on the worker, so queue_ is the worker's own queue and not the constructing
      // thread's.
      queue_ = SyncQueue::Current();
      threadId_ = std::this_thread::get_id();
      // Made on the worker so the target belongs to this thread, and messages sent to it from
      // elsewhere are served through this queue.
      auto target = std::make_unique<MessageTarget>(handler);
      id_ = target->Id();
      ready.set_value();
      // The worker stays here until Stop sets stop_; cross-thread sends to the target are handled
      // while it waits.
      queue_->WaitUntil([this] { return stop_.load(); });
      // Destroyed on its own thread before the thread ends, which is why TargetExists(id) is false
      // once the worker is gone.
      target.reset();
    });
    ready.get_future().wait();
  }
  ~TargetThread() { Stop(); }
  // The joinable check lets Stop run twice, as when a test calls it and the destructor follows.
  void Stop() {
    if (!thread_.joinable())
      return;
    stop_ = true;
    // Makes the waiting queue look at stop_ again, since setting the flag alone does not run the
    // predicate.
    queue_->Wake();
    thread_.join();
  }
  TargetId Id() const { return id_; }
  std::thread::id ThreadId() const { return threadId_; }

private:
  std::thread thread_;
  // Written by the worker before ready is set and read by Stop afterwards, so Stop always sees it.
  std::shared_ptr<SyncQueue> queue_;
  std::thread::id threadId_;
  TargetId id_ = 0;
  // Atomic because Stop writes it on the owner's thread while the worker's predicate reads it.
  std::atomic<bool> stop_{false};
};

} // namespace

// Ids start at 0xC000, a repeated name gives the same id and an empty name gives 0; eight threads
// registering one new name at once must all get the id the main thread gets.
TEST(Messages, SameNameGivesSameIdAcrossThreads) {
  ZydTest::Watchdog watchdog(10s);
  const quint32 first = Platform::RegisterWindowMessage("Messages_test_Alpha");
  EXPECT_GE(first, 0xC000u);
  EXPECT_EQ(Platform::RegisterWindowMessage("Messages_test_Alpha"), first);
  EXPECT_NE(Platform::RegisterWindowMessage("Messages_test_Beta"), first);
  EXPECT_EQ(Platform::RegisterWindowMessage(""), 0u);

  std::vector<std::future<quint32>> others;
  for (int i = 0; i < 8; ++i)
    others.push_back(std::async(
        std::launch::async, [] { return Platform::RegisterWindowMessage("Messages_test_Gamma"); }));
  const quint32 gamma = Platform::RegisterWindowMessage("Messages_test_Gamma");
  for (auto &other : others)
    EXPECT_EQ(other.get(), gamma);
}

TEST(Messages, SendOnOwnThreadCallsHandlerDirectly) {
  // Sent on the thread that made the target, the handler runs directly: 40 + 2 gives 42 as the
  // send's result.
  MessageTarget target([](Message &m) { m.Result = static_cast<qintptr>(m.WParam) + m.LParam; });
  EXPECT_EQ(Platform::SendMessage(target.Id(), 0xC123, 40, 2), 42);
}

TEST(Messages, PostedMessagesArriveInOrderThroughTheEventLoop) {
  ZydTest::Watchdog watchdog(10s);
  std::vector<quintptr> seen;
  MessageTarget target([&](Message &m) { seen.push_back(m.WParam); });
  for (quintptr i = 1; i <= 5; ++i)
    ASSERT_TRUE(Platform::PostMessage(target.Id(), 0xC124, i));
  // Nothing has spun the event loop yet, so any handler call here would mean PostMessage delivered
  // synchronously.
  EXPECT_TRUE(seen.empty()) << "posting must not deliver at once";
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return seen.size() == 5; }));
  EXPECT_EQ(seen, (std::vector<quintptr>{1, 2, 3, 4, 5}));
}

// A message already queued for a target that is then destroyed must not reach its handler; both
// the Qt loop and the SyncQueue are pumped so any late delivery would happen before calls is
// checked.
TEST(Messages, PostingToDestroyedTargetIsHarmless) {
  ZydTest::Watchdog watchdog(10s);
  int calls = 0;
  auto target = std::make_unique<MessageTarget>([&](Message &) { ++calls; });
  const TargetId id = target->Id();
  ASSERT_TRUE(Platform::PostMessage(id, 0xC125));
  target.reset(); // the queued message is still waiting
  EXPECT_FALSE(Platform::TargetExists(id));
  EXPECT_FALSE(Platform::PostMessage(id, 0xC125));
  EXPECT_EQ(Platform::SendMessage(id, 0xC125), 0);
  QCoreApplication::processEvents();
  SyncQueue::ProcessCurrent();
  EXPECT_EQ(calls, 0);
}

TEST(Messages, SendAcrossThreadsReturnsTargetsResult) {
  ZydTest::Watchdog watchdog(10s);
  std::thread::id handlerThread;
  TargetThread worker([&](Message &m) {
    handlerThread = std::this_thread::get_id();
    m.Result = static_cast<qintptr>(m.WParam) * 2 + m.LParam;
  });
  // 20 * 2 + 1 = 41, computed on the worker's thread, as the next check confirms.
  EXPECT_EQ(Platform::SendMessage(worker.Id(), 0xC126, 20, 1), 41);
  EXPECT_EQ(handlerThread, worker.ThreadId());
  // 64-bit parameters pass whole.
  const quintptr big = quintptr(1) << 40;
  // With WParam 2^40 and LParam -1 the result is 2^41 - 1, which only comes out if WParam is not
  // cut to 32 bits and LParam stays signed.
  EXPECT_EQ(Platform::SendMessage(worker.Id(), 0xC126, big, -1), qintptr(big) * 2 - 1);
}

TEST(Messages, SendFromWorkerIsHandledByUiEventLoop) {
  ZydTest::Watchdog watchdog(10s);
  const auto uiThread = std::this_thread::get_id();
  std::thread::id handlerThread;
  MessageTarget target([&](Message &m) {
    handlerThread = std::this_thread::get_id();
    m.Result = 7;
  });
  // The async thread blocks in SendMessage until the UI thread spins its event loop below; only
  // then does the future become ready.
  auto result = std::async(std::launch::async,
                           [id = target.Id()] { return Platform::SendMessage(id, 0xC127); });
  EXPECT_TRUE(
      ZydTest::SpinUntil([&] { return result.wait_for(0ms) == std::future_status::ready; }));
  EXPECT_EQ(result.get(), 7);
  EXPECT_EQ(handlerThread, uiThread);
}

TEST(Messages, MutualSendsDoNotDeadlock) {
  ZydTest::Watchdog watchdog(10s);
  MessageTarget uiTarget([](Message &m) { m.Result = 5; });
  const TargetId uiId = uiTarget.Id();
  // The worker's handler sends back to the UI thread while the UI thread is blocked
  // sending to the worker.
  TargetThread worker([uiId](Message &m) { m.Result = Platform::SendMessage(uiId, 0xC128) + 1; });
  EXPECT_EQ(Platform::SendMessage(worker.Id(), 0xC128), 6);
}

TEST(Messages, ExceptionInHandlerIsDroppedAndTargetKeepsWorking) {
  ZydTest::Watchdog watchdog(10s);
  TargetThread worker([](Message &m) {
    if (m.WParam == 1)
      throw std::runtime_error("broken handler");
    m.Result = 3;
  });
  // The throwing handler gives the send 0, and the next message on the same target still gets 3.
  EXPECT_EQ(Platform::SendMessage(worker.Id(), 0xC129, 1), 0);
  EXPECT_EQ(Platform::SendMessage(worker.Id(), 0xC129, 2), 3);
}

TEST(Messages, TargetGoneWithItsThreadFailsSends) {
  ZydTest::Watchdog watchdog(10s);
  TargetId id;
  {
    // Leaving this block stops the worker, which destroys the target on its own thread before the
    // thread is joined.
    TargetThread worker([](Message &m) { m.Result = 1; });
    id = worker.Id();
  }
  EXPECT_FALSE(Platform::TargetExists(id));
  EXPECT_EQ(Platform::SendMessage(id, 0xC12A), 0);
}

TEST(SyncQueue, SendToThreadThatEndsWithoutDrainingReturnsNotRun) {
  ZydTest::Watchdog watchdog(10s);
  std::promise<std::shared_ptr<SyncQueue>> made;
  std::thread worker([&] {
    made.set_value(SyncQueue::Current());
    std::this_thread::sleep_for(100ms); // ends without ever running its queue
  });
  const auto queue = made.get_future().get();
  bool ran = false;
  // The worker never runs its queue, so Send returns false and the function is never called; after
  // the thread ends the queue reports Closed and refuses Post as well.
  EXPECT_FALSE(queue->Send([&] { ran = true; }));
  EXPECT_FALSE(ran);
  worker.join();
  EXPECT_TRUE(queue->Closed());
  EXPECT_FALSE(queue->Post([] {}));
}

namespace {

// An object that travels with a message.
struct SongResult {
  QString Title;
  QByteArray Cover;
  std::vector<int> Ranks;
};

// The three ways a posted payload can miss its handler: the target is gone before the post, gone
// before delivery, or its thread ends without draining.
enum class PayloadTarget { GoneBeforePost, GoneBeforeDelivery, ThreadEndedUndrained };

class UndeliveredPayload : public ::testing::TestWithParam<PayloadTarget> {};

} // namespace

// The payload's only share is handed to PostMessage; watch expiring proves the message system let
// go of it on every path without calling a handler.
TEST_P(UndeliveredPayload, IsFreed) {
  ZydTest::Watchdog watchdog(10s);
  auto result = std::make_unique<SongResult>(SongResult{"Title", QByteArray(4096, 'x'), {1, 2}});
  std::weak_ptr<SongResult> watch;
  auto handOver = [&](TargetId id) {
    // Turned into a shared_ptr so a weak_ptr can watch its lifetime; the test's own share is moved
    // in, leaving the message as sole owner.
    auto shared = std::shared_ptr<SongResult>(std::move(result));
    watch = shared;
    return Platform::PostMessage(id, 0xC12B, 0, 0, std::move(shared));
  };
  int handled = 0;
  switch (GetParam()) {
  case PayloadTarget::GoneBeforePost: {
    // The target is made and destroyed within one expression, so the id names a target that no
    // longer exists and the post must fail.
    const TargetId id = std::make_unique<MessageTarget>()->Id();
    EXPECT_FALSE(handOver(id));
    break;
  }
  case PayloadTarget::GoneBeforeDelivery: {
    auto target = std::make_unique<MessageTarget>([&](Message &) { ++handled; });
    EXPECT_TRUE(handOver(target->Id()));
    target.reset();
    // Both loops are pumped after the target is gone so any delivery of the queued message would
    // happen here.
    QCoreApplication::processEvents();
    SyncQueue::ProcessCurrent();
    break;
  }
  case PayloadTarget::ThreadEndedUndrained: {
    std::promise<TargetId> made;
    std::promise<void> posted;
    std::thread worker([&] {
      MessageTarget target([&](Message &) { ++handled; });
      made.set_value(target.Id());
      posted.get_future().wait(); // ends without running its queue
    });
    EXPECT_TRUE(handOver(made.get_future().get()));
    // Released only after the post succeeded, so the message is waiting in the worker's queue when
    // the worker ends.
    posted.set_value();
    worker.join();
    break;
  }
  }
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(watch.expired());
}

INSTANTIATE_TEST_SUITE_P(Targets, UndeliveredPayload,
                         ::testing::Values(PayloadTarget::GoneBeforePost,
                                           PayloadTarget::GoneBeforeDelivery,
                                           PayloadTarget::ThreadEndedUndrained),
                         [](const auto &info) {
                           // Turns each parameter into a readable test name.
                           switch (info.param) {
                           case PayloadTarget::GoneBeforePost:
                             return "GoneBeforePost";
                           case PayloadTarget::GoneBeforeDelivery:
                             return "GoneBeforeDelivery";
                           default:
                             return "ThreadEndedUndrained";
                           }
                         });

// A payload posted from a worker reaches a UI-thread target intact; Get for another type gives
// null, Share gives a shared owner, and a use count of 1 afterwards shows the message dropped its
// own share.
TEST(Messages, PayloadPostedFromWorkerArrivesWholeOnTheTargetsThread) {
  ZydTest::Watchdog watchdog(10s);
  const auto uiThread = std::this_thread::get_id();
  std::thread::id handlerThread;
  std::shared_ptr<SongResult> received;
  bool otherTypeRefused = false;
  MessageTarget target([&](Message &m) {
    handlerThread = std::this_thread::get_id();
    otherTypeRefused = m.Payload.Get<QString>() == nullptr;
    received = m.Payload.Share<SongResult>();
  });
  std::thread([id = target.Id()] {
    auto result = std::make_unique<SongResult>();
    result->Title = QString::fromUtf8("歌曲 Title");
    result->Cover = QByteArray(1 << 16, '\x7f');
    result->Ranks = {3, 1, 2};
    // The unique_ptr is moved into the message, so the worker keeps nothing of the result once
    // this returns.
    EXPECT_TRUE(Platform::PostMessage(id, 0xC12C, 0, 0, std::move(result)));
  }).join();
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return received != nullptr; }));
  EXPECT_EQ(handlerThread, uiThread);
  EXPECT_TRUE(otherTypeRefused);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->Title, QString::fromUtf8("歌曲 Title"));
  EXPECT_EQ(received->Cover, QByteArray(1 << 16, '\x7f'));
  EXPECT_EQ(received->Ranks, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(received.use_count(), 1) << "the message let go of its share after the handler";

  // A value moved into the message arrives the same way.
  QString text;
  MessageTarget plain([&](Message &m) {
    if (const auto *value = m.Payload.Get<QString>())
      text = *value;
  });
  std::thread([id = plain.Id()] {
    // MessagePayload::Of wraps a plain value moved into the message, read back with Get<QString>.
    Platform::PostMessage(id, 0xC12D, 0, 0, MessagePayload::Of(QStringLiteral("moved in")));
  }).join();
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return !text.isEmpty(); }));
  EXPECT_EQ(text, "moved in");
}
