// The download centre's two files as its window loads them: the catalog of finished
// downloads ("LocalDownMan.dat", first byte even) and the job list ("DownloadingItems.dat",
// first byte odd), each job's user-data block read into the centre's record and bound to
// the catalog node it names.
#include "DownloadStore.h"
#include "FuzzFiles.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynSongDownloadItemExData.h"

#include <cstddef>
#include <cstdint>

namespace {

// The centre's user-data reader (DoLoadUserData) for jobs of the list and of the catalog.
void LoadUserData(TVynLocalDownloadManager &catalog, TUltraLinkObject *sender,
                  TUltraStream &stream) {
  auto *job = dynamic_cast<TUltraMultiDownloadItem *>(sender);
  if (!job)
    return;
  delete static_cast<TUltraComponent *>(job->Data);
  auto *data = new TVynSongDownloadItemExData();
  job->Data = static_cast<TUltraComponent *>(data);
  data->DownloadItem = job;
  data->LoadFromStream(stream);
  data->SetCatalogItem(data->CatalogName.isEmpty() ? nullptr
                                                   : catalog.FindCatalogByTitle(data->CatalogName));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  FuzzStart(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
  TVynLocalDownloadManager catalog;
  catalog.OnLoadUserData = [&catalog](TUltraComponent *sender, TUltraStream &stream) {
    LoadUserData(catalog, dynamic_cast<TUltraLinkObject *>(sender), stream);
  };
  if (data[0] % 2 == 0) {
    const QString file = FuzzInputFile(bytes, "catalog");
    if (!catalog.LoadFromFile(file) || !catalog.CompleteNode)
      catalog.InitCatalog();
    DropDamagedCopies(file);
    if (!catalog.CompleteNode)
      __builtin_trap();
    for (int i = 0; i < catalog.CompleteNode->Count(); ++i)
      if (!catalog.CompleteNode->GetItem(i)->DownloadItem())
        __builtin_trap();
    return 0;
  }
  catalog.InitCatalog();
  TUltraMultiDownloadMan man;
  man.OnLoadUserData = [&catalog](TUltraMultiDownloadItem *job, TUltraStream &stream) {
    LoadUserData(catalog, job, stream);
  };
  const QString file = FuzzInputFile(bytes, "jobs");
  man.LoadFromFile(file);
  DropDamagedCopies(file);
  const TUltraMultiDownloadItem *jobs = man.ItemList();
  CheckChildren<TUltraMultiDownloadItem>(*jobs);
  for (int i = 0; i < jobs->Count(); ++i) {
    TUltraMultiDownloadItem *job = jobs->GetItem(i);
    CheckJob(*job);
    delete static_cast<TUltraComponent *>(job->Data); // the centre frees them
    job->Data = nullptr;
  }
  return 0;
}
