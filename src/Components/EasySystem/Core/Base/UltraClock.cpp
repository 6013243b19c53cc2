#include "Components/EasySystem/Core/Base/UltraClock.h"

#include <QElapsedTimer>
#include <atomic>
#include <limits>
#include <mutex>

namespace {

// The set values; NoValue while the real clock runs.
constexpr qint64 NoValue = std::numeric_limits<qint64>::min();
std::atomic<qint64> SetWallMs{NoValue};
std::atomic<qint64> SetTicks{NoValue};

std::atomic<bool> HasTickSource{false};
std::mutex TickSourceMutex;
std::function<qint64()> TickSource; // guarded by TickSourceMutex

qint64 RealTicks() {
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
  if (HasTickSource.load()) {
    std::lock_guard lock(TickSourceMutex);
    if (TickSource)
      return TickSource();
  }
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

void SetUltraTickSourceForTesting(std::function<qint64()> Source) {
  std::lock_guard lock(TickSourceMutex);
  TickSource = std::move(Source);
  HasTickSource = static_cast<bool>(TickSource);
}

void ResetUltraClockForTesting() {
  SetWallMs = NoValue;
  SetTicks = NoValue;
  SetUltraTickSourceForTesting({});
}
