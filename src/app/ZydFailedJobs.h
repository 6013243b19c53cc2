#pragma once

// Why the failed jobs of the download list failed, kept across a restart in a file of its
// own beside the job list ("DownloadFailures.dat"): the job list and the jobs' resume records
// keep the original program's layouts, which hold no job state. A TUltraStream: Integer
// version (1), Integer count, then per failed job String final file name, Integer reason
// (TUltraDownloadFailure), Integer status (the server's, with ServerAnswer).
//
// It follows the list: when a job's state changed or a job left the list (Changed), the failed
// jobs are written once the turn of the event loop is over, and only when they differ from
// those written last; with none the file goes. At the start (Restore, after the list was read)
// a listed job the file names that did not run since is failed again with its reason, as it
// was before the restart, so its row says why; a Start clears the reason as any failure's.
// Stop, as every job is stopped at the end, writes them a last time. A file that cannot be
// read or written loses nothing else: the jobs then read Ready, as the
// list alone tells.
//
// UI thread only.

#include "online/download/UltraMultiDownloadItem.h"

#include <QHash>
#include <QString>
#include <QTimer>
#include <utility>

class TUltraMultiDownloadMan;

class TZydFailedJobs {
public:
  TZydFailedJobs(TUltraMultiDownloadMan &man, QString file);

  void Restore();
  void Changed();
  // The failures are written now when they changed.
  void WriteNow();
  // The failures are written now, and never again: the jobs then leave the list as the
  // program ends, which is no change to keep.
  void Stop();

  static QString FileName() { return QStringLiteral("DownloadFailures.dat"); }

private:
  using TFailures = QHash<QString, std::pair<TUltraDownloadFailure, int>>;
  TFailures Current() const;
  TFailures Read() const;

  TUltraMultiDownloadMan &man_;
  const QString file_;
  TFailures written_;
  QTimer next_;
  bool stopped_ = false;
};
