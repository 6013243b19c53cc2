#pragma once

// What the download fuzz targets share: the start-up (an application object, the online
// classes, a private working folder, so that relative names in an input stay inside it)
// and the checks on what a reader made of an input.

#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>

// The folder of one target (the same on every run, so that a seed can name a file in it).
inline QString FuzzFolder() {
  static const QString folder = [] {
    const QString path = QDir::tempPath() + QStringLiteral("/zyd-fuzz-") +
                         QCoreApplication::applicationName();
    if (!QDir().mkpath(path) || !QDir::setCurrent(path))
      __builtin_trap();
    return path;
  }();
  return folder;
}

// The record target's job: the name its resume record names (the seed's record too).
inline QString FuzzRecordTarget() {
  return QDir::tempPath() + QStringLiteral("/zyd-fuzz-DownloadRecord_fuzz/song.mp3");
}

inline void FuzzStart(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  RegisterOnlineClasses();
  FuzzFolder();
}

// Removes what a load of Name moved aside, so that the files do not pile up.
inline void DropDamagedCopies(const QString &name) {
  QFile::remove(name + QStringLiteral(".damaged"));
}

// Every child of a list the program casts is of the list's class.
template <class T> void CheckChildren(const TUltraLinkObject &list) {
  for (int i = 0; i < list.Count(); ++i)
    if (!dynamic_cast<T *>(list.Items(i)))
      __builtin_trap();
}

// What a restored job tells of its progress stays within its file (none for an unknown
// size, below 0).
inline void CheckJob(const TUltraMultiDownloadItem &job) {
  CheckChildren<TUltraMultiDownloadUrlItem>(*job.Urls());
  CheckChildren<TUltraDownSliceItem>(*job.DownSliceItems());
  const qint64 size = qMax<qint64>(job.TargetFileSize, 0), contiguous = job.GetContiguousSize();
  if (job.DownloadedSize < 0 || job.DownloadedSize > size || contiguous < 0 || contiguous > size)
    __builtin_trap();
}
