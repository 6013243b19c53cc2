// The main window's own controls where the web browser is one of the views: catalogue clicks
// switch to it among the others, the wheel over the library's browser scrolls it in library
// views only (not while the web browser shows), add-local-songs stays on the web browser
// when nothing was added, and the cache-mode menu follows the browser's list and drives it.

#include "shell/MainWindowControlsTestSupport.h"
#include "shell/MainWindowTestSupport.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "app/ZydQueue.h"
#include "browser/LocalManager.h"
#include "browser/VynMediaShowPlus.h"
#include "browser/VynShellServicesIntf.h"
#include "online/search/VynSongSearchCaches.h"
#include "shell/common/GlobalResource.h"
#include "support/FakeDialogService.h"
#include "support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

using ZydTest::WebBrowserForm;

namespace {

class MainWindowControls : public ZydTest::WithWebWindows<ZydTest::MainWindowControlsTest> {
protected:
  // A left click on a column of a row, as the user makes it.
  void Click(TUltraNodeId node, int column) {
    Tree().ScrollIntoView(node, false);
    const QRect cell = Tree().visualRect(Tree().IndexOf(node, column));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, cell.center());
  }

  // A wheel turn at a point of the module panel, delivered to the page under it.
  // Target: the widget it is delivered to, the page under the point when none.
  bool Wheel(const QPoint &inModule, int delta, QWidget *target = nullptr) {
    if (!target)
      target = Control<QStackedWidget>("fpModule")->childAt(inModule);
    if (!target)
      target = Control<QStackedWidget>("fpModule");
    const QPoint global = Control<QStackedWidget>("fpModule")->mapToGlobal(inModule);
    input.cursor = global;
    QWheelEvent event(target->mapFromGlobal(global), global, {}, {0, delta}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    return QApplication::sendEvent(target, &event);
  }
};

TEST_F(MainWindowControls, CatalogueClicksSwitchViewsKindsAndPlaylists) {
  MakeLibrary({"Evening", "Road Trip"});
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  struct Case {
    int root, child, column;
    QString hosted; // the module panel's page afterwards
    int kind;       // the library window's catalogue kind afterwards
    int selected;   // the list's selected row afterwards, -1 for none
    QStringList queued; // the play queue's titles afterwards, the queue emptied before
  };
  const Case cases[] = {
      {0, -1, 0, "fmPlayCenter", lstFolders, -1, {}},
      {3, -1, 0, "fmDownloadCenterPage", lstFolders, -1, {}},
      {5, -1, 0, "fmLocalManager", lstFolders, -1, {}},
      {5, 3, 0, "fmLocalManager", lstGenres, -1, {}},
      {6, -1, 0, "fmLocalManager", lstPlaylists, -1, {}},
      // A playlist row shows the playlists with its playlist selected.
      {6, 2, 0, "fmLocalManager", lstPlaylists, 1, {}},
      // The second column of a playlist row plays it as well (its songs, whose files are
      // not there, queued by title and artist in the playlist's order); of an entry it only
      // switches.
      {6, 1, 1, "fmLocalManager", lstPlaylists, 0, {"Dusk Ann", "Night Ann"}},
      {1, -1, 1, "fmWebBrowser", lstFolders, -1, {}},
      {6, 0, 0, "fmLocalManager", lstPlaylists, -1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1/%2/%3").arg(c.root).arg(c.child).arg(c.column).toStdString());
    window->SelectCatalogEntry(1);
    LibraryWindow()->ShowCatalogKind(lstFolders);
    LibraryWindow()->ListShow()->Selection().Clear();
    services->QueueCommands().Clear();
    Click(Node(c.root, c.child), c.column);
    EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget()->objectName(), c.hosted);
    EXPECT_EQ(window->CurrentCatalogIndex(), c.root);
    EXPECT_EQ(LibraryWindow()->CurrentKind(), c.kind);
    TUltraListShowSelectedItemsObject &selection = LibraryWindow()->ListShow()->Selection();
    if (c.selected < 0) {
      EXPECT_EQ(selection.Count(), 0);
    } else {
      EXPECT_EQ(selection.Count(), 1);
      EXPECT_EQ(selection.IndexOf(0, -1, c.selected), 0);
    }
    QStringList queued;
    for (int i = 0; i < services->Queue().Items()->Count(); ++i)
      queued << services->Queue().Items()->GetItem(i)->Title;
    EXPECT_EQ(queued, c.queued);
  }
}

TEST_F(MainWindowControls, TheWheelOverTheLibraryBrowserScrollsItInLibraryViewsOnly) {
  // Enough folders for the folders view to scroll.
  ZydTest::LibraryTable table;
  for (int i = 0; i < 60; ++i)
    table.Folders << QString("Folder %1").arg(i, 2, 10, QChar('0'));
  {
    TVynMediaManager library(LibraryFolder());
    ZydTest::BuildLibrary(library, table);
    ASSERT_TRUE(library.SaveAll().Saved);
  }
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  window->SelectCatalogEntry(5);
  QCoreApplication::processEvents();
  const QWidget *box = LibraryWindow()->paintMediaBrowser;
  const QPoint overBrowser = box->mapTo(Control<QStackedWidget>("fpModule"), box->rect().center());
  const QPoint overToolbar =
      LibraryWindow()->pnlToolbar->mapTo(Control<QStackedWidget>("fpModule"), LibraryWindow()->pnlToolbar->rect().center());
  const QPoint outside(-60, 40); // over the catalogue
  struct Case {
    int entry;
    QPoint at;
    bool scrolls;
  };
  const Case cases[] = {
      {5, overBrowser, true},
      {5, overToolbar, false}, // the library window's answer: not over its browser
      {5, outside, false},
      {1, overBrowser, false},
      {0, overBrowser, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(QString("%1 at %2,%3").arg(c.entry).arg(c.at.x()).arg(c.at.y()).toStdString());
    window->SelectCatalogEntry(c.entry);
    LibraryWindow()->ListShow()->SetScrollY(0);
    Wheel(c.at, -120);
    EXPECT_EQ(LibraryWindow()->ListShow()->ScrollY() > 0, c.scrolls);
  }
  // The copy Qt hands on to a parent of the page under the cursor is the same turn.
  window->SelectCatalogEntry(5);
  LibraryWindow()->ListShow()->SetScrollY(0);
  Wheel(overBrowser, -120, Control<QStackedWidget>("fpModule"));
  EXPECT_EQ(LibraryWindow()->ListShow()->ScrollY(), 0);
  // Handled once: the paint box under the cursor never sees the turn as well.
  EXPECT_TRUE(Wheel(overBrowser, -120));
  const int once = LibraryWindow()->ListShow()->ScrollY();
  LibraryWindow()->ListShow()->SetScrollY(0);
  LibraryWindow()->DoMouseWheel(-120);
  EXPECT_EQ(LibraryWindow()->ListShow()->ScrollY(), once);
}

TEST_F(MainWindowControls, AddLocalSongsSwitchesToNowPlayingOnlyWhenSongsWereAdded) {
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  ASSERT_TRUE(VynMediaFormats);
  MakeWindow();
  window->ShowWebBrowserView(); // no home page: the start showed the now-playing list
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerOpenFiles({});
  Control("actAddLocalSongsToNowPlayings")->trigger();
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Kind, "open");
  EXPECT_EQ(Centres().PlayCenter->Services().Queue().Items()->Count(), 0);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().WebBrowser.data());

  ZydTest::TempDir songs;
  ASSERT_TRUE(ZydTest::WriteAll(songs.File("song.mp3"), "song"));
  dialogs.AnswerOpenFiles({songs.File("song.mp3")});
  Control("actAddLocalSongsToNowPlayings")->trigger();
  EXPECT_EQ(Centres().PlayCenter->Services().Queue().Items()->Count(), 1);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().PlayCenter.data());
  EXPECT_TRUE(Control("miSwitchTo" + QString::number(0))->isChecked());
}

TEST_F(MainWindowControls, CacheModeMenuFollowsTheBrowsersListAndDrivesIt) {
  fmGlobalResource->MediaSettings()->DirectPlaySet->CacheUserMode = cumPlayFast;
  MakeWindow();
  const auto checked = [this] {
    QList<int> modes;
    for (int tag = 0; tag < 4; ++tag)
      if (Control("miCacheUserModes" + QString::number(tag))->isChecked())
        modes << tag;
    return modes;
  };
  EXPECT_EQ(checked(), QList<int>({2}));
  EXPECT_EQ(Control("miCacheUserModes" + QString::number(1))->text(), "ADSL (512K)");

  // A menu item applies the preset of its mode through the options dialog, made once: the
  // dialog shows the mode, the settings take its preset and the windows apply it, and the
  // settings file holds the mode.
  EXPECT_EQ(Centres().Options, nullptr);
  QPointer<TfmOptions> options;
  for (const int mode : {3, 0}) {
    SCOPED_TRACE(mode);
    Control("miCacheUserModes" + QString::number(mode))->trigger();
    EXPECT_EQ(WebBrowserForm()->cbPresetCacheUserMode->currentIndex(), mode);
    ASSERT_NE(Centres().Options, nullptr);
    if (!options)
      options = Centres().Options;
    EXPECT_EQ(Centres().Options, options);
    EXPECT_EQ(Centres().Options->cbPresetCacheUserMode->currentIndex(), mode);
    const TVynMediaSetDirectPlay &play = *fmGlobalResource->MediaSettings()->DirectPlaySet;
    EXPECT_EQ(play.CacheUserMode, mode);
    EXPECT_EQ(Centres().SearchCenter->SearchCaches()->PlayNowCheckTickCount, play.PlayNowCheckTickCount);
    EXPECT_EQ(checked(), QList<int>({mode}));
    EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadInteger("DirectPlay", "CacheUserMode", -1), mode);
  }

  // After a change of the settings the menu shows the browser's list again.
  fmGlobalResource->MediaSettings()->DirectPlaySet->CacheUserMode = cumLowNet;
  window->ApplyOptions();
  EXPECT_EQ(checked(), QList<int>({1}));
}

} // namespace
