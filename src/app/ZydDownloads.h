#pragma once

// The downloads of the application's services (TZydServices::Downloads()), which no window
// owns: the download engine's job list (TUltraMultiDownloadMan), the catalog of finished
// downloads (TVynLocalDownloadManager) and the target-folder history. It turns search
// results into download jobs with their target paths, keeps the job list
// ("DownloadingItems.dat") and the catalog ("LocalDownMan.dat") in the per-user folder,
// and runs the completion road of every finished job: the real format's extension and the
// file's tags, read once (TZydServices::FinishDownloadedFile), the play queue (with
// "PlayWhenDownloadComplete"), a finished entry at the top of the catalog, the library
// (through IVynDownloadLibrary), DownloadFinished, and the removal of the job after a
// posted "ZydDownloader_DeleteDownloadingItem".
//
// The catalog is saved off this thread: a save is made in steps of a few milliseconds (only
// the entries that came or changed since the last save are made anew) and written by a
// thread of its own (TZydBackgroundSave, app/ZydBackgroundSave.h); the changes of a moment
// make one save, and the next is made once the one before is written. A finished job leaves the list only once a
// catalog holding its entry is on disk, and the play queue holding the entry it made there
// (the posted removal follows the later of the two saves' reports), so a crash at any
// moment leaves its song in the catalog and the queue on disk or its job in the list. Until
// then the job is not started, paused or finished again: its song has its one entry.
//
// Target paths: <download folder>/<Artist>/<Title><ext>. The artist folder and the file
// name come from web text, so each is one path component (DownloadPathComponent) joined
// with SafeJoinPath; a name that would leave the download folder gives no path. A path
// only asked for creates nothing: the artist folder is made when a job or a copy takes the
// path, and goes again when the last download in it is deleted.
//
// It hands out job identities (serials), never job addresses: JobOf resolves one, nullptr
// once the job has gone, so a caller that waited (a modal question, a posted message)
// never touches a job that finished or was removed meanwhile.
//
// The download centre window shows the two lists and follows the signals; any number of
// windows may listen. UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "app/ZydSearch.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TUltraLinkObject;
class TUltraMultiDownloadItem;
class TUltraMultiDownloadMan;
class TUltraStream;
class TUltraTextStore;
class TVynDownloadedSongData;
struct TVynFileTags;
class TVynLocalDownItemObject;
class TVynLocalDownloadManager;
class TVynMediaSettings;
class TVynOnlineSongLinkDataItem;
class TVynSongDownloadItemExData;
class TVynSongSearchCacheItem;
class TVynTargetFolderHistoryItem;
class TZydBackgroundSave;
class TZydFailedJobs;
class TZydFinishedDeletes;
class TZydLibraryCatchUp;
class TZydRenamedSongs;
class TZydServices;
struct TUltraSetAside;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

// What the downloads ask of the library: the library song of a finished file.
class IVynDownloadLibrary {
public:
  virtual ~IVynDownloadLibrary() = default;
  // The library song of the file, added when it is not in the library; nullptr when none
  // (a file that does not exist is never added).
  virtual void *FindOrAddLibrarySong(const QString &fileName,
                                     TVynMediaClassifiedType mediaClass) = 0;
  // Whether the library lists the file; the disk is not asked.
  virtual bool HoldsLibraryFile(const QString &fileName) = 0;
  // The moment the save the library was loaded from took what it wrote: it holds every song
  // added before, none added after. Invalid when none is known (no library saved, or one
  // found damaged); a library that keeps nothing on disk knows none.
  virtual QDateTime LibrarySaveTime() { return {}; }
  // The songs of a file the program has moved to the trash leave the library, as the
  // library's own Delete takes them; Bytes: the file's size before it went, 0 when unknown
  // (the size the library holds for it is taken).
  virtual void DropLibrarySongs(const QString &fileName, qint64 bytes) = 0;
  // Whether every change of the library is on disk: none waits for its save or is being
  // written. A library that keeps nothing on disk answers true.
  virtual bool ChangesSaved() const { return true; }
};

// One path component of a download target from web text: control characters and
// " * / : < > ? \ | become blanks, direction overrides go (TUltraText::PlainLine), and the
// text is cut to MaxBytes bytes of UTF-8 on a character boundary. Leading dots and blanks go
// (a name never hides itself, and "." and ".." name nothing); what then shows nothing
// (empty, or zero-width characters alone) is refused (the answer is empty).
QString DownloadPathComponent(const QString &text, int maxBytes = 255);

class TZydDownloads : public QObject, public IVynSearchDownloads {
  Q_OBJECT
public:
  static constexpr qint64 kProgressIntervalMs = 500;

  // Services: whose queue takes the finished songs. DataFolder: where the two lists are
  // kept; empty: the per-user folder. The catalog is read here.
  TZydDownloads(TZydServices &services, const QString &dataFolder, QObject *parent = nullptr);
  ~TZydDownloads() override;

  // The library the finished songs go to; none: that step does nothing.
  IVynDownloadLibrary *Library = nullptr;
  // Where the two lists are kept ("/"-terminated).
  const QString DataFolder;

  TUltraMultiDownloadMan *DownloadMan() const { return man_.get(); }
  TVynLocalDownloadManager *DownloadCatalog() const { return catalog_.get(); }
  TVynTargetFolderHistoryItem *TargetFolderHistory() const { return history_.get(); }

  QString NextArtist, NextAlbum, NextTitle;
  quint8 StopReason = 0; // 0 none, 1 pausing, 3 stopping every job at shutdown

  // The job list is read from its file. A damaged one is set aside (or held where it is, when
  // it cannot be moved): where it went, for the windows to tell the user. A listed job whose
  // finished file the catalog holds already (a crash came before the list without it was
  // written) leaves the list; with "PlayWhenDownloadComplete" its song enters the queue when
  // the queue is loaded (QueueSettledSongs) if the queue on disk lacks it, and the list
  // without it is saved then. A job whose file took its real format's extension before a
  // list naming that file was written finds the file again by that name (TZydRenamedSongs),
  // or by its size when that is known; no other file of the song's name is taken for it. A
  // listed job whose song a delete of finished songs moved to the trash before a kill leaves
  // the list (TZydFinishedDeletes). The finished songs of the catalog that the library lacks
  // and that are newer than its last save (a kill came before the library's save) are added
  // to it in slices of the window's thread
  // (TZydLibraryCatchUp).
  TUltraSetAside StartUp();
  // What the load of the catalog did with a damaged one (set aside, or held where it is), for
  // the windows to tell the user; empty when it loaded or was missing.
  TUltraSetAside CatalogSetAside() const;
  // The songs of the jobs that left the list at StartUp that the loaded queue lacks enter it
  // (the queue is written at once), then the job list without them is saved. The entries of
  // songs a delete moved to the trash before a kill leave the queue first.
  void QueueSettledSongs();
  // The job finished and has its entry; it waits to leave the list.
  bool Finishing(quint64 job) const;
  // The first job list save without the finished jobs that have left the list (posted
  // removals, the start's settled jobs); 0 once it is on disk.
  quint64 LeftJobsList() const;
  void ApplySettings();
  // The download folder + the file name of the record's first URL; empty without either.
  QString BuildDefaultPath(const TVynOnlineSongLinkDataItem &record) const;
  // The target-path rule: <download folder>/<Artist>/<Name><ext of SongType>, Artist the
  // next artist (none when untitled), Name the next title, or DefaultPath's base name when
  // the title cleans to nothing. Empty when the folder setting is empty, neither gives a
  // name, or the path would leave the download folder. Creates no folder.
  QString BuildTargetPath(const QString &defaultPath, int songType);
  // A new job for the record with its mirrors and titles; nullptr when the default path
  // cannot be prepared (the job stays in the list without a target).
  TUltraMultiDownloadItem *AddSearchResult(const TVynOnlineSongLinkDataItem &record);
  // Queues the job list with the changed resume records for the download engine's saver,
  // which writes them off this thread; false for a list that cannot be saved. A list that
  // could not be written is saved again until one is (JobListNotSaved tells the first
  // failure).
  bool SaveJobList();
  // SaveJobList; the number of the first list that holds the job list as it is now (the
  // engine's numbers of lists begun), 0 when none can be saved.
  quint64 SaveJobListInBackground();
  // Waits until the queued saves are written; false when a list's write failed.
  bool WaitForSaves();
  // The whole catalog made now and written; true once it is on disk.
  bool SaveCatalog();
  // The finished entries chosen go with their files, in this order, in slices on the
  // window's thread (TZydFinishedDeletes), CatalogChanged after each; the catalog is saved
  // (in the background) after the last.
  void DeleteFinished(const QList<TVynLocalDownItemObject *> &entries);
  // Until the catalog saved after the last slice is on disk.
  bool DeletingFinished() const;
  // The catalog changed (entries came or left; a change of an entry's own fields is marked
  // first, TVynLocalDownloadManager::MarkChanged): it is saved off this thread soon (a
  // failed write is tried again at the next change and every 5 s, and CatalogNotSaved tells
  // the first failure). The number of the save that holds the change (catalog saves are
  // numbered from 1 as they are made).
  quint64 SaveCatalogInBackground();
  // The catalog's saves asked for are made now and written; true when the last is on disk.
  bool FinishCatalogSave();
  // Every file, written when this returns, in order: the catalog, then the job list without
  // the finished jobs the catalog on disk holds.
  void SaveAll();
  void StopAll();
  // The posted removal of a finished job; nothing when the job has gone.
  void RemoveFinishedJob(quint64 job);
  // A web job paused (its resume record written), resumed (from its resume record), or
  // deleted (stopped, its files deleted, removed). Nothing for a job that has gone, and
  // none of them for a job whose song has finished (it leaves the list on its own).
  void PauseJob(quint64 job);
  void ResumeJob(quint64 job);
  void DeleteJob(quint64 job);
  // After a download's file was deleted: its folder goes when it is an artist folder (right
  // inside the download folder) that holds nothing more and that no job targets.
  void RemoveEmptyArtistFolder(const QString &fileName) const;
  // The job leaves the list without a word to its transfer (its record freed).
  void DropJob(quint64 job);
  // The finished job whose song is FileName, waiting to leave the list, leaves it now
  // (DownloadRemoved): its song was deleted. False when there was none.
  bool DropFinishedJobOf(const QString &fileName);
  // The total speed changed: DownloadSpeedChanged, in the next turn of the event loop.
  void SpeedChanged();
  // The sum of the speeds (bytes a second) of the jobs that are downloading.
  float TotalSpeed() const;
  // When a completed entry's file is FileName (compared exactly), the entry is deleted as
  // DeleteFinished deletes it: its file to the trash, its queue entries, a finished job of it
  // still listed, the catalog saved (in the background), CatalogChanged, and the same
  // promise after a kill; a file that cannot go to the trash keeps its entry. Always false.
  bool DeleteCompletedFile(const QString &fileName) { return DeleteCompletedFiles({fileName}); }
  // The same for the first completed entry of each file, in one delete.
  bool DeleteCompletedFiles(const QStringList &fileNames);
  // A finished song's file goes to the trash, and its songs leave the library (Library);
  // false when it cannot go, and then it and its songs stay. A missing file: true.
  bool TrashSongFile(const QString &fileName);
  // The finished job's song enters the services' queue (TZydServices::AddDownloadedItem,
  // Tags: the finish's, when read already) and plays at once with "PlayCompleteMode" 2 or
  // when nothing plays; DownloadQueued follows, and the queue is saved (in the background).
  // The new entry's index, -1 when none was made.
  int QueueDownloaded(TUltraMultiDownloadItem *job, const TVynFileTags *tags = nullptr);
  // Queues the completed entry at Index and plays the new queue entry. Always false.
  bool PlayCompleted(int index);
  // Copies a song finished in the play cache to its target path (the target-path rule on
  // its title, artist and album), or to the next free numbered name when that is taken (a
  // file there is never replaced), and files it as a completed entry without title;
  // NewPath := the copy, empty when the copy failed (nothing is added then).
  void CopyCachedSong(const TVynDownloadedSongData &song, QString &newPath);
  // The library song of the job's file (IVynDownloadLibrary); nullptr without a library or
  // the file.
  void *AddToLibrary(TUltraMultiDownloadItem *job);
  int IndexOfJobKeyword(const QString &keyword) const;
  int IndexOfCompletedKeyword(const QString &keyword) const;
  // The end of the download-now command's link search: the record of the item's first
  // link group becomes a job the way a search result does (names, target rule, catalog),
  // saved and started. The job's index in the engine's list; -1 without a group or when
  // no job could be made.
  int FindCachedSong(const TVynSongSearchCacheItem *item);

  // ---- the start of a download (IVynSearchDownloads) ----
  void SetNextDownloadNames(const QString &artist, const QString &album,
                            const QString &title) override;
  QString TargetPathFor(const TVynOnlineSongLinkDataItem &record) override;
  quint64 AddDownloadJob(const TVynOnlineSongLinkDataItem &record) override;
  // A new download never takes an existing file: the engine's new-target form. The path's
  // folder is created. A file a delete of finished songs still names leaves its list
  // (TZydFinishedDeletes::TakenAgain): a start after a kill keeps the new job.
  void SetJobTargetPath(quint64 job, const QString &path) override;
  void SaveDownloadingItems() override { SaveJobList(); }
  // The job starts once a job list that names it is on disk (a list save is begun when
  // none since the job came is on its way), so a crash never leaves a started job unlisted.
  // Nothing for a finished job (Finishing).
  void StartJob(quint64 job) override;

  // ---- job identities ----
  quint64 IdOf(TUltraMultiDownloadItem *job);
  // The job of an identity while it is in the engine's list; nullptr once it has gone.
  TUltraMultiDownloadItem *JobOf(quint64 id) const;
  static TVynSongDownloadItemExData *ExDataOf(const TUltraMultiDownloadItem *job);

  // ---- the engine's and the jobs' events ----
  void DoLoadUserData(TUltraLinkObject *sender, TUltraStream &stream);
  void DoSaveUserData(TUltraLinkObject *sender, TUltraStream &stream);
  void DoItemStop(TUltraMultiDownloadItem *job);
  // Nothing for a job that finished already (Finishing): a Start that found its file again.
  void ItemDownloadComplete(TUltraMultiDownloadItem *job);
  // The services' report of play queue save Save (TZydServices::SaveQueueInBackground);
  // Now: inside a save made at once.
  void QueueWritten(quint64 save, bool ok, bool now);

  QString JobListFile() const;
  QString CatalogFile() const;
  // The reason for the user of a stored file's failed write (errno Error): no room on the
  // disk, or a folder that cannot be written.
  QString WriteFailure(int error) const;

signals:
  // A job joined the list, or one left it: the rows are renewed.
  void DownloadAdded(quint64 job);
  void DownloadRemoved(quint64 job);
  // A job's progress, speed or state moved (at most every kProgressIntervalMs for bytes).
  void DownloadProgress();
  // The total download speed changed.
  void DownloadSpeedChanged();
  // A job finished and went through the completion road; the job is still in the list.
  void DownloadFinished(quint64 job);
  // The catalog's completed node changed.
  void CatalogChanged();
  // A finished song entered the play queue at Index; Played: it plays now.
  void DownloadQueued(int index, bool played);
  // The job list could not be written (Why: the reason, for the user), once until a list
  // is written again.
  void JobListNotSaved(const QString &why);
  // The same for the catalog.
  void CatalogNotSaved(const QString &why);

private:
  TVynMediaSettings *Settings() const;
  // The catalog read from its file, or made new.
  void LoadCatalog();
  void OnMessage(Platform::Message &m);
  static void FreeJobData(TUltraMultiDownloadItem *job);
  static void AddMirrors(TUltraMultiDownloadItem &job, const TVynOnlineSongLinkDataItem &record);
  // The finished entry of the job at the top of its catalog node, or of the finished node
  // when its own is not found (a list written under another language's titles); false when
  // the catalog has no finished node. Its DownloadedTime is now: the turn in which its song
  // also enters the library (TZydLibraryCatchUp compares the two).
  bool AddCompletedEntry(TUltraMultiDownloadItem *job);
  // At the start, the listed jobs whose file is whole already (StartUp).
  void SettleFinishedJobs();
  // The writer's report of catalog save Save; Now: the finished jobs it holds leave the list
  // at once instead of by posted removals.
  void CatalogWritten(quint64 save, bool ok, bool now);
  // Every job list up to List is on disk.
  void JobListWritten(quint64 list);
  // The finished jobs whose catalog and queue saves are on disk leave the list (Now: at
  // once, else by posted removals).
  void LeaveFinished(bool now);

  TZydServices &services_;
  std::unique_ptr<TUltraTextStore> lang_;
  std::unique_ptr<TUltraMultiDownloadMan> man_;
  std::unique_ptr<TVynLocalDownloadManager> catalog_;
  std::unique_ptr<TZydFinishedDeletes> deletes_;
  std::unique_ptr<TZydLibraryCatchUp> libraryCatchUp_;
  std::unique_ptr<TZydRenamedSongs> renames_;
  std::unique_ptr<TZydFailedJobs> failedJobs_; // why the failed jobs failed, across a restart
  std::unique_ptr<TVynTargetFolderHistoryItem> history_;
  std::unique_ptr<Platform::MessageTarget> window_;
  quint32 msgDeleteJob_ = 0;
  std::unique_ptr<TZydBackgroundSave> catalogSave_;
  // Where a damaged catalog went (CatalogSetAside).
  QString catalogAside_;
  bool catalogHeld_ = false;
  // Each finished job with the first catalog save that holds its entry and the first queue
  // save that holds its queue entry (0: it made none); it leaves the list once both are on
  // disk, and stays here until it has left.
  struct TFinishedJob {
    quint64 Job = 0, CatalogSave = 0, QueueSave = 0;
    bool Leaving = false; // its removal is on its way
  };
  std::vector<TFinishedJob> finished_;
  quint64 catalogOnDisk_ = 0, queueOnDisk_ = 0; // the last saves written
  // The final files of the jobs StartUp took out of the list that the queue may lack.
  QStringList settledSongs_;
  quint64 leftList_ = 0; // LeftJobsList, written or not
  qint64 progressTick_ = 0;
  bool speedPending_ = false; // a DownloadSpeedChanged is on its way
  // The jobs whose file was whole at the start and not in the catalog: their Start finishes
  // them again.
  QSet<quint64> foundFinished_;
  QHash<quint64, TUltraBoundPtr<TUltraMultiDownloadItem>> jobs_;
  QHash<const TUltraMultiDownloadItem *, quint64> ids_; // the identity of each job in jobs_
  quint64 nextId_ = 1;
};
