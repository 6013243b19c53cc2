/*
 * Tests a list of selected song entries. The fixture puts songs 1 to 5 in the manager, then
 * appends one entry per id, where id 0 gives an entry with no song. Each case runs a probe on the
 * filled list and compares the integer it returns with the expected value. The cases cover lookup
 * by song id, GetEntry out of range, entry order, Compare, Assign, Delete, and what entries show
 * once their song is deleted from the manager.
 */
#include "library/LibraryTestSupport.h"
#include "library/model/VynSelectedSongItem.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace ZydTest;

namespace {

class VynSelectedSongsFixture : public LibraryTest {
public:
  // Songs 1 to 5 exist before any case runs, so Select finds every nonzero id a case lists.
  VynSelectedSongsFixture() {
    for (qint32 id = 1; id <= 5; ++id)
      AddSong(Manager, {id, QStringLiteral("Song %1").arg(id)});
  }

  // Appends one entry per identifier (0: an entry without a song).
  void Select(const std::vector<qint32> &songIds) {
    for (qint32 id : songIds) {
      std::unique_ptr<TVynSelectedSongItem> entry = Selected.NewEntry();
      // The song is looked up in the manager's song list, so an entry points at the manager's item
      // and sees later changes to it.
      entry->SetSongItem(id > 0 ? Manager.GetSongs()->FindById(id) : nullptr);
      Selected.AddEntry(entry);
    }
  }
  // The SongId of each entry in order, 0 for an entry without a song.
  std::vector<qint32> SongIds() const {
    std::vector<qint32> ids;
    // Walks the list by index up to Count, so the ids come out in the list's own order.
    for (int i = 0; i < Selected.Count(); ++i) {
      const TVynSongItem *song = Selected.GetEntry(i)->SongItem();
      ids.push_back(song ? song->SongId : 0);
    }
    return ids;
  }
  // Removes the song from the manager's list by its index and leaves Selected untouched, so cases
  // can see how entries react to it.
  void DeleteSong(qint32 id) {
    TVynAllSongLinks &songs = *Manager.GetSongs();
    songs.Delete(songs.IndexOf(songs.FindById(id)));
  }

  TVynSelectedSongItem Selected;
};

// One case: the entries to select, a probe run on the filled fixture, and the integer it must
// return; boolean probes return 1 when true.
struct SelectedCase {
  const char *Name;
  std::vector<qint32> Entries; // SongIds, 0 for an entry without a song
  std::function<int(VynSelectedSongsFixture &)> Probe;
  int Expected;
};

class VynSelectedSongsEdgeTest : public VynSelectedSongsFixture,
                                 public ::testing::WithParamInterface<SelectedCase> {};

// Entries are selected before the probe runs, so every probe sees the list built from Entries.
TEST_P(VynSelectedSongsEdgeTest, Answers) {
  const SelectedCase &c = GetParam();
  Select(c.Entries);
  EXPECT_EQ(c.Probe(*this), c.Expected);
}

// Shorthand for the list's lookup by song id; cases expect -1 when no entry matches.
int IndexOf(VynSelectedSongsFixture &t, qint32 songId) {
  return t.Selected.IndexOfSongId(songId);
}

// Case names become test names through the last lambda; for Compare, entries 5 and 2 give 5 - 2 =
// 3, and an entry with a song against one without gives -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VynSelectedSongsEdgeTest,
    ::testing::Values(
        SelectedCase{
            "SameSongTwiceFindsTheFirstEntry", {3, 1, 1}, [](auto &t) { return IndexOf(t, 1); }, 1},
        SelectedCase{"EmptyListFindsNothing", {}, [](auto &t) { return IndexOf(t, 1); }, -1},
        SelectedCase{
            "EntryWithoutSongIsPassedOver", {0, 2}, [](auto &t) { return IndexOf(t, 2); }, 1},
        SelectedCase{"NoSongIsNotSongIdZero", {0}, [](auto &t) { return IndexOf(t, 0); }, -1},
        SelectedCase{"GetEntryBelowRangeIsNil",
                     {1},
                     [](auto &t) { return t.Selected.GetEntry(-1) == nullptr; },
                     1},
        SelectedCase{"GetEntryAtCountIsNil",
                     {1},
                     [](auto &t) { return t.Selected.GetEntry(1) == nullptr; },
                     1},
        SelectedCase{"EntriesKeepTheOrderTheyWereAddedIn",
                     {4, 1, 5},
                     [](auto &t) {
                       // Entries added as 4, 1, 5 must read back as 4, 1, 5, with no sorting by
                       // id.
                       return t.SongIds() == std::vector<qint32>{4, 1, 5};
                     },
                     1},
        SelectedCase{
            "CompareIsSongIdDifference",
            {5, 2},
            [](auto &t) { return t.Selected.GetEntry(0)->Compare(t.Selected.GetEntry(1)); },
            3},
        SelectedCase{
            "CompareWithEntryWithoutSongIsMinusOne",
            {2, 0},
            [](auto &t) { return t.Selected.GetEntry(0)->Compare(t.Selected.GetEntry(1)); },
            -1},
        SelectedCase{"AssignCopiesTheSong",
                     {4},
                     [](auto &t) {
                       // The copy is a separate item that is not in the list; Assign must give it
                       // entry 0's song, id 4.
                       TVynSelectedSongItem copy;
                       copy.Assign(*t.Selected.GetEntry(0));
                       return copy.SongItem()->SongId;
                     },
                     4},
        SelectedCase{"DeleteRemovesOneEntry",
                     {1, 2, 3},
                     [](auto &t) {
                       // Deleting index 1 removes the entry for song 2 and keeps 1 and 3 in order.
                       t.Selected.Delete(1);
                       return t.SongIds() == std::vector<qint32>{1, 3};
                     },
                     1},
        // The window deletes the selected songs one by one while the list still holds them.
        SelectedCase{"DeletedSongLeavesItsEntryWithoutSong",
                     {2, 4, 2},
                     [](auto &t) {
                       // Song 2 sits on entries 0 and 2; after it is deleted both read 0 and a
                       // lookup of 2 gives -1, while song 4 stays at index 1, so no entry was
                       // removed.
                       t.DeleteSong(2);
                       return t.SongIds() == std::vector<qint32>{0, 4, 0} && IndexOf(t, 4) == 1 &&
                              IndexOf(t, 2) == -1;
                     },
                     1}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
