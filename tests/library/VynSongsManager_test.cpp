// The songs manager over a real media centre: its wiring, loading with the settings
// hand-over, the saves (automatic, at exit, failed), emptying the library, and the scan
// controls with the real scan thread over a temporary tree whose found files reach the
// manager's hidden window.

#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"
#include "ScanTestSupport.h"
#include "SongsManagerTest.h"
#include "SyntheticLibrary.h"
#include "library/scan/UltraScanFrame.h"
#include "library/model/VynAlbumItems.h"
#include "library/VynLibrarySaver.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/VynSongGetter.h"
#include "library/model/VynSongSearcher.h"
#include "library/VynSongsManager.h"
#include "support/EventLoop.h"
#include "support/FixedClock.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace ZydTest {
namespace {

// The album's cover outlives the songs manager whose cover cache gave it: a manager that
// takes the library over after it finds a whole picture (AddressSanitizer checks the read).
TEST_F(SongsManagerTest, CoverOutlivesTheCoverCacheOfTheManagerThatGaveIt) {
  TempDir pictures;
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(pictures.File("cover.bmp"), "BMP"));
  std::unique_ptr<TVynAlbumItem> made = Library().GetAlbums()->NewAlbumItem(0);
  TVynAlbumItem *album = made.get();
  Library().GetAlbums()->AddAlbum(made);
  album->SetCoverFileName(pictures.File("cover.bmp"));
  ASSERT_NE(album->GetCoverImage(), nullptr);

  Songs.reset(); // its cover cache goes with it
  Songs = std::make_unique<TVynSongsManager>();
  Songs->SetMediaCenter(&Center);
  const QImage *cover = album->GetCoverImage();
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->size(), QSize(100, 100));
  EXPECT_EQ(cover->pixelColor(50, 50), QColor(Qt::blue));
}

TEST_F(SongsManagerTest, WiringHandsTheOwnedPartsToTheLibrary) {
  EXPECT_EQ(Songs->LocalMan(), &Local());
  EXPECT_EQ(Songs->NotifyMan(), Center.NotifyMan());
  EXPECT_EQ(Songs->Options(), &Shell.Settings);
  ASSERT_NE(Songs->Res(), nullptr);
  EXPECT_EQ(Library().Res, Songs->Res());
  EXPECT_EQ(Songs->SongGetter()->MediaCenter(), &Center);
  EXPECT_EQ(Songs->FaceMan()->MediaCenter, &Center);
  EXPECT_EQ(Songs->FaceMan()->SongsMan(), Songs.get());
  EXPECT_EQ(Songs->LocalSongSearcher()->MediaManager, &Library());
  EXPECT_NE(Local().ScanFrame()->NotifyWnd, 0u);
  EXPECT_EQ(Local().ScanFrame()->NotifyWnd, Songs->HiddenWindow());
  EXPECT_TRUE(Local().OnDeletingSong && Local().OnDeletingArtist);

  // The shell's web-search component, with handlers that take a text and do nothing.
  ASSERT_EQ(Shell.MediaFunctions.size(), 1u);
  EXPECT_EQ(Songs->MediaFuncEx(), Shell.MediaFunctions[0]);
  ASSERT_TRUE(Songs->MediaFuncEx()->OnLyricSearch && Songs->MediaFuncEx()->OnRingSearch);
  Songs->MediaFuncEx()->OnLyricSearch(Songs->MediaFuncEx(), "text");

  Songs->SetImageWorkPath("/pictures/");
  EXPECT_EQ(Browser.Resource->WorkPath, "/pictures/");
  EXPECT_TRUE(TVynSongsManager::IsMediaGroupShowType(lstMyVideos));
  EXPECT_TRUE(TVynSongsManager::IsMediaGroupShowType(lstSearch));
  EXPECT_FALSE(TVynSongsManager::IsMediaGroupShowType(lstMyHabits));
  EXPECT_EQ(Songs->LocalShowType(), lstArtists);
}

TEST_F(SongsManagerTest, SongPropertiesDialogIsMadeOnce) {
  Songs->FaceMan()->CreateSongProperties();
  QObject *dialog = Songs->FaceMan()->SongProperties();
  Songs->FaceMan()->CreateSongProperties();
  ASSERT_EQ(Browser.Dialogs.size(), 1u);
  EXPECT_EQ(Browser.Dialogs[0].first, &Center);
  EXPECT_EQ(Browser.Dialogs[0].second, Songs.get());
  EXPECT_NE(dialog, nullptr);
  EXPECT_EQ(Songs->FaceMan()->SongProperties(), dialog);
}

TEST_F(SongsManagerTest, LoadLibraryAppliesTheSettingsBetweenItsEvents) {
  struct Case {
    const char *Name;
    bool Changed;
  } cases[] = {{"defaults", false}, {"every value changed", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    TVynLocalSetting &scan = *Shell.Settings.LocalSet;
    TVynMyHabitsSetting &limits = *Shell.Settings.MyHabitsSet;
    if (c.Changed) {
      scan.QuickSearched = scan.MyComputerScanned = scan.SkipLast = true;
      scan.LastPath = "/music/B/";
      scan.RemoteDiskScanned = scan.ScanAccelerated = true;
      scan.FileSizeFilterUsed = false;
      scan.MinFileSize = 1000;
      limits.MaxRecentlyPlayedSongCount = 7;
      limits.MaxTopHitsSongCount = 8;
      limits.MaxTopHitsArtistCount = 9;
    }
    QStringList events;
    QObject listener; // this case's: its connections go with it
    QObject::connect(Songs.get(), &TVynSongsManager::Loading, &listener, [&](const QString &text) {
      events << "loading '" + text + "' " +
                    QString::number(Songs->LocalMan()->ScanFrame()->Accelerated);
    });
    QObject::connect(Songs.get(), &TVynSongsManager::LoadDone, &listener, [&]() {
      events << "done " + QString::number(Songs->LocalMan()->ScanFrame()->Accelerated);
    });
    Songs->LoadLibrary();

    EXPECT_EQ(events, QStringList({"loading '' 0", QString("done %1").arg(c.Changed)}));
    TUltraScanFrame &frame = *Local().ScanFrame();
    EXPECT_EQ(frame.Filters.FileSizeFilter()->MinSize, c.Changed ? 1000 : 512000);
    EXPECT_EQ(frame.Filters.IncludeFilterTypes().Contains(iftLimitFileSize), !c.Changed);
    EXPECT_EQ(frame.ScanRemoteDisks, c.Changed);
    EXPECT_EQ(Local().QuickSearched, c.Changed);
    EXPECT_EQ(Local().MyComputerScanned, c.Changed);
    EXPECT_EQ(frame.LastPath, c.Changed ? "/music/B/" : "");
    EXPECT_EQ(frame.SkipLast, c.Changed);
    TVynAllMyHabitsLinks &habits = *Library().GetMyHabits();
    EXPECT_EQ(habits.RecentlyPlayedSongs()->MaxCount(), c.Changed ? 7 : 50);
    EXPECT_EQ(habits.TopHitsSongs()->MaxCount(), c.Changed ? 8 : 50);
    EXPECT_EQ(habits.TopHitsArtists()->MaxCount(), c.Changed ? 9 : 20);

    // The same values go back into the settings.
    scan.LastPath = "elsewhere";
    scan.FileSizeFilterUsed = c.Changed;
    limits.MaxTopHitsArtistCount = 1;
    Songs->SaveScanState();
    EXPECT_EQ(scan.LastPath, c.Changed ? "/music/B/" : "");
    EXPECT_EQ(scan.FileSizeFilterUsed, !c.Changed);
    EXPECT_EQ(limits.MaxTopHitsArtistCount, c.Changed ? 9 : 20);
  }
}

TEST_F(SongsManagerTest, LoadLibraryPassesOnTheDamagedFiles) {
  FillLibrary(Library(), 10, "a");
  ASSERT_TRUE(Library().SaveAll().Saved);
  QByteArray bytes = ReadAll(SongsFile());
  bytes.truncate(bytes.size() / 2);
  ASSERT_TRUE(WriteAll(SongsFile(), bytes));
  EXPECT_EQ(Songs->LoadLibrary(), QStringList({"AllSongLinks.dat"}));
}

TEST_F(SongsManagerTest, LibraryEventsReachTheManagerOnlyWhileItExists) {
  Songs->LoadLibrary();
  QStringList events;
  QObject::connect(Songs.get(), &TVynSongsManager::UpdateSongsSpace, [&]() { events << "space"; });
  QObject::connect(Songs.get(), &TVynSongsManager::PlaylistChanged,
                   [&](int index) { events << QString("playlist %1").arg(index); });
  auto addPlaylist = [this](const QString &title) {
    std::unique_ptr<TVynPlaylistItems> playlist = Library().GetPlaylists()->NewPlaylist();
    playlist->SetTitle(title);
    Library().GetPlaylists()->AddPlaylist(playlist);
  };
  Library().GetFiles()->SetTotalSize(1000);
  addPlaylist("One");
  EXPECT_EQ(events, QStringList({"space", "playlist -1"}));

  // The library goes on without the manager.
  Songs.reset();
  EXPECT_EQ(Library().Res, nullptr);
  Library().GetFiles()->SetTotalSize(2000);
  addPlaylist("Two");
  FillLibrary(Library(), 10, "a");
  Local().RemoveSong(Library().GetSongs()->GetSongItem(0)->SongId);
  EXPECT_EQ(events.size(), 2);
}

// Holds every automatic save's writer before it writes anything, until Open.
class HeldSaveWriter {
public:
  HeldSaveWriter() {
    TVynLibrarySaver::SetBeforeWriteForTesting([this] { opened_.wait(); });
  }
  ~HeldSaveWriter() {
    Open();
    TVynLibrarySaver::SetBeforeWriteForTesting({});
  }
  HeldSaveWriter(const HeldSaveWriter &) = delete;
  HeldSaveWriter &operator=(const HeldSaveWriter &) = delete;
  void Open() {
    if (!isOpen_.exchange(true))
      open_.set_value();
  }

private:
  std::promise<void> open_;
  std::shared_future<void> opened_ = open_.get_future().share();
  std::atomic<bool> isOpen_{false};
};

// A library of any size is saved automatically: the window's thread takes the snapshot and
// goes on while a worker writes it, so a change made meanwhile is not in the files and
// marks the library again; the files then hold the library as the snapshot found it.
TEST_F(SongsManagerTest, AutomaticSaveOfEverySizeWritesItsSnapshotInTheBackground) {
  for (int songCount : {10, 5000}) {
    SCOPED_TRACE(songCount);
    FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000 + songCount);
    Library().ClearAll();
    FillLibrary(Library(), songCount, QString::number(songCount));
    Songs->SetDataModified(true); // a first automatic save makes the last one now
    ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }, 60000));
    ASSERT_TRUE(QFile::remove(SongsFile()));

    clock.Advance(15001);
    HeldSaveWriter writer;
    const QByteArray snapshot = Library().GetSongs()->SaveToMemory();
    Songs->SetDataModified(true);
    EXPECT_TRUE(Songs->AutoSaveRunning());
    EXPECT_FALSE(Songs->DataModified());
    Local().RenameSong("Renamed", Library().GetSongs()->GetSongItem(0)->SongId);
    Songs->SetDataModified(true); // within the interval: no save of its own
    EXPECT_FALSE(QFile::exists(SongsFile()));

    writer.Open();
    ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }, 60000));
    EXPECT_TRUE(ReadAll(SongsFile()) == snapshot);
    EXPECT_TRUE(Songs->DataModified());
    TVynMediaManager back(Library().LibraryPath());
    EXPECT_EQ(back.LoadAll(), QStringList());
    EXPECT_EQ(back.GetSongs()->GetSongCount(), songCount);
  }
}

// When much changed, the automatic save makes its bytes ahead in short steps on this
// thread's timers (many turns of its event loop) before it takes the snapshot at once: an
// edit made between two steps is in the files, whether it changed a song's fields, removed
// one (the later songs' ItemIds grow) or removed an album with its references, and the files
// hold the library as a plain save writes it.
TEST_F(SongsManagerTest, AutomaticSaveMadeInStepsHoldsAnEditMadeMeanwhile) {
  struct Case {
    const char *What;
    std::function<void()> Edit;
    const char *Saved; // a text the songs file then holds, or none
  };
  const auto song = [&](int index) { return Library().GetSongs()->GetSongItem(index); };
  const Case cases[] = {
      {"a song renamed", [&] { Songs->RenameSong(song(250), "Renamed meanwhile"); },
       "Renamed meanwhile"},
      {"a song's rating", [&] { Songs->SetSongRate(song(20), 4); }, nullptr},
      {"a song deleted", [&] { Songs->DeleteSong(song(3), false); }, nullptr},
      {"an album deleted with its songs",
       [&] { Songs->DeleteAlbum(Library().GetAlbums()->GetAlbumItem(1), true); }, nullptr},
  };
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4))); // the real clock back at the end
  // Each look at the clock moves it on by a millisecond: a step makes a few dozen records.
  qint64 ticks = 100000;
  SetUltraTickSourceForTesting([&] { return ++ticks; });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Library().ClearAll();
    FillLibrary(Library(), 300, "a");
    ticks += TVynSongsManager::AutoSaveInterval + 1;
    Songs->SetDataModified(true);
    EXPECT_FALSE(Local().SaveRunning());
    Watchdog watchdog(60s);
    int turns = 0; // of the event loop, each a step at most
    for (; turns < 3; ++turns)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(Songs->AutoSaveRunning());
    ASSERT_FALSE(Local().SaveRunning());
    c.Edit();
    for (; Songs->AutoSaveRunning(); ++turns)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GT(turns, 5); // the three before the edit, and more after it
    EXPECT_FALSE(Songs->DataModified());
    EXPECT_TRUE(GroupFiles() == GroupsInMemory());
    if (c.Saved) {
      EXPECT_TRUE(ReadAll(SongsFile()).contains(c.Saved));
    }
    TVynMediaManager back(Library().LibraryPath());
    EXPECT_EQ(back.LoadAll(), QStringList());
    EXPECT_EQ(back.GetSongs()->GetSongCount(), Library().GetSongs()->GetSongCount());
  }
}

TEST_F(SongsManagerTest, FailedAutomaticSaveMarksTheLibraryAgainAndKeepsTheOldFiles) {
  FillLibrary(Library(), 10, "a");
  ASSERT_TRUE(Library().SaveAll().Saved);
  const std::map<QString, QByteArray> old = GroupFiles();
  Local().RenameSong("Renamed", Library().GetSongs()->GetSongItem(0)->SongId);
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  TUltraStream::SetWriteLimitForTesting(0);
  Songs->SetDataModified(true);
  const bool ended = SpinUntil([&] { return !Songs->AutoSaveRunning(); });
  TUltraStream::SetWriteLimitForTesting(-1);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(Songs->DataModified());
  EXPECT_EQ(GroupFiles(), old);
}

// A play recorded while an automatic save writes reaches the habits file after the save, so
// the save's older set cannot replace it.
TEST_F(SongsManagerTest, HabitsWrittenDuringAnAutomaticSaveFollowIt) {
  FillLibrary(Library(), 10, "a");
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  HeldSaveWriter writer;
  Songs->SetDataModified(true);
  ASSERT_TRUE(Songs->AutoSaveRunning());
  const QByteArray before = Library().GetMyHabits()->SaveToMemory();
  Songs->RecordSongPlayed(Library().GetSongs()->GetSongItem(3));
  const QByteArray after = Library().GetMyHabits()->SaveToMemory();
  ASSERT_NE(after, before);

  writer.Open();
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  EXPECT_TRUE(ReadAll(Library().LibraryPath() + "AllMyHabitsLinks.dat") == after);
}

// An automatic save serialises the groups an edit marked (every group for an edit that does
// not say), and the files of the others, carried over, still hold them.
TEST_F(SongsManagerTest, AutomaticSaveSerialisesOnlyTheGroupsAnEditChanged) {
  FillLibrary(Library(), 10, "a");
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  Songs->SetDataModified(true);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  TVynSongItem *song = Library().GetSongs()->GetSongItem(2);
  const QStringList all = TVynMediaManager::LibraryFileNames().mid(1);
  struct Case {
    const char *Edit;
    std::function<void()> Make;
    QStringList Taken;
  };
  const Case cases[] = {
      {"nothing", [] {}, {}},
      {"rate", [&] { Songs->SetSongRate(song, 4); }, {"AllSongLinks.dat"}},
      {"playlist", [&] { Songs->AddNewPlaylist("Evening"); }, {"AllPlaylistLinks.dat"}},
      {"cover",
       [&] { Songs->SetAlbumCover(Library().GetAlbums()->GetAlbumItem(0), "/covers/a.jpg"); },
       {"AllAlbumLinks.dat", "AllCombineAlbumLinks.dat"}},
      {"unnamed edit", [&] { Songs->SetDataModified(true); }, all},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Edit);
    c.Make(); // within the interval: marked, not saved
    QStringList taken;
    const auto snapshot = Library().TakeSaveSnapshot(true);
    for (const auto &file : snapshot->Files)
      taken << file.FileName;
    taken.sort();
    QStringList expected = c.Taken;
    expected.sort();
    EXPECT_EQ(taken, expected);

    ASSERT_TRUE(RunDueAutomaticSave(clock));
    EXPECT_FALSE(Songs->DataModified());
    EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  }
  TVynMediaManager back(Library().LibraryPath());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(back.GetSongs()->GetSongItem(2)->Rate, 4);
  EXPECT_EQ(back.GetPlaylists()->IndexOfTitle("Evening"), Library().GetPlaylists()->IndexOfTitle("Evening"));
}

// In a library of many runs of songs, automatic saves after ratings (which mark one song),
// after edits that mark whole groups, after a delete and after a play write the bytes of a
// plain save.
TEST_F(SongsManagerTest, AutomaticSavesAfterRatingsWriteTheBytesOfAPlainSave) {
  // 260 songs a genre: each genre keeps the records of its songs' references.
  FillLibrary(Library(), 5200, "a");
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  Songs->SetDataModified(true);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }, 60000));
  TVynAllSongLinks &songs = *Library().GetSongs();
  const struct {
    const char *Edit;
    std::function<void()> Make;
  } cases[] = {
      {"rate one", [&] { Songs->SetSongRate(songs.GetSongItem(5), 1); }},
      {"rate two far apart",
       [&] {
         Songs->SetSongRate(songs.GetSongItem(10), 2);
         Songs->SetSongRate(songs.GetSongItem(2900), 3);
       }},
      {"rename (every group)",
       [&] {
         Local().RenameSong("Aaa first now", songs.GetSongItem(1500)->SongId);
         Songs->SetDataModified(true);
       }},
      {"rate after the rename", [&] { Songs->SetSongRate(songs.GetSongItem(0), 5); }},
      {"delete an artist",
       [&] {
         TVynAllArtistLinks &artists = *Library().GetArtists();
         Songs->DeleteArtist(artists.GetArtistItem(artists.GetArtistCount() / 2));
       }},
      {"rate after the delete",
       [&] { Songs->SetSongRate(songs.GetSongItem(songs.GetSongCount() - 1), 4); }},
      {"delete songs (references leave their genres, later ones' ItemIds grow)",
       [&] {
         Songs->DeleteSong(songs.GetSongItem(100), false);
         Songs->DeleteSong(songs.GetSongItem(4000), false);
       }},
      {"a song moved to another album",
       [&] {
         TVynSongItem *song = songs.GetSongItem(2500);
         Songs->MoveSongToAlbum(song, song->GetArtistName(), "Another album");
       }},
      {"a song played (the queue counts it, then reports it)",
       [&] {
         TVynSongItem *played = songs.GetSongItem(7);
         ++played->PlayCount;
         Songs->RecordSongPlayed(played);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Edit);
    c.Make(); // within the interval: marked, not saved
    ASSERT_TRUE(RunDueAutomaticSave(clock, 60000));
    EXPECT_FALSE(Songs->DataModified());
    EXPECT_TRUE(ReadAll(SongsFile()) == songs.SaveToMemory());
    EXPECT_TRUE(ReadAll(Library().LibraryPath() + "AllArtistLinks.dat") ==
                Library().GetArtists()->SaveToMemory());
    EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  }
  TVynMediaManager back(Library().LibraryPath());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(back.GetSongs()->GetSongCount(), songs.GetSongCount());
}

// A failed automatic save leaves its groups marked: the next one writes them again.
TEST_F(SongsManagerTest, GroupsOfAFailedAutomaticSaveAreWrittenByTheNext) {
  FillLibrary(Library(), 10, "a");
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  Songs->SetDataModified(true);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  clock.Advance(15001);
  TUltraStream::SetWriteLimitForTesting(0);
  Songs->SetSongRate(Library().GetSongs()->GetSongItem(2), 5);
  const bool ended = SpinUntil([&] { return !Songs->AutoSaveRunning(); });
  TUltraStream::SetWriteLimitForTesting(-1);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(Songs->DataModified());

  clock.Advance(15001);
  Songs->SetGroupsModified(lgPlaylists);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  EXPECT_TRUE(GroupFiles() == GroupsInMemory());
}

// Closing the program while an automatic save writes waits for it, then saves what changed
// after its snapshot: the files hold the library as it was at the close.
TEST_F(SongsManagerTest, ShutdownDuringAnAutomaticSaveWaitsForItAndLosesNothing) {
  FillLibrary(Library(), 10, "a");
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  HeldSaveWriter writer;
  bool waited = false;
  TVynLibrarySaver::SetWaitingForTesting([&] {
    waited = true;
    writer.Open(); // the writer goes on only once the close waits for it
  });
  Songs->SetDataModified(true);
  ASSERT_TRUE(Songs->AutoSaveRunning());
  Local().RenameSong("Renamed", Library().GetSongs()->GetSongItem(0)->SongId);
  Songs->SetDataModified(true);

  Songs->SaveOnExit();
  TVynLibrarySaver::SetWaitingForTesting({});
  EXPECT_TRUE(waited);
  EXPECT_FALSE(Songs->AutoSaveRunning());
  EXPECT_FALSE(Songs->DataModified());
  EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  TVynMediaManager back(Library().LibraryPath());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(back.GetSongs()->GetSongCount(), 10);
  EXPECT_EQ(back.GetSongs()->GetSongItem(0)->Title, "Renamed");
}

// Of two changes ten seconds apart, the first saves at once and the second when the
// interval since that save is over, with no change after it (a crash later loses nothing).
TEST_F(SongsManagerTest, OfTwoChangesTenSecondsApartTheSecondIsSavedWhenTheIntervalIsOver) {
  Watchdog watchdog(60s);
  FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 100000);
  FillLibrary(Library(), 10, "a");
  Songs->SetDataModified(true);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->AutoSaveRunning(); }));
  ASSERT_TRUE(QFile::exists(SongsFile()));
  EXPECT_FALSE(Songs->DataModified());
  const QByteArray first = ReadAll(SongsFile());

  clock.Advance(10000);
  Local().RenameSong("Renamed", Library().GetSongs()->GetSongItem(0)->SongId);
  Songs->SetDataModified(true);
  EXPECT_TRUE(Songs->DataModified());
  EXPECT_EQ(ReadAll(SongsFile()), first);
  // Still within the interval on the clock: the change waits.
  ASSERT_FALSE(SpinUntil([&] { return !Songs->DataModified(); }, 1500));
  EXPECT_EQ(ReadAll(SongsFile()), first);

  clock.Advance(TVynSongsManager::AutoSaveInterval - 10000 + 1);
  ASSERT_TRUE(SpinUntil([&] { return !Songs->DataModified() && !Songs->AutoSaveRunning(); },
                        60000));
  EXPECT_TRUE(GroupFiles() == GroupsInMemory());
  TVynMediaManager back(Library().LibraryPath());
  EXPECT_EQ(back.LoadAll(), QStringList());
  EXPECT_EQ(back.GetSongs()->GetSongItem(0)->Title, "Renamed");
}

TEST_F(SongsManagerTest, FailedSaveKeepsTheLibraryModifiedAndTheOldFilesWhole) {
  FillLibrary(Library(), 10, "a");
  ASSERT_TRUE(Library().SaveAll().Saved);
  const std::map<QString, QByteArray> old = GroupFiles();
  Local().RenameSong("Renamed", Library().GetSongs()->GetSongItem(0)->SongId);
  {
    FixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4)), 1000); // no automatic save
    Songs->SetDataModified(true);
  }

  TUltraStream::SetWriteLimitForTesting(0);
  const bool saved = Songs->SaveIfModified();
  TUltraStream::SetWriteLimitForTesting(-1);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(Songs->DataModified());
  EXPECT_EQ(GroupFiles(), old);

  EXPECT_TRUE(Songs->SaveIfModified());
  EXPECT_FALSE(Songs->DataModified());
  EXPECT_NE(ReadAll(SongsFile()), old.at("AllSongLinks.dat"));
}

TEST_F(SongsManagerTest, SaveOnExitWritesTheSettingsAndTheLibraryAlsoWhenNothingChanged) {
  Songs->LoadLibrary();
  Local().SetLastPath("/music/C/");
  ASSERT_FALSE(Songs->DataModified());
  ASSERT_FALSE(QFile::exists(SongsFile()));
  Songs->SaveOnExit();
  for (const QString &name : TVynMediaManager::LibraryFileNames())
    EXPECT_TRUE(QFile::exists(Library().LibraryPath() + name)) << name.toStdString();
  EXPECT_TRUE(QFile::exists(Local().WorkPath + "ScanFileExts.dat"));
  TVynLocalSettings read;
  read.SetOptionsFileName(OptionsIniName);
  ASSERT_TRUE(read.Load());
  EXPECT_EQ(read.LocalSet->LastPath, "/music/C/");
  EXPECT_EQ(read.LocalSet->MinFileSize, 512000);
}

TEST_F(SongsManagerTest, ResetLibraryStopsPlaybackFirstThenEmptiesTheLibrary) {
  FillLibrary(Library(), 10, "a");
  ASSERT_TRUE(WriteAll(UserDataPath + "DatabaseSongsCache.dat", "cache"));
  Local().ScanFrame()->OnScanFolder = [&](void *, const QString &path) {
    if (path.isEmpty())
      Shell.Calls << QString("scan stopped, %1 songs").arg(Library().GetSongs()->GetSongCount());
  };
  Songs->ResetLibrary();
  EXPECT_EQ(Shell.Calls, QStringList({"create web search", "stop", "scan stopped, 10 songs"}));
  ASSERT_EQ(Shell.StopSenders.size(), 1u);
  EXPECT_EQ(Shell.StopSenders[0], Songs.get());
  EXPECT_FALSE(QFile::exists(UserDataPath + "DatabaseSongsCache.dat"));
  EXPECT_EQ(Library().GetSongs()->GetSongCount(), 0);
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 0);
}

// Scans of a tree that stands for the whole computer, reported to the songs manager.
class SongsManagerScanTest : public SongsManagerTest {
protected:
  void SetUp() override {
    SongsManagerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(computer_.SetUp(tree_));
    Shell.Settings.LocalSet->MinFileSize = 1;
    for (const char *name : {"A/a.mp3", "B/b.mp3", "C/c.mp3"})
      tree_.File(name, 100);
    Songs->LoadLibrary();
    ComputerScan::Prepare(*Local().ScanFrame());
    TUltraScanFrame &frame = *Local().ScanFrame();
    frame.OnScanFolder = [this](void *, const QString &path) {
      if (path.isEmpty())
        return; // the end mark
      Record("list", path);
      if (onList_)
        onList_(path);
    };
    Local().OnScanDone = [this](TVynLocalManager *) { done_ = true; };
    Songs->SetFoundFileObserverForTesting([this](const QString &path) {
      Record(QThread::currentThread() == testThread_ ? "handled" : "handled elsewhere", path);
      if (onFound_)
        onFound_();
    });
  }
  void TearDown() override {
    SongsManagerTest::TearDown();
    computer_.TearDown();
  }

  void Record(const QString &what, const QString &path) {
    std::lock_guard lock(mutex_);
    events_ << what + " " + tree_.Relative({path})[0];
  }
  QStringList Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  QStringList Handled() { return Events().filter(QRegularExpression("^handled ")); }

  ScanTree tree_;
  std::atomic<bool> done_{false};
  std::function<void()> onFound_;
  std::function<void(const QString &)> onList_; // a folder about to be listed, on the scan thread
  QThread *testThread_ = QThread::currentThread();

private:
  std::mutex mutex_;
  QStringList events_; // guarded by mutex_
  ComputerScan computer_;
};

TEST_F(SongsManagerScanTest, FoundFilesAreHandledOnTheInterfaceThreadInTheOrderFound) {
  Watchdog watchdog(30s);
  Local().QuickSearched = true;
  Songs->StartScan();
  ASSERT_TRUE(SpinUntil([this] { return done_.load(); }, 20000));
  // The scan goes on without waiting for the handling, so only each file's own order holds.
  const QStringList events = Events();
  EXPECT_EQ(events.filter(QRegularExpression("^list [ABC]/$")),
            QStringList({"list A/", "list B/", "list C/"}));
  EXPECT_EQ(Handled(), QStringList({"handled A/a.mp3", "handled B/b.mp3", "handled C/c.mp3"}));
  for (const char *folder : {"A/", "B/", "C/"})
    EXPECT_LT(events.indexOf(QString("list ") + folder),
              events.indexOf(QString("handled ") + folder + QChar(folder[0]).toLower() + ".mp3"));
  EXPECT_EQ(Library().GetFiles()->GetFileCount(), 3);
}

TEST_F(SongsManagerScanTest, PausingTwiceAndResumingOnceLeavesTheScanRunning) {
  Watchdog watchdog(30s);
  Local().QuickSearched = true;
  std::atomic<bool> paused{false};
  onFound_ = [&] {
    if (!paused) {
      Songs->PauseAllThreads();
      Songs->PauseAllThreads();
      paused = true;
    }
  };
  // The walk lists B only once A's handling has paused it, so it holds before C.
  onList_ = [&](const QString &path) {
    if (path.endsWith("/B/"))
      while (!paused)
        std::this_thread::yield();
  };
  Songs->StartScan();
  ASSERT_TRUE(SpinUntil([this] { return Songs->AllThreadPaused(); }, 20000));
  SpinUntil([] { return false; }, 300);
  // B, found meanwhile, waits with the scan.
  EXPECT_EQ(Handled(), QStringList({"handled A/a.mp3"}));
  EXPECT_FALSE(Events().contains("list C/"));
  EXPECT_FALSE(done_);
  Songs->ResumeAllThreads();
  EXPECT_FALSE(Songs->AllThreadPaused());
  ASSERT_TRUE(SpinUntil([this] { return done_.load(); }, 20000));
  EXPECT_EQ(Handled(), QStringList({"handled A/a.mp3", "handled B/b.mp3", "handled C/c.mp3"}));
}

TEST_F(SongsManagerScanTest, RescanStartsFromTheFirstDriveWithoutTheStoredResumePoint) {
  Watchdog watchdog(30s);
  // The settings say the computer was scanned and a run stopped in B.
  TVynLocalSetting &scan = *Shell.Settings.LocalSet;
  scan.QuickSearched = scan.MyComputerScanned = scan.SkipLast = true;
  scan.LastPath = tree_.Path("B/");
  Songs->ApplySettings();
  Songs->StartScan();
  EXPECT_FALSE(Local().Scanning());

  Songs->SetMediaFilesSpace(1234);
  qint64 shown = -1; // the space a window shows: read at each UpdateSongsSpace
  QObject listener;  // the test's: its connection goes before the manager does
  QObject::connect(Songs.get(), &TVynSongsManager::UpdateSongsSpace, &listener,
                   [&]() { shown = Songs->MediaFilesSpace(); });
  Songs->RescanComputer();
  // The space shown stays until it is counted afresh from the files listed.
  EXPECT_EQ(Songs->MediaFilesSpace(), 1234);
  // The count runs beside the scan, before or after it adds the tree's files: either way
  // the space shown at the end is theirs, 3 x 100 bytes, and not added to the old 1234.
  ASSERT_TRUE(SpinUntil([&] { return done_.load() && shown == 300; }, 20000))
      << "space shown " << shown;
  EXPECT_EQ(Handled(), QStringList({"handled A/a.mp3", "handled B/b.mp3", "handled C/c.mp3"}));
  EXPECT_TRUE(Local().MyComputerScanned);
}

} // namespace
} // namespace ZydTest
