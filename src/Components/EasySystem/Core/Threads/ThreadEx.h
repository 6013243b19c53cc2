#pragma once

// Worker threads whose synchronised calls run on the thread that created them.
//
// A thread object remembers the thread that constructed it (its creator). Synchronize(m)
// on the worker runs m on the creator and returns after it ran; the end-of-thread event
// OnTerminate runs there too. The calls travel through the creator's Platform::SyncQueue,
// which the creator runs in its Qt event loop (the UI thread), in every WaitFor, and in
// ProcessSyncQueue() (a worker without an event loop). Since every wait here keeps running
// the waiting thread's queue, a worker blocked in a synchronised call can always finish.
//
// Life of a thread object, on its creator:
//   auto t = std::make_unique<TUltraThread>();        // made suspended
//   t->SetPriority(tpIdle);
//   t->OnExecute = [&](TUltraThread *self) { ...; self->Synchronize([&] { ... }); };
//   t->Resume();
//   ...
//   /* signal what the body waits on */ t.reset(); // terminates, waits, then destroys
//
// Freeing a thread object (delete, or a unique_ptr letting go) first terminates and waits
// for the thread while the whole object still exists, then runs the destructors, so a
// derived class needs no stop step of its own. A free made inside one of the thread's own
// synchronised calls on its creator (OnTerminate included) cannot wait: the worker waits
// for that call to return. Such a free is posted to the creator's queue instead, which then
// owns the object and frees it when it runs (or when the queue drops it), after the call
// has returned. A thread object held by value is stopped only by the base destructor, after
// the derived members are gone; TUltraThread stops in its own destructor for that reason.
//
// Exceptions thrown by the body, by a synchronised call or by OnTerminate are dropped.

#include "Components/Platform/SyncQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Runs every call queued for the calling thread (synchronised calls of the threads it
// created, messages posted to its targets); the number run. For worker threads that make
// thread objects or message targets but run no Qt event loop.
inline int ProcessSyncQueue() {
  return Platform::SyncQueue::ProcessCurrent();
}

// The process-wide book of creating threads: one record per thread that has made thread
// objects, counting its live synchronisers. A record goes when its last synchroniser is
// released, which happens asynchronously on the creating thread itself.
class TclSynchronizerManager {
public:
  static TclSynchronizerManager &Instance();

  // Registers a synchroniser made on the calling thread; that thread's queue.
  std::shared_ptr<Platform::SyncQueue> AddThread();
  // Unregisters a synchroniser of the thread owning queue; the record is released when
  // that thread next runs its queue (at once when the thread has ended).
  void RemoveThread(const std::shared_ptr<Platform::SyncQueue> &queue);
  // Runs Method on the thread owning queue and returns after it ran; nothing when that
  // thread has no record or has ended.
  void SendToCreator(const std::shared_ptr<Platform::SyncQueue> &queue,
                     const std::function<void()> &Method);
  // The number of live synchronisers registered for the thread owning queue; 0 when it has
  // no record.
  int SyncCount(const std::shared_ptr<Platform::SyncQueue> &queue) const;

private:
  struct TclSyncInfo {
    std::shared_ptr<Platform::SyncQueue> Queue;
    int SyncCount = 0;
  };

  TclSynchronizerManager() = default;
  void ReleaseThread(const Platform::SyncQueue *queue);

  mutable std::mutex mutex_;      // held for look-ups and count changes only, never during a call
  std::vector<TclSyncInfo> list_; // guarded by mutex_
};

// Binds a thread object to the thread that constructs it.
class TclThreadSynchronizer {
public:
  TclThreadSynchronizer();
  ~TclThreadSynchronizer();
  TclThreadSynchronizer(const TclThreadSynchronizer &) = delete;
  TclThreadSynchronizer &operator=(const TclThreadSynchronizer &) = delete;

  // Runs Method on the creating thread and returns after it ran (directly when called on
  // that thread).
  void SynchronizeOnCreator(const std::function<void()> &Method);
  const std::shared_ptr<Platform::SyncQueue> &CreatorQueue() const { return queue_; }

private:
  std::shared_ptr<Platform::SyncQueue> queue_;
};

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThreadEx {
public:
  // Made suspended on the calling thread, which becomes its creator; Resume starts it.
  TThreadEx();
  // Terminates a thread that still runs and waits for it (see Shutdown); a free through
  // delete has done so before any destructor runs.
  virtual ~TThreadEx();
  // The free of a thread object: terminates and waits for the thread, then destroys the
  // object; inside one of its own synchronised calls on the creator, posts all of that to
  // the creator's queue instead (see above).
  static void operator delete(TThreadEx *thread, std::destroying_delete_t);
  TThreadEx(const TThreadEx &) = delete;
  TThreadEx &operator=(const TThreadEx &) = delete;

  // Starts a thread made suspended, or lets a suspended one go on.
  void Resume();
  // Asks the running body to pause at its next WaitWhileSuspended (it holds no lock there).
  void Suspend();
  // True before the first Resume and while a pause is asked for.
  bool Suspended() const;

  // Sets the terminate flag that the body polls through Terminated.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // True once the body and OnTerminate have run.
  bool Finished() const { return finished_; }

  // Returns when the thread has ended, running the calling thread's queue meanwhile (so the
  // thread's synchronised calls and OnTerminate can run when called on its creator).
  // Returns at once for a thread that was never started, and on the thread itself.
  void WaitFor();

  TThreadPriority Priority() const { return priority_; }
  // tpIdle runs the thread under the idle scheduling class; the others set its nice value
  // as far as the system allows.
  void SetPriority(TThreadPriority Value);

  // Runs Method on the creating thread and returns after it ran.
  void Synchronize(const std::function<void()> &Method);
  TclThreadSynchronizer &Synchronizer() { return *synchronizer_; }

  // Called by the body: blocks while a pause is asked for and the thread is not terminated.
  void WaitWhileSuspended();

  // The end-of-thread event, run on the creating thread after the body.
  std::function<void(TThreadEx *Sender)> OnTerminate;

protected:
  // The body of the thread.
  virtual void Execute() = 0;
  // Runs OnTerminate on the creator when it is set.
  virtual void DoTerminate();
  // Resumes, terminates and waits for a thread that still runs.
  void Shutdown();

private:
  void Run();
  void ApplyPriority();
  void WakeWorker();
  // True on the creator while one of this thread's synchronised calls runs there.
  bool InOwnSynchronizedCall() const;
  // Hands the object to a call posted to the creator's queue, which frees it.
  void FreeLater();

  std::unique_ptr<TclThreadSynchronizer> synchronizer_;
  std::thread thread_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> pauseAsked_{false};
  std::atomic<TThreadPriority> priority_{tpNormal};
  int synchronizedDepth_ = 0; // used on the creator only

  mutable std::mutex mutex_;
  bool started_ = false;                                    // guarded by mutex_
  int tid_ = 0;                                             // guarded by mutex_
  std::shared_ptr<Platform::SyncQueue> workerQueue_;        // guarded by mutex_
  std::vector<std::weak_ptr<Platform::SyncQueue>> waiters_; // guarded by mutex_
  std::mutex joinMutex_;
};

// The ready-made worker: its body is the OnExecute event.
class TUltraThread : public TThreadEx {
public:
  TUltraThread() = default;
  // Stops a thread held by value before OnExecute goes.
  ~TUltraThread() override;

  // The whole body of the thread, run on the thread; nothing when empty.
  std::function<void(TUltraThread *Sender)> OnExecute;

protected:
  void Execute() override;
};
