/*
 * Checks that each persistent library class is registered under its class name and that a filled
 * object survives a save and load unchanged, then checks the extra media group built on
 * TVynMediaStandardItem. Each class case creates the object by name, saves it empty, lets its
 * filler set some value and saves again. It then loads those bytes into a second object made by
 * name and saves that one, expecting identical bytes. The media group fixture binds a group to a
 * manager holding three songs, so entries resolve their song references to those songs.
 */
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

struct ClassCase {
  const char *Name;
  // Gives a new object of the class something to store.
  std::function<void(TUltraLinkObject &, TVynMediaManager &)> Fill;
};

// A filler for objects of T.
template <class T> auto Fill(std::function<void(T &, TVynMediaManager &)> fill) {
  return [fill](TUltraLinkObject &object, TVynMediaManager &manager) {
    // The object comes in as the base type; the reference dynamic_cast throws std::bad_cast if a
    // case pairs a filler with the wrong class, which fails that case.
    fill(dynamic_cast<T &>(object), manager);
  };
}

// A filler that adds one child of that class.
auto FillWithChild(const char *childClass) {
  return [childClass](TUltraLinkObject &object, TVynMediaManager &) {
    // The child is made by class name through the parent, so the name must be one that parent can
    // create.
    std::unique_ptr<TUltraLinkObject> child = object.CreateItemByClassName(childClass);
    object.Add(child);
  };
}

// A single fixed time is shared by every filler that stores a time.
const QDateTime When(QDate(2023, 4, 5), QTime(6, 7, 8, 9));

class VynLibraryClassesTest : public LibraryTest,
                              public ::testing::WithParamInterface<ClassCase> {};

TEST_P(VynLibraryClassesTest, IsRegisteredUnderItsNameAndRoundTrips) {
  const QString name = GetParam().Name;
  // No parent is given, so the object stands alone; a null result means the name is not
  // registered.
  std::unique_ptr<TUltraLinkObject> object = CreateUltraObject(name, nullptr);
  ASSERT_NE(object, nullptr) << "not registered";
  EXPECT_EQ(object->ClassName(), name);
  EXPECT_EQ(object->Parent, nullptr);

  // The empty image is kept only to show that the filler changed what is stored.
  const QByteArray empty = SavedBytes(*object);
  GetParam().Fill(*object, Manager);
  const QByteArray stored = SavedBytes(*object);
  EXPECT_NE(stored, empty) << "the filler stored nothing";

  std::unique_ptr<TUltraLinkObject> back = CreateUltraObject(name, nullptr);
  ASSERT_TRUE(LoadBytes(*back, stored));
  // Saving the loaded copy must give back the exact bytes, so every field that is written is also
  // read.
  EXPECT_EQ(SavedBytes(*back).toHex(' '), stored.toHex(' '));
}

// Every persistent class of the library, in the order of registration.
INSTANTIATE_TEST_SUITE_P(
    Listed, VynLibraryClassesTest,
    ::testing::Values(
        ClassCase{"TVynFileItem", Fill<TVynFileItem>([](TVynFileItem &file, auto &) {
                    file.SetFileName("/m/a.mp3");
                  })},
        ClassCase{"TVynDirectoryItem",
                  Fill<TVynDirectoryItem>([](TVynDirectoryItem &folder, auto &) {
                    folder.SetDirectory("/m");
                  })},
        ClassCase{"TVynSongItem", Fill<TVynSongItem>([](TVynSongItem &song, auto &) {
                    song.Title = "Song";
                    song.OnlineData->DownloadTime = When;
                  })},
        ClassCase{"TVynSongOnlineData",
                  Fill<TVynSongOnlineData>([](TVynSongOnlineData &data, auto &) {
                    data.DownloadUrl = "http://example.org/a.mp3";
                    data.DownloadMode = odsmDownload;
                  })},
        ClassCase{"TVynAlbumItem", Fill<TVynAlbumItem>([](TVynAlbumItem &album, auto &) {
                    album.SetAlbumName("Album");
                  })},
        ClassCase{"TVynArtistItem", Fill<TVynArtistItem>([](TVynArtistItem &artist, auto &) {
                    artist.SetArtistName("Artist");
                  })},
        ClassCase{"TVynMyFavoriteSongItem",
                  Fill<TVynMyFavoriteSongItem>([](TVynMyFavoriteSongItem &entry, auto &) {
                    entry.SongItem().SetSongId(5);
                  })},
        ClassCase{"TVynMyFavoriteSongsItem", FillWithChild("TVynMyFavoriteSongItem")},
        ClassCase{"TVynRecentlyPlayedSongItem",
                  Fill<TVynRecentlyPlayedSongItem>([](TVynRecentlyPlayedSongItem &entry, auto &) {
                    entry.LastPlayTime = When;
                  })},
        ClassCase{"TVynRecentlyPlayedSongsItem",
                  Fill<TVynRecentlyPlayedSongsItem>([](TVynRecentlyPlayedSongsItem &list, auto &) {
                    list.SetMaxCount(8);
                  })},
        ClassCase{"TVynTopHitsSongItem",
                  Fill<TVynTopHitsSongItem>([](TVynTopHitsSongItem &entry, auto &) {
                    entry.HitCount = 3;
                  })},
        ClassCase{"TVynTopHitsSongsItem",
                  Fill<TVynTopHitsSongsItem>([](TVynTopHitsSongsItem &list, auto &) {
                    list.SetRealCount(30);
                  })},
        ClassCase{"TVynTopHitsArtistItem",
                  Fill<TVynTopHitsArtistItem>([](TVynTopHitsArtistItem &entry, auto &) {
                    entry.ArtistId = 4;
                    entry.Title = "Band";
                  })},
        ClassCase{"TVynTopHitsArtistsItem", FillWithChild("TVynTopHitsArtistItem")},
        ClassCase{"TVynPlaylistItem", Fill<TVynPlaylistItem>([](TVynPlaylistItem &entry, auto &) {
                    entry.SongItem().SetSongId(6);
                  })},
        ClassCase{"TVynPlaylistItems", Fill<TVynPlaylistItems>([](TVynPlaylistItems &list, auto &) {
                    list.SetTitle("List");
                  })},
        ClassCase{"TVynMyDownloadedSongItem",
                  Fill<TVynMyDownloadedSongItem>([](TVynMyDownloadedSongItem &entry, auto &) {
                    entry.DownloadTime = When;
                  })},
        ClassCase{"TVynMyDownloadedSongsItems", FillWithChild("TVynMyDownloadedSongItem")},
        ClassCase{"TVynAllGenresLinks", FillWithChild("TVynGenreItems")},
        ClassCase{"TVynGenreItems", Fill<TVynGenreItems>([](TVynGenreItems &genre, auto &) {
                    genre.SetTitle("Rock");
                  })},
        ClassCase{"TVynRefSongItem",
                  Fill<TVynRefSongItem>([](TVynRefSongItem &ref, auto &) { ref.SetSongId(8); })},
        ClassCase{"TVynRefFileItem",
                  Fill<TVynRefFileItem>([](TVynRefFileItem &ref, auto &) { ref.Reserved = 3; })},
        ClassCase{"TVynRefAlbumItem",
                  Fill<TVynRefAlbumItem>([](TVynRefAlbumItem &ref, TVynMediaManager &manager) {
                    // The album with id 9 is put into the manager's albums before the reference is
                    // pointed at it.
                    std::unique_ptr<TVynAlbumItem> album = manager.GetAlbums()->NewAlbumItem(9);
                    manager.GetAlbums()->AddAlbum(album);
                    ref.SetAlbumId(9);
                  })},
        ClassCase{"TVynCombineAlbumItem",
                  Fill<TVynCombineAlbumItem>([](TVynCombineAlbumItem &item, auto &) {
                    item.SetAlbumName("Best Of");
                  })},
        ClassCase{"TVynAllCombineAlbumLinks", FillWithChild("TVynCombineAlbumItem")},
        ClassCase{"TVynMySearchHistoryItems",
                  Fill<TVynMySearchHistoryItems>([](TVynMySearchHistoryItems &list, auto &) {
                    list.SetMaxCount(12);
                  })},
        ClassCase{"TVynMySearchHistoryItem",
                  Fill<TVynMySearchHistoryItem>([](TVynMySearchHistoryItem &entry, auto &) {
                    entry.KeyText = "query";
                    entry.SongCount = 4;
                  })},
        ClassCase{"TVynMediaStandardItem",
                  Fill<TVynMediaStandardItem>([](TVynMediaStandardItem &group, auto &) {
                    group.GroupName = "MyVideo";
                    // An entry is itself a TVynMediaStandardItem, as the entry images in the
                    // round-trip test show, holding a song reference.
                    group.AddNewEntry()->RefSongItem().SetSongId(3);
                  })}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- extra media groups ----

class VynMediaStandardItemTest : public LibraryTest {
protected:
  VynMediaStandardItemTest() {
    for (qint32 id : {1, 2, 3})
      AddSong(Manager, {id, QString("Song %1").arg(id), 10 + id});
    // The group needs the manager so its entries can resolve song ids to the songs added above.
    Group.SetMediaManager(&Manager);
    Group.GroupId = emgMyVideos;
    Group.GroupName = "MyVideo";
    Group.GroupTitle = "My Video";
  }
  TVynSongItem *Song(qint32 id) { return Manager.GetSongs()->FindById(id); }
  void AddEntries(std::initializer_list<qint32> songIds) {
    for (qint32 id : songIds)
      Group.AddNewEntry()->SetSongItem(Song(id));
  }
  std::vector<TVynSongItem *> Songs(TVynMediaStandardItem &group) {
    std::vector<TVynSongItem *> songs;
    for (int i = 0; i < group.Count(); ++i)
      songs.push_back(group.GetEntry(i)->GetSongItem());
    return songs;
  }

  TVynMediaStandardItem Group;
};

TEST_F(VynMediaStandardItemTest, GroupRoundTripsWithItsEntriesInOrderAndResolved) {
  AddEntries({3, 1});
  // An entry: version, its reference, empty group fields, its own (empty) child list.
  auto entry = [](qint32 songId, qint32 itemId) {
    // Each entry is written with its class name, its version, an empty item block, its song
    // reference, empty group fields and its own item block; itemId runs 1, 2 in order of adding.
    return Str("TVynMediaStandardItem") + I32(1) + EmptyItemBlock() + I32(1) + I32(songId) +
           Str("") + Str("") + EmptyItemBlock(true, itemId);
  };
  // Entries keep the order they were added, 3 then 1, rather than being sorted by song id as genre
  // references are.
  const QByteArray expected = I32(1) + EmptyItemBlock() + I32(1) + I32(0) + Str("MyVideo") +
                              Str("My Video") + I32(1) + I32(0) + I32(2) + I32(2) + entry(3, 1) +
                              entry(1, 2) + I32(1) + I32(1);
  ASSERT_EQ(SavedBytes(Group).toHex(' '), expected.toHex(' '));

  TVynMediaStandardItem back;
  back.SetMediaManager(&Manager);
  back.GroupId = emgMyAccompaniments; // not stored: what the manager set stays
  ASSERT_TRUE(LoadBytes(back, expected));
  EXPECT_EQ(back.GroupId, emgMyAccompaniments);
  EXPECT_EQ(back.GroupName, "MyVideo");
  EXPECT_EQ(back.GroupTitle, "My Video");
  // The group itself holds no song; only its entries do.
  EXPECT_EQ(back.GetSongItem(), nullptr);
  // Loaded entries resolve through the manager to the same song objects, in stored order.
  EXPECT_EQ(Songs(back), (std::vector<TVynSongItem *>{Song(3), Song(1)}));
}

TEST_F(VynMediaStandardItemTest, RemoveSongOfASongHeldTwiceRemovesTheFirstEntryOnly) {
  // Song 1 is held at indexes 0 and 2, and the lookup answers the first.
  AddEntries({1, 2, 1, 3});
  EXPECT_EQ(Group.IndexOfSong(Song(1)), 0);
  // Only the first entry holding song 1 goes; the one that stood at 2 moves to 1.
  EXPECT_TRUE(Group.RemoveSong(Song(1)));
  EXPECT_EQ(Songs(Group), (std::vector<TVynSongItem *>{Song(2), Song(1), Song(3)}));
  // Null and a song the group does not hold both answer false and remove nothing.
  EXPECT_FALSE(Group.RemoveSong(nullptr));
  TVynSongItem outside;
  EXPECT_FALSE(Group.RemoveSong(&outside));
  EXPECT_EQ(Group.IndexOfSong(nullptr), -1);
  // Three entries remain, so index 3 is out of range and answers nullptr.
  EXPECT_EQ(Group.GetEntry(3), nullptr);
}

TEST_F(VynMediaStandardItemTest, SetSongItemWithNoneOrTheCurrentSongChangesNothing) {
  TVynMediaStandardItem *entry = Group.AddNewEntry();
  entry->SetSongItem(Song(2));
  EXPECT_EQ(entry->RefSongItem().SongId(), 2);
  // Passing nullptr leaves the reference as it was rather than clearing it.
  entry->SetSongItem(nullptr);
  // Setting the song already held keeps the same id and still resolves to that song.
  entry->SetSongItem(Song(2));
  EXPECT_EQ(entry->RefSongItem().SongId(), 2);
  EXPECT_EQ(entry->GetSongItem(), Song(2));
}

} // namespace
