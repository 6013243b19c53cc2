#pragma once
// The play-while-downloading cache: one online song is downloaded by the download engine
// into a temporary file of the cache folder, and the player kernel's stream reads are served
// from what is already on disk while the download runs.
//
// Threads: every object here belongs to the user-interface thread, which owns the download
// engine. Only Query, Read, Seek and the Position accessors are called on libmpv's reader
// thread (inside the stream events). A read or query for bytes not there yet blocks that
// thread on a condition variable until the bytes are there, the download ends, Stop or
// CancelWait is called, or the program quits (setting the quitting flag wakes it); it never
// polls. The bytes available from the
// file start are published atomically by the user-interface thread at each progress notice.
// The signals are always emitted on the user-interface thread (a state change made by a
// reader is handed there). The download item itself is used on the user-interface thread only, but
// for its locked reads of the file.
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TUltraMultiDownloadItem;
class TUltraMultiDownloadMan;
class TUltraDownloadCaches;
namespace Platform {
class SyncQueue;
}

class TUltraDownloadCacheItem : public QObject, public TUltraItemObject {
  Q_OBJECT
public:
  // Bytes from the file start before the kernel may open the song.
  static constexpr qint64 DefaultPreBufferSize = 307200;

  explicit TUltraDownloadCacheItem(TUltraLinkObject *owner = nullptr);
  ~TUltraDownloadCacheItem() override;

  TUltraDownloadCaches *Owner() const { return owner_; }
  TUltraMultiDownloadItem *DownloadItem();
  TUltraMultiDownloadItem *DownloadItemIfAny() const { return item_; }

  QStringList Urls;
  qint64 TargetSize = 0;
  qint64 PreBufferSize = DefaultPreBufferSize;
  qint64 BufferedBytes = 0;
  qint64 DownloadedBytes = 0;
  qint32 RetryCount = 0;

  qint64 Position() const { return position_; }
  void SetPosition(qint64 Value) { position_ = Value; }
  bool Running() const { return running_; }
  quint8 State() const { return state_; }
  bool Ready() const { return ready_; }
  bool Waiting() const;
  qint64 WaitTarget() const;
  const QString &TargetPath() const { return targetPath_; }
  // Set once the finished song was moved: reads go on from there, also after Stop.
  QString MovedFileName() const;
  void SetMovedFileName(const QString &Name);

  // Begins caching; the start body runs when the user-interface thread next serves its
  // queue, after this returns.
  void Start(const QString &ATargetPath = QString());
  // Ends caching: releases every blocked read and query, then stops the download.
  void Stop();
  // Releases a read or query blocked now (libmpv cancelled the stream).
  void CancelWait();
  // Reader thread: the bytes available from Position, at most Count; may block.
  qint64 Query(qint64 Count);
  // Reader thread: copies at most Count bytes from Position; may block while buffering.
  qint64 Read(char *Destination, qint64 Count);
  // -1 when NewPosition lies inside the downloaded part (Position moves there), else 0.
  int Seek(qint64 NewPosition);
  // Stops the cache when its download is active, then deletes the download's files.
  void ReleaseDownload();
  // The bytes downloaded without a gap from the file start (any thread).
  qint64 GetAvailable() const { return available_; }
  // The song's full size as its download knows it, 0 while unknown (any thread): the
  // download item's TargetFileSize, published with the bytes available.
  qint64 GetTargetFileSize() const { return targetFileSize_; }

  // Held around every read of the file; the play queue holds it while it moves the file.
  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

signals:
  // The whole song is in the file; the download failed for good.
  void DownloadDone(TUltraDownloadCacheItem *Sender);
  void DownloadFailed(TUltraDownloadCacheItem *Sender);
  void StateChanged(TUltraDownloadCacheItem *Sender);
  // The pre-buffer is there: the kernel may open the song (Ready() is true after it).
  void ReadyToPlay(TUltraDownloadCacheItem *Sender);
  // Buffering (BufferedBytes), downloading (DownloadedBytes).
  void BufferProgress(TUltraDownloadCacheItem *Sender);
  void DownloadProgress(TUltraDownloadCacheItem *Sender);
  // The download job found its sources slow.
  void DownloadSlowly(TUltraDownloadCacheItem *Sender);

private:
  friend class TUltraDownloadCaches;
  void StartBody();
  void StopBody();
  void Progress();
  void FinishDownload();
  void FailDownload();
  void EmitStateChanged();
  void SetState(quint8 Value);
  void PublishAvailable();
  void EndWait(); // clears the wait and wakes it; caller holds nothing
  bool BlockingWait(qint64 Target, bool WhileBuffering);
  void ForgetDownloadItem();
  bool ServesReads() const;

  int quittingKey_ = 0; // wakes every wait when the program starts to quit
  TUltraDownloadCaches *owner_ = nullptr;
  TUltraMultiDownloadItem *item_ = nullptr; // owned by the owner's manager
  QString targetPath_;
  bool ready_ = false;
  bool stopping_ = false;
  std::shared_ptr<Platform::SyncQueue> ui_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0); // posted calls check it
  quint64 startSerial_ = 0;

  // Shared with the reader thread.
  std::atomic<qint64> position_ = 0;
  std::atomic<qint64> available_ = 0;
  std::atomic<qint64> targetFileSize_ = 0;
  std::atomic<bool> running_ = false;
  std::atomic<bool> active_ = false;  // the download item is active
  std::atomic<bool> hasItem_ = false; // a download item exists
  std::atomic<quint8> state_ = 0;
  mutable std::mutex waitMutex_;
  std::condition_variable wake_;
  bool waiting_ = false;      // guarded by waitMutex_
  qint64 waitTarget_ = 0;     // guarded by waitMutex_
  quint64 wakeSerial_ = 0;    // guarded by waitMutex_; Stop and CancelWait advance it
  std::recursive_mutex lock_; // file reads, the move, the download item's life
  QString movedFileName_;     // guarded by lock_
};

class TUltraDownloadCaches : public QObject, public TUltraItemObject {
  Q_OBJECT
public:
  explicit TUltraDownloadCaches(TUltraLinkObject *owner = nullptr);
  ~TUltraDownloadCaches() override;

  TUltraDownloadCacheItem *CacheItem() const { return cacheItem_.get(); }
  TUltraMultiDownloadMan *GetDownloadMan();
  TUltraMultiDownloadMan *DownloadManIfAny() const { return man_.get(); }

  const QString &CacheFolder() const { return cacheFolder_; }
  // A non-empty folder is created with every missing parent.
  void SetCacheFolder(const QString &Folder);
  bool MultiConnection = false;
  qint32 ConnectionCount = 5;
  qint32 PartSize = 102400;

signals:
  // The cache item's StateChanged, after the item's own listeners.
  void ItemStateChanged(TUltraDownloadCacheItem *Sender);

public:
  // Deletes the cache folder with everything in it; links are deleted, never followed.
  void ClearFolder();
  void SetDownloadThreadCount(int N);
  void Shutdown();
  // A new unique file name in the cache folder (made by the system, then deleted).
  QString TempTargetName() const;

private:
  friend class TUltraDownloadCacheItem;
  void FreeDownloadMan();

  QString cacheFolder_;
  std::unique_ptr<TUltraMultiDownloadMan> man_;
  std::unique_ptr<TUltraDownloadCacheItem> cacheItem_;
};
