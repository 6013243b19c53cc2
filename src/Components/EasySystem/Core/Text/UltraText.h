#pragma once

// Text conversions shared by the settings and the engines: integers and dates from text,
// the date writer, captions with ampersands, enumeration and set options as text, control
// character stripping and a wildcard match. Class methods only.

#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TUltraText {
public:
  TUltraText() = delete;

  // The tolerant date reader and the date-time texts (UltraDate.h); they never throw.
  static QDate ParseDate(const QString &Text);
  static QDateTime ParseDateTime(const QString &Text);
  static void FormatDateTime(QString &Text, const QDateTime &Value);

  // "yyyy-MM-dd" with IsoFormat, else the user's long date format.
  static void FormatDate(bool IsoFormat, QString &Text, const QDate &Date);
  static QString FormatDate(const QDate &Date, bool IsoFormat = true) {
    QString text;
    FormatDate(IsoFormat, text, Date);
    return text;
  }

  // Leading blanks, an optional sign, decimal digits, or hexadecimal digits after "$",
  // "x" or "0x"; Default for an empty text, trailing characters or an overflow.
  static int StrToIntDef(const QString &Text, int Default);

  // A translated text with printf-style directives filled in order by plain substitution:
  // "%d", "%s", "%.2f" each take the next argument as it stands; "%%" is one "%". The
  // arguments are never read as directives themselves.
  static QString FillText(const QString &format, const QStringList &args);

  // Every "&" not followed by another "&" gets one more in front (menu captions).
  static QString DoubleAmpersands(const QString &Text);

  // Set options as the bracketed text of their value names (see UltraEnumNames.h).
  template <class E, std::size_t N>
  static QString SetPropToText(const TUltraSet<E> *Instance, const char *const (&Names)[N]) {
    return Instance ? SetToText(Names, *Instance) : QString();
  }
  // False for no instance; otherwise the set becomes exactly the named members.
  template <class E, std::size_t N>
  static bool SetPropFromText(TUltraSet<E> *Instance, const char *const (&Names)[N],
                              const QString &Text) {
    if (!Instance)
      return false;
    *Instance = SetFromText<E>(Names, Text);
    return true;
  }
  // False for no instance; a name the enumeration does not have raises EUltraException.
  template <class E, std::size_t N>
  requires std::is_enum_v<E>
  static bool SetEnumPropByName(E *Instance, const char *const (&Names)[N],
                                const QString &ValueName) {
    if (!Instance)
      return false;
    *Instance = EnumValueStrict<N, E>(Names, ValueName);
    return true;
  }

  // The text without its characters below 32.
  static QString StripControlChars(const QString &Text);

  // A line of outside text (a web page's or a file's title, artist or album) as it may be
  // shown, stored and made a file name: the C0 and C1 controls and DEL go, but a tab, a line
  // break (also U+2028 and U+2029) and the other blank controls become a blank; the
  // bidirectional embeddings, overrides and isolates go too (U+202A to U+202E, U+2066 to
  // U+2069), which would draw the text after them in another order than it is stored and
  // read. The marks stay (U+200E, U+200F, U+061C): they reorder no letters, and place the
  // punctuation of a Hebrew or Arabic title.
  static QString PlainLine(const QString &Text);

  // A transfer speed as every window shows it: two decimals and "KB/s", from 1,000 KB/s on
  // "MB/s", from 1,000 MB/s on "GB/s" (a kilobyte 1,024 bytes), so the number stays short.
  static QString SpeedText(double BytesPerSecond);

  // True when the text holds a character that draws something: one that is no blank, no
  // control, no format character (the zero-width space and joiners, the byte order mark,
  // the direction marks) and no other character a font leaves empty (the variation
  // selectors, the Hangul fillers, the blank Braille pattern).
  static bool HasVisibleChar(const QString &Text);

  // At most MaxUnits UTF-16 units of the text, one fewer where the cut would split a
  // character outside the BMP (for the length limits of notices and tips).
  static QString LeftChars(const QString &Text, int MaxUnits);

  // The bytes' characters, or none for an empty text (for calls that take none for "").
  static const char *PCharOrNil(const QByteArray &Text) {
    return Text.isEmpty() ? nullptr : Text.constData();
  }

  // "*" matches any run (also empty), "?" one character, anything else itself (case
  // matters). Matching starts at the 1-based StartPos of Text; an empty mask or text
  // never matches.
  static bool WildcardMatch(const QString &Mask, const QString &Text, int StartPos = 1);
};
