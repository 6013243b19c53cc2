/*
 * Captures the main window once per language and saves each capture as a PNG in the gallery
 * folder. Each pass writes the options file, makes the window, plays one queued song, runs one
 * download, checks the search box, the volume and that no language string was missing, then
 * destroys the window and the centre windows so the next language starts fresh.
 */
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "MainWindowTestSupport.h"
#include "library/VynMediaManager.h"
#include "library/VynPlaylists.h"
#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSlider>

namespace {

QString GalleryFile(const QString &name) {
  // Set ZYD_GALLERY_DIR to choose the folder; without it the images go to the system temp folder.
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  EXPECT_TRUE(QDir().mkpath(folder));
  return folder + "/" + name;
}

} // namespace

// The main window at its first-start size: the browser view, a song playing, a search
// history in the box, a download running, the catalogue with two playlists.
using MainWindowGallery = ZydTest::MainWindowTest;

TEST_F(MainWindowGallery, MainWindow) {
  ZydTest::TempDir library;
  TVynMediaManager manager(library.Path() + "/Librarys/");
  for (const char *name : {"Road Trip", "Evening"}) {
    std::unique_ptr<TVynPlaylistItems> playlist = manager.GetPlaylists()->NewPlaylist();
    playlist->SetTitle(name);
    manager.GetPlaylists()->AddPlaylist(playlist);
  }
  const std::pair<int, const char *> languages[] = {{1, "English"}, {2, "ChineseGB"}};
  for (const auto &[language, name] : languages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    // Written before MakeWindow, so the new window loads this search history and shows its first
    // entry, "Harbour Lights".
    ASSERT_TRUE(ZydTest::WriteAll(OptionsIniName,
                                  "[SearchKeyList]\nMaxItemCount=20\n1=Harbour Lights\n"
                                  "2=Night Train\n"));
    fmGlobalResource->LocalSettings().PlaySet->PlayVolume = 60;
    MakeWindow();
    QueueEntry("/music/harbour.mp3", "Harbour Lights", "The Lanterns");
    fmPlayCenter->Queue()->SetPlayingIndex(0);
    fmDownloadCenter->Jobs = {{1, mldsDownloading, 350000}};
    window->UpdateTotalDownloadSpeed();
    window->lblSongTitle->setText("Harbour Lights - The Lanterns");
    ASSERT_TRUE(ShowAndWait(*window));
    EXPECT_EQ(window->cbSearchSong->currentText(), "Harbour Lights");
    EXPECT_EQ(window->tbVolume->value(), 60);
    EXPECT_TRUE(window->Lang()->Misses().isEmpty()) << window->Lang()->Misses().join(", ").toStdString();
    // For example, the English pass saves MainWindow_English.png.
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("MainWindow_%1.png").arg(name))));
    window.reset();
    DestroyCentreWindows();
  }
}
