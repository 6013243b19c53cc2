#include "artgen/ArtRender.h"

#include <QDir>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>
#include <functional>

namespace {

// An ARGB32 copy of the picture with every pixel passed through Change.
QImage Transformed(const QImage &picture, const std::function<QRgb(QRgb)> &change) {
  QImage result = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x)
      row[x] = change(row[x]);
  }
  return result;
}

// Each colour channel moved towards white by Amount (0..1), alpha kept.
QRgb Lighter(QRgb pixel, double amount) {
  const auto channel = [amount](int c) { return c + qRound((255 - c) * amount); };
  return qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)), qAlpha(pixel));
}

// The five button states from the drawing of one frame: normal as drawn, over lighter,
// press darker and moved one pixel right and down, focus a little lighter, disable grey
// and faded.
QImage StateFrame(const QImage &frame, int state) {
  switch (state) {
  case 1:
    return Transformed(frame, [](QRgb p) { return Lighter(p, 0.3); });
  case 2: {
    QImage moved(frame.size(), QImage::Format_ARGB32);
    moved.fill(0);
    QPainter(&moved).drawImage(1, 1, frame);
    return Transformed(moved, [](QRgb p) {
      return qRgba(qRed(p) * 85 / 100, qGreen(p) * 85 / 100, qBlue(p) * 85 / 100, qAlpha(p));
    });
  }
  case 3:
    return Transformed(frame, [](QRgb p) { return Lighter(p, 0.12); });
  case 4:
    return Transformed(frame, [](QRgb p) {
      const int grey = (qRed(p) * 11 + qGreen(p) * 16 + qBlue(p) * 5) / 32;
      return qRgba(grey, grey, grey, qAlpha(p) * 6 / 10);
    });
  default:
    return frame.convertToFormat(QImage::Format_ARGB32);
  }
}

// The text's ink centred in Box, at the largest whole pixel size whose ink fits it.
void DrawLabel(QPainter &painter, const QRect &box, const QString &text, const QColor &colour,
               QString &error) {
  QRawFont font(ArtLabelFontFile(), box.height());
  if (!font.isValid()) {
    error = QStringLiteral("cannot read the label font %1").arg(ArtLabelFontFile());
    return;
  }
  const QList<quint32> glyphs = font.glyphIndexesForString(text);
  for (int pixels = 2 * box.height(); pixels >= 1; --pixels) {
    font.setPixelSize(pixels);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    QRectF ink;
    qreal x = 0;
    for (int i = 0; i < glyphs.size(); ++i) {
      positions << QPointF(x, 0);
      ink |= font.boundingRect(glyphs.at(i)).translated(x, 0);
      x += advances.at(i).x();
    }
    if (pixels > 1 && (ink.width() > box.width() - 2 || ink.height() > box.height()))
      continue;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.setPen(colour);
    painter.drawGlyphRun(QRectF(box).center() - ink.center(), run);
    return;
  }
}

// The drawing rendered into Size, with the labels of each frame.
QImage Drawing(QSvgRenderer &svg, const QSize &size, const QList<QRect> &frames,
               const TArtEntry &entry, QString &error) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter, QRectF(QPointF(0, 0), size));
  for (int i = 0; i < frames.size() && !entry.Labels.isEmpty(); ++i) {
    const QRect frame = frames.at(i);
    const QRect box = entry.LabelBox.isEmpty() ? frame : entry.LabelBox.translated(frame.topLeft());
    DrawLabel(painter, box, entry.Labels.value(i, entry.Labels.first()), entry.LabelColor, error);
  }
  return image;
}

// Hard edges for a keyed bitmap: a pixel at least half covered takes the drawing's
// colour, the others the key, so no edge pixel is a mix of the two. A drawn pixel that
// happens to equal the key is changed in its lowest blue bit, so it does not vanish.
QImage Keyed(const QImage &picture, QRgb key) {
  QImage keyed = Transformed(picture, [key](QRgb p) {
    if (qAlpha(p) < 128)
      return key;
    const QRgb opaque = p | 0xFF000000u;
    return opaque == key ? opaque ^ 1u : opaque;
  });
  keyed.setPixel(0, keyed.height() - 1, key);
  return keyed.convertToFormat(QImage::Format_RGB32);
}

// A 32-bit BMP with a BITMAPV4HEADER and an alpha mask: Qt's reader (and so the
// program's) keeps the alpha only when the header names it.
QByteArray Bmp32(const QImage &picture) {
  constexpr int kFileHeader = 14, kInfoHeader = 108;
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int width = image.width(), height = image.height();
  QByteArray bytes(kFileHeader + kInfoHeader + width * height * 4, '\0');
  char *p = bytes.data();
  p[0] = 'B';
  p[1] = 'M';
  qToLittleEndian<quint32>(quint32(bytes.size()), p + 2);
  qToLittleEndian<quint32>(kFileHeader + kInfoHeader, p + 10);
  qToLittleEndian<quint32>(kInfoHeader, p + 14);
  qToLittleEndian<qint32>(width, p + 18);
  qToLittleEndian<qint32>(height, p + 22); // positive: rows bottom-up
  qToLittleEndian<quint16>(1, p + 26);
  qToLittleEndian<quint16>(32, p + 28);
  qToLittleEndian<quint32>(3, p + 30); // BI_BITFIELDS
  qToLittleEndian<quint32>(quint32(width * height * 4), p + 34);
  qToLittleEndian<quint32>(0x00FF0000u, p + 54);
  qToLittleEndian<quint32>(0x0000FF00u, p + 58);
  qToLittleEndian<quint32>(0x000000FFu, p + 62);
  qToLittleEndian<quint32>(0xFF000000u, p + 66);
  qToLittleEndian<quint32>(0x73524742u, p + 70); // "sRGB"
  auto *pixels = reinterpret_cast<uchar *>(p + kFileHeader + kInfoHeader);
  for (int y = height - 1; y >= 0; --y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      qToLittleEndian<quint32>(row[x], pixels); // B, G, R, A
      pixels += 4;
    }
  }
  return bytes;
}

bool WritePicture(const QImage &picture, TArtEncoding encoding, const QString &path,
                  QString &error) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    error = QStringLiteral("cannot make the folder");
    return false;
  }
  QSaveFile file(path);
  bool written = file.open(QIODevice::WriteOnly);
  if (written && encoding == TArtEncoding::aeBmp32)
    written = file.write(Bmp32(picture)) >= 0;
  else if (written)
    written = picture.save(&file, encoding == TArtEncoding::aePng ? "PNG" : "BMP");
  if (!written || !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

} // namespace

QString ArtLabelFontFile() {
  return QStringLiteral(ZYD_LABEL_FONT);
}

QImage RenderArtPicture(const TArtEntry &Entry, const QString &SourceFolder, QString &Error) {
  QSvgRenderer svg(ArtPath(SourceFolder, Entry.Source));
  if (!svg.isValid()) {
    Error = QStringLiteral("cannot read the drawing %1").arg(Entry.Source);
    return QImage();
  }
  QImage picture;
  const QList<QRect> frames = Entry.FrameRects();
  if (Entry.Kind == TArtKind::akStrip5) {
    const QImage frame =
        Drawing(svg, frames.first().size(), {QRect(QPoint(), frames.first().size())}, Entry, Error);
    picture = QImage(Entry.Size, QImage::Format_ARGB32);
    picture.fill(0);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int state = 0; state < 5; ++state)
      painter.drawImage(frames.at(state).topLeft(), StateFrame(frame, state));
  } else {
    picture = Drawing(svg, Entry.Size, frames, Entry, Error).convertToFormat(QImage::Format_ARGB32);
  }
  if (!Error.isEmpty())
    return QImage();
  return Entry.Encoding() == TArtEncoding::aeKeyedBmp ? Keyed(picture, Entry.Key) : picture;
}

QStringList RenderArtManifest(const TArtManifest &Manifest, const QString &OutputFolder) {
  const QString output = QDir::cleanPath(QDir(OutputFolder).absolutePath()) + '/';
  const QString sources = QDir::cleanPath(Manifest.Folder) + '/';
  if (output.startsWith(sources))
    return {QStringLiteral("%1: the output folder lies inside the drawings' folder").arg(output)};
  // The folder is there even while no picture is named: the windows ask whether it exists.
  if (!QDir().mkpath(output))
    return {QStringLiteral("%1: cannot make the folder").arg(output)};
  QStringList problems;
  for (const TArtEntry &entry : Manifest.Entries) {
    QString error;
    const QImage picture = RenderArtPicture(entry, Manifest.Folder, error);
    if (!picture.isNull())
      WritePicture(picture, entry.Encoding(), ArtPath(output, entry.Output), error);
    if (!error.isEmpty())
      problems << QStringLiteral("%1: %2").arg(entry.Output, error);
  }
  return problems;
}
