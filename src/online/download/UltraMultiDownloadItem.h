#pragma once

// One download job: fetches one file from one or more mirrors at once into a partial file
// (the final name + ".down") with a resume record beside it (the final name + ".cfg"), and
// renames the .down file when every byte is there. A job belongs to a download manager
// (UltraMultiDownloadMan.h), whose message target carries the job's internal messages and
// notices. Everything runs on the UI thread, except the disk work of an open partial file
// (the job's TUltraDownloadWriter thread); only ReadData may be called from another one.
//
// Every block is handed to the writer for a checked positional write at the connection's
// RangeStart + the bytes the mirror handed in before it, and counts (WrittenSize, slices,
// progress, GetContiguousSize) only once the writer reported it written. A failed or short
// write counts nothing and fails the job as an exhausted retry does (the blocks queued
// before it are counted, the resume record written, the .down file closed). Stop, a
// failure, a restart and DeleteFiles wait for the queued blocks first (a record saved
// meanwhile describes only the blocks counted). While the .down file is open the resume
// record is saved on the writer, after the file's data reached the disk, so it never
// describes bytes that are not there and this thread never waits for a sync; a record that
// could not be made durable is traced, saved again next time, and fails the finish. The
// finish's record is the writer's last task (UltraDownloadFinish.h).
//
// A connection's answer whose file has another size than the job's is refused, and its URL
// is never used again (nor followed by another mirror). When every source answers ranges
// with the whole file, the plan becomes one slice fetched by one connection from byte 0
// (the debug trace says so).
//
// The resume record's layout is in UltraDownloadResumeRecord.h; a damaged record restores
// no progress (the job starts its partial file anew), and a damaged resume file is moved
// aside. Stored inside another file, a job is that record followed by its TUltraItemObject
// block.
//
// The job is the state machine of one download; its parts live beside it: the size probe
// (UltraDownloadSizeProbe.h), the slice plan (UltraDownloadSlicePlan.h), the rules about
// its sources (UltraDownloadSources.h), the slow check (UltraDownloadSlowWatch.h), the file
// work and the .down file (UltraDownloadFiles.h), the resume record
// (UltraDownloadResumeRecord.h) and the finish (UltraDownloadFinish.h). It reaches its
// manager through IUltraDownloadJobHost.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/download/UltraDownloadFiles.h"
#include "online/download/UltraDownloadFinish.h"
#include "online/download/UltraDownloadSaver.h"
#include "online/download/UltraDownloadSizeProbe.h"
#include "online/download/UltraDownloadSlowWatch.h"
#include "online/download/UltraDownloadSources.h"
#include "online/download/UltraMultiDownloadParts.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class IUltraDownloadJobHost;
struct TVynP2PTaskReference;

enum TUltraMultiDownloadSourceItemType : quint8 { dsitWeb = 0, dsitP2P = 1 };

// Why a job failed, for the user: the disk had no room (or the file's size limit), the
// folder cannot be made or written, a server answered with a status other than the file
// (FailStatus), or no server answered. None: no failure since the job's last start, or one
// of another kind.
enum class TUltraDownloadFailure : quint8 { None, DiskFull, FolderNotWritable, ServerAnswer, NoAnswer };

class TUltraMultiDownloadItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraMultiDownloadItem)
  using TNotifyEvent = std::function<void(TUltraMultiDownloadItem *sender)>;

  static constexpr qint64 ProgressIntervalMs = 300;
  // While the job downloads, its resume record is saved this often (and after each range a
  // mirror finished), so a crash loses at most a few seconds of bytes.
  static constexpr qint64 RecordIntervalMs = 3000;

  explicit TUltraMultiDownloadItem(TUltraLinkObject *owner = nullptr);
  ~TUltraMultiDownloadItem() override;

  IUltraDownloadJobHost *Man = nullptr; // the manager the job belongs to (it sets this)
  void *Data = nullptr; // the owner's record of the job; never freed, copied by assignment
  TUltraMultiDownloadUrlItem *Urls() const { return urls_.get(); }
  TUltraDownSliceItem *DownSliceItems() const { return slices_.get(); }
  TUltraDownSliceItem *UnusedSliceItems() const { return unused_.get(); }
  const QString &TargetPath() const { return file_.Path(); }
  TUltraMultiDownloadState DownloadState = mldsReady;
  QString Title;
  qint64 TargetFileSize = 0;
  qint32 DownloadingUrlCount = 0;
  float DownloadSpeed = 0;
  // DownloadSpeed was measured since the job last started (the first measure comes
  // NotifySpeedTickCount after the start): until then the job has no speed to show.
  bool SpeedMeasured = false;
  bool SpeedChecked = false;
  qint64 LastSpeedNotifyTickCount = 0;
  qint64 NotifySpeedTickCount = 4000;
  qint64 BytesBetweenCheckSpeed = 0;
  bool DownloadContinued = false;
  qint64 DownloadedSize = 0;
  float MaxDownSpeed = 0;
  QDateTime DownloadedTime;
  bool PlayDirectly = false;
  qint64 DownPlayDirectlyPartSize = 153600;
  bool Closed = true;
  TUltraDownloadFailure FailReason = TUltraDownloadFailure::None;
  int FailStatus = 0; // the server's status with ServerAnswer
  // With the target path, they make the final name (GetFinalFileName): each change is told
  // to the manager, whose index of final names follows it.
  TUltraMultiDownloadSourceItemType SourceItemType() const { return sourceItemType_; }
  void SetSourceItemType(TUltraMultiDownloadSourceItemType Value);
  const QString &P2P_TargetFileName() const { return p2pTargetFileName_; }
  void SetP2PTargetFileName(const QString &Value);
  void *MediaItem = nullptr;           // the owner's second reference; never freed
  // The P2P client's task reference (owned by the download centre; never freed here) and
  // the client's record attached to the job (its identity; 0 none).
  TVynP2PTaskReference *P2PTask = nullptr;
  quint64 P2PRecord = 0;
  qint32 MaxOptimizeCount = 2;         // slow restarts allowed after Start
  qint32 OptimizeCount = 0;            // slow restarts since Start
  TNotifyEvent OnStop;                 // Stop of a job that was not active
  TNotifyEvent OnNotifyDownloadSlowly; // the job stays slow after its allowed restarts

  TUltraMultiDownloadUrlItem *AddUrl(const QString &Url);
  // Accepts only a path without "." or ".." components and with a file name; anything
  // else leaves the job without a target. An existing file of that path is the job's
  // finished file (a job of the records, a copy).
  void SetTargetPath(const QString &Path);
  // A new download's target: it never takes an existing file (its name becomes the next
  // free one, and Start does not take a file that appeared meanwhile as the job's), and
  // Name (a web title, say) is a name, never a path, in Folder: control
  // characters and " * / : < > ? \ | become blanks, blanks and dots around it go, and a name
  // too long for the files the job makes is shortened before its extension, on a character
  // boundary. A name that is left empty leaves the job without a target.
  void SetTargetPath(const QString &Folder, const QString &Name);
  void SetTargetFileSize(qint64 Size) { TargetFileSize = Size; }
  // A job that runs, or whose finish is under way, is left to it.
  void Start();
  void Stop();
  bool IsActive() const;
  // Every byte is written and the finish (the record, the rename) has not ended yet.
  bool Finishing() const { return finishing_; }
  QString GetFinalFileName() const;
  // True when the record was saved, or handed to the .down file's writer, which saves
  // it after the file's data reached the disk (a failure is traced, and fails the finish).
  bool SaveResumeFile();
  // The record when the job's manager saves its list: while the partial file is open the
  // record goes to the file's writer (SaveResumeFile) and nothing is returned; else the
  // record's name and bytes, made through Stream, unless they equal those this returned
  // last (All: whatever they were).
  std::optional<TUltraDownloadSaver::TFile> RecordToSave(TUltraStream &Stream, bool All);
  // A record the manager still has to save is the job as it is: the job keeps its state.
  bool LoadResumeFile();
  QString ResumeFileName() const;
  // Renames the finished file, never over an existing one.
  bool RenameTargetFile(const QString &NewName);
  // Removes the .down file (to the trash with ToRecycleBin) and, while the download is
  // unfinished, the resume record first; true when both existed.
  bool DeleteFiles(bool ToRecycleBin);
  qint64 GetContiguousSize() const;
  qint64 ReadData(char *Buffer, qint64 Offset, qint64 Count);
  static bool PartialFileExists(const QString &Name);
  TUltraMultiDownloadItem *GetItem(int Index) const;
  // A stored child of another class is damage.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;
  // The index of the child job whose P2PTask is Task; -1 when none or Task is null.
  int IndexOfP2PTask(const TVynP2PTaskReference *Task) const;

  // The manager's side: an internal message for this job (Mirror may be null).
  void HandleInner(int Index, TUltraMultiDownloadUrlItem *Mirror);
  // The speed-notice rule, run by the manager's speed timer.
  void CheckSpeed();
  // The requiring phase (the manager starts a waiting job through Start).
  // NextBatch: the size goes to the mirrors not asked yet (the batch before gave none).
  void BeginRequiring(bool NextBatch);

  // Tests: runs with the new name right before each rename of the .down file.
  static void SetBeforeRenameForTesting(std::function<void(const QString &To)> hook);
  // Tests: the slow-check timer's interval (2,000 ms).
  void SetOptimizeIntervalForTesting(int Ms) { optimizeIntervalMs_ = Ms; }

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  enum TInner : int {
    imMirrorDone = 1,
    imMirrorFailed = 2,
    imSizeDone = 4,
    imWriteFailed = 5,
    imWritten = 6, // the writer has results
    imRestart = 11,
    imFinish = 12,
    imPartialGone = 13, // the partial file was removed while the job ran
  };
  void SetState(TUltraMultiDownloadState State);
  // The same without the state notice.
  void SetStateQuietly(TUltraMultiDownloadState State);
  void Post(int Index, TUltraMultiDownloadUrlItem *Mirror);
  void Notice(int Index, qintptr Param);
  void Bind(TUltraMultiDownloadUrlItem *Mirror);
  void SizeRule(TUltraMultiDownloadUrlItem *M);
  void StartDownloading();
  void PlanSlices();
  void DataRule(TUltraMultiDownloadUrlItem *M);
  void MirrorDoneRule(TUltraMultiDownloadUrlItem *M);
  void Reassign(TUltraMultiDownloadUrlItem *F);
  void MirrorFailedRule(TUltraMultiDownloadUrlItem *M);
  // A spare URL that is not bad for M; false when none is left.
  bool TakeSpareUrl(TUltraMultiDownloadUrlItem *M);
  // M on a bad URL moves to a spare one, else to the first good URL of the used mirrors;
  // false when none is left.
  bool TakeGoodUrl(TUltraMultiDownloadUrlItem *M);
  void Fail();
  void OneSourceFromStart();
  bool WriteRecord(int Tag);
  void TakeRecordOver();
  void RecordSaved(bool Ok);
  void Halt();
  void CloseConnections();
  void Pause();
  void Finish();
  void Finished(bool Done);
  void EndFailed();
  void ApplyWritten();
  void ProgressRule();
  void Drain();
  void NewRange(TUltraMultiDownloadUrlItem *Mirror);
  TUltraMultiDownloadUrlItem *MirrorById(int Id) const;
  void SpeedChecksOn();
  void SpeedChecksOff();
  void SlowTick();
  void SlowCheck();
  void Restart();
  void StartAgainFromNothing();
  void FailForDisk(int Error);
  void RebuildUnused();
  void RecountDownloaded();
  bool OpenPartial(bool fresh);
  void ClosePartial();
  void ProgressNotice();
  void SaveRunningRecord();
  void SetTarget(const QString &Path, bool IsNew);
  void FinalNameChanged();
  // Another job of the manager has Name as its final name.
  bool FinalNameTaken(const QString &Name) const;
  void SaveRecord(TUltraStream &stream);
  void LoadRecord(TUltraStream &stream);
  TUltraMultiDownloadUrlItem *Mirror(int Index) const;
  int UrlCount() const { return urls_->Count(); }
  void StartWaitingOfMan();

  std::unique_ptr<TUltraMultiDownloadUrlItem> urls_;
  std::unique_ptr<TUltraDownSliceItem> slices_;
  std::unique_ptr<TUltraDownSliceItem> unused_;
  std::unique_ptr<TUltraMultiDownloadHighSpeedUrl> fast_;
  int usedUrlCount_ = 0;
  int nextSpareUrl_ = 0;
  TUltraDownloadSizeProbe probe_;
  TUltraDownloadSources sources_;
  TUltraDownloadSlowWatch slow_;
  TUltraMultiDownloadSourceItemType sourceItemType_ = dsitWeb;
  QString p2pTargetFileName_;
  bool newJob_ = false;       // the target was set for a new job, not restored
  bool recordSaved_ = true;   // the last record save reached the disk
  QByteArray handedRecord_;  // the digest of the record RecordToSave returned last
  qint64 lastProgressTick_ = -1;
  qint64 lastRecordTick_ = 0; // the last record save while downloading
  std::unique_ptr<QTimer> optimizeTimer_; // made on first use
  int optimizeIntervalMs_ = 2000;
  std::unique_ptr<QTimer> progressTimer_; // the delayed progress notice; made on first use
  bool restarting_ = false;
  bool finishing_ = false; // every byte is written, and the finish not ended yet
  bool closing_ = false;
  bool inSize_ = false;
  bool inMirrorDone_ = false;
  bool writeFailed_ = false;
  int writeError_ = 0; // the errno of the first failed write since the start
  QSet<int> doneWaiting_;  // mirrors whose done rule waits for their queued blocks
  TUltraDownloadPartialFile file_;
  TUltraDownloadFinish finish_; // after file_, which it uses
};
