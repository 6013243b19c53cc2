/*
 * Provides small picture and geometry helpers. They load an image chosen by its file suffix with
 * an error text, add it to an image list masked by a corner colour, and shorten text with dots.
 * The rest work on rectangles, corner colours and colour keys of a QImage. The TRect helpers treat
 * the all-zero rectangle as the empty result.
 */
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>
#include <algorithm>
#include <utility>

namespace {

// The end of the character that starts at Index: one code unit, or two for a surrogate
// pair.
int CharEnd(const QString &text, int index) {
  // Index must be inside Text. A high surrogate at the end, or one without a low surrogate after
  // it, counts as one unit.
  const bool pair = text.at(index).isHighSurrogate() && index + 1 < text.size() &&
                    text.at(index + 1).isLowSurrogate();
  return index + (pair ? 2 : 1);
}

} // namespace

bool TUltraGraphicUtils::LoadPicture(const QString &FileName, QImage &Picture, QString &ErrorText) {
  // Checked before any reader opens the file: opening a named pipe would wait for a writer.
  if (!TUltraSysUtils::FileExists(FileName)) {
    ErrorText = QStringLiteral("File not found");
    return false;
  }
  // The format comes only from the lower-cased suffix. With auto detection turned off below, a
  // file whose content is another format fails to read rather than being sniffed.
  const QByteArray format = QFileInfo(FileName).suffix().toLower().toLatin1();
  if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format)) {
    ErrorText = QStringLiteral("Unsupported image format");
    return false;
  }
  QImageReader reader(FileName, format);
  reader.setAutoDetectImageFormat(false);
  QImage image = reader.read();
  // On any failure Picture is left untouched and ErrorText holds the reader's message.
  if (image.isNull() || image.width() == 0 || image.height() == 0) {
    ErrorText = reader.errorString();
    return false;
  }
  Picture = std::move(image);
  return true;
}

bool TUltraGraphicUtils::LoadPicture(const QString &FileName, QImage &Picture) {
  QString ignored;
  return LoadPicture(FileName, Picture, ignored);
}

int TUltraGraphicUtils::AddImageFile(TImageList &ImageList, const QString &FileName) {
  // A missing or unreadable file gives -1 without touching the list. The mask colour is the
  // bottom-left pixel (corner 2).
  if (!TUltraSysUtils::FileExists(FileName))
    return -1;
  QImage picture;
  if (!LoadPicture(FileName, picture))
    return -1;
  return ImageList.AddMasked(picture, GetCornerColor(picture, 2));
}

QString TUltraGraphicUtils::EllipsisText(const QFont &Font, int MaxWidth, const QString &Text,
                                         int ExtraWidth) {
  if (Text.isEmpty())
    return Text;
  const QFontMetrics metrics(Font);
  // Text that fits together with ExtraWidth is returned whole, and so is any text when the dots
  // alone do not fit.
  if (metrics.horizontalAdvance(Text) + ExtraWidth <= MaxWidth)
    return Text;
  const QString dots = QStringLiteral("...");
  const int dotsWidth = metrics.horizontalAdvance(dots);
  const int avail = MaxWidth - dotsWidth;
  if (avail <= 0)
    return Text;
  // At least the first character is kept. The prefix grows one whole character at a time, so a
  // surrogate pair is never split.
  int end = CharEnd(Text, 0);
  while (end < Text.size() &&
         metrics.horizontalAdvance(Text.left(end)) + dotsWidth + ExtraWidth < avail)
    end = CharEnd(Text, end);
  return Text.left(end) + dots;
}

QString TUltraGraphicUtils::PlainHint(const QString &Text) {
  // Text that Qt would take as rich text is turned into HTML with whitespace kept, so its markup
  // shows literally; other text is returned as it is.
  return Qt::mightBeRichText(Text) ? Qt::convertFromPlainText(Text, Qt::WhiteSpacePre) : Text;
}

TRect TUltraGraphicUtils::IntersectRect(const TRect &R1, const TRect &R2) {
  TRect r{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
          std::min(R1.Bottom, R2.Bottom)};
  // Disjoint rectangles give the all-zero TRect, which IsRectZero reports. For example,
  // (0,0,10,10) and (5,5,20,20) give (5,5,10,10).
  if (r.Right < r.Left || r.Bottom < r.Top)
    r = TRect{};
  return r;
}

bool TUltraGraphicUtils::IsRectZero(const TRect &R) {
  return R == TRect{};
}

void TUltraGraphicUtils::NormalizeRect(TRect &R) {
  // Swaps edges so that Left <= Right and Top <= Bottom; (10,0,2,5) becomes (2,0,10,5).
  if (R.Right < R.Left)
    std::swap(R.Left, R.Right);
  if (R.Bottom < R.Top)
    std::swap(R.Top, R.Bottom);
}

int TUltraGraphicUtils::TextHeight(const QFont &Font) {
  return FontTextHeight(Font);
}

TColor32 TUltraGraphicUtils::GetCornerColor(const QImage &Bitmap, int Corner) {
  if (Bitmap.isNull() || Bitmap.width() == 0 || Bitmap.height() == 0)
    return 0;
  const int right = Bitmap.width() - 1, bottom = Bitmap.height() - 1;
  // Corner 1 is top-left, 2 bottom-left, 3 top-right and 4 bottom-right; any other number, or an
  // empty image, gives 0.
  switch (Corner) {
  case 1:
    return Bitmap.pixel(0, 0);
  case 2:
    return Bitmap.pixel(0, bottom);
  case 3:
    return Bitmap.pixel(right, 0);
  case 4:
    return Bitmap.pixel(right, bottom);
  default:
    return 0;
  }
}

void TUltraGraphicUtils::DrawBitmap(QPainter &DC, const QImage &Bitmap, const TRect &Rect, int X,
                                    int Y, bool Transparent, TColor32 TransparentColor) {
  if (Bitmap.isNull() || Bitmap.width() == 0 || Bitmap.height() == 0)
    return;
  // The picture is drawn over a copy filled with the key colour, so partly transparent pixels
  // blend onto the key. With Transparent, the key is then cut out.
  QImage work(Bitmap.size(), QImage::Format_ARGB32);
  work.fill(TransparentColor);
  {
    QPainter painter(&work);
    painter.drawImage(0, 0, Bitmap);
  }
  if (Transparent)
    work = KeyToTransparent(work, TransparentColor);
  // Placed at Rect's top-left corner moved by X and Y; Rect's size does not clip the drawing.
  DC.drawImage(Rect.Left + X, Rect.Top + Y, work);
}

QImage TUltraGraphicUtils::KeyToTransparent(const QImage &Picture, TColor32 Key) {
  QImage result = Picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
    // Only pixels equal to Key in all four ARGB bytes become 0, fully transparent; every other
    // pixel keeps its value.
    std::replace(row, row + result.width(), Key, QRgb(0));
  }
  return result;
}
