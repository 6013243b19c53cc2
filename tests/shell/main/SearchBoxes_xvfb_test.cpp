// The main window's and the mini player's search boxes on a virtual X server under openbox
// (scripts/xvfb-test), typed into and clicked with the real keyboard and pointer (xdotool)
// as a user does. A search starts on Enter, the Search button or a keyword picked from the
// list, never on a focus move (the ▾ menu opening, another window activated); the search
// window names the keyword searched, also when it is searched again; Shift and Ctrl with
// Enter pick the lyric and the exact search by the key press; a modal dialog lies
// over the search window, which stays on top. The program ships no search engine, and
// none is set up here: the search window says so. A folder typed into the search window's
// folder box is where a download clicked (or Return on a row) then goes. A row clicked while
// results arrive and sort in is the row chosen and downloaded. Play Now from the ▾ menu of a
// keyword whose songs all lie outside the size window ends with a notice that says so, and
// a later Play Now plays at once, also while an earlier one still searches; a song found at
// once plays at the play-now check. A search whose songs are all under 1 MiB says how many
// it left out. The search window's Download button drops its menu while Download is greyed,
// and Stop Search there stops a search. A title with direction overrides and controls is a
// row and a file name without them.
#include "shell/MainWindowBaseTestSupport.h"

#include "Components/EasySystem/Controls/UltraBalloonHint.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "app/ZydQueue.h"
#include "online/TestSearchSite.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QScopeGuard>
#include <QStyle>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the waits end as soon as the state comes.
constexpr int kWaitMs = 120000;
// Song i of the many-row search: a file of kSongBase + i bytes.
constexpr qint64 kSongBase = 2 * 1048576;

// The songs of a keyword on the local test site: each a result row of its title and artist,
// its song page "/song/<Name>.html" and its file "/f/<Name>.mp3" of Size bytes.
struct TSiteSong {
  QByteArray Name, Title, Artist;
  qint64 Size;
};

// The site's result page of a keyword lists its songs (none for another keyword); a song's
// page links its file, which answers byte ranges.
void ServeSongs(ZydTest::TestSearchSite &site, const QHash<QString, QList<TSiteSong>> &songs) {
  site.Server().Handle("/search", [songs](const ZydTest::HttpLogEntry &request) {
    const QString target = QString::fromUtf8(request.Target);
    const QString keyword = QUrlQuery(target.mid(target.indexOf(u'?') + 1).replace(u'+', u' '))
                                .queryItemValue("q", QUrl::FullyDecoded);
    QByteArray html = "<html><body><table>";
    for (const TSiteSong &song : songs.value(keyword))
      html += "<tr class=row><td class=l>song/" + song.Name + ".html</td><td class=t>" +
              song.Title + "</td><td class=a>" + song.Artist + "</td><td class=b>Album</td></tr>";
    return ZydTest::HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}},
                              html + "</table></body></html>"};
  });
  for (const QList<TSiteSong> &list : songs)
    for (const TSiteSong &song : list) {
      const QByteArray file = "/f/" + song.Name + ".mp3";
      site.Server().Handle("/song/" + song.Name + ".html", [file](const ZydTest::HttpLogEntry &) {
        return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}},
                                  "<html><body><a href=\"" + file + "\">mp3</a></body></html>"};
      });
      site.Server().Handle(file, [size = song.Size](const ZydTest::HttpLogEntry &) {
        return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}},
                                  ZydTest::TestSearchSite::SongFileBytes(size), 0, 0, true};
      });
    }
}

// The songs (".mp3") below Folder, relative to it, once one has landed; none when none
// landed in time.
QStringList SongsLanded(const QString &folder) {
  QStringList landed;
  (void)QTest::qWaitFor(
      [&] {
        landed.clear();
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
          if (const QString file = files.next(); file.endsWith(".mp3"))
            landed << QDir(folder).relativeFilePath(file);
        return !landed.isEmpty();
      },
      kWaitMs);
  return landed;
}

// How often the site was asked for the result page of Keyword.
int SearchesOf(ZydTest::TestSearchSite &site, const QString &keyword) {
  int count = 0;
  for (const ZydTest::HttpLogEntry &request : site.Server().Log())
    count += request.Target.startsWith("/search?") &&
             QUrlQuery(QString::fromUtf8(request.Target.mid(8))).queryItemValue("q") == keyword;
  return count;
}

class SearchBoxesX : public ZydTest::MainWindowBaseTest {
protected:
  // The search takes a song page's links by their media formats.
  static void SetUpTestSuite() {
    MainWindowBaseTest::SetUpTestSuite();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }
  // The main window shown and active, its search box holding the history and the presets.
  void ShowMainWindow() {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QFile::remove(OptionsIniName); // the search history an earlier test left
    MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kWaitMs));
    ASSERT_GE(window->SearchBox().cbSearchSong->findText("Greensleeves"), 0) << "the presets are not loaded";
  }
  // A left click in the middle of the widget.
  static bool Click(QWidget *widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return ZydTest::Xdotool(
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }
  // A click into the box, its text selected and typed over.
  static bool TypeInto(QComboBox *box, const QString &text) {
    return Click(box) && QTest::qWaitFor([&] { return box->hasFocus(); }, kWaitMs) &&
           ZydTest::Xdotool({"key", "ctrl+a", "type", "--delay", "40", text});
  }
  TfmDownloadSelector *SearchWindow() const { return Centres().DownloadSelector; }
  QString SearchCaption(const QString &keyword) const {
    return keyword + " - " + SearchWindow()->Text("Caption_Window");
  }
  // The search window shows, titled for Keyword.
  bool SearchWindowShows(const QString &keyword) const {
    return QTest::qWaitFor(
        [&] {
          return SearchWindow()->isVisible() && SearchWindow()->windowTitle() == SearchCaption(keyword);
        },
        kWaitMs);
  }
  QString SearchedKeyword() const { return Centres().SearchCenter->Keyword; }
  // Keyword typed into the main window's search box and searched with Return: the search
  // window shows, titled for it.
  void SearchWithReturn(const QString &keyword) {
    QComboBox *box = window->SearchBox().cbSearchSong;
    ASSERT_TRUE(TypeInto(box, keyword));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == keyword; }, kWaitMs));
    ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
    ASSERT_TRUE(SearchWindowShows(keyword));
  }
  // The search centre and the background search use the site's engine (a fresh engines
  // folder of Temp).
  void UseSite(const ZydTest::TestSearchSite &site, const ZydTest::TempDir &temp) {
    const QString engines = temp.File("Engines");
    QDir().mkpath(engines);
    site.EngineFile(engines);
    ASSERT_TRUE(
        ZydTest::WriteAll(engines + "/Engines.ini", "[Engines]\nCount=1\nItem0=site.ini\n"));
    TfmSearchCenter *centre = Centres().SearchCenter;
    centre->EnginesFolder =
        QDir(fmUltraGlobalRes->GetLanguagePath()).relativeFilePath(engines) + "/";
    centre->SearchCaches()->EnginesFolder = centre->EnginesFolder;
    centre->SearchCaches()->FreeSearchMan();
  }
  // A command of the menu the ▾ button opens, as a user picks it for Keyword: the keyword
  // typed into the box, the menu opened, its item Item (0 Play Now, 1 Download Now) chosen
  // with the keys.
  void PickFromMenu(const QString &keyword, int item) {
    QComboBox *box = window->SearchBox().cbSearchSong;
    ASSERT_TRUE(TypeInto(box, keyword));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == keyword; }, kWaitMs));
    ASSERT_TRUE(Click(window->SearchBox().btnSearchMore));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->SearchBox().pmSearchMore->isVisible(); }, kWaitMs));
    ASSERT_TRUE(ZydTest::Xdotool(QStringList{"key"} + QStringList(item + 1, "Down") +
                                 QStringList{"Return"}));
  }
  // Play Now: the keyword's new entry comes into the queue.
  void PlayNow(const QString &keyword) {
    const int entries = services->Queue().Items()->Count();
    ASSERT_NO_FATAL_FAILURE(PickFromMenu(keyword, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return services->Queue().Items()->Count() == entries + 1; },
                                kWaitMs));
  }
  // The notices (for the tray, or a dialog where there is none) whose text is Text.
  QList<TUltraNotice> NoticesSaying(const QString &text) const {
    QList<TUltraNotice> found;
    for (const TUltraNotice &notice : Notices)
      if (notice.Text == text)
        found << notice;
    return found;
  }
  // The background search of Keyword runs and has taken Links proven songs (or passed them
  // over): then the give-up time comes on the core's clock.
  void GiveUpWhenChecked(const QString &keyword, const std::function<bool()> &checked) {
    TVynSongSearchCaches &caches = *Centres().SearchCenter->SearchCaches();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return caches.Searching() && caches.SearchItem()->Keyword == keyword && checked(); },
        kWaitMs))
        << caches.SearchItem()->Keyword.toStdString() << " " << caches.SearchItem()->ValidCount;
    clock_->Advance(caches.CacheCheckStopTickCount);
  }
  // The background search of Keyword gives up a second time (its retry): the notice of why
  // it took no song shows as a message box (no tray here), read and closed with Return.
  void ReadTheNoticeOfTheSecondSearch(const QString &keyword, const std::function<bool()> &checked,
                                      ZydTest::TestSearchSite &site, QString &read) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return SearchesOf(site, keyword) == 2; }, kWaitMs));
    WhenShown<QMessageBox>([&](QMessageBox *box) {
      read = box->text();
      EXPECT_TRUE(QTest::qWaitFor([&] { return box->isActiveWindow(); }, kWaitMs));
      EXPECT_TRUE(ZydTest::Xdotool({"key", "Return"}));
    });
    ASSERT_NO_FATAL_FAILURE(GiveUpWhenChecked(keyword, checked));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !read.isEmpty() && QApplication::activeModalWidget() == nullptr; }, kWaitMs));
  }

  ZydTest::XClients x;
};

TEST_F(SearchBoxesX, TheMenuButtonAfterAListedKeywordOpensTheMenuAndSearchesNothing) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  QComboBox *box = window->SearchBox().cbSearchSong;
  ASSERT_TRUE(TypeInto(box, "Greensleeves"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == "Greensleeves"; }, kWaitMs));
  ASSERT_TRUE(Click(window->SearchBox().btnSearchMore));
  // The popup took the keyboard as it opened: the box's line edit has finished its edit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->SearchBox().pmSearchMore->isVisible(); }, kWaitMs));
  EXPECT_EQ(SearchedKeyword(), "");
  EXPECT_FALSE(SearchWindow()->isVisible());
  EXPECT_EQ(box->currentText(), "Greensleeves");
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Escape"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->SearchBox().pmSearchMore->isVisible(); }, kWaitMs));
  EXPECT_EQ(SearchedKeyword(), "");
}

TEST_F(SearchBoxesX, AKeywordSearchedAgainStaysInTheBoxAndNamesTheSearchWindow) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  QComboBox *box = window->SearchBox().cbSearchSong;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(TypeInto(box, "Orange Bicycle"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == "Orange Bicycle"; }, kWaitMs));
    ASSERT_TRUE(Click(window->SearchBox().btnSearch));
    EXPECT_TRUE(SearchWindowShows("Orange Bicycle")) << SearchWindow()->windowTitle().toStdString();
    EXPECT_EQ(SearchedKeyword(), "Orange Bicycle");
    EXPECT_EQ(box->currentText(), "Orange Bicycle");
    EXPECT_EQ(box->itemText(0), "Orange Bicycle");
    EXPECT_EQ(box->findText("Greensleeves"), 1);
    EXPECT_EQ(box->findText("Orange Bicycle", Qt::MatchFixedString), 0);
    // The user closes the search window.
    x.Close(SearchWindow()->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !SearchWindow()->isVisible(); }, kWaitMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kWaitMs));
  }
}

// With no engine a Play Now entry waits in the queue for links that never come: searching
// its keyword opens the search window, which says that no engine is set up.
TEST_F(SearchBoxesX, AKeywordWaitingInTheQueueWithNoEngineOpensTheSearchWindow) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ASSERT_EQ(Centres().SearchCenter->GetSearchManager()->EngineCount(), 0);
  Centres().PlayCenter->Services().QueueCommands().AddKeyword("Night Owl", false, true);
  ASSERT_EQ(services->Queue().IndexOfKeyword("Night Owl"), 0);
  ASSERT_TRUE(TypeInto(window->SearchBox().cbSearchSong, "Night Owl"));
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
  EXPECT_TRUE(SearchWindowShows("Night Owl")) << SearchWindow()->windowTitle().toStdString();
  EXPECT_EQ(SearchWindow()->treeSearchResult->EmptyText(),
            Centres().SearchCenter->Text("NoEngineTip"));
  EXPECT_EQ(services->Queue().Items()->Count(), 1);
}

// xdotool presses and releases Shift (or Ctrl) and Return before the program reads a single
// event, as on a loaded machine: the keys are up when Return is handled, and only the key
// event itself still carries them. Shift+Return runs the lyric search (with no browser here
// its balloon asks for a keyword, to the right of the box) and no search; Ctrl+Return the
// exact search.
TEST_F(SearchBoxesX, ShiftAndCtrlReturnGoByTheKeyPressNotByTheKeysDownLater) {
  ZydTest::Watchdog watchdog(240s);
  // The desktop's input source, which asks the X server which keys are down now (the test's
  // own reports the last event's).
  UltraInput::SetSource(nullptr);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  QComboBox *box = window->SearchBox().cbSearchSong;
  TUltraBalloonHint *balloon = fmGlobalResource->BalloonHint();
  ASSERT_TRUE(TypeInto(box, "Blue Moon"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == "Blue Moon"; }, kWaitMs));
  ASSERT_TRUE(ZydTest::Xdotool({"key", "shift+Return"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return balloon->isVisible(); }, kWaitMs));
  EXPECT_EQ(balloon->Text(), window->Lang()->GetText("Prompt_InputKeywordToSearch"));
  EXPECT_EQ(balloon->DefaultBalloonPosition, bpRightDown);
  EXPECT_EQ(SearchedKeyword(), "");
  EXPECT_FALSE(SearchWindow()->isVisible());

  balloon->CancelHint();
  ASSERT_TRUE(ZydTest::Xdotool({"key", "ctrl+Return"}));
  EXPECT_TRUE(SearchWindowShows("Blue Moon")) << SearchWindow()->windowTitle().toStdString();
  EXPECT_EQ(SearchedKeyword(), "Blue Moon");
}

TEST_F(SearchBoxesX, TheMiniPlayersBoxSearchesOnReturnAndNotOnAFocusMove) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  Control("actShowMiniPlayer")->trigger();
  TfmMiniPlayCenter *mini = Centres().MiniPlayCenter;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(mini));
  // The pointer over the play bar shows the search row.
  const QPoint bar = mini->dbPlayBar->mapToGlobal(QPoint(36, 20));
  ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(bar.x()), QString::number(bar.y())}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return mini->cbSearch->isVisible() && mini->height() == TfmMiniPlayCenter::kExpandedHeight; },
                              kWaitMs));
  ASSERT_GE(mini->cbSearch->findText("Greensleeves"), 0);

  // A listed keyword typed, then the main window activated: no search.
  ASSERT_TRUE(TypeInto(mini->cbSearch, "Greensleeves"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return mini->cbSearch->currentText() == "Greensleeves"; },
                              kWaitMs));
  ASSERT_TRUE(Click(window->Catalog().lbMediaSongCount));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow() && !mini->cbSearch->hasFocus(); },
                              kWaitMs));
  EXPECT_EQ(SearchedKeyword(), "");
  EXPECT_FALSE(SearchWindow()->isVisible());

  // A new keyword and Return: the search.
  ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(bar.x()), QString::number(bar.y())}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return mini->cbSearch->isVisible() && mini->height() == TfmMiniPlayCenter::kExpandedHeight; },
                              kWaitMs));
  ASSERT_TRUE(TypeInto(mini->cbSearch, "Harbour Lights"));
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
  EXPECT_TRUE(SearchWindowShows("Harbour Lights")) << SearchWindow()->windowTitle().toStdString();
  EXPECT_EQ(SearchedKeyword(), "Harbour Lights");
}

// Options opened from the main menu while the search window (which stays on top) shows lies
// over it; the search window stays on top again once Options has closed.
TEST_F(SearchBoxesX, OptionsOpenedWhileTheSearchWindowShowsLiesOverIt) {
  ZydTest::Watchdog watchdog(300s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ASSERT_TRUE(TypeInto(window->SearchBox().cbSearchSong, "Orange Bicycle"));
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
  ASSERT_TRUE(SearchWindowShows("Orange Bicycle"));
  const xcb_window_t search = SearchWindow()->winId();
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.InState(search, "_NET_WM_STATE_ABOVE"); }, kWaitMs));

  // Once Options shows: whether the window manager stacks it over the search window, then
  // Options is closed as its close box would.
  bool optionsOver = false, searchAbove = true, checked = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TfmOptions *options = Centres().Options;
    if (checked || !options || !options->isVisible())
      return;
    checked = true;
    optionsOver = QTest::qWaitFor([&] { return x.Over(options->winId(), search); }, kWaitMs);
    searchAbove = x.InState(search, "_NET_WM_STATE_ABOVE");
    options->reject();
  });
  poll.start();
  ASSERT_TRUE(Click(Control<QToolButton>("spMainTitleButtons0")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Control<QMenu>("mmMain")->isVisible(); }, kWaitMs));
  const QRect item = Control<QMenu>("mmMain")->actionGeometry(Control("actShowOptions"));
  const QPoint at = Control<QMenu>("mmMain")->mapToGlobal(item.center());
  ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()),
                                "click", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return checked && !Centres().Options->isVisible(); }, kWaitMs));
  EXPECT_TRUE(optionsOver) << x.Describe().toStdString();
  EXPECT_FALSE(searchAbove);
  EXPECT_TRUE(SearchWindow()->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.InState(search, "_NET_WM_STATE_ABOVE"); }, kWaitMs));
}

// A folder typed into the search window's folder box without Enter, then a download started
// with the pointer by each of the three roads: the Download button (a tool button: the focus
// stays in the box until the download closes the window), the row's Download arrow and a
// double click on the row (both take the focus from the box first). The download goes to
// the typed folder, which the box then shows.
TEST_F(SearchBoxesX, ADownloadClickedAfterAFolderIsTypedGoesToThatFolder) {
  ZydTest::Watchdog watchdog(900s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  TfmSearchCenter *centre = Centres().SearchCenter;
  TUltraVirtualTree *tree = SearchWindow()->treeSearchResult;
  // The point of a cell of the first row, on the screen.
  const auto cell = [tree](int column) {
    const QRect rect = tree->visualRect(tree->IndexOf(tree->GetNode(0, 0), column));
    return tree->viewport()->mapToGlobal(rect.center());
  };
  const auto button = [this] {
    QToolButton *download = SearchWindow()->btnDownload;
    return download->mapToGlobal(QPoint(8, download->height() / 2));
  };
  // A road's clicks, then its key (none: 0).
  const struct {
    const char *Road, *Folder;
    std::function<QPoint()> At;
    int Clicks;
    const char *Key;
  } roads[] = {
      {"the Download button", "Button", button, 1, nullptr},
      {"the row's Download arrow", "Arrow", [&] { return cell(TfmSearchCenter::colDownload); }, 1,
       nullptr},
      {"a double click on the row", "Double", [&] { return cell(TfmSearchCenter::colTitle); }, 2,
       nullptr},
      {"Return on the row clicked", "Return", [&] { return cell(TfmSearchCenter::colTitle); }, 1,
       "Return"},
      {"the keypad's Enter on the row clicked", "Enter",
       [&] { return cell(TfmSearchCenter::colTitle); }, 1, "KP_Enter"},
  };
  ZydTest::TempDir folders;
  const TUltraLinkObject *jobs = services->Downloads().DownloadMan()->ItemList();
  for (const auto &road : roads) {
    SCOPED_TRACE(road.Road);
    ASSERT_TRUE(centre->StartSearch("Night Owl"));
    ASSERT_TRUE(SearchWindowShows("Night Owl"));
    // The search begins on its own thread, which empties the result list first: the result
    // below goes in once it has ended (no engine is set up), when the download centre's
    // "searching" prompt goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Centres().DownloadCenter->PromptText.isEmpty(); }, kWaitMs))
        << Centres().DownloadCenter->PromptText.toStdString();
    SearchWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return SearchWindow()->isActiveWindow(); }, kWaitMs));
    // One proved result in the list.
    TVynSongSearchManager *manager = centre->ActiveManager();
    ASSERT_NE(manager, nullptr);
    TVynOnlineSongLinkDataItem record;
    record.SongTitle = "Owl";
    record.ArtistTitle = "Night";
    record.ItemFromType = osiftWeb;
    record.MediaType = mctAudio;
    record.AddUrl("http://127.0.0.1:9/owl.mp3", QString(), 0, 100);
    record.SongFileSize = 3 * 1048576;
    record.ConnectState = lcsSuccess;
    manager->AddAccepted(&record);
    centre->RefreshResults(manager, true);
    ASSERT_EQ(tree->RootNodeCount(), 1);
    tree->SetFocusedNode(tree->GetNode(0, 0));
    centre->SearchTimerTick(); // the search clock's tick offers the focused row's commands
    ASSERT_TRUE(centre->actDownload->isEnabled());

    const QString typed = folders.File(road.Folder);
    QComboBox *box = SearchWindow()->cbTargetFolder;
    ASSERT_TRUE(TypeInto(box, typed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->currentText() == typed; }, kWaitMs))
        << "the box shows \"" << box->currentText().toStdString() << "\", its focus "
        << box->hasFocus() << ", the active window "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                         : std::string("none"));
    const int before = jobs->Count();
    const QPoint at = road.At();
    if (road.Clicks == 1) {
      ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()),
                                    "click", "1"}));
    } else {
      // The pointer goes there for real; the double click takes Qt's own input path, whose
      // times are its own, so a busy machine cannot part its two clicks (xdotool's clicks
      // are timed by when the server gets them).
      ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->viewport()->mapFromGlobal(at));
    }
    if (road.Key) {
      // A click on the title downloads nothing; it puts the keyboard on the row.
      ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus() && tree->FocusedNode() != 0; }, kWaitMs));
      EXPECT_EQ(jobs->Count(), before);
      ASSERT_TRUE(ZydTest::Xdotool({"key", road.Key}));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs->Count() == before + 1; }, kWaitMs));
    const auto *job = static_cast<const TUltraMultiDownloadItem *>(jobs->Items(before));
    EXPECT_TRUE(job->TargetPath().startsWith(typed + "/")) << job->TargetPath().toStdString();
    EXPECT_EQ(box->currentText(), typed + "/");
    EXPECT_EQ(fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder, typed + "/");
    services->Downloads().StopAll();
  }
}

// The search of "many300" on the local test search site still brings results in: a click on
// a row the list shows, then Download. The row clicked shows as chosen where it was clicked,
// and its song is the one downloaded, however many results came meanwhile.
TEST_F(SearchBoxesX, ARowClickedWhileResultsArriveIsTheRowDownloaded) {
  ZydTest::Watchdog watchdog(900s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  // Song i's file has 2 MiB + i bytes (the search takes no song under 1 MiB) and answers
  // 150 ms late, so results come in one by one; the last twenty answer half a minute late,
  // so results are still to come when the row is clicked (the download stops the search,
  // and with it their checks).
  ZydTest::TestSearchSite site;
  for (int i = 1; i <= 300; ++i)
    site.Server().Handle("/f/many" + QByteArray::number(i) + ".mp3", [i](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}},
                                ZydTest::TestSearchSite::SongFileBytes(kSongBase + i),
                                i > 280 ? 30000 : 150, 0, true};
    });
  ZydTest::TempDir temp;
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  TfmSearchCenter *centre = Centres().SearchCenter;
  const QString downloads = temp.File("Downloads");
  fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder = downloads + "/";

  ASSERT_TRUE(centre->StartSearch("many300"));
  ASSERT_TRUE(SearchWindowShows("many300"));
  SearchWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return SearchWindow()->isActiveWindow(); }, kWaitMs));
  // The pointer rests on the sixth row's title, as a user's does before the click.
  TUltraVirtualTree *tree = SearchWindow()->treeSearchResult;
  const int height = tree->DefaultNodeHeight();
  const QPoint local(60, 5 * height + height / 2);
  const QPoint at = tree->viewport()->mapToGlobal(local);
  ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->viewport()->underMouse(); }, kWaitMs));
  // Eight proved rows, the search still bringing results in.
  TVynSongSearchManager *manager = centre->ActiveManager();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        int proved = 0;
        for (int row = 0; row < tree->RootNodeCount(); ++row)
          if (const TVynOnlineSongLinkDataItem *record = centre->RecordOfNode(tree->GetNode(0, row)))
            proved += record->IsLinkValid();
        return proved >= 8;
      },
      kWaitMs))
      << tree->RootNodeCount() << " rows; the site was asked " << site.Server().Log().size()
      << " times, last " << site.Server().Log().value(site.Server().Log().size() - 1).Target.constData();
  ASSERT_LT(manager->GetAcceptedCount(), 300);
  // What the list shows under the pointer now (painted at once) is the row the user clicks.
  tree->viewport()->repaint();
  const TVynOnlineSongLinkDataItem *shown = centre->RecordOfNode(tree->GetNodeAt(local));
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->IsLinkValid());
  const QString title = shown->SongTitle;
  ASSERT_TRUE(ZydTest::Xdotool({"click", "1"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->FocusedNode() != 0; }, kWaitMs));
  const TVynOnlineSongLinkDataItem *chosen = centre->FocusedRecord();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->SongTitle, title);
  // The clicked row is drawn as chosen: the band under the pointer in the highlight colour
  // (the style shades it a little), on the screen once the X server has the picture.
  const QRgb highlight = tree->palette().color(QPalette::Active, QPalette::Highlight).rgb();
  const auto near = [](QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) < 32 && qAbs(qGreen(a) - qGreen(b)) < 32 &&
           qAbs(qBlue(a) - qBlue(b)) < 32;
  };
  const QPoint band = tree->viewport()->mapToGlobal(QPoint(0, 5 * height));
  int lit = 0, pixels = 0;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage screen = x.Grab(x.Root(), QSize(1280, 1024));
        lit = pixels = 0;
        for (int y = band.y() + 2; y < band.y() + height - 2; ++y)
          for (int x0 = band.x(); x0 < band.x() + tree->viewport()->width(); ++x0, ++pixels)
            lit += near(screen.pixel(x0, y), highlight);
        return lit > pixels / 2;
      },
      kWaitMs))
      << lit << " of " << pixels;
  EXPECT_EQ(centre->RecordOfNode(tree->GetNodeAt(local)), chosen);

  // Download (the pointer leaves the rows for the button): the clicked song arrives.
  const qint64 bytes = kSongBase + title.mid(5).toLongLong();
  QToolButton *download = SearchWindow()->btnDownload;
  const QPoint button = download->mapToGlobal(QPoint(8, download->height() / 2));
  ASSERT_TRUE(ZydTest::Xdotool({"mousemove", QString::number(button.x()),
                                QString::number(button.y()), "click", "1"}));
  const TUltraLinkObject *jobs = services->Downloads().DownloadMan()->ItemList();
  ASSERT_TRUE(QTest::qWaitFor([&] { return jobs->Count() == 1; }, kWaitMs));
  const auto *job = static_cast<const TUltraMultiDownloadItem *>(jobs->Items(0));
  EXPECT_TRUE(job->Title.contains(title)) << job->Title.toStdString();
  const QStringList landed = SongsLanded(downloads);
  ASSERT_EQ(landed.size(), 1) << landed.join(", ").toStdString();
  EXPECT_EQ(ZydTest::ReadAll(downloads + "/" + landed.first()),
            ZydTest::TestSearchSite::SongFileBytes(bytes));
  centre->actStopSearchExecute();
  services->Downloads().StopAll();
}

// Play Now of a keyword whose three songs (1.1 to 1.9 MiB) all lie under the MP3 window's
// 2 MiB: the background search, and its one retry, take none; the entry is marked not found,
// nothing plays, and the notice, read without a tray, says why. A later Play Now, given
// while another keyword still searches, plays at once; the one left behind is searched after
// it and ends too.
TEST_F(SearchBoxesX, PlayNowOfSongsOutsideTheSizeWindowEndsWithANoticeAndTheNextPlayNowPlays) {
  ZydTest::Watchdog watchdog(600s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ZydTest::TestSearchSite site;
  ZydTest::TempDir temp;
  ServeSongs(site, {{"Small",
                     {{"small1", "Small", "Site", 1153434},
                      {"small2", "Small", "Site", 1572864},
                      {"small3", "Small", "Site", 1992294}}},
                    {"Tom", {{"tom1", "Tom", "Site", 3 * 1048576}}}});
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  TVynSongSearchCaches &caches = *Centres().SearchCenter->SearchCaches();
  TVynSimplePlaylistManager &queue = services->Queue();
  ASSERT_EQ(caches.CacheCheckStopTickCount, 30000);

  ASSERT_NO_FATAL_FAILURE(PlayNow("Small"));
  TVynSimplePlaylistItem *small = queue.PlayingItem();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Title, "Small");
  const auto threeChecked = [&] { return caches.SearchItem()->ValidCount == 3; };
  ASSERT_NO_FATAL_FAILURE(GiveUpWhenChecked("Small", threeChecked));
  // Searched once more (a one-word keyword as it is), then the search ends with its notice.
  QString read;
  ASSERT_NO_FATAL_FAILURE(ReadTheNoticeOfTheSecondSearch("Small", threeChecked, site, read));
  const QString expected = TUltraText::FillText(window->Lang()->GetText("Prompt_SongsOutOfSizes"),
                                                {"Small", "3", "2", "7", "1", "4"});
  EXPECT_EQ(read, expected);
  EXPECT_TRUE(expected.contains("MP3 2 to 7 MB")) << expected.toStdString();
  EXPECT_EQ(small->PlayState, TVynSimplePlaylistItem::FileMissing);
  EXPECT_FALSE(queue.Playing());
  EXPECT_FALSE(caches.Active());
  ASSERT_EQ(NoticesSaying(expected).size(), 1);
  EXPECT_TRUE(NoticesSaying(expected)[0].MustRead);
  EXPECT_EQ(SearchesOf(site, "Small"), 2);

  // Play Now "Small" again, and before its search ends Play Now "Tom": Tom's song plays.
  ASSERT_NO_FATAL_FAILURE(PlayNow("Small"));
  TVynSimplePlaylistItem *again = queue.PlayingItem();
  ASSERT_NE(again, small);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SearchesOf(site, "Small") == 3; }, kWaitMs));
  ASSERT_NO_FATAL_FAILURE(PlayNow("Tom"));
  TVynSimplePlaylistItem *tom = queue.PlayingItem();
  ASSERT_NE(tom, nullptr);
  EXPECT_EQ(tom->Title, "Tom");
  ASSERT_NO_FATAL_FAILURE(
      GiveUpWhenChecked("Tom", [&] { return caches.SearchItem()->ValidCount == 1; }));
  const QString song = site.Root() + "f/tom1.mp3";
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Kernel->Calls.contains("SetFileName " + song); }, kWaitMs))
      << Kernel->Calls.join(", ").toStdString();
  EXPECT_EQ(queue.PlayingItem(), tom);
  EXPECT_TRUE(queue.Playing());

  // Tom's retry ends, then the entry left behind is searched, and ends not found: no dialog
  // this time (no one waits for it), a notice for the tray.
  ASSERT_NO_FATAL_FAILURE(
      GiveUpWhenChecked("Tom", [&] { return caches.SearchItem()->ValidCount == 1; }));
  for (int search = 4; search <= 5; ++search) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return SearchesOf(site, "Small") == search; }, kWaitMs));
    ASSERT_NO_FATAL_FAILURE(GiveUpWhenChecked("Small", threeChecked));
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return again->PlayState == TVynSimplePlaylistItem::FileMissing; }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return NoticesSaying(expected).size() == 2; }, kWaitMs));
  EXPECT_FALSE(NoticesSaying(expected)[1].MustRead);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(queue.PlayingItem(), tom);
  EXPECT_FALSE(caches.Active());
}

// Play Now of a keyword whose one song the site lists at once: the search has found all it
// will find once its link is checked, and the song plays at the next check, the play-now
// check interval the Options show (2 s on the core's clock), not at the give-up time.
TEST_F(SearchBoxesX, PlayNowOfASongFoundAtOncePlaysAtThePlayNowCheck) {
  ZydTest::Watchdog watchdog(600s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ZydTest::TestSearchSite site;
  ZydTest::TempDir temp;
  ServeSongs(site, {{"Rose", {{"rose1", "Rose", "Site", 3 * 1048576}}}});
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  TVynSongSearchCaches &caches = *Centres().SearchCenter->SearchCaches();
  const qint64 check = fmGlobalResource->MediaSettings()->DirectPlaySet->PlayNowCheckTickCount;
  ASSERT_EQ(check, 2000);
  ASSERT_LT(check, caches.CacheCheckStopTickCount);

  ASSERT_NO_FATAL_FAILURE(PlayNow("Rose"));
  TVynSimplePlaylistItem *rose = services->Queue().PlayingItem();
  ASSERT_NE(rose, nullptr);
  // The song's link checked and the search complete, on a clock that has not moved.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const TVynSongSearchManager *manager =
            caches.SearchMan() ? caches.SearchMan()->CurrentItem->Manager() : nullptr;
        return caches.Searching() && caches.SearchItem()->ValidCount == 1 && manager &&
               manager->SearchCompleted();
      },
      kWaitMs));
  EXPECT_EQ(caches.CheckInterval, check);
  const QString song = site.Root() + "f/rose1.mp3";
  EXPECT_FALSE(Kernel->Calls.contains("SetFileName " + song));
  clock_->Advance(check);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Kernel->Calls.contains("SetFileName " + song); }, kWaitMs))
      << Kernel->Calls.join(", ").toStdString();
  EXPECT_EQ(services->Queue().PlayingItem(), rose);
  EXPECT_EQ(rose->Title, "Rose");
  caches.Stop();
}

// Download Now of a keyword whose songs are all under the result filter's 1 MiB: no
// download starts, and the notice, a dialog without a tray, says why.
TEST_F(SearchBoxesX, DownloadNowOfSongsUnderOneMebibyteSaysWhyNothingDownloads) {
  ZydTest::Watchdog watchdog(600s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ZydTest::TestSearchSite site;
  ZydTest::TempDir temp;
  ServeSongs(site,
             {{"Tiny", {{"tiny1", "Tiny", "Site", 102400}, {"tiny2", "Tiny", "Site", 204800}}}});
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  TVynSongSearchCaches &caches = *Centres().SearchCenter->SearchCaches();
  ASSERT_NO_FATAL_FAILURE(PickFromMenu("Tiny", 1));
  // Both songs proved and judged (the filter rejects each).
  const auto checked = [&] {
    const TVynSongSearchManager *manager = caches.SearchMan()->CurrentItem->Manager();
    return caches.SearchItem()->Kind == 1 && manager->Accepted()->Count() == 2;
  };
  ASSERT_NO_FATAL_FAILURE(GiveUpWhenChecked("Tiny", checked));
  QString read;
  ASSERT_NO_FATAL_FAILURE(ReadTheNoticeOfTheSecondSearch("Tiny", checked, site, read));
  EXPECT_EQ(read,
            TUltraText::FillText(window->Lang()->GetText("Prompt_SongsTooSmall"), {"Tiny", "2"}));
  EXPECT_FALSE(caches.Active());
  EXPECT_EQ(services->Downloads().DownloadMan()->ItemList()->Count(), 0);
  EXPECT_EQ(services->Queue().Items()->Count(), 0);
}

// A search whose songs are all under the result filter's 1 MiB lists none, and its list
// says how many it left out and why (as Play Now and Download Now of them say), in English
// and in simplified Chinese.
TEST_F(SearchBoxesX, ASearchOfSongsUnderOneMebibyteSaysHowManyItLeftOut) {
  ZydTest::Watchdog watchdog(600s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  const auto english = qScopeGuard([] { fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1); });
  ZydTest::TestSearchSite site;
  ZydTest::TempDir temp;
  ServeSongs(site, {{"Tiny",
                     {{"tiny1", "Tiny", "Site", 102400},
                      {"tiny2", "Tiny", "Site", 204800},
                      {"tiny3", "Tiny", "Site", 307200}}},
                    {"Wee", {{"wee1", "Wee", "Site", 512000}}}});
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  const struct {
    int language;
    QString keyword, said;
  } cases[] = {
      {1, "Tiny",
       "The search is done and found no song that can be downloaded. Try other words, or fewer "
       "of them.\nIt left out the 3 songs it found: each is smaller than 1 MB, too small to be a "
       "whole song."},
      {2, "Wee",
       "搜索已完成，没有找到可以下载的歌曲。请换个关键词再试。\n"
       "找到的 1 首歌曲没有列出：它小于 1 MB，太小，不是完整的歌曲。"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keyword.toStdString());
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(c.language);
    ASSERT_NO_FATAL_FAILURE(SearchWithReturn(c.keyword));
    TUltraVirtualTree *tree = SearchWindow()->treeSearchResult;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->EmptyText() == c.said; }, kWaitMs))
        << tree->EmptyText().toStdString();
    EXPECT_EQ(tree->RootNodeCount(), 0);
    x.Close(SearchWindow()->winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !SearchWindow()->isVisible(); }, kWaitMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kWaitMs));
  }
}

// A search that lists no row yet (the site holds its page): Download is greyed, but a click
// on it drops the search window's menu, Download greyed there, and a click on the button's
// arrow drops it too, where Stop Search stops the search: the list says so. Nothing is
// downloaded.
TEST_F(SearchBoxesX, TheDownloadButtonsArrowStopsASearchThatListsNoRowYet) {
  ZydTest::Watchdog watchdog(600s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ZydTest::TestSearchSite site;
  site.Server().SetFault("/search", ZydTest::HttpFault::StallAfterHeader);
  ZydTest::TempDir temp;
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  TfmSearchCenter *centre = Centres().SearchCenter;
  ASSERT_NO_FATAL_FAILURE(SearchWithReturn("Tom"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return SearchesOf(site, "Tom") == 1; }, kWaitMs));
  TUltraVirtualTree *tree = SearchWindow()->treeSearchResult;
  EXPECT_EQ(tree->EmptyText(), centre->Text("SearchingTip"));
  EXPECT_EQ(tree->RootNodeCount(), 0);
  QToolButton *button = SearchWindow()->btnDownload;
  ASSERT_TRUE(button->isEnabled());
  EXPECT_FALSE(centre->actDownload->isEnabled());
  QMenu *menu = centre->pmSearchResult;
  const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
  // The caption's menu is closed with Escape, the arrow's by Stop Search.
  const struct {
    const char *Part;
    QPoint At;
    bool Stop;
  } parts[] = {{"caption", {8, button->height() / 2}, false},
               {"arrow", {button->width() - arrow / 2 - 1, button->height() / 2}, true}};
  for (const auto &part : parts) {
    SCOPED_TRACE(part.Part);
    // The menu runs its own loop until it closes: the keys and clicks on it are given from
    // inside that loop, once it shows.
    bool shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!menu->isVisible() || !QTest::qWaitForWindowExposed(menu))
        return;
      poll.stop();
      shown = true;
      EXPECT_FALSE(centre->actDownload->isEnabled());
      EXPECT_TRUE(centre->actStopSearch->isEnabled());
      if (!part.Stop) {
        EXPECT_TRUE(ZydTest::Xdotool({"key", "Escape"}));
        return;
      }
      const QPoint stop = menu->mapToGlobal(menu->actionGeometry(centre->actStopSearch).center());
      EXPECT_TRUE(ZydTest::Xdotool(
          {"mousemove", QString::number(stop.x()), QString::number(stop.y()), "click", "1"}));
    });
    poll.start();
    const QPoint at = button->mapToGlobal(part.At);
    ASSERT_TRUE(ZydTest::Xdotool(
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !menu->isVisible(); }, kWaitMs));
    if (!part.Stop)
      EXPECT_EQ(tree->EmptyText(), centre->Text("SearchingTip"));
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return tree->EmptyText() == centre->Text("SearchStoppedTip"); },
                              kWaitMs))
      << tree->EmptyText().toStdString();
  EXPECT_FALSE(centre->actStopSearch->isEnabled());
  EXPECT_EQ(services->Downloads().DownloadMan()->ItemList()->Count(), 0);
}

// A result whose title and artist hold direction overrides, isolates and controls (raw, and
// as the UTF-8 bytes of numeric references): its row shows them without, and Return on the
// row downloads it to a file named without them. A right-to-left mark reorders nothing and
// stays, in the row and in the name.
TEST_F(SearchBoxesX, DirectionOverridesInATitleReachNeitherTheRowNorTheFileName) {
  ZydTest::Watchdog watchdog(600s);
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
  ZydTest::TestSearchSite site;
  ZydTest::TempDir temp;
  ServeSongs(site,
             {{"Evil",
               {{"evil1",
                 "\xe2\x80\xae"
                 "evil\xe2\x80\xac Song\x01\x1f",
                 "&#xE2;&#x81;&#xA7;Site&#xE2;&#x81;&#xA9;&#226;&#128;&#143;", 3 * 1048576}}}});
  ASSERT_NO_FATAL_FAILURE(UseSite(site, temp));
  const QString downloads = temp.File("Downloads");
  fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder = downloads + "/";
  TfmSearchCenter *centre = Centres().SearchCenter;
  ASSERT_NO_FATAL_FAILURE(SearchWithReturn("Evil"));
  TUltraVirtualTree *tree = SearchWindow()->treeSearchResult;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const TVynOnlineSongLinkDataItem *record = centre->RecordOfNode(tree->GetNode(0, 0));
        return record && record->IsLinkValid();
      },
      kWaitMs));
  const TUltraNodeId row = tree->GetNode(0, 0);
  EXPECT_EQ(centre->CellText(row, TfmSearchCenter::colTitle), "evil Song");
  EXPECT_EQ(centre->CellText(row, TfmSearchCenter::colArtist), QString("Site\u200f"));

  SearchWindow()->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return SearchWindow()->isActiveWindow(); }, kWaitMs));
  const QPoint at = tree->viewport()->mapToGlobal(
      tree->visualRect(tree->IndexOf(row, TfmSearchCenter::colTitle)).center());
  ASSERT_TRUE(ZydTest::Xdotool(
      {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return tree->hasFocus() && tree->FocusedNode() != 0; }, kWaitMs));
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));
  EXPECT_EQ(SongsLanded(downloads), QStringList{QString("Site\u200f/evil Song.mp3")});
  centre->actStopSearchExecute();
  services->Downloads().StopAll();
}

} // namespace
