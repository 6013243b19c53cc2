/*
 * Maps shell requests onto the desktop platform layer and a folder listing. RunProgram sends web
 * and mail addresses to the default handler and starts only absolute executable files. FindFiles
 * reads one folder, or breadth first its whole subtree, through UltraReadFolder, and filters each
 * entry by name and by one of five attribute rules. Deleting without the trash is done here: a
 * file is unlinked and a folder tree is removed. File-manager views and the autostart entry go
 * straight to Platform calls.
 */
#include "Components/EasySystem/Core/System/UltraShell.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/Autostart.h"
#include "Components/Platform/DesktopLauncher.h"
#include "Components/Platform/Trash.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both catch-all masks are answered without a wildcard test, so "*.*" also takes names that have
// no dot.
bool NameMatches(const QString &pattern, const QString &name) {
  if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
    return true;
  return TUltraText::WildcardMatch(pattern, name, 1);
}

// Mode 4 with no Filter set matches nothing, and an unknown mode matches nothing either.
bool AttributesMatch(int mode, int attr, int entryAttr, const TUltraFindFilter &filter,
                     const TUltraSearchRec &entry) {
  switch (mode) {
  case 0:
    return (entryAttr & attr) != 0;
  case 1:
    return entryAttr == attr;
  case 2:
    return (entryAttr & attr) == attr;
  case 3:
    return (entryAttr & ~attr) == 0;
  case 4:
    return filter && filter(attr, entry);
  default:
    return false;
  }
}

} // namespace

bool RunProgram(const QString &FileName, const QStringList &Params, const QString &Verb,
                int ShowCmd) {
  Q_UNUSED(Verb);
  Q_UNUSED(ShowCmd);
  if (FileName.isEmpty())
    return false;
  const QUrl url(FileName, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
      scheme == QLatin1String("mailto"))
    return Platform::OpenUrl(FileName);
  const QFileInfo info(FileName);
  // A relative path, a folder or a file that cannot be executed is refused, so documents are never
  // opened through here.
  if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
    return false;
  return Platform::StartProgram(info.absoluteFilePath(), Params);
}

bool FindFiles(const QString &Mask, int Attr, QStringList *List, int MatchMode, int Options,
               const QString &FolderMask, const TUltraFindFilter &Filter) {
  if (!List)
    throw EUltraException("FindFiles needs a list");
  const qsizetype slash = Mask.lastIndexOf(QLatin1Char('/'));
  const QString pattern = Mask.mid(slash + 1);
  const QString start = Mask.left(slash + 1);
  // Example: Attr 0x3F becomes 0x27, so excluded is 0x18 and folders never reach the result; Attr
  // 0x12 keeps folders and hidden entries and excludes only the system and volume bits.
  if (Attr == faAnyFile)
    Attr = faReadOnly | faHidden | faSysFile | faArchive;
  // Like the platform's find: folders, hidden and system entries only when asked for.
  const int excluded = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);

  QStringList folders{start};
  QList<TUltraSearchRec> entries;
  if (Options & 2) {
    // The list grows while it is walked by index, so subfolders found later are read in turn;
    // links to folders are not followed, which keeps a looped tree finite.
    for (qsizetype i = 0; i < folders.size(); ++i) {
      if (!UltraReadFolder(folders[i], entries))
        continue;
      for (const TUltraSearchRec &e : entries)
        if (e.Kind == TUltraSearchRec::skFolder)
          folders.append(folders[i] + e.Name + QLatin1Char('/'));
    }
  }
  for (const QString &folder : folders) {
    // FolderMask is tested against the full "/"-terminated folder path, not against the folder's
    // last name.
    if ((Options & 4) && !TUltraText::WildcardMatch(FolderMask, folder, 1))
      continue;
    if (!UltraReadFolder(folder, entries))
      continue;
    for (const TUltraSearchRec &e : entries) {
      if (e.Kind == TUltraSearchRec::skSpecial || e.Kind == TUltraSearchRec::skLink)
        continue;
      if ((e.Attr & excluded) || !NameMatches(pattern, e.Name))
        continue;
      if (AttributesMatch(MatchMode, Attr, e.Attr, Filter, e))
        List->append((Options & 1) ? folder + e.Name : e.Name);
    }
  }
  return true;
}

bool TUltraShell::DeleteToRecycleBin(QObject *Wnd, const QString &Path, int Options) {
  Q_UNUSED(Wnd);
  struct stat st;
  // lstat does not follow a link, so a link to a folder is unlinked itself; the tree it points to
  // is not removed.
  if (Path.isEmpty() || ::lstat(QFile::encodeName(Path).constData(), &st) != 0)
    return false;
  if (Options & 2)
    return Platform::MoveToTrash(Path);
  if (S_ISDIR(st.st_mode))
    return UltraDeleteFolderTree(Path, false, {});
  return ::unlink(QFile::encodeName(Path).constData()) == 0;
}

bool TUltraShell::ExploreFolder(const QString &Folder, QObject *Wnd) {
  Q_UNUSED(Wnd);
  return Platform::OpenFolder(Folder);
}

bool TUltraShell::ShowInExplorer(const QString &FileName, QObject *Wnd) {
  Q_UNUSED(Wnd);
  return Platform::ShowInFolder(FileName);
}

bool TUltraShell::IsAutorun(const QString &ValueName, const QString &ExeName,
                            const QString &Params) {
  Q_UNUSED(Params);
  const QStringList command = Platform::AutostartEntryCommand(ValueName);
  // Only the first word of the entry's command is compared; Params is not checked.
  return !command.isEmpty() && command.first() == ExeName;
}

bool TUltraShell::SetAutorun(const QString &ValueName, const QString &ExeName, bool Enabled,
                             const QString &Params) {
  if (!Enabled)
    return Platform::RemoveAutostartEntry(ValueName);
  // Success needs both the write and a fresh look that finds the entry.
  return Platform::WriteAutostartEntry(ValueName, ExeName,
                                       Params.split(QLatin1Char(' '), Qt::SkipEmptyParts)) &&
         Platform::AutostartEntryExists(ValueName);
}
