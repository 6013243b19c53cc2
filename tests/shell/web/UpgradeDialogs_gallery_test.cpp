// Screenshots of the upgrade windows: the release-notes question with its notes, the
// count-down prompt and the (never shown) centre form, in English and simplified Chinese.
#include "online/WebEngineTest.h"

#include "shell/ShellTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/web/OnlineUpgradeCenter.h"
#include "shell/web/UpgradeDialogs.h"
#include "shell/web/VynWebPage.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/GuiTest.h"
#include "support/Watchdog.h"
#include "support/Gallery.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QWebEngineProfile>

using namespace std::chrono_literals;

namespace {

// Takes screenshots of the upgrade windows once per gallery language, saving each as a PNG named
// after the language and checking that the window's language lookups reported no misses. The
// active language is set before each window is built. The first test points the ask dialog at an
// upgrade page, then replaces its view with fixed release notes, waits for that load and a short
// paint, and grabs it. The second freezes the clock, prepares the centre's count-down prompt with
// the centre's own text, advances the clock and counts down before grabbing. It then gives the
// centre's progress bar a value and grabs the centre.
const auto &kLanguages = ZydTest::kGalleryLanguages;

using ZydTest::GalleryFile;

// One page of notes per language, in the same order as kLanguages, read by the loop counter in the
// first test.
const char *const kNotes[] = {
    "<html><body style='font-family:DejaVu Sans'><h3>Zyd Media Player 1.1</h3><ul>"
    "<li>Search engines can be upgraded online.</li><li>Faster library scans.</li>"
    "<li>Signed upgrades: nothing downloaded runs unchecked.</li></ul></body></html>",
    "<html><body style='font-family:WenQuanYi Micro Hei'><h3>Zyd 媒体播放器 1.1</h3><ul>"
    "<li>搜索引擎可以在线升级。</li><li>媒体库扫描更快。</li>"
    "<li>签名升级：下载的程序不经校验绝不运行。</li></ul></body></html>"};

// The watchdog bounds each test in this fixture to 60 s.
class UpgradeGallery : public ZydTest::GuiTest {
protected:
  ZydTest::Watchdog watchdog{60s};
  ZydTest::TestGlobalRes globalRes;
};

} // namespace

TEST_F(UpgradeGallery, AskUpgradeWithReleaseNotes) {
  QWebEngineProfile profile;
  int i = 0;
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    TfmAskUpgrade dialog(nullptr, &profile);
    dialog.ShowPage("https://127.0.0.1:1/upgrade/trundal/upgrademaininfo.html");
    bool loaded = false;
    // Connected before setHtml, so the flag holds the result of the most recent load that finishes
    // after this point.
    QObject::connect(dialog.wbInfo, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
    dialog.wbInfo->setHtml(QString::fromUtf8(kNotes[i++]));
    ASSERT_TRUE(ShowAndWait(dialog));
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return loaded; }, 20000));
    // Let the view paint what it loaded.
    ZydTest::SpinUntil([] { return false; }, 300);
    EXPECT_TRUE(dialog.grab().save(GalleryFile(QString("UpgradeAsk_%1.png").arg(name))));
    EXPECT_TRUE(dialog.Lang()->Misses().isEmpty());
  }
}

TEST_F(UpgradeGallery, CountdownPromptAndCentreForm) {
  ZydTest::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    TfmOnlineUpgradeCenter centre;
    TfmPromptMsg *prompt = centre.PromptWindow();
    // The centre's own prompt text, 4.5 s into the count-down.
    TUltraTextStore store("fmOnlineUpgradeCenter", fmUltraGlobalRes->LangDispatcher);
    prompt->Prepare(store.GetText("Prompt_UpgradeDoneToRestartProgram"), true, 0, false);
    clock.Advance(4500);
    prompt->CountDown();
    ASSERT_TRUE(ShowAndWait(*prompt));
    EXPECT_TRUE(prompt->grab().save(GalleryFile(QString("UpgradePrompt_%1.png").arg(name))));
    EXPECT_TRUE(prompt->Lang()->Misses().isEmpty());

    // A part-filled bar, 42 of the bar's range, so the screenshot shows progress rather than an
    // empty bar.
    centre.pbDownProgress->setValue(42);
    ASSERT_TRUE(ShowAndWait(centre));
    EXPECT_TRUE(centre.grab().save(GalleryFile(QString("UpgradeCenter_%1.png").arg(name))));
  }
}
