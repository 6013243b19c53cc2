/*
 * Keeps the reasons that failed download jobs carry in a file, and sets them back on those jobs at
 * the start. Current gathers them from the download manager's list, keyed by final file name, and
 * Read parses the file into the same hash. written_ holds what is on disk, so WriteNow touches the
 * file only when the two differ. Changed starts a zero-interval single-shot timer, and Stop writes
 * once more and then bars every later write.
 */
#include "app/ZydFailedJobs.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"
#include "online/download/UltraMultiDownloadMan.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

constexpr qint32 kVersion = 1;

} // namespace

TZydFailedJobs::TZydFailedJobs(TUltraMultiDownloadMan &man, QString file)
    : man_(man), file_(std::move(file)) {
  // Restarting the active timer in Changed merges every change of one event-loop turn into a
  // single WriteNow.
  next_.setSingleShot(true);
  next_.setInterval(0);
  QObject::connect(&next_, &QTimer::timeout, [this] { WriteNow(); });
}

TZydFailedJobs::TFailures TZydFailedJobs::Current() const {
  TFailures failures;
  const TUltraMultiDownloadItem *list = man_.ItemList();
  for (int i = 0; i < list->Count(); ++i) {
    const TUltraMultiDownloadItem *job = list->GetItem(i);
    if (job->DownloadState != mldsDownloadFailed || job->FailReason == TUltraDownloadFailure::None)
      continue;
    // The final name is the key Restore matches on, so a job without one is left out; of two jobs
    // with the same name, the later one's entry stays.
    if (const QString name = job->GetFinalFileName(); !name.isEmpty())
      failures.insert(name, {job->FailReason, job->FailStatus});
  }
  return failures;
}

TZydFailedJobs::TFailures TZydFailedJobs::Read() const {
  TFailures failures;
  if (!QFileInfo::exists(file_))
    return failures;
  TUltraStream stream;
  try {
    if (!stream.OpenForRead(file_))
      return failures;
  } catch (const EUltraException &e) {
    DebugTrace(QStringLiteral("TZydFailedJobs: %1 not read: %2").arg(file_, e.Message()));
    return failures;
  }
  if (stream.ReadInteger() != kVersion)
    return failures;
  // The count is a hint: an entry takes at least 12 bytes.
  const qint64 count = std::min<qint64>(stream.ReadInteger(), stream.BytesLeft() / 12);
  // For example, a count of 1000 with 60 bytes left reads at most 5 entries.
  for (qint64 i = 0; i < count; ++i) {
    const QString name = stream.ReadString();
    const qint32 reason = stream.ReadInteger();
    const qint32 status = stream.ReadInteger();
    if (stream.Damaged() || stream.ReadPastEnd())
      break;
    // A reason that is None or above NoAnswer is skipped, but the entries after it are still read.
    if (reason > qint32(TUltraDownloadFailure::None) &&
        reason <= qint32(TUltraDownloadFailure::NoAnswer))
      failures.insert(name, {TUltraDownloadFailure(reason), status});
  }
  return failures;
}

void TZydFailedJobs::Restore() {
  written_ = Read();
  TUltraMultiDownloadItem *list = man_.ItemList();
  for (int i = 0; i < list->Count(); ++i) {
    TUltraMultiDownloadItem *job = list->GetItem(i);
    const auto found = written_.constFind(job->GetFinalFileName());
    // Only a Ready job is failed again; a job in any other state keeps that state.
    if (found == written_.cend() || job->DownloadState != mldsReady)
      continue;
    job->FailReason = found->first;
    job->FailStatus = found->second;
    job->DownloadState = mldsDownloadFailed;
  }
  // Entries of jobs the list no longer holds go at the next write.
  Changed();
}

void TZydFailedJobs::Changed() {
  if (!stopped_)
    next_.start();
}

void TZydFailedJobs::Stop() {
  // WriteNow runs before stopped_ is set, because once stopped_ is set it returns at once.
  WriteNow();
  stopped_ = true;
}

void TZydFailedJobs::WriteNow() {
  next_.stop();
  if (stopped_)
    return;
  const TFailures failures = Current();
  if (failures == written_)
    return;
  if (failures.isEmpty()) {
    // When the file cannot be removed and still exists, written_ keeps the old set, so the next
    // WriteNow tries again.
    if (QFile::remove(file_) || !QFileInfo::exists(file_))
      written_.clear();
    return;
  }
  QStringList names = failures.keys();
  names.sort(); // the same failures make the same bytes
  TUltraStream stream;
  if (!stream.OpenForWrite(file_))
    return;
  stream.WriteInteger(kVersion);
  stream.WriteInteger(qint32(names.size()));
  for (const QString &name : std::as_const(names)) {
    stream.WriteString(name);
    stream.WriteInteger(qint32(failures[name].first));
    stream.WriteInteger(failures[name].second);
  }
  // A failed open or commit leaves written_ as it was, so the next WriteNow writes again.
  if (stream.Commit())
    written_ = failures;
}
