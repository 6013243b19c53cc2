// The search centre: whole searches on the local test search site, the music-video search
// through the P2P client, the search timer on the test's clock, single, batch and try-play
// downloads through recording fakes of the windows it calls.

#include "shell/SearchCenterTestSupport.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/Platform/ModuleFactory.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/dialogs/PromptSongsProgress.h"
#include "app/VynTargetFolderHistory.h"
#include "shell/common/TargetFolderCombo.h"
#include "support/FakeDialogService.h"
#include "support/FakeP2PClient.h"
#include "support/FixedClock.h"
#include "support/TraceRecorder.h"
#include "support/UserMask.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

using ZydTest::SearchCenterTest;

const qint64 MiB = 1048576;

class SearchCenterSite : public SearchCenterTest {
protected:
  void SetUp() override {
    SearchCenterTest::SetUp();
    SiteEngines();
    // Distinct sizes, so that no two results merge; the first is below the filter's 1 MiB.
    const qint64 sizes[] = {900 * 1024, 2 * MiB, 3 * MiB + 5, 4 * MiB + 7};
    for (int n = 1; n <= 4; ++n)
      SongFile(n, sizes[n - 1], 10 * n);
  }

  // Starts a search and waits for its completion (the done text on the prompt line).
  void SearchAndWait(const QString &keyword) {
    centre->StartSearch(keyword);
    ASSERT_TRUE(ZydTest::SpinUntil(
        [this] { return Fake.Prompt == centre->Text("PromptSearchDone"); }, 60000))
        << Fake.Prompt.toStdString();
  }

  // Each row is in order with the next one by the tree's sort column and direction.
  void ExpectSorted() const {
    const QList<TVynOnlineSongLinkDataItem *> rows = Rows();
    for (int i = 0; i + 1 < rows.size(); ++i) {
      const int compare =
          centre->CompareRecords(rows[i], rows[i + 1], tree->SortColumn(), tree->SortDirection());
      if (tree->SortDirection() == TUltraSortDirection::sdAscending)
        EXPECT_LE(compare, 0) << "row " << i;
      else
        EXPECT_GE(compare, 0) << "row " << i;
    }
  }

  ZydTest::Watchdog watchdog_{120s};
};

TEST_F(SearchCenterSite, AHyphenatedKeywordIsSearchedAsTwoWords) {
  MakeCentre();
  SearchAndWait("Tom-Jerry");
  EXPECT_EQ(centre->Keyword, "Tom Jerry");
  EXPECT_EQ(Host.Box.Item(0), "Tom Jerry");
  bool searched = false;
  for (const ZydTest::HttpLogEntry &entry : Site().Server().Log())
    searched = searched || entry.Target.startsWith("/search?q=Tom+Jerry");
  EXPECT_TRUE(searched);
  // The search window shows once, after it took the search's kind.
  EXPECT_EQ(Host.Calls.mid(0, 2), (QStringList{"SetSearchKind 1", "ShowDownloadSelector"}));
  EXPECT_EQ(Host.Calls.count("ShowDownloadSelector"), 1);
}

TEST_F(SearchCenterSite, ProvedResultsEnterTheListSortedByTheCheckModesSpeedColumn) {
  struct Case {
    TVynSongLinkCheckMode mode;
    int shown, hidden;
    TUltraSortDirection direction;
  } cases[] = {
      {slcmDownload, TfmSearchCenter::colDownloadSpeed, TfmSearchCenter::colConnectSpeed,
       TUltraSortDirection::sdDescending},
      {slcmConnect, TfmSearchCenter::colConnectSpeed, TfmSearchCenter::colDownloadSpeed,
       TUltraSortDirection::sdAscending},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.mode));
    Settings().SearchSet->SongLinkCheckMode = c.mode;
    MakeCentre();
    EXPECT_FALSE(tree->isColumnHidden(c.shown));
    EXPECT_TRUE(tree->isColumnHidden(c.hidden));
    SearchAndWait("2 songs");
    EXPECT_EQ(tree->SortColumn(), c.shown);
    EXPECT_EQ(tree->SortDirection(), c.direction);
    ASSERT_GE(tree->RootNodeCount(), 3);
    EXPECT_EQ(tree->RootNodeCount(), Manager()->GetAcceptedCount());
    ExpectSorted();
    // The speed column shows a value on every good row of the song files.
    for (int row = 0; row < tree->RootNodeCount(); ++row) {
      if (centre->RecordOfNode(Node(row))->SongFileSize >= MiB) {
        EXPECT_FALSE(centre->CellText(Node(row), c.shown).isEmpty()) << row;
      }
    }
    centre.reset();
  }
}

// The first row is offered Select All at once, and, once clicked, the commands on it,
// before the search clock's first tick.
TEST_F(SearchCenterSite, TheFirstRowOffersTheResultCommandsBeforeTheClocksFirstTick) {
  ASSERT_TRUE(ShowAndWait(*window));
  MakeCentre();
  centre->StartSearch("2 songs");
  centre->SearchTimer()->setInterval(std::chrono::hours(1));
  EXPECT_FALSE(centre->actDownloadAllValided->isEnabled());
  ASSERT_TRUE(ZydTest::SpinUntil([this] { return tree->RootNodeCount() > 0; }, 60000));
  EXPECT_TRUE(centre->actSelectAll->isEnabled());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(Node(0), 0)).center());
  for (QAction *action : {centre->actDownload, centre->actDownloadAllValided,
                          centre->actSelectAll, centre->actTryPlayNow})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
}

// After a batch took every chosen row, Download Selected is greyed while those rows stay
// chosen: a press would find nothing left to download and say nothing.
TEST_F(SearchCenterSite, DownloadSelectedIsGreyedOnceTheChosenRowsAreAllDownloaded) {
  ASSERT_TRUE(ShowAndWait(*window));
  MakeCentre();
  SearchAndWait("2 songs");
  ASSERT_GE(tree->RootNodeCount(), 3);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(Node(0), 0)).center());
  centre->actSelectAll->trigger();
  ASSERT_TRUE(centre->actDownloadAllValided->isEnabled());
  centre->actDownloadAllValided->trigger();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }));
  ASSERT_NE(Chooser, nullptr);
  EXPECT_EQ(Chooser->Shown, 1);
  EXPECT_EQ(tree->SelectedCount(), tree->RootNodeCount());
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return !centre->actDownloadAllValided->isEnabled(); }));
}

// The small result is judged before it is listed: it fails, and it is no row, so no road
// that takes rows (a download, Download Selected, Try Play) reaches it. Song 1's links all
// serve small files (its MP3, its mirror, its WMA of the site's 100 KB).
TEST_F(SearchCenterSite, ASmallResultIsNeitherListedNorOfferedNorCounted) {
  Settings().SearchSet->SongLinkCheckMode = slcmConnect;
  MakeCentre();
  SearchAndWait("2 songs");
  TVynSongSearchManager *manager = Manager();
  const auto find = [](const TVynOnlineSongLinkDataItem &list, const QString &file) {
    QList<TVynOnlineSongLinkDataItem *> found;
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetItem(i)->SongUrls()->Count() > 0 &&
          list.GetItem(i)->SongUrls()->GetItem(0)->Url.endsWith(file))
        found << list.GetItem(i);
    return found;
  };
  // The incoming record: failed, without time and size.
  const QList<TVynOnlineSongLinkDataItem *> incoming = find(*manager->Results(), "/f/1.mp3");
  ASSERT_FALSE(incoming.isEmpty());
  for (const TVynOnlineSongLinkDataItem *record : incoming) {
    EXPECT_EQ(record->ConnectState, lcsFailed);
    EXPECT_EQ(record->SongFileSize, 0);
    EXPECT_EQ(record->ConnectSpeed, 0);
  }
  EXPECT_TRUE(find(*manager->Accepted(), "/f/1.mp3").isEmpty());
  // Every row is a song of 1 MiB and more, counted; song 1 is none of them.
  ASSERT_EQ(tree->RootNodeCount(), manager->GetAcceptedCount());
  ASSERT_GE(tree->RootNodeCount(), 3);
  QStringList titles;
  for (const TVynOnlineSongLinkDataItem *record : Rows()) {
    EXPECT_GE(record->SongFileSize, MiB) << record->SongTitle.toStdString();
    titles << record->SongTitle;
  }
  EXPECT_FALSE(titles.contains("Tom & Jerry 1")) << titles.join(", ").toStdString();
  EXPECT_EQ(Fake.ValidCount, QString::number(tree->RootNodeCount()));
  // Select All, then Download Selected: the chooser offers the rows, and only they download.
  centre->actSelectAll->setEnabled(true);
  centre->actSelectAll->trigger();
  centre->actDownloadAllValided->setEnabled(true);
  centre->actDownloadAllValided->trigger();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }));
  ASSERT_NE(Chooser, nullptr);
  QStringList offered, jobs;
  for (const ZydTest::FakeBatchChooser::Entry &entry : Chooser->Entries)
    offered << entry.Title;
  for (const QString &job : Fake.Calls.filter(QRegularExpression("^job ")))
    jobs << job.mid(4);
  titles.sort();
  offered.sort();
  jobs.sort();
  EXPECT_EQ(offered, titles);
  EXPECT_EQ(jobs, titles);
}

// An engine whose links are not checked reports each found song at once, of unknown size:
// no two are taken for one song, so the three songs of other titles, artists and files are
// three rows (songs 1 to 3 of "2tom" link one file each, song 4's page none). None is
// judged by the size rule, which has no size to judge, and no file is asked for.
TEST_F(SearchCenterSite, SongsOfAnEngineThatChecksNoLinkAreEachARow) {
  const QString engine = Temp.File("Engines/site.ini");
  ASSERT_TRUE(ZydTest::WriteAll(
      engine, ZydTest::ReadAll(engine).replace("SongLinkChecked=1", "SongLinkChecked=0")));
  for (int n = 1; n <= 4; ++n) {
    const QByteArray link = n < 4 ? "<a href=\"/f/" + QByteArray::number(n) + ".mp3\">mp3</a>" : "";
    Site().Server().Handle("/song/" + QByteArray::number(n) + ".html", [link](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}},
                                "<html><body>" + link + "</body></html>"};
    });
  }
  MakeCentre();
  SearchAndWait("2tom");
  QStringList titles;
  for (const TVynOnlineSongLinkDataItem *record : Rows()) {
    ASSERT_NE(record, nullptr);
    titles << record->SongTitle + " | " + record->SongUrls()->GetItem(0)->Url.section('/', -1);
    EXPECT_EQ(record->SongUrls()->Count(), 1);
    EXPECT_TRUE(record->IsLinkValid());
  }
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"Song 2 | 2.mp3", "Tom & Jerry 1 | 1.mp3", "Tom & Jerry 3 | 3.mp3"}));
  EXPECT_EQ(Fake.ValidCount, "3");
  for (const ZydTest::HttpLogEntry &entry : Site().Server().Log())
    EXPECT_FALSE(entry.Target.startsWith("/f/")) << entry.Target.constData();
}

TEST_F(SearchCenterSite, ResultsOfAnOlderSearchOnlyRefreshAndClearListEmptiesTheList) {
  MakeCentre();
  SearchAndWait("1 song");
  const int rows = tree->RootNodeCount();
  ASSERT_GT(rows, 0);
  const QString valid = Fake.ValidCount;
  TVynOnlineSongLinkDataItem old;
  old.SongTitle = "Old";
  old.ConnectState = lcsSuccess;
  old.SongFileSize = 5 * MiB;
  old.AddUrl(Site().Root() + "f/9.mp3", QString(), 0, 5);
  old.KeyVerifyId = Manager()->VerifyId.addSecs(-60);
  TVynMultiSearchMan *front = centre->GetSearchMan();
  front->OnLinkCheckSuccess(front, Manager(), &old);
  EXPECT_EQ(tree->RootNodeCount(), rows);
  EXPECT_EQ(Manager()->GetAcceptedCount(), rows);
  EXPECT_EQ(Fake.ValidCount, valid);

  // A timer tick enables the result actions (those on a row for the focused row); clear list
  // disables them again.
  tree->SetFocusedNode(Node(0));
  centre->SearchTimerTick();
  const QList<QAction *> actions{
      centre->actLuckDownload, centre->actDownloadAllValided, centre->actDownload,
      centre->actStopSearch,   centre->actClearSearchResults, centre->actSelectAll,
      centre->actTryPlayNow,   centre->actTryPlayAddToNowPlayings, centre->actSearchLyric,
      centre->actSearchRing};
  // The automatic download stays invisible, which Qt counts as disabled; the search is done,
  // so there is nothing to stop.
  for (QAction *action : actions)
    EXPECT_EQ(action->isEnabled(),
              action != centre->actLuckDownload && action != centre->actStopSearch)
        << action->objectName().toStdString();
  centre->actClearSearchResultsExecute();
  EXPECT_EQ(tree->RootNodeCount(), 0);
  for (QAction *action : actions)
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  EXPECT_EQ(tree->EmptyText(), centre->Text("ReadySearchTip"));
}

// The shipped engine lists are empty: a search finds nothing, and the list says that no
// engine is set up and where to read how to add one.
TEST_F(SearchCenterTest, ASearchWithoutAnyEngineSaysSoInTheList) {
  MakeCentre();
  centre->StartSearch("harbour lights");
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Manager()->EngineCount(), 0);
  EXPECT_EQ(tree->RootNodeCount(), 0);
  EXPECT_EQ(tree->EmptyText(), centre->Text("NoEngineTip"));
  EXPECT_TRUE(tree->EmptyText().contains("docs/ENGINES.md"));
}

// A search that ends with no row says so in the list: that the site answered with no song,
// or that the search failed and why; the prompt line no longer says it is searching.
TEST_F(SearchCenterSite, AnEndedSearchWithoutRowsSaysWhatHappened) {
  const QByteArray rows = "<html><body><table></table></body></html>";
  Site().Server().Handle("/none", [rows](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}}, rows};
  });
  Site().Server().Handle("/gone", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{404, {{"Content-Type", "text/html"}}, "<html>Not here</html>"};
  });
  Site().Server().Handle("/endless", [](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply{200, {{"Content-Type", "text/html"}}, QByteArray(64 * 1024, 'p')};
    reply.Endless = true;
    return reply;
  });
  Site().Server().Handle("/sound", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, QByteArray(1024, 'm')};
  });
  const QString root = Site().Root();
  // The address of a server that has gone.
  const QString down = [] {
    ZydTest::HttpTestServer gone;
    return gone.Url("/search?q=");
  }();
  const struct {
    QString Query; // what the engine asks for instead of the site's result page
    QString Said;
  } cases[] = {
      {root + "none?q=", "The search is done and found no song that can be downloaded. Try "
                         "other words, or fewer of them."},
      {root + "gone?q=", "The search failed:\nExample: the search site answered with error 404."},
      {down,
       "The search failed:\nExample: the search site could not be reached."},
      {root + "endless?q=",
       "The search failed:\nExample: the search site's page was too large to read."},
      {root + "sound?q=",
       "The search failed:\nExample: the search site sent something that is not a page."},
  };
  const QString engine = Temp.File("Engines/site.ini");
  const QByteArray shipped = ZydTest::ReadAll(engine);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Query.toStdString());
    ASSERT_TRUE(ZydTest::WriteAll(
        engine, QByteArray(shipped).replace(root.toUtf8() + "search?q=", c.Query.toUtf8())));
    MakeCentre();
    centre->StartSearch("Tom");
    EXPECT_EQ(tree->EmptyText(), centre->Text("SearchingTip"));
    ASSERT_TRUE(ZydTest::SpinUntil([this] { return Manager() && Manager()->SearchDone(); }, 60000));
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return tree->EmptyText() == c.Said; }, 10000))
        << tree->EmptyText().toStdString();
    EXPECT_EQ(tree->RootNodeCount(), 0);
    EXPECT_EQ(Fake.Prompt, QString());
  }
  // A search stopped before a song was found says so (as closing the search window stops it).
  ASSERT_TRUE(ZydTest::WriteAll(
      engine, QByteArray(shipped).replace(root.toUtf8() + "search?q=", root.toUtf8() + "stall?q=")));
  MakeCentre();
  centre->StartSearch("Tom");
  ASSERT_TRUE(ZydTest::SpinUntil([this] { return Manager()->IsSearching(); }, 10000));
  centre->actStopSearchExecute();
  EXPECT_EQ(tree->EmptyText(),
            "The search was stopped before it found a song that can be downloaded.");
}

// One engine finds nothing and another fails: the list says that nothing was found, and
// names the engine that failed and why, in each language.
TEST_F(SearchCenterSite, ASearchThatFoundNothingNamesTheEngineThatFailed) {
  Site().Server().Handle("/none", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}},
                              "<html><body><table></table></body></html>"};
  });
  Site().Server().Handle("/gone", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{404, {{"Content-Type", "text/html"}}, "<html>Not here</html>"};
  });
  const QString root = Site().Root();
  const QString folder = Temp.File("Engines/");
  const QByteArray shipped = ZydTest::ReadAll(folder + "site.ini");
  ASSERT_TRUE(ZydTest::WriteAll(
      folder + "site.ini",
      QByteArray(shipped).replace(root.toUtf8() + "search?q=", root.toUtf8() + "none?q=")));
  ASSERT_TRUE(ZydTest::WriteAll(folder + "gone.ini",
                                QByteArray(shipped)
                                    .replace("Title=Example", "Title=Second")
                                    .replace(root.toUtf8() + "search?q=", root.toUtf8() + "gone?q=")));
  ASSERT_TRUE(ZydTest::WriteAll(folder + "Engines.ini",
                                "[Engines]\nCount=2\nItem0=site.ini\nItem1=gone.ini\n"));
  MakeCentre();
  centre->StartSearch("Tom");
  ASSERT_TRUE(ZydTest::SpinUntil([this] { return Manager() && Manager()->SearchDone(); }, 60000));
  ASSERT_EQ(Manager()->EnginesStarted(), 2);
  const QString said = "The search is done and found no song that can be downloaded. Try other "
                       "words, or fewer of them.\nThe search failed on these engines:\nSecond: "
                       "the search site answered with error 404.";
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return tree->EmptyText() == said; }, 10000))
      << tree->EmptyText().toStdString();
  EXPECT_EQ(tree->RootNodeCount(), 0);
  const struct {
    int Language;
    const char *Said;
  } languages[] = {
      {2, "搜索已完成，没有找到可以下载的歌曲。请换个关键词再试。\n以下引擎搜索失败：\n"
                    "Second：搜索网站返回错误 404。"},
      {3, "搜尋已完成，沒有找到可以下載的歌曲。請換個關鍵字再試。\n以下引擎搜尋失敗：\n"
                      "Second：搜尋網站傳回錯誤 404。"},
  };
  for (const auto &language : languages) {
    SCOPED_TRACE(language.Language);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language.Language);
    EXPECT_EQ(tree->EmptyText(), QString::fromUtf8(language.Said));
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(SearchCenterSite, AMusicVideoSearchGoesOnlyToTheP2PClient) {
  auto client = std::make_shared<ZydTest::FakeP2PClient>();
  VynP2PClient = client;
  MakeCentre();
  centre->MediaClass = mctVideo;
  centre->StartSearch("Moon-River");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return client->Calls.contains("Search Moon River"); }));
  EXPECT_EQ(tree->SortColumn(), TfmSearchCenter::colResCount);
  EXPECT_EQ(tree->SortDirection(), TUltraSortDirection::sdDescending);
  EXPECT_TRUE(Host.Calls.contains("SetSearchKind 2"));
  EXPECT_FALSE(Manager()->IsSearching());
  for (const ZydTest::HttpLogEntry &entry : Site().Server().Log())
    EXPECT_FALSE(entry.Target.startsWith("/search")) << entry.Target.toStdString();
  VynP2PClient.reset();
}

// ---- The search timer ----------------------------------------------------------------------

TEST_F(SearchCenterTest, TheTimerStopsTheSearchAt180SecondsAndEndsItselfAt600) {
  ZydTest::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 50000);
  struct Case {
    bool countDown;
    qint64 quietMs; // the last tick that changes nothing
    qint64 endMs;   // the tick that ends it
  } cases[] = {{true, 179999, 180000}, {false, 599999, 600000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.countDown);
    Settings().SearchSet->StopSearchTimeCountDownUsed = c.countDown;
    MakeCentre();
    centre->StartSearch("anything");
    const qint64 start = centre->SearchStartTick;
    EXPECT_TRUE(centre->SearchTimer()->isActive());
    clock.Advance(c.quietMs);
    centre->SearchTimerTick();
    EXPECT_TRUE(centre->SearchTimer()->isActive());
    EXPECT_TRUE(centre->actStopSearch->isEnabled());
    clock.Advance(c.endMs - c.quietMs);
    centre->SearchTimerTick();
    EXPECT_FALSE(centre->SearchTimer()->isActive());
    // The 180 s stop stops the search; the 600 s end only ends the timer.
    EXPECT_EQ(centre->actStopSearch->isEnabled(), !c.countDown);
    EXPECT_EQ(centre->SearchStartTick, start);
    centre.reset();
  }
}

// ---- The target folder box ---------------------------------------------------------------

TEST_F(SearchCenterTest, TheFolderBoxSetsTheDownloadFolderAndItsHistory) {
  TVynTargetFolderHistoryItem history;
  int changes = 0;
  history.OnChange = [&](TVynTargetFolderHistoryItem *sender) {
    ++changes;
    FillTargetFolderCombo(*sender, box);
  };
  history.Add(Downloads.Path());
  MakeCentre();
  centre->TargetFolders = &history;
  ASSERT_TRUE(ShowAndWait(*window));
  const auto stored = [] {
    TUltraRegIniFile ini;
    ini.SetPath(OptionsIniName);
    return ini.ReadString("DownloadSetting", "DownloadTargetFolder", "");
  };
  // Enter takes the typed folder, "/"-terminated, into the setting, the file and the history.
  const QString typed = Temp.File("Typed");
  box->setFocus();
  box->setEditText(typed);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, typed + "/");
  EXPECT_EQ(stored(), typed + "/");
  EXPECT_EQ(history.Count(), 2);
  EXPECT_EQ(history.ItemIndex, 1);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(box->count(), 2);
  // Picking a folder from the list makes it the download folder.
  box->setCurrentIndex(0);
  emit box->activated(0);
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, Downloads.Path() + "/");
  EXPECT_EQ(stored(), Downloads.Path() + "/");
  // Leaving the box shows the download folder again; a folder typed stays while the focus
  // goes to the rows, whose downloads take it.
  box->setEditText("half typed");
  tree->setFocus();
  EXPECT_EQ(box->currentText(), "half typed");
  box->setFocus();
  box->clearFocus();
  EXPECT_EQ(box->currentText(), Downloads.Path() + "/");
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, Downloads.Path() + "/");
  // The browse dialog's folder goes the same way.
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerFolder(Temp.File("Browsed"));
    centre->actSelectTargetFolderExecute();
  }
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, Temp.File("Browsed") + "/");
  EXPECT_EQ(history.GetEntry(history.ItemIndex)->Folder, Temp.File("Browsed") + "/");
}

// ---- Downloads -----------------------------------------------------------------------------

class SearchCenterDownloads : public SearchCenterTest {
protected:
  void SetUp() override {
    SearchCenterTest::SetUp();
    MakeCentre();
    Fake.TargetFolder = Downloads.Path() + "/Songs/";
    good = Accept("Harbour", "http://music.test/harbour.mp3", 3 * MiB, 120);
    connecting = Accept("Waiting", "http://music.test/wait.mp3", 0, 0, lcsConnecting);
    failed = Accept("Broken", "http://music.test/broken.mp3", 2 * MiB, 80, lcsFailed);
    good->ArtistTitle.clear();
    centre->Keyword = "harbour lights";
  }
  void Focus(const TVynOnlineSongLinkDataItem *record) {
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      if (centre->RecordOfNode(Node(row)) == record)
        tree->SetFocusedNode(Node(row));
    ASSERT_EQ(centre->FocusedRecord(), record);
  }

  TVynOnlineSongLinkDataItem *good = nullptr, *connecting = nullptr, *failed = nullptr;
};

TEST_F(SearchCenterDownloads, AnEmptyDownloadFolderIsAskedForOnce) {
  Focus(good);
  Settings().DownloadSet->DownloadTargetFolder.clear();
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerFolder(QString());
    centre->actDownloadExecute();
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Kind, "folder");
    EXPECT_EQ(dialogs.Transcript()[0].Caption, ApplicationTitle);
  }
  EXPECT_TRUE(Fake.Calls.filter("job").isEmpty());
  const QString chosen = Downloads.Path() + "/Chosen";
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerFolder(chosen);
    centre->actDownloadExecute();
  }
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, chosen);
  TUltraRegIniFile ini;
  ini.SetPath(OptionsIniName);
  EXPECT_EQ(ini.ReadString("DownloadSetting", "DownloadTargetFolder", ""), chosen);
  EXPECT_EQ(Fake.Calls.filter("job").size(), 1);
  // Asked once: the folder stands now.
  centre->actDownloadExecute();
  EXPECT_EQ(Fake.Calls.filter("job").size(), 2);
}

TEST_F(SearchCenterDownloads, AConnectingOrFailedRecordIsNotDownloaded) {
  for (const TVynOnlineSongLinkDataItem *record : {connecting, failed}) {
    Focus(record);
    centre->actDownloadExecute();
  }
  EXPECT_TRUE(Fake.Calls.isEmpty()) << Fake.Calls.join(", ").toStdString();
  EXPECT_TRUE(Notices.isEmpty());
}

TEST_F(SearchCenterDownloads, ADownloadStopsTheSearchMarksTheRecordAndTellsTheUser) {
  Focus(good);
  centre->actStopSearch->setEnabled(true);
  centre->actDownloadExecute();
  EXPECT_EQ(Fake.Calls, (QStringList{"names Untitled Artist|Harbour Album|Harbour", "job Harbour",
                                     "target 1 " + Fake.TargetFolder + "Untitled Artist - Harbour.mp3",
                                     "save", "start 1"}));
  // The path asked for makes no folder: the job makes it when it writes (this job is fake).
  EXPECT_FALSE(QFileInfo::exists(Fake.TargetFolder));
  EXPECT_EQ(good->ConnectState, lcsDownloaded);
  EXPECT_EQ(good->SearchKeyText, "harbour lights");
  EXPECT_EQ(Manager()->DownloadFolder, Settings().DownloadSet->DownloadTargetFolder);
  EXPECT_FALSE(centre->actStopSearch->isEnabled());
  EXPECT_TRUE(Host.Calls.contains("CloseDownloadSelector"));
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Title, "Start Download Song");
  EXPECT_EQ(Notices[0].Text, "Harbour\n\nView download progress in download page!");
  EXPECT_EQ(Notices[0].IconKind, TUltraNotice::ikInformation);
  EXPECT_EQ(Notices[0].TimeoutSeconds, 10);
  // The downloaded row offers no download any more.
  EXPECT_EQ(centre->CellCursor(tree->FocusedNode(), TfmSearchCenter::colDownload), Qt::ArrowCursor);
}

// Try Play hands the song to the services' queue: an online entry of the record's first link
// and titles, searched for the keyword. A song the queue takes no entry for (a download
// setting that makes none) is marked only when it was to play now.
TEST_F(SearchCenterDownloads, TryPlayQueuesTheSongInTheServicesQueue) {
  Focus(good);
  good->ArtistTitle = "Lanterns";
  good->SongType = mafMP3;
  TVynSimplePlaylistItem &entries = *services->Queue().Items();
  struct Case {
    QAction *action;
    int playCompleteMode; // 1 appends, 3 makes no entry
    int entries;
    bool playNow;
    TVynLinkConnectState state;
  } cases[] = {{centre->actTryPlayAddToNowPlayings, 3, 0, false, lcsSuccess},
               {centre->actTryPlayAddToNowPlayings, 1, 1, false, lcsTryPlaying},
               {centre->actTryPlayNow, 3, 1, true, lcsTryPlaying}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.action->objectName().toStdString());
    good->ConnectState = lcsSuccess;
    Host.Calls.clear();
    Settings().DownloadSet->PlayCompleteMode = c.playCompleteMode;
    c.action->setEnabled(true);
    c.action->trigger();
    ASSERT_EQ(entries.Count(), c.entries);
    EXPECT_EQ(good->ConnectState, c.state);
    EXPECT_EQ(Host.Calls.contains("CloseDownloadSelector"), c.playNow);
  }
  const TVynSimplePlaylistItem &entry = *entries.GetItem(0);
  EXPECT_EQ(entry.Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(entry.FileName, "http://music.test/harbour.mp3");
  EXPECT_EQ(int(entry.SongType), int(mafMP3));
  EXPECT_EQ(QStringList({entry.Title, entry.Artist, entry.Album}),
            QStringList({"Harbour", "Lanterns", "Harbour Album"}));
  EXPECT_EQ(entry.FileSize, 3 * MiB);
  ASSERT_EQ(entry.LinkGroups()->Count(), 1);
  EXPECT_EQ(entry.LinkGroups()->GetItem(0)->LinkData()->SearchKeyText, "harbour lights");
  // Not for a record whose link is not proved.
  Focus(connecting);
  centre->actTryPlayNow->trigger();
  EXPECT_EQ(entries.Count(), 1);
  EXPECT_EQ(connecting->ConnectState, lcsConnecting);
}

TEST_F(SearchCenterDownloads, LyricAndRingSearchTheTitleAndShowTheBrowser) {
  Focus(good);
  centre->actSearchLyricExecute();
  centre->actSearchRingExecute();
  EXPECT_EQ(Host.Calls, (QStringList{"SearchLyric Harbour|", "ShowWebBrowserView",
                                     "SearchRing Harbour|", "ShowWebBrowserView"}));
  // No site (the main window shows the notice): the view stays.
  Host.SitesSet = false;
  Host.Calls.clear();
  centre->actSearchLyricExecute();
  centre->actSearchRingExecute();
  EXPECT_EQ(Host.Calls, (QStringList{"SearchLyric Harbour|", "SearchRing Harbour|"}));
}

TEST_F(SearchCenterDownloads, OneSelectedRowOfABatchIsASingleDownload) {
  Focus(good);
  tree->SetSelected(tree->FocusedNode(), true);
  centre->actDownloadAllValidedExecute();
  EXPECT_EQ(Chooser, nullptr);
  EXPECT_EQ(Fake.Calls.filter("job"), QStringList{"job Harbour"});
}

TEST_F(SearchCenterDownloads, ClicksDoubleClicksAndDropsOnTheListRunTheirCommands) {
  ASSERT_TRUE(ShowAndWait(*window));
  const auto cell = [this](const TVynOnlineSongLinkDataItem *record, int column) {
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      if (centre->RecordOfNode(Node(row)) == record)
        return tree->visualRect(tree->IndexOf(Node(row), column)).center();
    return QPoint();
  };
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell(good, TfmSearchCenter::colLyric));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell(good, TfmSearchCenter::colRing));
  EXPECT_EQ(Host.Calls, (QStringList{"SearchLyric Harbour|", "ShowWebBrowserView",
                                     "SearchRing Harbour|", "ShowWebBrowserView"}));
  // A click on the title does nothing; one on the download icon downloads.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell(good, TfmSearchCenter::colTitle));
  EXPECT_TRUE(Fake.Calls.isEmpty());
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, cell(good, TfmSearchCenter::colDownload));
  EXPECT_EQ(Fake.Calls.filter("job"), QStringList{"job Harbour"});
  // A double click downloads the row; a failed row is not downloaded.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, cell(failed, TfmSearchCenter::colTitle));
  EXPECT_EQ(Fake.Calls.filter("job"), QStringList{"job Harbour"});
  // Rows dropped on their own list download the focused row; other drops are refused.
  good->ConnectState = lcsSuccess;
  Focus(good);
  tree->SetSelected(tree->FocusedNode(), true);
  const std::unique_ptr<QMimeData> data(tree->DragData().ToMimeData());
  const QPoint pos = cell(connecting, TfmSearchCenter::colTitle);
  QDragEnterEvent enter(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(tree->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(pos, Qt::CopyAction, data.get(), Qt::LeftButton, {});
  QApplication::sendEvent(tree->viewport(), &drop);
  EXPECT_EQ(Fake.Calls.filter("job"), (QStringList{"job Harbour", "job Harbour"}));
  QMimeData text;
  text.setText("/music/a.mp3");
  QDragEnterEvent foreign(pos, Qt::CopyAction, &text, Qt::LeftButton, {});
  QApplication::sendEvent(tree->viewport(), &foreign);
  EXPECT_FALSE(foreign.isAccepted());
}

// Return, and the keypad's Enter, on the focused row do what a double click does; without a
// focused row, or on a row whose link failed, they download nothing.
TEST_F(SearchCenterDownloads, ReturnAndEnterOnTheFocusedRowDownloadIt) {
  ASSERT_TRUE(ShowAndWait(*window));
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->hasFocus(); }));
  ASSERT_EQ(tree->FocusedNode(), 0u);
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_TRUE(Fake.Calls.isEmpty());
  const struct {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
              {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier}};
  int downloads = 0;
  for (const auto &key : keys) {
    SCOPED_TRACE(key.name);
    good->ConnectState = lcsSuccess;
    Focus(failed);
    QTest::keyClick(tree, key.key, key.modifiers);
    EXPECT_EQ(Fake.Calls.filter("job").size(), downloads);
    Focus(good);
    QTest::keyClick(tree, key.key, key.modifiers);
    ASSERT_EQ(Fake.Calls.filter("job").size(), ++downloads);
    EXPECT_EQ(Fake.Calls.filter("job").last(), "job Harbour");
    EXPECT_EQ(good->ConnectState, lcsDownloaded);
  }
}

// With the pointer off the rows, results sorting in before the focused row leave it in view:
// the row Return then downloads is the one the user sees.
TEST_F(SearchCenterDownloads, TheFocusedRowStaysInViewWhileResultsSortIn) {
  ASSERT_TRUE(ShowAndWait(*window));
  tree->SetSortColumn(TfmSearchCenter::colFileSize);
  tree->SetSortDirection(TUltraSortDirection::sdDescending);
  for (int i = 0; i < 40; ++i)
    Accept(QStringLiteral("Early %1").arg(i), QStringLiteral("http://music.test/e%1.mp3").arg(i),
           10 * MiB + i, 100);
  ASSERT_FALSE(tree->viewport()->underMouse());
  const auto inView = [this](TUltraNodeId node) {
    return tree->visualRect(tree->IndexOf(node)).intersects(tree->viewport()->rect());
  };
  // The arrow keys go to the fourth row, in view at the top of the list.
  tree->setFocus();
  tree->SetFocusedNode(Node(0));
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(tree, Qt::Key_Down);
  const TVynOnlineSongLinkDataItem *chosen = centre->FocusedRecord();
  ASSERT_NE(chosen, nullptr);
  const TUltraNodeId node = tree->FocusedNode();
  ASSERT_TRUE(inView(node));
  // Forty larger songs sort in before it, one at a time.
  for (int i = 0; i < 40; ++i) {
    Accept(QStringLiteral("Late %1").arg(i), QStringLiteral("http://music.test/l%1.mp3").arg(i),
           20 * MiB + i, 100);
    ASSERT_EQ(tree->FocusedNode(), node);
    ASSERT_TRUE(inView(node)) << "after " << i + 1 << " results, at "
                              << tree->visualRect(tree->IndexOf(node)).y();
  }
  EXPECT_GT(tree->GetIndex(node), 40);
  QTest::keyClick(tree, Qt::Key_Return);
  EXPECT_EQ(Fake.Calls.filter("job"), QStringList{"job " + chosen->SongTitle});
}

class SearchCenterBatch : public SearchCenterDownloads {
protected:
  void SetUp() override {
    SearchCenterDownloads::SetUp();
    second = Accept("River", "http://music.test/river.wma", 4 * MiB, 60);
    third = Accept("Lantern", "http://music.test/lantern.mp3", 5 * MiB, 90);
    third->AlbumTitle = "Night Boats";
    centre->actSelectAllExecute();
    ASSERT_EQ(tree->SelectedCount(), 5);
    // The strip redraws at most every 150 ms: each job comes 200 ms after the last.
    Fake.OnAddJob = [this](const TVynOnlineSongLinkDataItem &) {
      clock.Advance(200);
      for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *strip = dynamic_cast<TfmPromptSongsProgress *>(widget))
          Strip << (strip->isVisible() ? "" : "hidden ") + strip->lbPrompt->text() + " " +
                       strip->lbSongInfo->text();
    };
  }
  bool StripExists() const {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (dynamic_cast<TfmPromptSongsProgress *>(widget))
        return true;
    return false;
  }

  ZydTest::FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 50000};
  TVynOnlineSongLinkDataItem *second = nullptr, *third = nullptr;
  QStringList Strip;
};

// Each song takes 200 ms of the program's clock here, so each slice of the batch adds one:
// the window's events run between the songs. The jobs start once the batch is whole, after
// one save of the job list.
TEST_F(SearchCenterBatch, ChosenRowsGoIntoTheChoosersFolderWhileTheStripNamesEachSong) {
  centre->actDownloadAllValidedExecute();
  EXPECT_EQ(Fake.Calls.filter("job"), QStringList{"job Harbour"});
  EXPECT_TRUE(centre->BatchRunning());
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }));
  EXPECT_EQ(Fake.Calls.count("save"), 1);
  EXPECT_EQ(Fake.Calls.mid(Fake.Calls.indexOf("save")),
            (QStringList{"save", "start 1", "start 2", "start 3"}));
  ASSERT_NE(Chooser, nullptr);
  EXPECT_EQ(Chooser->Shown, 1);
  QStringList offered;
  for (const ZydTest::FakeBatchChooser::Entry &entry : Chooser->Entries)
    offered << entry.Title;
  // Failed and connecting rows are never offered.
  EXPECT_EQ(offered, (QStringList{"Harbour", "River", "Lantern"}));
  const QStringList targets = Fake.Calls.filter(QRegularExpression("^target "));
  EXPECT_EQ(targets, (QStringList{"target 1 " + ChooserFolder + "/Untitled Artist - Harbour.mp3",
                                  "target 2 " + ChooserFolder + "/River Artist - River.mp3",
                                  "target 3 " + ChooserFolder + "/Lantern Artist - Lantern.mp3"}));
  EXPECT_TRUE(QFileInfo(ChooserFolder).isDir());
  EXPECT_EQ(Strip, (QStringList{"Download the Song: Untitled Artist - Harbour",
                                "Download the Song: River Artist - River",
                                "Download the Song: Lantern Artist - Lantern"}));
  EXPECT_EQ(third->SearchKeyText, "Lantern Lantern Artist");
  for (const TVynOnlineSongLinkDataItem *record : {good, second, third})
    EXPECT_EQ(record->ConnectState, lcsDownloaded);
  EXPECT_FALSE(StripExists());
}

// The chooser's new folder (and its new parents) is the user's, as the download folders
// are: under the user's mask 002 it takes 0775.
TEST_F(SearchCenterBatch, TheChoosersNewFolderTakesTheUsersMask) {
  ZydTest::ExpectUnderUserMask(002, [&] {
    ChooserFolder = Temp.File("New/Batch");
    centre->actDownloadAllValidedExecute();
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }));
    EXPECT_EQ(Fake.Calls.filter("job").size(), 3);
    EXPECT_EQ(ZydTest::ModeOf(Temp.File("New")), 0775u);
    EXPECT_EQ(ZydTest::ModeOf(ChooserFolder), 0775u);
  });
}

TEST_F(SearchCenterBatch, NothingIsDownloadedWhenTheChooserIsCancelled) {
  ChooserAnswer = false;
  centre->actDownloadAllValidedExecute();
  ASSERT_NE(Chooser, nullptr);
  EXPECT_EQ(Chooser->Shown, 1);
  EXPECT_TRUE(Fake.Calls.isEmpty());
  EXPECT_FALSE(StripExists());
}

// A throw in the command's own first slice goes on up to its caller; one in a later slice
// (an event of the loop) is traced. Either way the strip goes and the songs added start.
TEST_F(SearchCenterBatch, TheStripIsHiddenAndFreedAlsoWhenADownloadThrows) {
  const auto record = Fake.OnAddJob;
  for (const int throwing : {1, 2}) {
    SCOPED_TRACE(throwing);
    Fake.Calls.clear();
    Strip.clear();
    for (TVynOnlineSongLinkDataItem *r : {good, second, third})
      r->ConnectState = lcsSuccess;
    centre->actSelectAllExecute();
    int jobs = 0;
    Fake.OnAddJob = [&](const TVynOnlineSongLinkDataItem &r) {
      record(r);
      if (++jobs == throwing)
        throw std::runtime_error("no room for the job");
    };
    ZydTest::TraceRecorder trace;
    if (throwing == 1)
      EXPECT_THROW(centre->actDownloadAllValidedExecute(), std::runtime_error);
    else
      centre->actDownloadAllValidedExecute();
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !centre->BatchRunning(); }));
    EXPECT_EQ(Strip.size(), throwing);
    EXPECT_EQ(Fake.Calls.filter("job"), throwing == 1 ? QStringList{} : QStringList{"job Harbour"});
    EXPECT_EQ(Fake.Calls.filter("start"), throwing == 1 ? QStringList{} : QStringList{"start 1"});
    EXPECT_EQ(trace.Saw("a batch of downloads stopped: no room for the job"), throwing == 2);
    EXPECT_FALSE(StripExists());
  }
}

} // namespace
