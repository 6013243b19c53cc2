/*
 * Tests the yes/no question dialog through its static Ask, which runs the dialog modally and
 * returns its modal result. Each test queues a zero-delay timer that finds the active modal widget
 * once the modal loop spins, drives it with clicks, keys or a close, and then checks the returned
 * answer and the askAgain flag. The fixture installs a shared global resource, makes English
 * active and sets the application title. It also records every notice the resource's notifier
 * raises, so a test can tell whether the "not asked again" notice was given. The last test
 * switches languages on a shown dialog and checks that no text key is missed.
 */
#include "support/GuiTest.h"

#include "shell/ShellTestSupport.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "shell/dialogs/AskProblem.h"
#include "shell/common/GlobalResource.h"
#include "shell/main/ZydComposition.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

class AskProblemTest : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    globalRes_ = std::make_unique<ZydTest::TestGlobalRes>();
    // English is made active so the texts compared below ("Yes", "No", the notice) are the English
    // ones.
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(TUltraLangDispatcher::kEnglish);
    // ApplicationTitle is a global that the window title and the notice caption are compared
    // against, so it is saved here and restored in TearDown.
    oldTitle_ = ApplicationTitle;
    ApplicationTitle = "Zyd Media Player";
    resource = std::make_unique<TfmGlobalResource>();
    fmGlobalResource = resource.get();
    TZydComposition::InstallSharedResource(*resource);
    // Every notice is appended to notices; tests clear it first or expect it to stay empty.
    resource->Notifier()->OnNotice = [this](TUltraNotifier *, const TUltraNotice &notice) {
      notices << notice;
    };
    // Misses are cleared so the language test sees only the misses of its own run.
    TUltraTextStore::ClearAllMisses();
  }
  void TearDown() override {
    // TearDown undoes SetUp in reverse order, uninstalling the shared resource before it is
    // destroyed.
    TZydComposition::UninstallSharedResource(*resource);
    resource.reset();
    globalRes_.reset();
    ApplicationTitle = oldTitle_;
    GuiTest::TearDown();
  }

  // Runs Ask; Act gets the dialog once it runs modally.
  int Ask(bool &askAgain, unsigned buttons, const std::function<void(TfmAskProblem &)> &act) {
    // A zero-delay timer fires only once the event loop runs, which is inside Ask's modal loop, so
    // act sees the dialog already shown.
    QTimer::singleShot(0, [act] {
      auto *dialog = dynamic_cast<TfmAskProblem *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
    return TfmAskProblem::Ask("Quit the program?", askAgain, buttons);
  }

  std::unique_ptr<ZydTest::TestGlobalRes> globalRes_;
  std::unique_ptr<TfmGlobalResource> resource;
  QList<TUltraNotice> notices;

private:
  QString oldTitle_;
};

} // namespace

TEST_F(AskProblemTest, AsksWithTheShownButtonsAndAnswersTheOnePressed) {
  struct Case {
    const char *name;
    unsigned buttons;
    const char *press; // object name of the button pressed
    int answer;
  };
  const Case cases[] = {
      {"both buttons, Yes", TfmAskProblem::abYes | TfmAskProblem::abNo, "btnYes", mrYes},
      {"both buttons, No", TfmAskProblem::abYes | TfmAskProblem::abNo, "btnNo", mrNo},
      {"Yes alone", TfmAskProblem::abYes, "btnYes", mrYes},
  };
  for (const Case &c : cases) {
    bool askAgain = true;
    QStringList seen;
    const int answer = Ask(askAgain, c.buttons, [&](TfmAskProblem &dialog) {
      // The buttons are 80 wide, 104 apart, and the row is centred: with two buttons left starts
      // at (508 - 208) / 2 = 150, then 254; with Yes alone it is (508 - 104) / 2 = 202.
      EXPECT_EQ(dialog.size(), QSize(508, 148));
      EXPECT_EQ(dialog.windowTitle(), "Zyd Media Player");
      EXPECT_EQ(dialog.lbPrompt->text(), "Quit the program?");
      EXPECT_EQ(dialog.lbPrompt->toolTip(), "Quit the program?");
      EXPECT_FALSE(dialog.cbDonotAskNext->isChecked());
      const int count = (c.buttons & TfmAskProblem::abNo) ? 2 : 1;
      int left = (dialog.width() - count * 104) / 2;
      // Hidden buttons are skipped, so a Yes-only dialog checks one position and records only
      // "Yes".
      for (QPushButton *button : {dialog.btnYes, dialog.btnNo}) {
        if (!button->isVisible())
          continue;
        seen << button->text();
        EXPECT_EQ(button->geometry().left(), left) << c.name;
        EXPECT_EQ(button->width(), 80);
        left += 104;
      }
      QTest::mouseClick(dialog.findChild<QPushButton *>(c.press), Qt::LeftButton);
    });
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(seen, (c.buttons & TfmAskProblem::abNo) ? QStringList({"Yes", "No"})
                                                      : QStringList({"Yes"}))
        << c.name;
    // The box was never ticked, so askAgain stays true.
    EXPECT_TRUE(askAgain);
  }
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(AskProblemTest, EscapeAnswersNo) {
  bool askAgain = true;
  const int answer = Ask(askAgain, TfmAskProblem::abYes | TfmAskProblem::abNo,
                         [](TfmAskProblem &dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
  EXPECT_EQ(answer, mrNo);
}

TEST_F(AskProblemTest, ClosingTheWindowAnswersCancel) {
  bool askAgain = true;
  const int answer = Ask(askAgain, TfmAskProblem::abYes | TfmAskProblem::abNo,
                         [](TfmAskProblem &dialog) { dialog.close(); });
  EXPECT_EQ(answer, mrCancel);
}

TEST_F(AskProblemTest, TickedBoxTurnsAskingOffAndSaysSo) {
  struct Case {
    const char *name;
    bool askAgain;
    bool tick; // the user's click on the box
    bool result;
    bool notice;
  };
  // When askAgain comes in false, the box starts ticked, so No alone turns asking off and raises
  // the notice without any click on the box.
  const Case cases[] = {
      {"asked, box left empty", true, false, true, false},
      {"asked, box ticked, then No", true, true, false, true},
      {"not asked before: the box starts ticked", false, false, false, true},
  };
  for (const Case &c : cases) {
    notices.clear();
    bool askAgain = c.askAgain;
    const int answer = Ask(askAgain, TfmAskProblem::abYes | TfmAskProblem::abNo,
                           [&](TfmAskProblem &dialog) {
                             EXPECT_EQ(dialog.cbDonotAskNext->isChecked(), !c.askAgain) << c.name;
                             if (c.tick)
                               QTest::mouseClick(dialog.cbDonotAskNext, Qt::LeftButton, {},
                                                 QPoint(6, dialog.cbDonotAskNext->height() / 2));
                             QTest::mouseClick(dialog.btnNo, Qt::LeftButton);
                           });
    EXPECT_EQ(answer, mrNo) << c.name;
    EXPECT_EQ(askAgain, c.result) << c.name;
    if (c.notice)
      EXPECT_EQ(notices, QList<TUltraNotice>({{"Zyd Media Player",
                                               "You will not be asked this again. The question "
                                               "can be switched on again on the Advanced page of "
                                               "the options.",
                                               TUltraNotice::ikInformation, 10}}))
          << c.name;
    else
      EXPECT_TRUE(notices.isEmpty()) << c.name;
  }
}

TEST_F(AskProblemTest, SwitchingTheLanguageWhileOpenLeavesNoKeyMissing) {
  TfmAskProblem dialog;
  dialog.Prepare("Quit the program?", true, TfmAskProblem::abYes | TfmAskProblem::abNo);
  ASSERT_TRUE(ShowAndWait(dialog));
  // Languages 2 and 3 both show the same text for Yes; the loop ends on 1 so English is active
  // again afterwards.
  const QStringList yes = {"Yes", QString::fromUtf8("是"), QString::fromUtf8("是")};
  for (int language : {2, 3, 1}) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    EXPECT_EQ(dialog.btnYes->text(), yes[language - 1]);
    EXPECT_FALSE(dialog.cbDonotAskNext->text().isEmpty());
    // This key is fetched by hand because the dialog uses it only when the box changes, so a
    // missing translation of it still shows in AllMisses.
    dialog.Lang()->GetText("PromptAskNextChanged");
  }
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}
