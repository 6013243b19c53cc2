#pragma once

// The library window's list browser and the base of its presenters.
//
// TVynMediaBrowserPlusShow is the owner-drawn list that shows every catalogue kind except
// the artists. It knows nothing of the library: it holds ten presenters, one per kind, and
// hands every question about counts, levels, rectangles, painting and mouse input to the
// current one. Its item renderer (TVynMediaBrowserPlusShowItem) forwards each measure,
// layout and paint to the current presenter, after making itself the presenter's
// ShowItemObject and loading the row's address into the presenter's ItemData; measuring a
// root row therefore also lays out the row and its children.
//
// Presenters, by index: 0 merged albums, 1 albums (no kind selects it), 2 folders, 3 genres,
// 4 playlists, 5 listening habits, 6 videos, 7 accompaniments, 8 created songs, 9 search
// results. The constructor fills every slot with the presenter of its kind
// (VynCatalogShowPlus.h, VynMyHabitsShowPlus.h); SetPresenter puts another in a slot.
//
// The current catalogue: a selected song row makes its catalogue row current, a selected
// catalogue row makes itself current, no selection leaves none. The current catalogue row
// is drawn in the focused colours.
//
// Every catalogue row carries an action button bar in its title band (box 0 of the
// presenter's TitleLayout) with one button, "Action": pressing it opens the list's context
// menu for the row under the cursor. The painters draw into the host's back buffer at view
// coordinates, so the list sits at its box's origin. User-interface thread only.

#include "Components/EasySystem/Controls/UltraListShow.h"
#include "library/model/VynMediaBrowserIntf.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TUltraScrollButtonItem;
class TUltraScrollButtonsBar;
class TVynBaseItemShowParams;
class TVynItemsShowParams;
class TVynMediaAlbumsShowEx;
class TVynMediaBrowserPlusShow;
class TVynMediaManager;
class TVynMediaShowExObject;
class TVynMediaShowResource;
class TVynMediaSongShowEx;
class TVynSongItem;

// What a row shows, apart from where it stands: a catalogue row by its catalogue's index,
// a child row by its catalogue's index and its entry's own key (its song's SongId, a top
// artist's ArtistId).
struct TVynRowKey {
  qint32 Catalog = -1;
  std::optional<qint64> Entry;
  bool operator==(const TVynRowKey &) const = default;
};

class TVynMediaShowPlusObject {
public:
  // Owner: the list the presenter serves. FormatsFile: the display-format file of its
  // painters (default: the program folder's "MediaShowFormats.ini").
  explicit TVynMediaShowPlusObject(TUltraListShowObject *owner,
                                   const QString &formatsFile = QString());
  virtual ~TVynMediaShowPlusObject();
  TVynMediaShowPlusObject(const TVynMediaShowPlusObject &) = delete;
  TVynMediaShowPlusObject &operator=(const TVynMediaShowPlusObject &) = delete;

  TVynMediaManager *MediaManager = nullptr; // not owned
  TUltraListShowObject *ShowObject() const { return FShowObject; }
  // The owner when it is the list browser, else nullptr.
  TVynMediaBrowserPlusShow *Browser() const { return FBrowser; }
  // The renderer that called last; set before every forwarded call.
  TUltraListShowItemObject *ShowItemObject = nullptr;
  TVynMediaShowResource *Res() const { return FRes; }
  // Stores the resources and sets up the action button bar.
  void SetRes(TVynMediaShowResource *value);
  std::unique_ptr<TVynItemsShowParams> ItemsParams;
  std::unique_ptr<TVynBaseItemShowParams> ItemParams;
  std::unique_ptr<TVynMediaSongShowEx> SongShow;
  std::unique_ptr<TVynMediaAlbumsShowEx> AlbumShow;
  bool CatalogButtonsUsed() const { return FCatalogButtonsUsed; }
  void SetCatalogButtonsUsed(bool value);
  // The id of the action button the radio bar reported last, -1 for none.
  qint32 CatalogButtonDownIndex = -1;
  TUltraScrollButtonsBar &CatalogButtons() { return *FCatalogButtons; }
  // The song row under the last mouse release, with its rectangle in view coordinates.
  TUltraListShowItemData &MouseItemData() { return *FMouseItemData; }
  // The row being measured, laid out or painted.
  TUltraListShowItemData &ItemData() { return *FItemData; }

  // The painter draws into the list's paint buffer at the scroll offsets, with the
  // resources and the calling renderer's selection.
  virtual void AssignPaintContext(TVynMediaShowExObject &showEx);
  // The browser's current catalogue row, -1 without a browser.
  virtual qint32 GetCurrentCatalogIndex();
  // The calling renderer's row is selected, or is the current catalogue row.
  virtual bool IsItemFocused();
  // R (content coordinates) shares a row with the list's view.
  virtual bool IsRectVisible(TRect r);
  virtual void PaintBackground();
  virtual qint32 GetLevelCount();
  virtual qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index);
  // The stored rectangle of a row; it also puts the row's bands back into ItemsParams.
  virtual void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r);
  virtual void LayoutItem(qint32 level, qint32 parentIndex, qint32 index);
  virtual TVynSongItem *GetSong(qint32 level, qint32 parentIndex, qint32 index);
  virtual qint32 GetSongCount(qint32 level, qint32 parentIndex, qint32 index);
  virtual TVynSongItem *GetChildSong(qint32 level, qint32 parentIndex, qint32 index,
                                     qint32 songIndex);
  virtual void BeforeLayoutItem(qint32 level, qint32 parentIndex, qint32 index);
  // Sizes the row in ItemData; the base answers whether ItemData holds a row.
  virtual bool MeasureItem();
  virtual bool PaintItem();
  virtual bool ResetLayout();
  // X, Y: the point the list got. The results are not used.
  virtual bool MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual bool MouseMove(TShiftState shift, int x, int y);
  virtual bool MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // The address is a song row, whose buttons a release clicks and whose song the browser's
  // song events carry; the base: a child row.
  virtual bool HoldsSongRow(qint32 level, qint32 parentIndex, qint32 index);
  // The key of a row; none (the base) keeps a selected row by its address.
  virtual std::optional<TVynRowKey> RowKey(qint32 level, qint32 parentIndex, qint32 index);
  // The row of Key nearest to (Level, ParentIndex, Index), where it stood, into them; false
  // when no row shows it any longer.
  virtual bool FindRow(const TVynRowKey &key, qint32 &level, qint32 &parentIndex, qint32 &index);
  // The library data the rows come from, whose lists' generation tells whether the rows
  // changed; with another, the rows are laid out anew. The base: none, its rows are laid out
  // at every layout.
  virtual const void *LayoutSource() const;

  // The bar's OnSelect and OnButtonClick.
  void CatalogButtonSelect(TUltraScrollButtonsBar *bar, qint32 id);
  void CatalogButtonClick(TUltraScrollButtonsBar *bar, TUltraScrollButtonItem *button);

protected:
  void SetupCatalogButtons();

private:
  // Hit-tests the list at (X, Y) and places the bar in the title band of the row hit.
  bool PlaceCatalogButtons(int x, int y, qint32 &level, qint32 &parentIndex, qint32 &index,
                           TRect &r);

  TUltraListShowObject *FShowObject;
  TVynMediaBrowserPlusShow *FBrowser;
  TVynMediaShowResource *FRes = nullptr;
  bool FCatalogButtonsUsed = true;
  std::unique_ptr<TUltraScrollButtonsBar> FCatalogButtons;
  std::unique_ptr<TUltraListShowItemData> FMouseItemData, FItemData;
};

// Forwards every measure, layout and paint of a row to the browser's current presenter.
class TVynMediaBrowserPlusShowItem : public TUltraListShowItemObject {
  ULTRA_CLASS(TVynMediaBrowserPlusShowItem)
  using TUltraListShowItemObject::TUltraListShowItemObject;

  TVynMediaBrowserPlusShow *GetBrowser() const;

  void LayoutItem(qint32 level, qint32 parentIndex, qint32 index) override;
  void Paint() override;
  void ResetLayout() override;
  void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r) override;
  void Measure() override;
  void BeforeMeasure() override;

private:
  // The current presenter, with this renderer as its ShowItemObject and its ItemData
  // holding this renderer's row; nullptr without a browser.
  TVynMediaShowPlusObject *Presenter();
  TVynMediaShowPlusObject *Presenter(qint32 level, qint32 parentIndex, qint32 index);
};

class TVynMediaBrowserPlusShow : public TUltraListShowObject, public IVynMediaBrowserRows {
  ULTRA_CLASS(TVynMediaBrowserPlusShow)
  using TSongItemEvent = std::function<void(TVynMediaBrowserPlusShow *sender, TVynSongItem *song)>;
  static constexpr int kPresenterCount = 10;

  explicit TVynMediaBrowserPlusShow(TUltraLinkObject *owner = nullptr);
  ~TVynMediaBrowserPlusShow() override;

  quint8 CurrentIndex() const { return FCurrentIndex; }
  // Another index clears the selection; the library window lays out and repaints after.
  void SetCurrentIndex(quint8 index);
  TVynMediaManager *MediaManager() const { return FMediaManager; }
  // A manager (not nil) goes to every presenter.
  void SetMediaManager(TVynMediaManager *manager);
  TVynMediaShowResource *Res() const { return FRes; }
  // Resources (not nil) go to every presenter.
  void SetRes(TVynMediaShowResource *res);
  // nullptr out of range.
  TVynMediaShowPlusObject *GetPresenter(int index) const;
  TVynMediaShowPlusObject *CurrentPresenter() const { return GetPresenter(FCurrentIndex); }
  // Puts a presenter (made with this browser as owner) in a slot; it gets the browser's
  // manager and resources when they are set.
  void SetPresenter(int index, std::unique_ptr<TVynMediaShowPlusObject> presenter);
  qint32 CurrentCatalogIndex() const { return FCurrentCatalogIndex; }
  TSongItemEvent OnSearchLyric, OnSetRing, OnPlaySong;

  // The selection follows what its rows show: a selected (and the focused) row keeps the
  // current presenter's key of its row, and once the library's lists have changed
  // (VynListGeneration) it moves to where that entry now stands, or leaves the selection
  // when the entry is gone; a row without a key stays where it is. A command therefore acts
  // on the entries the user chose, although a list reordered under them (the recently
  // played songs while a song plays). The list's own selection, after following.
  TUltraListShowSelectedItemsObject &Selection();
  void FollowSelectedRows();

  // Row is a selected-row object of Selection(), or nullptr for the focused row.
  int GetItemSongCount(TUltraItemObject *row) override;
  TVynSongItem *GetItemSong(TUltraItemObject *row) override;
  TVynSongItem *GetItemChildSong(TUltraItemObject *row, int songIndex) override;

  // A song row's buttons: the event with the current presenter's song of the row; nothing
  // without a library or for an address that is not a song row.
  void DoPlaySong(TUltraListShowItemData *itemData);
  void DoSearchLyric(TUltraListShowItemData *itemData);
  void DoSetRing(TUltraListShowItemData *itemData);

  bool MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool MouseMove(TShiftState shift, int x, int y) override;
  bool MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void AdjustLayout() override;
  void PaintBackground() override;
  qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index) override;
  qint32 GetLevelCount() override;
  // The list's selection, then the current-catalogue rule.
  void SelectItem(qint32 level, qint32 parentIndex, qint32 index) override;
  // The current presenter's song rows, root rows included (the flat presenter's).
  bool IsDragItem(qint32 level, qint32 parentIndex, qint32 index) override;

protected:
  // The current presenter, its data and the library lists' generation: a layout measures
  // the rows again only when one of them moved (or the list's width).
  std::optional<TLayoutKey> ItemLayoutKey() override;

private:
  // A row of the selection with its key, as it stood when keyed.
  struct TKeyedRow {
    qint32 Level, ParentIndex, Index;
    TVynRowKey Key;
  };
  // The keys of the selected rows and the focused row, as they stand now.
  void KeySelectedRows();
  const TKeyedRow *KeyedRowAt(const TUltraListShowItemData &data) const;
  const TUltraListShowItemData *RowData(TUltraItemObject *row);
  void FireSongEvent(const TSongItemEvent &event, const TUltraListShowItemData *itemData);

  quint8 FCurrentIndex = 2;
  TVynMediaManager *FMediaManager = nullptr;
  TVynMediaShowResource *FRes = nullptr;
  std::array<std::unique_ptr<TVynMediaShowPlusObject>, kPresenterCount> FPresenters;
  qint32 FCurrentCatalogIndex = -1;
  std::vector<TKeyedRow> FSelectedKeys;
  std::optional<TKeyedRow> FFocusedKey;
  // The lists' generation the keyed rows' addresses belong to.
  quint64 FKeyedGeneration = 0;
};
