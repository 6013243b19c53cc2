#pragma once

// A finished download's entry in the catalogue, as the completion road files one, for the
// benchmarks that fill long catalogues.

#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"

#include <QString>
#include <memory>

namespace BenchCatalog {

// An entry for File, "<Artist> - <Title>", at the top of the catalogue's finished node.
inline void AddFinishedEntry(TVynLocalDownloadManager &catalog, const QString &file,
                             const QString &artist, const QString &title) {
  std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog.CreateCompleteNode();
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  job->SetTargetPath(file);
  job->Title = artist + QStringLiteral(" - ") + title;
  auto *data = new TVynSongDownloadItemExData();
  data->SongData()->SongTitle = title;
  data->SongData()->ArtistTitle = artist;
  data->SongData()->SearchKeyText = title;
  data->DownloadItem = job;
  job->Data = static_cast<TUltraComponent *>(data);
  catalog.CompleteNode->Insert(0, entry);
}

} // namespace BenchCatalog
