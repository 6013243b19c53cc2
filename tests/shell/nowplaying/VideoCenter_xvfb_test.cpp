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
#include <cstdlib>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Enough for a sanitizer build on a busy machine; the wait ends as soon as the picture comes.
constexpr int kWaitMs = 90000;

// The points of a 5 x 5 grid inside the picture (4 pixels in from its edges) that are not
// plainly of the colour (each channel within 60 of it).
QStringList NotOfColour(const QImage &picture, const QColor &expected) {
  QStringList wrong;
  if (picture.width() < 16 || picture.height() < 16)
    return {"no picture"};
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 5; ++column) {
      const QPoint at(4 + column * (picture.width() - 9) / 4, 4 + row * (picture.height() - 9) / 4);
      const QColor colour = picture.pixelColor(at);
      if (std::abs(colour.red() - expected.red()) > 60 ||
          std::abs(colour.green() - expected.green()) > 60 ||
          std::abs(colour.blue() - expected.blue()) > 60)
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
  // Waits for the clip's colour to fill videoCore.
  bool ShowsColour(const QColor &colour, QStringList &wrong) {
    TfmVideoCenter &video = *videoWindow;
    const quint32 core = quint32(video.videoCore->winId());
    return QTest::qWaitFor(
        [&] {
          wrong = NotOfColour(x.Grab(core, video.videoCore->size()), colour);
          return wrong.isEmpty();
        },
        kWaitMs);
  }
  bool ShowsRed(QStringList &wrong) { return ShowsColour(Qt::red, wrong); }
  // The real kernel with the program's outputs, the window started and shown, and a queue
  // of the clips (each Name.avi of its colour, videoCore's size, so no bars are drawn
  // beside the picture) with the list at the screen's top left, clear of the video window
  // in its middle.
  // The media formats and the kernel (silent, drawing as the program does), the windows made
  // and the video window started: it has handed the kernel its window.
  void StartKernel() {
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
    ASSERT_TRUE(VynMediaFormats);
    RegisterPlayerKernelModule({{"ao", "null"}, {"vo", VideoOutputOption()}});
    MakeWindow();
    videoWindow->Start();
    ASSERT_NE(videoWindow->HandedWindow(), 0u);
  }
  void StartWithClips(const QStringList &colours) {
    ASSERT_NO_FATAL_FAILURE(StartKernel());
    TfmVideoCenter &video = *videoWindow;
    video.ShowVideo(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&video));
    const QSize size(video.videoCore->width() & ~1, video.videoCore->height() & ~1);
    for (const QString &colour : colours) {
      ASSERT_TRUE(ZydTest::MakeSolidVideo(Songs.File(colour + ".avi"), colour, size, 60));
      TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
      entry->FileName = Songs.File(colour + ".avi");
      entry->Title = colour;
    }
    window->RefreshList();
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    video.raise();
  }

  ZydTest::XClients x;
};

TEST_F(VideoCenterX, AClipPlaysIntoVideoCoreAgainAfterAnotherSong) {
  ZydTest::Watchdog watchdog(280s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  ASSERT_EQ(VideoOutputOption(), "gpu,x11");
  const QString input = StandardInput();
  // The now-playing window shows the video window for a song whose file has video.
  ASSERT_NO_FATAL_FAILURE(StartKernel());
  TfmVideoCenter &video = *videoWindow;
  // The id handed over is videoCore's.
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

// The window manager closes the video window while a clip plays, once by its close message
// (the close box) and once by Alt+F4: the window goes from the screen, the clip plays on,
// and videoCore's X window, the kernel's, stays. The next clip's start shows the window
// again with that clip's picture in the same X window.
TEST_F(VideoCenterX, AClipPlaysOnAfterTheCloseBoxAndTheNextOneShowsItsPicture) {
  ZydTest::Watchdog watchdog(280s);
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  const QStringList colours = {"red", "blue", "lime"};
  const QList<QColor> shown = {Qt::red, Qt::blue, Qt::green};
  StartWithClips(colours);
  TfmVideoCenter &video = *videoWindow;
  const quint32 core = quint32(video.videoCore->winId());
  const quint32 top = quint32(video.winId());
  const qint64 pid = QCoreApplication::applicationPid();
  ASSERT_TRUE(DoubleClickRow(0));
  QStringList wrong;
  ASSERT_TRUE(ShowsColour(shown[0], wrong)) << wrong.join(", ").toStdString();
  KeepGraphicsDriversLoaded();
  enum Way { CloseBox, AltF4 };
  for (const Way way : {CloseBox, AltF4}) {
    const int clip = way == CloseBox ? 1 : 2;
    SCOPED_TRACE(way == CloseBox ? "close box" : "Alt+F4");
    ASSERT_TRUE(QTest::qWaitFor([&] { return x.WindowsOf(pid).contains(top); }, kWaitMs))
        << x.Describe().toStdString();
    if (way == CloseBox) {
      x.Close(top);
    } else {
      video.activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return video.isActiveWindow(); }, kWaitMs));
      ASSERT_TRUE(ZydTest::Xdotool({"key", "alt+F4"}));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !video.isVisible(); }, kWaitMs))
        << x.Describe().toStdString();
    // Gone from the screen: the window manager lets go of the window once it is unmapped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !x.WindowsOf(pid).contains(top); }, kWaitMs))
        << x.Describe().toStdString();
    // The kernel's X window is still there, inside the same videoCore, and the clip goes on.
    EXPECT_FALSE(x.Size(core).isEmpty());
    EXPECT_EQ(quint32(video.videoCore->winId()), core);
    EXPECT_EQ(video.HandedWindow(), core);
    ASSERT_TRUE(Queue().Playing());
    const int position = Queue().PlayCore()->GetPosition();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Queue().PlayCore()->GetPosition() > position + 300; },
                                kWaitMs));
    // The next clip, as the user starts it, brings the window back with its picture.
    ASSERT_TRUE(DoubleClickRow(clip));
    ASSERT_TRUE(QTest::qWaitFor([&] { return video.isVisible(); }, kWaitMs));
    EXPECT_TRUE(ShowsColour(shown[clip], wrong)) << wrong.join(", ").toStdString();
    EXPECT_EQ(quint32(video.videoCore->winId()), core);
    EXPECT_FALSE(x.Children(core).isEmpty());
  }
  Queue().Shutdown();
}

} // namespace
