/*
 * Takes a screenshot of the ask-again dialog in each gallery language, each with its own quit
 * prompt, and checks that the dialog's language lookups found every text. SetUp builds the test
 * global resource after the GUI fixture is ready, and TearDown frees it before the fixture goes
 * down, so the dialog's language dispatcher exists only within a test.
 */
#include "support/GuiTest.h"

#include "shell/ShellTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/dialogs/AskProblem.h"
#include "support/Gallery.h"

#include <QDir>
#include <memory>

namespace {

const auto &kLanguages = ZydTest::kGalleryLanguages;

using ZydTest::GalleryFile;

class ShellGallery : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    globalRes_ = std::make_unique<ZydTest::TestGlobalRes>();
  }
  void TearDown() override {
    globalRes_.reset();
    GuiTest::TearDown();
  }
  std::unique_ptr<ZydTest::TestGlobalRes> globalRes_;
};

} // namespace

TEST_F(ShellGallery, AskAgainDialog) {
  // prompts is indexed by the loop counter i, so it needs one entry per kLanguages entry, in the
  // same order.
  const QString prompts[] = {"Do you really want to quit Zyd Media Player? Songs still "
                             "downloading go on the next time you start it.",
                             QString::fromUtf8("确实要退出 Zyd 媒体播放器吗？正在下载的歌曲会在下次启动时继续下载。")};
  int i = 0;
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    TfmAskProblem dialog;
    // abYes | abNo combines two button flags, so the dialog shows both buttons.
    dialog.Prepare(prompts[i++], true, TfmAskProblem::abYes | TfmAskProblem::abNo);
    ASSERT_TRUE(ShowAndWait(dialog));
    const QString file = GalleryFile(QString("AskProblem_%1.png").arg(name));
    ASSERT_TRUE(dialog.grab().save(file));
    // An empty Misses() list is the pass condition for the active language's texts.
    EXPECT_TRUE(dialog.Lang()->Misses().isEmpty());
  }
}
