#pragma once

// The names finished songs took when their files took their real format's extension
// (TZydServices::FinishDownloadedFile), for the start after a kill: each rename is on disk
// in "DownloadRenames.dat" beside the job list (a TUltraStream: an Integer count, then that
// many pairs of Strings, the job's final name and the name its file took) before the file
// moves, and stays there until a job list begun after the rename is on disk (one that names
// the job by the name its file took, or no longer names it). So a listed job whose final
// file is gone finds its song by the name its own rename gave it (Renamed), and a file of
// the song's name in another format that the job did not make is never taken for its song.
//
// UI thread only.

#include <QSet>
#include <QString>
#include <vector>

class TZydRenamedSongs {
public:
  explicit TZydRenamedSongs(QString file) : file_(std::move(file)) {}

  static QString FileName() { return QStringLiteral("DownloadRenames.dat"); }

  // The renames a kill left on disk (the start, before the listed jobs are settled).
  void Load();
  // The name the file of the job whose final name is File took; empty when none.
  QString Renamed(const QString &file) const;
  // File is about to take the name To; List: the number of the first job list begun after
  // the rename. False when the names could not be written (the file moves all the same: a
  // kill can then only leave its song to be fetched again).
  bool Renaming(const QString &file, const QString &to, quint64 list);
  // The rename File was about to make did not happen.
  void NotRenamed(const QString &file);
  // The start settled the listed jobs: the renames of Used (final names) stay until job
  // list List is on disk, the others go.
  void Settled(const QSet<QString> &used, quint64 list);
  // Job list List is on disk: the renames it holds go.
  void ListWritten(quint64 list);

private:
  bool Write() const;

  struct TRename {
    QString From, To;
    quint64 List = 0;
  };
  const QString file_;
  std::vector<TRename> renames_;
};
