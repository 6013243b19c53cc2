// The catalogue presenters of the list browser over a fixture library: the rectangles the
// layout pass stores on the catalogue rows, the song rows a click meets and the texts drawn
// in them, also after an add, the song queries, and the buttons of the flat rows of the
// extra media views.

#include "CatalogBrowser.h" // first: QTest's mouse input through the window system
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "browser/VynMyHabitsShowPlus.h"
#include "browser/VynShowParams.h"
#include "support/TextRecorder.h"

#include <functional>

using namespace ZydTest;

namespace {

QRect Inclusive(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

template <class T> bool Holds(TVynMediaBrowserPlusShow &browser, int slot) {
  return dynamic_cast<T *>(browser.GetPresenter(slot)) != nullptr;
}

QString TitleOf(TVynSongItem *song) {
  return song ? song->Title : QStringLiteral("(none)");
}

} // namespace

TEST_F(CatalogBrowserTest, FolderRowsStackWithTheirBandsAndSongRows) {
  Build();
  Show(kFoldersSlot);
  TVynAllDirectoryLinks &folders = *manager.GetDirectories();
  ASSERT_EQ(folders.GetDirectoryCount(), 3);
  const struct { int Top, Files; } rows[] = {{0, 3}, {173, 0}, {268, 2}};
  for (int i = 0; i < 3; ++i) {
    TVynDirectoryItem &folder = *folders.GetDirectoryItem(i);
    ASSERT_EQ(folder.GetFileCount(), rows[i].Files);
    // 26 x N + 95 high.
    EXPECT_EQ(folder.RowRect(),
              Inclusive(0, rows[i].Top, 599, rows[i].Top + 26 * rows[i].Files + 94))
        << i;
  }
  TVynDirectoryItem &alpha = *folders.GetDirectoryItem(0);
  EXPECT_EQ(alpha.TitleBandRect(), Inclusive(0, 0, 599, 49));
  EXPECT_EQ(alpha.HeaderBandRect(), Inclusive(32, 55, 599, 78));
  // The song rows: a point of each hits it, and its song is drawn in it.
  EXPECT_EQ(RowsSeen(), (QStringList{"1,0,0 32 89 599 114 Song A1", "1,0,1 32 115 599 140 Song A2",
                                     "1,0,2 32 141 599 166 Song A3", "1,2,0 32 357 599 382 Song G1",
                                     "1,2,1 32 383 599 408 Song G2"}));
  EXPECT_EQ(browser->ContentHeight(), 268 + 2 * 26 + 95);
}

// A scan adds a file to the first folder while the folders are shown, and the window's
// refresh lays the list out again: the later folders' rows move down by one row, and a
// click finds the row where it is drawn.
TEST_F(CatalogBrowserTest, AddToAnEarlierFolderMovesTheLaterRowsWhereAClickFindsThem) {
  Build();
  SetHeight(1000);
  Show(kFoldersSlot);
  const QStringList before = RowsSeen();
  ASSERT_EQ(before.size(), 5);
  AddFileTo("Alpha", "Song A4");
  AddFileTo("Gamma", "Loose Take", true); // a file without a song shows its name
  // Until the refresh the new rows have no place: nothing is drawn over Beta's title.
  EXPECT_EQ(RowsSeen(), before);
  browser->Resize();
  EXPECT_EQ(RowsSeen(), (QStringList{"1,0,0 32 89 599 114 Song A1", "1,0,1 32 115 599 140 Song A2",
                                     "1,0,2 32 141 599 166 Song A3", "1,0,3 32 167 599 192 Song A4",
                                     "1,2,0 32 383 599 408 Song G1", "1,2,1 32 409 599 434 Song G2",
                                     "1,2,2 32 435 599 460 Loose Take"}));
  EXPECT_EQ(browser->ContentHeight(), 294 + 3 * 26 + 95);

  const struct {
    QPoint At;
    QString Song;
  } clicks[] = {{{100, 395}, "Song G1"}, {{300, 180}, "Song A4"}, {{100, 420}, "Song G2"}};
  for (const auto &c : clicks) {
    QTest::mouseClick(box, Qt::LeftButton, {}, c.At);
    TUltraListShowSelectedItemsObject &selected = browser->Selection();
    ASSERT_EQ(selected.GetCount(), 1) << c.Song.toStdString();
    const TUltraListShowItemData &row = selected.Item(0)->ItemData();
    EXPECT_EQ(TitleOf(browser->GetPresenter(kFoldersSlot)
                          ->GetSong(row.Level(), row.ParentIndex(), row.Index())),
              c.Song);
  }
}

// Scrolled to the end, the list takes a new file in its first folder: the scroll range
// grows by the row, and the bar moved to its end again shows the last row at the bottom.
TEST_F(CatalogBrowserTest, ScrollToTheEndAfterAnAddShowsTheLastRow) {
  Build();
  SetHeight(300);
  Show(kFoldersSlot);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  ASSERT_EQ(browser->ScrollY(), 415 - 300);
  AddFileTo("Alpha", "Song A4");
  browser->Resize();
  EXPECT_EQ(bar->Max(), 441);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(browser->ScrollY(), 441 - 300);
  const QStringList rows = RowsSeen();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(rows.last(), "1,2,1 32 409 599 434 Song G2");
  EXPECT_EQ(rows.first(), "1,0,2 32 141 599 166 Song A3") << "the first row partly above";
}

TEST_F(CatalogBrowserTest, FolderWithoutFilesShowsItsTitleAndHeaderBands) {
  Build();
  Show(kFoldersSlot);
  TBitmap32 &buffer = Paint();
  // Beta: 173 .. 267; its title band 173 .. 222, its header band 228 .. 251 from x 32.
  EXPECT_EQ(buffer.Pixel(5, 175), 0xFFEFEFEFu) << "title band";
  EXPECT_EQ(buffer.Pixel(300, 228), 0xFFCFCFCFu) << "header band";
  EXPECT_EQ(buffer.Pixel(10, 240), 0xFFDFDFDFu) << "the row left of its header";
  EXPECT_EQ(buffer.Pixel(300, 260), 0xFFDFDFDFu) << "no song row below the header";
}

TEST_F(CatalogBrowserTest, SongRowMeasuredOutOfTurnKeepsItsRectangle) {
  Build();
  TUltraListShowItemObject &renderer = *browser->ItemRenderer();
  const auto measure = [&](qint32 level, qint32 parentIndex, qint32 index) {
    renderer.ItemData().SetAddress(level, parentIndex, index);
    renderer.BeforeMeasure();
    renderer.Measure();
  };
  for (int slot : {kFoldersSlot, kPlaylistsSlot, kGenresSlot, kCombineAlbumsSlot}) {
    Show(slot);
    TVynMediaShowPlusObject &p = *browser->GetPresenter(slot);
    const qint32 last = p.GetItemCount(0, -1, -1) - 1;
    ASSERT_GT(p.GetItemCount(0, -1, last), 0) << slot;
    TRect before, after;
    p.GetItemRect(1, last, 0, before);
    ASSERT_GT(before.Bottom, before.Top) << slot;

    renderer.ResetLayout();
    if (last > 0)
      measure(0, -1, 0); // another catalogue row last
    measure(1, last, 0);
    p.GetItemRect(1, last, 0, after);
    EXPECT_EQ(after, before) << slot;

    // Right after its own catalogue row it is measured (to the same place).
    renderer.ResetLayout();
    for (qint32 i = 0; i <= last; ++i)
      measure(0, -1, i);
    measure(1, last, 0);
    renderer.GetBoundsRect(after);
    EXPECT_EQ(after, before) << slot;
  }
}

// The search's song results are no objects: their rows are counted from their group's
// bands. They stand, and draw their songs, where the merged albums view (the same shape,
// the same songs) keeps its rows.
TEST_F(CatalogBrowserTest, SearchSongRowsStandWhereKeptRowsOfTheSameShapeDo) {
  Build();
  SetHeight(1000);
  const auto rows = [&](int slot) {
    Show(slot);
    TVynMediaShowPlusObject &p = *browser->GetPresenter(slot);
    QStringList shown, titles;
    for (qint32 i = 0; i < p.GetItemCount(0, -1, -1); ++i)
      for (qint32 j = 0; j < p.GetItemCount(0, -1, i); ++j) {
        TRect r;
        p.GetItemRect(1, i, j, r);
        titles << TitleOf(p.GetSong(1, i, j));
        shown << QString("%1 %2-%3").arg(titles.last()).arg(r.Top).arg(r.Bottom);
      }
    TextRecorder drawn;
    Paint();
    for (const TextRecorder::Drawn &t : drawn.Texts())
      if (titles.contains(t.Text))
        shown << QString("drawn %1 at %2").arg(t.Text).arg(t.Rect.Top);
    return shown;
  };
  const QStringList search = rows(kSearchSlot);
  EXPECT_EQ(search.filter("drawn").size(), 5) << search.join('\n').toStdString();
  EXPECT_EQ(search, rows(kCombineAlbumsSlot));
}

TEST_F(CatalogBrowserTest, PlaylistEntryWithoutSongKeepsItsPlaceAndDrawsNothing) {
  Build();
  Show(kPlaylistsSlot);
  TVynPlaylistItems &mix = *manager.GetPlaylists()->GetPlaylist(0);
  ASSERT_EQ(mix.GetEntryCount(), 3);
  // The entries stand in title order: the gone one came first, its row hit but empty.
  EXPECT_EQ(browser->GetPresenter(kPlaylistsSlot)->GetSong(1, 0, 0), nullptr);
  EXPECT_EQ(RowsSeen(), (QStringList{"1,0,0 32 89 599 114", "1,0,1 32 115 599 140 Song A1",
                                     "1,0,2 32 141 599 166 Song G2", "1,1,0 32 262 599 287 Song G1"}));
}

TEST_F(CatalogBrowserTest, ALayoutMeasuresTheRowsAgainOnlyAfterAChange) {
  Build();
  Show(kPlaylistsSlot);
  TVynAllPlaylistsLinks &playlists = *manager.GetPlaylists();
  // Each playlist row 26 x N + 95 high, stacked from the top, its entries from 89 below
  // its top; all as wide as the list.
  const auto expectStacked = [&](const char *change) {
    const int right = browser->Width - 1;
    int top = 0;
    for (int i = 0; i < playlists.PlaylistsCount(); ++i) {
      TVynPlaylistItems &list = *playlists.GetPlaylist(i);
      const int count = list.GetEntryCount();
      EXPECT_EQ(list.RowRect(), Inclusive(0, top, right, top + 26 * count + 94))
          << change << ", " << list.GetTitle().toStdString();
      for (int j = 0; j < count; ++j) {
        // What a click in the entry's row hits.
        qint32 level = -1, parentIndex = -1, index = -1;
        TRect hit;
        EXPECT_TRUE(browser->HitTest(QPoint(100, top + 89 + 26 * j + 12), level, parentIndex,
                                     index, hit));
        EXPECT_EQ(QList<qint32>({level, parentIndex, index}), QList<qint32>({1, i, j}))
            << change << ", " << list.GetTitle().toStdString() << " " << j;
        EXPECT_EQ(VynStoredRect(hit), Inclusive(32, top + 89 + 26 * j, right, top + 114 + 26 * j))
            << change << ", " << list.GetTitle().toStdString() << " " << j;
      }
      top += 26 * count + 95;
    }
    EXPECT_EQ(browser->ContentHeight(), top) << change;
  };
  const struct {
    const char *Change;
    std::function<void()> Make;
    bool Measures;
  } cases[] = {
      {"nothing", [] {}, false},
      {"the list higher", [&] { ResizeList(600, 500); }, false},
      {"the list wider", [&] { ResizeList(700, 500); }, true},
      {"an entry removed", [&] { playlists.GetPlaylist(0)->Delete(0); }, true},
      {"a playlist renamed to the front", [&] { playlists.GetPlaylist(1)->Rename("A Quiet"); },
       true},
      {"the folders shown between",
       [&] {
         Show(kFoldersSlot);
         browser->SetCurrentIndex(kPlaylistsSlot);
       },
       true},
  };
  for (const auto &c : cases) {
    const int passes = browser->LayoutPasses();
    c.Make();
    browser->Resize();
    EXPECT_EQ(browser->LayoutPasses() > passes, c.Measures) << c.Change;
    expectStacked(c.Change);
  }
  EXPECT_EQ(playlists.GetPlaylist(0)->GetTitle(), "A Quiet");
}

TEST_F(CatalogBrowserTest, FlatViewWithoutMediaItemsHasNoRows) {
  Build();
  browser->SetCurrentIndex(kVideosSlot);
  browser->Resize();
  EXPECT_EQ(browser->GetItemCount(0, -1, -1), 0);
  EXPECT_EQ(browser->ContentHeight(), 0);
  TextRecorder drawn;
  Paint();
  EXPECT_EQ(drawn.Strings(), QStringList());
  TRect r;
  EXPECT_THROW(flat(kVideosSlot).GetItemRect(0, -1, 0, r), EUltraException);
}

TEST_F(CatalogBrowserTest, ExtraMediaViewsListTheirSongsFromY16) {
  Build();
  const struct {
    int Slot;
    QString Song;
  } views[] = {
      {kVideosSlot, "Song G1"}, {kAccompanimentsSlot, "Song G2"}, {kCreatedSongsSlot, "Song A3"}};
  for (const auto &v : views) {
    Show(v.Slot);
    TVynMediaShowStandardPlus &p = flat(v.Slot);
    ASSERT_EQ(p.GetItemCount(0, -1, -1), 1) << v.Slot;
    EXPECT_EQ(p.MediaItems->GetEntry(0)->RowRect(), Inclusive(32, 16, 599, 41)) << v.Slot;
    EXPECT_EQ(TitleOf(p.GetSong(0, -1, 0)), v.Song);
    EXPECT_EQ(p.GetItemCount(1, 0, 0), 0) << "flat rows have no children";
    TextRecorder drawn;
    Paint();
    EXPECT_TRUE(TextsIn(drawn, Inclusive(32, 16, 599, 41)).contains(v.Song)) << v.Slot;
  }
  // The list's full walk (scrolling a row into view) ends.
  browser->ScrollToItem(0, -1, 0, 0);
}

TEST_F(CatalogBrowserTest, FlatViewBackgroundFillsTheListAlsoScrolled) {
  Build();
  SetHeight(20);
  Show(kVideosSlot);
  ASSERT_EQ(browser->ContentHeight(), 26);
  browser->SetScrollY(6);
  ASSERT_EQ(browser->ScrollY(), 6);
  TBitmap32 &buffer = Paint();
  EXPECT_EQ(buffer.Pixel(5, 0), 0xFFDFDFDFu);
  EXPECT_EQ(buffer.Pixel(5, 19), 0xFFDFDFDFu);
}

// The height of a catalogue row of N songs: 26 N + 20 + the bands above the header
// (the title band, and for the album kinds the album band) + the header + the kind's extra.
TEST_F(CatalogBrowserTest, EachKindHasItsRowHeight) {
  Build();
  SetHeight(1000);
  const struct {
    int Slot;
    int Extra;
    bool AlbumBand;
  } kinds[] = {{kFoldersSlot, 2, false}, {kGenresSlot, 2, false},       {kPlaylistsSlot, 2, false},
               {kHabitsSlot, 2, false},  {kCombineAlbumsSlot, 9, true}, {kSearchSlot, 9, true},
               {kAlbumsSlot, 3, true}};
  for (const auto &k : kinds) {
    Show(k.Slot);
    TVynMediaShowPlusObject &p = *browser->GetPresenter(k.Slot);
    ASSERT_GE(p.GetItemCount(0, -1, -1), 2) << k.Slot;
    int top = 0;
    for (qint32 i = 0; i < 2; ++i) {
      const int songs = p.GetItemCount(0, -1, i);
      TRect row;
      p.GetItemRect(0, -1, i, row);
      EXPECT_EQ(row.Top, top) << k.Slot << " row " << i;
      EXPECT_EQ(row.Bottom - row.Top + 1, 26 * songs + 20 + (k.AlbumBand ? 189 : 49) + 24 + k.Extra)
          << k.Slot << " row " << i;
      const TVynItemsShowParams &bands = *p.ItemsParams;
      if (k.AlbumBand) {
        EXPECT_EQ(bands.AlbumRect, (TRect{32, top + 69, 599, top + 189})) << k.Slot;
      }
      EXPECT_EQ(bands.HeaderRect.Top, top + (k.AlbumBand ? 195 : 55)) << k.Slot;
      top = row.Bottom + 1;
    }
  }
}

TEST_F(CatalogBrowserTest, EveryTwoLevelViewAnswersItsRowsAndDrawsTheirTitles) {
  Build();
  SetHeight(1000);
  const QString favorites = VynLibraryText("MyFavoriteNodeTitle");
  const QString played = VynLibraryText("RecentlyPlayedNodeTitle");
  const QString topSongs = VynLibraryText("TopHitsSongsNodeTitle");
  const QString topArtists = VynLibraryText("TopHitsArtistsNodeTitle");
  struct SongAt {
    qint32 ParentIndex, Index;
    QString Title;
  };
  const struct {
    int Slot;
    QStringList Titles;
    QList<int> Counts;
    bool SongQueries;
    std::vector<SongAt> Songs;
  } views[] = {
      {kFoldersSlot,
       {"Alpha", "Beta", "Gamma"},
       {3, 0, 2},
       true,
       {{0, 1, "Song A2"}, {2, 1, "Song G2"}, {1, 0, "(none)"}}},
      {kCombineAlbumsSlot, {"Blue", "Red"}, {2, 3}, true, {{0, 0, "Song A1"}, {1, 0, "Song A3"}}},
      {kAlbumsSlot, {"Blue", "Red"}, {2, 3}, false, {{1, 2, "Song G2"}}},
      {kGenresSlot,
       {"Jazz", "Pop", "Rock"},
       {2, 2, 1},
       false,
       {{1, 1, "Song G1"}, {2, 0, "Song G2"}}},
      {kPlaylistsSlot,
       {"Mix", "Quiet"},
       {3, 1},
       false,
       {{0, 0, "(none)"}, {0, 1, "Song A1"}, {0, 2, "Song G2"}, {1, 0, "Song G1"}}},
      {kSearchSlot, {"Blue", "Red"}, {2, 3}, false, {{0, 1, "Song A2"}, {1, 2, "Song G2"}}},
      {kHabitsSlot,
       {favorites, played, topSongs, topArtists},
       {1, 2, 2, 3},
       false,
       {{0, 0, "Song A2"},
        {1, 0, "Song G1"},
        {1, 1, "Song A1"},
        {2, 0, "Song A1"},
        {2, 1, "(none)"},
        {3, 0, "(none)"}}},
  };
  for (const auto &v : views) {
    SCOPED_TRACE(v.Slot);
    Show(v.Slot);
    TVynMediaShowPlusObject &p = *browser->GetPresenter(v.Slot);
    EXPECT_EQ(p.GetLevelCount(), 2);
    ASSERT_EQ(p.GetItemCount(0, -1, -1), v.Titles.size());
    QStringList expected;
    for (qint32 i = 0; i < v.Titles.size(); ++i) {
      EXPECT_EQ(p.GetItemCount(0, -1, i), v.Counts[i]) << i;
      EXPECT_EQ(p.GetSongCount(0, -1, i), v.SongQueries ? v.Counts[i] : 0) << i;
      EXPECT_EQ(p.GetChildSong(0, -1, i, 0), v.SongQueries ? p.GetSong(1, i, 0) : nullptr) << i;
      EXPECT_EQ(p.GetSong(0, -1, i), nullptr) << "a catalogue row has no song";
      // The top artists count artists.
      const bool artists = v.Slot == kHabitsSlot && i == 3;
      expected << (artists ? QString("Artist Count: %1").arg(v.Counts[i])
                           : SongCountText(v.Counts[i]))
               << v.Titles[i];
    }
    EXPECT_EQ(p.GetItemCount(0, -1, int(v.Titles.size())), 0) << "out of range";
    EXPECT_EQ(p.GetSongCount(0, -1, -1), 0) << "no row";
    for (const SongAt &s : v.Songs)
      EXPECT_EQ(TitleOf(p.GetSong(1, s.ParentIndex, s.Index)), s.Title)
          << s.ParentIndex << "," << s.Index;

    TextRecorder drawn;
    Paint();
    // The texts of the title bands.
    QList<TRect> bands;
    for (qint32 i = 0; i < v.Titles.size(); ++i) {
      TRect row;
      p.GetItemRect(0, -1, i, row);
      bands << p.ItemsParams->TitleRect;
    }
    QStringList titlesAndCounts;
    for (const TextRecorder::Drawn &t : drawn.Texts())
      for (const TRect &band : bands)
        if (t.Text != VynLibraryText("ActionButtonTitle"))
          if (t.Rect.Top >= band.Top && t.Rect.Bottom <= band.Bottom + 1)
            titlesAndCounts << t.Text;
    EXPECT_EQ(titlesAndCounts, expected);
  }
}

TEST_F(CatalogBrowserTest, PlayButtonOfAVideoRowPlaysItsSong) {
  Build();
  Show(kVideosSlot);
  QStringList fired;
  browser->OnPlaySong = [&](TVynMediaBrowserPlusShow *, TVynSongItem *song) {
    fired << "play " + song->Title;
  };
  browser->OnSearchLyric = [&](TVynMediaBrowserPlusShow *, TVynSongItem *song) {
    fired << "lyric " + song->Title;
  };
  // The row is 16 .. 41; its lyric box 219 .. 258, its play box 297 .. 336.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(317, 28));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(239, 28));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(100, 28));
  EXPECT_EQ(fired, (QStringList{"play Song G1", "lyric Song G1"}));
}

TEST(CatalogPresenters, TheBrowserHoldsThePresenterOfEachKindInItsSlot) {
  TVynMediaBrowserPlusShow browser;
  EXPECT_TRUE(Holds<TVynCombineAlbumsShowPlus>(browser, kCombineAlbumsSlot));
  EXPECT_TRUE(Holds<TVynAlbumsShowPlus>(browser, kAlbumsSlot));
  EXPECT_TRUE(Holds<TVynDirectoryShowPlus>(browser, kFoldersSlot));
  EXPECT_TRUE(Holds<TVynGenresShowPlus>(browser, kGenresSlot));
  EXPECT_TRUE(Holds<TVynPlaylistsShowPlus>(browser, kPlaylistsSlot));
  EXPECT_TRUE(Holds<TVynMyHabitsShowPlus>(browser, kHabitsSlot));
  for (int slot : {kVideosSlot, kAccompanimentsSlot, kCreatedSongsSlot})
    EXPECT_TRUE(Holds<TVynMediaShowStandardPlus>(browser, slot)) << slot;
  EXPECT_TRUE(Holds<TVynSearchShowPlus>(browser, kSearchSlot));
  EXPECT_EQ(browser.CurrentIndex(), kFoldersSlot);
}
