#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TUltraIniFile;

enum TRzPathType { ptIniFile, ptRegistry };

enum TRzRegKey {
  hkeyClassesRoot,
  hkeyCurrentUser,
  hkeyLocalMachine,
  hkeyUsers,
  hkeyPerformanceData,
  hkeyCurrentConfig,
  hkeyDynData
};

enum TRzRegAccessKey {
  keyQueryValue,
  keySetValue,
  keyCreateSubKey,
  keyEnumerateSubKeys,
  keyNotify,
  keyCreateLink,
  keyRead,
  keyWrite,
  keyExecute,
  keyAllAccess
};

// A set of TRzRegAccessKey: bit n stands for the member with ordinal n.
using TRzRegAccess = quint32;
constexpr TRzRegAccess RegAccessOf(TRzRegAccessKey Key) {
  return TRzRegAccess(1) << Key;
}

// One settings interface over an INI file (the engine of UltraIniFile.h) or a
// registry key. There is no registry here: the registry form keeps its keys in an INI
// file of its own (RegistryFileName), one section per key path, named like
// "HKEY_CURRENT_USER\Software\Temp\ZydPlayer\Section", so the interface stays whole.
//
// Usage: create one, set Path, then for each section set Section and use the Value
// operations (or name the section on each call); free it when done. The store is
// opened by the first operation after a change of Path, PathType, RegKey or RegAccess.
// An empty Path means the program's options file (OptionsIniName; before the global paths
// are set, the program's name + ".ini" in the per-user folder) and shows that name after
// the first operation.
// Reads never fail: a missing file, section or key, or a value that does not convert,
// gives the Default. Every operation sees the file as it is on disk, also while the
// store stays open and another program changes the file (see UltraIniFile.h). Writes
// answer false when the file could not be written; the old file then stays whole.
//
// Value forms: Boolean "1"/"0" (any non-zero integer reads as true); integers in
// decimal, read also as hexadecimal after "0x"; floats with a "." decimal point;
// dates as yyyy-MM-dd; texts as they are on one line, without quotes.
class TUltraRegIniFile : public QObject {
public:
  explicit TUltraRegIniFile(QObject *Owner = nullptr);
  ~TUltraRegIniFile() override;

  QString Path() const { return FPath; }
  TRzPathType PathType() const { return FPathType; }
  TRzRegKey RegKey() const { return FRegKey; }
  TRzRegAccess RegAccess() const { return FRegAccess; }
  QString Section() const { return FSection; }

  // Each stores the value and, when it differs (the path compared with case), makes
  // the next operation reopen the store.
  virtual void SetPath(const QString &Value);
  virtual void SetPathType(TRzPathType Value);
  virtual void SetRegKey(TRzRegKey Value);
  virtual void SetRegAccess(TRzRegAccess Value);
  void SetSection(const QString &Value) { FSection = Value; }

  bool SectionExists(const QString &Section);
  // The names of the keys of a section, in file order; empty when it does not exist.
  QStringList ReadSection(const QString &Section);
  bool ReadBool(const QString &Section, const QString &Key, bool Default);
  bool WriteBool(const QString &Section, const QString &Key, bool Value);
  qint32 ReadInteger(const QString &Section, const QString &Key, qint32 Default);
  bool WriteInteger(const QString &Section, const QString &Key, qint32 Value);
  double ReadFloat(const QString &Section, const QString &Key, double Default);
  bool WriteFloat(const QString &Section, const QString &Key, double Value);
  QDate ReadDate(const QString &Section, const QString &Key, const QDate &Default);
  bool WriteDate(const QString &Section, const QString &Key, const QDate &Value);
  QString ReadString(const QString &Section, const QString &Key, const QString &Default);
  bool WriteString(const QString &Section, const QString &Key, const QString &Value);

  // The same in the current Section.
  bool ReadBoolValue(const QString &Key, bool Default);
  bool WriteBoolValue(const QString &Key, bool Value);
  qint32 ReadIntegerValue(const QString &Key, qint32 Default);
  bool WriteIntegerValue(const QString &Key, qint32 Value);
  QString ReadStringValue(const QString &Key, const QString &Default);
  bool WriteStringValue(const QString &Key, const QString &Value);

  // Collect the writes until EndUpdate and write the file once (a settings pass);
  // EndUpdate answers false when that write failed.
  void BeginUpdate();
  bool EndUpdate();

  // The OR of the access values of the members of a set (keyAllAccess is 0xF003F).
  static quint32 AccessMask(TRzRegAccess Access);

  // The INI file that holds the registry form's keys; empty means "Registry.ini" in
  // the per-user folder.
  static void SetRegistryFileName(const QString &FileName);
  static QString RegistryFileName();

private:
  void Reopen();
  QString StoreSection(const QString &Section) const;

  QString FPath;
  TRzPathType FPathType = ptIniFile;
  TRzRegKey FRegKey = hkeyCurrentUser;
  TRzRegAccess FRegAccess = RegAccessOf(keyAllAccess);
  QString FSection;
  bool FReopen = true;
  std::unique_ptr<TUltraIniFile> FStore;
  QString FKeyPrefix; // registry form: root name and key path followed by "\"
};
