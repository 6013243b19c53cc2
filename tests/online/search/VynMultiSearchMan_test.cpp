// The search front: its five events, and whole searches on the local test search site.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSearchMsgCenter.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchManager.h"
#include "online/WebEngineTest.h"
#include "support/EventLoop.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace std::chrono_literals;

namespace {

// Every event of a front as one line: "good", "failed", "new", "done", "engine failed".
class VynMultiSearchMan : public ::testing::Test {
protected:
  VynMultiSearchMan() {
    const auto record = [this](const char *what) {
      return [this, what](TVynMultiSearchMan *sender, TVynSongSearchManager *manager,
                          TVynOnlineSongLinkDataItem *r) {
        EXPECT_EQ(sender, &front);
        EXPECT_EQ(manager, front.CurrentItem->Manager());
        Events << QString::fromUtf8(what);
        Records.push_back(r);
      };
    };
    front.OnLinkCheckSuccess = record("good");
    front.OnLinkCheckFailed = record("failed");
    front.OnNewResult = record("new");
    front.OnSearchComplete = [this](TVynMultiSearchMan *, TVynSongSearchManager *) {
      Events << QStringLiteral("done");
      Records.push_back(nullptr);
    };
    front.OnEngineFailed = [this](TVynMultiSearchMan *, TVynSongSearchManager *) {
      Events << QStringLiteral("engine failed");
      Records.push_back(nullptr);
    };
  }

  ZydTest::Watchdog watchdog_{120s};
  TVynMultiSearchMan front;
  QStringList Events;
  std::vector<TVynOnlineSongLinkDataItem *> Records;
};

TEST_F(VynMultiSearchMan, TurnsTheSevenMessagesIntoFiveEvents) {
  EXPECT_FALSE(front.HasWindow());
  front.Stop(); // nothing to send to
  EXPECT_FALSE(front.HasWindow());

  EXPECT_EQ(front.Initialize(), 0);
  TVynMultiSearchItem *first = front.CurrentItem;
  EXPECT_EQ(front.Initialize(), 0);
  EXPECT_EQ(front.Items()->ItemCount(), 1);
  EXPECT_NE(front.CurrentItem, nullptr);
  EXPECT_EQ(front.Items()->GetItem(0), front.CurrentItem);
  EXPECT_EQ(front.Items()->GetItem(1), nullptr);
  (void)first;
  ASSERT_TRUE(front.HasWindow());
  EXPECT_EQ(front.CurrentItem->Manager()->ReceiveWnd(), front.Window());

  TVynOnlineSearchMsgCenter centre;
  centre.RegisterMessages();
  TVynOnlineSongLinkDataItem record;
  for (int i = 0; i < 7; ++i)
    Platform::SendMessage(
        front.Window(), centre.GetMessageId(i), 0, 0,
        Platform::MessagePayload::Of(TVynSearchMessageData{&record, front.CurrentItem->Manager()}));
  EXPECT_EQ(Events, (QStringList{"good", "failed", "new", "done", "engine failed"}));
  EXPECT_EQ(Records, (std::vector<TVynOnlineSongLinkDataItem *>{&record, &record, &record, nullptr,
                                                                nullptr}));
}

// Engines on the test site, listed in "Engines.ini" under the program folder: the example
// engine (song pages, checked links), a hint engine (links from the rows, not checked), an
// engine whose result page is an error page, and two power engines: one that fetches its
// song page through the hidden browser, one whose result page never comes.
class VynMultiSearchSite : public VynMultiSearchMan {
protected:
  static void SetUpTestSuite() {
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  void SetUp() override {
    const QString program = ZydTest::UseProgramFolder(dir_.Path());
    const QString engines = program + QStringLiteral("Engines/");
    // The example engine under another title, searching another page of the site.
    const auto variant = [example = site_.Engine()](const char *title, const char *page) {
      return QByteArray(example)
          .replace("Title=Example", QByteArray("Title=") + title)
          .replace("search?q=@@@WORD@@@", QByteArray(page) + "?q=@@@WORD@@@");
    };
    ZydTest::WriteAll(engines + QStringLiteral("Songs.ini"), variant("Songs", "search"));
    ZydTest::WriteAll(engines + QStringLiteral("Hints.ini"),
                      variant("Hints", "hints")
                          .replace("Title=SongLink", "Title=SongDirectLink")
                          .replace("GetDownloadUrlType=sdutNewPage", "GetDownloadUrlType=sdutHint")
                          .replace("SongLinkChecked=1", "SongLinkChecked=0"));
    ZydTest::WriteAll(engines + QStringLiteral("Broken.ini"), variant("Broken", "broken"));
    // The browser engine: its song page is made by a script.
    ZydTest::WriteAll(
        engines + QStringLiteral("Browser.ini"),
        variant("Browser", "scripted").replace("HtmlGetMode=hgmHttp", "HtmlGetMode=hgmWebBrowser"));
    // The stalled engine: its result page never comes, so its search runs until it is stopped.
    ZydTest::WriteAll(engines + QStringLiteral("Stall.ini"), variant("Stall", "stall"));
    ZydTest::WriteAll(engines + QStringLiteral("Engines.ini"),
                      "[Engines]\nCount=4\nItem0=Songs.ini\nItem1=Hints.ini\nItem2=Broken.ini\n"
                      "Item3=Missing.ini\n[PowerEngines]\nCount=2\nItem0=Browser.ini\n"
                      "Item1=Stall.ini\n");
    site_.Server().Handle("/broken", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{500, {}, "<html><body>Internal error</body></html>"};
    });
    // The hint engine's result page: rows whose link is the file itself. The browser
    // engine's: one row whose song page is made by a script.
    ServeRows("/hints", {{"f/1.mp3", "Hint 1"}, {"f/2.mp3", "Hint 2"}});
    ServeRows("/scripted", {{"script-song.html", "Scripted"}});
    // The song pages' file links: a large file, so the connect check passes.
    for (const char *n : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "s"})
      site_.Server().Handle(QByteArray("/f/") + n + ".mp3", [](const auto &) {
        return ZydTest::HttpReply{200, {}, QByteArray(200000, 'm')};
      });
    front.EnginesFolder = QStringLiteral("Engines/");
  }
  void TearDown() override { DoneGlobalPaths(); }

  // A result page of the example engine's layout with these rows (link, title), and no
  // further page.
  void ServeRows(const QByteArray &path, const QList<std::pair<QByteArray, QByteArray>> &rows) {
    QByteArray html = "<html><body><table>";
    for (const auto &[link, title] : rows)
      html += "<tr class=row><td class=l>" + link + "</td><td class=t>" + title +
              "</td><td class=a>Artist</td><td class=b>Album</td></tr>";
    html += "</table><div class=pages></div></body></html>";
    site_.Server().Handle(path, [html](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, html};
    });
  }

  TVynSongSearchManager *Start(bool power) {
    front.SetPowerEnginesUsed(power);
    front.Initialize();
    front.LoadEngines();
    TVynSongSearchManager *manager = front.CurrentItem->Manager();
    manager->Checkers()->SetCheckMode(slcmConnect);
    manager->SetSongLinkCheckMode(slcmConnect);
    return manager;
  }

  ZydTest::TempDir dir_;
  ZydTest::TestSearchSite site_;
};

// The titles each engine's rows carry on the test site.
const QStringList &TitlesOf(const QString &engine) {
  static const std::map<QString, QStringList> titles = {
      {"Songs", {"Tom & Jerry 1", "Song 2", "Tom & Jerry 3", "Song 4"}},
      {"Hints", {"Hint 1", "Hint 2"}},
      {"Browser", {"Scripted"}}};
  static const QStringList none;
  const auto found = titles.find(engine);
  return found == titles.end() ? none : found->second;
}

TEST_F(VynMultiSearchSite, ASearchReportsResultsOutcomesFailuresAndOneCompletion) {
  TVynSongSearchManager *manager = Start(false);
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken"));
  manager->Search(QStringLiteral("2 songs"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Events.contains(u"done"); }, 60000));
  // Nothing follows the completion.
  ZydTest::SpinUntil([] { return false; }, 300);
  EXPECT_EQ(Events.count(u"done"), 1);
  EXPECT_EQ(Events.last(), u"done");
  EXPECT_EQ(Events.count(u"engine failed"), 1);
  EXPECT_GT(Events.count(u"new"), 0);
  EXPECT_GT(Events.count(u"good"), 0);

  QStringList sources;
  for (int i = 0; i < manager->Results()->Count(); ++i) {
    TVynOnlineSongLinkDataItem *r = manager->Results()->GetItem(i);
    sources << r->SearchSources;
    EXPECT_TRUE(TitlesOf(r->SearchSources).contains(r->SongTitle))
        << r->SearchSources.toStdString() << ": " << r->SongTitle.toStdString();
    EXPECT_EQ(r->SongUrls()->Count(), 1);
    if (r->SearchSources == u"Songs" && r->ConnectState == lcsSuccess) {
      EXPECT_EQ(r->SongFileSize, 200000);
      EXPECT_TRUE(r->SongUrls()->GetItem(0)->Url.endsWith(u".mp3"));
    }
  }
  EXPECT_TRUE(sources.contains(u"Songs"));
  EXPECT_TRUE(sources.contains(u"Hints"));
  EXPECT_FALSE(sources.contains(u"Broken"));
  // Every "new" came before the "done"; a checked link's outcome follows its "new".
  for (size_t i = 0; i < Records.size(); ++i)
    if (Events[int(i)] == u"good" || Events[int(i)] == u"failed")
      if (Records[i]->SearchSources == u"Songs") {
        const auto announced = std::find(Records.begin(), Records.begin() + i, Records[i]);
        EXPECT_NE(announced, Records.begin() + i);
      }
  front.Stop();
}

// On a site whose every answer is 100 ms late: the song page of every result row is got and
// every link it gives is proved before the one completion.
TEST_F(VynMultiSearchSite, EverySongPageAndEveryOutcomeComeBeforeTheCompletion) {
  ZydTest::HttpTestServer::Options late;
  late.LatencyMs = 100;
  ZydTest::TestSearchSite site(late);
  for (const char *n : {"1", "2", "3", "4"})
    site.Server().Handle(QByteArray("/f/") + n + ".mp3", [](const auto &) {
      return ZydTest::HttpReply{200, {}, QByteArray(200000, 'm')};
    });
  QDir().mkpath(ProgramPath + QStringLiteral("Late"));
  ZydTest::WriteAll(ProgramPath + QStringLiteral("Late/Engines.ini"),
                    "[Engines]\nCount=1\nItem0=Songs.ini\n");
  ZydTest::WriteAll(ProgramPath + QStringLiteral("Late/Songs.ini"),
                    site.Engine().replace("Title=Example", "Title=Songs"));
  front.EnginesFolder = QStringLiteral("Late/");
  TVynSongSearchManager *manager = Start(false);
  manager->Search(QStringLiteral("2songs"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Events.contains(u"done"); }, 60000));
  ZydTest::SpinUntil([] { return false; }, 300);
  EXPECT_EQ(Events.count(u"done"), 1);
  EXPECT_EQ(Events.last(), u"done");

  QStringList pages;
  for (const auto &entry : site.Server().Log())
    if (entry.Target.startsWith("/song/"))
      pages << QString::fromUtf8(entry.Target).section(u'?', 0, 0);
  pages.sort();
  EXPECT_EQ(pages, (QStringList{"/song/1.html", "/song/2.html", "/song/3.html", "/song/4.html"}));
  // Each row's page gives four links (.mp3, its mirror, .wma, the ".dl" ending): sixteen
  // results, each with one outcome between its announcement and the completion.
  ASSERT_EQ(manager->Results()->Count(), 16);
  std::set<QString> titles;
  for (int i = 0; i < manager->Results()->Count(); ++i) {
    TVynOnlineSongLinkDataItem *r = manager->Results()->GetItem(i);
    SCOPED_TRACE(r->SongUrls()->GetItem(0)->Url.toStdString());
    titles.insert(r->SongTitle);
    EXPECT_NE(r->ConnectState, lcsConnecting);
    const auto at = [&](const char *event) {
      QList<int> found;
      for (size_t j = 0; j < Records.size(); ++j)
        if (Records[j] == r && Events[int(j)] == QLatin1String(event))
          found << int(j);
      return found;
    };
    const QList<int> outcomes = at("good") + at("failed");
    ASSERT_EQ(outcomes.size(), 1);
    ASSERT_EQ(at("new").size(), 1);
    EXPECT_LT(at("new")[0], outcomes[0]);
    if (r->SongUrls()->GetItem(0)->Url.startsWith(site.Root() + "f/") &&
        r->SongUrls()->GetItem(0)->Url.endsWith(u".mp3"))
      EXPECT_EQ(r->ConnectState, lcsSuccess);
  }
  EXPECT_EQ(titles, (std::set<QString>(TitlesOf("Songs").begin(), TitlesOf("Songs").end())));
  front.Stop();
}

TEST_F(VynMultiSearchSite, PowerEnginesLoadOnlyWhenWanted) {
  TVynSongSearchManager *manager = Start(false);
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken"));
  front.SetPowerEnginesUsed(true);
  front.LoadEngines();
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken,Browser,Stall"));
}

// With the power engines: the browser engine's links arrive and are proved while the
// stalled engine keeps the search running; a second search ignores the first, and Stop
// ends the second.
TEST_F(VynMultiSearchSite, PowerEnginesSearchASecondSearchIgnoresTheFirstAndStopEndsIt) {
  ZydTest::TraceRecorder trace;
  TVynSongSearchManager *manager = Start(true);
  manager->Search(QStringLiteral("9 songs"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Events.contains(u"new"); }, 30000));
  const QDateTime first = manager->VerifyId;
  manager->Search(QStringLiteral("other"));
  Events.clear(); // the first search's records are gone
  Records.clear();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager->VerifyId != first; }));
  const QDateTime second = manager->VerifyId;
  // The browser engine's song page gives two links: both are announced and proved.
  const auto browserOutcomes = [&] {
    std::set<TVynOnlineSongLinkDataItem *> browser;
    for (int i = 0; i < manager->Results()->Count(); ++i)
      if (manager->Results()->GetItem(i)->SearchSources == u"Browser")
        browser.insert(manager->Results()->GetItem(i));
    int outcomes = 0;
    for (size_t i = 0; i < Records.size(); ++i)
      outcomes +=
          (Events[int(i)] == u"good" || Events[int(i)] == u"failed") && browser.count(Records[i]);
    return outcomes;
  };
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return browserOutcomes() == 2; }, 60000))
      << Events.join(u',').toStdString() << trace.Lines().join(u'\n').toStdString();
  ZydTest::SpinUntil([] { return false; }, 300);
  QStringList browserLinks;
  for (int i = 0; i < manager->Results()->Count(); ++i) {
    TVynOnlineSongLinkDataItem *r = manager->Results()->GetItem(i);
    EXPECT_EQ(r->KeyVerifyId, second);
    EXPECT_TRUE(TitlesOf(r->SearchSources).contains(r->SongTitle))
        << r->SearchSources.toStdString() << ": " << r->SongTitle.toStdString();
    if (r->SearchSources != u"Browser")
      continue;
    const TVynOnlineSongMultiUrlItem *link = r->SongUrls()->GetItem(0);
    browserLinks << link->Url.mid(site_.Root().size());
    EXPECT_EQ(link->Cookie, QStringLiteral("sid=script"));
    const bool mp3 = link->Url.endsWith(u".mp3");
    EXPECT_EQ(r->ConnectState, mp3 ? lcsSuccess : lcsFailed);
    EXPECT_EQ(r->SongFileSize, mp3 ? 200000 : 0);
  }
  EXPECT_EQ(browserLinks, (QStringList{"f/s.mp3", "f/s.wma"}));
  EXPECT_FALSE(Events.contains(u"done"));
  EXPECT_TRUE(manager->IsSearching()); // the stalled engine still waits for its page

  Events.clear();
  front.Stop();
  // The engine still fetching its result page failed during the stop.
  EXPECT_TRUE(Events.contains(u"engine failed"));
  EXPECT_FALSE(Events.contains(u"done"));
  const QStringList atStop = Events;
  ZydTest::SpinUntil([] { return false; }, 1500);
  EXPECT_EQ(Events, atStop); // nothing after Stop returned
}

} // namespace
