#include "Components/EasySystem/Controls/DialogService.h"

#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QApplication>
#include <QFontMetrics>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace {

TDialogService *current = nullptr;

// The buttons in the order a box shows them, with their answers.
struct TButtonRow {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Standard;
  int Result;
};
const TButtonRow kButtons[] = {{mbYes, QMessageBox::Yes, mrYes},
                               {mbNo, QMessageBox::No, mrNo},
                               {mbOK, QMessageBox::Ok, mrOk},
                               {mbCancel, QMessageBox::Cancel, mrCancel}};

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::mtWarning:
    return QMessageBox::Warning;
  case TMsgDlgType::mtError:
    return QMessageBox::Critical;
  case TMsgDlgType::mtInformation:
    return QMessageBox::Information;
  case TMsgDlgType::mtConfirmation:
    return QMessageBox::Question;
  case TMsgDlgType::mtCustom:
    break;
  }
  return QMessageBox::NoIcon;
}

// Takes Esc from a message box before Qt does (Qt would press a button of its own choice).
class TEscapeCatcher : public QObject {
public:
  explicit TEscapeCatcher(QDialog *box) : box_(box) { box->installEventFilter(this); }
  bool escaped = false;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
      escaped = true;
      box_->reject();
      return true;
    }
    return false;
  }

private:
  QDialog *box_;
};

// Puts a dialog on the active window, in the skin's dialog section.
void Prepare(QWidget &dialog, const QString &caption) {
  dialog.setWindowTitle(TDialogService::CaptionOr(caption));
  dialog.setWindowModality(Qt::ApplicationModal);
  TSkinManager::SetSkinSection(&dialog, QStringLiteral("DIALOG"));
}

// A non-native file dialog whose name filters ignore letter case (the formats' filters are
// upper case), open at Folder or, while Folder is not made yet, at its nearest existing
// parent (Qt would fall back to the process's working folder). None: where the last file
// dialog was left, which Qt keeps (in its saved state across runs); with nothing kept Qt
// opens in the process's working folder, which the user never chose (under `make run`, the
// checkout), and the dialog opens in the user's music folder instead.
void PrepareFileDialog(QFileDialog &dialog, const QString &caption, const QString &folder) {
  Prepare(dialog, caption);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  QString start = folder;
  if (start.isEmpty()) {
    if (QDir::cleanPath(dialog.directory().absolutePath()) != QDir::cleanPath(QDir::currentPath()))
      return;
    start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (start.isEmpty())
      start = QDir::homePath();
  }
  start = QDir::cleanPath(QDir(start).absolutePath());
  while (!QFileInfo(start).isDir() && !QDir(start).isRoot())
    start = QFileInfo(start).path();
  dialog.setDirectory(start);
}

} // namespace

TDialogService &TDialogService::Instance() {
  static TDialogService qtForms;
  return current ? *current : qtForms;
}

TDialogService *TDialogService::SetInstance(TDialogService *service) {
  TDialogService *previous = current;
  current = service;
  return previous;
}

int TDialogService::EscapeResult(TMsgDlgButtons buttons) {
  if (buttons & mbCancel)
    return mrCancel;
  if (buttons & mbNo)
    return mrNo;
  return mrOk;
}

QString TDialogService::CaptionOr(const QString &caption) {
  return caption.isEmpty() ? ApplicationTitle : caption;
}

int TDialogService::CaptionWidth(const QString &caption) {
  // Window managers draw titles in bold; the frame's icon and buttons take about 150 px.
  constexpr int kTitleBarButtons = 150;
  QFont bold = QApplication::font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarButtons;
}

int TDialogService::MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) {
  if (!buttons)
    buttons = mbOK;
  QMessageBox box(QApplication::activeWindow());
  Prepare(box, {});
  box.setIcon(IconOf(type));
  // A message may name a song or a file: it shows as it stands, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  for (const TButtonRow &row : kButtons)
    if (buttons & row.Button)
      box.addButton(row.Standard);
  const TEscapeCatcher escape(&box);
  box.exec();
  if (!escape.escaped)
    for (const TButtonRow &row : kButtons)
      if (box.clickedButton() && box.standardButton(box.clickedButton()) == row.Standard)
        return row.Result;
  return EscapeResult(buttons);
}

bool TDialogService::InputQuery(const QString &caption, const QString &prompt, QString &value) {
  QInputDialog dialog(QApplication::activeWindow());
  Prepare(dialog, caption);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(prompt);
  dialog.setTextValue(value);
  // The box's layout sets its width from its controls: the text line takes the width.
  if (auto *edit = dialog.findChild<QLineEdit *>()) {
    const QMargins margins = dialog.layout() ? dialog.layout()->contentsMargins() : QMargins();
    edit->setMinimumWidth(CaptionWidth(dialog.windowTitle()) - margins.left() - margins.right());
  }
  if (dialog.exec() != QDialog::Accepted)
    return false;
  value = dialog.textValue();
  return true;
}

QStringList TDialogService::OpenFiles(const TOpenFilesOptions &options) {
  QFileDialog dialog(QApplication::activeWindow());
  PrepareFileDialog(dialog, options.Title, options.InitialDir);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(!options.MustExist    ? QFileDialog::AnyFile
                     : options.MultiSelect ? QFileDialog::ExistingFiles
                                           : QFileDialog::ExistingFile);
  if (!options.Filter.isEmpty())
    dialog.setNameFilter(options.Filter);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString TDialogService::SelectFolder(const QString &title, const QString &startFolder) {
  QFileDialog dialog(QApplication::activeWindow());
  PrepareFileDialog(dialog, title, startFolder);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}
