// Filtering a song page of 6,250 to 50,000 links into a record's links, as an engine does
// with a fetched song page: the page's links collected, the media links kept once each in
// the order of acceptance, and the record's link list made of them (a link that differs
// from one kept only by case goes). A quarter of the page's links repeat earlier ones, some
// in other case. The time per link stays the same at every size when the filter is linear.
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/search/VynSongLinksGetter.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

QString Page(int links) {
  QString page = QStringLiteral("<html><body>\n");
  for (int i = 0; i < links; ++i) {
    const int n = i % 4 == 3 ? i / 2 : i;
    const QString link =
        QStringLiteral("http://songs.example/album%1/song%2.mp3").arg(n % 50).arg(n);
    page += QStringLiteral("<a href=\"%1\">Song %2</a><br>\n")
                .arg(i % 8 == 7 ? link.toUpper() : link)
                .arg(i);
  }
  return page + QStringLiteral("</body></html>\n");
}

void BM_SongPageLinks(benchmark::State &state) {
  const int links = int(state.range(0));
  const QString page = Page(links);
  TVynSongLinksGetterObject engine;
  TVynOnlineSongLinkDataItem row;
  row.AddUrl(QStringLiteral("http://songs.example/page.html"), QString(), 0, 0);
  qint64 kept = 0;
  for (auto _ : state) {
    TVynSongLinksValidItem item;
    item.GetObject = &engine;
    item.SetData(&row);
    item.Referer = QStringLiteral("http://songs.example/page.html");
    item.SongLinkHtml = page;
    item.ParseLinks();
    kept = item.Data()->SongUrls()->Count();
  }
  state.counters["kept"] = double(kept);
  state.SetItemsProcessed(state.iterations() * links);
}

} // namespace

BENCHMARK(BM_SongPageLinks)
    ->Arg(6250)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
