/*
 * Runs a library save on a worker thread and reports back through a posted window message. Start
 * hands the job to the thread, which writes it and posts msgSaveDone with the save's serial.
 * Either the message handler or Wait then goes through Finish, which joins the thread and runs
 * Done on the saver's thread. The test hooks are file-scope functions guarded by one mutex.
 */
#include "library/VynLibrarySaver.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/Platform/Messages.h"
#include "library/store/VynLibrarySet.h"

#include <QFile>
#include <mutex>

namespace {

const quint32 msgSaveDone = Platform::RegisterWindowMessage(QStringLiteral("VynLibrary_SaveDone"));

std::mutex hookMutex;
std::function<void()> beforeWriteHook; // guarded by hookMutex
std::function<void()> waitingHook;     // guarded by hookMutex

// The hook is copied under the lock and called outside it, so a hook can set the hooks again
// without deadlocking on hookMutex.
void RunHook(const std::function<void()> &held) {
  std::function<void()> hook;
  {
    const std::lock_guard lock(hookMutex);
    hook = held;
  }
  if (hook)
    hook();
}

} // namespace

bool TVynLibrarySaveJob::Write() const {
  try {
    bool written = true;
    for (const TVynSaveFile &file : OtherFiles) {
      if (file.Bytes)
        written = VynWriteFileWhenChanged(file.FileName, *file.Bytes) && written;
      else if (QFile::exists(file.FileName))
        written = QFile::remove(file.FileName) && written;
    }
    if (Library) {
      const TVynMediaManager::TSaveResult result = TVynMediaManager::WriteSaveSnapshot(*Library);
      if (!result.Saved)
        DebugTrace(QStringLiteral("Library: the save stopped at \"%1\"").arg(result.FailedFile));
      written = result.Saved && written;
    }
    return written;
  } catch (...) {
    return false;
  }
}

TVynLibrarySaver::TVynLibrarySaver() : target_(std::make_unique<Platform::MessageTarget>()) {
  target_->OnMessage = [this](Platform::Message &message) {
    // The serial check drops the message of a save that Wait has already finished.
    if (message.Msg == msgSaveDone && Running() && message.WParam == serial_)
      Finish();
  };
}

TVynLibrarySaver::~TVynLibrarySaver() {
  if (worker_.joinable())
    worker_.join();
}

void TVynLibrarySaver::SetBeforeWriteForTesting(std::function<void()> hook) {
  const std::lock_guard lock(hookMutex);
  beforeWriteHook = std::move(hook);
}

void TVynLibrarySaver::SetWaitingForTesting(std::function<void()> hook) {
  const std::lock_guard lock(hookMutex);
  waitingHook = std::move(hook);
}

bool TVynLibrarySaver::Start(TVynLibrarySaveJob job, TDoneEvent done) {
  if (Running())
    return false;
  done_ = std::move(done);
  saved_ = false;
  const quint64 serial = ++serial_;
  worker_ = std::thread([this, job = std::move(job), serial, target = target_->Id()] {
    RunHook(beforeWriteHook);
    saved_ = job.Write();
    Platform::PostMessage(target, msgSaveDone, serial);
  });
  return true;
}

void TVynLibrarySaver::Wait() {
  if (!Running())
    return;
  RunHook(waitingHook);
  Finish();
}

void TVynLibrarySaver::Finish() {
  // Joining first makes Running() false, so a Start called from inside Done is not refused.
  worker_.join();
  // Done may start the next save.
  TDoneEvent done = std::move(done_);
  done_ = nullptr;
  if (done)
    done(saved_);
}
