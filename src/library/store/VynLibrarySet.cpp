#include "library/store/VynLibrarySet.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTag[] = ".zyd-save-";
constexpr int kRandomChars = 6; // mkdtemp's XXXXXX

std::atomic<bool> exchangeUnsupportedForTesting{false};

// The library folder without its final "/", as the system names it.
QByteArray FolderName(const QString &libraryPath) {
  return QFile::encodeName(QDir::cleanPath(libraryPath));
}

// The parent folder and the folder's own name.
QByteArray ParentOf(const QByteArray &folder) {
  const qsizetype slash = folder.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

QByteArray BaseNameOf(const QByteArray &folder) {
  return folder.mid(folder.lastIndexOf('/') + 1);
}

void SyncFolder(const QByteArray &folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd); // some file systems cannot sync folders; the rename stands either way
  ::close(fd);
}

bool SameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Calls Visit with the name of each entry of a folder ("." and ".." left out).
template <class F> void ForEachEntry(const QByteArray &folder, F visit) {
  DIR *dir = ::opendir(folder.constData());
  if (!dir)
    return;
  while (const dirent *e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name != "." && name != "..")
      visit(name);
  }
  ::closedir(dir);
}

// Removes a folder of plain files (a set) with what is in it.
void RemoveSet(const QByteArray &folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return;
  ForEachEntry(folder, [&](const QByteArray &name) {
    if (::unlinkat(fd, name.constData(), 0) != 0 && errno == EISDIR) // never made by a save
      QDir(QFile::decodeName(folder + '/' + name)).removeRecursively();
  });
  ::close(fd);
  ::rmdir(folder.constData());
}

// Whether a file of the library folder goes into a new set: lock files and temporary files
// of killed writers stay behind.
bool Carried(const QByteArray &name) {
  return !name.endsWith(".lock") && !name.contains(kTag);
}

} // namespace

// ---- TVynLibraryFolderLock ----

TVynLibraryFolderLock::TVynLibraryFolderLock(const QString &libraryPath) {
  const QByteArray folder = FolderName(libraryPath);
  QDir().mkpath(QFile::decodeName(folder));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A save that swapped the folder while we waited locked the old one: take the new one.
    struct stat mine, named;
    if (locked == 0 && ::fstat(fd, &mine) == 0 && ::stat(folder.constData(), &named) == 0 &&
        SameFile(mine, named)) {
      fd_ = fd;
      return;
    }
    ::close(fd);
    if (locked != 0)
      return;
  }
}

TVynLibraryFolderLock::~TVynLibraryFolderLock() {
  if (fd_ >= 0)
    ::close(fd_); // the lock goes with the descriptor
}

bool VynWriteFileWhenChanged(const QString &fileName, const TUltraMemoryBlocks &bytes) {
  QFile old(fileName);
  if (old.open(QIODevice::ReadOnly) && old.size() == bytes.Size()) {
    // Mapped, so a large file costs no copy of its own.
    const uchar *held = bytes.Size() == 0 ? nullptr : old.map(0, bytes.Size());
    const bool same =
        bytes.Size() == 0 || (held && bytes.Equals(reinterpret_cast<const char *>(held), bytes.Size()));
    if (held)
      old.unmap(const_cast<uchar *>(held));
    if (same)
      return true;
  }
  old.close();
  return TUltraStream::WriteWholeFile(fileName, bytes);
}

bool VynWriteFileWhenChanged(const QString &fileName, const QByteArray &bytes) {
  TUltraMemoryBlocks blocks;
  blocks.Append(bytes);
  return VynWriteFileWhenChanged(fileName, blocks);
}

void VynRemoveHalfMadeLibrarySets(const QString &libraryPath) {
  const QByteArray folder = FolderName(libraryPath);
  const QByteArray parent = ParentOf(folder);
  const QByteArray prefix = BaseNameOf(folder) + kTag;
  ForEachEntry(parent, [&](const QByteArray &name) {
    if (name.size() != prefix.size() + kRandomChars || !name.startsWith(prefix))
      return;
    const QByteArray full = parent + '/' + name;
    const int fd = ::open(full.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return;
    // A save that still runs holds its set's lock; a killed one released it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      DebugTrace(QStringLiteral("Library: removed the half-made set %1").arg(QFile::decodeName(full)));
      RemoveSet(full);
    }
    ::close(fd);
  });
}

// ---- TVynLibrarySetSave ----

TVynLibrarySetSave::TVynLibrarySetSave(const QString &libraryPath)
    : libraryPath_(libraryPath), lock_(libraryPath) {
  if (!lock_.Held())
    return;
  VynRemoveHalfMadeLibrarySets(libraryPath_);
  QByteArray pattern = FolderName(libraryPath_) + kTag + QByteArray(kRandomChars, 'X');
  if (::mkdtemp(pattern.data()) == nullptr)
    return;
  folderFd_ = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd_ < 0 || ::flock(folderFd_, LOCK_EX) != 0) {
    ::rmdir(pattern.constData());
    return;
  }
  // The set takes the library folder's permissions (mkdtemp makes it 0700).
  struct stat live;
  if (::stat(FolderName(libraryPath_).constData(), &live) == 0)
    ::fchmod(folderFd_, live.st_mode & 07777);
  folder_ = QFile::decodeName(pattern) + QLatin1Char('/');
  if (!CarryOver()) {
    DebugTrace(QStringLiteral("Library: could not carry the library's files into a new set"));
    RemoveSet(pattern);
    folder_.clear();
  }
}

TVynLibrarySetSave::~TVynLibrarySetSave() {
  if (!folder_.isEmpty())
    RemoveSet(FolderName(folder_));
  if (folderFd_ >= 0)
    ::close(folderFd_);
}

void TVynLibrarySetSave::SetExchangeUnsupportedForTesting(bool unsupported) {
  exchangeUnsupportedForTesting = unsupported;
}

bool TVynLibrarySetSave::CarryOver() {
  const QByteArray live = FolderName(libraryPath_);
  const QByteArray fresh = FolderName(folder_);
  bool carried = true;
  ForEachEntry(live, [&](const QByteArray &name) {
    struct stat st;
    const QByteArray from = live + '/' + name;
    if (!Carried(name) || ::lstat(from.constData(), &st) != 0 || !S_ISREG(st.st_mode))
      return;
    const QByteArray to = fresh + '/' + name;
    // A link costs nothing, and every writer replaces a file instead of changing it, so the
    // old set keeps its bytes; a file system without links gets a copy.
    if (::link(from.constData(), to.constData()) != 0 &&
        !QFile::copy(QFile::decodeName(from), QFile::decodeName(to)))
      carried = false;
  });
  return carried;
}

bool TVynLibrarySetSave::Commit() {
  if (folder_.isEmpty())
    return false;
  const QByteArray live = FolderName(libraryPath_);
  const QByteArray fresh = FolderName(folder_);
  if (::fsync(folderFd_) != 0 && errno != EINVAL)
    return false;
  int exchanged = -1;
  if (exchangeUnsupportedForTesting)
    errno = EINVAL;
  else
    exchanged = ::renameat2(AT_FDCWD, fresh.constData(), AT_FDCWD, live.constData(),
                            RENAME_EXCHANGE);
  if (exchanged != 0) {
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
      return false;
    DebugTrace(QStringLiteral("Library: the file system cannot swap folders; the library files "
                              "are replaced one by one"));
    if (!RenameFilesOneByOne())
      return false;
  }
  SyncFolder(ParentOf(live));
  // The old set now stands under the fresh folder's name (or is what is left of the fresh
  // folder after the files went over one by one).
  RemoveSet(fresh);
  folder_.clear();
  return true;
}

bool TVynLibrarySetSave::RenameFilesOneByOne() {
  const QByteArray live = FolderName(libraryPath_);
  const QByteArray fresh = FolderName(folder_);
  bool moved = true;
  ForEachEntry(fresh, [&](const QByteArray &name) {
    if (moved && Carried(name))
      moved = ::rename((fresh + '/' + name).constData(), (live + '/' + name).constData()) == 0;
  });
  SyncFolder(live);
  return moved;
}
