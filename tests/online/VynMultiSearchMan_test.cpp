// The search front: its five events, and whole searches on the local test search site.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/VynMultiSearchMan.h"
#include "online/VynOnlineSearchMsgCenter.h"
#include "online/VynOnlineSongItems.h"
#include "online/VynSongLinkCheckers.h"
#include "online/VynSongSearchManager.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Every event of a front as one line: "good", "failed", "new", "done", "engine failed".
class VynMultiSearchMan : public ::testing::Test {
protected:
  // Wires the front's five callbacks so that each event appends one line to Events and one pointer
  // to Records; Events[i] and Records[i] therefore always describe the same event, and the
  // ordering check in the site test relies on that pairing.
  VynMultiSearchMan() {
    // Builds the callback for the three events that carry a record, stamping it with the given
    // word.
    const auto record = [this](const char *what) {
      return [this, what](TVynMultiSearchMan *sender, TVynSongSearchManager *manager,
                          TVynOnlineSongLinkDataItem *r) {
        EXPECT_EQ(sender, &front);
        // This dereferences CurrentItem, so these events may only arrive after Initialize has made
        // an item.
        EXPECT_EQ(manager, front.CurrentItem->Manager());
        Events << QString::fromUtf8(what);
        Records.push_back(r);
      };
    };
    front.OnLinkCheckSuccess = record("good");
    front.OnLinkCheckFailed = record("failed");
    front.OnNewResult = record("new");
    // Completion and engine failure carry no record, so nullptr is pushed to keep Records the same
    // length as Events.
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

// Before Initialize the front has no window, and Stop with nothing to send to must not create one.
TEST_F(VynMultiSearchMan, TurnsTheSevenMessagesIntoFiveEvents) {
  EXPECT_FALSE(front.HasWindow());
  front.Stop(); // nothing to send to
  EXPECT_FALSE(front.HasWindow());

  // A second Initialize also returns 0 and adds no second item: the list still holds exactly one,
  // the current one.
  EXPECT_EQ(front.Initialize(), 0);
  TVynMultiSearchItem *first = front.CurrentItem;
  EXPECT_EQ(front.Initialize(), 0);
  EXPECT_EQ(front.Items()->ItemCount(), 1);
  EXPECT_NE(front.CurrentItem, nullptr);
  EXPECT_EQ(front.Items()->GetItem(0), front.CurrentItem);
  EXPECT_EQ(front.Items()->GetItem(1), nullptr);
  (void)first;
  ASSERT_TRUE(front.HasWindow());
  // The current item's manager posts its messages to the front's own window.
  EXPECT_EQ(front.CurrentItem->Manager()->ReceiveWnd(), front.Window());

  // The message centre registers the message ids; indices 0 to 6 are each sent synchronously with
  // the same record and the current manager, and the seven messages must come out as exactly these
  // five events, in this order.
  TVynOnlineSearchMsgCenter centre;
  centre.RegisterMessages();
  TVynOnlineSongLinkDataItem record;
  for (int i = 0; i < 7; ++i)
    Platform::SendMessage(
        front.Window(), centre.GetMessageId(i), 0, 0,
        Platform::MessagePayload::Of(TVynSearchMessageData{&record, front.CurrentItem->Manager()}));
  EXPECT_EQ(Events, (QStringList{"good", "failed", "new", "done", "engine failed"}));
  // The three record events pass &record through unchanged, and the last two push nullptr.
  EXPECT_EQ(Records, (std::vector<TVynOnlineSongLinkDataItem *>{&record, &record, &record, nullptr,
                                                                nullptr}));
}

// Three engines on the test site, listed in "Engines.ini" under the program folder: the
// example engine (song pages, checked links), a hint engine (links from the rows, not
// checked), an engine whose result page is an error page, and a power engine whose result
// page never comes.
class VynMultiSearchSite : public VynMultiSearchMan {
protected:
  // Media formats are registered once for the whole suite, before any test's SetUp.
  static void SetUpTestSuite() {
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  // Builds a program folder with an empty "zydplayer" file and points the global paths at it,
  // clearing any earlier setting first, so the front's relative "Engines/" resolves inside the
  // temporary folder.
  void SetUp() override {
    const QString program = dir_.Path() + QStringLiteral("/program/");
    QDir().mkpath(program + QStringLiteral("Engines"));
    ZydTest::WriteAll(program + QStringLiteral("zydplayer"), "");
    DoneGlobalPaths();
    InitGlobalPaths(program + QStringLiteral("zydplayer"), {});
    const QString engines = program + QStringLiteral("Engines/");
    // Each engine is the site's example engine with text replaced; QByteArray::replace leaves the
    // text unchanged when a pattern is absent, so a pattern that no longer matches silently leaves
    // that engine like the example.
    const QByteArray example = site_.Engine();
    ZydTest::WriteAll(engines + QStringLiteral("Songs.ini"),
                      QByteArray(example).replace("Title=Example", "Title=Songs"));
    ZydTest::WriteAll(engines + QStringLiteral("Hints.ini"),
                      QByteArray(example)
                          .replace("Title=Example", "Title=Hints")
                          .replace("Title=SongLink", "Title=SongDirectLink")
                          .replace("search?q=@@@WORD@@@", "hints?q=@@@WORD@@@")
                          .replace("GetDownloadUrlType=sdutNewPage", "GetDownloadUrlType=sdutHint")
                          .replace("SongLinkChecked=1", "SongLinkChecked=0"));
    ZydTest::WriteAll(engines + QStringLiteral("Broken.ini"),
                      QByteArray(example)
                          .replace("Title=Example", "Title=Broken")
                          .replace("search?q=@@@WORD@@@", "broken?q=@@@WORD@@@"));
    // The power engine's result page never comes: its search runs until it is stopped.
    ZydTest::WriteAll(engines + QStringLiteral("Power.ini"),
                      QByteArray(example)
                          .replace("Title=Example", "Title=Power")
                          .replace("search?q=@@@WORD@@@", "stall?q=@@@WORD@@@"));
    // Four normal engines are listed, but Missing.ini has no file, so only three load, giving the
    // titles "Songs,Hints,Broken"; Power.ini is listed under the power engines.
    ZydTest::WriteAll(engines + QStringLiteral("Engines.ini"),
                      "[Engines]\nCount=4\nItem0=Songs.ini\nItem1=Hints.ini\nItem2=Broken.ini\n"
                      "Item3=Missing.ini\n[PowerEngines]\nCount=1\nItem0=Power.ini\n");
    // A 500 reply makes the Broken engine's search fail, which the site test counts as exactly one
    // "engine failed".
    site_.Server().Handle("/broken", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{500, {}, "<html><body>Internal error</body></html>"};
    });
    // The hint engine's result page: rows whose link is the file itself, no further page.
    site_.Server().Handle("/hints", [](const ZydTest::HttpLogEntry &) {
      // Two rows linking f/1.mp3 and f/2.mp3, titled "Hint 1" and "Hint 2"; the empty pages block
      // means no further result page.
      QByteArray html = "<html><body><table>";
      for (const char *n : {"1", "2"})
        html += QByteArray("<tr class=row><td class=l>f/") + n + ".mp3</td><td class=t>Hint " + n +
                "</td><td class=a>Artist</td><td class=b>Album</td></tr>";
      html += "</table><div class=pages></div></body></html>";
      return ZydTest::HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, html};
    });
    // The song pages' file links: a large file, so the connect check passes.
    for (int n = 1; n <= 9; ++n)
      site_.Server().Handle("/f/" + QByteArray::number(n) + ".mp3", [](const auto &) {
        // 200000 bytes is the size the site test expects on each Songs result whose connect check
        // succeeded.
        return ZydTest::HttpReply{200, {}, QByteArray(200000, 'm')};
      });
    // This folder is relative to the program folder set up above.
    front.EnginesFolder = QStringLiteral("Engines/");
  }
  void TearDown() override { DoneGlobalPaths(); }

  // Sets the power flag, then initializes and loads engines; both the manager's checkers and its
  // own link check mode are switched to connect checks.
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

// Searches "2 songs" with the three normal engines and waits up to 60 s for the completion, then
// 300 ms more so that a second completion or a late event would be caught.
TEST_F(VynMultiSearchSite, ASearchReportsResultsOutcomesFailuresAndOneCompletion) {
  TVynSongSearchManager *manager = Start(false);
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken"));
  manager->Search(QStringLiteral("2 songs"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Events.contains(u"done"); }, 60000));
  // The checks still running when the search completed were stopped with it.
  ZydTest::SpinUntil([] { return false; }, 300);
  // Exactly one completion, and nothing after it; the single engine failure is the Broken
  // engine's.
  EXPECT_EQ(Events.count(u"done"), 1);
  EXPECT_EQ(Events.last(), u"done");
  EXPECT_EQ(Events.count(u"engine failed"), 1);
  EXPECT_GT(Events.count(u"new"), 0);
  EXPECT_GT(Events.count(u"good"), 0);

  QStringList sources;
  // Every result has a title and exactly one link; Songs results that passed the connect check
  // carry the served size and an .mp3 link.
  for (int i = 0; i < manager->Results()->Count(); ++i) {
    TVynOnlineSongLinkDataItem *r = manager->Results()->GetItem(i);
    sources << r->SearchSources;
    EXPECT_FALSE(r->SongTitle.isEmpty());
    EXPECT_EQ(r->SongUrls()->Count(), 1);
    if (r->SearchSources == u"Songs" && r->ConnectState == lcsSuccess) {
      EXPECT_EQ(r->SongFileSize, 200000);
      EXPECT_TRUE(r->SongUrls()->GetItem(0)->Url.endsWith(u".mp3"));
    }
  }
  EXPECT_TRUE(sources.contains(u"Songs"));
  EXPECT_TRUE(sources.contains(u"Hints"));
  // The Broken engine's error page yields no results.
  EXPECT_FALSE(sources.contains(u"Broken"));
  // Every "new" came before the "done"; a checked link's outcome follows its "new".
  for (size_t i = 0; i < Records.size(); ++i)
    if (Events[int(i)] == u"good" || Events[int(i)] == u"failed")
      if (Records[i]->SearchSources == u"Songs") {
        // For a Songs "good" or "failed" at index i, looks for the same record pointer earlier in
        // Records, which is where its "new" was recorded.
        const auto announced = std::find(Records.begin(), Records.begin() + i, Records[i]);
        EXPECT_NE(announced, Records.begin() + i);
      }
  // Stops the front so no check outlives the test.
  front.Stop();
}

// With power engines wanted, the power engine loads as the fourth title.
TEST_F(VynMultiSearchSite, PowerEnginesLoadOnlyWhenWanted) {
  TVynSongSearchManager *manager = Start(true);
  EXPECT_EQ(manager->GetEngineTitles(), QStringLiteral("Songs,Hints,Broken,Power"));
}

// Starts "9 songs" with the power engine, waits for a first result, then starts a second search,
// which changes the manager's VerifyId.
TEST_F(VynMultiSearchSite, ASecondSearchIgnoresTheFirstAndStopEndsIt) {
  ZydTest::TraceRecorder trace;
  TVynSongSearchManager *manager = Start(true);
  manager->Search(QStringLiteral("9 songs"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Events.contains(u"new"); }, 30000));
  const QDateTime first = manager->VerifyId;
  manager->Search(QStringLiteral("other"));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager->VerifyId != first; }));
  const QDateTime second = manager->VerifyId;
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager->Results()->Count() >= 4; }, 30000))
      << Events.join(u',').toStdString() << trace.Lines().join(u'\n').toStdString();
  ZydTest::SpinUntil([] { return false; }, 300);
  // Every result left in the list carries the second search's id, so none from the first search
  // remain.
  for (int i = 0; i < manager->Results()->Count(); ++i)
    EXPECT_EQ(manager->Results()->GetItem(i)->KeyVerifyId, second);
  // The power engine's page never comes, so the manager is still searching here.
  EXPECT_TRUE(manager->IsSearching()); // the power engine still waits for its page

  // Events are cleared so that only what Stop itself causes is seen.
  Events.clear();
  front.Stop();
  // The engine still fetching its result page failed during the stop.
  EXPECT_TRUE(Events.contains(u"engine failed"));
  // Stop reports the stalled engine as failed, but no completion.
  EXPECT_FALSE(Events.contains(u"done"));
  const QStringList atStop = Events;
  // After 1.5 s, the events must be exactly those recorded when Stop returned.
  ZydTest::SpinUntil([] { return false; }, 1500);
  EXPECT_EQ(Events, atStop); // nothing after Stop returned
}

} // namespace
