#pragma once

// Options of the player, the online search, the downloads, the play-now cache, the
// built-in browser and the P2P client: six sections of the options file (OptionsIniName).
// Keys keep their historical spellings ("BatchSeachWaitTime", "KeywordAlwayUseFirstDetected");
// enumerations are stored by ordinal, format sets as bracketed lists of value names.
// The general and the search sections share the INI section "SearchSetting".

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Settings/UltraSettings.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"

#include <QObject>
#include <QString>
#include <memory>

class TVynMediaSettings;

// Base of the six sections; Settings is the set that owns the section, if any.
class TVynMediaSetObject : public TUltraSettingObject {
public:
  explicit TVynMediaSetObject(QObject *Owner = nullptr);
  TVynMediaSettings *Settings() const { return FSettings; }

private:
  TVynMediaSettings *FSettings;
};

// The "ask before ..." flags of the message boxes, kept in the general section.
class TVynMsgPromptGroup {
public:
  // Make Section current in IniFile and read or write the two keys; nothing without a store.
  void LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section);
  void SaveToIni(TUltraRegIniFile *IniFile, const QString &Section);

  bool ExitProgram = true;    // key "MsgPrompt_ExitProgram"
  bool DeletePlaylist = true; // key "MsgPrompt_DeletePlaylist"
};

// "SearchSetting": the program-wide options, with the proxy and the prompt flags.
class TVynMediaSetGeneral : public TVynMediaSetObject {
public:
  explicit TVynMediaSetGeneral(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  bool RunMeWhenStartup = true;
  std::unique_ptr<TUltraWebProxy> Proxy; // keys "ProxyUsed" ... "ProxyPassword"
  bool ShowTipsOfDay = true;
  bool UpgradeAutomatically = true;
  bool DirectSoundVolumeFixed = true; // handed to the player kernel
  bool DirectSoundUsed = true;        // handed to the player kernel
  bool CursorAutoJumpToButtonEnabled = true;
  QString UsedPlayerSkinName;
  QString MainSkinName = QStringLiteral("Default");
  bool MiniPlayerAlphaBlendWindowUsed = false;
  qint32 MiniPlayerAlphaBlendValue = 220;
  bool CatalogShowed = true;
  bool AutoUpgradeNoAsk = true;
  std::unique_ptr<TVynMsgPromptGroup> MsgPrompts;
};

// "SearchSetting": the online search and its automatic download.
class TVynMediaSetSearch : public TVynMediaSetObject {
public:
  explicit TVynMediaSetSearch(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  static constexpr TVynAutoDownloadSongFormats DefaultUsedFormats{adstMP3, adstWMA};

  bool StopSearchAfterDownload = true;
  bool AutoDownloadEnabled = false;
  qint32 BatchSearchWaitTime = 60; // key "BatchSeachWaitTime", seconds
  QString UsedEngines;
  bool AutoDownFormatUsed = true;
  TVynAutoDownloadSongFormats UsedFormats = DefaultUsedFormats;
  bool AutoDownloadEngineLimited = false; // key "AutoDownEngineLimited"
  QString AutoDownloadLimitedEngines;     // key "AutoDownLimitedEngines"
  bool AutoDownAloneUrlLimited = false;   // key "AutoDownAutoDownAloneUrlLimited"
  bool AutoDownDetectSongInfoExactly = true;
  bool KeywordAlwayUseFirstDetected = true;      // kept in the file only
  bool KeywordFixSearchDirectlyNextTime = false; // kept in the file only
  bool TryPlayAutoDeleted = false;
  quint32 UrlConnectCheckCountDownTickCount = 3000;  // key "UrlCheckCountDownTickCount", ms
  quint32 UrlDownloadCheckCountDownTickCount = 3000; // ms
  bool StopSearchTimeCountDownUsed = true;
  quint32 StopSearchTimeTickCount = 180000; // ms
  bool PowerEnginesUsed = false;
  TVynSongLinkCheckMode SongLinkCheckMode = slcmDownload;
  qint32 SongLinkConnectCheckItemCount = 50; // key "SongLinkCheckItemCount"
  qint32 SongLinkDownloadCheckItemCount = 20;
  bool ExistSongsChecked = true;
  bool StopSearchWhenCloseWindow = true;
};

// "DownloadSetting"
class TVynMediaSetDownload : public TVynMediaSetObject {
public:
  explicit TVynMediaSetDownload(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  // The user's music folder + "/Downloads/".
  static QString DefaultDownloadTargetFolder();

  void SetPlayWhenDownloadComplete(bool Value) { PlayWhenDownloadComplete = Value; }
  void SetDownloadTargetFolder(const QString &Value) { DownloadTargetFolder = Value; }

  QString DownloadTargetFolder;
  bool PlayWhenDownloadComplete = true;
  quint8 PlayCompleteMode = 0; // 0 behind the playing song, 1 at the end, 2 played at once
  bool MoveSongsToNewFolder = false;
  bool DeleteSongWhenReDownload = true;
  bool DownloadSelectorVisible = false;
  qint32 MaxDownloadJobCount = 5;
  qint32 MaxDownloadThreadCount = 30;
  qint32 MaxDownloadRetryCount = 10;
};

// "DirectPlay": the play-now search and the play-while-downloading cache.
class TVynMediaSetDirectPlay : public TVynMediaSetObject {
public:
  explicit TVynMediaSetDirectPlay(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  static constexpr TVynSongSearchCacheAutoSongFormats DefaultAutoDownSongTypes{astMP3, astWMA};

  TVynKeywordActionType KeywordActionType = katSearch;
  quint32 PlayNowCheckTickCount = 2000;              // ms
  quint32 PlayLaterCheckTickCount = 10000;           // ms
  quint32 CacheSongLinkConnectCheckCountDown = 3000; // key "CacheSongLinkCheckCountDown", ms
  qint32 CacheSongLinkConnectCheckItemCount = 20;    // key "CacheSongLinkCheckItemCount"
  qint32 CacheValidResultSongCount = 10;
  quint32 ReduceCheckLimitTickCount = 20000;          // ms
  quint32 CacheCheckStopTickCount = 30000;            // ms
  float CacheLimitMiniDownloadSpeed = 98304.0f;       // bytes per second
  float CacheReduceLimitMiniDownloadSpeed = 65536.0f; // bytes per second
  // key "CacheAutoDownSongTypes"
  TVynSongSearchCacheAutoSongFormats AutoDownSongTypes = DefaultAutoDownSongTypes;
  bool CacheFileSizeLimited = true;
  qint32 CacheFileLimitMiniSize_MP3 = 2097152;  // bytes
  qint32 CacheFileLimitMiniSize_WMA = 1048576;  // bytes
  qint32 CacheFileLimitLargeSize_MP3 = 7340032; // bytes
  qint32 CacheFileLimitLargeSize_WMA = 4194304; // bytes
  qint32 CacheDownloadThreadCount = 10;
  TVynSearchCacheUserMode CacheUserMode = cumHighNet;
  bool CacheDoneMoveToDownloaded = true;
  qint32 MinValidResultSongCount = 3;
  bool AfterStartupDownloadCachesCleared = true;
};

// "WebBrowserSetting"
class TVynMediaSetWebBrowser : public TVynMediaSetObject {
public:
  explicit TVynMediaSetWebBrowser(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  qint32 HtmlPagePosition = 0; // page tabs: 0 at the top, 1 at the bottom
  bool BatchKeywordsEnabled = true;
  bool AutoSelectTenAfterHaveValidKeywords = true;
  bool KeywordsOrganizeUsed = false;
  bool PlaylistClearedBeforeKeywordsPlay = false;
  bool OnlineSongsClearedBeforeKeywordsPlay = false;
};

// "P2P"
class TVynMediaP2PSettings : public TVynMediaSetObject {
public:
  explicit TVynMediaP2PSettings(QObject *Owner = nullptr);
  void LoadSettings() override;
  void SaveSettings() override;

  bool ShowTransferPercent = false;
  bool WarnOnCancelDownload = true;
  QString ProxyAddress;
};

// The set of the six player-side sections, loaded and saved in this order.
class TVynMediaSettings : public TUltraSettingsObject {
public:
  explicit TVynMediaSettings(QObject *Owner = nullptr);

  // Owned by the section list.
  TVynMediaSetGeneral *GeneralSet = nullptr;
  TVynMediaSetSearch *SearchSet = nullptr;
  TVynMediaSetDownload *DownloadSet = nullptr;
  TVynMediaSetDirectPlay *DirectPlaySet = nullptr;
  TVynMediaSetWebBrowser *WebBrowserSet = nullptr;
  TVynMediaP2PSettings *P2PSet = nullptr;

private:
  void CreateSections();
};
