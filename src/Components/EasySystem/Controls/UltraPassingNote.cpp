#include "Components/EasySystem/Controls/UltraPassingNote.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

constexpr int kIconSize = 32;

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
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);
  icon_->setFixedSize(kIconSize, kIconSize);
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::RichText);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text_->setAttribute(Qt::WA_TransparentForMouseEvents);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  close_->setObjectName(QStringLiteral("btnCloseNote"));
  close_->setText(QStringLiteral("×"));
  close_->setAutoRaise(true);
  close_->setFocusPolicy(Qt::NoFocus);
  connect(close_, &QToolButton::clicked, this, &TUltraPassingNote::Dismiss);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 8, 4, 8);
  layout->addWidget(icon_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1);
  layout->addWidget(close_, 0, Qt::AlignTop);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &TUltraPassingNote::Dismiss);
  host_->installEventFilter(this);
  hide();
}

void TUltraPassingNote::Add(const TUltraNotice &notice) {
  notices_.append(notice);
  while (notices_.size() > kMaxNotices)
    notices_.removeFirst();
  const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_->setPixmap(style()->standardIcon(IconOf(notice.IconKind), nullptr, this)
                       .pixmap(qMin(side, kIconSize)));
  QString html;
  for (const TUltraNotice &shown : std::as_const(notices_)) {
    if (!html.isEmpty())
      html += QStringLiteral("<br>");
    html += QStringLiteral("<b>") + shown.Title.toHtmlEscaped() + QStringLiteral("</b><br>") +
            shown.Text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
  }
  text_->setText(html);
  timer_->setInterval(qMax(1, notice.TimeoutSeconds) * 1000);
  if (HostShown())
    ShowNow();
}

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

bool TUltraPassingNote::HostShown() const {
  return host_->isVisible() && !host_->isMinimized();
}

void TUltraPassingNote::ShowNow() {
  Place();
  show();
  raise();
  timer_->start();
}

void TUltraPassingNote::Place() {
  const int width = qMin(kWidth, host_->width() - 2 * kMargin);
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                   : sizeHint().height();
  setGeometry(host_->width() - kMargin - width, host_->height() - kMargin - height, width,
              height);
}

bool TUltraPassingNote::eventFilter(QObject *watched, QEvent *event) {
  if (watched == host_ && !notices_.isEmpty()) {
    if (event->type() == QEvent::Resize && isVisible())
      Place();
    // A note that waited for its host shows with it, its time starting now.
    else if ((event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange) &&
             !isVisible() && HostShown())
      ShowNow();
  }
  return QFrame::eventFilter(watched, event);
}

void TUltraPassingNote::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Dismiss();
  QFrame::mouseReleaseEvent(event);
}
