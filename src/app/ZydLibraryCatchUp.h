#pragma once

// The finished songs of the downloads' catalog that the library lacks and that are newer
// than its last save, added to it at the start (TZydDownloads::StartUp). A finished song
// enters the catalog and the library in one turn of the event loop (the entry's
// DownloadedTime is that turn's), but the library is saved only now and then
// (TVynSongsManager's automatic save), so a kill can leave on disk a catalog that holds a
// song the library on disk lacks; the next start adds it. A song the user removed from the
// library stays out: the save that recorded the removal came after the song's entry and its
// file. So a song is added when the library lacks it and its entry, or its file (one copied
// back since), is no older than the moment the library's last save took what it wrote
// (IVynDownloadLibrary::LibrarySaveTime; every song when none is known). A song whose file
// is gone is not added (FindOrAddLibrarySong adds only a file that exists).
//
// The catalog's finished entries are taken at Start (their files, media classes and times);
// the library is asked about them and the missing ones added in slices of at most SliceMs
// of the core's clock on the window's thread, the first in the next turn of the event loop,
// so that a catalog and a library of tens of thousands of songs never hold the window. Only
// the files the library does not list already are looked at further; the disk is asked for
// those. Nothing more is asked once the downloads have no library (its windows went).
//
// UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <vector>

class IVynDownloadLibrary;
class TZydDownloads;

class TZydLibraryCatchUp {
public:
  static constexpr qint64 SliceMs = 4;

  explicit TZydLibraryCatchUp(TZydDownloads &downloads);

  // Takes the catalog's finished entries and the library's save time and begins; nothing
  // without a library. A walk under way begins again.
  void Start();

private:
  struct TSong {
    QString File;
    TVynMediaClassifiedType MediaClass = mctAudio;
    QDateTime Entered; // the entry's DownloadedTime
  };
  void Slice();
  // The song is newer than the library's save (or no save is known).
  bool NewerThanSave(const TSong &song) const;

  TZydDownloads &downloads_;
  std::vector<TSong> songs_; // what is left, the last entry first
  qint64 saved_ = 0; // the library's save time, milliseconds since the epoch (0: none known)
  QTimer next_;
};
