/*
 * Reads the INI picture manifest and later checks the files made from it. For each section,
 * ReadEntry validates it into a TArtEntry and returns the first reason it fails. ArtPath must also
 * keep both its output path and its Source inside their folders before the entry joins Entries;
 * otherwise "[section]: reason" goes to Errors. CheckArtFile reopens each output with a
 * fixed-format reader and compares its size. For BMPs it also reads the raw header, and for keyed
 * bitmaps the key pixel. The encoding an entry derives from its kind and suffix decides both the
 * suffix ReadEntry demands and the checks CheckArtFile runs.
 */
#include "artgen/ArtManifest.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>

namespace {

struct TKindName {
  const char *Name;
  TArtKind Kind;
};

// Matched exactly and case-sensitively, so "stripn" or "PNG" is an unknown kind.
constexpr TKindName kKinds[] = {
    {"png", TArtKind::akPng},           {"bmp32", TArtKind::akBmp32},
    {"keyedbmp", TArtKind::akKeyedBmp}, {"strip5", TArtKind::akStrip5},
    {"stripN", TArtKind::akStripN},     {"list", TArtKind::akList},
};

bool ParseSize(const QString &text, QSize &size) {
  // Up to four digits a side with optional spaces, so "16 x 16" reads as 16x16; a zero side is
  // refused by the isEmpty test below.
  static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,4})\\s*x\\s*(\\d{1,4})\\s*$"));
  const QRegularExpressionMatch match = form.match(text);
  if (!match.hasMatch())
    return false;
  size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
  return !size.isEmpty();
}

bool ParseColour(const QString &text, QRgb &colour) {
  static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
  if (!form.match(text.trimmed()).hasMatch())
    return false;
  // The alpha is forced to 0xFF, so "#FF00FF" becomes 0xFFFF00FF and compares equal to the opaque
  // pixels QImage::pixel returns for a 24-bit file.
  colour = 0xFF000000u | text.trimmed().mid(1).toUInt(nullptr, 16);
  return true;
}

bool ParseBox(const QString &text, QRect &box) {
  const QStringList parts = text.split(',');
  if (parts.size() != 4)
    return false;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts.at(i).trimmed().toInt(&ok);
    if (!ok)
      return false;
  }
  box = QRect(values[0], values[1], values[2], values[3]);
  // The values are x, y, width and height, so a zero or negative width or height is refused.
  return !box.isEmpty();
}

// Reads one section; the reason it cannot be used otherwise.
QString ReadEntry(const TUltraIniFile &ini, const QString &section, TArtEntry &entry) {
  // Values are trimmed here; Label below is read untrimmed, so spaces around a label are kept.
  const auto value = [&](const char *key) {
    return ini.ReadString(section, QString::fromLatin1(key), QString()).trimmed();
  };
  entry.Output = section;
  entry.Source = value("Source");
  if (entry.Source.isEmpty())
    return QStringLiteral("no Source");
  if (!ParseSize(value("Size"), entry.Size))
    return QStringLiteral("Size is not WIDTHxHEIGHT");
  const QString kind = value("Kind");
  const auto found = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const TKindName &k) {
    return kind == QLatin1String(k.Name);
  });
  if (found == std::end(kKinds))
    return QStringLiteral("unknown Kind \"%1\"").arg(kind);
  entry.Kind = found->Kind;
  const QString key = value("Key");
  entry.HasKey = !key.isEmpty();
  if (entry.HasKey && !ParseColour(key, entry.Key))
    return QStringLiteral("Key is not #RRGGBB");
  if (entry.Kind == TArtKind::akKeyedBmp && !entry.HasKey)
    return QStringLiteral("a keyed bitmap needs a Key");

  // Encoding() must come after Output, Kind and HasKey are set, since strip kinds take it from the
  // suffix: a strip5 named "a.png" must end in png, "a.bmp" in bmp.
  const QString suffix = QFileInfo(section).suffix().toLower();
  const bool bmpFile = entry.Encoding() != TArtEncoding::aePng;
  if (suffix != (bmpFile ? QLatin1String("bmp") : QLatin1String("png")))
    return QStringLiteral("the file's suffix does not match its kind");

  // The single-picture kinds keep Frames at 1; a missing or non-numeric Frames reads as 0 and is
  // refused below.
  if (entry.Kind == TArtKind::akStrip5)
    entry.Frames = 5;
  else if (entry.Kind == TArtKind::akStripN || entry.Kind == TArtKind::akList)
    entry.Frames = value("Frames").toInt();
  if (entry.Frames < 1)
    return QStringLiteral("Frames must be 1 or more");
  // A stripN stacks its frames vertically, so its height must divide: 16x48 with Frames=3 gives
  // 16-pixel-high frames, while 16x50 is refused.
  const int across = entry.Kind == TArtKind::akStripN ? entry.Size.height() : entry.Size.width();
  if (across % entry.Frames != 0)
    return QStringLiteral("the size does not divide into %1 frames").arg(entry.Frames);

  const QString labels = ini.ReadString(section, QStringLiteral("Label"), QString());
  if (!labels.isEmpty())
    entry.Labels = labels.split('|');
  // One label is drawn on every frame; several must match the frame count, so "A|B" with Frames=3
  // is refused.
  if (entry.Labels.size() > 1 && entry.Labels.size() != entry.Frames)
    return QStringLiteral("%1 labels for %2 frames").arg(entry.Labels.size()).arg(entry.Frames);
  const QString labelColour = value("LabelColor");
  QRgb colour = 0;
  if (!labelColour.isEmpty()) {
    if (!ParseColour(labelColour, colour))
      return QStringLiteral("LabelColor is not #RRGGBB");
    entry.LabelColor = QColor::fromRgb(colour);
  }
  const QString box = value("LabelBox");
  if (!box.isEmpty() && !ParseBox(box, entry.LabelBox))
    return QStringLiteral("LabelBox is not x,y,w,h");
  return QString();
}

QString SizeText(const QSize &size) {
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The BMP header's bits per pixel, compression and alpha mask (0 when it has none).
struct TBmpHeader {
  int BitCount = 0;
  quint32 Compression = 0;
  quint32 AlphaMask = 0;
};

TBmpHeader ReadBmpHeader(const QString &fileName) {
  QFile file(fileName);
  TBmpHeader header;
  if (!file.open(QIODevice::ReadOnly))
    return header;
  // 70 bytes cover the 14-byte file header and the info header up to the alpha mask at offset 66;
  // 34 bytes are the least that reach the compression field.
  const QByteArray bytes = file.read(70);
  if (bytes.size() < 34 || !bytes.startsWith("BM"))
    return header;
  const char *p = bytes.constData();
  const quint32 infoSize = qFromLittleEndian<quint32>(p + 14);
  header.BitCount = qFromLittleEndian<quint16>(p + 28);
  header.Compression = qFromLittleEndian<quint32>(p + 30);
  // Only a V4 or larger info header (108 bytes or more) holds an alpha mask. On any failure the
  // fields stay 0, so the bit-count checks of CheckArtFile reject the file.
  if (infoSize >= 108 && bytes.size() >= 70)
    header.AlphaMask = qFromLittleEndian<quint32>(p + 66);
  return header;
}

} // namespace

TArtEncoding TArtEntry::Encoding() const {
  switch (Kind) {
  case TArtKind::akPng:
    return TArtEncoding::aePng;
  case TArtKind::akBmp32:
    return TArtEncoding::aeBmp32;
  case TArtKind::akKeyedBmp:
    return TArtEncoding::aeKeyedBmp;
  default:
    // strip5, stripN and list take their encoding from the output suffix, then from whether a Key
    // was given.
    if (QFileInfo(Output).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
      return TArtEncoding::aePng;
    return HasKey ? TArtEncoding::aeKeyedBmp : TArtEncoding::aeBmp32;
  }
}

QList<QRect> TArtEntry::FrameRects() const {
  QList<QRect> rects;
  const bool vertical = Kind == TArtKind::akStripN;
  // The division is exact because ReadEntry has checked that the frame count divides the size.
  const int width = vertical ? Size.width() : Size.width() / Frames;
  const int height = vertical ? Size.height() / Frames : Size.height();
  for (int i = 0; i < Frames; ++i)
    rects << QRect(vertical ? 0 : i * width, vertical ? i * height : 0, width, height);
  return rects;
}

QString ArtPath(const QString &Folder, const QString &RelativePath) {
  const std::optional<QString> path = SafeJoinPath(Folder, RelativePath.split('/'));
  return path ? *path : QString();
}

TArtManifest ReadArtManifest(const QString &FileName) {
  TArtManifest manifest;
  // Folder is set even when the file is missing, so callers always get a usable folder.
  manifest.Folder = QFileInfo(FileName).absolutePath() + '/';
  if (!TUltraSysUtils::FileExists(FileName)) {
    manifest.Errors << QStringLiteral("%1: no such manifest").arg(FileName);
    return manifest;
  }
  const TUltraIniFile ini(FileName);
  for (const QString &section : ini.ReadSections()) {
    TArtEntry entry;
    QString error = ReadEntry(ini, section, entry);
    // Joining the section with "/" gives an empty path when the section would climb out of the
    // images folder, as with "../x.bmp".
    if (error.isEmpty() && ArtPath(QStringLiteral("/"), section).isEmpty())
      error = QStringLiteral("the file's path leaves the images folder");
    if (error.isEmpty() && ArtPath(manifest.Folder, entry.Source).isEmpty())
      error = QStringLiteral("Source leaves the manifest's folder");
    if (error.isEmpty())
      manifest.Entries << entry;
    else
      manifest.Errors << QStringLiteral("[%1]: %2").arg(section, error);
  }
  return manifest;
}

QStringList CheckArtFile(const TArtEntry &Entry, const QString &OutputFolder) {
  const QString path = ArtPath(OutputFolder, Entry.Output);
  const auto problem = [&](const QString &what) {
    return QStringList{QStringLiteral("%1: %2").arg(Entry.Output, what)};
  };
  if (path.isEmpty() || !TUltraSysUtils::FileExists(path))
    return problem(QStringLiteral("missing"));
  const TArtEncoding encoding = Entry.Encoding();
  // Auto-detection is off, so a PNG saved under a .bmp name fails to read instead of passing.
  QImageReader reader(path, encoding == TArtEncoding::aePng ? "png" : "bmp");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  if (image.isNull())
    return problem(QStringLiteral("does not read: %1").arg(reader.errorString()));
  if (image.size() != Entry.Size)
    return problem(
        QStringLiteral("is %1, not %2").arg(SizeText(image.size()), SizeText(Entry.Size)));
  switch (encoding) {
  case TArtEncoding::aePng:
    if (!image.hasAlphaChannel())
      return problem(QStringLiteral("is a PNG without alpha"));
    break;
  case TArtEncoding::aeBmp32: {
    const TBmpHeader header = ReadBmpHeader(path);
    if (header.BitCount != 32 || header.AlphaMask != 0xFF000000u || !image.hasAlphaChannel())
      return problem(QStringLiteral("is not a 32-bit BMP with alpha"));
    break;
  }
  case TArtEncoding::aeKeyedBmp:
    if (ReadBmpHeader(path).BitCount != 24)
      return problem(QStringLiteral("is not a 24-bit BMP"));
    // The key corner is bottom-left, which is the first pixel stored in a bottom-up BMP.
    if (image.pixel(0, image.height() - 1) != Entry.Key)
      return problem(QStringLiteral("its bottom-left pixel is not the key"));
    break;
  }
  return {};
}

QStringList CheckArtOutput(const TArtManifest &Manifest, const QString &OutputFolder) {
  // The manifest's errors come first, then each entry's problems in manifest order; an entry with
  // no problem adds nothing.
  QStringList problems = Manifest.Errors;
  for (const TArtEntry &entry : Manifest.Entries)
    problems << CheckArtFile(entry, OutputFolder);
  return problems;
}
