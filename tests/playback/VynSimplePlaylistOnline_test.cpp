// The play queue's online entries over the recording fake kernel and the local test site: a
// background search that hands over prepared link groups, the queue's search and cache
// steps, playing from the cache, finished downloads (real format, the move to the download
// folder, restoring at the next load), failing and slow link groups, and deletes that stay
// inside the cache folder.
#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/PlaylistTestSupport.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "support/EventLoop.h"
#include "support/FakePlayKernel.h"
#include "support/MediaFixtures.h"
#include "support/OpenWatch.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZydTest::AddLocal;
using ZydTest::AddOnline;
using ZydTest::SpinUntil;

namespace {

class VynSimplePlaylistOnlineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ZydTest::StartPlaybackClasses();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  VynSimplePlaylistOnlineTest() {
    Queue.PlayCore()->Connect();
    Kernel->KernelObject = CacheUsed;
    CacheUsed->CacheUsed = true;
    Queue.SearchCaches = &Search;
    // The services' SearchLinksForEntry: the background search would start here.
    Queue.OnPlaySearchCache = [this](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *e) {
      Log << QStringLiteral("search ") + e->Title;
    };
    QObject::connect(
        &Queue, &TVynSimplePlaylistManager::NotifyStartSearch,
        [this](TVynSimplePlaylistItem *e) { Log << QStringLiteral("started ") + e->Title; });
  }
  ~VynSimplePlaylistOnlineTest() override {
    Cache()->Stop();
    Queue.DownloadCaches()->Shutdown();
  }

  TUltraDownloadCacheItem *Cache() const { return Queue.DownloadCaches()->CacheItem(); }
  QString CacheFolder() const { return Queue.DownloadCaches()->CacheFolder(); }
  // A song file of the site, "bytes" long, "rate" bytes a second.
  QString SiteSong(const QString &name, qint64 bytes = 100000, qint64 rate = 0) const {
    return Site.Root() + QStringLiteral("f/%1.mp3?size=%2&rate=%3").arg(name).arg(bytes).arg(rate);
  }
  // The background search found these groups (one link each) for the entry searching with
  // it; the services' TakeSearchResult then applies them.
  bool HandOver(TVynSimplePlaylistItem *entry, const QStringList &links) {
    TVynSongSearchSongLinksGroupItem &groups = *Search.SearchItem()->LinkGroups();
    groups.Clear();
    for (const QString &link : links) {
      TVynOnlineSongLinkDataItem *data = groups.AddNewItem()->LinkData();
      data->SongTitle = QStringLiteral("Found ") + entry->Title;
      data->ArtistTitle = QStringLiteral("Artist");
      data->SongType = mafMP3;
      data->SongFileSize = 100000;
      data->AddUrl(link, QString(), 0, 100);
    }
    return Queue.ApplySearchResult(entry);
  }
  // The paths of the site's song files asked for, in order, without repeats in a row.
  QStringList Requested() {
    QStringList paths;
    for (const auto &entry : Site.Server().Log()) {
      const QString path = QString::fromUtf8(entry.Target.split('?').front()).section('/', -1);
      if (paths.isEmpty() || paths.last() != path)
        paths << path;
    }
    return paths;
  }
  static void Drain(int ms = 100) {
    SpinUntil([] { return false; }, ms);
  }

  ZydTest::Watchdog Watchdog{60s};
  ZydTest::TestSearchSite Site;
  std::shared_ptr<ZydTest::FakePlayKernel> Kernel = ZydTest::RegisterFakePlayKernel();
  std::shared_ptr<ZydTest::FakePlayKernelObject> CacheUsed =
      std::make_shared<ZydTest::FakePlayKernelObject>();
  ZydTest::TempDir Songs;
  ZydTest::CachesFolderService Service;
  TVynSongSearchCaches Search;
  TVynSimplePlaylistManager Queue;
  QStringList Log;
};

TEST_F(VynSimplePlaylistOnlineTest, SearchResultIsTakenIntoTheEntry) {
  TVynSimplePlaylistItem *entry = Queue.AddOnlineSong("typed words", -1);
  EXPECT_FALSE(Queue.ApplySearchResult(entry)); // not searching
  Queue.BeginLinkSearch(entry);
  EXPECT_EQ(entry->SearchCacheItem, Search.SearchItem());
  emit Search.SearchItem()->SearchStarted(Search.SearchItem());
  EXPECT_EQ(Log, (QStringList{"search typed words", "started typed words"}));

  EXPECT_FALSE(HandOver(entry, {})); // no groups
  EXPECT_EQ(entry->LinkGroups()->Count(), 0);
  EXPECT_EQ(entry->SelectedGroup, -1);

  ASSERT_TRUE(HandOver(entry, {"http://h/a.mp3", "http://h/b.mp3"}));
  Search.SearchItem()->LinkGroups()->Clear(); // a copy: the search's next use changes nothing
  ASSERT_EQ(entry->LinkGroups()->Count(), 2);
  EXPECT_EQ(entry->LinkGroups()->GetItem(1)->LinkData()->SongUrls()->GetItem(0)->Url,
            "http://h/b.mp3");
  EXPECT_EQ(entry->SelectedGroup, 0);
  EXPECT_EQ(entry->LinkGroups()->GetItem(0)->LinkData()->SearchKeyText, "typed words");
  EXPECT_EQ(entry->Keyword, "typed words");
  EXPECT_EQ(entry->Title, "Found typed words");
  EXPECT_EQ(entry->Artist, "Artist");
  EXPECT_EQ(entry->FileSize, 100000);
  EXPECT_EQ(entry->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(entry->FileName, "http://h/a.mp3");
  EXPECT_EQ(entry->SearchCacheItem, nullptr);
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::Idle);
}

TEST_F(VynSimplePlaylistOnlineTest, EntriesAreSearchedOneAfterTheOtherThenCached) {
  TVynSimplePlaylistItem *first = AddOnline(Queue, "first", {});
  TVynSimplePlaylistItem *second = AddOnline(Queue, "second", {});
  Queue.StartCaches();
  Drain();
  EXPECT_EQ(Log, QStringList{"search first"});
  ASSERT_TRUE(HandOver(first, {SiteSong("1")}));
  Drain();
  EXPECT_EQ(Log, QStringList{"search first"}); // nothing until the queue's step comes again
  Queue.StartCaches();                         // the main window's answer to the end of the search
  Drain();
  EXPECT_EQ(Log, (QStringList{"search first", "search second"}));
  EXPECT_TRUE(Site.Server().Log().isEmpty());
  ASSERT_TRUE(HandOver(second, {SiteSong("2")}));
  Queue.StartCaches();
  // Nobody is left to search: the first entry without a file is cached.
  ASSERT_TRUE(SpinUntil([&] { return first->PlayState == TVynSimplePlaylistItem::Played; }));
  EXPECT_EQ(Requested().first(), "1.mp3");
  EXPECT_EQ(first->Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_EQ(ZydTest::ReadAll(first->FileName), ZydTest::TestSearchSite::SongFileBytes(100000));
  // Then the next one.
  ASSERT_TRUE(SpinUntil([&] { return second->PlayState == TVynSimplePlaylistItem::Played; }));
  EXPECT_EQ(Requested().last(), "2.mp3");
}

// The cache step after each song start looks for the first entry with groups and no file:
// the local songs around it are not opened, and the online one is cached.
TEST_F(VynSimplePlaylistOnlineTest, CacheStepOpensNoLocalSong) {
  ZydTest::OpenWatch watch;
  for (const QString name : {"a.mp3", "b.mp3"}) {
    ASSERT_TRUE(ZydTest::WriteAll(Songs.File(name), "song"));
    AddLocal(Queue, Songs.File(name));
    ASSERT_TRUE(watch.Add(Songs.File(name)));
  }
  TVynSimplePlaylistItem *online = AddOnline(Queue, "online", {{SiteSong("1")}});
  Queue.StartNextCache();
  ASSERT_TRUE(SpinUntil([&] { return online->PlayState == TVynSimplePlaylistItem::Played; }));
  EXPECT_EQ(Requested(), QStringList{"1.mp3"});
  EXPECT_EQ(watch.Opens(), 0);
}

TEST_F(VynSimplePlaylistOnlineTest, DownloadResumesAPartialFileAndDropsRemovedEntries) {
  TVynSimplePlaylistItem *entry = AddOnline(Queue, "song", {{SiteSong("1")}});
  entry->FileName = CacheFolder() + "song.mp3";
  ASSERT_TRUE(ZydTest::WriteAll(entry->FileName + ".down", "part"));
  Cache()->Urls = {"left from before"};
  Queue.DownloadPlayItem(entry);
  EXPECT_EQ(Cache()->TargetPath(), entry->FileName);
  EXPECT_EQ(Cache()->Urls, QStringList{"left from before"});
  EXPECT_EQ(entry->CacheItem, Cache());
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::Caching);
  Cache()->Stop();

  // A request whose entry left the queue before it ran does nothing.
  TVynSimplePlaylistItem *gone = AddOnline(Queue, "gone", {{SiteSong("2")}});
  Queue.PostDownloadPlayItem(gone);
  Queue.Items()->Delete(1);
  Drain();
  EXPECT_TRUE(Site.Server().Log().isEmpty());
  EXPECT_FALSE(Cache()->Running());
}

TEST_F(VynSimplePlaylistOnlineTest, PlayingEntryOpensItsCacheFileOnceBuffered) {
  TVynSimplePlaylistItem *entry = AddOnline(Queue, "song", {{SiteSong("1", 600000, 400000)}});
  entry->FileSize = 600000;
  Queue.Play(0);
  ASSERT_TRUE(SpinUntil([&] { return Kernel->Calls.contains("Open"); }));
  EXPECT_FALSE(entry->FileName.isEmpty());
  EXPECT_EQ(QFileInfo(entry->FileName).path() + "/", CacheFolder());
  EXPECT_TRUE(Kernel->Calls.contains("SetFileName " + entry->FileName));
  EXPECT_GE(Cache()->GetAvailable(), Cache()->PreBufferSize);
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::Caching);
}

TEST_F(VynSimplePlaylistOnlineTest, PlayingEntryStillSearchingOpensNoOtherSong) {
  TVynSimplePlaylistItem *searching = AddOnline(Queue, "searching", {});
  TVynSimplePlaylistItem *other = AddOnline(Queue, "other", {{SiteSong("1", 600000, 400000)}});
  other->FileSize = 600000;
  Queue.Play(0);
  Queue.DownloadPlayItem(other);
  ASSERT_TRUE(SpinUntil([&] { return Cache()->Ready(); }));
  Drain();
  EXPECT_FALSE(Kernel->Calls.contains("Open"));
  EXPECT_TRUE(searching->FileName.isEmpty());
}

// A WMA song behind a ".mp3" link, served slowly enough for the test to act before its end.
class CacheDoneTest : public VynSimplePlaylistOnlineTest {
protected:
  CacheDoneTest() {
    const QString made = Songs.File("made.wma");
    ZydTest::MakeMediaFile(made, ZydTest::MediaKind::Wma, 2);
    Wma = ZydTest::ReadAll(made);
    Site.Server().Handle("/wma/song.mp3", [this](const ZydTest::HttpLogEntry &) {
      return ZydTest::HttpReply{200, {}, Wma, 300, 0, true};
    });
    Entry = AddOnline(Queue, "song", {{Site.Root() + "wma/song.mp3"}});
    Entry->FileSize = Wma.size();
    QObject::connect(&Queue, &TVynSimplePlaylistManager::PlayItemDownloadedDone,
                     [this](TVynSimplePlaylistItem *e) { Log << "downloaded done " + e->Title; });
    QObject::connect(&Queue, &TVynSimplePlaylistManager::NotifySongDownloadDone,
                     [this](TVynSimplePlaylistItem *e) { Log << "notify done " + e->Title; });
  }
  bool Finished() {
    return SpinUntil([&] { return Entry->PlayState == TVynSimplePlaylistItem::Played; });
  }

  QByteArray Wma;
  TVynSimplePlaylistItem *Entry = nullptr;
};

TEST_F(CacheDoneTest, FinishedSongMovesToTheDownloadFolder) {
  ZydTest::TempDir downloads;
  QStringList asked;
  // The main window's SendSongToDownloadFolder: copies the song, answers the copy's path.
  Queue.OnSendSongToDownloadFolder = [&](TVynSimplePlaylistManager *, TVynDownloadedSongData &d) {
    asked << d.CachedFileName << d.SongTitle << d.DownloadUrls.join(',') << d.SearchKeyText;
    const QString copy = downloads.File(QFileInfo(d.CachedFileName).fileName());
    return QFile::copy(d.CachedFileName, copy) ? copy : QString();
  };
  Queue.DownloadPlayItem(Entry);
  ASSERT_TRUE(Finished());
  const QString copy = downloads.File(QFileInfo(asked.value(0)).fileName());
  EXPECT_TRUE(asked.value(0).endsWith(".wma")) << asked.value(0).toStdString();
  EXPECT_EQ(asked.mid(1), (QStringList{"song", Site.Root() + "wma/song.mp3", "song 0"}));
  EXPECT_EQ(Entry->FileName, copy);
  EXPECT_EQ(Entry->Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_EQ(Entry->CacheItem, nullptr);
  EXPECT_EQ(ZydTest::ReadAll(copy), Wma);
  EXPECT_FALSE(QFile::exists(asked.value(0))); // the cache copy is gone
  EXPECT_EQ(Cache()->MovedFileName(), copy);
  EXPECT_EQ(Log.mid(Log.size() - 2), (QStringList{"notify done song", "downloaded done song"}));
  // The stream's reads that follow come from the moved song.
  Cache()->SetPosition(0);
  QByteArray head(1000, '\0');
  ASSERT_EQ(Cache()->Read(head.data(), head.size()), head.size());
  EXPECT_EQ(head, Wma.left(1000));
}

TEST_F(CacheDoneTest, SongKeptInTheCacheTurnsOnlineAtTheNextLoad) {
  Queue.CacheDoneMoveToDownloaded = false;
  Queue.DownloadPlayItem(Entry);
  ASSERT_TRUE(Finished());
  EXPECT_EQ(QFileInfo(Entry->FileName).path() + "/", CacheFolder());
  EXPECT_TRUE(Entry->FileName.endsWith(".wma"));
  EXPECT_EQ(ZydTest::ReadAll(Entry->FileName), Wma);
  EXPECT_EQ(Entry->Kind, TVynSimplePlaylistItem::LocalKind);
  EXPECT_FALSE(Log.contains("downloaded done song"));
  ASSERT_TRUE(Queue.SaveToFile(VynPlaylistFileName()));

  TVynSimplePlaylistManager next;
  ASSERT_TRUE(next.LoadFromFile(VynPlaylistFileName()));
  next.RestoreCachedItems();
  const TVynSimplePlaylistItem *restored = next.Items()->GetItem(0);
  EXPECT_EQ(restored->Kind, TVynSimplePlaylistItem::OnlineKind);
  EXPECT_EQ(restored->FileName, Site.Root() + "wma/song.mp3");
  EXPECT_FALSE(QFile::exists(CacheFolder()));
}

TEST_F(CacheDoneTest, RefusedRenameLeavesTheEntryOnTheFinishedFile) {
  Queue.CacheDoneMoveToDownloaded = false;
  Queue.DownloadPlayItem(Entry);
  ASSERT_TRUE(SpinUntil([&] { return Cache()->DownloadItemIfAny() != nullptr; }));
  const QString finished = Cache()->DownloadItemIfAny()->GetFinalFileName();
  ASSERT_TRUE(ZydTest::WriteAll(finished + ".wma", "another song"));
  ASSERT_TRUE(Finished());
  EXPECT_EQ(Entry->FileName, finished);
  EXPECT_EQ(ZydTest::ReadAll(finished), Wma);
  EXPECT_EQ(ZydTest::ReadAll(finished + ".wma"), "another song");
  EXPECT_EQ(Entry->Kind, TVynSimplePlaylistItem::LocalKind);
}

TEST_F(VynSimplePlaylistOnlineTest, FailingGroupsAreEachTriedOnceThenTheEntryFails) {
  const struct {
    const char *name;
    int groups;
    bool playing;
  } cases[] = {{"three groups, playing", 3, true}, {"one group, not playing", 1, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Queue.ClearQueue(true);
    Drain(); // its posted steps run before this case starts
    Site.Server().ClearLog();
    Log.clear();
    QList<QStringList> groups;
    for (int g = 0; g < c.groups; ++g)
      groups << QStringList{Site.Root() + QStringLiteral("gone/%1.mp3").arg(g)};
    TVynSimplePlaylistItem *entry = AddOnline(Queue, "failing", groups);
    ASSERT_TRUE(ZydTest::WriteAll(Songs.File("next.mp3"), "song"));
    AddLocal(Queue, Songs.File("next.mp3"));
    AddOnline(Queue, "waiting", {});
    if (c.playing)
      Queue.Play(0);
    else
      Queue.DownloadPlayItem(entry);
    ASSERT_TRUE(
        SpinUntil([&] { return entry->PlayState == TVynSimplePlaylistItem::FileMissing; }, 20000));
    Drain(300);
    QStringList tried;
    for (int g = 0; g < c.groups; ++g)
      tried << QStringLiteral("%1.mp3").arg(g);
    EXPECT_EQ(Requested(), tried); // no fourth request
    EXPECT_EQ(entry->LinkGroups()->Count(), 0);
    EXPECT_TRUE(entry->FileName.isEmpty());
    EXPECT_EQ(entry->CacheItem, nullptr);
    EXPECT_EQ(Queue.PlayingIndex(), c.playing ? 1 : -1);
    if (c.playing)
      EXPECT_EQ(Kernel->FileName, Songs.File("next.mp3"));
    // The queue goes on with the others, not with the failed one until it plays again.
    EXPECT_EQ(Log, QStringList{"search waiting"});
    Queue.Play(0);
    EXPECT_EQ(Log.last(), "search failing");
    Queue.Stop();
  }
}

TEST_F(VynSimplePlaylistOnlineTest, SlowDownloadMovesThroughUntriedGroupsOnly) {
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    Queue.ClearQueue(true);
    Drain();
    QList<QStringList> groups;
    for (int g = 0; g < count; ++g)
      groups << QStringList{SiteSong(QString::number(g), 1000000, 20000)};
    TVynSimplePlaylistItem *entry = AddOnline(Queue, "slow", groups);
    Queue.DownloadPlayItem(entry);
    QList<int> selected;
    for (int notice = 0; notice < 3; ++notice) {
      ASSERT_TRUE(SpinUntil([&] { return entry->CacheItem && Cache()->Running(); }));
      emit Cache()->DownloadSlowly(Cache()); // the download job's notice
      Drain();
      selected << entry->SelectedGroup;
    }
    const QList<int> expected = count == 1 ? QList<int>{0, 0, 0} : QList<int>{1, 2, 2};
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(entry->LinkGroups()->Count(), count);
    EXPECT_TRUE(Cache()->Running()); // still downloading the last group
    Cache()->Stop();
  }
}

TEST_F(VynSimplePlaylistOnlineTest, DeletesStayInsideTheCacheFolder) {
  ZydTest::TempDir outside;
  const QString decoy = outside.File("decoy.mp3");
  const QString partial = outside.File("part.mp3.down");
  ASSERT_TRUE(ZydTest::WriteAll(decoy, "keep me"));
  ASSERT_TRUE(ZydTest::WriteAll(partial, "keep me"));
  ASSERT_TRUE(QFile::link(decoy, CacheFolder() + "link.mp3"));
  const QStringList names = {
      decoy,                                                       // outside the folder
      CacheFolder() + QDir(CacheFolder()).relativeFilePath(decoy), // dots lead out of it
      CacheFolder() + "link.mp3", // a link in the folder pointing out of it
      "http://h/decoy.mp3",       // a link of the web
      outside.File("part.mp3"),   // missing, its partial file outside
  };
  for (const QString &name : names) {
    SCOPED_TRACE(name.toStdString());
    TVynSimplePlaylistItem *entry = AddOnline(Queue, "e", {{"http://h/a"}, {"http://h/b"}});
    entry->FileName = name;
    Queue.ReleaseCaches(entry);
    entry->FileName = name;
    EXPECT_TRUE(Queue.SelectNextLinkGroup(entry));
    EXPECT_EQ(ZydTest::ReadAll(decoy), "keep me");
    EXPECT_EQ(ZydTest::ReadAll(partial), "keep me");
  }
  EXPECT_FALSE(QFileInfo(CacheFolder() + "link.mp3").isSymLink()); // the link itself went
  ASSERT_TRUE(ZydTest::WriteAll(CacheFolder() + "mine.mp3", "cached"));
  AddLocal(Queue, CacheFolder() + "mine.mp3");
  Queue.ClearQueue(true);
  EXPECT_EQ(Queue.Items()->Count(), 0);
  EXPECT_FALSE(QFile::exists(CacheFolder() + "mine.mp3"));
  EXPECT_EQ(ZydTest::ReadAll(decoy), "keep me");
}

} // namespace
