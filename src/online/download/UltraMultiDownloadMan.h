#pragma once

// The queue of download jobs: owns them (the children of ItemList, in queue order), lets
// at most MaxDownloadJobCount run at once and starts waiting ones when others end, runs the
// speed timer, carries the jobs' internal messages and notices on one message target and
// turns the notices into events, chooses free numbered file names and stores the job list.
// UI thread only.
//
// Job list (TUltraStream primitives): Integer version (1), Integer MaxDownloadThreadCount,
//   Integer MaxDownloadJobCount, Integer MaxRetryCount, the options block, Integer job
//   count, each job, then the TUltraItemObject block. A job: Integer version (3), String
//   final file name, Boolean user data present, the user data (OnSaveUserData), Integer
//   SourceItemType, String Title, String P2P_TargetFileName, Int64 TargetFileSize.
//   Version 2 holds TargetFileSize as an Integer. A job that restored progress from its
//   resume record keeps that record's size. The job count and versions are read from the
//   file: the load stops at damage, at the end of the file and at a job of an unknown
//   version (which is damage).
//
// A save of the list also saves the resume records of the unfinished jobs: a job whose
// partial file is open hands its record to the file's writer; the others' records are
// written only when their bytes changed since the job's last save (or since the list was
// read: the record on disk stands for a job read with the list until the job changes).
// A save makes again only what changed: a job's bytes in the list are kept from the save
// before while its title, size and user data (Data; the owner's bytes for the same Data are
// the same) stay, and its record is made again only when the job ran since, its title,
// size, mirrors, slices or time changed, another writer took it over, or its last write
// failed. The UI thread makes the bytes, job by job in slices of a few milliseconds
// (UltraTickCount) between which its events run; a thread of the manager's
// (UltraDownloadSaver.h) writes them, records before the list, so a save of a long list never
// holds the UI thread long nor makes it wait for the disk. A save asked for while one is being
// made follows it (one at most waits): the list being made names the jobs there were when it
// began, less those freed meanwhile
// (whose bytes it drops), so a list reaches the disk however often jobs come and go. The
// list's bytes are those SaveToStream writes.
//
// A list that could not be written is saved again at the next change and on a timer
// (ListRetryMs) until one is on disk; OnListNotSaved tells the first failure after a list
// was written, with the failed write's error (errno). A job stays unlisted until a list
// that names it is on disk, and one started through StartWhenListed waits until then.
//
// A new job started through StartWhenListed fetches nothing before a list that names it is
// on disk: until the saver has written one, the job waits (mldsWaiting, and Start leaves
// it so), and then the waiting jobs start as room allows. The record of a job no list on
// disk names is queued once a list that names it is written. A crash never leaves the
// partial file or the resume record of a job that the next start does not list.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "online/download/UltraDownloadJobHost.h"
#include "online/download/UltraDownloadSaver.h"
#include "online/download/UltraMultiDownloadItem.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

class TUltraMultiDownloadMan : public TUltraItemObject, public IUltraDownloadJobHost {
  ULTRA_CLASS(TUltraMultiDownloadMan)
  using TItemEvent = std::function<void(TUltraMultiDownloadMan *, TUltraMultiDownloadItem *)>;
  using TProgressEvent =
      std::function<void(TUltraMultiDownloadMan *, TUltraMultiDownloadItem *, qint64 bytes)>;
  using TStateEvent = std::function<void(TUltraMultiDownloadMan *, TUltraMultiDownloadItem *,
                                         TUltraMultiDownloadState)>;
  using TStreamEvent = std::function<void(TUltraMultiDownloadItem *, TUltraStream &)>;

  static constexpr int SpeedTickMs = 3000;
  static constexpr int ListRetryMs = 3000;

  explicit TUltraMultiDownloadMan(TUltraLinkObject *owner = nullptr);
  ~TUltraMultiDownloadMan() override;

  qint32 MaxDownloadThreadCount = 30;
  qint32 MaxRetryCount = 3;
  qint32 MessageCount = 0;
  qint32 MaxDownloadJobCount() const override { return maxJobs_; }
  void SetMaxDownloadJobCount(qint32 Value);
  TUltraDownloadFileItemOptions *Options() const override { return options_.get(); }
  qint32 ConnectionsPerJob() const override { return MaxDownloadThreadCount; }
  qint32 RetriesPerSource() const override { return MaxRetryCount; }
  TUltraMultiDownloadItem *ItemList() const { return items_.get(); }

  TStreamEvent OnLoadUserData;
  // Writes a job's user data: the same bytes for the same Data (a save keeps a job's bytes
  // in the list while its Data, title and size stay).
  TStreamEvent OnSaveUserData;
  TItemEvent OnItemDownloadComplete;
  TItemEvent OnItemDownloadFailed;
  TProgressEvent OnItemDownloadProgress;
  TItemEvent OnItemDownloadNotifySpeed;
  TStateEvent OnItemDownloadStateChanged;
  // The job list could not be written (Error: the write's errno); once until a list is.
  std::function<void(TUltraMultiDownloadMan *, int Error)> OnListNotSaved;
  // The list begun as Serial is on disk (lists are numbered from 1 as they begin).
  std::function<void(TUltraMultiDownloadMan *, quint64 Serial)> OnListWritten;

  // Parent null: ItemList.
  TUltraMultiDownloadItem *AddNewItem(TUltraMultiDownloadItem *Parent = nullptr);
  void RemoveItem(TUltraMultiDownloadItem *Job);
  int IndexOfItem(const TUltraMultiDownloadItem *Job) const;
  // Stops every job, from the last; the jobs' stop handlers may remove them.
  void StopAll();
  void StopSpeedTimer();
  static void DeletePartialFiles(const QString &Name);
  // Constant in the list's length: it counts the jobs StateSet saw become active.
  int ActiveCount() const override;
  void StateSet(const TUltraMultiDownloadItem *Job) override;
  void StartWaiting() override;
  void UpdateSpeedTimer() override;
  // Starts Job once a job list that names it is on disk: at once for a job of a list that
  // was loaded or written; else it waits, and a save of the list to ListFile is asked for
  // when none begun since the job came is on its way. While the list cannot be written the
  // jobs it holds go on waiting; the retries that write it start them.
  void StartWhenListed(TUltraMultiDownloadItem *Job, const QString &ListFile);
  bool StartHeld(const TUltraMultiDownloadItem *Job) const override;
  // Job waits for a list naming it, and the last list's write failed.
  bool HeldByAFailedList(const TUltraMultiDownloadItem *Job) const;
  // Job was added since the last list written (or loaded) and is named by no list on disk.
  bool Unlisted(const TUltraMultiDownloadItem *Job) const;
  // Final names compare exactly. A look-up goes through the index of final names, which
  // holds every job AddNewItem made under the final name it has now (a job tells each
  // change through FinalNameChanged, and leaves the index as it is freed), so a list of
  // many jobs loads in linear time; a job that is not in the list (any more) is not found.
  int IndexOfFinalName(const QString &Name, const TUltraMultiDownloadItem *Except) const override;
  void FinalNameChanged(const TUltraMultiDownloadItem *Job) override;
  // UltraDownloadFiles::NextFreeName.
  static QString NextFreeName(const QString &Name);
  bool SpeedTimerActive() const;

  // The jobs' side: internal messages (Index 1..15) and notices (0..4) to the target.
  void PostInner(TUltraMultiDownloadItem *Job, int Index, int MirrorId) override;
  void PostNotice(TUltraMultiDownloadItem *Job, int Index, qintptr Param) override;
  // A poster of the job's internal message Index that any thread may call (it holds only
  // the target's id and the job's serial).
  std::function<void()> InnerPoster(TUltraMultiDownloadItem *Job, int Index) override;
  void Unregister(TUltraMultiDownloadItem *Job) override;
  // Tests: the speed timer's interval, and the wait before a failed list is saved again.
  void SetSpeedTickForTesting(int Ms);
  void SetListRetryForTesting(int Ms);

  void RecordTakenOver(const QString &Name) override;
  bool RecordQueued(const QString &Name) const override;
  void RecordRead(const TUltraMultiDownloadItem *Job) override;

  // Starts the save of the list (and the changed records) for FileName, or queues it after
  // the one being made, and returns at once; false for a name SaveToFile refuses. A save
  // begins no sooner than SaveSpacingMs after the one before began: while jobs finish many
  // a second, the list (each save walks every job on this thread) is made about once in
  // that time instead of back to back; but one that would name a job held for it
  // (StartWhenListed) begins as soon as the save being made is queued.
  static constexpr qint64 SaveSpacingMs = 1000;
  bool SaveInBackground(const QString &FileName);
  // Makes the rest of a save at once and waits until everything is written; false when a
  // list's write failed since the last wait.
  bool WaitForSaves();
  // SaveInBackground, then WaitForSaves.
  bool SaveToFile(const QString &FileName) override;
  // The number of the last list begun: a list begun after a change is numbered higher.
  quint64 ListsBegun() const { return listsBegun_; }
  // The number of the last list written (any thread's view; WaitForSaves leaves it current).
  quint64 ListOnDisk() const { return *listOnDisk_; }

  void LoadFromStream(TUltraStream &stream) override;
  // The list alone.
  void SaveToStream(TUltraStream &stream) override;

private:
  quintptr Serial(TUltraMultiDownloadItem *Job);
  void HandleMessage(Platform::Message &message);
  void SpeedTick();
  void Unindex(const TUltraMultiDownloadItem *Job, const QString &Name);
  // Error: 0 when the list was written, else the write's errno.
  void ListWritten(quint64 Serial, int Error);

  std::unique_ptr<TUltraDownloadFileItemOptions> options_;
  std::unique_ptr<TUltraMultiDownloadItem> items_;
  std::unique_ptr<QTimer> speedTimer_;
  std::unique_ptr<Platform::MessageTarget> target_;
  QHash<quintptr, TUltraMultiDownloadItem *> jobs_;
  QHash<const TUltraMultiDownloadItem *, quintptr> serials_;
  // The index of final names: the jobs under each non-empty name, and each job's name there.
  QHash<QString, QVarLengthArray<const TUltraMultiDownloadItem *, 1>> jobsNamed_;
  QHash<const TUltraMultiDownloadItem *, QString> nameOf_;
  quintptr nextSerial_ = 1;
  // The jobs named by no list on disk, each with the count of lists begun when it came; a
  // list begun later names it. The jobs whose start waits for that list.
  QHash<const TUltraMultiDownloadItem *, quint64> unlisted_;
  QSet<const TUltraMultiDownloadItem *> held_;
  QSet<const TUltraMultiDownloadItem *> active_; // see ActiveCount
  bool stopping_ = false;                        // in StopAll
  quint64 listsBegun_ = 0;
  // The first list that names every job held since (StartWhenListed): while none as late
  // has begun, the next save begins without waiting for SaveSpacingMs.
  quint64 heldUntilList_ = 0;
  quint64 listsSettled_ = 0; // the last list whose write succeeded or failed
  bool listFailing_ = false; // the last list settled failed
  bool loading_ = false;
  qint32 maxJobs_ = 5;
  struct TListSave;
  struct TSavedJob;
  QHash<const TUltraMultiDownloadItem *, TSavedJob> saved_; // by job, until it is freed
  // Makes the next jobs' bytes of the save being made (all of them: Sliced false), and
  // queues the list when it is whole; then begins the save that waits.
  void MakeSave(bool Sliced);
  void BeginSave(const QString &FileName);
  void QueueLateRecords(quint64 Serial);
  // The next save makes the resume record Name: a job of that final name changed since its
  // record was last handed over or read, or the record's last write failed.
  bool RecordToBeMade(const QString &Name) const;
  // The list's bytes: the head, the jobs made less those freed, the manager's own block.
  TUltraMemoryBlocks ListBytes(TListSave &Save);
  void WriteListHead(TUltraStream &stream);
  void WriteJob(TUltraStream &stream, TUltraMultiDownloadItem *job);

  std::unique_ptr<TUltraDownloadSaver> saver_; // made by the first save
  std::unique_ptr<TListSave> listSave_;        // the save being made
  // The records of jobs no list on disk named when they were made, by the list that names
  // them; each goes once a list as late is on disk (listOnDisk_, set by the saver's thread),
  // and counts as queued (RecordQueued, RecordTakenOver).
  std::map<quint64, std::vector<std::pair<TUltraBoundPtr<TUltraMultiDownloadItem>,
                                          TUltraDownloadSaver::TFile>>> late_;
  std::shared_ptr<std::atomic<quint64>> listOnDisk_ = std::make_shared<std::atomic<quint64>>(0);
  QString nextSave_;                           // the file of the save that waits for it
  qint64 lastSaveBegun_ = 0;                   // the core's tick when the last save began
  bool anySaveBegun_ = false;
  // Begins the save that waits, now or at SaveSpacingMs after the last one began.
  void FollowOn();
  QString listFile_;                           // the file of the last save
  std::unique_ptr<QTimer> saveTimer_;          // its next slice
  std::unique_ptr<QTimer> followTimer_;        // the begin of the save that waits
  std::unique_ptr<QTimer> retryTimer_;         // the next try after a failed list
};
