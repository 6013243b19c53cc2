#pragma once

// The download centre: the owner of the download engine's job list (TUltraMultiDownloadMan),
// the catalog of finished downloads (TVynLocalDownloadManager) and the target-folder
// history. It turns search results into download jobs with their target paths, keeps the
// job list ("DownloadingItems.dat") and the catalog ("LocalDownMan.dat") in the per-user
// folder, and runs the completion road of every finished job: the real format's extension
// and the file's tags, read once (TZydServices::FinishDownloadedFile), the play queue, a
// finished entry at the top of the catalog, a tray notice, the library, and the removal of
// the job after a posted "ZydDownloader_DeleteDownloadingItem".
//
// Target paths: <download folder>/<Artist>/<Title><ext>. The artist folder and the file
// name come from web text, so each is one path component (DownloadPathComponent) joined
// with SafeJoinPath; a name that would leave the download folder gives no path, and no
// folder is created before the joined path is known to lie inside it.
//
// The centre hands out job identities (serials), never job addresses: JobOf resolves one,
// nullptr once the job has gone, so a caller that waited (a modal question, a posted
// message) never touches a job that finished or was removed meanwhile.
//
// What it needs of windows built elsewhere goes through IVynDownloadPlayQueue (the
// now-playing window) and IVynDownloadHost (the main window); without them those steps do
// nothing. UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Modules/CommonLib/VynP2PRecords.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "shell/SearchCenter.h"

#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TUltraMultiDownloadMan;
class TUltraTextStore;
class TUltraTransButton;
class TVynLocalDownItemObject;
class TVynLocalDownloadManager;
class TVynDownloadedSongData;
struct TVynFileTags;
class TVynMediaSettings;
class TVynOnlineSongLinkDataItem;
class TVynSongDownloadItemExData;
class TVynSongSearchCacheItem;
class TVynTargetFolderHistoryItem;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

// What the download centre asks of the now-playing window.
class IVynDownloadPlayQueue {
public:
  virtual ~IVynDownloadPlayQueue() = default;
  // Queues the finished job's file (GetFinalFileName), whose tags were read once as the job
  // finished, and plays it.
  virtual void AddDownloadedAndPlay(TUltraMultiDownloadItem *job, const TVynFileTags &tags) = 0;
  // Queues the finished job's file; the new entry's index, -1 when none was made.
  virtual int AddDownloadedItem(TUltraMultiDownloadItem *job) = 0;
  virtual void RemoveByFileName(const QString &fileName) = 0;
  virtual void SavePlaylist() = 0;
  virtual void PlayIndex(int index) = 0;
};

// What the download centre asks of the main window.
class IVynDownloadHost {
public:
  virtual ~IVynDownloadHost() = default;
  // The library song of the file, added when it is not in the library; nullptr when none.
  virtual void *FindOrAddLibrarySong(const QString &fileName,
                                     TVynMediaClassifiedType mediaClass) = 0;
  virtual void SendToRecorder(void *song) = 0;
  virtual void UpdateTotalDownloadSpeed() = 0;
};

// One path component of a download target from web text: control characters and
// " * / : < > ? \ | become blanks, and the text is cut to MaxBytes bytes of UTF-8 on a
// character boundary. Empty, "." and ".." are refused (the answer is empty).
QString DownloadPathComponent(const QString &text, int maxBytes = 255);

class TfmDownloadCenter : public QObject, public IVynSearchDownloads {
public:
  static constexpr qint64 kProgressIntervalMs = 500;

  // DataFolder: where the two lists are kept; empty: the per-user folder.
  explicit TfmDownloadCenter(const QString &dataFolder = QString(), QObject *parent = nullptr);
  ~TfmDownloadCenter() override;

  IVynDownloadPlayQueue *PlayQueue = nullptr;
  IVynDownloadHost *Host = nullptr;
  // Where the two lists are kept ("/"-terminated).
  const QString DataFolder;

  TUltraMultiDownloadMan *DownloadMan() const { return man_.get(); }
  TVynLocalDownloadManager *DownloadCatalog() const { return catalog_.get(); }
  TVynTargetFolderHistoryItem *TargetFolderHistory() const { return history_.get(); }
  TUltraTextStore *Lang() const { return lang_.get(); }
  QString Text(const QString &key) const;

  QString NextArtist, NextAlbum, NextTitle;
  quint8 StopReason = 0; // 0 none, 1 pausing, 3 stopping every job at shutdown

  // ---- operations of other windows ----
  void StartUp();
  void ApplySettings();
  // The download folder + the file name of the record's first URL; empty without either.
  QString BuildDefaultPath(const TVynOnlineSongLinkDataItem &record) const;
  // The target-path rule: <download folder>/<Artist>/<Name><ext of SongType>, Artist the
  // next artist (none when untitled), Name the next title or DefaultPath's base name.
  // Empty when the folder setting or the name is empty or a component is refused; the
  // artist folder is created once the path is known to lie inside the download folder.
  QString BuildTargetPath(const QString &defaultPath, int songType);
  // A new job for the record with its mirrors and titles; nullptr when the default path
  // cannot be prepared (the job stays in the list without a target).
  TUltraMultiDownloadItem *AddSearchResult(const TVynOnlineSongLinkDataItem &record);
  bool SaveJobList();
  bool SaveCatalog();
  void SaveAll();
  void StopAll();
  // The posted removal of a finished job; nothing when the job has gone.
  void RemoveFinishedJob(quint64 job);
  // The downloading list's commands on one job: pause (its resume record written), resume
  // (from its resume record) and delete (stopped, its files deleted, removed). Nothing for
  // a job that has gone.
  void PauseJob(quint64 job);
  void ResumeJob(quint64 job);
  void DeleteJob(quint64 job);
  // When a completed entry's file is FileName (compared exactly): the file goes to the
  // trash, then the entry is deleted, the catalog saved and the finished list refreshed; a
  // file that cannot go to the trash keeps its entry. Always false.
  bool DeleteCompletedFile(const QString &fileName);
  // Queues the completed entry at Index and plays the new queue entry. Always false.
  bool PlayCompleted(int index);
  // Copies a song finished in the play cache to its target path (the target-path rule on
  // its title, artist and album), or to the next free numbered name when that is taken (a
  // file there is never replaced), and files it as a completed entry without title;
  // NewPath := the copy, empty when the copy failed (nothing is added then).
  void CopyCachedSong(const TVynDownloadedSongData &song, QString &newPath);
  // Tests: the next cached-song copies fail while set.
  static void SetCopyFailureForTesting(bool fail);
  int IndexOfJobKeyword(const QString &keyword) const;
  int IndexOfCompletedKeyword(const QString &keyword) const;
  // The end of the download-now command's link search: the record of the item's first
  // link group becomes a job the way a search result does (names, target rule, catalog),
  // saved and started. The job's index in the engine's list; -1 without a group or when
  // no job could be made.
  int FindCachedSong(const TVynSongSearchCacheItem *item);
  // The library songs of the selected finished rows whose files exist, in list order,
  // each found or added through the main window (IVynDownloadHost::FindOrAddLibrarySong)
  // and appended once; true when one was appended. A drag of the finished list carries
  // its rows (dskCompletedDownloads), and the drop target collects the songs here.
  bool CollectSelectedSongs(QList<void *> &songs);

  // ---- P2P items (P2PDownloadItems.cpp) ----
  // A P2P job lives in the job list beside the web jobs: its progress is read from the P2P
  // client's task record that its task reference names (through the client's task view),
  // and the user's commands become the record's requests.
  // A new P2P job (state mldsUnused, a new empty task reference): without Related a
  // top-level job, the rows renewed; with Related a child of the top-level job whose
  // attached record is Related (it has no row), the list repainted; nullptr when none has it.
  TUltraMultiDownloadItem *AddP2PJob(quint64 related = 0);
  // The job (top-level or child) whose task reference is Reference; nullptr.
  TUltraMultiDownloadItem *JobOfP2PTask(const TVynP2PTaskReference *reference) const;
  // The job with that task reference keeps Record as its attached record.
  void AttachP2PTask(const TVynP2PTaskReference *reference, quint64 record);
  // Title (with the addition after a blank when there is one), P2P file name and size.
  void CopyP2PTaskInfo(const TVynP2PTaskReference *reference, const TVynP2PDownloadInfo &info);
  // Removes, as a finished job, the last top-level job whose task (kind 0 or 5) has that
  // name exactly; true when one was removed.
  bool RemoveP2PJobByName(const QByteArray &name);
  // Recount: the rows are renewed; otherwise the list is repainted.
  void RefreshP2PJobs(bool recount);
  // The client's task record of a P2P job; none without a filled reference or client.
  static std::shared_ptr<TVynP2PTask> P2PTaskOf(const TUltraMultiDownloadItem &job);
  static QString P2PJobCellText(const TUltraMultiDownloadItem &job, int column);
  // Pause and resume alike: kind 0 sets its request, kind 5 toggles paused (a cancelled
  // task stays); other kinds nothing.
  static void PauseOrResumeP2PJob(TUltraMultiDownloadItem &job);
  // Kinds 0 and 2 set the delete request unless the first value is -1; kind 5 is cancelled.
  static void CancelP2PJob(TUltraMultiDownloadItem &job);

  // ---- job identities ----
  quint64 IdOf(TUltraMultiDownloadItem *job);
  // The job of an identity while it is in the engine's list; nullptr once it has gone.
  TUltraMultiDownloadItem *JobOf(quint64 id) const;
  static TVynSongDownloadItemExData *ExDataOf(const TUltraMultiDownloadItem *job);

  // ---- IVynSearchDownloads ----
  void SetNextDownloadNames(const QString &artist, const QString &album,
                            const QString &title) override;
  QString TargetPathFor(const TVynOnlineSongLinkDataItem &record) override;
  quint64 AddDownloadJob(const TVynOnlineSongLinkDataItem &record) override;
  void SetJobTargetPath(quint64 job, const QString &path) override;
  void SaveDownloadingItems() override;
  void StartJob(quint64 job) override;
  // The status line's prompt (lbPrompt, text and hint) and the valid-result count
  // (lbValidSongLinkCount); the status bar stays hidden, the labels hold the texts.
  void ShowPrompt(const QString &text) override;
  void ShowValidCount(const QString &text) override;
  QString PromptText, ValidCountText;

  // ---- the engine's and the jobs' events ----
  void DoLoadUserData(TUltraLinkObject *sender, TUltraStream &stream);
  void DoSaveUserData(TUltraLinkObject *sender, TUltraStream &stream);
  void DoItemStop(TUltraMultiDownloadItem *job);
  void ItemDownloadComplete(TUltraMultiDownloadItem *job);

  // ---- the page and its two lists (DownloadLists.cpp) ----
  // Rows hold identities: a downloading row's data is its job's (IdOf), a finished row's
  // its entry's (EntryId). After every modal question the rows are resolved again, so a
  // job or entry that went meanwhile is skipped.
  // The page, made on first use; the centre deletes it unless a window took it over.
  QWidget *Page();
  QPointer<TUltraVirtualTree> treeDownloading, treeDownloaded;
  QPointer<QLabel> lbDownloadedTitle, lbDownloadedCount, lbDownloadingTitle;
  // The status bar, hidden: the total speed (the main window writes it), the valid-result
  // count and the prompt (the search centre writes them).
  QPointer<QWidget> pnlStatusBar;
  QPointer<QLabel> lbAllDownloadSpeedTitle, lbAllDownloadSpeed, lbValidSongLinkCount, lbPrompt;
  // Pops up pmDownloaded at its bottom-left corner.
  QPointer<TUltraTransButton> btnDownloadedFunctions;
  // The finished list's menu (its context menu and btnDownloadedFunctions') and the
  // downloading list's context menu.
  QPointer<QMenu> pmDownloaded, pmDownloading;
  // The search centre, for the re-search command; not owned.
  QPointer<TfmSearchCenter> SearchCenter;
  // Row count := 0, then := the job count (loaded jobs get their rows here).
  void RefreshJobs();
  // The finished list shows the completed node: row count := its entry count.
  void ShowNode();
  quint64 EntryId(TVynLocalDownItemObject *entry);
  // The entry of an identity while it is in the completed node; nullptr once it has gone.
  TVynLocalDownItemObject *EntryOf(quint64 id) const;
  // The rows a command acts on, in list order: the focused row when fewer than two rows
  // are selected, else every selected row.
  QList<TUltraNodeId> CommandRows(TUltraVirtualTree *tree) const;
  void actResumeDownloadingSongExecute();
  void actPauseDownloadingSongExecute();
  void actDeleteDownloadingSongExecute();
  void DownloadingDoubleClicked(TUltraNodeId node);
  void actPlayDownloadSongsExecute();
  void actDeleteDownloadedItemExecute();
  void actReSearchDownloadedItemExecute();
  void actOpenTargetFolderExecute();
  void actLocateDownloadedDiskExecute();
  void actCreateMySongExecute();
  // Before pmDownloaded shows: "create my song" only for an accompaniment.
  void DownloadedMenuPopup();
  void ApplyTexts();
  QAction *actResumeDownloadingSong = nullptr, *actPauseDownloadingSong = nullptr,
          *actDeleteDownloadingSong = nullptr, *actSelectAllDownloading = nullptr,
          *actPlayDownloadSongs = nullptr, *actDeleteDownloadedItem = nullptr,
          *actReSearchDownloadedItem = nullptr, *actCreateMySong = nullptr,
          *actSelectAllDownloaded = nullptr, *actLocateDownloadedDisk = nullptr,
          *actOpenTargetFolder = nullptr;

  QString JobListFile() const;
  QString CatalogFile() const;

private:
  TVynMediaSettings *Settings() const;
  void OnMessage(Platform::Message &m);
  void FreeJobData(TUltraMultiDownloadItem *job);
  void AddCompletedEntry(TUltraMultiDownloadItem *job);
  void *AddToLibrary(TUltraMultiDownloadItem *job);
  void RepaintJobs();

  void BuildPage();
  QWidget *BuildFinishedPanel(QWidget *parent);
  QWidget *BuildDownloadingPanel(QWidget *parent);
  QWidget *BuildStatusBar(QWidget *parent);
  void HookLists();
  TVynLocalDownItemObject *FocusedEntry() const;

  std::unique_ptr<TUltraTextStore> lang_;
  std::unique_ptr<TUltraMultiDownloadMan> man_;
  std::unique_ptr<TVynLocalDownloadManager> catalog_;
  std::unique_ptr<TVynTargetFolderHistoryItem> history_;
  std::unique_ptr<Platform::MessageTarget> window_;
  quint32 msgDeleteJob_ = 0;
  qint64 progressTick_ = 0;
  int sortPosition_ = 0;
  QHash<quint64, TUltraBoundPtr<TUltraMultiDownloadItem>> jobs_;
  QHash<quint64, TUltraBoundPtr<TVynLocalDownItemObject>> entries_;
  QPointer<QWidget> page_;
  quint64 nextId_ = 1;
  TVynP2PTaskReference *NewP2PTaskReference();
  // The P2P jobs' task references: the client keeps their addresses, so they live as long
  // as the centre, also after their job went.
  std::vector<std::unique_ptr<TVynP2PTaskReference>> p2pTasks_;
};
