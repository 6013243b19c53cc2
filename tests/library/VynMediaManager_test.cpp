/*
 * Tests the media manager's library model. They cover the process-wide global slot, which the
 * first live manager takes and which is null once that manager is freed. They also check that
 * items without an owner resolve through the global manager, while items in a manager's own groups
 * resolve through it. Further tests cover groups made lazily on first access, identifiers taken
 * from per-kind counters, catalogue rows, and buttons state copied between an item and a bar.
 */
#include "Components/EasySystem/Core/Application/UltraControlIntf.h"
#include "LibraryTestSupport.h"
#include "library/VynMediaGroups.h"
#include "library/VynMediaManager.h"
#include "library/VynRefItems.h"

#include <gtest/gtest.h>
#include <memory>

using namespace ZydTest;

namespace {

TEST(VynMediaManagerTest, ManagerCreatedAfterTheGlobalOneIsFreedTakesItsPlace) {
  RegisterLibraryClasses();
  ASSERT_EQ(TVynMediaManager::Global(), nullptr);
  {
    TVynMediaManager first;
    EXPECT_EQ(TVynMediaManager::Global(), &first);
    // A second live manager leaves the global slot to the first.
    TVynMediaManager beside;
    EXPECT_EQ(TVynMediaManager::Global(), &first);
    // Song 5 of the first manager disappears with it, so the later lookup of 5 can only find the
    // second's.
    AddSongItem(*first.GetSongs(), 5, "First's");
  }
  EXPECT_EQ(TVynMediaManager::Global(), nullptr);

  TVynMediaManager second;
  EXPECT_EQ(TVynMediaManager::Global(), &second);
  TVynSongItem *song = AddSongItem(*second.GetSongs(), 5, "Second's");
  // Objects without a manager of their own reach the library through the global one.
  TVynRefSongItem ref;
  ref.SetSongId(5);
  EXPECT_EQ(ref.GetSongItem(), song);
  EXPECT_EQ(ref.MediaManager, &second);
  TVynFileItem file;
  file.SongId = 5;
  EXPECT_EQ(file.GetSongItem(), song);
}

// Both managers hold song id 1, and the file resolves to its own manager's song, not the global
// one.
TEST(VynMediaManagerTest, ItemsOfAManagerResolveThroughItWhileAnotherIsGlobal) {
  RegisterLibraryClasses();
  TVynMediaManager global, own;
  ASSERT_EQ(TVynMediaManager::Global(), &global);
  AddSongItem(*global.GetSongs(), 1, "Global's");
  TVynSongItem *song = AddSongItem(*own.GetSongs(), 1, "Own's");
  TVynFileItem *file = AddFileItem(*own.GetFiles(), "/m/a.mp3", 1);
  file->SongId = 1;
  EXPECT_EQ(file->MediaManager, &own);
  EXPECT_EQ(file->GetSongItem(), song);
}

using VynMediaManagerGroupsTest = LibraryTest;

TEST_F(VynMediaManagerGroupsTest, GroupsAreCreatedOnFirstUseOnce) {
  EXPECT_EQ(Manager.GroupCount(), 0);
  TVynAllSongLinks *songs = Manager.GetSongs();
  // A second call returns the same group, so the count stays 1.
  EXPECT_EQ(Manager.GetSongs(), songs);
  EXPECT_EQ(Manager.GroupCount(), 1);
  EXPECT_EQ(songs->MediaManager, &Manager);
  EXPECT_TRUE(songs->Sorted());
  EXPECT_EQ(songs->Tag, 1);
  EXPECT_FALSE(songs->IndexDisabled());
  Manager.GetFiles();
  Manager.GetDirectories();
  Manager.GetAlbums();
  Manager.GetArtists();
  EXPECT_EQ(Manager.GroupCount(), 5);

  // ClearGroups frees every group, and the next access builds a new, empty one.
  Manager.ClearGroups();
  EXPECT_EQ(Manager.GroupCount(), 0);
  EXPECT_EQ(Manager.GetSongs()->GetSongCount(), 0);
}

TEST_F(VynMediaManagerGroupsTest, NewItemsTakeTheNextIdentifierOfTheirKind) {
  Manager.MaxFileId = 41;
  Manager.MaxDirectoryId = 7;
  // Each new file takes MaxFileId + 1 and stores it back, so 41 gives 42, then 43.
  EXPECT_EQ(Manager.GetFiles()->NewFileItem()->FileId, 42);
  EXPECT_EQ(Manager.GetFiles()->NewFileItem()->FileId, 43);
  EXPECT_EQ(Manager.MaxFileId, 43);
  // The caller owns the new folder: it gets the next id (7 + 1 = 8) and knows its parent, but it
  // is not added to that parent.
  std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
  EXPECT_EQ(folder->DirId, 8);
  EXPECT_EQ(folder->Parent, Manager.GetDirectories());
  EXPECT_EQ(Manager.GetDirectories()->GetDirectoryCount(), 0); // not added
}

TEST_F(VynMediaManagerGroupsTest, GroupsListTheirChildrenAsCatalogueRows) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  AddSongItem(songs, 1, "b");
  AddSongItem(songs, 2, "A");
  ASSERT_EQ(songs.GetCatalogCount(), 2);
  // Row 0 holds the song added second (id 2, "A"), and rows outside 0..count-1 give null.
  EXPECT_EQ(songs.GetCatalogItem(0), songs.FindById(2));
  EXPECT_EQ(songs.GetCatalogItem(2), nullptr);
  EXPECT_EQ(songs.GetCatalogItem(-1), nullptr);
}

class RecordingButtonsBar : public IUltraButtonsBarState {
public:
  // Starts at 3 and 4, so a value copied from the bar is distinguishable from the item's -1.
  qint32 Hot = 3, Down = 4;
  int SetDownCalls = 0;
  qint32 HotId() const override { return Hot; }
  void SetHotId(qint32 id) override { Hot = id; }
  qint32 DownId() const override { return Down; }
  void SetDownIndex(qint32 index) override {
    Down = index;
    ++SetDownCalls;
  }
};

TEST(VynMediaItemTest, ButtonsStateTravelsBetweenItemAndBar) {
  TVynMediaItemObject item;
  EXPECT_EQ(item.HotButtonIndex, -1);
  EXPECT_EQ(item.PressedButtonIndex, -1);
  RecordingButtonsBar bar;
  item.SaveButtonsState(bar);
  EXPECT_EQ(item.HotButtonIndex, 3);
  EXPECT_EQ(item.PressedButtonIndex, 4);

  TVynMediaItemObject other;
  // Restoring from a fresh item writes its -1 values into the bar, with a single SetDownIndex
  // call.
  other.RestoreButtonsState(bar);
  EXPECT_EQ(bar.Hot, -1);
  EXPECT_EQ(bar.Down, -1);
  EXPECT_EQ(bar.SetDownCalls, 1);
}

} // namespace
