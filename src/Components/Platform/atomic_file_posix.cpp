#include "Components/Platform/AtomicFile.h"
#include "Components/Platform/FileModes.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// A folder, told apart from one made later under the same inode number by its birth time.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  qint64 bornSeconds;
  quint32 bornNanoseconds;
  auto operator<=>(const FolderIdentity &) const = default;
};

// Nothing for a file system that keeps no birth time: its folders are read at every open.
std::optional<FolderIdentity> IdentityOf(int folderFd) {
  struct statx st {};
  if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0 ||
      !(st.stx_mask & STATX_BTIME))
    return std::nullopt;
  return FolderIdentity{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino,
                        st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
}

// The temporary files of the pattern in the folder, by the name of their target.
QHash<QByteArray, QByteArrayList> ReadLeftovers(int folderFd) {
  QHash<QByteArray, QByteArrayList> found;
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!dir) {
    if (listFd >= 0)
      ::close(listFd);
    return found;
  }
  const qsizetype tagSize = qsizetype(sizeof kTag - 1);
  while (dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    const qsizetype target = name.size() - kRandomChars - tagSize;
    if (target > 0 && name.sliced(target, tagSize) == kTag)
      found[name.left(target)].append(name);
  }
  ::closedir(dir);
  return found;
}

// The leftovers of the folders read so far, of the targets no AtomicFile opened since.
// Only a killed writer leaves its file behind, so one reading per folder finds all there
// are while this process runs (one killed meanwhile is another process's, found at the
// next start); without it every save would read its whole folder, and a list of
// thousands of download records beside their songs read that folder once per record.
std::mutex readFoldersMutex;
std::map<FolderIdentity, QHash<QByteArray, QByteArrayList>> readFolders; // guarded by readFoldersMutex

} // namespace

AtomicFile::AtomicFile(QString target, int newFileMode, NewFileMask newFileMask)
    : target_(std::move(target)), newFileMode_(newFileMode), newFileMask_(newFileMask) {}

AtomicFile::~AtomicFile() {
  discard();
}

QString AtomicFile::temporaryPrefix(const QString &target) {
  return target + QLatin1String(kTag);
}

void AtomicFile::removeLeftovers() const {
  const std::optional<FolderIdentity> folder = IdentityOf(folderFd_);
  QByteArrayList mine;
  bool read = false;
  if (folder) {
    std::lock_guard lock(readFoldersMutex);
    if (auto it = readFolders.find(*folder); it != readFolders.end()) {
      mine = it->second.take(targetName_);
      read = true;
    }
  }
  if (!read) {
    QHash<QByteArray, QByteArrayList> found = ReadLeftovers(folderFd_);
    std::lock_guard lock(readFoldersMutex);
    if (!folder) {
      mine = found.take(targetName_);
    } else {
      // Another thread may have read the folder meanwhile: the first reading stands.
      auto [it, inserted] = readFolders.try_emplace(*folder, std::move(found));
      mine = it->second.take(targetName_);
    }
  }
  for (const QByteArray &name : mine) {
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
      const int newMode = newFileMask_ == NewFileMask::User
                              ? UserMaskedMode(newFileMode_ & 0777)
                              : newFileMode_ & 0777 & ~CurrentUmask();
      const mode_t mode = ::fstatat(folderFd_, targetName_.constData(), &old, 0) == 0
                              ? (old.st_mode & 07777)
                              : static_cast<mode_t>(newMode);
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
