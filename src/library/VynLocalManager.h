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
class TVynNotifyMan;

class TVynLocalManager {
public:
  TVynLocalManager();
  ~TVynLocalManager();
  TVynLocalManager(const TVynLocalManager &) = delete;
  TVynLocalManager &operator=(const TVynLocalManager &) = delete;

  TVynMediaManager *MediaManager() const { return MediaManager_.get(); }

  // The folder of the three list files and of "Librarys/" (the media centre sets it).
  QString WorkPath;
  void SetWorkPath(const QString &path) { WorkPath = path; }
  // The media centre's change notifier, handed on to the songs manager; not owned.
  TVynNotifyMan *NotifyMan = nullptr;
  // The window that owns the shell operations (opaque; the media centre sets it).
  void *MainWnd = nullptr;

  // --- Scan lists, scan modes and the scan thread --------------------------------------
  bool QuickSearched = false;     // the general-folder scan has completed
  bool MyComputerScanned = false; // the scan sequence has completed; no new scan starts
  void StartScan();

  // --- Library entry operations --------------------------------------------------------

private:
  std::unique_ptr<TVynMediaManager> MediaManager_;

  // --- Scan side state -----------------------------------------------------------------

  // --- Entry operation state -----------------------------------------------------------
};
