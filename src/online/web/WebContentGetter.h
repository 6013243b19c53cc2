#pragma once

// A page getter: loads a web page and hands back the page's HTML and cookie once it has
// finished, so that pages built by scripts can be scraped. Each user creates its own getter
// on first use and keeps it.
//
//   TfmWebContentGetter *getter = CreateWebContentGetter();
//   getter->OnDone = [](TfmWebContentGetter *g) { use(g->HtmlText, g->Cookie); };
//   getter->OnFailed = [](TfmWebContentGetter *g) { ... };
//   getter->Navigate("http://example.org/list");
//
// The getter that loads pages is the hidden browser of BrowserContentGetter.h, a library of
// its own (it carries QtWebEngine): a program that has it makes CreateWebContentGetter give
// browsers (SetWebGetterParent, UseBrowserWebContentGetters). Without it this base stands
// in: every Navigate fails (OnFailed, posted).
//
// Everything runs on the thread that owns the getter (the user-interface thread).

#include <QObject>
#include <QString>
#include <functional>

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
  virtual void Navigate(const QString &URL);
  // Stops the browser's loading.
  virtual void StopBrowser() {}
  // Stops all reports for good.
  void Disable();

  // The browser's page, for tests that look at what it did; nullptr without a browser.
  virtual QWebEnginePage *Page() const { return nullptr; }

protected:
  void NotifyDone();
  void NotifyFailed();

  quint64 generation_ = 0; // counts navigations and Disable: a late report is dropped
};

// What CreateWebContentGetter makes: a getter owned by the maker's choice of parent.
using TWebContentGetterMaker = TfmWebContentGetter *(*)();
// Installs the maker (the hidden browser's library does); nullptr: the failing base.
void SetWebContentGetterMaker(TWebContentGetterMaker Maker);

// A new getter from the installed maker; without one, a getter that fails every page and
// belongs to the caller.
TfmWebContentGetter *CreateWebContentGetter();
