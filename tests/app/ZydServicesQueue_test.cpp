// The services' play queue without a window: its file and the playing index in the
// settings file, the rules of loading it, and its events reaching every listener.
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "library/VynShellIntf.h"
#include "online/UserEngine.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/PlaylistTestSupport.h"
#include "support/EventLoop.h"
#include "support/FakePlayKernel.h"
#include "support/FileSizeLimit.h"
#include "support/FixedClock.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The shell's settings: the media set through the global resource (with the caches
// folder), the local set through the library shell.
class SettingsShell : public ZydTest::CachesFolderService, public IVynLibraryShell {
public:
  SettingsShell() { SetVynLibraryShell(this); }
  ~SettingsShell() override { SetVynLibraryShell(nullptr); }
  TVynMediaSettings *MediaSettings() const override { return &media_; }
  TVynLocalSettings &LocalSettings() override { return local_; }
  IVynPlayCenterWindow &PlayCenter() override { std::abort(); }
  std::unique_ptr<IVynMediaFunctionEx> CreateMediaFunctionEx() override { return nullptr; }

private:
  mutable TVynMediaSettings media_;
  TVynLocalSettings local_;
};

class ZydServicesQueue : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ZydTest::StartPlaybackClasses(); }
  void SetUp() override {
    QFile::remove(VynPlaylistFileName());
    QFile::remove(SettingsFile());
  }
  static QString SettingsFile() { return UserDataPath + SettingsIniName; }

  QString File(const QString &name) {
    const QString path = Songs.File(name);
    EXPECT_TRUE(ZydTest::WriteAll(path, "song"));
    return path;
  }
  // Three entries: a local file, an online entry whose file exists, one whose file is gone.
  void FillQueue(TVynSimplePlaylistManager &queue) {
    ZydTest::AddLocal(queue, File("a.mp3"));
    ZydTest::AddOnline(queue, "Here", {{"http://127.0.0.1:9/here.mp3"}})->FileName = File("here.mp3");
    ZydTest::AddOnline(queue, "Gone", {{"http://127.0.0.1:9/gone.mp3"}});
  }

  ZydTest::TempDir Songs;
  SettingsShell Shell;
};

TEST_F(ZydServicesQueue, SaveWritesTheQueueFileAndThePlayingIndex) {
  TZydServices services;
  FillQueue(services.Queue());
  services.Queue().SetPlayingIndex(2);
  services.SaveQueue();
  EXPECT_EQ(TUltraIniFile(SettingsFile()).ReadInteger("Playlist", "PlayingIndex", -5), 2);

  // The file holds the bytes the queue itself writes.
  ZydTest::TempDir other;
  TVynSimplePlaylistManager same;
  FillQueue(same);
  same.Items()->GetItem(0)->FileName = services.Queue().Items()->GetItem(0)->FileName;
  same.SetPlayingIndex(2);
  same.SaveToFile(other.File("Playlist.dat"));
  EXPECT_EQ(ZydTest::ReadAll(VynPlaylistFileName()), ZydTest::ReadAll(other.File("Playlist.dat")));
}

TEST_F(ZydServicesQueue, LoadKeepsOrDropsTheStoredStateByTheSettings) {
  struct Case {
    const char *name;
    int stored;       // the playing index in the file
    bool lastSaved;   // "LastPlayPosSaved"
    int last;         // "LastPlayIndex"
    bool cleared;     // "AfterStartupDownloadCachesCleared"
    int playing;      // the playing index after the load
    int goneGroups;   // the link groups of the entry whose file is gone
  };
  const Case cases[] = {
      {"the file's index", 1, false, 0, false, 1, 1},
      {"the last played index", 1, true, 0, false, 0, 1},
      {"a last index past the end", 1, true, 3, false, 1, 1},
      {"a stored index past the end", 5, false, 0, false, -1, 1},
      {"links of gone files cleared", -1, false, 0, true, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    {
      TZydServices saving;
      FillQueue(saving.Queue());
      saving.Queue().SetPlayingIndex(c.stored);
      saving.SaveQueue();
    }
    Shell.LocalSettings().PlaySet->LastPlayPosSaved = c.lastSaved;
    Shell.LocalSettings().PlaySet->LastPlayIndex = c.last;
    Shell.MediaSettings()->DirectPlaySet->AfterStartupDownloadCachesCleared = c.cleared;
    TZydServices services;
    int loaded = 0;
    QObject::connect(&services, &TZydServices::QueueLoaded, [&] { ++loaded; });
    services.LoadQueue();
    EXPECT_EQ(loaded, 1);
    const TVynSimplePlaylistItem &items = *services.Queue().Items();
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.GetItem(0)->Title, "a.mp3");
    EXPECT_EQ(services.Queue().PlayingIndex(), c.playing);
    EXPECT_EQ(items.GetItem(1)->LinkGroups()->Count(), 1); // its file is there
    EXPECT_EQ(items.GetItem(2)->LinkGroups()->Count(), c.goneGroups);
  }
}

TEST_F(ZydServicesQueue, EveryListenerHearsTheQueueAndAChangeIsSaved) {
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  FillQueue(queue);
  QStringList first, second;
  for (QStringList *heard : {&first, &second}) {
    QObject::connect(&services, &TZydServices::QueueChanged, [heard] { *heard << "changed"; });
    QObject::connect(&services, &TZydServices::PlayingChanged, [heard](int index, bool playing) {
      *heard << QString("playing %1 %2").arg(index).arg(playing);
    });
    QObject::connect(&services, &TZydServices::PositionMoved, [heard] { *heard << "position"; });
    QObject::connect(&services, &TZydServices::PlayDone, [heard] { *heard << "done"; });
  }
  emit queue.PlayingChanged(1, true);
  emit queue.StreamMoved();
  emit queue.PlayDone();
  EXPECT_FALSE(QFile::exists(VynPlaylistFileName()));
  emit queue.SongChanged();
  const QStringList expected{"playing 1 1", "position", "done", "changed"};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(second, expected);
  // The change is in the file at once.
  TZydServices again;
  again.LoadQueue();
  EXPECT_EQ(again.Queue().Items()->Count(), 3);
}

// A long queue saved in the background while its entries change: the save is made in steps
// (the clock moves 1 ms at each read, and 10 ms at each look of the test), and an entry changed after its step made it, with a
// save asked for then, reaches the file by the save that follows: at the end the file holds
// the queue byte for byte.
TEST_F(ZydServicesQueue, AnEntryChangedWhileTheQueueIsSavedInStepsReachesTheFile) {
  ZydTest::Watchdog watchdog(60s);
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  for (int i = 0; i < 400; ++i)
    ZydTest::AddOnline(queue, QString("Song %1").arg(i), {{QString("http://127.0.0.1:9/%1.mp3").arg(i)}});
  ASSERT_TRUE(services.SaveQueue());
  qint64 ticks = 0;
  bool posted = false;
  // Once the first step has begun, a change of the first entries waits for its end.
  SetUltraTickSourceForTesting([&] {
    if (!std::exchange(posted, true))
      QMetaObject::invokeMethod(
          &services,
          [&] {
            queue.Items()->GetItem(1)->Title = "Changed while the queue was saved";
            services.SaveQueueInBackground();
          },
          Qt::QueuedConnection);
    return ++ticks;
  });
  const auto realClock = qScopeGuard([] { ResetUltraClockForTesting(); });
  queue.Items()->GetItem(0)->Title = "Changed first";
  ZydTest::AddLocal(queue, File("last.mp3"));
  services.SaveQueueInBackground();
  services.SaveQueueInBackground();
  // The clock also moves on while the test waits: the save that follows keeps its spacing.
  EXPECT_TRUE(ZydTest::SpinUntil(
      [&] {
        ticks += 10;
        return ZydTest::ReadAll(VynPlaylistFileName()) == queue.SaveToMemory();
      },
      30000));
  EXPECT_GT(ticks, 20) << "made in steps";
  TZydServices again;
  again.LoadQueue();
  EXPECT_EQ(again.Queue().Items()->GetItem(1)->Title, "Changed while the queue was saved");
}

// Saves asked for one after another (songs finishing many a second) are made about once a
// second of the core's clock, not back to back: the change asked for meanwhile reaches the
// file once the second has passed, or at once through a save made at once.
TEST_F(ZydServicesQueue, SavesAskedInQuickSuccessionAreMadeOnceASecond) {
  ZydTest::Watchdog watchdog(60s);
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  FillQueue(queue);
  ZydTest::FixedClock clock(QDateTime::currentDateTime());
  const auto onDisk = [&] { return ZydTest::ReadAll(VynPlaylistFileName()) == queue.SaveToMemory(); };
  services.SaveQueueInBackground();
  ASSERT_TRUE(ZydTest::SpinUntil(onDisk, 30000)) << "the first save is made at once";

  ZydTest::AddLocal(queue, File("second.mp3"));
  services.SaveQueueInBackground();
  EXPECT_FALSE(ZydTest::SpinUntil(onDisk, 1500)) << "the clock has not moved on";
  clock.Advance(999);
  EXPECT_FALSE(ZydTest::SpinUntil(onDisk, 1500));
  clock.Advance(1);
  EXPECT_TRUE(ZydTest::SpinUntil(onDisk, 30000));

  ZydTest::AddLocal(queue, File("third.mp3"));
  services.SaveQueueInBackground();
  ASSERT_TRUE(services.SaveQueue());
  EXPECT_TRUE(onDisk()) << "a save made at once does not wait for the clock";
}

// The queue file cannot be written (no file may grow): the first failure is told with its
// reason, a save asked for again and one made at once fail without a word, the file on disk
// stays whole, and once room is back the retry writes the queue with no change asked for.
// A failure after that is told again.
TEST_F(ZydServicesQueue, AQueueThatCannotBeWrittenIsToldOnceAndWrittenWhenRoomComesBack) {
  ZydTest::Watchdog watchdog(60s);
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  FillQueue(queue);
  ASSERT_TRUE(services.SaveQueue());
  const QByteArray before = ZydTest::ReadAll(VynPlaylistFileName());
  QStringList told;
  QObject::connect(&services, &TZydServices::QueueNotSaved, [&](const QString &why) { told << why; });
  {
    ZydTest::FileSizeLimit full(before.size());
    ZydTest::AddLocal(queue, File("more.mp3"));
    services.SaveQueueInBackground();
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !told.isEmpty(); }, 30000));
    EXPECT_EQ(told, QStringList{"no room on the disk"});
    ZydTest::AddLocal(queue, File("again.mp3"));
    EXPECT_FALSE(services.SaveQueue());
    services.SaveQueueInBackground();
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(ZydTest::ReadAll(VynPlaylistFileName()), before);
  }
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return ZydTest::ReadAll(VynPlaylistFileName()) == queue.SaveToMemory(); },
                        30000));
  EXPECT_EQ(told.size(), 1);
  {
    ZydTest::FileSizeLimit full(1);
    ZydTest::AddLocal(queue, File("later.mp3"));
    services.SaveQueueInBackground();
    EXPECT_TRUE(ZydTest::SpinUntil([&] { return told.size() == 2; }, 30000));
  }
}

// The queue's commands need no window: what they add, where, what they tell the windows
// that show the queue, and what a removal by file name leaves.
TEST_F(ZydServicesQueue, TheCommandsAddAndRemoveWithoutAWindow) {
  Shell.MediaSettings()->DownloadSet->PlayCompleteMode = 1; // appended
  const auto kernel = ZydTest::RegisterFakePlayKernel();
  TZydServices services;
  TZydQueue &commands = services.QueueCommands();
  const TVynSimplePlaylistItem &items = *services.Queue().Items();
  QStringList told;
  QObject::connect(&commands, &TZydQueue::Edited, [&](int row, bool played) {
    told << QString("edited %1 %2").arg(row).arg(played);
  });
  QObject::connect(&commands, &TZydQueue::KeywordQueued,
                   [&](const QString &title) { told << "keyword " + title; });

  EXPECT_EQ(commands.AddKeyword("", true, false), -1);
  EXPECT_EQ(commands.AddLocalFile(Songs.File("missing.mp3"), 0, "m", {}, {}, 0, false), -1);
  EXPECT_TRUE(told.isEmpty());

  EXPECT_EQ(commands.AddKeyword("Harbour Lights", false, false), 0);
  // Online entries go before the others.
  EXPECT_EQ(commands.AddKeyword("Quiet Song", false, true), 0);
  EXPECT_EQ(commands.AddLocalFile(File("a.mp3"), 0, "A", {}, {}, 4, false, 0), 0);
  EXPECT_EQ(commands.AddLocalFile(File("b.mp3"), 0, "B", {}, {}, 4, false), 3);
  EXPECT_EQ(commands.AddLocalFile(Songs.File("a.mp3"), 0, "A again", {}, {}, 4, false), 4);
  EXPECT_EQ(told, (QStringList{"edited -1 0", "keyword Harbour Lights", "edited -1 0",
                               "edited 0 0", "edited 3 0", "edited 4 0"}));
  ASSERT_EQ(items.Count(), 5);
  EXPECT_EQ(items.GetItem(0)->Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_EQ(items.GetItem(1)->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(items.GetItem(1)->Title, "Quiet Song");
  EXPECT_EQ(items.GetItem(2)->Title, "Harbour Lights");

  told.clear();
  commands.PlayIndex(3);
  EXPECT_EQ(services.Queue().PlayingIndex(), 3);
  EXPECT_TRUE(services.Queue().Playing());
  EXPECT_EQ(kernel->Calls.filter("SetFileName").last(), "SetFileName " + Songs.File("b.mp3"));
  commands.Stop();
  EXPECT_FALSE(services.Queue().Playing());
  EXPECT_EQ(told, (QStringList{"edited 3 0", "edited -1 0"}));

  // Every entry of exactly that file leaves; nothing plays.
  told.clear();
  commands.PlayIndex(4);
  commands.RemoveByFileName(Songs.File("a.mp3"));
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.GetItem(0)->Title, "Quiet Song");
  EXPECT_EQ(items.GetItem(2)->Title, "B");
  EXPECT_EQ(services.Queue().PlayingIndex(), -1);
  EXPECT_FALSE(services.Queue().Playing());
  EXPECT_EQ(told, (QStringList{"edited 4 0", "edited -1 0"}));
}

TEST_F(ZydServicesQueue, AnEntrysLinkSearchStartsAndItsResultIsTaken) {
  TVynSongSearchCaches search;
  search.SetOwnTimerForTesting(false);
  search.EnginesFolder = "Engines/";
  const ZydTest::UserEngine engine;
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  queue.SearchCaches = &search;
  TVynSimplePlaylistItem *entry = queue.AddOnlineSong("Harbour Lights", -1);
  entry->Artist = "Lanterns";
  queue.BeginLinkSearch(entry);
  EXPECT_EQ(search.SearchItem()->Keyword, "Harbour Lights Lanterns");
  EXPECT_TRUE(search.Active());
  search.Stop();

  QList<TVynSimplePlaylistItem *> taken;
  QObject::connect(&services, &TZydServices::SearchResultTaken,
                   [&](TVynSimplePlaylistItem *e) { taken << e; });
  TVynOnlineSongLinkDataItem *found = search.SearchItem()->LinkGroups()->AddNewItem()->LinkData();
  found->SongTitle = "Harbour Lights";
  found->AddUrl("http://127.0.0.1:9/h.mp3", QString(), 0, 100);
  EXPECT_EQ(services.TakeSearchResult(nullptr), -1);
  EXPECT_TRUE(taken.isEmpty());
  EXPECT_EQ(services.TakeSearchResult(search.SearchItem()), 0);
  EXPECT_EQ(taken, QList<TVynSimplePlaylistItem *>{entry});
  EXPECT_EQ(entry->LinkGroups()->Count(), 1);
  EXPECT_EQ(entry->FileName, "http://127.0.0.1:9/h.mp3");
  EXPECT_FALSE(queue.Playing()); // an idle entry is only cached
  search.SearchItem()->LinkGroups()->Clear();
}

TEST_F(ZydServicesQueue, TheSearchSupportsFoundItemsGoWhereTheyWereAskedFor) {
  TZydServices services;
  TVynSongSearchCaches &caches = *services.SearchModules().SearchCaches();
  EXPECT_EQ(services.Queue().SearchCaches.Get(), &caches);
  QList<TVynSongSearchCacheItem *> forDownloads;
  QObject::connect(&services, &TZydServices::CachedSongFound,
                   [&](TVynSongSearchCacheItem *item) { forDownloads << item; });
  TVynSongSearchCacheItem &item = *caches.SearchItem();
  // Kind 1, asked for by a download, goes out; kind 0 is the queue's, which has no entry
  // searching with it here.
  item.Kind = 1;
  emit caches.ValidItem(&item);
  EXPECT_EQ(forDownloads, QList<TVynSongSearchCacheItem *>{&item});
  item.Kind = 0;
  emit caches.ValidItem(&item);
  EXPECT_EQ(forDownloads.size(), 1);
}

// A queued keyword whose search found nothing is marked not found: the queue's next steps
// pass over it (before, it was searched again at each search's end, for ever), and playing
// it searches again.
TEST_F(ZydServicesQueue, AKeywordThatFoundNothingWaitsUntilItIsPlayedAgain) {
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  TVynSongSearchCaches &caches = *services.SearchModules().SearchCaches();
  caches.SetOwnTimerForTesting(false);
  const auto search = queue.OnPlaySearchCache;
  QStringList searched;
  queue.OnPlaySearchCache = [&](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *entry) {
    searched << entry->Title;
  };
  TVynSimplePlaylistItem *entry = queue.AddOnlineSong("Orange Bicycle", -1);
  queue.BeginLinkSearch(entry);
  ASSERT_EQ(entry->SearchCacheItem.Get(), caches.SearchItem());
  // The search's end, as the background search reports it.
  caches.SearchItem()->Kind = 0;
  emit caches.SearchFailed(caches.SearchItem());
  emit caches.SearchDone();
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::FileMissing);
  ZydTest::SpinUntil([] { return false; }, 50); // the posted steps run
  EXPECT_EQ(searched, QStringList{"Orange Bicycle"});
  queue.OnPlaySearchCache = search;
}

// A keyword to play now plays at once unless a song plays: an entry still searching for
// its links is no song yet (its search may find nothing). Its search ends without a song:
// the entry is marked not found, nothing plays, and the user hears why (and waits for it:
// it was the playing entry's).
TEST_F(ZydServicesQueue, PlayNowPlaysInsteadOfAnEntryStillSearchingWhichThenFailsAndSaysWhy) {
  const auto kernel = ZydTest::RegisterFakePlayKernel();
  const ZydTest::UserEngine engine;
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  TZydQueue &commands = services.QueueCommands();
  TVynSongSearchCaches &caches = *services.SearchModules().SearchCaches();
  caches.SetOwnTimerForTesting(false);
  caches.EnginesFolder = "Engines/";
  QStringList told;
  QObject::connect(
      &services, &TZydServices::SongNotFound,
      [&](const QString &keyword, int failure, int passedOver, bool waited) {
        told << QString("%1 %2 %3 %4").arg(keyword).arg(failure).arg(passedOver).arg(waited);
      });
  const int first = commands.AddKeyword("Orange Bicycle", true, false);
  ASSERT_EQ(queue.PlayingIndex(), first);
  EXPECT_TRUE(queue.Playing());
  EXPECT_FALSE(commands.PlayingSong());
  EXPECT_EQ(caches.SearchItem()->Keyword, "Orange Bicycle");

  const int second = commands.AddKeyword("Greensleeves", true, false);
  TVynSimplePlaylistItem *later = queue.Items()->GetItem(second);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(queue.PlayingItem(), later);
  EXPECT_EQ(caches.SearchItem()->Keyword, "Greensleeves");
  EXPECT_EQ(later->SearchCacheItem.Get(), caches.SearchItem());

  // Its search ends with songs all under the filter's floor.
  caches.SearchItem()->Failure = scfTooSmall;
  caches.SearchItem()->PassedOver = 3;
  emit caches.SearchFailed(caches.SearchItem());
  EXPECT_EQ(later->PlayState, TVynSimplePlaylistItem::FileMissing);
  EXPECT_FALSE(queue.Playing());
  EXPECT_EQ(told, QStringList{QString("Greensleeves %1 3 1").arg(int(scfTooSmall))});

  // One that no one waits for (not playing) is told too, for the tray.
  TVynSimplePlaylistItem *earlier = queue.Items()->GetItem(first);
  ASSERT_NE(earlier, later);
  queue.BeginLinkSearch(earlier);
  caches.SearchItem()->AskedKeyword = "Orange Bicycle";
  caches.SearchItem()->Failure = scfNothingFound;
  caches.SearchItem()->PassedOver = 0;
  emit caches.SearchFailed(caches.SearchItem());
  EXPECT_EQ(earlier->PlayState, TVynSimplePlaylistItem::FileMissing);
  EXPECT_EQ(told.value(1), QString("Orange Bicycle %1 0 0").arg(int(scfNothingFound)));
  caches.Stop();
}

// With no engine nothing can be found: every queued keyword is marked not found at once,
// each searched once.
TEST_F(ZydServicesQueue, WithNoEngineQueuedKeywordsFailAtOnce) {
  TZydServices services;
  TVynSimplePlaylistManager &queue = services.Queue();
  TVynSongSearchCaches &caches = *services.SearchModules().SearchCaches();
  caches.SetOwnTimerForTesting(false);
  ASSERT_EQ(caches.EngineCount(), 0);
  const auto search = queue.OnPlaySearchCache;
  QStringList searched;
  queue.OnPlaySearchCache = [&](TVynSimplePlaylistManager *sender, TVynSimplePlaylistItem *entry) {
    searched << entry->Title;
    search(sender, entry);
  };
  TVynSimplePlaylistItem *first = queue.AddOnlineSong("Orange Bicycle", -1);
  TVynSimplePlaylistItem *second = queue.AddOnlineSong("Greensleeves", 1);
  queue.StartCaches();
  ASSERT_TRUE(ZydTest::SpinUntil([&] {
    return first->PlayState == TVynSimplePlaylistItem::FileMissing &&
           second->PlayState == TVynSimplePlaylistItem::FileMissing;
  }));
  ZydTest::SpinUntil([] { return false; }, 50); // the posted steps run
  searched.sort();
  EXPECT_EQ(searched, QStringList({"Greensleeves", "Orange Bicycle"}));
  EXPECT_FALSE(caches.Active());
  queue.OnPlaySearchCache = search;
}

} // namespace
