// The list browser's rows as the library sees them: the song queries of IVynMediaBrowserRows
// on the selection, and the songs manager's playlist made of a selection in the browser.

#include "BrowserRows.h"
#include "library/SongsManagerLibrary.h"
#include "library/model/VynPlaylists.h"

namespace ZydTest {
namespace {

// Builds the library, then gives the browser a presenter in slot 2 whose catalogue "A" holds One
// and Two and catalogue "C" holds Six, and hands the browser the library so playlists can be made
// from its selection.
class BrowserRowsTest : public SongsManagerLibraryTest {
protected:
  void SetUp() override {
    SongsManagerLibraryTest::SetUp();
    BuildLibrary();
    auto presenter = std::make_unique<TRowsPresenter>(&browser, dir.File("MediaShowFormats.ini"));
    presenter->Catalogs = {{"A", {Song("One"), Song("Two")}}, {"C", {Song("Six")}}};
    browser.SetPresenter(2, std::move(presenter));
    browser.SetMediaManager(&Library());
    browser.Width = 600;
  }

  // Looks the playlist up by title; when there is none the loop guard leaves the list empty, and
  // an entry whose song is gone shows as "?" so it still counts in the comparison.
  QStringList PlaylistTitles(const QString &title) {
    TVynAllPlaylistsLinks &playlists = *Library().GetPlaylists();
    TVynPlaylistItems *playlist = playlists.GetPlaylist(playlists.IndexOfTitle(title));
    QStringList titles;
    for (int i = 0; playlist && i < playlist->GetEntryCount(); ++i)
      titles << (playlist->GetEntry(i)->GetSong() ? playlist->GetEntry(i)->GetSong()->Title : "?");
    return titles;
  }

  TempDir dir;
  TVynMediaBrowserPlusShow browser;
};

} // namespace

TEST_F(BrowserRowsTest, SongQueriesOfNoRowACatalogueRowAndASongRow) {
  IVynMediaBrowserRows &rows = browser;
  // A null row stands for the focused one; before any selection nothing is focused, so all three
  // queries come back empty.
  EXPECT_EQ(rows.GetItemSongCount(nullptr), 0) << "nothing focused";
  EXPECT_EQ(rows.GetItemSong(nullptr), nullptr);
  EXPECT_EQ(rows.GetItemChildSong(nullptr, 0), nullptr);

  // Selects catalogue "A" alone, then, with Ctrl held, adds the first song of the second
  // catalogue, Six, which the null-row case below then finds as the focused row.
  browser.SelectItem(0, -1, 0);
  browser.PressShift = TShiftState{ssCtrl};
  browser.SelectItem(1, 1, 0);
  ASSERT_EQ(browser.Selection().GetCount(), 2);
  TUltraItemObject *catalog = browser.Selection().GetItem(0);
  TUltraItemObject *song = browser.Selection().GetItem(1);

  const struct {
    const char *Name;
    TUltraItemObject *Row;
    int Count;
    TVynSongItem *Own, *First, *Second;
  } cases[] = {
      {"catalogue row", catalog, 2, nullptr, Song("One"), Song("Two")},
      {"song row", song, 0, Song("Six"), nullptr, nullptr},
      {"focused row (nil item)", nullptr, 0, Song("Six"), nullptr, nullptr},
  };
  // Index 2 lies past every row's songs, so it must give null in each case.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(rows.GetItemSongCount(c.Row), c.Count);
    EXPECT_EQ(rows.GetItemSong(c.Row), c.Own);
    EXPECT_EQ(rows.GetItemChildSong(c.Row, 0), c.First);
    EXPECT_EQ(rows.GetItemChildSong(c.Row, 1), c.Second);
    EXPECT_EQ(rows.GetItemChildSong(c.Row, 2), nullptr);
  }

  Songs->NewPlaylistFromBrowser(&browser, &browser.Selection(), "From the browser");
  // The catalogue's two songs and the song row's own; a playlist lists them by title.
  EXPECT_EQ(PlaylistTitles("From the browser"), (QStringList{"One", "Six", "Two"}));
}

} // namespace ZydTest
