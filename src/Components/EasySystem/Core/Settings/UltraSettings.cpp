/*
 * Runs load and save passes of settings sections against a TUltraRegIniFile store. A set opens one
 * store per pass, starts a batched update and attaches the store to each section by raw pointer.
 * It then runs each section's table closures in list order, detaches the sections, ends the batch
 * and frees the store. A section reads and writes only through its attached store, so outside a
 * pass its reads give the defaults and its writes do nothing.
 */
#include "Components/EasySystem/Core/Settings/UltraSettings.h"

TUltraSettingObject::TUltraSettingObject(QObject *Owner) : FOwner(Owner) {}

TUltraSettingObject::~TUltraSettingObject() = default;

// The base OpenFile and CloseFile are empty, so unless a subclass overrides them this only stores
// the name.
void TUltraSettingObject::SetOptionsFileName(const QString &Value) {
  FOptionsFileName = Value;
  if (Value.isEmpty())
    CloseFile();
  else
    OpenFile();
}

void TUltraSettingObject::LoadSettings() {
  // The store's current section is set before the table runs, so code using the store's Value
  // operations sees this section. Without SetSettingTable the closures stay empty and nothing is
  // read.
  if (FIniFile)
    FIniFile->SetSection(FSection);
  if (FLoadTable)
    FLoadTable();
}

void TUltraSettingObject::SaveSettings() {
  if (FIniFile)
    FIniFile->SetSection(FSection);
  if (FSaveTable)
    FSaveTable();
}

qint32 TUltraSettingObject::ReadInteger(const QString &Key, qint32 Default) {
  // Each read falls back to Default when no store is attached, which keeps a section usable
  // outside a pass.
  return FIniFile ? FIniFile->ReadInteger(FSection, Key, Default) : Default;
}

QString TUltraSettingObject::ReadString(const QString &Key, const QString &Default) {
  return FIniFile ? FIniFile->ReadString(FSection, Key, Default) : Default;
}

bool TUltraSettingObject::ReadBool(const QString &Key, bool Default) {
  return FIniFile ? FIniFile->ReadBool(FSection, Key, Default) : Default;
}

double TUltraSettingObject::ReadFloat(const QString &Key, double Default) {
  return FIniFile ? FIniFile->ReadFloat(FSection, Key, Default) : Default;
}

QDate TUltraSettingObject::ReadDate(const QString &Key, const QDate &Default) {
  return FIniFile ? FIniFile->ReadDate(FSection, Key, Default) : Default;
}

void TUltraSettingObject::WriteInteger(const QString &Key, qint32 Value) {
  if (FIniFile)
    FIniFile->WriteInteger(FSection, Key, Value);
}

void TUltraSettingObject::WriteString(const QString &Key, const QString &Value) {
  if (FIniFile)
    FIniFile->WriteString(FSection, Key, Value);
}

void TUltraSettingObject::WriteBool(const QString &Key, bool Value) {
  if (FIniFile)
    FIniFile->WriteBool(FSection, Key, Value);
}

void TUltraSettingObject::WriteFloat(const QString &Key, double Value) {
  if (FIniFile)
    FIniFile->WriteFloat(FSection, Key, Value);
}

void TUltraSettingObject::WriteDate(const QString &Key, const QDate &Value) {
  if (FIniFile)
    FIniFile->WriteDate(FSection, Key, Value);
}

void UltraSettingsDetail::RunOnSection(TUltraRegIniFile *IniFile, const QString &Section,
                                       const std::function<void(TUltraSettingObject &)> &Pass) {
  if (!IniFile)
    return;
  IniFile->SetSection(Section);
  // A temporary section object borrows IniFile for the nested object's rows. It does not own the
  // store, so its going out of scope leaves the store open for the rest of the pass.
  TUltraSettingObject io;
  io.SetIniFile(IniFile);
  io.SetSection(Section);
  Pass(io);
}

TUltraSettingsObject::TUltraSettingsObject(QObject *Owner) : QObject(Owner) {}

TUltraSettingsObject::~TUltraSettingsObject() {
  // CloseFile must run before ClearSections, because it walks the sections to detach them and also
  // ends the batch.
  CloseFile();
  ClearSections();
}

void TUltraSettingsObject::ClearSections() {
  FSections.clear();
}

TUltraSettingObject *TUltraSettingsObject::Sections(int Index) const {
  return Index >= 0 && Index < int(FSections.size()) ? FSections[Index].get() : nullptr;
}

void TUltraSettingsObject::SetOptionsFileName(const QString &Name) {
  FOptionsFileName = Name;
  for (auto &section : FSections)
    section->SetOptionsFileName(Name);
}

void TUltraSettingsObject::OpenFile() {
  // Any earlier store is closed first, ending its batch. With an empty name no store is made and
  // the sections stay detached.
  CloseFile();
  if (FOptionsFileName.isEmpty())
    return;
  FStore = std::make_unique<TUltraRegIniFile>();
  FStore->SetPath(FOptionsFileName);
  FStore->BeginUpdate(); // one write of the file for the whole pass
  for (auto &section : FSections)
    section->SetIniFile(FStore.get());
}

void TUltraSettingsObject::CloseFile() {
  if (!FStore)
    return;
  // Only sections still pointing at this store are detached, so one given another store keeps it.
  // The pointers are cleared before the store is freed.
  for (auto &section : FSections)
    if (section->IniFile() == FStore.get())
      section->SetIniFile(nullptr);
  // The result of ending the batch is kept for SaveSettings.
  FWriteOk = FStore->EndUpdate();
  FStore.reset();
}

bool TUltraSettingsObject::LoadSettings() {
  OpenFile();
  if (!FStore)
    return false;
  // If a section throws, the store is still closed, ending the batch and detaching the sections,
  // before the exception is rethrown.
  try {
    for (auto &section : FSections)
      section->LoadSettings();
  } catch (...) {
    CloseFile();
    throw;
  }
  // The result recorded by CloseFile is ignored here; once a store was opened, loading answers
  // true.
  CloseFile();
  return true;
}

bool TUltraSettingsObject::SaveSettings() {
  OpenFile();
  if (!FStore)
    return false;
  try {
    for (auto &section : FSections)
      section->SaveSettings();
  } catch (...) {
    CloseFile();
    throw;
  }
  CloseFile();
  // Answers the result of ending the single batch in CloseFile.
  return FWriteOk;
}
