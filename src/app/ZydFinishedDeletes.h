#pragma once

// The delete of finished downloads the user chose (TZydDownloads::DeleteFinished): each
// entry's file goes to the trash (TZydDownloads::TrashSongFile, its songs leaving the
// library) and the entry leaves the catalog, in slices of at most SliceMs of the core's
// clock on the window's thread, with CatalogChanged after each slice, so the finished list
// shrinks as the delete goes and the window answers between slices. A file that cannot go
// to the trash keeps its entry; an entry that went meanwhile is skipped. After the last
// slice the catalog is saved off this thread (TZydDownloads::SaveCatalogInBackground).
//
// A kill in the middle: before the first file of a delete moves, the final names of every
// file chosen are on disk in "LocalDownDeletes.dat" beside the catalog (a TUltraStream: an
// Integer count, then that many Strings), and the file goes once a catalog saved after the
// last slice is on disk (CatalogWritten; a failed write keeps it until a retry succeeds). At the start (FinishInterrupted), an entry it names whose file is
// gone is dropped and the catalog saved: the delete had moved the file and not yet saved
// the catalog. One whose file is still there keeps its row: the delete had not reached it.
// So after a kill every chosen row is either gone with its file in the trash or still
// listed with its file.
//
// UI thread only.

#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>

class TVynLocalDownItemObject;
class TZydDownloads;

class TZydFinishedDeletes {
public:
  static constexpr qint64 SliceMs = 8;

  TZydFinishedDeletes(TZydDownloads &downloads, QString listFile);

  // Queues the entries, in this order, behind those queued before, and runs the first slice
  // now, the others in later turns of the event loop.
  void Delete(const QList<TVynLocalDownItemObject *> &entries);
  // Whether entries wait for their slice, or the catalog saved after the last slice is not
  // on disk yet.
  bool Busy() const { return !pending_.empty() || waitFor_ != 0; }
  // The start's repair after a kill (above); true when an entry was dropped.
  bool FinishInterrupted();
  // Catalog save Save is on disk.
  void CatalogWritten(quint64 save);

  static QString ListName() { return QStringLiteral("LocalDownDeletes.dat"); }

private:
  void Slice();
  // The names of the files of every delete since the catalog was last saved after one.
  bool WriteList();
  QStringList ReadList() const;

  TZydDownloads &downloads_;
  const QString listFile_;
  std::deque<TUltraBoundPtr<TVynLocalDownItemObject>> pending_;
  QStringList listed_;
  QTimer next_;
  quint64 waitFor_ = 0; // the catalog save after the last slice; 0: none asked
};
