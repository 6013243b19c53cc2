// The job's state machine: its messages, the requiring phase, the downloading phase and its
// ends. The mirror rules are in UltraMultiDownloadMirrors.cpp; the target, files, reading
// and storage in UltraMultiDownloadStore.cpp; the finish's file work in UltraDownloadFinish.

#include "online/download/UltraMultiDownloadItem.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "online/download/UltraDownloadJobHost.h"
#include "online/download/UltraDownloadMirrorStart.h"
#include "online/download/UltraDownloadSlicePlan.h"
#include "online/download/UltraDownloadWriter.h"

#include <QFileInfo>
#include <cerrno>
#include <QSet>
#include <QTimer>

using UltraDownloadFiles::DeleteRecord;
using UltraDownloadFiles::Exists;

TUltraMultiDownloadItem::TUltraMultiDownloadItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), urls_(std::make_unique<TUltraMultiDownloadUrlItem>()),
      slices_(std::make_unique<TUltraDownSliceItem>()),
      unused_(std::make_unique<TUltraDownSliceItem>()),
      fast_(std::make_unique<TUltraMultiDownloadHighSpeedUrl>()),
      finish_(file_, {[this](int tag) { return WriteRecord(tag); }, [this] { ClosePartial(); },
                      [this] { return GetFinalFileName(); }, [this](bool done) { Finished(done); },
                      [this](const QString &name) { return FinalNameTaken(name); }}) {
  DownloadedTime = UltraNow();
  file_.OnRecordSaved = [this](bool ok) { RecordSaved(ok); };
  file_.OnPathChanged = [this] { FinalNameChanged(); };
  urls_->SetSorted(false);
  SetSorted(false);
}

TUltraMultiDownloadItem::~TUltraMultiDownloadItem() {
  urls_->Clear(); // the connections go before the rest of the job
  ClosePartial();
  file_.JoinRetired();
  if (Man)
    Man->Unregister(this);
}

void TUltraMultiDownloadItem::SetBeforeRenameForTesting(std::function<void(const QString &)> hook) {
  UltraDownloadFiles::SetBeforeRenameForTesting(std::move(hook));
}

TUltraMultiDownloadItem *TUltraMultiDownloadItem::GetItem(int index) const {
  return dynamic_cast<TUltraMultiDownloadItem *>(Items(index));
}

std::unique_ptr<TUltraLinkObject>
TUltraMultiDownloadItem::CreateItemByClassName(const QString &className) {
  return OnlyOf<TUltraMultiDownloadItem>(TUltraItemObject::CreateItemByClassName(className));
}

int TUltraMultiDownloadItem::IndexOfP2PTask(const TVynP2PTaskReference *task) const {
  for (int i = 0; task && i < Count(); ++i)
    if (GetItem(i) && GetItem(i)->P2PTask == task)
      return i;
  return -1;
}

TUltraMultiDownloadUrlItem *TUltraMultiDownloadItem::Mirror(int index) const {
  return static_cast<TUltraMultiDownloadUrlItem *>(urls_->Items(index));
}

void TUltraMultiDownloadItem::Bind(TUltraMultiDownloadUrlItem *m) {
  m->OnConnectionDone = [this](TUltraMultiDownloadUrlItem *mirror) { Post(imMirrorDone, mirror); };
  m->OnRetryDue = [this](TUltraMultiDownloadUrlItem *mirror) { Post(imMirrorFailed, mirror); };
  m->OnConnectionData = [this](TUltraMultiDownloadUrlItem *mirror) { DataRule(mirror); };
  m->OnSizeDone = [this](TUltraMultiDownloadUrlItem *mirror) { Post(imSizeDone, mirror); };
  m->JobActive = [this] { return IsActive(); };
}

TUltraMultiDownloadUrlItem *TUltraMultiDownloadItem::AddUrl(const QString &url) {
  auto mirror = std::make_unique<TUltraMultiDownloadUrlItem>(urls_.get());
  mirror->Url = url;
  mirror->Connection()->SetURL(url);
  Bind(mirror.get());
  TUltraMultiDownloadUrlItem *added = mirror.get();
  urls_->Add(mirror);
  return added;
}

// ---- state and notices -------------------------------------------------------------------

bool TUltraMultiDownloadItem::IsActive() const {
  return DownloadState == mldsRequiring || DownloadState == mldsDownloading ||
         DownloadState == mldsDownloadPause;
}

void TUltraMultiDownloadItem::SetState(TUltraMultiDownloadState state) {
  SetStateQuietly(state);
  Notice(0, state);
}

void TUltraMultiDownloadItem::SetStateQuietly(TUltraMultiDownloadState state) {
  DownloadState = state;
  if (Man)
    Man->StateSet(this);
}

void TUltraMultiDownloadItem::Post(int index, TUltraMultiDownloadUrlItem *mirror) {
  if (Man)
    Man->PostInner(this, index, mirror ? mirror->ItemId : 0);
}

void TUltraMultiDownloadItem::Notice(int index, qintptr param) {
  if (Man)
    Man->PostNotice(this, index, param);
}

static void StartWaitingOf(IUltraDownloadJobHost *man) {
  if (man) {
    man->StartWaiting();
    man->UpdateSpeedTimer();
  }
}

void TUltraMultiDownloadItem::StartWaitingOfMan() {
  StartWaitingOf(Man);
}

void TUltraMultiDownloadItem::HandleInner(int index, TUltraMultiDownloadUrlItem *mirror) {
  switch (index) {
  case imMirrorDone:
    if (mirror)
      MirrorDoneRule(mirror);
    break;
  case imMirrorFailed:
    if (mirror)
      MirrorFailedRule(mirror);
    break;
  case imSizeDone:
    if (mirror)
      SizeRule(mirror);
    break;
  case imWriteFailed:
    if (IsActive())
      Fail();
    break;
  case imWritten:
    ApplyWritten();
    break;
  case imRestart:
    Restart();
    break;
  case imFinish:
    Finish();
    break;
  case imPartialGone:
    if (IsActive() && !finish_.Waiting())
      StartAgainFromNothing();
    break;
  default:
    break;
  }
}

void TUltraMultiDownloadItem::RecountDownloaded() {
  DownloadedSize = UltraSlicePlan::Done(*slices_);
}

void TUltraMultiDownloadItem::RebuildUnused() {
  unused_->Clear();
  for (const TUltraByteRange &r : UltraSlicePlan::Missing(*slices_))
    unused_->AddRange(r.Start, r.Length, 1);
  // An unused slice is (Start, length in Downloaded); AddRange took 1 as its Size.
}

// ---- start -------------------------------------------------------------------------------

void TUltraMultiDownloadItem::Start() {
  if (finishing_ || IsActive())
    return; // running already, or its finish under way
  OptimizeCount = 0;
  FailReason = TUltraDownloadFailure::None;
  FailStatus = 0;
  sources_.Reset();
  const QString final = GetFinalFileName();
  // Only a job of the records finds its own finished file; a new download's name was free
  // when it was given, and a file that appeared since is not the job's (the finish takes
  // the next free name).
  if (!newJob_ && !final.isEmpty() && Exists(final) && !UltraDownloadFiles::IsFolder(final)) {
    TakeRecordOver(); // a save of the record a list save queued would bring it back
    DeleteRecord(ResumeFileName());
    SetState(mldsDownloadDone);
    Notice(1, 0);
    return;
  }
  MaxDownSpeed = 0;
  if (Man && Man->StartHeld(this)) {
    if (DownloadState != mldsWaiting)
      SetState(mldsWaiting);
    return;
  }
  if (Man && Man->ActiveCount() >= Man->MaxDownloadJobCount())
    SetState(mldsWaiting);
  else
    BeginRequiring(false);
  if (Man)
    Man->UpdateSpeedTimer();
}

void TUltraMultiDownloadItem::Fail() {
  Drain();
  SaveResumeFile();
  CloseConnections();
  ClosePartial();
  SpeedChecksOff();
  EndFailed();
}

// The user is told why: a disk's answer when one failed, else the servers'.
void TUltraMultiDownloadItem::EndFailed() {
  if (FailReason == TUltraDownloadFailure::None && writeError_ != 0) {
    FailForDisk(writeError_);
  } else if (FailReason == TUltraDownloadFailure::None) {
    FailReason = TUltraDownloadFailure::NoAnswer;
    for (int i = 0; i < UrlCount(); ++i) {
      const int status = Mirror(i)->Connection()->LastStatus;
      if (status == 0)
        continue;
      FailReason = TUltraDownloadFailure::ServerAnswer;
      FailStatus = status;
      if (status != 200 && status != 206)
        break; // a refusal tells more than an answer of another file
    }
  }
  SetState(mldsDownloadFailed);
  Notice(2, 0);
  StartWaitingOfMan();
}

void TUltraMultiDownloadItem::BeginRequiring(bool nextBatch) {
  closing_ = inSize_ = inMirrorDone_ = writeFailed_ = false;
  if (!nextBatch) {
    probe_.Reset();
    writeError_ = 0;
    for (int i = 0; i < UrlCount(); ++i)
      Mirror(i)->Connection()->LastStatus = 0;
  }
  SetState(mldsRequiring);
  if (!Man || UrlCount() == 0 || file_.Path().isEmpty()) {
    EndFailed();
    return;
  }
  // The folder may have gone since the job was added (a waiting job's, say): it is made
  // again, as the add made it.
  if (const int error = UltraDownloadFiles::MakeFolder(QFileInfo(file_.Path()).path())) {
    FailForDisk(error);
    EndFailed();
    return;
  }
  SpeedChecksOn();
  usedUrlCount_ = qMin(UrlCount(), Man->ConnectionsPerJob());
  DownloadingUrlCount = nextSpareUrl_ = usedUrlCount_;
  const QFileInfo target(file_.Path());
  for (int i = 0; i < usedUrlCount_; ++i) {
    TUltraDownloadFileItem *c = Mirror(i)->Connection();
    c->SetURL(Mirror(i)->Url);
    c->LocalPath = target.path() + u'/';
    c->LocalFileName = target.fileName();
    c->Options()->Assign(*Man->Options());
  }
  Closed = false;
  if (DownloadContinued && slices_->Count() > 0) {
    SetState(mldsDownloading);
    RecountDownloaded();
    StartDownloading();
    if (DownloadState == mldsDownloading && !DownloadContinued)
      SaveRunningRecord(); // begun anew: the old record no longer describes the file
    return;
  }
  DownloadContinued = false;
  DownloadedSize = 0;
  slow_.Rebase(UltraTickCount(), 0);
  const QList<int> &batch = probe_.NextBatch(*urls_, sources_);
  for (int i : batch) {
    if (!restarting_) // a restart keeps the tries each source has spent
      Mirror(i)->RetryCount = 0;
    Mirror(i)->StartSize();
  }
  if (batch.isEmpty()) // nobody left to ask for the size
    Fail();
}

// Decided: a size answer without a size retries the mirror with a data request whose
// header answers again: at once after the size request (a source may refuse HEAD alone, or
// answer it without a length), after the retry pause after a refused data request. A
// refusal for good spends the source. When no mirror of the batch can give a size, the
// next batch is asked, and once every mirror was asked the job fails.
void TUltraMultiDownloadItem::SizeRule(TUltraMultiDownloadUrlItem *m) {
  if (Closed || closing_ || inSize_ || DownloadState != mldsRequiring)
    return;
  inSize_ = true;
  TUltraDownloadFileItem *c = m->Connection();
  if (c->ContentSize <= 0) {
    const bool refusedAgain = c->State == dfsFailed && m->RetryCount > 0;
    sources_.Judge(m->Url, *c);
    m->RetryCount = sources_.Bad(m->Url) ? Man->RetriesPerSource() : m->RetryCount + 1;
    if (m->RetryCount < Man->RetriesPerSource()) {
      const auto retry = [this, m] {
        m->Continuation = [this, m] {
          m->Continuation = nullptr;
          // The whole file, so that the answer's length is the file's size (nothing of it
          // is written: the job plans no range before it has the size).
          TUltraDownloadFileItem *c = m->Connection();
          c->ReceivedSize = c->RangeStart = c->RangeEnd = 0;
          m->StartData();
          m->Connection()->OnHeaderDone = [this, m](TUltraDownloadFileItem *) {
            Post(imSizeDone, m);
          };
        };
        m->StopMirror();
      };
      if (refusedAgain) {
        m->StopMirror(); // the refusal's failure report waits no more
        m->RetryAfterPause(retry);
      } else {
        retry();
      }
    } else {
      m->StopMirror(); // spent: no retry of it is due any more
      if (!probe_.Pending(*urls_, m, Man->RetriesPerSource())) {
        inSize_ = false;
        BeginRequiring(true);
        return;
      }
    }
    inSize_ = false;
    return;
  }
  if (TargetFileSize <= 0)
    TargetFileSize = c->ContentSize;
  inSize_ = false;
  if (TargetFileSize <= 0)
    return;
  unused_->Clear();
  StartDownloading();
  if (DownloadState == mldsDownloading)
    SaveRunningRecord(); // on the writer, behind the new partial file's creation
}

// ---- downloading -------------------------------------------------------------------------

bool TUltraMultiDownloadItem::OpenPartial(bool fresh) {
  TakeRecordOver(); // the file's writer saves the record while it is open
  return file_.Open(fresh, Man ? Man->InnerPoster(this, imWritten) : std::function<void()>());
}

void TUltraMultiDownloadItem::ProgressNotice() {
  if (progressTimer_)
    progressTimer_->stop();
  lastProgressTick_ = UltraTickCount();
  Notice(4, qintptr(DownloadedSize));
}

// What the writer still holds is written before the file closes, but no longer counted:
// the callers that count drain it first. The writer finishes its queue (a record save with
// its syncs) and closes the file on its own thread; this thread does not wait for it.
void TUltraMultiDownloadItem::ClosePartial() {
  if (progressTimer_)
    progressTimer_->stop(); // no progress after the file closed
  doneWaiting_.clear();
  file_.Close();
}

// A record that could not be made durable is not taken as saved: the next save writes it
// again, and the finish fails.
void TUltraMultiDownloadItem::RecordSaved(bool ok) {
  if (!ok && recordSaved_)
    DebugTrace(QStringLiteral("TUltraMultiDownloadItem: the resume record %1 could not be saved")
                   .arg(ResumeFileName()));
  recordSaved_ = ok;
}

void TUltraMultiDownloadItem::StartDownloading() {
  slices_->Size = TargetFileSize;
  if (TargetFileSize < 1)
    return;
  if (DownloadContinued && slices_->Count() > 0 && !Exists(file_.Path())) {
    // The partial file is gone (removed by hand, say): the bytes the record counts are not
    // on disk, and the song is fetched again from its start.
    DownloadContinued = false;
    slices_->Clear();
    unused_->Clear();
    DownloadedSize = 0;
  }
  if (DownloadContinued && slices_->Count() > 0) {
    RebuildUnused();
    if (unused_->Count() == 0) {
      SetState(mldsDownloadDone);
      CloseConnections();
      finishing_ = true;
      Post(imFinish, nullptr);
      return;
    }
  }
  const bool fresh = !(DownloadContinued && slices_->Count() > 0 && Exists(file_.Path()));
  if (!OpenPartial(fresh)) {
    FailForDisk(file_.OpenError());
    Fail();
    return;
  }
  PlanSlices();
  for (int i = 0; i < UrlCount(); ++i) {
    TUltraMultiDownloadUrlItem *m = Mirror(i);
    m->Connection()->ExpectedTotal = TargetFileSize; // another file's answers are refused
    if (i >= usedUrlCount_) { // beyond the plan: no request, no range
      m->Continuation = nullptr;
      m->StopMirror();
      TUltraDownloadFileItem *c = m->Connection();
      c->ReceivedSize = c->RangeStart = c->RangeEnd = c->RangeSize = 0;
      NewRange(m);
      continue;
    }
    m->Connection()->ReceivedSize = 0;
    NewRange(m);
    if (!TakeGoodUrl(m)) { // a source that refused for good is asked nothing more
      Fail();
      return;
    }
    UltraRestartMirror(m);
  }
  Closed = false;
  SetState(mldsDownloading);
  lastProgressTick_ = lastRecordTick_ = UltraTickCount();
  slow_.Checked(lastProgressTick_);
}

void TUltraMultiDownloadItem::PlanSlices() {
  int n = DownloadingUrlCount;
  if (n <= 0)
    return;
  const bool resumed = DownloadContinued && slices_->Count() > 0;
  QList<TUltraByteRange> plan;
  if (resumed) {
    // The missing ranges, one per mirror; fewer ranges than mirrors leave the rest idle.
    for (int i = 0; i < n && i < unused_->Count(); ++i)
      plan.append({unused_->GetItem(i)->Start, unused_->GetItem(i)->Downloaded});
    if (plan.size() < n)
      n = DownloadingUrlCount = usedUrlCount_ = nextSpareUrl_ = int(plan.size());
  } else {
    plan = UltraSlicePlan::Split(TargetFileSize, n, PlayDirectly ? DownPlayDirectlyPartSize : 0);
    slices_->Clear();
    slices_->Size = TargetFileSize;
    for (const TUltraByteRange &r : plan)
      slices_->AddRange(r.Start, 0, r.Length);
  }
  const QFileInfo target(file_.Path());
  for (int i = 0; i < n; ++i) {
    TUltraDownloadFileItem *c = Mirror(i)->Connection();
    c->ReceivedSize = 0;
    c->RangeStart = plan[i].Start;
    c->RangeSize = plan[i].Length;
    c->RangeEnd = plan[i].End();
    c->LocalPath = target.path() + u'/';
    c->LocalFileName = target.fileName();
  }
}

void TUltraMultiDownloadItem::NewRange(TUltraMultiDownloadUrlItem *m) {
  m->WrittenSize = 0;
  m->QueuedSize = 0;
  m->RangeEpoch += 1;
}

TUltraMultiDownloadUrlItem *TUltraMultiDownloadItem::MirrorById(int id) const {
  for (int i = 0; i < UrlCount(); ++i)
    if (Mirror(i)->ItemId == id)
      return Mirror(i);
  return nullptr;
}

// The block goes to the writer at the offset after everything the mirror handed in before;
// it counts once the writer reports it (ApplyWritten).
void TUltraMultiDownloadItem::DataRule(TUltraMultiDownloadUrlItem *m) {
  // The size probe's data requests write nothing: only a downloading job plans ranges.
  if (closing_ || writeFailed_ || DownloadState != mldsDownloading || !file_.IsOpen())
    return;
  const TUltraDownloadFileItem *c = m->Connection();
  qint64 length = c->LastBufferSize;
  const qint64 offset = c->RangeStart + m->WrittenSize + m->QueuedSize;
  if (c->RangeEnd > 0 && offset >= c->RangeEnd)
    return;
  if (c->RangeEnd > 0)
    length = qMin(length, c->RangeEnd - offset);
  if (length < 1)
    return;
  m->QueuedSize += length;
  file_.Writer()->Write(m->ItemId, m->RangeEpoch, offset, c->LastBuffer, length);
}

// Counts what the writer wrote, in the order the blocks were handed in. A failed or short
// write counts nothing (the writer skips every write after it, so no later block grows a
// slice over the hole) and stops the job as a spent retry does (after this report, since
// the stop may free mirrors).
void TUltraMultiDownloadItem::ApplyWritten() {
  if (!file_.IsOpen())
    return;
  bool counted = false, flushed = false, flushOk = false, rangeDone = false;
  TUltraMultiDownloadUrlItem *last = nullptr;
  for (const TUltraDownloadWriter::TResult &r : file_.Writer()->Take()) {
    if (r.Record) {
      RecordSaved(r.Ok);
      if (r.Tag == TUltraDownloadFinish::RecordTag) {
        flushed = true;
        flushOk = r.Ok;
      }
      continue;
    }
    TUltraMultiDownloadUrlItem *m = MirrorById(r.Tag);
    const bool current = m && m->RangeEpoch == r.Epoch;
    if (current)
      m->QueuedSize -= r.Length;
    if (!r.Ok) {
      if (writeError_ == 0)
        writeError_ = r.Error;
      if (!writeFailed_)
        Post(imWriteFailed, nullptr);
      writeFailed_ = true;
      continue;
    }
    if (current) {
      m->WrittenSize += r.Length;
      const TUltraDownloadFileItem *c = m->Connection();
      rangeDone |= c->RangeEnd > 0 && c->RangeStart + m->WrittenSize >= c->RangeEnd;
    }
    const qint64 before = DownloadedSize;
    slices_->AddRange(r.Offset, r.Length, 0);
    BytesBetweenCheckSpeed += r.Length;
    RecountDownloaded();
    // A source that makes progress is not spent by its cuts; one that sends the same bytes
    // again after each cut makes none.
    if (current && DownloadedSize > before)
      m->RetryCount = 0;
    if (DownloadState == mldsDownloading)
      ProgressRule();
    counted = true;
    last = m ? m : last;
  }
  if (counted && DownloadState == mldsDownloading) {
    if (UltraSlicePlan::Full(*slices_))
      Post(imMirrorDone, last ? last : Mirror(0)); // the finish saves the record
    else if (rangeDone || UltraTickCount() - lastRecordTick_ >= RecordIntervalMs)
      SaveRunningRecord();
  }
  for (auto it = doneWaiting_.begin(); it != doneWaiting_.end();) {
    TUltraMultiDownloadUrlItem *m = MirrorById(*it);
    if (m && m->QueuedSize > 0) {
      ++it;
      continue;
    }
    if (m)
      Post(imMirrorDone, m);
    it = doneWaiting_.erase(it);
  }
  if (flushed)
    finish_.Flushed(flushOk);
}

// The record of what is counted now goes to the writer, which publishes it once those
// bytes are on disk; a save that still waits there is replaced by this one.
void TUltraMultiDownloadItem::SaveRunningRecord() {
  if (file_.IsOpen() && !Exists(file_.Path())) {
    Post(imPartialGone, nullptr); // the blocks go to a file nobody will find
    return;
  }
  lastRecordTick_ = UltraTickCount();
  SaveResumeFile();
}

void TUltraMultiDownloadItem::ProgressRule() {
  const qint64 now = UltraTickCount();
  if (lastProgressTick_ < 0 || now - lastProgressTick_ >= ProgressIntervalMs) {
    ProgressNotice();
  } else if (!progressTimer_ || !progressTimer_->isActive()) {
    // The bytes of a block between notices are announced once the interval is over, also
    // when no block follows (a stalled source): a reader waits for them.
    if (!progressTimer_) {
      progressTimer_ = std::make_unique<QTimer>();
      progressTimer_->setSingleShot(true);
      QObject::connect(progressTimer_.get(), &QTimer::timeout, [this] { ProgressNotice(); });
    }
    progressTimer_->start(int(ProgressIntervalMs - (now - lastProgressTick_)));
  }
}

// Waits for the blocks the writer holds and counts them.
void TUltraMultiDownloadItem::Drain() {
  if (!file_.IsOpen())
    return;
  file_.Writer()->WaitIdle();
  ApplyWritten();
}

// ---- ends --------------------------------------------------------------------------------

void TUltraMultiDownloadItem::CloseConnections() {
  if (closing_)
    return;
  closing_ = true;
  for (int i = 0; i < UrlCount(); ++i) {
    Mirror(i)->Continuation = nullptr;
    Mirror(i)->StopMirror();
  }
  Closed = true; // a stopped connection hands on no more blocks
  if (fast_->Count() > 0) {
    for (int f = 0; f < fast_->Count(); ++f)
      for (int i = UrlCount() - 1; i >= 0; --i)
        if (Mirror(i)->Url == fast_->GetItem(f)->Url)
          urls_->Delete(i);
    // A delete raises the ids of the mirrors after it, maybe to ids the inserts below
    // would give again; the job's messages find a mirror by its id.
    for (int i = 0; i < UrlCount(); ++i)
      urls_->SetLastId(qMax(urls_->LastId(), Mirror(i)->ItemId));
    for (int f = fast_->Count() - 1; f >= 0; --f) {
      auto mirror = std::make_unique<TUltraMultiDownloadUrlItem>(urls_.get());
      mirror->Url = fast_->GetItem(f)->Url;
      mirror->Connection()->SetURL(mirror->Url);
      Bind(mirror.get());
      urls_->Insert(0, mirror);
    }
    fast_->Clear();
  }
  closing_ = false;
}

void TUltraMultiDownloadItem::Pause() {
  if (DownloadState != mldsDownloadDone) {
    SetState(mldsDownloadBreak);
    RecountDownloaded();
    SaveResumeFile();
    DownloadContinued = true;
  }
  ClosePartial();
}

void TUltraMultiDownloadItem::Halt() {
  Drain();
  CloseConnections();
  Pause();
  SetStateQuietly(mldsReady);
  if (Man)
    Man->UpdateSpeedTimer();
}

// A waiting job leaves the queue: left waiting, the next end of another job would start
// it although it was stopped. The owner's stop handler may free the job, so nothing of
// the job is used after it.
void TUltraMultiDownloadItem::Stop() {
  SpeedChecksOff();
  IUltraDownloadJobHost *const man = Man;
  const bool restarting = restarting_;
  if (IsActive()) {
    Halt();
  } else {
    if (DownloadState == mldsWaiting)
      SetState(mldsReady);
    if (const TNotifyEvent onStop = OnStop)
      onStop(this);
  }
  if (!restarting)
    StartWaitingOf(man);
}

void TUltraMultiDownloadItem::SpeedChecksOn() {
  LastSpeedNotifyTickCount = UltraTickCount();
  DownloadSpeed = 0;
  SpeedMeasured = false;
  slow_.Checked(LastSpeedNotifyTickCount);
  SpeedChecked = true;
  if (!optimizeTimer_) {
    optimizeTimer_ = std::make_unique<QTimer>();
    QObject::connect(optimizeTimer_.get(), &QTimer::timeout, [this] { SlowTick(); });
  }
  optimizeTimer_->start(optimizeIntervalMs_);
}

void TUltraMultiDownloadItem::SpeedChecksOff() {
  SpeedChecked = false;
  if (optimizeTimer_)
    optimizeTimer_->stop();
}

void TUltraMultiDownloadItem::SlowTick() {
  const qint64 now = UltraTickCount();
  if (!slow_.CheckDue(now))
    return;
  SlowCheck();
  slow_.Checked(now);
}

void TUltraMultiDownloadItem::SlowCheck() {
  if (OptimizeCount >= MaxOptimizeCount) {
    if (OnNotifyDownloadSlowly)
      OnNotifyDownloadSlowly(this);
    return;
  }
  const qint64 now = UltraTickCount();
  if (IsActive() && slow_.Slow(now, DownloadedSize)) {
    PlayDirectly = false;
    OptimizeCount += 1;
    Post(imRestart, nullptr);
  } else {
    slow_.Rebase(now, DownloadedSize);
  }
}

void TUltraMultiDownloadItem::Restart() {
  if (!IsActive())
    return; // stopped or ended meanwhile
  // The mirrors read back below are new ones: each takes the tries its source spent, so the
  // count (and the pauses it sets) goes on across restarts. A failure still waiting out its
  // pause is a try spent too: the restart asks again at once.
  QList<std::pair<QString, qint32>> tries;
  for (int i = 0; i < UrlCount(); ++i) {
    const TUltraMultiDownloadUrlItem *m = Mirror(i);
    const bool failed = DownloadState == mldsDownloading && m->RetryPending() &&
                        m->Connection()->State == dfsFailed;
    tries.append({m->Url, m->RetryCount + (failed ? 1 : 0)});
  }
  restarting_ = true;
  Halt(); // saves the record
  file_.JoinRetired();
  if (recordSaved_) // else the file on disk is older than the job
    LoadResumeFile();
  for (int i = 0; i < UrlCount() && i < tries.size(); ++i)
    if (Mirror(i)->Url == tries[i].first)
      Mirror(i)->RetryCount = tries[i].second;
  BeginRequiring(false);
  slow_.Rebase(UltraTickCount(), DownloadedSize);
  if (Man)
    Man->UpdateSpeedTimer();
  restarting_ = false;
}

// The partial file went while the job ran: nothing it counts is on disk any more, and the
// song is fetched again into a new partial file (the folder made again when it went too).
void TUltraMultiDownloadItem::StartAgainFromNothing() {
  DebugTrace(QStringLiteral("TUltraMultiDownloadItem: the partial file %1 was removed; the "
                            "download starts again").arg(file_.Path()));
  restarting_ = true;
  Halt();
  file_.JoinRetired();
  DownloadContinued = false;
  slices_->Clear();
  unused_->Clear();
  DownloadedSize = 0;
  if (Man)
    Man->RecordTakenOver(ResumeFileName());
  UltraDownloadFiles::DeleteRecord(ResumeFileName()); // it counted the bytes that went
  BeginRequiring(false);
  slow_.Rebase(UltraTickCount(), 0);
  if (Man)
    Man->UpdateSpeedTimer();
  restarting_ = false;
}

void TUltraMultiDownloadItem::FailForDisk(int error) {
  FailReason = error == ENOSPC || error == EDQUOT || error == EFBIG
                   ? TUltraDownloadFailure::DiskFull
                   : TUltraDownloadFailure::FolderNotWritable;
}

// Every byte is written: the finish saves the record that tells the file complete and
// renames the file (UltraDownloadFinish.h), then ends the job (Finished).
void TUltraMultiDownloadItem::Finish() {
  if (finish_.Waiting())
    return;
  if (!file_.Path().isEmpty() && UltraDownloadFiles::EndsWithPartialSuffix(file_.Path()) &&
      !Exists(file_.Path())) {
    // Its bytes went with the partial file: no finish is under way any more, so the run that
    // fetches them again can be paused, deleted, and started again once it ends.
    finishing_ = false;
    StartAgainFromNothing();
    return;
  }
  CloseConnections();
  finish_.Start();
}

void TUltraMultiDownloadItem::Finished(bool done) {
  finishing_ = false;
  SpeedChecksOff();
  if (!done) {
    if (FailReason == TUltraDownloadFailure::None)
      FailForDisk(errno); // the record's sync or the rename
    EndFailed();
    return;
  }
  unused_->Clear();
  DownloadedTime = UltraNow();
  Notice(1, 0);
  StartWaitingOfMan();
}

// Decided: the speed covers the time since the last notice, not the nominal interval.
void TUltraMultiDownloadItem::CheckSpeed() {
  const qint64 now = UltraTickCount();
  const qint64 elapsed = now - LastSpeedNotifyTickCount;
  if (!SpeedChecked || elapsed < NotifySpeedTickCount || elapsed <= 0)
    return;
  DownloadSpeed = float(double(BytesBetweenCheckSpeed) * 1000.0 / double(elapsed));
  SpeedMeasured = true;
  MaxDownSpeed = qMax(MaxDownSpeed, DownloadSpeed);
  Notice(3, 0);
  LastSpeedNotifyTickCount = now;
  BytesBetweenCheckSpeed = 0;
}
