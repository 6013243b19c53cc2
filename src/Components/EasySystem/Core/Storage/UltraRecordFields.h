#pragma once

// Field lists of stored records. A record declares each of its fields once, as a row of its
// field list: the field, and the block version that added it. The stream kind follows the
// field's type (TUltraStream primitives): bool a Boolean; an enumeration and the integer
// types up to 32 bits an Integer; qint64 an Int64; float and double a Double; QString, or a
// text that converts to and from it, a String; QDate a Date; QDateTime a DateTime; QRect a
// Rect; a std::array its elements in order. A row made with UltraCopyOnly is copied and
// never stored. From the list follow the record's copy, save and load:
//
//   class TMyRecord : public TUltraItemObject {
//     static constexpr qint32 Version = 2;
//     QString Url; qint32 Speed = 0; float Rate = 0; QString Cookie;
//     static constexpr auto Fields() {
//       using R = TMyRecord;
//       return std::tuple{TUltraField{&R::Url}, TUltraField{&R::Speed},
//                         TUltraField{&R::Rate, 2},          // added by version 2
//                         TUltraField{&R::Cookie, UltraCopyOnly}};
//     }
//   };
//   void TMyRecord::AssignTo(TUltraComponent &dest) const {
//     TUltraItemObject::AssignTo(dest);
//     if (auto *to = dynamic_cast<TMyRecord *>(&dest))
//       CopyRecordFields(*this, *to, Fields());
//   }
//   void TMyRecord::SaveToStream(TUltraStream &stream) {
//     SaveRecordFields(stream, Version, *this, Fields());  // the version, then the rows
//     TUltraItemObject::SaveToStream(stream);
//   }
//   void TMyRecord::LoadFromStream(TUltraStream &stream) {
//     LoadRecordFields(stream, Version, *this, Fields());
//     TUltraItemObject::LoadFromStream(stream);
//   }
//
// Loading reads the stored version and then the rows that version has, in order; a version
// below 1 or above the record's reads no row (the fields keep their values). A record
// without a version of its own uses the forms without Version. Six more kinds of row:
//   TUltraProperty{&R::Name, &R::SetName}   a field behind its accessors: copied and loaded
//                                           through the setter, saved through the getter
//   TUltraDateOnly{&R::Time}                a QDateTime stored as its Date, read back at
//                                           midnight
//   TUltraInt64Since{&R::Size, 2}           a qint64 stored as an Int64 from version 2 and
//                                           read as an Integer from older blocks
//   TUltraSetOnCopy{&R::Name, &R::SetName}  a field loaded into its member (its holder is
//                                           still being read) but copied through the setter
//   TUltraBlock{&R::Frame}                  a nested record with a block of its own,
//                                           written by its SaveToStream and read by its
//                                           LoadFromStream; copied with = or its Assign;
//                                           a record held by a std::unique_ptr likewise
//   TUltraEnum{&R::Kind, Names, Default}    an enumeration of the names list Names: an
//                                           ordinal out of the list reads as Default
// A record whose reading depends on its version in other ways (a field read only under a
// condition, a block that another object reads between the fields) keeps its own code.

#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QTime>
#include <array>
#include <memory>
#include <tuple>
#include <type_traits>

// The Since of a row that is copied and never stored.
inline constexpr qint32 UltraCopyOnly = 0;

namespace UltraRecordDetail {

template <class V> struct IsArray : std::false_type {};
template <class V, std::size_t N> struct IsArray<std::array<V, N>> : std::true_type {};

// The record a block row stands for: the member itself, or the one its std::unique_ptr holds.
template <class V> struct IsOwned : std::false_type {};
template <class V> struct IsOwned<std::unique_ptr<V>> : std::true_type {};
template <class V> auto &Held(V &value) {
  if constexpr (IsOwned<std::remove_const_t<V>>::value)
    return *value;
  else
    return value;
}

template <class V> void Write(TUltraStream &stream, const V &value) {
  if constexpr (std::is_same_v<V, bool>)
    stream.WriteBoolean(value);
  else if constexpr (std::is_enum_v<V>)
    stream.WriteInteger(static_cast<qint32>(value));
  else if constexpr (std::is_same_v<V, qint64>)
    stream.WriteInt64(value);
  else if constexpr (std::is_integral_v<V>)
    stream.WriteInteger(static_cast<qint32>(value));
  else if constexpr (std::is_floating_point_v<V>)
    stream.WriteDouble(value);
  else if constexpr (std::is_convertible_v<V, QString>)
    stream.WriteString(value);
  else if constexpr (std::is_same_v<V, QDate>)
    stream.WriteDate(value);
  else if constexpr (std::is_same_v<V, QDateTime>)
    stream.WriteDateTime(value);
  else if constexpr (IsArray<V>::value) {
    for (const auto &element : value)
      Write(stream, element);
  } else
    stream.WriteRect(value);
}

template <class V> V Read(TUltraStream &stream) {
  if constexpr (std::is_same_v<V, bool>)
    return stream.ReadBoolean();
  else if constexpr (std::is_enum_v<V>)
    return static_cast<V>(stream.ReadInteger());
  else if constexpr (std::is_same_v<V, qint64>)
    return stream.ReadInt64();
  else if constexpr (std::is_integral_v<V>)
    return static_cast<V>(stream.ReadInteger());
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(stream.ReadDouble());
  else if constexpr (std::is_convertible_v<V, QString>)
    return V(stream.ReadString());
  else if constexpr (std::is_same_v<V, QDate>)
    return stream.ReadDate();
  else if constexpr (std::is_same_v<V, QDateTime>)
    return stream.ReadDateTime();
  else if constexpr (IsArray<V>::value) {
    V values;
    for (auto &element : values)
      element = Read<typename V::value_type>(stream);
    return values;
  } else
    return stream.ReadRect();
}

} // namespace UltraRecordDetail

// One row of a field list: the field of T and the block version that added it
// (UltraCopyOnly: copied, never stored).
template <class T, class V> struct TUltraField {
  constexpr TUltraField(V T::*Member, qint32 Since = 1) : Member(Member), Since(Since) {}

  void Copy(const T &From, T &To) const { To.*Member = From.*Member; }
  void Save(TUltraStream &Stream, const T &Object) const {
    if (Since != UltraCopyOnly)
      UltraRecordDetail::Write(Stream, Object.*Member);
  }
  void Load(TUltraStream &Stream, T &Object, qint32 Version) const {
    if (Reads(Version))
      Object.*Member = UltraRecordDetail::Read<V>(Stream);
  }
  // Whether a block of that version holds the field.
  bool Reads(qint32 Version) const { return Since != UltraCopyOnly && Version >= Since; }

  V T::*Member;
  qint32 Since;
};

// A row of a field behind the record's accessors (a setter that keeps an index or a mark
// true): copy and load go through Set, save through Get.
template <class T, class V> struct TUltraProperty {
  constexpr TUltraProperty(const V &(T::*Get)() const, void (T::*Set)(const V &), qint32 Since = 1)
      : Get(Get), Set(Set), Since(Since) {}

  void Copy(const T &From, T &To) const { (To.*Set)((From.*Get)()); }
  void Save(TUltraStream &Stream, const T &Object) const {
    UltraRecordDetail::Write(Stream, (Object.*Get)());
  }
  void Load(TUltraStream &Stream, T &Object, qint32 Version) const {
    if (Version >= Since)
      (Object.*Set)(UltraRecordDetail::Read<V>(Stream));
  }

  const V &(T::*Get)() const;
  void (T::*Set)(const V &);
  qint32 Since;
};

// A row of a field loaded straight into its member (its holder is still being read and must
// not be sorted or indexed again) but copied through Set, which keeps such a sort, index or
// cache true.
template <class T, class V, class Arg> struct TUltraSetOnCopy : TUltraField<T, V> {
  constexpr TUltraSetOnCopy(V T::*Member, void (T::*Set)(Arg), qint32 Since = 1)
      : TUltraField<T, V>(Member, Since), Set(Set) {}

  void Copy(const T &From, T &To) const { (To.*Set)(From.*this->Member); }

  void (T::*Set)(Arg);
};

// A row of a time of which only the date is stored; it reads back at midnight.
template <class T> struct TUltraDateOnly : TUltraField<T, QDateTime> {
  using TUltraField<T, QDateTime>::TUltraField;

  void Save(TUltraStream &Stream, const T &Object) const {
    if (this->Since != UltraCopyOnly)
      Stream.WriteDate((Object.*this->Member).date());
  }
  void Load(TUltraStream &Stream, T &Object, qint32 Version) const {
    if (this->Reads(Version))
      Object.*this->Member = QDateTime(Stream.ReadDate(), QTime(0, 0));
  }
};
template <class T> TUltraDateOnly(QDateTime T::*) -> TUltraDateOnly<T>;

// A row of a size stored as an Int64 from version Int64From and as an Integer before it.
template <class T> struct TUltraInt64Since : TUltraField<T, qint64> {
  constexpr TUltraInt64Since(qint64 T::*Member, qint32 Int64From, qint32 Since = 1)
      : TUltraField<T, qint64>(Member, Since), Int64From(Int64From) {}

  void Load(TUltraStream &Stream, T &Object, qint32 Version) const {
    if (this->Reads(Version))
      Object.*this->Member = Version >= Int64From ? Stream.ReadInt64() : Stream.ReadInteger();
  }

  qint32 Int64From;
};

// A row of a nested record (a plain value or an object) whose block is written by its
// SaveToStream and read by its LoadFromStream; copied with = where it can be, else through
// its Assign.
template <class T, class V> struct TUltraBlock {
  constexpr TUltraBlock(V T::*Member, qint32 Since = 1) : Member(Member), Since(Since) {}

  void Copy(const T &From, T &To) const {
    if constexpr (std::is_copy_assignable_v<V>)
      To.*Member = From.*Member;
    else
      UltraRecordDetail::Held(To.*Member).Assign(UltraRecordDetail::Held(From.*Member));
  }
  void Save(TUltraStream &Stream, const T &Object) const {
    UltraRecordDetail::Held(Object.*Member).SaveToStream(Stream);
  }
  void Load(TUltraStream &Stream, T &Object, qint32 Version) const {
    if (Version >= Since)
      UltraRecordDetail::Held(Object.*Member).LoadFromStream(Stream);
  }

  V T::*Member;
  qint32 Since;
};

// A row of an enumeration whose names list has Count entries: a stored ordinal outside the
// list reads as Default.
template <class T, class E> struct TUltraEnum : TUltraField<T, E> {
  template <std::size_t N>
  constexpr TUltraEnum(E T::*Member, const char *const (&)[N], E Default, qint32 Since = 1)
      : TUltraField<T, E>(Member, Since), Count(qint32(N)), Default(Default) {}

  void Load(TUltraStream &Stream, T &Object, qint32 Version) const {
    if (!this->Reads(Version))
      return;
    const qint32 ordinal = Stream.ReadInteger();
    Object.*this->Member = ordinal >= 0 && ordinal < Count ? static_cast<E>(ordinal) : Default;
  }

  qint32 Count;
  E Default;
};

template <class T, class Table> void CopyRecordFields(const T &From, T &To, const Table &table) {
  std::apply([&](const auto &...row) { (row.Copy(From, To), ...); }, table);
}

// Writes Version, then every stored row.
template <class T, class Table>
void SaveRecordFields(TUltraStream &Stream, qint32 Version, const T &Object, const Table &table) {
  Stream.WriteInteger(Version);
  std::apply([&](const auto &...row) { (row.Save(Stream, Object), ...); }, table);
}

// Reads the stored version and the rows it has; answers the stored version. A version
// below 1 or above Version reads no row.
template <class T, class Table>
qint32 LoadRecordFields(TUltraStream &Stream, qint32 Version, T &Object, const Table &table) {
  const qint32 stored = Stream.ReadInteger();
  if (stored >= 1 && stored <= Version)
    std::apply([&](const auto &...row) { (row.Load(Stream, Object, stored), ...); }, table);
  return stored;
}

// A record without a version of its own (its rows all of version 1): the stored rows only.
template <class T, class Table>
void SaveRecordFields(TUltraStream &Stream, const T &Object, const Table &table) {
  std::apply([&](const auto &...row) { (row.Save(Stream, Object), ...); }, table);
}
template <class T, class Table>
void LoadRecordFields(TUltraStream &Stream, T &Object, const Table &table) {
  std::apply([&](const auto &...row) { (row.Load(Stream, Object, 1), ...); }, table);
}
