#pragma once

// The artists view of the library window: one long page on which every artist of the
// library is a band with a title bar, and every album of the artist a panel inside the
// band with its cover, three information lines, a song header and its song rows. It is a
// layer of the window's paint box, scrolled by the window's shared scroll bar. It reads
// the library's artists every time it measures or draws; no height is cached.
//
// Geometry. Band, panel and row rectangles are layer coordinates of the view (the content
// row TopY at the layer's top); a walk over the artists in scope lays out three shared
// part objects (artist, album, song) for one item at a time and stores each walked item's
// rectangle in its LayoutRect() (Left, Top, Width, Height). A band, panel or row starts on
// the last pixel line of the one before it. Heights with the defaults: a song row 26, an
// album 234 + 26 per song, an artist 74 + its albums.
//
// Mouse. A press hit-tests (HitPart codes below) and selects the artist, the album or the
// song; Ctrl or Shift toggles a song (no ranges); a press outside the song rows followed
// by a move of more than 5 pixels draws a rubber band that selects the rows it meets; a
// press on a song row followed by such a move starts the drag of the selected songs (the
// paint box's drag, whose bytes are the window's). The artist and album title bars hold
// an "Action" button; a song row's play, lyric and ring boxes take the release.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Controls/UltraListShow.h"
#include "Components/EasySystem/Controls/UltraScrollButtonsBar.h"

#include <QRandomGenerator>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

class IVynMediaFunctionEx;
class TSkinScrollBar;
class TVynAlbumItem;
class TVynArtistItem;
class TVynArtistsBrowser;
class TVynMediaManager;
class TVynMediaShowResource;
class TVynMediaSongShowEx;
class TVynSelectedSongItem;
class TVynSongItem;

// The base of the shared part objects: a rectangle (layer coordinates) and its colours.
class TVynArtistsBrowserObject {
public:
  explicit TVynArtistsBrowserObject(TVynArtistsBrowser *view) : FView(view) {}
  virtual ~TVynArtistsBrowserObject() = default;
  TVynArtistsBrowserObject(const TVynArtistsBrowserObject &) = delete;
  TVynArtistsBrowserObject &operator=(const TVynArtistsBrowserObject &) = delete;

  qint32 Left = 0, Top = 0, Width = 0, Height = 0;
  // Inside the borders, computed by Layout.
  QRect Client;
  TColor32 BkColor = 0xFFDFDFDF;
  TColor32 FocusBkColor = 0xFFD0D0FF;
  qint32 BorderWidth = 0;

  TVynArtistsBrowser *View() const { return FView; }
  QRect Bounds() const { return QRect(Left, Top, Width, Height); }
  void SetBounds(const QRect &r);
  virtual void Paint(TBitmap32 &) {}
  virtual void Layout() {}
  // The bounds meet the view.
  bool IsVisibleInView() const;

private:
  TVynArtistsBrowser *FView;
};

// A title bar's look.
struct TVynArtistsBrowserTitle {
  QRect Rect;
  TUltraFont Font;
  TColor32 FocusFontColor = 0;
  TColor32 BkColor = 0x00FFFFFF;
  TColor32 FocusBkColor = 0x00FF0000;
  qint32 TextLeft = 0, TextTop = 0;
  qint32 Height = 0;
};

// The style of an album's song rows.
struct TVynArtistsBrowserSongProperty {
  qint32 Height = 26;
  QString FontName = QStringLiteral("Verdana");
  qint32 FontSize = 9;
  qint32 BorderWidth = 0;
  TColor32 FontColor = 0xFF505050;
  TColor32 BkColor = 0xFFDFDFDF;
  TColor32 FocusFontColor = 0xFF000000;
  TColor32 FocusBkColor = 0xFF8F8FEF;
  TColor32 DownloadReadyFontColor = 0xFF0000FF;
  TColor32 SongBottomLineColor = 0xFFFFFFFF;
};

// The cover of an album panel, in the resources' frame.
class TVynArtistsBrowserAlbumPicture : public TVynArtistsBrowserObject {
public:
  explicit TVynArtistsBrowserAlbumPicture(TVynArtistsBrowser *view);
  const QImage *Cover = nullptr; // not owned
  bool CoverDrawSmarted = false;
  // The frame's size when the resources have one, else the cover's, else 100.
  int CoverWidth() const;
  int CoverHeight() const;
  void Paint(TBitmap32 &buffer) override;

private:
  TBitmap32 FScratch; // the cover of one paint
};

// The band of one artist.
class TVynArtistsBrowserArtist : public TVynArtistsBrowserObject {
public:
  explicit TVynArtistsBrowserArtist(TVynArtistsBrowser *view);
  TVynArtistItem *Artist = nullptr;
  TVynArtistsBrowserTitle Title;
  qint32 NameIndent = 16, InfoFontSize = 9;
  qint32 TextHeight = 0, TextOffsetY = 0;
  qint32 BandGap = 20;
  // The title's cells: the action button, the information text, the name.
  QRect ActionCell, InfoCell, NameCell;
  TUltraScrollButtonsBar ActionBar;

  // Takes the item and its rectangle and puts the item's remembered bar state in the bar.
  void SetItem(TVynArtistItem *artist, const QRect &r);
  void Layout() override;
  void Paint(TBitmap32 &buffer) override;
};

// The panel of one album.
class TVynArtistsBrowserAlbum : public TVynArtistsBrowserObject {
public:
  explicit TVynArtistsBrowserAlbum(TVynArtistsBrowser *view);
  TVynAlbumItem *Album = nullptr;
  TVynArtistItem *Artist = nullptr; // the band's
  TVynArtistsBrowserSongProperty SongProperty;
  TVynArtistsBrowserTitle Title;
  TUltraFont YearFont;
  TVynArtistsBrowserAlbumPicture Picture;
  TUltraScrollButtonsBar ActionBar;
  qint32 CoverGap = 12, RowGap = 0, BottomPad = 10, SongsLeft = 32, HeaderGap = 20, InfoGap = 4;
  qint32 CoverIndent = 12;
  // Computed by Layout: the information block, the header, the song rows.
  qint32 InfoLeft = 0, InfoRight = 0, InfoTop = 0, InfoLineHeight = 0, LabelWidth = 0;
  QRect HeaderRect;
  qint32 FirstSongTop = 0, SongsRight = 0, SongWidth = 0;

  void SetItem(TVynArtistItem *artist, TVynAlbumItem *album, const QRect &r);
  void Layout() override;
  void Paint(TBitmap32 &buffer) override;
};

// One song row.
class TVynArtistsBrowserSong : public TVynArtistsBrowserObject {
public:
  explicit TVynArtistsBrowserSong(TVynArtistsBrowser *view);
  TVynSongItem *Song = nullptr;
  TUltraListShowItemData ItemData;
  void Paint(TBitmap32 &buffer) override;
};

// The range of artists that meet the view.
struct TVynArtistsBrowserScope {
  qint32 StartIndex = -1, EndIndex = -1, ShowTop = 0, ShowBottom = 0;
};

class TVynArtistsBrowser : public TUltraControl {
  ULTRA_CLASS(TVynArtistsBrowser)
  using TNotifyEvent = std::function<void(TVynArtistsBrowser *sender)>;
  // What lies under a point.
  enum THitPart {
    hpNothing = 1,
    hpArtist = 2,
    hpArtistTitle = 3,
    hpAlbum = 4,
    hpAlbumTitle = 5,
    hpAlbumPicture = 7,
    hpSong = 8
  };
  static constexpr int kWheelLength = 64;

  explicit TVynArtistsBrowser(TUltraLinkObject *owner = nullptr);
  ~TVynArtistsBrowser() override;

  TVynMediaManager *MediaMan() const { return FMediaMan; }
  // Nothing else happens until the next layout.
  void SetMediaManager(TVynMediaManager *manager) { FMediaMan = manager; }
  TVynMediaShowResource *Res() const { return FRes; }
  void SetRes(TVynMediaShowResource *res);
  TSkinScrollBar *ScrollBar() const { return FScrollBar; }
  // Stores the bar and becomes its change handler (a nil bar is only stored).
  void SetScrollBar(TSkinScrollBar *bar);
  // The browser's own web-search component (from the installed library shell; none
  // without one).
  IVynMediaFunctionEx *MediaFunction() const { return FMediaFunction.get(); }
  TVynMediaSongShowEx &SongPainter() { return *FSongPainter; }
  TVynArtistsBrowserArtist &ArtistShow() { return *FArtistShow; }
  TVynArtistsBrowserAlbum &AlbumShow() { return *FAlbumShow; }
  TVynArtistsBrowserSong &SongShow() { return *FSongShow; }
  // The default covers are drawn at random; tests fix the draw.
  void SetRandomSeed(quint32 seed) { FRandom.seed(seed); }
  QRandomGenerator &Random() { return FRandom; }

  qint32 TopY() const { return FTopY; }
  qint32 ContentHeight() const { return FContentHeight; }
  const TVynArtistsBrowserScope &Scope() const { return FScope; }
  TColor32 BkColor32 = 0xFFFFFFFF;
  TColor32 LassoColor = 0xFFBFBFBF;
  bool DragEnabled = true;
  bool PaintEnabled = true;
  // Which part lies under the point of the last hit test.
  int HitPart() const { return FHitPart; }
  bool Lassoing() const { return FLassoing; }

  // The selected songs: the browser's own list until the window hands in the songs
  // manager's (shared, not owned).
  TVynSelectedSongItem *SelectedSongs() const { return FSelectedSongs; }
  void SetSelectedSongs(TVynSelectedSongItem *list);
  // The songs of the list that still exist, without repeats, in SongId order.
  void GetSelectedSongs(std::vector<TVynSongItem *> &songs) const;
  bool IsSongSelected(const TVynSongItem *song) const;
  // Inserts the song at its SongId's place in the list.
  void AddSelectedSong(TVynSongItem *song);
  void ClearSelection();
  // Looked up again in the library at every call: nullptr once deleted.
  TVynArtistItem *SelectedArtist() const;
  TVynAlbumItem *SelectedAlbum() const;
  TVynSongItem *FocusedSong() const;
  // Nothing for nil.
  void SelectArtist(TVynArtistItem *artist);
  void SelectAlbum(TVynAlbumItem *album);
  // A press's selection with the shift state of the press (Ctrl or Shift toggle a song).
  void SelectItems(TVynArtistItem *artist, TVynAlbumItem *album, TVynSongItem *song);

  // Heights from the library and its parts.
  int AlbumHeight(TVynAlbumItem *album) const;
  int ArtistHeight(TVynArtistItem *artist) const;
  // The content row where artist N begins: the sum of the heights of artists 0 .. N-1.
  int GetTopOf(int n) const;
  // Y limited to the content (the last view), at least 0; the bar follows.
  void ScrollTo(int y);
  void ScrollBarChange(TSkinScrollBar *sender);
  void UpdateScope();

  // Walks the artists in scope, their albums and song rows that meet the client area,
  // laying out the shared parts; the visitor gets (artist, album, song) with nil album and
  // song for a band and nil song for a panel; false ends the walk (of the albums of a band,
  // of the rows of a panel).
  using TVisitor = std::function<bool(TVynArtistItem *, TVynAlbumItem *, TVynSongItem *)>;
  void ForEachVisibleItem(const TVisitor &visitor);
  // P in layer coordinates; HitPart is set when anything is hit.
  void HitTest(QPoint p, TVynArtistItem *&artist, TVynAlbumItem *&album, TVynSongItem *&song);

  // Selection, scroll position and content gone; the library stays.
  void Clear() override;
  void AdjustLayout() override;
  void Paint(TBitmap32 &buffer) override;
  void MouseWheel(int steps) override;
  bool MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool MouseMove(TShiftState shift, int x, int y) override;
  bool MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void DragOver(QObject *source, int x, int y, TDragState state, bool &accept) override;
  void SetWorkPath(const QString &value) override;

  TNotifyEvent OnSongMenu, OnArtistTitleMenu, OnAlbumTitleMenu, OnAlbumPictureMenu;
  TNotifyEvent OnArtistAction;

private:
  int ViewHeight() const { return Height; }
  int MaxTop() const;
  QRect ClientRect() const;
  QPoint ClampToClient(int x, int y) const;
  bool CursorOnScrollBar() const;
  void SetupActionBar(TUltraScrollButtonsBar &bar, TColor32 color, bool artistBar);
  void ActionClick(bool artistBar);
  void RemoveSelected(int index);
  void ApplyLasso();
  void ResetHover();
  void SetHover(TVynArtistItem *artist, TVynAlbumItem *album, TVynSongItem *song);
  // Hit-tests P and makes the items found there the hovered ones.
  void HoverAt(QPoint p);
  // The hovered item's bar (album before artist) takes the press, move or release.
  enum class TOffer { Down, Move, Up };
  void OfferToHovered(TOffer what, TMouseButton button, TShiftState shift, int x, int y);
  void Raise(const TNotifyEvent &event) {
    if (event)
      event(this);
  }

  TVynMediaManager *FMediaMan = nullptr;
  TVynMediaShowResource *FRes = nullptr;
  TSkinScrollBar *FScrollBar = nullptr;
  std::unique_ptr<IVynMediaFunctionEx> FMediaFunction;
  std::unique_ptr<TVynMediaSongShowEx> FSongPainter;
  std::unique_ptr<TVynArtistsBrowserArtist> FArtistShow;
  std::unique_ptr<TVynArtistsBrowserAlbum> FAlbumShow;
  std::unique_ptr<TVynArtistsBrowserSong> FSongShow;
  std::unique_ptr<TVynSelectedSongItem> FOwnSelection;
  TVynSelectedSongItem *FSelectedSongs = nullptr;
  qint32 FSelectedArtistId = 0, FSelectedAlbumId = 0, FFocusedSongId = 0;
  qint32 FTopY = 0, FContentHeight = 0;
  TVynArtistsBrowserScope FScope;
  QRandomGenerator FRandom;
  bool FInLayout = false, FInPaint = false;

  // Mouse state.
  bool FButtonDown = false, FButtonHandled = false, FLassoing = false, FDragStarted = false;
  TMouseButton FDownButton = mbLeft;
  TShiftState FDownShift;
  QPoint FDownPoint, FActionPoint;
  QRect FLassoRect;
  int FHitPart = hpNothing;
  TVynSongItem *FPressedSong = nullptr;
  TVynArtistItem *FHoverArtist = nullptr;
  TVynAlbumItem *FHoverAlbum = nullptr;
  TVynSongItem *FHoverSong = nullptr;
};
