/*
 * Registers the library's persistent classes in one RegisterUltraClasses call.
 */
#include "library/model/VynLibraryClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

void RegisterLibraryClasses() {
  // A persistent class added to the library must also be added to this list; otherwise its stored
  // objects cannot be made by class name when a library file is read.
  RegisterUltraClasses<
      TVynFileItem, TVynDirectoryItem, TVynSongItem, TVynSongOnlineData, TVynAlbumItem,
      TVynArtistItem, TVynMyFavoriteSongItem, TVynMyFavoriteSongsItem, TVynRecentlyPlayedSongItem,
      TVynRecentlyPlayedSongsItem, TVynTopHitsSongItem, TVynTopHitsSongsItem, TVynTopHitsArtistItem,
      TVynTopHitsArtistsItem, TVynPlaylistItem, TVynPlaylistItems, TVynMyDownloadedSongItem,
      TVynMyDownloadedSongsItems, TVynAllGenresLinks, TVynGenreItems, TVynRefSongItem,
      TVynRefFileItem, TVynRefAlbumItem, TVynCombineAlbumItem, TVynAllCombineAlbumLinks,
      TVynMySearchHistoryItems, TVynMySearchHistoryItem, TVynMediaStandardItem>();
}
