/*
 * Checks the media manager's playlists group: how playlists are added and ordered by title, how
 * entries join a playlist, how songs are found across playlists, and the bytes the group saves.
 * The fixture fills the library with four songs, two of them sharing a title in different case,
 * and every helper goes through the manager's group, so its sorting and refusal rules apply. The
 * edge cases run as one parameterized test whose rows each carry a check callback over a fresh
 * fixture.
 */
#include "library/LibraryTestSupport.h"
#include "library/model/VynPlaylists.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

class VynPlaylistsFixture : public LibraryTest {
public:
  // Song 2's title differs from song 1's only in case, which the playlist rules treat as the same
  // title.
  VynPlaylistsFixture() {
    AddSong(Manager, {1, "Alpha", 11});
    AddSong(Manager, {2, "ALPHA", 12, 5}); // another song of the same title
    AddSong(Manager, {3, "Beta", 13});
    AddSong(Manager, {4, "Gamma", 14});
  }

  TVynAllPlaylistsLinks &Playlists() { return *Manager.GetPlaylists(); }
  TVynSongItem *Song(qint32 id) { return Manager.GetSongs()->FindById(id); }
  TVynAllSongLinks &Songs() { return *Manager.GetSongs(); }

  // A playlist of that name holding the songs, added to the group; the group's answer.
  int AddPlaylist(const QString &name, const std::vector<qint32> &songIds = {}) {
    // NewPlaylist hands over ownership; AddPlaylist moves the playlist into the group if it
    // accepts it and answers an index either way, and a refused playlist is destroyed when this
    // pointer goes out of scope.
    std::unique_ptr<TVynPlaylistItems> playlist = Playlists().NewPlaylist();
    playlist->SetTitle(name);
    std::vector<TVynSongItem *> songs;
    for (qint32 id : songIds)
      songs.push_back(Song(id));
    playlist->AddSongs(songs);
    return Playlists().AddPlaylist(playlist);
  }
  // The SongIds of a playlist's entries in order.
  std::vector<qint32> SongIds(const TVynPlaylistItems &playlist) {
    std::vector<qint32> ids;
    for (int i = 0; i < playlist.GetEntryCount(); ++i)
      ids.push_back(playlist.GetEntry(i)->SongItem().SongId());
    return ids;
  }
};

struct PlaylistCase {
  const char *Name;
  // Called with the fixture built for its own row, so no row sees another's playlists.
  std::function<void(VynPlaylistsFixture &)> Check;
};

class VynPlaylistEdgeTest : public VynPlaylistsFixture,
                            public ::testing::WithParamInterface<PlaylistCase> {};

TEST_P(VynPlaylistEdgeTest, Holds) {
  GetParam().Check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VynPlaylistEdgeTest,
    ::testing::Values(PlaylistCase{"NameInOtherCaseIsNotAddedButStillAnnounced",
                                   [](VynPlaylistsFixture &t) {
                                     // OnPlaylistChanged fires for Zed, for Rock and again for the
                                     // refused ROCK, which is how the count reaches 3.
                                     int changes = 0;
                                     t.Playlists().OnPlaylistChanged =
                                         [&](TVynAllPlaylistsLinks *sender) {
                                           EXPECT_EQ(sender, &t.Playlists());
                                           ++changes;
                                         };
                                     t.AddPlaylist("Zed");
                                     // Rock sorts ahead of Zed, so it answers index 0.
                                     EXPECT_EQ(t.AddPlaylist("Rock"), 0);
                                     std::unique_ptr<TVynPlaylistItems> again =
                                         t.Playlists().NewPlaylist();
                                     again->SetTitle("ROCK");
                                     // ROCK matches Rock regardless of case; AddPlaylist answers
                                     // the index of the playlist already there and does not take
                                     // the new one.
                                     EXPECT_EQ(t.Playlists().AddPlaylist(again), 0);
                                     EXPECT_NE(again, nullptr); // stays with the caller
                                     EXPECT_EQ(t.Playlists().PlaylistsCount(), 2);
                                     EXPECT_EQ(changes, 3);
                                   }},
                      PlaylistCase{"SecondSongOfOneTitleAnswersTheFirstEntry",
                                   [](VynPlaylistsFixture &t) {
                                     // Songs 3 and 1 are stored by title, Alpha before Beta, so
                                     // the list reads {1, 3}.
                                     t.AddPlaylist("List", {3, 1});
                                     TVynPlaylistItems &list = *t.Playlists().GetPlaylist(0);
                                     std::unique_ptr<TVynPlaylistItem> entry = list.NewEntry();
                                     entry->SongItem().SetSongId(2);
                                     // Song 2's ALPHA matches Alpha's entry, so AddEntry answers
                                     // that entry's index 0 and leaves the new entry with the
                                     // caller.
                                     EXPECT_EQ(list.AddEntry(entry), 0);
                                     EXPECT_NE(entry, nullptr);
                                     EXPECT_EQ(t.SongIds(list), (std::vector<qint32>{1, 3}));
                                   }},
                      PlaylistCase{"AddSongsOfAnEmptyListAnswersMinus1",
                                   [](VynPlaylistsFixture &t) {
                                     std::unique_ptr<TVynPlaylistItems> list =
                                         t.Playlists().NewPlaylist();
                                     // Neither call has a song to add, so both answer -1.
                                     EXPECT_EQ(list->AddSongs({}), -1);
                                     EXPECT_EQ(list->AddSongs({nullptr}), -1);
                                   }},
                      PlaylistCase{"AddSongsAnswersThePresentEntryOfItsFirstSong",
                                   [](VynPlaylistsFixture &t) {
                                     t.AddPlaylist("List", {4, 1});
                                     TVynPlaylistItems &list = *t.Playlists().GetPlaylist(0);
                                     // Song 2 matches Alpha at index 0, which is the answer; the
                                     // null is skipped and Beta is added, so the answer reports
                                     // the first song's place, not the new entry's.
                                     EXPECT_EQ(list.AddSongs({t.Song(2), nullptr, t.Song(3)}), 0);
                                     EXPECT_EQ(t.SongIds(list), (std::vector<qint32>{1, 3, 4}));
                                   }},
                      PlaylistCase{"IndexOfAnEmptyTitleIsMinus1",
                                   [](VynPlaylistsFixture &t) {
                                     // The empty-titled playlist sorts first, putting Rock at
                                     // index 1; an empty title is not matched and answers -1 even
                                     // though a playlist bears it.
                                     t.AddPlaylist("");
                                     t.AddPlaylist("Rock");
                                     EXPECT_EQ(t.Playlists().IndexOfTitle(""), -1);
                                     EXPECT_EQ(t.Playlists().IndexOfTitle("rOCK"), 1);
                                     EXPECT_EQ(t.Playlists().IndexOfTitle("Pop"), -1);
                                   }},
                      PlaylistCase{"FindSongReportsTheLastPlaylistThatHoldsIt",
                                   [](VynPlaylistsFixture &t) {
                                     t.AddPlaylist("A", {1, 3});
                                     t.AddPlaylist("B", {4});
                                     t.AddPlaylist("C", {3});
                                     // Song 3 is held by A at index 1 and by C at index 0;
                                     // FindSong answers C, the later playlist in the group's
                                     // order, with the index inside it.
                                     const auto found = t.Playlists().FindSong(3);
                                     ASSERT_TRUE(found);
                                     EXPECT_EQ(found->Playlist->Title(), "C");
                                     EXPECT_EQ(found->Index, 0);
                                     EXPECT_FALSE(t.Playlists().FindSong(2));
                                     // Through each song's references, the same places.
                                     for (qint32 id : {1, 2, 3, 4}) {
                                       const auto byId = t.Playlists().FindSong(id);
                                       // The overload taking the song itself must report the same
                                       // playlist and index as the lookup by id, and nothing for
                                       // song 2.
                                       const auto bySong = t.Playlists().FindSong(*t.Song(id));
                                       ASSERT_EQ(bool(bySong), bool(byId)) << id;
                                       if (byId) {
                                         EXPECT_EQ(bySong->Playlist, byId->Playlist) << id;
                                         EXPECT_EQ(bySong->Index, byId->Index) << id;
                                       }
                                     }
                                   }},
                      PlaylistCase{"EntryOfADeletedSongStaysAndNoLongerResolves",
                                   [](VynPlaylistsFixture &t) {
                                     t.AddPlaylist("List", {1, 4});
                                     // Deleting song 4 from the library leaves its playlist entry
                                     // in place with its SongId, so FindSong by id still reports
                                     // it though GetSong answers null.
                                     t.Songs().Delete(t.Songs().IndexOf(t.Song(4)));
                                     TVynPlaylistItems &list = *t.Playlists().GetPlaylist(0);
                                     ASSERT_EQ(list.GetEntryCount(), 2);
                                     EXPECT_EQ(list.GetEntry(1)->GetSong(), nullptr);
                                     EXPECT_EQ(list.GetEntry(1)->SongItem().SongId(), 4);
                                     EXPECT_TRUE(t.Playlists().FindSong(4));
                                   }},
                      PlaylistCase{"RenameSortsTheGroupAgain",
                                   [](VynPlaylistsFixture &t) {
                                     t.AddPlaylist("A");
                                     t.AddPlaylist("B");
                                     // Renaming A to C moves it behind B.
                                     t.Playlists().GetPlaylist(0)->Rename("C");
                                     EXPECT_EQ(t.Playlists().GetPlaylist(0)->Title(), "B");
                                     EXPECT_EQ(t.Playlists().GetPlaylist(1)->Title(), "C");
                                   }}),
    [](const auto &info) { return std::string(info.param.Name); });

using VynPlaylistsTest = VynPlaylistsFixture;

// Playlists are written in the group's title order, Pop before Rock, and Rock's entries in their
// stored order, song 1 then song 3, each entry ending with its SongId and item block.
TEST_F(VynPlaylistsTest, GroupFileHoldsThePlaylistsAndTheirEntries) {
  AddPlaylist("Rock", {3, 1});
  AddPlaylist("Pop", {4});

  const QByteArray entry = I32(1) + EmptyItemBlock() + I32(1); // then the SongId and its item block
  const QByteArray expected =
      I32(1) + I32(1) + I32(0) + I32(2) + I32(2) + // the group's container: two playlists
      Str("TVynPlaylistItems") + I32(1) + I32(1) + Str("Pop") + I32(1) + I32(2) + I32(1) + I32(1) +
      Str("TVynPlaylistItem") + entry + I32(4) + EmptyItemBlock(true, 1) + I32(1) +
      I32(1) + // Pop's module block
      Str("TVynPlaylistItems") + I32(1) + I32(1) + Str("Rock") + I32(1) + I32(1) + I32(2) + I32(2) +
      Str("TVynPlaylistItem") + entry + I32(1) + EmptyItemBlock(true, 2) + Str("TVynPlaylistItem") +
      entry + I32(3) + EmptyItemBlock(true, 1) + I32(1) + I32(1) + I32(1) +
      I32(1); // the group's module block
  // The hex texts are compared so a mismatch points at the first differing byte.
  ASSERT_EQ(SavedBytes(Playlists()).toHex(' '), expected.toHex(' '));

  TVynAllPlaylistsLinks back;
  // Loading rebuilds the sorted order: Rock is at index 1, its second entry resolves to the
  // fixture's song 3, and pop finds Pop regardless of case.
  ASSERT_TRUE(LoadBytes(back, expected));
  ASSERT_EQ(back.PlaylistsCount(), 2);
  EXPECT_EQ(back.GetPlaylist(1)->Title(), "Rock");
  EXPECT_EQ(back.GetPlaylist(1)->GetEntry(1)->GetSong(), Song(3));
  EXPECT_EQ(back.IndexOfTitle("pop"), 0);
}

} // namespace
