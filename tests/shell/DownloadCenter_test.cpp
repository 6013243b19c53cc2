/*
 * Tests of the download centre, each over fresh services and a fresh centre made by MakeCentre,
 * with a loopback HTTP server serving generated or filled song files. A download follows a fixed
 * order: SetNextDownloadNames, then TargetPathFor or BuildTargetPath, AddDownloadJob,
 * SetJobTargetPath and StartJob, because the names must be set before the path is derived. The
 * test then spins the event loop until JobOf returns nullptr, meaning the job has left the list.
 * It then checks the file, the recording fakes (Queue, Host, Notices), the completed catalog node
 * and the lists saved in the data folder. Restarts are tested by saving and then making a new
 * centre over the same data folder; the cell-text helpers of the download lists are checked with
 * worked numbers.
 */
#include "DownloadCenterTestSupport.h"

#include "support/HttpTestServer.h"
#include "support/Watchdog.h"
#include "online/search/VynSongSearchCaches.h"
#include "shell/DownloadLists.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;
using namespace ZydTest;

// Titles and artists from web pages are one path component each: nothing lands outside
// the download folder, and nothing is created outside it.
TEST_F(DownloadCenterTest, HostileNamesStayInsideTheDownloadFolder) {
  TfmDownloadCenter &c = MakeCentre();
  // Each U+00E9 takes two bytes, so the expected trims stay under 255 bytes: a folder of 127
  // characters is 254 bytes, and a file of 125 characters plus ".mp3" is 250 + 4 = 254 bytes.
  const QString longName(150, QChar(0xE9)); // 300 bytes of UTF-8
  // The expected values show how names are cleaned: '?', '/', '\\', tabs, newlines and control
  // bytes each become a space. A component made only of dots yields no path when it is the title
  // and no folder when it is the artist. A leading '/' becomes a space, so "/etc" can never give
  // an absolute path.
  const struct {
    QString artist, title, expected; // expected relative to the folder; empty: no path
  } cases[] = {
      {"Artist", "Title", "Artist/Title.mp3"},
      {Untitled().toUpper(), "Song", "Song.mp3"}, // the untitled artist: no folder
      {"", "Why?", "Why .mp3"},
      {"..", "../../x", ".. .. x.mp3"},
      {".", "..", ""},
      {"A", ".", ""},
      {"a/b", "a\\b", "a b/a b.mp3"},
      {"ctl\x01\x1f", "t\tab\nline", "ctl  /t ab line.mp3"},
      {"/etc", "/etc/passwd", " etc/ etc passwd.mp3"},
      {longName, longName, longName.left(127) + "/" + longName.left(125) + ".mp3"},
  };
  for (const auto &k : cases) {
    // The album and the first argument of BuildTargetPath are left empty, so only the artist and
    // title shape the path.
    c.SetNextDownloadNames(k.artist, QString(), k.title);
    const QString path = c.BuildTargetPath(QString(), mafMP3);
    // An empty expected value means BuildTargetPath must refuse with an empty string; nothing is
    // written for such a case.
    if (k.expected.isEmpty()) {
      EXPECT_EQ(path, QString()) << k.artist.toStdString() << "|" << k.title.toStdString();
      continue;
    }
    EXPECT_EQ(path, Folder + "/" + k.expected) << k.title.toStdString();
    EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
    EXPECT_LE(QFileInfo(path).dir().dirName().toUtf8().size(), 255);
    // Writing each accepted path proves it can be created; the listing below then shows where
    // every write landed.
    ASSERT_TRUE(WriteAll(path, "x")) << path.toStdString();
  }
  // RootListing is relative to the temporary root, so any case that escaped through "..", a
  // separator or an absolute path would show up outside "Downloads".
  for (const QString &entry : RootListing())
    EXPECT_TRUE(entry == "Downloads" || entry.startsWith("Downloads/")) << entry.toStdString();
}

// Three mirrors give five connections (two, two, one), three when each link allows one;
// the job fetches the song to <folder>/<Artist>/<Title>.<ext> and runs the completion road.
TEST_F(DownloadCenterTest, SearchResultDownloadsIntoTheArtistFolder) {
  Watchdog watchdog(120s);
  ASSERT_TRUE(FfmpegAvailable());
  TempDir served;
  ASSERT_TRUE(MakeMediaFile(served.File("song.mp3"), MediaKind::Mp3, 150));
  const QByteArray bytes = ReadAll(served.File("song.mp3"));
  // The song must be at least 1 << 20 = 1,048,576 bytes; b.mp3 and c.mp3 are byte copies, so
  // whichever mirror serves a range, the result is the same file.
  ASSERT_GE(bytes.size(), 1 << 20);
  for (const char *name : {"b.mp3", "c.mp3"})
    ASSERT_TRUE(QFile::copy(served.File("song.mp3"), served.File(name)));
  HttpTestServer server({.Root = served.Path()});
  TfmDownloadCenter &c = MakeCentre();

  auto alone = Record({server.Url("/song.mp3"), server.Url("/b.mp3"), server.Url("/c.mp3")});
  // With one connection per link this job gets three URL items, against five for the record below;
  // it is never started and is still in the list at the end.
  alone->AloneThreadDownloadLimited = true;
  c.SetNextDownloadNames("Artist", "Album", "Alone");
  TUltraMultiDownloadItem *aloneJob = c.AddSearchResult(*alone);
  ASSERT_NE(aloneJob, nullptr);
  EXPECT_EQ(aloneJob->Urls()->Count(), 3);

  auto record = Record({server.Url("/song.mp3"), server.Url("/b.mp3"), server.Url("/c.mp3")});
  // A known size is carried into the job's TargetFileSize, checked below.
  record->SongFileSize = bytes.size();
  c.SetNextDownloadNames("Artist", "Album", "Title?");
  const QString target = c.TargetPathFor(*record);
  EXPECT_EQ(target, Folder + "/Artist/Title .mp3");
  const quint64 id = c.AddDownloadJob(*record);
  TUltraMultiDownloadItem *job = c.JobOf(id);
  ASSERT_NE(job, nullptr);
  QStringList mirrors;
  for (int i = 0; i < job->Urls()->Count(); ++i) {
    auto *mirror = dynamic_cast<TUltraMultiDownloadUrlItem *>(job->Urls()->Items(i));
    mirrors << mirror->Url.section('/', -1) + " " + mirror->Connection()->Referer + " " +
                   mirror->Connection()->Cookie;
  }
  // Two connections each for the first two links and one for the third give 2 + 2 + 1 = 5. Each
  // connection keeps its own link's referer and cookie, page/i and c=i.
  EXPECT_EQ(mirrors, (QStringList{"song.mp3 http://page/0 c=0", "song.mp3 http://page/0 c=0",
                                  "b.mp3 http://page/1 c=1", "b.mp3 http://page/1 c=1",
                                  "c.mp3 http://page/2 c=2"}));
  // The title joins artist and title with " - " and keeps the '?' that the file name replaced with
  // a space.
  EXPECT_EQ(job->Title, "Artist - Title?");
  EXPECT_EQ(job->TargetFileSize, bytes.size());

  c.SetJobTargetPath(id, target);
  // Saving before the start writes DownloadingItems.dat into the data folder, checked next.
  c.SaveDownloadingItems();
  EXPECT_TRUE(QFileInfo::exists(Data.File("DownloadingItems.dat")));
  c.StartJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(target), bytes);

  // The completion road.
  EXPECT_EQ(Queue.Calls, (QStringList{"AddDownloadedAndPlay " + target + "|Artist - Title?",
                                      "SavePlaylist"}));
  // The host, which also stands for the library, records the finished file with the audio media
  // type as an integer.
  EXPECT_EQ(Host.Calls, QStringList{QStringLiteral("FindOrAddLibrarySong %1|%2")
                                        .arg(target)
                                        .arg(int(mctAudio))});
  ASSERT_EQ(Notices.size(), 1);
  EXPECT_EQ(Notices[0].Title, "Song is downloaded");
  EXPECT_EQ(Notices[0].Text, "Artist - Title?\n\nYou can listen it now!");
  TVynLocalDownItemObject *done = c.DownloadCatalog()->CompleteNode;
  ASSERT_EQ(done->Count(), 1);
  EXPECT_EQ(done->GetItem(0)->DownloadItem()->GetFinalFileName(), target);
  EXPECT_TRUE(QFileInfo::exists(Data.File("LocalDownMan.dat")));
  // The record's keyword is "key", so this lookup finds it regardless of case.
  EXPECT_EQ(c.IndexOfCompletedKeyword("KEY"), 0);
  EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 1) << "the alone job stays";
  // A message for a job that has gone changes nothing.
  c.RemoveFinishedJob(id);
  EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 1);
}

// An MP3 delivered under ".wma" takes its real extension when it is finished.
TEST_F(DownloadCenterTest, FinishedFileTakesItsRealExtension) {
  Watchdog watchdog(60s);
  ASSERT_TRUE(FfmpegAvailable());
  TempDir served;
  ASSERT_TRUE(MakeMediaFile(served.File("song.wma"), MediaKind::Mp3, 150));
  HttpTestServer server({.Root = served.Path()});
  // With play-on-complete off, the queue must see no call, as checked below.
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TfmDownloadCenter &c = MakeCentre();
  auto record = Record({server.Url("/song.wma")});
  record->SongType = mafWMA;
  // An untitled artist and an empty title make the target fall back to the link's own file name,
  // "song.wma", with no artist folder.
  c.SetNextDownloadNames(Untitled(), "", "");
  const QString target = c.TargetPathFor(*record);
  EXPECT_EQ(target, Folder + "/song.wma");
  const quint64 id = c.AddDownloadJob(*record);
  c.SetJobTargetPath(id, target);
  c.StartJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 30000));
  // The finished file is renamed to the real extension, and the ".wma" target no longer exists.
  EXPECT_EQ(ReadAll(Folder + "/song.mp3"), ReadAll(served.File("song.wma")));
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(Queue.Calls, QStringList());
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem()->GetFinalFileName(),
            Folder + "/song.mp3");
}

TEST(DownloadLists, CellTexts) {
  // Worked numbers: 512 of 1024 is 50.00%. 3 * 1048576 / 2 bytes is 1.50M. 1048575 B/s is just
  // under 1 MiB, so it shows in KB/s as 1048575 / 1024, about 1023.999, printed "1024.00". 3725 s
  // is 1 h 2 min 5 s. 0.4 s shows nothing.
  EXPECT_EQ(DownloadProgressText(0, 0), "0.00%");
  EXPECT_EQ(DownloadProgressText(512, 1024), "50.00%");
  EXPECT_EQ(DownloadSizeText(0), "0.00M");
  EXPECT_EQ(DownloadSizeText(3 * 1048576 / 2), "1.50M");
  EXPECT_EQ(DownloadSpeedText(1048576), "1.00MB/s");
  EXPECT_EQ(DownloadSpeedText(1048575), "1024.00KB/s");
  EXPECT_EQ(DownloadRemainText(3725), "01:02:05");
  EXPECT_EQ(DownloadRemainText(59), "00:00:59");
  EXPECT_EQ(DownloadRemainText(0.4), "");
  EXPECT_EQ(DownloadStateKey(mldsDownloadPause), "mldsDownloadPause");
  EXPECT_EQ(DownloadStateKey(mldsWaiting), "");

  TUltraMultiDownloadItem job;
  job.Title = "Artist - Song";
  job.TargetFileSize = 2 * 1048576;
  job.DownloadedSize = 1048576;
  job.DownloadSpeed = 1024;
  job.AddUrl("http://127.0.0.1/a.mp3");
  EXPECT_EQ(DownloadingCellText(job, dcSpeed, nullptr), "") << "only while downloading";
  job.DownloadState = mldsDownloading;
  QStringList cells;
  // The seven columns from dcTitle to dcRemain in order. The remaining time is (2 MiB - 1 MiB) /
  // 1024 B/s = 1024 s, which shows as "00:17:04".
  for (int column = dcTitle; column <= dcRemain; ++column)
    cells << DownloadingCellText(job, column, nullptr);
  EXPECT_EQ(cells, (QStringList{"Artist - Song", "50.00%", "2.00M", "1.00KB/s", "1", "",
                                "00:17:04"}));
}

// After a restart the job list and the catalog come back: the records are bound to the
// catalog node of their stored title, and a paused job goes on from its partial size.
TEST_F(DownloadCenterTest, RestartReloadsJobsAndCatalogAndResumesAPausedJob) {
  Watchdog watchdog(120s);
  ASSERT_TRUE(FfmpegAvailable());
  TempDir served;
  ASSERT_TRUE(MakeMediaFile(served.File("song.mp3"), MediaKind::Mp3, 150));
  const QByteArray bytes = ReadAll(served.File("song.mp3"));
  HttpTestServer::Options options{.Root = served.Path()};
  // The slowed server lets the job be paused after 100,000 bytes but before the end of the song.
  options.RateLimit = 200000;
  HttpTestServer server(options);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  QString target;
  qint64 partial = 0;
  {
    TfmDownloadCenter &c = MakeCentre();
    auto record = Record({server.Url("/song.mp3")}, "paused key");
    // With a single connection, the resume is expected as a request whose range starts at the
    // partial size, which is checked after the restart.
    record->AloneThreadDownloadLimited = true;
    record->SongFileSize = bytes.size();
    c.SetNextDownloadNames("Artist", "Album", "Paused");
    target = c.TargetPathFor(*record);
    const quint64 id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, target);
    c.StartJob(id);
    TUltraMultiDownloadItem *job = c.JobOf(id);
    ASSERT_TRUE(SpinUntil([&] { return job->DownloadedSize > 100000; }, 30000));
    c.PauseJob(id);
    ASSERT_FALSE(job->IsActive());
    partial = job->DownloadedSize;
    ASSERT_LT(partial, bytes.size());
    // SaveAll writes the job list, and destroying the centre ends the first run; the next
    // MakeCentre also replaces the services over the same data folder.
    c.SaveAll();
    centre.reset();
  }
  // Only the requests made after the restart are kept for the range check.
  server.ClearLog();
  TfmDownloadCenter &c = MakeCentre();
  // StartUp reloads the saved job list; the paused job comes back with its title and search
  // record.
  c.StartUp();
  ASSERT_EQ(c.DownloadMan()->ItemList()->Count(), 1);
  TUltraMultiDownloadItem *job = c.DownloadMan()->ItemList()->GetItem(0);
  EXPECT_EQ(job->Title, "Artist - Paused");
  TVynSongDownloadItemExData *data = TfmDownloadCenter::ExDataOf(job);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->CatalogItem(), c.DownloadCatalog()->CompleteNode);
  // The stored keyword "paused key" is found by the upper-case query.
  EXPECT_EQ(c.IndexOfJobKeyword("PAUSED KEY"), 0);
  const quint64 id = c.IdOf(job);
  c.ResumeJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(target), bytes);
  QList<QByteArray> ranges;
  for (const HttpLogEntry &entry : server.Log())
    if (entry.Method == "GET")
      ranges << entry.Range;
  // For example, a partial size of 123456 gives "bytes=123456-". startsWith allows a range that
  // also names an end.
  const QByteArray resumed = "bytes=" + QByteArray::number(partial) + "-";
  EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                          [&](const QByteArray &range) { return range.startsWith(resumed); }))
      << ranges.join(' ').toStdString();

  // The catalog written by the completion comes back with its entry.
  centre.reset();
  // A third centre over the same data folder reads LocalDownMan.dat, which the completion wrote.
  TfmDownloadCenter &again = MakeCentre();
  ASSERT_EQ(again.DownloadCatalog()->CompleteNode->Count(), 1);
  EXPECT_EQ(again.IndexOfCompletedKeyword("paused key"), 0);
  EXPECT_EQ(again.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem()->GetFinalFileName(), target);
}

// A song finished in the play cache is copied by the target rule and filed without title;
// a failed copy adds nothing, and a taken name (the user's own file) stays whole: the copy
// gets the next free name, as a download does.
TEST_F(DownloadCenterTest, CachedSongIsCopiedAndAFailedCopyKeepsTheOldFile) {
  ASSERT_TRUE(FfmpegAvailable());
  TfmDownloadCenter &c = MakeCentre();
  TempDir cache;
  ASSERT_TRUE(MakeMediaFile(cache.File("cache.tmp"), MediaKind::Mp3, 2));
  TVynDownloadedSongData song;
  song.CachedFileName = cache.File("cache.tmp");
  song.SongTitle = "Cached";
  song.ArtistTitle = "Singer";
  song.AlbumTitle = "Album";
  song.DownloadUrls = QStringList{"http://a/1.mp3", "http://b/2.mp3"};
  song.SearchKeyText = "cached key";
  const QString target = Folder + "/Singer/Cached.mp3";
  // A file the user already owns at the target path; it must keep its content "old" through both
  // copies.
  ASSERT_TRUE(WriteAll(target, "old"));

  // The switch is static, so it is turned off right after the call or it would reach later tests.
  TfmDownloadCenter::SetCopyFailureForTesting(true);
  // The non-empty start value shows that a failed copy clears the out-parameter.
  QString newPath = "x";
  c.CopyCachedSong(song, newPath);
  TfmDownloadCenter::SetCopyFailureForTesting(false);
  EXPECT_EQ(newPath, "");
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->Count(), 0);
  // The failed copy leaves no extra or hidden file beside the old one.
  EXPECT_EQ(QDir(Folder + "/Singer").entryList(QDir::Files | QDir::Hidden), QStringList{"Cached.mp3"});

  c.CopyCachedSong(song, newPath);
  // The taken name makes the copy take the next free name, "(1)", as a download does.
  const QString copy = Folder + "/Singer/Cached(1).mp3";
  EXPECT_EQ(newPath, copy);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(ReadAll(copy), ReadAll(song.CachedFileName));
  EXPECT_EQ(QDir(Folder + "/Singer").entryList(QDir::Files | QDir::Hidden),
            (QStringList{"Cached(1).mp3", "Cached.mp3"}));
  ASSERT_EQ(c.DownloadCatalog()->CompleteNode->Count(), 1);
  TUltraMultiDownloadItem *job = c.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem();
  EXPECT_EQ(job->GetFinalFileName(), copy);
  EXPECT_EQ(job->Title, "");
  EXPECT_EQ(job->TargetFileSize, QFileInfo(copy).size());
  // The artist cell comes from the song data, not from the empty job title.
  EXPECT_EQ(DownloadedCellText(*job, fcArtist), "Singer");
  const TVynOnlineSongMultiUrlItem *links = TfmDownloadCenter::ExDataOf(job)->SongData()->SongUrls();
  ASSERT_EQ(links->Count(), 2);
  EXPECT_EQ(links->GetItem(1)->DirectUrl, "http://b/2.mp3");

  // The now-playing window's delete of that file takes the entry and the file away.
  EXPECT_FALSE(c.DeleteCompletedFile(copy));
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->Count(), 0);
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_EQ(ReadAll(target), "old");
}

// The download-now command's link search ends here: its first link group becomes a job in
// the download folder that runs to the end; an item without groups makes no job.
TEST_F(DownloadCenterTest, FindCachedSongDownloadsTheFirstLinkGroup) {
  Watchdog watchdog(60s);
  TempDir served;
  const QByteArray bytes(300000, 'x');
  ASSERT_TRUE(WriteAll(served.File("first.mp3"), bytes));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TfmDownloadCenter &c = MakeCentre();

  TVynSongSearchCacheItem none;
  // An item without link groups and a null item both give -1 and add no job.
  EXPECT_EQ(c.FindCachedSong(&none), -1);
  EXPECT_EQ(c.FindCachedSong(nullptr), -1);
  EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 0);

  TVynSongSearchCacheItem item;
  const struct {
    const char *title, *file;
  } groups[] = {{"First", "/first.mp3"}, {"Second", "/second.mp3"}};
  for (const auto &g : groups) {
    // Two groups are made but only first.mp3 exists on the server, so only the first group may
    // become a job.
    TVynOnlineSongLinkDataItem *record = item.LinkGroups()->AddNewItem()->LinkData();
    record->SongTitle = g.title;
    record->ArtistTitle = "Singer";
    record->SongType = mafMP3;
    record->SearchKeyText = "cached key";
    record->AddUrl(server.Url(g.file), server.Url(g.file), 0, 1);
  }
  EXPECT_EQ(c.FindCachedSong(&item), 0);
  ASSERT_EQ(c.DownloadMan()->ItemList()->Count(), 1);
  EXPECT_EQ(c.DownloadMan()->ItemList()->GetItem(0)->Title, "Singer - First");
  // The job list is saved as soon as the job is added, before the download ends.
  EXPECT_TRUE(QFileInfo::exists(Data.File("DownloadingItems.dat")));
  ASSERT_TRUE(SpinUntil([&] { return c.DownloadMan()->ItemList()->Count() == 0; }, 30000));
  EXPECT_EQ(ReadAll(Folder + "/Singer/First.mp3"), bytes);
  EXPECT_EQ(c.IndexOfCompletedKeyword("cached key"), 0);
  // Nothing named after the second group is created anywhere under the root.
  EXPECT_EQ(RootListing().filter("Second"), QStringList());
}
