#pragma once

// Figures read in a fresh process: a benchmark runs its own executable again with a flag of
// its own first; the child does the one thing measured, prints its figures on standard
// output and ends, so nothing the benchmarks did before (the allocator's free blocks, pools,
// the peak resident size) is in them.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstring>

namespace BenchChild {

// Runs this executable with Args and returns what it printed, or nothing when it did not
// end by itself with 0 within ten minutes.
inline QByteArray Run(const QStringList &args) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QStringLiteral("/proc/self/exe"), args);
  if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
      child.exitCode() != 0)
    return {};
  return child.readAllStandardOutput();
}

// The main: the child's side, Child(the arguments after Flag), when Flag and Arity
// arguments are given; otherwise the benchmarks.
inline int Main(int argc, char **argv, const char *flag, int arity, int (*child)(char **)) {
  if (argc == arity + 2 && std::strcmp(argv[1], flag) == 0)
    return child(argv + 2);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace BenchChild
