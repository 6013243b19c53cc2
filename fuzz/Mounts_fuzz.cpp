// The mount table ("/proc/self/mountinfo" text): every mount point the reader makes names
// a folder, and its drive kind is told.
#include "Components/Platform/Mounts.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
  // No removable flags are read: the folder does not exist.
  for (const Platform::MountPoint &mount :
       Platform::ParseMountInfo(text, QStringLiteral("/nonexistent-sys-block"))) {
    if (mount.Path.isEmpty())
      __builtin_trap();
    Platform::DriveKindOf(mount);
  }
  return 0;
}
