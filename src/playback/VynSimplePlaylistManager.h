#pragma once

// The play queue behind the now-playing window: local song files and online songs known by
// their title, with the link groups found for them, their play state and their cache
// download. TVynSimplePlaylistManager owns the entries, the player-kernel binding and the
// play-while-downloading cache, and plays the entries one after the other;
// TVynSimplePlaylistItem is one entry and, as the manager's Items, the list of entries.
//
// Queue file ("Playlist.dat" in UserDataPath, VynPlaylistFileName()), TUltraStream
// primitives:
//   Manager: Integer version (1), Integer PlayingIndex, the Items entry's block (an entry
//   with empty fields whose TUltraItemObject block holds the entries), then the manager's
//   TUltraItemObject block. Another version reads only the TUltraItemObject block.
//   Entry, version 5: Integer version, Integer Kind (low byte kept), String FileName,
//   Int64 FileSize, String Title, String Artist, String Album, Integer Duration,
//   Integer SongType (low byte kept), Integer 0 (an old string list, never written now),
//   the LinkGroups block (VynSongSearchSongLinksGroupItem.h), Integer SelectedGroup,
//   String Keyword, then the TUltraItemObject block.
//   Older versions: FileSize is an Integer (1 to 4); the old string list (count, then that
//   many Strings, read and dropped) from 2; LinkGroups and SelectedGroup from 3; Keyword
//   from 4. An entry of another version reads only its TUltraItemObject block.
//   PlayState, the search and cache links and the library song are not stored.
//
// Saves made off the saving thread: the entries' bytes are made ahead a few milliseconds at
// a time (MakeSaveAhead), then the file's bytes are taken at once (TakeSaveBytes), and
// another thread writes them. The queue's many editors do not tell a change of an entry's
// fields, so every entry is made anew for each save; an entry that comes or leaves is seen
// by the list itself. An entry changed after it was made ahead goes into that save as it was
// then: whoever changed it asks for the next save.
//
// Threads: everything runs on the user-interface thread, except the kernel's stream events
// for open, length, query, read and seek, which arrive on the kernel's reader thread and
// only answer from the cache.

#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "library/model/VynBoundRefs.h"

#include <QObject>
#include <QRandomGenerator>
#include <QString>
#include <functional>
#include <memory>

class TUltraDownloadCacheItem;
class TUltraDownloadCaches;
class TVynDownloadedSongData;
class TVynMediaManager;
class TVynPlayCenter;
class TVynSimplePlaylistManager;
class TVynSongItem;
class TVynSongSearchCacheItem;
class TVynSongSearchCaches;
class TVynSongSearchSongLinksGroupItem;
namespace Platform {
class MessageTarget;
}

// UserDataPath + "Playlist.dat".
QString VynPlaylistFileName();

class TVynSimplePlaylistItem : public TUltraItemObject {
  ULTRA_CLASS(TVynSimplePlaylistItem)
  // The manager is the owner's when the owner is an entry list.
  explicit TVynSimplePlaylistItem(TUltraLinkObject *owner = nullptr);
  ~TVynSimplePlaylistItem() override;

  // Kinds and play states.
  static constexpr quint8 LocalKind = 0, OnlineKind = 1;
  static constexpr quint8 Idle = 0, SearchingLinks = 1, Caching = 2, Played = 3, FileMissing = 4;

  TVynSimplePlaylistManager *Manager = nullptr;
  quint8 Kind = LocalKind;
  // The local path; for an online entry the first URL of its selected group, or its cache
  // file once cached.
  QString FileName;
  qint64 FileSize = 0; // bytes
  QString Title;
  QString Artist;
  QString Album;
  qint32 Duration = 0; // in the kernel's time unit
  quint8 SongType = 0; // a TVynSongType ordinal
  quint8 PlayState = Idle;
  qint32 SelectedGroup = -1; // the link group in use; -1 for none
  // The search and the download working for it; not owned, empty once they are destroyed.
  TUltraBoundPtr<TVynSongSearchCacheItem> SearchCacheItem;
  TUltraBoundPtr<TUltraDownloadCacheItem> CacheItem;
  QString Keyword; // of the search that found the link groups
  // The link groups a download was tried with since the entry took its groups or Play last
  // started it; once every group has failed the entry is marked failed. Not stored.
  qint32 TriedGroups = 0;

  // The library song of FileName, looked up once; nullptr once the library deleted it.
  TVynSongItem *LibrarySong() const { return librarySong_.Get(); }
  void SetLibrarySong(TVynSongItem *Song) { librarySong_.Bind(Song); }

  // The versions found for an online song; owned.
  TVynSongSearchSongLinksGroupItem *LinkGroups() const { return linkGroups_.get(); }
  bool IsValid() const { return PlayState < FileMissing; }
  // Identifies the entry for as long as it lives; never reused in a run. Posted messages
  // carry it instead of the entry's address.
  quint64 Serial() const { return serial_; }

  // The entry at Index, nullptr out of range.
  TVynSimplePlaylistItem *GetItem(int Index) const;
  // A new entry of this list's manager, appended; answers it.
  TVynSimplePlaylistItem *AddNewItem();
  // A new entry inserted at Index, appended when Index is out of range; answers it.
  TVynSimplePlaylistItem *InsertNewItem(int Index);
  // Entries only: another class stored in an entry list is damage, as an unknown one is.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;

  // The kept library song; without one, when FileName names an existing file, the song of
  // that path in the manager's library (kept when found). Nothing without a library.
  TVynSongItem *GetLibrarySong();
  // The library song's PlayCount goes up by one and its LastPlayedTime becomes now.
  void CountPlay();

  // The inherited fields, Kind, FileName, FileSize, the titles, Duration, SongType,
  // PlayState, LibrarySong and Keyword; not the link groups, SelectedGroup, nor the search
  // and cache links.
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  // An entry that comes to the manager's list or leaves it is marked for its next save.
  void DoAdded(TUltraLinkObject *item) override;
  void DoInserted(int index, TUltraLinkObject *item) override;
  void DoRemoving(TUltraLinkObject *item) override;

private:
  std::unique_ptr<TVynSongSearchSongLinksGroupItem> linkGroups_;
  // Bound: the song's deletion (or the library's reset) empties it, so a later CountPlay
  // never writes to a freed song.
  TVynBoundSongRef librarySong_{this};
  quint64 serial_;
};

// A QObject for its events (the signals below); the object model's list and stream for the
// rest.
class TVynSimplePlaylistManager : public QObject, public TUltraItemObject {
  Q_OBJECT
  ULTRA_CLASS(TVynSimplePlaylistManager)
  using TVynSimplePlaylistItemEvent =
      std::function<void(TVynSimplePlaylistManager *Sender, TVynSimplePlaylistItem *PlayItem)>;
  // Answers the song's new path, empty when it was not moved.
  using TVynPlaylistSendSongToDownloadFolderEvent =
      std::function<QString(TVynSimplePlaylistManager *Sender, TVynDownloadedSongData &SongData)>;

  // Hooks the kernel's events and sets the cache folder from the shell's services (none
  // installed: no folder).
  explicit TVynSimplePlaylistManager(TUltraLinkObject *owner = nullptr);
  ~TVynSimplePlaylistManager() override;

  TVynPlayCenter *PlayCore() const { return playCore_.get(); }
  TVynSimplePlaylistItem *Items() const { return items_.get(); }
  TUltraDownloadCaches *DownloadCaches() const { return downloadCaches_.get(); }
  int PlayingIndex() const { return playingIndex_; }
  void SetPlayingIndex(int Value) { playingIndex_ = Value; }
  // The entry at PlayingIndex, nullptr when out of range.
  TVynSimplePlaylistItem *PlayingItem() const;
  bool Paused() const { return paused_; }
  // From a play request until Stop.
  bool Playing() const { return playing_; }
  // The hidden message target of the queue's deferred work, made on first use.
  Platform::MessageTarget *PlaylistForm();
  quint32 DownloadPlayItemMsgValue() const { return downloadPlayItemMsgValue_; }
  quint32 StartCachesMsgValue() const { return startCachesMsgValue_; }

  // An online entry leaves the queue after it was played.
  bool TryPlayAutoDeleted = false;
  // Online songs may play through the cache.
  bool DownloadCacheUsed = true;
  // A finished cache file is offered to the download folder.
  bool CacheDoneMoveToDownloaded = true;
  // The background link search; set from outside, not owned: empty once it is destroyed.
  TUltraBoundPtr<TVynSongSearchCaches> SearchCaches;
  // The library the entries' songs are looked up in; set from outside, not owned: empty
  // once it is destroyed.
  TUltraBoundPtr<TVynMediaManager> MediaManager;

  // Questions with one answerer by design, so callbacks, not signals: the finished cache
  // file's move to the download folder (answers the new path; the main window moves it), and
  // the start of the entry's background link search (the services run the one search).
  TVynPlaylistSendSongToDownloadFolderEvent OnSendSongToDownloadFolder;
  TVynSimplePlaylistItemEvent OnPlaySearchCache;

  // The queue's events, for any number of listeners; all are emitted on the user-interface
  // thread, in the middle of the queue's step (listeners on that thread are called at once).
signals:
  void PlayingChanged(int NewPlayingIndex, bool Playing);
  // The play position moved.
  void StreamMoved();
  // The entries changed.
  void SongChanged();
  // The song ended; the next one is started after the listeners ran.
  void PlayDone();
  void PlayItemStateChanged(TVynSimplePlaylistItem *PlayItem); // never emitted
  // The entry's background search started; its count of valid links changed.
  void NotifyStartSearch(TVynSimplePlaylistItem *PlayItem);
  void NotifyValidSong(TVynSimplePlaylistItem *PlayItem);
  // The entries' look changed (search, cache), not their list.
  void RefreshView();
  // An online entry's song finished downloading into the download folder.
  void NotifySongDownloadDone(TVynSimplePlaylistItem *PlayItem);
  // The entry's cache file is about to be deleted (its next link group is taken).
  void DeleteLocalFile(TVynSimplePlaylistItem *PlayItem);
  // The playing entry's download finished.
  void PlayItemDownloadedDone(TVynSimplePlaylistItem *PlayItem);
  // A song began playing.
  void AfterPlay();
  void AddSongItem(TVynSimplePlaylistItem *PlayItem); // never emitted

public:
  // Lookups, each -1 when nothing matches.
  // The first entry whose FileName is exactly Name.
  int IndexOfFileName(const QString &Name) const;
  // The first entry whose keyword text (group 0's SearchKeyText when it has link groups,
  // else its Title; never an empty one) equals Text, letter case ignored.
  int IndexOfKeyword(const QString &Text) const;
  int IndexOfDownloadCacheItem(const TUltraDownloadCacheItem *Item) const;
  int IndexOfSearchCacheItem(const TVynSongSearchCacheItem *Item) const;

  // A new online entry searching for Keyword (nullptr for an empty one) at Index; when
  // Index is out of range, while playing before the first entry after the playing one whose
  // file exists (at the end when none does), else first.
  TVynSimplePlaylistItem *AddOnlineSong(const QString &Keyword, int Index);
  // Every entry of exactly the path of the song's file (when that file exists) takes the
  // song's titles, length, type and the file's size.
  void UpdateFromLibrarySong(TVynSongItem *Song);

  // Playback control.
  // Starts the entry at Index; -1 (or any index out of range) for the current one, the
  // first when there is none.
  void Play(int Index);
  // Move by one, following the kernel's repeat and shuffle modes.
  void PlayNext();
  void PlayPrevious();
  // Stops the playing entry; nothing at all when PlayingIndex is out of range.
  void Stop();
  void Pause();
  void Resume();
  // A play time in the kernel's unit as "h:mm:ss" or "mm:ss"; empty for 0 and below.
  QString FormatPlayTime(qint64 Value);
  // At the end of the run: stops, closes the kernel (unless KeepKernel) and its stream
  // events, drops the played online entries when TryPlayAutoDeleted, turns the cached
  // entries back into online ones and ends the cache. The program's end keeps the kernel:
  // closing it waits for whatever its threads do (a file the decoder opens for minutes),
  // and the process ends after the saves anyway.
  void Shutdown(bool KeepKernel = false);
  // Seeds the generator of the shuffle's choice.
  void SetShuffleSeed(quint32 Seed) { random_.seed(Seed); }

  // Online entries.
  // Clears every entry's search link, gives the entry the background search's item (its
  // start and count events relayed to NotifyStartSearch and NotifyValidSong), marks it
  // as searching and asks the window to search (OnPlaySearchCache). Nothing for nullptr.
  void BeginLinkSearch(TVynSimplePlaylistItem *Entry);
  void SearchItemLinks(TVynSimplePlaylistItem *Entry) { BeginLinkSearch(Entry); }
  // The window hands over the background search's groups for the entry searching with it:
  // copies them and takes group 0. False without a search link or without groups.
  bool ApplySearchResult(TVynSimplePlaylistItem *Entry);
  // The background search found nothing for the entry: it is marked as not found and waits
  // until it is played again (the queue's next search passes over it); the playing entry
  // stops. Nothing for nullptr.
  void LinkSearchFailed(TVynSimplePlaylistItem *Entry);
  // Moves the entry to its next link group (after the last, the first), stops the cache
  // download and deletes the entry's cache file (only inside the cache folder); FileName
  // becomes empty. False without groups or with SelectedGroup out of range.
  bool SelectNextLinkGroup(TVynSimplePlaylistItem *Entry);
  // Asks the queue's target to pick the next search or cache download.
  void StartCaches() { PostStartCaches(false); }
  void PostStartCaches(bool CacheOnly);
  // Asks the queue's target to cache the entry and play it from the cache; an entry gone
  // from the queue by then is passed over.
  void PostDownloadPlayItem(TVynSimplePlaylistItem *Entry);
  // Before the entry is removed: ends its search, stops and deletes its cache download, or
  // deletes its file when that lies in the cache folder; then the next cache is picked.
  void ReleaseCaches(TVynSimplePlaylistItem *Entry);
  // Releases and removes the entries (those whose file is missing stay unless DeleteAll);
  // DeleteAll also empties the cache folder.
  void ClearQueue(bool DeleteAll);
  // Every entry whose file lies in the cache folder becomes online again (its selected
  // group's first link, else no file name); then the cache folder is cleared.
  void RestoreCachedItems();
  // The posted steps, public for the window. Nothing while a background search runs; else
  // the first online entry without groups is searched, or, with none, StartNextCache.
  void SearchNextOrCache();
  // Nothing while the cache runs; else the first entry with groups and without an existing
  // file is cached (only the files of entries with groups are looked at).
  void StartNextCache();
  // Caches the entry from its selected group (resuming a partial file of its name).
  void DownloadPlayItem(TVynSimplePlaylistItem *Entry);
  // The cache's pre-buffer is there: the playing entry, when it is the one cached, opens.
  void PlayCachedFile();
  // The finished cache file takes its content's extension and the entry becomes local.
  void ApplyRealFormat(TVynSimplePlaylistItem *Entry);
  // Offers the finished cache file to the download folder (OnSendSongToDownloadFolder).
  void MoveToDownloadFolder(TVynSimplePlaylistItem *Entry);

  // The queue's confined deletes.
  // True for a path directly inside the cache folder, after its dots are resolved.
  bool InCacheFolder(const QString &path) const;
  // Deletes the file (a link itself, never its target), or else the download's partial and
  // resume files of that name; only inside the cache folder.
  void DeleteCacheFile(const QString &path, bool partialsToo);

  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  // ---- saves made in steps ----
  // Makes ahead the bytes of the entries for the next TakeSaveBytes (the first step after a
  // save was taken begins with the first entry), until the core's clock reaches UntilTick;
  // true once every entry is made.
  bool MakeSaveAhead(qint64 untilTick);
  // The bytes SaveToFile would write now, but for an entry made ahead, whose bytes are those
  // it had then (unless it left and came again since); the next save begins anew.
  TUltraMemoryBlocks TakeSaveBytes();
  // The save under way is let go: the next MakeSaveAhead begins anew.
  void DropSaveAhead();
  // The entry came to the list or is leaving it.
  void MarkEntry(const TUltraLinkObject *entry) { saveRecords_.MarkOne(entry); }

private:
  void HookKernel();
  void HookCache();
  void HandleMessage(quint32 msg, quintptr wParam);
  // The entry with that serial, nullptr when it left the queue.
  TVynSimplePlaylistItem *EntryOfSerial(quint64 serial) const;
  void TakeGroupData(TVynSimplePlaylistItem *entry);
  void CacheDownloadDone();
  void CacheDownloadFailed();
  void CacheDownloadSlowly();
  bool TryNextGroup(TVynSimplePlaylistItem *entry);
  void MarkFailed(TVynSimplePlaylistItem *entry);
  void UnhookStreamEvents();
  void PlayLocal(TVynSimplePlaylistItem *entry);
  void PlayOnline(TVynSimplePlaylistItem *entry);
  void ApplyRealFormatOnOpen(TVynSimplePlaylistItem *entry);
  void OpenAndPlay(const QString &fileName);
  // Move from the current entry by Step (1 or -1).
  void PlayStep(int step);
  void RemovePlayedEntry(int previous, const TVynSimplePlaylistItem *started);
  void FirePlayingChanged(int index, bool playing);
  void KernelStreamMoved();
  void KernelAfterPlay();
  void StreamFileClose();

  std::unique_ptr<TVynSimplePlaylistItem> items_;
  std::unique_ptr<TUltraDownloadCaches> downloadCaches_;
  std::unique_ptr<TVynPlayCenter> playCore_; // freed first: its events use the cache
  std::unique_ptr<Platform::MessageTarget> playlistForm_;
  // The entries' records made ahead of the next save, and where the making goes on.
  TUltraChildRecords saveRecords_;
  int saveAheadAt_ = 0;
  bool saveBegun_ = false;
  int playingIndex_ = -1;
  bool paused_ = false;
  bool playing_ = false;
  quint32 downloadPlayItemMsgValue_ = 0;
  quint32 startCachesMsgValue_ = 0;
  QRandomGenerator random_{QRandomGenerator::securelySeeded()};
};
