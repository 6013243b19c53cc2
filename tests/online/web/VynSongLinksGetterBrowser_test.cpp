// An engine that fetches its song pages through the hidden browser, against a song page
// whose links and cookie a script makes.

#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/WebEngineTest.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(VynSongLinksGetterBrowser, ScriptBuiltSongPage) {
  ZydTest::Watchdog watchdog(60s);
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ZydTest::TestSearchSite site;
  ZydTest::TempDir folder;
  const QString file = folder.Path() + "/browser.ini";
  ZydTest::WriteAll(file, "[General]\nTitle=B\nGetDownloadUrlType=sdutNewPage\n"
                          "HtmlGetMode=hgmWebBrowser\nSearchRootUrl=" +
                              site.Root().toUtf8() + "\n");
  TVynSongLinksGetterObject engine;
  engine.LoadEngineFile(file);
  QStringList links;
  engine.OnGetData = [&](TVynSongLinksValidItem *, TVynOnlineSongLinkDataItem *r) {
    for (int i = 0; i < r->SongUrls()->Count(); ++i) {
      const TVynOnlineSongMultiUrlItem *link = r->SongUrls()->GetItem(i);
      links << link->Url + "|" + link->Cookie;
    }
  };
  TVynOnlineSongLinkDataItem row;
  row.AddUrl("script-song.html", "", 0, 0);
  engine.OnlineSearcher()->OnGetData(engine.OnlineSearcher(), &row);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !links.isEmpty(); }, 45000));
  EXPECT_EQ(links,
            QStringList({site.Root() + "f/s.mp3|sid=script", site.Root() + "f/s.wma|sid=script"}));
}

// Result pages fetched through the hidden browser: the rows a script wrote are found. The
// browser gives the document as it stands, its attributes quoted, so the engine's markers
// are quoted too.
TEST(VynSongLinksGetterBrowser, ScriptBuiltResultPage) {
  ZydTest::Watchdog watchdog(60s);
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ZydTest::TestSearchSite site;
  ZydTest::TempDir folder;
  QByteArray text = site.Engine();
  for (const char *name : {"row", "l", "t", "a", "b", "pages"})
    text.replace(QByteArray("class=") + name, QByteArray("class=\"") + name + "\"");
  text.replace("search?q=@@@WORD@@@", "script-search?q=@@@WORD@@@")
      .replace("WebScanGetMethod=ugmHttp", "WebScanGetMethod=ugmWebBrowser");
  const QString file = folder.Path() + "/script.ini";
  ZydTest::WriteAll(file, text);
  TVynSongLinksGetterObject engine;
  engine.LoadEngineFile(file);
  QStringList records;
  bool complete = false;
  engine.OnGetData = [&](TVynSongLinksValidItem *, TVynOnlineSongLinkDataItem *r) {
    records << r->SongTitle + "|" + r->ArtistTitle + "|" + r->SongUrls()->GetItem(0)->Url;
  };
  engine.OnGetComplete = [&](TVynSongLinksGetterObject *) { complete = true; };
  engine.OnlineSearcher()->SetVerifyId(QDateTime::currentDateTime());
  engine.SetKeyText("1song");
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return records.size() == 2 && complete; }, 45000));
  EXPECT_EQ(records, QStringList({"Tom & Jerry 1|Artist 1|" + site.Root() + "f/1.mp3",
                                  "Song 2|Artist 1|" + site.Root() + "f/2.mp3"}));
}

} // namespace
