// Screenshots of the tips of the day (the shipped tips) and the about box, in English and
// simplified Chinese.
#include "shell/ShellWindowTest.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/dialogs/About.h"
#include "shell/dialogs/Tips.h"
#include "support/Gallery.h"

#include <QCheckBox>

using namespace ZydTest;

namespace {

class HelpGallery : public ShellResourceTest {};

TEST_F(HelpGallery, TipsOfDay) {
  for (const auto &[language, name] : kGalleryLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    TfmTips tips;
    // The start-up box is ticked before the grab so every screenshot shows it checked.
    tips.cbShowWhenStartup->setChecked(true);
    ASSERT_TRUE(ShowAndWait(tips));
    EXPECT_TRUE(tips.grab().save(GalleryFile(QString("TipsOfDay_%1.png").arg(name))));
    EXPECT_TRUE(tips.Lang()->Misses().isEmpty());
  }
  // Language 1 is set back after the loop so later tests start in it rather than in whichever
  // gallery language ran last.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(HelpGallery, About) {
  const QString title = ApplicationTitle;
  for (const auto &[language, name] : kGalleryLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    // ApplicationTitle is a shared global: language 1 gets the English title and any other gets
    // the Chinese one. The value saved before the loop is restored after it.
    ApplicationTitle = language == 1 ? "Zyd Media Player" : "Zyd 媒体播放器";
    TfmAbout about;
    about.FillLabels();
    ASSERT_TRUE(ShowAndWait(about));
    EXPECT_TRUE(about.grab().save(GalleryFile(QString("About_%1.png").arg(name))));
    EXPECT_TRUE(about.Lang()->Misses().isEmpty());
  }
  ApplicationTitle = title;
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
