#include "Components/EasySystem/Core/Text/UltraDate.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdlib>
#include <mutex>
#include <string>
#include <optional>
#include <vector>

namespace {

std::mutex gHookMutex;
TUltraDateOrderHook gHook;
std::optional<bool> gRememberedMonthFirst;

// Month first (true) or day first (false) for an ambiguous text.
bool AskMonthFirst(const QString &text) {
  TUltraDateOrderHook hook;
  {
    std::lock_guard<std::mutex> guard(gHookMutex);
    if (gRememberedMonthFirst)
      return *gRememberedMonthFirst;
    hook = gHook;
  }
  QCoreApplication *app = QCoreApplication::instance();
  bool ownerThread = app == nullptr || app->thread() == QThread::currentThread();
  if (!hook || !ownerThread)
    return true;
  TUltraDateOrder answer = hook(text);
  bool monthFirst =
      answer == TUltraDateOrder::MonthFirst || answer == TUltraDateOrder::MonthFirstAlways;
  if (answer == TUltraDateOrder::MonthFirstAlways || answer == TUltraDateOrder::DayFirstAlways) {
    std::lock_guard<std::mutex> guard(gHookMutex);
    gRememberedMonthFirst = monthFirst;
  }
  return monthFirst;
}

struct DigitGroup {
  quint16 Value;
  int Digits;
};

std::vector<DigitGroup> SplitDigitGroups(const QString &text) {
  std::vector<DigitGroup> groups;
  int i = 0;
  const int n = text.size();
  while (i < n) {
    if (text[i] < u'0' || text[i] > u'9') {
      ++i;
      continue;
    }
    int start = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
      ++i;
    // A number that does not fit a 32-bit integer counts as 0; the rest keep their low
    // 16 bits, as the date fields are 16-bit.
    bool ok = false;
    qint64 value = text.mid(start, i - start).toLongLong(&ok);
    if (!ok || value > 2147483647)
      value = 0;
    groups.push_back({static_cast<quint16>(value & 0xFFFF), i - start});
  }
  return groups;
}

} // namespace

void SetUltraDateOrderHook(TUltraDateOrderHook hook) {
  std::lock_guard<std::mutex> guard(gHookMutex);
  gHook = std::move(hook);
}

void ResetUltraDateOrderMemory() {
  std::lock_guard<std::mutex> guard(gHookMutex);
  gRememberedMonthFirst.reset();
}

QDate UltraParseDate(const QString &text) {
  const std::vector<DigitGroup> g = SplitDigitGroups(text);
  int year = 1900, month = 1, day = 1;
  if (g.size() == 1) {
    year = g[0].Value;
  } else if (g.size() > 1 && g[0].Digits == 4) {
    year = g[0].Value;
    month = g[1].Value;
    day = g.size() > 2 ? g[2].Value : 1;
  } else if (g.size() == 2) {
    month = g[0].Value;
    year = g[1].Value;
  } else if (g.size() > 2) {
    month = g[0].Value;
    day = g[1].Value;
    year = g[2].Value;
    if (g[0].Value > 31) {
      year = g[0].Value;
      month = g[1].Value;
      day = g[2].Value;
    } else if (g[0].Value > 12 || (g[1].Value <= 12 && !AskMonthFirst(text))) {
      // The first number is the day: by its size, or by the user's answer when both
      // numbers could be months.
      day = g[0].Value;
      month = g[1].Value;
    }
  }
  if (year < 1900 || year > 3000)
    year = 1900;
  if (month == 0 || month > 12)
    month = 1;
  if (day == 0 || day > 31)
    day = 1;
  QDate date(year, month, day);
  return date.isValid() ? date : UltraDefaultDate();
}

namespace {

// Value as Count decimal digits, zero-padded, at To.
template <class TChar> void PutDigits(TChar *to, int value, int count) {
  for (int i = count - 1; i >= 0; --i, value /= 10)
    to[i] = TChar(char('0' + value % 10));
}

// "yyyy-MM-dd" of a date of the years 1 to 9999 into To (ten characters), by hand: a
// format text is worked out anew on every call, and a library save writes dates by the
// hundred thousand.
template <class TChar> void PutDate(TChar *to, const QDate &date) {
  int year, month, day;
  date.getDate(&year, &month, &day);
  PutDigits(to, year, 4);
  to[4] = TChar('-');
  PutDigits(to + 5, month, 2);
  to[7] = TChar('-');
  PutDigits(to + 8, day, 2);
}

bool FourDigitYear(const QDate &date) {
  return date.year() >= 1 && date.year() <= 9999;
}

} // namespace

QString UltraFormatDate(const QDate &date) {
  if (!date.isValid())
    return QString();
  if (!FourDigitYear(date))
    return date.toString(QStringLiteral("yyyy-MM-dd"));
  QString text(10, Qt::Uninitialized);
  PutDate(text.data(), date);
  return text;
}

bool UltraFormatDateTimeTo(const QDateTime &value, char *to) {
  if (!value.isValid())
    return false;
  const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
  const QDate date = local.date();
  if (!FourDigitYear(date))
    return false;
  const QTime time = local.time();
  PutDate(to, date);
  to[10] = ' ';
  PutDigits(to + 11, time.hour(), 2);
  to[13] = ':';
  PutDigits(to + 14, time.minute(), 2);
  to[16] = ':';
  PutDigits(to + 17, time.second(), 2);
  to[19] = '.';
  PutDigits(to + 20, time.msec(), 3);
  return true;
}

QString UltraFormatDateTime(const QDateTime &value) {
  if (!value.isValid())
    return QString();
  char text[UltraDateTimeChars];
  if (UltraFormatDateTimeTo(value, text))
    return QString::fromLatin1(text, UltraDateTimeChars);
  return value.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

namespace {

// The stored form "yyyy-MM-dd HH:mm:ss[.zzz]" read by hand: QDateTime::fromString works
// its format out anew on every call, and a library load reads three of these per song.
// Anything else is left to the general reader.
std::optional<QDateTime> ParseStoredDateTime(QStringView s) {
  if (s.size() != 23 && s.size() != 19)
    return std::nullopt;
  static constexpr struct {
    int pos;
    char sep;
  } kSeparators[] = {{4, '-'}, {7, '-'}, {10, ' '}, {13, ':'}, {16, ':'}, {19, '.'}};
  for (const auto &sep : kSeparators)
    if (sep.pos < s.size() && s[sep.pos] != QLatin1Char(sep.sep))
      return std::nullopt;
  bool ok = true;
  const auto number = [&](int pos, int count) {
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
      const char16_t c = s[i].unicode();
      ok = ok && c >= u'0' && c <= u'9';
      value = value * 10 + (c - u'0');
    }
    return value;
  };
  const QDate date(number(0, 4), number(5, 2), number(8, 2));
  const QTime time(number(11, 2), number(14, 2), number(17, 2), s.size() == 23 ? number(20, 3) : 0);
  if (!ok || !date.isValid() || !time.isValid())
    return std::nullopt;
  return QDateTime(date, time);
}

} // namespace

QDateTime UltraParseDateTime(const QString &text) {
  const QString trimmed = text.trimmed();
  if (const std::optional<QDateTime> stored = ParseStoredDateTime(trimmed))
    return *stored;
  for (const QString &format :
       {QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss")}) {
    QDateTime value = QDateTime::fromString(trimmed, format);
    if (value.isValid())
      return value;
  }
  return QDateTime(UltraParseDate(text), QTime(0, 0));
}

QDateTime UltraNoDateTime() {
  struct TMade {
    bool Made = false;
    bool ZoneSet = false;
    std::string Zone;
    QDateTime Value;
  };
  thread_local TMade made;
  const char *zone = std::getenv("TZ");
  if (!made.Made || made.ZoneSet != (zone != nullptr) || (zone && made.Zone != zone)) {
    made.Value = QDateTime(UltraDefaultDate(), QTime(0, 0));
    made.ZoneSet = zone != nullptr;
    made.Zone = zone ? zone : "";
    made.Made = true;
  }
  return made.Value;
}
