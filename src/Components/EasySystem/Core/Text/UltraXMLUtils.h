#pragma once

// The five entities of web pages and search result pages, percent-decoding, and the
// percent-encoding of double-byte (GBK) text for addresses. Class methods only.

#include <QChar>
#include <QString>

// One row of the entity table: a character and its entity text.
struct TUltraXMLLatinTableItem {
  char16_t Char;
  const char *Entity;
};

// In this order: the double quote, "&", "<", ">", the blank.
inline constexpr TUltraXMLLatinTableItem UltraXMLLatinTable[] = {
    {u'"', "&quot;"}, {u'&', "&amp;"}, {u'<', "&lt;"}, {u'>', "&gt;"}, {u' ', "&nbsp;"}};

class TUltraXMLUtils {
public:
  TUltraXMLUtils() = delete;

  // Every character of the table becomes its entity; "a b" gives "a&nbsp;b".
  static QString EncodeEntities(const QString &Text);

  // The five entities (any case), numeric references "&#n;" (the low 8 bits of n; a
  // reference that is not a decimal or hexadecimal number gives a blank) and "%XX" pairs.
  // An "&" with no ";" anywhere after it ends decoding: the rest is copied as it is.
  // Decoded bytes that form a run are read as UTF-8 when they are valid UTF-8, else as GBK.
  // Without PercentPairs the "%XX" pairs stay as they are (an address keeps its escapes).
  static QString DecodeEntities(const QString &Text, bool PercentPairs = true);

  // The text's GBK bytes with every double-byte character (lead byte 0x7F..0xFE followed
  // by a byte of 0x7F or above) written as two "%XX" pairs in upper-case hexadecimal.
  static QString UrlEncodeDBCS(const QString &Text);
};
