#pragma once

// The layered paint box: one widget with a 32-bit back buffer under every owner-drawn
// control. Layers are plain persistent objects (TCustomLayer32) that the box paints in
// list order into its buffer and routes mouse, wheel and drag input to.
//
// Painting: the paint event runs PaintLayered for the region to repaint. The box's own
// painting (PaintWindow: ResizeBuffer, DoPaintBuffer) runs unless the visible layers'
// rectangles, each one pixel short on the right and bottom, cover the region; then every
// visible layer that meets the region paints itself, later layers over earlier ones.
// The top-left client-sized area of the buffer goes to the window in one image draw,
// colour bytes only (the alpha byte is not looked at). Drawing during a paint never asks
// for another one: the buffer's notifications are held meanwhile.
//
// Input, in the order the controls expect (Qt's press, release, double click, release):
//   press          MouseDown of LayerAtCursor
//   release        Click of LayerAtCursor for a left release inside the box that ends a
//                  single press, then MouseUp of CaptureLayer, else of LayerAtCursor
//   double click   DblClick, then MouseDown with ssDouble (its release brings no Click)
//   move           MouseLeave of the old hover layer, MouseEnter of the new one, then
//                  MouseMove of CaptureLayer, else of the layer under the cursor
//   wheel          MouseWheel(Steps) of LayerAtCursor; Qt's angle delta is summed, the
//                  step is 120 / lines (lines clamped to 1..120) and the rest is kept
// Capture is bookkeeping over Qt's implicit grab: while a layer holds it, the release
// reaches that layer wherever it happens. LayerAtCursor reads the cursor through the
// input seam (UltraInputSource.h).
//
// Layers are made by the box: CreateLayer<T>() creates one with the box's layer list as
// owner and appends it. A layer lives as long as its box.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/Graphic32/Bitmap32.h"

#include <QWidget>
#include <functional>
#include <memory>

class TCustomPaintBox32;
class TCustomLayer32;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TUltraSet<TShiftStateItem>;
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TUltraSet<TAnchorKind>;

// The MIME type of a drag started by a layer; its bytes are the box owner's.
inline constexpr const char *kLayerDragMimeType = "application/x-zyd-layer-drag";

// The layers of a box, in painting order (index 0 first).
class TLayerItems : public TUltraItemObject {
  ULTRA_CLASS(TLayerItems)
  explicit TLayerItems(TCustomPaintBox32 *box = nullptr) : FBox(box) {}
  TCustomPaintBox32 *Box() const { return FBox; }
  // The layer at Index; nullptr out of range.
  TCustomLayer32 *Items(int index) const;

private:
  TCustomPaintBox32 *FBox;
};

class TCustomLayer32 : public TUltraItemObject {
  ULTRA_CLASS(TCustomLayer32)
  using TNotifyEvent = std::function<void(TCustomLayer32 *sender)>;

  // A layer made with a box's layer list as owner belongs to that box (Host); any other
  // owner (a tree being loaded) gives a layer without a host, whose host calls do nothing.
  explicit TCustomLayer32(TUltraLinkObject *owner = nullptr);

  TCustomPaintBox32 *Host() const { return FHost; }
  // In the host's client coordinates; the layer covers Left..Left+Width-1 by
  // Top..Top+Height-1.
  qint32 Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
  bool Enabled = true; // stored only
  TAlign Align = alNone;
  TAnchors Anchors{akLeft, akTop};

  TNotifyEvent OnDblClick;

  virtual void DoChanging();
  virtual void DoChange();
  virtual void Paint(TBitmap32 &buffer);
  virtual void MouseWheel(int steps);
  virtual void Resize();
  // False from an inherited call stops an override's own handling.
  virtual bool MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual bool MouseMove(TShiftState shift, int x, int y);
  virtual bool MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // Target: the object the drag was dropped on, nullptr when it was cancelled.
  virtual void EndDrag(QObject *target, int x, int y);
  virtual void DragOver(QObject *source, int x, int y, TDragState state, bool &accept);
  virtual void Click();
  virtual void DblClick();
  virtual void BeginDrag(bool immediate, int threshold);
  virtual void ScreenToLayer(QPoint p, QPoint &result) const;
  virtual void LayerToScreen(QPoint p, QPoint &result) const;
  // Repaints the layer's rectangle of the host window.
  virtual void Invalidate();
  virtual bool QueryFlag();
  virtual void CaptureMouse();
  virtual void ReleaseMouse();

  // Right and bottom exclusive.
  void GetBoundsRect(TRect &r) const { r = {Left, Top, Left + Width, Top + Height}; }

private:
  TCustomPaintBox32 *FHost;
};

// Starts the drag of a box's layer. The program's starter runs a QDrag of the box with a
// kLayerDragMimeType payload from OnGetDragData; a starter calls EndLayerDrag when the
// drag is over.
using TLayerDragStarter =
    std::function<void(TCustomPaintBox32 &box, bool immediate, int threshold)>;
// Installs a starter (tests record drags) and answers the previous one; an empty one
// restores the program's.
TLayerDragStarter SetLayerDragStarter(TLayerDragStarter starter);

class TCustomPaintBox32 : public QWidget {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TCustomPaintBox32 *sender)>;

  explicit TCustomPaintBox32(QWidget *parent = nullptr);
  ~TCustomPaintBox32() override;

  TBitmap32 &BackBuffer() { return *FBackBuffer; }
  bool BufferSlack = false;
  int UpdateCount() const { return FUpdateCount; }
  TLayerItems &Layers() { return *FLayers; }
  TCustomLayer32 *CaptureLayer() const { return FCaptureLayer; }
  TCustomLayer32 *HoverLayer() const { return FHoverLayer; }
  TCustomLayer32 *DragLayer() const { return FDragLayer; }
  // The background colour, 0x00BBGGRR; painted as an opaque TColor32.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);

  // After the buffer was resized and before the layers hear of it (the windows re-fit
  // their controls here).
  TNotifyEvent OnResize;
  // The bytes a drag of one of the box's layers carries.
  std::function<QByteArray(TCustomPaintBox32 *sender)> OnGetDragData;

  // Creates a layer of class T owned by the box and appends it to Layers.
  template <class T> T *CreateLayer() {
    auto layer = std::make_unique<T>(FLayers.get());
    T *result = layer.get();
    FLayers->Add(layer);
    return result;
  }

  virtual void DoPaintBuffer();
  virtual void ResizeBuffer();
  virtual void BeginUpdate();
  virtual void PaintBackground();
  virtual void DoChanging();
  virtual void DoChange();
  // Throws EUltraException "Unpaired TCustomPaintBox32.EndUpdate" without a BeginUpdate.
  virtual void EndUpdate();

  // The first visible layer (lowest index) whose rectangle holds P, right and bottom
  // edges excluded; nullptr when none does.
  TCustomLayer32 *LayerAt(QPoint p) const;
  TCustomLayer32 *LayerAtCursor() const;
  void SetCaptureLayer(TCustomLayer32 *layer);
  void ReleaseCaptureLayer();
  // Starts a drag of the box for Layer unless one is running.
  void BeginLayerDrag(TCustomLayer32 *layer, bool immediate, int threshold);
  // The end of the running drag: DragLayer gets EndDrag and is cleared.
  void EndLayerDrag(QObject *target, int x, int y);

  // The angle delta of one step: a notch (120) divided by the wheel-scroll line count,
  // which is clamped to 1..120 (Qt has no page-scroll setting).
  static int WheelStepOf(int lines);

  // Paints what Region needs into the back buffer (see the header comment).
  void PaintLayered(const QRegion &region);
  void PaintWindow();

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dragLeaveEvent(QDragLeaveEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  void SetHoverLayer(TCustomLayer32 *layer);
  bool RouteDragOver(QObject *source, QPoint pos, TDragState state);

  std::unique_ptr<TBitmap32> FBackBuffer;
  std::unique_ptr<TLayerItems> FLayers;
  int FUpdateCount = 0;
  TCustomLayer32 *FCaptureLayer = nullptr;
  TCustomLayer32 *FHoverLayer = nullptr;
  TCustomLayer32 *FDragLayer = nullptr;
  TColor FColor = 0x00FFFFFF;
  bool FSinglePress = false; // a left press that a release inside turns into a Click
  int FWheelSum = 0;         // angle delta not yet turned into steps
  QImage FScreen;            // the opaque copy of the buffer that goes to the window
};

enum TBitmapAlign { baTopLeft, baCenter, baTile };
enum TScaleMode { smNormal, smStretch, smScale, smResize };

// The box with a picture behind its layers.
class TCustomImage32 : public TCustomPaintBox32 {
  Q_OBJECT
public:
  explicit TCustomImage32(QWidget *parent = nullptr);

  const TBitmap32 &Bitmap() const { return *FBitmap; }
  // Copies the picture between DoChanging and DoChange.
  void SetBitmap(const TBitmap32 &value);
  TBitmapAlign BitmapAlign() const { return FBitmapAlign; }
  void SetBitmapAlign(TBitmapAlign value);
  double Scale() const { return FScale; }
  // Values below 0.001 are taken as 0.001.
  void SetScale(double value);
  TScaleMode ScaleMode() const { return FScaleMode; }
  void SetScaleMode(TScaleMode value);
  // The box takes the (scaled) picture's size on every change.
  bool AutoSize = false;

  // Where the picture goes in the box, right and bottom exclusive.
  TRect GetBitmapRect() const;

  void DoPaintBuffer() override;
  void DoChange() override;

private:
  std::unique_ptr<TBitmap32> FBitmap;
  TBitmapAlign FBitmapAlign = baTopLeft;
  double FScale = 1.0;
  TScaleMode FScaleMode = smNormal;
};

class TImage32 : public TCustomImage32 {
  Q_OBJECT
public:
  using TCustomImage32::TCustomImage32;
};
