/*
 * Tests for reading and writing dates as text. UltraParseDate builds a date from the digit groups
 * in a text. When the day/month order is ambiguous, it asks a process-wide order hook, and it
 * remembers "always" answers in a shared memory. Because that state is shared, each parsing test
 * resets the hook and the memory before it relies on them. The formatting tests compare the fixed
 * stored forms against Qt's own formatter and reader. UltraNoDateTime is checked across several TZ
 * settings.
 */
#include "Components/EasySystem/Core/Text/UltraDate.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace {

// One table row: the input text and the date UltraParseDate is expected to return for it.
struct DateCase {
  const char *Text;
  QDate Date;
};

class UltraParseDateTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(UltraParseDateTable, ReadsTheDigitGroups) {
  // The hook and the remembered order are shared by every test, so both are cleared here. With no
  // hook, an ambiguous text is read month first, e.g. "5/6/2007" gives May 6.
  SetUltraDateOrderHook(nullptr);
  ResetUltraDateOrderMemory();
  EXPECT_EQ(UltraParseDate(GetParam().Text), GetParam().Date) << GetParam().Text;
}

// Only digit groups count. "Friday, December 11, 2026" ignores the month name, takes 11 as the
// month and defaults the day to 1. A text that cannot form a date as a whole, such as "2006-2-30"
// or "", gives 1900-01-01. An out-of-range month and day in "2006-13-40" each fall back to 1 and
// keep the year.
INSTANTIATE_TEST_SUITE_P(
    Texts, UltraParseDateTable,
    ::testing::Values(DateCase{"2006-5-7", QDate(2006, 5, 7)},
                      DateCase{"7/5", QDate(1900, 7, 1)},          // month 7, year 5 raised
                      DateCase{"25/12/2006", QDate(2006, 12, 25)}, // day first by size
                      DateCase{"12/25/2006", QDate(2006, 12, 25)},
                      DateCase{"99/1/2", QDate(1900, 1, 2)},    // year first, raised
                      DateCase{"2006-2-30", QDate(1900, 1, 1)}, // no such day
                      DateCase{"Friday, December 11, 2026", QDate(2026, 11, 1)},
                      DateCase{"", QDate(1900, 1, 1)}, DateCase{"2026", QDate(2026, 1, 1)},
                      DateCase{"1999", QDate(1999, 1, 1)},
                      DateCase{"3001-01-01", QDate(1900, 1, 1)},
                      DateCase{"2006-13-40", QDate(2006, 1, 1)}, // month and day out of range
                      DateCase{"5/6/2007", QDate(2007, 5, 6)})); // no hook: month first

// A plain DayFirst answer is not remembered, so the same ambiguous text asks again. "25/6/2007" is
// never asked because 25 can only be a day.
TEST(UltraParseDate, AmbiguousOrderAsksTheHookWithTheWholeText) {
  ResetUltraDateOrderMemory();
  QStringList asked;
  SetUltraDateOrderHook([&](const QString &text) {
    asked << text;
    return TUltraDateOrder::DayFirst;
  });
  EXPECT_EQ(UltraParseDate("5/6/2007"), QDate(2007, 6, 5));
  EXPECT_EQ(UltraParseDate("5/6/2007"), QDate(2007, 6, 5));
  EXPECT_EQ(UltraParseDate("25/6/2007"), QDate(2007, 6, 25)); // not ambiguous: not asked
  EXPECT_EQ(asked, (QStringList{"5/6/2007", "5/6/2007"}));
  SetUltraDateOrderHook(nullptr);
}

// DayFirstAlways is remembered, so "3/4/2005" is read day first without a second call. Resetting
// the memory with no hook brings back month first.
TEST(UltraParseDate, RememberedAnswerIsNotAskedAgain) {
  ResetUltraDateOrderMemory();
  int calls = 0;
  SetUltraDateOrderHook([&](const QString &) {
    ++calls;
    return TUltraDateOrder::DayFirstAlways;
  });
  EXPECT_EQ(UltraParseDate("1/2/2003"), QDate(2003, 2, 1));
  EXPECT_EQ(UltraParseDate("3/4/2005"), QDate(2005, 4, 3));
  EXPECT_EQ(calls, 1);
  ResetUltraDateOrderMemory();
  SetUltraDateOrderHook(nullptr);
  EXPECT_EQ(UltraParseDate("3/4/2005"), QDate(2005, 3, 4));
}

// A parse made on another thread does not reach the hook set here; it reads the ambiguous text
// month first.
TEST(UltraParseDate, OtherThreadsNeverCallTheHook) {
  ResetUltraDateOrderMemory();
  bool called = false;
  SetUltraDateOrderHook([&](const QString &) {
    called = true;
    return TUltraDateOrder::DayFirst;
  });
  QDate onWorker;
  std::thread worker([&] { onWorker = UltraParseDate("5/6/2007"); });
  worker.join();
  EXPECT_FALSE(called);
  EXPECT_EQ(onWorker, QDate(2007, 5, 6));
  SetUltraDateOrderHook(nullptr);
}

// These forms use fixed digits and separators. An invalid date formats to an empty string.
TEST(UltraDateText, FormatsAreFixedInEveryLocale) {
  EXPECT_EQ(UltraFormatDate(QDate(2006, 5, 7)), "2006-05-07");
  EXPECT_EQ(UltraFormatDate(QDate()), "");
  EXPECT_EQ(UltraFormatDateTime(QDateTime(QDate(2006, 5, 7), QTime(0, 0))),
            "2006-05-07 00:00:00.000");
  EXPECT_EQ(UltraParseDateTime("2006-05-07 00:00:00.000"),
            QDateTime(QDate(2006, 5, 7), QTime(0, 0)));
}

// The stored forms are written by hand; they must be what the general formatter writes.
TEST(UltraDateText, StoredFormsAreWhatTheGeneralFormatterWrites) {
  // The values cover years below 1000, above 9999 and negative, plus UTC and fixed-offset times.
  // The expected text comes from toLocalTime(), so non-local values are written in local time.
  const QDateTime values[] = {
      QDateTime(QDate(2006, 5, 7), QTime(13, 4, 5, 6)),
      QDateTime(QDate(1900, 1, 1), QTime(0, 0)),
      QDateTime(QDate(5, 12, 31), QTime(23, 59, 59, 999)),
      QDateTime(QDate(9999, 12, 31), QTime(1, 2, 3, 40)),
      QDateTime(QDate(10000, 1, 1), QTime(1, 2, 3, 40)),
      QDateTime(QDate(-44, 3, 15), QTime(12, 0)),
      QDateTime(QDate(2006, 5, 7), QTime(13, 4, 5, 6), Qt::UTC),
      QDateTime(QDate(2006, 5, 7), QTime(13, 4, 5, 6), Qt::OffsetFromUTC, -3600 * 5)};
  for (const QDateTime &value : values) {
    SCOPED_TRACE(value.toString(Qt::ISODateWithMs).toStdString());
    EXPECT_EQ(UltraFormatDateTime(value), value.toLocalTime().toString("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_EQ(UltraFormatDate(value.date()), value.date().toString("yyyy-MM-dd"));
  }
}

// The stored form is read by hand; it must read exactly what the general reader reads.
TEST(UltraDateText, StoredDateTimesReadAsTheGeneralReaderReadsThem) {
  const char *texts[] = {
      "2006-05-07 13:14:15.678", "2006-05-07 13:14:15",     " 1900-01-01 00:00:00.000 ",
      "2006-02-30 13:14:15.678", "2006-05-07 24:00:00.000", "2006-05-07T13:14:15.678",
      "2006-05-07 13:14:15.6x8", "+006-05-07 13:14:15.678", "2006-05-07"};
  for (const char *text : texts) {
    SCOPED_TRACE(text);
    // The expected value follows a fallback chain: first with milliseconds, then without them, and
    // last a date-only read at midnight from the untrimmed text.
    const QString trimmed = QString::fromLatin1(text).trimmed();
    QDateTime expected = QDateTime::fromString(trimmed, "yyyy-MM-dd HH:mm:ss.zzz");
    if (!expected.isValid())
      expected = QDateTime::fromString(trimmed, "yyyy-MM-dd HH:mm:ss");
    if (!expected.isValid())
      expected = QDateTime(UltraParseDate(QString::fromLatin1(text)), QTime(0, 0));
    EXPECT_EQ(UltraParseDateTime(QString::fromLatin1(text)), expected);
  }
}

// No time is made once per zone; under zones with daylight saving, odd historic offsets or
// none set, and after switching between them, it is what a fresh local date-time is.
TEST(UltraDateText, NoTimeFollowsTheTimeZoneSetting) {
  // TZ is saved so it can be restored at the end, leaving later tests in the zone they started
  // with.
  const char *held = std::getenv("TZ");
  const std::optional<std::string> before = held ? std::optional<std::string>(held) : std::nullopt;
  // Zones repeat after others and after an unset TZ. This checks that a value made under one zone
  // is not reused after the zone changes.
  const char *zones[] = {"Europe/Berlin",       "America/New_York", "Europe/Amsterdam",
                         "Australia/Lord_Howe", "UTC",              nullptr,
                         "Europe/Berlin",       "America/New_York"};
  for (const char *zone : zones) {
    SCOPED_TRACE(zone ? zone : "unset");
    if (zone)
      qputenv("TZ", zone);
    else
      qunsetenv("TZ");
    // tzset makes the C runtime reread TZ after it is changed or unset.
    tzset();
    const QDateTime fresh(QDate(1900, 1, 1), QTime(0, 0));
    const QDateTime made = UltraNoDateTime();
    EXPECT_EQ(made, fresh);
    EXPECT_EQ(made.toMSecsSinceEpoch(), fresh.toMSecsSinceEpoch());
    EXPECT_EQ(made.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(UltraFormatDateTime(made), "1900-01-01 00:00:00.000");
  }
  if (before)
    qputenv("TZ", before->c_str());
  else
    qunsetenv("TZ");
  tzset();
}

} // namespace
