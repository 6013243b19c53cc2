#pragma once

// The main window of MainWindowBaseTestSupport.h with the web windows installed (the test
// program links zyd_shell_web). The web browser's pages use an off-the-record profile and
// have no home address unless a test sets BrowserHome, normally to a page of the loopback
// site, whose every page is titled after its path ("/a.html" is titled "a"). Include it in
// one source of a test program only (it sets the web engine up and installs the web
// windows).

#include "HtmlViewTestSupport.h"
#include "MainWindowBaseTestSupport.h"
#include "WebWindowsTest.h"

#include "shell/web/UpgradeCenter.h"
#include "shell/web/WebBrowser.h"

#include <QTabBar>
#include <QWebEngineProfile>
#include <memory>

namespace ZydTest {

class MainWindowTest : public MainWindowBaseTest {
protected:
  void SetUp() override {
    MainWindowBaseTest::SetUp();
    site.Handle("/", [](const HttpLogEntry &request) {
      QByteArray title = request.Target.mid(1);
      title = title.left(title.indexOf('.'));
      return HtmlPage("<html><head><meta charset='utf-8'><title>" + title +
                      "</title></head><body><h1>" + title + "</h1></body></html>");
    });
    auto profile = std::make_unique<QWebEngineProfile>();
    WebProfile = profile.get();
    webProfile = std::move(profile);
  }

  // The main window's web browser form (nullptr before it is made).
  TfmWebBrowser *WebBrowserForm() const { return ZydTest::WebBrowserForm(Centres().WebBrowser); }
  // The browser's tabs and pages as the user sees them.
  QTabBar &BrowserTabs() const { return *WebBrowserForm()->tsHtmlPages; }
  TVynWebBrowserCenter &Browser() const { return *WebBrowserForm()->Center(); }
  // The browser's page at Index has loaded the document titled Title.
  bool BrowserLoaded(int index, const QString &title) const {
    return WaitFor([&] {
      TVynHtmlViewPageItem *page = Centres().WebBrowser ? Browser().Page(index) : nullptr;
      return page && page->Title() == title && !page->Busy();
    });
  }
};

} // namespace ZydTest
