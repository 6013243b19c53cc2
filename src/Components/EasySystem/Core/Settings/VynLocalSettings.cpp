#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"

TVynLibrarySetting::TVynLibrarySetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Libraries"));
}

void TVynLibrarySetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  DisplayMode =
      OrdinalToEnum(TVynSongListDisplayModeNames,
                    ReadInteger(QStringLiteral("LibDisplayMode"), sdmFileName), sdmFileName);
}

void TVynLibrarySetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteInteger(QStringLiteral("LibDisplayMode"), DisplayMode);
}

TVynLocalSetting::TVynLocalSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Scan Local Computer"));
}

void TVynLocalSetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  QuickSearched = ReadBool(QStringLiteral("QuickSearched"), false);
  MyComputerScanned = ReadBool(QStringLiteral("MyComputerScaned"), false);
  LastPath = ReadString(QStringLiteral("LastScanPath"), QString());
  SkipLast = ReadBool(QStringLiteral("SkipLastPath"), false);
  RemoteDiskScanned = ReadBool(QStringLiteral("RemoteDiskScanned"), false);
  FileSizeFilterUsed = ReadBool(QStringLiteral("FileSizeFilterUsed"), true);
  MinFileSize = ReadInteger(QStringLiteral("ScanMinFileSize"), 512000);
  DownloadOnlineSongsAskNextTime = ReadBool(QStringLiteral("DownloadOnlineSongsAskNextTime"), true);
  ScanAccelerated = ReadBool(QStringLiteral("ScanAccelerated"), false);
}

void TVynLocalSetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteBool(QStringLiteral("QuickSearched"), QuickSearched);
  WriteBool(QStringLiteral("MyComputerScaned"), MyComputerScanned);
  WriteString(QStringLiteral("LastScanPath"), LastPath);
  WriteBool(QStringLiteral("SkipLastPath"), SkipLast);
  WriteBool(QStringLiteral("RemoteDiskScanned"), RemoteDiskScanned);
  WriteBool(QStringLiteral("FileSizeFilterUsed"), FileSizeFilterUsed);
  WriteInteger(QStringLiteral("ScanMinFileSize"), MinFileSize);
  WriteBool(QStringLiteral("DownloadOnlineSongsAskNextTime"), DownloadOnlineSongsAskNextTime);
  WriteBool(QStringLiteral("ScanAccelerated"), ScanAccelerated);
}

TVynPlayKernelSetting::TVynPlayKernelSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Playback"));
}

void TVynPlayKernelSetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  Repeated = ReadBool(QStringLiteral("PlayRepeated"), true);
  Shuffled = ReadBool(QStringLiteral("PlayShuffled"), false);
  LastPlayIndex = ReadInteger(QStringLiteral("LastPlayIndex"), -1);
  StartupPlayed = ReadBool(QStringLiteral("StartupPlayed"), false);
  PlayVolume = ReadInteger(QStringLiteral("PlayVolume"), 80);
  LastVolumeSaved = ReadBool(QStringLiteral("LastVolumeSaved"), true);
  LastPlayPosSaved = ReadBool(QStringLiteral("LastPlayPosSaved"), true);
}

void TVynPlayKernelSetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteBool(QStringLiteral("PlayRepeated"), Repeated);
  WriteBool(QStringLiteral("PlayShuffled"), Shuffled);
  WriteInteger(QStringLiteral("LastPlayIndex"), LastPlayIndex);
  WriteBool(QStringLiteral("StartupPlayed"), StartupPlayed);
  WriteInteger(QStringLiteral("PlayVolume"), PlayVolume);
  WriteBool(QStringLiteral("LastVolumeSaved"), LastVolumeSaved);
  WriteBool(QStringLiteral("LastPlayPosSaved"), LastPlayPosSaved);
}

TVynPlaylistSetting::TVynPlaylistSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Playlists"));
}

void TVynPlaylistSetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  DisplayMode = OrdinalToEnum(TVynPlaylistDisplayModeNames,
                              ReadInteger(QStringLiteral("DisplayMode"), pdmFileName), pdmFileName);
  SongDisplayType =
      OrdinalToEnum(TVynSongDisplayTypeNames,
                    ReadInteger(QStringLiteral("SongDisplayType"), sdtAutoDetect), sdtAutoDetect);
  PlayAllPlaylistCleared = ReadBool(QStringLiteral("PlayAllPlaylistCleared"), true);
}

void TVynPlaylistSetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteInteger(QStringLiteral("DisplayMode"), DisplayMode);
  WriteInteger(QStringLiteral("SongDisplayType"), SongDisplayType);
  WriteBool(QStringLiteral("PlayAllPlaylistCleared"), PlayAllPlaylistCleared);
}

TVynMyHabitsSetting::TVynMyHabitsSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("MyHabits"));
}

void TVynMyHabitsSetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  MaxRecentlyPlayedSongCount = ReadInteger(QStringLiteral("MaxRecentlyPlayedSongCount"), 50);
  MaxTopHitsSongCount = ReadInteger(QStringLiteral("MaxTopHitsSongCount"), 50);
  MaxTopHitsArtistCount = ReadInteger(QStringLiteral("MaxTopHitsArtistCount"), 20);
}

void TVynMyHabitsSetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteInteger(QStringLiteral("MaxRecentlyPlayedSongCount"), MaxRecentlyPlayedSongCount);
  WriteInteger(QStringLiteral("MaxTopHitsSongCount"), MaxTopHitsSongCount);
  WriteInteger(QStringLiteral("MaxTopHitsArtistCount"), MaxTopHitsArtistCount);
}

TVynMonitorSetting::TVynMonitorSetting(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("Monitor"));
}

void TVynMonitorSetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  Mp3PlayerMonitored = ReadBool(QStringLiteral("Mp3PlayerMonitored"), true);
  CdromMonitored = ReadBool(QStringLiteral("CdromMonitored"), true);
  CommonFolderMonitored = ReadBool(QStringLiteral("CommonFolderMonitored"), true);
  CustomFolderMonitored = ReadBool(QStringLiteral("CustomFolderMonitored"), false);
  CustomFolders.clear();
  if (!CustomFolderMonitored)
    return;
  const qint32 count = ReadInteger(QStringLiteral("CustomFolderCount"), 0);
  for (qint32 i = 0; i < count; ++i) {
    // Empty items are skipped, so the list may end up shorter than the count.
    const QString folder =
        ReadString(QStringLiteral("CustomFolderItem") + QString::number(i), QString());
    if (!folder.isEmpty())
      CustomFolders << folder;
  }
}

void TVynMonitorSetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteBool(QStringLiteral("Mp3PlayerMonitored"), Mp3PlayerMonitored);
  WriteBool(QStringLiteral("CdromMonitored"), CdromMonitored);
  WriteBool(QStringLiteral("CommonFolderMonitored"), CommonFolderMonitored);
  WriteBool(QStringLiteral("CustomFolderMonitored"), CustomFolderMonitored);
  if (!CustomFolderMonitored)
    return;
  WriteInteger(QStringLiteral("CustomFolderCount"), CustomFolders.size());
  for (qsizetype i = 0; i < CustomFolders.size(); ++i)
    WriteString(QStringLiteral("CustomFolderItem") + QString::number(i), CustomFolders[i]);
}

TVynTopLineMessagesSetting::TVynTopLineMessagesSetting(QObject *Owner)
    : TUltraSettingObject(Owner) {
  SetSection(QStringLiteral("TopLineMessage"));
}

void TVynTopLineMessagesSetting::LoadSettings() {
  TUltraSettingObject::LoadSettings();
  GreetMessageGroupVisibled = ReadBool(QStringLiteral("GreetMessageGroupVisibled"), true);
}

void TVynTopLineMessagesSetting::SaveSettings() {
  TUltraSettingObject::SaveSettings();
  WriteBool(QStringLiteral("GreetMessageGroupVisibled"), GreetMessageGroupVisibled);
}

TVynLocalSettings::TVynLocalSettings(QObject *Owner) : QObject(Owner) {
  LibSet = AddSection<TVynLibrarySetting>();
  LocalSet = AddSection<TVynLocalSetting>();
  PlaySet = AddSection<TVynPlayKernelSetting>();
  PlaylistSet = AddSection<TVynPlaylistSetting>();
  MyHabitsSet = AddSection<TVynMyHabitsSetting>();
  MonitorSetting = AddSection<TVynMonitorSetting>();
  MessagesSetting = AddSection<TVynTopLineMessagesSetting>();
}

TVynLocalSettings::~TVynLocalSettings() {
  CloseFile();
}

bool TVynLocalSettings::OpenFile() {
  CloseFile();
  if (FOptionsFileName.isEmpty())
    return false;
  FStore = std::make_unique<TUltraRegIniFile>();
  FStore->SetPath(FOptionsFileName);
  FStore->BeginUpdate(); // the file is written once, when the pass ends
  for (auto &section : FSections)
    section->SetIniFile(FStore.get());
  return true;
}

bool TVynLocalSettings::CloseFile() {
  if (!FStore)
    return true;
  for (auto &section : FSections)
    section->SetIniFile(nullptr);
  const bool written = FStore->EndUpdate();
  FStore.reset();
  return written;
}

template <class Pass> bool TVynLocalSettings::RunPass(Pass pass) {
  if (!OpenFile())
    return false;
  try {
    for (auto &section : FSections)
      pass(*section);
  } catch (...) {
    CloseFile();
    throw;
  }
  return CloseFile();
}

bool TVynLocalSettings::Load() {
  return RunPass([](TUltraSettingObject &section) { section.LoadSettings(); });
}

bool TVynLocalSettings::Save() {
  return RunPass([](TUltraSettingObject &section) { section.SaveSettings(); });
}
