/*
 * Shows a modal dialog of tips: a coloured header, a paint box whose tips-show layer draws the
 * current tip, a show-at-startup check box, a Next button and a close button. The dialog owns the
 * tips data. LoadTips picks its file and loads it, and the layer draws from it. Next moves the
 * data on by one tip and invalidates the layer. ShowTips is the entry point: it takes the startup
 * flag in, advances to a tip, runs the dialog and hands the flag back.
 */
#include "shell/dialogs/Tips.h"

#include "Components/EasySystem/Controls/UltraTipsShow.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Controls/UltraWizardHeader.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Graphic32/PaintBox32.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kHeaderHeight = 65;
// The tips area sits directly under the 65-pixel header, so the check box and buttons start 300
// pixels down.
constexpr int kTipsHeight = 235;

} // namespace

TfmTips::TfmTips(QWidget *parent, const QString &tipsFile)
    : QDialog(parent), tipsFile_(tipsFile), tipsData_(std::make_unique<TUltraTipsData>()) {
  setObjectName(QStringLiteral("fmTips"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);

  wizHeader = new TUltraWizardHeader(this);
  wizHeader->setObjectName(QStringLiteral("wizHeader"));
  wizHeader->setGeometry(0, 0, kClientWidth, kHeaderHeight);
  QFont caption = wizHeader->CaptionFont();
  caption.setBold(true);
  caption.setPixelSize(21);
  wizHeader->SetCaptionFont(caption);
  wizHeader->Gradient().SetActive(false);
  wizHeader->SetColor(QColor(128, 128, 255));
  QPalette white = wizHeader->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  wizHeader->setPalette(white);
  wizHeader->SetComments({QString()});

  imgTips = new TImage32(this);
  imgTips->setObjectName(QStringLiteral("imgTips"));
  imgTips->setGeometry(0, kHeaderHeight, kClientWidth, kTipsHeight);
  // The colour is packed as 232, 232 and 255 from the low byte up.
  imgTips->SetColor(TColor(232 | 232 << 8 | 255 << 16));

  cbShowWhenStartup = new QCheckBox(this);
  cbShowWhenStartup->setObjectName(QStringLiteral("cbShowWhenStartup"));
  cbShowWhenStartup->setGeometry(16, kHeaderHeight + kTipsHeight + 20, 300, 22);
  btnNext = new QPushButton(this);
  btnNext->setObjectName(QStringLiteral("btnNext"));
  btnNext->setGeometry(kClientWidth - 200, kHeaderHeight + kTipsHeight + 18, 88, 26);
  btnNext->setDefault(true);
  connect(btnNext, &QPushButton::clicked, this, &TfmTips::btnNextClick);
  sButton1 = new QPushButton(this);
  sButton1->setObjectName(QStringLiteral("sButton1"));
  sButton1->setGeometry(kClientWidth - 104, kHeaderHeight + kTipsHeight + 18, 88, 26);
  // Closing only rejects the dialog; ShowTips still reads the check box afterwards.
  connect(sButton1, &QPushButton::clicked, this, &QDialog::reject);

  // The texts and the tips' data, then the view on the paint box, which lays it out again when
  // it is resized.
  lang_ = UltraNewTextStore(QStringLiteral("fmTips"), this);
  // Whenever the store's texts apply, the captions are set and the tips are loaded again. This is
  // how the tips file, which is itself a language text, follows the language.
  UltraBindTexts(lang_, this, [this] {
    ApplyTexts();
    LoadTips();
  });
  tipsView_ = imgTips->CreateLayer<TUltraTipsShow>();
  tipsView_->SizeAutoAdjusted = true;
  tipsView_->SetTipsData(tipsData_.get());
  // The layer lays itself out again at every resize of the paint box, and once now for its first
  // size.
  imgTips->OnResize = [this](TCustomPaintBox32 *) {
    tipsView_->AutoAdjustSize();
  };
  tipsView_->AutoAdjustSize();
}

TfmTips::~TfmTips() = default;

void TfmTips::LoadTips() {
  // A file given to the constructor wins. Otherwise the language text names a file under
  // ProgramPath, with backslashes turned into slashes, so "Tips\en.ini" becomes ProgramPath +
  // "Tips/en.ini".
  const QString file = lang_->GetText(QStringLiteral("TipsIniFile"));
  tipsData_->FileName = !tipsFile_.isEmpty()
                            ? tipsFile_
                            : ProgramPath + QString(file).replace(QLatin1Char('\\'), QLatin1Char('/'));
  tipsData_->LoadTips();
  // The check covers a load made before the layer is created in the constructor.
  if (tipsView_)
    tipsView_->Invalidate();
}

void TfmTips::ApplyTexts() {
  setWindowTitle(lang_->GetText(QStringLiteral("TfmTips")));
  wizHeader->SetCaptions({lang_->GetText(QStringLiteral("HeaderCaption"))});
}

void TfmTips::btnNextClick() {
  tipsData_->NextTip();
  tipsView_->Invalidate();
}

void TfmTips::ShowTips(bool &showAtStartup) {
  cbShowWhenStartup->setChecked(showAtStartup);
  // The tip shown first is the one after the data's current tip, so each showing moves on by one.
  btnNextClick();
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  exec();
  // The flag is written back however the dialog was closed, Esc included.
  showAtStartup = cbShowWhenStartup->isChecked();
}
