#pragma once

// The services of the media browser that the library calls. The browser lies above the
// library: it implements these interfaces and hands them in (the drawing resources
// through the manager's Res, the library texts through SetVynLibraryTexts).

#include <QObject>
#include <QString>
#include <memory>

class QImage;
class TUltraItemObject;
class TVynMediaCenter;
class TVynSongItem;
class TVynSongsManager;

// The cover cache. Entries are kept by exact file name (two names that differ only in
// letter case are two files, and two pictures); an entry is made on the first request for
// a name and its picture loaded then, at 100 x 100 pixels, when a file of exactly that
// name opens.
class IVynMediaCoverImages {
public:
  virtual ~IVynMediaCoverImages() = default;
  // The picture of that file, owned by the cache (never freed by the caller); nullptr when
  // nothing could be loaded, also for an empty name.
  virtual const QImage *GetCover(const QString &fileName) = 0;
};

// The browser's drawing resources.
class IVynMediaShowResource {
public:
  virtual ~IVynMediaShowResource() = default;
  // Stores the folder and, when it is not empty, loads the browser's pictures from it.
  virtual void SetWorkPath(const QString &path) = 0;
  virtual IVynMediaCoverImages *CoverImages() = 0;
};

// The library's texts in the active language, by key: "MyFavoriteNodeTitle",
// "RecentlyPlayedNodeTitle", "TopHitsSongsNodeTitle", "TopHitsArtistsNodeTitle",
// "MyDownloadedSongsNodeTitle", "MySearchHistoryNodeTitle", "UntitledArtist",
// "UntitledAlbum", "UntitledGenreTitle", "UntitledPlaylistTitle" (with a %1 for a number).
class IVynLibraryTexts {
public:
  virtual ~IVynLibraryTexts() = default;
  virtual QString Text(const QString &key) const = 0;
};
// The texts the browser installed; nullptr before.
IVynLibraryTexts *VynLibraryTexts();
void SetVynLibraryTexts(IVynLibraryTexts *texts);
// The text of Key from the installed texts; the key itself while none are installed.
QString VynLibraryText(const QString &key);

// The rows of the library window's list, as the selection hands them over.
class IVynMediaBrowserRows {
public:
  virtual ~IVynMediaBrowserRows() = default;
  // The number of songs below a catalogue row; 0 for a song row.
  virtual int GetItemSongCount(TUltraItemObject *row) = 0;
  // The song of a song row; nullptr for other rows.
  virtual TVynSongItem *GetItemSong(TUltraItemObject *row) = 0;
  // The SongIndex-th song below a catalogue row; nullptr when there is none.
  virtual TVynSongItem *GetItemChildSong(TUltraItemObject *row, int songIndex) = 0;
};

// What the songs manager makes of the browser: its drawing resources, and its song-properties
// dialog given the media centre and the songs manager. Both are owned by the caller (the
// dialog must not free itself). The browser installs it before the songs manager is made.
class IVynMediaBrowserFactory {
public:
  virtual ~IVynMediaBrowserFactory() = default;
  virtual std::unique_ptr<IVynMediaShowResource> CreateShowResource() = 0;
  virtual std::unique_ptr<QObject> CreateSongProperties(TVynMediaCenter *mediaCenter,
                                                        TVynSongsManager *songs) = 0;
};
// The factory the browser installed; nullptr before.
IVynMediaBrowserFactory *VynMediaBrowserFactory();
void SetVynMediaBrowserFactory(IVynMediaBrowserFactory *factory);
