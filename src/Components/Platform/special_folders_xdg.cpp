/*
 * Resolves the XDG base folders and the user folders such as Music or Desktop. A base folder comes
 * from its environment variable when that is absolute, otherwise from a path under home. A user
 * folder comes from its entry in user-dirs.dirs under ConfigHome, otherwise from a fixed name
 * under home. None of the results is checked for existence.
 */
#include "Components/Platform/SpecialFolders.h"

#include <QDir>
#include <QFile>

namespace Platform {
namespace {

QString BaseFolder(const char *variable, const char *fallback) {
  const QString value = qEnvironmentVariable(variable);
  // XDG base directory rules: a relative value is ignored.
  if (!value.isEmpty() && QDir::isAbsolutePath(value))
    return QDir::cleanPath(value);
  // For example, XDG_CONFIG_HOME set to "cfg" is ignored and gives "/home/u/.config". The
  // home-based result is not cleaned.
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

struct FolderKey {
  const char *key;
  const char *fallback; // below the home folder
};

FolderKey KeyOf(UserFolder folder) {
  switch (folder) {
  case UserFolder::Desktop:
    return {"XDG_DESKTOP_DIR", "Desktop"};
  case UserFolder::Documents:
    return {"XDG_DOCUMENTS_DIR", "Documents"};
  case UserFolder::Download:
    return {"XDG_DOWNLOAD_DIR", "Downloads"};
  case UserFolder::Music:
    return {"XDG_MUSIC_DIR", "Music"};
  case UserFolder::Pictures:
    return {"XDG_PICTURES_DIR", "Pictures"};
  case UserFolder::Videos:
    return {"XDG_VIDEOS_DIR", "Videos"};
  case UserFolder::Templates:
    return {"XDG_TEMPLATES_DIR", "Templates"};
  case UserFolder::PublicShare:
    return {"XDG_PUBLICSHARE_DIR", "Public"};
  }
  // Only reached for a value outside the listed cases.
  return {"", ""};
}

// The value of one key of user-dirs.dirs: a double-quoted path that starts with "$HOME"
// or "/"; anything else is not a usable entry.
QString ReadUserDirsEntry(const QString &key) {
  QFile file(ConfigHome() + QStringLiteral("/user-dirs.dirs"));
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  const QString home = QDir::homePath();
  while (!file.atEnd()) {
    // The first line carrying the key decides. A malformed value there gives an empty result
    // instead of searching further.
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (!line.startsWith(key + QLatin1Char('=')))
      continue;
    QString value = line.mid(key.size() + 1);
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) ||
        !value.endsWith(QLatin1Char('"')))
      return QString();
    value = value.mid(1, value.size() - 2);
    QString unescaped;
    // A backslash is dropped and the next character is kept as is, so "a\"b" becomes a"b. A lone
    // trailing backslash stays.
    for (qsizetype i = 0; i < value.size(); ++i) {
      if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
        ++i;
      unescaped += value[i];
    }
    if (unescaped.startsWith(QLatin1String("$HOME")))
      unescaped = home + unescaped.mid(5);
    else if (!unescaped.startsWith(QLatin1Char('/')))
      return QString();
    // Cleaning removes a trailing slash and dot segments: "$HOME/Videos/" gives "/home/u/Videos".
    return QDir::cleanPath(unescaped);
  }
  return QString();
}

} // namespace

QString ConfigHome() {
  return BaseFolder("XDG_CONFIG_HOME", ".config");
}
QString DataHome() {
  return BaseFolder("XDG_DATA_HOME", ".local/share");
}
QString CacheHome() {
  return BaseFolder("XDG_CACHE_HOME", ".cache");
}

QString UserFolderPath(UserFolder folder) {
  const FolderKey key = KeyOf(folder);
  // An empty result, whether from a missing file, a missing key or a malformed entry, falls back
  // to the name under home.
  QString entry = ReadUserDirsEntry(QLatin1String(key.key));
  if (!entry.isEmpty())
    return entry;
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(key.fallback);
}

} // namespace Platform
