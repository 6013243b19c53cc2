/*
 * Builds the ask-again dialog in code and runs one question through it. Ask makes the dialog, and
 * Prepare sets the caption, the prompt, the buttons to show and the check box. exec then waits for
 * an answer, and Finish reads the box back. done records that an answer came, so closeEvent can
 * tell a button or Esc apart from the window simply being closed, which answers mrCancel.
 */
#include "shell/dialogs/AskProblem.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraFonts.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "shell/common/GlobalResource.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kButtonTop = 114;
constexpr int kButtonHeight = 24;

} // namespace

TfmAskProblem::TfmAskProblem(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmAskProblem"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);
  const QFont font = UltraFonts::FontOf(QStringLiteral("Tahoma"), UltraFonts::PointsToPixels(9));
  setFont(font);

  lbPrompt = new QLabel(this);
  lbPrompt->setObjectName(QStringLiteral("lbPrompt"));
  lbPrompt->setTextFormat(Qt::PlainText); // a title, a name or an address, as it stands
  lbPrompt->setGeometry(16, 8, kClientWidth - 32, 68);
  lbPrompt->setWordWrap(true);
  lbPrompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lbPrompt->setFont(UltraFonts::FontOf(QStringLiteral("Tahoma"), 13));

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 80, kClientWidth - 16, 2);

  cbDonotAskNext = new QCheckBox(this);
  cbDonotAskNext->setObjectName(QStringLiteral("cbDonotAskNext"));
  cbDonotAskNext->setGeometry(16, 88, kClientWidth - 32, 20);

  btnYes = new QPushButton(this);
  btnYes->setObjectName(QStringLiteral("btnYes"));
  btnYes->setDefault(true);
  // Each button ends the dialog through done, so answered_ is set before the result is returned.
  connect(btnYes, &QPushButton::clicked, this, [this] { done(mrYes); });
  btnNo = new QPushButton(this);
  btnNo->setObjectName(QStringLiteral("btnNo"));
  connect(btnNo, &QPushButton::clicked, this, [this] { done(mrNo); });

  lang_ = UltraNewTextStore(QStringLiteral("fmAskProblem"), this, this);
}

void TfmAskProblem::Prepare(const QString &text, bool askAgain, unsigned buttons) {
  setWindowTitle(ApplicationTitle);
  lbPrompt->setText(text);
  // The prompt is also offered as a tooltip, passed through PlainHint first.
  lbPrompt->setToolTip(TUltraGraphicUtils::PlainHint(text));

  // Both buttons are hidden first, so one left out of Buttons stays hidden even when the dialog is
  // prepared again.
  btnYes->hide();
  btnNo->hide();
  QList<QPushButton *> shown;
  if (buttons & abYes)
    shown << btnYes;
  if (buttons & abNo)
    shown << btnNo;
  // The shown buttons are centred as a group: two give (508 - 2 * 104) / 2 = 150, putting Yes at
  // 150 and No at 254. One alone starts at 202.
  int left = (width() - int(shown.size()) * kButtonStep) / 2;
  for (QPushButton *button : shown) {
    button->setGeometry(left, kButtonTop, kButtonWidth, kButtonHeight);
    button->show();
    left += kButtonStep;
  }
  // A ticked box means "do not ask", so an incoming AskAgain of true shows the box unticked.
  cbDonotAskNext->setChecked(!askAgain);
  // Reset for each question, so a close after an earlier answer is not mistaken for a new one.
  answered_ = false;

  // Centred on the screen.
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool TfmAskProblem::Finish() {
  const bool askAgain = !cbDonotAskNext->isChecked();
  // The notice appears only when the box ends up ticked and a global resource exists to show it.
  if (!askAgain && fmGlobalResource)
    fmGlobalResource->Notifier()->ShowTrayNotice(lang_->GetText(QStringLiteral("PromptAskNextChanged")));
  return askAgain;
}

int TfmAskProblem::Ask(const QString &text, bool &askAgain, unsigned buttons) {
  TfmAskProblem dialog;
  dialog.Prepare(text, askAgain, buttons);
  // exec runs before AskAgain is updated, so the caller's value changes only after the answer.
  const int result = dialog.exec();
  askAgain = dialog.Finish();
  return result;
}

void TfmAskProblem::done(int result) {
  answered_ = true;
  QDialog::done(result);
}

// Esc ends through done as well, answering No, not QDialog's own rejected code.
void TfmAskProblem::reject() {
  done(mrNo);
}

void TfmAskProblem::closeEvent(QCloseEvent *event) {
  // Only an unanswered dialog that is still visible answers mrCancel, so a close that follows a
  // button's done keeps that button's result.
  if (!answered_ && isVisible())
    done(mrCancel);
  event->accept();
}
