#pragma once

// The keyword search of the local library. A search runs on a worker thread of the lowest
// priority; every test of a song and every change of the results runs on the thread that
// made the searcher (the user-interface thread), inside the worker's synchronised calls,
// so the library is only ever touched there and the window stays responsive between
// calls. Each call tests a run of songs in library order and returns after a few
// milliseconds at most, so it never holds the window up for long.
//
// A song matches with kind 1 when the keyword is in its search text
// (TVynSongItem::GetSearchText), else with kind 2 when it is in the full path of its
// file. Keyword and texts are compared with ASCII letters folded and every other character
// exactly. Each match lands twice: in the flat list (one result per song, sorted by kind,
// then title, then SongId) and, for a song with an album, in the album's group of
// AlbumResults (one group per album, sorted by kind, then name, then AlbumId; in it one
// result per song, in the same order). Songs that share a title, and albums that share a
// name, each keep a result of their own. Both fire OnFound.
//
// Results do not own their songs and albums. A song result is a plain value
// (TVynSongResult); the results of a song that leaves the library go before the results
// are next read, and an album result whose songs all went goes with them. An album that
// is destroyed leaves its result without it (Album answers nullptr). Results are not
// stored.
//
// Handlers of OnFound and OnSearchDone must not call Search or Stop: they run inside the
// worker's synchronised calls, which Stop waits for.

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "library/model/VynBoundRefs.h"
#include "library/model/VynMediaItem.h"

#include <QHash>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TVynAlbumItem;
class TVynSongItem;
class TVynSongSearcher;
class TVynSongSearcherAlbumItem;

class EVynSongSearcher : public EUltraException {
public:
  using EUltraException::EUltraException;
};

// Finds one keyword in texts, character by character exactly (as QStringView::indexOf
// does). Made once for a search of many texts. A short keyword is most of a search's
// words, and with it a matcher that skips ahead by the keyword's length hardly skips: the
// finder tests eight places at once for the keyword's first and last character and
// compares the rest only where both stand.
class TVynKeywordFinder {
public:
  explicit TVynKeywordFinder(const QString &keyword = QString()) : keyword_(keyword) {}
  const QString &Keyword() const { return keyword_; }
  // The first place at or after From where the keyword starts in Text; -1. An empty
  // keyword is found at From (when From is within Text or at its end).
  qsizetype IndexIn(QStringView text, qsizetype from = 0) const;

private:
  QString keyword_;
};

// The match of a keyword that is already upper-cased (ASCII letters only) in a song: 1
// found in its search text, 2 found in its file's path, 0 no match. Runs on the library's
// thread.
int VynSongMatchKind(TVynSongItem &song, const QString &upperKeyword);
// The same with the keyword's finder made once for many songs.
int VynSongMatchKind(TVynSongItem &song, const TVynKeywordFinder &upperKeyword);
// Before the song at Index of the list Songs is tested: fetches ahead what the tests of the
// songs a little further on, up to End, will read (TVynSongItem::PrefetchSearchText).
void VynPrefetchSongsAhead(const TUltraLinkObject &songs, int index, int end);
// Text with the ASCII letters upper-cased and every other character as it is.
QString VynUpperAscii(const QString &text);
// A count that grows whenever a library song leaves its list or is destroyed: a pointer to
// a song kept since an older count may no longer be good (any thread).
quint64 VynSongGeneration();
void VynNoteSongGone();

// One song result: the song, its identifier and how it matched. A plain value in a vector:
// a search every song of a large library matches makes no object and no back reference
// per result. Song is not owned; the searcher drops a result whose song has left the
// library before anyone reads it (see TVynSongSearcher).
struct TVynSongResult {
  TVynSongItem *Song = nullptr;
  qint32 SongId = 0;
  quint8 MatchKind = 1; // 1 found in the search text, 2 found in the file's path
};
using TVynSongResults = std::vector<TVynSongResult>;

// The index of the first result, in list order, whose song's Title is Title, ASCII letters
// folded; -1.
int VynFindResultByTitle(const TVynSongResults &results, const QString &title);

// The base of the album results and of their container, which keeps them sorted and
// indexes them by their album's AlbumId, under the identifier they had when they were
// added.
class TVynSongSearcherItemObject : public TVynMediaCatalogObject {
  ULTRA_CLASS(TVynSongSearcherItemObject)
  // Searcher: the owner when it is a searcher, the owner's Searcher when it is a result.
  explicit TVynSongSearcherItemObject(TUltraLinkObject *owner = nullptr);

  TVynSongSearcher *Searcher = nullptr;
  quint8 MatchKind = 1; // 1 found in the search text, 2 found in the file's path

  // The child at Index when it is an album result; nullptr otherwise.
  TVynSongSearcherAlbumItem *GetAlbumResult(int index) const;
  // The first child album result, in list order, whose album's AlbumName is Name, ASCII
  // letters folded; nullptr. A walk over the children.
  TVynSongSearcherAlbumItem *FindByAlbumName(const QString &name) const;
  // The child result of that album; nullptr.
  TVynSongSearcherAlbumItem *FindByAlbum(const TVynAlbumItem &album) const;

  // The name of the album the result points at; nullptr for a container and once the
  // album is destroyed.
  virtual const QString *TargetName() const { return nullptr; }
  // The identifier of that album (AlbumId); 0 when there is none.
  virtual qint32 TargetId() const { return 0; }
  bool HasTarget() const { return TargetName() != nullptr; }
  // 0 unless both are results of one class with their targets; then the MatchKind
  // difference, then the target names with ASCII letters folded, then the identifiers.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void Clear() override;
  // Makes room in the index for Count children at once: growing it step by step would
  // rehash it, at a hundred thousand results for longer than a frame.
  void ReserveIndex(int count) { index_.reserve(count); }
  // Forgets the index at once, for a list only freed from now on: its children then leave
  // without a lookup each.
  void ReleaseIndex() { index_ = {}; }

protected:
  void DoAdded(TUltraLinkObject *item) override;
  void DoInserted(int index, TUltraLinkObject *item) override;
  void DoRemoving(TUltraLinkObject *item) override;

private:
  void IndexChild(TUltraLinkObject *item);

  // Nodes held inside the hash's own blocks: ten thousand groups then leave no ten
  // thousand small blocks behind, which the allocator would later merge in one long
  // pause.
  QHash<qint32, TVynSongSearcherItemObject *> index_;
  qint32 indexKey_ = 0; // the identifier this result went into its list's index under
};

// An album result: the album and the song results of its songs, in result order.
class TVynSongSearcherAlbumItem : public TVynSongSearcherItemObject {
  ULTRA_CLASS(TVynSongSearcherAlbumItem)
  explicit TVynSongSearcherAlbumItem(TUltraLinkObject *owner = nullptr);

  // The result's album; nullptr for a container and once the album is destroyed.
  TVynAlbumItem *Album() const { return album_.Get(); }
  // Also copies the album's AlbumName into Title.
  void SetAlbum(TVynAlbumItem *album);
  // The song results of the album (read them through the searcher, which drops those of
  // songs gone from the library first).
  const TVynSongResults &Songs() const { return songs_; }
  int SongCount() const { return int(songs_.size()); }
  // The song of the Index-th song result; nullptr out of range.
  TVynSongItem *SongAt(int index) const;

  // The album's AlbumName while the album exists, else Title.
  QString GetTitle() const override;
  const QString *TargetName() const override;
  qint32 TargetId() const override;
  // The catalogue part, the album and the song results.
  void AssignTo(TUltraComponent &dest) const override;

private:
  friend class TVynSongSearcher;
  TVynBoundAlbumRef album_{this};
  TVynSongResults songs_;
};

// The work record of the running search.
class TVynSongSearchNowItemData : public TUltraComponent {
public:
  TVynSongItem *Song = nullptr; // the song under test
  int FoundCount = 0;           // matches of the run so far
  QString Keyword;              // the keyword, upper-cased
  TVynKeywordFinder Matcher;    // finds Keyword
};

class TVynSongSearcher : public TVynMediaGroupObject {
  ULTRA_CLASS(TVynSongSearcher)
  // Result: the song result added or met again; Group: the album result it stands in, or
  // nullptr for the flat list.
  using TFoundEvent = std::function<void(TVynSongSearcher *sender, const TVynSongResult &result,
                                         TVynSongSearcherAlbumItem *group)>;
  using TNotifyEvent = std::function<void(TVynSongSearcher *sender)>;

  // The library searched is the inherited MediaManager, nullptr until SetMediaManager.
  explicit TVynSongSearcher(TUltraLinkObject *owner = nullptr);
  // Stops the worker first.
  ~TVynSongSearcher() override;

  // The flat song results: GetSongResultCount of them, in order.
  int GetSongResultCount() const;
  // nullptr out of range.
  const TVynSongResult *GetSongResult(int index) const;
  // The album results.
  TVynSongSearcherAlbumItem *AlbumResults() const;
  // The songs of the album result Group, or of the flat list when Group is nullptr, in
  // result order.
  std::vector<TVynSongItem *> ResultSongs(const TVynSongSearcherAlbumItem *group) const;
  // The worker of the running or last search; nullptr before the first and after Stop.
  TUltraThread *Thread() const { return thread_.get(); }
  TVynSongSearchNowItemData &NowData() { return nowData_; }

  TVynSongResult LastResult;      // the result reported last
  QString Keyword;                // of the last search
  std::atomic<bool> Busy{false};  // a search is running
  TFoundEvent OnFound;       // a result was added or met again (library thread)
  TNotifyEvent OnSearchDone; // the run ended, also when it was stopped (library thread)

  // The library searched; the searcher's lists belong to it too.
  TVynMediaManager *MediaManager = nullptr;
  void SetMediaManager(TVynMediaManager *manager) {
    MediaManager = manager;
    TVynMediaGroupObject::SetMediaManager(manager);
  }
  // An empty keyword only clears the results. Otherwise stops a running search, clears the
  // results and starts a new run.
  void Search(const QString &keyword);
  // Stops the worker and frees it; returns after the run's OnSearchDone. The results stay.
  void Stop();
  // Empties the results at once; the old album results are freed a few milliseconds at a
  // time on timers of this thread's event loop.
  void ClearResults();

  // The album results.
  int GetCatalogCount() const override;
  TVynMediaItemObject *GetCatalogItem(int index) const override;

private:
  void Run(TUltraThread &thread);
  // Busy goes false, then OnSearchDone (library thread).
  void EndRun();
  // Tests songs from Index on, in one synchronised call that began at Start (on the core's
  // clock); the index after the last tested.
  int TestSongs(int index, int count, qint64 start, const TUltraThread &thread);
  void TestSong(int index);
  void AddResult(TVynSongItem &song, quint8 kind);
  void Report(const TVynSongResult &result, TVynSongSearcherAlbumItem *group);
  // Drops the results whose song has left the library since the last look (a song
  // destroyed or taken out of its list counts VynSongGeneration up), and the album results
  // left without songs. Every reader of the results comes through here first, so none
  // meets a result whose song is gone.
  void DropGoneSongs() const;

  // The flat results of each match kind: a song found in its text goes before every song
  // found in its path, so the two never shift each other.
  mutable std::array<TVynSongResults, 2> songResults_;
  std::unique_ptr<TVynSongSearcherAlbumItem> albumResults_;
  mutable quint64 songGeneration_ = 0; // the VynSongGeneration the results were checked at
  std::unique_ptr<TUltraThread> thread_;
  TVynSongSearchNowItemData nowData_;
};
