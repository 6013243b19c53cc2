// A download job's resume record, taken up as a job takes it when it is given the name of
// a partial file with a record beside it; the input is the record. The restored job is
// checked, read as a player reading a download reads it, copied, saved and loaded again.
#include "DownloadStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzStart(argc, argv);
  if (FuzzRecordTarget() != FuzzFolder() + QStringLiteral("/song.mp3"))
    __builtin_trap();
  QFile partial(FuzzRecordTarget() + QStringLiteral(".down"));
  if (!partial.open(QIODevice::WriteOnly) || partial.write(QByteArray(4096, 'x')) != 4096)
    __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString target = FuzzRecordTarget();
  const QString record = target + QStringLiteral(".cfg");
  {
    QFile file(record);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
      __builtin_trap();
  }
  TUltraMultiDownloadItem job;
  job.SetTargetPath(target);
  DropDamagedCopies(record);
  CheckJob(job);
  // A record may name any file: only the job's own one is read, copied and saved again.
  if (job.TargetPath() != target + QStringLiteral(".down"))
    return 0;
  char buffer[64];
  job.ReadData(buffer, job.GetContiguousSize() / 2, sizeof buffer);

  TUltraMultiDownloadItem copy;
  copy.Assign(job);
  CheckJob(copy);

  // What was restored is saved and restored alike.
  if (!job.SaveResumeFile())
    return 0;
  TUltraMultiDownloadItem again;
  again.SetTargetPath(target);
  DropDamagedCopies(record);
  CheckJob(again);
  if (again.DownloadedSize != job.DownloadedSize ||
      again.DownSliceItems()->Count() != job.DownSliceItems()->Count() ||
      again.Urls()->Count() != job.Urls()->Count())
    __builtin_trap();
  return 0;
}
