// The background link search: a search front whose one engine waits for its result page
// (the local test site's page that never comes), so the search runs while the test feeds it
// proven records as the link checkers report them, on the test's clock; a search whose
// engine found nothing, so it completed; and one run with the real search on the local test
// site.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSearchMsgCenter.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/ProgramFolder.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What the main window's handlers do with the events: the now-playing
// window takes a play-queue result, the download centre a download-now result, and the
// end of a search lets the play queue go on (a posted step, as the queue's own is).
struct TFakeShell {
  QStringList Log;
  std::vector<std::unique_ptr<TVynSongSearchSongLinksGroupItem>> Taken;

  void Hook(TVynSongSearchCaches &caches) {
    // SearchCacheValidItem: nothing for nil or an item without groups; Kind 0 to the
    // now-playing window, Kind 1 to the download centre.
    QObject::connect(
        &caches, &TVynSongSearchCaches::ValidItem, [this](TVynSongSearchCacheItem *item) {
          Log << QStringLiteral("valid item");
          if (item == nullptr || item->LinkGroups()->Count() == 0)
            return;
          auto groups = std::make_unique<TVynSongSearchSongLinksGroupItem>();
          groups->Assign(*item->LinkGroups());
          Taken.push_back(std::move(groups));
          if (item->Kind == 0)
            Log << QStringLiteral("play centre takes %1 groups").arg(item->LinkGroups()->Count());
          else if (item->Kind == 1)
            Log << QStringLiteral("download centre takes %1 groups")
                       .arg(item->LinkGroups()->Count());
        });
    QObject::connect(&caches, &TVynSongSearchCaches::SearchFailed,
                     [this](TVynSongSearchCacheItem *) { Log << QStringLiteral("failed"); });
    // SearchCacheDone: the play queue's StartCaches, which posts its step.
    QObject::connect(&caches, &TVynSongSearchCaches::SearchDone, [this]() {
      Log << QStringLiteral("done");
      QTimer::singleShot(0, [this] { Log << QStringLiteral("queue starts caches"); });
    });
    QObject::connect(caches.SearchItem(), &TVynSongSearchCacheItem::SearchStarted,
                     [this](TVynSongSearchCacheItem *item) {
                       Log << QStringLiteral("started ") + item->Keyword;
                     });
  }
};

class VynSongSearchCaches : public ::testing::Test {
protected:
  void SetUp() override {
    UseEngine("/stall?q=");
    centre_.RegisterMessages();
    caches.EnginesFolder = QStringLiteral("Engines/");
    caches.SearchManFactory = [this](TVynSongSearchCaches *) {
      ++fronts;
      return std::make_unique<TVynMultiSearchMan>();
    };
    shell.Hook(caches);
    // The test's ticks are the only ones (TickAt), on the test's clock.
    caches.SetOwnTimerForTesting(false);
  }
  void TearDown() override { DoneGlobalPaths(); }

  // The engine the next front loads asks the site's Page for its results ("/stall?q=": a
  // page that never comes, so the search runs on; "/empty?q=": no result, so it completes).
  void UseEngine(const QByteArray &page) {
    ZydTest::UseProgramFolderWithExampleEngine(dir_.Path(),
                                               site_.Engine().replace("/search?q=", page));
    completes_ = page.startsWith("/empty");
  }
  TVynSongSearchManager *Manager() const {
    return caches.SearchMan() ? caches.SearchMan()->CurrentItem->Manager() : nullptr;
  }
  // Starts a play-now search and waits until its engine search has its stamp.
  void Begin(const QString &keyword, quint8 kind = 0) {
    caches.Start(keyword, kind, kind == 0, nullptr, kind == 0);
    WaitForSearch();
    startTick_ = UltraTickCount();
  }
  // The engine asked for its page: the search runs (its thread with it), or it completed
  // (and its thread ended).
  void WaitForSearch() {
    ASSERT_TRUE(ZydTest::SpinUntil([this] {
      return caches.Searching() && Manager() && Manager()->VerifyId.isValid() &&
             PagesAsked() > pagesAsked_ && Manager()->SearchCompleted() == completes_ &&
             Manager()->SearchThreadRunning() != completes_;
    }));
    pagesAsked_ = PagesAsked();
  }
  int PagesAsked() {
    int pages = 0;
    for (const ZydTest::HttpLogEntry &request : site_.Server().Log())
      pages += request.Target.startsWith("/stall?") || request.Target.startsWith("/empty?");
    return pages;
  }
  // The link checkers' report of a proven record of the current search (or of Stamp).
  void Feed(const QString &title, const QString &artist, qint64 size, TVynSongType type,
            const QString &url, const QDateTime &stamp = {}) {
    TVynOnlineSongLinkDataItem record;
    record.SongTitle = title;
    record.ArtistTitle = artist;
    record.AddUrl(url, "", 0, 100 + fed_++); // distinct speeds: merged links stay apart
    record.SongType = type;
    record.SongFileSize = size;
    record.ConnectState = lcsSuccess;
    record.KeyVerifyId = stamp.isValid() ? stamp : Manager()->VerifyId;
    Platform::SendMessage(caches.SearchMan()->Window(), centre_.GetMessageId(osmLinkGood), 0, 0,
                          Platform::MessagePayload::Of(TVynSearchMessageData{&record, Manager()}));
  }
  // Proven MP3 records of the keyword's title and artist, of distinct sizes.
  void FeedMatching(int count, qint64 firstSize = 3'000'000) {
    for (int i = 0; i < count; ++i)
      Feed("Hello", "World", firstSize + i * 1000, mafMP3,
           QStringLiteral("http://s%1.example/a.mp3").arg(fed_++));
  }
  // Proven records that no pass groups (RM is not an accepted format).
  void FeedOthers(int count) {
    for (int i = 0; i < count; ++i)
      Feed("Hello", "World", 2'000'000 + i * 1000, mafRM,
           QStringLiteral("http://o%1.example/a.rm").arg(fed_++));
  }
  // The timer's tick at this many milliseconds after the search started.
  void TickAt(qint64 elapsed) {
    clock_.Advance(startTick_ + elapsed - UltraTickCount());
    caches.DoTimer();
  }
  // Lets the posted messages run.
  static void Drain() {
    ZydTest::SpinUntil([] { return false; }, 50);
  }
  static QString Group(const TVynSongSearchSongLinksGroupItem &groups, int index) {
    const TVynOnlineSongLinkDataItem &data = *groups.GetItem(index)->LinkData();
    return QStringLiteral("%1 %2 %3 links")
        .arg(data.SongFileSize)
        .arg(TVynSongTypeNames[data.SongType])
        .arg(data.SongUrls()->Count());
  }

  ZydTest::Watchdog watchdog_{60s};
  ZydTest::TempDir dir_;
  ZydTest::TestSearchSite site_;
  bool completes_ = false;
  int pagesAsked_ = 0;
  ZydTest::FixedClock clock_{QDateTime(QDate(2026, 5, 1), QTime(12, 0)), 1'000'000};
  TVynOnlineSearchMsgCenter centre_;
  TVynSongSearchCaches caches;
  TFakeShell shell;
  int fronts = 0;
  int fed_ = 0;
  qint64 startTick_ = 0;
};

TEST_F(VynSongSearchCaches, StrictPassWithTooFewGroupsFailsUntilTheLimitsAreRelaxed) {
  Begin("hello world");
  EXPECT_EQ(shell.Log, QStringList{"started hello world"});
  FeedMatching(2);
  FeedOthers(8);
  EXPECT_EQ(caches.SearchItem()->ValidCount, 10);

  for (qint64 at = 2000; at <= 30000; at += 2000)
    TickAt(at);
  Drain();
  EXPECT_EQ(shell.Log, QStringList{"started hello world"}); // 2 groups, 3 wanted

  TickAt(32000); // past ReduceCheckLimitTickCount
  EXPECT_FALSE(caches.Active());
  Drain();
  // The groups come from the posted message, which the stop of the running engine search
  // serves before the search is done; the queue's own step runs after it has taken them.
  EXPECT_EQ(shell.Log, (QStringList{"started hello world", "valid item",
                                    "play centre takes 2 groups", "done", "queue starts caches"}));
  ASSERT_EQ(shell.Taken.size(), 1u);
  EXPECT_EQ(Group(*shell.Taken[0], 0), "3000000 mafMP3 1 links");
  EXPECT_EQ(Group(*shell.Taken[0], 1), "3001000 mafMP3 1 links");
}

TEST_F(VynSongSearchCaches, FewerThanTenProvenRecordsHandOverNothingBeforeTheGiveUpTime) {
  Begin("hello world");
  FeedMatching(9);
  for (qint64 at = 2000; at < 60000; at += 2000)
    TickAt(at);
  Drain();
  EXPECT_EQ(shell.Log, QStringList{"started hello world"});
  EXPECT_TRUE(caches.Active());

  TickAt(60000);
  Drain();
  EXPECT_EQ(shell.Log, (QStringList{"started hello world", "done", "valid item",
                                    "play centre takes 9 groups", "queue starts caches"}));
}

TEST_F(VynSongSearchCaches, TenProvenRecordsWithThreeGroupsSucceedAtTheFirstCheck) {
  Begin("hello world", 1); // download-now: the normal interval
  FeedMatching(3);
  FeedOthers(7);
  TickAt(2000);
  Drain();
  EXPECT_EQ(shell.Log, QStringList{"started hello world"});
  TickAt(10000);
  Drain();
  EXPECT_EQ(shell.Log,
            (QStringList{"started hello world", "valid item", "download centre takes 3 groups",
                         "done", "queue starts caches"}));
}

TEST_F(VynSongSearchCaches, GroupsAreDistinctBySizeAndTypeAndKeepToTheSizeWindows) {
  Begin("hello world");
  Feed("Hello", "World", 3'000'000, mafMP3, "http://a.example/1.mp3");
  Feed("Hello", "World", 3'000'000, mafMP3, "http://b.example/1.mp3"); // the same version
  Feed("Hello", "World", 1'500'000, mafMP3, "http://c.example/2.mp3"); // below 2 MiB
  Feed("Hello", "World", 1'500'000, mafWMA, "http://d.example/2.wma"); // above 1 MiB
  Feed("Hello", "World", 5'000'000, mafWMA, "http://e.example/3.wma"); // above 4 MiB
  TickAt(60000); // at the give-up time the few records count
  Drain();
  ASSERT_EQ(shell.Taken.size(), 1u);
  const TVynSongSearchSongLinksGroupItem &groups = *shell.Taken[0];
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_EQ(Group(groups, 0), "3000000 mafMP3 2 links");
  EXPECT_EQ(Group(groups, 1), "1500000 mafWMA 1 links");
}

TEST_F(VynSongSearchCaches, NothingFoundSearchesTheFirstWordOnceThenFails) {
  Begin("hello world");
  TickAt(60000);
  EXPECT_TRUE(caches.Active());
  EXPECT_FALSE(caches.Searching());
  WaitForSearch(); // the shortened search, from a new front
  EXPECT_EQ(fronts, 2);
  EXPECT_EQ(Manager()->Keyword, "hello");
  EXPECT_EQ(caches.SearchItem()->Keyword, "hello");
  startTick_ = UltraTickCount();
  TickAt(60000);
  Drain();
  EXPECT_FALSE(caches.Active());
  EXPECT_EQ(shell.Log, (QStringList{"started hello world", "started hello", "failed", "done",
                                    "queue starts caches"}));
  EXPECT_EQ(caches.SearchItem()->ValidCount, 0);
}

// A search that took no song says why: the found songs it passed over decide, those
// outside the size windows first (a setting the user can widen), and the most of its two
// searches count (the shortened one finds many of the same songs again).
TEST_F(VynSongSearchCaches, AFailedSearchSaysWhyItTookNoSong) {
  const struct {
    const char *name;
    std::function<void()> first, second;
    TVynSongSearchCacheFailure failure;
    int passedOver;
  } cases[] = {
      {"nothing", [] {}, [] {}, scfNothingFound, 0},
      {"all under the filter's 1 MiB",
       [this] {
         for (int i = 0; i < 3; ++i)
           Feed("Hello", "World", 900'000 + i, mafMP3,
                QStringLiteral("http://s%1.example/s.mp3").arg(i));
       },
       [this] { Feed("Hello", "World", 800'000, mafMP3, "http://t.example/s.mp3"); }, scfTooSmall,
       3},
      {"MP3s of 1.0 to 1.9 MiB, a WMA over 4 MiB, and small ones",
       [this] {
         Feed("Hello", "World", 1'100'000, mafMP3, "http://a.example/1.mp3");
         Feed("Hello", "World", 2'000'000, mafMP3, "http://b.example/2.mp3");
         Feed("Hello", "World", 5'000'000, mafWMA, "http://c.example/3.wma");
         Feed("Hello", "World", 900'000, mafMP3, "http://d.example/4.mp3");
       },
       [this] { Feed("Hello", "World", 1'100'000, mafMP3, "http://a.example/1.mp3"); },
       scfOutOfSizes, 3},
      {"formats not taken", [this] { FeedOthers(2); }, [] {}, scfOtherFormats, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    shell.Log.clear();
    Begin("hello");
    c.first();
    TickAt(60000);
    WaitForSearch(); // the keyword is searched once more
    startTick_ = UltraTickCount();
    c.second();
    TickAt(60000);
    Drain();
    EXPECT_FALSE(caches.Active());
    EXPECT_EQ(shell.Log.mid(2), (QStringList{"failed", "done", "queue starts caches"}));
    EXPECT_EQ(caches.SearchItem()->Failure, c.failure);
    EXPECT_EQ(caches.SearchItem()->PassedOver, c.passedOver);
    EXPECT_EQ(caches.SearchItem()->AskedKeyword, "hello");
  }
}

TEST_F(VynSongSearchCaches, AKeywordWhoseFirstWordCleansToNothingIsSearchedAgainWhole) {
  Begin(". world");
  TickAt(60000);
  WaitForSearch(); // the retry runs, instead of leaving the search active for ever
  EXPECT_EQ(Manager()->Keyword, ". world");
  startTick_ = UltraTickCount();
  TickAt(60000);
  Drain();
  EXPECT_FALSE(caches.Active());
  EXPECT_EQ(shell.Log.mid(2), (QStringList{"failed", "done", "queue starts caches"}));
}

TEST_F(VynSongSearchCaches, OneGroupAtTheGiveUpTimeIsHandedOverAndSearchedAgainShortened) {
  Begin("hello world");
  FeedMatching(1);
  TickAt(60000);
  WaitForSearch();
  EXPECT_EQ(caches.SearchItem()->Keyword, "hello");
  EXPECT_EQ(shell.Log, (QStringList{"started hello world", "valid item",
                                    "play centre takes 1 groups", "started hello"}));
  startTick_ = UltraTickCount();
  Feed("Hello", "Other", 3'500'000, mafMP3, "http://x.example/h.mp3");
  TickAt(60000);
  Drain();
  EXPECT_EQ(shell.Log.mid(4), (QStringList{"done", "valid item", "play centre takes 1 groups",
                                           "queue starts caches"}));
}

// A search whose engines all ended and whose links were all checked finds no more songs:
// the play-now check after that gives up at once (no wait for ten records or for the
// give-up time), so one song found plays at the check interval; the search ends the same
// way when it found nothing.
TEST_F(VynSongSearchCaches, ACompletedSearchGivesUpAtItsNextCheck) {
  UseEngine("/empty?q=");
  Begin("hello world");
  ASSERT_EQ(caches.CheckInterval, caches.PlayNowCheckTickCount);
  FeedMatching(1);
  TickAt(1000); // no check yet
  Drain();
  EXPECT_EQ(shell.Log, QStringList{"started hello world"});
  TickAt(2000);
  WaitForSearch(); // the shortened retry, after the hand-over
  Drain();
  EXPECT_EQ(shell.Log, (QStringList{"started hello world", "valid item",
                                    "play centre takes 1 groups", "started hello"}));
  startTick_ = UltraTickCount();
  FeedMatching(1); // the retry finds the song again
  TickAt(2000);
  Drain();
  EXPECT_EQ(shell.Log.mid(4), (QStringList{"done", "valid item", "play centre takes 1 groups",
                                           "queue starts caches"}));
  EXPECT_FALSE(caches.Active());

  shell.Log.clear();
  Begin("hello world");
  TickAt(2000);
  WaitForSearch();
  startTick_ = UltraTickCount();
  TickAt(2000);
  Drain();
  EXPECT_EQ(shell.Log, (QStringList{"started hello world", "started hello", "failed", "done",
                                    "queue starts caches"}));
}

TEST_F(VynSongSearchCaches, RejectedAndLateRecordsCountForNothing) {
  Begin("hello world");
  int changes = 0;
  QObject::connect(caches.SearchItem(), &TVynSongSearchCacheItem::ValidCountChanged,
                   [&](TVynSongSearchCacheItem *) { ++changes; });
  FeedMatching(9);
  // Below the result filter's 1 MiB, and a record of an earlier search.
  Feed("Hello", "World", 900'000, mafWMA, "http://small.example/s.wma");
  Feed("Hello", "World", 3'900'000, mafMP3, "http://late.example/l.mp3",
       Manager()->VerifyId.addSecs(-60));
  EXPECT_EQ(changes, 9);
  EXPECT_EQ(caches.SearchItem()->ValidCount, 9);
  const TVynOnlineSongLinkDataItem &accepted = *Manager()->Accepted();
  ASSERT_EQ(accepted.Count(), 10);
  EXPECT_EQ(accepted.GetItem(9)->ConnectState, lcsFailed);
  EXPECT_EQ(accepted.GetItem(9)->SongFileSize, 0);

  TickAt(2000); // nine seen: not yet
  Drain();
  EXPECT_EQ(shell.Log, QStringList{"started hello world"});
  FeedMatching(1, 3'500'000);
  TickAt(4000);
  Drain();
  EXPECT_EQ(shell.Log.mid(1, 3),
            (QStringList{"valid item", "play centre takes 10 groups", "done"}));
  EXPECT_EQ(shell.Taken.at(0)->Count(), 10);
}

TEST_F(VynSongSearchCaches, StopEndsASearchWithoutAnyEvent) {
  caches.Start("", 0, true, nullptr, true);
  EXPECT_FALSE(caches.Active());
  Begin("hello world");
  FeedMatching(10);
  caches.Stop();
  EXPECT_FALSE(caches.Active());
  EXPECT_FALSE(caches.Searching());
  TickAt(2000);
  TickAt(60000);
  Drain();
  EXPECT_EQ(shell.Log, QStringList{"started hello world"});
  EXPECT_EQ(fronts, 1);
}

TEST_F(VynSongSearchCaches, MatchTestsTheKeywordsTheFormatsAndTheSizes) {
  const TVynSongSearchCacheCheckValidData song{"Hello", "The World", "Album",  mafMP3,
                                               "",      1,           3'000'000};
  const struct {
    const char *name;
    QStringList keywords;
    bool relaxed, exact, strict, matched;
  } cases[] = {
      {"whole title and artist in any case", {"HELLO", "the world"}, false, true, true, true},
      {"a part of the title", {"Hell"}, false, true, true, false},
      {"a part, relaxed", {"Hell"}, true, true, true, true},
      {"a part in another case, relaxed", {"hell"}, true, true, true, false},
      {"a part without exact words", {"World"}, false, false, true, true},
      {"the album only when the artist is empty", {"Album"}, false, false, true, false},
      {"no keyword test in the loose pass", {"nothing"}, false, true, false, true},
  };
  for (const auto &c : cases) {
    caches.Relaxed = c.relaxed;
    caches.ExactWords = c.exact;
    EXPECT_EQ(caches.Match(song, c.keywords, c.strict), c.matched) << c.name;
  }
  caches.Relaxed = false;
  caches.ExactWords = true;
  const QStringList keys{"hello"};
  TVynSongSearchCacheCheckValidData data = song;
  data.ArtistTitle.clear();
  EXPECT_TRUE(caches.Match(data, {"Album"}, true) == false); // exact words: title or artist
  caches.ExactWords = false;
  EXPECT_TRUE(caches.Match(data, {"Album"}, true));
  caches.ExactWords = true;

  data = song;
  data.SongType = mafRM;
  EXPECT_FALSE(caches.Match(data, keys, false));
  caches.FormatsUsed = false;
  EXPECT_TRUE(caches.Match(data, keys, false));
  data.SongFileSize = 100;
  EXPECT_FALSE(caches.Match(data, keys, false));
  caches.CacheFileSizeLimited = false;
  EXPECT_TRUE(caches.Match(data, keys, false));

  caches.AloneUrlLimited = true;
  data.UrlCount = 2;
  EXPECT_FALSE(caches.Match(data, keys, true));
  EXPECT_TRUE(caches.Match(data, keys, false));
}

} // namespace

namespace {

// The real search on the local test site: the shipped example engine in the program
// folder's "Engines", song files large enough for the size windows.
class VynSongSearchCachesSite : public ::testing::Test {
protected:
  // The engine takes only links whose extension the media-formats module knows.
  static void SetUpTestSuite() {
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }
  void SetUp() override {
    ZydTest::UseProgramFolderWithExampleEngine(dir_.Path(), site_.Engine());
    for (int n = 1; n <= 9; ++n) {
      site_.Server().Handle("/f/" + QByteArray::number(n) + ".mp3", [](const auto &) {
        return ZydTest::HttpReply{200, {}, QByteArray(3'000'000, 'm')};
      });
      site_.Server().Handle("/f/" + QByteArray::number(n) + ".wma", [](const auto &) {
        return ZydTest::HttpReply{200, {}, QByteArray(2'000'000, 'w')};
      });
    }
  }
  void TearDown() override { DoneGlobalPaths(); }

  ZydTest::Watchdog watchdog_{120s};
  ZydTest::TempDir dir_;
  ZydTest::TestSearchSite site_;
};

TEST_F(VynSongSearchCachesSite, APlayNowRequestYieldsLinkGroups) {
  TVynSongSearchCaches caches;
  TFakeShell shell;
  shell.Hook(caches);
  caches.EnginesFolder = QStringLiteral("Engines/");
  // No result carries the keyword's words: the groups come at the give-up time, here
  // after a few seconds instead of a minute.
  caches.CacheCheckStopTickCount = 6000;
  caches.ReduceCheckLimitTickCount = 3000;
  caches.Start(QStringLiteral("3 songs"), 0, true, nullptr, true);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return shell.Log.contains(u"queue starts caches"); }, 60000))
      << shell.Log.join(u',').toStdString();
  // The search ends, the groups arrive from the posted message, then the queue's own step
  // runs. How many versions the checkers proved before the engines finished varies: with
  // fewer than two the keyword's first word is searched once more, and that search ends it.
  ASSERT_FALSE(shell.Taken.empty());
  const TVynSongSearchSongLinksGroupItem &groups = *shell.Taken.back();
  EXPECT_EQ(shell.Log.first(), "started 3 songs");
  EXPECT_EQ(shell.Log.mid(shell.Log.size() - 4),
            (QStringList{"done", "valid item",
                         QStringLiteral("play centre takes %1 groups").arg(groups.Count()),
                         "queue starts caches"}));
  EXPECT_FALSE(caches.Active());
  ASSERT_GT(groups.Count(), 0);
  for (int i = 0; i < groups.Count(); ++i) {
    const TVynOnlineSongLinkDataItem &data = *groups.GetItem(i)->LinkData();
    const QString version =
        QStringLiteral("%1 %2").arg(TVynSongTypeNames[data.SongType]).arg(data.SongFileSize);
    EXPECT_TRUE(version == "mafMP3 3000000" || version == "mafWMA 2000000")
        << version.toStdString();
    ASSERT_GT(data.SongUrls()->Count(), 0);
    EXPECT_TRUE(data.SongUrls()->GetItem(0)->Url.startsWith(site_.Root() + "f/"))
        << data.SongUrls()->GetItem(0)->Url.toStdString();
  }
}

} // namespace
