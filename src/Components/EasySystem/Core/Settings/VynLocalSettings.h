#pragma once

// Options of the local library, the drive scan, playback, playlists, listening habits,
// the drive and folder monitor and the greeting line: seven sections of the options file
// (OptionsIniName), beside the player-side sections of TVynMediaSettings. Keys keep their
// historical spellings ("MyComputerScaned", "GreetMessageGroupVisibled").

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Settings/UltraSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// "Libraries"
class TVynLibrarySetting : public TUltraSettingObject {
public:
  explicit TVynLibrarySetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  TVynSongListDisplayMode DisplayMode = sdmFileName; // key "LibDisplayMode"
};

// "Scan Local Computer": options of the drive scan. The scan control keeps keys of its
// own in this section too ("ScanMode").
class TVynLocalSetting : public TUltraSettingObject {
public:
  explicit TVynLocalSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  bool QuickSearched = false;
  bool MyComputerScanned = false; // key "MyComputerScaned"
  QString LastPath;               // key "LastScanPath": where the last scan stopped
  bool SkipLast = false;          // key "SkipLastPath": the next scan catches up to LastPath
  bool RemoteDiskScanned = false;
  bool FileSizeFilterUsed = true;
  qint32 MinFileSize = 512000; // key "ScanMinFileSize", bytes
  bool DownloadOnlineSongsAskNextTime = true;
  bool ScanAccelerated = false;
};

// "Playback"
class TVynPlayKernelSetting : public TUltraSettingObject {
public:
  explicit TVynPlayKernelSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  bool Repeated = true;  // key "PlayRepeated"
  bool Shuffled = false; // key "PlayShuffled"
  qint32 LastPlayIndex = -1;
  bool StartupPlayed = false;
  qint32 PlayVolume = 80;
  bool LastVolumeSaved = true;
  bool LastPlayPosSaved = true;
};

// "Playlists"
class TVynPlaylistSetting : public TUltraSettingObject {
public:
  explicit TVynPlaylistSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  TVynPlaylistDisplayMode DisplayMode = pdmFileName;
  TVynSongDisplayType SongDisplayType = sdtAutoDetect;
  bool PlayAllPlaylistCleared = true;
};

// "MyHabits": the longest the listening-habit lists may grow.
class TVynMyHabitsSetting : public TUltraSettingObject {
public:
  explicit TVynMyHabitsSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  qint32 MaxRecentlyPlayedSongCount = 50;
  qint32 MaxTopHitsSongCount = 50;
  qint32 MaxTopHitsArtistCount = 20;
};

// "Monitor": which drives and folders are watched. The custom folders are read and
// written only while CustomFolderMonitored is on, so folders saved earlier stay in the
// file while it is off and come back when it is turned on again.
class TVynMonitorSetting : public TUltraSettingObject {
public:
  explicit TVynMonitorSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  void SetCustomFolderMonitored(bool Value) { CustomFolderMonitored = Value; }

  bool Mp3PlayerMonitored = true;
  bool CdromMonitored = true;
  bool CommonFolderMonitored = true;
  bool CustomFolderMonitored = false;
  QStringList CustomFolders; // keys "CustomFolderCount" and "CustomFolderItem0", ...
};

// "TopLineMessage"
class TVynTopLineMessagesSetting : public TUltraSettingObject {
public:
  explicit TVynTopLineMessagesSetting(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  bool GreetMessageGroupVisibled = true;
};

// The set of the seven sections; one store on OptionsFileName exists only during Load
// or Save, and the file is written once at the end of a Save.
class TVynLocalSettings : public QObject {
public:
  explicit TVynLocalSettings(QObject *Owner = nullptr);
  ~TVynLocalSettings() override;

  QString OptionsFileName() const { return FOptionsFileName; }
  void SetOptionsFileName(const QString &Name) { FOptionsFileName = Name; }

  // Every section in table order. Without a file name nothing is touched and the answer
  // is false; Save also answers false when the file could not be written (the old file
  // then stays whole). The store is freed also when a section throws.
  bool Load();
  bool Save();

  // Owned by the set, in pass order.
  TVynLibrarySetting *LibSet;
  TVynLocalSetting *LocalSet;
  TVynPlayKernelSetting *PlaySet;
  TVynPlaylistSetting *PlaylistSet;
  TVynMyHabitsSetting *MyHabitsSet;
  TVynMonitorSetting *MonitorSetting;
  TVynTopLineMessagesSetting *MessagesSetting;

private:
  template <class T> T *AddSection() {
    FSections.push_back(std::make_unique<T>(this));
    return static_cast<T *>(FSections.back().get());
  }
  bool OpenFile();
  bool CloseFile();
  template <class Pass> bool RunPass(Pass pass);

  QString FOptionsFileName;
  std::vector<std::unique_ptr<TUltraSettingObject>> FSections;
  std::unique_ptr<TUltraRegIniFile> FStore;
};
