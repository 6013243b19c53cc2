#pragma once

// The files a scan finds, on their way from the scan thread to the songs manager's thread.
//
// The scan thread reads the tags of each new media file itself (IVynFormats::ReadFileTags is
// safe on any thread) and adds the file here without waiting for the manager. The first file
// added while no wake-up is on its way posts one wake-up message to the manager's target; the
// manager then takes the files, in the order found, in slices of its own thread's time, and
// asks for another wake-up when a slice ends with files left. While the manager has promised
// to look again on its own (LookSoon, a short timer of its thread), a file added wakes it only
// when WakeBatch files wait: a wake-up per file woke the manager's thread thousands of times a
// second, each time preempting the scan thread on its processor. At most MaxWaiting files wait:
// beyond that the scan thread waits for room for as long as its walk runs, so a stopped walk
// never waits for a manager that is busy stopping it.
//
// Threads: Push and Known on the scan thread (or any); everything else on the manager's
// thread. Every field but wakePosted_ and lookScheduled_ is guarded by mutex_. The manager's
// slices never wait for mutex_ (TryTake): the scan thread runs at a low priority (nice 15), and
// preempted while it holds the mutex on a busy machine it may not run again for hundreds of
// milliseconds. A slice that gives up so has cleared its wake-up and posts none: the scan
// thread, which held the mutex, posts the next one (a file it adds, or its look at a full
// queue while it waits for room), unless the manager looks again on its own (LookSoon).

#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/VynFormatsIntf.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct TVynFoundFile {
  QString FileName;
  // Read on the scan thread; none when it read none (not a new media file of a known format,
  // a CUE sheet, no formats module): the manager reads them itself if it needs them.
  std::optional<TVynFileTags> Tags;
  // What the thread that read the tags found on disk just after: the size of the readable
  // regular file, -1 when there was none; none when it did not look (the manager looks).
  std::optional<qint64> DiskSize;
};

class TVynFoundFileQueue {
public:
  // Few enough that the manager adds them all in one go within a few milliseconds (at the
  // end of a run), many enough to keep the scan thread reading while the manager adds.
  static constexpr std::size_t MaxWaiting = 64;
  // Files waiting that wake the manager although it looks again on its own soon.
  static constexpr std::size_t WakeBatch = 16;

  TVynFoundFileQueue(Platform::TargetId target, quint32 wakeMessage)
      : target_(target), wakeMessage_(wakeMessage) {}
  TVynFoundFileQueue(const TVynFoundFileQueue &) = delete;
  TVynFoundFileQueue &operator=(const TVynFoundFileQueue &) = delete;

  // Adds the file and posts a wake-up unless one is on its way. While MaxWaiting files wait,
  // waits for room as long as KeepWaiting answers true (asked every few milliseconds). A
  // closed queue drops the file.
  void Push(TVynFoundFile file, const std::function<bool()> &keepWaiting);
  // The next file in the order found; none when no file waits.
  std::optional<TVynFoundFile> Take();
  // Take, unless the scan thread holds the queue this moment: then none, with Busy set. The
  // scan thread is then adding a file (or about to), or looking at a full queue, and either
  // posts a wake-up unless one is on its way.
  std::optional<TVynFoundFile> TryTake(bool &busy);
  // Called by the wake-up's handler before it takes files: a file added from now on posts a
  // new wake-up.
  void WakeReceived();
  // Posts a wake-up unless one is on its way (a slice that ended with files left), without
  // waiting for the scan thread.
  void Wake();
  // The manager looks at the queue again on its own soon, whether or not it is woken: until
  // LookReceived, a file added wakes it only when WakeBatch files wait (or none fits).
  void LookSoon() { lookScheduled_ = true; }
  // Called by that look before it takes files: a file added from now on wakes the manager.
  void LookReceived() { lookScheduled_ = false; }
  // The file names the library held when the scan started; their tags are not read again.
  // The manager hands them over in slices of its thread's time (BeginKnownFiles, then
  // AddKnownFiles, then EndKnownFiles): gathering a hundred thousand names at once held its
  // thread for tens of milliseconds. The set is made from the names at the first Known, on
  // the scan thread, for the same reason. SetKnownFiles is the three at once.
  void BeginKnownFiles();
  void AddKnownFiles(QStringList files);
  void EndKnownFiles();
  void SetKnownFiles(QStringList files);
  // Whether the library held the file. Until the last names are handed over it waits as long
  // as KeepWaiting answers true (asked every few milliseconds), and answers false when it
  // stops waiting first (the queue closed, the walk stopped).
  bool Known(const QString &fileName, const std::function<bool()> &keepWaiting = {}) const;
  // Drops every waiting and later file and releases a waiting scan thread: the manager goes.
  void Close();
  // Test hook: called on the scan thread each time it finds the queue full, holding its mutex.
  void SetFullHookForTesting(std::function<void()> hook);

private:
  void PostWake(std::unique_lock<std::mutex> &lock);
  std::optional<TVynFoundFile> TakeLocked(std::unique_lock<std::mutex> &lock);

  const Platform::TargetId target_;
  const quint32 wakeMessage_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::deque<TVynFoundFile> files_;
  struct TKnownFiles {
    std::vector<QStringList> Names; // until the set is made; guarded by mutex_ until Complete
    bool Complete = false; // guarded by mutex_
    QSet<QString> Set;
    std::once_flag Made;
  };
  std::shared_ptr<TKnownFiles> known_;
  mutable std::condition_variable knownComplete_;
  std::atomic<bool> wakePosted_{false};
  std::atomic<bool> lookScheduled_{false};
  bool closed_ = false;
  std::function<void()> fullHook_;
};
