// The library side of bench/start-compare: makes a synthetic library in a program home, a
// media tree of tagged files and a home whose library is that tree scanned, and loads a
// library alone, the way the program's library loader does, for the bare figures the
// program's start is compared with.
//   StartLibrary_bench make HOME COUNT   a library of COUNT songs in HOME/Librarys/
//   StartLibrary_bench tree DIR COUNT    COUNT tagged MP3/OGG files in artist/album folders
//                                        below DIR (the scan benchmarks' tree; kept when a
//                                        run made one of that size before)
//   StartLibrary_bench scan HOME DIR     a fresh home whose library is DIR scanned (DIR as
//                                        the user's music folder), saved in HOME/Librarys/
//   StartLibrary_bench load HOME         prints rss_after_kib, load_ms, rss_before_kib and
//                                        peak_rss_kib
#include "../tests/library/SyntheticLibrary.h"
#include "ProcStatus.h"
#include "ScanBenchTree.h"
#include "library/model/VynLibraryClasses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <memory>

namespace {

using BenchStatus::StatusKiB;

QString LibraryFolder(const char *home) {
  return QDir(QString::fromLocal8Bit(home)).absoluteFilePath(QStringLiteral("Librarys")) +
         QLatin1Char('/');
}

int Make(const char *home, int count) {
  QDir().mkpath(LibraryFolder(home));
  TVynMediaManager manager(LibraryFolder(home));
  ZydTest::FillLibrary(manager, count, QString());
  if (!manager.SaveAll().Saved) {
    std::fprintf(stderr, "the library could not be saved in %s\n", home);
    return 1;
  }
  return 0;
}

int Load(const char *home) {
  const long before = StatusKiB("VmRSS");
  QElapsedTimer timer;
  timer.start();
  auto manager = std::make_unique<TVynMediaManager>(LibraryFolder(home));
  const QStringList failed = manager->LoadAll();
  const qint64 ms = timer.elapsed();
  if (!failed.isEmpty()) {
    std::fprintf(stderr, "load failed: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
    return 1;
  }
  // rss_after_kib, what the loaded library keeps, stands before the fields start-compare reads.
  std::printf("songs=%d rss_after_kib=%ld load_ms=%lld rss_before_kib=%ld peak_rss_kib=%ld\n",
              manager->GetSongs()->GetSongCount(), StatusKiB("VmRSS"), static_cast<long long>(ms),
              before, StatusKiB("VmHWM"));
  return 0;
}

// The tree of the scan benchmarks, made at DIR with COUNT files.
int Tree(const char *dir, const char *count) {
  qputenv("ZYD_SCAN_TREE", dir);
  qputenv("ZYD_SCAN_FILES", count);
  return ScanBench::EnsureTree() ? 0 : 1;
}

// Scans DIR into a fresh home at HOME (the paths were set from HOME before this), then
// saves the library there.
int Scan(const char *dir) {
  qputenv("ZYD_SCAN_TREE", dir);
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ScanBench::TFreshLibrary library;
  library.RunToScanDone([&] { library.Songs->StartScan(); });
  TVynMediaManager &manager = *library.Center->LocalMan()->MediaManager();
  if (!manager.SaveAll().Saved) {
    std::fprintf(stderr, "the scanned library could not be saved\n");
    return 1;
  }
  std::printf("scanned songs=%d\n", manager.GetSongs()->GetSongCount());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const QByteArray mode = argc > 2 ? QByteArray(argv[1]) : QByteArray();
  if (mode == "scan" && argc == 4) {
    const QString home = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    qputenv("ZYD_PLAYER_HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
  }
  QCoreApplication app(argc, argv);
  RegisterLibraryClasses();
  if (mode == "tree" && argc == 4)
    return Tree(argv[2], argv[3]);
  if (mode == "scan" && argc == 4) {
    InitGlobalPaths();
    return Scan(argv[3]);
  }
  if (mode == "make" && argc == 4)
    return Make(argv[2], std::atoi(argv[3]));
  if (mode == "load" && argc == 3)
    return Load(argv[2]);
  std::fprintf(stderr, "usage: %s make HOME COUNT | tree DIR COUNT | scan HOME DIR | load HOME\n",
               argv[0]);
  return 2;
}
