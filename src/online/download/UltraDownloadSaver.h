#pragma once

// The writer of a download manager's stored files (the job list and the resume records of
// jobs whose partial file is closed) on a thread of its own: the UI thread makes their
// bytes and queues them, and never waits for a disk. Each file is saved whole or not at
// all (TUltraStream::WriteWholeFile: a temporary file synced and renamed over the old
// one), in the order queued, but for a file queued Ahead (the job list), which goes before
// every file queued without it: a list that names a new job never waits behind a backlog
// of records. A file whose bytes are on disk already is not written again. A file queued
// again before its write began replaces the waiting copy.
//
// Threads: Save, Drop, Pending, Wait, Failures and LastError are called on the UI thread; the
// worker only writes. The worker starts with the first Save and ends with the saver, after the
// queue is written.

#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TUltraDownloadSaver {
public:
  struct TFile {
    QString Name;
    TUltraMemoryBlocks Bytes;
    bool Reported = false; // its failure makes Wait false (the list's; a record's is traced)
    // Runs on the worker once the file was written (Ok) or its write failed; a copy passed
    // over for a later one of the same name runs it when that one is written. A dropped
    // copy does not run it.
    std::function<void(bool Ok)> Written;
    bool Ahead = false; // written before the files queued without it, in its own order
  };

  TUltraDownloadSaver() = default;
  ~TUltraDownloadSaver();
  TUltraDownloadSaver(const TUltraDownloadSaver &) = delete;
  TUltraDownloadSaver &operator=(const TUltraDownloadSaver &) = delete;

  void Save(std::vector<TFile> Files);
  // Another writer takes the file over (or deletes it): a waiting write of Name is
  // dropped, and one that runs is waited for (one small file). True when one was waiting.
  bool Drop(const QString &Name);
  // A write of Name waits or runs.
  bool Pending(const QString &Name) const;
  // Waits until every queued file is written; false when the last write since the last Wait
  // of a Reported file failed (a failed write that a later one of the same name replaced on
  // disk is not told again).
  bool Wait();
  // The count of failed writes so far: a queued file that failed is not on disk.
  quint64 Failures() const;
  // The files whose last write failed (a later write of the same name that succeeded
  // takes it off).
  QSet<QString> FailedNames() const;
  // The error (errno) of the last failed write, set before its Written runs; 0 before.
  int LastError() const;

private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_; // the worker: files or the end
  std::condition_variable done_; // the waiters: a write ended
  // guarded by mutex_: the files in the order queued, each with its serial (those queued
  // Ahead in a queue of their own, written first), and the serial of each name's latest
  // copy (a copy whose serial is not its name's latest is skipped)
  std::deque<std::pair<TFile, quint64>> queue_;
  std::deque<std::pair<TFile, quint64>> ahead_;
  QHash<QString, quint64> latest_;
  quint64 lastSerial_ = 0;
  QString writing_;              // guarded by mutex_: the file the worker writes now
  bool busy_ = false;            // guarded by mutex_
  QSet<QString> reportedFailed_; // guarded by mutex_: Reported files whose last write since
                                 // the last Wait failed
  quint64 failures_ = 0;         // guarded by mutex_
  QSet<QString> failedNames_;    // guarded by mutex_
  int lastError_ = 0;            // guarded by mutex_
  bool stop_ = false;            // guarded by mutex_
  std::thread thread_;
};
