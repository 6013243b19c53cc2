#pragma once

// A download centre over the services' downloads with the global resource form (its
// settings set in ZYD_PLAYER_HOME), the media browser's texts, the media-formats module,
// the lists kept in a folder of the test, and a recording fake of the main window
// (FakeDownloadHost, also the downloads' library); the play queue is the services' own. Songs are served by the loopback HTTP server.

#include "ShellWindowTest.h"
#include "app/DownloadsTestSupport.h"

#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "browser/LocalGlobalResource.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "shell/downloads/DownloadCenter.h"
#include "support/EventLoop.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <memory>

namespace ZydTest {

// A finished entry for an existing File at the top of Catalog's completed node, its job
// carrying a search record with Title and Keyword that Fill may complete.
inline TVynLocalDownItemObject *
InsertCompletedEntry(TVynLocalDownloadManager *catalog, const QString &file, const QString &title,
                     const QString &keyword,
                     const std::function<void(TVynOnlineSongLinkDataItem &)> &fill = {}) {
  std::unique_ptr<TVynLocalDownCompleteItem> entry = catalog->CreateCompleteNode();
  TUltraMultiDownloadItem *job = entry->DownloadItem();
  job->SetTargetPath(file);
  job->Title = title;
  auto *data = new TVynSongDownloadItemExData();
  data->SongData()->SongTitle = title;
  data->SongData()->SearchKeyText = keyword;
  if (fill)
    fill(*data->SongData());
  data->DownloadItem = job;
  job->Data = static_cast<TUltraComponent *>(data);
  TVynLocalDownItemObject *added = entry.get();
  catalog->CompleteNode->Insert(0, entry);
  return added;
}

class FakeDownloadHost : public RecordingLibraryOf<IVynDownloadHost> {
public:
  void SendToRecorder(void *song) override { Calls << "SendToRecorder " + FileOf(song); }
};

class DownloadCenterTest : public ShellWindowTest {
protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    Folder = Root.Path() + "/Downloads";
    Settings().DownloadSet->DownloadTargetFolder = Folder + "/";
  }

  void TearDown() override {
    centre.reset();
    services.reset();
    ShellWindowTest::TearDown();
  }

  // New services over the test's data folder, or DataFolder (the lists are read again), and
  // their window.
  TfmDownloadCenter &MakeCentre(const QString &dataFolder = {}) {
    centre.reset();
    services.reset();
    services = std::make_unique<TZydServices>(dataFolder.isEmpty() ? Data.Path() : dataFolder);
    Downloads().Library = &Host;
    Downloads().ApplySettings();
    centre = std::make_unique<TfmDownloadCenter>(*services);
    centre->Host = &Host;
    return *centre;
  }

  TZydDownloads &Downloads() { return services->Downloads(); }

  // A search result whose links are Urls in order (each with its own referer and cookie).
  static std::unique_ptr<TVynOnlineSongLinkDataItem> Record(const QStringList &urls,
                                                           const QString &keyword = "key") {
    return ZydTest::SearchResultRecord(urls, keyword);
  }

  static QString Untitled() { return LocalGlobalResource()->Text("UntitledArtist"); }

  // A job for a song of the server that is not started.
  quint64 AddJob(const QString &url, const QString &title) {
    auto record = Record({url}, title);
    Downloads().SetNextDownloadNames("Artist", "Album", title);
    const QString target = Downloads().TargetPathFor(*record);
    const quint64 id = Downloads().AddDownloadJob(*record);
    Downloads().SetJobTargetPath(id, target);
    return id;
  }

  // A finished entry at the top of the completed node, for an existing file.
  TVynLocalDownItemObject *AddEntry(const QString &file, const QString &title,
                                    const QString &keyword) {
    return InsertCompletedEntry(Downloads().DownloadCatalog(), file, title, keyword);
  }

  // Every file and folder below the test's temporary root, relative to it.
  QStringList RootListing() const {
    QStringList entries;
    QDirIterator it(Root.Path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      entries << it.next().mid(Root.Path().size() + 1);
    entries.sort();
    return entries;
  }

  TempDir Root, Data;
  QString Folder;
  FakeDownloadHost Host;
  std::unique_ptr<TZydServices> services;
  std::unique_ptr<TfmDownloadCenter> centre;
};

// The download centre beside a loopback HTTP server whose root (Served) holds song.mp3, a
// song of 300,000 bytes.
class ServedSongTest : public DownloadCenterTest {
protected:
  void SetUp() override {
    DownloadCenterTest::SetUp();
    ASSERT_TRUE(WriteAll(served.File("song.mp3"), QByteArray(300000, 'x')));
    server = std::make_unique<HttpTestServer>(HttpTestServer::Options{.Root = served.Path()});
  }
  void TearDown() override {
    centre.reset();
    services.reset();
    server.reset();
    DownloadCenterTest::TearDown();
  }

  TempDir served;
  std::unique_ptr<HttpTestServer> server;
};

} // namespace ZydTest
