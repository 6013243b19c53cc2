#include "Components/EasySystem/Core/System/UltraFolderWalk.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ReadOnlyFor(const struct stat &st) {
  if (st.st_uid == ::geteuid())
    return !(st.st_mode & S_IWUSR);
  if (st.st_gid == ::getegid())
    return !(st.st_mode & S_IWGRP);
  return !(st.st_mode & S_IWOTH);
}

TUltraSearchRec EntryOf(const QString &folder, const QString &name) {
  TUltraSearchRec rec;
  rec.Name = name;
  const QByteArray full = QFile::encodeName(folder + name);
  struct stat st;
  if (::lstat(full.constData(), &st) != 0) {
    rec.Kind = TUltraSearchRec::skSpecial;
    return rec;
  }
  if (S_ISLNK(st.st_mode)) {
    rec.Link = true;
    struct stat target;
    // A link to a regular file counts as that file; links to folders are never followed.
    if (::stat(full.constData(), &target) == 0 && S_ISREG(target.st_mode)) {
      st = target;
    } else {
      rec.Kind = TUltraSearchRec::skLink;
      rec.Attr = faArchive | (name.startsWith(QLatin1Char('.')) ? faHidden : 0);
      return rec;
    }
  }
  if (S_ISREG(st.st_mode)) {
    rec.Kind = TUltraSearchRec::skFile;
    rec.Attr = faArchive;
    rec.Size = static_cast<qint64>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    rec.Kind = TUltraSearchRec::skFolder;
    rec.Attr = faDirectory;
  } else {
    rec.Kind = TUltraSearchRec::skSpecial;
    return rec;
  }
  if (name.startsWith(QLatin1Char('.')))
    rec.Attr |= faHidden;
  if (ReadOnlyFor(st))
    rec.Attr |= faReadOnly;
  rec.Time = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
  return rec;
}

// A folder without write or search permission for its owner cannot be emptied; the
// permission is given back the way a read-only attribute would be cleared.
void MakeOwnerWritable(const QByteArray &path, const struct stat &st) {
  const mode_t wanted = st.st_mode | S_IRWXU;
  if (wanted != st.st_mode)
    ::chmod(path.constData(), wanted & 07777);
}

bool DeleteFolder(const QString &folder, bool stopOnError,
                  const TUltraDeleteTreeCallback &callback) {
  const QByteArray name = QFile::encodeName(folder);
  struct stat st;
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  MakeOwnerWritable(name, st);
  QList<TUltraSearchRec> entries;
  if (!UltraReadFolder(folder, entries))
    return false;
  bool ok = true;
  for (const TUltraSearchRec &e : entries) {
    const QString full = folder + QLatin1Char('/') + e.Name;
    bool entryOk;
    if (e.Kind == TUltraSearchRec::skFolder) {
      entryOk = DeleteFolder(full, stopOnError, callback);
    } else if (e.Kind == TUltraSearchRec::skSpecial) {
      entryOk = false; // pipes, sockets and devices are left where they are
    } else {
      entryOk = callback ? callback(full, e.Attr) : true;
      if (entryOk)
        entryOk = ::unlink(QFile::encodeName(full).constData()) == 0;
    }
    if (!entryOk) {
      ok = false;
      if (stopOnError)
        break;
    }
  }
  return ok && ::rmdir(name.constData()) == 0;
}

} // namespace

bool UltraDeleteFolderTree(const QString &Folder, bool StopOnError,
                           const TUltraDeleteTreeCallback &Callback) {
  QString folder = Folder;
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
    folder.chop(1);
  if (folder.isEmpty() || folder == QLatin1String("/"))
    return false;
  return DeleteFolder(folder, StopOnError, Callback);
}

namespace {

// The names of a folder's entries (without "." and ".."), sorted, each with the kind its
// listing tells (DT_UNKNOWN for a name that is not the text of its bytes: it names no file);
// false when the folder cannot be read. Folder ends with "/" or is empty.
bool ReadNames(const QString &folder, QList<std::pair<QString, unsigned char>> &names) {
  DIR *dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder));
  if (!dir)
    return false;
  while (dirent *e = ::readdir(dir)) {
    const QString name = QFile::decodeName(e->d_name);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
      continue;
    const bool ascii = std::all_of(e->d_name, e->d_name + std::strlen(e->d_name),
                                   [](char c) { return (c & 0x80) == 0; });
    names.append({name, ascii || QFile::encodeName(name) == e->d_name ? e->d_type : DT_UNKNOWN});
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  return true;
}

QString FolderWithSlash(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) || folder.isEmpty() ? folder : folder + QLatin1Char('/');
}

} // namespace

bool UltraReadFolder(const QString &Folder, QList<TUltraSearchRec> &Entries) {
  Entries.clear();
  const QString folder = FolderWithSlash(Folder);
  QList<std::pair<QString, unsigned char>> names;
  if (!ReadNames(folder, names))
    return false;
  for (const auto &[name, type] : names)
    Entries.append(EntryOf(folder, name));
  return true;
}

bool UltraReadFolderKinds(const QString &Folder, QList<TUltraSearchRec> &Entries) {
  Entries.clear();
  const QString folder = FolderWithSlash(Folder);
  QList<std::pair<QString, unsigned char>> names;
  if (!ReadNames(folder, names))
    return false;
  for (const auto &[name, type] : names) {
    TUltraSearchRec rec;
    rec.Name = name;
    switch (type) {
    case DT_REG:
      rec.Kind = TUltraSearchRec::skFile;
      break;
    case DT_DIR:
      rec.Kind = TUltraSearchRec::skFolder;
      break;
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      rec.Kind = TUltraSearchRec::skSpecial;
      break;
    default: // a link, or a kind the listing does not tell
      rec = EntryOf(folder, name);
      rec.Attr = 0;
      rec.Size = 0;
      rec.Time = QDateTime();
    }
    Entries.append(std::move(rec));
  }
  return true;
}
