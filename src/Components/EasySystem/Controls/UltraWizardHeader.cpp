/*
 * Paints a dialog's page header. Each setter stores a value and schedules a repaint only when it
 * differs, and paintEvent draws either straight onto the widget or, with BufferedDraw, through an
 * offscreen image. PaintOn renders the background, the caption and a vertically centred comment
 * into a bitmap and blits it. It then adds the glyph at the right and the etched bottom line.
 * Caption and comment are picked by ByPage from the current page number.
 */
#include "Components/EasySystem/Controls/UltraWizardHeader.h"

#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/Graphic32/Bitmap32.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

QString ByPage(const QStringList &list, int pageNo, const QString &placeholder) {
  // Example: with three captions, page 5 gives list.at(2), the last one, and page 0 gives the
  // first. SetPageNo keeps the number at 0 or above, so at() never sees a negative index.
  return list.isEmpty() ? placeholder : list.at(std::min<qsizetype>(list.size() - 1, pageNo));
}

} // namespace

TUltraWizardHeader::TUltraWizardHeader(QWidget *parent)
    : QWidget(parent), FColor(palette().color(QPalette::Window)), FCaptionFont(font()),
      FCommentFont(font()), FSymbolFont(QStringLiteral("Wingdings")),
      FSymbolColor(palette().color(QPalette::HighlightedText)) {
  // Each paint covers every pixel with the bitmap blit and the lines, so Qt need not clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FCaptionFont.setBold(true);
  FSymbolFont.setPointSize(26);
  FSymbolFont.setBold(true);
  FGradient.SetActive(true);
  FGradient.SetOrientation(fgdVertical);
  FGradient.SetFromColor(palette().color(QPalette::Highlight));
  FGradient.SetToColor(palette().color(QPalette::Base));
  FGradient.OnChange = [this](TUltraGradient *) { update(); };
  resize(width(), 60);
}

void TUltraWizardHeader::SetColor(const QColor &value) {
  Set(FColor, value);
}
void TUltraWizardHeader::SetCaptionFont(const QFont &value) {
  Set(FCaptionFont, value);
}
void TUltraWizardHeader::SetCommentFont(const QFont &value) {
  Set(FCommentFont, value);
}
void TUltraWizardHeader::SetSymbolFont(const QFont &value) {
  Set(FSymbolFont, value);
}
void TUltraWizardHeader::SetPageNo(int value) {
  Set(FPageNo, std::max(value, 0));
}
void TUltraWizardHeader::SetCaptions(const QStringList &value) {
  Set(FCaptions, value);
}
void TUltraWizardHeader::SetComments(const QStringList &value) {
  Set(FComments, value);
}
void TUltraWizardHeader::SetSymbol(const QString &value) {
  Set(FSymbol, value);
}

// Unlike the other setters there is no comparison here: every assignment repaints, even with an
// equal image.
void TUltraWizardHeader::SetGlyph(const QImage &value) {
  FGlyph = value;
  update();
}

QString TUltraWizardHeader::CurrentCaption() const {
  return ByPage(FCaptions, FPageNo, QStringLiteral("Caption"));
}

QString TUltraWizardHeader::CurrentComment() const {
  return ByPage(FComments, FPageNo, QStringLiteral("Some comment text"));
}

void TUltraWizardHeader::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (!BufferedDraw) {
    PaintOn(painter);
    return;
  }
  QImage frame(size(), QImage::Format_ARGB32);
  QPainter offscreen(&frame);
  PaintOn(offscreen);
  offscreen.end();
  painter.drawImage(0, 0, frame);
}

void TUltraWizardHeader::PaintOn(QPainter &painter) {
  const int w = width(), h = height();
  // Background and texts go through a bitmap, whose text output the program shares.
  TBitmap32 surface(w, h);
  // The alpha byte is forced to 0xFF, so a translucent FColor still gives the opaque background
  // that WA_OpaquePaintEvent promises.
  surface.Clear(FColor.rgba() | 0xFF000000u);
  surface.FontColor = palette().color(QPalette::WindowText);
  // The text box starts 20 pixels in and ends 60 short of the right edge, leaving room for the
  // glyph.
  TRect r{20, 8, w - 60, h - 5};
  surface.Font = FCaptionFont;
  surface.Textout(r, DT_SINGLELINE | DT_NOPREFIX, CurrentCaption());
  r.Top += TUltraGraphicUtils::TextHeight(FCaptionFont);
  r.Left += 20;
  const QString comment = CurrentComment();
  const int textHeight =
      QFontMetrics(FCommentFont).boundingRect(r.ToQRect(), Qt::TextWordWrap, comment).height();
  // Centres the wrapped comment in what is left of the box: with 30 pixels left and 18 of text, it
  // starts 6 below r.Top.
  const int shift = (r.Height() - textHeight) / 2;
  surface.Font = FCommentFont;
  surface.Textout({r.Left, r.Top + shift, r.Right, r.Top + shift + textHeight}, DT_WORDBREAK,
                  comment);
  painter.drawImage(0, 0, surface.Image());

  if (!FGlyph.isNull()) {
    // Equal margins above and below, and the same gap from the right edge. For h 60 and a 32-pixel
    // glyph, m is 14.
    const int m = (h - FGlyph.height()) / 2;
    TUltraGraphicUtils::DrawBitmap(painter, FGlyph, TRect{0, 0, w, h}, w - FGlyph.width() - m, m,
                                   true, TUltraGraphicUtils::GetCornerColor(FGlyph, 2));
  }
  // Etched: the shadow above the highlight on the bottom two rows.
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(0, h - 2, w - 1, h - 2);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, h - 1, w - 1, h - 1);
}
