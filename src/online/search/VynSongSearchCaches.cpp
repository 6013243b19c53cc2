/*
 * Runs one keyword request at a time over a search front it builds and frees for each engine
 * search. Start stores a pending request and sends the new-item message. NewItem resets the single
 * search item and posts NextItem, which rebuilds the front and starts the engines. Links the
 * checkers prove come back through the front's callback into Accept, which filters and counts
 * them. DoTimer calls Check on its interval, and Collect, Gather and Pass rebuild the item's link
 * groups from the manager's accepted list. The active_ and searching_ flags gate each of these
 * steps.
 */
#include "online/search/VynSongSearchCaches.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/Platform/Messages.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchKeywordUtils.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchFilters.h"
#include "online/search/VynSongSearchManager.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// Fewest proven records a pass must have seen before its groups count.
constexpr int MinSeenRecords = 10;

// A title as the keyword test sees it: blanks become "-" first, so that the cleaner's
// punctuation rule turns them and the title's own marks alike into single blanks.
QString MatchText(QString text) {
  text.replace(u' ', u'-');
  return TfmUltraGlobalRes::CleanTitle(text, u' ');
}

// Picks the index into MiniSizes and LargeSizes. Any type but WMA, RM and SWF, unknown ordinals
// included, takes MP3's window, which is 2 MiB to 7 MiB by default.
TVynSongSearchCacheAutoSongType CacheSongTypeOf(quint8 songType) {
  switch (songType) {
  case mafWMA:
    return astWMA;
  case mafRM:
    return astRM;
  case mafSWF:
    return astSWF;
  default:
    return astMP3;
  }
}

} // namespace

// ---- TVynSongSearchCacheItem ----

TVynSongSearchCacheItem::TVynSongSearchCacheItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner),
      linkGroups_(std::make_unique<TVynSongSearchSongLinksGroupItem>(this)) {}

TVynSongSearchCacheItem::~TVynSongSearchCacheItem() = default;

void TVynSongSearchCacheItem::SetValidCount(qint32 Value) {
  ValidCount = Value;
  emit ValidCountChanged(this);
}

void TVynSongSearchCacheItem::Reset() {
  Keyword.clear();
  AskedKeyword.clear();
  Kind = 0;
  ValidCount = 0;
  Failure = scfNothingFound;
  PassedOver = 0;
}

// ---- TVynSongSearchCaches ----

TVynSongSearchCaches::TVynSongSearchCaches()
    : searchItem_(std::make_unique<TVynSongSearchCacheItem>()),
      keywordUtils_(std::make_unique<TVynSearchKeywordUtils>()),
      filters_(std::make_unique<TVynSongSearchFilters>()),
      filterParams_(std::make_unique<TVynSongSearchFilterParamData>()),
      timer_(std::make_unique<QTimer>()),
      msgSearchNextItem_(Platform::RegisterWindowMessage("SongSearchCaches_SearchNextItem")),
      msgSearchNewItem_(Platform::RegisterWindowMessage("SongSearchCaches_SearchNewItem")),
      msgCallValidItem_(Platform::RegisterWindowMessage("SongSearchCaches_CallValidItem")) {
  SearchManFactory = [](TVynSongSearchCaches *) { return std::make_unique<TVynMultiSearchMan>(); };
  // Each rule compares elapsed milliseconds, so this period only bounds how late a check or the
  // give-up can come, by up to about a second.
  timer_->setInterval(1000);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { DoTimer(); });
}

TVynSongSearchCaches::~TVynSongSearchCaches() {
  timer_->stop();
  // The front's searches stop before anything they report to goes.
  searchMan_.reset();
  window_.reset();
}

// The message target is made on first use, and its handler routes every message to OnMessage. Its
// Id is the address that Start, NewItem, Check and Shorten send or post to.
quint64 TVynSongSearchCaches::Window() {
  if (!window_)
    window_ =
        std::make_unique<Platform::MessageTarget>([this](Platform::Message &m) { OnMessage(m); });
  return window_->Id();
}

void TVynSongSearchCaches::OnMessage(Platform::Message &m) {
  if (m.Msg == msgSearchNewItem_)
    NewItem();
  else if (m.Msg == msgSearchNextItem_)
    NextItem();
  else if (m.Msg == msgCallValidItem_)
    // The groups always belong to the one search item, so the message names none.
    emit ValidItem(searchItem_.get());
}

void TVynSongSearchCaches::Start(const QString &Keyword, quint8 Kind, bool FastCheck,
                                 TUltraLinkObject * /*QueueEntry*/, bool Restart) {
  if (Keyword.isEmpty())
    return;
  if (Restart)
    StopEngineSearch();
  // A keyword that cleans to empty makes NewItem return at once. A second Start before NewItem
  // replaces the pending request.
  PendingKeyword = TfmUltraGlobalRes::CleanTitle(Keyword, u' ');
  // With the defaults, play-now checks every 2000 ms and play-later checks every 10000 ms.
  CheckInterval = FastCheck ? PlayNowCheckTickCount : PlayLaterCheckTickCount;
  PendingKind = Kind;
  Platform::SendMessage(Window(), msgSearchNewItem_);
}

void TVynSongSearchCaches::NewItem() {
  if (PendingKeyword.isEmpty())
    return;
  searchItem_->Reset();
  searchItem_->Keyword = searchItem_->AskedKeyword = PendingKeyword;
  searchItem_->Kind = PendingKind;
  Shortened = false;
  // The passed-over counts start afresh for each request, so Fail reports only this request's
  // searches.
  passedOver_ = earlierPassedOver_ = {};
  // A running engine search goes on and is judged against the new keyword.
  if (!searching_) {
    active_ = true;
    // The message is posted rather than NextItem called directly, so the engine search starts from
    // the message loop.
    Platform::PostMessage(Window(), msgSearchNextItem_);
  }
}

void TVynSongSearchCaches::NextItem() {
  if (!active_)
    return;
  // searching_ is cleared before the empty-keyword return, so DoTimer stops checking a search that
  // never starts.
  searching_ = false;
  if (searchItem_->Keyword.isEmpty())
    return;
  ValidCount = 0;
  searchItem_->ValidCount = 0;
  // The finished search's counts merge into the earlier ones, field by field, and the running
  // counts restart. Example: TooSmall 3 now and 1 earlier leaves 3 earlier and 0 now.
  earlierPassedOver_.KeepMost(std::exchange(passedOver_, {}));
  // A new front is built by the next line, so engines and checkers start fresh with the current
  // LinkCheckMode and checker limits.
  FreeSearchMan();
  TVynSongSearchManager *manager = ActiveSearchManager();
  // With 0, the manager takes a link of any file type.
  manager->SearchSongType = 0;
  manager->Search(searchItem_->Keyword);
  searching_ = true;
  emit searchItem_->SearchStarted(searchItem_.get());
  if (ownTimer_)
    timer_->start();
  // Both ticks restart here, including for the shortened search, which therefore gets its own
  // relax and give-up times.
  StartTick = LastCheckTick = UltraTickCount();
}

TVynMultiSearchMan *TVynSongSearchCaches::GetSearchMan() {
  if (searchMan_)
    return searchMan_.get();
  searchMan_ = SearchManFactory(this);
  searchMan_->EnginesFolder = EnginesFolder;
  searchMan_->OnLinkCheckSuccess = [this](TVynMultiSearchMan *, TVynSongSearchManager *,
                                          TVynOnlineSongLinkDataItem *Record) { Accept(Record); };
  searchMan_->Initialize();
  searchMan_->LoadEngines();
  if (TVynSongSearchManager *manager = ActiveSearchManager()) {
    // The accepted list stays in arrival order, which lets Accept find the copy it just added as
    // the last item.
    manager->Accepted()->SetSorted(false);
    manager->SetSongLinkCheckMode(LinkCheckMode);
    TVynOnlineSongLinkCheckers &checkers = *manager->Checkers();
    checkers.SetCheckMode(LinkCheckMode);
    checkers.ConnectCountDownTickCount = quint32(CacheSongLinkConnectCheckCountDown);
    checkers.DownloadCountDownTickCount = quint32(CacheSongLinkConnectCheckCountDown);
    // The active checker count is capped at MaxCheckers, whatever the setting asks for.
    checkers.SetActiveCheckerCount(
        std::min(CacheSongLinkConnectCheckItemCount, TVynOnlineSongLinkCheckers::MaxCheckers));
  }
  return searchMan_.get();
}

int TVynSongSearchCaches::EngineCount() {
  const TVynSongSearchManager *manager = ActiveSearchManager();
  return manager ? manager->EngineCount() : 0;
}

// This goes through GetSearchMan, so even EngineCount or Accept builds a front when there is none.
TVynSongSearchManager *TVynSongSearchCaches::ActiveSearchManager() {
  TVynMultiSearchItem *item = GetSearchMan()->CurrentItem;
  if (item == nullptr)
    return nullptr;
  if (item->Manager() == nullptr)
    throw EUltraException("Cannot get valid active SearchMan handle!");
  return item->Manager();
}

void TVynSongSearchCaches::FreeSearchMan() {
  if (!searchMan_)
    return;
  searchMan_->Stop();
  searchMan_.reset();
}

void TVynSongSearchCaches::Accept(TVynOnlineSongLinkDataItem *Record) {
  TVynSongSearchManager *manager = ActiveSearchManager();
  // Records from an earlier search carry another VerifyId, because the manager renews it at each
  // search start, so they are dropped here.
  if (manager == nullptr || Record == nullptr || Record->KeyVerifyId != manager->VerifyId)
    return;
  TVynOnlineSongLinkDataItem &accepted = *manager->Accepted();
  const int before = accepted.Count();
  manager->AddAccepted(Record);
  // The list keeps a copy of a record it did not merge: a rejection marks both.
  TVynOnlineSongLinkDataItem *copy =
      accepted.Count() > before ? accepted.GetItem(accepted.Count() - 1) : nullptr;
  filterParams_->SongTitle = Record->SongTitle;
  filterParams_->ArtistTitle = Record->ArtistTitle;
  filterParams_->AlbumTitle = Record->AlbumTitle;
  filterParams_->ConnectSpeed = Record->ConnectSpeed;
  filterParams_->FileSize = Record->SongFileSize;
  // Example: a record of 800000 bytes is under the filter's 1048576 limit, so the chain is Matched
  // and Stopped.
  filters_->SetText(filterParams_->GetText());
  if (filters_->Matched && filters_->Stopped) {
    for (TVynOnlineSongLinkDataItem *rejected : {Record, copy})
      if (rejected) {
        rejected->ConnectSpeed = 0;
        rejected->SongFileSize = 0;
        // Pass takes only lcsSuccess records, so a rejected record never forms a group.
        rejected->ConnectState = lcsFailed;
      }
    // A rejected record is counted only here and skips CountPassedOver, so it is counted at most
    // once.
    ++passedOver_.TooSmall;
    return;
  }
  // A record that passes the filter counts as valid even if CountPassedOver counts it for its
  // format or size.
  CountPassedOver(*Record);
  ++ValidCount;
  searchItem_->SetValidCount(ValidCount);
}

void TVynSongSearchCaches::CountPassedOver(const TVynOnlineSongLinkDataItem &Record) {
  const TVynSongSearchCacheAutoSongType type = CacheSongTypeOf(quint8(Record.SongType));
  // Format is tested before size, so a record adds to one count at most. Example: an 8388608-byte
  // MP3 exceeds 7340032 and counts as OutOfSizes.
  if (FormatsUsed && !AutoDownSongTypes.Contains(type))
    ++passedOver_.OtherFormats;
  else if (CacheFileSizeLimited &&
           (Record.SongFileSize < MiniSizes[type] || Record.SongFileSize > LargeSizes[type]))
    ++passedOver_.OutOfSizes;
}

// Each field keeps its own maximum, so the result can mix counts from the two searches.
void TVynSongSearchCaches::TPassedOver::KeepMost(const TPassedOver &Other) {
  TooSmall = std::max(TooSmall, Other.TooSmall);
  OutOfSizes = std::max(OutOfSizes, Other.OutOfSizes);
  OtherFormats = std::max(OtherFormats, Other.OtherFormats);
}

void TVynSongSearchCaches::DoTimer() {
  if (!active_ || !searching_)
    return;
  const qint64 now = UltraTickCount();
  // Once every engine has ended and every found link has been checked, no more songs come:
  // the check that finds too few does not wait for more, it gives up at once.
  bool over = false;
  // The check runs at most once per CheckInterval, but the give-up test below runs on every tick.
  if (now - LastCheckTick >= CheckInterval) {
    if (Check()) {
      Finish();
      return;
    }
    LastCheckTick = now;
    const TVynSongSearchManager *manager = ActiveSearchManager();
    // over can be set only in a tick that ran a check, after that check found too little.
    over = manager && manager->SearchCompleted();
  }
  // Example: for a search started at tick 0 with the default 60000, the search stops at the first
  // tick at or past 60000 unless the engines completed earlier.
  if (!over && now - StartTick < CacheCheckStopTickCount)
    return;
  StopEngineSearch();
  bool found = false;
  {
    FinalCheck = true;
    struct ClearOnExit {
      bool &flag;
      ~ClearOnExit() { flag = false; }
    } clear{FinalCheck};
    found = Check();
  }
  // Example: one group on the first search triggers Shorten. On the shortened search, any group
  // finishes the request, and none fails it.
  if (found && (Shortened || searchItem_->LinkGroups()->Count() >= 2)) {
    Finish();
  } else if (!Shortened) {
    Shortened = true;
    Shorten();
  } else {
    Fail();
  }
}

bool TVynSongSearchCaches::Check() {
  if (searchItem_->Keyword.isEmpty())
    return false;
  TVynSongSearchSongLinksGroupItem &groups = *searchItem_->LinkGroups();
  // Groups are rebuilt from scratch at each check, from everything accepted so far.
  groups.Clear();
  QStringList keywords;
  keywordUtils_->SplitKeywords(searchItem_->Keyword, keywords);
  if (!Collect(keywords) || groups.Count() == 0)
    return false;
  // The groups are posted, so ValidItem reaches listeners only after the caller's Finish has
  // emitted SearchDone.
  Platform::PostMessage(Window(), msgCallValidItem_);
  return true;
}

bool TVynSongSearchCaches::Collect(const QStringList &Keywords) {
  TVynSongSearchManager *manager = ActiveSearchManager();
  if (manager == nullptr)
    return false;
  Relaxed = false;
  if (Gather(manager, Keywords))
    return true;
  // The relaxed pass is tried only after ReduceCheckLimitTickCount (30000 ms by default) since
  // StartTick.
  if (UltraTickCount() - StartTick <= ReduceCheckLimitTickCount)
    return false;
  // Relaxed stays set for the rest of this check and is read by Gather and Match.
  Relaxed = true;
  return Gather(manager, Keywords);
}

int TVynSongSearchCaches::Pass(TVynSongSearchManager *Manager, const QStringList &Keywords,
                               bool Strict, int &Seen) {
  TVynSongSearchSongLinksGroupItem &groups = *searchItem_->LinkGroups();
  const TVynOnlineSongLinkDataItem &accepted = *Manager->Accepted();
  int added = 0;
  // At most CacheValidResultSongCount groups, 10 by default, are added by one pass.
  for (int i = 0; i < accepted.Count() && added < CacheValidResultSongCount; ++i) {
    const TVynOnlineSongLinkDataItem &record = *accepted.GetItem(i);
    if (record.ConnectState != lcsSuccess)
      continue;
    ++Seen;
    const TVynSongSearchCacheCheckValidData data{record.SongTitle,     record.ArtistTitle,
                                                 record.AlbumTitle,    quint8(record.SongType),
                                                 record.SearchSources, record.SongUrls()->Count(),
                                                 record.SongFileSize};
    if (!Match(data, Keywords, Strict))
      continue;
    bool known = false;
    // A group is one file size and song type, so a second record with the same pair adds nothing.
    for (int g = 0; g < groups.Count() && !known; ++g) {
      const TVynOnlineSongLinkDataItem &group = *groups.GetItem(g)->LinkData();
      known = group.SongFileSize == record.SongFileSize && group.SongType == record.SongType;
    }
    if (known)
      continue;
    groups.AddNewItem()->LinkData()->Assign(record);
    ++added;
  }
  return added;
}

bool TVynSongSearchCaches::Gather(TVynSongSearchManager *Manager, const QStringList &Keywords) {
  int seen = 0;
  Pass(Manager, Keywords, true, seen);
  // The groups of an earlier pass of this check count too: a relaxed pass after a strict
  // one that found too few still hands them over.
  const int groups = searchItem_->LinkGroups()->Count();
  // Example: a strict pass with 2 groups fails against the default minimum of 3 unless the limits
  // are relaxed. Fewer than 10 proven records seen also fails. FinalCheck turns any outcome into
  // success, even with no groups, and Check then returns false because the count is 0.
  bool success = groups > 0;
  if (!Relaxed && groups < MinValidResultSongCount)
    success = false;
  if (seen < MinSeenRecords)
    success = false;
  if (FinalCheck)
    success = true;
  if (success) {
    int unused = 0;
    // Only after a strict success, the loose pass adds records that skip the keyword and
    // single-link tests, up to another 10 groups.
    Pass(Manager, Keywords, false, unused);
  }
  return success;
}

bool TVynSongSearchCaches::Match(const TVynSongSearchCacheCheckValidData &Data,
                                 const QStringList &Keywords, bool Strict) const {
  const QString title = MatchText(Data.SongTitle);
  const QString artist = MatchText(Data.ArtistTitle);
  const QString album = MatchText(Data.AlbumTitle);
  QString combined = title + u' ' + artist;
  // The album joins the searched text only when the artist is empty.
  if (artist.isEmpty())
    combined += u' ' + album;
  if (Strict) {
    const auto occurs = [&](const QString &keyword) {
      return combined.contains(keyword, Qt::CaseSensitive);
    };
    // With ExactWords, every keyword must equal the whole title or the whole artist,
    // case-insensitive. Example: "love" and "song" pass title "love" with artist "song".
    const auto whole = [&](const QString &keyword) {
      const auto equals = [&](const QString &text) {
        return !text.isEmpty() && text.compare(keyword, Qt::CaseInsensitive) == 0;
      };
      return equals(title) || equals(artist);
    };
    bool passed = ExactWords ? std::all_of(Keywords.begin(), Keywords.end(), whole)
                             : std::all_of(Keywords.begin(), Keywords.end(), occurs);
    // Once relaxed, a failed whole-word test falls back to the case-sensitive substring test.
    if (!passed && ExactWords && Relaxed)
      passed = std::all_of(Keywords.begin(), Keywords.end(), occurs);
    if (!passed)
      return false;
  }
  const TVynSongSearchCacheAutoSongType type = CacheSongTypeOf(Data.SongType);
  if (FormatsUsed && !AutoDownSongTypes.Contains(type))
    return false;
  if (Strict && AloneUrlLimited && Data.UrlCount != 1)
    return false;
  if (CacheFileSizeLimited &&
      (Data.SongFileSize < MiniSizes[type] || Data.SongFileSize > LargeSizes[type]))
    return false;
  return true;
}

void TVynSongSearchCaches::Shorten() {
  QStringList words;
  keywordUtils_->SplitKeywords(searchItem_->Keyword, words);
  // An empty first word (a keyword starting with a dot) would leave nothing to search and
  // the search active for ever; the keyword is then searched once more as it is.
  if (words.size() >= 2 && !words.first().isEmpty())
    searchItem_->Keyword = words.first();
  // Only Keyword changes; AskedKeyword keeps the request. NextItem will then rebuild the front and
  // search again.
  Platform::PostMessage(Window(), msgSearchNextItem_);
}

void TVynSongSearchCaches::Finish() {
  // The engines are stopped while active_ is still true, because StopEngineSearch does nothing on
  // an inactive search.
  StopEngineSearch();
  Stop();
  emit SearchDone();
}

void TVynSongSearchCaches::Fail() {
  StopEngineSearch();
  ValidCount = 0;
  searchItem_->ValidCount = 0;
  TPassedOver most = passedOver_;
  most.KeepMost(earlierPassedOver_);
  // Out-of-size comes first, then too small, then other formats. Example: TooSmall 4 with
  // OutOfSizes 1 gives scfOutOfSizes and a PassedOver of 1.
  const auto [failure, passedOver] =
      most.OutOfSizes > 0     ? std::pair{scfOutOfSizes, most.OutOfSizes}
      : most.TooSmall > 0     ? std::pair{scfTooSmall, most.TooSmall}
      : most.OtherFormats > 0 ? std::pair{scfOtherFormats, most.OtherFormats}
                              : std::pair{scfNothingFound, 0};
  searchItem_->Failure = failure;
  searchItem_->PassedOver = passedOver;
  // SearchFailed is emitted while the search is still active, then Stop runs, then SearchDone.
  emit SearchFailed(searchItem_.get());
  Stop();
  emit SearchDone();
}

void TVynSongSearchCaches::Stop() {
  if (!active_)
    return;
  if (searching_)
    StopEngineSearch();
  // active_ is cleared only after StopEngineSearch, which returns early once a search is inactive.
  active_ = false;
}

void TVynSongSearchCaches::StopEngineSearch() {
  // With no front or no active search there is nothing to stop, and the timer keeps its state.
  if (!searchMan_ || !active_)
    return;
  timer_->stop();
  if (searching_)
    searchMan_->Stop();
  searching_ = false;
}
