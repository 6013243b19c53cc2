#pragma once

// Drives of the machine: the mount points of /proc/self/mountinfo, each classified as
// removable (below /media or /run/media, or on a block device that /sys/block flags
// removable), remote (network file systems) or virtual (kernel and memory file systems),
// their capacities, and a watcher that reports mount points added and removed.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace Platform {

struct MountPoint {
  QString Path;   // the mount point, without a trailing "/" except for the root
  QString Source; // the device or share
  QString FsType;
  bool Removable = false;
  bool Remote = false;
  bool Virtual = false;
  // The file system's device ("major:minor"); a device mounted twice (a bind mount) shows
  // the same one at both places.
  QString Device;
  // The folder of that file system that is mounted here: "/" for a whole file system, the
  // bound folder for a bind mount.
  QString Root;
  bool operator==(const MountPoint &) const = default;
};

// How a drive scan treats a mount point: removable media (tested first), a network share,
// a fixed disk (the usual disk file systems), or anything else: kernel and memory file
// systems, overlays, images, optical discs.
enum class DriveKind { Removable, Remote, Fixed, Other };
DriveKind DriveKindOf(const MountPoint &mount);

// The mount points described by mountinfo text, in its order; SysBlockDir is where the
// removable flags of block devices are read ("<dir>/<disk>/removable").
QList<MountPoint> ParseMountInfo(const QByteArray &mountInfo,
                                 const QString &sysBlockDir = QStringLiteral("/sys/block"));

// Where ReadMountPoints reads from; tests point these at files of their own.
struct MountSources {
  QString MountInfoFile = QStringLiteral("/proc/self/mountinfo");
  QString SysBlockDir = QStringLiteral("/sys/block");
  // The total bytes of the file system mounted at a path, -1 when unknown; empty: statvfs.
  std::function<qint64(const QString &path)> Capacity;
};
void SetMountSources(const MountSources &sources);

// The total capacity in bytes of the file system mounted at a path; -1 when unknown.
qint64 MountCapacity(const QString &path);

// The mount points of this process now.
QList<MountPoint> ReadMountPoints();

// The mount point a path lies on (the longest mount path that is a whole-component prefix
// of it); empty for a relative path.
QString MountPointOf(const QString &path, const QList<MountPoint> &mounts);

// Reports the mount points added and removed since the last look, on the thread that made
// the watcher. It looks again when the kernel's mount table signals a change (a priority
// event on its file), or every 2 s when the table is read from a file that signals
// nothing (the sources a test set).
class MountWatcher : public QObject {
public:
  explicit MountWatcher(QObject *parent = nullptr);
  ~MountWatcher() override;

  // The mount points as the watcher saw them last.
  const QList<MountPoint> &Mounts() const { return mounts_; }

  std::function<void(const QList<MountPoint> &added, const QList<MountPoint> &removed)> OnChange;

private:
  void Check();

  QList<MountPoint> mounts_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QTimer> poll_;
};

} // namespace Platform
