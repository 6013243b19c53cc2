/*
 * Tests TUltraFileVersion and TUltraVersion against version blocks built in memory with
 * UltraVersionBlock's writer, placed inside arbitrary files or a made-up ELF file, and against the
 * test program's own executable. BuildBlock sizes a buffer with BlockSize and fills it through
 * TBlockWriter, and FileWithBlock buries the result among filler bytes, so the reader has to
 * locate the block inside plain data. Further tests cover version-text parsing, title options,
 * missing or truncated input, raw values and section offsets whose sum wraps, each expecting empty
 * results instead of reads outside the data.
 */
#include "Components/EasySystem/Core/System/UltraFileVersion.h"
#include "Components/EasySystem/Core/System/UltraVersionBlock.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <vector>

using namespace UltraVersionBlock;

namespace {

QByteArray BuildBlock(const TBlockSpec &spec) {
  std::vector<std::uint8_t> bytes(BlockSize(spec));
  TBlockWriter writer(bytes.data());
  WriteBlock(writer, spec);
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// A data file with the block somewhere in the middle of other bytes.
QString FileWithBlock(const ZydTest::TempDir &dir, const QByteArray &block) {
  QString name = dir.File("program.bin");
  // The 18 text bytes and 1001 filler bytes put the block at odd offset 1019, with 77 zero bytes
  // after it, so it sits neither at the start nor at the end.
  QByteArray bytes =
      QByteArray("not an executable\n") + QByteArray(1001, 'x') + block + QByteArray(77, '\0');
  EXPECT_TRUE(ZydTest::WriteAll(name, bytes));
  return name;
}

// Comments is empty on purpose, so tests can tell an empty value from an absent one.
const TStringValue kStrings[] = {
    {u"FileVersion", u"1.2.3.456"}, {u"ProductName", u"Probe"}, {u"Comments", u""}};

TBlockSpec ProbeSpec() {
  TBlockSpec spec;
  spec.Major = 1;
  spec.Minor = 2;
  spec.Patch = 3;
  spec.Build = 456;
  spec.Strings = kStrings;
  // Must equal the number of entries in kStrings.
  spec.StringCount = 3;
  return spec;
}

} // namespace

struct ParseVersionCase {
  const char *Text;
  int Main, Sub, Index, Build;
};

class ParseVersionTable : public ::testing::TestWithParam<ParseVersionCase> {};

TEST_P(ParseVersionTable, GivesFourNumbers) {
  const ParseVersionCase &c = GetParam();
  TUltraVersion version;
  // Per the table, commas or dots separate the parts, text after the fourth number is ignored, and
  // missing parts stay -1; an empty part keeps later parts in place, so "1..4.5" gives 1, -1, 4,
  // 5.
  version.ParseVersion(QString::fromUtf8(c.Text));
  EXPECT_EQ(version.MainVersion, c.Main);
  EXPECT_EQ(version.SubVersion, c.Sub);
  EXPECT_EQ(version.SubVersionIndex, c.Index);
  EXPECT_EQ(version.BuildNumber, c.Build);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseVersionTable,
                         ::testing::Values(ParseVersionCase{"2, 5, 0, 123", 2, 5, 0, 123},
                                           ParseVersionCase{"1.2.3.456 beta", 1, 2, 3, 456},
                                           ParseVersionCase{"1.2.3.456", 1, 2, 3, 456},
                                           ParseVersionCase{"7", 7, -1, -1, -1},
                                           ParseVersionCase{"3.1", 3, 1, -1, -1},
                                           ParseVersionCase{"1..4.5", 1, -1, 4, 5},
                                           ParseVersionCase{"", -1, -1, -1, -1}));

TEST(UltraFileVersion, BuiltExecutableCarriesTheBuildVersion) {
  TUltraFileVersion own(QCoreApplication::applicationFilePath());
  // Worked out at compile time from the build's ZYD_VERSION, so the expectation follows whatever
  // version the build sets.
  constexpr TFourPartVersion expected = FourPartVersion(ZYD_VERSION);
  ASSERT_TRUE(own.HasFixedInfo());
  EXPECT_EQ(own.Value(uvkFileVersion), QString::fromUtf16(expected.Text));
  EXPECT_EQ(own.Value(uvkProductName), QStringLiteral("Zyd Media Player"));
  ASSERT_EQ(own.TableLanguages().size(), 1);
  EXPECT_EQ(own.TableLanguages()[0].Language, 0x0409);
  EXPECT_EQ(own.TableLanguages()[0].CodePage, 0x04B0);
  EXPECT_EQ(own.Translations(), QList<std::uint32_t>{0x04B00409});

  TUltraVersion version; // the running program's own file
  // Called for its side effect of filling the four number fields; the returned title is not
  // checked.
  version.GetVersionTitle();
  EXPECT_EQ(version.MainVersion, expected.Parts[0]);
  EXPECT_EQ(version.SubVersion, expected.Parts[1]);
  EXPECT_EQ(version.SubVersionIndex, expected.Parts[2]);
  EXPECT_EQ(version.BuildNumber, expected.Parts[3]);
}

TEST(UltraFileVersion, VersionTitleFollowsOptions) {
  ZydTest::TempDir dir;
  TUltraVersion version;
  version.ProgramName = "Probe";
  version.SetFileName(FileWithBlock(dir, BuildBlock(ProbeSpec())));
  // Default options show main.sub and the build number; the sub index 3 appears only once
  // voSubVersionIndex is set.
  EXPECT_EQ(version.GetVersionTitle(), "1.2 Build 456");
  EXPECT_EQ(version.GetTitle(), "Probe v1.2 Build 456");
  version.Options = voBuildNumber | voSubVersionIndex;
  EXPECT_EQ(version.GetVersionTitle(), "1.2.3 Build 456");
  version.Options = 0;
  EXPECT_EQ(version.GetVersionTitle(), "1.2");
}

TEST(UltraFileVersion, FileWithoutBlockHasNoVersion) {
  ZydTest::TempDir dir;
  QString name = dir.File("plain.txt");
  // The file holds the block's key text but no real block, so finding that text alone must not
  // count as version info.
  ASSERT_TRUE(ZydTest::WriteAll(name, "VS_VERSION_INFO but no block here"));
  TUltraFileVersion file(name);
  EXPECT_FALSE(file.HasFixedInfo());
  EXPECT_TRUE(file.AllValues().isEmpty());
  EXPECT_EQ(file.Value(uvkFileVersion), QString());

  TUltraVersion version;
  version.SetFileName(name);
  // With no block all four numbers stay -1, yet the title still shows them.
  EXPECT_EQ(version.GetVersionTitle(), "-1.-1 Build -1");
}

TEST(UltraFileVersion, UnreadableFileKeepsPreviousVersion) {
  ZydTest::TempDir dir;
  TUltraVersion version;
  version.SetFileName(FileWithBlock(dir, BuildBlock(ProbeSpec())));
  // Reading the missing file fails, so FileName changes while the numbers from the earlier file
  // are kept.
  version.SetFileName(dir.File("missing.exe"));
  EXPECT_EQ(version.FileName(), dir.File("missing.exe"));
  EXPECT_EQ(version.GetVersionTitle(), "1.2 Build 456");
}

TEST(UltraFileVersion, ValuesFlagsAndEmptyText) {
  TBlockSpec spec = ProbeSpec();
  spec.FileFlags = uffDebug | uffPreRelease | 0x100; // a bit outside the mask is dropped
  spec.FileFlagsMask = uffPreRelease | uffPrivateBuild;
  TUltraFileVersion version = TUltraFileVersion::FromBlock(BuildBlock(spec));
  // Only uffPreRelease survives: uffDebug lies outside the mask just like 0x100.
  EXPECT_EQ(version.FileFlags(), std::uint32_t(uffPreRelease));
  EXPECT_EQ(version.CurrentValues(),
            QStringList({"FileVersion=1.2.3.456", "ProductName=Probe", "Comments="}));
  QString value = "old";
  // A missing key returns false and clears the out value; key 13 also gives false.
  EXPECT_FALSE(version.GetValue(uvkCompanyName, value));
  EXPECT_EQ(value, QString());
  EXPECT_TRUE(version.GetValue(uvkComments, value));
  EXPECT_FALSE(version.GetValue(13, value));
}

TEST(UltraFileVersion, RawValueBecomesHexText) {
  // A string table whose one value is raw data of two bytes.
  std::vector<std::uint8_t> bytes(512);
  TBlockWriter w(bytes.data());
  // Root value length 52 holds the fixed info: the signature plus 12 zero words, 13 words of 4
  // bytes.
  std::size_t root = w.BeginNode(52, 0, u"VS_VERSION_INFO");
  w.U32(kFixedSignature);
  for (int i = 0; i < 12; ++i)
    w.U32(0);
  std::size_t info = w.BeginNode(0, 1, u"StringFileInfo");
  // The table key is read as language then code page, giving 0x0804 and 0x03A8 below.
  std::size_t table = w.BeginNode(0, 1, u"080403A8");
  // Type 0 with length 2 marks binary data, shown as $ and hex digits: 0x0A1B becomes $0A1B.
  std::size_t raw = w.BeginNode(2, 0, u"Special");
  w.U16(0x0A1B);
  w.EndNode(raw);
  w.EndNode(table);
  w.EndNode(info);
  w.EndNode(root);
  TUltraFileVersion version = TUltraFileVersion::FromBlock(
      QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(w.Pos())));
  EXPECT_EQ(version.CurrentValues(), QStringList{"Special=$0A1B"});
  ASSERT_EQ(version.TableLanguages().size(), 1);
  EXPECT_EQ(version.TableLanguages()[0].Language, 0x0804);
  EXPECT_EQ(version.TableLanguages()[0].CodePage, 0x03A8);
}

TEST(UltraFileVersion, TruncatedBlocksNeverReadOutside) {
  QByteArray block = BuildBlock(ProbeSpec());
  // Every prefix from empty up to one byte short of the full block must parse without yielding
  // more than the three strings.
  for (int size = 0; size < block.size(); ++size) {
    QByteArray cut = block.left(size);
    TUltraFileVersion version = TUltraFileVersion::FromBlock(cut);
    EXPECT_LE(version.AllValues().size(), 3);
  }
}

namespace {

// A 64-bit ELF file with two sections: the version section (named at offset 0 of the
// names) and the section names, placed where the caller says, then Tail at offset 256.
QByteArray ElfFile(quint64 namesOffset, quint64 namesSize, quint64 versionOffset,
                   quint64 versionSize, const QByteArray &tail = {}) {
  // The 64-byte ELF header and two 64-byte section entries at 64 and 128 fill the first 192 bytes;
  // the names string follows at 192.
  QByteArray bytes(256, '\0');
  auto put = [&](int at, quint64 value, int width) {
    for (int i = 0; i < width; ++i)
      bytes[at + i] = char((value >> (8 * i)) & 0xFF);
  };
  bytes.replace(0, 6,
                QByteArray("\x7F"
                           "ELF\x02\x01",
                           6));
  put(0x28, 64, 8); // section table
  put(0x3A, 64, 2); // entry size
  put(0x3C, 2, 2);  // entries
  put(0x3E, 1, 2);  // the names are entry 1
  put(64 + 0x18, versionOffset, 8);
  put(64 + 0x20, versionSize, 8);
  put(128 + 0x18, namesOffset, 8);
  put(128 + 0x20, namesSize, 8);
  bytes.replace(192, 13, QByteArray(".zyd_version\0", 13));
  return bytes + tail;
}

} // namespace

TEST(UltraFileVersion, HostileElfOffsetsNeverReadOutside) {
  ZydTest::TempDir dir;
  const QByteArray block = BuildBlock(ProbeSpec());
  const QString sane = dir.File("sane");
  // The block is appended at offset 256, matching versionOffset, and the names are 13 bytes at
  // 192.
  ASSERT_TRUE(ZydTest::WriteAll(sane, ElfFile(192, 13, 256, quint64(block.size()), block)));
  EXPECT_EQ(TUltraFileVersion(sane).Value(uvkFileVersion), "1.2.3.456");

  // Offset + size wraps round to a small number that seems to fit.
  const quint64 far = quint64(1) << 40;
  // In 64-bit unsigned sums, (0 - far) + (far + 64) wraps to 64 and (0 - far) + (far + 8) to 8;
  // 256 + ~0 wraps to 255. All three look small enough to fit the file.
  const QByteArray hostile[] = {
      ElfFile(0 - far, far + 64, 256, 16),       // the names
      ElfFile(192, 13, 0 - far, far + 8),        // the version section
      ElfFile(192, 13, 256, ~quint64(0), block), // a size past the end
  };
  for (const QByteArray &bytes : hostile) {
    const QString name = dir.File("hostile");
    ASSERT_TRUE(ZydTest::WriteAll(name, bytes));
    TUltraFileVersion version(name);
    // Each case must end with no fixed info and no values instead of reading beyond the file.
    EXPECT_FALSE(version.HasFixedInfo());
    EXPECT_TRUE(version.AllValues().isEmpty());
  }
}
