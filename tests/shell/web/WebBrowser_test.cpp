// The browser window: its tabs of pages over a loopback site, opening, reusing, closing and
// switching pages, what a tab shows of its page, and the single centre.
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "shell/WebBrowserTestSupport.h"
#include "support/FakeDialogService.h"
#include "support/Watchdog.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "shell/common/GlobalResource.h"
#include "shell/web/VynWebPage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

using WebBrowserTest = ZydTest::WebBrowserTest;
using ZydTest::SpinUntil;

TEST_F(WebBrowserTest, PagesOpenSwitchAndCloseWithTheirTabs) {
  ZydTest::Watchdog watchdog(240s);
  // One blank page to start with.
  ASSERT_EQ(Center().PageCount(), 1);
  EXPECT_EQ(Tabs().count(), 1);
  EXPECT_EQ(Center().CurrentIndex(), 0);
  // A visit under a target name opens a page, made current, titled on its tab.
  Center().VisitNewPage(Url("/a.html"), "music");
  ASSERT_EQ(Center().PageCount(), 2);
  EXPECT_EQ(Tabs().currentIndex(), 1);
  ASSERT_TRUE(Loaded(1, "a"));
  EXPECT_EQ(Captions(), (QStringList{"", "a"}));
  EXPECT_EQ(Shown(), Center().Page(1));
  EXPECT_EQ(form->TabImage(1), TfmWebBrowser::imNormal);
  // The blank first page is selected; a visit under the same name (case ignored) reuses
  // the named page and brings it back.
  Tabs().setCurrentIndex(0);
  EXPECT_EQ(Shown(), Center().Page(0));
  Center().VisitNewPage(Url("/b.html"), "MUSIC");
  EXPECT_EQ(Center().PageCount(), 2);
  EXPECT_EQ(Tabs().currentIndex(), 1);
  ASSERT_TRUE(Loaded(1, "b"));
  EXPECT_EQ(Captions(), (QStringList{"", "b"}));
  EXPECT_EQ(Shown(), Center().Page(1));
  // Back is on for the named page, off for the blank one.
  EXPECT_TRUE(SpinUntil([&] { return form->actGoBack->isEnabled(); }));
  // "New Page": a blank current tab.
  form->actNewPage->trigger();
  ASSERT_EQ(Tabs().count(), 3);
  EXPECT_EQ(Tabs().currentIndex(), 2);
  EXPECT_EQ(Shown(), Center().Page(2));
  EXPECT_TRUE(Center().Page(2)->Title().isEmpty());
  EXPECT_FALSE(form->actGoBack->isEnabled());

  // Closing the third makes the second current; closing the first of three makes the new
  // first one current.
  TVynHtmlViewPageItem *second = Center().Page(1);
  form->actClosePage->trigger();
  EXPECT_EQ(Center().PageCount(), 2);
  EXPECT_EQ(Center().CurrentPage(), second);
  EXPECT_EQ(Tabs().currentIndex(), 1);
  EXPECT_EQ(Shown(), second);
  form->actNewPage->trigger();
  Tabs().setCurrentIndex(0);
  form->actClosePage->trigger();
  EXPECT_EQ(Center().PageCount(), 2);
  EXPECT_EQ(Center().CurrentPage(), second);
  EXPECT_EQ(Tabs().currentIndex(), 0);
  EXPECT_EQ(Captions(), (QStringList{"b", ""}));
  EXPECT_EQ(Shown(), second);

  // A tab's close button: the page goes silently with its tab, the one before it shows;
  // refused while one page is left.
  emit Tabs().tabCloseRequested(1);
  EXPECT_EQ(Center().PageCount(), 1);
  EXPECT_EQ(Tabs().count(), 1);
  EXPECT_EQ(Shown(), second);
  emit Tabs().tabCloseRequested(0);
  EXPECT_EQ(Center().PageCount(), 1);
  EXPECT_EQ(Tabs().count(), 1);
  // Prev and next page follow the tabs.
  form->actNewPage->trigger();
  form->actGotoPrevPage->trigger();
  EXPECT_EQ(Shown(), second);
  form->actGotoNextPage->trigger();
  EXPECT_EQ(Center().CurrentIndex(), 1);
}

TEST_F(WebBrowserTest, ClosingTheLastPageOpensHomeUnlessThereIsNone) {
  ZydTest::Watchdog watchdog(180s);
  // Without a home address no page remains, quietly; the Home button opens none and says
  // what is missing and where it is set.
  {
    ZydTest::FakeDialogService dialogs;
    form->actClosePage->trigger();
    EXPECT_EQ(Center().PageCount(), 0);
    EXPECT_EQ(Tabs().count(), 0);
    dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(form->btnGoHome, Qt::LeftButton);
    EXPECT_EQ(Center().PageCount(), 0);
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text,
              "No home page is set up, so the browser has none to open. The README says how to "
              "set one (ProductHomePage in the language's Forms/fmGlobalResource.ini).");
  }
  // With one, the home page opens in a new page.
  Center().HomeUrl = Url("/home.html");
  form->actNewPage->trigger();
  form->actClosePage->trigger();
  ASSERT_EQ(Center().PageCount(), 1);
  ASSERT_TRUE(Loaded(0, "home"));
  EXPECT_EQ(Captions(), QStringList{"home"});
  // Home on a page that shows a titled document opens a new page; on a blank page it
  // loads there.
  form->actGoHome->trigger();
  ASSERT_EQ(Center().PageCount(), 2);
  ASSERT_TRUE(Loaded(1, "home"));
  form->actNewPage->trigger();
  form->actGoHome->trigger();
  ASSERT_EQ(Center().PageCount(), 3);
  ASSERT_TRUE(Loaded(2, "home"));
  // "Close All Pages" ends with the home page alone.
  form->actCloseAllPages->trigger();
  ASSERT_EQ(Center().PageCount(), 1);
  ASSERT_TRUE(Loaded(0, "home"));
}

TEST_F(WebBrowserTest, DelayedHomeLoadsIntoTheBlankFirstPageOnce) {
  ZydTest::Watchdog watchdog(180s);
  Center().HomeUrl = Url("/home.html");
  EXPECT_TRUE(form->HomePending());
  form->StartDelayedHome();
  EXPECT_FALSE(form->HomePending());
  EXPECT_EQ(form->tmDelayGoHome->interval(), 50);
  ASSERT_TRUE(Loaded(0, "home"));
  EXPECT_EQ(Center().PageCount(), 1);
  // Only once.
  form->StartDelayedHome();
  EXPECT_FALSE(form->tmDelayGoHome->isActive());
  // With "MP_USE" the artist-data page loads in place of the home page.
  TfmWebBrowser other(profile.get(), nullptr, true);
  other.ArtistDataSwitch = true;
  other.ArtistDataUrl = Url("/artists.html");
  other.Initialize();
  other.Center()->HomeUrl = Url("/home.html");
  other.StartDelayedHome();
  ASSERT_TRUE(SpinUntil([&] {
    return other.Center()->PageCount() > 0 && other.Center()->Page(0)->Title() == "artists";
  }, 60000));
  EXPECT_EQ(other.Center()->PageCount(), 1);
}

// A browser not yet shown holds no page (no web view, so the web engine waits); its blank
// first page comes when it first shows, or before the first page asked of it.
TEST_F(WebBrowserTest, TheBlankFirstPageWaitsForTheFirstShowOrTheFirstVisit) {
  ZydTest::Watchdog watchdog(240s);
  TfmWebBrowser hidden(profile.get(), nullptr, true);
  hidden.Initialize();
  EXPECT_EQ(hidden.Center()->PageCount(), 0);
  EXPECT_EQ(hidden.tsHtmlPages->count(), 0);
  hidden.Center()->VisitNewPage(Url("/a.html"), QString());
  ASSERT_EQ(hidden.Center()->PageCount(), 2);
  EXPECT_TRUE(hidden.Center()->Page(0)->Url.isEmpty());
  EXPECT_EQ(hidden.tsHtmlPages->currentIndex(), 1);

  TfmWebBrowser shown(profile.get(), nullptr, true);
  shown.Initialize();
  shown.resize(640, 400);
  ASSERT_TRUE(ShowAndWait(shown));
  ASSERT_EQ(shown.Center()->PageCount(), 1);
  EXPECT_EQ(shown.tsHtmlPages->count(), 1);
  EXPECT_EQ(shown.fpWebBrowser->currentWidget(), shown.Center()->Page(0)->Window());
}

TEST_F(WebBrowserTest, BusyTabsAnimateAndRestingTabsShowTheNormalImage) {
  TVynHtmlViewPageItem *page = Center().Page(0);
  page->Window()->Busy = true;
  QList<int> images;
  for (int step = 0; step < 9; ++step) {
    Center().PageStateChanged(page);
    images << form->TabImage(0);
  }
  EXPECT_EQ(images, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
  // A frame outside the strip counts as the first.
  page->AnimationFrame = 42;
  Center().PageStateChanged(page);
  EXPECT_EQ(form->TabImage(0), 0);
  page->Window()->Busy = false;
  Center().PageStateChanged(page);
  EXPECT_EQ(form->TabImage(0), TfmWebBrowser::imNormal);
  page->Window()->Busy = true;
  Center().PageStateChanged(page);
  page->Window()->Busy = false;
  Center().PageProgress(page, 0, 0);
  EXPECT_EQ(form->TabImage(0), TfmWebBrowser::imNormal);
}

TEST_F(WebBrowserTest, CaptionsAreCutToTheTabWidth) {
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  form->tsHtmlPages->setFont(font);
  const struct {
    const char *Caption;
    int Width;
    const char *Expected;
  } cases[] = {
      {"Home", 80, "Home"},
      {"A rather long page title", 10, "A rather long page title"}, // "..." alone does not fit
      {"A rather long page title", 80, "A rather ..."},
      // A character wider than the room left beside "..." is still shown.
      {"WW", 20, "W..."},
      {"千里之外的歌词和歌手的资料页面", 80, "千里之外的..."},
      {"千里之外的歌词和歌手的资料页面", 100, "千里之外的歌..."},
      {"", 80, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Caption);
    const QString caption = QString::fromUtf8(c.Caption);
    EXPECT_EQ(form->CutCaption(caption, c.Width), QString::fromUtf8(c.Expected));
  }
  // A title change cuts the tab's caption to 100 pixels; laying the tabs out, to 80.
  Center().Page(0)->SetTitle(QString::fromUtf8("千里之外的歌词和歌手的资料页面"));
  EXPECT_EQ(Tabs().tabText(0), QString::fromUtf8("千里之外的歌..."));
  form->resize(600, 400);
  EXPECT_EQ(Tabs().tabText(0), QString::fromUtf8("千里之外的..."));
  Center().Page(0)->SetTitle(QString::fromUtf8("千里之外的歌词和歌手的资料页面"));
  form->actNewPage->trigger();
  EXPECT_EQ(Tabs().tabText(0), QString::fromUtf8("千里之外的..."));
}

TEST_F(WebBrowserTest, OnlyOneCentreUnlessDebug) {
  try {
    TVynWebBrowserCenter second(false);
    FAIL() << "a second centre was made";
  } catch (const EUltraException &error) {
    EXPECT_EQ(error.Message(), "WebBrowserCenter is only allowed one instance!");
  }
  TVynWebBrowserCenter debug(true);
  EXPECT_EQ(debug.PageCount(), 0);
  // The first stays; once it is gone another may be made.
  EXPECT_EQ(Center().PageCount(), 1);
  form.reset();
  TVynWebBrowserCenter next(false);
  EXPECT_EQ(next.PageCount(), 0);
}

TEST_F(WebBrowserTest, DeletedTabsRightClicksAndRenavigation) {
  ZydTest::Watchdog watchdog(180s);
  // The library's song links open in the browser's centre once it is the shell's browser
  // service (the composition root installs it so).
  SetVynShellWebBrowser(&form->ShellService());
  EXPECT_EQ(VynShellWebBrowserService(), form->Center());
  VynShellWebBrowser().VisitNewPage(Url("/a.html"), "songs");
  ASSERT_TRUE(Loaded(1, "a"));
  // A right click in a page shows no menu.
  QWidget *input = Center().Page(1)->Window()->wbMain->focusProxy();
  ASSERT_NE(input, nullptr);
  QTest::mouseClick(input, Qt::RightButton, {}, QPoint(50, 50));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // A skin change loads every page with an address again; the current one stays in view.
  const int asked = int(site.Log().size());
  Tabs().setCurrentIndex(0);
  form->RenavigateAll();
  ASSERT_TRUE(SpinUntil([&] { return int(site.Log().size()) > asked && !Center().Page(1)->Busy(); },
                        60000));
  EXPECT_EQ(Shown(), Center().Page(0));
  EXPECT_FALSE(Center().Page(1)->Window()->isVisible());
  // "WebBrowser_DeleteTabPage": out of range nothing; the last page goes with the home
  // page opened in its place.
  form->DeleteTabPage(5);
  EXPECT_EQ(Center().PageCount(), 2);
  form->DeleteTabPage(0);
  EXPECT_EQ(Center().PageCount(), 1);
  EXPECT_EQ(Captions(), QStringList{"a"});
  Center().HomeUrl = Url("/home.html");
  form->DeleteTabPage(0);
  ASSERT_EQ(Center().PageCount(), 1);
  ASSERT_TRUE(Loaded(0, "home"));
  SetVynShellWebBrowser(nullptr);
  form.reset();
}

TEST_F(WebBrowserTest, TabsMovedBelowStayBelowAfterARestart) {
  QFile::remove(OptionsIniName);
  const auto below = [](TfmWebBrowser &browser) {
    browser.pnlWebCenter->layout()->activate();
    return browser.tsHtmlPages->shape() == QTabBar::RoundedSouth &&
           browser.pnlPageTabs->y() > browser.fpWebBrowser->y();
  };
  {
    TfmGlobalResource resource;
    fmGlobalResource = &resource;
    form->ApplySettings();
    EXPECT_FALSE(below(*form));
    form->actSwitchTabPagePos->trigger();
    EXPECT_TRUE(below(*form));
    fmGlobalResource = nullptr;
  }
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadInteger("WebBrowserSetting", "HtmlPagePosition", 0), 1);
  {
    // The next start reads the settings again.
    TfmGlobalResource resource;
    fmGlobalResource = &resource;
    TfmWebBrowser next(profile.get(), nullptr, true);
    next.resize(640, 400);
    next.ApplySettings();
    EXPECT_TRUE(below(next));
    // And back up.
    next.actSwitchTabPagePos->trigger();
    EXPECT_FALSE(below(next));
    fmGlobalResource = nullptr;
  }
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadInteger("WebBrowserSetting", "HtmlPagePosition", 1), 0);
  QFile::remove(OptionsIniName);
}

// With "DEBUG" no centre takes the right button: a page shows the engine's own menu, and the
// program's other web panes allow theirs.
TEST_F(WebBrowserTest, WithDebugTheViewsShowTheirOwnMenu) {
  ZydTest::Watchdog watchdog(180s);
  ASSERT_NE(CommandLine, nullptr);
  form.reset();
  CommandLine->Parse(QStringList{"-DEBUG"});
  const auto restore =
      qScopeGuard([] { CommandLine->Parse(TUltraCommandLine::ProgramArguments()); });
  form = std::make_unique<TfmWebBrowser>(profile.get());
  form->resize(640, 400);
  form->Initialize();
  ASSERT_TRUE(ShowAndWait(*form));
  // A second centre is allowed with the switch.
  TfmWebBrowser other(profile.get());
  Center().VisitNewPage(Url("/a.html"), {});
  ASSERT_TRUE(Loaded(1, "a"));
  QWidget *input = Center().Page(1)->Window()->wbMain->focusProxy();
  ASSERT_NE(input, nullptr);
  // The engine may drop the first input of a fresh view.
  bool menu = false;
  for (int attempt = 0; attempt < 12 && !menu; ++attempt) {
    QTest::mouseClick(input, Qt::RightButton, {}, QPoint(50, 50));
    menu = SpinUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 5000);
  }
  ASSERT_TRUE(menu);
  EXPECT_FALSE(static_cast<QMenu *>(QApplication::activePopupWidget())->actions().isEmpty());
  QApplication::activePopupWidget()->close();
  EXPECT_EQ(TVynWebView().contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST_F(WebBrowserTest, TakenAddressesReachTheMainWindowAndTheirPagesClose) {
  ZydTest::Watchdog watchdog(180s);
  QStringList keywords;
  QList<QStringList> songs;
  form->OnKeywordAction = [&](const QString &keyword, int action) {
    keywords << keyword + "|" + QString::number(action);
  };
  form->OnPlaylist = [&](const QStringList &titles, const QStringList &artists) {
    songs << titles << artists;
  };
  auto rule = std::make_unique<TVynIEExtSearchUrlTag>();
  rule->KeyItem = "WORD=";
  rule->CheckItem = "/SEARCH?";
  form->External()->Filters()->SearchSongUrlFilter()->Rules.Add(rule);
  // A search address opened as a page: the keyword goes to the main window with the
  // keyword action, and the page opened for it closes.
  Center().VisitNewPage(Url("/search?type=1&word=Abc"), {});
  ASSERT_TRUE(SpinUntil([&] { return Center().PageCount() == 1; }, 60000));
  EXPECT_EQ(keywords, QStringList{"Abc|0"});
  EXPECT_EQ(Tabs().count(), 1);
  // An own-scheme link: its titles and artists.
  Center().VisitNewPage("Trundal://songsdown/singerJay%20songA%20B", {});
  ASSERT_TRUE(SpinUntil([&] { return Center().PageCount() == 1; }, 60000));
  EXPECT_EQ(songs, (QList<QStringList>{{"A", "B"}, {"Jay", "Jay"}}));
  EXPECT_EQ(Center().CurrentIndex(), 0);
  EXPECT_EQ(Shown(), Center().Page(0));
}


// A lyric page that never ends: Stop (the tool strip's button) ends its load as closing its
// tab does. The server sees the page's connection closed, the tab rests, and a later visit
// loads.
TEST_F(WebBrowserTest, StopEndsTheLoadOfAPageThatNeverEnds) {
  ZydTest::Watchdog watchdog(240s);
  site.Handle("/endless.html", [](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply = ZydTest::HtmlPage("<p>" + QByteArray(2000, 'x') + "</p>\n");
    reply.Endless = true;
    reply.RateLimit = 256 * 1024;
    return reply;
  });
  Center().VisitNewPage(Url("/endless.html"), QString());
  ASSERT_EQ(Center().PageCount(), 2);
  TVynHtmlViewPageItem *page = Center().Page(1);
  const auto endlessPeer = [&]() -> quint16 {
    for (const ZydTest::HttpLogEntry &entry : site.Log())
      if (entry.Target == "/endless.html")
        return entry.PeerPort;
    return 0;
  };
  ASSERT_TRUE(SpinUntil(
      [&] { return page->Busy() && endlessPeer() != 0 && site.BodyBytesSent() > 64 * 1024; },
      60000));
  const quint16 peer = endlessPeer();
  EXPECT_TRUE(site.ConnectionOpen(peer));
  QTest::mouseClick(form->btnStop, Qt::LeftButton);
  EXPECT_TRUE(SpinUntil([&] { return !site.ConnectionOpen(peer); }, 60000))
      << "the page's load goes on after Stop";
  EXPECT_TRUE(SpinUntil([&] { return !page->Busy(); }, 60000));
  EXPECT_EQ(form->TabImage(1), TfmWebBrowser::imNormal);
  Center().NavigateCurrent(Url("/after.html"));
  EXPECT_TRUE(Loaded(1, "after"));
}

} // namespace

