#pragma once

// What a download job (UltraMultiDownloadItem.h) asks of the manager it belongs to
// (UltraMultiDownloadMan.h implements it): the job knows its manager only through this.
// UI thread, except InnerPoster's poster.

#include <QString>
#include <QtGlobal>
#include <functional>

class TUltraMultiDownloadItem;
class TUltraDownloadFileItemOptions;

class IUltraDownloadJobHost {
public:
  // An internal message (Index 1..15) and a notice (0..4) for Job.
  virtual void PostInner(TUltraMultiDownloadItem *Job, int Index, int MirrorId) = 0;
  virtual void PostNotice(TUltraMultiDownloadItem *Job, int Index, qintptr Param) = 0;
  // A poster of Job's internal message Index that any thread may call.
  virtual std::function<void()> InnerPoster(TUltraMultiDownloadItem *Job, int Index) = 0;
  // Job is being freed: its messages are dropped from now on, and its final name is no
  // more looked up.
  virtual void Unregister(TUltraMultiDownloadItem *Job) = 0;
  virtual int ActiveCount() const = 0;
  // Job's DownloadState was set (the jobs set it through here, also where they notify
  // nobody).
  virtual void StateSet(const TUltraMultiDownloadItem *Job) = 0;
  virtual qint32 MaxDownloadJobCount() const = 0;
  // The connections one job may run, and the tries each source gets.
  virtual qint32 ConnectionsPerJob() const = 0;
  virtual qint32 RetriesPerSource() const = 0;
  // The connections' options.
  virtual TUltraDownloadFileItemOptions *Options() const = 0;
  // The index of another job than Except whose final name is Name; -1 when none.
  virtual int IndexOfFinalName(const QString &Name, const TUltraMultiDownloadItem *Except) const = 0;
  // Job's final name (GetFinalFileName) may have changed.
  virtual void FinalNameChanged(const TUltraMultiDownloadItem *Job) = 0;
  // Another writer takes the resume record Name over (the job's own save, its partial
  // file's writer) or deletes it: a save of it the manager queued is dropped, and one
  // being written is waited for.
  virtual void RecordTakenOver(const QString &Name) = 0;
  // A save of the resume record Name the manager queued waits or runs (or a list save that
  // waits for its moment will make it).
  virtual bool RecordQueued(const QString &Name) const = 0;
  // Job's resume record was read whole from disk: the record on disk is the job's as it is.
  virtual void RecordRead(const TUltraMultiDownloadItem *Job) = 0;
  // Starts waiting jobs while there is room.
  virtual void StartWaiting() = 0;
  // Job waits until the job list that names it is on disk (a Start leaves it waiting).
  virtual bool StartHeld(const TUltraMultiDownloadItem *Job) const = 0;
  virtual void UpdateSpeedTimer() = 0;

protected:
  ~IUltraDownloadJobHost() = default;
};
