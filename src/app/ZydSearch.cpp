/*
 * Owns the search front, made on demand by GetSearchMan, which applies the settings and routes the
 * front's callbacks to this object's handlers and signals; ResetFront stops and frees it. A proved
 * result reaches LinkCheckSuccess, where Rejected runs the filter and the record either joins the
 * active manager's accepted list or is marked failed; ResultFound follows either way. A download
 * from a result runs AddResult, then StartDownloads, through the Downloads pointer, which saves
 * the job list before any job starts. AskSearch learns whether a search began by counting
 * SearchBegun calls made while its signal is handled.
 */
#include "app/ZydSearch.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchFilters.h"
#include "online/search/VynSongSearchManager.h"

#include <QFileInfo>
#include <stdexcept>

TZydSearch::TZydSearch(IVynSearchDownloads &downloads, QObject *parent)
    : QObject(parent), Downloads(&downloads),
      filters_(std::make_unique<TVynSongSearchFilters>()),
      filterParams_(std::make_unique<TVynSongSearchFilterParamData>()) {}

TZydSearch::~TZydSearch() {
  // The front first: its stop delivers the link checks still waiting.
  ResetFront();
}

TVynMediaSettings *TZydSearch::Settings() const {
  const IVynGlobalResource *resource = VynGlobalResource();
  // Null when there is no global resource; callers then skip the settings.
  return resource ? resource->MediaSettings() : nullptr;
}

// ---- The search front ---------------------------------------------------------------------

TVynMultiSearchMan *TZydSearch::GetSearchMan() {
  if (searchMan_)
    return searchMan_.get();
  searchMan_ = std::make_unique<TVynMultiSearchMan>();
  // The counts restart only when a new front is made, so they cover one front's results.
  validCount_ = 0;
  rejectedCount_ = 0;
  searchMan_->EnginesFolder = EnginesFolder;
  if (TVynMediaSettings *settings = Settings())
    searchMan_->SetPowerEnginesUsed(settings->SearchSet->PowerEnginesUsed);
  searchMan_->Initialize();
  searchMan_->LoadEngines();
  // searchMan_ is set by now; ApplySettings returns at once while it is empty.
  ApplySettings();
  HookFront(*searchMan_);
  return searchMan_.get();
}

void TZydSearch::HookFront(TVynMultiSearchMan &front) {
  front.OnLinkCheckSuccess = [this](TVynMultiSearchMan *, TVynSongSearchManager *manager,
                                    TVynOnlineSongLinkDataItem *record) {
    LinkCheckSuccess(manager, record);
  };
  // Failed checks and new unchecked results are dropped here, so only proved results reach the
  // filter and ResultFound.
  front.OnLinkCheckFailed = [](TVynMultiSearchMan *, TVynSongSearchManager *,
                               TVynOnlineSongLinkDataItem *) {};
  front.OnNewResult = [](TVynMultiSearchMan *, TVynSongSearchManager *,
                         TVynOnlineSongLinkDataItem *) {};
  front.OnSearchComplete = [this](TVynMultiSearchMan *, TVynSongSearchManager *manager) {
    emit SearchComplete(manager);
  };
  front.OnEngineFailed = [this](TVynMultiSearchMan *, TVynSongSearchManager *manager) {
    emit EngineFailed(manager);
  };
}

TVynSongSearchManager *TZydSearch::ActiveManager() const {
  // Never makes a front: null when none exists or when it has no current item.
  if (!searchMan_ || !searchMan_->CurrentItem)
    return nullptr;
  return searchMan_->CurrentItem->Manager();
}

TVynSongSearchManager *TZydSearch::GetSearchManager() {
  TVynMultiSearchItem *item = GetSearchMan()->CurrentItem;
  if (!item)
    return nullptr;
  // Null means no slot; a slot without a manager is thrown instead, so callers can tell the two
  // apart.
  if (!item->Manager())
    throw std::runtime_error("Cannot get valid active SearchMan handle!");
  return item->Manager();
}

void TZydSearch::ResetFront() {
  if (searchMan_) {
    // Stop comes before reset, so the checks it delivers pass through the hooks while searchMan_
    // still holds the front.
    searchMan_->Stop();
    searchMan_.reset();
  }
}

bool TZydSearch::AskSearch(const QString &keyword) {
  const quint64 before = searchesBegun_;
  // A handler on this thread runs before emit returns, so any SearchBegun it calls has already
  // raised searchesBegun_ by the comparison below.
  emit SearchAsked(keyword);
  return searchesBegun_ != before;
}

void TZydSearch::ResultsAdded() {
  emit ResultsChanged(ActiveManager());
}

void TZydSearch::StopFront() {
  if (searchMan_)
    searchMan_->Stop();
}

void TZydSearch::ApplySettings() {
  TVynMediaSettings *settings = Settings();
  if (!settings || !searchMan_)
    return;
  const TVynMediaSetSearch &search = *settings->SearchSet;
  searchMan_->SetPowerEnginesUsed(search.PowerEnginesUsed);
  TVynSongSearchManager *manager = ActiveManager();
  if (!manager)
    return;
  QString used = search.UsedEngines;
  // An empty UsedEngines leaves the manager's engine choice as it was.
  if (!used.isEmpty())
    manager->SelectEngines(used);
  TVynOnlineSongLinkCheckers &checkers = *manager->Checkers();
  checkers.SetCheckMode(search.SongLinkCheckMode);
  // The number of active checkers comes from the download-check count in download mode, and from
  // the connect-check count otherwise.
  checkers.SetActiveCheckerCount(search.SongLinkCheckMode == slcmDownload
                                     ? search.SongLinkDownloadCheckItemCount
                                     : search.SongLinkConnectCheckItemCount);
  checkers.ConnectCountDownTickCount = search.UrlConnectCheckCountDownTickCount;
  checkers.DownloadCountDownTickCount = search.UrlDownloadCheckCountDownTickCount;
  manager->SetSongLinkCheckMode(search.SongLinkCheckMode);
}

// ---- Results ------------------------------------------------------------------------------

void TZydSearch::LinkCheckSuccess(TVynSongSearchManager *manager,
                                  TVynOnlineSongLinkDataItem *record) {
  TVynSongSearchManager *active = ActiveManager();
  // Only a record whose KeyVerifyId matches the active manager's VerifyId is judged and counted; a
  // null record, or one from any other manager, is left alone, yet ResultFound is still emitted
  // for it.
  if (active && record && active->VerifyId == record->KeyVerifyId) {
    if (Rejected(*record)) {
      // Judged before it is listed: a rejected result is no row, so nothing downloads it.
      record->ConnectSpeed = 0;
      record->SongFileSize = 0;
      record->ConnectState = lcsFailed;
      ++rejectedCount_;
    } else {
      active->AddAccepted(record);
      record->SearchKeyText = TfmUltraGlobalRes::CleanTitle(active->Keyword, QLatin1Char(' '));
      ++validCount_;
    }
  }
  // Carries the manager the check came from, which need not be the active one.
  emit ResultFound(manager);
}

// The size rule judges a known size: a result whose link was not checked (or whose server
// did not say) has none, and is not judged by it.
bool TZydSearch::Rejected(const TVynOnlineSongLinkDataItem &record) {
  // A record not marked FilterUsed is never judged.
  if (!record.FilterUsed || record.SongFileSize <= 0)
    return false;
  filterParams_->SongTitle = record.SongTitle;
  filterParams_->ArtistTitle = record.ArtistTitle;
  filterParams_->AlbumTitle = record.AlbumTitle;
  filterParams_->ConnectSpeed = record.ConnectSpeed;
  filterParams_->FileSize = record.SongFileSize;
  // The one parameter object is refilled for each record and its text handed to the filter; a
  // record is rejected only when the filter both matched and stopped.
  filters_->SetText(filterParams_->GetText());
  return filters_->Matched && filters_->Stopped;
}

// ---- Downloads ----------------------------------------------------------------------------

void TZydSearch::SetDownloadSongNames(TVynOnlineSongLinkDataItem &record) {
  const IVynLibraryTexts *texts = VynLibraryTexts();
  // The untitled names fill the gaps only when library texts exist; otherwise the empty names are
  // passed on as they are.
  if (record.ArtistTitle.isEmpty() && texts)
    record.ArtistTitle = texts->Text(QStringLiteral("UntitledArtist"));
  if (record.AlbumTitle.isEmpty() && texts)
    record.AlbumTitle = texts->Text(QStringLiteral("UntitledAlbum"));
  // Downloads is public and may be null; the names then stay on the record only.
  if (Downloads)
    Downloads->SetNextDownloadNames(record.ArtistTitle, record.AlbumTitle, record.SongTitle);
}

quint64 TZydSearch::DownloadResult(TVynOnlineSongLinkDataItem &record, const QString &folder,
                                   const QString &targetPath) {
  const quint64 job = AddResult(record, folder, targetPath);
  // 0 means no job was made, and then nothing is saved or started.
  if (job)
    StartDownloads({job});
  return job;
}

quint64 TZydSearch::AddResult(TVynOnlineSongLinkDataItem &record, const QString &folder,
                              const QString &targetPath) {
  TVynSongSearchManager *manager = ActiveManager();
  // With no active search or no downloads, no job is made.
  if (!manager || !Downloads)
    return 0;
  manager->SetDownloadFolder(folder);
  SetDownloadSongNames(record);
  // SetDownloadSongNames has already filled the record's empty names, so the downloads' rule gets
  // the filled record.
  const QString target = !targetPath.isEmpty() ? targetPath : Downloads->TargetPathFor(record);
  const quint64 job = Downloads->AddDownloadJob(record);
  if (!job)
    return 0;
  // The target is set only on a job that was made; on 0 the computed target is discarded.
  Downloads->SetJobTargetPath(job, target);
  return job;
}

void TZydSearch::StartDownloads(const QList<quint64> &jobs) {
  if (!Downloads || jobs.isEmpty())
    return;
  // One save for the whole batch, made before the first StartJob.
  Downloads->SaveDownloadingItems();
  for (quint64 job : jobs)
    Downloads->StartJob(job);
}
