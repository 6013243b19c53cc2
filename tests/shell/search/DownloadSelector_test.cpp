// The search-and-download window over a real search centre (its tree and folder box are the
// window's), and the batch download chooser: its rules, its counts, its folder, and a batch
// downloaded from the local test site by the real download centre; a song deleted by
// ReSearch and downloaded again at once stays a job across a kill.

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "app/VynTargetFolderHistory.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/UltraDownloadFiles.h"
#include "playback/PlaybackClasses.h"
#include "shell/DownloadCenterTestSupport.h"
#include "shell/SearchCenterTestSupport.h"
#include "shell/common/TargetFolderCombo.h"
#include "shell/dialogs/PromptSongsProgress.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/search/DownloadSelector.h"
#include "shell/search/SelectMultiDownload.h"
#include "playback/VynSimplePlaylistManager.h"
#include "support/FakeDialogService.h"
#include "support/FakeP2PClient.h"
#include "support/RecordingDesktop.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

const qint64 MiB = 1048576;

// Waits until the one file below `folder` (in any sub-folder) is a whole song of `size`
// bytes of 'm', and checks that nothing landed in the download folder `elsewhere`.
void ExpectOneWholeSongBelow(const QString &folder, qint64 size, int timeoutMs,
                             const QString &elsewhere) {
  const auto files = [&] {
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      found << it.next();
    return found;
  };
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] { return files().size() == 1 && QFileInfo(files()[0]).size() == size; }, timeoutMs))
      << files().join(',').toStdString();
  EXPECT_EQ(ZydTest::ReadAll(files()[0]), QByteArray(size, 'm'));
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

class DownloadSelectorTest : public ZydTest::SearchCenterTest {
protected:
  void SetUp() override {
    SearchCenterTest::SetUp();
    selector = std::make_unique<TfmDownloadSelector>();
    tree = selector->treeSearchResult;
    box = selector->cbTargetFolder;
  }
  void TearDown() override {
    centre.reset();
    selector.reset();
    downloads.reset();
    downloadServices.reset();
    VynP2PClient.reset();
    SearchCenterTest::TearDown();
  }
  // Answers the chooser the next command shows modally, as the user does: once it runs,
  // Act works its controls and OK is clicked.
  void AnswerChooser(std::function<void(TfmSelectMultiDownload &)> act) {
    auto *poll = new QTimer(selector.get());
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
      auto *dialog = dynamic_cast<TfmSelectMultiDownload *>(QApplication::activeModalWidget());
      if (!dialog || !dialog->isVisible())
        return;
      poll->stop();
      poll->deleteLater();
      act(*dialog);
      dialog->btnOK->click();
    });
    poll->start();
  }
  // The window started and bound to a centre that searches the test site.
  void Make() {
    SiteEngines();
    // Song n's .mp3 and .wma links serve (n + 1) MiB + n bytes of 'm'.
    for (int n = 1; n <= 4; ++n) {
      SongFile(n, (n + 1) * MiB + n);
      Site().Server().Handle(
          "/f/" + QByteArray::number(n) + ".wma", [n](const ZydTest::HttpLogEntry &) {
            return ZydTest::HttpReply{
                200, {{"Content-Type", "audio/x-ms-wma"}}, QByteArray((n + 1) * MiB + n, 'm'), 0, 0,
                true};
          });
    }
    MakeCentre();
    selector->StartUp(nullptr);
    selector->BindSearchCenter(centre.get());
    selector->OnStopSearch = [this] { centre->actStopSearchExecute(); };
  }
  // Make, with the real downloads service and download centre behind the search window,
  // after a search for "Tom".
  void MakeWithDownloads() {
    Make();
    QDir().mkpath(Temp.File("Data"));
    downloadServices = std::make_unique<TZydServices>(Temp.File("Data"));
    downloadServices->Downloads().ApplySettings();
    downloads = std::make_unique<TfmDownloadCenter>(*downloadServices);
    SearchAndWait("Tom");
    services->Search().Downloads = &downloadServices->Downloads();
    centre->Status = downloads.get();
  }
  // Batches go through the real chooser, as in the program.
  void UseTheRealChooser() {
    centre->ChooserFactory = [] {
      auto chooser = std::make_unique<TfmSelectMultiDownload>();
      chooser->Prepare();
      return std::unique_ptr<IVynBatchDownloadChooser>(std::move(chooser));
    };
  }
  void SearchAndWait(const QString &keyword) {
    centre->StartSearch(keyword);
    ASSERT_TRUE(ZydTest::SpinUntil(
        [this] { return Fake.Prompt == centre->Text("PromptSearchDone"); }, 60000));
  }
  // A right click on the first row (a selected one keeps the selection), then "Download
  // Selected" (in the language spoken) in the result list's menu.
  void DownloadSelectedFromTheMenu() {
    const QPoint row = tree->visualRect(tree->IndexOf(Node(0), 0)).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, row);
    if (fmUltraGlobalRes->LangDispatcher->ActiveLanguage() == 1)
      ASSERT_EQ(centre->actDownloadAllValided->text(), "Download Selected");
    ASSERT_TRUE(ClickMenuItem(*centre->pmSearchResult, centre->actDownloadAllValided->text()));
  }
  // Whether the download button's caption shows its command offered, as it looks: drawn in
  // an enabled caption's dark, not greyed.
  bool DownloadLooksOffered() const {
    QToolButton *button = selector->btnDownload;
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    const QImage picture = button->grab().toImage();
    const QRect caption =
        QRect(0, 0, button->width() - arrow, button->height()).adjusted(3, 3, -3, -3);
    for (int y = caption.top(); y <= caption.bottom(); ++y)
      for (int x = caption.left(); x <= caption.right(); ++x)
        if (qGray(picture.pixel(x, y)) < 96)
          return true;
    return false;
  }
  // The download button's caption and its arrow, where a person clicks them.
  QPoint Caption() const { return {8, selector->btnDownload->height() / 2}; }
  QPoint Arrow() const {
    QToolButton *button = selector->btnDownload;
    const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
    return {button->width() - arrow / 2 - 1, button->height() / 2};
  }
  // A click at At on the download button; Act runs on the menu that drops from it, which is
  // then closed unless Act chose an item. False when no menu dropped.
  bool DropDownAt(QPoint at, const std::function<void(QMenu &)> &act) {
    bool dropped = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible())
        return;
      poll.stop();
      dropped = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
      act(*menu);
      if (menu->isVisible())
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start();
    QTest::mouseClick(selector->btnDownload, Qt::LeftButton, {}, at);
    return dropped;
  }
  // The names of the commands a menu offers (shown and not greyed), in its order.
  static QStringList Offered(const QMenu &menu) {
    QStringList names;
    for (const QAction *item : menu.actions())
      if (item->isVisible() && !item->isSeparator() && item->isEnabled())
        names << item->objectName();
    return names;
  }
  // The download centre's page shown; null when it does not show.
  QWidget *ShowDownloadsPage() {
    QWidget *page = downloads->Page();
    page->resize(900, 500);
    return ShowAndWait(*page) ? page : nullptr;
  }
  static QString SettingOf(const QString &key) {
    TUltraIniFile ini(OptionsIniName);
    return ini.ReadString("SearchSetting", key, "missing");
  }

  std::unique_ptr<TfmDownloadSelector> selector;
  std::unique_ptr<TZydServices> downloadServices;
  std::unique_ptr<TfmDownloadCenter> downloads;
  // A hang, not a slow run: three batches of real downloads take their time on a busy machine.
  ZydTest::Watchdog watchdog_{300s};
};

TEST_F(DownloadSelectorTest, TheCaptionNamesTheKeyword) {
  Make();
  selector->ShowForKeyword("");
  EXPECT_EQ(selector->windowTitle(), "Search");
  EXPECT_TRUE(selector->isVisible());
  EXPECT_TRUE(selector->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(selector->parentWidget(), nullptr);
  selector->ShowForKeyword("Moon River");
  EXPECT_EQ(selector->windowTitle(), "Moon River - Search");
  EXPECT_EQ(selector->cbSearchSong->currentText(), "Moon River");
  EXPECT_EQ(selector->cbTargetFolder->currentText(), Downloads.Path() + "/");
}

// With the default settings closing stops the search; both hidden settings are written,
// a change the options dialog made while the window showed included; the results stay and
// show again.
TEST_F(DownloadSelectorTest, ClosingDuringASearchStopsItAndKeepsTheResults) {
  Make();
  selector->ShowForKeyword("Tom");
  centre->StartSearch("Tom");
  ASSERT_TRUE(ZydTest::SpinUntil([this] { return tree->RootNodeCount() > 0; }, 60000));
  ASSERT_TRUE(centre->actStopSearch->isEnabled() || Manager()->IsSearching());
  Settings().SearchSet->StopSearchAfterDownload = false; // as the options dialog writes it
  QTest::mouseClick(selector->btnClose, Qt::LeftButton);
  EXPECT_FALSE(selector->isVisible());
  EXPECT_FALSE(Manager()->IsSearching());
  EXPECT_EQ(SettingOf("StopSearchWhenCloseWindow"), "1");
  EXPECT_EQ(SettingOf("StopSearchAfterDownload"), "0");
  EXPECT_FALSE(Settings().SearchSet->StopSearchAfterDownload);
  const int rows = tree->RootNodeCount();
  selector->ShowForKeyword("Tom");
  EXPECT_EQ(tree->RootNodeCount(), rows);
  EXPECT_NE(centre->RecordOfNode(Node(0)), nullptr);
}

TEST_F(DownloadSelectorTest, TheMusicVideoButtonNeedsTheP2PClient) {
  Make();
  EXPECT_TRUE(selector->rbSearchSongMV->isHidden());
  VynP2PClient = std::make_shared<ZydTest::FakeP2PClient>();
  selector->StartUp(nullptr);
  EXPECT_FALSE(selector->rbSearchSongMV->isHidden());
}

// The kind of a search switches the download button's action and menu: the caption names
// the action, which a click on it runs.
TEST_F(DownloadSelectorTest, TheMusicVideoKindSwitchesTheDownloadButton) {
  Make();
  selector->ShowForKeyword("Moon");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  const struct {
    TVynMediaClassifiedType kind;
    QRadioButton *checked;
    QAction *action;
    QMenu *menu;
    bool tryPlay;
  } cases[] = {
      {mctVideo, selector->rbSearchSongMV, centre->actP2P_Download, centre->Popup_search, false},
      {mctAccompaniment, selector->rbSearchSongAccompaniment, centre->actDownload,
       centre->pmSearchResult, true},
      {mctAudio, selector->rbSearchSongMP3, centre->actDownload, centre->pmSearchResult, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.kind));
    selector->SetSearchKind(c.kind);
    EXPECT_TRUE(c.checked->isChecked());
    EXPECT_EQ(selector->btnDownload->text(), c.action->text());
    EXPECT_EQ(selector->btnDownload->menu(), c.menu);
    int triggered = 0;
    const auto counting = QObject::connect(c.action, &QAction::triggered, [&] { ++triggered; });
    c.action->setEnabled(true); // as with a row chosen
    QTest::mouseClick(selector->btnDownload, Qt::LeftButton, {}, Caption());
    QObject::disconnect(counting);
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(!selector->btnDirectPlay->isHidden(), c.tryPlay);
  }
}

// Try Play follows its action as Download does: Clear List in the result list's menu greys
// both out, and the next search's results bring both back.
TEST_F(DownloadSelectorTest, ClearListGreysOutTryPlayWithDownload) {
  Make();
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  SearchAndWait("Tom");
  ASSERT_GT(tree->RootNodeCount(), 0);
  const QPoint row = tree->visualRect(tree->IndexOf(Node(0), 0)).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
  EXPECT_TRUE(selector->btnDirectPlay->isEnabled());
  EXPECT_TRUE(selector->btnDownload->isEnabled());
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, row);
  ASSERT_TRUE(ClickMenuItem(*centre->pmSearchResult, "Clear List"));
  EXPECT_EQ(tree->RootNodeCount(), 0);
  EXPECT_FALSE(selector->btnDownload->isEnabled());
  EXPECT_FALSE(selector->btnDirectPlay->isEnabled());
  SearchAndWait("Tom");
  ASSERT_GT(tree->RootNodeCount(), 0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(Node(0), 0)).center());
  EXPECT_TRUE(selector->btnDirectPlay->isEnabled());
  EXPECT_TRUE(selector->btnDownload->isEnabled());
}

// The commands on a row wait for the row they act on. With rows listed and none chosen, Try
// Play and Download are greyed out, and so are Lyric, Ring, both Try Plays, Download and
// Download Selected in the menu of the list's empty area, which offers Select All and Clear
// List; a click on a row offers them all; a click beside the rows chooses none again; Select
// All offers Download Selected. A click on the greyed Download downloads nothing: it drops
// the menu the button carries, where Download is greyed.
TEST_F(DownloadSelectorTest, RowCommandsWaitForAChosenRow) {
  Make();
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  SearchAndWait("Tom");
  ASSERT_GT(tree->RootNodeCount(), 1);
  const QRect last = tree->visualRect(tree->IndexOf(Node(tree->RootNodeCount() - 1), 0));
  const QPoint beside(40, last.bottom() + 6);
  ASSERT_LT(beside.y(), tree->viewport()->height()) << "no empty area below the rows";
  const QPoint row = tree->visualRect(tree->IndexOf(Node(0), 0)).center();
  const QList<QAction *> rowCommands{centre->actSearchLyric, centre->actSearchRing,
                                     centre->actTryPlayNow,  centre->actTryPlayAddToNowPlayings,
                                     centre->actDownload,    centre->actDownloadAllValided};
  // The menu as a right click at Pos shows it: the row commands offered, by name.
  const auto offered = [&](const QPoint &pos) {
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, pos);
    EXPECT_TRUE(QTest::qWaitFor([&] { return centre->pmSearchResult->isVisible(); }));
    QStringList names;
    for (QAction *item : centre->pmSearchResult->actions())
      if (item->isVisible() && !item->isSeparator() && item->isEnabled())
        names << item->objectName();
    centre->pmSearchResult->hide();
    return names;
  };
  QStringList all;
  for (QAction *action : rowCommands)
    all << action->objectName();
  const QStringList others{"actSelectAll", "actClearSearchResults"};
  const auto buttons = [&] {
    return QList<bool>{selector->btnDirectPlay->isEnabled(), DownloadLooksOffered()};
  };

  EXPECT_EQ(buttons(), (QList<bool>{false, false}));
  EXPECT_EQ(offered(beside), others);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
  EXPECT_EQ(buttons(), (QList<bool>{true, true}));
  EXPECT_EQ(offered(row),
            QStringList({"actSearchLyric", "actSearchRing", "actTryPlayNow",
                         "actTryPlayAddToNowPlayings", "actDownload", "actDownloadAllValided",
                         "actSelectAll", "actClearSearchResults"}));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, beside);
  EXPECT_EQ(tree->SelectedCount(), 0);
  EXPECT_EQ(buttons(), (QList<bool>{false, false}));
  EXPECT_EQ(offered(beside), others);
  // A greyed button does nothing; the greyed Download drops its menu.
  QTest::mouseClick(selector->btnDirectPlay, Qt::LeftButton);
  EXPECT_TRUE(selector->btnDownload->isEnabled());
  EXPECT_TRUE(DropDownAt(Caption(), [&](QMenu &menu) {
    EXPECT_EQ(&menu, centre->pmSearchResult);
    EXPECT_TRUE(menu.actions().contains(centre->actDownload));
    EXPECT_EQ(Offered(menu), others);
  }));
  EXPECT_EQ(services->Queue().Items()->Count(), 0);
  EXPECT_TRUE(Fake.Calls.filter(QRegularExpression("^job ")).isEmpty());

  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, beside);
  ASSERT_TRUE(ClickMenuItem(*centre->pmSearchResult, centre->actSelectAll->text()));
  EXPECT_EQ(tree->SelectedCount(), tree->RootNodeCount());
  EXPECT_TRUE(centre->actDownloadAllValided->isEnabled());
  EXPECT_EQ(buttons(), (QList<bool>{false, false}));
}

// The result list's menu offers what has something to act on. A search that found nothing
// leaves every row command greyed out (Lyric, Ring, both Try Plays, Download, Download
// Selected, Select All), with no row for them to act on, at every tick of its clock; once the
// search is done its clock stops, and Stop Search is greyed out with it, while Clear List
// stays. The next search's results bring the row commands back; Stop Search again only
// until that search is done.
TEST_F(DownloadSelectorTest, ASearchThatFoundNothingOffersNeitherTryPlayNorDownload) {
  Make();
  selector->ShowForKeyword("many0");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  const QList<QAction *> rowCommands{centre->actSearchLyric,  centre->actSearchRing,
                                     centre->actTryPlayNow,   centre->actTryPlayAddToNowPlayings,
                                     centre->actDownload,     centre->actDownloadAllValided,
                                     centre->actSelectAll};
  // The menu as a right click on the list shows it: each command's text and whether it is
  // offered.
  const auto menu = [&] {
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, QPoint(40, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return centre->pmSearchResult->isVisible(); }));
    QMap<QString, bool> offered;
    for (QAction *item : centre->pmSearchResult->actions())
      if (item->isVisible() && !item->isSeparator())
        offered[item->text()] = item->isEnabled();
    centre->pmSearchResult->hide();
    return offered;
  };
  // Once the search is done.
  const auto expected = [&](bool rows) {
    QMap<QString, bool> offered;
    for (QAction *action : rowCommands)
      offered[action->text()] = rows;
    offered["Stop Search"] = false;
    offered["Clear List"] = true;
    return offered;
  };
  centre->StartSearch("many0");
  // While it runs (before any event of it is served).
  for (QAction *action : rowCommands)
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_TRUE(centre->actStopSearch->isEnabled());
  EXPECT_TRUE(centre->actClearSearchResults->isEnabled());
  ASSERT_TRUE(ZydTest::SpinUntil(
      [this] {
        return Manager() && Manager()->SearchDone() && !centre->actStopSearch->isEnabled();
      },
      60000));
  EXPECT_FALSE(centre->SearchTimer()->isActive());
  EXPECT_EQ(menu(), expected(false));
  EXPECT_FALSE(selector->btnDirectPlay->isEnabled());
  EXPECT_FALSE(DownloadLooksOffered());
  EXPECT_TRUE(selector->btnDownload->isEnabled()) << "its menu offers Clear List";
  // Ticks that came late change nothing.
  for (int tick = 0; tick < 3; ++tick)
    centre->SearchTimerTick();
  EXPECT_EQ(tree->RootNodeCount(), 0);
  EXPECT_EQ(menu(), expected(false));
  SearchAndWait("Tom");
  ASSERT_GT(tree->RootNodeCount(), 0);
  EXPECT_FALSE(centre->SearchTimer()->isActive());
  EXPECT_EQ(menu(), expected(true));
  EXPECT_TRUE(selector->btnDirectPlay->isEnabled());
  EXPECT_TRUE(DownloadLooksOffered());
}

// While a search runs and lists no row yet, Download is greyed, but its button's arrow drops
// the result list's menu, and Stop Search there stops the search: the list says that it
// stopped. A click on the greyed caption drops the same menu and the search runs on. In
// English and traditional Chinese, the caption in the language spoken.
TEST_F(DownloadSelectorTest, TheDownloadButtonsMenuStopsASearchThatListsNoRowYet) {
  Make();
  Site().Server().SetFault("/search", ZydTest::HttpFault::StallAfterHeader);
  const auto english = qScopeGuard([] { fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1); });
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  for (const int language : {1, 3}) {
    SCOPED_TRACE(language);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    const qsizetype asked = Site().Server().Log().size();
    centre->StartSearch("Tom");
    // The site took the search's request and holds its page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Site().Server().Log().size() > asked; }, 60000));
    EXPECT_EQ(tree->EmptyText(), centre->Text("SearchingTip"));
    EXPECT_EQ(tree->RootNodeCount(), 0);
    EXPECT_EQ(selector->btnDownload->text(), centre->actDownload->text());
    EXPECT_TRUE(selector->btnDownload->isEnabled());
    EXPECT_FALSE(DownloadLooksOffered());
    const QStringList searchCommands{"actStopSearch", "actClearSearchResults"};
    EXPECT_TRUE(DropDownAt(Caption(), [&](QMenu &menu) {
      EXPECT_EQ(&menu, centre->pmSearchResult);
      EXPECT_EQ(Offered(menu), searchCommands);
    }));
    EXPECT_TRUE(Manager()->IsSearching());
    EXPECT_EQ(tree->EmptyText(), centre->Text("SearchingTip"));
    EXPECT_TRUE(DropDownAt(Arrow(), [&](QMenu &menu) {
      EXPECT_EQ(Offered(menu), searchCommands);
      EXPECT_TRUE(ClickMenuItem(menu, centre->actStopSearch->text()));
    }));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return tree->EmptyText() == centre->Text("SearchStoppedTip"); }, 60000))
        << tree->EmptyText().toStdString();
    EXPECT_FALSE(Manager()->IsSearching());
    EXPECT_FALSE(centre->actStopSearch->isEnabled());
    EXPECT_TRUE(Fake.Calls.filter(QRegularExpression("^job ")).isEmpty());
  }
}

// The music-video kind's button the same way, with the P2P client: while no result is chosen
// its caption is greyed, and its arrow drops the P2P menu, where Download and Export Hash Link
// are greyed and Stop Search stops the client's search; a click on the caption downloads
// nothing. Once a result is chosen, a click on the caption hands it to the client.
TEST_F(DownloadSelectorTest, TheMusicVideoButtonOffersStopSearchAndWaitsForAChosenResult) {
  auto client = std::make_shared<ZydTest::FakeP2PClient>();
  VynP2PClient = client;
  Make();
  selector->ShowForKeyword("Moon");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  centre->MediaClass = mctVideo;
  selector->SetSearchKind(mctVideo);
  centre->StartSearch("Moon");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return client->Calls.contains("Search Moon"); }));
  TVynOnlineSongLinkDataItem *result = Accept("Moon", "", 0, 0);
  result->SongUrls()->Clear();
  result->ItemFromType = osiftP2P;
  result->MediaType = mctVideo;
  ASSERT_EQ(tree->RootNodeCount(), 1);
  client->Calls.clear();

  EXPECT_EQ(selector->btnDownload->text(), centre->actP2P_Download->text());
  EXPECT_TRUE(selector->btnDownload->isEnabled());
  EXPECT_FALSE(DownloadLooksOffered());
  EXPECT_TRUE(DropDownAt(Caption(), [&](QMenu &menu) {
    EXPECT_EQ(&menu, centre->Popup_search);
    EXPECT_TRUE(menu.actions().contains(centre->actP2P_Download));
    EXPECT_TRUE(menu.actions().contains(centre->actP2P_ExportHashLink));
    EXPECT_EQ(Offered(menu), QStringList{"actP2P_StopSearch"});
  }));
  EXPECT_TRUE(client->Calls.isEmpty()) << client->Calls.join(", ").toStdString();
  EXPECT_TRUE(DropDownAt(Arrow(), [&](QMenu &menu) {
    EXPECT_TRUE(ClickMenuItem(menu, centre->actP2P_StopSearch->text()));
  }));
  EXPECT_EQ(client->Calls, QStringList{"StopSearch"});

  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(Node(0), 0)).center());
  EXPECT_TRUE(DownloadLooksOffered());
  EXPECT_FALSE(DropDownAt(Caption(), [](QMenu &) {}));
  EXPECT_EQ(client->Downloaded.size(), 1);
}

// Browse picks the download folder in the folder dialog, which starts at the box's folder;
// Open shows the box's folder in the file manager. The window is on top again after each.
TEST_F(DownloadSelectorTest, BrowsePicksTheFolderAndOpenShowsIt) {
  Make();
  TVynTargetFolderHistoryItem history;
  centre->TargetFolders = &history;
  history.OnChange = [this](TVynTargetFolderHistoryItem *sender) {
    FillTargetFolderCombo(*sender, box);
  };
  selector->ShowForKeyword("Tom");
  const QString chosen = Temp.File("Chosen");
  ASSERT_TRUE(QDir().mkpath(chosen));
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerFolder(chosen);
    QTest::mouseClick(selector->btnBrowserTargetFolder, Qt::LeftButton);
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Kind, "folder");
    EXPECT_EQ(dialogs.Transcript()[0].Detail, Downloads.Path() + "/");
  }
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, chosen + "/");
  EXPECT_EQ(box->currentText(), chosen + "/");
  EXPECT_TRUE(selector->windowFlags() & Qt::WindowStaysOnTopHint);

  ZydTest::RecordingDesktop desktop;
  QTest::mouseClick(selector->btnOpenTargetFolder, Qt::LeftButton);
  ASSERT_EQ(desktop.recorder->Requests.size(), 1);
  EXPECT_EQ(desktop.recorder->Requests[0].Action, Platform::LaunchRequest::OpenFolder);
  EXPECT_EQ(desktop.recorder->Requests[0].Target, chosen + "/");
  EXPECT_TRUE(selector->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Open with the system's desktop: a folder not made yet, or no xdg-open on the PATH, is said
// in a message; with xdg-open the folder goes to it and nothing is said.
TEST_F(DownloadSelectorTest, OpenSaysWhatItCouldNotShow) {
  ZydTest::Watchdog watchdog(120s);
  ZydTest::TempDir bin;
  const QByteArray path = qgetenv("PATH");
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  qputenv("PATH", QFile::encodeName(bin.Path()));
  Make();
  selector->ShowForKeyword("Tom");
  const QString later = Temp.File("Later/");
  const QString made = Temp.File("Made/");
  ASSERT_TRUE(QDir().mkpath(made));
  const QString log = bin.File("xdg-open.log");
  const struct {
    QString Folder;
    bool XdgOpen;
    QString Said;
  } cases[] = {
      {later, false, later + " is not there: it was moved or deleted, or has not been made yet."},
      {made, false,
       "Nothing on this computer could show " + made +
           ": no file manager answered and xdg-open is not installed (the xdg-utils package "
           "provides it)."},
      {made, true, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Folder.toStdString() + (c.XdgOpen ? " with xdg-open" : ""));
    if (c.XdgOpen) {
      ASSERT_TRUE(ZydTest::WriteAll(bin.File("xdg-open"),
                                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.toUtf8() + "'\n"));
      ASSERT_TRUE(QFile::setPermissions(bin.File("xdg-open"), QFile::ReadOwner | QFile::ExeOwner));
    }
    box->setEditText(c.Folder);
    ZydTest::FakeDialogService dialogs;
    if (!c.Said.isEmpty())
      dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(selector->btnOpenTargetFolder, Qt::LeftButton);
    QStringList said;
    for (const auto &question : dialogs.Transcript())
      said << question.Text;
    EXPECT_EQ(said, c.Said.isEmpty() ? QStringList() : QStringList{c.Said});
    if (c.XdgOpen) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return ZydTest::ReadAll(log).endsWith('\n'); }, 60000));
      const QUrl opened = QUrl::fromEncoded(ZydTest::ReadAll(log).trimmed());
      EXPECT_EQ(opened.adjusted(QUrl::StripTrailingSlash),
                QUrl::fromLocalFile(QDir::cleanPath(made)));
    }
  }
}

// A folder typed into the folder box without Enter, then Download clicked (a tool button,
// which leaves the focus in the box): the song goes to the typed folder, which the box and
// the setting then hold.
TEST_F(DownloadSelectorTest, DownloadGoesToTheFolderTypedWithoutEnter) {
  MakeWithDownloads();
  ASSERT_GE(tree->RootNodeCount(), 1);
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  QApplication::setActiveWindow(selector.get());
  tree->SetFocusedNode(Node(0));
  const TVynOnlineSongLinkDataItem *record = centre->RecordOfNode(Node(0));
  ASSERT_NE(record, nullptr);
  const qint64 size = record->SongFileSize;

  const QString typed = Temp.File("Typed");
  box->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([this] { return box->hasFocus(); }));
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, typed);
  ASSERT_EQ(box->currentText(), typed);
  QTest::mouseClick(selector->btnDownload, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_TRUE(box->hasFocus());
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, typed + "/");
  EXPECT_EQ(box->currentText(), typed + "/");
  // The song arrives whole below the typed folder (in its artist's folder).
  ExpectOneWholeSongBelow(typed, size, 60000, Downloads.Path());
}

// A folder typed into "Save to" that cannot be made (below a file here; /proc/typo-folder,
// or /typo-folder for a user, on a desktop) is said at once on every road a download starts
// by, and is not kept: no job, no file, the window stays open, the download folder stays.
// So is a stored download folder that cannot be made, and the chooser's folder of a batch.
// The song waits for a folder that can be made: "~/tilde-typed" then, below the user's home.
TEST_F(DownloadSelectorTest, AFolderThatCannotBeMadeIsSaidAndTheSongWaitsForOneThatCan) {
  MakeWithDownloads();
  UseTheRealChooser();
  ASSERT_GE(tree->RootNodeCount(), 2);
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  QApplication::setActiveWindow(selector.get());
  ASSERT_TRUE(ZydTest::WriteAll(Temp.File("AFile"), "a file, not a folder"));
  const QString bad = Temp.File("AFile/typo-folder");
  const QString stored = Settings().DownloadSet->DownloadTargetFolder;
  const auto type = [&](const QString &text) {
    QApplication::setActiveWindow(selector.get()); // back from a dialog
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return box->hasFocus(); }));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    ASSERT_EQ(box->currentText(), text);
  };
  const auto doubleClickFirstRow = [&] {
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                       tree->visualRect(tree->IndexOf(Node(0), 0)).center());
  };
  const auto storedInFile = [] {
    TUltraIniFile ini(OptionsIniName);
    return ini.ReadString("DownloadSetting", "DownloadTargetFolder", "");
  };
  const QString storedBefore = storedInFile();
  const auto said = [](const QString &folder) {
    return "The folder for the songs cannot be created:\n" + folder +
           "/\n\nType or choose another folder in \"Save to\".";
  };
  const auto expectNothingDone = [&] {
    EXPECT_EQ(downloads->Downloads().DownloadMan()->ItemList()->Count(), 0);
    EXPECT_FALSE(Host.Calls.contains("CloseDownloadSelector"))
        << Host.Calls.join(',').toStdString();
    EXPECT_TRUE(selector->isVisible());
    EXPECT_FALSE(QFileInfo::exists(bad));
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      EXPECT_NE(centre->RecordOfNode(Node(row))->ConnectState, lcsDownloaded) << row;
  };
  const struct {
    const char *name;
    std::function<void()> act;
  } roads[] = {
      {"Enter in the box", [&] { QTest::keyClick(box, Qt::Key_Return); }},
      {"a double click on a row", doubleClickFirstRow},
      {"the Download button",
       [&] {
         tree->SetFocusedNode(Node(0));
         QTest::mouseClick(selector->btnDownload, Qt::LeftButton, {}, QPoint(8, 8));
       }},
      {"Download Selected",
       [&] {
         tree->selectAll();
         DownloadSelectedFromTheMenu();
       }},
  };
  for (const auto &road : roads) {
    SCOPED_TRACE(road.name);
    type(bad);
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    road.act();
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, said(bad));
    EXPECT_EQ(dialogs.Transcript()[0].Detail, "mtWarning");
    // The box keeps the text to be mended; nothing else took it.
    EXPECT_EQ(box->currentText(), bad);
    EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, stored);
    EXPECT_EQ(storedInFile(), storedBefore);
    EXPECT_EQ(box->findText(bad + "/"), -1);
    expectNothingDone();
  }
  {
    SCOPED_TRACE("the chooser's folder");
    type(stored);
    tree->selectAll();
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    AnswerChooser([&](TfmSelectMultiDownload &dialog) { dialog.cbTargetFolder->setEditText(bad); });
    DownloadSelectedFromTheMenu();
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, said(bad));
    expectNothingDone();
  }
  {
    SCOPED_TRACE("a stored download folder that cannot be made");
    Settings().DownloadSet->DownloadTargetFolder = bad + "/";
    selector->ShowForKeyword("Tom");
    ASSERT_EQ(box->currentText(), bad + "/");
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrOk);
    doubleClickFirstRow();
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, said(bad));
    expectNothingDone();
  }
  // Mended: "~/" is the home, as in a file dialog; the song goes there.
  ZydTest::TempDir home;
  const QByteArray oldHome = qgetenv("HOME");
  const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
  qputenv("HOME", QFile::encodeName(home.Path()));
  type("~/tilde-typed");
  const qint64 size = centre->RecordOfNode(Node(0))->SongFileSize;
  {
    ZydTest::FakeDialogService dialogs;
    doubleClickFirstRow();
    EXPECT_TRUE(dialogs.Transcript().isEmpty());
  }
  const QString typed = home.File("tilde-typed");
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, typed + "/");
  EXPECT_EQ(storedInFile(), typed + "/");
  EXPECT_TRUE(Host.Calls.contains("CloseDownloadSelector"));
  // The song, whole (its partial and resume files gone), of the row's link.
  ExpectOneWholeSongBelow(typed, size, 120000, Downloads.Path());
  EXPECT_FALSE(QFileInfo::exists(Temp.File("~")));
  downloads->Downloads().DownloadMan()->StopAll();
}

// A download folder typed but not made yet: Browse opens Qt's folder dialog at its nearest
// existing parent, not in the process's working folder.
TEST_F(DownloadSelectorTest, BrowseOpensAtTheNearestFolderOfAFolderNotMadeYet) {
  ZydTest::Watchdog watchdog(60s);
  Make();
  selector->ShowForKeyword("Tom");
  box->setEditText(Temp.File("Later/Songs/"));
  QString opened;
  ZydTest::GuiTest::WhenShown<QFileDialog>([&](QFileDialog *picker) {
    opened = picker->directory().absolutePath();
    picker->reject();
  });
  QTest::mouseClick(selector->btnBrowserTargetFolder, Qt::LeftButton);
  EXPECT_EQ(opened, Temp.Path());
  EXPECT_FALSE(QDir(Temp.File("Later")).exists());
}

// ---- a song deleted and downloaded again ----

constexpr char kDownloadedAgainChild[] = "DownloadSelectorTest.DownloadedAgainChildSide";

// The child side of ASongDownloadedAgainRightAfterItsDeleteStaysAJobAfterAKill: one program's
// services over the lists of ZYD_AGAIN_DATA behind the search window, the download centre
// and the library (which has not saved its changes yet, as in the minutes after a delete),
// the songs going to ZYD_AGAIN_FOLDER, the trash below ZYD_AGAIN_TRASH_HOME, the searches
// on the parent's site (its engines in ZYD_AGAIN_ENGINES). After a search for "Tom", the
// first row's song stands finished in the download folder and the finished list; ReSearch
// in its menu searches again and moves it to the trash; a double click on its row in the
// search window downloads it again, into the same file name. The engine starts no job, so
// the new job has no partial file when, its list on disk, "stopped" is printed; the event
// loop runs until the kill.
TEST_F(DownloadSelectorTest, DownloadedAgainChildSide) {
  const QString data = qEnvironmentVariable("ZYD_AGAIN_DATA");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of ASongDownloadedAgainRightAfterItsDeleteStaysAJobAfterAKill";
  qputenv("XDG_DATA_HOME", qgetenv("ZYD_AGAIN_TRASH_HOME"));
  Settings().DownloadSet->DownloadTargetFolder = qEnvironmentVariable("ZYD_AGAIN_FOLDER") + "/";
  services = std::make_unique<TZydServices>(data);
  ZydTest::RecordingLibrary library;
  library.Saved = false;
  TZydDownloads &jobs = services->Downloads();
  jobs.Library = &library;
  const auto unhook = qScopeGuard([&] { services->Downloads().Library = nullptr; });
  jobs.ApplySettings();
  jobs.DownloadMan()->SetMaxDownloadJobCount(0);
  MakeCentre();
  centre->EnginesFolder = QDir(fmUltraGlobalRes->GetLanguagePath())
                              .relativeFilePath(qEnvironmentVariable("ZYD_AGAIN_ENGINES")) +
                          "/";
  services->Search().Downloads = &jobs;
  selector->StartUp(nullptr);
  selector->BindSearchCenter(centre.get());
  downloads = std::make_unique<TfmDownloadCenter>(*services);
  SearchAndWait("Tom");
  TVynOnlineSongLinkDataItem *record = centre->RecordOfNode(Node(0));
  ASSERT_NE(record, nullptr);
  const QString title = record->SongTitle, link = record->SongUrls()->GetItem(0)->Url;
  services->Search().SetDownloadSongNames(*record);
  const QString file = jobs.TargetPathFor(*record);
  ASSERT_TRUE(ZydTest::WriteAll(file, "the song downloaded before"));
  ZydTest::InsertCompletedEntry(jobs.DownloadCatalog(), file, title, "Tom");
  ASSERT_TRUE(jobs.SaveCatalog());

  ASSERT_NE(ShowDownloadsPage(), nullptr);
  downloads->ShowNode();
  TUltraVirtualTree *finished = downloads->treeDownloaded;
  ASSERT_EQ(finished->RootNodeCount(), 1);
  finished->SetFocusedNode(finished->GetNode(0, 0));
  Fake.Prompt.clear();
  QTest::mouseClick(finished->viewport(), Qt::RightButton, {},
                    finished->visualRect(finished->IndexOf(finished->GetNode(0, 0), 0)).center());
  ASSERT_TRUE(
      ClickMenuItem(*downloads->pmDownloaded, downloads->actReSearchDownloadedItem->text()));
  ASSERT_FALSE(QFileInfo::exists(file));
  ASSERT_TRUE(QFileInfo::exists(data + "/LocalDownDeletes.dat")) << "the library saves later";
  ASSERT_TRUE(ZydTest::SpinUntil(
      [this] { return Fake.Prompt == centre->Text("PromptSearchDone"); }, 60000));

  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  QApplication::setActiveWindow(selector.get());
  int row = 0;
  while (row < tree->RootNodeCount() &&
         centre->RecordOfNode(Node(row))->SongUrls()->GetItem(0)->Url != link)
    ++row;
  ASSERT_LT(row, tree->RootNodeCount());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                     tree->visualRect(tree->IndexOf(Node(row), 0)).center());
  const TUltraMultiDownloadItem *job = jobs.DownloadMan()->ItemList()->GetItem(0);
  ASSERT_NE(job, nullptr);
  ASSERT_EQ(job->GetFinalFileName(), file);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !jobs.DownloadMan()->Unlisted(job); }, 60000));
  ASSERT_FALSE(QFileInfo::exists(file + UltraDownloadFiles::PartialSuffix));
  std::printf("stopped\n");
  std::fflush(stdout);
  ZydTest::SpinUntil([] { return false; }, 120000);
}

// A finished song searched again with ReSearch (its file to the trash) and downloaded again
// at once with a double click on its row in the search window, then the program killed
// (SIGKILL) while the list of the delete would still name its file (the library had not
// saved) and before the new job made its partial file. After the restart the new job is
// listed, and Start on its row downloads the song into the same file, as the only finished
// entry; the old song stays in the trash.
TEST_F(DownloadSelectorTest, ASongDownloadedAgainRightAfterItsDeleteStaysAJobAfterAKill) {
  Make();
  // The finished song enters the play queue and plays, as in the program.
  RegisterPlaybackClasses();
  const std::shared_ptr<ZydTest::FakePlayKernel> kernel = ZydTest::RegisterFakePlayKernel();
  ZydTest::TempDir data, trashHome, temp;
  QProcess child;
  ASSERT_TRUE(ZydTest::StartChildTest(child, kDownloadedAgainChild,
                                      {{"ZYD_AGAIN_DATA", data.Path()},
                                       {"ZYD_AGAIN_FOLDER", Downloads.Path()},
                                       {"ZYD_AGAIN_TRASH_HOME", trashHome.Path()},
                                       {"ZYD_AGAIN_ENGINES", Temp.File("Engines")}},
                                      temp.Path()));
  ASSERT_TRUE(ZydTest::KillWhenItSays(child, "stopped\n", 180000));

  // The program's start over the same lists, and Start on the row.
  downloadServices = std::make_unique<TZydServices>(data.Path());
  TZydDownloads &jobs = downloadServices->Downloads();
  jobs.StartUp();
  jobs.ApplySettings(); // after the list, which holds the child's limit of none, as at a start
  downloads = std::make_unique<TfmDownloadCenter>(*downloadServices);
  QWidget *page = ShowDownloadsPage();
  ASSERT_NE(page, nullptr);
  downloads->RefreshJobs();
  TUltraVirtualTree *list = downloads->treeDownloading;
  ASSERT_EQ(list->RootNodeCount(), 1);
  const QString file = jobs.DownloadMan()->ItemList()->GetItem(0)->GetFinalFileName();
  EXPECT_EQ(jobs.DownloadCatalog()->CompleteNode->Count(), 0);
  list->setFocus();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->IndexOf(list->GetNode(0, 0), 0)).center());
  for (QToolButton *button : page->findChildren<QToolButton *>())
    if (button->defaultAction() == downloads->actResumeDownloadingSong)
      button->click();
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] { return jobs.DownloadMan()->ItemList()->Count() == 0; }, 120000));
  TVynLocalDownItemObject *done = jobs.DownloadCatalog()->CompleteNode;
  ASSERT_EQ(done->Count(), 1);
  EXPECT_EQ(done->GetItem(0)->DownloadItem()->GetFinalFileName(), file);
  EXPECT_EQ(downloadServices->Queue().IndexOfFileName(file), 0);
  const QByteArray song = ZydTest::ReadAll(file);
  EXPECT_GT(song.size(), MiB);
  EXPECT_EQ(song, QByteArray(song.size(), 'm'));
  EXPECT_EQ(ZydTest::ReadAll(trashHome.File("Trash/files/" + QFileInfo(file).fileName())),
            "the song downloaded before");
}

// ---- the chooser ----

class SelectMultiDownloadTest : public DownloadSelectorTest {
protected:
  // Records of (title, artist, song type), kept by the test.
  void Records(const QList<std::tuple<QString, QString, TVynSongType>> &songs) {
    records.clear();
    chooser.Clear();
    for (const auto &[title, artist, type] : songs) {
      auto record = std::make_unique<TVynOnlineSongLinkDataItem>();
      record->SongTitle = title;
      record->ArtistTitle = artist;
      record->SongType = type;
      chooser.Add(*record, int(records.size()), QString());
      records.push_back(std::move(record));
    }
    chooser.ApplyFilters();
    chooser.RefreshList();
  }
  QList<bool> Chosen() const {
    QList<bool> chosen;
    for (int i = 0; i < chooser.Count(); ++i)
      chosen << chooser.GetEntry(i)->Selected;
    return chosen;
  }
  // Checks the row's box as a click would.
  void CheckRow(int row, bool on) {
    QAbstractItemModel *model = chooser.treeSongs->model();
    model->setData(model->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }

  TfmSelectMultiDownload chooser;
  std::vector<std::unique_ptr<TVynOnlineSongLinkDataItem>> records;
};

// In every language each column is as wide as its caption needs.
TEST_F(SelectMultiDownloadTest, NoHeaderCaptionIsCut) {
  for (int language = 1; language <= TUltraLangDispatcher::LanguageCount(); ++language) {
    SCOPED_TRACE(language);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    const QHeaderView &header = *chooser.treeSongs->header();
    for (int column = 0; column < header.count(); ++column)
      EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column))
          << chooser.treeSongs->model()
                 ->headerData(column, Qt::Horizontal)
                 .toString()
                 .toStdString();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(SelectMultiDownloadTest, RulesAndCounts) {
  // Three results of one title: the first in list order stays chosen.
  Records({{"Moon", "Ann", mafMP3},
           {"MOON", "Bo", mafMP3},
           {"moon", "Cy", mafWMA},
           {"Sun", "Ann", mafRM}});
  EXPECT_EQ(Chosen(), QList<bool>({true, true, true, false}));
  EXPECT_EQ(chooser.lbSelected->text(), "Selected: 3");
  EXPECT_EQ(chooser.lbTotal->text(), "Total: 4");
  chooser.cbUnselectSameTitle->click();
  EXPECT_EQ(Chosen(), QList<bool>({true, false, false, false}));
  EXPECT_EQ(chooser.lbSelected->text(), "Selected: 1");
  chooser.cbUnselectSameTitle->click();
  chooser.cbUnselectSameArtist->click();
  EXPECT_EQ(Chosen(), QList<bool>({true, true, true, false}));

  // Hand-made choices go when a format box is clicked.
  chooser.cbUnselectSameArtist->click();
  CheckRow(0, false);
  CheckRow(3, true);
  EXPECT_EQ(Chosen(), QList<bool>({false, true, true, true}));
  EXPECT_EQ(chooser.lbSelected->text(), "Selected: 3");
  chooser.cbSelectRM->click();
  EXPECT_EQ(Chosen(), QList<bool>({true, true, true, true}));
  chooser.btnSelectNone->click();
  EXPECT_EQ(chooser.GetChosenCount(), 0);
  chooser.btnSelectInvert->click();
  EXPECT_EQ(chooser.GetChosenCount(), 4);
  EXPECT_EQ(chooser.ChosenTags(), QList<int>({0, 1, 2, 3}));

  // An empty folder box means the download folder setting.
  chooser.cbTargetFolder->setEditText("");
  EXPECT_EQ(chooser.TargetFolder(), Downloads.Path() + "/");
  chooser.cbTargetFolder->setEditText("/music/batch/");
  EXPECT_EQ(chooser.TargetFolder(), "/music/batch/");
}

TEST_F(SelectMultiDownloadTest, CellTexts) {
  TVynOnlineSongLinkDataItem record;
  record.SongTitle = "Moon";
  record.SongFileSize = 3 * MiB + MiB / 2;
  const TVynSelectMultiSongItem entry{&record, true, 0, "12.50K/s"};
  EXPECT_EQ(TfmSelectMultiDownload::CellText(entry, 0), "Moon");
  EXPECT_EQ(TfmSelectMultiDownload::CellText(entry, 3), "12.50K/s");
  EXPECT_EQ(TfmSelectMultiDownload::CellText(entry, 4), "3.50M");
  record.SongFileSize = 0;
  EXPECT_EQ(TfmSelectMultiDownload::CellText(entry, 4), "");
}

// A batch's chooser, in each link-check mode and each language: its speed column has the
// title of the result list's speed column and each song's speed as the list shows it, and
// the list's speeds fit their column (the language that starts the window first: a narrow
// title leaves the column at its first width). The headers read as words.
TEST_F(DownloadSelectorTest, TheChooserShowsEachSpeedAsTheListShowsIt) {
  using C = TfmSearchCenter;
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(3);
  Make();
  UseTheRealChooser();
  SearchAndWait("Tom");
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  ASSERT_GE(tree->RootNodeCount(), 2);
  const QFontMetrics metrics(tree->font());
  const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
  for (TVynSongLinkCheckMode mode : {slcmDownload, slcmConnect}) {
    Settings().SearchSet->SongLinkCheckMode = mode;
    centre->ApplySettings();
    const int shown = mode == slcmDownload ? C::colDownloadSpeed : C::colConnectSpeed;
    ASSERT_FALSE(tree->isColumnHidden(shown));
    for (int language : {3, 2, 1}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", language " << language);
      fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
      QMap<const TVynOnlineSongLinkDataItem *, QString> listed;
      for (TUltraNodeId node = tree->GetFirst(); node; node = tree->GetNext(node)) {
        const QString text = tree->model()->data(tree->IndexOf(node, shown)).toString();
        listed[centre->RecordOfNode(node)] = text;
        EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, tree->header()->sectionSize(shown))
            << text.toStdString();
      }
      QStringList titles;
      QMap<const TVynOnlineSongLinkDataItem *, QString> chosen;
      tree->selectAll();
      AnswerChooser([&](TfmSelectMultiDownload &dialog) {
        const QAbstractItemModel &model = *dialog.treeSongs->model();
        for (int column = 0; column < model.columnCount(); ++column)
          titles << model.headerData(column, Qt::Horizontal).toString();
        for (int row = 0; row < dialog.Count(); ++row)
          chosen[dialog.GetEntry(row)->SongRecord] = model.data(model.index(row, 3)).toString();
        dialog.btnSelectNone->click(); // OK then starts nothing
      });
      DownloadSelectedFromTheMenu();
      ASSERT_EQ(titles.size(), 5);
      EXPECT_EQ(titles[3], tree->ColumnText(shown));
      ASSERT_GE(chosen.size(), 2);
      for (auto entry = chosen.cbegin(); entry != chosen.cend(); ++entry) {
        EXPECT_EQ(entry.value(), listed.value(entry.key()));
        if (mode == slcmDownload)
          EXPECT_TRUE(entry.value().endsWith("/s")) << entry.value().toStdString();
      }
      if (language == 1)
        EXPECT_EQ(titles, QStringList({"Title", "Artist", "Album",
                                       mode == slcmDownload ? "Download Speed" : "Connect Speed(s)",
                                       "File Size"}));
    }
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

// The songs' progress strips shown, by the song line each showed with.
class ShownStrips : public QObject {
public:
  ShownStrips() { qApp->installEventFilter(this); }
  ~ShownStrips() override { qApp->removeEventFilter(this); }
  QStringList Songs;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show)
      if (const auto *strip = dynamic_cast<TfmPromptSongsProgress *>(watched))
        Songs << strip->lbSongInfo->text();
    return false;
  }
};

// A batch from the result list's menu ("Download Selected", also in the download button's
// drop-down) through the real chooser and the real download centre: OK with nothing chosen
// starts nothing; the chosen songs arrive in the chooser's folder with the served bytes,
// the progress strip naming a song of the batch meanwhile.
TEST_F(DownloadSelectorTest, ABatchDownloadsTheChosenSongsIntoTheChosenFolder) {
  MakeWithDownloads();
  UseTheRealChooser();
  ASSERT_GE(tree->RootNodeCount(), 2);
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  EXPECT_TRUE(selector->btnDownload->menu()->actions().contains(centre->actDownloadAllValided));
  tree->selectAll();

  int shown = 0;
  AnswerChooser([&](TfmSelectMultiDownload &dialog) {
    ++shown;
    dialog.btnSelectNone->click();
  });
  DownloadSelectedFromTheMenu();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(downloads->Downloads().DownloadMan()->ItemList()->Count(), 0);

  const QString folder = Temp.File("Chosen");
  QStringList titles;
  AnswerChooser([&](TfmSelectMultiDownload &dialog) {
    dialog.cbTargetFolder->setEditText(folder);
    for (int i = 0; i < dialog.Count(); ++i)
      if (dialog.GetEntry(i)->Selected)
        titles << dialog.GetEntry(i)->SongRecord->SongTitle;
  });
  ShownStrips strips;
  DownloadSelectedFromTheMenu();
  // The batch adds its songs a slice at a time.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }, 60000));
  ASSERT_FALSE(titles.isEmpty());
  ASSERT_EQ(strips.Songs.size(), 1);
  EXPECT_TRUE(std::any_of(titles.cbegin(), titles.cend(), [&](const QString &title) {
    return strips.Songs[0].endsWith(title);
  })) << strips.Songs[0].toStdString();
  ASSERT_EQ(downloads->Downloads().DownloadMan()->ItemList()->Count(), titles.size());
  // Every chosen song arrives (no partial file is left).
  const auto files = [&] { return QDir(folder).entryList(QDir::Files); };
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] {
        return files().size() == titles.size() && files().filter(".down").isEmpty() &&
               files().filter(".cfg").isEmpty();
      },
      60000))
      << files().join(',').toStdString();
  // Each file holds the bytes of one of the served songs.
  QList<qint64> sizes;
  for (const QString &name : QDir(folder).entryList(QDir::Files)) {
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, QByteArray(bytes.size(), 'm')) << name.toStdString();
    sizes << bytes.size();
  }
  for (qint64 size : sizes)
    EXPECT_TRUE(size == 2 * MiB + 1 || size == 3 * MiB + 2 || size == 4 * MiB + 3 ||
                size == 5 * MiB + 4)
        << size;
  // The songs went to the chosen folder's root: no artist folder was made for them.
  EXPECT_EQ(QDir(Downloads.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Three batches, each after a folder typed into the folder box (without Enter): each
// chooser offers the folder the box shows, and each batch's songs land in it.
TEST_F(DownloadSelectorTest, EveryBatchOffersAndFillsTheFolderTheBoxShows) {
  MakeWithDownloads();
  centre->Status = &Fake; // the prompt line says when a search is done
  UseTheRealChooser();
  selector->ShowForKeyword("Tom");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(selector.get()));
  QApplication::setActiveWindow(selector.get());
  // The songs in a folder: the download's partial and resume files are none yet.
  const auto files = [](const QString &folder) {
    return QDir(folder).entryList({"*.mp3", "*.wma"}, QDir::Files);
  };
  QMap<QString, int> batches; // folder: the songs its batch chose
  for (const QString name : {"First", "Second", "Third"}) {
    SCOPED_TRACE(name.toStdString());
    if (name != "First") {
      // New rows (those of a batch are downloaded), once the search says it is done.
      Fake.Prompt.clear();
      SearchAndWait("Tom");
    }
    ASSERT_GE(tree->RootNodeCount(), 2);
    const QString typed = Temp.File(name);
    QApplication::setActiveWindow(selector.get()); // back from the chooser
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return box->hasFocus(); }));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, typed);
    ASSERT_EQ(box->currentText(), typed);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(tree->SelectedCount(), tree->RootNodeCount());
    QString offered;
    int chosen = 0;
    AnswerChooser([&](TfmSelectMultiDownload &dialog) {
      offered = dialog.cbTargetFolder->currentText();
      dialog.cbSelectWMA->click(); // the MP3s alone: less to download on a busy machine
      chosen = dialog.GetChosenCount();
    });
    DownloadSelectedFromTheMenu();
    EXPECT_EQ(offered, typed + "/");
    ASSERT_GT(chosen, 0);
    batches[typed] = chosen;
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }, 60000));
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return files(typed).size() == chosen; }, 60000))
        << files(typed).join(',').toStdString();
    for (const QString &file : files(typed)) {
      const QByteArray bytes = ZydTest::ReadAll(typed + "/" + file);
      EXPECT_GE(bytes.size(), 2 * MiB) << file.toStdString();
      EXPECT_EQ(bytes, QByteArray(bytes.size(), 'm')) << file.toStdString();
    }
  }
  // Each folder holds its own batch alone; nothing went to the download folder set first.
  for (auto batch = batches.cbegin(); batch != batches.cend(); ++batch)
    EXPECT_EQ(files(batch.key()).size(), batch.value()) << batch.key().toStdString();
  EXPECT_EQ(QDir(Downloads.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
