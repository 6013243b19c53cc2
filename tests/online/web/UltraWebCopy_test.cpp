/*
 * Tests TUltraWebCopy against loopback HTTP and FTP test servers and the local file system. Each
 * test adds items to the copy's Items, calls Execute, waits on the main thread until
 * CopyCompleted, then checks the recorded events, the items' flags and the files written.
 * CopyRecorder hooks the copy's OnCopyDone and OnConnectError and the global debug trace handler,
 * turning trace lines into short event strings under a mutex, since the reports arrive on the
 * copy's worker. WebCopyFixture writes a random file to a served folder and sends downloads into a
 * "sub" folder of a separate target folder.
 */
#include "Components/EasySystem/Core/Settings/UltraWebProxy.h"
#include "online/web/UltraWebCopy.h"
#include "support/EventLoop.h"
#include "support/FtpTestServer.h"
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;
using ZydTest::FtpTestServer;
using ZydTest::HttpFault;
using ZydTest::HttpTestServer;
using ZydTest::RandomBytes;

namespace {

// Records what a copy reports, in order, from its worker: the reasons of failed items and
// the addresses not reached, as its trace notes them ("error:<code>:<text>",
// "notfound:<url>"), and its events ("connecterror", "copydone").
class CopyRecorder {
public:
  // Assigning the callbacks replaces any set before, so the recorder built last on a copy receives
  // its events.
  explicit CopyRecorder(TUltraWebCopy &copy) : copy_(copy) {
    copy.OnCopyDone = [this](TUltraWebCopy *) { Note(QStringLiteral("copydone")); };
    copy.OnConnectError = [this](TUltraWebCopy *) { Note(QStringLiteral("connecterror")); };
    // The previous handler is kept and restored on destruction. Lines of other shapes are dropped.
    // Example: "TUltraWebCopy: error 404: Returned http error code 404" becomes
    // "error:404:Returned http error code 404".
    previous_ = SetDebugTraceHandler([this](const QString &line) {
      // Static, so the pattern is compiled once and shared by every recorder; the code may be
      // negative.
      static const QRegularExpression error(QStringLiteral("^TUltraWebCopy: error (-?\\d+): "));
      static const QString notFound = QStringLiteral("TUltraWebCopy: not found: ");
      if (const QRegularExpressionMatch m = error.match(line); m.hasMatch())
        Note("error:" + m.captured(1) + ":" + line.mid(m.capturedLength()));
      else if (line.startsWith(notFound))
        Note("notfound:" + line.mid(notFound.size()));
    });
  }
  // Restores the handler saved at construction, so nested recorders must end in reverse order of
  // creation, as scoped variables do.
  ~CopyRecorder() { SetDebugTraceHandler(std::move(previous_)); }

  // Returns a copy taken under the lock, since Note may append from the worker meanwhile.
  QStringList Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // True once any event was noted on the application's main thread; the tests expect false.
  bool OnMainThread() const { return onMain_; }

  // Runs the event loop until the run has completed.
  bool WaitForEnd(int timeoutMs = 20000) {
    // Callers assert the result, so a run that never completes fails the test.
    return ZydTest::SpinUntil([this] { return copy_.CopyCompleted(); }, timeoutMs);
  }

private:
  void Note(const QString &event) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
      onMain_ = true;
    std::lock_guard lock(mutex_);
    events_ << event;
  }

  TUltraWebCopy &copy_;
  TUltraTraceHandler previous_;
  mutable std::mutex mutex_;
  // onMain_ is atomic because the worker writes it while the main thread reads it.
  QStringList events_; // guarded by mutex_
  std::atomic<bool> onMain_{false};
};

// A served folder with a random file, a target folder, a copy and its recorder.
class WebCopyFixture : public ::testing::Test {
protected:
  // 2 MiB plus 5 bytes: well past the 300 KiB fault points, and not a multiple of 1024.
  static constexpr qint64 kSize = 2 * 1024 * 1024 + 5;

  void SetUp() override {
    // Fresh random content per test, so a stale file from elsewhere cannot match.
    content_ = RandomBytes(kSize);
    ASSERT_TRUE(ZydTest::WriteAll(served_.File("a.bin"), content_));
  }

  HttpTestServer::Options Serving(qint64 rateLimit = 0) const {
    HttpTestServer::Options options;
    options.Root = served_.Path();
    options.RateLimit = rateLimit;
    return options;
  }

  // The "sub" folder does not exist beforehand, so a successful download also creates it. An empty
  // name lets the copy take the name from the URL, as Target("a.bin") relies on.
  TUltraWebCopyItem *AddHttp(const QString &url, const QString &name = {}) {
    TUltraWebCopyItem *item = copy_.Items->AddItem();
    item->URL = url;
    item->TargetDir = target_.File("sub");
    item->TargetFilename = name;
    return item;
  }
  QString Target(const QString &name) const { return target_.File("sub/" + name); }
  // Until the download has written bytes of the target file (its server stalls meanwhile).
  bool WaitForBytesOf(const QString &name) {
    // Any bytes on disk mean the download started. With a stall fault the server stops mid-file,
    // so the file stays partial until the run ends.
    return ZydTest::SpinUntil([&] { return QFileInfo(Target(name)).size() > 0; });
  }

  ZydTest::TempDir served_;
  ZydTest::TempDir target_;
  QByteArray content_;
  TUltraWebCopy copy_;
  // Declared after copy_, so the copy exists when the recorder binds to it and outlives the
  // recorder.
  CopyRecorder got_{copy_};
};

// Execute returns before the download ends; WaitForEnd drives the event loop until CopyCompleted.
TEST_F(WebCopyFixture, DownloadsIntoAFileReportingOnTheWorker) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server(Serving());
  TUltraWebCopyItem *item = AddHttp(server.Url("/a.bin"));
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"copydone"}));
  EXPECT_FALSE(got_.OnMainThread());
  EXPECT_TRUE(item->Success);
  EXPECT_EQ(ZydTest::ReadAll(Target("a.bin")), content_);
}

// Three items in order: a 404, a closed loopback port and a good file. The events show each
// failure reported in item order and the good item still copied after them.
TEST_F(WebCopyFixture, FailuresEndTheirItemAndTheRunGoesOn) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server(Serving());
  AddHttp(server.Url("/missing.bin"));
  const QString unreachable = QStringLiteral("http://127.0.0.1:1/x.bin");
  AddHttp(unreachable);
  TUltraWebCopyItem *good = AddHttp(server.Url("/a.bin"));
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"error:404:Returned http error code 404",
                                        "notfound:" + unreachable, "copydone"}));
  EXPECT_FALSE(copy_.Items->Item(0)->Success);
  // A 404 leaves no target file behind.
  EXPECT_FALSE(QFile::exists(Target("missing.bin")));
  EXPECT_FALSE(copy_.Items->Item(1)->Success);
  EXPECT_TRUE(good->Success);
}

// The stall after 300 KiB keeps the first run busy, so the second Execute finds a run in progress.
TEST_F(WebCopyFixture, ExecuteDuringARunCancelsAndWaitsForIt) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server(Serving());
  server.SetFault("/a.bin", HttpFault::StallAfterBytes, 300 * 1024);
  TUltraWebCopyItem *item = AddHttp(server.Url("/a.bin"));
  copy_.Execute();
  ASSERT_TRUE(WaitForBytesOf("a.bin"));
  // Cleared so the second run gets the whole file.
  server.SetFault("/a.bin", HttpFault::None);
  copy_.Execute(); // cancels the first run and waits for it, then copies again
  ASSERT_TRUE(got_.WaitForEnd());

  // The first run ended before the second began.
  EXPECT_EQ(got_.Events(), QStringList({"copydone", "copydone"}));
  // One request per run: the second run fetched the file again from the start.
  EXPECT_EQ(server.Log().size(), 2);
  EXPECT_TRUE(item->Success);
  EXPECT_EQ(ZydTest::ReadAll(Target("a.bin")), content_);
}

// Both passes share the fixture. Each builds its own recorder, so events are counted per pass, and
// clears Items so only one item runs.
TEST_F(WebCopyFixture, CancelledAndBrokenOffFileDownloadsLeaveNoFile) {
  ZydTest::Watchdog watchdog(60s);
  HttpTestServer server(Serving());
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "broken off");
    // In the cancel pass the server stalls so Cancel can interrupt it; in the broken-off pass the
    // server drops the connection after 300 KiB.
    server.SetFault("/a.bin", cancel ? HttpFault::StallAfterBytes : HttpFault::DropAfterBytes,
                    300 * 1024);
    CopyRecorder got(copy_);
    copy_.Items->Clear();
    TUltraWebCopyItem *item = AddHttp(server.Url("/a.bin"));
    copy_.Execute();
    if (cancel) {
      ASSERT_TRUE(WaitForBytesOf("a.bin"));
      copy_.Cancel();
    }
    ASSERT_TRUE(got.WaitForEnd());
    EXPECT_FALSE(item->Success);
    // The partial file is removed in both passes.
    EXPECT_FALSE(QFile::exists(Target("a.bin")));
    EXPECT_EQ(got.Events(), QStringList({"copydone"}));
  }
}

// A stream download that fails midway (cancelled or broken off: the same end) keeps what
// was read, in place of the stream's old bytes.
TEST_F(WebCopyFixture, StreamDownloadThatEndsEarlyKeepsWhatWasRead) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server(Serving());
  constexpr qint64 kSent = 300 * 1024;
  server.SetFault("/a.bin", HttpFault::DropAfterBytes, kSent);
  TUltraWebCopyItem *item = AddHttp(server.Url("/a.bin"));
  // A TargetStream sends the download into memory instead of a file; "old bytes" shows the
  // contents are replaced, not appended to.
  item->TargetStream = std::make_shared<QByteArray>("old bytes");
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());
  EXPECT_FALSE(item->Success);
  // left(kSent) is exactly what the server sent before dropping.
  EXPECT_EQ(*item->TargetStream, content_.left(kSent));
}

TEST_F(WebCopyFixture, NewerOnlyCopiesOnlyWhatTheServerHasNewer) {
  ZydTest::Watchdog watchdog(30s);
  const QDateTime served(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
  {
    // Scoped so the file is closed before the server starts.
    QFile file(served_.File("a.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(served, QFileDevice::FileModificationTime));
  }
  HttpTestServer server(Serving());
  TUltraWebCopyItem *same = AddHttp(server.Url("/a.bin"), "same.bin");
  same->CopyNewerOnly = true;
  // Same instant as served, expressed in local time, so the date comparison must go by instant.
  same->FileDate = served.toLocalTime();
  TUltraWebCopyItem *older = AddHttp(server.Url("/a.bin"), "older.bin");
  older->CopyNewerOnly = true;
  // One hour older than the served file, so this item must be copied.
  older->FileDate = served.addSecs(-3600);
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"copydone"}));
  EXPECT_TRUE(same->NotNewer);
  EXPECT_FALSE(same->Success);
  // RemoteFileDate is filled even for the skipped item, and equals the served modification time.
  EXPECT_EQ(same->RemoteFileDate, served);
  EXPECT_FALSE(QFile::exists(Target("same.bin")));
  EXPECT_FALSE(older->NotNewer);
  EXPECT_TRUE(older->Success);
  EXPECT_EQ(ZydTest::ReadAll(Target("older.bin")), content_);
}

TEST_F(WebCopyFixture, ProxyCredentialsGoToTheProxyAlone) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer origin(Serving());
  HttpTestServer::Options proxyOptions = Serving();
  proxyOptions.Proxy = true;
  HttpTestServer proxy(proxyOptions);
  TUltraWebProxy settings;
  settings.ProxyUsed = true;
  settings.ProxyAddress = QStringLiteral("127.0.0.1");
  settings.ProxyPort = proxy.Port();
  settings.ProxyUserName = QStringLiteral("webuser");
  settings.ProxyPassword = QStringLiteral("web-secret-1");
  // The global proxy holds a pointer to the local settings object; it is reset before the
  // assertion so a failed wait cannot leave a dangling setting.
  SetGlobalWebProxy(&settings);
  TUltraWebCopyItem *item = AddHttp(origin.Url("/a.bin"));
  copy_.Execute();
  const bool ended = got_.WaitForEnd();
  SetGlobalWebProxy(nullptr);
  ASSERT_TRUE(ended);

  EXPECT_TRUE(item->Success);
  EXPECT_EQ(copy_.Proxy, QStringLiteral("127.0.0.1:%1").arg(proxy.Port()));
  ASSERT_EQ(proxy.Log().size(), 1);
  const ZydTest::HttpLogEntry request = proxy.Log()[0];
  // Basic proxy credentials are the base64 of "user:password".
  EXPECT_EQ(request.ProxyAuthorization, "Basic " + QByteArray("webuser:web-secret-1").toBase64());
  // The request line carries the full origin URL, as requests to a proxy do.
  EXPECT_EQ(request.Target, origin.Url("/a.bin").toUtf8()) << "no login in the URL";
  EXPECT_FALSE(request.Head.contains("web-secret-1"));
  EXPECT_EQ(request.Header("Authorization"), QByteArray());
  // The origin got no request: the proxy answered from the same served root.
  EXPECT_TRUE(origin.Log().isEmpty());
}

TEST_F(WebCopyFixture, TargetNameThatWouldLeaveTheFolderFails) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server(Serving());
  // ".." as the file name points above the "sub" folder, and the copy must refuse it.
  TUltraWebCopyItem *item = AddHttp(server.Url("/a.bin"), QStringLiteral(".."));
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());
  EXPECT_EQ(got_.Events(),
            QStringList({"error:3:不能创建文件" + target_.File("sub/.."), "copydone"}));
  EXPECT_FALSE(item->Success);
  // Nothing was created in the target folder's root.
  EXPECT_EQ(QDir(target_.Path()).entryList(QDir::Files), QStringList());
}

TEST_F(WebCopyFixture, DownloadIntoAFileWithoutAFolderEndsTheWholeRun) {
  ZydTest::Watchdog watchdog(30s);
  ZydTest::TraceRecorder trace;
  HttpTestServer server(Serving());
  // The first item loses its folder. The run then ends with no copy-done report, and the trace
  // records the folder error.
  AddHttp(server.Url("/a.bin"))->TargetDir.clear();
  AddHttp(server.Url("/a.bin"));
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());
  EXPECT_EQ(got_.Events(), QStringList()) << "no copy-done report";
  // Relative path: checks that nothing landed in the current working directory.
  EXPECT_FALSE(QFile::exists(QStringLiteral("a.bin")));
  EXPECT_TRUE(trace.Saw(QStringLiteral("不能创建目录！")));
}

TEST_F(WebCopyFixture, FtpDownloadRoundTripInPassiveMode) {
  ZydTest::Watchdog watchdog(30s);
  FtpTestServer ftp(served_.Path());
  ASSERT_TRUE(ftp.Running());
  copy_.FTPPassive = true;
  TUltraWebCopyItem *item = copy_.Items->AddItem();
  item->Protocol = wpFtp;
  item->FTPHost = QStringLiteral("127.0.0.1");
  item->FTPPort = ftp.Port();
  item->FTPUserID = QLatin1String(FtpTestServer::kUser);
  item->FTPPassword = QLatin1String(FtpTestServer::kPassword);
  // For FTP the URL is a path under the server's root, and the host and port come from the item.
  item->URL = QStringLiteral("a.bin");
  item->TargetDir = target_.Path();
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"copydone"}));
  EXPECT_TRUE(item->Success);
  EXPECT_EQ(ZydTest::ReadAll(target_.File("a.bin")), content_);
  const QString log = ftp.Log();
  EXPECT_TRUE(log.contains(QStringLiteral("<- USER %1").arg(FtpTestServer::kUser)));
  // Passive mode shows as EPSV or PASV in the server's command log.
  EXPECT_TRUE(log.contains("<- EPSV") || log.contains("<- PASV")) << log.toStdString();
}

TEST_F(WebCopyFixture, FtpUploadRoundTrip) {
  ZydTest::Watchdog watchdog(30s);
  ZydTest::TempDir remote;
  FtpTestServer ftp(remote.Path(), 0, true);
  ASSERT_TRUE(ftp.Running());
  TUltraWebCopyItem *item = copy_.Items->AddItem();
  item->Protocol = wpFtpUpload;
  item->FTPHost = QStringLiteral("127.0.0.1");
  item->FTPPort = ftp.Port();
  item->FTPUserID = QLatin1String(FtpTestServer::kUser);
  item->FTPPassword = QLatin1String(FtpTestServer::kPassword);
  // For an upload the URL is the local source file and TargetDir the remote folder, so the file
  // arrives at inbox/a.bin.
  item->URL = served_.File("a.bin");
  item->TargetDir = QStringLiteral("inbox");
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"copydone"}));
  EXPECT_TRUE(item->Success);
  EXPECT_EQ(ZydTest::ReadAll(remote.File("inbox/a.bin")), content_);
}

TEST_F(WebCopyFixture, HttpUploadRoundTrip) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server;
  // Answers /put with a default reply, so both uploads succeed and are logged.
  server.Handle("/put", [](const ZydTest::HttpLogEntry &) { return ZydTest::HttpReply{}; });
  for (const TUltraWebCopyHTTPCommand command : {hcPost, hcPut}) {
    TUltraWebCopyItem *item = copy_.Items->AddItem();
    item->Protocol = wpHttpUpload;
    item->HTTPCommand = command;
    item->URL = server.Url("/put");
    // For HTTP upload the source is TargetDir plus TargetFilename, here the served file.
    item->TargetDir = served_.Path();
    item->TargetFilename = QStringLiteral("a.bin");
  }
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"copydone"}));
  ASSERT_EQ(server.Log().size(), 2);
  // The log keeps item order: POST first, then PUT, each carrying the whole file.
  EXPECT_EQ(server.Log()[0].Method, "POST");
  EXPECT_EQ(server.Log()[1].Method, "PUT");
  for (const ZydTest::HttpLogEntry &request : server.Log())
    EXPECT_TRUE(request.Body == content_);
  EXPECT_TRUE(copy_.Items->Item(0)->Success);
  EXPECT_TRUE(copy_.Items->Item(1)->Success);
}

TEST_F(WebCopyFixture, FileCopyRoundTripAndNoNetworkShares) {
  ZydTest::Watchdog watchdog(30s);
  TUltraWebCopyItem *item = copy_.Items->AddItem();
  item->Protocol = wpFile;
  item->URL = served_.File("a.bin");
  item->TargetDir = target_.Path();
  TUltraWebCopyItem *share = copy_.Items->AddItem();
  share->Protocol = wpFile;
  // A file item with a host set is refused with a connect error instead of being copied.
  share->FTPHost = QStringLiteral("fileserver");
  share->URL = QStringLiteral("music/a.bin");
  share->TargetDir = target_.Path();
  copy_.Execute();
  ASSERT_TRUE(got_.WaitForEnd());

  EXPECT_EQ(got_.Events(), QStringList({"connecterror", "copydone"}));
  EXPECT_TRUE(item->Success);
  EXPECT_EQ(ZydTest::ReadAll(target_.File("a.bin")), content_);
  EXPECT_FALSE(share->Success);
}

} // namespace
