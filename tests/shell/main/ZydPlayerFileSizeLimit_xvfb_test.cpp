// The program under the user's file-size limit (RLIMIT_FSIZE, what "ulimit -f" sets for the
// programs a shell starts), on a virtual X server under openbox (scripts/xvfb-test): a save
// that would write a file past the limit fails as on a full disk. The program goes on and
// ends normally, the file on disk stays whole as it was, and no temporary file is left.
#include "playback/PlaylistTestSupport.h"
#include "support/ProgramRun.h"

#include <sys/resource.h>

namespace {

constexpr int kEntries = 20;

class ZydPlayerFileSizeLimit : public ZydTest::ProgramRunTest {
protected:
  static void SetUpTestSuite() { ZydTest::StartPlaybackClasses(); }

  QString QueueFile() const { return home.File("Playlist.dat"); }

  // What a killed or failed save could leave beside the queue.
  QStringList SaveLeftovers() const {
    return QDir(home.Path()).entryList({"Playlist.dat.*"}, QDir::Files | QDir::Hidden);
  }

  // The program may write no file past Bytes.
  bool LimitFileSize(rlim_t bytes) const {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    return ::prlimit(pid_t(program->processId()), RLIMIT_FSIZE, &limit, nullptr) == 0;
  }
};

} // namespace

// The stored queue names a playing entry past its end, which its load drops: the close saves
// the queue again, a file as large as the one on disk, past a limit one byte below it. The
// program ends as asked (no SIGXFSZ), the queue on disk is the one it held, and the failed
// save left no temporary file.
TEST_F(ZydPlayerFileSizeLimit, ASavePastTheLimitFailsAndTheProgramEndsNormally) {
  {
    TVynSimplePlaylistManager queue;
    for (int i = 0; i < kEntries; ++i) {
      const QString file = songs.File(QStringLiteral("A song the queue holds, number %1.mp3").arg(i));
      ASSERT_TRUE(ZydTest::WriteAll(file, "m"));
      ZydTest::AddLocal(queue, file);
    }
    queue.SetPlayingIndex(kEntries + 5);
    ASSERT_TRUE(queue.SaveToFile(QueueFile()));
  }
  const QByteArray before = ZydTest::ReadAll(QueueFile());

  Start();
  const xcb_window_t mainWindow = WaitForWindow("Zyd Media Player");
  ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();
  ASSERT_TRUE(LimitFileSize(rlim_t(before.size() - 1)));
  Terminate();
  EXPECT_EQ(ZydTest::ReadAll(QueueFile()), before);
  EXPECT_EQ(SaveLeftovers(), QStringList());
}
