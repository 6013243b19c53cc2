#pragma once

// Drives of the machine: the mount points of /proc/self/mountinfo, each classified as
// removable (below /media or /run/media, or on a block device that /sys/block flags
// removable), remote (network file systems) or virtual (kernel and memory file systems).

#include <QByteArray>
#include <QList>
#include <QString>

namespace Platform {

struct MountPoint {
  QString Path;   // the mount point, without a trailing "/" except for the root
  QString Source; // the device or share
  QString FsType;
  bool Removable = false;
  bool Remote = false;
  bool Virtual = false;
};

// The mount points described by mountinfo text, in its order; SysBlockDir is where the
// removable flags of block devices are read ("<dir>/<disk>/removable").
QList<MountPoint> ParseMountInfo(const QByteArray &mountInfo,
                                 const QString &sysBlockDir = QStringLiteral("/sys/block"));

// Where ReadMountPoints reads from; tests point these at files of their own.
struct MountSources {
  QString MountInfoFile = QStringLiteral("/proc/self/mountinfo");
  QString SysBlockDir = QStringLiteral("/sys/block");
};
void SetMountSources(const MountSources &sources);

// The mount points of this process now.
QList<MountPoint> ReadMountPoints();

// The mount point a path lies on (the longest mount path that is a whole-component prefix
// of it); empty for a relative path.
QString MountPointOf(const QString &path, const QList<MountPoint> &mounts);

} // namespace Platform
