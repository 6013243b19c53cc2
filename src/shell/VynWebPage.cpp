/*
 * Builds the web pages the program shows and the view that holds them. Every page made through the
 * one-argument constructor shares a single profile, created on first use, whose storage and cache
 * sit under the user data folder. Each page refuses new windows and silently answers script
 * alerts, confirms and prompts, counting both, and it drops console output. The view puts such a
 * page in and offers the context menu only when the DEBUG switch was given.
 */
#include "shell/VynWebPage.h"

#include "Components/EasySystem/Core/System/UltraCommandLine.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

QWebEngineProfile *VynWebProfile() {
  // QPointer turns null if the profile is destroyed, so a later call builds a new one instead of
  // returning a dangling pointer.
  static QPointer<QWebEngineProfile> profile;
  if (!profile) {
    // A named profile keeps its data on disk; the application object owns it, so it outlives every
    // page.
    profile = new QWebEngineProfile(QStringLiteral("ZydPlayer"), QCoreApplication::instance());
    profile->setPersistentStoragePath(UserDataPath + QStringLiteral("WebEngine/"));
    profile->setCachePath(UserDataPath + QStringLiteral("WebEngine/Cache/"));
  }
  return profile;
}

TVynWebPage::TVynWebPage(QObject *parent) : TVynWebPage(VynWebProfile(), parent) {}

TVynWebPage::TVynWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent) {
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
  settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // A script's request to close the window is ignored: the pane stays.
  connect(this, &QWebEnginePage::windowCloseRequested, this, [] {});
}

// Without a page to load into, the engine drops links and scripts that ask for a new window.
QWebEnginePage *TVynWebPage::createWindow(WebWindowType) {
  ++refusedWindows_;
  return nullptr;
}

void TVynWebPage::javaScriptAlert(const QUrl &, const QString &) {
  ++silencedDialogs_;
}

bool TVynWebPage::javaScriptConfirm(const QUrl &, const QString &) {
  ++silencedDialogs_;
  // False counts as the user pressing Cancel.
  return false;
}

bool TVynWebPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) {
  ++silencedDialogs_;
  return false;
}

void TVynWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                           const QString &) {}

TVynWebView::TVynWebView(QWidget *parent) : QWebEngineView(parent), page_(new TVynWebPage(this)) {
  setPage(page_);
  setContextMenuPolicy(VynCommandLineSwitch(QStringLiteral("DEBUG")) ? Qt::DefaultContextMenu
                                                                     : Qt::NoContextMenu);
}

// Uses the program's parsed command line when it exists, else parses a fresh one on each call.
bool VynCommandLineSwitch(const QString &name) {
  if (CommandLine)
    return CommandLine->FindSwitch(name) != nullptr;
  TUltraCommandLine commandLine;
  commandLine.Parse();
  return commandLine.FindSwitch(name) != nullptr;
}
