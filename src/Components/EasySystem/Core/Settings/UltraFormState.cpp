/*
 * Moves a window's placement between the public fields, the window and one section of a settings
 * store. ReadFromForm and ApplyToForm copy between the window and the fields, and SaveState and
 * RestoreState copy between the fields and the store, with IsSaved telling whether the section was
 * ever written. When hooked as an event filter on its parent window, a show the program starts
 * restores and applies the placement, and a close reads and saves it.
 */
#include "Components/EasySystem/Core/Settings/UltraFormState.h"

#include <QEvent>
#include <QWidget>

TUltraFormState::TUltraFormState(QObject *Owner) : QObject(Owner) {}

TUltraFormState::~TUltraFormState() {
  UnhookOwnerEvents();
}

void TUltraFormState::SetRegIniFile(TUltraRegIniFile *Store) {
  FRegIniFile = Store;
}

QWidget *TUltraFormState::OwnerForm() const {
  // Only a top-level widget parent counts; any other owner gives null, so hooking and the show and
  // close handling then do nothing.
  auto *widget = qobject_cast<QWidget *>(parent());
  return widget && widget->isWindow() ? widget : nullptr;
}

QString TUltraFormState::SectionName() const {
  if (!FSection.isEmpty())
    return FSection;
  if (const QWidget *form = OwnerForm()) {
    const QString name = form->objectName();
    // A window named "MainForm" gives "MainFormFormState"; an unnamed QDialog gives
    // "QDialogFormState".
    return (name.isEmpty() ? QString::fromLatin1(form->metaObject()->className()) : name) +
           QStringLiteral("FormState");
  }
  return QStringLiteral("FormState");
}

void TUltraFormState::SaveState() {
  TUltraRegIniFile *store = FRegIniFile.data();
  if (!store)
    return;
  const QString section = SectionName();
  store->BeginUpdate(); // one write of the file for the six keys
  store->WriteInteger(section, QStringLiteral("WindowState"), WindowState);
  store->WriteInteger(section, QStringLiteral("Left"), Left);
  store->WriteInteger(section, QStringLiteral("Top"), Top);
  store->WriteInteger(section, QStringLiteral("Width"), Width);
  store->WriteInteger(section, QStringLiteral("Height"), Height);
  store->WriteBool(section, QStringLiteral("Saved"), true);
  store->EndUpdate();
}

void TUltraFormState::RestoreState() {
  TUltraRegIniFile *store = FRegIniFile.data();
  if (!store)
    return;
  const QString section = SectionName();
  const qint32 state = store->ReadInteger(section, QStringLiteral("WindowState"), 0);
  // Any other stored number, such as 7 from a damaged file, becomes normal.
  WindowState = state == wsMinimized ? wsMinimized : state == wsMaximized ? wsMaximized : wsNormal;
  // The current fields are the defaults, so a missing key leaves its field unchanged.
  Left = store->ReadInteger(section, QStringLiteral("Left"), Left);
  Top = store->ReadInteger(section, QStringLiteral("Top"), Top);
  Width = store->ReadInteger(section, QStringLiteral("Width"), Width);
  Height = store->ReadInteger(section, QStringLiteral("Height"), Height);
}

bool TUltraFormState::IsSaved() {
  TUltraRegIniFile *store = FRegIniFile.data();
  return store && store->ReadBool(SectionName(), QStringLiteral("Saved"), false);
}

void TUltraFormState::HookOwnerEvents() {
  QWidget *form = OwnerForm();
  if (!form || FHooked)
    return;
  form->installEventFilter(this);
  FHooked = true;
}

void TUltraFormState::UnhookOwnerEvents() {
  if (!FHooked)
    return;
  if (QWidget *form = OwnerForm())
    form->removeEventFilter(this);
  FHooked = false;
}

bool TUltraFormState::eventFilter(QObject *Watched, QEvent *Event) {

  // The window's own handlers run after ours, as the kept handlers did.
  if (FHooked && Watched == parent()) {
    // Shows the window system reports on its own are skipped, so they do not apply the placement
    // again.
    if (Event->type() == QEvent::Show && !Event->spontaneous())
      DoShow();
    else if (Event->type() == QEvent::Close)
      DoClose();
  }
  return QObject::eventFilter(Watched, Event);
}

void TUltraFormState::DoShow() {
  RestoreState();
  // A section that was never saved leaves a first-shown window as it is.
  if (IsSaved())
    ApplyToForm(OwnerForm());
}

void TUltraFormState::DoClose() {
  ReadFromForm(OwnerForm());
  SaveState();
}

void TUltraFormState::SaveBounds(const QWidget *Form) {
  // A maximised window with Width 800 and Height 600 already held keeps them, and only SaveState
  // runs. With Width 0 it records the maximised bounds instead.
  const bool keepSize = Form->isMaximized() && Width > 0 && Height > 0;
  if (!keepSize) {
    Left = Form->x();
    Top = Form->y();
    Width = Form->width();
    Height = Form->height();
  }
  SaveState();
}

void TUltraFormState::ReadFromForm(const QWidget *Form) {
  if (!Form)
    return;
  const Qt::WindowStates states = Form->windowState();
  WindowState = states & Qt::WindowMinimized   ? wsMinimized
                : states & Qt::WindowMaximized ? wsMaximized
                                               : wsNormal;
  QRect bounds = Form->geometry();
  // The bounds from before maximising or minimising, when the window has them.
  if (WindowState != wsNormal && Form->normalGeometry().isValid())
    bounds = Form->normalGeometry();
  Left = bounds.left();
  Top = bounds.top();
  Width = bounds.width();
  Height = bounds.height();
}

void TUltraFormState::ApplyToForm(QWidget *Form) const {
  if (!Form)
    return;
  // A zero size, as in fresh fields, only sets the state.
  if (Width > 0 && Height > 0)
    Form->setGeometry(Left, Top, Width, Height);
  // Other flags such as full screen are kept; only minimised and maximised are replaced.
  Qt::WindowStates states = Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
  if (WindowState == wsMaximized)
    states |= Qt::WindowMaximized;
  else if (WindowState == wsMinimized)
    states |= Qt::WindowMinimized;
  Form->setWindowState(states);
}
