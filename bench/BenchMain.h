#pragma once

// The main of a benchmark of widgets.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

namespace ViewBench {

// Runs the benchmarks on Qt's offscreen platform (unless another is set), Fusion style;
// SetUp runs once the application exists, TearDown after the last benchmark.
inline int Main(int argc, char **argv, const std::function<void()> &SetUp = {},
                const std::function<void()> &TearDown = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication::setStyle("Fusion");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (SetUp)
    SetUp();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (TearDown)
    TearDown();
  return 0;
}

} // namespace ViewBench
