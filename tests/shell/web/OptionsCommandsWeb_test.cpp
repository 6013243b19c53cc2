// The options command that reaches the web windows: a skin change loads the browser's open
// pages again.

#include "shell/MainWindowTestSupport.h"
#include "shell/OptionsCommandsTestSupport.h"

#include "support/Watchdog.h"

#include <QListWidget>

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
  window->actShowOptions->trigger();
  EXPECT_TRUE(WaitFor([&] { return homeRequests() > before; }));
  ASSERT_TRUE(BrowserLoaded(0, "home"));
}

} // namespace
