/*
 * Tests for TUltraIdleMan, which calls the handlers in its slots when the Qt event loop goes idle.
 * The first test checks that handlers run in the order their slots were added, once per idle pass,
 * and receive the manager itself, that empty slots are skipped, and that ClearHandlers stops all
 * calls. The second checks that a throwing handler does not stop the rest of the pass, and that a
 * handler may clear the list from inside a pass. The third checks that an idle second wakes the
 * loop rarely and costs little CPU.
 */
#include "Components/EasySystem/Core/Threads/UltraIdleMan.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <time.h>

using namespace std::chrono_literals;

namespace {

void Flush() {
  // Each round delivers posted events and then processes them, so events posted while earlier ones
  // were handled are delivered too.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// One pass of the UI event loop that waits: a short timer wakes it again.
void OneIdlePass() {
  // The empty timer makes WaitForMoreEvents return after about 5 ms, so the pass cannot block
  // forever when nothing else arrives.
  QTimer::singleShot(5, [] {});
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// CPU time of the whole process in seconds, summed over its threads; for example tv_sec 1 and
// tv_nsec 500000000 give 1.5.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

TEST(UltraIdleMan, HandlersRunInSlotOrderOncePerIdlePassAndEmptySlotsAreSkipped) {
  ZydTest::Watchdog watchdog(10s);
  std::string log;
  TUltraIdleMan idle;
  TUltraIdleMan *sender = nullptr;
  idle.AddIdleHandler().Handler = [&](TUltraIdleMan *s) {
    sender = s;
    log += 'A';
  };
  idle.AddIdleHandler(); // added but never filled
  auto &late = idle.AddIdleHandler();
  late.Handler = [&](TUltraIdleMan *) { log += 'B'; };
  EXPECT_EQ(idle.Count(), 3);

  // Flush may already run idle passes, so the log is cleared after it and only OneIdlePass's
  // handlers are counted.
  Flush();
  log.clear();
  OneIdlePass();
  EXPECT_EQ(log, "AB");
  EXPECT_EQ(sender, &idle);

  log.clear();
  for (int i = 0; i < 3; ++i)
    OneIdlePass();
  EXPECT_EQ(log, "ABABAB");

  idle.ClearHandlers();
  EXPECT_EQ(idle.Count(), 0);
  log.clear();
  OneIdlePass();
  EXPECT_EQ(log, "");
}

TEST(UltraIdleMan, HandlerMayChangeTheListAndItsFailureIsDropped) {
  ZydTest::Watchdog watchdog(10s);
  int calls = 0;
  TUltraIdleMan idle;
  idle.AddIdleHandler().Handler = [](TUltraIdleMan *) { throw std::runtime_error("idle"); };
  idle.AddIdleHandler().Handler = [&](TUltraIdleMan *self) {
    ++calls;
    self->ClearHandlers();
  };
  Flush();
  OneIdlePass();
  OneIdlePass();
  // calls is 1 after the throwing first handler, so the exception did not skip the second handler,
  // and the list it cleared took effect before the next pass.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(idle.Count(), 0);
}

TEST(UltraIdleMan, IdleProgramUsesNoCpu) {
  ZydTest::Watchdog watchdog(20s);
  int passes = 0;
  TUltraIdleMan idle;
  idle.AddIdleHandler().Handler = [&](TUltraIdleMan *) { ++passes; };
  idle.AddIdleHandler().Handler = [](TUltraIdleMan *) {};
  Flush();

  QEventLoop loop;
  QTimer::singleShot(1000, &loop, &QEventLoop::quit);
  const double before = ProcessCpuSeconds();
  // The nested loop runs for one second, with both handlers registered, while CPU time is measured
  // around it.
  loop.exec();
  const double used = ProcessCpuSeconds() - before;

  // The pass count and CPU time are recorded in the test report even when the checks pass.
  RecordProperty("idle_passes", passes);
  RecordProperty("cpu_microseconds", static_cast<int>(used * 1e6));
  EXPECT_GE(passes, 1);
  EXPECT_LT(passes, 50) << "the loop kept waking while idle";
  EXPECT_LT(used, 0.1) << "an idle second cost " << used << " s of CPU";
}
