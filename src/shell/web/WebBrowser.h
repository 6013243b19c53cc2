#pragma once

// The built-in web browser: TfmWebBrowser, the view of the main window with a toolbar, a
// bar of page tabs and a stacked host panel that shows one page at a time, and
// TVynWebBrowserCenter, which owns the pages (shell/web/HtmlViewWnd.h), answers for them as
// their IVynHtmlPageHost and runs the navigation filters (services/web/VynIEExternal.h) for them.
//
// Page i is shown by tab i. A page window is added to the host panel once, when it is
// bound, and never moves. Opening a page (VisitNewPage) is a direct call: the page exists
// when it returns. A page that a filter took over asks to be closed from inside its own
// event, so that close is queued.
//
// Only one centre exists in a process unless the command line has "DEBUG"; a second one
// throws EUltraException. That centre filters the application's events: a right button
// press or release in any web view of the program (the browser's pages, the now-playing
// window's lyric pane, ...) never reaches the view and pops up the page menu, which is
// empty, and the views' context-menu events are dropped. With "DEBUG" nothing is filtered
// and the views show their own menu. UI thread only.

#include "Components/EasySystem/Controls/ImageList.h"
#include "browser/VynShellServicesIntf.h"
#include "shell/common/VynWebWindows.h"
#include "shell/web/HtmlViewWnd.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;
class QWebEngineProfile;
class TUltraTextStore;
class TUltraTransButton;
class TVynIEExternal;

class TVynWebBrowserCenter : public QObject, public IVynHtmlPageHost, public IVynShellWebBrowser {
public:
  // Debug: the "DEBUG" switch (any number of centres).
  explicit TVynWebBrowserCenter(bool Debug, QObject *Parent = nullptr);
  ~TVynWebBrowserCenter() override;
  // True when the running program's command line has the switch.
  static bool CommandLineSwitch(const QString &Name);

  int PageCount() const { return FPages.Count(); }
  TVynHtmlViewPageItem *Page(int Index) const;
  TVynHtmlViewPageItem *CurrentPage() const { return FCurrent; }
  int CurrentIndex() const { return FCurrent ? FCurrent->PageIndex() : -1; }

  QStackedWidget *HostPanel = nullptr;
  QMenu *PageMenu = nullptr;
  // The profile of the pages; nullptr: the program's.
  QWebEngineProfile *Profile = nullptr;
  QString HomeUrl;

  std::function<void(int Index, TVynHtmlViewPageItem *Page)> OnPageAdded, OnPageRemoved;
  std::function<void(int Index)> OnPageSelected, OnTitleChanged;
  std::function<void(bool Enabled)> OnBackEnabled, OnForwardEnabled;
  std::function<void(TVynHtmlViewPageItem *Page, int Maximum, int Position)> OnProgress;
  std::function<void(TVynHtmlViewPageItem *Page)> OnPageStateChanged;
  std::function<void()> OnCurrentChanged;
  std::function<bool(TfmHtmlViewWnd *Window, const QString &Url)> OnCheckUrl;
  // What OnCheckUrl would answer, with nothing acted on.
  std::function<bool(const QString &Url)> OnWouldTakeUrl;
  std::function<void(const QString &Title, const QString &Artist)> OnLyricRequest;

  // The page TargetName names (case ignored) or a new one, made current and sent to Url
  // as a page opened for it. Url empty: a blank page.
  void VisitNewPage(const QString &Url, const QString &TargetName) override;
  // True when Title is not empty and a lyric request handler is set (it has run).
  bool SearchLyric(const QString &Title, const QString &Artist);
  // A new page at the end, made current and shown (after the waiting blank first page).
  TVynHtmlViewPageItem *AddPage(const QString &Url, const QString &Title);
  // The blank first page waits until AddPendingFirstPage or until any page is asked for
  // (AddPage, VisitNewPage, NavigateCurrent, GoHome): its view starts the web engine (the
  // profile and the engine's processes), which a browser not yet shown does not need.
  void AddFirstPageLater() { FFirstPagePending = true; }
  // Adds the waiting blank first page, once; nothing when none waits.
  void AddPendingFirstPage();
  // Removes the page; the one before it (the new first one when the first goes) becomes
  // current. Silent: no OnPageRemoved (the tab set removes its tab itself).
  void ClosePage(int Index, bool Silent);
  void ShowPageAt(int Index);
  void NavigateCurrent(const QString &Url, bool OpenedAsNewPage = false,
                       const QString &TargetName = {});
  // Nothing without a home address; a new page when the current one shows a titled
  // document, else the current (blank) page.
  void GoHome();
  void GoBack();
  void GoForward();
  void Stop();
  TVynHtmlViewPageItem *FindPageByTarget(const QString &TargetName) const;

  // IVynHtmlPageHost
  bool CheckUrl(TfmHtmlViewWnd *Window, const QString &Url) override;
  bool WouldTakeUrl(const QString &Url) override;
  void PostClosePage(int Index) override;
  bool IsCurrentPage(const TVynHtmlViewPageItem *Page) const override;
  void PageBound(TVynHtmlViewPageItem *Page) override;
  void PageTitleChanged(TVynHtmlViewPageItem *Page) override;
  void PageStateChanged(TVynHtmlViewPageItem *Page) override;
  void PageProgress(TVynHtmlViewPageItem *Page, int Maximum, int Position) override;
  void BackEnabled(bool Enabled) override;
  void ForwardEnabled(bool Enabled) override;
  void ShowPageMenu() override;

protected:
  // The right-button takeover (the registered centre only).
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void SetCurrent(TVynHtmlViewPageItem *Page);

  TVynHtmlViewPageItem FPages; // owning, in tab order
  TVynHtmlViewPageItem *FCurrent = nullptr;
  bool FRegistered = false;
  bool FSilentClose = false;
  bool FFirstPagePending = false;
};

class TfmWebBrowser : public TVynWebBrowserView {
public:
  // Profile: the pages' profile (nullptr: the program's); Debug as for the centre.
  explicit TfmWebBrowser(QWebEngineProfile *Profile = nullptr, QWidget *Parent = nullptr,
                         bool Debug = TVynWebBrowserCenter::CommandLineSwitch("DEBUG"));
  ~TfmWebBrowser() override;

  // Tab images: 0 to 7 the loading frames, 8 a page at rest.
  enum { imNormal = 8, LoadingFrames = 8 };
  // Tab widths the captions are cut to: on layout and on a title change.
  enum { TabLayoutWidth = 80, TabTitleWidth = 100 };

  TVynWebBrowserCenter *Center() const { return FCenter.get(); }
  TVynIEExternal *External() const { return FExternal.get(); }
  // The caption cut to Width in the tab bar's font.
  QString CutCaption(const QString &Caption, int Width) const;

  // Marks the home page pending, loads the filter rules and adds one blank page: at once
  // when the browser shows, else when it first shows or a page is asked for.
  void Initialize();
  void cbPresetCacheUserModeChange();

  // TVynWebBrowserView
  void StartDelayedHome() override;
  void ApplySettings() override;
  void RenavigateAll() override;
  void VisitNewPage(const QString &url) override { FCenter->VisitNewPage(url, QString()); }
  IVynShellWebBrowser &ShellService() override { return *FCenter; }
  bool SearchLyric(const QString &title, const QString &artist) override {
    return FCenter->SearchLyric(title, artist);
  }
  void SetHomeUrl(const QString &url) override { FCenter->HomeUrl = url; }
  void SetLyricRequest(std::function<void(const QString &, const QString &)> request) override {
    FCenter->OnLyricRequest = std::move(request);
  }
  int CacheUserMode() const override;
  void ChooseCacheUserMode(int mode) override;

  // The makers' artist-data page, which "MP_USE" opens in place of the home page.
  QString ArtistDataUrl;
  // Set when the form is made: the "MP_USE" switch.
  bool ArtistDataSwitch = false;

  QWidget *pnlToolbar, *pnlWorkCenter, *pnlWebCenter, *pnlPageTabs, *pnlPageTabButtons;
  QLabel *lblBrowser;
  QComboBox *cbKeywordAction, *cbPresetCacheUserMode;
  QTabBar *tsHtmlPages;
  QStackedWidget *fpWebBrowser;
  QToolButton *btnGoBack, *btnGoForward, *btnStop, *btnGoHome;
  TUltraTransButton *btnClosePage, *btnShowPageTabMenus;
  QAction *actGoBack, *actGoForward, *actStop, *actGoHome, *actNewPage, *actClosePage,
      *actCloseAllPages, *actGotoPrevPage, *actGotoNextPage, *actShowPageTabMenus,
      *actSwitchTabPagePos, *actShowExtPanel;
  QMenu *pmPageTab, *pmHtmlPage;
  TImageList ilHtmlPages;
  QTimer *tmDelayGoHome;

  // The tab's close button: refused while one page exists.
  bool tsHtmlPagesCanClose(int Index) const;
  // A tab's close button pressed.
  void CloseTab(int Index);
  // "WebBrowser_DeleteTabPage": the page and its tab go; the home page when none is left.
  void DeleteTabPage(int Index);
  // Tab icon of the page: its animation frame while busy, else the resting image.
  int TabImage(int Index) const;
  bool HomePending() const { return FHomePending; }

protected:
  // The tabs are laid out again.
  void resizeEvent(QResizeEvent *Event) override;
  void showEvent(QShowEvent *Event) override;

private:
  void BuildFrame();
  void BuildActions();
  void LoadImages();
  void HookCenter();
  void LayoutTabs();
  void SetTabsBottom(bool Bottom);
  void SetTabImage(int Index, int Image);
  // The tab at Index and its page go, silently; false for an index without a tab.
  bool RemoveTabAndPage(int Index);
  void tsHtmlPagesClick(int Index);
  void DelayGoHomeTimer();

  std::unique_ptr<TVynWebBrowserCenter> FCenter;
  std::unique_ptr<TVynIEExternal> FExternal;
  TUltraTextStore *FLang = nullptr;
  QList<int> FTabImages;
  int FKeywordAction = 0;
  bool FHomePending = false;
  bool FDeletingTab = false;
};

