#pragma once

// The video window: the picture of a video song, drawn by the player kernel into
// videoCore, above a strip with the song's title, its play time, a seek bar and the
// transport buttons (the now-playing window's actions). An unowned top-level window of
// 600 x 440, at least 500 x 300.
//
// videoCore is a native child window whose X11 id Start hands to the kernel once. It is
// never reparented and its flags never change (Qt would make a new native window and the
// kernel would draw into a dead one); the kernel goes before the window at the end of the
// run. For the same reason a close never reaches Qt's default handling, which destroys an
// accepted top-level's native window and with it videoCore's: it hides the window, which
// the composition deletes after the kernel closed. The id is handed over only on the xcb platform, where the kernel's video output is
// "gpu,x11" (VideoOutputOption; the kernel starts "gpu" with EGL on X11 only, for the
// window it is handed); elsewhere the output is "null" and nothing is drawn.
//
// The seek bar: any press on it (the groove too) holds it, so the main window's position
// updates leave it alone; moves while held preview the time, and the release seeks the
// kernel when the queue plays. Targets are the song's duration times the bar's percent,
// rounded to the nearest, halves to even.
//
// UI thread only. Made after the now-playing window, which outlives it.

#include <QByteArray>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <functional>

class QLabel;
class TfmPlayCenter;
class TUltraTextStore;
class TUltraTransButton;
class TZydServices;

// True when the kernel draws into a window of ours (the xcb platform).
bool VideoOutputEmbedded();
// The kernel's "vo" option: "gpu,x11" where it draws into our window, else "null". (The
// automatic list ends in an output with a window of its own, which ignores the id.)
QByteArray VideoOutputOption();

// The seek bar (the video window's and the main window's): a left press on the groove puts
// the handle where the mouse is and holds it, as a press on the handle does; reports the
// mouse after the slider handled it.
class TVynSeekBar : public QSlider {
public:
  using QSlider::QSlider;
  std::function<void()> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
};

class TfmVideoCenter : public QWidget {
public:
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 440;
  static constexpr int kMinWidth = 500;
  static constexpr int kMinHeight = 300;
  static constexpr int kFunctionHeight = 53;
  static constexpr int kSongInfoHeight = 38;
  static constexpr int kPlayBarWidth = 149;
  static constexpr int kPlayBarHeight = 32;

  // Services: whose queue plays into the window (not owned, outlives the window).
  // PlayCenter: the now-playing window whose actions it uses and whose playing song it
  // follows (not owned).
  TfmVideoCenter(TZydServices &services, TfmPlayCenter *playCenter, QWidget *parent = nullptr);
  ~TfmVideoCenter() override;

  // videoCore handed to the kernel (xcb only); the buttons bound to the now-playing
  // window's actions.
  void Start();
  // The window id handed to the kernel; 0 before Start or when none was.
  quintptr HandedWindow() const { return handedWindow_; }
  // Shown and brought to the front, or hidden.
  void ShowVideo(bool show);
  void SetVideoTitle(const QString &text);
  // "<position> | <duration>" (kernel milliseconds); nothing for a duration of 0 or less.
  void ShowPlayTime(qint64 position, qint64 duration);
  // The bar takes Percent unless the user holds it.
  void SetSeekPosition(int percent);
  void ClearPlaying();
  bool Dragging() const { return dragging_; }
  TUltraTextStore *Lang() const { return lang_; }

  // The seek bar's mouse, after the bar handled it: a press holds the bar; a move while
  // held and playing previews the target; the release lets go and seeks while playing.
  void tbSongPosMouseDown() { dragging_ = true; }
  void tbSongPosMouseMove();
  void tbSongPosMouseUp();

  QWidget *panel_vid, *videoCore, *pnlFunction, *pnlSongInfo, *pnlPlayBar;
  TVynSeekBar *tbSongPos;
  QLabel *lbVideoTitle, *lbPlayTime;
  TUltraTransButton *btnPrev, *btnPlay, *btnPause, *btnNext;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The close box (and the window manager's close) only hides the window.
  void closeEvent(QCloseEvent *event) override;

private:
  void FollowPlayCenter(TfmPlayCenter &playCenter);
  void BuildFrame();
  void LayoutSongInfo();
  // The kernel's duration times the bar's percent, halves to even; 0 without a song.
  qint64 SeekTarget(qint64 duration) const;
  qint64 Duration() const;

  TZydServices &services_;
  QPointer<TfmPlayCenter> playCenter_;
  TUltraTextStore *lang_;
  bool dragging_ = false;
  quintptr handedWindow_ = 0;
};
