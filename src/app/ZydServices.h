#pragma once

// The application's services, which no window owns: the play queue (and through it the
// player kernel's binding and the play-while-downloading cache) with its file. The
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
#include <memory>

class TUltraDownloadCacheItem;
class TVynSimplePlaylistItem;
class TVynSimplePlaylistManager;

class TZydServices : public QObject {
  Q_OBJECT
public:
  explicit TZydServices(QObject *parent = nullptr);
  ~TZydServices() override;

  TVynSimplePlaylistManager &Queue() const { return *queue_; }

  // The queue file into the queue: a stored playing index outside the queue is dropped,
  // the cached entries find their files again; with the direct-play setting
  // "AfterStartupDownloadCachesCleared" an entry whose file is gone loses its link groups
  // (it will be searched again); with "LastPlayPosSaved" the last played index is the
  // playing one. QueueLoaded follows.
  void LoadQueue();
  // The queue into its file, and its playing index into the settings file.
  void SaveQueue();
  // Starts the background link search for the entry with its title and artist (nothing
  // without a search, an entry or a title).
  void SearchLinksForEntry(TVynSimplePlaylistItem *entry);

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
  // The entries' look changed (search, cache), not their list.
  void ViewChanged();
  void SearchStarted(TVynSimplePlaylistItem *entry);
  void ValidSongFound(TVynSimplePlaylistItem *entry);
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

  std::unique_ptr<TVynSimplePlaylistManager> queue_;
};
