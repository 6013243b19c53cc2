/*
 * Answers the device sync window's questions about mounts. Drives keeps the removable entries of
 * the mount table, sorted by path and labelled through QStorageInfo. The free functions find a
 * folder's volume, mount point and device-inode identity, first climbing to its nearest existing
 * parent. TVynSeenMounts collects mount points over time so GoneMountOf can tell that a folder's
 * mount point is no longer mounted. The provider's MountWatcher forwards every mount-table change
 * to OnChange.
 */
#include "services/sync/VynSyncDrives.h"

#include "Components/Platform/Mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <sys/stat.h>

TVynMountDriveProvider::TVynMountDriveProvider()
    : watcher_(std::make_unique<Platform::MountWatcher>()) {
  // The watcher's two mount lists are dropped, since OnChange carries no data; it is tested at
  // each change, so it may be set after construction.
  watcher_->OnChange = [this](const QList<Platform::MountPoint> &,
                              const QList<Platform::MountPoint> &) {
    if (OnChange)
      OnChange();
  };
}

TVynMountDriveProvider::~TVynMountDriveProvider() = default;

QList<TVynSyncDrive> TVynMountDriveProvider::Drives() {
  QList<TVynSyncDrive> drives;
  for (const Platform::MountPoint &mount : Platform::ReadMountPoints())
    if (Platform::DriveKindOf(mount) == Platform::DriveKind::Removable)
      drives.append({mount.Path, QStorageInfo(mount.Path).name()});
  // Sorting by Root gives a fixed order, so two reads of an unchanged table compare equal through
  // TVynSyncDrive's operator==.
  std::sort(drives.begin(), drives.end(),
            [](const TVynSyncDrive &a, const TVynSyncDrive &b) { return a.Root < b.Root; });
  return drives;
}

namespace {

// A folder still to be made lies on the volume of its nearest existing parent.
QFileInfo NearestExisting(const QString &folder) {
  QFileInfo place(folder);
  // Climbs one parent at a time: for a missing "/media/p/Music/new" it tries "/media/p/Music",
  // then "/media/p", stopping at the first that exists or at the root.
  while (!place.exists() && !place.isRoot() && place.absolutePath() != place.absoluteFilePath())
    place = QFileInfo(place.absolutePath());
  return place;
}

} // namespace

qint64 VynVolumeFreeBytes(const QString &folder) {
  if (folder.isEmpty())
    return -1;
  const QStorageInfo volume(NearestExisting(folder).absoluteFilePath());
  return volume.isValid() && volume.isReady() ? volume.bytesAvailable() : -1;
}

QString VynFolderMount(const QString &folder) {
  const QString real = folder.isEmpty() ? QString() : NearestExisting(folder).canonicalFilePath();
  return real.isEmpty() ? QString() : Platform::MountPointOf(real, Platform::ReadMountPoints());
}

qint64 TVynMountDriveProvider::FreeBytes(const QString &folder) const {
  return VynVolumeFreeBytes(folder);
}

namespace {

// The path is the folder or lies below it.
bool AtOrUnder(const QString &path, const QString &folder) {
  // The '/' test after the prefix keeps "/media/p2" from counting as under "/media/p"; startsWith
  // guarantees the index exists, and "/" contains every path.
  return path == folder || folder == QLatin1String("/") ||
         (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

} // namespace

void TVynSeenMounts::NoteAll() {
  for (const Platform::MountPoint &mount : Platform::ReadMountPoints())
    seen_.insert(mount.Path);
}

void TVynSeenMounts::Note(const QString &mountPoint) {
  if (!mountPoint.isEmpty())
    seen_.insert(mountPoint);
}

QString TVynSeenMounts::GoneMountOf(const QString &folder) const {
  const QString now = VynFolderMount(folder);
  if (now.isEmpty())
    return {};
  const QString real = QFileInfo(folder).canonicalFilePath();
  const QString path =
      real.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : real;
  // A mount point the folder lies under that lies below the mount the folder is on now is
  // mounted no more; of several, the outermost.
  QString gone;
  // Example: seen holds "/media/p". After the device is pulled, "/media/p/Music" lies on "/", so
  // "/media/p" differs from now, lies under it and contains the folder, and it is returned.
  for (const QString &mount : seen_)
    if (mount != now && AtOrUnder(path, mount) && AtOrUnder(mount, now) &&
        (gone.isEmpty() || mount.size() < gone.size()))
      gone = mount;
  return gone;
}

std::pair<quint64, quint64> VynFileIdentity(const QString &path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return {0, 0};
  return {quint64(st.st_dev), quint64(st.st_ino)};
}
