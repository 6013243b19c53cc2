// Load-all and save-all of synthetic libraries of 1,000, 10,000 and 100,000 songs (files,
// folders, albums, artists, combined albums, genres, playlists, full habit lists and
// extra media groups in proportion), each beside reading and writing the same thirteen
// files' bytes raw: read whole, and written through QSaveFile as the stream writes them
// (written, flushed to disk, renamed over the old file).
//
// Run one size per process to read its peak memory:
//   build-bench/bin/VynLibrary_bench --benchmark_filter=/100000
// The peak_rss_MiB counter is the process's peak resident size when the benchmark ends.
// BM_LibraryLoadAll also reports heap_KiB_per_song, the heap a loaded library holds per song
// (every group, not only the songs), and records_KiB_per_song, what the groups' kept child
// records add once an automatic save's snapshot has been taken.
#include "../tests/library/SyntheticLibrary.h"
#include "library/VynLibraryClasses.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>

namespace {

// A saved library of a size, made once per process.
struct TSavedLibrary {
  QTemporaryDir Folder;
  std::unique_ptr<TVynMediaManager> Manager;
  std::map<QString, QByteArray> Files; // name, bytes

  QString Path() const { return Folder.path() + QStringLiteral("/"); }
};

TSavedLibrary &Library(int songs) {
  static std::map<int, std::unique_ptr<TSavedLibrary>> made;
  std::unique_ptr<TSavedLibrary> &library = made[songs];
  if (!library) {
    RegisterLibraryClasses();
    library = std::make_unique<TSavedLibrary>();
    library->Manager = std::make_unique<TVynMediaManager>(library->Path());
    ZydTest::FillLibrary(*library->Manager, songs, QString());
    if (!library->Manager->SaveAll(false).Saved)
      std::abort();
    // The INI engine's lock file beside the counters file is not a library file.
    for (const QString &name :
         QDir(library->Path()).entryList(QDir::Files).filter(QRegularExpression("\\.dat$")))
      library->Files[name] = [&] {
        QFile file(library->Path() + name);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
      }();
    if (library->Files.size() != 13)
      std::abort();
  }
  return *library;
}

void ReportPeakMemory(benchmark::State &state, const TSavedLibrary &library) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
  qint64 bytes = 0;
  for (const auto &[name, content] : library.Files)
    bytes += content.size();
  state.counters["library_MiB"] = double(bytes) / (1024.0 * 1024.0);
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Bytes the allocator has handed out and not got back (small blocks and mapped ones).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_LibraryLoadAll(benchmark::State &state) {
  TSavedLibrary &library = Library(int(state.range(0)));
  for (auto _ : state) {
    auto manager = std::make_unique<TVynMediaManager>(library.Path());
    if (!manager->LoadAll().isEmpty())
      std::abort();
    benchmark::DoNotOptimize(manager->GetSongs()->GetSongCount());
    state.PauseTiming(); // freeing the library is not loading it
    manager.reset();
    state.ResumeTiming();
  }
  ReportPeakMemory(state, library);
  const size_t empty = HeapInUse();
  {
    TVynMediaManager manager(library.Path());
    manager.LoadAll();
    const size_t loaded = HeapInUse();
    manager.TakeSaveSnapshot(true);
    const double songs = double(state.range(0)) * 1024.0;
    state.counters["heap_KiB_per_song"] = double(loaded - empty) / songs;
    state.counters["records_KiB_per_song"] = double(HeapInUse() - loaded) / songs;
  }
}

void BM_RawRead(benchmark::State &state) {
  TSavedLibrary &library = Library(int(state.range(0)));
  for (auto _ : state)
    for (const auto &[name, content] : library.Files) {
      QFile file(library.Path() + name);
      if (!file.open(QIODevice::ReadOnly))
        std::abort();
      benchmark::DoNotOptimize(file.readAll().size());
    }
  ReportPeakMemory(state, library);
}

void BM_LibrarySaveAll(benchmark::State &state) {
  TSavedLibrary &library = Library(int(state.range(0)));
  for (auto _ : state)
    if (!library.Manager->SaveAll(false).Saved)
      std::abort();
  ReportPeakMemory(state, library);
}

void BM_RawWrite(benchmark::State &state) {
  TSavedLibrary &library = Library(int(state.range(0)));
  for (auto _ : state)
    for (const auto &[name, content] : library.Files) {
      QSaveFile file(library.Path() + name);
      if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
          !file.commit())
        std::abort();
    }
  ReportPeakMemory(state, library);
}

} // namespace

BENCHMARK(BM_LibraryLoadAll)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySaveAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
