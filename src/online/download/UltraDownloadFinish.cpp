/*
 * Runs one job's finish. Start saves the record, either straight away or through the open .down
 * file's writer, which later calls Flushed. Flushed closes the file, waits for the writer, gives
 * the file a free final name and only then deletes the record.
 */
#include "online/download/UltraDownloadFinish.h"

#include "online/download/UltraDownloadFiles.h"

#include <cerrno>

using UltraDownloadFiles::Exists;
using UltraDownloadFiles::NextFreeName;

TUltraDownloadFinish::TUltraDownloadFinish(TUltraDownloadPartialFile &file, TJob job)
    : file_(file), job_(std::move(job)) {}

void TUltraDownloadFinish::Start() {
  waiting_ = file_.IsOpen();
  const bool ok = job_.SaveRecord(RecordTag);
  // With no open file the record was not handed to a writer, so nothing will call Flushed and the
  // finish ends here.
  if (!waiting_ || !ok)
    Flushed(ok);
}

void TUltraDownloadFinish::Flushed(bool ok) {
  waiting_ = false;
  job_.ClosePartial(); // nothing was handed in after the record
  file_.JoinRetired();
  const QString record = UltraDownloadFiles::RecordName(job_.FinalName());
  // A path without the .down suffix already has its final name and is not renamed.
  if (ok && UltraDownloadFiles::EndsWithPartialSuffix(file_.Path()))
    ok = MoveToFinalName(job_.FinalName());
  if (ok)
    UltraDownloadFiles::DeleteRecord(record);
  job_.Ended(ok);
}

bool TUltraDownloadFinish::MoveToFinalName(QString final) {
  if (Exists(final))
    final = NextFreeName(final, job_.NameTaken);
  bool ok = !final.isEmpty() && file_.Rename(final);
  // RenameNoReplace fails with EEXIST when a file took the name after the Exists check, so one
  // further free name is tried, and only once.
  if (!ok && !final.isEmpty() && errno == EEXIST) { // appeared meanwhile
    final = NextFreeName(final, job_.NameTaken);
    ok = !final.isEmpty() && file_.Rename(final);
  }
  return ok;
}
