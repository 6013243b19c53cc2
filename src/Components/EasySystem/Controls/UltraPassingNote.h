#pragma once

// A passing note inside a window, where the notifier shows its notices when no tray balloon
// can show (TUltraNotifier::SetNoteHost; the main window is the host). A child of the host,
// at its bottom right corner above its other children, in the colours of a tool tip: the
// icon of the newest notice's kind, each notice's title in bold with its text word-wrapped
// below, the newest last, at most kMaxNotices (an older one goes), and a close button. It
// takes neither the focus nor the activation and holds up nothing; a click on it or its
// close button hides it, and it hides by itself once the time of its newest notice is over
// (HideTimer, started anew with each notice). A notice that comes while the host is hidden
// or minimised waits: the note shows when the host does, and its time starts then.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraNotifier.h"

#include <QFrame>
#include <QList>

class QLabel;
class QTimer;
class QToolButton;

class TUltraPassingNote : public QFrame {
public:
  static constexpr int kMaxNotices = 3;
  static constexpr int kWidth = 360;
  static constexpr int kMargin = 12;

  // A child of Host, hidden until the first notice.
  explicit TUltraPassingNote(QWidget *host);

  void Add(const TUltraNotice &notice);
  // The notices the note holds, oldest first; none once it hid.
  const QList<TUltraNotice> &Notices() const { return notices_; }
  // The shown texts: each notice's title and text, one a line.
  QString Text() const;
  QTimer *HideTimer() const { return timer_; }
  QToolButton *CloseButton() const { return close_; }
  // Hides the note and lets its notices go.
  void Dismiss();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool HostShown() const;
  void ShowNow();
  void Place();

  QWidget *host_;
  QLabel *icon_, *text_;
  QToolButton *close_;
  QTimer *timer_;
  QList<TUltraNotice> notices_;
};
