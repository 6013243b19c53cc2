#pragma once

// The program's main window and the owner of its life. From top to bottom: the search box
// (TZydSearchBox, shell/search/ZydSearchBox.h), the now-playing strip (TVynPlayStrip, its own widget), the catalogue on the left
// (TZydCatalog, its own panel) and the module panel fpModule, a stacked panel that shows
// one centre window at a time. A centre window is added to the panel once and never moved
// out of it again (a web view or a native video window breaks when it changes parent).
//
// Its composition root (TZydComposition, ZydComposition.h) makes every centre window once,
// in a fixed order, owns them (Centres(); the sync window and the options dialog are made
// when first opened) and hands each the services and what it asks of the main window. The
// main window hosts their pages, finishes the start-up on its timer, keeps the tray icon,
// hides to the tray when closed, and ends the program through SaveAndShutdown: its windows
// go at once, then every save runs in a fixed order, each in its own guard so that a
// failing step keeps no later save from running; then the message loop ends and the main
// block ends the process, with the player kernel as it is (its end waits for whatever its
// threads do, a file the decoder opens for minutes).
//
// Messages come through two message targets: "ProgramReShowWindow" (through the
// single-instance socket: ReShowTarget) and "ZydDownloader_DeleteDownloadingItem" (the
// finished job's identifier); the search box has its own.
//
// UI thread only.

#include "shell/main/ZydComposition.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QAction;
class QActionGroup;
class QDialog;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class TUltraFormState;
class TUltraRegIniFile;
class TUltraTextStore;
class TUltraTrayIcon;
class TVynPlayStrip;
class TZydSearchBox;
class TZydCatalog;
class TVynMediaFunctionEx;
class TVynTransmitAdapter;
class TVynSongItem;
class TfmLocalManager;
namespace Platform {
class MessageTarget;
}

class TfmZydPlayer : public QWidget {
public:
  static constexpr int kStartupDelay = 800; // ms of the core's clock
  static constexpr int kTitlePhaseTime = 5000;
  static constexpr int kMinWidth = 750;
  static constexpr int kMinHeight = 550;
  static constexpr int kFirstWidth = 1020;
  static constexpr int kFirstHeight = 740;

  using TBrowserSetup = TZydBrowserSetup;

  // Services: the application's services (not owned; they outlive the window), handed on
  // to the centre windows. Arguments: the program's, without its name ("-s" starts hidden).
  explicit TfmZydPlayer(TZydServices &services, const QStringList &arguments = {},
                        QWidget *parent = nullptr, TBrowserSetup browser = {});
  ~TfmZydPlayer() override;

  // The views (0 to 7) and the catalogue entries that lead to them.
  void SwitchView(int view, bool force);
  void SelectCatalogEntry(int index);
  static int CatalogIndexToView(int index);
  int CurrentView() const { return currentView_; }
  int CurrentCatalogIndex() const { return catalogIndex_; }
  void ShowPlayCenterView();
  void ShowWebBrowserView();
  // The catalogue entry a start shows: the web browser when a home page is set, else the
  // library, or the now-playing list while the library holds no song.
  int StartCatalogEntry() const;
  // The companion recording program lies in the program folder.
  static bool RecorderExists();
  // Playback stops; the song (none: only the program) goes to the companion recording
  // program, started when it does not run. False when its program file is missing, it did
  // not answer, or another hand-over is running.
  bool SendToRecorder(TVynSongItem *song);
  // The companion was reached: the paths block (the download folder in its three slots)
  // goes to it before the song block.
  static void SendRecorderPaths(TVynTransmitAdapter *adapter);

  // The centre windows its composition root made and owns.
  const TZydCentreWindows &Centres() const { return centres_; }
  // The library loader's window, the page of the library views; nullptr when it is gone.
  TfmLocalManager *LibraryWindow() const;
  // The page the module panel shows.
  QWidget *ShownPage() const;

  // The web-links object (lyric, ring-tone and web searches of a song): its pages open in
  // the browser (OpenWebPage, the browser opens the address in a new page).
  TVynMediaFunctionEx *WebLinks() const { return webLinks_.get(); }
  void OpenWebPage(const QString &url);
  // The browser's lyric request and the lyric commands: the web-links object searches the
  // lyric of the song (no album); its page opens in the browser.
  void SearchLyricForSong(const QString &title, const QString &artist);
  // The search box and its commands, the keyword actions of pages and other windows.
  TZydSearchBox &SearchBox() const { return *searchBox_; }
  // The sync window and the options dialog, made when first asked for (ZydComposition.h).
  TfmSyncCenter &SyncCentre();
  TfmOptions &OptionsDialog();

  // The title (and the tray's hint) names the song that plays, or the download speed;
  // the caption alone when neither is there.
  void UpdateTitle();
  // The total speed of the running downloads ("2MB/s", "1024KB/s"; empty when none runs),
  // shown in the title with the download centre's "Downloading".
  void UpdateTotalDownloadSpeed();
  QString TotalDownloadSpeedText() const { return totalSpeedText_; }
  void ApplyOptions();
  void SearchEnginesUpgraded();
  void ApplyCatalogLayout();
  void SaveFormState();

  // The catalogue left of the module panel (ZydCatalog.h).
  TZydCatalog &Catalog() const { return *catalog_; }
  // The now-playing strip under the search box (shell/nowplaying/VynPlayStrip.h).
  TVynPlayStrip &PlayStrip() const { return *strip_; }
  // A lyric search of the playing song shows in the now-playing window: a tray notice says
  // so unless the now-playing entry of the catalogue is current.
  void ShowLyricHint();
  // The help links open the global resource form's address (TfmGlobalResource::HelpAddress)
  // with the desktop's handler.
  void actVisitHomepageExecute();
  void actVisitSupportExecute();
  void actVisitOnlineHelpExecute();

  // The cache-mode menu: an item selects its mode in the browser's list and runs the
  // list's change handler; the menu follows the list after every change of the settings.
  void CacheUserModeMenuItemClick(int tag);
  void RefreshCacheMenu();
  // The browser's cache-mode list changed to Mode: the options dialog loads the settings,
  // applies the preset of Mode and writes its direct-play page back; every window applies
  // the settings, the media settings are saved and the menu checks the mode.
  void CacheUserModeChanged(int mode);

  // Asks the now-playing window to add local files; when some were added, view 0.
  void actAddLocalSongsToNowPlayingsExecute();

  // The options command: the search stops, the library's threads pause while the dialog
  // runs, and after OK every window applies the options.
  void actShowOptionsExecute();
  // The tips of the day (made once) with "ShowTipsOfDay" as their start-up box; a changed
  // answer is stored and the media settings saved.
  void actShowTipsOfDayExecute();
  // The about box, made for one showing.
  void actAboutExecute();
  QDialog *TipsDialog() const;

  // The quit command: asks when the prompt setting says so, then ends the program.
  void actQuitExecute();
  void actShowMainWindowExecute();
  void ReShowWindow();
  void actShowMiniPlayerExecute();
  void actResetMiniPlayerPosExecute();
  void actRescanMyComptuerExecute();
  // The window went to the tray (or, without one, out of sight): the mini player shows when
  // it is wanted, and always where no tray is, since it is then the one way back; the notice
  // of where the program went.
  void TrayMinimized();
  void TrayRestored();
  // The mini player went out of sight (its hide command, its close): without a tray, a
  // hidden or minimised main window comes back, so the program never leaves the screen.
  void MiniPlayerHidden();
  // The session ends (or SIGTERM, SIGINT): terminating, saved and shut down once. Asked
  // while the start shows a warning (before the message loop runs), the warning closes and
  // the stop follows as soon as the start is through.
  void EndSession();
  // Saves the window's state, hides every window, then shuts everything down (once); every
  // call ends the message loop.
  void SaveAndShutdown();
  bool ShutdownDone() const { return shutdownDone_; }

  // The start-up timer's check: kStartupDelay ms of the core's clock after it was
  // enabled, it disables itself and runs the last start-up steps.
  void tmStartupTimer();
  bool StartupPending() const { return startupPending_; }
  bool StartedHidden() const { return startedHidden_; }

  TUltraTextStore *Lang() const { return lang_; }
  TUltraTrayIcon *TrayIcon() const { return tray_; }
  quint64 DownloaderTarget() const;

protected:
  // The wheel over the module panel goes to the library window first while a library
  // entry of the catalogue is current; the catalogue's cursor follows the mouse.
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // Its controls; tests find them by their object names (the member's name, an item of
  // an array with its index appended).
  QMenu *miHelp; // the help links: the product's home page, support and online help
  QAction *actVisitHomepage, *actVisitSupport, *actVisitOnlineHelp;
  QToolButton *spMainTitleButtons0;
  QWidget *pnlWebGetter;
  QLabel *gvMySongs;
  QStackedWidget *fpModule;
  QTimer *tmStartup;
  QMenu *mmMain, *pmCatalogList, *pmTrayIcon, *miCacheUserMode;
  QAction *actQuit, *actShowMainWindow, *actShowCatalog, *actHideCatalog, *actRecorder,
      *actShowMiniPlayer, *actResetMiniPlayerPos, *actRescanMyComptuer,
      *actAddLocalSongsToNowPlayings, *actShowOptions, *actShowTipsOfDay, *actAbout;
  QAction *miCacheUserModes[4] = {};
  // The view items of views 0, 1, 2, 4, 5, 6, 7 in the main menu and the catalogue menu.
  QAction *miSwitchTo[8] = {}, *miQuickSwitchTo[8] = {};
  QActionGroup *group14, *group16;

  void BuildFrame();
  void BuildMenus();
  // The options, tips and about commands in the main menu, and their texts.
  void BuildHelpCommands();
  void ApplyHelpTexts();
  void BuildHelpLinks();
  void ApplyTexts();
  // The centre windows, made by the composition root, then the last steps of the start.
  void CreateCentreWindows();
  void FinishCreate();
  void RestoreBounds();
  void Shutdown();
  void CheckView(int view);
  void Host(QWidget *form, bool force);
  void UpdateShowMainWindowCaption();
  // The queue plays an entry (paused too); not a stopped queue that only remembers one.
  bool SongPlays() const;
  void ShowMinimizeNotice();
  QString Text(const QString &key) const;
  bool FormMouseWheel(const QPoint &globalPos, int wheelDelta);
  void ApplyBrowserSettings();
  void StartBrowserHome();
  // The start's view, shown with force; the browser's home page opens when it is that view.
  void ShowStartView();

  // Before everything: it makes and owns the centre windows (centres_).
  std::unique_ptr<TZydComposition> composition_;
  TZydCentreWindows &centres_;
  TUltraTextStore *lang_;
  TZydSearchBox *searchBox_;
  TVynPlayStrip *strip_;
  TZydCatalog *catalog_;
  TUltraTrayIcon *tray_;
  std::unique_ptr<TUltraRegIniFile> settingsStore_;
  std::unique_ptr<TUltraFormState> formState_;
  std::unique_ptr<Platform::MessageTarget> reShowTarget_, downloaderTarget_;
  bool stateSaved_ = false, shutdownDone_ = false, startedHidden_ = false;
  // Set while the constructor runs; a stop asked meanwhile waits for its end.
  bool starting_ = true, stopAsked_ = false;
  bool browserPending_ = true, boundsRestored_ = false, startupPending_ = false;
  qint64 startupTick_ = 0, titleTick_ = 0;
  int catalogIndex_ = -1, currentView_ = -1, titlePhase_ = 0;
  QString baseTitle_, totalSpeedText_;
  std::unique_ptr<TVynMediaFunctionEx> webLinks_;
  TZydServices &services_;
  QPointer<QDialog> tips_;
};
