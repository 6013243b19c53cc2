#pragma once

// The program's main window and the owner of its life. From top to bottom: the search box,
// the now-playing strip (TVynPlayStrip, its own widget), the catalogue on the left
// (TZydCatalog, its own panel) and the module panel fpModule, a stacked panel that shows
// one centre window at a time. A centre window is added to the panel once and never moved
// out of it again (a web view or a native video window breaks when it changes parent).
//
// It makes every centre window once, in a fixed order, and owns them (Centres(); the sync
// window and the options dialog are made when first opened), hands each the services and
// what it asks of the main window (one host object per service), finishes the start-up on
// its timer, keeps the tray icon,
// hides to the tray when closed, and ends the program through SaveAndShutdown: every save
// in a fixed order, each in its own guard so that a failing step keeps no later save from
// running; then the message loop ends and the main block ends the process.
//
// Messages come through three message targets: "ProgramReShowWindow" (through the
// single-instance socket: ReShowTarget), "ZydDownloader_DeleteDownloadingItem" (the
// finished job's identifier) and "ZydPlayer_PlayMusicCenterPlaylist".
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "shell/main/CentreWindows.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QRadioButton;
class QStackedWidget;
class QTimer;
class TZydServices;
struct TZydMainWindowHosts;
class QToolButton;
class QWebEngineProfile;
class TUltraFormState;
class TUltraRegIniFile;
class TUltraTextStore;
class TUltraTrayIcon;
class TVynKeywordListModel;
class TVynPlayStrip;
class TZydCatalog;
class TVynDownloadedSongData;
class TVynMediaFunctionEx;
class TVynTransmitAdapter;
class TVynWebLinksManager;
class TVynSongItem;
class TfmLocalManager;
namespace Platform {
class MessageTarget;
}

// Where the main window's web browser keeps its pages: Profile (nullptr: the program's own);
// HomeUrl, when set, is the home address (empty: none) in place of the music home page.
struct TZydBrowserSetup {
  QWebEngineProfile *Profile = nullptr;
  std::optional<QString> HomeUrl;
};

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
  // to the centre windows. Arguments: the program's arguments without its name (the "-s"
  // switch starts hidden).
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
  // Playback stops; the song (none: only the program) is handed to the companion recording
  // program, started when it does not run. False when its program file is missing, it did
  // not answer, or another hand-over is running.
  bool SendToRecorder(TVynSongItem *song);
  // The companion was reached: the paths block (the download folder in its three slots)
  // goes to it before the song block.
  static void SendRecorderPaths(TVynTransmitAdapter *adapter);

  // The centre windows it made and owns.
  const TZydCentreWindows &Centres() const { return centres_; }
  // The library loader's window, the page of the library views; nullptr when it is gone.
  TfmLocalManager *LibraryWindow() const;

  // The web-links object (song title, artist and album; lyric, ring-tone and web
  // searches): the pages it opens go to the browser (OpenWebPage).
  TVynMediaFunctionEx *WebLinks() const { return webLinks_.get(); }
  // The web-links object's open-address event: the browser, made when missing, opens the
  // address in a new page.
  void OpenWebPage(const QString &url);
  // The browser's lyric request and the lyric commands: the web-links object searches the
  // lyric of the song (no album); its page opens in the browser.
  void SearchLyricForSong(const QString &title, const QString &artist);
  // A keyword with an action (0 search, 1 play at once) from a page, the mini player or
  // the search-and-download window. The keyword is cleaned (an empty one ends it), every
  // centre window is made and the search box takes it; then the search runs, or the keyword
  // is queued as an online song unless it is already queued or downloaded.
  void DoKeywordAction(const QString &keyword, int action, bool quiet);
  // The songs of a page's own-scheme link: copies of both lists are kept and
  // "ZydPlayer_PlayMusicCenterPlaylist" is posted. On the message the user is asked whether
  // to queue the songs (the question and the notice name the first 15, each title and
  // artist cut to 60 characters, and how many more there are); on Yes they are queued from the
  // last to the first (songs already queued or downloaded are queued from there), the queue
  // is saved, one notice names them, and the entry obtained first plays.
  void PlayMusicCentrePlaylist(const QStringList &titles, const QStringList &artists);

  // ---- the search box's commands ----
  // Search: an empty box shows the balloon at the box; a keyword already queued or
  // downloaded is played from there; otherwise the search centre searches it and the
  // search-and-download window shows the results.
  void actSearchSongExecute();
  void actSearchTrulyExecute();
  void actSearchLyricExecute();
  void actSearchRingExecute();
  void actPlayNowExecute();
  void actDownloadNowExecute();
  void actGlobalDownloadExecute();
  // The search mode (0 one song, 1 a batch): the mode's two items in pmSearchMore are
  // checked after it; nothing else reads it.
  void SetSearchMode(int mode);
  int SearchMode() const { return searchMode_; }
  // A history item was chosen: Shift the lyric search, Ctrl the exact search, else the
  // search (the modifier keys from UltraInput).
  void cbSearchSongSelect();
  // True when the keyword is queued, being downloaded or downloaded ("ExistSongsChecked"
  // on). Unless Quiet the user is told, and a queued song plays, a downloaded one is queued
  // and plays.
  bool CheckExistingSong(const QString &keyword, bool quiet);
  // With no search engine, a queue entry of Keyword that still waits for its links never
  // gets them: a search of it goes on, and the search window says why.
  bool WaitsWithoutEngine(const QString &keyword);
  // The kind of the next search (0 songs, 1 music videos, 2 accompaniments): the radio
  // buttons and the search centre follow.
  void SetSearchSongType(int type);
  int SearchSongType() const { return searchSongType_; }
  // The search centre's code of a kind: 0 to 1, 1 to 2, 2 to 3, any other to 0.
  static int SearchTypeCode(int type);
  // The search centre's keyword changed: the search box shows it.
  void SetSearchSong();
  // The ring-tone search of the song; false, after the notice, when no ring-tone site is set.
  bool SearchRing(const QString &title, const QString &artist);
  // Whether the background link search has an engine; without one the search window's
  // no-engine notice shows.
  bool EnginesReady();
  TVynKeywordListModel *SearchKeys() const { return searchKeys_; }
  // The play queue finished caching a song: the download centre copies the cached file
  // into the download folder; its new path, empty when nothing was copied.
  QString SendSongToDownloadFolder(const TVynDownloadedSongData &song);
  // The search results view: the search-and-download window shows the keyword of its
  // search (the search box's text before the first).
  void ShowSearchResults();

  // The device sync window, made when the user first opens it (its view): over the queue
  // and the finished downloads.
  TfmSyncCenter &SyncCentre();
  // The options dialog, made when first asked for (after the sync window) and kept: the
  // folder history, the songs manager and the main window handed in, then Init.
  TfmOptions &OptionsDialog();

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
  // A double click on the songs' kind button opens the format menu at the mouse; its "all
  // formats" item sets the search manager's format filter to its tag (0).
  void SearchMusicMimeTypeClick(int tag);
  // The help links open the global resource form's address (TfmGlobalResource::HelpAddress)
  // with the desktop's handler.
  void actVisitHomepageExecute();
  void actVisitSupportExecute();
  void actVisitOnlineHelpExecute();

  // The cache-mode menu: an item selects its mode in the browser's list and runs the
  // list's change handler; the menu follows the list after every change of the settings.
  void CacheUserModeMenuItemClick(int tag);
  void RefreshCacheMenu();
  // The browser's cache-mode list changed to Mode: the options dialog (made once, kept)
  // loads the settings, applies the preset of Mode and writes its direct-play page back;
  // every window applies the settings, the media settings are saved and the menu checks
  // the mode.
  void CacheUserModeChanged(int mode);

  // The search box's history: loaded with the preset keywords at start-up; another box
  // can be filled from it; the options dialog clears it.
  void LoadSearchHistory();
  void FillFromSearchHistory(QComboBox *box) const;
  void ClearSearchHistory();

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
  void TrayMinimized();
  void TrayRestored();
  // The session ends (or SIGTERM, SIGINT): terminating, saved and shut down once.
  void EndSession();
  // Saves the window's state, then shuts everything down (once) and ends the message
  // loop.
  void SaveAndShutdown();
  bool ShutdownDone() const { return shutdownDone_; }

  // The start-up timer's check: once kStartupDelay ms of the core's clock have passed
  // since it was enabled, it disables itself and runs the last start-up steps.
  void tmStartupTimer();
  bool StartupPending() const { return startupPending_; }
  bool StartedHidden() const { return startedHidden_; }

  TUltraTextStore *Lang() const { return lang_; }
  TUltraTrayIcon *TrayIcon() const { return tray_; }
  quint64 DownloaderTarget() const;
  quint64 MusicCenterTarget() const;

  QComboBox *cbSearchSong;
  // Beside the search box: the search button and the button that opens pmSearchMore (play
  // now, download now, the exact, lyric and ring-tone searches, download the chosen
  // result, the search mode).
  QToolButton *btnSearch, *btnSearchMore;
  QMenu *pmSearchMore;
  QAction *actSearchSong, *actSearchTruly, *actSearchLyric, *actSearchRing, *actPlayNow,
      *actDownloadNow, *actGlobalDownload, *actSwitchToAloneSearch, *actSwitchToBatchSearch;
  // The songs' kind button's format menu.
  QMenu *pmSearchMusicMimeType;
  QAction *miSearchMusicMimeAll, *miSearchMusicMimeMP3, *miSearchMusicMimeWMA;
  QRadioButton *rbSearchSongMP3, *rbSearchSongMV, *rbSearchSongAccompaniment;
  // The help links: the product's home page, support and online help.
  QMenu *miHelp;
  QAction *actVisitHomepage, *actVisitSupport, *actVisitOnlineHelp;
  QToolButton *spMainTitleButtons0;
  QWidget *pnlWebGetter;
  QLabel *gvMySongs;
  QStackedWidget *fpModule;
  QTimer *tmStartup;
  QMenu *mmMain, *pmCatalogList, *pmTrayIcon;
  QAction *actQuit, *actShowMainWindow, *actShowCatalog, *actHideCatalog;
  QAction *actRecorder;
  QAction *actShowMiniPlayer, *actResetMiniPlayerPos, *actRescanMyComptuer;
  QAction *actAddLocalSongsToNowPlayings;
  QAction *actShowOptions, *actShowTipsOfDay, *actAbout;
  QMenu *miCacheUserMode;
  QAction *miCacheUserModes[4] = {};
  // The view items of views 0, 1, 2, 4, 5, 6, 7 in the main menu and the catalogue menu.
  QAction *miSwitchTo[8] = {};
  QAction *miQuickSwitchTo[8] = {};
  QActionGroup *group14, *group16;

protected:
  // The wheel over the module panel goes to the library window first while a library
  // entry of the catalogue is current; the catalogue's cursor follows the mouse.
  bool eventFilter(QObject *watched, QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void BuildFrame();
  void BuildMenus();
  // The options, tips and about commands in the main menu, and their texts.
  void BuildHelpCommands();
  void ApplyHelpTexts();
  // The search button, pmSearchMore with its button, the format menu of the songs' kind.
  void BuildSearchCommands();
  void ApplySearchTexts();
  void BuildHelpLinks();
  void ApplyTexts();
  // The centre windows, each once, in a fixed order (CentreWindows.h).
  void CreateCentreWindows();
  void MakeDispatchWindow();
  // The loader makes the library window and loads the library.
  void MakeLibraryLoader();
  // The browser, through the installed web windows; none without them.
  void MakeWebBrowser();
  // The services' downloads start: their job list and target-folder history are read, the
  // main window is their library and shows their total speed.
  void StartDownloads();
  // Tells the user, once, that a damaged list file was kept aside as SetAside (the text of
  // Key names it); nothing when SetAside is empty.
  void TellFileSetAside(const QString &key, const QString &setAside);
  void MakeDownloadCenter();
  void MakeDownloadSelector();
  void MakeSearchCenter();
  void MakePlayCenter();
  void MakeMiniPlayer();
  void MakeVideoCenter();
  void FinishCreate();
  void RestoreBounds();
  void Shutdown();
  void ShowInputBalloon(TUltraBalloonPosition position);
  void RefillSearchBoxes();
  void CheckView(int view);
  void Host(QWidget *form, bool force);
  void UpdateShowMainWindowCaption();
  void ShowMinimizeNotice();
  QString Text(const QString &key) const;
  // A tray notice with the application title.
  static void TrayNotice(const QString &text);
  bool FormMouseWheel(const QPoint &globalPos, int wheelDelta);
  void MusicCenterPlaylistMessage();
  void ApplyBrowserSettings();
  void StartBrowserHome();
  // The start's view, shown with force; the browser's home page opens when it is that view.
  void ShowStartView();

  // Before everything the windows are handed.
  std::unique_ptr<TZydMainWindowHosts> hosts_;
  TZydCentreWindows centres_;
  TUltraTextStore *lang_;
  TVynPlayStrip *strip_;
  TZydCatalog *catalog_;
  TUltraTrayIcon *tray_;
  std::unique_ptr<TUltraRegIniFile> settingsStore_;
  std::unique_ptr<TUltraFormState> formState_;
  std::unique_ptr<Platform::MessageTarget> reShowTarget_, downloaderTarget_, musicCenterTarget_;
  bool stateSaved_ = false;
  bool shutdownDone_ = false;
  bool startedHidden_ = false;
  bool browserPending_ = true;
  bool boundsRestored_ = false;
  bool startupPending_ = false;
  qint64 startupTick_ = 0;
  int catalogIndex_ = -1;
  int currentView_ = -1;
  QString baseTitle_;
  QString totalSpeedText_;
  int titlePhase_ = 0;
  qint64 titleTick_ = 0;
  TVynKeywordListModel *searchKeys_;
  std::unique_ptr<TVynMediaFunctionEx> webLinks_;
  std::unique_ptr<TVynWebLinksManager> linksManager_;
  TZydServices &services_;
  TBrowserSetup browserSetup_;
  // The home address the browser opens (empty: none).
  QString BrowserHome() const;
  // The lists of a music-centre playlist between PlayMusicCentrePlaylist and its message.
  QStringList musicTitles_, musicArtists_;
  int searchSongType_ = 0;
  int searchMode_ = 0;
  quint32 musicCenterMsg_ = 0;
  QPointer<QDialog> tips_;
};
