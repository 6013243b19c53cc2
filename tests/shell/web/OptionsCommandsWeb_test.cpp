// The options commands that reach the web windows: a skin change loads the browser's open
// pages again; a proxy changed in the dialog carries the browser's next page.

#include "shell/MainWindowTestSupport.h"
#include "shell/OptionsCommandsTestSupport.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "shell/common/GlobalResource.h"
#include "support/Watchdog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSpinBox>

using namespace ZydTest;
using namespace std::chrono_literals;

namespace {

using OptionsCommandsTest = WithWebWindows<OptionsCommandsTestBase>;

// A skin chosen with a double click in the Skins page loads the browser's open pages again.
TEST_F(OptionsCommandsTest, ASkinChangeLoadsTheOpenPagesAgain) {
  Watchdog watchdog(180s);
  BrowserHome = site.Url("/home.html");
  MakeWindow();
  ASSERT_TRUE(BrowserLoaded(0, "home"));
  const auto homeRequests = [this] {
    int count = 0;
    for (const HttpLogEntry &request : site.Log())
      count += request.Target == "/home.html";
    return count;
  };
  const int before = homeRequests();
  WhenOptionsShow(
      [this] {
        Centres().Options->pcOptions->setCurrentWidget(Centres().Options->tsSkins);
        QListWidget &skins = *Centres().Options->lvMainSkins;
        ASSERT_GE(skins.count(), 1);
        QTest::mouseDClick(skins.viewport(), Qt::LeftButton, {},
                           skins.visualItemRect(skins.item(0)).center());
      },
      &TfmOptions::sButton1);
  Control("actShowOptions")->trigger();
  EXPECT_TRUE(WaitFor([&] { return homeRequests() > before; }));
  ASSERT_TRUE(BrowserLoaded(0, "home"));
}

// A proxy answers only with its own login; each page asks for its picture.
void ServeAsProxy(HttpTestServer &proxy, const QByteArray &password) {
  proxy.Handle("/", [password](const HttpLogEntry &request) {
    if (request.ProxyAuthorization != "Basic " + ("listener:" + password).toBase64())
      return HttpReply{.Status = 407,
                       .Headers = {{"Proxy-Authenticate", "Basic realm=\"zyd\""}},
                       .Body = "login first"};
    QByteArray title = request.Target.mid(request.Target.lastIndexOf('/') + 1);
    title = title.left(title.indexOf('.'));
    return HtmlPage("<html><head><title>" + title + "</title></head><body><img src='/" +
                    title + ".png'></body></html>");
  });
}

// A new proxy port and password given in the dialog carry the browser's next page, its
// first request included, with the new login; the old proxy hears nothing more.
TEST_F(OptionsCommandsTest, AProxyChangedInTheDialogCarriesTheNextPage) {
  Watchdog watchdog(180s);
  HttpTestServer oldProxy({.Proxy = true}), newProxy({.Proxy = true});
  ServeAsProxy(oldProxy, "old-pw");
  ServeAsProxy(newProxy, "new-pw");
  TUltraWebProxy &proxy = *fmGlobalResource->MediaSettings()->GeneralSet->Proxy;
  const auto direct = qScopeGuard([&proxy] {
    proxy.ProxyUsed = false;
    fmGlobalResource->ApplyProxy();
  });
  proxy.ProxyUsed = true;
  proxy.ProxyAddress = oldProxy.Address();
  proxy.ProxyPort = oldProxy.Port();
  proxy.ProxyUserName = "listener";
  proxy.ProxyPassword = "old-pw";
  fmGlobalResource->ApplyProxy();
  WebProfile = nullptr; // the program's own profile
  BrowserHome = "http://songs.zyd-test.example/home.html";
  MakeWindow();
  ASSERT_TRUE(BrowserLoaded(0, "home"));
  ASSERT_TRUE(newProxy.Log().isEmpty());

  WhenOptionsShow(
      [&] {
        TfmOptions &options = *Centres().Options;
        options.pcOptions->setCurrentWidget(options.tsGeneral);
        options.edProxyPort->selectAll();
        QTest::keyClicks(options.edProxyPort, QString::number(newProxy.Port()));
        options.edProxyPassword->selectAll();
        QTest::keyClicks(options.edProxyPassword, "new-pw");
      },
      &TfmOptions::sButton1);
  Control("actShowOptions")->trigger();
  const qsizetype heardByOld = oldProxy.Log().size();
  WebBrowserForm()->actGoHome->trigger();
  ASSERT_TRUE(BrowserLoaded(1, "home"));
  EXPECT_EQ(oldProxy.Log().size(), heardByOld);
  QList<QByteArray> asked;
  for (const HttpLogEntry &request : newProxy.Log()) {
    EXPECT_NE(request.ProxyAuthorization, "Basic " + QByteArray("listener:old-pw").toBase64());
    if (request.ProxyAuthorization == "Basic " + QByteArray("listener:new-pw").toBase64())
      asked << request.Target;
  }
  EXPECT_TRUE(asked.contains("http://songs.zyd-test.example/home.html"));
  EXPECT_TRUE(asked.contains("http://songs.zyd-test.example/home.png"));
}

} // namespace
