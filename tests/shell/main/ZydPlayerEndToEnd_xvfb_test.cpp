// The whole program from the outside, on a virtual X server under openbox
// (scripts/xvfb-test): a copy of the built program's files whose English engines list the
// shipped example engine, pointed at the local test search site (home page, lyric page and
// engine), is driven with the real keyboard and pointer (xdotool) as a user drives it. A
// keyword typed into the main window's search box and Return show the search window; a
// double click on its first result row downloads the song; the song lands in the download
// folder with the bytes the site served and plays (the main window's title names it);
// after SIGTERM the program has ended with 0, and its library, its play queue file and its
// recently played list hold the song, read back by zyd_home_songs.
#include "support/Gallery.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QUrl>

namespace {

constexpr char kKeyword[] = "jerry";
// The site's result page has two rows. The song page of the first holds no song, so its
// row fails its link check, stays grey and sorts last; the second row's page links the
// song. The list sorts by connect time, rows without one last: the first ready row is the
// second row, whose artist cell is empty and carries over from the first.
constexpr char kSongTitle[] = "Song 2";
constexpr char kSongArtist[] = "Artist 1";

class ZydPlayerEndToEnd : public ZydTest::ProgramRunTest {
protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    // The song: an MP3 tagged as the second result names it, served with ranges. The search
    // window lists no song under 1 MiB: the small test audio (3 kB a second) runs a little
    // over it at 360 s.
    song = ServeOneSong(kSongTitle, kSongArtist, 400);
    ASSERT_GT(song.size(), 1048576);
  }

  // The program's files as zyd_home_songs reads them: its lines, split at tabs.
  QList<QStringList> HomeSongs() { return ToolLines(ZYD_HOME_SONGS_EXE, {home.Path()}); }

  QByteArray song;
};

} // namespace

TEST_F(ZydPlayerEndToEnd, AKeywordTypedIntoTheProgramBecomesADownloadedSongInTheLibraryThatPlays) {
  Start();
  const xcb_window_t mainWindow = WaitForWindow("Zyd Media Player");
  ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();

  // The keyword into the search box, then Return.
  ASSERT_TRUE(TypeKeyword(mainWindow, kKeyword));
  ASSERT_TRUE(ZydTest::Xdotool({"key", "Return"}));

  // The search window names the keyword; its first row shows, then turns black once its
  // link is known.
  xcb_window_t searchWindow = 0;
  std::optional<QRect> row;
  ASSERT_TRUE(WaitFor([&] {
    searchWindow = WindowTitled(
        [](const QString &title) { return title.startsWith(QString(kKeyword) + " - "); });
    if (!searchWindow)
      return false;
    const QImage picture = x.Grab(searchWindow);
    row = ZydTest::ResultRow(picture);
    return row && ZydTest::RowReady(picture, *row);
  })) << "no result row became ready\n" << Situation();

  const QPoint rowPoint =
      x.Origin(searchWindow) + row->topLeft() + QPoint(40, ZydTest::kResultRowHeight / 2);
  ASSERT_TRUE(
      ZydTest::Xdotool({"mousemove", QString::number(rowPoint.x()), QString::number(rowPoint.y()),
                        "click", "--repeat", "2", "--delay", "80", "1"}));

  // The song in the download folder with the served bytes, and playing: the main window's
  // title names it, and its lyric page was asked of the site, which the now-playing window
  // does once the player has started the song.
  QString downloaded;
  QString title;
  bool lyric = false;
  const bool arrived = WaitFor([&] {
    if (downloaded.isEmpty())
      downloaded = ZydTest::FilesWithBytes(DownloadFolder(), {song}).value(0);
    title = x.Title(mainWindow);
    for (const ZydTest::HttpLogEntry &request : site.Server().Log())
      lyric |= QUrl::fromPercentEncoding(request.Target) == "/lyric?keyword=" + QString(kSongTitle);
    return !downloaded.isEmpty() && title.contains(kSongTitle) && lyric;
  });
  // For review: the whole screen at the end of the run.
  x.Grab(x.Root(), QSize(1280, 1024)).save(ZydTest::GalleryFile("ZydPlayer_EndToEnd.png"));
  ASSERT_TRUE(arrived) << "downloaded: \"" << downloaded.toStdString() << "\", title: \""
                       << title.toStdString() << "\", lyric asked: " << lyric;
  EXPECT_EQ(QFileInfo(downloaded).fileName(), QString(kSongTitle) + ".mp3");

  // SIGTERM: the program saves and ends with 0.
  Terminate();

  const QList<QStringList> lines = HomeSongs();
  QStringList shown;
  for (const QStringList &line : lines)
    shown << line.join(u'|');
  for (const QStringList &line :
       {QStringList{"song", kSongTitle, kSongArtist, downloaded},
        QStringList{"recent", kSongTitle, downloaded}, QStringList{"queue", kSongTitle, downloaded},
        QStringList{"playing", "0"}})
    EXPECT_TRUE(lines.contains(line)) << line.join(u'|').toStdString() << " is not in\n"
                                      << shown.join(u'\n').toStdString();
}
