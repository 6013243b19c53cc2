/*
 * Checks the genre and combined-album groups of the library. The tests cover how each group finds
 * a list by name, answers a name already present, finds the genre of a song, orders song
 * references, and writes and reads its records. The fixture puts three songs into the manager and
 * adds lists through each group's Add, whose returned index the cases check. The last tests
 * compare the combined albums' no-case name lookup with a plain walk of the group, after every
 * kind of change and while its index grows in steps.
 */
#include "library/LibraryTestSupport.h"
#include "library/model/VynGenres.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ZydTest;

namespace {

class VynGenresFixture : public LibraryTest {
public:
  VynGenresFixture() {
    AddSong(Manager, {1, "Alpha", 11});
    // Songs 1 and 2 have titles that differ only in case, so a lookup that folds case must tell
    // them apart by id or type; song 2 is given mafWMA explicitly.
    AddSong(Manager, {2, "ALPHA", 12, 5, mafWMA}); // another song of the same title
    AddSong(Manager, {3, "Beta", 13});
  }

  TVynMediaManager &TheManager() { return Manager; }
  TVynAllGenresLinks &Genres() { return *Manager.GetGenres(); }
  TVynAllCombineAlbumLinks &Combined() { return *Manager.GetCombineAlbums(); }

  // A list of that name holding references to the songs, added to its group; the group's
  // answer.
  template <class TGroup, class TItem>
  int AddNamed(TGroup &group, std::unique_ptr<TItem> item, const std::vector<qint32> &songIds) {
    // Each id becomes a reference on the list before the list joins its group, so the references
    // go with it into Add.
    for (qint32 id : songIds) {
      std::unique_ptr<TVynRefSongItem> ref = item->NewRefSongItem();
      ref->SetSongId(id);
      item->AddSongRef(ref);
    }
    // Add answers the list's index in the group; for a name already present it answers that list's
    // index instead, as the cases below show.
    return group.Add(item);
  }
  int AddGenre(const QString &name, const std::vector<qint32> &songIds = {}) {
    std::unique_ptr<TVynGenreItems> genre = Genres().NewGenreItem();
    genre->SetTitle(name);
    return AddNamed(Genres(), std::move(genre), songIds);
  }
  int AddCombined(const QString &name, const std::vector<qint32> &songIds = {}) {
    std::unique_ptr<TVynCombineAlbumItem> item = Combined().NewCombineAlbumItem();
    item->SetAlbumName(name);
    return AddNamed(Combined(), std::move(item), songIds);
  }
};

struct GenreCase {
  const char *Name;
  std::function<void(VynGenresFixture &)> Check;
};

class VynGenreEdgeTest : public VynGenresFixture,
                         public ::testing::WithParamInterface<GenreCase> {};

TEST_P(VynGenreEdgeTest, Holds) {
  // Each case runs its body on a fresh fixture, so lists added in one case never reach another.
  GetParam().Check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VynGenreEdgeTest,
    ::testing::Values(GenreCase{"GenreNameInOtherCaseAnswersThePresentGenre",
                                [](VynGenresFixture &t) {
                                  t.AddGenre("Rock");
                                  t.AddGenre("Jazz");
                                  // "ROCK" matches "Rock" with case folded, so no third genre is
                                  // made. Add answers 1, where Rock stands after Jazz in name
                                  // order. The song reference passed with the duplicate is not
                                  // merged in, as Rock's count of 0 shows.
                                  EXPECT_EQ(t.AddGenre("ROCK", {1}), 1);
                                  ASSERT_EQ(t.Genres().GetGenreCount(), 2);
                                  EXPECT_EQ(t.Genres().GetGenreItem(1)->GetSongCount(), 0);
                                  EXPECT_EQ(t.Genres().FindByName("ROCK"),
                                            t.Genres().GetGenreItem(1));
                                  EXPECT_EQ(t.Genres().FindByName("Pop"), nullptr);
                                }},
                      GenreCase{"SongInTwoGenresIsFoundInTheLaterOne",
                                [](VynGenresFixture &t) {
                                  t.AddGenre("Rock", {3});
                                  t.AddGenre("Jazz", {1, 3});
                                  t.AddGenre("Pop", {1});
                                  // In name order the genres are Jazz, Pop, Rock. Song 3 is in
                                  // Jazz and Rock, and the later one, Rock, answers, with Index 0
                                  // as its place in Rock. Song 1 likewise answers Pop over Jazz.
                                  const auto found = t.Genres().FindSongGenre(3);
                                  ASSERT_TRUE(found);
                                  EXPECT_EQ(found->Genre->Title(), "Rock");
                                  EXPECT_EQ(found->Index, 0);
                                  EXPECT_EQ(t.Genres().FindSongGenre(1)->Genre->Title(), "Pop");
                                  // Song 2 is in no genre, so the answer is empty.
                                  EXPECT_FALSE(t.Genres().FindSongGenre(2));
                                  // Through each song's references, the same places.
                                  for (qint32 id : {1, 2, 3}) {
                                    TVynSongItem &song = *t.TheManager().GetSongs()->FindById(id);
                                    const auto byId = t.Genres().FindSongGenre(id);
                                    // The overload taking the song item must agree with the one
                                    // taking its id for songs in one, two or no genres.
                                    const auto bySong = t.Genres().FindSongGenre(song);
                                    ASSERT_EQ(bool(bySong), bool(byId)) << id;
                                    if (byId) {
                                      EXPECT_EQ(bySong->Genre, byId->Genre) << id;
                                      EXPECT_EQ(bySong->Index, byId->Index) << id;
                                    }
                                  }
                                }},
                      GenreCase{"TwoSongsOfOneTitleAreEachListedOnceInSongIdOrder",
                                [](VynGenresFixture &t) {
                                  // There are four references, with song 1 twice. The duplicate is
                                  // dropped, leaving 3, and the rest are ordered by song id as 1,
                                  // 2, 3, whatever order they were added in.
                                  t.AddGenre("Rock", {2, 1, 3, 1});
                                  TVynGenreItems &genre = *t.Genres().GetGenreItem(0);
                                  ASSERT_EQ(genre.GetSongCount(), 3);
                                  EXPECT_EQ(genre.GetSongItem(0)->SongId, 1);
                                  EXPECT_EQ(genre.IndexOfSongId(2), 1);
                                  EXPECT_EQ(genre.IndexOfSongId(3), 2);
                                  // Index 3 is one past the last, so the answer is nullptr.
                                  EXPECT_EQ(genre.GetSongItem(3), nullptr);
                                }},
                      GenreCase{"CombinedAlbumNameInOtherCaseIsFound",
                                [](VynGenresFixture &t) {
                                  t.AddCombined("Best Of");
                                  t.AddCombined("Anthology");
                                  // Names order as Anthology, Best Of, so "BEST of" is found at 1
                                  // with case folded; "Best" is only a prefix and is not found.
                                  EXPECT_EQ(t.Combined().IndexOfAlbumName("BEST of"), 1);
                                  EXPECT_EQ(t.Combined().IndexOfAlbumName("Best"), -1);
                                  EXPECT_EQ(t.AddCombined("best of"), 1);
                                  EXPECT_EQ(t.Combined().GetCombineAlbumCount(), 2);
                                  // Id 1 went to the first item made, "Best Of", which sorts to
                                  // index 1.
                                  EXPECT_EQ(t.Combined().IndexOfAlbumId(1), 1); // the first made
                                  EXPECT_EQ(t.Combined().IndexOfAlbumId(9), -1);
                                  // Three items were made through NewCombineAlbumItem, the third a
                                  // duplicate that Add did not keep, and the maximum id still
                                  // reaches 3.
                                  EXPECT_EQ(t.TheManager().MaxCombineAlbumId, 3);
                                }},
                      GenreCase{"CombinedAlbumFindsASongByTitleAndType",
                                [](VynGenresFixture &t) {
                                  t.AddCombined("Best Of", {2, 3});
                                  TVynCombineAlbumItem &item = *t.Combined().GetCombineAlbumItem(0);
                                  EXPECT_EQ(item.SongCount(), 2);
                                  // The album holds songs 2 and 3. "alpha" matches song 2's title
                                  // with case folded, and the type must match too, so mafMP3 finds
                                  // nothing.
                                  EXPECT_EQ(item.IndexOfSong("alpha", mafWMA), 0);
                                  EXPECT_EQ(item.IndexOfSong("alpha", mafMP3), -1);
                                }},
                      GenreCase{"RenamedCombinedAlbumTakesItsPlaceByName",
                                [](VynGenresFixture &t) {
                                  t.AddCombined("A");
                                  t.AddCombined("B");
                                  // Rename moves the album to its place by the new name: "C" sorts
                                  // after "B", so index 0 now holds B.
                                  t.Combined().GetCombineAlbumItem(0)->Rename("C");
                                  EXPECT_EQ(t.Combined().GetCombineAlbumItem(0)->AlbumName(), "B");
                                  EXPECT_EQ(t.Combined().GetCombineAlbumItem(1)->Title(), "C");
                                  // The duplicate check sees the renamed album under its new name
                                  // and position, and answers 1.
                                  EXPECT_EQ(t.AddCombined("c"), 1); // found where it now stands
                                  EXPECT_EQ(t.Combined().GetCombineAlbumCount(), 2);
                                }}),
    [](const auto &info) { return std::string(info.param.Name); });

using VynGenresTest = VynGenresFixture;

TEST_F(VynGenresTest, CombinedAlbumShowsItsAlbumNameWhateverItsFileTitleSays) {
  TVynCombineAlbumItem item;
  item.AlbumId = 6;
  item.SetAlbumName("Best Of");
  item.SetCoverFileName("cover.bmp");
  item.ReleaseDate = QDate(2001, 2, 3);
  // The image holds version 1, id 6, the album name, the cover and the release date as text, then
  // the catalogue block with its title, then an empty item block.
  const QByteArray expected = I32(1) + I32(6) + Str("Best Of") + Str("cover.bmp") +
                              Str("2001-02-03") + I32(1) + Str("Best Of") + EmptyItemBlock();
  ASSERT_EQ(SavedBytes(item).toHex(' '), expected.toHex(' '));

  QByteArray stored = expected;
  // Only the catalogue title is replaced, by a text of the same seven characters so its length
  // prefix stays valid; Title() below still answers the album name.
  stored.replace(stored.lastIndexOf("Best Of"), 7, "Other!!");
  TVynCombineAlbumItem back;
  ASSERT_TRUE(LoadBytes(back, stored));
  EXPECT_EQ(back.Title(), "Best Of");
  EXPECT_EQ(back.AlbumId, 6);
  EXPECT_EQ(back.CoverFileName(), "cover.bmp");
  EXPECT_EQ(back.ReleaseDate, QDate(2001, 2, 3));
}

// A combined album's block of another version than 1 reads none of its own fields; the
// catalogue block after it still is, and Title is the album name kept.
struct CombinedVersionCase {
  const char *Name;
  qint32 Version;
};

class VynCombinedVersionTest : public VynGenresFixture,
                               public ::testing::WithParamInterface<CombinedVersionCase> {};

TEST_P(VynCombinedVersionTest, ReadsNoFieldOfItsOwn) {
  TVynCombineAlbumItem item;
  item.AlbumId = 6;
  item.SetAlbumName("Kept");
  item.SetCoverFileName("kept.bmp");
  ASSERT_TRUE(
      LoadBytes(item, I32(GetParam().Version) + I32(1) + Str("From file") + EmptyItemBlock()));
  EXPECT_EQ(item.AlbumId, 6);
  EXPECT_EQ(item.AlbumName(), "Kept");
  EXPECT_EQ(item.Title(), "Kept");
  EXPECT_EQ(item.CoverFileName(), "kept.bmp");
  // The release date was not read, so it keeps the value a new item starts with.
  EXPECT_EQ(item.ReleaseDate, QDate(1900, 1, 1));
}

INSTANTIATE_TEST_SUITE_P(Versions, VynCombinedVersionTest,
                         ::testing::Values(CombinedVersionCase{"Zero", 0},
                                           CombinedVersionCase{"Two", 2}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(VynGenresTest, GroupsRoundTripWithTheirReferencesResolved) {
  // Rock's references {3, 1} are kept ordered as 1, 3, so GetSongItem(1) below is song 3.
  AddGenre("Rock", {3, 1});
  AddGenre("Jazz");
  AddCombined("Best Of", {1});
  const QByteArray genres = SavedBytes(Genres());
  const QByteArray combined = SavedBytes(Combined());
  // Only the opening words are pinned here; the rest of the layout is checked by the byte-exact
  // round trip below.
  EXPECT_TRUE(genres.startsWith(I32(1) + I32(1) + I32(0) + I32(2) + I32(2)));

  TVynAllGenresLinks genresBack;
  TVynAllCombineAlbumLinks combinedBack;
  // No manager is passed to these loaded groups, yet their references resolve to the fixture
  // manager's songs, as the last two checks show.
  ASSERT_TRUE(LoadBytes(genresBack, genres));
  ASSERT_TRUE(LoadBytes(combinedBack, combined));
  // Saving what was loaded must reproduce the bytes exactly.
  EXPECT_EQ(SavedBytes(genresBack).toHex(' '), genres.toHex(' '));
  EXPECT_EQ(SavedBytes(combinedBack).toHex(' '), combined.toHex(' '));
  ASSERT_EQ(genresBack.GetGenreCount(), 2);
  EXPECT_EQ(genresBack.FindByName("rock")->GetSongItem(1), Manager.GetSongs()->FindById(3));
  EXPECT_EQ(combinedBack.GetCombineAlbumItem(0)->GetSongItem(0), Manager.GetSongs()->FindById(1));
}

// The name lookup against a plain walk of the group under the same compare, after every
// kind of change a combined album's name or place can go through.
TEST_F(VynGenresTest, CombinedAlbumNameLookupAgreesWithAWalkAfterEveryChange) {
  // This is the reference answer: the first album from the front whose name the no-case compare
  // calls equal, or -1.
  auto walk = [](const TVynAllCombineAlbumLinks &group, const QString &name) {
    for (int i = 0; i < group.GetCombineAlbumCount(); ++i)
      if (UltraCompareTextNoCase(group.GetCombineAlbumItem(i)->AlbumName(), name) == 0)
        return i;
    return -1;
  };
  const QStringList names = {"Best Of",
                             "BEST OF",
                             "best of",
                             "Anthology",
                             "Live",
                             "live!",
                             QString::fromUtf8("\xc3\xa9t\xc3\xa9"),
                             QString::fromUtf8("\xc3\x89T\xc3\x89"),
                             "Renamed",
                             "Twice",
                             ""};
  // Every name, present or not, is checked, so a stale index entry that points to a wrong index,
  // or misses a present name, fails here.
  auto agree = [&](const TVynAllCombineAlbumLinks &group, const char *step) {
    for (const QString &name : names)
      EXPECT_EQ(group.IndexOfAlbumName(name), walk(group, name))
          << step << ": " << name.toStdString();
  };

  AddCombined("Best Of");
  AddCombined("Anthology");
  AddCombined("Live");
  AddCombined(QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
  agree(Combined(), "added");
  // The two names given as UTF-8 bytes are not equal under the no-case compare, so the second is
  // not found even though the first was added.
  EXPECT_EQ(Combined().IndexOfAlbumName(QString::fromUtf8("\xc3\x89T\xc3\x89")), -1);

  // "live" finds "Live" with case folded; after Rename the old name must be gone from the lookup.
  Combined().GetCombineAlbumItem(Combined().IndexOfAlbumName("live"))->Rename("Renamed");
  agree(Combined(), "renamed");
  EXPECT_EQ(Combined().IndexOfAlbumName("Live"), -1);

  // A name set in place leaves the list unsorted and two albums of one name: the first wins.
  Combined().GetCombineAlbumItem(0)->SetAlbumName("twice");
  // Both names now match "twice" with case folded, at indexes 0 and 2, and the list is left out of
  // name order.
  Combined().GetCombineAlbumItem(2)->SetAlbumName("TWICE");
  agree(Combined(), "named in place");
  // The lower index answers, as the walk does.
  EXPECT_EQ(Combined().IndexOfAlbumName("Twice"), 0);

  TVynCombineAlbumItem data;
  data.SetAlbumName("Best Of");
  // Changed copies data's name into the album at index 1, another way a name changes in place.
  Combined().Changed(1, &data);
  agree(Combined(), "changed");

  // This deletes the first "twice", at index 0, and the remaining "TWICE" must then be found where
  // the walk finds it.
  Combined().Delete(Combined().IndexOfAlbumName("twice"));
  agree(Combined(), "deleted");
  // Extract takes the album out of the group and hands ownership to the caller.
  std::unique_ptr<TUltraLinkObject> taken = Combined().Extract(0);
  agree(Combined(), "extracted");
  ASSERT_TRUE(taken);
  // An album out of the group no longer moves its index.
  static_cast<TVynCombineAlbumItem *>(taken.get())->Rename("Twice");
  agree(Combined(), "renamed outside");

  TVynAllCombineAlbumLinks back;
  // A group read from saved bytes must build its lookup from what it loads; after one delete and
  // one extract, two of the four albums remain.
  ASSERT_TRUE(LoadBytes(back, SavedBytes(Combined())));
  agree(back, "loaded");
  ASSERT_EQ(back.GetCombineAlbumCount(), 2);
  EXPECT_GE(back.IndexOfAlbumName(QString::fromUtf8("\xc3\xa9t\xc3\xa9")), 0);

  // Clear must empty the lookup too, so "twice" is no longer found and a fresh Add is found again.
  Combined().Clear();
  agree(Combined(), "cleared");
  EXPECT_EQ(Combined().IndexOfAlbumName("twice"), -1);
  AddCombined("Live");
  agree(Combined(), "added after clear");
}

// The name index grows in steps that each move part of it: between the steps, and with
// albums added and renamed meanwhile, every name is still found where a walk finds it.
TEST_F(VynGenresTest, CombinedAlbumNameIndexGrowsInStepsAndFindsEveryName) {
  constexpr int albums = 3000; // more than one step moves
  for (int i = 0; i < albums; ++i)
    AddCombined(QString("Album %1").arg(i, 4, 10, QChar('0')));
  TVynMediaItemObject &group = Combined();
  // Room for four times the albums forces growth, and each GrowChildIndexFor call below moves only
  // one step of it.
  const qsizetype room = 4 * albums;
  int steps = 0;
  QString renamed = "Album 0007";
  // The loop runs until the index has that room, and the group is used normally between steps.
  while (!group.ChildIndexesFit(room)) {
    group.GrowChildIndexFor(room);
    ++steps;
    // Each step adds a name and renames one album, so entries made while the index is part-way
    // moved must still be found.
    AddCombined(QString("Added %1").arg(steps));
    // The album renamed on the previous step is looked up by its latest name, which also checks
    // that the rename reached the index.
    const int at = Combined().IndexOfAlbumName(renamed);
    ASSERT_GE(at, 0) << "step " << steps;
    // arg(i, 4, 10, '0') pads to four digits, so album 7 is "Album 0007"; each step renames it
    // with the step number.
    renamed = QString("Album 0007 %1").arg(steps);
    Combined().GetCombineAlbumItem(at)->Rename(renamed);
    // The names are in mixed case and come from the start, middle and end of the list, plus the
    // newest album and the latest rename.
    for (const QString &name : {QString("album 0000"), QString("ALBUM 2999"),
                                QString("Album 1500"), QString("Added %1").arg(steps), renamed}) {
      const int index = Combined().IndexOfAlbumName(name);
      ASSERT_GE(index, 0) << "step " << steps << ": " << name.toStdString();
      EXPECT_EQ(UltraCompareTextNoCase(Combined().GetCombineAlbumItem(index)->AlbumName(), name),
                0);
    }
    // The first name is gone after the first rename and must stay gone through every later step.
    EXPECT_EQ(Combined().IndexOfAlbumName("Album 0007"), -1);
  }
  // More than two steps show that the growth was spread over several calls with work in between.
  EXPECT_GT(steps, 2);
}

} // namespace
