// The play-while-downloading cache against rate-limited loopback servers: reads on a reader
// thread follow the download and wait for bytes that have not arrived, Stop and a cancel
// release a blocked read, and the download is set up from the song's URLs.
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "support/CacheFeeder.h"
#include "support/EventLoop.h"
#include "support/FileSizeLimit.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using ZydTest::HttpFault;
using ZydTest::HttpTestServer;
using ZydTest::SpinUntil;
using ZydTest::TempDir;

namespace {

QByteArray Song(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 251) & 0xff);
  return bytes;
}

struct CacheFixture {
  explicit CacheFixture(int size, qint64 rate) : Content(Song(size)) {
    RegisterOnlineClasses();
    ZydTest::WriteAll(Served.File("song.mp3"), Content);
    HttpTestServer::Options options;
    options.Root = Served.Path();
    options.RateLimit = rate;
    Server = std::make_unique<HttpTestServer>(options);
    Caches.SetCacheFolder(Folder.File("Caches"));
    Item()->Urls = {Server->Url(QStringLiteral("/song.mp3"))};
    Item()->TargetSize = size;
    QObject::connect(Item(), &TUltraDownloadCacheItem::ReadyToPlay, [this]() { ++Ready; });
    QObject::connect(Item(), &TUltraDownloadCacheItem::DownloadDone, [this]() { ++Done; });
    QObject::connect(Item(), &TUltraDownloadCacheItem::DownloadFailed, [this]() { ++Failed; });
  }
  TUltraDownloadCacheItem *Item() { return Caches.CacheItem(); }

  // Reads the song as the player does (query, then read) on a thread of its own.
  void ReadAllOnReader() {
    reader = std::thread([this] {
      char buffer[16384];
      for (;;) {
        const qint64 n = Item()->Query(sizeof buffer);
        if (n <= 0 || Item()->Read(buffer, n) <= 0)
          break;
        ReadBytes.append(buffer, int(n));
      }
      ReaderDone = true;
    });
  }
  void JoinReader() {
    if (reader.joinable())
      reader.join();
  }
  ~CacheFixture() {
    Item()->Stop();
    JoinReader();
  }

  QByteArray Content;
  TempDir Served, Folder;
  std::unique_ptr<HttpTestServer> Server;
  TUltraDownloadCaches Caches;
  int Ready = 0, Done = 0, Failed = 0;
  QByteArray ReadBytes;
  std::atomic<bool> ReaderDone = false;
  std::thread reader;
};

} // namespace

TEST(DownloadCaches, ASongIsReadWhileItDownloadsAndTheReadsWaitForTheBytes) {
  ZydTest::Watchdog watchdog(60s);
  CacheFixture f(900000, 300000);
  f.Item()->Start();
  EXPECT_EQ(f.Item()->State(), 0); // the start body runs after Start returns
  ASSERT_TRUE(SpinUntil([&] { return f.Ready == 1; }, 20000));
  EXPECT_EQ(f.Item()->State(), 2);
  EXPECT_GE(f.Item()->GetAvailable(), 307200);
  EXPECT_LT(f.Item()->GetAvailable(), 900000);
  f.ReadAllOnReader();
  // The reader waits for bytes more than once while the download goes on.
  ASSERT_TRUE(SpinUntil([&] { return f.Done == 1; }, 20000));
  ASSERT_TRUE(SpinUntil([&] { return f.ReaderDone.load(); }, 20000));
  f.JoinReader();
  EXPECT_EQ(f.ReadBytes, f.Content);
  EXPECT_TRUE(f.Item()->Running()); // reads go on until Stop
  EXPECT_EQ(f.Failed, 0);
}

TEST(DownloadCaches, ASongBelowThePreBufferEndsThroughDoneAlone) {
  ZydTest::Watchdog watchdog(60s);
  CacheFixture f(100000, 0);
  f.Item()->Start();
  ASSERT_TRUE(SpinUntil([&] { return f.Done == 1; }, 20000));
  EXPECT_EQ(f.Ready, 0);
  EXPECT_EQ(f.Item()->GetAvailable(), 100000);
}

TEST(DownloadCaches, AFinishedDownloadAnswersWhatIsLeftWithoutWaiting) {
  ZydTest::Watchdog watchdog(60s);
  CacheFixture f(700000, 0);
  f.Item()->Start();
  ASSERT_TRUE(SpinUntil([&] { return f.Done == 1; }, 20000));
  EXPECT_EQ(f.Item()->Seek(700001), 0);
  EXPECT_EQ(f.Item()->Position(), 0);
  EXPECT_EQ(f.Item()->Seek(700000), -1);
  EXPECT_EQ(f.Item()->Seek(600000), -1);
  EXPECT_EQ(f.Item()->Query(200000), 100000);
  QByteArray tail(200000, '\0');
  EXPECT_EQ(f.Item()->Read(tail.data(), 200000), 100000);
  EXPECT_EQ(tail.left(100000), f.Content.mid(600000));
  EXPECT_EQ(f.Item()->Position(), 700000);

  // The finished song moved elsewhere (as the play queue does): reads follow it.
  const QString moved = f.Folder.File("moved.mp3");
  f.Item()->Lock();
  ASSERT_TRUE(QFile::rename(f.Item()->DownloadItemIfAny()->TargetPath(), moved));
  f.Item()->SetMovedFileName(moved);
  f.Item()->Unlock();
  ASSERT_EQ(f.Item()->Seek(100), -1);
  QByteArray head(50, '\0');
  EXPECT_EQ(f.Item()->Read(head.data(), 50), 50);
  EXPECT_EQ(head, f.Content.mid(100, 50));
}

TEST(DownloadCaches, TwoFailuresRestartSilentlyAndTheThirdIsReported) {
  ZydTest::Watchdog watchdog(60s);
  int states = 0; // outlives the fixture, whose item still reports while it is freed
  CacheFixture f(100000, 0);
  QObject::connect(f.Item(), &TUltraDownloadCacheItem::StateChanged, [&]() { ++states; });
  bool failed = false;
  {
    // The song cannot be written past its first blocks; its small record can.
    ZydTest::FileSizeLimit full(16384);
    f.Item()->Start();
    failed = SpinUntil([&] { return f.Failed == 1; }, 20000);
  }
  ASSERT_TRUE(failed);
  EXPECT_FALSE(f.Item()->Running());
  EXPECT_EQ(f.Item()->RetryCount, 0);
  EXPECT_EQ(f.Done, 0);
  EXPECT_EQ(states, 1); // buffering, once: the restarts fire nothing
  int gets = 0;
  for (const auto &entry : f.Server->Log())
    gets += entry.Method == "GET";
  EXPECT_EQ(gets, 3);
}

// A real player over the cache of a three-second song served at the given rate.
struct PlayerFixture {
  explicit PlayerFixture(int secondsToServe) : f(1, 0) {
    RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
    const QString made = ZydTest::UserHome() + "/made.mp3";
    if (!QFile::exists(made))
      ZydTest::MakeMediaFile(made, ZydTest::MediaKind::Mp3, 3);
    Song = ZydTest::ReadAll(made);
    ZydTest::WriteAll(f.Served.File("song.mp3"), Song);
    HttpTestServer::Options options;
    options.Root = f.Served.Path();
    options.RateLimit = Song.size() / secondsToServe;
    f.Server = std::make_unique<HttpTestServer>(options);
    Cache()->Urls = {f.Server->Url(QStringLiteral("/song.mp3"))};
    Cache()->TargetSize = Song.size();
    Cache()->PreBufferSize = Song.size() / 5;
    core.Connect();
    QObject::connect(Cache(), &TUltraDownloadCacheItem::ReadyToPlay,
                     [this]() { Log << "OnReady"; });
    QObject::connect(&core, &TVynPlayCenter::AfterOpen, [this]() { Log << "OnAfterOpen"; });
    QObject::connect(&core, &TVynPlayCenter::PlayComplete, [this]() { Log << "OnPlayComplete"; });
    QObject::connect(&core, &TVynPlayCenter::PlayFailed, [this]() { Log << "OnPlayFailed"; });
    ZydTest::FeedFromCache(core, Cache());
  }
  ~PlayerFixture() { core.CloseKernel(); }
  TUltraDownloadCacheItem *Cache() { return f.Item(); }
  // Starts the cache and opens the song in the player once it is ready.
  bool PlayWhenReady() {
    Cache()->Start();
    if (!SpinUntil([&] { return Log.contains("OnReady"); }, 20000))
      return false;
    core.SetFileName(Cache()->DownloadItemIfAny()->GetFinalFileName());
    if (!core.Open())
      return false;
    core.Play();
    return true;
  }

  CacheFixture f;
  QByteArray Song;
  TVynPlayCenter core;
  QStringList Log;
};

// A song served more slowly than it plays goes through the cache into the real player.
TEST(DownloadCaches, ASlowSongPlaysThroughTheCacheToItsEnd) {
  ZydTest::Watchdog watchdog(60s);
  PlayerFixture p(2); // two seconds for three of play
  ASSERT_TRUE(p.PlayWhenReady());
  EXPECT_LT(p.Cache()->GetAvailable(), p.Song.size());
  ASSERT_TRUE(SpinUntil([&] { return p.Log.contains("OnPlayComplete"); }, 30000));
  EXPECT_EQ(p.Log, (QStringList{"OnReady", "OnAfterOpen", "OnPlayComplete"}));
  EXPECT_EQ(p.f.Done, 1);
}

// A read of the player blocked in the cache while the download stalls ends both when the
// player's stop cancels the stream (its close event) and when the cache stops.
TEST(DownloadCaches, ABlockedReadOfThePlayerEndsAtItsCancelAndAtStop) {
  ZydTest::Watchdog watchdog(90s);
  for (const bool byCancel : {true, false}) {
    SCOPED_TRACE(byCancel);
    PlayerFixture p(1);
    p.f.Server->SetFault("/song.mp3", HttpFault::StallAfterBytes, p.Song.size() / 2);
    ASSERT_TRUE(p.PlayWhenReady());
    ASSERT_TRUE(SpinUntil([&] { return p.Cache()->Waiting(); }, 20000));
    if (byCancel)
      p.core.Stop();
    else
      p.Cache()->Stop();
    EXPECT_TRUE(SpinUntil([&] { return !p.Cache()->Waiting(); }, 5000));
    EXPECT_EQ(p.Cache()->Running(), byCancel); // a cancel leaves the download going
    if (byCancel) {
      EXPECT_FALSE(p.Log.contains("OnPlayComplete"));
    }
  }
}

enum class TRelease { Stop, Cancel, Quit };

// A download stalled short of what a reader asks: a query (at 600,000 of 700,000 bytes)
// or a read during the pre-buffer (200,000 bytes there) waits, and each way of ending the
// wait releases it within the deadline. Quitting answers nothing, as every call made
// while quitting does.
TEST(DownloadCaches, AWaitBeyondTheDataEndsAtStopCancelOrQuit) {
  ZydTest::Watchdog watchdog(120s);
  const struct {
    bool Read;
    TRelease How;
    qint64 Answer;
    quint8 State;
  } cases[] = {
      {false, TRelease::Stop, 0, 0},       {false, TRelease::Cancel, 100000, 2},
      {false, TRelease::Quit, 0, 2},       {true, TRelease::Stop, 0, 0},
      {true, TRelease::Cancel, 200000, 1}, {true, TRelease::Quit, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "read " << c.Read << " way " << int(c.How));
    CacheFixture f(1000000, 0);
    const qint64 stall = c.Read ? 200000 : 700000;
    f.Server->SetFault("/song.mp3", HttpFault::StallAfterBytes, stall);
    std::unique_ptr<TfmUltraGlobalRes> res;
    if (c.How == TRelease::Quit) {
      res = std::make_unique<TfmUltraGlobalRes>(nullptr, quint16(0x0409));
      fmUltraGlobalRes = res.get();
    }
    f.Item()->Start();
    ASSERT_TRUE(SpinUntil([&] { return f.Item()->GetAvailable() == stall; }, 20000));
    if (!c.Read) {
      ASSERT_EQ(f.Item()->Seek(600000), -1);
    }
    std::atomic<qint64> answer = -1;
    QByteArray buffer(300000, '\0');
    std::thread reader(
        [&] { answer = c.Read ? f.Item()->Read(buffer.data(), 300000) : f.Item()->Query(200000); });
    ASSERT_TRUE(SpinUntil([&] { return f.Item()->Waiting(); }));
    EXPECT_EQ(f.Item()->WaitTarget(), c.Read ? 300000 : 800000);
    EXPECT_EQ(f.Item()->State(), 1);
    EXPECT_EQ(answer, -1);
    if (c.How == TRelease::Stop)
      f.Item()->Stop();
    else if (c.How == TRelease::Cancel)
      f.Item()->CancelWait();
    else
      res->SetTerminating(true);
    const bool released = SpinUntil([&] { return answer != -1; }, 5000);
    const quint8 state = f.Item()->State();
    EXPECT_FALSE(f.Item()->Waiting());
    f.Item()->Stop(); // releases a reader that missed the deadline
    reader.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(answer, c.Answer);
    EXPECT_EQ(state, c.State);
  }
}

TEST(DownloadCaches, TheDownloadTakesTheFirstFiveUrls) {
  struct Case {
    bool Multi;
    int Expected;
  };
  for (const Case c : {Case{true, 3 + 3 + 1 + 1 + 1}, Case{false, 5}}) {
    TempDir folder;
    TUltraDownloadCaches caches;
    caches.SetCacheFolder(folder.File("Caches"));
    caches.MultiConnection = c.Multi;
    caches.ConnectionCount = 3;
    for (int i = 0; i < 7; ++i)
      caches.CacheItem()->Urls << QStringLiteral("http://127.0.0.1:1/%1.mp3").arg(i);
    caches.CacheItem()->Start();
    ASSERT_TRUE(SpinUntil([&] { return caches.CacheItem()->Running(); }));
    TUltraMultiDownloadItem *job = caches.CacheItem()->DownloadItemIfAny();
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->Urls()->Count(), c.Expected) << c.Multi;
    EXPECT_TRUE(job->TargetPath().startsWith(folder.File("Caches")));
    caches.CacheItem()->Stop();
  }
  TUltraDownloadCaches caches;
  caches.SetDownloadThreadCount(4);
  EXPECT_EQ(caches.ConnectionCount, 4);
  EXPECT_EQ(caches.PartSize, 76800);
}
