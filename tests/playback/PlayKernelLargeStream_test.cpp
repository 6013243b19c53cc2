// A cached song past 4 GiB through the real kernel's stream source: a silent WAV stream of
// 5 GiB, answered at once from memory, gets its whole length and is sought beyond 4 GiB.
#include "Modules/CommonLib/VynPlayerIntf.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "playback/VynPlayCenter.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// 48 kHz stereo 16-bit PCM: a WAV header whose sizes say "unknown", then 5 GiB of silence,
// so the player takes the length from the stream's size.
class SilentWav {
public:
  static constexpr qint64 ByteRate = 192000;
  static constexpr qint64 Size = (qint64(5) << 30) + 44;

  SilentWav() {
    const auto u32 = [](quint32 v) {
      QByteArray b(4, '\0');
      qToLittleEndian(v, b.data());
      return b;
    };
    const auto u16 = [](quint16 v) {
      QByteArray b(2, '\0');
      qToLittleEndian(v, b.data());
      return b;
    };
    header_ = "RIFF" + u32(0xFFFFFFFF) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(48000) +
              u32(quint32(ByteRate)) + u16(4) + u16(16) + "data" + u32(0xFFFFFFFF);
  }

  void Hook(TVynPlayCenter &core) {
    core.OnStreamFileOpen = [](TVynPlayCenter *s) {
      s->DefaultInterface()->SetStreamFileOpenResult(-1);
    };
    core.OnStreamFileLen = [](TVynPlayCenter *s) {
      s->DefaultInterface()->SetStreamFileLenResult(Size);
    };
    core.OnStreamFileQuery = [this](TVynPlayCenter *s, int count) {
      std::lock_guard lock(mutex_);
      s->DefaultInterface()->SetStreamFileQueryResult(
          int(std::min<qint64>(count, Size - position_)));
    };
    core.OnStreamFileRead = [this](TVynPlayCenter *s, void *buffer, int count) {
      std::lock_guard lock(mutex_);
      const qint64 n = std::min<qint64>(count, Size - position_);
      std::memset(buffer, 0, size_t(n));
      if (position_ < header_.size())
        std::memcpy(buffer, header_.constData() + position_,
                    size_t(std::min<qint64>(n, header_.size() - position_)));
      position_ += n;
      s->DefaultInterface()->SetStreamFileReadResult(int(n));
    };
    core.OnStreamFileSeek = [this](TVynPlayCenter *s, qint64 position) {
      std::lock_guard lock(mutex_);
      const bool inside = position >= 0 && position <= Size;
      if (inside) {
        position_ = position;
        farthestSeek_ = std::max<qint64>(farthestSeek_, position);
      }
      s->DefaultInterface()->SetStreamFileSeekResult(inside ? -1 : 0);
    };
  }
  qint64 FarthestSeek() const { return farthestSeek_; }

private:
  QByteArray header_;
  std::mutex mutex_;
  qint64 position_ = 0; // guarded by mutex_
  std::atomic<qint64> farthestSeek_ = 0;
};

TEST(PlayKernelLargeStream, AStreamPastFourGiBGetsItsLengthAndSeeksBeyondIt) {
  ZydTest::Watchdog watchdog(60s);
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  SilentWav wav;
  TVynPlayCenter core;
  wav.Hook(core);
  QStringList log;
  QObject::connect(&core, &TVynPlayCenter::Playing, [&]() { log << "OnPlaying"; });
  QObject::connect(&core, &TVynPlayCenter::PlayFailed, [&]() { log << "OnPlayFailed"; });
  // A download in progress: the song's name does not exist yet, its partial file does.
  const QString target = ZydTest::UserHome() + "/cache/big.wav";
  ASSERT_TRUE(ZydTest::WriteAll(target + ".down", QByteArray()));
  core.SetFileName(target);
  ASSERT_TRUE(core.Open());
  core.Play();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !log.isEmpty(); }, 15000));
  ASSERT_EQ(log, QStringList{"OnPlaying"});
  // 5 GiB at 192,000 bytes a second: 7 h 46 min.
  EXPECT_NEAR(core.GetDuration(), (SilentWav::Size - 44) * 1000 / SilentWav::ByteRate, 1000);

  const int at = 23400000; // 6 h 30 min: byte 4,492,800,044
  core.DefaultInterface()->SetPosition(at);
  // The kernel may report the target position before its stream has been sought there, so
  // wait for both.
  const qint64 atByte = qint64(at / 1000) * SilentWav::ByteRate;
  EXPECT_TRUE(ZydTest::SpinUntil(
      [&] { return std::abs(core.GetPosition() - at) < 5000 && wav.FarthestSeek() >= atByte; },
      15000))
      << core.GetPosition() << " " << wav.FarthestSeek();
  EXPECT_EQ(log, QStringList{"OnPlaying"});
  core.CloseKernel();
}

} // namespace
