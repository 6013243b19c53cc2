// The catalogue views of the list browser over the fixture library, in English and in
// simplified Chinese fixture names (the header, count and action texts are the shared
// library texts, simplified Chinese in every language).

#include "CatalogBrowser.h"

using namespace ZydTest;

namespace {

const struct {
  int Slot;
  const char *Name;
} kViews[] = {{kFoldersSlot, "CatalogFolders"},
              {kCombineAlbumsSlot, "CatalogMergedAlbums"},
              {kGenresSlot, "CatalogGenres"},
              {kPlaylistsSlot, "CatalogPlaylists"},
              {kSearchSlot, "CatalogSearch"},
              {kVideosSlot, "CatalogMyVideos"},
              {kAccompanimentsSlot, "CatalogMyAccompaniments"},
              {kCreatedSongsSlot, "CatalogMyCreatedSongs"}};

} // namespace

TEST_F(CatalogGallery, EveryCatalogueViewInEnglish) {
  Build();
  for (const auto &v : kViews)
    Shoot(v.Slot, v.Name, "English");
}

TEST_F(CatalogGallery, EveryCatalogueViewInChinese) {
  Build(true);
  for (const auto &v : kViews)
    Shoot(v.Slot, v.Name, "ChineseGB");
}
