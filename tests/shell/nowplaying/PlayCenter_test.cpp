// The now-playing window over a real play queue and the recording fake kernel: the
// transport, shuffle and repeat, the queue file, the cells of the list, and the events of
// the queue, the kernel and the cache.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "library/model/VynSongItem.h"
#include "online/UserEngine.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/UltraDownloadCaches.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "support/EventLoop.h"
#include "support/FakeDialogService.h"
#include "support/HttpTestServer.h"
#include "support/MediaFixtures.h"
#include "support/RecordingDesktop.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QToolButton>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

using ZydTest::PlayCenterTest;

TEST_F(PlayCenterTest, PlayOnAPausedQueueResumes) {
  MakeWindow();
  Local("a.mp3");
  Local("b.mp3");
  window->RefreshList();
  window->PlayIndex(1);
  window->actPauseExecute();
  EXPECT_TRUE(window->actPlay->isVisible());
  // The calls recorded while playing and pausing are dropped, so only what Play does on a paused
  // queue is compared: a bare Resume, with no new file opened.
  Kernel->Calls.clear();
  window->actPlayExecute();
  EXPECT_EQ(Kernel->Calls, QStringList{"Resume"});
  EXPECT_FALSE(Queue().Paused());
  EXPECT_EQ(Queue().PlayingIndex(), 1);
  EXPECT_FALSE(window->actPlay->isVisible());
  EXPECT_TRUE(window->actPause->isVisible());
}

// Each case sets a playing index and a focused row, presses Play and checks which file opened; an
// index past the end or no index at all falls back to the focused row, else to row 0.
TEST_F(PlayCenterTest, PlayStartsAtThePlayingIndexElseTheFocusedRowElseTheFirst) {
  struct Case {
    const char *name;
    int entries, playingIndex, focused;
    QStringList opened; // empty: nothing plays
    int playingAfter;
  } cases[] = {
      {"index 0 with another row focused", 3, 0, 2, {"a.mp3"}, 0},
      {"no index and no focus", 3, -1, -1, {"a.mp3"}, 0},
      {"no index, row 1 focused", 3, -1, 1, {"b.mp3"}, 1},
      {"an index past the end", 2, 5, -1, {"a.mp3"}, 0},
      {"an empty queue", 0, -1, -1, {}, -1},
  };
  for (const Case &c : cases) {
    // A fresh window per case, so focus and playing state of the case before cannot leak in.
    MakeWindow();
    for (int i = 0; i < c.entries; ++i)
      Local(QString(QChar('a' + i)) + ".mp3");
    window->RefreshList();
    // -1 stands for no playing index; 5 in a two-entry queue is past the end.
    Queue().SetPlayingIndex(c.playingIndex);
    if (c.focused >= 0)
      window->treePlaylist->SetFocusedNode(window->treePlaylist->GetNode(0, c.focused));
    window->actPlayExecute();
    EXPECT_EQ(Opened(), c.opened) << c.name;
    EXPECT_EQ(Queue().PlayingIndex(), c.playingAfter) << c.name;
    // Play hidden and pause shown once a song plays; with none to play, Play stays.
    EXPECT_EQ(window->actPlay->isVisible(), c.entries == 0) << c.name;
    EXPECT_EQ(window->actPause->isVisible(), c.entries > 0) << c.name;
    // The window is reset and the kernel's log cleared so the next case starts with an empty queue
    // and no recorded calls.
    window.reset();
    Kernel->Calls.clear();
  }
}

TEST_F(PlayCenterTest, ShuffleOnSwitchesRepeatOffAndStoresBoth) {
  MakeWindow();
  window->ApplySettings();
  // Repeat is on after ApplySettings with untouched settings, so turning shuffle on has something
  // to switch off.
  ASSERT_TRUE(window->actSetRepeat->isChecked()); // the default
  Kernel->Calls.clear();
  window->actSetShuffle->trigger();
  EXPECT_TRUE(window->actSetShuffle->isChecked());
  EXPECT_FALSE(window->actSetRepeat->isChecked());
  // The kernel is told to stop repeating before it is told to shuffle, so it never holds both at
  // once.
  EXPECT_EQ(Kernel->Calls, QStringList({"SetRepeated false", "SetShuffled true"}));
  // Reads a key from the Playback section of the options file: 1 or 0 for a stored bool, -1 when
  // the key is absent, so a missing key is not mistaken for false.
  auto stored = [](const char *key) {
    TUltraIniFile settings(OptionsIniName);
    return settings.ValueExists("Playback", key) ? int(settings.ReadBool("Playback", key, false))
                                                 : -1;
  };
  EXPECT_EQ(stored("PlayShuffled"), 1);
  EXPECT_EQ(stored("PlayRepeated"), 0);

  // Turning repeat back on clears shuffle, and the kernel calls come in the opposite order:
  // shuffle off first, then repeat on.
  Kernel->Calls.clear();
  window->actSetRepeat->trigger();
  EXPECT_FALSE(window->actSetShuffle->isChecked());
  EXPECT_EQ(Kernel->Calls, QStringList({"SetShuffled false", "SetRepeated true"}));
  EXPECT_EQ(stored("PlayShuffled"), 0);
  EXPECT_EQ(stored("PlayRepeated"), 1);
}

// ApplySettings hands media settings to the kernel, to the queue and to its download cache in one
// pass.
TEST_F(PlayCenterTest, SettingsReachTheKernelTheQueueAndTheCache) {
  TVynMediaSettings &media = *fmGlobalResource->MediaSettings();
  media.GeneralSet->DirectSoundUsed = false;
  media.SearchSet->TryPlayAutoDeleted = true;
  media.DirectPlaySet->CacheDoneMoveToDownloaded = false;
  media.DirectPlaySet->CacheDownloadThreadCount = 4;
  fmGlobalResource->LocalSettings().PlaySet->Shuffled = true; // both may stand in the settings
  MakeWindow();
  Kernel->Calls.clear();
  window->ApplySettings();
  // The kernel gets its settings in this order; SetDirectSoundVolumeFixed true is sent although
  // the test sets nothing for it.
  EXPECT_EQ(Kernel->Calls,
            QStringList({"SetDirectSoundVolumeFixed true", "SetDirectSoundUsed false",
                         "SetRepeated true", "SetShuffled true"}));
  EXPECT_TRUE(Queue().TryPlayAutoDeleted);
  EXPECT_FALSE(Queue().CacheDoneMoveToDownloaded);
  // With four download threads set, the cache's part size is checked as 76800 bytes.
  EXPECT_EQ(Queue().DownloadCaches()->PartSize, 76800);
  EXPECT_TRUE(window->actSetShuffle->isChecked());
  EXPECT_TRUE(window->actSetRepeat->isChecked());
}

TEST_F(PlayCenterTest, QueueRoundTripsThroughThePerUserFolder) {
  MakeWindow();
  Local("a.mp3");
  Online("Rain", {"http://127.0.0.1:9/rain.mp3", "http://127.0.0.1:9/rain2.mp3"});
  Queue().SetPlayingIndex(1);
  // Saving writes the entries to Playlist.dat in the per-user folder and the playing index into
  // the settings file's Playlist section; -5 as the default shows a missing key.
  services->SaveQueue();
  EXPECT_TRUE(QFile::exists(UserDataPath + "Playlist.dat"));
  EXPECT_EQ(TUltraIniFile(SettingsFile()).ReadInteger("Playlist", "PlayingIndex", -5), 1);
  window.reset();

  // LastPlayIndex 2 equals the entry count, so it names no entry and the index from the queue file
  // wins.
  fmGlobalResource->LocalSettings().PlaySet->LastPlayIndex = 2; // the entry count: ignored
  // With the download caches kept after startup, the online entry keeps its two link groups, so
  // its other-link cell reads "1 of 2".
  fmGlobalResource->MediaSettings()->DirectPlaySet->AfterStartupDownloadCachesCleared = false;
  MakeWindow();
  services->LoadQueue();
  ASSERT_EQ(Queue().Items()->Count(), 2);
  EXPECT_EQ(window->treePlaylist->RootNodeCount(), 2);
  EXPECT_EQ(window->lblCount->text(), "2");
  EXPECT_EQ(Queue().PlayingIndex(), 1); // as the queue file had it
  EXPECT_EQ(window->CellText(1, TfmPlayCenter::colPlayOther), "1 of 2");

  window.reset();
  fmGlobalResource->LocalSettings().PlaySet->LastPlayIndex = 0;
  fmGlobalResource->MediaSettings()->DirectPlaySet->AfterStartupDownloadCachesCleared = true;
  // A second load with LastPlayIndex 0 and the caches cleared at startup; this time the playing
  // index is expected to be 0.
  MakeWindow();
  services->LoadQueue();
  EXPECT_EQ(Queue().PlayingIndex(), 0);
  // The online entry's file is no file: its groups go, it will be searched again.
  EXPECT_EQ(Queue().Items()->GetItem(1)->LinkGroups()->Count(), 0);
  EXPECT_EQ(window->CellText(1, TfmPlayCenter::colPlayOther), "");
}

// The playlist has 17 columns, so a language's PlaylistHeader string replaces the headers only
// when it splits into 17 lines.
TEST_F(PlayCenterTest, HeaderTextsApplyOnlyWithSeventeenLines) {
  MakeWindow();
  EXPECT_EQ(window->treePlaylist->ColumnText(0), "Title");
  EXPECT_EQ(window->treePlaylist->ColumnText(16), "Folder");
  // A language whose header holds 16 lines leaves the headers; its other texts apply.
  ZydTest::TempDir data;
  // Language files are read from DataPath/Languages/<language>/Forms/<form>.ini, so the test
  // builds that layout in a temporary folder.
  const QString folder = data.Path() + "/Languages/ChineseGB/Forms/";
  ASSERT_TRUE(QDir().mkpath(folder));
  // The header string holds the 16 lines a to p, one short of the 17 columns, while the Properties
  // section gives actPlay a caption.
  ASSERT_TRUE(
      ZydTest::WriteAll(folder + "fmPlayCenter.ini",
                        "[Strings]\nPlaylistHeader=a\\nb\\nc\\nd\\ne\\nf\\ng\\nh\\ni\\nj\\nk\\nl\\n"
                        "m\\nn\\no\\np\n[Properties]\nactPlay.Caption=Spielen\n"));
  // The language dispatcher is pointed at the temporary folder before the language is switched, so
  // language 2 loads the file just written.
  fmUltraGlobalRes->LangDispatcher->DataPath = data.Path() + "/";
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(2);
  // The property text applies although the header text was refused.
  EXPECT_EQ(window->actPlay->text(), "Spielen");
  EXPECT_EQ(window->treePlaylist->ColumnText(0), "Title");
  EXPECT_EQ(window->treePlaylist->ColumnText(16), "Folder");
  // The data path and language 1 are restored so later tests read the normal language data.
  fmUltraGlobalRes->LangDispatcher->DataPath.clear();
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(PlayCenterTest, CellsOfALocalAndAnOnlineEntry) {
  MakeWindow();
  TVynSimplePlaylistItem *local = Local("harbour.mp3");
  local->Title = "Harbour Lights";
  local->Artist = "The Lanterns";
  local->Album = "Night Boats";
  // 3725000 ms is 3725 s, that is 1 h 2 min 5 s, shown as "01:02:05"; the online entry's 59600 ms
  // shows as "01:00", so 59.6 s is rounded up to a whole minute.
  local->Duration = 3725000;
  // 5 GiB is 5120 MiB, so the size cell reads "5120.00M"; an online entry shows "Online" instead
  // of a size.
  local->FileSize = 5LL * 1024 * 1024 * 1024;
  local->SongType = mafWMA;
  local->Keyword = "harbour keyword";
  TVynSimplePlaylistItem *online =
      Online("Rain", {"http://music.test/songs/rain.mp3?id=7", "http://mirror.test/rain.wma"});
  online->LinkGroups()->GetItem(1)->LinkData()->SongType = mafWMA;
  online->LinkGroups()->GetItem(1)->LinkData()->SongFileSize = 2 * 1048576;
  // Group 0 is 1048576 bytes and group 1 twice that, which the other-link hint shows as "1024.00K"
  // and "2.00M".
  online->LinkGroups()->GetItem(0)->LinkData()->SongFileSize = 1048576;
  online->Duration = 59600;
  window->RefreshList();

  struct Case {
    int row, column;
    const char *text;
  } cases[] = {
      {0, TfmPlayCenter::colTitle, "Harbour Lights"},
      {0, TfmPlayCenter::colLength, "01:02:05"},
      {1, TfmPlayCenter::colLength, "01:00"},
      {0, TfmPlayCenter::colArtist, "The Lanterns"},
      {0, TfmPlayCenter::colAlbum, "Night Boats"},
      {0, TfmPlayCenter::colSize, "5120.00M"},
      {1, TfmPlayCenter::colSize, "Online"},
      {0, TfmPlayCenter::colKeyword, "harbour keyword"},
      {1, TfmPlayCenter::colKeyword, "Rain words"},
      {0, TfmPlayCenter::colPlayOther, ""},
      {1, TfmPlayCenter::colPlayOther, "1 of 2"},
      {0, TfmPlayCenter::colFileName, "harbour.mp3"},
      {0, TfmPlayCenter::colFolder, ""}, // filled below: the songs folder
      {1, TfmPlayCenter::colFileName, "rain.mp3?id=7"},
      {1, TfmPlayCenter::colFolder, "http://music.test/songs/rain.mp3?id=7"},
      {0, TfmPlayCenter::colLyric, ""},
      {0, TfmPlayCenter::colPlayCount, ""},
  };
  for (const Case &c : cases) {
    // Row 0's folder is the songs folder with a trailing slash, known only at run time, so it
    // replaces the empty text of the table.
    const QString expected =
        c.row == 0 && c.column == TfmPlayCenter::colFolder ? Songs.Path() + "/" : QString(c.text);
    EXPECT_EQ(window->treePlaylist->GetText(window->treePlaylist->GetNode(0, c.row), c.column),
              expected)
        << c.row << " " << c.column;
  }
  // The keyword: group 0's, else the entry's own, else the title.
  local->Keyword.clear();
  EXPECT_EQ(window->CellText(0, TfmPlayCenter::colKeyword), "Harbour Lights");

  // Pictures: the format rule for a local song, the try-play picture for an online one.
  EXPECT_EQ(window->CellImage(0, TfmPlayCenter::colTitle), 1);
  EXPECT_EQ(window->CellImage(1, TfmPlayCenter::colTitle), TfmPlayCenter::imTryPlay);
  EXPECT_EQ(window->CellImage(0, TfmPlayCenter::colPlayOther), -1);
  EXPECT_EQ(window->CellImage(1, TfmPlayCenter::colPlayOther), TfmPlayCenter::imNextLink);
  EXPECT_EQ(window->CellImage(0, TfmPlayCenter::colRating), -1); // no library song

  // Hints.
  EXPECT_EQ(window->CellHint(0, TfmPlayCenter::colLyric),
            "Click here to Search Lyric of \"The Lanterns\" sing \"Harbour Lights\"");
  // The hint lists every link group as number, title, artist, format and size, with lines joined
  // by "\r\n".
  EXPECT_EQ(window->CellHint(1, TfmPlayCenter::colPlayOther),
            "Click here to listen to the next link of this song:\n"
            "1. Rain Artist 0 MP3 1024.00K\r\n2. Rain Artist 1 WMA 2.00M");
  // A local entry has no links, so its other-link cell gives no hint.
  EXPECT_EQ(window->CellHint(0, TfmPlayCenter::colPlayOther), "");
}

TEST_F(PlayCenterTest, EveryStateText) {
  ZydTest::HttpTestServer server;
  ASSERT_TRUE(server.Listening());
  // A 600000-byte song served with byte ranges, so the cache can be made to stall at a chosen
  // point.
  QByteArray song(600000, 'x');
  server.Handle("/song.mp3", [&song](const ZydTest::HttpLogEntry &) {
    ZydTest::HttpReply reply;
    reply.Body = song;
    reply.Ranges = true;
    return reply;
  });
  MakeWindow();
  TVynSimplePlaylistItem *entry = Online("Rain", {server.Url("/song.mp3")});
  window->RefreshList();
  auto state = [this] { return window->CellText(0, TfmPlayCenter::colState); };
  EXPECT_EQ(state(), "");

  // Searching links: the valid links of the entry's search.
  TVynSongSearchCacheItem search;
  entry->PlayState = TVynSimplePlaylistItem::SearchingLinks;
  // A searching entry without a search cache item shows nothing; once one is set, its count of
  // valid links is shown.
  EXPECT_EQ(state(), "");
  entry->SearchCacheItem = &search;
  search.ValidCount = 3;
  EXPECT_EQ(state(), "Search Buffering: (3)");

  // Caching: by the state of the queue's cache item.
  entry->PlayState = TVynSimplePlaylistItem::Caching;
  TUltraDownloadCacheItem &cache = *Queue().DownloadCaches()->CacheItem();
  // The cache item has not started, so a caching entry still shows no text.
  EXPECT_EQ(state(), "");
  // Stalling after 100000 bytes keeps the cache in its buffering state, 1, while some bytes have
  // arrived.
  server.SetFault("/song.mp3", ZydTest::HttpFault::StallAfterBytes, 100000);
  cache.Urls = QStringList{server.Url("/song.mp3")};
  cache.Start();
  // The watchdog bounds the whole network part, whose waits are given 30 s each.
  ZydTest::Watchdog watchdog(60s);
  ASSERT_TRUE(
      ZydTest::SpinUntil([&] { return cache.State() == 1 && cache.BufferedBytes > 0; }, 30000));
  // 76800 bytes read as 25.00%, so the buffering percentage is taken against 307200 bytes.
  cache.BufferedBytes = 76800;
  EXPECT_EQ(state(), "Download Buffering: 25.00%");
  cache.Stop();

  // With the stall moved to 400000 bytes the cache gets past buffering into its downloading state,
  // 2.
  server.SetFault("/song.mp3", ZydTest::HttpFault::StallAfterBytes, 400000);
  cache.Start();
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return cache.State() == 2; }, 30000));
  // 450000 of a 600000-byte target is 75.00%; reaching the full target turns the text into the
  // done message.
  cache.DownloadedBytes = 450000;
  cache.TargetSize = 600000;
  EXPECT_EQ(state(), "Downloading: 75.00%");
  cache.DownloadedBytes = 600000;
  EXPECT_EQ(state(), "Cache Download Done!");
  cache.Stop();
  // The cache set is shut down before the server and the window go out of scope.
  Queue().DownloadCaches()->Shutdown();

  entry->PlayState = TVynSimplePlaylistItem::FileMissing;
  EXPECT_EQ(state(), "File not Found!");
}

TEST_F(PlayCenterTest, PlayingRowIsBoldAndMissingFilesSilverWhileTheQueuePlays) {
  MakeWindow();
  Local("a.mp3");
  Local("b.mp3");
  TVynSimplePlaylistItem *missing = Local("c.mp3");
  window->RefreshList();
  // Calls the list's paint hook directly with the list's font and black, and reports whether it
  // made the font bold and what colour it left.
  auto look = [this](int row) {
    QFont font = window->treePlaylist->font();
    QColor color = Qt::black;
    window->treePlaylist->OnPaintText(window->treePlaylist, window->treePlaylist->GetNode(0, row),
                                      0, font, color);
    return QStringLiteral("%1 %2").arg(font.bold() ? "bold" : "normal", color.name());
  };
  missing->PlayState = TVynSimplePlaylistItem::FileMissing;
  // Before play starts a missing file keeps the plain look; silver is used only while the queue
  // plays.
  EXPECT_EQ(look(2), "normal #000000"); // not playing
  window->PlayIndex(1);
  // The missing state is set again once play has started, so the row is missing while the queue
  // plays.
  missing->PlayState = TVynSimplePlaylistItem::FileMissing;
  EXPECT_EQ(look(0), "normal #000000");
  EXPECT_EQ(look(1), "bold #000000");
  // #c0c0c0 is silver; the playing row is bold and keeps black.
  EXPECT_EQ(look(2), "normal #c0c0c0");
  // A selected row keeps the list's colour.
  window->treePlaylist->SetSelected(window->treePlaylist->GetNode(0, 2), true);
  EXPECT_EQ(look(2), "normal #000000");
}

// The lyric pane's header has a button that hides the pane; the mouse shows the hand over
// the list's link columns (lyric, ring, play, other link, rating) and the arrow elsewhere.
TEST_F(PlayCenterTest, TheLyricHeadersButtonHidesThePaneAndTheLinkColumnsShowTheHand) {
  MakeWindow();
  Local("a.mp3");
  window->RefreshList();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(window->pnlLyric->isVisible());
  EXPECT_EQ(window->btnHideLyricPanel->toolTip(), "Hide Lyric Panel");
  QTest::mouseClick(window->btnHideLyricPanel, Qt::LeftButton);
  EXPECT_FALSE(window->pnlLyric->isVisible());
  EXPECT_TRUE(window->actShowLyricPanel->isVisible());
  // Hiding the pane also posts a notice.
  EXPECT_FALSE(NoticeTexts().isEmpty());

  TUltraVirtualTree &list = *window->treePlaylist;
  const TUltraNodeId row = list.GetNode(0, 0);
  // Each cell of row 0 is scrolled to and hovered; cells whose centre still lies outside the
  // viewport are skipped.
  for (int column = 0; column < TfmPlayCenter::kColumnCount; ++column) {
    list.scrollTo(list.IndexOf(row, column));
    const QRect cell = list.visualRect(list.IndexOf(row, column));
    if (!list.viewport()->rect().contains(cell.center()))
      continue;
    QTest::mouseMove(list.viewport(), cell.center());
    // Columns 3, 4, 5, 7 and 8 are the link columns named above.
    const bool link = QList<int>{3, 4, 5, 7, 8}.contains(column);
    EXPECT_EQ(list.viewport()->cursor().shape(), link ? Qt::PointingHandCursor : Qt::ArrowCursor)
        << column;
  }
}

TEST_F(PlayCenterTest, CacheProgressIsThrottledToOncePerTwoSeconds) {
  MakeWindow();
  TVynSimplePlaylistItem *entry = Local("a.mp3");
  window->RefreshList();
  window->PlayIndex(0);
  TUltraDownloadCacheItem &cache = *Queue().DownloadCaches()->CacheItem();
  entry->CacheItem = &cache;
  cache.BufferedBytes = 153600;
  cache.PreBufferSize = 307200;
  Host.Calls.clear();
  // 101 steps of 100 ms on the test clock cover 0 to 10000 ms, firing both progress signals each
  // time.
  for (int step = 0; step <= 100; ++step) { // every 100 ms for 10 s
    emit cache.BufferProgress(&cache);
    emit cache.DownloadProgress(&cache);
    clock_->Advance(100);
  }
  const QStringList status = Host.Only("status ");
  // A status text goes out at most once per 2000 ms: at 0, 2, 4, 6, 8 and 10 s, six in all.
  EXPECT_EQ(status.size(), 6); // at 0, 2, 4, 6, 8 and 10 s
  // The first text is sent at once and ends with the entry's title, "a".
  EXPECT_EQ(status.value(0), "status Download Buffering: 0.00%, a");
}

TEST_F(PlayCenterTest, QueueEventsReachTheStripAndTheCompanions) {
  MakeWindow();
  TVynSimplePlaylistItem *a = Local("a.mp3");
  a->Artist = "Lanterns";
  Local("b.mp3");
  TVynSimplePlaylistItem *online = Online("Rain", {"http://127.0.0.1:9/rain.mp3"});
  online->LinkGroups()->GetItem(0)->LinkData()->MediaType = mctVideo;
  window->RefreshList();

  window->PlayIndex(0);
  // Starting a song tells the host its name and the window title; a local song without links
  // leaves the next-link action disabled.
  EXPECT_EQ(Host.Calls, QStringList({"song a", "title"}));
  EXPECT_FALSE(window->actPlayPlayingNextLinkItem->isEnabled());

  // The kernel's own events.
  Host.Calls.clear();
  // 61000 ms shows as 01:01 and 200000 ms as 03:20.
  Kernel->Position = 61000;
  Kernel->Duration = 200000;
  Kernel->Fire(pceStreamMoved);
  EXPECT_EQ(miniPlayer->lbSongTime->text(), "01:01");
  QVariantList text{QStringLiteral("Connecting...")};
  Kernel->Fire(pceStatusText, text);
  Kernel->Fire(pcePlaying);
  // The host gets the position, the status text and the playing song's name in the order the
  // events fired.
  EXPECT_EQ(Host.Calls, QStringList({"position 01:01 | 03:20", "status Connecting...", "song a"}));
  // The mini player names the playing song again, without a time until the next move.
  EXPECT_EQ(miniPlayer->lbSongTitle->text(), "a - Lanterns");
  EXPECT_EQ(miniPlayer->lbSongTime->text(), "");

  // A protected file: a notice, then the next entry.
  Kernel->Calls.clear();
  // A protected file brings a notice and the queue moves on to the next entry, b.mp3.
  Kernel->Fire(pceDRMUsed);
  EXPECT_EQ(NoticeTexts(),
            QStringList{"The protected song file is played with another player component."});
  EXPECT_EQ(Opened(), QStringList{"b.mp3"});

  // A song ends: the strip and the mini player are cleared, the another-link action reset
  // and greyed until the next song starts.
  Host.PositionText = "0:42 | 3:30";
  Host.Calls.clear();
  // The link index is counted from zero: index 1 of 3 reads "Switch Link(2)" and "link 2 of 3".
  window->UpdateNextLinkAction(1, 3);
  EXPECT_EQ(window->actPlayPlayingNextLinkItem->text(), "Switch Link(2)");
  EXPECT_EQ(window->actPlayPlayingNextLinkItem->toolTip(),
            "Listen to the next link of the playing song (link 2 of 3)");
  miniPlayer->ShowPlayingSong();
  ASSERT_FALSE(miniPlayer->lbSongTitle->text().isEmpty());
  // PlayDone clears the strip and the host's position, empties the mini player's title and resets
  // the next-link action.
  emit Queue().PlayDone();
  EXPECT_EQ(Host.Calls, QStringList{"clear"});
  EXPECT_EQ(Host.PositionText, "");
  EXPECT_EQ(miniPlayer->lbSongTitle->text(), "");
  EXPECT_EQ(window->actPlayPlayingNextLinkItem->text(), "Switch Link");
  EXPECT_FALSE(window->actPlayPlayingNextLinkItem->isEnabled());

  // A cached song is complete: the library takes it with group 0's media kind.
  Host.Calls.clear();
  // The library gets the address of group 0 with kind 2 for the video group, and the local file
  // with kind 1 when there are no groups.
  emit Queue().PlayItemDownloadedDone(online);
  emit Queue().PlayItemDownloadedDone(a); // no groups: audio
  EXPECT_EQ(Host.Only("library"),
            QStringList({"library add http://127.0.0.1:9/rain.mp3 2",
                         "library add " + a->FileName + " 1"}));
  emit Queue().NotifySongDownloadDone(online);
  EXPECT_EQ(NoticeTexts().last(), "The song \"Rain\" has been downloaded.");
}

TEST_F(PlayCenterTest, LinkSearchStartsWithTitleAndArtist) {
  TVynSongSearchCaches search;
  // With its own timer off, the search moves only when the test drives it.
  search.SetOwnTimerForTesting(false);
  search.EnginesFolder = "Engines/";
  // The user engine exists only for the test's scope and gives the search an engine to start with.
  const ZydTest::UserEngine engine;
  MakeWindow();
  Queue().SearchCaches = &search;
  TVynSimplePlaylistItem *entry = Queue().AddOnlineSong("Harbour Lights", -1);
  entry->Artist = "Lanterns";
  Queue().BeginLinkSearch(entry);
  // The keyword is the title, a space and the artist.
  EXPECT_EQ(search.SearchItem()->Keyword, "Harbour Lights Lanterns");
  EXPECT_TRUE(search.Active());
  // The search is stopped so its results can be filled in by hand below.
  search.Stop();

  // Found: another entry is cached only, with a notice.
  TVynOnlineSongLinkDataItem *found = search.SearchItem()->LinkGroups()->AddNewItem()->LinkData();
  found->SongTitle = "Harbour Lights";
  found->AddUrl("http://127.0.0.1:9/h.mp3", QString(), 0, 100);
  // No search item gives -1; the entry's own search item gives its queue index, 0.
  EXPECT_EQ(services->TakeSearchResult(nullptr), -1);
  EXPECT_EQ(services->TakeSearchResult(search.SearchItem()), 0);
  EXPECT_EQ(entry->LinkGroups()->Count(), 1);
  EXPECT_EQ(NoticeTexts(), QStringList{"Harbour LightsSearch Cache Done, Ready to Play!"});
  // The entry is not playing, so its found link is only stored and nothing is opened.
  EXPECT_TRUE(Opened().isEmpty());
  // The hand-made link groups are cleared before the search cache object goes out of scope.
  search.SearchItem()->LinkGroups()->Clear();
}

TEST_F(PlayCenterTest, SearchDoneForThePlayingEntryPlaysIt) {
  TVynSongSearchCaches search;
  search.SetOwnTimerForTesting(false);
  search.EnginesFolder = "Engines/";
  const ZydTest::UserEngine engine;
  MakeWindow();
  Queue().SearchCaches = &search;
  // A kernel object is set so the playing entry can be opened once its link is found.
  Kernel->KernelObject = std::make_shared<ZydTest::FakePlayKernelObject>();
  TVynSimplePlaylistItem *entry = Queue().AddOnlineSong("Harbour", -1);
  window->PlayIndex(0); // no links: the search starts
  ASSERT_TRUE(Queue().Playing());
  ASSERT_EQ(entry->SearchCacheItem.Get(), search.SearchItem());
  search.Stop();
  TVynOnlineSongLinkDataItem *found = search.SearchItem()->LinkGroups()->AddNewItem()->LinkData();
  found->AddUrl("rtsp://127.0.0.1:9/h.rm", QString(), 0, 100);
  EXPECT_EQ(services->TakeSearchResult(search.SearchItem()), 0);
  // The found link is played at once, so no ready-to-play notice is posted.
  EXPECT_TRUE(Notices.isEmpty());
  EXPECT_EQ(Opened(), QStringList{"h.rm"});
  search.SearchItem()->LinkGroups()->Clear();
}

// With no engine (the shipped data) a keyword played now is not found at once: the queue
// stops and the row says so, and nothing waits.
TEST_F(PlayCenterTest, AKeywordPlayedWithNoEngineStopsAndIsNotFound) {
  MakeWindow();
  TVynSongSearchCaches *search = services->SearchModules().SearchCaches();
  search->SetOwnTimerForTesting(false);
  Queue().SearchCaches = search;
  TVynSimplePlaylistItem *entry = Queue().AddOnlineSong("Harbour", -1);
  window->RefreshList();
  window->PlayIndex(0);
  // The search fails at once with no engine, and the queue stops without the test driving
  // anything.
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !Queue().Playing(); }));
  EXPECT_EQ(entry->PlayState, TVynSimplePlaylistItem::FileMissing);
  // Column 6 is the state column, which names the missing file.
  EXPECT_EQ(window->CellText(0, 6), "File not Found!");
  EXPECT_FALSE(search->Active());
}

// An entry without a link started while a song plays searches for it: the strip and the
// mini player show no time of the song before, neither while it searches nor after the
// search failed, and the buttons then show Play. Two roads: another keyword's row
// double-clicked, and the playing song buffered again under a keyword (the same entry).
TEST_F(PlayCenterTest, NoTimeWhileAnEntrySearchesForItsLinkNorAfterItFailed) {
  enum Road { AnotherRow, BufferedAgain };
  // Each road builds its own window and queue, so the state of the first pass cannot leak into the
  // second.
  for (const Road road : {AnotherRow, BufferedAgain}) {
    SCOPED_TRACE(road == AnotherRow ? "another row" : "buffered again");
    MakeWindow();
    TVynSongSearchCaches *search = services->SearchModules().SearchCaches();
    search->SetOwnTimerForTesting(false);
    Queue().SearchCaches = search;
    TVynSimplePlaylistItem *keyword = Queue().AddOnlineSong("Harbour", -1);
    TVynSimplePlaylistItem *song = Local("a.mp3");
    window->RefreshList();
    ASSERT_TRUE(ShowAndWait(*window));
    window->PlayIndex(1);
    // A position is set on the playing song first, so clearing it can be seen afterwards.
    Kernel->Position = 61000;
    Kernel->Duration = 200000;
    Kernel->Fire(pceStreamMoved);
    ASSERT_EQ(Host.PositionText, "01:01 | 03:20");
    ASSERT_EQ(miniPlayer->lbSongTime->text(), "01:01");

    // What the strip, the mini player and the buttons show when the entry asks for its
    // link (with no engine the search fails right after).
    QStringList whileSearching;
    // The queue's own search handler is kept and wrapped, so the wrapper can note what is shown at
    // the moment the search begins and then let it run.
    const auto searchLink = Queue().OnPlaySearchCache;
    Queue().OnPlaySearchCache = [&](TVynSimplePlaylistManager *queue, TVynSimplePlaylistItem *entry) {
      whileSearching = {Host.PositionText, miniPlayer->lbSongTime->text(),
                        window->actPause->isVisible() ? "pause" : "play"};
      searchLink(queue, entry);
    };
    TUltraVirtualTree &list = *window->treePlaylist;
    TVynSimplePlaylistItem *searching = keyword;
    // Row 0 is the keyword entry; double-clicking it starts that entry while a.mp3 plays.
    if (road == AnotherRow) {
      QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                         list.visualRect(list.IndexOf(list.GetNode(0, 0))).center());
    } else {
      // Row 1 is a.mp3; re-caching it asks for a keyword, answered with "Lanterns", and the same
      // entry then searches for a link.
      list.SetFocusedNode(list.GetNode(0, 1));
      ZydTest::FakeDialogService dialogs;
      dialogs.AnswerInput("Lanterns");
      window->actReCacheSong->trigger();
      searching = song;
    }
    // While searching, no time is shown anywhere and the buttons still show Pause.
    EXPECT_EQ(whileSearching, QStringList({"", "", "pause"}));
    EXPECT_EQ(Queue().PlayingItem(), searching);

    ASSERT_TRUE(ZydTest::SpinUntil([&] { return !Queue().Playing(); }));
    EXPECT_EQ(searching->PlayState, TVynSimplePlaylistItem::FileMissing);
    EXPECT_EQ(Host.PositionText, "");
    EXPECT_EQ(miniPlayer->lbSongTime->text(), "");
    EXPECT_TRUE(window->actPlay->isVisible());
    EXPECT_FALSE(window->actPause->isVisible());
    // Window and kernel log are reset so the second road starts from nothing.
    window.reset();
    Kernel->Calls.clear();
  }
}

TEST_F(PlayCenterTest, AfterPlayRecordsThePlayAndSearchesTheLyric) {
  MakeWindow();
  TVynSimplePlaylistItem *entry = Local("a.mp3");
  entry->Title = "Harbour: Lights!";
  TVynSongItem song;
  // A library song on the entry lets the play be recorded under that song's title.
  entry->SetLibrarySong(&song);
  TVynMediaFunctionEx webSearch;
  // No lyric address ships; the user's template takes the song's title.
  webSearch.LyricSearchUrl = QStringLiteral("https://lyrics.example.org/find?keyword=%s");
  QStringList opened;
  webSearch.OnOpenUrl = [&](IVynMediaFunctionEx *, const QString &url, const QString &) {
    opened << "browser " + url;
  };
  Host.WebSearch = &webSearch;
  window->RefreshList();
  window->PlayIndex(0);
  Host.Calls.clear();
  // The video window is shown first, so an audio song's start can be seen hiding it.
  videoWindow->show();
  Kernel->Fire(pceAfterPlay);
  EXPECT_FALSE(videoWindow->isVisible());
  EXPECT_EQ(Host.Only("library"), QStringList({"library played " + song.Title}));
  EXPECT_TRUE(Host.Calls.contains("lyric viewable"));
  // This program has no web windows: the lyric pane's note names the page.
  EXPECT_EQ(window->wbLyric, nullptr);
  ASSERT_TRUE(window->lblLyricNote->isVisibleTo(window.get()));
  // The keyword in the pane's address is the cleaned title with a space as separator, compared
  // after full decoding.
  EXPECT_EQ(QUrlQuery(QUrl(window->lblLyricNote->text())).queryItemValue("keyword", QUrl::FullyDecoded),
            TfmUltraGlobalRes::CleanTitle("Harbour: Lights!", ' '));
  // The main window's own handler is back.
  EXPECT_TRUE(opened.isEmpty());
  webSearch.Title = "x";
  webSearch.SearchLyric();
  EXPECT_EQ(opened.size(), 1);
}

// Locate on Disk (the list's menu, under the functions button) on the clicked row: its file
// is shown in the file manager; a file that went is named as not there, as the library and
// the download centre name it; a song played from the web is said to have no file here.
TEST_F(PlayCenterTest, LocateOnDiskShowsTheFileOrSaysWhyNot) {
  // The recording desktop catches launch requests, so nothing is opened in a real file manager.
  ZydTest::RecordingDesktop desktop;
  MakeWindow();
  const TVynSimplePlaylistItem *here = Local("here.mp3");
  const TVynSimplePlaylistItem *gone = Local("gone.mp3");
  Online("Harbour", {"http://127.0.0.1:9/harbour.mp3"});
  // The file of row 1 is removed, so its entry names a file that is not there.
  ASSERT_TRUE(QFile::remove(gone->FileName));
  window->RefreshList();
  ASSERT_TRUE(ShowAndWait(*window));
  TUltraVirtualTree &list = *window->treePlaylist;
  const struct {
    int row;
    QString said; // empty: nothing
    QList<Platform::LaunchRequest> shown;
  } cases[] = {
      {0, {}, {{Platform::LaunchRequest::ShowItem, here->FileName, {}}}},
      {1, gone->FileName + " is not there: it was moved or deleted, or has not been made yet.", {}},
      {2, "The song \"Harbour\" is played from the web: it has no file on this computer to show.",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.row);
    desktop.recorder->Requests.clear();
    ZydTest::FakeDialogService dialogs;
    // A message is answered only where one is expected; the transcript then shows whether one
    // came.
    if (!c.said.isEmpty())
      dialogs.AnswerMessage(mrOk);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(list.IndexOf(list.GetNode(0, c.row))).center());
    // The click must have focused the row, since the menu acts on the focused row.
    ASSERT_EQ(list.FocusedNode(), list.GetNode(0, c.row));
    QTest::mouseClick(window->btnFunctions, Qt::LeftButton);
    ASSERT_TRUE(ClickMenuItem(*window->pmPlaylist, window->actLocateDisk->text()));
    EXPECT_EQ(desktop.recorder->Requests, c.shown);
    if (c.said.isEmpty()) {
      EXPECT_TRUE(dialogs.Transcript().isEmpty());
    } else {
      ASSERT_EQ(dialogs.Transcript().size(), 1);
      EXPECT_EQ(dialogs.Transcript()[0].Text, c.said);
    }
  }
}

// Ring from the list's Ring column, its menu item and the strip's item: with a ring-tone site
// the page opens and the browser's view shows; with none the notice says so and the view
// stays.
TEST_F(PlayCenterTest, RingWithoutASiteShowsTheNoticeAndTheViewStays) {
  MakeWindow();
  Local("Harbour.mp3");
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->RefreshList();
  window->PlayIndex(0);
  TVynMediaFunctionEx webSearch;
  QStringList opened;
  webSearch.OnOpenUrl = [&](IVynMediaFunctionEx *, const QString &url, const QString &) {
    opened << url;
  };
  Host.WebSearch = &webSearch;
  TUltraVirtualTree &tree = *window->treePlaylist;
  // Three ways to ask for a ring tone: the list's Ring column, number 4, the list's menu item and
  // the strip's menu item.
  const std::pair<const char *, std::function<void()>> controls[] = {
      {"the Ring column",
       [&] {
         QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                           tree.visualRect(tree.IndexOf(tree.GetNode(0, 0), 4)).center());
       }},
      {"the list's Ring item", [this] { window->actSetSongRing->trigger(); }},
      {"the strip's Ring item", [this] { window->actSetPlayingSongRing->trigger(); }},
  };
  for (bool site : {true, false}) {
    // The template's %s takes the song's title, "Harbour"; an empty address means no site.
    webSearch.RingSearchUrl = site ? "https://rings.example.org/find?k=%s" : "";
    for (const auto &[control, use] : controls) {
      ZydTest::FakeDialogService dialogs;
      // Without a site each control shows one message, answered with OK.
      if (!site)
        dialogs.AnswerMessage(mrOk);
      Host.Calls.clear();
      opened.clear();
      use();
      EXPECT_EQ(Host.Only("view"), site ? QStringList{"view browser"} : QStringList()) << control;
      EXPECT_EQ(opened, site ? QStringList{"https://rings.example.org/find?k=Harbour"}
                             : QStringList())
          << control;
      // Collects the text of each message shown for this control.
      const QStringList notices = [&] {
        QStringList texts;
        for (const auto &question : dialogs.Transcript())
          texts << question.Text;
        return texts;
      }();
      EXPECT_EQ(notices, site ? QStringList()
                              : QStringList{"No ring-tone site is set up, so no ring tone is "
                                            "looked up. The README says how to set one "
                                            "([WebSearch] RingSearchUrl in the language's "
                                            "Settings.ini)."})
          << control;
    }
  }
}

// A song's start looks its lyric up; with no lyric site the pane says so and the main window
// is not told of a lyric to see.
TEST_F(PlayCenterTest, AfterPlayWithNoLyricSiteNotesItInThePaneOnly) {
  MakeWindow();
  Local("a.mp3");
  TVynMediaFunctionEx webSearch; // the shipped data: no lyric site
  Host.WebSearch = &webSearch;
  window->RefreshList();
  window->PlayIndex(0);
  Host.Calls.clear();
  // The song's start is signalled by the kernel's after-play event.
  Kernel->Fire(pceAfterPlay);
  EXPECT_FALSE(Host.Calls.contains("lyric viewable"));
  ASSERT_TRUE(window->lblLyricNote->isVisibleTo(window.get()));
  EXPECT_EQ(window->lblLyricNote->text(),
            "No lyric site is set up, so no lyric is looked up. The README says how to set one "
            "([Lyrics] SearchUrl in the language's Settings.ini).");
}

TEST_F(PlayCenterTest, VideoWindowShowsForVideoFormatsOnly) {
  // The real media formats module is loaded, so video is judged by its format table.
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ASSERT_TRUE(VynMediaFormats);
  struct Case {
    const char *file;
    ZydTest::MediaKind kind;
    bool video;
  } cases[] = {{"clip.avi", ZydTest::MediaKind::Avi, true}, {"clip.mpg", ZydTest::MediaKind::Mpg, true},
               {"clip.wmv", ZydTest::MediaKind::Wmv, true}, {"song.mp3", ZydTest::MediaKind::Mp3, false},
               {"song.wav", ZydTest::MediaKind::Wav, false},
               // No row in the format table: counted as audio.
               {"clip.mkv", ZydTest::MediaKind::Mkv, false}};
  MakeWindow();
  for (const Case &c : cases) {
    ASSERT_TRUE(ZydTest::MakeMediaFile(Songs.File(c.file), c.kind)) << c.file;
    TVynSimplePlaylistItem *entry = Queue().Items()->AddNewItem();
    entry->FileName = Songs.File(c.file);
    entry->Title = c.file;
  }
  window->RefreshList();
  for (int i = 0; i < int(std::size(cases)); ++i) {
    window->PlayIndex(i);
    // The window is set to the opposite of the expected state, so the check sees the after-play
    // event change it.
    videoWindow->setVisible(!cases[i].video);
    Kernel->Fire(pceAfterPlay);
    EXPECT_EQ(videoWindow->isVisible(), cases[i].video) << cases[i].file;
  }
}

TEST_F(PlayCenterTest, SortingReordersTheQueueAndKeepsThePlayingEntry) {
  MakeWindow();
  for (const char *name : {"c.mp3", "a.mp3", "b.mp3"})
    Local(name);
  TVynSongItem rated;
  rated.Rate = 10;
  // Row 2 is "b"; it gets a library song rated 10, the other two have none.
  Queue().Items()->GetItem(2)->SetLibrarySong(&rated); // "b"
  window->RefreshList();
  window->PlayIndex(0); // "c"
  auto titles = [this] {
    QStringList list;
    for (int i = 0; i < Queue().Items()->Count(); ++i)
      list << Queue().Items()->GetItem(i)->Title + "/" + window->CellText(i, TfmPlayCenter::colTitle);
    return list;
  };
  window->SortByColumn(TfmPlayCenter::colTitle);
  const QStringList first = titles();
  // One sort may run either way, so both orders are taken; each row's cell text must match its
  // entry's title.
  EXPECT_TRUE(first == QStringList({"a/a", "b/b", "c/c"}) || first == QStringList({"c/c", "b/b", "a/a"}))
      << first.join(" ").toStdString();
  EXPECT_EQ(Queue().PlayingItem()->Title, "c");
  EXPECT_TRUE(Queue().Playing());
  // The saved playing index follows "c" to its new row.
  EXPECT_EQ(TUltraIniFile(SettingsFile()).ReadInteger("Playlist", "PlayingIndex", -5), Queue().PlayingIndex());
  window->SortByColumn(TfmPlayCenter::colTitle); // the other direction
  // Sorting the same column again reverses the order.
  EXPECT_NE(titles(), first);
  // By rate: "b" (10) apart from the two without a library song (6).
  window->SortByColumn(TfmPlayCenter::colRating);
  const QStringList byRate = titles();
  EXPECT_TRUE(byRate.first() == "b/b" || byRate.last() == "b/b") << byRate.join(" ").toStdString();
  EXPECT_EQ(Queue().PlayingItem()->Title, "c");
}

} // namespace
