#include "services/sync/VynSynchronizeCenter.h"

#include "Components/Platform/AtomicFile.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "support/UserMask.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Bytes whose value follows their position, so a shifted or truncated copy shows.
QByteArray Pattern(qint64 size, int seed = 0) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i)
    bytes[i] = char((i * 7 + i / 251 + seed) & 0xFF);
  return bytes;
}

class SyncEngineTest : public ::testing::Test {
protected:
  SyncEngineTest() {
    center.TargetFolder = device.File(QStringLiteral("Music"));
    center.OnItemStart = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
      notices << QStringLiteral("start ") + item->SongTitle;
    };
    center.OnItemProgress = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
      notices << QStringLiteral("progress ") + item->SongTitle;
      if (OnProgress)
        OnProgress(item);
    };
    center.OnItemDone = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
      notices << QStringLiteral("done ") + item->SongTitle;
    };
    center.OnItemError = [this](TVynSynchronizeCenter *, TVynSyncItem *item) {
      notices << QStringLiteral("error ") + item->SongTitle;
    };
    center.OnSyncDone = [this](TVynSynchronizeCenter *) {
      notices << QStringLiteral("sync done");
      ++syncDone;
    };
  }

  // A song file of Size pattern bytes in the computer folder, as a waiting song.
  TVynSyncItem *AddSong(const QString &name, qint64 size, quint32 delay = 0) {
    const QString file = computer.File(name);
    EXPECT_TRUE(ZydTest::WriteAll(file, Pattern(size)));
    TVynSyncItem *item = center.Items()->AddNewItem();
    item->SetSrcFileName(file);
    item->SongTitle = name;
    item->CopyDelayTickCount = delay;
    return item;
  }

  // The worker waits before writing block N (counted over the run) until Released answers
  // true; the other blocks are written as usual.
  void GateBlock(int n, std::function<bool()> released) {
    center.WriteBlock = [this, n, released](Platform::AtomicFile &file, const char *data,
                                            qint64 size) {
      if (++written == n)
        while (!released())
          std::this_thread::sleep_for(1ms);
      return file.write(data, size);
    };
  }

  // Starts a run that pauses after its first block; answers once the worker is held.
  void StartPaused() {
    // The first block is written only once the pause was asked for.
    GateBlock(1, [this] { return released.load(); });
    center.Start();
    center.TogglePause();
    released = true;
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return center.WorkerHeld(); }, 20000));
  }

  // The first progress notice stops the run; the second block waits for that stop.
  void StopAtFirstBlock() {
    GateBlock(2, [this] { return center.Stopping(); });
    OnProgress = [this](TVynSyncItem *) {
      if (center.IsRunning() && !center.Stopping())
        center.Stop();
    };
  }

  QString Target(const QString &name) const { return center.TargetFolder + "/" + name; }
  QStringList DeviceFiles() const {
    return QDir(center.TargetFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  void RunToEnd() {
    const int before = syncDone;
    center.Start();
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return syncDone > before; }, 20000));
  }

  ZydTest::Watchdog watchdog{60s};
  ZydTest::TempDir computer, device;
  TVynSynchronizeCenter center;
  QStringList notices;
  int syncDone = 0;
  std::function<void(TVynSyncItem *)> OnProgress;
  std::atomic<int> written{0};
  std::atomic<bool> released{false};
};

TEST_F(SyncEngineTest, BlockSizesGiveByteEqualTargetsAndOneNoticePerBlock) {
  struct Case {
    qint64 size;
    int progress;
  };
  const Case cases[] = {{0, 0}, {65536, 1}, {65537, 2}, {3 * 65536 + 100, 4}};
  for (const Case &c : cases) {
    const QString name = QStringLiteral("song%1.mp3").arg(c.size);
    AddSong(name, c.size);
  }
  RunToEnd();
  for (const Case &c : cases) {
    const QString name = QStringLiteral("song%1.mp3").arg(c.size);
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ZydTest::ReadAll(Target(name)), Pattern(c.size));
    EXPECT_TRUE(QFile::exists(Target(name)));
    EXPECT_EQ(notices.count(QStringLiteral("progress ") + name), c.progress);
    EXPECT_EQ(notices.count(QStringLiteral("done ") + name), 1);
  }
  for (int i = 0; i < center.Items()->Count(); ++i)
    EXPECT_EQ(center.Items()->GetItem(i)->State(), sisSyncDone);
  EXPECT_EQ(notices.last(), QStringLiteral("sync done"));
  EXPECT_EQ(center.RunState(), TVynSynchronizeCenter::rsFinished);
  EXPECT_FALSE(center.IsRunning());
  EXPECT_EQ(center.CurrentIndex(), -1);
  // Only the songs are left on the device: no temporary files.
  EXPECT_EQ(DeviceFiles().size(), 4);
}

// A song synced to a device is the user's, as a copy the user made: under the program's
// own mask it takes 0666 less the user's own mask, and the folder made for it 0777 less
// it.
TEST_F(SyncEngineTest, ASyncedSongTakesTheUsersOwnMask) {
  const struct {
    mode_t mask, file, folder;
  } cases[] = {{077, 0600, 0700}, {002, 0664, 0775}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mask);
    ZydTest::ExpectUnderUserMask(c.mask, [&] {
      ASSERT_FALSE(QFile::exists(center.TargetFolder)); // the run makes it
      AddSong(QStringLiteral("song.mp3"), 70000);
      RunToEnd();
      EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("song.mp3"))), Pattern(70000));
      EXPECT_EQ(ZydTest::ModeOf(Target(QStringLiteral("song.mp3"))), c.file);
      EXPECT_EQ(ZydTest::ModeOf(center.TargetFolder), c.folder);
    });
  }
}

TEST_F(SyncEngineTest, ALongerOldTargetEndsWithTheSourcesLength) {
  ASSERT_TRUE(ZydTest::WriteAll(Target(QStringLiteral("a.mp3")), QByteArray(200000, 'x')));
  AddSong(QStringLiteral("a.mp3"), 70000);
  RunToEnd();
  EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("a.mp3"))), Pattern(70000));
}

// The room is that of the checked songs: an unchecked song takes none. The first checked
// song that does not fit and every one after it are skipped; a full device (0 bytes free)
// takes only an empty song, and with the free space unknown every song is tried.
TEST_F(SyncEngineTest, FreeSpaceDecidesWhichCheckedSongsAreCopied) {
  constexpr qint64 kKiB = 1024;
  struct Song {
    const char *name;
    qint64 size;
    bool checked;
  };
  const Song songs[] = {{"empty.mp3", 0, true},
                        {"first.mp3", 40 * kKiB, true},
                        {"unchecked.mp3", 50 * kKiB, false},
                        {"second.mp3", 50 * kKiB, true},
                        {"third.mp3", 20 * kKiB, true},
                        {"fourth.mp3", 5 * kKiB, true}};
  const struct {
    const char *why;
    qint64 free;
    QList<TVynSyncItemState> after;
  } cases[] = {
      {"100 KiB free", 100 * kKiB,
       {sisSyncDone, sisSyncDone, sisWaitSync, sisSyncDone, sisUnused, sisUnused}},
      {"the device is full", 0,
       {sisSyncDone, sisUnused, sisWaitSync, sisUnused, sisUnused, sisUnused}},
      {"the free space is unknown", -1,
       {sisSyncDone, sisSyncDone, sisWaitSync, sisSyncDone, sisSyncDone, sisSyncDone}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    center.Items()->Clear();
    ASSERT_TRUE(QDir(center.TargetFolder).removeRecursively());
    center.FreeSpace = [free = c.free](const QString &) { return free; };
    QStringList copied;
    for (int i = 0; i < int(std::size(songs)); ++i) {
      AddSong(QString::fromLatin1(songs[i].name), songs[i].size)->SyncUsed = songs[i].checked;
      if (c.after[i] == sisSyncDone)
        copied << QString::fromLatin1(songs[i].name);
    }
    RunToEnd();
    for (int i = 0; i < int(std::size(songs)); ++i)
      EXPECT_EQ(int(center.Items()->GetItem(i)->State()), int(c.after[i])) << songs[i].name;
    copied.sort();
    EXPECT_EQ(DeviceFiles(), copied);
    EXPECT_EQ(center.SkippedForSpaceCount(), c.after.count(sisUnused));
  }
}

// A song skipped for want of space, whose copy failed, or whose file was gone, is counted by
// its run and stays due: the next run copies it once there is room, the device takes it, or
// its file is back.
TEST_F(SyncEngineTest, ASongSkippedFailedOrWhoseFileWasGoneIsCopiedByALaterRun) {
  std::atomic<qint64> free{100000};
  center.FreeSpace = [&free](const QString &) { return free.load(); };
  TVynSyncItem *first = AddSong(QStringLiteral("first.mp3"), 50000);
  TVynSyncItem *refused = AddSong(QStringLiteral("refused.mp3"), 1000);
  TVynSyncItem *gone = AddSong(QStringLiteral("gone.mp3"), 1000);
  TVynSyncItem *big = AddSong(QStringLiteral("big.mp3"), 60000);
  ASSERT_TRUE(QFile::rename(gone->SrcFileName(), computer.File(QStringLiteral("away.mp3"))));
  std::atomic<bool> refuse{true};
  center.WriteBlock = [&refuse](Platform::AtomicFile &file, const char *data, qint64 size) {
    return !(refuse && file.target().endsWith(QLatin1String("/refused.mp3"))) &&
           file.write(data, size);
  };
  RunToEnd();
  EXPECT_EQ(first->State(), sisSyncDone);
  EXPECT_EQ(refused->State(), sisSyncFailed);
  EXPECT_EQ(gone->State(), sisSourceGone);
  EXPECT_EQ(big->State(), sisUnused);
  EXPECT_EQ(center.CopiedCount(), 1);
  EXPECT_EQ(center.FailedCount(), 1);
  EXPECT_EQ(center.MissingCount(), 1);
  EXPECT_EQ(center.SkippedForSpaceCount(), 1);
  EXPECT_EQ(center.NotCopiedCount(), 3);
  for (const TVynSyncItem *item : {refused, gone, big}) {
    EXPECT_TRUE(item->AwaitsSync());
    EXPECT_EQ(item->LastRun(), center.RunNumber());
  }

  // Room made, the device takes the song, the file back.
  free = 1 << 20;
  refuse = false;
  ASSERT_TRUE(QFile::rename(computer.File(QStringLiteral("away.mp3")), gone->SrcFileName()));
  RunToEnd();
  for (const TVynSyncItem *item : {refused, gone, big})
    EXPECT_EQ(item->State(), sisSyncDone) << item->SongTitle.toStdString();
  EXPECT_EQ(center.CopiedCount(), 3);
  EXPECT_EQ(center.NotCopiedCount(), 0);
  EXPECT_EQ(DeviceFiles(),
            QStringList({"big.mp3", "first.mp3", "gone.mp3", "refused.mp3"}));
}

// Two songs of one file name from two folders: the later one is not copied over the song
// synced before it, in the same run or a later one, and says so; the device keeps the
// first song's bytes.
TEST_F(SyncEngineTest, ASongIsNotCopiedOverAnotherOfTheSameFileName) {
  for (const bool laterRun : {false, true}) {
    SCOPED_TRACE(laterRun ? "in a later run" : "in the same run");
    center.Items()->Clear();
    ASSERT_TRUE(QDir(center.TargetFolder).removeRecursively());
    TVynSyncItem *songs[2];
    for (int i = 0; i < 2; ++i) {
      const QString folder = computer.File(QString::number(i));
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_TRUE(ZydTest::WriteAll(folder + "/song.mp3", Pattern(70000, i + 1)));
      songs[i] = center.Items()->AddNewItem();
      songs[i]->SetSrcFileName(folder + "/song.mp3");
      songs[i]->SongTitle = QString::number(i);
      songs[i]->CopyDelayTickCount = 0;
    }
    songs[1]->SyncUsed = !laterRun;
    RunToEnd();
    if (laterRun) {
      songs[1]->SyncUsed = true;
      RunToEnd();
    }
    EXPECT_EQ(songs[0]->State(), sisSyncDone);
    EXPECT_EQ(songs[1]->State(), sisNameTaken);
    EXPECT_EQ(center.NameTakenCount(), 1);
    EXPECT_EQ(center.CopiedCount(), laterRun ? 0 : 1);
    EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("song.mp3"))), Pattern(70000, 1));
    // Still not copied by the next run; its row says why again.
    RunToEnd();
    EXPECT_EQ(songs[1]->State(), sisNameTaken);
    EXPECT_EQ(center.NameTakenCount(), 1);
    EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("song.mp3"))), Pattern(70000, 1));
  }
}

TEST_F(SyncEngineTest, StopDuringACopyRemovesThePartialFileAndEndsTheRun) {
  TVynSyncItem *slow = AddSong(QStringLiteral("slow.mp3"), 20 * 65536, 5);
  AddSong(QStringLiteral("next.mp3"), 1000);
  StopAtFirstBlock();
  center.Start();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return syncDone > 0; }, 20000));
  EXPECT_EQ(slow->State(), sisSyncFailed);
  EXPECT_TRUE(DeviceFiles().isEmpty()) << DeviceFiles().join(u',').toStdString();
  // The error, then the end; the next song was never started.
  EXPECT_EQ(notices.mid(notices.indexOf(QStringLiteral("error slow.mp3"))),
            QStringList({QStringLiteral("error slow.mp3"), QStringLiteral("sync done")}));
  EXPECT_FALSE(notices.contains(QStringLiteral("start next.mp3")));
  // After a stop the centre is idle.
  EXPECT_EQ(center.RunState(), TVynSynchronizeCenter::rsIdle);
  EXPECT_FALSE(center.IsRunning());
}

TEST_F(SyncEngineTest, AStoppedCopyLeavesAnOldTargetWhole) {
  ASSERT_TRUE(ZydTest::WriteAll(Target(QStringLiteral("slow.mp3")), QByteArray("old song")));
  AddSong(QStringLiteral("slow.mp3"), 20 * 65536, 5);
  StopAtFirstBlock();
  center.Start();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return syncDone > 0; }, 20000));
  EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("slow.mp3"))), QByteArray("old song"));
  EXPECT_EQ(DeviceFiles(), QStringList({QStringLiteral("slow.mp3")}));
}

TEST_F(SyncEngineTest, StartingAgainCopiesNothingThatIsDone) {
  AddSong(QStringLiteral("a.mp3"), 1000);
  RunToEnd();
  ASSERT_EQ(notices.count(QStringLiteral("start a.mp3")), 1);
  ASSERT_TRUE(QFile::remove(Target(QStringLiteral("a.mp3"))));
  notices.clear();
  RunToEnd();
  EXPECT_EQ(notices, QStringList({QStringLiteral("sync done")}));
  EXPECT_FALSE(QFile::exists(Target(QStringLiteral("a.mp3"))));
}

TEST_F(SyncEngineTest, AnEmptyListPostsNothing) {
  center.Start();
  // A notice would have to come through the queue: run it, then look.
  ZydTest::SpinUntil([] { return false; }, 100);
  center.Stop();
  EXPECT_TRUE(notices.isEmpty());
  EXPECT_EQ(center.RunState(), TVynSynchronizeCenter::rsIdle);
}

TEST_F(SyncEngineTest, AWriteFailureLeavesTheOldTargetWholeAndNoTemporaryFile) {
  ASSERT_TRUE(ZydTest::WriteAll(Target(QStringLiteral("a.mp3")), QByteArray("old song")));
  TVynSyncItem *item = AddSong(QStringLiteral("a.mp3"), 3 * 65536);
  AddSong(QStringLiteral("b.mp3"), 500);
  // The device runs full after the first block.
  int blocks = 0;
  center.WriteBlock = [&blocks](Platform::AtomicFile &file, const char *data, qint64 size) {
    return ++blocks < 2 && file.write(data, size);
  };
  RunToEnd();
  EXPECT_EQ(item->State(), sisSyncFailed);
  EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("a.mp3"))), QByteArray("old song"));
  EXPECT_TRUE(notices.contains(QStringLiteral("error a.mp3")));
  // The run goes on with the next song (the device took no more blocks).
  EXPECT_TRUE(notices.contains(QStringLiteral("error b.mp3")));
  EXPECT_EQ(DeviceFiles(), QStringList({QStringLiteral("a.mp3")}));
}

TEST_F(SyncEngineTest, APauseHoldsTheCopyAndResumeFinishesIt) {
  TVynSyncItem *item = AddSong(QStringLiteral("a.mp3"), 8 * 65536, 1);
  StartPaused();
  const qint64 held = item->CopiedBytes();
  EXPECT_LT(held, 8 * 65536);
  EXPECT_EQ(item->State(), sisCopying);
  ZydTest::SpinUntil([] { return false; }, 50);
  EXPECT_EQ(item->CopiedBytes(), held);
  EXPECT_EQ(syncDone, 0);
  EXPECT_FALSE(QFile::exists(Target(QStringLiteral("a.mp3"))));

  center.TogglePause();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return syncDone > 0; }, 20000));
  EXPECT_EQ(item->State(), sisSyncDone);
  EXPECT_EQ(ZydTest::ReadAll(Target(QStringLiteral("a.mp3"))), Pattern(8 * 65536));
}

TEST_F(SyncEngineTest, AStopWhilePausedEndsTheRun) {
  TVynSyncItem *item = AddSong(QStringLiteral("a.mp3"), 8 * 65536, 1);
  StartPaused();
  center.Stop();
  EXPECT_FALSE(center.IsRunning());
  // The last notices may still be on their way.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return syncDone == 1; }));
  EXPECT_EQ(item->State(), sisSyncFailed);
  EXPECT_TRUE(DeviceFiles().isEmpty());
  EXPECT_FALSE(center.IsRunning());
}

TEST_F(SyncEngineTest, NoticesOfAFreedSongAreDropped) {
  AddSong(QStringLiteral("a.mp3"), 4 * 65536, 5);
  GateBlock(2, [this] { return center.Stopping(); });
  OnProgress = [this](TVynSyncItem *) {
    if (center.IsRunning() && !center.Stopping()) {
      center.Stop();
      // The list is rebuilt after the stop; what the worker posted for its songs is dropped.
      center.Items()->Clear();
      notices << QStringLiteral("cleared");
    }
  };
  center.Start();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return syncDone > 0; }, 20000));
  ZydTest::SpinUntil([] { return false; }, 50);
  const QStringList after = notices.mid(notices.indexOf(QStringLiteral("cleared")) + 1);
  EXPECT_TRUE(after.isEmpty() || after == QStringList({QStringLiteral("sync done")}))
      << after.join(u',').toStdString();
}

} // namespace
