#include "Components/EasySystem/Controls/UltraPassingNote.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kIconSize = 32;
// Beside the stand-in the note is a window of its own that the window manager leaves alone
// (no frame, no focus, no place of its own choosing), over other windows.
constexpr Qt::WindowFlags kBesideFlags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// Any kind other than warning or error, unknown values included, gets the information icon.
QStyle::StandardPixmap IconOf(int kind) {
  switch (kind) {
  case TUltraNotice::ikWarning:
    return QStyle::SP_MessageBoxWarning;
  case TUltraNotice::ikError:
    return QStyle::SP_MessageBoxCritical;
  default:
    return QStyle::SP_MessageBoxInformation;
  }
}

} // namespace

TUltraPassingNote::TUltraPassingNote(QWidget *host)
    : QFrame(host), host_(host), icon_(new QLabel(this)), text_(new QLabel(this)),
      close_(new QToolButton(this)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("UltraPassingNote"));
  setFrameShape(QFrame::Box);
  setFocusPolicy(Qt::NoFocus);
  // With this attribute and NoFocus, showing the note does not take activation from the window the
  // user is in, even when the note is a window of its own.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  // autoFillBackground paints the Window role, so copying the tool-tip roles into Window and
  // WindowText gives the tool-tip look in either placement.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);
  icon_->setFixedSize(kIconSize, kIconSize);
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::RichText);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Both labels pass mouse events through, so a click anywhere on the note reaches
  // mouseReleaseEvent.
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  close_->setObjectName(QStringLiteral("btnCloseNote"));
  close_->setText(QStringLiteral("×"));
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);
  connect(close_, &QToolButton::clicked, this, &TUltraPassingNote::Dismiss);
  auto *layout = new QHBoxLayout(this);
  // Place sizes the note to its text; as a window of its own the layout would also hold it
  // at the least size of an earlier, longer text.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(8, 8, 4, 8);
  layout->addWidget(icon_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  layout->addWidget(close_, 0, Qt::AlignTop);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &TUltraPassingNote::Dismiss);
  host_->installEventFilter(this);
  // isVisible then reports whether notices are on screen; it is not true before the first Add.
  hide();
}

void TUltraPassingNote::Add(const TUltraNotice &notice) {
  notices_.append(notice);
  // Oldest first: with kMaxNotices 3, a fourth Add drops the first notice.
  while (notices_.size() > kMaxNotices)
    notices_.removeFirst();
  // The style's message-box icon size is capped at kIconSize, so a metric of 48 still draws at 32
  // and fits the fixed label.
  const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(IconOf(notice.IconKind), nullptr, this)
                       .pixmap(qMin(side, kIconSize)));
  QString html;
  for (const TUltraNotice &shown : std::as_const(notices_)) {
    if (!html.isEmpty())
      html += QStringLiteral("<br>");
    // Escaping comes before the markup is added, so angle brackets or ampersands in a notice show
    // as typed.
    html += QStringLiteral("<b>") + shown.Title.toHtmlEscaped() + QStringLiteral("</b><br>") +
            shown.Text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
  }
  text_->setText(html);
  // The newest notice's timeout governs the whole list; zero or negative seconds become one, e.g.
  // 0 gives 1000 ms.
  timer_->setInterval(qMax(1, notice.TimeoutSeconds) * 1000);
  // With neither window shown, the text is ready but nothing shows; eventFilter calls ShowNow
  // later, so the time starts then.
  if (HostShown() || StandInShown())
    ShowNow();
}

// Plain-text counterpart of the label: two notices give title1, text1, title2 and text2 joined by
// newlines.
QString TUltraPassingNote::Text() const {
  QStringList lines;
  for (const TUltraNotice &notice : notices_)
    lines << notice.Title << notice.Text;
  return lines.join(u'\n');
}

void TUltraPassingNote::Dismiss() {
  timer_->stop();
  notices_.clear();
  hide();
}

void TUltraPassingNote::SetStandIn(QWidget *window) {
  if (standIn_)
    standIn_->removeEventFilter(this);
  standIn_ = window;
  if (window)
    window->installEventFilter(this);
}

bool TUltraPassingNote::HostShown() const {
  return host_->isVisible() && !host_->isMinimized();
}

bool TUltraPassingNote::StandInShown() const {
  return standIn_ && standIn_->isVisible() && !standIn_->isMinimized();
}

void TUltraPassingNote::ShowNow() {
  const bool beside = !HostShown();
  if (beside != Beside())
    setWindowFlags(beside ? kBesideFlags : Qt::Widget); // hides it
  Place();
  show();
  raise();
  // start restarts a running timer, so each call grants the full interval from now.
  timer_->start();
}

void TUltraPassingNote::Place() {
  // Inside a narrow host the width shrinks: a 300-pixel host gives min(360, 300 − 24) = 276.
  const int width = Beside() ? kWidth : qMin(kWidth, host_->width() - 2 * kMargin);
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : sizeHint().height();
  if (!Beside()) {
    // Host 800×600, note 360×100: x = 800 − 12 − 360 = 428 and y = 600 − 12 − 100 = 488.
    setGeometry(host_->width() - kMargin - width, host_->height() - kMargin - height, width,
                height);
    return;
  }
  if (!standIn_)
    return;
  const QRect anchor = standIn_->frameGeometry();
  const QScreen *display = standIn_->screen();
  const QRect area = display ? display->availableGeometry() : anchor;
  const int x = qMax(area.left(), qMin(anchor.right() + 1 - width, area.right() + 1 - width));
  int y = anchor.bottom() + 1 + kStandInGap;
  if (y + height > area.bottom() + 1)
    y = qMax(area.top(), anchor.top() - kStandInGap - height);
  setGeometry(x, y, width, height);
}

bool TUltraPassingNote::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  // With no notices there is nothing to show or place, so every event passes straight through.
  if (notices_.isEmpty() || (watched != host_ && watched != standIn_))
    return QFrame::eventFilter(watched, event);
  const bool shownBeside = isVisible() && Beside();
  if (watched == host_) {
    // Only a note inside the host follows host resizes.
    if (type == QEvent::Resize && isVisible() && !Beside()) {
      Place();
    } else if ((type == QEvent::Show || type == QEvent::WindowStateChange) && HostShown()) {
      // A note seen beside the stand-in goes; one that waited shows, its time starting now.
      if (shownBeside)
        Dismiss();
      else if (!isVisible())
        ShowNow();
    }
  } else if (type == QEvent::Move || type == QEvent::Resize) {
    if (shownBeside)
      Place();
  } else if (type == QEvent::Show && !HostShown() && !shownBeside) {
    ShowNow();
  } else if (type == QEvent::Hide && shownBeside) {
    // The notices go with the note; they are not kept for the host.
    Dismiss();
  }
  return QFrame::eventFilter(watched, event);
}

void TUltraPassingNote::mouseReleaseEvent(QMouseEvent *event) {
  // Only a left release inside the note dismisses it, so pressing on the note and dragging off
  // does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Dismiss();
  QFrame::mouseReleaseEvent(event);
}
