/*
 * Runs the program's tabbed web browser. TVynWebBrowserCenter owns the list of page items and the
 * current page, and reports each change through its On* callbacks. TfmWebBrowser builds the
 * toolbar, tab bar and stacked panel, then wires those callbacks in HookCenter so that tab i,
 * FTabImages[i] and page i always refer to the same page. The first page is added lazily, when the
 * form is shown or when something first navigates. Going home after start-up waits for a 50 ms
 * timer. A single registered centre filters right-button events application-wide, so no web view
 * opens its own context menu.
 */
#include "shell/web/WebBrowser.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Controls/UltraGraphicUtils.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "services/web/VynIEExternal.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/web/VynWebPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineView>

namespace {

// The one registered, non-debug centre. Its constructor throws when one already exists, and its
// destructor clears it.
TVynWebBrowserCenter *theCenter = nullptr;

// A web view of the program, or a widget inside one (the engine's input widget).
bool InWebView(QObject *Object) {
  // Walks up the parents only while they are widgets. The view itself, or any widget nested inside
  // it, counts as in a web view.
  for (QObject *o = Object; o && o->isWidgetType(); o = o->parent())
    if (qobject_cast<QWebEngineView *>(o))
      return true;
  return false;
}

} // namespace

// --- the centre ---

TVynWebBrowserCenter::TVynWebBrowserCenter(bool Debug, QObject *Parent) : QObject(Parent) {
  // A debug centre stays unregistered: no single-instance check and no event filter. Because
  // FRegistered is not set here, its destructor leaves the registered centre alone.
  if (Debug)
    return;
  if (theCenter)
    throw EUltraException("WebBrowserCenter is only allowed one instance!");
  theCenter = this;
  FRegistered = true;
  // The right button of every web view of the program, whichever window holds it.
  if (qApp)
    qApp->installEventFilter(this);
}

TVynWebBrowserCenter::~TVynWebBrowserCenter() {
  // The pages go first: their windows report nothing more to a centre that is going.
  for (int i = 0; i < FPages.Count(); ++i)
    Page(i)->Host = nullptr;
  // Cleared before the list is emptied, so nothing refers to an item that is being destroyed.
  FCurrent = nullptr;
  FPages.Clear();
  if (FRegistered) {
    if (qApp)
      qApp->removeEventFilter(this);
    theCenter = nullptr;
  }
}

bool TVynWebBrowserCenter::CommandLineSwitch(const QString &Name) {
  return VynCommandLineSwitch(Name);
}

bool TVynWebBrowserCenter::eventFilter(QObject *Watched, QEvent *Event) {
  switch (Event->type()) {
  // Of the mouse events, only the right button's press, release and double-click reach the
  // web-view check; everything else passes through untouched.
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
    if (static_cast<QMouseEvent *>(Event)->button() != Qt::RightButton)
      return false;
    break;
  case QEvent::ContextMenu:
    break;
  default:
    return false;
  }
  // Outside web views, right clicks keep their normal behaviour, for example the tab bar's own
  // menu.
  if (!InWebView(Watched))
    return false;
  // The view never sees the right button; the page menu (empty) stands in for its menu.
  if (Event->type() != QEvent::ContextMenu)
    ShowPageMenu();
  // Swallowed: the view never receives the event. The page menu is offered on each right-button
  // press, release and double-click; the ContextMenu event itself shows nothing.
  return true;
}

// Returns null for an index out of range, so callers such as ClosePage and ShowPageAt can pass
// stale or computed indices.
TVynHtmlViewPageItem *TVynWebBrowserCenter::Page(int Index) const {
  if (Index < 0 || Index >= FPages.Count())
    return nullptr;
  return static_cast<TVynHtmlViewPageItem *>(FPages.Items(Index));
}

void TVynWebBrowserCenter::VisitNewPage(const QString &Url, const QString &TargetName) {
  AddPendingFirstPage();
  // An empty target always gets a new page. A named target reuses the first page of that name,
  // compared without regard to case.
  TVynHtmlViewPageItem *page = TargetName.isEmpty() ? nullptr : FindPageByTarget(TargetName);
  if (!page)
    page = AddPage(Url, QString());
  SetCurrent(page);
  page->NavigateTo(Url, true, TargetName);
}

bool TVynWebBrowserCenter::SearchLyric(const QString &Title, const QString &Artist) {
  // Returns false when there is no title or no handler; an empty artist is passed on as it is.
  if (Title.isEmpty() || !OnLyricRequest)
    return false;
  OnLyricRequest(Title, Artist);
  return true;
}

void TVynWebBrowserCenter::AddPendingFirstPage() {
  if (!FFirstPagePending)
    return;
  // The flag is cleared before AddPage, which itself calls AddPendingFirstPage; otherwise that
  // call would add a second first page.
  FFirstPagePending = false;
  AddPage(QString(), QString());
}

TVynHtmlViewPageItem *TVynWebBrowserCenter::AddPage(const QString &Url, const QString &Title) {
  AddPendingFirstPage();
  auto item = std::make_unique<TVynHtmlViewPageItem>(&FPages);
  TVynHtmlViewPageItem *page = item.get();
  page->Url = Url;
  page->SetTitle(Title);
  // Host lets the page report its title, state and progress back to this centre.
  page->Profile = Profile;
  page->Host = this;
  const int index = FPages.Add(item);
  if (HostPanel)
    page->BindToPanel(HostPanel);
  // The tab is inserted at the page's index before ShowPageAt, so selecting the page finds its
  // tab.
  if (OnPageAdded)
    OnPageAdded(index, page);
  ShowPageAt(index);
  return page;
}

void TVynWebBrowserCenter::ClosePage(int Index, bool Silent) {
  const bool wasSilent = FSilentClose;
  // The previous silence is saved and restored at the end, so a nested close keeps the outer
  // call's setting.
  FSilentClose = Silent;
  // Chooses the next current page. Normally it is the previous one; closing index 0 picks the page
  // that slides into index 0. Example: with 3 pages, closing 2 gives 1 and closing 0 gives 0. With
  // a single page, -1 leaves no current page.
  int next = Index - 1;
  if (next < 0)
    next = FPages.Count() > 1 ? Index : -1;
  if (TVynHtmlViewPageItem *page = Page(Index)) {
    if (page == FCurrent)
      FCurrent = nullptr;
    // The item leaves the list first, so OnPageRemoved sees the shortened list while the page is
    // still alive. It is destroyed only when gone is reset.
    std::unique_ptr<TUltraLinkObject> gone = FPages.Extract(Index);
    // The silent path belongs to the form's RemoveTabAndPage, which has already removed the tab
    // itself.
    if (!FSilentClose && OnPageRemoved)
      OnPageRemoved(Index, page);
    gone.reset();
    // Reports the absence of a current page before a next one, if any, is chosen.
    SetCurrent(nullptr);
    if (TVynHtmlViewPageItem *nextPage = Page(next))
      SetCurrent(nextPage);
  }
  FSilentClose = wasSilent;
}

void TVynWebBrowserCenter::ShowPageAt(int Index) {
  // An invalid index does nothing.
  TVynHtmlViewPageItem *page = Page(Index);
  if (!page)
    return;
  SetCurrent(page);
  // Selecting the tab emits currentChanged, which calls back into ShowPageAt. The tab bar emits
  // that signal only when the index actually changes, so the loop ends there.
  if (OnPageSelected)
    OnPageSelected(Index);
}

void TVynWebBrowserCenter::SetCurrent(TVynHtmlViewPageItem *Page) {
  FCurrent = Page;
  // The current page is the one the host panel shows.
  if (Page && HostPanel && Page->Window()) {
    HostPanel->setCurrentWidget(Page->Window());
    Page->Window()->show();
    BackEnabled(Page->Window()->wbMain->history()->canGoBack());
    ForwardEnabled(Page->Window()->wbMain->history()->canGoForward());
  }
  if (OnCurrentChanged)
    OnCurrentChanged();
}

void TVynWebBrowserCenter::NavigateCurrent(const QString &Url, bool OpenedAsNewPage,
                                           const QString &TargetName) {
  if (Url.isEmpty())
    return;
  AddPendingFirstPage();
  // With no current page, the address opens in a new page, or in the page named by TargetName if
  // there is one.
  if (FCurrent)
    FCurrent->NavigateTo(Url, OpenedAsNewPage, TargetName);
  else
    VisitNewPage(Url, TargetName);
}

void TVynWebBrowserCenter::GoHome() {
  // An empty home address does nothing here. Only the user's Home action tells the user why.
  if (HomeUrl.isEmpty())
    return;
  AddPendingFirstPage();
  // A current page that already has a title keeps its content, and home opens in a new page. An
  // untitled one, such as the blank first page, is reused.
  if (FCurrent && !FCurrent->Title().isEmpty())
    VisitNewPage(HomeUrl, QString());
  else
    NavigateCurrent(HomeUrl);
}

void TVynWebBrowserCenter::GoBack() {
  if (FCurrent)
    FCurrent->GoBack();
}

void TVynWebBrowserCenter::GoForward() {
  if (FCurrent)
    FCurrent->GoForward();
}

void TVynWebBrowserCenter::Stop() {
  if (FCurrent)
    FCurrent->Stop();
}

// Returns the first match.
TVynHtmlViewPageItem *TVynWebBrowserCenter::FindPageByTarget(const QString &TargetName) const {
  for (int i = 0; i < FPages.Count(); ++i)
    if (Page(i)->TargetName.compare(TargetName, Qt::CaseInsensitive) == 0)
      return Page(i);
  return nullptr;
}

bool TVynWebBrowserCenter::CheckUrl(TfmHtmlViewWnd *Window, const QString &Url) {
  // False when no handler is set.
  return OnCheckUrl && OnCheckUrl(Window, Url);
}

bool TVynWebBrowserCenter::WouldTakeUrl(const QString &Url) {
  return OnWouldTakeUrl && OnWouldTakeUrl(Url);
}

void TVynWebBrowserCenter::PostClosePage(int Index) {
  // "BrowserCenter_CloseHtmlPage": the page asks from inside its own event.
  QMetaObject::invokeMethod(this, [this, Index] { ClosePage(Index, false); }, Qt::QueuedConnection);
}

bool TVynWebBrowserCenter::IsCurrentPage(const TVynHtmlViewPageItem *Page) const {
  return Page && Page == FCurrent;
}

void TVynWebBrowserCenter::PageBound(TVynHtmlViewPageItem *Page) {
  // Added once; the stack keeps the window where the page made it.
  if (HostPanel && Page->Window() && HostPanel->indexOf(Page->Window()) < 0)
    HostPanel->addWidget(Page->Window());
}

void TVynWebBrowserCenter::PageTitleChanged(TVynHtmlViewPageItem *Page) {
  const int index = Page->PageIndex();
  // A negative index means the page is no longer in the list, so its report is dropped.
  if (index >= 0 && OnTitleChanged)
    OnTitleChanged(index);
}

void TVynWebBrowserCenter::PageStateChanged(TVynHtmlViewPageItem *Page) {
  if (Page->PageIndex() >= 0 && OnPageStateChanged)
    OnPageStateChanged(Page);
}

void TVynWebBrowserCenter::PageProgress(TVynHtmlViewPageItem *Page, int Maximum, int Position) {
  if (Page->PageIndex() >= 0 && OnProgress)
    OnProgress(Page, Maximum, Position);
}

void TVynWebBrowserCenter::BackEnabled(bool Enabled) {
  if (OnBackEnabled)
    OnBackEnabled(Enabled);
}

void TVynWebBrowserCenter::ForwardEnabled(bool Enabled) {
  if (OnForwardEnabled)
    OnForwardEnabled(Enabled);
}

void TVynWebBrowserCenter::ShowPageMenu() {
  // With no actions in the menu, nothing pops up.
  if (PageMenu && !PageMenu->actions().isEmpty())
    PageMenu->popup(QCursor::pos());
}

// --- the form ---

TfmWebBrowser::TfmWebBrowser(QWebEngineProfile *Profile, QWidget *Parent, bool Debug)
    : TVynWebBrowserView(Parent) {
  setObjectName(QStringLiteral("fmWebBrowser"));
  setWindowTitle(QStringLiteral("Browser"));
  // The Debug flag decides whether this form's centre registers as the program's single one. No Qt
  // parent is given, because the unique_ptr owns the centre.
  FCenter = std::make_unique<TVynWebBrowserCenter>(Debug);
  FCenter->Profile = Profile;
  FExternal = std::make_unique<TVynIEExternal>();
  FLang = UltraNewTextStore(QStringLiteral("fmWebBrowser"), this);
  BuildActions();
  BuildFrame();
  LoadImages();
  tmDelayGoHome = new QTimer(this);
  tmDelayGoHome->setSingleShot(true);
  connect(tmDelayGoHome, &QTimer::timeout, this, [this] { DelayGoHomeTimer(); });
  // Forwards the filter's keyword with the current FKeywordAction, as last read by ApplySettings.
  FExternal->Filters()->SearchSongUrlFilter()->OnSearchKeyword =
      [this](TVynIEExtSearchSongUrlFilter *, const QString &keyword) {
        if (OnKeywordAction)
          OnKeywordAction(keyword, FKeywordAction);
      };
  FExternal->Filters()->MusicCenterPlayFilter()->OnPlaylist =
      [this](TVynIEExtMusicCenterPlayFilter *, const QStringList &titles, const QStringList &artists) {
        if (OnPlaylist)
          OnPlaylist(titles, artists);
      };
  // HostPanel and PageMenu are set before HookCenter and before any page exists, so the first page
  // binds to the stack.
  FCenter->HostPanel = fpWebBrowser;
  FCenter->PageMenu = pmHtmlPage;
  HookCenter();
  ArtistDataSwitch = TVynWebBrowserCenter::CommandLineSwitch(QStringLiteral("MP_USE"));
  // Without a product home page, ArtistDataUrl stays empty, and DelayGoHomeTimer's NavigateCurrent
  // then does nothing.
  if (const QString site = TVynMediaFunctionEx::ProductHomePage(); !site.isEmpty())
    ArtistDataUrl = site + QStringLiteral("musics/ombrel/index.html");
  UltraBindTexts(FLang, this);
}

TfmWebBrowser::~TfmWebBrowser() {
  // The centre and its pages go before FExternal, which OnCheckUrl and OnWouldTakeUrl reach
  // through.
  FCenter.reset();
  FExternal.reset();
}

void TfmWebBrowser::BuildActions() {
  auto make = [this](QAction *&action, const char *name, const char *caption) {
    action = new QAction(QString::fromUtf8(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    // Added to the form, so the actions' shortcuts work while the form has focus.
    addAction(action);
  };
  make(actGoBack, "actGoBack", "Back");
  make(actGoForward, "actGoForward", "Forward");
  make(actStop, "actStop", "Stop");
  make(actGoHome, "actGoHome", "Home");
  make(actNewPage, "actNewPage", "New Page");
  make(actClosePage, "actClosePage", "Close Page");
  make(actCloseAllPages, "actCloseAllPages", "Close All Pages");
  make(actGotoPrevPage, "actGotoPrevPage", "Prev Page");
  make(actGotoNextPage, "actGotoNextPage", "Next Page");
  make(actShowPageTabMenus, "actShowPageTabMenus", "显示页面标签菜单");
  make(actSwitchTabPagePos, "actSwitchTabPagePos", "交换标签上下方位置");
  make(actShowExtPanel, "actShowExtPanel", "显示扩展面板");
  actSwitchTabPagePos->setToolTip(QStringLiteral("上下交换页标签位置"));
  // Stay disabled until SetCurrent reads the current page's history.
  actGoBack->setEnabled(false);
  actGoForward->setEnabled(false);

  connect(actGoBack, &QAction::triggered, this, [this] { FCenter->GoBack(); });
  connect(actGoForward, &QAction::triggered, this, [this] { FCenter->GoForward(); });
  connect(actStop, &QAction::triggered, this, [this] { FCenter->Stop(); });
  connect(actGoHome, &QAction::triggered, this, [this] {
    // The user's Home says what is missing; the automatic returns home stay quiet.
    if (FCenter->HomeUrl.isEmpty()) {
      TDialogService::Instance().MessageDlg(FLang->GetText(QStringLiteral("Prompt_NoHomePage")),
                                            TMsgDlgType::mtInformation, mbOK);
      return;
    }
    FCenter->GoHome();
  });
  connect(actNewPage, &QAction::triggered, this, [this] { FCenter->VisitNewPage({}, {}); });
  // Closes the selected tab's page with the notice on, so OnPageRemoved removes the tab. When that
  // leaves no page, GoHome opens a new one; with no home address, no page remains.
  connect(actClosePage, &QAction::triggered, this, [this] {
    const int index = tsHtmlPages->currentIndex();
    if (index >= 0 && index < tsHtmlPages->count())
      FCenter->ClosePage(index, false);
    if (FCenter->PageCount() == 0)
      FCenter->GoHome();
  });
  connect(actCloseAllPages, &QAction::triggered, this, [this] {
    // Walks backwards, so each index is still valid after the closes before it.
    for (int index = tsHtmlPages->count() - 1; index >= 0; --index)
      FCenter->ClosePage(index, false);
    if (FCenter->PageCount() == 0)
      FCenter->GoHome();
  });
  connect(actGotoPrevPage, &QAction::triggered, this, [this] {
    if (tsHtmlPages->currentIndex() > 0)
      tsHtmlPages->setCurrentIndex(tsHtmlPages->currentIndex() - 1);
  });
  connect(actGotoNextPage, &QAction::triggered, this, [this] {
    if (tsHtmlPages->currentIndex() + 1 < tsHtmlPages->count())
      tsHtmlPages->setCurrentIndex(tsHtmlPages->currentIndex() + 1);
  });
  connect(actShowPageTabMenus, &QAction::triggered, this, [this] {
    pmPageTab->popup(btnShowPageTabMenus->mapToGlobal(QPoint(0, btnShowPageTabMenus->height())));
  });
  connect(actSwitchTabPagePos, &QAction::triggered, this, [this] {
    // Switches to the opposite side from the current shape. The saved value, 1 for bottom and 0
    // for top, is the one ApplySettings reads.
    const bool bottom = tsHtmlPages->shape() != QTabBar::RoundedSouth;
    SetTabsBottom(bottom);
    if (TVynMediaSettings *settings = MediaSettings()) {
      settings->WebBrowserSet->HtmlPagePosition = bottom ? 1 : 0;
      settings->SaveSettings();
    }
  });

  pmPageTab = new QMenu(this);
  pmPageTab->setObjectName(QStringLiteral("pmPageTab"));
  pmPageTab->addAction(actClosePage);
  pmPageTab->addAction(actCloseAllPages);
  pmPageTab->addSeparator();
  pmPageTab->addAction(actGotoPrevPage);
  pmPageTab->addAction(actGotoNextPage);
  pmPageTab->addSeparator();
  pmPageTab->addAction(actSwitchTabPagePos);
  pmPageTab->addAction(actShowExtPanel);
  // The pages' menu: nothing in it, so a right click in a page shows nothing.
  pmHtmlPage = new QMenu(this);
  pmHtmlPage->setObjectName(QStringLiteral("pmHtmlPage"));
}

void TfmWebBrowser::BuildFrame() {
  // The web centre's layout holds the tab row and the stack at indices 0 and 1, which
  // SetTabsBottom reorders.
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlToolbar = new QWidget(this);
  pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
  auto *tools = new QHBoxLayout(pnlToolbar);
  tools->setContentsMargins(4, 2, 4, 2);
  auto button = [](QToolButton *&target, const char *name, QAction *action, QWidget *owner) {
    target = new QToolButton(owner);
    target->setObjectName(QString::fromLatin1(name));
    target->setDefaultAction(action);
    target->setAutoRaise(true);
  };
  button(btnGoBack, "btnGoBack", actGoBack, pnlToolbar);
  button(btnGoForward, "btnGoForward", actGoForward, pnlToolbar);
  button(btnStop, "btnStop", actStop, pnlToolbar);
  button(btnGoHome, "btnGoHome", actGoHome, pnlToolbar);
  for (QToolButton *b : {btnGoBack, btnGoForward, btnStop, btnGoHome})
    tools->addWidget(b);
  auto *divider = new QFrame(pnlToolbar);
  divider->setFrameShape(QFrame::VLine);
  tools->addWidget(divider);
  lblBrowser = new QLabel(pnlToolbar);
  lblBrowser->setObjectName(QStringLiteral("lblBrowser"));
  tools->addWidget(lblBrowser);
  tools->addStretch(1);
  // Driven by the settings and the main window; never shown.
  cbKeywordAction = new QComboBox(pnlToolbar);
  cbKeywordAction->setObjectName(QStringLiteral("cbKeywordAction"));
  cbKeywordAction->addItems({QStringLiteral("搜索"), QStringLiteral("直接播放")});
  cbKeywordAction->hide();
  cbPresetCacheUserMode = new QComboBox(pnlToolbar);
  cbPresetCacheUserMode->setObjectName(QStringLiteral("cbPresetCacheUserMode"));
  cbPresetCacheUserMode->addItems({QStringLiteral("高速带宽(2M)"), QStringLiteral("ADSL(512K)"),
                                   QStringLiteral("播放优先"), QStringLiteral("高品质优先")});
  cbPresetCacheUserMode->hide();
  layout->addWidget(pnlToolbar);

  pnlWorkCenter = new QWidget(this);
  pnlWorkCenter->setObjectName(QStringLiteral("pnlWorkCenter"));
  auto *work = new QVBoxLayout(pnlWorkCenter);
  work->setContentsMargins(0, 0, 0, 0);
  pnlWebCenter = new QWidget(pnlWorkCenter);
  pnlWebCenter->setObjectName(QStringLiteral("pnlWebCenter"));
  work->addWidget(pnlWebCenter);
  auto *web = new QVBoxLayout(pnlWebCenter);
  web->setContentsMargins(0, 0, 0, 0);
  web->setSpacing(0);

  pnlPageTabs = new QWidget(pnlWebCenter);
  pnlPageTabs->setObjectName(QStringLiteral("pnlPageTabs"));
  auto *tabs = new QHBoxLayout(pnlPageTabs);
  tabs->setContentsMargins(0, 0, 0, 0);
  tsHtmlPages = new QTabBar(pnlPageTabs);
  tsHtmlPages->setObjectName(QStringLiteral("tsHtmlPages"));
  tsHtmlPages->setTabsClosable(true);
  tsHtmlPages->setExpanding(false);
  tsHtmlPages->setElideMode(Qt::ElideNone);
  tsHtmlPages->setUsesScrollButtons(true);
  // Right clicks on the tab bar are not in a web view, so the application's filter lets them
  // through to this menu.
  tsHtmlPages->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tsHtmlPages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { pmPageTab->popup(tsHtmlPages->mapToGlobal(at)); });
  // Fires also when the program selects a tab.
  connect(tsHtmlPages, &QTabBar::currentChanged, this, [this](int index) { tsHtmlPagesClick(index); });
  // CloseTab refuses to close the last page.
  connect(tsHtmlPages, &QTabBar::tabCloseRequested, this, [this](int index) { CloseTab(index); });
  tabs->addWidget(tsHtmlPages, 1);
  pnlPageTabButtons = new QWidget(pnlPageTabs);
  pnlPageTabButtons->setObjectName(QStringLiteral("pnlPageTabButtons"));
  auto *tabButtons = new QHBoxLayout(pnlPageTabButtons);
  tabButtons->setContentsMargins(0, 0, 2, 0);
  // The button's picture comes from Glyphs/TfmWebBrowser_<name>.png. If it does not load, the
  // button has no glyph. The button's size at this point is then fixed.
  const auto glyphButton = [this](TUltraTransButton *&field, const char *name, QAction *action) {
    field = new TUltraTransButton(pnlPageTabButtons);
    field->setObjectName(QLatin1String(name));
    QImage strip;
    if (TUltraGraphicUtils::LoadPicture(
            ImagesPath + QStringLiteral("Glyphs/TfmWebBrowser_%1.png").arg(QLatin1String(name)),
            strip))
      field->SetGlyph(strip);
    field->setFixedSize(field->size());
    field->SetAction(action);
  };
  glyphButton(btnClosePage, "btnClosePage", actClosePage);
  glyphButton(btnShowPageTabMenus, "btnShowPageTabMenus", actShowPageTabMenus);
  tabButtons->addWidget(btnClosePage);
  tabButtons->addWidget(btnShowPageTabMenus);
  tabs->addWidget(pnlPageTabButtons);

  fpWebBrowser = new QStackedWidget(pnlWebCenter);
  fpWebBrowser->setObjectName(QStringLiteral("fpWebBrowser"));
  web->addWidget(pnlPageTabs);
  web->addWidget(fpWebBrowser, 1);
  layout->addWidget(pnlWorkCenter, 1);
}

void TfmWebBrowser::LoadImages() {
  ilHtmlPages.Clear();
  // Fills the list with the loading frames at indices 0 to LoadingFrames - 1, named with two
  // zero-padded digits (frame 3 gives Loading03.bmp), then Normal.bmp after them.
  for (int frame = 0; frame < LoadingFrames; ++frame)
    TUltraGraphicUtils::AddImageFile(
        ilHtmlPages, ImagesPath + QStringLiteral("Browsers/Loading%1.bmp").arg(frame, 2, 10, QLatin1Char('0')));
  TUltraGraphicUtils::AddImageFile(ilHtmlPages, ImagesPath + QStringLiteral("Browsers/Normal.bmp"));
}

void TfmWebBrowser::HookCenter() {
  TVynWebBrowserCenter &center = *FCenter;
  center.OnPageAdded = [this](int index, TVynHtmlViewPageItem *page) {
    // FTabImages is kept parallel to the tabs, so each entry is inserted at the tab's index.
    FTabImages.insert(index, imNormal);
    tsHtmlPages->insertTab(index, CutCaption(page->Title(), TabLayoutWidth));
    SetTabImage(index, imNormal);
    LayoutTabs();
    // Emits currentChanged, which selects the page through tsHtmlPagesClick. AddPage then calls
    // ShowPageAt for the same index.
    tsHtmlPages->setCurrentIndex(index);
  };
  center.OnPageRemoved = [this](int index, TVynHtmlViewPageItem *) {
    // Removing a tab can move the current index. The guard stops tsHtmlPagesClick from selecting a
    // page while tabs and pages are out of step.
    FDeletingTab = true;
    tsHtmlPages->removeTab(index);
    if (index < FTabImages.size())
      FTabImages.removeAt(index);
    FDeletingTab = false;
    LayoutTabs();
  };
  center.OnPageSelected = [this](int index) { tsHtmlPages->setCurrentIndex(index); };
  center.OnCurrentChanged = [this] {
    const int index = FCenter->CurrentIndex();
    // Only moves the tab bar when it differs, so no needless currentChanged round trip is started.
    if (index >= 0 && index < tsHtmlPages->count() && tsHtmlPages->currentIndex() != index)
      tsHtmlPages->setCurrentIndex(index);
  };
  center.OnTitleChanged = [this](int index) {
    if (index < tsHtmlPages->count())
      tsHtmlPages->setTabText(index, CutCaption(FCenter->Page(index)->Title(), TabTitleWidth));
  };
  center.OnBackEnabled = [this](bool enabled) { actGoBack->setEnabled(enabled); };
  center.OnForwardEnabled = [this](bool enabled) { actGoForward->setEnabled(enabled); };
  center.OnPageStateChanged = [this](TVynHtmlViewPageItem *page) {
    const int index = page->PageIndex();
    if (!page->Busy()) {
      SetTabImage(index, imNormal);
      return;
    }
    // Each busy report shows the stored frame and advances it. The last frame wraps to 0, and an
    // out-of-range value restarts at 0.
    int frame = page->AnimationFrame;
    if (frame < 0 || frame >= LoadingFrames)
      frame = 0;
    SetTabImage(index, frame);
    page->AnimationFrame = (frame + 1) % LoadingFrames;
  };
  center.OnProgress = [this](TVynHtmlViewPageItem *page, int, int) {
    // Progress only restores the normal icon once loading is over; the animation is left to state
    // changes.
    if (!page->Busy())
      SetTabImage(page->PageIndex(), imNormal);
  };
  center.OnCheckUrl = [this](TfmHtmlViewWnd *, const QString &url) {
    return FExternal->Filters()->Check(url);
  };
  center.OnWouldTakeUrl = [this](const QString &url) { return FExternal->Filters()->Takes(url); };
}

QString TfmWebBrowser::CutCaption(const QString &Caption, int Width) const {
  return TUltraGraphicUtils::EllipsisText(tsHtmlPages->font(), Width, Caption, 8);
}

// Re-cuts every caption from its page's full title, so a width change does not stack one ellipsis
// on another.
void TfmWebBrowser::LayoutTabs() {
  for (int i = 0; i < tsHtmlPages->count(); ++i)
    if (TVynHtmlViewPageItem *page = FCenter->Page(i))
      tsHtmlPages->setTabText(i, CutCaption(page->Title(), TabLayoutWidth));
}

void TfmWebBrowser::resizeEvent(QResizeEvent *Event) {
  QWidget::resizeEvent(Event);
  LayoutTabs();
}

void TfmWebBrowser::SetTabImage(int Index, int Image) {
  // An index without a tab does nothing. FTabImages is updated only where an entry exists.
  if (Index < 0 || Index >= tsHtmlPages->count())
    return;
  if (Index < FTabImages.size())
    FTabImages[Index] = Image;
  tsHtmlPages->setTabIcon(Index, ilHtmlPages.Icon(Image));
}

int TfmWebBrowser::TabImage(int Index) const {
  // Returns -1 for an index with no tab image.
  return Index >= 0 && Index < FTabImages.size() ? FTabImages[Index] : -1;
}

void TfmWebBrowser::SetTabsBottom(bool Bottom) {
  auto *web = static_cast<QVBoxLayout *>(pnlWebCenter->layout());
  web->removeWidget(pnlPageTabs);
  // Index 1 puts the tab row under the stack, and 0 puts it above. The shape set next is what
  // actSwitchTabPagePos reads back.
  web->insertWidget(Bottom ? 1 : 0, pnlPageTabs);
  tsHtmlPages->setShape(Bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
}

bool TfmWebBrowser::tsHtmlPagesCanClose(int) const {
  // The tab's close button can never remove the last page.
  return FCenter->PageCount() > 1;
}

void TfmWebBrowser::CloseTab(int Index) {
  if (tsHtmlPagesCanClose(Index))
    RemoveTabAndPage(Index);
}

void TfmWebBrowser::DeleteTabPage(int Index) {
  // Unlike CloseTab, this may remove the last page, and then goes home to open a fresh one.
  if (RemoveTabAndPage(Index) && FCenter->PageCount() == 0)
    FCenter->GoHome();
}

bool TfmWebBrowser::RemoveTabAndPage(int Index) {
  if (Index < 0 || Index >= tsHtmlPages->count())
    return false;
  // The tab goes first (under the guard), so that the page the centre makes current next
  // is at the same index as its tab.
  FDeletingTab = true;
  tsHtmlPages->removeTab(Index);
  FTabImages.removeAt(Index);
  FDeletingTab = false;
  // Silent, so OnPageRemoved does not remove a second tab at the same index.
  FCenter->ClosePage(Index, true);
  LayoutTabs();
  return true;
}

void TfmWebBrowser::tsHtmlPagesClick(int Index) {
  // Ignores tab changes made while a tab is being removed.
  if (!FDeletingTab)
    FCenter->ShowPageAt(Index);
}

void TfmWebBrowser::Initialize() {
  // Arms the one-time delayed home that StartDelayedHome runs.
  FHomePending = true;
  FExternal->LoadRules();
  FCenter->AddFirstPageLater();
  // The first page is added now only if the form is already visible; otherwise showEvent adds it.
  if (isVisible())
    FCenter->AddPendingFirstPage();
}

void TfmWebBrowser::showEvent(QShowEvent *Event) {
  // Runs before the base showEvent, so the form appears with its first page in place.
  FCenter->AddPendingFirstPage();
  TVynWebBrowserView::showEvent(Event);
}

void TfmWebBrowser::StartDelayedHome() {
  if (!FHomePending)
    return;
  // Cleared first, so only the first call starts the timer.
  FHomePending = false;
  tmDelayGoHome->setInterval(50);
  tmDelayGoHome->start();
}

void TfmWebBrowser::DelayGoHomeTimer() {
  tmDelayGoHome->stop();
  // With the artist-data switch, the artist page opens instead of home; an empty artist address is
  // ignored.
  if (ArtistDataSwitch)
    FCenter->NavigateCurrent(ArtistDataUrl);
  else
    FCenter->GoHome();
}

void TfmWebBrowser::ApplySettings() {
  const TVynMediaSettings *settings = MediaSettings();
  if (!settings)
    return;
  // HtmlPagePosition 1 means tabs at the bottom; any other value puts them at the top.
  SetTabsBottom(settings->WebBrowserSet->HtmlPagePosition == 1);
  FKeywordAction = settings->DirectPlaySet->KeywordActionType;
  cbKeywordAction->setCurrentIndex(FKeywordAction);
  cbPresetCacheUserMode->setCurrentIndex(settings->DirectPlaySet->CacheUserMode);
}

void TfmWebBrowser::RenavigateAll() {
  for (int i = 0; i < FCenter->PageCount(); ++i) {
    TVynHtmlViewPageItem *page = FCenter->Page(i);
    // Pages that never had an address are left as they are.
    if (page->Url.isEmpty())
      continue;
    page->NavigateTo(page->Url, false, page->TargetName);
    // Navigating shows a hidden window; only the current page stays in view.
    if (page != FCenter->CurrentPage() && page->Window())
      page->Window()->hide();
  }
}

int TfmWebBrowser::CacheUserMode() const {
  return cbPresetCacheUserMode->currentIndex();
}

void TfmWebBrowser::ChooseCacheUserMode(int mode) {
  // Changing the hidden combo by code raises nothing by itself, so the change handler is called by
  // hand.
  cbPresetCacheUserMode->setCurrentIndex(mode);
  cbPresetCacheUserModeChange();
}

void TfmWebBrowser::cbPresetCacheUserModeChange() {
  const int mode = cbPresetCacheUserMode->currentIndex();
  // An index of -1, meaning nothing chosen, raises no event.
  if (mode >= 0 && OnCacheUserModeChange)
    OnCacheUserModeChange(mode);
}
