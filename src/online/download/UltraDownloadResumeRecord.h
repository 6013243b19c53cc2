#pragma once

// The resume record of a download job ("<final name>.cfg", and the head of a job stored
// inside another file), read and written in one place.
//
// Layout (TUltraStream primitives): Integer version (2), String TargetPath, Int64
//   TargetFileSize, String Title, DateTime DownloadedTime, the mirror list's block, the
//   slice list's block. Version 1 holds TargetFileSize as an Integer. A slice outside
//   0..TargetFileSize (any slice of an unknown size, below 0), overlapping the one before
//   it or done beyond its size, is damage, marked on the stream.

#include <QDateTime>
#include <QString>

class TUltraStream;
class TUltraMultiDownloadUrlItem;
class TUltraDownSliceItem;

struct TUltraDownloadResumeRecord {
  static constexpr qint32 Version = 2;

  QString TargetPath;
  qint64 TargetFileSize = 0;
  QString Title;
  QDateTime DownloadedTime;

  // Writes the record with the job's mirrors and slices (the slice list's Size becomes
  // TargetFileSize).
  void Write(TUltraStream &Stream, TUltraMultiDownloadUrlItem &Mirrors,
             TUltraDownSliceItem &Slices) const;
  // Reads a record of a known version into the fields, Mirrors (cleared first) and Slices;
  // false, having read the version only, for another one.
  bool Read(TUltraStream &Stream, TUltraMultiDownloadUrlItem &Mirrors,
            TUltraDownSliceItem &Slices);
};
