#include "library/scan/VynFoundFiles.h"

#include <chrono>

void TVynFoundFileQueue::Push(TVynFoundFile file, const std::function<bool()> &keepWaiting) {
  std::unique_lock lock(mutex_);
  while (!closed_ && files_.size() >= MaxWaiting && keepWaiting && keepWaiting()) {
    if (fullHook_)
      fullHook_();
    // A slice that met this thread holding the queue gave up without taking a file, and a
    // full queue adds none, which would post the wake-up it cleared: it is posted here,
    // where this thread looks at the full queue each time it takes the mutex.
    if (!wakePosted_) {
      PostWake(lock);
      if (!lock.owns_lock())
        lock.lock();
      continue;
    }
    room_.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (closed_)
    return;
  files_.push_back(std::move(file));
  if (files_.size() >= WakeBatch || !lookScheduled_)
    PostWake(lock);
}

std::optional<TVynFoundFile> TVynFoundFileQueue::Take() {
  std::unique_lock lock(mutex_);
  return TakeLocked(lock);
}

std::optional<TVynFoundFile> TVynFoundFileQueue::TryTake(bool &busy) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  busy = !lock.owns_lock();
  return busy ? std::nullopt : TakeLocked(lock);
}

std::optional<TVynFoundFile> TVynFoundFileQueue::TakeLocked(std::unique_lock<std::mutex> &lock) {
  if (files_.empty())
    return std::nullopt;
  std::optional<TVynFoundFile> file(std::move(files_.front()));
  files_.pop_front();
  const bool room = files_.size() < MaxWaiting;
  lock.unlock();
  if (room)
    room_.notify_all();
  return file;
}

void TVynFoundFileQueue::WakeReceived() {
  wakePosted_ = false;
}

void TVynFoundFileQueue::Wake() {
  // Without looking at the files (see TryTake): a wake-up that finds none does nothing.
  if (!wakePosted_.exchange(true))
    Platform::PostMessage(target_, wakeMessage_);
}

void TVynFoundFileQueue::PostWake(std::unique_lock<std::mutex> &lock) {
  if (closed_ || wakePosted_.exchange(true))
    return;
  lock.unlock();
  // A target that is gone drops the message; the files then wait for Take.
  Platform::PostMessage(target_, wakeMessage_);
}

void TVynFoundFileQueue::SetKnownFiles(QStringList files) {
  auto known = std::make_shared<TKnownFiles>();
  known->Names = std::move(files);
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
}

bool TVynFoundFileQueue::Known(const QString &fileName) const {
  std::shared_ptr<TKnownFiles> known;
  {
    std::lock_guard lock(mutex_);
    known = known_;
  }
  if (!known)
    return false;
  std::call_once(known->Made, [&known] {
    known->Set.reserve(known->Names.size());
    for (const QString &name : std::as_const(known->Names))
      known->Set.insert(name);
    known->Names = QStringList();
  });
  return known->Set.contains(fileName);
}

void TVynFoundFileQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  files_.clear();
  room_.notify_all();
}

void TVynFoundFileQueue::SetFullHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  fullHook_ = std::move(hook);
}
