/*
 * Tests the reference objects that point from lists to songs, files and albums by identifier: the
 * blocks they save after their parent block, how they look their entity up through the manager's
 * groups, and how back references let a destroyed song or album be taken out of the lists that
 * hold it. Albums and artists own references as items, while a reference standing alone keeps its
 * identifier and stops resolving. The last test checks the fixed-size block pool.
 */
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynRefItems.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace ZydTest;

namespace {

using VynRefItemsTest = LibraryTest;

// An album of the Albums group holding references to the given songs.
TVynAlbumItem *AddAlbumWithSongs(TVynMediaManager &manager, qint32 albumId, const QString &name,
                                 std::initializer_list<qint32> songIds) {
  // The album is built against the Albums group but belongs to this pointer until AddAlbum takes
  // it.
  auto album = std::make_unique<TVynAlbumItem>(manager.GetAlbums());
  album->AlbumId = albumId;
  album->SetAlbumName(name);
  for (qint32 songId : songIds) {
    // Each reference is made with the album as its owner; Add then moves it into the album.
    std::unique_ptr<TVynRefSongItem> ref = manager.NewRefSongItem(album.get());
    ref->SetSongId(songId);
    album->Add(ref);
  }
  // The raw pointer is taken before AddAlbum may move the album away; if the group refuses it,
  // album is still set, the function answers null, and the album is destroyed on return.
  TVynAlbumItem *raw = album.get();
  manager.GetAlbums()->AddAlbum(album);
  return album ? nullptr : raw;
}

struct RefBlockCase {
  const char *Name;
  std::function<std::unique_ptr<TVynMediaItemObject>()> Make;
  QByteArray OwnBlock; // after the parent block
};

class VynRefBlockTest : public LibraryTest, public ::testing::WithParamInterface<RefBlockCase> {};

TEST_P(VynRefBlockTest, WritesTheParentBlockFirstAndReadsItBack) {
  // Make builds a reference of one class with its fields set; the expected bytes are an empty
  // parent block followed by the row's own block.
  std::unique_ptr<TVynMediaItemObject> ref = GetParam().Make();
  const QByteArray expected = EmptyItemBlock() + GetParam().OwnBlock;
  ASSERT_EQ(SavedBytes(*ref).toHex(' '), expected.toHex(' '));

  // A fresh object is created by class name through the registry, loaded from the expected bytes
  // and saved again, which must reproduce them exactly.
  std::unique_ptr<TUltraLinkObject> back = CreateUltraObject(ref->ClassName(), nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_TRUE(LoadBytes(*back, expected));
  EXPECT_EQ(SavedBytes(*back).toHex(' '), expected.toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(
    Classes, VynRefBlockTest,
    ::testing::Values(RefBlockCase{"Song",
                                   [] {
                                     auto ref = std::make_unique<TVynRefSongItem>();
                                     // Own block: version 1, then SongId 0x11 as a little-endian
                                     // 32-bit integer.
                                     ref->SetSongId(0x11);
                                     return ref;
                                   },
                                   QByteArray::fromHex("01000000 11000000")},
                      RefBlockCase{"FileKeepsItsReservedInteger",
                                   [] {
                                     auto ref = std::make_unique<TVynRefFileItem>();
                                     // FileId stays 0, and Reserved -2 follows it as feffffff.
                                     ref->Reserved = -2;
                                     return ref;
                                   },
                                   QByteArray::fromHex("01000000 00000000 feffffff")},
                      RefBlockCase{"Album",
                                   [] {
                                     auto ref = std::make_unique<TVynRefAlbumItem>();
                                     // AlbumId 0 needs no album, whereas a nonzero id with no
                                     // album behind it raises, as the raising test shows.
                                     ref->SetAlbumId(0);
                                     return ref;
                                   },
                                   QByteArray::fromHex("01000000 00000000")}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(VynRefItemsTest, FileAndAlbumReferencesKeepTheirIdentifierThroughStorage) {
  TVynRefFileItem file;
  // 0x2a and 0x2b load as FileId 42 and AlbumId 43, and Reserved as 7, with no file or album of
  // those ids present.
  ASSERT_TRUE(
      LoadBytes(file, EmptyItemBlock() + QByteArray::fromHex("01000000 2a000000 07000000")));
  EXPECT_EQ(file.FileId(), 42);
  EXPECT_EQ(file.Reserved, 7);
  TVynRefAlbumItem album;
  ASSERT_TRUE(LoadBytes(album, EmptyItemBlock() + QByteArray::fromHex("01000000 2b000000")));
  EXPECT_EQ(album.AlbumId(), 43);
  TVynRefSongItem unknownVersion;
  // A version 2 song block is accepted but leaves SongId at 0.
  ASSERT_TRUE(LoadBytes(unknownVersion, EmptyItemBlock() + QByteArray::fromHex("02000000")));
  EXPECT_EQ(unknownVersion.SongId(), 0);
}

// A file reference's block of another version than 1 reads neither of its fields; the
// parent block before it is read whatever that version says.
struct FileRefVersionCase {
  const char *Name;
  QByteArray OwnBlock;
  qint32 FileId;
  qint32 Reserved;
};

class VynFileRefVersionTest : public LibraryTest,
                              public ::testing::WithParamInterface<FileRefVersionCase> {};

TEST_P(VynFileRefVersionTest, ReadsItsFieldsFromVersionOneOnly) {
  TVynRefFileItem ref;
  // Preset to 9, so a load that skips the field leaves 9 in place.
  ref.Reserved = 9;
  ASSERT_TRUE(LoadBytes(ref, EmptyItemBlock() + GetParam().OwnBlock));
  EXPECT_EQ(ref.FileId(), GetParam().FileId);
  EXPECT_EQ(ref.Reserved, GetParam().Reserved);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VynFileRefVersionTest,
    ::testing::Values(FileRefVersionCase{"One", QByteArray::fromHex("01000000 2a000000 07000000"),
                                         42, 7},
                      FileRefVersionCase{"Zero", QByteArray::fromHex("00000000"), 0, 9},
                      FileRefVersionCase{"Two", QByteArray::fromHex("02000000"), 0, 9}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(VynRefItemsTest, FileReferenceCopyResolvesItsFileWhereALoadDoesNot) {
  TVynRefFileItem loaded;
  ASSERT_TRUE(
      LoadBytes(loaded, EmptyItemBlock() + QByteArray::fromHex("01000000 2a000000 07000000")));
  TVynRefFileItem copy;
  // The loaded FileId 42 names no file; Assign looks the file up and raises, where LoadBytes above
  // did not.
  EXPECT_THROW(copy.Assign(loaded), EUltraException);
}

TEST_F(VynRefItemsTest, FileReferenceWithoutAFileRaises) {
  TVynRefFileItem ref;
  try {
    // FileId 0 has no file, so the lookup raises with that id in its message.
    ref.GetFileItem();
    FAIL() << "no exception";
  } catch (const EUltraException &e) {
    EXPECT_EQ(e.Message(), "Cannot get TFileItem from FileId : 0");
  }
  // Setting a nonzero id looks the file or album up at once, so 5 and 6, absent here, raise.
  EXPECT_THROW(ref.SetFileId(5), EUltraException);
  try {
    TVynRefAlbumItem album;
    album.SetAlbumId(6);
    FAIL() << "no exception";
  } catch (const EUltraException &e) {
    EXPECT_EQ(e.Message(), "Cannot get TAlbumItem from AlbumId: 6");
  }
}

TEST_F(VynRefItemsTest, FileReferenceAnswersItsFileOnlyWhileTheFilesGroupHoldsIt) {
  TVynAllFileLinks &files = *Manager.GetFiles();
  TVynFileItem *a = AddFileItem(files, "/m/a.mp3", 1);
  TVynFileItem *b = AddFileItem(files, "/m/b.mp3", 1);
  auto first = std::make_unique<TVynRefFileItem>();
  TVynRefFileItem second, toB;
  first->SetFileId(a->FileId);
  second.SetFileId(a->FileId);
  toB.SetFileId(b->FileId);
  EXPECT_EQ(first->GetFileItem(), a);
  EXPECT_EQ(first->GetFileItem(), a);
  EXPECT_EQ(second.GetFileItem(), a);

  // Out of the group, not freed: neither reference answers it; back in, both do.
  std::unique_ptr<TUltraLinkObject> out = files.Extract(files.IndexOf(a));
  EXPECT_THROW(first->GetFileItem(), EUltraException);
  EXPECT_THROW(second.GetFileItem(), EUltraException);
  // Extract gave ownership to out; it is cast back to a file item and re-added, after which both
  // references answer a again.
  std::unique_ptr<TVynFileItem> back(static_cast<TVynFileItem *>(out.release()));
  files.AddFile(back);
  EXPECT_EQ(first->GetFileItem(), a);
  EXPECT_EQ(second.GetFileItem(), a);

  // A file freed is answered by no reference; a reference freed leaves its file to another.
  EXPECT_EQ(toB.GetFileItem(), b);
  // Delete frees b, so toB can no longer answer it.
  files.Delete(files.IndexOf(b));
  EXPECT_THROW(toB.GetFileItem(), EUltraException);
  // Destroying first leaves second answering a, and a's FolderRef then names second.
  first.reset();
  EXPECT_EQ(second.GetFileItem(), a);
  EXPECT_EQ(a->FolderRef(), &second);
}

TEST_F(VynRefItemsTest, MissingEntityAnswersNilUntilItExists) {
  TVynFileItem *file = AddFileItem(*Manager.GetFiles(), "/m/a.mp3", 1);
  file->SongId = 5;
  TVynRefSongItem ref;
  ref.SetSongId(5);
  // File 5's SongId alone resolves nothing, and a repeated lookup still answers null without
  // raising.
  EXPECT_EQ(file->GetSongItem(), nullptr);
  EXPECT_EQ(file->GetSongItem(), nullptr);
  EXPECT_EQ(ref.GetSongItem(), nullptr);

  TVynSongItem *song = AddSongItem(*Manager.GetSongs(), 5, "Song");
  // Once song 5 exists and names this file, the file, the reference and the song all resolve each
  // other.
  song->SetFileId(file->FileId);
  EXPECT_EQ(file->GetSongItem(), song);
  EXPECT_EQ(ref.GetSongItem(), song);
  EXPECT_EQ(song->GetFileItem(), file);
  EXPECT_EQ(song->GetAlbumItem(), nullptr); // AlbumId 0: no lookup at all

  // Unlike TVynRefAlbumItem::SetAlbumId, the song's setter accepts an album not yet present;
  // GetAlbumName answers empty until album 3 is added.
  song->SetAlbumId(3);
  EXPECT_EQ(song->GetAlbumName(), "");
  AddAlbumWithSongs(Manager, 3, "Album", {});
  EXPECT_EQ(song->GetAlbumName(), "Album");
}

TEST_F(VynRefItemsTest, DestroyedSongLeavesEveryAlbumWhileAFieldReferenceWaitsForItsReturn) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  AddSongItem(songs, 1, "One");
  AddSongItem(songs, 2, "Two");
  TVynAlbumItem *first = AddAlbumWithSongs(Manager, 1, "First", {1, 2});
  TVynAlbumItem *second = AddAlbumWithSongs(Manager, 2, "Second", {2});
  TVynRefSongItem field; // as an entry of a playlist holds it
  field.SetSongId(2);
  // Three back references: the ones in both albums plus the field.
  ASSERT_EQ(songs.FindById(2)->BackRefs().Count(), 3);

  // Deleting song 2 removes it from both albums, leaving First with song 1 and Second empty, while
  // the field reference keeps its id and answers null.
  songs.Delete(songs.IndexOf(songs.FindById(2)));
  ASSERT_EQ(first->GetCount(), 1);
  EXPECT_EQ(static_cast<TVynRefSongItem *>(first->Items(0))->SongId(), 1);
  EXPECT_EQ(second->GetCount(), 0);
  EXPECT_EQ(field.SongId(), 2);
  EXPECT_EQ(field.GetSongItem(), nullptr);

  // A new song with id 2 is found by the waiting field, and only the field refers to it.
  TVynSongItem *again = AddSongItem(songs, 2, "Two again");
  EXPECT_EQ(field.GetSongItem(), again);
  EXPECT_EQ(again->BackRefs().Count(), 1);
}

TEST_F(VynRefItemsTest, SongInManyListsLeavesEveryOneOfThem) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  AddSongItem(songs, 1, "One");
  std::vector<TVynAlbumItem *> albums;
  for (qint32 id = 1; id <= 5; ++id)
    albums.push_back(AddAlbumWithSongs(Manager, id, QString("Album %1").arg(id), {1}));
  TVynRefSongItem kept, dropped; // as entries of playlists hold them
  kept.SetSongId(1);
  dropped.SetSongId(1);
  // Setting the id back to 0 removes dropped's back reference, leaving six: five albums and kept.
  dropped.SetSongId(0);
  ASSERT_EQ(songs.FindById(1)->BackRefs().Count(), 6);

  // After the delete every album is empty, while kept still holds id 1.
  songs.Delete(songs.IndexOf(songs.FindById(1)));
  for (TVynAlbumItem *album : albums)
    EXPECT_EQ(album->GetCount(), 0);
  EXPECT_EQ(kept.SongId(), 1);
  EXPECT_EQ(kept.GetSongItem(), nullptr);
}

TEST_F(VynRefItemsTest, DestroyedAlbumLeavesItsArtist) {
  TVynAlbumItem *album = AddAlbumWithSongs(Manager, 4, "Album", {});
  // The artist is not added to the Artists group; only its reference registers with album 4.
  auto artist = std::make_unique<TVynArtistItem>(Manager.GetArtists());
  std::unique_ptr<TVynRefAlbumItem> ref = Manager.NewRefAlbumItem(artist.get(), 4);
  artist->Add(ref);
  ASSERT_EQ(album->BackRefs().Count(), 1);

  TVynAllAlbumLinks &albums = *Manager.GetAlbums();
  // Deleting the album removes the artist's reference to it.
  albums.Delete(albums.IndexOf(album));
  EXPECT_EQ(artist->GetCount(), 0);
}

TEST_F(VynRefItemsTest, ReferenceGivenAnotherIdentifierLooksTheNewEntityUp) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  TVynSongItem *one = AddSongItem(songs, 1, "One");
  TVynSongItem *two = AddSongItem(songs, 2, "Two");
  TVynRefSongItem ref;
  ref.SetSongId(1);
  ASSERT_EQ(ref.GetSongItem(), one);
  // Changing the id moves the back reference from one to two; id 0 drops it and resolves to null.
  ref.SetSongId(2);
  EXPECT_EQ(ref.GetSongItem(), two);
  EXPECT_EQ(one->BackRefs().Count(), 0);
  ref.SetSongId(0);
  EXPECT_EQ(ref.GetSongItem(), nullptr);
  EXPECT_EQ(two->BackRefs().Count(), 0);
}

TEST_F(VynRefItemsTest, LoadedSongReferencesResolveAtOnce) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  TVynSongItem *one = AddSongItem(songs, 1, "One");
  TVynSongItem *two = AddSongItem(songs, 2, "Two");
  // A plain list given the manager, holding references to songs 2, 1 and the absent 9, in that
  // order.
  TVynMediaItemObject list; // any library list
  list.SetMediaManager(&Manager);
  for (qint32 id : {2, 1, 9}) {
    std::unique_ptr<TVynRefSongItem> ref = Manager.NewRefSongItem(&list);
    ref->SetSongId(id);
    list.Add(ref);
  }
  TempDir dir;
  ASSERT_TRUE(list.SaveToFile(dir.File("refs.dat")));
  // Clear destroys the references, so song 1 has no back reference left before loading.
  list.Clear();
  ASSERT_EQ(one->BackRefs().Count(), 0);

  // Loading brings all three back in their saved order, each present song gaining its back
  // reference at once; id 9 loads but resolves to null.
  ASSERT_TRUE(list.LoadFromFile(dir.File("refs.dat")));
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(one->BackRefs().Count(), 1);
  EXPECT_EQ(two->BackRefs().Count(), 1);
  EXPECT_EQ(static_cast<TVynRefSongItem *>(list.Items(0))->GetSongItem(), two);
  EXPECT_EQ(static_cast<TVynRefSongItem *>(list.Items(2))->GetSongItem(), nullptr);
}

TEST_F(VynRefItemsTest, AlbumListsEachSongOnceAndSongsOfOneTitleInSongIdOrder) {
  TVynAllSongLinks &songs = *Manager.GetSongs();
  AddSongItem(songs, 1, "Title");
  // Song 2's title differs from song 1's only in case, and its ArtistId 7 keeps it distinct in the
  // songs group; AddSong takes it, leaving other null.
  auto other = std::make_unique<TVynSongItem>(&songs);
  other->SongId = 2;
  other->Title = "TITLE";
  other->SetArtistId(7); // another key in the group, the same title in an album
  songs.AddSong(other);
  ASSERT_EQ(other, nullptr);

  // References to 2, 1 and 2 again: the repeat is dropped, and the two songs, equal by title, are
  // ordered by SongId.
  TVynAlbumItem *album = AddAlbumWithSongs(Manager, 1, "Album", {2, 1, 2});
  ASSERT_EQ(album->GetCount(), 2);
  EXPECT_EQ(album->GetSongItem(0)->SongId, 1);
  EXPECT_EQ(album->GetSongItem(1)->SongId, 2);
}

TEST_F(VynRefItemsTest, AssignCopiesBetweenReferencesOfOneClassOnly) {
  AddSongItem(*Manager.GetSongs(), 3, "Three");
  TVynRefSongItem source, dest;
  source.SetSongId(3);
  // Assign copies the id and registers dest as a second back reference of song 3.
  dest.Assign(source);
  EXPECT_EQ(dest.SongId(), 3);
  EXPECT_EQ(dest.GetSongItem(), source.GetSongItem());
  EXPECT_EQ(source.GetSongItem()->BackRefs().Count(), 2);

  TVynRefFileItem file;
  try {
    // Assigning between different reference classes raises, in both directions shown.
    file.Assign(source);
    FAIL() << "no exception";
  } catch (const EUltraException &e) {
    EXPECT_EQ(e.Message(), "RefFileItem assign from other class type!");
  }
  TVynRefAlbumItem album;
  EXPECT_THROW(dest.Assign(album), EUltraException);
}

} // namespace

// The blocks the references, songs and files are made in: none overlaps another, over
// more than one slab, and a block given back is the next one taken.
TEST(VynBlockPoolTest, HandsOutSeparateBlocksAndTakesThoseGivenBackFirst) {
  // The block size is a multiple of 8; each of 3000 blocks is filled with the low byte of its
  // index and all are checked afterwards, so any overlap shows as a changed byte.
  TVynBlockPool pool(sizeof(TVynRefSongItem));
  ASSERT_EQ(pool.BlockSize() % 8, 0u);
  std::vector<unsigned char *> blocks;
  for (int i = 0; i < 3000; ++i) {
    blocks.push_back(static_cast<unsigned char *>(pool.Take()));
    std::memset(blocks.back(), i & 0xFF, pool.BlockSize());
  }
  for (int i = 0; i < 3000; ++i)
    for (size_t b = 0; b < pool.BlockSize(); ++b)
      ASSERT_EQ(blocks[i][b], i & 0xFF) << "block " << i << " was overwritten";
  EXPECT_EQ(pool.BlocksInUse(), 3000u);
  // Blocks given back are taken again last in, first out: 1500, then 7.
  pool.Give(blocks[7]);
  pool.Give(blocks[1500]);
  EXPECT_EQ(pool.Take(), blocks[1500]);
  EXPECT_EQ(pool.Take(), blocks[7]);
  for (unsigned char *block : blocks)
    pool.Give(block);
  EXPECT_EQ(pool.BlocksInUse(), 0u);
  // 70 and 72 round up to the same multiple of 8, so both sizes share one pool.
  EXPECT_EQ(&TVynBlockPool::ForSize(70), &TVynBlockPool::ForSize(72));
}
