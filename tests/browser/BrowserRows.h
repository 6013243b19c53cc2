/*
 * Lays out and paints a two-level list for the list browser's tests: each catalogue is a level-0
 * item and its songs are level-1 items, with rectangles computed from the painters' height and
 * indent parameters. A level-0 GetItemRect call also writes the title, header and title-layout
 * bounds into ItemsParams, and PaintItem reads HeaderRect after that call. A level-1 rectangle
 * first lays out its catalogue for this reason. A catalogue's top is summed from the heights of
 * the catalogues before it, so each query walks the earlier catalogues.
 */
#pragma once

// A presenter over fixture rows for the list browser's tests: catalogue rows, each with a
// title band, a song header and its songs, painted by the shared painters. Row i's title
// band is 50 high, the header 24, each song row 26 (indented 32), then a 10-pixel gap.

#include "browser/VynMediaShowEx.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynShowParams.h"
#include "library/model/VynSongItem.h"

#include <vector>

namespace ZydTest {

class TRowsPresenter : public TVynMediaShowPlusObject {
public:
  // Title is drawn on the catalogue row; Songs are its level-1 children in display order.
  struct Catalog {
    QString Title;
    std::vector<TVynSongItem *> Songs;
  };

  TRowsPresenter(TUltraListShowObject *owner, const QString &formatsFile)
      : TVynMediaShowPlusObject(owner, formatsFile) {}

  // Filled by the test; vector order is row order, and indices into it are the level-0 indices.
  std::vector<Catalog> Catalogs;
  static constexpr int kGap = 10;

  qint32 GetLevelCount() override { return 2; }
  // The root query (level 0, both indices negative) gives the catalogue count. A valid catalogue
  // gives its song count. Anything else gives 0, so songs have no children.
  qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index) override {
    if (level == 0 && parentIndex < 0 && index < 0)
      return int(Catalogs.size());
    return level == 0 && Valid(index) ? int(Catalogs[size_t(index)].Songs.size()) : 0;
  }
  // A level-0 rectangle covers the catalogue's whole block: title band, header, song rows and gap.
  void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) override {
    // For a song, parentIndex names its catalogue.
    const qint32 catalog = level == 0 ? index : parentIndex;
    r = {};
    if (!Valid(catalog))
      return;
    const int width = ShowObject()->Width;
    const int top = Top(catalog);
    if (level == 0) {
      r = {0, top, width - 1, top + Height(catalog) - 1};
      ItemsParams->TitleRect = {0, top, width - 1, top + ItemsParams->ItemsTitleHeight - 1};
      ItemsParams->HeaderRect = {ItemParams->Indent, TitleBottom(top), width - 1,
                                 TitleBottom(top) + ItemsParams->SongHeaderHeight - 1};
      ItemsParams->TitleLayout.SetBounds(ItemsParams->TitleRect);
      return;
    }
    // This relays out the song's own catalogue, so HeaderRect belongs to it rather than to
    // whichever catalogue was laid out last.
    GetItemRect(0, -1, catalog, r); // the catalogue's bands
    // Example with a catalogue at top 0: the header bottom is 50+24-1 = 73, so song 1 starts at
    // 74+26 = 100 and ends at 125.
    const int rowTop = ItemsParams->HeaderRect.Bottom + 1 + ItemParams->RowHeight * index;
    r = {ItemParams->Indent, rowTop, width - 1, rowTop + ItemParams->RowHeight - 1};
  }
  // GetItemRect must run before PaintSongHeader because it refreshes HeaderRect for this
  // catalogue.
  bool PaintItem() override {
    const TUltraListShowItemData &d = ItemData();
    AssignPaintContext(*SongShow);
    TRect r;
    GetItemRect(d.Level(), d.ParentIndex(), d.Index(), r);
    if (d.Level() == 0) {
      const Catalog &c = Catalogs[size_t(d.Index())];
      SongShow->PaintCatalogRow(r, c.Title, int(c.Songs.size()), QString());
      SongShow->PaintSongHeader(ItemsParams->HeaderRect);
    } else {
      SongShow->PaintSongRow(r, GetSong(d.Level(), d.ParentIndex(), d.Index()), nullptr);
    }
    return true;
  }
  TVynSongItem *GetSong(qint32 level, qint32 parentIndex, qint32 index) override {
    return level == 1 ? GetChildSong(0, -1, parentIndex, index) : nullptr;
  }
  qint32 GetSongCount(qint32 level, qint32 parentIndex, qint32 index) override {
    return level == 0 && parentIndex < 0 ? GetItemCount(0, -1, index) : 0;
  }
  // An out-of-range catalogue or song index yields null.
  TVynSongItem *GetChildSong(qint32 level, qint32, qint32 index, qint32 songIndex) override {
    if (level != 0 || !Valid(index))
      return nullptr;
    const auto &songs = Catalogs[size_t(index)].Songs;
    return songIndex >= 0 && songIndex < int(songs.size()) ? songs[size_t(songIndex)] : nullptr;
  }

private:
  bool Valid(qint32 index) const { return index >= 0 && index < int(Catalogs.size()); }
  int TitleBottom(int top) const { return top + ItemsParams->ItemsTitleHeight; }
  // Example: 3 songs give 50+24+3*26+10 = 162, and no songs give 84.
  int Height(qint32 catalog) const {
    return ItemsParams->ItemsTitleHeight + ItemsParams->SongHeaderHeight +
           ItemParams->RowHeight * int(Catalogs[size_t(catalog)].Songs.size()) + kGap;
  }
  // Example: catalogues of 3 and 0 songs put catalogue 2 at 162+84 = 246.
  int Top(qint32 catalog) const {
    int top = 0;
    for (qint32 i = 0; i < catalog; ++i)
      top += Height(i);
    return top;
  }
};

} // namespace ZydTest
