#pragma once

// The artists view of the library window: one long page on which every artist of the
// library is a band and every album of the artist a panel with its song rows, scrolled by
// the window's shared scroll bar. It reads the library's artists every time it measures;
// nothing is cached.
//
// This is the part the library window drives: geometry (the heights with their defaults,
// the content height, the top of an artist), scrolling, the selected artist, album and
// songs, and a plain painting of the bands. The full painting and the mouse (hit test,
// selection clicks, rubber band, drag, action bars) build on it.
//
// A layer of the window's paint box, UI thread only.

#include "Components/EasySystem/Controls/UltraControl.h"

#include <memory>

class IVynMediaFunctionEx;
class TSkinScrollBar;
class TVynAlbumItem;
class TVynArtistItem;
class TVynMediaManager;
class TVynMediaShowResource;
class TVynSelectedSongItem;
class TVynSongItem;

class TVynArtistsBrowser : public TUltraControl {
  ULTRA_CLASS(TVynArtistsBrowser)
  // Row, album and artist parts with their defaults.
  static constexpr int kSongRowHeight = 26;
  static constexpr int kAlbumBaseHeight = 234; // a 100-pixel cover and a 24-pixel header
  static constexpr int kArtistBaseHeight = 74;
  static constexpr int kWheelLength = 64;

  explicit TVynArtistsBrowser(TUltraLinkObject *owner = nullptr);
  ~TVynArtistsBrowser() override;

  TVynMediaManager *MediaMan() const { return FMediaMan; }
  // Nothing else happens until the next layout.
  void SetMediaManager(TVynMediaManager *manager) { FMediaMan = manager; }
  TVynMediaShowResource *Res() const { return FRes; }
  void SetRes(TVynMediaShowResource *res) { FRes = res; }
  TSkinScrollBar *ScrollBar() const { return FScrollBar; }
  // Stores the bar and becomes its change handler (a nil bar is only stored).
  void SetScrollBar(TSkinScrollBar *bar);
  // The browser's own web-search component (from the installed library shell; none
  // without one).
  IVynMediaFunctionEx *MediaFunction() const { return FMediaFunction.get(); }

  qint32 TopY() const { return FTopY; }
  qint32 ContentHeight() const { return FContentHeight; }
  TColor32 BkColor32 = 0xFFFFFFFF;

  // The selected songs: the browser's own list until the window hands in the songs
  // manager's (shared, not owned).
  TVynSelectedSongItem *SelectedSongs() const { return FSelectedSongs; }
  void SetSelectedSongs(TVynSelectedSongItem *list);
  // The songs of the list that still exist, without repeats.
  void GetSelectedSongs(std::vector<TVynSongItem *> &songs) const;
  void AddSelectedSong(TVynSongItem *song);
  void ClearSelection();
  // Looked up again in the library at every call: nullptr once deleted.
  TVynArtistItem *SelectedArtist() const;
  TVynAlbumItem *SelectedAlbum() const;
  void SelectArtist(TVynArtistItem *artist);
  void SelectAlbum(TVynAlbumItem *album);

  // Heights from the library, with the defaults: an album 234 + 26 per song, an artist 74
  // + its albums.
  static int AlbumHeight(TVynAlbumItem *album);
  static int ArtistHeight(TVynArtistItem *artist);
  // The content row where artist N begins: the sum of the heights of artists 0 .. N-1.
  int GetTopOf(int n) const;
  // Y limited to the content (the last view), at least 0; the bar follows.
  void ScrollTo(int y);
  void ScrollBarChange(TSkinScrollBar *sender);

  // Selection, scroll position and content gone; the library stays.
  void Clear() override;
  void AdjustLayout() override;
  void Paint(TBitmap32 &buffer) override;
  void MouseWheel(int steps) override;

private:
  int ViewHeight() const { return Height; }
  int MaxTop() const;

  TVynMediaManager *FMediaMan = nullptr;
  TVynMediaShowResource *FRes = nullptr;
  TSkinScrollBar *FScrollBar = nullptr;
  std::unique_ptr<IVynMediaFunctionEx> FMediaFunction;
  std::unique_ptr<TVynSelectedSongItem> FOwnSelection;
  TVynSelectedSongItem *FSelectedSongs = nullptr;
  qint32 FSelectedArtistId = 0, FSelectedAlbumId = 0;
  qint32 FTopY = 0, FContentHeight = 0;
  bool FInLayout = false;
};
