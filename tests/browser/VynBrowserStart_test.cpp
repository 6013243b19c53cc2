/*
 * Checks the browser's start-up hooks: InstallMediaBrowser publishes a browser factory, a global
 * resource that also serves as the library texts, and registered classes, and
 * UninstallMediaBrowser withdraws them. With the browser installed, a songs manager attached to a
 * media center gets a show resource that the library also points to. The manager loads pictures
 * from its image path and sizes album covers through that resource's cover cache. Without
 * installing, a manager gets no resource.
 */
#include "BrowserPictures.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "browser/LocalGlobalResource.h"
#include "browser/MediaCenterResource.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynMediaShowResource.h"
#include "browser/VynSongPropertiesIntf.h"
#include "library/LocalLibraryTest.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/VynSongsManager.h"

#include <memory>

using namespace ZydTest;

namespace {

class BrowserStartTest : public LocalLibraryTest {
protected:
  // Uninstalling after every test keeps one test's services out of the next; the last test never
  // installs, so uninstalling with nothing installed also runs.
  void TearDown() override { UninstallMediaBrowser(); }
};

} // namespace

TEST_F(BrowserStartTest, InstallHandsTheLibraryTheBrowsersServicesAndUninstallTakesThemBack) {
  InstallMediaBrowser();
  ASSERT_NE(VynMediaBrowserFactory(), nullptr);
  ASSERT_NE(LocalGlobalResource(), nullptr);
  // The library's texts are the same object as the global resource.
  EXPECT_EQ(VynLibraryTexts(), LocalGlobalResource());
  EXPECT_EQ(VynLibraryText("MyFavoriteNodeTitle"), "My Favorites");
  EXPECT_NE(FindUltraClass("TVynMediaShowResource"), nullptr);
  EXPECT_NE(FindUltraClass("TVynMediaCoverImageItem"), nullptr);
  // The factory's properties dialog is the one the library window drives.
  const std::unique_ptr<QObject> dialog =
      VynMediaBrowserFactory()->CreateSongProperties(&Center, nullptr);
  EXPECT_NE(dynamic_cast<IVynSongPropertiesDialog *>(dialog.get()), nullptr);
  MediaCenterResource();

  UninstallMediaBrowser();
  EXPECT_EQ(VynMediaBrowserFactory(), nullptr);
  EXPECT_EQ(VynLibraryTexts(), nullptr);
  EXPECT_EQ(LocalGlobalResource(), nullptr);
  // With no texts installed, a lookup returns its key unchanged.
  EXPECT_EQ(VynLibraryText("MyFavoriteNodeTitle"), "MyFavoriteNodeTitle");

  InstallMediaBrowser(); // again, as a second test in one run would
  EXPECT_NE(VynMediaBrowserFactory(), nullptr);
}

TEST_F(BrowserStartTest, ASongsManagerGetsTheseResourcesAndItsAlbumsTheirCovers) {
  InstallMediaBrowser();
  TempDir images;
  ASSERT_TRUE(WritePicture(images.File("MP3Flag.png"), qRgb(1, 2, 3)));
  ASSERT_TRUE(WritePicture(images.File("DefAlbum1.png"), qRgb(4, 5, 6), 100, 100));
  ASSERT_TRUE(WritePicture(images.File("cover.png"), qRgb(7, 8, 9), 300, 200));

  auto songs = std::make_unique<TVynSongsManager>();
  songs->SetMediaCenter(&Center);
  TVynMediaShowResource *res = ShowResourceOf(songs.get());
  ASSERT_NE(res, nullptr);
  // The manager's resource is the one the library holds.
  EXPECT_EQ(Library().Res, res);

  songs->SetImageWorkPath(images.Path() + "/");
  EXPECT_EQ(res->Common.MP3Flag.Pixel(4, 4), qRgb(1, 2, 3));
  // Only DefAlbum1.png is present, so there is one default cover.
  ASSERT_EQ(res->Artist.DefAlbums.size(), 1u);

  std::unique_ptr<TVynAlbumItem> album = Library().GetAlbums()->NewAlbumItem(7);
  songs->SetAlbumCover(album.get(), images.File("cover.png"));
  const QImage *cover = album->GetCoverImage();
  ASSERT_NE(cover, nullptr);
  // The album keeps a copy of the cache's picture, which lives only as long as the cache.
  const QImage *cached = res->Covers.GetCover(images.File("cover.png"));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(*cover, *cached) << "the cache's picture";
  // The 300 x 200 picture is held at 100 x 100, the same in the cache and in the album.
  EXPECT_EQ(cover->size(), QSize(100, 100));
  EXPECT_EQ(cover->pixel(50, 50), qRgb(7, 8, 9));

  EXPECT_EQ(songs->GetNewPlaylistTitle(), "Untitled Playlist 1");
  songs.reset();
  // Destroying the manager clears the library's resource pointer.
  EXPECT_EQ(Library().Res, nullptr);
}

TEST_F(BrowserStartTest, WithoutTheBrowserASongsManagerHasNoResources) {
  TVynSongsManager songs;
  songs.SetMediaCenter(&Center);
  EXPECT_EQ(ShowResourceOf(&songs), nullptr);
  // A null manager also gives no resource.
  EXPECT_EQ(ShowResourceOf(nullptr), nullptr);
}
