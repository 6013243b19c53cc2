#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"

#include <QStandardPaths>

namespace {

// A format set stored as its value names; an empty or missing value gives the default.
template <class E, std::size_t N>
TUltraSet<E> ReadSet(TUltraSettingObject &section, const QString &key,
                     const char *const (&names)[N], TUltraSet<E> defaultSet) {
  const QString text = section.ReadString(key, QString());
  return text.isEmpty() ? defaultSet : SetFromText<E>(names, text);
}

// Millisecond options are unsigned but stored through the integer read and write.
quint32 ReadTicks(TUltraSettingObject &section, const QString &key, quint32 defaultValue) {
  return static_cast<quint32>(section.ReadInteger(key, static_cast<qint32>(defaultValue)));
}

void WriteTicks(TUltraSettingObject &section, const QString &key, quint32 value) {
  section.WriteInteger(key, static_cast<qint32>(value));
}

} // namespace

TVynMediaSetObject::TVynMediaSetObject(QObject *Owner)
    : TUltraSettingObject(Owner), FSettings(dynamic_cast<TVynMediaSettings *>(Owner)) {}

void TVynMsgPromptGroup::LoadFromIni(TUltraRegIniFile *IniFile, const QString &Section) {
  if (!IniFile)
    return;
  IniFile->SetSection(Section);
  ExitProgram = IniFile->ReadBoolValue(QStringLiteral("MsgPrompt_ExitProgram"), true);
  DeletePlaylist = IniFile->ReadBoolValue(QStringLiteral("MsgPrompt_DeletePlaylist"), true);
}

void TVynMsgPromptGroup::SaveToIni(TUltraRegIniFile *IniFile, const QString &Section) {
  if (!IniFile)
    return;
  IniFile->SetSection(Section);
  IniFile->WriteBoolValue(QStringLiteral("MsgPrompt_ExitProgram"), ExitProgram);
  IniFile->WriteBoolValue(QStringLiteral("MsgPrompt_DeletePlaylist"), DeletePlaylist);
}

TVynMediaSetGeneral::TVynMediaSetGeneral(QObject *Owner)
    : TVynMediaSetObject(Owner), Proxy(std::make_unique<TUltraWebProxy>()),
      MsgPrompts(std::make_unique<TVynMsgPromptGroup>()) {
  SetSection(QStringLiteral("SearchSetting"));
}

void TVynMediaSetGeneral::LoadSettings() {
  TVynMediaSetObject::LoadSettings();
  RunMeWhenStartup = ReadBool(QStringLiteral("RunMeWhenStartup"), true);
  Proxy->LoadFromIni(IniFile(), Section());
  ShowTipsOfDay = ReadBool(QStringLiteral("ShowTipsOfDay"), true);
  UpgradeAutomatically = ReadBool(QStringLiteral("UpgradeAutomatically"), true);
  DirectSoundVolumeFixed = ReadBool(QStringLiteral("DirectSoundVolumeFixed"), true);
  DirectSoundUsed = ReadBool(QStringLiteral("DirectSoundUsed"), true);
  CursorAutoJumpToButtonEnabled = ReadBool(QStringLiteral("CursorAutoJumpToButtonEnabled"), true);
  UsedPlayerSkinName = ReadString(QStringLiteral("UsedPlayerSkinName"), QString());
  MainSkinName = ReadString(QStringLiteral("MainSkinName"), QStringLiteral("Default"));
  MiniPlayerAlphaBlendWindowUsed =
      ReadBool(QStringLiteral("MiniPlayerAlphaBlendWindowUsed"), false);
  MiniPlayerAlphaBlendValue = ReadInteger(QStringLiteral("MiniPlayerAlphaBlendValue"), 220);
  CatalogShowed = ReadBool(QStringLiteral("CatalogShowed"), true);
  AutoUpgradeNoAsk = ReadBool(QStringLiteral("AutoUpgradeNoAsk"), true);
  MsgPrompts->LoadFromIni(IniFile(), Section());
}

void TVynMediaSetGeneral::SaveSettings() {
  TVynMediaSetObject::SaveSettings();
  WriteBool(QStringLiteral("RunMeWhenStartup"), RunMeWhenStartup);
  Proxy->SaveToIni(IniFile(), Section());
  WriteBool(QStringLiteral("ShowTipsOfDay"), ShowTipsOfDay);
  WriteBool(QStringLiteral("UpgradeAutomatically"), UpgradeAutomatically);
  WriteBool(QStringLiteral("DirectSoundVolumeFixed"), DirectSoundVolumeFixed);
  WriteBool(QStringLiteral("DirectSoundUsed"), DirectSoundUsed);
  WriteBool(QStringLiteral("CursorAutoJumpToButtonEnabled"), CursorAutoJumpToButtonEnabled);
  WriteString(QStringLiteral("UsedPlayerSkinName"), UsedPlayerSkinName);
  WriteString(QStringLiteral("MainSkinName"), MainSkinName);
  WriteBool(QStringLiteral("MiniPlayerAlphaBlendWindowUsed"), MiniPlayerAlphaBlendWindowUsed);
  WriteInteger(QStringLiteral("MiniPlayerAlphaBlendValue"), MiniPlayerAlphaBlendValue);
  WriteBool(QStringLiteral("CatalogShowed"), CatalogShowed);
  WriteBool(QStringLiteral("AutoUpgradeNoAsk"), AutoUpgradeNoAsk);
  MsgPrompts->SaveToIni(IniFile(), Section());
}

TVynMediaSetSearch::TVynMediaSetSearch(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("SearchSetting"));
}

void TVynMediaSetSearch::LoadSettings() {
  TVynMediaSetObject::LoadSettings();
  StopSearchAfterDownload = ReadBool(QStringLiteral("StopSearchAfterDownload"), true);
  AutoDownloadEnabled = ReadBool(QStringLiteral("AutoDownloadEnabled"), false);
  BatchSearchWaitTime = ReadInteger(QStringLiteral("BatchSeachWaitTime"), 60);
  UsedEngines = ReadString(QStringLiteral("UsedEngines"), QString());
  AutoDownFormatUsed = ReadBool(QStringLiteral("AutoDownFormatUsed"), true);
  UsedFormats = ReadSet(*this, QStringLiteral("UsedFormats"), TVynAutoDownloadSongTypeNames,
                        DefaultUsedFormats);
  AutoDownloadEngineLimited = ReadBool(QStringLiteral("AutoDownEngineLimited"), false);
  AutoDownloadLimitedEngines = ReadString(QStringLiteral("AutoDownLimitedEngines"), QString());
  AutoDownAloneUrlLimited = ReadBool(QStringLiteral("AutoDownAutoDownAloneUrlLimited"), false);
  AutoDownDetectSongInfoExactly = ReadBool(QStringLiteral("AutoDownDetectSongInfoExactly"), true);
  KeywordAlwayUseFirstDetected = ReadBool(QStringLiteral("KeywordAlwayUseFirstDetected"), true);
  KeywordFixSearchDirectlyNextTime =
      ReadBool(QStringLiteral("KeywordFixSearchDirectlyNextTime"), false);
  TryPlayAutoDeleted = ReadBool(QStringLiteral("TryPlayAutoDeleted"), false);
  UrlConnectCheckCountDownTickCount =
      ReadTicks(*this, QStringLiteral("UrlCheckCountDownTickCount"), 3000);
  UrlDownloadCheckCountDownTickCount =
      ReadTicks(*this, QStringLiteral("UrlDownloadCheckCountDownTickCount"), 3000);
  StopSearchTimeCountDownUsed = ReadBool(QStringLiteral("StopSearchTimeCountDownUsed"), true);
  StopSearchTimeTickCount = ReadTicks(*this, QStringLiteral("StopSearchTimeTickCount"), 180000);
  PowerEnginesUsed = ReadBool(QStringLiteral("PowerEnginesUsed"), false);
  SongLinkCheckMode =
      OrdinalToEnum(TVynSongLinkCheckModeNames,
                    ReadInteger(QStringLiteral("SongLinkCheckMode"), slcmDownload), slcmDownload);
  SongLinkConnectCheckItemCount = ReadInteger(QStringLiteral("SongLinkCheckItemCount"), 50);
  SongLinkDownloadCheckItemCount =
      ReadInteger(QStringLiteral("SongLinkDownloadCheckItemCount"), 20);
  ExistSongsChecked = ReadBool(QStringLiteral("ExistSongsChecked"), true);
  StopSearchWhenCloseWindow = ReadBool(QStringLiteral("StopSearchWhenCloseWindow"), true);
}

void TVynMediaSetSearch::SaveSettings() {
  TVynMediaSetObject::SaveSettings();
  WriteBool(QStringLiteral("StopSearchAfterDownload"), StopSearchAfterDownload);
  WriteBool(QStringLiteral("AutoDownloadEnabled"), AutoDownloadEnabled);
  WriteInteger(QStringLiteral("BatchSeachWaitTime"), BatchSearchWaitTime);
  WriteString(QStringLiteral("UsedEngines"), UsedEngines);
  WriteBool(QStringLiteral("AutoDownFormatUsed"), AutoDownFormatUsed);
  WriteString(QStringLiteral("UsedFormats"), SetToText(TVynAutoDownloadSongTypeNames, UsedFormats));
  WriteBool(QStringLiteral("AutoDownEngineLimited"), AutoDownloadEngineLimited);
  WriteString(QStringLiteral("AutoDownLimitedEngines"), AutoDownloadLimitedEngines);
  WriteBool(QStringLiteral("AutoDownAutoDownAloneUrlLimited"), AutoDownAloneUrlLimited);
  WriteBool(QStringLiteral("AutoDownDetectSongInfoExactly"), AutoDownDetectSongInfoExactly);
  WriteBool(QStringLiteral("KeywordAlwayUseFirstDetected"), KeywordAlwayUseFirstDetected);
  WriteBool(QStringLiteral("KeywordFixSearchDirectlyNextTime"), KeywordFixSearchDirectlyNextTime);
  WriteBool(QStringLiteral("TryPlayAutoDeleted"), TryPlayAutoDeleted);
  WriteTicks(*this, QStringLiteral("UrlCheckCountDownTickCount"),
             UrlConnectCheckCountDownTickCount);
  WriteTicks(*this, QStringLiteral("UrlDownloadCheckCountDownTickCount"),
             UrlDownloadCheckCountDownTickCount);
  WriteBool(QStringLiteral("StopSearchTimeCountDownUsed"), StopSearchTimeCountDownUsed);
  WriteTicks(*this, QStringLiteral("StopSearchTimeTickCount"), StopSearchTimeTickCount);
  WriteBool(QStringLiteral("PowerEnginesUsed"), PowerEnginesUsed);
  WriteInteger(QStringLiteral("SongLinkCheckMode"), SongLinkCheckMode);
  WriteInteger(QStringLiteral("SongLinkCheckItemCount"), SongLinkConnectCheckItemCount);
  WriteInteger(QStringLiteral("SongLinkDownloadCheckItemCount"), SongLinkDownloadCheckItemCount);
  WriteBool(QStringLiteral("ExistSongsChecked"), ExistSongsChecked);
  WriteBool(QStringLiteral("StopSearchWhenCloseWindow"), StopSearchWhenCloseWindow);
}

TVynMediaSetDownload::TVynMediaSetDownload(QObject *Owner)
    : TVynMediaSetObject(Owner), DownloadTargetFolder(DefaultDownloadTargetFolder()) {
  SetSection(QStringLiteral("DownloadSetting"));
}

QString TVynMediaSetDownload::DefaultDownloadTargetFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::MusicLocation) +
         QStringLiteral("/Downloads/");
}

void TVynMediaSetDownload::LoadSettings() {
  TVynMediaSetObject::LoadSettings();
  DownloadTargetFolder =
      ReadString(QStringLiteral("DownloadTargetFolder"), DefaultDownloadTargetFolder());
  PlayWhenDownloadComplete = ReadBool(QStringLiteral("PlayWhenDownloadComplete"), true);
  PlayCompleteMode = static_cast<quint8>(ReadInteger(QStringLiteral("PlayCompleteMode"), 0));
  MoveSongsToNewFolder = ReadBool(QStringLiteral("MoveSongsToNewFolder"), false);
  DeleteSongWhenReDownload = ReadBool(QStringLiteral("DeleteSongWhenReDownload"), true);
  DownloadSelectorVisible = ReadBool(QStringLiteral("DownloadSelectorVisible"), false);
  MaxDownloadJobCount = ReadInteger(QStringLiteral("MaxDownloadJobCount"), 5);
  MaxDownloadThreadCount = ReadInteger(QStringLiteral("MaxDownloadThreadCount"), 30);
  MaxDownloadRetryCount = ReadInteger(QStringLiteral("MaxDownloadRetryCount"), 10);
}

void TVynMediaSetDownload::SaveSettings() {
  TVynMediaSetObject::SaveSettings();
  WriteString(QStringLiteral("DownloadTargetFolder"), DownloadTargetFolder);
  WriteBool(QStringLiteral("PlayWhenDownloadComplete"), PlayWhenDownloadComplete);
  WriteInteger(QStringLiteral("PlayCompleteMode"), PlayCompleteMode);
  WriteBool(QStringLiteral("MoveSongsToNewFolder"), MoveSongsToNewFolder);
  WriteBool(QStringLiteral("DeleteSongWhenReDownload"), DeleteSongWhenReDownload);
  WriteBool(QStringLiteral("DownloadSelectorVisible"), DownloadSelectorVisible);
  WriteInteger(QStringLiteral("MaxDownloadJobCount"), MaxDownloadJobCount);
  WriteInteger(QStringLiteral("MaxDownloadThreadCount"), MaxDownloadThreadCount);
  WriteInteger(QStringLiteral("MaxDownloadRetryCount"), MaxDownloadRetryCount);
}

TVynMediaSetDirectPlay::TVynMediaSetDirectPlay(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("DirectPlay"));
}

void TVynMediaSetDirectPlay::LoadSettings() {
  TVynMediaSetObject::LoadSettings();
  KeywordActionType =
      OrdinalToEnum(TVynKeywordActionTypeNames,
                    ReadInteger(QStringLiteral("KeywordActionType"), katSearch), katSearch);
  PlayNowCheckTickCount = ReadTicks(*this, QStringLiteral("PlayNowCheckTickCount"), 2000);
  PlayLaterCheckTickCount = ReadTicks(*this, QStringLiteral("PlayLaterCheckTickCount"), 10000);
  CacheSongLinkConnectCheckCountDown =
      ReadTicks(*this, QStringLiteral("CacheSongLinkCheckCountDown"), 3000);
  CacheSongLinkConnectCheckItemCount =
      ReadInteger(QStringLiteral("CacheSongLinkCheckItemCount"), 20);
  CacheValidResultSongCount = ReadInteger(QStringLiteral("CacheValidResultSongCount"), 10);
  ReduceCheckLimitTickCount = ReadTicks(*this, QStringLiteral("ReduceCheckLimitTickCount"), 20000);
  CacheCheckStopTickCount = ReadTicks(*this, QStringLiteral("CacheCheckStopTickCount"), 30000);
  CacheLimitMiniDownloadSpeed =
      static_cast<float>(ReadFloat(QStringLiteral("CacheLimitMiniDownloadSpeed"), 98304.0));
  CacheReduceLimitMiniDownloadSpeed =
      static_cast<float>(ReadFloat(QStringLiteral("CacheReduceLimitMiniDownloadSpeed"), 65536.0));
  AutoDownSongTypes = ReadSet(*this, QStringLiteral("CacheAutoDownSongTypes"),
                              TVynSongSearchCacheAutoSongTypeNames, DefaultAutoDownSongTypes);
  CacheFileSizeLimited = ReadBool(QStringLiteral("CacheFileSizeLimited"), true);
  CacheFileLimitMiniSize_MP3 = ReadInteger(QStringLiteral("CacheFileLimitMiniSize_MP3"), 2097152);
  CacheFileLimitMiniSize_WMA = ReadInteger(QStringLiteral("CacheFileLimitMiniSize_WMA"), 1048576);
  CacheFileLimitLargeSize_MP3 = ReadInteger(QStringLiteral("CacheFileLimitLargeSize_MP3"), 7340032);
  CacheFileLimitLargeSize_WMA = ReadInteger(QStringLiteral("CacheFileLimitLargeSize_WMA"), 4194304);
  CacheDownloadThreadCount = ReadInteger(QStringLiteral("CacheDownloadThreadCount"), 10);
  CacheUserMode =
      OrdinalToEnum(TVynSearchCacheUserModeNames,
                    ReadInteger(QStringLiteral("CacheUserMode"), cumHighNet), cumHighNet);
  CacheDoneMoveToDownloaded = ReadBool(QStringLiteral("CacheDoneMoveToDownloaded"), true);
  MinValidResultSongCount = ReadInteger(QStringLiteral("MinValidResultSongCount"), 3);
  AfterStartupDownloadCachesCleared =
      ReadBool(QStringLiteral("AfterStartupDownloadCachesCleared"), true);
}

void TVynMediaSetDirectPlay::SaveSettings() {
  TVynMediaSetObject::SaveSettings();
  WriteInteger(QStringLiteral("KeywordActionType"), KeywordActionType);
  WriteTicks(*this, QStringLiteral("PlayNowCheckTickCount"), PlayNowCheckTickCount);
  WriteTicks(*this, QStringLiteral("PlayLaterCheckTickCount"), PlayLaterCheckTickCount);
  WriteTicks(*this, QStringLiteral("CacheSongLinkCheckCountDown"),
             CacheSongLinkConnectCheckCountDown);
  WriteInteger(QStringLiteral("CacheSongLinkCheckItemCount"), CacheSongLinkConnectCheckItemCount);
  WriteInteger(QStringLiteral("CacheValidResultSongCount"), CacheValidResultSongCount);
  WriteTicks(*this, QStringLiteral("ReduceCheckLimitTickCount"), ReduceCheckLimitTickCount);
  WriteTicks(*this, QStringLiteral("CacheCheckStopTickCount"), CacheCheckStopTickCount);
  WriteFloat(QStringLiteral("CacheLimitMiniDownloadSpeed"), CacheLimitMiniDownloadSpeed);
  WriteFloat(QStringLiteral("CacheReduceLimitMiniDownloadSpeed"),
             CacheReduceLimitMiniDownloadSpeed);
  WriteString(QStringLiteral("CacheAutoDownSongTypes"),
              SetToText(TVynSongSearchCacheAutoSongTypeNames, AutoDownSongTypes));
  WriteBool(QStringLiteral("CacheFileSizeLimited"), CacheFileSizeLimited);
  WriteInteger(QStringLiteral("CacheFileLimitMiniSize_MP3"), CacheFileLimitMiniSize_MP3);
  WriteInteger(QStringLiteral("CacheFileLimitMiniSize_WMA"), CacheFileLimitMiniSize_WMA);
  WriteInteger(QStringLiteral("CacheFileLimitLargeSize_MP3"), CacheFileLimitLargeSize_MP3);
  WriteInteger(QStringLiteral("CacheFileLimitLargeSize_WMA"), CacheFileLimitLargeSize_WMA);
  WriteInteger(QStringLiteral("CacheDownloadThreadCount"), CacheDownloadThreadCount);
  WriteInteger(QStringLiteral("CacheUserMode"), CacheUserMode);
  WriteBool(QStringLiteral("CacheDoneMoveToDownloaded"), CacheDoneMoveToDownloaded);
  WriteInteger(QStringLiteral("MinValidResultSongCount"), MinValidResultSongCount);
  WriteBool(QStringLiteral("AfterStartupDownloadCachesCleared"), AfterStartupDownloadCachesCleared);
}

TVynMediaSetWebBrowser::TVynMediaSetWebBrowser(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("WebBrowserSetting"));
}

void TVynMediaSetWebBrowser::LoadSettings() {
  TVynMediaSetObject::LoadSettings();
  HtmlPagePosition = ReadInteger(QStringLiteral("HtmlPagePosition"), 0);
  BatchKeywordsEnabled = ReadBool(QStringLiteral("BatchKeywordsEnabled"), true);
  AutoSelectTenAfterHaveValidKeywords =
      ReadBool(QStringLiteral("AutoSelectTenAfterHaveValidKeywords"), true);
  KeywordsOrganizeUsed = ReadBool(QStringLiteral("KeywordsOrganizeUsed"), false);
  PlaylistClearedBeforeKeywordsPlay =
      ReadBool(QStringLiteral("PlaylistClearedBeforeKeywordsPlay"), false);
  OnlineSongsClearedBeforeKeywordsPlay =
      ReadBool(QStringLiteral("OnlineSongsClearedBeforeKeywordsPlay"), false);
}

void TVynMediaSetWebBrowser::SaveSettings() {
  TVynMediaSetObject::SaveSettings();
  WriteInteger(QStringLiteral("HtmlPagePosition"), HtmlPagePosition);
  WriteBool(QStringLiteral("BatchKeywordsEnabled"), BatchKeywordsEnabled);
  WriteBool(QStringLiteral("AutoSelectTenAfterHaveValidKeywords"),
            AutoSelectTenAfterHaveValidKeywords);
  WriteBool(QStringLiteral("KeywordsOrganizeUsed"), KeywordsOrganizeUsed);
  WriteBool(QStringLiteral("PlaylistClearedBeforeKeywordsPlay"), PlaylistClearedBeforeKeywordsPlay);
  WriteBool(QStringLiteral("OnlineSongsClearedBeforeKeywordsPlay"),
            OnlineSongsClearedBeforeKeywordsPlay);
}

TVynMediaP2PSettings::TVynMediaP2PSettings(QObject *Owner) : TVynMediaSetObject(Owner) {
  SetSection(QStringLiteral("P2P"));
}

void TVynMediaP2PSettings::LoadSettings() {
  TVynMediaSetObject::LoadSettings();
  ShowTransferPercent = ReadBool(QStringLiteral("ShowTransferPercent"), false);
  WarnOnCancelDownload = ReadBool(QStringLiteral("WarnOnCancelDownload"), true);
  ProxyAddress = ReadString(QStringLiteral("ProxyAddress"), QString());
}

void TVynMediaP2PSettings::SaveSettings() {
  TVynMediaSetObject::SaveSettings();
  WriteBool(QStringLiteral("ShowTransferPercent"), ShowTransferPercent);
  WriteBool(QStringLiteral("WarnOnCancelDownload"), WarnOnCancelDownload);
  WriteString(QStringLiteral("ProxyAddress"), ProxyAddress);
}

TVynMediaSettings::TVynMediaSettings(QObject *Owner) : TUltraSettingsObject(Owner) {
  CreateSections();
}

void TVynMediaSettings::CreateSections() {
  ClearSections();
  GeneralSet = AddSection(std::make_unique<TVynMediaSetGeneral>(this));
  SearchSet = AddSection(std::make_unique<TVynMediaSetSearch>(this));
  DownloadSet = AddSection(std::make_unique<TVynMediaSetDownload>(this));
  DirectPlaySet = AddSection(std::make_unique<TVynMediaSetDirectPlay>(this));
  WebBrowserSet = AddSection(std::make_unique<TVynMediaSetWebBrowser>(this));
  P2PSet = AddSection(std::make_unique<TVynMediaP2PSettings>(this));
}
