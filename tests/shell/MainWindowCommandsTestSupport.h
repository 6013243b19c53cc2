#pragma once

// The main window's search box commands over MainWindowBaseTestSupport.h: the window whose
// searches find no engines, the pages its web links open, the queue and the download
// centre's lists, the local test search site and the strip's position bar. The programs
// with the web windows take it through WithWebWindows (MainWindowTestSupport.h).

#include "DownloadCenterTestSupport.h"
#include "MainWindowBaseTestSupport.h"

#include "online/TestSearchSite.h"

#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/search/SearchCenter.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace ZydTest {

class MainWindowCommandsTest : public MainWindowBaseTest {
protected:
  // The library takes media files through the media-formats module.
  static void SetUpTestSuite() {
    MainWindowBaseTest::SetUpTestSuite();
    RegisterMediaFormatsModule();
    ConnectMediaFormats();
  }

  // The window, whose searches find no engines (nothing leaves the machine); the pages its
  // web links open are collected in Opened.
  TfmZydPlayer &Make() {
    MakeWindow();
    Centres().SearchCenter->EnginesFolder = "NoEngines/";
    window->WebLinks()->LyricSearchUrl = site.Url("/lyric.html?keyword=%s");
    window->WebLinks()->OnOpenUrl = [this](IVynMediaFunctionEx *, const QString &url,
                                           const QString &) { Opened << url; };
    return *window;
  }
  // The files of the queue's entries, in order.
  QStringList QueueFiles() {
    QStringList files;
    for (int i = 0; i < Centres().PlayCenter->Services().Queue().Items()->Count(); ++i)
      files << Centres().PlayCenter->Services().Queue().Items()->GetItem(i)->FileName;
    return files;
  }
  QStringList Opened;
  TVynSimplePlaylistManager &Queue() { return Centres().PlayCenter->Services().Queue(); }
  // A finished download of the keyword in the download centre's catalog.
  void CompletedDownload(const QString &file, const QString &keyword) {
    InsertCompletedEntry(Centres().DownloadCenter->Downloads().DownloadCatalog(), file, keyword,
                         keyword);
  }
  // A download of the keyword that has not finished.
  void RunningDownload(const QString &keyword) {
    TVynOnlineSongLinkDataItem record;
    record.AddUrl("http://127.0.0.1:9/song.mp3", "http://127.0.0.1:9/song.mp3", 0, 1);
    record.SongTitle = keyword;
    record.SearchKeyText = keyword;
    ASSERT_NE(Centres().DownloadCenter->Downloads().AddDownloadJob(record), 0u);
  }

  // The window's searches and its background link search use the local test search site
  // (the shipped example engine), whose songs n = 1, 2 are 2 MiB + n bytes of 'm' (the
  // search passes over smaller files); the bytes served.
  QList<QByteArray> UseSearchSite(TestSearchSite &searchSite) {
    QList<QByteArray> served;
    for (int n = 1; n <= 2; ++n) {
      served << QByteArray(2 * 1048576 + n, 'm');
      searchSite.Server().Handle("/f/" + QByteArray::number(n) + ".mp3",
                                 [body = served.last()](const HttpLogEntry &) {
                                   return HttpReply{200, {{"Content-Type", "audio/mpeg"}},
                                                             body, 0, 0, true};
                                 });
    }
    const QString engines = Temp.File("Engines");
    QDir().mkpath(engines);
    searchSite.EngineFile(engines);
    EXPECT_TRUE(WriteAll(engines + "/Engines.ini", "[Engines]\nCount=1\nItem0=site.ini\n"));
    const QString folder = QDir(fmUltraGlobalRes->GetLanguagePath()).relativeFilePath(engines) + "/";
    Centres().SearchCenter->EnginesFolder = folder;
    Centres().SearchCenter->SearchCaches()->EnginesFolder = folder;
    return served;
  }
  // The files below Folder whose bytes are one of Served.
  static QStringList FilesServed(const QString &folder, const QList<QByteArray> &served) {
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString file = it.next(); served.contains(ReadAll(file)))
        files << file;
    return files;
  }
  // The window with one queued song of 200 s, "Harbour" by "Lanterns", the kernel at 50 s;
  // the strip's position bar.
  QSlider &WithQueuedSong() {
    Make();
    const QString song = Temp.File("a.mp3");
    EXPECT_TRUE(WriteAll(song, "song"));
    QueueEntry(song, "Harbour", "Lanterns");
    Kernel->Duration = 200000;
    Kernel->Position = 50000;
    return *window->PlayStrip().tbSongPos;
  }
  // Opens the keyword's menu with the button beside the search box and clicks Item.
  bool ChooseSearchMenuItem(const QString &item) {
    QTest::mouseClick(window->SearchBox().btnSearchMore, Qt::LeftButton);
    QMenu &menu = *window->SearchBox().pmSearchMore;
    EXPECT_EQ(menu.pos(), window->SearchBox().btnSearchMore->mapToGlobal(QPoint(0, window->SearchBox().btnSearchMore->height())));
    return ClickMenuItem(menu, item) && !menu.isVisible();
  }

  TempDir Temp;
};

} // namespace ZydTest
