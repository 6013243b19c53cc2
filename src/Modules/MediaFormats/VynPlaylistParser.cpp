/*
 * Reads a playlist file into a list of resolved entries. VynLoadPlaylistFile reads the whole file,
 * refusing one over 16 MiB, and picks a reader kind from the extension's format-table entry or
 * else from the sniffed head bytes. It then decodes the text and lets VynParsePlaylist dispatch to
 * the line, PLS or XML reader. Those readers return entries as written, and
 * VynResolvePlaylistEntry turns each one into a full path against the playlist's folder.
 */
#include "Modules/MediaFormats/VynPlaylistParser.h"

#include "Modules/MediaFormats/VynContentSniffer.h"
#include "Modules/MediaFormats/VynFormatTable.h"
#include "Modules/MediaFormats/VynTextDecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// Playlists are small; a bigger file is not one.
constexpr qint64 kMaxPlaylistBytes = 16 * 1024 * 1024;

// CRLF comes first in the alternation, so a Windows line ending counts as one break rather than an
// extra empty line.
QStringList Lines(const QString &text) {
  static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
  return text.split(kBreak);
}

QStringList ParseLineList(const QString &text, bool realMetafile) {
  QStringList entries;
  for (const QString &raw : Lines(text)) {
    const QString line = raw.trimmed();
    // Lines starting with '#' are skipped, which covers M3U directives such as #EXTINF as well as
    // comments.
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    // Only RAM metafiles treat "--stop--" as the end of the list; an M3U keeps reading past such a
    // line.
    if (realMetafile && line == QLatin1String("--stop--"))
      break;
    entries.append(line);
  }
  return entries;
}

QStringList ParsePls(const QString &text) {
  QMap<qint64, QString> byNumber; // later keys of the same number win
  for (const QString &raw : Lines(text)) {
    const QString line = raw.trimmed();
    const qsizetype eq = line.indexOf('=');
    // Rejects lines without "=" (index -1) and "file=" with no number; for "File3=a.mp3" eq is 5
    // and mid(4, 1) gives "3".
    if (eq <= 4 || !line.startsWith(QLatin1String("file"), Qt::CaseInsensitive))
      continue;
    bool ok = false;
    // A key such as "FileX" fails the conversion and is skipped.
    const qint64 number = line.mid(4, eq - 4).trimmed().toLongLong(&ok);
    const QString value = line.mid(eq + 1).trimmed();
    if (ok && !value.isEmpty())
      byNumber.insert(number, value);
  }
  // QMap yields values in ascending key order, so entries come out by number, not by line order:
  // File2 before File10.
  return byNumber.values();
}

// Matches the attribute name in any case and returns the first match, trimmed.
QString Attribute(const QXmlStreamAttributes &attributes, QLatin1String name) {
  for (const QXmlStreamAttribute &attribute : attributes)
    if (attribute.name().compare(name, Qt::CaseInsensitive) == 0)
      return attribute.value().toString().trimmed();
  return {};
}

// WPL (<media src>) and ASX (<ref href>, element names in any case). What was read before
// a syntax error is kept, as ASX files are often not well-formed.
QStringList ParseXml(const QString &text) {
  // ASX writers leave the "&" of URL queries unescaped; read it as the character it means.
  static const QRegularExpression kBareAmpersand(
      QStringLiteral("&(?!(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#[xX][0-9A-Fa-f]+);)"));
  QStringList entries;
  // The lookahead keeps "&" that begins a named, decimal or hex reference; "x=1&y=2" becomes
  // "x=1&amp;y=2" because "y=2" has no ";".
  QXmlStreamReader reader(QString(text).replace(kBareAmpersand, QStringLiteral("&amp;")));
  // atEnd also turns true after a syntax error, so the entries collected so far are returned.
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    const QStringView name = reader.name();
    QString value;
    if (name.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0)
      value = Attribute(reader.attributes(), QLatin1String("src"));
    else if (name.compare(QLatin1String("ref"), Qt::CaseInsensitive) == 0)
      value = Attribute(reader.attributes(), QLatin1String("href"));
    // Other elements, and media or ref elements without the attribute, add nothing.
    if (!value.isEmpty())
      entries.append(value);
  }
  return entries;
}

bool HasScheme(const QString &entry) {
  static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
  return kScheme.match(entry).hasMatch();
}

} // namespace

TVynPlaylistKind VynPlaylistKindOf(const QString &fileName, const QByteArray &head) {
  int index = VynFormatIndexOfFile(fileName);
  const TVynFormatInfo *info = VynFormatInfo(index);
  // The extension decides only when the table marks its format as a playlist; otherwise the head
  // bytes do.
  if (!info || !info->Playlist)
    index = VynSniffContent(head).FormatIndex;
  switch (index) {
  case mafM3U:
    return TVynPlaylistKind::M3U;
  case mafPLS:
    return TVynPlaylistKind::Pls;
  case mafWPL:
    return TVynPlaylistKind::Xml;
  case mafRAM:
  case mafRMM:
    return TVynPlaylistKind::Ram;
  default:
    return TVynPlaylistKind::None;
  }
}

QStringList VynParsePlaylist(const QString &text, TVynPlaylistKind kind) {
  switch (kind) {
  case TVynPlaylistKind::M3U:
    return ParseLineList(text, false);
  case TVynPlaylistKind::Ram:
    return ParseLineList(text, true);
  case TVynPlaylistKind::Pls:
    return ParsePls(text);
  case TVynPlaylistKind::Xml:
    return ParseXml(text);
  // An unknown kind yields an empty list.
  case TVynPlaylistKind::None:
    break;
  }
  return {};
}

QString VynResolvePlaylistEntry(const QString &entry, const QString &folder) {
  QString path = entry.trimmed();
  if (path.isEmpty())
    return path;
  if (HasScheme(path)) {
    // Non-file URLs are returned unchanged.
    if (!path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
      return path;
    QUrl url(path);
    // "localhost" names this machine, as an empty host does.
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
      url.setHost(QString());
    const QString local = url.toLocalFile();
    // When QUrl yields no local path, the entry is returned as written.
    return local.isEmpty() ? path : QDir::cleanPath(local);
  }
  // Backslashes become slashes before the absolute-path tests, so "C:\x" matches the drive
  // pattern.
  path.replace('\\', '/');
  // A Windows drive path names no file here; it is kept as written, not joined.
  static const QRegularExpression kDrive(QStringLiteral("^[A-Za-z]:/"));
  if (path.startsWith('/') || kDrive.match(path).hasMatch())
    return QDir::cleanPath(path);
  // A relative entry is joined and cleaned: folder "/music" with "..\a.mp3" gives "/a.mp3".
  return QDir::cleanPath(folder + '/' + path);
}

bool VynLoadPlaylistFile(const QString &fileName, QStringList &entries) {
  // Cleared first, so a false return leaves the list empty.
  entries.clear();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPlaylistBytes)
    return false;
  const QByteArray bytes = file.readAll();
  // Only the first VynSniffWindow bytes are offered for sniffing.
  const TVynPlaylistKind kind = VynPlaylistKindOf(fileName, bytes.left(VynSniffWindow));
  if (kind == TVynPlaylistKind::None)
    return false;
  const QString folder = QFileInfo(fileName).absolutePath();
  for (const QString &entry : VynParsePlaylist(VynDecodeText(bytes), kind)) {
    const QString path = VynResolvePlaylistEntry(entry, folder);
    // An entry that is empty after trimming resolves to empty and is dropped.
    if (!path.isEmpty())
      entries.append(path);
  }
  return true;
}
