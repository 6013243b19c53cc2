#pragma once

// Browser pages under test: a recording stand-in for the browser centre that runs the real
// filter chain, an off-the-record profile, and one page bound to a shown panel. Include it
// in one source of a test program only (it sets the web engine up before the application
// exists, as tests/online/WebEngineTest.h does).

#include "online/WebEngineTest.h"
#include "shell/web/HtmlViewWnd.h"
#include "services/web/VynIEExternal.h"
#include "support/EventLoop.h"
#include "support/GuiTest.h"
#include "support/HttpTestServer.h"

#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

namespace ZydTest {

[[maybe_unused]] const bool ownLinkSchemeReady = [] {
  VynRegisterOwnLinkScheme();
  return true;
}();

// Every call of a page, in order; CheckUrl runs the real chain.
class RecordingPageHost : public IVynHtmlPageHost {
public:
  RecordingPageHost() {
    Filters.SearchSongUrlFilter()->OnSearchKeyword =
        [this](TVynIEExtSearchSongUrlFilter *, const QString &keyword) { Keywords << keyword; };
    Filters.MusicCenterPlayFilter()->OnPlaylist = [this](TVynIEExtMusicCenterPlayFilter *,
                                                         const QStringList &titles,
                                                         const QStringList &artists) {
      Titles << titles;
      Artists << artists;
    };
  }

  // A rule that takes every "/search?" address with its "word=".
  void AddSearchRule() {
    auto rule = std::make_unique<TVynIEExtSearchUrlTag>();
    rule->KeyItem = QStringLiteral("WORD=");
    rule->CheckItem = QStringLiteral("/SEARCH?");
    Filters.SearchSongUrlFilter()->Rules.Add(rule);
  }

  bool CheckUrl(TfmHtmlViewWnd *, const QString &url) override {
    Checked << url;
    return Filters.Check(url);
  }
  bool WouldTakeUrl(const QString &url) override { return Filters.Takes(url); }
  void VisitNewPage(const QString &url, const QString &target) override {
    Visits << url + "|" + target;
  }
  void PostClosePage(int index) override { Closes << index; }
  bool IsCurrentPage(const TVynHtmlViewPageItem *) const override { return true; }
  void PageBound(TVynHtmlViewPageItem *) override { ++Bound; }
  void PageTitleChanged(TVynHtmlViewPageItem *page) override { TitleChanges << page->Title(); }
  void PageStateChanged(TVynHtmlViewPageItem *page) override { States << page->Busy(); }
  void PageProgress(TVynHtmlViewPageItem *, int maximum, int position) override {
    Progress << QPoint(maximum, position);
  }
  void BackEnabled(bool enabled) override { Back = enabled; }
  void ForwardEnabled(bool enabled) override { Forward = enabled; }
  void ShowPageMenu() override { ++PageMenus; }

  TVynIEExtFilters Filters;
  QStringList Checked, Keywords, Visits, TitleChanges;
  QList<QStringList> Titles, Artists;
  QList<int> Closes;
  QList<bool> States;
  QList<QPoint> Progress;
  bool Back = false, Forward = false;
  int Bound = 0, PageMenus = 0;
};

class HtmlViewTest : public GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    profile = std::make_unique<QWebEngineProfile>();
    panel = std::make_unique<QWidget>();
    panel->resize(800, 600);
    auto item = std::make_unique<TVynHtmlViewPageItem>(&pages);
    item->Host = &host;
    item->Profile = profile.get();
    page = item.get();
    pages.Add(item);
    page->BindToPanel(panel.get());
    page->Window()->setGeometry(panel->rect());
    ASSERT_TRUE(ShowAndWait(*panel));
  }
  void TearDown() override {
    pages.Clear();
    panel.reset();
    profile.reset();
    GuiTest::TearDown();
  }

  TfmHtmlViewWnd &Window() { return *page->Window(); }
  QWebEngineView &View() { return *Window().wbMain; }
  TVynOwnLinkSchemeHandler &OwnHandler() { return *VynOwnLinkHandler(profile.get()); }

  // Loads an address into the page and waits for its title.
  bool Show(const QString &url, const QString &title, bool openedAsNewPage = false) {
    page->NavigateTo(url, openedAsNewPage, {});
    return SpinUntil([&] { return View().title() == title && !Window().Busy; }, 60000);
  }
  // Waits until the engine has drawn a page whose background is #fdfdf0 (it takes input
  // only once it has drawn).
  bool WaitPainted() {
    return SpinUntil(
        [&] { return Window().grab().toImage().pixelColor(790, 590) == QColor(0xfd, 0xfd, 0xf0); },
        60000);
  }
  // A left click at a point of the page, through the window system.
  void ClickAt(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QWidget *target = View().focusProxy() ? View().focusProxy() : &View();
    QTest::mouseClick(target, Qt::LeftButton, modifiers, at);
  }

  // Clicks a point that is safe to click again until Done holds: the engine may drop the
  // first input of a fresh page.
  bool ClickUntil(QPoint at, const std::function<bool()> &done) {
    for (int attempt = 0; attempt < 12; ++attempt) {
      ClickAt(at);
      if (SpinUntil(done, 5000))
        return true;
    }
    return false;
  }

  QWebEngineProfile &Profile() { return *profile; }

  RecordingPageHost host;
  TVynHtmlViewPageItem pages; // the browser's list
  TVynHtmlViewPageItem *page = nullptr;
  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<QWidget> panel;
};

inline HttpReply HtmlPage(const QByteArray &html) {
  HttpReply reply;
  reply.Headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.Body = html;
  return reply;
}

} // namespace ZydTest
