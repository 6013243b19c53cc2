#include "Components/Platform/Transfer.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/TlsFiles.h"
#include "support/TransferRecorder.h"
#include "support/Watchdog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using Platform::Transfer;
using Platform::TransferError;
using Platform::TransferKind;
using Platform::TransferRequest;
using ZydTest::HttpFault;
using ZydTest::HttpTestServer;
using ZydTest::TransferRecorder;

namespace {

// Served files, made once per test program: a 50 MB random file and a 1 MB one.
class Files {
public:
  static Files &Get() {
    static Files files;
    return files;
  }
  QString Root() const { return dir_.path(); }
  QByteArray Small() const { return small_; }
  QByteArray BigSha256() const { return bigSha_; }
  static constexpr qint64 kBigSize = 50LL * 1024 * 1024;
  static constexpr qint64 kBlock = 5LL * 1024 * 1024;

private:
  Files() {
    small_ = Random(1024 * 1024);
    ZydTest::WriteAll(dir_.filePath("small.bin"), small_);
    QFile big(dir_.filePath("big.bin"));
    big.open(QIODevice::WriteOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 written = 0; written < kBigSize; written += kBlock) {
      const QByteArray block = Random(kBlock);
      big.write(block);
      hash.addData(block);
    }
    bigSha_ = hash.result().toHex();
  }
  static QByteArray Random(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
  }
  QTemporaryDir dir_;
  QByteArray small_;
  QByteArray bigSha_;
};

constexpr qint64 kSmall = 1024 * 1024;

HttpTestServer::Options Serving(const QString &address = QStringLiteral("127.0.0.1")) {
  HttpTestServer::Options options;
  options.Address = address;
  options.Root = Files::Get().Root();
  return options;
}

TransferRequest Get(const QString &url) {
  TransferRequest request;
  request.Url = url;
  request.ConnectTimeoutMs = 5000;
  request.StallTimeoutMs = 5000;
  return request;
}

// Runs one request to its end and answers its recorder.
std::unique_ptr<TransferRecorder> Fetch(Transfer &transfer, const TransferRequest &request,
                                        bool keepBody = true) {
  auto recorder = std::make_unique<TransferRecorder>(transfer, keepBody);
  transfer.Start(request);
  recorder->Wait();
  return recorder;
}

} // namespace

TEST(Transfer, WholeGetDeliversEveryBlockInOrder) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server(Serving());
  Transfer transfer;
  const auto got = Fetch(transfer, Get(server.Url("/big.bin")), false);

  EXPECT_EQ(got->Events, QStringList({"header", "data", "end", "done"}));
  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Header.Status, 200);
  EXPECT_EQ(got->Header.ContentLength, Files::kBigSize);
  EXPECT_EQ(got->Header.EffectiveUrl, server.Url("/big.bin"));
  EXPECT_EQ(got->Bytes, Files::kBigSize);
  EXPECT_EQ(got->Sha256(), Files::Get().BigSha256());
  EXPECT_FALSE(transfer.Busy());
  ASSERT_EQ(server.Log().size(), 1);
  EXPECT_TRUE(server.Log()[0].Range.isEmpty());
}

TEST(Transfer, RequestCarriesRefererNoCacheAndNoEncoding) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer server(Serving());
  Transfer transfer;
  TransferRequest request = Get(server.Url("/small.bin"));
  request.Referer = "http://pages.example/list.html";
  Fetch(transfer, request);

  ASSERT_EQ(server.Log().size(), 1);
  const ZydTest::HttpLogEntry entry = server.Log()[0];
  EXPECT_TRUE(entry.Head.startsWith("GET /small.bin HTTP/1.1\r\n"));
  EXPECT_EQ(entry.Referer, "http://pages.example/list.html");
  EXPECT_EQ(entry.Header("Cache-Control"), "no-cache");
  EXPECT_EQ(entry.Header("Pragma"), "no-cache");
  EXPECT_FALSE(entry.Head.toLower().contains("accept-encoding"));
  EXPECT_TRUE(entry.Cookie.isEmpty());
  EXPECT_NE(entry.PeerPort, 0);
}

TEST(Transfer, ResolvesHostNames) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer server(Serving());
  Transfer transfer;
  const auto got =
      Fetch(transfer, Get(QStringLiteral("http://localhost:%1/small.bin").arg(server.Port())));

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, Files::Get().Small());
}

struct RangeCase {
  const char *name;
  qint64 start;
  qint64 end;
  QByteArray sentRange; // empty: no Range header
  int status;
  qint64 first; // the bytes expected: [first, last]
  qint64 last;
};

class TransferRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(TransferRange, SendsTheRangeAndDeliversThoseBytes) {
  ZydTest::Watchdog watchdog(20s);
  const RangeCase &c = GetParam();
  HttpTestServer server(Serving());
  Transfer transfer;
  TransferRequest request = Get(server.Url("/small.bin"));
  request.RangeStart = c.start;
  request.RangeEnd = c.end;
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok());
  EXPECT_EQ(got->Header.Status, c.status);
  EXPECT_EQ(got->Body, Files::Get().Small().mid(c.first, c.last - c.first + 1));
  ASSERT_EQ(server.Log().size(), 1);
  EXPECT_EQ(server.Log()[0].Range, c.sentRange);
  if (c.status == 206) {
    EXPECT_EQ(got->Header.RangeFirst, c.first);
    EXPECT_EQ(got->Header.RangeLast, c.last);
    EXPECT_EQ(got->Header.RangeTotal, 1024 * 1024);
  } else {
    EXPECT_EQ(got->Header.RangeFirst, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, TransferRange,
    ::testing::Values(RangeCase{"Closed", 1000, 1999, "bytes=1000-1999", 206, 1000, 1999},
                      RangeCase{"OpenEnd", 5000, -1, "bytes=5000-", 206, 5000, 1048575},
                      RangeCase{"OffsetZeroAsksForAll", 0, 4999, "", 200, 0, 1048575}),
    [](const auto &info) { return info.param.name; });

TEST(Transfer, HeadReportsTheSizeWithoutBody) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer server(Serving());
  Transfer transfer;
  TransferRequest request = Get(server.Url("/small.bin"));
  request.Kind = TransferKind::Size;
  const auto got = Fetch(transfer, request);

  EXPECT_EQ(got->Events, QStringList({"header", "end", "done"}));
  EXPECT_EQ(got->Header.Status, 200);
  EXPECT_EQ(got->Header.ContentLength, 1024 * 1024);
  EXPECT_TRUE(got->Header.LastModified.isValid());
  ASSERT_EQ(server.Log().size(), 1);
  EXPECT_EQ(server.Log()[0].Method, "HEAD");
}

TEST(Transfer, RedirectChainReportsOnlyTheFinalResponse) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer server(Serving());
  server.Redirect("/a", 301, server.Url("/b").toUtf8());
  server.Redirect("/b", 302, "/c"); // relative
  server.Redirect("/c", 303, "d");  // relative to the folder
  server.Redirect("/d", 307, "/e");
  server.Redirect("/e", 308, "small.bin");
  Transfer transfer;
  const auto got = Fetch(transfer, Get(server.Url("/a")));

  EXPECT_TRUE(got->Result.Ok());
  EXPECT_EQ(got->Headers, 1);
  EXPECT_EQ(got->Header.Status, 200);
  EXPECT_EQ(got->Header.EffectiveUrl, server.Url("/small.bin"));
  EXPECT_EQ(got->Body, Files::Get().Small());
  EXPECT_EQ(server.Log().size(), 6);
}

TEST(Transfer, RedirectNotFollowedWhenTurnedOff) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer server(Serving());
  server.Redirect("/a", 302, "/small.bin");
  Transfer transfer;
  TransferRequest request = Get(server.Url("/a"));
  request.FollowRedirects = false;
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok());
  EXPECT_EQ(got->Header.Status, 302);
  EXPECT_EQ(got->Header.Location, "/small.bin");
  EXPECT_EQ(server.Log().size(), 1);
}

struct HopCase {
  const char *name;
  int hops; // redirects before the file; 0: a loop
  bool ok;
  int limit = 10; // the request's MaxRedirects
};

class TransferHops : public ::testing::TestWithParam<HopCase> {};

TEST_P(TransferHops, HopsUpToTheLimitAreFollowedMoreOrALoopFail) {
  ZydTest::Watchdog watchdog(20s);
  const HopCase &c = GetParam();
  HttpTestServer server(Serving());
  if (c.hops == 0)
    server.Redirect("/hop0", 302, "/hop0");
  for (int i = 0; i < c.hops; ++i)
    server.Redirect("/hop" + QByteArray::number(i), 302,
                    i + 1 < c.hops ? "/hop" + QByteArray::number(i + 1) : "/small.bin");
  Transfer transfer;
  TransferRequest request = Get(server.Url("/hop0"));
  request.MaxRedirects = c.limit;
  const auto got = Fetch(transfer, request);

  EXPECT_EQ(got->Result.Ok(), c.ok);
  if (c.ok) {
    EXPECT_EQ(got->Body, Files::Get().Small());
  } else {
    EXPECT_EQ(got->Result.Error, TransferError::Redirects);
    EXPECT_EQ(got->Headers, 0);
    EXPECT_EQ(got->Blocks, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Redirects, TransferHops,
                         ::testing::Values(HopCase{"TenHops", 10, true},
                                           HopCase{"ElevenHops", 11, false},
                                           HopCase{"FiveHopsOfFive", 5, true, 5},
                                           HopCase{"SixHopsOfFive", 6, false, 5},
                                           HopCase{"Loop", 0, false}),
                         [](const auto &info) { return info.param.name; });

struct AnswerCase {
  const char *name;
  HttpFault fault;
  qint64 bytes;
  qint64 rangeStart;
  int status;
  qint64 rangeFirst;
  qint64 contentLength;
  qint64 bodyFrom; // the body is the file from here, -1: not compared
  TransferKind kind = TransferKind::Data;
};

class TransferAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(TransferAnswers, AreReportedAsTheServerGaveThem) {
  ZydTest::Watchdog watchdog(20s);
  const AnswerCase &c = GetParam();
  HttpTestServer server(Serving());
  server.SetFault("/small.bin", c.fault, c.bytes);
  Transfer transfer;
  TransferRequest request = Get(server.Url("/small.bin"));
  request.RangeStart = c.rangeStart;
  request.Kind = c.kind;
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Headers, 1);
  EXPECT_EQ(got->Header.Status, c.status);
  EXPECT_EQ(got->Header.RangeFirst, c.rangeFirst);
  EXPECT_EQ(got->Header.ContentLength, c.contentLength);
  if (c.bodyFrom >= 0) {
    EXPECT_EQ(got->Body, Files::Get().Small().mid(c.bodyFrom));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TransferAnswers,
    ::testing::Values(
        AnswerCase{"WholeBodyToRange", HttpFault::IgnoreRange, 0, 1000, 200, -1, kSmall, 0},
        AnswerCase{"RangeStartingElsewhere", HttpFault::ShiftedRange, 500, 1000, 206, 1500,
                   kSmall - 1500, 1500},
        AnswerCase{"NotSatisfiable", HttpFault::Answer416, 0, 1000, 416, -1, 0, -1},
        AnswerCase{"ChunkedWithoutLength", HttpFault::Chunked, 0, 0, 200, -1, -1, 0},
        AnswerCase{"HeadRefused", HttpFault::HeadRefused, 0, 0, 405, -1, 0, -1, TransferKind::Size},
        AnswerCase{"HeadSizeDiffersFromGet", HttpFault::HeadSizeDiffers, 100, 0, 200, -1,
                   kSmall + 100, -1, TransferKind::Size}),
    [](const auto &info) { return info.param.name; });

struct FailureCase {
  const char *name;
  HttpFault fault;
  qint64 bytes;
  TransferError error;
  int headers;
};

class TransferFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TransferFailures, EndWithAnErrorAndNoDocumentEnd) {
  ZydTest::Watchdog watchdog(20s);
  const FailureCase &c = GetParam();
  HttpTestServer server(Serving());
  server.SetFault("/small.bin", c.fault, c.bytes);
  Transfer transfer;
  TransferRequest request = Get(server.Url("/small.bin"));
  request.StallTimeoutMs = 300;
  QElapsedTimer clock;
  clock.start();
  const auto got = Fetch(transfer, request);

  EXPECT_EQ(got->Result.Error, c.error) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Headers, c.headers);
  EXPECT_FALSE(got->Events.contains("end"));
  EXPECT_EQ(got->Events.back(), "done");
  EXPECT_LE(got->Bytes, c.bytes);
  if (c.error == TransferError::Stalled) {
    EXPECT_GE(clock.elapsed(), 300);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TransferFailures,
    ::testing::Values(
        FailureCase{"DropBeforeHeader", HttpFault::DropBeforeHeader, 0, TransferError::Dropped, 0},
        FailureCase{"DropMidBody", HttpFault::DropAfterBytes, 100000, TransferError::Dropped, 1},
        FailureCase{"StallAfterHeader", HttpFault::StallAfterHeader, 0, TransferError::Stalled, 1},
        FailureCase{"StallMidBody", HttpFault::StallAfterBytes, 100000, TransferError::Stalled, 1}),
    [](const auto &info) { return info.param.name; });

// Inotify on one file: tells whether anyone opened or read it.
class OpenWatch {
public:
  explicit OpenWatch(const QString &path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() { ::close(fd_); }
  bool Touched() const {
    char buffer[4096];
    return ::read(fd_, buffer, sizeof buffer) > 0;
  }

private:
  int fd_;
};

struct SchemeCase {
  const char *name;
  const char *url; // %1: the local file, %2: the server's port
  bool redirected; // the server redirects to the URL
};

class TransferSchemes : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(TransferSchemes, OthersThanHttpHttpsFtpFailWithoutTouchingDiskOrNetwork) {
  ZydTest::Watchdog watchdog(20s);
  const SchemeCase &c = GetParam();
  ZydTest::TempDir folder;
  const QString secret = folder.File("secret.txt");
  ZydTest::WriteAll(secret, "local secret\n");
  OpenWatch watch(secret);
  HttpTestServer server(Serving());
  const QString target = QString::fromLatin1(c.url)
                             .replace("%1", secret)
                             .replace("%2", QString::number(server.Port()));
  if (c.redirected)
    server.Redirect("/go", 302, target.toUtf8());
  Transfer transfer;
  const auto got = Fetch(transfer, Get(c.redirected ? server.Url("/go") : target));

  EXPECT_EQ(got->Result.Error, TransferError::UnsupportedScheme) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Headers, 0);
  EXPECT_EQ(got->Bytes, 0);
  EXPECT_FALSE(watch.Touched());
  EXPECT_EQ(server.Connections(), c.redirected ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, TransferSchemes,
    ::testing::Values(SchemeCase{"File", "file://%1", false},
                      SchemeCase{"Scp", "scp://127.0.0.1:%2/etc/passwd", false},
                      SchemeCase{"Gopher", "gopher://127.0.0.1:%2/1", false},
                      SchemeCase{"RedirectToFile", "file://%1", true},
                      SchemeCase{"RedirectToPasswd", "file:///etc/passwd", true}),
    [](const auto &info) { return info.param.name; });

enum class AbortWhen {
  InHeader,
  InData,
  WhileConnecting,
  AfterFinish,
  NeverStarted,
  DestroyInData
};

struct AbortCase {
  const char *name;
  AbortWhen when;
};

class TransferAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(TransferAbort, StopsDeliveryAndReportsOneClose) {
  ZydTest::Watchdog watchdog(20s);
  const AbortWhen when = GetParam().when;
  HttpTestServer server(Serving());
  auto transfer = std::make_unique<Transfer>();
  TransferRecorder got(*transfer, false);
  int blocksAtAbort = -1;
  const auto abort = [&] {
    blocksAtAbort = got.Blocks;
    transfer->Abort();
  };
  if (when == AbortWhen::InHeader)
    got.AfterHeader = abort;
  if (when == AbortWhen::InData)
    got.AfterData = abort;
  if (when == AbortWhen::DestroyInData)
    got.AfterData = [&] {
      blocksAtAbort = got.Blocks;
      transfer.reset();
    };
  if (when != AbortWhen::NeverStarted)
    transfer->Start(Get(server.Url("/big.bin")));
  if (when == AbortWhen::WhileConnecting || when == AbortWhen::NeverStarted)
    abort();
  if (when == AbortWhen::AfterFinish) {
    got.Wait(30000);
    ASSERT_EQ(got.Done, 1);
    abort();
  }
  if (when == AbortWhen::DestroyInData) {
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(got.Blocks, blocksAtAbort);
    EXPECT_EQ(got.Closed + got.Done, 0);
    return;
  }
  got.Wait(10000, 200);

  EXPECT_EQ(got.Closed, 1);
  EXPECT_EQ(got.Events.back(), "closed");
  EXPECT_EQ(got.Blocks, blocksAtAbort) << "a block came after the abort";
  EXPECT_EQ(got.Done, when == AbortWhen::AfterFinish ? 1 : 0);
  EXPECT_FALSE(transfer->Busy());
  // The transfer starts again after an abort.
  TransferRecorder again(*transfer, false);
  transfer->Start(Get(server.Url("/small.bin")));
  again.Wait();
  EXPECT_TRUE(again.Result.Ok());
  EXPECT_EQ(again.Bytes, kSmall);
}

INSTANTIATE_TEST_SUITE_P(Aborts, TransferAbort,
                         ::testing::Values(AbortCase{"InHeader", AbortWhen::InHeader},
                                           AbortCase{"InData", AbortWhen::InData},
                                           AbortCase{"WhileConnecting", AbortWhen::WhileConnecting},
                                           AbortCase{"AfterFinish", AbortWhen::AfterFinish},
                                           AbortCase{"NeverStarted", AbortWhen::NeverStarted},
                                           AbortCase{"DestroyInData", AbortWhen::DestroyInData}),
                         [](const auto &info) { return info.param.name; });

TEST(Transfer, StartInsideDoneRunsTheNextRequest) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer server(Serving());
  Transfer transfer;
  TransferRecorder got(transfer);
  int requests = 0;
  transfer.OnDone = [&](const Platform::TransferResult &result) {
    got.Result = result;
    if (++requests < 3)
      transfer.Start(Get(server.Url("/small.bin")));
    else
      ++got.Done;
  };
  transfer.Start(Get(server.Url("/small.bin")));
  ZydTest::SpinUntil([&] { return got.Done > 0; }, 10000);

  EXPECT_EQ(requests, 3);
  EXPECT_EQ(got.Bytes, 3 * kSmall);
  EXPECT_EQ(server.Log().size(), 3);
}

TEST(Transfer, ProxyGetsTheCredentialsAndTheOriginNone) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer::Options proxyOptions = Serving();
  proxyOptions.Proxy = true;
  HttpTestServer proxy(proxyOptions);
  HttpTestServer origin(Serving("127.0.0.2"));
  Transfer transfer;
  TransferRequest request = Get(origin.Url("/small.bin"));
  request.ProxyMode = Platform::TransferProxyMode::Given;
  request.Proxy = {"127.0.0.1", proxy.Port(), "proxyuser", "proxy-pass-1"};
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, Files::Get().Small());
  ASSERT_EQ(proxy.Log().size(), 1);
  EXPECT_EQ(proxy.Log()[0].Target, origin.Url("/small.bin").toUtf8());
  EXPECT_EQ(proxy.Log()[0].ProxyAuthorization,
            "Basic " + QByteArray("proxyuser:proxy-pass-1").toBase64());
  EXPECT_EQ(origin.Connections(), 0);
}

struct EnvironmentCase {
  const char *name;
  Platform::TransferProxyMode mode;
  bool viaProxy;
};

class TransferEnvironmentProxy : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(TransferEnvironmentProxy, AppliesOnlyWhenSystemSettingsAreAskedFor) {
  ZydTest::Watchdog watchdog(20s);
  const EnvironmentCase &c = GetParam();
  HttpTestServer::Options proxyOptions = Serving();
  proxyOptions.Proxy = true;
  HttpTestServer proxy(proxyOptions);
  HttpTestServer origin(Serving("127.0.0.2"));
  const QByteArray proxyUrl = proxy.Url("").toUtf8();
  qputenv("http_proxy", proxyUrl);
  qputenv("HTTP_PROXY", proxyUrl);
  Transfer transfer;
  TransferRequest request = Get(origin.Url("/small.bin"));
  request.ProxyMode = c.mode;
  const auto got = Fetch(transfer, request);
  qunsetenv("http_proxy");
  qunsetenv("HTTP_PROXY");

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, Files::Get().Small());
  EXPECT_EQ(proxy.Log().size(), c.viaProxy ? 1 : 0);
  EXPECT_EQ(origin.Log().size(), c.viaProxy ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, TransferEnvironmentProxy,
    ::testing::Values(EnvironmentCase{"NoProxyGoesDirect", Platform::TransferProxyMode::None,
                                      false},
                      EnvironmentCase{"SystemSettings", Platform::TransferProxyMode::System, true}),
    [](const auto &info) { return info.param.name; });

TEST(Transfer, CookieReachesItsHostOnlyAlsoAfterARedirect) {
  ZydTest::Watchdog watchdog(20s);
  HttpTestServer hostA(Serving("127.0.0.1"));
  HttpTestServer hostB(Serving("127.0.0.2"));
  hostA.Redirect("/go", 302, hostB.Url("/small.bin").toUtf8());
  Transfer transfer;
  TransferRequest request = Get(hostA.Url("/go"));
  request.Cookies = "session=abc123; theme=dark";
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  ASSERT_EQ(hostA.Log().size(), 1);
  EXPECT_TRUE(hostA.Log()[0].Cookie.contains("session=abc123"));
  EXPECT_TRUE(hostA.Log()[0].Cookie.contains("theme=dark"));
  ASSERT_EQ(hostB.Log().size(), 1);
  EXPECT_FALSE(hostB.Log()[0].Head.toLower().contains("cookie"));
}

TEST(Transfer, HundredConcurrentTransfersAllCompleteWithTheirBytes) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer::Options options = Serving();
  options.RateLimit = 2 * 1024 * 1024;
  HttpTestServer server(options);
  constexpr int kCount = 100;
  std::vector<std::unique_ptr<Transfer>> transfers;
  std::vector<std::unique_ptr<TransferRecorder>> recorders;
  for (int i = 0; i < kCount; ++i) {
    transfers.push_back(std::make_unique<Transfer>());
    recorders.push_back(std::make_unique<TransferRecorder>(*transfers.back(), false));
    TransferRequest request = Get(server.Url("/small.bin"));
    request.RangeStart = i * 1000; // each asks for other bytes
    transfers.back()->Start(request);
  }
  const auto allDone = [&] {
    return std::all_of(recorders.begin(), recorders.end(),
                       [](const auto &r) { return r->Done > 0; });
  };
  ZydTest::SpinUntil(allDone, 50000);

  for (int i = 0; i < kCount; ++i) {
    EXPECT_TRUE(recorders[i]->Result.Ok()) << i << recorders[i]->Result.Text.toStdString();
    const QByteArray expected = Files::Get().Small().mid(i * 1000);
    EXPECT_EQ(recorders[i]->Sha256(),
              QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex())
        << i;
  }
}

TEST(Transfer, WorksOnAWorkerThreadWithALocalEventLoop) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server(Serving());
  QByteArray sha;
  bool ok = false;
  std::thread worker([&] {
    Transfer transfer;
    TransferRecorder got(transfer, false);
    transfer.Start(Get(server.Url("/big.bin")));
    got.Wait(25000);
    ok = got.Result.Ok() && got.Done == 1;
    sha = got.Sha256();
  });
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(sha, Files::Get().BigSha256());
}

using ZydTest::TlsFiles;

namespace {
// The test files served over TLS with the test authority's certificate.
HttpTestServer::Options ServingTls(const TlsFiles &tls) {
  HttpTestServer::Options options = Serving();
  options.TlsCertificate = tls.Certificate();
  options.TlsKey = tls.Key();
  return options;
}
} // namespace

TEST(Transfer, SelfSignedServerIsAcceptedOnlyWithItsAuthority) {
  ZydTest::Watchdog watchdog(30s);
  TlsFiles tls;
  ASSERT_TRUE(tls.Ok());
  const HttpTestServer::Options options = ServingTls(tls);
  HttpTestServer server(options);
  ASSERT_TRUE(server.Listening());
  Transfer transfer;
  const auto refused = Fetch(transfer, Get(server.Url("/small.bin")));
  EXPECT_EQ(refused->Result.Error, TransferError::Tls) << refused->Result.Text.toStdString();
  EXPECT_EQ(refused->Bytes, 0);

  TransferRequest trusting = Get(server.Url("/small.bin"));
  trusting.CaFile = tls.Certificate();
  const auto accepted = Fetch(transfer, trusting);
  EXPECT_TRUE(accepted->Result.Ok()) << accepted->Result.Text.toStdString();
  EXPECT_EQ(accepted->Body, Files::Get().Small());
}

TEST(Transfer, HttpsOnlyRefusesPlainHttpAndRedirectsToIt) {
  ZydTest::Watchdog watchdog(30s);
  TlsFiles tls;
  ASSERT_TRUE(tls.Ok());
  const HttpTestServer::Options options = ServingTls(tls);
  HttpTestServer secure(options);
  HttpTestServer plain(Serving("127.0.0.2"));
  secure.Redirect("/down", 302, plain.Url("/small.bin").toUtf8());
  Transfer transfer;
  for (const QString &url : {plain.Url("/small.bin"), secure.Url("/down")}) {
    TransferRequest request = Get(url);
    request.CaFile = tls.Certificate();
    request.HttpsOnly = true;
    const auto got = Fetch(transfer, request);
    EXPECT_EQ(got->Result.Error, TransferError::UnsupportedScheme) << url.toStdString();
    EXPECT_EQ(got->Bytes, 0);
  }
  EXPECT_TRUE(plain.Log().isEmpty());
  TransferRequest request = Get(secure.Url("/small.bin"));
  request.CaFile = tls.Certificate();
  request.HttpsOnly = true;
  EXPECT_EQ(Fetch(transfer, request)->Body, Files::Get().Small());
}

TEST(Transfer, TunnelledHttpsKeepsProxyCredentialsFromTheOrigin) {
  ZydTest::Watchdog watchdog(30s);
  TlsFiles tls;
  ASSERT_TRUE(tls.Ok());
  const HttpTestServer::Options originOptions = ServingTls(tls);
  HttpTestServer origin(originOptions);
  HttpTestServer::Options proxyOptions = Serving("127.0.0.3");
  proxyOptions.Proxy = true;
  HttpTestServer proxy(proxyOptions);
  Transfer transfer;
  TransferRequest request = Get(origin.Url("/small.bin"));
  request.CaFile = tls.Certificate();
  request.ProxyMode = Platform::TransferProxyMode::Given;
  request.Proxy = {"127.0.0.3", proxy.Port(), "proxyuser", "proxy-pass-2"};
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, Files::Get().Small());
  ASSERT_EQ(proxy.Log().size(), 1);
  EXPECT_EQ(proxy.Log()[0].Method, "CONNECT");
  EXPECT_EQ(proxy.Log()[0].ProxyAuthorization,
            "Basic " + QByteArray("proxyuser:proxy-pass-2").toBase64());
  ASSERT_EQ(origin.Log().size(), 1);
  const QByteArray head = origin.Log()[0].Head;
  EXPECT_FALSE(head.contains("proxyuser"));
  EXPECT_FALSE(head.contains("proxy-pass-2"));
  EXPECT_FALSE(head.toLower().contains("authorization"));
}

TEST(Transfer, UploadSendsTheFileAsTheBodyWithItsSize) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server;
  server.Handle("/up", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{201, {}, "ok"};
  });
  ZydTest::TempDir local;
  const QByteArray content = Files::Get().Small().left(300 * 1024);
  ZydTest::WriteAll(local.File("up.bin"), content);
  for (const QByteArray method : {"POST", "PUT"}) {
    SCOPED_TRACE(method.toStdString());
    server.ClearLog();
    Transfer transfer;
    TransferRequest request = Get(server.Url("/up"));
    request.Kind = TransferKind::Upload;
    request.UploadFile = local.File("up.bin");
    request.UploadMethod = method;
    qint64 sent = 0;
    transfer.OnSent = [&](qint64 soFar) { sent = soFar; };
    const auto got = Fetch(transfer, request);

    EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
    EXPECT_EQ(got->Header.Status, 201);
    EXPECT_EQ(got->Body, "ok");
    EXPECT_EQ(sent, content.size());
    ASSERT_EQ(server.Log().size(), 1);
    const ZydTest::HttpLogEntry entry = server.Log()[0];
    EXPECT_EQ(entry.Method, method);
    EXPECT_EQ(entry.Header("Content-Length"), QByteArray::number(content.size()));
    EXPECT_EQ(entry.Header("Expect"), QByteArray());
    EXPECT_EQ(entry.Body, content);
  }
}

// A bounded body: an answer that passes the bound fails TooLarge without reporting a byte
// past it, whether it announces its length (then at its header, before any block) or never
// ends; a body of exactly the bound arrives whole. The media type is read from the head.
TEST(Transfer, BodyPastItsBoundFailsTooLarge) {
  ZydTest::Watchdog watchdog(60s);
  constexpr qint64 kBound = 1024 * 1024;
  HttpTestServer server;
  const QByteArray block(64 * 1024, 'x');
  server.Handle("/endless", [&](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply{200, {{"Content-Type", "Text/HTML; charset=utf-8"}}, block};
    reply.Endless = true;
    return reply;
  });
  server.Handle("/over", [&](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, QByteArray(kBound + 1, 'o')};
  });
  server.Handle("/exact", [&](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {}, QByteArray(kBound, 'e')};
  });
  const struct {
    const char *Path;
    QStringList Events;
    TransferError Error;
    const char *Type;
  } cases[] = {
      {"/endless", {"header", "data", "done"}, TransferError::TooLarge, "text/html"},
      {"/over", {"header", "done"}, TransferError::TooLarge, "audio/mpeg"},
      {"/exact", {"header", "data", "end", "done"}, TransferError::None, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path);
    Transfer transfer;
    TransferRequest request = Get(server.Url(QString::fromLatin1(c.Path)));
    request.MaxBodyBytes = kBound;
    const auto got = Fetch(transfer, request);
    EXPECT_EQ(got->Events, c.Events);
    EXPECT_EQ(got->Result.Error, c.Error) << got->Result.Text.toStdString();
    EXPECT_LE(got->Bytes, kBound);
    EXPECT_EQ(got->Header.ContentType, QString::fromLatin1(c.Type));
    EXPECT_FALSE(transfer.Busy());
  }
  EXPECT_EQ(server.Log().size(), 3);
}

// A report that throws fails its own transfer with the fault named, tells the fault
// handler, and leaves the thread's engine working: the next request arrives whole.
namespace {
QStringList faults;
void RecordFault(const QString &text) {
  faults << text;
}
} // namespace

TEST(Transfer, AReportThatThrowsFailsItsTransferAndIsTold) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server(Serving());
  Platform::SetTransferFaultHandler(&RecordFault);
  const auto throwing = [] { throw std::bad_alloc(); };
  const struct {
    const char *Name;
    std::function<void(TransferRecorder &)> Arm;
    QStringList Events;
    const char *Doing;
  } cases[] = {
      {"Header",
       [&](TransferRecorder &r) { r.AfterHeader = throwing; },
       {"header", "done"},
       "receiving the header"},
      {"Data",
       [&](TransferRecorder &r) { r.AfterData = throwing; },
       {"header", "data", "done"},
       "receiving the body"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    faults.clear();
    Transfer transfer;
    TransferRecorder got(transfer, false);
    c.Arm(got);
    transfer.Start(Get(server.Url("/small.bin")));
    ASSERT_TRUE(got.Wait());
    EXPECT_EQ(got.Events, c.Events);
    EXPECT_EQ(got.Result.Error, TransferError::Fault);
    EXPECT_TRUE(got.Result.Text.contains(QLatin1String(c.Doing))) << got.Result.Text.toStdString();
    EXPECT_TRUE(got.Result.Text.contains(QLatin1String("std::bad_alloc")))
        << got.Result.Text.toStdString();
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].contains(server.Url("/small.bin"))) << faults[0].toStdString();
    EXPECT_TRUE(faults[0].contains(got.Result.Text)) << faults[0].toStdString();

    Transfer next;
    const auto again = Fetch(next, Get(server.Url("/small.bin")));
    EXPECT_TRUE(again->Result.Ok());
    EXPECT_EQ(again->Body, Files::Get().Small());
  }
  // A done report that throws is told; nothing else is left to fail.
  faults.clear();
  Transfer transfer;
  TransferRecorder got(transfer, false);
  transfer.OnDone = [&](const Platform::TransferResult &) { throwing(); };
  transfer.Start(Get(server.Url("/small.bin")));
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !faults.isEmpty(); }));
  EXPECT_TRUE(faults[0].contains(QLatin1String("reporting the end"))) << faults[0].toStdString();
  EXPECT_FALSE(transfer.Busy());
  Platform::SetTransferFaultHandler(nullptr);
}
