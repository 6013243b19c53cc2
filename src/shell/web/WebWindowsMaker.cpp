#include "shell/web/WebWindowsMaker.h"

#include "online/web/BrowserContentGetter.h"
#include "online/web/WebEngineShareContext.h"
#include "shell/common/VynWebWindows.h"
#include "shell/web/HtmlViewWnd.h"
#include "shell/web/OnlineUpgradeCenter.h"
#include "shell/web/VynWebPage.h"
#include "shell/web/WebBrowser.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <unistd.h>

namespace {

class TWebWindows : public IVynWebWindows {
public:
  TVynWebBrowserView *MakeWebBrowser(QWebEngineProfile *profile) override {
    auto *browser = new TfmWebBrowser(profile);
    browser->Initialize();
    return browser;
  }
  QWidget *MakeWebPane(QWidget *parent) override { return new TVynWebView(parent); }
  void ShowPage(QWidget *pane, const QUrl &url) override {
    static_cast<TVynWebView *>(pane)->setUrl(url);
  }
  void StopPage(QWidget *pane) override { static_cast<TVynWebView *>(pane)->stop(); }
  void FollowApplicationProxy() override { VynFollowApplicationProxy(); }
  void InstallPageGetters(QObject *parent) override { SetWebGetterParent(parent); }
  void StartUpgradeCenter(QWidget *mainWindow, std::function<void()> enginesUpgraded) override {
    StartOnlineUpgradeCenter(mainWindow, std::move(enginesUpgraded));
  }
};

TWebWindows webWindows;

} // namespace

IVynWebWindows &RegisterWebWindows() {
  // The web views are drawn in software: the main window stays the window it was made as
  // when the first view enters it, and the process makes no OpenGL context. The engine's
  // OpenGL share context (Qt::AA_ShareOpenGLContexts) is deferred all the same, so that
  // neither the application nor the engine makes one at start.
  DrawWebViewsInSoftware();
  DeferWebEngineShareContext();
  // The browser's own song links: a scheme of the engine whose every request fails.
  VynRegisterOwnLinkScheme();
  // The web engine reports its GL set-up and start parameters at every start: what the
  // program prints stays its own (QT_LOGGING_RULES still turns them on).
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  // Chromium's sandbox cannot run as root (containers, fresh machines); as any other
  // user it stays on.
  if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fputs("ZydPlayer: running as root, so the web engine runs without its sandbox\n", stderr);
  }
  return webWindows;
}
