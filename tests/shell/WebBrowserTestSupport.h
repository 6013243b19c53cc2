#pragma once

// The browser window under test: shown, with an off-the-record profile, over a loopback
// site whose every page is titled after its path ("/a.html" is titled "a"). Include it in
// one source of a test program only (it sets the web engine up, as HtmlViewTestSupport.h).

#include "HtmlViewTestSupport.h"
#include "ShellTestSupport.h"
#include "shell/web/WebBrowser.h"

#include <QStackedWidget>
#include <QTabBar>

namespace ZydTest {

class WebBrowserTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    globalRes = std::make_unique<TestGlobalRes>();
    site.Handle("/", [](const HttpLogEntry &request) {
      QByteArray title = request.Target.mid(1);
      title = title.left(title.indexOf('.'));
      return HtmlPage("<html><head><meta charset='utf-8'><title>" + title +
                      "</title></head><body style='background:#eef3fa'><h1>" + title +
                      "</h1></body></html>");
    });
    profile = std::make_unique<QWebEngineProfile>();
    form = std::make_unique<TfmWebBrowser>(profile.get(), nullptr, false);
    form->resize(640, 400);
    form->Initialize();
    ASSERT_TRUE(ShowAndWait(*form));
  }
  void TearDown() override {
    form.reset();
    profile.reset();
    globalRes.reset();
    GuiTest::TearDown();
  }

  TVynWebBrowserCenter &Center() { return *form->Center(); }
  QTabBar &Tabs() { return *form->tsHtmlPages; }
  QString Url(const QString &path) const { return site.Url(path); }
  QStringList Captions() {
    QStringList captions;
    for (int i = 0; i < Tabs().count(); ++i)
      captions << Tabs().tabText(i);
    return captions;
  }
  // The page at Index has loaded the document titled Title.
  bool Loaded(int index, const QString &title) {
    return SpinUntil(
        [&] {
          TVynHtmlViewPageItem *page = Center().Page(index);
          return page && page->Title() == title && !page->Busy();
        },
        60000);
  }
  // The page the host panel shows.
  TVynHtmlViewPageItem *Shown() {
    for (int i = 0; i < Center().PageCount(); ++i)
      if (form->fpWebBrowser->currentWidget() == Center().Page(i)->Window())
        return Center().Page(i);
    return nullptr;
  }

  std::unique_ptr<TestGlobalRes> globalRes;
  HttpTestServer site;
  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<TfmWebBrowser> form;
};

} // namespace ZydTest
