// The now-playing window over the real player kernel with null outputs: two generated songs
// play one after the other and the strip's time text advances.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "support/Watchdog.h"

using namespace std::chrono_literals;

namespace {

using ZydTest::PlayCenterTest;

TEST_F(PlayCenterTest, TwoSongsPlayOneAfterTheOtherAndTheTimeAdvances) {
  ZydTest::Watchdog watchdog(90s);
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", "null"}});
  MakeWindow();
  for (const char *name : {"first.mp3", "second.mp3"}) {
    ASSERT_TRUE(ZydTest::MakeMediaFile(Songs.File(name), ZydTest::MediaKind::Mp3, 2));
    TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
    entry->FileName = Songs.File(name);
    entry->Title = QString::fromLatin1(name).section('.', 0, 0);
  }
  fmGlobalResource->LocalSettings().PlaySet->Repeated = false;
  window->ApplySettings();
  window->RefreshList();
  window->PlayIndex(0);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return Host.Only("clear").size() == 2; }, 40000));
  const QStringList songs = Host.Only("song ");
  ASSERT_FALSE(songs.isEmpty());
  EXPECT_EQ(songs.first(), "song first");
  EXPECT_TRUE(songs.contains("song second"));
  EXPECT_GT(songs.indexOf("song second"), songs.lastIndexOf("song first"));
  // The time text moved on while a song played.
  QStringList times = Host.Only("position ");
  times.removeDuplicates();
  EXPECT_GE(times.size(), 2) << times.join(" / ").toStdString();
  EXPECT_TRUE(times.contains("position 00:01 | 00:02")) << times.join(" / ").toStdString();
  Queue().Shutdown();
}

} // namespace
