// The play queue's playing side over the recording fake kernel: moves with repeat, shuffle
// and the removal of played online entries, starting local and online entries, the
// real-format rename, stop, pause and the kernel's events.
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "library/LibraryTestSupport.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynSongItem.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "playback/PlaylistTestSupport.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "support/EventLoop.h"
#include "support/FakePlayKernel.h"
#include "support/FixedClock.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <set>

using ZydTest::AddLocal;
using ZydTest::AddOnline;
using namespace std::chrono_literals;

namespace {

class VynSimplePlaylistPlayTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ZydTest::StartPlaybackClasses(); }

  VynSimplePlaylistPlayTest() {
    Queue.PlayCore()->Connect(); // events reach the queue from the start
    QObject::connect(&Queue, &TVynSimplePlaylistManager::PlayingChanged,
                     [this](int index, bool playing) {
                       Events << QStringLiteral("changed %1 %2").arg(index).arg(playing);
                     });
  }

  // A local entry whose file exists.
  TVynSimplePlaylistItem *Local(const QString &name) {
    EXPECT_TRUE(ZydTest::WriteAll(Songs.File(name), "song"));
    return AddLocal(Queue, Songs.File(name));
  }
  // The files the kernel was asked to open, in order.
  QStringList Opened() const {
    QStringList names;
    for (int i = 0; i + 1 < Kernel->Calls.size(); ++i)
      if (Kernel->Calls[i].startsWith("SetFileName ") && Kernel->Calls[i + 1] == "Open")
        names << Kernel->Calls[i].mid(12).section('/', -1);
    return names;
  }
  // Records what is posted to the queue's message target from now on.
  void RecordPosted() {
    Queue.PlaylistForm()->OnMessage = [this](Platform::Message &m) {
      Posted.append({m.Msg, m.WParam});
    };
  }
  QStringList Titles() const {
    QStringList titles;
    for (int i = 0; i < Queue.Items()->Count(); ++i)
      titles << Queue.Items()->GetItem(i)->Title;
    return titles;
  }

  std::shared_ptr<ZydTest::FakePlayKernel> Kernel = ZydTest::RegisterFakePlayKernel();
  ZydTest::TempDir Songs;
  ZydTest::CachesFolderService Service;
  TVynSimplePlaylistManager Queue;
  QStringList Events;
  QList<QPair<quint32, quintptr>> Posted;
};

TEST_F(VynSimplePlaylistPlayTest, MovesFollowRepeatAndRemovePlayedOnlineEntries) {
  // Entries: "l" a local file, "o" an online song with a link (its title is "o<n>").
  const struct {
    const char *name;
    // One character per entry. Entry i is always named "<i>.mp3" for both kinds, and that name
    // becomes its title.
    const char *entries;
    // The index set before the move. -1 means no current entry.
    int start;
    // True calls PlayNext and false calls PlayPrevious.
    bool next;
    // Copied into the fake kernel's Repeated flag, which decides whether a move past either end
    // wraps around.
    bool repeat;
    // Copied into the queue's TryPlayAutoDeleted flag. The cases with it on expect the online
    // entry at the start index to be gone after the move.
    bool autoDelete;
    int playingIndex;   // after the move
    const char *opened; // what the kernel opened, "" for nothing
    const char *events;
    const char *left; // the titles left, "" when all stay
  } cases[] = {
      {"next", "lll", 0, true, false, false, 1, "1.mp3", "changed 1 1|changed 1 1", ""},
      {"next on the last", "lll", 2, true, false, false, 2, "", "", ""},
      {"next on the last with repeat", "lll", 2, true, true, false, 0, "0.mp3",
       "changed 0 1|changed 0 1", ""},
      {"next with none and repeat", "lll", -1, true, true, false, 0, "0.mp3",
       "changed 0 1|changed 0 1", ""},
      {"next with none", "lll", -1, true, false, false, -1, "", "", ""},
      {"previous", "lll", 2, false, false, false, 1, "1.mp3", "changed 1 1|changed 1 1", ""},
      {"previous on the first", "lll", 0, false, false, false, 0, "", "", ""},
      {"previous on the first with repeat", "lll", 0, false, true, false, 2, "2.mp3",
       "changed 2 1|changed 2 1", ""},
      {"previous with none and repeat", "lll", -1, false, true, false, 2, "2.mp3",
       "changed 2 1|changed 2 1", ""},
      {"previous in an empty queue with repeat", "", 0, false, true, false, 0, "", "", ""},
      {"next from a played online entry", "lol", 1, true, false, true, 1, "2.mp3",
       "changed 2 1|changed 2 1", "0.mp3|2.mp3"},
      {"previous from a played online entry", "lol", 1, false, false, true, 0, "0.mp3",
       "changed 0 1|changed 0 1", "0.mp3|2.mp3"},
      {"next on a played online last entry", "llo", 2, true, false, true, 2, "", "", "0.mp3|1.mp3"},
      {"online entries stay without auto delete", "lol", 1, true, false, false, 2, "2.mp3",
       "changed 2 1|changed 2 1", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the entries are reset between cases. The fake kernel and the Songs folder carry over,
    // and Local simply rewrites the same files.
    Queue.Items()->Clear();
    Queue.TryPlayAutoDeleted = c.autoDelete;
    Kernel->Repeated = c.repeat;
    for (int i = 0; c.entries[i]; ++i) {
      const QString name = QStringLiteral("%1.mp3").arg(i);
      if (c.entries[i] == 'l')
        Local(name);
      else
        AddOnline(Queue, name, {{"http://h/" + name}});
    }
    // The log and the events are cleared after this setup, so only what the move itself did is
    // compared.
    Queue.SetPlayingIndex(c.start);
    Kernel->Calls.clear();
    Events.clear();
    c.next ? Queue.PlayNext() : Queue.PlayPrevious();
    EXPECT_EQ(Queue.PlayingIndex(), c.playingIndex);
    EXPECT_EQ(Opened().join('|'), c.opened);
    // The queue must report playing exactly when the kernel opened a file. The "" rows expect it
    // to stay idle.
    EXPECT_EQ(Queue.Playing(), *c.opened != 0);
    EXPECT_EQ(Events.join('|'), c.events);
    // An empty "left" means no entry may have been removed, so the count must still equal the
    // number of entry characters.
    if (*c.left) {
      EXPECT_EQ(Titles().join('|'), c.left);
    } else {
      EXPECT_EQ(Queue.Items()->Count(), int(strlen(c.entries)));
    }
    if (Queue.Playing()) {
      // Whatever entry the move started must carry the Played state.
      EXPECT_EQ(Queue.PlayingItem()->PlayState, TVynSimplePlaylistItem::Played);
    }
    // Stops the kernel so that the next case starts with nothing playing.
    Queue.Stop();
  }
}

// With shuffle on, moves from either end must neither stop nor wrap. Over 40 moves every one of
// the 4 entries must be picked, and the picks must follow the seed.
TEST_F(VynSimplePlaylistPlayTest, ShufflePicksAnyEntryAlsoAtTheEnds) {
  for (int i = 0; i < 4; ++i)
    Local(QStringLiteral("%1.mp3").arg(i));
  Kernel->Shuffled = true;
  // A second queue with the same files and the same seed must choose the same index at every move.
  // That shows the seed alone decides the order.
  Queue.SetShuffleSeed(7);
  TVynSimplePlaylistManager other;
  // The files already exist, so AddLocal is used directly instead of Local.
  for (int i = 0; i < 4; ++i)
    AddLocal(other, Queue.Items()->GetItem(i)->FileName);
  other.SetShuffleSeed(7);
  std::set<int> picked;
  for (int move = 0; move < 40; ++move) {
    // From the first and the last entry, both ways.
    const int start = move % 2 ? 0 : 3;
    Queue.SetPlayingIndex(start);
    other.SetPlayingIndex(start);
    // Together with the start this covers four cases in a cycle: move 0 is next from 3, move 1
    // next from 0, move 2 previous from 3, move 3 previous from 0.
    move % 4 < 2 ? Queue.PlayNext() : Queue.PlayPrevious();
    move % 4 < 2 ? other.PlayNext() : other.PlayPrevious();
    ASSERT_TRUE(Queue.Playing());
    ASSERT_GE(Queue.PlayingIndex(), 0);
    ASSERT_LT(Queue.PlayingIndex(), 4);
    EXPECT_EQ(other.PlayingIndex(), Queue.PlayingIndex()); // the seed decides
    picked.insert(Queue.PlayingIndex());
  }
  // Every one of the 4 indices must have been chosen at least once over the 40 moves.
  EXPECT_EQ(picked.size(), 4u);
}

// Play(-1) falls back to entry 0. Play(1) while entry 0 plays must first stop and close the kernel
// and put entry 0 back to Idle.
TEST_F(VynSimplePlaylistPlayTest, PlayWithoutCurrentEntryPlaysTheFirst) {
  Local("0.mp3");
  Local("1.mp3");
  Queue.Play(-1);
  EXPECT_EQ(Queue.PlayingIndex(), 0);
  EXPECT_EQ(Opened(), QStringList{"0.mp3"});
  EXPECT_EQ(Events, QStringList{"changed 0 1"});
  // The compared calls start at the first "Close": close, set the full path, open, play. Any calls
  // before that are not compared.
  EXPECT_EQ(Kernel->Calls.mid(Kernel->Calls.indexOf("Close")),
            (QStringList{"Close", "SetFileName " + Songs.File("0.mp3"), "Open", "Play"}));

  // Another entry: the playing one is stopped first.
  Kernel->Calls.clear();
  Queue.Play(1);
  // Only the first two calls are checked, and they must be Stop then Close, before the new file is
  // set.
  EXPECT_EQ(Kernel->Calls.mid(0, 2), (QStringList{"Stop", "Close"}));
  EXPECT_EQ(Queue.Items()->GetItem(0)->PlayState, TVynSimplePlaylistItem::Idle);
  EXPECT_EQ(Opened(), QStringList{"1.mp3"});

  // The empty queue's signal is forwarded through Queue's own signal, so the fixture's log records
  // it too.
  TVynSimplePlaylistManager empty;
  QObject::connect(&empty, &TVynSimplePlaylistManager::PlayingChanged, &Queue,
                   &TVynSimplePlaylistManager::PlayingChanged);
  Events.clear();
  empty.Play(-1);
  EXPECT_FALSE(empty.Playing());
  // With no entries, Play(-1) reports index -1 and not playing.
  EXPECT_EQ(Events, QStringList{"changed -1 0"});
}

// Stop does nothing when the index is out of range. Otherwise it stops and closes the kernel,
// keeps the index and returns the entry to Idle, but leaves the pause flag set.
TEST_F(VynSimplePlaylistPlayTest, StopPauseAndResume) {
  Local("0.mp3");
  // Index 3 with a single entry is out of range.
  Queue.SetPlayingIndex(3);
  Kernel->Calls.clear();
  Queue.Stop(); // out of range: nothing at all
  EXPECT_TRUE(Kernel->Calls.isEmpty());

  Queue.Play(0);
  ASSERT_TRUE(Queue.Playing());
  Queue.Pause();
  EXPECT_TRUE(Queue.Paused());
  Kernel->Calls.clear();
  Queue.Stop();
  EXPECT_EQ(Kernel->Calls, (QStringList{"Stop", "Close"}));
  EXPECT_FALSE(Queue.Playing());
  // Because the pause survives Stop, the Resume and Pause calls below still reach the kernel, in
  // that order.
  EXPECT_TRUE(Queue.Paused()); // only Resume ends a pause
  EXPECT_EQ(Queue.PlayingIndex(), 0);
  EXPECT_EQ(Queue.PlayingItem()->PlayState, TVynSimplePlaylistItem::Idle);
  Kernel->Calls.clear();
  Queue.Resume();
  EXPECT_FALSE(Queue.Paused());
  Queue.Pause();
  EXPECT_EQ(Kernel->Calls, (QStringList{"Resume", "Pause"}));
}

TEST_F(VynSimplePlaylistPlayTest, FormatPlayTimeUsesTheKernelsUnit) {
  // Without a kernel object, and with unit 0, values count milliseconds: 61000 is "01:01" and
  // 3723000 is 1 h 2 min 3 s, "01:02:03". With unit 1 a second is 18 counts, so 18 * 61 is
  // "01:01". Zero and negative values give "". The hour part appears only when it is nonzero.
  const struct {
    int unit; // -1: no kernel object
    qint64 value;
    const char *text;
  } cases[] = {
      {-1, 0, ""},
      {-1, -5, ""},
      {-1, 61000, "01:01"},
      {0, 3723000, "01:02:03"},
      {1, 18 * 61, "01:01"},
      {1, 18 * 3723, "01:02:03"},
      {1, 0, ""},
  };
  for (const auto &c : cases) {
    if (c.unit < 0) {
      // Dropping the object leaves the queue with no kernel object, so it uses its fallback unit.
      Kernel->KernelObject.reset();
    } else {
      auto object = std::make_shared<ZydTest::FakePlayKernelObject>();
      // The unit is set per case on a new object, so no earlier case can leak into this one.
      object->TimeFormat = quint8(c.unit);
      Kernel->KernelObject = object;
    }
    EXPECT_EQ(Queue.FormatPlayTime(c.value), c.text) << c.unit << " " << c.value;
  }
}

// An online entry is handled in one of three ways. With a link and no feeding kernel, its link is
// opened directly. When the kernel wants the song fed, a download message is posted and nothing is
// opened. With no link groups at all, a search is requested.
TEST_F(VynSimplePlaylistPlayTest, OnlineEntryPlaysItsLinkOrAsksForTheCache) {
  TVynSimplePlaylistItem *entry = AddOnline(Queue, "Blue", {{"http://h/blue.mp3"}});
  // The opened name is the last part of the link, and the entry moves to the Caching state.
  Queue.Play(0);
  EXPECT_EQ(Opened(), QStringList{"blue.mp3"});
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::Caching);

  // A kernel that wants the song fed: the queue's target is asked to cache it.
  auto object = std::make_shared<ZydTest::FakePlayKernelObject>();
  // With CacheUsed set, the queue must not open the link itself.
  object->CacheUsed = true;
  Kernel->KernelObject = object;
  RecordPosted();
  Kernel->Calls.clear();
  Queue.Play(0);
  // The message is posted, so the handler set by RecordPosted only sees it once the event loop
  // runs.
  QCoreApplication::processEvents();
  EXPECT_FALSE(Kernel->Calls.contains("Open"));
  // The posted wParam is the entry's Serial, not its index, so it still names the entry if the
  // queue reorders.
  EXPECT_EQ(Posted, (QList<QPair<quint32, quintptr>>{
                        {Queue.DownloadPlayItemMsgValue(), quintptr(entry->Serial())}}));
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::Caching);

  // Without groups the window is asked to search for it.
  TVynSimplePlaylistItem *bare = Queue.AddOnlineSong("Keyword Song", 1);
  QList<TVynSimplePlaylistItem *> searched;
  Queue.OnPlaySearchCache = [&](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *item) {
    searched << item;
  };
  // Play(1) hands the entry to OnPlaySearchCache and marks it SearchingLinks.
  Queue.Play(1);
  EXPECT_EQ(searched, QList<TVynSimplePlaylistItem *>{bare});
  EXPECT_EQ(bare->PlayState, TVynSimplePlaylistItem::SearchingLinks);
}

// A local entry whose file does not exist is turned into an online entry and searched for, and the
// kernel opens nothing.
TEST_F(VynSimplePlaylistPlayTest, MissingLocalFileTurnsOnlineAndIsSearched) {
  TVynSimplePlaylistItem *entry = AddLocal(Queue, Songs.File("gone.mp3"));
  QList<TVynSimplePlaylistItem *> searched;
  Queue.OnPlaySearchCache = [&](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *item) {
    searched << item;
  };
  Queue.Play(0);
  EXPECT_EQ(entry->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::SearchingLinks);
  EXPECT_EQ(searched, QList<TVynSimplePlaylistItem *>{entry});
  EXPECT_TRUE(Opened().isEmpty());
}

// Runs the queue with the media format module loaded, so that playing can check a file's content
// against its extension.
class RealFormatTest : public VynSimplePlaylistPlayTest {
protected:
  // This hides the base suite setup, so it calls that first to start the playback classes before
  // registering and connecting the formats.
  static void SetUpTestSuite() {
    VynSimplePlaylistPlayTest::SetUpTestSuite();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }
};

TEST_F(RealFormatTest, SongGetsTheExtensionOfItsContentBeforeItOpens) {
  // The test stops here if connecting the formats left VynMediaFormats unset.
  ASSERT_TRUE(VynMediaFormats);
  const QString named = Songs.File("song.wma");
  // The file is named .wma but holds MP3 content.
  ASSERT_TRUE(ZydTest::MakeMediaFile(named, ZydTest::MediaKind::Mp3));
  const QByteArray song = ZydTest::ReadAll(named);
  TVynSimplePlaylistItem *entry = AddLocal(Queue, named);
  Queue.Play(0);
  // The file has been renamed to the extension of its content before the kernel opens it, and its
  // bytes are unchanged.
  EXPECT_EQ(entry->FileName, Songs.File("song.mp3"));
  EXPECT_FALSE(QFile::exists(named));
  EXPECT_EQ(ZydTest::ReadAll(Songs.File("song.mp3")), song);
  EXPECT_EQ(Opened(), QStringList{"song.mp3"});

  // A file of the new name is there already: nothing moves, nothing is replaced.
  const QString second = Songs.File("other.wma");
  ASSERT_TRUE(ZydTest::MakeMediaFile(second, ZydTest::MediaKind::Mp3));
  // A different file already holds the name the rename would use.
  ASSERT_TRUE(ZydTest::WriteAll(Songs.File("other.mp3"), "someone else's"));
  TVynSimplePlaylistItem *kept = AddLocal(Queue, second);
  Queue.Play(1);
  // The rename is skipped, so the entry keeps its name, the other file is left as it was, and the
  // kernel opens the .wma name.
  EXPECT_EQ(kept->FileName, second);
  EXPECT_TRUE(QFile::exists(second));
  EXPECT_EQ(ZydTest::ReadAll(Songs.File("other.mp3")), "someone else's");
  EXPECT_EQ(Opened().last(), "other.wma");

  // A format the song types do not name is left as it is.
  const QString flac = Songs.File("flac.mp3");
  // FLAC content under an .mp3 name. The test expects the name to stay and that name to be opened.
  ASSERT_TRUE(ZydTest::MakeMediaFile(flac, ZydTest::MediaKind::Flac));
  TVynSimplePlaylistItem *unnamed = AddLocal(Queue, flac);
  Queue.Play(2);
  EXPECT_EQ(unnamed->FileName, flac);
  EXPECT_EQ(Opened().last(), "flac.mp3");
}

// A completed song emits PlayDone and then starts the next entry. A failed one moves on the same
// way but without PlayDone.
TEST_F(VynSimplePlaylistPlayTest, PlayCompleteAndFailureMoveOn) {
  Local("0.mp3");
  Local("1.mp3");
  Local("2.mp3");
  QObject::connect(&Queue, &TVynSimplePlaylistManager::PlayDone, [this]() { Events << "done"; });
  Queue.Play(0);
  Events.clear();
  Kernel->Fire(pcePlayComplete);
  EXPECT_EQ(Events, (QStringList{"done", "changed 1 1", "changed 1 1"}));
  EXPECT_EQ(Opened().last(), "1.mp3");
  Events.clear();
  Kernel->Fire(pcePlayFailed);
  EXPECT_EQ(Events, (QStringList{"changed 2 1", "changed 2 1"}));
  EXPECT_EQ(Opened().last(), "2.mp3");
}

TEST_F(VynSimplePlaylistPlayTest, AfterPlayCountsTheSongAndPostsTheCacheStart) {
  // The library is rooted in a subfolder of the temporary folder, given with a trailing slash.
  TVynMediaManager library{Songs.File("Librarys") + "/"};
  TVynSimplePlaylistItem *entry = Local("0.mp3");
  // The library file points at the entry's path, and the file and song are linked both ways before
  // the queue is given the library.
  TVynFileItem *file = ZydTest::AddFileItem(*library.GetFiles(), entry->FileName, 1);
  TVynSongItem *song = ZydTest::AddSong(library, {3, "Zero", file->FileId});
  file->SongId = song->SongId;
  song->PlayCount = 4;
  Queue.MediaManager = &library;
  RecordPosted();
  QObject::connect(&Queue, &TVynSimplePlaylistManager::AfterPlay,
                   [this]() { Events << "after play"; });
  // Fixes the current time, so that LastPlayedTime can be compared exactly.
  ZydTest::FixedClock clock(QDateTime(QDate(2026, 7, 1), QTime(21, 15)));

  // With nothing playing, the event must emit nothing.
  Kernel->Fire(pceAfterPlay); // nothing plays: nothing happens
  EXPECT_TRUE(Events.isEmpty());
  Queue.Play(0);
  Events.clear();
  Kernel->Fire(pceAfterPlay);
  // The play count goes from 4 to 5.
  EXPECT_EQ(song->PlayCount, 5);
  EXPECT_EQ(song->LastPlayedTime, QDateTime(QDate(2026, 7, 1), QTime(21, 15)));
  // AfterPlay is emitted before the PlayingChanged that follows it.
  EXPECT_EQ(Events, (QStringList{"after play", "changed 0 1"}));
  QCoreApplication::processEvents();
  // The cache start request is posted with wParam 0 and arrives only after processEvents.
  EXPECT_EQ(Posted, (QList<QPair<quint32, quintptr>>{{Queue.StartCachesMsgValue(), 0}}));
  // The library is a local that is destroyed when the test body ends, before the fixture's Queue.
  // Clearing the pointer first keeps Queue from holding a destroyed object.
  Queue.MediaManager = nullptr;
}

TEST_F(VynSimplePlaylistPlayTest, StreamMovedTakesAChangedDuration) {
  Local("0.mp3");
  int songChanged = 0, moved = 0;
  QObject::connect(&Queue, &TVynSimplePlaylistManager::SongChanged, [&]() { ++songChanged; });
  QObject::connect(&Queue, &TVynSimplePlaylistManager::StreamMoved, [&]() { ++moved; });
  // StreamMoved is forwarded even when nothing plays.
  Kernel->Fire(pceStreamMoved);
  EXPECT_EQ(moved, 1);
  Queue.Play(0);
  // 4294967296 + 183000. Keeping the low 32 bits leaves 183000 ms.
  Kernel->Duration = (qint64(1) << 32) + 183000; // the low 32 bits count
  Kernel->Fire(pceStreamMoved);
  // The second event carries the same duration, so SongChanged fires once while StreamMoved fires
  // for all three events.
  Kernel->Fire(pceStreamMoved);
  EXPECT_EQ(Queue.PlayingItem()->Duration, 183000);
  EXPECT_EQ(songChanged, 1);
  EXPECT_EQ(moved, 3);
}

// With no cached data, each stream event still gets an answer from the queue. After Shutdown no
// answer is given.
TEST_F(VynSimplePlaylistPlayTest, StreamEventsAnswerFromTheCache) {
  const struct {
    int event;
    QVariantList params;
    const char *answers;
  } cases[] = {
      {pceStreamFileOpen, {}, "SetStreamFileOpenResult -1"},
      {pceStreamFileLen, {}, "SetStreamFileLenResult 0"},
      {pceStreamFileQuery, {4096}, "SetStreamFileQueryResult 0|SetStreamFileQueryResult 0"},
      {pceStreamFileRead,
       {QVariant::fromValue(static_cast<void *>(nullptr)), 16},
       "SetStreamFileReadResult 0|SetStreamFileReadResult 0"},
      {pceStreamFileSeek, {100}, "SetStreamFileSeekResult 0|SetStreamFileSeekResult 0"},
  };
  for (const auto &c : cases) {
    Kernel->Calls.clear();
    Kernel->Fire(c.event, c.params);
    EXPECT_EQ(Kernel->Calls.join('|'), c.answers) << c.event;
  }
  // After the shutdown the kernel's stream events reach nothing.
  Queue.Shutdown();
  Kernel->Calls.clear();
  Kernel->Fire(pceStreamFileOpen);
  EXPECT_TRUE(Kernel->Calls.isEmpty());
}

// A cached video past 4 GiB (sparse files: the download resumes for its last 4 KiB) is
// sized, sought and read beyond 4 GiB through the kernel's stream events.
TEST_F(VynSimplePlaylistPlayTest, StreamEventsCarryASongPastFourGiB) {
  // Bounds the whole test, which includes a download from the local server.
  ZydTest::Watchdog watchdog(120s);
  // size is 5 GiB + 4096 = 5368713216 bytes, the length expected below. mark is 9 * 2^29 =
  // 4831838208, halfway between 4 and 5 GiB.
  constexpr qint64 size = (qint64(5) << 30) + 4096, mark = qint64(9) << 29; // 4.5 GiB
  const QByteArray marker("past four gigabytes"), tail(4096, 't');
  // Resizing makes the file the full size without writing it. Only the marker and, when asked, the
  // last 4096 bytes hold data.
  const auto sparse = [&](const QString &path, bool withTail) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size) && file.seek(mark) &&
           file.write(marker) == marker.size() &&
           (!withTail || (file.seek(size - tail.size()) && file.write(tail) == tail.size()));
  };
  ZydTest::TempDir served;
  // The served copy has the tail. The local .down copy below lacks it, so the tail can only come
  // from the server.
  ASSERT_TRUE(sparse(served.File("big.mkv"), true));
  ZydTest::HttpTestServer::Options options;
  options.Root = served.Path();
  ZydTest::HttpTestServer server(options);
  const QString song = Queue.DownloadCaches()->CacheFolder() + "big.mkv";
  ASSERT_TRUE(sparse(song + ".down", false));
  {
    TUltraMultiDownloadItem record; // everything but the last 4 KiB is there
    record.AddUrl(server.Url("/big.mkv"));
    record.SetTargetPath(song);
    record.SetTargetFileSize(size);
    // The resume record marks everything before the last 4096 bytes as downloaded, so starting the
    // cache fetches only the tail.
    record.DownSliceItems()->AddRange(0, size - tail.size(), size);
    ASSERT_TRUE(record.SaveResumeFile());
  }
  TUltraDownloadCacheItem *cache = Queue.DownloadCaches()->CacheItem();
  bool done = false;
  QObject::connect(cache, &TUltraDownloadCacheItem::DownloadDone, [&]() { done = true; });
  cache->Start(song);
  // Waits up to 60000 ms for DownloadDone. Without it, the reads below would see no tail.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return done; }, 60000));

  QByteArray read(tail.size(), '\0');
  const auto fire = [&](int event, QVariantList params) {
    Kernel->Calls.clear();
    Kernel->Fire(event, params);
    return Kernel->Calls.join('|');
  };
  const QVariant buffer = QVariant::fromValue(static_cast<void *>(read.data()));
  // The length answer carries the full 64-bit size, above 2^32.
  EXPECT_EQ(fire(pceStreamFileLen, {}), "SetStreamFileLenResult 5368713216");
  // A seek inside the file answers 0 and then -1. A seek past the end (size + 1) answers 0 and
  // then 0.
  EXPECT_EQ(fire(pceStreamFileSeek, {mark}),
            "SetStreamFileSeekResult 0|SetStreamFileSeekResult -1");
  // Reading 19 bytes, the marker's length, at 4.5 GiB returns 19 and the marker itself.
  EXPECT_EQ(fire(pceStreamFileRead, {buffer, int(marker.size())}),
            "SetStreamFileReadResult 0|SetStreamFileReadResult 19");
  EXPECT_EQ(read.left(marker.size()), marker);
  EXPECT_EQ(fire(pceStreamFileSeek, {size - tail.size()}),
            "SetStreamFileSeekResult 0|SetStreamFileSeekResult -1");
  // Reading at size - 4096 returns the 4096 bytes written only on the server side.
  EXPECT_EQ(fire(pceStreamFileRead, {buffer, int(tail.size())}),
            "SetStreamFileReadResult 0|SetStreamFileReadResult 4096");
  EXPECT_EQ(read, tail); // the bytes the resumed download fetched
  EXPECT_EQ(fire(pceStreamFileSeek, {size + 1}),
            "SetStreamFileSeekResult 0|SetStreamFileSeekResult 0");
  // Stops the cache item, which still belongs to the queue.
  cache->Stop();
}

// Shutdown always turns a cached local entry back into its online link and deletes the cached
// file. Played online entries are dropped only when TryPlayAutoDeleted is on.
TEST_F(VynSimplePlaylistPlayTest, ShutdownDropsPlayedOnlineEntriesAndRestoresCachedOnes) {
  // The cached file must sit in the queue's own cache folder for the entry to count as cached.
  const QString caches = UserDataPath + "Caches/";
  ASSERT_EQ(Queue.DownloadCaches()->CacheFolder(), caches);
  Local("0.mp3");
  AddOnline(Queue, "trial", {{"http://h/t.mp3"}});
  TVynSimplePlaylistItem *cached = AddOnline(Queue, "cached", {{"http://h/c.mp3"}});
  ASSERT_TRUE(ZydTest::WriteAll(caches + "c.mp3", "cached song"));
  // The online entry is made to look like one whose song was cached: it is local and points into
  // the cache folder.
  cached->Kind = TVynSimplePlaylistItem::LocalKind;
  cached->FileName = caches + "c.mp3";
  Queue.Play(0);

  Queue.Shutdown();
  EXPECT_FALSE(Queue.Playing());
  EXPECT_TRUE(Kernel->Calls.contains("CloseKernel"));
  EXPECT_EQ(Titles(), (QStringList{"0.mp3", "trial", "cached"})); // TryPlayAutoDeleted off
  // The entry's FileName is its link again.
  EXPECT_EQ(cached->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(cached->FileName, "http://h/c.mp3");
  // The cached copy is deleted, while the ordinary local file outside the cache folder stays.
  EXPECT_FALSE(QFile::exists(caches + "c.mp3"));
  EXPECT_TRUE(QFile::exists(Songs.File("0.mp3")));

  TVynSimplePlaylistManager other;
  AddLocal(other, Songs.File("0.mp3"));
  AddOnline(other, "trial", {{"http://h/t.mp3"}});
  // With the flag on, Shutdown removes the online entry and keeps the local one.
  other.TryPlayAutoDeleted = true;
  other.Shutdown();
  EXPECT_EQ(other.Items()->Count(), 1);
}

// With entry 0 playing, a stream close stops the shared cache only when that playing entry owns
// it.
TEST_F(VynSimplePlaylistPlayTest, StreamCloseStopsTheCacheOfThePlayingEntryOnly) {
  TUltraDownloadCacheItem *cache = Queue.DownloadCaches()->CacheItem();
  cache->Urls = {"http://127.0.0.1:9/song.mp3"}; // nothing listens there
  TVynSimplePlaylistItem *first = AddOnline(Queue, "first", {{"http://h/1.mp3"}});
  TVynSimplePlaylistItem *second = AddOnline(Queue, "second", {{"http://h/2.mp3"}});
  Queue.Play(0);
  // The second entry is tried first, then the playing first entry.
  for (TVynSimplePlaylistItem *owner : {second, first}) {
    SCOPED_TRACE(owner->Title.toStdString());
    // Both links are cleared each round, so only the owner holds the cache.
    first->CacheItem = second->CacheItem = nullptr;
    owner->CacheItem = cache;
    cache->Start();
    Kernel->Fire(pceStreamFileClose);
    QCoreApplication::processEvents(); // the start runs unless the close stopped it
    // When the second entry owns the cache it keeps running. When the playing entry owns it, the
    // close stops it.
    EXPECT_EQ(cache->Running(), owner == second);
    // Stopped so that the next round starts from a stopped cache.
    cache->Stop();
  }
}

} // namespace
