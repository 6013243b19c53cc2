// The download manager's job list, loaded from a file that holds the input; every job is
// checked as a restored job (its progress within its file).
#include "DownloadStore.h"
#include "FuzzFiles.h"
#include "online/download/UltraMultiDownloadMan.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzStart(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString file =
      FuzzInputFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), "jobs");
  TUltraMultiDownloadMan man;
  man.LoadFromFile(file);
  DropDamagedCopies(file);
  const TUltraMultiDownloadItem *jobs = man.ItemList();
  CheckChildren<TUltraMultiDownloadItem>(*jobs);
  for (int i = 0; i < jobs->Count(); ++i)
    CheckJob(*jobs->GetItem(i));
  return 0;
}
