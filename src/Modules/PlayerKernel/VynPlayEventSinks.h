#pragma once

// The kernel's connected event sinks. Sinks are connected and disconnected on the
// user-interface thread while the stream events fire on the player's reader thread, so
// the list is copied under its lock and the handlers run outside it.

#include "Modules/CommonLib/VynPlayerIntf.h"

#include <memory>
#include <mutex>
#include <vector>

class TVynPlayEventSinks {
public:
  void Advise(const std::shared_ptr<IVynPlayCenterEvents> &sink);
  void Unadvise(const std::shared_ptr<IVynPlayCenterEvents> &sink);
  // Hands the event to every sink on the calling thread. A handler's exception stops at
  // its sink and is reported through the debug trace.
  void Fire(int dispId, QVariantList &params);

private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<IVynPlayCenterEvents>> sinks_; // guarded by mutex_
};
