/*
 * Copies songs to a player on one worker thread and turns its progress into user-interface events.
 * Each TVynSyncItem registers under a process-wide serial with the centre it finds through its
 * owner. Notices posted from the worker carry only that serial and the run number, and Dispatch
 * resolves them back to a live song. Start launches Run, which resets the counters, opens the
 * target folder, marks the songs that do not fit and calls Sync on each checked song. Sync hands
 * the bytes to CopyFile, which writes blocks to an AtomicFile and pauses or stops through Rest and
 * Terminated between blocks.
 */
#include "services/sync/VynSynchronizeCenter.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"
#include "Components/Platform/Messages.h"
#include "services/sync/VynSyncDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Starts at 1 and only grows, shared by every centre, so no two songs ever get the same serial.
std::atomic<quint64> nextSerial{1};

// The buffer: one block and a spare kilobyte.
constexpr qint64 kBufferSize = TVynSynchronizeCenter::kBlockSize + 1024;

// A song owned by a centre is that centre's list; a song made by the list's AddNewItem takes the
// list's centre.
TVynSynchronizeCenter *CenterOf(TUltraLinkObject *owner) {
  if (auto *center = dynamic_cast<TVynSynchronizeCenter *>(owner))
    return center;
  if (auto *list = dynamic_cast<TVynSyncItem *>(owner))
    return list->Center;
  return nullptr;
}

} // namespace

// ---- TVynSyncItem ----------------------------------------------------------------------------

TVynSyncItem::TVynSyncItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), Center(CenterOf(owner)), serial_(nextSerial++) {
  if (Center)
    Center->Register(this);
}

TVynSyncItem::~TVynSyncItem() {
  if (Center)
    Center->Unregister(this);
}

void TVynSyncItem::SetSrcFileName(const QString &Value) {
  srcFileName_ = Value;
  if (Value.isEmpty()) {
    SetState(sisReady);
    return;
  }
  const qint64 size = TUltraSysUtils::ExistingFileSize(Value);
  if (size < 0)
    return;
  SetState(sisWaitSync);
  FileSize = size;
}

void TVynSyncItem::SetState(TVynSyncItemState Value) {
  // exchange stores the new value and returns the old one in one step, so of two threads setting
  // the same value only one posts a notice; an unchanged value posts nothing.
  if (state_.exchange(Value) != Value && Center)
    Post(Center->msgItemStateChanged_);
}

bool TVynSyncItem::AwaitsSync() const {
  const TVynSyncItemState state = state_;
  return state != sisSyncDone && state != sisCopying;
}

double TVynSyncItem::Percent() const {
  const qint64 total = totalBytes_;
  return total > 0 ? double(copiedBytes_) / double(total) * 100.0 : 0.0;
}

TVynSyncItem *TVynSyncItem::AddNewItem() {
  auto item = std::make_unique<TVynSyncItem>(this);
  TVynSyncItem *result = item.get();
  Add(item);
  return result;
}

TVynSyncItem *TVynSyncItem::GetItem(int Index) const {
  return Index >= 0 && Index < Count() ? static_cast<TVynSyncItem *>(Items(Index)) : nullptr;
}

QString TVynSyncItem::GetTargetFileName() const {
  if (!Center || Center->TargetFolder.isEmpty())
    return {};
  return QDir::cleanPath(Center->TargetFolder) + QLatin1Char('/') +
         QFileInfo(srcFileName_).fileName();
}

void TVynSyncItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *item = dynamic_cast<TVynSyncItem *>(&dest);
  if (!item)
    return;
  // The setter runs first because it may set FileSize from the file on disk; the next line then
  // overwrites it with this song's value. State travels only through the setter.
  item->SetSrcFileName(srcFileName_);
  item->FileSize = FileSize;
  item->SongTitle = SongTitle;
  item->ArtistTitle = ArtistTitle;
  item->AlbumTitle = AlbumTitle;
  item->SongLength = SongLength;
  item->SyncUsed = SyncUsed;
}

void TVynSyncItem::Post(quint32 msg) {
  if (Center && Center->notifyWindow_)
    Platform::PostMessage(Center->notifyWindow_->Id(), msg, quintptr(serial_),
                          qintptr(Center->runNumber_.load()));
}

void TVynSyncItem::Sync() {
  if (!AwaitsSync())
    return;
  // LastRun is set before any early return, so songs skipped for space or with a missing file are
  // also counted as reached by this run.
  lastRun_ = Center->runNumber_.load();
  // sisUnused here was set by CheckFreeSpace earlier in this same run.
  if (state_ == sisUnused) {
    ++Center->skipped_;
    return;
  }
  if (!QFile(srcFileName_).open(QIODevice::ReadOnly)) {
    ++Center->missing_;
    SetState(sisSourceGone);
    return;
  }
  const QString target = GetTargetFileName();
  if (target.isEmpty())
    return;
  // The target is the file another song of the list was copied to: that song stays there.
  if (const auto there = VynFileIdentity(target);
      there.second != 0 && Center->copiedFiles_.contains(there)) {
    ++Center->nameTaken_;
    SetState(sisNameTaken);
    return;
  }
  CopyCanceled = false;
  Post(Center->msgItemStart_);
  if (CopyFile(srcFileName_, target)) {
    if (const auto copied = VynFileIdentity(target); copied.second != 0) {
      std::tie(copiedDevice_, copiedInode_) = copied;
      // Recording the new file's identity lets a later song whose target resolves to the same file
      // be refused as sisNameTaken.
      Center->copiedFiles_.insert(copied);
    }
    ++Center->copied_;
    SetState(sisSyncDone);
    Post(Center->msgItemDone_);
  } else {
    ++Center->failed_;
    SetState(sisSyncFailed);
    Post(Center->msgItemError_);
  }
}

bool TVynSyncItem::CopyFile(const QString &source, const QString &target) {
  // sisCopying is set before the source is opened, so when the open fails the song is out of
  // AwaitsSync until Sync sets sisSyncFailed.
  SetState(sisCopying);
  QFile input(source);
  if (!input.open(QIODevice::ReadOnly))
    return false;
  // The song goes to a temporary file beside the target and replaces it only when whole;
  // the file's destruction removes it in every other case. It is the user's, as a copy the
  // user made: a new one takes the user's own mask.
  Platform::AtomicFile output(target, 0666, Platform::AtomicFile::NewFileMask::User);
  if (!output.open())
    return false;
  totalBytes_ = input.size();
  copiedBytes_ = 0;
  std::vector<char> buffer(kBufferSize);

  // One block: read, write, count, tell, rest, then look at the pause and the stop.
  // False when the copy ends here.
  const auto copyBlock = [&](qint64 size) {
    if (input.read(buffer.data(), size) != size)
      return false;
    const bool written = Center->WriteBlock ? Center->WriteBlock(output, buffer.data(), size)
                                            : output.write(buffer.data(), size);
    if (!written)
      return false;
    copiedBytes_ += size;
    Post(Center->msgItemProgress_);
    // Rest sleeps and then holds the worker while it is paused, so the cancel and stop checks
    // below see their state after the hold.
    Center->Rest(CopyDelayTickCount);
    if (CopyCanceled)
      return false;
    if (Center->Terminated()) {
      // A stop of the whole run is turned into this song's CopyCanceled.
      CopyCanceled = true;
      return false;
    }
    return true;
  };

  const qint64 total = totalBytes_;
  // Example: 150000 bytes give two full blocks (131072 bytes) and a rest of 18928; an empty file
  // copies no block and is committed empty.
  for (qint64 block = 0; block < total / TVynSynchronizeCenter::kBlockSize; ++block)
    if (!copyBlock(TVynSynchronizeCenter::kBlockSize))
      return false;
  const qint64 rest = total % TVynSynchronizeCenter::kBlockSize;
  if (rest > 0 && !copyBlock(rest))
    return false;
  // The folder is checked once more before the rename, so a device pulled during the copy
  // publishes nothing on the disk below its mount point.
  return Center->TargetFolderThere() && output.commit();
}

// ---- TVynSynchronizeCenter -------------------------------------------------------------------

TVynSynchronizeCenter::TVynSynchronizeCenter(TUltraLinkObject *owner)
    : TUltraItemObject(owner),
      msgItemStart_(Platform::RegisterWindowMessage(QStringLiteral("SyncItemStart"))),
      msgItemProgress_(Platform::RegisterWindowMessage(QStringLiteral("SyncItemProgress"))),
      msgItemDone_(Platform::RegisterWindowMessage(QStringLiteral("SyncItemDone"))),
      msgItemError_(Platform::RegisterWindowMessage(QStringLiteral("SyncItemError"))),
      msgItemStateChanged_(
          Platform::RegisterWindowMessage(QStringLiteral("SyncItemStateChanged"))),
      msgSyncDone_(Platform::RegisterWindowMessage(QStringLiteral("SyncDone"))) {
  notifyWindow_ =
      std::make_unique<Platform::MessageTarget>([this](Platform::Message &m) { Dispatch(m); });
  FreeSpace = VynVolumeFreeBytes;
  // The list's owner is the centre, so CenterOf gives the list and every song it adds this centre,
  // and they all register here.
  items_ = std::make_unique<TVynSyncItem>(this);
}

TVynSynchronizeCenter::~TVynSynchronizeCenter() {
  // Stop comes first so no worker touches the list; the message target goes before the list, so
  // Post finds no target while the songs are destroyed.
  Stop();
  notifyWindow_.reset();
  items_.reset();
}

TVynSyncItem *TVynSynchronizeCenter::ItemOfSerial(quint64 serial) const {
  TVynSyncItem *item = serials_.value(serial);
  // The list itself registers like any song but is never returned as one.
  return item && item != items_.get() ? item : nullptr;
}

void TVynSynchronizeCenter::Register(TVynSyncItem *item) {
  serials_.insert(item->Serial(), item);
}

void TVynSynchronizeCenter::Unregister(TVynSyncItem *item) {
  serials_.remove(item->Serial());
}

void TVynSynchronizeCenter::Start() {
  // A run still going is ended before the run number changes, so Dispatch drops its late notices.
  Stop();
  if (items_->Count() == 0)
    return;
  ++runNumber_;
  runState_ = rsRunning;
  paused_ = false;
  worker_ = std::make_unique<TUltraThread>();
  worker_->SetPriority(tpNormal);
  worker_->OnExecute = [this](TUltraThread *self) { Run(self); };
  worker_->Resume();
}

void TVynSynchronizeCenter::Stop() {
  // The wait runs the notices, whose handlers may ask to stop again.
  if (!worker_ || stopping_)
    return;
  worker_->Terminate();
  stopping_ = true;
  worker_->Resume(); // wakes a paused worker
  worker_->WaitFor();
  worker_.reset();
  stopping_ = false;
  paused_ = false;
  held_ = false;
  // A run that finished keeps rsFinished; only a run ended by this stop becomes idle.
  if (runState_ == rsRunning)
    runState_ = rsIdle;
}

void TVynSynchronizeCenter::TogglePause() {
  if (!worker_ || !IsRunning())
    return;
  // The worker's side of the pause is its wait in Rest between blocks.
  paused_ = !paused_;
  if (paused_)
    worker_->Suspend();
  else
    worker_->Resume();
}

bool TVynSynchronizeCenter::Terminated() const {
  return worker_ && worker_->Terminated();
}

void TVynSynchronizeCenter::Rest(quint32 milliseconds) {
  if (milliseconds > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  // A worker asked to end is not held even when suspended, so it passes straight on to its stop
  // check.
  if (worker_ && worker_->Suspended() && !worker_->Terminated()) {
    held_ = true;
    worker_->WaitWhileSuspended();
    held_ = false;
  }
}

bool TVynSynchronizeCenter::OpenTargetFolder() {
  const QString folder = QDir::cleanPath(TargetFolder);
  // A folder whose device was pulled would be made on the mount point below it.
  if (TargetFolder.isEmpty() ||
      (!TargetMount.isEmpty() && VynFolderMount(folder) != TargetMount) ||
      !Platform::MakeUserMaskedPath(folder)) {
    // An empty TargetFolder fails without DeviceGone; a mount mismatch or a folder that cannot be
    // made counts as the device gone.
    deviceGone_ = !TargetFolder.isEmpty();
    return false;
  }
  // TargetFolderThere compares against this identity before each song and before each commit.
  std::tie(targetDevice_, targetInode_) = VynFileIdentity(folder);
  if (targetInode_ != 0)
    return true;
  deviceGone_ = true; // made, and gone at once: the device went meanwhile
  return false;
}

bool TVynSynchronizeCenter::TargetFolderThere() {
  if (targetInode_ != 0 && VynFileIdentity(QDir::cleanPath(TargetFolder)) ==
                               std::pair<quint64, quint64>{targetDevice_, targetInode_})
    return true;
  deviceGone_ = true;
  return false;
}

void TVynSynchronizeCenter::Run(TUltraThread *worker) {
  if (items_->Count() == 0)
    return;
  // copiedFiles_ is rebuilt from songs synced in earlier runs, so a same-named song cannot
  // overwrite their files on the device.
  copied_ = skipped_ = failed_ = missing_ = nameTaken_ = 0;
  deviceGone_ = false;
  copiedFiles_.clear();
  for (int i = 0; i < items_->Count(); ++i)
    if (const TVynSyncItem *item = items_->GetItem(i);
        item->State() == sisSyncDone && item->copiedInode_ != 0)
      copiedFiles_.insert({item->copiedDevice_, item->copiedInode_});
  const bool opened = OpenTargetFolder();
  if (opened)
    CheckFreeSpace();
  currentIndex_ = 0;
  for (int i = 0; i < items_->Count() && opened; ++i) {
    TVynSyncItem *item = items_->GetItem(i);
    // Songs the space check marked sisUnused or sisSourceGone skip this test; Sync counts the
    // first as skipped and tries the file of the second again.
    if (item->SyncUsed && item->State() == sisWaitSync && !TargetFolderThere())
      break;
    if (item->SyncUsed)
      item->Sync();
    if (worker->Terminated() || deviceGone_)
      break;
    ++currentIndex_;
  }
  // A stopped run stays rsRunning until Stop sets it idle; a pulled device ends idle, and a
  // complete pass ends finished.
  if (!worker->Terminated() && !deviceGone_)
    runState_ = rsFinished;
  else if (deviceGone_)
    runState_ = rsIdle;
  // Posted for every run that had songs, including one whose folder could not be opened.
  Platform::PostMessage(notifyWindow_->Id(), msgSyncDone_, 0, qintptr(runNumber_.load()));
  currentIndex_ = -1;
}

void TVynSynchronizeCenter::CheckFreeSpace() {
  // Every checked song that awaits its copy counts, at its file's size now (one whose file
  // is gone counts nothing and is marked so); the first that does not fit and every one
  // after it are skipped (sisUnused), since the overflowing size stays in the sum. A full
  // device (0 free) takes only empty songs; with the free space unknown every song is
  // tried. Unchecked songs are not copied, so they take no room.
  const qint64 free = FreeSpace ? FreeSpace(TargetFolder) : -1;
  qint64 sum = 0;
  for (int i = 0; i < items_->Count(); ++i) {
    TVynSyncItem *item = items_->GetItem(i);
    if (!item->SyncUsed || !item->AwaitsSync())
      continue;
    const qint64 size = TUltraSysUtils::ExistingFileSize(item->SrcFileName());
    if (size < 0) {
      item->SetState(sisSourceGone);
      continue;
    }
    // Example: with 100 bytes free and songs of 60, 50 and 10, 60 fits (sum 60). 50 does not fit,
    // yet it raises the sum to 110. 10 is then skipped because the sum exceeds the free space.
    const bool fits = free < 0 || (sum <= free && sum + size <= free);
    if (free >= 0 && sum <= free)
      sum += size;
    item->SetState(fits ? sisWaitSync : sisUnused);
  }
}

void TVynSynchronizeCenter::Dispatch(Platform::Message &message) {
  // State-change notices pass whatever run they carry, since the handler reads the song's current
  // State; every other notice must belong to the current run.
  if (quint32(message.LParam) != runNumber_ && message.Msg != msgItemStateChanged_)
    return;
  if (message.Msg == msgSyncDone_) {
    if (OnSyncDone)
      OnSyncDone(this);
    return;
  }
  // A song deleted since the notice was posted is no longer registered, so its notice is dropped.
  TVynSyncItem *item = ItemOfSerial(quint64(message.WParam));
  if (!item)
    return;
  const std::pair<quint32, TItemEvent *> events[] = {
      {msgItemStart_, &OnItemStart},
      {msgItemProgress_, &OnItemProgress},
      {msgItemDone_, &OnItemDone},
      {msgItemError_, &OnItemError},
      {msgItemStateChanged_, &OnItemStateChanged}};
  for (const auto &[msg, event] : events)
    if (msg == message.Msg && *event)
      (*event)(this, item);
}
