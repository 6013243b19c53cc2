// The play queue over the real player kernel with null outputs: queued songs play one after
// the other through the kernel's completion.
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "playback/PlaylistTestSupport.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(VynSimplePlaylistKernel, LocalSongsPlayOneAfterTheOther) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::StartPlaybackClasses();
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  ZydTest::TempDir songs;
  ZydTest::CachesFolderService service;
  TVynSimplePlaylistManager queue;
  for (const char *name : {"first.mp3", "second.mp3"}) {
    ASSERT_TRUE(ZydTest::MakeMediaFile(songs.File(name), ZydTest::MediaKind::Mp3));
    ZydTest::AddLocal(queue, songs.File(name));
  }
  QStringList seen;
  int done = 0;
  queue.OnPlayingChanged = [&](TVynSimplePlaylistManager *, int index, bool playing) {
    seen << QStringLiteral("%1 %2").arg(index).arg(playing);
  };
  queue.OnPlayDone = [&](TVynSimplePlaylistManager *) { ++done; };

  queue.Play(0);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return done == 2; }, 20000));
  // The end of the last song finds no next one: the queue stops on it.
  EXPECT_EQ(queue.PlayingIndex(), 1);
  EXPECT_EQ(queue.Items()->GetItem(0)->Duration, queue.Items()->GetItem(1)->Duration);
  EXPECT_GT(queue.Items()->GetItem(0)->Duration, 500);
  EXPECT_EQ(seen.first(), "0 1");
  EXPECT_TRUE(seen.contains("1 1"));
  EXPECT_EQ(seen.indexOf("1 1"), seen.lastIndexOf("0 1") + 1); // the second after the first
  queue.Shutdown();
}

} // namespace
