#pragma once

// The services of the application shell that the media browser's windows call. The shell
// lies above the browser: its windows implement the interfaces, and its composition root
// installs each (one setter each) when it makes the window and uninstalls it before the
// window goes.
// A service that is not installed does nothing and answers false or -1, so the library
// window runs without the shell (tests install recording fakes).
//
// UI thread only.

#include <QString>

class TVynSongItem;

// The main window.
class IVynShellMainWindow {
public:
  virtual ~IVynShellMainWindow() = default;
  virtual void ShowPlayCenterView() = 0;
  virtual void ShowWebBrowserView() = 0;
  // The companion recording program is present.
  virtual bool RecorderExists() = 0;
};

// The main window's commands.
class IVynShellMainCommands {
public:
  virtual ~IVynShellMainCommands() = default;
  // The ring-tone search of the song; false when no ring-tone site is set (the notice says
  // so and no page opens).
  virtual bool SearchRing(const QString &title, const QString &artist) = 0;
  virtual void SendToRecorder(TVynSongItem *song) = 0;
};

// The now-playing window.
class IVynShellPlayCenter {
public:
  virtual ~IVynShellPlayCenter() = default;
  // Sender: the object whose change it is (may be nullptr).
  virtual void PlaylistChanged(void *sender) = 0;
  // Shows a lyric page in the window's lyric pane.
  virtual void ShowLyricPage(const QString &url, const QString &category) = 0;
};

// The now-playing list's editing.
class IVynShellQueueEditing {
public:
  virtual ~IVynShellQueueEditing() = default;
  // Appends the library song; the new entry's index, -1 when none was made.
  virtual int AddLibrarySong(TVynSongItem *song) = 0;
};

// The built-in web browser.
class IVynShellWebBrowser {
public:
  virtual ~IVynShellWebBrowser() = default;
  // Opens the address in the page TargetName names (a new one when there is none).
  virtual void VisitNewPage(const QString &url, const QString &targetName) = 0;
};

// The tray notice of the main window's icon: the application title, the information icon,
// 10 seconds.
class IVynShellTrayNotice {
public:
  virtual ~IVynShellTrayNotice() = default;
  virtual void ShowTrayNotice(const QString &text) = 0;
};

// The installed services, each nullptr while none is installed.
IVynShellMainWindow *VynShellMainWindowService();
IVynShellMainCommands *VynShellMainCommandsService();
IVynShellPlayCenter *VynShellPlayCenterService();
IVynShellQueueEditing *VynShellQueueEditingService();
IVynShellWebBrowser *VynShellWebBrowserService();
IVynShellTrayNotice *VynShellTrayNoticeService();

void SetVynShellMainWindow(IVynShellMainWindow *service);
void SetVynShellMainCommands(IVynShellMainCommands *service);
void SetVynShellPlayCenter(IVynShellPlayCenter *service);
void SetVynShellQueueEditing(IVynShellQueueEditing *service);
void SetVynShellWebBrowser(IVynShellWebBrowser *service);
void SetVynShellTrayNotice(IVynShellTrayNotice *service);

// The services as the browser calls them: the installed one, else one that does nothing
// and answers false or -1.
IVynShellMainWindow &VynShellMainWindow();
IVynShellMainCommands &VynShellMainCommands();
IVynShellPlayCenter &VynShellPlayCenter();
IVynShellQueueEditing &VynShellQueueEditing();
IVynShellWebBrowser &VynShellWebBrowser();
IVynShellTrayNotice &VynShellTrayNotice();
