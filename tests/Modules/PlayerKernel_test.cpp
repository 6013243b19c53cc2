// The player kernel over libmpv, with null audio and video outputs, playing small songs made
// by ffmpeg: the events a song gives from open to end, position, pause, stop, and what the
// kernel refuses to open.
#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QFile>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Names shows an id that is missing from this map as its number.
const QMap<int, QString> kEventNames = {
    {pceClose, "OnClose"},
    {pceAfterOpen, "OnAfterOpen"},
    {pcePlayComplete, "OnPlayComplete"},
    {pceAfterPlay, "OnAfterPlay"},
    {pceStreamMoved, "OnStreamMoved"},
    {pceSetMaxValue, "OnSetMaxValue"},
    {pceStop, "OnStop"},
    {pceKernelClose, "OnKernelClose"},
    {pcePlayFailed, "OnPlayFailed"},
    {pcePlaying, "OnPlaying"},
};

// Records the kernel's events in order, from any thread.
class EventLog : public IVynPlayCenterEvents {
public:
  // Only the event id is kept and the arguments are ignored. The mutex is there because the kernel
  // may call this from its own threads while the test reads the log.
  void InvokeEvent(int dispId, QVariantList &) override {
    std::lock_guard lock(mutex_);
    ids_.push_back(dispId);
  }
  int Count(int dispId) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(ids_.begin(), ids_.end(), dispId));
  }
  // The events as names; a run of OnStreamMoved is one "OnStreamMoved...".
  QStringList Names() const {
    std::lock_guard lock(mutex_);
    QStringList names;
    // Playing, Moved, Moved, Moved, Complete gives "OnPlaying", "OnStreamMoved...",
    // "OnPlayComplete". A later run of moves after another event shows again as its own entry.
    for (int id : ids_) {
      const QString name = kEventNames.value(id, QString::number(id));
      if (id == pceStreamMoved && !names.isEmpty() && names.last() == "OnStreamMoved...")
        continue;
      names << (id == pceStreamMoved ? "OnStreamMoved..." : name);
    }
    return names;
  }

private:
  mutable std::mutex mutex_;
  std::vector<int> ids_; // guarded by mutex_
};

class PlayerKernel : public ::testing::Test {
protected:
  // Every test waits on libmpv's threads, from its first open to the kernel's end.
  ZydTest::Watchdog watchdog_{60s};

  // The songs are made once for every suite of this file.
  static void SetUpTestSuite() {
    // The three fixtures built on this class each run SetUpTestSuite. The filled folder_ makes the
    // later runs return, so the modules are registered and the songs made only once.
    if (!folder_.isEmpty())
      return;
    // Null audio and video outputs let playback run without any device.
    RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
    folder_ = ZydTest::UserHome() + "/songs";
    using ZydTest::MediaKind;
    const struct {
      const char *name;
      MediaKind kind;
      int seconds;
    } songs[] = {{"song.mp3", MediaKind::Mp3, 2}, {"song.wma", MediaKind::Wma, 2},
                 {"song.wav", MediaKind::Wav, 2}, {"mp3named.wma", MediaKind::Mp3, 2},
                 {"clip.avi", MediaKind::Avi, 2}, {"short.mp3", MediaKind::Mp3, 1}};
    for (const auto &song : songs)
      ASSERT_TRUE(ZydTest::MakeMediaFile(Path(song.name), song.kind, song.seconds));
    // The truncated MP3 is the first half of song.mp3. The garbage file is a fixed byte pattern,
    // the same on every run, and the M3U lists the absolute path of song.mp3.
    const QByteArray mp3 = ZydTest::ReadAll(Path("song.mp3"));
    ASSERT_TRUE(ZydTest::WriteAll(Path("truncated.mp3"), mp3.left(mp3.size() / 2)));
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
      garbage.append(static_cast<char>((i * 7919) % 251));
    ASSERT_TRUE(ZydTest::WriteAll(Path("garbage.mp3"), garbage));
    ASSERT_TRUE(
        ZydTest::WriteAll(Path("list.m3u"), "#EXTM3U\n" + Path("song.mp3").toUtf8() + "\n"));
  }

  // A new kernel is made for each test, and the log is advised before any open so that no event is
  // missed.
  void SetUp() override {
    kernel_ = Platform::CreateModuleAs<IVynPlayCenter>(VynPlayCenterProgId);
    ASSERT_TRUE(kernel_);
    log_ = std::make_shared<EventLog>();
    kernel_->Advise(log_);
  }

  static QString Path(const QString &name) { return folder_ + '/' + name; }

  // WaitFor polls the log for up to 60 seconds and is true once the event has been seen count
  // times.
  bool WaitFor(int dispId, int count = 1) {
    return ZydTest::SpinUntil([&] { return log_->Count(dispId) >= count; }, 60000);
  }
  // Opens and plays a file; false when the kernel refuses it.
  bool OpenAndPlay(const QString &fileName) {
    kernel_->SetFileName(fileName);
    if (!kernel_->Open())
      return false;
    kernel_->Play();
    return true;
  }

  static QString folder_; // below the per-user folder, which goes with the test program
  std::shared_ptr<IVynPlayCenter> kernel_;
  std::shared_ptr<EventLog> log_;
};

QString PlayerKernel::folder_;

struct SongCase {
  const char *file;
  int mediaType;
};

class PlayerKernelSongs : public PlayerKernel, public ::testing::WithParamInterface<SongCase> {};

// The songs last two seconds, so the duration is allowed 100 ms either way. After OnPlayComplete
// the kernel reports not playing. The media type comes from the content: mp3named.wma gives
// mafMP3.
TEST_P(PlayerKernelSongs, PlaysToTheEndWithEveryEventInOrder) {
  const QString file = Path(GetParam().file);
  ASSERT_TRUE(OpenAndPlay(file));
  ASSERT_TRUE(WaitFor(pcePlayComplete));
  EXPECT_EQ(log_->Names(), (QStringList{"OnAfterOpen", "OnSetMaxValue", "OnPlaying", "OnAfterPlay",
                                        "OnStreamMoved...", "OnPlayComplete"}));
  EXPECT_NEAR(kernel_->GetDuration(), 2000, 100);
  EXPECT_FALSE(kernel_->GetPlaying());
  EXPECT_EQ(kernel_->GetFileName(), file);
  auto object = kernel_->GetKernelObject();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetMediaType(), GetParam().mediaType);
  EXPECT_EQ(object->GetTimeFormat(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlayerKernelSongs,
    ::testing::Values(SongCase{"song.mp3", mafMP3}, SongCase{"song.wma", mafWMA},
                      SongCase{"song.wav", mafWAV},
                      // content decides, not the extension
                      SongCase{"mp3named.wma", mafMP3}, SongCase{"clip.avi", mafAVI}),
    [](const auto &info) { return QString(info.param.file).replace('.', '_').toStdString(); });

struct EndCase {
  const char *file;
  int end;
};

class PlayerKernelEnds : public PlayerKernel, public ::testing::WithParamInterface<EndCase> {};

// After this file's end event, short.mp3 is played to completion. One end per song then gives a
// total of two. A truncated file completes twice, counting short.mp3, while a failed file gives
// one OnPlayFailed and one OnPlayComplete.
TEST_P(PlayerKernelEnds, EndsOnceWithTheRightEvent) {
  ASSERT_TRUE(OpenAndPlay(Path(GetParam().file)));
  ASSERT_TRUE(WaitFor(GetParam().end));
  // The next song's end shows that libmpv has reported everything of this one.
  ASSERT_TRUE(OpenAndPlay(Path("short.mp3")));
  ASSERT_TRUE(WaitFor(pcePlayComplete, GetParam().end == pcePlayComplete ? 2 : 1));
  EXPECT_EQ(log_->Count(pcePlayComplete) + log_->Count(pcePlayFailed), 2);
  EXPECT_EQ(log_->Count(GetParam().end), GetParam().end == pcePlayComplete ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerKernelEnds,
                         ::testing::Values(
                             // plays what is there
                             EndCase{"truncated.mp3", pcePlayComplete},
                             EndCase{"garbage.mp3", pcePlayFailed},
                             // the player follows no playlist
                             EndCase{"list.m3u", pcePlayFailed}),
                         [](const auto &info) {
                           return QString(info.param.file).replace('.', '_').toStdString();
                         });

// Pausing first keeps playback from moving the position on, so it has to land between 1450 and
// 1600 ms.
TEST_F(PlayerKernel, SetPositionMovesThePosition) {
  ASSERT_TRUE(OpenAndPlay(Path("song.mp3")));
  ASSERT_TRUE(WaitFor(pcePlaying));
  kernel_->Pause();
  kernel_->SetPosition(1500);
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return kernel_->GetPosition() >= 1450; }, 60000))
      << kernel_->GetPosition();
  EXPECT_LT(kernel_->GetPosition(), 1600);
}

// SpinUntil with a predicate that is never true serves as a timed wait. The position must hold
// while paused. Resuming gives a second OnPlaying but no second OnAfterPlay.
TEST_F(PlayerKernel, PauseHoldsThePositionAndResumePlaysOn) {
  ASSERT_TRUE(OpenAndPlay(Path("song.mp3")));
  ASSERT_TRUE(WaitFor(pcePlaying));
  kernel_->Pause();
  EXPECT_FALSE(kernel_->GetPlaying());
  ZydTest::SpinUntil([] { return false; }, 300);
  const int held = kernel_->GetPosition();
  ZydTest::SpinUntil([] { return false; }, 400);
  EXPECT_EQ(kernel_->GetPosition(), held);
  EXPECT_LT(held, 1500);

  kernel_->Resume();
  EXPECT_TRUE(kernel_->GetPlaying());
  ASSERT_TRUE(WaitFor(pcePlaying, 2));
  ASSERT_TRUE(WaitFor(pcePlayComplete));
  EXPECT_EQ(log_->Count(pceAfterPlay), 1);
  EXPECT_GT(kernel_->GetPosition(), held);
}

// OnStop is counted right after Stop returns, so it arrives before Stop returns. The single
// OnPlayComplete, seen after a further 100 ms, belongs to short.mp3, so the stopped song never
// completed or failed.
TEST_F(PlayerKernel, StopEndsTheSongWithOnStopNeverAsComplete) {
  ASSERT_TRUE(OpenAndPlay(Path("song.mp3")));
  ASSERT_TRUE(WaitFor(pcePlaying));
  kernel_->Stop();
  EXPECT_EQ(log_->Count(pceStop), 1);
  EXPECT_FALSE(kernel_->GetPlaying());
  // The next song's end shows that libmpv has reported everything of the stopped one.
  ASSERT_TRUE(OpenAndPlay(Path("short.mp3")));
  ASSERT_TRUE(WaitFor(pcePlayComplete));
  ZydTest::SpinUntil([] { return false; }, 100);
  EXPECT_EQ(log_->Count(pcePlayComplete), 1);
  EXPECT_EQ(log_->Count(pcePlayFailed), 0);
  EXPECT_EQ(log_->Count(pceStop), 1);
}

// Opening over a playing song fires OnStop before the new open returns. Both songs started, giving
// two OnAfterPlay, but only the second completes.
TEST_F(PlayerKernel, OpenOverAPlayingSongStopsIt) {
  ASSERT_TRUE(OpenAndPlay(Path("song.mp3")));
  ASSERT_TRUE(WaitFor(pcePlaying));
  ASSERT_TRUE(OpenAndPlay(Path("short.mp3")));
  EXPECT_EQ(log_->Count(pceStop), 1);
  ASSERT_TRUE(WaitFor(pcePlayComplete));
  ZydTest::SpinUntil([] { return false; }, 100);
  EXPECT_EQ(log_->Count(pcePlayComplete), 1);
  EXPECT_EQ(log_->Count(pceAfterPlay), 2);
}

// The last two events are OnStop then OnClose, and position and duration go back to 0.
TEST_F(PlayerKernel, CloseStopsAndCloses) {
  ASSERT_TRUE(OpenAndPlay(Path("song.mp3")));
  ASSERT_TRUE(WaitFor(pcePlaying));
  kernel_->Close();
  const QStringList names = log_->Names();
  EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"OnStop", "OnClose"}));
  EXPECT_EQ(kernel_->GetPosition(), 0);
  EXPECT_EQ(kernel_->GetDuration(), 0);
  // Play without an open file does nothing.
  kernel_->Play();
  EXPECT_FALSE(kernel_->GetPlaying());
}

// Refused here: the file, edl and av URL forms, an http address on port 9, relative names, an
// empty name, a folder, a missing file, a device and a name with an embedded NUL. None may fire
// any event, and Play after them does nothing either.
TEST_F(PlayerKernel, OpenRefusesWhatItMustNotPlay) {
  const QString song = Path("song.mp3");
  const QString refused[] = {"file://" + song,
                             "edl://" + song,
                             "av://lavfi:sine",
                             "http://127.0.0.1:9/song.mp3",
                             "song.mp3",
                             "./song.mp3",
                             "",
                             folder_,
                             Path("missing.mp3"),
                             "/dev/zero",
                             song + QChar(0) + "x"};
  for (const QString &name : refused) {
    kernel_->SetFileName(name);
    EXPECT_FALSE(kernel_->Open()) << name.toStdString();
  }
  kernel_->Play();
  ZydTest::SpinUntil([] { return false; }, 200);
  EXPECT_EQ(log_->Names(), QStringList());
}

// A refused open over a playing song still stops it. The following Play starts nothing, so there
// is no second OnPlaying and no OnPlayComplete.
TEST_F(PlayerKernel, ARefusedOpenLeavesNothingToPlay) {
  ASSERT_TRUE(OpenAndPlay(Path("song.mp3")));
  ASSERT_TRUE(WaitFor(pcePlaying));
  EXPECT_FALSE(OpenAndPlay("song.mp3"));
  kernel_->Play();
  EXPECT_EQ(log_->Count(pceStop), 1);
  EXPECT_FALSE(kernel_->GetPlaying());
  ZydTest::SpinUntil([] { return false; }, 300);
  EXPECT_EQ(log_->Count(pcePlaying), 1);
  EXPECT_EQ(log_->Count(pcePlayComplete), 0);
}

TEST_F(PlayerKernel, CacheUsedForWebSongsOnly) {
  const struct {
    const char *name;
    bool cached;
  } cases[] = {{"http://host/a.mp3", true}, {"HTTPS://host/a.mp3", true},
               {"ftp://host/a.mp3", true},  {"www.host.com/a.mp3", true},
               {"rtsp://host/a.rm", false}, {"mms://host/a.wma", false},
               {"/music/a.mp3", false},     {"file:///music/a.mp3", false}};
  for (const auto &c : cases) {
    kernel_->SetFileName(c.name);
    auto object = kernel_->GetKernelObject();
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetCacheUsed(), c.cached) << c.name;
  }
  kernel_->SetFileName("");
  EXPECT_FALSE(kernel_->GetKernelObject());
}

// A second CloseKernel fires no second OnKernelClose. After the kernel is closed, Open fails even
// for a good song.
TEST_F(PlayerKernel, CloseKernelEndsTheKernel) {
  kernel_->CloseKernel();
  kernel_->CloseKernel();
  EXPECT_EQ(log_->Names(), QStringList{"OnKernelClose"});
  kernel_->SetFileName(Path("song.mp3"));
  EXPECT_FALSE(kernel_->Open());
}

} // namespace
