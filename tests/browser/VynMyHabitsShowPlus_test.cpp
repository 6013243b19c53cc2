// The listening-habits view: its four lists, the top-song and top-artist rows with their
// headers, and entries whose song or artist is gone.

#include "CatalogBrowser.h" // first: QTest's mouse input through the window system
#include "browser/VynMyHabitsShowPlus.h"
#include "browser/VynShowParams.h"
#include "library/LibraryFakes.h"
#include "support/TextRecorder.h"

using namespace ZydTest;

namespace {

// The texts drawn whose rectangles start within the rows of Band.
QList<TextRecorder::Drawn> DrawnInBand(const TextRecorder &drawn, const QRect &band) {
  QList<TextRecorder::Drawn> texts;
  for (const TextRecorder::Drawn &t : drawn.Texts())
    if (t.Rect.Top >= band.top() && t.Rect.Top <= band.bottom())
      texts << t;
  return texts;
}

class HabitsTest : public CatalogBrowserTest {
protected:
  TVynMyHabitsShowPlus &habits() {
    return dynamic_cast<TVynMyHabitsShowPlus &>(*browser->GetPresenter(kHabitsSlot));
  }
  TVynAllMyHabitsLinks &lists() { return *manager.GetMyHabits(); }
  // The rectangle of entry J of List as a click in it meets it (content coordinates; the
  // list is not scrolled); an empty one when the click meets no entry of the list.
  QRect EntryRow(TVynMyHabitsItemsObject &list, int j) {
    const int top = list.HeaderBandRect().bottom() + 11 + 26 * j;
    qint32 level = -1, parentIndex = -1, index = -1;
    TRect hit;
    if (!browser->HitTest(QPoint(100, top + 12), level, parentIndex, index, hit) || level != 1 ||
        lists().GetHabitList(parentIndex) != &list || index != j)
      return {};
    return VynStoredRect(hit);
  }
  // The fixture library's habits in a list tall enough for all of them.
  void ShowHabits() {
    Build();
    SetHeight(1000);
    Show(kHabitsSlot);
  }
};

} // namespace

TEST_F(HabitsTest, FourListsInTheirOrderAlsoWhenEmpty) {
  Show(kHabitsSlot);
  ASSERT_EQ(browser->GetItemCount(0, -1, -1), 4);
  TextRecorder drawn;
  Paint();
  QStringList titlesAndCounts;
  const QStringList expected = {SongCountText(0),  VynLibraryText("MyFavoriteNodeTitle"),
                                SongCountText(0),  VynLibraryText("RecentlyPlayedNodeTitle"),
                                SongCountText(0),  VynLibraryText("TopHitsSongsNodeTitle"),
                                "Artist Count: 0", VynLibraryText("TopHitsArtistsNodeTitle")};
  for (const QString &text : drawn.Strings())
    if (expected.contains(text))
      titlesAndCounts << text;
  EXPECT_EQ(titlesAndCounts, expected);
  // Each 95 high.
  for (qint32 i = 0; i < 4; ++i) {
    TRect row;
    habits().GetItemRect(0, -1, i, row);
    EXPECT_EQ(row, (TRect{0, 95 * i, 599, 95 * i + 94})) << i;
  }
}

TEST_F(HabitsTest, EntriesWhoseSongOrArtistIsGoneKeepTheirPlaceAndDrawNothing) {
  ShowHabits();
  TextRecorder drawn;
  Paint();

  TVynTopHitsSongsItem &topSongs = *lists().TopHitsSongs();
  TVynTopHitsArtistsItem &topArtists = *lists().TopHitsArtists();
  ASSERT_EQ(topSongs.Count(), 2);
  ASSERT_EQ(topArtists.Count(), 3);
  for (TVynMyHabitsItemsObject *list : {static_cast<TVynMyHabitsItemsObject *>(&topSongs),
                                        static_cast<TVynMyHabitsItemsObject *>(&topArtists)}) {
    const int songsTop = list->HeaderBandRect().bottom() + 11;
    for (int j = 0; j < list->Count(); ++j)
      EXPECT_EQ(EntryRow(*list, j),
                QRect(QPoint(32, songsTop + 26 * j), QPoint(599, songsTop + 26 * j + 25)))
          << list->GetTitle().toStdString() << " " << j;
  }

  // The top songs: Song A1 with 3 hits, then the gone one.
  EXPECT_EQ(TextsIn(drawn, EntryRow(topSongs, 0)), (QStringList{"Song A1", "3", "02:05", "Ann"}));
  EXPECT_EQ(TextsIn(drawn, EntryRow(topSongs, 1)), QStringList());
  // The top artists: Ann with 5 hits; one of ArtistId 0 and a deleted one draw nothing.
  for (int j = 0; j < 3; ++j) {
    const TVynTopHitsArtistItem &entry = *topArtists.GetEntry(j);
    const QStringList texts = TextsIn(drawn, EntryRow(topArtists, j));
    if (entry.ArtistId == built.Artists["Ann"]->ArtistId)
      EXPECT_EQ(texts, (QStringList{"Ann", "5"}));
    else
      EXPECT_EQ(texts, QStringList()) << "ArtistId " << entry.ArtistId;
  }
}

TEST_F(HabitsTest, TopArtistsCountReadsArtistCountInEveryLanguage) {
  ShowHabits();
  IVynLibraryTexts *shared = VynLibraryTexts();
  EnglishLibraryTexts english;
  for (IVynLibraryTexts *texts : {shared, static_cast<IVynLibraryTexts *>(&english)}) {
    SetVynLibraryTexts(texts);
    TextRecorder drawn;
    Paint();
    EXPECT_TRUE(drawn.Strings().contains("Artist Count: 3"))
        << drawn.Strings().join("|").toStdString();
    EXPECT_TRUE(drawn.Strings().contains(SongCountText(2))) << "the top songs count their songs";
  }
  SetVynLibraryTexts(shared);
}

TEST_F(HabitsTest, TopSongHeaderCaptionsStandOverTheirColumns) {
  ShowHabits();
  TextRecorder drawn;
  Paint();
  TVynTopHitsSongsItem &topSongs = *lists().TopHitsSongs();
  const QRect header = topSongs.HeaderBandRect();
  TVynLayout &row = habits().TopSongRowLayout;
  row.SetBounds(VynShownRect(EntryRow(topSongs, 0)));
  const struct {
    const char *Caption;
    int Box;
  } columns[] = {{"MediaShowSongItemHeader_Rate", 0},
                 {"MediaShowSongItemHeader_Artist", 1},
                 {"MediaShowSongItemHeader_Time", 2},
                 {"MediaShowSongItemHeader_HitCount", 3},
                 {"MediaShowSongItemHeader_Title", 4}};
  const QList<TextRecorder::Drawn> captions = DrawnInBand(drawn, header);
  ASSERT_EQ(captions.size(), 5);
  for (const auto &c : columns) {
    const TRect box = row.GetItemRect(c.Box);
    const auto caption =
        std::find_if(captions.begin(), captions.end(), [&](const TextRecorder::Drawn &t) {
          return t.Text == VynLibraryText(c.Caption);
        });
    ASSERT_NE(caption, captions.end()) << c.Caption;
    EXPECT_EQ(caption->Rect.Left, box.Left) << c.Caption;
    EXPECT_EQ(caption->Rect.Right, box.Right) << c.Caption;
  }
  // The top artists' header: the artist, then the hit count at the right.
  QStringList artistCaptions;
  for (const TextRecorder::Drawn &t :
       DrawnInBand(drawn, lists().TopHitsArtists()->HeaderBandRect()))
    artistCaptions << t.Text;
  EXPECT_EQ(artistCaptions, (QStringList{VynLibraryText("MediaShowSongItemHeader_Artist"),
                                         VynLibraryText("MediaShowSongItemHeader_HitCount")}));
}
