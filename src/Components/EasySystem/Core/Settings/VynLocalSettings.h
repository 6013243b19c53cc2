#pragma once

// Options of the local library, the drive scan, playback, playlists, listening habits,
// the drive and folder monitor and the greeting line: seven sections of the options file
// (OptionsIniName), beside the player-side sections of TVynMediaSettings. Each section
// declares its keys, fields and defaults once, in its SettingTable (see UltraSettings.h).
// Keys keep their historical spellings ("MyComputerScaned", "GreetMessageGroupVisibled").

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Settings/UltraSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

// "Libraries"
class TVynLibrarySetting : public TUltraSettingObject {
public:
  explicit TVynLibrarySetting(QObject *Owner = nullptr);

  TVynSongListDisplayMode DisplayMode;

  static constexpr auto SettingTable() {
    using S = TVynLibrarySetting;
    return std::tuple{TUltraNamedSetting{"LibDisplayMode", &S::DisplayMode, sdmFileName,
                                         TVynSongListDisplayModeNames}};
  }
};

// "Scan Local Computer": options of the drive scan. The scan control keeps keys of its
// own in this section too ("ScanMode").
class TVynLocalSetting : public TUltraSettingObject {
public:
  explicit TVynLocalSetting(QObject *Owner = nullptr);

  bool QuickSearched;
  bool MyComputerScanned;
  QString LastPath; // where the last scan stopped
  bool SkipLast;    // the next scan catches up to LastPath
  bool RemoteDiskScanned;
  bool FileSizeFilterUsed;
  qint32 MinFileSize; // bytes
  bool DownloadOnlineSongsAskNextTime;
  bool ScanAccelerated;

  static constexpr auto SettingTable() {
    using S = TVynLocalSetting;
    return std::tuple{
        TUltraSetting{"QuickSearched", &S::QuickSearched, false},
        TUltraSetting{"MyComputerScaned", &S::MyComputerScanned, false},
        TUltraSetting{"LastScanPath", &S::LastPath, ""},
        TUltraSetting{"SkipLastPath", &S::SkipLast, false},
        TUltraSetting{"RemoteDiskScanned", &S::RemoteDiskScanned, false},
        TUltraSetting{"FileSizeFilterUsed", &S::FileSizeFilterUsed, true},
        TUltraSetting{"ScanMinFileSize", &S::MinFileSize, 512000},
        TUltraSetting{"DownloadOnlineSongsAskNextTime", &S::DownloadOnlineSongsAskNextTime, true},
        TUltraSetting{"ScanAccelerated", &S::ScanAccelerated, false}};
  }
};

// "Playback"
class TVynPlayKernelSetting : public TUltraSettingObject {
public:
  explicit TVynPlayKernelSetting(QObject *Owner = nullptr);
  static constexpr qint32 kDefaultPlayVolume = 80;

  bool Repeated;
  bool Shuffled;
  qint32 LastPlayIndex;
  bool StartupPlayed;
  qint32 PlayVolume;
  bool LastVolumeSaved;
  bool LastPlayPosSaved;

  static constexpr auto SettingTable() {
    using S = TVynPlayKernelSetting;
    return std::tuple{TUltraSetting{"PlayRepeated", &S::Repeated, true},
                      TUltraSetting{"PlayShuffled", &S::Shuffled, false},
                      TUltraSetting{"LastPlayIndex", &S::LastPlayIndex, -1},
                      TUltraSetting{"StartupPlayed", &S::StartupPlayed, false},
                      TUltraSetting{"PlayVolume", &S::PlayVolume, kDefaultPlayVolume},
                      TUltraSetting{"LastVolumeSaved", &S::LastVolumeSaved, true},
                      TUltraSetting{"LastPlayPosSaved", &S::LastPlayPosSaved, true}};
  }
};

// "Playlists"
class TVynPlaylistSetting : public TUltraSettingObject {
public:
  explicit TVynPlaylistSetting(QObject *Owner = nullptr);

  TVynPlaylistDisplayMode DisplayMode;
  TVynSongDisplayType SongDisplayType;
  bool PlayAllPlaylistCleared;

  static constexpr auto SettingTable() {
    using S = TVynPlaylistSetting;
    return std::tuple{TUltraNamedSetting{"DisplayMode", &S::DisplayMode, pdmFileName,
                                         TVynPlaylistDisplayModeNames},
                      TUltraNamedSetting{"SongDisplayType", &S::SongDisplayType, sdtAutoDetect,
                                         TVynSongDisplayTypeNames},
                      TUltraSetting{"PlayAllPlaylistCleared", &S::PlayAllPlaylistCleared, true}};
  }
};

// "MyHabits": the longest the listening-habit lists may grow.
class TVynMyHabitsSetting : public TUltraSettingObject {
public:
  explicit TVynMyHabitsSetting(QObject *Owner = nullptr);

  qint32 MaxRecentlyPlayedSongCount;
  qint32 MaxTopHitsSongCount;
  qint32 MaxTopHitsArtistCount;

  static constexpr auto SettingTable() {
    using S = TVynMyHabitsSetting;
    return std::tuple{
        TUltraSetting{"MaxRecentlyPlayedSongCount", &S::MaxRecentlyPlayedSongCount, 50},
        TUltraSetting{"MaxTopHitsSongCount", &S::MaxTopHitsSongCount, 50},
        TUltraSetting{"MaxTopHitsArtistCount", &S::MaxTopHitsArtistCount, 20}};
  }
};

// "Monitor": which drives and folders are watched. The custom folders follow the table:
// "CustomFolderCount" and "CustomFolderItem0", ..., read and written only while
// CustomFolderMonitored is on, so folders saved earlier stay in the file while it is off
// and come back when it is turned on again.
class TVynMonitorSetting : public TUltraSettingObject {
public:
  explicit TVynMonitorSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  void SetCustomFolderMonitored(bool Value) { CustomFolderMonitored = Value; }

  bool Mp3PlayerMonitored;
  bool CdromMonitored;
  bool CommonFolderMonitored;
  bool CustomFolderMonitored;
  QStringList CustomFolders;

  static constexpr auto SettingTable() {
    using S = TVynMonitorSetting;
    return std::tuple{TUltraSetting{"Mp3PlayerMonitored", &S::Mp3PlayerMonitored, true},
                      TUltraSetting{"CdromMonitored", &S::CdromMonitored, true},
                      TUltraSetting{"CommonFolderMonitored", &S::CommonFolderMonitored, true},
                      TUltraSetting{"CustomFolderMonitored", &S::CustomFolderMonitored, false}};
  }
};

// "TopLineMessage"
class TVynTopLineMessagesSetting : public TUltraSettingObject {
public:
  explicit TVynTopLineMessagesSetting(QObject *Owner = nullptr);

  bool GreetMessageGroupVisibled;

  static constexpr auto SettingTable() {
    using S = TVynTopLineMessagesSetting;
    return std::tuple{
        TUltraSetting{"GreetMessageGroupVisibled", &S::GreetMessageGroupVisibled, true}};
  }
};

// The set of the seven sections. Its passes are those of a TUltraSettingsObject it keeps:
// one store on OptionsFileName exists only during Load or Save, and the file is written
// once at the end of a Save.
class TVynLocalSettings : public QObject {
public:
  explicit TVynLocalSettings(QObject *Owner = nullptr);

  QString OptionsFileName() const { return FSet.OptionsFileName(); }
  void SetOptionsFileName(const QString &Name) { FSet.SetOptionsFileName(Name); }

  // Every section in table order. Without a file name nothing is touched and the answer
  // is false; Save also answers false when the file could not be written (the old file
  // then stays whole). The store is freed also when a section throws.
  bool Load() { return FSet.LoadSettings(); }
  bool Save() { return FSet.SaveSettings(); }

  // Owned by the set, in pass order.
  TVynLibrarySetting *LibSet;
  TVynLocalSetting *LocalSet;
  TVynPlayKernelSetting *PlaySet;
  TVynPlaylistSetting *PlaylistSet;
  TVynMyHabitsSetting *MyHabitsSet;
  TVynMonitorSetting *MonitorSetting;
  TVynTopLineMessagesSetting *MessagesSetting;

private:
  TUltraSettingsObject FSet;
};
