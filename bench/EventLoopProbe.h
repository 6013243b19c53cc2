#pragma once

// A probe of an event loop's stalls for the benchmarks: a 1 ms timer on the loop that keeps
// the longest time between two of its ticks and the most processor time the loop's thread
// spent between two ticks.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <time.h>
#include <vector>

inline qint64 MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline qint64 ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A 1 ms timer on the event loop that keeps the longest time between two of its ticks, and
// the most processor time the loop's thread spent between two ticks: on a loaded machine
// the gap also holds the time the thread waited for a processor, the busy time only what
// the thread itself did.
// With ZYD_PROBE_TRACE_MS=N each stretch between two ticks that held the thread's processor
// for N ms or more is written to stderr as "probe-slice <start> <end> <busy ms>" (monotonic
// clock, seconds): beside "perf record -k CLOCK_MONOTONIC" it tells which samples fell into
// the longest slices.
class TProbe {
public:
  TProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  // Runs Body, which runs the event loop, with the probe ticking.
  template <class F> void Around(F body) {
    sinceTick_.start();
    cpuAtTick_ = ThreadCpuNs();
    tickAt_ = MonotonicNs();
    timer_.start();
    body();
    Tick();
    timer_.stop();
  }
  double LongestGapMs() const { return double(longestGap_) / 1e6; }
  double LongestBusyMs() const { return double(longestBusy_) / 1e6; }
  void Report(benchmark::State &state) const {
    state.counters["longest_gap_ms"] = double(longestGap_) / 1e6;
    state.counters["longest_busy_ms"] = double(longestBusy_) / 1e6;
  }

private:
  void Tick() {
    const qint64 cpu = ThreadCpuNs();
    longestGap_ = std::max(longestGap_, sinceTick_.nsecsElapsed());
    longestBusy_ = std::max(longestBusy_, cpu - cpuAtTick_);
    const qint64 now = MonotonicNs();
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    if (traceNs_ > 0 && (cpu - cpuAtTick_ >= traceNs_ || now - tickAt_ >= 4 * traceNs_))
      std::fprintf(stderr, "probe-slice %.6f %.6f %.2f waits %ld preempted %ld\n",
                   double(tickAt_) / 1e9, double(now) / 1e9, double(cpu - cpuAtTick_) / 1e6,
                   usage.ru_nvcsw - switches_.ru_nvcsw, usage.ru_nivcsw - switches_.ru_nivcsw);
    switches_ = usage;
    sinceTick_.start();
    cpuAtTick_ = cpu;
    tickAt_ = now;
  }

  QTimer timer_;
  QElapsedTimer sinceTick_;
  qint64 cpuAtTick_ = 0;
  qint64 tickAt_ = 0;
  rusage switches_{};
  const qint64 traceNs_ = qint64(std::atof(qgetenv("ZYD_PROBE_TRACE_MS").constData()) * 1e6);
  qint64 longestGap_ = 0;
  qint64 longestBusy_ = 0;
};

// The median of the values (of an even count, the upper of the two middle ones).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of one field over runs.
template <class TRun> double MedianOf(const std::vector<TRun> &runs, double TRun::*field) {
  std::vector<double> values;
  for (const TRun &run : runs)
    values.push_back(run.*field);
  return Median(values);
}
