/*
 * Keeps the list of event sinks under a mutex. Fire copies the list under the lock and calls each
 * sink outside it, so a handler may Advise or Unadvise without deadlocking.
 */
#include "Modules/PlayerKernel/VynPlayEventSinks.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"

#include <algorithm>
#include <exception>

void TVynPlayEventSinks::Advise(const std::shared_ptr<IVynPlayCenterEvents> &sink) {
  if (!sink)
    return;
  std::lock_guard lock(mutex_);
  // A sink already in the list is not added twice.
  if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
    sinks_.push_back(sink);
}

void TVynPlayEventSinks::Unadvise(const std::shared_ptr<IVynPlayCenterEvents> &sink) {
  std::lock_guard lock(mutex_);
  // Removes every entry equal to the pointer; an absent sink changes nothing.
  std::erase(sinks_, sink);
}

void TVynPlayEventSinks::Fire(int dispId, QVariantList &params) {
  std::vector<std::shared_ptr<IVynPlayCenterEvents>> sinks;
  {
    std::lock_guard lock(mutex_);
    // A sink unadvised after this copy still receives the event being fired.
    sinks = sinks_;
  }
  for (const auto &sink : sinks) {
    // The kernel's own state stays whole whatever a handler does, and the reader thread
    // belongs to libmpv: nothing may unwind into it.
    try {
      sink->InvokeEvent(dispId, params);
    } catch (const std::exception &error) {
      DebugTrace(QStringLiteral("Player kernel: event %1 handler failed: %2")
                     .arg(dispId)
                     .arg(QString::fromUtf8(error.what())));
    } catch (...) {
      DebugTrace(QStringLiteral("Player kernel: event %1 handler failed").arg(dispId));
    }
  }
}
