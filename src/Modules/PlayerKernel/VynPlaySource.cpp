#include "Modules/PlayerKernel/VynPlaySource.h"

#include <QFile>
#include <sys/stat.h>

namespace {

bool StartsWithAny(const QString &text, std::initializer_list<QLatin1StringView> prefixes) {
  for (QLatin1StringView prefix : prefixes)
    if (text.startsWith(prefix, Qt::CaseInsensitive))
      return true;
  return false;
}

// stat follows links, so a link to a song counts; pipes, devices and folders do not, since
// the player would block on them or list them as a playlist.
bool IsRegularFile(const QString &path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Exists(const QString &path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

QString VynPartialFileName(const QString &fileName) {
  return fileName + QStringLiteral(".down");
}

TVynPlaySourceKind VynPlaySourceOf(const QString &fileName) {
  // A NUL would cut the name short on its way to the system and to the player.
  if (fileName.isEmpty() || fileName.contains(QChar(0)))
    return TVynPlaySourceKind::None;
  if (StartsWithAny(fileName, {QLatin1StringView("rtsp://"), QLatin1StringView("mms://")}))
    return TVynPlaySourceKind::StreamLink;
  if (!fileName.startsWith(u'/'))
    return TVynPlaySourceKind::None;
  if (IsRegularFile(fileName))
    return TVynPlaySourceKind::LocalFile;
  if (!Exists(fileName) && IsRegularFile(VynPartialFileName(fileName)))
    return TVynPlaySourceKind::CacheStream;
  return TVynPlaySourceKind::None;
}

bool VynIsCachedUrl(const QString &fileName) {
  return StartsWithAny(fileName, {QLatin1StringView("http://"), QLatin1StringView("https://"),
                                  QLatin1StringView("ftp://"), QLatin1StringView("www.")});
}
