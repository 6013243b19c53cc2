#pragma once

// A probe of an event loop's stalls for the benchmarks: a 1 ms timer on the loop that keeps
// the longest time between two of its ticks and the most processor time the loop's thread
// spent between two ticks; and a watch of the processors themselves, which tells the
// stretches in which a processor did not run at all (a virtual machine's processor the host
// held) apart from the loop's own.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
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

// One thread pinned to each processor at the highest real-time priority, waking every
// millisecond: no other thread of the machine keeps it from its processor, so a wake late by
// StopMs or more is a stretch in which the processor ran nothing (a virtual machine's
// processor that its host did not run, which the machine still counts as processor time of
// the thread it was running). Without the right to that priority it watches nothing.
class TProcessorStops {
public:
  explicit TProcessorStops(double stopMs = 10) : stopNs_(qint64(stopMs * 1e6)) {
    const int processors = int(std::thread::hardware_concurrency());
    stops_.resize(size_t(processors));
    for (int processor = 0; processor < processors; ++processor)
      threads_.emplace_back([this, processor] { Watch(processor); });
    std::unique_lock lock(mutex_);
    started_.wait(lock, [&] { return ready_ == processors; });
  }
  ~TProcessorStops() {
    ending_ = true;
    for (std::thread &thread : threads_)
      thread.join();
  }
  bool Watching() const { return watching_ && !threads_.empty(); }
  // The time within From..To (MonotonicNs) during which Processor ran nothing.
  qint64 StoppedWithin(int processor, qint64 from, qint64 to) const {
    if (processor < 0 || size_t(processor) >= stops_.size())
      return 0;
    const std::lock_guard lock(mutex_);
    qint64 stopped = 0;
    for (const auto &[begin, end] : stops_[size_t(processor)])
      stopped += std::max<qint64>(0, std::min(end, to) - std::max(begin, from));
    return stopped;
  }

private:
  void Watch(int processor) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(processor, &only);
    sched_param priority{};
    priority.sched_priority = sched_get_priority_max(SCHED_FIFO);
    const bool watching =
        pthread_setaffinity_np(pthread_self(), sizeof only, &only) == 0 &&
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    {
      const std::lock_guard lock(mutex_);
      watching_ = watching_ && watching;
      ++ready_;
    }
    started_.notify_all();
    qint64 due = MonotonicNs();
    while (watching && !ending_) {
      due += 1000000;
      const timespec at{time_t(due / 1000000000), long(due % 1000000000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
      const qint64 woke = MonotonicNs();
      if (woke - due >= stopNs_) {
        const std::lock_guard lock(mutex_);
        stops_[size_t(processor)].push_back({due, woke});
      }
      due = std::max(due, woke);
    }
  }

  const qint64 stopNs_;
  std::vector<std::thread> threads_;
  std::atomic<bool> ending_{false};
  mutable std::mutex mutex_;
  std::condition_variable started_;
  int ready_ = 0;                                          // guarded by mutex_
  bool watching_ = true;                                   // guarded by mutex_
  std::vector<std::vector<std::pair<qint64, qint64>>> stops_; // guarded by mutex_
};

// A 1 ms timer on the event loop that keeps the time between each two of its ticks (the
// longest, the median, how many passed a bound), and the most processor time the loop's
// thread spent between two ticks: on a loaded machine the gap also holds the time the
// thread waited for a processor, the busy time only what the thread itself did (and, on a
// virtual machine, the time its processor was held by the host). Given the processors'
// stops (TProcessorStops), a gap's own part leaves out the time in which the processor the
// thread was on, at the tick before or at the tick after, ran nothing.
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
    ticks_ = {{tickAt_, cpuAtTick_, sched_getcpu()}};
    timer_.start();
    body();
    Tick();
    timer_.stop();
  }
  double LongestGapMs() const { return double(longestGap_) / 1e6; }
  double LongestBusyMs() const { return double(longestBusy_) / 1e6; }
  // The times between two ticks in ms, in order (Busy: the thread's processor time in
  // them); Stops given, their own parts.
  std::vector<double> GapsMs(const TProcessorStops *stops = nullptr, bool busy = false) const {
    std::vector<double> gaps;
    for (size_t i = 1; i < ticks_.size(); ++i) {
      const TTick &before = ticks_[i - 1], &after = ticks_[i];
      qint64 gap = busy ? after.Cpu - before.Cpu : after.At - before.At;
      if (stops)
        gap -= std::max(stops->StoppedWithin(before.Processor, before.At, after.At),
                        stops->StoppedWithin(after.Processor, before.At, after.At));
      gaps.push_back(double(std::max<qint64>(gap, 0)) / 1e6);
    }
    return gaps;
  }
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
    ticks_.push_back({now, cpu, sched_getcpu()});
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
  struct TTick {
    qint64 At = 0;      // MonotonicNs
    qint64 Cpu = 0;     // ThreadCpuNs
    int Processor = -1; // the one the thread ran on
  };
  std::vector<TTick> ticks_;
};

// The median of the values (of an even count, the upper of the two middle ones).
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How many of the values are above Bound.
inline int CountOver(const std::vector<double> &values, double bound) {
  return int(std::count_if(values.begin(), values.end(), [bound](double v) { return v > bound; }));
}

// The median of one field over runs.
template <class TRun> double MedianOf(const std::vector<TRun> &runs, double TRun::*field) {
  std::vector<double> values;
  for (const TRun &run : runs)
    values.push_back(run.*field);
  return Median(values);
}
