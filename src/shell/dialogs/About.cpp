/*
 * Builds the fixed-size about box in code. Its three labels come from the language table, the
 * application title and the running program's version block. FillLabels fills them before each
 * showing and again whenever the language changes. A left click released inside the home-page
 * label sends that label's text to the desktop launcher.
 */
#include "shell/dialogs/About.h"

#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraFileVersion.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

TfmAbout::TfmAbout(QWidget *parent)
    : QDialog(parent), ProgramFile(QCoreApplication::applicationFilePath()) {
  setObjectName(QStringLiteral("fmAbout"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  setAutoFillBackground(true);
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(silver);
  // Every label is 300 wide and centred: (388 - 300) / 2 puts its left edge at 44.
  const auto label = [this](const char *name, int top) {
    auto *text = new QLabel(this);
    text->setObjectName(QLatin1String(name));
    text->setGeometry((kClientWidth - 300) / 2, top, 300, 24);
    text->setAlignment(Qt::AlignCenter);
    return text;
  };
  lbProgramName = label("lbProgramName", 24);
  QFont bold = lbProgramName->font();
  bold.setBold(true);
  bold.setPixelSize(16);
  lbProgramName->setFont(bold);
  lbVersion = label("lbVersion", 68);
  lbUrl = label("lbUrl", 104);
  QFont link = lbUrl->font();
  link.setUnderline(true);
  lbUrl->setFont(link);
  lbUrl->setCursor(Qt::PointingHandCursor);
  QPalette blue = lbUrl->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  lbUrl->setPalette(blue);
  // A QLabel has no click signal, so the dialog watches the label's mouse events through
  // eventFilter.
  lbUrl->installEventFilter(this);
  btnOk = new QPushButton(this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  // The OK button is centred the same way: (388 - 80) / 2 = 154.
  btnOk->setGeometry((kClientWidth - 80) / 2, 156, 80, 26);
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  lang_ = UltraNewTextStore(QStringLiteral("fmAbout"), this, this);
  // A language change refills every label, the caption included, so the texts follow the new
  // table.
  lang_->OnChangeLanguage = [this](TUltraTextStore *) { FillLabels(); };
}

void TfmAbout::FillLabels() {
  setWindowTitle(lang_->GetText(QStringLiteral("TfmAbout")));
  lbProgramName->setText(ApplicationTitle);
  // The version block of the running program's own file.
  TUltraVersion version;
  version.SetFileName(ProgramFile);
  // The version title is read from the file each time the labels are filled, not kept.
  lbVersion->setText(version.GetVersionTitle());
  lbUrl->setText(lang_->GetText(QStringLiteral("HomeUrl")));
}

void TfmAbout::ShowAbout() {
  FillLabels();
  exec();
}

void TfmAbout::lbUrlClick() {
  // No address ships; with none set in the language's table the link opens nothing.
  if (!lbUrl->text().isEmpty())
    UltraOpenUrlOrSay(lbUrl->text());
}

bool TfmAbout::eventFilter(QObject *watched, QEvent *event) {
  // The click counts only on a left-button release inside the label, so pressing on it and
  // dragging away opens nothing.
  if (watched == lbUrl && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
      lbUrl->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
    lbUrlClick();
    // The click is consumed here and goes no further.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
