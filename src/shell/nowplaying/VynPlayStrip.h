#pragma once

// The now-playing strip under the main window's search box. From the left: the transport
// buttons (play and pause share a place, one of them shows), the replay button, the
// playing song's title with the position bar under it, the playing song's buttons and
// menu, the volume, the time and the rating button.
//
// The strip follows the play queue and the now-playing window itself: the services' status
// line and the window's PlayingSongShown, PositionShown, PlayingCleared and StatusShown
// signals. Until it is attached to the now-playing window (Attach) its buttons have no
// actions and it follows nothing but the volume bar. A click on the title plays.
//
// Its texts come from the main window's language store (the main window's form), which
// calls ApplyTexts on every change of language.
//
// UI thread only. A child of the main window, made before the centre windows.

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class TfmPlayCenter;
class TUltraTextStore;
class TUltraTransButton;
class TZydServices;

class TVynPlayStrip : public QWidget {
public:
  // The strip's height; the main window's module panel begins under it.
  static constexpr int kHeight = 34;

  // Services: the queue it shows (not owned, outlives the strip). Lang: the main window's
  // texts (not owned).
  TVynPlayStrip(TZydServices &services, TUltraTextStore &lang, QWidget *parent);

  // The now-playing window's transport and playing-song actions go to the buttons and the
  // playing song's menu, the rating menu is built, and the strip follows the window's
  // signals. Once, after the now-playing window is made.
  void Attach(TfmPlayCenter &playCenter);
  void ApplyTexts();

  // The volume bar (0..100) sends the kernel its share of the kernel's range and stores it
  // in "PlayVolume"; applying the volume sends the stored number and moves the bar to it.
  void SetVolume(int percent);
  void ApplyVolume();

  // The queue started an entry: the title label names it, the rating hint follows, the
  // volume is applied.
  void ShowPlayingSong();
  // Nothing plays: the title, the hints and the time go, the volume is applied again and
  // the position bar goes to 0.
  void ClearNowPlaying();
  // The title label (text and hint) shows a state of the playing song.
  void ShowStatusText(const QString &text);
  // The kernel's position: the time label and the position bar (not while it is dragged).
  void ShowPlayPosition();
  // The position bar: a press starts a drag, a move shows the time it points at while
  // playing, the release seeks there once while playing.
  void tbSongPosMouseDown();
  void tbSongPosMouseMove();
  void tbSongPosMouseUp();
  // The replay button: while the queue plays, the playing song starts again from its start.
  void actRePlayNowExecute();
  // A rating item: the playing song's rating becomes twice the item's step.
  void RatingPlayNowSongClick(QAction *item);
  // The rating button's hint: the playing library song and its rating; empty otherwise.
  void UpdateRatingHint();
  // At start-up an empty title label names the entry at the playing index (the first
  // entry when none plays): "ReadyPlayFmtStr" with its title, also the label's hint.
  void ReadyNowPlaying();

  QLabel *lblSongTitle;
  // The glyph buttons (five-frame pictures): the transport buttons and the lyric,
  // ring-tone and next-link buttons follow the now-playing window's actions.
  TUltraTransButton *btnPlay, *btnPause, *btnPrev, *btnNext, *btnRePlay;
  QAction *actRePlayNow;
  TUltraTransButton *btnPlayLyric, *btnPlayRing, *btnPlayingNextLinkItem;
  QSlider *tbVolume, *tbSongPos;
  QLabel *lblPlayTime;
  TUltraTransButton *btnSetPlayNowSongRating;
  QMenu *pmRatingPlayNowSong;
  // The playing song's menu under btnPlayingFunc: its lyric, as ring tone, delete it.
  QToolButton *btnPlayingFunc;
  QMenu *pmPlayPanel;
  QAction *miSearchPlayNowLyric = nullptr, *miPlayNowRing = nullptr,
          *miDeletePlayNowSong = nullptr;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QString Text(const QString &key) const;

  TZydServices &services_;
  TUltraTextStore &lang_;
  QPointer<TfmPlayCenter> playCenter_;
  bool positionDragging_ = false;
};
