// The engine searcher: the query URL, the title split, and searches of the local test site.

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Text/UltraXMLUtils.h"
#include "online/ScanRecorder.h"
#include "online/TestSearchSite.h"
#include "online/search/VynOnlineSongSearcher.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZydTest::TestSearchSite;

namespace {

struct QueryCase {
  const char *Name;
  QString Template;
  quint8 SongType;
  QString Keyword;
  TVynSongSearchUrlEncodeType Encode;
  QString Expected;
};

const QueryCase kQueryCases[] = {
    {"BothMarkersInAnyCaseTakeTheWmaTag",
     "http://h/s?w=@@@word@@@&t=@@@MimeType@@@&again=@@@WORD@@@", 2, "x y", uetNone,
     "http://h/s?w=x+y&t=WMA&again=x+y"},
    {"RmAndSwfTags", "http://h/s?t=@@@MIMETYPE@@@", 3, "k", uetNone, "http://h/s?t=RM"},
    {"ReservedCharactersUtf8", "http://h/s?q=@@@WORD@@@", 0, "a&b+#1?%=", uetUTF8,
     "http://h/s?q=a%26b%2B%231%3F%25%3D"},
    {"ReservedCharactersGbk", "http://h/s?q=@@@WORD@@@", 0, "a&b+#1?%=", uetNone,
     "http://h/s?q=a%26b%2B%231%3F%25%3D"},
    {"BlanksBecomePlusAfterThePlusIsEscaped", "http://h/s?q=@@@WORD@@@", 0, "C++ 1+1=2",
     uetUTF8, "http://h/s?q=C%2B%2B+1%2B1%3D2"},
    {"CjkUtf8", "http://h/s?q=@@@WORD@@@", 0, "中文", uetUTF8, "http://h/s?q=%E4%B8%AD%E6%96%87"},
    {"CjkGbk", "http://h/s?q=@@@WORD@@@", 0, "中文", uetNone, "http://h/s?q=%D6%D0%CE%C4"},
    {"TemplateTextKeptItsNonAsciiEncoded", "http://h/搜?q=@@@WORD@@@&x=%41", 0, "k", uetUTF8,
     "http://h/%E6%90%9C?q=k&x=%41"},
    {"KeywordHoldingAMarkerIsNotReplacedAgain", "http://h/s?q=@@@WORD@@@&t=@@@MIMETYPE@@@", 1,
     "@@@MIMETYPE@@@", uetNone, "http://h/s?q=%40%40%40MIMETYPE%40%40%40&t=MP3"},
};

class BuildQueryUrl : public ::testing::TestWithParam<QueryCase> {};

TEST_P(BuildQueryUrl, PlacesTheEncodedKeyword) {
  const QueryCase &c = GetParam();
  TVynOnlineSongSearcher searcher;
  searcher.MimeTypeTags = {"MP3", "RM", "WMA", "SWF"};
  searcher.FormatSearchSongUrl = c.Template;
  searcher.FormatSearchSongTypeUrl = c.Template;
  searcher.SongType = c.SongType;
  searcher.UrlEncodeType = c.Encode;
  searcher.FormatSearchSongUrl = c.Template;
  // The keyword is only taken by Search; an engine without a result rule set fails at once.
  searcher.Search(c.Keyword);
  EXPECT_EQ(searcher.BuildQueryUrl(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildQueryUrl, ::testing::ValuesIn(kQueryCases),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(VynOnlineSongSearcher, SplitTitle) {
  const struct {
    QString Song, Artist, Album;
    QString WantSong, WantArtist, WantAlbum;
  } cases[] = {
      {" Artist - Song - Album ", "", "", "Song", "Artist", "Album"},
      {"Artist - Song", "", "", "Artist - Song", "Artist", ""},
      {"Song", "", "", "Song", "", ""},
      {"A, B, C", "", "", "B", "A", "C"},
      {"A - B - C", "Given", "", "A - B - C", "Given", ""},
      {" - Song - Album", "", "", "Song", "", "Album"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Song.toStdString());
    TVynOnlineSongSearcher searcher;
    TVynOnlineSongLinkDataItem record;
    record.SongTitle = c.Song;
    record.ArtistTitle = c.Artist;
    record.AlbumTitle = c.Album;
    searcher.SplitTitle(record);
    EXPECT_EQ(record.SongTitle, c.WantSong);
    EXPECT_EQ(record.ArtistTitle, c.WantArtist);
    EXPECT_EQ(record.AlbumTitle, c.WantAlbum);
  }
}

// A searcher set up from the site's engine file, recording what it reports.
class SiteSearch {
public:
  explicit SiteSearch(TestSearchSite &site) {
    TUltraRegIniFile ini;
    ini.SetPath(site.EngineFile(dir_.Path()));
    searcher.FormatSearchSongUrl = ini.ReadString("General", "FormatSearchSongUrl", {});
    searcher.SearchRootUrl = ini.ReadString("General", "SearchRootUrl", {});
    searcher.NextPageTitle = ini.ReadString("General", "NextPageTitle", {});
    searcher.ResultScanner()->LoadScanRules(&ini, "SongScanFields");
    searcher.BlockScanner()->LoadScanRules(&ini, "PageBlockScanFields");
    searcher.OnGetData = [this](TVynOnlineSongSearcher *, TVynOnlineSongLinkDataItem *r) {
      Log << QStringList{r->SongUrls()->GetItem(0)->Url, r->SongTitle, r->ArtistTitle,
                         r->AlbumTitle}
                 .join(u'|');
      EXPECT_EQ(r->KeyVerifyId, stamp_);
      EXPECT_EQ(r->ItemFromType, osiftWeb);
    };
    searcher.OnGetComplete = [this](TVynOnlineSongSearcher *) { Log << "complete"; };
    searcher.OnGetError = [this](TVynOnlineSongSearcher *, const QString &text) {
      Log << "error:" + text;
    };
    searcher.SetVerifyId(stamp_);
  }

  // Searches and waits for the end, then lets anything that should not come arrive.
  void Run(const QString &keyword) {
    searcher.Search(keyword);
    ZydTest::SpinUntil([this] { return Ended(); }, 10000);
    ZydTest::ScanRecorder::Settle(200);
  }
  bool Ended() const {
    return !Log.isEmpty() && (Log.back() == "complete" || Log.back().startsWith("error:"));
  }

  static QString Row(int page, int row, const QString &artist = {}) {
    QStringList cells = ZydTest::SiteRow(page, row);
    for (QString &cell : cells)
      cell = TUltraXMLUtils::DecodeEntities(cell); // as the scanner cleans its fields
    if (cells[2].isEmpty())
      cells[2] = artist;
    return cells.join(u'|');
  }

  TVynOnlineSongSearcher searcher;
  QStringList Log;

private:
  ZydTest::TempDir dir_;
  QDateTime stamp_ = QDateTime::fromString("2026-01-02T03:04:05", Qt::ISODate);
};

// What the site was asked, in order.
QStringList AskedTargets(TestSearchSite &site) {
  QStringList asked;
  for (const auto &entry : site.Server().Log())
    asked << QString::fromUtf8(entry.Target);
  return asked;
}

TEST(VynOnlineSongSearcher, WalksEveryResultPageOnce) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  SiteSearch search(site);
  search.Run("3pages");
  QStringList expected;
  for (int page = 1; page <= 3; ++page)
    expected << SiteSearch::Row(page, 1) << SiteSearch::Row(page, 2, ZydTest::SiteRow(page, 1)[2]);
  expected << "complete";
  EXPECT_EQ(search.Log, expected);
  EXPECT_EQ(search.searcher.PageCount(), 3);
  // The last page's links: relative ones under the root, none named "Next".
  EXPECT_EQ(search.searcher.PageUrls(), QStringList({site.Root() + "search?q=3pages&page=1",
                                                     site.Root() + "search?q=3pages&page=2",
                                                     site.Root() + "search?q=3pages&page=3"}));
  EXPECT_EQ(search.searcher.PageTitles(), QStringList({"1", "2", "3"}));
  EXPECT_EQ(AskedTargets(site), QStringList({"/search?q=3pages", "/search?q=3pages&page=2",
                                             "/search?q=3pages&page=3"}));
}

TEST(VynOnlineSongSearcher, PagesThatNameNoNextPageCompleteOnce) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  for (const char *keyword : {"noblock", "emptyblock", "emptynext"}) {
    SCOPED_TRACE(keyword);
    SiteSearch search(site);
    search.searcher.SearchRootUrl.clear(); // an empty next-page target stays empty
    search.Run(keyword);
    EXPECT_EQ(search.Log,
              QStringList({SiteSearch::Row(1, 1), SiteSearch::Row(1, 2, "Artist 1"), "complete"}));
  }
}

// Characters that mean something in a URL reach the site as the keyword's own text, on
// every result page: the site reads "+" as a blank, so the keyword's own "+" goes as "%2B".
TEST(VynOnlineSongSearcher, KeywordReachesTheSiteWhole) {
  ZydTest::Watchdog watchdog(30s);
  const QString pages = "/search?q=3C%2B%2B%201%2B1%3D2%25&page=";
  const struct {
    QString keyword;
    qsizetype rows;
    QStringList asked;
  } cases[] = {
      {"a&b=#1?%中", 2, {"/search?q=a%26b%3D%231%3F%25%E4%B8%AD"}},
      {"3C++ 1+1=2%", 3 * 2, {"/search?q=3C%2B%2B+1%2B1%3D2%25", pages + "2", pages + "3"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keyword.toStdString());
    TestSearchSite site;
    SiteSearch search(site);
    search.searcher.UrlEncodeType = uetUTF8;
    search.Run(c.keyword);
    EXPECT_EQ(search.Log.size(), c.rows + 1);
    EXPECT_EQ(AskedTargets(site), c.asked);
  }
}

// A site whose "Next" leads back goes on until it is stopped, and the search still ends once.
TEST(VynOnlineSongSearcher, NextPageCycleEndsWithStop) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  SiteSearch search(site);
  search.searcher.Search("cycle");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return site.Server().Log().size() >= 3; }, 10000));
  search.searcher.Stop();
  const qsizetype asked = site.Server().Log().size();
  ZydTest::ScanRecorder::Settle(300);
  EXPECT_FALSE(search.searcher.Searching());
  EXPECT_LE(site.Server().Log().size(), asked + 1); // at most the fetch already under way
  // One end: the stop of a fetch under way, or the completion of the step in flight.
  const QStringList ends = search.Log.filter(QRegularExpression("^(complete|error:)"));
  ASSERT_EQ(ends.size(), 1);
  EXPECT_TRUE(ends[0] == "complete" || ends[0] == "error:Scan Stoped!") << ends[0].toStdString();
}

TEST(VynOnlineSongSearcher, DataOfAnotherSearchProduceNothing) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  SiteSearch search(site);
  search.searcher.ResultScanner()->SetVerifyId(QDateTime::currentDateTime());
  search.Run("2pages");
  EXPECT_EQ(search.Log, QStringList({"complete"}));
}

TEST(VynOnlineSongSearcher, StopDuringAPageReportsTheStop) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  SiteSearch search(site);
  search.searcher.FormatSearchSongUrl = site.Root() + "stall?q=@@@WORD@@@";
  search.searcher.Search("k");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !site.Server().Log().isEmpty(); }));
  search.searcher.Stop();
  ZydTest::ScanRecorder::Settle(300);
  EXPECT_EQ(search.Log, QStringList({"error:Scan Stoped!"}));
  EXPECT_FALSE(search.searcher.Searching());
}

// A NUL in a result row drops that row; the rows after it on the page still come.
TEST(VynOnlineSongSearcher, ARowHoldingANulIsDroppedAndTheNextRowsCome) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  site.Server().Handle("/nul", [](const ZydTest::HttpLogEntry &) {
    QByteArray html = "<html><body><table>";
    const QByteArray titles[] = {"Song 1", QByteArray("Song\0 2", 7), "Song 3"};
    for (int row = 1; row <= 3; ++row)
      html += "<tr class=row><td class=l>song/" + QByteArray::number(row) +
              ".html</td><td class=t>" + titles[row - 1] +
              "</td><td class=a>Artist</td><td class=b>Album</td></tr>";
    return ZydTest::HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}},
                              html + "</table></body></html>"};
  });
  SiteSearch search(site);
  search.searcher.FormatSearchSongUrl = site.Root() + "nul?q=@@@WORD@@@";
  search.Run("k");
  EXPECT_EQ(search.Log, QStringList({"song/1.html|Song 1|Artist|Album",
                                     "song/3.html|Song 3|Artist|Album", "complete"}));
}

// A result page in GBK, asked with the keyword's GBK bytes: its titles arrive decoded.
TEST(VynOnlineSongSearcher, GbkResultPage) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  SiteSearch search(site);
  search.searcher.FormatSearchSongUrl = site.Root() + "gbk?q=@@@WORD@@@";
  search.Run("中文");
  EXPECT_EQ(search.Log, QStringList({"song/1.html|中文 的歌 1|歌手|专辑",
                                     "song/2.html|中文 的歌 2|歌手|专辑", "complete"}));
  EXPECT_EQ(AskedTargets(site), QStringList({"/gbk?q=%D6%D0%CE%C4"}));
}

// A result page that cannot be got ends the search once with the scanner's failure; one
// that comes after the time-out gives nothing when it comes.
TEST(VynOnlineSongSearcher, PagesThatCannotBeGotFailOnce) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  for (const char *page : {"empty?q=@@@WORD@@@", "slow?ms=1000&q=@@@WORD@@@"}) {
    SCOPED_TRACE(page);
    SiteSearch search(site);
    search.searcher.ResultScanner()->VisitHtmlOutTimer()->setInterval(300);
    search.searcher.FormatSearchSongUrl = site.Root() + page;
    search.Run("1song");
    ZydTest::ScanRecorder::Settle(1200);
    EXPECT_EQ(search.Log, QStringList({"error:Cannot get html content of url!"}));
  }
}

// A new search started while the end of the one before is still queued (its page scanned,
// its completion and page block not yet handled): what was queued belongs to the search
// before and neither ends the new one nor turns its pages.
TEST(VynOnlineSongSearcher, NewSearchWithoutStopIsNotEndedByTheOneBefore) {
  ZydTest::Watchdog watchdog(30s);
  for (const char *first : {"noblock", "2pages"}) {
    SCOPED_TRACE(first);
    TestSearchSite site;
    SiteSearch search(site);
    Platform::MessageTarget restart(
        [&](Platform::Message &) { search.searcher.Search(QStringLiteral("2next")); });
    const auto record = search.searcher.OnGetData;
    search.searcher.OnGetData = [&](TVynOnlineSongSearcher *s, TVynOnlineSongLinkDataItem *r) {
      record(s, r);
      if (search.Log.size() == 1) // queued ahead of the page's own posts
        Platform::PostMessage(restart.Id(), 1);
    };
    search.searcher.Search(QString::fromLatin1(first));
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return search.Log.endsWith("complete"); }, 10000));
    ZydTest::ScanRecorder::Settle(300);
    EXPECT_EQ(search.Log, QStringList({SiteSearch::Row(1, 1), SiteSearch::Row(1, 2, "Artist 1"),
                                       "error:Scan Stoped!", SiteSearch::Row(1, 1),
                                       SiteSearch::Row(1, 2, "Artist 1"), SiteSearch::Row(2, 1),
                                       SiteSearch::Row(2, 2, "Artist 3"), "complete"}));
    EXPECT_EQ(AskedTargets(site), QStringList({QStringLiteral("/search?q=") + first,
                                               "/search?q=2next", "/search?q=2next&page=2"}));
  }
}

// Addresses keep their percent escapes (a next page of "q=a%26b" is not asked for "q=a&b");
// titles are decoded.
TEST(VynOnlineSongSearcher, AddressesKeepTheirEscapes) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  site.Server().Handle("/escaped", [](const ZydTest::HttpLogEntry &request) {
    QByteArray html = "<html><body><table><tr class=row><td class=l>/song/a%26b.html?x=%41&amp;y=1"
                      "</td><td class=t>A%20B &amp; C</td><td class=a>X</td><td class=b>Y</td>"
                      "</tr></table>";
    if (!request.Target.contains("page=2"))
      html += "<div class=pages><a href=\"escaped?q=a%26b&amp;page=2\">Next</a></div>";
    return ZydTest::HttpReply{200, {{"Content-Type", "text/html"}}, html + "</body></html>"};
  });
  SiteSearch search(site);
  search.searcher.FormatSearchSongUrl = site.Root() + "escaped?q=@@@WORD@@@";
  search.Run("a&b");
  const QString row = "/song/a%26b.html?x=%41&y=1|A B & C|X|Y";
  EXPECT_EQ(search.Log, QStringList({row, row, "complete"}));
  EXPECT_EQ(AskedTargets(site), QStringList({"/escaped?q=a%26b", "/escaped?q=a%26b&page=2"}));
}

} // namespace
