#include "app/ZydFinishedDeletes.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"
#include "app/ZydDownloads.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>

namespace {

// Whether anything is at the path; a dangling link counts, as the trash takes it too.
bool PathTaken(const QString &path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

TZydFinishedDeletes::TZydFinishedDeletes(TZydDownloads &downloads, TZydServices &services,
                                         QString listFile)
    : downloads_(downloads), services_(services), listFile_(std::move(listFile)) {
  next_.setSingleShot(true);
  next_.setInterval(0);
  QObject::connect(&next_, &QTimer::timeout, [this] { Slice(); });
  libraryLook_.setInterval(LibraryLookMs);
  QObject::connect(&libraryLook_, &QTimer::timeout, [this] { Settle(); });
}

void TZydFinishedDeletes::Delete(const QList<TVynLocalDownItemObject *> &entries) {
  for (TVynLocalDownItemObject *entry : entries) {
    if (!entry)
      continue;
    pending_.emplace_back().Bind(entry);
    listed_ << entry->DownloadItem()->GetFinalFileName();
  }
  if (pending_.empty())
    return;
  // Without the list on disk the delete still runs: a full disk is when a user most needs
  // the room, and a kill then can only leave a row whose file is in the trash.
  if (!WriteList())
    DebugTrace(QStringLiteral("TZydFinishedDeletes: %1 not written").arg(listFile_));
  if (!next_.isActive())
    Slice();
}

void TZydFinishedDeletes::Slice() {
  TVynLocalDownloadManager *catalog = downloads_.DownloadCatalog();
  TVynLocalDownItemObject *done = catalog->CompleteNode;
  QSet<QString> trashed;
  const qint64 start = UltraTickCount();
  do {
    TVynLocalDownItemObject *entry = pending_.front().Get();
    pending_.pop_front();
    if (!entry || !done || done->IndexOf(entry) < 0)
      continue;
    const QString file = entry->DownloadItem()->GetFinalFileName();
    if (!downloads_.TrashSongFile(file))
      continue;
    trashed.insert(file);
    libraryWaits_ = libraryWaits_ || downloads_.Library;
    // Dropping the library's songs ran other code: the entry is looked up again.
    if (const int index = done->IndexOf(entry); index >= 0)
      done->Delete(index);
    jobsDropped_ = downloads_.DropFinishedJobOf(file) || jobsDropped_;
    downloads_.RemoveEmptyArtistFolder(file);
  } while (!pending_.empty() && UltraTickCount() - start < SliceMs);
  // The queue is saved even when it held none of them: Now Playing's delete and ReSearch take
  // the entries out themselves before they hand the files over.
  services_.QueueCommands().RemoveFiles(trashed);
  queueChanged_ = queueChanged_ || !trashed.isEmpty();
  if (!pending_.empty()) {
    next_.start();
  } else {
    catalogSave_ = downloads_.SaveCatalogInBackground();
    if (std::exchange(queueChanged_, false))
      queueSave_ = services_.SaveQueueInBackground();
    // A finished job of the song that left the list before it (its removal was posted) may
    // still be named by the list on disk.
    listSave_ = std::max(listSave_, downloads_.LeftJobsList());
    if (std::exchange(jobsDropped_, false))
      listSave_ = std::max(listSave_, downloads_.SaveJobListInBackground());
  }
  emit downloads_.CatalogChanged();
}

void TZydFinishedDeletes::CatalogWritten(quint64 save) {
  if (catalogSave_ != 0 && save >= catalogSave_) {
    catalogSave_ = 0;
    Settle();
  }
}

void TZydFinishedDeletes::QueueWritten(quint64 save) {
  if (queueSave_ != 0 && save >= queueSave_) {
    queueSave_ = 0;
    Settle();
  }
}

void TZydFinishedDeletes::ListWritten(quint64 list) {
  if (listSave_ != 0 && list >= listSave_) {
    listSave_ = 0;
    Settle();
  }
}

void TZydFinishedDeletes::Settle() {
  if (libraryWaits_ && (!downloads_.Library || downloads_.Library->ChangesSaved()))
    libraryWaits_ = false;
  // Nothing tells of the library's saves: it is looked at until they are done.
  if (libraryWaits_ && !libraryLook_.isActive())
    libraryLook_.start();
  else if (!libraryWaits_)
    libraryLook_.stop();
  // A delete begun since names its files in the list too: the list waits for its saves.
  if (Busy() || jobsToSettle_ || queueToSettle_)
    return;
  listed_.clear();
  interrupted_.clear();
  QFile::remove(listFile_);
}

bool TZydFinishedDeletes::WriteList() {
  TUltraStream stream;
  if (!stream.OpenForWrite(listFile_))
    return false;
  stream.WriteInteger(qint32(listed_.size()));
  for (const QString &name : std::as_const(listed_))
    stream.WriteString(name);
  return stream.Commit();
}

QStringList TZydFinishedDeletes::ReadList() const {
  QStringList names;
  TUltraStream stream;
  try {
    if (!stream.OpenForRead(listFile_))
      return names;
  } catch (const EUltraException &e) {
    DebugTrace(QStringLiteral("TZydFinishedDeletes: %1 not read: %2").arg(listFile_, e.Message()));
    return names;
  }
  // The count is a hint: a String takes at least its 4-byte length.
  const qint64 count = std::min<qint64>(stream.ReadInteger(), stream.BytesLeft() / 4);
  for (qint64 i = 0; i < count && !stream.Damaged() && !stream.ReadPastEnd(); ++i)
    names << stream.ReadString();
  return names;
}

bool TZydFinishedDeletes::FinishInterrupted() {
  if (!QFileInfo::exists(listFile_))
    return false;
  // Kept, so that a delete begun before the start's repair ends names them again.
  listed_ = ReadList();
  for (const QString &name : std::as_const(listed_))
    if (!name.isEmpty() && !PathTaken(name))
      interrupted_.insert(name);
  jobsToSettle_ = queueToSettle_ = !interrupted_.isEmpty();
  TVynLocalDownItemObject *done = downloads_.DownloadCatalog()->CompleteNode;
  bool dropped = false;
  for (int i = done ? done->Count() - 1 : -1; i >= 0; --i)
    if (Deleted(done->GetItem(i)->DownloadItem()->GetFinalFileName())) {
      done->Delete(i);
      dropped = true;
    }
  // A catalog that cannot be written now is written by the retries.
  if (dropped && !downloads_.SaveCatalog())
    catalogSave_ = downloads_.SaveCatalogInBackground();
  Settle();
  return dropped;
}

void TZydFinishedDeletes::JobsSettled(quint64 list) {
  if (!jobsToSettle_)
    return;
  jobsToSettle_ = false;
  listSave_ = std::max(listSave_, list);
  if (IVynDownloadLibrary *library = downloads_.Library) {
    for (const QString &file : std::as_const(interrupted_))
      library->DropLibrarySongs(file, 0);
    libraryWaits_ = true;
  }
  Settle();
}

void TZydFinishedDeletes::SettleQueue() {
  if (!queueToSettle_)
    return;
  queueToSettle_ = false;
  if (services_.QueueCommands().RemoveFiles(interrupted_) > 0 && !services_.SaveQueue())
    queueSave_ = services_.SaveQueueInBackground();
  Settle();
}

void TZydFinishedDeletes::TakenAgain(const QString &file) {
  if (file.isEmpty() || !listed_.contains(file))
    return;
  // Once the list no longer names the file, no start drops the deleted song's entry or its
  // queue entries: what the delete saves without them reaches the disk first. Their reports
  // may settle the whole list meanwhile.
  if (catalogSave_ != 0 || !pending_.empty()) {
    downloads_.SaveCatalogInBackground();
    if (!downloads_.FinishCatalogSave())
      DebugTrace(
          QStringLiteral("TZydFinishedDeletes: the catalog without %1 not written").arg(file));
  }
  if ((queueSave_ != 0 || queueChanged_) && !services_.SaveQueue())
    DebugTrace(QStringLiteral("TZydFinishedDeletes: the queue without %1 not written").arg(file));
  if (listed_.removeAll(file) == 0)
    return;
  interrupted_.remove(file);
  if (listed_.isEmpty() ? !QFile::remove(listFile_) && QFileInfo::exists(listFile_) : !WriteList())
    DebugTrace(QStringLiteral("TZydFinishedDeletes: %1 still names %2").arg(listFile_, file));
}
