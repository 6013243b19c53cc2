// The video window on a virtual X server (scripts/xvfb-test) with the real player kernel
// (no sound, the video output the program uses on X): a solid red clip plays into
// videoCore, whose grab then shows red everywhere, and the kernel's picture lies in a
// window inside videoCore's. The clip is started with a double click on its row of the
// now-playing list and left with the video window's Next button, as a user does, and played
// again after a song without picture: each start makes the kernel a new video output, and
// none of them may touch the process's standard input.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "support/MediaFixtures.h"
#include "support/Watchdog.h"
#include "support/XWindows.h"

#include <QGuiApplication>
#include <QImage>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>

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

// The file descriptor 0 stands for ("device:inode"); "closed" when it stands for none.
QString StandardInput() {
  struct stat status {};
  if (::fstat(0, &status) != 0)
    return QStringLiteral("closed");
  return QString("%1:%2").arg(status.st_dev).arg(status.st_ino);
}

// Keeps the loaded Mesa drivers (their names end in "_dri.so") loaded to the end of the run.
// The software one leaks two small blocks at each EGL display and is unloaded when the
// display ends, so the leak check could not name it for the suppression list.
void KeepGraphicsDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *) {
        if (QByteArray(info->dlpi_name).endsWith("_dri.so"))
          ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

class VideoCenterX : public ZydTest::PlayCenterTest {
protected:
  void SetUp() override {
    PlayCenterTest::SetUp();
    // A closed standard input would hand descriptor 0 to the next file or socket opened.
    if (StandardInput() == QLatin1String("closed"))
      ASSERT_EQ(::open("/dev/null", O_RDONLY), 0);
  }

  // Clicks (Count 1) or double-clicks (2) Widget's point At with the real pointer.
  bool Click(QWidget &widget, const QPoint &at, int count) {
    const QPoint screen = x.Origin(quint32(widget.window()->winId())) + widget.mapTo(widget.window(), at);
    return ZydTest::Xdotool({"mousemove", QString::number(screen.x()), QString::number(screen.y()),
                             "click", "--repeat", QString::number(count), "--delay", "60", "1"});
  }
  // Double-clicks the now-playing list's row.
  bool DoubleClickRow(int row) {
    TUltraVirtualTree &list = *window->treePlaylist;
    return Click(*list.viewport(), list.visualRect(list.IndexOf(list.GetNode(0, row))).center(), 2);
  }
  // Waits for the clip's red to fill videoCore.
  bool ShowsRed(QStringList &wrong) {
    TfmVideoCenter &video = *videoWindow;
    const quint32 core = quint32(video.videoCore->winId());
    return QTest::qWaitFor(
        [&] {
          wrong = NotRed(x.Grab(core, video.videoCore->size()));
          return wrong.isEmpty();
        },
        kWaitMs);
  }

  ZydTest::XClients x;
};

TEST_F(VideoCenterX, AClipPlaysIntoVideoCoreAgainAfterAnotherSong) {
  ZydTest::Watchdog watchdog(280s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_EQ(VideoOutputOption(), "gpu,x11");
  const QString input = StandardInput();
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

  // A clip of videoCore's size, so no bars are drawn beside the picture, and a song.
  const QSize size(video.videoCore->width() & ~1, video.videoCore->height() & ~1);
  ASSERT_TRUE(ZydTest::MakeSolidVideo(Songs.File("red.avi"), "red", size, 60));
  ASSERT_TRUE(ZydTest::MakeMediaFile(Songs.File("tone.mp3"), ZydTest::MediaKind::Mp3, 60, true));
  for (const QString name : {"red.avi", "tone.mp3"}) {
    TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
    entry->FileName = Songs.File(name);
    entry->Title = name.section('.', 0, 0);
  }
  window->RefreshList();
  // The list at the screen's top left, clear of the video window in its middle.
  window->move(0, 0);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  video.raise();

  const auto playsTheClip = [&](int round) {
    SCOPED_TRACE(QString("clip, round %1").arg(round).toStdString());
    ASSERT_TRUE(DoubleClickRow(0));
    QStringList wrong;
    EXPECT_TRUE(ShowsRed(wrong)) << wrong.join(", ").toStdString();
    KeepGraphicsDriversLoaded();
    // The now-playing window found video in the file and kept the window shown.
    EXPECT_TRUE(video.isVisible());
    // The kernel made its window inside videoCore's.
    EXPECT_FALSE(x.Children(quint32(video.videoCore->winId())).isEmpty());
    EXPECT_EQ(StandardInput(), input);
  };
  playsTheClip(0);
  for (int round = 1; round <= 2; ++round) {
    // Next plays the song, which hides the video window once it plays.
    ASSERT_TRUE(Click(*video.btnNext, video.btnNext->rect().center(), 1));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          const TVynSimplePlaylistItem *playing = Queue().PlayingItem();
          return playing && playing->Title == "tone" && Queue().PlayCore()->GetPosition() > 0 &&
                 !video.isVisible();
        },
        kWaitMs));
    EXPECT_EQ(StandardInput(), input);
    playsTheClip(round);
  }
  Queue().Shutdown();
}

} // namespace
