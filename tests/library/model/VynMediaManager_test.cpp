/*
 * Checks the library's media manager and the objects that reach the library through it. The first
 * manager made while none is global becomes the global one, and a second manager made beside it
 * does not take its place. Items with no manager of their own look up songs through the global
 * manager, while items inside a group look up songs through the manager that owns the group. The
 * group tests show that each group is made once, on first use, and that new items take the next
 * identifier from the manager's counters. The operation tests start each case from a loaded
 * library.
 */
#include "Components/EasySystem/Core/Application/UltraControlIntf.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "library/LibraryTestSupport.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "support/FakeP2PClient.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

using namespace ZydTest;

namespace {

TEST(VynMediaManagerTest, ManagerCreatedAfterTheGlobalOneIsFreedTakesItsPlace) {
  RegisterLibraryClasses();
  // No manager may be alive at the start, so the block below must free first before second can
  // become global.
  ASSERT_EQ(TVynMediaManager::Global(), nullptr);
  {
    TVynMediaManager first;
    EXPECT_EQ(TVynMediaManager::Global(), &first);
    // beside is made while first is global, so Global() still answers first; both are freed at the
    // end of the block.
    TVynMediaManager beside;
    EXPECT_EQ(TVynMediaManager::Global(), &first);
    // This song of identifier 5 is freed with first, so the lookups further down can only find the
    // one added to second.
    AddSongItem(*first.GetSongs(), 5, "First's");
  }
  EXPECT_EQ(TVynMediaManager::Global(), nullptr);

  TVynMediaManager second;
  EXPECT_EQ(TVynMediaManager::Global(), &second);
  TVynSongItem *song = AddSongItem(*second.GetSongs(), 5, "Second's");
  // Objects without a manager of their own reach the library through the global one.
  TVynRefSongItem ref;
  // ref has no manager, so GetSongItem takes song 5 from second, the global manager.
  ref.SetSongId(5);
  EXPECT_EQ(ref.GetSongItem(), song);
  EXPECT_EQ(ref.GetMediaManager(), &second);
  // A loose file item also finds its SongId through the global manager's songs.
  TVynFileItem file;
  file.SongId = 5;
  EXPECT_EQ(file.GetSongItem(), song);
}

// Both managers hold a song 1. file belongs to own's files group, so it must answer own's song
// even though global is the global manager.
TEST(VynMediaManagerTest, ItemsOfAManagerResolveThroughItWhileAnotherIsGlobal) {
  RegisterLibraryClasses();
  TVynMediaManager global, own;
  ASSERT_EQ(TVynMediaManager::Global(), &global);
  AddSongItem(*global.GetSongs(), 1, "Global's");
  TVynSongItem *song = AddSongItem(*own.GetSongs(), 1, "Own's");
  TVynFileItem *file = AddFileItem(*own.GetFiles(), "/m/a.mp3", 1);
  file->SongId = 1;
  EXPECT_EQ(file->GetMediaManager(), &own);
  EXPECT_EQ(file->GetSongItem(), song);
}

using VynMediaManagerGroupsTest = LibraryTest;

TEST_F(VynMediaManagerGroupsTest, GroupsAreCreatedOnFirstUseOnce) {
  // GroupCount counts only groups already made: zero before the first Get, and one after two
  // GetSongs calls that return the same object.
  EXPECT_EQ(Manager.GroupCount(), 0);
  TVynAllSongLinks *songs = Manager.GetSongs();
  EXPECT_EQ(Manager.GetSongs(), songs);
  EXPECT_EQ(Manager.GroupCount(), 1);
  EXPECT_EQ(songs->OwnMediaManager(), &Manager);
  // A new songs group starts sorted, with tag 1 and its index on.
  EXPECT_TRUE(songs->Sorted());
  EXPECT_EQ(songs->Tag(), 1);
  EXPECT_FALSE(songs->IndexDisabled());
  Manager.GetFiles();
  Manager.GetDirectories();
  Manager.GetAlbums();
  Manager.GetArtists();
  EXPECT_EQ(Manager.GroupCount(), 5);

  // ClearGroups frees all five groups, and the next GetSongs makes a fresh, empty one.
  Manager.ClearGroups();
  EXPECT_EQ(Manager.GroupCount(), 0);
  EXPECT_EQ(Manager.GetSongs()->GetSongCount(), 0);
}

TEST_F(VynMediaManagerGroupsTest, NewItemsTakeTheNextIdentifierOfTheirKind) {
  // Each new item takes the counter plus one and stores the new value back. With MaxFileId 41 the
  // files get 42 and 43, and the counter ends at 43.
  Manager.MaxFileId = 41;
  Manager.MaxDirectoryId = 7;
  EXPECT_EQ(Manager.GetFiles()->NewFileItem()->FileId, 42);
  EXPECT_EQ(Manager.GetFiles()->NewFileItem()->FileId, 43);
  EXPECT_EQ(Manager.MaxFileId, 43);
  // NewDirectoryItem only makes the item and sets its Parent to the folders group; nothing is
  // added until AddDirectory.
  std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
  EXPECT_EQ(folder->DirId, 8);
  EXPECT_EQ(folder->Parent, Manager.GetDirectories());
  EXPECT_EQ(Manager.GetDirectories()->GetDirectoryCount(), 0); // not added
}

TEST_F(VynMediaManagerGroupsTest, GroupsListTheirChildrenAsCatalogueRows) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  AddSongItem(songs, 1, "b");
  AddSongItem(songs, 2, "A");
  // Catalogue rows follow the group's order, so "A" (id 2) is row 0. Rows outside 0 to count-1
  // answer null.
  ASSERT_EQ(songs.GetCatalogCount(), 2);
  EXPECT_EQ(songs.GetCatalogItem(0), songs.FindById(2));
  EXPECT_EQ(songs.GetCatalogItem(2), nullptr);
  EXPECT_EQ(songs.GetCatalogItem(-1), nullptr);
}

// Records what an item writes to a buttons bar. It starts with hot 3 and down 4 and counts the
// SetDownIndex calls.
class RecordingButtonsBar : public IUltraButtonsBarState {
public:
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
  EXPECT_EQ(item.HotButtonIndex(), -1);
  EXPECT_EQ(item.PressedButtonIndex(), -1);
  RecordingButtonsBar bar;
  // SaveButtonsState copies the bar's hot and down values (3 and 4) into the item.
  item.SaveButtonsState(bar);
  EXPECT_EQ(item.HotButtonIndex(), 3);
  EXPECT_EQ(item.PressedButtonIndex(), 4);

  TVynMediaItemObject other;
  // RestoreButtonsState writes a fresh item's -1 and -1 back to the bar and sets the down index in
  // a single call.
  other.RestoreButtonsState(bar);
  EXPECT_EQ(bar.Hot, -1);
  EXPECT_EQ(bar.Down, -1);
  EXPECT_EQ(bar.SetDownCalls, 1);
}

// ---- library-wide operations ----

using ZydTest::FakeP2PClient;

class VynMediaManagerOpsTest : public LibraryTest {
protected:
  void SetUp() override { Manager.LoadAll(); }
  // VynP2PClient is shared, so it is reset here to keep a fake set by one test from reaching the
  // next.
  void TearDown() override { VynP2PClient.reset(); }

  // Adds a song with identifier id, title "Song <id>" and file id 100 + id, then sets its media
  // type.
  TVynSongItem *MediaSong(qint32 id, TVynMediaClassifiedType type) {
    TVynSongItem *song = AddSong(Manager, {id, QString("Song %1").arg(id), 100 + id});
    song->MediaType = type;
    return song;
  }
};

TEST_F(VynMediaManagerOpsTest, ExtraMediaGroupHoldsASongOfItsKindOnce) {
  // Each row links a media type to the show type used for removal and to the extra group the song
  // lands in.
  const std::tuple<TVynMediaClassifiedType, TVynMediaGroupType, TVynExtendMediaGroupId> kinds[] = {
      {mctVideo, lstMyVideos, emgMyVideos},
      {mctAccompaniment, lstMyAccompaniments, emgMyAccompaniments},
      {mctMyCreatedSongs, lstMyCreatedSongs, emgMyCreatedSongs}};
  TVynSongItem *audio = MediaSong(1, mctAudio);
  // Audio songs and null are refused. Adding the same song of a media kind twice answers true both
  // times but leaves a single entry.
  EXPECT_FALSE(Manager.AddToMediaGroup(audio));
  EXPECT_FALSE(Manager.AddToMediaGroup(nullptr));
  qint32 id = 10;
  for (auto [type, showType, groupId] : kinds) {
    TVynSongItem *song = MediaSong(++id, type);
    TVynMediaStandardItem &group = *Manager.FindMediaGroup(groupId);
    EXPECT_TRUE(Manager.AddToMediaGroup(song));
    EXPECT_TRUE(Manager.AddToMediaGroup(song));
    ASSERT_EQ(group.Count(), 1);
    EXPECT_EQ(group.GetEntry(0)->GetSongItem(), song);

    // Removal answers false for a show type with no media group and for null, but answers true
    // when the song simply is not in the group.
    EXPECT_FALSE(Manager.RemoveFromMediaGroup(lstFolders, song));
    EXPECT_FALSE(Manager.RemoveFromMediaGroup(showType, nullptr));
    EXPECT_TRUE(Manager.RemoveFromMediaGroup(showType, audio)); // not in the group
    EXPECT_EQ(group.Count(), 1);
    EXPECT_TRUE(Manager.RemoveFromMediaGroup(showType, song));
    EXPECT_EQ(group.Count(), 0);
  }
}

TEST_F(VynMediaManagerOpsTest, SongTheP2PClientWillNotReleaseStaysInItsGroup) {
  auto client = std::make_shared<FakeP2PClient>();
  VynP2PClient = client;
  TVynSongItem *shared = MediaSong(1, mctVideo);
  shared->HasExtendedInfo = true;
  shared->GetExtendedInfo()->TaskKey = "task-1";
  TVynSongItem *plain = MediaSong(2, mctVideo);
  for (TVynSongItem *song : {shared, plain})
    Manager.AddToMediaGroup(song);
  TVynMediaStandardItem &videos = *Manager.FindMediaGroup(emgMyVideos);

  // The song has a task key, so removing it first passes the key to the P2P client. A negative
  // answer (-5) throws, and the song stays at index 0.
  client->Answer = -5;
  EXPECT_THROW(Manager.RemoveFromMediaGroup(lstMyVideos, shared), EUltraException);
  EXPECT_EQ(videos.IndexOfSong(shared), 0);
  EXPECT_TRUE(Manager.RemoveFromMediaGroup(lstMyVideos, plain)); // no record: not handed over
  EXPECT_EQ(client->Received, QStringList{"task-1"});

  // With answer 0 the same key is passed again and the song leaves the group.
  client->Answer = 0;
  EXPECT_TRUE(Manager.RemoveFromMediaGroup(lstMyVideos, shared));
  EXPECT_EQ(videos.Count(), 0);
  EXPECT_EQ(client->Received, (QStringList{"task-1", "task-1"}));
}

TEST_F(VynMediaManagerOpsTest, HabitsOfAnArtistWithTwoAlbumsAllGo) {
  // Sets up artist 1 with albums 10 (songs 1, 2) and 11 (song 3), and artist 2 with album 12 (song
  // 4). The songs then go into favourites, recent plays and top hits, and both artists go into top
  // artists.
  auto artist = [&](qint32 id, const QString &name) {
    std::unique_ptr<TVynArtistItem> item = Manager.NewArtistItem(id);
    item->SetArtistName(name);
    Manager.GetArtists()->AddArtist(item);
  };
  auto album = [&](qint32 id, qint32 artistId, const QString &name,
                   std::initializer_list<qint32> songIds) {
    std::unique_ptr<TVynAlbumItem> item = Manager.GetAlbums()->NewAlbumItem(id);
    item->ArtistId = artistId;
    item->SetAlbumName(name);
    for (qint32 songId : songIds) {
      std::unique_ptr<TVynRefSongItem> ref = item->NewSongRef();
      ref->SetSongId(songId);
      item->AddSongRef(ref);
    }
    Manager.GetAlbums()->AddAlbum(item);
    TVynArtistItem *owner = Manager.GetArtists()->FindById(artistId);
    std::unique_ptr<TVynRefAlbumItem> ref = owner->NewAlbumRef();
    ref->SetAlbumId(id);
    owner->AddAlbumRef(ref);
  };
  for (qint32 id : {1, 2, 3, 4})
    AddSong(Manager, {id, QString("Song %1").arg(id), 100 + id});
  artist(1, "Band");
  artist(2, "Other");
  album(10, 1, "One", {1, 2});
  album(11, 1, "Two", {3});
  album(12, 2, "Three", {4});

  TVynAllMyHabitsLinks &habits = *Manager.GetMyHabits();
  for (qint32 id : {1, 3, 4}) {
    auto entry = habits.MyFavoriteSongs()->NewEntry();
    entry->SongItem().SetSongId(id);
    habits.MyFavoriteSongs()->AddFavorite(entry);
  }
  for (qint32 id : {2, 3, 4}) {
    auto entry = Manager.NewRecentlyPlayedSongItem();
    entry->SongItem().SetSongId(id);
    habits.RecentlyPlayedSongs()->AddPlayed(entry);
  }
  for (qint32 id : {1, 2, 4}) {
    auto entry = Manager.NewTopHitsSongItem();
    entry->SongItem().SetSongId(id);
    habits.TopHitsSongs()->AddHit(entry);
  }
  for (auto [id, name] : {std::pair{1, "Band"}, {2, "Other"}}) {
    auto entry = Manager.NewTopHitsArtistItem();
    entry->ArtistId = id;
    entry->Title = name;
    habits.TopHitsArtists()->AddHit(entry);
  }
  // Three song lists of three entries each, plus two artist entries, make 11.
  ASSERT_EQ(habits.SongCount(), 11);

  // Identifier 99 matches nothing, so none of the four removals changes the count.
  Manager.RemoveArtistHabits(99);
  Manager.RemoveSongHabits(99);
  Manager.RemoveAlbumHabits(99);
  Manager.RemoveDirectoryHabits(99);
  EXPECT_EQ(habits.SongCount(), 11);

  // Artist 1's habits cover songs 1, 2 and 3 through both of its albums. After the removal, song 4
  // is left in each of the three song lists and only artist 2 is left among top artists.
  Manager.RemoveArtistHabits(1);
  for (int list = 0; list < 3; ++list) {
    ASSERT_EQ(habits.GetHabitList(list)->Count(), 1) << list;
    EXPECT_EQ(habits.GetHabitList(list)->GetHabitItem(0)->SongItem().SongId(), 4) << list;
  }
  ASSERT_EQ(habits.TopHitsArtists()->Count(), 1);
  EXPECT_EQ(habits.TopHitsArtists()->GetEntry(0)->ArtistId, 2);

  // A folder's habits: by the files it lists.
  std::unique_ptr<TVynDirectoryItem> folder = Manager.NewDirectoryItem();
  folder->SetDirectory("/m");
  auto file = std::make_unique<TVynFileItem>(Manager.GetFiles());
  // File id 104 is the one song 4 was added with, so the folder's ref ties song 4 to the folder.
  file->FileId = 104;
  file->SetFileName("/m/4.mp3");
  Manager.GetFiles()->AddFile(file);
  std::unique_ptr<TVynRefFileItem> ref = folder->NewFileRef();
  ref->SetFileId(104);
  folder->AddFileRef(ref);
  const qint32 dirId = folder->DirId;
  Manager.GetDirectories()->AddDirectory(folder);
  // Song 4 reaches the folder only through file 104, so all three of its remaining entries go.
  Manager.RemoveDirectoryHabits(dirId);
  EXPECT_EQ(habits.SongCount(), 1); // the top artist stays
}

TEST_F(VynMediaManagerOpsTest, SavedAlbumCoverReadsBackAsTheSamePicture) {
  // The cover path is the user data folder, then AlbumCovers, then the album id padded to eight
  // digits: 7 gives AlbumCover00000007.bmp.
  EXPECT_EQ(TVynMediaManager::GetAlbumCoverFileName(7),
            UserDataPath + "AlbumCovers/AlbumCover00000007.bmp");
  std::unique_ptr<TVynAlbumItem> album = Manager.GetAlbums()->NewAlbumItem(7);
  // An old cover name and a first validity check are set up so the test can show that the save
  // resets both.
  album->SetCoverFileName("old.bmp");
  album->IsCoverValid();
  QImage picture(3, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      picture.setPixel(x, y, qRgb(40 * x, 100 * y, 7));

  // A null album is refused. Saving a real album writes a BMP to its cover path, clears the stored
  // name and the checked flag, and the picture reads back pixel for pixel in RGB32.
  EXPECT_FALSE(Manager.SaveAlbumCover(nullptr, picture));
  ASSERT_TRUE(Manager.SaveAlbumCover(album.get(), picture));
  EXPECT_EQ(album->CoverFileName(), "");
  EXPECT_FALSE(album->CoverChecked);
  EXPECT_TRUE(album->IsCoverValid());
  const QString path = TVynMediaManager::GetAlbumCoverFileName(7);
  EXPECT_TRUE(ReadAll(path).startsWith("BM"));
  EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), picture);

  // Deleting by album id removes the cover file from disk.
  Manager.DeleteAlbumCover(7);
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(VynMediaManagerOpsTest, SongsAreFoundByTheExactPathOfTheirFile) {
  TVynFileItem *file = AddFileItem(*Manager.GetFiles(), "/m/Track.flac", 1);
  // Songs 9 and 8 share one file, and the file's SongId decides which one the path lookup answers.
  // The path must match exactly, so "/m/track.flac" finds nothing.
  AddSong(Manager, {9, "Second Track", file->FileId});
  AddSong(Manager, {8, "First Track", file->FileId}); // one file, two tracks
  file->SongId = 8;
  EXPECT_EQ(Manager.FindSongByFileName("/m/Track.flac"), Manager.GetSongs()->FindById(8));
  EXPECT_EQ(Manager.FindSongByFileName("/m/track.flac"), nullptr);
  EXPECT_EQ(Manager.FindSongByFileName(""), nullptr);
  QList<qint32> ids{1};
  // GetSongIdsOfFile appends to the list without clearing it: the 1 already there stays first,
  // followed by 8 and 9.
  Manager.GetSongIdsOfFile(file->FileId, ids);
  EXPECT_EQ(ids, (QList<qint32>{1, 8, 9}));
  EXPECT_EQ(Manager.GetFirstSongIdOfFile(file->FileId), 8);
  // A file with no songs, such as 77, answers 0.
  EXPECT_EQ(Manager.GetFirstSongIdOfFile(77), 0);
}

} // namespace
