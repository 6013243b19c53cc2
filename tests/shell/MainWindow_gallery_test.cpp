#include "MainWindowTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>

namespace {

QString GalleryFile(const QString &name) {
  const QString folder = qEnvironmentVariable("ZYD_GALLERY_DIR", QDir::tempPath());
  EXPECT_TRUE(QDir().mkpath(folder));
  return folder + "/" + name;
}

} // namespace

// The main window at its first-start size: the browser view, a song playing, a search
// typed, a download running.
using MainWindowGallery = ZydTest::MainWindowTest;

TEST_F(MainWindowGallery, MainWindow) {
  const std::pair<int, const char *> languages[] = {{1, "English"}, {2, "ChineseGB"}};
  for (const auto &[language, name] : languages) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    MakeWindow();
    QueueEntry("/music/harbour.mp3", "Harbour Lights", "The Lanterns");
    fmPlayCenter->Queue()->SetPlayingIndex(0);
    fmDownloadCenter->Jobs = {{1, mldsDownloading, 350000}};
    window->UpdateTotalDownloadSpeed();
    window->cbSearchSong->setEditText("Harbour");
    window->lblSongTitle->setText("Harbour Lights - The Lanterns");
    ASSERT_TRUE(ShowAndWait(*window));
    EXPECT_TRUE(window->Lang()->Misses().isEmpty()) << window->Lang()->Misses().join(", ").toStdString();
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("MainWindow_%1.png").arg(name))));
    window.reset();
    DestroyCentreWindows();
  }
}
