#pragma once

// The painters of the list browser's rows and the artists browser's song rows.
//
// TVynMediaShowExObject holds what a paint needs: the buffer, the scroll offsets subtracted
// from content coordinates, the drawing resources and whether the row is selected.
// TVynMediaSongShowEx paints song rows (format flag, title, lyric, ring and play buttons,
// length, artist, rating stars) and the column header above them, and tells which button
// of a song row a click hit. Its look is read once from "MediaShowFormats.ini" ([SongTitleFont],
// [SongHeaderFont], [SongGeneral]) when that file exists, else built-in values hold.
//
// Rectangles handed in are inclusive (as the list's item rectangles); a box read back from
// a layout has its right and bottom one past the box, and a box's width is taken as
// Right - Left + 1. Texts of the header come from the shared library texts. Nothing is
// drawn without a buffer.

#include "Components/EasySystem/Controls/UltraControl.h"
#include "browser/VynLayout.h"

#include <QRandomGenerator>
#include <QString>
#include <functional>

class QImage;
class TUltraListShowItemData;
class TVynAlbumItem;
class TVynCombineAlbumItem;
class TVynFileItem;
class TUltraScrollButtonsBar;
class TVynMediaBrowserPlusShow;
class TVynMediaShowPlusObject;
class TVynMediaShowResource;
class TVynSongItem;

class TVynMediaShowExObject {
public:
  virtual ~TVynMediaShowExObject();

  // The presenter that owns the painter and fills the fields below before each paint;
  // nullptr for a painter of its own (the artists browser's).
  TVynMediaShowPlusObject *ShowItem = nullptr;
  TBitmap32 *Buffer = nullptr;
  qint32 ShowX = 0, ShowY = 0;
  TVynMediaShowResource *Res = nullptr; // not owned
  bool Selected = false;

protected:
  // A content rectangle moved into the buffer.
  TRect ToView(const TRect &r) const {
    return {r.Left - ShowX, r.Top - ShowY, r.Right - ShowX, r.Bottom - ShowY};
  }
  // Text fitted with "..." into a layout box, drawn in the buffer's font.
  void DrawBoxText(const TRect &box, const QString &text, unsigned flags, bool fit = true);
  // A row's flag picture at the box's left edge, centred in the box's height (a half
  // rounding to even); nothing for an empty picture.
  void DrawRowFlag(const TBitmap32 &picture, const TRect &box);
  // Applies the font of a row's texts, in FocusColor when the row is selected.
  void ApplyRowFont(const TUltraFont &font, TColor32 focusColor);
};

class TVynMediaSongShowEx : public TVynMediaShowExObject {
public:
  using TSongItemEvent = std::function<void(TVynMediaSongShowEx *sender, TVynSongItem *song)>;

  // Reads FileName (default: the program folder's "MediaShowFormats.ini") when it exists.
  explicit TVynMediaSongShowEx(const QString &fileName = QString());

  qint32 SongItemHeight = 26;
  qint32 SongHeaderHeight = 24;
  TColor32 ItemFocusBkColor = 0xFF8F8FEF;
  TUltraFont SongTitleFont;
  TColor32 ItemFocusFontColor = 0xFF000000;
  TColor32 SongHeaderBkColor = 0xFFCFCFCF;
  TUltraFont SongHeaderFont;
  // The presenter's action button bar (not owned), drawn in the title band of catalogue rows
  // while CatalogButtonsUsed.
  TUltraScrollButtonsBar *CatalogButtons = nullptr;
  bool CatalogButtonsUsed = true;
  TSongItemEvent OnSearchLyric, OnSetRing, OnPlaySong;

  // Row boxes: 0 rating, 1 artist, 2 length, 3 play, 4 ring, 5 lyric, 6 title, 7 flag.
  TVynLayout RowLayout;
  // Header boxes: 0 rating, 1 artist, 2 length, 3 play, 4 ring, 5 lyric, 6 title.
  TVynLayout HeaderLayout;

  // R: the catalogue row (content coordinates); its title band and title boxes are the
  // presenter's ItemsParams (TitleRect, TitleLayout, in content coordinates). Fmt holds one
  // integer placeholder for Count; empty for the library's "Song Count" text. Nothing is
  // drawn without a presenter.
  void PaintCatalogRow(const TRect &r, const QString &title, int count, const QString &fmt);
  // R: the header band (content coordinates).
  void PaintSongHeader(const TRect &r);
  // R: the song row (content coordinates); nothing for a row without song and file.
  void PaintSongRow(const TRect &r, TVynSongItem *song, TVynFileItem *file);
  // Stars (clamped to 0..5) used stars then unused ones, 16 pixels apart, centred in R.
  void DrawRating(int stars, TBitmap32 &buffer, const TRect &r);
  // X, Y: a view point; the item's shown rectangle is the row. Fires the event of the first
  // of the lyric, ring and play boxes that holds the point (right and bottom edges out);
  // the mouse button does not matter.
  void ClickSongRow(int x, int y, TUltraListShowItemData &itemData);

  // With a presenter, its browser's operation of the same name; without one, the event with
  // the row's song (its DataObject).
  void DoPlaySong(TUltraListShowItemData &itemData);
  void DoSearchLyric(TUltraListShowItemData &itemData);
  void DoSetRing(TUltraListShowItemData &itemData);

private:
  void LoadFormats(const QString &fileName);
  void SetupRowLayout();
  void SetupHeaderLayout();
  void Fire(void (TVynMediaBrowserPlusShow::*operation)(TUltraListShowItemData *),
            const TSongItemEvent &event, TUltraListShowItemData &itemData);
  void DrawButton(const TBitmap32 &picture, const TRect &box);
};

// The picture of an album's cover: its own (converted into Scratch) when set, else, unless
// Smart, one of the resources' default covers drawn at random; nullptr when there is none.
const TBitmap32 *ChooseAlbumCover(const QImage *cover, bool smart, const TVynMediaShowResource *res,
                                  QRandomGenerator &random, TBitmap32 &scratch);
// Draws Picture at (X, Y) blended, in the resources' album frame when there is one (the
// picture centred in it); without a picture the 100 x 100 placeholder: a frame in
// 0xFF7F7F7F, white inside.
void DrawAlbumCover(TBitmap32 &buffer, int x, int y, const TBitmap32 *picture,
                    const TVynMediaShowResource *res);

// The album detail band of album and merged-album rows: the cover in its frame (or a default
// cover, or a placeholder) and three lines of label and value.
class TVynMediaAlbumsShowEx : public TVynMediaShowExObject {
public:
  TVynMediaAlbumsShowEx();

  // With it set, a row without a cover of its own shows no default cover.
  bool CoverDrawSmarted = false;
  // Boxes: 0 the cover, 1 to 3 the lines.
  TVynLayout DetailLayout;
  qint32 DetailMargin = 20;
  qint32 DetailLineHeight = 20;
  TUltraFont DetailFont;
  // The widest label plus 20, measured once.
  qint32 LabelWidth = -1;

  // R: the band (content coordinates); nothing for a null item.
  void PaintAlbumDetail(const TRect &r, TVynAlbumItem *album);
  void PaintCombineAlbumDetail(const TRect &r, TVynCombineAlbumItem *album);

  // The default cover is drawn at random from the resources' list; tests fix the draw.
  void SetRandomSeed(quint32 seed) { random_.seed(seed); }

private:
  void SetupDetailLayout();
  void PaintDetail(const TRect &r, const QImage *cover, const QString &artist,
                   const QString &albumName, const QDate &releaseDate, bool artistLine);
  void DrawCover(const QImage *cover);
  void MeasureLabels();
  void DrawLine(int box, const QString &labelKey, const QString &value, bool fit);

  QRandomGenerator random_;
  TBitmap32 cover_; // the cover of one paint, drawn blended
};
