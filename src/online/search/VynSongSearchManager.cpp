#include "online/search/VynSongSearchManager.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongLinksGetter.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

const char *const kWantedExts[] = {"", ".MP3", ".WMA", ".RM", ".SWF"};

QString LanguageDataPath() {
  return fmUltraGlobalRes ? fmUltraGlobalRes->GetLanguagePath() : ProgramPath;
}

} // namespace

QString VynUserEnginesFolder(const QString &EnginesFolder) {
  const QString language =
      fmUltraGlobalRes ? fmUltraGlobalRes->langGlobal->GetText(QStringLiteral("LanguagePath")) : QString();
  return QDir::cleanPath(UserDataPath + language + u'/' + EnginesFolder) + u'/';
}

QString VynEnginesFolder(const QString &EnginesFolder) {
  const QString own = VynUserEnginesFolder(EnginesFolder);
  if (QFileInfo(own + QStringLiteral("Engines.ini")).isFile())
    return own;
  return QDir::cleanPath(LanguageDataPath() + u'/' + EnginesFolder) + u'/';
}

TVynSongSearchManager::TVynSongSearchManager(TUltraLinkObject *owner)
    : TUltraItemObject(owner), results_(std::make_unique<TVynOnlineSongLinkDataItem>()),
      accepted_(std::make_unique<TVynOnlineSongLinkDataItem>()),
      checkers_(std::make_unique<TVynOnlineSongLinkCheckers>()) {
  centre_.RegisterMessages();
  checkers_->Manager = this;
  checkers_->OnIdle = [this] {
    if (awaitingChecks_)
      CompleteSearch();
  };
}

TVynSongSearchManager::~TVynSongSearchManager() {
  StopThread();
  checkers_.reset();
  engines_.clear();
}

TVynSongLinksGetterObject *TVynSongSearchManager::Engine(int Index) const {
  return Index >= 0 && Index < EngineCount() ? engines_[Index].get() : nullptr;
}

int TVynSongSearchManager::IndexOf(const TVynSongLinksGetterObject *Engine) const {
  for (int i = 0; i < EngineCount(); ++i)
    if (engines_[i].get() == Engine)
      return i;
  return -1;
}

// ---- engines ----

void TVynSongSearchManager::AddEngine(std::unique_ptr<TVynSongLinksGetterObject> Engine) {
  Engine->OnGetData = [this](TVynSongLinksValidItem *, TVynOnlineSongLinkDataItem *Record) {
    std::lock_guard guard(lock_);
    AcceptRecord(Record);
  };
  Engine->OnGetComplete = [this](TVynSongLinksGetterObject *e) { OnEngineComplete(e); };
  Engine->OnGetError = [this](TVynSongLinksGetterObject *e, const QString &text) {
    DebugTrace(
        QStringLiteral("TVynSongSearchManager: engine %1 failed: %2").arg(e->EngineTitle(), text));
    OnEngineError(e);
  };
  engines_.push_back(std::move(Engine));
  busy_.push_back(false);
  used_.push_back(true);
}

void TVynSongSearchManager::LoadEngines() {
  StopThread();
  engines_.clear();
  busy_.clear();
  used_.clear();
  const QString folder = VynEnginesFolder(EnginesFolder);
  const QString file = folder + QStringLiteral("Engines.ini");
  if (!QFileInfo(file).isFile())
    return;
  TUltraRegIniFile ini;
  ini.SetPath(file);
  DefaultUsedEngines =
      ini.ReadString(QStringLiteral("Engines"), QStringLiteral("DefaultUsedEngines"), {});
  LoadSection(ini, folder, QStringLiteral("Engines"));
  if (PowerEnginesUsed)
    LoadSection(ini, folder, QStringLiteral("PowerEngines"));
}

void TVynSongSearchManager::LoadSection(TUltraRegIniFile &Ini, const QString &Folder,
                                        const QString &Section) {
  if (!Ini.SectionExists(Section))
    return;
  const int count = StoredListCount(Ini.ReadInteger(Section, QStringLiteral("Count"), 0),
                                    Ini.ReadSection(Section).size());
  for (int i = 0; i < count; ++i) {
    // A name of the list is a file of the folder: an upgrade writes the list too, and a name
    // such as "../x.ini" would make an engine of a file elsewhere.
    const std::optional<QString> file =
        SafeJoinPath(Folder, {Ini.ReadString(Section, QStringLiteral("Item%1").arg(i), {})});
    if (!file || !QFileInfo(*file).isFile())
      continue;
    auto engine = std::make_unique<TVynSongLinksGetterObject>(this);
    TVynSongLinksGetterObject *raw = engine.get();
    AddEngine(std::move(engine));
    raw->LoadEngineFile(*file);
  }
}

void TVynSongSearchManager::SplitEngineTitles(const QString &Text, QStringList &List) {
  List = Text.split(u',', Qt::SkipEmptyParts);
}

void TVynSongSearchManager::SelectEngines(QString &Titles) {
  QStringList wanted;
  SplitEngineTitles(Titles, wanted);
  bool any = false;
  for (int i = 0; i < EngineCount(); ++i) {
    used_[i] = wanted.contains(engines_[i]->EngineTitle(), Qt::CaseInsensitive);
    any = any || used_[i];
  }
  // An empty list is how every engine is stored (GetUsedEngineTitles), so a list that names
  // no loaded engine means every engine, not none.
  if (!any)
    std::fill(used_.begin(), used_.end(), true);
  Titles = GetUsedEngineTitles();
}

QString TVynSongSearchManager::GetUsedEngineTitles() const {
  if (std::all_of(used_.begin(), used_.end(), [](bool used) { return used; }))
    return {};
  QStringList titles;
  for (int i = 0; i < EngineCount(); ++i)
    if (used_[i])
      titles << engines_[i]->EngineTitle();
  return titles.join(u',');
}

QString TVynSongSearchManager::GetEngineTitles() const {
  QStringList titles;
  for (const auto &engine : engines_)
    titles << engine->EngineTitle();
  return titles.join(u',');
}

bool TVynSongSearchManager::GetEngineUsed(const QString &Title, bool &Used) const {
  for (int i = 0; i < EngineCount(); ++i)
    if (engines_[i]->EngineTitle().compare(Title, Qt::CaseInsensitive) == 0) {
      Used = used_[i];
      return true;
    }
  return false;
}

// ---- the search and its thread ----

bool TVynSongSearchManager::IsSearching() const {
  return std::any_of(busy_.begin(), busy_.end(), [](bool busy) { return busy; });
}

void TVynSongSearchManager::Search(const QString &Keyword) {
  StopThread();
  this->Keyword = Keyword;
  {
    std::lock_guard guard(doneMutex_);
    done_ = false;
  }
  thread_ = std::make_unique<TUltraThread>();
  // Low, not the idle class: the search starts from this thread, and on a busy machine an
  // idle thread may not run for minutes.
  thread_->SetPriority(tpLowest);
  thread_->OnExecute = [this](TUltraThread *self) {
    self->Synchronize([this] { StartSearch(); });
    {
      std::unique_lock wait(doneMutex_);
      doneEvent_.wait(wait, [this] { return done_; });
    }
    self->Synchronize([this] { StopSearch(); });
  };
  thread_->Resume();
}

bool TVynSongSearchManager::SearchThreadRunning() const {
  return thread_ && !thread_->Finished();
}

void TVynSongSearchManager::StopThread() {
  if (!thread_)
    return;
  if (thread_->Suspended())
    thread_->Resume();
  {
    std::lock_guard guard(doneMutex_);
    done_ = true;
  }
  doneEvent_.notify_all();
  thread_->Terminate();
  thread_->WaitFor();
  thread_.reset();
}

void TVynSongSearchManager::Stop() {
  StopThread();
}

void TVynSongSearchManager::ClearResults() {
  Stop();
  results_->Clear();
}

void TVynSongSearchManager::StartSearch() {
  checkers_->StopAll();
  results_->Clear();
  searchDone_ = false;
  completed_ = false;
  failures_.clear();
  awaitingChecks_ = false;
  VerifyId = UltraNow();
  // An engine reports the end of its earlier search when it is stopped or started again:
  // that report comes now, before this search counts on it. Every engine to start is then
  // marked first, so that one finishing at once cannot end the search before the others
  // have started.
  std::vector<TVynSongLinksGetterObject *> started;
  for (int i = 0; i < EngineCount(); ++i) {
    busy_[i] = false;
    if (used_[i] && engines_[i]->MediaType == MediaType) {
      engines_[i]->Stop();
      started.push_back(engines_[i].get());
    }
  }
  for (int i = 0; i < EngineCount(); ++i)
    busy_[i] = used_[i] && engines_[i]->MediaType == MediaType;
  for (TVynSongLinksGetterObject *engine : started) {
    engine->OnlineSearcher()->SongType = SearchSongType;
    engine->OnlineSearcher()->SetVerifyId(VerifyId);
    // The keyword as it stands: each engine encodes it into its query (a blank as "+", a
    // "+" as "%2B").
    engine->SetKeyText(Keyword);
  }
  enginesStarted_ = int(started.size());
  checkers_->StartAll();
  // A search that started no engine is complete at once, so its thread ends.
  if (started.empty())
    EnginesEnded();
}

void TVynSongSearchManager::StopSearch() {
  const bool wasSearching = IsSearching();
  // A stopped search ends here, without a report: the engines' failures that the stop
  // brings are sent, but their end does not wait for the checks, since a wait armed now
  // could be ended by the stopped checks' late idle report after the next search started.
  stopping_ = true;
  checkers_->StopAll();
  for (const auto &engine : engines_)
    engine->Stop();
  // An engine whose end comes later (a song page that was on its way) is no longer waited
  // for: its report would complete this search after the next one has been asked for, and
  // end that one before it starts.
  std::fill(busy_.begin(), busy_.end(), false);
  stopping_ = false;
  if (std::exchange(awaitingChecks_, false) || wasSearching)
    searchDone_ = true;
  if (wasSearching)
    TfmUltraGlobalRes::Wait(500, true);
}

// The completion is the search's last report: records that engines still deliver (a failed
// engine's song pages) are no longer taken.
void TVynSongSearchManager::SetSearchDone() {
  searchDone_ = true;
  {
    std::lock_guard guard(doneMutex_);
    done_ = true;
  }
  doneEvent_.notify_all();
  if (thread_)
    thread_->Terminate();
}

void TVynSongSearchManager::OnEngineComplete(TVynSongLinksGetterObject *Engine) {
  const int index = IndexOf(Engine);
  if (index < 0 || !busy_[index])
    return;
  busy_[index] = false;
  if (!IsSearching() && !stopping_)
    EnginesEnded();
}

void TVynSongSearchManager::OnEngineError(TVynSongLinksGetterObject *Engine) {
  const int index = IndexOf(Engine);
  if (index < 0 || !busy_[index])
    return;
  busy_[index] = false;
  // What a stop brings is no failure of the search.
  if (!stopping_)
    failures_.push_back(
        {Engine->EngineTitle(), Engine->OnlineSearcher()->ResultScanner()->FetchFault()});
  Send(osmEngineFailed, nullptr);
  if (!IsSearching() && !stopping_)
    EnginesEnded();
}

// Every accepted record sent to be proved gets its outcome before the completion; the
// checks' time limits bound the wait.
void TVynSongSearchManager::EnginesEnded() {
  awaitingChecks_ = true;
  if (checkers_->Idle())
    CompleteSearch();
}

void TVynSongSearchManager::CompleteSearch() {
  awaitingChecks_ = false;
  SetSearchDone();
  completed_ = true;
  Send(osmSearchDone, nullptr);
}

// ---- accepting records ----

bool TVynSongSearchManager::SongTypeAccepted(const QString &Url) const {
  if (Url.isEmpty())
    return false;
  if (SearchSongType == 0)
    return true;
  if (SearchSongType >= std::size(kWantedExts))
    return false;
  return UrlFileExt(Url).compare(QLatin1String(kWantedExts[SearchSongType]), Qt::CaseInsensitive) ==
         0;
}

void TVynSongSearchManager::AcceptRecord(TVynOnlineSongLinkDataItem *Record) {
  if (!Record || searchDone_ || Record->KeyVerifyId != VerifyId)
    return;
  TVynOnlineSongMultiUrlItem *links = Record->SongUrls();
  if (links->Count() == 0 ||
      UrlFileExt(links->GetItem(0)->Url).compare(u".SWF", Qt::CaseInsensitive) == 0)
    return;
  const int count = links->Count();
  for (int i = 0; i < count; ++i) {
    const TVynOnlineSongMultiUrlItem *link = links->GetItem(i);
    if (!SongTypeAccepted(link->Url))
      continue;
    if (GetAcceptedCount() >= MaxAccepted)
      break;
    auto created = results_->CreateItem();
    created->SongLinkCheckMode = SongLinkCheckMode;
    Record->AssignTo(*created);
    if (count > 1) {
      created->SongUrls()->Clear();
      auto copy = created->SongUrls()->CreateItem();
      link->AssignTo(*copy);
      created->SongUrls()->AddItem(copy);
    }
    created->SongType = SongTypeOfUrl(link->Url);
    TVynOnlineSongLinkDataItem *record = created.get();
    results_->AddItem(created);
    if (Record->SongLinkChecked)
      checkers_->AddItem(record);
    else
      ReportUnchecked(Record);
    Send(osmNewRecord, record);
  }
}

void TVynSongSearchManager::ReportUnchecked(TVynOnlineSongLinkDataItem *Record) {
  if (!receiveWnd_)
    return;
  Record->ConnectState = lcsSuccess;
  Record->ConnectSpeed = 1000;
  Record->DownloadSpeed = 65536.0f;
  Send(osmLinkGood, Record);
}

void TVynSongSearchManager::Send(TVynOnlineSearchMessage Message,
                                 TVynOnlineSongLinkDataItem *Record) {
  if (receiveWnd_)
    Platform::SendMessage(receiveWnd_, centre_.GetMessageId(Message), 0, 0,
                          Platform::MessagePayload::Of(TVynSearchMessageData{Record, this}));
}

// ---- accepted results ----

int TVynSongSearchManager::GetAcceptedCount() const {
  return accepted_->Count();
}

void TVynSongSearchManager::AddAccepted(TVynOnlineSongLinkDataItem *Record) {
  if (!Record || MergeDuplicate(Record))
    return;
  auto copy = accepted_->CreateItem();
  copy->SongLinkCheckMode = SongLinkCheckMode;
  Record->AssignTo(*copy);
  accepted_->AddItem(copy);
}

QString TVynSongSearchManager::SiteOf(const QString &Url) {
  const qsizetype scheme = Url.indexOf(QLatin1String("//"));
  if (scheme < 0) {
    const qsizetype slash = Url.indexOf(u'/');
    return slash < 0 ? Url : Url.left(slash);
  }
  const qsizetype slash = Url.indexOf(u'/', scheme + 2);
  return slash < 0 ? Url : Url.left(slash);
}

// One song is one size and type; a record of unknown size (its link not checked, or its
// server did not say) is a song of its own.
bool TVynSongSearchManager::MergeDuplicate(TVynOnlineSongLinkDataItem *Record) {
  if (!Record->DeleteUsed || Record->ConnectState != lcsSuccess || Record->SongFileSize <= 0)
    return false;
  TVynOnlineSongLinkDataItem *match = nullptr;
  for (int i = 0; i < accepted_->Count() && !match; ++i) {
    TVynOnlineSongLinkDataItem *a = accepted_->GetItem(i);
    if (a != Record && a->ConnectState == lcsSuccess && a->SongFileSize == Record->SongFileSize &&
        a->SongType == Record->SongType)
      match = a;
  }
  if (!match)
    return false;
  const TVynOnlineSongMultiUrlItem *first =
      Record->SongUrls()->Count() > 0 ? Record->SongUrls()->GetItem(0) : nullptr;
  const QString url = first ? first->Url : QString();
  bool known = false;
  for (int i = 0; i < match->SongUrls()->Count() && !known; ++i) {
    const QString other = match->SongUrls()->GetItem(i)->Url;
    known = other == url || SiteOf(other).compare(SiteOf(url), Qt::CaseInsensitive) == 0;
  }
  if (!url.isEmpty() && !known) {
    match->AddUrl(url, first->DirectUrl, first->DownloadSpeed, first->ConnectSpeed);
    if (match->ArtistTitle.isEmpty() && !Record->ArtistTitle.isEmpty()) {
      match->ArtistTitle = Record->ArtistTitle;
      match->AlbumTitle = Record->AlbumTitle;
      match->SongTitle = Record->SongTitle;
    }
  }
  match->SongFileSize = Record->SongFileSize;
  if (!match->SearchSources.contains(Record->SearchSources))
    match->SearchSources += QStringLiteral(", ") + Record->SearchSources;
  return true;
}

// ---- settings ----

void TVynSongSearchManager::SetReceiveWnd(Platform::TargetId Handle) {
  receiveWnd_ = Handle;
  checkers_->ReceiveWnd = Handle;
}

void TVynSongSearchManager::SetDownloadFolder(const QString &Value) {
  DownloadFolder = Value;
  if (!DownloadFolder.isEmpty() && !DownloadFolder.endsWith(u'/'))
    DownloadFolder += u'/';
}
