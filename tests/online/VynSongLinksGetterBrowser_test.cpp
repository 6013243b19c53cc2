// An engine that fetches its song pages through the hidden browser, against a song page
// whose links and cookie a script makes.

#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/TestSearchSite.h"
#include "online/VynSongLinksGetter.h"
#include "online/WebEngineTest.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// An engine with browser fetching and song-page links is rooted at the test site; a row linking
// "script-song.html" is fed to its searcher, and each link the engine reports is collected as
// "url|cookie".
TEST(VynSongLinksGetterBrowser, ScriptBuiltSongPage) {
  ZydTest::Watchdog watchdog(60s);
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ZydTest::TestSearchSite site;
  ZydTest::TempDir folder;
  const QString file = folder.Path() + "/browser.ini";
  // The song page's relative link resolves against the site root given here.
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
  // Calls the searcher's data callback directly, as if a search had found this row.
  engine.OnlineSearcher()->OnGetData(engine.OnlineSearcher(), &row);
  ASSERT_TRUE(ZydTest::SpinUntil([&] { return !links.isEmpty(); }, 45000));
  // Both links, the .mp3 and the .wma, carry the cookie "sid=script".
  EXPECT_EQ(links,
            QStringList({site.Root() + "f/s.mp3|sid=script", site.Root() + "f/s.wma|sid=script"}));
}

} // namespace
