// Settings sections and sets: a set of two sections through a real file.
#include "Components/EasySystem/Core/Settings/UltraSettings.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Names are listed in the enum's order, one for each value.
enum TTestFormat { tfMP3, tfWMA, tfRM, tfAPE };
inline constexpr const char *TTestFormatNames[] = {"tfMP3", "tfWMA", "tfRM", "tfAPE"};
using TTestFormats = TUltraSet<TTestFormat>;

class TTestGeneral : public TUltraSettingObject {
public:
  explicit TTestGeneral(QObject *Owner);
  int Volume;
  bool Muted;
  double Speed;
  QString Skin;
  TTestFormats Formats;

  // Each entry ties a key to a member and its default. The tuple order is the key order a new file
  // gets, as kDefaultsFile shows.
  static constexpr auto SettingTable() {
    using S = TTestGeneral;
    // A set with names is stored as bracketed names, such as [tfMP3,tfWMA], while a set of one
    // member goes out bare.
    return std::tuple{
        TUltraSetting{"Volume", &S::Volume, 80}, TUltraSetting{"Muted", &S::Muted, false},
        TUltraSetting{"Speed", &S::Speed, 98304.0}, TUltraSetting{"Skin", &S::Skin, "Default"},
        TUltraNamedSetting{"Formats", &S::Formats, TTestFormats{tfMP3, tfWMA}, TTestFormatNames}};
  }
};

QDate DefaultSince() {
  return QDate(2006, 5, 7);
}

// Shares the INI section of the first one, with keys of its own.
class TTestSearch : public TUltraSettingObject {
public:
  explicit TTestSearch(QObject *Owner);
  // ThrowOnLoad lets the exception test fail this section's load before any key is read.
  void LoadSettings() override {
    if (ThrowOnLoad)
      throw std::runtime_error("broken section");
    TUltraSettingObject::LoadSettings();
  }
  TTestFormat Mode;
  QDate Since;
  bool ThrowOnLoad = false;

  static constexpr auto SettingTable() {
    using S = TTestSearch;
    // A single enum value is stored as its number, Mode=2 for tfRM, even with a names table. Since
    // takes its default from a function.
    return std::tuple{TUltraNamedSetting{"Mode", &S::Mode, tfRM, TTestFormatNames},
                      TUltraSetting{"Since", &S::Since, &DefaultSince}};
  }
};

// The constructors follow the classes: a table's type is known once its class is complete.
TTestGeneral::TTestGeneral(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection("Options");
  // Both sections name the same Options section, and their keys stay apart by name.
  SetSettingTable(this, SettingTable());
}

TTestSearch::TTestSearch(QObject *Owner) : TUltraSettingObject(Owner) {
  SetSection("Options");
  SetSettingTable(this, SettingTable());
}

class TTestSettings : public TUltraSettingsObject {
public:
  TTestSettings() {
    // AddSection takes ownership and returns a plain pointer, which the tests keep. Sections load
    // and save in the order they were added.
    General = AddSection(std::make_unique<TTestGeneral>(this));
    Search = AddSection(std::make_unique<TTestSearch>(this));
  }
  TTestGeneral *General;
  TTestSearch *Search;
};

// General's keys come first, then Search's, all in one section.
const QByteArray kDefaultsFile = "[Options]\n"
                                 "Volume=80\n"
                                 "Muted=0\n"
                                 "Speed=98304\n"
                                 "Skin=Default\n"
                                 "Formats=[tfMP3,tfWMA]\n"
                                 "Mode=2\n"
                                 "Since=2006-05-07\n";

// A missing file is no error. Loading gives every default and creates nothing, and saving writes
// every key.
TEST(UltraSettingsSetTest, MissingFileGivesDefaultsAndSaveWritesEveryKey) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  TTestSettings settings;
  settings.SetOptionsFileName(name);
  EXPECT_TRUE(settings.LoadSettings());
  EXPECT_EQ(settings.General->Volume, 80);
  EXPECT_EQ(settings.General->Formats, (TTestFormats{tfMP3, tfWMA}));
  EXPECT_EQ(settings.Search->Mode, tfRM);
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_TRUE(settings.SaveSettings());
  EXPECT_EQ(ReadAll(name), kDefaultsFile);
}

TEST(UltraSettingsSetTest, TwoSectionsRoundTripThroughTheFile) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  // The lowercase [options] and volume must still match. On save the file keeps that spelling, the
  // comment and the unknown [Other] section.
  ASSERT_TRUE(WriteAll(name, "; written by hand\n"
                             "[options]\n"
                             "volume=35\n"
                             "Muted=1\n"
                             "Speed=1.5\n"
                             "Skin=Blue Night\n"
                             "Formats=[tfRM,tfAPE]\n"
                             "Mode=3\n"
                             "Since=2010-12-31\n"
                             "[Other]\n"
                             "Unknown=kept\n"));
  TTestSettings settings;
  settings.SetOptionsFileName(name);
  ASSERT_TRUE(settings.LoadSettings());
  EXPECT_EQ(settings.General->Volume, 35);
  EXPECT_TRUE(settings.General->Muted);
  EXPECT_DOUBLE_EQ(settings.General->Speed, 1.5);
  EXPECT_EQ(settings.General->Skin, "Blue Night");
  EXPECT_EQ(settings.General->Formats, (TTestFormats{tfRM, tfAPE}));
  EXPECT_EQ(settings.Search->Mode, tfAPE);
  EXPECT_EQ(settings.Search->Since, QDate(2010, 12, 31));

  settings.General->Volume = 36;
  // A one-member set is saved without brackets and read back as the same set.
  settings.General->Formats = TTestFormats{tfMP3};
  settings.Search->Since = QDate(2011, 1, 2);
  ASSERT_TRUE(settings.SaveSettings());
  EXPECT_EQ(ReadAll(name), QByteArray("; written by hand\n"
                                      "[options]\n"
                                      "volume=36\n"
                                      "Muted=1\n"
                                      "Speed=1.5\n"
                                      "Skin=Blue Night\n"
                                      "Formats=tfMP3\n"
                                      "Mode=3\n"
                                      "Since=2011-01-02\n"
                                      "[Other]\n"
                                      "Unknown=kept\n"));

  // A second set reads the saved values back from the file.
  TTestSettings again;
  again.SetOptionsFileName(name);
  ASSERT_TRUE(again.LoadSettings());
  EXPECT_EQ(again.General->Volume, 36);
  EXPECT_EQ(again.General->Formats, TTestFormats{tfMP3});
  EXPECT_EQ(again.Search->Since, QDate(2011, 1, 2));
}

TEST(UltraSettingsSetTest, ExceptionInASectionReadFreesTheStoreAndLeavesTheFile) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  const QByteArray before = "[Options]\nVolume=12\nMode=0\n";
  ASSERT_TRUE(WriteAll(name, before));
  TTestSettings settings;
  settings.SetOptionsFileName(name);
  settings.Search->ThrowOnLoad = true;
  // The exception leaves LoadSettings, but the set and each section first drop the store, and the
  // file is left untouched.
  EXPECT_THROW(settings.LoadSettings(), std::runtime_error);
  EXPECT_EQ(settings.IniFile(), nullptr);
  EXPECT_EQ(settings.General->IniFile(), nullptr);
  EXPECT_EQ(settings.Search->IniFile(), nullptr);
  EXPECT_EQ(settings.General->Volume, 12); // read before the failing section
  // Search threw before reading, so the file's Mode=0 never applied and tfRM stays.
  EXPECT_EQ(settings.Search->Mode, tfRM);
  EXPECT_EQ(ReadAll(name), before);
}

TEST(UltraSettingsSetTest, SectionOutsideAPassHasNoStore) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.ini");
  TTestSettings settings;
  settings.SetOptionsFileName(name);
  settings.General->Volume = 5;
  // Outside a set's load or save a section has no store. Its own save writes nothing, and its
  // reads give the default.
  settings.General->SaveSettings();
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_EQ(settings.General->ReadInteger("Volume", 7), 7);
}

TEST(UltraSettingsSetTest, EmptyFileNameTouchesNothing) {
  TTestSettings settings;
  settings.General->Volume = 5;
  // With no file name set, both calls return false and no value changes.
  EXPECT_FALSE(settings.LoadSettings());
  EXPECT_FALSE(settings.SaveSettings());
  EXPECT_EQ(settings.General->Volume, 5);
}

TEST(UltraSettingsSetTest, SectionsOutOfRangeAreNone) {
  TTestSettings settings;
  EXPECT_EQ(settings.SectionCount(), 2);
  // Sections returns null for an index outside 0 to SectionCount minus one, and each section's
  // owner is the set.
  EXPECT_EQ(settings.Sections(-1), nullptr);
  EXPECT_EQ(settings.Sections(2), nullptr);
  EXPECT_EQ(settings.Sections(1), settings.Search);
  EXPECT_EQ(settings.Sections(0)->Owner(), &settings);
  settings.ClearSections();
  EXPECT_EQ(settings.SectionCount(), 0);
}

} // namespace
