#include "Components/Platform/SyncQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace Platform {

struct SyncQueue::Pending {
  Call call;
  // Set for sent calls: the sender's queue, whose mutex guards done and ran and whose
  // wait the completion wakes.
  std::shared_ptr<SyncQueue> replyTo;
  bool done = false;
  bool ran = false;
};

namespace {

QEvent::Type DrainEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// Held while a drain event is posted from another thread, outside the queue's mutex:
// posting wakes the queue's thread, which may preempt the poster at once, and a poster of low
// priority (an idle-priority worker) preempted while holding the queue's mutex would stall
// that thread until it ran again. A queue's drainer is set and cleared under both, so it is
// never freed under a post.
std::mutex &DrainPostMutex() {
  static std::mutex mutex;
  return mutex;
}

// The queue of the calling thread, set while that thread's holder lives.
thread_local SyncQueue *currentQueue = nullptr;

void RunDroppingExceptions(const SyncQueue::Call &call) {
  try {
    if (call)
      call();
  } catch (...) {
    // A queued call's failure is its own business; the queue and its caller carry on.
  }
}

} // namespace

// Lives on the queue's thread; a posted drain event makes that thread's event loop run the
// queued calls.
class SyncQueueDrainer : public QObject {
public:
  explicit SyncQueueDrainer(SyncQueue *queue) : queue_(queue) {}

  bool event(QEvent *event) override {
    if (event->type() != DrainEventType())
      return QObject::event(event);
    queue_->DrainerRan();
    return true;
  }

private:
  SyncQueue *queue_;
};

// Owns the calling thread's queue; its destruction at thread end closes the queue.
struct SyncQueueHolder {
  std::shared_ptr<SyncQueue> queue;
  std::unique_ptr<SyncQueueDrainer> drainer;

  ~SyncQueueHolder() {
    if (!queue)
      return;
    queue->Close();
    drainer.reset();
    currentQueue = nullptr;
  }
};

namespace {
thread_local SyncQueueHolder holder;
}

SyncQueue::SyncQueue() = default;
SyncQueue::~SyncQueue() = default;

std::shared_ptr<SyncQueue> SyncQueue::Current() {
  if (!holder.queue) {
    holder.queue = std::shared_ptr<SyncQueue>(new SyncQueue);
    holder.drainer = std::make_unique<SyncQueueDrainer>(holder.queue.get());
    holder.queue->AttachDrainer(holder.drainer.get());
    currentQueue = holder.queue.get();
  }
  return holder.queue;
}

int SyncQueue::ProcessCurrent() {
  return Current()->Process(false);
}

bool SyncQueue::IsCurrent() const {
  return currentQueue == this;
}

bool SyncQueue::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void SyncQueue::AttachDrainer(SyncQueueDrainer *drainer) {
  std::lock_guard post(DrainPostMutex());
  std::lock_guard lock(mutex_);
  drainer_ = drainer;
}

bool SyncQueue::Enqueue(std::shared_ptr<Pending> item, bool sent) {
  bool postDrain = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_)
      return false;
    (sent ? sent_ : posted_).push_back(std::move(item));
    // One drain event at a time is enough; it runs everything queued when it arrives. On a
    // thread without an event loop it simply stays pending.
    if (drainer_ && !drainPosted_) {
      drainPosted_ = true;
      postDrain = true;
    }
  }
  // Both wake the queue's thread, so they come after mutex_ is let go (DrainPostMutex).
  wake_.notify_all();
  if (postDrain) {
    std::lock_guard post(DrainPostMutex());
    if (drainer_)
      QCoreApplication::postEvent(drainer_, new QEvent(DrainEventType()));
  }
  return true;
}

bool SyncQueue::Post(Call call) {
  auto item = std::make_shared<Pending>();
  item->call = std::move(call);
  return Enqueue(std::move(item), false);
}

bool SyncQueue::Send(Call call) {
  if (IsCurrent()) {
    RunDroppingExceptions(call);
    return true;
  }
  const auto self = Current();
  auto item = std::make_shared<Pending>();
  item->call = std::move(call);
  item->replyTo = self;
  if (!Enqueue(item, true))
    return false;
  // While blocked, run what is sent to this thread, so mutual sends cannot deadlock.
  for (;;) {
    {
      std::unique_lock lock(self->mutex_);
      self->wake_.wait(lock, [&] { return item->done || !self->sent_.empty(); });
      if (item->done)
        return item->ran;
    }
    self->Process(true);
  }
}

int SyncQueue::Process(bool sentOnly) {
  size_t budget;
  {
    std::lock_guard lock(mutex_);
    // Only what is queued now: a call that queues another one cannot keep the caller here.
    budget = sent_.size() + (sentOnly ? 0 : posted_.size());
  }
  int count = 0;
  for (; budget > 0; --budget) {
    std::shared_ptr<Pending> item;
    {
      std::lock_guard lock(mutex_);
      if (!sent_.empty()) {
        item = std::move(sent_.front());
        sent_.pop_front();
      } else if (!sentOnly && !posted_.empty()) {
        item = std::move(posted_.front());
        posted_.pop_front();
      } else {
        break;
      }
    }
    RunDroppingExceptions(item->call);
    item->call = nullptr;
    ++count;
    if (const auto replyTo = std::move(item->replyTo)) {
      std::lock_guard lock(replyTo->mutex_);
      item->done = true;
      item->ran = true;
      replyTo->wake_.notify_all();
    }
  }
  return count;
}

void SyncQueue::DrainerRan() {
  {
    std::lock_guard lock(mutex_);
    drainPosted_ = false;
  }
  Process(false);
  std::lock_guard lock(mutex_);
  if ((!sent_.empty() || !posted_.empty()) && drainer_ && !drainPosted_) {
    drainPosted_ = true;
    QCoreApplication::postEvent(drainer_, new QEvent(DrainEventType()));
  }
}

void SyncQueue::WaitUntil(const std::function<bool()> &done) {
  if (!IsCurrent()) {
    // Another thread's calls must never run here; wait on the caller's own queue instead.
    Q_ASSERT_X(false, "SyncQueue::WaitUntil", "called off the queue's thread");
    Current()->WaitUntil(done);
    return;
  }
  for (;;) {
    if (done())
      return;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !sent_.empty() || !posted_.empty() || done(); });
    }
    Process(false);
  }
}

void SyncQueue::Wake() {
  std::lock_guard lock(mutex_);
  wake_.notify_all();
}

void SyncQueue::Close() {
  std::deque<std::shared_ptr<Pending>> dropped;
  {
    std::lock_guard post(DrainPostMutex());
    std::lock_guard lock(mutex_);
    closed_ = true;
    drainer_ = nullptr;
    dropped.swap(sent_);
    for (auto &item : posted_)
      dropped.push_back(std::move(item));
    posted_.clear();
  }
  for (auto &item : dropped) {
    item->call = nullptr;
    if (const auto replyTo = std::move(item->replyTo)) {
      std::lock_guard lock(replyTo->mutex_);
      item->done = true;
      replyTo->wake_.notify_all();
    }
  }
}

} // namespace Platform
