/*
 * TCustomPaintBox32 is a widget that paints into a TBitmap32 back buffer, copies that buffer to
 * the window, and routes mouse, wheel and drag input to TCustomLayer32 items held in TLayerItems.
 * A paint event runs PaintLayered: PaintWindow (ResizeBuffer then DoPaintBuffer) runs only if part
 * of the region is not covered by a visible layer, then each visible layer touching the region
 * paints into the buffer. Buffer changes reach DoChange, which asks for a repaint while the box's
 * update count is 0. Input goes to the first visible layer in list order under the cursor, or to
 * the capture layer. TCustomImage32 draws FBitmap into the buffer by its scale mode and alignment,
 * and keeps the buffer's own events silenced.
 */
#include "Components/Graphic32/PaintBox32.h"

#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "Components/EasySystem/Core/Base/UltraException.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <utility>

// ---- TLayerItems ----

TCustomLayer32 *TLayerItems::Items(int index) const {
  // The static_cast assumes every item in the list is a layer.
  return static_cast<TCustomLayer32 *>(TUltraItemObject::Items(index));
}

// ---- TCustomLayer32 ----

TCustomLayer32::TCustomLayer32(TUltraLinkObject *owner) : TUltraItemObject(owner), FHost(nullptr) {
  // FHost is set only when the owner is a TLayerItems. Without it, Invalidate and capture do
  // nothing, and the coordinate mappings only apply the layer offset.
  if (auto *list = dynamic_cast<TLayerItems *>(owner))
    FHost = list->Box();
}

void TCustomLayer32::DoChanging() {}

void TCustomLayer32::DoChange() {}

void TCustomLayer32::Paint(TBitmap32 &) {}

void TCustomLayer32::MouseWheel(int) {}

void TCustomLayer32::Resize() {}

// The default handlers report true.
bool TCustomLayer32::MouseDown(TMouseButton, TShiftState, int, int) { return true; }

bool TCustomLayer32::MouseMove(TShiftState, int, int) { return true; }

bool TCustomLayer32::MouseUp(TMouseButton, TShiftState, int, int) { return true; }

void TCustomLayer32::MouseEnter() {}
void TCustomLayer32::MouseLeave() {}
void TCustomLayer32::EndDrag(QObject *, int, int) {}
void TCustomLayer32::DragOver(QObject *, int, int, TDragState, bool &) {}

void TCustomLayer32::Click() {}

void TCustomLayer32::DblClick() {
  if (OnDblClick)
    OnDblClick(this);
}

void TCustomLayer32::BeginDrag(bool, int) {}

void TCustomLayer32::ScreenToLayer(QPoint p, QPoint &result) const {
  // For example, a host at global (100, 50), a layer at Left 10, Top 20 and p = (115, 75) give
  // host point (15, 25) and layer point (5, 5).
  result = (FHost ? FHost->mapFromGlobal(p) : p) - QPoint(Left, Top);
}

void TCustomLayer32::LayerToScreen(QPoint p, QPoint &result) const {
  result = (FHost ? FHost->mapToGlobal(p) : p) + QPoint(Left, Top);
}

void TCustomLayer32::Invalidate() {
  // Repaints only the layer's own rectangle of the host.
  if (FHost)
    FHost->update(Left, Top, Width, Height);
}

bool TCustomLayer32::QueryFlag() {
  return false;
}

void TCustomLayer32::CaptureMouse() {
  // While a layer holds capture, mouse moves and releases go to it instead of to the layer under
  // the cursor.
  if (FHost)
    FHost->SetCaptureLayer(this);
}

void TCustomLayer32::ReleaseMouse() {
  if (FHost)
    FHost->ReleaseCaptureLayer();
}

// ---- the drag starter ----

namespace {

// The default starter, used when none is installed. exec runs a nested event loop, during which
// the box or the QDrag may be deleted; the QPointers catch both cases. The payload comes from
// OnGetDragData under kLayerDragMimeType, or is empty when there is no handler.
void ProgramDragStarter(TCustomPaintBox32 &box, bool, int) {
  QPointer<TCustomPaintBox32> guard(&box);
  QPointer<QDrag> drag = new QDrag(&box);
  auto *mime = new QMimeData;
  mime->setData(QString::fromLatin1(kLayerDragMimeType),
                box.OnGetDragData ? box.OnGetDragData(&box) : QByteArray());
  drag->setMimeData(mime);
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
  // The target is null when the drag object is gone or the drop was refused.
  QObject *target = drag && action != Qt::IgnoreAction ? drag->target() : nullptr;
  // deleteLater, because the drag may still be in use as exec unwinds.
  if (drag)
    drag->deleteLater();
  if (!guard)
    return;
  // The end position is the cursor mapped into the box, not a drop position.
  const QPoint pos = box.mapFromGlobal(UltraInput::CursorPos());
  box.EndLayerDrag(target, pos.x(), pos.y());
}

TLayerDragStarter &InstalledDragStarter() {
  // Empty until SetLayerDragStarter fills it; BeginLayerDrag then falls back to
  // ProgramDragStarter.
  static TLayerDragStarter starter;
  return starter;
}

TMouseButton ButtonOf(Qt::MouseButton button, bool &known) {
  known = true;
  switch (button) {
  case Qt::LeftButton:
    return mbLeft;
  case Qt::RightButton:
    return mbRight;
  case Qt::MiddleButton:
    return mbMiddle;
  default:
    // Any other button, such as back or forward, reports unknown, and the callers drop the event.
    known = false;
    return mbLeft;
  }
}

TShiftState ShiftOf(const QMouseEvent &event, bool isDouble = false) {
  TShiftState shift;
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (mods & Qt::ShiftModifier)
    shift.Include(ssShift);
  if (mods & Qt::AltModifier)
    shift.Include(ssAlt);
  if (mods & Qt::ControlModifier)
    shift.Include(ssCtrl);
  // buttons() is the set held at the time of the event, so on a release the released button is no
  // longer in it.
  const Qt::MouseButtons buttons = event.buttons();
  if (buttons & Qt::LeftButton)
    shift.Include(ssLeft);
  if (buttons & Qt::RightButton)
    shift.Include(ssRight);
  if (buttons & Qt::MiddleButton)
    shift.Include(ssMiddle);
  if (isDouble)
    shift.Include(ssDouble);
  return shift;
}

// The layer's rectangle one pixel short on the right and bottom, as the clip sees it.
QRect ClipRectOf(const TCustomLayer32 &layer) {
  // A layer of Width 20 at Left 10 gives x 10..28, not 10..29. A layer one pixel wide gives an
  // empty rectangle.
  return QRect(layer.Left, layer.Top, layer.Width - 1, layer.Height - 1);
}

} // namespace

TLayerDragStarter SetLayerDragStarter(TLayerDragStarter starter) {
  // Returns the previous starter; an empty starter brings back the default.
  return std::exchange(InstalledDragStarter(), std::move(starter));
}

// ---- TCustomPaintBox32 ----

TCustomPaintBox32::TCustomPaintBox32(QWidget *parent)
    : QWidget(parent), FBackBuffer(std::make_unique<TBitmap32>(192, 192)),
      FLayers(std::make_unique<TLayerItems>(this)) {
  // The widget repaints every pixel itself, so Qt skips erasing it. Mouse tracking delivers moves
  // with no button held, which the hover logic needs.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setAcceptDrops(true);
  resize(192, 192);
  // The buffer's events go through the virtual DoChanging and DoChange, so subclasses see changes
  // to the buffer.
  FBackBuffer->OnChanging = [this](TBitmap32 *) { DoChanging(); };
  FBackBuffer->OnChange = [this](TBitmap32 *) { DoChange(); };
}

TCustomPaintBox32::~TCustomPaintBox32() {
  FBackBuffer.reset();
  // The raw layer pointers are cleared before FLayers frees the layers they point at.
  FCaptureLayer = FHoverLayer = FDragLayer = nullptr;
  FLayers.reset();
}

void TCustomPaintBox32::SetColor(TColor value) {
  if (FColor == value)
    return;
  FColor = value;
  // Only a repaint is scheduled; the buffer gets the new colour when the next paint runs
  // PaintWindow.
  update();
}

void TCustomPaintBox32::DoPaintBuffer() {}

void TCustomPaintBox32::ResizeBuffer() {
  const int w = width(), h = height();
  const int bw = FBackBuffer->Width(), bh = FBackBuffer->Height();
  if (bw == w && bh == h)
    return;
  int nw = w, nh = h;
  // With slack, the buffer grows to 40 pixels past the need and shrinks only when it is more than
  // 40 too big. Buffer 200 and need 250 give 290. Buffer 300 and need 250 give 250. Buffer 280 and
  // need 250 keep 280.
  if (BufferSlack) {
    const auto slack = [](int have, int need) {
      return have < need ? need + 40 : (have - 40 > need ? need : have);
    };
    nw = slack(bw, w);
    nh = slack(bh, h);
    if (nw == bw && nh == bh)
      return;
  }
  FBackBuffer->SetSize(nw, nh);
  // A new buffer size always clears the buffer to the background colour.
  PaintBackground();
}

void TCustomPaintBox32::BeginUpdate() {
  ++FUpdateCount;
}

void TCustomPaintBox32::PaintBackground() {
  // The raised count stops the base DoChange from scheduling a repaint for the buffer's own
  // SetSize and Clear. The catch keeps the count paired when either of them throws.
  BeginUpdate();
  try {
    // The buffer only grows here; a slack buffer that is larger than the widget keeps its size.
    if (FBackBuffer->Width() < width() || FBackBuffer->Height() < height())
      FBackBuffer->SetSize(width(), height());
    FBackBuffer->Clear(Color32(FColor));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCustomPaintBox32::DoChanging() {}

void TCustomPaintBox32::DoChange() {
  if (FUpdateCount == 0)
    update();
}

void TCustomPaintBox32::EndUpdate() {
  if (FUpdateCount <= 0)
    throw EUltraException("Unpaired TCustomPaintBox32.EndUpdate");
  --FUpdateCount;
}

TCustomLayer32 *TCustomPaintBox32::LayerAt(QPoint p) const {
  // The first visible layer in list order that contains the point wins. Right and bottom edges are
  // exclusive.
  for (int i = 0; i < FLayers->Count(); ++i) {
    TCustomLayer32 *layer = FLayers->Items(i);
    if (layer->Visible && p.x() >= layer->Left && p.x() < layer->Left + layer->Width &&
        p.y() >= layer->Top && p.y() < layer->Top + layer->Height)
      return layer;
  }
  return nullptr;
}

TCustomLayer32 *TCustomPaintBox32::LayerAtCursor() const {
  // Uses the global cursor position rather than any event position.
  return LayerAt(mapFromGlobal(UltraInput::CursorPos()));
}

void TCustomPaintBox32::SetCaptureLayer(TCustomLayer32 *layer) {
  FCaptureLayer = layer;
}

void TCustomPaintBox32::ReleaseCaptureLayer() {
  FCaptureLayer = nullptr;
}

void TCustomPaintBox32::BeginLayerDrag(TCustomLayer32 *layer, bool immediate, int threshold) {
  // Only one drag at a time. FDragLayer is cleared only by EndLayerDrag, so until that runs, later
  // calls return here.
  if (FDragLayer)
    return;
  FDragLayer = layer;
  const TLayerDragStarter &starter = InstalledDragStarter();
  if (starter)
    starter(*this, immediate, threshold);
  else
    ProgramDragStarter(*this, immediate, threshold);
}

void TCustomPaintBox32::EndLayerDrag(QObject *target, int x, int y) {
  // FDragLayer is cleared before EndDrag runs, so EndDrag can start a new drag.
  TCustomLayer32 *layer = std::exchange(FDragLayer, nullptr);
  if (layer)
    layer->EndDrag(target, x, y);
}

void TCustomPaintBox32::PaintLayered(const QRegion &region) {
  // Drawing here must not ask for another paint.
  FBackBuffer->BeginUpdate();
  // Ends the buffer update even when a layer's Paint throws, so the count stays paired.
  struct Ender {
    TBitmap32 &buffer;
    ~Ender() { buffer.EndUpdate(); }
  } ender{*FBackBuffer};

  QRegion left = region;
  // Subtracts each visible layer's clip rectangle; the loop stops as soon as nothing of the region
  // is left.
  for (int i = 0; i < FLayers->Count() && !left.isEmpty(); ++i) {
    const TCustomLayer32 *layer = FLayers->Items(i);
    if (layer->Visible)
      left -= ClipRectOf(*layer);
  }
  if (!left.isEmpty())
    PaintWindow();
  // Layers paint in list order, so a later layer draws over an earlier one.
  for (int i = 0; i < FLayers->Count(); ++i) {
    TCustomLayer32 *layer = FLayers->Items(i);
    if (layer->Visible && region.intersects(ClipRectOf(*layer)))
      layer->Paint(*FBackBuffer);
  }
}

void TCustomPaintBox32::PaintWindow() {
  // The lock is released on both the normal and the exception path.
  FBackBuffer->Lock();
  try {
    ResizeBuffer();
    DoPaintBuffer();
  } catch (...) {
    FBackBuffer->Unlock();
    throw;
  }
  FBackBuffer->Unlock();
}

void TCustomPaintBox32::paintEvent(QPaintEvent *event) {
  PaintLayered(event->region());
  // The window shows the colour bytes only, as a block copy of the buffer would.
  const QImage &source = FBackBuffer->Image();
  // Copies only the bounding rectangle of the event, cut to the part that both the widget and the
  // buffer cover. A slack buffer can be larger than the widget.
  const QRect area = event->rect() & QRect(0, 0, std::min(width(), source.width()),
                                           std::min(height(), source.height()));
  if (area.isEmpty())
    return;
  // The screen image is reallocated only when the buffer size changes.
  if (FScreen.size() != source.size())
    FScreen = QImage(source.size(), QImage::Format_RGB32);
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(y));
    auto *to = reinterpret_cast<QRgb *>(FScreen.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x)
      to[x] = from[x] | 0xFF000000u;
  }
  QPainter painter(this);
  // Source mode writes the pixels as they are instead of blending them with what is already there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(area.topLeft(), FScreen, area);
}

void TCustomPaintBox32::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The order matters: the buffer is sized and cleared first, then OnResize and each visible
  // layer's Resize run, and only then is the content drawn with DoPaintBuffer.
  ResizeBuffer();
  if (OnResize)
    OnResize(this);
  for (int i = 0; i < FLayers->Count(); ++i) {
    TCustomLayer32 *layer = FLayers->Items(i);
    if (layer->Visible)
      layer->Resize();
  }
  DoPaintBuffer();
}

void TCustomPaintBox32::mousePressEvent(QMouseEvent *event) {
  bool known = false;
  const TMouseButton button = ButtonOf(event->button(), known);
  if (!known)
    return;
  // Only a left press makes a later release count as a click.
  FSinglePress = button == mbLeft;
  const QPoint p = event->position().toPoint();
  // The press goes to the layer under the cursor, never to the capture layer, and the coordinates
  // are widget coordinates.
  if (TCustomLayer32 *layer = LayerAtCursor())
    layer->MouseDown(button, ShiftOf(*event), p.x(), p.y());
}

void TCustomPaintBox32::mouseDoubleClickEvent(QMouseEvent *event) {
  bool known = false;
  const TMouseButton button = ButtonOf(event->button(), known);
  if (!known)
    return;
  // Cleared so that the release after a double click fires no Click. The MouseDown that follows
  // carries ssDouble.
  FSinglePress = false;
  const QPoint p = event->position().toPoint();
  // Looked up again after DblClick: its handler may change the layers.
  if (TCustomLayer32 *layer = LayerAtCursor())
    layer->DblClick();
  if (TCustomLayer32 *layer = LayerAtCursor())
    layer->MouseDown(button, ShiftOf(*event, true), p.x(), p.y());
}

void TCustomPaintBox32::mouseReleaseEvent(QMouseEvent *event) {
  bool known = false;
  const TMouseButton button = ButtonOf(event->button(), known);
  if (!known)
    return;
  const QPoint p = event->position().toPoint();
  // A click needs a left release, a preceding single press, and a release point inside the widget.
  const bool click = button == mbLeft && FSinglePress && rect().contains(p);
  FSinglePress = false;
  if (click)
    if (TCustomLayer32 *layer = LayerAtCursor())
      layer->Click();
  // The layer's boolean result is not used.
  if (TCustomLayer32 *layer = FCaptureLayer ? FCaptureLayer : LayerAtCursor())
    layer->MouseUp(button, ShiftOf(*event), p.x(), p.y());
}

void TCustomPaintBox32::SetHoverLayer(TCustomLayer32 *layer) {
  if (layer == FHoverLayer)
    return;
  // FHoverLayer is null while the old layer handles MouseLeave, and the new layer is stored only
  // after its MouseEnter returns.
  if (TCustomLayer32 *old = std::exchange(FHoverLayer, nullptr))
    old->MouseLeave();
  if (layer) {
    layer->MouseEnter();
    FHoverLayer = layer;
  }
}

void TCustomPaintBox32::mouseMoveEvent(QMouseEvent *event) {
  TCustomLayer32 *layer = LayerAtCursor();
  // Hover is updated before the move is passed on, so a layer gets MouseEnter before its first
  // MouseMove.
  SetHoverLayer(layer);
  const QPoint p = event->position().toPoint();
  if (TCustomLayer32 *target = FCaptureLayer ? FCaptureLayer : layer)
    target->MouseMove(ShiftOf(*event), p.x(), p.y());
}

int TCustomPaintBox32::WheelStepOf(int lines) {
  // The wheel delta per step. 3 lines give 40, 0 is clamped to 1 and gives 120, and 200 is clamped
  // to 120 and gives 1.
  return 120 / std::clamp(lines, 1, 120);
}

void TCustomPaintBox32::wheelEvent(QWheelEvent *event) {
  TCustomLayer32 *layer = LayerAtCursor();
  if (!layer) {
    // Outside every layer the partial wheel motion is dropped.
    FWheelSum = 0;
    return;
  }
  const int step = WheelStepOf(QGuiApplication::styleHints()->wheelScrollLines());
  FWheelSum += event->angleDelta().y();
  // Division truncates toward zero and the remainder keeps its sign. With a step of 40, a sum of
  // 100 gives 2 steps and leaves 20, and -100 gives -2 and leaves -20.
  const int steps = FWheelSum / step;
  FWheelSum -= steps * step;
  if (steps != 0)
    layer->MouseWheel(steps);
}

void TCustomPaintBox32::enterEvent(QEnterEvent *event) {
  // The event's own position: the cursor seam may not have seen this move yet.
  if (TCustomLayer32 *layer = LayerAt(event->position().toPoint())) {
    layer->MouseEnter();
    FHoverLayer = layer;
  }
}

void TCustomPaintBox32::leaveEvent(QEvent *) {
  if (TCustomLayer32 *old = std::exchange(FHoverLayer, nullptr))
    old->MouseLeave();
  if (TCustomLayer32 *layer = LayerAtCursor())
    layer->MouseLeave();
}

bool TCustomPaintBox32::RouteDragOver(QObject *source, QPoint pos, TDragState state) {
  // With no layer under the cursor, or a layer that leaves the flag false, the drag is refused.
  bool accept = false;
  if (TCustomLayer32 *layer = LayerAtCursor())
    layer->DragOver(source, pos.x(), pos.y(), state, accept);
  return accept;
}

void TCustomPaintBox32::dragEnterEvent(QDragEnterEvent *event) {
  event->setAccepted(RouteDragOver(event->source(), event->position().toPoint(), dsDragEnter));
}

void TCustomPaintBox32::dragMoveEvent(QDragMoveEvent *event) {
  event->setAccepted(RouteDragOver(event->source(), event->position().toPoint(), dsDragMove));
}

void TCustomPaintBox32::dragLeaveEvent(QDragLeaveEvent *) {
  // A leave event has no position or source, so the cursor and null stand in.
  RouteDragOver(nullptr, mapFromGlobal(UltraInput::CursorPos()), dsDragLeave);
}

void TCustomPaintBox32::dropEvent(QDropEvent *event) {
  // Every drop over the box is accepted with its proposed action.
  event->acceptProposedAction();
}

// ---- TCustomImage32 ----

TCustomImage32::TCustomImage32(QWidget *parent)
    : TCustomPaintBox32(parent), FBitmap(std::make_unique<TBitmap32>()) {
  // Drawing into the buffer never invalidates the window.
  BackBuffer().BeginUpdate();
  // The bitmap's events go to this image's DoChanging and DoChange, so editing the bitmap resizes
  // (with AutoSize) and repaints the control.
  FBitmap->OnChanging = [this](TBitmap32 *) { DoChanging(); };
  FBitmap->OnChange = [this](TBitmap32 *) { DoChange(); };
  // With slack, the buffer resizes in steps of 40 pixels.
  BufferSlack = true;
}

void TCustomImage32::SetBitmap(const TBitmap32 &value) {
  // While the update count is raised, the DoChange calls from the bitmap's own events during
  // Assign return early. One DoChange then follows, on success and on failure alike.
  DoChanging();
  BeginUpdate();
  try {
    FBitmap->Assign(value);
  } catch (...) {
    EndUpdate();
    DoChange();
    throw;
  }
  EndUpdate();
  DoChange();
}

void TCustomImage32::SetBitmapAlign(TBitmapAlign value) {
  if (value == FBitmapAlign)
    return;
  DoChanging();
  FBitmapAlign = value;
  DoChange();
}

void TCustomImage32::SetScale(double value) {
  // Values under 0.001, including 0 and negatives, become 0.001 before the comparison.
  value = std::max(value, 0.001);
  if (value == FScale)
    return;
  DoChanging();
  FScale = value;
  DoChange();
}

void TCustomImage32::SetScaleMode(TScaleMode value) {
  if (value == FScaleMode)
    return;
  DoChanging();
  FScaleMode = value;
  DoChange();
}

namespace {
int RoundEven(double value) {
  // For example, 2.5 rounds to 2 and 3.5 rounds to 4.
  return int(std::nearbyint(value)); // the default rounding mode takes halves to even
}
} // namespace

TRect TCustomImage32::GetBitmapRect() const {
  const int w = width(), h = height(), pw = FBitmap->Width(), ph = FBitmap->Height();
  // An empty rectangle is returned when the widget or the bitmap has no area.
  if (w == 0 || h == 0 || pw == 0 || ph == 0)
    return {};
  int rw = pw, rh = ph;
  switch (FScaleMode) {
  case smNormal:
    break;
  case smStretch:
    rw = w;
    rh = h;
    break;
  case smScale:
    rw = RoundEven(FScale * pw);
    rh = RoundEven(FScale * ph);
    break;
  case smResize: {
    // The smaller of the two factors wins, so the whole bitmap fits. A 200x100 widget and a 50x50
    // bitmap give fh 2 and fw 4, so the result is 100x100.
    const double fh = double(h) / ph, fw = double(w) / pw;
    if (fh > fw) {
      rw = w;
      rh = RoundEven(ph * fw);
    } else {
      rw = RoundEven(fh * pw);
      rh = h;
    }
    break;
  }
  }
  TRect r{0, 0, rw, rh};
  if (FBitmapAlign == baCenter) {
    // Integer division puts an odd leftover pixel on the right or bottom. The 100x100 case above
    // in a 200x100 widget gives {50, 0, 150, 100}.
    const int dx = (w - rw) / 2, dy = (h - rh) / 2;
    r = {dx, dy, dx + rw, dy + rh};
  }
  return r;
}

void TCustomImage32::DoPaintBuffer() {
  TBitmap32 &buffer = BackBuffer();
  const TColor32 color = Color32(Color());
  if (FBitmap->Empty()) {
    buffer.Clear(color);
    return;
  }
  const TRect r = GetBitmapRect();
  const int w = width(), h = height();
  // A blended bitmap can be transparent, so the whole buffer is cleared to show the colour through
  // it.
  if (FBitmap->DrawMode == dmBlend) {
    buffer.Clear(color);
  } else if ((r.Left > 0 || r.Right < w || r.Top > 0 || r.Bottom < h) && FBitmapAlign != baTile) {
    // These are the four border strips around r, with inclusive edges. For r = {50, 0, 150, 100}
    // in 200x100, the top and bottom strips have no rows and are skipped, and the left strip
    // covers columns 0..49, the right 150..199.
    buffer.FillRectS(0, 0, w - 1, r.Top - 1, color);
    buffer.FillRectS(0, r.Bottom, w - 1, h - 1, color);
    buffer.FillRectS(0, r.Top, r.Left - 1, r.Bottom - 1, color);
    buffer.FillRectS(r.Right, r.Top, w - 1, r.Bottom - 1, color);
  }
  FBitmap->Lock();
  try {
    const TRect source = FBitmap->BoundsRect();
    if (FBitmapAlign != baTile) {
      buffer.Draw(r, source, *FBitmap);
    } else if (r.Right > 0 && r.Bottom > 0) {
      // Without baCenter, r starts at 0, so r.Right and r.Bottom are the tile size. The loops run
      // one tile past the quotient to cover the partial tile at the edge: width 200 with 64-pixel
      // tiles draws at x 0, 64, 128 and 192.
      for (int j = 0; j <= h / r.Bottom; ++j)
        for (int i = 0; i <= w / r.Right; ++i) {
          const int dx = r.Right * i, dy = r.Bottom * j;
          buffer.Draw({r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}, source, *FBitmap);
        }
    }
  } catch (...) {
    FBitmap->Unlock();
    throw;
  }
  FBitmap->Unlock();
}

void TCustomImage32::DoChange() {
  // Nothing happens while an update is open; SetBitmap calls this once more after its EndUpdate.
  if (UpdateCount() != 0)
    return;
  int pw = FBitmap->Width(), ph = FBitmap->Height();
  if (FScaleMode == smScale) {
    pw = RoundEven(pw * FScale);
    ph = RoundEven(ph * FScale);
  }
  // With smScale the bitmap's scaled size is used: 30x20 at scale 1.5 becomes 45x30. The position
  // is kept, and a size below 1 leaves the geometry alone.
  if (AutoSize && pw >= 1 && ph >= 1)
    setGeometry(x(), y(), pw, ph);
  update();
}
