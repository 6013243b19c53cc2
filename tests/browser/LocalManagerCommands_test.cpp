// The library window's commands over the fixture library, with the now-playing and
// main-window fakes and scripted dialogs.

#include "LocalManagerTestSupport.h"
#include "browser/LocalGlobalResource.h"
#include "browser/VynSongPropertiesIntf.h"
#include "library/VynMediaBrowserIntf.h"
#include "support/FakeDialogService.h"
#include "support/RecordingDesktop.h"
#include "library/VynFileItems.h"
#include "library/VynPlaylists.h"
#include "library/VynSelectedSongItem.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <functional>

using namespace ZydTest;

namespace {

// A properties editor that writes down what it was asked, and whether the library threads
// were paused while it was open.
class RecordingPropertiesDialog : public QObject, public IVynSongPropertiesDialog {
public:
  explicit RecordingPropertiesDialog(TVynSongsManager *songs) : songs_(songs) {}
  QStringList Calls;
  void ClearSongs() override { Calls << "clear"; }
  void AddSong(TVynSongItem *song) override { Calls << "add " + song->Title; }
  void Execute(TVynSongItem *song) override {
    Calls << "execute " + (song ? song->Title : QString("<list>")) +
                 (songs_->AllThreadPaused() ? " paused" : "");
  }

private:
  TVynSongsManager *songs_;
};

// The browser's factory with a recording properties editor in place of the real one.
class PropertiesFactory : public IVynMediaBrowserFactory {
public:
  PropertiesFactory() : previous_(VynMediaBrowserFactory()) { SetVynMediaBrowserFactory(this); }
  ~PropertiesFactory() override { SetVynMediaBrowserFactory(previous_); }
  RecordingPropertiesDialog *Dialog = nullptr;
  std::unique_ptr<IVynMediaShowResource> CreateShowResource() override {
    return previous_->CreateShowResource();
  }
  std::unique_ptr<QObject> CreateSongProperties(TVynMediaCenter *, TVynSongsManager *songs) override {
    auto made = std::make_unique<RecordingPropertiesDialog>(songs);
    Dialog = made.get();
    return made;
  }

private:
  IVynMediaBrowserFactory *previous_;
};

class LocalManagerCommandsTest : public LocalManagerTest {
protected:
  void SetUp() override {
    LocalManagerTest::SetUp();
    BuildLibrary();
    // As the shell wires them: a song joins the queue through the queue's editing.
    Songs->OnAddSongItemToNowPlayings = [](TVynSongsManager *, TVynSongItem *song) {
      return VynShellQueueEditing().AddLibrarySong(song);
    };
    Songs->OnClearNowPlayings = [this](TVynSongsManager *) { ShellServices.Calls << "Clear"; };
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

  FakeDialogService Dialogs;
};

TEST_F(LocalManagerCommandsTest, PlayAndQueueCommands) {
  const struct {
    const char *Name;
    bool Cleared;
    std::function<void()> Select;
    const char *Action;
    QStringList Calls;
    QStringList Played;
  } cases[] = {
      {"play the selected rows",
       true,
       [this] { SongRows({Song("One"), Song("Two"), Song("Three")}, {2, 0}); },
       "actPlaySongs",
       {"AddLibrarySong Three", "AddLibrarySong One", "PlaylistChanged"},
       {"play 0"}},
      {"add the selected rows",
       true,
       [this] { SongRows({Song("One"), Song("Two")}, {1}); },
       "actAddSongListsSelectedToNowPlayings",
       {"AddLibrarySong Two", "PlaylistChanged"},
       {}},
      {"play all of an album, the list cleared first",
       true,
       [this] {
         Window->ShowCatalogKind(lstArtists);
         Window->ArtistsBrowser()->SelectArtist(Artist("A"));
         Window->ArtistsBrowser()->SelectAlbum(Album("A", "Y"));
       },
       "actPlayAlbum",
       {"Clear", "AddLibrarySong Four", "PlaylistChanged"},
       {"play 0"}},
      {"play all of an album, the list kept",
       false,
       [this] {
         Window->ShowCatalogKind(lstArtists);
         Window->ArtistsBrowser()->SelectArtist(Artist("A"));
         Window->ArtistsBrowser()->SelectAlbum(Album("A", "Y"));
       },
       "actPlayAlbum",
       {"AddLibrarySong Four", "PlaylistChanged"},
       {"play 0"}},
      {"the focused song",
       true,
       [this] { SongRows({Song("Five"), Song("Six")}, {1}); },
       "actPlayCurrentSong",
       {"AddLibrarySong Six", "PlaylistChanged"},
       {"play 0"}},
  };
  for (const auto &c : cases) {
    Shell.Settings.PlaylistSet->PlayAllPlaylistCleared = c.Cleared;
    c.Select();
    ShellServices.Calls.clear();
    ShellServices.NextQueueIndex = 0;
    Shell.Calls.clear();
    Trigger(c.Action);
    EXPECT_EQ(ShellServices.Calls, c.Calls) << c.Name;
    EXPECT_EQ(Shell.Calls.filter("play"), c.Played) << c.Name;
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
  EXPECT_EQ(desktop.recorder->Requests,
            (QList<Platform::LaunchRequest>{
                {Platform::LaunchRequest::ShowItem, Song("Two")->GetFileItem()->FileName(), {}}}));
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
  EXPECT_EQ(Dialogs.Transcript()[0].Caption, LocalGlobalResource()->Text("ImportFiles"));
  Dialogs.AnswerFolder(outside.File("more"));
  Trigger("actImportDirectory");
  QTRY_VERIFY_WITH_TIMEOUT(Song("Why") && Song("Zed"), 20000);
  EXPECT_EQ(SongCount(), 9);
}

} // namespace
