/*
 * Builds the video window and the seek bar it shares with the strip, and helps choose where the
 * player kernel draws. TVynSeekBar moves its handle under a groove press, lets QSlider handle the
 * mouse, then calls the owner's OnMouse callbacks. TfmVideoCenter builds its frame, clears it and
 * follows the now-playing window's signals. Start, called after construction, hands videoCore's
 * native id to the kernel and binds the buttons. The dragging_ flag, set by a press and cleared by
 * the release, keeps SetSeekPosition from moving the bar while the user holds it.
 */
#include "shell/nowplaying/VideoCenter.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "app/ZydServices.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/nowplaying/PlayCenter.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

// Compares Qt's platform plugin name, which stays the same for the run, so VideoOutputOption and
// Start always agree.
bool VideoOutputEmbedded() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

QByteArray VideoOutputOption() {
  return VideoOutputEmbedded() ? QByteArrayLiteral("gpu,x11") : QByteArrayLiteral("null");
}

void TVynSeekBar::mousePressEvent(QMouseEvent *event) {
  // A left press beside the handle first puts the handle under the mouse, so the slider
  // takes the press as a press on the handle (held, released once) instead of a page step.
  if (event->button() == Qt::LeftButton) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const QPoint at = event->position().toPoint();
    if (!handle.contains(at)) {
      const QRect groove =
          style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
      const bool across = orientation() == Qt::Horizontal;
      const int length = across ? handle.width() : handle.height();
      const int start = across ? groove.x() : groove.y();
      const int span = (across ? groove.width() : groove.height()) - length;
      // Converts the press into a handle origin along the groove; for example, a 200 px groove at
      // x 0 with a 20 px handle gives a span of 180, and a press at x 100 gives 90, which is value
      // 50 on a 0..100 range.
      const int position = (across ? at.x() : at.y()) - start - length / 2;
      setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), position, span,
                                               option.upsideDown));
    }
  }
  // The callback runs after the base handler, so the owner sees the press only once the slider has
  // taken it as a handle press.
  QSlider::mousePressEvent(event);
  if (OnMouseDown)
    OnMouseDown();
}

void TVynSeekBar::mouseMoveEvent(QMouseEvent *event) {
  QSlider::mouseMoveEvent(event);
  if (OnMouseMove)
    OnMouseMove();
}

void TVynSeekBar::mouseReleaseEvent(QMouseEvent *event) {
  QSlider::mouseReleaseEvent(event);
  if (OnMouseUp)
    OnMouseUp();
}

namespace {

QWidget *BlackPanel(QWidget *parent, const char *name) {
  auto *panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setAutoFillBackground(true);
  QPalette black = panel->palette();
  black.setColor(QPalette::Window, Qt::black);
  panel->setPalette(black);
  return panel;
}

} // namespace

// Qt::Window makes it a top-level window even when it has a parent.
TfmVideoCenter::TfmVideoCenter(TZydServices &services, TfmPlayCenter *playCenter, QWidget *parent)
    : QWidget(parent, Qt::Window), services_(services), playCenter_(playCenter) {
  setObjectName(QStringLiteral("fmVideoCenter"));
  setAutoFillBackground(true);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(silver);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kWidth, kHeight);
  // Centres the window on the primary screen's free area; without a screen it stays where Qt puts
  // it.
  if (const QScreen *display = QGuiApplication::primaryScreen())
    move(display->availableGeometry().center() - rect().center());
  BuildFrame();
  lang_ = UltraNewTextStore(QStringLiteral("fmVideoCenter"), this, this);
  // Needs the labels and the seek bar that BuildFrame made.
  ClearPlaying();
  if (playCenter)
    FollowPlayCenter(*playCenter);
}

// While shown, the window names the playing song and shows its time; it shows itself for a
// song with a picture and hides for one without.
void TfmVideoCenter::FollowPlayCenter(TfmPlayCenter &playCenter) {
  // Each handler does nothing while the window is hidden; the title reads "Title - Artist".
  connect(&playCenter, &TfmPlayCenter::PlayingSongShown, this, [this] {
    const TVynSimplePlaylistItem *entry = services_.Queue().PlayingItem();
    if (entry && isVisible())
      SetVideoTitle(entry->Title + QStringLiteral(" - ") + entry->Artist);
  });
  connect(&playCenter, &TfmPlayCenter::PositionShown, this, [this](int position, qint64 duration) {
    if (!isVisible())
      return;
    ShowPlayTime(position, duration);
    // Turns milliseconds into the bar's percent: 30000 of 120000 gives 25; a duration of 0 or less
    // gives 0, which avoids a division by zero.
    SetSeekPosition(duration > 0 ? int(std::lround(double(position) * 100.0 / double(duration))) : 0);
  });
  connect(&playCenter, &TfmPlayCenter::PlayingCleared, this, [this] {
    if (isVisible())
      ClearPlaying();
  });
  // Unlike the other signals, this one acts while the window is hidden, because it is what shows
  // the window.
  connect(&playCenter, &TfmPlayCenter::VideoShown, this, &TfmVideoCenter::ShowVideo);
}

TfmVideoCenter::~TfmVideoCenter() = default;

void TfmVideoCenter::BuildFrame() {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  panel_vid = BlackPanel(this, "panel_vid");
  auto *video = new QVBoxLayout(panel_vid);
  video->setContentsMargins(0, 0, 0, 0);
  // A native window of its own from the start, handed to the kernel once; its ancestors
  // stay Qt's.
  videoCore = BlackPanel(panel_vid, "videoCore");
  videoCore->setAttribute(Qt::WA_DontCreateNativeAncestors);
  videoCore->setAttribute(Qt::WA_NativeWindow);
  video->addWidget(videoCore);
  // Stretch 1 gives the video panel all of the spare height; the function strip keeps its fixed 53
  // px.
  column->addWidget(panel_vid, 1);

  pnlFunction = new QWidget(this);
  pnlFunction->setObjectName(QStringLiteral("pnlFunction"));
  pnlFunction->setFixedHeight(kFunctionHeight);
  auto *function = new QVBoxLayout(pnlFunction);
  function->setContentsMargins(0, 0, 0, 0);
  function->setSpacing(0);
  tbSongPos = new TVynSeekBar(Qt::Horizontal, pnlFunction);
  tbSongPos->setObjectName(QStringLiteral("tbSongPos"));
  tbSongPos->setRange(0, 100);
  tbSongPos->setTickPosition(QSlider::NoTicks);
  // The bar is 53 - 38 = 15 px high, and the song info strip fills the rest.
  tbSongPos->setFixedHeight(kFunctionHeight - kSongInfoHeight);
  tbSongPos->OnMouseDown = [this] { tbSongPosMouseDown(); };
  tbSongPos->OnMouseMove = [this] { tbSongPosMouseMove(); };
  tbSongPos->OnMouseUp = [this] { tbSongPosMouseUp(); };
  function->addWidget(tbSongPos);
  pnlSongInfo = new QWidget(pnlFunction);
  pnlSongInfo->setObjectName(QStringLiteral("pnlSongInfo"));
  pnlSongInfo->setFixedHeight(kSongInfoHeight);
  // LayoutSongInfo runs again on each resize of the info panel, since its children are placed by
  // hand.
  pnlSongInfo->installEventFilter(this);
  function->addWidget(pnlSongInfo);
  column->addWidget(pnlFunction);

  lbVideoTitle = new QLabel(pnlSongInfo);
  lbVideoTitle->setObjectName(QStringLiteral("lbVideoTitle"));
  lbVideoTitle->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lbPlayTime = new QLabel(pnlSongInfo);
  lbPlayTime->setObjectName(QStringLiteral("lbPlayTime"));
  lbPlayTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pnlPlayBar = new QWidget(pnlSongInfo);
  pnlPlayBar->setObjectName(QStringLiteral("pnlPlayBar"));
  // The play bar is not in a layout; LayoutSongInfo centres it.
  pnlPlayBar->resize(kPlayBarWidth, kPlayBarHeight);
  // If the picture fails to load, the button keeps its default size and has no glyph.
  const auto glyphButton = [this](const char *name, int left) {
    auto *button = new TUltraTransButton(pnlPlayBar);
    button->setObjectName(QLatin1String(name));
    button->SetTransparent(true);
    button->setCursor(Qt::PointingHandCursor);
    QImage strip;
    if (TUltraGraphicUtils::LoadPicture(
            ImagesPath + QStringLiteral("Glyphs/TfmVideoCenter_%1.png").arg(QLatin1String(name)), strip))
      button->SetGlyph(strip);
    button->move(left, 1);
    return button;
  };
  btnPrev = glyphButton("btnPrev", 22);
  // Play and pause share x 60, with 38 px between the slots.
  btnPlay = glyphButton("btnPlay", 60);
  btnPause = glyphButton("btnPause", 60);
  btnNext = glyphButton("btnNext", 98);
}

bool TfmVideoCenter::eventFilter(QObject *watched, QEvent *event) {
  if (watched == pnlSongInfo && event->type() == QEvent::Resize)
    LayoutSongInfo();
  // Only watches the resize and passes every event on.
  return QWidget::eventFilter(watched, event);
}

void TfmVideoCenter::closeEvent(QCloseEvent *event) {
  // Refused for Qt only: the window goes from the screen all the same, and its native
  // windows, videoCore's among them, stay for the kernel.
  event->ignore();
  hide();
}

void TfmVideoCenter::LayoutSongInfo() {
  // With a 600 px panel and the 149 px bar, left is 225 and top is (38 - 32) / 2 = 3.
  const int left = (pnlSongInfo->width() - pnlPlayBar->width()) / 2;
  const int top = (pnlSongInfo->height() - pnlPlayBar->height()) / 2;
  pnlPlayBar->move(left, top);
  constexpr int kTitleLeft = 8;
  // The title takes x 8 to 2 px short of the bar: 215 px at a width of 600.
  lbVideoTitle->setGeometry(kTitleLeft, 0, left - kTitleLeft - 2, pnlSongInfo->height());
  const int timeLeft = left + pnlPlayBar->width() + 2;
  // The time starts 2 px after the bar (376) and ends 8 px from the right: 216 px at a width of
  // 600.
  lbPlayTime->setGeometry(timeLeft, 0, pnlSongInfo->width() - 8 - timeLeft, pnlSongInfo->height());
}

void TfmVideoCenter::Start() {
  // winId creates videoCore's native window now if it does not exist yet.
  if (VideoOutputEmbedded()) {
    // Without a kernel there is nothing to draw; the window works on.
    try {
      const quintptr window = videoCore->winId();
      services_.Queue().PlayCore()->DefaultInterface()->SetVideoWindow(window);
      // Set only after the kernel accepted the id, so it stays 0 when SetVideoWindow throws.
      handedWindow_ = window;
    } catch (const std::exception &error) {
      DebugTrace(QStringLiteral("video window: no kernel to draw into it: ") +
                 QString::fromUtf8(error.what()));
    }
  }
  // The buttons are bound only while the now-playing window still exists, since the QPointer goes
  // null when it is deleted.
  if (playCenter_) {
    btnPlay->SetAction(playCenter_->actPlay);
    btnPause->SetAction(playCenter_->actPause);
    btnPrev->SetAction(playCenter_->actPrev);
    btnNext->SetAction(playCenter_->actNext);
  }
}

void TfmVideoCenter::ShowVideo(bool show) {
  if (!show) {
    hide();
    return;
  }
  // this-> is needed because the parameter named show hides QWidget::show.
  this->show();
  raise();
  activateWindow();
}

void TfmVideoCenter::SetVideoTitle(const QString &text) {
  lbVideoTitle->setText(text);
  lbVideoTitle->setToolTip(TUltraGraphicUtils::PlainHint(text));
}

void TfmVideoCenter::ShowPlayTime(qint64 position, qint64 duration) {
  // The label keeps its old text when the duration is unknown.
  if (duration <= 0)
    return;
  TVynSimplePlaylistManager &queue = services_.Queue();
  QString text = queue.FormatPlayTime(position);
  // If the position formats as empty, only the duration shows, without the separator.
  if (!text.isEmpty())
    text += QStringLiteral(" | ");
  lbPlayTime->setText(text + queue.FormatPlayTime(duration));
}

void TfmVideoCenter::SetSeekPosition(int percent) {
  // While held, kernel updates leave the handle where the user put it.
  if (!dragging_)
    tbSongPos->setValue(percent);
}

void TfmVideoCenter::ClearPlaying() {
  SetVideoTitle(QString());
  lbPlayTime->clear();
  lbPlayTime->setToolTip(QString());
  tbSongPos->setValue(0);
}

qint64 TfmVideoCenter::Duration() const {
  return services_.Queue().PlayCore()->GetDuration();
}

qint64 TfmVideoCenter::SeekTarget(qint64 duration) const {
  // The result is in milliseconds: 37% of 200000 gives 74000. Under the default rounding mode, 50%
  // of 1001 gives 500.5, which rounds to 500.
  return qint64(std::nearbyint(double(duration) * tbSongPos->value() / 100.0));
}

void TfmVideoCenter::tbSongPosMouseMove() {
  // Previews only while held and playing; the kernel's duration is read fresh on each move.
  if (!dragging_ || !services_.Queue().Playing())
    return;
  const qint64 duration = Duration();
  if (duration > 0)
    ShowPlayTime(SeekTarget(duration), duration);
}

void TfmVideoCenter::tbSongPosMouseUp() {
  // Cleared before the check, so the bar lets go and takes position updates again even when
  // nothing plays.
  dragging_ = false;
  if (!services_.Queue().Playing())
    return;
  TVynPlayCenter &core = *services_.Queue().PlayCore();
  // The target milliseconds are narrowed to int for the kernel's SetPosition.
  core.DefaultInterface()->SetPosition(int(SeekTarget(core.GetDuration())));
}
