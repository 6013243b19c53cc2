// Reading and writing a settings file of 300 keys in 20 sections, and building larger
// files key by key, through the program's INI engine and, for comparison, through
// QSettings in INI format; and two processes writing into one file at once.
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSections = 20;
constexpr int kKeysPerSection = 15;

QString SectionName(int s) {
  return QStringLiteral("Section%1").arg(s);
}
QString KeyName(int k) {
  return QStringLiteral("OptionKey%1").arg(k);
}
QString Value(int s, int k) {
  return (k % 3 == 0)   ? QString::number(s * 1000 + k)
         : (k % 3 == 1) ? QStringLiteral("1")
                        : QStringLiteral("Some text value %1.%2").arg(s).arg(k);
}

// A copy of the file under a new name (the previous round's copy is removed), so the
// next open has to read and parse it. Dated a minute back, as a settings file read at
// start-up is: the engine compares a file changed in the last few milliseconds with its
// copy on every read, since its file time may not show a change made so soon after.
QString FreshCopy(const QTemporaryDir &dir, const QString &file, int round) {
  QFile::remove(dir.filePath(QStringLiteral("copy%1.ini").arg(round - 1)));
  const QString copy = dir.filePath(QStringLiteral("copy%1.ini").arg(round));
  QFile::copy(file, copy);
  QFile out(copy);
  if (out.open(QIODevice::ReadWrite))
    out.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
  return copy;
}

// Building a file key by key in one update pass, one key of every section in turn, so
// every section but the last already ends in the blank line before the next one when
// its next key comes. Arguments: sections, keys per section.
void BuildWithEngine(const QString &file, int sections, int keys) {
  TUltraIniFile ini(file);
  ini.BeginUpdate();
  for (int k = 0; k < keys; ++k)
    for (int s = 0; s < sections; ++s)
      ini.WriteString(SectionName(s), KeyName(k), Value(s, k));
  ini.EndUpdate();
}

void BuildWithQSettings(const QString &file, int sections, int keys) {
  QSettings settings(file, QSettings::IniFormat);
  for (int k = 0; k < keys; ++k)
    for (int s = 0; s < sections; ++s)
      settings.setValue(SectionName(s) + QLatin1Char('/') + KeyName(k), Value(s, k));
  settings.sync();
}

void BM_UltraIniFileRead(benchmark::State &state) {
  QTemporaryDir dir;
  const QString file = dir.filePath("ZydPlayer.ini");
  BuildWithEngine(file, kSections, kKeysPerSection);
  int round = 0;
  for (auto _ : state) {
    // A path of its own each round: the engine keeps recently used files in memory.
    state.PauseTiming();
    const QString copy = FreshCopy(dir, file, ++round);
    state.ResumeTiming();
    TUltraIniFile ini(copy);
    qint64 sum = 0;
    for (int s = 0; s < kSections; ++s)
      for (int k = 0; k < kKeysPerSection; ++k)
        sum += ini.ReadString(SectionName(s), KeyName(k), QString()).size();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_UltraIniFileRead);

void BM_QSettingsIniRead(benchmark::State &state) {
  QTemporaryDir dir;
  const QString file = dir.filePath("ZydPlayer.ini");
  BuildWithQSettings(file, kSections, kKeysPerSection);
  int round = 0;
  for (auto _ : state) {
    // A path of its own each round: QSettings keeps parsed files in memory too.
    state.PauseTiming();
    const QString copy = FreshCopy(dir, file, ++round);
    state.ResumeTiming();
    QSettings settings(copy, QSettings::IniFormat);
    qint64 sum = 0;
    for (int s = 0; s < kSections; ++s) {
      settings.beginGroup(SectionName(s));
      for (int k = 0; k < kKeysPerSection; ++k)
        sum += settings.value(KeyName(k)).toString().size();
      settings.endGroup();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_QSettingsIniRead);

// Every write pass changes every value, so the file is really rewritten each time.
void BM_UltraIniFileWrite(benchmark::State &state) {
  QTemporaryDir dir;
  const QString file = dir.filePath("ZydPlayer.ini");
  BuildWithEngine(file, kSections, kKeysPerSection);
  TUltraIniFile ini(file);
  int round = 0;
  for (auto _ : state) {
    ++round;
    ini.BeginUpdate();
    for (int s = 0; s < kSections; ++s)
      for (int k = 0; k < kKeysPerSection; ++k)
        ini.WriteInteger(SectionName(s), KeyName(k), round * 1000 + k);
    ini.EndUpdate();
  }
}
BENCHMARK(BM_UltraIniFileWrite);

void BM_QSettingsIniWrite(benchmark::State &state) {
  QTemporaryDir dir;
  const QString file = dir.filePath("ZydPlayer.ini");
  BuildWithQSettings(file, kSections, kKeysPerSection);
  QSettings settings(file, QSettings::IniFormat);
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int s = 0; s < kSections; ++s) {
      settings.beginGroup(SectionName(s));
      for (int k = 0; k < kKeysPerSection; ++k)
        settings.setValue(KeyName(k), round * 1000 + k);
      settings.endGroup();
    }
    settings.sync();
  }
}
BENCHMARK(BM_QSettingsIniWrite);

template <void (*Build)(const QString &, int, int)> void BM_Build(benchmark::State &state) {
  QTemporaryDir dir;
  int round = 0;
  for (auto _ : state) {
    // A new name each round, so no copy of an earlier round is reused.
    state.PauseTiming();
    QFile::remove(dir.filePath(QStringLiteral("build%1.ini").arg(round)));
    const QString file = dir.filePath(QStringLiteral("build%1.ini").arg(++round));
    state.ResumeTiming();
    Build(file, int(state.range(0)), int(state.range(1)));
  }
}
BENCHMARK(BM_Build<BuildWithEngine>)
    ->Name("BM_UltraIniFileBuild")
    ->Args({50, 100})
    ->Args({50, 200})
    ->Args({50, 400})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<BuildWithQSettings>)
    ->Name("BM_QSettingsIniBuild")
    ->Args({50, 100})
    ->Args({50, 200})
    ->Args({50, 400})
    ->Unit(benchmark::kMillisecond);

// Two processes write 1,000 keys each, key by key, into one file through objects that
// stay open; "kept" is the share of the 2,000 keys found in the file afterwards.
void BM_UltraIniFileTwoProcessWriters(benchmark::State &state) {
  constexpr int kWrites = 1000;
  QTemporaryDir dir;
  int round = 0;
  double kept = 0;
  for (auto _ : state) {
    const QString file = dir.filePath(QStringLiteral("race%1.ini").arg(++round));
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
      state.SkipWithError("pipe");
      break;
    }
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      if (children[c] == 0) {
        TUltraIniFile ini(file);
        ini.ReadString("S", "P0", QString());
        char go;
        ::close(pipeFds[1]);
        (void)::read(pipeFds[0], &go, 1); // both start together
        bool ok = true;
        for (int i = 0; i < kWrites; ++i)
          ok &= ini.WriteInteger("S", QStringLiteral("%1%2").arg(QChar(u'P' + c)).arg(i), i);
        ::_exit(ok ? 0 : 1);
      }
    }
    ::close(pipeFds[0]);
    ::close(pipeFds[1]); // the children read end-of-file: go
    for (const pid_t child : children)
      ::waitpid(child, nullptr, 0);
    state.PauseTiming();
    TUltraIniFile ini(file);
    int found = 0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kWrites; ++i)
        found += ini.ReadInteger("S", QStringLiteral("%1%2").arg(QChar(u'P' + c)).arg(i), -1) == i;
    kept += double(found) / (2 * kWrites);
    state.ResumeTiming();
  }
  state.counters["kept"] = benchmark::Counter(kept, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UltraIniFileTwoProcessWriters)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
