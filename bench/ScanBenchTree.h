#pragma once

// The media tree of the scan benchmarks (by default 20,000 tagged files: MP3 with every
// tenth an Ogg Vorbis file, ten to an album), made once with the tests' media-tree maker and
// kept for later runs (ZYD_SCAN_TREE, ZYD_SCAN_FILES), and a fresh library whose scan walks
// it as the user's music folder. As in a user's collection, the walk meets the artists in
// name order but the songs' titles and the albums' names in no order of theirs (each a
// number scattered over its range), so the lists sorted by title or album name take each
// new child somewhere inside.

#include "../tests/support/MediaFixtures.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/AllocationArenas.h"
#include "Components/Platform/SpecialFolders.h"
#include "EventLoopProbe.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "library/scan/UltraScanFrame.h"
#include "library/model/VynLibraryClasses.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/VynSongsManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <string>

namespace ScanBench {

inline QString TreeRoot() {
  const QString root = qEnvironmentVariable("ZYD_SCAN_TREE", QDir::currentPath() + "/scan-tree");
  return QDir::cleanPath(root) + "/";
}

inline int TreeFiles() {
  return qEnvironmentVariableIntValue("ZYD_SCAN_FILES") > 0
             ? qEnvironmentVariableIntValue("ZYD_SCAN_FILES")
             : 20000;
}

// A number of 0..Count-1 that I maps to one to one, far from I's neighbours' (a step coprime
// to Count).
inline int Scattered(int i, int count) {
  int step = 7919;
  while (std::gcd(step, count) != 1)
    ++step;
  return int(qint64(i) * step % count);
}

// Makes the tree unless a run made one of the same size before.
inline bool EnsureTree() {
  const QString root = TreeRoot();
  const QString mark = root + QString(".zyd-tree-scattered-%1").arg(TreeFiles());
  if (QFile::exists(mark))
    return true;
  QDir(root).removeRecursively();
  QList<ZydTest::MediaTreeEntry> entries;
  const int albums = (TreeFiles() + 9) / 10;
  for (int i = 0; i < TreeFiles(); ++i) {
    const int album = i / 10;
    const bool ogg = i % 10 == 9;
    entries << ZydTest::MediaTreeEntry{
        .Path = QString("Artist %1/Album %2/%3 Song %4.%5")
                    .arg(album / 10, 4, 10, QChar('0'))
                    .arg(album, 5, 10, QChar('0'))
                    .arg(i % 10 + 1, 2, 10, QChar('0'))
                    .arg(i, 5, 10, QChar('0'))
                    .arg(ogg ? "ogg" : "mp3"),
        .Kind = ogg ? ZydTest::MediaKind::Ogg : ZydTest::MediaKind::Mp3,
        .Title = QString("Song %1").arg(Scattered(i, TreeFiles()), 5, 10, QChar('0')),
        .Artist = QString("Artist %1").arg(album / 10, 4, 10, QChar('0')),
        .Album = QString("Album %1").arg(Scattered(album, albums), 5, 10, QChar('0')),
        .Year = 1990 + album % 30};
  }
  std::fprintf(stderr, "making %d media files in %s\n", TreeFiles(), qPrintable(root));
  if (!ZydTest::MakeMediaTree(root, entries))
    return false;
  QFile file(mark);
  return file.open(QIODevice::WriteOnly);
}

// A fresh library in the user folder with a songs manager on this thread, whose scan walks
// the tree as the user's music folder, accelerated and without the size filter. Fill, when
// given, fills a library that is saved in the folder first, which the manager then loads
// as at a start.
struct TFreshLibrary {
  explicit TFreshLibrary(const std::function<void(TVynMediaManager &)> &fill = {}) {
    QDir(UserDataPath).removeRecursively();
    QDir().mkpath(UserDataPath);
    if (fill) {
      TVynMediaManager saved;
      fill(saved);
      if (!saved.SaveAll().Saved)
        std::fprintf(stderr, "the library could not be saved in %s\n", qPrintable(UserDataPath));
    }
    WriteText(OptionsIniName, "[Scan Local Computer]\nScanMode=1\n");
    WriteText(Platform::ConfigHome() + "/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"" + TreeRoot() + "none\"\nXDG_MUSIC_DIR=\"" + TreeRoot() + "\"\n");
    Center = std::make_unique<TVynMediaCenter>();
    Center->LocalMan()->MediaManager()->LoadAll();
    Songs = std::make_unique<TVynSongsManager>();
    Songs->SetMediaCenter(Center.get());
    Songs->LoadLibrary();
    TUltraScanFrame &frame = *Center->LocalMan()->ScanFrame();
    frame.Accelerated = true;
    frame.PersonalFolder = [] { return QString(); };
    TUltraScanIncludeFilterTypes include = frame.Filters.IncludeFilterTypes();
    include.Exclude(iftLimitFileSize);
    frame.Filters.SetIncludeFilterTypes(include);
    // A scan runs on a thread of its own: its clock, read there after each file it hands
    // over (by a listener after the manager's), is the scan thread's processor time.
    struct TCpuReader : IUltraScanListener {
      explicit TCpuReader(std::shared_ptr<std::atomic<qint64>> cpu) : Cpu(std::move(cpu)) {}
      std::shared_ptr<std::atomic<qint64>> Cpu;
      void ReportFile(TUltraScanFrame &, const QString &) override { Cpu->store(ThreadCpuNs()); }
    };
    frame.AddListener(std::make_shared<TCpuReader>(ScanThreadCpu));
  }
  ~TFreshLibrary() {
    Center->LocalMan()->StopScan();
    Songs.reset();
  }
  static void WriteText(const QString &fileName, const QString &text) {
    QDir().mkpath(QFileInfo(fileName).path());
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
      file.write(text.toUtf8());
  }
  // Runs Start and this thread's event loop until the local manager's OnScanDone.
  template <class F> void RunToScanDone(F start, TProbe &probe) {
    RunToScanDone([&](auto body) { probe.Around(body); }, start);
  }
  template <class F> void RunToScanDone(F start) {
    RunToScanDone([](auto body) { body(); }, start);
  }
  template <class A, class F> void RunToScanDone(A around, F start) {
    QEventLoop loop;
    // A handler set before (a window's) still runs first.
    Center->LocalMan()->OnScanDone =
        [&loop, before = Center->LocalMan()->OnScanDone](TVynLocalManager *sender) {
          if (before)
            before(sender);
          QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        };
    around([&] {
      start();
      loop.exec();
    });
  }
  void Report(benchmark::State &state) {
    TVynMediaManager &library = *Center->LocalMan()->MediaManager();
    state.counters["files"] = library.GetFiles()->GetFileCount();
    state.counters["songs"] = library.GetSongs()->GetSongCount();
  }

  std::unique_ptr<TVynMediaCenter> Center;
  std::unique_ptr<TVynSongsManager> Songs;
  // The processor time of the last scan's thread up to its last file, in nanoseconds.
  std::shared_ptr<std::atomic<qint64>> ScanThreadCpu = std::make_shared<std::atomic<qint64>>(0);
};

// The main of a scan benchmark: the allocator's arenas bounded as the program's start
// bounds them (before any thread exists), a user folder of its own, the application object
// TApp (the scan hands its found files to this thread's loop), the library's classes and
// the media-formats module, the tree; then the benchmarks, and AtEnd while the application
// object lives. The output's context names the arena bound.
template <class TApp>
int RunScanBenchmarks(int argc, char **argv, const std::function<void()> &atEnd = {}) {
  const bool bounded = Platform::BoundAllocationArenas();
  benchmark::AddCustomContext(
      "allocator_arenas", bounded ? std::to_string(Platform::kAllocationArenas) + ", as in the program"
                                  : "the C library's own bound (no bound can be set here)");
  QTemporaryDir home;
  qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home.path() + "/user"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  TApp app(argc, argv);
  benchmark::Initialize(&argc, argv);
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  if (!EnsureTree())
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (atEnd)
    atEnd();
  return 0;
}

} // namespace ScanBench
