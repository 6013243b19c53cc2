#pragma once

// A save of the library whose disk work runs on a worker thread, so the window's thread only
// takes the snapshot.
//
// The thread that makes the saver serialises what is to be saved into memory
// (TVynMediaManager::TakeSaveSnapshot, the bytes of the other files) and hands it to Start.
// A worker thread writes it (one save at a time: the set of the library folder with its
// lock, the other files each replaced whole, files whose bytes are already there left as
// they are) and posts the message "VynLibrary_SaveDone" to the saver; its handler, on the
// saver's thread, joins the worker and runs Done with the answer. Wait joins a running save
// and runs its Done at once; the message that follows is then dropped. Freeing the saver
// waits for the worker and runs no Done.

#include "library/model/VynMediaManager.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace Platform {
class MessageTarget;
}

// A file outside the library folder that a save writes: its whole bytes, or none to remove
// the file.
struct TVynSaveFile {
  QString FileName;
  std::optional<QByteArray> Bytes;
};

// What one save writes; made on the library's thread, written on any.
struct TVynLibrarySaveJob {
  std::vector<TVynSaveFile> OtherFiles;
  std::shared_ptr<const TVynMediaManager::TSaveSnapshot> Library; // none: no library files
  // Writes the other files, then the library's set; true when everything was written (a
  // failed file does not keep the others from being written). Never throws.
  bool Write() const;
};

class TVynLibrarySaver {
public:
  using TDoneEvent = std::function<void(bool saved)>;

  TVynLibrarySaver();
  ~TVynLibrarySaver();
  TVynLibrarySaver(const TVynLibrarySaver &) = delete;
  TVynLibrarySaver &operator=(const TVynLibrarySaver &) = delete;

  // Starts writing Job on a worker thread; Done runs later on this thread. False (nothing
  // started, Done not run) while a save runs.
  bool Start(TVynLibrarySaveJob job, TDoneEvent done);
  bool Running() const { return worker_.joinable(); }
  // Waits for the running save, if any, and runs its Done before returning.
  void Wait();

  // Test hook: runs on the worker before each save writes anything; empty switches it off.
  static void SetBeforeWriteForTesting(std::function<void()> hook);
  // Test hook: runs on the saver's thread when Wait is about to wait for a running save.
  static void SetWaitingForTesting(std::function<void()> hook);

private:
  void Finish();

  std::unique_ptr<Platform::MessageTarget> target_;
  std::thread worker_;
  std::atomic<bool> saved_{false};
  quint64 serial_ = 0; // of the running save
  TDoneEvent done_;
};
