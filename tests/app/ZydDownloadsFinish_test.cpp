// The completion road's saves: the catalog of finished songs is written off the window's
// thread, the finishes of a moment make one save, a finished job leaves the list only once
// a catalog holding its song is on disk (a catalog that cannot be written keeps it listed,
// is told once and is written when room comes back), and a kill (SIGKILL) at any moment of
// a stream of finishes loses no song: after the restart each finished song is in the
// catalog or its job is still listed, the play queue the songs enter holds every entry it
// held before and every catalogued song once, and a song whose file took its real format's
// extension at its finish is found again by that name.
#include "DownloadsTestSupport.h"

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/FileSizeLimit.h"
#include "support/HttpTestServer.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace {

constexpr int kSongs = 10;

// Adds the ten songs of Url ("Song 1" to "Song 10" by "Lanterns"), lists and starts them.
QList<quint64> AddSongs(TZydDownloads &c, const QString &url) {
  QList<quint64> ids;
  for (int n = 1; n <= kSongs; ++n) {
    auto record = SearchResultRecord({url}, QStringLiteral("song %1").arg(n));
    c.SetNextDownloadNames("Lanterns", "", QStringLiteral("Song %1").arg(n));
    const QString target = c.TargetPathFor(*record);
    const quint64 id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, target);
    ids << id;
  }
  c.SaveDownloadingItems();
  for (const quint64 id : ids)
    c.StartJob(id);
  return ids;
}

// The finished songs of the download folder: every file that is no job's partial file or
// record.
QStringList FinishedSongs(const QString &folder) {
  QStringList songs;
  QDirIterator it(folder, {"*.mp3", "*.ogg"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    songs << it.next();
  songs.sort();
  return songs;
}

// Whether the catalog file lists Song as finished.
bool OnDisk(const QString &catalogFile, const QString &song) {
  TVynLocalDownloadManager disk;
  disk.OnLoadUserData = [](TUltraComponent *, TUltraStream &stream) {
    TVynSongDownloadItemExData().LoadFromStream(stream);
  };
  return disk.LoadFromFile(catalogFile) && disk.IndexOfCompletedFile(song) >= 0;
}

constexpr char kKilledFinishChild[] = "DownloadsTest.KilledFinishChildSide";
// The play queue the killed finishes enter: long enough that its save takes many steps.
constexpr int kQueued = 2000;

QString QueuedTitle(int i) {
  return QStringLiteral("Queued %1").arg(i);
}

} // namespace

// Each finished job leaves the list only once the catalog on disk holds its song, and the
// file saved in steps off this thread holds the catalog byte for byte.
TEST_F(DownloadsTest, AFinishedJobLeavesTheListOnceTheCatalogOnDiskHoldsItsSong) {
  Watchdog watchdog(120s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(50000, 's')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();
  QHash<quint64, QString> songOf;
  QStringList left, notOnDisk;
  QObject::connect(&c, &TZydDownloads::DownloadFinished, &c,
                   [&](quint64 id) { songOf[id] = c.JobOf(id)->GetFinalFileName(); });
  QObject::connect(&c, &TZydDownloads::DownloadRemoved, &c, [&](quint64 id) {
    left << songOf.value(id);
    if (!OnDisk(c.CatalogFile(), songOf.value(id)))
      notOnDisk << songOf.value(id);
  });
  const QList<quint64> ids = AddSongs(c, server.Url("/song.mp3"));
  ASSERT_TRUE(SpinUntil([&] { return left.size() == kSongs; }, 60000));
  EXPECT_EQ(notOnDisk.join('\n').toStdString(), "");
  EXPECT_EQ(FinishedSongs(Folder).size(), kSongs);
  for (const quint64 id : ids)
    EXPECT_EQ(c.JobOf(id), nullptr);
  ASSERT_TRUE(c.FinishCatalogSave());
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->Count(), kSongs);
  EXPECT_EQ(ReadAll(c.CatalogFile()), c.DownloadCatalog()->SaveToMemory());
}

// The catalog cannot be written (no file may grow past its size) when a download finishes:
// the failure is told once with its reason, the finished job stays listed and the catalog on
// disk stays as it was, also through a save made at once; once room is back the retry writes
// the catalog with no change asked for, and only then does the job leave the list.
TEST_F(DownloadsTest, ACatalogThatCannotBeWrittenKeepsTheJobListedAndIsWrittenWhenRoomComesBack) {
  Watchdog watchdog(120s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(1000, 's')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();
  QStringList told;
  QObject::connect(&c, &TZydDownloads::CatalogNotSaved, [&](const QString &why) { told << why; });
  const QList<quint64> earlier = AddSongs(c, server.Url("/song.mp3"));
  ASSERT_TRUE(SpinUntil(
      [&] { return std::none_of(earlier.begin(), earlier.end(), [&](quint64 id) { return c.JobOf(id); }); },
      60000));
  ASSERT_TRUE(c.FinishCatalogSave());
  const QByteArray before = ReadAll(c.CatalogFile());
  quint64 id = 0;
  QString song;
  {
    FileSizeLimit full(before.size());
    auto record = SearchResultRecord({server.Url("/song.mp3")}, "one more");
    c.SetNextDownloadNames("Lanterns", "", "One More");
    song = c.TargetPathFor(*record);
    id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, song);
    c.SaveDownloadingItems();
    c.StartJob(id);
    ASSERT_TRUE(SpinUntil([&] { return !told.isEmpty(); }, 60000));
    EXPECT_EQ(told, QStringList{"no room on the disk"});
    EXPECT_FALSE(c.FinishCatalogSave());
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    EXPECT_NE(c.JobOf(id), nullptr) << "listed until a catalog holding it is on disk";
    EXPECT_EQ(ReadAll(c.CatalogFile()), before);
  }
  ASSERT_TRUE(SpinUntil([&] { return !c.JobOf(id); }, 60000));
  EXPECT_EQ(told.size(), 1);
  EXPECT_TRUE(OnDisk(c.CatalogFile(), song));
  EXPECT_EQ(ReadAll(song), ReadAll(served.File("song.mp3")));
}

// A job list written under another language's title of the finished node (the language
// changed while the songs waited), or naming no node: after the restart Start Download
// finishes each song into the finished node, and its job leaves the list only once the
// catalog on disk holds its song.
TEST_F(DownloadsTest, AJobOfAnotherLanguagesCatalogTitleFinishesIntoTheFinishedNode) {
  Watchdog watchdog(120s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(50000, 's')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  const QStringList titles = {QStringLiteral("已下载的歌曲"), QString()};
  {
    TZydDownloads &c = MakeDownloads();
    for (const QString &title : titles) {
      auto record = SearchResultRecord({server.Url("/song.mp3")}, "key");
      c.SetNextDownloadNames("Lanterns", "", title.isEmpty() ? "Nameless" : "Foreign");
      const QString target = c.TargetPathFor(*record);
      const quint64 id = c.AddDownloadJob(*record);
      c.SetJobTargetPath(id, target);
      TZydDownloads::ExDataOf(c.JobOf(id))->CatalogName = title;
    }
    c.SaveAll();
  }
  TZydDownloads &c = MakeDownloads();
  c.StartUp();
  QHash<quint64, QString> songOf;
  QStringList notOnDisk;
  QObject::connect(&c, &TZydDownloads::DownloadFinished, &c,
                   [&](quint64 id) { songOf[id] = c.JobOf(id)->GetFinalFileName(); });
  QObject::connect(&c, &TZydDownloads::DownloadRemoved, &c, [&](quint64 id) {
    if (!OnDisk(c.CatalogFile(), songOf.value(id)))
      notOnDisk << songOf.value(id);
  });
  QList<quint64> ids;
  for (int i = 0; i < c.DownloadMan()->ItemList()->Count(); ++i)
    ids << c.IdOf(c.DownloadMan()->ItemList()->GetItem(i));
  ASSERT_EQ(ids.size(), titles.size());
  for (const quint64 id : ids)
    c.ResumeJob(id); // Start Download on its row
  ASSERT_TRUE(SpinUntil([&] { return c.DownloadMan()->ItemList()->Count() == 0; }, 60000));
  EXPECT_EQ(notOnDisk.join('\n').toStdString(), "");
  const QStringList songs = FinishedSongs(Folder);
  ASSERT_EQ(songs.size(), titles.size());
  for (const QString &song : songs)
    EXPECT_TRUE(OnDisk(c.CatalogFile(), song)) << song.toStdString();
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->Count(), titles.size());
}

TEST_F(DownloadsTest, KilledFinishChildSide) {
  const QString data = qEnvironmentVariable("ZYD_KILLED_FINISH_DATA");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of AKillAtAnyMomentOfFinishesLosesNoSong";
  Settings().DownloadSet->DownloadTargetFolder = qEnvironmentVariable("ZYD_KILLED_FINISH_FOLDER") + "/";
  // The finished songs enter a long play queue kept beside the lists.
  Settings().DownloadSet->PlayWhenDownloadComplete = true;
  UserDataPath = data + "/";
  const QString hold = qEnvironmentVariable("ZYD_KILLED_FINISH_HOLD");
  const int count = qEnvironmentVariableIntValue("ZYD_KILLED_FINISH_COUNT");
  TZydServices own(data);
  TZydDownloads &c = own.Downloads();
  c.ApplySettings();
  for (int i = 0; i < kQueued; ++i)
    ZydTest::AddOnline(own.Queue(), QueuedTitle(i), {{QString("http://127.0.0.1:9/%1.mp3").arg(i)}});
  if (!own.SaveQueue())
    return;
  int finished = 0, removed = 0;
  // Prints each step; at the step asked for, holds the window's thread there until the kill
  // (the writers go on with what they were handed).
  const auto step = [&](const char *what, int &seen) {
    ++seen;
    std::printf("%s\n", what);
    std::fflush(stdout);
    if (hold == QLatin1String(what) && seen == count)
      for (;;)
        ::pause();
  };
  QObject::connect(&c, &TZydDownloads::DownloadFinished, &c, [&] { step("finished", finished); });
  QObject::connect(&c, &TZydDownloads::DownloadRemoved, &c, [&] { step("removed", removed); });
  AddSongs(c, qEnvironmentVariable("ZYD_KILLED_FINISH_URL"));
  SpinUntil([] { return false; }, 120000);
}

// A stream of finishes killed at chosen moments: with the window's thread held inside a
// finish, held once a finished job has left the list, or while the finishes and their saves
// go on; the songs are plain bytes, or an Ogg song at a ".mp3" link, whose file takes the
// ".ogg" extension at its finish. After the restart every finished song is in the catalog
// or its job is listed, and the play queue file loads whole with every entry it held before
// the finishes; once the queue is loaded it holds every catalogued song once. Start on
// every listed job then finishes the rest: each song lies once in the download folder, is
// in the catalog once and in the play queue once, and no job's file is left; after the
// program's close no rename is kept either.
TEST_F(DownloadsTest, AKillAtAnyMomentOfFinishesLosesNoSong) {
  Watchdog watchdog(900s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(60000, 's')));
  ASSERT_TRUE(MakeMediaFile(served.File("ogg.mp3"), MediaKind::Ogg, 2, true));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  struct Moment {
    const char *name;
    const char *hold; // the step the child holds at; empty: killed while it runs on
    const char *line; // the step counted before the kill
    int count;
    const char *song = "/song.mp3";
  };
  const Moment moments[] = {
      {"held inside the first finish", "finished", "finished", 1},
      {"held inside the sixth finish", "finished", "finished", 6},
      {"held once the first finished job left", "removed", "removed", 1},
      {"held once the fourth finished job left", "removed", "removed", 4},
      {"killed after two finishes", "", "finished", 2},
      {"killed after seven finishes", "", "finished", 7},
      {"an Ogg song held inside the first finish", "finished", "finished", 1, "/ogg.mp3"},
      {"Ogg songs killed after three finishes", "", "finished", 3, "/ogg.mp3"},
  };
  for (const Moment &moment : moments) {
    SCOPED_TRACE(moment.name);
    TempDir data, downloads, temp;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYD_KILLED_FINISH_DATA", data.Path());
    env.insert("ZYD_KILLED_FINISH_FOLDER", downloads.Path());
    env.insert("ZYD_KILLED_FINISH_URL", server.Url(moment.song));
    env.insert("ZYD_KILLED_FINISH_HOLD", moment.hold);
    env.insert("ZYD_KILLED_FINISH_COUNT", QString::number(moment.count));
    env.insert("TMPDIR", temp.Path()); // the killed child's own home goes with the test's
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + kKilledFinishChild});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray output;
    ASSERT_TRUE(SpinUntil([&] {
      output += child.readAllStandardOutput();
      return output.count(QByteArray(moment.line) + '\n') >= moment.count ||
             child.state() != QProcess::Running;
    }, 120000));
    ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));

    // The setting the songs finished under: a catalogued song the queue lacks enters it.
    Settings().DownloadSet->PlayWhenDownloadComplete = true;
    services.reset();
    services = std::make_unique<TZydServices>(data.Path());
    TZydDownloads &c = services->Downloads();
    c.StartUp();
    const QStringList songs = FinishedSongs(downloads.Path());
    ASSERT_FALSE(songs.isEmpty());
    QStringList lost;
    for (const QString &song : songs) {
      bool listed = false;
      for (int i = 0; i < c.DownloadMan()->ItemList()->Count(); ++i)
        listed = listed || c.DownloadMan()->ItemList()->GetItem(i)->GetFinalFileName() == song;
      if (!listed && c.DownloadCatalog()->IndexOfCompletedFile(song) < 0)
        lost << song;
    }
    EXPECT_EQ(lost.join('\n').toStdString(), "");
    TVynSimplePlaylistManager queue;
    EXPECT_TRUE(queue.LoadFromFile(data.File("Playlist.dat")));
    QStringList missing;
    for (int i = 0; i < kQueued; ++i)
      missing << QueuedTitle(i);
    for (int i = 0; i < queue.Items()->Count(); ++i)
      missing.removeOne(queue.Items()->GetItem(i)->Title);
    EXPECT_EQ(missing.size(), 0) << missing.value(0).toStdString();

    // Start on every row, as after a restart, with the finished songs queued into the
    // queue the child kept.
    const QString home = std::exchange(UserDataPath, data.Path() + "/");
    const auto ownHome = qScopeGuard([&] {
      services.reset();
      UserDataPath = home;
    });
    services->LoadQueue();
    const auto queuedOf = [&] {
      std::map<QString, int> queued;
      const TVynSimplePlaylistItem *entries = services->Queue().Items();
      for (int i = 0; i < entries->Count(); ++i)
        ++queued[entries->GetItem(i)->FileName];
      return queued;
    };
    std::map<QString, int> queuedAtStart = queuedOf();
    const TVynLocalDownItemObject *done = c.DownloadCatalog()->CompleteNode;
    for (int i = 0; i < done->Count(); ++i) {
      const QString song = done->GetItem(i)->DownloadItem()->GetFinalFileName();
      EXPECT_EQ(queuedAtStart[song], 1) << "catalogued, queued: " << song.toStdString();
    }
    QList<quint64> jobs;
    for (int i = 0; i < c.DownloadMan()->ItemList()->Count(); ++i)
      jobs << c.IdOf(c.DownloadMan()->ItemList()->GetItem(i));
    for (const quint64 id : jobs)
      c.ResumeJob(id);
    ASSERT_TRUE(SpinUntil([&] { return c.DownloadMan()->ItemList()->Count() == 0; }, 120000));
    ASSERT_TRUE(c.FinishCatalogSave());
    Settings().DownloadSet->PlayWhenDownloadComplete = false;
    const QStringList all = FinishedSongs(downloads.Path());
    EXPECT_EQ(all.size(), kSongs) << all.join('\n').toStdString();
    std::map<QString, int> catalogued, queued = queuedOf();
    for (int i = 0; i < done->Count(); ++i)
      ++catalogued[done->GetItem(i)->DownloadItem()->GetFinalFileName()];
    for (const QString &song : all) {
      EXPECT_EQ(catalogued[song], 1) << "catalogued: " << song.toStdString();
      EXPECT_EQ(queued[song], 1) << "queued: " << song.toStdString();
    }
    EXPECT_EQ(int(catalogued.size()), kSongs);
    EXPECT_EQ(JobLeftovers(downloads.Path()).join('\n').toStdString(), "");
    // The renames a finish keeps for a start after a kill go once a list names them.
    c.SaveAll();
    EXPECT_FALSE(QFileInfo::exists(data.File("DownloadRenames.dat")));
  }
}
