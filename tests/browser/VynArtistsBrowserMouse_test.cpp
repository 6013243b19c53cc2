/*
 * Drives the artists browser with real mouse events on its paint box: clicks with and without Ctrl
 * or Shift, drags past the threshold, a rubber band, right-button menus, the scroll bar, the
 * wheel, a double click, the action bars and the song rows' buttons. The fixture replaces the
 * layer drag starter with a recorder that keeps each drag's data, immediate flag and threshold,
 * then ends the drag at once so no drag loop runs. It also hooks the browser's menu and action
 * events to per-name counters. Open must run before any click, because painting fixes the row
 * rectangles that the click points are taken from.
 */
#include "ArtistsBrowserWindow.h"
#include "browser/VynMediaShowEx.h"
#include "library/model/VynSelectedSongItem.h"

using namespace ZydTest;

namespace {

class ArtistsBrowserMouse : public ArtistsBrowserTest {
protected:
  void SetUp() override {
    ArtistsBrowserTest::SetUp();
    // The previous starter is kept and put back in TearDown. Calling EndLayerDrag at once makes
    // each drag finish inside the press or move that started it.
    previous_ = SetLayerDragStarter([this](TCustomPaintBox32 &b, bool immediate, int threshold) {
      drags << b.OnGetDragData(&b);
      immediates << immediate;
      thresholds << threshold;
      b.EndLayerDrag(nullptr, 0, 0);
    });
    // Every counter starts at zero, so the right-button test sees all five names even before any
    // of them fires.
    for (const char *name : {"SongMenu", "ArtistTitleMenu", "AlbumTitleMenu",
                             "AlbumPictureMenu", "ArtistAction"})
      counts[name] = 0;
    // Makes one handler per name, and each handler bumps only its own counter.
    const auto count = [this](const char *name) {
      return [this, name](TVynArtistsBrowser *) { ++counts[name]; };
    };
    browser->OnSongMenu = count("SongMenu");
    browser->OnArtistTitleMenu = count("ArtistTitleMenu");
    browser->OnAlbumTitleMenu = count("AlbumTitleMenu");
    browser->OnAlbumPictureMenu = count("AlbumPictureMenu");
    browser->OnArtistAction = count("ArtistAction");
  }
  void TearDown() override {
    SetLayerDragStarter(previous_);
    ArtistsBrowserTest::TearDown();
  }

  // Builds, shows and paints, so the rows' rectangles are known.
  void Open(const std::vector<std::vector<int>> &artists) {
    Build(artists);
    Show();
    Paint();
  }
  void Click(QPoint p, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(box, Qt::LeftButton, keys, p);
  }
  void ClickSong(int k, Qt::KeyboardModifiers keys = {}) {
    Click(SongPoint(k), keys);
  }
  // A point in row K of the first album, in the title box (which holds no button).
  QPoint SongPoint(int k) {
    const QRect r = Song(0, 0, k)->LayoutRect();
    // 40 pixels in from the row's left edge, at its vertical centre.
    return QPoint(r.left() + 40, r.center().y());
  }
  QStringList Selected() {
    std::vector<TVynSongItem *> songs;
    browser->GetSelectedSongs(songs);
    QStringList titles;
    for (TVynSongItem *song : songs)
      titles << song->Title;
    // Sorted, so the comparison ignores the order in which GetSelectedSongs returns the songs.
    titles.sort();
    return titles;
  }
  QStringList Titles(std::initializer_list<int> rows) {
    QStringList titles;
    // Titles of rows in the first album, in the order given.
    for (int k : rows)
      titles << SongTitle(0, 0, k);
    return titles;
  }

  // One entry per drag started, in order.
  QList<QByteArray> drags;
  QList<bool> immediates;
  QList<int> thresholds;
  QHash<QString, int> counts;

private:
  TLayerDragStarter previous_;
};

} // namespace

// Ctrl adds songs and moves the focus each time; the selected artist and album follow the focused
// song.
TEST_F(ArtistsBrowserMouse, ClicksSelectAndCtrlOrShiftToggle) {
  Open({{6}, {1}});
  ClickSong(0);
  for (int k : {1, 2, 3, 4})
    ClickSong(k, Qt::ControlModifier);
  ASSERT_EQ(Selected(), Titles({0, 1, 2, 3, 4}));
  EXPECT_EQ(browser->FocusedSong(), Song(0, 0, 4));
  EXPECT_EQ(browser->SelectedArtist(), Artist(0));
  EXPECT_EQ(browser->SelectedAlbum(), Album(0, 0));

  // A plain click on a selected song keeps all five and moves the focus.
  ClickSong(2);
  EXPECT_EQ(Selected(), Titles({0, 1, 2, 3, 4}));
  EXPECT_EQ(browser->FocusedSong(), Song(0, 0, 2));

  // Ctrl and Shift take a selected song out and leave the focus.
  ClickSong(1, Qt::ControlModifier);
  EXPECT_EQ(Selected(), Titles({0, 2, 3, 4}));
  EXPECT_EQ(browser->FocusedSong(), Song(0, 0, 2));
  ClickSong(3, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), Titles({0, 2, 4}));
  EXPECT_EQ(browser->FocusedSong(), Song(0, 0, 2));
  // Shift adds one song, no range.
  ClickSong(5, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), Titles({0, 2, 4, 5}));
  EXPECT_EQ(browser->FocusedSong(), Song(0, 0, 5));

  // A plain click on another song selects it alone.
  ClickSong(1);
  EXPECT_EQ(Selected(), Titles({1}));
}

TEST_F(ArtistsBrowserMouse, AClickOnAnArtistTitleClearsTheSongsAndKeepsTheAlbum) {
  Open({{3}, {1}});
  ClickSong(1);
  ASSERT_EQ(Selected(), Titles({1}));
  // 20 pixels below the top of the second artist's block, on its title.
  const QPoint secondTitle(300, Artist(1)->LayoutRect().top() + 20);
  Click(secondTitle);
  EXPECT_EQ(browser->HitPart(), 3);
  EXPECT_TRUE(Selected().isEmpty());
  EXPECT_EQ(browser->FocusedSong(), nullptr);
  EXPECT_EQ(browser->SelectedArtist(), Artist(1));
  // A click on an artist title clears the songs and selects that artist; the album selection stays
  // on the first album until an album title is clicked.
  EXPECT_EQ(browser->SelectedAlbum(), Album(0, 0)) << "the album stays";

  Click(QPoint(300, 70)); // the first album's title bar
  EXPECT_EQ(browser->SelectedArtist(), Artist(0));
  EXPECT_EQ(browser->SelectedAlbum(), Album(0, 0));
}

// Moves of exactly 5 pixels, first along x and then along y, start no drag; moves of 6 pixels
// start one, so a drag needs more than five pixels from the press point.
TEST_F(ArtistsBrowserMouse, ADragStartsBeyondFivePixelsFromASongRow) {
  Open({{4}});
  ClickSong(0);
  ClickSong(2, Qt::ControlModifier);
  const struct {
    int Move;
    int Drags;
  } cases[] = {{5, 0}, {6, 1}};
  for (const auto &c : cases) {
    drags.clear();
    const QPoint from = SongPoint(2);
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    // Both moves keep the same distance from the press, one axis at a time.
    QTest::mouseMove(box, from + QPoint(c.Move, 0));
    QTest::mouseMove(box, from + QPoint(0, c.Move));
    // A press on a song row never starts a rubber band.
    EXPECT_FALSE(browser->Lassoing());
    QTest::mouseRelease(box, Qt::LeftButton, {}, from + QPoint(0, c.Move));
    ASSERT_EQ(drags.size(), c.Drags) << c.Move;
  }
  // Only the 6-pixel case started a drag, and it asked for an immediate start.
  EXPECT_EQ(immediates, QList<bool>{true});
  std::vector<qint32> ids;
  // The drag data carries the ids of every selected song in row order, not only the pressed one.
  ASSERT_TRUE(DecodeSongDragData(drags[0], ids));
  EXPECT_EQ(ids, (std::vector<qint32>{Song(0, 0, 0)->SongId, Song(0, 0, 2)->SongId}));
  EXPECT_EQ(Selected(), Titles({0, 2})) << "a press on a selected song keeps the others";
}

TEST_F(ArtistsBrowserMouse, ARubberBandSelectsTheRowsItMeets) {
  Open({{5}});
  ClickSong(4);
  // x = 20 lies left of the rows, so the press hits no song and clears the selection.
  const QPoint from(20, Song(0, 0, 0)->LayoutRect().top() + 5); // left of the rows
  QTest::mousePress(box, Qt::LeftButton, {}, from);
  EXPECT_TRUE(Selected().isEmpty()) << "a press off the rows clears the songs";
  // Dragging down to row 2 makes the band meet rows 0 to 2.
  QTest::mouseMove(box, QPoint(200, Song(0, 0, 2)->LayoutRect().top() + 5));
  ASSERT_TRUE(browser->Lassoing());
  EXPECT_EQ(Selected(), Titles({0, 1, 2}));
  EXPECT_TRUE(drags.isEmpty());

  // Repainted so the back buffer holds the band.
  box->repaint();
  const TBitmap32 &buffer = box->BackBuffer();
  const QPoint inside(100, Song(0, 0, 1)->LayoutRect().top() + 3);
  EXPECT_NE(buffer.Pixel(inside.x(), inside.y()), 0xFF8F8FEFu) << "the band over the row";
  // Left of the rows, over the pressed (so selected) album's panel, 0xFFC8C0FF: the band
  // colour 0xFFBFBFBF at alpha 100.
  const QRgb panel = buffer.Pixel(25, from.y() + 10);
  // Integer blend at alpha 100 of 255, with rounding: red gives (191·100 + 200·155 + 127) / 255 =
  // 196, green 192 and blue 230; the tolerance of 1 allows other rounding.
  const auto blend = [](int band, int under) { return (band * 100 + under * 155 + 127) / 255; };
  EXPECT_NEAR(qRed(panel), blend(0xBF, 0xC8), 1);
  EXPECT_NEAR(qGreen(panel), blend(0xBF, 0xC0), 1);
  EXPECT_NEAR(qBlue(panel), blend(0xBF, 0xFF), 1);

  // Moving back up shrinks the band to row 0, and the selection shrinks with it.
  QTest::mouseMove(box, QPoint(200, from.y() + 10));
  EXPECT_EQ(Selected(), Titles({0})) << "shrunk to one row";
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(200, from.y() + 10));
  EXPECT_FALSE(browser->Lassoing());
  EXPECT_EQ(Selected(), Titles({0}));
}

TEST_F(ArtistsBrowserMouse, RightReleasesRaiseTheMenuOfThePart) {
  Open({{1}});
  // A taller box puts (300, 790) below the last row; a right click there still raises SongMenu.
  Resize(600, 800);
  Paint();
  const struct {
    QPoint Point;
    const char *Event;
  } cases[] = {{{300, 20}, "ArtistTitleMenu"}, {{300, 70}, "AlbumTitleMenu"},
               {{80, 150}, "AlbumPictureMenu"}, {{500, 150}, "SongMenu"},
               {{300, 790}, "SongMenu"}};
  for (const auto &c : cases) {
    // Compared with the counters from before each click, so every case must raise its own event
    // exactly once and no other.
    const QHash<QString, int> before = counts;
    QTest::mouseClick(box, Qt::RightButton, {}, c.Point);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      EXPECT_EQ(it.value() - before[it.key()], it.key() == c.Event ? 1 : 0)
          << c.Event << " " << it.key().toStdString();
  }
}

TEST_F(ArtistsBrowserMouse, APressOnTheScrollBarChangesNothing) {
  Open({{3}});
  ClickSong(1);
  QTest::mouseMove(box, SongPoint(2));
  // The cursor over the bar while the box hears a press and a move (the bar holds it).
  input.cursor = bar->mapToGlobal(QPoint(10, 100));
  EXPECT_FALSE(browser->MouseDown(mbLeft, {}, SongPoint(0).x(), SongPoint(0).y()));
  EXPECT_FALSE(browser->MouseMove(TShiftState{ssLeft}, SongPoint(0).x(), SongPoint(0).y()));
  EXPECT_EQ(Selected(), Titles({1}));
  EXPECT_EQ(browser->FocusedSong(), Song(0, 0, 1));
  EXPECT_EQ(browser->HitPart(), 8);
  // A real click on the bar also leaves the selection as it was.
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(10, 100));
  EXPECT_EQ(Selected(), Titles({1}));
}

TEST_F(ArtistsBrowserMouse, AWheelTurnMovesSixtyFourPixels) {
  Open({{6}, {6}, {6}});
  input.cursor = box->mapToGlobal(QPoint(300, 200));
  // An angle delta of -120, one wheel notch, scrolls down 64 pixels; a second notch reaches 128.
  QWheelEvent down(QPointF(300, 200), box->mapToGlobal(QPointF(300, 200)), QPoint(),
                   QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(box, &down);
  EXPECT_EQ(browser->TopY(), 64);
  QApplication::sendEvent(box, &down);
  EXPECT_EQ(browser->TopY(), 128);
}

TEST_F(ArtistsBrowserMouse, ADoubleClickOnACoverThenOnePressGoesThrough) {
  Open({{2}});
  int doubles = 0, partAtDouble = 0;
  // Records the part that was hit at the moment of the double click.
  browser->OnDblClick = [&](TCustomLayer32 *) {
    ++doubles;
    partAtDouble = browser->HitPart();
  };
  QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(80, 150));
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(partAtDouble, 7);
  // SkipNextMouseDown is cleared after the double click, so the next single press is handled.
  EXPECT_FALSE(browser->SkipNextMouseDown);
  ClickSong(1);
  EXPECT_EQ(Selected(), Titles({1})) << "the next press is not swallowed";
}

TEST_F(ArtistsBrowserMouse, ActionButtonsSelectAndRaiseTheirEvents) {
  Open({{2}, {1}});
  TUltraScrollButtonsBar &artistBar = browser->ArtistShow().ActionBar;
  TUltraScrollButtonsBar &albumBar = browser->AlbumShow().ActionBar;
  // The second artist's button; the bars lie where the last walk left them.
  browser->ArtistShow().SetItem(Artist(1), Artist(1)->LayoutRect());
  browser->ArtistShow().Layout();
  const TUltraScrollButtonItem &button = *artistBar.Buttons().Items(0);
  // 3 pixels inside the bar's first button.
  const QPoint artistButton(artistBar.Left + button.Left + 3, artistBar.Top + 3);
  Click(artistButton);
  EXPECT_EQ(counts["ArtistAction"], 1);
  EXPECT_EQ(browser->SelectedArtist(), Artist(1));

  browser->AlbumShow().SetItem(Artist(0), Album(0, 0), Album(0, 0)->LayoutRect());
  browser->AlbumShow().Layout();
  const QPoint albumButton(albumBar.Left + albumBar.Buttons().Items(0)->Left + 3,
                           albumBar.Top + 3);
  Click(albumButton);
  // The album bar's button raises the album title menu and selects that artist and album;
  // ArtistAction stays at 1.
  EXPECT_EQ(counts["AlbumTitleMenu"], 1);
  EXPECT_EQ(counts["ArtistAction"], 1);
  EXPECT_EQ(browser->SelectedArtist(), Artist(0));
  EXPECT_EQ(browser->SelectedAlbum(), Album(0, 0));
}

TEST_F(ArtistsBrowserMouse, TheArtistBarsHotStateIsKeptInTheArtist) {
  Open({{1}, {1}});
  TUltraScrollButtonsBar &bar = browser->ArtistShow().ActionBar;
  browser->ArtistShow().SetItem(Artist(0), Artist(0)->LayoutRect());
  browser->ArtistShow().Layout();
  const TUltraScrollButtonItem &button = *bar.Buttons().Items(0);
  // The first button's area, 20 pixels tall.
  const QRect shown(bar.Left + button.Left, bar.Top, button.Width, 20);
  const auto picture = [&] { return Paint().Image().copy(shown); };
  const QImage cold = picture();

  QTest::mouseMove(box, shown.topLeft() + QPoint(3, 3));
  // The hot index is kept in the artist the cursor is over; the other artist keeps -1.
  EXPECT_EQ(Artist(0)->HotButtonIndex(), button.ItemId);
  EXPECT_EQ(Artist(1)->HotButtonIndex(), -1);
  const QImage hot = picture();
  EXPECT_NE(hot, cold) << "the hot button is underlined";
  // A second paint gives the same picture, so the hot state survives the other artist being drawn.
  EXPECT_EQ(picture(), hot) << "kept across repaints, whichever artist was drawn last";

  // Moving onto the artist title, off the button, clears the hot index, and the picture returns to
  // the cold one.
  QTest::mouseMove(box, QPoint(300, 20));
  EXPECT_EQ(Artist(0)->HotButtonIndex(), -1);
  EXPECT_EQ(picture(), cold);
}

TEST_F(ArtistsBrowserMouse, SongRowButtonsRaiseThePaintersEvents) {
  Open({{2}});
  QStringList raised;
  TVynMediaSongShowEx &painter = browser->SongPainter();
  painter.OnPlaySong = [&](TVynMediaSongShowEx *, TVynSongItem *s) { raised << "play " + s->Title; };
  painter.OnSearchLyric = [&](TVynMediaSongShowEx *, TVynSongItem *s) {
    raised << "lyric " + s->Title;
  };
  painter.OnSetRing = [&](TVynMediaSongShowEx *, TVynSongItem *s) { raised << "ring " + s->Title; };
  const QRect row = Song(0, 0, 1)->LayoutRect();
  // The painter's row layout gets row 1's bounds, so GetItemRect yields that row's button boxes.
  painter.RowLayout.SetBounds({row.left(), row.top(), row.right(), row.bottom()});
  const struct {
    int Box;
    const char *Event;
  } cases[] = {{3, "play"}, {5, "lyric"}, {4, "ring"}};
  for (const auto &c : cases) {
    const TRect r = painter.RowLayout.GetItemRect(c.Box);
    // Clicked at the box's horizontal middle and the row's vertical centre.
    Click(QPoint((r.Left + r.Right) / 2, row.center().y()));
  }
  const QString title = SongTitle(0, 0, 1);
  EXPECT_EQ(raised, (QStringList{"play " + title, "lyric " + title, "ring " + title}));
}
