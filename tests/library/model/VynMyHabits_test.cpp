/*
 * Exercises the four listening-habit lists held by the media manager's habits group, plus a
 * standalone search history. The fixture's helpers build an entry for a song and hand it to the
 * list's add call. Every helper goes through Habits(), so all tests act on the one group owned by
 * the fixture's Manager, while the FixedClock member supplies the times that play and hit entries
 * record. The cases cover how limits are clamped, how recent plays reorder and drop out, how hit
 * counts sort, when favourites are refused, and the bytes the group saves and loads.
 */
#include "library/LibraryTestSupport.h"
#include "library/model/VynMyHabits.h"
#include "support/FixedClock.h"

#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

// Carries a nonzero millisecond part so tests can tell whether a stored time keeps its full
// precision or, as HitTime does after a round trip, only its date.
const QDateTime Start(QDate(2024, 5, 6), QTime(13, 14, 15, 16));

class VynMyHabitsTest : public LibraryTest {
protected:
  TVynAllMyHabitsLinks &Habits() { return *Manager.GetMyHabits(); }

  // Entries for the song of SongId.
  template <class TList> auto Entry(TList &list, qint32 songId) {
    // The entry only carries a SongId; whether that id resolves to a song is left to the list's
    // add call.
    auto entry = list.NewEntry();
    entry->SongItem().SetSongId(songId);
    return entry;
  }
  void Play(qint32 songId) {
    auto entry = Entry(*Habits().RecentlyPlayedSongs(), songId);
    // AddPlayed's answer is dropped here; the tests read the list's order instead.
    Habits().RecentlyPlayedSongs()->AddPlayed(entry);
  }
  int Hit(qint32 songId) {
    auto entry = Entry(*Habits().TopHitsSongs(), songId);
    return Habits().TopHitsSongs()->AddHit(entry);
  }
  int HitArtist(qint32 artistId, const QString &name) {
    auto entry = Habits().TopHitsArtists()->NewEntry();
    entry->ArtistId = artistId;
    entry->Title = name;
    return Habits().TopHitsArtists()->AddHit(entry);
  }
  int Favorite(qint32 songId) {
    auto entry = Entry(*Habits().MyFavoriteSongs(), songId);
    const int index = Habits().MyFavoriteSongs()->AddFavorite(entry);
    // An accepted entry is moved out of the caller's pointer, leaving it null, and answers an
    // index of 0 or more; a refused one answers a negative index and keeps the pointer set, so
    // both sides of this check must agree.
    EXPECT_EQ(entry == nullptr, index >= 0) << "a refused entry stays with the caller";
    return index;
  }
  // The SongIds of a list's entries in order.
  template <class TList> std::vector<qint32> SongIds(const TList &list) {
    std::vector<qint32> ids;
    for (int i = 0; i < list.Count(); ++i)
      ids.push_back(list.GetEntry(i)->SongItem().SongId());
    return ids;
  }

  // Constructed at Start; Advance moves it forward in milliseconds, as the 1500 ms step in the
  // recently played test uses.
  FixedClock Clock{Start};
};

// ---- limits ----

enum class HabitList { Favorites, Recent, TopSongs, TopArtists, SearchHistory };

// One row of the limit table: which list to change, through which setter, and the MaxCount and
// RealCount pair the list must then report; the last two fields matter only to the favourites row.
struct LimitCase {
  const char *Name;
  HabitList List;
  bool ViaRealCount; // set RealCount instead of MaxCount
  qint32 Value;
  qint32 MaxCount;
  qint32 RealCount;       // 0 for lists without one
  int Favorites = 0;      // favourites added afterwards
  int CountAfterAdds = 0; // entries then held
};

class VynHabitLimitsTest : public VynMyHabitsTest,
                           public ::testing::WithParamInterface<LimitCase> {};

// Sets the limit on a list of the kind and answers MaxCount and RealCount (0 without one).
template <class TList>
std::pair<qint32, qint32> SetLimit(TList &list, bool viaRealCount, qint32 value) {
  // HasReal is a compile-time flag of the list type, so the RealCount calls are compiled only for
  // lists that have them; for the rest viaRealCount is ignored and MaxCount is set.
  if constexpr (TList::HasReal) {
    if (viaRealCount)
      list.SetRealCount(value);
    else
      list.SetMaxCount(value);
    return {list.MaxCount(), list.RealCount()};
  } else {
    list.SetMaxCount(value);
    return {list.MaxCount(), 0};
  }
}

// Worked numbers from the rows: MaxCount is held in 1..10000 and RealCount follows as MaxCount +
// 16, so 0 gives 1 and 17, and 20000 gives 10000 and 10016. Setting RealCount 100 gives MaxCount
// 84, while RealCount 10 would mean MaxCount -6, which is raised to 1 and brings RealCount back to
// 17.
TEST_P(VynHabitLimitsTest, SettersHoldTheLimitsAndOnlyTheCountedListsEnforceThem) {
  const LimitCase &c = GetParam();
  // The search history is not part of the habits group, so a local one is built; its defaults
  // already follow the +16 relation, 100 and 116.
  TVynMySearchHistoryItems searchHistory;
  EXPECT_EQ(searchHistory.MaxCount(), 100);
  EXPECT_EQ(searchHistory.RealCount(), 116);
  std::pair<qint32, qint32> limits;
  switch (c.List) {
  case HabitList::Favorites:
    limits = SetLimit(*Habits().MyFavoriteSongs(), c.ViaRealCount, c.Value);
    break;
  case HabitList::Recent:
    limits = SetLimit(*Habits().RecentlyPlayedSongs(), c.ViaRealCount, c.Value);
    break;
  case HabitList::TopSongs:
    limits = SetLimit(*Habits().TopHitsSongs(), c.ViaRealCount, c.Value);
    break;
  case HabitList::TopArtists:
    limits = SetLimit(*Habits().TopHitsArtists(), c.ViaRealCount, c.Value);
    break;
  case HabitList::SearchHistory:
    limits = SetLimit(searchHistory, c.ViaRealCount, c.Value);
    break;
  }
  EXPECT_EQ(limits, std::pair(c.MaxCount, c.RealCount));

  // Only the favourites row adds songs; with Favorites 0 the loop is skipped and the count check
  // expects an empty list.
  for (int i = 1; i <= c.Favorites; ++i) {
    AddSong(Manager, {i, QString("Song %1").arg(i), 100 + i});
    EXPECT_GE(Favorite(i), 0);
  }
  EXPECT_EQ(Habits().MyFavoriteSongs()->Count(), c.CountAfterAdds);
}

// The favourites row sets MaxCount 2, then adds three songs and still expects three entries, so
// that list stores its limit without applying it.
INSTANTIATE_TEST_SUITE_P(
    Cases, VynHabitLimitsTest,
    ::testing::Values(
        LimitCase{"TopSongsMaxCount0", HabitList::TopSongs, false, 0, 1, 17},
        LimitCase{"TopSongsMaxCount20000", HabitList::TopSongs, false, 20000, 10000, 10016},
        LimitCase{"TopArtistsRealCount10", HabitList::TopArtists, true, 10, 1, 17},
        LimitCase{"TopArtistsRealCount100", HabitList::TopArtists, true, 100, 84, 100},
        LimitCase{"RecentMaxCountNegative", HabitList::Recent, false, -5, 1, 0},
        LimitCase{"FavoritesDoNotEnforceMaxCount", HabitList::Favorites, false, 2, 2, 0, 3, 3},
        LimitCase{"SearchHistoryMaxCount0", HabitList::SearchHistory, false, 0, 1, 17},
        LimitCase{"SearchHistoryMaxCount20000", HabitList::SearchHistory, false, 20000, 10000,
                  10016},
        LimitCase{"SearchHistoryRealCount50", HabitList::SearchHistory, true, 50, 34, 50}),
    [](const auto &info) { return std::string(info.param.Name); });

// Assign passes MaxCount 20 through the setter, so the copy's RealCount is worked out again as 36
// instead of keeping its default 116.
TEST_F(VynMyHabitsTest, SearchHistoryCopiesItsLimitsThroughItsSetters) {
  TVynMySearchHistoryItems source, copy;
  source.SetMaxCount(20);
  source.SetTitle("Searches");
  copy.Assign(source);
  EXPECT_EQ(copy.MaxCount(), 20);
  EXPECT_EQ(copy.RealCount(), 36);
  EXPECT_EQ(copy.Title(), "Searches");
}

// ---- recently played ----

TEST_F(VynMyHabitsTest, ReplayedSongMovesToTheTopAndTheOldestDropsOut) {
  // Songs 1 to 51 get FileIds 101 to 151, so FindByFileId(102) below looks for song 2.
  for (qint32 id = 1; id <= 51; ++id)
    AddSong(Manager, {id, QString("Song %1").arg(id), 100 + id});
  TVynRecentlyPlayedSongsItem &recent = *Habits().RecentlyPlayedSongs();

  Play(1);
  Play(2);
  Clock.Advance(1500);
  // Replaying song 1 after 1500 ms moves it from index 1 to index 0 and restamps its LastPlayTime,
  // while song 2 keeps its first time.
  Play(1);
  EXPECT_EQ(SongIds(recent), (std::vector<qint32>{1, 2}));
  EXPECT_EQ(recent.GetEntry(0)->LastPlayTime, Start.addMSecs(1500));
  EXPECT_EQ(recent.GetEntry(1)->LastPlayTime, Start);

  for (qint32 id = 3; id <= 51; ++id)
    Play(id); // the 51st distinct song
  // Fifty-one distinct songs have been played and the list holds 50: the oldest, song 2, has
  // dropped out, and song 1, replayed later, is now last.
  ASSERT_EQ(recent.Count(), 50);
  EXPECT_EQ(recent.GetEntry(0)->SongItem().SongId(), 51);
  EXPECT_EQ(recent.GetEntry(49)->SongItem().SongId(), 1);
  EXPECT_EQ(recent.FindByFileId(102), nullptr); // song 2 dropped out

  // Replaying the dropped song brings it back at the top, once, and the list stays at 50, so
  // another entry leaves the end.
  Play(2);
  ASSERT_EQ(recent.Count(), 50);
  EXPECT_EQ(recent.GetEntry(0)->SongItem().SongId(), 2);
  const std::vector<qint32> ids = SongIds(recent);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 2), 1);
  EXPECT_EQ(recent.FindByFileId(102), recent.GetEntry(0));

  // A song that does not resolve is not listed, and its entry stays with the caller.
  auto entry = Entry(recent, 99);
  // Song 99 was never added to the library, so AddPlayed answers 0, keeps the pointer set and
  // leaves the count at 50.
  EXPECT_EQ(recent.AddPlayed(entry), 0);
  EXPECT_NE(entry, nullptr);
  EXPECT_EQ(recent.Count(), 50);
}

// ---- top songs and artists ----

TEST_F(VynMyHabitsTest, MorePlayedSongStandsFirst) {
  AddSong(Manager, {1, "Alpha", 11});
  AddSong(Manager, {2, "Beta", 12});
  // Song 1 ends with three hits and song 2 with two, so song 1 sorts first although song 2 was hit
  // first.
  for (qint32 id : {2, 1, 1, 2, 1})
    Hit(id);
  TVynTopHitsSongsItem &top = *Habits().TopHitsSongs();
  EXPECT_EQ(SongIds(top), (std::vector<qint32>{1, 2}));
  EXPECT_EQ(top.GetTopSongItem(0)->HitCount, 3);
  EXPECT_EQ(top.GetTopSongItem(1)->HitCount, 2);
  // FindBySongId answers the entry pointer itself, the same one GetEntry(1) gives.
  EXPECT_EQ(top.FindBySongId(2), top.GetEntry(1));
}

TEST_F(VynMyHabitsTest, HitOfAHiddenEntryStartsASecondEntry) {
  AddSong(Manager, {1, "Alpha", 11});
  AddSong(Manager, {2, "Beta", 12});
  for (qint32 id : {1, 1, 1, 2, 2})
    Hit(id);
  TVynTopHitsSongsItem &top = *Habits().TopHitsSongs();
  // With MaxCount 1 only the top entry is visible; GetTopSongItem and FindBySongId see visible
  // entries only, while Count still includes the hidden one.
  top.SetMaxCount(1);
  EXPECT_EQ(top.VisibleCount(), 1);
  EXPECT_EQ(top.GetTopSongItem(1), nullptr); // Beta's entry is kept but hidden
  EXPECT_EQ(top.FindBySongId(2), nullptr);

  // Because FindBySongId no longer sees Beta's entry, this hit starts a new entry with count 1
  // instead of raising the hidden one to 3; it sorts last, behind the hidden entry's count of 2.
  Hit(2);
  ASSERT_EQ(top.Count(), 3);
  EXPECT_EQ(SongIds(top), (std::vector<qint32>{1, 2, 2}));
  EXPECT_EQ(top.GetEntry(1)->HitCount, 2);
  EXPECT_EQ(top.GetEntry(2)->HitCount, 1);
}

TEST_F(VynMyHabitsTest, TwoSongsOfOneTitleEachKeepTheirOwnCount) {
  // One title on two files; each song is counted under its own SongId, not merged by title.
  AddSong(Manager, {1, "Same", 11, 1});
  AddSong(Manager, {2, "Same", 12, 2});
  for (qint32 id : {1, 2, 1, 2, 1})
    Hit(id);
  TVynTopHitsSongsItem &top = *Habits().TopHitsSongs();
  ASSERT_EQ(SongIds(top), (std::vector<qint32>{1, 2}));
  EXPECT_EQ(top.GetEntry(0)->HitCount, 3);
  EXPECT_EQ(top.GetEntry(1)->HitCount, 2);

  Hit(2); // both at 3: the lower SongId first
  ASSERT_EQ(SongIds(top), (std::vector<qint32>{1, 2}));
  EXPECT_EQ(top.GetEntry(1)->HitCount, 3);
}

TEST_F(VynMyHabitsTest, TwoArtistsOfOneNameEachKeepTheirOwnCount) {
  // Artists 7 and 8 share the name Band, yet each gets its own entry keyed by ArtistId: counts end
  // at 2, 2 and 1, with 7 ahead of 8 at equal counts.
  for (auto [id, name] : {std::pair{7, "Band"}, {8, "Band"}, {7, "Band"}, {9, "Zeta"}, {8, "Band"}})
    HitArtist(id, name);
  TVynTopHitsArtistsItem &top = *Habits().TopHitsArtists();
  ASSERT_EQ(top.Count(), 3);
  std::vector<std::pair<qint32, qint32>> entries;
  for (int i = 0; i < top.Count(); ++i)
    entries.emplace_back(top.GetTopArtistItem(i)->ArtistId, top.GetTopArtistItem(i)->HitCount);
  EXPECT_EQ(entries, (std::vector<std::pair<qint32, qint32>>{{7, 2}, {8, 2}, {9, 1}}));
  EXPECT_EQ(top.FindByArtistId(8)->Title, "Band");
  // HitTime comes from the fixture's clock, which this test never advances.
  EXPECT_EQ(top.GetEntry(0)->HitTime, Start);
}

// ---- favourites ----

TEST_F(VynMyHabitsTest, FavoriteIsAddedOncePerFileAndEveryRefusalAnswersMinus1) {
  // Refusals cover a repeat of the same song, a different song on a file already listed (song 3
  // shares FileId 10 with song 1) and a SongId the library lacks; a differently cased title on its
  // own file, song 2, is accepted.
  AddSong(Manager, {1, "Song", 10});
  AddSong(Manager, {2, "SONG", 11, 5}); // another file, the same title
  AddSong(Manager, {3, "Other", 10});   // the same file (a track of one CUE sheet)
  AddSong(Manager, {4, "Zed", 14});
  AddSong(Manager, {5, "Yak", 15});
  TVynMyFavoriteSongsItem &favorites = *Habits().MyFavoriteSongs();

  EXPECT_EQ(Favorite(1), 0);
  EXPECT_EQ(Favorite(1), -1);
  EXPECT_EQ(Favorite(2), 1);
  EXPECT_EQ(Favorite(3), -1);
  EXPECT_EQ(Favorite(99), -1); // no such song
  EXPECT_EQ(Favorite(4), 2);
  EXPECT_EQ(SongIds(favorites), (std::vector<qint32>{1, 2, 4}));
  // FindByFileId looks up by file, 11 being song 2's, not by SongId.
  EXPECT_EQ(favorites.FindByFileId(11), favorites.GetEntry(1));

  // The song of the last favourite leaves the library; its entry stays and compares equal
  // to every entry, so a new favourite that meets it is refused, and said to be.
  Manager.GetSongs()->Delete(Manager.GetSongs()->IndexOf(Manager.GetSongs()->FindById(4)));
  // The entry is kept with no song behind it, so GetSong answers null while Count stays 3.
  EXPECT_EQ(favorites.GetEntry(2)->GetSong(), nullptr);
  EXPECT_EQ(Favorite(5), -1);
  EXPECT_EQ(favorites.Count(), 3);
}

// ---- the group and its file ----

TEST_F(VynMyHabitsTest, GroupHoldsFourTitledListsAndCountsTheirEntries) {
  // GetHabitList answers null one past the last list, and the catalogue count equals the four
  // lists.
  TVynAllMyHabitsLinks &habits = Habits();
  ASSERT_EQ(habits.GetHabitListCount(), 4);
  const char *titles[] = {"My Favorites", "Recently Played", "Top Hits Songs", "Top Hits Artists"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(habits.GetHabitList(i)->Title(), titles[i]);
  EXPECT_EQ(habits.GetHabitList(4), nullptr);
  EXPECT_EQ(habits.GetCatalogCount(), 4);

  AddSong(Manager, {1, "Song", 10});
  Favorite(1);
  Play(1);
  Hit(1);
  HitArtist(3, "Band");
  // SongCount sums entries over all four lists, the artist list included, so one entry in each
  // gives 4.
  EXPECT_EQ(habits.SongCount(), 4);
  habits.Clear();
  // Clear empties every list but keeps all four of them.
  EXPECT_EQ(habits.SongCount(), 0);
  EXPECT_EQ(habits.GetHabitListCount(), 4);
}

// The texts of another language.
class PrefixedTexts : public IVynLibraryTexts {
public:
  // Answers every key with a T: prefix, so a test can tell a title taken from the texts from one
  // read out of the file.
  QString Text(const QString &key) const override { return "T:" + key; }
};

TEST_F(VynMyHabitsTest, FileHoldsTheFourListBlocksWithoutClassNames) {
  AddSong(Manager, {1, "Song", 10});
  Favorite(1);
  HitArtist(4, "Artist");

  const QByteArray favoriteEntry =
      I32(1) + I32(1) + EmptyItemBlock() + I32(1) + I32(1) + EmptyItemBlock(true, 1);
  const QByteArray artistEntry = I32(1) + I32(4) + I32(1) + Str("2024-05-06") + Str("Artist") +
                                 I32(1) + EmptyItemBlock(true, 1);
  const QByteArray expected =
      I32(1) +
      // favourites: own block, list block, catalogue, entries, index on
      I32(1) + I32(50) + I32(1) + I32(1) + Str("My Favorites") + I32(1) + I32(1) + I32(1) + I32(1) +
      Str("TVynMyFavoriteSongItem") + favoriteEntry + I32(1) + I32(0) +
      // recently played, top songs: empty, index on
      I32(1) + I32(50) + I32(1) + I32(1) + Str("Recently Played") + EmptyItemBlock(false, 2) +
      I32(1) + I32(50) + I32(66) + I32(1) + I32(1) + Str("Top Hits Songs") +
      EmptyItemBlock(false, 3) +
      // top artists: index off
      I32(1) + I32(50) + I32(66) + I32(1) + I32(1) + Str("Top Hits Artists") + I32(1) + I32(4) +
      I32(1) + I32(1) + Str("TVynTopHitsArtistItem") + artistEntry + I32(1) + I32(1);
  // Both sides are compared as spaced hex text so a mismatch shows the first differing byte in
  // readable form.
  ASSERT_EQ(SavedBytes(Habits()).toHex(' '), expected.toHex(' '));

  PrefixedTexts other;
  // The texts are swapped before loading, so the titles checked below prove they are taken from
  // the texts by key, not from the title strings the file carries.
  SetVynLibraryTexts(&other);
  TVynAllMyHabitsLinks back;
  // Set before loading; the checks below then find the loaded favourite's song and file in the
  // fixture's library.
  back.SetMediaManager(&Manager);
  ASSERT_TRUE(LoadBytes(back, expected));
  EXPECT_EQ(back.MyFavoriteSongs()->Title(), "T:MyFavoriteNodeTitle");
  EXPECT_EQ(back.TopHitsArtists()->Title(), "T:TopHitsArtistsNodeTitle");
  ASSERT_EQ(back.MyFavoriteSongs()->Count(), 1);
  EXPECT_EQ(back.MyFavoriteSongs()->GetEntry(0)->GetSong(), Manager.GetSongs()->FindById(1));
  EXPECT_EQ(back.MyFavoriteSongs()->FindByFileId(10), back.MyFavoriteSongs()->GetEntry(0));
  ASSERT_EQ(back.TopHitsArtists()->Count(), 1);
  TVynTopHitsArtistItem *artist = back.TopHitsArtists()->GetEntry(0);
  EXPECT_FALSE(artist->SongUsed);
  EXPECT_EQ(artist->HitTime, QDateTime(Start.date(), QTime(0, 0))); // the time of day is gone
  EXPECT_EQ(artist->Title, "Artist");
}

TEST_F(VynMyHabitsTest, FileOfAnotherVersionLoadsFourEmptyTitledLists) {
  AddSong(Manager, {1, "Song", 10});
  Favorite(1);
  PrefixedTexts other;
  SetVynLibraryTexts(&other);
  // A group version of 2 with nothing after it loads without failing, yet leaves no entries: the
  // favourite added above is gone and the four lists come back titled from the texts.
  ASSERT_TRUE(LoadBytes(Habits(), I32(2)));
  EXPECT_EQ(Habits().SongCount(), 0);
  ASSERT_EQ(Habits().GetHabitListCount(), 4);
  EXPECT_EQ(Habits().RecentlyPlayedSongs()->Title(), "T:RecentlyPlayedNodeTitle");
  EXPECT_EQ(Habits().TopHitsSongs()->Title(), "T:TopHitsSongsNodeTitle");
}

TEST_F(VynMyHabitsTest, HitTimeKeepsOnlyItsDate) {
  AddSong(Manager, {1, "Song", 10});
  Hit(1);
  EXPECT_EQ(Habits().TopHitsSongs()->GetEntry(0)->HitTime, Start);
  TVynTopHitsSongsItem back;
  // A top songs list on its own, saved and loaded back: its HitCount survives, while the
  // 13:14:15.016 time of day is cut to midnight.
  ASSERT_TRUE(LoadBytes(back, SavedBytes(*Habits().TopHitsSongs())));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetEntry(0)->HitTime, QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
  EXPECT_EQ(back.GetEntry(0)->HitCount, 1);
}

} // namespace
