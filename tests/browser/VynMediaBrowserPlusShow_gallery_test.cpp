#include "BrowserPictures.h"
#include "BrowserRows.h"
#include "BrowserWindow.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/VynMediaShowResource.h"
#include "support/GuiTest.h"

#include <QDir>

using namespace ZydTest;

namespace {

class BrowserGallery : public GuiTest {
protected:
  static void SetUpTestSuite() { InitGlobalPaths(); }
};

struct Fixture {
  const char *Language;
  QStringList Catalogs;
  QStringList Titles;
};

} // namespace

// The list browser with the program's pictures: two folders with their songs, the second
// song of the first folder selected, so its folder is the current one. The header, count and
// action texts are the shared library texts (simplified Chinese in every language); the
// folder and song names are the fixture's own.
TEST_F(BrowserGallery, FoldersWithTheirSongs) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  ASSERT_TRUE(QDir().mkpath(folder));
  InstalledSharedTexts texts;
  TempDir dir;
  TVynMediaShowResource res;
  res.SetWorkPath(ImagesPath);
  ASSERT_FALSE(res.Artist.SongPlayButton.Empty()) << "the program's pictures";

  const Fixture fixtures[] = {
      {"English",
       {"Road Trip", "Quiet Evenings"},
       {"Highway Song", "Open Sky", "Rain on the Roof", "Lantern", "Slow River"}},
      {"ChineseGB", {"旅途", "安静的夜晚"}, {"公路之歌", "晴空", "屋顶上的雨", "灯笼", "慢慢的河"}},
  };
  for (const Fixture &f : fixtures) {
    BrowserWindow view(600, 420);
    TVynMediaBrowserPlusShow *browser = view.browser;

    std::vector<std::unique_ptr<TVynSongItem>> songs;
    const int lengths[] = {125000, 241000, 3725000, 59000, 300000};
    for (int i = 0; i < f.Titles.size(); ++i) {
      songs.push_back(std::make_unique<TVynSongItem>());
      songs.back()->Title = f.Titles[i];
      songs.back()->SongLength = lengths[i];
      songs.back()->Rate = 2 * i + 1;
    }
    auto presenter = std::make_unique<TRowsPresenter>(browser, dir.File("MediaShowFormats.ini"));
    presenter->Catalogs = {{f.Catalogs[0], {songs[0].get(), songs[1].get()}},
                           {f.Catalogs[1], {songs[2].get(), songs[3].get(), songs[4].get()}}};
    browser->SetPresenter(2, std::move(presenter));
    browser->SetRes(&res);
    browser->Resize();
    browser->SelectItem(1, 0, 1);
    ASSERT_TRUE(ShowAndWait(view.window));

    const QImage shot = view.box->grab().toImage();
    ASSERT_TRUE(shot.save(folder + QString("/MediaBrowser_%1.png").arg(f.Language)));
  }
}
