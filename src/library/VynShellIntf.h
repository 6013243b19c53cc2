#pragma once

// The services of the application shell that the library calls. The shell lies above the
// library: it implements these interfaces and installs them (SetVynLibraryShell) at
// start-up, after it has made and loaded its settings and before the songs manager is
// made. The shell's other services are declared beside their users.

#include <QString>
#include <functional>
#include <memory>

class TVynLocalSettings;
class TVynSongsManager;

// The part of the shell's web-search component (a song or a keyword turned into the
// address of a page that searches it) that the library sets: the two text events, fired
// with the search text before a lyric search and before a ring-tone search. The shell's
// component derives from it and fires them.
class IVynMediaFunctionEx {
public:
  using TTextEvent = std::function<void(IVynMediaFunctionEx *sender, const QString &text)>;
  virtual ~IVynMediaFunctionEx() = default;

  TTextEvent OnLyricSearch;
  TTextEvent OnRingSearch;
};

// The now-playing window (made on first use by the shell).
class IVynPlayCenterWindow {
public:
  virtual ~IVynPlayCenterWindow() = default;
  // The stop command: stops playback through the play queue and refreshes the now-playing
  // list. Sender: the songs manager that asks.
  virtual void actStopExecute(TVynSongsManager *sender) = 0;
  // Plays the entry of the now-playing list at Index (0 or more).
  virtual void PlayIndex(int index) = 0;
};

class IVynLibraryShell {
public:
  virtual ~IVynLibraryShell() = default;
  // The library-side settings set that the shell made and loaded; the songs manager reads
  // and writes its sections and saves it.
  virtual TVynLocalSettings &LocalSettings() = 0;
  virtual IVynPlayCenterWindow &PlayCenter() = 0;
  // A new web-search component with empty song fields and no handlers, owned by the
  // caller.
  virtual std::unique_ptr<IVynMediaFunctionEx> CreateMediaFunctionEx() = 0;
};

// The shell the application installed; nullptr before.
IVynLibraryShell *VynLibraryShell();
void SetVynLibraryShell(IVynLibraryShell *shell);
