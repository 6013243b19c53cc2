#pragma once

// The delete of finished downloads the user chose, on every road that moves a finished
// download's file to the trash (TZydDownloads::DeleteFinished, DeleteCompletedFile: the
// finished list's Delete and ReSearch, Now Playing's delete with the file, buffer again and
// search again): each entry's file goes to the trash (TZydDownloads::TrashSongFile, its
// songs leaving the library) and the entry leaves the catalog, in slices of at most SliceMs
// of the core's clock on the window's thread, with CatalogChanged after each slice, so the
// finished list shrinks as the delete goes and the window answers between slices. The play
// queue's entries of a file that went leave it with the file (the queue stops only when it
// plays one), and a finished job of that file still waiting to leave the job list leaves it.
// A file that cannot go to the trash keeps its entry; an entry that went meanwhile is
// skipped. After the last slice the catalog, the queue (whenever a file went: the caller may
// have taken its entries out itself) and the job list (when a job left) are saved off this
// thread; a list without the finished jobs that left before (TZydDownloads::LeftJobsList)
// is waited for as well.
//
// A kill in the middle: before the first file of a delete moves, the final names of every
// file chosen are on disk in "LocalDownDeletes.dat" beside the catalog (a TUltraStream: an
// Integer count, then that many Strings), and the file goes once the catalog, queue and job
// lists saved after the last slice are on disk and the library holds no change that is not
// (it saves itself on its own time: the delete looks every LibraryLookMs; a failed write
// keeps the file until a retry succeeds). At the start, for a name it holds whose file is
// gone (the delete had moved the file), the catalog entry is dropped and the catalog saved
// (FinishInterrupted), the listed job of that song and its library songs go (StartUp:
// Deleted, JobsSettled) and the loaded play queue's entries of it leave the queue, which is
// saved (SettleQueue); the file goes once each is on disk. A name whose file is still there
// keeps its row: the delete had not reached it. So after a kill every chosen song is either
// gone with its file in the trash (no entry, no job, no queue entry of it left to bring it
// back) or still listed with its file.
//
// The user's later download of a file the list names wins (TakenAgain): a new job of that
// file, or a finish of it, takes the name out of the list (rewritten at once, before a job
// list naming the new job can be), once the catalog and the queue without the deleted
// song's entries are on disk, so that no start drops the new job. Left to the library's
// own save: a kill before it keeps the deleted song's library songs of that file.
//
// UI thread only.

#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>

class TVynLocalDownItemObject;
class TZydDownloads;
class TZydServices;

class TZydFinishedDeletes {
public:
  static constexpr qint64 SliceMs = 8;
  static constexpr int LibraryLookMs = 1000;

  TZydFinishedDeletes(TZydDownloads &downloads, TZydServices &services, QString listFile);

  // Queues the entries, in this order, behind those queued before, and runs the first slice
  // now, the others in later turns of the event loop.
  void Delete(const QList<TVynLocalDownItemObject *> &entries);
  // Whether entries wait for their slice, or a save made after the last slice is not on
  // disk yet (the library's: until it holds no change that is not on disk).
  bool Busy() const {
    return !pending_.empty() || catalogSave_ || queueSave_ || listSave_ || libraryWaits_;
  }

  // ---- the start's repair after a kill (above) ----
  // The catalog's part, when the catalog is read; true when an entry was dropped.
  bool FinishInterrupted();
  // File is the song of a delete the kill interrupted, moved to the trash: the listed job of
  // it leaves the list.
  bool Deleted(const QString &file) const { return interrupted_.contains(file); }
  // The job list's part is done; List: the job list save that holds it (0: none was due).
  // The library's songs of the deleted files leave it too (the library is loaded by then).
  void JobsSettled(quint64 list);
  // The play queue's part, once the queue is loaded.
  void SettleQueue();

  // File is a new job's, or a finishing job's: when the list names it, the catalog and the
  // queue saves of the delete are made and written now, and the name leaves the list (on
  // disk when this returns, but for a failed write).
  void TakenAgain(const QString &file);

  // Catalog save Save, play queue save Save, job list List is on disk.
  void CatalogWritten(quint64 save);
  void QueueWritten(quint64 save);
  void ListWritten(quint64 list);

  static QString ListName() { return QStringLiteral("LocalDownDeletes.dat"); }

private:
  void Slice();
  // The names of the files of every delete whose saves are not all on disk yet.
  bool WriteList();
  QStringList ReadList() const;
  // The list of names goes once nothing it guards waits any more.
  void Settle();

  TZydDownloads &downloads_;
  TZydServices &services_;
  const QString listFile_;
  std::deque<TUltraBoundPtr<TVynLocalDownItemObject>> pending_;
  QStringList listed_;
  QTimer next_;
  // What the slices of the delete under way changed, saved after its last slice.
  bool queueChanged_ = false, jobsDropped_ = false;
  // The saves made after the last slice, each until it is on disk; 0: none waited for.
  quint64 catalogSave_ = 0, queueSave_ = 0, listSave_ = 0;
  // Songs left the library: until its changes are on disk, looked at by LibraryLook.
  bool libraryWaits_ = false;
  QTimer libraryLook_;
  // The songs of a delete a kill interrupted, and the parts of the start not yet done.
  QSet<QString> interrupted_;
  bool jobsToSettle_ = false, queueToSettle_ = false;
};
