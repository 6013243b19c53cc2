#include "online/download/UltraMultiDownloadMan.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "Components/Platform/Messages.h"
#include "online/download/UltraDownloadFiles.h"
#include "online/download/UltraDownloadSaver.h"

#include <QFileInfo>
#include <QTimer>
#include <array>

namespace {

constexpr qint32 kListVersion = 1;
constexpr qint32 kJobVersion = 3;
constexpr int kNoticeCount = 13;
constexpr int kInnerCount = 16;

struct TMessageIds {
  std::array<quint32, kInnerCount> Inner{};
  std::array<quint32, kNoticeCount> Notice{};
  int NoticeCount = 0;
  quint32 ListWritten = Platform::RegisterWindowMessage(QStringLiteral("WM_MULTIDOWN_LIST_WRITTEN"));
  TMessageIds() {
    Inner[0] = Platform::RegisterWindowMessage(QStringLiteral("WM_MULTIDOWN_INNER_BASE"));
    Inner[1] = Platform::RegisterWindowMessage(QStringLiteral("WM_MULTIDOWN_INNER_BASE+1"));
    for (int i = 2; i < kInnerCount; ++i)
      Inner[i] =
          Platform::RegisterWindowMessage(QStringLiteral("WM_MULTIDOWN_INNER_BASE%1").arg(i));
    for (; NoticeCount < kNoticeCount; ++NoticeCount) {
      Notice[NoticeCount] =
          Platform::RegisterWindowMessage(QStringLiteral("VynDownloadModule%1").arg(NoticeCount));
      if (Notice[NoticeCount] == 0)
        break;
    }
  }
};

const TMessageIds &Ids() {
  static const TMessageIds ids;
  return ids;
}

// A record the list save made for Job is still the job's to write: the job is in the list
// and has not run since (a start makes and saves its own).
bool WaitsForItsStart(const TUltraMultiDownloadItem *job, const TUltraMultiDownloadItem *list) {
  return job && job->Parent == list &&
         (job->DownloadState == mldsReady || job->DownloadState == mldsWaiting);
}

} // namespace

// The jobs of the list when its save began, and the bytes made so far.
struct TUltraMultiDownloadMan::TListSave {
  QString FileName;
  // The records whose last write failed: handed over again whatever their jobs saved last.
  QSet<QString> Failed;
  quint64 Serial = 0; // the list names the jobs that came before it began
  // The list's jobs; those freed since stand in Freed (a bound pointer for each would cost
  // a long list more than the save itself), and a job at a freed one's address is not one
  // of them.
  std::vector<TUltraMultiDownloadItem *> Jobs;
  QSet<const TUltraMultiDownloadItem *> Freed;
  size_t Next = 0;
  // Each job's bytes in the list, shared with what the job's last save made of it.
  std::vector<QByteArray> Entries;
  TUltraStream Job;    // one buffer for every job
  TUltraStream Record; // one buffer for every record
  // The records queued after the list, each with its job.
  std::vector<std::pair<TUltraBoundPtr<TUltraMultiDownloadItem>, TUltraDownloadSaver::TFile>> Late;
};

// What the saves made of a job: its bytes in the list with what they were made from (the
// owner's user data is the same for the same Data), and whether its resume record is as
// on disk (handed over, or read from there) with what it was made from since. A job
// that ran since, whose record another writer took over or whose final name changed has
// its record made again.
struct TUltraMultiDownloadMan::TSavedJob {
  QByteArray Entry; // empty: to be made
  QString Title;
  QString P2PName;
  qint64 TargetFileSize = 0;
  const void *Data = nullptr;
  TUltraMultiDownloadSourceItemType Type = dsitWeb;
  bool RecordSettled = false;
  QString RecordTitle;
  qint64 RecordSize = 0;
  QDateTime RecordTime;
  int RecordUrls = 0;
  int RecordSlices = 0;
  qint64 RecordDone = 0;

  bool EntryFits(const TUltraMultiDownloadItem &job) const {
    return !Entry.isEmpty() && Data == job.Data && TargetFileSize == job.TargetFileSize &&
           Type == job.SourceItemType() && Title == job.Title &&
           P2PName == job.P2P_TargetFileName();
  }
  void KeepEntry(const TUltraMultiDownloadItem &job, QByteArray bytes) {
    Entry = std::move(bytes);
    Title = job.Title;
    P2PName = job.P2P_TargetFileName();
    Type = job.SourceItemType();
    TargetFileSize = job.TargetFileSize;
    Data = job.Data;
  }
  bool RecordFits(const TUltraMultiDownloadItem &job) const {
    return RecordSettled && RecordSize == job.TargetFileSize &&
           RecordUrls == job.Urls()->Count() && RecordSlices == job.DownSliceItems()->Count() &&
           RecordDone == job.DownloadedSize && RecordTitle == job.Title &&
           RecordTime == job.DownloadedTime;
  }
  void SettleRecord(const TUltraMultiDownloadItem &job) {
    RecordSettled = true;
    RecordTitle = job.Title;
    RecordSize = job.TargetFileSize;
    RecordTime = job.DownloadedTime;
    RecordUrls = job.Urls()->Count();
    RecordSlices = job.DownSliceItems()->Count();
    RecordDone = job.DownloadedSize;
  }
};

TUltraMultiDownloadMan::TUltraMultiDownloadMan(TUltraLinkObject *owner)
    : TUltraItemObject(owner), options_(std::make_unique<TUltraDownloadFileItemOptions>()),
      items_(std::make_unique<TUltraMultiDownloadItem>()), speedTimer_(std::make_unique<QTimer>()) {
  items_->Man = this;
  MessageCount = Ids().NoticeCount;
  speedTimer_->setInterval(SpeedTickMs);
  QObject::connect(speedTimer_.get(), &QTimer::timeout, [this] { SpeedTick(); });
  saveTimer_ = std::make_unique<QTimer>();
  saveTimer_->setSingleShot(true);
  saveTimer_->setInterval(0);
  QObject::connect(saveTimer_.get(), &QTimer::timeout, [this] { MakeSave(true); });
  followTimer_ = std::make_unique<QTimer>();
  followTimer_->setSingleShot(true);
  QObject::connect(followTimer_.get(), &QTimer::timeout, [this] { FollowOn(); });
  retryTimer_ = std::make_unique<QTimer>();
  retryTimer_->setSingleShot(true);
  retryTimer_->setInterval(ListRetryMs);
  QObject::connect(retryTimer_.get(), &QTimer::timeout, [this] {
    if (listFailing_ && !listSave_)
      SaveInBackground(listFile_);
  });
  target_ = std::make_unique<Platform::MessageTarget>(
      [this](Platform::Message &message) { HandleMessage(message); });
  SetMaxDownloadJobCount(5);
}

// A save being made (and the one that waits) is finished and written first, with the
// records kept for after its list. The jobs go next: they unregister from the maps below as
// they are freed.
TUltraMultiDownloadMan::~TUltraMultiDownloadMan() {
  WaitForSaves();
  saveTimer_->stop();
  followTimer_->stop();
  retryTimer_->stop();
  target_.reset();
  speedTimer_->stop();
  items_.reset();
  saver_.reset();
}

void TUltraMultiDownloadMan::SetMaxDownloadJobCount(qint32 value) {
  maxJobs_ = value;
  options_->MaxJobCount = value;
}

void TUltraMultiDownloadMan::SetSpeedTickForTesting(int ms) {
  speedTimer_->setInterval(ms);
}

void TUltraMultiDownloadMan::SetListRetryForTesting(int ms) {
  retryTimer_->setInterval(ms);
}

TUltraMultiDownloadItem *TUltraMultiDownloadMan::AddNewItem(TUltraMultiDownloadItem *parent) {
  if (!parent)
    parent = items_.get();
  auto job = std::make_unique<TUltraMultiDownloadItem>(parent);
  job->Man = this;
  TUltraMultiDownloadItem *added = job.get();
  parent->Add(job);
  if (parent == items_.get() && !loading_)
    unlisted_.insert(added, listsBegun_);
  return added;
}

void TUltraMultiDownloadMan::RemoveItem(TUltraMultiDownloadItem *job) {
  if (IndexOfItem(job) < 0)
    return;
  if (job->IsActive())
    job->Stop();
  items_->Delete(IndexOfItem(job)); // the stop may have moved it
  UpdateSpeedTimer();
}

// A job at the end is found at once: a list emptied from its end costs its length.
int TUltraMultiDownloadMan::IndexOfItem(const TUltraMultiDownloadItem *job) const {
  const int last = items_->Count() - 1;
  if (job && job->Parent == items_.get() && last >= 0 && items_->GetItem(last) == job)
    return last;
  return items_->IndexOf(job);
}

// No job starts while all stop: a stop makes room, which would start the next waiting job.
// From the end, so that a stop handler may remove its job.
void TUltraMultiDownloadMan::StopAll() {
  const bool wasStopping = stopping_;
  stopping_ = true;
  for (int i = items_->Count() - 1; i >= 0; --i)
    if (i < items_->Count())
      items_->GetItem(i)->Stop();
  stopping_ = wasStopping;
  UpdateSpeedTimer();
}

void TUltraMultiDownloadMan::StopSpeedTimer() {
  speedTimer_->stop();
}

bool TUltraMultiDownloadMan::SpeedTimerActive() const {
  return speedTimer_->isActive();
}

void TUltraMultiDownloadMan::DeletePartialFiles(const QString &name) {
  for (const char *suffix : {".down", ".cfg"})
    if (UltraDownloadFiles::Exists(name + QLatin1String(suffix)))
      QFile::remove(name + QLatin1String(suffix));
}

// The jobs that entered an active state stand in active_ until a state of theirs set
// through StateSet is not active, or they are freed; one that left the list since, or whose
// state was written around StateSet, is not counted.
int TUltraMultiDownloadMan::ActiveCount() const {
  int active = 0;
  for (const TUltraMultiDownloadItem *job : active_)
    active += job->Parent == items_.get() && job->IsActive() ? 1 : 0;
  return active;
}

void TUltraMultiDownloadMan::StateSet(const TUltraMultiDownloadItem *job) {
  if (job->IsActive()) {
    active_.insert(job);
    // A running job's record changes with its file.
    if (const auto saved = saved_.find(job); saved != saved_.end())
      saved->RecordSettled = false;
  } else {
    active_.remove(job);
  }
}

void TUltraMultiDownloadMan::StartWaiting() {
  if (stopping_)
    return;
  for (int i = 0; i < items_->Count(); ++i) {
    TUltraMultiDownloadItem *job = items_->GetItem(i);
    if (job->DownloadState != mldsWaiting || held_.contains(job))
      continue;
    if (ActiveCount() >= maxJobs_)
      break;
    job->Start();
  }
}

void TUltraMultiDownloadMan::StartWhenListed(TUltraMultiDownloadItem *job,
                                             const QString &listFile) {
  const auto added = unlisted_.constFind(job);
  if (added == unlisted_.constEnd()) {
    job->Start();
    return;
  }
  held_.insert(job);
  job->Start(); // waits
  // The last list begun names it when it began after the job came; one not settled yet is
  // on its way (being made or written).
  const bool onItsWay = listsBegun_ > *added && listsBegun_ > listsSettled_;
  // The list that names it begins as soon as the one being made is queued, without the
  // spacing of saves: the user waits for this one.
  heldUntilList_ = std::max(heldUntilList_, *added + 1);
  if (!onItsWay && !SaveInBackground(listFile)) {
    held_.remove(job); // no list can name it: it starts as before
    job->Start();
  }
}

bool TUltraMultiDownloadMan::StartHeld(const TUltraMultiDownloadItem *job) const {
  return held_.contains(job);
}

bool TUltraMultiDownloadMan::HeldByAFailedList(const TUltraMultiDownloadItem *job) const {
  return listFailing_ && held_.contains(job);
}

bool TUltraMultiDownloadMan::Unlisted(const TUltraMultiDownloadItem *job) const {
  return unlisted_.contains(job);
}

// The list begun as Serial is written: the jobs that came before it began are named on
// disk. A list that could not be written names nobody, and the jobs held for it go on
// waiting (a job that fetched while no list named it would leave its files, and a song it
// finished, to nobody after a crash); the list is saved again at the next change or when
// the retry timer ends, and the user hears of the first failure.
void TUltraMultiDownloadMan::ListWritten(quint64 serial, int error) {
  const bool ok = error == 0;
  bool tell = false;
  listsSettled_ = std::max(listsSettled_, serial);
  if (ok) {
    QueueLateRecords(serial); // before the held jobs start and write their own
    for (auto it = unlisted_.begin(); it != unlisted_.end();)
      it = *it < serial ? unlisted_.erase(it) : std::next(it);
    listFailing_ = false;
    retryTimer_->stop();
  } else {
    DebugTrace(QStringLiteral("TUltraMultiDownloadMan: the job list could not be written; "
                              "the jobs it would name wait for it"));
    tell = !listFailing_;
    listFailing_ = true;
    retryTimer_->start();
  }
  bool released = false;
  for (auto it = held_.begin(); it != held_.end();) {
    if (ok && !unlisted_.contains(*it)) {
      it = held_.erase(it);
      released = true;
    } else {
      ++it;
    }
  }
  if (released) {
    StartWaiting();
    UpdateSpeedTimer();
  }
  if (tell && OnListNotSaved)
    OnListNotSaved(this, error);
  if (ok && OnListWritten)
    OnListWritten(this, serial);
}

void TUltraMultiDownloadMan::UpdateSpeedTimer() {
  const bool active = ActiveCount() > 0;
  if (active && !speedTimer_->isActive())
    speedTimer_->start();
  else if (!active)
    speedTimer_->stop();
}

void TUltraMultiDownloadMan::SpeedTick() {
  for (int i = 0; i < items_->Count(); ++i)
    items_->GetItem(i)->CheckSpeed();
}

int TUltraMultiDownloadMan::IndexOfFinalName(const QString &name,
                                             const TUltraMultiDownloadItem *except) const {
  if (name.isEmpty()) { // jobs without a name stand in no index
    for (int i = 0; i < items_->Count(); ++i) {
      const TUltraMultiDownloadItem *job = items_->GetItem(i);
      if (job != except && job->GetFinalFileName().isEmpty())
        return i;
    }
    return -1;
  }
  const auto named = jobsNamed_.constFind(name);
  if (named == jobsNamed_.constEnd())
    return -1;
  int first = -1;
  for (const TUltraMultiDownloadItem *job : *named) {
    if (job == except || job->Parent != items_.get())
      continue;
    const int index = items_->IndexOf(job);
    if (index >= 0 && (first < 0 || index < first))
      first = index;
  }
  return first;
}

void TUltraMultiDownloadMan::FinalNameChanged(const TUltraMultiDownloadItem *job) {
  QString name = job->GetFinalFileName();
  const auto known = nameOf_.find(job);
  if (known != nameOf_.end() && *known == name)
    return;
  saved_.remove(job); // its entry and its record are made again
  if (known != nameOf_.end()) {
    Unindex(job, *known);
    // The record of the old name is no longer the job's.
    RecordTakenOver(UltraDownloadFiles::RecordName(*known));
  }
  if (name.isEmpty()) {
    if (known != nameOf_.end())
      nameOf_.erase(known);
    return;
  }
  jobsNamed_[name].append(job);
  nameOf_.insert(job, std::move(name));
}

void TUltraMultiDownloadMan::Unindex(const TUltraMultiDownloadItem *job, const QString &name) {
  const auto named = jobsNamed_.find(name);
  if (named == jobsNamed_.end())
    return;
  named->removeOne(job);
  if (named->isEmpty())
    jobsNamed_.erase(named);
}

QString TUltraMultiDownloadMan::NextFreeName(const QString &name) {
  return UltraDownloadFiles::NextFreeName(name);
}

// ---- messages ----------------------------------------------------------------------------

quintptr TUltraMultiDownloadMan::Serial(TUltraMultiDownloadItem *job) {
  auto it = serials_.constFind(job);
  if (it != serials_.constEnd())
    return *it;
  const quintptr serial = nextSerial_++;
  serials_.insert(job, serial);
  jobs_.insert(serial, job);
  return serial;
}

void TUltraMultiDownloadMan::Unregister(TUltraMultiDownloadItem *job) {
  unlisted_.remove(job);
  held_.remove(job);
  active_.remove(job);
  if (listSave_)
    listSave_->Freed.insert(job);
  saved_.remove(job);
  if (const auto known = nameOf_.find(job); known != nameOf_.end()) {
    Unindex(job, *known);
    nameOf_.erase(known);
  }
  const auto it = serials_.find(job);
  if (it == serials_.end())
    return;
  jobs_.remove(*it);
  serials_.erase(it);
}

void TUltraMultiDownloadMan::PostInner(TUltraMultiDownloadItem *job, int index, int mirrorId) {
  if (target_)
    Platform::PostMessage(target_->Id(), Ids().Inner[index], Serial(job), mirrorId);
}

std::function<void()> TUltraMultiDownloadMan::InnerPoster(TUltraMultiDownloadItem *job, int index) {
  if (!target_)
    return nullptr;
  return [target = target_->Id(), msg = Ids().Inner[index], serial = Serial(job)] {
    Platform::PostMessage(target, msg, serial, 0);
  };
}

void TUltraMultiDownloadMan::PostNotice(TUltraMultiDownloadItem *job, int index, qintptr param) {
  if (target_ && index < MessageCount)
    Platform::PostMessage(target_->Id(), Ids().Notice[index], Serial(job), param);
}

void TUltraMultiDownloadMan::HandleMessage(Platform::Message &message) {
  if (message.Msg == Ids().ListWritten) {
    ListWritten(quint64(message.WParam), int(message.LParam));
    return;
  }
  TUltraMultiDownloadItem *job = jobs_.value(message.WParam);
  if (!job)
    return; // the job is gone
  const TMessageIds &ids = Ids();
  for (int i = 0; i < kInnerCount; ++i) {
    if (message.Msg != ids.Inner[i])
      continue;
    TUltraMultiDownloadUrlItem *mirror = nullptr;
    for (int m = 0; m < job->Urls()->Count() && message.LParam; ++m)
      if (job->Urls()->Items(m)->ItemId == message.LParam)
        mirror = static_cast<TUltraMultiDownloadUrlItem *>(job->Urls()->Items(m));
    job->HandleInner(i, mirror);
    return;
  }
  if (message.Msg == ids.Notice[0] && OnItemDownloadStateChanged)
    OnItemDownloadStateChanged(this, job, TUltraMultiDownloadState(message.LParam));
  else if (message.Msg == ids.Notice[1] && OnItemDownloadComplete)
    OnItemDownloadComplete(this, job);
  else if (message.Msg == ids.Notice[2] && OnItemDownloadFailed)
    OnItemDownloadFailed(this, job);
  else if (message.Msg == ids.Notice[3] && OnItemDownloadNotifySpeed)
    OnItemDownloadNotifySpeed(this, job);
  else if (message.Msg == ids.Notice[4] && OnItemDownloadProgress)
    OnItemDownloadProgress(this, job, qint64(message.LParam));
}

// ---- job list ----------------------------------------------------------------------------

bool TUltraMultiDownloadMan::SaveInBackground(const QString &fileName) {
  const QString name = QFileInfo(fileName).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (fileName.isEmpty() || (dot >= 0 ? name.left(dot) : name).isEmpty())
    return false;
  nextSave_ = fileName; // made once the one under way is queued
  if (!listSave_)
    FollowOn();
  return true;
}

void TUltraMultiDownloadMan::FollowOn() {
  if (listSave_ || nextSave_.isEmpty())
    return;
  const bool awaited = heldUntilList_ > listsBegun_; // a held job no list begun names
  const qint64 wait =
      anySaveBegun_ && !awaited ? lastSaveBegun_ + SaveSpacingMs - UltraTickCount() : 0;
  if (wait > 0) {
    if (!followTimer_->isActive())
      followTimer_->start(int(std::min(wait, SaveSpacingMs)));
    return;
  }
  followTimer_->stop();
  BeginSave(std::exchange(nextSave_, QString()));
}

void TUltraMultiDownloadMan::BeginSave(const QString &fileName) {
  if (!saver_)
    saver_ = std::make_unique<TUltraDownloadSaver>();
  listFile_ = fileName;
  lastSaveBegun_ = UltraTickCount();
  anySaveBegun_ = true;
  auto save = std::make_unique<TListSave>();
  save->FileName = fileName;
  save->Serial = ++listsBegun_;
  // A record whose write failed is not on disk though its job counts it as saved: it is
  // handed over again (the saver writes it only when it differs from the disk).
  save->Failed = saver_->FailedNames();
  save->Jobs.resize(size_t(items_->Count()));
  for (int i = 0; i < items_->Count(); ++i)
    save->Jobs[size_t(i)] = items_->GetItem(i);
  save->Entries.reserve(save->Jobs.size());
  save->Job.OpenForMemory();
  listSave_ = std::move(save);
  MakeSave(true);
}

void TUltraMultiDownloadMan::MakeSave(bool sliced) {
  constexpr qint64 kSliceMs = 4;
  if (!listSave_)
    return;
  TListSave &save = *listSave_;
  const qint64 start = UltraTickCount();
  std::vector<TUltraDownloadSaver::TFile> files;
  while (save.Next < save.Jobs.size() && !(sliced && UltraTickCount() - start >= kSliceMs)) {
    TUltraMultiDownloadItem *job = save.Jobs[save.Next];
    // A job that left the list without being freed is not listed either.
    if (!save.Freed.contains(job) && job->Parent != items_.get())
      save.Freed.insert(job);
    if (save.Freed.contains(job)) {
      save.Entries.emplace_back();
      ++save.Next;
      continue;
    }
    TSavedJob &saved = saved_[job];
    const bool failed = !save.Failed.isEmpty() && save.Failed.contains(job->ResumeFileName());
    // The record of a job no list on disk names yet goes after the list: a crash between
    // the two leaves a listed job without its record (which its start makes anew), never
    // a record no list names.
    if (job->DownloadState != mldsDownloadDone && (failed || !saved.RecordFits(*job))) {
      if (std::optional<TUltraDownloadSaver::TFile> record =
              job->RecordToSave(save.Record, failed)) {
        if (unlisted_.contains(job)) {
          save.Late.emplace_back();
          save.Late.back().first = job;
          save.Late.back().second = std::move(*record);
        } else {
          files.push_back(std::move(*record));
        }
      }
      if (job->IsActive())
        saved.RecordSettled = false;
      else
        saved.SettleRecord(*job);
    }
    if (!saved.EntryFits(*job)) {
      WriteJob(save.Job, job);
      // All of the job's bytes are buffered unless they outgrew the buffer.
      QByteArray bytes;
      if (save.Job.MemoryBlockCount() == 0) {
        bytes = save.Job.PendingMemory().toByteArray();
        save.Job.DropPendingMemory();
      } else {
        bytes = save.Job.TakeMemoryBlocks().Joined();
        save.Job.OpenForMemory();
      }
      saved.KeepEntry(*job, std::move(bytes));
    }
    save.Entries.push_back(saved.Entry);
    ++save.Next;
  }
  saver_->Save(std::move(files)); // now: a job's own save of its record drops them
  if (save.Next < save.Jobs.size()) {
    saveTimer_->start();
    return;
  }
  std::vector<TUltraDownloadSaver::TFile> list;
  list.push_back({save.FileName, ListBytes(save), true, nullptr});
  // Ahead of the records queued before it: a new job waits for the list, not for them.
  list.back().Ahead = true;
  // The held jobs start once the list is written, and the records kept for after it are
  // queued then: a list passed over for a later one is not written, while files queued
  // after it would be.
  list.back().Written = [target = target_ ? target_->Id() : Platform::TargetId(),
                         serial = save.Serial, onDisk = listOnDisk_,
                         saver = saver_.get()](bool ok) {
    if (ok)
      for (quint64 seen = *onDisk; seen < serial && !onDisk->compare_exchange_weak(seen, serial);)
        ;
    if (target)
      Platform::PostMessage(target, Ids().ListWritten, quintptr(serial),
                            ok ? 0 : std::max(1, saver->LastError()));
  };
  if (!save.Late.empty())
    late_[save.Serial] = std::move(save.Late);
  listSave_.reset();
  saveTimer_->stop();
  saver_->Save(std::move(list));
  FollowOn();
}

TUltraMemoryBlocks TUltraMultiDownloadMan::ListBytes(TListSave &save) {
  qint32 count = qint32(save.Jobs.size());
  for (size_t i = 0; !save.Freed.isEmpty() && i < save.Jobs.size(); ++i)
    count -= save.Freed.contains(save.Jobs[i]) ? 1 : 0;
  TUltraStream head;
  head.OpenForMemory();
  WriteListHead(head);
  head.WriteInteger(count);
  TUltraMemoryBlocks bytes = head.TakeMemoryBlocks();
  // A job freed after its bytes were made leaves them out.
  for (size_t i = 0; i < save.Jobs.size(); ++i)
    if (!save.Entries[i].isEmpty() && (save.Freed.isEmpty() || !save.Freed.contains(save.Jobs[i])))
      bytes.Append(std::move(save.Entries[i]));
  TUltraStream tail;
  tail.OpenForMemory();
  TUltraItemObject::SaveToStream(tail);
  const TUltraMemoryBlocks own = tail.TakeMemoryBlocks();
  for (const QByteArray &block : own.Blocks())
    bytes.Append(block);
  return bytes;
}

bool TUltraMultiDownloadMan::WaitForSaves() {
  // The save that waits for its moment is made now too.
  while (listSave_ || !nextSave_.isEmpty()) {
    if (!listSave_) {
      followTimer_->stop();
      BeginSave(std::exchange(nextSave_, QString()));
    }
    MakeSave(false);
  }
  if (!saver_)
    return true;
  const bool ok = saver_->Wait();
  // The lists are written: the records kept for after them go now, not when their report
  // comes.
  if (!late_.empty() && late_.begin()->first <= *listOnDisk_) {
    QueueLateRecords(*listOnDisk_);
    saver_->Wait();
  }
  return ok;
}

// The records kept for after the lists up to Serial, which is on disk, of the jobs that
// still wait for their start (a start makes and saves its own).
void TUltraMultiDownloadMan::QueueLateRecords(quint64 serial) {
  std::vector<TUltraDownloadSaver::TFile> files;
  for (auto it = late_.begin(); it != late_.end() && it->first <= serial; it = late_.erase(it))
    for (auto &[job, record] : it->second)
      if (WaitsForItsStart(job.Get(), items_.get()))
        files.push_back(std::move(record));
  if (saver_)
    saver_->Save(std::move(files));
}

bool TUltraMultiDownloadMan::SaveToFile(const QString &fileName) {
  return SaveInBackground(fileName) && WaitForSaves();
}

// A record kept for after its list is dropped as one queued is.
void TUltraMultiDownloadMan::RecordTakenOver(const QString &name) {
  if (name.isEmpty())
    return;
  // The record on disk is another writer's now: the job's next save makes it again.
  if (const QString final = UltraDownloadFiles::FinalNameOfRecord(name); !final.isEmpty())
    if (const auto named = jobsNamed_.constFind(final); named != jobsNamed_.constEnd())
      for (const TUltraMultiDownloadItem *job : *named)
        if (const auto saved = saved_.find(job); saved != saved_.end())
          saved->RecordSettled = false;
  for (auto &[serial, records] : late_)
    std::erase_if(records, [&](const auto &late) { return late.second.Name == name; });
  if (saver_)
    saver_->Drop(name);
}

bool TUltraMultiDownloadMan::RecordToBeMade(const QString &name) const {
  const auto named = jobsNamed_.constFind(UltraDownloadFiles::FinalNameOfRecord(name));
  if (named == jobsNamed_.constEnd())
    return false;
  const bool failed = saver_ && saver_->FailedNames().contains(name);
  for (const TUltraMultiDownloadItem *job : *named) {
    if (job->Parent != items_.get() || job->DownloadState == mldsDownloadDone)
      continue;
    const auto saved = saved_.constFind(job);
    if (failed || saved == saved_.constEnd() || !saved->RecordFits(*job))
      return true;
  }
  return false;
}

void TUltraMultiDownloadMan::RecordRead(const TUltraMultiDownloadItem *job) {
  if (job->Parent == items_.get() && !job->IsActive())
    saved_[job].SettleRecord(*job);
}

bool TUltraMultiDownloadMan::RecordQueued(const QString &name) const {
  if (name.isEmpty())
    return false;
  // A list save waiting for its moment makes the record of every listed job that changed
  // since its record was last written or read, from the job as it is then; the record on
  // disk still stands for a job that did not (one loaded with the list, say, whose record
  // was not read: it is read now, and nothing of it is written again).
  if (!nextSave_.isEmpty() && RecordToBeMade(name))
    return true;
  for (const auto &[serial, records] : late_)
    for (const auto &late : records)
      if (late.second.Name == name)
        return true;
  return saver_ && saver_->Pending(name);
}

void TUltraMultiDownloadMan::WriteListHead(TUltraStream &stream) {
  stream.WriteInteger(kListVersion);
  stream.WriteInteger(MaxDownloadThreadCount);
  stream.WriteInteger(maxJobs_);
  stream.WriteInteger(MaxRetryCount);
  options_->SaveToStream(stream);
}

void TUltraMultiDownloadMan::WriteJob(TUltraStream &stream, TUltraMultiDownloadItem *job) {
  stream.WriteInteger(kJobVersion);
  stream.WriteString(job->GetFinalFileName());
  stream.WriteBoolean(job->Data != nullptr);
  if (job->Data && OnSaveUserData)
    OnSaveUserData(job, stream);
  stream.WriteInteger(job->SourceItemType());
  stream.WriteString(job->Title);
  stream.WriteString(job->P2P_TargetFileName());
  stream.WriteInt64(job->TargetFileSize);
}

void TUltraMultiDownloadMan::SaveToStream(TUltraStream &stream) {
  WriteListHead(stream);
  stream.WriteInteger(items_->Count());
  for (int i = 0; i < items_->Count(); ++i)
    WriteJob(stream, items_->GetItem(i));
  TUltraItemObject::SaveToStream(stream);
}

void TUltraMultiDownloadMan::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() == kListVersion) {
    MaxDownloadThreadCount = stream.ReadInteger();
    maxJobs_ = stream.ReadInteger(); // Options keep their own count
    MaxRetryCount = stream.ReadInteger();
    options_->LoadFromStream(stream);
  }
  items_->Clear();
  loading_ = true; // the jobs read are named on disk
  struct TLoaded {
    bool &loading;
    ~TLoaded() { loading = false; }
  } loaded{loading_};
  const qint32 count = stream.ReadInteger();
  std::vector<TUltraMultiDownloadItem *> loadedJobs;
  // The count comes from the file: the loop stops at its end and at damage, and a job of
  // an unknown version is damage (nothing after it can be read).
  for (qint32 i = 0; i < count && !stream.ReadPastEnd() && !stream.Damaged(); ++i) {
    const qint32 version = stream.ReadInteger();
    if (version < 1 || version > kJobVersion) {
      stream.MarkDamaged();
      break;
    }
    TUltraMultiDownloadItem *job = AddNewItem();
    loadedJobs.push_back(job);
    const QString name = stream.ReadString();
    if (!name.isEmpty())
      job->SetTargetPath(name);
    if (stream.ReadBoolean() && OnLoadUserData)
      OnLoadUserData(job, stream);
    if (version >= 2) {
      job->SetSourceItemType(stream.ReadInteger() == dsitP2P ? dsitP2P : dsitWeb);
      job->Title = stream.ReadString();
      job->SetP2PTargetFileName(stream.ReadString());
      const qint64 size = version == 2 ? stream.ReadInteger() : stream.ReadInt64();
      // The progress restored from the job's resume record fits the record's own size.
      if (job->DownSliceItems()->Count() == 0)
        job->TargetFileSize = size;
    }
  }
  TUltraItemObject::LoadFromStream(stream);
  // The record on disk stands for each job read until the job changes: the record of a job
  // without a partial file is not read, and the list's save would otherwise replace every
  // one of them with the job's bare record.
  for (TUltraMultiDownloadItem *job : loadedJobs)
    if (job->Parent == items_.get())
      saved_[job].SettleRecord(*job);
}
