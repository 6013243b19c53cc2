/*
 * Implements the text helpers declared in UltraText.h. The date calls hand straight to
 * UltraDate.h. The rest are scans over the UTF-16 units of a QString that build a new string or a
 * number, with no state kept between calls. StrToIntDef is also what the entity decoder uses to
 * read numeric references.
 */
#include "Components/EasySystem/Core/Text/UltraText.h"

#include <QStringList>

#include "Components/EasySystem/Core/Text/UltraDate.h"

#include <QLocale>
#include <iterator>

QDate TUltraText::ParseDate(const QString &Text) {
  return UltraParseDate(Text);
}

QDateTime TUltraText::ParseDateTime(const QString &Text) {
  return UltraParseDateTime(Text);
}

void TUltraText::FormatDateTime(QString &Text, const QDateTime &Value) {
  Text = UltraFormatDateTime(Value);
}

// Only the ISO branch is independent of the locale; the other follows the system locale, so the
// same date gives different texts on differently set machines.
void TUltraText::FormatDate(bool IsoFormat, QString &Text, const QDate &Date) {
  if (IsoFormat)
    Text = UltraFormatDate(Date);
  else
    Text = QLocale::system().toString(Date, QLocale::LongFormat);
}

int TUltraText::StrToIntDef(const QString &Text, int Default) {
  qsizetype i = 0;
  const qsizetype n = Text.size();
  // Only blanks are skipped, not tabs or line breaks, so "\t5" gives Default.
  while (i < n && Text[i] == QLatin1Char(' '))
    ++i;
  bool negative = false;
  if (i < n && (Text[i] == QLatin1Char('-') || Text[i] == QLatin1Char('+'))) {
    negative = Text[i] == QLatin1Char('-');
    ++i;
  }
  // A "$" or "x" prefix comes after the sign, so "-$10" reads as -16; "0x" is tried only when
  // neither "$" nor "x" was seen.
  int base = 10;
  if (i < n &&
      (Text[i] == QLatin1Char('$') || Text[i] == QLatin1Char('x') || Text[i] == QLatin1Char('X'))) {
    base = 16;
    ++i;
  } else if (i + 1 < n && Text[i] == QLatin1Char('0') &&
             (Text[i + 1] == QLatin1Char('x') || Text[i + 1] == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  // A text that holds only blanks, a sign or a prefix has no digits and gives Default.
  if (i >= n)
    return Default;
  quint64 value = 0;
  // Hexadecimal texts may fill all 32 bits ($FFFFFFFF is -1); decimal ones stay in range.
  const quint64 limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  for (; i < n; ++i) {
    const char16_t u = Text[i].unicode();
    int d = -1;
    if (u >= '0' && u <= '9')
      d = u - '0';
    else if (base == 16 && u >= 'a' && u <= 'f')
      d = u - 'a' + 10;
    else if (base == 16 && u >= 'A' && u <= 'F')
      d = u - 'A' + 10;
    if (d < 0)
      return Default;
    value = value * static_cast<quint64>(base) + static_cast<quint64>(d);
    // Checked after every digit, so value never goes past limit*16+15, well inside quint64:
    // "2147483648" trips here, while "-2147483648" stays at the limit and returns the lowest int.
    if (value > limit)
      return Default;
  }
  // Hexadecimal values are read back as 32-bit signed, so 0xFFFFFFFF gives -1; decimal values
  // already fit an int once the sign is applied.
  const qint64 signedValue =
      base == 16 ? static_cast<qint32>(static_cast<quint32>(value)) : static_cast<qint64>(value);
  return static_cast<int>(negative ? -signedValue : signedValue);
}

QString TUltraText::DoubleAmpersands(const QString &Text) {
  QString out;
  out.reserve(Text.size() + 4);
  for (qsizetype i = 0; i < Text.size(); ++i) {
    // An "&" that already has a second "&" after it is copied alone, and that second one is then
    // tested against what follows it, so "a&&&b" gives "a&&&&b".
    if (Text[i] == QLatin1Char('&') && !(i + 1 < Text.size() && Text[i + 1] == QLatin1Char('&')))
      out += QLatin1Char('&');
    out += Text[i];
  }
  return out;
}

QString TUltraText::LeftChars(const QString &Text, int MaxUnits) {
  if (MaxUnits <= 0)
    return {};
  if (Text.size() <= MaxUnits)
    return Text;
  int n = MaxUnits;
  // Dropping a trailing high surrogate keeps the cut from leaving half a pair: "ab" followed by a
  // character outside the BMP (4 units), cut at 3, gives "ab".
  if (Text[n - 1].isHighSurrogate())
    --n;
  return Text.left(n);
}

QString TUltraText::StripControlChars(const QString &Text) {
  QString out;
  out.reserve(Text.size());
  // Only units below 32 go; DEL (127) and the C1 controls stay, unlike in PlainLine.
  for (QChar c : Text)
    if (c.unicode() >= 32)
      out += c;
  return out;
}

QString TUltraText::PlainLine(const QString &Text) {
  QString out;
  out.reserve(Text.size());
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    // Surrogate halves are not Other_Control, so characters outside the BMP pass through unit by
    // unit, intact.
    const bool control = c.category() == QChar::Other_Control;
    if ((control && c.isSpace()) || u == 0x2028 || u == 0x2029)
      out += u' ';
    else if (!control && !(u >= 0x202A && u <= 0x202E) && !(u >= 0x2066 && u <= 0x2069))
      out += c;
  }
  return out;
}

QString TUltraText::SpeedText(double BytesPerSecond) {
  static const char *const kUnits[] = {"KB/s", "MB/s", "GB/s"};
  double value = BytesPerSecond / 1024.0;
  int unit = 0;
  // Divides by 1024 only while the number is 1000 or more and a larger unit remains, so 1,000 KB/s
  // already shows as 0.98 MB/s, and GB/s is the last unit however large the number grows.
  for (; value >= 1000.0 && unit + 1 < int(std::size(kUnits)); ++unit)
    value /= 1024.0;
  return QString::number(value, 'f', 2) + QLatin1String(kUnits[unit]);
}

bool TUltraText::HasVisibleChar(const QString &Text) {
  const auto empty = [](char32_t u) {
    return u == 0x034F || u == 0x115F || u == 0x1160 || u == 0x17B4 || u == 0x17B5 ||
           (u >= 0x180B && u <= 0x180F) || u == 0x2800 || u == 0x3164 ||
           (u >= 0xFE00 && u <= 0xFE0F) || u == 0xFFA0 || (u >= 0xE0100 && u <= 0xE01EF);
  };
  // toUcs4 joins surrogate pairs, so a character outside the BMP, such as a selector in the
  // 0xE0100 range, is tested as one code point.
  for (const char32_t u : Text.toUcs4()) {
    const QChar::Category category = QChar::category(u);
    if (!QChar::isSpace(u) && category != QChar::Other_Control &&
        category != QChar::Other_Format && !empty(u))
      return true;
  }
  return false;
}

bool TUltraText::WildcardMatch(const QString &Mask, const QString &Text, int StartPos) {
  if (Mask.isEmpty() || Text.isEmpty())
    return false;
  qsizetype m = 0;
  // StartPos is 1-based; 0 and 1 both start at the first character, and a StartPos past the end
  // skips the loop, so only a mask made only of "*" then matches.
  qsizetype t = StartPos > 1 ? StartPos - 1 : 0;
  qsizetype starMask = -1; // mask position after the last "*"
  qsizetype starText = -1; // text position that "*" currently stops at
  const qsizetype mn = Mask.size();
  const qsizetype tn = Text.size();
  while (t < tn) {
    if (m < mn && Mask[m] == QLatin1Char('*')) {
      // The backtrack point: the "*" first matches nothing, and each later mismatch makes it take
      // one more text character.
      starMask = ++m;
      starText = t;
    } else if (m < mn && (Mask[m] == QLatin1Char('?') || Mask[m] == Text[t])) {
      ++m;
      ++t;
    } else if (starMask >= 0) {
      // Let the last "*" cover one more character and retry.
      m = starMask;
      t = ++starText;
    } else {
      return false;
    }
  }
  // The text is used up, and trailing "*" can match nothing, so "ab*" matches "ab".
  while (m < mn && Mask[m] == QLatin1Char('*'))
    ++m;
  return m == mn;
}

QString TUltraText::FillText(const QString &format, const QStringList &args) {
  QString text;
  qsizetype next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    // A lone "%" at the very end is copied as it is.
    if (format[i] != QLatin1Char('%') || i + 1 >= format.size()) {
      text += format[i];
      continue;
    }
    if (format[i + 1] == QLatin1Char('%')) {
      text += QLatin1Char('%');
      ++i;
      continue;
    }
    qsizetype end = i + 1;
    // Width and precision such as "5" or ".2" are skipped; the letter after them decides whether
    // this is a directive.
    while (end < format.size() && (format[end].isDigit() || format[end] == QLatin1Char('.')))
      ++end;
    if (end < format.size() && QStringLiteral("dsf").contains(format[end])) {
      // args.value gives an empty string once the arguments run out, so "%s %s" with one argument
      // leaves the second one empty.
      text += args.value(next++);
      i = end;
    } else {
      // Not a known directive: only the "%" is copied here, and the characters after it are copied
      // by the next iterations, so "%x" stays "%x".
      text += format[i];
    }
  }
  return text;
}

