/*
 * Turns playlist or CUE bytes into text. A UTF-8 or UTF-16 byte-order mark decides the encoding
 * first. Otherwise the bytes are decoded as UTF-8 if they are valid UTF-8, and as GBK if they are
 * not.
 */
#include "Modules/MediaFormats/VynTextDecode.h"

#include "Components/EasySystem/Core/Text/UltraGBK.h"

#include <QStringDecoder>

bool VynIsUtf8(const QByteArray &bytes) {
  // Stateless decoding reports a truncated sequence at the end as an error too.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

QString VynDecodeText(const QByteArray &bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
      QStringDecoder decoder(b0 == 0xFF ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
      return decoder.decode(QByteArrayView(bytes).sliced(2));
    }
  }
  if (VynIsUtf8(bytes))
    return QString::fromUtf8(bytes);
  // GBK is the fallback for any bytes that are not valid UTF-8.
  return UltraFromGBK(bytes);
}
