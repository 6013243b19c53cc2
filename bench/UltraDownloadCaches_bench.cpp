// Time from the play request to the first playback start of a song served over loopback
// at a limited rate (in percent of the song's bitrate): through the play-while-downloading
// cache into the player kernel, beside a bare libmpv player loading the same URL. And the
// processor time the program uses while a read waits in the cache for bytes that do not come.
#include "BareMpv.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "online/OnlineClasses.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "support/CacheFeeder.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <mpv/client.h>
#include <thread>
#include <utility>

namespace {

constexpr int kSongSeconds = 60;

struct Served {
  QTemporaryDir dir;
  QByteArray song;
  Served() {
    const QString path = dir.filePath("song.mp3");
    if (!ZydTest::MakeMediaFile(path, ZydTest::MediaKind::Mp3, kSongSeconds))
      std::abort();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    song = file.readAll();
  }
  qint64 Rate(qint64 percent) const { return song.size() / kSongSeconds * percent / 100; }
  std::unique_ptr<ZydTest::HttpTestServer> Server(qint64 rate) const {
    ZydTest::HttpTestServer::Options options;
    options.Root = dir.path();
    options.RateLimit = rate;
    return std::make_unique<ZydTest::HttpTestServer>(options);
  }
};

const Served &Song() {
  static Served served;
  return served;
}

void Spin(const std::function<bool()> &done) {
  while (!done())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_CachePlayRequestToPlaying(benchmark::State &state) {
  const Served &song = Song();
  auto server = song.Server(song.Rate(state.range(0)));
  QTemporaryDir folder;
  TVynPlayCenter core;
  core.Connect();
  bool playing = false;
  QObject::connect(&core, &TVynPlayCenter::Playing, [&]() { playing = true; });
  for (auto _ : state) {
    TUltraDownloadCaches caches;
    caches.SetCacheFolder(folder.filePath("Caches"));
    TUltraDownloadCacheItem *cache = caches.CacheItem();
    cache->Urls = {server->Url(QStringLiteral("/song.mp3"))};
    cache->TargetSize = song.song.size();
    ZydTest::FeedFromCache(core, cache);
    // As the play queue does: play once ready, or once a song below the pre-buffer is done.
    bool opened = false;
    const auto open = [&] {
      if (std::exchange(opened, true))
        return;
      core.SetFileName(cache->DownloadItemIfAny()->GetFinalFileName());
      core.Open();
      core.Play();
    };
    QObject::connect(cache, &TUltraDownloadCacheItem::ReadyToPlay, open);
    QObject::connect(cache, &TUltraDownloadCacheItem::DownloadDone, open);
    playing = false;
    cache->Start();
    Spin([&] { return playing; });
    state.PauseTiming();
    core.Stop();
    cache->Stop();
    caches.ClearFolder();
    state.ResumeTiming();
  }
  core.CloseKernel();
}

void BM_BareLibmpvUrlToPlaybackStart(benchmark::State &state) {
  const Served &song = Song();
  auto server = song.Server(song.Rate(state.range(0)));
  const QByteArray url = server->Url(QStringLiteral("/song.mp3")).toUtf8();
  mpv_handle *mpv = CreateBareMpv(
      {"config", "load-scripts", "ytdl", "terminal", "input-default-bindings", "osc"});
  for (auto _ : state) {
    LoadToPlaybackStart(mpv, url.constData());
    state.PauseTiming();
    const char *stop[] = {"stop", nullptr};
    mpv_command(mpv, stop);
    state.ResumeTiming();
  }
  mpv_terminate_destroy(mpv);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The whole program's processor time while a reader waits for bytes that do not come, in
// percent of one core over each second of waiting.
void BM_CpuWhileAReadWaits(benchmark::State &state) {
  const Served &song = Song();
  auto server = song.Server(0);
  server->SetFault("/song.mp3", ZydTest::HttpFault::StallAfterBytes, song.song.size() / 2);
  QTemporaryDir folder;
  TUltraDownloadCaches caches;
  caches.SetCacheFolder(folder.filePath("Caches"));
  TUltraDownloadCacheItem *cache = caches.CacheItem();
  cache->Urls = {server->Url(QStringLiteral("/song.mp3"))};
  cache->TargetSize = song.song.size();
  cache->Start();
  Spin([&] { return cache->GetAvailable() >= song.song.size() / 2; });
  std::thread reader([&] { cache->Query(song.song.size()); });
  Spin([&] { return cache->Waiting(); });
  double percent = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    percent = (ProcessCpuSeconds() - before) * 100.0;
  }
  state.counters["cpu_percent_of_a_core"] = percent;
  state.counters["song_bytes"] = double(song.song.size());
  cache->Stop();
  reader.join();
}

BENCHMARK(BM_CachePlayRequestToPlaying)
    ->Arg(50)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_BareLibmpvUrlToPlaybackStart)
    ->Arg(50)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_CpuWhileAReadWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  RegisterOnlineClasses();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
