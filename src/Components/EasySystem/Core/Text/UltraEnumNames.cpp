/*
 * Lookups behind the enumeration and set text helpers: an entry's index in the name table is its
 * ordinal, names match without regard to case, and bit i of a set stands for names[i].
 */
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

namespace UltraEnumNamesDetail {

QString EnumNameOf(const char *const *names, std::size_t count, int value) {
  if (value < 0 || static_cast<std::size_t>(value) >= count)
    return QString();
  return QString::fromLatin1(names[value]);
}

int EnumValueOf(const char *const *names, std::size_t count, const QString &text,
                int defaultValue) {
  // When two entries differ only in case, the first one wins.
  for (std::size_t i = 0; i < count; ++i)
    if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return defaultValue;
}

QString SetTextOf(const char *const *names, std::size_t count, quint32 bits) {
  QStringList members;
  bool aboveZero = false;
  // Ordinals from 32 up have no bit, so table entries past the 32nd never appear in a set text.
  for (std::size_t i = 0; i < count && i < 32; ++i) {
    if (!((bits >> i) & 1u))
      continue;
    members << QString::fromLatin1(names[i]);
    if (i > 0)
      aboveZero = true;
  }
  const QString joined = members.join(QLatin1Char(','));
  return aboveZero ? QLatin1Char('[') + joined + QLatin1Char(']') : joined;
}

quint32 SetBitsOf(const char *const *names, std::size_t count, const QString &text) {
  QString body = text;
  if (body.size() > 1 && body.startsWith(QLatin1Char('[')))
    body = body.mid(1, body.size() - 2);
  quint32 bits = 0;
  // Searching only the first 32 names keeps every ordinal found below 32, so the shift stays
  // inside the 32-bit word; a part naming entry 40 is skipped.
  const std::size_t limit = count < 32 ? count : 32;
  for (const QString &part : body.split(QLatin1Char(','))) {
    if (part.isEmpty())
      continue;
    const int v = EnumValueOf(names, limit, part, -1);
    if (v >= 0)
      bits |= 1u << v;
  }
  return bits;
}

} // namespace UltraEnumNamesDetail
