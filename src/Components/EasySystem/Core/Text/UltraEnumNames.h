#pragma once

// Enumeration and set texts from name tables kept beside each enumeration.
//
// C++ has no run-time names for enumeration values, so every enumeration whose values are
// stored or shown as text keeps a table of its value names right after it, in ordinal
// order, and calls the helpers below:
//
//   enum TVynSongType : int { mafMP3 = 0, mafWMA = 1, ... };
//   inline constexpr const char *TVynSongTypeNames[] = {"mafMP3", "mafWMA", ...};
//
//   EnumName(TVynSongTypeNames, mafWMA)                 -> "mafWMA"
//   EnumValue(TVynSongTypeNames, "MAFwma", mafMP3)      -> mafWMA (case ignored)
//   EnumValue(TVynSongTypeNames, "nonsense", mafMP3)    -> mafMP3 (the default)
//
// A set of an enumeration is a TUltraSet<E>, one bit per ordinal (ordinals 0 to 31):
//
//   using TVynAutoDownloadSongFormats = TUltraSet<TVynAutoDownloadSongType>;
//   TVynAutoDownloadSongFormats formats{adstMP3, adstWMA};
//   SetToText(TVynAutoDownloadSongTypeNames, formats)    -> "[adstMP3,adstWMA]"
//   SetFromText(TVynAutoDownloadSongTypeNames, "[adstRM]") -> {adstRM}
//
// Set texts: the member names in ordinal order joined by ",". The list is bracketed when a
// member with an ordinal above 0 is present; an empty set gives "" and a set holding only
// its ordinal-0 member gives that name alone (older files hold both forms). The reader
// drops one pair of brackets, splits at ",", and takes every part that is a value name
// (case ignored); empty and unknown parts are skipped and blanks are not trimmed.

#include "Components/EasySystem/Core/Base/UltraException.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

// A set of up to 32 members of an enumeration, one bit per ordinal.
template <class E> class TUltraSet {
public:
  constexpr TUltraSet() = default;
  constexpr TUltraSet(std::initializer_list<E> members) {
    for (E m : members)
      Include(m);
  }
  static constexpr TUltraSet FromBits(quint32 bits) {
    TUltraSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr quint32 Bits() const { return bits_; }
  constexpr bool IsEmpty() const { return bits_ == 0; }
  constexpr bool Contains(E member) const {
    const int o = static_cast<int>(member);
    return o >= 0 && o < 32 && (bits_ >> o) & 1u;
  }
  constexpr TUltraSet &Include(E member) {
    const int o = static_cast<int>(member);
    if (o >= 0 && o < 32)
      bits_ |= 1u << o;
    return *this;
  }
  constexpr TUltraSet &Exclude(E member) {
    const int o = static_cast<int>(member);
    if (o >= 0 && o < 32)
      bits_ &= ~(1u << o);
    return *this;
  }
  friend constexpr bool operator==(TUltraSet a, TUltraSet b) { return a.bits_ == b.bits_; }

private:
  quint32 bits_ = 0;
};

namespace UltraEnumNamesDetail {
QString EnumNameOf(const char *const *names, std::size_t count, int value);
int EnumValueOf(const char *const *names, std::size_t count, const QString &text, int defaultValue);
QString SetTextOf(const char *const *names, std::size_t count, quint32 bits);
quint32 SetBitsOf(const char *const *names, std::size_t count, const QString &text);
} // namespace UltraEnumNamesDetail

// The value name of an ordinal; an empty text for an ordinal outside the table.
template <std::size_t N> QString EnumName(const char *const (&names)[N], int value) {
  return UltraEnumNamesDetail::EnumNameOf(names, N, value);
}
template <std::size_t N, class E>
requires std::is_enum_v<E> QString EnumName(const char *const (&names)[N], E value) {
  return UltraEnumNamesDetail::EnumNameOf(names, N, static_cast<int>(value));
}

// The ordinal of a value name (case ignored); defaultValue when the table lacks the name.
template <std::size_t N>
int EnumValue(const char *const (&names)[N], const QString &text, int defaultValue) {
  return UltraEnumNamesDetail::EnumValueOf(names, N, text, defaultValue);
}
template <std::size_t N, class E>
requires std::is_enum_v<E> E EnumValue(const char *const (&names)[N], const QString &text,
                                       E defaultValue) {
  return static_cast<E>(
      UltraEnumNamesDetail::EnumValueOf(names, N, text, static_cast<int>(defaultValue)));
}

// As EnumValue, but a name the enumeration does not have raises EUltraException.
template <std::size_t N, class E>
requires std::is_enum_v<E> E EnumValueStrict(const char *const (&names)[N], const QString &text) {
  const int v = UltraEnumNamesDetail::EnumValueOf(names, N, text, -1);
  if (v < 0)
    throw EUltraException("Invalid enumeration value name");
  return static_cast<E>(v);
}

// Set texts over raw bits (bit i = ordinal i) and over TUltraSet.
template <std::size_t N> QString SetBitsToText(const char *const (&names)[N], quint32 bits) {
  return UltraEnumNamesDetail::SetTextOf(names, N, bits);
}
template <std::size_t N>
quint32 SetBitsFromText(const char *const (&names)[N], const QString &text) {
  return UltraEnumNamesDetail::SetBitsOf(names, N, text);
}
template <std::size_t N, class E>
QString SetToText(const char *const (&names)[N], TUltraSet<E> set) {
  return UltraEnumNamesDetail::SetTextOf(names, N, set.Bits());
}
template <class E, std::size_t N>
TUltraSet<E> SetFromText(const char *const (&names)[N], const QString &text) {
  return TUltraSet<E>::FromBits(UltraEnumNamesDetail::SetBitsOf(names, N, text));
}
