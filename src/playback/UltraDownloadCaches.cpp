/*
 * Downloads one online song into a file of the cache folder and serves the player's reads from the
 * bytes already there. TUltraDownloadCaches owns one cache item and a download manager made on
 * first use; the manager's notices about the item's current job go to Progress, FinishDownload,
 * FailDownload and PublishAvailable. Start posts StartBody to the user-interface queue, which
 * frees the old manager and begins the job in a new one; Stop ends it. Each notice publishes the
 * contiguous byte count under waitMutex_ and wakes BlockingWait, where Query and Read sleep on the
 * reader thread until their bytes come or the wait ends. startSerial_ and wakeSerial_ cancel
 * posted starts and waits that a later Start, Stop or CancelWait made stale.
 */
#include "playback/UltraDownloadCaches.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/Platform/SyncQueue.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

// The download item streams the first part in order when less than this is there.
constexpr qint64 kPlayDirectlyBelow = 307200;
// Only so many of the song's URLs are given to a download.
constexpr int kMaxUrls = 5;
// The values of state_: Idle after a stop, Buffering from a start or while a reader waits for
// bytes, Ready once the pre-buffer is there or a reader's wait ends while running.
constexpr quint8 kIdle = 0, kBuffering = 1, kReady = 2;

// Without the global resource object the program is never taken as quitting.
bool Quitting() {
  return fmUltraGlobalRes && fmUltraGlobalRes->Terminating();
}

} // namespace

// ---- TUltraDownloadCacheItem ---------------------------------------------------------------

TUltraDownloadCacheItem::TUltraDownloadCacheItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), owner_(dynamic_cast<TUltraDownloadCaches *>(owner)),
      ui_(Platform::SyncQueue::Current()) {
  // Taking and dropping waitMutex_ before the notify puts it after any wait that has just checked
  // its condition, so that wait is already asleep and cannot miss the wake.
  quittingKey_ = TfmUltraGlobalRes::AddQuittingListener([this] {
    { std::lock_guard lock(waitMutex_); } // a wait checks the flag under this lock
    wake_.notify_all();
  });
}

// The listener goes first so it never runs on a dead object; resetting alive_ makes every posted
// SetState or Start body skip itself; Stop then releases any blocked reader.
TUltraDownloadCacheItem::~TUltraDownloadCacheItem() {
  TfmUltraGlobalRes::RemoveQuittingListener(quittingKey_);
  alive_.reset();
  Stop();
}

bool TUltraDownloadCacheItem::Waiting() const {
  std::lock_guard lock(waitMutex_);
  return waiting_;
}

qint64 TUltraDownloadCacheItem::WaitTarget() const {
  std::lock_guard lock(waitMutex_);
  return waitTarget_;
}

QString TUltraDownloadCacheItem::MovedFileName() const {
  std::lock_guard lock(const_cast<std::recursive_mutex &>(lock_));
  return movedFileName_;
}

void TUltraDownloadCacheItem::SetMovedFileName(const QString &name) {
  std::lock_guard lock(lock_);
  movedFileName_ = name;
}

TUltraMultiDownloadItem *TUltraDownloadCacheItem::DownloadItem() {
  // Without an owner there is no manager: the item stays null and StartBody returns early.
  if (!item_ && owner_) {
    TUltraMultiDownloadItem *item = owner_->GetDownloadMan()->AddNewItem();
    item->OnNotifyDownloadSlowly = [this](TUltraMultiDownloadItem *) { emit DownloadSlowly(this); };
    // item_ and hasItem_ change under lock_, the lock Read holds while it uses the item.
    std::lock_guard lock(lock_);
    item_ = item;
    hasItem_ = true;
  }
  return item_;
}

// The manager owns the item, so freeing it below ends the item too; the published values go to
// zero first, so a reader sees no bytes and no active download.
void TUltraDownloadCacheItem::ForgetDownloadItem() {
  std::lock_guard lock(lock_); // no read may use the item while it goes
  item_ = nullptr;
  hasItem_ = false;
  active_ = false;
  available_ = 0;
  targetFileSize_ = 0;
  if (owner_)
    owner_->FreeDownloadMan();
}

// The item is read outside waitMutex_; the stores happen under it, so a waiter cannot check its
// condition between a store and the notify and then sleep through the wake.
void TUltraDownloadCacheItem::PublishAvailable() {
  const qint64 available = item_ ? item_->GetContiguousSize() : 0;
  {
    std::lock_guard lock(waitMutex_);
    available_ = available;
    targetFileSize_ = item_ ? item_->TargetFileSize : 0;
    active_ = item_ && item_->IsActive();
  }
  wake_.notify_all();
}

// A waiter compares wakeSerial_ with the value it saw on entry, so this ends its wait even when
// another wait has begun before it wakes.
void TUltraDownloadCacheItem::EndWait() {
  {
    std::lock_guard lock(waitMutex_);
    waiting_ = false;
    waitTarget_ = 0;
    ++wakeSerial_;
  }
  wake_.notify_all();
}

// On the reader thread the value is stored at once and the event is posted; the posted call emits
// only if the item lives and the value still holds. Example: a reader sets Buffering, then Ready,
// before the queue runs: the first posted call sees Ready and stays silent, the second emits once.
// On the owning thread only a real change emits.
void TUltraDownloadCacheItem::SetState(quint8 value) {
  if (!ui_->IsCurrent()) { // a reader: the value now, the events on the owning thread
    state_ = value;
    std::weak_ptr<int> alive = alive_;
    ui_->Post([this, alive, value] {
      if (alive.lock() && state_ == value) {
        EmitStateChanged();
      }
    });
    return;
  }
  if (state_.exchange(value) == value)
    return;
  EmitStateChanged();
}

void TUltraDownloadCacheItem::EmitStateChanged() {
  emit StateChanged(this);
  if (owner_)
    emit owner_->ItemStateChanged(this);
}

// Each Stop and each Start advance startSerial_, so only the latest posted body runs. Example: two
// Starts before the queue runs leave serials 2 and 4; the first body sees 2, not 4, and returns.
void TUltraDownloadCacheItem::Start(const QString &aTargetPath) {
  SetMovedFileName(QString());
  // Two restarts after failures; FailDownload spends one for each.
  RetryCount = 2;
  Stop();
  if (item_)
    owner_->GetDownloadMan()->StopAll();
  BufferedBytes = DownloadedBytes = 0;
  {
    std::lock_guard lock(waitMutex_);
    waitTarget_ = 0;
  }
  targetPath_ = aTargetPath;
  const quint64 serial = ++startSerial_;
  std::weak_ptr<int> alive = alive_;
  ui_->Post([this, alive, serial] {
    if (!alive.lock() || serial != startSerial_)
      return;
    // Every download begins in a fresh manager; the old one is freed here, outside any
    // of its own notices (Start may be called from one).
    if (item_)
      ForgetDownloadItem();
    StartBody();
  });
}

void TUltraDownloadCacheItem::StartBody() {
  TUltraMultiDownloadItem *item = DownloadItem();
  if (!item)
    return;
  if (item->IsActive())
    item->Stop();
  ready_ = false;
  if (!targetPath_.isEmpty()) {
    item->SetTargetPath(targetPath_);
  } else {
    item->Urls()->Clear();
    item->DownPlayDirectlyPartSize = owner_->PartSize;
    // The first two URLs get ConnectionCount entries each when MultiConnection is on, the rest
    // one. Example: five connections and three URLs give 5 + 5 + 1 = 11 entries.
    const int count = std::min<int>(int(Urls.size()), kMaxUrls);
    for (int i = 0; i < count; ++i) {
      const int times = i < 2 && owner_->MultiConnection ? owner_->ConnectionCount : 1;
      for (int n = 0; n < times; ++n)
        item->AddUrl(Urls[i]);
    }
    // Only a fresh download rewinds the reader; a start into a given target path keeps the
    // position.
    position_ = 0;
    if (!owner_->cacheFolder_.isEmpty())
      QDir().mkpath(owner_->cacheFolder_);
    const QString name = owner_->TempTargetName();
    item->SetTargetPath(name);
    item->SetTargetFileSize(TargetSize);
    // Keeping the item's path sends a retry from FailDownload through the first branch, into the
    // same file.
    targetPath_ = item->TargetPath();
  }
  // A wait goes on through a restart, so the job's pause in between is not published.
  item->PlayDirectly = item->GetContiguousSize() < kPlayDirectlyBelow;
  item->Start();
  // BlockingWait and ServesReads treat a cache that is not running as ended.
  running_ = true;
  PublishAvailable();
  SetState(kBuffering);
}

void TUltraDownloadCacheItem::Stop() {
  // The serial comes first, so no posted body restarts the download; waits are released before the
  // item stops, so no reader stays blocked on a stopping download.
  ++startSerial_; // a start body not run yet never runs
  running_ = false;
  EndWait();
  StopBody();
}

void TUltraDownloadCacheItem::CancelWait() {
  EndWait();
}

void TUltraDownloadCacheItem::StopBody() {
  // A call made while a stop is under way returns at once.
  if (stopping_)
    return;
  stopping_ = true;
  running_ = false;
  EndWait();
  if (item_) {
    if (item_->IsActive())
      item_->Stop();
    active_ = false;
    SetState(kIdle);
  }
  stopping_ = false;
}

void TUltraDownloadCacheItem::Progress() {
  PublishAvailable();
  const qint64 available = GetAvailable();
  if (!ready_) {
    // Example: with PreBufferSize 307200 and 100000 bytes there, BufferedBytes becomes 100000 and
    // the wait target shows 307200; at 307200 or more ReadyToPlay is emitted once, since ready_ is
    // then set.
    if (available < PreBufferSize) {
      BufferedBytes = available;
      {
        std::lock_guard lock(waitMutex_);
        waitTarget_ = PreBufferSize;
      }
      emit BufferProgress(this);
    } else {
      emit ReadyToPlay(this);
      ready_ = true;
      SetState(kReady);
    }
    return;
  }
  bool waiting, reached = false;
  {
    std::lock_guard lock(waitMutex_);
    waiting = waiting_;
    // Clearing waiting_ once the target is reached lets the waiter's condition hold at its next
    // check.
    if (waiting && available >= waitTarget_) {
      reached = true;
      waiting_ = false;
      waitTarget_ = 0;
    }
  }
  if (waiting) {
    BufferedBytes = available;
    emit BufferProgress(this);
    if (reached)
      wake_.notify_all();
  } else {
    DownloadedBytes = item_->DownloadedSize;
    emit DownloadProgress(this);
  }
}

void TUltraDownloadCacheItem::FinishDownload() {
  PublishAvailable();
  // A BufferProgress at TargetSize shows a listener that the buffering wait is complete.
  if (ready_ && Waiting()) {
    BufferedBytes = TargetSize;
    emit BufferProgress(this);
  }
  EndWait(); // the last bytes are there: no wait goes on
  emit DownloadDone(this);
  EmitStateChanged();
}

void TUltraDownloadCacheItem::FailDownload() {
  // A retry calls StartBody, not Start, so a reader's wait and the file stay. With RetryCount 2
  // the first two failures restart and the third emits DownloadFailed.
  if (RetryCount > 0) {
    --RetryCount;
    StartBody();
    return;
  }
  PublishAvailable();
  running_ = false;
  EndWait();
  emit DownloadFailed(this);
}

// Waits until the bytes up to Target are there, the download is no longer active (its end:
// no more bytes come), the wait is ended (Stop, CancelWait) or the program quits. False when
// another wait is in progress.
bool TUltraDownloadCacheItem::BlockingWait(qint64 target, bool whileBuffering) {
  std::unique_lock lock(waitMutex_);
  // One waiter at a time: a second caller gets false at once.
  if (waiting_)
    return false;
  waiting_ = true;
  waitTarget_ = target;
  const quint64 serial = wakeSerial_;
  wake_.wait(lock, [&] {
    return !waiting_ || wakeSerial_ != serial || available_ >= target || !running_ || !active_ ||
           (whileBuffering && state_ != kBuffering) || Quitting();
  });
  // Cleared here too, since a wait ended by bytes, by the download's end or by quitting did not
  // clear it.
  waiting_ = false;
  waitTarget_ = 0;
  return true;
}

// A finished song moved out of the cache is read from its new place also after the cache
// stopped, so the song playing goes on to its end.
bool TUltraDownloadCacheItem::ServesReads() const {
  return !Quitting() && (running_ || !MovedFileName().isEmpty());
}

qint64 TUltraDownloadCacheItem::Query(qint64 count) {
  // While another wait runs, a query answers nothing rather than waiting behind it.
  if (Quitting() || !hasItem_ || Waiting())
    return 0;
  if (position_ + count > available_ && active_) {
    SetState(kBuffering);
    const bool waited = BlockingWait(position_ + count, false);
    if (running_) // a stopped cache stays idle
      SetState(kReady);
    if (!waited)
      return 0;
  }
  if (!ServesReads()) // a wait woken by quitting answers nothing
    return 0;
  // Never negative. Example: position 1000, count 4096, and the download ending with 3000 bytes
  // there gives 2000.
  return std::min(count, std::max<qint64>(0, available_ - position_));
}

qint64 TUltraDownloadCacheItem::Read(char *destination, qint64 count) {
  if (Quitting() || !hasItem_)
    return 0;
  // Read blocks only while buffering; with whileBuffering its wait also ends when the state leaves
  // Buffering.
  if (position_ + count > available_ && state_ == kBuffering)
    BlockingWait(position_ + count, true);
  if (!ServesReads())
    return 0;
  count = std::min(count, std::max<qint64>(0, available_ - position_));
  if (count <= 0)
    return 0;
  std::lock_guard lock(lock_);
  qint64 done = 0;
  // A moved song is read from its new place; otherwise the item reads from the cache file, under
  // the same lock.
  if (!movedFileName_.isEmpty() && QFileInfo::exists(movedFileName_)) {
    QFile file(movedFileName_);
    if (file.open(QIODevice::ReadOnly) && file.seek(position_))
      done = std::max<qint64>(0, file.read(destination, count));
  } else if (item_) {
    done = item_->ReadData(destination, position_, count);
  }
  position_ += done;
  return done;
}

int TUltraDownloadCacheItem::Seek(qint64 newPosition) {
  // A seek to exactly the bytes available is allowed; a negative one or one beyond them is refused
  // and Position stays.
  if (!hasItem_ || newPosition < 0 || newPosition > available_)
    return 0;
  position_ = newPosition;
  return -1;
}

void TUltraDownloadCacheItem::ReleaseDownload() {
  if (!item_)
    return;
  if (item_->IsActive())
    Stop();
  // lock_ keeps a running Read from meeting the files as they are deleted.
  std::lock_guard lock(lock_); // no read meets the files going
  item_->DeleteFiles(false);
}

// ---- TUltraDownloadCaches ------------------------------------------------------------------

TUltraDownloadCaches::TUltraDownloadCaches(TUltraLinkObject *owner)
    : TUltraItemObject(owner), cacheItem_(std::make_unique<TUltraDownloadCacheItem>(this)) {}

TUltraDownloadCaches::~TUltraDownloadCaches() {
  // The cache item goes first: its destructor stops the download item, which lives in the manager.
  cacheItem_.reset();
  man_.reset();
}

void TUltraDownloadCaches::SetCacheFolder(const QString &folder) {
  cacheFolder_ = folder;
  if (!folder.isEmpty())
    QDir().mkpath(folder);
}

TUltraMultiDownloadMan *TUltraDownloadCaches::GetDownloadMan() {
  if (!man_) {
    man_ = std::make_unique<TUltraMultiDownloadMan>();
    TUltraDownloadCacheItem *cache = cacheItem_.get();
    // The callbacks hold the cache item's raw pointer and act only on notices about its current
    // job.
    auto ours = [cache](TUltraMultiDownloadItem *job) { return job && job == cache->item_; };
    man_->OnLoadUserData = [](TUltraMultiDownloadItem *, TUltraStream &) {};
    man_->OnSaveUserData = [](TUltraMultiDownloadItem *, TUltraStream &) {};
    man_->OnItemDownloadComplete = [cache, ours](TUltraMultiDownloadMan *,
                                                 TUltraMultiDownloadItem *job) {
      if (ours(job))
        cache->FinishDownload();
    };
    man_->OnItemDownloadFailed = [cache, ours](TUltraMultiDownloadMan *,
                                               TUltraMultiDownloadItem *job) {
      if (ours(job))
        cache->FailDownload();
    };
    man_->OnItemDownloadProgress = [cache, ours](TUltraMultiDownloadMan *,
                                                 TUltraMultiDownloadItem *job, qint64) {
      if (ours(job))
        cache->Progress();
    };
    man_->OnItemDownloadNotifySpeed = [](TUltraMultiDownloadMan *, TUltraMultiDownloadItem *) {};
    // The state is only published for the readers' wait; it fires nothing.
    man_->OnItemDownloadStateChanged = [cache, ours](TUltraMultiDownloadMan *,
                                                     TUltraMultiDownloadItem *job,
                                                     TUltraMultiDownloadState) {
      if (ours(job))
        cache->PublishAvailable();
    };
  }
  return man_.get();
}

void TUltraDownloadCaches::FreeDownloadMan() {
  man_.reset();
}

void TUltraDownloadCaches::ClearFolder() {
  if (!cacheFolder_.isEmpty())
    TUltraDirectory::DeleteTreeEx(cacheFolder_, false, {});
}

void TUltraDownloadCaches::SetDownloadThreadCount(int n) {
  ConnectionCount = n;
  // Example: four threads give 76800-byte parts; seven give 43885.7, rounded to 43886.
  PartSize = qint32(std::rint(307200.0 / n));
}

void TUltraDownloadCaches::Shutdown() {
  if (cacheItem_->Running())
    cacheItem_->Stop();
  // The manager stays; only its speed timer stops.
  if (man_)
    man_->StopSpeedTimer();
}

QString TUltraDownloadCaches::TempTargetName() const {
  QString folder = cacheFolder_;
  if (folder.isEmpty())
    folder = QDir::tempPath();
  // mkstemp makes a file with a unique name in place of the six X; the file is closed and deleted
  // at once, so only the name is kept, and an empty string means it failed.
  QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("XXXXXX")));
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return QString();
  ::close(fd);
  ::unlink(name.constData());
  return QFile::decodeName(name);
}
