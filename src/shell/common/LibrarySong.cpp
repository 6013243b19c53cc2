/*
 * Links files on disk to the songs of a loader's library. Every helper takes a possibly null
 * loader and then does nothing or returns a neutral value. Lookups go through the media manager's
 * file list, keyed by file name, while adds and deletes go through the songs manager, which is
 * told to refresh the media browser after any change.
 */
#include "shell/common/LibrarySong.h"

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "browser/LocalManLoader.h"
#include "library/VynSongsManager.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"
#include "shell/common/GlobalResource.h"

#include <QFileInfo>
#include <algorithm>

TVynSongItem *FindOrAddLibrarySong(TfmLocalManLoader *library, const QString &fileName,
                                   int mediaClass) {
  const QFileInfo file(fileName);
  if (!library || !file.isFile())
    return nullptr;
  // A Linux path: its case counts.
  if (fmGlobalResource && file.absolutePath() + QLatin1Char('/') == fmGlobalResource->GetCachesFolder())
    return nullptr;
  TVynAllFileLinks *files = library->MediaManager()->GetFiles();
  // A file already listed returns its song without being added again.
  if (const int index = files->IndexOfFileName(fileName); index >= 0)
    return files->GetFileItem(index)->GetSongItem();
  TVynSongsManager *songs = library->SongsManager();
  TVynFileItem *added = songs->AddFile(fileName, TVynMediaClassifiedType(mediaClass), true);
  if (!added)
    return nullptr;
  // The refresh runs only after an actual add; an existing song needs none.
  songs->DoRefreshMediaBrowser();
  return added->GetSongItem();
}

bool LibraryHoldsFile(TfmLocalManLoader *library, const QString &fileName) {
  TVynMediaManager *media = library ? library->MediaManager() : nullptr;
  return media && media->GetFiles()->IndexOfFileName(fileName) >= 0;
}

QDateTime LibrarySaveTime(TfmLocalManLoader *library) {
  const TVynMediaManager *media = library ? library->MediaManager() : nullptr;
  return media ? media->LoadedSaveTime() : QDateTime();
}

bool LibraryChangesSaved(const TfmLocalManLoader *library) {
  const TVynSongsManager *songs = library ? library->SongsManager() : nullptr;
  return !songs || (!songs->DataModified() && !songs->AutoSaveRunning());
}

void DropLibrarySongs(TfmLocalManLoader *library, const QString &fileName, qint64 bytes) {
  TVynMediaManager *media = library ? library->MediaManager() : nullptr;
  if (!media)
    return;
  TVynAllFileLinks *files = media->GetFiles();
  const int index = files->IndexOfFileName(fileName);
  if (index < 0)
    return;
  // The id is kept because the song deletes below run before the file entry is looked up again by
  // id, not by this index.
  const qint32 fileId = files->GetFileItem(index)->FileId;
  // A zero or negative size means the stored size is used: bytes 0 with FileSize 4000 removes
  // 4000.
  if (bytes <= 0)
    bytes = files->GetFileItem(index)->FileSize;
  QList<qint32> ids;
  media->GetSongIdsOfFile(fileId, ids);
  TVynSongsManager *songs = library->SongsManager();
  for (const qint32 id : std::as_const(ids))
    if (TVynSongItem *song = media->GetSongs()->FindById(id))
      songs->DeleteSong(song, false);
  if (TVynFileItem *file = files->FindById(fileId))
    songs->DeleteFile(file);
  // The file is no longer on disk for the delete to measure; its size leaves the total
  // here, which tells the library's size and count labels.
  if (bytes > 0 && files->TotalSize > 0)
    files->SetTotalSize(std::max<qint64>(files->TotalSize - bytes, 0));
  songs->DoRefreshMediaBrowser();
}
