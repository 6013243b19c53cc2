// Counts read from files are hints: every reader of a numbered list takes what the file
// holds, never loops to a huge stored count (an index per key or section of the file at
// most), and never grows a list past the cap.

#include "support/GuiTest.h"

#include "Components/EasySystem/Controls/UltraTipsShow.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/LocalManager.h"
#include "browser/VynBrowserStart.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/search/VynSongSearchManager.h"
#include "services/web/VynIEExternal.h"
#include "shell/common/VynMainSkinItem.h"
#include "app/VynTargetFolderHistory.h"
#include "support/ProgramFolder.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <functional>

using namespace ZydTest;

namespace {

// The largest value a 32-bit signed int holds. A reader that looped up to a stored count this size
// would run about two billion times, so the test would hang instead of failing cleanly.
constexpr char kHuge[] = "2147483647";

// One case per list reader: the file it writes, its bytes with a placeholder count, the entries
// expected once empty ones are dropped, and a function that loads the file and returns what it
// read as strings.
struct Reader {
  const char *name;
  QString file;     // relative to the program folder; "~" for the options file
  QByteArray bytes; // "%COUNT%" stands for the stored count
  QStringList expected;
  std::function<QStringList(const QString &path)> read;
};

// The options file name is returned alone for "~"; any other name is appended to program as is,
// with no separator added.
QString Place(const QString &program, const QString &file) {
  return file == u"~" ? OptionsIniName : program + file;
}

// Calls title on Items(i) for each index from 0 to Count()-1, so the result follows the list's own
// order and length.
QStringList Titles(const TUltraItemObject &list,
                   const std::function<QString(const TUltraLinkObject *)> &title) {
  QStringList titles;
  for (int i = 0; i < list.Count(); ++i)
    titles << title(list.Items(i));
  return titles;
}

// Each case holds one count line, which the test replaces, and only a few real entries; the
// expected list names just the entries the bytes hold.
std::vector<Reader> Readers() {
  return {
      {"download folder history", "~",
       "[TargetFolderHistories]\nFolderItemCount=%COUNT%\nFolderItem0=/a/\nFolderItem1=/b/\n"
       "FolderItemIndex=1\n",
       {"/a/", "/b/", "index 1"},
       [](const QString &path) {
         // The returned list ends with "index 1", so the stored FolderItemIndex is checked along
         // with the folders.
         TVynTargetFolderHistoryItem history;
         history.LoadHistory(path, "/default/");
         QStringList folders;
         for (int i = 0; i < history.Count(); ++i)
           folders << history.GetEntry(i)->Folder;
         return folders << QString("index %1").arg(history.ItemIndex);
       }},
      {"link-filter rules", "IEExternal.ini",
       "[SearchSongUrlTags]\nCount=%COUNT%\nUrlItem0=http://a/?\nKeyItem0=w=\n",
       {"HTTP://A/?"},
       [](const QString &path) {
         TVynIEExtFilters filters;
         filters.LoadFromFile(path);
         return Titles(filters.SearchSongUrlFilter()->Rules, [](const TUltraLinkObject *rule) {
           return static_cast<const TVynIEExtSearchUrlTag *>(rule)->UrlItem;
         });
       }},
      {"tips", "Tips/Tips.ini",
       "[General]\nTipCount=%COUNT%\n[TipItem0]\nTitle=One\n[TipItem1]\nTitle=Two\n",
       {"One", "Two"},
       [](const QString &path) {
         TUltraTipsData tips;
         tips.FileName = path;
         tips.LoadTips();
         return Titles(tips.Items(), [](const TUltraLinkObject *tip) {
           return static_cast<const TUltraTipItem *>(tip)->Title;
         });
       }},
      {"library search history", "~",
       "[LocalSearchHistories]\nCount=%COUNT%\nItem0=first\nItem1=second\n",
       {"first", "second"},
       [](const QString &) {
         // The path goes unused: the window's constructor fills cbSearch from the options file.
         // The window lives in its own block so that it is destroyed before UninstallMediaBrowser
         // runs.
         InstallMediaBrowser();
         QStringList items;
         {
           TfmLocalManager window;
           for (int i = 0; i < window.cbSearch->count(); ++i)
             items << window.cbSearch->itemText(i);
         }
         UninstallMediaBrowser();
         return items;
       }},
      {"preset search keywords", "PresetSearchKeys.ini",
       "[SearchKeys]\nCount=%COUNT%\nItem0=preset\n",
       {"preset"},
       [](const QString &path) {
         // LoadPresets fills the model it is given, and that model's stringList() is what gets
         // compared.
         TVynSearchHistoriesManager presets;
         presets.PresetFileName = path;
         TVynKeywordListModel box;
         presets.LoadPresets(&box);
         return box.stringList();
       }},
      {"skin list", "Skins/MainSkins.ini",
       "[Skins]\nCount=%COUNT%\nSkinName0=Blue\nSkinTitle0=Blue sky\n",
       {"Blue sky"},
       [](const QString &) {
         // No path is passed: LoadSkinList, like LoadLanguages below, finds its file through the
         // program folder set by UseProgramFolder.
         TVynMainSkinItem skins;
         skins.LoadSkinList();
         return Titles(skins, [](const TUltraLinkObject *skin) {
           return static_cast<const TVynMainSkinItem *>(skin)->SkinTitle;
         });
       }},
      {"engines list", "Engines/Engines.ini",
       "[Engines]\nCount=%COUNT%\nItem0=One.ini\n",
       {"1 engine"},
       [](const QString &path) {
         // Engines.ini names One.ini, so that file is written beside it before loading. The check
         // is on EngineCount alone: one engine whatever the stored count.
         WriteAll(QFileInfo(path).path() + "/One.ini", "[General]\nTitle=One\n");
         TVynSongSearchManager manager;
         manager.EnginesFolder = "Engines";
         manager.LoadEngines();
         return QStringList{QString("%1 engine").arg(manager.EngineCount())};
       }},
      {"engine link extensions", "Engines/Scan.ini",
       "[ScanLinksExtension]\nCount=%COUNT%\nLinkExt0=.mp3\n",
       {".mp3"},
       [](const QString &path) {
         TVynSongLinksGetterObject engine;
         engine.LoadEngineFile(path);
         return engine.ScanLinkExts;
       }},
      {"monitored folders", "~",
       "[Monitor]\nCustomFolderMonitored=1\nCustomFolderCount=%COUNT%\nCustomFolderItem0=/music\n",
       {"/music"},
       [](const QString &path) {
         // The monitored flag is set alongside the count, so the custom folder list is actually
         // read.
         TVynLocalSettings settings;
         settings.SetOptionsFileName(path);
         settings.Load();
         return settings.MonitorSetting->CustomFolders;
       }},
      {"language list", "Languages/Language.ini",
       "[Languages]\nLanguageCount=%COUNT%\nLang0=English\n[English]\nTitle=English\n"
       "Language=English\n",
       {"English"},
       [](const QString &) {
         TVynLanguageItem languages;
         languages.LoadLanguages();
         return Titles(languages, [](const TUltraLinkObject *language) {
           return static_cast<const TVynLanguageItem *>(language)->Title;
         });
       }},
  };
}

class StoredCountsTest : public GuiTest {
protected:
  // Undoes, after each test, the program folder that UseProgramFolder set.
  void TearDown() override { DoneGlobalPaths(); }
};

TEST_F(StoredCountsTest, EveryReaderTakesWhatTheFileHoldsWhateverItsCount) {
  for (const Reader &reader : Readers()) {
    // Each reader runs with the largest int, with 3000000 and with 2, a count that does not exceed
    // the entries the file holds.
    for (const char *count : {kHuge, "3000000", "2"}) {
      // A fresh temporary program folder per run keeps one run's file out of the next.
      TempDir dir;
      const QString program = UseProgramFolder(dir.Path());
      const QString path = Place(program, reader.file);
      ASSERT_TRUE(WriteAll(path, QByteArray(reader.bytes).replace("%COUNT%", count)));
      // Indexes the file holds nothing for may read as empty entries, never more of them
      // than the file has lines.
      QStringList read = reader.read(path);
      // Counts newlines in the unreplaced bytes. For example, the tips bytes have 6 lines, so at
      // most 6 entries may come back even under a count of 2147483647.
      EXPECT_LE(read.size(), reader.bytes.count('\n')) << reader.name << ", count " << count;
      // Empty strings are dropped before comparing, so padding within the bound above does not
      // fail the check.
      read.removeAll(QString());
      EXPECT_EQ(read, reader.expected) << reader.name << ", count " << count;
    }
  }
}

// A list that really holds more entries than the cap is read up to the cap.
TEST_F(StoredCountsTest, AFullFileIsReadUpToTheCap) {
  TempDir dir;
  UseProgramFolder(dir.Path());
  // The stored count exceeds the keys written, and 5 keys lie past the cap, so the load must stop
  // at the cap rather than at the count or at the last key.
  QByteArray bytes = "[TargetFolderHistories]\nFolderItemCount=3000000\n";
  for (int i = 0; i < kMostStoredListItems + 5; ++i)
    bytes += "FolderItem" + QByteArray::number(i) + "=/f" + QByteArray::number(i) + "/\n";
  ASSERT_TRUE(WriteAll(OptionsIniName, bytes));
  TVynTargetFolderHistoryItem history;
  history.LoadHistory(OptionsIniName, QString());
  // Entries keep file order: the last one kept, at index kMostStoredListItems - 1, holds /f
  // followed by that index and a slash.
  ASSERT_EQ(history.Count(), kMostStoredListItems);
  EXPECT_EQ(history.GetEntry(kMostStoredListItems - 1)->Folder,
            QString("/f%1/").arg(kMostStoredListItems - 1));
  // Saving after a capped load writes FolderItemCount as the cap, not the 3000000 that was read.
  ASSERT_TRUE(history.SaveHistory(OptionsIniName));
  TUltraIniFile saved(OptionsIniName);
  EXPECT_EQ(saved.ReadInteger("TargetFolderHistories", "FolderItemCount", 0),
            kMostStoredListItems);
}

} // namespace
