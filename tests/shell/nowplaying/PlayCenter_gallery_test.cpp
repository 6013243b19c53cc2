// The now-playing window with a queue of local and online songs, one playing, in English
// and simplified Chinese.
#include "shell/PlayCenterTestSupport.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "browser/VynBrowserStart.h"
#include "support/Gallery.h"

#include <QDir>

namespace {

using ZydTest::GalleryFile;

using PlayCenterGallery = ZydTest::PlayCenterTest;

TEST_F(PlayCenterGallery, NowPlayingWindow) {
  InstallMediaBrowser();
  // Each pair ties the id handed to SetActiveLanguage to the name that goes into the picture's
  // file name, so the same window is drawn once in each language.
  const std::pair<int, const char *> languages[] = {{1, "English"}, {2, "ChineseGB"}};
  for (const auto &[language, name] : languages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeWindow();
    window->resize(1000, 420);
    struct Song {
      const char *file, *title, *artist, *album;
      int seconds;
      qint64 bytes;
    } songs[] = {{"harbour.mp3", "Harbour Lights", "The Lanterns", "Night Boats", 245, 5872025},
                 {"river.wma", "River of Stars", "Mei Lin", "Blue Hours", 3725, 60293120},
                 {"lantern.ogg", "Paper Lantern", "The Lanterns", "Night Boats", 198, 4194304}};
    for (const Song &song : songs) {
      TVynSimplePlaylistItem *entry = Local(song.file);
      entry->Title = song.title;
      entry->Artist = song.artist;
      entry->Album = song.album;
      entry->Duration = song.seconds * 1000;
      entry->FileSize = song.bytes;
    }
    // Rows 1 and 2 are the .wma and .ogg songs; their SongType is set to match their extension so
    // the list shows those formats.
    Queue().Items()->GetItem(1)->SongType = mafWMA;
    Queue().Items()->GetItem(2)->SongType = mafOgg;
    TVynSimplePlaylistItem *online = Online(QString::fromUtf8("月亮代表我的心"),
                                            {"http://music.test/moon.mp3", "http://mirror.test/moon.wma"});
    online->Artist = QString::fromUtf8("邓丽君");
    TVynSimplePlaylistItem *missing = Local("gone.mp3");
    missing->Title = "Gone Song";
    // Play starts on row 0 so the grab shows one playing row among the queued ones.
    window->PlayIndex(0);
    // The missing state is set once play has started, so the row is drawn as a missing file in the
    // pictures.
    missing->PlayState = TVynSimplePlaylistItem::FileMissing;
    ASSERT_TRUE(ShowAndWait(*window));
    // An empty miss list means every text the window asked the active language for was found
    // there; the joined names are printed when some were not.
    EXPECT_TRUE(window->Lang()->Misses().isEmpty()) << window->Lang()->Misses().join(", ").toStdString();
    // With the lyric pane, its header's hide button, then without it.
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("PlayCenterLyric_%1.png").arg(name))));
    window->actHideLyricPanelExecute();
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("PlayCenter_%1.png").arg(name))));
    // The window is dropped so the next pass builds a fresh one under the next language.
    window.reset();
  }
  // Language 1, the English one in the table above, is made active again so later tests start with
  // English texts.
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  UninstallMediaBrowser();
}

} // namespace
