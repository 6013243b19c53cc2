#pragma once

// Sets the program's clock (UltraClock.h) for the life of the object and brings the real
// clock back when it goes.

#include "Components/EasySystem/Core/Base/UltraClock.h"

namespace ZydTest {

class FixedClock {
public:
  explicit FixedClock(const QDateTime &now, qint64 tickCount = 1000) {
    SetUltraClockForTesting(now, tickCount);
  }
  ~FixedClock() { ResetUltraClockForTesting(); }
  FixedClock(const FixedClock &) = delete;
  FixedClock &operator=(const FixedClock &) = delete;

  void Advance(qint64 milliseconds) { AdvanceUltraClockForTesting(milliseconds); }
};

} // namespace ZydTest
