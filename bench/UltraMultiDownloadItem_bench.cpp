// The download job beside curl and aria2c, each on the same loopback HTTP test servers
// (sendfile bodies), each writing the file to disk:
//   - Get1GB/Job, Get1GB/Curl: one 1 GiB file from one URL; the job against `curl -o`.
//   - Mirrors200MB/Job4, Mirrors200MB/Aria2c4, Mirrors200MB/Job1: a 200 MiB file from four
//     mirrors on 127.0.0.1 to 127.0.0.4, each connection limited to the same rate; the job
//     with the four URLs, `aria2c -x4 -s4` with the same four, and the job with the first.
// Counters: cpu_s_per_MB (user + system; the job's thread, or the tool's process) and, for
// the job, ui_stall_ms, the worst lateness of a 10 ms QTimer on the job's (the UI) thread,
// and ui_stall_receiving_ms, the same over the intervals that began and ended with bytes
// still missing (the finish left out).
// curl and aria2c come from Debian (bench/download-compare installs them).
#include "online/OnlineClasses.h"
#include "online/UltraMultiDownloadMan.h"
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
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr qint64 kBig = 1LL << 30;
constexpr qint64 kMirrored = 200LL << 20;
constexpr qint64 kMirrorRate = 25LL << 20; // bytes per second per connection

// The served files (sparse: the page cache serves them) and the servers: one unlimited,
// four rate-limited ones on their own loopback addresses.
struct Site {
  Site() {
    MakeFile("big.bin", kBig);
    MakeFile("mirrored.bin", kMirrored);
    ZydTest::HttpTestServer::Options options;
    options.Root = served.path();
    single = std::make_unique<ZydTest::HttpTestServer>(options);
    options.RateLimit = kMirrorRate;
    for (int i = 0; i < 4; ++i) {
      options.Address = QStringLiteral("127.0.0.%1").arg(i + 1);
      mirrors.push_back(std::make_unique<ZydTest::HttpTestServer>(options));
    }
  }
  void MakeFile(const QString &name, qint64 size) {
    QFile file(served.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
      std::abort();
  }
  QStringList MirrorUrls(int count) const {
    QStringList urls;
    for (int i = 0; i < count; ++i)
      urls << mirrors[size_t(i)]->Url(QStringLiteral("/mirrored.bin"));
    return urls;
  }
  QTemporaryDir served;
  QTemporaryDir target{QDir::currentPath() + QStringLiteral("/download-bench-XXXXXX")};
  std::unique_ptr<ZydTest::HttpTestServer> single;
  std::vector<std::unique_ptr<ZydTest::HttpTestServer>> mirrors;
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

// The worst lateness of a 10 ms timer on this thread while it runs, overall and over the
// intervals that began and ended while Receiving answered true.
class StallMeter {
public:
  explicit StallMeter(std::function<bool()> receiving) : receiving_(std::move(receiving)) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double late = clock_.nsecsElapsed() / 1e6 - 10.0;
      worst_ = qMax(worst_, late);
      const bool receiving = receiving_();
      if (wasReceiving_ && receiving)
        worstReceiving_ = qMax(worstReceiving_, late);
      wasReceiving_ = receiving;
      clock_.restart();
    });
    clock_.start();
    timer_.start(10);
  }
  double WorstMs() const { return worst_; }
  double WorstReceivingMs() const { return worstReceiving_; }

private:
  std::function<bool()> receiving_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool wasReceiving_ = true;
  double worst_ = 0, worstReceiving_ = 0;
};

void RunJob(benchmark::State &state, const QStringList &urls, qint64 size) {
  RegisterOnlineClasses();
  Site &site = TheSite();
  double cpu = 0, stall = 0, stallReceiving = 0;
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
    const double before = CpuSeconds(RUSAGE_THREAD);
    {
      StallMeter meter([&] { return job->DownloadedSize < size; });
      job->Start();
      loop.exec();
      stall = qMax(stall, meter.WorstMs());
      stallReceiving = qMax(stallReceiving, meter.WorstReceivingMs());
    }
    cpu += CpuSeconds(RUSAGE_THREAD) - before;
    state.PauseTiming();
    if (!complete || QFileInfo(name).size() != size)
      state.SkipWithError("the job failed");
    man.RemoveItem(job);
    QFile::remove(name);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["cpu_s_per_MB"] = cpu / double(state.iterations()) / (double(size) / 1e6);
  state.counters["ui_stall_ms"] = stall;
  state.counters["ui_stall_receiving_ms"] = stallReceiving;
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
  RunJob(state, {TheSite().single->Url(QStringLiteral("/big.bin"))}, kBig);
}

void Get1GBCurl(benchmark::State &state) {
  Site &site = TheSite();
  const QString output = site.target.filePath(QStringLiteral("curl.bin"));
  RunTool(state, QStringLiteral("curl"),
          {"-s", "-f", "-o", output, site.single->Url(QStringLiteral("/big.bin"))}, output, kBig);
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

} // namespace

BENCHMARK(Get1GBJob)
    ->Name("Get1GB/Job")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(Get1GBCurl)
    ->Name("Get1GB/Curl")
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

int main(int argc, char **argv) {
  // A finished job moves its resume record to the trash: a trash of the benchmark's own.
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
