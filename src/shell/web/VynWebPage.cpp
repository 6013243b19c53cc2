#include "shell/web/VynWebPage.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "Components/EasySystem/Core/System/UltraCommandLine.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "online/web/WebEngineShareContext.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
QPointer<QWebEngineProfile> profile;
QNetworkProxy profileProxy; // the application proxy the profile's network was made with
} // namespace

QWebEngineProfile *VynWebProfile() {
  if (!profile) {
    MakeWebEngineShareContext();
    profileProxy = QNetworkProxy::applicationProxy();
    // The engine opens the profile's preferences file ("user_prefs.json") while it makes the
    // profile, under the standard data folder, before the storage path below applies: that
    // folder is pointed into the per-user folder meanwhile, so nothing lands outside it.
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(UserDataPath + QStringLiteral("WebEngine/Data")));
    profile = new QWebEngineProfile(QStringLiteral("ZydPlayer"), QCoreApplication::instance());
    if (hadDataHome)
      qputenv("XDG_DATA_HOME", dataHome);
    else
      qunsetenv("XDG_DATA_HOME");
    profile->setPersistentStoragePath(UserDataPath + QStringLiteral("WebEngine/"));
    profile->setCachePath(UserDataPath + QStringLiteral("WebEngine/Cache/"));
  }
  return profile;
}

void VynFollowApplicationProxy() {
  if (!profile || QNetworkProxy::applicationProxy() == profileProxy)
    return;
  profileProxy = QNetworkProxy::applicationProxy();
  // The engine looks at the application proxy again only when a request asks for one, and
  // that request still goes by the proxy it knew (a new page's own address to the old proxy,
  // with the old login). A change of the cache's size makes it build the profile's network
  // anew, which takes the proxy as it is now and keeps no connection or login of the old
  // one; the size is put back at once (a second new network, the same proxy). Only a
  // profile kept on disk is rebuilt so.
  const int cacheSize = profile->httpCacheMaximumSize();
  profile->setHttpCacheMaximumSize(cacheSize + 1);
  profile->setHttpCacheMaximumSize(cacheSize);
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
  // The user's proxy asks for its login.
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl &, QAuthenticator *auth, const QString &host) {
            AnswerProxyLogin(host, auth);
          });
}

QWebEnginePage *TVynWebPage::createWindow(WebWindowType) {
  ++refusedWindows_;
  return nullptr;
}

void TVynWebPage::javaScriptAlert(const QUrl &, const QString &) {
  ++silencedDialogs_;
}

bool TVynWebPage::javaScriptConfirm(const QUrl &, const QString &) {
  ++silencedDialogs_;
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

bool VynCommandLineSwitch(const QString &name) {
  if (CommandLine)
    return CommandLine->FindSwitch(name) != nullptr;
  TUltraCommandLine commandLine;
  commandLine.Parse();
  return commandLine.FindSwitch(name) != nullptr;
}
