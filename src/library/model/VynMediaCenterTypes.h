#pragma once

// Small enumerations of the local library.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

#include <iterator>

// How a scanned folder is shared; kept in memory only.
enum TVynShareDirType : int {
  sdtKazaa = 0,
};
inline constexpr const char *TVynShareDirTypeNames[] = {"sdtKazaa"};
static_assert(std::size(TVynShareDirTypeNames) == sdtKazaa + 1);
using TVynShareDirTypes = TUltraSet<TVynShareDirType>;

// Where an artist came from. Stored by ordinal in the artists file: never reorder.
enum TVynArtistItemType : int {
  aitNone = 0,
  aitInternet = 1,
  aitLocalFile = 2,
};
inline constexpr const char *TVynArtistItemTypeNames[] = {"aitNone", "aitInternet", "aitLocalFile"};
static_assert(std::size(TVynArtistItemTypeNames) == aitLocalFile + 1);

// How an online song came into the library. Stored by ordinal: never reorder.
enum TVynOnlineDownloadSongMode : int {
  odsmSearch = 0,
  odsmDownload = 1,
};
inline constexpr const char *TVynOnlineDownloadSongModeNames[] = {"odsmSearch", "odsmDownload"};
static_assert(std::size(TVynOnlineDownloadSongModeNames) == odsmDownload + 1);

// Which extra media group a TVynMediaStandardItem is; set by the manager, never stored.
enum TVynExtendMediaGroupId : quint8 {
  emgAutomaticly = 0,
  emgMyVideos = 1,
  emgMyAccompaniments = 2,
  emgMyCreatedSongs = 3,
};
inline constexpr const char *TVynExtendMediaGroupIdNames[] = {
    "emgAutomaticly", "emgMyVideos", "emgMyAccompaniments", "emgMyCreatedSongs"};
static_assert(std::size(TVynExtendMediaGroupIdNames) == emgMyCreatedSongs + 1);

// The kinds of catalogue a library view shows.
enum TVynMediaGroupType : int {
  lstFolders = 0,
  lstArtists = 1,
  lstCombineAlbums = 2,
  lstGenres = 3,
  lstPlaylists = 4,
  lstMyHabits = 5,
  lstMyVideos = 6,
  lstMyAccompaniments = 7,
  lstMyCreatedSongs = 8,
  lstSearch = 9,
};
inline constexpr const char *TVynMediaGroupTypeNames[] = {
    "lstFolders",  "lstArtists",  "lstCombineAlbums",    "lstGenres",         "lstPlaylists",
    "lstMyHabits", "lstMyVideos", "lstMyAccompaniments", "lstMyCreatedSongs", "lstSearch"};
static_assert(std::size(TVynMediaGroupTypeNames) == lstSearch + 1);
