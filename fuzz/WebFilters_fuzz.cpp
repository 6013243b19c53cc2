// The browser's navigation filters: a rule file ("IEExternal.ini") and an address, split at
// the input's first NUL byte; the address goes through the chain and its dry run, which
// must agree, and an own-scheme link's song lists stay parallel.
#include "FuzzFiles.h"
#include "services/web/VynIEExternal.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const qsizetype split = input.indexOf('\0');
  const QByteArray rules = split < 0 ? input : input.left(split);
  const QString url = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));
  TVynIEExtFilters filters;
  filters.LoadFromFile(FuzzInputFile(rules, "rules"));
  const bool takes = filters.Takes(url);
  if (filters.Check(url) != takes)
    __builtin_trap();
  const TVynIEExtMusicCenterPlayFilter *play = filters.MusicCenterPlayFilter();
  if (play->Titles.size() != play->Artists.size())
    __builtin_trap();
  return 0;
}
