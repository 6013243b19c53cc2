// The listening-habits view over the fixture library, in English and in simplified
// Chinese fixture names: favourites, recently played, the top songs with their hit counts
// (the second one gone) and the top artists (one of ArtistId 0, one deleted).

#include "CatalogBrowser.h"

using namespace ZydTest;

TEST_F(CatalogGallery, HabitsInEnglish) {
  Build();
  SetHeight(900);
  Shoot(kHabitsSlot, "CatalogMyHabits", "English");
}

TEST_F(CatalogGallery, HabitsInChinese) {
  Build(true);
  SetHeight(900);
  Shoot(kHabitsSlot, "CatalogMyHabits", "ChineseGB");
}
