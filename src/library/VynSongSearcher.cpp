#include "library/VynSongSearcher.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "library/VynAlbumItems.h"
#include "library/VynMediaGroups.h"
#include "library/VynMediaManager.h"
#include "library/VynSongItem.h"

#include <QTimer>
#include <algorithm>
#include <exception>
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
// Results freed in one step of FreeInSteps at most (and for at most kBatchMilliseconds).
constexpr int kFreeStepResults = 1000;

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
// calling thread: freeing a hundred thousand results at once would hold the window up for
// a fifth of a second. A timer rather than a posted call, since the event loop runs a call
// posted by a call in the same pass as the next timers, so two steps would run back to
// back. The lists hold their songs through bound references, so a song destroyed
// meanwhile is simply forgotten.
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

} // namespace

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

int VynSongMatchKind(TVynSongItem &song, const QString &upperKeyword) {
  return VynSongMatchKind(song, QStringMatcher(upperKeyword));
}

int VynSongMatchKind(TVynSongItem &song, const QStringMatcher &upperKeyword) {
  const TVynSongItem::TFoldedSearchText &folded = song.FoldedSearchText();
  const QStringView text(folded.Text);
  if (upperKeyword.indexIn(text.first(folded.PathStart)) >= 0)
    return 1;
  if (upperKeyword.indexIn(text, folded.PathStart) >= 0)
    return 2;
  return 0;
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

TVynSongSearcherSongItem *TVynSongSearcherItemObject::GetSongResult(int index) const {
  return UltraCast<TVynSongSearcherSongItem>(Items(index));
}

template <class F> TVynSongSearcherItemObject *TVynSongSearcherItemObject::FindFirst(F test) const {
  for (int i = 0; i < Count(); ++i) {
    auto *result = dynamic_cast<TVynSongSearcherItemObject *>(Items(i));
    const QString *name = result ? result->TargetName() : nullptr;
    if (name && test(*name))
      return result;
  }
  return nullptr;
}

TVynSongSearcherAlbumItem *TVynSongSearcherItemObject::FindByAlbumName(const QString &name) const {
  return dynamic_cast<TVynSongSearcherAlbumItem *>(
      FindFirst([&](const QString &albumName) { return UltraCompareTextNoCase(albumName, name) == 0; }));
}

TVynSongSearcherSongItem *TVynSongSearcherItemObject::FindByTitle(const QString &title) const {
  return dynamic_cast<TVynSongSearcherSongItem *>(
      FindFirst([&](const QString &songTitle) { return UltraCompareTextNoCase(songTitle, title) == 0; }));
}

TVynSongSearcherSongItem *TVynSongSearcherItemObject::FindBySong(const TVynSongItem &song) const {
  auto *result = dynamic_cast<TVynSongSearcherSongItem *>(index_.value(song.SongId, nullptr));
  return result && result->Song() == &song ? result : nullptr;
}

TVynSongSearcherAlbumItem *TVynSongSearcherItemObject::FindByAlbum(const TVynAlbumItem &album) const {
  auto *result = dynamic_cast<TVynSongSearcherAlbumItem *>(index_.value(album.AlbumId, nullptr));
  return result && result->Album() == &album ? result : nullptr;
}

qint32 TVynSongSearcherItemObject::Compare(const TUltraLinkObject *other) const {
  auto *result = dynamic_cast<const TVynSongSearcherItemObject *>(other);
  const QString *mine = TargetName();
  const QString *theirs =
      result && typeid(*result) == typeid(*this) ? result->TargetName() : nullptr;
  if (mine == nullptr || theirs == nullptr)
    return 0;
  if (MatchKind != result->MatchKind)
    return qint32(MatchKind) - qint32(result->MatchKind);
  if (const qint32 names = UltraCompareTextNoCase(*mine, *theirs))
    return names;
  // Songs of one title (albums of one name) are results of their own, in identifier order.
  const qint32 id = TargetId(), otherId = result->TargetId();
  return id < otherId ? -1 : id > otherId ? 1 : 0;
}

void TVynSongSearcherItemObject::Clear() {
  index_.clear();
  TVynMediaCatalogObject::Clear();
}

void TVynSongSearcherItemObject::IndexChild(TUltraLinkObject *item) {
  auto *result = dynamic_cast<TVynSongSearcherItemObject *>(item);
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
  auto *result = dynamic_cast<TVynSongSearcherItemObject *>(item);
  if (result == nullptr)
    return;
  const auto it = index_.constFind(result->indexKey_);
  if (it != index_.cend() && it.value() == result)
    index_.erase(it);
}

// ---- TVynSongSearcherSongItem ----

TVynSongSearcherSongItem::TVynSongSearcherSongItem(TUltraLinkObject *owner)
    : TVynSongSearcherItemObject(owner) {}

const QString *TVynSongSearcherSongItem::TargetName() const {
  const TVynSongItem *song = Song();
  return song ? &song->Title : nullptr;
}

qint32 TVynSongSearcherSongItem::TargetId() const {
  const TVynSongItem *song = Song();
  return song ? song->SongId : 0;
}

void TVynSongSearcherSongItem::AssignTo(TUltraComponent &dest) const {
  TVynSongSearcherItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynSongSearcherSongItem *>(&dest))
    to->SetSong(Song());
}

// ---- TVynSongSearcherAlbumItem ----

TVynSongSearcherAlbumItem::TVynSongSearcherAlbumItem(TUltraLinkObject *owner)
    : TVynSongSearcherItemObject(owner) {}

void TVynSongSearcherAlbumItem::SetAlbum(TVynAlbumItem *album) {
  album_.Bind(album);
  if (album)
    title_ = album->AlbumName();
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
  if (auto *to = dynamic_cast<TVynSongSearcherAlbumItem *>(&dest))
    to->SetAlbum(Album());
}

// ---- TVynSongSearcher ----

TVynSongSearcher::TVynSongSearcher(TUltraLinkObject *owner)
    : TVynMediaGroupObject(owner), songResults_(std::make_unique<TVynSongSearcherSongItem>(this)),
      albumResults_(std::make_unique<TVynSongSearcherAlbumItem>(this)) {}

TVynSongSearcher::~TVynSongSearcher() {
  Stop();
}

TVynMediaItemObject *TVynSongSearcher::GetCatalogItem(int index) const {
  return albumResults_->GetAlbumResult(index);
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
  thread_->SetPriority(tpIdle);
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
  LastResult = nullptr;
  if (songResults_->Count() == 0 && albumResults_->Count() == 0)
    return;
  auto old = std::make_shared<TResultLists>();
  old->push_back(std::exchange(songResults_, std::make_unique<TVynSongSearcherSongItem>(this)));
  old->push_back(std::exchange(albumResults_, std::make_unique<TVynSongSearcherAlbumItem>(this)));
  for (const auto &list : *old)
    list->Parent = nullptr; // the searcher may be gone before the last step
  FreeInSteps(old);
}

void TVynSongSearcher::Run(TUltraThread &thread) {
  // Each hand-over to the library's thread costs a wake of this idle-priority worker, which
  // on a busy machine waits for a free processor: the run's start, its first songs and, once
  // the songs are all tested, its end share one synchronised call where they can.
  try {
    int index = 0, count = 0;
    bool done = false;
    // A call's time counts from its start, the run's preparation included.
    qint64 callStart = 0;
    const auto testAndMaybeEnd = [&] {
      index = TestSongs(index, count, callStart, thread);
      if (index >= count && !thread.Terminated()) {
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
      nowData_.Matcher.setPattern(nowData_.Keyword);
      nowData_.FoundCount = 0;
      count = MediaManager->GetSongs()->GetSongCount();
      songResults_->ReserveIndex(count);
      albumResults_->ReserveIndex(MediaManager->GetAlbums()->GetAlbumCount());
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
  // A song met twice in a run (the library changed between two calls) meets its results
  // again.
  TVynSongSearcherSongItem *flat = songResults_->FindBySong(song);
  if (flat == nullptr) {
    auto result = std::make_unique<TVynSongSearcherSongItem>(songResults_.get());
    result->SetSong(&song);
    result->MatchKind = kind;
    flat = AddResultChild(*songResults_, std::move(result));
  }
  Report(flat);

  TVynAlbumItem *album = song.GetAlbumItem();
  if (album == nullptr)
    return;
  TVynSongSearcherAlbumItem *group = albumResults_->FindByAlbum(*album);
  if (group == nullptr) {
    auto result = std::make_unique<TVynSongSearcherAlbumItem>(albumResults_.get());
    result->SetAlbum(album);
    result->MatchKind = kind;
    group = AddResultChild(*albumResults_, std::move(result));
  }
  TVynSongSearcherSongItem *inGroup = group->FindBySong(song);
  if (inGroup == nullptr) {
    auto result = std::make_unique<TVynSongSearcherSongItem>(group);
    result->SetSong(&song);
    result->MatchKind = kind;
    inGroup = AddResultChild(*group, std::move(result));
  }
  Report(inGroup);
}

void TVynSongSearcher::Report(TVynSongSearcherSongItem *result) {
  LastResult = result;
  if (OnFound)
    OnFound(this, result);
}
