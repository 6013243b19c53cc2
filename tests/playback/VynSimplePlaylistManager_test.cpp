// The play queue's data side: the queue file in its current and older versions, the
// lookups, online entries added by keyword and library songs copied into entries.
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynSongItem.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/PlaylistTestSupport.h"
#include "playback/UltraDownloadCaches.h"
#include "support/FakePlayKernel.h"
#include "support/FixedClock.h"

#include <QFile>
#include <gtest/gtest.h>

using ZydTest::AddLocal;
using ZydTest::AddOnline;
using ZydTest::EmptyItemBlock;
using ZydTest::I32;
using ZydTest::I64;
using ZydTest::Str;

namespace {

class VynSimplePlaylistTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ZydTest::StartPlaybackClasses(); }

  ZydTest::TempDir Songs;
  ZydTest::CachesFolderService Service;
  TVynSimplePlaylistManager Queue;

  // A file on disk of that name in the test's folder.
  QString File(const QString &name, const QByteArray &bytes = "song") {
    const QString path = Songs.File(name);
    EXPECT_TRUE(ZydTest::WriteAll(path, bytes));
    return path;
  }
};

// The fields of an entry block up to the version's end, without its list block.
struct EntryFields {
  qint32 Version = 5;
  qint32 Kind = 0;
  QByteArray FileName{}, Title{}, Artist{}, Album{};
  qint64 FileSize = 0;
  qint32 Duration = 0, SongType = 0;
  QList<QByteArray> OldStrings{};
  QByteArray Groups{}; // the link groups block, from version 3
  qint32 SelectedGroup = -1;
  QByteArray Keyword{};

  QByteArray Bytes() const {
    QByteArray b = I32(Version) + I32(Kind) + Str(FileName) +
                   (Version >= 5 ? I64(FileSize) : I32(qint32(FileSize))) + Str(Title) +
                   Str(Artist) + Str(Album) + I32(Duration) + I32(SongType);
    if (Version >= 2) {
      b += I32(qint32(OldStrings.size()));
      for (const QByteArray &text : OldStrings)
        b += Str(text);
    }
    if (Version >= 3)
      b += Groups + I32(SelectedGroup);
    if (Version >= 4)
      b += Str(Keyword);
    return b;
  }
};

// A list block holding entry blocks (each already followed by its own list block).
QByteArray EntryList(const QList<QByteArray> &entries) {
  QByteArray b = I32(1) + I32(0) + I32(qint32(entries.size())) + I32(qint32(entries.size()));
  for (const QByteArray &entry : entries)
    b += Str("TVynSimplePlaylistItem") + entry;
  return b + I32(1) + I32(1);
}

QByteArray EmptyGroups() {
  TVynSongSearchSongLinksGroupItem groups;
  return ZydTest::SavedBytes(groups);
}

// A queue file: the manager's version 1, the playing index, the Items entry (version 5,
// empty) with the entries, then the manager's own empty list.
QByteArray QueueFile(qint32 playingIndex, const QList<QByteArray> &entries) {
  return I32(1) + I32(playingIndex) + EntryFields{.Version = 5, .Groups = EmptyGroups()}.Bytes() +
         EntryList(entries) + EmptyItemBlock();
}

TEST_F(VynSimplePlaylistTest, SavedQueueHasTheDocumentedLayout) {
  TVynSimplePlaylistItem *entry = AddLocal(Queue, "/m/a.mp3");
  entry->FileSize = 5'000'000'000;
  entry->Artist = "Ann";
  entry->Album = "First";
  entry->Duration = 183000;
  entry->SongType = 1;
  entry->Keyword = "key";
  entry->PlayState = TVynSimplePlaylistItem::Played; // not stored
  Queue.SetPlayingIndex(0);
  const QByteArray entryBytes = EntryFields{.Version = 5,
                                            .FileName = "/m/a.mp3",
                                            .Title = "a.mp3",
                                            .Artist = "Ann",
                                            .Album = "First",
                                            .FileSize = 5'000'000'000,
                                            .Duration = 183000,
                                            .SongType = 1,
                                            .Groups = EmptyGroups(),
                                            .Keyword = "key"}
                                    .Bytes() +
                                EmptyItemBlock(true, 1); // the first child's number
  EXPECT_EQ(ZydTest::SavedBytes(Queue).toHex().toStdString(),
            QueueFile(0, {entryBytes}).toHex().toStdString());
}

// A save made in steps while entries come and leave between them, and one entry changes
// before its step reaches it: the bytes taken at the end are those of a whole save of the
// queue as it is then, a step after a take begins again with the first entry, and a take
// with nothing made ahead is a whole save. The clock stands still, so each step makes the
// few entries made between two looks at it.
TEST_F(VynSimplePlaylistTest, ASaveMadeInStepsHoldsTheQueueAsItIsWhenTaken) {
  ZydTest::FixedClock clock(QDateTime::currentDateTimeUtc());
  for (int i = 0; i < 300; ++i)
    AddOnline(Queue, QString("Song %1").arg(i), {{QString("http://127.0.0.1:9/%1.mp3").arg(i)}});
  Queue.SetPlayingIndex(7);
  const auto whole = [this] { return ZydTest::SavedBytes(Queue); };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    int steps = 0;
    const auto step = [&] {
      ++steps;
      return Queue.MakeSaveAhead(UltraTickCount());
    };
    step();
    step();
    AddOnline(Queue, "Came last", {{"http://127.0.0.1:9/last.mp3"}});
    Queue.Items()->InsertNewItem(0)->Title = "Came first";
    Queue.Items()->Delete(150);
    Queue.Items()->GetItem(250)->Title = "Changed before its step";
    Queue.SetPlayingIndex(9);
    while (!step())
      ASSERT_LT(steps, 1000);
    EXPECT_GT(steps, 5) << "made in steps";
    EXPECT_EQ(Queue.TakeSaveBytes().Joined(), whole());
  }
  Queue.Items()->GetItem(3)->Artist = "Nobody made ahead";
  EXPECT_EQ(Queue.TakeSaveBytes().Joined(), whole());
}

TEST_F(VynSimplePlaylistTest, QueueFileRoundTripKeepsEntriesAndGroups) {
  TVynSimplePlaylistItem *local = AddLocal(Queue, "/m/a.mp3");
  local->FileSize = qint64(6) << 30; // above 4 GiB
  local->PlayState = TVynSimplePlaylistItem::Played;
  TVynSimplePlaylistItem *online =
      AddOnline(Queue, "Blue", {{"http://h/1.mp3", "http://h/2.mp3"}, {"http://h/3.wma"}});
  online->SelectedGroup = 1;
  online->Keyword = "blue song";
  online->PlayState = TVynSimplePlaylistItem::Caching;
  Queue.SetPlayingIndex(1);
  ASSERT_TRUE(Queue.SaveToFile(VynPlaylistFileName()));

  TVynSimplePlaylistManager loaded;
  ASSERT_TRUE(loaded.LoadFromFile(VynPlaylistFileName()));
  EXPECT_EQ(loaded.PlayingIndex(), 1);
  ASSERT_EQ(loaded.Items()->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TVynSimplePlaylistItem *before = Queue.Items()->GetItem(i);
    const TVynSimplePlaylistItem *after = loaded.Items()->GetItem(i);
    EXPECT_EQ(after->Manager, &loaded);
    EXPECT_EQ(after->Kind, before->Kind);
    EXPECT_EQ(after->FileName, before->FileName);
    EXPECT_EQ(after->FileSize, before->FileSize);
    EXPECT_EQ(after->Title, before->Title);
    EXPECT_EQ(after->SelectedGroup, before->SelectedGroup);
    EXPECT_EQ(after->Keyword, before->Keyword);
    EXPECT_EQ(after->PlayState, TVynSimplePlaylistItem::Idle);
    EXPECT_EQ(ZydTest::SavedBytes(*after->LinkGroups()),
              ZydTest::SavedBytes(*before->LinkGroups()));
  }
  EXPECT_EQ(
      loaded.Items()->GetItem(1)->LinkGroups()->GetItem(1)->LinkData()->SongUrls()->GetItem(0)->Url,
      "http://h/3.wma");
  // Nothing is lost on the way: the loaded queue writes the same bytes.
  EXPECT_EQ(ZydTest::SavedBytes(loaded), ZydTest::ReadAll(VynPlaylistFileName()));
}

TEST_F(VynSimplePlaylistTest, OlderAndUnknownEntryVersionsRead) {
  TVynSongSearchSongLinksGroupItem groups;
  groups.AddNewItem()->LinkData()->SearchKeyText = "old keyword";
  const QByteArray fourGroups = ZydTest::SavedBytes(groups);
  const QList<QByteArray> entries = {
      EntryFields{.Version = 2,
                  .FileName = "/m/two.mp3",
                  .Title = "Two",
                  .Artist = "Art",
                  .Album = "Alb",
                  .FileSize = 4096,
                  .Duration = 2000,
                  .SongType = 1,
                  .OldStrings = {"dropped", "too"}}
              .Bytes() +
          EmptyItemBlock(),
      I32(99) + EmptyItemBlock(), // only its list is read
      EntryFields{.Version = 4,
                  .Kind = 1,
                  .FileName = "http://h/4.mp3",
                  .Title = "Four",
                  .FileSize = 8192,
                  .Groups = fourGroups,
                  .SelectedGroup = 0,
                  .Keyword = "kw"}
              .Bytes() +
          EmptyItemBlock(),
  };
  ASSERT_TRUE(ZydTest::WriteAll(VynPlaylistFileName(), QueueFile(7, entries)));
  ASSERT_TRUE(Queue.LoadFromFile(VynPlaylistFileName()));
  EXPECT_EQ(Queue.PlayingIndex(), 7); // not checked against the count
  ASSERT_EQ(Queue.Items()->Count(), 3);

  const TVynSimplePlaylistItem *two = Queue.Items()->GetItem(0);
  EXPECT_EQ(two->FileName, "/m/two.mp3");
  EXPECT_EQ(two->FileSize, 4096);
  EXPECT_EQ(two->Title, "Two");
  EXPECT_EQ(two->Artist, "Art");
  EXPECT_EQ(two->Album, "Alb");
  EXPECT_EQ(two->Duration, 2000);
  EXPECT_EQ(two->SongType, 1);
  EXPECT_EQ(two->LinkGroups()->Count(), 0);
  EXPECT_EQ(two->SelectedGroup, -1);

  const TVynSimplePlaylistItem *unknown = Queue.Items()->GetItem(1);
  EXPECT_EQ(unknown->FileName, "");
  EXPECT_EQ(unknown->Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_EQ(unknown->SelectedGroup, -1);

  const TVynSimplePlaylistItem *four = Queue.Items()->GetItem(2);
  EXPECT_EQ(four->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(four->FileName, "http://h/4.mp3");
  EXPECT_EQ(four->FileSize, 8192);
  EXPECT_EQ(four->Keyword, "kw");
  EXPECT_EQ(four->SelectedGroup, 0);
  ASSERT_EQ(four->LinkGroups()->Count(), 1);
  EXPECT_EQ(four->LinkGroups()->GetItem(0)->LinkData()->SearchKeyText, "old keyword");
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Queue.Items()->GetItem(i)->Manager, &Queue);
}

TEST_F(VynSimplePlaylistTest, DamagedQueueFileIsKeptAside) {
  AddOnline(Queue, "Blue", {{"http://h/1.mp3"}});
  ASSERT_TRUE(Queue.SaveToFile(VynPlaylistFileName()));
  const QByteArray whole = ZydTest::ReadAll(VynPlaylistFileName());
  ASSERT_TRUE(ZydTest::WriteAll(VynPlaylistFileName(), whole.left(whole.size() - 9)));

  TVynSimplePlaylistManager loaded;
  EXPECT_FALSE(loaded.LoadFromFile(VynPlaylistFileName()));
  EXPECT_TRUE(loaded.LoadDamaged());
  EXPECT_FALSE(QFile::exists(VynPlaylistFileName()));
  EXPECT_EQ(ZydTest::ReadAll(VynPlaylistFileName() + ".damaged"), whole.left(whole.size() - 9));
  // A later save writes a new file and leaves the damaged copy alone.
  EXPECT_TRUE(loaded.SaveToFile(VynPlaylistFileName()));
  EXPECT_TRUE(QFile::exists(VynPlaylistFileName() + ".damaged"));
}

TEST_F(VynSimplePlaylistTest, AnOldStringListCountPastTheFileEndStopsTheLoad) {
  const QByteArray entry = EntryFields{.Version = 2, .FileName = "/m/a.mp3"}.Bytes();
  ASSERT_TRUE(ZydTest::WriteAll(VynPlaylistFileName(),
                                QueueFile(0, {entry.left(entry.size() - 4) + I32(0x7fffffff)})));
  EXPECT_FALSE(Queue.LoadFromFile(VynPlaylistFileName()));
}

TEST_F(VynSimplePlaylistTest, LookupsCompareFilesExactlyAndKeywordsWithoutCase) {
  AddLocal(Queue, "/m/A.mp3");
  AddLocal(Queue, "/m/a.mp3");
  TVynSimplePlaylistItem *untitled = AddLocal(Queue, "/m/b.mp3");
  untitled->Title.clear();
  AddOnline(Queue, "Grouped Title", {{"http://h/1.mp3"}}); // keyword "Grouped Title 0"
  Queue.Items()->AddNewItem()->Title = "Plain Title";

  EXPECT_EQ(Queue.IndexOfFileName("/m/a.mp3"), 1);
  EXPECT_EQ(Queue.IndexOfFileName("/m/A.mp3"), 0);
  EXPECT_EQ(Queue.IndexOfFileName("/m/c.mp3"), -1);
  EXPECT_EQ(Queue.IndexOfKeyword("plain TITLE"), 4);
  EXPECT_EQ(Queue.IndexOfKeyword("grouped title"), -1); // the group's keyword counts
  EXPECT_EQ(Queue.IndexOfKeyword("GROUPED title 0"), 3);
  EXPECT_EQ(Queue.IndexOfKeyword(""), -1);
  EXPECT_EQ(Queue.IndexOfSearchCacheItem(nullptr), -1);
  EXPECT_EQ(Queue.IndexOfDownloadCacheItem(nullptr), 0); // no entry has a cache download
}

TEST_F(VynSimplePlaylistTest, AddOnlineSongPlacesTheEntry) {
  const struct {
    const char *name;
    bool playing;
    bool fifthExists;
    int index;
    int expected;
  } cases[] = {
      {"before the next existing file", true, true, -1, 4},
      {"at the end when none exists", true, false, -1, 5},
      {"first when not playing", false, true, -1, 0},
      {"at a given index", true, true, 1, 1},
      {"index past the end", false, true, 9, 0},
  };
  auto kernel = ZydTest::RegisterFakePlayKernel();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TVynSimplePlaylistManager queue;
    for (int i = 0; i < 3; ++i)
      AddLocal(queue, File(QStringLiteral("%1.mp3").arg(i)));
    AddOnline(queue, "Online", {{"http://h/o.mp3"}});
    AddLocal(queue, c.fifthExists ? File("4.mp3") : Songs.File("missing.mp3"));
    if (c.playing)
      queue.Play(2);
    ASSERT_EQ(queue.Playing(), c.playing);
    TVynSimplePlaylistItem *added = queue.AddOnlineSong("New Song", c.index);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(queue.Items()->GetItem(c.expected), added);
    EXPECT_EQ(added->Kind, TVynSimplePlaylistItem::OnlineKind);
    EXPECT_EQ(added->Title, "New Song");
    EXPECT_EQ(added->PlayState, TVynSimplePlaylistItem::SearchingLinks);
    EXPECT_EQ(added->Manager, &queue);
  }
  EXPECT_EQ(Queue.AddOnlineSong("", -1), nullptr);
  EXPECT_EQ(Queue.Items()->Count(), 0);
  TVynSimplePlaylistItem *only = Queue.AddOnlineSong("Only", 3);
  EXPECT_EQ(Queue.Items()->GetItem(0), only); // an empty queue appends
}

TEST_F(VynSimplePlaylistTest, LibrarySongDataGoesToEveryEntryOfItsFile) {
  TVynMediaManager library{Songs.File("Librarys") + "/"};
  const QString path = File("song.mp3", QByteArray(1000, 'x'));
  TVynFileItem *file = ZydTest::AddFileItem(*library.GetFiles(), path, 1);
  file->FileSize = 1000;
  file->SongId = 7;
  std::unique_ptr<TVynArtistItem> artist = library.NewArtistItem(0);
  artist->SetArtistName("Ann");
  const qint32 artistId = artist->ArtistId;
  library.GetArtists()->AddArtist(artist);
  std::unique_ptr<TVynAlbumItem> album = library.GetAlbums()->NewAlbumItem(0);
  album->SetAlbumName("First");
  const qint32 albumId = album->AlbumId;
  library.GetAlbums()->AddAlbum(album);
  TVynSongItem *song = ZydTest::AddSong(library, {7, "Title", file->FileId, artistId, mafWMA});
  song->SetAlbumId(albumId);
  song->SongLength = 61000;

  AddLocal(Queue, path);
  AddLocal(Queue, path.toUpper()); // another file on a case-sensitive disk
  AddLocal(Queue, path);
  Queue.UpdateFromLibrarySong(nullptr);
  Queue.UpdateFromLibrarySong(song);
  for (int i : {0, 2}) {
    const TVynSimplePlaylistItem *entry = Queue.Items()->GetItem(i);
    EXPECT_EQ(entry->Title, "Title");
    EXPECT_EQ(entry->Artist, "Ann");
    EXPECT_EQ(entry->Album, "First");
    EXPECT_EQ(entry->Duration, 61000);
    EXPECT_EQ(entry->SongType, mafWMA);
    EXPECT_EQ(entry->FileSize, 1000);
  }
  EXPECT_EQ(Queue.Items()->GetItem(1)->Artist, "");

  // The entry finds its song once a library is set, and counts its plays.
  ZydTest::FixedClock clock(QDateTime(QDate(2026, 5, 4), QTime(10, 30)));
  TVynSimplePlaylistItem *entry = Queue.Items()->GetItem(0);
  entry->CountPlay();
  EXPECT_EQ(song->PlayCount, 0);
  Queue.MediaManager = &library;
  entry->CountPlay();
  EXPECT_EQ(entry->LibrarySong(), song);
  EXPECT_EQ(song->PlayCount, 1);
  EXPECT_EQ(song->LastPlayedTime, UltraNow());
  EXPECT_EQ(Queue.Items()->GetItem(1)->GetLibrarySong(), nullptr);

  // The library deletes the song, and later resets: each time the entry lets go of its
  // song, and a play counted afterwards writes to no freed song (the sanitizer watches).
  const QString other = File("other.mp3", QByteArray(10, 'y'));
  TVynFileItem *otherFile = ZydTest::AddFileItem(*library.GetFiles(), other, 2);
  otherFile->SongId = 9;
  TVynSongItem *otherSong =
      ZydTest::AddSong(library, {9, "Other", otherFile->FileId, artistId, mafMP3});
  TVynSimplePlaylistItem *otherEntry = AddLocal(Queue, other);
  ASSERT_EQ(otherEntry->GetLibrarySong(), otherSong);
  Queue.MediaManager = nullptr; // no new look-up: only the entries' own holds count
  TVynAllSongLinks &songs = *library.GetSongs();
  songs.Delete(songs.IndexOf(song));
  EXPECT_EQ(entry->LibrarySong(), nullptr);
  EXPECT_EQ(otherEntry->LibrarySong(), otherSong);
  entry->CountPlay();
  library.ClearAll();
  EXPECT_EQ(otherEntry->LibrarySong(), nullptr);
  otherEntry->CountPlay();
}

// The queue holds the background search, the library, and each entry's search and download
// without owning them. Whichever goes first, the links to it read empty and nothing reaches
// freed memory (AddressSanitizer), nor does anything of the others reach a freed queue.
TEST(VynSimplePlaylistLinks, EachOrderOfDestructionLeavesNoDanglingLink) {
  ZydTest::StartPlaybackClasses();
  auto kernel = ZydTest::RegisterFakePlayKernel();
  enum { SearchGoes, LibraryGoes, DownloadGoes, QueueGoes };
  for (const int first : {SearchGoes, LibraryGoes, DownloadGoes, QueueGoes}) {
    SCOPED_TRACE(first);
    ZydTest::TempDir dir;
    ZydTest::CachesFolderService service;
    auto search = std::make_unique<TVynSongSearchCaches>();
    auto library = std::make_unique<TVynMediaManager>(dir.File("Librarys") + "/");
    auto otherCaches = std::make_unique<TUltraDownloadCaches>(); // a download not the queue's
    auto queue = std::make_unique<TVynSimplePlaylistManager>();
    ASSERT_TRUE(ZydTest::WriteAll(dir.File("a.mp3"), "song"));
    TVynFileItem *file = ZydTest::AddFileItem(*library->GetFiles(), dir.File("a.mp3"), 1);
    TVynSongItem *song = ZydTest::AddSong(*library, {3, "A", file->FileId});
    file->SongId = song->SongId;

    queue->SearchCaches = search.get();
    queue->MediaManager = library.get();
    TVynSimplePlaylistItem *local = AddLocal(*queue, dir.File("a.mp3"));
    TVynSimplePlaylistItem *searching = queue->AddOnlineSong("words", -1);
    queue->BeginLinkSearch(searching);
    ASSERT_EQ(local->GetLibrarySong(), song);
    local->CacheItem = otherCaches->CacheItem();
    queue->SetPlayingIndex(queue->Items()->IndexOf(local));

    switch (first) {
    case SearchGoes:
      search.reset();
      EXPECT_EQ(queue->SearchCaches, nullptr);
      EXPECT_EQ(searching->SearchCacheItem, nullptr);
      EXPECT_FALSE(queue->ApplySearchResult(searching));
      queue->SearchNextOrCache();
      queue->ReleaseCaches(searching);
      break;
    case LibraryGoes:
      library.reset();
      EXPECT_EQ(queue->MediaManager, nullptr);
      EXPECT_EQ(local->LibrarySong(), nullptr);
      EXPECT_EQ(local->GetLibrarySong(), nullptr); // no look into the freed library
      local->CountPlay();
      break;
    case DownloadGoes:
      otherCaches.reset();
      EXPECT_EQ(local->CacheItem, nullptr);
      queue->Stop(); // would stop the playing entry's download
      break;
    case QueueGoes: {
      TVynSongSearchCacheItem *item = search->SearchItem();
      queue.reset();
      item->SetValidCount(2); // its relay to the queue is gone
      EXPECT_EQ(song->PlayCount, 0);
      break;
    }
    }
    queue.reset(); // then the rest
    otherCaches.reset();
    library.reset();
    search.reset();
  }
}

} // namespace
