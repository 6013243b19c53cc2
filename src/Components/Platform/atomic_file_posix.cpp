#include "Components/Platform/AtomicFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr char kTag[] = ".zyd-save-";
constexpr int kRandomChars = 6; // mkstemp's XXXXXX

// Read from /proc: umask() itself can only be read by changing it, which races with
// other threads creating files.
mode_t CurrentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok)
          return static_cast<mode_t>(mask & 0777);
      }
    }
  }
  return 022;
}

void SyncFolderOf(const QByteArray &path) {
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = slash < 0    ? QByteArray(".")
                            : slash == 0 ? QByteArray("/")
                                         : path.left(slash);
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd); // some file systems cannot sync folders; the rename stands either way
  ::close(fd);
}

} // namespace

AtomicFile::AtomicFile(QString target, int newFileMode)
    : target_(std::move(target)), newFileMode_(newFileMode) {}

AtomicFile::~AtomicFile() {
  discard();
}

QString AtomicFile::temporaryPrefix(const QString &target) {
  return target + QLatin1String(kTag);
}

void AtomicFile::removeLeftovers() const {
  const QFileInfo info(target_);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  const QByteArray prefix = QFile::encodeName(info.fileName()) + kTag;
  DIR *dir = ::opendir(folder.constData());
  if (!dir)
    return;
  while (dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name.size() != prefix.size() + kRandomChars || !name.startsWith(prefix))
      continue;
    const QByteArray full = folder + '/' + name;
    // A writer that is still running holds its lock; a killed one released it.
    const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(full.constData());
    ::close(fd);
  }
  ::closedir(dir);
}

bool AtomicFile::open() {
  discard();
  failed_ = false;
  if (target_.isEmpty())
    return false;
  removeLeftovers();
  const QByteArray targetName = QFile::encodeName(target_);
  for (int attempt = 0; attempt < 8; ++attempt) {
    QByteArray pattern = targetName + kTag + QByteArray(kRandomChars, 'X');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
      return false;
    // Between mkostemp and flock another writer's clean-up may take the new file for a
    // leftover and unlink it; the name then no longer leads to this file, and we retry.
    struct stat mine, named;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 &&
        ::stat(pattern.constData(), &named) == 0 && mine.st_ino == named.st_ino &&
        mine.st_dev == named.st_dev) {
      struct stat old;
      const mode_t mode = ::stat(targetName.constData(), &old) == 0
                              ? (old.st_mode & 07777)
                              : (static_cast<mode_t>(newFileMode_) & 0777 & ~CurrentUmask());
      if (mode != 0600) // mkostemp made it 0600
        ::fchmod(fd, mode);
      fd_ = fd;
      temp_ = QFile::decodeName(pattern);
      return true;
    }
    ::close(fd);
  }
  return false;
}

bool AtomicFile::write(const char *data, qint64 size) {
  if (fd_ < 0 || failed_)
    return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

bool AtomicFile::commit() {
  if (fd_ < 0)
    return false;
  const QByteArray temp = QFile::encodeName(temp_);
  const QByteArray target = QFile::encodeName(target_);
  const bool ok =
      !failed_ && ::fsync(fd_) == 0 && ::rename(temp.constData(), target.constData()) == 0;
  if (!ok) {
    discard();
    return false;
  }
  ::close(fd_); // the lock goes with the descriptor
  fd_ = -1;
  temp_.clear();
  SyncFolderOf(target);
  return true;
}

void AtomicFile::discard() {
  if (fd_ < 0)
    return;
  ::unlink(QFile::encodeName(temp_).constData());
  ::close(fd_);
  fd_ = -1;
  temp_.clear();
}

} // namespace Platform
