#pragma once

// The finished songs of the downloads' catalog that the library lacks, added to it at the
// start (TZydDownloads::StartUp). A finished song enters the catalog and the library
// together, but the library is saved only now and then (TVynSongsManager's automatic save),
// so a kill can leave on disk a catalog that holds a song the library on disk lacks; the
// next start adds it. A song whose file is gone is not added (IVynDownloadLibrary's
// FindOrAddLibrarySong adds only a file that exists), nor is one the library lists already.
//
// The catalog's finished entries are taken at Start (their files and media classes); the
// library is asked about them and the missing ones added in slices of at most SliceMs of
// the core's clock on the window's thread, the first in the next turn of the event loop, so
// that a catalog and a library of tens of thousands of songs never hold the window. The
// library is asked only about files it does not list already: the disk only for those.
// Nothing more is asked once the downloads have no library (its windows went).
//
// UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"

#include <QString>
#include <QTimer>
#include <vector>

class TZydDownloads;

class TZydLibraryCatchUp {
public:
  static constexpr qint64 SliceMs = 4;

  explicit TZydLibraryCatchUp(TZydDownloads &downloads);

  // Takes the catalog's finished entries and begins; nothing without a library. A walk under
  // way begins again.
  void Start();

private:
  void Slice();

  struct TSong {
    QString File;
    TVynMediaClassifiedType MediaClass = mctAudio;
  };
  TZydDownloads &downloads_;
  std::vector<TSong> songs_; // what is left, the last entry first
  QTimer next_;
};
