#include "Modules/MediaFormats/VynTextDecode.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

QString VynDecodeGBK(const QByteArray &bytes, bool *ok) {
  if (ok)
    *ok = true;
  iconv_t cd = iconv_open("UTF-16LE", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (ok)
      *ok = false;
    return QString::fromLatin1(bytes);
  }
  QString result;
  result.reserve(bytes.size());
  char *in = const_cast<char *>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char16_t buffer[1024];
  while (inLeft > 0) {
    char *out = reinterpret_cast<char *>(buffer);
    size_t outLeft = sizeof(buffer);
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    result.append(QStringView(buffer, (sizeof(buffer) - outLeft) / sizeof(char16_t)));
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // A broken or cut character: mark it and go on with the next byte.
      result.append(QChar(0xFFFD));
      ++in;
      --inLeft;
      if (ok)
        *ok = false;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return result;
}

bool VynIsUtf8(const QByteArray &bytes) {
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
  return VynDecodeGBK(bytes);
}
