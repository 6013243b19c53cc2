// The video window over a real now-playing window and queue with the fake kernel, offscreen:
// its size limits, the seek bar (targets, preview, held bar, releases), the play time, the
// strip's texts following the playing song, the centred button panel, a close that only
// hides, and that nothing is handed to the kernel here.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"

#include <QLabel>
#include <QWindow>

namespace {

class VideoCenterTest : public ZydTest::PlayCenterTest {
protected:
  // The started video window with one song playing; the kernel knows Duration.
  TfmVideoCenter &MakePlaying(qint64 duration) {
    MakeWindow();
    videoWindow->Start();
    Local("clip.avi");
    window->PlayIndex(0);
    EXPECT_TRUE(Queue().Playing());
    Kernel->Duration = duration;
    Kernel->Calls.clear();
    return *videoWindow;
  }
  QStringList Seeks() const { return Kernel->Calls.filter(QRegularExpression("^SetPosition")); }
};

TEST_F(VideoCenterTest, AWindowOfItsOwnThatStopsAt500By300) {
  MakeWindow();
  TfmVideoCenter &video = *videoWindow;
  EXPECT_TRUE(video.isWindow());
  EXPECT_EQ(video.parentWidget(), nullptr);
  EXPECT_EQ(video.size(), QSize(600, 440));
  EXPECT_EQ(video.windowTitle(), "Zyd Media Player Video");
  const std::pair<QSize, QSize> sizes[] = {{{300, 200}, {500, 300}},
                                           {{450, 600}, {500, 600}},
                                           {{800, 250}, {800, 300}},
                                           {{700, 500}, {700, 500}}};
  for (const auto &[asked, got] : sizes) {
    video.resize(asked);
    EXPECT_EQ(video.size(), got) << asked.width() << "x" << asked.height();
  }
  EXPECT_TRUE(video.videoCore->testAttribute(Qt::WA_NativeWindow));
  EXPECT_TRUE(video.Lang()->Misses().isEmpty());
}

TEST_F(VideoCenterTest, OffscreenNothingIsHandedToTheKernel) {
  EXPECT_EQ(VideoOutputOption(), "null");
  MakeWindow();
  Kernel->Calls.clear();
  videoWindow->Start();
  EXPECT_TRUE(Kernel->Calls.filter("SetVideoWindow").isEmpty());
  EXPECT_EQ(videoWindow->HandedWindow(), 0u);
  // The buttons are the now-playing window's actions.
  EXPECT_EQ(videoWindow->btnPlay->Action(), window->actPlay);
  EXPECT_EQ(videoWindow->btnPause->Action(), window->actPause);
  EXPECT_EQ(videoWindow->btnPrev->Action(), window->actPrev);
  EXPECT_EQ(videoWindow->btnNext->Action(), window->actNext);
}

TEST_F(VideoCenterTest, SeekTargetsPreviewAndSeekOnRelease) {
  const struct {
    qint64 duration;
    int bar;
    const char *preview;
    int target;
  } cases[] = {// No time at 0: the duration alone.
               {200000, 0, "03:20", 0},
               {200000, 50, "01:40 | 03:20", 100000},
               {200000, 100, "03:20 | 03:20", 200000},
               // Halves go to the even neighbour.
               {1001, 50, "00:01", 500},
               {1003, 50, "00:01 | 00:01", 502}};
  TfmVideoCenter &video = MakePlaying(200000);
  for (const auto &c : cases) {
    Kernel->Duration = c.duration;
    Kernel->Calls.clear();
    video.tbSongPosMouseDown();
    video.tbSongPos->setValue(c.bar);
    video.tbSongPosMouseMove();
    EXPECT_EQ(video.lbPlayTime->text(), c.preview) << c.duration << " " << c.bar;
    // The song does not move before the release.
    EXPECT_TRUE(Seeks().isEmpty());
    video.tbSongPosMouseUp();
    EXPECT_EQ(Seeks(), QStringList{QString("SetPosition %1").arg(c.target)});
    EXPECT_FALSE(video.Dragging());
  }
}

TEST_F(VideoCenterTest, AHeldBarKeepsItsPlaceAndStoppedOrUnknownSongsSendNothing) {
  TfmVideoCenter &video = MakePlaying(200000);
  video.SetSeekPosition(20);
  EXPECT_EQ(video.tbSongPos->value(), 20);
  // A press on the bar (the groove too) holds it against position updates.
  video.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
  QTest::mousePress(video.tbSongPos, Qt::LeftButton, {}, QPoint(video.tbSongPos->width() - 5, 5));
  EXPECT_TRUE(video.Dragging());
  const int held = video.tbSongPos->value();
  video.SetSeekPosition(80);
  EXPECT_EQ(video.tbSongPos->value(), held);
  QTest::mouseRelease(video.tbSongPos, Qt::LeftButton, {}, QPoint(video.tbSongPos->width() - 5, 5));
  EXPECT_FALSE(video.Dragging());
  // One seek, to where the bar was let go.
  EXPECT_EQ(Seeks(), QStringList{QString("SetPosition %1").arg(2000 * video.tbSongPos->value())});
  video.SetSeekPosition(80);
  EXPECT_EQ(video.tbSongPos->value(), 80);

  // A duration of 0 leaves the label, for updates and while dragging.
  video.ShowPlayTime(60000, 200000);
  EXPECT_EQ(video.lbPlayTime->text(), "01:00 | 03:20");
  video.ShowPlayTime(5000, 0);
  Kernel->Duration = 0;
  video.tbSongPosMouseDown();
  video.tbSongPos->setValue(50);
  video.tbSongPosMouseMove();
  EXPECT_EQ(video.lbPlayTime->text(), "01:00 | 03:20");
  video.tbSongPosMouseUp();

  // Nothing plays: no preview, and the release sends nothing.
  Kernel->Duration = 200000;
  window->actStopExecute();
  ASSERT_FALSE(Queue().Playing());
  Kernel->Calls.clear();
  video.tbSongPosMouseDown();
  video.tbSongPos->setValue(90);
  video.tbSongPosMouseMove();
  video.tbSongPosMouseUp();
  EXPECT_EQ(video.lbPlayTime->text(), "01:00 | 03:20");
  EXPECT_TRUE(Seeks().isEmpty());
}

TEST_F(VideoCenterTest, AVisibleWindowFollowsThePlayingSong) {
  TfmVideoCenter &video = MakePlaying(200000);
  TVynSimplePlaylistItem *entry = Queue().PlayingItem();
  entry->Artist = "Lanterns";
  video.ShowVideo(true);
  EXPECT_TRUE(video.isVisible());
  // The now-playing window's song, position and end, as the kernel reports them.
  Kernel->Fire(pcePlaying);
  EXPECT_EQ(video.lbVideoTitle->text(), "clip - Lanterns");
  EXPECT_EQ(video.lbVideoTitle->toolTip(), "clip - Lanterns");
  Kernel->Position = 60000;
  Kernel->Fire(pceStreamMoved);
  EXPECT_EQ(video.lbPlayTime->text(), "01:00 | 03:20");
  EXPECT_EQ(video.tbSongPos->value(), 30);
  emit Queue().PlayDone();
  EXPECT_EQ(video.lbVideoTitle->text(), "");
  EXPECT_EQ(video.lbPlayTime->text(), "");
  EXPECT_EQ(video.tbSongPos->value(), 0);
  video.ShowVideo(false);
  EXPECT_FALSE(video.isVisible());
}

// The window manager's close (the close box, Alt+F4) hides the window and nothing more: the
// song plays on, videoCore keeps the native window handed to the kernel, and the window
// shown again is the same one.
TEST_F(VideoCenterTest, AClosedWindowHidesAndKeepsTheKernelsWindow) {
  TfmVideoCenter &video = MakePlaying(200000);
  ASSERT_TRUE(ShowAndWait(video));
  const WId core = video.videoCore->winId();
  QWindow *top = video.windowHandle();
  ASSERT_NE(top, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // As the window manager's close arrives: through the platform window.
    top->close();
    EXPECT_FALSE(video.isVisible());
    EXPECT_EQ(video.windowHandle(), top);
    EXPECT_NE(top->handle(), nullptr);
    EXPECT_TRUE(video.videoCore->testAttribute(Qt::WA_WState_Created));
    EXPECT_EQ(video.videoCore->internalWinId(), core);
    EXPECT_TRUE(Queue().Playing());
    EXPECT_EQ(Kernel->Calls.filter(QRegularExpression("^(Stop|Close)")), QStringList());
    video.ShowVideo(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    EXPECT_EQ(video.videoCore->winId(), core);
  }
}

TEST_F(VideoCenterTest, TheButtonPanelStaysCentred) {
  MakeWindow();
  TfmVideoCenter &video = *videoWindow;
  ASSERT_TRUE(ShowAndWait(video));
  for (int width : {500, 600, 777, 1000}) {
    video.resize(width, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return video.pnlSongInfo->width() == width; }, 5000));
    const int left = (width - TfmVideoCenter::kPlayBarWidth) / 2;
    EXPECT_EQ(video.pnlPlayBar->x(), left) << width;
    EXPECT_EQ(video.pnlPlayBar->width(), TfmVideoCenter::kPlayBarWidth);
    EXPECT_EQ(video.lbVideoTitle->x() + video.lbVideoTitle->width(), left - 2) << width;
    EXPECT_EQ(video.pnlFunction->height(), TfmVideoCenter::kFunctionHeight);
    EXPECT_EQ(video.pnlSongInfo->height(), TfmVideoCenter::kSongInfoHeight);
  }
}

} // namespace
