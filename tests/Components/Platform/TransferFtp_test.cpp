#include "Components/Platform/Transfer.h"
#include "support/FtpTestServer.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/TransferRecorder.h"
#include "support/Watchdog.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using Platform::Transfer;
using Platform::TransferError;
using Platform::TransferKind;
using Platform::TransferRequest;
using ZydTest::FtpTestServer;
using ZydTest::TransferRecorder;

namespace {

constexpr qint64 kSize = 3 * 1024 * 1024 + 17;

// One FTP server over a folder with a random file, for the whole test program.
class FtpFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new ZydTest::TempDir;
    content_ = new QByteArray(kSize, Qt::Uninitialized);
    for (char &byte : *content_)
      byte = char(QRandomGenerator::global()->generate());
    ZydTest::WriteAll(folder_->File("music/song.mp3"), *content_);
    server_ = new FtpTestServer(folder_->Path());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete content_;
    delete folder_;
  }
  void SetUp() override { ASSERT_TRUE(server_->Running()); }

  static TransferRequest Request(const QString &url) {
    TransferRequest request;
    request.Url = url;
    request.ConnectTimeoutMs = 5000;
    request.StallTimeoutMs = 10000;
    return request;
  }
  static std::unique_ptr<TransferRecorder> Fetch(Transfer &transfer,
                                                 const TransferRequest &request) {
    auto recorder = std::make_unique<TransferRecorder>(transfer);
    transfer.Start(request);
    recorder->Wait(20000);
    return recorder;
  }

  static ZydTest::TempDir *folder_;
  static QByteArray *content_;
  static FtpTestServer *server_;
};

ZydTest::TempDir *FtpFixture::folder_ = nullptr;
QByteArray *FtpFixture::content_ = nullptr;
FtpTestServer *FtpFixture::server_ = nullptr;

} // namespace

TEST_F(FtpFixture, NamedLoginRetrievesTheWholeFileInActiveMode) {
  ZydTest::Watchdog watchdog(30s);
  Transfer transfer;
  const auto got = Fetch(transfer, Request(server_->Url("/music/song.mp3", true)));

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Events, QStringList({"header", "data", "end", "done"}));
  EXPECT_EQ(got->Header.ContentLength, kSize);
  EXPECT_EQ(got->Body, *content_);
  const QString log = server_->Log();
  EXPECT_TRUE(log.contains(QStringLiteral("<- USER %1").arg(FtpTestServer::kUser)));
  EXPECT_TRUE(log.contains("<- PORT ")) << "a direct connection is active";
  EXPECT_TRUE(log.contains("<- TYPE I"));
}

TEST_F(FtpFixture, AnonymousLoginRetrieves) {
  ZydTest::Watchdog watchdog(30s);
  Transfer transfer;
  const auto got = Fetch(transfer, Request(server_->Url("/music/song.mp3")));

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, *content_);
  EXPECT_TRUE(server_->Log().contains("<- USER anonymous"));
}

TEST_F(FtpFixture, ResumeFromAnOffsetDeliversTheTail) {
  ZydTest::Watchdog watchdog(30s);
  Transfer transfer;
  TransferRequest request = Request(server_->Url("/music/song.mp3", true));
  request.RangeStart = 2'500'001;
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, content_->mid(2'500'001));
  EXPECT_TRUE(server_->Log().contains("<- REST 2500001"));
}

TEST_F(FtpFixture, SizeRequestReportsSizeAndFileTime) {
  ZydTest::Watchdog watchdog(30s);
  Transfer transfer;
  TransferRequest request = Request(server_->Url("/music/song.mp3", true));
  request.Kind = TransferKind::Size;
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Events, QStringList({"header", "end", "done"}));
  EXPECT_EQ(got->Header.ContentLength, kSize);
  const QDateTime written = QFileInfo(folder_->File("music/song.mp3")).lastModified().toUTC();
  EXPECT_LE(std::abs(got->Header.LastModified.secsTo(written)), 1);
  const QString log = server_->Log();
  EXPECT_TRUE(log.contains("<- SIZE "));
  EXPECT_TRUE(log.contains("<- MDTM "));
}

struct RefusalCase {
  const char *name;
  const char *url; // %1: the port
  TransferError error;
};

class FtpRefusals : public FtpFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FtpRefusals, EndWithTheirError) {
  ZydTest::Watchdog watchdog(30s);
  Transfer transfer;
  const auto got =
      Fetch(transfer, Request(QString::fromLatin1(GetParam().url).arg(server_->Port())));
  EXPECT_EQ(got->Result.Error, GetParam().error) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Bytes, 0);
  EXPECT_FALSE(got->Result.Text.contains("wrong-pass"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, FtpRefusals,
    ::testing::Values(
        RefusalCase{"MissingFile", "ftp://127.0.0.1:%1/music/none.mp3", TransferError::NotFound},
        RefusalCase{"WrongPassword", "ftp://zyd:wrong-pass@127.0.0.1:%1/music/song.mp3",
                    TransferError::Login}),
    [](const auto &info) { return info.param.name; });

TEST_F(FtpFixture, ThroughAProxyGoesTunnelledAndPassive) {
  ZydTest::Watchdog watchdog(30s);
  ZydTest::HttpTestServer::Options options;
  options.Address = "127.0.0.4";
  options.Proxy = true;
  ZydTest::HttpTestServer proxy(options);
  Transfer transfer;
  TransferRequest request = Request(server_->Url("/music/song.mp3", true));
  request.ProxyMode = Platform::TransferProxyMode::Given;
  request.Proxy = {"127.0.0.4", proxy.Port(), "proxyuser", "proxy-pass-3"};
  const int before = server_->Log().count("<- PASV") + server_->Log().count("<- EPSV");
  const auto got = Fetch(transfer, request);

  EXPECT_TRUE(got->Result.Ok()) << got->Result.Text.toStdString();
  EXPECT_EQ(got->Body, *content_);
  const auto log = proxy.Log();
  ASSERT_GE(log.size(), 2); // the control and the data connection
  for (const auto &entry : log) {
    EXPECT_EQ(entry.Method, "CONNECT");
    EXPECT_EQ(entry.ProxyAuthorization, "Basic " + QByteArray("proxyuser:proxy-pass-3").toBase64());
  }
  const QString ftpLog = server_->Log();
  EXPECT_GT(ftpLog.count("<- PASV") + ftpLog.count("<- EPSV"), before);
  EXPECT_FALSE(ftpLog.contains("proxy-pass-3"));
  EXPECT_FALSE(ftpLog.contains("proxyuser"));
}

TEST(TransferFtpUpload, StoresTheFileCreatingMissingFoldersInPassiveMode) {
  ZydTest::Watchdog watchdog(30s);
  ZydTest::TempDir served;
  FtpTestServer server(served.Path(), 0, true);
  ASSERT_TRUE(server.Running());
  ZydTest::TempDir local;
  const QByteArray content(200 * 1024 + 3, 'u');
  ZydTest::WriteAll(local.File("up.bin"), content);
  Transfer transfer;
  TransferRequest request;
  request.Url = server.Url("/new/folder/up.bin", true);
  request.Kind = TransferKind::Upload;
  request.UploadFile = local.File("up.bin");
  request.FtpCreateFolders = true;
  request.FtpPassive = true;
  qint64 sent = 0;
  TransferRecorder got(transfer);
  transfer.OnSent = [&](qint64 soFar) { sent = soFar; };
  transfer.Start(request);
  got.Wait(20000);

  EXPECT_TRUE(got.Result.Ok()) << got.Result.Text.toStdString();
  EXPECT_EQ(sent, content.size());
  EXPECT_EQ(ZydTest::ReadAll(served.File("new/folder/up.bin")), content);
  const QString log = server.Log();
  EXPECT_TRUE(log.contains("<- MKD new")) << log.toStdString();
  EXPECT_TRUE(log.contains("<- EPSV") || log.contains("<- PASV")) << "passive when asked";
  EXPECT_FALSE(log.contains("<- PORT "));
}
