// The library window's popup menus: which entries each view and selection shows, and the
// rename captions per view.

#include "LocalManagerTestSupport.h"
#include "library/model/VynMyHabits.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>

using namespace ZydTest;

namespace {

class LocalManagerMenusTest : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    BuildLibrary();
  }
  // The visible entries of a menu, by name (a submenu by its menu's name).
  static QStringList Shown(QMenu *menu) {
    QStringList names;
    for (QAction *entry : menu->actions())
      if (!entry->isSeparator() && entry->isVisible())
        names << (entry->menu() ? entry->menu()->objectName() : entry->objectName());
    return names;
  }
  // Selects the rows (level 1, parent, index), the first alone, the others added with Ctrl.
  void SelectRows(const std::vector<std::pair<int, int>> &rows) {
    TVynMediaBrowserPlusShow *list = Window->ListShow();
    for (size_t i = 0; i < rows.size(); ++i) {
      list->PressShift = i == 0 ? TShiftState{} : TShiftState{ssCtrl};
      list->SelectItem(1, rows[i].first, rows[i].second);
    }
    list->PressShift = TShiftState{};
  }
};

const QStringList kSongRowEntries = {"actPlaySongListsSelectedItems",
                                     "actAddSongListsSelectedToNowPlayings",
                                     "actSaveSongsAsNewPlaylist",
                                     "actAddSongsToMyFavoriteSongs",
                                     "siBrowserRating",
                                     "actRenameBrowserItem",
                                     "actLocSong",
                                     "actShowSongProperties",
                                     "actDelSong"};

TEST_F(LocalManagerMenusTest, SongRowsShowTheSongMenuWithTheViewsRenameCaption) {
  Window->ShowCatalogKind(lstFolders);
  FolderRows({"A"}, {Song("One"), Song("Two")});
  Window->ListShow()->SelectItem(1, 0, 1);
  ASSERT_EQ(Window->ChoosePopupMenu(), Window->pmListBrowser);
  EXPECT_EQ(Shown(Window->pmListBrowser), kSongRowEntries);
  EXPECT_EQ(Window->Action("actRenameBrowserItem")->text(), "Rename File Title");
  EXPECT_EQ(Window->ListShow()->PopupMenu, Window->pmListBrowser);

  // The accompaniments view offers the recording command too, when the companion recording
  // program is there to record. The menu shows or hides its own entry: the toolbar's record
  // button stays as the initial view set it.
  Window->ShowCatalogKind(lstMyAccompaniments);
  const bool toolbar = Window->btnCreateMySong->isVisible();
  for (const bool recorder : {false, true}) {
    ShellServices.Recorder = recorder;
    Window->UpdateListMenu();
    EXPECT_EQ(Window->MenuEntry(Window->pmListBrowser, "actCreateMySong")->isVisible(), recorder);
    EXPECT_EQ(Window->btnCreateMySong->isVisible(), toolbar);
  }
}

TEST_F(LocalManagerMenusTest, CatalogueRowsShowTheCatalogueMenuPerView) {
  const QStringList base = {"actPlayListCatalog", "actAddListCatalogToNowPlayings",
                            "actSaveCatalogItemAsNewPlaylist", "actRenameCatalogItem",
                            "actDeleteCatalogItem"};
  const struct {
    TVynMediaGroupType Kind;
    QStringList Entries;
    QString Rename;
  } cases[] = {
      {lstFolders,
       {"actPlayListCatalog", "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist",
        "actLocateFolder", "actRenameCatalogItem", "actDeleteCatalogItem"},
       "Rename Folder Title"},
      {lstCombineAlbums, base, "Rename Album Title"},
      {lstGenres,
       {"actPlayListCatalog", "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist",
        "actDeleteCatalogItem"},
       "Rename Genres Title"},
      {lstPlaylists, base, "Rename Playlist Title"},
      {lstMyHabits,
       {"actPlayListCatalog", "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist"},
       "Rename MyHabit Title"},
      // The whole group is played, added or saved; it is neither renamed nor deleted here.
      {lstMyVideos,
       {"actPlayListCatalog", "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist"},
       "Rename My Video Title"},
      {lstMyCreatedSongs,
       {"actPlayListCatalog", "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist"},
       ""},
      {lstSearch,
       {"actPlaySearchAll", "actAddListCatalogToNowPlayings", "actSaveCatalogItemAsNewPlaylist",
        "actDeleteCatalogItem"},
       "Rename Search Title"},
  };
  for (const auto &c : cases) {
    Window->ShowCatalogKind(c.Kind);
    Window->ListShow()->Selection().Clear();
    ASSERT_EQ(Window->ChoosePopupMenu(), Window->pmListCatalog) << c.Kind;
    EXPECT_EQ(Shown(Window->pmListCatalog), c.Entries) << c.Kind;
    EXPECT_EQ(Window->Action("actRenameCatalogItem")->text(), c.Rename) << c.Kind;
  }
  Window->ShowCatalogKind(lstArtists);
  EXPECT_EQ(Window->ChoosePopupMenu(), nullptr);
}

TEST_F(LocalManagerMenusTest, HabitsSelectionsDecideTheSongMenu) {
  Songs->AddToFavorites(Song("One"));
  Songs->RecordSongPlayed(Song("Five"));
  const int favourites = HabitIndex<TVynMyFavoriteSongsItem>();
  const int topArtists = HabitIndex<TVynTopHitsArtistsItem>();
  ASSERT_GE(favourites, 0);
  ASSERT_GE(topArtists, 0);
  ASSERT_GT(Library().GetMyHabits()->GetHabitList(topArtists)->Count(), 0);
  Window->ShowCatalogKind(lstMyHabits);
  const struct {
    const char *Name;
    std::vector<std::pair<int, int>> Rows;
    QStringList Entries;
  } cases[] = {
      {"favourites only",
       {{favourites, 0}},
       {"actPlaySongListsSelectedItems", "actAddSongListsSelectedToNowPlayings",
        "actSaveSongsAsNewPlaylist", "siBrowserRating",
        "actRenameBrowserItem", "actLocSong", "actShowSongProperties",
        "actDeleteMyFavoriteSongs"}},
      {"top artists only",
       {{topArtists, 0}},
       {"actPlayTopHitsArtistItem", "actAddTopHitsArtistToNowPlaying"}},
      {"mixed",
       {{favourites, 0}, {topArtists, 0}},
       {"actPlaySongListsSelectedItems", "actAddSongListsSelectedToNowPlayings",
        "actAddTopHitsArtistToNowPlaying", "actSaveSongsAsNewPlaylist",
        "actAddSongsToMyFavoriteSongs", "siBrowserRating"}},
  };
  for (const auto &c : cases) {
    SelectRows(c.Rows);
    ASSERT_EQ(Window->ChoosePopupMenu(), Window->pmListBrowser) << c.Name;
    EXPECT_EQ(Shown(Window->pmListBrowser), c.Entries) << c.Name;
  }
}

// A menu hides its own entries only: after the top-artists menu of the habits view (which
// hides all but two), the song menus of the other views are whole, and the actions that
// carry the keys stay shown, since Qt fires no shortcut of a hidden action.
TEST_F(LocalManagerMenusTest, AMenuHidesItsOwnEntriesOnly) {
  Songs->RecordSongPlayed(Song("Five"));
  Window->ShowCatalogKind(lstMyHabits);
  SelectRows({{HabitIndex<TVynTopHitsArtistsItem>(), 0}});
  ASSERT_EQ(Window->ChoosePopupMenu(), Window->pmListBrowser);
  ASSERT_EQ(Shown(Window->pmListBrowser),
            QStringList({"actPlayTopHitsArtistItem", "actAddTopHitsArtistToNowPlaying"}));
  for (const char *key : {"actDelSong", "actShowSongProperties", "actShowItemProperties"})
    EXPECT_TRUE(Window->Action(key)->isVisible()) << key;

  Window->ShowCatalogKind(lstFolders);
  FolderRows({"A"}, {Song("One")});
  Window->ListShow()->SelectItem(1, 0, 0);
  ASSERT_EQ(Window->ChoosePopupMenu(), Window->pmListBrowser);
  EXPECT_EQ(Shown(Window->pmListBrowser), kSongRowEntries);
  Window->ShowCatalogKind(lstArtists);
  Window->UpdateSongMenu();
  EXPECT_TRUE(Shown(Window->pmSong).contains("actDelSong"));
  EXPECT_TRUE(Shown(Window->pmSong).contains("actSaveSongsAsNewPlaylist"));
}

TEST_F(LocalManagerMenusTest, ArtistsBrowserMenusHoldTheirEntries) {
  Window->ShowCatalogKind(lstArtists);
  Window->SelectCatalogItem(0);
  Window->UpdateSongMenu();
  EXPECT_EQ(Shown(Window->pmSong),
            QStringList({"actPlaySongs", "actAddSongToPL", "actSaveSongsAsNewPlaylist",
                         "actAddSongsToMyFavoriteSongs", "siSongRating", "actSearchSongRing",
                         "actSearchSongLyric", "actRenameSong", "actLocSong",
                         "actShowSongProperties", "actDelSong"}));
  EXPECT_EQ(Shown(Window->pmArtists),
            QStringList({"actPlayArtist", "actAddArtistToPL", "actSaveCatalogItemAsNewPlaylist",
                         "actRenameArtist", "actDelArtist"}));
  EXPECT_EQ(Shown(Window->pmAlbums), QStringList({"actPlayAlbum", "actAddAlbumToPL",
                                                  "actChangeAlbumPic", "actRenameAlbum",
                                                  "actDelAlbum"}));
}

// A right click in the artists browser outside the titles and pictures asks for the song
// menu: it shows only when a song is focused, since its commands act on that song.
TEST_F(LocalManagerMenusTest, TheArtistsSongMenuShowsOnlyForAFocusedSong) {
  Window->ShowCatalogKind(lstArtists);
  TVynArtistsBrowser *browser = Window->ArtistsBrowser();
  const QPoint empty(Window->paintMediaBrowser->width() / 2,
                     Window->paintMediaBrowser->height() - 3);
  Window->grab(); // lays out the rows
  TVynArtistItem *artist = nullptr;
  TVynAlbumItem *album = nullptr;
  TVynSongItem *song = nullptr;
  browser->HitTest(empty, artist, album, song);
  ASSERT_EQ(song, nullptr) << "a point beside the song rows";
  ASSERT_EQ(browser->FocusedSong(), nullptr);
  // Before the fix the menu showed here, its commands acting on an earlier selection.
  QTest::mouseClick(Window->paintMediaBrowser, Qt::RightButton, {}, empty);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // A right click on a song row focuses it and shows the menu.
  const QRect row = Song("One")->LayoutRect();
  ASSERT_FALSE(row.isEmpty());
  QTest::mouseClick(Window->paintMediaBrowser, Qt::RightButton, {},
                    QPoint(row.left() + 40, row.center().y()));
  EXPECT_EQ(browser->FocusedSong(), Song("One"));
  EXPECT_EQ(QApplication::activePopupWidget(), Window->pmSong);
  if (QWidget *popup = QApplication::activePopupWidget())
    popup->close();
}

} // namespace
