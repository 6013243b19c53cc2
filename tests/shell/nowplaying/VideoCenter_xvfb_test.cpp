// The video window on a virtual X server (scripts/xvfb-test) with the real player kernel
// (no sound, the video output the program uses on X): a solid red clip plays into
// videoCore, whose grab then shows red everywhere, and the kernel's picture lies in a
// window inside videoCore's.
#include "shell/PlayCenterTestSupport.h"

#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "support/MediaFixtures.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QGuiApplication>
#include <QImage>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the wait ends as soon as the picture comes.
constexpr int kWaitMs = 90000;

// The points of a 5 x 5 grid inside the picture (4 pixels in from its edges) that are not
// plainly red.
QStringList NotRed(const QImage &picture) {
  QStringList wrong;
  if (picture.width() < 16 || picture.height() < 16)
    return {"no picture"};
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column) {
      const QPoint at(4 + column * (picture.width() - 9) / 4, 4 + row * (picture.height() - 9) / 4);
      const QColor colour = picture.pixelColor(at);
      if (colour.red() < 200 || colour.green() > 60 || colour.blue() > 60)
        wrong << QString("(%1,%2) %3").arg(at.x()).arg(at.y()).arg(colour.name());
    }
  return wrong;
}

using VideoCenterX = ZydTest::PlayCenterTest;

TEST_F(VideoCenterX, TheKernelDrawsARedClipIntoVideoCore) {
  ZydTest::Watchdog watchdog(240s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_EQ(VideoOutputOption(), "gpu,x11");
  // The now-playing window shows the video window for a song whose file has video.
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ASSERT_TRUE(VynMediaFormats);
  RegisterPlayerKernelModule({{"ao", "null"}, {"vo", VideoOutputOption()}});
  MakeWindow();
  TfmVideoCenter &video = *videoWindow;
  video.Start();
  // The id handed over is videoCore's.
  ASSERT_NE(video.HandedWindow(), 0u);
  EXPECT_EQ(video.HandedWindow(), video.videoCore->winId());
  video.ShowVideo(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));

  // A clip of videoCore's size, so no bars are drawn beside the picture.
  const QSize size(video.videoCore->width() & ~1, video.videoCore->height() & ~1);
  ASSERT_TRUE(ZydTest::MakeSolidVideo(Songs.File("red.avi"), "red", size, 60));
  TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
  entry->FileName = Songs.File("red.avi");
  entry->Title = "red";
  window->RefreshList();
  window->PlayIndex(0);

  ZydTest::XClients x;
  const quint32 core = quint32(video.videoCore->winId());
  QStringList wrong;
  const bool red = QTest::qWaitFor(
      [&] {
        wrong = NotRed(x.Grab(core, video.videoCore->size()));
        return wrong.isEmpty();
      },
      kWaitMs);
  EXPECT_TRUE(red) << wrong.join(", ").toStdString();
  // The now-playing window found video in the file and kept the window shown.
  EXPECT_TRUE(video.isVisible());
  // The kernel made its window inside videoCore's.
  EXPECT_FALSE(x.Children(core).isEmpty());
  Queue().Shutdown();
}

} // namespace
