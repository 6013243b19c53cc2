/*
 * Shows a small strip naming the song a batch is handling, with a format picture, a prompt line
 * and a song line. SetPrompt and SetSong only store their values. SetSong then calls Refresh when
 * a refresh is due, which fills both labels and repaints the picture through PaintIcon. The icon
 * box holds a reference to icon_, so it always paints what PaintIcon last drew there. ShowPrompt
 * centres the strip and clears the refresh time, so the next song is drawn at once.
 */
#include "shell/dialogs/PromptSongsProgress.h"

#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "browser/MediaCenterResource.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The icon box: it shows the strip's off-screen picture.
class TIconBox : public QWidget {
public:
  // The box keeps a reference to the strip's icon_, not a copy, so PaintIcon only has to call
  // update() for the new picture to show.
  TIconBox(const TBitmap32 &picture, QWidget *parent) : QWidget(parent), picture_(picture) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.drawImage(0, 0, picture_.Image());
  }

private:
  const TBitmap32 &picture_;
};

} // namespace

TfmPromptSongsProgress::TfmPromptSongsProgress(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("fmPromptSongsProgress"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(792, 64);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnlBackground = new QFrame(this);
  pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
  pnlBackground->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlBackground->setLineWidth(2);
  pnlBackground->setAutoFillBackground(true);
  QPalette palette = pnlBackground->palette();
  palette.setColor(QPalette::Window, QColor(kBackgroundColor));
  palette.setColor(QPalette::WindowText, Qt::black);
  pnlBackground->setPalette(palette);
  outer->addWidget(pnlBackground);

  auto *row = new QHBoxLayout(pnlBackground);
  row->setContentsMargins(2, 0, 8, 0);
  row->setSpacing(6);
  // The box is given icon_ before icon_ has a size; the size is set from this box's 64 x 60
  // further down.
  pbIcon = new TIconBox(icon_, pnlBackground);
  pbIcon->setObjectName(QStringLiteral("pbIcon"));
  pbIcon->setFixedSize(64, 60);
  row->addWidget(pbIcon);
  auto *lines = new QVBoxLayout;
  lines->setContentsMargins(0, 6, 0, 4);
  lines->setSpacing(2);
  const QFont font = UltraFonts::FontOf(QStringLiteral("Verdana"), UltraFonts::PointsToPixels(9));
  lbPrompt = new QLabel(pnlBackground);
  lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
  lbSongInfo = new QLabel(pnlBackground);
  lbSongInfo->setObjectName(QStringLiteral("lbSongInfo"));
  lbSongInfo->setWordWrap(true);
  for (QLabel *label : {lbPrompt, lbSongInfo}) {
    label->setTextFormat(Qt::PlainText); // a song's title and artist, as they stand
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setMinimumHeight(22);
    lines->addWidget(label);
  }
  row->addLayout(lines, 1);

  // Creation: no song, empty lines, an icon box of its own size, the first song due.
  icon_.SetSize(pbIcon->width(), pbIcon->height());
  // The 0xFF000000 bits make the fill colour fully opaque.
  icon_.Clear(0xFF000000u | kIconColor);
  lbPrompt->clear();
  lbSongInfo->clear();
}

TfmPromptSongsProgress::~TfmPromptSongsProgress() = default;

void TfmPromptSongsProgress::SetPrompt(const QString &text) {
  prompt_ = text;
}

void TfmPromptSongsProgress::SetSong(int songType, const QString &title, const QString &artist) {
  songType_ = songType;
  title_ = title;
  artist_ = artist;
  const qint64 now = UltraTickCount();
  // A song is drawn only when none has been drawn since creation or showing, or when more than 150
  // ms have passed. For example, after a refresh at tick 1000, a call at 1150 is stored but not
  // drawn, and a call at 1151 is drawn.
  if (lastRefresh_ && now - *lastRefresh_ <= kRefreshInterval)
    return;
  Refresh();
  lastRefresh_ = now;
}

void TfmPromptSongsProgress::Refresh() {
  // The artist comes first, with " - title" added only when there is a title. With no artist but a
  // title "X", the line is " - X".
  QString line = artist_;
  if (!title_.isEmpty())
    line += QStringLiteral(" - ") + title_;
  lbSongInfo->setText(line);
  lbPrompt->setText(prompt_);
  PaintIcon();
}

void TfmPromptSongsProgress::PaintIcon() {
  icon_.Clear(0xFF000000u | kIconColor);
  // The format picture is centred with integer division; a 48 x 48 picture in the 64 x 60 box
  // lands at (8, 6). When there is no picture, the box shows only the plain fill.
  if (const TBitmap32 *format = MediaCenterResource().GetFormatBitmap(songType_);
      format && !format->Empty())
    icon_.Draw((icon_.Width() - format->Width()) / 2, (icon_.Height() - format->Height()) / 2,
               *format);
  pbIcon->update();
}

void TfmPromptSongsProgress::ShowPrompt() {
  if (const QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  // The reset comes after show(), so the first SetSong after any showing refreshes whatever the
  // tick count.
  lastRefresh_.reset();
}

void TfmPromptSongsProgress::HidePrompt() {
  hide();
}
