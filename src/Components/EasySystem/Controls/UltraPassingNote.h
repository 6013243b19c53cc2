#pragma once

// A passing note inside a window, where the notifier shows its notices when no tray balloon
// can show (TUltraNotifier::SetNoteHost; the main window is the host). A child of the host,
// at its bottom right corner above its other children, in the colours of a tool tip: the
// icon of the newest notice's kind, each notice's title in bold with its text word-wrapped
// below, the newest last, at most kMaxNotices (an older one goes), and a close button. It
// takes neither the focus nor the activation and holds up nothing; a click on it or its
// close button hides it, and it hides by itself once the time of its newest notice is over
// (HideTimer, started anew with each notice).
//
// While the host is hidden or minimised the note shows beside its stand-in (SetStandIn: the
// window that stays on the screen meanwhile, the main window's mini player), when that is
// shown: a small window of its own, right-aligned just below it (above it where the screen
// ends below), which lies over other windows, is not managed by the window manager and
// follows the stand-in's moves. It was seen there: it goes when the stand-in hides or the
// host shows again. With neither shown a notice waits: the note shows when the host or the
// stand-in does, and its time starts then.
//
// UI thread only.

#include "Components/EasySystem/Controls/UltraNotifier.h"

#include <QFrame>
#include <QList>
#include <QPointer>

class QLabel;
class QTimer;
class QToolButton;

class TUltraPassingNote : public QFrame {
public:
  static constexpr int kMaxNotices = 3;
  static constexpr int kWidth = 360;
  static constexpr int kMargin = 12;
  // The gap between the stand-in and the note beside it.
  static constexpr int kStandInGap = 4;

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
  // The window seen while the host is away (none: notices wait for the host); not owned,
  // let go when it is destroyed.
  void SetStandIn(QWidget *window);
  QWidget *StandIn() const { return standIn_; }
  // Whether the note is a window of its own beside the stand-in rather than in the host.
  bool Beside() const { return isWindow(); }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  bool HostShown() const;
  bool StandInShown() const;
  // Shows the note in the host when it shows, else beside the stand-in; its time starts.
  void ShowNow();
  void Place();

  QWidget *host_;
  QPointer<QWidget> standIn_;
  QLabel *icon_, *text_;
  QToolButton *close_;
  QTimer *timer_;
  QList<TUltraNotice> notices_;
};
