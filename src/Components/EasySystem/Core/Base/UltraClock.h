#pragma once

// The program's one clock. Every "now" (a time that is stored or shown) reads UltraNow(),
// and every elapsed-time rule reads UltraTickCount(); nothing else asks the system for the
// time, so a test that sets this clock sets it for the whole program.
//
// Callable from any thread. The test hooks are meant for a test's own thread while no
// other thread of the test reads the clock.

#include <QDateTime>

// The local date and time.
QDateTime UltraNow();
// Milliseconds from an arbitrary start; never goes back.
qint64 UltraTickCount();

// Test hooks: from now on UltraNow() answers Now and UltraTickCount() answers TickCount,
// until they are moved on or the real clock is back.
void SetUltraClockForTesting(const QDateTime &now, qint64 tickCount);
// Moves both set values on by Milliseconds; the real clock when none is set.
void AdvanceUltraClockForTesting(qint64 milliseconds);
// The real clock again.
void ResetUltraClockForTesting();
