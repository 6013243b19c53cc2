// The songs manager's hand-over of songs and catalogue items to the now-playing list (a
// recording handler stands for the list), the playlists it makes of catalogue items, and
// the file manager calls through the core's desktop launcher.

#include "Components/EasySystem/Core/Application/UltraControlIntf.h"
#include "SongsManagerLibrary.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/model/VynSongSearcher.h"
#include "support/EventLoop.h"
#include "support/RecordingDesktop.h"
#include "support/Watchdog.h"

#include <functional>
#include <map>

using namespace std::chrono_literals;

namespace ZydTest {
namespace {

// Rows of the library window's list: each row has child songs or a song of its own.
class FakeBrowserRows : public IVynMediaBrowserRows, public IUltraSelectedRows {
public:
  // Each row's Object is created with the row, so every row has its own pointer, and Find uses
  // that pointer to know the row; Children feed the child-song calls and Own feeds GetItemSong.
  struct Row {
    std::unique_ptr<TUltraItemObject> Object = std::make_unique<TUltraItemObject>();
    std::vector<TVynSongItem *> Children;
    TVynSongItem *Own = nullptr;
  };
  // GetItem returns rows in this order; the tests fill row 0 with children, row 1 with a song of
  // its own, and leave row 2 empty.
  std::vector<Row> Rows;

  // A row that has only an Own song answers 0 here, so the caller has to ask GetItemSong for it.
  int GetItemSongCount(TUltraItemObject *row) override { return int(Find(row).Children.size()); }
  TVynSongItem *GetItemSong(TUltraItemObject *row) override { return Find(row).Own; }
  // An index at or past the end of the children answers nullptr instead of failing.
  TVynSongItem *GetItemChildSong(TUltraItemObject *row, int index) override {
    const Row &found = Find(row);
    return index < int(found.Children.size()) ? found.Children[index] : nullptr;
  }
  // GetCount reports one row more than Rows holds, so a caller that walks up to GetCount also asks
  // for an index where GetItem answers nullptr; with three rows it answers 4, and GetItem(3) is
  // nullptr.
  int GetCount() const override { return int(Rows.size()) + 1; } // the last row is gone
  TUltraItemObject *GetItem(int index) const override {
    return index < int(Rows.size()) ? Rows[index].Object.get() : nullptr;
  }

private:
  // Rows are matched by object pointer, so an object that belongs to no row, or nullptr, throws
  // logic_error, and the test that made that call fails.
  Row &Find(TUltraItemObject *object) {
    for (Row &row : Rows)
      if (row.Object.get() == object)
        return row;
    throw std::logic_error("not a row");
  }
};

// After BuildLibrary, every hand-over test starts from the same playlist, favourites and play
// history, and the hand-over cases below expect exactly these.
class SongsManagerHandOverTest : public SongsManagerLibraryTest {
protected:
  void SetUp() override {
    SongsManagerLibraryTest::SetUp();
    BuildLibrary();
    // A playlist, two favourites and plays of C once and B twice.
    std::unique_ptr<TVynPlaylistItems> playlist = Library().NewPlaylist();
    playlist->SetTitle("Mix");
    playlist->AddSongs({Song("Six"), Song("One")});
    Library().GetPlaylists()->AddPlaylist(playlist);
    // Favourites are added Two first, then Four; the favourites hand-over expects {"Two", "Four"}.
    Songs->AddToFavorites(Song("Two"));
    Songs->AddToFavorites(Song("Four"));
    // Six belongs to C and Five to B, so two artists have plays, and the top-artists hand-over
    // gets Six and Five.
    for (const char *title : {"Six", "Five", "Five"})
      Songs->RecordSongPlayed(Song(title));
    // With clearing off, a playlist hand-over only adds songs; PlayAllPlaylistClearedClearsFirst
    // turns it on case by case.
    Shell.Settings.PlaylistSet->PlayAllPlaylistCleared = false; // on by default
  }

  // The queue's record starts again; it takes the songs and answers 7, 8, 9 and so on, or
  // (Adds false) takes none and answers -1.
  void Restart(bool adds = true) {
    // The Calls record is emptied so that Handed sees only this hand-over.
    Shell.Calls.clear();
    Shell.QueueAdds = adds;
    // The first accepted add answers 7, so a hand-over that answers 7 has returned the index of
    // the first song it handed over.
    Shell.NextQueueIndex = 7;
  }
  // The songs (titles) and clears ("clear") handed to the queue since the restart.
  QStringList Handed() const {
    // Calls other than Clear and AddLibrarySong, such as "play 0", are dropped from the result.
    QStringList handed;
    const QString add = "AddLibrarySong ";
    for (const QString &call : Shell.Calls)
      if (call == "Clear")
        handed << "clear";
      else if (call.startsWith(add))
        handed << call.mid(add.size());
    return handed;
  }
  // The watchdog stops a search that hangs, and SpinUntil lets the event loop run until the
  // searcher reports that it is done.
  void Search(const QString &keyword) {
    Watchdog watchdog(30s);
    TVynSongSearcher &searcher = *Songs->LocalSongSearcher();
    bool done = false;
    // The callback is set before Search starts, so a search that ends quickly is still seen.
    searcher.OnSearchDone = [&](TVynSongSearcher *) { done = true; };
    searcher.Search(keyword);
    ASSERT_TRUE(SpinUntil([&] { return done; }, 20000));
  }
  // The tests expect nullptr for a title that no playlist has, for example Playlist("Nothing")
  // after an empty search.
  TVynPlaylistItems *Playlist(const QString &title) {
    TVynAllPlaylistsLinks &playlists = *Library().GetPlaylists();
    return playlists.GetPlaylist(playlists.IndexOfTitle(title));
  }
  // A null playlist gives an empty list, and an entry whose song does not resolve shows as "?".
  QStringList PlaylistTitles(const QString &title) {
    QStringList titles;
    TVynPlaylistItems *playlist = Playlist(title);
    for (int i = 0; playlist && i < playlist->GetEntryCount(); ++i)
      titles << (playlist->GetEntry(i)->GetSong() ? playlist->GetEntry(i)->GetSong()->Title : "?");
    return titles;
  }
};

// Each case runs twice: once against a queue that refuses, which must answer -1 even though the
// songs were still offered, and once against a queue that accepts, which must answer 7 unless
// there was nothing to hand over.
TEST_F(SongsManagerHandOverTest, HandOversWalkFromTheLastSongAndAnswerTheLastSongsIndex) {
  // The search and search-album cases use the searcher's results, so the searcher must have
  // finished here before the cases run.
  Search("Pop"); // songs Five (album X) and Four (album Y)
  TVynAllMyHabitsLinks &habits = *Library().GetMyHabits();
  const struct Case {
    const char *Name;
    std::function<int()> HandOver;
    QStringList Titles;
  } cases[] = {
      {"song", [&] { return Songs->AddSongToNowPlayings(Song("One")); }, {"One"}},
      {"nil song", [&] { return Songs->AddSongToNowPlayings(nullptr); }, {}},
      {"album",
       [&] { return Songs->AddAlbumToNowPlayings(Album("A", "X")); },
       {"Two", "Three", "One"}},
      {"artist",
       [&] { return Songs->AddArtistToNowPlayings(Artist("A")); },
       {"Four", "Two", "Three", "One"}},
      {"folder",
       [&] {
         return Songs->AddFolderToNowPlayings(Library().GetDirectories()->FindByPath(Tree("A/")));
       },
       {"Four", "Three", "Two", "One"}},
      {"genre",
       [&] { return Songs->AddGenreToNowPlayings(Genre("Rock")); },
       {"Two", "Three", "One"}},
      {"combined album",
       [&] { return Songs->AddCombineAlbumToNowPlayings(Combined("X")); },
       {"Two", "Three", "One", "Five"}},
      {"playlist",
       [&] { return Songs->AddPlaylistToNowPlayings(Playlist("Mix")); },
       {"Six", "One"}},
      {"favourites",
       [&] { return Songs->AddHabitListToNowPlayings(habits.MyFavoriteSongs()); },
       {"Two", "Four"}},
      {"top artists",
       [&] { return Songs->AddHabitListToNowPlayings(habits.TopHitsArtists()); },
       {"Six", "Five"}},
      {"search album",
       [&] {
         return Songs->AddSearchAlbumToNowPlayings(
             Songs->LocalSongSearcher()->AlbumResults()->FindByAlbumName("Y"));
       },
       {"Four"}},
      {"every song found",
       [&] { return Songs->AddSearchAlbumToNowPlayings(nullptr); },
       {"Four", "Five"}},
      {"search results", [&] { return Songs->AddSearchResultsToNowPlayings(); }, {"Four", "Five"}},
  };
  // Each case captures by reference and is called only inside the loop, so it reads the library as
  // it is after the restart.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    Restart(false);
    EXPECT_EQ(c.HandOver(), -1);
    EXPECT_EQ(Handed(), c.Titles);

    Restart();
    EXPECT_EQ(c.HandOver(), c.Titles.isEmpty() ? -1 : 7);
    EXPECT_EQ(Handed(), c.Titles);
  }
  // An empty habit list hands nothing over.
  habits.MyFavoriteSongs()->Clear();
  // After Clear the favourites list has no songs, so nothing is handed over and -1 comes back.
  EXPECT_EQ(Songs->AddHabitListToNowPlayings(habits.MyFavoriteSongs()), -1);
}

// The show type selects which catalogue the index refers to; an index of -1 or past the end, and
// the video, accompaniment and created-song types, hand nothing over and answer -1.
TEST_F(SongsManagerHandOverTest, CatalogItemOfEveryShowType) {
  Search("Pop");
  const struct Case {
    TVynMediaGroupType Type;
    int Index;
    QStringList Titles;
  } cases[] = {
      {lstFolders, 2, {"Six"}},
      {lstArtists, 1, {"Five"}},
      {lstArtists, 3, {}},
      {lstArtists, -1, {}},
      {lstCombineAlbums, 0, {"Six"}},
      {lstGenres, 1, {"Four", "Five"}},
      {lstPlaylists, 0, {"Six", "One"}},
      {lstMyHabits, 0, {"Two", "Four"}},
      {lstSearch, 1, {"Four"}},
      {lstSearch, 2, {}},
      {lstMyVideos, 0, {}},
      {lstMyAccompaniments, 0, {}},
      {lstMyCreatedSongs, 0, {}},
  };
  for (const Case &c : cases) {
    // The trace prints the type's name from the names table, so a failing case shows which
    // catalogue it was.
    SCOPED_TRACE(QString("%1 %2").arg(TVynMediaGroupTypeNames[c.Type]).arg(c.Index).toStdString());
    Restart();
    Songs->SetLocalShowType(c.Type);
    EXPECT_EQ(Songs->AddCatalogItemToNowPlayings(c.Index), c.Titles.isEmpty() ? -1 : 7);
    EXPECT_EQ(Handed(), c.Titles);
  }
  // For the search type, the current group is the local searcher itself; for videos there is no
  // group.
  Songs->SetLocalShowType(lstSearch);
  EXPECT_EQ(Songs->GetCurrentGroup(), Songs->LocalSongSearcher());
  Songs->SetLocalShowType(lstMyVideos);
  EXPECT_EQ(Songs->GetCurrentGroup(), nullptr);
}

// The "Gone" playlist has one entry whose song id names no song, so with clearing on, the queue is
// still cleared even though nothing is added.
TEST_F(SongsManagerHandOverTest, PlayAllPlaylistClearedClearsFirst) {
  std::unique_ptr<TVynPlaylistItems> playlist = Library().NewPlaylist();
  playlist->SetTitle("Gone");
  std::unique_ptr<TVynPlaylistItem> entry = playlist->NewEntry();
  entry->SongItem().SetSongId(99999);
  playlist->Insert(0, entry);
  Library().GetPlaylists()->AddPlaylist(playlist);
  ASSERT_NE(Playlist("Gone"), nullptr);
  const struct {
    bool Cleared;
    const char *Title;
    QStringList Handed;
  } cases[] = {{true, "Gone", {"clear"}},
               {true, "Mix", {"clear", "Six", "One"}},
               {false, "Mix", {"Six", "One"}}};
  for (const auto &c : cases) {
    Restart();
    Shell.Settings.PlaylistSet->PlayAllPlaylistCleared = c.Cleared;
    Songs->AddPlaylistToNowPlayings(Playlist(c.Title));
    EXPECT_EQ(Handed(), c.Handed) << c.Title << c.Cleared;
  }
}

// A negative index asks for nothing; only 0 and 3 produce "play" calls.
TEST_F(SongsManagerHandOverTest, PlayNowPlayingIndexAsksOnlyForAnEntry) {
  Songs->PlayNowPlayingIndex(-1);
  Songs->PlayNowPlayingIndex(0);
  Songs->PlayNowPlayingIndex(3);
  EXPECT_EQ(Shell.Calls.filter("play"), (QStringList{"play 0", "play 3"}));
}

// In each expected list the titles come in title order, whatever order the source gives; the media
// group is filled with Three and then One, and its playlist reads One, Three.
TEST_F(SongsManagerHandOverTest, NewPlaylistsFromCatalogItems) {
  Search("Pop");
  TVynSelectedSongItem selection;
  // The null entry is skipped, so the selection makes a playlist holding only Six.
  for (TVynSongItem *song : {Song("Six"), static_cast<TVynSongItem *>(nullptr)}) {
    std::unique_ptr<TVynSelectedSongItem> entry = selection.NewEntry();
    entry->SetSongItem(song);
    selection.AddEntry(entry);
  }
  // Row 0 gives One and Two as children, row 1 gives Six as its own song, and empty row 2 and the
  // missing fourth row add nothing.
  FakeBrowserRows browser;
  browser.Rows.resize(3);
  browser.Rows[0].Children = {Song("One"), Song("Two")};
  browser.Rows[1].Own = Song("Six");
  // A folder whose second file names no song.
  TVynDirectoryItem *folderB = Library().GetDirectories()->FindByPath(Tree("B/"));
  TVynDirectoryItem *folderA = Library().GetDirectories()->FindByPath(Tree("A/"));
  // With its second file's SongId set to 0, folder A gives three songs instead of four.
  folderA->GetFileItem(1)->SongId = 0;
  TVynMyFavoriteSongsItem *favorites = Library().GetMyHabits()->MyFavoriteSongs();

  const struct Case {
    const char *Title;
    std::function<void(const QString &)> Make;
    QStringList Titles; // empty: no playlist
  } cases[] = {
      {"artist",
       [&](auto &t) { Songs->NewPlaylistFromArtist(Artist("A"), t); },
       {"Four", "One", "Three", "Two"}},
      {"combined",
       [&](auto &t) { Songs->NewPlaylistFromCombineAlbum(Combined("X"), t); },
       {"Five", "One", "Three", "Two"}},
      {"genre", [&](auto &t) { Songs->NewPlaylistFromGenre(Genre("Pop"), t); }, {"Five", "Four"}},
      {"folder",
       [&](auto &t) { Songs->NewPlaylistFromDirectory(folderA, t); },
       {"Four", "One", "Three"}},
      {"folder B", [&](auto &t) { Songs->NewPlaylistFromDirectory(folderB, t); }, {"Five"}},
      {"favourites",
       [&](auto &t) { Songs->NewPlaylistFromHabitList(favorites, t); },
       {"Four", "Two"}},
      {"search", [&](auto &t) { Songs->NewPlaylistFromSearch(t); }, {"Five", "Four"}},
      {"selection", [&](auto &t) { Songs->NewPlaylistFromSelection(&selection, t); }, {"Six"}},
      {"browser",
       [&](auto &t) { Songs->NewPlaylistFromBrowser(&browser, &browser, t); },
       {"One", "Six", "Two"}},
      {"nil artist", [&](auto &t) { Songs->NewPlaylistFromArtist(nullptr, t); }, {}},
      {"nil combined", [&](auto &t) { Songs->NewPlaylistFromCombineAlbum(nullptr, t); }, {}},
      {"nil genre", [&](auto &t) { Songs->NewPlaylistFromGenre(nullptr, t); }, {}},
      {"nil folder", [&](auto &t) { Songs->NewPlaylistFromDirectory(nullptr, t); }, {}},
      {"nil habits", [&](auto &t) { Songs->NewPlaylistFromHabitList(nullptr, t); }, {}},
      {"nil selection", [&](auto &t) { Songs->NewPlaylistFromSelection(nullptr, t); }, {}},
      {"nil browser", [&](auto &t) { Songs->NewPlaylistFromBrowser(nullptr, &browser, t); }, {}},
      {"media group",
       [&](auto &t) { Songs->NewPlaylistFromMediaGroup(Library().GetExtendMediaGroup(0), t); },
       {"One", "Three"}},
      {"nil media group", [&](auto &t) { Songs->NewPlaylistFromMediaGroup(nullptr, t); }, {}},
      // A copy of the artist's playlist made above.
      {"playlist",
       [&](auto &t) { Songs->NewPlaylistFromPlaylist(Playlist("artist"), t); },
       {"Four", "One", "Three", "Two"}},
      {"nil playlist", [&](auto &t) { Songs->NewPlaylistFromPlaylist(nullptr, t); }, {}},
  };
  // The media group is filled after the table is built and before any case runs; the lambda reads
  // it when it is called.
  for (const char *title : {"Three", "One"})
    Library().GetExtendMediaGroup(0)->AddNewEntry()->SetSongItem(Song(title));
  // The cases run in order: "playlist" copies the "artist" playlist that the first case made.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Title);
    const int before = Library().GetPlaylists()->PlaylistsCount();
    Songs->SetDataModified(false);
    c.Make(c.Title);
    // A playlist is added, and the library marked as modified, only when the source gives songs; a
    // null source adds nothing and leaves the flag clear.
    EXPECT_EQ(Library().GetPlaylists()->PlaylistsCount(), before + (c.Titles.isEmpty() ? 0 : 1));
    EXPECT_EQ(PlaylistTitles(c.Title), c.Titles);
    EXPECT_EQ(Songs->DataModified(), !c.Titles.isEmpty());
  }

  // A source whose songs all fail to resolve still makes its (empty) playlist.
  TVynSelectedSongItem songless;
  std::unique_ptr<TVynSelectedSongItem> entry = songless.NewEntry();
  songless.AddEntry(entry);
  // The entry has no song set, so the playlist is made with no entries.
  Songs->NewPlaylistFromSelection(&songless, "Empty");
  ASSERT_NE(Playlist("Empty"), nullptr);
  EXPECT_EQ(Playlist("Empty")->GetEntryCount(), 0);

  // A title another playlist has: the songs join that playlist.
  const int count = Library().GetPlaylists()->PlaylistsCount();
  // "mix" matches the existing "Mix" regardless of case, so the playlist count stays the same, and
  // after the join Mix reads One, Six.
  Songs->NewPlaylistFromGenre(Genre("Jazz"), "mix");
  EXPECT_EQ(Library().GetPlaylists()->PlaylistsCount(), count);
  EXPECT_EQ(PlaylistTitles("Mix"), (QStringList{"One", "Six"}));
  Songs->NewPlaylistFromGenre(Genre("Rock"), "Mix");
  EXPECT_EQ(PlaylistTitles("Mix"), (QStringList{"One", "Six", "Three", "Two"}));

  // A search that found nothing makes no playlist.
  Search("nothing like this");
  Songs->NewPlaylistFromSearch("Nothing");
  EXPECT_EQ(Playlist("Nothing"), nullptr);
}

// The suggested title takes the lowest free number, and taken titles are compared regardless of
// case: with 1 and "untitled playlist 3" taken it offers 2, and once 2 is taken it offers 4.
TEST_F(SongsManagerHandOverTest, NewAndNumberedPlaylistTitles) {
  EXPECT_EQ(Songs->GetNewPlaylistTitle(), "Untitled Playlist 1");
  // An empty title is refused with -1.
  EXPECT_EQ(Songs->AddNewPlaylist(""), -1);
  for (const char *title : {"Untitled Playlist 1", "untitled playlist 3"})
    EXPECT_GE(Songs->AddNewPlaylist(title), 0);
  EXPECT_EQ(Songs->GetNewPlaylistTitle(), "Untitled Playlist 2");
  Songs->SetDataModified(false);
  const int index = Songs->AddNewPlaylist("Untitled Playlist 2");
  EXPECT_TRUE(Songs->DataModified());
  EXPECT_EQ(Library().GetPlaylists()->GetPlaylist(index)->Title(), "Untitled Playlist 2");
  EXPECT_EQ(Songs->GetNewPlaylistTitle(), "Untitled Playlist 4");

  // Null songs are skipped, and a null playlist or an empty song list changes nothing.
  Songs->AddSongsToPlaylist({Song("One"), nullptr, Song("Two")}, Playlist("Untitled Playlist 2"));
  EXPECT_EQ(PlaylistTitles("Untitled Playlist 2"), (QStringList{"One", "Two"}));
  Songs->AddSongsToPlaylist({Song("Six")}, nullptr);
  Songs->AddSongsToPlaylist({}, Playlist("Untitled Playlist 2"));
  EXPECT_EQ(PlaylistTitles("Untitled Playlist 2"), (QStringList{"One", "Two"}));
}

// The name contains quotes, a semicolon and shell syntax; the recorded request must carry it
// unchanged.
TEST_F(SongsManagerHandOverTest, TheFileManagerGetsThePathAsItStands) {
  RecordingDesktop desktop;
  const QString name = Tree("it's \"odd\"; $(rm -rf ~) `x`.mp3");
  ASSERT_TRUE(WriteAll(name, "data"));
  Songs->LocateFile(name);
  Songs->ExploreFolder(TreeRoot.Path());
  // A missing file and a missing folder send no request, so only the two requests for paths that
  // exist are recorded.
  Songs->LocateFile(Tree("missing.mp3"));
  Songs->ExploreFolder(Tree("missing/"));
  EXPECT_EQ(
      desktop.recorder->Requests,
      (QList<Platform::LaunchRequest>{{Platform::LaunchRequest::ShowItem, name, {}},
                                      {Platform::LaunchRequest::OpenFolder, TreeRoot.Path(), {}}}));
}

} // namespace
} // namespace ZydTest
