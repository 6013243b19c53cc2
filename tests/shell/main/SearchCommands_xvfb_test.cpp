// The search box's menu and the result list's batch download on the whole program, on a
// virtual X server under openbox (scripts/xvfb-test), driven with the real keyboard and
// pointer (xdotool) against the local test search site (support/ProgramRun.h).
// Play now: a keyword typed into the main window's search box and "Play Now" from the menu
// of the button beside it queue the keyword; the background link search finds the site's
// songs and the first plays: the site serves it, the now-playing window asks for its lyric
// and the main window's title names the playing entry.
// A batch: the search window's three results, all selected, go through "Download Selected"
// of the result list's menu and the batch chooser (OK), and arrive in the download folder
// with the bytes the site served; a fourth song, under the result filter's 1 MiB, is no row
// and never downloaded.
#include "support/Gallery.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QUrl>

namespace {

class SearchCommands : public ZydTest::ProgramRunTest {
protected:
  // A window of the program whose title starts with Prefix; 0 while there is none.
  xcb_window_t WindowStarting(const QString &prefix) {
    return WindowTitled([&](const QString &title) { return title.startsWith(prefix); });
  }
  // Presses the keys one after the other (xdotool key names).
  static bool Keys(const QStringList &keys) { return ZydTest::Xdotool(QStringList{"key"} + keys); }
  // What the site was asked, one request a line.
  std::string SiteLog() {
    QString text;
    for (const ZydTest::HttpLogEntry &request : site.Server().Log())
      text += QString::fromUtf8(request.Method + ' ' + request.Target + ' ' + request.Range) + u'\n';
    return text.toStdString();
  }
  // The site was asked for Target.
  bool Asked(const QString &target) {
    for (const ZydTest::HttpLogEntry &request : site.Server().Log())
      if (QUrl::fromPercentEncoding(request.Target).startsWith(target))
        return true;
    return false;
  }
};

} // namespace

TEST_F(SearchCommands, PlayNowFromTheSearchBoxsMenuPlaysTheKeywordsSong) {
  // "Tom" finds the site's songs 1 and 2; their MP3 links serve real songs of two lengths,
  // so the background link search holds two versions (link groups) and hands them over at
  // its give-up time. It takes no song under 1 MiB: the small test audio (3 kB a second)
  // runs a little over 1 MiB at 360 s.
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      songs.Path(), {{.Path = "1.mp3", .Title = "Tom", .Artist = "Site", .Seconds = 360},
                     {.Path = "2.mp3", .Title = "Tom", .Artist = "Site", .Seconds = 370}}));
  for (const QByteArray name : {"1.mp3", "2.mp3"}) {
    const QByteArray song = ZydTest::ReadAll(songs.File(QString::fromLatin1(name)));
    ASSERT_GT(song.size(), 1048576) << name.constData();
    site.Server().Handle("/f/" + name, [song](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, song, 0, 0, true};
    });
  }
  // The background link search relaxes its limits after a second and takes a song of any
  // size its own limits would refuse (the site's results are fewer than a strict pass
  // wants).
  ASSERT_TRUE(ZydTest::WriteAll(home.File("ZydPlayer.ini"),
                                "[DirectPlay]\nReduceCheckLimitTickCount=1000\n"
                                "CacheFileSizeLimited=0\n"));
  Start();
  const xcb_window_t mainWindow = WaitForWindow("Zyd Media Player");
  ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();
  ASSERT_TRUE(TypeKeyword(mainWindow, "Tom"));
  // The menu drops below its button; its first item is "Play Now".
  ASSERT_TRUE(ClickForWindow(mainWindow, ZydTest::kSearchMoreCentre)) << Situation();
  ASSERT_TRUE(Keys({"Down", "Return"}));

  // The entry takes the found song's title once its link is chosen; the song plays, and the
  // now-playing window asks for its lyric.
  QString title;
  const bool played = WaitFor([&] {
    title = x.Title(mainWindow);
    return Asked("/lyric?keyword=") && title.contains("Tom & Jerry");
  });
  x.Grab(x.Root(), QSize(1280, 1024)).save(ZydTest::GalleryFile("ZydPlayer_PlayNow.png"));
  ASSERT_TRUE(played) << "lyric asked: " << Asked("/lyric?keyword=") << ", title: \""
                      << title.toStdString() << "\"\n"
                      << SiteLog() << Situation();
  Terminate();
}

TEST_F(SearchCommands, ABatchOfThreeResultsArrivesThroughTheChooser) {
  // "2tom" has two result pages: songs 1 to 4. The pages of songs 1 to 3 link one file each
  // (1 MiB and more, distinct bytes, a second late); song 4's page links a song of 100 KB,
  // which the result filter rejects: it is no row, and nothing downloads it.
  QList<QByteArray> served;
  const QByteArray small(102400, 's');
  for (int n = 1; n <= 4; ++n) {
    const QByteArray body = n < 4 ? QByteArray(1048576 + n * 1000, char('a' + n)) : small;
    if (n < 4)
      served << body;
    const QByteArray file = "/f/" + QByteArray::number(n) + ".mp3";
    site.Server().Handle(file, [body, late = n < 4 ? 1000 : 0](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, body, late, 0, true};
    });
    site.Server().Handle("/song/" + QByteArray::number(n) + ".html", [file](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}},
                                "<html><body><a href=\"" + file + "\">mp3</a></body></html>"};
    });
  }
  Start();
  const xcb_window_t mainWindow = WaitForWindow("Zyd Media Player");
  ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();
  ASSERT_TRUE(TypeKeyword(mainWindow, "2tom"));
  ASSERT_TRUE(Keys({"Return"}));

  // The three rows show and turn black once their links are known.
  xcb_window_t searchWindow = 0;
  std::optional<QRect> first;
  ASSERT_TRUE(WaitFor([&] {
    if (!(searchWindow = WindowStarting("2tom - ")))
      return false;
    const QImage picture = x.Grab(searchWindow);
    for (int row = 0; row < 3; ++row) {
      const std::optional<QRect> band = ZydTest::ResultRow(picture, row);
      if (!band || !ZydTest::RowReady(picture, *band))
        return false;
    }
    first = ZydTest::ResultRow(picture, 0);
    return true;
  })) << "three result rows never became ready\n" << Situation();

  // Every row selected (a click, then Ctrl+A); a right click on a selected row opens the
  // list's menu, whose sixth item is "Download Selected" (after lyric, ring, try play, try
  // play - add and download).
  const QPoint row = first->topLeft() + QPoint(40, ZydTest::kResultRowHeight / 2);
  ASSERT_TRUE(ClickAt(searchWindow, row));
  ASSERT_TRUE(Keys({"ctrl+a"}));
  ASSERT_TRUE(ClickForWindow(searchWindow, row, 3)) << Situation();
  ASSERT_TRUE(Keys({"Down", "Down", "Down", "Down", "Down", "Down", "Return"}));

  // The chooser offers the three songs, all chosen; OK.
  xcb_window_t chooser = 0;
  ASSERT_TRUE(WaitFor([&] { return (chooser = WindowStarting("Select Multi-Songs")) != 0; }))
      << "the chooser never showed\n" << SiteLog() << Situation();
  ASSERT_TRUE(Keys({"Return"}));

  QStringList arrived;
  const bool all = WaitFor([&] {
    arrived = ZydTest::FilesWithBytes(DownloadFolder(), served);
    return arrived.size() == 3;
  });
  x.Grab(x.Root(), QSize(1280, 1024)).save(ZydTest::GalleryFile("ZydPlayer_Batch.png"));
  ASSERT_TRUE(all) << arrived.join(", ").toStdString() << "\n" << Situation();
  QList<QByteArray> contents;
  for (const QString &file : arrived)
    contents << ZydTest::ReadAll(file);
  for (const QByteArray &body : served)
    EXPECT_TRUE(contents.contains(body)) << body.size();
  // The small song was never a row, nor downloaded.
  EXPECT_TRUE(ZydTest::FilesWithBytes(DownloadFolder(), {small}).isEmpty());
  const QImage picture = x.Grab(searchWindow);
  const std::optional<QRect> fourth = ZydTest::ResultRow(picture, 3);
  EXPECT_FALSE(fourth && ZydTest::RowReady(picture, *fourth));
  Terminate();
}
