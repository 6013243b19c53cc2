/*
 * Pins the name tables of stored enums to fixed ordinals and checks that format sets survive a
 * round trip through their text form. It also checks the not-found state of
 * TVynCheckExistSongsData and the Qt ownership of TVynDownloadedSongData.
 */
#include "Components/EasySystem/Core/Media/VynMediaTypes.h"

#include <gtest/gtest.h>

// Stored files keep these by ordinal: pin the ordinals that the stored data relies on.
TEST(VynMediaTypes, StoredOrdinalsNameTheirValues) {
  struct Case {
    QString name;
    QString expected;
  };
  // Each entry maps a stored ordinal to the name it must keep, so any reordering of an enum fails
  // here.
  const Case cases[] = {
      {EnumName(TVynSongTypeNames, 42), "mafCUE"},
      {EnumName(TVynMediaClassifiedTypeNames, 4), "mctMyCreatedSongs"},
      {EnumName(TUltraMultiDownloadStateNames, 6), "mldsDownloadDone"},
      {EnumName(TUltraMultiDownloadStateNames, 9), "mldsUnused"},
      {EnumName(TVynSongLinkCheckModeNames, 1), "slcmConnect"},
      {EnumName(TVynKeywordActionTypeNames, 1), "katPlay"},
      {EnumName(TVynSearchCacheUserModeNames, 3), "cumHighQuality"},
      {EnumName(TVynSongListDisplayModeNames, 3), "sdmSingerTitleFileName"},
      {EnumName(TVynPlaylistDisplayModeNames, 4), "pdmNone"},
      {EnumName(TVynSongDisplayTypeNames, 2), "sdtFileName"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.name, c.expected);
  // Ordinal 42 must cast straight to mafCUE, the same value its name table reports.
  EXPECT_EQ(static_cast<TVynSongType>(42), mafCUE);
}

TEST(VynMediaTypes, FormatSetsReadBackFromTheirText) {
  // The cases include the empty set and the full set, so both ends of the text form are read back.
  const TVynAutoDownloadSongFormats sets[] = {
      {}, {adstMP3}, {adstMP3, adstWMA}, {adstRM, adstSWF}, {adstMP3, adstWMA, adstRM, adstSWF}};
  for (const TVynAutoDownloadSongFormats &set : sets) {
    const QString text = SetToText(TVynAutoDownloadSongTypeNames, set);
    EXPECT_TRUE(SetFromText<TVynAutoDownloadSongType>(TVynAutoDownloadSongTypeNames, text) == set)
        << text.toStdString();
  }
  const TVynSongSearchCacheAutoSongFormats cacheDefault{astMP3, astWMA};
  // The text form is a bracketed, comma-separated list of names with no spaces.
  EXPECT_EQ(SetToText(TVynSongSearchCacheAutoSongTypeNames, cacheDefault), "[astMP3,astWMA]");
  EXPECT_TRUE(SetFromText<TVynSongSearchCacheAutoSongType>(TVynSongSearchCacheAutoSongTypeNames,
                                                           "[astMP3,astWMA]") == cacheDefault);
}

TEST(VynMediaTypes, CheckExistSongsDataStartsAndResetsToNotFound) {
  TVynCheckExistSongsData data;
  auto expectNotFound = [&] {
    EXPECT_FALSE(data.InPlaylist);
    EXPECT_FALSE(data.InDownloading);
    EXPECT_FALSE(data.InDownloaded);
    EXPECT_EQ(data.PlaylistIndex, -1);
    EXPECT_EQ(data.DownloadingIndex, -1);
    EXPECT_EQ(data.DownloadedIndex, -1);
  };
  expectNotFound();
  data.InPlaylist = data.InDownloading = data.InDownloaded = true;
  data.PlaylistIndex = 3;
  data.DownloadingIndex = 0;
  data.DownloadedIndex = 7;
  // Reset restores every flag to false and every index to -1, the same state a new object starts
  // in.
  data.Reset();
  expectNotFound();
}

TEST(VynMediaTypes, DownloadedSongDataIsFreedWithItsOwner) {
  QObject owner;
  // Owner is a Qt parent, so the data is freed when the owner goes out of scope, and the test
  // never deletes it.
  auto *data = new TVynDownloadedSongData(&owner);
  EXPECT_TRUE(data->CachedFileName.isEmpty());
  EXPECT_TRUE(data->DownloadUrls.isEmpty());
  EXPECT_EQ(data->parent(), &owner);
}
