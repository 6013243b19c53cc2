#pragma once

// The removable drives the device sync window offers: the removable mount points of
// Platform::ReadMountPoints() in path order, each with its volume name (empty when
// unknown), and the free space of a folder's volume (QStorageInfo; the mount table gives
// only the total). A change of the mount table (a drive plugged in or out, any device
// mounted or unmounted, where the chosen folder may lie) is reported through OnChange,
// raised by a Platform::MountWatcher. Tests put a provider of their own in its place.
//
// UI thread only.

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace Platform {
class MountWatcher;
}

// The bytes free to the program on the volume of a folder, or of its nearest existing
// parent (QStorageInfo); -1 when unknown. Any thread.
qint64 VynVolumeFreeBytes(const QString &folder);

// A file's or folder's device and inode, which tell it from another one at its path (made
// again, or a device mounted over it); {0, 0} when nothing is there. Any thread.
std::pair<quint64, quint64> VynFileIdentity(const QString &path);

// The mount point a folder lies on now, or its nearest existing parent (symbolic links
// followed), from the mount table; empty when unknown. A folder chosen on a device that is
// pulled then lies on the mount below the device's. Any thread.
QString VynFolderMount(const QString &folder);

// The mount points the program has seen, to tell what a pulled device leaves behind: its
// mount point is a bare folder of the disk below it again, and a folder there, or one made
// in it, lies on the computer's own disk, not on the device. UI thread only.
class TVynSeenMounts {
public:
  // Every mount point of the mount table now.
  void NoteAll();
  void Note(const QString &mountPoint);
  // The mount point seen earlier whose device is gone that a folder lies at or under (the
  // folder lies on a mount below it now), the outermost of several; empty when none.
  QString GoneMountOf(const QString &folder) const;

private:
  QSet<QString> seen_;
};

struct TVynSyncDrive {
  QString Root;  // the mount point
  QString Label; // the volume's name; empty when unknown
  bool operator==(const TVynSyncDrive &) const = default;
};

class IVynSyncDriveProvider {
public:
  virtual ~IVynSyncDriveProvider() = default;
  // The removable drives now, in path order.
  virtual QList<TVynSyncDrive> Drives() = 0;
  // The bytes free to the program on the volume of a folder; -1 when unknown. May be
  // called from any thread.
  virtual qint64 FreeBytes(const QString &folder) const = 0;
  // The mount table changed: a drive may have been added or removed.
  std::function<void()> OnChange;
};

// The machine's drives.
class TVynMountDriveProvider : public IVynSyncDriveProvider {
public:
  TVynMountDriveProvider();
  ~TVynMountDriveProvider() override;
  QList<TVynSyncDrive> Drives() override;
  qint64 FreeBytes(const QString &folder) const override;

private:
  std::unique_ptr<Platform::MountWatcher> watcher_;
};
