/*
 * Builds and runs the scan-progress strip. The constructor lays out a fixed-size frameless tool
 * window: a 48-pixel picture in a framed panel beside two plain-text labels. ShowStrip places and
 * shows it, and RefreshInfo copies SongType, SongTitle and FileName into the widgets at most once
 * per RefreshInterval. The picture comes from MediaCenterResource by song type. An event filter on
 * the picture turns left-button drags into vertical moves of the whole strip.
 */
#include "browser/ScanInfo.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/UltraPanel.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "browser/MediaCenterResource.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>


TfmScanInfo::TfmScanInfo()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("fmScanInfo"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0)); // silver
  setPalette(palette);
  setAutoFillBackground(true);
  // 427 by 70 pixels.
  resize(kDesignWidth, kClientHeight);

  pnlMain = new TUltraPanel(this);
  pnlMain->setObjectName(QStringLiteral("pnlMain"));
  // The panel is inset one pixel on each side, so a one-pixel silver border shows around it.
  pnlMain->setGeometry(1, 1, kDesignWidth - 2, kClientHeight - 2);
  pnlSongType = new TUltraPanel(pnlMain);
  pnlSongType->setObjectName(QStringLiteral("pnlSongType"));
  pnlSongType->setGeometry(8, 8, 54, 54);
  gvSongType = new TGlyphView(pnlSongType);
  gvSongType->setObjectName(QStringLiteral("gvSongType"));
  // The 48-pixel picture sits 3 pixels inside its 54-pixel panel.
  gvSongType->setGeometry(3, 3, 48, 48);
  gvSongType->SetTransparent(true);
  // Mouse events on the picture go to eventFilter, which drags the strip.
  gvSongType->installEventFilter(this);
  lbSongTitle = new QLabel(pnlMain);
  lbSongTitle->setObjectName(QStringLiteral("lbSongTitle"));
  lbSongTitle->setGeometry(72, 13, 329, 20);
  lbFileName = new QLabel(pnlMain);
  lbFileName->setObjectName(QStringLiteral("lbFileName"));
  lbFileName->setGeometry(72, 37, 329, 20);
  for (QLabel *label : {lbSongTitle, lbFileName})
    label->setTextFormat(Qt::PlainText);
  Reset();
}

void TfmScanInfo::Reset() {
  setWindowTitle(QString());
  lbSongTitle->clear();
  lbFileName->clear();
  // Reset clears the fields but not LastRefreshTick, so a strip shown again can still be throttled
  // by the previous refresh.
  SongType = TVynSongType(0);
  SongTitle.clear();
  FileName.clear();
}

QRect TfmScanInfo::ScreenRect() const {
  // Falls back to the primary screen, then to the strip's own rectangle.
  QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen();
  return on ? on->geometry() : QRect(0, 0, width(), height());
}

void TfmScanInfo::Place() {
  const QRect screen = ScreenRect();
  // Flush with the right edge and centred vertically: on a 1920x1080 screen at 0,0 the strip goes
  // to 1493,505.
  move(screen.left() + screen.width() - width(), screen.top() + (screen.height() - height()) / 2);
}

void TfmScanInfo::ShowStrip(bool visible) {
  if (!visible) {
    close();
    return;
  }
  // A strip that is already visible keeps its place and its fields.
  if (isVisible())
    return;
  Reset();
  Place();
  show();
  raise();
}

void TfmScanInfo::RefreshInfo() {
  const qint64 now = UltraTickCount();
  // With an interval of 200, a last tick of 1000 and now 1150, the call returns at once. The
  // skipped call schedules nothing; the fields show on the next call that passes.
  if (LastRefreshTick && now - *LastRefreshTick < RefreshInterval)
    return;
  const TBitmap32 *picture = MediaCenterResource().GetFormatBitmap(SongType);
  // A missing or empty picture clears the glyph and shrinks the view to 0 by 0, so nothing stale
  // shows.
  if (picture && !picture->Empty()) {
    gvSongType->SetGlyph(picture->Image());
    gvSongType->resize(picture->Image().size());
    gvSongType->update();
  } else {
    gvSongType->SetGlyph(QImage());
    gvSongType->resize(0, 0);
  }
  lbSongTitle->setText(SongTitle);
  lbFileName->setText(FileName);
  // A strip closed or hidden meanwhile is shown again.
  if (!isVisible())
    show();
  raise();
  // The tick moves only when the fields were actually shown.
  LastRefreshTick = now;
}

bool TfmScanInfo::eventFilter(QObject *watched, QEvent *event) {
  // Only the picture's events are handled here.
  if (watched != gvSongType)
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      dragging_ = true;
      // The offset keeps the strip at the same place under the cursor while it moves.
      dragOffsetY_ = mouse->globalPosition().toPoint().y() - y();
    }
    // Every press on the picture is consumed, including right-button presses, which start no drag.
    return true;
  }
  case QEvent::MouseMove:
    if (dragging_) {
      const QRect screen = ScreenRect();
      const int top =
          static_cast<QMouseEvent *>(event)->globalPosition().toPoint().y() - dragOffsetY_;
      // X stays put; Y is clamped to the screen: for a 1080-pixel screen at top 0 and a 70-pixel
      // strip, the top stays between 0 and 1010.
      move(x(), qBound(screen.top(), top, screen.top() + screen.height() - height()));
    }
    return true;
  case QEvent::MouseButtonRelease:
    // Releasing any button ends the drag.
    dragging_ = false;
    return true;
  default:
    return QWidget::eventFilter(watched, event);
  }
}
