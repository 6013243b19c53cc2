#pragma once

// The program's tray notices. Every window shows its notices through the one notifier of
// the global resources, which hands them to the main window's tray icon
// (TUltraTrayIcon::ShowBalloonHint). Where no balloon can show (before the main window has
// given it a tray icon, or on a desktop without a notification area or its notices), a
// notice a user must read (MustRead: why a command did nothing, or something else than was
// asked) is shown in a message box of the dialog service instead, modal to the active
// window: ShowNotice returns once it is answered. Any other notice then shows as a passing
// note in the note host the main window set (TUltraPassingNote, UltraPassingNote.h), which
// holds up nothing, or beside the note's stand-in (the mini player) while the host is
// hidden; with no host it goes nowhere. OnNotice still sees every notice, which is
// where tests record them (the offscreen platform has no tray).
//
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TUltraPassingNote;
class TUltraTrayIcon;
class QWidget;

// One notice as it was asked for; the icon kinds are TUltraTrayIcon's.
struct TUltraNotice {
  enum { ikNone = 0, ikInformation = 1, ikWarning = 2, ikError = 3 };
  QString Title;
  QString Text;
  int IconKind = ikInformation;
  int TimeoutSeconds = 10;
  // Shown in a message box (its text, with the icon kind's type) where no balloon can show.
  bool MustRead = false;
  bool operator==(const TUltraNotice &) const = default;
};

class TUltraNotifier : public QObject {
public:
  // The time of the program's standard notice.
  static constexpr int kNoticeSeconds = 10;

  explicit TUltraNotifier(QObject *owner = nullptr);
  ~TUltraNotifier() override;

  // The main window's tray icon; not owned, let go when it is destroyed.
  TUltraTrayIcon *TrayIcon() const;
  void SetTrayIcon(TUltraTrayIcon *icon);
  // The window the passing notes show in (none: they go nowhere); a note of its own is made
  // in it, owned by it and let go when it is destroyed.
  void SetNoteHost(QWidget *window);
  TUltraPassingNote *PassingNote() const;

  void ShowNotice(const TUltraNotice &notice);
  // Whether a balloon at the tray icon can show now.
  bool BalloonsShown() const;
  // The standard notice: the application title, the information icon, 10 seconds.
  void ShowTrayNotice(const QString &text);

  // Kept for one answerer, the tests' notice recorder: the program itself never sets it.
  std::function<void(TUltraNotifier *sender, const TUltraNotice &notice)> OnNotice;

private:
  QPointer<TUltraTrayIcon> trayIcon_;
  QPointer<TUltraPassingNote> note_;
};
