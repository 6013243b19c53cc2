/*
 * Presents the library's catalogues (combine albums, albums, folders, genres, playlists, search
 * results) as a two-level list, and also provides a one-level flat list and the presenter slot
 * table. Each catalogue row has a title band, an optional album band, a song header and then its
 * song rows. MeasureCatalog lays out one catalogue at the running ItemsShowTop and leaves its
 * bands in the shared ItemsParams. LayoutItem stores them in the catalogue item, and painting
 * reads them back through RestoreBands. Song rows keep nothing and are recounted from their
 * catalogue's stored row and header band.
 */
#include "browser/VynCatalogShowPlus.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynMyHabitsShowPlus.h"
#include "browser/VynShowParams.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"

// Turns a TRect whose Right and Bottom are inclusive into a QRect. For example, {10, 20, 109, 45}
// gives width 100 and height 26, and VynShownRect turns it back into the same four numbers.
QRect VynStoredRect(const TRect &r) {
  return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
}

// This is the inverse of VynStoredRect: QRect::right() and bottom() are the last pixel lines, so
// the inclusive TRect comes back unchanged.
TRect VynShownRect(const QRect &r) {
  // A rectangle never laid out reads as all 0.
  return r.isNull() ? TRect{} : TRect{r.left(), r.top(), r.right(), r.bottom()};
}

// ---- TVynCatalogShowPlusObject ----

TVynCatalogShowPlusObject::TVynCatalogShowPlusObject(TUltraListShowObject *owner,
                                                     const QString &formatsFile,
                                                     const TShape &shape)
    : TVynMediaShowPlusObject(owner, formatsFile), shape_(shape) {}

// Level 0 holds the catalogue rows and level 1 their song rows.
qint32 TVynCatalogShowPlusObject::GetLevelCount() {
  return 2;
}

// Only top-level queries have items. A negative index gives the number of catalogues; otherwise
// the result is the child count of catalogue index, or 0 when that catalogue does not exist.
qint32 TVynCatalogShowPlusObject::GetItemCount(qint32 level, qint32 parentIndex, qint32 index) {
  if (level != 0 || parentIndex >= 0)
    return 0;
  if (index < 0)
    return CatalogCount();
  TVynMediaItemObject *catalog = Catalog(index);
  return catalog ? ChildCount(*catalog) : 0;
}

TVynMediaItemObject *TVynCatalogShowPlusObject::ChildAt(qint32 parentIndex, qint32 index) {
  if (parentIndex < 0 || index < 0)
    return nullptr;
  TVynMediaItemObject *catalog = Catalog(parentIndex);
  return catalog ? Child(*catalog, index) : nullptr;
}

// When the shape says song rows follow their catalogue row, only children of the catalogue last
// measured by MeasureCatalog pass, because MeasuredSongArea holds that catalogue's area. After
// ResetLayout sets -1, none pass until a catalogue is measured.
TVynMediaItemObject *TVynCatalogShowPlusObject::MeasurableChild(qint32 parentIndex, qint32 index) {
  if (shape_.SongRowsAfterCatalog && ItemsParams->CurrentCatalog != parentIndex)
    return nullptr;
  return ChildAt(parentIndex, index);
}

// Copies a catalogue's stored bands back into the shared params, which MeasureCatalog last filled
// for whichever catalogue it measured. The painters and the title layout then work with this
// catalogue's own title, header and album band.
void TVynCatalogShowPlusObject::RestoreBands(const TVynMediaItemObject &catalog) {
  TVynItemsShowParams &p = *ItemsParams;
  p.TitleRect = VynShownRect(catalog.TitleBandRect());
  p.TitleLayout.SetBounds(p.TitleRect);
  p.HeaderRect = VynShownRect(catalog.HeaderBandRect());
  if (shape_.AlbumBand)
    p.AlbumRect = VynShownRect(catalog.AlbumBandRect());
}

// A catalogue row reads its stored row and, as a side effect, restores its bands. A song row is
// counted from its catalogue. Anything unknown or out of range gives an all-zero rectangle.
void TVynCatalogShowPlusObject::GetItemRect(qint32, qint32 parentIndex, qint32 index, TRect &r) {
  r = {};
  if (parentIndex < 0) {
    TVynMediaItemObject *catalog = index >= 0 ? Catalog(index) : nullptr;
    if (!catalog)
      return;
    r = VynShownRect(catalog->RowRect());
    RestoreBands(*catalog);
  } else if (TVynMediaItemObject *catalog = Catalog(parentIndex);
             catalog && index >= 0 && index < ChildCount(*catalog)) {
    r = CountedSongRow(*catalog, index);
  }
}

// Song rows start on the line below the header's last line, inside the item borders. For example,
// with header.Bottom 54 and all borders 0, the top is 55 and the width is w.
TVynCatalogShowPlusObject::TSongArea TVynCatalogShowPlusObject::SongArea(int x, int w,
                                                                         const TRect &header) const {
  const TVynItemsShowParams &p = *ItemsParams;
  return {x + p.ItemsBorder.Left, header.Bottom + p.ItemsBorder.Top + 1,
          w - p.ItemsBorder.Left - p.ItemsBorder.Right};
}

// Returns the area that MeasureCatalog left in ChildArea for the catalogue it measured last.
TVynCatalogShowPlusObject::TSongArea TVynCatalogShowPlusObject::MeasuredSongArea() const {
  const TUltraClientArea &area = ItemsParams->ChildArea;
  return {area.Left, area.Top, area.Width};
}

// Rows are spaced by RowHeight + RowGap and indented by Indent on the left only. For example,
// area.Top 55, RowHeight 20, RowGap 2 and index 3 give top 121 and bottom 140.
TRect TVynCatalogShowPlusObject::SongRowRect(const TSongArea &area, qint32 index) const {
  const TVynBaseItemShowParams &rows = *ItemParams;
  const int top = area.Top + index * (rows.RowHeight + rows.RowGap);
  return {area.Left + rows.Indent, top, area.Left + area.Width - 1, top + rows.RowHeight - 1};
}

// Counts the row from the catalogue's own stored rectangles rather than the shared params, so the
// result is right for any catalogue, whatever was measured last.
TRect TVynCatalogShowPlusObject::CountedSongRow(const TVynMediaItemObject &catalog,
                                                qint32 index) const {
  const TRect row = VynShownRect(catalog.RowRect());
  const TRect song = SongRowRect(
      SongArea(row.Left, row.Right - row.Left + 1, VynShownRect(catalog.HeaderBandRect())), index);
  // A row added since the last layout has no place yet: below its catalogue row it would
  // cover the next one.
  return song.Bottom <= row.Bottom ? song : TRect{};
}

void TVynCatalogShowPlusObject::MeasureCatalog(TUltraListShowItemObject &renderer, qint32 index,
                                               int songCount) {
  TVynItemsShowParams &p = *ItemsParams;
  const TVynBaseItemShowParams &rows = *ItemParams;
  p.CurrentCatalog = index;
  const int x = ShowObject()->Left, y = p.ItemsShowTop, w = ShowObject()->Width;
  p.TitleRect = {x, y, x + w - 1, y + p.ItemsTitleHeight - 1};
  p.TitleLayout.SetBounds(p.TitleRect);
  int bandBottom = p.TitleRect.Bottom;
  if (shape_.AlbumBand) {
    const int top = p.TitleRect.Bottom + p.AlbumTopMargin;
    p.AlbumRect = {x + p.AlbumLeftMargin, top, p.TitleRect.Right, top + p.AlbumBandHeight};
    bandBottom = p.AlbumRect.Bottom;
  }
  p.HeaderRect = {x + rows.Indent, bandBottom + 6, p.TitleRect.Right,
                  bandBottom + p.SongHeaderHeight + 5};
  const int songsHeight = songCount * (rows.RowHeight + rows.RowGap);
  const TSongArea area = SongArea(x, w, p.HeaderRect);
  p.ChildArea.Left = area.Left;
  p.ChildArea.Top = area.Top;
  p.ChildArea.Width = area.Width;
  p.ChildArea.Height = songsHeight;
  // The height adds the song rows, the bottom border, the lines from the top down to the last band
  // line, the header height and the shape's extra lines.
  const int height = songsHeight + p.ItemsBorder.Bottom + (bandBottom - y) + p.SongHeaderHeight +
                     shape_.ExtraHeight;
  renderer.SetLeft(x);
  renderer.SetTop(y);
  renderer.SetWidth(w);
  renderer.SetHeight(height);
  // Only a layout pass moves the running top down, so measuring again outside that pass leaves the
  // next catalogue where it was.
  if (renderer.LayoutPass)
    p.ItemsShowTop += height;
}

// Measures only after the base MeasureItem accepts the item. A catalogue row is laid out whole; a
// song row is laid out only when MeasurableChild lets it. The method answers false in every case.
bool TVynCatalogShowPlusObject::MeasureItem() {
  if (!TVynMediaShowPlusObject::MeasureItem() || !ShowItemObject || !ShowObject())
    return false;
  const qint32 parentIndex = ItemData().ParentIndex(), index = ItemData().Index();
  if (parentIndex < 0) {
    if (TVynMediaItemObject *catalog = Catalog(index))
      MeasureCatalog(*ShowItemObject, index, ChildCount(*catalog));
  } else if (MeasurableChild(parentIndex, index)) {
    ItemParams->RowIndex = index;
    ShowItemObject->SetBoundsRect(SongRowRect(MeasuredSongArea(), index));
  }
  return false;
}

// Stores what measuring produced: the renderer's bounds become the catalogue's row, and the bands
// are taken from the shared params. It must therefore follow the same catalogue's MeasureCatalog,
// with no other catalogue measured or restored in between.
void TVynCatalogShowPlusObject::LayoutItem(qint32, qint32 parentIndex, qint32 index) {
  if (!ShowItemObject || index < 0)
    return;
  TUltraListShowItemObject &renderer = *ShowItemObject;
  TRect bounds;
  renderer.GetBoundsRect(bounds);
  // A song row keeps nothing: its rectangle is counted from its catalogue row's bands.
  if (parentIndex >= 0)
    return;
  TVynMediaItemObject *catalog = Catalog(index);
  if (!catalog)
    return;
  const TVynItemsShowParams &p = *ItemsParams;
  catalog->RowRect() = VynStoredRect(bounds);
  catalog->TitleBandRect() = VynStoredRect(p.TitleRect);
  catalog->HeaderBandRect() = VynStoredRect(p.HeaderRect);
  if (shape_.AlbumBand)
    catalog->AlbumBandRect() = VynStoredRect(p.AlbumRect);
}

// Returns the song behind the child at index, or nil when there is no child.
TVynSongItem *TVynCatalogShowPlusObject::ChildSongAt(TVynMediaItemObject &catalog, int index) {
  TVynMediaItemObject *child = Child(catalog, index);
  return child ? ChildSong(*child) : nullptr;
}

// A song row's key is its song's SongId, so the key still names the same song after the
// catalogue's rows move.
std::optional<qint64> TVynCatalogShowPlusObject::EntryKey(TVynMediaItemObject &catalog, int index) {
  TVynSongItem *song = ChildSongAt(catalog, index);
  return song ? std::optional<qint64>(song->SongId) : std::nullopt;
}

// A row's key is its catalogue index plus, for a song row, its SongId. A song row whose index is
// out of range, or which has no song, gets no key.
std::optional<TVynRowKey> TVynCatalogShowPlusObject::RowKey(qint32, qint32 parentIndex,
                                                            qint32 index) {
  const qint32 row = parentIndex < 0 ? index : parentIndex;
  TVynMediaItemObject *catalog = row >= 0 && row < CatalogCount() ? Catalog(row) : nullptr;
  if (!catalog || index < 0)
    return std::nullopt;
  if (parentIndex < 0)
    return TVynRowKey{row, std::nullopt};
  std::optional<qint64> entry =
      index < ChildCount(*catalog) ? EntryKey(*catalog, index) : std::nullopt;
  return entry ? std::optional<TVynRowKey>(TVynRowKey{row, entry}) : std::nullopt;
}

// A catalogue key is answered at once as level 0. For a song key, the search starts at the passed
// index when parentIndex already names the key's catalogue (clamped to the rows), and otherwise at
// 0. It then widens one step each way, lower side first: from 5 of 8 rows it checks 5, 4, 6, 3, 7,
// 2, 1, 0. Among repeated SongIds the nearest wins, and an empty catalogue answers false.
bool TVynCatalogShowPlusObject::FindRow(const TVynRowKey &key, qint32 &level, qint32 &parentIndex,
                                        qint32 &index) {
  TVynMediaItemObject *catalog =
      key.Catalog >= 0 && key.Catalog < CatalogCount() ? Catalog(key.Catalog) : nullptr;
  if (!catalog)
    return false;
  if (!key.Entry) {
    level = 0;
    parentIndex = -1;
    index = key.Catalog;
    return true;
  }
  const int count = ChildCount(*catalog);
  const int from = parentIndex == key.Catalog ? qBound(0, index, qMax(0, count - 1)) : 0;
  for (int step = 0; from - step >= 0 || from + step < count; ++step)
    for (const int at : {from - step, from + step})
      if (at >= 0 && at < count && EntryKey(*catalog, at) == key.Entry) {
        parentIndex = key.Catalog;
        index = at;
        return true;
      }
  return false;
}

// Both indices must be at least 0, and the song is read through ChildSongAt.
TVynSongItem *TVynCatalogShowPlusObject::GetSong(qint32, qint32 parentIndex, qint32 index) {
  TVynMediaItemObject *catalog = parentIndex >= 0 && index >= 0 ? Catalog(parentIndex) : nullptr;
  return catalog ? ChildSongAt(*catalog, index) : nullptr;
}

// Only shapes with song queries answer, and only for a catalogue row, giving the number of its
// children.
qint32 TVynCatalogShowPlusObject::GetSongCount(qint32 level, qint32 parentIndex, qint32 index) {
  if (!shape_.SongQueries || parentIndex >= 0 || index < 0)
    return 0;
  return GetItemCount(level, parentIndex, index);
}

// Returns the songIndex-th song of catalogue index, through GetSong with index as the parent.
TVynSongItem *TVynCatalogShowPlusObject::GetChildSong(qint32, qint32 parentIndex, qint32 index,
                                                      qint32 songIndex) {
  if (!shape_.SongQueries || parentIndex >= 0)
    return nullptr;
  return GetSong(1, index, songIndex);
}

// Catalogue rows need the paint buffer and are drawn at their stored rectangle once their bands
// are restored. A song row's bounds are counted; an all-zero or invisible row answers true with
// nothing drawn. A missing catalogue or an out-of-range row answers false.
bool TVynCatalogShowPlusObject::PaintItem() {
  if (!ShowItemObject || !ShowObject())
    return false;
  const qint32 parentIndex = ItemData().ParentIndex(), index = ItemData().Index();
  if (parentIndex < 0) {
    TVynMediaItemObject *catalog = index >= 0 ? Catalog(index) : nullptr;
    if (!catalog || !ShowObject()->PaintBuffer)
      return false;
    const TRect row = VynShownRect(catalog->RowRect());
    ShowItemObject->SetBoundsRect(row);
    RestoreBands(*catalog);
    PaintCatalog(*catalog, row);
    return true;
  }
  TVynMediaItemObject *catalog = Catalog(parentIndex);
  if (!catalog || index < 0 || index >= ChildCount(*catalog))
    return false;
  ItemParams->RowIndex = index;
  const TRect row = CountedSongRow(*catalog, index);
  ShowItemObject->SetBoundsRect(row);
  if (row == TRect{} || !IsRectVisible(row))
    return true;
  // A row with a child draws its song and file; a search result has none.
  if (TVynMediaItemObject *child = Child(*catalog, index))
    PaintChild(*child, row);
  else
    PaintSongRow(row, ChildSongAt(*catalog, index), nullptr);
  return true;
}

// Draws the title row with the catalogue's title and child count, then the album band when the
// shape has one, then the song header. The paint context is assigned again before each painter
// draws, so the song painter gets it back after the album painter.
void TVynCatalogShowPlusObject::PaintCatalog(TVynMediaItemObject &catalog, const TRect &row) {
  AssignPaintContext(*SongShow);
  SongShow->PaintCatalogRow(row, CatalogTitle(catalog), ChildCount(catalog), QString());
  if (shape_.AlbumBand) {
    AssignPaintContext(*AlbumShow);
    PaintAlbumDetail(catalog);
  }
  AssignPaintContext(*SongShow);
  SongShow->PaintSongHeader(ItemsParams->HeaderRect);
}

void TVynCatalogShowPlusObject::PaintChild(TVynMediaItemObject &child, const TRect &row) {
  PaintSongRow(row, ChildSong(child), ChildFile(child));
}

void TVynCatalogShowPlusObject::PaintSongRow(const TRect &row, TVynSongItem *song,
                                             TVynFileItem *file) {
  AssignPaintContext(*SongShow);
  SongShow->PaintSongRow(row, song, file);
}

// Resets the running top to 0 and marks no catalogue as measured, so MeasurableChild turns song
// rows away until their catalogue is measured again.
bool TVynCatalogShowPlusObject::ResetLayout() {
  ItemsParams->CurrentCatalog = -1;
  ItemsParams->ItemsShowTop = 0;
  ItemsParams->ChildArea.Top = 0;
  ItemParams->RowIndex = -1;
  return true;
}

// ---- the catalogue kinds ----

namespace {

// The shapes of the kinds: album band, extra height, song rows only after their catalogue
// row, song queries.
constexpr TVynCatalogShowPlusObject::TShape kFolders{false, 2, true, true};
// Only combine albums and folders answer song queries. Combine albums and search groups get the
// largest extra height, 9.
constexpr TVynCatalogShowPlusObject::TShape kCombineAlbums{true, 9, true, true};
constexpr TVynCatalogShowPlusObject::TShape kAlbums{true, 3, true, false};
constexpr TVynCatalogShowPlusObject::TShape kSongLists{false, 2, true, false};
constexpr TVynCatalogShowPlusObject::TShape kSearchGroups{true, 9, false, false};

} // namespace

TVynDirectoryShowPlus::TVynDirectoryShowPlus(TUltraListShowObject *owner,
                                             const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, kFolders) {}

// Every kind asks the media manager and answers 0 or nil when there is none.
int TVynDirectoryShowPlus::CatalogCount() {
  return MediaManager ? MediaManager->GetDirectories()->GetDirectoryCount() : 0;
}

TVynMediaItemObject *TVynDirectoryShowPlus::Catalog(int index) {
  return MediaManager ? MediaManager->GetDirectories()->GetDirectoryItem(index) : nullptr;
}

// The cast relies on Catalog handing out directory items; each kind's casts rely on the same for
// its own types.
int TVynDirectoryShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return static_cast<TVynDirectoryItem &>(catalog).GetFileCount();
}

TVynMediaItemObject *TVynDirectoryShowPlus::Child(TVynMediaItemObject &catalog, int index) {
  return static_cast<TVynDirectoryItem &>(catalog).GetFileItem(index);
}

TVynSongItem *TVynDirectoryShowPlus::ChildSong(TVynMediaItemObject &child) {
  return static_cast<TVynFileItem &>(child).GetSongItem();
}

// A folder's child is the file item itself, which PaintChild passes to the painter together with
// its song.
TVynFileItem *TVynDirectoryShowPlus::ChildFile(TVynMediaItemObject &child) {
  return &static_cast<TVynFileItem &>(child);
}

QString TVynDirectoryShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynDirectoryItem &>(catalog).DirTitle();
}

TVynCombineAlbumsShowPlus::TVynCombineAlbumsShowPlus(TUltraListShowObject *owner,
                                                     const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, kCombineAlbums) {}

int TVynCombineAlbumsShowPlus::CatalogCount() {
  return MediaManager ? MediaManager->GetCombineAlbums()->GetCombineAlbumCount() : 0;
}

TVynMediaItemObject *TVynCombineAlbumsShowPlus::Catalog(int index) {
  return MediaManager ? MediaManager->GetCombineAlbums()->GetCombineAlbumItem(index) : nullptr;
}

int TVynCombineAlbumsShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return static_cast<TVynCombineAlbumItem &>(catalog).GetSongCount();
}

TVynMediaItemObject *TVynCombineAlbumsShowPlus::Child(TVynMediaItemObject &catalog, int index) {
  return static_cast<TVynCombineAlbumItem &>(catalog).GetSongItem(index);
}

TVynSongItem *TVynCombineAlbumsShowPlus::ChildSong(TVynMediaItemObject &child) {
  return &static_cast<TVynSongItem &>(child);
}

QString TVynCombineAlbumsShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynCombineAlbumItem &>(catalog).AlbumName();
}

void TVynCombineAlbumsShowPlus::PaintAlbumDetail(TVynMediaItemObject &catalog) {
  AlbumShow->PaintCombineAlbumDetail(ItemsParams->AlbumRect,
                                     &static_cast<TVynCombineAlbumItem &>(catalog));
}

TVynAlbumsShowPlus::TVynAlbumsShowPlus(TUltraListShowObject *owner, const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, kAlbums) {}

int TVynAlbumsShowPlus::CatalogCount() {
  return MediaManager ? MediaManager->GetAlbums()->GetAlbumCount() : 0;
}

TVynMediaItemObject *TVynAlbumsShowPlus::Catalog(int index) {
  return MediaManager ? MediaManager->GetAlbums()->GetAlbumItem(index) : nullptr;
}

int TVynAlbumsShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return static_cast<TVynAlbumItem &>(catalog).GetSongCount();
}

TVynMediaItemObject *TVynAlbumsShowPlus::Child(TVynMediaItemObject &catalog, int index) {
  return static_cast<TVynAlbumItem &>(catalog).GetSongItem(index);
}

TVynSongItem *TVynAlbumsShowPlus::ChildSong(TVynMediaItemObject &child) {
  return &static_cast<TVynSongItem &>(child);
}

QString TVynAlbumsShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynAlbumItem &>(catalog).AlbumName();
}

void TVynAlbumsShowPlus::PaintAlbumDetail(TVynMediaItemObject &catalog) {
  AlbumShow->PaintAlbumDetail(ItemsParams->AlbumRect, &static_cast<TVynAlbumItem &>(catalog));
}

TVynGenresShowPlus::TVynGenresShowPlus(TUltraListShowObject *owner, const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, kSongLists) {}

int TVynGenresShowPlus::CatalogCount() {
  return MediaManager ? MediaManager->GetGenres()->GetGenreCount() : 0;
}

TVynMediaItemObject *TVynGenresShowPlus::Catalog(int index) {
  return MediaManager ? MediaManager->GetGenres()->GetGenreItem(index) : nullptr;
}

int TVynGenresShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return static_cast<TVynGenreItems &>(catalog).GetSongCount();
}

TVynMediaItemObject *TVynGenresShowPlus::Child(TVynMediaItemObject &catalog, int index) {
  return static_cast<TVynGenreItems &>(catalog).GetSongItem(index);
}

TVynSongItem *TVynGenresShowPlus::ChildSong(TVynMediaItemObject &child) {
  return &static_cast<TVynSongItem &>(child);
}

QString TVynGenresShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynGenreItems &>(catalog).GetTitle();
}

TVynPlaylistsShowPlus::TVynPlaylistsShowPlus(TUltraListShowObject *owner,
                                             const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, kSongLists) {}

int TVynPlaylistsShowPlus::CatalogCount() {
  return MediaManager ? MediaManager->GetPlaylists()->PlaylistsCount() : 0;
}

TVynMediaItemObject *TVynPlaylistsShowPlus::Catalog(int index) {
  return MediaManager ? MediaManager->GetPlaylists()->GetPlaylist(index) : nullptr;
}

int TVynPlaylistsShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return static_cast<TVynPlaylistItems &>(catalog).GetEntryCount();
}

TVynMediaItemObject *TVynPlaylistsShowPlus::Child(TVynMediaItemObject &catalog, int index) {
  return static_cast<TVynPlaylistItems &>(catalog).GetEntry(index);
}

TVynSongItem *TVynPlaylistsShowPlus::ChildSong(TVynMediaItemObject &child) {
  // A playlist's child is an entry, and the song is read from that entry.
  return static_cast<TVynPlaylistItem &>(child).GetSong();
}

QString TVynPlaylistsShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynPlaylistItems &>(catalog).GetTitle();
}

TVynSearchShowPlus::TVynSearchShowPlus(TUltraListShowObject *owner, const QString &formatsFile)
    : TVynCatalogShowPlusObject(owner, formatsFile, kSearchGroups) {}

// Search results come from the searcher rather than the media manager.
int TVynSearchShowPlus::CatalogCount() {
  return Searcher ? Searcher->AlbumResults()->Count() : 0;
}

TVynMediaItemObject *TVynSearchShowPlus::Catalog(int index) {
  return Searcher ? Searcher->AlbumResults()->GetAlbumResult(index) : nullptr;
}

int TVynSearchShowPlus::ChildCount(TVynMediaItemObject &catalog) {
  return static_cast<TVynSongSearcherAlbumItem &>(catalog).SongCount();
}

// Search groups have no child objects, so PaintItem draws their song rows from ChildSongAt with no
// file.
TVynMediaItemObject *TVynSearchShowPlus::Child(TVynMediaItemObject &, int) {
  return nullptr;
}

TVynSongItem *TVynSearchShowPlus::ChildSong(TVynMediaItemObject &) {
  return nullptr;
}

TVynSongItem *TVynSearchShowPlus::ChildSongAt(TVynMediaItemObject &catalog, int index) {
  return static_cast<TVynSongSearcherAlbumItem &>(catalog).SongAt(index);
}

QString TVynSearchShowPlus::CatalogTitle(TVynMediaItemObject &catalog) {
  return static_cast<TVynSongSearcherAlbumItem &>(catalog).GetTitle();
}

// The album band shows the album that the result group refers to.
void TVynSearchShowPlus::PaintAlbumDetail(TVynMediaItemObject &catalog) {
  AlbumShow->PaintAlbumDetail(ItemsParams->AlbumRect,
                              static_cast<TVynSongSearcherAlbumItem &>(catalog).Album());
}

// ---- TVynMediaShowStandardPlus ----

TVynMediaShowStandardPlus::TVynMediaShowStandardPlus(TUltraListShowObject *owner,
                                                     const QString &formatsFile)
    : TVynMediaShowPlusObject(owner, formatsFile) {
  // Flat rows have no title band, so there is no action button to press.
  SetCatalogButtonsUsed(false);
}

// Rows of the flat list are the entries of MediaItems; the result is nil when there is no
// MediaItems.
TVynMediaStandardItem *TVynMediaShowStandardPlus::Entry(qint32 index) const {
  return MediaItems ? MediaItems->GetEntry(index) : nullptr;
}

// Fills the list's client area, offset by the list's position in the buffer, with the items'
// background colour.
void TVynMediaShowStandardPlus::PaintBackground() {
  TUltraListShowObject *list = ShowObject();
  if (!list || !list->PaintBuffer)
    return;
  // The client area in the buffer, where the list stands; its rows scroll, it does not.
  const TUltraClientArea &client = list->Client();
  const int left = list->Left + client.Left, top = list->Top + client.Top;
  list->PaintBuffer->FillRect(left, top, left + client.Width, top + client.Height,
                              ItemsParams->ItemsBkColor);
}

qint32 TVynMediaShowStandardPlus::GetLevelCount() {
  return 1;
}

qint32 TVynMediaShowStandardPlus::GetItemCount(qint32 level, qint32 parentIndex, qint32 index) {
  // The rows have no children: the list's full walk asks every row for its own.
  if (level != 0 || parentIndex >= 0 || index >= 0)
    return 0;
  return MediaItems ? MediaItems->Count() : 0;
}

// A missing MediaItems raises an EUltraException; a missing entry leaves the rectangle all zero.
void TVynMediaShowStandardPlus::GetItemRect(qint32, qint32, qint32 index, TRect &r) {
  r = {};
  if (!MediaItems)
    throw EUltraException("MediaShowStandardPlus.GetItemRect - MediaItems is invalid pointer "
                          "( null ) !");
  if (TVynMediaStandardItem *entry = Entry(index))
    r = VynShownRect(entry->RowRect());
}

// Stores the renderer's bounds as the entry's row rectangle, which GetItemRect and PaintItem read
// back.
void TVynMediaShowStandardPlus::LayoutItem(qint32, qint32, qint32 index) {
  TVynMediaStandardItem *entry = Entry(index);
  if (!entry || !ShowItemObject)
    return;
  TRect bounds;
  ShowItemObject->GetBoundsRect(bounds);
  entry->RowRect() = VynStoredRect(bounds);
}

TVynSongItem *TVynMediaShowStandardPlus::GetSong(qint32, qint32, qint32 index) {
  TVynMediaStandardItem *entry = Entry(index);
  return entry ? entry->GetSongItem() : nullptr;
}

// Rows are stacked from ItemsShowTop, which is 16 after ResetLayout. For example, index 2 with
// RowHeight 20 and RowGap 2 gives top 60 and bottom 79. Each row spans ChildArea from Indent to
// its right edge.
bool TVynMediaShowStandardPlus::MeasureItem() {
  if (!MediaItems || !TVynMediaShowPlusObject::MeasureItem() || !ShowItemObject)
    return false;
  const TVynItemsShowParams &p = *ItemsParams;
  const TVynBaseItemShowParams &rows = *ItemParams;
  const qint32 index = ItemData().Index();
  ItemParams->RowIndex = index;
  const int top = p.ItemsShowTop + index * (rows.RowHeight + rows.RowGap);
  ShowItemObject->SetBoundsRect({p.ChildArea.Left + rows.Indent, top,
                                 p.ChildArea.Left + p.ChildArea.Width - 1,
                                 top + rows.RowHeight - 1});
  return true;
}

// Only an entry that has a song and a visible stored row is drawn; any other row answers false.
bool TVynMediaShowStandardPlus::PaintItem() {
  TVynMediaStandardItem *entry = Entry(ItemData().Index());
  TVynSongItem *song = entry ? entry->GetSongItem() : nullptr;
  if (!song || !ShowItemObject)
    return false;
  const TRect row = VynShownRect(entry->RowRect());
  if (!IsRectVisible(row))
    return false;
  ShowItemObject->SetBoundsRect(row);
  AssignPaintContext(*SongShow);
  SongShow->PaintSongRow(row, song, nullptr);
  return true;
}

// Starts the rows 16 lines down and takes the child area's left and width from the list, inside
// the item borders. Without a list, the previous left and width stay.
bool TVynMediaShowStandardPlus::ResetLayout() {
  TVynItemsShowParams &p = *ItemsParams;
  p.CurrentCatalog = -1;
  p.ItemsShowTop = 16;
  p.ChildArea.Top = 16;
  if (TUltraListShowObject *list = ShowObject()) {
    p.ChildArea.Left = list->Left + p.ItemsBorder.Left;
    p.ChildArea.Width = list->Width - p.ItemsBorder.Left - p.ItemsBorder.Right;
  }
  ItemParams->RowIndex = -1;
  return true;
}

// Every top-level row with an index is a song row.
bool TVynMediaShowStandardPlus::HoldsSongRow(qint32 level, qint32 parentIndex, qint32 index) {
  return level == 0 && parentIndex < 0 && index >= 0;
}

// ---- the slots ----

void InstallCatalogPresenters(TVynMediaBrowserPlusShow &browser, const QString &formatsFile) {
  // Fixes the slots the browser switches between: 0 combine albums, 1 albums, 2 folders, 3 genres,
  // 4 playlists, 5 TVynMyHabitsShowPlus, 6 to 8 the flat list (a separate instance each) and 9
  // search results.
  browser.SetPresenter(0, std::make_unique<TVynCombineAlbumsShowPlus>(&browser, formatsFile));
  browser.SetPresenter(1, std::make_unique<TVynAlbumsShowPlus>(&browser, formatsFile));
  browser.SetPresenter(2, std::make_unique<TVynDirectoryShowPlus>(&browser, formatsFile));
  browser.SetPresenter(3, std::make_unique<TVynGenresShowPlus>(&browser, formatsFile));
  browser.SetPresenter(4, std::make_unique<TVynPlaylistsShowPlus>(&browser, formatsFile));
  browser.SetPresenter(5, std::make_unique<TVynMyHabitsShowPlus>(&browser, formatsFile));
  for (int slot = 6; slot <= 8; ++slot)
    browser.SetPresenter(slot, std::make_unique<TVynMediaShowStandardPlus>(&browser, formatsFile));
  browser.SetPresenter(9, std::make_unique<TVynSearchShowPlus>(&browser, formatsFile));
}
