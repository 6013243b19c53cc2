// Qt's own dialogs as the program shows them (the dialog service's Qt forms): a notice with
// OK, a question with Yes and No, and the dialog that adds local song files with the media
// formats' filter, in English and simplified Chinese (saved to the gallery), then in
// traditional Chinese and in English again. Their buttons and labels are Qt's, in the
// language spoken, switched with it; the filter's names come from the language files.
#include "shell/ShellWindowTest.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "support/Gallery.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

using ZydTest::GalleryFile;

class QtDialogsGallery : public ZydTest::ShellWindowTest {
protected:
  void TearDown() override {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
    ShellWindowTest::TearDown();
  }

  // A text as shown, without its shortcut mark ("&Open", "打开(&O)").
  static QString Shown(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove('&');
  }
  static QStringList ButtonTexts(const QList<QAbstractButton *> &buttons) {
    QStringList texts;
    for (const QAbstractButton *button : buttons)
      texts << Shown(button->text());
    texts.sort();
    return texts;
  }
  static QString LabelText(QWidget *dialog, const char *name) {
    const auto *label = dialog->findChild<QLabel *>(name);
    return label ? Shown(label->text()) : QString();
  }
  static void Save(QWidget *dialog, const QString &name) {
    EXPECT_TRUE(dialog->grab().save(GalleryFile(name)));
  }
};

TEST_F(QtDialogsGallery, NoticesAndTheFileDialogSpeakTheChosenLanguage) {
  ZydTest::Watchdog watchdog(120s);
  struct Language {
    int number;
    const char *name;
    QStringList ok, yesNo, open; // sorted button texts
    QString lookIn, fileName, fileType, filter;
  };
  const Language languages[] = {
      {1, "English", {"OK"}, {"No", "Yes"}, {"Cancel", "Open"},
       "Look in:", "File name:", "Files of type:", "Media files (*.mp3"},
      {2, "ChineseGB", {"确定"}, {"否", "是"}, {"取消", "打开"},
       "查找范围：", "文件名称：", "文件类型：", "媒体文件 (*.mp3"},
      {3, "ChineseBig5", {"確定"}, {"否", "是"}, {"取消", "開啟"},
       "尋找於：", "檔名：", "檔案型態：", "媒體檔案 (*.mp3"},
      // Back to English: Qt's translation leaves with the language.
      {1, "English", {"OK"}, {"No", "Yes"}, {"Cancel", "Open"},
       "Look in:", "File name:", "Files of type:", "Media files (*.mp3"},
  };
  for (const Language &language : languages) {
    SCOPED_TRACE(language.name);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language.number);
    EXPECT_EQ(fmUltraGlobalRes->QtLanguage(), QStringList({"", "zh_CN", "zh_TW"})[language.number - 1]);

    QStringList ok, yesNo, open;
    WhenShown<QMessageBox>([&](QMessageBox *box) {
      ok = ButtonTexts(box->buttons());
      Save(box, QString("QtNotice_%1.png").arg(language.name));
      box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(TDialogService::Instance().MessageDlg("Harbour Lights", TMsgDlgType::mtInformation, mbOK),
              mrOk);
    EXPECT_EQ(ok, language.ok);

    WhenShown<QMessageBox>([&](QMessageBox *box) {
      yesNo = ButtonTexts(box->buttons());
      Save(box, QString("QtQuestion_%1.png").arg(language.name));
      box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(TDialogService::Instance().MessageDlg("Delete?", TMsgDlgType::mtConfirmation, mbYes | mbNo),
              mrNo);
    EXPECT_EQ(yesNo, language.yesNo);

    QString lookIn, fileName, fileType, filter;
    WhenShown<QFileDialog>([&](QFileDialog *dialog) {
      open = ButtonTexts(dialog->findChild<QDialogButtonBox *>("buttonBox")->buttons());
      lookIn = LabelText(dialog, "lookInLabel");
      fileName = LabelText(dialog, "fileNameLabel");
      fileType = LabelText(dialog, "fileTypeLabel");
      filter = dialog->findChild<QComboBox *>("fileTypeCombo")->currentText();
      Save(dialog, QString("QtOpenFiles_%1.png").arg(language.name));
      dialog->reject();
    });
    ZydTest::TempDir folder;
    TOpenFilesOptions options;
    options.Filter = VynMediaFormats->GetFilter();
    options.MultiSelect = true;
    options.InitialDir = folder.Path();
    EXPECT_TRUE(TDialogService::Instance().OpenFiles(options).isEmpty());
    EXPECT_EQ(open, language.open);
    EXPECT_EQ(lookIn, language.lookIn);
    EXPECT_EQ(fileName, language.fileName);
    EXPECT_EQ(fileType, language.fileType);
    EXPECT_TRUE(filter.startsWith(language.filter)) << filter.toStdString();
  }
}

} // namespace
