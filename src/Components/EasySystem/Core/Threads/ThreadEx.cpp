#include "Components/EasySystem/Core/Threads/ThreadEx.h"

#include <QtGlobal>
#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using Platform::SyncQueue;

namespace {

int NiceOf(TThreadPriority priority) {
  switch (priority) {
  case tpLowest:
    return 15;
  case tpLower:
    return 5;
  case tpHigher:
    return -5;
  case tpHighest:
    return -10;
  case tpTimeCritical:
    return -15;
  default:
    return 0;
  }
}

// Best effort: raising a priority needs rights the program usually lacks.
void SetThreadPriority(pthread_t thread, int tid, TThreadPriority priority) {
  sched_param param{};
  param.sched_priority = 0;
  if (priority == tpIdle) {
    pthread_setschedparam(thread, SCHED_IDLE, &param);
    return;
  }
  pthread_setschedparam(thread, SCHED_OTHER, &param);
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceOf(priority));
}

} // namespace

// --- TclSynchronizerManager

TclSynchronizerManager &TclSynchronizerManager::Instance() {
  static TclSynchronizerManager instance;
  return instance;
}

std::shared_ptr<SyncQueue> TclSynchronizerManager::AddThread() {
  auto queue = SyncQueue::Current();
  std::lock_guard lock(mutex_);
  auto it = std::find_if(list_.begin(), list_.end(),
                         [&](const TclSyncInfo &info) { return info.Queue == queue; });
  if (it == list_.end())
    it = list_.insert(list_.end(), TclSyncInfo{queue, 0});
  ++it->SyncCount;
  return queue;
}

void TclSynchronizerManager::RemoveThread(const std::shared_ptr<SyncQueue> &queue) {
  {
    std::lock_guard lock(mutex_);
    const bool known = std::any_of(list_.begin(), list_.end(),
                                   [&](const TclSyncInfo &info) { return info.Queue == queue; });
    Q_ASSERT_X(known, "TclSynchronizerManager",
               "Cannot find SyncInfo for the specified thread synchronizer");
    if (!known)
      return;
  }
  // Released on the creating thread, the next time it runs its queue: the queue running
  // the call is that thread's own, so the call carries no pointer. A thread that has ended
  // runs nothing again, so its record is released here.
  if (!queue->Post([] { Instance().ReleaseThread(SyncQueue::Current().get()); }))
    ReleaseThread(queue.get());
}

void TclSynchronizerManager::ReleaseThread(const SyncQueue *queue) {
  std::shared_ptr<SyncQueue> last; // dropped after the lock
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const TclSyncInfo &info) { return info.Queue.get() == queue; });
  if (it == list_.end())
    return;
  if (--it->SyncCount <= 0) {
    last = std::move(it->Queue);
    list_.erase(it);
  }
}

void TclSynchronizerManager::SendToCreator(const std::shared_ptr<SyncQueue> &queue,
                                           const std::function<void()> &Method) {
  {
    std::lock_guard lock(mutex_);
    if (std::none_of(list_.begin(), list_.end(),
                     [&](const TclSyncInfo &info) { return info.Queue == queue; }))
      return;
  }
  queue->Send(Method);
}

int TclSynchronizerManager::SyncCount(const std::shared_ptr<SyncQueue> &queue) const {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(list_.begin(), list_.end(),
                               [&](const TclSyncInfo &info) { return info.Queue == queue; });
  return it == list_.end() ? 0 : it->SyncCount;
}

// --- TclThreadSynchronizer

TclThreadSynchronizer::TclThreadSynchronizer()
    : queue_(TclSynchronizerManager::Instance().AddThread()) {}

TclThreadSynchronizer::~TclThreadSynchronizer() {
  TclSynchronizerManager::Instance().RemoveThread(queue_);
}

void TclThreadSynchronizer::SynchronizeOnCreator(const std::function<void()> &Method) {
  TclSynchronizerManager::Instance().SendToCreator(queue_, Method);
}

// --- TThreadEx

TThreadEx::TThreadEx() : synchronizer_(std::make_unique<TclThreadSynchronizer>()) {}

TThreadEx::~TThreadEx() {
  Shutdown();
  // The synchroniser goes after the thread has ended, so a body still synchronising while
  // it is stopped is served rather than cut off.
}

void TThreadEx::operator delete(TThreadEx *thread, std::destroying_delete_t) {
  if (thread->InOwnSynchronizedCall()) {
    thread->FreeLater();
    return;
  }
  // Stopped while the derived parts its body uses still exist.
  thread->Shutdown();
  void *const block = dynamic_cast<void *>(thread);
  thread->~TThreadEx();
  ::operator delete(block);
}

bool TThreadEx::InOwnSynchronizedCall() const {
  return synchronizedDepth_ > 0 && synchronizer_->CreatorQueue()->IsCurrent();
}

void TThreadEx::FreeLater() {
  // The call owns the object, so it is freed also when the queue drops the call unrun. The
  // queue is open: this runs on the creator, inside a call it is serving.
  synchronizer_->CreatorQueue()->Post(
      [owned = std::shared_ptr<TThreadEx>(this)]() mutable { owned.reset(); });
}

void TThreadEx::Shutdown() {
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = started_ && !finished_;
  }
  if (running) {
    Terminate();
    Resume();
  }
  WaitFor();
}

void TThreadEx::Resume() {
  std::lock_guard lock(mutex_);
  pauseAsked_ = false;
  if (!started_) {
    started_ = true;
    thread_ = std::thread([this] { Run(); });
    return;
  }
  if (workerQueue_)
    workerQueue_->Wake();
}

void TThreadEx::Suspend() {
  std::lock_guard lock(mutex_);
  if (started_ && !finished_)
    pauseAsked_ = true;
}

bool TThreadEx::Suspended() const {
  std::lock_guard lock(mutex_);
  return !started_ || pauseAsked_;
}

void TThreadEx::Terminate() {
  terminated_ = true;
  WakeWorker();
}

void TThreadEx::WakeWorker() {
  std::lock_guard lock(mutex_);
  if (workerQueue_)
    workerQueue_->Wake();
}

void TThreadEx::WaitWhileSuspended() {
  std::shared_ptr<SyncQueue> own;
  {
    std::lock_guard lock(mutex_);
    own = workerQueue_;
  }
  if (!own || !own->IsCurrent())
    return; // only the thread's own body can pause it
  own->WaitUntil([this] { return !pauseAsked_ || terminated_; });
}

void TThreadEx::WaitFor() {
  const auto own = SyncQueue::Current();
  {
    std::lock_guard lock(mutex_);
    if (!started_)
      return;
    if (std::this_thread::get_id() == thread_.get_id())
      return; // a thread waiting for itself would never return
    if (!finished_)
      waiters_.push_back(own);
  }
  own->WaitUntil([this] { return finished_.load(); });
  std::lock_guard join(joinMutex_);
  if (thread_.joinable())
    thread_.join();
}

void TThreadEx::SetPriority(TThreadPriority Value) {
  priority_ = Value;
  std::lock_guard lock(mutex_);
  if (started_ && !finished_ && tid_ != 0)
    SetThreadPriority(thread_.native_handle(), tid_, Value);
}

void TThreadEx::ApplyPriority() {
  SetThreadPriority(pthread_self(), static_cast<int>(gettid()), priority_);
}

void TThreadEx::Synchronize(const std::function<void()> &Method) {
  synchronizer_->SynchronizeOnCreator([this, &Method] {
    struct Leave {
      int &depth;
      ~Leave() { --depth; }
    } leave{++synchronizedDepth_};
    Method();
  });
}

void TThreadEx::DoTerminate() {
  if (OnTerminate)
    Synchronize([this] { OnTerminate(this); });
}

void TThreadEx::Run() {
  {
    std::lock_guard lock(mutex_);
    workerQueue_ = SyncQueue::Current();
    tid_ = static_cast<int>(gettid());
  }
  ApplyPriority();
  try {
    Execute();
  } catch (...) {
    // A failed body ends the thread like a finished one.
  }
  try {
    DoTerminate();
  } catch (...) {
  }
  std::vector<std::weak_ptr<SyncQueue>> waiters;
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    pauseAsked_ = false;
    waiters.swap(waiters_);
    workerQueue_.reset();
  }
  for (const auto &waiter : waiters)
    if (const auto queue = waiter.lock())
      queue->Wake();
}

// --- TUltraThread

TUltraThread::~TUltraThread() {
  Shutdown();
}

void TUltraThread::Execute() {
  if (OnExecute)
    OnExecute(this);
}
