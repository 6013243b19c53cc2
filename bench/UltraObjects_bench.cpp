// The object tree of a song library against SQLite, and the sorted text index at scale.
//
// Tree: a root TUltraItemObject with N records of six texts (30 to 80 bytes, every third
// record in Chinese) and four integers, saved with SaveToFile and loaded with
// LoadFromFile. SQLite: the same records in one table, written in one transaction and read
// back into plain structs of QStrings. RawWrite: the tree file's bytes written to a new
// file, synced and renamed over the old one (the floor of any whole-file save).
//
// Every Load benchmark also reports the peak memory of a fresh process that does only that
// load (peak_MB, VmHWM of a child process that runs this executable with --peak), so the
// figures include the same program baseline on both sides.
//
// Index: N keys in ascending, descending and random order built into a TUltraLinkTextIndex
// at once (as a load rebuilds a module's index) and added one by one, and a module with
// its index on and N children cleared.
#include "ChildProcess.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

// One stored record, the same on both sides.
struct TRecord {
  QString Title, Artist, Album, Genre, FileName, Comment;
  qint32 Track = 0, Year = 0, Length = 0, Rate = 0;
};

class TBenchSongItem : public TUltraItemObject {
  ULTRA_CLASS(TBenchSongItem)
  using TUltraItemObject::TUltraItemObject;
  TRecord R;
  void SaveToStream(TUltraStream &stream) override {
    stream.WriteInteger(1);
    for (const QString *text : {&R.Title, &R.Artist, &R.Album, &R.Genre, &R.FileName, &R.Comment})
      stream.WriteString(*text);
    for (qint32 value : {R.Track, R.Year, R.Length, R.Rate})
      stream.WriteInteger(value);
    TUltraItemObject::SaveToStream(stream);
  }
  void LoadFromStream(TUltraStream &stream) override {
    stream.ReadInteger();
    for (QString *text : {&R.Title, &R.Artist, &R.Album, &R.Genre, &R.FileName, &R.Comment})
      *text = stream.ReadString();
    for (qint32 *value : {&R.Track, &R.Year, &R.Length, &R.Rate})
      *value = stream.ReadInteger();
    TUltraItemObject::LoadFromStream(stream);
  }
};

// A text of 30 to 80 UTF-8 bytes; Chinese (three bytes a character) when asked.
QString MakeText(std::mt19937 &random, const char *prefix, int n, bool chinese) {
  const int bytes = 30 + int(random() % 51);
  QString text = QStringLiteral("%1 %2 ").arg(QLatin1String(prefix)).arg(n);
  if (chinese) {
    static const QString kHan = QStringLiteral("周杰伦七里香晴天稻香夜曲青花瓷东风破告白气球");
    while (text.toUtf8().size() + 3 <= bytes)
      text += kHan[int(random() % kHan.size())];
  } else {
    while (text.size() < bytes)
      text += QChar(u'a' + int(random() % 26));
  }
  return text;
}

std::vector<TRecord> MakeRecords(int count) {
  std::mt19937 random(12345);
  std::vector<TRecord> records(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TRecord &r = records[size_t(i)];
    const bool chinese = i % 3 == 0;
    r.Title = MakeText(random, "Title", i, chinese);
    r.Artist = MakeText(random, "Artist", i, chinese);
    r.Album = MakeText(random, "Album", i, chinese);
    r.Genre = MakeText(random, "Genre", i, false);
    r.FileName = MakeText(random, "/home/user/Music/file", i, chinese);
    r.Comment = MakeText(random, "Comment", i, false);
    r.Track = i % 20;
    r.Year = 1970 + i % 50;
    r.Length = 120000 + i;
    r.Rate = i % 5;
  }
  return records;
}

std::unique_ptr<TUltraItemObject> MakeTree(const std::vector<TRecord> &records) {
  auto root = std::make_unique<TUltraItemObject>();
  for (const TRecord &r : records) {
    auto item = std::make_unique<TBenchSongItem>(root.get());
    item->R = r;
    root->Add(item);
  }
  return root;
}

// ---- SQLite ----

void Check(int rc, sqlite3 *db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

void SqliteSave(const QString &name, const std::vector<TRecord> &records) {
  QFile::remove(name);
  sqlite3 *db = nullptr;
  Check(sqlite3_open(QFile::encodeName(name).constData(), &db), db);
  Check(sqlite3_exec(db,
                     "CREATE TABLE songs (title TEXT, artist TEXT, album TEXT, genre TEXT, "
                     "file TEXT, comment TEXT, track INT, year INT, length INT, rate INT)",
                     nullptr, nullptr, nullptr),
        db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt *insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO songs VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr),
        db);
  for (const TRecord &r : records) {
    int column = 1;
    for (const QString *text : {&r.Title, &r.Artist, &r.Album, &r.Genre, &r.FileName, &r.Comment}) {
      const QByteArray bytes = text->toUtf8();
      sqlite3_bind_text(insert, column++, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    for (qint32 value : {r.Track, r.Year, r.Length, r.Rate})
      sqlite3_bind_int(insert, column++, value);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

std::vector<TRecord> SqliteLoad(const QString &name) {
  sqlite3 *db = nullptr;
  Check(sqlite3_open_v2(QFile::encodeName(name).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
        db);
  sqlite3_stmt *select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM songs", -1, &select, nullptr), db);
  std::vector<TRecord> records;
  while (sqlite3_step(select) == SQLITE_ROW) {
    TRecord &r = records.emplace_back();
    int column = 0;
    for (QString *text : {&r.Title, &r.Artist, &r.Album, &r.Genre, &r.FileName, &r.Comment}) {
      const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(select, column));
      *text = QString::fromUtf8(bytes, sqlite3_column_bytes(select, column));
      ++column;
    }
    for (qint32 *value : {&r.Track, &r.Year, &r.Length, &r.Rate})
      *value = sqlite3_column_int(select, column++);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return records;
}

// The same bytes the tree save produces, through a new file, fsync and rename.
void RawWrite(const QString &name, const QByteArray &bytes) {
  const QByteArray target = QFile::encodeName(name);
  const QByteArray temp = target + ".raw";
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
      ::fsync(fd) != 0)
    std::abort();
  ::close(fd);
  if (::rename(temp.constData(), target.constData()) != 0)
    std::abort();
  const int folder = ::open(QFile::encodeName(name.left(name.lastIndexOf(u'/'))).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(folder);
  ::close(folder);
}

// ---- the files of one size, made once ----

struct TFixture {
  QTemporaryDir Dir;
  std::vector<TRecord> Records;
  QString TreeFile, SqliteFile;
};

TFixture &Fixture(int count) {
  static std::map<int, std::unique_ptr<TFixture>> fixtures;
  std::unique_ptr<TFixture> &f = fixtures[count];
  if (!f) {
    f = std::make_unique<TFixture>();
    f->Records = MakeRecords(count);
    f->TreeFile = f->Dir.filePath(QStringLiteral("tree.dat"));
    f->SqliteFile = f->Dir.filePath(QStringLiteral("songs.db"));
    if (!MakeTree(f->Records)->SaveToFile(f->TreeFile))
      std::abort();
    SqliteSave(f->SqliteFile, f->Records);
  }
  return *f;
}

// ---- peak memory in a fresh process ----

qint64 PeakKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

// The child's side: one load of the named kind, then its peak in kB on stdout.
int RunPeakChild(const QString &what, const QString &file) {
  if (what == QLatin1String("tree")) {
    TUltraItemObject root;
    root.LoadFromFile(file);
    benchmark::DoNotOptimize(root.Count());
    std::printf("%lld\n", static_cast<long long>(PeakKb()));
  } else {
    std::vector<TRecord> records = SqliteLoad(file);
    benchmark::DoNotOptimize(records.size());
    std::printf("%lld\n", static_cast<long long>(PeakKb()));
  }
  return 0;
}

double ChildPeakMb(const char *what, const QString &file) {
  const QByteArray peak = BenchChild::Run({QStringLiteral("--peak"), QLatin1String(what), file});
  return peak.isEmpty() ? -1 : peak.trimmed().toDouble() / 1024.0;
}

// ---- tree and SQLite ----

void BM_TreeLoad(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  for (auto _ : state) {
    auto root = std::make_unique<TUltraItemObject>();
    root->LoadFromFile(f.TreeFile);
    state.PauseTiming();
    if (root->Count() != state.range(0))
      std::abort();
    root.reset(); // freeing has its own benchmark
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = ChildPeakMb("tree", f.TreeFile);
  state.SetComplexityN(state.range(0));
}

void BM_SqliteLoad(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  for (auto _ : state) {
    std::vector<TRecord> records = SqliteLoad(f.SqliteFile);
    state.PauseTiming();
    if (records.size() != size_t(state.range(0)))
      std::abort();
    records = {};
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = ChildPeakMb("sqlite", f.SqliteFile);
  state.SetComplexityN(state.range(0));
}

void BM_TreeSave(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  std::unique_ptr<TUltraItemObject> root = MakeTree(f.Records);
  const QString name = f.Dir.filePath(QStringLiteral("save.dat"));
  for (auto _ : state)
    if (!root->SaveToFile(name))
      std::abort();
  state.SetComplexityN(state.range(0));
}

void BM_SqliteSave(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  const QString name = f.Dir.filePath(QStringLiteral("save.db"));
  for (auto _ : state)
    SqliteSave(name, f.Records);
  state.SetComplexityN(state.range(0));
}

void BM_RawWrite(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  QFile tree(f.TreeFile);
  if (!tree.open(QIODevice::ReadOnly))
    std::abort();
  const QByteArray bytes = tree.readAll();
  const QString name = f.Dir.filePath(QStringLiteral("raw.dat"));
  for (auto _ : state)
    RawWrite(name, bytes);
  state.SetComplexityN(state.range(0));
}

void BM_TreeFree(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<TUltraItemObject>();
    root->LoadFromFile(f.TreeFile);
    state.ResumeTiming();
    root.reset();
  }
  state.SetComplexityN(state.range(0));
}

void BM_SqliteFree(benchmark::State &state) {
  TFixture &f = Fixture(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto records = std::make_unique<std::vector<TRecord>>(SqliteLoad(f.SqliteFile));
    state.ResumeTiming();
    records.reset();
  }
  state.SetComplexityN(state.range(0));
}

void TreeSizes(benchmark::internal::Benchmark *b) {
  b->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_TreeLoad)->Apply(TreeSizes);
BENCHMARK(BM_SqliteLoad)->Apply(TreeSizes);
BENCHMARK(BM_TreeSave)->Apply(TreeSizes);
BENCHMARK(BM_SqliteSave)->Apply(TreeSizes);
BENCHMARK(BM_RawWrite)->Apply(TreeSizes);
BENCHMARK(BM_TreeFree)->Apply(TreeSizes);
BENCHMARK(BM_SqliteFree)->Apply(TreeSizes);

// ---- the sorted index ----

enum TOrder { Ascending, Descending, Random };

std::vector<QString> Keys(int count, TOrder order) {
  std::vector<QString> keys;
  for (int i = 0; i < count; ++i)
    keys.push_back(QStringLiteral("key %1").arg(i, 8, 10, QChar(u'0')));
  if (order == Descending)
    std::reverse(keys.begin(), keys.end());
  else if (order == Random)
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  return keys;
}

// The index a load rebuilds: every key handed over at once.
void BM_IndexBuild(benchmark::State &state, TOrder order) {
  const std::vector<QString> texts = Keys(int(state.range(0)), order);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TUltraLinkTextIndex::TKey> keys;
    for (size_t i = 0; i < texts.size(); ++i)
      keys.push_back({quint32(i), texts[i]});
    auto index = std::make_unique<TUltraLinkTextIndex>();
    state.ResumeTiming();
    index->AddKeys(std::move(keys));
    state.PauseTiming();
    if (index->Count() != int(texts.size()))
      std::abort();
    index.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// Keys added one by one, as a program adds children to a module with its index on.
void BM_IndexAddOneByOne(benchmark::State &state, TOrder order) {
  const std::vector<QString> keys = Keys(int(state.range(0)), order);
  for (auto _ : state) {
    auto index = std::make_unique<TUltraLinkTextIndex>();
    for (size_t i = 0; i < keys.size(); ++i)
      index->AddKey(quint32(i), keys[i]);
    state.PauseTiming();
    if (index->Count() != int(keys.size()))
      std::abort();
    index.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// A module whose index holds its children's titles.
class TBenchIndexedList : public TUltraItemObject {
  ULTRA_CLASS(TBenchIndexedList)
  using TUltraItemObject::TUltraItemObject;

protected:
  void GetIndexKey(const TUltraLinkObject *item, quint32 &id, QString &text) const override {
    auto *song = static_cast<const TBenchSongItem *>(item);
    id = quint32(song->ItemId);
    text = song->R.Title;
  }
};

void BM_IndexedClear(benchmark::State &state, TOrder order) {
  // The list is saved once and loaded before each round (its index rebuilt at once).
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("indexed.dat"));
  {
    TBenchIndexedList list;
    for (const QString &key : Keys(int(state.range(0)), order)) {
      auto item = std::make_unique<TBenchSongItem>(&list);
      item->R.Title = key;
      list.Add(item);
    }
    list.SetIndexDisabled(false);
    if (!list.SaveToFile(name))
      std::abort();
  }
  for (auto _ : state) {
    state.PauseTiming();
    TBenchIndexedList list;
    list.LoadFromFile(name);
    if (list.FindIdByText(QStringLiteral("key %1").arg(0, 8, 10, QChar(u'0'))) < 0)
      std::abort();
    state.ResumeTiming();
    list.Clear();
  }
  state.SetComplexityN(state.range(0));
}

void IndexSizes(benchmark::internal::Benchmark *b) {
  for (int count : {12500, 25000, 50000, 100000})
    b->Arg(count);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK_CAPTURE(BM_IndexBuild, ascending, Ascending)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexBuild, descending, Descending)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexBuild, random, Random)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexAddOneByOne, ascending, Ascending)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexAddOneByOne, descending, Descending)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexAddOneByOne, random, Random)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexedClear, ascending, Ascending)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexedClear, descending, Descending)->Apply(IndexSizes);
BENCHMARK_CAPTURE(BM_IndexedClear, random, Random)->Apply(IndexSizes);

} // namespace

int main(int argc, char **argv) {
  RegisterUltraClasses<TBenchSongItem, TBenchIndexedList>();
  return BenchChild::Main(argc, argv, "--peak", 2, [](char **args) {
    return RunPeakChild(QString::fromLocal8Bit(args[0]), QString::fromLocal8Bit(args[1]));
  });
}
