#include "Components/EasySystem/Core/Text/UltraGBK.h"

#include <cerrno>
#include <iconv.h>

namespace {

// A conversion descriptor. iconv_t is not thread-safe, and opening one costs more than most
// conversions: the fixed conversions keep one per thread (each call leaves it in its initial
// state).
class Converter {
public:
  Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (valid())
      iconv_close(cd_);
  }
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

private:
  iconv_t cd_;
};

int Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

// Runs the conversion; on a byte sequence it cannot convert it calls onBad(in, left, out),
// which appends a replacement and returns how many input bytes to skip.
template <class OnBad>
QByteArray Convert(const Converter &cv, const QByteArray &input, OnBad onBad) {
  QByteArray out;
  if (!cv.valid())
    return out;
  char *in = const_cast<char *>(input.constData());
  size_t inLeft = static_cast<size_t>(input.size());
  QByteArray buffer(static_cast<qsizetype>(inLeft * 2 + 16), '\0');
  while (inLeft > 0) {
    char *outPtr = buffer.data();
    size_t outLeft = static_cast<size_t>(buffer.size());
    const size_t r = iconv(cv.get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
    if (r != static_cast<size_t>(-1))
      break;
    if (errno == E2BIG)
      continue;
    // EILSEQ or EINVAL: an unconvertible or cut-off sequence at `in`.
    size_t skip = onBad(reinterpret_cast<const unsigned char *>(in), inLeft, out);
    if (skip > inLeft)
      skip = inLeft;
    in += skip;
    inLeft -= skip;
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  char *outPtr = buffer.data();
  size_t outLeft = static_cast<size_t>(buffer.size());
  iconv(cv.get(), nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(outLeft));
  return out;
}

} // namespace

QByteArray UltraToGBK(const QString &Text) {
  if (Text.isEmpty())
    return QByteArray();
  thread_local const Converter cv("GBK", "UTF-8");
  return Convert(cv, Text.toUtf8(), [](const unsigned char *in, size_t, QByteArray &out) {
    out.append('?');
    return static_cast<size_t>(Utf8SequenceLength(*in));
  });
}

QString UltraFromGBK(const QByteArray &Bytes, bool *Ok) {
  bool ok = true;
  QString result;
  if (!Bytes.isEmpty()) {
    thread_local const Converter cv("UTF-8", "GBK");
    const QByteArray utf8 =
        Convert(cv, Bytes, [&ok](const unsigned char *in, size_t, QByteArray &out) {
          ok = false;
          out.append(QString(QChar(*in)).toUtf8());
          return static_cast<size_t>(1);
        });
    result = QString::fromUtf8(utf8);
  }
  if (Ok)
    *Ok = ok;
  return result;
}

std::optional<QString> UltraFromCharset(const QByteArray &Bytes, const QString &Charset) {
  Converter cv("UTF-8", Charset.toLatin1().constData());
  if (Charset.isEmpty() || !cv.valid())
    return std::nullopt;
  const QByteArray utf8 = Convert(cv, Bytes, [](const unsigned char *, size_t, QByteArray &out) {
    out.append("\xEF\xBF\xBD"); // U+FFFD
    return static_cast<size_t>(1);
  });
  return QString::fromUtf8(utf8);
}
