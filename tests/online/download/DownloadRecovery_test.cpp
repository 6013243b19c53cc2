// The download engine across crashes and a full disk: the zyd_download_driver program runs
// one job in a folder of its own; it is killed, or its writes fail, and started again on
// the same job list.
#include "online/OnlineClasses.h"
#include "online/download/UltraDownloadResumeRecord.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace std::chrono_literals;
using ZydTest::HttpTestServer;
using ZydTest::TempDir;

namespace {

QByteArray Sha256(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file served by four rate-limited mirrors on 127.0.0.1 to 127.0.0.4.
struct TSource {
  TSource(qint64 size, qint64 rateLimit) {
    Content.resize(size);
    std::mt19937_64 random(size);
    for (char &byte : Content)
      byte = char(random());
    ZydTest::WriteAll(Served.File("big.bin"), Content);
    Serve(rateLimit);
  }

  // The mirrors serve at RateLimit from now on, on the addresses and ports they had.
  void Serve(qint64 rateLimit) {
    std::vector<quint16> ports;
    for (const auto &server : Servers)
      ports.push_back(server->Port());
    Servers.clear();
    for (int i = 0; i < 4; ++i) {
      HttpTestServer::Options options;
      options.Address = QStringLiteral("127.0.0.%1").arg(i + 1);
      options.Port = ports.empty() ? 0 : ports[size_t(i)];
      options.Root = Served.Path();
      options.RateLimit = rateLimit;
      Servers.push_back(std::make_unique<HttpTestServer>(options));
    }
  }

  QStringList Arguments(const QString &folder, int mirrors) const {
    QStringList args{QStringLiteral("--folder"), folder, QStringLiteral("--name"),
                     QStringLiteral("big.bin")};
    for (int i = 0; i < mirrors; ++i)
      args << QStringLiteral("--url") << Servers[size_t(i)]->Url(QStringLiteral("/big.bin"));
    return args;
  }

  TempDir Served;
  QByteArray Content;
  std::vector<std::unique_ptr<HttpTestServer>> Servers;
};

// Starts the driver and waits for its first line ("started N" or "unreadable: ...").
QString StartDriver(QProcess &driver, const QStringList &args) {
  driver.setProgram(QStringLiteral(ZYD_DOWNLOAD_DRIVER));
  driver.setArguments(args);
  driver.start();
  if (!driver.waitForStarted(30000) || !driver.waitForReadyRead(60000))
    return QString();
  return QString::fromUtf8(driver.readLine()).trimmed();
}

// Runs the driver to its end: its exit code and last line.
std::pair<int, QString> RunDriver(const QStringList &args) {
  QProcess driver;
  const QString first = StartDriver(driver, args);
  EXPECT_TRUE(driver.waitForFinished(180000));
  const QStringList lines =
      (first + u'\n' + QString::fromUtf8(driver.readAllStandardOutput())).trimmed().split(u'\n');
  return {driver.exitCode(), lines.last().trimmed()};
}

// Files a load found damaged and kept aside. (A save the kill cut short leaves its
// temporary file, which the next save of that file removes.)
QStringList Damaged(const QString &folder) {
  return QDir(folder).entryList({QStringLiteral("*.damaged*")}, QDir::Files);
}

// The bytes the job's resume record in Folder counts; -1 without a readable record.
qint64 RecordedBytes(const QString &folder) {
  TUltraStream stream;
  if (!stream.OpenForRead(QDir(folder).filePath(QStringLiteral("big.bin.cfg"))))
    return -1;
  TUltraDownloadResumeRecord record;
  TUltraMultiDownloadUrlItem mirrors;
  TUltraDownSliceItem slices;
  if (!record.Read(stream, mirrors, slices) || stream.Damaged())
    return -1;
  qint64 done = 0;
  for (int i = 0; i < slices.Count(); ++i)
    done += slices.GetItem(i)->Downloaded;
  return done;
}

// Reads the driver's lines until one "progress N" with N at least Least; N, or -1 when the
// driver ended first.
qint64 WaitForProgress(QProcess &driver, qint64 least) {
  for (;;) {
    while (!driver.canReadLine())
      if (!driver.waitForReadyRead(60000))
        return -1;
    const QString line = QString::fromUtf8(driver.readLine()).trimmed();
    if (line.startsWith(u"progress ") && line.mid(9).toLongLong() >= least)
      return line.mid(9).toLongLong();
  }
}

} // namespace

// The job saves its resume record on its own while it runs (on the program's clock, which
// the driver lets the test move): killed after the clock passed the save interval, the job
// loses no more than the bytes that came since. The first request after the restart starts
// between what the job had counted when the interval ended and the bytes on disk.
TEST(DownloadRecovery, AKilledJobResumesFromTheRecordOfItsLastInterval) {
  ZydTest::Watchdog watchdog(200s);
  RegisterOnlineClasses();
  const qint64 size = 16 * 1000 * 1000;
  // Slow enough that the job cannot end before its record reaches the disk, however long a
  // busy machine takes over that sync: about 64 s for the whole file.
  TSource source(size, 250 * 1000);
  TempDir folder;
  QProcess driver;
  ASSERT_EQ(StartDriver(driver, source.Arguments(folder.Path(), 1) << QStringLiteral("--manual-clock")),
            "started 0");
  const qint64 counted = WaitForProgress(driver, 500 * 1000);
  ASSERT_GT(counted, 0);
  driver.write(QByteArrayLiteral("advance ") +
               QByteArray::number(TUltraMultiDownloadItem::RecordIntervalMs) + '\n');
  // A record of the running job (the finish's record would count the whole file).
  ASSERT_TRUE(ZydTest::SpinUntil(
      [&] {
        const qint64 recorded = RecordedBytes(folder.Path());
        return recorded >= counted && recorded < size;
      },
      60000))
      << "the record counts " << RecordedBytes(folder.Path());
  driver.kill();
  ASSERT_TRUE(driver.waitForFinished(30000));
  ASSERT_TRUE(QFile::exists(folder.File("big.bin.down")));
  const qint64 onDisk = QFileInfo(folder.File("big.bin.down")).size();
  const qint64 recorded = RecordedBytes(folder.Path());
  EXPECT_LE(recorded, onDisk);

  // The rest comes at full speed from the same address.
  source.Serve(0);
  for (const auto &server : source.Servers)
    ASSERT_TRUE(server->Listening());
  const auto [code, last] = RunDriver(source.Arguments(folder.Path(), 1));
  EXPECT_EQ(code, 0) << last.toStdString();
  QList<QByteArray> ranges;
  for (const ZydTest::HttpLogEntry &entry : source.Servers[0]->Log())
    if (entry.Method == "GET")
      ranges << entry.Range;
  ASSERT_FALSE(ranges.isEmpty());
  ASSERT_TRUE(ranges.first().startsWith("bytes=")) << ranges.first().toStdString();
  const qint64 first = ranges.first().mid(6, ranges.first().indexOf('-') - 6).toLongLong();
  EXPECT_GE(first, counted);
  EXPECT_LE(first, onDisk);
  EXPECT_EQ(first, recorded);
  EXPECT_EQ(Sha256(ZydTest::ReadAll(folder.File("big.bin"))), Sha256(source.Content));
}

TEST(DownloadRecovery, KilledAgainAndAgainTheJobEndsWithTheSameBytes) {
  ZydTest::Watchdog watchdog(280s);
  TSource source(50 * 1000 * 1000, 2 * 1000 * 1000); // about 6 s at full speed
  TempDir folder;
  QStringList args = source.Arguments(folder.Path(), 4);
  args << QStringLiteral("--save-every-ms") << QStringLiteral("200");
  const quint32 seed = QRandomGenerator::global()->generate();
  std::printf("kill moments seed %u\n", seed);
  std::mt19937 random(seed);
  qint64 resumedFrom = 0;
  for (int kill = 0; kill < 6; ++kill) {
    QProcess driver;
    const QString first = StartDriver(driver, args);
    ASSERT_TRUE(first.startsWith(u"started ")) << kill << ": " << first.toStdString();
    resumedFrom = qMax(resumedFrom, first.mid(8).toLongLong());
    QThread::msleep(std::uniform_int_distribution<int>(100, 900)(random));
    driver.kill();
    ASSERT_TRUE(driver.waitForFinished(30000));
    EXPECT_TRUE(Damaged(folder.Path()).isEmpty())
        << Damaged(folder.Path()).join(u' ').toStdString();
  }
  const auto [code, last] = RunDriver(args);
  EXPECT_EQ(code, 0) << last.toStdString();
  EXPECT_EQ(last, "complete");
  EXPECT_GT(resumedFrom, 0) << "a start after a kill resumes from the record";
  EXPECT_EQ(Sha256(ZydTest::ReadAll(folder.File("big.bin"))), Sha256(source.Content));
  EXPECT_FALSE(QFile::exists(folder.File("big.bin.down")));
  EXPECT_FALSE(QFile::exists(folder.File("big.bin.cfg")));
  EXPECT_TRUE(Damaged(folder.Path()).isEmpty());
}

TEST(DownloadRecovery, AFullDiskFailsTheJobCountingOnlyWhatIsOnDiskAndItResumesLater) {
  ZydTest::Watchdog watchdog(200s);
  RegisterOnlineClasses();
  TSource source(4 * 1024 * 1024, 0);
  TempDir folder;
  const qint64 limit = 1024 * 1024 + 12345;
  QStringList full = source.Arguments(folder.Path(), 1);
  full << QStringLiteral("--file-size-limit") << QString::number(limit);
  const auto [code, last] = RunDriver(full);
  EXPECT_EQ(code, 1) << last.toStdString();
  EXPECT_TRUE(last.startsWith(u"failed ")) << last.toStdString();
  EXPECT_FALSE(QFile::exists(folder.File("big.bin")));
  const QByteArray partial = ZydTest::ReadAll(folder.File("big.bin.down"));
  EXPECT_LE(partial.size(), limit);

  // Every byte the record counts is on disk, as the source has it.
  qint64 counted = 0;
  {
    TUltraMultiDownloadMan man;
    TUltraMultiDownloadItem *job = man.AddNewItem();
    job->SetTargetPath(folder.File("big.bin"));
    ASSERT_TRUE(job->DownloadContinued);
    EXPECT_EQ(job->TargetFileSize, source.Content.size());
    for (int i = 0; i < job->DownSliceItems()->Count(); ++i) {
      const TUltraDownSliceItem *slice = job->DownSliceItems()->GetItem(i);
      SCOPED_TRACE(slice->Start);
      ASSERT_LE(slice->Start + slice->Downloaded, partial.size());
      EXPECT_EQ(partial.mid(slice->Start, slice->Downloaded),
                source.Content.mid(slice->Start, slice->Downloaded));
      counted += slice->Downloaded;
    }
    EXPECT_EQ(job->DownloadedSize, counted);
  }
  EXPECT_GT(counted, 0);
  EXPECT_LE(last.mid(7).toLongLong(), counted) << "the job announced bytes it had not written";

  // Space freed: the same job resumes to the whole file.
  const auto [again, end] = RunDriver(source.Arguments(folder.Path(), 1));
  EXPECT_EQ(again, 0) << end.toStdString();
  EXPECT_EQ(Sha256(ZydTest::ReadAll(folder.File("big.bin"))), Sha256(source.Content));
  EXPECT_TRUE(Damaged(folder.Path()).isEmpty());
}
