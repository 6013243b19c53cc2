/*
 * Drives the artists browser through the shared ArtistsBrowserTest fixture and checks its
 * geometry, scrolling, painting and hit testing against fixed pixel numbers. Build creates a
 * library from per-artist lists of album song counts. Resize and Show size the view, which is 600
 * x 500 unless resized. Paint returns the buffer of one full paint, and the item rectangles a test
 * reads are the ones the last paint walk stored. Colour checks read single pixels of that buffer,
 * so they depend on the default layout constants.
 */
#include "ArtistsBrowserWindow.h"
#include "support/TextRecorder.h"

#include <QRandomGenerator>

using namespace ZydTest;

namespace {

// Used only to check that the painted buffer does not start out black.
constexpr TColor32 kBlack = 0xFF000000;

// Height of an album panel with default resources: 234 pixels of fixed parts plus 26 per song row,
// so an empty album is 234 and a five-song album 364.
int AlbumHeightOf(int songs) {
  return 234 + 26 * songs;
}

} // namespace

// ---- geometry ----

TEST_F(ArtistsBrowserTest, HeightsFollowTheDefaults) {
  // Three artists holding one, two and three albums; each number is one album's song count.
  Build({{0}, {1, 5}, {3, 0, 2}});
  const struct {
    int Artist, Album, Songs;
  } albums[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 5}, {2, 0, 3}, {2, 1, 0}, {2, 2, 2}};
  for (const auto &a : albums)
    EXPECT_EQ(browser->AlbumHeight(Album(a.Artist, a.Album)), AlbumHeightOf(a.Songs))
        << a.Artist << "-" << a.Album;
  // An artist is a 74-pixel band plus the sum of its album heights; the second artist is 74 + 260
  // + 364 = 698.
  const int artists[] = {74 + AlbumHeightOf(0), 74 + AlbumHeightOf(1) + AlbumHeightOf(5),
                         74 + AlbumHeightOf(3) + AlbumHeightOf(0) + AlbumHeightOf(2)};
  int top = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(browser->ArtistHeight(Artist(i)), artists[i]) << i;
    EXPECT_EQ(browser->GetTopOf(i), top) << i;
    top += artists[i];
  }
  // GetTopOf clamps: the index one past the last and any larger index both give the total content
  // height.
  EXPECT_EQ(browser->GetTopOf(3), top);
  EXPECT_EQ(browser->GetTopOf(9), top) << "beyond the last artist";
  EXPECT_EQ(browser->ContentHeight(), top);
  // The bar's maximum is the content height, its page the 500-pixel view and its large change 400.
  EXPECT_EQ(bar->Max(), top);
  EXPECT_EQ(bar->PageSize(), 500);
  EXPECT_EQ(bar->LargeChange(), 400);
}

// Heights 334, 360, 1088 and 334: tops 0, 334, 694 and 1782, 2116 in all.
TEST_F(ArtistsBrowserTest, TheScopeHoldsTheArtistsThatMeetTheView) {
  Build({{1}, {2}, {30}, {1}});
  const struct {
    int TopY, ViewHeight, Start, End, ShowTop, ShowBottom;
  } cases[] = {
      {0, 500, 0, 1, 0, 694},        {0, 334, 0, 0, 0, 334},
      {300, 500, 0, 2, 0, 1782},     {334, 360, 1, 1, 334, 694},
      {800, 500, 2, 2, 694, 1782},   {1616, 500, 2, 3, 694, 2116},
      {0, 3000, 0, 3, 0, 2116},
  };
  // Resizing comes before scrolling because the scroll clamp uses the view height: for 1616 with a
  // 500-pixel view the limit is 2116 - 500 = 1616. An artist is in the scope when its range
  // overlaps [TopY, TopY + ViewHeight), so with a 334-pixel view the artist starting at 334 is
  // left out. ShowTop and ShowBottom span the first to the last artist in scope.
  for (const auto &c : cases) {
    Resize(600, c.ViewHeight);
    browser->ScrollTo(c.TopY);
    const TVynArtistsBrowserScope &scope = browser->Scope();
    EXPECT_EQ(browser->TopY(), c.TopY);
    EXPECT_EQ(scope.StartIndex, c.Start) << c.TopY << " " << c.ViewHeight;
    EXPECT_EQ(scope.EndIndex, c.End) << c.TopY << " " << c.ViewHeight;
    EXPECT_EQ(scope.ShowTop, c.ShowTop) << c.TopY << " " << c.ViewHeight;
    EXPECT_EQ(scope.ShowBottom, c.ShowBottom) << c.TopY << " " << c.ViewHeight;
  }
}

TEST_F(ArtistsBrowserTest, ALibraryWithoutArtistsShowsWhite) {
  Show();
  EXPECT_EQ(browser->ContentHeight(), 0);
  // With no content the bar's maximum is 1, not 0, and a scope start of -1 marks no artist.
  EXPECT_EQ(bar->Max(), 1);
  TBitmap32 &buffer = Paint();
  for (QPoint p : {QPoint(0, 0), QPoint(300, 250), QPoint(599, 499)})
    EXPECT_EQ(buffer.Pixel(p.x(), p.y()), 0xFFFFFFFFu) << p.x() << "," << p.y();
  EXPECT_EQ(browser->Scope().StartIndex, -1);
}

TEST_F(ArtistsBrowserTest, ContentShorterThanTheViewStaysAtTheTop) {
  Build({{1}});
  Show();
  // One 334-pixel artist fits in the 500-pixel view, so the bar, ScrollTo and the bar-change
  // handler all leave the view at 0.
  bar->SetPosition(100);
  EXPECT_EQ(browser->TopY(), 0);
  browser->ScrollTo(100);
  EXPECT_EQ(browser->TopY(), 0);
  browser->ScrollBarChange(bar);
  EXPECT_EQ(browser->TopY(), 0);
  TBitmap32 &buffer = Paint();
  EXPECT_EQ(buffer.Pixel(300, 400), 0xFFFFFFFFu) << "cleared below the content";
  EXPECT_EQ(buffer.Pixel(300, 20), 0xFFEFEFEFu) << "the band from the top";
}

// 11 artists of one album each, 62 songs: 11 x 74 + 11 x 234 + 62 x 26 = 5000 pixels.
TEST_F(ArtistsBrowserTest, ScrollingPastTheEndShowsTheLastView) {
  // Ten artists of six songs and one of two, 62 songs in all.
  Build({{6}, {6}, {6}, {6}, {6}, {6}, {6}, {6}, {6}, {6}, {2}});
  ASSERT_EQ(browser->ContentHeight(), 5000);
  // Scrolling is clamped to the content height minus the view, 5000 - 500 = 4500, and the bar
  // follows.
  browser->ScrollTo(100000);
  EXPECT_EQ(browser->TopY(), 4500);
  EXPECT_EQ(bar->Position(), 4500);
  browser->ScrollTo(-20);
  EXPECT_EQ(browser->TopY(), 0);

  browser->ScrollTo(1000);
  // A positive wheel value scrolls up 64 pixels; a negative one scrolls down the same 64.
  browser->MouseWheel(1);
  EXPECT_EQ(browser->TopY(), 1000 - 64);
  browser->MouseWheel(-3);
  EXPECT_EQ(browser->TopY(), 1000) << "one wheel length whatever the steps";
  bar->SetPosition(2000);
  EXPECT_EQ(browser->TopY(), 2000) << "the bar scrolls the view";
}

TEST_F(ArtistsBrowserTest, TheWalkStoresTheRectanglesOfItsItems) {
  Build({{2, 1}, {1}});
  Resize(600, 1200);
  Show();
  Paint();
  // The first artist: 74 + 286 + 260 = 620.
  const int artist0 = 74 + AlbumHeightOf(2) + AlbumHeightOf(1);
  // A band, panel or row starts on the last line of the one before it.
  EXPECT_EQ(Artist(0)->LayoutRect(), QRect(0, 0, 600, artist0));
  EXPECT_EQ(Artist(1)->LayoutRect(), QRect(0, artist0 - 1, 600, 74 + AlbumHeightOf(1)));
  // Album panels are inset 2 pixels on each side and start 54 pixels below their artist's top.
  EXPECT_EQ(Album(0, 0)->LayoutRect(), QRect(2, 54, 596, AlbumHeightOf(2)));
  EXPECT_EQ(Album(0, 1)->LayoutRect(), QRect(2, 54 + AlbumHeightOf(2) - 1, 596, AlbumHeightOf(1)));
  // The header's 24 rows end at 243, where the first song row begins; rows are 26 high.
  EXPECT_EQ(Song(0, 0, 0)->LayoutRect(), QRect(32, 243, 564, 26));
  // The second row starts at 243 + 25 = 268, so the 26-high rows share one line.
  EXPECT_EQ(Song(0, 0, 1)->LayoutRect(), QRect(32, 268, 564, 26));
  EXPECT_EQ(Album(1, 0)->LayoutRect().top(), artist0 - 1 + 54);

  // After scrolling 100 and painting again, the stored rectangles are in view coordinates: the
  // first song row moves from 243 to 143.
  Resize(600, 400);
  browser->ScrollTo(100);
  Paint();
  EXPECT_EQ(Artist(0)->LayoutRect().top(), -100) << "view coordinates";
  EXPECT_EQ(Song(0, 0, 0)->LayoutRect().top(), 143);
}

// ---- painting ----

TEST_F(ArtistsBrowserTest, TheSelectedBandAndPanelShowTheirFocusColours) {
  Build({{1, 1}, {1}});
  Show();
  // The band point lies in the 2-pixel margin left of the panels; otherPanel lies inside the first
  // artist's second album.
  const QPoint band(1, 30), panel(500, 150), otherPanel(500, 54 + AlbumHeightOf(1) + 100);
  TBitmap32 *buffer = &Paint();
  EXPECT_EQ(buffer->Pixel(band.x(), band.y()), 0xFFEFEFEFu);
  EXPECT_EQ(buffer->Pixel(panel.x(), panel.y()), 0xFFDFDFDFu);

  browser->SelectArtist(Artist(0));
  browser->SelectAlbum(Album(0, 0));
  buffer = &Paint();
  // A selected artist's band paints white instead of EFEFEF, and only the selected album's panel
  // takes C8C0FF.
  EXPECT_EQ(buffer->Pixel(band.x(), band.y()), 0xFFFFFFFFu);
  EXPECT_EQ(buffer->Pixel(panel.x(), panel.y()), 0xFFC8C0FFu);
  EXPECT_EQ(buffer->Pixel(otherPanel.x(), otherPanel.y()), 0xFFDFDFDFu);
  EXPECT_EQ(buffer->Pixel(300, 70), 0xFFADB3E0u) << "the album title bar";
}

TEST_F(ArtistsBrowserTest, CoversDefaultCoversAndThePlaceholder) {
  Build({{1}});
  Show();
  // No resources: a framed white square at the picture's place (36, 100).
  TBitmap32 *buffer = &Paint();
  // The grey corners at (36, 100) and (135, 199) bound a 100 x 100 placeholder square.
  EXPECT_EQ(buffer->Pixel(36, 100), 0xFF7F7F7Fu);
  EXPECT_EQ(buffer->Pixel(135, 199), 0xFF7F7F7Fu);
  EXPECT_EQ(buffer->Pixel(37, 101), 0xFFFFFFFFu);
  EXPECT_EQ(buffer->Pixel(136, 150), 0xFFDFDFDFu);

  // Two default covers and a 120 x 120 frame, open in the middle: the cover is drawn 10
  // pixels in, the frame over it.
  TVynMediaShowResource res;
  const QRgb colours[] = {0xFFC02020, 0xFF20C020};
  for (QRgb colour : colours) {
    auto cover = std::make_unique<TBitmap32>(100, 100);
    cover->Clear(colour);
    cover->DrawMode = dmBlend;
    res.Artist.DefAlbums.push_back(std::move(cover));
  }
  res.Artist.AlbumBorder.SetSize(120, 120);
  res.Artist.AlbumBorder.Clear(0xFF303030);
  // The frame's inside is filled fully transparent, so in blend mode only its 5-pixel ring covers
  // what is below.
  res.Artist.AlbumBorder.FillRect(5, 5, 115, 115, 0x00000000);
  res.Artist.AlbumBorder.DrawMode = dmBlend;
  browser->SetRes(&res);
  browser->Resize();
  // The 120-pixel frame takes the place of the 100-pixel square, so the album grows by 20.
  EXPECT_EQ(browser->AlbumHeight(Album(0, 0)), AlbumHeightOf(1) + 20) << "the frame's height";
  for (quint32 seed : {1u, 2u, 3u, 4u, 5u}) {
    browser->SetRandomSeed(seed);
    buffer = &Paint();
    QRandomGenerator same(seed);
    // The cover is chosen by a generator seeded with the browser's seed and bounded by the number
    // of default covers, so a generator with the same seed predicts the colour at the cover's
    // middle.
    EXPECT_EQ(buffer->Pixel(36 + 60, 100 + 60), colours[same.bounded(2)]) << seed;
    EXPECT_EQ(buffer->Pixel(36 + 2, 100 + 2), 0xFF303030u) << "the frame";
    EXPECT_EQ(buffer->Pixel(36 + 7, 100 + 7), 0xFFDFDFDFu) << "the panel inside the frame";
    EXPECT_NE(buffer->Pixel(36 + 10, 100 + 10), 0xFFDFDFDFu) << "the cover's corner";
  }
  // res is local, so the browser must drop its pointer before res is destroyed.
  browser->SetRes(nullptr);
}

// The shared library texts are simplified Chinese in every language.
TEST_F(ArtistsBrowserTest, InformationLinesAndTheYearNone) {
  Build({{1}, {1}});
  Album(0, 0)->ReleaseDate = QDate(1900, 1, 1);
  Resize(600, 800);
  Show();
  TextRecorder texts;
  Paint();
  const QStringList drawn = texts.Strings();
  for (int i : {0, 1}) {
    EXPECT_TRUE(drawn.contains(ArtistName(i))) << i;
    EXPECT_TRUE(drawn.contains(AlbumName(i, 0))) << i;
    EXPECT_TRUE(drawn.contains(SongTitle(i, 0, 0))) << i;
  }
  EXPECT_EQ(drawn.count("Album Count: 1"), 2);
  // Each of the two artists draws "> Action" once in its band and once in its album's title bar.
  EXPECT_EQ(drawn.count("> Action"), 4) << "artist and album bars";
  QStringList years;
  // Collects the text drawn right after each "Release Date:" label, in paint order.
  for (int i = 0; i < drawn.size() - 1; ++i)
    if (drawn[i] == "Release Date:")
      years << drawn[i + 1];
  EXPECT_EQ(years, (QStringList{"<none>", "2001"}));
  const int artistLabel = drawn.indexOf("Artist:");
  ASSERT_GE(artistLabel, 0);
  EXPECT_EQ(drawn.value(artistLabel + 1), ArtistName(0));
}

TEST_F(ArtistsBrowserTest, SelectedSongRowsShowTheSelectionColour) {
  Build({{3}});
  Show();
  browser->AddSelectedSong(Song(0, 0, 1));
  TBitmap32 &buffer = Paint();
  const QRect rows[] = {Song(0, 0, 0)->LayoutRect(), Song(0, 0, 1)->LayoutRect(),
                        Song(0, 0, 2)->LayoutRect()};
  EXPECT_EQ(buffer.Pixel(rows[0].left() + 2, rows[0].top() + 3), 0xFFDFDFDFu);
  // Only the selected second row takes 8F8FEF; the sample points stay 2 or 3 pixels inside each
  // row, away from the lines that rows share.
  EXPECT_EQ(buffer.Pixel(rows[1].left() + 2, rows[1].top() + 3), 0xFF8F8FEFu);
  EXPECT_EQ(buffer.Pixel(rows[2].left() + 2, rows[2].bottom() - 1), 0xFFDFDFDFu);
  EXPECT_NE(buffer.Pixel(0, 0), kBlack);
}

// ---- hit test ----

TEST_F(ArtistsBrowserTest, HitPartsOfPointsInEachPart) {
  Build({{2}, {1}});
  Resize(600, 800);
  Show();
  Paint();
  // The first artist is 74 + 286 = 360 high; the points 10 pixels above and 20 pixels below that
  // line test its band gap and the second artist's title.
  const int artist0 = 74 + AlbumHeightOf(2);
  const struct {
    const char *What;
    QPoint Point;
    int Part;
    int Artist, Album;
    bool Song;
  } cases[] = {
      {"band beside the panels", {1, 150}, 2, 0, -1, false},
      {"band gap below the albums", {300, artist0 - 10}, 2, 0, -1, false},
      {"artist title", {300, 20}, 3, 0, -1, false},
      {"album panel", {500, 150}, 4, 0, 0, false},
      {"album title", {300, 70}, 5, 0, 0, false},
      {"album picture", {80, 150}, 7, 0, 0, false},
      {"song row", {300, 250}, 8, 0, 0, true},
      {"second artist's title", {300, artist0 + 20}, 3, 1, -1, false},
      {"nothing below the last artist", {300, 790}, 1, -1, -1, false},
  };
  for (const auto &c : cases) {
    // The click sets HitPart; HitTest then reports the artist, album and song at the same point,
    // with null for any the point does not meet.
    QTest::mouseClick(box, Qt::LeftButton, {}, c.Point);
    EXPECT_EQ(browser->HitPart(), c.Part) << c.What;
    TVynArtistItem *artist;
    TVynAlbumItem *album;
    TVynSongItem *song;
    browser->HitTest(c.Point, artist, album, song);
    EXPECT_EQ(artist, c.Artist >= 0 ? Artist(c.Artist) : nullptr) << c.What;
    EXPECT_EQ(album, c.Album >= 0 ? Album(c.Artist, c.Album) : nullptr) << c.What;
    EXPECT_EQ(song, c.Song ? Song(0, 0, 0) : nullptr) << c.What;
  }
}
