#pragma once

// Keeps a modal dialog of the program in front of the program's stay-on-top windows (the
// search window, the mini player, the scan strip). The window manager stacks a window that
// asked to stay on top over every ordinary one, a modal dialog included, which would then
// lie under it with its buttons out of reach. While a modal dialog shows, those windows
// stand back: the window manager is told they no longer stay on top, before the dialog is
// mapped, so the dialog lies over them. When the last modal dialog has gone they stay on
// top again. Only the native windows' state changes: the widgets keep their flags and are
// neither hidden nor shown again.
//
// One object watches the whole application (it installs itself as an event filter on it);
// its owner makes it once. UI thread only.

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class TUltraModalFront : public QObject {
public:
  explicit TUltraModalFront(QObject *owner = nullptr);
  // Puts every window that stands back on top again.
  ~TUltraModalFront() override;

  // The windows that stand back now, for a modal dialog that shows.
  QList<QWidget *> StandingBack() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ModalShown(QWidget *dialog);
  void ModalGone(QWidget *dialog);
  void ModalFreed();
  void StandUp();

  QList<QPointer<QWidget>> modals_;
  QList<QPointer<QWidget>> back_;
};
