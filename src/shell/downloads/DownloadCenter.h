#pragma once

// The download centre: the window of the services' downloads (TZydServices::Downloads(),
// app/ZydDownloads.h: the job list, the finished-downloads catalog and the target-folder
// history, and the completion road of a finished job). Its page shows the downloading and
// the finished list and runs their commands; it follows the downloads' signals (a job
// added or removed adds or removes its row, progress repaints them, a finished job shows a
// tray notice, the catalog's changes reach the finished list's rows). The P2P client's transfers are
// jobs of its list too (P2PDownloadItems.cpp).
//
// Rows hold identities, never addresses (TZydDownloads::IdOf, EntryId), so a command that
// waited (a modal question, a posted message) never touches a job or an entry that went
// meanwhile.
//
// Its list commands play and remove through the services' queue commands (TZydQueue);
// what they need of the main window goes through IVynDownloadHost, and without it those
// steps do nothing. The finished list's search again asks the
// services' search (TZydSearch::AskSearch), which the search window follows. UI thread
// only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Storage/UltraBoundPtr.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Modules/CommonLib/VynP2PRecords.h"
#include "app/ZydDownloads.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "shell/common/VynSearchStatus.h"

#include <QHash>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <deque>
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
class TZydSearch;
class TZydServices;
namespace Platform {
class MessageTarget;
struct Message;
} // namespace Platform

// What the download centre asks of the main window: the library songs of finished rows
// (IVynDownloadLibrary) and the hand-over to the recording program.
class IVynDownloadHost : public IVynDownloadLibrary {
public:
  virtual void SendToRecorder(void *song) = 0;
};

class TfmDownloadCenter : public QObject, public IVynSearchStatus {
public:
  // Services: the owner of the downloads (not owned; they outlive the centre).
  explicit TfmDownloadCenter(TZydServices &services, QObject *parent = nullptr);
  ~TfmDownloadCenter() override;

  IVynDownloadHost *Host = nullptr;

  TZydDownloads &Downloads() const { return downloads_; }
  TUltraTextStore *Lang() const { return lang_.get(); }
  QString Text(const QString &key) const;

  // The downloading list's commands on one job: pause and resume (a P2P job's request, a
  // web job's resume record) and delete (a P2P job cancelled; a web job stopped, its files
  // deleted, removed). Nothing for a job that has gone.
  void PauseJob(quint64 job);
  void ResumeJob(quint64 job);
  void DeleteJob(quint64 job);
  // Start on many rows runs in slices of at most StartSliceMs of the core's clock, the
  // first at once, the list repainted after each, so the window answers while they start
  // and each row shows its job's state as it starts. Start again adds the rows not waiting
  // yet behind them; Pause and Delete take their rows out. Whether rows wait for their turn.
  static constexpr qint64 StartSliceMs = 8;
  bool Starting() const { return !starting_.empty(); }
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

  // ---- IVynSearchStatus ----
  // The status line's prompt (lbPrompt, text and hint) and the valid-result count
  // (lbValidSongLinkCount); the status bar stays hidden, the labels hold the texts.
  void ShowPrompt(const QString &text) override;
  void ShowValidCount(const QString &text) override;
  QString PromptText, ValidCountText;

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
  // Row count := 0, then := the job count (loaded jobs get their rows here).
  void RefreshJobs();
  // A job added at the end of the list gets one row at the end; the rows, the chosen rows
  // and the focus stay. Anything else is followed as FollowJobs.
  void AddJobRow(quint64 id);
  // The list gained or lost one job (a job added elsewhere than at the end, a finished or
  // dropped job gone): its row comes or goes and the other rows, the chosen ones and the
  // focus stay, at a cost that does not grow with the rows chosen; any other change renews
  // the rows as RefreshJobs.
  void FollowJobs();
  // The finished list shows the completed node: row count := its entry count. An entry
  // added or removed is followed as FollowJobs does; other changes renew the rows.
  void ShowNode();
  // All of them keep what the user chose in a list: the focused and the selected rows are
  // found again by their identities at their new places; one whose job or entry has gone
  // is chosen no more, and no other row is chosen in its stead (a focused row that went
  // leaves the focus on the last row still selected).
  quint64 EntryId(TVynLocalDownItemObject *entry);
  // The entry of an identity while it is in the completed node; nullptr once it has gone.
  TVynLocalDownItemObject *EntryOf(quint64 id) const;
  // The rows a command acts on, in list order: the rows shown as chosen (selected), else
  // the focused row.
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
  // The commands on rows are offered only with rows to act on.
  void UpdateListCommands();
  void ApplyTexts();
  QAction *actResumeDownloadingSong = nullptr, *actPauseDownloadingSong = nullptr,
          *actDeleteDownloadingSong = nullptr, *actSelectAllDownloading = nullptr,
          *actPlayDownloadSongs = nullptr, *actDeleteDownloadedItem = nullptr,
          *actReSearchDownloadedItem = nullptr, *actCreateMySong = nullptr,
          *actSelectAllDownloaded = nullptr, *actLocateDownloadedDisk = nullptr,
          *actOpenTargetFolder = nullptr;

private:
  TVynMediaSettings *Settings() const;
  void HookDownloads();
  // The tray notice of a finished job.
  void ShowFinishedNotice(quint64 job);
  void RepaintJobs();

  void BuildPage();
  QWidget *BuildFinishedPanel(QWidget *parent);
  QWidget *BuildDownloadingPanel(QWidget *parent);
  QWidget *BuildStatusBar(QWidget *parent);
  void HookLists();
  // A row takes its identity when it is chosen (focused or selected), so one that Select
  // All chose without its ever being painted is known by what it showed then.
  static void KeepChosenIdentities(TUltraVirtualTree *tree);
  // Row count := 0, then := Count; the items of the chosen rows' identities (ItemOf: none
  // once gone) chosen again at their rows, found in one walk of the items (ItemAt).
  static void RenewRows(TUltraVirtualTree *tree, int count,
                        const std::function<const void *(quint64)> &itemOf,
                        const std::function<const void *(int)> &itemAt);
  // The rows showed the list (row i its item i; a row never initialised stands for the item
  // at its place) and the list, now Count items, gained or lost one: that item's row is
  // inserted or deleted, and every other row keeps its identity, selection and focus, at a
  // cost of the rows above the change. False, with nothing changed, when the rows tell of
  // another change. Shows(id, index): the item at Index is the one Id names; Gone(id): no
  // item has that identity any more.
  static bool FollowOneChange(TUltraVirtualTree *tree, int count,
                              const std::function<bool(quint64, int)> &shows,
                              const std::function<bool(quint64)> &gone);
  TVynLocalDownItemObject *FocusedEntry() const;
  void StartSlice();
  // The jobs' rows out of the Start that waits.
  void StopStarting(const QList<quint64> &jobs);

  TZydDownloads &downloads_;
  // Where the finished list's search again goes.
  TZydSearch &search_;
  // The play queue (its commands and its save): finished songs played, a re-searched song's
  // entries removed.
  TZydServices &services_;
  std::unique_ptr<TUltraTextStore> lang_;
  int sortPosition_ = 0;
  QHash<quint64, TUltraBoundPtr<TVynLocalDownItemObject>> entries_;
  QHash<const TVynLocalDownItemObject *, quint64> entryIds_; // the latest identity of an address
  QPointer<QWidget> page_;
  quint64 nextId_ = 1;
  // The jobs Start waits to start, in order, and the same as a set.
  std::deque<quint64> starting_;
  QSet<quint64> startingSet_;
  QTimer startSlice_;
  TVynP2PTaskReference *NewP2PTaskReference();
  // The P2P jobs' task references: the client keeps their addresses, so they live as long
  // as the centre, also after their job went.
  std::vector<std::unique_ptr<TVynP2PTaskReference>> p2pTasks_;
};
