#include "Components/EasySystem/Controls/UltraNotifier.h"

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

void TUltraNotifier::ShowNotice(const TUltraNotice &notice) {
  if (OnNotice)
    OnNotice(this, notice);
  if (trayIcon_)
    trayIcon_->ShowBalloonHint(notice.Title, notice.Text, notice.TimeoutSeconds, notice.IconKind);
}

void TUltraNotifier::ShowTrayNotice(const QString &text) {
  ShowNotice({ApplicationTitle, text, TUltraNotice::ikInformation, kNoticeSeconds});
}
