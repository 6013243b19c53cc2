// The transfer layer against curl itself, on the same loopback HTTP test server (which sends
// file bodies with sendfile, so it is not the limit):
//   - Get1GB/Layer: one 1 GiB GET through Platform::Transfer into a consumer that drops the
//     bytes; Get1GB/CurlTool: `curl -s -o /dev/null` for the same URL (curl from Debian).
//   - StalledEngine: the CPU time the engine's thread spends while it holds 100 transfers
//     whose server went silent after the header, over 10 s ("cpu_percent" of one core).
#include "Components/Platform/Transfer.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr qint64 kSize = 1LL << 30;

// A 1 GiB file (sparse: the page cache serves it without a disk) and a server for it.
struct Site {
  Site() {
    QFile file(dir.filePath("big.bin"));
    if (!file.open(QIODevice::WriteOnly) || !file.resize(kSize))
      std::abort();
    file.close();
    ZydTest::HttpTestServer::Options options;
    options.Root = dir.path();
    server = std::make_unique<ZydTest::HttpTestServer>(options);
    server->SetFault("/stall.bin", ZydTest::HttpFault::StallAfterHeader);
    QFile stall(dir.filePath("stall.bin"));
    if (!stall.open(QIODevice::WriteOnly) || !stall.resize(1024 * 1024))
      std::abort();
  }
  QTemporaryDir dir;
  std::unique_ptr<ZydTest::HttpTestServer> server;
};

Site &TheSite() {
  static Site site;
  return site;
}

void Layer(benchmark::State &state) {
  Site &site = TheSite();
  Platform::TransferRequest request;
  request.Url = site.server->Url("/big.bin");
  for (auto _ : state) {
    Platform::Transfer transfer;
    qint64 received = 0;
    bool ok = false;
    QEventLoop loop;
    transfer.OnData = [&](const char *, qint64 size) { received += size; };
    transfer.OnDone = [&](const Platform::TransferResult &result) {
      ok = result.Ok();
      loop.quit();
    };
    transfer.Start(request);
    loop.exec();
    if (!ok || received != kSize)
      state.SkipWithError("the transfer failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void CurlTool(benchmark::State &state) {
  Site &site = TheSite();
  for (auto _ : state) {
    QProcess curl;
    curl.start("curl", {"-s", "-f", "-o", "/dev/null", site.server->Url("/big.bin")});
    if (!curl.waitForFinished(120000) || curl.exitCode() != 0)
      state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void StalledEngine(benchmark::State &state) {
  Site &site = TheSite();
  constexpr int kTransfers = 100;
  constexpr int kHoldMs = 10000;
  double cpu = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Platform::Transfer>> transfers;
    int headers = 0;
    for (int i = 0; i < kTransfers; ++i) {
      transfers.push_back(std::make_unique<Platform::Transfer>());
      transfers.back()->OnHeaderEnd = [&](const Platform::TransferHeader &) { ++headers; };
      Platform::TransferRequest request;
      request.Url = site.server->Url("/stall.bin");
      transfers.back()->Start(request);
    }
    // Every transfer is connected and waiting before the clock starts.
    QEventLoop settle;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &settle, [&] {
      if (headers == kTransfers)
        settle.quit();
    });
    poll.start(10);
    settle.exec();
    poll.stop();
    const double before = ThreadCpuSeconds();
    QEventLoop hold;
    QTimer::singleShot(kHoldMs, &hold, &QEventLoop::quit);
    hold.exec();
    cpu = ThreadCpuSeconds() - before;
    for (const auto &transfer : transfers)
      if (!transfer->Busy())
        state.SkipWithError("a stalled transfer ended");
  }
  state.counters["cpu_percent"] = 100.0 * cpu / (kHoldMs / 1000.0);
}

} // namespace

BENCHMARK(Layer)->Name("Get1GB/Layer")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);
BENCHMARK(CurlTool)
    ->Name("Get1GB/CurlTool")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);
BENCHMARK(StalledEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
