/*
 * Turns the kernel's mountinfo table into MountPoint records and marks each as remote, virtual or
 * removable from its filesystem type, mount path and sysfs removable flag. The table file, the
 * sysfs block folder and an optional capacity function come from MountSources, which is set with
 * SetMountSources and read as a copy under a mutex. MountPointOf picks the longest mount path that
 * covers a given path. MountWatcher keeps the last list and, on each wake-up, rereads the table,
 * compares, and passes what was added and removed to OnChange.
 */
#include "Components/Platform/Mounts.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <mutex>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {
namespace {

std::mutex sourcesMutex;
MountSources sources; // guarded by sourcesMutex

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes.
QString Unescape(const QByteArray &field) {
  QByteArray out;
  for (qsizetype i = 0; i < field.size(); ++i) {
    // An escape needs three characters after the backslash. For example, "a\040b" becomes "a b".
    // Text that is not octal, such as "\x12", is copied unchanged.
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      // Three octal digits can reach 0777 (511), so values above 255 stay as literal text.
      if (ok && code < 256) {
        out += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return QFile::decodeName(out);
}

bool ReadFlag(const QString &file) {
  QFile f(file);
  // Only content that trims to exactly "1" counts. A missing or unreadable file gives false.
  return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
}

// The removable flag of the disk a /dev/<name> partition or disk belongs to.
bool BlockDeviceRemovable(const QString &source, const QString &sysBlockDir) {
  if (!source.startsWith(QLatin1String("/dev/")))
    return false;
  QString name = source.mid(5);
  // A name with a slash, such as one under /dev/mapper/, is never looked up and counts as not
  // removable.
  if (name.isEmpty() || name.contains(QLatin1Char('/')))
    return false;
  const QString direct = sysBlockDir + QLatin1Char('/') + name + QStringLiteral("/removable");
  if (QFile::exists(direct))
    return ReadFlag(direct);
  // A partition: sdb1 belongs to sdb, mmcblk0p1 to mmcblk0, nvme0n1p2 to nvme0n1.
  while (!name.isEmpty() && name.back().isDigit())
    name.chop(1);
  // Tracing "mmcblk0p1": the trailing digit goes, leaving "mmcblk0p", and the 'p' follows a digit,
  // so it is chopped too. A name whose disk has no removable file gives false.
  if (name.endsWith(QLatin1Char('p')) && name.size() > 1 && name[name.size() - 2].isDigit())
    name.chop(1);
  return ReadFlag(sysBlockDir + QLatin1Char('/') + name + QStringLiteral("/removable"));
}

bool UnderFolder(const QString &path, const QString &folder) {
  // The added slash keeps "/mediafoo" from counting as under "/media".
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

MountSources CurrentSources() {
  std::lock_guard lock(sourcesMutex);
  // Returns a copy, so callers use the capacity function and paths without holding the lock.
  return sources;
}

} // namespace

QList<MountPoint> ParseMountInfo(const QByteArray &mountInfo, const QString &sysBlockDir) {
  static const QSet<QString> remoteTypes = {"nfs",   "nfs4",           "cifs",       "smb3",
                                            "smbfs", "ncpfs",          "afs",        "9p",
                                            "ceph",  "glusterfs",      "fuse.sshfs", "fuse.davfs",
                                            "davfs", "fuse.glusterfs", "fuse.rclone"};
  static const QSet<QString> virtualTypes = {
      "proc",    "sysfs",    "devtmpfs",  "devpts",          "tmpfs",
      "ramfs",   "cgroup",   "cgroup2",   "securityfs",      "pstore",
      "debugfs", "tracefs",  "mqueue",    "hugetlbfs",       "configfs",
      "fusectl", "bpf",      "autofs",    "binfmt_misc",     "rpc_pipefs",
      "nsfs",    "efivarfs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
  QList<MountPoint> mounts;
  for (const QByteArray &line : mountInfo.split('\n')) {
    // simplified() collapses runs of whitespace. A blank line yields a single field and is skipped
    // by the size check.
    const QList<QByteArray> fields = line.simplified().split(' ');
    // id parent major:minor root mountpoint options [optional...] - fstype source super
    const qsizetype dash = fields.indexOf("-");
    // The separator must follow the six fixed fields (indices 0 to 5, plus optional tags) and be
    // followed by both type and source. In "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw", the dash is
    // at index 6.
    if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
      continue;
    MountPoint m;
    m.Device = QString::fromLatin1(fields[2]);
    m.Root = Unescape(fields[3]);
    m.Path = Unescape(fields[4]);
    m.FsType = Unescape(fields[dash + 1]);
    m.Source = Unescape(fields[dash + 2]);
    m.Remote = remoteTypes.contains(m.FsType);
    m.Virtual = virtualTypes.contains(m.FsType);
    // Anything mounted under /media or /run/media counts as removable, whatever its device.
    m.Removable = UnderFolder(m.Path, QStringLiteral("/media")) ||
                  UnderFolder(m.Path, QStringLiteral("/run/media")) ||
                  BlockDeviceRemovable(m.Source, sysBlockDir);
    mounts.append(m);
  }
  return mounts;
}

void SetMountSources(const MountSources &newSources) {
  std::lock_guard lock(sourcesMutex);
  sources = newSources;
}

// Removable wins over remote, so an nfs mount under /media is Removable. Known local disk types
// are Fixed, and everything else, such as tmpfs or proc, is Other.
DriveKind DriveKindOf(const MountPoint &mount) {
  static const QSet<QString> fixedTypes = {"ext2", "ext3",  "ext4", "xfs",   "btrfs",  "f2fs",
                                           "vfat", "exfat", "ntfs", "ntfs3", "fuseblk"};
  if (mount.Removable)
    return DriveKind::Removable;
  if (mount.Remote)
    return DriveKind::Remote;
  return fixedTypes.contains(mount.FsType) ? DriveKind::Fixed : DriveKind::Other;
}

// An installed capacity function takes precedence. Otherwise the result is the total size: 1000
// blocks of 4096 bytes gives 4096000. Failure gives -1.
qint64 MountCapacity(const QString &path) {
  const MountSources current = CurrentSources();
  if (current.Capacity)
    return current.Capacity(path);
  struct statvfs st;
  if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return qint64(st.f_blocks) * qint64(st.f_frsize);
}

// An unreadable table gives an empty list, which a watcher's next check reports as every mount
// removed.
QList<MountPoint> ReadMountPoints() {
  const MountSources current = CurrentSources();
  QFile file(current.MountInfoFile);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return ParseMountInfo(file.readAll(), current.SysBlockDir);
}

// Relative paths give an empty string. The path is cleaned but symlinks are not resolved. For
// "/home/a/../b" with mounts "/" and "/home", the result is "/home", the longest cover.
QString MountPointOf(const QString &path, const QList<MountPoint> &mounts) {
  if (!path.startsWith(QLatin1Char('/')))
    return QString();
  const QString clean = QDir::cleanPath(path);
  QString best;
  for (const MountPoint &m : mounts) {
    const bool covers = m.Path == QLatin1String("/") || UnderFolder(clean, m.Path);
    if (covers && m.Path.size() > best.size())
      best = m.Path;
  }
  return best;
}

// The watched file is fixed here. Later SetMountSources changes affect what Check reads, but not
// what wakes it.
MountWatcher::MountWatcher(QObject *parent) : QObject(parent) {
  const QString file = CurrentSources().MountInfoFile;
  mounts_ = ReadMountPoints();
  // The kernel's table wakes pollers with a priority event on every change; a plain file
  // never does and is looked at every 2 s instead.
  if (file.startsWith(QLatin1String("/proc/")))
    fd_ = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
  // If the file is not under /proc, or opening it failed, the watcher falls back to the 2-second
  // timer.
  if (fd_ >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Check(); });
  } else {
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(2000);
    connect(poll_.get(), &QTimer::timeout, this, [this] { Check(); });
    poll_->start();
  }
}

// The notifier goes first, so it never watches a descriptor that has already been closed.
MountWatcher::~MountWatcher() {
  notifier_.reset();
  if (fd_ >= 0)
    ::close(fd_);
}

// Comparison uses MountPoint equality, so a mount whose fields change appears once as removed and
// once as added. mounts_ is updated before OnChange runs, and OnChange is called only when
// something differs.
void MountWatcher::Check() {
  QList<MountPoint> now = ReadMountPoints();
  QList<MountPoint> added, removed;
  for (const MountPoint &m : now)
    if (!mounts_.contains(m))
      added << m;
  for (const MountPoint &m : mounts_)
    if (!now.contains(m))
      removed << m;
  mounts_ = std::move(now);
  if ((!added.isEmpty() || !removed.isEmpty()) && OnChange)
    OnChange(added, removed);
}

} // namespace Platform
