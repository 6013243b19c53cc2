/*
 * Keeps the application title in step with the frame's caption, at start and after each language
 * change. It registers a message target so a later copy of the program can bring it to the front,
 * and on close it marks the program as terminating before quitting.
 */
#include "shell/ZydPlayerFrame.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/Messages.h"

#include <QApplication>
#include <QCloseEvent>

TfmZydPlayerFrame::TfmZydPlayerFrame(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fmZydPlayer"));
  resize(800, 600);
  lang_ = new TUltraTextStore(QStringLiteral("fmZydPlayer"),
                              fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr, this);
  // The store fires this after a language switch, so ApplicationTitle follows the new caption.
  lang_->OnChangeLanguage = [this](TUltraTextStore *) { UpdateTitle(); };
  lang_->SetRoot(this);
  UpdateTitle();

  target_ = std::make_unique<Platform::MessageTarget>([this](Platform::Message &message) {
    if (message.Msg == ProgramReShowWindowMsg)
      ReShowWindow();
  });
  // The global resource form's ReShowTarget is how the "ProgramReShowWindow" message finds this
  // window.
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->ReShowTarget = target_->Id();
}

TfmZydPlayerFrame::~TfmZydPlayerFrame() {
  // Cleared only while the id is still this frame's, so a target set by another window stays.
  if (fmUltraGlobalRes && fmUltraGlobalRes->ReShowTarget == target_->Id())
    fmUltraGlobalRes->ReShowTarget = 0;
}

void TfmZydPlayerFrame::UpdateTitle() {
  ApplicationTitle = windowTitle();
}

void TfmZydPlayerFrame::ReShowWindow() {
  showNormal();
  raise();
  activateWindow();
}

void TfmZydPlayerFrame::closeEvent(QCloseEvent *event) {
  // Marked terminating before quit() so code running while the loop winds down can tell.
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->SetTerminating(true);
  event->accept();
  QCoreApplication::quit();
}
