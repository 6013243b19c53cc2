#pragma once

// The hidden-browser page getter (a library of its own, the one part of the online subsystem
// that carries QtWebEngine): the TfmWebContentGetter (WebContentGetter.h) that loads pages
// in a browser nobody sees. A program that uses it installs it once: the shell by handing in
// the getters' owner (SetWebGetterParent), a test program by UseBrowserWebContentGetters
// (tests/online/WebEngineTest.h); from then on CreateWebContentGetter makes browsers.
//
// The browser is a view-less QtWebEngine page in an off-the-record profile of its own, so
// its cookies never mix with those of the program's web panes. It loads images, runs
// scripts and is silent: plugins off, audio muted, script dialogs answered at once
// (alerts dismissed, confirms and prompts declined), permission requests denied,
// downloads cancelled, no access to local files, and no navigation to any scheme but
// http, https and about:blank. A page that asks for a new window gets this same page.
//
// The profile goes by the application proxy (QNetworkProxy::applicationProxy) it was made
// with, and the web engine gives a profile's network no later change of it: a Navigate after
// the application proxy changed makes the browser anew, in a new profile, so the page's first
// request goes by the new proxy too. The browser left behind is freed by the Navigate after.
//
// A page is read when its main frame has finished loading (its frames included), once per
// Navigate; "about:blank" is never read. A page that cannot be reached is read too: it is
// the engine's own error page. Reading takes the cookie (document.cookie) and the HTML,
// both asynchronous; then loading stops and OnDone (HTML not empty) or OnFailed fires. A
// page whose HTML is longer than kMaxWebPageBytes characters (UltraWebPage.h) fails.
//
// Everything runs on the thread that owns the getter (the user-interface thread). The
// program's main block must set Qt::AA_ShareOpenGLContexts, or defer the share context
// (DeferWebEngineShareContext, WebEngineShareContext.h), before it creates the application
// object.

#include "online/web/WebContentGetter.h"

#include <QNetworkProxy>
#include <memory>

class QWebEngineProfile;

class TfmBrowserContentGetter : public TfmWebContentGetter {
public:
  explicit TfmBrowserContentGetter(QObject *owner = nullptr);
  ~TfmBrowserContentGetter() override;

  void Navigate(const QString &URL) override;
  void StopBrowser() override;
  QWebEnginePage *Page() const override { return page_.get(); }

private:
  // Makes the profile and its page, by the application proxy as it is now; the browser
  // there was is kept aside until the next call (a Navigate may come from its own answer).
  void MakeBrowser();
  void DocumentComplete();
  void ReadPage(quint64 generation);

  // Each page is freed before its profile.
  std::unique_ptr<QWebEngineProfile> retiredProfile_;
  std::unique_ptr<QWebEnginePage> retiredPage_;
  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<QWebEnginePage> page_;
  QNetworkProxy profileProxy_; // the application proxy profile_ was made with
  bool reading_ = false;       // a finished page is being read
};

// Makes CreateWebContentGetter give hidden browsers, owned by WebGetterParent when that is
// set, else by the caller.
void UseBrowserWebContentGetters();

// The getters' owner, an object the shell hands in (which also installs the browsers);
// nullptr until it does. Held weakly: a parent that is freed becomes nullptr.
void SetWebGetterParent(QObject *Parent);
QObject *WebGetterParent();
