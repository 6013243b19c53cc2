/*
 * Draws glyph images onto widgets and runs buttons whose glyph is a strip of state frames. The
 * blending helpers either draw a picture source-over with the painter or compose it onto a solid
 * colour and draw the result opaque. The glyph control paints its Picture() through one of the
 * two, and the button cuts its frame from the glyph by its state. Each button registers with one
 * shared manager, whose timer runs only while a button is registered and sets any hovered button
 * back to normal once the cursor is outside it.
 */
#include "Components/EasySystem/Controls/GlyphButtons.h"

#include "Components/EasySystem/Controls/UltraInputSource.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// Blends N source pixels over Dst in place by each source pixel's alpha a: a of 0 leaves Dst as it
// is, a of 255 copies the source, and otherwise each channel becomes about (s*a + d*(255-a))/256
// with rounding. For example, red 255 at a = 128 over red 0 gives (255*128 + 128) >> 8 = 128.
void AlphaBlendRow(const QRgb *Src, QRgb *Dst, int N) {
  // Two bytes at a time, red with blue and alpha with green: a byte's product plus 128
  // stays below 65,536, so it never carries into its neighbour.
  const auto scale = [](quint32 pair, quint32 factor) {
    return ((pair * factor + 0x00800080u) >> 8) & 0x00FF00FFu;
  };
  for (int i = 0; i < N; ++i) {
    const quint32 s = Src[i];
    const quint32 a = s >> 24;
    if (a == 0)
      continue;
    if (a == 255) {
      Dst[i] = s;
      continue;
    }
    const quint32 d = Dst[i];
    const quint32 rb = scale(s & 0x00FF00FFu, a) + scale(d & 0x00FF00FFu, 255 - a);
    const quint32 ag = scale((s >> 8) & 0x00FF00FFu, a) + scale((d >> 8) & 0x00FF00FFu, 255 - a);
    Dst[i] = (ag << 8) | rb;
  }
}

// Only the overlapping top-left area is blended. Dst is converted first so that its scan lines can
// be written as QRgb.
void AlphaBlendBitmap(QImage &Dst, const QImage &Src) {
  if (Dst.format() != QImage::Format_ARGB32)
    Dst = Dst.convertToFormat(QImage::Format_ARGB32);
  const QImage src = Src.convertToFormat(QImage::Format_ARGB32);
  const int width = std::min(Dst.width(), src.width());
  const int height = std::min(Dst.height(), src.height());
  // An empty overlap leaves Dst untouched; a zero height simply skips the loop.
  if (width <= 0)
    return;
  for (int y = 0; y < height; ++y)
    AlphaBlendRow(reinterpret_cast<const QRgb *>(src.constScanLine(y)),
                  reinterpret_cast<QRgb *>(Dst.scanLine(y)), width);
}

void DrawAlphaTransparent(QPainter &Canvas, int X, int Y, const QImage &Picture) {
  Canvas.save();
  Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Canvas.drawImage(X, Y, Picture);
  Canvas.restore();
}

// A picture without alpha is drawn as it is; otherwise it is composed onto a copy filled with
// Color, so its transparent parts show that colour.
void DrawAlphaOnColor(QPainter &Canvas, int X, int Y, const QColor &Color, const QImage &Picture) {
  if (!Picture.hasAlphaChannel()) {
    Canvas.drawImage(X, Y, Picture);
    return;
  }
  QImage work(Picture.size(), QImage::Format_ARGB32);
  work.fill(Color.rgba());
  AlphaBlendBitmap(work, Picture);
  // The result is copied as the design's block copy does: its colour, never its alpha.
  for (int y = 0; y < work.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(work.scanLine(y));
    std::for_each(row, row + work.width(), [](QRgb &pixel) { pixel |= 0xFF000000u; });
  }
  Canvas.drawImage(X, Y, work);
}

TCustomGlyphControl::TCustomGlyphControl(QWidget *parent) : QWidget(parent) {
  resize(100, 100);
}

void TCustomGlyphControl::SetAutoSize(bool value) {
  autoSize_ = value;
  ApplyAutoSize();
}

void TCustomGlyphControl::SetGlyph(const QImage &value) {
  glyph_ = value;
  update();
  ApplyAutoSize();
}

void TCustomGlyphControl::SetTransparent(bool value) {
  if (value == transparent_)
    return;
  transparent_ = value;
  update();
}

QColor TCustomGlyphControl::Color() const {
  return palette().color(QPalette::Window);
}

void TCustomGlyphControl::SetColor(const QColor &value) {
  QPalette colors = palette();
  colors.setColor(QPalette::Window, value);
  setPalette(colors);
  update();
}

void TCustomGlyphControl::ApplyAutoSize() {
  if (autoSize_ && !glyph_.isNull())
    resize(AutoSizeOf());
}

void TCustomGlyphControl::paintEvent(QPaintEvent *) {
  const QImage picture = Picture();
  if (picture.isNull())
    return;
  QPainter painter(this);
  if (transparent_)
    DrawAlphaTransparent(painter, 0, 0, picture);
  else
    DrawAlphaOnColor(painter, 0, 0, Color(), picture);
}

TUltraTransButton::TUltraTransButton(QWidget *parent) : TCustomGlyphControl(parent) {
  setMouseTracking(true);
  TransButtonsManager().Register(this);
}

TUltraTransButton::~TUltraTransButton() {
  TransButtonsManager().Unregister(this);
}

void TUltraTransButton::SetState(TUltraTransButtonState value) {
  if (value == state_)
    return;
  state_ = value;
  update();
}

// The glyph is a horizontal strip with one frame per state, so the state value times the frame
// width gives the left edge. For example, state value 2 with a width of 16 takes columns 32 to 47.
QImage TUltraTransButton::ExtractFrame() const {
  const int width = FrameWidth();
  if (width == 0)
    return QImage();
  return Glyph().copy(state_ * width, 0, width, Glyph().height());
}

void TUltraTransButton::SetAction(QAction *value) {
  // Dropping the old connection first stops a previously set action from still driving this
  // button. The new action's state is then copied at once.
  disconnect(actionConnection_);
  action_ = value;
  if (!value)
    return;
  actionConnection_ = connect(value, &QAction::changed, this, [this] { ActionChanged(); });
  ActionChanged();
}

void TUltraTransButton::ActionChanged() {
  if (!action_)
    return;
  setEnabled(action_->isEnabled());
  setVisible(action_->isVisible());
  checked_ = action_->isChecked();
}

void TUltraTransButton::changeEvent(QEvent *event) {
  if (event->type() == QEvent::EnabledChange) {
    // Clearing the press flags means a release that arrives after the enabled state changes cannot
    // count as a click.
    pressed_ = clicked_ = false;
    SetState(isEnabled() ? tbsNormal : tbsDisable);
  }
  QWidget::changeEvent(event);
}

void TUltraTransButton::Click() {
  if (OnClick)
    OnClick(this);
  else if (action_)
    action_->trigger();
}

void TUltraTransButton::mousePressEvent(QMouseEvent *event) {
  // A double click arrives here too (QWidget passes it on as a press); like the design's
  // controls, the release after it is no click.
  pressed_ = true;
  clicked_ = event->button() == Qt::LeftButton && event->type() != QEvent::MouseButtonDblClick;
  SetState(tbsPress);
}

void TUltraTransButton::mouseMoveEvent(QMouseEvent *) {
  // While the button is held, it keeps showing its pressed frame.
  if (!pressed_)
    SetState(tbsOver);
}

void TUltraTransButton::mouseReleaseEvent(QMouseEvent *event) {
  // A click needs a left press that was not a double click, then a left release inside the button.
  const bool click =
      clicked_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  clicked_ = false;
  SetState(tbsNormal);
  if (click)
    Click();
}

TTransButtonsManager::TTransButtonsManager() {
  timer_.setInterval(2000);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { TimerTick(); });
}

void TTransButtonsManager::Register(TUltraTransButton *button) {
  buttons_.append(button);
  // The timer starts with the first registered button; Unregister stops it when the last one
  // leaves.
  if (buttons_.size() == 1)
    timer_.start();
}

void TTransButtonsManager::Unregister(TUltraTransButton *button) {
  const qsizetype index = buttons_.indexOf(button);
  if (index >= 0)
    buttons_.removeAt(index);
  if (buttons_.isEmpty())
    timer_.stop();
}

void TTransButtonsManager::TimerTick() {
  if (buttons_.isEmpty()) {
    timer_.stop();
    return;
  }
  const QPoint cursor = UltraInput::CursorPos();
  // Only buttons showing the hover frame are checked, and only those the cursor has left are
  // reset.
  for (TUltraTransButton *button : std::as_const(buttons_))
    if (button->State() == tbsOver && !button->rect().contains(button->mapFromGlobal(cursor)))
      button->SetState(tbsNormal);
}

// One manager serves the whole program, created on first use.
TTransButtonsManager &TransButtonsManager() {
  static TTransButtonsManager manager;
  return manager;
}
