/*
 * Implements the panel's setters and its painting. Most setters return early on an unchanged
 * value; otherwise they store the value and schedule a repaint with update(). SetBorderWidth
 * instead turns the width into contents margins for laid-out children. paintEvent fills
 * GetPaintRect with Color unless the panel is transparent, then draws the caption over it, so a
 * descendant that narrows GetPaintRect narrows both the fill and the caption.
 */
#include "Components/EasySystem/Controls/UltraPanel.h"

#include "Components/EasySystem/Controls/UltraInputSource.h"

#include <QPainter>

TUltraCustomPanel::TUltraCustomPanel(QWidget *parent) : QWidget(parent) {
  // The border colours start from the palette the panel has at construction; a later palette
  // change does not reach them.
  const QPalette &colors = palette();
  borderColor_ = colors.color(QPalette::Button);
  borderHighlight_ = colors.color(QPalette::Light);
  borderShadow_ = colors.color(QPalette::Dark);
  flatColor_ = colors.color(QPalette::Dark);
}

void TUltraCustomPanel::SetCaption(const QString &value) {
  if (value == caption_)
    return;
  caption_ = value;
  update();
}

void TUltraCustomPanel::SetAlignment(Qt::Alignment value) {
  if (value == alignment_)
    return;
  alignment_ = value;
  update();
}

// There is no early return and no repaint here: only the contents margins change, and painting
// never reads the border width.
void TUltraCustomPanel::SetBorderWidth(int value) {
  borderWidth_ = value;
  setContentsMargins(value, value, value, value);
}

QColor TUltraCustomPanel::Color() const {
  // While ParentColor is set, color_ is ignored and the palette's window colour is read at each
  // call.
  return parentColor_ ? palette().color(QPalette::Window) : color_;
}

void TUltraCustomPanel::SetColor(const QColor &value) {
  color_ = value;
  parentColor_ = false;
  update();
}

void TUltraCustomPanel::SetParentColor(bool value) {
  if (value == parentColor_)
    return;
  // Turning ParentColor off first copies the current palette colour into color_, so the fill keeps
  // the colour it already had.
  if (!value)
    color_ = Color();
  parentColor_ = value;
  update();
}

void TUltraCustomPanel::SetStored(QColor &field, const QColor &value) {
  if (value == field)
    return;
  field = value;
  update();
}

void TUltraCustomPanel::SetBorderColor(const QColor &value) {
  SetStored(borderColor_, value);
}

void TUltraCustomPanel::SetBorderHighlight(const QColor &value) {
  SetStored(borderHighlight_, value);
}

void TUltraCustomPanel::SetBorderShadow(const QColor &value) {
  SetStored(borderShadow_, value);
}

void TUltraCustomPanel::SetFlatColor(const QColor &value) {
  SetStored(flatColor_, value);
}

void TUltraCustomPanel::SetFlatColorAdjustment(int value) {
  if (value == flatColorAdjustment_)
    return;
  flatColorAdjustment_ = value;
  update();
}

void TUltraCustomPanel::InvalidateWithChildren() {
  update();
  // findChildren searches recursively, so every descendant widget is scheduled for a repaint, not
  // only the direct children.
  for (QWidget *child : findChildren<QWidget *>())
    child->update();
}

void TUltraCustomPanel::SetTransparent(bool value) {
  if (value == transparent_)
    return;
  transparent_ = value;
  // An opaque panel covers its whole rectangle, so Qt need not paint the parent below it.
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  InvalidateWithChildren();
}

void TUltraCustomPanel::SetTextMargin(int value) {
  if (value == textMargin_)
    return;
  textMargin_ = value;
  update();
}

void TUltraCustomPanel::SetWordWrap(bool value) {
  if (value == wordWrap_)
    return;
  wordWrap_ = value;
  update();
}

void TUltraCustomPanel::SetBounds(int left, int top, int width, int height) {
  // For example, a bottom-aligned panel at y 100 with height 50 that is asked for height 30 gets
  // top 100 + 50 - 30 = 120, which keeps its bottom at 150. The top that was passed in is ignored
  // in this case.
  if (align_ == TUltraAlign::alBottom && height != this->height())
    top = y() + this->height() - height;
  if (align_ == TUltraAlign::alRight && width != this->width())
    left = x() + this->width() - width;
  setGeometry(left, top, width, height);
}

QPoint TUltraCustomPanel::GetCursorClientPos() const {
  return mapFromGlobal(UltraInput::CursorPos());
}

QRect TUltraCustomPanel::AdjustBorderRect(const QRect &r, bool apply) const {
  if (!apply)
    return r;
  return r.adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
}

void TUltraCustomPanel::DrawCaption(QPainter &painter, const QRect &r) {
  if (caption_.isEmpty())
    return;
  painter.setFont(font());
  const QRect text = r.adjusted(textMargin_, textMargin_, -textMargin_, -textMargin_);
  // Only the horizontal bits of Alignment are used; the caption is always centred vertically.
  const int flags = Qt::TextExpandTabs | Qt::AlignVCenter | (wordWrap_ ? Qt::TextWordWrap : 0) |
                    int(alignment_ & Qt::AlignHorizontal_Mask);
  if (!isEnabled()) {
    painter.setPen(palette().color(QPalette::Light));
    painter.drawText(text.translated(1, 1), flags, caption_);
    painter.setPen(palette().color(QPalette::Dark));
  } else {
    painter.setPen(palette().color(QPalette::WindowText));
  }
  painter.drawText(text, flags, caption_);
}

void TUltraCustomPanel::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QRect r = GetPaintRect();
  if (!transparent_)
    painter.fillRect(r, Color());
  DrawCaption(painter, r);
}
