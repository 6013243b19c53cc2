#include "browser/VynShellServicesIntf.h"

namespace {

class TNoMainWindow : public IVynShellMainWindow {
public:
  void ShowPlayCenterView() override {}
  void ShowWebBrowserView() override {}
  bool RecorderExists() override { return false; }
  void ShowLyricPage(const QString &) override {}
};

class TNoMainCommands : public IVynShellMainCommands {
public:
  bool SearchRing(const QString &, const QString &) override { return false; }
  void SendToRecorder(TVynSongItem *) override {}
};

class TNoWebBrowser : public IVynShellWebBrowser {
public:
  void VisitNewPage(const QString &, const QString &) override {}
};

class TNoTrayNotice : public IVynShellTrayNotice {
public:
  void ShowTrayNotice(const QString &) override {}
};

// One installed service and the stand-in that answers while none is.
template <class TService, class TNone> struct TServiceSlot {
  // Not owned: the slot only points at the service, so it must be cleared before that service is
  // destroyed.
  TService *Installed = nullptr;
  TNone None;
  TService &Get() { return Installed ? *Installed : None; }
};

TServiceSlot<IVynShellMainWindow, TNoMainWindow> mainWindow;
TServiceSlot<IVynShellMainCommands, TNoMainCommands> mainCommands;
TServiceSlot<IVynShellWebBrowser, TNoWebBrowser> webBrowser;
TServiceSlot<IVynShellTrayNotice, TNoTrayNotice> trayNotice;

} // namespace

IVynShellMainWindow *VynShellMainWindowService() {
  return mainWindow.Installed;
}
IVynShellMainCommands *VynShellMainCommandsService() {
  return mainCommands.Installed;
}
IVynShellWebBrowser *VynShellWebBrowserService() {
  return webBrowser.Installed;
}
IVynShellTrayNotice *VynShellTrayNoticeService() {
  return trayNotice.Installed;
}

void SetVynShellMainWindow(IVynShellMainWindow *service) {
  mainWindow.Installed = service;
}
void SetVynShellMainCommands(IVynShellMainCommands *service) {
  mainCommands.Installed = service;
}
void SetVynShellWebBrowser(IVynShellWebBrowser *service) {
  webBrowser.Installed = service;
}
void SetVynShellTrayNotice(IVynShellTrayNotice *service) {
  trayNotice.Installed = service;
}

IVynShellMainWindow &VynShellMainWindow() {
  return mainWindow.Get();
}
IVynShellMainCommands &VynShellMainCommands() {
  return mainCommands.Get();
}
IVynShellWebBrowser &VynShellWebBrowser() {
  return webBrowser.Get();
}
IVynShellTrayNotice &VynShellTrayNotice() {
  return trayNotice.Get();
}
