#include "shell/web/HtmlViewWnd.h"

#include "Components/EasySystem/Controls/UltraInputSource.h"
#include "services/web/VynIEExternal.h"

#include <QAction>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineView>
#include <algorithm>
#include <iterator>

namespace {

// Runs in an isolated world of the main frame: page scripts share the document but not
// this script's variables or prototypes. It keeps what the user did last and hands it out
// once: the address of the link of a click that came from the user (a script's click() or
// dispatched event is not trusted), or "form:" and the address (without query) a form
// sends to, when the user sent it (a trusted submit while the user is active: a click or a
// key, not a script's requestSubmit()).
const char *const kUserClickScript = R"JS(
(function () {
  var noted = '';
  var formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
  window.addEventListener('click', function (e) {
    noted = '';
    if (!e.isTrusted)
      return;
    for (var n = e.target; n; n = n.parentNode) {
      if (n.localName === 'a' || n.localName === 'area') {
        noted = typeof n.href === 'string' ? n.href : '';
        return;
      }
    }
  }, true);
  window.addEventListener('submit', function (e) {
    noted = '';
    if (!e.isTrusted || !navigator.userActivation || !navigator.userActivation.isActive)
      return;
    var s = e.submitter;
    var action = s && s.hasAttribute('formaction') ? s.formAction : formAction.call(e.target);
    noted = 'form:' + String(action).split('#')[0].split('?')[0];
  }, true);
  window.__zydTakeUserClick = function () {
    var c = noted;
    noted = '';
    return c;
  };
})();
)JS";

QString AddressOf(const QUrl &Url) {
  return Url.toString(QUrl::FullyEncoded);
}

// The schemes a page may load besides the own one; anything else (which the engine would
// hand to another program) is refused.
bool KnownScheme(const QString &Scheme) {
  static const QStringList known = {QStringLiteral("http"),  QStringLiteral("https"),
                                    QStringLiteral("about"), QStringLiteral("data"),
                                    QStringLiteral("blob"),  QStringLiteral("file")};
  return known.contains(Scheme);
}

} // namespace

// --- the own scheme ---

void VynRegisterOwnLinkScheme() {
  const QByteArray name(VynOwnLinkScheme);
  if (QWebEngineUrlScheme::schemeByName(name).name() == name)
    return;
  QWebEngineUrlScheme scheme(name);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void TVynOwnLinkSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job) {
  ++requests_;
  job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

TVynOwnLinkSchemeHandler *VynOwnLinkHandler(QWebEngineProfile *profile) {
  const QByteArray name(VynOwnLinkScheme);
  if (auto *installed = const_cast<QWebEngineUrlSchemeHandler *>(profile->urlSchemeHandler(name)))
    return dynamic_cast<TVynOwnLinkSchemeHandler *>(installed);
  auto *handler = new TVynOwnLinkSchemeHandler(profile);
  profile->installUrlSchemeHandler(name, handler);
  return handler;
}

// --- the page item ---

TVynHtmlViewPageItem::TVynHtmlViewPageItem(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

TVynHtmlViewPageItem::~TVynHtmlViewPageItem() {
  if (FWindow) {
    FWindow->Unlink();
    delete FWindow.data();
  }
}

void TVynHtmlViewPageItem::SetTitle(const QString &Value) {
  FTitle = Value;
  if (Host)
    Host->PageTitleChanged(this);
}

int TVynHtmlViewPageItem::PageIndex() const {
  return Parent ? Parent->IndexOf(this) : -1;
}

bool TVynHtmlViewPageItem::Busy() const {
  return FWindow && FWindow->Busy;
}

void TVynHtmlViewPageItem::BindToPanel(QWidget *Panel) {
  if (!Panel || Panel == FPanel)
    return;
  FPanel = Panel;
  if (!FWindow) {
    FWindow = new TfmHtmlViewWnd(this, Profile, Panel);
    FWindow->hide();
  }
  if (Host)
    Host->PageBound(this);
}

void TVynHtmlViewPageItem::NavigateTo(const QString &Address, bool OpenedAsNewPage,
                                      const QString &Target) {
  TargetName = Target;
  if (!FWindow)
    return;
  FWindow->OpenedAsNewPage = OpenedAsNewPage;
  FWindow->Navigate(Address);
}

void TVynHtmlViewPageItem::GoBack() {
  if (FWindow)
    FWindow->wbMain->back();
}

void TVynHtmlViewPageItem::GoForward() {
  if (FWindow)
    FWindow->wbMain->forward();
}

void TVynHtmlViewPageItem::Stop() {
  // The engine ends the load (its connections close) and then reports it finished, which
  // is when the page rests: a page shown at rest is not loading on.
  if (FWindow)
    FWindow->wbMain->stop();
}

// --- the panes ---

TVynHtmlMainPage::TVynHtmlMainPage(TfmHtmlViewWnd &Window, QWebEngineProfile *Profile)
    : TVynWebPage(Profile, &Window), window_(Window) {}

bool TVynHtmlMainPage::acceptNavigationRequest(const QUrl &Url, NavigationType Type,
                                               bool MainFrame) {
  return window_.AcceptNavigation(Url, Type, MainFrame);
}

void TVynHtmlBackgroundPane::NewWindowRequested(QWebEngineNewWindowRequest &Request) {
  // The request is never opened in a page, so no window of its own ever shows.
  const QString address = AddressOf(Request.requestedUrl());
  TVynHtmlViewPageItem *page = window_.Page();
  if (address.isEmpty() || !page || !page->Host)
    return;
  // Only the user's own pop-up may reach the own scheme or the filters.
  if (VynNamesOwnLink(address) && !Request.isUserInitiated()) {
    ++window_.OwnLinksRefused;
    return;
  }
  if (!TfmHtmlViewWnd::BypassTest()) {
    if (!Request.isUserInitiated() && page->Host->WouldTakeUrl(address)) {
      ++window_.PageTakeOversRefused;
      return;
    }
    if (window_.FilterCheck(address))
      return;
  }
  page->Host->VisitNewPage(address, QString());
}

// --- the window ---

TfmHtmlViewWnd::TfmHtmlViewWnd(TVynHtmlViewPageItem *Page, QWebEngineProfile *Profile,
                               QWidget *Parent)
    : QWidget(Parent), FPage(Page) {
  setObjectName(QStringLiteral("fmHtmlViewWnd"));
  setWindowTitle(QStringLiteral("Html View"));
  QWebEngineProfile *profile = Profile ? Profile : VynWebProfile();
  VynOwnLinkHandler(profile);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  wbMain = new QWebEngineView(this);
  wbMain->setObjectName(QStringLiteral("wbMain"));
  FMainPage = new TVynHtmlMainPage(*this, profile);
  wbMain->setPage(FMainPage);
  layout->addWidget(wbMain);

  QWebEngineScript clicks;
  clicks.setName(QStringLiteral("ZydUserClicks"));
  clicks.setSourceCode(QString::fromLatin1(kUserClickScript));
  clicks.setWorldId(QWebEngineScript::ApplicationWorld);
  clicks.setInjectionPoint(QWebEngineScript::DocumentCreation);
  clicks.setRunsOnSubFrames(false);
  FMainPage->scripts().insert(clicks);

  // With "DEBUG" the engine's own menu shows; otherwise the browser's page menu (while a
  // browser centre runs, its application filter keeps the right button from every view).
  if (VynCommandLineSwitch(QStringLiteral("DEBUG"))) {
    wbMain->setContextMenuPolicy(Qt::DefaultContextMenu);
  } else {
    wbMain->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(wbMain, &QWidget::customContextMenuRequested, this, [this] {
      if (FPage && FPage->Host)
        FPage->Host->ShowPageMenu();
    });
  }

  connect(FMainPage, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest &request) { FBackground.NewWindowRequested(request); });
  connect(FMainPage, &QWebEnginePage::urlChanged, this, &TfmHtmlViewWnd::UrlChanged);
  connect(FMainPage, &QWebEnginePage::loadStarted, this, &TfmHtmlViewWnd::LoadStarted);
  connect(FMainPage, &QWebEnginePage::loadProgress, this, &TfmHtmlViewWnd::LoadProgress);
  connect(FMainPage, &QWebEnginePage::loadFinished, this, [this](bool) { LoadFinished(); });
  connect(FMainPage, &QWebEnginePage::titleChanged, this, &TfmHtmlViewWnd::TitleChanged);
  QAction *back = FMainPage->action(QWebEnginePage::Back);
  QAction *forward = FMainPage->action(QWebEnginePage::Forward);
  connect(back, &QAction::changed, this, [this, back] {
    if (FPage && FPage->Host)
      FPage->Host->BackEnabled(back->isEnabled());
  });
  connect(forward, &QAction::changed, this, [this, forward] {
    if (FPage && FPage->Host)
      FPage->Host->ForwardEnabled(forward->isEnabled());
  });
}

TfmHtmlViewWnd::~TfmHtmlViewWnd() {
  // The page goes before the view and the profile it belongs to.
  wbMain->setPage(nullptr);
  delete FMainPage;
}

void TfmHtmlViewWnd::Navigate(const QString &Url) {
  if (Url.isEmpty()) {
    wbMain->load(QUrl(QStringLiteral("about:blank")));
    return;
  }
  if (isHidden())
    show();
  wbMain->load(QUrl(Url));
}

bool TfmHtmlViewWnd::FilterCheck(const QString &Url) {
  if (Url.isEmpty() || !FPage || !FPage->Host)
    return false;
  return FPage->Host->CheckUrl(this, Url);
}

bool TfmHtmlViewWnd::BypassTest() {
  return UltraInput::KeyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
}

void TfmHtmlViewWnd::AskClosePage() {
  if (FPage && FPage->Host)
    FPage->Host->PostClosePage(FPage->PageIndex());
}

void TfmHtmlViewWnd::TakeOver(const QString &Url) {
  if (!BypassTest() && FilterCheck(Url) && OpenedAsNewPage)
    AskClosePage();
}

bool TfmHtmlViewWnd::AcceptNavigation(const QUrl &Url, int Type, bool MainFrame) {
  const QString scheme = Url.scheme().toLower();
  const bool own = scheme == QLatin1String(VynOwnLinkScheme);
  if (!own && !KnownScheme(scheme))
    return false;
  // A frame inside the page is never filtered and never reaches the own scheme.
  if (!MainFrame) {
    if (own)
      ++OwnLinksRefused;
    return !own;
  }
  QString address = AddressOf(Url);
  // Only the program's own request (and its server's redirects) or the user's click or form
  // reaches the filters. The engine names a script's or a refresh's navigation a redirect
  // too; once the address let through shows, its document runs, and whatever navigation
  // starts from then on, before its load has finished as well, is the page's.
  FUserNavigation = Type == QWebEnginePage::NavigationTypeTyped ||
                    (Type == QWebEnginePage::NavigationTypeRedirect && FUserNavigation &&
                     AddressOf(FMainPage->url()) != FLastAccepted);
  if (own || VynNamesOwnLink(address)) {
    if (Type == QWebEnginePage::NavigationTypeLinkClicked) {
      ConfirmUserAction(Url, address, false, &TfmHtmlViewWnd::OwnLinksRefused);
      return false;
    }
    if (Type != QWebEnginePage::NavigationTypeTyped) {
      ++OwnLinksRefused;
      return false;
    }
  }
  // The target is tested before it loads, with and without its trailing "/" alike.
  if (address.endsWith(QLatin1Char('/')))
    address.chop(1);
  if (!FUserNavigation && !BypassTest() && FPage && FPage->Host &&
      FPage->Host->WouldTakeUrl(address)) {
    if (Type == QWebEnginePage::NavigationTypeLinkClicked ||
        Type == QWebEnginePage::NavigationTypeFormSubmitted)
      ConfirmUserAction(Url, address, Type == QWebEnginePage::NavigationTypeFormSubmitted,
                        &TfmHtmlViewWnd::PageTakeOversRefused);
    else
      ++PageTakeOversRefused;
    return false;
  }
  const bool taken = FUserNavigation && !BypassTest() && FilterCheck(address);
  if (taken && OpenedAsNewPage)
    AskClosePage();
  if (taken || own)
    return false;
  FLastAccepted = AddressOf(Url);
  return true;
}

void TfmHtmlViewWnd::ConfirmUserAction(const QUrl &Url, const QString &Address, bool Form,
                                       int TfmHtmlViewWnd::*Refused) {
  const QString expected =
      Form ? QStringLiteral("form:") +
                 AddressOf(Url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment))
           : AddressOf(Url);
  QPointer<TfmHtmlViewWnd> self(this);
  FMainPage->runJavaScript(
      QStringLiteral("typeof __zydTakeUserClick === 'function' ? __zydTakeUserClick() : ''"),
      QWebEngineScript::ApplicationWorld,
      [self, Address, expected, Form, Refused](const QVariant &noted) {
        if (!self)
          return;
        const QString text = noted.toString();
        if (Form ? text == expected : AddressOf(QUrl(text)) == expected)
          self->TakeOver(Address);
        else
          ++(self.data()->*Refused);
      });
}

void TfmHtmlViewWnd::UrlChanged(const QUrl &Url) {
  // The address shown: a redirect is tested here; what was tested before it loaded is not
  // tested again, and nothing shown reaches the own scheme.
  const QString address = AddressOf(Url);
  if (!FUserNavigation || address.isEmpty() || address == FLastAccepted ||
      VynNamesOwnLink(address))
    return;
  if (!BypassTest() && FilterCheck(address) && OpenedAsNewPage)
    AskClosePage();
}

void TfmHtmlViewWnd::ReportState() {
  if (FPage && FPage->Host)
    FPage->Host->PageStateChanged(FPage);
}

bool TfmHtmlViewWnd::eventFilter(QObject *Watched, QEvent *Event) {
  if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) {
    const auto *key = static_cast<QKeyEvent *>(Event);
    static const int blocked[] = {Qt::Key_A, Qt::Key_C, Qt::Key_F, Qt::Key_P};
    if (key->modifiers() == Qt::ControlModifier &&
        std::find(std::begin(blocked), std::end(blocked), key->key()) != std::end(blocked))
      return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TfmHtmlViewWnd::LoadStarted() {
  // The engine's input widget exists once the page renders; installing again keeps one.
  if (QWidget *input = wbMain->focusProxy())
    input->installEventFilter(this);
  Busy = true;
  ReportState();
}

void TfmHtmlViewWnd::LoadProgress(int Percent) {
  if (!FPage || !FPage->Host)
    return;
  if (Percent < 100)
    FPage->Host->PageProgress(FPage, 100, Percent);
  else
    FPage->Host->PageProgress(FPage, 0, 0);
  if (Busy)
    ReportState();
}

void TfmHtmlViewWnd::LoadFinished() {
  Busy = false;
  FUserNavigation = false;
  // The page has shown what it was opened for; a link followed later never closes it.
  OpenedAsNewPage = false;
  ReportState();
  if (!FPage || !FPage->Host)
    return;
  FPage->Host->PageProgress(FPage, 0, 0);
  const QString address = AddressOf(FMainPage->url());
  if (!address.isEmpty() && FPage->Host->IsCurrentPage(FPage))
    FPage->Url = address;
}

void TfmHtmlViewWnd::TitleChanged(const QString &Title) {
  if (!FPage)
    return;
  FPage->SetTitle(Title);
  if (FPage->Host && FPage->Host->IsCurrentPage(FPage))
    FPage->Url = AddressOf(FMainPage->url());
}
