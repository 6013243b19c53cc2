// The services' downloads without a window: target paths from web text, search results
// becoming jobs, the completion road of a finished job (its real extension, the queue, the
// library and the catalog), the lists across a restart, the play cache's copies and the
// download-now command's link search. Songs come from the loopback HTTP server.
#include "DownloadsTestSupport.h"

#include "Components/Platform/FileModes.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/VynSimplePlaylistManager.h"
#include "support/FileSizeLimit.h"
#include "support/HttpTestServer.h"
#include "support/TmpfsDevice.h"
#include "support/UserMask.h"
#include "support/Watchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace ZydTest;

namespace ZydTest {

namespace {

// Downloads the server's song as "Lanterns - Harbour" and waits until its job has finished;
// returns the song's path, empty when the job never finished.
QString DownloadHarbour(TZydDownloads &c, const HttpTestServer &server) {
  auto record = SearchResultRecord({server.Url("/song.mp3")}, "key");
  c.SetNextDownloadNames("Lanterns", "", "Harbour");
  const QString target = c.TargetPathFor(*record);
  const quint64 id = c.AddDownloadJob(*record);
  c.SetJobTargetPath(id, target);
  c.StartJob(id);
  return SpinUntil([&] { return c.JobOf(id) == nullptr; }, 30000) ? target : QString();
}

} // namespace


// A song downloaded from the loopback server into an artist folder, and a song of the play
// cache copied into another: the songs take File, the folders Folder, and nothing in the
// download folder has a bit of Mask.
void DownloadsTest::DownloadAndCopyCachedSong(mode_t mask, mode_t file, mode_t folder) {
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(300000, 'x')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();
  const QString target = DownloadHarbour(c, server);
  ASSERT_FALSE(target.isEmpty());
  ASSERT_EQ(ReadAll(target), ReadAll(served.File("song.mp3")));

  const QString copy = CopyTryPlaySong(c);
  ASSERT_TRUE(copy.startsWith(Folder + "/Shore/Tide")) << copy.toStdString();

  for (const QString &path : {target, copy})
    EXPECT_EQ(ModeOf(path), file) << path.toStdString();
  for (const QString &made : {Folder, Folder + "/Lanterns", Folder + "/Shore"})
    EXPECT_EQ(ModeOf(made), folder) << made.toStdString();
  EXPECT_EQ(FindWithBits(Folder, mask), "");
}

} // namespace ZydTest

// Titles and artists from web pages are one path component each: nothing lands outside
// the download folder, no name starts with a dot, a title that cleans to nothing takes the
// address's name, and asking for a path creates nothing.
TEST_F(DownloadsTest, HostileNamesStayInsideTheDownloadFolder) {
  TZydDownloads &c = MakeDownloads();
  const QString address = Folder + "/.from address.mp3"; // the default path of the link
  const QString longName(150, QChar(0xE9)); // 300 bytes of UTF-8
  const struct {
    QString artist, title, expected; // expected relative to the folder
  } cases[] = {
      {"Artist", "Title", "Artist/Title.mp3"},
      {Untitled().toUpper(), "Song", "Song.mp3"}, // the untitled artist: no folder
      {"", "Why?", "Why .mp3"},
      {"..", "../../x", "x.mp3"},
      {"..", "..", "from address.mp3"},
      {".", " . .", "from address.mp3"},
      {"A", ".", "A/from address.mp3"},
      {".hidden", ".hidden", "hidden/hidden.mp3"},
      {"a/b", "a\\b", "a b/a b.mp3"},
      {"ctl\x01\x1f", "t\tab\nline", "ctl  /t ab line.mp3"},
      {QString::fromUtf16(u"\u2067Lanterns\u2069"),
       QString::fromUtf16(u"\u202eevil\u202c.exe\u200f"),
       QString::fromUtf16(u"Lanterns/evil.exe\u200f.mp3")},
      // Names that show nothing: the song goes by its link's name, into the download folder.
      {QString::fromUtf16(u"\ufeff"), QString::fromUtf16(u"\u200b\u200b\u200b"),
       "from address.mp3"},
      {QString::fromUtf16(u"\u200d\u3164"), QString::fromUtf16(u" \u2060\ufe0f "),
       "from address.mp3"},
      {"/etc", "/etc/passwd", "etc/etc passwd.mp3"},
      {longName, longName, longName.left(127) + "/" + longName.left(125) + ".mp3"},
  };
  QStringList paths;
  for (const auto &k : cases) {
    c.SetNextDownloadNames(k.artist, QString(), k.title);
    paths << c.BuildTargetPath(address, mafMP3);
    EXPECT_EQ(paths.last(), Folder + "/" + k.expected) << k.artist.toStdString() << "|" << k.title.toStdString();
    EXPECT_LE(QFileInfo(paths.last()).fileName().toUtf8().size(), 255);
    EXPECT_LE(QFileInfo(paths.last()).dir().dirName().toUtf8().size(), 255);
  }
  // With no address either, there is no name.
  c.SetNextDownloadNames("A", QString(), "..");
  EXPECT_EQ(c.BuildTargetPath(QString(), mafMP3), QString());
  EXPECT_EQ(RootListing(), QStringList());
  for (const QString &path : paths)
    ASSERT_TRUE(WriteAll(path, "x")) << path.toStdString();
  for (const QString &entry : RootListing())
    EXPECT_TRUE(entry == "Downloads" || entry.startsWith("Downloads/")) << entry.toStdString();
}

// A result with no link, or a download folder that cannot be made, gives no job: the list
// and the rows stay as they were, and nothing is left to be saved or started later.
TEST_F(DownloadsTest, AResultWithoutAPlaceAddsNoJob) {
  TZydDownloads &c = MakeDownloads();
  int added = 0;
  QObject::connect(&c, &TZydDownloads::DownloadAdded, [&] { ++added; });
  auto linkless = Record({});
  ASSERT_TRUE(WriteAll(Folder + "-file", "a file, not a folder"));
  auto blocked = Record({"http://127.0.0.1:9/song.mp3"});
  for (const auto &[what, record, folder] :
       {std::tuple{"no link", linkless.get(), Folder}, std::tuple{"folder blocked", blocked.get(), Folder + "-file/Sub"}}) {
    SCOPED_TRACE(what);
    Settings().DownloadSet->DownloadTargetFolder = folder;
    c.SetNextDownloadNames("Artist", "Album", "Song");
    EXPECT_EQ(c.AddDownloadJob(*record), 0u);
    EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 0);
  }
  EXPECT_EQ(added, 0);
}

// Three mirrors give five connections (two, two, one), three when each link allows one;
// the job fetches the song to <folder>/<Artist>/<Title>.<ext> and runs the completion road.
TEST_F(DownloadsTest, SearchResultDownloadsIntoTheArtistFolder) {
  Watchdog watchdog(120s);
  ASSERT_TRUE(FfmpegAvailable());
  TempDir served;
  ASSERT_TRUE(MakeMediaFile(served.File("song.mp3"), MediaKind::Mp3, 150));
  const QByteArray bytes = ReadAll(served.File("song.mp3"));
  ASSERT_GE(bytes.size(), 1 << 20);
  for (const char *name : {"b.mp3", "c.mp3"})
    ASSERT_TRUE(QFile::copy(served.File("song.mp3"), served.File(name)));
  HttpTestServer server({.Root = served.Path()});
  TZydDownloads &c = MakeDownloads();

  auto alone = Record({server.Url("/song.mp3"), server.Url("/b.mp3"), server.Url("/c.mp3")});
  alone->AloneThreadDownloadLimited = true;
  c.SetNextDownloadNames("Artist", "Album", "Alone");
  TUltraMultiDownloadItem *aloneJob = c.AddSearchResult(*alone);
  ASSERT_NE(aloneJob, nullptr);
  EXPECT_EQ(aloneJob->Urls()->Count(), 3);

  auto record = Record({server.Url("/song.mp3"), server.Url("/b.mp3"), server.Url("/c.mp3")});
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
  EXPECT_EQ(mirrors, (QStringList{"song.mp3 http://page/0 c=0", "song.mp3 http://page/0 c=0",
                                  "b.mp3 http://page/1 c=1", "b.mp3 http://page/1 c=1",
                                  "c.mp3 http://page/2 c=2"}));
  EXPECT_EQ(job->Title, "Artist - Title?");
  EXPECT_EQ(job->TargetFileSize, bytes.size());

  c.SetJobTargetPath(id, target);
  ASSERT_TRUE(c.SaveJobList());
  ASSERT_TRUE(c.WaitForSaves());
  EXPECT_TRUE(QFileInfo::exists(Data.File("DownloadingItems.dat")));
  c.StartJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(target), bytes);

  // The completion road: the queue (saved, and playing as nothing played), the library and
  // the catalog each get the file.
  TVynSimplePlaylistManager &queue = services->Queue();
  ASSERT_EQ(queue.Items()->Count(), 1);
  EXPECT_EQ(queue.Items()->GetItem(0)->FileName, target);
  EXPECT_EQ(queue.PlayingIndex(), 0);
  EXPECT_TRUE(QFileInfo::exists(VynPlaylistFileName()));
  EXPECT_EQ(Library.Calls, QStringList{QStringLiteral("FindOrAddLibrarySong %1|%2")
                                        .arg(target)
                                        .arg(int(mctAudio))});
  TVynLocalDownItemObject *done = c.DownloadCatalog()->CompleteNode;
  ASSERT_EQ(done->Count(), 1);
  EXPECT_EQ(done->GetItem(0)->DownloadItem()->GetFinalFileName(), target);
  EXPECT_TRUE(QFileInfo::exists(Data.File("LocalDownMan.dat")));
  EXPECT_EQ(c.IndexOfCompletedKeyword("KEY"), 0);
  EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 1) << "the alone job stays";
  // A message for a job that has gone changes nothing.
  c.RemoveFinishedJob(id);
  EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 1);
}

// Two songs of the same title added while one of that title lies finished already: each
// job takes a name of its own from its add (its partial file and its record), also beside
// the numbered name the other holds, and the two, downloading at once, end as two whole
// files beside the old one.
TEST_F(DownloadsTest, SameTitledSongsDownloadingTogetherEachKeepANameOfTheirOwn) {
  Watchdog watchdog(120s);
  TempDir served;
  QByteArray song(200000, Qt::Uninitialized);
  for (int i = 0; i < song.size(); ++i)
    song[i] = char((i * 131LL) >> 5);
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), song));
  HttpTestServer::Options options{.Root = served.Path()};
  options.RateLimit = 25000;
  HttpTestServer server(options);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();
  const QString old = Folder + "/Artist/Song 1.mp3";
  ASSERT_TRUE(WriteAll(old, "an older song"));
  QList<quint64> ids;
  for (int i = 0; i < 2; ++i) {
    auto record = Record({server.Url("/song.mp3")});
    c.SetNextDownloadNames("Artist", "", "Song 1");
    const QString target = c.TargetPathFor(*record);
    EXPECT_EQ(target, old);
    ids << c.AddDownloadJob(*record);
    c.SetJobTargetPath(ids.back(), target);
  }
  TUltraMultiDownloadItem *first = c.JobOf(ids[0]), *second = c.JobOf(ids[1]);
  const QStringList names{first->GetFinalFileName(), second->GetFinalFileName()};
  EXPECT_EQ(names, (QStringList{Folder + "/Artist/Song 1(1).mp3", Folder + "/Artist/Song 1(2).mp3"}));
  c.SaveDownloadingItems();
  for (const quint64 id : ids)
    c.StartJob(id);
  ASSERT_TRUE(SpinUntil([&] {
    return first->DownloadState == mldsDownloading && second->DownloadState == mldsDownloading;
  }, 60000)) << "both download at once";
  EXPECT_TRUE(QFileInfo::exists(names[0] + ".down"));
  EXPECT_TRUE(QFileInfo::exists(names[1] + ".down"));
  ASSERT_TRUE(SpinUntil([&] { return !c.JobOf(ids[0]) && !c.JobOf(ids[1]); }, 90000));
  EXPECT_EQ(ReadAll(names[0]), song);
  EXPECT_EQ(ReadAll(names[1]), song);
  EXPECT_EQ(ReadAll(old), "an older song");
  c.SaveAll();
  EXPECT_EQ(JobLeftovers(Folder).join('\n').toStdString(), "");
}

// An MP3 delivered under ".wma" takes its real extension when it is finished.
TEST_F(DownloadsTest, FinishedFileTakesItsRealExtension) {
  Watchdog watchdog(60s);
  ASSERT_TRUE(FfmpegAvailable());
  TempDir served;
  ASSERT_TRUE(MakeMediaFile(served.File("song.wma"), MediaKind::Mp3, 150));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();
  auto record = Record({server.Url("/song.wma")});
  record->SongType = mafWMA;
  c.SetNextDownloadNames(Untitled(), "", "");
  const QString target = c.TargetPathFor(*record);
  EXPECT_EQ(target, Folder + "/song.wma");
  const quint64 id = c.AddDownloadJob(*record);
  c.SetJobTargetPath(id, target);
  c.StartJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 30000));
  EXPECT_EQ(ReadAll(Folder + "/song.mp3"), ReadAll(served.File("song.wma")));
  EXPECT_FALSE(QFileInfo::exists(target));
  EXPECT_EQ(services->Queue().Items()->Count(), 0);
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem()->GetFinalFileName(),
            Folder + "/song.mp3");
}

// After a restart the job list and the catalog come back: the records are bound to the
// catalog node of their stored title, and a paused job goes on from its partial size.
TEST_F(DownloadsTest, RestartReloadsJobsAndCatalogAndResumesAPausedJob) {
  Watchdog watchdog(120s);
  ASSERT_TRUE(FfmpegAvailable());
  TempDir served;
  ASSERT_TRUE(MakeMediaFile(served.File("song.mp3"), MediaKind::Mp3, 150));
  const QByteArray bytes = ReadAll(served.File("song.mp3"));
  HttpTestServer::Options options{.Root = served.Path()};
  options.RateLimit = 200000;
  HttpTestServer server(options);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  QString target;
  qint64 partial = 0;
  {
    TZydDownloads &c = MakeDownloads();
    auto record = Record({server.Url("/song.mp3")}, "paused key");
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
    c.SaveAll();
    services.reset();
  }
  server.ClearLog();
  TZydDownloads &c = MakeDownloads();
  c.StartUp();
  ASSERT_EQ(c.DownloadMan()->ItemList()->Count(), 1);
  TUltraMultiDownloadItem *job = c.DownloadMan()->ItemList()->GetItem(0);
  EXPECT_EQ(job->Title, "Artist - Paused");
  TVynSongDownloadItemExData *data = TZydDownloads::ExDataOf(job);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->CatalogItem(), c.DownloadCatalog()->CompleteNode);
  EXPECT_EQ(c.IndexOfJobKeyword("PAUSED KEY"), 0);
  const quint64 id = c.IdOf(job);
  c.ResumeJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 60000));
  EXPECT_EQ(ReadAll(target), bytes);
  QList<QByteArray> ranges;
  for (const HttpLogEntry &entry : server.Log())
    if (entry.Method == "GET")
      ranges << entry.Range;
  const QByteArray resumed = "bytes=" + QByteArray::number(partial) + "-";
  EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(),
                          [&](const QByteArray &range) { return range.startsWith(resumed); }))
      << ranges.join(' ').toStdString();

  // The catalog written by the completion comes back with its entry.
  services.reset();
  TZydDownloads &again = MakeDownloads();
  ASSERT_EQ(again.DownloadCatalog()->CompleteNode->Count(), 1);
  EXPECT_EQ(again.IndexOfCompletedKeyword("paused key"), 0);
  EXPECT_EQ(again.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem()->GetFinalFileName(), target);
}

// A song finished in the play cache is copied by the target rule and filed without title;
// a failed copy adds nothing, and a taken name (the user's own file) stays whole: the copy
// gets the next free name, as a download does.
TEST_F(DownloadsTest, CachedSongIsCopiedAndAFailedCopyKeepsTheOldFile) {
  ASSERT_TRUE(FfmpegAvailable());
  TZydDownloads &c = MakeDownloads();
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
  ASSERT_TRUE(WriteAll(target, "old"));

  QString newPath = "x";
  {
    ZydTest::FileSizeLimit full(1); // the copy cannot be written whole
    c.CopyCachedSong(song, newPath);
  }
  EXPECT_EQ(newPath, "");
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->Count(), 0);
  EXPECT_EQ(QDir(Folder + "/Singer").entryList(QDir::Files | QDir::Hidden), QStringList{"Cached.mp3"});

  c.CopyCachedSong(song, newPath);
  const QString copy = Folder + "/Singer/Cached(1).mp3";
  EXPECT_EQ(newPath, copy);
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(ReadAll(copy), ReadAll(song.CachedFileName));
  EXPECT_EQ(QDir(Folder + "/Singer").entryList(QDir::Files | QDir::Hidden),
            (QStringList{"Cached(1).mp3", "Cached.mp3"}));
  ASSERT_EQ(c.DownloadCatalog()->CompleteNode->Count(), 1);
  TUltraMultiDownloadItem *job = c.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem();
  EXPECT_EQ(job->GetFinalFileName(), copy);
  EXPECT_EQ(job->Title, "Singer - Cached"); // as a download's row shows it
  EXPECT_EQ(job->TargetFileSize, QFileInfo(copy).size());
  EXPECT_EQ(TZydDownloads::ExDataOf(job)->SongData()->ArtistTitle, "Singer");
  const TVynOnlineSongMultiUrlItem *links = TZydDownloads::ExDataOf(job)->SongData()->SongUrls();
  ASSERT_EQ(links->Count(), 2);
  EXPECT_EQ(links->GetItem(1)->DirectUrl, "http://b/2.mp3");

  // The now-playing window's delete of that file takes the entry and the file away.
  EXPECT_FALSE(c.DeleteCompletedFile(copy));
  EXPECT_EQ(c.DownloadCatalog()->CompleteNode->Count(), 0);
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_EQ(ReadAll(target), "old");
}

// An artist folder lives only while a download is in it: a failed copy, a deleted job and
// a deleted finished song leave none behind; the download folder itself stays.
TEST_F(DownloadsTest, DeletingADownloadLeavesNoEmptyArtistFolder) {
  TZydDownloads &c = MakeDownloads();
  const QString artist = Folder + "/Lanterns";
  auto record = Record({"http://127.0.0.1:9/harbour.mp3"});
  c.SetNextDownloadNames("Lanterns", "", "Harbour");
  const QString target = c.TargetPathFor(*record);
  EXPECT_EQ(target, artist + "/Harbour.mp3");
  EXPECT_FALSE(QFileInfo::exists(artist)) << "a path only asked for makes no folder";
  const quint64 id = c.AddDownloadJob(*record);
  c.SetJobTargetPath(id, target);
  EXPECT_TRUE(QFileInfo(artist).isDir());
  c.DeleteJob(id);
  EXPECT_EQ(c.JobOf(id), nullptr);
  EXPECT_FALSE(QFileInfo::exists(artist));

  TempDir cache;
  TVynDownloadedSongData song;
  ASSERT_TRUE(WriteAll(cache.File("cache.tmp"), "song"));
  song.CachedFileName = cache.File("cache.tmp");
  song.SongTitle = "Harbour";
  song.ArtistTitle = "Lanterns";
  QString copy;
  {
    ZydTest::FileSizeLimit full(1); // the copy cannot be written whole
    c.CopyCachedSong(song, copy);
  }
  EXPECT_EQ(copy, "");
  EXPECT_FALSE(QFileInfo::exists(artist));
  c.CopyCachedSong(song, copy);
  EXPECT_EQ(ReadAll(copy), "song");
  EXPECT_FALSE(c.DeleteCompletedFile(copy));
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QFileInfo::exists(artist));
  EXPECT_TRUE(QFileInfo(Folder).isDir());
}

// Under the program's own mask (the user's alone) a downloaded song and the folders made
// for it keep the user's own mask: they are the user's music, outside the program's folder.
TEST_F(DownloadsTest, ADownloadedSongAndItsFoldersKeepTheUsersMask) {
  Watchdog watchdog(60s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(300000, 'x')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  const mode_t before = ::umask(022);
  Platform::MakeNewFilesUserOnly();
  TZydDownloads &c = MakeDownloads();
  const QString target = DownloadHarbour(c, server);
  ASSERT_FALSE(target.isEmpty());
  ::umask(before);
  EXPECT_EQ(ReadAll(target), ReadAll(served.File("song.mp3")));
  EXPECT_EQ(ModeOf(target), 0644u);
  EXPECT_EQ(ModeOf(Folder + "/Lanterns"), 0755u);
  EXPECT_EQ(ModeOf(Folder), 0755u);
}

// A downloaded song and a song played with Try Play (copied from the play cache into the
// download folder) are the user's files: under the program's own mask they take 0666 less
// the user's own mask, as cp would make them, and the folders made for them 0777 less it,
// so nothing the user's mask forbids is found in the download folder.
TEST_F(DownloadsTest, DownloadsAndTryPlayCopiesTakeTheUsersOwnMask) {
  Watchdog watchdog(120s);
  const struct {
    mode_t mask, file, folder;
  } cases[] = {{077, 0600, 0700}, {002, 0664, 0775}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mask);
    ExpectUnderUserMask(c.mask, [&] { DownloadAndCopyCachedSong(c.mask, c.file, c.folder); });
  }
}

// The download-now command's link search ends here: its first link group becomes a job in
// the download folder that runs to the end; an item without groups makes no job.
TEST_F(DownloadsTest, FindCachedSongDownloadsTheFirstLinkGroup) {
  Watchdog watchdog(60s);
  TempDir served;
  const QByteArray bytes(300000, 'x');
  ASSERT_TRUE(WriteAll(served.File("first.mp3"), bytes));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();

  TVynSongSearchCacheItem none;
  EXPECT_EQ(c.FindCachedSong(&none), -1);
  EXPECT_EQ(c.FindCachedSong(nullptr), -1);
  EXPECT_EQ(c.DownloadMan()->ItemList()->Count(), 0);

  TVynSongSearchCacheItem item;
  const struct {
    const char *title, *file;
  } groups[] = {{"First", "/first.mp3"}, {"Second", "/second.mp3"}};
  for (const auto &g : groups) {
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
  ASSERT_TRUE(c.WaitForSaves());
  EXPECT_TRUE(QFileInfo::exists(Data.File("DownloadingItems.dat")));
  ASSERT_TRUE(SpinUntil([&] { return c.DownloadMan()->ItemList()->Count() == 0; }, 30000));
  EXPECT_EQ(ReadAll(Folder + "/Singer/First.mp3"), bytes);
  EXPECT_EQ(c.IndexOfCompletedKeyword("cached key"), 0);
  EXPECT_EQ(RootListing().filter("Second"), QStringList());
}

// A finished job's file goes to the queue (by "PlayWhenDownloadComplete", played by
// "PlayCompleteMode" 2 or when nothing plays), to the library (when there is one) and to
// the top of the catalog; DownloadFinished follows with the job.
TEST_F(DownloadsTest, AFinishedFileGoesToTheQueueTheLibraryAndTheCatalogByTheSettings) {
  ASSERT_TRUE(FfmpegAvailable());
  struct Case {
    const char *name;
    bool playWhenComplete, library;
    int mode;
    bool queueBusy; // an entry plays already
    int queued, playing; // the queue's count and playing index afterwards
  };
  const Case cases[] = {{"played when idle", true, true, 0, false, 1, 0},
                        {"not queued", false, true, 0, false, 0, -1},
                        {"no library", true, false, 0, false, 1, 0},
                        {"appended while playing", true, true, 1, true, 2, 0},
                        {"played at once", true, true, 2, true, 2, 0}};
  TempDir songs;
  ASSERT_TRUE(MakeMediaTree(songs.Path(), {{.Path = "song.mp3", .Title = "Tagged"},
                                           {.Path = "busy.mp3", .Title = "Busy"}}));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Settings().DownloadSet->PlayWhenDownloadComplete = c.playWhenComplete;
    Settings().DownloadSet->PlayCompleteMode = quint8(c.mode);
    Library.Calls.clear();
    TZydDownloads &d = MakeDownloads();
    d.DownloadCatalog()->CompleteNode->Clear();
    if (!c.library)
      d.Library = nullptr;
    TVynSimplePlaylistManager &queue = services->Queue();
    if (c.queueBusy) {
      AddLocal(queue, songs.File("busy.mp3"));
      queue.Play(0);
    }
    QList<quint64> finished;
    QObject::connect(&d, &TZydDownloads::DownloadFinished, [&](quint64 id) { finished << id; });
    auto record = Record({"http://127.0.0.1:1/song.mp3"}, "song key");
    record->SongTitle = "Song";
    record->ArtistTitle = "Ann";
    d.SetNextDownloadNames("Ann", "", "Song");
    const quint64 id = d.AddDownloadJob(*record);
    TUltraMultiDownloadItem *job = d.JobOf(id);
    ASSERT_NE(job, nullptr);
    job->SetTargetPath(songs.File("song.mp3"));
    job->DownloadState = mldsDownloadDone;
    d.ItemDownloadComplete(job);

    EXPECT_EQ(finished, QList<quint64>{id});
    ASSERT_EQ(queue.Items()->Count(), c.queued);
    if (c.playWhenComplete) {
      const int at = c.mode == 1 ? 1 : 0;
      EXPECT_EQ(queue.Items()->GetItem(at)->FileName, songs.File("song.mp3"));
      EXPECT_EQ(queue.Items()->GetItem(at)->Title, "Song");
    }
    EXPECT_EQ(queue.PlayingIndex(), c.playing);
    if (c.playing >= 0)
      EXPECT_EQ(queue.PlayingItem()->FileName,
                songs.File(c.mode == 1 ? "busy.mp3" : "song.mp3"));
    EXPECT_EQ(Library.Calls.size(), c.library ? 1 : 0);
    ASSERT_EQ(d.DownloadCatalog()->CompleteNode->Count(), 1);
    EXPECT_EQ(d.DownloadCatalog()->CompleteNode->GetItem(0)->DownloadItem()->GetFinalFileName(),
              songs.File("song.mp3"));
    EXPECT_EQ(d.IndexOfCompletedKeyword("SONG KEY"), 0);
    // The posted removal takes the job out of the list.
    ASSERT_TRUE(SpinUntil([&] { return d.JobOf(id) == nullptr; }));
  }
}

// The total speed the main window shows is the sum over the jobs that are downloading; a
// paused or finished job's last speed does not count.
TEST_F(DownloadsTest, TheTotalSpeedSumsTheDownloadingJobsOnly) {
  TZydDownloads &d = MakeDownloads();
  EXPECT_EQ(d.TotalSpeed(), 0.0f);
  const struct {
    TUltraMultiDownloadState state;
    float speed;
  } jobs[] = {{mldsDownloading, 1024}, {mldsDownloading, 2048}, {mldsDownloadPause, 4096},
              {mldsDownloadDone, 8192}};
  for (const auto &j : jobs) {
    TUltraMultiDownloadItem *job = d.JobOf(d.AddDownloadJob(*Record({"http://127.0.0.1:1/a.mp3"})));
    ASSERT_NE(job, nullptr);
    job->DownloadState = j.state;
    job->DownloadSpeed = j.speed;
  }
  EXPECT_EQ(d.TotalSpeed(), 3072.0f);
}

namespace {

// The child side of AJobAddedRightBeforeAKillComesBackAndFinishes: with ZYD_KILLED_ADD_DATA
// set, the search window's add of ZYD_KILLED_ADD_URL (the job made, its target set, the
// list saved, the job started), then "added" and the event loop until the kill.
constexpr char kKilledAddChild[] = "DownloadsTest.KilledAddChildSide";

} // namespace

TEST_F(DownloadsTest, KilledAddChildSide) {
  const QString data = qEnvironmentVariable("ZYD_KILLED_ADD_DATA");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of AJobAddedRightBeforeAKillComesBackAndFinishes";
  Settings().DownloadSet->DownloadTargetFolder = qEnvironmentVariable("ZYD_KILLED_ADD_FOLDER") + "/";
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydServices own(data);
  TZydDownloads &c = own.Downloads();
  c.ApplySettings();
  auto record = Record({qEnvironmentVariable("ZYD_KILLED_ADD_URL")}, "killed");
  c.SetNextDownloadNames("Lanterns", "", "Harbour");
  const QString target = c.TargetPathFor(*record);
  const quint64 id = c.AddDownloadJob(*record);
  c.SetJobTargetPath(id, target);
  c.SaveDownloadingItems();
  c.StartJob(id);
  std::printf("added\n");
  std::fflush(stdout);
  SpinUntil([] { return false; }, 120000);
}

// A download added just before a crash: a child process adds it as the search window does
// and is killed (SIGKILL) right after the add, or when the server sees the job's first
// request. At the next start a job that fetched anything is listed and, started again,
// finishes byte-identical; nothing it wrote is left behind. A job whose list never reached
// the disk fetched nothing and left no file of its own.
TEST_F(DownloadsTest, AJobAddedRightBeforeAKillComesBackAndFinishes) {
  Watchdog watchdog(240s);
  TempDir served;
  QByteArray song(400000, Qt::Uninitialized);
  for (int i = 0; i < song.size(); ++i)
    song[i] = char((i * 7919LL) >> 3);
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), song));
  HttpTestServer::Options options{.Root = served.Path()};
  options.RateLimit = 100000;
  HttpTestServer server(options);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  for (const bool atFirstRequest : {true, false}) {
    SCOPED_TRACE(atFirstRequest ? "killed at the first request" : "killed after the add");
    TempDir data, downloads, temp;
    Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
    server.ClearLog();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYD_KILLED_ADD_DATA", data.Path());
    env.insert("ZYD_KILLED_ADD_FOLDER", downloads.Path());
    env.insert("ZYD_KILLED_ADD_URL", server.Url("/song.mp3"));
    env.insert("TMPDIR", temp.Path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + kKilledAddChild});
    ASSERT_TRUE(child.waitForStarted(30000));
    if (atFirstRequest) {
      ASSERT_TRUE(SpinUntil([&] { return !server.Log().isEmpty(); }, 60000));
    } else {
      QByteArray output;
      ASSERT_TRUE(SpinUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains("added\n") || child.state() != QProcess::Running;
      }, 60000));
      ASSERT_EQ(child.state(), QProcess::Running);
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    const bool fetched = !server.Log().isEmpty();

    services.reset();
    services = std::make_unique<TZydServices>(data.Path());
    TZydDownloads &c = services->Downloads();
    c.Library = &Library;
    c.ApplySettings();
    c.StartUp();
    const QString target = downloads.Path() + "/Lanterns/Harbour.mp3";
    const int listed = c.DownloadMan()->ItemList()->Count();
    if (atFirstRequest || fetched) {
      ASSERT_EQ(listed, 1) << "a job that fetched is listed";
    }
    if (listed == 1) {
      const quint64 id = c.IdOf(c.DownloadMan()->ItemList()->GetItem(0));
      c.ResumeJob(id); // Start on its row
      ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 60000));
      EXPECT_EQ(ReadAll(target), song);
    } else {
      EXPECT_FALSE(fetched);
      EXPECT_FALSE(QFileInfo::exists(target));
    }
    c.SaveAll(); // as at the program's end: a list save cut short is cleared by the next
    EXPECT_EQ(JobLeftovers(downloads.Path()).join('\n').toStdString(), "");
    EXPECT_EQ(JobLeftovers(data.Path()).join('\n').toStdString(), "");
    services.reset();
  }
}

namespace {

// The child side of EveryJobOfABusyListComesBackAfterAKill: with ZYD_BUSY_DATA set, a batch
// of 150 downloads of ZYD_BUSY_URL added as the search window adds them (the jobs, one save,
// the starts), then one more every 5 ms; the finishes and the adds save the list all the
// while. Song N goes to "Busy/Song N.mp3" from ZYD_BUSY_URL?n=N.
constexpr char kBusyChild[] = "DownloadsTest.BusyListChildSide";
constexpr int kBusyBatch = 150;

} // namespace

TEST_F(DownloadsTest, BusyListChildSide) {
  const QString data = qEnvironmentVariable("ZYD_BUSY_DATA");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of EveryJobOfABusyListComesBackAfterAKill";
  Settings().DownloadSet->DownloadTargetFolder = qEnvironmentVariable("ZYD_BUSY_FOLDER") + "/";
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydServices own(data);
  TZydDownloads &c = own.Downloads();
  c.ApplySettings();
  int next = 0;
  const auto add = [&] {
    auto record = Record({qEnvironmentVariable("ZYD_BUSY_URL") + QStringLiteral("?n=%1").arg(next)});
    c.SetNextDownloadNames("Busy", "", QStringLiteral("Song %1").arg(next++));
    const QString target = c.TargetPathFor(*record);
    const quint64 id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, target);
    return id;
  };
  QList<quint64> batch;
  while (next < kBusyBatch)
    batch << add();
  c.SaveDownloadingItems();
  for (const quint64 id : batch)
    c.StartJob(id);
  QTimer more;
  QObject::connect(&more, &QTimer::timeout, [&] {
    const quint64 id = add();
    c.SaveDownloadingItems();
    c.StartJob(id);
  });
  more.start(5);
  SpinUntil([] { return false; }, 120000);
}

// A list saved all the while, by finishes and by adds, when the program is killed (SIGKILL)
// at moments the server's count of requests picks: at the next start every job that
// fetched anything, and every job of the batch, is listed or its song lies complete at its
// target, and no partial file or resume record is left of a job the list does not name.
TEST_F(DownloadsTest, EveryJobOfABusyListComesBackAfterAKill) {
  Watchdog watchdog(600s);
  TempDir served;
  const QByteArray song(20000, 'b');
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), song));
  HttpTestServer server({.Root = served.Path()});
  for (const int requests : {60, 300}) {
    SCOPED_TRACE(requests);
    TempDir data, downloads, temp;
    Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
    server.ClearLog();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZYD_BUSY_DATA", data.Path());
    env.insert("ZYD_BUSY_FOLDER", downloads.Path());
    env.insert("ZYD_BUSY_URL", server.Url("/song.mp3"));
    env.insert("TMPDIR", temp.Path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + kBusyChild});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(SpinUntil([&] { return server.Log().size() >= requests || child.state() != QProcess::Running; },
                          240000));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    QSet<int> fetched;
    for (const HttpLogEntry &entry : server.Log())
      fetched.insert(entry.Target.mid(entry.Target.indexOf("?n=") + 3).toInt());
    for (int n = 0; n < kBusyBatch; ++n)
      fetched.insert(n);

    services.reset();
    services = std::make_unique<TZydServices>(data.Path());
    TZydDownloads &c = services->Downloads();
    ASSERT_EQ(c.StartUp().Name, "");
    const QString folder = downloads.Path() + "/Busy/";
    QSet<QString> listed;
    for (int i = 0; i < c.DownloadMan()->ItemList()->Count(); ++i)
      listed.insert(c.DownloadMan()->ItemList()->GetItem(i)->GetFinalFileName());
    int finished = 0;
    for (const int n : fetched) {
      const QString target = folder + QStringLiteral("Song %1.mp3").arg(n);
      if (listed.contains(target))
        continue;
      ++finished;
      EXPECT_EQ(ReadAll(target), song) << "neither listed nor finished: " << target.toStdString();
    }
    for (const QString &left : JobLeftovers(downloads.Path())) {
      const QString job = left.left(left.lastIndexOf(u'.'));
      EXPECT_TRUE(listed.contains(job) || left.contains(".zyd-save-"))
          << "a file of a job no list names: " << left.toStdString();
    }
    std::printf("killed after %d requests: %lld listed, %d finished\n", requests,
                qlonglong(listed.size()), finished);
    services.reset();
  }
}

// A waiting job whose artist folder was removed (with its record) makes the folder again
// when its turn comes, under the user's own mask, and finishes.
TEST_F(DownloadsTest, AWaitingJobWhoseFolderWasRemovedFinishes) {
  Watchdog watchdog(120s);
  ExpectUnderUserMask(002, [&] {
    TempDir served;
    ASSERT_TRUE(WriteAll(served.File("slow.mp3"), QByteArray(200000, 's')));
    ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(300000, 'x')));
    HttpTestServer::Options options{.Root = served.Path()};
    options.RateLimit = 100000;
    HttpTestServer server(options);
    Settings().DownloadSet->PlayWhenDownloadComplete = false;
    Settings().DownloadSet->MaxDownloadJobCount = 1;
    TZydDownloads &c = MakeDownloads();
    const auto add = [&](const QString &artist, const QString &path) {
      auto record = Record({server.Url(path)});
      c.SetNextDownloadNames(artist, "", "Song");
      const QString target = c.TargetPathFor(*record);
      const quint64 id = c.AddDownloadJob(*record);
      c.SetJobTargetPath(id, target);
      c.SaveDownloadingItems();
      c.StartJob(id);
      return std::pair{id, target};
    };
    const auto [first, firstTarget] = add("First", "/slow.mp3");
    const auto [waiting, target] = add("Waiting", "/song.mp3");
    const quint64 firstId = first, waitingId = waiting;
    ASSERT_TRUE(SpinUntil([&] { return c.JobOf(firstId)->DownloadState == mldsDownloading; }, 30000));
    EXPECT_EQ(c.JobOf(waitingId)->DownloadState, mldsWaiting);
    c.WaitForSaves();
    ASSERT_TRUE(QDir(Folder + "/Waiting").removeRecursively());
    ASSERT_TRUE(SpinUntil([&] { return c.JobOf(waitingId) == nullptr; }, 60000));
    EXPECT_EQ(ReadAll(target), ReadAll(served.File("song.mp3")));
    EXPECT_EQ(ModeOf(Folder + "/Waiting"), 0775u);
    EXPECT_EQ(ReadAll(firstTarget), ReadAll(served.File("slow.mp3")));
  });
}

// The download folder removed whole: the folders made again for a job take the user's own
// mask (0775 under 002), as the add made them, by each road that makes them: a running job
// starting again from nothing (it saves its record first), and Pause on a job that failed
// for want of its folder (a file stood there) once the way is free again.
TEST_F(DownloadsTest, ADownloadFolderRemovedWholeComesBackUnderTheUsersMask) {
  Watchdog watchdog(180s);
  ExpectUnderUserMask(002, [&] {
    TempDir served;
    const QByteArray song(300000, 'w');
    ASSERT_TRUE(WriteAll(served.File("song.mp3"), song));
    HttpTestServer::Options options{.Root = served.Path()};
    options.RateLimit = 100000;
    HttpTestServer server(options);
    Settings().DownloadSet->PlayWhenDownloadComplete = false;
    TZydDownloads &c = MakeDownloads();
    const auto add = [&](const QString &artist) {
      auto record = Record({server.Url("/song.mp3")});
      c.SetNextDownloadNames(artist, "", "Song");
      const QString target = c.TargetPathFor(*record);
      const quint64 id = c.AddDownloadJob(*record);
      c.SetJobTargetPath(id, target);
      return std::pair{id, target};
    };
    const auto expectUsersMask = [&](const QString &artist) {
      EXPECT_EQ(ModeOf(Folder), 0775u);
      EXPECT_EQ(ModeOf(Folder + "/" + artist), 0775u);
    };

    // A running job.
    const auto [running, runningTarget] = add("Running");
    const quint64 runningId = running;
    c.StartJob(runningId);
    ASSERT_TRUE(SpinUntil([&] { return c.JobOf(runningId)->DownloadedSize > 50000; }, 30000));
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    ASSERT_TRUE(SpinUntil([&] { return c.JobOf(runningId) == nullptr; }, 90000));
    EXPECT_EQ(ReadAll(runningTarget), song);
    expectUsersMask("Running");

    // A job that failed for its folder, paused once the way is free.
    const auto [failed, failedTarget] = add("Failed");
    const quint64 failedId = failed;
    ASSERT_TRUE(QDir(Folder).removeRecursively());
    ASSERT_TRUE(WriteAll(Folder, "not a folder"));
    c.StartJob(failedId);
    ASSERT_TRUE(SpinUntil([&] { return c.JobOf(failedId)->DownloadState == mldsDownloadFailed; }, 30000));
    EXPECT_EQ(c.JobOf(failedId)->FailReason, TUltraDownloadFailure::FolderNotWritable);
    ASSERT_TRUE(QFile::remove(Folder));
    c.PauseJob(failedId);
    EXPECT_TRUE(QFile::exists(failedTarget + ".cfg"));
    expectUsersMask("Failed");
  });
}

// A job's partial file removed while the job was paused (its record counting part of the
// song, or all of it) or while it downloads: the song is fetched again from its start and
// finishes byte-identical, never "Failed" at 100 %.
TEST_F(DownloadsTest, AJobWhosePartialFileWentFetchesTheSongAgain) {
  Watchdog watchdog(180s);
  TempDir served;
  QByteArray song(300000, Qt::Uninitialized);
  for (int i = 0; i < song.size(); ++i)
    song[i] = char(i * 31 >> 2);
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), song));
  HttpTestServer::Options options{.Root = served.Path()};
  options.RateLimit = 100000;
  HttpTestServer server(options);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  enum class Gone { WhilePaused, WhilePausedWithAllBytes, WhileRunning };
  for (const Gone gone : {Gone::WhilePaused, Gone::WhilePausedWithAllBytes, Gone::WhileRunning}) {
    SCOPED_TRACE(int(gone));
    TZydDownloads &c = MakeDownloads();
    auto record = Record({server.Url("/song.mp3")});
    record->AloneThreadDownloadLimited = true;
    const QString title = QStringLiteral("Song %1").arg(int(gone));
    c.SetNextDownloadNames("Artist", "", title);
    const QString target = c.TargetPathFor(*record);
    const quint64 id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, target);
    c.StartJob(id);
    TUltraMultiDownloadItem *job = c.JobOf(id);
    ASSERT_TRUE(SpinUntil([&] { return job->DownloadedSize > 50000; }, 30000));
    if (gone != Gone::WhileRunning) {
      c.PauseJob(id);
      if (gone == Gone::WhilePausedWithAllBytes) {
        // The record counts every byte, as when a crash came between the last write and
        // the rename.
        TUltraDownSliceItem *slices = job->DownSliceItems();
        slices->Clear();
        slices->Size = song.size();
        slices->AddRange(0, song.size(), song.size());
        job->SaveResumeFile();
      }
      c.WaitForSaves();
    }
    ASSERT_TRUE(QFile::remove(target + ".down"));
    if (gone != Gone::WhileRunning)
      c.ResumeJob(id); // Start on its row
    ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr || job->DownloadState == mldsDownloadFailed; },
                          90000));
    ASSERT_EQ(c.JobOf(id), nullptr) << "the job failed";
    EXPECT_EQ(ReadAll(target), song);
    c.SaveAll();
    EXPECT_EQ(JobLeftovers(Folder).join('\n').toStdString(), "");
  }
}

// A listed job whose resume record is missing (a crash came between the list and the
// record of a new job) takes its links from its search record at Start and finishes.
TEST_F(DownloadsTest, AListedJobWithoutItsRecordStartsFromItsSearchRecord) {
  Watchdog watchdog(60s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(200000, 'r')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  QString target;
  {
    TZydDownloads &c = MakeDownloads();
    auto record = Record({server.Url("/song.mp3")});
    c.SetNextDownloadNames("Lanterns", "", "Harbour");
    target = c.TargetPathFor(*record);
    c.SetJobTargetPath(c.AddDownloadJob(*record), target);
    c.SaveAll();
  }
  ASSERT_TRUE(QFile::remove(target + ".cfg"));
  TZydDownloads &c = MakeDownloads();
  c.StartUp();
  ASSERT_EQ(c.DownloadMan()->ItemList()->Count(), 1);
  const quint64 id = c.IdOf(c.DownloadMan()->ItemList()->GetItem(0));
  c.ResumeJob(id);
  ASSERT_TRUE(SpinUntil([&] { return c.JobOf(id) == nullptr; }, 30000));
  EXPECT_EQ(ReadAll(target), ReadAll(served.File("song.mp3")));
}

// A batch as the search window starts one: every job added, the list saved once, then each
// job started. Each is held until a list naming it is written, and each then runs and
// finishes, also the jobs past the running limit and those whose start takes their record
// over while the list's write waits.
TEST_F(DownloadsTest, EveryJobOfABatchStartsOnceTheListIsWrittenAndFinishes) {
  Watchdog watchdog(120s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(100000, 'x')));
  HttpTestServer server({.Root = served.Path()});
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  Settings().DownloadSet->MaxDownloadJobCount = 2;
  TZydDownloads &c = MakeDownloads();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QList<quint64> jobs;
    QStringList targets;
    for (int i = 0; i < 12; ++i) {
      auto record = Record({server.Url("/song.mp3")});
      c.SetNextDownloadNames(QStringLiteral("Artist %1").arg(round), "",
                             QStringLiteral("Song %1").arg(i));
      targets << c.TargetPathFor(*record);
      jobs << c.AddDownloadJob(*record);
      c.SetJobTargetPath(jobs.back(), targets.back());
    }
    c.SaveDownloadingItems();
    for (const quint64 id : jobs)
      c.StartJob(id);
    ASSERT_TRUE(SpinUntil(
        [&] { return std::all_of(jobs.begin(), jobs.end(), [&](quint64 id) { return !c.JobOf(id); }); },
        90000));
    for (const QString &target : targets)
      EXPECT_EQ(ReadAll(target), ReadAll(served.File("song.mp3"))) << target.toStdString();
  }
}

// The job list cannot be written (the file may not grow) when Start Download on a new job's
// row waits for a list naming it: the failure is told once with its reason, and the job
// waits, unlisted and asking the server nothing, until room comes back and the retry writes
// the list; then it starts.
TEST_F(DownloadsTest, AJobListThatCannotBeWrittenIsToldOnceAndWrittenWhenRoomComesBack) {
  Watchdog watchdog(60s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(1000, 's')));
  HttpTestServer server({.Root = served.Path()});
  server.SetFault("/song.mp3", HttpFault::StallAfterHeader);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydDownloads &c = MakeDownloads();
  c.DownloadMan()->SetListRetryForTesting(20);
  QStringList told;
  QObject::connect(&c, &TZydDownloads::JobListNotSaved, [&](const QString &why) { told << why; });
  const auto add = [&](const QString &title) {
    auto record = Record({server.Url("/song.mp3")});
    c.SetNextDownloadNames("Artist", "", title);
    const QString target = c.TargetPathFor(*record);
    const quint64 id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, target);
    return id;
  };
  add("Listed");
  c.SaveAll();
  const QByteArray before = ReadAll(c.JobListFile());
  const quint64 id = add("Held");
  TUltraMultiDownloadItem *job = c.JobOf(id);
  {
    FileSizeLimit full(before.size());
    c.ResumeJob(id); // Start Download on its row
    EXPECT_TRUE(c.DownloadMan()->StartHeld(job));
    EXPECT_EQ(job->DownloadState, mldsWaiting);
    ASSERT_TRUE(SpinUntil([&] { return !told.isEmpty(); }, 30000));
    EXPECT_TRUE(c.DownloadMan()->StartHeld(job));
    EXPECT_EQ(job->DownloadState, mldsWaiting);
    EXPECT_EQ(told, QStringList{"no room on the disk"});
    c.SaveJobList(); // a change: tried again, not told again
    EXPECT_FALSE(c.WaitForSaves());
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1);
    EXPECT_TRUE(c.DownloadMan()->Unlisted(job));
    EXPECT_EQ(ReadAll(c.JobListFile()), before);
    EXPECT_TRUE(server.Log().isEmpty());
  }
  ASSERT_TRUE(SpinUntil([&] { return !c.DownloadMan()->Unlisted(job); }, 30000));
  ASSERT_TRUE(SpinUntil([&] { return !server.Log().isEmpty(); }, 30000));
  EXPECT_NE(job->DownloadState, mldsWaiting) << "started once listed";
  TUltraMultiDownloadMan loaded;
  std::vector<std::unique_ptr<TVynSongDownloadItemExData>> records;
  loaded.OnLoadUserData = [&](TUltraMultiDownloadItem *, TUltraStream &stream) {
    records.push_back(std::make_unique<TVynSongDownloadItemExData>());
    records.back()->LoadFromStream(stream);
  };
  ASSERT_TRUE(loaded.LoadFromFile(c.JobListFile()));
  EXPECT_EQ(loaded.ItemList()->Count(), 2) << "both jobs listed";
  EXPECT_EQ(told.size(), 1);
  c.StopAll();
}

namespace {

// The child side of AKillWithTheHomeFullLosesNothingFetched: over the lists of
// ZYD_FULL_HOME_DATA (a home with no room left), Start on every listed job, then five new
// songs added and started as the search window does ("?n=0" to "?n=4" of ZYD_FULL_HOME_URL,
// "Full/New N.mp3"); it prints "told" when the list's failure is told and "finished" at
// each finish, and runs until its kill.
constexpr char kFullHomeChild[] = "DownloadsTest.FullHomeChildSide";
constexpr int kFullHomeNew = 5;

} // namespace

TEST_F(DownloadsTest, FullHomeChildSide) {
  const QString data = qEnvironmentVariable("ZYD_FULL_HOME_DATA");
  if (data.isEmpty())
    GTEST_SKIP() << "the child of AKillWithTheHomeFullLosesNothingFetched";
  Settings().DownloadSet->DownloadTargetFolder = qEnvironmentVariable("ZYD_FULL_HOME_FOLDER") + "/";
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  TZydServices own(data);
  TZydDownloads &c = own.Downloads();
  c.ApplySettings();
  c.DownloadMan()->SetListRetryForTesting(50);
  c.StartUp();
  const auto say = [](const char *what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
  };
  QObject::connect(&c, &TZydDownloads::JobListNotSaved, [&] { say("told"); });
  QObject::connect(&c, &TZydDownloads::DownloadFinished, [&] { say("finished"); });
  QList<quint64> jobs;
  for (int i = 0; i < c.DownloadMan()->ItemList()->Count(); ++i)
    jobs << c.IdOf(c.DownloadMan()->ItemList()->GetItem(i));
  for (const quint64 id : jobs)
    c.ResumeJob(id);
  for (int n = 0; n < kFullHomeNew; ++n) {
    auto record = Record({qEnvironmentVariable("ZYD_FULL_HOME_URL") + QStringLiteral("?n=%1").arg(n)});
    c.SetNextDownloadNames("Full", "", QStringLiteral("New %1").arg(n));
    const QString target = c.TargetPathFor(*record);
    const quint64 id = c.AddDownloadJob(*record);
    c.SetJobTargetPath(id, target);
    c.SaveDownloadingItems();
    c.StartJob(id);
  }
  SpinUntil([] { return false; }, 120000);
}

// The program's home is full (a small disk filled up; the download folder lies elsewhere)
// while the user starts the listed jobs and adds new songs: the list cannot be saved, and
// the new songs wait for it and fetch nothing. Killed (SIGKILL) then, once a listed song
// finished, or once room came back and the new songs began: after room is made and a
// restart, Start on every job finishes them all. Each song the server served is in the
// catalog exactly once, every listed job's song and every new song that fetched anything
// among them (a song added while nothing could be saved and killed before room came back is
// not kept: it fetched nothing), and no partial file or record is left.
TEST_F(DownloadsTest, AKillWithTheHomeFullLosesNothingFetched) {
  Watchdog watchdog(300s);
  TempDir served;
  ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(100000, 'f')));
  HttpTestServer::Options options{.Root = served.Path()};
  options.RateLimit = 100000;
  HttpTestServer server(options);
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  for (const bool roomBeforeTheKill : {false, true}) {
    SCOPED_TRACE(roomBeforeTheKill ? "room made before the kill" : "killed with the home full");
    TempDir root, downloads, temp;
    const QString home = root.Path() + "/home";
    TmpfsDevice disk(home, 1 << 20);
    if (!disk.Mounted())
      GTEST_SKIP() << disk.Why().toStdString();
    Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
    server.ClearLog();
    {
      services = std::make_unique<TZydServices>(home);
      TZydDownloads &c = services->Downloads();
      c.ApplySettings();
      for (int i = 0; i < 2; ++i) {
        auto record = Record({server.Url(QStringLiteral("/song.mp3?listed=%1").arg(i))});
        c.SetNextDownloadNames("Full", "", QStringLiteral("Listed %1").arg(i));
        c.SetJobTargetPath(c.AddDownloadJob(*record), c.TargetPathFor(*record));
      }
      c.SaveAll();
      services.reset();
    }
    const QString filler = home + "/filler";
    {
      QFile fill(filler);
      ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
      const QByteArray block(64 << 10, 'z');
      while (fill.write(block) == block.size() && fill.flush())
        ;
    }
    QProcess child;
    ASSERT_TRUE(StartChildTest(child, kFullHomeChild,
                               {{"ZYD_FULL_HOME_DATA", home},
                                {"ZYD_FULL_HOME_FOLDER", downloads.Path()},
                                {"ZYD_FULL_HOME_URL", server.Url("/song.mp3")}},
                               temp.Path()));
    QByteArray output;
    const auto newFetched = [&] {
      const QList<HttpLogEntry> log = server.Log();
      return std::any_of(log.begin(), log.end(),
                         [](const HttpLogEntry &e) { return e.Target.contains("?n="); });
    };
    ASSERT_TRUE(SpinUntil([&] {
      output += child.readAllStandardOutput();
      return (output.contains("told\n") && output.contains("finished\n")) ||
             child.state() != QProcess::Running;
    }, 120000)) << output.toStdString();
    ASSERT_EQ(child.state(), QProcess::Running) << output.toStdString();
    EXPECT_FALSE(newFetched()) << "a new song fetched while no list named it";
    if (roomBeforeTheKill) {
      ASSERT_TRUE(QFile::remove(filler));
      ASSERT_TRUE(SpinUntil([&] { return newFetched() || child.state() != QProcess::Running; }, 60000));
      ASSERT_EQ(child.state(), QProcess::Running);
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    QSet<QByteArray> fetched;
    for (const HttpLogEntry &entry : server.Log())
      fetched.insert(entry.Target.mid(entry.Target.indexOf('?') + 1));
    QFile::remove(filler);

    services = std::make_unique<TZydServices>(home);
    TZydDownloads &c = services->Downloads();
    c.ApplySettings();
    ASSERT_EQ(c.StartUp().Name, "");
    QList<quint64> jobs;
    for (int i = 0; i < c.DownloadMan()->ItemList()->Count(); ++i)
      jobs << c.IdOf(c.DownloadMan()->ItemList()->GetItem(i));
    for (const quint64 id : jobs)
      c.ResumeJob(id); // Start on every row
    ASSERT_TRUE(SpinUntil([&] { return c.DownloadMan()->ItemList()->Count() == 0; }, 120000));
    c.SaveAll();
    std::map<QString, int> catalogued;
    const TVynLocalDownItemObject *done = c.DownloadCatalog()->CompleteNode;
    for (int i = 0; i < done->Count(); ++i)
      ++catalogued[done->GetItem(i)->DownloadItem()->GetFinalFileName()];
    const QString folder = downloads.Path() + "/Full/";
    // The new songs were listed once room came back, before any of them began.
    QStringList expected{folder + "Listed 0.mp3", folder + "Listed 1.mp3"};
    for (int n = 0; roomBeforeTheKill && n < kFullHomeNew; ++n)
      expected << folder + QStringLiteral("New %1.mp3").arg(n);
    expected.sort();
    for (const QByteArray &query : fetched) {
      const QString song = folder + (query.startsWith("listed=") ? "Listed " + query.mid(7)
                                                                 : "New " + query.mid(2)) + ".mp3";
      EXPECT_TRUE(expected.contains(song)) << "fetched, then lost: " << song.toStdString();
    }
    QStringList songs;
    QDirIterator it(downloads.Path(), {"*.mp3"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      songs << it.next();
    songs.sort();
    EXPECT_EQ(songs, expected);
    for (const QString &song : songs) {
      EXPECT_EQ(catalogued[song], 1) << song.toStdString();
      EXPECT_EQ(ReadAll(song), ReadAll(served.File("song.mp3"))) << song.toStdString();
    }
    EXPECT_EQ(int(catalogued.size()), songs.size());
    // A save's temporary file the kill cut short goes at the next save of its file in a
    // later run (Platform::AtomicFile); this process read the folder before the kill.
    for (const QString &left : JobLeftovers(downloads.Path()))
      EXPECT_TRUE(left.contains(".zyd-save-")) << "a file of no job: " << left.toStdString();
    services.reset();
  }
}
