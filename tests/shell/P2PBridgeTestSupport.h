#pragma once

// The P2P bridge against the fake client: a dispatch window over a real search centre, a
// real download centre and a real library (the loader's songs manager), the fake client
// registered as the program's P2P client and given the dispatch target. Populate() makes
// the program of the bridge's tables: results "Web A", "P2P A", "Web B", "P2P B" (the
// P2P ones sent by the client), jobs "Web job", then two P2P jobs whose references name
// the client's tasks of kind 0 ("P2P job 0") and kind 5 ("P2P job 5"), and the shared
// video "Shared Video" in the my-videos group.

#include "DownloadCenterTestSupport.h"

#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "Modules/CommonLib/VynP2PRecords.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/ScanInfo.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynLibraryClasses.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"
#include "app/ZydServices.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/downloads/DownloadLists.h"
#include "shell/downloads/DispatchWindow.h"
#include "shell/search/SearchCenter.h"
#include "support/FakeP2PClient.h"

#include <QDir>
#include <QVBoxLayout>

namespace ZydTest {

class P2PBridgeTest : public DownloadCenterTest {
protected:
  static void SetUpTestSuite() {
    DownloadCenterTest::SetUpTestSuite();
    RegisterLibraryClasses();
  }

  void SetUp() override {
    DownloadCenterTest::SetUp();
    QDir(UserDataPath + "Librarys").removeRecursively();
    client = std::make_shared<FakeP2PClient>();
    VynP2PClient = client;
    MakeCentre();
    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    tree = new TUltraVirtualTree(window.get());
    QList<TUltraTreeColumn> columns;
    for (int i = 0; i < TfmSearchCenter::kColumnCount; ++i)
      columns.append({QString(), 80, Qt::AlignLeft | Qt::AlignVCenter});
    tree->SetColumns(columns);
    layout->addWidget(tree);
    search = std::make_unique<TfmSearchCenter>(*services);
    search->Status = centre.get();
    search->ResultTree = tree;
    search->Initialize();
    search->ApplySettings();
    loader = std::make_unique<TfmLocalManLoader>();
    loader->LoadLibrary();
    dispatch = std::make_unique<TfmDispatchWindow>();
    dispatch->Search = &services->Search();
    dispatch->DownloadCenter = [this] { return centre.get(); };
    dispatch->SongsManager = [this] { return loader->SongsManager(); };
    // Installed as the program's composition installs it.
    SetVynP2PDispatch(dispatch.get());
    client->SetDispatchWindow(dispatch->Target());
  }

  void TearDown() override {
    SetVynP2PDispatch(nullptr);
    dispatch.reset();
    search.reset();
    window.reset();
    centre.reset();
    services.reset();
    loader.reset();
    QDir(UserDataPath + "Librarys").removeRecursively();
    VynP2PClient.reset();
    DownloadCenterTest::TearDown();
  }

  static TP2pSearchResultRecord P2PRecord(const QString &title, qint32 size, qint32 sourceKey) {
    TP2pSearchResultRecord record;
    record.SongTitle = title;
    record.ArtistTitle = title + " Artist";
    record.FileName = (title + ".avi").toUtf8();
    record.FileSize = size;
    record.SourceKey = sourceKey;
    record.Flag100 = 9;
    return record;
  }
  qintptr AddSearch(const TP2pSearchResultRecord &record) {
    return client->Send("P2PCom_AddNewSearch", 0, 0, Platform::MessagePayload::Of(record));
  }
  TVynSongSearchManager *Manager() { return search->GetSearchManager(); }
  void AddWeb(const QString &title) {
    TVynOnlineSongLinkDataItem record;
    record.SongTitle = title;
    record.ItemFromType = osiftWeb;
    record.AddUrl("http://music.test/" + title + ".mp3", QString(), 0, 10);
    record.SongFileSize = 1000 + Manager()->GetAcceptedCount();
    record.ConnectState = lcsSuccess;
    record.DeleteUsed = false;
    Manager()->AddAccepted(&record);
  }
  QStringList ResultTitles() {
    QStringList titles;
    for (int i = 0; i < Manager()->GetAcceptedCount(); ++i)
      titles << Manager()->Accepted()->GetItem(i)->SongTitle;
    return titles;
  }
  QStringList JobTitles() {
    QStringList titles;
    for (int i = 0; i < Downloads().DownloadMan()->ItemList()->Count(); ++i)
      titles << Downloads().DownloadMan()->ItemList()->GetItem(i)->Title;
    return titles;
  }
  // A P2P job of the client's task of Kind: its task reference's handle.
  quint64 AddP2PJob(const QString &title, quint8 kind, const TVynP2PTaskFields &fields) {
    const quint64 handle = quint64(client->Send("P2PCom_AddDownloadingItem"));
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(client->SetTaskReference(handle, kind, client->AddTask(kind, fields)));
    client->Send("P2PCom_CopyDownloadingItemInfo", handle, 0,
                 Platform::MessagePayload::Of(TVynP2PDownloadInfo{title.toUtf8(), "", "", 0}));
    return handle;
  }
  TVynMediaStandardItem *MyVideos() { return dispatch->MyVideos(); }
  // A video file added to the library and shared with a record named TaskKey.
  TVynSongItem *SharedVideo(const QString &title, const QString &taskKey) {
    const QString file = Data.File(title + ".avi");
    EXPECT_TRUE(MakeMediaFile(file, MediaKind::Avi, 1, true));
    TVynFileItem *item = loader->SongsManager()->AddFile(file, mctVideo, true);
    TVynSongItem *song = item ? item->GetSongItem() : nullptr;
    EXPECT_NE(song, nullptr);
    if (!song)
      return nullptr;
    TVynSongExtendedInfo info;
    info.TaskKey = taskKey;
    info.LocalFileName = file;
    song->HasExtendedInfo = true;
    song->SetExtendedInfo(&info);
    if (MyVideos()->IndexOfSong(song) < 0)
      MyVideos()->AddNewEntry()->SetSongItem(song);
    return song;
  }

  void Populate() {
    search->MediaClass = mctVideo;
    Manager()->SetMediaType(mctVideo);
    AddWeb("Web A");
    EXPECT_EQ(AddSearch(P2PRecord("P2P A", 700, 1)), 1);
    AddWeb("Web B");
    TP2pSearchResultRecord b = P2PRecord("P2P B", 800, 2);
    EXPECT_EQ(AddSearch(b), 1);
    EXPECT_EQ(ResultTitles(), (QStringList{"Web A", "P2P A", "Web B", "P2P B"}));
    AddJob("http://127.0.0.1:1/web.mp3", "Web job");
    Downloads().DownloadMan()->ItemList()->GetItem(0)->Title = "Web job";
    TVynP2PTaskFields zero;
    zero.Name = "01234567890123456789";
    zero.WideName = "P2P job 0";
    zero.StateCode = 7;
    job0 = AddP2PJob("P2P job 0", 0, zero);
    TVynP2PTaskFields five;
    five.Name = "five-task";
    five.WideName = "P2P job 5";
    five.State = 1;
    job5 = AddP2PJob("P2P job 5", 5, five);
    EXPECT_EQ(JobTitles(), (QStringList{"Web job", "P2P job 0", "P2P job 5"}));
    shared = SharedVideo("Shared Video", "shared-task");
  }

  std::shared_ptr<FakeP2PClient> client;
  std::unique_ptr<QWidget> window;
  TUltraVirtualTree *tree = nullptr;
  std::unique_ptr<TfmSearchCenter> search;
  std::unique_ptr<TfmLocalManLoader> loader;
  std::unique_ptr<TfmDispatchWindow> dispatch;
  quint64 job0 = 0, job5 = 0;
  TVynSongItem *shared = nullptr;
};

} // namespace ZydTest
