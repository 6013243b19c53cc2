#pragma once

// The media enumerations and small records shared by the library, the online search, the
// download engine, the play queue, the settings and the windows. Stored files and the
// options file keep these values by ordinal (sets by their value names), so the values
// below are fixed: never reorder them, only append.

#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <iterator>

// A stored ordinal as a value of E (whose value names are Names); Default for an ordinal
// the enumeration does not have, so a damaged file never yields an impossible value.
template <class E, std::size_t N>
constexpr E OrdinalToEnum(const char *const (&)[N], qint32 Ordinal, E Default) {
  return Ordinal >= 0 && Ordinal < qint32(N) ? static_cast<E>(Ordinal) : Default;
}

// Kinds of extra media groups of the library.
enum TVynMediaClassifiedType : int {
  mctCustom = 0,
  mctAudio = 1,
  mctVideo = 2,
  mctAccompaniment = 3,
  mctMyCreatedSongs = 4,
};
inline constexpr const char *TVynMediaClassifiedTypeNames[] = {
    "mctCustom", "mctAudio", "mctVideo", "mctAccompaniment", "mctMyCreatedSongs"};
static_assert(std::size(TVynMediaClassifiedTypeNames) == mctMyCreatedSongs + 1);

// Song formats the automatic download of a search accepts.
enum TVynAutoDownloadSongType : int {
  adstMP3 = 0,
  adstWMA = 1,
  adstRM = 2,
  adstSWF = 3,
};
inline constexpr const char *TVynAutoDownloadSongTypeNames[] = {"adstMP3", "adstWMA", "adstRM",
                                                                "adstSWF"};
static_assert(std::size(TVynAutoDownloadSongTypeNames) == adstSWF + 1);
using TVynAutoDownloadSongFormats = TUltraSet<TVynAutoDownloadSongType>;

// Song formats the play-now search accepts for the play-while-downloading cache.
enum TVynSongSearchCacheAutoSongType : int {
  astMP3 = 0,
  astWMA = 1,
  astRM = 2,
  astSWF = 3,
};
inline constexpr const char *TVynSongSearchCacheAutoSongTypeNames[] = {"astMP3", "astWMA", "astRM",
                                                                       "astSWF"};
static_assert(std::size(TVynSongSearchCacheAutoSongTypeNames) == astSWF + 1);
using TVynSongSearchCacheAutoSongFormats = TUltraSet<TVynSongSearchCacheAutoSongType>;

// How a found link is proved: by downloading its first bytes, or by connecting to it.
enum TVynSongLinkCheckMode : int {
  slcmDownload = 0,
  slcmConnect = 1,
};
inline constexpr const char *TVynSongLinkCheckModeNames[] = {"slcmDownload", "slcmConnect"};
static_assert(std::size(TVynSongLinkCheckModeNames) == slcmConnect + 1);

// What clicking a song name in a web page starts: an online search, or direct play.
enum TVynKeywordActionType : int {
  katSearch = 0,
  katPlay = 1,
};
inline constexpr const char *TVynKeywordActionTypeNames[] = {"katSearch", "katPlay"};
static_assert(std::size(TVynKeywordActionTypeNames) == katPlay + 1);

// The user's preset for the play-while-downloading cache.
enum TVynSearchCacheUserMode : int {
  cumHighNet = 0,
  cumLowNet = 1,
  cumPlayFast = 2,
  cumHighQuality = 3,
};
inline constexpr const char *TVynSearchCacheUserModeNames[] = {"cumHighNet", "cumLowNet",
                                                               "cumPlayFast", "cumHighQuality"};
static_assert(std::size(TVynSearchCacheUserModeNames) == cumHighQuality + 1);

// State of one download job; its transitions belong to the download job.
enum TUltraMultiDownloadState : int {
  mldsReady = 0,
  mldsWaiting = 1,
  mldsRequiring = 2,
  mldsDownloading = 3,
  mldsDownloadPause = 4,
  mldsDownloadBreak = 5,
  mldsDownloadDone = 6,
  mldsDownloadFailed = 7,
  mldsStopping = 8,
  mldsUnused = 9,
};
inline constexpr const char *TUltraMultiDownloadStateNames[] = {
    "mldsReady",         "mldsWaiting",       "mldsRequiring",    "mldsDownloading",
    "mldsDownloadPause", "mldsDownloadBreak", "mldsDownloadDone", "mldsDownloadFailed",
    "mldsStopping",      "mldsUnused"};
static_assert(std::size(TUltraMultiDownloadStateNames) == mldsUnused + 1);

// How a library song list names its songs.
enum TVynSongListDisplayMode : int {
  sdmFileName = 0,
  sdmFileNameSingerTitle = 1,
  sdmSingerTitle = 2,
  sdmSingerTitleFileName = 3,
  sdmNone = 4,
};
inline constexpr const char *TVynSongListDisplayModeNames[] = {
    "sdmFileName", "sdmFileNameSingerTitle", "sdmSingerTitle", "sdmSingerTitleFileName", "sdmNone"};
static_assert(std::size(TVynSongListDisplayModeNames) == sdmNone + 1);

// The same choice for playlists.
enum TVynPlaylistDisplayMode : int {
  pdmFileName = 0,
  pdmFileNameSingerTitle = 1,
  pdmSingerTitle = 2,
  pdmSingerTitleFileName = 3,
  pdmNone = 4,
};
inline constexpr const char *TVynPlaylistDisplayModeNames[] = {
    "pdmFileName", "pdmFileNameSingerTitle", "pdmSingerTitle", "pdmSingerTitleFileName", "pdmNone"};
static_assert(std::size(TVynPlaylistDisplayModeNames) == pdmNone + 1);

// Whether a song is shown by its song name or its file name.
enum TVynSongDisplayType : int {
  sdtAutoDetect = 0,
  sdtSongName = 1,
  sdtFileName = 2,
};
inline constexpr const char *TVynSongDisplayTypeNames[] = {"sdtAutoDetect", "sdtSongName",
                                                           "sdtFileName"};
static_assert(std::size(TVynSongDisplayTypeNames) == sdtFileName + 1);

// Handed to the play queue's song-downloaded event when a song is complete in the
// play-while-downloading cache. Every field starts empty.
class TVynDownloadedSongData : public QObject {
public:
  explicit TVynDownloadedSongData(QObject *Owner = nullptr) : QObject(Owner) {}

  QString CachedFileName; // full path of the finished cache file
  QString SongTitle;
  QString ArtistTitle;
  QString AlbumTitle;
  QStringList DownloadUrls; // the song's download addresses, one per entry
  QString SearchKeyText;    // the keyword the song was found with
};

// The answer of the test whether a song is already present in the play queue, the
// download queue or among the downloaded files.
class TVynCheckExistSongsData : public QObject {
public:
  explicit TVynCheckExistSongsData(QObject *Owner = nullptr) : QObject(Owner) { Reset(); }

  // Not found anywhere.
  void Reset() {
    InPlaylist = false;
    InDownloading = false;
    InDownloaded = false;
    PlaylistIndex = -1;
    DownloadingIndex = -1;
    DownloadedIndex = -1;
  }

  bool InPlaylist = false;
  bool InDownloading = false;
  bool InDownloaded = false;
  int PlaylistIndex = -1;
  int DownloadingIndex = -1;
  int DownloadedIndex = -1;
};
