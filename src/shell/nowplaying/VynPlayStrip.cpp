/*
 * Builds the main window's now-playing strip from widgets at fixed positions, then Attach ties it
 * to the now-playing window. Attach binds the buttons and the menu to that window's actions and
 * connects its signals to ShowPlayingSong, ShowPlayPosition, ClearNowPlaying and ShowStatusText.
 * The position bar works through QSlider's pressed, moved and released signals. Its
 * positionDragging_ flag keeps ShowPlayPosition from moving the handle during a drag. The volume
 * bar maps its percent into the kernel's range and stores the result in the local settings. Each
 * handler checks playCenter_, a QPointer, so nothing runs against a deleted now-playing window.
 */
#include "shell/nowplaying/VynPlayStrip.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "app/ZydServices.h"
#include "browser/LocalGlobalResource.h"
#include "library/model/VynSongItem.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/nowplaying/VideoCenter.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace {

// Duration x Percent / 100, rounded.
qint64 TimeAt(qint64 duration, int percent) {
  // qRound64 rounds halves up for positive values: 50% of 1001 gives 501.
  return qRound64(double(duration) * percent / 100.0);
}

QString TimeText(TVynSimplePlaylistManager &queue, qint64 position, qint64 duration) {
  const QString at = queue.FormatPlayTime(position);
  const QString length = queue.FormatPlayTime(duration);
  // If the position formats as empty, only the length shows.
  return at.isEmpty() ? length : at + QStringLiteral(" | ") + length;
}

} // namespace

TVynPlayStrip::TVynPlayStrip(TZydServices &services, TUltraTextStore &lang, QWidget *parent)
    : QWidget(parent), services_(services), lang_(lang) {
  setObjectName(QStringLiteral("PlayStrip"));
  constexpr int kLeft = 8;
  const auto glyphButton = [this](const char *name, int x) {
    auto *button = new TUltraTransButton(this);
    button->setObjectName(QLatin1String(name));
    // If the picture fails to load, the button is sized 24 x 24, so it still takes clicks.
    QImage strip;
    if (TUltraGraphicUtils::LoadPicture(
            ImagesPath + QStringLiteral("Glyphs/TfmZydPlayer_%1.png").arg(QLatin1String(name)), strip))
      button->SetGlyph(strip);
    else
      button->resize(24, 24);
    button->move(x, 1);
    return button;
  };
  // The buttons sit at x 8, 36 (play and pause together), 64 and 92, each 28 px apart; the title
  // column starts at x 120.
  btnPrev = glyphButton("btnPrev", kLeft);
  btnPlay = glyphButton("btnPlay", kLeft + 28);
  btnPause = glyphButton("btnPause", kLeft + 28);
  btnNext = glyphButton("btnNext", kLeft + 56);
  btnRePlay = glyphButton("btnRePlay", kLeft + 84);
  actRePlayNow = new QAction(this);
  actRePlayNow->setObjectName(QStringLiteral("actRePlayNow"));
  connect(actRePlayNow, &QAction::triggered, this, &TVynPlayStrip::actRePlayNowExecute);
  btnRePlay->SetAction(actRePlayNow);
  const int x = kLeft + 112;
  // The position bar takes the height its handle needs and ends at the strip's bottom; the
  // title fills the strip above it. A press on the groove puts the handle there and holds
  // it, as a press on the handle does.
  tbSongPos = new TVynSeekBar(Qt::Horizontal, this);
  tbSongPos->setObjectName(QStringLiteral("tbSongPos"));
  tbSongPos->setRange(0, 100);
  // The bar's height comes from the style's size hint; with a hint of 20, the bar sits at y 14 and
  // the title is 14 px high.
  const int barHeight = tbSongPos->sizeHint().height();
  tbSongPos->setGeometry(x + 8, kHeight - barHeight, 320, barHeight);
  lblSongTitle = new QLabel(this);
  lblSongTitle->setObjectName(QStringLiteral("lblSongTitle"));
  lblSongTitle->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lblSongTitle->setGeometry(x + 8, 0, 320, kHeight - barHeight);
  lblSongTitle->installEventFilter(this);
  // These are QSlider's own signals, not TVynSeekBar's callbacks; a groove press still raises
  // sliderPressed because the seek bar first moves the handle under the mouse.
  connect(tbSongPos, &QSlider::sliderPressed, this, &TVynPlayStrip::tbSongPosMouseDown);
  connect(tbSongPos, &QSlider::sliderMoved, this, &TVynPlayStrip::tbSongPosMouseMove);
  connect(tbSongPos, &QSlider::sliderReleased, this, &TVynPlayStrip::tbSongPosMouseUp);
  // The song's buttons sit at x 452, 478 and 504, the menu button at 530, the volume at 554, the
  // time at 660 and the rating button at 774.
  btnPlayLyric = glyphButton("btnPlayLyric", x + 332);
  btnPlayRing = glyphButton("btnPlayRing", x + 358);
  btnPlayingNextLinkItem = glyphButton("btnPlayingNextLinkItem", x + 384);
  btnPlayingFunc = new QToolButton(this);
  btnPlayingFunc->setObjectName(QStringLiteral("btnPlayingFunc"));
  btnPlayingFunc->setGeometry(x + 410, 1, 16, 24);
  btnPlayingFunc->setText(QStringLiteral("▾"));
  pmPlayPanel = new QMenu(this);
  pmPlayPanel->setObjectName(QStringLiteral("pmPlayPanel"));
  connect(btnPlayingFunc, &QToolButton::clicked, this, [this] {
    pmPlayPanel->popup(btnPlayingFunc->mapToGlobal(QPoint(0, btnPlayingFunc->height())));
  });
  tbVolume = new QSlider(Qt::Horizontal, this);
  tbVolume->setObjectName(QStringLiteral("tbVolume"));
  tbVolume->setRange(0, 100);
  tbVolume->setGeometry(x + 434, 0, 100, 26);
  connect(tbVolume, &QSlider::valueChanged, this, &TVynPlayStrip::SetVolume);
  lblPlayTime = new QLabel(this);
  lblPlayTime->setObjectName(QStringLiteral("lblPlayTime"));
  lblPlayTime->setGeometry(x + 540, 0, 110, 26);
  btnSetPlayNowSongRating = glyphButton("btnSetPlayNowSongRating", x + 654);
  pmRatingPlayNowSong = new QMenu(this);
  pmRatingPlayNowSong->setObjectName(QStringLiteral("pmRatingPlayNowSong"));
  btnSetPlayNowSongRating->OnClick = [this](TUltraTransButton *button) {
    const TVynSimplePlaylistManager &queue = services_.Queue();
    // The menu opens only when something plays or the queue has a playing index.
    if (queue.Playing() || queue.PlayingIndex() >= 0)
      pmRatingPlayNowSong->popup(button->mapToGlobal(QPoint(0, button->height())));
  };
  // The strip ends at the rating button's right edge.
  resize(btnSetPlayNowSongRating->geometry().right() + 1, kHeight);
}

void TVynPlayStrip::Attach(TfmPlayCenter &playCenter) {
  playCenter_ = &playCenter;
  // The same four actions drive the now-playing window's own buttons, so both places act alike.
  for (const auto &[button, action] :
       {std::pair{btnPlay, playCenter.actPlay}, std::pair{btnPause, playCenter.actPause},
        std::pair{btnPrev, playCenter.actPrev}, std::pair{btnNext, playCenter.actNext}})
    button->SetAction(action);
  // The playing song's buttons show their action's hint, which follows the language and,
  // for the next link, the entry's link groups.
  for (const auto &[button, action] :
       {std::pair{btnPlayLyric, playCenter.actSearchPlayNowLyric},
        std::pair{btnPlayRing, playCenter.actSetPlayingSongRing},
        std::pair{btnPlayingNextLinkItem, playCenter.actPlayPlayingNextLinkItem}}) {
    button->SetAction(action);
    // Init-captures copy the pointers, since a structured binding cannot be captured directly in
    // C++17.
    const auto hint = [button = button, action = action] { button->setToolTip(action->toolTip()); };
    // The button is the context object, so the connection ends when the button is deleted.
    connect(action, &QAction::changed, button, hint);
    // Run once now, so the hint is set before the action first changes.
    hint();
  }
  miSearchPlayNowLyric = playCenter.actSearchPlayNowLyric;
  miPlayNowRing = playCenter.actSetPlayingSongRing;
  miDeletePlayNowSong = playCenter.actDeletePlayNowSong;
  // The menu holds the window's own actions, so an item runs that window's handler.
  pmPlayPanel->addActions({miSearchPlayNowLyric, miPlayNowRing, miDeletePlayNowSong});
  // The kernel's status line and the window's cache states name what the playing song
  // waits for.
  connect(&services_, &TZydServices::StatusText, this, &TVynPlayStrip::ShowStatusText);
  connect(&playCenter, &TfmPlayCenter::StatusShown, this, &TVynPlayStrip::ShowStatusText);
  connect(&playCenter, &TfmPlayCenter::PlayingSongShown, this, &TVynPlayStrip::ShowPlayingSong);
  connect(&playCenter, &TfmPlayCenter::PositionShown, this, &TVynPlayStrip::ShowPlayPosition);
  connect(&playCenter, &TfmPlayCenter::PlayingCleared, this, &TVynPlayStrip::ClearNowPlaying);
  // The rating menu is built only when LocalGlobalResource returns a resource; its items come back
  // through RatingPlayNowSongClick.
  if (TfmLocalGlobalResource *resource = LocalGlobalResource())
    resource->BuildRatingMenu(pmRatingPlayNowSong, 17, true,
                              [this](QAction *item) { RatingPlayNowSongClick(item); });
}

QString TVynPlayStrip::Text(const QString &key) const {
  return lang_.GetText(key);
}

void TVynPlayStrip::ApplyTexts() {
  btnPrev->setToolTip(Text(QStringLiteral("Button_Prev")));
  btnPlay->setToolTip(Text(QStringLiteral("Button_Play")));
  btnPause->setToolTip(Text(QStringLiteral("Button_Pause")));
  btnNext->setToolTip(Text(QStringLiteral("Button_Next")));
  actRePlayNow->setText(Text(QStringLiteral("Button_RePlay")));
  // The replay hint is copied from the action's text, so the two always read the same.
  btnRePlay->setToolTip(actRePlayNow->text());
}

bool TVynPlayStrip::eventFilter(QObject *watched, QEvent *event) {
  // A click on the song's title plays.
  if (watched == lblSongTitle && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && playCenter_) {
    playCenter_->actPlayExecute();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TVynPlayStrip::SetVolume(int percent) {
  // Holds its own reference to the kernel for the duration of the call.
  const std::shared_ptr<IVynPlayCenter> kernel = VynPlayKernel;
  const int low = kernel ? kernel->GetVolumeMin() : 0;
  const int high = kernel ? kernel->GetVolumeMax() : 100;
  // Scales the percent into the kernel's range: 50% of 0..130 gives 65; without a kernel, the
  // volume equals the percent.
  const int volume = qRound(low + (high - low) * percent / 100.0);
  if (kernel)
    kernel->SetVolume(volume);
  // The settings are saved on every change of the bar's value, so a drag saves once per step.
  if (fmGlobalResource) {
    fmGlobalResource->LocalSettings().PlaySet->PlayVolume = volume;
    fmGlobalResource->LocalSettings().Save();
  }
}

void TVynPlayStrip::ApplyVolume() {
  const int volume = fmGlobalResource ? fmGlobalResource->LocalSettings().PlaySet->PlayVolume : 80;
  if (VynPlayKernel)
    VynPlayKernel->SetVolume(volume);
  // The blocker keeps setValue from calling SetVolume, which would rescale the stored number and
  // save it again.
  const QSignalBlocker quiet(tbVolume);
  tbVolume->setValue(volume);
}

void TVynPlayStrip::ShowStatusText(const QString &text) {
  lblSongTitle->setText(text);
  lblSongTitle->setToolTip(TUltraGraphicUtils::PlainHint(text));
}

void TVynPlayStrip::ShowPlayingSong() {
  if (const TVynSimplePlaylistItem *entry = services_.Queue().PlayingItem()) {
    lblSongTitle->setText(entry->Title + QStringLiteral(" - ") + entry->Artist);
    // If the queue has no playing entry, the label keeps its text, but the rating hint and the
    // volume are still refreshed.
    lblSongTitle->setToolTip(QString());
  }
  UpdateRatingHint();
  ApplyVolume();
}

void TVynPlayStrip::ClearNowPlaying() {
  lblSongTitle->clear();
  lblSongTitle->setToolTip(QString());
  btnSetPlayNowSongRating->setToolTip(QString());
  lblPlayTime->clear();
  ApplyVolume();
  const QSignalBlocker quiet(tbSongPos);
  tbSongPos->setValue(0);
}

void TVynPlayStrip::ShowPlayPosition() {
  // The signal's arguments are not used; the position and the duration are read from the kernel.
  if (positionDragging_ || !playCenter_)
    return;
  TVynSimplePlaylistManager &queue = services_.Queue();
  const qint64 position = queue.PlayCore()->GetPosition();
  const qint64 duration = queue.PlayCore()->GetDuration();
  if (duration > 0)
    lblPlayTime->setText(TimeText(queue, position, duration));
  const QSignalBlocker quiet(tbSongPos);
  // 45000 of 180000 gives 25; with no duration, the bar goes to 0 but the time label keeps its
  // last text.
  tbSongPos->setValue(duration > 0 ? int(qRound(double(position) / double(duration) * 100.0)) : 0);
}

void TVynPlayStrip::tbSongPosMouseDown() {
  positionDragging_ = true;
}

void TVynPlayStrip::tbSongPosMouseMove() {
  if (!positionDragging_ || !playCenter_ || !services_.Queue().Playing())
    return;
  TVynSimplePlaylistManager &queue = services_.Queue();
  const qint64 duration = queue.PlayCore()->GetDuration();
  // sliderPosition is where the handle is being dragged, which value may not have taken yet.
  lblPlayTime->setText(TimeText(queue, TimeAt(duration, tbSongPos->sliderPosition()), duration));
}

void TVynPlayStrip::tbSongPosMouseUp() {
  // Cleared first, so the bar follows the kernel again even when no seek happens.
  positionDragging_ = false;
  if (!playCenter_ || !services_.Queue().Playing())
    return;
  TVynPlayCenter &core = *services_.Queue().PlayCore();
  core.DefaultInterface()->SetPosition(int(TimeAt(core.GetDuration(), tbSongPos->sliderPosition())));
}

void TVynPlayStrip::actRePlayNowExecute() {
  if (!playCenter_ || !services_.Queue().Playing())
    return;
  // Seeks to 0 ms; the song restarts without being reloaded.
  services_.Queue().PlayCore()->DefaultInterface()->SetPosition(0);
}

void TVynPlayStrip::RatingPlayNowSongClick(QAction *item) {
  if (!playCenter_)
    return;
  // The item's data is doubled: an item holding 3 sets the rating to 6.
  playCenter_->RatePlayingSong(item->data().toInt() * 2);
  UpdateRatingHint();
}

void TVynPlayStrip::UpdateRatingHint() {
  QString hint;
  const TVynSimplePlaylistManager &queue = services_.Queue();
  // The hint is built only for a playing entry tied to a library song, and only when the resource
  // exists; otherwise it is empty.
  const TVynSimplePlaylistItem *entry = queue.Playing() ? queue.PlayingItem() : nullptr;
  if (TVynSongItem *song = entry ? entry->LibrarySong() : nullptr; song && LocalGlobalResource())
    hint = TUltraText::FillText(Text(QStringLiteral("Title_PlayNowSongRating")),
                                {entry->Title + QStringLiteral(" - ") + entry->Artist,
                                 LocalGlobalResource()->GetRatingCaption(song->Rate)});
  btnSetPlayNowSongRating->setToolTip(hint);
}

void TVynPlayStrip::ReadyNowPlaying() {
  const TVynSimplePlaylistManager &queue = services_.Queue();
  // Returns if a status or song title is already shown, or if the queue is empty.
  if (!lblSongTitle->text().isEmpty() || queue.Items()->Count() == 0)
    return;
  const int index = queue.PlayingIndex();
  const TVynSimplePlaylistItem *entry =
      queue.Items()->GetItem(index >= 0 && index < queue.Items()->Count() ? index : 0);
  const QString text = TUltraText::FillText(Text(QStringLiteral("ReadyPlayFmtStr")), {entry->Title});
  lblSongTitle->setText(text);
  lblSongTitle->setToolTip(TUltraGraphicUtils::PlainHint(text));
}
