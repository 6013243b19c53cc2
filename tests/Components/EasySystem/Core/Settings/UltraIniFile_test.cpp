// The INI engine and the settings facade against literal file texts.
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using ZydTest::ReadAll;
using ZydTest::TempDir;
using ZydTest::WriteAll;
using namespace std::chrono_literals;

namespace {

// Another process on the same file: this test program again, running the probe below
// with the settings given as ZYD_INI_<name> variables. PROBE "set" writes KEY=VALUE in
// section S of FILE; "writer" waits for the file GO to exist, then writes COUNT keys
// named KEY<n> in section S, one write each, through one settings object that stays open.
void StartProbe(QProcess &probe, const QMap<QString, QString> &settings) {
  // Each setting goes into a copy of this process's environment under a ZYD_INI_ prefix, where the
  // probe reads it with qEnvironmentVariable.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (auto it = settings.begin(); it != settings.end(); ++it)
    env.insert("ZYD_INI_" + it.key(), it.value());
  probe.setProcessEnvironment(env);
  // The child's test output appears in this test's output.
  probe.setProcessChannelMode(QProcess::ForwardedChannels);
  // The filter runs only the probe. The second flag is needed because gtest otherwise skips tests
  // named DISABLED_.
  probe.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=UltraIniFileProbe.DISABLED_Run", "--gtest_also_run_disabled_tests"});
}

// Waits up to 60 seconds. A timeout, a crash or a nonzero exit code all count as failure, and a
// failed assertion inside the probe gives a nonzero exit.
bool ProbeSucceeded(QProcess &probe) {
  return probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit &&
         probe.exitCode() == 0;
}

// Its DISABLED_ name keeps it out of normal runs, so it runs only in a child started by
// StartProbe.
TEST(UltraIniFileProbe, DISABLED_Run) {
  const QString mode = qEnvironmentVariable("ZYD_INI_PROBE");
  const QString key = qEnvironmentVariable("ZYD_INI_KEY");
  TUltraRegIniFile ini;
  ini.SetPath(qEnvironmentVariable("ZYD_INI_FILE"));
  ini.SetSection("S");
  if (mode == "set") {
    ASSERT_TRUE(ini.WriteStringValue(key, qEnvironmentVariable("ZYD_INI_VALUE")));
  } else if (mode == "writer") {
    ini.ReadStringValue(key, ""); // open the file before the race starts
    // Polls each millisecond until the go file appears, so both writers start at about the same
    // moment.
    while (!QFileInfo::exists(qEnvironmentVariable("ZYD_INI_GO")))
      QThread::msleep(1);
    const int count = qEnvironmentVariableIntValue("ZYD_INI_COUNT");
    // Each key is its own write call, so each one reaches the file on its own while the other
    // process writes too.
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(ini.WriteIntegerValue(key + QString::number(i), i));
  } else {
    FAIL() << "unknown probe mode";
  }
}

// The fixture covers spaces around names and values, '=' and ';' inside values, outer quotes and
// UTF-8. It also covers hex and overflowing integers, malformed numbers and dates, a decimal
// comma, a line with no '=', a commented key and a second header differing only in case.
const QByteArray kReadFixture = "; the program's options\n"
                                "[General]\n"
                                "  Name = Zyd Player  \n"
                                "Formula=a=b;c\n"
                                "Quoted=\"hello\"\n"
                                "Single='x'\n"
                                "Inner=say \"hi\" now\n"
                                "Chinese=播放器\n"
                                "Hex=0x1F\n"
                                "HexAll=0xFFFFFFFF\n"
                                "Dec=-42\n"
                                "BadInt=12a\n"
                                "Huge=99999999999\n"
                                "On=1\n"
                                "Off=0\n"
                                "Two=2\n"
                                "Float=3.25\n"
                                "FloatComma=3,5\n"
                                "BadFloat=abc\n"
                                "Date=2006-05-07\n"
                                "LooseDate=2006-5-7 12:00\n"
                                "BadDate=2006-02-30\n"
                                "Empty=\n"
                                "just a line\n"
                                ";Commented=7\n"
                                "[general]\n"
                                "Name=second\n";

struct StringCase {
  const char *Section;
  const char *Key;
  const char *Expected;
};

// Names match without regard to case and values are trimmed. One pair of outer double or single
// quotes is removed while inner quotes stay, and the value starts after the first '='.
TEST(UltraIniFileTest, StringsReadByWindowsProfileRules) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("a.ini"), kReadFixture));
  TUltraIniFile ini(dir.File("a.ini"));
  const StringCase cases[] = {
      {"General", "Name", "Zyd Player"},
      {"GENERAL", "nAmE", "Zyd Player"},
      {"General", "Formula", "a=b;c"},
      {"General", "Quoted", "hello"},
      {"General", "Single", "x"},
      {"General", "Inner", "say \"hi\" now"},
      {"General", "Chinese", "播放器"},
      {"General", "Empty", ""},
      {"General", "Missing", "<default>"},
      {"General", ";Commented", "<default>"},
      {"General", "just a line", "<default>"},
      {"Nowhere", "Name", "<default>"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), QString::fromUtf8(c.Expected))
        << c.Section << "/" << c.Key;
  // The later [general] header is not a second section: ReadSections lists one name, and Name
  // keeps its first value.
  EXPECT_TRUE(ini.SectionExists("GENERAL"));
  EXPECT_FALSE(ini.SectionExists("Nowhere"));
  EXPECT_EQ(ini.ReadSections(), QStringList{"General"});
}

TEST(UltraIniFileTest, TypedValuesFallBackToTheDefault) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("a.ini"), kReadFixture));
  TUltraIniFile ini(dir.File("a.ini"));
  // 0x1F reads as 31, and 0xFFFFFFFF reads as its 32-bit pattern, -1. Trailing junk, a decimal
  // beyond 32 bits, an empty value and plain text all give the default 77.
  const struct {
    const char *Key;
    qint32 Expected;
  } ints[] = {{"Hex", 31},  {"HexAll", -1}, {"Dec", -42},    {"BadInt", 77},
              {"Huge", 77}, {"Empty", 77},  {"Missing", 77}, {"Name", 77}};
  for (const auto &c : ints)
    EXPECT_EQ(ini.ReadInteger("general", c.Key, 77), c.Expected) << c.Key;

  // Any nonzero integer reads true, so 2 does. A value that is not an integer gives the default.
  EXPECT_TRUE(ini.ReadBool("General", "On", false));
  EXPECT_FALSE(ini.ReadBool("General", "Off", true));
  EXPECT_TRUE(ini.ReadBool("General", "Two", false));
  EXPECT_TRUE(ini.ReadBool("General", "BadInt", true));
  EXPECT_FALSE(ini.ReadBool("General", "Missing", false));

  EXPECT_DOUBLE_EQ(ini.ReadFloat("General", "Float", 0), 3.25);
  // A comma is accepted as the decimal separator, so 3,5 reads 3.5.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("General", "FloatComma", 0), 3.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("General", "BadFloat", 1.5), 1.5);

  const QDate fallback(2000, 1, 1);
  // A single-digit month and day and a trailing time are accepted. An impossible date such as
  // February 30 gives the default.
  EXPECT_EQ(ini.ReadDate("General", "Date", fallback), QDate(2006, 5, 7));
  EXPECT_EQ(ini.ReadDate("General", "LooseDate", fallback), QDate(2006, 5, 7));
  EXPECT_EQ(ini.ReadDate("General", "BadDate", fallback), fallback);
  EXPECT_EQ(ini.ReadDate("General", "Name", fallback), fallback);
}

// Only the written lines change. A matched key keeps its spelling from the file (y for Y), a new
// key goes after the section's last non-blank line, bytes that are not UTF-8 stay, and a new
// section follows a blank line at the end.
TEST(UltraIniFileTest, RewriteKeepsCommentsOrderAndUntouchedBytes) {
  TempDir dir;
  const QString name = dir.File("keep.ini");
  ASSERT_TRUE(WriteAll(name, "; settings\n"
                             "[A]\n"
                             "x = 1\n"
                             "; note about y\n"
                             "y=2\n"
                             "odd line \xff\xfe\n"
                             "\n"
                             "[B]\n"
                             "z=3\n"));
  TUltraIniFile ini(name);
  EXPECT_TRUE(ini.WriteString("a", "Y", "5"));
  EXPECT_TRUE(ini.WriteInteger("A", "new", 7));
  EXPECT_TRUE(ini.WriteString("B", "Z", "4"));
  EXPECT_TRUE(ini.WriteString("C", "k", "v"));
  EXPECT_EQ(ReadAll(name), QByteArray("; settings\n"
                                      "[A]\n"
                                      "x = 1\n"
                                      "; note about y\n"
                                      "y=5\n"
                                      "odd line \xff\xfe\n"
                                      "new=7\n"
                                      "\n"
                                      "[B]\n"
                                      "z=4\n"
                                      "\n"
                                      "[C]\n"
                                      "k=v\n"));
}

// Keys added during the pass are appended in order after the section's content but ahead of its
// trailing blank and space-only lines.
TEST(UltraIniFileTest, KeysAddedBeforeALaterSectionAreFoundAndWrittenInPlace) {
  TempDir dir;
  const QString name = dir.File("grow.ini");
  ASSERT_TRUE(WriteAll(name, "[A]\nx=1\nX=second\n\n \n[B]\ny=2\n"));
  TUltraIniFile ini(name);
  // Writes during the pass stay in memory, and the file changes only when EndUpdate saves it.
  ini.BeginUpdate();
  for (const char *key : {"k1", "k2", "k3"})
    EXPECT_TRUE(ini.WriteString("A", key, key));
  // K2 in section a finds the k2 added earlier in this same pass.
  EXPECT_TRUE(ini.WriteString("a", "K2", "two"));
  // Of the case-only duplicates x and X, the first is the one written, and ReadSection lists x
  // alone.
  EXPECT_TRUE(ini.WriteString("A", "x", "first"));
  EXPECT_TRUE(ini.WriteString("B", "z", "3"));
  EXPECT_TRUE(ini.EndUpdate());
  EXPECT_EQ(ini.ReadString("A", "k1", ""), "k1");
  EXPECT_EQ(ini.ReadString("A", "k3", ""), "k3");
  EXPECT_EQ(ini.ReadSection("A"), QStringList({"x", "k1", "k2", "k3"}));
  EXPECT_EQ(ReadAll(name), QByteArray("[A]\nx=first\nX=second\nk1=k1\nk2=two\nk3=k3\n\n \n"
                                      "[B]\ny=2\nz=3\n"));
}

// A name is refused when the next parse could not give it back. This covers keys that are empty,
// blank, contain '=' or start with '[' or ';' after spaces, and section names containing ']'. A
// ']' or ';' inside a key and an empty section name are allowed.
TEST(UltraIniFileTest, NamesTheFileCannotGiveBackAreRefused) {
  const QByteArray before = "[History]\nSong1=a\n\n[Next]\nx=1\n";
  const struct {
    const char *Section;
    const char *Key;
    bool Written;
  } cases[] = {
      {"History", "[Live] Song", false},
      {"History", " [Live] Song", false},
      {"History", ";Song", false},
      {"History", "a=b", false},
      {"History", "", false},
      {"History", " ", false},
      {"Live] Song", "Key", false},
      {"History]", "Key", false},
      {"History", "Song [Live]", true},
      {"History", "a;b]", true},
      {"[Live", "Key", true},
      {"Live [2]x", "Key", false},
      {"", "Key", true},
  };
  TempDir dir;
  int n = 0;
  for (const auto &c : cases) {
    const QString name = dir.File(QStringLiteral("names%1.ini").arg(++n));
    ASSERT_TRUE(WriteAll(name, before));
    // A refused write must leave a trace containing "refused", and an accepted one must not.
    ZydTest::TraceRecorder trace;
    TUltraIniFile ini(name);
    EXPECT_EQ(ini.WriteString(c.Section, c.Key, "v"), c.Written) << c.Section << "/" << c.Key;
    EXPECT_EQ(trace.Saw("refused"), !c.Written) << c.Section << "/" << c.Key;
    // A refused name leaves the file unchanged byte for byte and is not found afterwards. It is
    // refused again inside an update pass, whose EndUpdate still succeeds.
    if (!c.Written) {
      EXPECT_EQ(ReadAll(name), before) << c.Section << "/" << c.Key;
      EXPECT_FALSE(ini.ValueExists(c.Section, c.Key)) << c.Section << "/" << c.Key;
      ini.BeginUpdate();
      EXPECT_FALSE(ini.WriteString(c.Section, c.Key, "v")) << c.Section << "/" << c.Key;
      EXPECT_TRUE(ini.EndUpdate());
      EXPECT_EQ(ReadAll(name), before) << c.Section << "/" << c.Key;
      continue;
    }
    // Read back as the next run of the program would: the file parsed afresh.
    const QString copy = dir.File(QStringLiteral("copy%1.ini").arg(n));
    // The copy has a new path, so it is parsed from disk rather than taken from the state shared
    // by objects on the same file.
    ASSERT_TRUE(WriteAll(copy, ReadAll(name)));
    TUltraIniFile fresh(copy);
    EXPECT_EQ(fresh.ReadString(c.Section, c.Key, "-"), "v") << c.Section << "/" << c.Key;
    EXPECT_EQ(fresh.ReadString("History", "Song1", "-"), "a") << c.Section << "/" << c.Key;
    EXPECT_EQ(fresh.ReadString("Next", "x", "-"), "1") << c.Section << "/" << c.Key;
  }
}

// Bools are written as 1 and 0, floats in their shortest form without a trailing .0, and dates as
// yyyy-MM-dd. Strings go out raw with their spaces and quotes but read back trimmed, and each CR
// or LF becomes one space.
TEST(UltraIniFileTest, WrittenValuesTakeTheirStoredForms) {
  TempDir dir;
  const QString name = dir.File("forms.ini");
  TUltraIniFile ini(name);
  ini.WriteBool("S", "On", true);
  ini.WriteBool("S", "Off", false);
  ini.WriteInteger("S", "Int", -5);
  ini.WriteFloat("S", "Float", 0.1);
  ini.WriteFloat("S", "Speed", 98304.0);
  ini.WriteDate("S", "Day", QDate(2006, 5, 7));
  ini.WriteString("S", "Text", " a=b;\"c\" 播放 ");
  ini.WriteString("S", "Lines", "one\r\ntwo\nthree");
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nOn=1\nOff=0\nInt=-5\nFloat=0.1\nSpeed=98304\n"
                                      "Day=2006-05-07\nText= a=b;\"c\" 播放 \n"
                                      "Lines=one  two three\n"));
  EXPECT_EQ(ini.ReadString("S", "Text", ""), QString::fromUtf8("a=b;\"c\" 播放"));
}

// LF, CR and CRLF files all read, and a missing final line end gets one. The new line takes the
// file's ending; in the mixed case "\r\r\n" counts as two line ends and the whole file is
// rewritten with CRLF.
TEST(UltraIniFileTest, LineEndsAreReadAndKept) {
  const struct {
    const char *Name;
    QByteArray Before;
    QByteArray After; // once y=2 is written
  } cases[] = {
      {"LF", "[A]\nx=1\nw=0", "[A]\nx=1\nw=0\ny=2\n"},
      {"CRLF", "[A]\r\nx=1\r\nw=0\r\n", "[A]\r\nx=1\r\nw=0\r\ny=2\r\n"},
      {"CR", "[A]\rx=1\rw=0\r", "[A]\rx=1\rw=0\ry=2\r"},
      {"CR then CRLF", "[A]\rx=1\r\r\nw=0\n", "[A]\r\nx=1\r\n\r\nw=0\r\ny=2\r\n"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    const QString name = dir.File("ends.ini");
    ASSERT_TRUE(WriteAll(name, c.Before));
    TUltraIniFile ini(name);
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1") << c.Name;
    EXPECT_EQ(ini.ReadString("A", "w", ""), "0") << c.Name;
    EXPECT_TRUE(ini.WriteString("A", "y", "2")) << c.Name;
    EXPECT_EQ(ReadAll(name), c.After) << c.Name;
  }
}

TEST(UltraIniFileTest, ObjectsOnOneFileSeeEachOthersWritesAtOnce) {
  TempDir dir;
  const QString name = dir.File("shared.ini");
  TUltraIniFile first(name);
  // A path spelled with "/./" still names the same file. The two objects share one copy of it, and
  // names match in any case.
  TUltraIniFile second(dir.Path() + "/./shared.ini");
  EXPECT_TRUE(first.WriteString("S", "Key", "one"));
  EXPECT_EQ(second.ReadString("s", "key", ""), "one");
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nKey=one\n"));

  TUltraRegIniFile facadeA, facadeB;
  facadeA.SetPath(name);
  facadeB.SetPath(name);
  facadeA.SetSection("S");
  facadeB.SetSection("S");
  EXPECT_TRUE(facadeB.WriteIntegerValue("Count", 3));
  EXPECT_EQ(facadeA.ReadIntegerValue("Count", 0), 3);
  EXPECT_EQ(first.ReadInteger("S", "Count", 0), 3);
}

TEST(UltraIniFileTest, UpdatePassWritesTheFileOnce) {
  TempDir dir;
  const QString name = dir.File("pass.ini");
  ASSERT_TRUE(WriteAll(name, "[S]\nA=0\n"));
  TUltraIniFile ini(name);
  TUltraIniFile other(name);
  ini.BeginUpdate();
  ini.WriteString("S", "A", "1");
  // The second object's write is held by the pass too, and that object already reads the first
  // one's pending value.
  other.WriteString("S", "B", "2"); // joins the running pass
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nA=0\n"));
  EXPECT_EQ(other.ReadString("S", "A", ""), "1");
  EXPECT_TRUE(ini.EndUpdate());
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nA=1\nB=2\n"));
}

TEST(UltraIniFileTest, FileChangedOutsideIsReadAgainByTheNextObject) {
  TempDir dir;
  const QString name = dir.File("outside.ini");
  ASSERT_TRUE(WriteAll(name, "[S]\nA=old\n"));
  TUltraIniFile kept(name);
  EXPECT_EQ(kept.ReadString("S", "A", ""), "old");
  // Same size, same inode and most likely the same file time: still noticed.
  ASSERT_TRUE(WriteAll(name, "[S]\nA=new\n"));
  TUltraIniFile fresh(name);
  EXPECT_EQ(fresh.ReadString("S", "A", ""), "new");
  EXPECT_EQ(kept.ReadString("S", "A", ""), "new");
  ASSERT_TRUE(WriteAll(name, "[S]\nA=newer value\n"));
  EXPECT_EQ(TUltraIniFile(name).ReadString("S", "A", ""), "newer value");
}

TEST(UltraIniFileTest, NewAndExistingFilesAreOwnerOnly) {
  TempDir dir;
  // Neither the file nor its sub directory exists until the first write creates both.
  const QString name = dir.File("sub/new.ini");
  TUltraIniFile ini(name);
  EXPECT_FALSE(QFileInfo::exists(name));
  EXPECT_TRUE(ini.WriteString("S", "A", "1"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
  // The new file is readable and writable by its owner only. A write also narrows an existing 0644
  // file to 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const QString shared = dir.File("data.ini");
  ASSERT_TRUE(WriteAll(shared, "[S]\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
  TUltraIniFile data(shared);
  EXPECT_TRUE(data.WriteString("S", "A", "1"));
  ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file left; the writers' lock file stays.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList({"data.ini", "data.ini.lock"}));
}

TEST(UltraIniFileTest, SaveRemovesTheCopyAKilledWriterLeft) {
  TempDir dir;
  const QString name = dir.File("options.ini");
  ASSERT_TRUE(WriteAll(name, "[Proxy]\nProxyPassword=old\n"));
  // A file named after the target with the .zyd-save- suffix counts as an unfinished save copy and
  // is deleted by the next save.
  const QString leftover = name + ".zyd-save-Ab12Cd";
  ASSERT_TRUE(WriteAll(leftover, "[Proxy]\nProxyPassword=secret\n"));
  TUltraIniFile ini(name);
  EXPECT_TRUE(ini.WriteString("Proxy", "ProxyPassword", "new"));
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_EQ(ReadAll(name), QByteArray("[Proxy]\nProxyPassword=new\n"));
}

// A file size limit makes the real write fail, as a full disk would (also as root).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // SIGXFSZ is ignored, so going past the limit makes the write fail with an error instead of
    // ending the process. Only the soft limit is lowered.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the saved limit and the saved signal handler when the scope ends.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(UltraIniFileTest, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const QString name = dir.File("whole.ini");
  const QByteArray old = "; keep me\n[S]\nA=1\n";
  ASSERT_TRUE(WriteAll(name, old));
  TUltraIniFile ini(name);
  {
    // Four bytes over the old size, which is too small for the 200 extra characters.
    FileSizeLimit limit(old.size() + 4);
    EXPECT_FALSE(ini.WriteString("S", "Long", QString(200, QLatin1Char('x'))));
  }
  // The old file is unchanged and no temporary copy remains, only the lock file.
  EXPECT_EQ(ReadAll(name), old);
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList({"whole.ini", "whole.ini.lock"}));
  // The change was kept and goes out with the next write that succeeds.
  EXPECT_TRUE(ini.WriteString("S", "B", "2"));
  // The refused change stayed pending in memory and goes out with the next successful write, ahead
  // of B.
  EXPECT_EQ(ReadAll(name), old + "Long=" + QByteArray(200, 'x') + "\nB=2\n");
}

// A settings object on a file of the given text, in section S.
struct TStoreOnFile {
  // Members are built in declaration order: dir, then name from dir, then ini. That is why the
  // body can use all three.
  explicit TStoreOnFile(const QByteArray &text) {
    EXPECT_TRUE(WriteAll(name, text));
    ini.SetPath(name);
    ini.SetSection("S");
  }
  TempDir dir;
  const QString name = dir.File("shared.ini");
  TUltraRegIniFile ini;
};

TEST(UltraRegIniFileTest, OpenStoreSeesEditsMadeOutsideAndKeepsThemWhenWriting) {
  ZydTest::Watchdog watchdog(120s);
  TStoreOnFile store("[S]\nA=old\nB=1\n");
  auto &[dir, name, ini] = store;
  EXPECT_EQ(ini.ReadStringValue("A", ""), "old");

  QProcess other;
  StartProbe(other, {{"PROBE", "set"}, {"FILE", name}, {"KEY", "A"}, {"VALUE", "new"}});
  ASSERT_TRUE(ProbeSucceeded(other));
  // The change made by another process is seen without reopening the store.
  EXPECT_EQ(ini.ReadStringValue("A", ""), "new");
  EXPECT_TRUE(ini.WriteIntegerValue("B", 2));
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nA=new\nB=2\n"));

  // A text editor saving in place: same inode, same size, most likely the same file time.
  ASSERT_TRUE(WriteAll(name, "[S]\nA=eee\nB=2\n"));
  // An in-place rewrite of the same size is noticed as well.
  EXPECT_EQ(ini.ReadStringValue("A", ""), "eee");
  ASSERT_TRUE(WriteAll(name, "[S]\nA=fff\nB=2\n"));
  // Writing B starts from the latest content, so the outside A=fff survives.
  EXPECT_TRUE(ini.WriteIntegerValue("B", 3));
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nA=fff\nB=3\n"));
}

TEST(UltraRegIniFileTest, UpdatePassAppliesItsWritesToAnEditMadeDuringIt) {
  ZydTest::Watchdog watchdog(120s);
  TStoreOnFile store("[S]\nA=0\nC=0\n");
  auto &[dir, name, ini] = store;
  // Within a pass the outside edit to C is read. At EndUpdate the pending A and B are applied on
  // top of the edited file.
  ini.BeginUpdate();
  EXPECT_TRUE(ini.WriteIntegerValue("A", 1));
  QProcess other;
  StartProbe(other, {{"PROBE", "set"}, {"FILE", name}, {"KEY", "C"}, {"VALUE", "edited"}});
  ASSERT_TRUE(ProbeSucceeded(other));
  EXPECT_TRUE(ini.WriteIntegerValue("B", 2));
  EXPECT_EQ(ini.ReadStringValue("C", ""), "edited");
  EXPECT_EQ(ini.ReadIntegerValue("A", 0), 1);
  EXPECT_TRUE(ini.EndUpdate());
  EXPECT_EQ(ReadAll(name), QByteArray("[S]\nA=1\nC=edited\nB=2\n"));
}

TEST(UltraRegIniFileTest, WritersInTwoProcessesLoseNothing) {
  ZydTest::Watchdog watchdog(300s);
  TempDir dir;
  const QString name = dir.File("race.ini");
  const QString go = dir.File("go");
  constexpr int kWrites = 200;
  QProcess first, second;
  for (auto [probe, prefix] : {std::pair{&first, "P"}, std::pair{&second, "Q"}})
    StartProbe(*probe, {{"PROBE", "writer"},
                        {"FILE", name},
                        {"KEY", prefix},
                        {"GO", go},
                        {"COUNT", QString::number(kWrites)}});
  ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
  // The go file is created only after both probes have started, so their 200 writes each overlap.
  ASSERT_TRUE(WriteAll(go, ""));
  ASSERT_TRUE(ProbeSucceeded(first));
  ASSERT_TRUE(ProbeSucceeded(second));
  TUltraIniFile ini(name);
  int found = 0;
  // Each comparison adds one when a key holds its own index, and the -1 default never matches. All
  // 400 keys must therefore survive both processes' rewrites.
  for (const char *prefix : {"P", "Q"})
    for (int i = 0; i < kWrites; ++i)
      found += ini.ReadInteger("S", prefix + QString::number(i), -1) == i;
  EXPECT_EQ(found, 2 * kWrites);
}

TEST(UltraRegIniFileTest, EmptyPathMeansTheProgramsSettingsFile) {
  TUltraRegIniFile ini;
  // Path stays empty until first use, which resolves it to the program's base name plus .ini in
  // the user's home.
  EXPECT_TRUE(ini.Path().isEmpty());
  EXPECT_EQ(ini.ReadInteger("S", "A", 5), 5);
  const QString expected = ZydTest::UserHome() + "/" +
                           QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                           ".ini";
  EXPECT_EQ(QFileInfo(ini.Path()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
  EXPECT_TRUE(ini.WriteInteger("S", "A", 6));
  EXPECT_EQ(ReadAll(expected), QByteArray("[S]\nA=6\n"));
}

TEST(UltraRegIniFileTest, PathInAnotherCaseIsAnotherFile) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("a.ini"), "[S]\nK=lower\n"));
  ASSERT_TRUE(WriteAll(dir.File("A.ini"), "[S]\nK=upper\n"));
  // File names are compared with their case, so switching the path between a.ini and A.ini reads
  // two different files.
  TUltraRegIniFile ini;
  ini.SetPath(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("S", "K", ""), "lower");
  ini.SetPath(dir.File("A.ini"));
  EXPECT_EQ(ini.ReadString("S", "K", ""), "upper");
}

TEST(UltraRegIniFileTest, EmptySectionIsTheSectionWithTheEmptyName) {
  TempDir dir;
  ASSERT_TRUE(WriteAll(dir.File("a.ini"), "Count=4\n[S]\nCount=5\n"));
  TUltraRegIniFile ini;
  ini.SetPath(dir.File("a.ini"));
  // Keys above the first header belong to no section, so the empty section name does not see
  // Count=4.
  EXPECT_EQ(ini.ReadIntegerValue("Count", -1), -1);
  // The section name, and later the key names, match in any case.
  ini.SetSection("s");
  EXPECT_EQ(ini.ReadIntegerValue("Count", -1), 5);
  EXPECT_TRUE(ini.WriteBoolValue("Flag", true));
  EXPECT_TRUE(ini.ReadBoolValue("flag", false));
  EXPECT_TRUE(ini.WriteStringValue("Name", "x"));
  EXPECT_EQ(ini.ReadStringValue("NAME", ""), "x");
}

TEST(UltraRegIniFileTest, RegistryFormKeepsKeyPathsInItsOwnFile) {
  TempDir dir;
  TUltraRegIniFile::SetRegistryFileName(dir.File("Registry.ini"));
  TUltraRegIniFile reg;
  // In registry form the values go to the file set by SetRegistryFileName. Each section name is
  // built from the root key, the path and the section name, with HKEY_CURRENT_USER as root until
  // SetRegKey changes it.
  reg.SetPathType(ptRegistry);
  reg.SetPath("\\Software\\Zyd\\");
  EXPECT_TRUE(reg.WriteInteger("Window", "Left", 10));
  EXPECT_EQ(reg.ReadInteger("Window", "Left", 0), 10);
  EXPECT_TRUE(reg.SectionExists("Window"));
  reg.SetRegKey(hkeyLocalMachine);
  // Another root key addresses another section, so Window is not found there.
  EXPECT_FALSE(reg.SectionExists("Window"));
  EXPECT_EQ(ReadAll(dir.File("Registry.ini")),
            QByteArray("[HKEY_CURRENT_USER\\Software\\Zyd\\Window]\nLeft=10\n"));
  // Sets the registry file name back to empty.
  TUltraRegIniFile::SetRegistryFileName(QString());
  // RegAccessOf values combine with | into one argument, which AccessMask turns into a numeric
  // mask.
  EXPECT_EQ(TUltraRegIniFile::AccessMask(RegAccessOf(keyAllAccess)), 0xF003Fu);
  EXPECT_EQ(TUltraRegIniFile::AccessMask(RegAccessOf(keyQueryValue) | RegAccessOf(keyNotify)),
            0x11u);
}

} // namespace
