#pragma once

// The whole program run from the outside on a virtual X server under openbox
// (scripts/xvfb-test), for the *_xvfb_test programs that drive it as a user does: a copy of
// the built program's files whose English engines list the shipped example engine, pointed
// at the local test search site (engine, home page, lyric page "/lyric"), started with its
// own per-user folders; the windows of the run, read and driven through XClients and
// xdotool; and the search window's result rows as they show in its picture. The test
// program defines ZYD_PLAYER_EXE (the built program) and ZYD_SOURCE_DIR.

#include "online/TestSearchSite.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/XWindows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace ZydTest {

// The main window's search box: its frame lays it out at (44, 8), 260 x 24.
inline constexpr QPoint kSearchBoxCentre(44 + 130, 8 + 12);
// The button beside it that opens the keyword's menu: (374, 8), 20 x 24.
inline constexpr QPoint kSearchMoreCentre(374 + 10, 8 + 12);
// The search window's result rows lie on the result list's own background colour, each
// kResultRowHeight pixels high; the title column, the first, is 120 pixels wide.
inline constexpr QRgb kResultBackground = qRgb(232, 232, 255);
inline constexpr int kResultRowHeight = 24;
inline constexpr int kResultTitleWidth = 120;

// The program's files of the build: the executable, its restart helper and the data
// folders beside them; the test programs stay behind. The executables are hard links where
// the file system allows (they are never written), the data are copies the test may edit.
inline bool CopyProgramFiles(const QString &to) {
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
inline bool EditFile(const QString &file, const QByteArray &before, const QByteArray &after) {
  QByteArray bytes = ReadAll(file);
  if (!bytes.contains(before))
    return false;
  return QFile::remove(file) && WriteAll(file, bytes.replace(before, after));
}

// The band of result row Row (from 0) in a picture of the search window, found below the top
// of the result list's background; empty while the list or that row is not on screen.
inline std::optional<QRect> ResultRow(const QImage &picture, int row = 0) {
  int left = picture.width(), top = picture.height(), right = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if ((picture.pixel(x, y) & 0xffffff) == (kResultBackground & 0xffffff)) {
        left = qMin(left, x);
        right = qMax(right, x);
        top = qMin(top, y);
      }
  const int rowTop = top + row * kResultRowHeight;
  if (right - left < kResultTitleWidth || rowTop + kResultRowHeight > picture.height())
    return std::nullopt;
  return QRect(left, rowTop, right - left + 1, kResultRowHeight);
}

// True when the row's title is written in black: a row whose links are still being checked
// is grey and takes no download yet (nor does a row without a title, or a failed one).
inline bool RowReady(const QImage &picture, const QRect &row) {
  int ink = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x < row.left() + kResultTitleWidth; ++x) {
      const QRgb pixel = picture.pixel(x, y);
      ink += qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) < 64;
    }
  return ink >= 8;
}

// The files below Folder whose bytes are one of Bytes (the download engine's partial and
// resume files are no download yet).
inline QStringList FilesWithBytes(const QString &folder, const QList<QByteArray> &bytes) {
  QStringList found;
  QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (file.endsWith(QLatin1String(".down")) || file.endsWith(QLatin1String(".cfg")))
      continue;
    const qint64 size = QFileInfo(file).size();
    for (const QByteArray &wanted : bytes)
      if (size == wanted.size() && ReadAll(file) == wanted) {
        found << file;
        break;
      }
  }
  return found;
}

// One run of the program. SetUp makes the program copy (its example engine on the site,
// the home page the site's root, the lyric page the site's "/lyric"); a test may edit the
// copy and write settings into its home before Start.
class ProgramRunTest : public ::testing::Test {
protected:
  // The whole run, from the program's start to its end, for a sanitizer build on a busy
  // machine; every wait ends as soon as what it waits for shows.
  static constexpr qint64 kDeadlineMs = 360000;

  void SetUp() override {
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(site.Server().Listening());
    // The lyric page the now-playing window opens once a song has started playing.
    site.Server().Handle("/lyric", [](const HttpLogEntry &) {
      return HttpReply{200,
                       {{"Content-Type", "text/html; charset=utf-8"}},
                       "<html><body><p>The lyric of the test site's song.</p></body></html>"};
    });
    ASSERT_TRUE(CopyProgramFiles(programFolder.Path()));
    const QString english = programFolder.File("Languages/English/");
    const QByteArray root = site.Root().toUtf8();
    ASSERT_TRUE(EditFile(english + "Engines/Example.ini", TestSearchSite::kExampleRoot, root));
    ASSERT_TRUE(EditFile(english + "Engines/Engines.ini", "Count=0\n; Kept",
                         "Count=1\nItem0=Example.ini\n; Kept"));
    // No address ships: the run sets the home page and the lyric page to the site's.
    ASSERT_TRUE(EditFile(english + "Forms/fmGlobalResource.ini", "ProductHomePage=\n",
                         "ProductHomePage=" + root + "\n"));
    ASSERT_TRUE(EditFile(english + "Settings.ini", "\nSearchUrl=\n",
                         "\nSearchUrl=" + root + "lyric?keyword=%s\n"));
  }

  void TearDown() override {
    if (program && program->state() != QProcess::NotRunning) {
      program->kill();
      program->waitForFinished(10000);
    }
  }

  // The site's results for a keyword without a digit: the first row's song page holds no
  // song, the second's links "/f/e2e.mp3", which serves an MP3 of Seconds seconds tagged
  // with Title and Artist; its bytes.
  QByteArray ServeOneSong(const QString &title, const QString &artist, int seconds) {
    EXPECT_TRUE(MakeMediaTree(
        songs.Path(), {{.Path = "song.mp3", .Title = title, .Artist = artist, .Seconds = seconds}}));
    const QByteArray song = ReadAll(songs.File("song.mp3"));
    site.Server().Handle("/f/e2e.mp3", [song](const HttpLogEntry &) {
      return HttpReply{200, {{"Content-Type", "audio/mpeg"}}, song, 0, 0, true};
    });
    site.Server().Handle("/song/1.html", [](const HttpLogEntry &) {
      return HttpReply{200, {{"Content-Type", "text/html"}}, "<html><body></body></html>"};
    });
    site.Server().Handle("/song/2.html", [](const HttpLogEntry &) {
      return HttpReply{200,
                       {{"Content-Type", "text/html"}},
                       "<html><body><a href=\"/f/e2e.mp3\">mp3</a></body></html>"};
    });
    return song;
  }

  // The program, with the test's home ("ZYD_PLAYER_HOME") and per-user folders: the
  // download folder is the user's music folder's "Downloads" (DownloadFolder()); the web
  // engine's proxy (and, when given, the environment's) is Proxy ("host:port").
  void Start(const QString &proxy = QStringLiteral("127.0.0.1:9")) {
    QProcessEnvironment environment = ProgramEnvironment(home.Path(), proxy);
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
  QString DownloadFolder() const { return user.File("Music/Downloads"); }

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
  // Waits for the window titled Title; 0 when it never showed.
  xcb_window_t WaitForWindow(const QString &title) {
    xcb_window_t window = 0;
    WaitFor([&] { return (window = WindowTitled([&](const QString &t) { return t == title; })) != 0; });
    return window;
  }

  // Clicks at a point of a window with the real pointer (Button 1 left, 3 right; Keys the
  // modifier keys held, e.g. "ctrl").
  bool ClickAt(xcb_window_t window, const QPoint &at, int button = 1, const QString &keys = {}) {
    const QPoint point = x.Origin(window) + at;
    QStringList arguments{"mousemove", QString::number(point.x()), QString::number(point.y())};
    if (!keys.isEmpty())
      arguments << "keydown" << keys;
    arguments << "click" << QString::number(button);
    if (!keys.isEmpty())
      arguments << "keyup" << keys;
    return Xdotool(arguments);
  }
  // Clicks as ClickAt does and waits until the program shows one more window (the menu or
  // dialog the click opens); false when none showed.
  bool ClickForWindow(xcb_window_t window, const QPoint &at, int button = 1) {
    const qsizetype shown = x.ShownWindowsOf(program->processId()).size();
    return ClickAt(window, at, button) &&
           WaitFor([&] { return x.ShownWindowsOf(program->processId()).size() > shown; });
  }
  // Types Keyword into the main window's search box.
  bool TypeKeyword(xcb_window_t mainWindow, const QString &keyword) {
    return ClickAt(mainWindow, kSearchBoxCentre) &&
           Xdotool({"type", "--delay", "40", keyword});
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
      const QByteArray stat = ReadAll(folder + "stat");
      // The state follows the command's closing parenthesis.
      const qsizetype end = stat.lastIndexOf(')');
      text += QStringLiteral("thread %1 %2 state %3 in %4\n")
                  .arg(task, QString::fromUtf8(ReadAll(folder + "comm").trimmed()),
                       QString::fromLatin1(stat.mid(end + 2, 1)),
                       QString::fromUtf8(ReadAll(folder + "wchan")));
    }
    return text.toStdString();
  }

  // A tool of the test build run to its end (on Qt's offscreen platform): the lines it
  // printed, split at tabs.
  QList<QStringList> ToolLines(const QString &tool, const QStringList &arguments) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(environment);
    run.start(tool, arguments);
    EXPECT_TRUE(run.waitForFinished(Remaining()));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    QList<QStringList> lines;
    for (const QByteArray &line : run.readAllStandardOutput().split('\n'))
      if (!line.isEmpty())
        lines << QString::fromUtf8(line).split(u'\t');
    return lines;
  }

  // SIGTERM: the program saves and ends with 0.
  void Terminate() {
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(Remaining()));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
  }

  QDeadlineTimer deadline{kDeadlineMs};
  XClients x;
  TestSearchSite site;
  TempDir songs, programFolder, home, user;
  std::unique_ptr<QProcess> program;
};

} // namespace ZydTest
