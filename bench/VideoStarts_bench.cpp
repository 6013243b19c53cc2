// The process's memory over repeated video starts, the way the program plays videos: the
// player kernel with the program's outputs draws a 2 s clip into a native child window of
// a Qt window, to the clip's end, again and again. After each start it prints the resident
// set, the allocator's arenas and the threads, so a level reached or a steady climb shows.
// --bare plays the same clip with a bare libmpv player into the same window instead of the
// kernel. The allocator's arenas are bounded as the program bounds them unless
// --arenas=N (N arenas) or --arenas=0 (glibc's own bound, eight per core) says otherwise;
// the bound is set before any thread starts.
//
// Needs an X display with the software or a real OpenGL (on a virtual server:
// scripts/xvfb-test build-bench/bin/VideoStarts_bench). --starts=N sets the count (40).
#include "BareMpv.h"
#include "ProcStatus.h"

#include "Components/Platform/AllocationArenas.h"
#include "Components/Platform/ModuleFactory.h"
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "support/MediaFixtures.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Options {
  int starts = 40;
  int arenas = Platform::kAllocationArenas; // 0: the C library's own bound
  bool bare = false;
};

Options ReadOptions(int argc, char **argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (std::strncmp(arg, "--starts=", 9) == 0)
      options.starts = std::max(1, std::atoi(arg + 9));
    else if (std::strncmp(arg, "--arenas=", 9) == 0)
      options.arenas = std::max(0, std::atoi(arg + 9));
    else if (std::strcmp(arg, "--bare") == 0)
      options.bare = true;
  }
  return options;
}

void PrintRow(int start) {
  std::printf("%6d %10ld %7d %8ld\n", start, BenchStatus::StatusKiB("VmRSS"),
              Platform::AllocationArenaCount(), BenchStatus::StatusKiB("Threads"));
  std::fflush(stdout);
}

// Counts the clip's ends the kernel reports.
class EndCounter : public IVynPlayCenterEvents {
public:
  void InvokeEvent(int dispId, QVariantList &) override {
    if (dispId == pcePlayComplete || dispId == pcePlayFailed)
      ++ends;
  }
  int ends = 0;
};

void RunKernel(const QString &clip, quintptr window, int starts) {
  auto kernel = Platform::CreateModuleAs<IVynPlayCenter>(VynPlayCenterProgId);
  auto counter = std::make_shared<EndCounter>();
  kernel->Advise(counter);
  kernel->SetVideoWindow(window);
  for (int start = 1; start <= starts; ++start) {
    kernel->Close();
    kernel->SetFileName(clip);
    kernel->Open();
    kernel->Play();
    const int before = counter->ends;
    while (counter->ends == before)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    PrintRow(start);
  }
  kernel->Unadvise(counter);
  kernel->CloseKernel();
}

void RunBare(const QString &clip, quintptr window, int starts) {
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle *mpv = mpv_create();
  for (const char *option : {"config", "load-scripts", "ytdl", "terminal",
                             "input-default-bindings", "osc", "access-references"})
    mpv_set_option_string(mpv, option, "no");
  mpv_set_option_string(mpv, "idle", "yes");
  mpv_set_option_string(mpv, "ao", "null");
  mpv_set_option_string(mpv, "vo", "gpu,x11");
  mpv_set_option_string(mpv, "gpu-context", "x11egl");
  mpv_set_option_string(mpv, "wid", std::to_string(window).c_str());
  mpv_initialize(mpv);
  const QByteArray target = QFile::encodeName(clip);
  for (int start = 1; start <= starts; ++start) {
    const char *load[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_command(mpv, load);
    while (mpv_wait_event(mpv, -1)->event_id != MPV_EVENT_END_FILE) {
    }
    PrintRow(start);
  }
  mpv_terminate_destroy(mpv);
}

} // namespace

int main(int argc, char **argv) {
  const Options options = ReadOptions(argc, argv);
  if (options.arenas > 0)
    Platform::BoundAllocationArenas(options.arenas);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::fprintf(stderr, "VideoStarts_bench: needs an X display (scripts/xvfb-test)\n");
    return 2;
  }
  QTemporaryDir folder;
  const QString clip = QDir(folder.path()).filePath(QStringLiteral("clip.avi"));
  if (!ZydTest::MakeSolidVideo(clip, QStringLiteral("red"), QSize(640, 480), 2)) {
    std::fprintf(stderr, "VideoStarts_bench: ffmpeg could not make the clip\n");
    return 2;
  }
  QWidget top;
  top.resize(640, 480);
  auto *core = new QWidget(&top);
  core->setAttribute(Qt::WA_DontCreateNativeAncestors);
  core->setAttribute(Qt::WA_NativeWindow);
  core->resize(640, 480);
  top.show();
  const quintptr window = core->winId();
  std::printf("# %s, arenas: %s, %d starts\n", options.bare ? "bare libmpv" : "player kernel",
              options.arenas > 0 ? std::to_string(options.arenas).c_str() : "unbounded",
              options.starts);
  std::printf("%6s %10s %7s %8s\n", "start", "rss_KiB", "arenas", "threads");
  PrintRow(0);
  if (options.bare) {
    RunBare(clip, window, options.starts);
  } else {
    RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "gpu,x11"}});
    RunKernel(clip, window, options.starts);
  }
  return 0;
}
