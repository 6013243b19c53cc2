#pragma once

// The library song of a file, for the windows that hand files to the library.
//
// UI thread only.

#include <QDateTime>
#include <QString>

class TfmLocalManLoader;
class TVynSongItem;

// The song the loader's library holds for the file, else the song of the file added with
// the media class (a TVynMediaClassifiedType ordinal); nullptr without a library, for a
// file that does not exist, lies in the caches folder (cached songs never enter the
// library) or gives no song.
TVynSongItem *FindOrAddLibrarySong(TfmLocalManLoader *library, const QString &fileName,
                                   int mediaClass);
// Whether the loader's library lists the file (the disk is not asked); false without one.
bool LibraryHoldsFile(TfmLocalManLoader *library, const QString &fileName);
// When the save the loader's library was loaded from took what it wrote
// (TVynMediaManager::LoadedSaveTime); invalid without a library or a known save.
QDateTime LibrarySaveTime(TfmLocalManLoader *library);
// The songs of the file leave the loader's library as its Delete takes them (an album or
// artist left empty goes too), then its file entry, and the file's Bytes (0: the size its
// file entry holds) leave the library's total size; nothing for a file it does not hold.
void DropLibrarySongs(TfmLocalManLoader *library, const QString &fileName, qint64 bytes);
// Whether every change of the loader's library is on disk: none waits for a save and none is
// being written (true without a library).
bool LibraryChangesSaved(const TfmLocalManLoader *library);
