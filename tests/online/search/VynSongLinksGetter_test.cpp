// Engines made from definition files: their settings, how a row becomes a record with a
// usable link, the song pages of the local test site, and the shipped example engine.

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/ScanRecorder.h"
#include "online/TestSearchSite.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/web/UltraWebPage.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ZydTest::TestSearchSite;

namespace {

class VynSongLinksGetter : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  // An engine read from an engine file of the given text, recording its records as
  // "url|direct url|referer|cookie" lines per link, then the titles.
  void Load(const QByteArray &text) {
    const QString file = dir_.Path() + QStringLiteral("/engine%1.ini").arg(++files_);
    ZydTest::WriteAll(file, text);
    engine.LoadEngineFile(file);
    engine.OnGetData = [this](TVynSongLinksValidItem *, TVynOnlineSongLinkDataItem *r) {
      for (int i = 0; i < r->SongUrls()->Count(); ++i) {
        const TVynOnlineSongMultiUrlItem *link = r->SongUrls()->GetItem(i);
        Log << QStringList{link->Url, link->DirectUrl, link->Referer, link->Cookie}.join(u'|');
      }
      Log << QStringList{r->SongTitle, r->ArtistTitle, r->AlbumTitle, r->SearchSources}.join(u'|');
      Records << r->SongUrls()->Count();
      DeleteUsed = r->DeleteUsed;
      FilterUsed = r->FilterUsed;
      SongType = r->SongType;
    };
  }

  // A fresh log and an engine that collects each row's links from its song page on the site,
  // fetched in the given mode.
  void LoadSongPageEngine(TestSearchSite &site, const char *mode) {
    Log.clear();
    Records.clear();
    Load("[General]\nTitle=E\nGetDownloadUrlType=sdutNewPage\nHtmlGetMode=" + QByteArray(mode) +
         "\nSearchRootUrl=" + site.Root().toUtf8() + "\n");
  }

  // Hands the engine one result row as its searcher would.
  void Row(const QString &link, const QString &direct, const QString &title = "A &amp; B") {
    TVynOnlineSongLinkDataItem record;
    record.AddUrl(link, direct, 0, 0);
    record.SongTitle = title;
    engine.OnlineSearcher()->OnGetData(engine.OnlineSearcher(), &record);
  }

  TVynSongLinksGetterObject engine;
  QStringList Log;
  QList<int> Records;
  bool DeleteUsed = true, FilterUsed = true;
  TVynSongType SongType = mafMP3;

private:
  ZydTest::TempDir dir_;
  int files_ = 0;
};

TEST_F(VynSongLinksGetter, DefinitionFileSettings) {
  Load("[General]\nTitle=Plain\n");
  EXPECT_EQ(engine.EngineTitle(), "Plain");
  EXPECT_EQ(engine.MediaType, mctAudio);
  EXPECT_EQ(engine.HintGetUrlMode, hgumDirect);
  EXPECT_EQ(engine.OnlineSearcher()->LastResultFieldName, "AlbumTitle");
  EXPECT_TRUE(engine.SongLinkChecked);
  Row("", "page.html?id=1  ");
  EXPECT_EQ(Log, QStringList({"|/page.html?id=1||", "A & B|||Plain"}));
  EXPECT_TRUE(DeleteUsed);

  Load("[General]\nMediaType2=mctAccompaniment\nUrlEncodeType=uetUTF8\nSongLinkChecked=0\n"
       "[SongScanFields]\nLastResultFieldName=SongTitle\n[MimeTypes]\nwma=W\n");
  EXPECT_EQ(engine.MediaType, mctAccompaniment);
  EXPECT_EQ(engine.OnlineSearcher()->UrlEncodeType, uetUTF8);
  EXPECT_EQ(engine.OnlineSearcher()->LastResultFieldName, "SongTitle");
  EXPECT_EQ(engine.OnlineSearcher()->MimeTypeTags[2], "W");
  EXPECT_FALSE(engine.SongLinkChecked);
  Row("http://h/x.html", "");
  EXPECT_FALSE(DeleteUsed);
  EXPECT_FALSE(FilterUsed);

  Load("[SongScanFields]\nLastResultFieldName=\n");
  EXPECT_EQ(engine.OnlineSearcher()->LastResultFieldName, "AlbumTitle");
}

TEST_F(VynSongLinksGetter, HintRowsBecomeLinks) {
  const struct {
    const char *Name;
    QByteArray General;
    QString Link, Direct;
    QString Expected; // the first link as "url|direct url"
  } cases[] = {
      {"NoHintModeOnlyTrims", "SearchRootUrl=http://h/dir\n", "song.html",
       "play('[[U]]/f/1.mp3?x=1[[/U]]')  ",
       "http://h/dir/song.html|http://h/dir/play('[[U]]/f/1.mp3?x=1[[/U]]')"},
      {"HintTagsCutOutTheUrl",
       "SearchRootUrl=http://h/\nHintGetUrlMode=hgumInternal\nHintUrlStartTag=[[U]]\n"
       "HintUrlEndTag=[[/U]]\n",
       "song.html", "play('[[U]]http://h/f/1.mp3?x=1[[/U]]')",
       "http://h/song.html|http://h/f/1.mp3?x=1"},
      {"KnownMediaLinkWithoutQueryAtOnce", "SearchRootUrl=http://h/\n", "/f/2.wma", "",
       "http://h/f/2.wma|http://h/f/2.wma"},
      {"BareFileNameUnderARootWithoutSlash", "SearchRootUrl=http://h/dir\n", "3.mp3", "",
       "http://h/dir/3.mp3|http://h/dir/3.mp3"},
      {"HttpsHintDelivered", "HintGetUrlMode=hgumInternal\nHintUrlStartTag=<\nHintUrlEndTag=>\n",
       "x", "<https://h/4.mp3>", "https://h/4.mp3|https://h/4.mp3"},
      {"HintWithAQueryKeepsTheRowsLink",
       "HintGetUrlMode=hgumInternal\nHintUrlStartTag=<\nHintUrlEndTag=>\n", "x",
       "<https://h/4.mp3?k=1>", "/x|https://h/4.mp3?k=1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Log.clear();
    Load("[General]\nTitle=E\n" + c.General);
    Row(c.Link, c.Direct);
    ASSERT_EQ(Log.size(), 2);
    EXPECT_EQ(Log[0].section(u'|', 0, 1), c.Expected);
    EXPECT_EQ(Log[1], "A & B|||E");
  }
}

TEST_F(VynSongLinksGetter, SongPageLinks) {
  Load("[General]\nSearchRootUrl=http://site/\nGetDownloadUrlType=sdutNewPage\n"
       "[ScanLinksExtension]\nCount=2\nLinkExt0=.dl\nLinkExt1=\n");
  TVynSongLinksValidItem item;
  item.GetObject = &engine;
  TVynOnlineSongLinkDataItem record;
  record.AddUrl("http://site/song/1.html", "", 0, 0);
  item.SetData(&record);
  item.Referer = "http://SITE/song/1.html";
  item.Cookie = "sid=1";
  item.SongLinkHtml = "<img src=a.png><iframe src=/ad.html></iframe><a href=get?id=1&as=.dl>x</a>"
                      "<a href=/f/1.wma>w</a><a href=/f/1.mp3>m</a><a href=/f/1.mp3>again</a>"
                      "<a href=http://other/f/1.mp3>o</a><a href=/F/1.Mp3>again in other case</a>";
  item.ParseLinks();
  QStringList links;
  for (int i = 0; i < item.Data()->SongUrls()->Count(); ++i) {
    const TVynOnlineSongMultiUrlItem *link = item.Data()->SongUrls()->GetItem(i);
    links << QStringList{link->Url, link->DirectUrl, link->Referer, link->Cookie}.join(u'|');
  }
  const QString page = "|http://SITE/song/1.html|";
  EXPECT_EQ(links, QStringList({"http://site/f/1.mp3|http://site/f/1.mp3" + page + "sid=1",
                                "http://other/f/1.mp3|http://other/f/1.mp3" + page,
                                "http://site/f/1.wma|http://site/f/1.wma" + page + "sid=1",
                                "http://site/get?id=1&as=.dl|http://site/get?id=1&as=.dl" + page +
                                    "sid=1"}));
}

// The shipped example engine, its port put in, on a site whose every answer is late: the
// engine completes once, after the last of its song pages has been delivered.
TEST_F(VynSongLinksGetter, SearchesTheTestSite) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::HttpTestServer::Options slow;
  slow.LatencyMs = 100;
  TestSearchSite site(slow);
  Load(site.Engine());
  QList<qsizetype> completions; // the records delivered at each completion
  engine.OnGetComplete = [&](TVynSongLinksGetterObject *) { completions << Records.size(); };
  engine.OnGetError = [&](TVynSongLinksGetterObject *, const QString &) { completions << -1; };
  engine.OnlineSearcher()->SetVerifyId(QDateTime::currentDateTime());
  engine.SetKeyText("3pages");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !completions.isEmpty(); }, 30000));
  ZydTest::ScanRecorder::Settle(300);
  EXPECT_EQ(completions, QList<qsizetype>{6});
  // Rows 1 to 6 in page order, each with its page's links: .mp3 first, then .wma, then the
  // ".dl" ending, the mirror on another host without the cookie.
  ASSERT_EQ(Log.size(), 6 * 5);
  const QString root = site.Root();
  const QString other = "http://127.0.0.2:" + QString::number(site.Server().Port()) + "/";
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const QStringList record = Log.mid((n - 1) * 5, 5);
    EXPECT_EQ(record[0].section(u'|', 0, 1),
              root + QString("f/%1.mp3|").arg(n) + root + QString("f/%1.mp3").arg(n));
    EXPECT_EQ(record[1].section(u'|', 0, 0), other + QString("f/%1.mp3").arg(n));
    EXPECT_EQ(record[2].section(u'|', 0, 0), root + QString("f/%1.wma").arg(n));
    EXPECT_EQ(record[3].section(u'|', 0, 0), root + QString("get?id=%1&as=.dl").arg(n));
    EXPECT_TRUE(record[0].section(u'|', 2, 2).startsWith(root + QString("song/%1.html").arg(n)));
  }
  EXPECT_EQ(Log[4], "Tom & Jerry 1|Artist 1|Album 1|Example");
  EXPECT_EQ(Log[9], "Song 2|Artist 1||Example");
  EXPECT_EQ(engine.SearchCount, 6 * 4);
}

// Song pages fetched over HTTP and through a web copy job: one at a time, in order; a page
// that cannot be got delivers its record with an empty first link: a missing one, one that
// never ends, and a sound stream that never ends at a song page's address (what the two
// endless ones sent stays bounded, the kernel's socket buffers aside).
TEST_F(VynSongLinksGetter, SongPagesInOrderAMissingOneWithAnEmptyLink) {
  ZydTest::Watchdog watchdog(120s);
  for (const char *mode : {"hgmHttp", "hgmWebCopy"}) {
    SCOPED_TRACE(mode);
    TestSearchSite site;
    LoadSongPageEngine(site, mode);
    const QStringList failing = {"song/404.html", "song/endless.html", "nolen/1/listen"};
    for (const QString &page : failing)
      Row(page, "");
    Row("song/1.html", "");
    Row("song/2.html", "");
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return Records.size() == 5; }, 60000));
    for (int i = 0; i < failing.size(); ++i) {
      EXPECT_EQ(Log[2 * i], "||" + site.Root() + failing[i] + "|");
      EXPECT_EQ(Log[2 * i + 1], "A & B|||E");
    }
    EXPECT_EQ(Records, QList<int>({1, 1, 1, 3, 3})); // two formats and the mirror, no endings
    EXPECT_EQ(Log[6].section(u'|', 0, 0), site.Root() + "f/1.mp3");
    EXPECT_EQ(Log[10].section(u'|', 0, 0), site.Root() + "f/2.mp3");
    QStringList asked;
    for (const auto &entry : site.Server().Log())
      asked << QString::fromUtf8(entry.Target);
    EXPECT_EQ(asked, QStringList({"/song/404.html", "/song/endless.html", "/nolen/1/listen",
                                  "/song/1.html", "/song/2.html"}));
    EXPECT_LT(site.Server().BodyBytesSent(), 4 * kMaxWebPageBytes);
  }
}

// A song page that drips one byte a second is given up at the page time-out, like a page that
// could not be got: its record goes on with an empty link and the pages after it are got.
TEST_F(VynSongLinksGetter, ADrippingSongPageIsGivenUpAndThePagesAfterItAreGot) {
  ZydTest::Watchdog watchdog(60s);
  for (const char *mode : {"hgmHttp", "hgmWebCopy"}) {
    SCOPED_TRACE(mode);
    TestSearchSite site;
    LoadSongPageEngine(site, mode);
    engine.NewPageGetter()->PageTimer()->setInterval(300);
    bool complete = false;
    engine.OnGetComplete = [&](TVynSongLinksGetterObject *) { complete = true; };
    Row("song/1.html", "");
    Row("song/drip.html", "");
    Row("song/2.html", "");
    engine.OnlineSearcher()->OnGetComplete(engine.OnlineSearcher());
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return complete; }, 30000));
    EXPECT_EQ(Records, QList<int>({3, 1, 3}));
    EXPECT_EQ(Log[4], "||" + site.Root() + "song/drip.html|");
    EXPECT_EQ(Log[6].section(u'|', 0, 0), site.Root() + "f/2.mp3");
    QStringList asked;
    for (const auto &entry : site.Server().Log())
      asked << QString::fromUtf8(entry.Target);
    EXPECT_EQ(asked, QStringList({"/song/1.html", "/song/drip.html", "/song/2.html"}));
  }
}

// An engine stopped, or started again, while it waits for song pages reports that search's
// end once, as a failure; the pages still to come are not fetched.
TEST_F(VynSongLinksGetter, ASearchEndedBeforeItsSongPagesFailsOnce) {
  ZydTest::Watchdog watchdog(60s);
  ZydTest::HttpTestServer::Options slow;
  slow.LatencyMs = 300;
  TestSearchSite site(slow);
  Load(site.Engine());
  QStringList reports;
  engine.OnGetComplete = [&](TVynSongLinksGetterObject *) { reports << "complete"; };
  engine.OnGetError = [&](TVynSongLinksGetterObject *, const QString &) { reports << "failed"; };
  struct Case {
    bool restart;
    QStringList reports; // at the end, then once the engine has settled
    qsizetype records;   // the first search's one, and the second's two
  } cases[] = {{false, {"failed"}, 1}, {true, {"failed", "complete"}, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.restart);
    reports.clear();
    Records.clear();
    engine.OnlineSearcher()->SetVerifyId(QDateTime::currentDateTime());
    engine.SetKeyText("1song");
    // The result page is read; the first of its two song pages is delivered.
    ASSERT_TRUE(ZydTest::SpinUntil([&] { return Records.size() == 1; }, 30000));
    if (c.restart)
      engine.SetKeyText("1again");
    else
      engine.Stop();
    EXPECT_EQ(reports, QStringList{"failed"});
    ZydTest::SpinUntil([&] { return reports.size() == c.reports.size(); }, 10000);
    ZydTest::ScanRecorder::Settle(700);
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(Records.size(), c.records);
  }
}

// A hint engine over the site's mixed rows: the one-field title split, an https file link
// taken at once, and a link cut out of a hint text.
TEST_F(VynSongLinksGetter, HintEngineOnTheTestSite) {
  ZydTest::Watchdog watchdog(30s);
  TestSearchSite site;
  Load(site.Engine()
           .replace("search?q=", "mixed?q=")
           .replace("GetDownloadUrlType=sdutNewPage", "GetDownloadUrlType=sdutHint")
           .replace("HintGetUrlMode=hgumDirect", "HintGetUrlMode=hgumInternal")
           .replace("FieldCount=6", "FieldCount=7")
           .replace("ItemTitle4=1,Album\nItemTitle5=0,Block",
                    "ItemTitle4=1,Hint\nItemTitle5=1,Album\nItemTitle6=0,Block") +
       "\n[ScanItem_Hint]\nTitle=SongDirectLink\nScanFrom=<td class=h>\nScanTo=</td>\n");
  bool complete = false;
  engine.OnGetComplete = [&](TVynSongLinksGetterObject *) { complete = true; };
  engine.OnlineSearcher()->SetVerifyId(QDateTime::currentDateTime());
  engine.SetKeyText("k");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return complete; }, 10000));
  const QString root = site.Root();
  const QString https = "https://127.0.0.1:" + QString::number(site.Server().Port()) + "/";
  EXPECT_EQ(Log, QStringList({root + "song/5.html|||", "Song 5|Artist 5|Album 5|Example",
                              https + "f/6.mp3|" + https + "f/6.mp3||", "Song 6|Artist 6||Example",
                              root + "song/7.html|" + root + "f/7.mp3?x=1||",
                              "Song 7|Artist 7|Album 7|Example"}));
}

TEST(ShippedEngines, NameNoOutsideSite) {
  const QRegularExpression address(QStringLiteral("[a-z]+://([^/:\\s]*)"));
  int files = 0;
  QDirIterator it(QStringLiteral(ZYD_SOURCE_DIR "/data/Languages"), {"*.ini"}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (!file.contains(QLatin1String("/Engines/")))
      continue;
    ++files;
    SCOPED_TRACE(file.toStdString());
    TUltraRegIniFile ini;
    ini.SetPath(file);
    EXPECT_EQ(ini.ReadInteger("Engines", "Count", 0), 0);
    EXPECT_EQ(ini.ReadInteger("PowerEngines", "Count", 0), 0);
    EXPECT_EQ(ini.ReadInteger("SearchSongUrlTags", "Count", 0), 0); // the browser's rules
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    for (auto m = address.globalMatch(QString::fromUtf8(text.readAll())); m.hasNext();)
      EXPECT_EQ(m.next().captured(1), "127.0.0.1");
  }
  EXPECT_EQ(files, 9); // Engines.ini, Example.ini and IEExternal.ini of each language
}

} // namespace
