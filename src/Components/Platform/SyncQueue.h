#pragma once

// The per-thread call queue through which other threads hand work to a thread: worker
// results, synchronised calls of thread objects and window-style messages all travel
// through it.
//
// Every thread gets its queue on first use (SyncQueue::Current()). Other threads hold a
// shared pointer to it and either
//   - Post a call: it is queued and the poster returns at once, or
//   - Send a call: it is queued and the sender blocks until the call has run on the
//     queue's thread (a send to the calling thread's own queue runs directly).
//
// Who runs the queued calls on the queue's thread:
//   - its Qt event loop, when it runs one (the UI thread): a posted Qt event wakes it;
//   - every wait of this facility on that thread (SyncQueue::WaitUntil, TThreadEx::WaitFor);
//   - an explicit SyncQueue::ProcessCurrent() on a worker without an event loop.
// While a thread is blocked in a Send it keeps running the calls sent to it (not the posted
// ones), so two threads sending to each other never deadlock.
//
// When a thread ends, its queue closes: queued calls are dropped, senders waiting on them
// return with "not run", and later posts and sends fail at once.
//
// An exception thrown by a queued or sent call is caught and dropped on the queue's thread;
// the caller sees a normal return.
//
// A posted call owns what it captures: values and shared pointers, never a raw pointer to
// an object it does not own, since the call can run after that object went. The captures
// are released on the queue's thread after the call ran, or where the queue drops it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace Platform {

class SyncQueueDrainer;

class SyncQueue : public std::enable_shared_from_this<SyncQueue> {
public:
  using Call = std::function<void()>;

  // The calling thread's queue, made on first use and closed when the thread ends.
  static std::shared_ptr<SyncQueue> Current();
  // Runs every call queued for the calling thread (sent and posted); the number run.
  static int ProcessCurrent();

  ~SyncQueue();
  SyncQueue(const SyncQueue &) = delete;
  SyncQueue &operator=(const SyncQueue &) = delete;

  // True when the calling thread is the queue's thread.
  bool IsCurrent() const;
  // True once the queue's thread has ended.
  bool Closed() const;

  // Queues a call for the queue's thread and returns at once; false when the queue is
  // closed (the call is dropped).
  bool Post(Call call);
  // Runs a call on the queue's thread and returns after it ran: directly when called on
  // that thread, else through the queue. False when the call could not run because the
  // queue closed first.
  bool Send(Call call);

  // On the queue's own thread only: runs queued calls until done() answers true, sleeping
  // while there is nothing to run. Whoever makes done() true must call Wake() afterwards.
  void WaitUntil(const std::function<bool()> &done);
  // Wakes a WaitUntil on this queue so that it checks its condition again.
  void Wake();

private:
  struct Pending;
  friend class SyncQueueDrainer;
  friend struct SyncQueueHolder;

  SyncQueue();
  // Runs the queued calls of this queue; sentOnly leaves the posted ones queued.
  int Process(bool sentOnly);
  bool Enqueue(std::shared_ptr<Pending> item, bool sent);
  void Close();
  void AttachDrainer(SyncQueueDrainer *drainer);
  void DrainerRan();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // guarded by mutex_
  std::deque<std::shared_ptr<Pending>> sent_;
  std::deque<std::shared_ptr<Pending>> posted_;
  bool closed_ = false;
  bool drainPosted_ = false;
  SyncQueueDrainer *drainer_ = nullptr; // lives on the queue's thread, owned by its holder
};

} // namespace Platform
