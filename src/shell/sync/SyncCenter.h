#pragma once

// The device sync window: the user picks songs of the play queue or of the finished
// downloads on the left, a folder of a removable drive on the right, and watches the copy.
//
// Left: a toolbar (start, pause, stop), the source box cbLocalSongCatalog (none, play-queue
// songs, downloaded songs) and treeUsedSongs, nine columns with a check box per row (the
// song's SyncUsed), sorted by header clicks; the sort writes the shown order back into the
// sync list, so the copy follows it. Right: the devices menu, up and open, the path box
// cbDeviceFiles (it lists the removable roots; any folder typed opens on Enter, a relative
// one below the folder shown) and lvDeviceFiles, the sorted listing of its
// folder (folders, and the files that match the mask "*.MP3;*.WMA;*.RM;*.SWF" in any letter
// case). A status bar shows the prompt, the progress count, the checked count and the
// target folder.
//
// The drives come from an IVynSyncDriveProvider (the machine's removable mount points by
// default); a change it reports detects them again and, when there are more, shows the
// new-device notice. The folder shown is there while its path is a folder on the mount it
// was chosen on: one removed, or whose device is pulled (its path then leads to the bare
// mount point), is shown gone (its listing empties, the label says so, Start writes
// nothing); one that comes back (made again, its device mounted again) is shown again, and
// one that changes is listed again. The window follows it through the folder and its parent
// (QFileSystemWatcher) and the drive provider's changes. A folder at or under the mount
// point of a device that was pulled (TVynSeenMounts) is never opened: that is the
// computer's own disk. The start-up work runs kInitFirstDelay ms of the core's clock
// (UltraTickCount) after ShowReadyPrompt. The copy runs on the engine's worker
// (VynSynchronizeCenter.h); its notices arrive here on the user-interface thread. From start until
// the engine's OnSyncDone the source box, the device browser and the check boxes are
// locked, so the list is never rebuilt while the worker walks it; a stop unlocks them.
//
// The window's texts (the "fmSyncCenter" store) follow the chosen language and switch with
// it.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraTreeModel.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "services/sync/VynSyncDrives.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidget;
class TImageList;
class TSkinScrollBar;
class TUltraTextStore;
class TUltraVirtualTree;
class TVynLocalDownloadManager;
class TVynSimplePlaylistManager;
class TVynSyncItem;
class TVynSynchronizeCenter;
class TZydQueue;

// One removable drive and, as the root, the list of drives.
class TVynSyncDeviceItem : public TUltraItemObject {
  ULTRA_CLASS(TVynSyncDeviceItem)
  explicit TVynSyncDeviceItem(TUltraLinkObject *owner = nullptr) : TUltraItemObject(owner) {}
  QString Drive;      // the root path
  QString VolumeName; // empty when unknown
  TVynSyncDeviceItem *AddNewItem();
  TVynSyncDeviceItem *GetItem(int Index) const;
};

class TfmSyncCenter : public QWidget {
public:
  static constexpr int kInitFirstDelay = 2000; // ms after ShowReadyPrompt
  static constexpr int kColumnCount = 9;
  enum { colTitle, colLength, colPlay, colState, colArtist, colAlbum, colSize, colFileName, colFolder };
  enum { ckNone = 0, ckPlayQueue = 1, ckDownloaded = 2 };

  // Drives: the machine's when none is given.
  explicit TfmSyncCenter(std::unique_ptr<IVynSyncDriveProvider> drives = nullptr,
                         QWidget *parent = nullptr);
  ~TfmSyncCenter() override;

  // Hand-over from the main window; neither is owned.
  // Commands: the queue's (TZydQueue), which play an entry of it; none: nothing plays.
  void SetPlayQueue(TVynSimplePlaylistManager *queue, TZydQueue *commands = nullptr) {
    PlayQueue = queue;
    queueCommands_ = commands;
  }
  void SetDownloadCatalog(TVynLocalDownloadManager *catalog) { DownloadCatalog = catalog; }
  // Play a completed download (by index): the download centre, set by the main window.
  std::function<bool(int index)> OnPlayCompleted;

  // The ready prompt; the start-up work follows kInitFirstDelay ms later.
  void ShowReadyPrompt();
  // The window has no settings of its own.
  void ApplySettings() {}
  // Locks the device browser and stops a running copy.
  void Shutdown();

  TVynSynchronizeCenter *SyncCenter() const { return syncCenter_.get(); }
  int CatalogKind() const { return catalogKind_; }
  TVynSyncDeviceItem *Devices() const { return devices_.get(); }
  bool FirstShowDone() const { return firstShowDone_; }
  // The path box's folder.
  QString CurrentFolder() const { return currentFolder_; }
  // Moves the path box and the listing to a folder; false when it is not one, or lies in the
  // bare mount point a pulled device left (which the notice says).
  bool SetCurrentFolder(const QString &folder);
  // The path box's text confirmed: the folder opens, else the error notice names it and the
  // box shows the open folder again (false).
  bool OpenTypedFolder(const QString &text);
  // The window's text of a key.
  QString Text(const QString &key) const;

  // The start-up timer's step: the work runs once it is due on the core's clock.
  void tmInitFirstTimer();
  // Fills the list from a source (ckNone empties it).
  void FillList(int kind);
  // Looks for the drives again and rebuilds the devices menu.
  void DetectDevices();
  // The devices menu's item of that index.
  void ChooseDevice(int index);

  void actStartSynchronizeExecute();
  void actPauseSynchronizeExecute();
  void actStopSynchronizeExecute();
  void actDeviceListGoUpExecute();
  void actOpenTargetFolderExecute();
  void actPlaySyncItemExecute();
  // 0 all, 1 none, 2 invert; refused while a copy runs.
  void SetChecks(int how);

  // The row of a song, -1 when it has none.
  int RowOf(const TVynSyncItem *item) const;
  TVynSyncItem *ItemOfRow(int row) const;

  QAction *actStartSynchronize, *actPauseSynchronize, *actStopSynchronize, *actDeviceListGoUp,
      *actOpenTargetFolder, *actSelectAllUsedSongs, *actSelectNoneUsedSongs,
      *actSelectInvertUsedSongs, *actShowDevicesMenu, *actPlaySyncItem;
  QToolButton *btnPauseSynchronize, *btnShowDevicesMenu;
  QComboBox *cbLocalSongCatalog, *cbDeviceFiles;
  TUltraVirtualTree *treeUsedSongs;
  TSkinScrollBar *sbvbUsedSongs, *sbhbUsedSongs;
  QTreeWidget *lvDeviceFiles;
  QMenu *pmUsedSongs, *pmDetectedDevices;
  QLabel *lbPrompt, *lbSyncCountDown, *lbUsedSongCount, *lbSyncTargetFolder;
  QTimer *tmInitFirst;

  TVynSimplePlaylistManager *PlayQueue = nullptr;
  TVynLocalDownloadManager *DownloadCatalog = nullptr;

private:
  void BuildControls();
  void BuildTree();
  void LoadImages();
  void ApplyTexts();
  void HookEngine();
  void EnableControls(bool idle);
  void SetPrompt(const QString &text);
  void ShowCounts();
  void ShowTargetFolder();
  // The folder shown is gone: its listing empties and the label says so.
  void ShowFolderGone();
  // The folder shown is a folder on the mount it was chosen on.
  bool FolderThere() const;
  // Shows the folder gone, or again once it is back, and watches it and its parent.
  void FollowFolder();
  void WatchFolder();
  void ListFolder();
  void RefreshRows();
  // Binds a row to the song at its place and sets its check box, once.
  void InitRow(TUltraNodeId node);
  void ItemChecked(int row);
  void DrivesChanged();
  QString CellText(const TVynSyncItem &item, int column) const;
  // The checked songs the last run did not copy, by why: a sentence per reason naming the
  // first ten.
  QString NotCopiedText(const TVynSynchronizeCenter &center) const;
  // Moves the path box and the listing to a folder; the folder of a pulled device is
  // refused with a notice that says so.
  enum class TOpened { Yes, NotAFolder, DeviceGone };
  TOpened OpenFolder(const QString &folder);
  void Notice(const QString &text, int iconKind, bool mustRead = false);
  // The balloon at the device list that asks for a sync folder.
  void HintChooseFolder();

  std::unique_ptr<TUltraTextStore> lang_;
  // The queue's commands (not owned); none: nothing of the queue plays.
  TZydQueue *queueCommands_ = nullptr;
  std::unique_ptr<IVynSyncDriveProvider> drives_;
  std::unique_ptr<TVynSynchronizeCenter> syncCenter_;
  std::unique_ptr<TVynSyncDeviceItem> devices_;
  std::unique_ptr<TImageList> ilMediaFormats_;
  QString currentFolder_;
  QString folderMount_; // the mount point the folder lay on when it was chosen
  TVynSeenMounts seenMounts_;
  bool folderGone_ = false;
  // Watches the folder shown and its nearest existing parent, to see it go and come back
  // and to list it again when it changes (a child of the window); each watched path with
  // the device and inode of the folder it led to when its watch was set.
  QFileSystemWatcher *folderWatcher_ = nullptr;
  QHash<QString, std::pair<quint64, quint64>> watched_;
  bool followDue_ = false, relistDue_ = false;
  QString pendingDevicePath_;
  int catalogKind_ = ckNone;
  bool firstShowDone_ = false;
  qint64 readyTick_ = 0;
  int sortPosition_ = 0;
};
