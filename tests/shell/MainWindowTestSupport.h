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

#include "online/web/WebEngineShareContext.h"

#include "shell/web/OnlineUpgradeCenter.h"
#include "shell/web/WebBrowser.h"

#include <QTabBar>
#include <QWebEngineProfile>
#include <memory>

namespace ZydTest {

// Fixture (MainWindowBaseTest or a fixture over it) with the web windows' parts: the
// loopback site's pages, the browser's off-the-record profile and the browser as the user
// sees it. Fixtures shared with programs without web windows take them through this.
template <class Fixture> class WithWebWindows : public Fixture {
protected:
  void SetUp() override {
    Fixture::SetUp();
    this->site.Handle("/", [](const HttpLogEntry &request) {
      QByteArray title = request.Target.mid(1);
      title = title.left(title.indexOf('.'));
      return HtmlPage("<html><head><meta charset='utf-8'><title>" + title +
                      "</title></head><body><h1>" + title + "</h1></body></html>");
    });
    // The web windows' start deferred the engine's share context: a profile makes it first.
    MakeWebEngineShareContext();
    auto profile = std::make_unique<QWebEngineProfile>();
    this->WebProfile = profile.get();
    this->webProfile = std::move(profile);
  }

  // The main window's web browser form (nullptr before it is made).
  TfmWebBrowser *WebBrowserForm() const {
    return ZydTest::WebBrowserForm(this->Centres().WebBrowser);
  }
  // The browser's tabs and pages as the user sees them.
  QTabBar &BrowserTabs() const { return *WebBrowserForm()->tsHtmlPages; }
  TVynWebBrowserCenter &Browser() const { return *WebBrowserForm()->Center(); }
  // The browser's page at Index has loaded the document titled Title.
  bool BrowserLoaded(int index, const QString &title) const {
    return this->WaitFor([&] {
      TVynHtmlViewPageItem *page = this->Centres().WebBrowser ? Browser().Page(index) : nullptr;
      return page && page->Title() == title && !page->Busy();
    });
  }
};

using MainWindowTest = WithWebWindows<MainWindowBaseTest>;

} // namespace ZydTest
