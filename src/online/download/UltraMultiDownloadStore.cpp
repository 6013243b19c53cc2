// The download job's target (its names), its files (rename, delete), reading from its
// partial file, and its storage: the resume record and the job's block inside another file.

#include "online/download/UltraMultiDownloadItem.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/System/UltraShell.h"
#include "online/download/UltraDownloadJobHost.h"
#include "online/download/UltraDownloadResumeRecord.h"
#include "online/download/UltraDownloadSlicePlan.h"
#include "online/download/UltraDownloadWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

using UltraDownloadFiles::AcceptablePath;
using UltraDownloadFiles::DeleteRecord;
using UltraDownloadFiles::EndsWithPartialSuffix;
using UltraDownloadFiles::Exists;
using UltraDownloadFiles::IsFolder;
using UltraDownloadFiles::PartialSuffix;
using UltraDownloadFiles::ValidFileName;

namespace {

constexpr int kMaxUniqueTries = 1000;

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

} // namespace

// ---- target ------------------------------------------------------------------------------

QString TUltraMultiDownloadItem::GetFinalFileName() const {
  QString name = sourceItemType_ == dsitP2P ? p2pTargetFileName_ : file_.Path();
  if (EndsWithPartialSuffix(name))
    name.chop(PartialSuffix.size());
  return name;
}

void TUltraMultiDownloadItem::SetSourceItemType(TUltraMultiDownloadSourceItemType value) {
  sourceItemType_ = value;
  FinalNameChanged();
}

void TUltraMultiDownloadItem::SetP2PTargetFileName(const QString &value) {
  p2pTargetFileName_ = value;
  FinalNameChanged();
}

bool TUltraMultiDownloadItem::FinalNameTaken(const QString &name) const {
  return Man && Man->IndexOfFinalName(name, this) >= 0;
}

void TUltraMultiDownloadItem::FinalNameChanged() {
  handedRecord_.clear();
  if (Man)
    Man->FinalNameChanged(this);
}

QString TUltraMultiDownloadItem::ResumeFileName() const {
  return UltraDownloadFiles::RecordName(GetFinalFileName());
}

bool TUltraMultiDownloadItem::PartialFileExists(const QString &name) {
  return Exists(name + PartialSuffix);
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
  file_.SetPath(QString());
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
  // taken. A folder is no file of a job: its name is taken.
  const bool named = Exists(path) && !IsFolder(path) && (!isNew || EndsWithPartialSuffix(path));
  if (!named && !DownloadContinued) {
    const QString folder = info.path();
    path = (folder == u"." && !value.startsWith(u"./") ? QString() : folder + u'/') +
           SanitizeFileName(fileName);
    for (int i = 0; i < kMaxUniqueTries; ++i) {
      if (!FinalNameTaken(path) && !Exists(path))
        break;
      // The next free name another job has not taken either: the number of a name another
      // job holds would come again and again.
      const QString next = UltraDownloadFiles::NextFreeName(
          path, [this](const QString &name) { return FinalNameTaken(name); });
      if (next.isEmpty())
        break;
      path = next;
    }
  }
  if (!named && !EndsWithPartialSuffix(path))
    path += PartialSuffix;
  file_.SetPath(path);
  if (Exists(file_.Path()) && Exists(ResumeFileName())) {
    LoadResumeFile();
    DownloadContinued = true;
  } else if (!Exists(file_.Path())) {
    slices_->Clear();
  }
}

// ---- files ------------------------------------------------------------------------------

bool TUltraMultiDownloadItem::RenameTargetFile(const QString &newName) {
  if (DownloadState != mldsDownloadDone || !Exists(file_.Path()) || !AcceptablePath(newName))
    return false;
  return file_.Rename(newName);
}

bool TUltraMultiDownloadItem::DeleteFiles(bool toRecycleBin) {
  Drain();        // a finish waiting for its flush ends first
  ClosePartial(); // no writer touches the files from here on
  file_.JoinRetired();
  const int options = toRecycleBin ? 1 | 2 | 4 : 1 | 4;
  if (DownloadedSize < TargetFileSize || DownloadedSize < 1 || TargetFileSize < 1) {
    TakeRecordOver();
    const bool both = Exists(ResumeFileName()) && Exists(file_.Path());
    DeleteRecord(ResumeFileName());
    if (Exists(file_.Path()))
      TUltraShell::DeleteToRecycleBin(nullptr, file_.Path(), options);
    return both;
  }
  if (Exists(file_.Path()))
    TUltraShell::DeleteToRecycleBin(nullptr, file_.Path(), options);
  return false;
}

// ---- reading -----------------------------------------------------------------------------

// Another thread may read: only the .down file is used, never the job's state.
qint64 TUltraMultiDownloadItem::ReadData(char *buffer, qint64 offset, qint64 count) {
  return file_.Read(buffer, offset, count);
}

qint64 TUltraMultiDownloadItem::GetContiguousSize() const {
  return UltraSlicePlan::Contiguous(*slices_);
}

// ---- storage -----------------------------------------------------------------------------

void TUltraMultiDownloadItem::SaveRecord(TUltraStream &stream) {
  const TUltraDownloadResumeRecord record{file_.Path(), TargetFileSize, Title, DownloadedTime};
  record.Write(stream, *urls_, *slices_);
}

void TUltraMultiDownloadItem::LoadRecord(TUltraStream &stream) {
  TUltraDownloadResumeRecord record;
  if (record.Read(stream, *urls_, *slices_)) {
    file_.SetPath(AcceptablePath(record.TargetPath) ? QDir::cleanPath(record.TargetPath)
                                                    : QString());
    TargetFileSize = record.TargetFileSize;
    Title = record.Title;
    DownloadedTime = record.DownloadedTime;
    for (int i = 0; i < UrlCount(); ++i)
      Bind(Mirror(i));
  }
  if (stream.Damaged() || stream.ReadPastEnd()) {
    // Nothing in a damaged record tells for sure which bytes the .down file holds.
    slices_->Clear();
    TargetFileSize = 0;
  }
  RecountDownloaded();
}

bool TUltraMultiDownloadItem::SaveResumeFile() {
  return WriteRecord(0);
}

std::optional<TUltraDownloadSaver::TFile> TUltraMultiDownloadItem::RecordToSave(TUltraStream &stream,
                                                                             bool all) {
  if (file_.IsOpen()) {
    SaveResumeFile();
    return std::nullopt;
  }
  const QString name = ResumeFileName();
  if (name.isEmpty())
    return std::nullopt;
  file_.JoinRetired(); // the closed file's writer saves no record after this one
  stream.OpenForMemory();
  SaveRecord(stream);
  TUltraMemoryBlocks bytes = stream.TakeMemoryBlocks();
  QCryptographicHash digest(QCryptographicHash::Blake2b_160);
  for (const QByteArray &block : bytes.Blocks())
    digest.addData(block);
  if (!all && digest.resultView() == handedRecord_)
    return std::nullopt;
  handedRecord_ = digest.result();
  return TUltraDownloadSaver::TFile{name, std::move(bytes), false, nullptr};
}

// The record is written here or by the partial file's writer from now on.
void TUltraMultiDownloadItem::TakeRecordOver() {
  handedRecord_.clear();
  if (Man)
    Man->RecordTakenOver(ResumeFileName());
}

// While the .down file is open, the record goes to its writer, which publishes it after
// the file's data reached the disk (a failure comes back through RecordSaved); else it is
// written here, after the last writer of the file is done.
bool TUltraMultiDownloadItem::WriteRecord(int tag) {
  const QString name = ResumeFileName();
  if (name.isEmpty())
    return false;
  TakeRecordOver();
  if (!file_.IsOpen())
    file_.JoinRetired();
  // A folder that went meanwhile is made as the job makes it (for the user, under the
  // user's own mask), not as the stream makes the program's own.
  auto stream = std::make_shared<TUltraStream>();
  if (UltraDownloadFiles::MakeFolder(QFileInfo(name).path()) != 0 || !stream->OpenForWrite(name)) {
    RecordSaved(false);
    return false;
  }
  SaveRecord(*stream);
  if (file_.IsOpen()) {
    file_.Writer()->SaveRecord(tag, [stream] { return stream->Commit(); });
    return true;
  }
  RecordSaved(stream->Commit());
  return recordSaved_;
}

// A damaged record is moved aside as every damaged file is; the job keeps its target and
// no progress.
bool TUltraMultiDownloadItem::LoadResumeFile() {
  if (finishing_ || IsActive())
    return true; // the job holds more than any record on disk
  file_.JoinRetired();
  const QString name = ResumeFileName();
  if (Man && Man->RecordQueued(name))
    return true;
  if (name.isEmpty() || !Exists(name))
    return false;
  const QString target = file_.Path();
  bool damaged = false;
  {
    TUltraStream stream;
    if (!stream.OpenForRead(name))
      return false;
    LoadRecord(stream);
    damaged = UltraWholeFileDamaged(stream);
  }
  if (!damaged) {
    if (Man)
      Man->RecordRead(this);
    return true;
  }
  file_.SetPath(target);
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
  target->Data = Data;
  target->Title = Title;
  target->SetTarget(file_.Path(), newJob_);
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
  target->SetSourceItemType(sourceItemType_);
  target->P2PTask = P2PTask;
  target->P2PRecord = P2PRecord;
  target->RecountDownloaded();
}
