// The search front with its power engines: the browser engine's song page comes through
// the hidden browser while the stalled engine keeps the search running.

#include "online/VynMultiSearchManTestSupport.h"
#include "online/WebEngineTest.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/TraceRecorder.h"

#include <set>

namespace {

using ZydTest::TitlesOf;
using ZydTest::VynMultiSearchSite;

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
