#pragma once

// Settings sections and sets over the options INI file.
//
// One INI section is one object of a class derived from TUltraSettingObject; a set
// derived from TUltraSettingsObject owns its sections and opens one store
// (TUltraRegIniFile on OptionsFileName) for a whole load or save pass.
//
// A section declares its options as plain fields whose defaults are set in its
// constructor, and reads and writes every key in one fixed order; the default given
// at each read is the constructor's value, so a missing file, section or key leaves
// the option at its default:
//
//   class TMySection : public TUltraSettingObject {
//   public:
//     explicit TMySection(QObject *Owner = nullptr) : TUltraSettingObject(Owner) {
//       SetSection("MySection");
//     }
//     void LoadSettings() override {
//       TUltraSettingObject::LoadSettings(); // makes Section() current in the store
//       Count = ReadInteger("Count", 10);            // decimal ("0x1F" reads too)
//       Enabled = ReadBool("Enabled", true);         // "1" / "0"
//       Speed = ReadFloat("Speed", 98304.0);         // "." decimal point
//       Title = ReadString("Title", "Default");      // as it is, one line, unquoted
//       Since = ReadDate("Since", QDate(2006, 5, 7)); // yyyy-MM-dd
//       Mode = static_cast<TMyMode>(ReadInteger("Mode", mmFirst)); // enumerations by ordinal
//       const QString formats = ReadString("Formats", QString());  // sets as value names
//       Formats = formats.isEmpty() ? TMyFormats{mfA, mfB}
//                                   : SetFromText<TMyFormat>(TMyFormatNames, formats);
//     }
//     void SaveSettings() override {
//       TUltraSettingObject::SaveSettings();
//       WriteInteger("Count", Count);
//       WriteBool("Enabled", Enabled);
//       WriteFloat("Speed", Speed);
//       WriteString("Title", Title);
//       WriteDate("Since", Since);
//       WriteInteger("Mode", Mode);
//       WriteString("Formats", SetToText(TMyFormatNames, Formats)); // "[mfA,mfB]"
//     }
//     int Count = 10; bool Enabled = true; double Speed = 98304.0; QString Title = "Default";
//     QDate Since{2006, 5, 7}; TMyMode Mode = mmFirst; TMyFormats Formats{mfA, mfB};
//   };
//
// (SetToText, SetFromText and the name tables are those of UltraEnumNames.h.)
// A nested options object (the proxy, message-prompt flags) is handed IniFile() and
// Section() and uses the store's current-section reads and writes.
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

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <memory>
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

  // Make Section() the store's current section; subclasses call these first.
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

private:
  QObject *FOwner;
  QString FOptionsFileName;
  TUltraRegIniFile *FIniFile = nullptr;
  QString FSection;
};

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
