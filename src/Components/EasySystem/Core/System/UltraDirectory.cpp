/*
 * Lists the files of a folder tree whose extension is in a filter, deletes and lists folders
 * through the folder walk, and answers the user's special folders. SetDirectory stores the folder
 * with a final slash, clears Files and calls Rescan, which starts ScanFolder at that folder.
 * ScanFolder recurses depth first and appends each match to Files. Every folder name handed out
 * passes through WithSlash, so an empty answer stays empty.
 */
#include "Components/EasySystem/Core/System/UltraDirectory.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/Platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty path stays empty rather than becoming "/", so a folder with no counterpart keeps
// answering "".
QString WithSlash(const QString &path) {
  if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
    return path;
  return path + QLatin1Char('/');
}

// The last dot and everything after it, upper-cased: "song.tar.mp3" gives ".MP3". A name without a
// dot gives "", which ScanFolder never lists.
QString UpperExtension(const QString &name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toUpper();
}

} // namespace

void TUltraDirectory::SetDirectory(const QString &Value) {
  Files.clear();
  Directory_ = WithSlash(Value);
  if (!Directory_.isEmpty())
    Rescan();
}

void TUltraDirectory::SetExtFilter(const QString &Value) {
  ExtFilter_ = Value.toUpper();
}

// Appends to Files without clearing them; only SetDirectory starts a fresh list.
void TUltraDirectory::Rescan() {
  ScanFolder(Directory_);
}

void TUltraDirectory::ScanFolder(const QString &Path) {
  QList<TUltraSearchRec> entries;
  if (Path.isEmpty() || !UltraReadFolder(Path, entries))
    return;
  // ".MP3;.WMA;" splits into ".MP3" and ".WMA"; the trailing ";" yields no empty entry.
  const QStringList filter = ExtFilter_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (const TUltraSearchRec &e : entries) {
    if (e.Kind == TUltraSearchRec::skFolder) {
      // Subfolder paths are built with a final "/" so entry names can be appended directly.
      ScanFolder(Path + e.Name + QLatin1Char('/'));
    } else if (e.Kind == TUltraSearchRec::skFile) {
      const QString ext = UpperExtension(e.Name);
      if (!ext.isEmpty() && filter.contains(ext))
        Files.append(Path + e.Name);
    }
  }
}

bool TUltraDirectory::DeleteTree(const QString &Path) {
  return DeleteTreeEx(Path, false, {});
}

bool TUltraDirectory::DeleteTreeEx(const QString &Path, bool StopOnError,
                                   const TUltraDeleteTreeCallback &Callback) {
  return UltraDeleteFolderTree(Path, StopOnError, Callback);
}

void TUltraDirectory::ListNames(const QString &Path, QStringList *List) {
  if (!List)
    throw EUltraException("ListNames needs a list");
  QList<TUltraSearchRec> entries;
  // A folder that cannot be read adds nothing, since UltraReadFolder clears the entries first and
  // its result is not checked.
  UltraReadFolder(Path, entries);
  for (const TUltraSearchRec &e : entries)
    List->append(e.Name);
}

QString TUltraDirectories::CurrentDirectory() {
  return WithSlash(QDir::currentPath());
}

QString TUltraDirectories::TempPath() {
  return WithSlash(QDir::tempPath());
}

QString TUltraDirectories::GetShellFolder(int Index) {
  using Platform::UserFolder;
  switch (Index) {
  case 0:
    return WithSlash(Platform::DataHome());
  case 1:
    return WithSlash(Platform::CacheHome());
  case 3:
    return WithSlash(Platform::UserFolderPath(UserFolder::Desktop));
  case 5:
    return WithSlash(Platform::DataHome() + QStringLiteral("/fonts"));
  case 8:
    return WithSlash(Platform::UserFolderPath(UserFolder::Documents));
  case 9:
  case 12:
    return WithSlash(Platform::DataHome() + QStringLiteral("/applications"));
  case 13:
    return WithSlash(Platform::ConfigHome() + QStringLiteral("/autostart"));
  case 14:
    return WithSlash(Platform::UserFolderPath(UserFolder::Templates));
  default:
    return QString();
  }
}

QString TUltraDirectories::MyMusic() {
  return WithSlash(Platform::UserFolderPath(Platform::UserFolder::Music));
}
