// The release-notes window: it shows https pages only, and a pop-up reaches the user's
// browser only when the user asked for it and it is a web address; the count-down prompt
// closes on the test's clock with the answer its caller asked for.
#include "online/WebEngineTest.h"

#include "shell/ShellTestSupport.h"

#include "shell/web/UpgradeDialogs.h"
#include "shell/web/VynWebPage.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/GuiTest.h"
#include "support/HttpTestServer.h"
#include "support/RecordingDesktop.h"
#include "support/Watchdog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

using namespace std::chrono_literals;

namespace {

class UpgradeDialogsTest : public ZydTest::GuiTest {
protected:
  ZydTest::Watchdog watchdog{90s};
  ZydTest::TestGlobalRes globalRes;
  ZydTest::RecordingDesktop desktop;
  QWebEngineProfile profile;
};

} // namespace

TEST_F(UpgradeDialogsTest, ReleaseNotesComeOverHttpsOnly) {
  ZydTest::HttpTestServer plain;
  TfmAskUpgrade dialog(nullptr, &profile);
  EXPECT_FALSE(dialog.AskUpgrade(QString())); // no page: no question
  bool finished = false;
  QObject::connect(dialog.wbInfo, &QWebEngineView::loadFinished, [&](bool) { finished = true; });
  dialog.ShowPage(plain.Url("/upgrade/trundal/upgrademaininfo.html"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return finished; }, 30000));
  EXPECT_TRUE(plain.Log().isEmpty());
}

TEST_F(UpgradeDialogsTest, OnlyTheUsersPopupsOfWebAddressesOpenInTheBrowser) {
  TfmAskUpgrade dialog(nullptr, &profile);
  bool loaded = false;
  QObject::connect(dialog.wbInfo, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
  dialog.wbInfo->setHtml(
      "<html><body style='margin:0'>"
      "<a href='https://zydplayer.test/notes' target='_blank' style='display:block;height:100px'>web</a>"
      "<a href='ftp://zydplayer.test/notes' target='_blank' style='display:block;height:100px'>ftp</a>"
      "</body></html>");
  ASSERT_TRUE(ShowAndWait(dialog));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return loaded; }, 30000));
  QWidget *input = dialog.wbInfo->focusProxy();
  ASSERT_NE(input, nullptr);
  // The engine may drop the first click of a fresh view: click until the page asks.
  const auto clickUntilPopup = [&](QPoint at, const QUrl &url) {
    return ZydTest::SpinUntil(
        [&] {
          if (dialog.PopupRequests().contains(url))
            return true;
          QTest::mouseClick(input, Qt::LeftButton, {}, at);
          ZydTest::SpinUntil([&] { return dialog.PopupRequests().contains(url); }, 500);
          return dialog.PopupRequests().contains(url);
        },
        30000);
  };
  ASSERT_TRUE(clickUntilPopup({50, 50}, QUrl("https://zydplayer.test/notes")));
  ASSERT_TRUE(clickUntilPopup({50, 150}, QUrl("ftp://zydplayer.test/notes")));
  // Every click of the web link reached the browser; the ftp link never did.
  ASSERT_FALSE(desktop.recorder->Requests.isEmpty());
  for (const Platform::LaunchRequest &request : desktop.recorder->Requests)
    EXPECT_EQ(request, (Platform::LaunchRequest{Platform::LaunchRequest::OpenUrl,
                                                "https://zydplayer.test/notes", {}}));
}

TEST_F(UpgradeDialogsTest, CountdownPromptClosesWithTheAnswerItsCallerAsked) {
  ZydTest::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
  for (bool timeoutAccepts : {false, true}) {
    TfmPromptMsg prompt;
    // The button counts the seconds begun of the 15 s on its own timer, one second said as
    // one; it never says 0: the prompt closes when the last second ends.
    QStringList shownCaptions;
    bool openAtTheEnd = false;
    int ticks = 0;
    QObject::connect(prompt.tmAutoDone, &QTimer::timeout, &prompt, [&] { ++ticks; });
    QTimer::singleShot(0, &prompt, [&] {
      // The caption after the timer's next tick at Step ms further on.
      const auto after = [&](int step) {
        clock.Advance(step);
        const int before = ticks;
        ASSERT_TRUE(ZydTest::SpinUntil([&] { return ticks > before; }, 30000));
        shownCaptions << prompt.btnOk->text();
      };
      shownCaptions << prompt.btnOk->text();
      after(5000);
      after(9000);
      after(999);
      openAtTheEnd = prompt.isVisible();
      clock.Advance(1);
    });
    EXPECT_EQ(prompt.ShowCountdownPrompt("Restart now?", true, 0, timeoutAccepts), timeoutAccepts);
    EXPECT_EQ(shownCaptions,
              QStringList({"OK ( Closes in 15 seconds )", "OK ( Closes in 10 seconds )",
                           "OK ( Closes in 1 second )", "OK ( Closes in 1 second )"}));
    EXPECT_TRUE(openAtTheEnd);
    EXPECT_EQ(prompt.lbPrompt->text(), "Restart now?");
  }
  TfmPromptMsg prompt;
  QTimer::singleShot(0, &prompt, [&] { prompt.btnOk->click(); });
  EXPECT_TRUE(prompt.ShowCountdownPrompt("Restart now?", false, 0, false));
}
