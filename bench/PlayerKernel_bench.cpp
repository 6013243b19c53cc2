// Time from Open and Play of a local song to the first playback start (OnPlaying), through
// the player kernel, beside a bare libmpv player loading the same file to its playback
// start. Both play with null audio and video outputs and the same libmpv options. On a
// shared machine compare them with --benchmark_enable_random_interleaving=true.
#include "BareMpv.h"
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>
#include <mpv/client.h>

namespace {

QString Song() {
  static QTemporaryDir dir;
  static const QString song = [] {
    const QString path = dir.filePath("song.mp3");
    if (!ZydTest::MakeMediaFile(path, ZydTest::MediaKind::Mp3, 2))
      std::abort();
    return path;
  }();
  return song;
}

class StartCounter : public IVynPlayCenterEvents {
public:
  void InvokeEvent(int dispId, QVariantList &) override {
    if (dispId == pcePlaying)
      ++starts;
  }
  int starts = 0;
};

void BM_KernelOpenToPlaying(benchmark::State &state) {
  const QByteArray song = Song().toUtf8();
  auto kernel = Platform::CreateModuleAs<IVynPlayCenter>(VynPlayCenterProgId);
  auto counter = std::make_shared<StartCounter>();
  kernel->Advise(counter);
  kernel->SetFileName(QString::fromUtf8(song));
  for (auto _ : state) {
    const int before = counter->starts;
    kernel->Open();
    kernel->Play();
    while (counter->starts == before)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  kernel->Unadvise(counter);
  kernel->CloseKernel();
}

void BM_BareLibmpvLoadToPlaybackStart(benchmark::State &state) {
  const QByteArray song = Song().toUtf8();
  mpv_handle *mpv = CreateBareMpv({"config", "load-scripts", "ytdl", "terminal",
                                   "input-default-bindings", "osc", "access-references"});
  for (auto _ : state)
    LoadToPlaybackStart(mpv, song.constData());
  mpv_terminate_destroy(mpv);
}

BENCHMARK(BM_KernelOpenToPlaying)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLibmpvLoadToPlaybackStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
