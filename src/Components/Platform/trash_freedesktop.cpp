#include "Components/Platform/SpecialFolders.h"
#include "Components/Platform/Trash.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace Platform {

bool MoveToTrash(const QString &path, QString *error) {
  struct stat st;
  // lstat: a dangling symbolic link is still an entry that can be trashed.
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) {
    if (error)
      *error = QStringLiteral("No such file or folder");
    return false;
  }
  // Qt makes the home trash only inside an existing data folder; without one it has been
  // seen to "trash" into the current folder, so the folder is made first and the place
  // the file went to is checked.
  QDir().mkpath(DataHome());
  QFile file(path);
  if (!file.moveToTrash()) {
    if (error)
      *error = file.errorString();
    return false;
  }
  const QString trashed = file.fileName();
  if (QDir::isAbsolutePath(trashed) &&
      (trashed.contains(QLatin1String("/.Trash")) || trashed.contains(QLatin1String("/Trash/"))))
    return true;
  QFile::rename(trashed, path);
  if (error)
    *error = QStringLiteral("No usable trash folder");
  return false;
}

} // namespace Platform
