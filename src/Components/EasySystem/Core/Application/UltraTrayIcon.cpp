/*
 * Puts the program in the system tray and ties the tray to the main window and to the end of the
 * session. Each activation Qt reports becomes a down/up pair of Do* calls, and Click routes it to
 * RestoreApp or ShowPopup according to RestoreOn and PopupMenuOn. An event filter on the main
 * window notices when the user minimises or restores it and queues AppMinimize or AppRestore;
 * these hide the window to the tray or bring it back, guarded by inMinimize_ and inRestore_. The
 * end of a session arrives either from commitDataRequest or from SIGTERM/SIGINT through a
 * self-pipe shared by every live icon, and it runs OnEndSession and hides the icon.
 */
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"

#include "Components/EasySystem/Core/Text/UltraText.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT reach the icons through a self-pipe read on the UI thread. The handler
// is installed while at least one icon exists; with none the old dispositions are back.
// All of this is touched on the UI thread only, except the pipe's write end.
int termPipe[2] = {-1, -1};
// Dispositions in force before the first icon; put back when the last icon goes or when no handler
// takes a signal.
struct sigaction previousTerm;
struct sigaction previousInt;
QSocketNotifier *termNotifier = nullptr;
// Icons in creation order; DispatchTerminate walks this list.
QList<TUltraTrayIcon *> liveIcons;

// The handler only writes one byte. The pipe is non-blocking, so a full pipe drops the byte, and
// the bytes already queued still wake the reader.
void TermHandler(int) {
  char byte = 1;
  [[maybe_unused]] ssize_t written = ::write(termPipe[1], &byte, 1);
}

} // namespace

// Runs the end of the session for SIGTERM.
// Without an OnEndSession anywhere the signal ends the process as it would without us.
static void DispatchTerminate() {
  char buffer[16];
  // Draining every queued byte makes several signals arriving together cost one dispatch; the
  // non-blocking read ends the loop once the pipe is empty.
  while (::read(termPipe[0], buffer, sizeof(buffer)) > 0) {
  }
  bool handled = false;
  // A copy is walked, and membership is rechecked before every step, because OnEndSession may
  // destroy icons, this one included.
  const QList<TUltraTrayIcon *> icons = liveIcons;
  for (TUltraTrayIcon *icon : icons) {
    if (!liveIcons.contains(icon))
      continue;
    handled = handled || bool(icon->OnEndSession);
    if (liveIcons.contains(icon) && icon->OnEndSession)
      icon->OnEndSession(icon);
    if (liveIcons.contains(icon))
      icon->RemoveIcon();
  }
  // No live icon had an OnEndSession. The old dispositions come back and SIGTERM is raised, even
  // for SIGINT, so the process ends the way it would have without the tray.
  if (!handled) {
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::raise(SIGTERM);
  }
}

static void WatchTerminate(TUltraTrayIcon *icon) {
  liveIcons.append(icon);
  // Only the first icon creates the pipe and the handlers. If pipe2 fails the icon stays listed,
  // but no handler is installed.
  if (termNotifier || ::pipe2(termPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  termNotifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read);
  QObject::connect(termNotifier, &QSocketNotifier::activated, [] { DispatchTerminate(); });
  struct sigaction action = {};
  action.sa_handler = TermHandler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm);
  ::sigaction(SIGINT, &action, &previousInt);
}

static void UnwatchTerminate(TUltraTrayIcon *icon) {
  liveIcons.removeAll(icon);
  // The handlers stay installed while any other icon lives.
  if (!liveIcons.isEmpty() || !termNotifier)
    return;
  ::sigaction(SIGTERM, &previousTerm, nullptr);
  ::sigaction(SIGINT, &previousInt, nullptr);
  delete termNotifier;
  termNotifier = nullptr;
  ::close(termPipe[0]);
  ::close(termPipe[1]);
  termPipe[0] = termPipe[1] = -1;
}

TUltraTrayShell TUltraTrayShell::Current() {
  TUltraTrayShell shell;
  shell.Available = QSystemTrayIcon::isSystemTrayAvailable();
  shell.SupportsBalloons = shell.Available && QSystemTrayIcon::supportsMessages();
  return shell;
}

TUltraTrayIcon::TUltraTrayIcon(QObject *owner, std::optional<TUltraTrayShell> shell)
    : QObject(owner), shell_(shell ? *shell : TUltraTrayShell::Current()),
      icon_(std::make_unique<QSystemTrayIcon>()), timer_(std::make_unique<QTimer>()) {
  // Shows the application's window icon until Loaded or SetIconIndex picks one from Icons.
  shownIcon_ = QGuiApplication::windowIcon();
  timer_->setInterval(1000);
  connect(timer_.get(), &QTimer::timeout, this, &TUltraTrayIcon::AnimateTimer);
  connect(icon_.get(), &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            // Qt reports one activation per click, so a left click sends the down and the up at
            // once, and a right click arrives as Context.
            case QSystemTrayIcon::Trigger:
              DoLButtonDown();
              DoLButtonUp();
              break;
            case QSystemTrayIcon::DoubleClick:
              DoLButtonDblClick();
              break;
            case QSystemTrayIcon::Context:
              DoRButtonDown();
              DoRButtonUp();
              break;
            default:
              break;
            }
          });
  // A direct connection, so EndSession runs inside the session manager's commit request.
  if (qGuiApp)
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &TUltraTrayIcon::CommitData,
            Qt::DirectConnection);
  WatchTerminate(this);
  UpdateIcon();
  // Marked enabled without being shown; the icon appears when Loaded calls AddOrRemoveIcon.
  enabled_ = true;
}

TUltraTrayIcon::~TUltraTrayIcon() {
  // The icon leaves the signal list first, so a later dispatch cannot reach it while it is being
  // destroyed.
  UnwatchTerminate(this);
  if (mainWindow_)
    mainWindow_->removeEventFilter(this);
  RemoveIcon();
}

void TUltraTrayIcon::Loaded() {
  // An iconIndex_ outside Icons falls back to the window icon.
  shownIcon_ = (iconIndex_ >= 0 && iconIndex_ < Icons.size()) ? Icons[iconIndex_]
                                                              : QGuiApplication::windowIcon();
  if (enabled_)
    AddOrRemoveIcon();
  UpdateIcon();
}

bool TUltraTrayIcon::GetAnimate() const {
  return timer_->isActive();
}

void TUltraTrayIcon::SetAnimate(bool value) {
  if (value)
    timer_->start();
  else
    timer_->stop();
}

int TUltraTrayIcon::GetInterval() const {
  return timer_->interval();
}

void TUltraTrayIcon::SetInterval(int value) {
  timer_->setInterval(value);
}

void TUltraTrayIcon::SetEnabled(bool value) {
  // reAdding_ lets ShellRestarted run AddOrRemoveIcon again even though enabled_ does not change.
  if (value == enabled_ && !reAdding_)
    return;
  enabled_ = value;
  AddOrRemoveIcon();
}

void TUltraTrayIcon::AddOrRemoveIcon() {
  if (!enabled_) {
    RemoveIcon();
    return;
  }
  if (!shell_.Available) {
    enabled_ = false; // no notification area: the window stays on the taskbar
    return;
  }
  icon_->show();
}

void TUltraTrayIcon::RemoveIcon() {
  icon_->hide();
}

void TUltraTrayIcon::UpdateIcon() {
  icon_->setIcon(shownIcon_);
}

bool TUltraTrayIcon::IconVisible() const {
  return icon_->isVisible();
}

void TUltraTrayIcon::SetHint(const QString &value) {
  if (value == hint_)
    return;
  hint_ = value;
  // The tooltip is cut to kMaxTipNew characters when balloons are supported, else to kMaxTipOld.
  icon_->setToolTip(
      TUltraText::LeftChars(value, shell_.SupportsBalloons ? kMaxTipNew : kMaxTipOld));
  UpdateIcon();
}

void TUltraTrayIcon::SetIconIndex(int value) {
  iconIndex_ = value;
  // An out-of-range index is still stored, but the shown icon stays as it was.
  if (!Icons.isEmpty() && value >= 0 && value < Icons.size())
    shownIcon_ = Icons[value];
  UpdateIcon();
}

void TUltraTrayIcon::AnimateTimer() {
  if (Icons.isEmpty())
    return;
  // Steps through the icons and wraps: with 3 icons, 0, 1, 2, 0; an index of -1 starts at 0.
  SetIconIndex(iconIndex_ < Icons.size() - 1 ? iconIndex_ + 1 : 0);
}

void TUltraTrayIcon::ShowBalloonHint(const QString &title, const QString &text, int timeoutSeconds,
                                     int iconKind) {
  if (!shell_.SupportsBalloons)
    return;
  HideBalloonHint();
  balloonTitle_ = TUltraText::LeftChars(title, kMaxBalloonTitle);
  balloonText_ = TUltraText::LeftChars(text, kMaxBalloonText);
  static const QSystemTrayIcon::MessageIcon kinds[] = {
      QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information, QSystemTrayIcon::Warning,
      QSystemTrayIcon::Critical};
  // iconKind is clamped to 0 to 3, so 7 gives Critical. Seconds become milliseconds, and a
  // negative timeout gives 0.
  icon_->showMessage(balloonTitle_, balloonText_, kinds[qBound(0, iconKind, 3)],
                     qMax(0, timeoutSeconds) * 1000);
}

void TUltraTrayIcon::HideBalloonHint() {
  if (!shell_.SupportsBalloons)
    return;
  // Qt cannot take a notice back; the next one replaces it.
  balloonText_.clear();
}

void TUltraTrayIcon::ShowPopup() {
  if (!popupMenu_)
    return;
  if (mainWindow_) {
    mainWindow_->raise();
    mainWindow_->activateWindow();
  }
  // While the menu is open RestoreApp does nothing; the single-shot connection clears the flag
  // when the menu hides.
  popupShowing_ = true;
  QPointer<TUltraTrayIcon> self(this);
  connect(
      popupMenu_, &QMenu::aboutToHide, this,
      [self] {
        if (self)
          self->popupShowing_ = false;
      },
      Qt::SingleShotConnection);
  popupMenu_->popup(QCursor::pos());
}

void TUltraTrayIcon::SetMainWindow(QWidget *window) {
  if (mainWindow_)
    mainWindow_->removeEventFilter(this);
  mainWindow_ = window;
  if (window)
    window->installEventFilter(this);
}

bool TUltraTrayIcon::eventFilter(QObject *watched, QEvent *event) {
  // Changes made by MinimizeApp and RestoreApp themselves are theirs, and a hidden
  // window's state changes are the platform's bookkeeping, not the user's.
  if (watched == mainWindow_ && event->type() == QEvent::WindowStateChange && !inMinimize_ &&
      !inRestore_ && mainWindow_->isVisible()) {
    // Only changes the user makes on the visible window reach here; the old and new states decide
    // between minimise and restore.
    auto *change = static_cast<QWindowStateChangeEvent *>(event);
    bool was = change->oldState() & Qt::WindowMinimized;
    bool is = mainWindow_->windowState() & Qt::WindowMinimized;
    // Queued: the window finishes its own change first (showMinimized shows it after).
    if (is && !was)
      QMetaObject::invokeMethod(this, &TUltraTrayIcon::AppMinimize, Qt::QueuedConnection);
    else if (was && !is)
      QMetaObject::invokeMethod(this, &TUltraTrayIcon::AppRestore, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void TUltraTrayIcon::AppMinimize() {
  if (!inMinimize_ && mainWindow_ && mainWindow_->isVisible() &&
      (mainWindow_->windowState() & Qt::WindowMinimized))
    MinimizeApp();
}

void TUltraTrayIcon::AppRestore() {
  if (!inRestore_ && mainWindow_ && !(mainWindow_->windowState() & Qt::WindowMinimized))
    RestoreApp();
}

void TUltraTrayIcon::MinimizeApp() {
  if (inMinimize_)
    return;
  // The flag also keeps the filter from queueing an AppMinimize for the state change made below.
  inMinimize_ = true;
  // A window that leaves the screen is hidden, never minimised as well. Qt marks a window it
  // minimises iconic for the window manager and, when it is restored, maps it before it
  // takes that mark back: a window manager that reads the mark first manages the shown
  // window iconified and reports it minimised, which would send it back to the tray.
  if (mainWindow_ && mainWindow_->isVisible()) {
    // The window is hidden only when the tray icon is enabled and HideOnMinimize is set; otherwise
    // it is just minimised.
    if (enabled_ && HideOnMinimize)
      mainWindow_->hide();
    else
      mainWindow_->setWindowState(mainWindow_->windowState() | Qt::WindowMinimized);
  }
  DoMinimizeApp();
  inMinimize_ = false;
}

void TUltraTrayIcon::RestoreApp() {
  if (popupShowing_ || inRestore_)
    return;
  inRestore_ = true;
  if (mainWindow_) {
    mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    // The window is shown when the tray icon is enabled, or when it is hidden, so a window hidden
    // to the tray comes back even after the icon was disabled.
    if (enabled_ || !mainWindow_->isVisible()) {
      mainWindow_->show();
      mainWindow_->raise();
      mainWindow_->activateWindow();
    }
  }
  DoRestoreApp();
  inRestore_ = false;
}

void TUltraTrayIcon::ShellRestarted() {
  if (!enabled_)
    return;
  reAdding_ = true;
  // Any exception from re-adding is dropped, so reAdding_ is always cleared afterwards.
  try {
    SetEnabled(true);
  } catch (...) {
  }
  reAdding_ = false;
}

void TUltraTrayIcon::EndSession() {
  DoEndSession();
  RemoveIcon();
}

void TUltraTrayIcon::CommitData(QSessionManager &) {
  EndSession();
}

void TUltraTrayIcon::Fire(const TNotifyEvent &event) {
  if (event)
    event(this);
}

void TUltraTrayIcon::Click(TUltraTrayIconClicks kind) {
  // The two checks are independent: a kind that matches both restores the window and then opens
  // the menu.
  if (RestoreOn == kind)
    RestoreApp();
  if (PopupMenuOn == kind)
    ShowPopup();
}
void TUltraTrayIcon::DoEndSession() {
  Fire(OnEndSession);
}
void TUltraTrayIcon::DoLButtonDown() {
  Click(ticLeftClick);
}
void TUltraTrayIcon::DoLButtonUp() {
  Click(ticLeftClickUp);
}
void TUltraTrayIcon::DoLButtonDblClick() {
  Click(ticLeftDblClick);
}
void TUltraTrayIcon::DoRButtonDown() {
  Click(ticRightClick);
}
void TUltraTrayIcon::DoRButtonUp() {
  Click(ticRightClickUp);
}
void TUltraTrayIcon::DoRButtonDblClick() {
  Click(ticRightDblClick);
}
void TUltraTrayIcon::DoMinimizeApp() {
  Fire(OnMinimizeApp);
}
void TUltraTrayIcon::DoRestoreApp() {
  Fire(OnRestoreApp);
}
