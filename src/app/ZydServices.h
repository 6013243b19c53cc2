#pragma once

// The application's services, which no window owns: the play queue (and through it the
// player kernel's binding and the play-while-downloading cache) with its file, where new
// entries go, and what a finished download gives the queue (its file's tags read once);
// the downloads (TZydDownloads, app/ZydDownloads.h: the job list, the finished-downloads
// catalog, the target-folder history and the completion road of a finished job); the
// search the search window shows (TZydSearch, app/ZydSearch.h: the front, the result
// filter and the start of a download from a result); the queue's commands (TZydQueue,
// app/ZydQueue.h: adding, playing, stopping, removing, which every window calls);
// the search support (TVynSearchModules: histories, automatic download, and the background
// link search the queue's online entries use, whose found items it takes). The
// program's start makes one after the global resource form (the queue takes its cache
// folder from it) and before the main window, and hands it to the windows, which show
// what it holds and connect to its signals; any number of windows may listen.
//
// The queue file is "Playlist.dat" (VynPlaylistFileName()); a save also writes the playing
// index as [Playlist] "PlayingIndex" of the settings file (SettingsIniName).
//
// UI thread only: the queue's, the kernel's and the cache's events all arrive there and
// are passed on as they come (direct connections).

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TUltraDownloadCacheItem;
class TUltraMultiDownloadItem;
struct TVynFileTags;
class TVynOnlineSongLinkDataItem;
class TVynSimplePlaylistItem;
class TVynSearchModules;
class TVynSimplePlaylistManager;
class TVynSongSearchCacheItem;
class TZydBackgroundSave;
class TZydDownloads;
class TZydQueue;
class TZydSearch;
struct TUltraSetAside;

class TZydServices : public QObject {
  Q_OBJECT
public:
  // DataFolder: where the downloads keep their job list and catalog; empty: the per-user
  // folder.
  explicit TZydServices(const QString &dataFolder = QString(), QObject *parent = nullptr);
  ~TZydServices() override;

  TVynSimplePlaylistManager &Queue() const { return *queue_; }
  // The queue's commands: what enters it, what plays, what stops, what leaves it.
  TZydQueue &QueueCommands() const { return *queueCommands_; }
  // The downloads: the job list, the finished-downloads catalog, the target-folder history
  // and what a finished download gives the catalog, the library and the queue.
  TZydDownloads &Downloads() const { return *downloads_; }
  // The search the search window shows: the front, the result filter and the start of a
  // download from a result (into the downloads).
  TZydSearch &Search() const { return *search_; }
  // The search support; its background link search is the queue's (SearchCaches): a found
  // item of kind 0 goes to TakeSearchResult, one of kind 1 is CachedSongFound, and a
  // finished search posts the queue's next step.
  TVynSearchModules &SearchModules() const { return *searchModules_; }

  // The queue file into the queue: a stored playing index outside the queue is dropped,
  // the cached entries find their files again; with the direct-play setting
  // "AfterStartupDownloadCachesCleared" an entry whose file is gone loses its link groups
  // (it will be searched again); with "LastPlayPosSaved" the last played index is the
  // playing one. QueueLoaded follows. A damaged queue file is set aside (or held where it
  // is, when it cannot be moved): where it went, for the windows to tell the user.
  TUltraSetAside LoadQueue();
  // The queue into its file, and its playing index into the settings file; written when
  // this returns (a save under way is let go); false when the write failed. A failed write
  // is tried again at the next save and every 5 s, and QueueNotSaved tells the first failure.
  bool SaveQueue();
  // The same off this thread (TZydBackgroundSave, app/ZydBackgroundSave.h): the queue's
  // entries are made in steps of a few milliseconds once the event loop turns (the asks of
  // one turn make one save, an ask while one is made makes the next, a second or more
  // after that one began) and a thread of the services' writes them. The number of the save
  // that holds the queue as it is now (TZydBackgroundSave::NextSave), whose write the
  // downloads hear of (TZydDownloads::QueueWritten).
  quint64 SaveQueueInBackground();
  // The queue's background save asked for is made now and written; true when it is on disk.
  bool FinishQueueSave();
  // Starts the background link search for the entry with its title and artist (nothing
  // without a search, an entry or a title).
  void SearchLinksForEntry(TVynSimplePlaylistItem *entry);
  // The entry whose background search is Item takes its groups: the playing entry plays,
  // another one is cached (SearchResultTaken, then the queue's next step is posted). Its
  // index, -1 when no entry searches with Item.
  int TakeSearchResult(TVynSongSearchCacheItem *item);

  // ---- New entries ----
  // Where a new entry goes: at Index when it is 0 or more; else by the download setting
  // PlayCompleteMode (0 right after the playing entry, or first when none; 1 appended;
  // 2 at the playing index, or appended when none). -1: no entry is made (another mode).
  int NewEntryIndex(int index) const;
  // A new entry where NewEntryIndex puts it; nullptr when none is made.
  TVynSimplePlaylistItem *NewEntryAt(int index);
  struct TNewEntryTags {
    int SongType;
    QString Title, Artist, Album;
    qint64 Size;
  };
  // A new entry of Kind for FileName, filled from Tags (its length 0), where NewEntryIndex
  // puts it (the queue stopped first when PlayNow); nullptr when none is made.
  TVynSimplePlaylistItem *NewFilledEntry(int index, int kind, const QString &fileName,
                                         const TNewEntryTags &tags, bool playNow);
  // A local entry's file, only while its file name or title is empty: the file name and
  // size; with the media-formats module the tags (Tags when given, else read from the
  // file) give the length and type and fill an empty title, artist and album; the texts
  // are trimmed and an empty title becomes the file's base name.
  static void ReadEntryTags(TVynSimplePlaylistItem &entry, const QString &fileName,
                            const TVynFileTags *tags = nullptr);
  // A finished download whose final file exists and that carries its search record: a
  // local entry with the record's titles, then the file's tags (Tags: the finished file's,
  // when read already), and a copy of the record. The new entry's index, -1 when none.
  int AddDownloadedItem(TUltraMultiDownloadItem *job, const TVynFileTags *tags = nullptr);
  // A search result tried from the search window (Try Play), only with at least one link:
  // an online entry of its first link with the record's song type, titles and size where
  // NewEntryIndex puts it, whose one link group is a copy of the record with Keyword as its
  // search keyword; with PlayNow the queue stops first and the entry plays.
  // OnlineSongQueued follows. The new entry's index, -1 when none was made.
  int QueueOnlineSong(const QString &keyword, const TVynOnlineSongLinkDataItem &record,
                      bool playNow);
  // A download's finished file: its tags are read (the one reading of the finish), and a
  // file named with another format's extension than its content's takes the content's
  // (never over an existing file); BeforeRename is told the new name just before the file
  // moves. The tags, as of the file's final name. Empty tags without the media-formats
  // module.
  static TVynFileTags
  FinishDownloadedFile(TUltraMultiDownloadItem &job,
                       const std::function<void(const QString &to)> &beforeRename = {});

signals:
  // The playing index or state changed.
  void PlayingChanged(int index, bool playing);
  // The kernel plays the open song.
  void SongPlaying();
  // The play position moved.
  void PositionMoved();
  // The song ended or stopped; nothing plays.
  void PlayDone();
  // A song began playing (after its start).
  void AfterPlay();
  // The kernel's status line.
  void StatusText(const QString &text);
  // The kernel refused a protected song; the queue goes on with the next one.
  void DrmUsed();
  // The queue's entries changed (already saved); its file was loaded.
  void QueueChanged();
  void QueueLoaded();
  // The queue file could not be written (Why: the reason, for the user), once until it is
  // written again.
  void QueueNotSaved(const QString &why);
  // The entries' look changed (search, cache), not their list.
  void ViewChanged();
  void SearchStarted(TVynSimplePlaylistItem *entry);
  void ValidSongFound(TVynSimplePlaylistItem *entry);
  // An entry that does not play took the links its search found.
  void SearchResultTaken(TVynSimplePlaylistItem *entry);
  // The background search found the song a download asked for (kind 1); the downloads
  // start its download (TZydDownloads::FindCachedSong).
  void CachedSongFound(TVynSongSearchCacheItem *item);
  // A background search (a queue entry's or a download's) ended with no song to take:
  // Failure (a TVynSongSearchCacheFailure) says why, PassedOver how many found songs were
  // passed over for it. Waited: the user waits for this one (the playing entry's search,
  // or Download Now's); a failed queue entry is marked not found before this comes.
  void SongNotFound(const QString &keyword, int failure, int passedOver, bool waited);
  // A search result entered the queue at Index (QueueOnlineSong); Played: it plays now.
  void OnlineSongQueued(int index, bool played);
  // An online entry's song finished downloading into the download folder.
  void SongDownloadDone(TVynSimplePlaylistItem *entry);
  // The playing entry's download finished: its file is complete.
  void PlayItemDownloaded(TVynSimplePlaylistItem *entry);
  // The play cache: a state change, buffering and downloading progress.
  void CacheStateChanged(TUltraDownloadCacheItem *item);
  void CacheBufferProgress(TUltraDownloadCacheItem *item);
  void CacheDownloadProgress(TUltraDownloadCacheItem *item);

private:
  void HookQueue();
  void HookSearch();
  void WriteQueueIndex();

  // Freed last, once it has written what it holds.
  std::unique_ptr<TZydBackgroundSave> queueSave_;

  // The search support goes after the queue, which holds its background search.
  std::unique_ptr<TVynSearchModules> searchModules_;
  std::unique_ptr<TVynSimplePlaylistManager> queue_;
  // After the queue, which its finished songs enter.
  std::unique_ptr<TZydDownloads> downloads_;
  // After the downloads, which its results' downloads enter.
  std::unique_ptr<TZydSearch> search_;
  std::unique_ptr<TZydQueue> queueCommands_;
};
