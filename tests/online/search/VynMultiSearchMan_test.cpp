// The search front: its five events, and whole searches on the local test search site
// (the power-engine search through the hidden browser is VynMultiSearchManBrowser_test).

#include "online/VynMultiSearchManTestSupport.h"
#include "online/search/VynOnlineSearchMsgCenter.h"
#include "online/web/UltraWebPage.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"

#include <set>

namespace {

using ZydTest::TitlesOf;
using ZydTest::VynMultiSearchMan;
using ZydTest::VynMultiSearchSite;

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
  TVynSongSearchManager *manager = SearchWithOneEngine(
      "Late", site.Engine().replace("Title=Example", "Title=Songs"), "2songs");
  ASSERT_TRUE(Events.contains(u"done"));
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

// A search whose rows lead to a song page that never ends and to a sound stream that never
// ends at a song page's address completes once, with the results of the one real song page;
// the endless answers stop at a bounded size.
TEST_F(VynMultiSearchSite, SongPagesThatNeverEndLeaveTheSearchItsOtherResults) {
  ServeRows(
      "/endless",
      {{"song/endless.html", "Endless"}, {"nolen/1/listen", "Stream"}, {"song/1.html", "Song 1"}});
  TVynSongSearchManager *manager =
      SearchWithOneEngine("Endless",
                          site_.Engine()
                              .replace("Title=Example", "Title=Songs")
                              .replace("search?q=@@@WORD@@@", "endless?q=@@@WORD@@@"),
                          "endless");
  ASSERT_TRUE(Events.contains(u"done"));
  EXPECT_EQ(Events.count(u"done"), 1);
  EXPECT_EQ(Events.count(u"engine failed"), 0);
  // Song 1's page gives four links (.mp3, its mirror, .wma, the ".dl" ending).
  ASSERT_EQ(manager->Results()->Count(), 4);
  for (int i = 0; i < manager->Results()->Count(); ++i)
    EXPECT_EQ(manager->Results()->GetItem(i)->SongTitle, u"Song 1");
  EXPECT_LT(site_.Server().BodyBytesSent(), 4 * kMaxWebPageBytes);
  front.Stop();
}

TEST_F(VynMultiSearchSite, PowerEnginesLoadOnlyWhenWanted) {
  TVynSongSearchManager *manager = Start(false);
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken"));
  front.SetPowerEnginesUsed(true);
  front.LoadEngines();
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken,Browser,Stall"));
}

} // namespace
