/*
 * Checks TTextEngine against dictionary files built here byte by byte, without the engine's help:
 * DictionaryFile writes a 28-byte header of seven little-endian integers, a fast index holding one
 * starting position per slot, an 8-byte detail entry per pair, then the keys and values, and can
 * scramble the three tables. The edge cases work on a new in-memory dictionary. The file cases
 * compare every open mode and the scrambled twin with the plain file read in mode 4. The hostile
 * cases corrupt one header field or table entry and expect Open to refuse from a given mode on;
 * whatever still opens is read across its whole index range.
 */
#include "library/scan/TextEngine.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"

#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

// A key and its value; in the data section the key bytes are followed directly by the value bytes.
struct Pair {
  QByteArray Key;
  QByteArray Value;
};

// Four bytes in little-endian order. This is the width of each header field and of each detail
// entry's data offset.
QByteArray Le32(qint32 value) {
  QByteArray bytes(4, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// Two little-endian bytes, the width of a detail entry's key and value lengths. A length above
// 65535 does not fit, which matches the engine refusing such pairs below.
QByteArray Le16(quint16 value) {
  QByteArray bytes(2, '\0');
  qToLittleEndian(value, bytes.data());
  return bytes;
}

// The slot of a key as the file format defines it, independently of the engine.
int FileSlot(const QByteArray &key, int slotCount) {
  // '@' takes slot 0, so keys starting with it sort first. Lower-case ASCII letters fold to upper
  // case, and every other byte is its own slot.
  auto map = [](int byte) {
    return byte == '@' ? 0 : (byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
  };
  // An empty key falls in slot 0.
  const int first = key.isEmpty() ? 0 : map(quint8(key[0]));
  // Below 258 slots only the first byte counts, so "ab" lands in slot 65. Above that the second
  // byte joins in: with 65537 slots "ab" lands in 65 * 256 + 66 = 16706, and the one-byte key "m"
  // in 77 * 256.
  if (slotCount < 258)
    return first;
  return first * 256 + (key.size() < 2 ? 0 : map(quint8(key[1])));
}

QByteArray Upper(QByteArray text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
  return text;
}

// A dictionary file of the pairs: header, fast index, detail index, data; the tables
// scrambled when asked.
QByteArray DictionaryFile(std::vector<Pair> pairs, int slotCount, bool scrambled) {
  // Sorts by slot, then by upper-cased key. The sort is stable, so keys that differ only in case
  // keep their given order.
  std::stable_sort(pairs.begin(), pairs.end(), [&](const Pair &a, const Pair &b) {
    const int sa = FileSlot(a.Key, slotCount), sb = FileSlot(b.Key, slotCount);
    return sa != sb ? sa < sb : Upper(a.Key) < Upper(b.Key);
  });
  QByteArray fast, detail, data;
  // Each fast index entry counts the pairs in lower slots, which is the index of the slot's first
  // pair. With keys a, b, c the entry of 'C' is 2 and that of 'D' is 3, the same as FastIndexValue
  // answers for the engine's own dictionary below.
  for (int slot = 0; slot < slotCount; ++slot)
    fast += Le32(qint32(std::count_if(pairs.begin(), pairs.end(), [&](const Pair &p) {
      return FileSlot(p.Key, slotCount) < slot;
    })));
  for (const Pair &p : pairs) {
    // Each detail entry is 8 bytes: data offset, key length, value length. The hostile offsets
    // below count on this layout.
    detail +=
        Le32(qint32(data.size())) + Le16(quint16(p.Key.size())) + Le16(quint16(p.Value.size()));
    data += p.Key + p.Value;
  }
  // Each table is scrambled on its own, starting from position 0.
  if (scrambled)
    for (QByteArray *table : {&fast, &detail, &data})
      TTextEngine::Scramble(table->data(), table->size(), 0);
  // The header is seven integers, 28 bytes, so the fast index starts right after it.
  const qint32 fastAt = 28, detailAt = fastAt + qint32(fast.size()),
               dataAt = detailAt + qint32(detail.size());
  // Field 0 is 0 for a scrambled file and 77 for a plain one. Fields 1 to 6 are the fast index
  // offset, slot count, detail offset, pair count, data offset and data size, numbered as
  // HostileCase::Field uses them.
  return Le32(scrambled ? 0 : 77) + Le32(fastAt) + Le32(slotCount) + Le32(detailAt) +
         Le32(qint32(pairs.size())) + Le32(dataAt) + Le32(qint32(data.size())) + fast + detail +
         data;
}

// GetKey writes into its out parameter; a failed call leaves it empty, as the new-dictionary case
// checks.
QByteArray KeyOf(TTextEngine &engine, qint32 index) {
  QByteArray key;
  engine.GetKey(index, key);
  return key;
}

std::vector<QByteArray> Keys(TTextEngine &engine) {
  std::vector<QByteArray> keys;
  for (qint32 i = 0; i < engine.GetCount(); ++i)
    keys.push_back(KeyOf(engine, i));
  return keys;
}

// ---- edge cases ----

struct EdgeCase {
  const char *Name;
  // Gets the engine and a temporary directory for any list files a case writes.
  std::function<void(TTextEngine &, TempDir &)> Check;
};

class TextEngineEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

// Each case starts from a dictionary created under a name with no file. FileName and the trace
// messages report that name.
TEST_P(TextEngineEdgeTest, Holds) {
  TempDir dir;
  TTextEngine engine;
  ASSERT_TRUE(engine.CreateNew("ExcludedPaths"));
  GetParam().Check(engine, dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextEngineEdgeTest,
    ::testing::Values(
        EdgeCase{"NewDictionaryFindsNothing",
                 [](TTextEngine &e, TempDir &) {
                   EXPECT_EQ(e.GetCount(), 0);
                   // An empty dictionary answers NotFoundAtStart for every key, the empty key
                   // included.
                   EXPECT_EQ(e.Find("anything"), TTextEngine::NotFoundAtStart);
                   EXPECT_EQ(e.Find(""), TTextEngine::NotFoundAtStart);
                   QByteArray key = "left";
                   EXPECT_FALSE(e.GetKey(0, key));
                   EXPECT_TRUE(key.isEmpty());
                 }},
        EdgeCase{"KeysStandInOrderAndTheFastIndexCountsThem",
                 [](TTextEngine &e, TempDir &) {
                   for (const char *key : {"b", "a", "c"})
                     ASSERT_TRUE(e.AddOrSet(key, QByteArray("v") + key));
                   EXPECT_EQ(Keys(e), (std::vector<QByteArray>{"a", "b", "c"}));
                   EXPECT_EQ(e.FastIndexValue('C'), 2);
                   EXPECT_EQ(e.FastIndexValue('D'), 3);
                   QByteArray value;
                   // Lookup ignores ASCII case.
                   EXPECT_EQ(e.Find("B", &value), 1);
                   EXPECT_EQ(value, "vb");
                   // A missing key answers the negated index where it would stand. "bb" sorts
                   // after "b" at index 2 and gives -2; "A0" sorts after "a" at index 1 and gives
                   // -1.
                   EXPECT_EQ(e.Find("bb"), -2);
                   EXPECT_EQ(e.Find("A0"), -1);
                   EXPECT_TRUE(e.Modified());
                 }},
        EdgeCase{"SecondKeyInOtherCaseReplacesTheFirst",
                 [](TTextEngine &e, TempDir &) {
                   // Keys equal but for case share one entry, and the later call replaces both the
                   // key's spelling and the value.
                   e.AddOrSet("/Music/Old", "1");
                   e.AddOrSet("/MUSIC/old", "2");
                   ASSERT_EQ(e.GetCount(), 1);
                   EXPECT_EQ(KeyOf(e, 0), "/MUSIC/old");
                   QByteArray value;
                   e.GetValue(0, value);
                   EXPECT_EQ(value, "2");
                 }},
        EdgeCase{"AtSignKeyGoesFirstAndEveryKeyIsFoundAgain",
                 [](TTextEngine &e, TempDir &) {
                   for (const char *key : {"1abc", "Zed", "@home", "@Away", "[x", "0"})
                     ASSERT_TRUE(e.AddOrSet(key, key));
                   // Because '@' folds to slot 0, those keys come before the digits. '[' (91)
                   // sorts after 'Z' (90).
                   EXPECT_EQ(Keys(e),
                             (std::vector<QByteArray>{"@Away", "@home", "0", "1abc", "Zed", "[x"}));
                   for (qint32 i = 0; i < e.GetCount(); ++i)
                     EXPECT_EQ(e.Find(KeyOf(e, i)), i) << KeyOf(e, i).constData();
                 }},
        EdgeCase{"TextListTakesLinesBelow256Bytes",
                 [](TTextEngine &e, TempDir &dir) {
                   // A 255-byte line is kept and a 256-byte line is dropped. Lines end at \r\n, \n
                   // or \r. The separator splits key from value, and a line that starts with it
                   // yields no key.
                   const QByteArray taken(255, 'k'), skipped(256, 's');
                   const QByteArray sep("\x7B\xFF\xFF\x7B", 4);
                   ASSERT_TRUE(WriteAll(dir.File("list.txt"), taken + "\r\n" + skipped + "\nkey" +
                                                                  sep + "value" + "\r" + sep +
                                                                  "orphan\nplain\n"));
                   // Closes the new dictionary first; otherwise Open would be refused as a second
                   // open.
                   e.Close();
                   ASSERT_TRUE(e.Open(dir.File("list.txt"), 1));
                   EXPECT_FALSE(e.Modified());
                   // Keys come back sorted without regard to case, not in the order of the lines.
                   EXPECT_EQ(Keys(e), (std::vector<QByteArray>{"key", taken, "plain"}));
                   QByteArray value;
                   EXPECT_EQ(e.Find("KEY", &value), 0);
                   EXPECT_EQ(value, "value");
                   EXPECT_EQ(e.FileName(), dir.File("list.txt"));
                 }},
        EdgeCase{"ResetKeepsTheNameAndEmpties",
                 [](TTextEngine &e, TempDir &) {
                   e.AddOrSet("a", "");
                   // Reset empties the dictionary but keeps its name and its open state.
                   e.Reset();
                   EXPECT_EQ(e.FileName(), "ExcludedPaths");
                   EXPECT_TRUE(e.Opened());
                   EXPECT_EQ(e.GetCount(), 0);
                 }},
        EdgeCase{"LongPathKeyRoundTripsAndOverlongOnesAreRefused",
                 [](TTextEngine &e, TempDir &) {
                   QByteArray path = "/media/disk/";
                   while (path.size() < 4000)
                     path += "folder/";
                   path.truncate(4000);
                   ASSERT_TRUE(e.AddOrSet(path, QByteArray()));
                   QByteArray value = "stale";
                   // Find overwrites the stale value with the key's empty one.
                   EXPECT_EQ(e.Find(path, &value), 0);
                   EXPECT_TRUE(value.isEmpty());
                   EXPECT_EQ(KeyOf(e, 0), path);
                   // A key or value of 65536 bytes is refused, 65535 bytes fit, and an empty key
                   // is refused, so only two pairs stand.
                   EXPECT_FALSE(e.AddOrSet(QByteArray(65536, 'k'), ""));
                   EXPECT_FALSE(e.AddOrSet("k", QByteArray(65536, 'v')));
                   EXPECT_TRUE(e.AddOrSet(QByteArray(65535, 'k'), QByteArray(65535, 'v')));
                   EXPECT_FALSE(e.AddOrSet("", "v"));
                   EXPECT_EQ(e.GetCount(), 2);
                 }},
        EdgeCase{"SecondOpenAndSecondCloseOnlyTrace",
                 [](TTextEngine &e, TempDir &dir) {
                   TraceRecorder trace;
                   // Opening while already open fails and traces a message naming the open
                   // dictionary, which stays open.
                   EXPECT_FALSE(e.Open(dir.File("other.dat"), 4));
                   EXPECT_TRUE(
                       trace.Saw(QString::fromUtf8("又要打开已经打开的汉化包文件：ExcludedPaths")));
                   EXPECT_TRUE(e.Opened());
                   e.Close();
                   e.Close();
                   EXPECT_TRUE(
                       trace.Saw(QString::fromUtf8("试图关闭已经关闭的汉化包文件：ExcludedPaths")));
                   // After closing, a missing file fails to open and the engine stays closed.
                   EXPECT_FALSE(e.Open(dir.File("missing.dat"), 4));
                   EXPECT_FALSE(e.Opened());
                 }}),
    [](const auto &info) { return std::string(info.param.Name); });

// ---- dictionary files ----

const std::vector<Pair> Sample = {{"/music/a", "1"}, {"/Music/B", "22"}, {"@root", ""},
                                  {"zed", "last"},   {"Zebra", "z"},     {"m", "single"},
                                  {"/m", "two"},     {"ab", "x"},        {"AC", "y"}};
// The probes mix keys in another case, absent keys, a bare '@', prefixes, and keys sorting before
// and after every sample key.
const std::vector<QByteArray> Probes = {"/MUSIC/A", "/music/c", "@ROOT", "@", "zz", "a",
                                        "AB",       "ac",       "0",     "m", "M/", "~"};

struct FileCase {
  const char *Name;
  int Slots;
  bool Scrambled;
};

class TextEngineFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TextEngineFileTest, EveryModeAndTheScrambledTwinGiveTheSameAnswers) {
  TempDir dir;
  const QString plain = dir.File("plain.dic"), file = dir.File("dict.dic");
  ASSERT_TRUE(WriteAll(plain, DictionaryFile(Sample, GetParam().Slots, false)));
  ASSERT_TRUE(WriteAll(file, DictionaryFile(Sample, GetParam().Slots, GetParam().Scrambled)));

  // What the plain file answers with every table in memory.
  TTextEngine reference;
  // Mode 4 serves as the reference.
  ASSERT_TRUE(reference.Open(plain, 4));
  ASSERT_EQ(reference.GetCount(), qint32(Sample.size()));
  std::vector<std::pair<qint32, QByteArray>> expected;
  for (const QByteArray &probe : Probes) {
    QByteArray value;
    const qint32 index = reference.Find(probe, &value);
    expected.emplace_back(index, value);
  }
  for (const Pair &pair : Sample) {
    QByteArray value;
    const qint32 index = reference.Find(pair.Key, &value);
    ASSERT_GE(index, 0) << pair.Key.constData();
    EXPECT_EQ(KeyOf(reference, index), pair.Key);
    EXPECT_EQ(value, pair.Value);
  }

  // Every mode must give the reference's keys and, for each probe, its index and value.
  for (int mode = 1; mode <= 4; ++mode) {
    TTextEngine engine;
    ASSERT_TRUE(engine.Open(file, mode)) << "mode " << mode;
    EXPECT_EQ(Keys(engine), Keys(reference)) << "mode " << mode;
    for (size_t i = 0; i < Probes.size(); ++i) {
      QByteArray value;
      EXPECT_EQ(engine.Find(Probes[i], &value), expected[i].first) << Probes[i].constData();
      EXPECT_EQ(value, expected[i].second) << Probes[i].constData();
    }
    // Adding reads the whole file first, whatever the mode.
    ASSERT_TRUE(engine.AddOrSet("/music/new", "n")) << "mode " << mode;
    EXPECT_GE(engine.Find("/MUSIC/NEW"), 0);
    EXPECT_EQ(engine.GetCount(), qint32(Sample.size()) + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, TextEngineFileTest,
                         ::testing::Values(FileCase{"OneByteSlots", 257, false},
                                           FileCase{"OneByteSlotsScrambled", 257, true},
                                           FileCase{"TwoByteSlots", 65537, false},
                                           FileCase{"TwoByteSlotsScrambled", 65537, true}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Scramble takes the position of its first byte, so scrambling 8192-byte pieces at their own
// offsets must equal scrambling the whole buffer. Scrambling twice restores the bytes.
TEST(TextEngine, ScramblingAPieceGivesTheBytesOfTheWhole) {
  QByteArray whole(20000, 'q');
  for (int i = 0; i < whole.size(); ++i)
    whole[i] = char(i * 7);
  QByteArray pieces = whole;
  TTextEngine::Scramble(whole.data(), whole.size(), 0);
  for (qint64 at = 0; at < pieces.size(); at += 8192)
    TTextEngine::Scramble(pieces.data() + at, qMin<qint64>(8192, pieces.size() - at), at);
  EXPECT_EQ(pieces, whole);
  EXPECT_NE(whole[1], char(7));
  TTextEngine::Scramble(whole.data(), whole.size(), 0);
  EXPECT_EQ(whole[1], char(7));
}

// ---- hostile files ----

struct HostileCase {
  const char *Name;
  // The replacement lands at byte Field * 4; Damage runs after it.
  int Field; // header Integer to replace (0 to 6), or -1
  qint32 Value;
  int FirstMode; // Open answers false from this mode on (1: in every mode)
  std::function<void(QByteArray &)> Damage = nullptr;
};

class TextEngineHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(TextEngineHostileTest, OpenAnswersFalseAndReadsStayInsideTheFile) {
  const HostileCase &c = GetParam();
  QByteArray bytes = DictionaryFile(Sample, 257, false);
  if (c.Field >= 0)
    bytes.replace(c.Field * 4, 4, Le32(c.Value));
  if (c.Damage)
    c.Damage(bytes);
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("hostile.dic"), bytes));
  for (int mode = 1; mode <= 4; ++mode) {
    TTextEngine engine;
    const bool opened = engine.Open(dir.File("hostile.dic"), mode);
    // Modes below FirstMode still open; the refusal starts at FirstMode.
    EXPECT_EQ(opened, mode < c.FirstMode) << "mode " << mode;
    if (!opened)
      continue;
    // What opens reads only what the file holds: damaged parts read as empty.
    for (const Pair &pair : Sample)
      engine.Find(pair.Key);
    QByteArray out;
    // Reads from -1 through GetCount(), one step past each end.
    for (qint32 i = -1; i <= engine.GetCount(); ++i) {
      engine.GetKey(i, out);
      engine.GetValue(i, out);
    }
  }
}

// Byte offsets in DictionaryFile(Sample, 257, false).
constexpr int FastAt = 28, DetailAt = FastAt + 257 * 4;

// Corrupt header fields are refused in every mode, broken fast index values from mode 2 on, and
// broken detail entries from mode 3 on. DetailAt + 4 is entry 0's key length, + 8 is entry 1's
// offset, + 22 is entry 2's value length and + 24 is entry 3's offset. The 'Z' slot gets 1000
// against 9 pairs, and setting the last slot to 0 puts it below earlier slots.
INSTANTIATE_TEST_SUITE_P(
    Headers, TextEngineHostileTest,
    ::testing::Values(
        HostileCase{"ShorterThanItsHeader", -1, 0, 1, [](QByteArray &b) { b.truncate(27); }},
        HostileCase{"FastIndexPastTheEnd", 1, 1 << 30, 1},
        HostileCase{"NegativeFastIndexCount", 2, -1, 1},
        HostileCase{"HugeFastIndexCount", 2, 1 << 29, 1},
        HostileCase{"DetailIndexPastTheEnd", 3, 0x7FFFFFF0, 1},
        HostileCase{"NegativeCount", 4, -5, 1}, HostileCase{"CountPastTheEnd", 4, 1 << 28, 1},
        HostileCase{"NegativeDataOffset", 5, -100, 1},
        HostileCase{"DataSizePastTheEnd", 6, 1 << 20, 1}, HostileCase{"NegativeDataSize", 6, -1, 1},
        HostileCase{"FastValueAboveCount", -1, 0, 2,
                    [](QByteArray &b) { b.replace(FastAt + 4 * 'Z', 4, Le32(1000)); }},
        HostileCase{"FastValuesGoingBack", -1, 0, 2,
                    [](QByteArray &b) { b.replace(FastAt + 4 * 256, 4, Le32(0)); }},
        HostileCase{"KeyLengthPastDataSize", -1, 0, 3,
                    [](QByteArray &b) { b.replace(DetailAt + 4, 2, Le16(60000)); }},
        HostileCase{"NegativeKeyOffset", -1, 0, 3,
                    [](QByteArray &b) { b.replace(DetailAt + 8, 4, Le32(-3)); }},
        HostileCase{"ValueLengthPastDataSize", -1, 0, 3,
                    [](QByteArray &b) { b.replace(DetailAt + 16 + 6, 2, Le16(60000)); }},
        HostileCase{"KeyOffsetPastDataSize", -1, 0, 3,
                    [](QByteArray &b) { b.replace(DetailAt + 24, 4, Le32(0x7FFFFFFF)); }}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
