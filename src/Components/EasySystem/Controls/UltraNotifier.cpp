/*
 * Routes each notice to a single place: OnNotice sees it first, then it goes to a tray balloon
 * when the icon's shell supports balloons, else to a modal message box when MustRead is set, else
 * to the host's passing note, else nowhere. The icon and the note are held by QPointer, so a
 * destroyed icon or host simply stops receiving notices.
 */
#include "Components/EasySystem/Controls/UltraNotifier.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraPassingNote.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QMenu>

TUltraNotifier::TUltraNotifier(QObject *owner) : QObject(owner) {}

TUltraNotifier::~TUltraNotifier() = default;

TUltraTrayIcon *TUltraNotifier::TrayIcon() const {
  return trayIcon_;
}

void TUltraNotifier::SetTrayIcon(TUltraTrayIcon *icon) {
  trayIcon_ = icon;
}

void TUltraNotifier::SetNoteHost(QWidget *window) {
  // Setting the same host again keeps the note already made there; any other host, or none, frees
  // the old note first.
  if (note_ && note_->parentWidget() == window)
    return;
  delete note_.data();
  note_ = window ? new TUltraPassingNote(window) : nullptr;
}

TUltraPassingNote *TUltraNotifier::PassingNote() const {
  return note_;
}

bool TUltraNotifier::BalloonsShown() const {
  return trayIcon_ && trayIcon_->Shell().SupportsBalloons;
}

void TUltraNotifier::ShowNotice(const TUltraNotice &notice) {
  if (OnNotice)
    OnNotice(this, notice);
  if (BalloonsShown()) {
    trayIcon_->ShowBalloonHint(notice.Title, notice.Text, notice.TimeoutSeconds, notice.IconKind);
  } else if (notice.MustRead) {
    // ikNone and ikInformation both give an information box.
    const TMsgDlgType type = notice.IconKind == TUltraNotice::ikError     ? TMsgDlgType::mtError
                             : notice.IconKind == TUltraNotice::ikWarning ? TMsgDlgType::mtWarning
                                                                          : TMsgDlgType::mtInformation;
    TDialogService::Instance().MessageDlg(notice.Text, type, mbOK);
  } else if (note_) {
    note_->Add(notice);
  }
}

void TUltraNotifier::ShowTrayNotice(const QString &text) {
  // MustRead stays false, so where no balloon can show this notice becomes a passing note, never a
  // message box.
  ShowNotice({ApplicationTitle, text, TUltraNotice::ikInformation, kNoticeSeconds});
}
