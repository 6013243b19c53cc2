// A download job's mirror list (first byte even) or slice list (odd), loaded from a file
// that holds the rest of the input; every child is checked to be of the list's class,
// then the list is copied and, for slices, updated as downloaded bytes update it.
#include "DownloadStore.h"
#include "FuzzFiles.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzStart(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const QString file = FuzzInputFile(
      QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1), "parts");
  if (data[0] % 2 == 0) {
    TUltraMultiDownloadUrlItem mirrors;
    mirrors.LoadFromFile(file);
    DropDamagedCopies(file);
    CheckChildren<TUltraMultiDownloadUrlItem>(mirrors);
    TUltraMultiDownloadUrlItem copy;
    copy.Assign(mirrors);
    return 0;
  }
  TUltraDownSliceItem slices;
  slices.LoadFromFile(file);
  DropDamagedCopies(file);
  CheckChildren<TUltraDownSliceItem>(slices);
  for (int i = 0; i < slices.Count() && i < 64; ++i) {
    const TUltraDownSliceItem *s = slices.GetItem(i);
    slices.AddRange(s->Start, s->Downloaded / 2, 0);
  }
  slices.AddRange(1, 1, 0);
  slices.AddRange(7, 0, 5);
  CheckChildren<TUltraDownSliceItem>(slices);
  return 0;
}
