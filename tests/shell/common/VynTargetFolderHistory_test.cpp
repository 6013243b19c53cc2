// The target-folder history: adding, the combo box it fills and its section of the
// settings file.

#include "support/GuiTest.h"

#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "app/VynTargetFolderHistory.h"
#include "shell/common/TargetFolderCombo.h"
#include "support/TestEnvironment.h"

#include <QComboBox>

namespace {

// The fixture counts OnChange calls and checks that each one comes from history; tests reset
// changes before the part they measure.
class VynTargetFolderHistory : public ::testing::Test {
protected:
  VynTargetFolderHistory() {
    history.OnChange = [this](TVynTargetFolderHistoryItem *sender) {
      EXPECT_EQ(sender, &history);
      ++changes;
    };
  }
  QStringList Folders() const {
    QStringList folders;
    for (int i = 0; i < history.Count(); ++i)
      folders << history.GetEntry(i)->Folder;
    return folders;
  }

  ZydTest::TempDir dir;
  // Declared after dir, so dir already exists when this initializer runs.
  QString ini = dir.File("ZydPlayer.ini");
  TVynTargetFolderHistoryItem history;
  int changes = 0;
};

TEST_F(VynTargetFolderHistory, AFirstStartSeedsTheDownloadFolderSelected) {
  const QString seed = TVynMediaSetDownload::DefaultDownloadTargetFolder();
  // With no file present, LoadHistory seeds one entry from the given folder, with a trailing
  // slash, selects it and fires OnChange once.
  history.LoadHistory(ini, seed);
  EXPECT_EQ(Folders(), QStringList{TVynTargetFolderHistoryItem::WithTrailingSlash(seed)});
  EXPECT_EQ(history.ItemIndex, 0);
  EXPECT_EQ(changes, 1);
  QComboBox box;
  ASSERT_TRUE(FillTargetFolderCombo(history, &box));
  EXPECT_EQ(box.currentText(), TVynTargetFolderHistoryItem::WithTrailingSlash(seed));
}

TEST_F(VynTargetFolderHistory, AListedFolderWithOrWithoutTheSlashSelectsItsEntry) {
  // Add stores a trailing slash, selects the new entry and returns true only for a folder not yet
  // listed.
  EXPECT_TRUE(history.Add("/music/a"));
  EXPECT_TRUE(history.Add("/music/b/"));
  EXPECT_EQ(Folders(), (QStringList{"/music/a/", "/music/b/"}));
  EXPECT_EQ(history.ItemIndex, 1);
  changes = 0;
  struct Case {
    const char *folder;
    int index;
  } cases[] = {{"/music/a", 0}, {"/music/b/", 1}, {"/music/a/", 0}, {"/music/b", 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder);
    // Re-adding a listed folder returns false but still selects it and fires OnChange, so four
    // re-adds give four changes.
    EXPECT_FALSE(history.Add(c.folder));
    EXPECT_EQ(history.ItemIndex, c.index);
  }
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(history.Count(), 2);
  // Letter case makes another folder.
  EXPECT_TRUE(history.Add("/Music/A"));
  EXPECT_EQ(Folders(), (QStringList{"/music/a/", "/music/b/", "/Music/A/"}));
  // IndexOf compares stored text exactly, so a name without the slash matches nothing.
  EXPECT_EQ(history.IndexOf("/music/a"), -1); // no slash is added for the lookup
  EXPECT_EQ(history.IndexOf(""), -1);
  // An empty text adds nothing and fires nothing.
  changes = 0;
  EXPECT_FALSE(history.Add(""));
  EXPECT_EQ(changes, 0);
}

TEST_F(VynTargetFolderHistory, FillComboOutOfRangeFillsTheBoxAndKeepsItsSelection) {
  QComboBox box;
  box.setEditable(true);
  EXPECT_FALSE(FillTargetFolderCombo(history, &box)); // an empty history leaves the box alone
  // False for an empty history and for a null box alike.
  EXPECT_FALSE(FillTargetFolderCombo(history, nullptr));
  box.addItems({"x", "y"});
  box.setCurrentIndex(1);
  // NewEntry followed by SetFolder also adds the trailing slash.
  for (const char *folder : {"/a", "/b", "/c"})
    history.NewEntry()->SetFolder(folder);
  // Index 5 lies past the last of three entries, which run from 0 to 2.
  history.SetItemIndex(5);
  ASSERT_TRUE(FillTargetFolderCombo(history, &box));
  QStringList items;
  for (int i = 0; i < box.count(); ++i)
    items << box.itemText(i);
  EXPECT_EQ(items, (QStringList{"/a/", "/b/", "/c/"}));
  // No folder is chosen: the box still shows what it showed.
  EXPECT_EQ(box.currentIndex(), -1);
  EXPECT_EQ(box.currentText(), "y");
  history.SetItemIndex(2);
  ASSERT_TRUE(FillTargetFolderCombo(history, &box));
  EXPECT_EQ(box.currentText(), "/c/");
}

TEST_F(VynTargetFolderHistory, RoundTripsThroughTheSettingsFile) {
  for (const char *folder : {"/music/one", "/music/two/", "/音乐/三"})
    history.Add(folder);
  // Saved as "FolderItem3=" with an empty value.
  history.NewEntry(); // an entry without a folder
  history.SetItemIndex(1);
  ASSERT_TRUE(history.SaveHistory(ini));
  // The count is written first, then each item in order, then the index.
  EXPECT_EQ(ZydTest::ReadAll(ini),
            QString("[TargetFolderHistories]\nFolderItemCount=4\nFolderItem0=/music/one/\n"
                    "FolderItem1=/music/two/\nFolderItem2=/音乐/三/\nFolderItem3=\n"
                    "FolderItemIndex=1\n")
                .toUtf8());

  TVynTargetFolderHistoryItem loaded;
  int loadedChanges = 0;
  loaded.OnChange = [&](TVynTargetFolderHistoryItem *) { ++loadedChanges; };
  // Loading fires OnChange once however many entries are read.
  loaded.LoadHistory(ini, "/seed/");
  EXPECT_EQ(loadedChanges, 1);
  ASSERT_EQ(loaded.Count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(loaded.GetEntry(i)->Folder, history.GetEntry(i)->Folder);
  EXPECT_EQ(loaded.ItemIndex, 1);
  // An index past the end gives nullptr.
  EXPECT_EQ(loaded.GetEntry(4), nullptr);

  // A missing key gives an entry without a folder.
  ZydTest::WriteAll(ini, "[TargetFolderHistories]\nFolderItemCount=2\nFolderItem1=/b/\n");
  // Loading replaces the earlier list. FolderItem0 is absent, so entry 0 is empty, and without
  // FolderItemIndex the selection falls to 0.
  loaded.LoadHistory(ini, "/seed/");
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GetEntry(0)->Folder, "");
  EXPECT_EQ(loaded.GetEntry(1)->Folder, "/b/");
  EXPECT_EQ(loaded.ItemIndex, 0);
}

} // namespace
