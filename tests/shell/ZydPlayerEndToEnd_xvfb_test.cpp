// The whole program from the outside, on a virtual X server under openbox
// (scripts/xvfb-test): a copy of the built program's files whose English engines list the
// shipped example engine, pointed at the local test search site (home page, lyric page and
// engine), is driven with the real keyboard and pointer (xdotool) as a user drives it. A
// keyword typed into the main window's search box and Return show the search window; a
// double click on its first result row downloads the song; the song lands in the download
// folder with the bytes the site served and plays (the main window's title names it);
// after SIGTERM the program has ended with 0, and its library, its play queue file and its
// recently played list hold the song, read back by zyd_home_songs.
#include "online/TestSearchSite.h"
#include "support/Gallery.h"
#include "support/MediaFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/XWindows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// The whole run, from the program's start to its end, for a sanitizer build on a busy
// machine; every wait ends as soon as what it waits for shows.
constexpr qint64 kDeadlineMs = 360000;

// The main window's search box: its frame lays it out at (44, 8), 260 x 24.
constexpr QPoint kSearchBoxCentre(44 + 130, 8 + 12);
// The search window's result rows lie on the result list's own background colour, each
// kRowHeight pixels high; the title column, the first, is 120 pixels wide.
constexpr QRgb kResultBackground = qRgb(232, 232, 255);
constexpr int kRowHeight = 24;
constexpr int kTitleColumnWidth = 120;

constexpr char kKeyword[] = "jerry";
// The site's result page has two rows. The song page of the first holds no song, so its
// row fails its link check, stays grey and sorts last; the second row's page links the
// song. The list sorts by connect time, rows without one last: the first ready row is the
// second row, whose artist cell is empty and carries over from the first.
constexpr char kSongTitle[] = "Song 2";
constexpr char kSongArtist[] = "Artist 1";

// The program's files of the build: the executable, its restart helper and the data
// folders beside them; the test programs stay behind. The executables are hard links where
// the file system allows (they are never written), the data are copies the test may edit.
bool CopyProgramFiles(const QString &to) {
  const QFileInfo program(QStringLiteral(ZYD_PLAYER_EXE));
  const QDir from = program.absoluteDir();
  for (const QString &name : {program.fileName(), QStringLiteral("Vizezezi3")}) {
    const QString source = from.filePath(name), target = to + u'/' + name;
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(source, target))
      return false;
  }
  for (const QString &folder : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QDirIterator files(from.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString source = files.next();
      const QString target = to + u'/' + from.relativeFilePath(source);
      if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
        return false;
    }
  }
  return true;
}

// Replaces Before with After in a file of the program copy; false when Before is not there.
bool EditFile(const QString &file, const QByteArray &before, const QByteArray &after) {
  QByteArray bytes = ZydTest::ReadAll(file);
  if (!bytes.contains(before))
    return false;
  return QFile::remove(file) && ZydTest::WriteAll(file, bytes.replace(before, after));
}

// The band of the first result row in a picture of the search window: the top of the
// result list's background; empty while the list is not on screen.
std::optional<QRect> FirstRow(const QImage &picture) {
  int left = picture.width(), top = picture.height(), right = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((picture.pixel(x, y) & 0xffffff) == (kResultBackground & 0xffffff)) {
        left = qMin(left, x);
        right = qMax(right, x);
        top = qMin(top, y);
      }
  if (right - left < kTitleColumnWidth || top + kRowHeight > picture.height())
    return std::nullopt;
  return QRect(left, top, right - left + 1, kRowHeight);
}

// True when the row's title is written in black: a row whose links are still being checked
// is grey and takes no double click yet.
bool RowReady(const QImage &picture, const QRect &row) {
  int ink = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x < row.left() + kTitleColumnWidth; ++x) {
      const QRgb pixel = picture.pixel(x, y);
      ink += qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) < 64;
    }
  return ink >= 8;
}

// The file below Folder whose bytes are Bytes; empty while there is none.
QString FileWithBytes(const QString &folder, const QByteArray &bytes) {
  QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    // The download engine's partial and resume files are no download yet.
    if (file.endsWith(QLatin1String(".down")) || file.endsWith(QLatin1String(".cfg")))
      continue;
    if (QFileInfo(file).size() == bytes.size() && ZydTest::ReadAll(file) == bytes)
      return file;
  }
  return {};
}

class ZydPlayerEndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(site.Server().Listening());
    // The song: an MP3 tagged as the second result names it, served with ranges.
    ASSERT_TRUE(ZydTest::MakeMediaTree(
        songs.Path(),
        {{.Path = "song.mp3", .Title = kSongTitle, .Artist = kSongArtist, .Seconds = 120}}));
    song = ZydTest::ReadAll(songs.File("song.mp3"));
    ASSERT_FALSE(song.isEmpty());
    site.Server().Handle("/f/e2e.mp3", [this](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "audio/mpeg"}}, song, 0, 0, true};
    });
    site.Server().Handle("/song/1.html", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}}, "<html><body></body></html>"};
    });
    site.Server().Handle("/song/2.html", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200,
                                {{"Content-Type", "text/html"}},
                                "<html><body><a href=\"/f/e2e.mp3\">mp3</a></body></html>"};
    });

    // The lyric page the now-playing window opens once a song has started playing.
    site.Server().Handle("/lyric", [](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{
          200,
          {{"Content-Type", "text/html; charset=utf-8"}},
          "<html><body><p>The lyric of the test site's song.</p></body></html>"};
    });

    // The program's files, its engines, home page and lyric page on the site.
    ASSERT_TRUE(CopyProgramFiles(programFolder.Path()));
    const QString english = programFolder.File("Languages/English/");
    const QByteArray root = site.Root().toUtf8();
    ASSERT_TRUE(
        EditFile(english + "Engines/Example.ini", ZydTest::TestSearchSite::kExampleRoot, root));
    ASSERT_TRUE(EditFile(english + "Engines/Engines.ini", "Count=0\n; Kept",
                         "Count=1\nItem0=Example.ini\n; Kept"));
    ASSERT_TRUE(EditFile(english + "Forms/fmGlobalResource.ini",
                         "ProductHomePage=https://zydplayer.org/", "ProductHomePage=" + root));
    ASSERT_TRUE(EditFile(english + "Settings.ini",
                         "SearchUrl=https://zydplayer.org/musics/lyric_search.html?keyword=%s",
                         "SearchUrl=" + root + "lyric?keyword=%s"));
  }

  void TearDown() override {
    if (program && program->state() != QProcess::NotRunning) {
      program->kill();
      program->waitForFinished(10000);
    }
  }

  void Start() {
    QProcessEnvironment environment = ZydTest::ProgramEnvironment(home.Path());
    // The download folder (the music folder's "Downloads") and every other per-user
    // folder are the test's own.
    environment.insert("HOME", user.Path());
    environment.insert("XDG_DATA_HOME", user.File("data"));
    environment.insert("XDG_CONFIG_HOME", user.File("config"));
    environment.insert("XDG_CACHE_HOME", user.File("cache"));
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment);
    program->setProcessChannelMode(QProcess::ForwardedChannels);
    program->start(programFolder.File(QFileInfo(QStringLiteral(ZYD_PLAYER_EXE)).fileName()), {});
    ASSERT_TRUE(program->waitForStarted(Remaining()));
  }

  int Remaining() const { return int(qMax<qint64>(0, deadline.remainingTime())); }

  // Waits under the run's deadline; false once the deadline passed or the program ended.
  template <class F> bool WaitFor(F condition) {
    return QTest::qWaitFor([&] { return condition() || program->state() == QProcess::NotRunning; },
                           Remaining()) &&
           program->state() == QProcess::Running;
  }

  // The first window of the program on the screen whose title passes Test; 0 for none.
  template <class F> xcb_window_t WindowTitled(F test) {
    for (xcb_window_t window : x.ShownWindowsOf(program->processId()))
      if (test(x.Title(window)))
        return window;
    return 0;
  }

  // For a failure message: the screen's windows, and what each of the program's threads is
  // doing (its state and the kernel call it waits in).
  std::string Situation() {
    QString text = x.Describe();
    if (program->state() != QProcess::Running)
      return (text + QStringLiteral("the program has ended")).toStdString();
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program->processId());
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QString folder = tasks + u'/' + task + u'/';
      const QByteArray stat = ZydTest::ReadAll(folder + "stat");
      // The state follows the command's closing parenthesis.
      const qsizetype end = stat.lastIndexOf(')');
      text += QStringLiteral("thread %1 %2 state %3 in %4\n")
                  .arg(task, QString::fromUtf8(ZydTest::ReadAll(folder + "comm").trimmed()),
                       QString::fromLatin1(stat.mid(end + 2, 1)),
                       QString::fromUtf8(ZydTest::ReadAll(folder + "wchan")));
    }
    return text.toStdString();
  }

  // The program's files as zyd_home_songs reads them: its lines, split at tabs.
  QList<QStringList> HomeSongs() {
    QProcess reader;
    reader.start(QStringLiteral(ZYD_HOME_SONGS_EXE), {home.Path()});
    EXPECT_TRUE(reader.waitForFinished(Remaining()));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QList<QStringList> lines;
    for (const QByteArray &line : reader.readAllStandardOutput().split('\n'))
      if (!line.isEmpty())
        lines << QString::fromUtf8(line).split(u'\t');
    return lines;
  }

  QDeadlineTimer deadline{kDeadlineMs};
  ZydTest::XClients x;
  ZydTest::TestSearchSite site;
  ZydTest::TempDir songs, programFolder, home, user;
  QByteArray song;
  std::unique_ptr<QProcess> program;
};

} // namespace

TEST_F(ZydPlayerEndToEnd, AKeywordTypedIntoTheProgramBecomesADownloadedSongInTheLibraryThatPlays) {
  Start();
  xcb_window_t mainWindow = 0;
  ASSERT_TRUE(WaitFor([&] {
    mainWindow = WindowTitled([](const QString &title) { return title == "Zyd Media Player"; });
    return mainWindow != 0;
  })) << "the main window never showed\n" << Situation();

  // The keyword into the search box, then Return.
  const QPoint searchBox = x.Origin(mainWindow) + kSearchBoxCentre;
  ASSERT_TRUE(ZydTest::Xdotool(
      {"mousemove", QString::number(searchBox.x()), QString::number(searchBox.y()), "click", "1"}));
  ASSERT_TRUE(ZydTest::Xdotool({"type", "--delay", "40", kKeyword}));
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
    row = FirstRow(picture);
    return row && RowReady(picture, *row);
  })) << "no result row became ready\n" << Situation();

  const QPoint rowPoint = x.Origin(searchWindow) + row->topLeft() + QPoint(40, kRowHeight / 2);
  ASSERT_TRUE(
      ZydTest::Xdotool({"mousemove", QString::number(rowPoint.x()), QString::number(rowPoint.y()),
                        "click", "--repeat", "2", "--delay", "80", "1"}));

  // The song in the download folder with the served bytes, and playing: the main window's
  // title names it, and its lyric page was asked of the site, which the now-playing window
  // does once the player has started the song.
  const QString downloads = user.File("Music/Downloads");
  QString downloaded;
  QString title;
  bool lyric = false;
  const bool arrived = WaitFor([&] {
    if (downloaded.isEmpty())
      downloaded = FileWithBytes(downloads, song);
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
  program->terminate();
  ASSERT_TRUE(program->waitForFinished(Remaining()));
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program->exitCode(), 0);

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
