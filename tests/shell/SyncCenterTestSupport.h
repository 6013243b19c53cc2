#pragma once

// A device sync window over drives of the test (temporary folders), a play queue and a
// download catalog of the test's own, on the global resource form (its tray notices
// recorded in Notices).

#include "ShellWindowTest.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/Platform/AtomicFile.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/sync/SyncCenter.h"
#include "services/sync/VynSynchronizeCenter.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "support/TmpfsDevice.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <atomic>
#include <memory>
#include <thread>

namespace ZydTest {

// Drives the test lists; Change() is a drive plugged in or out. The free space is Free, or
// the folder's volume's own with RealFree.
class FakeSyncDrives : public IVynSyncDriveProvider {
public:
  QList<TVynSyncDrive> List;
  qint64 Free = qint64(1) << 40;
  bool RealFree = false;
  QList<TVynSyncDrive> Drives() override { return List; }
  qint64 FreeBytes(const QString &folder) const override {
    return RealFree ? VynVolumeFreeBytes(folder) : Free;
  }
  void Change() {
    if (OnChange)
      OnChange();
  }
};

class SyncCenterTest : public ShellWindowTest {
protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    Queue = std::make_unique<TVynSimplePlaylistManager>();
    Catalog = std::make_unique<TVynLocalDownloadManager>();
    Catalog->InitCatalog();
  }

  void TearDown() override {
    Released = true;
    Window.reset();
    Catalog.reset();
    Queue.reset();
    ShellWindowTest::TearDown();
  }

  TfmSyncCenter &MakeWindow() {
    auto drives = std::make_unique<FakeSyncDrives>();
    Drives = drives.get();
    Window = std::make_unique<TfmSyncCenter>(std::move(drives));
    Window->SetPlayQueue(Queue.get());
    Window->SetDownloadCatalog(Catalog.get());
    return *Window;
  }

  // A song file of Size bytes of Fill on the computer (its folder made).
  QString SongFile(const QString &name, qint64 size = 1000, char fill = 's') {
    const QString path = Computer.File(name);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    EXPECT_TRUE(WriteAll(path, QByteArray(size, fill)));
    return path;
  }
  // A local play-queue entry of a new song file, titled by its name.
  TVynSimplePlaylistItem *AddLocal(const QString &name, const QString &artist = {},
                                   qint64 size = 1000) {
    TVynSimplePlaylistItem *entry = Queue->Items()->AddNewItem();
    entry->FileName = SongFile(name, size);
    entry->Title = name.section('.', 0, 0);
    entry->Artist = artist;
    entry->Duration = 185000;
    return entry;
  }
  void AddOnline(const QString &title) {
    TVynSimplePlaylistItem *entry = Queue->Items()->AddNewItem();
    entry->Kind = TVynSimplePlaylistItem::OnlineKind;
    entry->Title = title;
  }
  // A finished download of a new song file.
  void AddDownloaded(const QString &name) {
    std::unique_ptr<TVynLocalDownCompleteItem> entry = Catalog->CreateCompleteNode();
    TUltraMultiDownloadItem *job = entry->DownloadItem();
    job->SetTargetPath(SongFile(name));
    auto *data = new TVynSongDownloadItemExData();
    data->SongData()->SongTitle = name.section('.', 0, 0);
    data->SongData()->SongFileSize = 1000;
    data->DownloadItem = job;
    job->Data = static_cast<TUltraComponent *>(data);
    Catalog->CompleteNode->Insert(Catalog->CompleteNode->Count(), entry);
  }

  // A removable drive: a folder of the test.
  QString AddDrive(const QString &name, const QString &label = {}) {
    const QString root = Devices.File(name);
    EXPECT_TRUE(QDir().mkpath(root));
    Drives->List.append({root, label});
    return root;
  }

  // The worker waits before writing each block until Released is set or a stop began.
  void HoldCopies() {
    Released = false;
    TVynSynchronizeCenter *center = Window->SyncCenter();
    center->WriteBlock = [this, center](Platform::AtomicFile &file, const char *data,
                                        qint64 size) {
      while (!Released && !center->Stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return file.write(data, size);
    };
  }

  // The user's click on a row's check box.
  void ClickCheck(int row, bool checked) {
    TUltraVirtualTree *tree = Window->treeUsedSongs;
    tree->model()->setData(tree->IndexOf(tree->GetNode(0, row)),
                           checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }
  bool RowChecked(int row) const {
    TUltraVirtualTree *tree = Window->treeUsedSongs;
    return tree->CheckState(tree->GetNode(0, row)) == Qt::Checked;
  }
  QStringList Rows(int column) const {
    QStringList rows;
    TUltraVirtualTree *tree = Window->treeUsedSongs;
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      rows << tree->GetText(tree->GetNode(0, row), column);
    return rows;
  }
  QStringList DeviceRows() const {
    QStringList rows;
    for (int i = 0; i < Window->lvDeviceFiles->topLevelItemCount(); ++i)
      rows << Window->lvDeviceFiles->topLevelItem(i)->text(0);
    return rows;
  }
  QString Text(const char *key) const { return Window->Text(QLatin1String(key)); }

  TempDir Computer, Devices;
  std::unique_ptr<TVynSimplePlaylistManager> Queue;
  std::unique_ptr<TVynLocalDownloadManager> Catalog;
  std::unique_ptr<TfmSyncCenter> Window;
  FakeSyncDrives *Drives = nullptr;
  std::atomic<bool> Released{true};
};

} // namespace ZydTest
