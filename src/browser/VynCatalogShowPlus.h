#pragma once

// The list browser's presenters of the library's catalogue kinds.
//
// A two-level presenter (TVynCatalogShowPlusObject) shows catalogue rows (folders, merged
// albums, albums, genres, playlists, search album groups, habit lists), each followed by
// its song rows. A catalogue row is, from top to bottom: the title band (title, count text,
// action button), for the album kinds the album detail band, the song header band and the
// song rows. The list's layout pass measures the catalogue rows in order; measuring one
// computes its rectangles and stores them on the library item the row shows (RowRect,
// TitleBandRect, HeaderBandRect, AlbumBandRect of TVynMediaItemObject, in content
// coordinates with inclusive edges). The song rows are of one height, so a song row's
// rectangle is counted from its catalogue row's header band and its index whenever it is
// asked for, and nothing is stored on the songs: a layout costs one step per catalogue row,
// however many songs the rows hold. GetItemRect and PaintItem read the stored rectangles
// back, so a scroll or a paint measures nothing.
//
// Geometry of a catalogue row at (X, Y) in a list W wide (ItemsParams, ItemParams):
//   title band   X, Y .. X + W - 1, Y + ItemsTitleHeight - 1
//   album band   X + AlbumLeftMargin, title bottom + AlbumTopMargin .. title right,
//                its top + AlbumBandHeight (album kinds only)
//   header band  X + Indent, B + 6 .. title right, B + SongHeaderHeight + 5
//   song row j   area left + Indent, area top + j x pitch .. area right, + RowHeight - 1
// with B the bottom of the album band (album kinds) or of the title band, the song area
// starting ItemsBorder.Top + 1 below the header, and the row's height
// N x pitch + ItemsBorder.Bottom + (B - Y) + SongHeaderHeight + the kind's extra height.
//
// A song row is measured into the renderer only right after its catalogue row (the
// search groups' song rows, which are no objects, never are). A song row added after the
// last layout pass has an empty rectangle and draws nothing until the next pass. Missing library items give
// no rows, empty rectangles and nil songs; an entry whose song does not resolve keeps its
// place and draws nothing.
//
// TVynMediaShowStandardPlus shows an extra media group as a flat list of song rows from
// y 16; it has no action button. User-interface thread only.

#include "browser/VynMediaShowPlus.h"

#include <QRect>

class TVynFileItem;
class TVynMediaItemObject;
class TVynMediaStandardItem;
class TVynSongSearcher;

// Inclusive rectangles as the library items keep them and back.
QRect VynStoredRect(const TRect &r);
TRect VynShownRect(const QRect &r);

class TVynCatalogShowPlusObject : public TVynMediaShowPlusObject {
public:
  // What sets a kind's rows apart.
  struct TShape {
    bool AlbumBand = false;           // an album detail band under the title band
    qint32 ExtraHeight = 2;           // added to every catalogue row's height
    bool SongRowsAfterCatalog = true; // a song row is measured only after its catalogue row
    bool SongQueries = false;         // answers GetSongCount and GetChildSong
  };

  TVynCatalogShowPlusObject(TUltraListShowObject *owner, const QString &formatsFile,
                            const TShape &shape);

  qint32 GetLevelCount() override;
  // (0, -1, -1) the catalogue rows, (0, -1, i) the song rows of row i, else 0.
  qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index) override;
  void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) override;
  void LayoutItem(qint32 level, qint32 parentIndex, qint32 index) override;
  TVynSongItem *GetSong(qint32 level, qint32 parentIndex, qint32 index) override;
  qint32 GetSongCount(qint32 level, qint32 parentIndex, qint32 index) override;
  TVynSongItem *GetChildSong(qint32 level, qint32 parentIndex, qint32 index,
                             qint32 songIndex) override;
  // Sizes the row; answers false.
  bool MeasureItem() override;
  bool PaintItem() override;
  bool ResetLayout() override;
  // The library's lists: MediaManager.
  const void *LayoutSource() const override { return MediaManager; }
  // A catalogue row by its index; a song row by its catalogue's index and EntryKey.
  std::optional<TVynRowKey> RowKey(qint32 level, qint32 parentIndex, qint32 index) override;
  // A song row's entry is looked for outwards from where it stood, so of two rows of one
  // song (a playlist's) the one nearer stays chosen.
  bool FindRow(const TVynRowKey &key, qint32 &level, qint32 &parentIndex, qint32 &index) override;

protected:
  // The kind's library items; nullptr (0) when missing or without a library.
  virtual int CatalogCount() = 0;
  virtual TVynMediaItemObject *Catalog(int index) = 0;
  virtual int ChildCount(TVynMediaItemObject &catalog) = 0;
  virtual TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) = 0;
  virtual TVynSongItem *ChildSong(TVynMediaItemObject &child) = 0;
  virtual TVynFileItem *ChildFile(TVynMediaItemObject &) { return nullptr; }
  // The song of song row Index of Catalog (its child's song); nullptr.
  virtual TVynSongItem *ChildSongAt(TVynMediaItemObject &catalog, int index);
  // What song row Index of Catalog shows: its song's SongId; none without a song.
  virtual std::optional<qint64> EntryKey(TVynMediaItemObject &catalog, int index);
  virtual QString CatalogTitle(TVynMediaItemObject &catalog) = 0;
  // The album detail of an album kind, into ItemsParams->AlbumRect.
  virtual void PaintAlbumDetail(TVynMediaItemObject &) {}
  // Row: the catalogue row; its bands are in ItemsParams. The title band, the album band
  // and the song header.
  virtual void PaintCatalog(TVynMediaItemObject &catalog, const TRect &row);
  // Row: a visible song row.
  virtual void PaintChild(TVynMediaItemObject &child, const TRect &row);
  void PaintSongRow(const TRect &row, TVynSongItem *song, TVynFileItem *file);

  // The child of a song row address; nullptr.
  TVynMediaItemObject *ChildAt(qint32 parentIndex, qint32 index);

private:
  // The left, top and width of the song rows of a catalogue row.
  struct TSongArea {
    int Left = 0, Top = 0, Width = 0;
  };
  void MeasureCatalog(TUltraListShowItemObject &renderer, qint32 index, int songCount);
  // Of a catalogue row from X, W wide whose header band is Header.
  TSongArea SongArea(int x, int w, const TRect &header) const;
  // Of the catalogue row measured last (ItemsParams->ChildArea).
  TSongArea MeasuredSongArea() const;
  TRect SongRowRect(const TSongArea &area, qint32 index) const;
  // Song row Index of Catalog from the bands Catalog keeps; empty when the row lies below
  // the catalogue row (added since the last layout).
  TRect CountedSongRow(const TVynMediaItemObject &catalog, qint32 index) const;
  // The child of a song row that may be measured now; nullptr.
  TVynMediaItemObject *MeasurableChild(qint32 parentIndex, qint32 index);
  void RestoreBands(const TVynMediaItemObject &catalog);

  TShape shape_;
};

// Folders and their files (slot 2).
class TVynDirectoryShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynDirectoryShowPlus(TUltraListShowObject *owner,
                                 const QString &formatsFile = QString());

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  TVynFileItem *ChildFile(TVynMediaItemObject &child) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
};

// Merged albums with their cover band (slot 0).
class TVynCombineAlbumsShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynCombineAlbumsShowPlus(TUltraListShowObject *owner,
                                     const QString &formatsFile = QString());

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
  void PaintAlbumDetail(TVynMediaItemObject &catalog) override;
};

// The library's albums with their cover band (slot 1, which no catalogue kind selects).
class TVynAlbumsShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynAlbumsShowPlus(TUltraListShowObject *owner, const QString &formatsFile = QString());

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
  void PaintAlbumDetail(TVynMediaItemObject &catalog) override;
};

// Genres and their songs (slot 3).
class TVynGenresShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynGenresShowPlus(TUltraListShowObject *owner, const QString &formatsFile = QString());

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
};

// Playlists and their entries (slot 4); an entry whose song is gone keeps an empty row.
class TVynPlaylistsShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynPlaylistsShowPlus(TUltraListShowObject *owner,
                                 const QString &formatsFile = QString());

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
};

// The library search's album groups and their song results (slot 9).
class TVynSearchShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynSearchShowPlus(TUltraListShowObject *owner, const QString &formatsFile = QString());

  TVynSongSearcher *Searcher = nullptr; // not owned; the library window sets it

  const void *LayoutSource() const override { return Searcher; }

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  // The song results are no objects: nullptr.
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  TVynSongItem *ChildSongAt(TVynMediaItemObject &catalog, int index) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
  void PaintAlbumDetail(TVynMediaItemObject &catalog) override;
};

// An extra media group as a flat list of song rows (slots 6, 7 and 8). Its rows are root
// rows; a release on their lyric, ring and play buttons fires the browser's song events.
class TVynMediaShowStandardPlus : public TVynMediaShowPlusObject {
public:
  explicit TVynMediaShowStandardPlus(TUltraListShowObject *owner,
                                     const QString &formatsFile = QString());

  TVynMediaStandardItem *MediaItems = nullptr; // not owned; the library window sets it

  // Fills the list's client area with ItemsBkColor.
  void PaintBackground() override;
  qint32 GetLevelCount() override;
  // (0, -1, -1) the group's entries, 0 without MediaItems; the rows have no children.
  qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index) override;
  // Raises EUltraException without MediaItems.
  void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) override;
  void LayoutItem(qint32 level, qint32 parentIndex, qint32 index) override;
  TVynSongItem *GetSong(qint32 level, qint32 parentIndex, qint32 index) override;
  bool MeasureItem() override;
  bool PaintItem() override;
  bool ResetLayout() override;
  // Its song rows are the root rows.
  bool HoldsSongRow(qint32 level, qint32 parentIndex, qint32 index) override;
  const void *LayoutSource() const override { return MediaItems; }

private:
  TVynMediaStandardItem *Entry(qint32 index) const;
};

// Puts the presenter of every catalogue kind in its slot of the browser; FormatsFile as for
// TVynMediaShowPlusObject.
void InstallCatalogPresenters(TVynMediaBrowserPlusShow &browser,
                              const QString &formatsFile = QString());
