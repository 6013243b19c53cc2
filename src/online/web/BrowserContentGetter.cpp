/*
 * Fetches a web page in a hidden, muted WebEngine page and hands back its HTML and cookie through
 * NotifyDone or NotifyFailed. Navigate loads a URL, and loadFinished calls DocumentComplete, which
 * starts ReadPage: first document.cookie, then the HTML, both asynchronous. A generation counter,
 * bumped by every Navigate and by the destructor, makes answers from a superseded load do nothing.
 * When the application proxy changes, the page and profile are rebuilt, and the old pair waits as
 * "retired" until the next Navigate or rebuild.
 */
#include "online/web/BrowserContentGetter.h"

#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "online/web/UltraWebPage.h"
#include "online/web/WebEngineShareContext.h"

#include <QAuthenticator>
#include <QPointer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {

// A QPointer turns null when the parent object is destroyed, so WebGetterParent then answers
// nullptr.
QPointer<QObject> getterParent;

bool IsAboutBlank(const QUrl &url) {
  return url.toString() == QLatin1String("about:blank");
}

// The browser's page: silent, and kept to web addresses.
class GetterPage : public QWebEnginePage {
public:
  // Every permission request is denied, full-screen and protocol-handler requests are rejected,
  // and proxy logins are answered by AnswerProxyLogin.
  GetterPage(QWebEngineProfile *profile) : QWebEnginePage(profile) {
    setAudioMuted(true);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
              setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *auth, const QString &host) {
              AnswerProxyLogin(host, auth);
            });
  }

protected:
  bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || IsAboutBlank(url);
  }
  // Pop-ups load into this same page, so the getter only ever has one page.
  QWebEnginePage *createWindow(WebWindowType) override { return this; }
  void javaScriptAlert(const QUrl &, const QString &) override {}
  // Dialogs get no user interface: confirm and prompt answer false, and the file chooser answers
  // an empty list.
  bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
  bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override {
    return false;
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int,
                                const QString &) override {}
  QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override {
    return {};
  }
};

} // namespace

TfmBrowserContentGetter::TfmBrowserContentGetter(QObject *owner) : TfmWebContentGetter(owner) {
  MakeBrowser();
}

void TfmBrowserContentGetter::MakeBrowser() {
  // The old retired pair is freed first, so at most one old pair lives at a time; the page goes
  // before its profile, as WebEngine needs.
  retiredPage_.reset();
  retiredProfile_.reset();
  if (page_) {
    // Disconnecting keeps the old page's loadFinished from reaching DocumentComplete.
    page_->disconnect(this);
    page_->triggerAction(QWebEnginePage::Stop);
  }
  retiredPage_ = std::move(page_);
  retiredProfile_ = std::move(profile_);
  // The proxy this browser was built under, which Navigate compares against.
  profileProxy_ = QNetworkProxy::applicationProxy();
  MakeWebEngineShareContext();
  // A profile without a storage name is off the record: nothing reaches the disk.
  profile_ = std::make_unique<QWebEngineProfile>();
  // Every download the page starts is cancelled.
  connect(profile_.get(), &QWebEngineProfile::downloadRequested, this,
          [](QWebEngineDownloadRequest *download) { download->cancel(); });
  QWebEngineSettings *settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
  page_ = std::make_unique<GetterPage>(profile_.get());
  // The success flag of loadFinished is ignored, so a failed load is read too.
  connect(page_.get(), &QWebEnginePage::loadFinished, this, [this] { DocumentComplete(); });
}

TfmBrowserContentGetter::~TfmBrowserContentGetter() {
  // Reads still pending are answered while the page goes; they must find nothing to do.
  ++generation_;
  Stopped = true;
  page_.reset();
  retiredPage_.reset();
}

// Clearing HtmlText and reading_ and bumping the generation drops any read still pending from the
// last URL.
void TfmBrowserContentGetter::Navigate(const QString &URL) {
  Url = URL;
  HtmlText.clear();
  ++generation_;
  reading_ = false;
  // A proxy change needs a new profile; otherwise only the retired pair is freed.
  if (QNetworkProxy::applicationProxy() != profileProxy_) {
    MakeBrowser();
  } else {
    retiredPage_.reset();
    retiredProfile_.reset();
  }
  page_->load(QUrl(URL, QUrl::TolerantMode));
}

void TfmBrowserContentGetter::StopBrowser() {
  page_->triggerAction(QWebEnginePage::Stop);
}

void TfmBrowserContentGetter::DocumentComplete() {
  // Frames finish before their page; loadFinished comes for the main frame, once.
  if (Stopped || reading_ || IsAboutBlank(page_->url()))
    return;
  // reading_ stops another loadFinished from starting a second read until this one answers or
  // Navigate clears it.
  reading_ = true;
  ReadPage(generation_);
}

// Each step checks the generation it was started with: if Navigate runs between them (5 becomes
// 6), the callback holding 5 returns untouched.
void TfmBrowserContentGetter::ReadPage(quint64 generation) {
  // Cleared up front so a read that never answers leaves no stale cookie.
  Cookie.clear();
  page_->runJavaScript(QStringLiteral("document.cookie"), QWebEngineScript::ApplicationWorld,
                       [this, generation](const QVariant &cookie) {
                         if (generation != generation_)
                           return;
                         Cookie = cookie.toString();
                         page_->toHtml([this, generation](const QString &html) {
                           if (generation != generation_)
                             return;
                           reading_ = false;
                           // A page past the bound of pages is none.
                           const bool page = !Stopped && html.size() <= kMaxWebPageBytes;
                           HtmlText = page ? html : QString();
                           // Loading is halted once the page has been read.
                           StopBrowser();
                           // An empty page, a stopped getter and an oversized page all end in
                           // NotifyFailed.
                           if (!HtmlText.isEmpty())
                             NotifyDone();
                           else
                             NotifyFailed();
                         });
                       });
}

void SetWebGetterParent(QObject *Parent) {
  getterParent = Parent;
  // Setting the parent also makes every later getter a browser getter.
  UseBrowserWebContentGetters();
}

QObject *WebGetterParent() {
  return getterParent.data();
}

void UseBrowserWebContentGetters() {
  // Each getter takes the parent as it stands when it is made, or nullptr if the parent is gone.
  SetWebContentGetterMaker(
      []() -> TfmWebContentGetter * { return new TfmBrowserContentGetter(WebGetterParent()); });
}
