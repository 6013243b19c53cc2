// The main window with the web windows: what the start makes (the browser and the upgrade
// centre among the centre windows), the browser's home page and first view, the lyric
// request and the addresses a page hands to the main window, the right button in every web
// view, the views the panel hosts, the close box that keeps the browser, the hidden start and
// the options that reach the browser's lists.

#include "shell/MainWindowTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/VynP2PRecords.h"
#include "browser/VynShellServicesIntf.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "library/LibraryTable.h"
#include "library/VynSongsManager.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/scan/UltraScanFrame.h"
#include "online/UserEngine.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/sync/SyncCenter.h"
#include "shell/web/VynWebPage.h"
#include "support/FakeDialogService.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QUrlQuery>

using ZydTest::MainWindowTest;
using ZydTest::WebBrowserForm;
using namespace std::chrono_literals;

namespace {

// What every start makes: each centre window once; the sync window and the options dialog
// wait until they are asked for.
const QStringList kStartedCentres = {
    "fmDispatchWindow 1", "fmLocalManLoader 1", "fmWebBrowser 1", "fmPlayCenter 1",
    "fmDownloadCenter 1", "fmSearchCenter 1", "fmDownloadSelector 1", "fmMiniPlayCenter 1",
    "fmVideoCenter 1", "fmOnlineUpgradeCenter 1"};

// Each centre window holds the ones made before it, which only holds when they were made in
// the order of work, each once: the download centre before the selector and the search
// centre, the search centre before the now-playing window's queue takes its caches, the
// now-playing window before the main window's buttons take its commands.
void ExpectCentresJoined(const TfmZydPlayer &window) {
  EXPECT_EQ(window.Centres().SearchCenter->Status, static_cast<IVynSearchStatus *>(window.Centres().DownloadCenter.data()));
  EXPECT_EQ(window.Centres().PlayCenter->Services().Search().Downloads,
            static_cast<IVynSearchDownloads *>(&window.Centres().DownloadCenter->Downloads()));
  EXPECT_EQ(window.Centres().SearchCenter->TargetFolders, window.Centres().DownloadCenter->Downloads().TargetFolderHistory());
  EXPECT_EQ(window.Centres().SearchCenter->ResultTree, window.Centres().DownloadSelector->treeSearchResult);
  EXPECT_EQ(window.Centres().PlayCenter->Services().Queue().SearchCaches.Get(), window.Centres().SearchCenter->SearchCaches());
  EXPECT_EQ(window.Centres().DispatchWindow->Search.data(), &window.Centres().PlayCenter->Services().Search());
  EXPECT_EQ(window.Centres().DispatchWindow->SongsManager(), window.Centres().LocalManLoader->SongsManager());
  EXPECT_EQ(window.PlayStrip().btnPlay->Action(), window.Centres().PlayCenter->actPlay);
  EXPECT_EQ(window.PlayStrip().btnNext->Action(), window.Centres().PlayCenter->actNext);
}

// A page that writes every mouse button it sees into its title ("clicks 0" after a left
// press; "2" a right press, "m" a context menu).
const QByteArray kClicksPage =
    "<html><head><title>clicks</title><script>var seen = '';"
    "function note(c) { seen += c; document.title = 'clicks ' + seen; }"
    "document.addEventListener('mousedown', function (e) { note(e.button); });"
    "document.addEventListener('contextmenu', function () { note('m'); });"
    "</script></head><body style='margin:0'><div style='height:300px'>x</div></body></html>";

// A right click in the view reaches neither its page nor a menu; the left clicks around it
// do reach the page (the engine may drop the first input of a fresh view).
void ExpectRightButtonNeverArrives(QWebEngineView &view) {
  const auto seen = [&view] { return view.title().mid(QStringLiteral("clicks ").size()); };
  QWidget *input = view.focusProxy();
  ASSERT_NE(input, nullptr);
  const QPoint at(20, 20);
  bool ready = false;
  for (int attempt = 0; attempt < 12 && !ready; ++attempt) {
    QTest::mouseClick(input, Qt::LeftButton, {}, at);
    ready = QTest::qWaitFor([&] { return seen().contains('0'); }, 5000);
  }
  ASSERT_TRUE(ready);
  const qsizetype lefts = seen().count('0');
  QTest::mouseClick(input, Qt::RightButton, {}, at);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  QTest::mouseClick(input, Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen().count('0') > lefts; }, 60000));
  EXPECT_FALSE(seen().contains('2')) << seen().toStdString();
  EXPECT_FALSE(seen().contains('m')) << seen().toStdString();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace

TEST_F(MainWindowTest, CreationFollowsTheOrderOfWorkAndMakesEachWindowOnce) {
  BrowserHome = site.Url("/home.html");
  MakeWindow();
  EXPECT_EQ(LiveCentres(), kStartedCentres);
  ExpectCentresJoined(*window);
  // The end of the start: the browser took its settings, then its home page waits 50 ms.
  EXPECT_EQ(WebBrowserForm()->cbKeywordAction->currentIndex(),
            fmGlobalResource->MediaSettings()->DirectPlaySet->KeywordActionType);
  EXPECT_TRUE(WebBrowserForm()->tmDelayGoHome->isActive());

  // The tray menu, the options dialog, applying the options and a keyword's action make no
  // sync window: the options add only their dialog.
  const QPointer<TfmSearchCenter> search = Centres().SearchCenter;
  const QPointer<TfmPlayCenter> play = Centres().PlayCenter;
  emit Control<QMenu>("pmTrayIcon")->aboutToShow();
  EXPECT_EQ(&window->OptionsDialog(), &window->OptionsDialog());
  window->ApplyOptions();
  Settings().SearchSet->AutoDownloadEnabled = true; // the keyword's search starts nothing
  window->SearchBox().DoKeywordAction("harbour", 0, true);
  QStringList withOptions = kStartedCentres;
  withOptions.insert(withOptions.indexOf("fmOnlineUpgradeCenter 1"), "fmOptions 1");
  EXPECT_EQ(LiveCentres(), withOptions);
  // Opening the sync view adds the sync window, over the queue and the finished downloads;
  // nothing is made twice afterwards.
  window->SwitchView(7, false);
  window->SwitchView(7, false);
  QStringList withSync = withOptions;
  withSync.insert(withSync.indexOf("fmOptions 1"), "fmSyncCenter 1");
  EXPECT_EQ(LiveCentres(), withSync);
  EXPECT_EQ(Centres().SyncCenter->PlayQueue, &Centres().PlayCenter->Services().Queue());
  EXPECT_EQ(Centres().SyncCenter->DownloadCatalog, Centres().DownloadCenter->Downloads().DownloadCatalog());
  EXPECT_EQ(Centres().SearchCenter, search);
  EXPECT_EQ(Centres().PlayCenter, play);
  ExpectCentresJoined(*window);

  // The centre windows go with the main window.
  const TZydCentreWindows made = Centres();
  window.reset();
  EXPECT_EQ(LiveCentres(made), QStringList());
}

// The composition installs the main window's browser as the shell's browser service, so a
// page the library's web search asks for opens in a new browser page; it takes the browser
// and the dispatch window back out of their slots before they go with the main window.
TEST_F(MainWindowTest, TheLibrarysWebPagesOpenInTheMainWindowsBrowserUntilItGoes) {
  ZydTest::Watchdog watchdog(180s);
  MakeWindow();
  IVynMediaFunctionEx *webSearch = Centres().LocalManLoader->SongsManager()->MediaFuncEx();
  ASSERT_NE(webSearch, nullptr);
  ASSERT_TRUE(webSearch->OnOpenUrl);
  webSearch->OnOpenUrl(webSearch, site.Url("/artist.html"), "songs");
  ASSERT_EQ(BrowserTabs().count(), 2);
  ASSERT_TRUE(BrowserLoaded(1, "artist"));
  EXPECT_EQ(VynP2PDispatch(), static_cast<IVynP2PDispatch *>(Centres().DispatchWindow.data()));
  window.reset();
  EXPECT_EQ(VynShellWebBrowserService(), nullptr);
  EXPECT_EQ(VynP2PDispatch(), nullptr);
}

// The browser starts with one blank page, into which the home page loads 50 ms later.
TEST_F(MainWindowTest, TheBrowserShowsTheHomePageInItsFirstPage) {
  ZydTest::Watchdog watchdog(180s);
  BrowserHome = site.Url("/home.html");
  MakeWindow();
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().WebBrowser.data());
  EXPECT_TRUE(Centres().WebBrowser->isVisible());
  ASSERT_EQ(BrowserTabs().count(), 1);
  ASSERT_TRUE(BrowserLoaded(0, "home"));
  EXPECT_EQ(BrowserTabs().count(), 1);
  EXPECT_EQ(BrowserTabs().tabText(0), "home");
  EXPECT_EQ(WebBrowserForm()->fpWebBrowser->currentWidget(), Browser().Page(0)->Window());
  // Home on a titled page opens the home page in a new page.
  WebBrowserForm()->actGoHome->trigger();
  ASSERT_TRUE(BrowserLoaded(1, "home"));
  EXPECT_EQ(BrowserTabs().count(), 2);
  EXPECT_EQ(BrowserTabs().currentIndex(), 1);
}

// With no home page (the shipped data set none) the first view is the library while it
// holds songs, else the now-playing list; the browser opens no page and no host is asked.
TEST_F(MainWindowTest, WithoutAHomePageTheStartShowsTheLibraryOrTheNowPlayingList) {
  {
    ZydTest::LibraryTable table;
    table.Folders = {"Jazz"};
    table.Artists = {"Ann"};
    table.Albums = {{"Blue", "Ann"}};
    table.Songs = {{"Dusk", "Jazz", "Blue", ""}};
    TVynMediaManager library(LibraryFolder());
    ZydTest::BuildLibrary(library, table);
    ASSERT_TRUE(library.SaveAll().Saved);
  }
  MakeWindow();
  EXPECT_EQ(window->CurrentCatalogIndex(), TZydCatalog::kLibraryRoot);
  EXPECT_EQ(window->CurrentView(), 2);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), LibraryWindow());
  EXPECT_FALSE(WebBrowserForm()->tmDelayGoHome->isActive());
  // The browser, not shown, holds no page yet; its view shows one blank page.
  EXPECT_EQ(BrowserTabs().count(), 0);
  window->ShowWebBrowserView();
  EXPECT_EQ(BrowserTabs().count(), 1);
  EXPECT_TRUE(Browser().Page(0)->Url.isEmpty());
  EXPECT_TRUE(site.Log().isEmpty());
}

TEST_F(MainWindowTest, WithoutAHomePageAnEmptyLibraryStartsOnTheNowPlayingList) {
  MakeWindow();
  EXPECT_EQ(window->CurrentCatalogIndex(), 0);
  EXPECT_EQ(window->CurrentView(), 0);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().PlayCenter.data());
  EXPECT_FALSE(WebBrowserForm()->tmDelayGoHome->isActive());
  EXPECT_EQ(BrowserTabs().count(), 0);
}

// The browser's lyric request runs the main window's lyric search, whose page opens in a new
// browser page; the song web-links object is the now-playing window's too.
TEST_F(MainWindowTest, ALyricRequestOpensTheLyricPageInTheBrowser) {
  ZydTest::Watchdog watchdog(180s);
  MakeWindow();
  window->WebLinks()->LyricSearchUrl = site.Url("/lyric.html?keyword=%s");
  window->WebLinks()->Album = "Old album";
  EXPECT_FALSE(Browser().SearchLyric("", "The Lanterns"));
  ASSERT_TRUE(Browser().SearchLyric("Harbour Lights", "The Lanterns"));
  ASSERT_EQ(BrowserTabs().count(), 2);
  EXPECT_EQ(BrowserTabs().currentIndex(), 1);
  ASSERT_TRUE(BrowserLoaded(1, "lyric"));
  QUrl asked;
  for (const ZydTest::HttpLogEntry &request : site.Log())
    if (request.Target.startsWith("/lyric.html"))
      asked = QUrl(QString::fromUtf8(request.Target));
  EXPECT_EQ(QUrlQuery(asked).queryItemValue("keyword", QUrl::FullyDecoded),
            "Harbour Lights The Lanterns");
  EXPECT_TRUE(window->WebLinks()->Album.isEmpty());
  EXPECT_EQ(Centres().PlayCenter->Host().SongWebSearch(),
            static_cast<IVynMediaFunctionEx *>(window->WebLinks()));
}

// A page's search address becomes the main window's keyword action with the keyword action
// of the settings (play: the keyword is queued); an own-scheme link's songs reach it through
// its posted message, which asks the user first (No here: nothing is queued).
TEST_F(MainWindowTest, TakenAddressesOfAPageReachTheMainWindow) {
  ZydTest::Watchdog watchdog(180s);
  ZydTest::FakeDialogService dialogs;
  fmGlobalResource->MediaSettings()->DirectPlaySet->KeywordActionType = katPlay;
  const ZydTest::UserEngine engine; // playing a keyword needs one
  MakeWindow();
  auto rule = std::make_unique<TVynIEExtSearchUrlTag>();
  rule->KeyItem = "WORD=";
  rule->CheckItem = "/SEARCH?";
  WebBrowserForm()->External()->Filters()->SearchSongUrlFilter()->Rules.Add(rule);
  window->SearchBox().cbSearchSong->setEditText("");
  Browser().VisitNewPage(site.Url("/search?type=1&word=Harbour%20Lights"), {});
  ASSERT_TRUE(WaitFor([this] { return Browser().PageCount() == 1; }));
  EXPECT_EQ(window->SearchBox().cbSearchSong->currentText(), "Harbour Lights");
  TVynSimplePlaylistManager *queue = &Centres().PlayCenter->Services().Queue();
  ASSERT_EQ(queue->Items()->Count(), 1);
  EXPECT_EQ(queue->IndexOfKeyword("Harbour Lights"), 0);

  dialogs.AnswerMessage(mrNo);
  Browser().VisitNewPage("Trundal://songsdown/singerJay%20songA%20B", {});
  ASSERT_TRUE(WaitFor([&] { return dialogs.Transcript().size() == 1; }));
  EXPECT_TRUE(dialogs.Transcript()[0].Text.contains("Song: A Jay\nSong: B Jay"))
      << dialogs.Transcript()[0].Text.toStdString();
  QTest::qWait(50);
  EXPECT_EQ(queue->Items()->Count(), 1);
  EXPECT_EQ(BrowserTabs().count(), 1);
}

// A home page whose head sends it on to a search address does so on its own, not for the
// user: nothing is searched or queued, nothing asks the site for the search, and the home
// page stays.
TEST_F(MainWindowTest, AHomePageThatSendsItselfToASearchAddressStartsNothing) {
  ZydTest::Watchdog watchdog(180s);
  fmGlobalResource->MediaSettings()->DirectPlaySet->KeywordActionType = katPlay;
  site.Handle("/home.html", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HtmlPage("<html><head><title>home</title><script>"
                             "location.href = '/search?type=1&word=Harbour%20Lights';"
                             "</script></head><body>home</body></html>");
  });
  BrowserHome = site.Url("/home.html");
  MakeWindow();
  auto rule = std::make_unique<TVynIEExtSearchUrlTag>();
  rule->KeyItem = "WORD=";
  rule->CheckItem = "/SEARCH?";
  WebBrowserForm()->External()->Filters()->SearchSongUrlFilter()->Rules.Add(rule);
  window->SearchBox().cbSearchSong->setEditText("");
  ASSERT_TRUE(WaitFor([this] {
    return Browser().PageCount() == 1 && Browser().Page(0)->Window()->PageTakeOversRefused == 1;
  }));
  ASSERT_TRUE(BrowserLoaded(0, "home"));
  EXPECT_EQ(window->SearchBox().cbSearchSong->currentText(), "");
  EXPECT_EQ(Centres().PlayCenter->Services().Queue().Items()->Count(), 0);
  EXPECT_EQ(BrowserTabs().count(), 1);
  for (const ZydTest::HttpLogEntry &request : site.Log())
    EXPECT_FALSE(request.Target.startsWith("/search")) << request.Target.toStdString();
}

// The browser's centre keeps the right button from every web view of the program: neither a
// browser page nor the now-playing window's lyric pane sees it, and no menu shows.
TEST_F(MainWindowTest, ARightClickInAnyWebViewReachesNoPageAndShowsNoMenu) {
  ZydTest::Watchdog watchdog(240s);
  site.Handle("/clicks.html", [](const ZydTest::HttpLogEntry &) { return ZydTest::HtmlPage(kClicksPage); });
  MakeWindow();
  window->ShowWebBrowserView(); // no home page: the start showed another view
  Browser().VisitNewPage(site.Url("/clicks.html"), {});
  ASSERT_TRUE(BrowserLoaded(1, "clicks"));
  ExpectRightButtonNeverArrives(*Browser().Page(1)->Window()->wbMain);

  window->SwitchView(0, false);
  Centres().PlayCenter->ShowLyricPage(site.Url("/clicks.html"));
  ASSERT_TRUE(WaitFor([this] { return Centres().PlayCenter->wbLyric && static_cast<TVynWebView *>(Centres().PlayCenter->wbLyric)->title() == "clicks"; }));
  ASSERT_TRUE(static_cast<TVynWebView *>(Centres().PlayCenter->wbLyric)->isVisible());
  ExpectRightButtonNeverArrives(*static_cast<TVynWebView *>(Centres().PlayCenter->wbLyric));
}

TEST_F(MainWindowTest, ViewsHostOrShowTheirWindowAndCheckBothItems) {
  MakeWindow();
  // The library window waits hidden, outside the panel, until a library view shows it.
  ASSERT_NE(LibraryWindow(), nullptr);
  EXPECT_FALSE(LibraryWindow()->isVisible());
  EXPECT_LT(Control<QStackedWidget>("fpModule")->indexOf(LibraryWindow()), 0);
  window->SearchBox().cbSearchSong->setEditText("harbour");
  window->SwitchView(7, false); // the sync window exists from here on
  const QStringList centres = LiveCentres();
  struct Case {
    int view;
    QString hosted;  // the module panel's page afterwards
    int checked;     // the view whose two items are checked
    int kind;        // the library window's catalogue kind afterwards
  };
  const Case cases[] = {
      {0, "fmPlayCenter", 0, lstFolders},
      {1, "fmWebBrowser", 1, lstFolders},
      {2, "fmLocalManager", 2, lstFolders},
      {3, "fmLocalManager", 2, lstPlaylists},
      {5, "fmDownloadCenterPage", 5, lstPlaylists},
      {4, "fmDownloadCenterPage", 4, lstPlaylists},
      {7, "fmSyncCenter", 7, lstPlaylists},
      {6, "fmSyncCenter", 6, lstPlaylists},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.view);
    window->SwitchView(c.view, false);
    EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget()->objectName(), c.hosted);
    EXPECT_TRUE(Control<QStackedWidget>("fpModule")->currentWidget()->isVisible());
    EXPECT_TRUE(Control("miSwitchTo" + QString::number(c.checked))->isChecked());
    EXPECT_TRUE(Control("miQuickSwitchTo" + QString::number(c.checked))->isChecked());
    EXPECT_EQ(LiveCentres(), centres);
    EXPECT_EQ(LibraryWindow()->CurrentKind(), c.kind);
    if (c.view == 4) { // the search-and-download window shows the search box's text
      EXPECT_TRUE(Centres().DownloadSelector->isVisible());
      EXPECT_EQ(Centres().DownloadSelector->windowTitle(), "harbour - Search");
    }
    EXPECT_EQ(LibraryWindow()->lbSeekTitle->text(),
              LibraryWindow()->slMain->GetText(TfmLocalManager::SeekTitleKeyOf(
                  TVynMediaGroupType(c.kind))));
  }
  EXPECT_TRUE(Centres().VideoCenter->isVisible());
  // Every page joined the panel once.
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->count(), 5);

  for (int other : {-1, 8, 42}) {
    window->SwitchView(other, true);
    EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget()->objectName(), "fmSyncCenter");
    EXPECT_TRUE(Control("miSwitchTo" + QString::number(6))->isChecked());
    EXPECT_EQ(LiveCentres(), centres);
  }
}

TEST_F(MainWindowTest, CloseBoxHidesToTheTrayAndKeepsEveryWindow) {
  MakeWindow();
  ASSERT_TRUE(window->isVisible());
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->ShutdownDone());
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Title, "Zyd Media Player is still running");
  EXPECT_EQ(Notices[0].TimeoutSeconds, 10);
  for (QObject *centre : std::initializer_list<QObject *>{
           Centres().DispatchWindow, LibraryWindow(), Centres().WebBrowser, Centres().PlayCenter, Centres().DownloadCenter,
           Centres().SearchCenter, Centres().DownloadSelector, Centres().MiniPlayCenter, Centres().VideoCenter})
    EXPECT_NE(centre, nullptr);
  EXPECT_FALSE(Control("actShowMainWindow")->isChecked());
  EXPECT_EQ(Control("actShowMainWindow")->text(), "Show Main Window");

  // A second start's request brings it back.
  Platform::SendMessage(fmUltraGlobalRes->ReShowTarget, ProgramReShowWindowMsg);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(Control("actShowMainWindow")->isChecked());

  // The close box only hides the window, never minimises it as well, so no late report of
  // a minimised state can hide it again once shown: the tray still offers to show it, and
  // the mini player's Show Main Window brings it back.
  window->close();
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(Control("actShowMainWindow")->isChecked());
  EXPECT_EQ(Control("actShowMainWindow")->text(), "Show Main Window");
  Centres().MiniPlayCenter->actRestore->trigger();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(Centres().MiniPlayCenter->isVisible());
  EXPECT_TRUE(Control("actShowMainWindow")->isChecked());
}

TEST_F(MainWindowTest, HiddenStartShowsNothingUntilTheFirstRestore) {
  ZydTest::Watchdog watchdog(180s);
  BrowserHome = site.Url("/home.html");
  MakeWindow({"-s"});
  QTest::qWait(20);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(Centres().WebBrowser->isHidden());
  window->ReShowWindow();
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->StartedHidden());
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().WebBrowser.data());
  EXPECT_TRUE(Centres().WebBrowser->isVisible());
  // The home page is in the browser's one page, opened once.
  ASSERT_TRUE(BrowserLoaded(0, "home"));
  EXPECT_EQ(BrowserTabs().count(), 1);
  EXPECT_EQ(Browser().Page(0)->Window()->isVisible(), true);
  EXPECT_EQ(site.Log().size(), 1);
  // Only the first restore switches with force.
  window->close();
  window->ReShowWindow();
  EXPECT_FALSE(WebBrowserForm()->tmDelayGoHome->isActive());
  EXPECT_EQ(BrowserTabs().count(), 1);
}

// An option of each window changed in the dialog reaches that window; the cache-mode menu,
// refreshed last, follows the browser's list as the browser just set it.
TEST_F(MainWindowTest, ApplyOptionsReachesTheWindowsInOrder) {
  MakeWindow();
  window->SyncCentre();
  TVynMediaSettings &settings = *fmGlobalResource->MediaSettings();
  TVynLocalSettings &local = fmGlobalResource->LocalSettings();
  ASSERT_NE(fmUltraGlobalRes->Proxy, nullptr);
  settings.GeneralSet->Proxy->ProxyPort = 3128; // not used: no address of the tests goes by it
  settings.SearchSet->AutoDownloadEnabled = !Centres().SearchCenter->SearchModules()->AutoDownload()->Enabled;
  settings.DirectPlaySet->PlayNowCheckTickCount = 4321;
  settings.DownloadSet->MaxDownloadJobCount = Centres().DownloadCenter->Downloads().DownloadMan()->MaxDownloadJobCount() + 1;
  local.PlaySet->Repeated = !Centres().PlayCenter->actSetRepeat->isChecked();
  settings.GeneralSet->MiniPlayerAlphaBlendWindowUsed = true;
  settings.GeneralSet->MiniPlayerAlphaBlendValue = 51;
  settings.DirectPlaySet->KeywordActionType = katPlay;
  settings.DirectPlaySet->CacheUserMode = cumLowNet;
  // A scan option changed in the dialog reaches the library's scan.
  local.LocalSet->MinFileSize = 4321;
  window->ApplyOptions();
  EXPECT_EQ(fmUltraGlobalRes->Proxy->ProxyPort, 3128);
  EXPECT_EQ(Centres().SearchCenter->SearchModules()->AutoDownload()->Enabled, settings.SearchSet->AutoDownloadEnabled);
  EXPECT_EQ(Centres().SearchCenter->SearchCaches()->PlayNowCheckTickCount, 4321);
  EXPECT_EQ(Centres().DownloadCenter->Downloads().DownloadMan()->MaxDownloadJobCount(), settings.DownloadSet->MaxDownloadJobCount);
  EXPECT_EQ(Centres().PlayCenter->actSetRepeat->isChecked(), local.PlaySet->Repeated);
  EXPECT_NEAR(Centres().MiniPlayCenter->windowOpacity(), 0.2, 0.01);
  EXPECT_EQ(WebBrowserForm()->cbKeywordAction->currentIndex(), katPlay);
  EXPECT_EQ(WebBrowserForm()->cbPresetCacheUserMode->currentIndex(), cumLowNet);
  EXPECT_TRUE(Control("miCacheUserModes" + QString::number(cumLowNet))->isChecked());
  EXPECT_EQ(Centres().LocalManLoader->LocalManager()->ScanFrame()->Filters.FileSizeFilter()->MinSize, 4321);

  // An engine upgraded into the user's engines folder (none ships): the search centre
  // loads it.
  EXPECT_EQ(Centres().SearchCenter->GetSearchManager()->EngineCount(), 0);
  const QString engines = VynUserEnginesFolder(Centres().SearchCenter->EnginesFolder);
  ASSERT_TRUE(QDir().mkpath(engines));
  ASSERT_TRUE(ZydTest::WriteAll(engines + "Upgraded.ini", "[Engine]\nTitle=Upgraded\n"));
  ASSERT_TRUE(ZydTest::WriteAll(engines + "Engines.ini", "[Engines]\nCount=1\nItem0=Upgraded.ini\n"));
  window->SearchEnginesUpgraded();
  const int loaded = Centres().SearchCenter->GetSearchManager()->EngineCount();
  QDir(engines).removeRecursively();
  EXPECT_EQ(loaded, 1);
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Title, "Online Upgrade Automatically");
  EXPECT_EQ(Notices[0].IconKind, TUltraNotice::ikInformation);
}
