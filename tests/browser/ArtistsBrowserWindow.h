#pragma once

// The artists browser in a top-level window of its own over a fixture library: the
// browser fills its paint box at the box's origin, the scroll bar stands 20 pixels wide at
// the right; the shared library texts are installed, no "MediaShowFormats.ini" is read.
//
// ArtistsTable makes a library of artists named "Artist 00" on, each with albums of the
// given song counts ("Album 00-0", songs "Song 00-0-00"), in the order the library sorts.

#include "BrowserPictures.h"
#include "BrowserWindow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynMediaShowResource.h"
#include "browser/VynSongDragData.h"
#include "library/LibraryTable.h"
#include "library/model/VynLibraryClasses.h"
#include "support/GuiTest.h" // first: QTest's mouse input through the window system

#include <QWidget>

namespace ZydTest {

inline QString ArtistName(int artist) {
  return QString("Artist %1").arg(artist, 2, 10, QChar('0'));
}
inline QString AlbumName(int artist, int album) {
  return QString("Album %1-%2").arg(artist, 2, 10, QChar('0')).arg(album);
}
inline QString SongTitle(int artist, int album, int song) {
  return QString("Song %1-%2-%3")
      .arg(artist, 2, 10, QChar('0'))
      .arg(album)
      .arg(song, 2, 10, QChar('0'));
}

// Artists[i] holds the song counts of artist i's albums.
inline LibraryTable ArtistsTable(const std::vector<std::vector<int>> &artists,
                                 QDate releaseDate = QDate(2001, 5, 1)) {
  LibraryTable t;
  for (int i = 0; i < int(artists.size()); ++i) {
    t.Artists << ArtistName(i);
    for (int j = 0; j < int(artists[i].size()); ++j) {
      t.Albums.push_back({AlbumName(i, j), ArtistName(i), releaseDate});
      for (int k = 0; k < artists[i][j]; ++k)
        t.Songs.push_back({SongTitle(i, j, k), "", AlbumName(i, j), "", mafMP3, 6, 180000});
    }
  }
  return t;
}

class ArtistsBrowserTest : public GuiTest {
protected:
  static void SetUpTestSuite() {
    InitGlobalPaths();
    RegisterLibraryClasses();
  }

  void SetUp() override {
    GuiTest::SetUp();
    browser->SetMediaManager(&manager);
    box->OnGetDragData = [this](TCustomPaintBox32 *) {
      std::vector<TVynSongItem *> songs;
      browser->GetSelectedSongs(songs);
      std::vector<qint32> ids;
      for (TVynSongItem *song : songs)
        ids.push_back(song->SongId);
      return EncodeSongDragData(ids);
    };
    Resize(600, 500);
  }

  void Build(const std::vector<std::vector<int>> &artists, QDate date = QDate(2001, 5, 1)) {
    built = BuildLibrary(manager, ArtistsTable(artists, date));
    browser->Resize();
  }

  // The browser Width x Height, the window around it; then a layout.
  void Resize(int width, int height) {
    view.ResizeList(width, height);
    browser->Resize();
  }

  // Shows the window (the back buffer takes the box's size) and lays the browser out.
  void Show() {
    if (!window.isVisible()) {
      ASSERT_TRUE(ShowAndWait(window));
    }
    browser->Resize();
  }

  // A paint of the browser into the back buffer, first filled black.
  TBitmap32 &Paint() {
    TBitmap32 &buffer = box->BackBuffer();
    buffer.Clear(0xFF000000);
    browser->Paint(buffer);
    return buffer;
  }

  TVynSongItem *Song(int artist, int album, int song) {
    return built.Songs.value(SongTitle(artist, album, song));
  }
  TVynArtistItem *Artist(int artist) { return built.Artists.value(ArtistName(artist)); }
  TVynAlbumItem *Album(int artist, int album) {
    return built.Albums.value(AlbumName(artist, album));
  }
  // The middle of a song's row as the last walk laid it out.
  QPoint RowPoint(TVynSongItem *song) {
    return song->LayoutRect().center();
  }

  TempDir dir;
  InstalledSharedTexts texts;
  TVynMediaManager manager{dir.Path() + "/Librarys/"};
  BuiltLibrary built;
  // After the library: the browser goes first.
  LayerBrowserWindow<TVynArtistsBrowser> view;
  QWidget &window = view.window;
  TCustomPaintBox32 *box = view.box;
  TSkinScrollBar *bar = view.bar;
  TVynArtistsBrowser *browser = view.browser;
};

} // namespace ZydTest
