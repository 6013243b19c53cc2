#pragma once

// The list browser's presenter of the listening habits (slot 5): the library's four habit
// lists (favourites, recently played, top songs, top artists) as catalogue rows, each
// followed by its entries, with the geometry of the other two-level presenters.
//
// The favourites and the recently played songs are drawn as song rows under the song
// header. The top songs add a hit-count column: their rows and their header place their
// boxes with the same chain (rating, artist, length, hit count, title, format flag from the
// right edge leftwards), so each caption stands over its column. The top artists are
// artist rows (flag, name, hit count) under a header of their own, and their count text
// reads "Artist Count: %d" in every language. An entry whose song or artist is gone keeps
// its place and draws nothing. User-interface thread only.

#include "browser/VynCatalogShowPlus.h"
#include "browser/VynLayout.h"
#include "browser/VynMediaShowEx.h"

#include <memory>

class TVynMyHabitsItemObject;

// Draws the habit view's own header bands and rows in the fonts and colours of a song
// painter.
class TVynMyHabitsShowEx : public TVynMediaShowExObject {
public:
  explicit TVynMyHabitsShowEx(TVynMediaSongShowEx &songShow) : songShow_(songShow) {}

  // R: the header band (content coordinates); Captions: the library text keys of the
  // layout's boxes 0, 1, ..., drawn from the last to the first.
  void PaintHeader(TVynLayout &layout, const TRect &r,
                   std::initializer_list<const char *> captions);
  // R: the row (content coordinates).
  void PaintTopSongRow(TVynLayout &layout, const TRect &r, TVynSongItem &song, qint32 hitCount);
  void PaintArtistRow(TVynLayout &layout, const TRect &r, const QString &artistName,
                      qint32 hitCount);

private:
  // Fills a selected row and places the layout on it; the row in the buffer.
  void StartRow(TVynLayout &layout, const TRect &r);

  TVynMediaSongShowEx &songShow_;
};

class TVynMyHabitsShowPlus : public TVynCatalogShowPlusObject {
public:
  explicit TVynMyHabitsShowPlus(TUltraListShowObject *owner,
                                const QString &formatsFile = QString());
  ~TVynMyHabitsShowPlus() override;

  // Boxes of a top-song row and of the top-songs header: 0 rating, 1 artist, 2 length,
  // 3 hit count, 4 title, 5 format flag (no caption).
  TVynLayout TopSongRowLayout, TopSongHeaderLayout;
  // Boxes of an artist row: 0 hit count, 1 name, 2 artist flag; of its header: 0 hit
  // count, 1 artist.
  TVynLayout ArtistRowLayout, ArtistHeaderLayout;

protected:
  int CatalogCount() override;
  TVynMediaItemObject *Catalog(int index) override;
  int ChildCount(TVynMediaItemObject &catalog) override;
  TVynMediaItemObject *Child(TVynMediaItemObject &catalog, int index) override;
  TVynSongItem *ChildSong(TVynMediaItemObject &child) override;
  // A top artist's row shows its artist: its ArtistId.
  std::optional<qint64> EntryKey(TVynMediaItemObject &catalog, int index) override;
  QString CatalogTitle(TVynMediaItemObject &catalog) override;
  void PaintCatalog(TVynMediaItemObject &catalog, const TRect &row) override;
  void PaintChild(TVynMediaItemObject &child, const TRect &row) override;

private:
  void SetupLayouts();

  std::unique_ptr<TVynMyHabitsShowEx> habitsShow_;
};
