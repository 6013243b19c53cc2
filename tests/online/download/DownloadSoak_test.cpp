// The download engine against hostile servers: a thousand seeded runs of one job, each
// with one to four mirrors that each carry a random fault of the test server's list (or
// none), run side by side. Every run must end complete with the source's bytes, or failed
// with its notice and no final file. ZYD_SOAK_SEED repeats a run; ZYD_SOAK_RUNS changes
// their number.
#include "support/DownloadDriver.h"
#include "support/EventLoop.h"
#include "support/FtpTestServer.h"
#include "support/HttpTestServer.h"
#include "support/TestEnvironment.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

using namespace std::chrono_literals;
using ZydTest::DownloadDriver;
using ZydTest::HttpFault;
using ZydTest::HttpTestServer;

namespace {

constexpr int kParallelRuns = 64;
// A run takes a few seconds on a quiet machine. A source that is cut or stalls in every
// answer is retried for as long as each answer adds bytes, so a run counts as hung when its
// job has added nothing for this long; that leaves room for a machine busy with other builds
// and tests (64 runs share this process's event loop with the servers).
constexpr qint64 kRunDeadlineMs = 180000;

// A mirror's fault: one the server injects on the path, or one made around it.
struct TFault {
  enum Kind { None, Server, RedirectChain, RedirectLoop, Refused, Ftp };
  const char *Name;
  Kind How;
  HttpFault Fault = HttpFault::None;
  qint64 Bytes = 0; // the fault's byte count: up to this many, or kInBody
};
constexpr qint64 kInBody = -1; // somewhere inside the body

const TFault kFaults[] = {
    {"none", TFault::None},
    {"drop before header", TFault::Server, HttpFault::DropBeforeHeader},
    {"drop mid-body", TFault::Server, HttpFault::DropAfterBytes, kInBody},
    {"200 to a range", TFault::Server, HttpFault::IgnoreRange},
    {"206 elsewhere", TFault::Server, HttpFault::ShiftedRange, 4096},
    {"416", TFault::Server, HttpFault::Answer416},
    {"stall after header", TFault::Server, HttpFault::StallAfterHeader},
    {"stall mid-body", TFault::Server, HttpFault::StallAfterBytes, kInBody},
    {"no length", TFault::Server, HttpFault::Chunked},
    {"HEAD refused", TFault::Server, HttpFault::HeadRefused},
    {"redirect chain", TFault::RedirectChain},
    {"redirect loop", TFault::RedirectLoop},
    {"refused connection", TFault::Refused},
    {"ftp (no fault)", TFault::Ftp},
};

QByteArray SeededBytes(quint64 seed, qint64 size) {
  std::mt19937_64 random(seed);
  QByteArray bytes(size, Qt::Uninitialized);
  qint64 i = 0;
  for (; i + 8 <= size; i += 8) {
    const quint64 word = random();
    std::memcpy(bytes.data() + i, &word, 8);
  }
  for (; i < size; ++i)
    bytes[i] = char(random());
  return bytes;
}

qint64 FirstDifference(const QByteArray &a, const QByteArray &b) {
  const qint64 common = qMin(a.size(), b.size());
  for (qint64 i = 0; i < common; ++i)
    if (a[i] != b[i])
      return i;
  return common;
}

// Where a wrong file's bytes came from: the first differing stretch, and whether it holds
// zeros (counted, never written) or the source's bytes of another offset (written at the
// wrong place).
QString DescribeDifference(const QByteArray &got, const QByteArray &want) {
  const qint64 first = FirstDifference(got, want);
  qint64 end = first;
  while (end < qMin(got.size(), want.size()) && got.mid(end, 64) != want.mid(end, 64))
    end += 64;
  const QByteArray sample = got.mid(first, 32);
  QString from = QStringLiteral("other bytes");
  if (sample.count('\0') == sample.size())
    from = QStringLiteral("zeros");
  else if (const qint64 at = want.indexOf(sample); at >= 0)
    from = QStringLiteral("the source's bytes from offset %1").arg(at);
  return QStringLiteral("\n  first differing offset %1, about %2 bytes differ from there, holding "
                        "%3 (file %4 bytes)")
      .arg(first)
      .arg(end - first)
      .arg(from)
      .arg(got.size());
}

QByteArray Sha256(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

struct TRun {
  int Number = 0;
  QByteArray Sha;
  QByteArray Content;      // kept for a wrong file's first differing offset
  QString Served;          // the source file
  QStringList MirrorsSeen; // per mirror: its URL and fault, for a failing run's report
  std::unique_ptr<DownloadDriver> Driver;
  QElapsedTimer Clock;
  qint64 Progress = -1; // the job's downloaded bytes when Idle last started
  QElapsedTimer Idle;   // since the job last added bytes

  // True when the run has not ended and its job added nothing for the deadline.
  bool Hung() {
    if (Driver->Ended())
      return false;
    const TUltraMultiDownloadItem *job = Driver->Job();
    const qint64 now = job ? job->DownloadedSize : -1;
    if (now != Progress || !Idle.isValid()) {
      Progress = now;
      Idle.start();
    }
    return Idle.elapsed() > kRunDeadlineMs;
  }
};

// What the suite saw: the faults drawn and the end of every run.
struct TTally {
  std::map<QString, int> Faults, Ends, Failures;
  int Mirrors = 0;
  void Fail(const QString &kind, const TRun &run, const QString &detail = {}) {
    ++Failures[kind];
    ADD_FAILURE() << "run " << run.Number << ": " << kind.toStdString()
                  << "\n  mirrors: " << run.MirrorsSeen.join(QStringLiteral("; ")).toStdString()
                  << "\n  slices: " << Slices(run).toStdString() << detail.toStdString();
  }
  // The job's slices as (start, downloaded/size).
  static QString Slices(const TRun &run) {
    QStringList out;
    if (TUltraMultiDownloadItem *job = run.Driver ? run.Driver->Job() : nullptr) {
      const TUltraDownSliceItem *slices = job->DownSliceItems();
      for (int i = 0; i < slices->Count(); ++i)
        out << QStringLiteral("%1+%2/%3")
                   .arg(slices->GetItem(i)->Start)
                   .arg(slices->GetItem(i)->Downloaded)
                   .arg(slices->GetItem(i)->Size);
      out << QStringLiteral("size %1, state %2")
                 .arg(job->TargetFileSize)
                 .arg(int(job->DownloadState));
      for (int i = 0; i < job->Urls()->Count(); ++i) {
        const auto *m = static_cast<const TUltraMultiDownloadUrlItem *>(job->Urls()->Items(i));
        const TUltraDownloadFileItem *c = m->Connection();
        out << QStringLiteral("\n    mirror %1 %2: state %3, retries %4%5, range %6-%7 got %8")
                   .arg(m->ItemId)
                   .arg(m->Url)
                   .arg(int(c->State))
                   .arg(m->RetryCount)
                   .arg(m->RetryPending() ? QStringLiteral(" (retry due)") : QString())
                   .arg(c->RangeStart)
                   .arg(c->RangeEnd)
                   .arg(c->ReceivedSize);
      }
    }
    return out.join(u' ');
  }
};

} // namespace

TEST(DownloadSoak, SeededRunsEndWholeOrFailedNeverWrongOrHung) {
  const quint64 seed = qEnvironmentVariableIsSet("ZYD_SOAK_SEED")
                           ? qEnvironmentVariable("ZYD_SOAK_SEED").toULongLong()
                           : QRandomGenerator::global()->generate64();
  const int runs = qEnvironmentVariableIsSet("ZYD_SOAK_RUNS")
                       ? qEnvironmentVariableIntValue("ZYD_SOAK_RUNS")
                       : 1000;
  ZydTest::TraceRecorder trace;
  std::printf("soak seed %llu, %d runs\n", static_cast<unsigned long long>(seed), runs);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));
  // A hung run is caught by its own deadline; this catches the suite itself (its event loop
  // stuck): no run ends for two deadlines. It is armed again at each end, so a machine that
  // is merely slow is given the time its runs take.
  std::optional<ZydTest::Watchdog> watchdog;
  watchdog.emplace(std::chrono::milliseconds(2 * kRunDeadlineMs));
  DownloadDriver::ShortenEngineDelays();

  ZydTest::TempDir served, work;
  std::vector<std::unique_ptr<HttpTestServer>> servers;
  for (int i = 0; i < 4; ++i) {
    HttpTestServer::Options options;
    options.Address = QStringLiteral("127.0.0.%1").arg(i + 1);
    options.Root = served.Path();
    servers.push_back(std::make_unique<HttpTestServer>(options));
    ASSERT_TRUE(servers.back()->Listening());
  }
  ZydTest::FtpTestServer ftp(served.Path());
  ASSERT_TRUE(ftp.Running());
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }

  std::mt19937_64 random(seed);
  auto uniform = [&](qint64 low, qint64 high) {
    return std::uniform_int_distribution<qint64>(low, high)(random);
  };
  TTally tally;
  std::vector<std::unique_ptr<TRun>> active;
  int started = 0, ended = 0;
  QElapsedTimer wall;
  wall.start();

  auto startRun = [&] {
    auto run = std::make_unique<TRun>();
    run->Number = started++;
    // Sizes spread evenly over the scale from 64 KiB to 4 MiB.
    const qint64 size = qint64(std::exp(std::uniform_real_distribution<double>(
        std::log(64.0 * 1024), std::log(4.0 * 1024 * 1024))(random)));
    const QByteArray content = SeededBytes(random(), size);
    run->Sha = Sha256(content);
    const QString name = QStringLiteral("r%1.bin").arg(run->Number);
    run->Served = served.File(name);
    ZydTest::WriteAll(run->Served, content);
    const QByteArray path = "/" + name.toUtf8();

    QStringList urls;
    const int mirrors = int(uniform(1, 4));
    tally.Mirrors += mirrors;
    for (int m = 0; m < mirrors; ++m) {
      HttpTestServer &server = *servers[size_t(m)];
      const TFault &fault = kFaults[uniform(0, std::size(kFaults) - 1)];
      ++tally.Faults[fault.Name];
      QString url = server.Url(QString::fromUtf8(path));
      qint64 faultBytes = 0;
      const QByteArray hop = "/hop" + QByteArray::number(run->Number), hop2 = hop + "b";
      switch (fault.How) {
      case TFault::None:
        break;
      case TFault::Server:
        // A cut or stall inside each answer comes at least a sixteenth of the file in,
        // so a run needs a bounded number of answers.
        faultBytes = fault.Bytes == kInBody ? uniform(std::max<qint64>(1, size / 16), size - 1)
                     : fault.Bytes > 0      ? uniform(1, fault.Bytes)
                                            : 0;
        server.SetFault(path, fault.Fault, faultBytes);
        break;
      case TFault::RedirectChain:
      case TFault::RedirectLoop:
        server.Redirect(hop, 302, hop2);
        server.Redirect(hop2, 301, fault.How == TFault::RedirectLoop ? hop : path);
        url = server.Url(QString::fromUtf8(hop));
        break;
      case TFault::Refused:
        url = QStringLiteral("http://127.0.0.1:%1%2").arg(closedPort).arg(QString::fromUtf8(path));
        break;
      case TFault::Ftp:
        url = ftp.Url(QString::fromUtf8(path));
        break;
      }
      urls << url;
      run->MirrorsSeen
          << QStringLiteral("%1 (%2 %3)").arg(url, QLatin1String(fault.Name)).arg(faultBytes);
    }
    run->MirrorsSeen << QStringLiteral("file size %1").arg(size);
    run->Content = content;
    const QString folder = work.File(QStringLiteral("run%1").arg(run->Number));
    QDir().mkpath(folder);
    run->Driver = std::make_unique<DownloadDriver>(
        DownloadDriver::Options{folder, QStringLiteral("song.mp3"), urls});
    run->Clock.start();
    if (run->Driver->Start()) {
      active.push_back(std::move(run));
      return;
    }
    tally.Fail(QStringLiteral("start: ") + run->Driver->Problem(), *run);
    QFile::remove(run->Served);
    ++ended;
  };

  // The end of a run, judged by what the user finds in the folder.
  auto judge = [&](TRun &run, bool hung) {
    DownloadDriver &driver = *run.Driver;
    const QString final = driver.FinalFile();
    const bool exists = QFile::exists(final);
    if (hung) {
      tally.Fail(QStringLiteral("hang"), run);
    } else if (driver.Result() == DownloadDriver::End::Complete) {
      ++tally.Ends[QStringLiteral("complete")];
      if (!exists)
        tally.Fail(QStringLiteral("completion without a file"), run);
      else if (const QByteArray got = ZydTest::ReadAll(final); Sha256(got) != run.Sha) {
        for (const QString &line : trace.Lines())
          if (line.contains(QFileInfo(final).path() + u'/'))
            std::printf("  trace: %s\n", qPrintable(line));
        tally.Fail(QStringLiteral("complete with a wrong file"), run,
                   DescribeDifference(got, run.Content));
      }
    } else {
      ++tally.Ends[QStringLiteral("failed")];
      if (exists)
        tally.Fail(QStringLiteral("failed with a final file"), run);
    }
    if (qEnvironmentVariableIsSet("ZYD_SOAK_VERBOSE"))
      std::printf("run %d: %s in %lld ms; %s\n", run.Number,
                  driver.Result() == DownloadDriver::End::Complete ? "complete" : "failed",
                  static_cast<long long>(run.Clock.elapsed()),
                  qPrintable(run.MirrorsSeen.join(QStringLiteral("; "))));
    if (driver.Completions() + driver.Failures() > 1)
      tally.Fail(QStringLiteral("more than one end notice"), run);
    run.Driver.reset();
    QDir(QFileInfo(final).path()).removeRecursively();
    QFile::remove(run.Served);
    ++ended;
    watchdog.reset();
    watchdog.emplace(std::chrono::milliseconds(2 * kRunDeadlineMs));
  };

  while (ended < runs) {
    while (started < runs && int(active.size()) < kParallelRuns)
      startRun();
    ZydTest::SpinUntil(
        [&] {
          for (const auto &run : active)
            if (run->Driver->Ended() || run->Hung())
              return true;
          return false;
        },
        1000);
    for (size_t i = 0; i < active.size();) {
      TRun &run = *active[i];
      const bool hung = run.Hung();
      if (run.Driver->Ended() || hung) {
        judge(run, hung);
        active.erase(active.begin() + qsizetype(i));
      } else {
        ++i;
      }
    }
    if (ended % 100 == 0)
      for (const auto &server : servers)
        server->ClearLog();
  }

  std::printf("soak: %d runs (%d mirrors) in %.1f s, seed %llu\n", runs, tally.Mirrors,
              double(wall.elapsed()) / 1000, static_cast<unsigned long long>(seed));
  for (const auto &[name, count] : tally.Faults)
    std::printf("  fault %-20s %d\n", qPrintable(name), count);
  for (const auto &[name, count] : tally.Ends)
    std::printf("  ended %-20s %d\n", qPrintable(name), count);
  for (const auto &[name, count] : tally.Failures)
    std::printf("  FAILURE %-30s %d\n", qPrintable(name), count);
  std::fflush(stdout);
  EXPECT_TRUE(tally.Failures.empty());
}
