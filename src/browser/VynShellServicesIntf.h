#pragma once

// The services of the application shell that the media browser's windows call. The shell
// lies above the browser: its windows implement the interfaces, and its composition root
// installs each (one setter each) when it makes the window and uninstalls it before the
// window goes.
// A service that is not installed does nothing and answers false or -1, so the library
// window runs without the shell (tests install recording fakes). The play queue is not
// among them: the browser reaches it through the songs manager, whose shell hands it the
// services' queue commands (library/VynShellIntf.h).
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
  // Shows a lyric page in the now-playing view's lyric pane.
  virtual void ShowLyricPage(const QString &url) = 0;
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
IVynShellWebBrowser *VynShellWebBrowserService();
IVynShellTrayNotice *VynShellTrayNoticeService();

void SetVynShellMainWindow(IVynShellMainWindow *service);
void SetVynShellMainCommands(IVynShellMainCommands *service);
void SetVynShellWebBrowser(IVynShellWebBrowser *service);
void SetVynShellTrayNotice(IVynShellTrayNotice *service);

// The services as the browser calls them: the installed one, else one that does nothing
// and answers false or -1.
IVynShellMainWindow &VynShellMainWindow();
IVynShellMainCommands &VynShellMainCommands();
IVynShellWebBrowser &VynShellWebBrowser();
IVynShellTrayNotice &VynShellTrayNotice();
