// The main window's own controls without the web windows (those that show the browser are in
// web/MainWindowControlsWeb_test.cpp): the catalogue tree, the volume bar and the search
// box's history, and the video item of the view menu after a close of the video window.

#include "Components/EasySystem/Controls/SkinScrollBar.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "shell/MainWindowControlsTestSupport.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynShellServicesIntf.h"
#include "library/LibraryTable.h"
#include "library/VynSongsManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongCatalogs.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/VynPlayCenter.h"
#include "shell/nowplaying/VideoCenter.h"
#include "support/FakeDialogService.h"
#include "support/FakePlayKernel.h"
#include "support/FixedClock.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMenu>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QWindow>

namespace {

class MainWindowControls : public ZydTest::MainWindowControlsTest {
protected:
  // A playlist made in the library the window shows.
  void AddPlaylist(const QString &name) {
    TVynAllPlaylistsLinks *playlists = Centres().LocalManLoader->MediaManager()->GetPlaylists();
    std::unique_ptr<TVynPlaylistItems> playlist = playlists->NewPlaylist();
    playlist->SetTitle(name);
    playlists->AddPlaylist(playlist);
  }

  // The library song of a title.
  TVynSongItem *Song(const QString &title) {
    TVynAllSongLinks *songs = Centres().LocalManLoader->MediaManager()->GetSongs();
    for (int i = 0; i < songs->GetSongCount(); ++i)
      if (songs->GetSongItem(i)->Title == title)
        return songs->GetSongItem(i);
    return nullptr;
  }
  // The playlists of the library: "title: song, song" each.
  QStringList Playlists() {
    TVynAllPlaylistsLinks *playlists = Centres().LocalManLoader->MediaManager()->GetPlaylists();
    QStringList shown;
    for (int i = 0; i < playlists->PlaylistsCount(); ++i) {
      TVynPlaylistItems *playlist = playlists->GetPlaylist(i);
      QStringList titles;
      for (int j = 0; j < playlist->GetEntryCount(); ++j) {
        const TVynSongItem *song = playlist->GetEntry(j)->GetSong();
        titles << (song ? song->Title : "?");
      }
      shown << playlist->Title() + ": " + titles.join(", ");
    }
    return shown;
  }
  // The queue holds the library songs of Titles; the rows Selected are selected. What a
  // drag of the selected rows carries.
  TUltraTreeDragData QueueDrag(const QStringList &titles, const QList<int> &selected) {
    for (const QString &title : titles)
      QueueEntry("/music/" + title + ".mp3", title)->SetLibrarySong(Song(title));
    Centres().PlayCenter->RefreshList();
    TUltraVirtualTree *rows = Centres().PlayCenter->treePlaylist;
    for (int row : selected)
      rows->SetSelected(rows->GetNode(0, row), true);
    return rows->DragData();
  }
  // A drop of the payload onto the title of a catalogue row, as Qt delivers it.
  void Drop(const TUltraTreeDragData &payload, TUltraNodeId node) {
    std::unique_ptr<QMimeData> data(payload.ToMimeData());
    Tree().ScrollIntoView(node, false);
    const QPoint at = Tree().visualRect(Tree().IndexOf(node, 0)).center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Tree().viewport(), &drop);
  }
  // The open in-place editor of the catalogue; nullptr when none is open.
  QLineEdit *Editor() {
    for (QLineEdit *editor : Tree().viewport()->findChildren<QLineEdit *>())
      if (editor->isVisible())
        return editor;
    return nullptr;
  }

  // What a row shows: its text and the picture index of each column.
  QString Row(TUltraNodeId node) {
    return QString("%1 [%2|%3]")
        .arg(Tree().GetText(node, 0))
        .arg(Tree().OnGetImageIndex(&Tree(), node, 0))
        .arg(Tree().OnGetImageIndex(&Tree(), node, 1));
  }
  // A value of the settings file as it is on disk; "?" when the key is missing.
  static QString StoredValue(const QString &section, const QString &key) {
    TUltraRegIniFile ini;
    ini.SetPath(OptionsIniName);
    return ini.ReadString(section, key, "?");
  }
};

// ---- catalogue ----

TEST_F(MainWindowControls, CatalogueListsTheEntriesTheLibraryKindsAndTheCreateNewEntry) {
  MakeWindow();
  ASSERT_EQ(Tree().RootNodeCount(), 7);
  // Entry i shows picture i; the library kinds the library window's pictures after the
  // seven; a playlist child the playlists entry's picture and, in its second column, the
  // play mark after the ten kinds.
  const QStringList roots = {"Now Playing [0|-1]",         "Entertainment Centre [1|-1]",
                             "Search and Download [2|-1]", "Download Management [3|-1]",
                             "Video Center [4|-1]",        "Media Library [5|-1]",
                             "My Playlist [6|-1]"};
  for (int root = 0; root < 7; ++root)
    EXPECT_EQ(Row(Node(root)), roots[root]);
  EXPECT_TRUE(Tree().Expanded(Node(5)));
  EXPECT_TRUE(Tree().Expanded(Node(6)));
  ASSERT_EQ(Tree().ChildCount(Node(5)), 10);
  EXPECT_EQ(Row(Node(5, 0)), "Folders [7|-1]");
  EXPECT_EQ(Row(Node(5, 2)), "Albums [9|-1]");
  EXPECT_EQ(Row(Node(5, 9)), "Search Results [16|-1]");
  // No library: only the entry that makes a playlist, without a play mark.
  ASSERT_EQ(Tree().ChildCount(Node(6)), 1);
  EXPECT_EQ(Row(Node(6, 0)), "New Playlist... [6|-1]");
  for (int root : {0, 1, 2, 3, 4})
    EXPECT_EQ(Tree().ChildCount(Node(root)), 0);
}

// The catalogue highlights the row of the view shown, also when another control changed the
// view: the library's search shows Search Results, the menu's Now Playing its entry; a
// playlist row stays highlighted while the library shows the playlists.
TEST_F(MainWindowControls, TheCatalogueHighlightFollowsTheViewShown) {
  MakeLibrary({"Evening"});
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  const auto highlighted = [this] {
    return std::make_pair(Tree().FocusedNode(), Tree().GetSelectedNodes());
  };
  const auto only = [](TUltraNodeId node) {
    return std::make_pair(node, QList<TUltraNodeId>{node});
  };
  const auto click = [this](TUltraNodeId node) {
    Tree().ScrollIntoView(node, false);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                      Tree().visualRect(Tree().IndexOf(node, 0)).center());
  };
  click(Node(5, lstFolders));
  ASSERT_EQ(LibraryWindow()->CurrentKind(), lstFolders);
  EXPECT_EQ(highlighted(), only(Node(5, lstFolders)));

  QComboBox *search = LibraryWindow()->cbSearch;
  search->setFocus();
  QTest::keyClicks(search, "Dusk");
  QTRY_COMPARE_WITH_TIMEOUT(LibraryWindow()->CurrentKind(), lstSearch, 60000);
  EXPECT_EQ(highlighted(), only(Node(5, lstSearch)));

  click(Node(6, 1));
  ASSERT_EQ(LibraryWindow()->CurrentKind(), lstPlaylists);
  EXPECT_EQ(highlighted(), only(Node(6, 1)));

  Control("miSwitchTo" + QString::number(0))->trigger();
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().PlayCenter.data());
  EXPECT_EQ(highlighted(), only(Node(0)));
  Control("miSwitchTo" + QString::number(5))->trigger();
  EXPECT_EQ(highlighted(), only(Node(3)));
  Control("miSwitchTo" + QString::number(2))->trigger();
  EXPECT_EQ(highlighted(), only(Node(5, lstPlaylists)));
}

// The catalogue's own scroll bars give way to the skinned ones, which show while the rows
// overflow and scroll the tree.
TEST_F(MainWindowControls, TheCatalogueScrollsWithItsSkinnedBar) {
  QStringList playlists;
  for (int i = 0; i < 40; ++i)
    playlists << QString("List %1").arg(i, 2, 10, QChar('0'));
  MakeLibrary(playlists);
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  EXPECT_EQ(Tree().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  TSkinScrollBar &bar = *window->Catalog().sbvbCatalog;
  ASSERT_TRUE(bar.isVisible());
  EXPECT_FALSE(window->Catalog().sbhbCatalog->isVisible());
  ASSERT_EQ(Tree().OffsetY(), 0);
  QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, bar.height() * 3 / 4));
  EXPECT_LT(Tree().OffsetY(), 0);
  EXPECT_EQ(bar.Position(), -Tree().OffsetY());
}

TEST_F(MainWindowControls, CataloguePlaylistsFollowTheLibrary) {
  MakeLibrary({"Road Trip", "Evening"});
  MakeWindow();
  ASSERT_EQ(Tree().ChildCount(Node(6)), 3);
  EXPECT_EQ(Row(Node(6, 0)), "New Playlist... [6|-1]");
  EXPECT_EQ(Row(Node(6, 1)), "Evening [6|17]");
  EXPECT_EQ(Row(Node(6, 2)), "Road Trip [6|17]");

  // The library's playlists-changed event lists them again at once.
  AddPlaylist("Anthems");
  ASSERT_EQ(Tree().ChildCount(Node(6)), 4);
  EXPECT_EQ(Tree().GetText(Node(6, 1), 0), "Anthems");
  EXPECT_EQ(Tree().GetText(Node(6, 3), 0), "Road Trip");

  // A stream of library refresh notices, as a scan sends them: the library window lays its
  // browser out once in its 3 s interval and makes up the one held back when it ends, while
  // a playlist made meanwhile shows in the catalogue at once.
  ZydTest::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 1000000);
  TVynSongsManager *songs = Centres().LocalManLoader->SongsManager();
  songs->DoRefreshMediaBrowser();
  const int refreshes = LibraryWindow()->BrowserRefreshCount();
  for (int i = 0; i < 20; ++i) {
    clock.Advance(100);
    songs->DoRefreshMediaBrowser();
  }
  AddPlaylist("Blues");
  songs->DoRefreshMediaBrowser();
  EXPECT_EQ(LibraryWindow()->BrowserRefreshCount(), refreshes);
  ASSERT_EQ(Tree().ChildCount(Node(6)), 5);
  EXPECT_EQ(Tree().GetText(Node(6, 2), 0), "Blues");
  clock.Advance(1000);
  LibraryWindow()->RefreshMakeUpTick();
  EXPECT_EQ(LibraryWindow()->BrowserRefreshCount(), refreshes + 1);
}

TEST_F(MainWindowControls, TheHandShowsOverAnEntrysTitleAndOverEveryChildRow) {
  MakeLibrary({"Evening"});
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  const std::tuple<int, int, int, Qt::CursorShape> cases[] = {{1, -1, 0, Qt::PointingHandCursor},
                                                              {1, -1, 1, Qt::ArrowCursor},
                                                              {5, 2, 1, Qt::PointingHandCursor},
                                                              {6, 1, 0, Qt::PointingHandCursor}};
  for (const auto &[root, child, column, shape] : cases) {
    SCOPED_TRACE(QString("%1/%2/%3").arg(root).arg(child).arg(column).toStdString());
    const QRect cell = Tree().visualRect(Tree().IndexOf(Node(root, child), column));
    QTest::mouseMove(Tree().viewport(), cell.center());
    EXPECT_EQ(Tree().viewport()->cursor().shape(), shape);
  }
}

// A drop of queue rows onto an entry starts the title of a new playlist: Enter makes it
// with the dragged songs, Esc makes none and forgets them.
TEST_F(MainWindowControls, CatalogueDropOnAnEntryMakesAPlaylistOnEnterAndNoneOnEsc) {
  MakeLibrary({});
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  const TUltraTreeDragData drag = QueueDrag({"Dusk", "Night"}, {1, 0});
  const std::pair<int, QStringList> cases[] = {{Qt::Key_Escape, {}},
                                               {Qt::Key_Return, {"Late: Dusk, Night"}}};
  for (const auto &[key, playlists] : cases) {
    SCOPED_TRACE(key);
    Drop(drag, Node(0));
    QLineEdit *editor = Editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Tree().currentIndex(), Tree().IndexOf(Node(6, 0)));
    EXPECT_EQ(window->Catalog().DraggedSongs().size(), 2u);
    QTest::keyClicks(editor, "Late");
    QTest::keyClick(editor, Qt::Key(key)); // Enter commits in a queued call
    EXPECT_TRUE(QTest::qWaitFor([this] { return Editor() == nullptr; }));
    EXPECT_EQ(Playlists(), playlists);
    EXPECT_TRUE(window->Catalog().DraggedSongs().empty());
  }
  // The new playlist shows under the create-new entry, with its play mark.
  ASSERT_EQ(Tree().ChildCount(Node(6)), 2);
  EXPECT_EQ(Row(Node(6, 1)), "Late [6|17]");
  EXPECT_EQ(fmGlobalResource->BalloonHint()->Text(),
            window->Lang()->GetText("Prompt_DragSongItemsToPlaylist"));
  // Only the create-new entry takes a title.
  Tree().EditNode(Node(6, 1), 0);
  EXPECT_EQ(Editor(), nullptr);
  Tree().EditNode(Node(1), 0);
  EXPECT_EQ(Editor(), nullptr);
}

// Onto a playlist row the songs join that playlist; a drop from a window that gives no
// songs, or onto a library kind, changes nothing.
TEST_F(MainWindowControls, CatalogueDropOnAPlaylistAddsToItAndOtherDropsAreIgnored) {
  MakeLibrary({"Alpha", "Beta", "Gamma"});
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  TUltraTreeDragData drag = QueueDrag({"Night", "Dusk"}, {0, 1});
  TUltraTreeDragData search = drag;
  search.SourceKind = 3; // the search results
  struct Case {
    TUltraTreeDragData payload;
    int root, child;
  };
  const Case ignored[] = {{search, 6, 3}, {search, 0, -1}, {drag, 5, 2}};
  for (const Case &c : ignored) {
    SCOPED_TRACE(QString("%1/%2/%3").arg(c.payload.SourceKind).arg(c.root).arg(c.child).toStdString());
    Drop(c.payload, Node(c.root, c.child));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_TRUE(window->Catalog().DraggedSongs().empty());
    EXPECT_EQ(Playlists(), QStringList({"Alpha: ", "Beta: ", "Gamma: "}));
  }
  // Child 3 is the third playlist (which keeps its songs in title order).
  Drop(drag, Node(6, 3));
  EXPECT_EQ(Editor(), nullptr);
  EXPECT_TRUE(window->Catalog().DraggedSongs().empty());
  EXPECT_EQ(Playlists(), QStringList({"Alpha: ", "Beta: ", "Gamma: Dusk, Night"}));
  EXPECT_TRUE(Centres().LocalManLoader->SongsManager()->DataModified());
}

TEST_F(MainWindowControls, CatalogueMenuOffersThePlaylistCommandsOnAPlaylistRowOnly) {
  MakeLibrary({"Evening"});
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  const auto shown = [this] {
    QStringList items;
    for (QAction *action : window->Catalog().pmCatalogFunc->actions())
      if (action->isVisible() && !action->isSeparator())
        items << action->text();
    return items;
  };
  Tree().SetFocusedNode(Node(5, 1));
  EXPECT_FALSE(window->Catalog().treeCatalogContextPopup(QPoint(10, 10)));
  EXPECT_EQ(shown(), QStringList({""}));
  Tree().SetFocusedNode(Node(6, 1));
  EXPECT_TRUE(window->Catalog().treeCatalogContextPopup(QPoint(10, 10)));
  EXPECT_EQ(shown(), QStringList({"Playlist: Evening", "Play the Playlist", "Add Songs...",
                                  "Delete the Playlist"}));
  window->Catalog().pmCatalogFunc->hide();
}

// The library's labels: the song count, and the space in megabytes up to one gigabyte.
TEST_F(MainWindowControls, LibraryLabelsShowTheSongCountAndTheSpace) {
  MakeLibrary({});
  MakeWindow();
  EXPECT_EQ(window->Catalog().lbMediaSongCount->text(), "2 songs in all");
  const std::pair<qint64, QString> cases[] = {{0, "Occupies 0.00M"},
                                              {1073741824, "Occupies 1024.00M"},
                                              {1073741825, "Occupies 1.00G"},
                                              {5368709120, "Occupies 5.00G"}};
  for (const auto &[bytes, text] : cases) {
    Centres().LocalManLoader->SongsManager()->SetMediaFilesSpace(bytes);
    window->Catalog().ShowLibraryCounts();
    EXPECT_EQ(window->Catalog().lbMediaSongsSpace->text(), text) << bytes;
  }
}

// The space beside the song count is what the library loaded: the stored total holds while
// the library loads whole, and a damaged library counts the files it could read (the songs'
// files of the table are not on disk).
TEST_F(MainWindowControls, TheLibrarysSpaceFollowsWhatWasLoaded) {
  const struct {
    QStringList damaged;
    QString count, space;
  } cases[] = {
      {{}, "2 songs in all", "Occupies 3.76M"},
      {{"AllSongLinks.dat"}, "0 songs in all", "Occupies 0.00M"},
      {{"AllSongLinks.dat", "AllPlaylistLinks.dat"}, "0 songs in all", "Occupies 0.00M"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.damaged.join(',').toStdString());
    window.reset();
    QDir(LibraryFolder()).removeRecursively();
    MakeLibrary({}, 3942645); // the songs' files, once on disk
    for (const QString &file : c.damaged)
      ASSERT_TRUE(ZydTest::WriteAll(LibraryFolder() + file, "abc"));
    ZydTest::FakeDialogService dialogs;
    if (!c.damaged.isEmpty())
      dialogs.AnswerMessage(mrOk); // the library names its damaged files
    MakeWindow();
    EXPECT_EQ(window->Catalog().lbMediaSongCount->text(), c.count);
    EXPECT_EQ(window->Catalog().lbMediaSongsSpace->text(), c.space);
  }
}

// ---- volume ----

TEST_F(MainWindowControls, VolumeBarSendsItsShareOfTheKernelsRangeAndStoresIt) {
  auto kernel = std::make_shared<ZydTest::FakePlayKernel>();
  VynPlayKernel = kernel;
  fmGlobalResource->LocalSettings().PlaySet->PlayVolume = 35;
  MakeWindow();
  // Start-up applies the stored volume to the kernel and the bar.
  EXPECT_EQ(kernel->Calls.filter("SetVolume"), QStringList({"SetVolume 35"}));
  EXPECT_EQ(window->PlayStrip().tbVolume->value(), 35);

  struct Case {
    int low, high, percent, sent;
  };
  const Case cases[] = {{0, 100, 50, 50}, {0, 100, 0, 0}, {0, 200, 33, 66}, {-10000, 0, 75, -2500}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.percent);
    kernel->VolumeMin = c.low;
    kernel->VolumeMax = c.high;
    kernel->Calls.clear();
    window->PlayStrip().tbVolume->setValue(c.percent);
    EXPECT_EQ(kernel->Calls.filter("SetVolume"),
              QStringList({QString("SetVolume %1").arg(c.sent)}));
    EXPECT_EQ(StoredValue("Playback", "PlayVolume"), QString::number(c.sent));
  }

  // The next song sets the bar back to the stored number.
  kernel->VolumeMin = 0;
  kernel->VolumeMax = 100;
  window->PlayStrip().tbVolume->setValue(50);
  window->PlayStrip().tbVolume->setValue(10);
  fmGlobalResource->LocalSettings().PlaySet->PlayVolume = 50;
  kernel->Calls.clear();
  window->PlayStrip().ApplyVolume();
  EXPECT_EQ(window->PlayStrip().tbVolume->value(), 50);
  EXPECT_EQ(kernel->Calls.filter("SetVolume"), QStringList({"SetVolume 50"}));
}

// ---- search history ----

// The English preset keywords ("Languages/English/PresetSearchKeys.ini").
const QStringList kPresetKeywords = {"Greensleeves", "Danny Boy", "Amazing Grace",
                                     "Scarborough Fair", "Auld Lang Syne"};

TEST_F(MainWindowControls, SearchBoxShowsTheHistoryAndSavesItAtShutdown) {
  ASSERT_TRUE(ZydTest::WriteAll(OptionsIniName,
                                "[SearchKeyList]\nMaxItemCount=20\n1=Harbour Lights\n"
                                "2=Night Train\n3=Blue Moon\n"));
  MakeWindow();
  QStringList items;
  for (int i = 0; i < window->SearchBox().cbSearchSong->count(); ++i)
    items << window->SearchBox().cbSearchSong->itemText(i);
  // The history, then the language's preset keywords.
  const QStringList history = {"Harbour Lights", "Night Train", "Blue Moon"};
  EXPECT_EQ(items, history + kPresetKeywords);
  // An empty box shows the newest keyword.
  EXPECT_EQ(window->SearchBox().cbSearchSong->currentText(), "Harbour Lights");
  // The mini player's box takes the same keywords.
  QStringList mini;
  for (int i = 0; i < Centres().MiniPlayCenter->cbSearch->count(); ++i)
    mini << Centres().MiniPlayCenter->cbSearch->itemText(i);
  EXPECT_EQ(mini, items);

  // Another box takes the history, its item being the main box's text in any case.
  window->SearchBox().cbSearchSong->setEditText("night train");
  QComboBox other;
  other.setEditable(true);
  other.addItem("stale");
  window->SearchBox().FillFromSearchHistory(&other);
  EXPECT_EQ(other.count(), items.size());
  EXPECT_EQ(other.itemText(2), "Blue Moon");
  EXPECT_EQ(other.currentIndex(), 1);
  EXPECT_EQ(other.currentText(), "night train");

  // A keyword searched for goes to the top and is saved at shutdown.
  Centres().SearchCenter->SearchModules()->Histories()->AddKeyword(Centres().SearchCenter->SearchModules()->Histories()->Combo(), "Silver Road");
  window->SaveAndShutdown();
  EXPECT_EQ(StoredValue("SearchKeyList", "1"), "Silver Road");
  EXPECT_EQ(StoredValue("SearchKeyList", "4"), "Blue Moon");
}

TEST_F(MainWindowControls, ClearingTheHistoryEmptiesTheBoxAndTheStoredList) {
  ASSERT_TRUE(ZydTest::WriteAll(OptionsIniName,
                                "[SearchKeyList]\nMaxItemCount=20\n1=Harbour Lights\n"
                                "2=Night Train\n"));
  MakeWindow();
  window->SearchBox().cbSearchSong->setEditText("typed");
  window->SearchBox().ClearSearchHistory();
  QStringList items;
  for (int i = 0; i < window->SearchBox().cbSearchSong->count(); ++i)
    items << window->SearchBox().cbSearchSong->itemText(i);
  EXPECT_EQ(items, kPresetKeywords) << "the presets stay";
  EXPECT_EQ(window->SearchBox().cbSearchSong->currentText(), "typed");
  window->SaveAndShutdown();
  EXPECT_EQ(StoredValue("SearchKeyList", "1"), "");
  EXPECT_EQ(StoredValue("SearchKeyList", "2"), "");
}

// The video window closed by the window manager (its close box) shows again from the
// menu's video item as the same window, whose videoCore keeps the native window the kernel
// draws into.
TEST_F(MainWindowControls, TheVideoItemShowsTheClosedVideoWindowAgainAsItWas) {
  MakeWindow();
  TfmVideoCenter &video = *Centres().VideoCenter;
  QAction &item = *Control("miSwitchTo6");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    item.trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    const WId core = video.videoCore->winId();
    QWindow *top = video.windowHandle();
    top->close();
    EXPECT_FALSE(video.isVisible());
    item.trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    EXPECT_EQ(video.windowHandle(), top);
    EXPECT_EQ(video.videoCore->winId(), core);
    video.ShowVideo(false);
  }
}

} // namespace
