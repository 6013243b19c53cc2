// The page scanner on result pages of 100 KB to 2 MB (100 to 10,000 rows), beside the time
// gumbo takes to parse the same page. Each page is 80 KB of scripts and navigation around
// its rows, as result pages are. Scan: rows of a title and an artist under a looped rule,
// then a next-page link, with a receiver that takes every field. ScanMissingChild: the
// same with a third child whose marker appears nowhere, which a walk that searched again
// from every row would pay for with the rest of the page each time.

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/SyncQueue.h"
#include "online/web/UltraWebScanData.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gumbo.h>

namespace {

// %1: the line of the missing child, or nothing (an empty line is skipped).
constexpr char kRules[] = R"([Rules]
FieldCount=5
ItemTitle0=0,Row
ItemTitle1=1,Song
ItemTitle2=1,Artist
ItemTitle3=%1
ItemTitle4=0,Next
[ScanItem_Row]
Title=Row
ScanFrom=<tr class="result">
ScanTo=</td>
Options=[wsiLooped]
DataCalled=0
[ScanItem_Song]
Title=Song
ScanFrom=<a class="song" href="
ScanTo="
[ScanItem_Artist]
Title=Artist
ScanFrom=<td class="artist">
ScanTo=</td>
Options=[wsiClearResultTags]
[ScanItem_Missing]
Title=Missing
ScanFrom=<td class="lyric">
ScanTo=</td>
DataCalled=0
[ScanItem_Next]
Title=Next
ScanFrom=<a class="next" href="
ScanTo="
)";

QString Page(int rows) {
  QString page = QStringLiteral("<html><head><title>results</title><script>");
  while (page.size() < 40 * 1024)
    page +=
        QStringLiteral("function f%1(a){return a*%1+document.title.length;}\n").arg(page.size());
  page += QStringLiteral("</script></head><body><div class=\"nav\">");
  while (page.size() < 80 * 1024)
    page += QStringLiteral("<a href=\"/c/%1\">Category %1</a> | ").arg(page.size());
  page += QStringLiteral("</div><table>");
  for (int i = 0; i < rows; ++i)
    page +=
        QStringLiteral("<tr class=\"result\"><td>%1</td><td><a class=\"song\" "
                       "href=\"/song/%1.mp3\">Song %1</a></td><td class=\"artist\"><b>"
                       "Artist %2</b></td><td class=\"size\">3.2 MB</td><td><a href=\"/lyric/%1\">"
                       "lyric</a></td></tr>\n")
            .arg(i, 5, 10, QLatin1Char('0'))
            .arg(i % 97);
  page += QStringLiteral("</table><a class=\"next\" href=\"/page/2\">next</a></body></html>");
  return page;
}

void Scan(benchmark::State &state, const char *missingLine) {
  const int rows = int(state.range(0));
  QTemporaryDir dir;
  const QString ini = dir.filePath("rules.ini");
  QFile file(ini);
  file.open(QIODevice::WriteOnly);
  file.write(QString::fromLatin1(kRules).arg(QLatin1String(missingLine)).toUtf8());
  file.close();
  TUltraRegIniFile store;
  store.SetPath(ini);
  TUltraWebScanData scan;
  scan.LoadScanRules(&store, QStringLiteral("Rules"));
  qint64 fields = 0;
  qint64 bytes = 0;
  Platform::MessageTarget receiver([&](Platform::Message &m) {
    if (m.Msg == scan.NotifyScanDataMsgValue) {
      ++fields;
      bytes += scan.ScanResult().size();
    }
  });
  scan.ReceiveWnd = receiver.Id();
  const QString page = Page(rows);
  for (auto _ : state) {
    scan.HtmlResult = page;
    scan.Start();
    Platform::SyncQueue::ProcessCurrent(); // the posted completion
  }
  state.counters["page_KB"] = double(page.toUtf8().size()) / 1024;
  state.counters["fields"] = double(fields) / double(state.iterations());
  benchmark::DoNotOptimize(bytes);
}

void GumboParse(benchmark::State &state) {
  const QByteArray page = Page(int(state.range(0))).toUtf8();
  for (auto _ : state) {
    GumboOutput *output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    benchmark::DoNotOptimize(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.counters["page_KB"] = double(page.size()) / 1024;
}

} // namespace

BENCHMARK_CAPTURE(Scan, Rows, "")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Scan, RowsWithAMissingChild, "1,Missing")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GumboParse)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
