/*
 * Implements TBitmap32 on a Format_ARGB32 QImage. Every call that changes pixels sits between
 * Changing() and Changed(), and these fire OnChanging and OnChange only while the update count is
 * 0. Painter-based drawing goes through PaintWith, which composes by the colour's alpha
 * (SourceOver) or copies it (Source). Fills skip QPainter and write scanlines directly through
 * FillClipped. One process-wide text hook, held in a function-local static, sees each Textout
 * before it is drawn.
 */
#include "Components/Graphic32/Bitmap32.h"

#include "Components/EasySystem/Core/Base/UltraException.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace {

// A function-local static, so one hook is shared by every bitmap and exists from its first use;
// SetTextHook swaps it.
TBitmap32::TTextHook &TextHook() {
  static TBitmap32::TTextHook hook;
  return hook;
}

// fromRgba keeps the alpha byte, so a SourceOver painter blends by it.
QColor BlendColor(TColor32 color) {
  return QColor::fromRgba(color);
}

// Qt's text flags for the DT_ flags. Vertical placement follows the flag as it is given.
int QtTextFlags(unsigned flags) {
  // DT_CENTER wins over DT_RIGHT and DT_VCENTER over DT_BOTTOM: DT_CENTER|DT_RIGHT gives
  // AlignHCenter, and no horizontal flag gives AlignLeft.
  int qt = 0;
  qt |= (flags & DT_CENTER)  ? Qt::AlignHCenter
        : (flags & DT_RIGHT) ? Qt::AlignRight
                             : Qt::AlignLeft;
  qt |= (flags & DT_VCENTER)  ? Qt::AlignVCenter
        : (flags & DT_BOTTOM) ? Qt::AlignBottom
                              : Qt::AlignTop;
  // DT_SINGLELINE excludes wrapping even when DT_WORDBREAK is also set.
  if (flags & DT_SINGLELINE)
    qt |= Qt::TextSingleLine;
  else if (flags & DT_WORDBREAK)
    qt |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS)
    qt |= Qt::TextExpandTabs;
  if (flags & DT_NOCLIP)
    qt |= Qt::TextDontClip;
  // Mnemonics are on unless DT_NOPREFIX turns them off.
  if (!(flags & DT_NOPREFIX))
    qt |= Qt::TextShowMnemonic;
  return qt;
}

} // namespace

int FontTextHeight(const QFont &font) {
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

TBitmap32::TBitmap32(int width, int height) {
  SetSize(width, height);
}

// Self-assignment returns at once and fires no events.
void TBitmap32::Assign(const TBitmap32 &source) {
  if (&source == this)
    return;
  Changing();
  image_ = source.image_;
  DrawMode = source.DrawMode;
  StretchFilter = source.StretchFilter;
  Font = source.Font;
  FontColor = source.FontColor;
  Changed();
}

void TBitmap32::Assign(const QImage &image) {
  Changing();
  // A null image stays null instead of being converted.
  image_ = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32);
  Changed();
}

void TBitmap32::SetSize(int width, int height) {
  // The size check alone is not enough: a null image reports 0x0, so SetSize(0, 0) on it still
  // runs and notifies.
  if (width == Width() && height == Height() && !image_.isNull())
    return;
  Changing();
  if (width <= 0 || height <= 0) {
    image_ = QImage();
  } else {
    image_ = QImage(width, height, QImage::Format_ARGB32);
    // Fills with 0, which is transparent black in ARGB32.
    image_.fill(0);
  }
  Changed();
}

void TBitmap32::Clear(TColor32 color) {
  Changing();
  image_.fill(color);
  Changed();
}

TColor32 TBitmap32::Pixel(int x, int y) const {
  // valid() is the bounds check; reads outside give 0 and writes outside fire no events.
  return image_.valid(x, y) ? image_.pixel(x, y) : 0;
}

void TBitmap32::SetPixel(int x, int y, TColor32 color) {
  if (!image_.valid(x, y))
    return;
  Changing();
  image_.setPixel(x, y, color);
  Changed();
}

void TBitmap32::FillClipped(const QRect &area, TColor32 color) {
  // QRect would normalise a reversed rectangle; the design's fill leaves it empty.
  if (area.width() <= 0 || area.height() <= 0)
    return;
  // When there is no overlap, the intersection is empty and the loop runs zero times, but Changing
  // and Changed still fire.
  const QRect clipped = area.intersected(image_.rect());
  Changing();
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image_.scanLine(y));
    // QRect::right() is inclusive, hence the +1 for the end iterator.
    std::fill(row + clipped.left(), row + clipped.right() + 1, color);
  }
  Changed();
}

void TBitmap32::FillRect(int x1, int y1, int x2, int y2, TColor32 color) {
  // Exclusive edges: (2, 3, 5, 7) becomes QRect(2, 3, 3, 4), which fills columns 2..4 and rows
  // 3..6.
  FillClipped(TRect{x1, y1, x2, y2}.ToQRect(), color);
}

void TBitmap32::FillRectS(int x1, int y1, int x2, int y2, TColor32 color) {
  // Inclusive edges: (2, 3, 5, 7) fills columns 2..5 and rows 3..7.
  FillClipped(TRect{x1, y1, x2 + 1, y2 + 1}.ToQRect(), color);
}

void TBitmap32::PaintWith(const std::function<void(QPainter &)> &paint, bool blend) {
  // On an empty bitmap nothing is painted and no event fires.
  if (Empty())
    return;
  Changing();
  {
    // The painter lives in the inner block, so it is destroyed and painting has ended before
    // Changed fires.
    QPainter painter(&image_);
    painter.setCompositionMode(blend ? QPainter::CompositionMode_SourceOver
                                     : QPainter::CompositionMode_Source);
    paint(painter);
  }
  Changed();
}

void TBitmap32::LineTS(int x1, int y1, int x2, int y2, TColor32 color) {
  PaintWith(
      [&](QPainter &painter) {
        painter.setPen(BlendColor(color));
        painter.drawLine(x1, y1, x2, y2);
      },
      true);
}

void TBitmap32::FrameRectTS(int x1, int y1, int x2, int y2, TColor32 color) {
  // The corners sit on the last pixel inside. For example, (0, 0, 4, 3) outlines (0,0), (3,0),
  // (3,2), (0,2).
  if (x2 <= x1 || y2 <= y1)
    return;
  PolylineTS(
      QPolygon({QPoint(x1, y1), QPoint(x2 - 1, y1), QPoint(x2 - 1, y2 - 1), QPoint(x1, y2 - 1)}),
      color, true);
}

void TBitmap32::PolygonTS(const QPolygon &points, TColor32 color) {
  PaintWith(
      [&](QPainter &painter) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(BlendColor(color));
        painter.drawPolygon(points);
      },
      true);
}

void TBitmap32::PolylineTS(const QPolygon &points, TColor32 color, bool closed) {
  PaintWith(
      [&](QPainter &painter) {
        painter.setPen(BlendColor(color));
        painter.setBrush(Qt::NoBrush);
        if (closed)
          painter.drawPolygon(points);
        else
          painter.drawPolyline(points);
      },
      true);
}

void TBitmap32::Draw(int dstX, int dstY, const TBitmap32 &source) {
  const TRect bounds = source.BoundsRect();
  Draw(TRect{dstX, dstY, dstX + bounds.Width(), dstY + bounds.Height()}, bounds, source);
}

void TBitmap32::Draw(const TRect &dstRect, const TRect &srcRect, const TBitmap32 &source) {
  if (source.Empty() || dstRect.Width() <= 0 || dstRect.Height() <= 0 || srcRect.Width() <= 0 ||
      srcRect.Height() <= 0)
    return;
  // Scaling happens only when the sizes differ. sfSpline picks smooth scaling, and every other
  // filter picks fast scaling.
  QImage part = source.image_.copy(srcRect.ToQRect());
  if (part.size() != dstRect.ToQRect().size())
    part = part.scaled(dstRect.Width(), dstRect.Height(), Qt::IgnoreAspectRatio,
                       source.StretchFilter == sfSpline ? Qt::SmoothTransformation
                                                        : Qt::FastTransformation);
  // It is the source's DrawMode that counts: dmOpaque uses CompositionMode_Source and copies the
  // source alpha into this bitmap.
  PaintWith([&](QPainter &painter) { painter.drawImage(dstRect.Left, dstRect.Top, part); },
            source.DrawMode == dmBlend);
}

void TBitmap32::Textout(const TRect &rect, unsigned flags, const QString &text) {
  // The hook runs before PaintWith, so it sees the text even when the bitmap is empty and nothing
  // gets drawn.
  if (const TTextHook &hook = TextHook())
    hook(*this, rect, flags, text);
  PaintWith(
      [&](QPainter &painter) {
        painter.setFont(Font);
        painter.setPen(FontColor);
        painter.drawText(rect.ToQRect(), QtTextFlags(flags), text);
      },
      true);
}

void TBitmap32::Textout(int x, int y, const QString &text) {
  // The rectangle is the measured size of the text, and DT_NOPREFIX draws "&" literally.
  Textout(TRect{x, y, x + TextWidth(text), y + TextHeight(text)},
          DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP, text);
}

int TBitmap32::TextWidth(const QString &text) const {
  return QFontMetrics(Font).horizontalAdvance(text);
}

int TBitmap32::TextHeight(const QString &) const {
  // The text itself is ignored, so every string gets the same line height.
  return FontTextHeight(Font);
}

TBitmap32::TTextHook TBitmap32::SetTextHook(TTextHook hook) {
  return std::exchange(TextHook(), std::move(hook));
}

void TBitmap32::Unlock() {
  // On an unpaired call the count stays at 0 and the call throws.
  if (lockCount_ <= 0)
    throw EUltraException("Unpaired TBitmap32.Unlock");
  --lockCount_;
}

void TBitmap32::EndUpdate() {
  if (updateCount_ <= 0)
    throw EUltraException("Unpaired TBitmap32.EndUpdate");
  --updateCount_;
}

void TBitmap32::Changing() {
  // EndUpdate fires nothing, so changes made while updating are never reported afterwards.
  if (updateCount_ == 0 && OnChanging)
    OnChanging(this);
}

void TBitmap32::Changed() {
  if (updateCount_ == 0 && OnChange)
    OnChange(this);
}
