// Reading and writing a settings file of 300 keys in 20 sections, through the
// program's INI engine and, for comparison, through QSettings in INI format.
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
// next open has to read and parse it.
QString FreshCopy(const QTemporaryDir &dir, const QString &file, int round) {
  QFile::remove(dir.filePath(QStringLiteral("copy%1.ini").arg(round - 1)));
  const QString copy = dir.filePath(QStringLiteral("copy%1.ini").arg(round));
  QFile::copy(file, copy);
  return copy;
}

void WriteWithEngine(const QString &file) {
  TUltraIniFile ini(file);
  ini.BeginUpdate();
  for (int s = 0; s < kSections; ++s)
    for (int k = 0; k < kKeysPerSection; ++k)
      ini.WriteString(SectionName(s), KeyName(k), Value(s, k));
  ini.EndUpdate();
}

void WriteWithQSettings(const QString &file) {
  QSettings settings(file, QSettings::IniFormat);
  for (int s = 0; s < kSections; ++s) {
    settings.beginGroup(SectionName(s));
    for (int k = 0; k < kKeysPerSection; ++k)
      settings.setValue(KeyName(k), Value(s, k));
    settings.endGroup();
  }
  settings.sync();
}

void BM_UltraIniFileRead(benchmark::State &state) {
  QTemporaryDir dir;
  const QString file = dir.filePath("ZydPlayer.ini");
  WriteWithEngine(file);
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
  WriteWithQSettings(file);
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
  WriteWithEngine(file);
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
  WriteWithQSettings(file);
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

} // namespace

BENCHMARK_MAIN();
