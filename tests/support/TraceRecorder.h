#pragma once

#include "Components/EasySystem/Core/Base/UltraClasses.h"

#include <QStringList>
#include <mutex>

namespace ZydTest {

// Records every line of the core's debug trace while it lives, from any thread.
class TraceRecorder {
public:
  TraceRecorder() {
    previous_ = SetDebugTraceHandler([this](const QString &text) {
      std::lock_guard lock(mutex_);
      lines_ << text;
    });
  }
  ~TraceRecorder() { SetDebugTraceHandler(std::move(previous_)); }
  TraceRecorder(const TraceRecorder &) = delete;
  TraceRecorder &operator=(const TraceRecorder &) = delete;

  QStringList Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // True when a line holds Text.
  bool Saw(const QString &text) const { return !Lines().filter(text).isEmpty(); }

private:
  mutable std::mutex mutex_;
  QStringList lines_; // guarded by mutex_
  TUltraTraceHandler previous_;
};

} // namespace ZydTest
