#pragma once

// The library window: the user's own songs, one catalogue kind at a time. One paint box
// holds the list browser (every kind but the artists, one presenter per kind) and the
// artists browser; exactly one of them shows. Above them stand the toolbar and the
// quick-seek bar of initial letters; a hidden status bar holds the song count and the
// prompt.
//
// Made once by the library loader, which builds the browsers, attaches the songs manager
// and shows the initial view. The window turns the library's notifications into
// throttled repaints:
//   - a file inserted by a scan or an import is posted to the window's own message target
//     (at most once per InsertPostInterval), as its SongId, and looked up again when the
//     message arrives; a song deleted meanwhile shows nothing. Its arrival shows the file
//     in the prompt and the scan strip (TfmScanInfo) and refreshes the browser at most once
//     per RefreshInterval;
//   - a library refresh notice refreshes the browser at most once per RefreshInterval; a
//     notice that the interval held back is made up by one refresh when the interval ends;
//   - the local manager's scan-finished event and the scan frame's folder event may fire on
//     the scan thread: their handlers only post to the window's target, and the window acts
//     when the message arrives (the folder event keeps the latest path and posts only when
//     none is pending). The songs manager's events come on the UI thread;
//   - edits that change the library in the middle of a repaint post a deferred refresh.
// Every interval reads the core's clock (UltraTickCount). UI thread only.

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/Platform/Messages.h"
#include "library/model/VynMediaCenterTypes.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class TfmScanInfo;
class TfmScanWizard;
class TCustomLayer32;
class TImage32;
class TSkinScrollBar;
class TUltraPanel;
class TUltraTextStore;
class TUltraTransButton;
class TVynArtistsBrowser;
class TVynLocalManager;
class TVynMediaBrowserPlusShow;
class TVynMediaCenter;
class TVynMediaManager;
class TVynMediaStandardItem;
class TVynMyHabitsItemsObject;
class TUltraListShowSelectedItemObject;
class TVynSongItem;
class TVynSongsManager;
class TVynWindowsFaceManager;

// An interval of the core's clock and the tick of the last action (none yet: the first
// action always passes).
struct TVynThrottle {
  qint64 Interval;
  std::optional<qint64> Last;
  // At least (Strict: more than) Interval ms since the last action, or none yet.
  bool Due(qint64 now, bool strict) const {
    return !Last || (strict ? now - *Last > Interval : now - *Last >= Interval);
  }
  // The ms left until Due(now, false).
  qint64 Remaining(qint64 now) const { return Last ? qMax<qint64>(0, *Last + Interval - now) : 0; }
};

// The quick-seek menu: a popup of entries in columns of at most RowLimit rows, filled
// column by column in catalogue order. A click on an entry selects its catalogue row.
class TQuickSeekPopup : public QWidget {
  Q_OBJECT
public:
  explicit TQuickSeekPopup(QWidget *parent = nullptr);
  void Clear();
  // Title: the entry's caption; Index: its catalogue index.
  void AddEntry(const QString &title, int index);
  int EntryCount() const { return int(entries_.size()); }
  int RowLimit = 20;
  // Columns of the entries added, each the list of its captions.
  QList<QStringList> Columns() const;
  // The entry button of a catalogue index; nullptr when there is none.
  QToolButton *EntryOf(int index) const;
  std::function<void(int index)> OnSelect;
  // The picture every entry shows beside its caption (none: captions alone).
  QIcon Picture;
  int ShowCount = 0; // how often the menu popped up

  void PopupAt(const QPoint &globalPos);

private:
  std::vector<QToolButton *> entries_;
};

class TfmLocalManager : public QWidget {
  Q_OBJECT
public:
  static constexpr int kQuickSeekButtonCount = 27;
  static constexpr qint64 kInsertPostInterval = 4000;
  static constexpr qint64 kRefreshInterval = 3000;
  static constexpr qint64 kScanPathInterval = 2000;
  static constexpr qint64 kScanInfoHideDelay = 5000;
  // Search results repaint the list at most this often (and once at the end).
  static constexpr qint64 kSearchRepaintInterval = 250;
  static constexpr int kTimerInterval = 500;
  static constexpr quint32 kDeferredRefreshMsg = 0x0400 + 0x300D;
  static constexpr quint32 kDeferredArtistMenuMsg = 0x0400 + 0x300F;

  explicit TfmLocalManager(QWidget *parent = nullptr);
  ~TfmLocalManager() override;

  // ---- what the loader and the main window call ----

  // Creates both browsers as layers of the paint box.
  void BuildBrowsers();
  // Stores the references and wires the library's events to the window; nothing for nil.
  void AttachSongsManager(TVynSongsManager *songsMan);
  // The folders view with its first row selected, the catalogue list menu, and the record
  // command shown when the companion recording program is present.
  void ShowInitialView();
  // ShowInitialView in two steps: the kind, menu and record command, which read no library
  // group; then the view of the current kind with its first row selected, which reads the
  // groups it shows (after the library's load, so they are read once).
  void PrepareInitialView();
  void ShowFirstView();
  // Stops the strip's auto-hide timer and closes the strip.
  void HideScanInfo();
  // The scan strip (a window of its own, made when missing), shown, its auto-hide timer
  // running.
  TfmScanInfo &OpenScanInfo();
  // The scan strip and the scan wizard while they exist (the wizard is made on the first
  // rescan command and kept); nullptr otherwise.
  TfmScanInfo *ScanInfo() const;
  TfmScanWizard *ScanWizard() const;
  void ShowCatalogKind(TVynMediaGroupType kind);
  void SelectCatalogItem(int index);
  // The wheel turned with the cursor inside the active browser scrolls it (true);
  // elsewhere nothing happens (false).
  bool DoMouseWheel(int wheelSteps);
  // Mode 0: the kind's root title; mode 1: its item count (the root title for the three
  // extra media kinds).
  QString GetCatalogTitle(TVynMediaGroupType kind, int mode) const;
  // Appends the selected songs of the active browser that List does not hold yet; true
  // when one was added, false for nil and for an empty selection.
  bool GetSelectedSongs(std::vector<TVynSongItem *> *list);
  // Resizes and repaints the active browser, then the quick-seek bar.
  void RefreshBrowser();
  // The quick-seek bar, then the active browser.
  void RefreshAll();
  // The artists browser cleared, both browsers laid out again.
  void ResetBrowsers();
  std::function<void(TfmLocalManager *sender)> OnBrowserRefreshed;
  // After every ShowCatalogKind, whoever asked for it.
  std::function<void(TfmLocalManager *sender)> OnCatalogKindShown;

  // ---- the view ----

  TVynMediaGroupType CurrentKind() const { return currentKind_; }
  TVynMediaBrowserPlusShow *ListShow() const { return listShow_; }
  TVynArtistsBrowser *ArtistsBrowser() const { return artistsBrowser_; }
  TCustomLayer32 *ActiveBrowser() const;
  // The presenter of a kind in the list browser; -1 for the artists.
  static int PresenterIndexOf(TVynMediaGroupType kind);
  // The key of the kind's seek title.
  static QString SeekTitleKeyOf(TVynMediaGroupType kind);
  static QString RootTitleKeyOf(TVynMediaGroupType kind);
  // My videos, my accompaniments and my created songs: one flat list of song rows each.
  static bool IsExtraMediaKind(TVynMediaGroupType kind);
  int BrowserRefreshCount() const { return browserRefreshes_; }
  int RefreshAllCount() const { return allRefreshes_; }

  // ---- quick seek ----

  void BuildQuickSeekBar();
  void UpdateQuickSeekBar();
  // The upper-cased initial of a title: a GB2312 ideograph's pinyin initial (NUL outside
  // the table), else the first character.
  static QChar InitialOf(const QString &title);
  // The button of an initial: 1 to 26 for the letters (26 for every initial above "Z"), 0
  // for every other.
  static int QuickSeekButtonOf(QChar initial);
  void QuickSeekButtonClick(int index);
  void PopupQuickSeekMenu(QChar letter);
  QPoint QuickSeekPopupPoint;
  // The hover auto-click, every kTimerInterval ms.
  void AutoQuickSeekTick();
  bool QuickSeekHovering() const { return quickSeekHovering_; }

  // ---- the search box ----

  // The history of search words: section "LocalSearchHistories" of the options file,
  // "Count" and "Item0".."Item<Count-1>". Loaded at creation, saved at destruction.
  void LoadSearchHistory();
  void SaveSearchHistory();
  // Appends Text unless it is empty or the history holds it ignoring case.
  void AddSearchHistory(const QString &text);
  // The first entry equal to Text ignoring case; -1 when none is.
  int IndexOfSearchHistory(const QString &text) const;
  // The local search of the box's text; an empty box clears the results in place.
  void SearchLocalSongs();
  // When the search's album groups no longer match its songs' albums (an edit moved songs
  // to another album, or an album went), the same search runs again, so its songs are
  // grouped as they stand now. Checked at each library refresh notice in the search view
  // and whenever the search view is shown.
  void RegroupSearchResults();
  // The box's text, else the focused song's "title+artist", else the program's name, to the
  // songs manager's web search. With no web search address set, a notice at the search box
  // says so and the view stays.
  void OnlineSearch();
  // The notice of the web search at the search box; nullptr before the first.
  TUltraBalloonHint *SearchNotice() const { return searchNotice_.get(); }
  // The focused song of the active browser; nullptr on a catalogue row or without one.
  TVynSongItem *FocusedSong() const;
  // How often the list browser was repainted for the search's results: after a sixth new
  // result when kSearchRepaintInterval has passed since the last repaint, and at the end.
  int SearchRepaintCount() const { return searchRepaints_; }
  static constexpr int kSearchRepaintEvery = 6;

  // ---- the selection every command acts on ----

  // Artists view: the artists browser's selected-songs list; other views: the selected
  // rows' songs (catalogue rows skipped), in selection order, without repeats.
  std::vector<TVynSongItem *> SelectedSongList();
  // Artists view: the entries of the selected-songs list; other views: the selected rows.
  int SelectedCount();
  // Search view 0; artists view the selected artist's index (-1 without one); other views
  // the list browser's current catalogue row (-1 without one).
  int CurrentCatalogRow() const;
  // Exactly one row is selected, and it is a catalogue row (no song row of any level).
  bool SingleCatalogRowSelected() const;
  // The group an extra media view shows; nullptr in every other view.
  TVynMediaStandardItem *ShownMediaGroup() const;

  // ---- commands ----

  // Adds the selected song rows (and, in the habits view, the artists of selected
  // top-artists entries) to the now-playing list; the first index of 0 or more, else -1.
  int AddSelectedToNowPlaying();
  // The artists of the selected top-artists entries; the first index of 0 or more, else -1.
  int AddSelectedTopArtists();
  // The playlist title question: Default, or the first free title, proposed. False when
  // cancelled.
  bool AskPlaylistTitle(const QString &defaultTitle, QString &title);
  // Every selected song rated 2 x Tag (0 .. 10).
  void RateSelected(int tag);
  // Renames the song's file on disk, then its library entry, keeping the extension. A name
  // that is not one plain file-name component, or a rename the disk refuses (an existing
  // file included), changes nothing; the user is told why. True when renamed.
  bool RenameSongFile(TVynSongItem *song, const QString &newName);
  // The playlist of a catalogue row deleted after the question.
  void DeletePlaylist(int row);
  // The album cover's picture dialog and the song's play command of a double click in the
  // artists browser.
  void ArtistsBrowserDblClick();

  // ---- popup menus ----

  // The list browser's popup for its selection, its entries set for the view: pmListBrowser
  // when the selection holds a song (or, in the habits view, any entry), else
  // pmListCatalog; nullptr in the artists view.
  QMenu *ChoosePopupMenu();
  // Each menu holds entries of its own for the window's actions (objectName the action's
  // name): the menus show and hide their entries, never the actions, so the keys and the
  // toolbar do not follow whatever menu showed last. nullptr when the menu has no such
  // entry.
  QAction *MenuEntry(QMenu *menu, const QString &name) const;
  // The artists browser's song menu, at each opening: every entry, but the online-song
  // entries only for a song not yet downloaded.
  void UpdateSongMenu();
  void UpdateListMenu();
  void UpdateCatalogMenu();
  // A selected row is a song row, or, in the habits view, an entry of a habit list.
  bool SelectionHasSongs();
  // The keys of the rename captions of a kind.
  static QString RenameFileKeyOf(TVynMediaGroupType kind);
  static QString RenameCatalogKeyOf(TVynMediaGroupType kind);
  // The habit list whose entry a list row is (habits view only); nullptr otherwise.
  TVynMyHabitsItemsObject *HabitListOf(const TUltraListShowSelectedItemObject &row) const;
  // The send-to submenus of the device actions (they stay hidden).
  QMenu *siSendSelected, *siSendAll, *siSendAlbum;

  // ---- notifications ----

  // Follows the songs manager's InsertLocalFile: shows the song's name; answers -1.
  int InsertLocalFile(TVynSongItem *song);
  // The inserted-file message: the song of SongId, when it still exists.
  void ShowInsertedFile(qint32 songId);
  // The library refresh notice.
  void RefreshMediaBrowser();
  // The refresh the throttle held back, when its interval has ended.
  void RefreshMakeUpTick();
  void ScanDone();
  void ScanFolder(const QString &path);
  // The strip's auto-hide, every kTimerInterval ms while a strip shows.
  void ScanInfoAutoHideTick();
  Platform::TargetId Target() const { return target_->Id(); }
  quint32 InsertFileMessage() const { return insertFileMsg_; }

  TUltraTextStore *slMain;
  QStackedWidget *pcViews;
  QWidget *tsMusic;
  QWidget *pnlToolbar;
  QToolButton *btnSelectLibraries, *btnImport, *btnPlayNow, *btnCreateMySong;
  QLabel *lbSearch;
  QComboBox *cbSearch;
  TUltraTransButton *btnRating, *btnFunctions;
  QWidget *pnlQuickSeekBar;
  QLabel *lbSeekTitle;
  std::vector<QToolButton *> QuickSeekButtons;
  TUltraPanel *pnlMediaBrowser;
  TSkinScrollBar *sbMediaBrowser;
  TImage32 *paintMediaBrowser;
  QWidget *pnlStatusBar;
  QLabel *lbSongCount, *lbPrompt;
  QMenu *pmListBrowser, *pmListCatalog, *pmSong, *pmArtists, *pmAlbums, *pmFunctions,
      *pmCatalogList, *pmRating;
  QMenu *siSongRating, *siBrowserRating, *siSaveSongsToPlaylists;
  TQuickSeekPopup *pmQuickSeek;
  TImageList ilCatalog, ilBrowser;
  // The quick-seek menu's entry picture.
  TImageList ilQuickSeek;
  QTimer *tmAutoSearchLocalSongs, *tmAutoQuickSeek, *tmScanInfoAutoHide, *tmRefreshMakeUp;
  // The actions, by name ("actPlayNow").
  QAction *Action(const QString &name) const;

  TVynThrottle InsertPost{kInsertPostInterval, {}};
  TVynThrottle Refresh{kRefreshInterval, {}};
  TVynThrottle ScanPath{kScanPathInterval, {}};
  TVynThrottle ScanInfoHide{kScanInfoHideDelay, {}};
  TVynThrottle SearchRepaint{kSearchRepaintInterval, {}};

private:
  void BuildToolbar();
  void BuildActionsAndMenus();
  void FillPopupMenus();
  // The commands bound to their actions, one family each.
  void ConnectPlayCommands();
  void ConnectEditCommands();
  void ConnectDeleteCommands();
  void ConnectPlaylistCommands();
  void ConnectFileCommands();
  void ConnectArtistsBrowserMenus();
  void On(const char *action, std::function<void()> handler);
  void Run(const char *action);
  // The now-playing list cleared first when the setting PlayAllPlaylistCleared is on.
  void ClearNowPlayingFirst();
  // The question before deleting the selection: the one song's, with its title, for one
  // selected row (none without a focused song: nothing is asked or deleted), else the
  // question for several songs.
  std::optional<QString> DeleteQuestion();
  void DeleteSongs();
  void DeleteOneSong(TVynSongItem *song);
  void DeleteCatalogItem();
  void SaveSongsAsNewPlaylist();
  void SaveCatalogItemAsNewPlaylist();
  void ShowSongProperties();
  void RenameCatalogItem();
  void RenameSongTitle(TVynSongItem *song);
  void ImportFiles();
  // The lyric of the title in the now-playing window's lyric pane; false, after the notice,
  // when no lyric site is set.
  bool SearchLyricFor(const QString &title);
  // Yes to the confirmation question.
  static bool Confirm(const QString &text);
  static QString Shared(const QString &key);
  // The text with its "%s" (the stored texts' one argument) filled in.
  static QString FillArgument(const QString &text, const QString &argument);
  void ShowMenuEntries(QMenu *menu, bool visible);
  void ShowEntries(QMenu *menu, std::initializer_list<const char *> names, bool visible);
  void AddMenuEntry(QMenu *menu, const QString &name);
  // The entries take their commands' captions, pictures and keys.
  void SyncMenuEntries(QMenu *menu);
  // Every selected list row is an entry of a habit list of type T.
  template <class T> bool AllSelectedIn();
  // Some selected list row is an entry of a habit list of type T.
  template <class T> bool AnySelectedIn();
  void BuildMediaBrowser();
  // The three rating menus from the shared texts and pictures (again after a language
  // change).
  void BuildRatingMenus();
  void LoadImageLists();
  void HandleMessage(Platform::Message &message);
  void RefreshView();
  void ShowExtraMediaGroup();
  void ShowActiveBrowser();
  void BuildCatalogListMenu();
  void PaintBoxResize();
  void PostDeferredRefresh();
  void ShowSongCount();
  // The search box's edits start the type-ahead timer, Enter the web search, a pick from
  // the history the search; losing the focus keeps the word in the history (and searches
  // nothing).
  void ConnectSearchBox();
  void SearchBoxEnter();
  bool eventFilter(QObject *watched, QEvent *event) override;
  void RepaintSearchResults();
  // A new run's results repaint from the first again.
  void ResetSearchRepaints();
  void CloseScanInfo();
  QPointer<TfmScanInfo> scanInfo_;
  QPointer<TfmScanWizard> scanWizard_;
  // The library behind the attached songs manager, looked up anew.
  TVynMediaManager *Library() const;
  QString Text(const QString &key) const;
  // Visit(index, title) for every item of the current kind with a non-empty title, in
  // catalogue order.
  void ForEachCatalogTitle(const std::function<void(int index, const QString &title)> &visit) const;

  TVynSongsManager *songsMan_ = nullptr;
  TVynMediaCenter *mediaCenter_ = nullptr;
  TVynLocalManager *localMan_ = nullptr;
  TVynWindowsFaceManager *faceMan_ = nullptr;
  TVynArtistsBrowser *artistsBrowser_ = nullptr;
  TVynMediaBrowserPlusShow *listShow_ = nullptr;
  TVynMediaGroupType currentKind_ = lstSearch;
  bool quickSeekHovering_ = false;
  int quickSeekHoverIndex_ = -1;
  int searchFoundCount_ = 0;
  int browserRefreshes_ = 0;
  int searchRepaints_ = 0;
  int allRefreshes_ = 0;
  bool refreshPending_ = false;
  std::unique_ptr<Platform::MessageTarget> target_;
  quint32 insertFileMsg_ = 0, scanDoneMsg_ = 0, scanFolderMsg_ = 0;
  // The scan frame's latest folder, shared with the scan thread.
  struct TPendingFolder;
  std::shared_ptr<TPendingFolder> pendingFolder_;
  std::unique_ptr<TUltraBalloonHint> searchNotice_;
};
