// The lyric pane of the now-playing window: the loopback site's lyric page loads into it,
// a page that opens windows, shows dialogs and asks to close opens, shows and closes
// nothing, hiding the pane ends the load of a page that never ends, and a hidden pane loads
// nothing until a lyric is asked for or it shows again.
#include "shell/PlayCenterTestSupport.h"
#include "shell/WebWindowsTest.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "online/WebEngineTest.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/web/VynWebPage.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/Watchdog.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

using ZydTest::PlayCenterTest;

ZydTest::HttpReply Page(const QByteArray &html) {
  ZydTest::HttpReply reply;
  reply.Headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.Body = html;
  return reply;
}

TEST_F(PlayCenterTest, LyricPageOfTheCleanedTitleLoadsIntoThePane) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::HttpTestServer site;
  ASSERT_TRUE(site.Listening());
  site.Handle("/musics/lyric_search.html", [](const ZydTest::HttpLogEntry &) {
    return Page("<html><head><title>Lyric found</title></head><body>la la</body></html>");
  });
  MakeWindow();
  TVynSimplePlaylistItem *entry = Local("a.mp3");
  entry->Title = "Harbour Lights (live)";
  TVynMediaFunctionEx webSearch;
  webSearch.LyricSearchUrl = site.Url("/musics/lyric_search.html?keyword=%s");
  QStringList browser;
  webSearch.OnOpenUrl = [&](IVynMediaFunctionEx *, const QString &url, const QString &) { browser << url; };
  Host.WebSearch = &webSearch;
  window->RefreshList();
  ASSERT_TRUE(ShowAndWait(*window));

  window->SearchEntryLyric(entry);
  ASSERT_NE(window->wbLyric, nullptr);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return static_cast<TVynWebView *>(window->wbLyric)->title() == "Lyric found"; }, 60000));
  ASSERT_FALSE(site.Log().isEmpty());
  const QUrl asked(QString::fromUtf8(site.Log().last().Target));
  EXPECT_EQ(QUrlQuery(asked).queryItemValue("keyword", QUrl::FullyDecoded),
            TfmUltraGlobalRes::CleanTitle("Harbour Lights (live)", ' '));
  EXPECT_EQ(Host.Calls.filter("lyric viewable").size(), 1);
  // The main window's own handler is back: a later search goes to the browser.
  EXPECT_TRUE(browser.isEmpty());
  webSearch.Title = "x";
  webSearch.SearchLyric();
  EXPECT_EQ(browser.size(), 1);
}

TEST_F(PlayCenterTest, PaneOpensNoWindowShowsNoDialogAndStays) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::HttpTestServer site;
  ASSERT_TRUE(site.Listening());
  site.Handle("/pushy.html", [](const ZydTest::HttpLogEntry &) {
    return Page("<html><head><title>pushy</title><script>"
                "window.open('/popup.html'); alert('hello'); confirm('sure?'); window.close();"
                "document.title = 'done';"
                "</script></head><body>page</body></html>");
  });
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  window->ShowLyricPage(site.Url("/pushy.html"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return static_cast<TVynWebView *>(window->wbLyric)->title() == "done"; }, 60000));
  TVynWebPage *page = static_cast<TVynWebView *>(window->wbLyric)->Page();
  EXPECT_EQ(page->SilencedDialogs(), 2);
  EXPECT_LE(page->RefusedWindows(), 1); // refused, or blocked before it was asked
  EXPECT_EQ(static_cast<TVynWebView *>(window->wbLyric)->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_TRUE(static_cast<TVynWebView *>(window->wbLyric)->isVisible());
  EXPECT_EQ(static_cast<TVynWebView *>(window->wbLyric)->url(), QUrl(site.Url("/pushy.html")));
  for (const ZydTest::HttpLogEntry &request : site.Log())
    EXPECT_NE(request.Target, "/popup.html");
}

// A lyric page that never ends: the pane's close button hides the pane and ends the load, so
// the server sees the page's connection closed; the next Lyric shows the pane's page again.
TEST_F(PlayCenterTest, HidingTheLyricPaneEndsTheLoadOfAPageThatNeverEnds) {
  ZydTest::Watchdog watchdog(240s);
  ZydTest::HttpTestServer site;
  ASSERT_TRUE(site.Listening());
  site.Handle("/endless.html", [](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply = Page("<p>" + QByteArray(2000, 'x') + "</p>\n");
    reply.Endless = true;
    reply.RateLimit = 256 * 1024;
    return reply;
  });
  site.Handle("/after.html", [](const ZydTest::HttpLogEntry &) {
    return Page("<html><head><title>after</title></head><body>la</body></html>");
  });
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  window->ShowLyricPage(site.Url("/endless.html"));
  const auto endlessPeer = [&]() -> quint16 {
    for (const ZydTest::HttpLogEntry &entry : site.Log())
      if (entry.Target == "/endless.html")
        return entry.PeerPort;
    return 0;
  };
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] { return endlessPeer() != 0 && site.BodyBytesSent() > 64 * 1024; }, 60000));
  const quint16 peer = endlessPeer();
  EXPECT_TRUE(site.ConnectionOpen(peer));

  QTest::mouseClick(window->btnHideLyricPanel, Qt::LeftButton);
  EXPECT_FALSE(window->pnlLyric->isVisible());
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return !site.ConnectionOpen(peer); }, 60000))
      << "the hidden pane's load goes on";

  // Shown again from the list's menu, the pane loads the next page.
  window->pmPlaylist->popup(window->mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, "Show Lyric Panel"));
  EXPECT_TRUE(window->pnlLyric->isVisible());
  window->ShowLyricPage(site.Url("/after.html"));
  EXPECT_TRUE(ZydTest::SpinUntil(
      [&] { return static_cast<TVynWebView *>(window->wbLyric)->title() == "after"; }, 60000));
}

// A song that starts while the pane is hidden loads no lyric page (the pane is not even
// made); shown again from the list's menu, the pane loads the playing song's lyric. The
// Lyric command, from the list's menu and from a row's lyric icon, shows the hidden pane
// with the page it loads.
TEST_F(PlayCenterTest, AHiddenLyricPaneLoadsNothingAndTheLyricCommandShowsIt) {
  ZydTest::Watchdog watchdog(240s);
  ZydTest::HttpTestServer site;
  ASSERT_TRUE(site.Listening());
  site.Handle("/lyric.html", [](const ZydTest::HttpLogEntry &request) {
    const QString keyword = QUrlQuery(QUrl(QString::fromUtf8(request.Target)))
                                .queryItemValue("keyword", QUrl::FullyDecoded);
    return Page("<html><head><title>" + keyword.toUtf8() + "</title></head><body>la</body></html>");
  });
  MakeWindow();
  Local("one.mp3");
  Local("two.mp3");
  TVynMediaFunctionEx webSearch;
  webSearch.LyricSearchUrl = site.Url("/lyric.html?keyword=%s");
  Host.WebSearch = &webSearch;
  window->RefreshList();
  ASSERT_TRUE(ShowAndWait(*window));
  TUltraVirtualTree &list = *window->treePlaylist;
  const auto title = [&] {
    return window->wbLyric ? static_cast<TVynWebView *>(window->wbLyric)->title() : QString();
  };
  const auto hide = [&] {
    QTest::mouseClick(window->btnHideLyricPanel, Qt::LeftButton);
    ASSERT_FALSE(window->pnlLyric->isVisible());
  };
  const auto clickRow = [&](int row, int column) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.IndexOf(list.GetNode(0, row), column)).center());
  };

  ASSERT_NO_FATAL_FAILURE(hide());
  window->PlayIndex(0);
  Kernel->Fire(pceAfterPlay);
  EXPECT_FALSE(window->pnlLyric->isVisible());
  EXPECT_EQ(window->wbLyric, nullptr);
  EXPECT_TRUE(Host.Only("lyric viewable").isEmpty());
  QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
  ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, window->actShowLyricPanel->text()));
  EXPECT_TRUE(window->pnlLyric->isVisible());
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return title() == "one"; }, 60000));

  // The Lyric item of the list's menu on the second row, then the first row's lyric icon.
  ASSERT_NO_FATAL_FAILURE(hide());
  clickRow(1, TfmPlayCenter::colTitle);
  QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
  ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, window->actSearchLyric->text()));
  EXPECT_TRUE(window->pnlLyric->isVisible());
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return title() == "two"; }, 60000));
  ASSERT_NO_FATAL_FAILURE(hide());
  clickRow(0, TfmPlayCenter::colLyric);
  EXPECT_TRUE(window->pnlLyric->isVisible());
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return title() == "one"; }, 60000));
}

} // namespace
