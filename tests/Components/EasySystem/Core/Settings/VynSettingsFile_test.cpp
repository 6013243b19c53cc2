// Both settings sets against the options files they are known to write: tests/data/Settings/
// holds ZydPlayer.ini as the two sets store it with every default and with every value
// changed (media sections first, then the local ones). The bytes must never change, or
// the users' files would read differently.
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "VynSettingsTestTable.h"

#include <gtest/gtest.h>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using namespace VynSettingsTest;

namespace {

// Both sets on one file, as the program keeps them.
struct TBothSets {
  TVynMediaSettings Media;
  TVynLocalSettings Local;

  void SetFile(const QString &name) {
    Media.SetOptionsFileName(name);
    Local.SetOptionsFileName(name);
  }
  bool Load() { return Media.LoadSettings() && Local.Load(); }
  bool Save() { return Media.SaveSettings() && Local.Save(); }
};

TEST(VynSettingsFile, DefaultsAreStoredByteForByteAsBefore) {
  FixedHome home;
  TempDir dir;
  TBothSets sets;
  sets.SetFile(dir.File("ZydPlayer.ini"));
  ASSERT_TRUE(sets.Load());
  ASSERT_TRUE(sets.Save());
  const QByteArray expected = ReadAll(Fixture("ZydPlayerDefaults.ini"));
  ASSERT_FALSE(expected.isEmpty());
  EXPECT_EQ(ReadAll(dir.File("ZydPlayer.ini")), expected);
}

TEST(VynSettingsFile, ChangedValuesAreReadAndStoredByteForByteAsBefore) {
  TempDir dir;
  const QByteArray expected = ReadAll(Fixture("ZydPlayerChanged.ini"));
  ASSERT_FALSE(expected.isEmpty());
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("Changed.ini"), expected));
  TBothSets sets;
  sets.SetFile(dir.File("Changed.ini"));
  ASSERT_TRUE(sets.Load());
  sets.SetFile(dir.File("ZydPlayer.ini")); // a fresh file: every byte comes from the sets
  ASSERT_TRUE(sets.Save());
  EXPECT_EQ(ReadAll(dir.File("ZydPlayer.ini")), expected);
}

} // namespace
