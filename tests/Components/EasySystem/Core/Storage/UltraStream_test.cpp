/*
 * Tests for TUltraStream, a binary record reader and writer that stores little-endian integers,
 * 64-bit integers, doubles, booleans, rectangles, length-prefixed UTF-8 strings, text dates and
 * 32-bit BMP pictures. The tests write values through a stream opened on a file or on memory, or
 * read crafted files back. They then check the exact bytes, the values returned, and the Damaged,
 * ReadPastEnd and WriteFailed flags. A save is OpenForWrite, then writes, then Commit, which
 * replaces the target only on success; leaving without Commit, or calling Cancel, drops the new
 * file. The static write limit is process-wide, so the tests that set it put it back to -1
 * afterwards.
 */
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"
#include "Components/Platform/AtomicFile.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;

namespace {

// Converts a hex literal into raw bytes; QByteArray::fromHex skips characters that are not hex
// digits, so the spaced literals in the rectangle tests work too.
QByteArray Hex(const char *hex) {
  return QByteArray::fromHex(hex);
}

// The bytes one write sequence leaves in a file.
QByteArray Written(const std::function<void(TUltraStream &)> &write) {
  // The temporary folder lives only for this call, and the bytes are returned by value before it
  // goes away.
  TempDir dir;
  QString name = dir.File("out.dat");
  {
    // The stream sits in its own scope, so it is destroyed and its file closed before ReadAll
    // reads the result.
    TUltraStream stream;
    EXPECT_TRUE(stream.OpenForWrite(name));
    write(stream);
    EXPECT_TRUE(stream.Commit());
  }
  return ReadAll(name);
}

// The bytes the same sequence leaves in memory.
QByteArray InMemory(const std::function<void(TUltraStream &)> &write) {
  // Memory mode needs no file; TakeMemory hands back everything written, so its output can be
  // compared byte for byte with the file version.
  TUltraStream stream;
  stream.OpenForMemory();
  write(stream);
  return stream.TakeMemory();
}

// One row of the layout table: a writer, the exact bytes it must produce, and a reader that must
// accept those bytes.
struct PrimitiveCase {
  const char *Name;
  std::function<void(TUltraStream &)> Write;
  QByteArray Bytes;
  std::function<bool(TUltraStream &)> ReadsBack;
};

class UltraStreamPrimitive : public ::testing::TestWithParam<PrimitiveCase> {};

// Each row is checked three ways: file output, memory output, and reading the bytes back from a
// file.
TEST_P(UltraStreamPrimitive, StoresLiteralBytesAndReadsThemBack) {
  const PrimitiveCase &c = GetParam();
  EXPECT_EQ(Written(c.Write).toHex(' '), c.Bytes.toHex(' '));
  EXPECT_EQ(InMemory(c.Write).toHex(' '), c.Bytes.toHex(' '));

  TempDir dir;
  // The appended 2a000000 is 42 in little-endian, the sentinel read after the row's value.
  ASSERT_TRUE(WriteAll(dir.File("in.dat"), c.Bytes + Hex("2a000000")));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("in.dat")));
  EXPECT_TRUE(c.ReadsBack(stream));
  EXPECT_EQ(stream.ReadInteger(), 42); // nothing more and nothing less was consumed
  EXPECT_FALSE(stream.Damaged());
}

// The 6 milliseconds appear in the stored text as ".006", and the 23 characters give the length
// prefix 0x17.
const QDateTime kStamp(QDate(2006, 5, 7), QTime(13, 4, 5, 6));

INSTANTIATE_TEST_SUITE_P(
    Layout, UltraStreamPrimitive,
    ::testing::Values(
        PrimitiveCase{"Integer", [](TUltraStream &s) { s.WriteInteger(-2); }, Hex("feffffff"),
                      [](TUltraStream &s) { return s.ReadInteger() == -2; }},
        PrimitiveCase{"Int64", [](TUltraStream &s) { s.WriteInt64(0x0102030405060708LL); },
                      Hex("0807060504030201"),
                      [](TUltraStream &s) { return s.ReadInt64() == 0x0102030405060708LL; }},
        PrimitiveCase{"Double", [](TUltraStream &s) { s.WriteDouble(1.5); },
                      Hex("000000000000f83f"),
                      [](TUltraStream &s) { return s.ReadDouble() == 1.5; }},
        PrimitiveCase{"BooleanTrue", [](TUltraStream &s) { s.WriteBoolean(true); }, Hex("01000000"),
                      [](TUltraStream &s) { return s.ReadBoolean(); }},
        PrimitiveCase{"BooleanFalse", [](TUltraStream &s) { s.WriteBoolean(false); },
                      Hex("00000000"), [](TUltraStream &s) { return !s.ReadBoolean(); }},
        PrimitiveCase{"Rect", [](TUltraStream &s) { s.WriteRect(QRect(1, 2, 3, 4)); },
                      Hex("01000000020000000400000006000000"),
                      [](TUltraStream &s) { return s.ReadRect() == QRect(1, 2, 3, 4); }},
        PrimitiveCase{"EmptyString", [](TUltraStream &s) { s.WriteString(QString()); },
                      Hex("00000000"), [](TUltraStream &s) { return s.ReadString().isEmpty(); }},
        PrimitiveCase{"Utf8String", [](TUltraStream &s) { s.WriteString("a\u00e9"); },
                      Hex("03000000"
                          "61c3a9"),
                      [](TUltraStream &s) { return s.ReadString() == "a\u00e9"; }},
        PrimitiveCase{"Date", [](TUltraStream &s) { s.WriteDate(QDate(2006, 5, 7)); },
                      Hex("0a000000") + "2006-05-07",
                      [](TUltraStream &s) { return s.ReadDate() == QDate(2006, 5, 7); }},
        PrimitiveCase{"DateTime", [](TUltraStream &s) { s.WriteDateTime(kStamp); },
                      Hex("17000000") + "2006-05-07 13:04:05.006",
                      [](TUltraStream &s) { return s.ReadDateTime() == kStamp; }}),
    [](const auto &info) { return std::string(info.param.Name); });

// The program's stored files (job lists, queues, libraries, download records) are the user's
// alone whatever folder holds them: a new file and an existing readable one alike.
TEST(UltraStream, WrittenFilesAreUserOnly) {
  // The folder is opened up to others and the existing file made readable by all, so a user-only
  // result can only come from the writer itself.
  TempDir dir;
  ASSERT_TRUE(QFile::setPermissions(dir.Path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadGroup |
                                                    QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther));
  const QString existing = dir.File("Playlist.dat");
  ASSERT_TRUE(WriteAll(existing, "old"));
  ASSERT_TRUE(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
  // The second name sits in a folder that does not exist yet, so a newly created file is covered
  // as well.
  for (const QString &name : {existing, dir.File("Librarys/AllSongLinks.dat")}) {
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForWrite(name));
    stream.WriteInteger(1);
    ASSERT_TRUE(stream.Commit());
    // Owner bits are masked out; any group or other read or write bit left over would make this
    // non-zero.
    EXPECT_EQ(QFileInfo(name).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0)
        << name.toStdString();
  }
}

// Only the first of the four stored bytes decides: 02 and ff read true, while 00010000 has a zero
// low byte and reads false.
TEST(UltraStream, BooleanReadsOnlyTheLowByte) {
  struct {
    const char *Bytes;
    bool Value;
  } cases[] = {{"01000000", true}, {"02000000", true}, {"00010000", false}, {"ff000000", true}};
  for (const auto &c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("b.dat"), Hex(c.Bytes)));
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForRead(dir.File("b.dat")));
    EXPECT_EQ(stream.ReadBoolean(), c.Value) << c.Bytes;
  }
}

TEST(UltraStream, LongStringIsCutOnACharacterBoundary) {
  // 16,383 ASCII bytes, then two-byte characters: the 16,384th byte would split one.
  QString text = QString(16383, u'x') + QString(10, QChar(0x00e9));
  QByteArray bytes = Written([&](TUltraStream &s) { s.WriteString(text); });
  // Strings are capped at 16,384 bytes. Here the cut drops the whole two-byte character instead of
  // keeping half of it, so 16,383 bytes remain, and the prefix ff3f0000 says 16,383.
  ASSERT_EQ(bytes.size(), 4 + 16383);
  EXPECT_EQ(bytes.left(4), Hex("ff3f0000"));

  QString exact = QString(16382, u'x') + QChar(0x00e9); // exactly 16,384 bytes: kept whole
  QByteArray whole = Written([&](TUltraStream &s) { s.WriteString(exact); });
  // 00400000 is 16,384, the cap itself, so a string that fits it exactly is not shortened.
  EXPECT_EQ(whole.left(4), Hex("00400000"));
  EXPECT_EQ(whole.size(), 4 + 16384);
}

TEST(UltraStream, ImpossibleStringLengthIsDamageNotAHugeRead) {
  // 20,000 is above the 16,384-byte cap and -1 is negative. Both are rejected before any bytes are
  // taken, so the 20,000 'a' bytes are not consumed as a string.
  for (const char *length : {"204e0000" /* 20,000 */, "ffffffff" /* -1 */}) {
    TempDir dir;
    ASSERT_TRUE(
        WriteAll(dir.File("s.dat"), Hex(length) + QByteArray(20000, 'a') + Hex("07000000")));
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForRead(dir.File("s.dat")));
    EXPECT_TRUE(stream.ReadString().isEmpty()) << length;
    EXPECT_TRUE(stream.Damaged()) << length;
    EXPECT_EQ(stream.ReadInteger(), 0) << "reads stop after damage";
  }
}

// A length that runs past the end of the file reads what is there and says so.
TEST(UltraStream, LengthsBeyondTheEndReadWhatTheFileHolds) {
  // The string claims 0x1000, that is 4,096 bytes, within the cap, but only three follow. The
  // bitmap starts with "BM" and a size field of 0x0FFFFFFF. Both lengths are accepted rather than
  // treated as damage, so the reader takes what remains and sets ReadPastEnd.
  struct {
    const char *Name;
    QByteArray Bytes;
    std::function<bool(TUltraStream &)> Reads;
  } cases[] = {
      {"string", Hex("00100000") + "abc", [](TUltraStream &s) { return s.ReadString() == "abc"; }},
      // a 22-byte file whose picture claims 255 MiB
      {"bitmap", Hex("424dffffff0f00000000360000002800") + QByteArray(6, '\0'),
       [](TUltraStream &s) {
         // The image starts non-null, so isNull afterwards shows that ReadBitmap32 cleared it.
         QImage image(1, 1, QImage::Format_ARGB32);
         s.ReadBitmap32(&image);
         return image.isNull();
       }},
  };
  for (const auto &c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("cut.dat"), c.Bytes));
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForRead(dir.File("cut.dat")));
    EXPECT_FALSE(stream.ReadPastEnd());
    EXPECT_TRUE(c.Reads(stream)) << c.Name;
    EXPECT_TRUE(stream.ReadPastEnd()) << c.Name;
    EXPECT_FALSE(stream.Damaged()) << c.Name;
    // Every remaining byte was consumed, leaving BytesLeft at zero.
    EXPECT_EQ(stream.BytesLeft(), 0) << c.Name;
  }
}

TEST(UltraStream, RectWithEdgesAtTheEndsOfTheRangeReads) {
  TempDir dir;
  // The first rectangle stores left and top as INT32_MIN and its exclusive right and bottom as
  // INT32_MAX. Because those two edges are one past the last pixel, QRect::right() reads as
  // INT32_MAX - 1. The second rectangle stores its edges reversed and still reads, with its top
  // left at INT32_MAX.
  ASSERT_TRUE(WriteAll(dir.File("r.dat"), Hex("00000080 00000080 ffffff7f ffffff7f"
                                              "ffffff7f ffffff7f 00000080 00000080")));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("r.dat")));
  const QRect wide = stream.ReadRect();
  EXPECT_EQ(wide.left(), std::numeric_limits<qint32>::min());
  EXPECT_EQ(wide.right(), std::numeric_limits<qint32>::max() - 1);
  EXPECT_EQ(stream.ReadRect().topLeft(),
            QPoint(std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::max()));
  // Writing the wide rectangle back gives its original 16 bytes: right() plus one lands exactly on
  // INT32_MAX again.
  EXPECT_EQ(Written([&](TUltraStream &s) { s.WriteRect(wide); }),
            Hex("00000080 00000080 ffffff7f ffffff7f"));
}

TEST(UltraStream, UnpairedSurrogatesAreStoredAsQuestionMarks) {
  // The lone D800, the lone DC00 and the trailing high D83D each become one '?', while the valid
  // pair for U+1F600 becomes f0 9f 98 80. That is 1 + 1 + 1 + 4 + 1 = 8 bytes, the stored length.
  const QString text = QString(QChar(0xD800)) + "a" + QString(QChar(0xDC00)) +
                       QString::fromUtf16(u"\U0001F600") + QString(QChar(0xD83D));
  EXPECT_EQ(Written([&](TUltraStream &s) { s.WriteString(text); }),
            Hex("08000000") + "?a?" + Hex("f09f9880") + "?");
  // QString::toUtf8 gives the same bytes, so the stream's conversion matches Qt's own.
  EXPECT_EQ(text.toUtf8(), "?a?" + Hex("f09f9880") + "?");
}

TEST(UltraStream, TextsAreStoredAsQStringMakesUtf8) {
  // The last text is 5,000 three-byte characters plus "tail", 15,004 bytes, still under the
  // 16,384-byte cap. No text here is cut, so the expected bytes are just a little-endian length
  // followed by toUtf8.
  const QString texts[] = {"plain ascii text of some length", "abcdéfghijklm中文xyz0123",
                           "周杰伦 - 七里香 (live 2004).mp3",
                           QString::fromUtf16(u"12345678😀abcdefghÿĀ߿ࠀ"),
                           QString(5000, QChar(0x4e2d)) + "tail"};
  for (const QString &text : texts) {
    QByteArray bytes = text.toUtf8();
    QByteArray length(4, '\0');
    qToLittleEndian(qint32(bytes.size()), length.data());
    EXPECT_EQ(Written([&](TUltraStream &s) { s.WriteString(text); }), length + bytes)
        << text.toStdString();
  }
}

TEST(UltraStream, StringWithNulReadsUpToTheNul) {
  TempDir dir;
  // Length 5 covers "ab", a NUL and "cd". The string ends at the NUL, yet all five bytes are
  // consumed, since the next read finds 9.
  ASSERT_TRUE(WriteAll(dir.File("n.dat"), Hex("05000000"
                                              "6162006364"
                                              "09000000")));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("n.dat")));
  EXPECT_EQ(stream.ReadString(), "ab");
  EXPECT_EQ(stream.ReadInteger(), 9);
}

// OpenForRead on a missing file succeeds and creates it empty. Every reader then returns its
// default without marking damage: zero, false, an empty string, and 1900-01-01 for dates.
TEST(UltraStream, MissingFileOpensEmptyAndReadsZeros) {
  TempDir dir;
  QString name = dir.File("missing.dat");
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(name));
  EXPECT_TRUE(QFile::exists(name));
  EXPECT_EQ(stream.ReadInteger(), 0);
  EXPECT_EQ(stream.ReadInt64(), 0);
  EXPECT_FALSE(stream.ReadBoolean());
  EXPECT_TRUE(stream.ReadString().isEmpty());
  EXPECT_EQ(stream.ReadDate(), QDate(1900, 1, 1));
  EXPECT_EQ(stream.ReadDateTime(), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
  EXPECT_FALSE(stream.Damaged());
}

TEST(UltraStream, NumberCutShortByTheEndReadsMissingBytesAsZero) {
  TempDir dir;
  // Only two of four bytes exist: 34 12 reads as 0x1234, with the absent high bytes taken as zero.
  ASSERT_TRUE(WriteAll(dir.File("short.dat"), Hex("3412")));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("short.dat")));
  EXPECT_EQ(stream.ReadInteger(), 0x1234);
}

// With nothing opened, the write is dropped and reads give defaults. An empty name fails both
// kinds of open and leaves FileName empty.
TEST(UltraStream, NoOpenFileWritesNothingAndReadsDefaults) {
  TUltraStream stream;
  stream.WriteInteger(5);
  EXPECT_EQ(stream.ReadInteger(), 0);
  EXPECT_EQ(stream.ReadDate(), QDate(1900, 1, 1));
  EXPECT_FALSE(stream.OpenForWrite(QString()));
  EXPECT_FALSE(stream.OpenForRead(QString()));
  EXPECT_TRUE(stream.FileName().isEmpty());
}

TEST(UltraStream, OpenForWriteCreatesTheFolderPath) {
  TempDir dir;
  // Commit succeeds only if the missing folders a and b are created first; FileName keeps the name
  // as given.
  QString name = dir.File("a/b/c.dat");
  {
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForWrite(name));
    EXPECT_EQ(stream.FileName(), name);
    stream.WriteInteger(1);
    ASSERT_TRUE(stream.Commit());
  }
  EXPECT_EQ(ReadAll(name), Hex("01000000"));
}

TEST(UltraStream, ManyMixedValuesRoundTripAcrossBufferRefills) {
  TempDir dir;
  QString name = dir.File("many.dat");
  // 40,000 rounds of an integer, a short string and a double are meant to span buffer flushes on
  // write and refills on read. Values that straddle a buffer edge must still come back whole.
  const int n = 40000;
  {
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForWrite(name));
    for (int i = 0; i < n; ++i) {
      stream.WriteInteger(i);
      stream.WriteString(QString::number(i * 7));
      stream.WriteDouble(i / 4.0);
    }
    ASSERT_TRUE(stream.Commit());
  }
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(name));
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(stream.ReadInteger(), i);
    ASSERT_EQ(stream.ReadString(), QString::number(i * 7));
    ASSERT_EQ(stream.ReadDouble(), i / 4.0);
  }
  // Past the last value the file is exhausted, and a further read returns 0.
  EXPECT_EQ(stream.ReadInteger(), 0);
}

// A snapshot in memory holds a file's bytes across many buffer flushes and a block larger
// than the buffer; written out whole, it is that file. The write limit of the tests (a
// full disk) holds for the file, never for memory.
TEST(UltraStream, MemoryHoldsTheFileBytesAndWritesThemOutWhole) {
  QImage picture(300, 300, QImage::Format_ARGB32); // 360,000 bytes of pixels
  picture.fill(qRgba(1, 2, 3, 4));
  auto write = [&](TUltraStream &s) {
    for (int i = 0; i < 20000; ++i) {
      s.WriteInteger(i);
      s.WriteString(QString::number(i * 7) + QChar(0xE9));
    }
    s.WriteBitmap32(&picture);
    s.WriteInt64(-1);
  };
  const QByteArray file = Written(write);
  // The limit is set only after the file version is written, so it reaches just the memory run and
  // WriteWholeFile. Memory output must ignore it.
  TUltraStream::SetWriteLimitForTesting(10);
  const QByteArray memory = InMemory(write);
  TempDir dir;
  // WriteWholeFile honours the limit, returns false, and must leave no full.dat behind.
  EXPECT_FALSE(TUltraStream::WriteWholeFile(dir.File("full.dat"), memory));
  // The limit is put back before any ASSERT below can end the test early, because every later test
  // shares it.
  TUltraStream::SetWriteLimitForTesting(-1);
  // This guards that the sample really is large: 20,000 records plus 360,000 pixel bytes.
  ASSERT_GT(file.size(), 400000);
  EXPECT_TRUE(memory == file);
  EXPECT_FALSE(QFileInfo::exists(dir.File("full.dat")));
  ASSERT_TRUE(TUltraStream::WriteWholeFile(dir.File("whole.dat"), memory));
  EXPECT_TRUE(ReadAll(dir.File("whole.dat")) == file);
}

// A full stamp, one without milliseconds and a bare date all parse. Unparsable text and an empty
// string fall back to 1900-01-01 00:00 instead of throwing.
TEST(UltraStream, DateTimeReaderNeverThrows) {
  struct {
    const char *Text;
    QDateTime Value;
  } cases[] = {
      {"2026-12-11 08:09:10.011", QDateTime(QDate(2026, 12, 11), QTime(8, 9, 10, 11))},
      {"2026-12-11 08:09:10", QDateTime(QDate(2026, 12, 11), QTime(8, 9, 10))},
      {"2026-12-11", QDateTime(QDate(2026, 12, 11), QTime(0, 0))},
      {"not a date", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
      {"", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
  };
  for (const auto &c : cases) {
    TempDir dir;
    QByteArray text(c.Text);
    QByteArray length(4, '\0');
    // Only the low length byte is set, which is enough since every text here is under 256 bytes.
    length[0] = char(text.size());
    ASSERT_TRUE(WriteAll(dir.File("d.dat"), length + text));
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForRead(dir.File("d.dat")));
    EXPECT_EQ(stream.ReadDateTime(), c.Value) << c.Text;
  }
}

// Every pixel is distinct: red 10x, green 20y, blue 30, alpha 40 + 50x + 100y, so row order and
// channel order can both be checked. For example, (0,1) is red 0, green 20, blue 30, alpha 140.
QImage SamplePicture() {
  QImage image(3, 2, QImage::Format_ARGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      image.setPixel(x, y, qRgba(10 * x, 20 * y, 30, 40 + 50 * x + 100 * y));
  return image;
}

TEST(UltraStream, Bitmap32IsAWholeBmpFileWithAlpha) {
  QImage image = SamplePicture();
  QByteArray bytes = Written([&](TUltraStream &s) {
    s.WriteBitmap32(&image);
    s.WriteInteger(77);
  });
  // The total is 54 header bytes, 3 × 2 pixels of 4 bytes, and the trailing integer: 54 + 24 + 4 =
  // 82. The BMP's own size field counts only the 78 picture bytes.
  ASSERT_EQ(bytes.size(), 54 + 3 * 2 * 4 + 4);
  EXPECT_EQ(bytes.left(2), "BM");
  EXPECT_EQ(bytes.mid(2, 4), Hex("4e000000"));  // file size 78
  EXPECT_EQ(bytes.mid(28, 2), Hex("2000"));     // 32 bits per pixel
  EXPECT_EQ(bytes.mid(54, 4), Hex("1e14008c")); // bottom row first: B G R A of (0,1)

  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("p.dat"), bytes));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("p.dat")));
  QImage back;
  stream.ReadBitmap32(&back);
  EXPECT_EQ(back.format(), QImage::Format_ARGB32);
  EXPECT_EQ(back, image);
  // The picture reader stops at the end of the picture, so the following 77 is read in place.
  EXPECT_EQ(stream.ReadInteger(), 77);
}

TEST(UltraStream, NullBitmapIsRefused) {
  TempDir dir;
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForWrite(dir.File("x.dat")));
  try {
    // Both directions reject a null image pointer by throwing EUltraException; only the write's
    // message is checked exactly.
    stream.WriteBitmap32(nullptr);
    FAIL() << "no exception";
  } catch (const EUltraException &e) {
    EXPECT_STREQ(e.what(), "null bitmap32 handle!");
  }
  EXPECT_THROW(stream.ReadBitmap32(nullptr), EUltraException);
}

TEST(UltraStream, BrokenBitmapHeaderIsDamage) {
  TempDir dir;
  // A header size of 0x7FFFFFFF, with only 66 bytes present, is damage: the image is cleared and
  // Damaged is set. The 0x0FFFFFFF case above only sets ReadPastEnd.
  ASSERT_TRUE(WriteAll(dir.File("p.dat"), Hex("424dffffff7f") + QByteArray(60, '\0')));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("p.dat")));
  QImage back(1, 1, QImage::Format_ARGB32);
  stream.ReadBitmap32(&back);
  EXPECT_TRUE(back.isNull());
  EXPECT_TRUE(stream.Damaged());
}

TEST(UltraStream, BitmapWithHugeDimensionsReadsAsNoPicture) {
  // A valid header whose width and height multiply past 64 bits of bytes.
  QByteArray bmp = Hex("424d"
                       "40000000" // file size 64
                       "00000000"
                       "36000000" // pixels at 54
                       "28000000" // info header 40
                       "ffffff7f" // width 2^31 - 1
                       "00000080" // height -2^31: top-down
                       "0100"
                       "2000" // 32 bits per pixel
                       "00000000") +
                   QByteArray(64 - 34, '\0');
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("p.dat"), bmp + Hex("05000000")));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForRead(dir.File("p.dat")));
  QImage back(1, 1, QImage::Format_ARGB32);
  // Width 2^31 - 1 times the height's magnitude 2^31 times 4 bytes is about 2^64, far too large to
  // allocate, so the image comes back null.
  stream.ReadBitmap32(&back);
  EXPECT_TRUE(back.isNull());
  // The next integer still reads 5, so the reader resumes after the 64 bytes the header declares
  // instead of losing its place.
  EXPECT_EQ(stream.ReadInteger(), 5);
}

TEST(UltraStream, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  QString name = dir.File("keep.dat");
  ASSERT_TRUE(WriteAll(name, "old contents"));
  // Under the limit, 100,000 integers (400,000 bytes) cannot all be written, so Commit fails and
  // WriteFailed is set.
  TUltraStream::SetWriteLimitForTesting(10);
  {
    TUltraStream stream;
    ASSERT_TRUE(stream.OpenForWrite(name));
    for (int i = 0; i < 100000; ++i)
      stream.WriteInteger(i);
    EXPECT_FALSE(stream.Commit());
    EXPECT_TRUE(stream.WriteFailed());
  }
  // The limit is reset after the stream's scope has closed.
  TUltraStream::SetWriteLimitForTesting(-1);
  // The old contents survive, and no temporary file is left beside them.
  EXPECT_EQ(ReadAll(name), "old contents");
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList{"keep.dat"});
}

// A saver that returns early: the file it started is dropped, never published.
TEST(UltraStream, WriteWithoutCommitLeavesTheCommittedFile) {
  struct {
    const char *Name;
    // There are three ways to abandon a write: destroying the stream, opening another file for
    // writing, or opening one for reading. ASSERT_TRUE inside a lambda returns only from that
    // lambda.
    std::function<void(TUltraStream &, const QString &other)> Leave;
  } cases[] = {{"destroyed", [](TUltraStream &, const QString &) {}},
               {"opens another file",
                [](TUltraStream &s, const QString &other) { ASSERT_TRUE(s.OpenForWrite(other)); }},
               {"opens a file to read",
                [](TUltraStream &s, const QString &other) { ASSERT_TRUE(s.OpenForRead(other)); }}};
  for (const auto &c : cases) {
    TempDir dir;
    const QString name = dir.File("list.dat");
    const QString other = dir.File("other.dat");
    {
      TUltraStream stream;
      ASSERT_TRUE(stream.OpenForWrite(name));
      for (int i = 0; i < 100; ++i)
        stream.WriteInteger(i);
      ASSERT_TRUE(stream.Commit());
    }
    ZydTest::TraceRecorder trace;
    {
      TUltraStream stream;
      ASSERT_TRUE(stream.OpenForWrite(name));
      stream.WriteInteger(7);
      c.Leave(stream, other);
    }
    // The first save wrote 100 integers, 400 bytes; the abandoned one must not replace it.
    EXPECT_EQ(ReadAll(name).size(), 400) << c.Name;
    // The first eight bytes are still 0 and 1 from the committed loop, not the 7 written
    // afterwards.
    EXPECT_EQ(ReadAll(name).left(8), Hex("0000000001000000")) << c.Name;
    EXPECT_TRUE(trace.Saw("not committed")) << c.Name;
    // No file matching list.dat.*, hidden ones included, may remain after the abandoned write.
    EXPECT_TRUE(QDir(dir.Path()).entryList({"list.dat.*"}, QDir::Files | QDir::Hidden).isEmpty())
        << c.Name;
  }
}

// Unlike leaving without Commit, Cancel writes no trace line. It closes the stream, keeps the old
// file, and leaves no other file behind.
TEST(UltraStream, CancelDropsTheFileQuietly) {
  TempDir dir;
  const QString name = dir.File("c.dat");
  ASSERT_TRUE(WriteAll(name, "old"));
  ZydTest::TraceRecorder trace;
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForWrite(name));
  stream.WriteInteger(1);
  stream.Cancel();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(ReadAll(name), "old");
  EXPECT_TRUE(trace.Lines().isEmpty());
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"c.dat"});
}

// A writer killed before its rename leaves its temporary file (no process holds its lock).
TEST(UltraStream, NextSaveRemovesTheTemporaryFileOfAKilledWriter) {
  TempDir dir;
  const QString name = dir.File("ZydPlayer.dat");
  // The leftover is named with AtomicFile's temporary prefix for the target plus an arbitrary
  // suffix. A successful Commit must remove it, leaving only the saved file.
  const QString leftover = Platform::AtomicFile::temporaryPrefix(name) + "Ab12Cd";
  ASSERT_TRUE(WriteAll(leftover, "a whole copy of what was being saved"));
  TUltraStream stream;
  ASSERT_TRUE(stream.OpenForWrite(name));
  stream.WriteInteger(3);
  ASSERT_TRUE(stream.Commit());
  EXPECT_FALSE(QFile::exists(leftover));
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ZydPlayer.dat"});
  EXPECT_EQ(ReadAll(name), Hex("03000000"));
}

TEST(UltraStream, ReadWriteStreamWritesInPlaceAfterWhatWasRead) {
  TempDir dir;
  QString name = dir.File("rw.dat");
  ASSERT_TRUE(WriteAll(name, Hex("010000000200000003000000")));
  {
    TUltraStream stream;
    // The true flag opens the file for reading and writing at one shared position. After 1 is
    // read, the write replaces the second integer (2 becomes 9), and the next read continues at
    // the third.
    ASSERT_TRUE(stream.OpenForRead(name, true));
    EXPECT_EQ(stream.ReadInteger(), 1);
    stream.WriteInteger(9);
    EXPECT_EQ(stream.ReadInteger(), 3);
  }
  EXPECT_EQ(ReadAll(name), Hex("010000000900000003000000"));
}

} // namespace
