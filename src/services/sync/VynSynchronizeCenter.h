#pragma once

// Copies songs to a folder on a removable player. TVynSynchronizeCenter keeps the songs to
// copy (TVynSyncItem, in copy order) and the target folder; Start runs one worker thread
// that first checks the free space and then copies every checked song that awaits its copy
// in blocks of kBlockSize bytes. A song awaits its copy until it is copied: one skipped for
// want of space (sisUnused), whose copy failed (sisSyncFailed), whose file was gone
// (sisSourceGone) or whose file name another song of the list took on the device
// (sisNameTaken) is tried again by the next run, whose space check counts it anew. Every
// step is posted to the centre's message target on the thread that made the centre (the
// user-interface thread), where it becomes an event:
//
//   "SyncItemStart"        OnItemStart         a song's copy begins
//   "SyncItemProgress"     OnItemProgress      after every copied block
//   "SyncItemDone"         OnItemDone          a song was copied completely
//   "SyncItemError"        OnItemError         a song's copy failed or was stopped
//   "SyncItemStateChanged" OnItemStateChanged  a song's State changed
//   "SyncDone"             OnSyncDone          the worker ends a run that had songs
//
// A notice carries the song's Serial (WParam) and the run's number (LParam): a notice of a
// song that is gone, or of an earlier run, is dropped. A handler sees the song's values of
// the moment it runs, not of the moment the notice was posted.
//
// Data safety: a song is written to a temporary file beside its target and renamed over
// the target only when it is complete (Platform::AtomicFile, which works through the
// folder it opened, never by path). A copy that fails or is stopped removes the temporary
// file, so the device holds either the whole old file or the whole new one.
//
// Songs land flat in the target folder under their files' names. A song whose target is the
// very file another song of the list was copied to (the same name, or a name the device
// does not tell from it) is not copied over it (sisNameTaken): the device keeps the song
// that is marked synced.
//
// A pulled device: the run first checks that the target folder still lies on the mount it
// was chosen on (TargetMount), then makes it once and remembers its device and inode;
// before each song and before a song's file is published it checks that the
// folder's path still leads there. When it does not (the device was unmounted and the path
// now leads to the mount point on the computer's own disk), the song fails, nothing more
// is written and the run ends with DeviceGone() set.
//
// Threads: the list, TargetFolder and the check marks belong to the user-interface thread
// and must not change while a run is going (IsRunning); the worker walks the list without
// a lock. State, CopyCanceled, TotalBytes, CopiedBytes and CurrentIndex are shared and
// atomic. A pause holds the worker between two blocks; Stop wakes a paused worker.

#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TUltraThread;
class TVynSynchronizeCenter;
namespace Platform {
class AtomicFile;
class MessageTarget;
struct Message;
} // namespace Platform

enum TVynSyncItemState : quint8 {
  sisReady,
  sisWaitSync,
  sisNeedConvert, // declared, never set
  sisUnused,
  sisCopying,
  sisSyncFailed,
  sisSyncDone,
  sisSourceGone, // the song's file was not there when the run came to it
  sisNameTaken   // another song of the list was copied to its target file
};

class TVynSyncItem : public TUltraItemObject {
  ULTRA_CLASS(TVynSyncItem)
  // Center: the owner when it is a centre, the owner's Center when it is a song list.
  explicit TVynSyncItem(TUltraLinkObject *owner = nullptr);
  ~TVynSyncItem() override;

  TVynSynchronizeCenter *Center = nullptr;

  QString SrcFileName() const { return srcFileName_; }
  // Empty: State becomes sisReady. An existing file: State becomes sisWaitSync and FileSize
  // the file's size. A path to nothing changes neither.
  void SetSrcFileName(const QString &Value);

  qint64 FileSize = 0; // bytes
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  qint32 SongLength = 0; // milliseconds
  TVynSongType SongType = mafMP3;
  // The user's check mark: only songs with it are copied.
  bool SyncUsed = true;
  // Milliseconds the worker rests after each block.
  quint32 CopyDelayTickCount = 1;

  TVynSyncItemState State() const { return state_; }
  // Stores a different value and posts "SyncItemStateChanged".
  void SetState(TVynSyncItemState Value);
  // The song is neither copied nor being copied: a run tries it (waiting, skipped for want
  // of space, failed, its file gone, its name taken, or without a file).
  bool AwaitsSync() const;
  // The number of the last run that came to this song (0: none).
  quint32 LastRun() const { return lastRun_; }
  // Set to stop this song's copy; a stopped copy leaves no file behind.
  std::atomic<bool> CopyCanceled{false};

  // While and after the song is copied.
  qint64 TotalBytes() const { return totalBytes_; }
  qint64 CopiedBytes() const { return copiedBytes_; }
  // CopiedBytes / TotalBytes x 100; 0 for an empty file.
  double Percent() const;

  // Identifies the song for as long as it lives; never reused in a run.
  quint64 Serial() const { return serial_; }

  // A new song of this list, appended.
  TVynSyncItem *AddNewItem();
  // The song at Index, nullptr out of range.
  TVynSyncItem *GetItem(int Index) const;

  // The target folder with the source's file name (the run makes the folder). Empty
  // without a target folder.
  QString GetTargetFileName() const;

  // SrcFileName (through its setter), FileSize, the titles, SongLength and SyncUsed.
  void AssignTo(TUltraComponent &dest) const override;

private:
  friend class TVynSynchronizeCenter;
  // The worker's steps.
  void Sync();
  bool CopyFile(const QString &source, const QString &target);
  void Post(quint32 msg);

  QString srcFileName_;
  std::atomic<TVynSyncItemState> state_{sisReady};
  std::atomic<qint64> totalBytes_{0};
  std::atomic<qint64> copiedBytes_{0};
  std::atomic<quint32> lastRun_{0};
  // The worker's: the file on the device this song was copied to (device and inode; 0 none).
  quint64 copiedDevice_ = 0, copiedInode_ = 0;
  quint64 serial_;
};

class TVynSynchronizeCenter : public TUltraItemObject {
  ULTRA_CLASS(TVynSynchronizeCenter)
  using TItemEvent = std::function<void(TVynSynchronizeCenter *Sender, TVynSyncItem *Item)>;

  static constexpr qint64 kBlockSize = 65536;
  enum : quint8 { rsIdle = 0, rsRunning = 1, rsFinished = 3 };

  // Made on the user-interface thread, which gets the notices.
  explicit TVynSynchronizeCenter(TUltraLinkObject *owner = nullptr);
  // Stops the worker first.
  ~TVynSynchronizeCenter() override;

  // The songs in copy order; owned.
  TVynSyncItem *Items() const { return items_.get(); }
  // The folder on the device; set before each start.
  QString TargetFolder;
  // The mount point TargetFolder lay on when it was chosen (VynFolderMount); a run whose
  // folder lies elsewhere now (its device was pulled) writes nothing. Empty: not checked.
  QString TargetMount;

  // Idle until the first run; running from Start until the run ends by itself (finished)
  // or is stopped (idle).
  quint8 RunState() const { return runState_; }
  bool IsRunning() const { return runState_ == rsRunning; }
  // The position of the song being handled; -1 between runs.
  int CurrentIndex() const { return currentIndex_; }
  // The number of the current run (or of the last one); notices of other runs are dropped.
  quint32 RunNumber() const { return runNumber_; }
  // What the last run did with the checked songs: copied, skipped for want of space,
  // failed, not copied because their files were gone or because another song of the list
  // was copied to their target file. Final once "SyncDone" arrived; the songs it did not
  // copy are those whose LastRun() is the run's and whose State is sisUnused,
  // sisSyncFailed, sisSourceGone or sisNameTaken.
  int CopiedCount() const { return copied_; }
  int SkippedForSpaceCount() const { return skipped_; }
  int FailedCount() const { return failed_; }
  int MissingCount() const { return missing_; }
  int NameTakenCount() const { return nameTaken_; }
  int NotCopiedCount() const { return skipped_ + failed_ + missing_ + nameTaken_; }
  // The last run ended because its target folder was no longer on the device it started
  // on (or could not be made at all).
  bool DeviceGone() const { return deviceGone_; }

  // Stops a worker that still exists, then starts a new run. Nothing runs for an empty
  // list.
  void Start();
  // Wakes a paused worker, asks it to end, waits for it (the notices it posted are handled
  // meanwhile) and frees it; the centre is idle afterwards.
  void Stop();
  // Pauses a running worker between two blocks, or lets a paused one go on.
  void TogglePause();
  bool Paused() const { return paused_; }
  // True while the worker is held by a pause.
  bool WorkerHeld() const { return held_; }
  // True from the moment Stop has asked the worker to end until Stop returns.
  bool Stopping() const { return stopping_; }

  // The bytes free to the program on the volume of a folder (0: the device is full);
  // negative when unknown, and then every checked song is tried. Default: QStorageInfo.
  // Called on the worker.
  std::function<qint64(const QString &folder)> FreeSpace;
  // Writes one block; false when the device refuses it. Default: AtomicFile::write. Called
  // on the worker; tests inject failures here.
  std::function<bool(Platform::AtomicFile &file, const char *data, qint64 size)> WriteBlock;

  std::function<void(TVynSynchronizeCenter *Sender)> OnSyncDone;
  TItemEvent OnItemStart;
  TItemEvent OnItemProgress;
  TItemEvent OnItemDone;
  TItemEvent OnItemError;
  TItemEvent OnItemStateChanged;

  // The song with that serial in the list, nullptr when it is gone.
  TVynSyncItem *ItemOfSerial(quint64 serial) const;

private:
  friend class TVynSyncItem;
  // The worker's body.
  void Run(TUltraThread *worker);
  void CheckFreeSpace();
  void Dispatch(Platform::Message &message);
  // Called by the worker; true when the run is asked to end.
  bool Terminated() const;
  // The worker: makes the target folder and remembers where it lies; false when it cannot.
  bool OpenTargetFolder();
  // The worker: the target folder's path still leads to the folder the run started with;
  // sets DeviceGone when it does not.
  bool TargetFolderThere();
  void Rest(quint32 milliseconds);
  void Register(TVynSyncItem *item);
  void Unregister(TVynSyncItem *item);

  std::unique_ptr<Platform::MessageTarget> notifyWindow_;
  quint32 msgItemStart_, msgItemProgress_, msgItemDone_, msgItemError_, msgItemStateChanged_,
      msgSyncDone_;
  std::unique_ptr<TUltraThread> worker_;
  std::atomic<quint8> runState_{rsIdle};
  std::atomic<int> currentIndex_{-1};
  std::atomic<quint32> runNumber_{0};
  std::atomic<bool> held_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<int> copied_{0}, skipped_{0}, failed_{0}, missing_{0}, nameTaken_{0};
  std::atomic<bool> deviceGone_{false};
  quint64 targetDevice_ = 0, targetInode_ = 0; // the worker's
  // The worker's: the files on the device the list's songs were copied to (device, inode).
  QSet<std::pair<quint64, quint64>> copiedFiles_;
  bool paused_ = false;
  QHash<quint64, TVynSyncItem *> serials_; // UI thread only
  std::unique_ptr<TVynSyncItem> items_;
};
