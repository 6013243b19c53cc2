// The search result list: cells, pictures, hints, cursor, colours, the empty-list text and
// the sort order of every column, on a real tree.

#include "shell/SearchCenterTestSupport.h"

#include "support/Watchdog.h"

#include <QHeaderView>
#include <QTest>

using namespace std::chrono_literals;

namespace {

using ZydTest::SearchCenterTest;
using C = TfmSearchCenter;

// Tests of the search result list on a real tree. Each cell's text, picture, hint, cursor and
// colour is checked, along with the text an empty list shows and the ordering each column gives in
// both directions. The sorting cases go through CompareRecords on records built by Record that no
// list owns. The other cases add rows through Accept from the support fixture and address them
// with Node(i). Titles reads the rows back in the order the tree shows them. The site test builds
// its centre only after the search engines and the delayed server reply are set up.
const qint64 MiB = 1048576;
constexpr auto Asc = TUltraSortDirection::sdAscending;
constexpr auto Desc = TUltraSortDirection::sdDescending;

// Before each test, SetUp runs the base fixture and then MakeCentre, so every test starts with a
// centre, its window and its tree.
class SearchResultList : public SearchCenterTest {
protected:
  void SetUp() override {
    SearchCenterTest::SetUp();
    MakeCentre();
  }
  // A record of its own, not in any list.
  static std::unique_ptr<TVynOnlineSongLinkDataItem> Record(
      const QString &title, TVynLinkConnectState state = lcsSuccess, int links = 1,
      qint64 size = 0, qint32 connectMs = 0, float speed = 0) {
    // With the defaults the record is reachable, has one link and has no size, connect time or
    // download speed; each test changes only the field it checks.
    auto record = std::make_unique<TVynOnlineSongLinkDataItem>();
    record->SongTitle = title;
    record->ItemFromType = osiftWeb;
    // One URL is added per link, built from the title and the loop index so no two repeat; with
    // links at zero the record has no URL.
    for (int i = 0; i < links; ++i)
      record->AddUrl(QStringLiteral("http://music.test/%1/%2.mp3").arg(title).arg(i), QString(),
                     0, i + 1);
    record->ConnectState = state;
    record->SongFileSize = size;
    record->ConnectSpeed = connectMs;
    record->DownloadSpeed = speed;
    return record;
  }
  // Maps any compare result onto -1, 0 or 1, so the cases check only its sign; for example
  // Sign(-7) gives -1 and Sign(42) gives 1.
  static int Sign(int value) { return (value > 0) - (value < 0); }
  QStringList Titles() const {
    QStringList titles;
    // A null row is written as "-" so that a gap still shows up in a failed comparison of the
    // title lists.
    for (const TVynOnlineSongLinkDataItem *record : Rows())
      titles << (record ? record->SongTitle : "-");
    return titles;
  }
};

// A case whose two signs match keeps the same order in both directions. The sign stays the same
// for a record with no value (failed, no size, no time, no speed) and for a case-insensitive title
// order; apple before Banana is -1 both ways. The "Big" size is 3 * 1024 * MiB = 3221225472, which
// only fits because MiB is a qint64.
TEST_F(SearchResultList, ComparesEachColumnInBothDirections) {
  const auto valid2 = Record("Two", lcsSuccess, 2);
  const auto valid2b = Record("TwoB", lcsSuccess, 2);
  const auto valid3 = Record("Three", lcsSuccess, 3);
  const auto failed = Record("Failed", lcsFailed, 4);
  const auto connecting = Record("Connecting", lcsConnecting, 1);
  const auto big = Record("Big", lcsSuccess, 1, 3 * 1024 * MiB);
  const auto tiny = Record("Tiny", lcsSuccess, 1, 1024);
  const auto fast = Record("Fast", lcsSuccess, 1, 0, 50);
  const auto slow = Record("Slow", lcsSuccess, 1, 0, 200);
  const auto untimed = Record("Untimed", lcsSuccess, 1, 0, 0);
  const auto oneMB = Record("OneMB", lcsSuccess, 1, 0, 0, 1048576.0f);
  const auto thirtyMB = Record("ThirtyMB", lcsSuccess, 1, 0, 0, 30.0f * 1048576.0f);
  const auto noSpeed = Record("NoSpeed", lcsSuccess, 1);
  const auto apple = Record("apple");
  const auto banana = Record("Banana");
  const auto untitled = Record("");
  // Each case is one pair of records compared on one column, with the sign expected for each
  // direction.
  struct Case {
    const char *name;
    const TVynOnlineSongLinkDataItem *a, *b;
    int column;
    int ascending, descending; // the sign of compare(a, b)
  } cases[] = {
      // Ascending puts A first when negative, descending when positive.
      {"same source count", valid2.get(), valid2b.get(), C::colResCount, 0, 0},
      {"more sources first", valid3.get(), valid2.get(), C::colResCount, -1, 1},
      {"no valid link: first ascending, last descending", failed.get(), valid2.get(),
       C::colResCount, -1, -1},
      {"two without a value", failed.get(), connecting.get(), C::colResCount, 0, 0},
      {"3 GiB before 1 KiB", big.get(), tiny.get(), C::colFileSize, -1, 1},
      {"1 KiB after 3 GiB", tiny.get(), big.get(), C::colFileSize, 1, -1},
      {"no size: first ascending, last descending", untimed.get(), tiny.get(), C::colFileSize, -1,
       -1},
      {"fastest connect first", fast.get(), slow.get(), C::colConnectSpeed, -1, 1},
      {"no time: last ascending, first descending", untimed.get(), fast.get(), C::colConnectSpeed,
       1, 1},
      {"30 MB/s before 1 MB/s", thirtyMB.get(), oneMB.get(), C::colDownloadSpeed, -1, 1},
      {"1 MB/s after 30 MB/s", oneMB.get(), thirtyMB.get(), C::colDownloadSpeed, 1, -1},
      {"no speed: first ascending, last descending", noSpeed.get(), thirtyMB.get(),
       C::colDownloadSpeed, -1, -1},
      {"texts without case", apple.get(), banana.get(), C::colTitle, -1, -1},
      {"a valid record first", apple.get(), failed.get(), C::colTitle, -1, 1},
      {"two invalid records", failed.get(), connecting.get(), C::colTitle, 0, 0},
      {"an empty text last", untitled.get(), apple.get(), C::colTitle, 1, -1},
      {"no record", nullptr, apple.get(), C::colTitle, 0, 0},
  };
  for (const Case &c : cases) {
    // The trace names the case, so a failed check shows which pair and column broke.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(centre->CompareRecords(c.a, c.b, c.column, Asc)), c.ascending);
    EXPECT_EQ(Sign(centre->CompareRecords(c.a, c.b, c.column, Desc)), c.descending);
  }
}

// The list starts sorted descending on the connect column, so the first click makes it ascending
// and the second makes it descending again. The untimed row goes from last to first, while the
// timed rows keep the order Fast, Middle, Slow.
TEST_F(SearchResultList, AHeaderClickTogglesTheDirectionAndSortsTheRows) {
  ASSERT_TRUE(ShowAndWait(*window));
  Accept("Slow", "http://music.test/slow.mp3", 2 * MiB, 300);
  Accept("Untimed", "http://music.test/untimed.mp3", 3 * MiB, 0);
  Accept("Fast", "http://music.test/fast.mp3", 4 * MiB, 20);
  Accept("Middle", "http://music.test/middle.mp3", 5 * MiB, 100);
  // The connect column is made visible so its header section has a place to click.
  tree->setColumnHidden(C::colConnectSpeed, false);
  tree->SetSortColumn(C::colConnectSpeed);
  tree->SetSortDirection(Desc);
  QHeaderView *header = tree->header();
  // The click point is 5 px into the connect section and 5 px down from the top of the header.
  const QPoint section(header->sectionViewportPosition(C::colConnectSpeed) + 5, 5);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
  EXPECT_EQ(tree->SortDirection(), Asc);
  EXPECT_EQ(Titles(), (QStringList{"Fast", "Middle", "Slow", "Untimed"}));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, section);
  EXPECT_EQ(tree->SortDirection(), Desc);
  EXPECT_EQ(Titles(), (QStringList{"Untimed", "Fast", "Middle", "Slow"}));
  // Every later result is sorted in at once.
  Accept("Fastest", "http://music.test/fastest.mp3", 6 * MiB, 10);
  EXPECT_EQ(Titles(), (QStringList{"Untimed", "Fastest", "Fast", "Middle", "Slow"}));
}

// Worked values for the web row: 3 * MiB shows as "3.00M", 120 shows as "0.12s", and 1536 bytes
// per second is 1536 / 1024 = 1.50KB/s. The source count is 2 because a second URL is added to the
// accepted one. The P2P row shows 3 and leaves the time, speed, size and sources cells empty.
TEST_F(SearchResultList, CellsShowEachColumnOfTheRecord) {
  TVynOnlineSongLinkDataItem *web = Accept("Harbour", "http://music.test/harbour.wma", 3 * MiB, 120);
  web->SongUrls()->GetItem(0)->ConnectSpeed = 120;
  web->AddUrl("http://mirror.test/harbour.wma", QString(), 0, 150);
  web->DownloadSpeed = 1536;
  web->SearchSources = "Example, Other";
  // The P2P record has its URLs cleared and gets two child records instead, so none of its cells
  // come from a web link.
  TVynOnlineSongLinkDataItem *p2p = Accept("Moon", "", 0, 0);
  p2p->SongUrls()->Clear();
  p2p->ItemFromType = osiftP2P;
  p2p->MediaType = mctVideo;
  p2p->AddP2PChildRecord();
  p2p->AddP2PChildRecord();
  p2p->DownloadSpeed = 2048; // shown for web results only
  const QStringList webCells{"Harbour", "Harbour Artist", "Harbour Album", "Audio", "", "", "", "",
                             "", "2", "0.12s", "1.50KB/s", "3.00M", "Example, Other"};
  const QStringList p2pCells{"Moon", "Moon Artist", "Moon Album", "Video", "", "", "", "",
                             "", "3", "", "", "", ""};
  for (int column = 0; column < C::kColumnCount; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(centre->CellText(Node(0), column), webCells[column]);
    EXPECT_EQ(centre->CellText(Node(1), column), p2pCells[column]);
  }
  // A fast link's speed takes the next unit from 1,000 on, so its number stays short; the
  // form is the one every window shows (TUltraText::SpeedText).
  const struct {
    double BytesPerSecond;
    const char *Shown;
  } speeds[] = {{999.99 * 1024, "999.99KB/s"},
                {1000.0 * 1024, "0.98MB/s"},
                {1078125.0 * 1024, "1.03GB/s"}};
  for (const auto &speed : speeds) {
    web->DownloadSpeed = speed.BytesPerSecond;
    EXPECT_EQ(centre->CellText(Node(0), C::colDownloadSpeed), speed.Shown);
  }
}

// The download picture follows the link state, and the format picture follows the URL's extension
// with any query string left out, so "c.ogg?x=1" still gives 3. An unknown extension and no
// extension both give 0. Lyric, ring and try-play always show their own icons, and the title
// column shows none (-1).
TEST_F(SearchResultList, ImagesFollowTheLinkStateAndTheFormat) {
  ASSERT_EQ(centre->Images().size(), 13);
  struct Case {
    const char *url;
    TVynLinkConnectState state;
    int download, format;
  } cases[] = {{"http://m.test/a.mp3", lcsConnecting, C::imConnecting, 0},
               {"http://m.test/b.wma", lcsSuccess, 6, 1},
               {"http://m.test/c.ogg?x=1", lcsDownloaded, 8, 3},
               {"http://m.test/d.rm", lcsTryPlaying, 9, 2},
               {"http://m.test/e.xyz", lcsSuccess, 6, 0}, // unknown to the formats module
               {"http://m.test/noext", lcsSuccess, 6, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    Accept(c.url, c.url, 2 * MiB, 10, c.state);
    // The row just accepted is read back as the last root node.
    const TUltraNodeId node = Node(tree->RootNodeCount() - 1);
    EXPECT_EQ(centre->CellImage(node, C::colDownload), c.download);
    EXPECT_EQ(centre->CellImage(node, C::colSongType), c.format);
    EXPECT_EQ(centre->CellImage(node, C::colLyric), C::imSearchLyric);
    EXPECT_EQ(centre->CellImage(node, C::colRing), C::imSongRing);
    EXPECT_EQ(centre->CellImage(node, C::colTryPlay), C::imTryPlay);
    EXPECT_EQ(centre->CellImage(node, C::colTitle), -1);
  }
}

// The state is changed on the record itself after the cells have been read once. The next reads
// take the download icon away, blank the time and size cells, leave SongFileSize at 0 and paint
// the row in grey.
TEST_F(SearchResultList, AFailedRecordShowsNoDownloadIconAndLosesItsTimeAndSize) {
  TVynOnlineSongLinkDataItem *record = Accept("Broken", "http://m.test/broken.mp3", 2 * MiB, 80);
  EXPECT_EQ(centre->CellText(Node(0), C::colConnectSpeed), "0.08s");
  EXPECT_EQ(centre->CellText(Node(0), C::colFileSize), "2.00M");
  record->ConnectState = lcsFailed;
  EXPECT_EQ(centre->CellImage(Node(0), C::colDownload), -1);
  EXPECT_EQ(centre->CellText(Node(0), C::colConnectSpeed), "");
  EXPECT_EQ(centre->CellText(Node(0), C::colFileSize), "");
  EXPECT_EQ(record->SongFileSize, 0);
  EXPECT_EQ(centre->CellColor(Node(0)), QColor(128, 128, 128));
}

// The download hint names the artist and the title apart, while the other hints join them. A
// downloaded song keeps a working try-play hint and hand cursor but loses them for download. A
// connecting or failed song replaces both hints and shows the arrow. The row is black only while
// IsLinkValid holds.
TEST_F(SearchResultList, HintsAndCursorFollowTheColumnAndTheLink) {
  const char *downloadHint = "Click here Download \"Sea Artist\" sing the song: \"Sea\"!";
  const char *tryHint = "Click here Try to Play \"Sea Artist Sea\"";
  const char *lyricHint = "Click here Search \"Sea Artist Sea\" Lyric";
  const char *ringHint = "Click here Search \"Sea Artist Sea\" Ring";
  const char *connecting = "The song is connecting...";
  const char *failed = "The song is cannot downloaded, connect failed!";
  const char *downloaded = "The song is downloading or downloaded.";
  const Qt::CursorShape hand = Qt::PointingHandCursor, arrow = Qt::ArrowCursor;
  struct Case {
    TVynLinkConnectState state;
    const char *download, *tryPlay;
    Qt::CursorShape downloadCursor, tryCursor;
  } cases[] = {{lcsSuccess, downloadHint, tryHint, hand, hand},
               {lcsTryPlaying, downloadHint, tryHint, hand, hand},
               {lcsDownloaded, downloaded, tryHint, arrow, hand},
               {lcsConnecting, connecting, connecting, arrow, arrow},
               {lcsFailed, failed, failed, arrow, arrow}};
  TVynOnlineSongLinkDataItem *record = Accept("Sea", "http://m.test/sea.mp3", 2 * MiB, 80);
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.state));
    record->ConnectState = c.state;
    EXPECT_EQ(centre->CellHint(Node(0), C::colDownload), c.download);
    EXPECT_EQ(centre->CellHint(Node(0), C::colTryPlay), c.tryPlay);
    EXPECT_EQ(centre->CellHint(Node(0), C::colLyric), lyricHint);
    EXPECT_EQ(centre->CellHint(Node(0), C::colRing), ringHint);
    EXPECT_EQ(centre->CellHint(Node(0), C::colTitle), "");
    EXPECT_EQ(centre->CellCursor(Node(0), C::colDownload), c.downloadCursor);
    EXPECT_EQ(centre->CellCursor(Node(0), C::colTryPlay), c.tryCursor);
    EXPECT_EQ(centre->CellCursor(Node(0), C::colLyric), hand);
    EXPECT_EQ(centre->CellCursor(Node(0), C::colRing), hand);
    EXPECT_EQ(centre->CellCursor(Node(0), C::colTitle), arrow);
    EXPECT_EQ(centre->CellColor(Node(0)),
              record->IsLinkValid() ? QColor(Qt::black) : QColor(128, 128, 128));
  }
}

// A real pointer move over the shown tree changes the viewport's cursor: a hand over the lyric
// icon and an arrow over the title.
TEST_F(SearchResultList, TheMouseShowsTheHandOverAClickableIcon) {
  ASSERT_TRUE(ShowAndWait(*window));
  Accept("Sea", "http://m.test/sea.mp3", 2 * MiB, 80);
  const QRect lyric = tree->visualRect(tree->IndexOf(Node(0), C::colLyric));
  const QRect title = tree->visualRect(tree->IndexOf(Node(0), C::colTitle));
  QTest::mouseMove(tree->viewport(), lyric.center());
  EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(tree->viewport(), title.center());
  EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::ArrowCursor);
}

// This fixture does not build a centre in SetUp, so a test can set up engines and server replies
// first; the watchdog ends the test after 120 seconds.
class SearchResultListSite : public SearchCenterTest {
protected:
  ZydTest::Watchdog watchdog_{120s};
};

TEST_F(SearchResultListSite, AnEmptyListShowsTheReadyTextThenTheSearchingTextThenTheStoppedText) {
  SiteEngines();
  // The result page comes late, so the search runs while the list is painted.
  Site().Server().Handle("/search", [](const ZydTest::HttpLogEntry &) {
    return ZydTest::HttpReply{200, {}, "<html></html>", 3000};
  });
  MakeCentre();
  ASSERT_TRUE(ShowAndWait(*window));
  // Grabbing the viewport forces a paint, so the empty text is read as the list shows it.
  tree->viewport()->grab();
  EXPECT_EQ(tree->EmptyText(), centre->Text("ReadySearchTip"));
  // The first words of the English text are checked as well, so a resource lookup that returned
  // some other text would fail here too.
  EXPECT_EQ(tree->EmptyText().left(22), "No search yet. Type a ");
  centre->StartSearch("waiting");
  tree->viewport()->grab();
  EXPECT_EQ(tree->EmptyText(), "Searching for songs... The songs found can be downloaded in a moment.");
  // Stopped before a song was found: the list says so rather than that no search ran.
  centre->actStopSearchExecute();
  tree->viewport()->grab();
  EXPECT_EQ(tree->EmptyText(), centre->Text("SearchStoppedTip"));
}

} // namespace
