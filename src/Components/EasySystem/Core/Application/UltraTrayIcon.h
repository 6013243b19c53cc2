#pragma once

// The program's icon in the desktop's notification area (QSystemTrayIcon underneath):
// an animated icon, a tip, notices, clicks routed to restoring the main window and to a
// popup menu, the main window hidden when it is minimised, and the end of the session.
//
// Clicks arrive as Qt reports them: a left click is a left press and release, a context
// click a right press and release, a double click a left double click; RestoreOn and
// PopupMenuOn say which of them restores the window and which opens the menu. The end of
// the session comes from the session manager (QGuiApplication::commitDataRequest) and
// from SIGTERM and SIGINT.
//
// With no notification area on the desktop the icon cannot be added: Enabled turns False,
// minimising leaves the window on the taskbar, and restoring still works.

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSessionManager;
class QSystemTrayIcon;
class QTimer;
class QWidget;

enum TUltraTrayIconClicks {
  ticNone,
  ticLeftClick,
  ticLeftDblClick,
  ticLeftClickUp,
  ticRightClick,
  ticRightDblClick,
  ticRightClickUp,
};

// What the desktop offers: a notification area, and notices in it.
struct TUltraTrayShell {
  bool Available = false;
  bool SupportsBalloons = false;
  // The desktop as Qt sees it.
  static TUltraTrayShell Current();
};

class TUltraTrayIcon : public QObject {
public:
  using TNotifyEvent = std::function<void(TUltraTrayIcon *sender)>;

  // Notice limits of the new shell; the old one has no notices and a 63-character tip.
  static constexpr int kMaxTipNew = 127;
  static constexpr int kMaxTipOld = 63;
  static constexpr int kMaxBalloonTitle = 63;
  static constexpr int kMaxBalloonText = 255;

  explicit TUltraTrayIcon(QObject *owner = nullptr,
                          std::optional<TUltraTrayShell> shell = std::nullopt);
  ~TUltraTrayIcon() override;

  // Adds the icon when Enabled, after the owner has set the properties (the icon is not
  // added by the constructor).
  void Loaded();

  bool GetAnimate() const;
  void SetAnimate(bool value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool HideOnMinimize = true;
  QString Hint() const { return hint_; }
  void SetHint(const QString &value);
  QMenu *PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu *menu) { popupMenu_ = menu; }
  QList<QIcon> Icons;
  int IconIndex() const { return iconIndex_; }
  void SetIconIndex(int value);
  int GetInterval() const;
  void SetInterval(int value);
  TUltraTrayIconClicks RestoreOn = ticLeftDblClick;
  TUltraTrayIconClicks PopupMenuOn = ticRightClickUp;

  // The window that stands for the application (minimised, hidden and restored); not owned.
  QWidget *MainWindow() const { return mainWindow_; }
  void SetMainWindow(QWidget *window);

  TNotifyEvent OnMinimizeApp, OnRestoreApp;
  TNotifyEvent OnEndSession;

  void AddOrRemoveIcon();
  void RemoveIcon();
  void UpdateIcon();
  // A notice: title up to 63 characters, text up to 255; IconKind 0 none, 1 information,
  // 2 warning, 3 error. Nothing when the desktop shows no notices.
  void ShowBalloonHint(const QString &title, const QString &text, int timeoutSeconds, int iconKind);
  void HideBalloonHint();
  void ShowPopup();
  // Hides the shown main window when Enabled and HideOnMinimize, else minimises it (it stays
  // on the taskbar); a hidden main window stays as it is. Then OnMinimizeApp.
  void MinimizeApp();
  void RestoreApp();
  // The notification area came back (its host restarted): an enabled icon is added again.
  void ShellRestarted();
  // The session ends: fires OnEndSession and removes the icon.
  void EndSession();

  // What is shown now, as the desktop got it.
  bool IconVisible() const;
  QIcon ShownIcon() const { return shownIcon_; }
  QString BalloonTitle() const { return balloonTitle_; }
  QString BalloonText() const { return balloonText_; }
  bool PopupShowing() const { return popupShowing_; }
  const TUltraTrayShell &Shell() const { return shell_; }
  QSystemTrayIcon *SystemIcon() const { return icon_.get(); }

protected:
  void DoEndSession();
  void DoLButtonDown();
  void DoLButtonUp();
  void DoLButtonDblClick();
  void DoRButtonDown();
  void DoRButtonUp();
  void DoRButtonDblClick();
  void DoMinimizeApp();
  void DoRestoreApp();

  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void Click(TUltraTrayIconClicks kind);
  void Fire(const TNotifyEvent &event);
  void AnimateTimer();
  void AppMinimize();
  void AppRestore();
  void CommitData(QSessionManager &manager);

  TUltraTrayShell shell_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QTimer> timer_;
  QIcon shownIcon_;
  QString hint_;
  QString balloonTitle_, balloonText_;
  QPointer<QMenu> popupMenu_;
  QPointer<QWidget> mainWindow_;
  int iconIndex_ = 0;
  bool enabled_ = false;
  bool inMinimize_ = false;
  bool inRestore_ = false;
  bool popupShowing_ = false;
  bool reAdding_ = false;
};
