// Load-all and save-all of synthetic libraries of 1,000, 10,000 and 100,000 songs (files,
// folders, albums, artists, combined albums, genres, playlists, full habit lists and
// extra media groups in proportion), each beside reading and writing the same thirteen
// files' bytes raw: read whole, and written through QSaveFile as the stream writes them
// (written, flushed to disk, renamed over the old file).
//
// Run one size per process to read its peak memory:
//   build-bench/bin/VynLibrary_bench --benchmark_filter=/100000
// The peak_rss_MiB counter is the process's peak resident size when the benchmark ends.
// BM_LibraryLoadAll also reports what one load of the library holds, read in a fresh
// process that does nothing but that load (this program again, with --load-figures):
//   heap_KiB_per_song     the allocator's bytes in use after the load less before it, per
//                         song (every group, not only the songs; the block pools' slabs
//                         whole)
//   rss_KiB_per_song      the process's resident size after the load less before it
//   records_KiB_per_song  what the groups' kept child records add once an automatic
//                         save's snapshot has been taken
// The block pools keep their slabs for the process's life and hand a freed block to the
// next object of its size, so a load in the process that ran the timed loads would take
// the blocks those gave back and its heap would hardly grow: the fresh process starts with
// empty pools, as the program's start does.
// BM_SqliteProbeLoad is the peer: the same library's songs and files (every stored field of
// both, texts and dates as text) in two SQLite tables, read into plain records with a hash
// from identifier to record per table (and from path to file), with the same counters (but
// records_KiB_per_song), read the same way.
#include "../tests/library/SyntheticLibrary.h"
#include "ChildProcess.h"
#include "ProcStatus.h"
#include "library/model/VynLibraryClasses.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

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
    if (!library->Manager->SaveAll().Saved)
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

// ---- the SQLite probe ----

void SqliteCheck(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

struct TProbeSong {
  qint32 SongId, FileId, ArtistId, AlbumId, SongLength, SongType, SongKind, Rate, PlayCount,
      MediaType;
  QString Title, Genres, LastPlayedTime, AddedTime;
};
struct TProbeFile {
  qint32 FileId, DirId, FileType, SongId, SongLength;
  qint64 FileSize;
  QString FileName;
};
struct TProbeLibrary {
  std::vector<TProbeSong> Songs;
  std::vector<TProbeFile> Files;
  QHash<qint32, qint32> SongById, FileById; // identifier to place
  QHash<QString, qint32> FileByPath;
};

QString SqliteFile(int songs) {
  TSavedLibrary &library = Library(songs);
  static QTemporaryDir folder; // beside the library folder, whose saves take every file
  const QString name = folder.path() + QStringLiteral("/probe-%1.sqlite").arg(songs);
  if (QFile::exists(name))
    return name;
  sqlite3 *db = nullptr;
  SqliteCheck(sqlite3_open(QFile::encodeName(name).constData(), &db), db);
  SqliteCheck(sqlite3_exec(db,
                           "CREATE TABLE songs (id INT, file INT, artist INT, album INT, "
                           "length INT, type INT, kind INT, rate INT, plays INT, media INT, "
                           "title TEXT, genres TEXT, played TEXT, added TEXT);"
                           "CREATE TABLE files (id INT, dir INT, type INT, song INT, "
                           "length INT, size INT, name TEXT); BEGIN",
                           nullptr, nullptr, nullptr),
              db);
  sqlite3_stmt *song = nullptr, *file = nullptr;
  SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO songs VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1,
                                 &song, nullptr),
              db);
  SqliteCheck(sqlite3_prepare_v2(db, "INSERT INTO files VALUES (?,?,?,?,?,?,?)", -1, &file,
                                 nullptr),
              db);
  auto text = [](sqlite3_stmt *statement, int column, const QString &value) {
    const QByteArray bytes = value.toUtf8();
    sqlite3_bind_text(statement, column, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
  };
  TVynAllSongLinks &allSongs = *library.Manager->GetSongs();
  for (int i = 0; i < allSongs.Count(); ++i) {
    auto *s = static_cast<TVynSongItem *>(allSongs.Items(i));
    int column = 1;
    for (qint32 value : {s->SongId, s->FileId(), s->ArtistId(), s->AlbumId(), s->SongLength,
                         qint32(s->SongType), qint32(s->SongKind), s->Rate, s->PlayCount,
                         qint32(s->MediaType)})
      sqlite3_bind_int(song, column++, value);
    text(song, column++, s->Title);
    text(song, column++, s->Genres);
    text(song, column++, s->LastPlayedTime.toString(Qt::ISODateWithMs));
    text(song, column++, s->AddedTime.toString(Qt::ISODateWithMs));
    SqliteCheck(sqlite3_step(song), db);
    sqlite3_reset(song);
  }
  TVynAllFileLinks &allFiles = *library.Manager->GetFiles();
  for (int i = 0; i < allFiles.Count(); ++i) {
    auto *f = static_cast<TVynFileItem *>(allFiles.Items(i));
    int column = 1;
    for (qint32 value : {f->FileId, f->DirId, qint32(f->FileType), f->SongId, f->SongLength})
      sqlite3_bind_int(file, column++, value);
    sqlite3_bind_int64(file, column++, f->FileSize);
    text(file, column++, f->FileName());
    SqliteCheck(sqlite3_step(file), db);
    sqlite3_reset(file);
  }
  sqlite3_finalize(song);
  sqlite3_finalize(file);
  SqliteCheck(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
  return name;
}

std::unique_ptr<TProbeLibrary> SqliteLoad(const QString &name) {
  auto library = std::make_unique<TProbeLibrary>();
  sqlite3 *db = nullptr;
  SqliteCheck(sqlite3_open_v2(QFile::encodeName(name).constData(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              db);
  auto text = [](sqlite3_stmt *statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
  };
  sqlite3_stmt *select = nullptr;
  SqliteCheck(sqlite3_prepare_v2(db, "SELECT * FROM songs", -1, &select, nullptr), db);
  while (sqlite3_step(select) == SQLITE_ROW) {
    TProbeSong &s = library->Songs.emplace_back();
    int column = 0;
    for (qint32 *value : {&s.SongId, &s.FileId, &s.ArtistId, &s.AlbumId, &s.SongLength,
                          &s.SongType, &s.SongKind, &s.Rate, &s.PlayCount, &s.MediaType})
      *value = sqlite3_column_int(select, column++);
    for (QString *value : {&s.Title, &s.Genres, &s.LastPlayedTime, &s.AddedTime})
      *value = text(select, column++);
    library->SongById.insert(s.SongId, qint32(library->Songs.size() - 1));
  }
  sqlite3_finalize(select);
  SqliteCheck(sqlite3_prepare_v2(db, "SELECT * FROM files", -1, &select, nullptr), db);
  while (sqlite3_step(select) == SQLITE_ROW) {
    TProbeFile &f = library->Files.emplace_back();
    int column = 0;
    for (qint32 *value : {&f.FileId, &f.DirId, &f.FileType, &f.SongId, &f.SongLength})
      *value = sqlite3_column_int(select, column++);
    f.FileSize = sqlite3_column_int64(select, column++);
    f.FileName = text(select, column++);
    library->FileById.insert(f.FileId, qint32(library->Files.size() - 1));
    library->FileByPath.insert(f.FileName, qint32(library->Files.size() - 1));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return library;
}

// ---- what one load holds, in a fresh process ----

// The child's side: loads the library in the folder at Path (Kind "library") or the
// probe's file at Path (Kind "sqlite") and prints the heap bytes the load took, the
// resident KiB it added and the heap bytes a save's snapshot of the library then added.
int PrintLoadFigures(const char *kind, const char *path) {
  RegisterLibraryClasses();
  const size_t heapBefore = HeapInUse();
  const long rssBefore = BenchStatus::StatusKiB("VmRSS");
  std::unique_ptr<TVynMediaManager> manager;
  std::unique_ptr<TProbeLibrary> probe;
  if (std::strcmp(kind, "library") == 0) {
    manager = std::make_unique<TVynMediaManager>(QString::fromLocal8Bit(path));
    if (!manager->LoadAll().isEmpty())
      return 1;
  } else {
    probe = SqliteLoad(QString::fromLocal8Bit(path));
  }
  const size_t heapLoaded = HeapInUse();
  const long rssLoaded = BenchStatus::StatusKiB("VmRSS");
  if (manager)
    manager->TakeSaveSnapshot(true);
  std::printf("%zu %ld %zu\n", heapLoaded - heapBefore, rssLoaded - rssBefore,
              HeapInUse() - heapLoaded);
  return 0;
}

// Runs the child of PrintLoadFigures and reports its figures per song.
void ReportLoadFigures(benchmark::State &state, const char *kind, const QString &path) {
  const QList<QByteArray> figures =
      BenchChild::Run({QStringLiteral("--load-figures"), QLatin1String(kind), path})
          .simplified()
          .split(' ');
  if (figures.size() != 3) {
    state.SkipWithError("the load in a fresh process failed");
    return;
  }
  const double songs = double(state.range(0));
  state.counters["heap_KiB_per_song"] = figures[0].toDouble() / 1024.0 / songs;
  state.counters["rss_KiB_per_song"] = figures[1].toDouble() / songs;
  if (std::strcmp(kind, "library") == 0)
    state.counters["records_KiB_per_song"] = figures[2].toDouble() / 1024.0 / songs;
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
  ReportLoadFigures(state, "library", library.Path());
}

void BM_SqliteProbeLoad(benchmark::State &state) {
  const QString name = SqliteFile(int(state.range(0)));
  for (auto _ : state) {
    auto library = SqliteLoad(name);
    benchmark::DoNotOptimize(library->Songs.size());
    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  ReportLoadFigures(state, "sqlite", name);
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
    if (!library.Manager->SaveAll().Saved)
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
BENCHMARK(BM_SqliteProbeLoad)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibrarySaveAll)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return BenchChild::Main(argc, argv, "--load-figures", 2,
                          [](char **args) { return PrintLoadFigures(args[0], args[1]); });
}
