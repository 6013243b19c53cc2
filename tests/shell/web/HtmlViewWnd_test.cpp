// A browser page over a loopback site: what its filters take over, what it loads (the
// site's request log), what it asks of the browser (a recording stand-in for the centre),
// and that only the user's own click or the program's own request reaches the own scheme.
#include "shell/HtmlViewTestSupport.h"
#include "support/Watchdog.h"

#include <QDesktopServices>

using namespace std::chrono_literals;

namespace {

using ZydTest::HtmlPage;
using ZydTest::HtmlViewTest;
using ZydTest::SpinUntil;

// Blocks of 60 pixels from the top: click the middle of block i.
QPoint Block(int i) {
  return QPoint(100, 30 + 60 * i);
}

const QByteArray kShownPage =
    "<html><head><title>Shown</title><style>body{margin:0;background:#fdfdf0} "
    "a,button{display:block;height:60px;"
    "width:100%;margin:0;padding:0;border:0}</style></head><body>"
    "<a href='/search?type=1&amp;word=Abc'>search</a>"
    "<a href='/search?type=1&amp;word=Abc/'>search with a slash</a>"
    "<a href='/other.html'>other</a>"
    "<a href='trundal://songsdown/singerJay%20songA%20B'>own</a>"
    "<button onclick=\"window.open('/popup.html')\">pop-up</button>"
    "<button onclick=\"window.open('/search?type=1&amp;word=Pop')\">search pop-up</button>"
    "<a href='zydtest://open/x'>another program</a>"
    "<div style='position:absolute;top:480px;height:60px;width:100%'"
    " onclick=\"this.style.background = '#000'\"></div>"
    "</body></html>";

// A site whose pages answer every path; the search pages exist too, so the log shows
// whether anything asked for them.
struct Site {
  Site() {
    server.Handle("/shown.html",
                  [](const ZydTest::HttpLogEntry &) { return HtmlPage(kShownPage); });
    server.Handle("/", [](const ZydTest::HttpLogEntry &request) {
      return HtmlPage("<html><head><title>" +
                      (request.Target.startsWith("/other") ? QByteArray("Other") : "Page") +
                      "</title></head><body>page</body></html>");
    });
  }
  QString Url(const QString &path) const { return server.Url(path); }
  int Asked(const QByteArray &path) const {
    int n = 0;
    for (const ZydTest::HttpLogEntry &entry : server.Log())
      n += entry.Target.startsWith(path);
    return n;
  }
  ZydTest::HttpTestServer server;
};

// The links page, loaded, painted and taking clicks.
class HtmlViewPageTest : public HtmlViewTest {
protected:
  bool ShowShown(const Site &site, bool openedAsNewPage = false) {
    // A click on the empty strip proves the page takes input before a link is clicked.
    return Show(site.Url("/shown.html"), "Shown", openedAsNewPage) && WaitPainted() &&
           ClickUntil(QPoint(100, 510), [&] {
             return Window().grab().toImage().pixelColor(790, 510) == QColor(Qt::black);
           });
  }
};

TEST_F(HtmlViewTest, VisitForSearchAddressClosesThePageAtOnce) {
  ZydTest::Watchdog watchdog(180s);
  Site site;
  host.AddSearchRule();
  page->NavigateTo(site.Url("/search?type=1&word=Abc%20Def"), true, "target");
  ASSERT_TRUE(SpinUntil([&] { return !host.Closes.isEmpty(); }, 60000));
  EXPECT_EQ(host.Closes, QList<int>{0});
  EXPECT_EQ(host.Keywords, QStringList{"Abc Def"});
  EXPECT_EQ(page->TargetName, "target");
  // The page goes on living until the browser closes it; it never loaded the address.
  ASSERT_TRUE(Show(site.Url("/other.html"), "Other"));
  EXPECT_EQ(host.Keywords.size(), 1);
  EXPECT_EQ(site.Asked("/search"), 0);

  // The program's own request for an own-scheme link is the user's: the songs go on and
  // the page opened for them closes; nothing of the scheme loads.
  page->NavigateTo("Trundal://songsdown/singerJay%20songA", true, {});
  ASSERT_TRUE(SpinUntil([&] { return host.Titles.size() == 1; }, 60000));
  EXPECT_EQ(host.Titles[0], QStringList{"A"});
  EXPECT_EQ(host.Closes, (QList<int>{0, 0}));
  EXPECT_EQ(OwnHandler().Requests(), 0);
}

TEST_F(HtmlViewPageTest, ClickedSearchLinkKeepsTheDocumentAndActsOnce) {
  ZydTest::Watchdog watchdog(180s);
  Site site;
  host.AddSearchRule();
  // Opened for this page: once shown, a link in it never closes it.
  ASSERT_TRUE(ShowShown(site, true));
  // With and without the trailing "/", the same keyword, once each.
  for (int link : {0, 1}) {
    ClickAt(Block(link));
    ASSERT_TRUE(SpinUntil([&] { return host.Keywords.size() == link + 1; }, 60000)) << link;
    EXPECT_EQ(host.Keywords.last(), "Abc");
  }
  EXPECT_EQ(View().title(), "Shown");
  EXPECT_EQ(View().url(), QUrl(site.Url("/shown.html")));
  // The next ordinary link navigates.
  ClickAt(Block(2));
  ASSERT_TRUE(SpinUntil([&] { return View().title() == "Other" && !Window().Busy; }, 60000));
  EXPECT_EQ(host.Keywords.size(), 2);
  EXPECT_TRUE(host.Closes.isEmpty());
  EXPECT_EQ(site.Asked("/search"), 0);
  EXPECT_EQ(site.Asked("/other.html"), 1);
  EXPECT_TRUE(host.Back);
  EXPECT_EQ(page->Url, site.Url("/other.html"));
}

TEST_F(HtmlViewTest, RedirectToSearchAddressIsTakenOverOnce) {
  ZydTest::Watchdog watchdog(180s);
  Site site;
  host.AddSearchRule();
  site.server.Redirect("/moved.html", 302, "/search?type=1&word=Moved");
  page->NavigateTo(site.Url("/moved.html"), true, {});
  ASSERT_TRUE(SpinUntil([&] { return !host.Closes.isEmpty(); }, 60000));
  ASSERT_TRUE(SpinUntil([&] { return !Window().Busy; }, 60000));
  EXPECT_EQ(host.Keywords, QStringList{"Moved"});
  EXPECT_EQ(host.Closes, QList<int>{0});
}

TEST_F(HtmlViewPageTest, PopUpsOpenAsPagesUnlessTakenAndPagesStaySilent) {
  ZydTest::Watchdog watchdog(180s);
  Site site;
  host.AddSearchRule();
  site.server.Handle("/pushy.html", [](const ZydTest::HttpLogEntry &) {
    return HtmlPage("<html><head><title>pushy</title><script>"
                    "alert('hello'); window.close(); document.title = 'done';"
                    "</script></head><body>page</body></html>");
  });
  ASSERT_TRUE(ShowShown(site));
  ClickAt(Block(4));
  ASSERT_TRUE(SpinUntil([&] { return host.Visits.size() == 1; }, 60000));
  EXPECT_EQ(host.Visits[0], site.Url("/popup.html") + "|");
  // Taken over: the search starts, nothing opens.
  ClickAt(Block(5));
  ASSERT_TRUE(SpinUntil([&] { return host.Keywords.size() == 1; }, 60000));
  EXPECT_EQ(host.Keywords[0], "Pop");
  // Shift held: no filter is asked, the pop-up opens.
  ClickAt(Block(5), Qt::ShiftModifier);
  ASSERT_TRUE(SpinUntil([&] { return host.Visits.size() == 2; }, 60000));
  EXPECT_EQ(host.Visits[1], site.Url("/search?type=1&word=Pop") + "|");
  EXPECT_EQ(host.Keywords.size(), 1);
  EXPECT_EQ(site.Asked("/popup.html") + site.Asked("/search"), 0);
  EXPECT_EQ(View().title(), "Shown");

  // A right click shows the browser's page menu, not the engine's.
  QTest::mouseClick(View().focusProxy(), Qt::RightButton, {}, Block(2));
  ASSERT_TRUE(SpinUntil([&] { return host.PageMenus == 1; }, 60000));

  // A script's alert shows nothing and its close request leaves the page open.
  ASSERT_TRUE(Show(site.Url("/pushy.html"), "done"));
  EXPECT_EQ(Window().MainPage()->SilencedDialogs(), 1);
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(View().isVisible());
  // Busy went with the loads, and the last reports are idle and (0, 0).
  EXPECT_TRUE(host.States.contains(true));
  EXPECT_FALSE(host.States.last());
  EXPECT_FALSE(page->Busy());
  EXPECT_TRUE(host.Progress.contains(QPoint(100, 0)) || host.Progress.size() > 1);
  EXPECT_EQ(host.Progress.last(), QPoint(0, 0));
  EXPECT_EQ(host.TitleChanges.last(), "done");
  EXPECT_EQ(page->Title(), "done");
}

TEST_F(HtmlViewPageTest, OnlyTheUsersClickReachesTheOwnScheme) {
  ZydTest::Watchdog watchdog(240s);
  Site site;
  ASSERT_TRUE(ShowShown(site));
  ClickAt(Block(3));
  ASSERT_TRUE(
      SpinUntil([&] { return host.Titles.size() == 1 || Window().OwnLinksRefused > 0; }, 60000));
  ASSERT_EQ(host.Titles.size(), 1);
  EXPECT_EQ(host.Titles[0], (QStringList{"A", "B"}));
  EXPECT_EQ(host.Artists[0], (QStringList{"Jay", "Jay"}));
  EXPECT_EQ(View().title(), "Shown");
  EXPECT_TRUE(host.Closes.isEmpty());

  const QByteArray own = "trundal://songsdown/singerX%20songY";
  const QByteArray wrapped = "/go?to=trundal%3A%2F%2Fsongsdown%2FsingerX%2520songY";
  const struct {
    const char *Name;
    QByteArray Html;
  } pages[] = {
      {"location.href after the load",
       "<body><script>onload = function () { setTimeout(function () { location.href = '" + own +
           "'; }, 0); };</script></body>"},
      {"location.href while loading",
       "<head><script>location.href = '" + own + "';</script></head>"},
      {"a script's click", "<body><a id='a' href='" + own +
                               "'>x</a><script>onload = function () { setTimeout(function () {"
                               " document.getElementById('a').click(); }, 0); };</script></body>"},
      {"a meta refresh", "<head><meta http-equiv='refresh' content='0;url=" + own + "'></head>"},
      {"an iframe", "<body><iframe src='" + own + "'></iframe></body>"},
      {"an address that names the scheme",
       "<body><script>onload = function () { setTimeout(function () { location.href = '" + wrapped +
           "'; }, 0); };</script></body>"},
  };
  for (const auto &c : pages) {
    SCOPED_TRACE(c.Name);
    const QByteArray html = "<html>" + c.Html + "</html>";
    site.server.Handle("/attempt.html",
                       [html](const ZydTest::HttpLogEntry &) { return HtmlPage(html); });
    const int before = Window().OwnLinksRefused;
    page->NavigateTo(site.Url("/attempt.html"), false, {});
    ASSERT_TRUE(SpinUntil(
        [&] { return Window().OwnLinksRefused > before || host.Titles.size() > 1; }, 60000));
    EXPECT_EQ(host.Titles.size(), 1);
    EXPECT_EQ(View().url(), QUrl(site.Url("/attempt.html")));
  }
  // A script's pop-up is never the user's.
  site.server.Handle("/open.html", [&](const ZydTest::HttpLogEntry &) {
    return HtmlPage("<html><head><title>open</title><script>window.open('" + own +
                    "'); document.title = 'opened';</script></head></html>");
  });
  ASSERT_TRUE(Show(site.Url("/open.html"), "opened"));
  EXPECT_EQ(host.Titles.size(), 1);
  EXPECT_TRUE(host.Visits.isEmpty());
  EXPECT_TRUE(host.Closes.isEmpty());
  EXPECT_EQ(OwnHandler().Requests(), 0);
  EXPECT_EQ(site.Asked("/go"), 0);
  for (const QString &checked : host.Checked)
    EXPECT_FALSE(VynNamesOwnLink(checked) && !checked.contains("singerJay"))
        << checked.toStdString();
}

// A page that goes to a search address on its own (a script, a refresh, a script's pop-up),
// also while the program's own load of it still runs, starts nothing and loads nothing; the
// form the user sends with Enter is taken over.
TEST_F(HtmlViewTest, OnlyTheUsersNavigationsReachTheSearchFilter) {
  ZydTest::Watchdog watchdog(300s);
  Site site;
  site.server.SetFault("/stalled.png", ZydTest::HttpFault::StallAfterHeader);
  host.AddSearchRule();
  const QByteArray search = "/search?type=1&amp;word=Script";
  const QByteArray form = "<form id='f' action='/search'><input type='hidden' name='type' "
                          "value='1'><input name='word' value='Script'></form>";
  const struct {
    const char *Name;
    QByteArray Html;
  } pages[] = {
      {"location.href after the load",
       "<body><script>onload = function () { setTimeout(function () { location.href = '" +
           search + "'; }, 0); };</script></body>"},
      {"a script's click", "<body><a id='a' href='" + search +
                               "'>x</a><script>onload = function () { setTimeout(function () {"
                               " document.getElementById('a').click(); }, 0); };</script></body>"},
      {"a meta refresh", "<head><meta http-equiv='refresh' content='0;url=" + search + "'></head>"},
      {"location.href in the head", "<head><script>location.href = '" + search +
                                        "';</script></head>"},
      {"location.href while an image still loads",
       "<body><img src='/stalled.png'><script>setTimeout(function () { location.href = '" +
           search + "'; }, 0);</script></body>"},
      {"a script's form", "<body>" + form +
                              "<script>onload = function () { setTimeout(function () {"
                              " document.getElementById('f').submit(); }, 0); };</script></body>"},
      {"a script's requested form",
       "<body>" + form +
           "<script>onload = function () { setTimeout(function () {"
           " document.getElementById('f').requestSubmit(); }, 0); };</script></body>"},
  };
  for (const auto &c : pages) {
    SCOPED_TRACE(c.Name);
    const QByteArray html = "<html>" + c.Html + "</html>";
    site.server.Handle("/attempt.html",
                       [html](const ZydTest::HttpLogEntry &) { return HtmlPage(html); });
    const int before = Window().PageTakeOversRefused;
    page->NavigateTo(site.Url("/attempt.html"), false, {});
    ASSERT_TRUE(SpinUntil(
        [&] { return Window().PageTakeOversRefused > before || !host.Keywords.isEmpty(); },
        60000));
    EXPECT_TRUE(host.Keywords.isEmpty());
    EXPECT_TRUE(host.Visits.isEmpty());
    EXPECT_EQ(View().url(), QUrl(site.Url("/attempt.html")));
  }
  site.server.Handle("/open.html", [&](const ZydTest::HttpLogEntry &) {
    return HtmlPage("<html><head><title>open</title><script>window.open('" + search +
                    "'); document.title = 'opened';</script></head></html>");
  });
  ASSERT_TRUE(Show(site.Url("/open.html"), "opened"));
  EXPECT_TRUE(host.Keywords.isEmpty());
  EXPECT_TRUE(host.Visits.isEmpty());
  EXPECT_EQ(site.Asked("/search"), 0);

  site.server.Handle("/form.html", [](const ZydTest::HttpLogEntry &) {
    return HtmlPage("<html><head><title>form</title></head><body style='margin:0;background:#fdfdf0'>"
                    "<form action='/search'><input type='hidden' name='type' value='1'>"
                    "<input name='word' style='position:absolute;left:0;top:0;width:300px;"
                    "height:40px' onfocus=\"document.title = 'focused'\"></form></body></html>");
  });
  ASSERT_TRUE(Show(site.Url("/form.html"), "form"));
  ASSERT_TRUE(WaitPainted());
  ASSERT_TRUE(ClickUntil(QPoint(20, 20), [&] { return View().title() == "focused"; }));
  QTest::keyClicks(View().focusProxy(), "Typed");
  QTest::keyClick(View().focusProxy(), Qt::Key_Return);
  ASSERT_TRUE(SpinUntil([&] { return !host.Keywords.isEmpty(); }, 60000));
  EXPECT_EQ(host.Keywords, QStringList{"Typed"});
  EXPECT_EQ(site.Asked("/search"), 0);
}

TEST_F(HtmlViewTest, ShortcutsOfThePageAreOff) {
  ZydTest::Watchdog watchdog(180s);
  Site site;
  site.server.Handle("/form.html", [](const ZydTest::HttpLogEntry &) {
    return HtmlPage(
        "<html><head><title>form</title></head><body style='margin:0;background:#fdfdf0'>"
        "<input style='position:absolute;left:0;top:0;width:300px;height:40px'"
        " onfocus=\"document.title = 'focused'\" oninput=\"document.title = this.value\">"
        "</body></html>");
  });
  ASSERT_TRUE(Show(site.Url("/form.html"), "form"));
  QWidget *input = View().focusProxy();
  ASSERT_NE(input, nullptr);
  // Painted, then the field clicked: the engine takes input only then.
  ASSERT_TRUE(WaitPainted());
  ASSERT_TRUE(ClickUntil(QPoint(20, 20), [&] { return View().title() == "focused"; }));
  // Keys reach the page; Ctrl+A selects nothing, so the next letter adds to the text.
  QTest::keyClicks(input, "ab");
  ASSERT_TRUE(SpinUntil([&] { return View().title() == "ab"; }, 60000));
  QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(input, "c");
  ASSERT_TRUE(
      SpinUntil([&] { return View().title().size() >= 3 || View().title() == "c"; }, 60000));
  EXPECT_EQ(View().title(), "abc");
}

// Records what the desktop would have opened for the test's scheme.
class SchemeRecorder : public QObject {
  Q_OBJECT
public:
  QList<QUrl> Opened;
public slots:
  void Open(const QUrl &url) { Opened << url; }
};

TEST_F(HtmlViewPageTest, UnknownSchemesAreRefused) {
  ZydTest::Watchdog watchdog(180s);
  Site site;
  SchemeRecorder recorder;
  QDesktopServices::setUrlHandler("zydtest", &recorder, "Open");
  ASSERT_TRUE(ShowShown(site));
  ClickAt(Block(6));
  // The next link loads after the engine has dealt with the first.
  ClickAt(Block(2));
  ASSERT_TRUE(SpinUntil([&] { return View().title() == "Other" && !Window().Busy; }, 60000));
  QDesktopServices::unsetUrlHandler("zydtest");
  EXPECT_TRUE(recorder.Opened.isEmpty());
}

} // namespace

#include "HtmlViewWnd_test.moc"
