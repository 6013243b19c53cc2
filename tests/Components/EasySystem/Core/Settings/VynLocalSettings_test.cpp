/*
 * Tests TVynLocalSettings. It holds seven section objects, from LibSet to MessagesSetting, and
 * loads and saves them through one options file named by SetOptionsFileName. The two table-driven
 * tests give the shared VynSettingsTest helpers a row list together with the set's Load and Save.
 * The other tests cover the Monitor section's custom folder list, enumeration ordinals out of
 * range, a set with no file name, and keys the file already holds. Each file test writes its own
 * INI text into a temporary folder, loads it, maybe saves, and then reads the file back as raw
 * entries.
 */
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "VynSettingsTestTable.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace VynSettingsTest;

namespace {

using S = TVynLocalSettings;

// These wrappers let the generic helpers call Load and Save without knowing the method names. The
// media set's tests pass LoadSettings and SaveSettings instead.
bool LoadSet(S &s) {
  return s.Load();
}
bool SaveSet(S &s) {
  return s.Save();
}

// The custom folders of the monitor section follow its table; the file tests check them.
QList<TStoredRow> Rows(const S &s) {
  // The helpers compare these rows with the file's entries element by element, so the argument
  // order must follow the section order of the options file.
  return StoredRows(*s.LibSet, *s.LocalSet, *s.PlaySet, *s.PlaylistSet, *s.MyHabitsSet,
                    *s.MonitorSetting, *s.MessagesSetting);
}

TEST(VynLocalSettings, MissingFileGivesEveryDefaultAndTheFirstSaveWritesEveryKey) {
  // The helper first loads the changed fixture and then points at a missing file. A pass therefore
  // shows that each field goes back to its default, not that it kept the value it had.
  ExpectDefaultsAndFirstSave<S>(Rows, LoadSet, SaveSet);
}

TEST(VynLocalSettings, ChangedValuesRoundTripThroughTheFile) {
  ExpectRoundTrip<S>(Rows, LoadSet, SaveSet);
}

TEST(VynLocalSettings, SectionsInPassOrderWithTheirNames) {
  S set;
  // These names are written literally as INI headers, spaces included.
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
  // A stale value is set first, so an empty list after the load shows that Load clears the list
  // while monitoring is off.
  set.MonitorSetting->CustomFolders = {"/stale"};
  ASSERT_TRUE(set.Load());
  EXPECT_TRUE(set.MonitorSetting->CustomFolders.isEmpty());

  // Saving while off leaves the folder keys of the file untouched.
  set.MonitorSetting->CustomFolders = {"/other"};
  // The file still holds count 2 with /a and /b, not the /other held in memory.
  ASSERT_TRUE(set.Save());
  const TEntries entries = IniEntries(file);
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderCount", "2"}));
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderItem0", "/a"}));
  EXPECT_TRUE(entries.contains({"Monitor", "CustomFolderItem1", "/b"}));

  // With monitoring on, the next save writes the list. The count changes from 2 to 1 and item 0
  // becomes /other.
  set.MonitorSetting->SetCustomFolderMonitored(true);
  ASSERT_TRUE(set.Save()); // writes the count and the one folder held now
  // The list is cleared first, so /other can only come back from the file.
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
  // Count 3 gives three reads. The empty item 1 is skipped, which leaves /a and /c.
  EXPECT_EQ(set.MonitorSetting->CustomFolders, QStringList({"/a", "/c"}));
  // The save numbers the list again from 0 and writes count 2, so /c moves from item 2 to item 1
  // and the gap is gone.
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
  // 9 is above and -1 below their enumerations, and SongDisplayType=2 is out of range too. All
  // three fall back to the FileName value.
  ASSERT_TRUE(set.Load());
  EXPECT_EQ(set.LibSet->DisplayMode, sdmFileName);
  EXPECT_EQ(set.PlaylistSet->DisplayMode, pdmFileName);
  EXPECT_EQ(set.PlaylistSet->SongDisplayType, sdtFileName);
}

TEST(VynLocalSettings, WithoutAFileNameLoadAndSaveTouchNothing) {
  S set;
  set.PlaySet->PlayVolume = 33;
  // Both calls return false without a file name, and the volume stays 33, so Load does not reset
  // fields to defaults in this case.
  EXPECT_FALSE(set.Load());
  EXPECT_FALSE(set.Save());
  EXPECT_EQ(set.PlaySet->PlayVolume, 33);
  // No INI file is attached to the sections until a file name is set.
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
  // A value loaded from the file is written back unchanged by the following save.
  EXPECT_TRUE(IniEntries(file).contains({"Scan Local Computer", "ScanMode", "2"}));
}

} // namespace
