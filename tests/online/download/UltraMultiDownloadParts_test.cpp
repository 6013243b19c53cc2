/*
 * Tests the download-part classes: how slices and mirrors are stored byte by byte, how a slice
 * list merges new ranges and progress reports, how the fast-URL list orders its entries, how
 * mirrors load other stored versions, and how a failed mirror retries and closes. Expected bytes
 * are built by hand from little-endian integers and compared in hex with what SaveToFile writes.
 * The loading tests call RegisterOnlineClasses first, and each case builds its objects fresh.
 */
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadParts.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using ZydTest::TempDir;

namespace {

// A plain copy of one slice's fields; the defaulted == lets whole expected lists be compared at
// once.
struct TSlice {
  qint64 Start, Downloaded, Size;
  bool operator==(const TSlice &) const = default;
};

// Copies the children in index order, so each comparison also checks the order AddRange keeps.
std::vector<TSlice> SlicesOf(const TUltraDownSliceItem &list) {
  std::vector<TSlice> slices;
  for (int i = 0; i < list.Count(); ++i)
    slices.push_back({list.GetItem(i)->Start, list.GetItem(i)->Downloaded, list.GetItem(i)->Size});
  return slices;
}

// Stored primitives, little-endian as the stream writes them.
QByteArray Int(qint32 value) {
  // Converting before copying makes the expected bytes the same on any host byte order.
  const qint32 le = qToLittleEndian(value);
  return QByteArray(reinterpret_cast<const char *>(&le), sizeof le);
}
QByteArray Int64(qint64 value) {
  const qint64 le = qToLittleEndian(value);
  return QByteArray(reinterpret_cast<const char *>(&le), sizeof le);
}
// The TUltraItemObject block of an object without children: container version, ItemId,
// LastId, child count, module version, IndexDisabled.
const QByteArray kItemBlock = Int(1) + Int(0) + Int(0) + Int(0) + Int(1) + Int(1);

// EXPECT rather than ASSERT, since an ASSERT cannot appear in a function that returns a value; the
// test goes on with whatever is read back.
QByteArray SavedBytes(TUltraComponent &object, const TempDir &folder) {
  EXPECT_TRUE(object.SaveToFile(folder.File("object.dat")));
  return ZydTest::ReadAll(folder.File("object.dat"));
}

} // namespace

// A slice is stored as version 2 and three Int64s; a mirror as version 1, its address and
// its connection's own block.
TEST(DownloadParts, SliceAndMirrorAreStoredAsTheirBytes) {
  TempDir folder;
  TUltraDownSliceItem slice;
  // Values past 32 bits show that all eight bytes of each field are written.
  slice.Size = 6LL << 30;
  slice.Start = 5LL << 30;
  slice.Downloaded = 7;
  EXPECT_EQ(SavedBytes(slice, folder).toHex(' '),
            (Int(2) + Int64(6LL << 30) + Int64(5LL << 30) + Int64(7) + kItemBlock).toHex(' '));

  TUltraMultiDownloadUrlItem mirror;
  mirror.Url = "ftp://ftp.example.org/a.mp3";
  mirror.Connection()->SetURL(mirror.Url);
  mirror.Connection()->RangeStart = 5LL << 30;
  // A standalone connection set up like the mirror's gives the bytes the mirror must embed.
  TUltraDownloadFileItem connection;
  connection.SetURL(mirror.Url);
  connection.RangeStart = 5LL << 30;
  // Captured before the mirror's save reuses object.dat and overwrites it.
  const QByteArray connectionBytes = SavedBytes(connection, folder);
  // The string goes out as an Int32 length, then UTF-8 bytes; size() equals the byte count only
  // because the URL is ASCII.
  EXPECT_EQ(SavedBytes(mirror, folder).toHex(' '),
            (Int(1) + Int(qint32(mirror.Url.size())) + mirror.Url.toUtf8() +
             connectionBytes + kItemBlock)
                .toHex(' '));
}

TEST(DownloadSlices, AddRange) {
  // The list before: (0, 100 of 1000), (1000, 0 of 1000), (3000, 50 of 1000).
  const std::vector<TSlice> before{{0, 100, 1000}, {1000, 0, 1000}, {3000, 50, 1000}};
  // Every case starts from a fresh copy of before; a Size of 0 reports progress from start S, and
  // a nonzero Size adds a slice.
  const struct {
    const char *name;
    TSlice range;
    bool added;
    std::vector<TSlice> after;
  } cases[] = {
      {"a new slice",
       {2000, 0, 1000},
       true,
       {{0, 100, 1000}, {1000, 0, 1000}, {2000, 0, 1000}, {3000, 50, 1000}}},
      {"a new slice with an existing start", {1000, 0, 500}, false, before},
      {"progress at a slice's start",
       {1000, 300, 0},
       true,
       {{0, 100, 1000}, {1000, 300, 1000}, {3000, 50, 1000}}},
      {"extension of the done part holding S",
       {50, 150, 0},
       true,
       {{0, 200, 1000}, {1000, 0, 1000}, {3000, 50, 1000}}},
      {"S inside the done part, ending before its end", {20, 30, 0}, true, before},
      {"S at the end of a slice's done part",
       {3050, 25, 0},
       true,
       {{0, 100, 1000}, {1000, 0, 1000}, {3000, 75, 1000}}},
      // A block past the done part leaves a gap of bytes never written: it counts nothing
      // (counted, the gap completed a file with them).
      {"S past a slice's done part, before the next", {1500, 100, 0}, false, before},
      {"S past the last slice", {5000, 10, 0}, false, before},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TUltraDownSliceItem list;
    for (const TSlice &s : before)
      ASSERT_TRUE(list.AddRange(s.Start, s.Downloaded, s.Size));
    // E.g. (50, 150, 0) ends at 200, past the first slice's done end of 100, so that slice grows
    // to 200; (20, 30, 0) ends at 50, already done, so the call succeeds and nothing changes.
    EXPECT_EQ(list.AddRange(c.range.Start, c.range.Downloaded, c.range.Size), c.added);
    EXPECT_EQ(SlicesOf(list), c.after);
  }

  // Start 500 lies before the only slice, which begins at 1000.
  TUltraDownSliceItem list; // nothing holds S
  list.AddRange(1000, 0, 1000);
  EXPECT_FALSE(list.AddRange(500, 10, 0));
  EXPECT_EQ(SlicesOf(list), (std::vector<TSlice>{{1000, 0, 1000}}));
}

// A loaded list holds whatever its file held: starts and counts near the largest number,
// negative counts. A block is counted only when every sum over it fits; nothing changes.
TEST(DownloadSlices, AddRangeWithValuesOfADamagedListCountsNothing) {
  const qint64 max = std::numeric_limits<qint64>::max();
  // Entries like {max - 1, max, 2} make Start + Downloaded overflow qint64.
  const std::vector<TSlice> loaded{{-7, 3, 1}, {0, -5, 10}, {max - 10, 100, 1}, {max - 1, max, 2}};
  const TSlice blocks[] = {{max - 10, 5, 0}, {max - 5, 1, 0}, {1, 1, 0},
                           {max, max, 0},     {5, -3, 0},     {max - 1, 1, 0}};
  for (const TSlice &block : blocks) {
    SCOPED_TRACE(block.Start);
    TUltraDownSliceItem list;
    for (const TSlice &s : loaded)
      list.AddRange(s.Start, s.Downloaded, s.Size);
    const std::vector<TSlice> before = SlicesOf(list);
    // E.g. {max - 10, 5, 0} meets the slice at max - 10 whose done end, max - 10 + 100, does not
    // fit, so the block is refused.
    EXPECT_FALSE(list.AddRange(block.Start, block.Downloaded, block.Size));
    EXPECT_EQ(SlicesOf(list), before);
  }
}

TEST(DownloadSlices, StoredListRoundTripsAndReadsVersion1) {
  RegisterOnlineClasses();
  TempDir folder;
  TUltraDownSliceItem saved;
  saved.Size = 6LL << 30;
  saved.AddRange(5LL << 30, 7, 1LL << 30);
  saved.AddRange(0, 3, 5LL << 30);
  ASSERT_TRUE(saved.SaveToFile(folder.File("s.dat")));

  TUltraDownSliceItem loaded;
  // A slice already in the list shows that loading replaces the contents instead of adding to
  // them.
  loaded.AddRange(42, 0, 1); // dropped by the load
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("s.dat")));
  EXPECT_EQ(loaded.Size, 6LL << 30);
  EXPECT_EQ(SlicesOf(loaded), SlicesOf(saved));

  {
    TUltraStream s; // a version-1 list with one child, as the older program wrote it
    ASSERT_TRUE(s.OpenForWrite(folder.File("v1.dat")));
    for (qint32 value : {1, 3000, 0, 0, /* container */ 1, 1, 1, 1})
      s.WriteInteger(value);
    s.WriteString("TUltraDownSliceItem");
    // The child gives version 1, Size 1000, Start 2000, Downloaded 10, as the expected {2000, 10,
    // 1000} confirms.
    for (qint32 value : {1, 1000, 2000, 10, 1, 0, 0, 0, 1, 1, /* list's module */ 1, 1})
      s.WriteInteger(value);
    ASSERT_TRUE(s.Commit());
  }
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("v1.dat")));
  EXPECT_EQ(loaded.Size, 3000);
  EXPECT_EQ(SlicesOf(loaded), (std::vector<TSlice>{{2000, 10, 1000}}));
}

TEST(DownloadHighSpeedUrls, FastestFirstAndNearlyEqualSpeedsKeepTheFirst) {
  TUltraMultiDownloadHighSpeedUrl list;
  EXPECT_TRUE(list.AddUrl("http://a/", 1000.2f));
  EXPECT_TRUE(list.AddUrl("http://b/", 5000.0f));
  // 1000.9 is close enough to the earlier 1000.2 that the first entry is kept and the new one
  // refused.
  EXPECT_FALSE(list.AddUrl("http://c/", 1000.9f));
  EXPECT_TRUE(list.AddUrl("http://d/", 2000.0f));
  // Entries come back fastest first: b, then d, then a.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0)->Url, "http://b/");
  EXPECT_EQ(list.GetItem(1)->Url, "http://d/");
  EXPECT_EQ(list.GetItem(2)->Url, "http://a/");
}

TEST(DownloadMirrors, BlockRoundTripsAndAnotherVersionKeepsUrlAndConnection) {
  RegisterOnlineClasses();
  TempDir folder;
  TUltraMultiDownloadUrlItem saved;
  saved.Url = "ftp://ftp.example.org/pub/a.mp3";
  saved.Connection()->SetURL(saved.Url);
  saved.Connection()->RangeStart = 5LL << 30;
  // The child is built with saved as its parent, and Add then takes the unique_ptr.
  auto child = std::make_unique<TUltraMultiDownloadUrlItem>(&saved);
  child->Url = "http://mirror.example.org/a.mp3";
  saved.Add(child);
  ASSERT_TRUE(saved.SaveToFile(folder.File("m.dat")));

  TUltraMultiDownloadUrlItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("m.dat")));
  EXPECT_EQ(loaded.Url, saved.Url);
  EXPECT_EQ(loaded.Connection()->RangeStart, 5LL << 30);
  EXPECT_EQ(loaded.Connection()->Protocol, TUltraDownloadFileItem::dfpFtp);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(static_cast<TUltraMultiDownloadUrlItem *>(loaded.Items(0))->Url,
            "http://mirror.example.org/a.mp3");

  // Version 2: neither Url nor the connection block; the inherited block (one child).
  {
    TUltraStream s;
    ASSERT_TRUE(s.OpenForWrite(folder.File("v2.dat")));
    // Version 2 is followed directly by the container block, whose child is named by its class.
    s.WriteInteger(2);
    for (qint32 value : {1, 0, 0, 1})
      s.WriteInteger(value);
    s.WriteString("TUltraMultiDownloadUrlItem");
    TUltraMultiDownloadUrlItem grandChild;
    grandChild.Url = "http://other.example.org/a.mp3";
    grandChild.SaveToStream(s);
    s.WriteInteger(1);
    s.WriteInteger(1);
    ASSERT_TRUE(s.Commit());
  }
  TUltraMultiDownloadUrlItem kept;
  kept.Url = "http://kept.example.org/a.mp3";
  kept.Connection()->RangeEnd = 777;
  // Loading version 2 leaves the Url and connection already in place, and the load does not count
  // as damaged.
  ASSERT_TRUE(kept.LoadFromFile(folder.File("v2.dat")));
  EXPECT_FALSE(kept.LoadDamaged());
  EXPECT_EQ(kept.Url, "http://kept.example.org/a.mp3");
  EXPECT_EQ(kept.Connection()->RangeEnd, 777);
  ASSERT_EQ(kept.Count(), 1);
  EXPECT_EQ(static_cast<TUltraMultiDownloadUrlItem *>(kept.Items(0))->Url,
            "http://other.example.org/a.mp3");
}

// A failed request is retried through the job RetryDelayMs later, and only while the job is
// active; a stop ends a waiting retry.
TEST(DownloadMirrors, FailureArmsTheRetryAndClosedRunsTheContinuation) {
  TUltraMultiDownloadUrlItem mirror;
  int continued = 0;
  mirror.Continuation = [&] { ++continued; };
  // Calling the error handler directly stands in for a failed request and arms the retry.
  mirror.Connection()->OnDownloadError(mirror.Connection());
  EXPECT_TRUE(mirror.RetryPending());
  mirror.StopMirror();
  EXPECT_FALSE(mirror.RetryPending());
  // The continuation runs later on the event loop, so the test spins until it has run exactly
  // once.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return continued == 1; }));
  EXPECT_TRUE(mirror.Closed());
}
