/*
 * Shows a frameless tooltip window shaped as a rounded body with a stem pointing at a screen
 * point. It hides when its timer runs out or its anchor window moves, resizes, hides, closes or
 * loses activation. Show cancels any hint already shown, stores the texts, lays out, and then
 * watches the anchor's top-level window. Layout sizes the body, picks the side to open towards and
 * sets the geometry and mask; Outline and paintEvent read its results from body_, stemX_ and
 * shown_.
 */
#include "Components/EasySystem/Controls/UltraBalloonHint.h"

#include "Components/EasySystem/Controls/UltraFonts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int kMargin = 10;
constexpr int kIconSize = 16;
constexpr int kGap = 6;
constexpr int kRadius = 8;

QFont BalloonFont(bool bold) {
  QFont font = UltraFonts::FontOf(QStringLiteral("Tahoma"), UltraFonts::PointsToPixels(9));
  font.setBold(bold);
  return font;
}

bool IsLeft(TUltraBalloonPosition position) {
  return position == bpLeftDown || position == bpLeftUp;
}

bool IsUp(TUltraBalloonPosition position) {
  return position == bpLeftUp || position == bpRightUp;
}

TUltraBalloonPosition PositionOf(bool left, bool up) {
  if (left)
    return up ? bpLeftUp : bpLeftDown;
  return up ? bpRightUp : bpRightDown;
}

} // namespace

TUltraBalloonHint::TUltraBalloonHint()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("BalloonHint"));
  // The hint is shown without taking activation, so the anchor keeps it; a WindowDeactivate on the
  // anchor cancels the hint.
  setAttribute(Qt::WA_ShowWithoutActivating);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &TUltraBalloonHint::CancelHint);
}

TUltraBalloonHint::~TUltraBalloonHint() {
  // Takes the event filter off a watched window that may outlive the hint.
  Watch(nullptr);
}

void TUltraBalloonHint::ActivateHint(QWidget *control, const QString &text, const QString &header,
                                     int visibleTime, TUltraBalloonIconKind icon) {
  if (!control)
    return;
  // The stem points at the middle of the control's bottom edge.
  Show(control->window(), control->mapToGlobal(QPoint(control->width() / 2, control->height())),
       header, text, visibleTime, icon);
}

void TUltraBalloonHint::ActivateHintPos(QWidget *anchorWindow, const QPoint &pos,
                                        const QString &header, const QString &text,
                                        int visibleTime, TUltraBalloonIconKind icon) {
  if (!anchorWindow)
    return;
  Show(anchorWindow->window(), anchorWindow->mapToGlobal(pos), header, text, visibleTime, icon);
}

void TUltraBalloonHint::CancelHint() {
  timer_->stop();
  Watch(nullptr);
  hide();
}

void TUltraBalloonHint::Show(QWidget *anchorWindow, const QPoint &tip, const QString &header,
                             const QString &text, int visibleTime, TUltraBalloonIconKind icon) {
  // Cancelling first unhooks any earlier anchor before the new one is watched.
  CancelHint();
  header_ = header;
  text_ = text;
  iconKind_ = icon;
  tip_ = tip;
  Layout();
  show();
  raise();
  Watch(anchorWindow);
  // A zero or negative time falls back to kDefaultVisibleTime.
  timer_->start(visibleTime > 0 ? visibleTime : kDefaultVisibleTime);
}

void TUltraBalloonHint::Layout() {
  // The body: the header line (with the icon) above the wrapped text.
  const QFontMetrics headerMetrics(BalloonFont(true)), textMetrics(BalloonFont(false));
  const int iconWidth = iconKind_ == ikNone ? 0 : kIconSize + kGap;
  const QRect textRect =
      textMetrics.boundingRect(QRect(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, text_);
  const int headerWidth = header_.isEmpty() ? 0 : iconWidth + headerMetrics.horizontalAdvance(header_);
  const int headerHeight =
      header_.isEmpty() && iconKind_ == ikNone ? 0 : qMax(kIconSize, headerMetrics.height()) + kGap;
  // The body is at least 2 * kStemOffset wide, so the stem fits on either side.
  const int width = qMax(qMax(headerWidth, textRect.width()), 2 * kStemOffset) + 2 * kMargin;
  const int height = headerHeight + textRect.height() + 2 * kMargin;

  // The side: the default one, turned when the body would leave the screen.
  const QScreen *screen = QGuiApplication::screenAt(tip_);
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 100000, 100000);
  bool left = IsLeft(DefaultBalloonPosition), up = IsUp(DefaultBalloonPosition);
  const int total = height + kStemHeight;
  // The body turns upward only when opening down overflows the bottom and opening up fits; when
  // neither fits, the default side stays.
  if (!up && tip_.y() + total > area.bottom() + 1 && tip_.y() - total >= area.top())
    up = true;
  else if (up && tip_.y() - total < area.top() && tip_.y() + total <= area.bottom() + 1)
    up = false;
  // Opening left, the tip sits kStemOffset from the body's right edge; opening right, kStemOffset
  // from its left edge.
  auto leftEdge = [&](bool toLeft) { return toLeft ? tip_.x() - (width - kStemOffset) : tip_.x() - kStemOffset; };
  if (left && leftEdge(true) < area.left())
    left = false;
  else if (!left && leftEdge(false) + width > area.right() + 1)
    left = true;
  shown_ = PositionOf(left, up);

  // The side is chosen, but x is still clamped into the screen; a body wider than the area starts
  // at the area's left.
  int x = qBound(area.left(), leftEdge(left), qMax(area.left(), area.right() + 1 - width));
  const int y = up ? tip_.y() - total : tip_.y();
  // The stem's x within the body, kept clear of the rounded corners.
  stemX_ = qBound(kRadius + kStemWidth / 2, tip_.x() - x, width - kRadius - kStemWidth / 2);
  body_ = QRect(0, up ? 0 : kStemHeight, width, height);
  // The window spans body plus stem; the body sits at the top when opening up and below the stem
  // otherwise.
  setGeometry(x, y, width, total);
  // The mask cuts the window to the balloon's shape, hiding the corners and the space beside the
  // stem.
  setMask(QRegion(Outline().toFillPolygon().toPolygon()));
  update();
}

QPainterPath TUltraBalloonHint::Outline() const {
  QPainterPath path;
  // Shrunk by one pixel so the 1-pixel pen stays inside the widget.
  path.addRoundedRect(QRectF(body_).adjusted(0, 0, -1, -1), kRadius, kRadius);
  QPainterPath stem;
  const bool up = IsUp(shown_);
  // The stem's base is one pixel inside the body, so the union joins them without a seam.
  const qreal base = up ? body_.bottom() - 1 : body_.top() + 1;
  const qreal tipY = up ? body_.bottom() + kStemHeight : 0;
  // The stem leans towards the body's far side, as a speech bubble's does.
  const qreal lean = IsLeft(shown_) ? -kStemWidth : kStemWidth;
  stem.moveTo(stemX_, tipY);
  stem.lineTo(stemX_ + lean, base);
  stem.lineTo(stemX_ + lean / 4, base);
  stem.closeSubpath();
  return path.united(stem);
}

void TUltraBalloonHint::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath outline = Outline();
  painter.fillPath(outline, palette().color(QPalette::ToolTipBase));
  painter.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
  painter.drawPath(outline);

  QRect content = body_.adjusted(kMargin, kMargin, -kMargin, -kMargin);
  // A header line is drawn whenever there is a header or an icon, matching the headerHeight of
  // Layout.
  if (!header_.isEmpty() || iconKind_ != ikNone) {
    const QFontMetrics metrics(BalloonFont(true));
    const int lineHeight = qMax(kIconSize, metrics.height());
    int x = content.left();
    if (iconKind_ != ikNone) {
      const QStyle::StandardPixmap kind = iconKind_ == ikError ? QStyle::SP_MessageBoxCritical
                                                               : QStyle::SP_MessageBoxInformation;
      style()->standardIcon(kind).paint(&painter, QRect(x, content.top() + (lineHeight - kIconSize) / 2,
                                                         kIconSize, kIconSize));
      x += kIconSize + kGap;
    }
    painter.setFont(BalloonFont(true));
    painter.drawText(QRect(x, content.top(), content.right() - x + 1, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, header_);
    content.setTop(content.top() + lineHeight + kGap);
  }
  painter.setFont(BalloonFont(false));
  painter.drawText(content, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text_);
}

void TUltraBalloonHint::Watch(QWidget *window) {
  if (watched_)
    watched_->removeEventFilter(this);
  watched_ = window;
  if (window)
    window->installEventFilter(this);
}

bool TUltraBalloonHint::eventFilter(QObject *watched, QEvent *event) {
  // Only the watched anchor's events count, and each event still goes on to the base filter.
  if (watched == watched_) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::Close:
    case QEvent::WindowDeactivate:
      CancelHint();
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
