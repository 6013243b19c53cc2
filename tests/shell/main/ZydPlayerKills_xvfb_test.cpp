// The whole program killed (SIGKILL) while its downloads finish, on a virtual X server under
// openbox (scripts/xvfb-test), driven as a user drives it: a home made by the program's own
// code (zyd_finished_songs) holds finished songs the library has never seen and jobs that
// wait for songs a loopback server serves; Download Management, the first downloading row,
// Ctrl+A and Start Download start them all, and the program is killed right after songs
// finished, then started again. After each kill the home is read as the next start finds it
// (the catalogue by zyd_finished_songs --read, the library by zyd_home_songs). Between the
// second kill and the third the program starts and closes on its own, which saves the
// library: the songs that finish after that save are added at the start after the kill as
// well. After each start and close, every catalogued song is in the library once.
#include "support/HttpTestServer.h"
#include "support/ProgramRun.h"
#include "support/QtPrinters.h"

#include <QDirIterator>
#include <map>
#include <set>

namespace {

// Points of the main window (1020 x 740 at its first start) that a user clicks, from its
// top left corner: the catalogue's "Download Management", the first downloading row and
// Start Download above that list.
constexpr QPoint kDownloadView(104, 175);
constexpr QPoint kFirstDownloadingRow(318, 442);
constexpr QPoint kStartDownload(276, 395);
constexpr int kFinished = 10, kWaiting = 120, kKills = 3;
// The kill after which the program starts and closes on its own before the next kill.
constexpr int kClosedAfter = 2;
// Songs that finish in a run before its kill.
constexpr int kFinishesBeforeKill = 8;

class ZydPlayerKills : public ZydTest::ProgramRunTest {
protected:
  // The home as the next start finds it, read on a copy (the read settles what a start
  // settles): every catalogued song with its count of entries, every library song's file with
  // its count of songs.
  struct THome {
    std::map<QString, int> Catalogued, Library;
    int Jobs = 0;
  };
  THome ReadHome() {
    ZydTest::TempDir copy;
    QDirIterator files(home.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      const QString target = copy.Path() + file.mid(home.Path().size());
      // A save of the running program renames its temporary file meanwhile.
      EXPECT_TRUE((QDir().mkpath(QFileInfo(target).path()) && QFile::copy(file, target)) ||
                  !QFile::exists(file))
          << file.toStdString();
    }
    THome read;
    for (const QStringList &line : ToolLines(ZYD_FINISHED_SONGS_EXE, {"--read", copy.Path()})) {
      read.Jobs += line[0] == "job";
      if (line[0] == "finished")
        ++read.Catalogued[line[1]];
    }
    for (const QStringList &line : ToolLines(ZYD_HOME_SONGS_EXE, {copy.Path()}))
      if (line[0] == "song")
        ++read.Library[line[3]];
    return read;
  }
  // The catalogued songs whose files are there that the library lacks; the songs the
  // catalogue or the library holds twice.
  static QStringList Lacking(const THome &read) {
    QStringList lacking;
    for (const auto &[file, entries] : read.Catalogued)
      if (QFileInfo::exists(file) && read.Library.count(file) == 0)
        lacking << file;
    return lacking;
  }
  static QStringList Twice(const THome &read) {
    QStringList twice;
    for (const std::map<QString, int> *counts : {&read.Catalogued, &read.Library})
      for (const auto &[file, count] : *counts)
        if (count > 1)
          twice << file;
    return twice;
  }

  // The songs of the waiting jobs finished in the download folder (a finish gives the
  // partial file its final name).
  int WaitingSongsFinished() const {
    int finished = 0;
    QDirIterator files(DownloadFolder(), {"Waiting *.mp3"}, QDir::Files,
                       QDirIterator::Subdirectories);
    for (; files.hasNext(); files.next())
      ++finished;
    return finished;
  }
  // The distinct songs the server was asked for.
  int SongsAsked() const {
    std::set<QByteArray> songs;
    for (const ZydTest::HttpLogEntry &request : server.Log())
      songs.insert(request.Target);
    return int(songs.size());
  }

  // A start that waits until the library on disk holds every catalogued song, then the
  // program's own close; the home read after it.
  void StartUntilTheLibraryHoldsEverySong(THome &read) {
    Start();
    ASSERT_NE(WaitForWindow("Zyd Media Player"), 0u) << Situation();
    EXPECT_TRUE(WaitFor([&] { return Lacking(read = ReadHome()).isEmpty(); }))
        << Lacking(read).join(u'\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(Terminate());
    read = ReadHome();
    std::printf("after a start and Exit: %d listed, %zu catalogued, %zu library songs\n",
                read.Jobs, read.Catalogued.size(), read.Library.size());
    EXPECT_EQ(Lacking(read), QStringList());
    EXPECT_EQ(Twice(read), QStringList());
  }

  // Download Management, the first downloading row, Ctrl+A and Start Download, again until
  // the server is asked for a song.
  bool StartEveryJob(xcb_window_t mainWindow) {
    const int asked = SongsAsked();
    if (!ClickAt(mainWindow, kDownloadView))
      return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (!ClickAt(mainWindow, kFirstDownloadingRow) || !ZydTest::Xdotool({"key", "ctrl+a"}) ||
          !ClickAt(mainWindow, kStartDownload))
        return false;
      if (QTest::qWaitFor([&] { return SongsAsked() > asked; }, 10000))
        return true;
    }
    return false;
  }

  ZydTest::TempDir served;
  ZydTest::HttpTestServer server{{.Root = served.Path()}};
};

} // namespace

TEST_F(ZydPlayerKills, EveryCataloguedSongIsInTheLibraryAfterKillsAndARestart) {
  ASSERT_TRUE(server.Listening());
  ToolLines(ZYD_FINISHED_SONGS_EXE, {home.Path(), DownloadFolder(), QString::number(kFinished)});
  ToolLines(ZYD_FINISHED_SONGS_EXE, {home.Path(), DownloadFolder(), QString::number(kWaiting),
                                     "--waiting", served.Path(), server.Url("")});
  THome read = ReadHome();
  ASSERT_EQ(read.Catalogued.size(), size_t(kFinished));
  ASSERT_EQ(read.Jobs, kWaiting);
  ASSERT_TRUE(read.Library.empty());

  for (int kill = 1; kill <= kKills; ++kill) {
    SCOPED_TRACE(kill);
    Start();
    const xcb_window_t mainWindow = WaitForWindow("Zyd Media Player");
    ASSERT_NE(mainWindow, 0u) << "the main window never showed\n" << Situation();
    const int finished = WaitingSongsFinished();
    ASSERT_TRUE(StartEveryJob(mainWindow)) << "Start Download asked for no song\n" << Situation();
    ASSERT_TRUE(WaitFor([&] { return WaitingSongsFinished() >= finished + kFinishesBeforeKill; }))
        << Situation();
    program->kill();
    ASSERT_TRUE(program->waitForFinished(Remaining()));
    const size_t before = read.Catalogued.size();
    read = ReadHome();
    std::printf("kill %d: %d listed, %zu catalogued, %zu library songs, %lld catalogued songs "
                "not in the library\n",
                kill, read.Jobs, read.Catalogued.size(), read.Library.size(),
                qlonglong(Lacking(read).size()));
    EXPECT_GT(read.Catalogued.size(), before) << "no song finished before the kill";
    EXPECT_EQ(Twice(read), QStringList());
    if (kill == kClosedAfter)
      ASSERT_NO_FATAL_FAILURE(StartUntilTheLibraryHoldsEverySong(read));
  }

  // The start after the last kill: the library on disk comes to hold every catalogued song,
  // and the program's own close leaves it so.
  ASSERT_NO_FATAL_FAILURE(StartUntilTheLibraryHoldsEverySong(read));
}
