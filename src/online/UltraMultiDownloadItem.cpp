#include "online/UltraMultiDownloadItem.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "online/UltraDownloadWriter.h"
#include "online/UltraMultiDownloadMan.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint32 kRecordVersion = 2;
constexpr int kMaxProbeBatch = 5;
constexpr int kMaxUniqueTries = 1000;
constexpr qint64 kSlowCheckMs = 10000;
constexpr double kSlowBytesPerSecond = 10240.0;
const QString kPartialSuffix = QStringLiteral(".down");

std::atomic<bool> gRenameFailure{false};
std::function<void(const QString &)> gBeforeRename; // UI thread only

bool Exists(const QString &path) {
  struct stat st;
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool EndsWithPartialSuffix(const QString &path) {
  return path.endsWith(kPartialSuffix, Qt::CaseInsensitive);
}

// A path without "." or ".." components and with a file name.
bool AcceptablePath(const QString &path) {
  if (path.isEmpty() || path.endsWith(u'/') || path.contains(QChar(0)))
    return false;
  const QStringList parts = path.split(u'/');
  for (const QString &part : parts)
    if (part == u"." || part == u"..")
      return false;
  return !parts.last().isEmpty();
}

// The longest name a job's final file may have, in UTF-8 bytes: the longest file the job
// makes beside it is the record's temporary "<name>(NNNN).cfg.zyd-save-XXXXXX".
constexpr int kMaxNameBytes = 255 - int(sizeof("(NNNN).cfg.zyd-save-XXXXXX") - 1);

// A file name from any text (a web title): control characters and the characters a name
// cannot hold become blanks, blanks around it go; too long a name is shortened before its
// extension on a character boundary. Empty when no name is left (only dots, say).
QString ValidFileName(const QString &text) {
  QString name = text;
  for (QChar &c : name)
    if (c.category() == QChar::Other_Control)
      c = u' ';
  name = SanitizeFileName(name).trimmed();
  if (name.count(u'.') == name.size()) // "", "." and ".." name no file
    return {};
  if (name.toUtf8().size() <= kMaxNameBytes)
    return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  QString ext = dot > 0 ? name.mid(dot) : QString();
  if (ext.toUtf8().size() > 16)
    ext.clear();
  QString base = name.left(name.size() - ext.size());
  const int room = kMaxNameBytes - int(ext.toUtf8().size());
  while (!base.isEmpty() && base.toUtf8().size() > room)
    base.chop(base.back().isLowSurrogate() && base.size() > 1 ? 2 : 1);
  return base.trimmed() + ext;
}

// Renames without replacing an existing file.
bool RenameNoReplace(const QString &from, const QString &to) {
  if (gBeforeRename)
    gBeforeRename(to);
  if (gRenameFailure)
    return false;
  return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                     QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

// Replaces dest's children with copies of source's, in their order (a list's own Assign
// copies only the list's fields).
template <class T> void CopyChildren(const T &source, T &dest) {
  dest.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    auto copy = std::make_unique<T>(&dest);
    copy->Assign(*source.Items(i));
    dest.Add(copy);
  }
}

// Slices that can describe a file of Size bytes (none for an unknown size, below 0): each
// inside 0..Size and done no further than its own size, in ascending order without
// overlapping (so that no sum over them passes Size).
bool SlicesFit(const TUltraDownSliceItem &slices, qint64 size) {
  qint64 end = 0;
  for (int i = 0; i < slices.Count(); ++i) {
    const TUltraDownSliceItem *s = slices.GetItem(i);
    if (s->Size < 0 || s->Downloaded < 0 || s->Downloaded > s->Size || s->Start < end ||
        (i > 0 && s->Start == slices.GetItem(i - 1)->Start) || s->Start > size - s->Size)
      return false;
    end = s->Start + s->Size;
  }
  return true;
}

// The resume record is the job's own bookkeeping: it is deleted, never put in the trash.
void DeleteRecord(const QString &path) {
  if (!path.isEmpty())
    ::unlink(QFile::encodeName(path).constData());
}

// A host as the size probe tells hosts apart: scheme, name and port.
QString HostKey(const TUltraDownloadFileItem &c) {
  const qsizetype colon = c.Url.indexOf(u"://");
  const QString scheme = colon > 0 ? c.Url.left(colon).toLower()
                         : c.Protocol == TUltraDownloadFileItem::dfpFtp ? QStringLiteral("ftp")
                                                                        : QStringLiteral("http");
  QString port = c.Port;
  if (port.isEmpty())
    port = scheme == u"https" ? QStringLiteral("443") : scheme == u"ftp" ? QStringLiteral("21")
                                                                           : QStringLiteral("80");
  return scheme + QStringLiteral("://") + c.HostName.toLower() + u':' + port;
}

} // namespace

TUltraMultiDownloadItem::TUltraMultiDownloadItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), urls_(std::make_unique<TUltraMultiDownloadUrlItem>()),
      slices_(std::make_unique<TUltraDownSliceItem>()),
      unused_(std::make_unique<TUltraDownSliceItem>()),
      fast_(std::make_unique<TUltraMultiDownloadHighSpeedUrl>()) {
  DownloadedTime = UltraNow();
  urls_->SetSorted(false);
  SetSorted(false);
}

TUltraMultiDownloadItem::~TUltraMultiDownloadItem() {
  urls_->Clear(); // the connections go before the rest of the job
  ClosePartial();
  JoinRetired();
  if (Man)
    Man->Unregister(this);
}

void TUltraMultiDownloadItem::SetWriteFailureForTesting(bool fail) {
  TUltraDownloadWriter::SetWriteFailureForTesting(fail);
}
void TUltraMultiDownloadItem::SetRenameFailureForTesting(bool fail) {
  gRenameFailure = fail;
}
void TUltraMultiDownloadItem::SetBeforeRenameForTesting(std::function<void(const QString &)> hook) {
  gBeforeRename = std::move(hook);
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

// Starts a mirror's data request where the job writes its next byte: the connection asks
// from RangeStart + ReceivedSize, the job writes at RangeStart + the bytes the mirror
// handed in, and a connection whose count came from elsewhere (a mirror read back from
// the record and never planned since, restarted by a message of before the restart) put
// its bytes at the wrong place.
static void StartDataAtWritePoint(TUltraMultiDownloadUrlItem *m) {
  m->Connection()->ReceivedSize = m->WrittenSize + m->QueuedSize;
  m->StartData();
}

// Starts a mirror's data request: at once when its connection is idle, else once the
// connection has closed. A mirror waiting for its close covers no range, so the direct
// start keeps a fresh plan's ranges with their own mirrors.
static void RestartMirror(TUltraMultiDownloadUrlItem *m) {
  const TUltraDownloadFileState state = m->Connection()->State;
  if (!m->RetryPending() && (state == dfsIdle || state == dfsDone)) {
    m->Continuation = nullptr;
    StartDataAtWritePoint(m);
    return;
  }
  m->Continuation = [m] {
    m->Continuation = nullptr;
    StartDataAtWritePoint(m);
  };
  m->StopMirror();
}

// ---- target ------------------------------------------------------------------------------

QString TUltraMultiDownloadItem::GetFinalFileName() const {
  QString name = SourceItemType == dsitP2P ? P2P_TargetFileName : targetPath_;
  if (EndsWithPartialSuffix(name))
    name.chop(kPartialSuffix.size());
  return name;
}

QString TUltraMultiDownloadItem::ResumeFileName() const {
  const QString final = GetFinalFileName();
  return final.isEmpty() ? QString() : final + QStringLiteral(".cfg");
}

bool TUltraMultiDownloadItem::PartialFileExists(const QString &name) {
  return Exists(name + kPartialSuffix);
}

void TUltraMultiDownloadItem::SetTargetPath(const QString &value) {
  SetTarget(value, false);
}

void TUltraMultiDownloadItem::SetTargetPath(const QString &folder, const QString &name) {
  const QString valid = ValidFileName(name);
  SetTarget(valid.isEmpty() || folder.isEmpty() ? QString() : folder + u'/' + valid, true);
}

// An existing path is the finished file of a job of the records; a new download never
// takes one.
void TUltraMultiDownloadItem::SetTarget(const QString &value, bool isNew) {
  newJob_ = isNew;
  SetTargetPathLocked(QString());
  if (!AcceptablePath(value))
    return;
  QString path = QDir::cleanPath(value);
  const QFileInfo info(path);
  const QString fileName = isNew ? ValidFileName(info.fileName()) : info.fileName();
  if (fileName.isEmpty())
    return;
  if (Title.isEmpty()) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    Title = dot > 0 ? fileName.left(dot) : fileName;
  }
  // A new job's existing partial file is its own, to resume; any other existing file is
  // taken.
  const bool named = Exists(path) && (!isNew || EndsWithPartialSuffix(path));
  if (!named && !DownloadContinued) {
    const QString folder = info.path();
    path = (folder == u"." && !value.startsWith(u"./") ? QString() : folder + u'/') +
           SanitizeFileName(fileName);
    for (int i = 0; i < kMaxUniqueTries; ++i) {
      if (!(Man && Man->IndexOfFinalName(path, this) >= 0) && !Exists(path))
        break;
      const QString next = TUltraMultiDownloadMan::NextFreeName(path);
      if (next.isEmpty())
        break;
      path = next;
    }
  }
  if (!named && !EndsWithPartialSuffix(path))
    path += kPartialSuffix;
  SetTargetPathLocked(path);
  if (Exists(targetPath_) && Exists(ResumeFileName())) {
    LoadResumeFile();
    DownloadContinued = true;
  } else if (!Exists(targetPath_)) {
    slices_->Clear();
  }
}

// ---- state and notices -------------------------------------------------------------------

bool TUltraMultiDownloadItem::IsActive() const {
  return DownloadState == mldsRequiring || DownloadState == mldsDownloading ||
         DownloadState == mldsDownloadPause;
}

void TUltraMultiDownloadItem::SetState(TUltraMultiDownloadState state) {
  DownloadState = state;
  Notice(0, state);
}

void TUltraMultiDownloadItem::Post(int index, TUltraMultiDownloadUrlItem *mirror) {
  if (Man)
    Man->PostInner(this, index, mirror ? mirror->ItemId : 0);
}

void TUltraMultiDownloadItem::Notice(int index, qintptr param) {
  if (Man)
    Man->PostNotice(this, index, param);
}

static void StartWaitingOf(TUltraMultiDownloadMan *man) {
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
  default:
    break;
  }
}

void TUltraMultiDownloadItem::RecountDownloaded() {
  qint64 sum = 0;
  for (int i = 0; i < slices_->Count(); ++i)
    sum += slices_->GetItem(i)->Downloaded;
  DownloadedSize = sum;
}

void TUltraMultiDownloadItem::RebuildUnused() {
  unused_->Clear();
  for (int i = 0; i < slices_->Count(); ++i) {
    const TUltraDownSliceItem *s = slices_->GetItem(i);
    if (s->Downloaded < s->Size)
      unused_->AddRange(s->Start + s->Downloaded, s->Size - s->Downloaded, 1);
  }
  // An unused slice is (Start, length in Downloaded); AddRange took 1 as its Size.
}

// ---- start -------------------------------------------------------------------------------

void TUltraMultiDownloadItem::Start() {
  OptimizeCount = 0;
  singleSource_ = false;
  badUrls_.clear();
  noRangeUrls_.clear();
  const QString final = GetFinalFileName();
  // Only a job of the records finds its own finished file; a new download's name was free
  // when it was given, and a file that appeared since is not the job's (the finish takes
  // the next free name).
  if (!newJob_ && !final.isEmpty() && Exists(final)) {
    DeleteRecord(ResumeFileName());
    SetState(mldsDownloadDone);
    Notice(1, 0);
    return;
  }
  MaxDownSpeed = 0;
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
  SetState(mldsDownloadFailed);
  Notice(2, 0);
  StartWaitingOfMan();
}

void TUltraMultiDownloadItem::BeginRequiring(bool nextBatch) {
  closing_ = inSize_ = inMirrorDone_ = writeFailed_ = false;
  if (!nextBatch)
    sizeAsked_.clear();
  SetState(mldsRequiring);
  if (!Man || UrlCount() == 0 || targetPath_.isEmpty()) {
    SetState(mldsDownloadFailed);
    Notice(2, 0);
    StartWaitingOfMan();
    return;
  }
  SpeedChecksOn();
  usedUrlCount_ = qMin(UrlCount(), Man->MaxDownloadThreadCount);
  DownloadingUrlCount = nextSpareUrl_ = usedUrlCount_;
  const QFileInfo target(targetPath_);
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
    return;
  }
  DownloadContinued = false;
  DownloadedSize = 0;
  slowBaseTick_ = UltraTickCount();
  slowBaseSize_ = 0;
  // A batch asks up to five mirrors not asked before, one per host; a mirror skipped for
  // its host comes in a later batch, so the job fails for want of a size only once every
  // mirror was asked.
  probeBatch_.clear();
  QSet<QString> hosts;
  for (int i = 0; i < UrlCount() && probeBatch_.size() < kMaxProbeBatch; ++i) {
    if (sizeAsked_.contains(i))
      continue;
    TUltraDownloadFileItem *c = Mirror(i)->Connection();
    c->SetURL(Mirror(i)->Url);
    const QString host = HostKey(*c);
    if (hosts.contains(host))
      continue;
    hosts.insert(host);
    sizeAsked_.insert(i);
    probeBatch_.append(i);
    Mirror(i)->RetryCount = 0;
    Mirror(i)->StartSize();
  }
  if (probeBatch_.isEmpty()) // nobody left to ask for the size
    Fail();
}

// Another mirror of the size batch than M may still answer.
bool TUltraMultiDownloadItem::BatchPending(const TUltraMultiDownloadUrlItem *m) const {
  for (int i : probeBatch_) {
    const TUltraMultiDownloadUrlItem *other = i < UrlCount() ? Mirror(i) : nullptr;
    if (other && other != m && other->RetryCount < Man->MaxRetryCount &&
        (other->Connection()->IsBusy() || other->RetryPending() || other->Continuation))
      return true;
  }
  return false;
}

// Decided: a size answer without a size retries the mirror with a data request whose
// header answers again; when no mirror of the batch can give one, the next batch is asked,
// and once every mirror was asked the job fails.
void TUltraMultiDownloadItem::SizeRule(TUltraMultiDownloadUrlItem *m) {
  if (Closed || closing_ || inSize_ || DownloadState != mldsRequiring)
    return;
  inSize_ = true;
  TUltraDownloadFileItem *c = m->Connection();
  if (c->ContentSize <= 0) {
    m->RetryCount += 1;
    if (m->RetryCount < Man->MaxRetryCount) {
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
    } else if (!BatchPending(m)) {
      inSize_ = false;
      BeginRequiring(true);
      return;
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
    SaveResumeFile(); // on the writer, behind the new partial file's creation
}

// ---- downloading -------------------------------------------------------------------------

bool TUltraMultiDownloadItem::OpenPartial(bool fresh) {
  JoinRetired(); // the last writer of the file is done with it
  std::lock_guard lock(fileMutex_);
  if (fd_ >= 0)
    return true;
  const QByteArray name = QFile::encodeName(targetPath_);
  if (fresh) {
    // A fresh partial file is made anew: whatever stands at its name (a link too, which
    // unlink does not follow) goes, and the new file is created exclusively.
    ::unlink(name.constData());
    fd_ = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::ftruncate(fd_, 1) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  } else {
    fd_ = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd_ >= 0)
    writer_ = std::make_unique<TUltraDownloadWriter>(fd_, Man ? Man->InnerPoster(this, imWritten)
                                                              : std::function<void()>());
  return fd_ >= 0;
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
  JoinRetired();
  std::unique_ptr<TUltraDownloadWriter> writer = std::move(writer_);
  {
    std::lock_guard lock(fileMutex_); // no reader uses the descriptor from here on
    if (fd_ >= 0 && !writer)
      ::close(fd_);
    fd_ = -1;
  }
  if (writer) {
    writer->Retire();
    retired_ = std::move(writer);
  }
}

// Waits for the writer of the last closed partial file and takes its record results.
void TUltraMultiDownloadItem::JoinRetired() {
  if (!retired_)
    return;
  retired_->Join();
  for (const TUltraDownloadWriter::TResult &r : retired_->Take())
    if (r.Record)
      RecordSaved(r.Ok);
  retired_.reset();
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
  if (DownloadContinued && slices_->Count() > 0) {
    RebuildUnused();
    if (unused_->Count() == 0) {
      SetState(mldsDownloadDone);
      CloseConnections();
      Post(imFinish, nullptr);
      return;
    }
  }
  const bool fresh = !(DownloadContinued && slices_->Count() > 0 && Exists(targetPath_));
  if (!OpenPartial(fresh)) {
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
    RestartMirror(m);
  }
  Closed = false;
  SetState(mldsDownloading);
  lastProgressTick_ = lastSlowCheck_ = UltraTickCount();
}

void TUltraMultiDownloadItem::PlanSlices() {
  int n = DownloadingUrlCount;
  if (n <= 0)
    return;
  const bool resumed = DownloadContinued && slices_->Count() > 0;
  qint64 part = TargetFileSize / n;
  qint64 rest = TargetFileSize % n;
  if (PlayDirectly && n > 2 && !resumed && DownPlayDirectlyPartSize * n <= TargetFileSize) {
    part = DownPlayDirectlyPartSize;
    rest = TargetFileSize - part * n;
  }
  if (!resumed) {
    slices_->Clear();
    slices_->Size = TargetFileSize;
  }
  const QFileInfo target(targetPath_);
  qint64 offset = 0;
  for (int i = 0; i < n; ++i) {
    qint64 start = offset, length = 0;
    if (resumed) {
      if (i >= unused_->Count()) {
        n = DownloadingUrlCount = usedUrlCount_ = nextSpareUrl_ = i;
        break;
      }
      start = unused_->GetItem(i)->Start;
      length = unused_->GetItem(i)->Downloaded;
    } else {
      length = i == n - 1 ? part + rest : part;
      slices_->AddRange(start, 0, length);
    }
    TUltraDownloadFileItem *c = Mirror(i)->Connection();
    c->ReceivedSize = 0;
    c->RangeStart = start;
    c->RangeSize = length;
    c->RangeEnd = start + length;
    c->LocalPath = target.path() + u'/';
    c->LocalFileName = target.fileName();
    offset = start + length;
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
  if (closing_ || writeFailed_ || DownloadState != mldsDownloading || !writer_)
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
  writer_->Write(m->ItemId, m->RangeEpoch, offset, c->LastBuffer, length);
}

// Counts what the writer wrote, in the order the blocks were handed in. A failed or short
// write counts nothing (the writer skips every write after it, so no later block grows a
// slice over the hole) and stops the job as a spent retry does (after this report, since
// the stop may free mirrors).
void TUltraMultiDownloadItem::ApplyWritten() {
  if (!writer_)
    return;
  bool counted = false, flushed = false, flushOk = false;
  TUltraMultiDownloadUrlItem *last = nullptr;
  for (const TUltraDownloadWriter::TResult &r : writer_->Take()) {
    if (r.Record) {
      RecordSaved(r.Ok);
      if (r.Tag == kFinishRecord) {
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
      if (!writeFailed_)
        Post(imWriteFailed, nullptr);
      writeFailed_ = true;
      continue;
    }
    if (current)
      m->WrittenSize += r.Length;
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
  if (counted && DownloadState == mldsDownloading && SlicesFull())
    Post(imMirrorDone, last ? last : Mirror(0));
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
    FinishFlushed(flushOk);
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

bool TUltraMultiDownloadItem::SlicesFull() const {
  for (int i = 0; i < slices_->Count(); ++i)
    if (slices_->GetItem(i)->Downloaded < slices_->GetItem(i)->Size)
      return false;
  return true;
}

// Waits for the blocks the writer holds and counts them.
void TUltraMultiDownloadItem::Drain() {
  if (!writer_)
    return;
  writer_->WaitIdle();
  ApplyWritten();
}

void TUltraMultiDownloadItem::MirrorDoneRule(TUltraMultiDownloadUrlItem *m) {
  if (Closed || inMirrorDone_ || closing_ || DownloadState != mldsDownloading)
    return;
  RebuildUnused();
  bool finished = unused_->Count() == 0;
  if (!finished && m->QueuedSize > 0) {
    doneWaiting_.insert(m->ItemId); // its range is not free before its blocks are counted
    return;
  }
  inMirrorDone_ = true;
  bool allDone = true;
  for (int i = 0; i < usedUrlCount_ && allDone; ++i)
    allDone = Mirror(i)->Connection()->State == dfsDone && Mirror(i)->QueuedSize == 0;
  bool handed = false;
  if (!finished) {
    for (int u = 0; u < unused_->Count() && !handed; ++u) {
      const qint64 s = unused_->GetItem(u)->Start;
      const qint64 l = unused_->GetItem(u)->Downloaded;
      bool covered = false;
      for (int i = 0; i < usedUrlCount_ && !covered; ++i) {
        // A mirror whose restart waits for its close counts as busy with its range.
        const TUltraDownloadFileItem *c = Mirror(i)->Connection();
        covered = (c->IsBusy() || Mirror(i)->Continuation || Mirror(i)->QueuedSize > 0) &&
                  !(c->RangeEnd < s || s + l < c->RangeStart);
      }
      if (covered)
        continue;
      TUltraDownloadFileItem *c = m->Connection();
      c->ReceivedSize = 0;
      c->RangeStart = s;
      c->RangeSize = l;
      c->RangeEnd = s + l;
      NewRange(m);
      RestartMirror(m);
      unused_->Delete(u);
      handed = true;
    }
    if (!handed)
      finished = allDone;
  }
  inMirrorDone_ = false;
  if (finished) {
    SetState(mldsDownloadDone);
    Post(imFinish, nullptr);
  } else if (!handed) {
    Reassign(m);
  }
}

void TUltraMultiDownloadItem::Reassign(TUltraMultiDownloadUrlItem *f) {
  if (badUrls_.contains(f->Url) || singleSource_)
    return;
  TUltraMultiDownloadUrlItem *candidate = nullptr;
  for (int i = 0; i < usedUrlCount_ && !candidate; ++i) {
    TUltraMultiDownloadUrlItem *m = Mirror(i);
    if (m != f && m->Url.compare(f->Url, Qt::CaseInsensitive) != 0 &&
        m->Connection()->State == dfsFailed)
      candidate = m;
  }
  for (int i = 0; i < usedUrlCount_ && !candidate; ++i) {
    TUltraMultiDownloadUrlItem *m = Mirror(i);
    if (m == f || m->Url.compare(f->Url, Qt::CaseInsensitive) == 0 || !m->Connection()->IsBusy())
      continue;
    m->UpdateSpeed(); // the slowest busy one, the earlier on a tie
    if (!candidate || m->Speed < candidate->Speed)
      candidate = m;
  }
  if (!candidate)
    return;
  f->UpdateSpeed();
  const QString url = f->Url;
  const float speed = f->Speed;
  candidate->Url = url;
  candidate->Connection()->SetURL(url);
  candidate->Connection()->Speed = 0;
  candidate->Continuation = [this, candidate, url, speed] {
    candidate->Continuation = nullptr;
    bool listed = false;
    for (int i = 0; i < fast_->Count(); ++i)
      listed |= fast_->GetItem(i)->Url == url;
    if (!listed)
      fast_->AddUrl(url, speed);
    StartDataAtWritePoint(candidate);
  };
  candidate->StopMirror();
}

// A mirror whose answer came from another file (another size) keeps that URL no longer;
// one whose source ignores ranges marks it, and when every source does, one connection
// fetches the file from byte 0.
void TUltraMultiDownloadItem::MirrorFailedRule(TUltraMultiDownloadUrlItem *m) {
  if (Closed || closing_)
    return;
  // The report comes a retry delay after the failure. A mirror restarted, stopped or moved
  // to another address since then has left that failure: its connection's flags and range
  // belong to its request of now (judged by them, the address it moved to was taken for
  // one that ignores ranges).
  if (m->Connection()->State != dfsFailed)
    return;
  if (DownloadState == mldsRequiring) {
    if (!BatchPending(m)) {
      BeginRequiring(true); // the next batch, or the failure once every mirror was asked
      if (Man)
        Man->UpdateSpeedTimer();
    }
    return;
  }
  const TUltraDownloadFileItem *failed = m->Connection();
  if (failed->RangeEnd <= failed->RangeStart)
    return; // a mirror without a range: its failure was of before the plan
  if (failed->SizeDiffers)
    badUrls_.insert(m->Url);
  if (failed->RangeIgnored)
    noRangeUrls_.insert(m->Url);
  if (!singleSource_ && EverySourceIgnoresRanges()) {
    OneSourceFromStart();
    return;
  }
  const bool bad = badUrls_.contains(m->Url);
  bool allDead = true;
  for (int i = 0; i < usedUrlCount_; ++i) {
    const TUltraDownloadFileItem *c = Mirror(i)->Connection();
    allDead &= !c->IsBusy() && c->State != dfsDone;
  }
  if (!allDead || bad) {
    while (nextSpareUrl_ < UrlCount() && badUrls_.contains(Mirror(nextSpareUrl_)->Url))
      ++nextSpareUrl_;
    if (nextSpareUrl_ < UrlCount()) {
      m->Url = Mirror(nextSpareUrl_++)->Url;
      RestartMirror(m);
      return;
    }
  }
  if (bad) {
    // No spare: the range stays with this mirror on the URL of another one.
    QString good;
    for (int i = 0; i < usedUrlCount_ && good.isEmpty(); ++i)
      if (!badUrls_.contains(Mirror(i)->Url))
        good = Mirror(i)->Url;
    if (good.isEmpty()) {
      Fail();
      return;
    }
    m->Url = good;
  }
  if (!allDead) {
    // No spare URL: a mirror that finished its range takes the failed one's rest. Left
    // alone, that rest waited for ever once every other mirror had finished.
    for (int i = 0; i < usedUrlCount_; ++i) {
      TUltraMultiDownloadUrlItem *done = Mirror(i);
      if (done != m && done->Connection()->State == dfsDone && !done->Continuation &&
          done->QueuedSize == 0) {
        Post(imMirrorDone, done);
        break;
      }
    }
    return;
  }
  if (singleSource_) { // a source without ranges can only start again from byte 0
    Drain();
    m->Connection()->ReceivedSize = 0;
    NewRange(m);
  }
  m->RetryCount += 1;
  if (m->RetryCount < (Man ? Man->MaxRetryCount : 3))
    RestartMirror(m);
  else
    Fail();
}

bool TUltraMultiDownloadItem::EverySourceIgnoresRanges() const {
  bool any = false;
  for (int i = 0; i < UrlCount(); ++i) {
    const QString &url = Mirror(i)->Url;
    if (!noRangeUrls_.contains(url) && !badUrls_.contains(url))
      return false;
    any |= !badUrls_.contains(url);
  }
  return any;
}

// Every source answers a range with the whole file: the plan becomes one slice, fetched by
// the first mirror from byte 0 on the first such URL; the other mirrors stop.
void TUltraMultiDownloadItem::OneSourceFromStart() {
  Drain(); // no block of the old plan is counted into the new one
  QString url;
  for (int i = 0; i < UrlCount() && url.isEmpty(); ++i)
    if (!badUrls_.contains(Mirror(i)->Url))
      url = Mirror(i)->Url;
  DebugTrace(QStringLiteral("TUltraMultiDownloadItem: no source of %1 serves byte ranges; one "
                            "connection fetches it from byte 0 from %2")
                 .arg(GetFinalFileName(), url));
  singleSource_ = true;
  for (int i = 1; i < UrlCount(); ++i) {
    Mirror(i)->Continuation = nullptr;
    Mirror(i)->StopMirror();
  }
  slices_->Clear();
  slices_->AddRange(0, 0, TargetFileSize);
  unused_->Clear();
  RecountDownloaded();
  usedUrlCount_ = DownloadingUrlCount = 1;
  nextSpareUrl_ = UrlCount();
  TUltraMultiDownloadUrlItem *first = Mirror(0);
  first->Url = url;
  first->RetryCount = 0;
  TUltraDownloadFileItem *c = first->Connection();
  c->ReceivedSize = 0;
  c->RangeStart = 0;
  c->RangeSize = c->RangeEnd = TargetFileSize;
  NewRange(first);
  RestartMirror(first);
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
      urls_->LastId = qMax(urls_->LastId, Mirror(i)->ItemId);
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
  DownloadState = mldsReady;
  if (Man)
    Man->UpdateSpeedTimer();
}

// A waiting job leaves the queue: left waiting, the next end of another job would start
// it although it was stopped. The owner's stop handler may free the job, so nothing of
// the job is used after it.
void TUltraMultiDownloadItem::Stop() {
  SpeedChecksOff();
  TUltraMultiDownloadMan *const man = Man;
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
  LastSpeedNotifyTickCount = lastSlowCheck_ = UltraTickCount();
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
  if (now - lastSlowCheck_ <= kSlowCheckMs)
    return;
  SlowCheck();
  lastSlowCheck_ = now;
}

void TUltraMultiDownloadItem::SlowCheck() {
  if (OptimizeCount >= MaxOptimizeCount) {
    if (OnNotifyDownloadSlowly)
      OnNotifyDownloadSlowly(this);
    return;
  }
  const qint64 now = UltraTickCount();
  const bool slow =
      IsActive() && now != slowBaseTick_ &&
      double(DownloadedSize - slowBaseSize_) / (double(now - slowBaseTick_) / 1000.0) <
          kSlowBytesPerSecond;
  if (slow) {
    PlayDirectly = false;
    OptimizeCount += 1;
    Post(imRestart, nullptr);
  } else {
    slowBaseTick_ = now;
    slowBaseSize_ = DownloadedSize;
  }
}

void TUltraMultiDownloadItem::Restart() {
  if (!IsActive())
    return; // stopped or ended meanwhile
  restarting_ = true;
  Halt(); // saves the record
  JoinRetired();
  if (recordSaved_) // else the file on disk is older than the job
    LoadResumeFile();
  BeginRequiring(false);
  slowBaseTick_ = UltraTickCount();
  slowBaseSize_ = DownloadedSize;
  if (Man)
    Man->UpdateSpeedTimer();
  restarting_ = false;
}

bool TUltraMultiDownloadItem::DeleteFiles(bool toRecycleBin) {
  Drain();        // a finish waiting for its flush ends first
  ClosePartial(); // no writer touches the files from here on
  JoinRetired();
  const int options = toRecycleBin ? 1 | 2 | 4 : 1 | 4;
  if (DownloadedSize < TargetFileSize || DownloadedSize < 1 || TargetFileSize < 1) {
    const bool both = Exists(ResumeFileName()) && Exists(targetPath_);
    DeleteRecord(ResumeFileName());
    if (Exists(targetPath_))
      TUltraShell::DeleteToRecycleBin(nullptr, targetPath_, options);
    return both;
  }
  if (Exists(targetPath_))
    TUltraShell::DeleteToRecycleBin(nullptr, targetPath_, options);
  return false;
}

// The record that tells the file complete is saved on the writer, behind every block it
// holds and after their sync; the rest of the finish follows it (FinishFlushed).
void TUltraMultiDownloadItem::Finish() {
  if (finishing_)
    return;
  CloseConnections();
  finishing_ = true;
  const bool queued = writer_ != nullptr;
  const bool ok = WriteRecord(kFinishRecord);
  if (!queued || !ok)
    FinishFlushed(ok);
}

// The record goes only after the rename: a failed rename keeps the partial file and its
// record (saved as complete), so a later Start can still finish it. A failed sync or
// record save fails the job: the data may not be on disk.
void TUltraMultiDownloadItem::FinishFlushed(bool ok) {
  finishing_ = false;
  ClosePartial(); // nothing was handed in after the record
  JoinRetired();
  const QString record = ResumeFileName();
  if (ok && EndsWithPartialSuffix(targetPath_)) {
    QString final = GetFinalFileName();
    if (Exists(final))
      final = TUltraMultiDownloadMan::NextFreeName(final);
    ok = !final.isEmpty() && RenameTargetLocked(final);
    if (!ok && !final.isEmpty() && errno == EEXIST) { // appeared meanwhile
      final = TUltraMultiDownloadMan::NextFreeName(final);
      ok = !final.isEmpty() && RenameTargetLocked(final);
    }
  }
  SpeedChecksOff();
  if (!ok) {
    SetState(mldsDownloadFailed);
    Notice(2, 0);
    StartWaitingOfMan();
    return;
  }
  DeleteRecord(record);
  unused_->Clear();
  DownloadedTime = UltraNow();
  Notice(1, 0);
  StartWaitingOfMan();
}

bool TUltraMultiDownloadItem::RenameTargetFile(const QString &newName) {
  if (DownloadState != mldsDownloadDone || !Exists(targetPath_) || !AcceptablePath(newName))
    return false;
  return RenameTargetLocked(newName);
}

// Decided: the speed covers the time since the last notice, not the nominal interval.
void TUltraMultiDownloadItem::CheckSpeed() {
  const qint64 now = UltraTickCount();
  const qint64 elapsed = now - LastSpeedNotifyTickCount;
  if (!SpeedChecked || elapsed < NotifySpeedTickCount || elapsed <= 0)
    return;
  DownloadSpeed = float(double(BytesBetweenCheckSpeed) * 1000.0 / double(elapsed));
  MaxDownSpeed = qMax(MaxDownSpeed, DownloadSpeed);
  Notice(3, 0);
  LastSpeedNotifyTickCount = now;
  BytesBetweenCheckSpeed = 0;
}

// ---- reading -----------------------------------------------------------------------------

qint64 TUltraMultiDownloadItem::ReadData(char *buffer, qint64 offset, qint64 count) {
  if (count <= 0 || offset < 0)
    return 0;
  // Another thread may read: only what fileMutex_ guards is used here (the open partial
  // file, else the name), never the job's state.
  std::lock_guard lock(fileMutex_);
  int fd = fd_;
  const bool own = fd < 0;
  if (own)
    fd = ::open(QFile::encodeName(targetPath_).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  const ssize_t n = ::pread(fd, buffer, size_t(count), offset);
  if (own)
    ::close(fd);
  return n > 0 ? qint64(n) : 0;
}

void TUltraMultiDownloadItem::SetTargetPathLocked(const QString &path) {
  std::lock_guard lock(fileMutex_);
  targetPath_ = path;
}

// A reader by name (ReadData) sees the file under its old or its new name, never neither.
bool TUltraMultiDownloadItem::RenameTargetLocked(const QString &name) {
  std::lock_guard lock(fileMutex_);
  if (!RenameNoReplace(targetPath_, name))
    return false;
  targetPath_ = name;
  return true;
}

qint64 TUltraMultiDownloadItem::GetContiguousSize() const {
  if (slices_->Count() == 0)
    return 0;
  qint64 size = slices_->GetItem(0)->Start;
  for (int i = 0; i < slices_->Count(); ++i) {
    const TUltraDownSliceItem *s = slices_->GetItem(i);
    size += s->Downloaded;
    const TUltraDownSliceItem *next = slices_->GetItem(i + 1);
    if (next && s->Start + s->Downloaded < next->Start)
      break;
  }
  return size;
}

// ---- storage -----------------------------------------------------------------------------

void TUltraMultiDownloadItem::SaveRecord(TUltraStream &stream) {
  stream.WriteInteger(kRecordVersion);
  stream.WriteString(targetPath_);
  stream.WriteInt64(TargetFileSize);
  stream.WriteString(Title);
  stream.WriteDateTime(DownloadedTime);
  urls_->SaveToStream(stream);
  slices_->Size = TargetFileSize;
  slices_->SaveToStream(stream);
}

void TUltraMultiDownloadItem::LoadRecord(TUltraStream &stream) {
  const qint32 version = stream.ReadInteger();
  if (version == 1 || version == 2) {
    const QString path = stream.ReadString();
    SetTargetPathLocked(AcceptablePath(path) ? QDir::cleanPath(path) : QString());
    TargetFileSize = version == 1 ? stream.ReadInteger() : stream.ReadInt64();
    Title = stream.ReadString();
    DownloadedTime = stream.ReadDateTime();
    urls_->Clear();
    urls_->LoadFromStream(stream);
    for (int i = 0; i < UrlCount(); ++i)
      Bind(Mirror(i));
    slices_->LoadFromStream(stream);
    if (!SlicesFit(*slices_, TargetFileSize))
      stream.MarkDamaged();
  }
  if (stream.Damaged() || stream.ReadPastEnd()) {
    // Nothing in a damaged record tells for sure which bytes the partial file holds.
    slices_->Clear();
    TargetFileSize = 0;
  }
  RecountDownloaded();
}

bool TUltraMultiDownloadItem::SaveResumeFile() {
  return WriteRecord(0);
}

// While the partial file is open, the record goes to its writer, which publishes it after
// the file's data reached the disk (a failure comes back through RecordSaved); else it is
// written here, after the last writer of the file is done.
bool TUltraMultiDownloadItem::WriteRecord(int tag) {
  const QString name = ResumeFileName();
  if (name.isEmpty())
    return false;
  if (!writer_)
    JoinRetired();
  auto stream = std::make_shared<TUltraStream>();
  if (!stream->OpenForWrite(name)) { // makes the folder
    RecordSaved(false);
    return false;
  }
  SaveRecord(*stream);
  if (writer_) {
    writer_->SaveRecord(tag, [stream] { return stream->Commit(); });
    return true;
  }
  RecordSaved(stream->Commit());
  return recordSaved_;
}

// A damaged record is moved aside as every damaged file is; the job keeps its target and
// no progress.
bool TUltraMultiDownloadItem::LoadResumeFile() {
  JoinRetired();
  const QString name = ResumeFileName();
  if (name.isEmpty() || !Exists(name))
    return false;
  const QString target = targetPath_;
  bool damaged = false;
  {
    TUltraStream stream;
    if (!stream.OpenForRead(name))
      return false;
    LoadRecord(stream);
    damaged = UltraWholeFileDamaged(stream);
  }
  if (!damaged)
    return true;
  SetTargetPathLocked(target);
  UltraMoveDamagedFileAside(name);
  return false;
}

void TUltraMultiDownloadItem::SaveToStream(TUltraStream &stream) {
  SaveRecord(stream);
  TUltraItemObject::SaveToStream(stream);
}

void TUltraMultiDownloadItem::LoadFromStream(TUltraStream &stream) {
  LoadRecord(stream);
  TUltraItemObject::LoadFromStream(stream);
}

void TUltraMultiDownloadItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *target = dynamic_cast<TUltraMultiDownloadItem *>(&dest);
  if (!target)
    return;
  target->Title = Title;
  target->SetTarget(targetPath_, newJob_);
  target->TargetFileSize = TargetFileSize;
  target->SpeedChecked = SpeedChecked;
  target->NotifySpeedTickCount = NotifySpeedTickCount;
  target->DownloadContinued = DownloadContinued;
  target->DownloadedTime = DownloadedTime;
  target->urls_->Assign(*urls_);
  CopyChildren(*urls_, *target->urls_);
  for (int i = 0; i < target->UrlCount(); ++i)
    target->Bind(target->Mirror(i));
  target->slices_->Assign(*slices_);
  CopyChildren(*slices_, *target->slices_);
  target->MaxOptimizeCount = MaxOptimizeCount;
  target->SourceItemType = SourceItemType;
  target->P2PTask = P2PTask;
  target->P2PRecord = P2PRecord;
  target->RecountDownloaded();
}
