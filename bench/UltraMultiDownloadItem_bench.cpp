// The download job beside curl and aria2c, each on the same loopback HTTP test servers
// (sendfile bodies), each writing the file to disk:
//   - Get1GB/Job, Get1GB/CurlSync: one 1 GiB file from one URL; the job against `curl -o`
//     followed by a sync of the file (the job makes its data durable before it renames).
//   - Mirrors200MB/Job4, Mirrors200MB/Aria2c4, Mirrors200MB/Job1: a 200 MiB file from four
//     mirrors on 127.0.0.1 to 127.0.0.4, each connection limited to the same rate; the job
//     with the four URLs, `aria2c -x4 -s4` with the same four, and the job with the first.
//   - SlowServer/Job: a source sending 10 KiB/s; the job runs for ZYD_BENCH_SLOW_S seconds
//     (60) and is stopped.
// The servers run in a process of their own, so every counter of a job covers the job's
// process alone, as those of the tools cover theirs. Counters: cpu_s_per_MB (user + system
// of every thread of the process: the job's, or the tool's) and, for the job,
// longest_gap_ms, the longest time between two ticks of a 1 ms timer on the job's (the UI)
// thread from Start to the end, Stop included, and longest_busy_ms, the most processor
// time that thread spent between two ticks.
// curl and aria2c come from Debian (bench/download-compare installs them).
#include "EventLoopProbe.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kBig = 1LL << 30;
constexpr qint64 kMirrored = 200LL << 20;
constexpr qint64 kMirrorRate = 25LL << 20; // bytes per second per connection
constexpr qint64 kSlowRate = 10LL << 10;
constexpr qint64 kSlowFile = 16LL << 20;

// The served files (sparse: the page cache serves them) and the servers, in a child
// process: one unlimited, four rate-limited ones on their own loopback addresses and one
// slow one. The child prints the ports and serves until the benchmark ends.
struct Site {
  void Start(int argc, char **argv) {
    MakeFile("big.bin", kBig);
    MakeFile("mirrored.bin", kMirrored);
    MakeFile("slow.bin", kSlowFile);
    int ports[2];
    if (::pipe(ports) != 0)
      std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::close(ports[0]);
      QCoreApplication app(argc, argv);
      std::vector<std::unique_ptr<ZydTest::HttpTestServer>> servers;
      ZydTest::HttpTestServer::Options options;
      options.Root = served.path();
      servers.push_back(std::make_unique<ZydTest::HttpTestServer>(options));
      options.RateLimit = kMirrorRate;
      for (int i = 0; i < 4; ++i) {
        options.Address = QStringLiteral("127.0.0.%1").arg(i + 1);
        servers.push_back(std::make_unique<ZydTest::HttpTestServer>(options));
      }
      options.Address = QStringLiteral("127.0.0.1");
      options.RateLimit = kSlowRate;
      servers.push_back(std::make_unique<ZydTest::HttpTestServer>(options));
      QByteArray urls;
      for (const auto &server : servers)
        urls += server->Url(QString()).toUtf8() + '\n';
      if (::write(ports[1], urls.constData(), size_t(urls.size())) != urls.size())
        std::abort();
      ::close(ports[1]);
      app.exec();
      ::_exit(0);
    }
    ::close(ports[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = ::read(ports[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, n);
    ::close(ports[0]);
    for (const QByteArray &line : text.split('\n'))
      if (!line.isEmpty())
        bases << QString::fromUtf8(line);
    if (bases.size() != 6)
      std::abort();
  }
  void MakeFile(const QString &name, qint64 size) {
    QFile file(served.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
      std::abort();
  }
  QString Single(const QString &path) const { return bases[0] + path; }
  QString Slow(const QString &path) const { return bases[5] + path; }
  QStringList MirrorUrls(int count) const {
    QStringList urls;
    for (int i = 0; i < count; ++i)
      urls << bases[i + 1] + QStringLiteral("/mirrored.bin");
    return urls;
  }
  QTemporaryDir served;
  QTemporaryDir target{QDir::currentPath() + QStringLiteral("/download-bench-XXXXXX")};
  QStringList bases; // "http://address:port" of each server
};

Site &TheSite() {
  static Site site;
  return site;
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a job on URLs; it ends complete, or is stopped after StopAfterMs (0: never).
void RunJob(benchmark::State &state, const QStringList &urls, qint64 size, int stopAfterMs = 0) {
  RegisterOnlineClasses();
  Site &site = TheSite();
  double cpu = 0;
  TProbe probe;
  for (auto _ : state) {
    const QString name = site.target.filePath(QStringLiteral("job.bin"));
    TUltraMultiDownloadMan man;
    man.SetMaxDownloadJobCount(1);
    bool ended = false, complete = false;
    man.OnItemDownloadComplete = [&](auto *, auto *) { ended = complete = true; };
    man.OnItemDownloadFailed = [&](auto *, auto *) { ended = true; };
    TUltraMultiDownloadItem *job = man.AddNewItem();
    for (const QString &url : urls)
      job->AddUrl(url);
    job->SetTargetPath(name);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (ended)
        loop.quit();
    });
    poll.start(5);
    QTimer stop;
    stop.setSingleShot(true);
    QObject::connect(&stop, &QTimer::timeout, &loop, [&] {
      job->Stop();
      loop.quit();
    });
    const double before = CpuSeconds(RUSAGE_SELF);
    probe.Around([&] {
      job->Start();
      if (stopAfterMs > 0)
        stop.start(stopAfterMs);
      loop.exec();
    });
    cpu += CpuSeconds(RUSAGE_SELF) - before;
    state.PauseTiming();
    if (stopAfterMs == 0 && (!complete || QFileInfo(name).size() != size))
      state.SkipWithError("the job failed");
    if (stopAfterMs > 0)
      job->DeleteFiles(false);
    man.RemoveItem(job);
    QFile::remove(name);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["cpu_s_per_MB"] = cpu / double(state.iterations()) / (double(size) / 1e6);
  probe.Report(state);
}

void RunTool(benchmark::State &state, const QString &program, const QStringList &args,
             const QString &output, qint64 size) {
  double cpu = 0;
  for (auto _ : state) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(600000) || tool.exitCode() != 0)
      state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
    cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    state.PauseTiming();
    if (QFileInfo(output).size() != size)
      state.SkipWithError("the tool wrote another size");
    QFile::remove(output);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["cpu_s_per_MB"] = cpu / double(state.iterations()) / (double(size) / 1e6);
}

void Get1GBJob(benchmark::State &state) {
  RunJob(state, {TheSite().Single(QStringLiteral("/big.bin"))}, kBig);
}

// curl, then a sync of the file it wrote: the job's file is durable when it completes.
void Get1GBCurlSync(benchmark::State &state) {
  Site &site = TheSite();
  const QString output = site.target.filePath(QStringLiteral("curl.bin"));
  RunTool(state, QStringLiteral("sh"),
          {"-c", QStringLiteral("curl -s -f -o '%1' '%2' && sync '%1'")
                     .arg(output, site.Single(QStringLiteral("/big.bin")))},
          output, kBig);
}

void Mirrors200MBJob4(benchmark::State &state) {
  RunJob(state, TheSite().MirrorUrls(4), kMirrored);
}

void Mirrors200MBJob1(benchmark::State &state) {
  RunJob(state, TheSite().MirrorUrls(1), kMirrored);
}

void Mirrors200MBAria2c4(benchmark::State &state) {
  Site &site = TheSite();
  const QString output = site.target.filePath(QStringLiteral("aria2c.bin"));
  QStringList args{"-q",
                   "-x4",
                   "-s4",
                   "--file-allocation=none",
                   "--allow-overwrite=true",
                   "--auto-file-renaming=false",
                   "-d",
                   site.target.path(),
                   "-o",
                   QStringLiteral("aria2c.bin")};
  RunTool(state, QStringLiteral("aria2c"), args + site.MirrorUrls(4), output, kMirrored);
}

void SlowServerJob(benchmark::State &state) {
  const int seconds = qEnvironmentVariableIsSet("ZYD_BENCH_SLOW_S")
                          ? qEnvironmentVariableIntValue("ZYD_BENCH_SLOW_S")
                          : 60;
  RunJob(state, {TheSite().Slow(QStringLiteral("/slow.bin"))}, kSlowRate * seconds,
         seconds * 1000);
}

} // namespace

BENCHMARK(Get1GBJob)
    ->Name("Get1GB/Job")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(Get1GBCurlSync)
    ->Name("Get1GB/CurlSync")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(Mirrors200MBJob4)
    ->Name("Mirrors200MB/Job4")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(Mirrors200MBAria2c4)
    ->Name("Mirrors200MB/Aria2c4")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(Mirrors200MBJob1)
    ->Name("Mirrors200MB/Job1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(SlowServerJob)
    ->Name("SlowServer/Job")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char **argv) {
  TheSite().Start(argc, argv); // before any thread of this process
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
