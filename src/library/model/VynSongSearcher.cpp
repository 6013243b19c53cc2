#include "library/model/VynSongSearcher.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"

#include <QTimer>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cstring>
#include <exception>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// One synchronised call tests songs until it has spent this long (on the program's clock)
// or tested this many, whichever comes first: long enough that the hand-over to the
// library's thread costs little beside the tests (a song's test takes well under a
// microsecond, so most libraries are searched in one call), short enough that the window,
// which must not stall for a frame (16 ms), is back quickly even when OnFound handlers
// redraw. The count bounds a call while the clock stands still.
constexpr qint64 kBatchMilliseconds = 4;
constexpr int kBatchSongs = 20000;
std::atomic<quint64> songGeneration{1};

// Results freed in one step of FreeInSteps at most (and for at most kBatchMilliseconds).
constexpr int kFreeStepResults = 1000;

// Object as a result or container: an album result, the only result class, is answered
// without a full dynamic_cast (the sorted inserts and the index ask once per comparison).
template <class U> auto *AsResultObject(U *object) {
  using T = std::conditional_t<std::is_const_v<U>, const TVynSongSearcherItemObject,
                               TVynSongSearcherItemObject>;
  using TAlbum = std::conditional_t<std::is_const_v<U>, const TVynSongSearcherAlbumItem,
                                    TVynSongSearcherAlbumItem>;
  if (object != nullptr && typeid(*object) == typeid(TVynSongSearcherAlbumItem))
    return static_cast<T *>(static_cast<TAlbum *>(object));
  return dynamic_cast<T *>(object);
}

char16_t FoldAscii(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Runs Method in a synchronised call; an exception it throws comes back to the worker
// (the queue would drop it), so a failing test ends the run.
template <class F> void SynchronizeRaising(TUltraThread &thread, F method) {
  std::exception_ptr failure;
  thread.Synchronize([&] {
    try {
      method();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure)
    std::rethrow_exception(failure);
}

// Adds a new result to a sorted result list and answers the result that stands there for
// it. A result whose song or album is gone compares equal to everything, so it may refuse
// the new one; it is taken out and the add tried again. An equal result that still has
// its target is the one to use.
template <class T> T *AddResultChild(TVynSongSearcherItemObject &list, std::unique_ptr<T> item) {
  T *added = item.get();
  for (;;) {
    const int index = list.Add(item);
    if (!item)
      return added;
    auto *equal = dynamic_cast<T *>(list.Items(index));
    if (equal && equal->HasTarget())
      return equal;
    list.Delete(index);
  }
}

using TResultLists = std::vector<std::unique_ptr<TVynSongSearcherItemObject>>;

// Frees result lists in steps as long as a batch of tests, each step on a timer of the
// calling thread: freeing ten thousand album results at once would hold the window up.
// A timer rather than a posted call, since the event loop runs a call posted by a call in
// the same pass as the next timers, so two steps would run back to back. The album results
// hold their albums through bound references, so an album destroyed meanwhile is simply
// forgotten.
void FreeInSteps(const std::shared_ptr<TResultLists> &lists) {
  const qint64 start = UltraTickCount();
  for (int freed = 0; freed < kFreeStepResults; ++freed) {
    while (!lists->empty() && lists->back()->Count() == 0)
      lists->pop_back();
    if (lists->empty() || (freed > 0 && UltraTickCount() - start >= kBatchMilliseconds))
      break;
    TVynSongSearcherItemObject &list = *lists->back();
    list.Delete(list.Count() - 1);
  }
  if (!lists->empty())
    QTimer::singleShot(1, [lists] { FreeInSteps(lists); });
}

// Song results in order: kind, title with ASCII letters folded, SongId. Both songs exist.
int CompareResults(const TVynSongResult &a, const TVynSongResult &b) {
  if (a.MatchKind != b.MatchKind)
    return int(a.MatchKind) - int(b.MatchKind);
  if (const int names = UltraCompareTextNoCase(a.Song->Title, b.Song->Title))
    return names;
  return a.SongId < b.SongId ? -1 : a.SongId > b.SongId ? 1 : 0;
}

// Puts Result in its place in the sorted Results, unless the result of its song stands
// there already (a song met twice in a run: the library changed between two calls); the
// result that stands there for it.
const TVynSongResult &PlaceResult(TVynSongResults &results, const TVynSongResult &result) {
  // Songs come in library order, which is title order: most results go last.
  if (results.empty() || CompareResults(results.back(), result) < 0) {
    results.push_back(result);
    return results.back();
  }
  const auto at = std::lower_bound(
      results.begin(), results.end(), result,
      [](const TVynSongResult &a, const TVynSongResult &b) { return CompareResults(a, b) < 0; });
  if (at != results.end() && at->SongId == result.SongId)
    return *at;
  return *results.insert(at, result);
}

} // namespace

quint64 VynSongGeneration() {
  return songGeneration.load(std::memory_order_relaxed);
}

void VynNoteSongGone() {
  songGeneration.fetch_add(1, std::memory_order_relaxed);
}

QString VynUpperAscii(const QString &text) {
  QString upper = text;
  for (QChar &c : upper)
    c = QChar(FoldAscii(c.unicode()));
  return upper;
}

void VynPrefetchSongsAhead(const TUltraLinkObject &songs, int index, int end) {
  // Each step fetches what the step before brought in; eight songs between two steps give
  // the memory time to answer while the songs before are tested.
  for (int step = 0; step < 3; ++step)
    if (const int ahead = index + (3 - step) * 8; ahead < end)
      TVynSongItem::PrefetchSearchText(songs.Items(ahead), step);
}

qsizetype TVynKeywordFinder::IndexIn(QStringView text, qsizetype from) const {
  const qsizetype n = text.size(), m = keyword_.size();
  if (from < 0 || from > n)
    return -1;
  if (m <= 1)
    return m == 0 ? from : text.indexOf(keyword_.front(), from);
  if (m > n - from)
    return -1;
  const char16_t *hay = text.utf16();
  const auto *key = reinterpret_cast<const char16_t *>(keyword_.constData());
  const char16_t first = key[0], last = key[m - 1];
  const size_t middleBytes = size_t(m - 2) * sizeof(char16_t);
  const auto rest = [&](qsizetype at) {
    return std::memcmp(hay + at + 1, key + 1, middleBytes) == 0;
  };
  qsizetype at = from;
#ifdef __SSE2__
  // Eight places a step: where the keyword's first character stands at a place and its
  // last one where it would end, the rest is compared.
  const __m128i firsts = _mm_set1_epi16(short(first)), lasts = _mm_set1_epi16(short(last));
  for (; at + m - 1 + 8 <= n; at += 8) {
    const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + at));
    const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + at + m - 1));
    unsigned both = unsigned(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi16(starts, firsts), _mm_cmpeq_epi16(ends, lasts))));
    while (both != 0) {
      const int bit = __builtin_ctz(both); // two bits per character
      if (rest(at + bit / 2))
        return at + bit / 2;
      both &= ~(3u << bit);
    }
  }
#endif
  for (; at + m <= n; ++at)
    if (hay[at] == first && hay[at + m - 1] == last && rest(at))
      return at;
  return -1;
}

int VynSongMatchKind(TVynSongItem &song, const QString &upperKeyword) {
  return VynSongMatchKind(song, TVynKeywordFinder(upperKeyword));
}

int VynSongMatchKind(TVynSongItem &song, const TVynKeywordFinder &upperKeyword) {
  const TVynSongItem::TFoldedSearchText &folded = song.FoldedSearchText();
  const QStringView text(folded.Text);
  if (upperKeyword.IndexIn(text.first(folded.PathStart)) >= 0)
    return 1;
  if (upperKeyword.IndexIn(text, folded.PathStart) >= 0)
    return 2;
  return 0;
}

int VynFindResultByTitle(const TVynSongResults &results, const QString &title) {
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i].Song && UltraCompareTextNoCase(results[i].Song->Title, title) == 0)
      return int(i);
  return -1;
}

// ---- TVynSongSearcherItemObject ----

TVynSongSearcherItemObject::TVynSongSearcherItemObject(TUltraLinkObject *owner)
    : TVynMediaCatalogObject(owner) {
  SetSorted(true);
  if (auto *searcher = dynamic_cast<TVynSongSearcher *>(owner))
    Searcher = searcher;
  else if (auto *result = dynamic_cast<TVynSongSearcherItemObject *>(owner))
    Searcher = result->Searcher;
}

TVynSongSearcherAlbumItem *TVynSongSearcherItemObject::GetAlbumResult(int index) const {
  return UltraCast<TVynSongSearcherAlbumItem>(Items(index));
}

TVynSongSearcherAlbumItem *TVynSongSearcherItemObject::FindByAlbumName(const QString &name) const {
  for (int i = 0; i < Count(); ++i) {
    TVynSongSearcherAlbumItem *result = GetAlbumResult(i);
    const QString *albumName = result ? result->TargetName() : nullptr;
    if (albumName && UltraCompareTextNoCase(*albumName, name) == 0)
      return result;
  }
  return nullptr;
}

TVynSongSearcherAlbumItem *TVynSongSearcherItemObject::FindByAlbum(const TVynAlbumItem &album) const {
  // Asked once per song found: UltraCast answers an album result without a full dynamic_cast.
  auto *result = UltraCast<TVynSongSearcherAlbumItem>(index_.value(album.AlbumId, nullptr));
  return result && result->Album() == &album ? result : nullptr;
}

qint32 TVynSongSearcherItemObject::Compare(const TUltraLinkObject *other) const {
  auto *result = AsResultObject(other);
  const QString *mine = TargetName();
  const QString *theirs =
      result && typeid(*result) == typeid(*this) ? result->TargetName() : nullptr;
  if (mine == nullptr || theirs == nullptr)
    return 0;
  if (MatchKind != result->MatchKind)
    return qint32(MatchKind) - qint32(result->MatchKind);
  if (const qint32 names = UltraCompareTextNoCase(*mine, *theirs))
    return names;
  // Albums of one name are results of their own, in identifier order.
  const qint32 id = TargetId(), otherId = result->TargetId();
  return id < otherId ? -1 : id > otherId ? 1 : 0;
}

void TVynSongSearcherItemObject::Clear() {
  index_.clear();
  TVynMediaCatalogObject::Clear();
}

void TVynSongSearcherItemObject::IndexChild(TUltraLinkObject *item) {
  auto *result = AsResultObject(item);
  if (result == nullptr || !result->HasTarget())
    return;
  result->indexKey_ = result->TargetId();
  index_.insert(result->indexKey_, result);
}

void TVynSongSearcherItemObject::DoAdded(TUltraLinkObject *item) {
  TVynMediaCatalogObject::DoAdded(item);
  IndexChild(item);
}

void TVynSongSearcherItemObject::DoInserted(int index, TUltraLinkObject *item) {
  TVynMediaCatalogObject::DoInserted(index, item);
  IndexChild(item);
}

void TVynSongSearcherItemObject::DoRemoving(TUltraLinkObject *item) {
  TVynMediaCatalogObject::DoRemoving(item);
  auto *result = AsResultObject(item);
  if (result == nullptr)
    return;
  const auto it = index_.constFind(result->indexKey_);
  if (it != index_.cend() && it.value() == result)
    index_.erase(it);
}

// ---- TVynSongSearcherAlbumItem ----

TVynSongSearcherAlbumItem::TVynSongSearcherAlbumItem(TUltraLinkObject *owner)
    : TVynSongSearcherItemObject(owner) {}

void TVynSongSearcherAlbumItem::SetAlbum(TVynAlbumItem *album) {
  album_.Bind(album);
  if (album)
    title_ = album->AlbumName();
}

TVynSongItem *TVynSongSearcherAlbumItem::SongAt(int index) const {
  return index >= 0 && index < SongCount() ? songs_[size_t(index)].Song : nullptr;
}

QString TVynSongSearcherAlbumItem::GetTitle() const {
  const TVynAlbumItem *album = Album();
  return album ? album->AlbumName() : Title();
}

const QString *TVynSongSearcherAlbumItem::TargetName() const {
  const TVynAlbumItem *album = Album();
  return album ? &album->AlbumName() : nullptr;
}

qint32 TVynSongSearcherAlbumItem::TargetId() const {
  const TVynAlbumItem *album = Album();
  return album ? album->AlbumId : 0;
}

void TVynSongSearcherAlbumItem::AssignTo(TUltraComponent &dest) const {
  TVynSongSearcherItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynSongSearcherAlbumItem *>(&dest)) {
    to->SetAlbum(Album());
    to->songs_ = songs_;
  }
}

// ---- TVynSongSearcher ----

TVynSongSearcher::TVynSongSearcher(TUltraLinkObject *owner)
    : TVynMediaGroupObject(owner), albumResults_(std::make_unique<TVynSongSearcherAlbumItem>(this)) {}

TVynSongSearcher::~TVynSongSearcher() {
  Stop();
}

int TVynSongSearcher::GetSongResultCount() const {
  DropGoneSongs();
  return int(songResults_[0].size() + songResults_[1].size());
}

const TVynSongResult *TVynSongSearcher::GetSongResult(int index) const {
  DropGoneSongs();
  for (const TVynSongResults &results : songResults_) {
    if (index >= 0 && index < int(results.size()))
      return &results[size_t(index)];
    index -= int(results.size());
  }
  return nullptr;
}

TVynSongSearcherAlbumItem *TVynSongSearcher::AlbumResults() const {
  DropGoneSongs();
  return albumResults_.get();
}

std::vector<TVynSongItem *> TVynSongSearcher::ResultSongs(
    const TVynSongSearcherAlbumItem *group) const {
  DropGoneSongs();
  std::vector<TVynSongItem *> songs;
  const auto take = [&songs](const TVynSongResults &results) {
    for (const TVynSongResult &result : results)
      songs.push_back(result.Song);
  };
  if (group) {
    take(group->Songs());
  } else {
    for (const TVynSongResults &results : songResults_)
      take(results);
  }
  return songs;
}

int TVynSongSearcher::GetCatalogCount() const {
  return AlbumResults()->Count();
}

TVynMediaItemObject *TVynSongSearcher::GetCatalogItem(int index) const {
  return AlbumResults()->GetAlbumResult(index);
}

void TVynSongSearcher::DropGoneSongs() const {
  const quint64 now = VynSongGeneration();
  if (now == songGeneration_)
    return;
  songGeneration_ = now;
  // A result is checked by its identifier, never through its song, which may be freed.
  const TVynAllSongLinks *songs = MediaManager ? MediaManager->GetSongs() : nullptr;
  const auto gone = [songs](TVynSongResult &result) {
    result.Song = songs ? songs->FindById(result.SongId) : nullptr;
    return result.Song == nullptr;
  };
  const auto drop = [&gone](TVynSongResults &results) {
    results.erase(std::remove_if(results.begin(), results.end(), gone), results.end());
  };
  for (TVynSongResults &results : songResults_)
    drop(results);
  TVynSongSearcherAlbumItem &groups = *albumResults_;
  for (int i = groups.Count() - 1; i >= 0; --i) {
    TVynSongSearcherAlbumItem *group = groups.GetAlbumResult(i);
    if (!group)
      continue;
    drop(group->songs_);
    if (group->songs_.empty())
      groups.Delete(i);
  }
}

void TVynSongSearcher::Search(const QString &keyword) {
  if (keyword.isEmpty()) {
    ClearResults();
    return;
  }
  Keyword = keyword;
  // Stopped before the results are cleared: the run's last synchronised call goes through
  // while Stop waits, and must not leave results of the old keyword behind.
  Stop();
  ClearResults();
  Busy = true;
  thread_ = std::make_unique<TUltraThread>();
  thread_->OnExecute = [this](TUltraThread *self) { Run(*self); };
  // A low priority (nice 15) rather than the idle class: the worker itself only hands the
  // songs over, and on a busy machine an idle-class thread waits long for each hand-over.
  thread_->SetPriority(tpLowest);
  thread_->Resume();
}

void TVynSongSearcher::Stop() {
  if (!thread_)
    return;
  if (thread_->Suspended())
    thread_->Resume();
  thread_->Terminate();
  thread_->WaitFor();
  thread_.reset();
}

void TVynSongSearcher::ClearResults() {
  LastResult = {};
  // The song results are plain values, freed in one go.
  for (TVynSongResults &results : songResults_)
    TVynSongResults().swap(results);
  VynNoteListChanged();
  if (albumResults_->Count() == 0)
    return;
  auto old = std::make_shared<TResultLists>();
  old->push_back(std::exchange(albumResults_, std::make_unique<TVynSongSearcherAlbumItem>(this)));
  old->back()->Parent = nullptr; // the searcher may be gone before the last step
  old->back()->ReleaseIndex();    // nobody looks the old groups up while they are freed
  FreeInSteps(old);
}

void TVynSongSearcher::Run(TUltraThread &thread) {
  // Each hand-over to the library's thread costs a wake of this low-priority worker, which
  // on a busy machine waits for a free processor: the run's start, its first songs and, once
  // the songs are all tested, its end share one synchronised call where they can.
  try {
    int index = 0, count = 0;
    bool done = false;
    // A call's time counts from its start, the run's preparation included.
    qint64 callStart = 0;
    const auto testAndMaybeEnd = [&] {
      const int first = index;
      index = TestSongs(index, count, callStart, thread);
      // The end's handlers repaint the results: after a long call they get one of their own.
      if (index >= count && !thread.Terminated() &&
          (first >= count || UltraTickCount() - callStart < kBatchMilliseconds / 2)) {
        done = true;
        EndRun();
      }
    };
    SynchronizeRaising(thread, [&] {
      callStart = UltraTickCount();
      if (MediaManager == nullptr)
        throw EVynSongSearcher("Media Manager class data pointer is invalid!");
      Busy = true;
      nowData_.Keyword = VynUpperAscii(Keyword);
      nowData_.Matcher = TVynKeywordFinder(nowData_.Keyword);
      nowData_.FoundCount = 0;
      count = MediaManager->GetSongs()->GetSongCount();
      albumResults_->ReserveIndex(MediaManager->GetAlbums()->GetAlbumCount());
      // Grown step by step, the flat results would be moved to fresh memory again and again
      // during the run; room the run does not fill is never touched.
      for (TVynSongResults &results : songResults_)
        results.reserve(size_t(count));
      testAndMaybeEnd();
    });
    while (!done && !thread.Terminated())
      SynchronizeRaising(thread, [&] {
        callStart = UltraTickCount();
        testAndMaybeEnd();
      });
    if (!done)
      SynchronizeRaising(thread, [this] { EndRun(); });
  } catch (const std::exception &e) {
    Busy = false;
    DebugTrace(
        QStringLiteral("TVynSongSearcher: the search ended: %1").arg(QString::fromUtf8(e.what())));
  }
}

void TVynSongSearcher::EndRun() {
  Busy = false;
  if (OnSearchDone)
    OnSearchDone(this);
}

int TVynSongSearcher::TestSongs(int index, int count, qint64 start, const TUltraThread &thread) {
  const int end = std::min(count, index + kBatchSongs);
  const TVynAllSongLinks *songs = MediaManager ? MediaManager->GetSongs() : nullptr;
  DropGoneSongs(); // the results are compared with the new ones
  for (int first = index; index < end && !thread.Terminated(); ++index) {
    if (index > first && UltraTickCount() - start >= kBatchMilliseconds)
      break;
    if (songs)
      VynPrefetchSongsAhead(*songs, index, end);
    TestSong(index);
  }
  return index;
}

void TVynSongSearcher::TestSong(int index) {
  nowData_.Song = MediaManager ? MediaManager->GetSongs()->GetSongItem(index) : nullptr;
  if (nowData_.Song == nullptr)
    return; // deleted since the run started
  if (const int kind = VynSongMatchKind(*nowData_.Song, nowData_.Matcher)) {
    AddResult(*nowData_.Song, quint8(kind));
    ++nowData_.FoundCount;
  }
}

void TVynSongSearcher::AddResult(TVynSongItem &song, quint8 kind) {
  const TVynSongResult found{&song, song.SongId, kind};
  Report(PlaceResult(songResults_[kind == 1 ? 0 : 1], found), nullptr);
  // A group is as high as its songs: the layout made before no longer holds.
  VynNoteListChanged();

  TVynAlbumItem *album = song.GetAlbumItem();
  if (album == nullptr)
    return;
  TVynSongSearcherAlbumItem *group = albumResults_->FindByAlbum(*album);
  if (group == nullptr) {
    auto result = std::make_unique<TVynSongSearcherAlbumItem>(albumResults_.get());
    result->SetAlbum(album);
    result->MatchKind = kind;
    // The rectangles a layout keeps on the group are made now, inside this time-bounded
    // call, not ten thousand at once in the layout that follows the last results.
    result->RowRect();
    group = AddResultChild(*albumResults_, std::move(result));
  }
  Report(PlaceResult(group->songs_, found), group);
}

void TVynSongSearcher::Report(const TVynSongResult &result, TVynSongSearcherAlbumItem *group) {
  LastResult = result;
  if (OnFound)
    OnFound(this, LastResult, group);
}
