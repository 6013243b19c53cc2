#include "online/download/UltraDownloadWriter.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>
#include <utility>

namespace {
std::atomic<bool> gSyncFailure{false};

bool Sync(int fd) {
  return !gSyncFailure && ::fdatasync(fd) == 0;
}
} // namespace

void TUltraDownloadWriter::SetSyncFailureForTesting(bool fail) {
  gSyncFailure = fail;
}

TUltraDownloadWriter::TUltraDownloadWriter(int fd, std::function<void()> notify, qint64 maxQueued)
    : fd_(fd), maxQueued_(maxQueued), notify_(std::move(notify)), thread_([this] { Run(); }) {}

TUltraDownloadWriter::~TUltraDownloadWriter() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  Join();
}

void TUltraDownloadWriter::Retire() {
  {
    std::lock_guard lock(mutex_);
    ending_ = ownsFd_ = true;
  }
  wake_.notify_one();
}

void TUltraDownloadWriter::Join() {
  if (thread_.joinable())
    thread_.join();
}

void TUltraDownloadWriter::Write(int tag, quint32 epoch, qint64 offset, const char *data,
                                 qint64 length) {
  TTask task;
  task.Result = {false, false, tag, epoch, offset, length};
  task.Data.assign(data, data + length);
  std::unique_lock lock(mutex_);
  // One block always goes in, so a block larger than the bound cannot wait for ever.
  room_.wait(lock, [this] { return queued_ == 0 || queued_ < maxQueued_; });
  queued_ += length;
  tasks_.push_back(std::move(task));
  lock.unlock();
  wake_.notify_one();
}

void TUltraDownloadWriter::Flush() {
  TTask task;
  task.Result.Flush = true;
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TUltraDownloadWriter::SaveRecord(int tag, std::function<bool()> publish) {
  TTask task;
  task.Result.Record = true;
  task.Result.Tag = tag;
  task.Publish = std::move(publish);
  {
    std::lock_guard lock(mutex_);
    // A record of the same tag still waiting is replaced: the newer one describes only
    // blocks already written, so it may take the older one's place, and saves asked for
    // faster than the disk syncs never pile up.
    for (TTask &waiting : tasks_)
      if (waiting.Result.Record && waiting.Result.Tag == tag) {
        waiting.Publish = std::move(task.Publish);
        return;
      }
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TUltraDownloadWriter::WaitIdle() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

std::vector<TUltraDownloadWriter::TResult> TUltraDownloadWriter::Take() {
  std::lock_guard lock(mutex_);
  notified_ = false;
  return std::exchange(results_, {});
}

// A write that stops short without an error is one the disk had no room for.
int TUltraDownloadWriter::WriteAll(const TTask &task) const {
  const qint64 length = task.Result.Length;
  qint64 done = 0;
  while (done < length) {
    const ssize_t n =
        ::pwrite(fd_, task.Data.data() + done, size_t(length - done), task.Result.Offset + done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return ENOSPC;
    done += n;
  }
  return 0;
}

void TUltraDownloadWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) { // ending, and everything queued is written
      if (ownsFd_)
        ::close(fd_);
      return;
    }
    TTask task = std::move(tasks_.front());
    tasks_.pop_front();
    busy_ = true;
    lock.unlock();
    TResult result = task.Result;
    const bool write = !result.Flush && !result.Record;
    if (write) {
      result.Error = failed_ ? 0 : WriteAll(task);
      result.Ok = !failed_ && result.Error == 0;
    }
    else // a record never describes blocks that are not on the disk
      result.Ok = Sync(fd_) && (!task.Publish || task.Publish());
    failed_ |= write && !result.Ok; // nothing behind a hole counts
    task = {};
    lock.lock();
    busy_ = false;
    if (write)
      queued_ -= result.Length;
    results_.push_back(result);
    const bool notify = !notified_;
    notified_ = true;
    lock.unlock();
    room_.notify_all();
    if (notify && notify_)
      notify_();
    lock.lock();
  }
}
