#include "shell/search/SearchCenter.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/FileModes.h"
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "app/ZydServices.h"
#include "browser/LocalGlobalResource.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchFilters.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/TargetFolderCombo.h"
#include "shell/common/VynListPictures.h"
#include "shell/dialogs/PromptSongsProgress.h"
#include "app/VynTargetFolderHistory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMenu>
#include <QTimer>
#include <exception>

namespace {

QString Cleaned(const QString &text) {
  return TfmUltraGlobalRes::CleanTitle(text, QLatin1Char(' '));
}

} // namespace

// The chosen songs of a batch become jobs a slice at a time on the window's thread, so its
// events run between the slices; the jobs start together once the batch is whole (one save
// of the job list, which is on disk before any of them fetches a byte).
struct TfmSearchCenter::TBatch {
  TVynSongSearchManager *Manager = nullptr;
  QDateTime VerifyId; // of the search the songs were chosen from
  QString Downloads, Folder;
  QList<int> Chosen;
  qsizetype Next = 0;
  QList<quint64> Jobs;
  TVynOnlineSongLinkDataItem *Last = nullptr;
  std::unique_ptr<TfmPromptSongsProgress> Prompt;
  QTimer Slice;
};

TfmSearchCenter::TfmSearchCenter(TZydServices &services, QObject *parent)
    : QObject(parent), services_(&services), searchModules_(services.SearchModules()),
      search_(services.Search()), searchAlive_(&services.Search()) {
  setObjectName(QStringLiteral("fmSearchCenter"));
  lang_ = std::make_unique<TUltraTextStore>(
      QStringLiteral("fmSearchCenter"), fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr,
      nullptr);
  searchTimer_ = std::make_unique<QTimer>();
  searchTimer_->setInterval(kTimerInterval);
  connect(searchTimer_.get(), &QTimer::timeout, this, [this] { SearchTimerTick(); });
  msgSearchByP2P_ = Platform::RegisterWindowMessage(QStringLiteral("SearchCenter_SearchByP2P"));
  window_ = std::make_unique<Platform::MessageTarget>(
      [this](Platform::Message &m) { OnMessage(m); });
  BuildActions();
  BuildMenus();
  LoadImages();
  SetResultActionsEnabled(false);
  searchTimer_->stop();
  lang_->OnChangeLanguage = [this](TUltraTextStore *) { ApplyTexts(); };
  lang_->SetRoot(this);
  HookSearch();
}

TfmSearchCenter::~TfmSearchCenter() {
  EndBatch(); // what a batch added starts
  // The front first: its stop delivers the link checks still waiting, whose handlers use
  // the timer and the result tree.
  if (searchAlive_)
    search_.ResetFront();
  searchTimer_.reset();
  if (ResultTree) {
    ResultTree->viewport()->removeEventFilter(this);
    ResultTree->OnInitNode = nullptr;
    ResultTree->OnGetText = nullptr;
    ResultTree->OnGetImageIndex = nullptr;
    ResultTree->OnGetHint = nullptr;
    ResultTree->OnPaintText = nullptr;
    ResultTree->OnCompareNodes = nullptr;
    ResultTree->OnHeaderClick = nullptr;
    ResultTree->OnDragOver = nullptr;
    ResultTree->OnDragDrop = nullptr;
    ResultTree->disconnect(this);
  }
  if (TargetFolderBox)
    TargetFolderBox->removeEventFilter(this);
  // The menus have no widget parent: the centre is not a widget.
  delete pmSearchResult;
  delete Popup_search;
}

QString TfmSearchCenter::Text(const QString &key) const {
  return lang_->GetText(key);
}

TVynSongSearchCaches *TfmSearchCenter::SearchCaches() const {
  return searchModules_.SearchCaches();
}

TVynMediaSettings *TfmSearchCenter::Settings() const {
  return MediaSettings();
}

bool TfmSearchCenter::SaveSettings() const {
  TVynMediaSettings *settings = Settings();
  return settings && settings->SaveSettings();
}

// ---- Creation -----------------------------------------------------------------------------

void TfmSearchCenter::BuildActions() {
  const auto make = [this](const char *name, void (TfmSearchCenter::*handler)()) {
    auto *action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    if (handler)
      connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  actStopSearch = make("actStopSearch", &TfmSearchCenter::actStopSearchExecute);
  actDownload = make("actDownload", &TfmSearchCenter::actDownloadExecute);
  actSearch = make("actSearch", &TfmSearchCenter::actSearchExecute);
  // The automatic download of the best result is not offered.
  actLuckDownload = make("actLuckDownload", nullptr);
  actLuckDownload->setVisible(false);
  actDownloadAllValided =
      make("actDownloadAllValided", &TfmSearchCenter::actDownloadAllValidedExecute);
  actSelectAll = make("actSelectAll", &TfmSearchCenter::actSelectAllExecute);
  actSearchLyric = make("actSearchLyric", &TfmSearchCenter::actSearchLyricExecute);
  actSearchRing = make("actSearchRing", &TfmSearchCenter::actSearchRingExecute);
  actTryPlayNow = make("actTryPlayNow", &TfmSearchCenter::actTryPlayNowExecute);
  actTryPlayAddToNowPlayings =
      make("actTryPlayAddToNowPlayings", &TfmSearchCenter::actTryPlayAddToNowPlayingsExecute);
  actSelectTargetFolder =
      make("actSelectTargetFolder", &TfmSearchCenter::actSelectTargetFolderExecute);
  actBrowserTargetFolder =
      make("actBrowserTargetFolder", &TfmSearchCenter::actBrowserTargetFolderExecute);
  actClearSearchResults =
      make("actClearSearchResults", &TfmSearchCenter::actClearSearchResultsExecute);
  actP2P_Download = make("actP2P_Download", &TfmSearchCenter::actP2P_DownloadExecute);
  actP2P_StopSearch = make("actP2P_StopSearch", &TfmSearchCenter::actP2P_StopSearchExecute);
  actP2P_Play = make("actP2P_Play", nullptr);
  actP2P_Search = make("actP2P_Search", &TfmSearchCenter::actP2P_SearchExecute);
  // Exporting a hash link is not offered: greyed in the P2P menu.
  actP2P_ExportHashLink = make("actP2P_ExportHashLink", nullptr);
  actP2P_ExportHashLink->setEnabled(false);
}

void TfmSearchCenter::BuildMenus() {
  pmSearchResult = new QMenu;
  pmSearchResult->setObjectName(QStringLiteral("pmSearchResult"));
  pmSearchResult->addAction(actSearchLyric);
  pmSearchResult->addAction(actSearchRing);
  pmSearchResult->addSeparator();
  pmSearchResult->addAction(actTryPlayNow);
  pmSearchResult->addAction(actTryPlayAddToNowPlayings);
  pmSearchResult->addAction(actDownload);
  pmSearchResult->addAction(actDownloadAllValided);
  pmSearchResult->addAction(actLuckDownload);
  pmSearchResult->addAction(actStopSearch);
  pmSearchResult->addSeparator();
  pmSearchResult->addAction(actSelectAll);
  pmSearchResult->addSeparator();
  pmSearchResult->addAction(actClearSearchResults);
  Popup_search = new QMenu;
  Popup_search->setObjectName(QStringLiteral("Popup_search"));
  Popup_search->addAction(actP2P_Download);
  Popup_search->addAction(actP2P_ExportHashLink);
  Popup_search->addSeparator();
  Popup_search->addAction(actP2P_StopSearch);
}

void TfmSearchCenter::LoadImages() {
  // The thirteen pictures of the result list, by index; a missing one is left out.
  images_ = VynListPictures({"SearchState_Connecting.bmp", "SearchState_ConnectSuccess.bmp",
                             "SearchState_ConnectFailed.bmp", "SearchState_Downloading.bmp",
                             "SearchState_TryPlaying.bmp", "SearchLyric.bmp", "SongRing.bmp",
                             "SearchResult_TryPlayButton.bmp"});
  images_.removeIf([](const QPixmap &picture) { return picture.isNull(); });
}

void TfmSearchCenter::Initialize() {
  SearchCaches()->EnginesFolder = EnginesFolder;
  HookTree();
  HookBox();
  GetSearchMan();
  if (ResultTree) {
    ResultTree->SetImages(images_);
    ResultTree->SetRootNodeCount(0);
  }
  ApplyTexts();
  if (TVynSongSearchManager *manager = GetSearchManager())
    manager->ClearResults();
  UpdateEmptyText();
  SetSpeedColumns();
}

void TfmSearchCenter::ApplyTexts() {
  if (!ResultTree)
    return;
  const QStringList titles = Text(QStringLiteral("SearchListHeader")).split(QLatin1Char('\n'));
  if (fmGlobalResource)
    fmGlobalResource->SetTreeColumnTitles(ResultTree, titles);
  else if (titles.size() == ResultTree->ColumnCount())
    for (int column = 0; column < kColumnCount; ++column)
      ResultTree->SetColumnText(column, titles[column]);
  UpdateEmptyText();
}

void TfmSearchCenter::HookBox() {
  if (!TargetFolderBox)
    return;
  TargetFolderBox->installEventFilter(this);
  // A folder picked from the list is the download folder from now on.
  connect(TargetFolderBox, &QComboBox::activated, this, [this](int) {
    if (TVynMediaSettings *settings = Settings()) {
      settings->DownloadSet->DownloadTargetFolder = TargetFolderBox->currentText();
      SaveSettings();
    }
  });
}

bool TfmSearchCenter::eventFilter(QObject *watched, QEvent *event) {
  // The empty list's text follows the search as it is painted.
  if (ResultTree && watched == ResultTree->viewport() && event->type() == QEvent::Paint &&
      ResultTree->RootNodeCount() == 0)
    UpdateEmptyText();
  // A re-sort held while the pointer rested on the rows runs once it leaves them.
  if (ResultTree && watched == ResultTree->viewport() && event->type() == QEvent::Leave &&
      sortWaiting_)
    SortResults();
  if (ResultTree && watched == ResultTree && event->type() == QEvent::KeyPress) {
    const auto *press = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers others = press->modifiers() & ~Qt::KeypadModifier;
    if ((press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) &&
        others == Qt::NoModifier && ResultTree->FocusedNode()) {
      if (!press->isAutoRepeat())
        actDownloadExecute();
      return true;
    }
  }
  // A press beside the rows chooses none: no row stays focused for the commands to act on.
  if (ResultTree && watched == ResultTree->viewport() &&
      event->type() == QEvent::MouseButtonPress &&
      !ResultTree->GetNodeAt(static_cast<QMouseEvent *>(event)->position().toPoint()))
    ResultTree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  if (ResultTree && watched == ResultTree->viewport() && event->type() == QEvent::MouseMove) {
    const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
    const TUltraNodeId node = ResultTree->GetNodeAt(pos);
    const int column = ResultTree->header()->logicalIndexAt(pos.x());
    ResultTree->viewport()->setCursor(node ? CellCursor(node, column) : Qt::ArrowCursor);
  }
  if (TargetFolderBox && watched == TargetFolderBox) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        TakeTypedTargetFolder();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut && !FocusInResults()) {
      // Leaving the box shows the folder in use again; a folder typed stays while the user
      // goes to the rows, whose downloads (the row's arrow, a double click) take it.
      if (TVynMediaSettings *settings = Settings())
        TargetFolderBox->setEditText(settings->DownloadSet->DownloadTargetFolder);
    }
  }
  return QObject::eventFilter(watched, event);
}

// The focus is (the focus moves) into the result list.
bool TfmSearchCenter::FocusInResults() const {
  const QWidget *focus = QApplication::focusWidget();
  return ResultTree && focus && (focus == ResultTree || ResultTree->isAncestorOf(focus));
}

// ---- Settings -----------------------------------------------------------------------------

void TfmSearchCenter::ApplySettings() {
  TVynMediaSettings *settings = Settings();
  if (!settings)
    return;
  if (TVynSongSearchManager *manager = ActiveManager())
    manager->SetSongLinkCheckMode(settings->SearchSet->SongLinkCheckMode);
  // The extended engines' switch first: the engines load by it.
  GetSearchMan()->SetPowerEnginesUsed(settings->SearchSet->PowerEnginesUsed);
  GetSearchMan()->LoadEngines();
  search_.ApplySettings();
  const TVynMediaSetDirectPlay &play = *settings->DirectPlaySet;
  TVynSongSearchCaches &caches = *SearchCaches();
  caches.PlayNowCheckTickCount = play.PlayNowCheckTickCount;
  caches.PlayLaterCheckTickCount = play.PlayLaterCheckTickCount;
  caches.CacheSongLinkConnectCheckCountDown = play.CacheSongLinkConnectCheckCountDown;
  caches.CacheSongLinkConnectCheckItemCount = play.CacheSongLinkConnectCheckItemCount;
  caches.CacheValidResultSongCount = play.CacheValidResultSongCount;
  caches.ReduceCheckLimitTickCount = play.ReduceCheckLimitTickCount;
  caches.CacheCheckStopTickCount = play.CacheCheckStopTickCount;
  caches.CacheFileSizeLimited = play.CacheFileSizeLimited;
  caches.MiniSizes[astMP3] = play.CacheFileLimitMiniSize_MP3;
  caches.MiniSizes[astWMA] = play.CacheFileLimitMiniSize_WMA;
  caches.LargeSizes[astMP3] = play.CacheFileLimitLargeSize_MP3;
  caches.LargeSizes[astWMA] = play.CacheFileLimitLargeSize_WMA;
  caches.AutoDownSongTypes = play.AutoDownSongTypes;
  caches.MinValidResultSongCount = play.MinValidResultSongCount;
  caches.CacheLimitMiniDownloadSpeed = play.CacheLimitMiniDownloadSpeed;
  caches.CacheReduceLimitMiniDownloadSpeed = play.CacheReduceLimitMiniDownloadSpeed;
  SetSpeedColumns();
}

// ---- The search front ---------------------------------------------------------------------

TVynMultiSearchMan *TfmSearchCenter::GetSearchMan() {
  search_.EnginesFolder = EnginesFolder;
  return search_.GetSearchMan();
}

TVynSongSearchManager *TfmSearchCenter::GetSearchManager() {
  search_.EnginesFolder = EnginesFolder;
  return search_.GetSearchManager();
}

void TfmSearchCenter::HookSearch() {
  // Other windows' searches and results come through the services' search.
  connect(&search_, &TZydSearch::SearchAsked, this, [this](const QString &keyword) {
    SetKeyword(keyword);
    SearchKeyword(Keyword);
  });
  connect(&search_, &TZydSearch::ResultsChanged, this,
          [this](TVynSongSearchManager *manager) { RefreshResults(manager, true); });
  connect(&search_, &TZydSearch::ResultFound, this,
          [this](TVynSongSearchManager *manager) { RefreshResults(manager, true); });
  connect(&search_, &TZydSearch::SearchComplete, this, [this](TVynSongSearchManager *manager) {
    ShowPrompt(manager && manager->GetAcceptedCount() > 0 ? Text(QStringLiteral("PromptSearchDone"))
                                                          : QString());
    // Every engine and every link check has ended: the clock stops, and with it Stop Search.
    if (manager && manager == ActiveManager()) {
      searchTimer_->stop();
      SetResultActionsEnabled(true);
    }
    UpdateEmptyText();
  });
  connect(&search_, &TZydSearch::EngineFailed, this, [this] {
    ShowPrompt(QString());
    UpdateEmptyText();
  });
}

void TfmSearchCenter::SelectEngines(QString &titles) {
  if (TVynSongSearchManager *manager = ActiveManager())
    manager->SelectEngines(titles);
}

// ---- Searching ----------------------------------------------------------------------------

void TfmSearchCenter::SetKeyword(const QString &text) {
  Keyword = Cleaned(text);
  if (OnKeywordChanged)
    OnKeywordChanged(this);
}

void TfmSearchCenter::actSearchExecute() {
  if (!Keyword.isEmpty())
    SearchKeyword(Keyword);
}

bool TfmSearchCenter::SearchKeyword(const QString &text) {
  const QString keyword = Cleaned(text);
  const TVynMediaSettings *settings = Settings();
  if (keyword.isEmpty() || (settings && settings->SearchSet->AutoDownloadEnabled))
    return false;
  return StartSearch(keyword);
}

bool TfmSearchCenter::StartSearch(const QString &text) {
  const QString keyword = Cleaned(text);
  if (keyword.isEmpty())
    return false;
  Keyword = keyword;
  actStopSearchExecute();
  ResetResults();
  if (Host)
    searchModules_.Histories()->AddKeyword(Host->SearchBox(), keyword);
  TVynSongSearchManager *manager = GetSearchManager();
  if (!manager)
    return false;
  manager->SetMediaType(MediaClass);
  if (Host)
    Host->SetSearchKind(manager->MediaType);
  if (manager->MediaType == mctVideo) {
    if (ResultTree) {
      ResultTree->SetSortColumn(colResCount);
      ResultTree->SetSortDirection(TUltraSortDirection::sdDescending);
    }
    Platform::PostMessage(window_->Id(), msgSearchByP2P_);
  } else {
    ShowValidCount(manager);
    if (ResultTree && !ResultTree->isColumnHidden(colConnectSpeed)) {
      ResultTree->SetSortColumn(colConnectSpeed);
      ResultTree->SetSortDirection(TUltraSortDirection::sdAscending);
    } else if (ResultTree && !ResultTree->isColumnHidden(colDownloadSpeed)) {
      ResultTree->SetSortColumn(colDownloadSpeed);
      ResultTree->SetSortDirection(TUltraSortDirection::sdDescending);
    }
    manager->Search(keyword);
  }
  if (Host)
    Host->ShowDownloadSelector();
  ShowPrompt(Text(QStringLiteral("PromptSearching")));
  searchTimer_->start();
  // Stop Search and Clear List are offered from the start, not from the clock's first tick.
  SetResultActionsEnabled(true);
  SearchStartTick = UltraTickCount();
  StopCountTick = SearchStartTick;
  UpdateEmptyText();
  search_.SearchBegun();
  return true;
}

void TfmSearchCenter::OnMessage(Platform::Message &m) {
  if (m.Msg == msgSearchByP2P_ && VynP2PClient)
    VynP2PClient->Search(Keyword);
}

void TfmSearchCenter::actStopSearchExecute() {
  if (!ActiveManager())
    return;
  TUltraBusyCursor busy;
  StopSearch();
}

void TfmSearchCenter::StopSearch() {
  if (VynP2PClient)
    VynP2PClient->StopSearch();
  if (TVynSongSearchManager *manager = ActiveManager())
    manager->Stop();
  searchTimer_->stop();
  actStopSearch->setEnabled(false);
  UpdateEmptyText();
}

void TfmSearchCenter::SetResultActionsEnabled(bool enabled) {
  // Clear serves the search itself, and Stop while its clock runs (until it is done); the
  // others wait for a result row to act on.
  resultActionsOn_ = enabled;
  UpdateRowCommands();
  actClearSearchResults->setEnabled(enabled);
  actStopSearch->setEnabled(enabled && searchTimer_->isActive());
}

// A command on a row is offered only with the row it acts on, so none is clicked in vain:
// Download and Try Play the focused row's song once its link proved good, Lyric and Ring
// the focused row's title, Download Selected a chosen song not downloaded yet; the P2P
// download a focused P2P result, and it and the P2P stop need the P2P client.
void TfmSearchCenter::UpdateRowCommands() {
  const bool rows = resultActionsOn_ && ResultTree && ResultTree->RootNodeCount() > 0;
  const TVynOnlineSongLinkDataItem *record = rows ? FocusedRecord() : nullptr;
  const bool valid = record && record->IsLinkValid();
  for (QAction *action : {actLuckDownload, actSelectAll})
    action->setEnabled(rows);
  actDownload->setEnabled(valid);
  for (QAction *action : {actTryPlayNow, actTryPlayAddToNowPlayings})
    action->setEnabled(valid && record->SongUrls()->Count() > 0);
  for (QAction *action : {actSearchLyric, actSearchRing})
    action->setEnabled(record);
  // A batch of chosen rows goes by the rows it would take, a single row by the focused one.
  actDownloadAllValided->setEnabled(
      rows && (ResultTree->SelectedCount() >= 2 ? SelectionDownloadable() : valid));
  actP2P_Download->setEnabled(record && record->ItemFromType == osiftP2P && VynP2PClient);
  actP2P_StopSearch->setEnabled(VynP2PClient != nullptr);
}

bool TfmSearchCenter::SelectionDownloadable() const {
  for (TUltraNodeId node : ResultTree->GetSelectedNodes())
    if (const TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
        record && record->IsLinkValid() && record->ConnectState != lcsDownloaded)
      return true;
  return false;
}

void TfmSearchCenter::ResetResults() {
  if (ResultTree)
    ResultTree->SetRootNodeCount(0);
  rowsVerifyId_ = QDateTime();
  SetResultActionsEnabled(false);
  search_.ResetFront();
  UpdateEmptyText();
}

void TfmSearchCenter::actClearSearchResultsExecute() {
  actStopSearchExecute();
  if (TVynSongSearchManager *manager = ActiveManager())
    manager->ClearResults();
  ResetResults();
}

void TfmSearchCenter::Shutdown() {
  searchTimer_->stop();
  search_.StopFront();
}

void TfmSearchCenter::SearchTimerTick() {
  const TVynMediaSettings *settings = Settings();
  const qint64 now = UltraTickCount();
  const bool countDown = settings ? settings->SearchSet->StopSearchTimeCountDownUsed : true;
  const qint64 limit = settings ? settings->SearchSet->StopSearchTimeTickCount : 180000;
  if (countDown && now - StopCountTick >= limit) {
    actStopSearchExecute();
    return;
  }
  if ((now - SearchStartTick) / 1000 >= kTimerEndSeconds)
    searchTimer_->stop();
  else
    SetResultActionsEnabled(true);
}

// ---- Results ------------------------------------------------------------------------------

void TfmSearchCenter::RefreshResults(TVynSongSearchManager *manager, bool setCount) {
  if (ResultTree && manager && setCount && manager == ActiveManager())
    ResultTree->SetRootNodeCount(manager->GetAcceptedCount());
  // The clock's ticks enable the result commands while a search runs; rows shown before its
  // first tick are offered at once, not greyed out for up to a second.
  if (ResultTree && ResultTree->RootNodeCount() > 0 && searchTimer_->isActive())
    SetResultActionsEnabled(true);
  SortResults();
  ShowValidCount(manager);
  UpdateRowCommands(); // the focused row's link may have proved good, or been downloaded
}

void TfmSearchCenter::ShowPrompt(const QString &text) {
  if (Status)
    Status->ShowPrompt(text);
}

void TfmSearchCenter::ShowValidCount(TVynSongSearchManager *manager) {
  if (Status && manager && manager == ActiveManager())
    Status->ShowValidCount(QString::number(search_.ValidCount()));
}

// ---- Downloads ----------------------------------------------------------------------------

QString TfmSearchCenter::AskTargetFolder() {
  const QString folder = TDialogService::Instance().SelectFolder(ApplicationTitle, QString());
  if (folder.isEmpty())
    return {};
  if (TVynMediaSettings *settings = Settings()) {
    settings->DownloadSet->DownloadTargetFolder = folder;
    SaveSettings();
  }
  return folder;
}

void TfmSearchCenter::DownloadResult(TVynOnlineSongLinkDataItem *record,
                                     const QString &targetPath) {
  TVynMediaSettings *settings = Settings();
  QString folder = settings ? settings->DownloadSet->DownloadTargetFolder : QString();
  if (folder.isEmpty())
    folder = AskTargetFolder();
  if (folder.isEmpty())
    return;
  TVynSongSearchManager *manager = ActiveManager();
  if (!manager || !record || !record->IsLinkValid())
    return;
  searchTimer_->stop();
  if (!settings || settings->SearchSet->StopSearchAfterDownload)
    StopSearch();
  if (search_.DownloadResult(*record, folder, targetPath))
    MarkDownloaded(*record, manager);
}

void TfmSearchCenter::MarkDownloaded(TVynOnlineSongLinkDataItem &record,
                                     TVynSongSearchManager *manager) {
  record.ConnectState = lcsDownloaded;
  RefreshResults(manager, false);
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice(
        {Text(QStringLiteral("PromptTitle_DownloadSong")),
         record.SongTitle + QStringLiteral("\n\n") + Text(QStringLiteral("PromptMsg_DownloadSong")),
         TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}

void TfmSearchCenter::StopAfterAction() {
  const TVynMediaSettings *settings = Settings();
  if (settings && !settings->SearchSet->StopSearchAfterDownload)
    return;
  actStopSearchExecute();
  if (Host)
    Host->CloseDownloadSelector();
}

void TfmSearchCenter::DownloadFocused() {
  const TVynMediaSettings *settings = Settings();
  if (settings && settings->SearchSet->AutoDownloadEnabled)
    return;
  TVynOnlineSongLinkDataItem *record = FocusedRecord();
  if (!record)
    return;
  // The download goes to the folder the box shows, typed without Enter too. It is taken
  // before the search window closes, which takes the focus from the box; a folder that
  // cannot be made leaves the window and the song waiting for one that can.
  if (!TakeTypedTargetFolder() || !DownloadFolderMade())
    return;
  StopAfterAction();
  // The stop may have freed nothing, but look the record up again all the same.
  record = FocusedRecord();
  if (!record)
    return;
  record->SearchKeyText = Keyword;
  DownloadResult(record, QString());
}

void TfmSearchCenter::actDownloadExecute() {
  switch (MediaClass) {
  case mctCustom:
  case mctAudio:
  case mctAccompaniment:
  case mctMyCreatedSongs:
    DownloadFocused();
    break;
  case mctVideo:
    actP2P_DownloadExecute();
    break;
  default:
    break;
  }
}

void TfmSearchCenter::actP2P_DownloadExecute() {
  TVynOnlineSongLinkDataItem *record = FocusedRecord();
  if (!record || record->ItemFromType != osiftP2P || !VynP2PClient)
    return;
  VynP2PClient->Download(record->P2PRecord);
  StopAfterAction();
  // The stop frees nothing, but the record is looked up again all the same.
  if ((record = FocusedRecord()))
    MarkDownloaded(*record, ActiveManager());
}

void TfmSearchCenter::actDownloadAllValidedExecute() {
  if (batch_)
    return; // one batch at a time: its strip shows
  if (!ResultTree || ResultTree->SelectedCount() < 2) {
    actDownloadExecute();
    return;
  }
  // The chooser offers the folder the box shows, typed without Enter too, at every batch.
  if (!TakeTypedTargetFolder() || !DownloadFolderMade())
    return;
  if (!chooser_ && ChooserFactory)
    chooser_ = ChooserFactory();
  if (!chooser_)
    return;
  TVynSongSearchManager *manager = ActiveManager();
  {
    TUltraBusyCursor busy;
    chooser_->Clear();
    const int speed = SpeedColumn();
    chooser_->SetSpeedTitle(ResultTree->ColumnText(speed));
    for (TUltraNodeId node : ResultTree->GetSelectedNodes()) {
      const TVynOnlineSongLinkDataItem *record = RecordOfNode(node);
      if (record && record->IsLinkValid() && record->ConnectState != lcsDownloaded)
        chooser_->Add(*record, int(ResultTree->GetNodeData(node)), RecordText(*record, speed));
    }
  }
  if (chooser_->Count() == 0)
    return;
  TVynMediaSettings *settings = Settings();
  chooser_->OfferFolder(settings ? settings->DownloadSet->DownloadTargetFolder
                        : TargetFolderBox ? TargetFolderBox->currentText()
                                          : QString());
  if (!chooser_->Choose())
    return;
  const QList<int> chosen = chooser_->ChosenTags();
  if (chosen.isEmpty() || manager != ActiveManager())
    return;
  QString downloads = settings ? settings->DownloadSet->DownloadTargetFolder : QString();
  if (downloads.isEmpty())
    downloads = AskTargetFolder();
  const QString folder = TVynTargetFolderHistoryItem::WithTrailingSlash(
      TypedFolderPath(chooser_->TargetFolder(), downloads));
  if (downloads.isEmpty() || folder.isEmpty() || manager != ActiveManager())
    return;
  // The folder is the user's, as the download folders are: the user's own mask.
  if (!Platform::MakeUserMaskedPath(folder)) {
    SayFolderNotMade(folder);
    return;
  }
  searchTimer_->stop();
  if (!settings || settings->SearchSet->StopSearchAfterDownload)
    StopSearch();
  batch_ = std::make_unique<TBatch>();
  batch_->Manager = manager;
  batch_->VerifyId = manager->VerifyId;
  batch_->Downloads = downloads;
  batch_->Folder = folder;
  batch_->Chosen = chosen;
  batch_->Prompt = std::make_unique<TfmPromptSongsProgress>();
  batch_->Slice.setSingleShot(true);
  QObject::connect(&batch_->Slice, &QTimer::timeout, this, [this] { RunBatchSlice(); });
  RunBatch();
}

bool TfmSearchCenter::BatchRunning() const {
  return bool(batch_);
}

void TfmSearchCenter::RunBatch() {
  constexpr qint64 kSliceMs = 8;
  TBatch &batch = *batch_;
  // A throw ends the batch with what was added so far, and goes on up.
  struct TEndOnThrow {
    TfmSearchCenter &centre;
    const int exceptions = std::uncaught_exceptions();
    ~TEndOnThrow() {
      if (std::uncaught_exceptions() > exceptions)
        centre.EndBatch();
    }
  } endOnThrow{*this};
  const qint64 start = UltraTickCount();
  bool searchGone = false;
  while (batch.Next < batch.Chosen.size()) {
    if (batch.Next > 0 && UltraTickCount() - start >= kSliceMs) {
      batch.Slice.start(0);
      return;
    }
    TVynSongSearchManager *manager = ActiveManager();
    if (manager != batch.Manager || manager->VerifyId != batch.VerifyId) {
      searchGone = true; // its records went with it
      break;
    }
    TVynOnlineSongLinkDataItem *record = manager->Accepted()->GetItem(batch.Chosen[batch.Next++] - 1);
    if (!record || !record->IsLinkValid())
      continue;
    search_.SetDownloadSongNames(*record);
    const QString path = search_.Downloads ? search_.Downloads->TargetPathFor(*record) : QString();
    const QString target = batch.Folder + QFileInfo(path).fileName();
    batch.Prompt->SetPrompt(Text(QStringLiteral("PromptProgressDownloadAllValided")));
    batch.Prompt->SetSong(record->SongType, record->SongTitle, record->ArtistTitle);
    if (!batch.Prompt->isVisible())
      batch.Prompt->ShowPrompt();
    if (!record->ArtistTitle.isEmpty())
      record->SearchKeyText = record->SongTitle + QLatin1Char(' ') + record->ArtistTitle;
    else if (!record->AlbumTitle.isEmpty())
      record->SearchKeyText = record->SongTitle + QLatin1Char(' ') + record->AlbumTitle;
    else
      record->SearchKeyText = record->SongTitle;
    if (const quint64 job = search_.AddResult(*record, batch.Downloads, target)) {
      batch.Jobs << job;
      record->ConnectState = lcsDownloaded;
      batch.Last = record;
    }
  }
  if (!searchGone && batch.Last)
    MarkDownloaded(*batch.Last, batch.Manager);
  EndBatch();
}

void TfmSearchCenter::RunBatchSlice() {
  try {
    RunBatch();
  } catch (const std::exception &e) {
    // Nothing may leave a slot of the event loop: the batch ended with what it had.
    DebugTrace(QStringLiteral("TfmSearchCenter: a batch of downloads stopped: %1")
                   .arg(QString::fromUtf8(e.what())));
  }
}

// The jobs added so far start (the job list saved once), and the strip goes.
void TfmSearchCenter::EndBatch() {
  if (!batch_)
    return;
  const std::unique_ptr<TBatch> batch = std::move(batch_);
  batch->Slice.stop();
  batch->Prompt->HidePrompt();
  if (searchAlive_)
    search_.StartDownloads(batch->Jobs);
}

void TfmSearchCenter::TryPlay(bool playNow) {
  TVynOnlineSongLinkDataItem *record = FocusedRecord();
  if (!record || !record->IsLinkValid() || record->SongUrls()->Count() == 0)
    return;
  if (playNow) {
    StopAfterAction();
    record = FocusedRecord();
    if (!record)
      return;
  }
  // The services' queue takes the song; the now-playing window follows.
  const int index = services_ ? services_->QueueOnlineSong(Keyword, *record, playNow) : -1;
  if (playNow || index >= 0) {
    record->ConnectState = lcsTryPlaying;
    RefreshResults(ActiveManager(), false);
  }
}

void TfmSearchCenter::actTryPlayNowExecute() {
  TryPlay(true);
}

void TfmSearchCenter::actTryPlayAddToNowPlayingsExecute() {
  TryPlay(false);
}

void TfmSearchCenter::SearchSongWeb(bool lyric) {
  const TVynOnlineSongLinkDataItem *record = FocusedRecord();
  if (!record || !Host)
    return;
  const bool opened = lyric ? Host->SearchLyric(record->SongTitle, QString())
                            : Host->SearchRing(record->SongTitle, QString());
  if (opened)
    Host->ShowWebBrowserView();
}

void TfmSearchCenter::actSearchLyricExecute() {
  SearchSongWeb(true);
}

void TfmSearchCenter::actSearchRingExecute() {
  SearchSongWeb(false);
}

void TfmSearchCenter::actSelectAllExecute() {
  if (ResultTree)
    ResultTree->selectAll();
}

void TfmSearchCenter::actP2P_StopSearchExecute() {
  if (VynP2PClient)
    VynP2PClient->StopSearch();
}

void TfmSearchCenter::actP2P_SearchExecute() {
  if (VynP2PClient && !Keyword.isEmpty())
    VynP2PClient->Search(Keyword);
}

// ---- The target folder --------------------------------------------------------------------

void TfmSearchCenter::SetTargetFolder(const QString &folder) {
  if (folder.isEmpty())
    return;
  const QString text = TVynTargetFolderHistoryItem::WithTrailingSlash(folder);
  if (TVynMediaSettings *settings = Settings()) {
    settings->DownloadSet->DownloadTargetFolder = text;
    SaveSettings();
  }
  if (TargetFolders)
    TargetFolders->Add(text);
}

// The folder box's text becomes the download folder, made when it is missing. A relative
// path goes below the folder in use, "~/" below the home; an empty box shows the folder in
// use again. A folder that cannot be made is said and not kept: false, and the box keeps
// the text for the user to mend.
bool TfmSearchCenter::TakeTypedTargetFolder() {
  TVynMediaSettings *settings = Settings();
  if (!TargetFolderBox || !settings)
    return true;
  const QString current = settings->DownloadSet->DownloadTargetFolder;
  const QString typed = TargetFolderBox->currentText();
  const QString folder = TypedFolderPath(typed, current);
  if (!folder.isEmpty() && folder != QDir::cleanPath(current)) {
    // The folder is the user's, as the download folders are: the user's own mask.
    if (!Platform::MakeUserMaskedPath(folder)) {
      SayFolderNotMade(folder);
      TargetFolderBox->setEditText(typed);
      return false;
    }
    SetTargetFolder(folder);
  }
  TargetFolderBox->setEditText(settings->DownloadSet->DownloadTargetFolder);
  return true;
}

// The download folder in use can be made (or none is set yet, which the download asks for).
bool TfmSearchCenter::DownloadFolderMade() {
  const TVynMediaSettings *settings = Settings();
  const QString folder = settings ? settings->DownloadSet->DownloadTargetFolder : QString();
  if (folder.isEmpty() || Platform::MakeUserMaskedPath(folder))
    return true;
  SayFolderNotMade(folder);
  return false;
}

void TfmSearchCenter::SayFolderNotMade(const QString &folder) {
  TDialogService::Instance().MessageDlg(
      TUltraText::FillText(Text(QStringLiteral("PromptFolderNotMade")),
                           {TVynTargetFolderHistoryItem::WithTrailingSlash(folder)}),
      TMsgDlgType::mtWarning, mbOK);
}

void TfmSearchCenter::actSelectTargetFolderExecute() {
  const QString start = TargetFolderBox ? TargetFolderBox->currentText() : QString();
  const QString folder = TDialogService::Instance().SelectFolder(QString(), start);
  if (!folder.isEmpty())
    SetTargetFolder(folder);
}

void TfmSearchCenter::actBrowserTargetFolderExecute() {
  if (TargetFolderBox && !TargetFolderBox->currentText().isEmpty())
    UltraExploreFolderOrSay(TargetFolderBox->currentText());
}
