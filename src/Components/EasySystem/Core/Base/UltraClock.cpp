/*
 * Keeps an optional set wall time and tick count in two atomics. Each reader takes the set value
 * when there is one and the real clock otherwise, while the test hooks write, move on or clear
 * both values together.
 */
#include "Components/EasySystem/Core/Base/UltraClock.h"

#include <QElapsedTimer>
#include <atomic>
#include <limits>

namespace {

// The set values; NoValue while the real clock runs.
constexpr qint64 NoValue = std::numeric_limits<qint64>::min();
std::atomic<qint64> SetWallMs{NoValue};
std::atomic<qint64> SetTicks{NoValue};

qint64 RealTicks() {
  // Started on the first call, so real ticks count from that moment; the function-local static is
  // initialised once, even across threads.
  static const QElapsedTimer timer = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return timer.elapsed();
}

} // namespace

QDateTime UltraNow() {
  const qint64 wallMs = SetWallMs.load();
  return wallMs == NoValue ? QDateTime::currentDateTime() : QDateTime::fromMSecsSinceEpoch(wallMs);
}

qint64 UltraTickCount() {
  const qint64 ticks = SetTicks.load();
  return ticks == NoValue ? RealTicks() : ticks;
}

void SetUltraClockForTesting(const QDateTime &now, qint64 tickCount) {
  SetWallMs = now.toMSecsSinceEpoch();
  SetTicks = tickCount;
}

void AdvanceUltraClockForTesting(qint64 milliseconds) {
  if (SetWallMs.load() == NoValue)
    return;
  SetWallMs += milliseconds;
  SetTicks += milliseconds;
}

void ResetUltraClockForTesting() {
  SetWallMs = NoValue;
  SetTicks = NoValue;
}
