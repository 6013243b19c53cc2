#include "services/sync/VynSyncDrives.h"

#include "Components/Platform/Mounts.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

TVynMountDriveProvider::TVynMountDriveProvider()
    : watcher_(std::make_unique<Platform::MountWatcher>()) {
  watcher_->OnChange = [this](const QList<Platform::MountPoint> &added,
                              const QList<Platform::MountPoint> &removed) {
    const auto removable = [](const Platform::MountPoint &m) { return m.Removable; };
    const bool drives = std::any_of(added.begin(), added.end(), removable) ||
                        std::any_of(removed.begin(), removed.end(), removable);
    if (drives && OnChange)
      OnChange();
  };
}

TVynMountDriveProvider::~TVynMountDriveProvider() = default;

QList<TVynSyncDrive> TVynMountDriveProvider::Drives() {
  QList<TVynSyncDrive> drives;
  for (const Platform::MountPoint &mount : Platform::ReadMountPoints())
    if (Platform::DriveKindOf(mount) == Platform::DriveKind::Removable)
      drives.append({mount.Path, QStorageInfo(mount.Path).name()});
  std::sort(drives.begin(), drives.end(),
            [](const TVynSyncDrive &a, const TVynSyncDrive &b) { return a.Root < b.Root; });
  return drives;
}

qint64 VynVolumeFreeBytes(const QString &folder) {
  if (folder.isEmpty())
    return -1;
  // A folder still to be made lies on the volume of its nearest existing parent.
  QFileInfo place(folder);
  while (!place.exists() && !place.isRoot() && place.absolutePath() != place.absoluteFilePath())
    place = QFileInfo(place.absolutePath());
  const QStorageInfo volume(place.absoluteFilePath());
  return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
}

qint64 TVynMountDriveProvider::FreeBytes(const QString &folder) const {
  return VynVolumeFreeBytes(folder);
}
