/*
 * Tests the dialog service in two ways. DialogForms opens the real Qt message box, input dialog
 * and file and folder dialogs, and drives each one as a user would. WhenShown is registered before
 * the blocking service call, and its callback runs once the modal dialog is up; the test then
 * checks the value the call returns. The fixture swaps in a known application title and restores
 * it afterwards, so the default captions can be checked. The FakeDialogService tests check three
 * things: the fake is what TDialogService::Instance returns, it answers from per-kind scripts in
 * order while recording each question, and an unscripted question fails the test.
 */
#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/FakeDialogService.h"
#include "support/GuiTest.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest-spi.h>

using namespace std::chrono_literals;

namespace {

// Drives the Qt forms the way a user would: once the modal dialog is up, WhenShown's Act
// runs on it.
class DialogForms : public ZydTest::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    // The title is saved so that TearDown can put it back, because dialogs opened without a title
    // of their own are expected to show this one.
    savedTitle_ = ApplicationTitle;
    ApplicationTitle = "Zyd Player Test";
  }
  void TearDown() override {
    // This undoes SetUp in reverse order: the title is restored before the base fixture tears
    // down.
    ApplicationTitle = savedTitle_;
    GuiTest::TearDown();
  }

  // The names a file dialog lists in its folder, once it has read the folder.
  static QStringList Listed(QFileDialog *dialog) {
    // "listView" is the list inside Qt's own file dialog. When it or its file-system model is not
    // found, an empty list is returned, which fails the caller's comparison.
    auto *view = dialog->findChild<QListView *>("listView");
    auto *model = view ? qobject_cast<QFileSystemModel *>(view->model()) : nullptr;
    if (!model)
      return {};
    QStringList names;
    // The model reads the folder asynchronously, so this waits for the first row. A timeout
    // returns an empty list rather than a partial one.
    if (!QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) > 0; }))
      return {};
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
      names << model->index(row, 0, view->rootIndex()).data().toString();
    // Sorting makes the comparison independent of the order the model lists files in.
    names.sort();
    return names;
  }

private:
  QString savedTitle_;
};

} // namespace

TEST_F(DialogForms, MessageBoxAnswersEachButtonAndEscByTheButtonSet) {
  ZydTest::Watchdog watchdog(60s);
  struct Case {
    const char *name;
    TMsgDlgButtons buttons;
    // With NoButton the callback sends Escape instead of a click, so the expected answer comes
    // from the button set alone. For example, Cancel when present, otherwise No, otherwise Ok, as
    // the rows below give it.
    QMessageBox::StandardButton press; // NoButton: Esc
    int answer;
  };
  const TMsgDlgButtons yesNoCancel = mbYes | mbNo | mbCancel;
  const Case cases[] = {
      {"Yes", yesNoCancel, QMessageBox::Yes, mrYes},
      {"No", yesNoCancel, QMessageBox::No, mrNo},
      {"Cancel", yesNoCancel, QMessageBox::Cancel, mrCancel},
      {"Esc with Cancel", yesNoCancel, QMessageBox::NoButton, mrCancel},
      {"Esc with No", mbYes | mbNo, QMessageBox::NoButton, mrNo},
      {"OK", mbOK | mbCancel, QMessageBox::Ok, mrOk},
      {"Esc with OK and Cancel", mbOK | mbCancel, QMessageBox::NoButton, mrCancel},
      {"Esc with OK", mbOK, QMessageBox::NoButton, mrOk},
      {"Esc with Yes alone", mbYes, QMessageBox::NoButton, mrOk},
  };
  for (const Case &c : cases) {
    WhenShown<QMessageBox>([&](QMessageBox *box) {
      EXPECT_EQ(box->windowTitle(), "Zyd Player Test");
      EXPECT_EQ(box->text(), "Delete the selected songs?");
      EXPECT_EQ(box->icon(), QMessageBox::Question);
      EXPECT_EQ(box->property("skinSection").toString(), "DIALOG");
      int shown = 0;
      // shown sets bit (1 << button) for each button in the requested set, and seen sets the same
      // bit for each standard button the box actually has. For mbYes | mbNo only those two bits
      // are set, so equal masks mean the box shows exactly the requested buttons.
      for (TMsgDlgBtn button : {mbYes, mbNo, mbOK, mbCancel})
        shown |= c.buttons & button ? 1 << button : 0;
      int seen = 0;
      for (const auto &[button, standard] :
           {std::pair{mbYes, QMessageBox::Yes}, std::pair{mbNo, QMessageBox::No},
            std::pair{mbOK, QMessageBox::Ok}, std::pair{mbCancel, QMessageBox::Cancel}})
        seen |= box->button(standard) ? 1 << button : 0;
      EXPECT_EQ(seen, shown) << c.name;
      if (c.press != QMessageBox::NoButton)
        QTest::mouseClick(box->button(c.press), Qt::LeftButton);
      else
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                        Qt::Key_Escape);
    });
    // MessageDlg stays in the modal loop until the callback above clicks or presses Escape, then
    // returns the result mapped to the case's answer.
    EXPECT_EQ(TDialogService::Instance().MessageDlg("Delete the selected songs?",
                                                    TMsgDlgType::mtConfirmation, c.buttons),
              c.answer)
        << c.name;
  }
}

TEST_F(DialogForms, InputBoxGivesTheTypedTextOnOkAndKeepsTheValueOnCancel) {
  ZydTest::Watchdog watchdog(30s);
  QString value = "Playlist of today";
  WhenShown<QInputDialog>([](QInputDialog *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Zyd Player Test");
    // Wide enough for the title bar to show the caption whole beside the frame's buttons.
    QFont bold = dialog->font();
    bold.setBold(true);
    // The width must fit the caption drawn in bold plus 150 pixels, which leaves room for the
    // frame's buttons beside the title.
    EXPECT_GE(dialog->width(), QFontMetrics(bold).horizontalAdvance("Zyd Player Test") + 150);
    EXPECT_EQ(dialog->labelText(), "New playlist title:");
    auto *edit = dialog->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Playlist of today");
    // Selecting all makes the typed text replace the preset value instead of being appended to it.
    edit->selectAll();
    QTest::keyClicks(edit, "Road songs");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  // An empty title falls back to the application title, which the callback checks.
  EXPECT_TRUE(TDialogService::Instance().InputQuery({}, "New playlist title:", value));
  EXPECT_EQ(value, "Road songs");

  WhenShown<QInputDialog>([](QInputDialog *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Search again");
    QTest::keyClicks(dialog->findChild<QLineEdit *>(), " and more");
    QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Escape);
  });
  // Escape cancels, so InputQuery returns false and value keeps "Road songs"; the typed " and
  // more" is dropped.
  EXPECT_FALSE(TDialogService::Instance().InputQuery("Search again", "Keyword:", value));
  EXPECT_EQ(value, "Road songs");
}

TEST_F(DialogForms, OpenFilesMatchesExtensionsInAnyCaseAndGivesTheChosenFiles) {
  ZydTest::Watchdog watchdog(30s);
  ZydTest::TempDir folder;
  // The extension's case is mixed on purpose: the filter *.MP3 must list quiet.mp3 as well, and
  // must leave notes.txt out.
  for (const char *name : {"Loud.MP3", "quiet.mp3", "notes.txt"})
    ASSERT_TRUE(ZydTest::WriteAll(folder.File(name), "x"));
  TOpenFilesOptions options;
  options.Title = "Import Music Files";
  options.Filter = "Media files (*.MP3);;All files (*)";
  options.InitialDir = folder.Path();
  options.MultiSelect = true;

  WhenShown<QFileDialog>([](QFileDialog *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Import Music Files");
    // The dialog must be Qt's own rather than the native one, since Listed and the fileNameEdit
    // lookup depend on its child widgets.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(Listed(dialog), QStringList({"Loud.MP3", "quiet.mp3"}));
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // In ExistingFiles mode, several files are chosen by typing their names in quotes, separated
    // by spaces.
    name->setText("\"Loud.MP3\" \"quiet.mp3\"");
    QTest::keyClick(name, Qt::Key_Return);
  });
  EXPECT_EQ(TDialogService::Instance().OpenFiles(options),
            QStringList({folder.File("Loud.MP3"), folder.File("quiet.mp3")}));

  // Rejecting the dialog is a cancel, which gives an empty list rather than the earlier choice.
  WhenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
  EXPECT_TRUE(TDialogService::Instance().OpenFiles(options).isEmpty());
}

TEST_F(DialogForms, FolderDialogGivesTheChosenFolderAndNothingOnCancel) {
  ZydTest::Watchdog watchdog(30s);
  ZydTest::TempDir folder;
  ASSERT_TRUE(QDir(folder.Path()).mkdir("Music"));
  WhenShown<QFileDialog>([&](QFileDialog *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Zyd Player Test");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    // The paths are compared as absolute paths so that the dialog's form of the path does not
    // matter.
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(folder.Path()).absolutePath());
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("Music");
    QTest::keyClick(name, Qt::Key_Return);
  });
  // Typing a subfolder's name and pressing Return accepts that folder, and the result is its full
  // path inside the start folder.
  EXPECT_EQ(TDialogService::Instance().SelectFolder({}, folder.Path()), folder.File("Music"));

  WhenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
  EXPECT_TRUE(TDialogService::Instance().SelectFolder("Sync folder", folder.Path()).isEmpty());
}

TEST(FakeDialogService, AnswersFromItsScriptAndRecordsTheTranscript) {
  ZydTest::FakeDialogService fake;
  const QString title = ApplicationTitle;
  // Answers are queued separately for each kind of question. std::nullopt scripts a cancelled
  // input.
  fake.AnswerMessage(mrYes);
  fake.AnswerInput(QString("Road songs"));
  fake.AnswerInput(std::nullopt);
  fake.AnswerOpenFiles({"/music/a.mp3"});
  fake.AnswerFolder("/music");

  TDialogService &dialogs = TDialogService::Instance();
  ASSERT_EQ(&dialogs, &fake);
  EXPECT_EQ(dialogs.MessageDlg("Delete?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel),
            mrYes);
  QString value = "Today";
  EXPECT_TRUE(dialogs.InputQuery({}, "Title:", value));
  EXPECT_EQ(value, "Road songs");
  // The scripted nullopt makes InputQuery return false and leaves value as the first answer set
  // it.
  EXPECT_FALSE(dialogs.InputQuery("Search", "Keyword:", value));
  EXPECT_EQ(value, "Road songs");
  TOpenFilesOptions open;
  open.Filter = "Media files (*.MP3)";
  EXPECT_EQ(dialogs.OpenFiles(open), QStringList({"/music/a.mp3"}));
  EXPECT_EQ(dialogs.SelectFolder("Sync", "/home"), "/music");

  using Q = ZydTest::FakeDialogService::Question;
  // Each record holds the kind, the title (the application title when none was given) and the
  // prompt. The fourth field holds the message's buttons. The fifth holds a per-kind detail: the
  // message type, the input's prior value, the open filter, or the folder's start directory.
  EXPECT_EQ(fake.Transcript(),
            QList<Q>({{"message", title, "Delete?", "Yes No Cancel", "mtConfirmation"},
                      {"input", title, "Title:", "", "Today"},
                      {"input", "Search", "Keyword:", "", "Road songs"},
                      {"open", title, "", "", "Media files (*.MP3)"},
                      {"folder", "Sync", "", "", "/home"}}));
}

TEST(FakeDialogService, AnUnscriptedQuestionFailsTheTestAndIsCancelled) {
  ZydTest::FakeDialogService fake;
  int answer = 0;
  // An unscripted question records a non-fatal failure whose message contains "unscripted", and it
  // is answered as cancelled, here with mrNo.
  EXPECT_NONFATAL_FAILURE(answer = fake.MessageDlg("Quit?", TMsgDlgType::mtWarning, mbYes | mbNo),
                          "unscripted");
  EXPECT_EQ(answer, mrNo);
  fake.AnswerFolder("/music");
  // Scripts are kept per kind, so OpenFiles fails even though a folder answer is queued, and that
  // answer is still there for SelectFolder.
  EXPECT_NONFATAL_FAILURE(fake.OpenFiles({}), "unscripted");
  EXPECT_EQ(fake.SelectFolder({}, {}), "/music");
}
