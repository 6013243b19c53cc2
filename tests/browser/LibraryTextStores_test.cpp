/*
 * Checks the program's per-language text store files against expected wording. The first test
 * opens the English file of each entry's store. It reads the key from the "Properties" section
 * when the key contains a dot and from "Strings" otherwise, then compares the decoded value with
 * the expected text. The second test walks every language the dispatcher names. It requires the
 * loader store to have empty Strings and Properties sections, and the manager store to hold
 * RenameCatalogMenu_MyCreatedSongs as a present but empty value. Both tests call InitGlobalPaths
 * before building file names from ProgramPath.
 */
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One expected text: which store file holds it, under which key, and its English wording.
struct QuotedText {
  // The store's base name, passed to TUltraTextStore::FileName together with the language
  // "English".
  const char *Store;
  const char *Key; // "<object>.<Property>" for a property
  // Compared with the stored value after TUltraTextStore::DecodeValue, so it is the decoded form,
  // not the raw ini text.
  const char *English;
};

// The English wording the library windows' texts are known by.
const QuotedText kQuoted[] = {
    {"fmLocalGlobalResource", "MyFavoriteNodeTitle", "My Favorites"},
    {"fmLocalGlobalResource", "RecentlyPlayedNodeTitle", "Recently Played"},
    {"fmLocalGlobalResource", "TopHitsSongsNodeTitle", "Top Hits Songs"},
    {"fmLocalGlobalResource", "TopHitsArtistsNodeTitle", "Top Hits Artists"},
    {"fmLocalGlobalResource", "MyDownloadedSongsNodeTitle", "My Downloaded Songs"},
    {"fmLocalGlobalResource", "MySearchHistoryNodeTitle", "Search Histories"},
    {"fmLocalGlobalResource", "UntitledArtist", "Untitled Artist"},
    {"fmLocalGlobalResource", "UntitledAlbum", "Untitled Album"},
    {"fmLocalGlobalResource", "UntitledGenreTitle", "None"},
    {"fmLocalGlobalResource", "UntitledPlaylistTitle", "Untitled Playlist %1"},
    {"fmLocalGlobalResource", "Rate0", "None"},
    {"fmLocalGlobalResource", "Rate1", "Star 1"},
    {"fmLocalGlobalResource", "Rate2", "Star 2"},
    {"fmLocalGlobalResource", "Rate3", "Star 3"},
    {"fmLocalGlobalResource", "Rate4", "Star 4"},
    {"fmLocalGlobalResource", "Rate5", "Star 5"},
    {"fmLocalGlobalResource", "ActionButtonTitle", "> Action"},
    {"fmLocalGlobalResource", "AlbumArtistTitle", "Artist:"},
    {"fmLocalGlobalResource", "AlbumAlbumTitle", "Album:"},
    {"fmLocalGlobalResource", "AlbumReleaseDate", "Release Date:"},
    {"fmLocalGlobalResource", "NullReleaseDate", "<none>"},
    {"fmLocalGlobalResource", "ArtistInfoFmtStr", "Album Count: %d"},
    {"fmLocalGlobalResource", "ImportFiles", "Import Music Files"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeaderFormat_SongCount", "Song Count: %d"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Rate", "Rating"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Artist", "Artist"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Time", "Length"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Play", "Play"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Ring", "Ring"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Lyric", "Lyric"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_Title", "Title"},
    {"fmLocalGlobalResource", "MediaShowSongItemHeader_HitCount", "Hit Count"},
    {"fmLocalGlobalResource", "PromptDelAlbum", "Are you sure delete album: \"%s\"?"},
    {"fmLocalGlobalResource", "PromptDelArtist", "Are you sure delete artist: \"%s\"?"},
    {"fmLocalGlobalResource", "PromptRenameAlbum", "Please input new album name:"},
    {"fmLocalGlobalResource", "PromptRenameArtist", "Please input new artist name:"},
    {"fmLocalGlobalResource", "PromptRenameSong", "Please input new song name:"},

    {"fmLocalManager", "QuickSeekTitle_Folders", "Select Folder:"},
    {"fmLocalManager", "QuickSeekTitle_Artists", "Select Artist:"},
    {"fmLocalManager", "QuickSeekTitle_CombineAlbums", "Select Album:"},
    {"fmLocalManager", "QuickSeekTitle_Genres", "Select Genres:"},
    {"fmLocalManager", "QuickSeekTitle_Playlists", "Select Playlist:"},
    {"fmLocalManager", "QuickSeekTitle_MyHabits", "Select MyHabits:"},
    {"fmLocalManager", "QuickSeekTitle_MyVideo", "Select My Video:"},
    {"fmLocalManager", "QuickSeekTitle_MyAccompaniment", "My Accompaniment"},
    {"fmLocalManager", "QuickSeekTitle_MyCreatedSongs", "My Created Songs"},
    {"fmLocalManager", "QuickSeekTitle_Search", "Select Search:"},
    {"fmLocalManager", "MyFoldersRootTitle", "Folders"},
    {"fmLocalManager", "MyArtistsRootTitle", "Artists"},
    {"fmLocalManager", "CombineAlbumsRootTitle", "Albums"},
    {"fmLocalManager", "GenresRootTitle", "Genres"},
    {"fmLocalManager", "PlaylistsRootTitle", "Playlists"},
    {"fmLocalManager", "MyHabitsRootTitle", "Listening History"},
    {"fmLocalManager", "MyVideoRootTitle", "My Video"},
    {"fmLocalManager", "RootTitle_MyAccompaniment", "My Accompaniment"},
    {"fmLocalManager", "RootTitle_MyCreatedSongs", "My Created Songs"},
    {"fmLocalManager", "SearchRootTitle", "Search Results"},
    {"fmLocalManager", "PromptInsertLocalFile", "Scanning file: %s"},
    {"fmLocalManager", "PromptScanDone", "Scan all musics done.\nYou can enjoy musics now!"},
    {"fmLocalManager", "PromptScanLocalPath", "Scanning path: %s"},
    {"fmLocalManager", "PromptRenameFile", "Please input new file name"},
    {"fmLocalManager", "PromptRenameCatalogItem", "Please input new title"},
    {"fmLocalManager", "PromptNewPlaylistTitle", "Input new playlist title"},
    {"fmLocalManager", "PromptDelSong", "Are you sure delete song: \"%s\"?"},
    {"fmLocalManager", "PromptDeleteMultiSong", "Are you sure delete these songs?"},
    {"fmLocalManager", "PromptDelDir", "Are you sure delete folder: \"%s\"?"},
    {"fmLocalManager", "PromptDelAlbum", "Are you sure delete album: \"%s\"?"},
    {"fmLocalManager", "PromptDelGenre", "Are you sure to delete genre: \"%s\"?"},
    {"fmLocalManager", "PromptDeletePlaylistItems", "Are you sure delete playlist: %s?"},
    {"fmLocalManager", "PromptClearMyHabitsItems", "Are you sure clear %s?"},
    {"fmLocalManager", "SearchResultTitle", "Search Results"},
    {"fmLocalManager", "RenameFileMenu_Folders", "Rename File Title"},
    {"fmLocalManager", "RenameFileMenu_Artists", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_CombineAlbums", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_Genres", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_Playlists", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_MyHabits", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_MyVideo", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_MyAccompaniment", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_MyCreatedSongs", "Rename Track Title"},
    {"fmLocalManager", "RenameFileMenu_Search", "Rename Track Title"},
    {"fmLocalManager", "RenameCatalogMenu_Folders", "Rename Folder Title"},
    {"fmLocalManager", "RenameCatalogMenu_Artists", "Rename Artist Title"},
    {"fmLocalManager", "RenameCatalogMenu_CombineAlbums", "Rename Album Title"},
    {"fmLocalManager", "RenameCatalogMenu_Genres", "Rename Genres Title"},
    {"fmLocalManager", "RenameCatalogMenu_Playlists", "Rename Playlist Title"},
    {"fmLocalManager", "RenameCatalogMenu_MyHabits", "Rename MyHabit Title"},
    {"fmLocalManager", "RenameCatalogMenu_MyVideo", "Rename My Video Title"},
    {"fmLocalManager", "RenameCatalogMenu_MyAccompaniment", "Rename Accompaniment Title"},
    {"fmLocalManager", "RenameCatalogMenu_MyCreatedSongs", ""},
    {"fmLocalManager", "RenameCatalogMenu_Search", "Rename Search Title"},
    {"fmLocalManager", "actPlayNow.Caption", "Play"},
    {"fmLocalManager", "actPlaySongs.Caption", "Play"},
    {"fmLocalManager", "actAddSongToPL.Caption", "Add to Now Playing"},
    {"fmLocalManager", "actAddAlbumToPL.Caption", "Add to Now Playing"},
    {"fmLocalManager", "actAddArtistToPL.Caption", "Add to Now Playing"},
    {"fmLocalManager", "actPlayAlbum.Caption", "Play All"},
    {"fmLocalManager", "actPlayArtist.Caption", "Play All"},
    {"fmLocalManager", "actPlayListCatalog.Caption", "Play All"},
    {"fmLocalManager", "actAddListCatalogToNowPlayings.Caption", "Add to Now Playing"},
    {"fmLocalManager", "actPlaySearchAll.Caption", "Play All Search"},
    {"fmLocalManager", "actPlaySongListsSelectedItems.Caption", "Play"},
    {"fmLocalManager", "actAddSongListsSelectedToNowPlayings.Caption", "Add to Now Playing"},
    {"fmLocalManager", "actPlayTopHitsArtistItem.Caption", "Play Songs of Artist"},
    {"fmLocalManager", "actAddTopHitsArtistToNowPlaying.Caption", "Add Artist to Now Playing"},
    {"fmLocalManager", "actPlayCurrentSong.Caption", "&Play"},
    {"fmLocalManager", "actShowSongProperties.Caption", "Properties && Editor"},
    {"fmLocalManager", "actShowItemProperties.Caption", "&Property"},
    {"fmLocalManager", "actRenameArtist.Caption", "Rename Artist Title"},
    {"fmLocalManager", "actRenameAlbum.Caption", "Rename Album Title"},
    {"fmLocalManager", "actRenameSong.Caption", "Rename Track Title"},
    {"fmLocalManager", "actChangeAlbumPic.Caption", "Select Cover Picture"},
    {"fmLocalManager", "actDelSong.Caption", "Delete"},
    {"fmLocalManager", "actDelAlbum.Caption", "Delete"},
    {"fmLocalManager", "actDelArtist.Caption", "Delete"},
    {"fmLocalManager", "actDeleteCatalogItem.Caption", "Delete"},
    {"fmLocalManager", "actDeleteMyFavoriteSongs.Caption", "Delete"},
    {"fmLocalManager", "actSaveSongsAsNewPlaylist.Caption", "Save as New Playlist"},
    {"fmLocalManager", "actSaveCatalogItemAsNewPlaylist.Caption", "Save as New Playlist"},
    {"fmLocalManager", "actAddSongsToMyFavoriteSongs.Caption", "Add to My Favorites"},
    {"fmLocalManager", "ActImportFiles.Caption", "Import"},
    {"fmLocalManager", "actImportDirectory.Caption", "Import Folder"},
    {"fmLocalManager", "actImportLocalSongToSongItem.Caption", "Import Local Song File"},
    {"fmLocalManager", "actLocSong.Caption", "Locate on Disk"},
    {"fmLocalManager", "actLocateFolder.Caption", "Locate on Disk"},
    {"fmLocalManager", "actSearchSongRing.Caption", "Ring"},
    {"fmLocalManager", "actSearchSongLyric.Caption", "Lyric"},
    {"fmLocalManager", "actRescanMyComputer.Caption", "Rescan Computer"},
    {"fmLocalManager", "actDownloadSong.Caption", "Download Music"},
    {"fmLocalManager", "actSearchLocalSongs.Caption", "Search"},

    {"fmScanWizard", "TfmScanWizard", "Rescan the Computer"},
    {"fmScanWizard", "strAskStopScan", "Are you sure stop scanning?"},

    {"fmSongProperties", "TfmSongProperties", "Track Properties & Track Editor"},
    {"fmSongProperties", "PromptSaveData", "Some song information modified, are you save it now?"},
};

} // namespace

// The table is walked in order; one wrong text is reported and the walk goes on, but a missing
// store file stops the whole test.
TEST(LibraryTextStores, EachQuotedEnglishTextStandsUnderItsKey) {
  InitGlobalPaths();
  for (const QuotedText &quoted : kQuoted) {
    // The path is built from ProgramPath, the language name and the store name, so it follows
    // wherever InitGlobalPaths pointed ProgramPath.
    const QString file = TUltraTextStore::FileName(ProgramPath, "English", quoted.Store);
    // An ASSERT rather than an EXPECT, because every later read from an absent file would only
    // repeat the failure.
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    const QString key = quoted.Key;
    // Keys of the form "object.Property" are properties, for example "actPlayNow.Caption"; plain
    // keys such as "Rate1" are strings.
    const bool property = key.contains('.');
    // Each entry reopens its store's file; entries of the same store are not batched.
    TUltraIniFile ini(file);
    const QString section = property ? "Properties" : "Strings";
    // The existence check is separate from the read, so a missing key is reported as missing and
    // not only as a wrong value.
    EXPECT_TRUE(ini.ValueExists(section, key)) << quoted.Store << " " << quoted.Key;
    // The "?" default matches no expected text, so an absent key also fails here instead of
    // passing for an expected empty text.
    EXPECT_EQ(TUltraTextStore::DecodeValue(ini.ReadString(section, key, "?")), quoted.English)
        << quoted.Store << " " << quoted.Key;
  }
}

// Run for every language, not just English, so a language file that adds texts to the loader store
// or drops the empty caption fails.
TEST(LibraryTextStores, TheLoaderAndTheEmptyCaptionHoldNoText) {
  InitGlobalPaths();
  // Each language name from TUltraLangDispatcher::LanguageNames chooses that language's copy of
  // both stores.
  for (const QString &language : TUltraLangDispatcher::LanguageNames()) {
    TUltraIniFile loader(TUltraTextStore::FileName(ProgramPath, language, "fmLocalManLoader"));
    // ReadSection must return nothing for both sections; the language name is printed to show
    // which file broke the rule.
    EXPECT_TRUE(loader.ReadSection("Strings").isEmpty()) << language.toStdString();
    EXPECT_TRUE(loader.ReadSection("Properties").isEmpty()) << language.toStdString();
    TUltraIniFile window(TUltraTextStore::FileName(ProgramPath, language, "fmLocalManager"));
    // Presence and emptiness are checked apart: the key must be there.
    EXPECT_TRUE(window.ValueExists("Strings", "RenameCatalogMenu_MyCreatedSongs"));
    // The value is read raw, without DecodeValue, and the "?" default turns an absent key into a
    // mismatch.
    EXPECT_EQ(window.ReadString("Strings", "RenameCatalogMenu_MyCreatedSongs", "?"), "");
  }
}
