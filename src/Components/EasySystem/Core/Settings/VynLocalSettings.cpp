/*
 * Builds the seven local option sections and the set that holds them: each constructor names its
 * INI section and registers its SettingTable, and TVynLocalSettings adds the sections to its
 * TUltraSettingsObject in the order its passes follow. The monitor section adds a custom folder
 * list to the table pass, read and written as a count plus numbered items, and only while
 * CustomFolderMonitored is on.
 */
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

TVynLibrarySetting::TVynLibrarySetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Libraries"));
  SetSettingTable(this, SettingTable());
}

TVynLocalSetting::TVynLocalSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Scan Local Computer"));
  SetSettingTable(this, SettingTable());
}

TVynPlayKernelSetting::TVynPlayKernelSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Playback"));
  SetSettingTable(this, SettingTable());
}

TVynPlaylistSetting::TVynPlaylistSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Playlists"));
  SetSettingTable(this, SettingTable());
}

TVynMyHabitsSetting::TVynMyHabitsSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("MyHabits"));
  SetSettingTable(this, SettingTable());
}

TVynMonitorSetting::TVynMonitorSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Monitor"));
  SetSettingTable(this, SettingTable());
}

void TVynMonitorSetting::LoadSettings() {
  // The table is read first, so CustomFolderMonitored holds the file's value before the list is
  // decided on; the list is cleared even when monitoring is off, so then it is empty.
  TUltraSettingObject::LoadSettings();
  CustomFolders.clear();
  if (!CustomFolderMonitored)
    return;
  // The loop bound is the stored count held to the keys the section really has:
  // "CustomFolderCount" = 50 with 12 keys in the section reads 12 items, a stored -3 reads none,
  // and no open file reads none.
  const qint32 count =
      StoredListCount(ReadInteger(QStringLiteral("CustomFolderCount"), 0),
                      IniFile() ? IniFile()->ReadSection(Section()).size() : 0);
  for (qint32 i = 0; i < count; ++i) {
    // Empty items are skipped, so the list may end up shorter than the count.
    const QString folder =
        ReadString(QStringLiteral("CustomFolderItem") + QString::number(i), QString());
    // An empty value, also one for a missing key, is dropped rather than kept as a blank folder.
    if (!folder.isEmpty())
      CustomFolders << folder;
  }
}

void TVynMonitorSetting::SaveSettings() {
  // With monitoring off nothing of the list is written, so the folders saved earlier stay in the
  // file.
  TUltraSettingObject::SaveSettings();
  if (!CustomFolderMonitored)
    return;
  // Items numbered at or past the new count, left from a longer earlier list, stay in the file but
  // are not read back, since loading stops at the count.
  WriteInteger(QStringLiteral("CustomFolderCount"), CustomFolders.size());
  for (qsizetype i = 0; i < CustomFolders.size(); ++i)
    WriteString(QStringLiteral("CustomFolderItem") + QString::number(i), CustomFolders[i]);
}

TVynTopLineMessagesSetting::TVynTopLineMessagesSetting(QObject *Owner)
    : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("TopLineMessage"));
  SetSettingTable(this, SettingTable());
}

TVynLocalSettings::TVynLocalSettings(QObject *Owner) : QObject(Owner) {
  // Each section gets this object as its QObject owner and is handed to FSet as a unique_ptr;
  // AddSection's returned pointer is kept for direct access.
  LibSet = FSet.AddSection(std::make_unique<TVynLibrarySetting>(this));
  LocalSet = FSet.AddSection(std::make_unique<TVynLocalSetting>(this));
  PlaySet = FSet.AddSection(std::make_unique<TVynPlayKernelSetting>(this));
  PlaylistSet = FSet.AddSection(std::make_unique<TVynPlaylistSetting>(this));
  MyHabitsSet = FSet.AddSection(std::make_unique<TVynMyHabitsSetting>(this));
  MonitorSetting = FSet.AddSection(std::make_unique<TVynMonitorSetting>(this));
  MessagesSetting = FSet.AddSection(std::make_unique<TVynTopLineMessagesSetting>(this));
}
