// Reading an upgrade information file that lists 1,000 and 5,000 files (each address with
// its hash and size) into its keys and its file list, as the upgrade centre does after the
// download and the restart helper again before it installs.
#include "services/upgrade/UpgradeInfo.h"

#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

QString InfoText(int files) {
  QString text = QStringLiteral("#version=2.0\r\n#method=0\r\n#message={New:\r\nfaster}\r\n");
  for (int i = 1; i <= files; ++i)
    text += QStringLiteral("#url%1=https://upgrade.example/files/f%1.ini\r\n#sha256%1=%2\r\n#size%1=%1\r\n")
                .arg(i)
                .arg(QString(64, u'a'));
  return text;
}

void BM_UpgradeInfoFileList(benchmark::State &state) {
  const QString text = InfoText(int(state.range(0)));
  for (auto _ : state) {
    const Upgrade::TInfoKeys keys(text);
    QStringList values;
    for (const QString &key : keys.UrlKeys())
      values << keys.Value(key) << keys.Value(QStringLiteral("sha256") + key.mid(3))
             << keys.Value(QStringLiteral("size") + key.mid(3));
    benchmark::DoNotOptimize(values);
  }
}

} // namespace

BENCHMARK(BM_UpgradeInfoFileList)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
