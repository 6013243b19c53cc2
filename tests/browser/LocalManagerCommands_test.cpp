// The library window's commands over the fixture library, with the now-playing and
// main-window fakes and scripted dialogs.

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "LocalManagerTestSupport.h"
#include "RecordingPropertiesFactory.h"
#include "browser/LocalGlobalResource.h"
#include "browser/VynMediaShowEx.h"
#include "browser/VynSongPropertiesIntf.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "support/FakeDialogService.h"
#include "support/RecordingDesktop.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSelectedSongItem.h"
#include "browser/VynSongDragData.h"
#include "Components/Graphic32/PaintBox32.h"
#include "library/model/VynGenres.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <functional>

using namespace ZydTest;

namespace {

class LocalManagerCommandsTest : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    BuildLibrary();
  }
  void Trigger(const char *action) { Window->Action(action)->trigger(); }
  // Folders view with one fixture catalogue row holding Songs; Rows (indexes) selected in
  // that order.
  void SongRows(std::vector<TVynSongItem *> songs, const std::vector<int> &rows) {
    Window->ShowCatalogKind(lstFolders);
    FolderRows({"Fixture"}, std::move(songs));
    TVynMediaBrowserPlusShow *list = Window->ListShow();
    for (size_t i = 0; i < rows.size(); ++i) {
      list->PressShift = i == 0 ? TShiftState{} : TShiftState{ssCtrl};
      list->SelectItem(1, 0, rows[i]);
    }
    list->PressShift = TShiftState{};
  }
  QStringList AllTitles() {
    QStringList titles;
    for (int i = 0; i < SongCount(); ++i)
      titles << Library().GetSongs()->GetSongItem(i)->Title;
    titles.sort();
    return titles;
  }

  // A left and a right click at At (paint box coordinates), then a click on the entry Path
  // of the popup menu: "actName", or "siBrowserRating/3" for the item of that data in a
  // submenu.
  void ChooseFromMenuAt(QPoint at, const QString &path) {
    QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, at);
    ChooseFromContextMenuAt(at, path);
  }
  // A right click at At, Meanwhile run while the menu shows, then the entry Path.
  void ChooseFromContextMenuAt(QPoint at, const QString &path,
                               const std::function<void()> &meanwhile = {}) {
    QTest::mouseClick(Window->paintMediaBrowser, Qt::RightButton, {}, at);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << path.toStdString();
    if (meanwhile)
      meanwhile();
    for (const QString &step : path.split('/')) {
      QAction *entry = nullptr;
      for (QAction *candidate : menu->actions())
        if (candidate->isVisible() &&
            (candidate->objectName() == step ||
             (candidate->menu() && candidate->menu()->objectName() == step) ||
             (!candidate->isSeparator() && candidate->data().toString() == step)))
          entry = candidate;
      ASSERT_NE(entry, nullptr) << step.toStdString() << " not shown";
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
      if (entry->menu()) {
        QTRY_VERIFY(entry->menu()->isVisible());
        menu = entry->menu();
      }
    }
    QTRY_COMPARE(QApplication::activePopupWidget(), nullptr);
  }

  FakeDialogService Dialogs;
};

// The queue's calls of each command, in order.
TEST_F(LocalManagerCommandsTest, PlayAndQueueCommands) {
  const struct {
    const char *Name;
    bool Cleared;
    std::function<void()> Select;
    const char *Action;
    QStringList Calls;
  } cases[] = {
      {"play the selected rows",
       true,
       [this] { SongRows({Song("One"), Song("Two"), Song("Three")}, {2, 0}); },
       "actPlaySongs",
       {"AddLibrarySong Three", "AddLibrarySong One", "play 0", "ListEdited"}},
      {"add the selected rows",
       true,
       [this] { SongRows({Song("One"), Song("Two")}, {1}); },
       "actAddSongListsSelectedToNowPlayings",
       {"AddLibrarySong Two", "ListEdited"}},
      {"play all of an album, the list cleared first",
       true,
       [this] {
         Window->ShowCatalogKind(lstArtists);
         Window->ArtistsBrowser()->SelectArtist(Artist("A"));
         Window->ArtistsBrowser()->SelectAlbum(Album("A", "Y"));
       },
       "actPlayAlbum",
       {"Clear", "AddLibrarySong Four", "ListEdited", "play 0"}},
      {"play all of an album, the list kept",
       false,
       [this] {
         Window->ShowCatalogKind(lstArtists);
         Window->ArtistsBrowser()->SelectArtist(Artist("A"));
         Window->ArtistsBrowser()->SelectAlbum(Album("A", "Y"));
       },
       "actPlayAlbum",
       {"AddLibrarySong Four", "ListEdited", "play 0"}},
      {"the focused song",
       true,
       [this] { SongRows({Song("Five"), Song("Six")}, {1}); },
       "actPlayCurrentSong",
       {"AddLibrarySong Six", "play 0", "ListEdited"}},
  };
  for (const auto &c : cases) {
    Shell.Settings.PlaylistSet->PlayAllPlaylistCleared = c.Cleared;
    c.Select();
    Shell.NextQueueIndex = 0;
    Shell.Calls.clear();
    Trigger(c.Action);
    EXPECT_EQ(Shell.Calls, c.Calls) << c.Name;
  }
}

// Ring and lyric from the song menu and from the song row's buttons: with a site the page's
// view shows; with none the web search's notice (or the main window's, for the row's ring
// button) is all, and the library stays.
TEST_F(LocalManagerCommandsTest, RingAndLyricShowTheirViewOnlyWithASite) {
  auto *web = dynamic_cast<RecordingMediaFunctionEx *>(Songs->MediaFuncEx());
  ASSERT_NE(web, nullptr);
  Window->ShowCatalogKind(lstArtists);
  Window->grab(); // lays out the rows
  const QRect row = Song("One")->LayoutRect();
  ASSERT_FALSE(row.isEmpty());
  // The centre of a button box of the row (4 ring, 5 lyric).
  const auto button = [&](int box) {
    TVynLayout &layout = Window->ArtistsBrowser()->SongPainter().RowLayout;
    layout.SetBounds({row.left(), row.top(), row.right(), row.bottom()});
    const TRect r = layout.GetItemRect(box);
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  const QPoint title(row.left() + 40, row.center().y());
  const QString lyricPage = "ShowLyricPage https://search.test/lyric?q=One / ";
  const struct {
    const char *control;
    bool site;
    std::function<void()> use;
    QStringList shell, web;
  } cases[] = {
      {"menu Ring", true, [&] { ChooseFromMenuAt(title, "actSearchSongRing"); }, {},
       {"clear", "ring One / "}},
      {"menu Ring, no site", false, [&] { ChooseFromMenuAt(title, "actSearchSongRing"); }, {},
       {"no ring site"}},
      {"menu Lyric", true, [&] { ChooseFromMenuAt(title, "actSearchSongLyric"); },
       {lyricPage, "ShowPlayCenterView"}, {"clear", "lyric One / "}},
      {"menu Lyric, no site", false, [&] { ChooseFromMenuAt(title, "actSearchSongLyric"); }, {},
       {"no lyric site"}},
      {"row's Ring", true,
       [&] { QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, button(4)); },
       {"SearchRing One / ", "ShowWebBrowserView"}, {}},
      {"row's Ring, no site", false,
       [&] { QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, button(4)); },
       {"SearchRing One / "}, {}},
      {"row's Lyric", true,
       [&] { QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, button(5)); },
       {lyricPage, "ShowPlayCenterView"}, {"clear", "lyric One / "}},
      {"row's Lyric, no site", false,
       [&] { QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, button(5)); }, {},
       {"no lyric site"}},
  };
  for (const auto &c : cases) {
    web->SitesSet = ShellServices.RingSite = c.site;
    ShellServices.Calls.clear();
    web->Calls.clear();
    c.use();
    EXPECT_EQ(ShellServices.Calls, c.shell) << c.control;
    EXPECT_EQ(web->Calls, c.web) << c.control;
  }
}

TEST_F(LocalManagerCommandsTest, DeleteWithNothingSelectedAsksAndDeletesNothing) {
  EXPECT_EQ(Window->Action("actDelSong")->shortcut(), QKeySequence(Qt::Key_Delete));
  Window->ShowCatalogKind(lstFolders);
  Window->ListShow()->Selection().Clear();
  const int refreshes = Window->RefreshAllCount();
  Dialogs.AnswerMessage(mrYes);
  Trigger("actDelSong");
  ASSERT_EQ(Dialogs.Transcript().size(), 1);
  EXPECT_EQ(Dialogs.Transcript()[0].Text, "Are you sure delete these songs?");
  EXPECT_EQ(Dialogs.Transcript()[0].Buttons, "Yes No");
  EXPECT_EQ(SongCount(), 6);
  EXPECT_EQ(Window->RefreshAllCount(), refreshes + 1);
}

TEST_F(LocalManagerCommandsTest, OneSelectedSongWithoutAFocusedOneAsksNothing) {
  Window->ShowCatalogKind(lstArtists);
  std::unique_ptr<TVynSelectedSongItem> entry = Songs->SelectedSongs()->NewEntry();
  entry->SetSongItem(Song("One"));
  Songs->SelectedSongs()->AddEntry(entry);
  ASSERT_EQ(Window->FocusedSong(), nullptr);
  Trigger("actDelSong");
  EXPECT_TRUE(Dialogs.Transcript().isEmpty());
  EXPECT_EQ(SongCount(), 6);
}

// Rows selected from the last to the first are deleted exactly, although each delete
// shifts the rows after it.
TEST_F(LocalManagerCommandsTest, RowsSelectedInReverseOrderAreDeletedExactly) {
  SongRows({Song("One"), Song("Two"), Song("Three"), Song("Four")}, {3, 1, 0});
  Dialogs.AnswerMessage(mrYes);
  Trigger("actDelSong");
  EXPECT_EQ(AllTitles(), QStringList({"Five", "Six", "Three"}));
}

TEST_F(LocalManagerCommandsTest, RenamingAnArtistToItsNameInOtherCaseChangesNothing) {
  Window->ShowCatalogKind(lstArtists);
  Window->ArtistsBrowser()->SelectArtist(Artist("C"));
  Songs->SetDataModified(false);
  Dialogs.AnswerInput("c");
  Trigger("actRenameArtist");
  // The shared library texts are simplified Chinese in every language.
  EXPECT_EQ(Dialogs.Transcript()[0].Text, LocalGlobalResource()->Text("PromptRenameArtist"));
  EXPECT_NE(Artist("C"), nullptr);
  EXPECT_FALSE(Songs->DataModified());
}

TEST_F(LocalManagerCommandsTest, SaveAsNewPlaylistOfOneCatalogueRowProposesItsTitle) {
  Window->ShowCatalogKind(lstArtists);
  Window->ArtistsBrowser()->SelectArtist(Artist("B"));
  Dialogs.AnswerInput("Bees");
  Trigger("actSaveSongsAsNewPlaylist");
  ASSERT_EQ(Dialogs.Transcript().size(), 1);
  EXPECT_EQ(Dialogs.Transcript()[0].Detail, "B");
  EXPECT_EQ(Dialogs.Transcript()[0].Caption, ApplicationTitle);
  const int index = Library().GetPlaylists()->IndexOfTitle("Bees");
  ASSERT_GE(index, 0);
  EXPECT_EQ(Library().GetPlaylists()->GetPlaylist(index)->GetEntryCount(), 1); // "Five"
}

// Save as New Playlist acts on what the view shows: in My Video the chosen song row (a root
// row of the flat list, once taken for a catalogue row, which made nothing); on a playlist's
// row a copy, under a free title (under its own the songs would join the playlist itself).
TEST_F(LocalManagerCommandsTest, SaveAsNewPlaylistOfAMediaRowOrOfAPlaylistRow) {
  for (const char *title : {"Two", "One"})
    Library().FindMediaGroup(emgMyVideos)->AddNewEntry()->SetSongItem(Song(title));
  TVynAllPlaylistsLinks &playlists = *Library().GetPlaylists();
  Songs->AddSongsToPlaylist({Song("Three"), Song("Four")},
                            playlists.GetPlaylist(Songs->AddNewPlaylist("Morning")));
  const auto titles = [&](const QString &playlist) {
    QStringList found;
    TVynPlaylistItems *list = playlists.GetPlaylist(playlists.IndexOfTitle(playlist));
    for (int i = 0; list && i < list->GetEntryCount(); ++i)
      found << list->GetEntry(i)->GetSong()->Title;
    return found;
  };
  const auto rowPoint = [this](int index) {
    TRect r;
    Window->ListShow()->Resize();
    Window->ListShow()->GetItemRect(0, -1, index, r);
    return QPoint(r.Left + 40, r.Top + 8 - Window->ListShow()->ScrollY());
  };
  const struct {
    TVynMediaGroupType Kind;
    std::function<QPoint()> At;
    const char *Entry;
    QString Title;
    QStringList Songs;
  } cases[] = {
      {lstMyVideos, [&] { return rowPoint(0); }, "actSaveSongsAsNewPlaylist", "Clip", {"Two"}},
      {lstPlaylists,
       [&] { return rowPoint(playlists.IndexOfTitle("Morning")); },
       "actSaveCatalogItemAsNewPlaylist",
       "Morning again",
       {"Four", "Three"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Title.toStdString());
    Window->ShowCatalogKind(c.Kind);
    const QString free = Songs->GetNewPlaylistTitle();
    Dialogs.AnswerInput(c.Title);
    ChooseFromMenuAt(c.At(), c.Entry);
    ASSERT_FALSE(Dialogs.Transcript().isEmpty());
    EXPECT_EQ(Dialogs.Transcript().last().Detail, free);
    EXPECT_EQ(titles(c.Title), c.Songs);
  }
  EXPECT_EQ(titles("Morning"), QStringList({"Four", "Three"}));
}

// A right click where no song row is (the empty space of a list; all of an extra media view
// without rows) opens the catalogue menu; in an extra media view its entries act on the whole
// group.
TEST_F(LocalManagerCommandsTest, ARightClickBesideTheRowsOpensTheCatalogueMenu) {
  const QPoint empty(Window->paintMediaBrowser->width() / 2,
                     Window->paintMediaBrowser->height() - 3);
  const auto rightClick = [&] {
    QTest::mouseClick(Window->paintMediaBrowser, Qt::RightButton, {}, empty);
    QWidget *menu = QApplication::activePopupWidget();
    if (menu)
      menu->close();
    return menu;
  };
  Window->ShowCatalogKind(lstFolders);
  FolderRows({"Fixture"}, {Song("One")});
  EXPECT_EQ(rightClick(), Window->pmListCatalog);
  Window->ShowCatalogKind(lstMyVideos);
  EXPECT_EQ(rightClick(), Window->pmListCatalog) << "no rows at all";

  const struct {
    TVynMediaGroupType Kind;
    TVynExtendMediaGroupId Group;
  } views[] = {{lstMyVideos, emgMyVideos},
               {lstMyAccompaniments, emgMyAccompaniments},
               {lstMyCreatedSongs, emgMyCreatedSongs}};
  for (const auto &view : views) {
    SCOPED_TRACE(view.Kind);
    for (const char *title : {"One", "Two"})
      Library().FindMediaGroup(view.Group)->AddNewEntry()->SetSongItem(Song(title));
    Window->ShowCatalogKind(view.Kind);
    Shell.Calls.clear();
    // The group is handed over from its last song to its first.
    ChooseFromMenuAt(empty, "actAddListCatalogToNowPlayings");
    EXPECT_EQ(Shell.CallsOf("AddLibrarySong"), QStringList({"Two", "One"}));
    Shell.NextQueueIndex = 0;
    Shell.Calls.clear();
    ChooseFromMenuAt(empty, "actPlayListCatalog");
    EXPECT_EQ(Shell.CallsOf("AddLibrarySong"), QStringList({"Two", "One"}));
    EXPECT_EQ(Shell.Calls.filter("play"), QStringList{"play 0"});
  }
}

// Songs Ctrl-clicked in the artists browser are queued in SongId order, not click order.
TEST_F(LocalManagerCommandsTest, SongsChosenInTheArtistsBrowserAreQueuedInSongIdOrder) {
  Window->ShowCatalogKind(lstArtists);
  Window->grab(); // lays out the rows
  const auto at = [](TVynSongItem *song) {
    return QPoint(song->LayoutRect().left() + 40, song->LayoutRect().center().y());
  };
  ASSERT_LT(Song("One")->SongId, Song("Three")->SongId);
  for (const char *title : {"Three", "Two", "One"})
    QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, Qt::ControlModifier, at(Song(title)));
  Shell.Calls.clear();
  ChooseFromMenuAt(at(Song("Two")), "actPlaySongs");
  EXPECT_EQ(Shell.CallsOf("AddLibrarySong"),
            QStringList({"One", "Two", "Three"}));
}

TEST_F(LocalManagerCommandsTest, StarThreeRatesEverySelectedSongSix) {
  SongRows({Song("One"), Song("Two"), Song("Three")}, {0, 2});
  Song("One")->Rate = 0;
  Song("Three")->Rate = 10;
  QAction *star3 = nullptr;
  for (QAction *item : Window->siBrowserRating->actions())
    if (item->data().toInt() == 3)
      star3 = item;
  ASSERT_NE(star3, nullptr);
  star3->trigger();
  EXPECT_EQ(Song("One")->Rate, 6);
  EXPECT_EQ(Song("Three")->Rate, 6);
  EXPECT_EQ(Song("Two")->Rate, 6); // the default, untouched
}

TEST_F(LocalManagerCommandsTest, LocateReachesTheDesktopOnceWithThePathUnchanged) {
  RecordingDesktop desktop;
  SongRows({Song("Two")}, {0});
  Trigger("actLocSong");
  const QString file = Song("Two")->GetFileItem()->FileName();
  EXPECT_EQ(desktop.recorder->Requests,
            (QList<Platform::LaunchRequest>{{Platform::LaunchRequest::ShowItem, file, {}}}));
  // A desktop that shows nothing: the command says so.
  desktop.recorder->Result = false;
  Dialogs.AnswerMessage(mrOk);
  Trigger("actLocSong");
  ASSERT_FALSE(Dialogs.Transcript().isEmpty());
  EXPECT_EQ(Dialogs.Transcript().last().Text,
            "Nothing on this computer could show " + file +
                ": no file manager answered and xdg-open is not installed (the xdg-utils "
                "package provides it).");
}

// Locate on Disk (the song row's menu) on a song whose file went: the file is named as not
// there, as Now Playing and the download centre name it, and no folder opens in its place.
TEST_F(LocalManagerCommandsTest, LocateOnASongWhoseFileWentSaysItIsNotThere) {
  RecordingDesktop desktop;
  const QString file = Song("Two")->GetFileItem()->FileName();
  ASSERT_TRUE(QFile::remove(file));
  Window->ShowCatalogKind(lstArtists);
  Window->grab(); // lays out the rows
  const QRect row = Song("Two")->LayoutRect();
  ASSERT_FALSE(row.isEmpty());
  Dialogs.AnswerMessage(mrOk);
  ChooseFromMenuAt(QPoint(row.left() + 40, row.center().y()), "actLocSong");
  EXPECT_TRUE(desktop.recorder->Requests.isEmpty());
  ASSERT_EQ(Dialogs.Transcript().size(), 1);
  EXPECT_EQ(Dialogs.Transcript()[0].Text,
            file + " is not there: it was moved or deleted, or has not been made yet.");
}

TEST_F(LocalManagerCommandsTest, RenameFileRenamesOnDiskOrChangesNothing) {
  TVynSongItem *song = Song("Two");
  const QString old = song->GetFileItem()->FileName();
  const struct {
    QString Name;
    bool Renamed;
  } cases[] = {{"", false}, {"a/b", false}, {"..", false}, {"one", false}, {"deux", true}};
  for (const auto &c : cases) {
    Songs->SetDataModified(false);
    if (!c.Renamed)
      Dialogs.AnswerMessage(mrOk);
    EXPECT_EQ(Window->RenameSongFile(song, c.Name), c.Renamed) << c.Name.toStdString();
    const QString now = song->GetFileItem()->FileName();
    EXPECT_EQ(now, c.Renamed ? Tree("A/deux.mp3") : old) << c.Name.toStdString();
    EXPECT_EQ(Songs->DataModified(), c.Renamed) << c.Name.toStdString();
    EXPECT_EQ(QFile::exists(old), !c.Renamed) << c.Name.toStdString();
    EXPECT_TRUE(QFile::exists(Tree("A/one.mp3")));
  }
  EXPECT_TRUE(QFile::exists(Tree("A/deux.mp3")));
}

// The window's own edits mark what they touched: the automatic save after each writes the
// bytes of a plain save (a child whose mark is missing keeps its old bytes there).
TEST_F(LocalManagerCommandsTest, AutomaticSavesAfterTheWindowsEditsWriteTheBytesOfAPlainSave) {
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  for (const char *title : {"Morning", "Noon", "Night"})
    Songs->AddNewPlaylist(title);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  ASSERT_TRUE(RunDueAutomaticSave(*Songs, clock)); // the groups' kept records made
  const auto renameCatalogArtist = [&](const char *artist, const char *name) {
    Window->ShowCatalogKind(lstArtists);
    Window->ArtistsBrowser()->SelectArtist(Artist(artist));
    Dialogs.AnswerInput(name);
    Trigger("actRenameCatalogItem");
  };
  const struct {
    const char *Edit;
    std::function<void()> Make;
  } cases[] = {
      {"a song's file renamed", [&] { EXPECT_TRUE(Window->RenameSongFile(Song("Two"), "deux")); }},
      {"an artist renamed in the catalogue", [&] { renameCatalogArtist("A", "Ay"); }},
      {"a playlist deleted",
       [&] {
         Dialogs.AnswerMessage(mrYes);
         Window->DeletePlaylist(Library().GetPlaylists()->IndexOfTitle("Noon"));
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Edit);
    c.Make();
    ASSERT_TRUE(Songs->DataModified());
    ASSERT_TRUE(RunDueAutomaticSave(*Songs, clock));
    EXPECT_FALSE(Songs->DataModified());
    EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  }
}

TEST_F(LocalManagerCommandsTest, ShiftEnterOpensThePropertiesOfTheFocusedSongOrOfTheSelection) {
  PropertiesFactory factory;
  EXPECT_EQ(Window->Action("actShowSongProperties")->shortcut(),
            QKeySequence(Qt::SHIFT | Qt::Key_Return));
  SongRows({Song("One"), Song("Two")}, {1});
  Trigger("actShowSongProperties");
  ASSERT_NE(factory.Dialog, nullptr);
  EXPECT_EQ(factory.Dialog->Calls, QStringList({"clear", "execute Two paused"}));
  EXPECT_FALSE(Songs->AllThreadPaused());

  factory.Dialog->Calls.clear();
  SongRows({Song("One"), Song("Two"), Song("Three")}, {2, 0});
  Trigger("actShowSongProperties");
  EXPECT_EQ(factory.Dialog->Calls,
            QStringList({"clear", "add Three", "add One", "execute <list> paused"}));
}

TEST_F(LocalManagerCommandsTest, ImportAndImportFolderAddTheChosenFiles) {
  TempDir outside;
  ASSERT_TRUE(MakeMediaTree(outside.Path(), {{.Path = "x.mp3", .Title = "Ex"},
                                             {.Path = "more/y.mp3", .Title = "Why"},
                                             {.Path = "more/z.mp3", .Title = "Zed"}}));
  Dialogs.AnswerOpenFiles({outside.File("x.mp3")});
  Trigger("ActImportFiles");
  QTRY_VERIFY_WITH_TIMEOUT(Song("Ex") != nullptr, 20000);
  // The dialog's title is in the language of the window.
  EXPECT_EQ(Dialogs.Transcript()[0].Caption, "Import Music Files");
  Dialogs.AnswerFolder(outside.File("more"));
  Trigger("actImportDirectory");
  QTRY_VERIFY_WITH_TIMEOUT(Song("Why") && Song("Zed"), 20000);
  EXPECT_EQ(SongCount(), 9);
  EXPECT_EQ(Dialogs.Transcript()[1].Caption, "Import Music Files");
  // In simplified Chinese the titles read so too.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(2);
  Dialogs.AnswerOpenFiles({});
  Trigger("ActImportFiles");
  EXPECT_EQ(Dialogs.Transcript().last().Caption, "导入音乐文件");
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace

namespace {

// Every song command of a list view, run on its first song row through the control a user
// uses: the row clicked, then the list's popup menu entry, the key, the double click or the
// drag. The flat views of the extra media groups list songs as root rows; the genres view
// as child rows of a catalogue row.
class LocalManagerSongRowCommandsTest : public LocalManagerCommandsTest,
                                        public ::testing::WithParamInterface<TVynMediaGroupType> {
protected:
  void SetUp() override {
    LocalManagerCommandsTest::SetUp();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    if (TfmLocalManager::IsExtraMediaKind(GetParam())) {
      const TVynExtendMediaGroupId group = GetParam() == lstMyVideos ? emgMyVideos
                                           : GetParam() == lstMyAccompaniments
                                               ? emgMyAccompaniments
                                               : emgMyCreatedSongs;
      for (const char *title : {"One", "Two"})
        Library().FindMediaGroup(group)->AddNewEntry()->SetSongItem(Song(title));
    }
    ASSERT_NE(Genre("Rock"), nullptr);
    Window->ShowCatalogKind(GetParam());
  }
  // The paint box point of the first song row: a root row of the flat views, the first
  // child of "Rock" in the genres view.
  QPoint FirstRow() {
    TVynMediaBrowserPlusShow *list = Window->ListShow();
    qint32 level = 0, parent = -1;
    if (GetParam() == lstGenres) {
      level = 1;
      for (parent = 0; Library().GetGenres()->GetGenreItem(parent) != Genre("Rock"); ++parent) {
      }
    }
    list->Resize();
    TRect r;
    list->GetItemRect(level, parent, 0, r);
    return QPoint(r.Left + 40, (r.Top + r.Bottom) / 2 - list->ScrollY());
  }
  void Click() { QTest::mouseClick(Box(), Qt::LeftButton, {}, FirstRow()); }
  QWidget *Box() { return Window->paintMediaBrowser; }
  void ChooseFromMenu(const QString &path) { ChooseFromMenuAt(FirstRow(), path); }
  QStringList Favourites() {
    QStringList titles;
    TVynMyFavoriteSongsItem *list = Library().GetMyHabits()->MyFavoriteSongs();
    for (int i = 0; i < list->Count(); ++i)
      titles << list->GetHabitItem(i)->GetSong()->Title;
    return titles;
  }
};

TEST_P(LocalManagerSongRowCommandsTest, EverySongCommandActsOnTheRowsSong) {
  PropertiesFactory factory;
  RecordingDesktop desktop;
  QList<QByteArray> drags;
  const TLayerDragStarter previous = SetLayerDragStarter([&](TCustomPaintBox32 &box, bool, int) {
    drags << box.OnGetDragData(&box);
    box.EndLayerDrag(nullptr, 0, 0);
  });
  TVynSongItem *one = Song("One");
  int asked = 0; // the questions before the case
  qint32 next = 0;
  const struct {
    const char *Command;
    std::function<void()> Use;
    std::function<void()> Check;
  } cases[] = {
      {"Play",
       [&] { ChooseFromMenu("actPlaySongListsSelectedItems"); },
       [&] {
         EXPECT_EQ(Shell.CallsOf("AddLibrarySong"), QStringList{"One"});
         EXPECT_EQ(Shell.Calls.filter("play"), QStringList{"play 0"});
       }},
      {"double click",
       [&] {
         Click();
         QTest::mouseDClick(Box(), Qt::LeftButton, {}, FirstRow());
       },
       [&] {
         EXPECT_EQ(Shell.CallsOf("AddLibrarySong"), QStringList{"One"});
         EXPECT_EQ(Shell.Calls.filter("play"), QStringList{"play 0"});
       }},
      {"Add to NowPlaying",
       [&] { ChooseFromMenu("actAddSongListsSelectedToNowPlayings"); },
       [&] {
         EXPECT_EQ(Shell.CallsOf("AddLibrarySong"), QStringList{"One"});
       }},
      {"Add to My Favorites",
       [&] { ChooseFromMenu("actAddSongsToMyFavoriteSongs"); },
       [&] { EXPECT_EQ(Favourites(), QStringList{"One"}); }},
      {"rating Star 3", [&] { ChooseFromMenu("siBrowserRating/3"); },
       [&] { EXPECT_EQ(one->Rate, 6); }},
      {"Properties",
       [&] { ChooseFromMenu("actShowSongProperties"); },
       [&] {
         ASSERT_NE(factory.Dialog, nullptr);
         EXPECT_EQ(factory.Dialog->Calls, QStringList({"clear", "execute One paused"}));
       }},
      {"Locate on Disk",
       [&] { ChooseFromMenu("actLocSong"); },
       [&] {
         EXPECT_EQ(desktop.recorder->Requests,
                   (QList<Platform::LaunchRequest>{
                       {Platform::LaunchRequest::ShowItem, one->GetFileItem()->FileName(), {}}}));
       }},
      {"drag",
       [&] {
         QTest::mousePress(Box(), Qt::LeftButton, {}, FirstRow());
         QTest::mouseMove(Box(), FirstRow() + QPoint(0, 10));
         QTest::mouseRelease(Box(), Qt::LeftButton, {}, FirstRow() + QPoint(0, 10));
       },
       [&] {
         ASSERT_EQ(drags.size(), 1);
         std::vector<qint32> ids;
         ASSERT_TRUE(DecodeSongDragData(drags[0], ids));
         EXPECT_EQ(ids, std::vector<qint32>{one->SongId});
       }},
      {"Rename Track Title",
       [&] {
         Dialogs.AnswerInput("Uno");
         ChooseFromMenu("actRenameBrowserItem");
       },
       [&] { EXPECT_EQ(one->Title, "Uno"); }},
      {"the Delete key",
       [&] {
         Click();
         Dialogs.AnswerMessage(mrYes);
         QTest::keyClick(Box(), Qt::Key_Delete);
       },
       [&] {
         ASSERT_EQ(Dialogs.Transcript().size(), asked + 1);
         EXPECT_EQ(Dialogs.Transcript().last().Text, "Are you sure delete song: \"Uno\"?");
         EXPECT_EQ(Song("Uno"), nullptr);
       }},
      {"Delete",
       [&] {
         Click();
         ASSERT_NE(Window->FocusedSong(), nullptr);
         next = Window->FocusedSong()->SongId; // the row's song now
         Dialogs.AnswerMessage(mrYes);
         ChooseFromMenu("actDelSong");
       },
       [&] { EXPECT_EQ(Library().GetSongs()->FindById(next), nullptr); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Command);
    ShellServices.Calls.clear();
    Shell.NextQueueIndex = 0;
    Shell.Calls.clear();
    asked = int(Dialogs.Transcript().size());
    c.Use();
    c.Check();
  }
  SetLayerDragStarter(previous);
  EXPECT_EQ(SongCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(Views, LocalManagerSongRowCommandsTest,
                         ::testing::Values(lstMyVideos, lstMyAccompaniments, lstMyCreatedSongs,
                                           lstGenres));

QStringList FavouriteTitles(TVynMediaManager &library) {
  QStringList titles;
  TVynMyFavoriteSongsItem &favourites = *library.GetMyHabits()->MyFavoriteSongs();
  for (int i = 0; i < favourites.Count(); ++i)
    titles << favourites.GetEntry(i)->GetSong()->Title;
  return titles;
}

// Recently Played reorders while songs play: a command chosen from the menu of a row acts
// on the song that row showed when the user chose it, wherever it has moved, and on nothing
// once it has left the list.
TEST_F(LocalManagerCommandsTest, AHabitsCommandActsOnTheEntryChosenThoughTheListReorders) {
  const struct {
    const char *Name;
    int MaxCount;
    QStringList Favourites;
  } cases[] = {{"the entry moved down", 50, {"Two"}}, {"the entry left the list", 2, {}}};
  TVynRecentlyPlayedSongsItem &recent = *Library().GetMyHabits()->RecentlyPlayedSongs();
  const int list = Library().GetMyHabits()->IndexOf(&recent);
  ASSERT_GE(list, 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    recent.Clear();
    Library().GetMyHabits()->MyFavoriteSongs()->Clear();
    recent.SetMaxCount(c.MaxCount);
    for (const char *title : {"One", "Two", "Three"})
      Songs->RecordSongPlayed(Song(title));
    Window->ShowCatalogKind(lstMyHabits);
    const QPoint two =
        ListRowPoint(list, recent.IndexOf(recent.FindByFileId(Song("Two")->FileId())));
    QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton, {}, two);
    ChooseFromContextMenuAt(two, "actAddSongsToMyFavoriteSongs",
                            [&] { Songs->RecordSongPlayed(Song("One")); });
    EXPECT_EQ(FavouriteTitles(Library()), c.Favourites);
    recent.SetMaxCount(50);
  }
}

// Deleting favourites asks the one song's question, with its title, for one chosen row,
// and the question for several songs for more.
TEST_F(LocalManagerCommandsTest, DeletingFavouritesAsksTheQuestionOfTheirCount) {
  TVynMyFavoriteSongsItem &favourites = *Library().GetMyHabits()->MyFavoriteSongs();
  const int list = Library().GetMyHabits()->IndexOf(&favourites);
  ASSERT_GE(list, 0);
  const struct {
    QStringList Chosen;
    QString Question;
    QStringList Left;
  } cases[] = {{{"Two"}, "Are you sure delete song: \"Two\"?", {"One", "Three"}},
               {{"Three", "One"}, "Are you sure delete these songs?", {"Two"}}};
  const auto rowOf = [&](const QString &title) {
    return ListRowPoint(list,
                        favourites.IndexOf(favourites.FindByFileId(Song(title)->FileId())));
  };
  for (const auto &c : cases) {
    favourites.Clear();
    for (const char *title : {"One", "Two", "Three"})
      Songs->AddToFavorites(Song(title));
    Window->ShowCatalogKind(lstMyHabits);
    const qsizetype before = Dialogs.Transcript().size();
    for (qsizetype i = 0; i < c.Chosen.size(); ++i)
      QTest::mouseClick(Window->paintMediaBrowser, Qt::LeftButton,
                        i == 0 ? Qt::NoModifier : Qt::ControlModifier, rowOf(c.Chosen[i]));
    Dialogs.AnswerMessage(mrYes);
    ChooseFromContextMenuAt(rowOf(c.Chosen.last()), "actDeleteMyFavoriteSongs");
    ASSERT_EQ(Dialogs.Transcript().size(), before + 1);
    EXPECT_EQ(Dialogs.Transcript().last().Text, c.Question);
    EXPECT_EQ(Dialogs.Transcript().last().Buttons, "Yes No");
    EXPECT_EQ(FavouriteTitles(Library()), c.Left);
  }
}

} // namespace
