/*
 * Tests TVynMediaSettings, whose six section objects are loaded and saved together by LoadSettings
 * and SaveSettings through one options file. Besides the shared table-driven default and
 * round-trip checks, it checks several other behaviours. The general and search sections write
 * under a single "[SearchSetting]" header, and sections come in pass order with a pointer back to
 * their owner. Set-valued format keys are parsed from value names, and only numbers and known
 * ordinals are accepted for numeric and enumerated keys. The download folder's default follows the
 * user's XDG music folder.
 */
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "VynSettingsTestTable.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace VynSettingsTest;

namespace {

using S = TVynMediaSettings;

// These wrappers let the generic helpers call LoadSettings and SaveSettings under a common
// signature.
bool LoadSet(S &s) {
  return s.LoadSettings();
}
bool SaveSet(S &s) {
  return s.SaveSettings();
}

// The general and the search sections share "SearchSetting", general keys first.
QList<TStoredRow> Rows(const S &s) {
  // The helpers compare rows with file entries in order, so GeneralSet must come before SearchSet
  // here.
  return StoredRows(*s.GeneralSet, *s.SearchSet, *s.DownloadSet, *s.DirectPlaySet, *s.WebBrowserSet,
                    *s.P2PSet);
}

TEST(VynMediaSettings, MissingFileGivesEveryDefaultAndTheFirstSaveWritesEveryKey) {
  ExpectDefaultsAndFirstSave<S>(Rows, LoadSet, SaveSet);
}

TEST(VynMediaSettings, ChangedValuesRoundTripThroughTheFile) {
  ExpectRoundTrip<S>(Rows, LoadSet, SaveSet);
}

TEST(VynMediaSettings, GeneralAndSearchKeysShareOneSectionAndTheFileIsPrivate) {
  ZydTest::TempDir dir;
  const QString file = dir.File("ZydPlayer.ini");
  S set;
  set.SetOptionsFileName(file);
  ASSERT_TRUE(set.SaveSettings());
  const QString text = QString::fromUtf8(ZydTest::ReadAll(file));
  // A single header means the search keys are written under the header the general section opened,
  // not under a second copy of it.
  EXPECT_EQ(text.count("[SearchSetting]"), 1);
  // The group and other read bits are clear, so only the owner can read the saved options file.
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST(VynMediaSettings, SectionsInPassOrderKnowTheirSet) {
  S set;
  // Sections(i) follows pass order, and Settings() leads each section back to its owner. A section
  // built on its own has no owner.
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
  // An empty value gives the default MP3 and WMA pair. An empty item between commas is skipped,
  // and names match without regard to case and come back in their declared spelling, in declared
  // order. An unknown name gives an empty set, not the default.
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
    // The same stored text goes into the DirectPlay key, with "adst" replaced by "ast" regardless
    // of case, so one case table checks both set types.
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
  // An empty set is still written, as a key with an empty value.
  EXPECT_TRUE(IniEntries(file).contains({"SearchSetting", "UsedFormats", ""}));
  S again;
  again.SetOptionsFileName(file);
  ASSERT_TRUE(again.LoadSettings());
  // On reading, that empty value becomes the default MP3 and WMA pair, so an empty set does not
  // survive a round trip.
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
  // The entry with value 5 is ignored and 60 stays, so this key is not read under this spelling.
  EXPECT_EQ(set.SearchSet->BatchSearchWaitTime, 60);
  EXPECT_EQ(set.SearchSet->SongLinkCheckMode, slcmDownload); // numbers only, not value names
  EXPECT_EQ(set.DirectPlaySet->CacheUserMode, cumHighNet);   // no such ordinal
}

TEST(VynMediaSettings, DownloadFolderDefaultsToTheUsersMusicFolder) {
  ZydTest::TempDir dir;
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  // Points the XDG config folder at the temporary folder, where user-dirs.dirs names Tunes as the
  // music folder.
  qputenv("XDG_CONFIG_HOME", dir.Path().toUtf8());
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("user-dirs.dirs"),
                                "XDG_MUSIC_DIR=\"" + dir.File("Tunes").toUtf8() + "\"\n"));
  QDir().mkpath(dir.File("Tunes"));
  const QString folder = TVynMediaSetDownload::DefaultDownloadTargetFolder();
  // The variable is restored before the check, so later tests see the old value even if the
  // expectation fails.
  qputenv("XDG_CONFIG_HOME", oldConfig);
  // The default is the music folder with "/Downloads/" appended.
  EXPECT_EQ(folder, dir.File("Tunes") + "/Downloads/");
}

} // namespace
