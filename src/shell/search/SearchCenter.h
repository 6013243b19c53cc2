#pragma once

// The search centre: the controller of the online song search behind the main window's
// search box. It is never shown. It owns the search timer and the actions and menus of the
// result list; the search front, the result filter and the start of a download from a
// result are the services' search (TZydServices::Search(), app/ZydSearch.h), whose
// ResultFound it shows as rows, and the search support with the play queue's background
// link search (SearchCaches) is the services' too. It drives a result tree and a target-folder
// box that the search-and-download window hands in (ResultTree, TargetFolderBox): the
// tree's cells, images, hints, cursor, clicks and sort order are its handlers
// (SearchResultList.cpp).
//
// Rows hold the identity of an accepted record, never its address: a row's data is its
// place in the active manager's Accepted() plus one (0 for none), valid only while the
// manager's VerifyId is the one the rows were made under. A new search or a clear empties
// the rows; a row without a record shows nothing and compares equal to every row.
//
// What it needs of windows built elsewhere goes through the interfaces below: the main
// window with the search-and-download window and the browser (IVynSearchCenterHost), the
// download centre's status line (IVynSearchStatus, shell/common/VynSearchStatus.h) and the
// batch download chooser (IVynBatchDownloadChooser). Without them those steps do nothing.
// A song tried (Try Play) goes to the services' queue (TZydServices::QueueOnlineSong),
// which the now-playing window follows. Other windows reach it only through the services'
// search: a search they ask for (TZydSearch::SearchAsked) and results added from outside
// (TZydSearch::ResultsChanged).
// Music-video searches go to the P2P client (VynP2PClient) from the posted in-process
// message "SearchCenter_SearchByP2P".
//
// Timing reads UltraTickCount(): the search timer stops the search after
// "StopSearchTimeTickCount" (when "StopSearchTimeCountDownUsed") and ends itself
// kTimerEndSeconds after the start.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraTreeModel.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "app/ZydSearch.h"
#include "shell/common/VynSearchStatus.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QComboBox>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class TUltraTextStore;
class TVynKeywordListModel;
class TVynMediaSettings;
class TVynMultiSearchMan;
class TVynOnlineSongLinkDataItem;
class TVynSearchModules;
class TVynSongSearchCaches;
struct TWebPageFault;
class TVynSongSearchFilterParamData;
class TVynSongSearchFilters;
class TVynSongSearchManager;
class TVynTargetFolderHistoryItem;
class TZydServices;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

// What the search centre asks of the main window, the search-and-download window and the
// web browser.
class IVynSearchCenterHost {
public:
  virtual ~IVynSearchCenterHost() = default;
  // The main window's search box, whose history the centre adds keywords to.
  virtual TVynKeywordListModel *SearchBox() = 0;
  // The search-and-download window shows with the text of the main window's search box.
  virtual void ShowDownloadSelector() = 0;
  virtual void CloseDownloadSelector() = 0;
  // The search-and-download window's radio buttons and menus follow the search kind.
  virtual void SetSearchKind(TVynMediaClassifiedType mediaType) = 0;
  // The ring-tone search and the web browser's lyric search; false when no page opens
  // (no site is set: the notice says so).
  virtual bool SearchRing(const QString &title, const QString &artist) = 0;
  virtual bool SearchLyric(const QString &title, const QString &artist) = 0;
  virtual void ShowWebBrowserView() = 0;
};

// The modal dialog in which the user picks the songs of a batch and their folder. An entry
// carries the centre's tag of its record.
class IVynBatchDownloadChooser {
public:
  virtual ~IVynBatchDownloadChooser() = default;
  virtual void Clear() = 0;
  // The speed column shows what the result list's speed column shows: its title, and each
  // record's Speed text.
  virtual void SetSpeedTitle(const QString &title) = 0;
  virtual void Add(const TVynOnlineSongLinkDataItem &record, int tag, const QString &speed) = 0;
  virtual int Count() const = 0;
  // Shows the dialog; true when it was closed with OK.
  virtual bool Choose() = 0;
  // The tags of the chosen entries, in list order.
  virtual QList<int> ChosenTags() const = 0;
  // The folder box's text, or the download folder setting when the box is empty.
  virtual QString TargetFolder() const = 0;
  // The folder box shows Folder: every batch offers the folder the search window shows.
  virtual void OfferFolder(const QString &folder) = 0;
};

class TfmSearchCenter : public QObject {
public:
  static constexpr int kColumnCount = 14;
  static constexpr int kTimerInterval = 1000;     // ms
  static constexpr int kTimerEndSeconds = 600;    // the timer ends itself
  static constexpr int kDragSourceKind = 3;       // rows dragged from the result list
  static constexpr qint64 kMinFileSize = 1048576; // the filter's size rule, bytes
  enum TColumn {
    colTitle = 0,
    colArtist = 1,
    colAlbum = 2,
    colSourceType = 3,
    colDownload = 4,
    colLyric = 5,
    colRing = 6,
    colTryPlay = 7,
    colSongType = 8,
    colResCount = 9,
    colConnectSpeed = 10,
    colDownloadSpeed = 11,
    colFileSize = 12,
    colSources = 13
  };
  // The pictures of ilMediaFormats: the five format icons, the five link states (state +
  // imConnecting), lyric, ring and try play.
  enum TImage { imConnecting = 5, imSearchLyric = 10, imSongRing = 11, imTryPlay = 12 };

  // Services: the owner of the search and the search support (not owned; they outlive the
  // centre). The centre's end stops and frees the services' search front.
  explicit TfmSearchCenter(TZydServices &services, QObject *parent = nullptr);
  ~TfmSearchCenter() override;

  // The windows the centre calls; none: those steps do nothing.
  IVynSearchCenterHost *Host = nullptr;
  IVynSearchStatus *Status = nullptr;
  // Makes the batch chooser on first use.
  std::function<std::unique_ptr<IVynBatchDownloadChooser>()> ChooserFactory;
  // The download centre's target-folder history; not owned.
  TVynTargetFolderHistoryItem *TargetFolders = nullptr;

  // Set before Initialize; not owned (they read nullptr once their window has gone).
  QPointer<TUltraVirtualTree> ResultTree;
  QPointer<QComboBox> TargetFolderBox;
  // Relative to the language folder; tests point it elsewhere.
  QString EnginesFolder = QStringLiteral("Engines/");

  // ---- operations of other windows ----
  // Hooks the tree and the box, sets up the front, images, titles, empty results and the
  // speed columns.
  void Initialize();
  void ApplySettings();
  // Keyword := Text cleaned (punctuation to blanks); OnKeywordChanged.
  void SetKeyword(const QString &text);
  // Starts a search for Text (cleaned) unless it is empty or automatic download is on;
  // true when the search started.
  bool SearchKeyword(const QString &text);
  bool StartSearch(const QString &keyword);
  // The services' search front (TZydSearch): its manager, made when missing; the manager of
  // an existing front; the front, made when missing. A front made here takes EnginesFolder.
  TVynSongSearchManager *GetSearchManager();
  TVynSongSearchManager *ActiveManager() const { return search_.ActiveManager(); }
  TVynMultiSearchMan *GetSearchMan();
  void RefreshResults(TVynSongSearchManager *manager, bool setCount);
  void SelectEngines(QString &titles);
  void Shutdown();
  void DownloadResult(TVynOnlineSongLinkDataItem *record, const QString &targetPath);
  void DownloadFocused();
  void ShowPrompt(const QString &text);
  void ShowValidCount(TVynSongSearchManager *manager);
  void SetTargetFolder(const QString &folder);
  // The text of the folder box becomes the download folder (see the source); false when
  // the typed folder cannot be made, which the user is told.
  bool TakeTypedTargetFolder();
  // False, and the user told, when the download folder in use cannot be made.
  bool DownloadFolderMade();
  void SayFolderNotMade(const QString &folder);
  // The search timer's work, once a second while it runs.
  void SearchTimerTick();

  // ---- the actions' handlers ----
  void actSearchExecute();
  void actStopSearchExecute();
  void actDownloadExecute();
  void actDownloadAllValidedExecute();
  // A batch of Download All Valid is adding its songs (a slice at a time).
  bool BatchRunning() const;
  void actSelectAllExecute();
  void actSearchLyricExecute();
  void actSearchRingExecute();
  void actTryPlayNowExecute();
  void actTryPlayAddToNowPlayingsExecute();
  void actSelectTargetFolderExecute();
  void actBrowserTargetFolderExecute();
  void actClearSearchResultsExecute();
  void actP2P_StopSearchExecute();
  void actP2P_SearchExecute();
  // The focused P2P result goes to the P2P client's download, and is marked downloaded.
  void actP2P_DownloadExecute();

  // ---- the result list (SearchResultList.cpp) ----
  // The record of a row; nullptr for a row without one.
  TVynOnlineSongLinkDataItem *RecordOfNode(TUltraNodeId node) const;
  TVynOnlineSongLinkDataItem *FocusedRecord() const;
  QString CellText(TUltraNodeId node, int column) const;
  // A record's cell text as its row shows it.
  QString RecordText(const TVynOnlineSongLinkDataItem &record, int column) const;
  int CellImage(TUltraNodeId node, int column) const;
  QString CellHint(TUltraNodeId node, int column) const;
  Qt::CursorShape CellCursor(TUltraNodeId node, int column) const;
  QColor CellColor(TUltraNodeId node) const;
  // Below 0, 0, above 0: A before, equal to, after B in the direction.
  int CompareNodes(TUltraNodeId a, TUltraNodeId b, int column, TUltraSortDirection direction) const;
  int CompareRecords(const TVynOnlineSongLinkDataItem *a, const TVynOnlineSongLinkDataItem *b,
                     int column, TUltraSortDirection direction) const;
  // The format icon of a record (its first link's or its P2P file's extension); -1 for a
  // record of no origin or a web record without links.
  int GetFormatImageIndex(const TVynOnlineSongLinkDataItem &record) const;
  void SortResults();
  bool FocusInResults() const;
  void CellClicked(TUltraNodeId node, int column);
  // The text the empty list shows: the searching tip while the manager searches, else the
  // ready tip.
  void UpdateEmptyText();
  QString FailureText(const TWebPageFault &fault) const;
  QStringList FailedEngines(const TVynSongSearchManager *manager) const;
  // The speed column the list shows by the link-check mode: 10 (connect time) or 11
  // (download speed).
  static int SpeedColumn();
  // Shows that column and hides the other.
  void SetSpeedColumns();
  void ApplyTexts();

  QString Keyword;
  TVynMediaClassifiedType MediaClass = mctAudio;
  qint64 SearchStartTick = 0;
  qint64 StopCountTick = 0;
  std::function<void(TfmSearchCenter *sender)> OnKeywordChanged;

  TVynSearchModules *SearchModules() const { return &searchModules_; }
  TVynSongSearchCaches *SearchCaches() const;
  QTimer *SearchTimer() const { return searchTimer_.get(); }
  TUltraTextStore *Lang() const { return lang_.get(); }
  const QList<QPixmap> &Images() const { return images_; }
  QString Text(const QString &key) const;

  QAction *actStopSearch, *actDownload, *actSearch, *actLuckDownload, *actDownloadAllValided,
      *actSelectAll, *actSearchLyric, *actSearchRing, *actTryPlayNow, *actTryPlayAddToNowPlayings,
      *actSelectTargetFolder, *actBrowserTargetFolder;
  QAction *actClearSearchResults, *actP2P_Download, *actP2P_StopSearch, *actP2P_Play,
      *actP2P_Search, *actP2P_ExportHashLink;
  QMenu *pmSearchResult;
  QMenu *Popup_search;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildActions();
  void BuildMenus();
  void LoadImages();
  void HookTree();
  void HookBox();
  void HookSearch();
  void ResetResults();
  void SetResultActionsEnabled(bool enabled);
  // The commands on a row offered only with a row to act on (UpdateRowCommands).
  void UpdateRowCommands();
  // A chosen row holds a song Download Selected downloads.
  bool SelectionDownloadable() const;
  void StopSearch();
  void StopAfterAction();
  // Connect state downloaded, the rows refreshed, the tray notice with the title.
  void MarkDownloaded(TVynOnlineSongLinkDataItem &record, TVynSongSearchManager *manager);
  QString AskTargetFolder();
  void TryPlay(bool playNow);
  void SearchSongWeb(bool lyric);
  void OnMessage(Platform::Message &m);
  TVynMediaSettings *Settings() const;
  bool SaveSettings() const;
  qint64 SourceCount(const TVynOnlineSongLinkDataItem &record) const;

  std::unique_ptr<TUltraTextStore> lang_;
  // The services' queue takes the songs tried (TZydServices::QueueOnlineSong); null once the
  // services have gone.
  QPointer<TZydServices> services_;
  TVynSearchModules &searchModules_;
  TZydSearch &search_;
  // Null once the services have gone (a centre may outlive them).
  QPointer<TZydSearch> searchAlive_;
  std::unique_ptr<QTimer> searchTimer_;
  std::unique_ptr<Platform::MessageTarget> window_;
  std::unique_ptr<IVynBatchDownloadChooser> chooser_;
  struct TBatch;
  std::unique_ptr<TBatch> batch_; // the batch being added
  void RunBatch();
  void RunBatchSlice();
  void EndBatch();
  quint32 msgSearchByP2P_ = 0;
  QList<QPixmap> images_;
  // The VerifyId the rows were made under.
  QDateTime rowsVerifyId_;
  bool sortWaiting_ = false; // a re-sort waits for the pointer to leave the rows
  bool resultActionsOn_ = false; // SetResultActionsEnabled's switch
};
