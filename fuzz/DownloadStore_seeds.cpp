// Writes the seeds of the download fuzz targets with the program's own savers:
//   DownloadStore_seeds <the corpus folder, fuzz/corpus>
#include "DownloadStore.h"
#include "online/download/UltraMultiDownloadMan.h"

#include "SeedFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Saves the object with its own SaveToFile into the path, then reads that file back whole; a
// failed save or open ends the program with status 1, so no seed is written from a save that did
// not finish.
QByteArray Saved(TUltraComponent &object, const QString &path) {
  QFile file(path);
  if (!object.SaveToFile(path) || !file.open(QIODevice::ReadOnly))
    std::exit(1);
  return file.readAll();
}

// A job half done: two mirrors, three slices.
void FillJob(TUltraMultiDownloadItem &job, const QString &target) {
  job.Title = QStringLiteral("Song");
  job.SetTargetPath(target);
  // 3000 is the sum of the three slices added below, each 1000 long and starting at 0, 1000 and
  // 2000.
  job.TargetFileSize = 3000;
  job.AddUrl(QStringLiteral("http://a.example.org/song.mp3"));
  // The second mirror's connection starts at 1000, the start of the second slice, so the saved
  // mirror list carries a range start other than zero.
  job.AddUrl(QStringLiteral("ftp://b.example.org:2121/song.mp3"))->Connection()->RangeStart = 1000;
  job.DownSliceItems()->AddRange(0, 100, 1000);
  job.DownSliceItems()->AddRange(1000, 1000, 1000);
  job.DownSliceItems()->AddRange(2000, 0, 1000);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: DownloadStore_seeds <corpus folder>\n");
    return 2;
  }
  RegisterOnlineClasses();
  const QString root = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir work;

  // The record names the file the record target's job is given.
  TUltraMultiDownloadItem job;
  // The folder must exist before the save; the record is then read from the target's name with
  // ".cfg" added.
  QDir().mkpath(QFileInfo(FuzzRecordTarget()).path());
  FillJob(job, FuzzRecordTarget());
  if (!job.SaveResumeFile())
    return 1;
  QFile record(FuzzRecordTarget() + QStringLiteral(".cfg"));
  if (!record.open(QIODevice::ReadOnly))
    return 1;
  SeedPut(root + QStringLiteral("/DownloadRecord"), QStringLiteral("seed-record"), record.readAll());
  // Removed once read, so the record does not stay in that folder between runs.
  record.remove();

  const QString parts = root + QStringLiteral("/DownloadParts");
  // A leading 0 marks the mirror list and a leading 1 the slice list, so one DownloadParts corpus
  // holds both.
  SeedPut(parts, QStringLiteral("seed-mirrors"),
      QByteArray(1, '\0') + Saved(*job.Urls(), work.filePath(QStringLiteral("mirrors.dat"))));
  SeedPut(parts, QStringLiteral("seed-slices"),
      QByteArray(1, '\1') +
          Saved(*job.DownSliceItems(), work.filePath(QStringLiteral("slices.dat"))));

  TUltraMultiDownloadMan man;
  // Both jobs' targets lie in the temporary folder, which goes away with work when main returns.
  FillJob(*man.AddNewItem(), work.filePath(QStringLiteral("one.mp3")));
  FillJob(*man.AddNewItem(), work.filePath(QStringLiteral("two.ogg")));
  SeedPut(root + QStringLiteral("/DownloadJobList"), QStringLiteral("seed-jobs"),
      Saved(man, work.filePath(QStringLiteral("jobs.dat"))));
  return 0;
}
