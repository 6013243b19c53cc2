// A million mixed primitives (Integer, Int64, Double, Boolean, String) written to a file
// and read back through TUltraStream, against the same bytes written and read with plain
// buffered C stdio. TUltraStream's save also flushes the file to disk and renames it over
// the target (the atomic save); the StdioSynced variant adds the same fsync to stdio.
#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int kPrimitives = 1000000; // five kinds in turn
const QString kText = QStringLiteral("Artist - Title of a song");

void UltraWriteRead(const QString &name) {
  {
    TUltraStream stream;
    stream.OpenForWrite(name);
    for (int i = 0; i < kPrimitives; i += 5) {
      stream.WriteInteger(i);
      stream.WriteInt64(qint64(i) << 20);
      stream.WriteDouble(i * 0.5);
      stream.WriteBoolean(i & 1);
      stream.WriteString(kText);
    }
    if (!stream.Commit())
      std::abort();
  }
  TUltraStream stream;
  stream.OpenForRead(name);
  qint64 sum = 0;
  for (int i = 0; i < kPrimitives; i += 5) {
    sum += stream.ReadInteger();
    sum += stream.ReadInt64();
    sum += qint64(stream.ReadDouble());
    sum += stream.ReadBoolean();
    sum += stream.ReadString().size();
  }
  benchmark::DoNotOptimize(sum);
}

template <class T> void Put(FILE *file, T value) {
  std::fwrite(&value, sizeof value, 1, file);
}
template <class T> T Get(FILE *file) {
  T value{};
  if (std::fread(&value, sizeof value, 1, file) != 1)
    std::memset(&value, 0, sizeof value);
  return value;
}

void StdioWriteRead(const QString &name, bool sync) {
  const QByteArray path = name.toLocal8Bit();
  FILE *out = std::fopen(path.constData(), "wb");
  for (int i = 0; i < kPrimitives; i += 5) {
    Put<qint32>(out, i);
    Put<qint64>(out, qint64(i) << 20);
    Put<double>(out, i * 0.5);
    Put<qint32>(out, i & 1);
    QByteArray bytes = kText.toUtf8(); // the same conversion the stream does
    Put<qint32>(out, qint32(bytes.size()));
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
  }
  std::fflush(out);
  if (sync)
    fsync(fileno(out));
  std::fclose(out);
  FILE *in = std::fopen(path.constData(), "rb");
  qint64 sum = 0;
  char text[16384];
  for (int i = 0; i < kPrimitives; i += 5) {
    sum += Get<qint32>(in);
    sum += Get<qint64>(in);
    sum += qint64(Get<double>(in));
    sum += (Get<qint32>(in) & 0xFF) != 0;
    qint32 size = Get<qint32>(in);
    if (size < 0 || size > 16384)
      std::abort();
    size_t got = std::fread(text, 1, size_t(size), in);
    sum += QString::fromUtf8(text, qsizetype(got)).size();
  }
  std::fclose(in);
  benchmark::DoNotOptimize(sum);
}

void BM_UltraStream(benchmark::State &state) {
  QTemporaryDir dir;
  for (auto _ : state)
    UltraWriteRead(dir.filePath("bench.dat"));
  state.SetItemsProcessed(state.iterations() * kPrimitives * 2);
}

void BM_Stdio(benchmark::State &state) {
  QTemporaryDir dir;
  for (auto _ : state)
    StdioWriteRead(dir.filePath("bench.dat"), false);
  state.SetItemsProcessed(state.iterations() * kPrimitives * 2);
}

void BM_StdioSynced(benchmark::State &state) {
  QTemporaryDir dir;
  for (auto _ : state)
    StdioWriteRead(dir.filePath("bench.dat"), true);
  state.SetItemsProcessed(state.iterations() * kPrimitives * 2);
}

BENCHMARK(BM_UltraStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stdio)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioSynced)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
