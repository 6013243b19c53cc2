#pragma once

// The owner-drawn virtual list or two-level tree (a layer of the paint box). It owns no
// items: a descendant answers GetItemCount and GetLevelCount, and an item renderer
// (TUltraListShowItemObject) measures, lays out and paints one item at a time.
//
// Items are addressed (Level, ParentIndex, Index): a root is (0, -1, i), the children of
// (L, P, I) are (L + 1, I, j); (-1, -1, -1) is no item. Item rectangles are inclusive
// (Right = Left + Width - 1) and in content space; a view point is a content point less
// (ScrollX, ScrollY), in the layer's own coordinates. A root's rectangle covers its
// children: the content height is summed over the roots.
//
// The renderer answers GetItemRect for any address from the layout of the last
// GetContentHeight or BuildScope pass, without measuring again; UpdateScope (every
// scroll) and the walks ask it directly, so only the visible run is hit-tested and painted.
// A layout measures the items once, in GetContentHeight; it measures nothing when the
// descendant's ItemLayoutKey says the items and their rectangles are as they were.
//
// Stream records (each ends with the TUltraItemObject block):
//   TUltraListShowItemObject  the Margin record, the Client record, the first font's
//                             record, four colours as Integer
//   TUltraListShowObject      String WorkPath, Integer ListBkColor, Integer (kept), then
//                             the TUltraControl record

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Application/UltraControlIntf.h"

#include <array>
#include <optional>

class TUltraListShowObject;

// The address of an item, with a shown position.
class TUltraListShowItemData : public TUltraItemObject {
  ULTRA_CLASS(TUltraListShowItemData)
  using TNotifyEvent = std::function<void(TUltraListShowItemData *sender)>;
  using TUltraItemObject::TUltraItemObject;

  qint32 Level() const { return FLevel; }
  qint32 ParentIndex() const { return FParentIndex; }
  qint32 Index() const { return FIndex; }
  // Each fires OnDataChange when the value differs.
  void SetLevel(qint32 value);
  void SetParentIndex(qint32 value);
  void SetIndex(qint32 value);
  qint32 ShowX = 0, ShowY = 0, ShowWidth = 0, ShowHeight = 0;
  TUltraComponent *DataObject = nullptr; // not owned
  TNotifyEvent OnDataChange;

  // No item, then ResetShow.
  void Reset();
  // Shown position (-1, -1), size 0.
  void ResetShow();
  // Stores the address without OnDataChange, then ResetShow.
  void SetAddress(qint32 level, qint32 parentIndex, qint32 index);
  bool SameAddress(qint32 level, qint32 parentIndex, qint32 index) const;
  bool SameItem(const TUltraListShowItemData &other) const;
  // True when any of the three numbers is -1 (a root's ParentIndex too).
  bool IsEmpty() const;
  // Copies the address through the setters.
  void AssignTo(TUltraComponent &dest) const override;

private:
  void Set(qint32 &field, qint32 value);

  qint32 FLevel = -1, FParentIndex = -1, FIndex = -1;
};

class TUltraShowScopeItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraShowScopeItem)
  using TUltraItemObject::TUltraItemObject;

  qint32 ShowIndex = -1, ParentIndex = -1, Level = 0;
  qint32 Left = 0, Top = 0, Width = 0, Height = 0;
};

class TUltraShowScopeItems : public TUltraItemObject {
  ULTRA_CLASS(TUltraShowScopeItems)
  using TUltraItemObject::TUltraItemObject;

  TUltraShowScopeItem *Add();
  // nullptr out of range.
  TUltraShowScopeItem *Items(int index) const;
};

// The root items in view, in order.
class TUltraShowScope : public TUltraItemObject {
  ULTRA_CLASS(TUltraShowScope)
  explicit TUltraShowScope(TUltraLinkObject *owner = nullptr);

  // Kept at their initial values.
  qint32 StartIndex = -1, EndIndex = -1, ShowTop = 0, ShowBottom = 0;
  TUltraShowScopeItems &ShowItems() { return *FShowItems; }

private:
  std::unique_ptr<TUltraShowScopeItems> FShowItems;
};

class TUltraListShowSelectedItemObject : public TUltraItemObject {
  ULTRA_CLASS(TUltraListShowSelectedItemObject)
  explicit TUltraListShowSelectedItemObject(TUltraLinkObject *owner = nullptr);

  TUltraListShowObject *ShowObject = nullptr;
  TUltraListShowItemData &ItemData() const { return *FItemData; }
  bool Selected() const { return !FItemData->IsEmpty(); }

  virtual void DataChanged();
  virtual void ResetItem();
  void AssignTo(TUltraComponent &dest) const override;

private:
  std::unique_ptr<TUltraListShowItemData> FItemData;
};

// The selected items (its children, in the order they were selected), the hot item and
// the focused item.
class TUltraListShowSelectedItemsObject : public TUltraItemObject, public IUltraSelectedRows {
  ULTRA_CLASS(TUltraListShowSelectedItemsObject)
  explicit TUltraListShowSelectedItemsObject(TUltraLinkObject *owner = nullptr);

  TUltraListShowObject *ShowObject() const { return FShowObject; }
  TUltraListShowSelectedItemObject &HotItem() { return *FHotItem; }
  TUltraListShowSelectedItemObject &FocusedItem() { return *FFocusedItem; }

  int GetCount() const override { return Count(); }
  TUltraItemObject *GetItem(int index) const override { return Item(index); }
  TUltraListShowSelectedItemObject *Item(int index) const;
  // Stores the control here and in HotItem.
  virtual void SetShowObject(TUltraListShowObject *show);
  // Frees the selected items, then resets FocusedItem and HotItem.
  void Clear() override;
  // The position of the first selected item with the address, -1 when none.
  int IndexOf(qint32 level, qint32 parentIndex, qint32 index) const;
  // A new selected-item record with ShowObject set, not in the list.
  std::unique_ptr<TUltraListShowSelectedItemObject> NewItem() const;
  void AddItem(std::unique_ptr<TUltraListShowSelectedItemObject> item);

private:
  using TUltraItemObject::AddItem; // the typed AddItem above is the one to call
  TUltraListShowObject *FShowObject = nullptr;
  std::unique_ptr<TUltraListShowSelectedItemObject> FHotItem, FFocusedItem;
};

// The item renderer: measures, lays out and paints the item in ItemData.
class TUltraListShowItemObject : public TUltraItemObject {
  ULTRA_CLASS(TUltraListShowItemObject)
  explicit TUltraListShowItemObject(TUltraLinkObject *owner = nullptr);
  ~TUltraListShowItemObject() override;

  // The control the renderer serves (its owner).
  TUltraListShowObject *ShowObject() const;
  TUltraListShowItemData &ItemData() { return *FItemData; }
  qint32 Left() const { return FLeft; }
  qint32 Top() const { return FTop; }
  qint32 Width() const { return FWidth; }
  qint32 Height() const { return FHeight; }
  TUltraMargin &Margin() { return *FMargin; }
  // In content space, within the margins.
  TUltraClientArea &Client() { return *FClient; }
  // Kept only (the presenters paint with their own parameters); the first is streamed.
  TUltraFont &Font(int i) { return *FFonts[i]; }
  TColor32 Colors[5] = {0xFF000000, 0xFF2735B8, 0xFFBABAFF, 0, 0xFF9391FF};
  bool Flags[2] = {false, false};
  // True at every visit of a walk.
  bool LayoutPass = true;

  virtual void SetHeight(qint32 value);
  virtual void SetLeft(qint32 value);
  virtual void SetTop(qint32 value);
  virtual void SetWidth(qint32 value);
  virtual void UpdateClientArea();
  virtual void LayoutItem(qint32 level, qint32 parentIndex, qint32 index);
  virtual void Paint();
  virtual void ResetLayout();
  // The item's inclusive rectangle in content space; the base gives its own bounds.
  virtual void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r);
  virtual void Measure();
  virtual void BeforeMeasure();
  virtual void SetMargins(qint32 left, qint32 top, qint32 right, qint32 bottom);
  // Bounds from inclusive edges.
  virtual void SetEdges(qint32 left, qint32 top, qint32 right, qint32 bottom);

  // Inclusive.
  void GetBoundsRect(TRect &r) const;
  void SetBoundsRect(const TRect &r);
  bool IsSelected() const;

  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  qint32 FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::unique_ptr<TUltraListShowItemData> FItemData;
  std::unique_ptr<TUltraMargin> FMargin;
  std::unique_ptr<TUltraClientArea> FClient;
  std::unique_ptr<TUltraFont> FFonts[3];
};

class TUltraListShowObject : public TUltraControl {
  ULTRA_CLASS(TUltraListShowObject)
  using TItemCallback = std::function<bool(TUltraListShowObject *sender, qint32 level,
                                           qint32 parentIndex, qint32 index, const TRect &r)>;
  enum TWalkOrder { woHitTest, woPaint };

  explicit TUltraListShowObject(TUltraLinkObject *owner = nullptr);
  ~TUltraListShowObject() override;

  qint32 ScrollX() const { return FScrollX; }
  qint32 ScrollY() const { return FScrollY; }
  qint32 ContentHeight() const { return FContentHeight; }
  // The layouts that measured the items so far.
  int LayoutPasses() const { return FLayoutPasses; }
  TColor32 ListBkColor = 0xFFEEEEEE;
  TUltraShowScope &Scope() { return *FScope; }
  quint8 ScrollMode = 0; // 0 vertical, the only mode in use
  TWalkOrder WalkOrder() const { return FWalkOrder; }
  TUltraListShowItemData &PressedItem() { return *FPressedItem; }
  TMouseButton PressButton = mbLeft;
  TShiftState PressShift;
  bool ButtonDown() const { return FButtonDown; }
  QPoint PressPoint;
  bool Banding() const { return FBanding; }
  TRect BandRect; // view space, as the mouse made it
  TColor32 BandColor = 0xFFBFBFBF;
  TUltraListShowItemObject *ItemRenderer() const { return FItemRenderer.get(); }
  // Owned; the descendant installs it.
  void SetItemRenderer(std::unique_ptr<TUltraListShowItemObject> renderer);
  TUltraListShowSelectedItemsObject &Selection() { return *FSelection; }
  TSkinScrollBar *ScrollBar() const { return FScrollBar; }
  bool DragEnabled = false;

  virtual void SetScrollX(qint32 value);
  virtual void SetScrollY(qint32 value);
  virtual void ScrollBarChange(TSkinScrollBar *sender);
  virtual bool PaintItemCallback(TUltraListShowObject *sender, qint32 level, qint32 parentIndex,
                                 qint32 index, const TRect &r);
  virtual void PaintBackground();
  virtual void UpdateScope();
  virtual void BuildScope();
  virtual void UpdateClientArea();
  virtual qint32 GetContentHeight();
  virtual void GetItemRect(qint32 level, qint32 parentIndex, qint32 index, TRect &r);
  // The number of children of the item; (0, -1, -1) asks for the roots.
  virtual qint32 GetItemCount(qint32 level, qint32 parentIndex, qint32 index);
  virtual qint32 GetLevelCount();
  virtual bool HitTestCallback(TUltraListShowObject *sender, qint32 level, qint32 parentIndex,
                               qint32 index, const TRect &r);
  virtual void SetHotItem(qint32 level, qint32 parentIndex, qint32 index);
  virtual bool LocateCallback(TUltraListShowObject *sender, qint32 level, qint32 parentIndex,
                              qint32 index, const TRect &r);
  virtual void PrepareItem(qint32 level, qint32 parentIndex, qint32 index);
  virtual bool ForEachItem(const TItemCallback &callback);
  virtual bool ForEachVisibleItem(const TItemCallback &callback);
  virtual bool ForEachItemFrom(qint32 index, qint32 parentIndex, const TItemCallback &callback,
                               qint32 level);
  virtual void SelectItem(qint32 level, qint32 parentIndex, qint32 index);
  // A press on the item and a move start a drag (elsewhere a rubber band); the base: a
  // child item.
  virtual bool IsDragItem(qint32 level, qint32 parentIndex, qint32 index);
  virtual void HotTrackAt(QPoint p);
  // The item under view point P; the last row and column of an item hit nothing.
  virtual bool HitTest(QPoint p, qint32 &level, qint32 &parentIndex, qint32 &index, TRect &r);
  // Mode 0: a row below the view comes 32 pixels above the bottom edge; 1: to the top.
  virtual void ScrollToItem(qint32 level, qint32 parentIndex, qint32 index, int mode);

  void Paint(TBitmap32 &buffer) override;
  bool MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  bool MouseMove(TShiftState shift, int x, int y) override;
  bool MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseWheel(int steps) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void AdjustLayout() override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  // The control needs a bar before it is laid out or takes input.
  void SetScrollBar(TSkinScrollBar *bar);
  // Each coordinate of P outside Client (inclusive) goes to the nearest edge in Result.
  void ClampToClient(QPoint p, QPoint &result) const;
  // OnContentPopup gets the cursor in the layer's coordinates; then the menu pops up at
  // the cursor (not waited for).
  bool PopupContextMenu();
  void CancelMouseDown();

protected:
  // What the items' rectangles depend on beyond the control's own left edge and width, as
  // the descendant knows it (the data shown and the state of its lists). While it, the left
  // edge and the width stay what they were at the last complete layout, a layout keeps the
  // items' rectangles and the content height and only rebuilds the scope. The base answers
  // none: every layout measures the items.
  using TLayoutKey = std::array<quint64, 3>;
  virtual std::optional<TLayoutKey> ItemLayoutKey();

private:
  bool VisitItem(qint32 level, qint32 parentIndex, const TItemCallback &callback, qint32 index);
  void RebuildScope(bool prepare);
  bool ViewHolds(const TRect &r) const;
  QPoint CursorInView() const;
  bool OverScrollBar() const;
  void UpdateBandSelection();
  void DrawBand(TBitmap32 &buffer);

  qint32 FScrollX = 0, FScrollY = 0, FContentHeight = 0;
  bool FLayingOut = false, FPainting = false;
  bool FRootsMeasured = false; // by the content walk of the layout now running
  int FLayoutPasses = 0;
  // The key, left edge and width of the last complete layout; none before it and while
  // one runs.
  std::optional<TLayoutKey> FLaidOutKey;
  qint32 FLaidOutLeft = 0, FLaidOutWidth = 0;
  TColor32 FSecondColor = 0xFF000000; // kept only for the stream record
  std::unique_ptr<TUltraShowScope> FScope;
  QPoint FHitPoint;
  qint32 FHitLevel = -1, FHitParent = -1, FHitIndex = -1;
  TRect FHitRect;
  TWalkOrder FWalkOrder = woPaint;
  std::unique_ptr<TUltraListShowItemData> FScrollTarget, FFirstVisible, FLastVisible;
  bool FFirstMet = false, FLastMet = false;
  bool FButtonDown = false;
  QPoint FMousePos;
  std::unique_ptr<TUltraListShowItemData> FPressedItem;
  bool FBanding = false;
  TRect FBandContent;
  std::unique_ptr<TUltraListShowItemObject> FItemRenderer;
  std::unique_ptr<TUltraListShowSelectedItemsObject> FSelection;
  QPointer<TSkinScrollBar> FScrollBar; // not owned
};
