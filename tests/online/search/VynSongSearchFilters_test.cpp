/*
 * Tests for the song-result filters. A result becomes a five-field text joined by "@@@@". Feeding
 * that text to the filters' SetText runs the single file-size filter, which rejects results under
 * 1048576 bytes.
 */
#include "online/search/VynSongSearchFilters.h"

#include <gtest/gtest.h>

namespace {

// The parameter text a caller makes from a result.
QString ParamText(const QString &title, qint64 size) {
  TVynSongSearchFilterParamData data;
  data.SongTitle = title;
  data.ArtistTitle = "Artist";
  data.AlbumTitle = "Album";
  data.ConnectSpeed = 250;
  data.FileSize = size;
  return data.GetText();
}

TEST(VynSongSearchFiltersTest, RejectsResultsBelowOneMebibyte) {
  struct {
    const char *Name;
    QString Text;
    bool Rejected;
  } cases[] = {
      {"OneByteShort", ParamText("Song", 1048575), true},
      {"ExactlyOneMebibyte", ParamText("Song", 1048576), false},
      {"AboveFourGibibytes", ParamText("Song", 5LL << 30), false},
      {"EmptyTitleStillReadsTheSize", ParamText("", 3000000), false},
      {"EmptyTitleSmallFile", ParamText("", 1000), true},
      {"SizeNotANumber", "Song@@@@Artist@@@@Album@@@@250@@@@big", true},
      {"SizeMissing", "Song@@@@Artist@@@@Album@@@@250", true},
  };
  // One filters object is reused for every case, so each SetText must judge its text afresh, with
  // nothing carried over from the one before.
  TVynSongSearchFilters filters;
  for (const auto &c : cases) {
    filters.SetText(c.Text);
    // A rejection shows as Matched and Stopped together. Matched holds for a missing or
    // non-numeric size too, so only Stopped tells those apart: 1048575 is one byte under 1048576
    // and stops.
    EXPECT_EQ(filters.Matched && filters.Stopped, c.Rejected) << c.Name;
    EXPECT_TRUE(filters.Matched) << c.Name;
  }
  filters.SetText(""); // nothing to judge: no match, never a rejection
  EXPECT_FALSE(filters.Matched);
  EXPECT_FALSE(filters.Stopped);
}

TEST(VynSongSearchFiltersTest, ParamTextRoundTripsWithFiveFields) {
  TVynSongSearchFilterParamData data;
  data.SongTitle = "歌";
  data.ArtistTitle = "";
  data.AlbumTitle = "Album";
  data.ConnectSpeed = -3;
  data.FileSize = 5LL << 30;
  // The empty artist leaves two separators back to back, and 5 << 30 prints as 5368709120.
  EXPECT_EQ(data.GetText(), "歌@@@@@@@@Album@@@@-3@@@@5368709120");

  TVynSongSearchFilterParamData back;
  // The "stale" value checks that SetText overwrites a field with the empty text instead of
  // keeping the old value.
  back.ArtistTitle = "stale";
  ASSERT_TRUE(back.SetText(data.GetText()));
  EXPECT_EQ(back.SongTitle, "歌");
  EXPECT_EQ(back.ArtistTitle, "");
  EXPECT_EQ(back.AlbumTitle, "Album");
  EXPECT_EQ(back.ConnectSpeed, -3);
  EXPECT_EQ(back.FileSize, 5LL << 30);

  EXPECT_FALSE(back.SetText(""));
  back.Clear();
  EXPECT_EQ(back.GetText(), "@@@@@@@@@@@@0@@@@0");
}

TEST(VynSongSearchFiltersTest, ChainHoldsOneFileSizeFilterAndItClones) {
  TVynSongSearchFilters filters;
  ASSERT_EQ(filters.Items()->Count(), 1);
  auto *limit = dynamic_cast<TVynSongSearchFilterLimiFileSize *>(filters.Items()->GetItem(0));
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->LimitSize, 1048576);

  std::unique_ptr<TUltraFilterItemObject> clone = limit->Clone();
  ASSERT_NE(dynamic_cast<TVynSongSearchFilterLimiFileSize *>(clone.get()), nullptr);
  // Size 10 is under LimitSize, so the clone both matches and stops, like the original.
  clone->RunTest(ParamText("Song", 10));
  EXPECT_TRUE(clone->Matched);
  EXPECT_TRUE(clone->Stop);

  filters.InitFilters(); // rebuilding does not add a second one
  EXPECT_EQ(filters.Items()->Count(), 1);
}

} // namespace
