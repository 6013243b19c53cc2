/*
 * Presents one settings interface whose store is always an INI file. The store is either a named
 * file or, in the registry form, a registry INI file that every registry-form instance shares,
 * where each key path becomes a prefix of the section names. The setters only flag a change. Every
 * read, write and BeginUpdate first calls Reopen, which rebuilds the store and the prefix when
 * flagged, and StoreSection then prefixes each section name before the call reaches the store. The
 * registry file name is process-wide state kept behind a mutex.
 */
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {

// Reopen indexes this by the TRzRegKey ordinal, so its order must match that enumeration.
const char *const RootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

// AccessMask indexes this by bit position, so entry i belongs to the TRzRegAccessKey with ordinal
// i.
const quint32 AccessValues[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x20019, 0x20006, 0x20019, 0xF003F};

QMutex registryNameMutex;
QString registryFileName; // guarded by registryNameMutex

// The name used in default paths is ProgramBaseName when set, else the executable's base name.
// completeBaseName strips only the last suffix, so "player.bin.exe" gives "player.bin", and a
// fixed name covers an empty result.
QString ProgramName() {
  if (!ProgramBaseName.isEmpty())
    return ProgramBaseName;
  const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  return name.isEmpty() ? QStringLiteral("ZydPlayer") : name;
}

} // namespace

TUltraRegIniFile::TUltraRegIniFile(QObject *Owner) : QObject(Owner) {}

TUltraRegIniFile::~TUltraRegIniFile() = default;

void TUltraRegIniFile::SetPath(const QString &Value) {
  // The comparison is case-sensitive, so changing only the letter case of the path still forces a
  // reopen.
  if (Value.compare(FPath, Qt::CaseSensitive) != 0)
    FReopen = true;
  FPath = Value;
}

void TUltraRegIniFile::SetPathType(TRzPathType Value) {
  if (Value != FPathType)
    FReopen = true;
  FPathType = Value;
}

void TUltraRegIniFile::SetRegKey(TRzRegKey Value) {
  if (Value != FRegKey)
    FReopen = true;
  FRegKey = Value;
}

void TUltraRegIniFile::SetRegAccess(TRzRegAccess Value) {
  if (Value != FRegAccess)
    FReopen = true;
  FRegAccess = Value;
}

// Tests bits 0 through keyAllAccess (9) and ORs the table entry of each set bit; higher bits are
// ignored. For example, RegAccessOf(keyQueryValue) | RegAccessOf(keySetValue) is 0x3 and gives 0x1
// | 0x2 = 0x3, and an empty set gives 0.
quint32 TUltraRegIniFile::AccessMask(TRzRegAccess Access) {
  quint32 mask = 0;
  for (int i = 0; i <= keyAllAccess; ++i)
    if (Access & (TRzRegAccess(1) << i))
      mask |= AccessValues[i];
  return mask;
}

void TUltraRegIniFile::SetRegistryFileName(const QString &FileName) {
  // The name is static and shared by every instance, so both the setter and the getter take the
  // mutex. It is read at each registry-form reopen, so a change affects only stores opened later.
  QMutexLocker lock(&registryNameMutex);
  registryFileName = FileName;
}

QString TUltraRegIniFile::RegistryFileName() {
  QMutexLocker lock(&registryNameMutex);
  return registryFileName.isEmpty() ? UserDataFolder() + QStringLiteral("Registry.ini")
                                    : registryFileName;
}

// Does nothing unless a setter flagged a change. The old store is dropped before the new one is
// built.
void TUltraRegIniFile::Reopen() {
  if (!FReopen)
    return;
  FStore.reset();
  QString p = FPath;
  if (FPathType == ptRegistry) {
    if (p.isEmpty())
      p = QStringLiteral("\\Software\\Temp\\") + ProgramName();
    QString keyPath = p;
    // Normalizes the path: forward slashes become backslashes and outer backslashes are stripped.
    // For example, "/Software/Foo/" becomes "Software\Foo", and with hkeyCurrentUser the prefix
    // becomes "HKEY_CURRENT_USER\Software\Foo\".
    keyPath.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (keyPath.startsWith(QLatin1Char('\\')))
      keyPath.remove(0, 1);
    while (keyPath.endsWith(QLatin1Char('\\')))
      keyPath.chop(1);
    FKeyPrefix = QString::fromLatin1(RootNames[FRegKey]) + QLatin1Char('\\');
    // A path made only of slashes leaves just the root, giving "HKEY_CURRENT_USER\".
    if (!keyPath.isEmpty())
      FKeyPrefix += keyPath + QLatin1Char('\\');
    FStore = std::make_unique<TUltraIniFile>(RegistryFileName());
  } else {
    // No name given: the program's own settings file in the per-user folder.
    if (p.isEmpty())
      p = OptionsIniName.isEmpty() ? UserDataFolder() + ProgramName() + QStringLiteral(".ini")
                                   : OptionsIniName;
    // The file form has no prefix, so section names reach the file unchanged.
    FKeyPrefix.clear();
    FStore = std::make_unique<TUltraIniFile>(p);
  }
  // The resolved name is assigned directly rather than through SetPath, so a default name does not
  // flag another reopen; Path() now shows that name.
  FPath = p;
  FReopen = false;
}

QString TUltraRegIniFile::StoreSection(const QString &Section) const {
  // Under the prefix from the example above, section "Main" is stored as
  // "HKEY_CURRENT_USER\Software\Foo\Main".
  return FKeyPrefix.isEmpty() ? Section : FKeyPrefix + Section;
}

bool TUltraRegIniFile::SectionExists(const QString &Section) {
  // Calling Reopen first is what guarantees FStore is non-null before it is dereferenced; every
  // operation below relies on the same step.
  Reopen();
  return FStore->SectionExists(StoreSection(Section));
}

QStringList TUltraRegIniFile::ReadSection(const QString &Section) {
  Reopen();
  return FStore->ReadSection(StoreSection(Section));
}

bool TUltraRegIniFile::ReadBool(const QString &Section, const QString &Key, bool Default) {
  Reopen();
  return FStore->ReadBool(StoreSection(Section), Key, Default);
}

bool TUltraRegIniFile::WriteBool(const QString &Section, const QString &Key, bool Value) {
  Reopen();
  return FStore->WriteBool(StoreSection(Section), Key, Value);
}

qint32 TUltraRegIniFile::ReadInteger(const QString &Section, const QString &Key, qint32 Default) {
  Reopen();
  return FStore->ReadInteger(StoreSection(Section), Key, Default);
}

bool TUltraRegIniFile::WriteInteger(const QString &Section, const QString &Key, qint32 Value) {
  Reopen();
  return FStore->WriteInteger(StoreSection(Section), Key, Value);
}

double TUltraRegIniFile::ReadFloat(const QString &Section, const QString &Key, double Default) {
  Reopen();
  return FStore->ReadFloat(StoreSection(Section), Key, Default);
}

bool TUltraRegIniFile::WriteFloat(const QString &Section, const QString &Key, double Value) {
  Reopen();
  return FStore->WriteFloat(StoreSection(Section), Key, Value);
}

QDate TUltraRegIniFile::ReadDate(const QString &Section, const QString &Key, const QDate &Default) {
  Reopen();
  return FStore->ReadDate(StoreSection(Section), Key, Default);
}

bool TUltraRegIniFile::WriteDate(const QString &Section, const QString &Key, const QDate &Value) {
  Reopen();
  return FStore->WriteDate(StoreSection(Section), Key, Value);
}

QString TUltraRegIniFile::ReadString(const QString &Section, const QString &Key,
                                     const QString &Default) {
  Reopen();
  return FStore->ReadString(StoreSection(Section), Key, Default);
}

bool TUltraRegIniFile::WriteString(const QString &Section, const QString &Key,
                                   const QString &Value) {
  Reopen();
  return FStore->WriteString(StoreSection(Section), Key, Value);
}

bool TUltraRegIniFile::ReadBoolValue(const QString &Key, bool Default) {
  // The Value forms use the section last given to SetSection, and it passes through StoreSection
  // like any other name.
  return ReadBool(FSection, Key, Default);
}

bool TUltraRegIniFile::WriteBoolValue(const QString &Key, bool Value) {
  return WriteBool(FSection, Key, Value);
}

qint32 TUltraRegIniFile::ReadIntegerValue(const QString &Key, qint32 Default) {
  return ReadInteger(FSection, Key, Default);
}

bool TUltraRegIniFile::WriteIntegerValue(const QString &Key, qint32 Value) {
  return WriteInteger(FSection, Key, Value);
}

QString TUltraRegIniFile::ReadStringValue(const QString &Key, const QString &Default) {
  return ReadString(FSection, Key, Default);
}

bool TUltraRegIniFile::WriteStringValue(const QString &Key, const QString &Value) {
  return WriteString(FSection, Key, Value);
}

void TUltraRegIniFile::BeginUpdate() {
  // Reopen runs first so the batch begins on the store the following writes will use. A setter
  // change before EndUpdate would replace that store at the next operation.
  Reopen();
  FStore->BeginUpdate();
}

bool TUltraRegIniFile::EndUpdate() {
  // There is no Reopen here: without a store nothing was batched, so the result is true.
  return FStore ? FStore->EndUpdate() : true;
}
