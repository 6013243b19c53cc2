// The artists browser over a synthetic library of 100,000 songs (2,000 artists, 10,000
// albums of 10 songs; FillLibrary of the library tests) in an 800 x 600 view, beside a
// stock QTreeView over a QStandardItemModel of the same artists, albums and songs (each
// artist an expanded parent row, its albums expanded child rows, their songs rows of
// title, artist, length and rating), on Qt's offscreen platform, with the measures of
// ViewBench.h. Our layout pass measures every artist from the library; the stock view's
// is setModel and expandAll. The goal: a wheel step with its repaint within 16 ms.
// Run the two interleaved, several times, and compare the medians:
//   build-bench/bin/VynArtistsBrowser_bench --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include "../tests/library/SyntheticLibrary.h"
#include "ViewBench.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynLibraryClasses.h"
#include "library/model/VynSongItem.h"

#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWheelEvent>

namespace {

constexpr int kSongs = 100000;
constexpr int kWidth = 800, kHeight = 600;

// The synthetic library, made once per process.
TVynMediaManager &Library() {
  TVynMediaManager &library = ViewBench::SharedLibrary(kSongs);
  if (library.GetArtists()->GetArtistCount() != kSongs / 50)
    std::abort();
  return library;
}

// The artists browser in its paint box beside its scroll bar.
struct BrowserView : ViewBench::LibraryView<TVynArtistsBrowser> {
  BrowserView() : LibraryView(kWidth, kHeight) {}
  void Open() {
    browser->SetMediaManager(&Library());
    Layout();
    Paint();
  }
  int Scroll() const { return browser->TopY(); }
  void ScrollTo(int y) {
    browser->ScrollTo(y);
    Paint();
  }
};

// The stock view over the same artists, albums and songs.
struct StockView : ViewBench::StockTree {
  StockView() : StockTree(kWidth, kHeight) {
    TVynAllArtistLinks &artists = *Library().GetArtists();
    for (int i = 0; i < artists.GetArtistCount(); ++i) {
      TVynArtistItem &artist = *artists.GetArtistItem(i);
      auto *artistRow = new QStandardItem(artist.ArtistName());
      for (int j = 0; j < artist.GetAlbumCount(); ++j) {
        TVynAlbumItem &album = *artist.GetAlbumItem(j);
        auto *albumRow = new QStandardItem(album.AlbumName());
        for (int k = 0; k < album.GetSongCount(); ++k) {
          TVynSongItem *song = album.GetSongItem(k);
          albumRow->appendRow(
              ViewBench::SongRow(song->Title, song->GetArtistName(), song->SongLength, song->Rate));
        }
        artistRow->appendRow(albumRow);
      }
      model.appendRow(artistRow);
    }
    tree.show();
  }
};

} // namespace

using namespace ViewBench;

BENCHMARK_TEMPLATE(LayoutPass, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(LayoutPass, StockView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WheelStep, BrowserView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WheelStep, StockView)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FullRepaint, BrowserView)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(FullRepaint, StockView)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  return ViewBench::Main(argc, argv);
}
