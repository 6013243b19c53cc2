#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "VynSettingsTestTable.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace VynSettingsTest;

namespace {

using S = TVynLocalSettings;
using TRow = TKeyRow<S>;

bool LoadSet(S &s) {
  return s.Load();
}
bool SaveSet(S &s) {
  return s.Save();
}

const char *const Lib = "Libraries";
const char *const Scan = "Scan Local Computer";
const char *const Play = "Playback";
const char *const Lists = "Playlists";
const char *const Habits = "MyHabits";
const char *const Monitor = "Monitor";
const char *const TopLine = "TopLineMessage";

// Every key of the seven sections in file order: section, key, type, default, changed.
QList<TRow> Rows() {
  QList<TRow> rows = {
      VYN_ORD(Lib, "LibDisplayMode", LibSet->DisplayMode, sdmFileName, sdmSingerTitleFileName),

      VYN_BOOL(Scan, "QuickSearched", LocalSet->QuickSearched, false),
      VYN_BOOL(Scan, "MyComputerScaned", LocalSet->MyComputerScanned, false),
      VYN_STR(Scan, "LastScanPath", LocalSet->LastPath, "", "/media/usb/Music/歌曲 = a;b"),
      VYN_BOOL(Scan, "SkipLastPath", LocalSet->SkipLast, false),
      VYN_BOOL(Scan, "RemoteDiskScanned", LocalSet->RemoteDiskScanned, false),
      VYN_BOOL(Scan, "FileSizeFilterUsed", LocalSet->FileSizeFilterUsed, true),
      VYN_INT(Scan, "ScanMinFileSize", LocalSet->MinFileSize, 512000, 1024),
      VYN_BOOL(Scan, "DownloadOnlineSongsAskNextTime", LocalSet->DownloadOnlineSongsAskNextTime,
               true),
      VYN_BOOL(Scan, "ScanAccelerated", LocalSet->ScanAccelerated, false),

      VYN_BOOL(Play, "PlayRepeated", PlaySet->Repeated, true),
      VYN_BOOL(Play, "PlayShuffled", PlaySet->Shuffled, false),
      VYN_INT(Play, "LastPlayIndex", PlaySet->LastPlayIndex, -1, 17),
      VYN_BOOL(Play, "StartupPlayed", PlaySet->StartupPlayed, false),
      VYN_INT(Play, "PlayVolume", PlaySet->PlayVolume, 80, 0),
      VYN_BOOL(Play, "LastVolumeSaved", PlaySet->LastVolumeSaved, true),
      VYN_BOOL(Play, "LastPlayPosSaved", PlaySet->LastPlayPosSaved, true),

      VYN_ORD(Lists, "DisplayMode", PlaylistSet->DisplayMode, pdmFileName, pdmNone),
      VYN_ORD(Lists, "SongDisplayType", PlaylistSet->SongDisplayType, sdtAutoDetect, sdtFileName),
      VYN_BOOL(Lists, "PlayAllPlaylistCleared", PlaylistSet->PlayAllPlaylistCleared, true),

      VYN_INT(Habits, "MaxRecentlyPlayedSongCount", MyHabitsSet->MaxRecentlyPlayedSongCount, 50,
              100),
      VYN_INT(Habits, "MaxTopHitsSongCount", MyHabitsSet->MaxTopHitsSongCount, 50, 25),
      VYN_INT(Habits, "MaxTopHitsArtistCount", MyHabitsSet->MaxTopHitsArtistCount, 20, 5),

      VYN_BOOL(Monitor, "Mp3PlayerMonitored", MonitorSetting->Mp3PlayerMonitored, true),
      VYN_BOOL(Monitor, "CdromMonitored", MonitorSetting->CdromMonitored, true),
      VYN_BOOL(Monitor, "CommonFolderMonitored", MonitorSetting->CommonFolderMonitored, true),
      VYN_BOOL(Monitor, "CustomFolderMonitored", MonitorSetting->CustomFolderMonitored, false),
  };
  // The folder list is stored only while CustomFolderMonitored is on.
  rows << TRow{Monitor,
               "CustomFolderCount",
               "Integer",
               "0",
               "2",
               [](const S &s) { return QString::number(s.MonitorSetting->CustomFolders.size()); },
               [](S &s) {
                 s.MonitorSetting->CustomFolders = {"/srv/music", "/home/u/音乐"};
               },
               false};
  for (int i : {0, 1})
    rows << TRow{Monitor,
                 "CustomFolderItem" + QString::number(i),
                 "String",
                 "",
                 i == 0 ? "/srv/music" : "/home/u/音乐",
                 [i](const S &s) { return s.MonitorSetting->CustomFolders.value(i); },
                 [](S &) {},
                 false};
  rows << VYN_BOOL(TopLine, "GreetMessageGroupVisibled", MessagesSetting->GreetMessageGroupVisibled,
                   true);
  return rows;
}

TEST(VynLocalSettings, MissingFileGivesEveryDefaultAndTheFirstSaveWritesEveryKey) {
  ExpectDefaultsAndFirstSave(Rows(), LoadSet, SaveSet);
}

TEST(VynLocalSettings, ChangedValuesRoundTripThroughTheFile) {
  ExpectRoundTrip(Rows(), LoadSet, SaveSet);
}

TEST(VynLocalSettings, SectionsInPassOrderWithTheirNames) {
  S set;
  EXPECT_EQ(set.LibSet->Section(), "Libraries");
  EXPECT_EQ(set.LocalSet->Section(), "Scan Local Computer");
  EXPECT_EQ(set.PlaySet->Section(), "Playback");
  EXPECT_EQ(set.PlaylistSet->Section(), "Playlists");
  EXPECT_EQ(set.MyHabitsSet->Section(), "MyHabits");
  EXPECT_EQ(set.MonitorSetting->Section(), "Monitor");
  EXPECT_EQ(set.MessagesSetting->Section(), "TopLineMessage");
}

TEST(VynLocalSettings, CustomFoldersAreReadOnlyWhileMonitoredAndComeBackWhenTurnedOn) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(ZydTest::WriteAll(file, "[Monitor]\n"
                                      "CustomFolderMonitored=0\n"
                                      "CustomFolderCount=2\n"
                                      "CustomFolderItem0=/a\n"
                                      "CustomFolderItem1=/b\n"));
  S set;
  set.SetOptionsFileName(file);
  set.MonitorSetting->CustomFolders = {"/stale"};
  ASSERT_TRUE(set.Load());
  EXPECT_TRUE(set.MonitorSetting->CustomFolders.isEmpty());

  // Saving while off leaves the folder keys of the file untouched.
  set.MonitorSetting->CustomFolders = {"/other"};
  ASSERT_TRUE(set.Save());
  const TEntries entries = IniEntries(file);
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderCount", "2"}));
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderItem0", "/a"}));
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderItem1", "/b"}));

  set.MonitorSetting->SetCustomFolderMonitored(true);
  ASSERT_TRUE(set.Save()); // writes the count and the one folder held now
  set.MonitorSetting->CustomFolders.clear();
  ASSERT_TRUE(set.Load());
  EXPECT_EQ(set.MonitorSetting->CustomFolders, QStringList({"/other"}));
}

TEST(VynLocalSettings, EmptyFolderItemsAreSkippedAndTheNextSaveRenumbers) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(ZydTest::WriteAll(file, "[Monitor]\n"
                                      "CustomFolderMonitored=1\n"
                                      "CustomFolderCount=3\n"
                                      "CustomFolderItem0=/a\n"
                                      "CustomFolderItem1=\n"
                                      "CustomFolderItem2=/c\n"));
  S set;
  set.SetOptionsFileName(file);
  ASSERT_TRUE(set.Load());
  EXPECT_EQ(set.MonitorSetting->CustomFolders, QStringList({"/a", "/c"}));
  ASSERT_TRUE(set.Save());
  const TEntries entries = IniEntries(file);
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderCount", "2"}));
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderItem0", "/a"}));
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderItem1", "/c"}));
}

TEST(VynLocalSettings, OrdinalsOutsideTheirEnumerationGiveTheDefault) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(ZydTest::WriteAll(file, "[Libraries]\nLibDisplayMode=9\n"
                                      "[Playlists]\nDisplayMode=-1\nSongDisplayType=2\n"));
  S set;
  set.SetOptionsFileName(file);
  ASSERT_TRUE(set.Load());
  EXPECT_EQ(set.LibSet->DisplayMode, sdmFileName);
  EXPECT_EQ(set.PlaylistSet->DisplayMode, pdmFileName);
  EXPECT_EQ(set.PlaylistSet->SongDisplayType, sdtFileName);
}

TEST(VynLocalSettings, WithoutAFileNameLoadAndSaveTouchNothing) {
  S set;
  set.PlaySet->PlayVolume = 33;
  EXPECT_FALSE(set.Load());
  EXPECT_FALSE(set.Save());
  EXPECT_EQ(set.PlaySet->PlayVolume, 33);
  EXPECT_EQ(set.PlaySet->IniFile(), nullptr);
}

TEST(VynLocalSettings, KeysOfOtherSectionsInTheFileAreKept) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  ASSERT_TRUE(ZydTest::WriteAll(file, "[Scan Local Computer]\nScanMode=2\n"));
  S set;
  set.SetOptionsFileName(file);
  ASSERT_TRUE(set.Load());
  ASSERT_TRUE(set.Save());
  EXPECT_TRUE(IniEntries(file).contains({"Scan Local Computer", "ScanMode", "2"}));
}

} // namespace
