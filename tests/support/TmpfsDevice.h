#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace ZydTest {

// A small tmpfs that the test mounts on Folder when it runs as root: a removable device or
// a small disk. Pull takes it away as "umount -l" does (the folder then leads to the
// computer's own disk again); Files() still lists the device's root after the pull,
// through a descriptor taken while it was mounted. Mounted() is false, and Why() says
// why, where no mount can be made (the test then skips).
class TmpfsDevice {
public:
  explicit TmpfsDevice(const QString &folder, qint64 bytes = 4 << 20)
      : path_(QFile::encodeName(folder)) {
    QDir().mkpath(folder);
    if (::geteuid() != 0) {
      why_ = QStringLiteral("the test does not run as root");
      return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", path_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
      why_ = QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    mounted_ = true;
    root_ = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  ~TmpfsDevice() {
    Pull();
    if (root_ >= 0)
      ::close(root_);
  }
  TmpfsDevice(const TmpfsDevice &) = delete;
  TmpfsDevice &operator=(const TmpfsDevice &) = delete;

  bool Mounted() const { return mounted_; }
  QString Why() const { return why_; }
  // Any thread.
  void Pull() {
    if (mounted_.exchange(false))
      ::umount2(path_.constData(), MNT_DETACH);
  }
  // The names in the device's root, sorted.
  QStringList Files() const {
    QStringList names;
    const int fd = root_ >= 0 ? ::openat(root_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr)
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names << QFile::decodeName(entry->d_name);
    if (dir)
      ::closedir(dir);
    names.sort();
    return names;
  }

private:
  QByteArray path_;
  std::atomic<bool> mounted_{false};
  int root_ = -1;
  QString why_;
};

} // namespace ZydTest
