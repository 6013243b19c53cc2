#include "Components/EasySystem/Core/Base/UltraClock.h"

#include <QElapsedTimer>
#include <mutex>

namespace {

std::mutex &ClockMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<QDateTime()> &NowOverride() {
  static std::function<QDateTime()> now;
  return now;
}
std::function<qint64()> &TickOverride() {
  static std::function<qint64()> tick;
  return tick;
}

} // namespace

namespace UltraClock {

QDateTime Now() {
  std::lock_guard lock(ClockMutex());
  return NowOverride() ? NowOverride()() : QDateTime::currentDateTime();
}

qint64 TickMs() {
  {
    std::lock_guard lock(ClockMutex());
    if (TickOverride())
      return TickOverride()();
  }
  static const QElapsedTimer start = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return start.elapsed();
}

void SetNowForTesting(std::function<QDateTime()> now) {
  std::lock_guard lock(ClockMutex());
  NowOverride() = std::move(now);
}

void SetTickForTesting(std::function<qint64()> tick) {
  std::lock_guard lock(ClockMutex());
  TickOverride() = std::move(tick);
}

} // namespace UltraClock
