/*
 * Tests the about box and the tips-of-the-day dialog through their blocking show calls. Each test
 * queues its checks with WhenShown, which posts them to the event loop so they run once the
 * dialog's own loop is spinning. The checks end by closing the dialog, so the show call returns.
 * The fixture saves ApplicationTitle when it is constructed and restores it in TearDown, so a test
 * may overwrite it. Tips files that a test writes go in its TempDir.
 */
#include "shell/ShellWindowTest.h"

#include "Components/EasySystem/Controls/UltraTipsShow.h"
#include "Components/EasySystem/Controls/UltraWizardHeader.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraVersionBlock.h"
#include "shell/dialogs/About.h"
#include "shell/dialogs/Tips.h"
#include "support/RecordingDesktop.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace ZydTest;

namespace {

// The about box and the tips dialog in English; a test's own tips file lies in its
// temporary folder.
class TipsOfDayTest : public ShellResourceTest {
protected:
  void TearDown() override {
    ApplicationTitle = title_;
    ShellResourceTest::TearDown();
  }

  // Runs Steps once the modal dialog shows.
  static void WhenShown(QDialog &dialog, const std::function<void()> &steps) {
    // A zero-delay single shot runs on the next pass of the event loop, which is the modal loop of
    // the show call made right after. steps is copied because the caller's function object may be
    // gone by then. dialog is captured by reference and must outlive the shot.
    QTimer::singleShot(0, [&dialog, steps] {
      EXPECT_TRUE(dialog.isVisible());
      steps();
    });
  }

  TempDir dir;

private:
  // Initialised at construction, before any test body changes ApplicationTitle.
  const QString title_ = ApplicationTitle;
};

TEST_F(TipsOfDayTest, AboutShowsTheTitleTheVersionOfTheExecutableAndNoShippedLink) {
  RecordingDesktop desktop;
  ApplicationTitle = "Zyd Media Player";
  TfmAbout about;
  WhenShown(about, [&] {
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.lbProgramName->text(), "Zyd Media Player");
    // The version block the build gave this executable.
    constexpr UltraVersionBlock::TFourPartVersion built = UltraVersionBlock::FourPartVersion(ZYD_VERSION);
    // The expected label uses parts 0, 1 and 3 of the version and skips part 2.
    EXPECT_EQ(about.lbVersion->text(),
              QString("%1.%2 Build %3").arg(built.Parts[0]).arg(built.Parts[1]).arg(built.Parts[3]));
    // No address ships: the link is empty and a click on it opens nothing.
    EXPECT_EQ(about.lbUrl->text(), "");
    // The click on the empty link must produce no desktop request; the recorder is checked after
    // the show call returns.
    QTest::mouseClick(about.lbUrl, Qt::LeftButton);
    QTest::mouseClick(about.btnOk, Qt::LeftButton);
  });
  // Blocks until the queued steps click OK.
  about.ShowAbout();
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

// A program file without a version block still opens the box, with the version title
// the version reader gives for it.
TEST_F(TipsOfDayTest, AboutOpensForAProgramWithoutAVersionBlock) {
  // A plain script file has no version block, so the version reader has nothing to read for any
  // part.
  ASSERT_TRUE(WriteAll(dir.File("program"), "#!/bin/sh\n"));
  TfmAbout about;
  about.ProgramFile = dir.File("program");
  WhenShown(about, [&] {
    // The version reader makes every missing part -1.
    EXPECT_EQ(about.lbVersion->text(), "-1.-1 Build -1");
    QTest::keyClick(&about, Qt::Key_Return);
  });
  about.ShowAbout();
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(TipsOfDayTest, AMissingTipsFileOpensAnEmptyTipArea) {
  // The test relies on no tips file lying next to the program, since the dialog could otherwise
  // load that one instead of the missing file.
  ASSERT_FALSE(QFile::exists(ProgramPath + "Tips/Tips.ini")) << "no tips file to fall back on";
  TfmTips tips(nullptr, dir.File("Tips.ini"));
  EXPECT_EQ(tips.TipsData().Items().Count(), 0);
  EXPECT_EQ(tips.wizHeader->CurrentCaption(), "Did You Know?");
  bool show = true;
  WhenShown(tips, [&] {
    const QImage area = tips.imgTips->grab().toImage();
    // Both corners, sampled 10 pixels in, must show the plain background colour, so nothing is
    // drawn in the tip area.
    EXPECT_EQ(area.pixelColor(10, 10), QColor(232, 232, 255));
    EXPECT_EQ(area.pixelColor(area.width() - 10, area.height() - 10), QColor(232, 232, 255));
    QTest::mouseClick(tips.sButton1, Qt::LeftButton);
  });
  // show is in-out: it goes in true and stays true, because the start-up box was not touched
  // before sButton1 closed the dialog.
  tips.ShowTips(show);
  EXPECT_TRUE(show);
}

// Each showing starts with another tip than the last one; the next button moves on.
TEST_F(TipsOfDayTest, EachShowingStartsWithAnotherTip) {
  ASSERT_TRUE(WriteAll(dir.File("Tips.ini"), "[General]\nTipCount=2\n[TipItem0]\nTitle=First\nContent=One\n"
                                          "[TipItem1]\nTitle=Second\nContent=Two\n"));
  TfmTips tips(nullptr, dir.File("Tips.ini"));
  ASSERT_EQ(tips.TipsData().Items().Count(), 2);
  QStringList shown;
  // Four showings over two tips must alternate. Either order passes, depending on which tip the
  // first showing picks.
  for (int showing = 0; showing < 4; ++showing) {
    bool show = true;
    WhenShown(tips, [&] {
      shown << tips.TipsData().Items().GetItem(tips.TipsData().CurrentIndex)->Title;
      // reject ends the modal loop so ShowTips returns and the next showing can start.
      tips.reject();
    });
    tips.ShowTips(show);
  }
  EXPECT_TRUE(shown == QStringList({"Second", "First", "Second", "First"}) ||
              shown == QStringList({"First", "Second", "First", "Second"}))
      << shown.join(' ').toStdString();
  const int before = tips.TipsData().CurrentIndex;
  QTest::mouseClick(tips.btnNext, Qt::LeftButton);
  // With two tips, the next button must change the current index.
  EXPECT_NE(tips.TipsData().CurrentIndex, before);
}

// The close button, the close box and Esc all answer the box's state.
TEST_F(TipsOfDayTest, EveryWayOutAnswersTheStartUpBox) {
  TfmTips tips;
  // The default constructor loads the shipped tips, and the loop below needs at least two of them.
  ASSERT_GE(tips.TipsData().Items().Count(), 2) << "the shipped English tips";
  const std::pair<const char *, std::function<void()>> ways[] = {
      {"close button", [&] { QTest::mouseClick(tips.sButton1, Qt::LeftButton); }},
      {"close box", [&] { tips.close(); }},
      {"Esc", [&] { QTest::keyClick(&tips, Qt::Key_Escape); }}};
  for (const auto &[name, way] : ways) {
    SCOPED_TRACE(name);
    for (const bool start : {true, false}) {
      bool show = start;
      // way is copied into the lambda because a structured binding cannot be captured directly
      // before C++20. start is read by reference and still holds this round's value when the shot
      // runs, since ShowTips blocks until then.
      WhenShown(tips, [&, way = way] {
        EXPECT_EQ(tips.cbShowWhenStartup->isChecked(), start);
        // Clicking flips the box, so every way out must hand back !start through show.
        tips.cbShowWhenStartup->click();
        way();
      });
      tips.ShowTips(show);
      EXPECT_EQ(show, !start);
      EXPECT_FALSE(tips.isVisible());
    }
  }
}

TEST_F(TipsOfDayTest, EveryTextIsThereInTheThreeLanguages) {
  // Misses gathered by earlier tests are cleared so that only this test's lookups count.
  TUltraTextStore::ClearAllMisses();
  TfmTips tips;
  TfmAbout about;
  // Both dialogs are built once before the loop, so the checks show that they take up each change
  // of language, including their four tips.
  for (int language = 1; language <= 3; ++language) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    about.FillLabels();
    EXPECT_TRUE(TUltraTextStore::AllMisses().isEmpty()) << TUltraTextStore::AllMisses().join(' ').toStdString();
    EXPECT_TRUE(TUltraTextStore::AllMissingObjects().isEmpty());
    EXPECT_EQ(tips.TipsData().Items().Count(), 4) << "the language's own tips";
    EXPECT_FALSE(tips.TipsData().DefaultImage().Empty()) << "Images/Tips/DefaultTip.png";
  }
  // Language 1 is set back for later tests.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
