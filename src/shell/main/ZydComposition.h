#pragma once

// The composition root of the main window: it makes the centre windows, each once, in a
// fixed order (MakeCentreWindows; the sync window and the options dialog when first asked
// for), owns them (Windows(), ZydCentreWindows.h) and hands each the services and what it asks
// of the main window: one host object per service (TZydMainWindowHosts, each over the main
// window's commands), the windows it works with, the services' events it follows. It also
// hands the main window's search box (TZydSearchBox) the search windows and the web browser
// it drives.
//
// It fills every global service slot of the program (the SetVyn… functions) and empties
// them again, in one order with the windows' making (ZydComposition.cpp lists it): the
// program's start installs the web windows, the media browser and the shared resource through
// its static Install… functions; the main window makes it before anything else and asks it
// for its windows; it installs the main window as the library's shell services
// (IVynShellMainWindow, IVynShellMainCommands), the dispatch window as the P2P client's
// dispatch and the web browser as the shell's browser service, until Destroy. No window
// installs itself.
//
// UI thread only.

#include "shell/main/ZydCentreWindows.h"

#include <QString>
#include <memory>
#include <optional>

class IVynSearchBoxHost;
class IVynWebWindows;
class TfmGlobalResource;
class QWebEngineProfile;
class TfmZydPlayer;
class TUltraRegIniFile;
class TVynDownloadedSongData;
class TVynWebLinksManager;
class TZydServices;
struct TZydMainWindowHosts;
struct TUltraSetAside;

// Where the main window's web browser keeps its pages: Profile (nullptr: the program's own);
// HomeUrl, when set, is the home address (empty: none) in place of the music home page.
struct TZydBrowserSetup {
  QWebEngineProfile *Profile = nullptr;
  std::optional<QString> HomeUrl;
};

class TZydComposition {
public:
  // Main: the main window the hosts serve; Services: the application's services (neither
  // owned).
  TZydComposition(TfmZydPlayer &main, TZydServices &services, TZydBrowserSetup browser);
  ~TZydComposition();
  TZydComposition(const TZydComposition &) = delete;
  TZydComposition &operator=(const TZydComposition &) = delete;

  // The program's services that outlive the main window, installed by its start in this
  // order and taken back in the reverse at its end. Web: the windows that show web pages,
  // before the application object exists (they stay to the end).
  static void InstallWebWindows(IVynWebWindows &web);
  // The media browser's library texts and factory (InstallMediaBrowser), once the
  // application object exists and before any songs manager is made.
  static void InstallLibraryBrowser();
  static void UninstallLibraryBrowser();
  // The shared resource as the global resource, the library's shell and the tray notices;
  // the desktop's failed openers are said in a message box (UltraSayOpenerFailed).
  static void InstallSharedResource(TfmGlobalResource &resource);
  static void UninstallSharedResource(TfmGlobalResource &resource);

  TZydCentreWindows &Windows() { return centres_; }
  // The main window's search box asks the now-playing window and the views through it.
  IVynSearchBoxHost &SearchBoxHost();

  // The centre windows, each once, in a fixed order; StartedHidden: the web browser stays
  // hidden; SettingsStore: the main window's (the mini player keeps its place there).
  void MakeCentreWindows(bool startedHidden, TUltraRegIniFile &settingsStore);
  // The device sync window, made when the user first opens it (its view): over the queue
  // and the finished downloads.
  TfmSyncCenter &SyncCentre();
  // The options dialog, made when first asked for (after the sync window) and kept: the
  // folder history, the songs manager and the main window handed in, then Init.
  TfmOptions &OptionsDialog();
  // The home address the browser opens (empty: none).
  QString BrowserHome() const;

  // The services the composition installed are taken back and every centre window is
  // freed, the last made first, while the main window still stands.
  void Destroy();

private:
  void MakeDispatchWindow();
  // The loader makes the library window and loads the library.
  void MakeLibraryLoader();
  // The browser, through the installed web windows; none without them.
  void MakeWebBrowser();
  // The services' downloads start: their job list and target-folder history are read, the
  // main window is their library and shows their total speed.
  void StartDownloads();
  // Tells the user of a list file's trouble (a damaged file kept aside, a list that cannot
  // be saved): the text of Key with Detail for its %s; nothing when Detail is empty.
  void TellListFileProblem(const QString &key, const QString &detail);
  // A damaged list file: Key's text with the name it was set aside under, or Key + "Held"'s
  // with the name it takes once it can be moved.
  void TellListFileProblem(const QString &key, const TUltraSetAside &damaged);
  void MakeDownloadCenter();
  void MakeDownloadSelector();
  void MakeSearchCenter();
  void MakePlayCenter();
  void MakeMiniPlayer();
  void MakeVideoCenter();
  // The play queue finished caching a song: the download centre copies the cached file
  // into the download folder; its new path, empty when nothing was copied.
  QString SendSongToDownloadFolder(const TVynDownloadedSongData &song);

  TfmZydPlayer &main_;
  TZydServices &services_;
  TZydBrowserSetup browserSetup_;
  std::unique_ptr<TVynWebLinksManager> linksManager_;
  std::unique_ptr<TZydMainWindowHosts> hosts_;
  TZydCentreWindows centres_;
  TUltraRegIniFile *settingsStore_ = nullptr;
};
