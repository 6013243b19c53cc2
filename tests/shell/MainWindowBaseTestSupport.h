#pragma once

// A main window with its centre windows and the media browser installed (the shell windows'
// base). The library loader works in the test program's own user folder, whose library and
// download lists start empty (a test may save a library there before it makes the window).
// Without the web windows (MainWindowTestSupport.h installs them) the main window has no
// web browser and starts no upgrade centre.

#include "ShellWindowTestSupport.h"

#include "Components/EasySystem/Controls/GlyphButtons.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "app/ZydServices.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/ScanInfo.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynMediaShowPlus.h"
#include "library/LibraryTable.h"
#include "library/model/VynMediaManager.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "shell/main/ZydCentreWindows.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/search/DownloadSelector.h"
#include "shell/nowplaying/MiniPlayCenter.h"
#include "shell/dialogs/Options.h"
#include "shell/downloads/DispatchWindow.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/search/SearchCenter.h"
#include "shell/sync/SyncCenter.h"
#include "shell/nowplaying/VideoCenter.h"
#include "shell/nowplaying/VynPlayStrip.h"
#include "shell/common/VynWebWindows.h"
#include "shell/main/ZydCatalog.h"
#include "shell/main/ZydPlayer.h"
#include "shell/search/ZydSearchBox.h"
#include "support/EventLoop.h"
#include "support/FakeP2PClient.h"
#include "support/GuiTest.h"
#include "support/HttpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

class QWebEngineProfile;

namespace ZydTest {

// The main window's control of the object name (its member's name; an item of an array
// with its index appended), which only it bears.
template <class T> T *MainWindowControl(const TfmZydPlayer &window, const QString &name) {
  const QList<T *> found = window.findChildren<T *>(name);
  EXPECT_EQ(found.size(), 1) << name.toStdString();
  return found.value(0);
}

class MainWindowBaseTest : public PlayingWindowTest {
protected:
  void SetUp() override {
    PlayingWindowTest::SetUp();
    RemoveDownloadLists();
    QDir(LibraryFolder()).removeRecursively();
    InstallMediaBrowser();
  }
  void TearDown() override {
    window.reset();
    services.reset();
    webProfile.reset();
    UninstallMediaBrowser();
    VynP2PClient.reset();
    Platform::UnregisterModule(VynP2PClientProgId);
    RemoveDownloadLists();
    PlayingWindowTest::TearDown();
  }

  // The download centre's job list and catalog in the per-user folder.
  static void RemoveDownloadLists() {
    for (const char *name : {"DownloadingItems.dat", "LocalDownMan.dat"})
      QFile::remove(UserDataPath + name);
  }
  // The download centre's jobs become one per (state, bytes per second).
  void SetDownloadJobs(const QList<QPair<TUltraMultiDownloadState, float>> &jobs) const {
    TUltraMultiDownloadMan *man = services->Downloads().DownloadMan();
    while (man->ItemList()->Count() > 0)
      man->RemoveItem(man->ItemList()->GetItem(0));
    for (const auto &[state, speed] : jobs) {
      TUltraMultiDownloadItem *job = man->AddNewItem();
      job->DownloadState = state;
      job->DownloadSpeed = speed;
    }
  }
  // The main window's control of the object name (MainWindowControl).
  template <class T = QAction> T *Control(const QString &name) const {
    return MainWindowControl<T>(*window, name);
  }
  // Where the library loader keeps the library.
  static QString LibraryFolder() { return UserDataPath + "Librarys/"; }

  // The program's link finds the fake client from now on.
  std::shared_ptr<FakeP2PClient> ConnectFakeP2P() {
    auto client = std::make_shared<FakeP2PClient>();
    Platform::RegisterModule(VynP2PClientProgId, [client] { return client; });
    VynP2PClientAttempted = false;
    ConnectP2PClient();
    return client;
  }

  // The main window over new services, as a new start of the program makes them.
  TfmZydPlayer &MakeWindow(const QStringList &arguments = {}) {
    window.reset();
    services = std::make_unique<TZydServices>();
    window = std::make_unique<TfmZydPlayer>(*services, arguments, nullptr,
                                            TfmZydPlayer::TBrowserSetup{WebProfile, BrowserHome});
    return *window;
  }

  // The library of Table saved where the loader reads it; then the window made, shown and
  // active on the library's folders view.
  void ShowLibraryView(const LibraryTable &table) {
    {
      TVynMediaManager library(LibraryFolder());
      BuildLibrary(library, table);
      ASSERT_TRUE(library.SaveAll().Saved);
    }
    MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    window->SelectCatalogEntry(5);
    LibraryWindow()->ShowCatalogKind(lstFolders);
  }

  // Runs the events until Done holds (60 s at most). A shutdown test leaves the
  // application's exit behind, which ends a nested event loop at once, so this one polls.
  static bool WaitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 60000); }

  // How many widgets of class T live now.
  template <class T> static int Live() {
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
      count += dynamic_cast<T *>(widget) != nullptr;
    return count;
  }
  // The centre windows that live now, each as "<object name> <how many>", in the order of
  // ZydCentreWindows.h. The widgets are counted; the dispatch window, the library loader and
  // the search centre, which are no widgets, count by their pointer in Centres, the
  // download centre by its page and the upgrade centre by its name.
  QStringList LiveCentres() const { return LiveCentres(Centres()); }
  static QStringList LiveCentres(const TZydCentreWindows &centres) {
    const auto named = [](const char *name) {
      int count = 0;
      for (QWidget *widget : QApplication::allWidgets())
        count += widget->objectName() == name;
      return count;
    };
    const std::pair<const char *, int> counts[] = {
        {"fmDispatchWindow", centres.DispatchWindow ? 1 : 0},
        {"fmLocalManLoader", centres.LocalManLoader ? 1 : 0},
        {"fmWebBrowser", Live<TVynWebBrowserView>()},
        {"fmPlayCenter", Live<TfmPlayCenter>()},
        {"fmDownloadCenter", centres.DownloadCenter ? named("fmDownloadCenterPage") : 0},
        {"fmSearchCenter", centres.SearchCenter ? 1 : 0},
        {"fmDownloadSelector", Live<TfmDownloadSelector>()},
        {"fmMiniPlayCenter", Live<TfmMiniPlayCenter>()},
        {"fmVideoCenter", Live<TfmVideoCenter>()},
        {"fmSyncCenter", Live<TfmSyncCenter>()},
        {"fmOptions", Live<TfmOptions>()},
        {"fmOnlineUpgradeCenter", named("fmOnlineUpgradeCenter")}};
    QStringList live;
    for (const auto &[name, count] : counts)
      if (count > 0)
        live << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(count);
    return live;
  }

  // An entry of the now-playing queue, appended; the now-playing window, when there is one,
  // shows it (as after every command that adds one).
  TVynSimplePlaylistItem *QueueEntry(const QString &fileName, const QString &title,
                                     const QString &artist = QString()) const {
    TVynSimplePlaylistItem *entry = services->Queue().Items()->AddNewItem();
    entry->FileName = fileName;
    entry->Title = title;
    entry->Artist = artist;
    if (window && Centres().PlayCenter)
      Centres().PlayCenter->RefreshList();
    return entry;
  }

  // The main window's centre windows and library window.
  const TZydCentreWindows &Centres() const { return window->Centres(); }
  TfmLocalManager *LibraryWindow() const { return window->LibraryWindow(); }

  // The window shown and active on the library's folders view, then a click on the first
  // song of its first folder: the song the library window's commands act on (nullptr when
  // none took the focus).
  TVynSongItem *ClickFirstFolderSong() {
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->SelectCatalogEntry(5);
    LibraryWindow()->ShowCatalogKind(lstFolders);
    TUltraListShowObject &rows = *LibraryWindow()->ListShow();
    rows.Resize();
    TRect first;
    rows.GetItemRect(1, 0, 0, first);
    QTest::mouseClick(LibraryWindow()->paintMediaBrowser, Qt::LeftButton, {},
                      QPoint(first.Left + 40, (first.Top + first.Bottom) / 2 - rows.ScrollY()));
    return LibraryWindow()->FocusedSong();
  }

  std::unique_ptr<TZydServices> services;
  std::unique_ptr<TfmZydPlayer> window;
  HttpTestServer site;
  // The web browser's profile (nullptr: the program's) and its owner.
  QWebEngineProfile *WebProfile = nullptr;
  std::unique_ptr<QObject> webProfile;
  // The browser's home address (empty: none).
  QString BrowserHome;
};

} // namespace ZydTest
