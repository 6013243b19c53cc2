/*
 * Registers the library's items, their lists and the song, file and album reference classes with
 * the class registry in one call.
 */
#include "library/VynLibraryClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "library/VynAlbumItems.h"
#include "library/VynFileItems.h"
#include "library/VynGenres.h"
#include "library/VynMediaStandardItem.h"
#include "library/VynMyHabits.h"
#include "library/VynPlaylists.h"
#include "library/VynRefItems.h"
#include "library/VynSongItem.h"

void RegisterLibraryClasses() {
  // Every class is passed as a template argument of a single registration; a class left out of
  // this list is not registered by this call.
  RegisterUltraClasses<
      TVynFileItem, TVynDirectoryItem, TVynSongItem, TVynSongOnlineData, TVynAlbumItem,
      TVynArtistItem, TVynMyFavoriteSongItem, TVynMyFavoriteSongsItem, TVynRecentlyPlayedSongItem,
      TVynRecentlyPlayedSongsItem, TVynTopHitsSongItem, TVynTopHitsSongsItem, TVynTopHitsArtistItem,
      TVynTopHitsArtistsItem, TVynPlaylistItem, TVynPlaylistItems, TVynMyDownloadedSongItem,
      TVynMyDownloadedSongsItems, TVynAllGenresLinks, TVynGenreItems, TVynRefSongItem,
      TVynRefFileItem, TVynRefAlbumItem, TVynCombineAlbumItem, TVynAllCombineAlbumLinks,
      TVynMySearchHistoryItems, TVynMySearchHistoryItem, TVynMediaStandardItem>();
}
