// The kernel's stream source, fed through the binding by a plain in-memory feeder that
// answers the stream events as the play cache does: bytes arrive in steps, a read for bytes
// not there yet waits, the end of the song answers 0 and a failed download -1.
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "playback/VynPlayCenter.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QRegularExpression>
#include <QTimer>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// A song in memory that arrives in steps. The stream handlers run on the kernel's reader
// thread; the test feeds and fails on its own.
class MemoryFeeder {
public:
  explicit MemoryFeeder(QByteArray song) : song_(std::move(song)) {}

  void Hook(TVynPlayCenter &core) {
    core.OnStreamFileOpen = [](TVynPlayCenter *sender) {
      sender->DefaultInterface()->SetStreamFileOpenResult(-1);
    };
    core.OnStreamFileLen = [this](TVynPlayCenter *sender) {
      sender->DefaultInterface()->SetStreamFileLenResult(static_cast<int>(song_.size()));
    };
    core.OnStreamFileQuery = [this](TVynPlayCenter *sender, int count) {
      sender->DefaultInterface()->SetStreamFileQueryResult(0);
      sender->DefaultInterface()->SetStreamFileQueryResult(Query(count));
    };
    core.OnStreamFileRead = [this](TVynPlayCenter *sender, void *buffer, int count) {
      sender->DefaultInterface()->SetStreamFileReadResult(0);
      sender->DefaultInterface()->SetStreamFileReadResult(Read(buffer, count));
    };
    core.OnStreamFileSeek = [this](TVynPlayCenter *sender, int position) {
      sender->DefaultInterface()->SetStreamFileSeekResult(0);
      sender->DefaultInterface()->SetStreamFileSeekResult(Seek(position));
    };
    core.OnStreamFileClose = [this](TVynPlayCenter *) {
      std::lock_guard lock(mutex_);
      ++closes_;
      changed_.notify_all();
    };
  }

  void Feed(int bytes) {
    std::lock_guard lock(mutex_);
    available_ = std::min<qsizetype>(available_ + bytes, song_.size());
    changed_.notify_all();
  }
  void Fail() {
    std::lock_guard lock(mutex_);
    failed_ = true;
    changed_.notify_all();
  }
  int Available() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(available_);
  }
  int Size() const { return static_cast<int>(song_.size()); }
  bool Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  int Waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
  }
  int Closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }

private:
  // Waits until the bytes up to Position + Count (at most the song's end) are there, the
  // download failed or the stream was closed; false for the last two.
  bool WaitFor(std::unique_lock<std::mutex> &lock, int count) {
    const qsizetype target = std::min<qsizetype>(position_ + count, song_.size());
    if (available_ < target && !failed_ && !closes_) {
      ++waits_;
      waiting_ = true;
      changed_.wait(lock, [&] { return available_ >= target || failed_ || closes_; });
      waiting_ = false;
    }
    return !failed_ && !closes_;
  }
  int Query(int count) {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, count))
      return 0;
    return static_cast<int>(std::min<qsizetype>(count, available_ - position_));
  }
  int Read(void *buffer, int count) {
    std::unique_lock lock(mutex_);
    if (!WaitFor(lock, count))
      return -1;
    const int copied = static_cast<int>(std::min<qsizetype>(count, available_ - position_));
    std::memcpy(buffer, song_.constData() + position_, copied);
    position_ += copied;
    return copied;
  }
  int Seek(int position) {
    std::lock_guard lock(mutex_);
    if (position > available_)
      return 0;
    position_ = position;
    return -1;
  }

  const QByteArray song_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  qsizetype available_ = 0; // guarded by mutex_
  qsizetype position_ = 0;  // guarded by mutex_
  bool failed_ = false;     // guarded by mutex_
  bool waiting_ = false;    // guarded by mutex_
  int waits_ = 0;           // guarded by mutex_
  int closes_ = 0;          // guarded by mutex_
};

class PlayKernelStream : public ::testing::Test {
protected:
  // Every test waits on libmpv's threads, from its first open to the kernel's end.
  ZydTest::Watchdog watchdog_{60s};

  static void SetUpTestSuite() {
    RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
    song_ = ZydTest::UserHome() + "/songs/song.mp3";
    ASSERT_TRUE(ZydTest::MakeMediaFile(song_, ZydTest::MediaKind::Mp3, 2));
  }

  void SetUp() override {
    feeder_ = std::make_unique<MemoryFeeder>(ZydTest::ReadAll(song_));
    feeder_->Hook(core_);
    const struct {
      void (TVynPlayCenter::*signal)();
      const char *name;
    } events[] = {{&TVynPlayCenter::AfterOpen, "OnAfterOpen"},
                  {&TVynPlayCenter::SetMaxValue, "OnSetMaxValue"},
                  {&TVynPlayCenter::Playing, "OnPlaying"},
                  {&TVynPlayCenter::AfterPlay, "OnAfterPlay"},
                  {&TVynPlayCenter::PlayComplete, "OnPlayComplete"},
                  {&TVynPlayCenter::PlayFailed, "OnPlayFailed"},
                  {&TVynPlayCenter::Stopped, "OnStop"},
                  {&TVynPlayCenter::Closed, "OnClose"}};
    for (const auto &e : events)
      QObject::connect(&core_, e.signal, [this, name = QString(e.name)] { log_ << name; });
    // The download in progress: the song's name does not exist yet, its partial file does.
    const QString target = ZydTest::UserHome() + "/cache/song.mp3";
    ASSERT_TRUE(ZydTest::WriteAll(target + ".down", QByteArray()));
    core_.SetFileName(target);
  }

  void TearDown() override { core_.CloseKernel(); }

  bool WaitForEvent(const QString &name) {
    return ZydTest::SpinUntil([&] { return log_.contains(name); }, 15000);
  }

  static QString song_;
  std::unique_ptr<MemoryFeeder> feeder_;
  TVynPlayCenter core_;
  QStringList log_;
};

QString PlayKernelStream::song_;

TEST_F(PlayKernelStream, SongFedInStepsWithAPausePlaysToTheEnd) {
  feeder_->Feed(4096);
  ASSERT_TRUE(core_.Open());
  core_.Play();
  // 4 KiB each time the player waits for bytes, so every step comes after the player asked
  // for it, however fast either side runs; at half the song the player's wait is held over
  // ten of the feeder's turns.
  QTimer feed;
  int held = 0;
  QObject::connect(&feed, &QTimer::timeout, [&] {
    if (!feeder_->Waiting())
      return;
    if (feeder_->Available() >= feeder_->Size() / 2 && held < 10) {
      ++held;
      return;
    }
    feeder_->Feed(4096);
  });
  feed.start(10);
  ASSERT_TRUE(WaitForEvent("OnPlayComplete"));
  EXPECT_EQ(log_, (QStringList{"OnAfterOpen", "OnSetMaxValue", "OnPlaying", "OnAfterPlay",
                               "OnPlayComplete"}));
  EXPECT_NEAR(core_.GetDuration(), 2000, 100);
  EXPECT_GT(feeder_->Waits(), 0);
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return feeder_->Closes() == 1; }));
}

struct ReleaseCase {
  const char *name;
  void (TVynPlayCenter::*release)();
  QStringList events; // how the streamed song ends
};

class PlayKernelStreamRelease : public PlayKernelStream,
                                public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(PlayKernelStreamRelease, AWaitingReadIsReleased) {
  feeder_->Feed(feeder_->Size() * 2 / 5);
  ASSERT_TRUE(core_.Open());
  core_.Play();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return feeder_->Waiting(); }, 15000));
  (core_.*GetParam().release)();
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return !feeder_->Waiting(); }, 5000));
  EXPECT_TRUE(ZydTest::SpinUntil([&] { return feeder_->Closes() == 1; }, 5000));
  // The player is free again: a song from a file plays to its end.
  core_.SetFileName(song_);
  ASSERT_TRUE(core_.Open());
  core_.Play();
  ASSERT_TRUE(WaitForEvent("OnPlayComplete"));
  EXPECT_EQ(log_.count("OnPlayComplete"), 1);
  EXPECT_EQ(log_.count("OnPlayFailed"), 0);
  EXPECT_EQ(feeder_->Closes(), 1);
  // How the streamed song ended: everything before the file's own OnAfterOpen.
  const QStringList streamed = log_.mid(0, log_.lastIndexOf("OnAfterOpen"));
  EXPECT_EQ(streamed.filter(QRegularExpression("OnStop|OnClose|OnPlayComplete|OnPlayFailed")),
            GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PlayKernelStreamRelease,
    ::testing::Values(ReleaseCase{"Close", &TVynPlayCenter::Close, {"OnStop", "OnClose"}},
                      // the player's cancel
                      ReleaseCase{"Stop", &TVynPlayCenter::Stop, {"OnStop"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PlayKernelStream, AFailedDownloadEndsInPlayFailed) {
  feeder_->Feed(feeder_->Size() / 2);
  ASSERT_TRUE(core_.Open());
  core_.Play();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return feeder_->Waiting(); }, 15000));
  feeder_->Fail();
  ASSERT_TRUE(WaitForEvent("OnPlayFailed"));
  ZydTest::SpinUntil([] { return false; }, 200);
  EXPECT_EQ(log_.count("OnPlayComplete"), 0);
  EXPECT_EQ(log_.count("OnPlayFailed"), 1);
}

TEST_F(PlayKernelStream, ARefusedOpenFailsTheSong) {
  core_.OnStreamFileOpen = nullptr;
  ASSERT_TRUE(core_.Open());
  core_.Play();
  ASSERT_TRUE(WaitForEvent("OnPlayFailed"));
  EXPECT_EQ(log_, QStringList{"OnPlayFailed"});
  EXPECT_EQ(feeder_->Closes(), 0);
}

} // namespace
