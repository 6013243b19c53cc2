#pragma once

// The background link search: finds playable links for one keyword at a time (a queued
// song known only by its name, or the download-now command). It runs the ordinary online
// search over a search front of its own, takes the links the checkers prove, and every
// CheckInterval tries to pick a small set of distinct, plausible versions of the song
// (link groups, one per size and type). With a good enough set, or at the give-up time
// (after at most one retry with the keyword's first word), it hands the groups over and
// ends. The give-up time comes at the first check after the engine search completed too
// (every engine ended, every found link checked): no more songs can come. So it ends:
//   success  SearchDone at once; ValidItem (with the groups) from a posted message
//   nothing  SearchFailed (the item says why: TVynSongSearchCacheFailure), then SearchDone
// Stop ends a search without any event. Start takes the request through the sent message
// "SongSearchCaches_SearchNewItem"; the engine search starts from the posted
// "SongSearchCaches_SearchNextItem"; groups are announced by the posted
// "SongSearchCaches_CallValidItem".
//
// User-interface thread only, driven by a 1,000 ms QTimer; every tick rule reads
// UltraTickCount(). Its events are Qt signals, emitted on that thread. The search front comes from
// SearchManFactory, which tests replace.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTimer;
class TVynMultiSearchMan;
class TVynOnlineSongLinkDataItem;
class TVynSearchKeywordUtils;
class TVynSongSearchFilterParamData;
class TVynSongSearchFilters;
class TVynSongSearchManager;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

// Why a search ended without a song, for the user: the found songs the search passed over
// decide it, the ones outside the size windows first (a setting the user can widen).
enum TVynSongSearchCacheFailure : quint8 {
  scfNothingFound = 0, // no link of the search proved good
  scfTooSmall = 1,     // every song found was under the result filter's 1 MiB
  scfOutOfSizes = 2,   // songs of the formats taken were found, none inside their size window
  scfOtherFormats = 3, // the songs found are of formats the search does not take
};

// The one search in progress: its keyword, who asked, the links accepted so far and the
// groups found.
class TVynSongSearchCacheItem : public QObject, public TUltraItemObject {
  Q_OBJECT
  ULTRA_CLASS(TVynSongSearchCacheItem)
  explicit TVynSongSearchCacheItem(TUltraLinkObject *owner = nullptr);
  ~TVynSongSearchCacheItem() override;

  QString Keyword;
  // The keyword as asked, which the shortened search keeps.
  QString AskedKeyword;
  quint8 Kind = 0; // 0 the play queue, 1 the download-now command
  qint32 ValidCount = 0;
  // Of a search that failed (SearchFailed), why, and how many found songs it passed over
  // for that reason (0 for scfNothingFound), the most of the request's two searches (the
  // keyword's and the shortened one's).
  TVynSongSearchCacheFailure Failure = scfNothingFound;
  qint32 PassedOver = 0;
  TVynSongSearchSongLinksGroupItem *LinkGroups() const { return linkGroups_.get(); }

signals:
  // The engines' search began; ValidCount changed.
  void SearchStarted(TVynSongSearchCacheItem *Sender);
  void ValidCountChanged(TVynSongSearchCacheItem *Sender);

public:
  // ValidCount := Value, then ValidCountChanged.
  void SetValidCount(qint32 Value);
  // Keywords empty, Kind and ValidCount 0, no failure, without an event; the groups stay.
  void Reset();

private:
  std::unique_ptr<TVynSongSearchSongLinksGroupItem> linkGroups_;
};

// The test record built for one proven result.
struct TVynSongSearchCacheCheckValidData {
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  quint8 SongType = 0; // a TVynSongType ordinal
  QString SearchSources;
  qint32 UrlCount = 0;
  qint64 SongFileSize = 0;
};

class TVynSongSearchCaches : public QObject, public TUltraComponent {
  Q_OBJECT
public:
  TVynSongSearchCaches();
  ~TVynSongSearchCaches() override;

  // Nothing for an empty keyword. Restart stops the running engine search first. The
  // cleaned keyword and Kind become the pending request, taken at once through the sent
  // new-item message; FastCheck picks the play-now check interval. QueueEntry is not used.
  void Start(const QString &Keyword, quint8 Kind, bool FastCheck, TUltraLinkObject *QueueEntry,
             bool Restart);
  // Ends an active search without any event.
  void Stop();
  // Stops and frees the search front.
  void FreeSearchMan();
  // The manager of the front's search slot (the front is made when there is none);
  // nullptr without a slot; throws "Cannot get valid active SearchMan handle!" for a slot
  // without a manager.
  TVynSongSearchManager *ActiveSearchManager();
  TVynMultiSearchMan *SearchMan() const { return searchMan_.get(); }
  // The engines the search runs (the front is made when there is none).
  int EngineCount();
  TVynSongSearchCacheItem *SearchItem() const { return searchItem_.get(); }

  // The timer's work, once a second while a search runs.
  void DoTimer();
  // Tests: off, the object's own timer never runs, so that only the test calls DoTimer.
  void SetOwnTimerForTesting(bool Run) { ownTimer_ = Run; }

  // Makes the search front; the default makes a plain TVynMultiSearchMan.
  std::function<std::unique_ptr<TVynMultiSearchMan>(TVynSongSearchCaches *Owner)> SearchManFactory;

  QString EnginesFolder;
  bool Active() const { return active_; }
  bool Searching() const { return searching_; }
  qint64 StartTick = 0;
  qint64 LastCheckTick = 0;
  qint64 CheckInterval = 2000;                      // ms
  qint64 PlayNowCheckTickCount = 2000;              // ms
  qint64 PlayLaterCheckTickCount = 10000;           // ms
  qint64 CacheCheckStopTickCount = 60000;           // ms: give up after the start
  qint64 ReduceCheckLimitTickCount = 30000;         // ms: relax the limits after the start
  qint64 CacheSongLinkConnectCheckCountDown = 5000; // ms: both limits of the link checkers
  qint32 CacheSongLinkConnectCheckItemCount = 10;   // active link checkers
  qint32 CacheValidResultSongCount = 10;            // most groups collected in one pass
  qint32 MinValidResultSongCount = 3;               // fewest groups of a strict success
  TVynSongSearchCacheAutoSongFormats AutoDownSongTypes{astMP3, astWMA};
  bool CacheFileSizeLimited = true;
  // The slowest acceptable download of a found song, before and after the limits relax
  // (bytes per second); the search window sets them, no check of this search reads them.
  float CacheLimitMiniDownloadSpeed = 98304;
  float CacheReduceLimitMiniDownloadSpeed = 65536;
  // Size windows in bytes, by TVynSongSearchCacheAutoSongType (MP3, WMA, RM, SWF).
  qint64 LargeSizes[4] = {7340032, 4194304, 4194304, 4194304};
  qint64 MiniSizes[4] = {2097152, 1048576, 1048576, 1048576};
  bool FormatsUsed = true;
  bool ExactWords = true;
  bool AloneUrlLimited = false;
  bool Relaxed = false;
  bool FinalCheck = false;
  bool Shortened = false;
  qint32 ValidCount = 0;
  TVynSongLinkCheckMode LinkCheckMode = slcmDownload;
  QString PendingKeyword;
  quint8 PendingKind = 0;
  TVynSearchKeywordUtils *KeywordUtils() const { return keywordUtils_.get(); }
  TVynSongSearchFilters *Filters() const { return filters_.get(); }
  TVynSongSearchFilterParamData *FilterParams() const { return filterParams_.get(); }

signals:
  // The search's groups are there (Item: the search item, whose Kind says who asked).
  void ValidItem(TVynSongSearchCacheItem *Item);
  // The search found nothing; SearchDone follows.
  void SearchFailed(TVynSongSearchCacheItem *Item);
  // The search ended (not by Stop).
  void SearchDone();

public:
  // Whether a result passes: strict tests the keywords (and the single-link rule), the
  // loose test only format and size.
  bool Match(const TVynSongSearchCacheCheckValidData &Data, const QStringList &Keywords,
             bool Strict) const;

private:
  TVynMultiSearchMan *GetSearchMan();
  quint64 Window();
  void OnMessage(Platform::Message &m);
  void NewItem();
  void NextItem();
  void Accept(TVynOnlineSongLinkDataItem *Record);
  bool Check();
  bool Collect(const QStringList &Keywords);
  bool Gather(TVynSongSearchManager *Manager, const QStringList &Keywords);
  int Pass(TVynSongSearchManager *Manager, const QStringList &Keywords, bool Strict, int &Seen);
  // Counts a proven record the filter let through that no pass will group for its format
  // or size.
  void CountPassedOver(const TVynOnlineSongLinkDataItem &Record);
  void Shorten();
  void Finish();
  void Fail();
  void StopEngineSearch();

  // The found songs a search passed over: under the result filter's floor, outside the
  // size windows (of a format taken), of a format not taken. Of the running search, and the
  // most of the request's earlier one (the shortened search finds many of the same songs).
  struct TPassedOver {
    qint32 TooSmall = 0, OutOfSizes = 0, OtherFormats = 0;
    void KeepMost(const TPassedOver &Other);
  };
  TPassedOver passedOver_, earlierPassedOver_;
  bool active_ = false;
  bool searching_ = false;
  std::unique_ptr<TVynMultiSearchMan> searchMan_;
  std::unique_ptr<TVynSongSearchCacheItem> searchItem_;
  std::unique_ptr<TVynSearchKeywordUtils> keywordUtils_;
  std::unique_ptr<TVynSongSearchFilters> filters_;
  std::unique_ptr<TVynSongSearchFilterParamData> filterParams_;
  std::unique_ptr<QTimer> timer_;
  bool ownTimer_ = true;
  std::unique_ptr<Platform::MessageTarget> window_;
  const quint32 msgSearchNextItem_;
  const quint32 msgSearchNewItem_;
  const quint32 msgCallValidItem_;
};
