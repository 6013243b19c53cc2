#include "Components/EasySystem/Controls/UltraModalFront.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

// A managed window of the program that asked to stay on top (no menu, tooltip or other
// popup, which the window manager does not stack).
bool StaysOnTop(const QWidget *window) {
  const Qt::WindowType type = window->windowType();
  return window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
         type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
         window->windowHandle();
}

void SetOnTop(QWindow *window, bool onTop) {
  window->setFlags(onTop ? window->flags() | Qt::WindowStaysOnTopHint
                         : window->flags() & ~Qt::WindowStaysOnTopHint);
}

} // namespace

TUltraModalFront::TUltraModalFront(QObject *owner) : QObject(owner) {
  qApp->installEventFilter(this);
}

TUltraModalFront::~TUltraModalFront() {
  qApp->removeEventFilter(this);
  StandUp();
}

QList<QWidget *> TUltraModalFront::StandingBack() const {
  QList<QWidget *> windows;
  for (const QPointer<QWidget> &window : back_)
    if (window)
      windows << window;
  return windows;
}

bool TUltraModalFront::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Show || type == QEvent::Hide) {
    auto *widget = qobject_cast<QWidget *>(watched);
    if (widget && widget->isWindow() && widget->isModal()) {
      if (type == QEvent::Show)
        ModalShown(widget);
      else
        ModalGone(widget);
    }
  }
  return QObject::eventFilter(watched, event);
}

// The show event comes before the dialog's window is mapped: the windows stand back first.
void TUltraModalFront::ModalShown(QWidget *dialog) {
  modals_.removeAll(nullptr);
  if (!modals_.contains(dialog))
    modals_ << dialog;
  // A dialog freed while it shows has gone too.
  connect(dialog, &QObject::destroyed, this, &TUltraModalFront::ModalFreed, Qt::UniqueConnection);
  for (QWidget *window : QApplication::topLevelWidgets()) {
    if (window == dialog || window->isModal() || back_.contains(window) || !StaysOnTop(window))
      continue;
    SetOnTop(window->windowHandle(), false);
    back_ << window;
  }
}

void TUltraModalFront::ModalGone(QWidget *dialog) {
  modals_.removeAll(dialog);
  modals_.removeAll(nullptr);
  if (modals_.isEmpty())
    StandUp();
}

void TUltraModalFront::ModalFreed() {
  ModalGone(nullptr);
}

void TUltraModalFront::StandUp() {
  for (const QPointer<QWidget> &window : back_)
    // A window that dropped the flag meanwhile keeps its own choice.
    if (window && window->windowHandle() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
      SetOnTop(window->windowHandle(), true);
  back_.clear();
}
