#include "library/scan/VynFoundFileQueue.h"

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

void TVynFoundFileQueue::BeginKnownFiles() {
  auto known = std::make_shared<TKnownFiles>();
  std::lock_guard lock(mutex_);
  known_ = std::move(known);
}

void TVynFoundFileQueue::AddKnownFiles(QStringList files) {
  std::lock_guard lock(mutex_);
  if (known_ && !known_->Complete)
    known_->Names.push_back(std::move(files));
}

void TVynFoundFileQueue::EndKnownFiles() {
  {
    std::lock_guard lock(mutex_);
    if (known_)
      known_->Complete = true;
  }
  knownComplete_.notify_all();
}

void TVynFoundFileQueue::SetKnownFiles(QStringList files) {
  BeginKnownFiles();
  AddKnownFiles(std::move(files));
  EndKnownFiles();
}

bool TVynFoundFileQueue::Known(const QString &fileName,
                               const std::function<bool()> &keepWaiting) const {
  std::shared_ptr<TKnownFiles> known;
  {
    std::unique_lock lock(mutex_);
    while (known_ && !known_->Complete && !closed_ && keepWaiting && keepWaiting())
      knownComplete_.wait_for(lock, std::chrono::milliseconds(5));
    if (known_ && known_->Complete)
      known = known_;
  }
  if (!known)
    return false;
  std::call_once(known->Made, [&known] {
    qsizetype count = 0;
    for (const QStringList &names : known->Names)
      count += names.size();
    known->Set.reserve(count);
    for (const QStringList &names : known->Names)
      for (const QString &name : names)
        known->Set.insert(name);
    known->Names = {};
  });
  return known->Set.contains(fileName);
}

void TVynFoundFileQueue::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  files_.clear();
  room_.notify_all();
  knownComplete_.notify_all();
}

void TVynFoundFileQueue::SetFullHookForTesting(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  fullHook_ = std::move(hook);
}
