#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "online/download/UltraDownloadFileItem.h"
#include "support/EventLoop.h"
#include "support/FtpTestServer.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using ZydTest::HttpFault;
using ZydTest::HttpTestServer;
using ZydTest::RandomBytes;
using ZydTest::TempDir;

namespace {

constexpr qint64 kSize = 256 * 1024 + 33;

HttpTestServer::Options ServerOptions(const QString &root) {
  HttpTestServer::Options options;
  options.Root = root;
  return options;
}

// What a connection's owner sees: each event in order (a data event once per run of
// blocks), with the state at that moment, and the bytes handed on.
struct TEventLog {
  explicit TEventLog(TUltraDownloadFileItem &c) {
    c.OnHeaderDone = [this](TUltraDownloadFileItem *s) { Note("header", s); };
    c.OnDownloadData = [this](TUltraDownloadFileItem *s) {
      ++DataEvents;
      Body.append(s->LastBuffer, s->LastBufferSize);
      if (Events.isEmpty() || !Events.back().startsWith("data"))
        Note("data", s);
    };
    c.OnDownloadDone = [this](TUltraDownloadFileItem *s) { Note("done", s), ++Ends; };
    c.OnDownloadError = [this](TUltraDownloadFileItem *s) { Note("error", s), ++Ends; };
    c.OnClosed = [this](TUltraDownloadFileItem *s, qintptr) { Note("closed", s), ++Closed; };
  }
  void Note(const char *event, TUltraDownloadFileItem *s) {
    Events << QStringLiteral("%1:%2").arg(QLatin1String(event)).arg(int(s->State));
  }
  // Runs the event loop until the request ended (or closed), then a little longer so that
  // an event that should not come would show.
  bool WaitEnd(int settleMs = 100) {
    const bool ended = ZydTest::SpinUntil([this] { return Ends + Closed > 0; }, 20000);
    ZydTest::SpinUntil([] { return false; }, settleMs);
    return ended;
  }
  QStringList Events;
  QByteArray Body;
  int DataEvents = 0;
  int Ends = 0;
  int Closed = 0;
};

class HttpConnection : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    content_ = new QByteArray(RandomBytes(kSize));
    for (const char *name : {"song.bin", "ignore.bin", "shifted.bin", "refused.bin", "slow.bin"})
      ZydTest::WriteAll(folder_->File(QLatin1String(name)), *content_);
    server_ = new HttpTestServer(ServerOptions(folder_->Path()));
    server_->SetFault("/ignore.bin", HttpFault::IgnoreRange);
    server_->SetFault("/shifted.bin", HttpFault::ShiftedRange, 10);
    server_->SetFault("/refused.bin", HttpFault::Answer416);
    server_->Redirect("/moved", 301, "/moved-again");
    server_->Redirect("/moved-again", 307, "/song.bin");
    server_->Redirect("/loop", 302, "/loop");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete content_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->Listening());
    server_->ClearLog();
  }

  static TempDir *folder_;
  static QByteArray *content_;
  static HttpTestServer *server_;
};

TempDir *HttpConnection::folder_ = nullptr;
QByteArray *HttpConnection::content_ = nullptr;
HttpTestServer *HttpConnection::server_ = nullptr;

} // namespace

// A request at an offset above 0 takes only the 206 that starts there; every other answer
// is refused at the header, before a byte reaches the owner.
TEST_F(HttpConnection, HeaderRuleForARangeAtAnOffset) {
  ZydTest::Watchdog watchdog(60s);
  const QStringList refused{"header:5", "error:5"};
  const QStringList accepted{"header:2", "data:2", "done:3"};
  const struct {
    const char *path;
    QStringList events;
  } cases[] = {
      {"/song.bin", accepted},   {"/ignore.bin", refused}, {"/shifted.bin", refused},
      {"/refused.bin", refused}, {"/moved", accepted},     {"/loop", {"error:5"}},
      {"/missing.bin", refused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    TUltraDownloadFileItem connection;
    TEventLog log(connection);
    connection.SetURL(server_->Url(QLatin1String(c.path)));
    connection.RangeStart = 1000;
    connection.ReceivedSize = 24;
    connection.RangeEnd = 5000;
    connection.Start();
    ASSERT_TRUE(log.WaitEnd());
    EXPECT_EQ(log.Events, c.events);
    if (c.events == accepted) {
      EXPECT_EQ(log.Body, content_->mid(1024, 5000 - 1024));
      EXPECT_EQ(connection.ReceivedSize, 5000 - 1000);
    } else {
      EXPECT_EQ(log.DataEvents, 0);
    }
  }
}

// From offset 0 no range is asked for; the request ends (done) once RangeEnd is reached,
// and nothing the server sends beyond it is handed on.
TEST_F(HttpConnection, OffsetZeroSendsNoRangeAndEndsAtTheRangesEnd) {
  ZydTest::Watchdog watchdog(30s);
  TUltraDownloadFileItem connection;
  TEventLog log(connection);
  connection.SetURL(server_->Url("/song.bin"));
  connection.RangeEnd = 3000;
  connection.Start();
  ASSERT_TRUE(log.WaitEnd());

  EXPECT_EQ(log.Events, QStringList({"header:2", "data:2", "done:3"}));
  EXPECT_EQ(log.Body, content_->left(3000));
  EXPECT_EQ(connection.ContentSize, kSize);
  EXPECT_EQ(connection.RangeSize, kSize);
  const auto entries = server_->Log();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_TRUE(entries[0].Range.isEmpty());
  EXPECT_GT(connection.GetSpeed(), 0);
}

TEST_F(HttpConnection, SizeRequestReportsTheContentLength) {
  ZydTest::Watchdog watchdog(30s);
  TUltraDownloadFileItem connection;
  TEventLog log(connection);
  connection.SetURL(server_->Url("/song.bin"));
  connection.RequestSize();
  ASSERT_TRUE(log.WaitEnd());

  EXPECT_EQ(log.Events, QStringList({"header:2", "done:3"}));
  EXPECT_EQ(connection.ContentSize, kSize);
  ASSERT_EQ(server_->Log().size(), 1);
  EXPECT_EQ(server_->Log()[0].Method, "HEAD");
}

TEST_F(HttpConnection, StopOnAnIdleConnectionClosesOnceAfterTheCall) {
  ZydTest::Watchdog watchdog(10s);
  TUltraDownloadFileItem connection;
  TEventLog log(connection);
  connection.Stop();
  EXPECT_TRUE(log.Events.isEmpty());
  ASSERT_TRUE(log.WaitEnd());
  EXPECT_EQ(log.Events, QStringList({"closed:0"}));
}

TEST_F(HttpConnection, StopDuringATransferClosesOnceAndNoDataFollows) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer::Options options = ServerOptions(folder_->Path());
  options.RateLimit = 32 * 1024;
  HttpTestServer slow(options);
  TUltraDownloadFileItem connection;
  TEventLog log(connection);
  int afterStop = 0;
  bool stopped = false;
  connection.OnDownloadData = [&](TUltraDownloadFileItem *sender) {
    if (stopped) {
      ++afterStop;
      return;
    }
    stopped = true;
    sender->Stop();
  };
  connection.SetURL(slow.Url("/slow.bin"));
  connection.Start();
  ASSERT_TRUE(log.WaitEnd(300));

  EXPECT_TRUE(stopped);
  EXPECT_EQ(afterStop, 0);
  EXPECT_EQ(log.Events, QStringList({"header:2", "closed:0"}));
  EXPECT_EQ(connection.State, dfsIdle);
}

TEST(DownloadConnection, DataRuleOverBlocks) {
  const QByteArray block = RandomBytes(1000);
  const struct {
    const char *name;
    qint64 rangeStart, rangeEnd, received;
    qint64 shortenTo; // RangeEnd after the first block; 0: unchanged
    std::vector<qint64> blocks;
    std::vector<qint64> handedOn;
    QStringList events; // besides the data events
  } cases[] = {
      // A block beyond the range ends the request: done, as an answer's end. Such blocks
      // used to be dropped while the request ran on to the end of the file, holding its
      // mirror back from the ranges still missing.
      {"cut at the end", 1000, 2000, 600, 0, {1000, 1000}, {400}, {"done:3"}},
      {"beyond a shortened range", 0, 4000, 0, 500, {1000, 1000}, {1000}, {"done:3"}},
      {"open range", 3000, 0, 0, 0, {1000, 700}, {1000, 700}, {}},
      {"offset 0, data beyond the end", 0, 1500, 0, 0, {1000, 1000, 1000}, {1000, 500}, {"done:3"}},
      // No range sent: the block that fills the range ends it, also without a block beyond.
      {"offset 0, filled exactly", 0, 2000, 0, 0, {1000, 1000}, {1000, 1000}, {"done:3"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TUltraDownloadFileItem connection;
    TEventLog log(connection);
    std::vector<qint64> handedOn;
    connection.OnDownloadData = [&](TUltraDownloadFileItem *sender) {
      handedOn.push_back(sender->LastBufferSize);
      EXPECT_EQ(QByteArray(sender->LastBuffer, sender->LastBufferSize),
                block.left(sender->LastBufferSize));
    };
    connection.RangeStart = c.rangeStart;
    connection.RangeEnd = c.rangeEnd;
    connection.ReceivedSize = c.received;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      connection.DataReceived(block.constData(), c.blocks[i]);
      if (i == 0 && c.shortenTo > 0)
        connection.RangeEnd = c.shortenTo;
    }
    ZydTest::SpinUntil([] { return false; }, 50);
    EXPECT_EQ(handedOn, c.handedOn);
    EXPECT_EQ(log.Events, c.events);
  }
}

TEST(DownloadConnection, SetUrlSplitsAndPicksTheProtocol) {
  const struct {
    const char *url;
    TUltraDownloadFileItem::TProtocol protocol;
    const char *user, *password, *port, *host, *path;
  } cases[] = {
      {"ftp://fan:s3cret@files.example.org:2121/pub/a.mp3", TUltraDownloadFileItem::dfpFtp, "fan",
       "s3cret", "2121", "files.example.org", "/pub/a.mp3"},
      {"ftp.example.org/pub/a.mp3", TUltraDownloadFileItem::dfpFtp, "anonymous",
       "guest@example.org", "21", "ftp.example.org", "/pub/a.mp3"},
      {"FTP://files.example.org/a.mp3", TUltraDownloadFileItem::dfpFtp, "anonymous",
       "guest@example.org", "21", "files.example.org", "/a.mp3"},
      {"https://www.example.org/a.mp3", TUltraDownloadFileItem::dfpHttp, "", "", "",
       "www.example.org", "/a.mp3"},
      {"www.example.org:8080/a.mp3", TUltraDownloadFileItem::dfpHttp, "", "", "8080",
       "www.example.org", "/a.mp3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    TUltraDownloadFileItem connection;
    connection.SetURL(QLatin1String(c.url));
    EXPECT_EQ(connection.Url, QLatin1String(c.url));
    EXPECT_EQ(connection.Protocol, c.protocol);
    EXPECT_EQ(connection.UserName, QLatin1String(c.user));
    EXPECT_EQ(connection.Password, QLatin1String(c.password));
    EXPECT_EQ(connection.Port, QLatin1String(c.port));
    EXPECT_EQ(connection.HostName, QLatin1String(c.host));
    EXPECT_EQ(connection.HostPath, QLatin1String(c.path));
  }
}

// Over FTP: the whole file, a range from an offset, the size request, and a file in a
// folder whose name starts like the file's (fetched from that folder, not a neighbour). A
// retrieval tells its length at its header as an HTTP answer does (a job whose size request
// gave none waits for it: it used to wait for ever).
TEST(DownloadConnectionFtp, RetrievesRangesAndSizes) {
  ZydTest::Watchdog watchdog(90s);
  TempDir folder;
  const QByteArray content = RandomBytes(kSize);
  const QByteArray other = RandomBytes(5000);
  ZydTest::WriteAll(folder.File("music/song.mp3"), content);
  ZydTest::WriteAll(folder.File("pub/b"), other);
  ZydTest::WriteAll(folder.File("pu/b"), content.left(5000)); // where a wrong split would look
  ZydTest::FtpTestServer server(folder.Path());
  ASSERT_TRUE(server.Running());

  const struct {
    const char *name;
    QString url;
    qint64 rangeStart;
    bool size;
    QStringList events;
    QByteArray body;
    qint64 contentSize;
  } cases[] = {
      {"whole file",
       server.Url("/music/song.mp3"),
       0,
       false,
       {"header:2", "data:2", "done:3"},
       content,
       kSize},
      {"from an offset",
       server.Url("/music/song.mp3", true),
       70000,
       false,
       {"header:2", "data:2", "done:3"},
       content.mid(70000),
       kSize - 70000},
      {"size", server.Url("/music/song.mp3"), 0, true, {"header:3"}, {}, kSize},
      {"file under /pub/b",
       server.Url("/pub/b"),
       0,
       false,
       {"header:2", "data:2", "done:3"},
       other,
       5000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TUltraDownloadFileItem connection;
    TEventLog log(connection);
    connection.SetURL(c.url);
    ASSERT_EQ(connection.Protocol, TUltraDownloadFileItem::dfpFtp);
    connection.RangeStart = c.rangeStart;
    if (c.size) {
      // A size request ends with OnHeaderDone.
      connection.OnHeaderDone = [&log](TUltraDownloadFileItem *s) {
        log.Note("header", s), ++log.Ends;
      };
      connection.RequestSize();
    } else {
      connection.Start();
    }
    ASSERT_TRUE(log.WaitEnd());
    EXPECT_EQ(log.Events, c.events);
    EXPECT_EQ(log.Body, c.body);
    EXPECT_EQ(connection.ContentSize, c.contentSize);
  }
  EXPECT_TRUE(server.Log().contains("<- REST 70000"));
  EXPECT_TRUE(server.Log().contains("<- USER anonymous"));
}

TEST(DownloadConnectionBlock, RoundTripsWithSizesBeyond4GiB) {
  TempDir folder;
  TUltraDownloadFileItem saved;
  saved.SetURL("ftp://fan:pw@ftp.example.org:2121/pub/a.mp3");
  saved.LocalPath = "/music/";
  saved.LocalFileName = "a.mp3";
  saved.RangeStart = 5LL << 30;
  saved.RangeEnd = (6LL << 30) + 7;
  saved.ReceivedSize = (1LL << 32) + 3;
  saved.RangeSize = (1LL << 30) + 7;
  saved.Options()->MaxJobCount = 9;
  ASSERT_TRUE(saved.SaveToFile(folder.File("c.dat")));
  EXPECT_EQ(ZydTest::ReadAll(folder.File("c.dat")).left(4), QByteArray("\x02\0\0\0", 4));

  TUltraDownloadFileItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("c.dat")));
  EXPECT_EQ(loaded.Url, saved.Url);
  EXPECT_EQ(loaded.Protocol, TUltraDownloadFileItem::dfpFtp);
  EXPECT_EQ(loaded.UserName, "fan");
  EXPECT_EQ(loaded.Password, "pw");
  EXPECT_EQ(loaded.Port, "2121");
  EXPECT_EQ(loaded.HostName, "ftp.example.org");
  EXPECT_EQ(loaded.HostPath, "/pub/a.mp3");
  EXPECT_EQ(loaded.LocalPath, "/music/");
  EXPECT_EQ(loaded.LocalFileName, "a.mp3");
  EXPECT_EQ(loaded.RangeStart, saved.RangeStart);
  EXPECT_EQ(loaded.RangeEnd, saved.RangeEnd);
  EXPECT_EQ(loaded.ReceivedSize, saved.ReceivedSize);
  EXPECT_EQ(loaded.RangeSize, saved.RangeSize);
  EXPECT_EQ(loaded.Options()->MaxJobCount, 9);
}

// A version-1 block, written primitive by primitive as the older program stored it: the
// sizes as Integers, an options block with a proxy record.
TEST(DownloadConnectionBlock, ReadsAVersion1Block) {
  TempDir folder;
  {
    TUltraStream s;
    ASSERT_TRUE(s.OpenForWrite(folder.File("v1.dat")));
    s.WriteInteger(1);
    for (const char *text : {"u", "p", "8080", "www.example.org", "/a.mp3",
                             "http://u:p@www.example.org:8080/a.mp3", ""})
      s.WriteString(QLatin1String(text));
    s.WriteBoolean(false);
    s.WriteString("/music/");
    s.WriteString("a.mp3");
    for (qint32 value : {0, 600, 0, 1000, 2000, 1000})
      s.WriteInteger(value);
    s.WriteInteger(1); // options
    s.WriteInteger(7);
    TUltraWebProxy proxy; // the proxy record
    proxy.SaveToStream(s);
    TUltraItemObject().SaveToStream(s); // options' inherited block
    TUltraItemObject().SaveToStream(s); // the connection's inherited block
    ASSERT_TRUE(s.Commit());
  }
  TUltraDownloadFileItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("v1.dat")));
  EXPECT_FALSE(loaded.LoadDamaged());
  EXPECT_EQ(loaded.Url, "http://u:p@www.example.org:8080/a.mp3");
  EXPECT_EQ(loaded.Protocol, TUltraDownloadFileItem::dfpHttp);
  EXPECT_EQ(loaded.HostName, "www.example.org");
  EXPECT_EQ(loaded.LocalFileName, "a.mp3");
  EXPECT_EQ(loaded.ReceivedSize, 600);
  EXPECT_EQ(loaded.RangeStart, 1000);
  EXPECT_EQ(loaded.RangeEnd, 2000);
  EXPECT_EQ(loaded.RangeSize, 1000);
  EXPECT_EQ(loaded.Options()->MaxJobCount, 7);
}

// The proxy password never reaches a stored block; a connection read back from one takes
// it from the global proxy and sends it to the proxy.
TEST_F(HttpConnection, StoredBlockHoldsNoProxyPasswordAndReadBackUsesTheGlobalOne) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer::Options options = ServerOptions(folder_->Path());
  options.Proxy = true;
  HttpTestServer proxyServer(options);
  TUltraWebProxy proxy;
  proxy.ProxyUsed = true;
  proxy.ProxyAddress = proxyServer.Address();
  proxy.ProxyPort = proxyServer.Port();
  proxy.ProxyUserName = "proxyuser";
  proxy.ProxyPassword = "Pr0xy-Secret-77";
  SetGlobalWebProxy(&proxy);
  struct TReset {
    ~TReset() { SetGlobalWebProxy(nullptr); }
  } reset;

  TempDir folder;
  TUltraDownloadFileItem saved;
  saved.SetURL(server_->Url("/song.bin"));
  saved.RangeEnd = 2000;
  ASSERT_TRUE(saved.SaveToFile(folder.File("c.dat")));
  EXPECT_FALSE(ZydTest::ReadAll(folder.File("c.dat")).contains("Pr0xy-Secret-77"));
  EXPECT_TRUE(ZydTest::ReadAll(folder.File("c.dat")).contains("proxyuser"));

  TUltraDownloadFileItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(folder.File("c.dat")));
  TEventLog log(loaded);
  loaded.Start();
  ASSERT_TRUE(log.WaitEnd());
  EXPECT_EQ(log.Body, content_->left(2000));
  const auto entries = proxyServer.Log();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0].ProxyAuthorization,
            "Basic " + QByteArray("proxyuser:Pr0xy-Secret-77").toBase64());
  EXPECT_TRUE(server_->Log().isEmpty()) << "the request went through the proxy";
}
