/*
 * Drives the library window over the fixture library and checks what it shows. Each test sets up
 * catalogues through the support helpers, or a fixture presenter in the folders slot, then reads
 * back the visible browser, selection, scroll positions, labels and menus. Timing behaviour uses a
 * FixedClock: the scan info strip, the refresh throttle and their tick methods are called by hand
 * rather than left to the timers. Scan events fired on std::thread workers must land on the test's
 * thread. The test input source's cursor and active flag stand in for the real mouse and
 * application state.
 */
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/Graphic32/PaintBox32.h"
#include "LocalManagerTestSupport.h"
#include "browser/VynCatalogShowPlus.h"
#include "browser/VynSongDragData.h"
#include "library/scan/UltraScanFrame.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/VynSongsManager.h"
#include "support/FixedClock.h"
#include "Components/EasySystem/Controls/SkinManager.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <thread>

using namespace ZydTest;

namespace {

// The enabled quick-seek buttons by caption.
QStringList EnabledLetters(const TfmLocalManager &window) {
  // Captions in button order; a lit letter that is not bold carries " (not bold)", so an expected
  // list such as {"A"} fails on the caption too when the font is wrong.
  QStringList letters;
  for (QToolButton *button : window.QuickSeekButtons)
    if (button->isEnabled())
      letters << button->text() + (button->font().bold() ? "" : " (not bold)");
  return letters;
}

// Global coordinates, the form in which the tests here hand the point to the test input source's
// cursor.
QPoint CentreOf(QWidget *widget) {
  return widget->mapToGlobal(widget->rect().center());
}

} // namespace

// All kinds run in sequence on one window, so each case also covers switching from the kind before
// it.
TEST_F(LocalManagerTest, EachKindShowsItsBrowserPresenterSeekTitleAndSongCount) {
  BuildLibrary();
  Window->ShowInitialView();
  EXPECT_EQ(Window->CurrentKind(), lstFolders);
  struct Case {
    TVynMediaGroupType Kind;
    bool Artists;
    int Presenter;
    const char *SeekTitle;
    const char *SongCount;
  };
  const Case cases[] = {
      {lstFolders, false, 2, "Select Folder:", "6"},
      {lstArtists, true, -1, "Select Artist:", "6"},
      {lstCombineAlbums, false, 0, "Select Album:", "6"},
      {lstGenres, false, 3, "Select Genres:", "6"},
      {lstPlaylists, false, 4, "Select Playlist:", "6"},
      {lstMyHabits, false, 5, "Select MyHabits:", "6"},
      {lstMyVideos, false, 6, "Select My Video:", "6"},
      {lstMyAccompaniments, false, 7, "My Accompaniment", "6"},
      {lstMyCreatedSongs, false, 8, "My Created Songs", "6"},
      {lstSearch, false, 9, "Select Search:", "kept"},
  };
  for (const Case &c : cases) {
    // Every kind but the search rewrites the count to the fixture library's 6; the search view
    // leaves this marker in place.
    Window->lbSongCount->setText("kept");
    Window->ShowCatalogKind(c.Kind);
    const char *name = TVynMediaGroupTypeNames[c.Kind];
    EXPECT_EQ(Window->CurrentKind(), c.Kind) << name;
    EXPECT_EQ(Songs->LocalShowType(), c.Kind) << name;
    EXPECT_EQ(Window->ArtistsBrowser()->Visible, c.Artists) << name;
    EXPECT_EQ(Window->ListShow()->Visible, !c.Artists) << name;
    // Exactly one of the two browsers is active: the artists browser for the artists kind, the
    // list show for every other.
    EXPECT_EQ(Window->ActiveBrowser(), c.Artists
                                           ? static_cast<TCustomLayer32 *>(Window->ArtistsBrowser())
                                           : static_cast<TCustomLayer32 *>(Window->ListShow()))
        << name;
    // The artists kind has no list presenter, hence -1 in its case and no check.
    if (!c.Artists)
      EXPECT_EQ(Window->ListShow()->CurrentIndex(), c.Presenter) << name;
    EXPECT_EQ(Window->lbSeekTitle->text(), c.SeekTitle) << name;
    EXPECT_EQ(Window->lbSongCount->text(), c.SongCount) << name;
    EXPECT_TRUE(Window->sbMediaBrowser->isVisible()) << name;
  }
  // The extra media kinds show their library group; the search shows the library search.
  const std::pair<TVynMediaGroupType, TVynExtendMediaGroupId> extra[] = {
      {lstMyVideos, emgMyVideos},
      {lstMyAccompaniments, emgMyAccompaniments},
      {lstMyCreatedSongs, emgMyCreatedSongs}};
  // Each extra media kind's flat presenter must point at the library's own media group, not a copy
  // or an empty one.
  for (const auto &[kind, group] : extra) {
    Window->ShowCatalogKind(kind);
    auto *flat = dynamic_cast<TVynMediaShowStandardPlus *>(Window->ListShow()->CurrentPresenter());
    ASSERT_NE(flat, nullptr) << TVynMediaGroupTypeNames[kind];
    EXPECT_NE(flat->MediaItems, nullptr) << TVynMediaGroupTypeNames[kind];
    EXPECT_EQ(flat->MediaItems, Library().FindMediaGroup(group)) << TVynMediaGroupTypeNames[kind];
  }
  Window->ShowCatalogKind(lstSearch);
  auto *search = dynamic_cast<TVynSearchShowPlus *>(Window->ListShow()->CurrentPresenter());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->Searcher, Songs->LocalSongSearcher());
}

TEST_F(LocalManagerTest, CatalogTitlesGiveTheRootTitleOrTheCount) {
  BuildLibrary();
  struct Case {
    TVynMediaGroupType Kind;
    const char *Root;
    QString Count;
  };
  // Mode 0 gives the root title and mode 1 the count. The extra media kinds answer their root
  // title in both modes, and playlists, habits and the search start at 0.
  const Case cases[] = {
      {lstFolders, "Folders", "3"},
      {lstArtists, "Artists", "3"},
      {lstCombineAlbums, "Albums", QString::number(Library().GetCombineAlbums()->Count())},
      {lstGenres, "Genres", QString::number(Library().GetGenres()->Count())},
      {lstPlaylists, "Playlists", "0"},
      {lstMyHabits, "Listening History", "0"},
      {lstMyVideos, "My Video", "My Video"},
      {lstMyAccompaniments, "My Accompaniment", "My Accompaniment"},
      {lstMyCreatedSongs, "My Created Songs", "My Created Songs"},
      {lstSearch, "Search Results", "0"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Window->GetCatalogTitle(c.Kind, 0), c.Root) << TVynMediaGroupTypeNames[c.Kind];
    EXPECT_EQ(Window->GetCatalogTitle(c.Kind, 1), c.Count) << TVynMediaGroupTypeNames[c.Kind];
  }
  // Habit entries count in mode 1.
  TVynSongItem *one = Song("One");
  // Favourites and play history each add an entry, so more than one entry in total.
  Songs->AddToFavorites(one);
  Songs->RecordSongPlayed(one);
  int entries = 0;
  for (int i = 0; i < Library().GetMyHabits()->GetHabitListCount(); ++i)
    entries += Library().GetMyHabits()->GetHabitList(i)->Count();
  EXPECT_GT(entries, 1);
  // Mode 1 for habits sums the entries of all habit lists, not the number of lists.
  EXPECT_EQ(Window->GetCatalogTitle(lstMyHabits, 1), QString::number(entries));
}

TEST_F(LocalManagerTest, SelectingACatalogRowScrollsItToTheTopAndSelectsIt) {
  QStringList titles;
  for (int i = 0; i < 40; ++i)
    titles << QString("Folder %1").arg(i, 2, 10, QChar('0'));
  MakeFolders(titles);
  Window->ShowInitialView();
  TRowsPresenter *rows = FolderRows(titles);
  Window->SelectCatalogItem(12);
  TRect r;
  // Level 0 with parent -1 addresses the catalogue row itself.
  rows->GetItemRect(0, -1, 12, r);
  // The selected row's top is the scroll position, so row 12 sits at the top of the list.
  EXPECT_EQ(Window->ListShow()->ScrollY(), r.Top);
  EXPECT_EQ(Window->ListShow()->Selection().IndexOf(0, -1, 12), 0);
  EXPECT_EQ(Window->ListShow()->Selection().Count(), 1);

  // A negative row leaves both the selection and the scroll as they were.
  Window->SelectCatalogItem(-1);
  EXPECT_EQ(Window->ListShow()->Selection().IndexOf(0, -1, 12), 0) << "a negative row does nothing";
}

TEST_F(LocalManagerTest, SelectingRowFiveInTheArtistsViewPutsTheSixthArtistAtTheTop) {
  std::vector<TVynArtistItem *> artists;
  for (int i = 0; i < 9; ++i)
    artists.push_back(MakeArtist(QString("Artist %1").arg(i), i + 1));
  Window->ShowCatalogKind(lstArtists);
  Window->SelectCatalogItem(5);
  // Artist i has i+1 songs, and each song adds 26 to the artist's height on top of a fixed 74 +
  // 234. The five artists above row 5 give 5 × 308 + 26 × (1+2+3+4+5) = 1540 + 390 = 1930.
  int top = 0;
  for (int i = 0; i < 5; ++i)
    top += 74 + 234 + 26 * (i + 1);
  EXPECT_EQ(Window->ArtistsBrowser()->GetTopOf(5), top);
  EXPECT_EQ(Window->ArtistsBrowser()->TopY(), top);
  EXPECT_EQ(Window->sbMediaBrowser->Position(), top);
  EXPECT_EQ(Window->ArtistsBrowser()->SelectedArtist(), artists[5]);
  EXPECT_EQ(Window->ArtistsBrowser()->SelectedAlbum(), artists[5]->GetAlbumItem(0));

  // Nine artists are rows 0 to 8, so row 9 is out of range and artist 5 stays selected.
  Window->SelectCatalogItem(9);
  EXPECT_EQ(Window->ArtistsBrowser()->SelectedArtist(), artists[5]) << "out of range";
}

TEST_F(LocalManagerTest, SelectedSongsComeOnceFromEitherBrowser) {
  BuildLibrary();
  Window->ShowInitialView();
  TVynSongItem *one = Song("One"), *two = Song("Two");
  FolderRows({"First", "Second"}, {one, two});
  // With no output vector the call answers false.
  EXPECT_FALSE(Window->GetSelectedSongs(nullptr));
  std::vector<TVynSongItem *> songs;
  EXPECT_FALSE(Window->GetSelectedSongs(&songs)) << "nothing selected";

  // Song 0 of both catalogues is the same song; the catalogue row brings none.
  TUltraListShowSelectedItemsObject &selection = Window->ListShow()->Selection();
  // FolderRows gave both catalogues the songs {one, two}. So (1,0,0) and (1,1,0) are both one,
  // (1,1,1) is two, and the catalogue row (0,-1,0) adds nothing.
  for (auto [level, parent, index] : {std::tuple{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, -1, 0}}) {
    auto row = selection.NewItem();
    row->ItemData().SetAddress(level, parent, index);
    selection.AddItem(std::move(row));
  }
  // The vector starts with two. The result keeps it first, appends one, and adds neither song a
  // second time.
  songs = {two};
  EXPECT_TRUE(Window->GetSelectedSongs(&songs));
  EXPECT_EQ(songs, (std::vector<TVynSongItem *>{two, one}));

  Window->ShowCatalogKind(lstArtists);
  // In the artists view the songs come from the songs manager's selected-song list instead of the
  // list show's selection.
  songs.clear();
  EXPECT_FALSE(Window->GetSelectedSongs(&songs));
  for (TVynSongItem *song : {one, two, one}) {
    auto entry = Songs->SelectedSongs()->NewEntry();
    entry->SetSongItem(song);
    Songs->SelectedSongs()->AddEntry(entry);
  }
  EXPECT_TRUE(Window->GetSelectedSongs(&songs));
  // The three entries one, two, one collapse to one and two.
  EXPECT_EQ(songs, (std::vector<TVynSongItem *>{one, two}));
}

TEST_F(LocalManagerTest, TheWheelOutsideTheActiveBrowserScrollsNothing) {
  QStringList titles;
  for (int i = 0; i < 40; ++i)
    titles << QString("Folder %1").arg(i);
  MakeFolders(titles);
  Window->ShowInitialView();
  FolderRows(titles);
  // The wheel scrolls only when the cursor is over the active browser's paint box. The toolbar
  // answers false and leaves the scroll at 0, while -3 over the paint box scrolls down.
  input.cursor = CentreOf(Window->pnlToolbar);
  EXPECT_FALSE(Window->DoMouseWheel(-3));
  EXPECT_EQ(Window->ListShow()->ScrollY(), 0);
  input.cursor = CentreOf(Window->paintMediaBrowser);
  EXPECT_TRUE(Window->DoMouseWheel(-3));
  EXPECT_GT(Window->ListShow()->ScrollY(), 0);
}

TEST_F(LocalManagerTest, TheCatalogueListMenuHasTheKindsAndTheHabitLists) {
  BuildLibrary();
  Window->ShowInitialView();
  const QList<QAction *> items = Window->pmCatalogList->actions();
  // Ten entries in kind order, each carrying its kind as data and captioned with the kind's root
  // title.
  ASSERT_EQ(items.size(), 10);
  for (int kind = 0; kind < 10; ++kind) {
    EXPECT_EQ(items[kind]->text(), Window->GetCatalogTitle(TVynMediaGroupType(kind), 0));
    EXPECT_EQ(items[kind]->data().toInt(), kind);
  }
  QMenu *habits = items[lstMyHabits]->menu();
  ASSERT_NE(habits, nullptr);
  TVynAllMyHabitsLinks *lists = Library().GetMyHabits();
  ASSERT_EQ(habits->actions().size(), lists->GetHabitListCount());
  for (int i = 0; i < lists->GetHabitListCount(); ++i)
    EXPECT_EQ(habits->actions()[i]->text(), lists->GetHabitList(i)->GetTitle());

  items[lstGenres]->trigger();
  EXPECT_EQ(Window->CurrentKind(), lstGenres);
  // A habit list entry switches to the habits kind, which uses presenter 5.
  habits->actions()[2]->trigger();
  EXPECT_EQ(Window->CurrentKind(), lstMyHabits);
  EXPECT_EQ(Window->ListShow()->CurrentIndex(), 5);
}

TEST_F(LocalManagerTest, ADragCarriesTheSelectedSongIdsOfEitherBrowser) {
  BuildLibrary();
  Window->ShowInitialView();
  TVynSongItem *one = Song("One"), *three = Song("Three"), *six = Song("Six");
  FolderRows({"First"}, {one, three});
  QList<QByteArray> drags;
  // A recording starter takes the place of a real drag: it stores the box's drag data and ends the
  // drag at once. The previous starter is restored before the checks.
  const TLayerDragStarter previous = SetLayerDragStarter([&](TCustomPaintBox32 &box, bool, int) {
    drags << box.OnGetDragData(&box);
    box.EndLayerDrag(nullptr, 0, 0);
  });
  // Song rows 0 and 1 of catalogue 0 are one and three.
  for (int i : {0, 1}) {
    auto row = Window->ListShow()->Selection().NewItem();
    row->ItemData().SetAddress(1, 0, i);
    Window->ListShow()->Selection().AddItem(std::move(row));
  }
  Window->ListShow()->BeginDrag(true, 0);

  Window->ShowCatalogKind(lstArtists);
  Window->ArtistsBrowser()->AddSelectedSong(six);
  Window->ArtistsBrowser()->AddSelectedSong(one);
  Window->ArtistsBrowser()->BeginDrag(true, 0);
  SetLayerDragStarter(previous);

  ASSERT_EQ(drags.size(), 2);
  std::vector<qint32> ids;
  ASSERT_TRUE(DecodeSongDragData(drags[0], ids));
  EXPECT_EQ(ids, (std::vector<qint32>{one->SongId, three->SongId}));
  // The artists browser keeps its selection in SongId order.
  ASSERT_TRUE(DecodeSongDragData(drags[1], ids));
  EXPECT_EQ(ids, (std::vector<qint32>{one->SongId, six->SongId}));

  // Once six is deleted, decoding the stored drag data gives only the songs still in the library.
  Songs->DeleteSong(six, false);
  EXPECT_EQ(SongsOfDragData(drags[1], &Library()), std::vector<TVynSongItem *>{one});
}

TEST_F(LocalManagerTest, QuickSeekEnablesTheButtonsOfTheInitials) {
  struct Case {
    const char *What;
    QStringList Titles;
    QStringList Enabled;
  };
  // Cases cover digits, underscore and tilde, both letter cases, pinyin initials, an ideograph
  // outside the pinyin table, other characters above "Z" and an empty title.
  const Case cases[] = {
      {"digits", {"123", "4 Seasons", "7"}, {"0-9"}},
      {"underscore and tilde", {"_under", "~tilde"}, {"Z"}},
      {"letters in any case", {"abba", "Zebra", "Mono"}, {"A", "M", "Z"}},
      {"pinyin initials", {"北京", "上海"}, {"B", "S"}},
      {"an ideograph outside the pinyin table", {"亍"}, {"0-9"}},
      {"any other character above \"Z\"", {"Élodie", "한국"}, {"Z"}},
      {"empty titles", {""}, {}},
  };
  for (const Case &c : cases) {
    // The directories are cleared each time, so only this case's titles count.
    Library().GetDirectories()->Clear();
    MakeFolders(c.Titles);
    Window->ShowCatalogKind(lstFolders);
    EXPECT_EQ(EnabledLetters(*Window), c.Enabled) << c.What;
  }
}

// The program's skin is an application style sheet, which puts back the font a widget had
// when first polished once the window is hosted and shown: the lit letters are bold all
// the same, from the first showing on.
TEST_F(LocalManagerTest, LitLettersAreBoldFromTheFirstShowing) {
  TSkinManager skin;
  MakeFolders({"Alpha", "Bravo"});
  QWidget host;
  // Made after the skin, and hosted, as the program makes it.
  auto *window = new TfmLocalManager;
  window->BuildBrowsers();
  window->AttachSongsManager(Songs.get());
  window->ShowInitialView();
  (new QVBoxLayout(&host))->addWidget(window);
  host.resize(800, 600);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  EXPECT_EQ(EnabledLetters(*window), QStringList({"A", "B"}));
  // After the first showing, every button is bold exactly when it is enabled.
  for (QToolButton *button : window->QuickSeekButtons)
    EXPECT_EQ(button->font().bold(), button->isEnabled()) << button->text().toStdString();
}

TEST_F(LocalManagerTest, QuickSeekMenuFillsColumnsOfTwentyAndAClickSelectsTheRow) {
  QStringList titles;
  // Forty-five titles start with "A" and one with "B", so the "A" menu lists only those 45, in
  // columns of 20: 20, 20 and 5.
  for (int i = 1; i <= 45; ++i)
    titles << QString("A%1").arg(i, 2, 10, QChar('0'));
  titles << "Beta";
  MakeFolders(titles);
  Window->ShowInitialView();
  FolderRows(titles);
  Window->QuickSeekPopupPoint = Window->mapToGlobal(QPoint(10, 10));
  Window->PopupQuickSeekMenu('A');
  ASSERT_TRUE(Window->pmQuickSeek->isVisible());
  const QList<QStringList> columns = Window->pmQuickSeek->Columns();
  ASSERT_EQ(columns.size(), 3);
  EXPECT_EQ(columns[0].size(), 20);
  EXPECT_EQ(columns[1].size(), 20);
  EXPECT_EQ(columns[2].size(), 5);
  EXPECT_EQ(columns[0].first(), "A01");
  EXPECT_EQ(columns[1].first(), "A21");
  EXPECT_EQ(columns[2].last(), "A45");

  // Entry 6 is "A07", catalogue row 6, since titles start at index 0. The click closes the menu
  // and selects that row.
  QTest::mouseClick(Window->pmQuickSeek->EntryOf(6), Qt::LeftButton);
  EXPECT_FALSE(Window->pmQuickSeek->isVisible());
  EXPECT_EQ(Window->ListShow()->Selection().IndexOf(0, -1, 6), 0);
}

TEST_F(LocalManagerTest, EnteringTheBarOpensTheLetterUnderTheCursorOncePerEntry) {
  MakeFolders({"Alpha", "Bravo", "Brown"});
  Window->ShowInitialView();
  // The button whose menu lists Bravo and Brown.
  QToolButton *b = Window->QuickSeekButtons[2];
  const QPoint outside = CentreOf(Window->paintMediaBrowser);
  input.cursor = CentreOf(b);
  // Ticks are called by hand: a tick with the cursor over a button opens its menu, once per entry
  // into the bar.
  Window->AutoQuickSeekTick();
  ASSERT_EQ(Window->pmQuickSeek->ShowCount, 1);
  EXPECT_EQ(Window->pmQuickSeek->Columns(), (QList<QStringList>{{"Bravo", "Brown"}}));
  Window->pmQuickSeek->hide();
  Window->AutoQuickSeekTick();
  EXPECT_EQ(Window->pmQuickSeek->ShowCount, 1) << "still inside";

  // Leaving the bar clears the hover state, so the next entry opens the menu again.
  input.cursor = outside;
  Window->AutoQuickSeekTick();
  EXPECT_FALSE(Window->QuickSeekHovering());
  input.cursor = CentreOf(b);
  Window->AutoQuickSeekTick();
  EXPECT_EQ(Window->pmQuickSeek->ShowCount, 2);
  Window->pmQuickSeek->hide();

  input.cursor = outside;
  Window->AutoQuickSeekTick();
  // With the program inactive, entering the bar opens nothing.
  input.active = false;
  input.cursor = CentreOf(b);
  Window->AutoQuickSeekTick();
  EXPECT_EQ(Window->pmQuickSeek->ShowCount, 2) << "the program is not active";
}

TEST_F(LocalManagerTest, InsertedFilesShowOneNameWithinFourSecondsAndTheStripHidesAfterFive) {
  FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 100000);
  BuildLibrary();
  Window->ShowInitialView();
  Window->lbPrompt->resize(2000, Window->lbPrompt->height());
  // The window's own call answers -1; the strip still appears once the event is handled.
  EXPECT_EQ(Window->InsertLocalFile(Song("One")), -1); // no row to answer
  ASSERT_TRUE(QTest::qWaitFor([this] { return Window->ScanInfo() != nullptr; }));
  clock.Advance(1000);
  // Two arrives 1000 ms after One and is not shown, since the strip keeps One's name for four
  // seconds.
  emit Songs->InsertLocalFile(Song("Two"));
  QTest::qWait(20);
  EXPECT_EQ(Window->ScanInfo()->lbFileName->text(), "one.mp3");
  EXPECT_EQ(Window->ScanInfo()->lbSongTitle->text(), "One");
  // The prompt carries the fixture file's full path, made by Tree.
  EXPECT_EQ(Window->lbPrompt->text(), "Scanning file: " + Tree("A/one.mp3"));
  EXPECT_TRUE(Window->tmScanInfoAutoHide->isActive());

  // At exactly 5000 ms after One the strip stays; 500 ms later the tick hides it and stops its
  // timer.
  clock.Advance(4000); // 5000 after the shown file
  Window->ScanInfoAutoHideTick();
  EXPECT_NE(Window->ScanInfo(), nullptr);
  clock.Advance(500);
  Window->ScanInfoAutoHideTick();
  EXPECT_EQ(Window->ScanInfo(), nullptr);
  EXPECT_FALSE(Window->tmScanInfoAutoHide->isActive());
}

TEST_F(LocalManagerTest, ARefreshHeldBackByTheIntervalIsMadeUpWhenItEnds) {
  FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 100000);
  int notices = 0;
  Window->OnBrowserRefreshed = [&](TfmLocalManager *) { ++notices; };
  const int before = Window->BrowserRefreshCount();
  // The first refresh happens at once.
  Songs->DoRefreshMediaBrowser();
  EXPECT_EQ(Window->BrowserRefreshCount(), before + 1);
  clock.Advance(1000);
  // A second refresh 1000 ms later is held back, yet OnBrowserRefreshed is still notified for both
  // calls.
  Songs->DoRefreshMediaBrowser();
  EXPECT_EQ(Window->BrowserRefreshCount(), before + 1);
  EXPECT_EQ(notices, 2);
  clock.Advance(1999);
  // At 2999 ms after the first refresh the make-up tick does nothing; at 3000 it refreshes.
  Window->RefreshMakeUpTick();
  EXPECT_EQ(Window->BrowserRefreshCount(), before + 1);
  clock.Advance(1);
  Window->RefreshMakeUpTick();
  EXPECT_EQ(Window->BrowserRefreshCount(), before + 2) << "3000 ms after the first";
  // A second tick after the make-up refresh changes nothing.
  Window->RefreshMakeUpTick();
  EXPECT_EQ(Window->BrowserRefreshCount(), before + 2) << "made up once";
}

TEST_F(LocalManagerTest, ScanEventsFromAnyThreadActOnTheWindowsThread) {
  FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 100000);
  BuildLibrary();
  Window->ShowInitialView();
  emit Songs->InsertLocalFile(Song("One"));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Window->ScanInfo() != nullptr; }));
  QThread *refreshedOn = nullptr;
  Window->OnBrowserRefreshed = [&](TfmLocalManager *) { refreshedOn = QThread::currentThread(); };
  const QString done = "Scan all musics done.\nYou can enjoy musics now!";

  // OnScanDone runs on a worker thread. The checks then wait for the tray notice, the closed strip
  // and the refresh on the test's own thread.
  std::thread worker([this] { Local().OnScanDone(&Local()); });
  worker.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShellServices.CallsOf("ShowTrayNotice").size() == 1; }));
  EXPECT_EQ(ShellServices.CallsOf("ShowTrayNotice"), QStringList{done});
  EXPECT_TRUE(QTest::qWaitFor([this] { return Window->ScanInfo() == nullptr; }));
  EXPECT_EQ(refreshedOn, QThread::currentThread());
  // A finished scan clears the prompt and sets the count to the fixture library's 6 songs.
  EXPECT_TRUE(Window->lbPrompt->text().isEmpty());
  EXPECT_EQ(Window->lbSongCount->text(), "6");

  // A second scan-done gives a second tray notice, not one swallowed as repeated.
  Local().OnScanDone(&Local()); // as an import fires it
  ASSERT_TRUE(QTest::qWaitFor([&] { return ShellServices.CallsOf("ShowTrayNotice").size() == 2; }));

  // Folder events from a worker land in order, so the prompt ends on the last folder.
  std::thread walker([this] {
    Local().ScanFrame()->OnScanFolder(nullptr, "/music/first/");
    Local().ScanFrame()->OnScanFolder(nullptr, "/music/second/");
  });
  walker.join();
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return Window->lbPrompt->text() == "Scanning path: /music/second/";
  })) << Window->lbPrompt->text().toStdString();
}

TEST_F(LocalManagerTest, ASongDeletedBeforeItsMessageArrivesShowsNothing) {
  FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 0)), 100000);
  BuildLibrary();
  Window->ShowInitialView();
  TVynSongItem *two = Song("Two");
  // The song is deleted before the queued insert is handled. The window then shows neither a strip
  // nor a prompt for it.
  emit Songs->InsertLocalFile(two);
  Songs->DeleteSong(two, false);
  QTest::qWait(50);
  QCoreApplication::processEvents();
  EXPECT_EQ(Window->ScanInfo(), nullptr);
  EXPECT_TRUE(Window->lbPrompt->text().isEmpty());
}

TEST_F(LocalManagerTest, TheWindowRunsInEveryLanguageWithoutAMissingText) {
  BuildLibrary();
  Window->ShowInitialView();
  // English comes last, so the captions checked after the loop are the English ones.
  for (int language : {2, 3, 1}) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    Window->ShowCatalogKind(lstArtists);
    Window->ShowCatalogKind(lstFolders);
    for (int kind = 0; kind < 10; ++kind)
      Window->GetCatalogTitle(TVynMediaGroupType(kind), 0);
    Window->ScanDone();
  }
  EXPECT_EQ(Window->btnSelectLibraries->text(), "Library");
  EXPECT_EQ(Window->btnPlayNow->text(), "Play");
  // A text lookup that misses in any of the three languages is recorded by the text store and
  // fails here.
  EXPECT_EQ(TUltraTextStore::AllMisses(), QStringList());
  EXPECT_EQ(TUltraTextStore::AllMissingObjects(), QStringList());
}
