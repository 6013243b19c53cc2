#pragma once

// The main of a benchmark of widgets.

#include <QApplication>
#include <benchmark/benchmark.h>

namespace ViewBench {

// Runs the benchmarks on Qt's offscreen platform (unless another is set), Fusion style.
inline int Main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication::setStyle("Fusion");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace ViewBench
