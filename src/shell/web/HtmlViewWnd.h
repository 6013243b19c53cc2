#pragma once

// One page of the built-in browser: the page item, TVynHtmlViewPageItem, and its window,
// TfmHtmlViewWnd, which holds one web view, the main pane. Every address the main frame is
// about to load, the address it ends up showing (a redirect) and every address a pop-up
// asks for go through the browser's filter check (IVynHtmlPageHost::CheckUrl, the chain of
// services/web/VynIEExternal.h). An address taken over is not loaded: the pane keeps its
// document, and a page that was opened for that address (and has not completed a
// document yet) asks the browser to close it. A pop-up is never a window of its own: the
// page's background pane takes the request and opens the address as a new page unless a
// filter takes it. With Shift or Ctrl held no filter is asked.
//
// The program's own scheme queues songs, so only the user reaches it: an own-scheme
// address (or one that names it) is never loaded, and reaches the filters only when the
// program navigated there itself, when a pop-up request reports itself user-initiated, or
// when the user's own click on a link of the main frame asked for it. A click is known by
// a script in an isolated world of the page, which page scripts can neither see nor call:
// it notes the link of each trusted click, and the page asks it, after the request, whether
// the user clicked that very address. Scripts, iframes, meta refreshes, redirects and
// script pop-ups take nothing over. A page script can still make the user click a link;
// what is done with a song list is the main window's to confirm. An address a filter
// would take is refused the same way, unless it is the program's own request, a redirect
// its server answered, or the user's click, form or pop-up: a navigation the page starts
// itself is the page's even while the program's own load of it still runs (a script in
// its head, a refresh).
//
// Events: load start and finish make the page busy and idle; each progress report is one
// frame of the tab's animation; a load that a filter refused ends aborted, not failed.
// Script errors are silent, JavaScript dialogs answered silently, script close requests
// ignored (TVynWebPage). UI thread only.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "shell/web/VynWebPage.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <QWidget>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class TfmHtmlViewWnd;
class TVynHtmlViewPageItem;

// Registers the own scheme with the web engine: before the application object exists.
void VynRegisterOwnLinkScheme();

// Fails every request of the own scheme: nothing of it ever loads. Counts them.
class TVynOwnLinkSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob *job) override;
  int Requests() const { return requests_; }

private:
  int requests_ = 0;
};

// The handler installed on a profile (made on first use, owned by the profile).
TVynOwnLinkSchemeHandler *VynOwnLinkHandler(QWebEngineProfile *profile);

// What a page asks of the browser that holds it (the browser centre).
class IVynHtmlPageHost {
public:
  virtual ~IVynHtmlPageHost() = default;
  // The filter chain over an address; true: taken over, not to be shown.
  virtual bool CheckUrl(TfmHtmlViewWnd *Window, const QString &Url) = 0;
  // What CheckUrl would answer, with nothing acted on.
  virtual bool WouldTakeUrl(const QString &Url) = 0;
  // Opens an address as a new page of the browser.
  virtual void VisitNewPage(const QString &Url, const QString &TargetName) = 0;
  // Closes the page at Index later ("BrowserCenter_CloseHtmlPage" is posted, not sent: the
  // page asks from inside its own event).
  virtual void PostClosePage(int Index) = 0;
  virtual bool IsCurrentPage(const TVynHtmlViewPageItem *Page) const = 0;
  virtual void PageBound(TVynHtmlViewPageItem *Page) = 0;
  virtual void PageTitleChanged(TVynHtmlViewPageItem *Page) = 0;
  virtual void PageStateChanged(TVynHtmlViewPageItem *Page) = 0;
  // (100, percent) while loading, (0, 0) when done.
  virtual void PageProgress(TVynHtmlViewPageItem *Page, int Maximum, int Position) = 0;
  virtual void BackEnabled(bool Enabled) = 0;
  virtual void ForwardEnabled(bool Enabled) = 0;
  virtual void ShowPageMenu() = 0;
};

class TVynHtmlViewPageItem : public TUltraItemObject {
  ULTRA_CLASS(TVynHtmlViewPageItem)
  explicit TVynHtmlViewPageItem(TUltraLinkObject *owner = nullptr);
  // Closes and frees the window; a panel showing it shows nothing more.
  ~TVynHtmlViewPageItem() override;

  QString Url;        // the last known address
  QString TargetName; // the name the page was opened under
  int AnimationFrame = 0;
  IVynHtmlPageHost *Host = nullptr;
  // The profile of the page's window; nullptr: the program's.
  QWebEngineProfile *Profile = nullptr;

  const QString &Title() const { return FTitle; }
  // Stores the title and tells the host.
  void SetTitle(const QString &Value);
  TfmHtmlViewWnd *Window() const { return FWindow; }
  QWidget *Panel() const { return FPanel; }
  // The page's place in the browser's list, -1 outside one.
  int PageIndex() const;
  bool Busy() const;

  // A panel other than the one held: makes the window (owned by the panel) when there is
  // none, then tells the host the page is bound.
  void BindToPanel(QWidget *Panel);
  void NavigateTo(const QString &Url, bool OpenedAsNewPage, const QString &TargetName);
  void GoBack();
  void GoForward();
  // The pane's load stops, as closing the page would stop it; the page is idle once the
  // engine reports the load ended.
  void Stop();

private:
  QString FTitle;
  QPointer<TfmHtmlViewWnd> FWindow;
  QPointer<QWidget> FPanel;
};

// The main pane's page: asks its window before every navigation.
class TVynHtmlMainPage : public TVynWebPage {
public:
  TVynHtmlMainPage(TfmHtmlViewWnd &Window, QWebEngineProfile *Profile);

protected:
  bool acceptNavigationRequest(const QUrl &Url, NavigationType Type, bool MainFrame) override;

private:
  TfmHtmlViewWnd &window_;
};

// A pop-up's destination: the requested address is opened as a new page of the browser
// unless a filter takes it; nothing is ever shown in a window of its own.
class TVynHtmlBackgroundPane {
public:
  explicit TVynHtmlBackgroundPane(TfmHtmlViewWnd &Window) : window_(Window) {}
  void NewWindowRequested(QWebEngineNewWindowRequest &Request);

private:
  TfmHtmlViewWnd &window_;
};

class TfmHtmlViewWnd : public QWidget {
public:
  TfmHtmlViewWnd(TVynHtmlViewPageItem *Page, QWebEngineProfile *Profile, QWidget *Parent);
  ~TfmHtmlViewWnd() override;

  TVynHtmlViewPageItem *Page() const { return FPage; }
  QWebEngineView *wbMain = nullptr;
  TVynHtmlMainPage *MainPage() const { return FMainPage; }
  bool Busy = false;
  // The page was opened for the address of the last request; kept until the page has
  // completed a document, so a later link in it never closes it.
  bool OpenedAsNewPage = false;
  // Own-scheme navigations refused without reaching the filters (not the user's own).
  int OwnLinksRefused = 0;
  // Other navigations and pop-ups a filter would take that the page made on its own
  // (a script, a refresh, not the user): refused without reaching the filters.
  int PageTakeOversRefused = 0;

  // Url empty: "about:blank". Shows the window when it is hidden.
  void Navigate(const QString &Url);
  // The host's check; false without a host or for an empty address.
  bool FilterCheck(const QString &Url);
  // Shift or Ctrl held: no filter is asked.
  static bool BypassTest();
  // A navigation of the main pane, asked before it starts.
  bool AcceptNavigation(const QUrl &Url, int Type, bool MainFrame);
  // Detaches from the page item (the item is going).
  void Unlink() { FPage = nullptr; }

protected:
  // Ctrl+A, Ctrl+C, Ctrl+F and Ctrl+P never reach the page.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void AskClosePage();
  void TakeOver(const QString &Url);
  // Asks the page whether the user's last click (Form: form sent) was for Url; then Address
  // goes to the filters, else the navigation stays refused (counted in Refused).
  void ConfirmUserAction(const QUrl &Url, const QString &Address, bool Form,
                         int TfmHtmlViewWnd::*Refused);
  void UrlChanged(const QUrl &Url);
  void LoadStarted();
  void LoadProgress(int Percent);
  void LoadFinished();
  void TitleChanged(const QString &Title);
  void ReportState();

  TVynHtmlViewPageItem *FPage;
  TVynHtmlMainPage *FMainPage = nullptr;
  TVynHtmlBackgroundPane FBackground{*this};
  QString FLastAccepted; // the last main-frame address let through before it loaded
  // The navigation under way is the program's own request (its server's redirects are
  // tested); ends when its document shows (its scripts are the page's) or its load ends.
  bool FUserNavigation = false;
};
