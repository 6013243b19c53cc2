/*
 * Checks how a list of search link groups is written and read: byte for byte against a stream
 * built by hand, through a save and a load, with a group of an unknown version, with a wrong class
 * in a child's place, and through Assign. A group writes its version, then its own search record,
 * then the inherited item block, in which each child follows its class name. The list itself is a
 * group whose record stays empty. Helpers build the expected bytes from little-endian integers and
 * length-prefixed UTF-8 strings.
 */
#include "online/OnlineClasses.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "support/TestEnvironment.h"

#include <QtEndian>
#include <gtest/gtest.h>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Stored primitives, little-endian as the stream writes them.
QByteArray Int(qint32 value) {
  // Converted to little-endian before the bytes are copied out, so 1 is written as 01 00 00 00 on
  // any host.
  const qint32 le = qToLittleEndian(value);
  return QByteArray(reinterpret_cast<const char *>(&le), sizeof le);
}
QByteArray Str(const QByteArray &utf8) {
  // The length in bytes of the UTF-8 text, then the bytes themselves, with no terminator.
  return Int(qint32(utf8.size())) + utf8;
}
// The inherited TUltraItemObject block: container version, ItemId, LastId, child count, the
// children, then module version and IndexDisabled.
QByteArray ItemBlock(qint32 itemId, qint32 lastId, qint32 count, const QByteArray &children) {
  // Container version, module version and IndexDisabled are all written as 1 here.
  return Int(1) + Int(itemId) + Int(lastId) + Int(count) + children + Int(1) + Int(1);
}

class VynSongSearchLinkGroupsTest : public ::testing::Test {
protected:
  // Registers the online classes once for the whole suite, before any file is loaded.
  static void SetUpTestSuite() { RegisterOnlineClasses(); }

  // The record's own block, as it writes it alone.
  QByteArray RecordBytes(const TVynOnlineSongLinkDataItem &record) {
    // Saved through a copy so the caller's record is left as it was; the bytes are spliced into
    // expected streams.
    TVynOnlineSongLinkDataItem copy;
    copy.Assign(record);
    EXPECT_TRUE(copy.SaveToFile(dir_.File("record.dat")));
    return ReadAll(dir_.File("record.dat"));
  }
  // Fills a group's record as the search leaves it.
  static void Fill(TVynSongSearchSongLinksGroupItem &group, const QString &title, qint64 size,
                   TVynSongType type, const QString &url) {
    TVynOnlineSongLinkDataItem &data = *group.LinkData();
    data.SongTitle = title;
    data.ArtistTitle = title + " artist";
    data.ConnectState = lcsSuccess;
    data.SongFileSize = size;
    data.AddUrl(url, "", 0, 120);
    data.SongType = type;
    data.SearchKeyText = title;
  }
  TempDir dir_;
};

TEST_F(VynSongSearchLinkGroupsTest, ListBlockHoldsItsEmptyRecordThenTheGroups) {
  TVynSongSearchSongLinksGroupItem list;
  Fill(*list.AddNewItem(), "Song", 3'000'000, mafWMA, "http://music.example/a.wma");
  ASSERT_TRUE(list.SaveToFile(dir_.File("groups.dat")));

  // One group: version 1, its record, then an item block with ItemId 1, LastId 0 and no children.
  const QByteArray group =
      Int(1) + RecordBytes(*list.GetItem(0)->LinkData()) + ItemBlock(1, 0, 0, QByteArray());
  // The list: version 1, an empty record, then ItemId 0, LastId 1 and one child, the group, after
  // its class name.
  const QByteArray expected = Int(1) + RecordBytes(TVynOnlineSongLinkDataItem()) +
                              ItemBlock(0, 1, 1, Str("TVynSongSearchSongLinksGroupItem") + group);
  // Compared as spaced hex so that a mismatch prints readable bytes.
  EXPECT_EQ(ReadAll(dir_.File("groups.dat")).toHex(' '), expected.toHex(' '));
}

TEST_F(VynSongSearchLinkGroupsTest, RoundTripThroughAFile) {
  TVynSongSearchSongLinksGroupItem list;
  Fill(*list.AddNewItem(), "First", 3'000'000, mafMP3, "http://a.example/1.mp3");
  Fill(*list.AddNewItem(), "Second", 2'500'000, mafWMA, "http://b.example/2.wma");
  list.GetItem(1)->LinkData()->AddUrl("http://c.example/2.wma", "", 0, 80);
  ASSERT_TRUE(list.SaveToFile(dir_.File("groups.dat")));

  TVynSongSearchSongLinksGroupItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir_.File("groups.dat")));
  ASSERT_EQ(loaded.Count(), 2);
  // Fill never touches the list's own record, so it loads empty.
  EXPECT_EQ(loaded.LinkData()->SongTitle, "");
  const TVynOnlineSongLinkDataItem *first = loaded.GetItem(0)->LinkData();
  EXPECT_EQ(first->SongTitle, "First");
  EXPECT_EQ(first->ArtistTitle, "First artist");
  EXPECT_EQ(first->SongFileSize, 3'000'000);
  EXPECT_EQ(first->SongType, mafMP3);
  EXPECT_EQ(first->ConnectState, lcsSuccess);
  ASSERT_EQ(first->SongUrls()->Count(), 1);
  EXPECT_EQ(first->SongUrls()->GetItem(0)->Url, "http://a.example/1.mp3");
  const TVynOnlineSongLinkDataItem *second = loaded.GetItem(1)->LinkData();
  EXPECT_EQ(second->SongTitle, "Second");
  EXPECT_EQ(second->SongType, mafWMA);
  ASSERT_EQ(second->SongUrls()->Count(), 2);
  EXPECT_EQ(second->SongUrls()->GetItem(0)->Url, "http://b.example/2.wma");
  EXPECT_EQ(second->SongUrls()->GetItem(1)->Url, "http://c.example/2.wma");
  // Out-of-range indexes, above or below, give nullptr.
  EXPECT_EQ(loaded.GetItem(2), nullptr);
  EXPECT_EQ(loaded.GetItem(-1), nullptr);
}

TEST_F(VynSongSearchLinkGroupsTest, OtherVersionsAndOtherClassesInTheFile) {
  // A group of an unknown version holds no record: its base part follows at once.
  const QByteArray unknownVersion =
      Int(7) + ItemBlock(0, 1, 1,
                         Str("TVynSongSearchSongLinksGroupItem") + Int(9) +
                             ItemBlock(1, 0, 0, QByteArray()));
  ASSERT_TRUE(WriteAll(dir_.File("v7.dat"), unknownVersion));
  TVynSongSearchSongLinksGroupItem list;
  // The list uses version 7 and the group version 9; the load still succeeds, with one group whose
  // title is empty.
  ASSERT_TRUE(list.LoadFromFile(dir_.File("v7.dat")));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->LinkData()->SongTitle, "");

  // A search record where a group belongs stops the load as damage.
  const QByteArray wrongClass =
      Int(1) + RecordBytes(TVynOnlineSongLinkDataItem()) +
      ItemBlock(0, 1, 1,
                Str("TVynOnlineSongLinkDataItem") + RecordBytes(TVynOnlineSongLinkDataItem()));
  ASSERT_TRUE(WriteAll(dir_.File("wrong.dat"), wrongClass));
  TVynSongSearchSongLinksGroupItem damaged;
  // The load fails and leaves no group behind, not even a partial one.
  EXPECT_FALSE(damaged.LoadFromFile(dir_.File("wrong.dat")));
  EXPECT_EQ(damaged.Count(), 0);
}

TEST_F(VynSongSearchLinkGroupsTest, AssignMakesADeepCopy) {
  TVynSongSearchSongLinksGroupItem source;
  source.LinkData()->SongTitle = "list record";
  Fill(*source.AddNewItem(), "First", 3'000'000, mafMP3, "http://a.example/1.mp3");
  Fill(*source.AddNewItem(), "Second", 2'500'000, mafWMA, "http://b.example/2.wma");
  TVynSongSearchSongLinksGroupItem dest;
  // Three stale groups in dest, which Assign must replace rather than add to.
  for (int i = 0; i < 3; ++i)
    Fill(*dest.AddNewItem(), "Stale", 1, mafRM, "http://old.example/x.rm");

  dest.Assign(source);
  // The copy stands on its own: the source changes and goes.
  source.GetItem(0)->LinkData()->SongTitle = "changed";
  source.GetItem(1)->LinkData()->SongUrls()->Clear();
  source.Clear();

  EXPECT_EQ(dest.LinkData()->SongTitle, "list record");
  ASSERT_EQ(dest.Count(), 2);
  EXPECT_EQ(dest.GetItem(0)->LinkData()->SongTitle, "First");
  EXPECT_EQ(dest.GetItem(0)->LinkData()->SongFileSize, 3'000'000);
  EXPECT_EQ(dest.GetItem(1)->LinkData()->SongTitle, "Second");
  EXPECT_EQ(dest.GetItem(1)->LinkData()->SongType, mafWMA);
  ASSERT_EQ(dest.GetItem(1)->LinkData()->SongUrls()->Count(), 1);
  EXPECT_EQ(dest.GetItem(1)->LinkData()->SongUrls()->GetItem(0)->Url, "http://b.example/2.wma");
  // The copied group's Parent is dest, not the source.
  EXPECT_EQ(dest.GetItem(0)->Parent, &dest);
}

} // namespace
