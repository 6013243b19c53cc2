#include "online/download/UltraDownloadSaver.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "online/download/UltraDownloadFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace {

// The file holds exactly Bytes (a record saved before, unchanged since).
bool HoldsAlready(const QString &name, const TUltraMemoryBlocks &bytes) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.Size())
    return false;
  const QByteArray held = file.readAll();
  return bytes.Equals(held.constData(), held.size());
}

} // namespace

TUltraDownloadSaver::~TUltraDownloadSaver() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void TUltraDownloadSaver::Save(std::vector<TFile> files) {
  if (files.empty())
    return;
  {
    std::lock_guard lock(mutex_);
    for (TFile &file : files) {
      // A copy passed over for this one hands its report on: whoever waits for it hears
      // of the write that stands in its place.
      if (const auto older = latest_.constFind(file.Name); older != latest_.cend())
        for (auto *queue : {&ahead_, &queue_})
          for (auto &[queued, serial] : *queue)
            if (serial == *older && queued.Written) {
              file.Written = [before = std::move(queued.Written),
                              after = std::move(file.Written)](bool ok) {
                before(ok);
                if (after)
                  after(ok);
              };
              break;
            }
      const quint64 serial = ++lastSerial_;
      latest_.insert(file.Name, serial); // an older copy still queued is passed over
      (file.Ahead ? ahead_ : queue_).push_back({std::move(file), serial});
    }
    if (!thread_.joinable())
      thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

bool TUltraDownloadSaver::Drop(const QString &name) {
  std::unique_lock lock(mutex_);
  const bool found = latest_.remove(name) || (busy_ && writing_ == name);
  done_.wait(lock, [&] { return !(busy_ && writing_ == name); });
  return found;
}

bool TUltraDownloadSaver::Pending(const QString &name) const {
  std::lock_guard lock(mutex_);
  return latest_.contains(name) || (busy_ && writing_ == name);
}

bool TUltraDownloadSaver::Wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return queue_.empty() && ahead_.empty() && !busy_; });
  const bool ok = reportedFailed_.isEmpty();
  reportedFailed_.clear();
  return ok;
}

quint64 TUltraDownloadSaver::Failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

QSet<QString> TUltraDownloadSaver::FailedNames() const {
  std::lock_guard lock(mutex_);
  return failedNames_;
}

int TUltraDownloadSaver::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void TUltraDownloadSaver::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queue_.empty() || !ahead_.empty(); });
    if (queue_.empty() && ahead_.empty())
      return; // stopped, and everything is written
    std::deque<std::pair<TFile, quint64>> &next = ahead_.empty() ? queue_ : ahead_;
    auto [file, serial] = std::move(next.front());
    next.pop_front();
    if (latest_.value(file.Name) != serial) {
      done_.notify_all(); // dropped, or queued again behind: the queue may be done
      continue;
    }
    latest_.remove(file.Name);
    writing_ = file.Name;
    busy_ = true;
    lock.unlock();
    // A record's folder that went meanwhile is made again as the job makes it (for the user,
    // under the user's own mask), not as the program's own.
    bool ok = HoldsAlready(file.Name, file.Bytes);
    int error = 0;
    if (!ok) {
      error = UltraDownloadFiles::MakeFolder(QFileInfo(file.Name).path());
      ok = error == 0 && TUltraStream::WriteWholeFile(file.Name, file.Bytes);
      error = ok ? 0 : error != 0 ? error : errno;
    }
    if (!ok) {
      DebugTrace(QStringLiteral("TUltraDownloadSaver: %1 could not be saved").arg(file.Name));
      std::lock_guard failed(mutex_);
      lastError_ = error;
    }
    if (file.Written)
      file.Written(ok);
    lock.lock();
    busy_ = false;
    writing_.clear();
    if (!ok) {
      ++failures_;
      failedNames_.insert(file.Name);
    } else if (!failedNames_.isEmpty()) {
      failedNames_.remove(file.Name);
    }
    // Each wait tells the write of its own file, not one a later write has replaced.
    if (file.Reported && !ok)
      reportedFailed_.insert(file.Name);
    else if (file.Reported)
      reportedFailed_.remove(file.Name);
    done_.notify_all();
  }
}
