// The scanner fetching its page over HTTP and through a web copy, from the loopback server.

#include "Components/EasySystem/Core/Text/UltraGBK.h"
#include "online/ScanRecorder.h"
#include "online/web/UltraWebPage.h"
#include "online/web/UltraWebScanData.h"
#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZydTest::HttpFault;
using ZydTest::HttpReply;
using ZydTest::HttpTestServer;
using ZydTest::ScanRecorder;

namespace {

// One result row: a title and an artist.
constexpr char kRowRules[] = R"([Rules]
FieldCount=2
ItemTitle0=0,Song
ItemTitle1=0,Artist
[ScanItem_Song]
Title=Song
ScanFrom=<td class=song>
ScanTo=</td>
[ScanItem_Artist]
Title=Artist
ScanFrom=<td class=artist>
ScanTo=</td>
)";

const QString kSong = QStringLiteral("月亮代表我的心");
const QString kArtist = QStringLiteral("邓丽君");

QString RowPage(const QString &head) {
  return QStringLiteral("<html><head>%1</head><body><table><tr><td class=song>%2</td>"
                        "<td class=artist>%3</td></tr></table></body></html>")
      .arg(head, kSong, kArtist);
}

const QStringList kRowLog{"data:Song=" + kSong, "data:Artist=" + kArtist, "complete"};

struct CharsetCase {
  const char *Name;
  QByteArray ContentType;
  QString Head;
  bool Gbk; // the page's bytes are GBK, else UTF-8
};

const CharsetCase kCharsetCases[] = {
    {"GbkDeclaredInTheHeader", "text/html; charset=GBK", {}, true},
    {"Utf8DeclaredByMeta", "text/html", "<meta charset=\"utf-8\">", false},
    {"GbkUndeclared", "text/html", {}, true},
};

class UltraWebScanFetchCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(UltraWebScanFetchCharset, ScrapedFieldsEqualThePagesText) {
  ZydTest::Watchdog watchdog(30s);
  const CharsetCase &c = GetParam();
  HttpTestServer server;
  const QString page = RowPage(c.Head);
  const QByteArray body = c.Gbk ? UltraToGBK(page) : page.toUtf8();
  server.Handle("/list", [&](const ZydTest::HttpLogEntry &) {
    return HttpReply{200, {{"Content-Type", c.ContentType}}, body};
  });
  TUltraWebScanData scan;
  ScanRecorder got(scan);
  ASSERT_TRUE(got.LoadRules(kRowRules));
  scan.SetURL(server.Url("/list"));
  scan.Start();
  ASSERT_TRUE(got.WaitForEnd());
  EXPECT_EQ(got.Log, kRowLog);
}

INSTANTIATE_TEST_SUITE_P(Pages, UltraWebScanFetchCharset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto &info) { return std::string(info.param.Name); });

HttpTestServer::Options Slow() {
  HttpTestServer::Options options;
  options.LatencyMs = 200;
  return options;
}

// Points the system's temporary folder at a folder of the test's own for its lifetime.
class PrivateTempFolder {
public:
  PrivateTempFolder() : old_(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir_.Path().toUtf8()); }
  ~PrivateTempFolder() { qputenv("TMPDIR", old_); }
  QStringList Files() const { return QDir(dir_.Path()).entryList(QDir::Files | QDir::Hidden); }

private:
  ZydTest::TempDir dir_;
  QByteArray old_;
};

TEST(UltraWebScanFetch, WebCopyLeavesNoTemporaryFile) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server;
  server.Handle("/list", [](const ZydTest::HttpLogEntry &) {
    return HttpReply{200, {{"Content-Type", "text/html"}}, UltraToGBK(RowPage({}))};
  });
  const struct {
    QString Path;
    QStringList Expected;
  } cases[] = {{"/list", kRowLog}, {"/missing", {"error:Cannot get html content of url!"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    PrivateTempFolder temp;
    TUltraWebScanData scan;
    ScanRecorder got(scan);
    ASSERT_TRUE(got.LoadRules(kRowRules));
    scan.GetMethod = ugmWebCopy;
    scan.SetURL(server.Url(c.Path));
    scan.Start();
    ASSERT_TRUE(got.WaitForEnd());
    EXPECT_EQ(got.Log, c.Expected);
    EXPECT_EQ(temp.Files(), QStringList());
  }
}

TEST(UltraWebScanFetch, StalledPageTimesOut) {
  ZydTest::Watchdog watchdog(30s);
  for (const TWebScanGetMethod method : {ugmHttp, ugmWebCopy}) {
    SCOPED_TRACE(EnumName(TWebScanGetMethodNames, method).toStdString());
    HttpTestServer server;
    server.Handle("/list", [](const ZydTest::HttpLogEntry &) { return HttpReply{200, {}, "x"}; });
    server.SetFault("/list", HttpFault::StallAfterHeader);
    TUltraWebScanData scan;
    ScanRecorder got(scan);
    ASSERT_TRUE(got.LoadRules(kRowRules));
    scan.GetMethod = method;
    scan.VisitHtmlOutTimer()->setInterval(300);
    scan.SetURL(server.Url("/list"));
    scan.Start();
    ASSERT_TRUE(got.WaitForEnd());
    ScanRecorder::Settle(100);
    EXPECT_EQ(got.Log, QStringList({"error:Cannot get html content of url!"}));
  }
}

// Stop over HTTP ends the fetch and says so; a web copy goes on, and its page, arriving after
// Stop, posts the completion first and is then scanned (its fields are sent, so both
// completions arrive after them).
TEST(UltraWebScanFetch, StopDuringAFetch) {
  ZydTest::Watchdog watchdog(30s);
  HttpTestServer server(Slow());
  server.Handle("/list", [](const ZydTest::HttpLogEntry &) {
    return HttpReply{200, {}, RowPage({}).toUtf8()};
  });
  const struct {
    TWebScanGetMethod Method;
    QStringList Expected;
  } cases[] = {
      {ugmHttp, {"error:Scan Stoped!"}},
      {ugmWebCopy, {"data:Song=" + kSong, "data:Artist=" + kArtist, "complete", "complete"}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(EnumName(TWebScanGetMethodNames, c.Method).toStdString());
    PrivateTempFolder temp;
    server.ClearLog();
    TUltraWebScanData scan;
    ScanRecorder got(scan);
    ASSERT_TRUE(got.LoadRules(kRowRules));
    scan.GetMethod = c.Method;
    scan.SetURL(server.Url("/list"));
    scan.Start();
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !server.Log().isEmpty(); }));
    scan.Stop();
    ZydTest::SpinUntil([&] { return got.Log.size() >= c.Expected.size(); });
    ScanRecorder::Settle(500); // an answer that should not come would have come by now
    EXPECT_EQ(got.Log, c.Expected);
    EXPECT_EQ(temp.Files(), QStringList());
  }
}

// An answer that never ends, whether a page (text/html without a length) or a stream at a
// page's address, fails the fetch the way a time-out does, over HTTP and through a web copy:
// the page stops at its bound, the stream at its header, and what they sent stays bounded
// (the kernel's socket buffers aside), where they once ran until the 30 s time-out.
TEST(UltraWebScanFetch, AnAnswerThatNeverEndsFailsAtItsBound) {
  ZydTest::Watchdog watchdog(120s);
  HttpTestServer server;
  const auto endless = [](const QByteArray &type) {
    return [type](const ZydTest::HttpLogEntry &) {
      HttpReply reply{200, {{"Content-Type", type}}, QByteArray(64 * 1024, 'p')};
      reply.Endless = true;
      return reply;
    };
  };
  server.Handle("/page", endless("text/html"));
  server.Handle("/nolen/1/listen", endless("audio/mpeg"));
  for (const TWebScanGetMethod method : {ugmHttp, ugmWebCopy})
    for (const char *path : {"/page", "/nolen/1/listen"}) {
      SCOPED_TRACE(EnumName(TWebScanGetMethodNames, method).toStdString() + path);
      PrivateTempFolder temp;
      const qint64 sentBefore = server.BodyBytesSent();
      TUltraWebScanData scan;
      ScanRecorder got(scan);
      ASSERT_TRUE(got.LoadRules(kRowRules));
      scan.GetMethod = method;
      scan.SetURL(server.Url(QString::fromLatin1(path)));
      scan.Start();
      ASSERT_TRUE(got.WaitForEnd(25000));
      EXPECT_EQ(got.Log, QStringList({"error:Cannot get html content of url!"}));
      EXPECT_EQ(temp.Files(), QStringList());
      EXPECT_LT(server.BodyBytesSent() - sentBefore, 4 * kMaxWebPageBytes);
    }
}

} // namespace
