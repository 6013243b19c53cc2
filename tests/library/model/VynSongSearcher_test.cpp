#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynSongSearcher.h"
#include "support/EventLoop.h"
#include "support/TraceRecorder.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

using namespace ZydTest;
using namespace std::chrono_literals;

namespace {

// Every read of the program's clock moves it on by a second, so each synchronised call of
// a search tests exactly one song and a test can act between two songs.
class OneSongPerCall {
public:
  OneSongPerCall() {
    SetUltraTickSourceForTesting([ticks = qint64(0)]() mutable { return ticks += 1000; });
  }
  ~OneSongPerCall() { ResetUltraClockForTesting(); }
  OneSongPerCall(const OneSongPerCall &) = delete;
  OneSongPerCall &operator=(const OneSongPerCall &) = delete;
};

class VynSongSearcherTest : public LibraryTest {
protected:
  VynSongSearcherTest() {
    Searcher.SetMediaManager(&Manager);
    Searcher.OnFound = [this](TVynSongSearcher *sender, const TVynSongResult &result,
                              TVynSongSearcherAlbumItem *group) {
      EXPECT_EQ(sender, &Searcher);
      FoundResults.push_back({result.Song, group});
      Found << Describe(result, group);
    };
    Searcher.OnSearchDone = [this](TVynSongSearcher *sender) {
      EXPECT_EQ(sender, &Searcher);
      ++Done;
      Found << "done";
    };
  }

  // The result's title, behind its album group's title when it stands in a group.
  static QString Describe(const TVynSongResult &result, const TVynSongSearcherAlbumItem *group) {
    const QString title = result.Song ? result.Song->Title : QStringLiteral("(gone)");
    return group ? group->GetTitle() + "/" + title : title;
  }
  // "Title:kind" of each flat result, in order.
  QStringList Flat() const {
    QStringList rows;
    for (int i = 0; i < Searcher.GetSongResultCount(); ++i) {
      const TVynSongResult *result = Searcher.GetSongResult(i);
      rows << QStringLiteral("%1:%2").arg(Describe(*result, nullptr)).arg(result->MatchKind);
    }
    return rows;
  }
  TVynSongSearcherAlbumItem *Group(int index) const {
    return dynamic_cast<TVynSongSearcherAlbumItem *>(Searcher.GetCatalogItem(index));
  }
  // "Album{title,title}" of each album group, in order.
  QStringList Albums() const {
    QStringList rows;
    for (int i = 0; i < Searcher.GetCatalogCount(); ++i) {
      QStringList titles;
      for (TVynSongItem *song : Searcher.ResultSongs(Group(i)))
        titles << song->Title;
      rows << Group(i)->GetTitle() + "{" + titles.join(',') + "}";
    }
    return rows;
  }
  // Whether the song stands in the results now: flat, or in the group it was reported in.
  bool InResults(TVynSongItem *song, TVynSongSearcherAlbumItem *group) const {
    if (group && Searcher.AlbumResults()->IndexOf(group) < 0)
      return false;
    const std::vector<TVynSongItem *> songs = Searcher.ResultSongs(group);
    return std::find(songs.begin(), songs.end(), song) != songs.end();
  }
  bool SearchAndWait(const QString &keyword) {
    const int before = Done;
    Searcher.Search(keyword);
    return SpinUntil([&] { return Done > before; }, 20000);
  }
  void ForgetEvents() {
    Found.clear();
    FoundResults.clear();
    Done = 0;
  }

  qint32 AddArtist(const QString &name) {
    std::unique_ptr<TVynArtistItem> artist = Manager.NewArtistItem(0);
    artist->SetArtistName(name);
    const qint32 id = artist->ArtistId;
    Manager.GetArtists()->AddArtist(artist);
    return id;
  }
  qint32 AddAlbum(const QString &name, qint32 artistId) {
    std::unique_ptr<TVynAlbumItem> album = Manager.GetAlbums()->NewAlbumItem(0);
    album->SetAlbumName(name);
    album->ArtistId = artistId;
    const qint32 id = album->AlbumId;
    Manager.GetAlbums()->AddAlbum(album);
    return id;
  }
  TVynSongItem *AddSongAt(qint32 id, const QString &title, const QString &path, qint32 artistId = 0,
                          qint32 albumId = 0) {
    TVynFileItem *file = AddFileItem(*Manager.GetFiles(), path, 0);
    TVynSongItem *song = AddSong(Manager, {id, title, file->FileId, artistId});
    song->SetAlbumId(albumId);
    return song;
  }

  QStringList Found; // each OnFound as Describe gives it, and "done"
  // The song and the group (nullptr: the flat list) of each OnFound.
  std::vector<std::pair<TVynSongItem *, TVynSongSearcherAlbumItem *>> FoundResults;
  int Done = 0;
  TVynSongSearcher Searcher; // goes first: stopping it fires OnSearchDone
};

// ---- the matching and the two result trees ----

class VynSongSearcherCasesTest : public VynSongSearcherTest {
protected:
  VynSongSearcherCasesTest() {
    const qint32 alpha = AddArtist("Alpha Band");
    const qint32 beta = AddArtist("Beta Band");
    const qint32 shared = AddAlbum("Shared Album", alpha);
    const qint32 sharedToo = AddAlbum("SHARED ALBUM", beta); // one name, another artist
    const qint32 night = AddAlbum("Night Tunes", alpha);
    AddSongAt(1, "Hello World", "/music/pop/hello1.mp3", alpha, shared);
    AddSongAt(2, "HELLO WORLD", "/music/pop/hello2.mp3", beta, sharedToo);
    AddSongAt(3, "ocean", "/music/pop/ocean.mp3", alpha, shared);
    AddSongAt(4, "River", "/music/pop/river.mp3", beta, sharedToo);
    AddSongAt(5, "Café Olé", "/music/world/cafe.mp3");
    AddSongAt(6, "Apple", "/music/jazz/apple.mp3");
    AddSongAt(7, "Jazz Night", "/music/blues/night.mp3", alpha, night);
  }
};

struct SearchCase {
  const char *Name;
  const char *Keyword;
  QStringList Flat;   // "Title:kind"
  QStringList Albums; // "Album{titles}"
  QStringList Found;  // the OnFound calls and the end, in order
};

class VynSongSearcherEdgeTest : public VynSongSearcherCasesTest,
                                public ::testing::WithParamInterface<SearchCase> {};

TEST_P(VynSongSearcherEdgeTest, FindsWhatTheKeywordNames) {
  Watchdog watchdog(30s);
  const SearchCase &c = GetParam();
  // Results of an earlier search, which every search replaces.
  ASSERT_TRUE(SearchAndWait("band"));
  ASSERT_GT(Searcher.GetSongResultCount(), 0);
  ForgetEvents();

  const QString keyword = QString::fromUtf8(c.Keyword);
  if (keyword.isEmpty()) {
    Searcher.Search(keyword);
    SpinUntil([] { return false; }, 50);
  } else {
    ASSERT_TRUE(SearchAndWait(keyword));
  }
  EXPECT_EQ(Flat(), c.Flat);
  EXPECT_EQ(Albums(), c.Albums);
  EXPECT_EQ(Found, c.Found);
  for (const auto &[song, group] : FoundResults)
    EXPECT_TRUE(InResults(song, group)) << "OnFound reported a result that is not kept";
  EXPECT_FALSE(Searcher.Busy);
}

INSTANTIATE_TEST_SUITE_P(Cases, VynSongSearcherEdgeTest,
                         ::testing::Values(
                             // Song 2 shares the title, and its album the name of song 1's
                             // album: each song and each album keeps a result of its own.
                             SearchCase{"LowerCaseKeywordFindsTitlesInAnyCase",
                                        "hello",
                                        {"Hello World:1", "HELLO WORLD:1"},
                                        {"Shared Album{Hello World}", "SHARED ALBUM{HELLO WORLD}"},
                                        {"Hello World", "Shared Album/Hello World", "HELLO WORLD",
                                         "SHARED ALBUM/HELLO WORLD", "done"}},
                             SearchCase{"UpperCaseKeywordFindsLowerCaseTitle",
                                        "OCEAN",
                                        {"ocean:1"},
                                        {"Shared Album{ocean}"},
                                        {"ocean", "Shared Album/ocean", "done"}},
                             SearchCase{"TwoAlbumsOfOneNameAreTwoGroups",
                                        "shared",
                                        {"Hello World:1", "HELLO WORLD:1", "ocean:1", "River:1"},
                                        {"Shared Album{Hello World,ocean}",
                                         "SHARED ALBUM{HELLO WORLD,River}"},
                                        {"Hello World", "Shared Album/Hello World", "HELLO WORLD",
                                         "SHARED ALBUM/HELLO WORLD", "ocean", "Shared Album/ocean",
                                         "River", "SHARED ALBUM/River", "done"}},
                             SearchCase{"NonAsciiMatchesExactlyAndSongWithoutAlbumIsFlatOnly",
                                        "café",
                                        {"Café Olé:1"},
                                        {},
                                        {"Café Olé", "done"}},
                             SearchCase{
                                 "NonAsciiInOtherCaseDoesNotMatch", "CAFÉ", {}, {}, {"done"}},
                             SearchCase{"PathOnlyMatchSortsAfterTextMatches",
                                        "jazz",
                                        {"Jazz Night:1", "Apple:2"},
                                        {"Night Tunes{Jazz Night}"},
                                        {"Apple", "Jazz Night", "Night Tunes/Jazz Night", "done"}},
                             SearchCase{"EmptyKeywordClearsAndStartsNothing", "", {}, {}, {}}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(VynSongSearcherCasesTest, SongsOfOneTitleAndAlbumsOfOneNameEachHaveTheirResult) {
  Watchdog watchdog(30s);
  ASSERT_TRUE(SearchAndWait("hello"));
  ASSERT_EQ(Searcher.GetSongResultCount(), 2);
  ASSERT_EQ(Searcher.GetCatalogCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TVynSongItem *song = Manager.GetSongs()->FindById(i + 1);
    EXPECT_EQ(Searcher.GetSongResult(i)->Song, song);
    EXPECT_EQ(Group(i)->Album(), song->GetAlbumItem());
    EXPECT_EQ(Searcher.ResultSongs(Group(i)), std::vector<TVynSongItem *>{song});
  }
  EXPECT_EQ(Searcher.NowData().FoundCount, 2);
  EXPECT_EQ(FoundResults.size(), 4u); // once per result added
  EXPECT_EQ(Searcher.LastResult.Song, Manager.GetSongs()->FindById(2));
  // The lookups by name answer the first result of the name.
  EXPECT_EQ(VynFindResultByTitle(Group(0)->Songs(), "hello world"), 0);
  EXPECT_EQ(Searcher.AlbumResults()->FindByAlbumName("shared album"), Searcher.GetCatalogItem(0));
}

// ---- the worker ----

class VynSongSearcherRunTest : public VynSongSearcherTest {
protected:
  void AddNumberedSongs(int count) {
    for (int i = 1; i <= count; ++i)
      AddSongAt(i, QStringLiteral("Song %1").arg(i, 5, 10, QChar('0')),
                QStringLiteral("/music/%1.mp3").arg(i));
  }
};

TEST_F(VynSongSearcherRunTest, StopEndsTheRunAfterItsDoneEventAndAddsNothingLater) {
  Watchdog watchdog(60s);
  OneSongPerCall clock;
  AddNumberedSongs(3000);
  Searcher.Search("song");
  ASSERT_TRUE(SpinUntil([&] { return !FoundResults.empty(); }, 20000));
  Searcher.Stop();
  EXPECT_EQ(Done, 1);
  EXPECT_EQ(Found.last(), "done");
  EXPECT_FALSE(Searcher.Busy);
  EXPECT_EQ(Searcher.Thread(), nullptr);
  const int kept = Searcher.GetSongResultCount();
  EXPECT_LT(kept, 3000);
  SpinUntil([] { return false; }, 100);
  EXPECT_EQ(Searcher.GetSongResultCount(), kept);
  EXPECT_EQ(Done, 1);
}

TEST_F(VynSongSearcherRunTest, NewSearchStopsTheRunningOneBeforeItStarts) {
  Watchdog watchdog(60s);
  OneSongPerCall clock;
  // One song per synchronised call: the first run is far from its end when the second
  // search starts, and the second takes one call per song (the watchdog bounds the wait).
  AddNumberedSongs(300);
  Searcher.Search("song");
  ASSERT_TRUE(SpinUntil([&] { return !FoundResults.empty(); }, 55000));
  Found.clear();
  Searcher.Search("Song 00299");
  ASSERT_TRUE(SpinUntil([&] { return Done == 2; }, 55000));
  EXPECT_EQ(Found, QStringList({"done", "Song 00299", "done"}));
  EXPECT_EQ(Flat(), QStringList{"Song 00299:1"});
}

TEST_F(VynSongSearcherRunTest, SongsDeletedDuringARunAreSkipped) {
  Watchdog watchdog(30s);
  OneSongPerCall clock;
  const qint32 disc = AddAlbum("Disc", 0);
  for (int i = 1; i <= 5; ++i)
    AddSongAt(i, QStringLiteral("Track %1").arg(i), QStringLiteral("/music/t%1.mp3").arg(i), 0,
              disc);
  // The window deletes songs between two synchronised calls: here the deletion is queued
  // when the second song is found, and runs before the next call.
  bool queued = false;
  auto found = Searcher.OnFound;
  Searcher.OnFound = [&](TVynSongSearcher *sender, const TVynSongResult &result,
                         TVynSongSearcherAlbumItem *group) {
    found(sender, result, group);
    if (!queued && result.Song->Title == "Track 2") {
      queued = true;
      QMetaObject::invokeMethod(
          qApp,
          [this] {
            TVynAllSongLinks &songs = *Manager.GetSongs();
            songs.Delete(songs.IndexOf(songs.FindById(5)));
            songs.Delete(songs.IndexOf(songs.FindById(2)));
          },
          Qt::QueuedConnection);
    }
  };
  ASSERT_TRUE(SearchAndWait("track"));
  // Song 3 moved to the index already tested; the last two indexes hold no song any more.
  // The results of song 2 went when the next result took their place.
  EXPECT_EQ(Flat(), QStringList({"Track 1:1", "Track 4:1"}));
  EXPECT_EQ(Albums(), QStringList{"Disc{Track 1,Track 4}"});
  EXPECT_EQ(Searcher.NowData().FoundCount, 3);
  EXPECT_FALSE(Found.contains("Track 5"));
}

TEST_F(VynSongSearcherRunTest, ResultsFollowSongsRemovedOrRenamedWhileShown) {
  Watchdog watchdog(30s);
  const qint32 disc = AddAlbum("Disc", 0), single = AddAlbum("Single", 0);
  for (int i = 1; i <= 3; ++i)
    AddSongAt(i, QStringLiteral("Track %1").arg(i), QStringLiteral("/music/t%1.mp3").arg(i), 0,
              disc);
  AddSongAt(4, "Track 4", "/music/t4.mp3", 0, single);
  ASSERT_TRUE(SearchAndWait("track"));
  ASSERT_EQ(Albums(), QStringList({"Disc{Track 1,Track 2,Track 3}", "Single{Track 4}"}));
  // The results hold the songs by plain pointer: a song freed while shown must never be
  // read through it (the sanitizer build reports any such read).
  TVynAllSongLinks &songs = *Manager.GetSongs();
  songs.FindById(2)->Title = "Renamed";
  songs.Delete(songs.IndexOf(songs.FindById(3)));
  songs.Delete(songs.IndexOf(songs.FindById(4)));
  EXPECT_EQ(Flat(), QStringList({"Track 1:1", "Renamed:1"}));
  EXPECT_EQ(Albums(), QStringList{"Disc{Track 1,Renamed}"});
  EXPECT_EQ(Searcher.ResultSongs(nullptr),
            std::vector<TVynSongItem *>({songs.FindById(1), songs.FindById(2)}));
  EXPECT_EQ(VynFindResultByTitle(Group(0)->Songs(), "renamed"), 1);
}

// A search's results are plain values and hold no song: clearing them lets go of every
// song at once. The album results, which hold their albums, go a few at a time so that
// clearing many never stalls the window.
TEST_F(VynSongSearcherRunTest, ClearResultsEmptiesAtOnceAndLetsGoOfTheSongsInSteps) {
  Watchdog watchdog(30s);
  std::vector<qint32> songIds, albumIds;
  for (int i = 1; i <= 3; ++i) {
    albumIds.push_back(AddAlbum(QStringLiteral("Album %1").arg(i), 0));
    songIds.push_back(AddSongAt(i, QStringLiteral("Song %1").arg(i),
                                QStringLiteral("/music/%1.mp3").arg(i), 0, albumIds.back())
                          ->SongId);
  }
  auto held = [](auto *group, const std::vector<qint32> &ids) {
    int refs = 0;
    for (qint32 id : ids)
      refs += group->FindById(id)->BackRefs().Count();
    return refs;
  };
  const auto heldSongs = [&] { return held(Manager.GetSongs(), songIds); };
  const auto heldAlbums = [&] { return held(Manager.GetAlbums(), albumIds); };
  // The library's own references.
  const int songRefs = heldSongs(), albumRefs = heldAlbums();
  ASSERT_TRUE(SearchAndWait("song"));
  ASSERT_EQ(Searcher.GetSongResultCount(), 3);
  ASSERT_EQ(heldAlbums(), albumRefs + 3);
  EXPECT_EQ(heldSongs(), songRefs);
  OneSongPerCall clock; // one album result freed per step
  Searcher.ClearResults();
  EXPECT_EQ(Searcher.GetSongResultCount(), 0);
  EXPECT_EQ(Searcher.GetCatalogCount(), 0);
  EXPECT_EQ(heldAlbums(), albumRefs + 2);
  EXPECT_TRUE(SpinUntil([&] { return heldAlbums() == albumRefs; }, 20000));
  EXPECT_EQ(heldSongs(), songRefs);
}

TEST_F(VynSongSearcherRunTest, WithoutALibraryTheRunEndsWithoutResultsOrDoneEvent) {
  Watchdog watchdog(30s);
  TraceRecorder trace;
  AddNumberedSongs(3);
  Searcher.SetMediaManager(nullptr);
  Searcher.Search("song");
  ASSERT_TRUE(SpinUntil([&] { return Searcher.Thread()->Finished(); }, 20000));
  SpinUntil([] { return false; }, 50);
  EXPECT_FALSE(Searcher.Busy);
  EXPECT_EQ(Searcher.GetSongResultCount(), 0);
  EXPECT_TRUE(Found.isEmpty());
  EXPECT_TRUE(trace.Saw("Media Manager class data pointer is invalid!"));
}

} // namespace

// The finder answers as QStringView::indexOf at every place and start: keywords of one to
// twelve characters (shorter and longer than the eight places the finder tests at once)
// put at each place of texts up to forty long, beside near misses (first and last
// character right, a middle one wrong), with characters beyond ASCII and beyond 0x8000.
TEST(VynKeywordFinderTest, FindsAsIndexOfAtEveryPlaceAndStart) {
  const QString alphabet = QStringLiteral(u"AB1 \u6B4C\uFFFF");
  const auto fill = [&alphabet](qsizetype length, int seed) {
    QString text;
    for (qsizetype i = 0; i < length; ++i)
      text += alphabet.at((seed * 7 + i * (seed % 5 + 1) + i / 3) % alphabet.size());
    return text;
  };
  for (qsizetype keyLength = 0; keyLength <= 12; ++keyLength) {
    const QString keyword = fill(keyLength, int(keyLength) + 3);
    const TVynKeywordFinder finder(keyword);
    QString nearMiss = keyword;
    if (keyLength >= 3)
      nearMiss[keyLength / 2] = QChar(u'Z');
    for (qsizetype length = 0; length <= 40; ++length)
      for (qsizetype at = -1; at + keyLength <= length; ++at) {
        QString text = fill(length, int(length + at));
        if (at >= 0) {
          text.replace(at, keyLength, keyword);
          if (keyLength >= 3 && at + 2 * keyLength <= length)
            text.replace(at + keyLength, keyLength, nearMiss);
        }
        for (qsizetype from = -1; from <= length + 1; ++from) {
          const qsizetype expected =
              from < 0 || from > length ? -1 : QStringView(text).indexOf(keyword, from);
          ASSERT_EQ(finder.IndexIn(text, from), expected)
              << "keyword " << keyword.toStdString() << " text " << text.toStdString()
              << " from " << from;
        }
      }
  }
}
