#pragma once

// The mini player: a small frameless strip that stays on top of every window while the
// main window sits in the tray. It shows the playing song and its time, drives the play
// queue through the now-playing window's own actions (play, pause, previous, next, repeat,
// shuffle), searches the web for a keyword or plays it at once, opens the home page, and
// switches between a translucent and an opaque window.
//
// It is a tool window shown without taking activation. Its drag bar moves it with our own
// code, which snaps the window to the edges of the screen's work area. Collapsed it is 36
// pixels high; a mouse move over the drag bar expands it to 64 (the search row), and a
// 500 ms timer collapses it once the cursor (UltraInput::CursorPos) left the window.
// Translucency is the window's opacity (MiniPlayerAlphaBlendValue / 255), which needs a
// compositor to be seen.
//
// The visible-wanted flag says whether the window shows when the main window goes to the
// tray: set by Init and by the main window's show-mini-player action, cleared when the user
// closes the window; minimising only hides it.
//
// UI thread only. Made after the now-playing window, which outlives it.

#include <QPointer>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class TfmPlayCenter;
class TUltraFormState;
class TUltraRegIniFile;
class TUltraTextStore;
class TUltraTransButton;
class TZydServices;

// What the mini player asks of the main window.
class IVynMiniPlayerHost {
public:
  virtual ~IVynMiniPlayerHost() = default;
  // A keyword: 0 searches the web for it, 1 plays it at once.
  virtual void DoKeywordAction(const QString &keyword, int action, bool quiet) = 0;
  // The companion recording program, without a song.
  virtual void SendToRecorder() = 0;
  // The main window comes back from the tray (and hides the mini player).
  virtual void ShowMainWindow() = 0;
  // The mini player went out of sight, whatever hid it.
  virtual void MiniPlayerHidden() = 0;
};

class TfmMiniPlayCenter : public QWidget {
public:
  static constexpr int kWidth = 360;
  static constexpr int kCollapsedHeight = 36;
  static constexpr int kExpandedHeight = 64;
  static constexpr int kHideInterval = 500; // ms
  // The distance within which a dragged window snaps to an edge of the work area.
  static constexpr int kSnapDistance = 10;

  // Services: whose queue it shows (not owned, outlives the window). PlayCenter: the
  // now-playing window whose actions it uses and whose playing song it follows (not owned).
  // Host: the main window's services (not owned, outlives the window).
  TfmMiniPlayCenter(TZydServices &services, TfmPlayCenter *playCenter, IVynMiniPlayerHost &host,
                    QWidget *parent = nullptr);
  ~TfmMiniPlayCenter() override;

  // The form state ("MiniPlayerFormState") in Store (the main window's settings store, not
  // owned; none: nothing is stored); the window wanted, at its default place, with the
  // settings applied, collapsed.
  void Init(TUltraRegIniFile *store);
  // Hidden when not wanted; otherwise the texts prepared and the window shown on top
  // without activation.
  void ShowIfWanted();
  bool VisibleWanted() const { return visibleWanted_; }
  void SetVisibleWanted(bool value) { visibleWanted_ = value; }
  bool Expanded() const { return expanded_; }
  // The top of the screen, 100 pixels left of its right edge.
  void MoveToDefaultPlace();
  // Opacity and the blend switch from the general settings.
  void ApplySettings();
  // The playing entry's title (" - " and the artist when it has one); the time emptied.
  void ShowPlayingSong();
  // The kernel's position, while it knows the song's duration.
  void ShowPosition();
  // The song's texts emptied, the buttons bound again, the blend switch updated.
  void ResetPlaying();
  // The window's placement and the visible-wanted flag ("MiniPlayer", "FirstShowed").
  void SaveState();
  // The collapse timer's tick: collapses when the cursor is outside the window.
  void tmHideSearchBarTimer();
  TUltraTextStore *Lang() const { return lang_; }

  // The commands of the form.
  void actSearchExecute();
  void actPlayKeywordExecute();
  void actSwitchToAlphaBlendExecute();
  void actSwitchToNormalBlendExecute();

  QWidget *dbPlayBar, *pnlSongInfo, *pnlUrl;
  TUltraTransButton *btnLogo, *btnPrev, *btnPlay, *btnPause, *btnNext, *btnClose;
  TUltraTransButton *btnSwitchAlpha;
  QLabel *lbSongTitle, *lbSongTime, *lbHomeUrl;
  QComboBox *cbSearch;
  QToolButton *btnSearch, *btnRestore, *btnMinize, *btnPlayKeyword, *btnCallSongCreator;
  QTimer *tmHideSearchBar;
  QMenu *pmMiniPlayer;
  QAction *actClose, *actRestore, *actMinimize, *actSearch, *actPlayKeyword;
  QAction *actSwitchToAlphaBlend, *actSwitchToNormalBlend, *actCallSongCreator;
  // The blend switch of the menu: the opposite of the current state.
  QAction *miSetAlpha;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void BuildFrame();
  void BuildActions();
  void BuildMenu();
  void Reset();
  void UpdateBlendSwitch();
  void SetBlendUsed(bool used);
  void SetCollapsed(bool collapsed);
  static QString HomeAddress();
  void OpenHomePage();
  // The address panel and the logo are links to the home page; with no home page set the
  // panel hides and the logo shows the arrow.
  void ShowHomeLink();
  void SetTitleText(const QString &text);
  // The drag bar's mouse: a left press starts a move, moves drag or expand.
  bool DragBarMouse(QEvent *event);
  QAction *CurrentBlendAction() const;

  TZydServices &services_;
  QPointer<TfmPlayCenter> playCenter_;
  IVynMiniPlayerHost *host_;
  TUltraTextStore *lang_;
  std::unique_ptr<TUltraFormState> formState_;
  bool visibleWanted_ = false;
  bool expanded_ = false;
  bool dragging_ = false;
  QPoint dragOffset_;
};
