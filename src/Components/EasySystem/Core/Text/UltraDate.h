#pragma once

// Date and date-time texts of the stored files. Dates are written as yyyy-MM-dd and
// date-times as yyyy-MM-dd HH:mm:ss.zzz in every locale; the readers never throw.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

// The answer to an ambiguous day/month text such as "5/6/2007" (both numbers at most 12).
// The *Always answers are remembered for the rest of the process (nothing goes to disk)
// and the hook is not asked again.
enum class TUltraDateOrder { MonthFirst, DayFirst, MonthFirstAlways, DayFirstAlways };

// Installed by the windows to ask the user; it gets the whole date text. It is only
// called on the thread that owns the application object: a parse on any other thread
// (a worker's load) never waits for the user and uses the remembered answer, else month
// first. With no hook installed the answer is month first.
using TUltraDateOrderHook = std::function<TUltraDateOrder(const QString &dateText)>;

void SetUltraDateOrderHook(TUltraDateOrderHook hook);
// Forgets a remembered *Always answer.
void ResetUltraDateOrderMemory();

// The digit-group date reader: every run of ASCII digits is one number; a leading
// four-digit group is the year, then month and day; other layouts are decided by the
// sizes of the numbers. Anything that does not give a real date yields 1900-01-01.
QDate UltraParseDate(const QString &text);
// yyyy-MM-dd; an invalid date gives an empty text.
QString UltraFormatDate(const QDate &date);

// yyyy-MM-dd HH:mm:ss.zzz of the local time; an invalid value gives an empty text.
QString UltraFormatDateTime(const QDateTime &value);
// The same form into To (UltraDateTimeChars bytes of ASCII, no terminator), without an
// allocation; false (To untouched) for an invalid value or a year outside 1 to 9999, which
// only UltraFormatDateTime writes.
constexpr int UltraDateTimeChars = 23;
bool UltraFormatDateTimeTo(const QDateTime &value, char *to);
// Reads the form above (the milliseconds may be missing); any other text is read as a
// date at midnight by UltraParseDate, so the result is always a valid local date-time.
QDateTime UltraParseDateTime(const QString &text);

// 1900-01-01, the value every failed date read gives.
inline QDate UltraDefaultDate() {
  return QDate(1900, 1, 1);
}

// 1900-01-01 00:00 local time, the stored value of no time (a song never played). Made once
// per thread and time-zone setting (the TZ variable), since each local date-time costs a
// look at the system's zone; the same value as QDateTime(UltraDefaultDate(), QTime(0, 0)).
QDateTime UltraNoDateTime();
