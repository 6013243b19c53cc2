#pragma once

// The download job's file work: the names of its files (the final name, the .down file
// "<final>.down", the resume record "<final>.cfg", free numbered names), renames that never
// replace a file, and the .down file itself, open while the job downloads, with the
// writer thread that does its disk work (UltraDownloadWriter.h).

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class TUltraDownloadWriter;

namespace UltraDownloadFiles {

inline const QString PartialSuffix = QStringLiteral(".down");

// Something (a link too) stands at Path.
bool Exists(const QString &Path);
// A folder (or a link to one) stands at Path: never a job's file, finished or partial.
bool IsFolder(const QString &Path);
bool EndsWithPartialSuffix(const QString &Path);
// The resume record of the file Final: "<Final>.cfg"; empty for an empty Final.
QString RecordName(const QString &Final);
// The final name whose resume record is Record; empty for another name.
QString FinalNameOfRecord(const QString &Record);
// A path without "." or ".." components and with a file name.
bool AcceptablePath(const QString &Path);
// A file name from any text (a web title): control characters and the characters a name
// cannot hold become blanks, direction overrides go (TUltraText::PlainLine),
// blanks around it go; too long a name (for the files the job makes beside it) is
// shortened before its extension on a character boundary. Empty when no name is left
// (only dots, say) or nothing before the extension shows (TUltraText::HasVisibleChar).
QString ValidFileName(const QString &Text);
// "<name>(n)<ext>" with the lowest n from 1 to 2,999 for which neither that file nor its
// partial file exists, nor Taken answers true (another job's name, say); a number already
// at the end of the name is replaced. Empty when none is free.
QString NextFreeName(const QString &Name, const std::function<bool(const QString &)> &Taken = {});
// Renames without replacing an existing file (errno tells why not).
bool RenameNoReplace(const QString &From, const QString &To);
// Deletes the resume record (the job's own bookkeeping: never to the trash).
void DeleteRecord(const QString &Path);
// Makes Folder and its missing parents when Folder is not one: for the user outside the
// program's folder (under the user's own mask, as the songs in it), else the program's own.
// 0 when Folder is a folder then, else the errno.
int MakeFolder(const QString &Folder);

// Tests: Hook runs with the new name right before each rename (another file may take it).
void SetBeforeRenameForTesting(std::function<void(const QString &To)> Hook);

} // namespace UltraDownloadFiles

// The .down file of one job: its name, its descriptor while the job downloads and the
// writer that owns the disk work meanwhile. UI thread, except Read, which any thread may
// call: the descriptor and the name are guarded by one lock (the name is written under it
// and read on the UI thread without it).
class TUltraDownloadPartialFile {
public:
  ~TUltraDownloadPartialFile();

  const QString &Path() const { return path_; }
  void SetPath(const QString &Path);
  // Renames the file, never over an existing one; a reader sees it under its old or its
  // new name, never neither.
  bool Rename(const QString &To);
  // After every SetPath and every rename that took place.
  std::function<void()> OnPathChanged;

  // Opens the file (Fresh: made anew, whatever stood at its name removed, created
  // exclusively) with a writer whose results OnResults announces (any thread); true when
  // open.
  bool Open(bool Fresh, std::function<void()> OnResults);
  // Hands the writer the descriptor: it finishes its queue and closes the file on its own
  // thread, and this thread does not wait for it.
  void Close();
  // The errno of the last Open that failed.
  int OpenError() const { return openError_; }
  bool IsOpen() const { return writer_ != nullptr; }
  TUltraDownloadWriter *Writer() const { return writer_.get(); }
  // Waits for the writer of the last closed file; OnRecordSaved gets each of its record
  // saves' outcomes.
  void JoinRetired();
  std::function<void(bool Ok)> OnRecordSaved;

  // Up to Count bytes at Offset, from the open file or else from the file of that name.
  qint64 Read(char *Buffer, qint64 Offset, qint64 Count);

private:
  std::mutex mutex_; // the descriptor, the name, reads
  QString path_;
  int fd_ = -1;
  int openError_ = 0;
  std::unique_ptr<TUltraDownloadWriter> writer_;  // while fd_ is open
  std::unique_ptr<TUltraDownloadWriter> retired_; // finishes the queue of a closed file
};
