#pragma once

// The disk side of a download job: writes the job's blocks into its open partial file on a
// thread of its own, in the order they were handed in, and flushes the file's data on
// request after every block handed in before; a resume record is published the same way,
// behind the blocks it describes and after their data reached the disk, so the job's thread
// never waits for a sync. Each finished write, flush or record becomes a
// result that the job takes on its own thread; the first time a result waits, the writer
// calls Notify on its thread (the job's poster of a message, which carries numbers only).
//
// After a failed or short write every later write is skipped and reported failed, so no
// bytes behind a hole are ever reported written. The bytes queued are bounded: a Write over
// the bound waits until the thread has written enough (only when the disk is slower than
// the network). The file descriptor stays the job's until Retire hands it over; destroying
// the writer writes what is queued and ends the thread first. Retire lets the thread finish
// the queue (and close the file) while its owner goes on; the destructor then joins it.

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TUltraDownloadWriter {
public:
  static constexpr qint64 DefaultMaxQueued = 4LL << 20;

  struct TResult {
    bool Flush = false; // a flush
    bool Ok = false;
    int Tag = 0;       // the write's mirror
    quint32 Epoch = 0; // the mirror's range when the block was handed in
    qint64 Offset = 0;
    qint64 Length = 0;
    bool Record = false; // a resume record's publication (its Tag the caller's)
    int Error = 0;       // a failed write's errno (0 for one skipped behind an earlier failure)
  };

  TUltraDownloadWriter(int Fd, std::function<void()> Notify, qint64 MaxQueued = DefaultMaxQueued);
  ~TUltraDownloadWriter();
  TUltraDownloadWriter(const TUltraDownloadWriter &) = delete;
  TUltraDownloadWriter &operator=(const TUltraDownloadWriter &) = delete;

  // Copies the block and queues its write at Offset.
  void Write(int Tag, quint32 Epoch, qint64 Offset, const char *Data, qint64 Length);
  // Queues an fdatasync of the file behind every write queued before.
  void Flush();
  // Queues an fdatasync of the file behind every write queued before and, when it
  // succeeded, Publish on the writer's thread (it writes and syncs the record); the result
  // is Ok when both succeeded. Publish and what it holds are destroyed on that thread. A
  // record of the same Tag that still waits is replaced by this one.
  void SaveRecord(int Tag, std::function<bool()> Publish);
  // Ends the thread once the queue is written and closes the file there; returns at once.
  // Results still come; the destructor waits for the thread.
  void Retire();
  // Waits until everything queued is done and the thread ended (after Retire).
  void Join();
  // Waits until everything queued is done (its results wait for Take).
  void WaitIdle();
  // The results since the last call, in order.
  std::vector<TResult> Take();

  // Tests: every sync of the file (a flush, a record's) fails while set.
  static void SetSyncFailureForTesting(bool Fail);

private:
  struct TTask {
    TResult Result;
    std::vector<char> Data;
    std::function<bool()> Publish; // a record
  };
  void Run();
  int WriteAll(const TTask &task) const; // 0 or the errno

  const int fd_;
  const qint64 maxQueued_;
  const std::function<void()> notify_;
  std::mutex mutex_;
  std::condition_variable wake_; // the thread: a task or the end
  std::condition_variable room_; // Write and WaitIdle: a task finished
  std::deque<TTask> tasks_;
  std::vector<TResult> results_;
  qint64 queued_ = 0;
  bool busy_ = false;
  bool notified_ = false;
  bool ending_ = false;
  bool failed_ = false; // the thread's own
  bool ownsFd_ = false;  // retired: the thread closes the file
  std::thread thread_;
};
