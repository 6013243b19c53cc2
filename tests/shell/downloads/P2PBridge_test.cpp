// The P2P bridge end to end with the fake client registered: a music-video search of the
// search centre reaches the client, whose results show as P2P rows; a P2P download of a
// result makes a downloading row with its state word; the finished transfer puts the video
// into the library and removes the row.

#include "shell/P2PBridgeTestSupport.h"

#include "browser/MediaCenterResource.h"
#include "support/EventLoop.h"

using namespace ZydTest;

TEST_F(P2PBridgeTest, AMusicVideoSearchDownloadsIntoTheLibrary) {
  centre->Page();
  // The client answers a search with two results and a download with a running task.
  client->OnSearch = [this](const QString &keyword) {
    EXPECT_EQ(client->Send("P2PCom_AddNewSearch", 0, 0,
                           Platform::MessagePayload::Of(P2PRecord(keyword + " live", 5000, 1))),
              1);
    client->Send("P2PCom_AddNewSearch", 0, 0,
                 Platform::MessagePayload::Of(P2PRecord(keyword + " clip", 6000, 2)));
    client->Send("P2PCom_RefreshSearchingGUI");
  };
  quint64 task = 0;
  client->OnDownload = [&](const TP2pSearchResultRecord &record) {
    const quint64 reference = quint64(client->Send("P2PCom_AddDownloadingItem"));
    TVynP2PTaskFields fields;
    fields.Name = "moon-task-0123456789";
    fields.WideName = record.SongTitle;
    fields.StateCode = 7;
    fields.TotalSize = 6000;
    fields.Downloaded = 3000;
    task = client->AddTask(0, fields);
    client->SetTaskReference(reference, 0, task);
    client->Send("P2PCom_CopyDownloadingItemInfo", reference, 0,
                 Platform::MessagePayload::Of(
                     TVynP2PDownloadInfo{record.SongTitle.toUtf8(), "", "/p2p/moon.avi.down", 6000}));
    client->Send("P2PCom_RefreshDownloadingGUI");
  };

  search->MediaClass = mctVideo;
  search->StartSearch("moon");
  ASSERT_TRUE(SpinUntil([&] { return tree->RootNodeCount() == 2; }));
  EXPECT_TRUE(client->Calls.contains("Search moon"));
  QStringList rows;
  for (int row = 0; row < 2; ++row)
    rows << search->CellText(tree->GetNode(0, row), TfmSearchCenter::colTitle) + "|" +
                search->CellText(tree->GetNode(0, row), TfmSearchCenter::colSourceType);
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"moon clip|Video", "moon live|Video"}));
  // The format icon comes from the file name the client found.
  EXPECT_EQ(search->CellImage(tree->GetNode(0, 0), TfmSearchCenter::colSongType),
            MediaCenterResource().GetFileImageIndex("clip.avi"));
  EXPECT_NE(MediaCenterResource().GetFileImageIndex("clip.avi"),
            MediaCenterResource().GetFileImageIndex("clip.mp3"));

  // The user downloads the focused result.
  TUltraNodeId focused = tree->GetNode(0, 0);
  tree->SetFocusedNode(focused);
  const QString title = search->FocusedRecord()->SongTitle;
  search->actDownloadExecute();
  ASSERT_EQ(client->Downloaded.size(), 1);
  EXPECT_EQ(client->Downloaded[0].SongTitle, title);
  EXPECT_EQ(search->FocusedRecord()->ConnectState, lcsDownloaded);
  ASSERT_EQ(centre->treeDownloading->RootNodeCount(), 1);
  TUltraVirtualTree *list = centre->treeDownloading;
  EXPECT_EQ(list->GetText(list->GetNode(0, 0), dcTitle), title);
  EXPECT_EQ(list->GetText(list->GetNode(0, 0), dcProgress), "50.00%");
  EXPECT_EQ(list->GetText(list->GetNode(0, 0), dcStatus), "Downloading");

  // The transfer finishes: the client hands the file over as shared.
  TVynSongExtendedInfo shareRecord;
  shareRecord.TaskKey = "moon-task-0123456789";
  shareRecord.SongTitle = title;
  shareRecord.ArtistTitle = "Moon Artist";
  shareRecord.LocalFileName = Data.File("moon.avi");
  ASSERT_TRUE(MakeMediaFile(shareRecord.LocalFileName, MediaKind::Avi, 1, true));
  EXPECT_EQ(client->Send("P2PCom_AddLocalLibItem", 0, 0, Platform::MessagePayload::Of(shareRecord)), 1);
  EXPECT_EQ(centre->treeDownloading->RootNodeCount(), 0);
  ASSERT_EQ(MyVideos()->Count(), 1);
  TVynSongItem *song = MyVideos()->GetEntry(0)->GetSongItem();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(song->Title, title);
  EXPECT_EQ(song->GetFileName(), shareRecord.LocalFileName);
  EXPECT_TRUE(song->HasExtendedInfo);
}
