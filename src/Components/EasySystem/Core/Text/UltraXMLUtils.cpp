/*
 * Converts text to and from its entity, numeric-reference and percent-escaped forms. Decoding
 * gathers the raw bytes of "&#n;" references and "%XX" pairs in one pending buffer. FlushBytes
 * turns them into characters only when a plain character, a named entity or the end of the text
 * comes, so a multi-byte character spread over several escapes decodes whole. Encoding works on
 * the GBK bytes from UltraGBK.h.
 */
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"

#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "Components/EasySystem/Core/Text/UltraText.h"

#include <QStringDecoder>

namespace {

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9')
    return u - '0';
  if (u >= 'a' && u <= 'f')
    return u - 'a' + 10;
  if (u >= 'A' && u <= 'F')
    return u - 'A' + 10;
  return -1;
}

// Decoded bytes are kept until a plain character follows, so multi-byte sequences
// ("%D6%D0", "%E4%B8%AD") become whole characters.
void FlushBytes(QByteArray &pending, QString &out) {
  if (pending.isEmpty())
    return;
  // Stateless makes hasError report on this run alone; a run that is not valid UTF-8 anywhere,
  // such as "%D6%D0", is read in full as GBK instead.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString asUtf8 = utf8.decode(pending);
  out += utf8.hasError() ? UltraFromGBK(pending) : asUtf8;
  pending.clear();
}

} // namespace

QString TUltraXMLUtils::EncodeEntities(const QString &Text) {
  QString out;
  out.reserve(Text.size());
  for (QChar c : Text) {
    const char *entity = nullptr;
    // The "&" of an entity is added to the output and never examined again, so "&" gives "&amp;"
    // only once.
    for (const auto &row : UltraXMLLatinTable)
      if (c.unicode() == row.Char)
        entity = row.Entity;
    if (entity)
      out += QLatin1String(entity);
    else
      out += c;
  }
  return out;
}

QString TUltraXMLUtils::DecodeEntities(const QString &Text, bool PercentPairs) {
  QString out;
  QByteArray pending;
  out.reserve(Text.size());
  const qsizetype n = Text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = Text[i];
    if (c == QLatin1Char('&')) {
      // The search for ";" has no bound, so in "a & b; c" the part tried is "& b;", which matches
      // no entity and leaves the "&" as a plain character.
      const qsizetype semi = Text.indexOf(QLatin1Char(';'), i + 1);
      if (semi < 0) {
        FlushBytes(pending, out);
        out += Text.mid(i);
        return out;
      }
      const QString part = Text.mid(i, semi - i + 1);
      bool found = false;
      for (const auto &row : UltraXMLLatinTable) {
        if (part.compare(QLatin1String(row.Entity), Qt::CaseInsensitive) == 0) {
          FlushBytes(pending, out);
          out += QChar(row.Char);
          found = true;
          break;
        }
      }
      if (found) {
        i = semi + 1;
      } else if (i + 1 < n && Text[i + 1] == QLatin1Char('#')) {
        // The text between "&#" and ";" goes through StrToIntDef: "&#65;" and "&#x41;" both give
        // 0x41, and "&#;" gives 32. The byte joins pending without a flush, so it forms one run
        // with the escapes next to it.
        const int code = TUltraText::StrToIntDef(Text.mid(i + 2, semi - i - 2), 32);
        pending.append(static_cast<char>(code & 0xFF));
        i = semi + 1;
      } else {
        FlushBytes(pending, out);
        out += c;
        ++i;
      }
    } else if (PercentPairs && c == QLatin1Char('%') && i + 1 < n &&
               Text[i + 1] != QLatin1Char('%')) {
      // Both digits must exist and be hexadecimal; with "%zz", or "%4" at the end, the "%" is
      // copied and decoding goes on with the next character.
      const int hi = i + 2 < n ? HexDigit(Text[i + 1]) : -1;
      const int lo = i + 2 < n ? HexDigit(Text[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        pending.append(static_cast<char>(hi * 16 + lo));
        i += 3;
      } else {
        FlushBytes(pending, out);
        out += c;
        ++i;
      }
    } else {
      FlushBytes(pending, out);
      out += c;
      ++i;
    }
  }
  FlushBytes(pending, out);
  return out;
}

QString TUltraXMLUtils::UrlEncodeDBCS(const QString &Text) {
  static const char hex[] = "0123456789ABCDEF";
  const QByteArray bytes = UltraToGBK(Text);
  QByteArray out;
  out.reserve(bytes.size() * 3);
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // A lead byte whose second byte is below 0x7F is copied as it is, as is any byte at the end of
    // the text.
    if (b >= 0x7F && b <= 0xFE && i + 1 < n && static_cast<unsigned char>(bytes[i + 1]) >= 0x7F) {
      const auto b2 = static_cast<unsigned char>(bytes[i + 1]);
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 15];
      out += '%';
      out += hex[b2 >> 4];
      out += hex[b2 & 15];
      ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  // What is left unencoded are ASCII bytes and GBK characters whose second byte is below
  // 0x7F; reading the bytes back as GBK keeps those characters.
  return UltraFromGBK(out);
}
