#pragma once

// The local library manager: it owns the library (TVynMediaManager) and the scan frame,
// keeps the scan lists the user can edit as text files, runs the computer scan on an
// idle-priority thread, and is the one place where files, folders, artists, albums, songs
// and genres enter and leave the library. Everything but the scan thread's walk runs on
// the user-interface thread.
//
// The scan side lives in VynLocalManager.cpp, the library entry operations in
// VynLocalEntries.cpp.

#include <QString>
#include <memory>

class TVynMediaManager;

class TVynLocalManager {
public:
  TVynLocalManager();
  ~TVynLocalManager();
  TVynLocalManager(const TVynLocalManager &) = delete;
  TVynLocalManager &operator=(const TVynLocalManager &) = delete;

  TVynMediaManager *MediaManager() const { return MediaManager_.get(); }

  // --- Scan lists, scan modes and the scan thread --------------------------------------

  // --- Library entry operations --------------------------------------------------------

private:
  std::unique_ptr<TVynMediaManager> MediaManager_;

  // --- Scan side state -----------------------------------------------------------------

  // --- Entry operation state -----------------------------------------------------------
};
