// The program's web pages go through the proxy the user set, and answer its login.
#include "shell/HtmlViewTestSupport.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "shell/web/VynWebPage.h"
#include "support/Watchdog.h"

#include <QDirIterator>

using namespace std::chrono_literals;

namespace {

using ZydTest::HtmlPage;
using ZydTest::HttpLogEntry;
using ZydTest::HttpReply;
using ZydTest::HttpTestServer;
using ZydTest::SpinUntil;

// Each test fills in the fields of proxy. TearDown turns the application proxy off again and
// clears the global web proxy, which was handed this member's address, so no later test routes
// through a server that is gone.
class VynWebPageTest : public ZydTest::GuiTest {
protected:
  void TearDown() override {
    // ProxyUsed is cleared before ApplyApplicationProxy, so the call switches proxying off rather
    // than pointing it at the stopped server.
    proxy.ProxyUsed = false;
    ApplyApplicationProxy(proxy);
    SetGlobalWebProxy(nullptr);
    ZydTest::GuiTest::TearDown();
  }
  TUltraWebProxy proxy;
};

TEST_F(VynWebPageTest, PagesGoThroughTheUsersProxyWithItsLogin) {
  ZydTest::Watchdog watchdog(180s);
  // The test server itself acts as the proxy, so every proxied request shows up in its log.
  HttpTestServer server({.Proxy = true});
  server.Handle("/page.html", [](const HttpLogEntry &request) {
    // Requests without a Proxy-Authorization header get a 407 with a Basic challenge. The engine
    // must answer that challenge with the user's login before the titled page comes back.
    if (request.ProxyAuthorization.isEmpty())
      return HttpReply{.Status = 407,
                       .Headers = {{"Proxy-Authenticate", "Basic realm=\"zyd\""}},
                       .Body = "login first"};
    return HtmlPage("<html><head><title>Through</title></head><body>x</body></html>");
  });
  proxy.ProxyUsed = true;
  proxy.ProxyAddress = server.Address();
  proxy.ProxyPort = server.Port();
  proxy.ProxyUserName = "listener";
  // The colon inside the password checks that the whole password is sent. Basic credentials join
  // name and password with a colon, so the expected value is the Base64 of "listener:s3cret:pw".
  proxy.ProxyPassword = "s3cret:pw";
  SetGlobalWebProxy(&proxy);
  ApplyApplicationProxy(proxy);

  QWebEngineProfile profile;
  TVynWebPage page(&profile, nullptr);
  page.load(QUrl("http://songs.zyd-test.example/page.html"));
  ASSERT_TRUE(SpinUntil([&] { return page.title() == "Through"; }, 60000));
  QList<QByteArray> logins;
  // Only requests whose target is the page's full address are counted, since a request sent
  // through a proxy carries the absolute URL.
  for (const HttpLogEntry &entry : server.Log())
    if (entry.Target == "http://songs.zyd-test.example/page.html")
      logins << entry.ProxyAuthorization;
  ASSERT_FALSE(logins.isEmpty());
  // The last logged request is the one checked, because the first is expected to go unanswered
  // with a 407.
  EXPECT_EQ(logins.last(), "Basic " + QByteArray("listener:s3cret:pw").toBase64());
}

// With a chosen home (the tests' ZYD_PLAYER_HOME) the program's profile writes nothing under
// the standard data folder, its preferences file included.
TEST_F(VynWebPageTest, TheProfileKeepsItsFilesUnderTheChosenHome) {
  ZydTest::Watchdog watchdog(180s);
  QWebEngineProfile *profile = VynWebProfile();
  {
    // The page lives in an inner scope, so it is destroyed before the profile it uses is deleted.
    TVynWebPage page;
    page.setHtml("<html><head><title>Here</title></head></html>");
    ASSERT_TRUE(SpinUntil([&] { return page.title() == "Here"; }, 60000));
  }
  delete profile; // its preferences are written as it goes
  QStringList outside;
  // Any file found under XDG_DATA_HOME, hidden ones included, counts as a stray write, and the
  // failure message lists them all.
  QDirIterator data(qEnvironmentVariable("XDG_DATA_HOME"), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
  while (data.hasNext())
    outside << data.next();
  EXPECT_TRUE(outside.isEmpty()) << outside.join(", ").toStdString();
  QStringList prefs;
  // The preferences file must still exist under the chosen home. Without this check, a profile
  // that writes nothing at all would pass the check above.
  QDirIterator home(UserDataPath + "WebEngine", {"user_prefs.json"}, QDir::Files,
                    QDirIterator::Subdirectories);
  while (home.hasNext())
    prefs << home.next();
  EXPECT_FALSE(prefs.isEmpty());
}

} // namespace
