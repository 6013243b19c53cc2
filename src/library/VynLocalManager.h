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
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class TVynMediaManager;
class TVynNotifyMan;
class TUltraScanFrame;
class TVynScanFileThread;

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
  //
  // The lists are text files in WorkPath, one entry a line: "GeneralMusicPaths.dat" (folder
  // names, each with a final "/", tried below every drive and the documents folder),
  // "ExcludeRootPaths.dat" (folder names below a drive's root the whole-computer walk
  // skips) and "ScanFileExts.dat" (extensions as "*.JPG" or ".MP3", upper case). The scan runs on
  // an idle-priority thread: mode 0 walks the general folders, then the whole computer; mode 1 the
  // user's standard folders. Its events fire on the scan thread; every file it finds reaches the
  // frame's NotifyWnd on that receiver's thread. The flags, the resume point and the lists are set
  // before StartScan and read while no scan runs.
  using TNotifyEvent = std::function<void(TVynLocalManager *sender)>;

  // The walker, owned; its receiver, filters and ScanRemoteDisks are the caller's to set.
  TUltraScanFrame *ScanFrame() const { return ScanFrame_.get(); }
  QStringList GeneralMusicPaths;
  QStringList ExcludeRootNames;
  QStringList ScanFileExts;
  int ScanMode = 0; // 0: general folders, then the whole computer; 1: standard folders
  std::atomic<bool> QuickSearched{false};     // the general-folder scan has completed
  std::atomic<bool> MyComputerScanned{false}; // the scan sequence has completed; no new scan starts
  QString LastPath;                           // the frame's resume point after the last run
  bool SkipLast = false;
  bool BatchImport = false;
  TNotifyEvent OnScanBegin;
  TNotifyEvent OnScanDone; // at the end of a run that StopScan did not end
  TNotifyEvent OnQuickScanDone;

  // Reads the three lists; a missing or empty file gives the built-in defaults
  // ("ScanFileExts.dat" only when missing: then the media-formats module's list). The
  // picture patterns are added when missing.
  void LoadScanLists();
  // Writes the three lists; an empty extension list is written as one blank line.
  bool SaveScanLists();
  // The lists, then the library; answers the library files found damaged.
  QStringList LoadLibrary();
  // The lists, then the library; false when a save already runs or a file failed.
  bool SaveLibrary(bool notify);
  void SetBatchImport(bool value) { BatchImport = value; }

  // Reads the scan mode and starts the scan thread, unless MyComputerScanned.
  void StartScan();
  // Stops the thread (a found file being handed over is still delivered) and fires the
  // frame's end mark (OnScanFolder with an empty path); OnScanDone does not fire.
  void StopScan();
  // Hold and release the scan thread at the walk's next check (never inside a hand-over).
  void PauseScan();
  void ResumeScan();
  bool Scanning() const { return scanning_; }
  bool Stopping() const { return stopping_; }
  // The manager's copy and the frame's field together.
  void SetLastPath(const QString &path);
  void SetSkipLast(bool value);
  // Writes the scan mode and an empty resume point to the settings file and clears the
  // frame's resume point (the manager's copy stays).
  void ResetScanPosition();

  // The steps of a scan, run on the scan thread.
  void RunScan();
  void QuickScan();
  void ScanMyComputer();
  void ScanStandardFolders();
  void BuildExcludeSets();

  // --- Library entry operations --------------------------------------------------------

private:
  std::unique_ptr<TVynMediaManager> MediaManager_;

  // --- Scan side state -----------------------------------------------------------------
  void InitScanMode();
  void StopScanThread();
  void SetScanning(bool value);
  // Runs the frame unless a stop came first, and takes its resume point back.
  void RunFrame();
  void FireEndMark();

  std::unique_ptr<TUltraScanFrame> ScanFrame_;
  std::unique_ptr<TVynScanFileThread> ScanThread_;
  std::atomic<bool> scanning_{false};
  std::atomic<bool> stopping_{false};
  bool saving_ = false;

  // --- Entry operation state -----------------------------------------------------------
};
