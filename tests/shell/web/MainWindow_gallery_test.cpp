#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "shell/MainWindowTestSupport.h"
#include "library/model/VynMediaManager.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "library/VynSongsManager.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraPassingNote.h"
#include "Components/EasySystem/Controls/UltraVirtualTree.h"
#include "library/LibraryTable.h"
#include "support/TestEnvironment.h"
#include "support/Gallery.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using ZydTest::GalleryFile;

// The library the loader finds, in the language's words: two folders, two artists with an
// album each, five songs, two playlists.
ZydTest::LibraryTable Library(bool chinese) {
  const auto pick = [chinese](const char *english, const char *simplified) {
    return QString::fromUtf8(chinese ? simplified : english);
  };
  ZydTest::LibraryTable table;
  table.Folders = {pick("Blues", "蓝调"), pick("Road Songs", "旅途")};
  table.Artists = {pick("Anna Lee", "安娜"), pick("Brass Band", "北方乐队")};
  table.Albums = {{pick("Harbour Lights", "港口灯火"), table.Artists[0]},
                  {pick("Night Train", "夜行列车"), table.Artists[1]}};
  const QString harbour = table.Albums[0].Name, train = table.Albums[1].Name;
  table.Songs = {{pick("Evening Tide", "晚潮"), table.Folders[0], harbour, "Blues"},
                 {pick("Lanterns", "灯笼"), table.Folders[0], harbour, "Blues"},
                 {pick("Quiet Water", "静水"), table.Folders[0], harbour, "Blues"},
                 {pick("Midnight Run", "午夜奔跑"), table.Folders[1], train, "Jazz"},
                 {pick("Last Station", "终点站"), table.Folders[1], train, "Jazz"}};
  table.Genres = {"Blues", "Jazz"};
  table.Playlists = {{pick("Road Trip", "公路旅行"), {table.Songs[3].Title, table.Songs[4].Title}},
                     {pick("Evening", "夜晚"), {table.Songs[0].Title}}};
  return table;
}

const std::pair<int, const char *> languages[] = {{1, "English"}, {2, "ChineseGB"}};

// The language becomes active and the library the loader finds is saved in its words; true
// when saved.
bool UseLanguage(int language, const QString &folder) {
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
  QDir(folder).removeRecursively();
  TVynMediaManager library(folder);
  ZydTest::BuildLibrary(library, Library(language == 2));
  return library.SaveAll().Saved;
}

} // namespace

// The main window at its first-start size: the browser view, a song playing, a search
// history in the box, a download running, the catalogue with the library's kinds and two
// playlists, and a finished download's note; then the library view with the real library
// window over a small library.
using MainWindowGallery = ZydTest::MainWindowTest;

TEST_F(MainWindowGallery, MainWindow) {
  for (const auto &[language, name] : languages) {
    ASSERT_TRUE(UseLanguage(language, LibraryFolder()));
    ASSERT_TRUE(ZydTest::WriteAll(OptionsIniName,
                                  "[SearchKeyList]\nMaxItemCount=20\n1=Harbour Lights\n"
                                  "2=Night Train\n"));
    fmGlobalResource->LocalSettings().PlaySet->PlayVolume = 60;
    BrowserHome = site.Url("/Music_Home.html");
    MakeWindow();
    QueueEntry("/music/harbour.mp3", "Harbour Lights", "The Lanterns");
    Centres().PlayCenter->Services().Queue().SetPlayingIndex(0);
    SetDownloadJobs({{mldsDownloading, 350000}});
    window->UpdateTotalDownloadSpeed();
    window->PlayStrip().lblSongTitle->setText("Harbour Lights - The Lanterns");
    ASSERT_TRUE(ShowAndWait(*window));
    // The browser view with its home page.
    ASSERT_TRUE(BrowserLoaded(0, "Music_Home"));
    // The engine has drawn the page's heading.
    ASSERT_TRUE(WaitFor([this] {
      const QImage page = Browser().Page(0)->Window()->grab().toImage();
      for (int y = 0; y < qMin(80, page.height()); y += 2)
        for (int x = 0; x < qMin(300, page.width()); x += 2)
          if (page.pixelColor(x, y).lightness() < 100)
            return true;
      return false;
    }));
    EXPECT_EQ(window->SearchBox().cbSearchSong->currentText(), "Harbour Lights");
    EXPECT_EQ(window->PlayStrip().tbVolume->value(), 60);
    // The strip's glyph buttons show one frame of their five-frame pictures.
    const TVynPlayStrip &strip = window->PlayStrip();
    for (TUltraTransButton *button :
         {strip.btnPrev, strip.btnPlay, strip.btnPause, strip.btnNext, strip.btnRePlay,
          strip.btnPlayLyric, strip.btnPlayRing, strip.btnPlayingNextLinkItem,
          strip.btnSetPlayNowSongRating}) {
      EXPECT_FALSE(button->Glyph().isNull()) << button->objectName().toStdString();
      EXPECT_EQ(button->Glyph().width(), 5 * button->width()) << button->objectName().toStdString();
    }
    EXPECT_TRUE(window->Lang()->Misses().isEmpty()) << window->Lang()->Misses().join(", ").toStdString();
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("MainWindow_%1.png").arg(name))));
    // Where no tray shows (the tests' desktop has none), a finished download's notice passes
    // as a note at the window's bottom right.
    TUltraMultiDownloadItem *done = services->Downloads().DownloadMan()->ItemList()->GetItem(0);
    done->Title =
        QString::fromUtf8(language == 2 ? "港口灯火 - 灯笼乐队" : "Harbour Lights - The Lanterns");
    emit services->Downloads().DownloadFinished(services->Downloads().IdOf(done));
    TUltraPassingNote *note = fmGlobalResource->Notifier()->PassingNote();
    ASSERT_TRUE(note && note->isVisible());
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("MainWindow_Note_%1.png").arg(name))));
    note->Dismiss();
    // Closed, the window leaves the mini player, beside which its notice passes.
    window->close();
    TfmMiniPlayCenter *mini = Centres().MiniPlayCenter;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mini));
    ASSERT_TRUE(note->isVisible() && note->Beside());
    QPixmap away(note->geometry().united(mini->geometry()).size());
    away.fill(Qt::white);
    {
      QPainter painter(&away);
      const QPoint origin = note->geometry().united(mini->geometry()).topLeft();
      painter.drawPixmap(mini->pos() - origin, mini->grab());
      painter.drawPixmap(note->pos() - origin, note->grab());
    }
    ASSERT_TRUE(away.save(GalleryFile(QString("MainWindow_AwayNote_%1.png").arg(name))));
    mini->actRestore->trigger();
    ASSERT_TRUE(window->isVisible());
    // The keyword's menu, opened by the button beside the search box, over the window.
    QTest::mouseClick(window->SearchBox().btnSearchMore, Qt::LeftButton);
    ASSERT_TRUE(window->SearchBox().pmSearchMore->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->SearchBox().pmSearchMore));
    QPixmap withMenu = window->grab();
    {
      QPainter painter(&withMenu);
      painter.drawPixmap(window->mapFromGlobal(window->SearchBox().pmSearchMore->pos()),
                         window->SearchBox().pmSearchMore->grab());
    }
    ASSERT_TRUE(withMenu.save(GalleryFile(QString("MainWindow_SearchMenu_%1.png").arg(name))));
    window->SearchBox().pmSearchMore->hide();

    // The library entry: the folders with the first one selected.
    window->SelectCatalogEntry(5);
    LibraryWindow()->SelectCatalogItem(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), LibraryWindow());
    EXPECT_EQ(LibraryWindow()->lbSongCount->text(), "5");
    EXPECT_TRUE(LibraryWindow()->slMain->Misses().isEmpty())
        << LibraryWindow()->slMain->Misses().join(", ").toStdString();
    ASSERT_TRUE(window->grab().save(GalleryFile(QString("MainWindow_Library_%1.png").arg(name))));
    window.reset();
  }
}

// The catalogue with two playlists and the library's labels, the entry that makes a
// playlist open for a title, and the menu of a playlist row.
TEST_F(MainWindowGallery, Catalogue) {
  for (const auto &[language, name] : languages) {
    ASSERT_TRUE(UseLanguage(language, LibraryFolder()));
    MakeWindow();
    ASSERT_TRUE(ShowAndWait(*window));
    window->SelectCatalogEntry(6);
    Centres().LocalManLoader->SongsManager()->SetMediaFilesSpace(1610612736);
    window->Catalog().ShowLibraryCounts();
    TUltraVirtualTree &tree = *window->Catalog().treeCatalog;
    const TUltraNodeId playlists = tree.GetNode(0, 6);
    ASSERT_EQ(tree.ChildCount(playlists), 3);
    window->Catalog().btnCreateNewPlaylistClick();
    QLineEdit *editor = tree.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(language == 2 ? QString::fromUtf8("周末") : QString("Weekend"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->Catalog().lbMediaSongsSpace->text(),
              language == 2 ? QString::fromUtf8("占用 1.50G") : QString("Occupies 1.50G"));
    EXPECT_TRUE(window->Lang()->Misses().isEmpty()) << window->Lang()->Misses().join(", ").toStdString();
    ASSERT_TRUE(window->Catalog().grab().save(
        GalleryFile(QString("MainWindow_Catalogue_%1.png").arg(name))));
    tree.closePersistentEditor(tree.currentIndex());
    tree.SetFocusedNode(tree.GetNode(playlists, 1));
    ASSERT_TRUE(window->Catalog().treeCatalogContextPopup(window->mapToGlobal(QPoint(40, 200))));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->Catalog().pmCatalogFunc->grab().save(
        GalleryFile(QString("MainWindow_CatalogueMenu_%1.png").arg(name))));
    window->Catalog().pmCatalogFunc->hide();
    window.reset();
  }
}
