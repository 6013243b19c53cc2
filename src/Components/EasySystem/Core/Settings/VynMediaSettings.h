/*
 * Declares the player-side option sections and the set that owns them: TVynMediaSettings creates
 * one object per section, each a TVynMediaSetObject that can reach its set through Settings().
 * Every section's fields, INI keys and defaults come from its static SettingTable, registered by
 * the constructor, and the table order is the order keys are read and written. The general section
 * also holds two owned groups, the web proxy and the prompt flags, listed in its table through
 * TUltraSettingGroup. A field may be renamed without touching existing files; changing a key
 * string makes old files fall back to the default.
 */
#pragma once

// Options of the player, the online search, the downloads, the play-now cache, the
// built-in browser and the P2P client: six sections of the options file (OptionsIniName).
// Each section declares its keys, fields and defaults once, in its SettingTable (see
// UltraSettings.h). Keys keep their historical spellings ("BatchSeachWaitTime",
// "KeywordAlwayUseFirstDetected"); enumerations are stored by ordinal, format sets as
// bracketed lists of value names. The general and the search sections share the INI
// section "SearchSetting".

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Settings/UltraSettings.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"

#include <QObject>
#include <QString>
#include <memory>

// Declared ahead so the base section can hold a pointer to its set before that class is complete.
class TVynMediaSettings;

// Base of the six sections; Settings is the set that owns the section, if any.
class TVynMediaSetObject : public TUltraSettingObject {
public:
  explicit TVynMediaSetObject(QObject *Owner = nullptr);
  // Fixed when the section is constructed; nullptr for a section created without an owner or whose
  // owner is not a TVynMediaSettings.
  TVynMediaSettings *Settings() const { return FSettings; }

private:
  // Not owned: the set owns its sections, not the reverse.
  TVynMediaSettings *FSettings;
};

// The "ask before ..." flags of the message boxes, kept in the general section.
class TVynMsgPromptGroup {
public:
  // Starts both flags at their table defaults, true, so a group that is never loaded keeps both
  // prompts on.
  TVynMsgPromptGroup();
  // Make Section current in IniFile and read or write the two keys; nothing without a store.
  void LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section);
  // Const because it only reads the fields, through the member pointers of the table.
  void SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) const;

  bool ExitProgram;
  bool DeletePlaylist;

  static constexpr auto SettingTable() {
    using S = TVynMsgPromptGroup;
    // The "MsgPrompt_" prefix keeps these keys apart from the other keys of the general section
    // they are written into.
    return std::tuple{TUltraSetting{"MsgPrompt_ExitProgram", &S::ExitProgram, true},
                      TUltraSetting{"MsgPrompt_DeletePlaylist", &S::DeletePlaylist, true}};
  }
};

// "SearchSetting": the program-wide options, with the proxy and the prompt flags.
class TVynMediaSetGeneral : public TVynMediaSetObject {
public:
  // Creates Proxy and MsgPrompts in the member initializers, so both exist when the table is
  // registered.
  explicit TVynMediaSetGeneral(QObject *Owner = nullptr);

  bool RunMeWhenStartup;
  // Owned by this section and a separate object from the global proxy; its password goes to the
  // secret store, not to this section.
  std::unique_ptr<TUltraWebProxy> Proxy;
  bool ShowTipsOfDay;
  bool UpgradeAutomatically;
  bool DirectSoundVolumeFixed; // handed to the player kernel
  bool DirectSoundUsed;        // handed to the player kernel
  bool CursorAutoJumpToButtonEnabled;
  QString UsedPlayerSkinName;
  QString MainSkinName;
  bool MiniPlayerAlphaBlendWindowUsed;
  qint32 MiniPlayerAlphaBlendValue;
  bool CatalogShowed;
  bool AutoUpgradeNoAsk;
  // Last in the table, after "AutoUpgradeNoAsk".
  std::unique_ptr<TVynMsgPromptGroup> MsgPrompts;

  static constexpr auto SettingTable() {
    using S = TVynMediaSetGeneral;
    // Two rows are groups, not keys: Proxy between "RunMeWhenStartup" and "ShowTipsOfDay",
    // MsgPrompts at the end.
    return std::tuple{
        TUltraSetting{"RunMeWhenStartup", &S::RunMeWhenStartup, false},
        TUltraSettingGroup{&S::Proxy},
        TUltraSetting{"ShowTipsOfDay", &S::ShowTipsOfDay, false},
        TUltraSetting{"UpgradeAutomatically", &S::UpgradeAutomatically, true},
        TUltraSetting{"DirectSoundVolumeFixed", &S::DirectSoundVolumeFixed, true},
        TUltraSetting{"DirectSoundUsed", &S::DirectSoundUsed, true},
        TUltraSetting{"CursorAutoJumpToButtonEnabled", &S::CursorAutoJumpToButtonEnabled, true},
        TUltraSetting{"UsedPlayerSkinName", &S::UsedPlayerSkinName, ""},
        TUltraSetting{"MainSkinName", &S::MainSkinName, "Default"},
        TUltraSetting{"MiniPlayerAlphaBlendWindowUsed", &S::MiniPlayerAlphaBlendWindowUsed, false},
        TUltraSetting{"MiniPlayerAlphaBlendValue", &S::MiniPlayerAlphaBlendValue, 220},
        TUltraSetting{"CatalogShowed", &S::CatalogShowed, true},
        TUltraSetting{"AutoUpgradeNoAsk", &S::AutoUpgradeNoAsk, true},
        TUltraSettingGroup{&S::MsgPrompts}};
  }
};

// "SearchSetting": the online search and its automatic download.
class TVynMediaSetSearch : public TVynMediaSetObject {
public:
  explicit TVynMediaSetSearch(QObject *Owner = nullptr);

  bool StopSearchAfterDownload;
  bool AutoDownloadEnabled;
  // Key spelled "BatchSeachWaitTime"; default 60 seconds.
  qint32 BatchSearchWaitTime; // seconds
  QString UsedEngines;
  bool AutoDownFormatUsed;
  // Default MP3 and WMA, written as a bracketed list of names from TVynAutoDownloadSongTypeNames.
  TVynAutoDownloadSongFormats UsedFormats;
  // Key "AutoDownEngineLimited", not the field's name.
  bool AutoDownloadEngineLimited;
  QString AutoDownloadLimitedEngines;
  // Key "AutoDownAutoDownAloneUrlLimited".
  bool AutoDownAloneUrlLimited;
  bool AutoDownDetectSongInfoExactly;
  bool KeywordAlwayUseFirstDetected;     // kept in the file only
  bool KeywordFixSearchDirectlyNextTime; // kept in the file only
  bool TryPlayAutoDeleted;
  // Key "UrlCheckCountDownTickCount", not the field's name; default 3000 ms, three seconds.
  quint32 UrlConnectCheckCountDownTickCount;  // ms
  quint32 UrlDownloadCheckCountDownTickCount; // ms
  bool StopSearchTimeCountDownUsed;
  // Default 180000 ms, that is three minutes.
  quint32 StopSearchTimeTickCount; // ms
  bool PowerEnginesUsed;
  // Stored by ordinal; default slcmDownload.
  TVynSongLinkCheckMode SongLinkCheckMode;
  // Key "SongLinkCheckItemCount"; default 50, against 20 for the download check.
  qint32 SongLinkConnectCheckItemCount;
  qint32 SongLinkDownloadCheckItemCount;
  bool ExistSongsChecked;
  bool StopSearchWhenCloseWindow;

  static constexpr auto SettingTable() {
    using S = TVynMediaSetSearch;
    // Several rows use a key that differs from the field name; the key string is what an existing
    // file is matched by.
    return std::tuple{
        TUltraSetting{"StopSearchAfterDownload", &S::StopSearchAfterDownload, true},
        TUltraSetting{"AutoDownloadEnabled", &S::AutoDownloadEnabled, false},
        TUltraSetting{"BatchSeachWaitTime", &S::BatchSearchWaitTime, 60},
        TUltraSetting{"UsedEngines", &S::UsedEngines, ""},
        TUltraSetting{"AutoDownFormatUsed", &S::AutoDownFormatUsed, true},
        TUltraNamedSetting{"UsedFormats", &S::UsedFormats,
                           TVynAutoDownloadSongFormats{adstMP3, adstWMA},
                           TVynAutoDownloadSongTypeNames},
        TUltraSetting{"AutoDownEngineLimited", &S::AutoDownloadEngineLimited, false},
        TUltraSetting{"AutoDownLimitedEngines", &S::AutoDownloadLimitedEngines, ""},
        TUltraSetting{"AutoDownAutoDownAloneUrlLimited", &S::AutoDownAloneUrlLimited, false},
        TUltraSetting{"AutoDownDetectSongInfoExactly", &S::AutoDownDetectSongInfoExactly, true},
        TUltraSetting{"KeywordAlwayUseFirstDetected", &S::KeywordAlwayUseFirstDetected, true},
        TUltraSetting{"KeywordFixSearchDirectlyNextTime", &S::KeywordFixSearchDirectlyNextTime,
                      false},
        TUltraSetting{"TryPlayAutoDeleted", &S::TryPlayAutoDeleted, false},
        TUltraSetting{"UrlCheckCountDownTickCount", &S::UrlConnectCheckCountDownTickCount, 3000},
        TUltraSetting{"UrlDownloadCheckCountDownTickCount", &S::UrlDownloadCheckCountDownTickCount,
                      3000},
        TUltraSetting{"StopSearchTimeCountDownUsed", &S::StopSearchTimeCountDownUsed, true},
        TUltraSetting{"StopSearchTimeTickCount", &S::StopSearchTimeTickCount, 180000},
        TUltraSetting{"PowerEnginesUsed", &S::PowerEnginesUsed, false},
        TUltraNamedSetting{"SongLinkCheckMode", &S::SongLinkCheckMode, slcmDownload,
                           TVynSongLinkCheckModeNames},
        TUltraSetting{"SongLinkCheckItemCount", &S::SongLinkConnectCheckItemCount, 50},
        TUltraSetting{"SongLinkDownloadCheckItemCount", &S::SongLinkDownloadCheckItemCount, 20},
        TUltraSetting{"ExistSongsChecked", &S::ExistSongsChecked, true},
        TUltraSetting{"StopSearchWhenCloseWindow", &S::StopSearchWhenCloseWindow, true}};
  }
};

// "DownloadSetting"
class TVynMediaSetDownload : public TVynMediaSetObject {
public:
  explicit TVynMediaSetDownload(QObject *Owner = nullptr);

  // The user's music folder + "/Downloads/".
  static QString DefaultDownloadTargetFolder();

  // Plain assignments; nothing is written to the file by these.
  void SetPlayWhenDownloadComplete(bool Value) { PlayWhenDownloadComplete = Value; }
  void SetDownloadTargetFolder(const QString &Value) { DownloadTargetFolder = Value; }

  // The table's default is the function DefaultDownloadTargetFolder rather than a fixed string, so
  // it follows the user's music folder.
  QString DownloadTargetFolder;
  bool PlayWhenDownloadComplete;
  // Stored as a plain number, default 0; the table sets no range for it.
  quint8 PlayCompleteMode; // 0 behind the playing song, 1 at the end, 2 played at once
  bool MoveSongsToNewFolder;
  bool DeleteSongWhenReDownload;
  bool DownloadSelectorVisible;
  // Default 5.
  qint32 MaxDownloadJobCount;
  // Default 30.
  qint32 MaxDownloadThreadCount;
  // Default 10.
  qint32 MaxDownloadRetryCount;

  static constexpr auto SettingTable() {
    using S = TVynMediaSetDownload;
    return std::tuple{TUltraSetting{"DownloadTargetFolder", &S::DownloadTargetFolder,
                                    &S::DefaultDownloadTargetFolder},
                      TUltraSetting{"PlayWhenDownloadComplete", &S::PlayWhenDownloadComplete, true},
                      TUltraSetting{"PlayCompleteMode", &S::PlayCompleteMode, 0},
                      TUltraSetting{"MoveSongsToNewFolder", &S::MoveSongsToNewFolder, false},
                      TUltraSetting{"DeleteSongWhenReDownload", &S::DeleteSongWhenReDownload, true},
                      TUltraSetting{"DownloadSelectorVisible", &S::DownloadSelectorVisible, false},
                      TUltraSetting{"MaxDownloadJobCount", &S::MaxDownloadJobCount, 5},
                      TUltraSetting{"MaxDownloadThreadCount", &S::MaxDownloadThreadCount, 30},
                      TUltraSetting{"MaxDownloadRetryCount", &S::MaxDownloadRetryCount, 10}};
  }
};

// "DirectPlay": the play-now search and the play-while-downloading cache.
class TVynMediaSetDirectPlay : public TVynMediaSetObject {
public:
  explicit TVynMediaSetDirectPlay(QObject *Owner = nullptr);

  // Stored by ordinal; default katSearch.
  TVynKeywordActionType KeywordActionType;
  quint32 PlayNowCheckTickCount;              // ms
  quint32 PlayLaterCheckTickCount;            // ms
  // Key "CacheSongLinkCheckCountDown"; default 3000 ms.
  quint32 CacheSongLinkConnectCheckCountDown; // ms
  // Key "CacheSongLinkCheckItemCount"; default 20.
  qint32 CacheSongLinkConnectCheckItemCount;
  qint32 CacheValidResultSongCount;
  // Default 20000 ms, twenty seconds.
  quint32 ReduceCheckLimitTickCount;       // ms
  // Default 30000 ms, thirty seconds.
  quint32 CacheCheckStopTickCount;         // ms
  // Default 98304.0, that is 96 × 1024 bytes per second.
  float CacheLimitMiniDownloadSpeed;       // bytes per second
  // Default 65536.0, 64 × 1024 bytes per second, below CacheLimitMiniDownloadSpeed.
  float CacheReduceLimitMiniDownloadSpeed; // bytes per second
  // Key "CacheAutoDownSongTypes"; default MP3 and WMA, written as a bracketed list of names.
  TVynSongSearchCacheAutoSongFormats AutoDownSongTypes;
  bool CacheFileSizeLimited;
  // Default 2097152, that is 2 × 1024 × 1024 bytes.
  qint32 CacheFileLimitMiniSize_MP3;  // bytes
  // Default 1048576, 1024 × 1024 bytes.
  qint32 CacheFileLimitMiniSize_WMA;  // bytes
  // Default 7340032, 7 × 1024 × 1024 bytes.
  qint32 CacheFileLimitLargeSize_MP3; // bytes
  // Default 4194304, 4 × 1024 × 1024 bytes.
  qint32 CacheFileLimitLargeSize_WMA; // bytes
  // Default 10.
  qint32 CacheDownloadThreadCount;
  // Stored by ordinal; default cumHighNet.
  TVynSearchCacheUserMode CacheUserMode;
  bool CacheDoneMoveToDownloaded;
  // Default 3, against 10 for CacheValidResultSongCount.
  qint32 MinValidResultSongCount;
  bool AfterStartupDownloadCachesCleared;

  static constexpr auto SettingTable() {
    using S = TVynMediaSetDirectPlay;
    return std::tuple{
        TUltraNamedSetting{"KeywordActionType", &S::KeywordActionType, katSearch,
                           TVynKeywordActionTypeNames},
        TUltraSetting{"PlayNowCheckTickCount", &S::PlayNowCheckTickCount, 2000},
        TUltraSetting{"PlayLaterCheckTickCount", &S::PlayLaterCheckTickCount, 10000},
        TUltraSetting{"CacheSongLinkCheckCountDown", &S::CacheSongLinkConnectCheckCountDown, 3000},
        TUltraSetting{"CacheSongLinkCheckItemCount", &S::CacheSongLinkConnectCheckItemCount, 20},
        TUltraSetting{"CacheValidResultSongCount", &S::CacheValidResultSongCount, 10},
        TUltraSetting{"ReduceCheckLimitTickCount", &S::ReduceCheckLimitTickCount, 20000},
        TUltraSetting{"CacheCheckStopTickCount", &S::CacheCheckStopTickCount, 30000},
        TUltraSetting{"CacheLimitMiniDownloadSpeed", &S::CacheLimitMiniDownloadSpeed, 98304.0f},
        TUltraSetting{"CacheReduceLimitMiniDownloadSpeed", &S::CacheReduceLimitMiniDownloadSpeed,
                      65536.0f},
        TUltraNamedSetting{"CacheAutoDownSongTypes", &S::AutoDownSongTypes,
                           TVynSongSearchCacheAutoSongFormats{astMP3, astWMA},
                           TVynSongSearchCacheAutoSongTypeNames},
        TUltraSetting{"CacheFileSizeLimited", &S::CacheFileSizeLimited, true},
        TUltraSetting{"CacheFileLimitMiniSize_MP3", &S::CacheFileLimitMiniSize_MP3, 2097152},
        TUltraSetting{"CacheFileLimitMiniSize_WMA", &S::CacheFileLimitMiniSize_WMA, 1048576},
        TUltraSetting{"CacheFileLimitLargeSize_MP3", &S::CacheFileLimitLargeSize_MP3, 7340032},
        TUltraSetting{"CacheFileLimitLargeSize_WMA", &S::CacheFileLimitLargeSize_WMA, 4194304},
        TUltraSetting{"CacheDownloadThreadCount", &S::CacheDownloadThreadCount, 10},
        TUltraNamedSetting{"CacheUserMode", &S::CacheUserMode, cumHighNet,
                           TVynSearchCacheUserModeNames},
        TUltraSetting{"CacheDoneMoveToDownloaded", &S::CacheDoneMoveToDownloaded, true},
        TUltraSetting{"MinValidResultSongCount", &S::MinValidResultSongCount, 3},
        TUltraSetting{"AfterStartupDownloadCachesCleared", &S::AfterStartupDownloadCachesCleared,
                      true}};
  }
};

// "WebBrowserSetting"
class TVynMediaSetWebBrowser : public TVynMediaSetObject {
public:
  explicit TVynMediaSetWebBrowser(QObject *Owner = nullptr);

  // Stored as a plain number, default 0.
  qint32 HtmlPagePosition; // page tabs: 0 at the top, 1 at the bottom
  bool BatchKeywordsEnabled;
  bool AutoSelectTenAfterHaveValidKeywords;
  bool KeywordsOrganizeUsed;
  bool PlaylistClearedBeforeKeywordsPlay;
  bool OnlineSongsClearedBeforeKeywordsPlay;

  static constexpr auto SettingTable() {
    using S = TVynMediaSetWebBrowser;
    return std::tuple{TUltraSetting{"HtmlPagePosition", &S::HtmlPagePosition, 0},
                      TUltraSetting{"BatchKeywordsEnabled", &S::BatchKeywordsEnabled, true},
                      TUltraSetting{"AutoSelectTenAfterHaveValidKeywords",
                                    &S::AutoSelectTenAfterHaveValidKeywords, true},
                      TUltraSetting{"KeywordsOrganizeUsed", &S::KeywordsOrganizeUsed, false},
                      TUltraSetting{"PlaylistClearedBeforeKeywordsPlay",
                                    &S::PlaylistClearedBeforeKeywordsPlay, false},
                      TUltraSetting{"OnlineSongsClearedBeforeKeywordsPlay",
                                    &S::OnlineSongsClearedBeforeKeywordsPlay, false}};
  }
};

// "P2P"
class TVynMediaP2PSettings : public TVynMediaSetObject {
public:
  explicit TVynMediaP2PSettings(QObject *Owner = nullptr);

  bool ShowTransferPercent;
  bool WarnOnCancelDownload;
  // A key of the "P2P" section, separate from GeneralSet's Proxy; this code does not keep the two
  // in step.
  QString ProxyAddress;

  static constexpr auto SettingTable() {
    using S = TVynMediaP2PSettings;
    return std::tuple{TUltraSetting{"ShowTransferPercent", &S::ShowTransferPercent, false},
                      TUltraSetting{"WarnOnCancelDownload", &S::WarnOnCancelDownload, true},
                      TUltraSetting{"ProxyAddress", &S::ProxyAddress, ""}};
  }
};

// The set of the six player-side sections, loaded and saved in this order.
class TVynMediaSettings : public TUltraSettingsObject {
public:
  // Creates the six sections at once, so the pointers below are set once construction ends.
  explicit TVynMediaSettings(QObject *Owner = nullptr);

  // Owned by the section list.
  TVynMediaSetGeneral *GeneralSet = nullptr;
  TVynMediaSetSearch *SearchSet = nullptr;
  TVynMediaSetDownload *DownloadSet = nullptr;
  TVynMediaSetDirectPlay *DirectPlaySet = nullptr;
  TVynMediaSetWebBrowser *WebBrowserSet = nullptr;
  TVynMediaP2PSettings *P2PSet = nullptr;

private:
  // Clears the section list, then adds the six sections in pass order, renewing every pointer.
  void CreateSections();
};
