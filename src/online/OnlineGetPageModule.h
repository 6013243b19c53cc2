#pragma once

// The hidden-browser page getter: loads a web page in a browser nobody sees and hands back
// the page's HTML and cookie once it has finished, so that pages built by scripts can be
// scraped. Each user creates its own getter on first use and keeps it.
//
//   TfmWebContentGetter *getter = CreateWebContentGetter();
//   getter->OnDone = [](TfmWebContentGetter *g) { use(g->HtmlText, g->Cookie); };
//   getter->OnFailed = [](TfmWebContentGetter *g) { ... };
//   getter->Navigate("http://example.org/list");
//
// The browser is a view-less QtWebEngine page in an off-the-record profile of its own, so
// its cookies never mix with those of the program's web panes. It loads images, runs
// scripts and is silent: plugins off, audio muted, script dialogs answered at once
// (alerts dismissed, confirms and prompts declined), permission requests denied,
// downloads cancelled, no access to local files, and no navigation to any scheme but
// http, https and about:blank. A page that asks for a new window gets this same page.
//
// A page is read when its main frame has finished loading (its frames included), once per
// Navigate; "about:blank" is never read. A page that cannot be reached is read too: it is
// the engine's own error page. Reading takes the cookie (document.cookie) and the HTML,
// both asynchronous; then loading stops and OnDone (HTML not empty) or OnFailed fires.
//
// Everything runs on the thread that owns the getter (the user-interface thread). The
// program's main block must set Qt::AA_ShareOpenGLContexts before it creates the
// application object.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWebEngineProfile;
class QWebEnginePage;

class TfmWebContentGetter : public QObject {
public:
  explicit TfmWebContentGetter(QObject *owner = nullptr);
  ~TfmWebContentGetter() override;

  QString Url;          // the URL last given to Navigate
  QString HtmlText;     // the HTML of the finished page; empty until then
  QString Cookie;       // the document cookie of the finished page
  bool Stopped = false; // set by Disable: a stopped getter reports nothing

  std::function<void(TfmWebContentGetter *Sender)> OnDone;   // finished with HTML
  std::function<void(TfmWebContentGetter *Sender)> OnFailed; // finished without HTML

  // Starts loading URL (a page being read is dropped).
  void Navigate(const QString &URL);
  // Stops the browser's loading.
  void StopBrowser();
  // Stops all reports for good.
  void Disable();

  // The browser's page, for tests that look at what it did.
  QWebEnginePage *Page() const { return page_.get(); }

private:
  void DocumentComplete();
  void ReadPage(quint64 generation);
  void NotifyDone();
  void NotifyFailed();

  std::unique_ptr<QWebEngineProfile> profile_;
  std::unique_ptr<QWebEnginePage> page_; // freed before its profile
  quint64 generation_ = 0;               // counts navigations: a late read is dropped
  bool reading_ = false;                 // a finished page is being read
};

// The getters' owner, an object the shell hands in; nullptr until it does (a getter made
// then belongs to its caller). Held weakly: a parent that is freed becomes nullptr.
void SetWebGetterParent(QObject *Parent);
QObject *WebGetterParent();

// A new getter, owned by WebGetterParent when that is set, else by the caller.
TfmWebContentGetter *CreateWebContentGetter();
