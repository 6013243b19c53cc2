#pragma once

// The services of the application shell that the library calls. The shell lies above the
// library: it implements these interfaces and installs them (SetVynLibraryShell) at
// start-up, after it has made and loaded its settings and before the songs manager is
// made. The shell's other services are declared beside their users.

#include <QString>
#include <functional>
#include <memory>

class TVynLocalSettings;
class TVynSongItem;
class TVynSongsManager;

// The shell's web-search component: a song (Title, Artist, Album) or a keyword turned into
// the address of a page that searches it. The library sets the song fields and the events
// and asks for the searches; the shell's component derives from it, fires the two text
// events with the search text before a lyric and a ring-tone search, and hands every
// address it made to OnOpenUrl with its category (the browser window's target name).
class IVynMediaFunctionEx {
public:
  using TTextEvent = std::function<void(IVynMediaFunctionEx *sender, const QString &text)>;
  using TOpenUrlEvent =
      std::function<void(IVynMediaFunctionEx *sender, const QString &url, const QString &category)>;
  virtual ~IVynMediaFunctionEx() = default;

  QString Title;
  QString Artist;
  QString Album;
  TTextEvent OnLyricSearch;
  TTextEvent OnRingSearch;
  TOpenUrlEvent OnOpenUrl;

  // Empties the three song fields.
  virtual void ClearSong() {
    Title.clear();
    Artist.clear();
    Album.clear();
  }
  // The lyric page of the song, the ring-tone page of the song, a web search of Keyword
  // (false when no address is set for it, so nothing opened).
  virtual void SearchLyric() = 0;
  virtual void SearchRing() = 0;
  // Whether the lyric or the ring-tone search has a page to open. Without one they show the
  // notice that names the missing site and where it is set, and answer false: the command
  // then stays where the user is.
  virtual bool CheckLyricSite() = 0;
  virtual bool CheckRingSite() = 0;
  virtual bool SearchKeywordWeb(const QString &keyword) = 0;
};

// The play queue's commands as the library calls them (the application's services implement
// them, TZydQueue; the windows that show the queue follow it).
class IVynPlayCenterWindow {
public:
  virtual ~IVynPlayCenterWindow() = default;
  // The stop command: stops playback through the play queue. Sender: the songs manager
  // that asks.
  virtual void actStopExecute(TVynSongsManager *sender) = 0;
  // Plays the entry of the play queue at Index (0 or more).
  virtual void PlayIndex(int index) = 0;
  // Queues the library song where new entries go; the new entry's index, -1 when none was
  // made.
  virtual int AddLibrarySong(TVynSongItem *song) = 0;
  // Stops the queue and deletes every entry.
  virtual void Clear() = 0;
  // A batch of additions is over: the queue is saved and shown again.
  virtual void ListEdited() = 0;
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
