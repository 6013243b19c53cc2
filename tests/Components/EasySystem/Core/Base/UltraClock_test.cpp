#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "support/FixedClock.h"

#include <gtest/gtest.h>

TEST(UltraClock, ASetClockAnswersItsTimesAndMovesOnlyWhenAdvanced) {
  const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 59, 500));
  {
    ZydTest::FixedClock clock(start, 7000);
    EXPECT_EQ(UltraNow(), start);
    EXPECT_EQ(UltraTickCount(), 7000);
    clock.Advance(600);
    EXPECT_EQ(UltraNow(), QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0, 100)));
    EXPECT_EQ(UltraTickCount(), 7600);
  }
  // The real clock again: today, and ticks that do not go back.
  EXPECT_LE(qAbs(UltraNow().secsTo(QDateTime::currentDateTime())), 5);
  const qint64 first = UltraTickCount();
  EXPECT_GE(UltraTickCount(), first);
  AdvanceUltraClockForTesting(1000000); // no effect on the real clock
  EXPECT_LE(qAbs(UltraNow().secsTo(QDateTime::currentDateTime())), 5);
}
