// The search manager with engines whose deliveries the tests make: what becomes a result,
// what is proved, what is reported, how proven results merge, engine selection, and the
// search thread.

#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/search/VynSongSearchManager.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One message the manager posted, kept as its index among the message centre's ids together with
// the record and manager named by its payload.
struct Sent {
  int Index;
  TVynOnlineSongLinkDataItem *Record;
  TVynSongSearchManager *Manager;
};

class VynSongSearchManager : public ::testing::Test {
protected:
  VynSongSearchManager() {
    // Turns each posted message back into an index by comparing its id with every id of the
    // message centre; a message with no search payload, or with an id the centre does not know, is
    // not recorded.
    receiver_.OnMessage = [this](Platform::Message &m) {
      for (int i = 0; i < TVynOnlineSearchMsgCenter::MessageCount; ++i)
        if (m.Msg == manager.MessageCentre().GetMessageId(i))
          if (const auto *data = m.Payload.Get<TVynSearchMessageData>())
            Messages.push_back({i, data->Record, data->Manager});
    };
    // The manager addresses its messages to this target's id, so Messages holds what the manager
    // reported.
    manager.SetReceiveWnd(receiver_.Id());
  }

  // An engine that searches nothing by itself; the test delivers its records.
  TVynSongLinksGetterObject *AddEngine(const QString &title, const QByteArray &extra = {}) {
    // Each engine gets its own file, named after its title, in the temporary folder; extra lines
    // go under [General] after Title, as the video engine's MediaType2 line does.
    const QString file = dir_.Path() + u'/' + title + QStringLiteral(".ini");
    ZydTest::WriteAll(file, "[General]\nTitle=" + title.toUtf8() + "\n" + extra);
    auto engine = std::make_unique<TVynSongLinksGetterObject>();
    engine->LoadEngineFile(file);
    TVynSongLinksGetterObject *raw = engine.get();
    // The manager takes ownership, so the raw pointer returned stays usable only while the
    // fixture's manager lives.
    manager.AddEngine(std::move(engine));
    return raw;
  }

  // A record of the current search with these links.
  std::unique_ptr<TVynOnlineSongLinkDataItem> Delivery(const QStringList &urls,
                                                       bool checked = true) {
    auto record = std::make_unique<TVynOnlineSongLinkDataItem>();
    // Links of one speed are one link to the list; the first stands first.
    for (const QString &url : urls) {
      auto link = record->SongUrls()->CreateItem();
      link->Url = url;
      // Speeds count down from the number of links: for a, b, c they are 3, 2, 1. indexOf finds
      // the first match, so a repeated URL gets the speed of its first place.
      link->ConnectSpeed = qint32(urls.size() - urls.indexOf(url));
      record->SongUrls()->AddItem(link);
    }
    // The record carries the current search's stamp; a record with any other stamp is dropped, as
    // the stale-stamp case shows.
    record->KeyVerifyId = manager.VerifyId;
    record->SongLinkChecked = checked;
    record->SongTitle = QStringLiteral("Song");
    record->SearchSources = QStringLiteral("A");
    return record;
  }

  void Deliver(TVynSongLinksGetterObject *engine, TVynOnlineSongLinkDataItem *record) {
    // Calls the engine's delivery handler directly, with no sender, as if the engine's own search
    // had found the record.
    engine->OnGetData(nullptr, record);
  }

  QList<int> Indexes() const {
    QList<int> indexes;
    for (const Sent &s : Messages)
      indexes << s.Index;
    return indexes;
  }

  // Counts the links waiting in every active checker's queue; after a delivery it equals the
  // number of links sent to be proved.
  int Queued() const {
    int queued = 0;
    for (int i = 0; i < manager.Checkers()->ActiveCount(); ++i)
      queued += manager.Checkers()->Checker(i)->QueueCount();
    return queued;
  }

  // Members are destroyed in reverse order: Messages first, then the manager, then the receiver,
  // the folder and the watchdog.
  ZydTest::Watchdog watchdog_{60s};
  ZydTest::TempDir dir_;
  Platform::MessageTarget receiver_;
  TVynSongSearchManager manager;
  std::vector<Sent> Messages;
};

// The query an engine asks: each blank of the keyword one "+", the keyword's own "+" "%2B".
TEST_F(VynSongSearchManager, EachBlankOfTheKeywordBecomesOnePlus) {
  TVynSongLinksGetterObject *engine = AddEngine(QStringLiteral("A"));
  engine->OnlineSearcher()->FormatSearchSongUrl = QStringLiteral("http://h/s?q=@@@WORD@@@");
  // The second keyword has two blanks between a and b and gives two plus signs; in the third, each
  // + becomes %2B and = becomes %3D, while blanks still become +.
  for (const auto &[keyword, query] :
       {std::pair{"a b", "a+b"}, {"a  b c", "a++b+c"}, {"C++ 1+1=2", "C%2B%2B+1%2B1%3D2"}}) {
    manager.Keyword = QString::fromUtf8(keyword);
    // StartSearch hands the manager's Keyword to the engine unchanged; only the URL built from it
    // is encoded.
    manager.StartSearch();
    EXPECT_EQ(engine->KeyText(), QString::fromUtf8(keyword));
    EXPECT_EQ(engine->OnlineSearcher()->BuildQueryUrl(), "http://h/s?q=" + QString::fromUtf8(query));
  }
}

TEST_F(VynSongSearchManager, DeliveriesBecomeOneLinkResults) {
  TVynSongLinksGetterObject *engine = AddEngine(QStringLiteral("A"));
  // In download mode every result is queued in a checker, so Queued() below equals the result
  // count.
  manager.Checkers()->SetCheckMode(slcmDownload);
  manager.StartSearch();
  const QString site = QStringLiteral("http://127.0.0.1:9/");

  // Each case is one delivery and the links its results must have. A stale stamp drops the record,
  // and a .SWF first link drops the whole record even with an mp3 behind it. Type 3 keeps only
  // links ending in .rm, in any case, but not .rma. Type 5 keeps none. With type 0, each of three
  // links becomes a result of its own, in delivery order.
  struct Case {
    const char *name;
    QStringList urls;
    quint8 songType;
    bool checked;
    bool staleStamp;
    QStringList results; // the links of the new results
  } cases[] = {
      {"stale stamp", {site + "a.mp3"}, 0, true, true, {}},
      {"flash first", {site + "a.SWF", site + "b.mp3"}, 0, true, false, {}},
      {"no link", {}, 0, true, false, {}},
      {"three links",
       {site + "a.mp3", site + "b.wma", site + "c.rm"},
       0,
       true,
       false,
       {site + "a.mp3", site + "b.wma", site + "c.rm"}},
      {"real media only",
       {site + "a.mp3", site + "b.Rm", site + "c.RM", site + "d.rma"},
       3,
       true,
       false,
       {site + "b.Rm", site + "c.RM"}},
      {"unknown type wants nothing", {site + "a.mp3"}, 5, true, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Messages.clear();
    manager.Results()->Clear();
    manager.StartSearch(); // empties the checker queues
    // Set after StartSearch, so each case's type is the one in force when its delivery arrives.
    manager.SearchSongType = c.songType;
    auto record = Delivery(c.urls, c.checked);
    if (c.staleStamp)
      record->KeyVerifyId = manager.VerifyId.addSecs(-1);
    Deliver(engine, record.get());
    QStringList results;
    // Each result holds one link, the delivery's title and lcsConnecting; message i announces
    // result i, so messages come in the order the results are added.
    for (int i = 0; i < manager.Results()->Count(); ++i) {
      TVynOnlineSongLinkDataItem *result = manager.Results()->GetItem(i);
      ASSERT_EQ(result->SongUrls()->Count(), 1);
      results << result->SongUrls()->GetItem(0)->Url;
      EXPECT_EQ(result->SongTitle, QStringLiteral("Song"));
      EXPECT_EQ(result->ConnectState, lcsConnecting);
      EXPECT_EQ(Messages[i].Index, osmNewRecord);
      EXPECT_EQ(Messages[i].Record, result);
      EXPECT_EQ(Messages[i].Manager, &manager);
    }
    EXPECT_EQ(results, c.results);
    // Exactly one osmNewRecord and one queued check per result, and no other message.
    EXPECT_EQ(int(Messages.size()), c.results.size());
    EXPECT_EQ(Queued(), c.results.size());
  }
}

TEST_F(VynSongSearchManager, AnUncheckedEnginesRecordIsReportedGoodAtOnce) {
  TVynSongLinksGetterObject *engine = AddEngine(QStringLiteral("A"));
  manager.StartSearch();
  // An unchecked record, whose link the manager takes as good without proving it.
  auto record = Delivery({QStringLiteral("http://127.0.0.1:9/a.mp3")}, false);
  Deliver(engine, record.get());
  // The delivered record itself is reported good first, with the fixed ConnectSpeed 1000 and
  // DownloadSpeed 65536. A separate copy is then added as a result, still lcsConnecting, and
  // nothing is queued.
  ASSERT_EQ(Indexes(), (QList<int>{osmLinkGood, osmNewRecord}));
  EXPECT_EQ(Messages[0].Record, record.get());
  EXPECT_EQ(record->ConnectState, lcsSuccess);
  EXPECT_EQ(record->ConnectSpeed, 1000);
  EXPECT_EQ(record->DownloadSpeed, 65536.0f);
  EXPECT_EQ(Messages[1].Record, manager.Results()->GetItem(0));
  EXPECT_EQ(manager.Results()->GetItem(0)->ConnectState, lcsConnecting);
  EXPECT_EQ(Queued(), 0);
}

TEST_F(VynSongSearchManager, TheCapCountsAcceptedResults) {
  TVynSongLinksGetterObject *engine = AddEngine(QStringLiteral("A"));
  manager.StartSearch();
  // Fills the accepted list one short of MaxAccepted; every host differs and no size is set, so no
  // two entries merge.
  for (int i = 0; i < TVynSongSearchManager::MaxAccepted - 1; ++i) {
    auto proven = Delivery({QStringLiteral("http://h%1/a.mp3").arg(i)});
    proven->DeleteUsed = false;
    manager.AddAccepted(proven.get());
  }
  // Below the cap, a two-link delivery still adds two results.
  auto first = Delivery({QStringLiteral("http://x/a.mp3"), QStringLiteral("http://x/b.mp3")});
  Deliver(engine, first.get());
  EXPECT_EQ(manager.Results()->Count(), 2); // Results holds more than the cap would allow
  auto last = Delivery({QStringLiteral("http://last/a.mp3")});
  last->DeleteUsed = false;
  manager.AddAccepted(last.get());
  // The last accepted record brings the count to the cap of 1000; after that the same delivery
  // adds no result.
  EXPECT_EQ(manager.GetAcceptedCount(), 1000);
  Deliver(engine, first.get());
  EXPECT_EQ(manager.Results()->Count(), 2);
}

TEST_F(VynSongSearchManager, ProvenResultsOfOneSizeAndTypeMerge) {
  int speed = 100;
  // Makes a proven record with one link, size 4000000, lcsSuccess and the given engine as its
  // source; each call raises speed by 10, so the links measure 110, 120 and so on.
  const auto proven = [&](const QString &url, const QString &engine) {
    auto record = Delivery({url});
    record->SongUrls()->GetItem(0)->ConnectSpeed = speed += 10; // as measured
    record->SearchSources = engine;
    record->ConnectState = lcsSuccess;
    record->SongFileSize = 4000000;
    return record;
  };
  auto a = proven(QStringLiteral("http://one.example/a.mp3"), QStringLiteral("A"));
  a->ArtistTitle.clear();
  // The first record starts an accepted song that has no artist.
  manager.AddAccepted(a.get());
  auto b = proven(QStringLiteral("http://two.example/b.mp3"), QStringLiteral("B"));
  b->ArtistTitle = QStringLiteral("Artist B");
  // Same size, another host: B's link joins A's song, B's engine name is appended after a comma,
  // and B's artist fills the empty one.
  manager.AddAccepted(b.get());
  ASSERT_EQ(manager.GetAcceptedCount(), 1);
  TVynOnlineSongLinkDataItem *merged = manager.Accepted()->GetItem(0);
  EXPECT_EQ(merged->SongUrls()->Count(), 2);
  EXPECT_EQ(merged->SearchSources, QStringLiteral("A, B"));
  EXPECT_EQ(merged->ArtistTitle, QStringLiteral("Artist B"));

  auto sameHost = proven(QStringLiteral("HTTP://ONE.example/other.mp3"), QStringLiteral("C"));
  // Scheme and host are compared without case, so ONE.example is A's site: no link is added, but C
  // still joins the sources.
  manager.AddAccepted(sameHost.get());
  EXPECT_EQ(manager.GetAcceptedCount(), 1);
  EXPECT_EQ(merged->SongUrls()->Count(), 2);
  EXPECT_EQ(merged->SearchSources, QStringLiteral("A, B, C"));

  auto otherSize = proven(QStringLiteral("http://three.example/c.mp3"), QStringLiteral("D"));
  otherSize->SongFileSize = 4000001;
  // One byte more in size makes a second accepted song.
  manager.AddAccepted(otherSize.get());
  EXPECT_EQ(manager.GetAcceptedCount(), 2);

  // Results of unknown size (links not checked) are songs of their own, each one row.
  for (const char *host : {"four", "five", "six"}) {
    auto unknown = proven(QStringLiteral("http://%1.example/d.mp3").arg(QLatin1String(host)),
                          QStringLiteral("E"));
    unknown->SongFileSize = 0;
    manager.AddAccepted(unknown.get());
  }
  EXPECT_EQ(manager.GetAcceptedCount(), 5);

  // SiteOf keeps the scheme and host, up to the first slash of the path; with no scheme it keeps
  // the text before the first slash.
  EXPECT_EQ(TVynSongSearchManager::SiteOf(QStringLiteral("http://h.x/a/b.mp3")),
            QStringLiteral("http://h.x"));
  EXPECT_EQ(TVynSongSearchManager::SiteOf(QStringLiteral("h.x/a.mp3")), QStringLiteral("h.x"));
}

TEST_F(VynSongSearchManager, SelectingEngines) {
  // Engines are listed in the order they were added.
  for (const char *title : {"A", "B", "C"})
    AddEngine(QString::fromUtf8(title));
  EXPECT_EQ(manager.GetEngineTitles(), QStringLiteral("A,B,C"));
  // With no selection made every engine is used, which reads as an empty list.
  EXPECT_EQ(manager.GetUsedEngineTitles(), QString());
  // Every engine used reads as empty; a list naming no loaded engine uses every engine.
  const auto usedOnes = [&] {
    QString used;
    for (const char *title : {"A", "B", "C"})
      if (bool on = false; manager.GetEngineUsed(QString::fromUtf8(title), on) && on)
        used += QString::fromUtf8(title);
    return used;
  };
  // SelectEngines rewrites the given list in place. Names are matched without case and written as
  // the engine's own, and empty parts and unknown names are dropped. A list naming every engine,
  // or naming none that is loaded, is rewritten empty and uses all. For example, ",a,,C" becomes
  // "A,C".
  struct Case {
    QString titles, rewritten, used;
  } cases[] = {
      {"", "", "ABC"},          {"b", "B", "B"},          {",a,,C", "A,C", "AC"},
      {"Nowhere", "", "ABC"},   {"b,Nowhere", "B", "B"},  {"a,b,c", "", "ABC"},
  };
  // Taken by value, so each rewrite leaves the table as it was; given keeps the input for the
  // failure message.
  for (Case c : cases) {
    const QString given = c.titles;
    manager.SelectEngines(c.titles);
    EXPECT_EQ(c.titles, c.rewritten) << given.toStdString();
    EXPECT_EQ(usedOnes(), c.used) << given.toStdString();
  }
  QString titles = QStringLiteral("B,C");
  manager.SelectEngines(titles);
  bool used = true;
  // Lookup ignores case, so a finds A, which is off under B,C; an unknown title returns false.
  EXPECT_TRUE(manager.GetEngineUsed(QStringLiteral("a"), used));
  EXPECT_FALSE(used);
  EXPECT_FALSE(manager.GetEngineUsed(QStringLiteral("D"), used));
  QStringList parts;
  // Empty parts are dropped, including leading and trailing ones.
  TVynSongSearchManager::SplitEngineTitles(QStringLiteral(",x,,y,"), parts);
  EXPECT_EQ(parts, (QStringList{"x", "y"}));
}

TEST_F(VynSongSearchManager, ASearchWithoutEnginesCompletesAtOnce) {
  // The only engine is a video engine, so a song search has no engine to run.
  AddEngine(QStringLiteral("Video"), "MediaType2=mctVideo\n");
  manager.Search(QStringLiteral("song"));
  // Search completes asynchronously, so the test spins until it is done; exactly one osmSearchDone
  // is sent, and Stop adds nothing.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager.SearchDone(); }));
  EXPECT_EQ(Indexes(), QList<int>{osmSearchDone});
  manager.Stop();
  EXPECT_EQ(Indexes(), QList<int>{osmSearchDone});
}

TEST_F(VynSongSearchManager, EnginesEndTheSearch) {
  TVynSongLinksGetterObject *a = AddEngine(QStringLiteral("A"));
  TVynSongLinksGetterObject *b = AddEngine(QStringLiteral("B"));
  manager.Search(QStringLiteral("song"));
  // Waits for the search to be running, then ends each engine by calling its handlers directly.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager.IsSearching(); }));
  a->OnGetError(a, QStringLiteral("failed"));
  // One failing engine is reported but leaves the search open while B runs; B's completion, the
  // last one, sends osmSearchDone.
  EXPECT_EQ(Indexes(), QList<int>{osmEngineFailed});
  EXPECT_FALSE(manager.SearchDone());
  b->OnGetComplete(b);
  EXPECT_EQ(Indexes(), (QList<int>{osmEngineFailed, osmSearchDone}));
  EXPECT_TRUE(manager.SearchDone());
  manager.Stop();
}

// Engines that have ended leave the search running until every link sent to be proved has
// its outcome: a late file answer comes before the search is done (message 3 also when the
// last engine to end failed).
TEST_F(VynSongSearchManager, TheSearchIsDoneAfterTheLastOutcome) {
  // Each answer waits 300 ms, so the link is still being proved when both engines have ended.
  ZydTest::HttpTestServer::Options late;
  late.LatencyMs = 300;
  ZydTest::HttpTestServer server(late);
  server.Handle("/a.mp3", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {}, QByteArray(200000, 'm')};
  });
  TVynSongLinksGetterObject *a = AddEngine(QStringLiteral("A"));
  TVynSongLinksGetterObject *b = AddEngine(QStringLiteral("B"));
  // In connect mode the delivered link is proved by connecting to the server.
  manager.Checkers()->SetCheckMode(slcmConnect);
  // atEnd is what is reported right after the last engine ends; done is the full list once the
  // link's outcome is in, with osmLinkGood always before osmSearchDone.
  struct Case {
    bool lastFails;
    QList<int> atEnd, done;
  } cases[] = {
      {false, {osmNewRecord}, {osmNewRecord, osmLinkGood, osmSearchDone}},
      {true,
       {osmNewRecord, osmEngineFailed},
       {osmNewRecord, osmEngineFailed, osmLinkGood, osmSearchDone}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lastFails);
    Messages.clear();
    manager.Search(QStringLiteral("song"));
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager.IsSearching(); }));
    a->OnGetComplete(a);
    auto record = Delivery({server.Url(QStringLiteral("/a.mp3"))});
    Deliver(b, record.get());
    if (c.lastFails)
      b->OnGetError(b, QStringLiteral("failed"));
    else
      b->OnGetComplete(b);
    EXPECT_EQ(Indexes(), c.atEnd);
    EXPECT_FALSE(manager.SearchDone());
    // Allows 10 s for the late answer to be proved.
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return manager.SearchDone(); }, 10000));
    EXPECT_EQ(Indexes(), c.done);
    EXPECT_EQ(manager.Results()->GetItem(0)->ConnectState, lcsSuccess);
    // Stop after the search is done sends nothing more.
    manager.Stop();
    EXPECT_EQ(Indexes(), c.done);
  }
}

} // namespace

// Inputs of fuzz/Engines_fuzz that broke the engine list: the first byte turns the power
// engines on, the rest is the user's "Engines.ini", in a folder of two engines with a third
// beside it. An engine is made only of a file of the folder.
TEST_F(VynSongSearchManager, TheEngineListMakesEnginesOnlyOfFilesOfItsFolder) {
  // Engines.ini and the two engine files go into the user engines folder named FuzzEngines;
  // Outside.ini sits one level above it.
  const QString folder = VynUserEnginesFolder(QStringLiteral("FuzzEngines"));
  QDir().mkpath(folder);
  ZydTest::WriteAll(folder + "One.ini", "[General]\nTitle=One\n");
  ZydTest::WriteAll(folder + "Two.ini", "[General]\nTitle=Two\n");
  ZydTest::WriteAll(folder + "../Outside.ini", "[General]\nTitle=Outside\n");
  const QString inputs = QStringLiteral(ZYD_SOURCE_DIR "/tests/data/fuzz/Engines/");
  for (const QString &input : QDir(inputs).entryList(QDir::Files)) {
    const QByteArray bytes = ZydTest::ReadAll(inputs + input);
    // An empty input would have no first byte to read.
    ASSERT_FALSE(bytes.isEmpty()) << input.toStdString();
    ZydTest::WriteAll(folder + "Engines.ini", bytes.mid(1));
    // A fresh manager for each input, so the engines of one input never carry into the next.
    TVynSongSearchManager engines;
    engines.EnginesFolder = QStringLiteral("FuzzEngines");
    // Only bit 0 of the first byte sets PowerEnginesUsed.
    engines.PowerEnginesUsed = bytes[0] & 1;
    engines.LoadEngines();
    // Whatever Engines.ini names, each loaded engine must be One or Two; Outside, one folder up,
    // must never appear.
    for (int i = 0; i < engines.EngineCount(); ++i)
      EXPECT_TRUE(QStringList({"One", "Two"}).contains(engines.Engine(i)->EngineTitle()))
          << input.toStdString() << ": " << engines.Engine(i)->EngineTitle().toStdString();
  }
  // The file beside the folder is removed separately, since it lies outside the removed folder.
  QDir(folder).removeRecursively();
  QFile::remove(folder + "../Outside.ini");
}
