#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "VynSettingsTestTable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace VynSettingsTest;

namespace {

using S = TVynMediaSettings;
using TRow = TKeyRow<S>;

bool LoadSet(S &s) {
  return s.LoadSettings();
}
bool SaveSet(S &s) {
  return s.SaveSettings();
}

const char *const Search = "SearchSetting";
const char *const Download = "DownloadSetting";
const char *const Direct = "DirectPlay";
const char *const Web = "WebBrowserSetting";
const char *const P2P = "P2P";

// Every key of the six sections in file order: section, key, type, default, changed.
// The general and the search sections share "SearchSetting", general keys first.
QList<TRow> Rows() {
  return {
      VYN_BOOL(Search, "RunMeWhenStartup", GeneralSet->RunMeWhenStartup, true),
      VYN_BOOL(Search, "ProxyUsed", GeneralSet->Proxy->ProxyUsed, false),
      VYN_STR(Search, "ProxyAddress", GeneralSet->Proxy->ProxyAddress, "", "proxy.example.net"),
      VYN_INT(Search, "ProxyPort", GeneralSet->Proxy->ProxyPort, 80, 3128),
      VYN_STR(Search, "ProxyUserName", GeneralSet->Proxy->ProxyUserName, "", "user"),
      VYN_STR(Search, "ProxyPassword", GeneralSet->Proxy->ProxyPassword, "", "p=w;d"),
      VYN_BOOL(Search, "ShowTipsOfDay", GeneralSet->ShowTipsOfDay, true),
      VYN_BOOL(Search, "UpgradeAutomatically", GeneralSet->UpgradeAutomatically, true),
      VYN_BOOL(Search, "DirectSoundVolumeFixed", GeneralSet->DirectSoundVolumeFixed, true),
      VYN_BOOL(Search, "DirectSoundUsed", GeneralSet->DirectSoundUsed, true),
      VYN_BOOL(Search, "CursorAutoJumpToButtonEnabled", GeneralSet->CursorAutoJumpToButtonEnabled,
               true),
      VYN_STR(Search, "UsedPlayerSkinName", GeneralSet->UsedPlayerSkinName, "", "Blue"),
      VYN_STR(Search, "MainSkinName", GeneralSet->MainSkinName, "Default", "深色"),
      VYN_BOOL(Search, "MiniPlayerAlphaBlendWindowUsed", GeneralSet->MiniPlayerAlphaBlendWindowUsed,
               false),
      VYN_INT(Search, "MiniPlayerAlphaBlendValue", GeneralSet->MiniPlayerAlphaBlendValue, 220, 128),
      VYN_BOOL(Search, "CatalogShowed", GeneralSet->CatalogShowed, true),
      VYN_BOOL(Search, "AutoUpgradeNoAsk", GeneralSet->AutoUpgradeNoAsk, true),
      VYN_BOOL(Search, "MsgPrompt_ExitProgram", GeneralSet->MsgPrompts->ExitProgram, true),
      VYN_BOOL(Search, "MsgPrompt_DeletePlaylist", GeneralSet->MsgPrompts->DeletePlaylist, true),

      VYN_BOOL(Search, "StopSearchAfterDownload", SearchSet->StopSearchAfterDownload, true),
      VYN_BOOL(Search, "AutoDownloadEnabled", SearchSet->AutoDownloadEnabled, false),
      VYN_INT(Search, "BatchSeachWaitTime", SearchSet->BatchSearchWaitTime, 60, 15),
      VYN_STR(Search, "UsedEngines", SearchSet->UsedEngines, "", "Baidu,Sogou"),
      VYN_BOOL(Search, "AutoDownFormatUsed", SearchSet->AutoDownFormatUsed, true),
      TRow{Search, "UsedFormats", "Set", "[adstMP3,adstWMA]", "[adstRM,adstSWF]",
           [](const S &s) {
             return SetToText(TVynAutoDownloadSongTypeNames, s.SearchSet->UsedFormats);
           },
           [](S &s) {
             s.SearchSet->UsedFormats = {adstRM, adstSWF};
           }},
      VYN_BOOL(Search, "AutoDownEngineLimited", SearchSet->AutoDownloadEngineLimited, false),
      VYN_STR(Search, "AutoDownLimitedEngines", SearchSet->AutoDownloadLimitedEngines, "", "Baidu"),
      VYN_BOOL(Search, "AutoDownAutoDownAloneUrlLimited", SearchSet->AutoDownAloneUrlLimited,
               false),
      VYN_BOOL(Search, "AutoDownDetectSongInfoExactly", SearchSet->AutoDownDetectSongInfoExactly,
               true),
      VYN_BOOL(Search, "KeywordAlwayUseFirstDetected", SearchSet->KeywordAlwayUseFirstDetected,
               true),
      VYN_BOOL(Search, "KeywordFixSearchDirectlyNextTime",
               SearchSet->KeywordFixSearchDirectlyNextTime, false),
      VYN_BOOL(Search, "TryPlayAutoDeleted", SearchSet->TryPlayAutoDeleted, false),
      VYN_INT(Search, "UrlCheckCountDownTickCount", SearchSet->UrlConnectCheckCountDownTickCount,
              3000u, 4500u),
      VYN_INT(Search, "UrlDownloadCheckCountDownTickCount",
              SearchSet->UrlDownloadCheckCountDownTickCount, 3000u, 5000u),
      VYN_BOOL(Search, "StopSearchTimeCountDownUsed", SearchSet->StopSearchTimeCountDownUsed, true),
      VYN_INT(Search, "StopSearchTimeTickCount", SearchSet->StopSearchTimeTickCount, 180000u,
              60000u),
      VYN_BOOL(Search, "PowerEnginesUsed", SearchSet->PowerEnginesUsed, false),
      VYN_ORD(Search, "SongLinkCheckMode", SearchSet->SongLinkCheckMode, slcmDownload, slcmConnect),
      VYN_INT(Search, "SongLinkCheckItemCount", SearchSet->SongLinkConnectCheckItemCount, 50, 8),
      VYN_INT(Search, "SongLinkDownloadCheckItemCount", SearchSet->SongLinkDownloadCheckItemCount,
              20, 9),
      VYN_BOOL(Search, "ExistSongsChecked", SearchSet->ExistSongsChecked, true),
      VYN_BOOL(Search, "StopSearchWhenCloseWindow", SearchSet->StopSearchWhenCloseWindow, true),

      VYN_STR(Download, "DownloadTargetFolder", DownloadSet->DownloadTargetFolder,
              QStandardPaths::writableLocation(QStandardPaths::MusicLocation) + "/Downloads/",
              "/srv/下载/"),
      VYN_BOOL(Download, "PlayWhenDownloadComplete", DownloadSet->PlayWhenDownloadComplete, true),
      VYN_INT(Download, "PlayCompleteMode", DownloadSet->PlayCompleteMode, 0, 2),
      VYN_BOOL(Download, "MoveSongsToNewFolder", DownloadSet->MoveSongsToNewFolder, false),
      VYN_BOOL(Download, "DeleteSongWhenReDownload", DownloadSet->DeleteSongWhenReDownload, true),
      VYN_BOOL(Download, "DownloadSelectorVisible", DownloadSet->DownloadSelectorVisible, false),
      VYN_INT(Download, "MaxDownloadJobCount", DownloadSet->MaxDownloadJobCount, 5, 2),
      VYN_INT(Download, "MaxDownloadThreadCount", DownloadSet->MaxDownloadThreadCount, 30, 4),
      VYN_INT(Download, "MaxDownloadRetryCount", DownloadSet->MaxDownloadRetryCount, 10, 0),

      VYN_ORD(Direct, "KeywordActionType", DirectPlaySet->KeywordActionType, katSearch, katPlay),
      VYN_INT(Direct, "PlayNowCheckTickCount", DirectPlaySet->PlayNowCheckTickCount, 2000u, 1000u),
      VYN_INT(Direct, "PlayLaterCheckTickCount", DirectPlaySet->PlayLaterCheckTickCount, 10000u,
              9000u),
      VYN_INT(Direct, "CacheSongLinkCheckCountDown",
              DirectPlaySet->CacheSongLinkConnectCheckCountDown, 3000u, 2500u),
      VYN_INT(Direct, "CacheSongLinkCheckItemCount",
              DirectPlaySet->CacheSongLinkConnectCheckItemCount, 20, 12),
      VYN_INT(Direct, "CacheValidResultSongCount", DirectPlaySet->CacheValidResultSongCount, 10, 6),
      VYN_INT(Direct, "ReduceCheckLimitTickCount", DirectPlaySet->ReduceCheckLimitTickCount, 20000u,
              15000u),
      VYN_INT(Direct, "CacheCheckStopTickCount", DirectPlaySet->CacheCheckStopTickCount, 30000u,
              45000u),
      VYN_FLOAT(Direct, "CacheLimitMiniDownloadSpeed", DirectPlaySet->CacheLimitMiniDownloadSpeed,
                98304.0f, 12288.5f),
      VYN_FLOAT(Direct, "CacheReduceLimitMiniDownloadSpeed",
                DirectPlaySet->CacheReduceLimitMiniDownloadSpeed, 65536.0f, 0.25f),
      TRow{Direct, "CacheAutoDownSongTypes", "Set", "[astMP3,astWMA]", "[astWMA,astRM]",
           [](const S &s) {
             return SetToText(TVynSongSearchCacheAutoSongTypeNames,
                              s.DirectPlaySet->AutoDownSongTypes);
           },
           [](S &s) {
             s.DirectPlaySet->AutoDownSongTypes = {astWMA, astRM};
           }},
      VYN_BOOL(Direct, "CacheFileSizeLimited", DirectPlaySet->CacheFileSizeLimited, true),
      VYN_INT(Direct, "CacheFileLimitMiniSize_MP3", DirectPlaySet->CacheFileLimitMiniSize_MP3,
              2097152, 1000000),
      VYN_INT(Direct, "CacheFileLimitMiniSize_WMA", DirectPlaySet->CacheFileLimitMiniSize_WMA,
              1048576, 500000),
      VYN_INT(Direct, "CacheFileLimitLargeSize_MP3", DirectPlaySet->CacheFileLimitLargeSize_MP3,
              7340032, 9000000),
      VYN_INT(Direct, "CacheFileLimitLargeSize_WMA", DirectPlaySet->CacheFileLimitLargeSize_WMA,
              4194304, 6000000),
      VYN_INT(Direct, "CacheDownloadThreadCount", DirectPlaySet->CacheDownloadThreadCount, 10, 3),
      VYN_ORD(Direct, "CacheUserMode", DirectPlaySet->CacheUserMode, cumHighNet, cumHighQuality),
      VYN_BOOL(Direct, "CacheDoneMoveToDownloaded", DirectPlaySet->CacheDoneMoveToDownloaded, true),
      VYN_INT(Direct, "MinValidResultSongCount", DirectPlaySet->MinValidResultSongCount, 3, 1),
      VYN_BOOL(Direct, "AfterStartupDownloadCachesCleared",
               DirectPlaySet->AfterStartupDownloadCachesCleared, true),

      VYN_INT(Web, "HtmlPagePosition", WebBrowserSet->HtmlPagePosition, 0, 1),
      VYN_BOOL(Web, "BatchKeywordsEnabled", WebBrowserSet->BatchKeywordsEnabled, true),
      VYN_BOOL(Web, "AutoSelectTenAfterHaveValidKeywords",
               WebBrowserSet->AutoSelectTenAfterHaveValidKeywords, true),
      VYN_BOOL(Web, "KeywordsOrganizeUsed", WebBrowserSet->KeywordsOrganizeUsed, false),
      VYN_BOOL(Web, "PlaylistClearedBeforeKeywordsPlay",
               WebBrowserSet->PlaylistClearedBeforeKeywordsPlay, false),
      VYN_BOOL(Web, "OnlineSongsClearedBeforeKeywordsPlay",
               WebBrowserSet->OnlineSongsClearedBeforeKeywordsPlay, false),

      VYN_BOOL(P2P, "ShowTransferPercent", P2PSet->ShowTransferPercent, false),
      VYN_BOOL(P2P, "WarnOnCancelDownload", P2PSet->WarnOnCancelDownload, true),
      VYN_STR(P2P, "ProxyAddress", P2PSet->ProxyAddress, "", "10.0.0.1:8080"),
  };
}

TEST(VynMediaSettings, MissingFileGivesEveryDefaultAndTheFirstSaveWritesEveryKey) {
  ExpectDefaultsAndFirstSave(Rows(), LoadSet, SaveSet);
}

TEST(VynMediaSettings, ChangedValuesRoundTripThroughTheFile) {
  ExpectRoundTrip(Rows(), LoadSet, SaveSet);
}

TEST(VynMediaSettings, GeneralAndSearchKeysShareOneSectionAndTheFileIsPrivate) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  S set;
  set.SetOptionsFileName(file);
  ASSERT_TRUE(set.SaveSettings());
  const QString text = QString::fromUtf8(ZydTest::ReadAll(file));
  EXPECT_EQ(text.count("[SearchSetting]"), 1);
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST(VynMediaSettings, SectionsInPassOrderKnowTheirSet) {
  S set;
  ASSERT_EQ(set.SectionCount(), 6);
  const TUltraSettingObject *expected[] = {set.GeneralSet,    set.SearchSet,     set.DownloadSet,
                                           set.DirectPlaySet, set.WebBrowserSet, set.P2PSet};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(set.Sections(i), expected[i]);
  EXPECT_EQ(set.GeneralSet->Settings(), &set);
  EXPECT_EQ(set.P2PSet->Settings(), &set);
  TVynMediaSetSearch alone;
  EXPECT_EQ(alone.Settings(), nullptr);
}

// Sets are stored as value names; an empty or missing value gives the default.
TEST(VynMediaSettings, FormatSetTextsReadBack) {
  struct Case {
    QString stored;
    QString loaded; // the set's text after loading
  };
  const Case cases[] = {
      {"", "[adstMP3,adstWMA]"},
      {"adstMP3", "adstMP3"},
      {"[adstSWF]", "[adstSWF]"},
      {"[,adstRM]", "[adstRM]"},
      {"adstwma,ADSTRM", "[adstWMA,adstRM]"},
      {"[bogus]", ""},
  };
  for (const Case &c : cases) {
    ZydTest::TempDir dir;
    const QString file = dir.File("ZydPlayer.ini");
    ASSERT_TRUE(ZydTest::WriteAll(
        file, ("[SearchSetting]\nUsedFormats=" + c.stored +
               "\n"
               "[DirectPlay]\nCacheAutoDownSongTypes=" +
               QString(c.stored).replace("adst", "ast", Qt::CaseInsensitive) + "\n")
                  .toUtf8()));
    S set;
    set.SetOptionsFileName(file);
    ASSERT_TRUE(set.LoadSettings());
    EXPECT_EQ(SetToText(TVynAutoDownloadSongTypeNames, set.SearchSet->UsedFormats), c.loaded)
        << c.stored.toStdString();
    EXPECT_EQ(SetToText(TVynSongSearchCacheAutoSongTypeNames, set.DirectPlaySet->AutoDownSongTypes),
              QString(c.loaded).replace("adst", "ast"))
        << c.stored.toStdString();
  }
}

TEST(VynMediaSettings, AnEmptyFormatSetIsSavedEmptyAndReadsBackAsTheDefault) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  {
    S set;
    set.SetOptionsFileName(file);
    set.SearchSet->UsedFormats = {};
    ASSERT_TRUE(set.SaveSettings());
  }
  EXPECT_TRUE(IniEntries(file).contains({"SearchSetting", "UsedFormats", ""}));
  S again;
  again.SetOptionsFileName(file);
  ASSERT_TRUE(again.LoadSettings());
  EXPECT_TRUE(again.SearchSet->UsedFormats == TVynAutoDownloadSongFormats({adstMP3, adstWMA}));
}

TEST(VynMediaSettings, KeysAreReadOnlyUnderTheirOwnSpelling) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(ZydTest::WriteAll(file, "[SearchSetting]\n"
                                      "BatchSearchWaitTime=5\n"
                                      "SongLinkCheckMode=slcmConnect\n"
                                      "[DirectPlay]\nCacheUserMode=7\n"));
  S set;
  set.SetOptionsFileName(file);
  ASSERT_TRUE(set.LoadSettings());
  EXPECT_EQ(set.SearchSet->BatchSearchWaitTime, 60);
  EXPECT_EQ(set.SearchSet->SongLinkCheckMode, slcmDownload); // numbers only, not value names
  EXPECT_EQ(set.DirectPlaySet->CacheUserMode, cumHighNet);   // no such ordinal
}

TEST(VynMediaSettings, DownloadFolderDefaultsToTheUsersMusicFolder) {
  ZydTest::TempDir dir;
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.Path().toUtf8());
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("user-dirs.dirs"),
                                "XDG_MUSIC_DIR=\"" + dir.File("Tunes").toUtf8() + "\"\n"));
  QDir().mkpath(dir.File("Tunes"));
  const QString folder = TVynMediaSetDownload::DefaultDownloadTargetFolder();
  qputenv("XDG_CONFIG_HOME", oldConfig);
  EXPECT_EQ(folder, dir.File("Tunes") + "/Downloads/");
}

} // namespace
