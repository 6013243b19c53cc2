#include "Components/Platform/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// The user's own mask, kept by MakeNewFilesUserOnly; -1 before.
std::atomic<int> userMask{-1};

// Clears the group and other bits of the file or folder at Path (not following a link).
void TightenEntry(const QByteArray &path, bool folders) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || (folders && S_ISDIR(st.st_mode))) &&
      (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 07700);
  ::close(fd);
}

int TightenVisited(const char *path, const struct stat *, int type, struct FTW *) {
  if (type == FTW_F || type == FTW_D || type == FTW_DNR)
    TightenEntry(QByteArray(path), true);
  return 0; // go on whatever one entry did
}

} // namespace

void MakeUserOnly(const QString &Path) {
  if (!Path.isEmpty())
    TightenEntry(QFile::encodeName(Path), false);
}

void MakeTreeUserOnly(const QString &Folder) {
  if (Folder.isEmpty())
    return;
  ::nftw(QFile::encodeName(Folder).constData(), TightenVisited, 16, FTW_PHYS);
}

int CurrentUmask() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray &line : status.readAll().split('\n')) {
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok)
          return int(mask & 0777);
      }
    }
  }
  return 022;
}

void MakeNewFilesUserOnly() {
  const int before = int(::umask(077));
  int unset = -1;
  userMask.compare_exchange_strong(unset, before);
}

int UserMaskedMode(int Mode) {
  const int mask = userMask.load();
  return Mode & ~(mask < 0 ? CurrentUmask() : mask) & 07777;
}

bool MakeUserMaskedPath(const QString &Folder) {
  if (Folder.isEmpty())
    return false;
  QStringList missing;
  for (QString path = QDir::cleanPath(QFileInfo(Folder).absoluteFilePath());
       !QFileInfo::exists(path); path = QFileInfo(path).path()) {
    missing.prepend(path);
    if (QFileInfo(path).path() == path)
      break;
  }
  const mode_t mode = mode_t(UserMaskedMode(0777));
  for (const QString &path : missing) {
    const QByteArray name = QFile::encodeName(path);
    // A folder made meanwhile by another is taken as it is.
    if (::mkdir(name.constData(), mode) == 0)
      ::chmod(name.constData(), mode); // the process's own mask took bits away
  }
  return QFileInfo(Folder).isDir();
}

} // namespace Platform
