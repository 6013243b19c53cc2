#pragma once

// The program's one clock: wall time and a monotonic millisecond tick. Every "now" and
// every elapsed-time rule reads it, so a test can set both.

#include <QDateTime>
#include <functional>

namespace UltraClock {

// The wall time (local).
QDateTime Now();
// Milliseconds on a monotonic clock.
qint64 TickMs();

// Tests: replaces the clocks (an empty function restores the real one).
void SetNowForTesting(std::function<QDateTime()> now);
void SetTickForTesting(std::function<qint64()> tick);

} // namespace UltraClock
