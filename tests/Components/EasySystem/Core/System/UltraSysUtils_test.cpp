/*
 * Checks the number, duration and token helpers against tables of inputs and expected text. The
 * hanzi helpers are checked against UTF-8 input whose GBK codes the comments give, and the
 * top-folder lookup against a parsed mount table. FileExists and FileSize are checked against a
 * pipe, links and an open counter: they must answer from the file's status alone, so a pipe gives
 * false and 0 at once.
 */
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "support/OpenWatch.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(UltraSysUtils, ZeroPadTable) {
  struct Case {
    qint64 value;
    const char *text;
  } cases[] = {{123, "00000123"},
               {-5, "-00000005"},
               {123456789, "123456789"},
               {0, "00000000"},
               {12345678, "12345678"}};
  // Pads to eight digits with the sign put before the padding. A number already eight digits or
  // longer stays as it is.
  for (const Case &c : cases)
    EXPECT_EQ(TUltraSysUtils::ZeroPad(c.value), c.text) << c.value;
}

TEST(UltraSysUtils, DurationTextTable) {
  struct Case {
    bool zeroHours;
    int mode;
    qint64 amount;
    int rate;
    const char *text;
  } cases[] = {
      {false, 0, 65000, 18, "01:05"},
      {true, 0, 65000, 18, "00:01:05"},
      {false, 0, 3725000, 18, "01:02:05"},
      {false, 0, 60000, 18, "01:00"},
      {false, 0, 0, 18, ""},
      {true, 0, -1000, 18, ""},
      {false, 0, 2500, 18, "00:02"},
      {false, 0, 1500, 18, "00:02"},
      {false, 0, 499, 18, ""},
      {false, 0, 501, 18, "00:01"},
      {false, 0, 36000000, 18, "10:00:00"},
      {false, 1, 1170, 18, "01:05"},
      {false, 1, 45, 0, "00:02"},
      {false, 1, 27, -3, "00:02"},
      {false, 1, 100, 10, "00:10"},
      {false, 2, 65000, 18, ""},
  };
  // Mode 0 reads amount as milliseconds rounded to whole seconds: 1500 and 2500 both give 00:02,
  // and 499 rounds to 0, which gives empty text. Hours show only past an hour unless zeroHours is
  // set. Mode 1 divides by rate: 1170 / 18 = 65 s, 01:05. A rate of 0 or -3 still gives 00:02 for
  // 45 and 27, as a rate of 18 would.
  for (const Case &c : cases)
    EXPECT_EQ(TUltraSysUtils::DurationText(c.zeroHours, c.mode, c.amount, c.rate), c.text)
        << c.mode << " " << c.amount;
}

TEST(UltraSysUtils, NextTokenTable) {
  struct Case {
    const char *sep, *text, *token, *rest;
  } cases[] = {{";", "a;b;c", "a", "b;c"}, {";", "abc", "abc", ""},  {";", "", "", ""},
               {";", ";x", "", "x"},       {"::", "a::b", "a", "b"}, {";", "a;", "a", ""}};
  for (const Case &c : cases) {
    QString text = c.text, token = "junk";
    // Cuts text at the first separator, which may be longer than one character. The part before it
    // replaces the "junk" in token, and text keeps only what follows; with no separator, all of
    // text becomes the token.
    TUltraSysUtils::NextToken(c.sep, text, token);
    EXPECT_EQ(token, c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(UltraSysUtils, PinyinInitialsOfLeadingHanzi) {
  struct Case {
    const char *text;
    char initial;
  } cases[] = {
      {"\xe5\x95\x8a", 'A'}, // 0xB0A1, first code of A
      {"\xe8\x8a\xad", 'B'}, // 0xB0C5, first code of B
      {"\xe9\x99\x88\xe5\xa5\x95\xe8\xbf\x85", 'C'},
      {"\xe5\xbc\xa0\xe5\xad\xa6\xe5\x8f\x8b", 'Z'},
      {"\xe5\x88\x98\xe5\xbe\xb7\xe5\x8d\x8e", 'L'},
      {"\xe7\x8e\x8b\xe8\x8f\xb2", 'W'},
      {"\xe9\xbb\x84", 'H'},
      {"\xe6\x9d\xa8", 'Y'},
      {"\xe5\xba\xa7", 'Z'},  // 0xD7F9, last code of Z
      {"\xe8\xae\xad", '\0'}, // 0xD1B5 lies in the gap between X and Y
      {"\xe4\xba\x8d", '\0'}, // 0xD8A1, second-level hanzi
      {"\xe4\xb8\x82", '\0'}, // 0x8140, a GBK extension character
      {"Abc", '\0'},
      {"", '\0'},
      {"a", '\0'},
  };
  // Any first character outside the letter ranges answers a null QChar: the gap code, second-level
  // and extension codes, Latin letters and empty text.
  for (const Case &c : cases)
    EXPECT_EQ(TUltraSysUtils::PinyinInitial(QString::fromUtf8(c.text)), QChar(c.initial)) << c.text;
}

TEST(UltraSysUtils, GB2312TestLooksAtTheFirstTwoGbkBytes) {
  EXPECT_TRUE(TUltraSysUtils::IsGB2312Char(QString::fromUtf8("\xe4\xb8\xad")));  // D6D0
  // Only the first character counts, so the trailing x does no harm, and a second-level code
  // passes here although PinyinInitial rejects it.
  EXPECT_TRUE(TUltraSysUtils::IsGB2312Char(QString::fromUtf8("\xe4\xba\x8dx"))); // D8A1
  EXPECT_FALSE(TUltraSysUtils::IsGB2312Char(QString::fromUtf8("\xe4\xb8\x82"))); // 8140
  EXPECT_FALSE(TUltraSysUtils::IsGB2312Char(QString::fromUtf8("\xef\xbc\x8c"))); // A3AC, a comma
  EXPECT_FALSE(TUltraSysUtils::IsGB2312Char("ab"));
  EXPECT_FALSE(TUltraSysUtils::IsGB2312Char(""));
}

TEST(UltraSysUtils, TopFolderNameIsTheFirstFolderBelowTheMountPoint) {
  const auto mounts = Platform::ParseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                               "2 1 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n",
                                               "/nonexistent");
  struct Case {
    const char *path, *top;
  } cases[] = {
      {"/home/u/Music", "home"},
      {"\\home\\u\\Music", "home"},
      {"/media/u/STICK/Music/a.mp3", "Music"},
      {"/media/u/STICK//Pop/", "Pop"},
      {"/media/u/STICK", ""},
      {"/", ""},
      {"C:\\Windows\\System32", ""},
      {"relative/folder", ""},
      {"", ""},
  };
  // Backslashes count as slashes and doubled slashes are skipped. The answer is the first folder
  // below the longest mount point holding the path, so /media/u/STICK/Music gives Music, not
  // media.
  for (const Case &c : cases)
    EXPECT_EQ(TUltraSysUtils::TopFolderName(c.path, mounts), c.top) << c.path;
  EXPECT_EQ(TUltraSysUtils::TopFolderName("/usr/share"), "usr");
}

TEST(UltraSysUtils, IncludeTrailingBackslashAddsOneSlash) {
  EXPECT_EQ(TUltraSysUtils::IncludeTrailingBackslash("/a/b"), "/a/b/");
  EXPECT_EQ(TUltraSysUtils::IncludeTrailingBackslash("/a/b/"), "/a/b/");
  EXPECT_EQ(TUltraSysUtils::IncludeTrailingBackslash(""), "");
}

TEST(UltraSysUtils, FileExistsAndSizeTakeOnlyRegularFilesAndNeverOpenAPipe) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("song.mp3"), "12345"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File("pipe")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(dir.File("song.mp3"), dir.File("link.mp3")));
  ASSERT_TRUE(QFile::link(dir.File("gone.mp3"), dir.File("dangling.mp3")));

  // A pipe opened for reading would wait for a writer; the watchdog turns that into a fail.
  auto result = std::async(std::launch::async, [&] {
    return std::make_pair(TUltraSysUtils::FileExists(dir.File("pipe")),
                          TUltraSysUtils::FileSize(dir.File("pipe")));
  });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), std::make_pair(false, qint64(0)));

  EXPECT_TRUE(TUltraSysUtils::FileExists(dir.File("song.mp3")));
  EXPECT_EQ(TUltraSysUtils::FileSize(dir.File("song.mp3")), 5);
  // The link is followed to its file, while a dangling link, a folder and a missing path do not
  // count as files.
  EXPECT_EQ(TUltraSysUtils::FileSize(dir.File("link.mp3")), 5);
  EXPECT_FALSE(TUltraSysUtils::FileExists(dir.File("dangling.mp3")));
  EXPECT_FALSE(TUltraSysUtils::FileExists(dir.Path()));
  EXPECT_FALSE(TUltraSysUtils::FileExists(dir.File("missing")));
  EXPECT_EQ(TUltraSysUtils::FileSize(dir.File("missing")), 0);
  EXPECT_FALSE(TUltraSysUtils::FileExists(""));
}

// The play queue asks about every entry after each song start: the answer comes from the
// file's status, the file is never opened.
TEST(UltraSysUtils, FileExistsAndSizeNeverOpenTheFile) {
  ZydTest::TempDir dir;
  ASSERT_TRUE(ZydTest::WriteAll(dir.File("song.mp3"), "12345"));
  ZydTest::OpenWatch watch;
  ASSERT_TRUE(watch.Add(dir.File("song.mp3")));
  EXPECT_TRUE(TUltraSysUtils::FileExists(dir.File("song.mp3")));
  EXPECT_EQ(TUltraSysUtils::FileSize(dir.File("song.mp3")), 5);
  EXPECT_EQ(TUltraSysUtils::ExistingFileSize(dir.File("song.mp3")), 5);
  EXPECT_EQ(watch.Opens(), 0);
  QFile file(dir.File("song.mp3")); // the watch sees an open
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // This open counts as one, which shows the watch sees opens, so the zero above means something.
  EXPECT_EQ(watch.Opens(), 1);
}

} // namespace
