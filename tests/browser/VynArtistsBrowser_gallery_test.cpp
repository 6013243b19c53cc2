#include "ArtistsBrowserWindow.h"

#include <QDir>

using namespace ZydTest;

namespace {

struct Fixture {
  const char *Language;
  QStringList Artists;
  QStringList Albums; // two of the first artist, one of the second
  QStringList Titles; // three, two and two songs
};

LibraryTable GalleryTable(const Fixture &f) {
  LibraryTable t;
  t.Artists = f.Artists;
  t.Albums = {{f.Albums[0], f.Artists[0], QDate(2003, 4, 1)},
              {f.Albums[1], f.Artists[0]},
              {f.Albums[2], f.Artists[1], QDate(1998, 9, 1)}};
  const int albumOf[] = {0, 0, 0, 1, 1, 2, 2};
  const int lengths[] = {125000, 241000, 3725000, 59000, 300000, 198000, 212000};
  for (int i = 0; i < f.Titles.size(); ++i)
    t.Songs.push_back(
        {f.Titles[i], "", f.Albums[albumOf[i]], "", mafMP3, 2 * (i % 5) + 1, lengths[i]});
  return t;
}

} // namespace

// The artists view with the program's pictures: the first artist and its first album
// selected, two of its songs selected, the view scrolled a little. The action, label and
// header texts are the shared library texts (simplified Chinese in every language); the
// names are the fixture's own.
TEST_F(ArtistsBrowserTest, GalleryArtistsWithTheirAlbums) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  TVynMediaShowResource res;
  res.SetWorkPath(ImagesPath);
  ASSERT_FALSE(res.Artist.SongPlayButton.Empty()) << "the program's pictures";
  browser->SetRes(&res);
  browser->SetRandomSeed(7);

  const Fixture fixtures[] = {
      {"English",
       {"Ann Lee", "Bob Marsh"},
       {"Blue Hours", "Red Roads", "Quiet Evenings"},
       {"Highway Song", "Open Sky", "Rain on the Roof", "Lantern", "Slow River", "Harbour",
        "Night Train"}},
      {"ChineseGB",
       {"安 李", "博 马"},
       {"蓝色时光", "红色道路", "安静的夜晚"},
       {"公路之歌", "晴空", "屋顶上的雨", "灯笼", "慢慢的河", "港湾", "夜车"}},
  };
  for (const Fixture &f : fixtures) {
    TempDir libraryDir;
    TVynMediaManager library(libraryDir.Path() + "/Librarys/");
    const BuiltLibrary made = BuildLibrary(library, GalleryTable(f));
    browser->SetMediaManager(&library);
    Resize(640, 760);
    Show();
    browser->SelectArtist(made.Artists.value(f.Artists[0]));
    browser->SelectAlbum(made.Albums.value(f.Albums[0]));
    browser->ClearSelection();
    browser->AddSelectedSong(made.Songs.value(f.Titles[0]));
    browser->AddSelectedSong(made.Songs.value(f.Titles[2]));
    browser->ScrollTo(20);
    box->repaint();
    const QImage shot = box->grab().toImage();
    ASSERT_TRUE(shot.save(folder + QString("/ArtistsBrowser_%1.png").arg(f.Language)));
    browser->SetMediaManager(&manager);
    browser->Clear();
  }
  browser->SetRes(nullptr);
}
