#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

// Six characters of the pattern's alphabet, as mkstemp would choose them.
QByteArray RandomChars() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QByteArray chars(kRandomChars, 'X');
  for (char &c : chars)
    c = kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet - 1))];
  return chars;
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
  const QByteArray prefix = targetName_ + kTag;
  const int listFd = ::openat(folderFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0)
      ::close(listFd);
    return;
  }
  while (dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name.size() != prefix.size() + kRandomChars || !name.startsWith(prefix))
      continue;
    // A writer that is still running holds its lock; a killed one released it.
    const int fd = ::openat(folderFd_, name.constData(),
                            O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
      continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(folderFd_, name.constData(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

bool AtomicFile::open() {
  discard();
  failed_ = false;
  if (target_.isEmpty())
    return false;
  const QFileInfo info(target_);
  targetName_ = QFile::encodeName(info.fileName());
  folderFd_ = ::open(QFile::encodeName(info.absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0 || targetName_.isEmpty()) {
    close();
    return false;
  }
  removeLeftovers();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const QByteArray chars = RandomChars();
    const QByteArray name = targetName_ + kTag + chars;
    const int fd = ::openat(folderFd_, name.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST)
        continue;
      break;
    }
    // Between the create and flock another writer's clean-up may take the new file for a
    // leftover and unlink it; the name then no longer leads to this file, and we retry.
    struct stat mine, named;
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 &&
        ::fstatat(folderFd_, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
      struct stat old;
      const mode_t mode = ::fstatat(folderFd_, targetName_.constData(), &old, 0) == 0
                              ? (old.st_mode & 07777)
                              : (static_cast<mode_t>(newFileMode_) & 0777 & ~static_cast<mode_t>(CurrentUmask()));
      ::fchmod(fd, mode);
      fd_ = fd;
      tempName_ = name;
      temp_ = temporaryPrefix(target_) + QLatin1String(chars);
      return true;
    }
    ::close(fd);
  }
  close();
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
  const bool ok = !failed_ && ::fsync(fd_) == 0 &&
                  ::renameat(folderFd_, tempName_.constData(), folderFd_,
                             targetName_.constData()) == 0;
  if (!ok) {
    discard();
    return false;
  }
  tempName_.clear();
  ::fsync(folderFd_); // some file systems cannot sync folders; the rename stands either way
  close();
  return true;
}

void AtomicFile::discard() {
  if (fd_ >= 0 && !tempName_.isEmpty())
    ::unlinkat(folderFd_, tempName_.constData(), 0);
  close();
}

void AtomicFile::close() {
  if (fd_ >= 0)
    ::close(fd_); // the lock goes with the descriptor
  if (folderFd_ >= 0)
    ::close(folderFd_);
  fd_ = folderFd_ = -1;
  temp_.clear();
  tempName_.clear();
}

} // namespace Platform
