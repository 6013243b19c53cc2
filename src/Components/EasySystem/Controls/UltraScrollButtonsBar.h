#pragma once

// A row of small text or picture buttons drawn inside another control's paint (the
// action buttons of list rows). It is not a layer: its owner gives it a Canvas and a
// rectangle, forwards its mouse events (in Canvas coordinates) and repaints on OnRepaint.
//
// Without a Canvas a text button measures the byte length of its caption in GBK times the
// font's pixel height (two bytes per Chinese character). Captions are drawn with their
// "&" as it is. Buttons are told apart by ItemId (HotId, DownId) and by Name.

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Application/UltraControlIntf.h"

class TUltraScrollButtonsBar;
class TUltraScrollButtonItems;

class TUltraScrollButtonItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraScrollButtonItem)
  using TUltraItemObject::TUltraItemObject;

  // The list that holds the button; nullptr outside one.
  TUltraScrollButtonItems *Buttons() const;
  QString Name;
  QString Caption;
  // Relative to the bar's origin.
  qint32 Left = 0, Top = 0, Width = 0, Height = 0;
  TBitmap32 NormalBitmap, ActiveBitmap, DownBitmap;
};

class TUltraScrollButtonItems : public TUltraItemObject {
  ULTRA_CLASS(TUltraScrollButtonItems)
  using TUltraItemObject::TUltraItemObject;

  // The bar that owns the list; nullptr for another owner.
  TUltraScrollButtonsBar *Bar() const;
  // A new button appended to the list (it gets the next ItemId).
  TUltraScrollButtonItem *AddButton();
  TUltraScrollButtonItem *Items(int index) const;
};

class TUltraScrollButtonsBar : public TUltraItemObject, public IUltraButtonsBarState {
  ULTRA_CLASS(TUltraScrollButtonsBar)
  using TNotifyEvent = std::function<void(TUltraScrollButtonsBar *sender)>;
  using TButtonEvent =
      std::function<void(TUltraScrollButtonsBar *sender, TUltraScrollButtonItem *button)>;
  using TSelectEvent = std::function<void(TUltraScrollButtonsBar *sender, qint32 id)>;

  explicit TUltraScrollButtonsBar(TUltraLinkObject *owner = nullptr);
  ~TUltraScrollButtonsBar() override;

  quint8 ButtonKind = 0;       // 0 text, 1 pictures
  quint8 Direction = 0;        // 0 from the left edge rightwards, 1 from the right leftwards
  quint8 HotStyle = 2;         // bit 0 bold, bit 1 underline (which wins over bold)
  TBitmap32 *Canvas = nullptr; // not owned
  qint32 Left = 0, Top = 0, Width = 0, Height = 0;
  TUltraFont &Font() { return *FFont; }
  TUltraScrollButtonItems &Buttons() { return *FButtons; }
  bool Pressed = false;
  TMouseButton PressedButton = mbLeft;
  qint32 Gap = 0;
  // A press reports the button through OnSelect instead of pressing it.
  bool RadioMode = false;
  TNotifyEvent OnRepaint;
  TButtonEvent OnButtonClick;
  TSelectEvent OnSelect;

  qint32 HotId() const override { return FHotId; }
  void SetHotId(qint32 id) override { FHotId = id; }
  qint32 DownId() const override { return FDownId; }
  void SetDownIndex(qint32 index) override { SetDownId(index); }
  void SetDownId(qint32 value) { FDownId = value; }

  void LayoutButtons();
  void Paint();
  // The first button whose rectangle, moved by the bar's origin, holds P.
  TUltraScrollButtonItem *HitTest(QPoint p) const;
  // Answers false.
  bool MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void MouseMove(TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);

private:
  void Measure(TUltraScrollButtonItem &button);
  // The Canvas font with no style, or with the hot styles.
  void ApplyFont(bool hot);
  void Repaint();

  std::unique_ptr<TUltraFont> FFont;
  std::unique_ptr<TUltraScrollButtonItems> FButtons;
  qint32 FHotId = -1;
  qint32 FDownId = -1;
};
