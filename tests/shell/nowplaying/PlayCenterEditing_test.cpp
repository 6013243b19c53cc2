// The now-playing window's editing of the play queue over a real queue, the recording fake
// kernel, a real download catalog and, where songs of the library take part, the real
// library loader: where new entries go, deletes and the playing entry, moves and drags,
// drops, tags, folder adds, finished downloads, rating, properties, saving as a playlist,
// and the confined deletes of buffer again and search again.
#include "shell/DownloadCenterTestSupport.h"
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/ScanInfo.h"
#include "browser/SongProperties.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynShellServicesIntf.h"
#include "browser/VynSongDragData.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "shell/dialogs/AskProblem.h"
#include "app/ZydDownloads.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/LibrarySong.h"
#include "support/FakeDialogService.h"
#include "support/MediaFixtures.h"
#include "support/Watchdog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

using namespace std::chrono_literals;
using ZydTest::FakeDialogService;
using ZydTest::MediaTreeEntry;
using ZydTest::TempDir;
using ZydTest::WriteAll;

// Extends the play-center fixture with the media-format module, a library loader made on demand
// and download services in test folders, plus helpers that read titles from the queue and from the
// list's rows, so each test can check the model and the view against the same expectation.
class PlayCenterEditing : public ZydTest::PlayCenterTest {
protected:
  // Runs once for the whole suite, after the base suite's setup. The media formats are registered
  // here so folder adds and the open-file dialog have formats to go by. The folder-add test
  // compares the dialog's filter with VynMediaFormats->GetFilter().
  static void SetUpTestSuite() {
    PlayCenterTest::SetUpTestSuite();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }
  void SetUp() override {
    // The base setup runs first, so the settings object exists before these two values are written
    // into it.
    PlayCenterTest::SetUp();
    // With the prompt off, delete commands run without a question. The one test that wants the
    // question turns it back on before it makes its window.
    Settings().GeneralSet->MsgPrompts->DeletePlaylist = false;
    // Downloads land in this test's own temporary folder. The value ends in a slash, as the
    // setting is given here.
    Settings().DownloadSet->DownloadTargetFolder = Downloads.Path() + "/";
  }
  // Order matters here: the queue is shut down while its window still exists, and the window is
  // dropped before the library, because the window takes the library. The library and cache
  // folders are removed so the next test starts with neither, and the media browser is uninstalled
  // only when this test installed it.
  void TearDown() override {
    if (window)
      Queue().Shutdown();
    window.reset();
    library.reset();
    QDir(UserDataPath + "Librarys").removeRecursively();
    QDir(UserDataPath + "Caches").removeRecursively();
    if (browser_)
      UninstallMediaBrowser();
    PlayCenterTest::TearDown();
  }

  // Shorthand for the global media settings that the cases below change: prompts, the download
  // folder and the play-complete mode.
  static TVynMediaSettings &Settings() { return *fmGlobalResource->MediaSettings(); }

  // The library loader with its library (before the window, which takes it).
  TVynSongsManager &MakeLibrary() {
    // The loader needs the media browser installed. browser_ records this so TearDown uninstalls
    // it only for tests that called this helper.
    InstallMediaBrowser();
    browser_ = true;
    library = std::make_unique<TfmLocalManLoader>();
    library->LoadLibrary();
    // The host is pointed at the loader, and RealLibrary marks it as the real one. This must
    // happen before MakeWindow, because the window takes the library from here when it is made.
    Host.Library = library.get();
    Host.RealLibrary = true;
    return *library->SongsManager();
  }
  // Services whose downloads keep their lists in a folder of the test, as the services of
  // every window made from now on do (the window made next takes these).
  TZydDownloads &MakeDownloads() {
    // Windows made after this call take these services, so MakeDownloads must come before
    // MakeWindow in any test that needs the download catalog.
    ServicesFolder = Data.Path();
    services = std::make_unique<TZydServices>(ServicesFolder);
    ServicesReady = true;
    // Applies the current download settings, including the target folder that SetUp pointed at the
    // test's Downloads folder.
    services->Downloads().ApplySettings();
    return services->Downloads();
  }
  // A finished download of File with its search record, at the top of the catalog.
  TUltraMultiDownloadItem *Completed(const QString &file, const QString &title,
                                     const QString &artist = {}) {
    // The record's keyword is the title in lower case: "Two" gets "two", which is what the add-all
    // test later reads back as SearchKeyText. The record gets one address built from the title
    // under music.test.
    return ZydTest::InsertCompletedEntry(
               services->Downloads().DownloadCatalog(), file, title, title.toLower(),
               [&](TVynOnlineSongLinkDataItem &record) {
                 record.ArtistTitle = artist;
                 record.AddUrl("http://music.test/" + title + ".mp3", QString(), 0, 100);
               })
        ->DownloadItem();
  }

  // The entries' titles in queue order.
  QStringList Titles() {
    // Reads the titles in model order, straight from the queue, whether or not the list has been
    // refreshed.
    QStringList titles;
    for (int i = 0; i < Queue().Items()->Count(); ++i)
      titles << Queue().Items()->GetItem(i)->Title;
    return titles;
  }
  // The rows' titles as the list shows them.
  QStringList RowTitles() {
    // Reads column 0 of each root row as displayed. Comparing this with Titles() catches a queue
    // change the list did not follow.
    QStringList titles;
    for (int row = 0; row < window->treePlaylist->RootNodeCount(); ++row)
      titles << window->treePlaylist->GetText(window->treePlaylist->GetNode(0, row), 0);
    return titles;
  }
  // Local entries a.mp3, b.mp3, ... titled "a", "b", ..., and the rows.
  void Entries(int count) {
    // The letters come from 'a' + i, so five entries give a.mp3 to e.mp3, titled "a" to "e". The
    // refresh makes the rows exist, so Select can find them by index.
    for (int i = 0; i < count; ++i)
      Local(QString(QChar('a' + i)) + ".mp3");
    window->RefreshList();
  }
  void Select(const QList<int> &rows) {
    // Clearing first stops a selection left by an earlier step from joining the new one.
    window->treePlaylist->clearSelection();
    for (int row : rows)
      window->treePlaylist->SetSelected(window->treePlaylist->GetNode(0, row), true);
    // The last given row gets the focus, as a click would leave it. With an empty list the focus
    // is left as it was.
    if (!rows.isEmpty())
      window->treePlaylist->SetFocusedNode(window->treePlaylist->GetNode(0, rows.last()));
  }
  QString CacheFile(const QString &name) {
    // The name is appended as given. CacheFile("../outside.mp3") therefore gives a path that
    // leaves the cache folder, which the confined-delete case relies on.
    const QString folder = fmGlobalResource->GetCachesFolder(); // the queue's cache folder
    // Creates the cache folder first, so test files can be written into it straight away.
    QDir().mkpath(folder);
    return folder + name;
  }

  // Downloads receives the downloaded files and is the configured download folder. Data holds the
  // services' lists.
  TempDir Downloads, Data;

private:
  // Set only by MakeLibrary and read by TearDown.
  bool browser_ = false;
};

// ---- where new entries go ------------------------------------------------------------------

TEST_F(PlayCenterEditing, NewEntriesGoWherePlayCompleteModeSays) {
  // Each case starts with entries a, b, c and optionally plays b (index 1). Mode 0 inserts after
  // the playing entry (index 2) or at the top when idle. Mode 1 always appends (index 3). Mode 2
  // inserts at the playing index (1), pushing b down, or appends when idle. Mode 3 adds nothing
  // and answers -1.
  const struct {
    int mode;
    bool playing; // entry b plays
    int index;    // the answer
    QStringList titles;
  } cases[] = {
      {0, true, 2, {"a", "b", "new", "c"}}, {0, false, 0, {"new", "a", "b", "c"}},
      {1, true, 3, {"a", "b", "c", "new"}}, {1, false, 3, {"a", "b", "c", "new"}},
      {2, true, 1, {"a", "new", "b", "c"}}, {2, false, 3, {"a", "b", "c", "new"}},
      {3, true, -1, {"a", "b", "c"}},       {3, false, -1, {"a", "b", "c"}},
  };
  // The file is written once and shared by every case, since each case only queues it.
  ASSERT_TRUE(WriteAll(Songs.File("new.mp3"), "new"));
  for (const auto &c : cases) {
    SCOPED_TRACE(QString("mode %1, %2").arg(c.mode).arg(c.playing ? "playing" : "idle").toStdString());
    Settings().DownloadSet->PlayCompleteMode = quint8(c.mode);
    MakeWindow();
    Entries(3);
    if (c.playing)
      window->PlayIndex(1);
    // The call's return value is the index the new entry took, or -1 when the mode adds nothing.
    EXPECT_EQ(Commands().AddLocalFile(Songs.File("new.mp3"), mafMP3, "new", {}, {}, 3, false, -1), c.index);
    EXPECT_EQ(Titles(), c.titles);
    // The rows must show the new entry in the same place as the queue holds it.
    EXPECT_EQ(RowTitles(), c.titles);
    Queue().Shutdown();
    window.reset();
  }
}

// A search result the services' queue takes (Try Play) shows as a row of the window.
TEST_F(PlayCenterEditing, OnlineResultsNeedALinkAndKeepTheirRecord) {
  MakeWindow();
  TVynOnlineSongLinkDataItem record;
  record.SongTitle = "Harbour";
  record.ArtistTitle = "The Lanterns";
  record.SongType = mafMP3;
  // Without any address the record is refused with -1, even though it has a title and a type.
  EXPECT_EQ(services->QueueOnlineSong("harbour", record, false), -1);
  record.AddUrl("http://music.test/harbour.mp3", QString(), 0, 100);
  record.SongType = mafWMA;
  record.AlbumTitle = "Night";
  record.SongFileSize = 5000000;
  // Once the record has a link it is queued, at index 0 in the empty queue. The keyword passed
  // here is the one that shows later in the link group and in the keyword column.
  EXPECT_EQ(services->QueueOnlineSong("harbour lights", record, false), 0);
  const TVynSimplePlaylistItem &entry = *Queue().Items()->GetItem(0);
  EXPECT_EQ(entry.Kind, TVynSimplePlaylistItem::OnlineKind);
  // The entry's file name is the record's single address, and its size is taken from the record.
  EXPECT_EQ(entry.FileName, "http://music.test/harbour.mp3");
  EXPECT_EQ(entry.FileSize, 5000000);
  EXPECT_EQ(entry.SelectedGroup, 0);
  ASSERT_EQ(entry.LinkGroups()->Count(), 1);
  EXPECT_EQ(entry.LinkGroups()->GetItem(0)->LinkData()->SearchKeyText, "harbour lights");
  EXPECT_EQ(window->CellText(0, TfmPlayCenter::colKeyword), "harbour lights");
}

// The library's way in, the songs manager's hand-over to the queue commands the library
// shell was given: a song whose file exists is queued as that file, one whose file has
// gone by its title and artist; both stay linked to their song and show as rows. The
// songs manager's clear empties the list.
TEST_F(PlayCenterEditing, LibrarySongsComeThroughTheSongsManagerAndItsClearEmptiesTheList) {
  // The library must exist before the window, so the window takes it.
  TVynSongsManager &songs = MakeLibrary();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Songs.Path(), {{.Path = "here.mp3", .Title = "Here", .Artist = "Ann"},
                                                    {.Path = "gone.mp3", .Title = "Gone", .Artist = "Bo"}}));
  TVynSongItem *here = FindOrAddLibrarySong(library.get(), Songs.File("here.mp3"), mctAudio);
  TVynSongItem *gone = FindOrAddLibrarySong(library.get(), Songs.File("gone.mp3"), mctAudio);
  ASSERT_TRUE(here && gone);
  // The file is removed only after the library has the song. The song then has no file, and the
  // manager queues it by title and artist.
  ASSERT_TRUE(QFile::remove(Songs.File("gone.mp3")));
  MakeWindow();
  // Points the global play queue at this window's commands, which the songs manager hands its
  // songs to. It is reset at the end so later tests never reach a destroyed window.
  fmGlobalResource->SetPlayQueue(&Commands());
  // Mode 1 appends, so the first song answers index 0.
  Settings().DownloadSet->PlayCompleteMode = 1;
  EXPECT_EQ(songs.AddSongToNowPlayings(here), 0);
  // Only checked to be a valid index, not a particular place.
  EXPECT_GE(songs.AddSongToNowPlayings(gone), 0);
  ASSERT_EQ(Queue().Items()->Count(), 2);
  EXPECT_EQ(window->treePlaylist->RootNodeCount(), 2);
  const TVynSimplePlaylistItem *local = Queue().Items()->GetItem(Queue().IndexOfFileName(Songs.File("here.mp3")));
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_EQ(local->Artist, "Ann");
  EXPECT_EQ(local->LibrarySong(), here);
  // The test looks the second entry up by the keyword "Gone Bo", its title and artist joined by a
  // space.
  const TVynSimplePlaylistItem *online = Queue().Items()->GetItem(Queue().IndexOfKeyword("Gone Bo"));
  ASSERT_NE(online, nullptr);
  EXPECT_EQ(online->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(online->LibrarySong(), gone);
  // Clearing through the songs manager must empty both the queue and the rows.
  songs.DoClearNowPlayings();
  EXPECT_EQ(Queue().Items()->Count(), 0);
  EXPECT_EQ(window->treePlaylist->RootNodeCount(), 0);
  fmGlobalResource->SetPlayQueue(nullptr);
}

// ---- deletes -------------------------------------------------------------------------------

TEST_F(PlayCenterEditing, DeletingRowsKeepsThePlayingEntryOrPlaysTheOneInItsPlace) {
  // With a..e, if e plays (index 4) and b and d go, e ends at index 2 and nothing new is opened.
  // If the playing c goes, d slides into index 2 and is opened. If the playing e, the last entry,
  // goes, nothing takes its place: the playing index is -1 and the last file opened is still
  // e.mp3.
  const struct {
    const char *name;
    int playing;
    QList<int> rows;
    QStringList titles;
    int playingAfter; // -1: nothing plays
    QString lastOpened;
  } cases[] = {
      {"rows 1 and 3 above the playing entry 4", 4, {1, 3}, {"a", "c", "e"}, 2, "e.mp3"},
      {"the playing entry", 2, {2}, {"a", "b", "d", "e"}, 2, "d.mp3"},
      {"the last entry while it plays", 4, {4}, {"a", "b", "c", "d"}, -1, "e.mp3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MakeWindow();
    Entries(5);
    window->PlayIndex(c.playing);
    Select(c.rows);
    // Cleared so the check below sees only the calls made by this delete.
    Host.Calls.clear();
    window->actDeleteSongExecute();
    EXPECT_EQ(Titles(), c.titles);
    EXPECT_EQ(Queue().PlayingIndex(), c.playingAfter);
    EXPECT_EQ(Queue().Playing(), c.playingAfter >= 0);
    // With nothing playing, the play strip and the window's title no longer name the song.
    if (c.playingAfter < 0)
      EXPECT_EQ(Host.Calls.filter(QRegularExpression("^(clear|title)$")), QStringList({"clear", "title"}));
    EXPECT_EQ(Opened().last(), c.lastOpened);
    // After a delete no row stays selected.
    EXPECT_EQ(window->treePlaylist->SelectedCount(), 0);
    Queue().Shutdown();
    window.reset();
  }
}

// The question is open while another command takes a selected entry away: after Yes the
// rows are found again by their entries, and only what is left of the selection goes.
TEST_F(PlayCenterEditing, DeleteAsksAndFindsTheSelectedEntriesAgainAfterTheAnswer) {
  // Turns the question back on, which SetUp switched off.
  Settings().GeneralSet->MsgPrompts->DeletePlaylist = true;
  MakeWindow();
  Entries(4);
  Select({1, 2});
  // The delete blocks inside the modal question. A zero-delay timer runs once that dialog's event
  // loop runs, so the lambda finds the dialog open.
  QTimer::singleShot(0, [this] {
    auto *dialog = dynamic_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Before this, rows 1 and 2 were b and c. If the command kept the old row numbers it would
    // delete c and d; because it finds its entries again, only b and c go and "d" remains.
    Queue().Items()->Delete(0); // "a" leaves meanwhile: "b" and "c" are rows 0 and 1 now
    dialog->findChild<QPushButton *>("btnYes")->click();
  });
  window->actDeleteSongExecute();
  EXPECT_EQ(Titles(), QStringList({"d"}));
}

TEST_F(PlayCenterEditing, DeleteWithFileTrashesOnlyCompletedDownloadsAndLowersThePlayingIndex) {
  // Download services come first, so the window made next sees the catalog that holds the
  // completed entry.
  MakeDownloads();
  MakeWindow();
  ASSERT_TRUE(WriteAll(Songs.File("mine.mp3"), "mine"));
  const QString done = Downloads.File("Artist/done.mp3");
  ASSERT_TRUE(WriteAll(done, "done"));
  // Only done.mp3 gets a catalog entry. mine.mp3 stays the user's own file.
  Completed(done, "done");
  Commands().AddLocalFile(Songs.File("mine.mp3"), mafMP3, "mine", {}, {}, 4, false, 0);
  Commands().AddLocalFile(done, mafMP3, "done", {}, {}, 4, false, 1);
  Local("c.mp3");
  window->RefreshList();
  // c plays at index 2. After rows 0 and 1 go, it must be at index 0.
  window->PlayIndex(2);
  Select({0, 1});
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  window->actDeleteSongFileExecute();
  EXPECT_EQ(Titles(), QStringList({"c"}));
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  EXPECT_TRUE(QFileInfo::exists(Songs.File("mine.mp3")));
  EXPECT_FALSE(QFileInfo::exists(done));
  // Trashing the downloaded file also removes its entry from the catalog's completed list.
  EXPECT_EQ(services->Downloads().DownloadCatalog()->CompleteNode->Count(), 0);
  EXPECT_EQ(dialogs.Transcript().size(), 1);
}

TEST_F(PlayCenterEditing, DeletingOnlineSongsAndRemovingByExactFileName) {
  MakeWindow();
  Local("a.mp3");
  Online("web", {"http://music.test/web.mp3"});
  Local("b.mp3");
  window->RefreshList();
  window->PlayIndex(2);
  // Only the online entry "web" goes. The playing b moves from index 2 to 1.
  window->actDeletePlaylistOnlineSongsExecute();
  EXPECT_EQ(Titles(), QStringList({"a", "b"}));
  EXPECT_EQ(Queue().PlayingIndex(), 1);
  // Names that differ in letter case are two files.
  Commands().RemoveByFileName(Songs.File("A.mp3"));
  EXPECT_EQ(Titles(), QStringList({"a", "b"}));
  Commands().RemoveByFileName(Songs.File("a.mp3"));
  EXPECT_EQ(Titles(), QStringList({"b"}));
  EXPECT_EQ(Queue().PlayingIndex(), -1);
  EXPECT_FALSE(Queue().Playing());
}

// The Functions menu offers a command only with something to act on, as the button shows it:
// with no songs, only adding, the lyric pane and the transport; with songs but no row chosen,
// what acts on the songs (Lyric and Ring take the first row, Clear, Save as Playlist, Delete
// All Online Songs with an online song); with a row clicked, what acts on the chosen rows;
// Another Link once the clicked row has links. The Delete key deletes nothing with no row
// chosen, and a greyed command clicked asks nothing.
TEST_F(PlayCenterEditing, TheFunctionsMenuOffersOnlyCommandsWithSomethingToActOn) {
  // The library is made before the window so the window takes it, as in the library tests above.
  MakeLibrary();
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  TUltraVirtualTree &list = *window->treePlaylist;
  // The dialog service stays in place through the whole test.
  FakeDialogService dialogs; // any question fails the test
  QAction *const commands[] = {window->actSearchLyric,
                               window->actSetSongRing,
                               window->siSongRating->menuAction(),
                               window->actPlayNextLinkItem,
                               window->actReCacheSong,
                               window->actReSearchSong,
                               window->actLocateDisk,
                               window->actMoveUp,
                               window->actMoveDown,
                               window->actShowProperties,
                               window->actDeleteSong,
                               window->actDeletePlaylistOnlineSongs,
                               window->actDeleteSongFile,
                               window->actClearPlaylist,
                               window->actSaveNowPlayingsAsNewPlaylist};
  // The commands the menu offers, of those above, as the Functions button shows the menu.
  const auto offered = [&] {
    QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
    EXPECT_TRUE(window->pmPlaylist->isVisible());
    QStringList names;
    for (QAction *command : commands) {
      EXPECT_TRUE(window->pmPlaylist->actions().contains(command)) << command->text().toStdString();
      if (command->isEnabled())
        names << command->text();
    }
    window->pmPlaylist->hide();
    return names;
  };
  // Clicks the centre of the row's rectangle, which chooses and focuses that row as a user's click
  // would.
  const auto clickRow = [&](int row) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.IndexOf(list.GetNode(0, row))).center());
  };
  const QStringList songs{"Lyric", "Ring", "Clear", "Save as Playlist"};
  const QStringList chosen{"Rating",
                           "Buffer and Play Again",
                           "Search the Keyword Again",
                           "Locate on Disk",
                           "Move Up",
                           "Move Down",
                           "Properties and Editing",
                           "Delete",
                           "Delete Song && File"};

  // An empty list offers none of the listed commands, and the buttons for those commands are
  // greyed as well.
  EXPECT_EQ(offered(), QStringList());
  EXPECT_FALSE(window->btnDelete->isEnabled());
  EXPECT_FALSE(window->btnMoveUp->isEnabled());
  EXPECT_FALSE(window->btnSaveAsPlaylist->isEnabled());
  EXPECT_FALSE(window->btnRating->isEnabled());
  EXPECT_TRUE(window->btnAddLocalSongs->isEnabled());
  // The greyed item can still be found and clicked. The dialog service then proves that it asks
  // nothing.
  QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
  EXPECT_TRUE(ClickMenuItem(*window->pmPlaylist, window->actDeleteSongFile->text()));
  window->pmPlaylist->hide();

  Entries(2);
  Online("web", {"http://music.test/web.mp3"});
  window->RefreshList();
  // A refresh chooses no row, so only the commands that act on all songs are offered.
  ASSERT_FALSE(list.FocusedNode());
  EXPECT_EQ(offered(), QStringList({"Lyric", "Ring", "Delete All Online Songs from the List",
                                    "Clear", "Save as Playlist"}));
  EXPECT_TRUE(window->btnSaveAsPlaylist->isEnabled());
  list.setFocus();
  // With no row chosen the Delete key removes nothing.
  QTest::keyClick(&list, Qt::Key_Delete);
  EXPECT_EQ(Titles(), QStringList({"a", "b", "web"}));

  clickRow(0);
  // Row 0 is a local entry without links, so "Another Link" is missing. Row 2 is the online entry
  // with an address, and it adds that command.
  const QStringList local = songs + chosen + QStringList{"Delete All Online Songs from the List"};
  // The names in the order of the commands above.
  const auto inOrder = [&](const QStringList &names) {
    QStringList ordered;
    for (QAction *command : commands)
      if (names.contains(command->text()))
        ordered << command->text();
    return ordered;
  };
  EXPECT_EQ(offered(), inOrder(local));
  EXPECT_TRUE(window->btnDelete->isEnabled());
  EXPECT_TRUE(window->btnRating->isEnabled());
  clickRow(2);
  EXPECT_EQ(offered(), inOrder(local + QStringList{"Another Link"}));

  // Delete All Online Songs leaves nothing for itself; Clear leaves nothing at all.
  QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
  // After this command no online entry is left, so the command greys itself.
  ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, "Delete All Online Songs from the List"));
  EXPECT_EQ(Titles(), QStringList({"a", "b"}));
  EXPECT_FALSE(window->actDeletePlaylistOnlineSongs->isEnabled());
  QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
  // Clear empties the list, and with it everything the menu offered.
  ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, "Clear"));
  EXPECT_EQ(Titles(), QStringList());
  EXPECT_EQ(offered(), QStringList());
  // None of the steps in this test asked a question.
  EXPECT_TRUE(dialogs.Transcript().isEmpty());
}

// Delete Song & File (the Functions menu) asks with the chosen songs named: the files that
// go to the trash (those of completed downloads), and first the songs whose file stays on
// the disk. No keeps everything; Yes trashes only the downloads' files, and every chosen song
// leaves the list.
TEST_F(PlayCenterEditing, DeleteSongAndFileNamesWhatGoesAndWhatStays) {
  // Services come before the window so the two completed downloads are in the catalog it sees.
  MakeDownloads();
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  const QString harbour = Downloads.File("Lanterns/Harbour.mp3");
  const QString tide = Downloads.File("Shore/Tide.mp3");
  for (const QString &file : {harbour, tide})
    ASSERT_TRUE(WriteAll(file, "downloaded"));
  Completed(harbour, "Harbour");
  Completed(tide, "Tide");
  Commands().AddLocalFile(harbour, mafMP3, "Harbour", {}, {}, 4, false, 0);
  Commands().AddLocalFile(tide, mafMP3, "Tide", {}, {}, 4, false, 1);
  Local("mine.mp3");
  Local("yours.mp3");
  window->RefreshList();
  ASSERT_EQ(Titles(), QStringList({"Harbour", "Tide", "mine", "yours"}));
  TUltraVirtualTree &list = *window->treePlaylist;
  // The first click replaces the selection and later clicks add to it with Ctrl held, so each case
  // starts from a fresh choice.
  const auto choose = [&](const QList<int> &rows) {
    for (int i = 0; i < rows.size(); ++i)
      QTest::mouseClick(list.viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier,
                        list.visualRect(list.IndexOf(list.GetNode(0, rows[i]))).center());
  };
  // The note for a kept file comes before the question. With one song it names the song. Case {2,
  // 3} shows the counted form used for two songs.
  const QString mineStays = "The file of \"mine\" was not downloaded by this program: it stays on "
                            "the disk, and only the song leaves the now-playing list.";
  const struct {
    QList<int> rows;
    QString asked;
  } cases[] = {
      {{0},
       "Delete the file of \"Harbour\" from the disk (to the trash), and the song from the "
       "now-playing list?"},
      {{0, 1},
       "Delete the files of 2 songs from the disk (to the trash), and the songs from the "
       "now-playing list?"},
      {{2}, mineStays + "\n\nDelete the selected songs from the now-playing list?"},
      {{2, 3},
       "The files of 2 songs were not downloaded by this program: they stay on the disk, and "
       "only the songs leave the now-playing list.\n\nDelete the selected songs from the "
       "now-playing list?"},
      {{0, 2},
       mineStays + "\n\nDelete the file of \"Harbour\" from the disk (to the trash), and the "
                   "song from the now-playing list?"},
  };
  // Each case answers No, and the list must stay whole after each one.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rows.size());
    FakeDialogService dialogs;
    dialogs.AnswerMessage(mrNo);
    // Here rows are chosen with real clicks, which Select does not use.
    choose(c.rows);
    QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
    ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, window->actDeleteSongFile->text()));
    ASSERT_EQ(dialogs.Transcript().size(), 1);
    EXPECT_EQ(dialogs.Transcript()[0].Text, c.asked);
    EXPECT_EQ(Titles(), QStringList({"Harbour", "Tide", "mine", "yours"}));
  }
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  // With Yes for Harbour and mine, both leave the list. Only Harbour's file, a completed download,
  // goes to the trash; mine.mp3 stays on the disk.
  choose({0, 2});
  QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
  ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, window->actDeleteSongFile->text()));
  EXPECT_EQ(Titles(), QStringList({"Tide", "yours"}));
  EXPECT_FALSE(QFileInfo::exists(harbour));
  EXPECT_TRUE(QFileInfo::exists(tide));
  EXPECT_TRUE(QFileInfo::exists(Songs.File("mine.mp3")));
}

// ---- moves and drags -----------------------------------------------------------------------

TEST_F(PlayCenterEditing, MovingSelectedRowsUpAndDown) {
  // A blocked row does not hold the others back. With {0, 2} up, a stays at the top and c swaps
  // with b, giving a, c, b, d, e. With {1, 2} down, b and c pass d together: a, d, b, c, e, and
  // the playing c goes from index 2 to 3. A block already at an edge stays whole.
  const struct {
    const char *name;
    QList<int> rows;
    int step; // -1 up, 1 down
    QStringList titles;
    int playingAfter; // entry c (index 2) plays
  } cases[] = {
      {"the first row up stays", {0}, -1, {"a", "b", "c", "d", "e"}, 2},
      {"the last row down stays", {4}, 1, {"a", "b", "c", "d", "e"}, 2},
      {"a block of the two top rows stays", {0, 1}, -1, {"a", "b", "c", "d", "e"}, 2},
      {"a block of the two bottom rows stays", {3, 4}, 1, {"a", "b", "c", "d", "e"}, 2},
      {"the top row stays, row 2 moves", {0, 2}, -1, {"a", "c", "b", "d", "e"}, 1},
      {"two rows move up together", {2, 3}, -1, {"a", "c", "d", "b", "e"}, 1},
      {"two rows move down together", {1, 2}, 1, {"a", "d", "b", "c", "e"}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MakeWindow();
    Entries(5);
    window->PlayIndex(2);
    Select(c.rows);
    if (c.step < 0)
      window->actMoveUpExecute();
    else
      window->actMoveDownExecute();
    EXPECT_EQ(Titles(), c.titles);
    EXPECT_EQ(RowTitles(), c.titles);
    EXPECT_EQ(Queue().PlayingIndex(), c.playingAfter);
    // The playing index follows the entry, so c is still the one playing wherever it moved.
    EXPECT_EQ(Queue().PlayingItem()->Title, "c");
    Queue().Shutdown();
    window.reset();
  }
}

// With a and e dropped above c, the rest are b, c, d and the pair is inserted before c: b, a, e,
// c, d. Dropped below c gives b, c, a, e, d. A drop on d puts the rows before it, as above does.
// The dragged rows keep their shown order in every case.
TEST_F(PlayCenterEditing, DraggedRowsLandInTheOrderTheRowsShowed) {
  const struct {
    const char *name;
    QList<int> rows;
    int dropRow;
    TUltraDropMode mode;
    QStringList titles;
  } cases[] = {
      {"from above and below, above the drop row", {0, 4}, 2, TUltraDropMode::dmAbove, {"b", "a", "e", "c", "d"}},
      {"from above and below, below the drop row", {0, 4}, 2, TUltraDropMode::dmBelow, {"b", "c", "a", "e", "d"}},
      {"from above, on the drop row", {0, 1}, 3, TUltraDropMode::dmOnNode, {"c", "a", "b", "d", "e"}},
      {"from below, below the last row", {1, 2}, 4, TUltraDropMode::dmBelow, {"a", "d", "e", "b", "c"}},
      {"nowhere", {0}, 2, TUltraDropMode::dmNowhere, {"a", "b", "c", "d", "e"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    MakeWindow();
    Entries(5);
    window->PlayIndex(1);
    Select(c.rows);
    TUltraDropInfo drop;
    // The payload is the tree's own drag data for the current selection, as a real drag would
    // carry it.
    drop.Payload = window->treePlaylist->DragData();
    drop.Node = window->treePlaylist->GetNode(0, c.dropRow);
    drop.Mode = c.mode;
    window->ListDragDrop(drop);
    EXPECT_EQ(Titles(), c.titles);
    EXPECT_EQ(RowTitles(), c.titles);
    // A drag leaves the playing index as it was.
    EXPECT_EQ(Queue().PlayingIndex(), 1);
    Queue().Shutdown();
    window.reset();
  }
}

// ---- drops from outside --------------------------------------------------------------------

TEST_F(PlayCenterEditing, DroppedFilesQueueTheirLibrarySongsAndCachedFilesNothing) {
  // known.mp3 is in the library beforehand; new.mp3 is not yet, and the drop adds it.
  MakeLibrary();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Songs.Path(), {{.Path = "known.mp3", .Title = "Known"},
                                                    {.Path = "new.mp3", .Title = "New"}}));
  TVynSongItem *known = FindOrAddLibrarySong(library.get(), Songs.File("known.mp3"), mctAudio);
  ASSERT_NE(known, nullptr);
  MakeWindow();
  Entries(2);
  const int songsBefore = library->MediaManager()->GetSongs()->GetSongCount();
  // The cached file is dropped with the others, and the test expects it to queue nothing.
  const QString cached = CacheFile("cached.mp3");
  ASSERT_TRUE(WriteAll(cached, "cached"));

  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(Songs.File("known.mp3")), QUrl::fromLocalFile(cached),
                 QUrl::fromLocalFile(Songs.File("new.mp3")), QUrl("http://music.test/x.mp3")});
  TUltraDropInfo drop;
  drop.Data = &files;
  drop.Node = window->treePlaylist->GetNode(0, 1);
  drop.Mode = TUltraDropMode::dmOnNode;
  // The list must accept a drag holding this set of addresses.
  EXPECT_TRUE(window->ListDragOver(drop));
  // Cleared so that only the notices from the drop are counted. The whole batch gives exactly one.
  Notices.clear();
  window->ListDragDrop(drop);
  // Dropped on row 1 (b), the two local songs go in before it. The cached file and the web address
  // add nothing.
  EXPECT_EQ(Titles(), QStringList({"a", "Known", "New", "b"}));
  EXPECT_EQ(Queue().Items()->GetItem(1)->LibrarySong(), known);
  ASSERT_NE(Queue().Items()->GetItem(2)->LibrarySong(), nullptr);
  // Only new.mp3 is added to the library; the known song is reused.
  EXPECT_EQ(library->MediaManager()->GetSongs()->GetSongCount(), songsBefore + 1);
  EXPECT_EQ(NoticeTexts(), QStringList({"The songs were added to the now-playing list."}));

  // The library browser's drag: its songs by id, looked up again.
  QMimeData layer;
  // Two ids are sent. The test expects only one entry added, so the second id yields nothing.
  layer.setData(kLayerDragMimeType, EncodeSongDragData({known->SongId, 999999}));
  drop.Data = &layer;
  // With no target row and no drop position, the song goes to the top of the list.
  drop.Node = 0;
  drop.Mode = TUltraDropMode::dmNowhere;
  window->ListDragDrop(drop);
  EXPECT_EQ(Titles().size(), 5);
  EXPECT_EQ(Queue().Items()->GetItem(0)->LibrarySong(), known);
}

// ---- tags, folders, downloads --------------------------------------------------------------

TEST_F(PlayCenterEditing, FilesTakeTheirTagsAndFolderAddsOnlyKnownFormats) {
  using ZydTest::MediaKind;
  // Five audio files and one text file. The expected rows hold only the mp3, ogg and wma files, so
  // flac and text are passed over. two.ogg lies in a subfolder, so subfolders are searched.
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      Songs.Path(), {{.Path = "Music/one.mp3", .Kind = MediaKind::Mp3, .Title = "One", .Artist = "Ann", .Album = "First", .Seconds = 2},
                     {.Path = "Music/Sub/two.ogg", .Kind = MediaKind::Ogg, .Title = "Two", .Artist = "Bo", .Album = "Second", .Seconds = 2},
                     {.Path = "Music/three.wma", .Kind = MediaKind::Wma, .Title = "Three", .Artist = "Cy", .Album = "Third", .Seconds = 2},
                     {.Path = "Music/plain song.mp3", .Kind = MediaKind::Mp3, .Seconds = 2},
                     {.Path = "Music/lossless.flac", .Kind = MediaKind::Flac, .Title = "Flac", .Seconds = 2},
                     MediaTreeEntry::TextFile("Music/notes.txt", "not a song")}));
  MakeWindow();
  FakeDialogService dialogs;
  // The folder dialog answers with the Music folder.
  dialogs.AnswerFolder(Songs.File("Music"));
  window->actAddLocalFolderSongsExecute();
  QStringList rows;
  for (int row = 0; row < Queue().Items()->Count(); ++row) {
    const TVynSimplePlaylistItem &entry = *Queue().Items()->GetItem(row);
    // Each row joins title, artist, album and the length column. The untagged file takes its base
    // name as the title, with empty artist and album.
    rows << QString("%1|%2|%3|%4").arg(entry.Title, entry.Artist, entry.Album,
                                       window->CellText(row, TfmPlayCenter::colLength));
    // The entry's size must match the size of the file on disk.
    EXPECT_EQ(entry.FileSize, QFileInfo(entry.FileName).size());
  }
  // Sorted because the test does not fix the order in which files are found.
  rows.sort();
  EXPECT_EQ(rows, QStringList({"One|Ann|First|00:02", "Three|Cy|Third|00:02", "Two|Bo|Second|00:02",
                               "plain song|||00:02"}));
  // One library add for each of the four queued files.
  EXPECT_EQ(Host.Only("library add").size(), 4);
  // The queue file was written.
  EXPECT_TRUE(QFileInfo::exists(VynPlaylistFileName()));
  // The open dialog takes the module's filter.
  dialogs.AnswerOpenFiles({Songs.File("Music/one.mp3")});
  EXPECT_TRUE(window->AddLocalSongsDialog());
  EXPECT_EQ(dialogs.Transcript().last().Detail, VynMediaFormats->GetFilter());
  EXPECT_EQ(Titles().last(), "One");
  dialogs.AnswerOpenFiles({});
  EXPECT_FALSE(window->AddLocalSongsDialog());
}

TEST_F(PlayCenterEditing, AddAllDownloadedQueuesEveryFinishedFileWithItsRecord) {
  MakeDownloads();
  // one.mp3 has an empty title tag. two.mp3's tag title differs from its record's title.
  ASSERT_TRUE(ZydTest::MakeMediaTree(Downloads.Path(), {{.Path = "Ann/one.mp3", .Title = "", .Seconds = 1},
                                                        {.Path = "Bo/two.mp3", .Title = "Tagged Two"}}));
  // Each entry goes to the top of the catalog, so the catalog holds Gone, Two, One. Gone's file is
  // never written.
  Completed(Downloads.File("Ann/one.mp3"), "One", "Ann");
  Completed(Downloads.File("Bo/two.mp3"), "Two", "Bo");
  Completed(Downloads.File("Cy/gone.mp3"), "Gone", "Cy");
  // Mode 1 appends, so the queue follows the catalog's order minus the missing file: Two, One.
  Settings().DownloadSet->PlayCompleteMode = 1;
  MakeWindow();
  window->actAddAllDownloadedExecute();
  // The catalog's order; the record's titles stand, tags fill what is empty; a missing file
  // is passed over.
  EXPECT_EQ(Titles(), QStringList({"Two", "One"}));
  const TVynSimplePlaylistItem &two = *Queue().Items()->GetItem(0);
  EXPECT_EQ(two.Artist, "Bo");
  EXPECT_EQ(two.FileName, Downloads.File("Bo/two.mp3"));
  ASSERT_EQ(two.LinkGroups()->Count(), 1);
  // The keyword is the lower-cased title that Completed gave the record.
  EXPECT_EQ(two.LinkGroups()->GetItem(0)->LinkData()->SearchKeyText, "two");
  EXPECT_TRUE(QFileInfo::exists(VynPlaylistFileName()));
  // A queued file of a finished download lends its entry the record.
  const int row = Commands().AddLocalFile(Downloads.File("Ann/one.mp3"), mafMP3, "x", {}, {}, 0, false, 0);
  // Queued by file alone, with the title "x", the entry still gets one link group, taken from the
  // finished download's record.
  EXPECT_EQ(Queue().Items()->GetItem(row)->LinkGroups()->Count(), 1);
  // Played at once with mode 2, else only by an idle queue.
  Settings().DownloadSet->PlayCompleteMode = 2;
  // The queue is playing before the download is queued, so the test covers a queue that is not
  // idle.
  window->PlayIndex(0);
  TUltraMultiDownloadItem *job = services->Downloads().DownloadCatalog()->CompleteNode->GetItem(1)->DownloadItem();
  services->Downloads().QueueDownloaded(job);
  // In mode 2 the finished download is played at once, even though something was already playing.
  EXPECT_EQ(Queue().PlayingItem()->FileName, job->GetFinalFileName());
}

// ---- rating, properties, playlists ---------------------------------------------------------

TEST_F(PlayCenterEditing, RatingSetsTwiceItsTagOnEverySelectedLibrarySong) {
  MakeLibrary();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Songs.Path(), {{.Path = "one.mp3", .Title = "One"},
                                                    {.Path = "two.mp3", .Title = "Two"}}));
  MakeWindow();
  // Both songs are queued as library songs, so each entry carries its library song.
  for (const char *file : {"one.mp3", "two.mp3"})
    Commands().AddLibrarySong(FindOrAddLibrarySong(library.get(), Songs.File(file), mctAudio));
  // The online entry has no library song, so rating leaves it out.
  Online("web", {"http://music.test/web.mp3"});
  window->RefreshList();
  Select({0, 1, 2});
  QAction *four = nullptr;
  // The rating item is picked by its data value 4, not by its text.
  for (QAction *item : window->siSongRating->actions())
    if (item->data().toInt() == 4)
      four = item;
  ASSERT_NE(four, nullptr);
  four->trigger();
  for (int row : {0, 1}) {
    // Rating 4 is stored as 8 on each library song, and its row shows the image at imRating0 + 4.
    EXPECT_EQ(Queue().Items()->GetItem(row)->LibrarySong()->Rate, 8);
    EXPECT_EQ(window->CellImage(row, TfmPlayCenter::colRating), TfmPlayCenter::imRating0 + 4);
  }
  // Two library rate calls are expected, one for each library song.
  EXPECT_EQ(Host.Only("library rate").size(), 2);
}

TEST_F(PlayCenterEditing, PropertiesUpdateEveryEntryOfTheEditedFile) {
  MakeLibrary();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Songs.Path(), {{.Path = "one.mp3", .Title = "One", .Artist = "Ann"},
                                                    {.Path = "two.mp3", .Title = "Two"}}));
  MakeWindow();
  TVynSongItem *one = FindOrAddLibrarySong(library.get(), Songs.File("one.mp3"), mctAudio);
  // The same library song is queued twice, with another song between the two copies.
  Commands().AddLibrarySong(one);
  Commands().AddLibrarySong(FindOrAddLibrarySong(library.get(), Songs.File("two.mp3"), mctAudio));
  Commands().AddLibrarySong(one);
  ASSERT_EQ(Titles(), QStringList({"One", "Two", "One"}));
  Select({0});
  // As in the delete test, a zero-delay timer reaches the modal dialog once it runs, then types a
  // new name and applies it.
  QTimer::singleShot(0, [] {
    auto *dialog = dynamic_cast<TfmSongProperties *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->edSongName->selectAll();
    QTest::keyClicks(dialog->edSongName, "Renamed");
    dialog->btnApply->click();
  });
  window->actShowPropertiesExecute();
  // Editing one row renames every entry of that file, in the queue and in the rows.
  EXPECT_EQ(Titles(), QStringList({"Renamed", "Two", "Renamed"}));
  EXPECT_EQ(RowTitles(), QStringList({"Renamed", "Two", "Renamed"}));
}

TEST_F(PlayCenterEditing, SavingTheQueueAsAPlaylistKeepsItsLibrarySongs) {
  TVynSongsManager &songs = MakeLibrary();
  ASSERT_TRUE(ZydTest::MakeMediaTree(Songs.Path(), {{.Path = "one.mp3", .Title = "One"}}));
  MakeWindow();
  Online("web", {"http://music.test/web.mp3"});
  window->RefreshList();
  TVynAllPlaylistsLinks &playlists = *library->MediaManager()->GetPlaylists();
  const int before = playlists.PlaylistsCount();
  FakeDialogService dialogs;
  // The first answer cancels the title question, so no playlist is made.
  dialogs.AnswerInput(std::nullopt);
  window->actSaveNowPlayingsAsNewPlaylistExecute();
  EXPECT_EQ(playlists.PlaylistsCount(), before);
  // The suggested title names the day and the time.
  EXPECT_TRUE(dialogs.Transcript().last().Detail.startsWith("Playlist of the Day - "));
  dialogs.AnswerInput("Road Trip");
  // The queue holds only the online entry, which has no library song, so the saved playlist is
  // empty.
  window->actSaveNowPlayingsAsNewPlaylistExecute();
  const int empty = playlists.IndexOfTitle("Road Trip");
  ASSERT_GE(empty, 0);
  EXPECT_EQ(playlists.GetPlaylist(empty)->GetEntryCount(), 0);

  // Once a library song is queued, the saved playlist holds exactly that song.
  Commands().AddLibrarySong(FindOrAddLibrarySong(library.get(), Songs.File("one.mp3"), mctAudio));
  dialogs.AnswerInput("With One");
  window->actSaveNowPlayingsAsNewPlaylistExecute();
  TVynPlaylistItems *withOne = playlists.GetPlaylist(playlists.IndexOfTitle("With One"));
  ASSERT_NE(withOne, nullptr);
  ASSERT_EQ(withOne->GetEntryCount(), 1);
  EXPECT_EQ(withOne->GetEntry(0)->GetSong()->Title, "One");
  Q_UNUSED(songs);
}

// ---- buffer again, search again ------------------------------------------------------------

// Each entry's file name names a file that is the user's or the program's; only the
// completed download (with its catalog entry) and the cache folder's files go, every decoy
// stays.
TEST_F(PlayCenterEditing, BufferAgainAndSearchAgainDeleteOnlyTheProgramsOwnFiles) {
  MakeDownloads();
  // The working folder is changed to a temporary one, so the decoys written at relative paths land
  // inside the test.
  TempDir cwd;
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
  const struct {
    const char *name;
    bool online;
    // Each case's function writes its files when it is called, so each case sets up its files only
    // when it runs.
    std::function<QString()> fileName; // makes the files and answers the entry's name
    QStringList kept, gone;            // files after the command
  } cases[] = {
      {"the user's own file", false,
       [&] {
         WriteAll(Songs.File("own.mp3"), "own");
         return Songs.File("own.mp3");
       },
       {Songs.File("own.mp3")}, {}},
      {"a completed download", false,
       [&] {
         WriteAll(Downloads.File("Ann/done.mp3"), "done");
         Completed(Downloads.File("Ann/done.mp3"), "done");
         return Downloads.File("Ann/done.mp3");
       },
       {}, {Downloads.File("Ann/done.mp3")}},
      {"a cached file", false,
       [&] {
         WriteAll(CacheFile("cached.mp3"), "cached");
         return CacheFile("cached.mp3");
       },
       {}, {CacheFile("cached.mp3")}},
      {"a cached partial file", true,
       [&] {
         // The entry names partial.mp3, but only the .down and .cfg files beside that name exist.
         // Both are expected to go.
         WriteAll(CacheFile("partial.mp3.down"), "part");
         WriteAll(CacheFile("partial.mp3.cfg"), "cfg");
         return CacheFile("partial.mp3");
       },
       {}, {CacheFile("partial.mp3.down"), CacheFile("partial.mp3.cfg")}},
      {"a web address", true,
       [&] {
         // What the address names as a path relative to the working folder.
         WriteAll(cwd.File("http:/music.test/x.mp3"), "decoy");
         // A web address taken as a relative path gives "http:/music.test/x.mp3" under the working
         // folder. All three decoys there must stay.
         WriteAll(cwd.File("http:/music.test/x.mp3.down"), "decoy");
         WriteAll(cwd.File("http:/music.test/x.mp3.cfg"), "decoy");
         return QString("http://music.test/x.mp3");
       },
       {cwd.File("http:/music.test/x.mp3"), cwd.File("http:/music.test/x.mp3.down"),
        cwd.File("http:/music.test/x.mp3.cfg")},
       {}},
      {"a name leaving the cache folder", true,
       [&] {
         WriteAll(UserDataPath + "outside.mp3", "decoy");
         WriteAll(UserDataPath + "outside.mp3.down", "decoy");
         WriteAll(UserDataPath + "outside.mp3.cfg", "decoy");
         // "../outside.mp3" leads out of the cache folder to UserDataPath. The decoys there must
         // stay.
         return CacheFile("../outside.mp3");
       },
       {UserDataPath + "outside.mp3", UserDataPath + "outside.mp3.down", UserDataPath + "outside.mp3.cfg"},
       {}},
  };
  // Every case runs twice: first with buffer again, then with search again.
  for (bool search : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(QString("%1, %2").arg(search ? "search again" : "buffer again", c.name).toStdString());
      MakeWindow();
      Local("first.mp3");
      // The entry is added directly, not through the commands, so its file name stays exactly what
      // the case gave.
      TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
      entry->Title = "Song";
      entry->Kind = c.online ? TVynSimplePlaylistItem::OnlineKind : TVynSimplePlaylistItem::LocalKind;
      entry->FileName = c.fileName();
      window->RefreshList();
      // Row 1 is the entry under test. Row 0, first.mp3, is there to show that only the chosen
      // entry is touched.
      Select({1});
      FakeDialogService dialogs;
      // The keyword question is answered with "song again".
      dialogs.AnswerInput("song again");
      Host.Calls.clear();
      if (search)
        window->actReSearchSongExecute();
      else
        window->actReCacheSongExecute();
      for (const QString &file : c.kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
      for (const QString &file : c.gone)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
      // Only the completed-download case has a catalog entry. It must be gone, and the others have
      // none to begin with.
      EXPECT_EQ(services->Downloads().DownloadCatalog()->CompleteNode->Count(), 0);
      // Search again removes the entry and asks for a search by the new keyword. Buffer again
      // keeps the entry, makes it online under the keyword as its title, and clears its file name
      // and links.
      if (search) {
        EXPECT_EQ(Titles(), QStringList({"first"}));
        EXPECT_EQ(Host.Only("search"), QStringList({"search song again"}));
      } else {
        // The entry searches its song anew by the keyword, its file no longer its own.
        ASSERT_EQ(Queue().Items()->Count(), 2);
        const TVynSimplePlaylistItem &again = *Queue().Items()->GetItem(1);
        EXPECT_EQ(again.Kind, TVynSimplePlaylistItem::OnlineKind);
        EXPECT_EQ(again.Title, "song again");
        EXPECT_TRUE(again.FileName.isEmpty());
        EXPECT_EQ(again.LinkGroups()->Count(), 0);
      }
      Queue().Shutdown();
      window.reset();
    }
  }
  QDir::setCurrent(previous);
}

TEST_F(PlayCenterEditing, BufferAgainAndSearchAgainEndOnACancelledOrEmptyKeyword) {
  MakeWindow();
  Entries(2);
  Select({1});
  FakeDialogService dialogs;
  // The first question is cancelled (for buffer again) and the second answered empty (for search
  // again). Neither answer may change the list or delete b.mp3.
  dialogs.AnswerInput(std::nullopt);
  dialogs.AnswerInput("");
  window->actReCacheSongExecute();
  window->actReSearchSongExecute();
  EXPECT_EQ(Titles(), QStringList({"a", "b"}));
  EXPECT_TRUE(QFileInfo::exists(Songs.File("b.mp3")));
  // The first question offers the entry's title, "b", as its starting keyword.
  EXPECT_EQ(dialogs.Transcript().first().Detail, "b");
}

} // namespace

// Add Local Song Files, the first file dialog of a fresh home, opens in the user's music
// folder, not in the process's working folder; the next opens where the last was left. Qt
// keeps that state in the program's home: the config folder gains no file.
TEST_F(PlayCenterEditing, AddLocalSongsOpensInTheMusicFolderAndQtsStateStaysInTheHome) {
  // Guards against a native dialog that never closes, which would otherwise hang the test.
  ZydTest::Watchdog watchdog(120s);
  ZydTest::TempDir config, music, working, elsewhere;
  // The user-dirs file in the test's config folder names the music folder that the first dialog
  // must open in.
  ASSERT_TRUE(WriteAll(config.File("user-dirs.dirs"),
                       QString("XDG_MUSIC_DIR=\"%1\"\n").arg(music.Path()).toUtf8()));
  const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
  const QString cwd = QDir::currentPath();
  // The guard restores XDG_CONFIG_HOME and the working folder even when an assertion ends the test
  // early.
  const auto restore = qScopeGuard([&] {
    qputenv("XDG_CONFIG_HOME", configHome);
    QDir::setCurrent(cwd);
  });
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.Path()));
  // The working folder is a separate temporary folder, so opening in the music folder can be told
  // apart from opening in the working folder.
  ASSERT_TRUE(QDir::setCurrent(working.Path()));
  const QString qtState = UserDataPath + "QtProject.conf";
  // Qt's saved state is removed first, so the first dialog opens as in a fresh home.
  QFile::remove(qtState);
  MakeWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QStringList opened;
  for (int time = 0; time < 2; ++time) {
    // On each opening, the callback records the start folder, moves the dialog elsewhere and
    // cancels. The second opening must then start where the first was left.
    ZydTest::GuiTest::WhenShown<QFileDialog>([&](QFileDialog *dialog) {
      opened << dialog->directory().absolutePath();
      dialog->setDirectory(elsewhere.Path());
      dialog->reject();
    });
    QTest::mouseClick(window->btnAddLocalSongs, Qt::LeftButton);
  }
  EXPECT_EQ(opened, (QStringList{music.Path(), elsewhere.Path()}));
  EXPECT_EQ(QDir(config.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"user-dirs.dirs"});
  EXPECT_TRUE(QFileInfo::exists(qtState));
}
