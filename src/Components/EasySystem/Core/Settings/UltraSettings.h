#pragma once

// Settings sections and sets over the options INI file.
//
// One INI section is one object of a class derived from TUltraSettingObject; a set
// derived from TUltraSettingsObject owns its sections and opens one store
// (TUltraRegIniFile on OptionsFileName) for a whole load or save pass.
//
// A section declares each option once: a plain field, and one row of its settings table
// with the key, the field and the default. The constructor hands the table to
// SetSettingTable, which sets every field to its default; LoadSettings and SaveSettings
// then read and write the rows in table order, and the default of each read is the row's,
// so a missing file, section or key leaves the option at its default:
//
//   class TMySection : public TUltraSettingObject {
//   public:
//     explicit TMySection(QObject *Owner = nullptr);
//     int Count; bool Enabled; double Speed; QString Title; QDate Since;
//     TMyMode Mode; TMyFormats Formats; std::unique_ptr<TMyGroup> Group;
//
//     static constexpr auto SettingTable() {
//       using S = TMySection;
//       return std::tuple{
//           TUltraSetting{"Count", &S::Count, 10},           // decimal ("0x1F" reads too)
//           TUltraSetting{"Enabled", &S::Enabled, true},     // "1" / "0"
//           TUltraSetting{"Speed", &S::Speed, 98304.0},      // "." decimal point
//           TUltraSetting{"Title", &S::Title, "Default"},    // as it is, one line, unquoted
//           TUltraSetting{"Since", &S::Since, &DefaultSince}, // yyyy-MM-dd; a function gives
//                                                             // a default known at run time
//           TUltraNamedSetting{"Mode", &S::Mode, mmFirst, TMyModeNames}, // by ordinal
//           TUltraNamedSetting{"Formats", &S::Formats, TMyFormats{mfA, mfB}, TMyFormatNames},
//                                                             // "[mfA,mfB]"; empty: the default
//           TUltraSettingGroup{&S::Group}};                   // a nested options object
//     }
//   };
//
//   // Outside the class, which must be complete before its table is used.
//   TMySection::TMySection(QObject *Owner) : TUltraSettingObject(Owner) {
//     SetSection("MySection");
//     SetSettingTable(this, SettingTable());
//   }
//
// The stored form follows the field's type: bool, the integer types (unsigned ones through
// the signed read and write), float and double, QString, QDate; enumerations and sets with
// the name tables of UltraEnumNames.h. A nested options object (the proxy, message-prompt
// flags) has a table of its own and LoadFromIni/SaveToIni(IniFile, Section), which run it
// through LoadSettingTable/SaveSettingTable on the store's section of its owner. A section
// with keys no table can hold overrides LoadSettings and SaveSettings, calls the inherited
// ones first and then reads and writes the rest.
//
// The set creates its sections in its constructor and adds them in pass order:
//
//   class TMySettings : public TUltraSettingsObject {
//   public:
//     explicit TMySettings(QObject *Owner = nullptr) : TUltraSettingsObject(Owner) {
//       MySet = AddSection(std::make_unique<TMySection>(this));
//     }
//     TMySection *MySet; // owned by the section list
//   };
//
//   settings.SetOptionsFileName(OptionsIniName);
//   settings.LoadSettings();   // every section in list order
//   ...change fields...
//   settings.SaveSettings();   // the file is written once, at the end of the pass
//
// A section is never saved on its own: outside a pass it has no store, and its reads
// give the defaults and its writes do nothing.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <vector>

class TUltraSettingObject {
public:
  // Owner is the set (or other object) the section belongs to; it is not owned.
  explicit TUltraSettingObject(QObject *Owner = nullptr);
  virtual ~TUltraSettingObject();
  TUltraSettingObject(const TUltraSettingObject &) = delete;
  TUltraSettingObject &operator=(const TUltraSettingObject &) = delete;

  QObject *Owner() const { return FOwner; }

  QString OptionsFileName() const { return FOptionsFileName; }
  // Stores the name and runs OpenFile (non-empty name) or CloseFile (empty).
  void SetOptionsFileName(const QString &Value);
  // The store of the running pass; none outside a pass. Not owned.
  TUltraRegIniFile *IniFile() const { return FIniFile; }
  void SetIniFile(TUltraRegIniFile *Value) { FIniFile = Value; }
  QString Section() const { return FSection; }
  void SetSection(const QString &Value) { FSection = Value; }

  // Make Section() the store's current section and read (write) the settings table;
  // subclasses with keys of their own call these first.
  virtual void LoadSettings();
  virtual void SaveSettings();
  // Hooks of the OptionsFileName setter; empty here.
  virtual void OpenFile() {}
  virtual void CloseFile() {}

  // The store's reads of (Section(), Key, Default); Default when no store is attached.
  virtual qint32 ReadInteger(const QString &Key, qint32 Default);
  virtual QString ReadString(const QString &Key, const QString &Default);
  virtual bool ReadBool(const QString &Key, bool Default);
  virtual double ReadFloat(const QString &Key, double Default);
  // The store's writes of (Section(), Key, Value); nothing when no store is attached.
  virtual void WriteInteger(const QString &Key, qint32 Value);
  virtual void WriteString(const QString &Key, const QString &Value);
  virtual void WriteBool(const QString &Key, bool Value);
  virtual void WriteFloat(const QString &Key, double Value);
  // Dates as yyyy-MM-dd, with the same rules.
  QDate ReadDate(const QString &Key, const QDate &Default);
  void WriteDate(const QString &Key, const QDate &Value);

protected:
  // Declares the section's options (a table as above, kept by value): sets each to its
  // default now and lets LoadSettings and SaveSettings read and write them. Self is the
  // section itself; call it in the constructor.
  template <class T, class Table> void SetSettingTable(T *Self, const Table &table);

private:
  QObject *FOwner;
  std::function<void()> FLoadTable;
  std::function<void()> FSaveTable;
  QString FOptionsFileName;
  TUltraRegIniFile *FIniFile = nullptr;
  QString FSection;
};

namespace UltraSettingsDetail {

// The types a plain row can hold; enumerations and sets take a TUltraNamedSetting.
template <class V>
constexpr bool IsStoredType =
    std::is_arithmetic_v<V> || std::is_same_v<V, QString> || std::is_same_v<V, QDate>;

// The store's read and write that the type of a field calls for.
template <class V> V ReadValue(TUltraSettingObject &Io, const QString &Key, const V &Default) {
  static_assert(IsStoredType<V>, "a settings row of a type the store has no form for");
  if constexpr (std::is_same_v<V, bool>)
    return Io.ReadBool(Key, Default);
  else if constexpr (std::is_integral_v<V>)
    return static_cast<V>(Io.ReadInteger(Key, static_cast<qint32>(Default)));
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(Io.ReadFloat(Key, Default));
  else if constexpr (std::is_same_v<V, QDate>)
    return Io.ReadDate(Key, Default);
  else
    return Io.ReadString(Key, Default);
}

template <class V> void WriteValue(TUltraSettingObject &Io, const QString &Key, const V &Value) {
  static_assert(IsStoredType<V>, "a settings row of a type the store has no form for");
  if constexpr (std::is_same_v<V, bool>)
    Io.WriteBool(Key, Value);
  else if constexpr (std::is_integral_v<V>)
    Io.WriteInteger(Key, static_cast<qint32>(Value));
  else if constexpr (std::is_floating_point_v<V>)
    Io.WriteFloat(Key, Value);
  else if constexpr (std::is_same_v<V, QDate>)
    Io.WriteDate(Key, Value);
  else
    Io.WriteString(Key, Value);
}

} // namespace UltraSettingsDetail

// One row of a settings table: the key, the field of T that holds the option, the default.
// The default is a V, a value V is made from (a text for a QString), or a function that
// gives it (a default known only at run time).
template <class T, class V, class D = V> struct TUltraSetting {
  constexpr TUltraSetting(const char *Key, V T::*Member, D Default)
      : Key(Key), Member(Member), Default(Default) {}

  V DefaultValue() const {
    if constexpr (std::is_invocable_v<D>)
      return Default();
    else
      return V(Default);
  }
  QString KeyName() const { return QString::fromLatin1(Key); }

  void Reset(T &Object) const { Object.*Member = DefaultValue(); }
  void Load(TUltraSettingObject &Io, T &Object) const {
    Object.*Member = UltraSettingsDetail::ReadValue(Io, KeyName(), DefaultValue());
  }
  void Save(TUltraSettingObject &Io, const T &Object) const {
    UltraSettingsDetail::WriteValue(Io, KeyName(), Object.*Member);
  }

  const char *Key;
  V T::*Member;
  D Default;
};

// A row for an enumeration or a set of one, with the enumeration's value names. An
// enumeration is stored by ordinal, and an ordinal it does not have reads as the default;
// a set is stored as its value names, and an empty or missing text reads as the default.
template <class T, class V, std::size_t N> struct TUltraNamedSetting : TUltraSetting<T, V> {
  constexpr TUltraNamedSetting(const char *Key, V T::*Member, V Default,
                               const char *const (&Names)[N])
      : TUltraSetting<T, V>(Key, Member, Default), Names(&Names) {}

  void Load(TUltraSettingObject &Io, T &Object) const {
    if constexpr (std::is_enum_v<V>) {
      const qint32 ordinal = Io.ReadInteger(this->KeyName(), static_cast<qint32>(this->Default));
      Object.*this->Member = OrdinalToEnum(*Names, ordinal, this->Default);
    } else {
      const QString text = Io.ReadString(this->KeyName(), QString());
      Object.*this->Member =
          text.isEmpty() ? this->Default : V::FromBits(SetBitsFromText(*Names, text));
    }
  }
  void Save(TUltraSettingObject &Io, const T &Object) const {
    if constexpr (std::is_enum_v<V>)
      Io.WriteInteger(this->KeyName(), static_cast<qint32>(Object.*this->Member));
    else
      Io.WriteString(this->KeyName(), SetToText(*Names, Object.*this->Member));
  }

  const char *const (*Names)[N];
};

// A row for a nested options object that T owns: it keeps its own defaults and table and
// is handed the store and the section through its LoadFromIni and SaveToIni.
template <class T, class P> struct TUltraSettingGroup {
  constexpr explicit TUltraSettingGroup(std::unique_ptr<P> T::*Member) : Member(Member) {}

  void Reset(T &) const {}
  void Load(TUltraSettingObject &Io, T &Object) const {
    (Object.*Member)->LoadFromIni(Io.IniFile(), Io.Section());
  }
  void Save(TUltraSettingObject &Io, const T &Object) const {
    (Object.*Member)->SaveToIni(Io.IniFile(), Io.Section());
  }

  std::unique_ptr<P> T::*Member;
};

// One pass over the rows of a table in order, for Object; Io is the section whose store
// and section name the reads and writes use.
template <class T, class Table> void ResetSettingTable(T &Object, const Table &table) {
  std::apply([&](const auto &...row) { (row.Reset(Object), ...); }, table);
}
template <class T, class Table>
void LoadSettingTable(TUltraSettingObject &Io, T &Object, const Table &table) {
  std::apply([&](const auto &...row) { (row.Load(Io, Object), ...); }, table);
}
template <class T, class Table>
void SaveSettingTable(TUltraSettingObject &Io, const T &Object, const Table &table) {
  std::apply([&](const auto &...row) { (row.Save(Io, Object), ...); }, table);
}

namespace UltraSettingsDetail {
// Nothing without a store; else makes Section the store's current section and runs Pass
// with a section stand-in on it.
void RunOnSection(TUltraRegIniFile *IniFile, const QString &Section,
                  const std::function<void(TUltraSettingObject &)> &Pass);
} // namespace UltraSettingsDetail

// The same for a nested options object's LoadFromIni and SaveToIni: nothing without a
// store; else Section becomes the store's current section and the rows are read or
// written there.
template <class T, class Table>
void LoadSettingTable(TUltraRegIniFile *IniFile, const QString &Section, T &Object,
                      const Table &table) {
  UltraSettingsDetail::RunOnSection(
      IniFile, Section, [&](TUltraSettingObject &io) { LoadSettingTable(io, Object, table); });
}
template <class T, class Table>
void SaveSettingTable(TUltraRegIniFile *IniFile, const QString &Section, const T &Object,
                      const Table &table) {
  UltraSettingsDetail::RunOnSection(
      IniFile, Section, [&](TUltraSettingObject &io) { SaveSettingTable(io, Object, table); });
}

template <class T, class Table>
void TUltraSettingObject::SetSettingTable(T *Self, const Table &table) {
  ResetSettingTable(*Self, table);
  FLoadTable = [Self, table] { LoadSettingTable(*Self, *Self, table); };
  FSaveTable = [Self, table] { SaveSettingTable(*Self, *Self, table); };
}

class TUltraSettingsObject : public QObject {
public:
  explicit TUltraSettingsObject(QObject *Owner = nullptr);
  ~TUltraSettingsObject() override;

  // Appends a section to the owned list and answers it.
  template <class T> T *AddSection(std::unique_ptr<T> Section) {
    T *raw = Section.get();
    FSections.push_back(std::move(Section));
    return raw;
  }
  void ClearSections();
  int SectionCount() const { return int(FSections.size()); }
  // The section at Index; nullptr when Index is below 0 or not below the count.
  TUltraSettingObject *Sections(int Index) const;

  QString OptionsFileName() const { return FOptionsFileName; }
  // Stores the name and hands it to every section in list order.
  void SetOptionsFileName(const QString &Name);

  // With a non-empty OptionsFileName: makes the store and attaches it to every
  // section; with an empty one: closes any store and attaches nothing.
  virtual void OpenFile();
  // Detaches and frees the store, writing what the pass changed.
  virtual void CloseFile();
  // One pass over every section in list order. The store is closed in every case; an
  // exception of a section then passes on to the caller. Both answer false when no
  // file is named (nothing is touched); SaveSettings also when the file could not be
  // written (the old file stays whole).
  virtual bool LoadSettings();
  virtual bool SaveSettings();

  // The store of the running pass, none outside one.
  TUltraRegIniFile *IniFile() const { return FStore.get(); }

private:
  std::vector<std::unique_ptr<TUltraSettingObject>> FSections;
  QString FOptionsFileName;
  std::unique_ptr<TUltraRegIniFile> FStore;
  bool FWriteOk = true; // result of the last CloseFile's write
};
