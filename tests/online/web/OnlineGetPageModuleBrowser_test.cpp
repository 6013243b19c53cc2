// The hidden-browser page getter, and the scanner fetching through it, on QtWebEngine with
// Qt's offscreen platform against the loopback server.

#include "online/web/BrowserContentGetter.h"
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "online/ScanRecorder.h"
#include "online/web/UltraWebScanData.h"
#include "online/WebEngineTest.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QScopeGuard>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZydTest::HttpReply;
using ZydTest::HttpTestServer;

namespace {

// A 200 reply marked as UTF-8 HTML.
HttpReply Html(const QByteArray &body) {
  return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, body};
}

// A frame answered after a while, so that the page is complete only after it.
void ServeSlowFrame(HttpTestServer &server) {
  // The handler sleeps 300 ms before answering, so a page holding this frame finishes loading only
  // after it.
  server.Handle("/slow-frame", [](const ZydTest::HttpLogEntry &) {
    QThread::msleep(300);
    return Html("<p>frame</p>");
  });
}

// Records a getter's reports.
struct GetterRecorder {
  // Replaces the getter's OnDone and OnFailed. Html and Cookie are copied at the moment of the
  // Done report, so the check against the getter's fields shows whether they changed afterwards.
  explicit GetterRecorder(TfmWebContentGetter &getter) {
    getter.OnDone = [this](TfmWebContentGetter *g) {
      ++Done;
      Html = g->HtmlText;
      Cookie = g->Cookie;
    };
    getter.OnFailed = [this](TfmWebContentGetter *) { ++Failed; };
  }
  int Done = 0;
  int Failed = 0;
  QString Html;
  QString Cookie;
};

TEST(TfmWebContentGetter, PageWithAFrameIsReadOnceWhenItIsComplete) {
  ZydTest::Watchdog watchdog(60s);
  // Fails at once when the web engine is not ready, instead of waiting for reports.
  ASSERT_TRUE(ZydTest::webEngineReady);
  HttpTestServer server;
  ServeSlowFrame(server);
  server.Handle("/page", [](const ZydTest::HttpLogEntry &) {
    return Html(R"html(<html><body><script>document.cookie = "session=abc";</script>
<iframe src="/slow-frame" onload="document.body.setAttribute('data-frame', 'loaded')"></iframe>
</body></html>)html");
  });
  std::unique_ptr<TfmWebContentGetter> getter(CreateWebContentGetter());
  GetterRecorder got(*getter);
  getter->Navigate(server.Url("/page"));
  // Waits up to 30 s for the first report, then settles for 500 ms so that a second report would
  // still be counted.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return got.Done + got.Failed > 0; }, 30000));
  ZydTest::ScanRecorder::Settle(500);

  EXPECT_EQ(got.Done, 1);
  EXPECT_EQ(got.Failed, 0);
  // Only the frame's onload sets this attribute, so its presence shows the HTML was read after the
  // slow frame loaded.
  EXPECT_TRUE(got.Html.contains(R"(data-frame="loaded")")) << got.Html.toStdString();
  // The cookie set by the page's script is reported as name=value.
  EXPECT_EQ(got.Cookie, QStringLiteral("session=abc"));
  EXPECT_EQ(getter->HtmlText, got.Html);
  EXPECT_EQ(getter->Url, server.Url("/page"));
}

TEST(TfmWebContentGetter, DisabledGetterReportsNothing) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server;
  ServeSlowFrame(server);
  server.Handle("/page", [](const ZydTest::HttpLogEntry &) {
    return Html(R"html(<html><body><iframe src="/slow-frame"></iframe></body></html>)html");
  });
  std::unique_ptr<TfmWebContentGetter> getter(CreateWebContentGetter());
  GetterRecorder got(*getter);
  getter->Navigate(server.Url("/page"));
  // Disabled right after Navigate; the 1500 ms settle outlasts the 300 ms frame, yet no report
  // comes and no HTML is kept.
  getter->Disable();
  ZydTest::ScanRecorder::Settle(1500);
  EXPECT_EQ(got.Done + got.Failed, 0);
  EXPECT_TRUE(getter->HtmlText.isEmpty());
}

TEST(TfmWebContentGetter, UnreachablePageIsReadAsTheEnginesErrorPage) {
  ZydTest::Watchdog watchdog(60s);
  std::unique_ptr<TfmWebContentGetter> getter(CreateWebContentGetter());
  GetterRecorder got(*getter);
  // Nothing answers at this address; the getter still reports Done, with the browser's own error
  // page as its HTML.
  getter->Navigate(QStringLiteral("http://127.0.0.1:1/"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return got.Done + got.Failed > 0; }, 30000));
  EXPECT_EQ(got.Done, 1);
  EXPECT_TRUE(got.Html.contains("<html")) << got.Html.toStdString();
}

TEST(TfmWebContentGetter, UnwantedRequestsOfAPageAreRefusedAndThePageIsStillRead) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server;
  ServeSlowFrame(server);
  // A reply sent as an attachment and loaded in a frame, to check that no file gets saved.
  server.Handle("/download.bin", [](const ZydTest::HttpLogEntry &) {
    return HttpReply{200,
                     {{"Content-Type", "application/octet-stream"},
                      {"Content-Disposition", "attachment; filename=\"download.bin\""}},
                     QByteArray(4096, 'd')};
  });
  server.Handle("/page", [](const ZydTest::HttpLogEntry &) {
    return Html(R"html(<html><body>
<iframe src="/slow-frame"></iframe>
<iframe src="/download.bin"></iframe>
<script>
alert("alert");
const confirmed = confirm("confirm");
const prompted = prompt("prompt", "default");
document.body.setAttribute("data-dialogs", confirmed + "," + prompted);
Notification.requestPermission().then(p => document.body.setAttribute("data-notify", p));
navigator.geolocation.getCurrentPosition(
    () => document.body.setAttribute("data-geo", "granted"),
    e => document.body.setAttribute("data-geo", "refused:" + e.code));
location.href = "file:///etc/hostname";
</script></body></html>)html");
  });
  std::unique_ptr<TfmWebContentGetter> getter(CreateWebContentGetter());
  ZydTest::TempDir downloads;
  // Downloads go to a temporary folder so the last check can see that it stays empty.
  getter->Page()->profile()->setDownloadPath(downloads.Path());
  GetterRecorder got(*getter);
  getter->Navigate(server.Url("/page"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return got.Done + got.Failed > 0; }, 30000));
  ZydTest::ScanRecorder::Settle(500);

  EXPECT_EQ(got.Done, 1);
  // The dialogs answered at once (declined), so the script went on.
  EXPECT_TRUE(got.Html.contains(R"(data-dialogs="false,null")")) << got.Html.toStdString();
  // Notification permission comes back denied; the geolocation check passes on a refusal or on no
  // answer, but not on a grant.
  EXPECT_TRUE(got.Html.contains(R"(data-notify="denied")")) << got.Html.toStdString();
  EXPECT_FALSE(got.Html.contains(R"(data-geo="granted")"));
  EXPECT_EQ(getter->Page()->url().scheme(), QStringLiteral("http")) << "no file:// page";
  EXPECT_EQ(QDir(downloads.Path()).entryList(QDir::Files), QStringList()) << "no download";
}

// A proxy that answers every page with its name as the title, to its login alone.
void ServeAsProxy(HttpTestServer &proxy, const QByteArray &password) {
  // Answers 407 with a Basic challenge unless the request carries listener and this password in
  // Basic form. Otherwise the last path segment of the target, such as first.html, becomes both
  // title and body.
  proxy.Handle("/", [password](const ZydTest::HttpLogEntry &request) {
    if (request.ProxyAuthorization != "Basic " + ("listener:" + password).toBase64())
      return HttpReply{.Status = 407,
                       .Headers = {{"Proxy-Authenticate", "Basic realm=\"zyd\""}},
                       .Body = "login first"};
    const QByteArray name = request.Target.mid(request.Target.lastIndexOf('/') + 1);
    return Html("<html><head><title>" + name + "</title></head><body>" + name + "</body></html>");
  });
}

// The targets a proxy was asked for with that password.
QList<QByteArray> AskedWith(const HttpTestServer &proxy, const QByteArray &password) {
  // Collects only the targets asked with this password's header, so requests with no login or
  // another login are left out.
  QList<QByteArray> asked;
  for (const ZydTest::HttpLogEntry &request : proxy.Log())
    if (request.ProxyAuthorization == "Basic " + ("listener:" + password).toBase64())
      asked << request.Target;
  return asked;
}

// The browser has made its profile and loaded a page through one proxy; the program then
// goes by another (its port and password changed): the next page, its first request
// included, reaches only the new one, with the new login.
TEST(TfmWebContentGetter, APageAfterTheProxyChangedGoesByTheNewProxyAlone) {
  ZydTest::Watchdog watchdog(120s);
  // Both servers act as HTTP proxies, each checking its own password.
  HttpTestServer oldProxy({.Proxy = true}), newProxy({.Proxy = true});
  ServeAsProxy(oldProxy, "old-pw");
  ServeAsProxy(newProxy, "new-pw");
  TUltraWebProxy proxy;
  proxy.ProxyUsed = true;
  proxy.ProxyAddress = oldProxy.Address();
  proxy.ProxyPort = oldProxy.Port();
  proxy.ProxyUserName = "listener";
  proxy.ProxyPassword = "old-pw";
  // The proxy is set both as the global web proxy and for the application.
  SetGlobalWebProxy(&proxy);
  ApplyApplicationProxy(proxy);
  // Runs at scope exit, even after a failed ASSERT: it turns the proxy off and clears the global
  // one, so later tests go direct.
  const auto direct = qScopeGuard([&proxy] {
    proxy.ProxyUsed = false;
    ApplyApplicationProxy(proxy);
    SetGlobalWebProxy(nullptr);
  });
  std::unique_ptr<TfmWebContentGetter> getter(CreateWebContentGetter());
  GetterRecorder got(*getter);
  // This host is reached only through the proxy, which answers by path alone; loading this first
  // page also sets up the browser's profile.
  getter->Navigate("http://songs.zyd-test.example/first.html");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return got.Done + got.Failed > 0; }, 30000));
  ASSERT_TRUE(got.Html.contains("<title>first.html</title>")) << got.Html.toStdString();

  // Same address, new port and password, applied to the application only; the getter and its
  // profile are reused.
  proxy.ProxyPort = newProxy.Port();
  proxy.ProxyPassword = "new-pw";
  ApplyApplicationProxy(proxy);
  getter->Navigate("http://songs.zyd-test.example/second.html");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return got.Done + got.Failed > 1; }, 30000));
  EXPECT_EQ(got.Done, 2);
  EXPECT_TRUE(got.Html.contains("<title>second.html</title>")) << got.Html.toStdString();
  // (The first page's icon may still be fetched by the old one.)
  for (const ZydTest::HttpLogEntry &request : oldProxy.Log())
    EXPECT_FALSE(request.Target.endsWith("/second.html")) << "the old proxy was asked";
  // The new proxy received second.html with the new login, and never received a request with the
  // old one.
  EXPECT_TRUE(AskedWith(newProxy, "new-pw").contains("http://songs.zyd-test.example/second.html"));
  EXPECT_TRUE(AskedWith(newProxy, "old-pw").isEmpty());
}

// The scanner in browser mode reads rows that only the page's script makes.
TEST(TfmWebContentGetter, ScannerReadsRowsBuiltByScript) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server;
  server.Handle("/list", [](const ZydTest::HttpLogEntry &) {
    return Html(R"html(<html><body><table id=list></table><script>
for (const [song, artist] of [["One", "Ann"], ["Two", "Bob"]]) {
  const row = document.getElementById("list").insertRow();
  for (const [kind, text] of [["song", song], ["artist", artist]]) {
    const cell = row.insertCell();
    cell.className = kind;
    cell.textContent = text;
  }
}
</script></body></html>)html");
  });
  // The rows exist only after the script runs, so the rules read the browser's page. Row loops
  // from each <tr> and yields empty data, and Song and Artist are read after it, giving Row, Song
  // and Artist per row, then one complete.
  TUltraWebScanData scan;
  ZydTest::ScanRecorder got(scan);
  ASSERT_TRUE(got.LoadRules(R"([Rules]
WebGetMethod=ugmWebBrowser
FieldCount=3
ItemTitle0=0,Row
ItemTitle1=1,Song
ItemTitle2=1,Artist
[ScanItem_Row]
Title=Row
ScanFrom=<tr>
ScanTo=<td
Options=wsiLooped
DataCalled=0
[ScanItem_Song]
Title=Song
ScanFrom=class="song">
ScanTo=</td>
[ScanItem_Artist]
Title=Artist
ScanFrom=<td class="artist">
ScanTo=</td>
)"));
  // ugmWebBrowser comes from the WebGetMethod line of the rules.
  EXPECT_EQ(scan.GetMethod, ugmWebBrowser);
  scan.SetURL(server.Url("/list"));
  scan.Start();
  ASSERT_TRUE(got.WaitForEnd(30000));
  EXPECT_EQ(got.Log, QStringList({"data:Row=", "data:Song=One", "data:Artist=Ann",
                                  "data:Row=", "data:Song=Two", "data:Artist=Bob", "complete"}));
}

} // namespace

namespace {

TEST(TfmWebContentGetter, GettersBelongToTheParentTheShellHandsIn) {
  auto parent = std::make_unique<QObject>();
  // Getters created after this call become children of parent.
  SetWebGetterParent(parent.get());
  TUltraWebScanData scan;
  // A QPointer notices when Qt deletes the getter together with its parent.
  QPointer<TfmWebContentGetter> getter = scan.WebGetter();
  EXPECT_EQ(getter->parent(), parent.get());
  parent.reset(); // the scanner is left without a getter, and frees nothing twice
  EXPECT_TRUE(getter.isNull());
  // Destroying the parent also clears the parent the shell handed in, so a getter created
  // afterwards has no parent.
  EXPECT_EQ(WebGetterParent(), nullptr);
  std::unique_ptr<TfmWebContentGetter> own(CreateWebContentGetter());
  EXPECT_EQ(own->parent(), nullptr);
}

} // namespace
