// The search result list with proved, connecting, failed, downloading and try-playing
// results, the empty list of a search whose songs were all too small, and the song progress
// strip, in English and simplified Chinese.

#include "shell/SearchCenterTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "shell/dialogs/PromptSongsProgress.h"
#include "support/Gallery.h"
#include "support/Watchdog.h"

#include <QLabel>

namespace {

using ZydTest::GalleryFile;

using SearchCenterGallery = ZydTest::SearchCenterTest;
// Each entry unpacks into a language number to make active and a name that goes into each
// picture's file name.
const auto &kLanguages = ZydTest::kGalleryLanguages;

TEST_F(SearchCenterGallery, SearchResultList) {
  for (const auto &[language, name] : kLanguages) {
    // The language is made active before MakeCentre, so each centre is built while that language
    // is set.
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeCentre();
    // One row per listed result: the five rows cover the connected, downloaded, try-playing,
    // connecting and failed states.
    struct Row {
      const char *title, *artist, *album, *url;
      qint64 size;
      int connectMs;
      float speed;
      TVynLinkConnectState state;
    } rows[] = {
        {"Harbour Lights", "The Lanterns", "Night Boats", "http://music.test/harbour.mp3",
         5872025, 120, 245760, lcsSuccess},
        {"River of Stars", "Mei Lin", "Blue Hours", "http://music.test/river.wma", 4194304, 340,
         98304, lcsDownloaded},
        {"月亮代表我的心", "邓丽君", "", "http://music.test/moon.mp3", 3355443, 80, 524288,
         lcsTryPlaying},
        {"Paper Lantern", "The Lanterns", "Night Boats", "http://music.test/lantern.ogg", 0, 0, 0,
         lcsConnecting},
        {"Broken Link", "Nobody", "", "http://music.test/broken.rm", 2097152, 90, 0, lcsFailed},
    };
    for (const Row &row : rows) {
      // Accept takes only title, link, size, connect time and state, so artist, album, speed and
      // source are set on the record it returns.
      TVynOnlineSongLinkDataItem *record = Accept(row.title, row.url, row.size, row.connectMs,
                                                  row.state);
      record->ArtistTitle = row.artist;
      record->AlbumTitle = row.album;
      record->DownloadSpeed = row.speed;
      record->SearchSources = "Example";
    }
    // Descending download speed puts the moon row (524288) first, then harbour (245760) and river
    // (98304), with the zero-speed rows last.
    tree->SetSortColumn(TfmSearchCenter::colDownloadSpeed);
    tree->SetSortDirection(TUltraSortDirection::sdDescending);
    // SortResults runs after the column and direction are set, so the rows added above are
    // reordered by them.
    centre->SortResults();
    ASSERT_TRUE(ShowAndWait(*window));
    // Any text keys the active language had no text for are joined into the failure message.
    EXPECT_TRUE(centre->Lang()->Misses().isEmpty())
        << centre->Lang()->Misses().join(", ").toStdString();
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("SearchResultList_%1.png").arg(name))));
    // The empty list with its ready text.
    centre->actClearSearchResultsExecute();
    ASSERT_TRUE(
        window->grab().save(GalleryFile(QString("SearchResultList_Empty_%1.png").arg(name))));
    // The centre is dropped and the window hidden, so the next language starts from a newly built
    // centre.
    centre.reset();
    window->hide();
  }
  // Language 1 is made active again, so later tests do not start in the last gallery language.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

// A search of the test site whose songs are all under 1 MB: the empty list says how many it
// left out and why.
TEST_F(SearchCenterGallery, SearchResultListOfSongsLeftOut) {
  // The watchdog bounds the whole test, and each language's wait below may take up to 120 s.
  ZydTest::Watchdog watchdog(std::chrono::seconds(240));
  SiteEngines();
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeCentre();
    centre->StartSearch("Tom");
    // The wait needs at least one rejected song as well as a completed search, so the picture
    // shows the left-out text and not a still-running search.
    ASSERT_TRUE(ZydTest::SpinUntil(
        [this] {
          return Manager() && Manager()->SearchCompleted() &&
                 services->Search().RejectedCount() > 0;
        },
        120000));
    ASSERT_EQ(tree->RootNodeCount(), 0);
    ASSERT_TRUE(ShowAndWait(*window));
    ASSERT_TRUE(
        window->grab().save(GalleryFile(QString("SearchResultList_LeftOut_%1.png").arg(name))));
    centre.reset();
    window->hide();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(SearchCenterGallery, SongProgressPrompt) {
  for (const auto &[language, name] : kLanguages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeCentre();
    // The strip lives on the stack, so each language's strip is destroyed at the end of its pass.
    TfmPromptSongsProgress strip;
    strip.SetPrompt(centre->Text("PromptProgressDownloadAllValided"));
    strip.SetSong(mafWMA, QString::fromUtf8("月亮代表我的心"), QString::fromUtf8("邓丽君"));
    strip.ShowPrompt();
    // Waiting for the strip to be exposed means the grab captures a window that is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    ASSERT_TRUE(strip.grab().save(GalleryFile(QString("PromptSongsProgress_%1.png").arg(name))));
    centre.reset();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

} // namespace
