#include "shell/MainWindowBaseTestSupport.h"

#include "shell/DownloadCenterTestSupport.h"

#include "app/ZydQueue.h"
#include "library/LibraryTable.h"
#include "shell/sync/SyncCenter.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"

#include <QHeaderView>
#include <filesystem>
#include <optional>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSlider>
#include <QToolButton>
#include <sys/stat.h>

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/Platform/Messages.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/ScanWizard.h"
#include <QPushButton>
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynSongItem.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "support/FakeDialogService.h"
#include "support/MediaFixtures.h"
#include "support/ReadOnlyFolder.h"
#include "library/scan/UltraScanFrame.h"
#include "library/VynLocalManager.h"
#include "library/VynSongsManager.h"
#include "shell/dialogs/AskProblem.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "playback/VynSimplePlaylistManager.h"
#include "app/VynTargetFolderHistory.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"

// The main window without the web windows (their cases are in web/MainWindowWeb_test.cpp).
using MainWindowTest = ZydTest::MainWindowBaseTest;
using namespace std::chrono_literals;

namespace {

// The files the shutdown writes, in the order it writes them: the download centre's
// catalogue and job list (a finished song's entry before its job leaves the list), the play
// queue, the library.
QStringList ShutdownFiles() {
  return {UserDataPath + "LocalDownMan.dat", UserDataPath + "DownloadingItems.dat",
          VynPlaylistFileName(), UserDataPath + "Librarys/AllSongLinks.dat"};
}

// Each of Files exists, written in the order given (equal times allowed: the file system's
// clock is coarse).
void ExpectWrittenInOrder(const QStringList &files) {
  auto last = std::filesystem::file_time_type::min();
  for (const QString &file : files) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_TRUE(QFile::exists(file));
    const auto written = std::filesystem::last_write_time(file.toStdString());
    EXPECT_GE(written, last);
    last = written;
  }
}

// A search of "Harbour Lights" in the search box (no engine ships: nothing is asked of
// any site), which puts the keyword into the search box's history.
void SearchHarbourLights(TfmZydPlayer &window) {
  window.SearchBox().cbSearchSong->setEditText("Harbour Lights");
  window.SearchBox().actSearchSongExecute();
}

// What else the shutdown keeps: in the options file the search box's history (after
// SearchHarbourLights) and the download folders, in the settings file the mini player's
// state.
void ExpectShutdownKept() {
  const QByteArray options = ZydTest::ReadAll(OptionsIniName);
  for (const char *kept : {"[SearchKeyList]", "Harbour Lights", "[TargetFolderHistories]"})
    EXPECT_TRUE(options.contains(kept)) << kept;
  EXPECT_TRUE(ZydTest::ReadAll(UserDataPath + SettingsIniName).contains("[MiniPlayer]"));
}

// A key of the stored "MainFormState".
int StoredState(const QString &key) {
  return QSettings(UserDataPath + SettingsIniName, QSettings::IniFormat)
      .value("MainFormState/" + key, -1)
      .toInt();
}

// Runs Then when Watched hides.
class HideWatch : public QObject {
public:
  HideWatch(QObject *watched, std::function<void()> then) : then_(std::move(then)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Hide)
      then_();
    return false;
  }

private:
  std::function<void()> then_;
};

// Answers the next modal ask-again dialog with Button once it shows.
void AnswerAsk(bool yes, bool *asked) {
  QTimer::singleShot(0, [yes, asked] {
    auto *dialog = dynamic_cast<TfmAskProblem *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    *asked = true;
    (yes ? dialog->btnYes : dialog->btnNo)->click();
  });
}

} // namespace

// ---- creators and views ----

TEST_F(MainWindowTest, MiniPlayerAndRescanCommands) {
  MakeWindow();
  // Closed by the user, the mini player still shows when the window goes out of sight on
  // this desktop, which has no tray: it is then the way back (with a tray it stays hidden,
  // MainWindowTray_xvfb_test); the window coming back hides it.
  Centres().MiniPlayCenter->close();
  window->TrayMinimized();
  EXPECT_TRUE(Centres().MiniPlayCenter->isVisible());
  window->TrayRestored();
  EXPECT_FALSE(Centres().MiniPlayCenter->isVisible());
  Control("actShowMiniPlayer")->trigger();
  EXPECT_TRUE(Centres().MiniPlayCenter->isVisible());
  Centres().MiniPlayCenter->move(10, 300);
  Control("actResetMiniPlayerPos")->trigger();
  EXPECT_EQ(Centres().MiniPlayCenter->pos(), QPoint(820, 0));
  window->TrayRestored();
  EXPECT_FALSE(Centres().MiniPlayCenter->isVisible());
  EXPECT_TRUE(Centres().MiniPlayCenter->VisibleWanted());
  // The rescan shows the library window and runs its own rescan command, which opens the
  // scan wizard modally; the user closes it.
  QSignalSpy rescan(LibraryWindow()->Action("actRescanMyComputer"), &QAction::triggered);
  bool wizardShown = false;
  QTimer::singleShot(0, [this, &wizardShown] {
    TfmScanWizard *wizard = LibraryWindow()->ScanWizard();
    wizardShown = wizard && wizard->isVisible();
    if (wizard)
      wizard->btnClose->click();
  });
  Control("actRescanMyComptuer")->trigger();
  EXPECT_TRUE(wizardShown);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), LibraryWindow());
  EXPECT_TRUE(LibraryWindow()->isVisible());
  EXPECT_EQ(rescan.count(), 1);
}

// The now-playing window's library requests reach the loader's library; the library window's
// browser is the library's song source.
TEST_F(MainWindowTest, TheNowPlayingHostAddsRatesAndCountsSongsInTheLibrary) {
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  const std::unique_ptr<void, void (*)(void *)> disconnect(&VynMediaFormats,
                                                           [](void *) { FinalizeMediaFormats(); });
  ASSERT_TRUE(VynMediaFormats);
  ZydTest::TempDir music;
  const QString song = music.File("harbour.mp3");
  const QString cached = fmGlobalResource->GetCachesFolder() + "cached.mp3";
  ASSERT_TRUE(QDir().mkpath(fmGlobalResource->GetCachesFolder()));
  for (const QString &file : {song, cached})
    ASSERT_TRUE(ZydTest::MakeMediaFile(file, ZydTest::MediaKind::Mp3)) << file.toStdString();
  MakeWindow();
  EXPECT_TRUE(fmGlobalResource->IsSongSourceControl(LibraryWindow()->paintMediaBrowser, nullptr));

  IVynPlayCenterHost &host = Centres().PlayCenter->Host();
  TVynSongItem *added = host.AddFileToLibrary(song, mctAudio);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(host.AddFileToLibrary(song, mctAudio), added) << "found, not added again";
  EXPECT_EQ(Centres().LocalManLoader->MediaManager()->GetSongs()->GetSongCount(), 1);
  EXPECT_EQ(LibraryWindow()->GetCatalogTitle(lstFolders, 1), "1");
  EXPECT_EQ(host.AddFileToLibrary(cached, mctAudio), nullptr) << "cached songs stay out";
  EXPECT_EQ(host.AddFileToLibrary(music.File("gone.mp3"), mctAudio), nullptr);
  EXPECT_EQ(Centres().LocalManLoader->MediaManager()->GetSongs()->GetSongCount(), 1);

  host.SetSongRate(added, 8);
  EXPECT_EQ(added->Rate, 8);
  host.RecordSongPlayed(added);
  host.RecordSongPlayed(nullptr);
  TVynRecentlyPlayedSongsItem *recent =
      Centres().LocalManLoader->MediaManager()->GetMyHabits()->RecentlyPlayedSongs();
  ASSERT_EQ(recent->Count(), 1);
}

TEST_F(MainWindowTest, CatalogueEntriesSelectTheirViews) {
  MakeWindow();
  const std::pair<int, int> entries[] = {{0, 0}, {1, 1}, {2, 4}, {3, 5}, {4, 6},
                                         {5, 2}, {6, 3}, {9, 0}, {-1, 0}};
  for (const auto &[index, view] : entries) {
    SCOPED_TRACE(index);
    window->SelectCatalogEntry(index);
    EXPECT_EQ(window->CurrentCatalogIndex(), index);
    EXPECT_EQ(window->CurrentView(), view);
  }
  window->SelectCatalogEntry(9);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().PlayCenter.data());
}

TEST_F(MainWindowTest, ThePlayButtonsDriveTheNowPlayingWindow) {
  MakeWindow();
  const QString song = UserDataPath + "harbour.mp3";
  ASSERT_TRUE(ZydTest::WriteAll(song, "song"));
  QueueEntry(song, "Harbour Lights");
  Centres().PlayCenter->RefreshList();
  EXPECT_FALSE(window->PlayStrip().btnPlay->isHidden());
  EXPECT_TRUE(window->PlayStrip().btnPause->isHidden());
  Kernel->Calls.clear();
  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  EXPECT_TRUE(Kernel->Calls.contains("SetFileName " + song));
  EXPECT_TRUE(window->PlayStrip().btnPlay->isHidden());
  EXPECT_FALSE(window->PlayStrip().btnPause->isHidden());
  Kernel->Calls.clear();
  QTest::mouseClick(window->PlayStrip().btnPause, Qt::LeftButton);
  EXPECT_EQ(Kernel->Calls, QStringList{"Pause"});
  EXPECT_FALSE(window->PlayStrip().btnPlay->isHidden());
  // The library reaches the queue's commands through the shell.
  EXPECT_EQ(&VynLibraryShell()->PlayCenter(),
            static_cast<IVynPlayCenterWindow *>(&Centres().PlayCenter->Services().QueueCommands()));
  QFile::remove(song);
}

// Play with an empty now-playing list starts nothing and pretends nothing: its button is
// greyed and stays Play (a click on the song's title plays nothing either), and the list
// offers no Pause; a song added then plays at the button's click. The playing song's
// buttons (lyric, ring, another link) and their menu are greyed while no song plays. In
// English and traditional Chinese.
TEST_F(MainWindowTest, PlayWithAnEmptyListStaysPlayAndTheSongButtonsWaitForASong) {
  const QString song = UserDataPath + "harbour.mp3";
  ASSERT_TRUE(ZydTest::WriteAll(song, "song"));
  const auto removeSong = qScopeGuard([&] {
    QFile::remove(song);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  });
  for (const int language : {1, 3}) {
    SCOPED_TRACE(language);
    MakeWindow();
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    TVynPlayStrip &strip = window->PlayStrip();
    TfmPlayCenter &list = *Centres().PlayCenter;
    // Whether each of the playing song's buttons, and of its menu's items, is offered.
    const auto songCommands = [&] {
      QList<bool> offered{strip.btnPlayLyric->isEnabled(), strip.btnPlayRing->isEnabled(),
                          strip.btnPlayingNextLinkItem->isEnabled()};
      for (QAction *item : strip.pmPlayPanel->actions())
        offered << item->isEnabled();
      return offered;
    };
    const QList<bool> none(6, false);
    Kernel->Calls.clear();
    EXPECT_FALSE(strip.btnPlay->isEnabled());
    EXPECT_EQ(strip.btnPlay->State(), tbsDisable); // drawn greyed
    EXPECT_EQ(strip.btnPlayRing->State(), tbsDisable);
    QTest::mouseClick(strip.btnPlay, Qt::LeftButton);
    QTest::mouseClick(strip.lblSongTitle, Qt::LeftButton);
    EXPECT_TRUE(Kernel->Calls.isEmpty()) << Kernel->Calls.join(", ").toStdString();
    EXPECT_FALSE(strip.btnPlay->isHidden());
    EXPECT_TRUE(strip.btnPause->isHidden());
    // The list's menu: Play greyed, no Pause.
    EXPECT_TRUE(list.pmPlaylist->actions().contains(list.actPlay));
    EXPECT_TRUE(list.actPlay->isVisible());
    EXPECT_FALSE(list.actPlay->isEnabled());
    EXPECT_FALSE(list.actPause->isVisible());
    EXPECT_EQ(songCommands(), none);

    QueueEntry(song, "Harbour Lights", "The Lanterns");
    list.RefreshList();
    EXPECT_TRUE(strip.btnPlay->isEnabled());
    EXPECT_EQ(strip.btnPlay->State(), tbsNormal);
    QTest::mouseClick(strip.btnPlay, Qt::LeftButton);
    EXPECT_TRUE(Kernel->Calls.contains("SetFileName " + song));
    EXPECT_TRUE(strip.btnPlay->isHidden());
    EXPECT_FALSE(strip.btnPause->isHidden());
    EXPECT_TRUE(list.actPause->isVisible());
    // One link: no other link to switch to.
    EXPECT_EQ(songCommands(), (QList<bool>{true, true, false, true, true, true}));

    list.actStop->trigger();
    EXPECT_EQ(songCommands(), none);
    EXPECT_FALSE(strip.btnPlay->isHidden());
    EXPECT_TRUE(strip.btnPlay->isEnabled());
  }
}

// Prev and Next with an empty now-playing list have no song to go to and pretend nothing: the
// strip's buttons, the mini player's and the list's menu items (through its functions
// button) are greyed, and a click on each plays nothing. A song added through the list's
// menu offers them all, and the strip's Next plays it. In English and simplified Chinese.
TEST_F(MainWindowTest, PrevAndNextAreGreyedOnAnEmptyListAndOfferedOnceASongIsAdded) {
  // The media formats, which the list's file dialog asks, connected anew (the link
  // connects once otherwise).
  RegisterMediaFormatsModule();
  VynMediaFormatsAttempted = false;
  ConnectMediaFormats();
  const auto finish = qScopeGuard([] {
    FinalizeMediaFormats();
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
  });
  ASSERT_TRUE(VynMediaFormats);
  ZydTest::TempDir music;
  const QString song = music.File("harbour.mp3");
  ASSERT_TRUE(ZydTest::MakeMediaFile(song, ZydTest::MediaKind::Mp3));
  for (const int language : {1, 2}) {
    SCOPED_TRACE(language);
    // A new start with an empty list: the last round's saved list goes.
    window.reset();
    services.reset();
    QFile::remove(VynPlaylistFileName());
    MakeWindow();
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SelectCatalogEntry(9);
    TVynPlayStrip &strip = window->PlayStrip();
    TfmPlayCenter &list = *Centres().PlayCenter;
    TfmMiniPlayCenter &mini = *Centres().MiniPlayCenter;
    mini.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mini));
    const QList<TUltraTransButton *> buttons{strip.btnPrev, strip.btnNext, mini.btnPrev,
                                             mini.btnNext};
    // The list's menu as its functions button drops it.
    const auto dropMenu = [&]() -> QMenu & {
      QTest::mouseClick(list.btnFunctions, Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([&] { return list.pmPlaylist->isVisible(); }));
      return *list.pmPlaylist;
    };
    // Whether each button, then Prev and Next in the list's menu, is offered.
    const auto offered = [&] {
      QList<bool> shown;
      for (TUltraTransButton *button : buttons)
        shown << button->isEnabled();
      QMenu &menu = dropMenu();
      for (QAction *item : {list.actPrev, list.actNext})
        shown << (menu.actions().contains(item) && item->isVisible() && item->isEnabled());
      menu.hide();
      return shown;
    };
    Kernel->Calls.clear();
    EXPECT_EQ(offered(), QList<bool>(6, false));
    for (TUltraTransButton *button : buttons)
      QTest::mouseClick(button, Qt::LeftButton);
    for (QAction *item : {list.actPrev, list.actNext}) {
      QMenu &menu = dropMenu();
      EXPECT_TRUE(ClickMenuItem(menu, item->text()));
      menu.hide();
    }
    EXPECT_TRUE(Kernel->Calls.isEmpty()) << Kernel->Calls.join(", ").toStdString();
    EXPECT_EQ(services->Queue().PlayingIndex(), -1);

    {
      ZydTest::FakeDialogService dialogs;
      dialogs.AnswerOpenFiles({song});
      QMenu &menu = dropMenu();
      ASSERT_TRUE(ClickMenuItem(menu, list.N1->title()));
      ASSERT_TRUE(QTest::qWaitFor([&] { return list.N1->isVisible(); }));
      ASSERT_TRUE(ClickMenuItem(*list.N1, list.actAddLocalSongs->text()));
    }
    ASSERT_EQ(services->Queue().Items()->Count(), 1);
    EXPECT_EQ(offered(), QList<bool>(6, true));
    QTest::mouseClick(strip.btnNext, Qt::LeftButton);
    EXPECT_TRUE(Kernel->Calls.contains("SetFileName " + song))
        << Kernel->Calls.join(", ").toStdString();
    EXPECT_EQ(services->Queue().PlayingIndex(), 0);
    mini.hide();
  }
}

// ---- title and speed ----

TEST_F(MainWindowTest, TitleAlternatesAtMostOncePerFiveSecondsAndOnlyWhenUpdated) {
  MakeWindow();
  EXPECT_EQ(window->windowTitle(), "Zyd Media Player");
  EXPECT_EQ(ApplicationTitle, "Zyd Media Player");
  const QString file = UserDataPath + "harbour.mp3";
  ASSERT_TRUE(ZydTest::WriteAll(file, "song"));
  const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
  QueueEntry("/music/a.mp3", "Rain");
  QueueEntry(file, "Harbour Lights", "The Lanterns");
  Centres().PlayCenter->Services().Queue().Play(1);
  SetDownloadJobs({{mldsDownloading, 2097152}});
  const QString song = " Harbour Lights - The Lanterns - [ Zyd Media Player ]";
  const QString speed = "2.00MB/s Downloading - [ Zyd Media Player ]";

  const std::pair<qint64, QString> steps[] = {
      {0, song},  // the phase changed last at 0; the clock reads 1,000
      {5000, song}, // 6,000: more than 5,000 ms since 0, so the phase flips after this text
      {0, speed}, {4999, speed}, {1, speed}, // 11,000: exactly 5,000 ms, no flip yet
      {1, speed}, {0, song}};
  for (const auto &[advance, title] : steps) {
    clock_->Advance(advance);
    window->UpdateTotalDownloadSpeed();
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(ApplicationTitle, "Zyd Media Player");
  }
  // Time alone changes nothing.
  clock_->Advance(60000);
  QTest::qWait(10);
  EXPECT_EQ(window->windowTitle(), song);
  EXPECT_EQ(window->TrayIcon()->Hint(), song);
  // Without a running download the speed's phase names the song too.
  SetDownloadJobs({});
  for (const QString &title : {song, song}) {
    window->UpdateTotalDownloadSpeed(); // the first call flips the phase after its text
    EXPECT_EQ(window->windowTitle(), title);
  }
  // Nothing playing and nothing downloading: the caption alone, in both phases.
  Centres().PlayCenter->Services().Queue().Stop();
  for (int step = 0; step < 2; ++step) {
    clock_->Advance(5001);
    window->UpdateTotalDownloadSpeed();
    EXPECT_EQ(window->windowTitle(), "Zyd Media Player");
  }
}

// The title names the song that plays, and only that: not the entry a new start remembers
// from the last run, nor one stopped with Stop, nor the last one once it has ended.
TEST_F(MainWindowTest, TheTitleNamesOnlyASongThatPlays) {
  const QString caption = "Zyd Media Player";
  const QString playing = " Harbour Lights - The Lanterns - [ Zyd Media Player ]";
  const QString file = UserDataPath + "harbour.mp3";
  ASSERT_TRUE(ZydTest::WriteAll(file, "song"));
  const auto removeFile = qScopeGuard([&] { QFile::remove(file); });
  MakeWindow();
  QueueEntry(file, "Harbour Lights", "The Lanterns");
  Centres().PlayCenter->RefreshList();
  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  EXPECT_EQ(window->windowTitle(), playing);
  services->SaveQueue();

  // A new start: the queue remembers its entry, nothing plays.
  MakeWindow();
  ASSERT_EQ(services->Queue().PlayingIndex(), 0);
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_EQ(window->TrayIcon()->Hint(), caption);
  window->UpdateTotalDownloadSpeed(); // the title's next update names nothing either
  EXPECT_EQ(window->windowTitle(), caption);

  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  EXPECT_EQ(window->windowTitle(), playing);
  Centres().PlayCenter->actStop->trigger();
  EXPECT_EQ(window->windowTitle(), caption);

  // The only entry plays to its end: the queue stops there.
  QTest::mouseClick(window->PlayStrip().btnPlay, Qt::LeftButton);
  EXPECT_EQ(window->windowTitle(), playing);
  Kernel->Fire(pcePlayComplete);
  QTRY_COMPARE(window->windowTitle(), caption);
  EXPECT_FALSE(services->Queue().Playing());
}

TEST_F(MainWindowTest, SpeedLabelSumsTheRunningJobs) {
  MakeWindow();
  using Jobs = QList<QPair<TUltraMultiDownloadState, float>>;
  const std::pair<Jobs, QString> cases[] = {
      {{{mldsDownloading, 1048576}}, "1.00MB/s"},
      {{{mldsDownloading, 1000 * 1024 - 11}}, "999.99KB/s"},
      {{{mldsDownloading, 524288}, {mldsDownloading, 1048576}}, "1.50MB/s"},
      {{{mldsDownloading, 1024}, {mldsDownloadPause, 4194304}}, "1.00KB/s"},
      {{{mldsDownloading, 0}}, ""},
      {{{mldsDownloading, -300}}, ""},
      {{}, ""}};
  for (const auto &[jobs, label] : cases) {
    SetDownloadJobs(jobs);
    window->UpdateTotalDownloadSpeed();
    EXPECT_EQ(window->TotalDownloadSpeedText(), label);
    EXPECT_EQ(Centres().DownloadCenter->lbAllDownloadSpeed->text(), label); // the centre's status bar
  }
}

// ---- sizes and the stored state ----

TEST_F(MainWindowTest, SizesMarginsAndTheCatalogueLayout) {
  MakeWindow();
  // The frame's position and the client size.
  EXPECT_EQ(window->pos(), QPoint(130, 142));
  EXPECT_EQ(window->size(), QSize(1020, 740));
  window->resize(600, 400);
  EXPECT_EQ(window->size(), QSize(750, 550));
  const QRect module = Control<QStackedWidget>("fpModule")->geometry();
  EXPECT_GE(module.x(), 168);
  EXPECT_EQ(module.x(), window->Catalog().geometry().right() + 1);
  EXPECT_EQ(750 - (module.x() + module.width()), 8);
  EXPECT_EQ(550 - (module.y() + module.height()), 48);

  Control("actHideCatalog")->trigger();
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->x(), 42);
  EXPECT_EQ(750 - Control<QStackedWidget>("fpModule")->geometry().right() - 1, 8);
  EXPECT_TRUE(window->Catalog().pnlCatalog->isHidden());
  EXPECT_FALSE(window->Catalog().pnlMiniCatalogList->isHidden());
  EXPECT_FALSE(fmGlobalResource->MediaSettings()->GeneralSet->CatalogShowed);

  // After a restart the catalogue shows again.
  window.reset();
  MakeWindow();
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->x(), module.x());
  EXPECT_FALSE(window->Catalog().pnlCatalog->isHidden());
}

// In every language each text shows whole in the shown window: each catalogue entry's text
// fits the text rect the style gives its title cell, inside the tree's view, and each
// quick-seek caption of the library view fits its button when lit (bold); the search kinds
// stand side by side as wide as their texts, the position bar is as high as it needs above
// the module panel, and every header section of the lists is as wide as its caption.
TEST_F(MainWindowTest, TextsAreNotCutInAnyLanguage) {
  MakeWindow();
  window->SyncCentre();
  ASSERT_TRUE(ShowAndWait(*window));
  window->SelectCatalogEntry(5); // the library view, with its quick-seek bar
  const QList<TUltraVirtualTree *> lists = {Centres().DownloadSelector->treeSearchResult,
                                            Centres().DownloadCenter->treeDownloading,
                                            Centres().DownloadCenter->treeDownloaded,
                                            Centres().PlayCenter->treePlaylist, Centres().SyncCenter->treeUsedSongs};
  for (int language = 1; language <= TUltraLangDispatcher::LanguageCount(); ++language) {
    SCOPED_TRACE(language);
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    QApplication::sendPostedEvents(); // the panels' layouts follow the new widths
    TUltraVirtualTree &catalog = *window->Catalog().treeCatalog;
    const QStyle &style = *catalog.style();
    // The text margin the style leaves on each side of an item's text.
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &catalog) + 1;
    const int picture = style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &catalog);
    int rows = 0;
    for (TUltraNodeId node = catalog.GetFirst(); node; node = catalog.GetNext(node)) {
      const QModelIndex index = catalog.Model()->IndexOf(node, 0);
      QStyleOptionViewItem cell;
      cell.initFrom(&catalog);
      cell.widget = &catalog;
      cell.rect = catalog.visualRect(index);
      cell.text = index.data().toString();
      cell.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
      cell.decorationSize = QSize(picture, picture);
      cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
      ASSERT_FALSE(cell.rect.isEmpty()) << cell.text.toStdString();
      ++rows;
      const QRect text = style.subElementRect(QStyle::SE_ItemViewItemText, &cell, &catalog);
      EXPECT_LE(cell.fontMetrics.horizontalAdvance(cell.text), text.width() - 2 * margin)
          << cell.text.toStdString();
      EXPECT_LE(text.right(), catalog.viewport()->width()) << cell.text.toStdString();
    }
    EXPECT_GT(rows, 10);
    for (QToolButton *button : LibraryWindow()->QuickSeekButtons) {
      QFont bold = button->font();
      bold.setBold(true);
      const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
      EXPECT_LE(QFontMetrics(bold).horizontalAdvance(button->text()) + 2 * frame, button->width())
          << button->text().toStdString();
    }
    const QList<QRadioButton *> kinds = {window->SearchBox().rbSearchSongMP3, window->SearchBox().rbSearchSongAccompaniment,
                                         window->SearchBox().rbSearchSongMV};
    for (int i = 0; i < kinds.size(); ++i) {
      EXPECT_GE(kinds[i]->width(), kinds[i]->sizeHint().width()) << kinds[i]->text().toStdString();
      if (i > 0) {
        EXPECT_LT(kinds[i - 1]->geometry().right(), kinds[i]->x());
      }
    }
    const QSlider *position = window->PlayStrip().tbSongPos;
    EXPECT_GE(position->height(), position->sizeHint().height());
    EXPECT_LE(position->mapTo(window.get(), QPoint(0, position->height() - 1)).y(), Control<QStackedWidget>("fpModule")->y());
    window->SwitchView(7, true); // the sync list measures its captions when it shows
    for (TUltraVirtualTree *list : lists)
      for (int column = 0; column < list->ColumnCount(); ++column)
        if (!list->header()->isSectionHidden(column)) {
          EXPECT_GE(list->header()->sectionSize(column), list->header()->sectionSizeHint(column))
              << list->objectName().toStdString() << " " << list->ColumnText(column).toStdString();
        }
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(MainWindowTest, StoredStateRestoresAndAMaximisedWindowKeepsItsStoredSize) {
  const auto fixture = [](int state) {
    return QString("[MainFormState]\nWindowState=%1\nLeft=40\nTop=30\nWidth=900\nHeight=650\n"
                   "Saved=1\n").arg(state).toUtf8();
  };
  ASSERT_TRUE(ZydTest::WriteAll(SettingsFile(), fixture(2)));
  MakeWindow();
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  window->SaveFormState();
  EXPECT_EQ(StoredState("Width"), 900);
  EXPECT_EQ(StoredState("Height"), 650);
  EXPECT_EQ(StoredState("WindowState"), 2);

  window.reset();
  ASSERT_TRUE(ZydTest::WriteAll(SettingsFile(), fixture(0)));
  MakeWindow();
  EXPECT_EQ(window->pos(), QPoint(40, 30));
  EXPECT_EQ(window->size(), QSize(900, 650));
  EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
}

// ---- close, quit and shutdown ----

// The notice names the menus and the item that really quit: the quit item of the main menu
// behind the window's menu button (and of the tray icon's menu where there is a tray), in
// every language; without a tray, the mini player's command that brings the window back.
TEST_F(MainWindowTest, TheCloseNoticeNamesTheMenusAndTheQuitItemTheProgramHas) {
  MakeWindow();
  ASSERT_TRUE(Control<QMenu>("pmTrayIcon")->actions().contains(Control("actQuit")));
  ASSERT_TRUE(Control<QMenu>("mmMain")->actions().contains(Control("actQuit")));
  for (int language = 1; language <= TUltraLangDispatcher::LanguageCount(); ++language) {
    fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(language);
    window->show();
    Notices.clear();
    window->close();
    ASSERT_EQ(Notices.size(), 1);
    const QString text = Notices[0].Text;
    EXPECT_TRUE(text.contains(Control("actQuit")->text())) << text.toStdString();
    EXPECT_TRUE(text.contains(Control<QToolButton>("spMainTitleButtons0")->text())) << text.toStdString();
    // This desktop has no tray: the notice speaks of the mini player and its command.
    EXPECT_TRUE(text.contains(Centres().MiniPlayCenter->actRestore->text())) << text.toStdString();
  }
  fmUltraGlobalRes->LangDispatcher->SetActiveLanguage(1);
}

TEST_F(MainWindowTest, QuitAsksTheAskAgainQuestionWhenThePromptIsOn) {
  MakeWindow();
  bool asked = false;
  AnswerAsk(false, &asked);
  Control("actQuit")->trigger();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(fmUltraGlobalRes->Terminating());
  EXPECT_FALSE(window->ShutdownDone());

  asked = false;
  AnswerAsk(true, &asked);
  Control("actQuit")->trigger();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(fmUltraGlobalRes->Terminating());
  EXPECT_TRUE(window->ShutdownDone());
}

TEST_F(MainWindowTest, QuitWithThePromptOffAsksNothing) {
  fmGlobalResource->MediaSettings()->GeneralSet->MsgPrompts->ExitProgram = false;
  MakeWindow();
  Control("actQuit")->trigger();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(window->ShutdownDone());
}

// Quit: the windows go before anything is saved, then every save is on disk, and the
// player kernel is left as it is (its end waits for whatever its threads do, a file the
// decoder opens for minutes): the process ends after the saves.
TEST_F(MainWindowTest, QuitHidesTheWindowsFirstSavesAndLeavesThePlayerKernelOpen) {
  fmGlobalResource->MediaSettings()->GeneralSet->MsgPrompts->ExitProgram = false;
  MakeWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(ZydTest::WriteAll(UserDataPath + "a.mp3", "song"));
  QueueEntry(UserDataPath + "a.mp3", "a.mp3");
  Centres().PlayCenter->Services().Queue().Play(0);
  for (const QString &file : ShutdownFiles())
    QFile::remove(file);
  // What is on disk when the main window hides.
  QStringList savedAtHide;
  bool hidden = false;
  HideWatch watch(window.get(), [&] {
    hidden = true;
    for (const QString &file : ShutdownFiles())
      if (QFile::exists(file))
        savedAtHide << file;
  });
  Kernel->Calls.clear();
  Control("actQuit")->trigger();
  ASSERT_TRUE(window->ShutdownDone());
  EXPECT_TRUE(hidden);
  EXPECT_EQ(savedAtHide, QStringList());
  for (QWidget *shown : QApplication::topLevelWidgets())
    EXPECT_FALSE(shown->isVisible()) << shown->objectName().toStdString();
  ExpectWrittenInOrder(ShutdownFiles());
  EXPECT_FALSE(Kernel->Calls.contains("CloseKernel")) << Kernel->Calls.join(", ").toStdString();
  QFile::remove(UserDataPath + "a.mp3");
}

// The saves run in order (downloads, queue, library), each once: a second shutdown and the
// close of the terminating window write nothing again.
TEST_F(MainWindowTest, ShutdownRunsItsStepsInOrderOnce) {
  ZydTest::TempDir downloads;
  fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
  MakeWindow();
  window->SyncCentre();
  SearchHarbourLights(*window);
  for (const char *name : {"a.mp3", "b.mp3"}) {
    ASSERT_TRUE(ZydTest::WriteAll(UserDataPath + name, "song"));
    QueueEntry(UserDataPath + name, name);
  }
  Centres().PlayCenter->Services().Queue().SetPlayingIndex(1);
  window->SaveAndShutdown();
  EXPECT_TRUE(fmUltraGlobalRes->Terminating());
  EXPECT_EQ(StoredState("Width"), 1020);
  ExpectWrittenInOrder(ShutdownFiles());
  ExpectShutdownKept();
  // The queue was saved before it stopped: the playing entry is the one to start with.
  EXPECT_EQ(TUltraIniFile(SettingsFile()).ReadInteger("Playlist", "PlayingIndex", -1), 1);
  EXPECT_EQ(Centres().DownloadCenter->Downloads().DownloadMan()->ActiveCount(), 0);

  for (const QString &file : ShutdownFiles())
    QFile::remove(file);
  window->SaveAndShutdown();
  window->close();
  for (const QString &file : ShutdownFiles())
    EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  for (const char *name : {"a.mp3", "b.mp3"})
    QFile::remove(UserDataPath + name);
}

// A save that fails (its file cannot be written: a folder stands in its place) keeps none
// of the later saves from running.
TEST_F(MainWindowTest, AFailingSaveKeepsNoLaterSaveFromRunning) {
  const QStringList blocked[] = {
      {OptionsIniName},         // the download folders and the search box's words
      {VynPlaylistFileName()},  // the play queue
      {UserDataPath + "LocalDownMan.dat", UserDataPath + "DownloadingItems.dat"}};
  for (const QStringList &files : blocked) {
    SCOPED_TRACE(files.join(", ").toStdString());
    window.reset();
    for (const QString &file : ShutdownFiles())
      QFile::remove(file);
    MakeWindow();
    window->SyncCentre();
    for (const QString &file : files) {
      QFile::remove(file);
      ASSERT_TRUE(QDir().mkpath(file));
    }
    window->SaveAndShutdown();
    EXPECT_TRUE(window->ShutdownDone());
    QStringList later = ShutdownFiles();
    for (const QString &file : files)
      later.removeAll(file);
    ExpectWrittenInOrder(later);
    for (const QString &file : files)
      ASSERT_TRUE(QDir(file).removeRecursively());
  }
}

TEST_F(MainWindowTest, SessionEndSavesAndShutsDownOnce) {
  MakeWindow();
  const QString library = LibraryFolder() + "AllSongLinks.dat";
  window->TrayIcon()->EndSession();
  EXPECT_TRUE(fmUltraGlobalRes->Terminating());
  EXPECT_TRUE(window->ShutdownDone());
  EXPECT_TRUE(QFile::exists(library));
  QFile::remove(library);
  window->TrayIcon()->EndSession();
  EXPECT_FALSE(QFile::exists(library));
}

// The program ends by _exit after its shutdown, which destroys no window: the library
// window's search words are saved by the shutdown itself, and the next start reads them.
TEST_F(MainWindowTest, LibrarySearchWordsTypedBeforeTheShutdownAreThereAtTheNextStart) {
  MakeWindow();
  ASSERT_NE(LibraryWindow(), nullptr);
  QComboBox *box = LibraryWindow()->cbSearch;
  for (const char *word : {"Delta", "Echo"}) {
    box->lineEdit()->clear();
    box->setFocus();
    QTest::keyClicks(box, word);
    QFocusEvent leave(QEvent::FocusOut);
    QCoreApplication::sendEvent(box, &leave);
  }
  window->SaveAndShutdown();
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadString("LocalSearchHistories", "Item1", ""), "Echo");
  // A library window made afresh reads the saved history.
  TfmLocalManager next;
  ASSERT_EQ(next.cbSearch->count(), 2);
  EXPECT_EQ(next.cbSearch->itemText(0), "Delta");
  EXPECT_EQ(next.cbSearch->itemText(1), "Echo");
}

// ---- start-up ----

TEST_F(MainWindowTest, StartupTimerRunsAfter800msOfTheClock) {
  const QString firstRun = UserDataPath + "FirstRun.txt";
  ASSERT_TRUE(ZydTest::WriteAll(firstRun, "1"));
  fmGlobalResource->LocalSettings().PlaySet->StartupPlayed = true;
  fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder = "/home/me/Music/";
  auto client = ConnectFakeP2P();
  MakeWindow();
  for (const char *name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"}) {
    ASSERT_TRUE(ZydTest::WriteAll(UserDataPath + name, "song"));
    QueueEntry(UserDataPath + name, name);
  }
  Centres().PlayCenter->Services().Queue().SetPlayingIndex(3);
  Kernel->Calls.clear();
  EXPECT_FALSE(window->SearchBox().rbSearchSongMV->isHidden());
  ASSERT_TRUE(Control<QTimer>("tmStartup")->isActive());
  EXPECT_EQ(Control<QTimer>("tmStartup")->interval() <= TfmZydPlayer::kStartupDelay, true);

  clock_->Advance(799);
  window->tmStartupTimer();
  EXPECT_TRUE(QFile::exists(firstRun));
  EXPECT_TRUE(client->Calls.isEmpty());
  clock_->Advance(1);
  // The window's own timer sees the time has come.
  QTRY_VERIFY(!window->StartupPending());
  EXPECT_FALSE(Control<QTimer>("tmStartup")->isActive());
  EXPECT_FALSE(QFile::exists(firstRun));
  EXPECT_EQ(client->Calls,
            QStringList({QString("SetDispatchWindow %1").arg(Centres().DispatchWindow->Target()),
                         "SetDownloadFolder /home/me/Music/", "Start"}));
  EXPECT_TRUE(Kernel->Calls.contains("SetFileName " + UserDataPath + "d.mp3"));
  EXPECT_EQ(Centres().PlayCenter->PlayingIndex(), 3);

  SearchHarbourLights(*window);
  client->Calls.clear();
  window->SaveAndShutdown();
  // The search centre's stop also stops the P2P client's search; the client stops last,
  // after the saves.
  EXPECT_EQ(client->Calls, QStringList({"StopSearch", "Stop"}));
  ExpectWrittenInOrder(ShutdownFiles());
  ExpectShutdownKept();
}

TEST_F(MainWindowTest, AFailingP2PCallSkipsTheRest) {
  auto client = ConnectFakeP2P();
  client->FailOn = "SetDownloadFolder";
  MakeWindow();
  clock_->Advance(800);
  window->tmStartupTimer();
  ASSERT_EQ(client->Calls.size(), 2);
  EXPECT_TRUE(client->Calls[1].startsWith("SetDownloadFolder"));
}

TEST_F(MainWindowTest, WithoutAP2PClientTheMusicVideoChoiceStaysHidden) {
  MakeWindow();
  EXPECT_TRUE(window->SearchBox().rbSearchSongMV->isHidden());
  ASSERT_TRUE(ZydTest::WriteAll(UserDataPath + "a.mp3", "song"));
  QueueEntry(UserDataPath + "a.mp3", "a.mp3");
  Centres().PlayCenter->Services().Queue().SetPlayingIndex(0);
  Kernel->Calls.clear();
  clock_->Advance(800);
  window->tmStartupTimer();
  EXPECT_FALSE(window->StartupPending());
  // "StartupPlayed" is off by default: nothing plays.
  EXPECT_TRUE(Kernel->Calls.filter("SetFileName").isEmpty()) << Kernel->Calls.join('|').toStdString();
  QFile::remove(UserDataPath + "a.mp3");
}

// ---- options, upgrades and messages ----

TEST_F(MainWindowTest, AFinishedJobLeavesTheDownloadCentreByItsIdentifier) {
  MakeWindow();
  SetDownloadJobs({{mldsDownloadDone, 0}, {mldsDownloading, 10}});
  TUltraMultiDownloadItem *jobs = Centres().DownloadCenter->Downloads().DownloadMan()->ItemList();
  const quint64 done = Centres().DownloadCenter->Downloads().IdOf(jobs->GetItem(0));
  TUltraMultiDownloadItem *running = jobs->GetItem(1);
  const quint32 msg = Platform::RegisterWindowMessage("ZydDownloader_DeleteDownloadingItem");
  Platform::SendMessage(window->DownloaderTarget(), msg, done);
  Platform::SendMessage(window->DownloaderTarget(), msg, done + 99); // gone: ignored
  ASSERT_EQ(jobs->Count(), 1);
  EXPECT_EQ(jobs->GetItem(0), running);
}

// The download centre's page is the download view; its job list, saved in the per-user
// folder at shutdown, shows its rows again after the next start.
TEST_F(MainWindowTest, DownloadJobsSavedAtShutdownShowAfterTheNextStart) {
  ZydTest::TempDir downloads;
  fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
  MakeWindow();
  window->SwitchView(5, false);
  EXPECT_EQ(Control<QStackedWidget>("fpModule")->currentWidget(), Centres().DownloadCenter->Page());
  EXPECT_TRUE(Centres().DownloadCenter->Page()->isVisible());
  const auto titles = [this] {
    QStringList rows;
    TUltraVirtualTree *tree = Centres().DownloadCenter->treeDownloading;
    for (int row = 0; row < tree->RootNodeCount(); ++row)
      rows << tree->GetText(tree->GetNode(0, row), 0);
    return rows;
  };
  EXPECT_EQ(titles(), QStringList());
  for (const char *title : {"Harbour Lights", "Night Train"}) {
    TVynOnlineSongLinkDataItem record;
    record.SongTitle = title;
    record.ArtistTitle = "The Lanterns";
    record.AddUrl(site.Url(QString("/%1.mp3").arg(title).replace(' ', '_')), QString(), 0, 100);
    Centres().DownloadCenter->Downloads().SetNextDownloadNames("The Lanterns", QString(), title);
    ASSERT_NE(Centres().DownloadCenter->Downloads().AddSearchResult(record), nullptr);
  }
  const QStringList shown = {"The Lanterns - Harbour Lights", "The Lanterns - Night Train"};
  ASSERT_EQ(titles(), shown);
  window->SaveAndShutdown();
  EXPECT_TRUE(QFile::exists(UserDataPath + "DownloadingItems.dat"));
  // The jobs were saved, then stopped.
  EXPECT_EQ(Centres().DownloadCenter->Downloads().DownloadMan()->ActiveCount(), 0);
  // The history of download folders went into the settings file.
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadString("TargetFolderHistories", "FolderItem0", ""),
            downloads.Path() + "/");

  window.reset();
  MakeWindow();
  EXPECT_EQ(Centres().DownloadCenter->Downloads().DownloadMan()->ItemList()->Count(), 2);
  window->SwitchView(5, false);
  EXPECT_EQ(titles(), shown);
}

// The only download, deleted with the download centre's delete button, takes its speed out
// of the title at once.
TEST_F(MainWindowTest, DeletingTheOnlyDownloadTakesItsSpeedOutOfTheTitle) {
  ZydTest::TempDir downloads;
  fmGlobalResource->MediaSettings()->DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
  MakeWindow();
  ASSERT_TRUE(ShowAndWait(*window));
  window->SwitchView(5, false);
  TfmDownloadCenter &centre = *Centres().DownloadCenter;
  TVynOnlineSongLinkDataItem record;
  record.SongTitle = "Harbour Lights";
  record.AddUrl(site.Url("/Harbour_Lights.mp3"), QString(), 0, 100);
  centre.Downloads().SetNextDownloadNames("The Lanterns", QString(), "Harbour Lights");
  TUltraMultiDownloadItem *job = centre.Downloads().AddSearchResult(record);
  ASSERT_NE(job, nullptr);
  // The job runs at 64 KB/s, as its speed notice tells.
  job->DownloadState = mldsDownloading;
  job->DownloadSpeed = 65536;
  const QString downloading = "64.00KB/s Downloading - [ Zyd Media Player ]";
  for (int turn = 0; turn < 2 && window->windowTitle() != downloading; ++turn) {
    clock_->Advance(5001); // the title's speed phase
    centre.Downloads().SpeedChanged();
    QCoreApplication::sendPostedEvents(); // the signal comes in the next turn
  }
  ASSERT_EQ(window->windowTitle(), downloading);

  TUltraVirtualTree *tree = centre.treeDownloading;
  ASSERT_EQ(tree->RootNodeCount(), 1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualRect(tree->IndexOf(tree->GetNode(0, 0), 0)).center());
  QToolButton *deleteButton = nullptr;
  for (QToolButton *button : centre.Page()->findChildren<QToolButton *>())
    if (button->defaultAction() == centre.actDeleteDownloadingSong && button->isVisible())
      deleteButton = button;
  ASSERT_NE(deleteButton, nullptr);
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrYes);
  QTest::mouseClick(deleteButton, Qt::LeftButton);
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(centre.Downloads().DownloadMan()->ItemList()->Count(), 0);
  EXPECT_EQ(window->TotalDownloadSpeedText(), "");
  EXPECT_EQ(window->windowTitle(), "Zyd Media Player");
}

// Make makes the window, which gives one warning (answered): a text that begins with Start
// and names Aside on a line of its own.
static void ExpectOneStartWarning(const std::function<void()> &make, const QString &start,
                                  const QString &aside) {
  ZydTest::FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  make();
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  const ZydTest::FakeDialogService::Question &warning = dialogs.Transcript()[0];
  EXPECT_EQ(warning.Detail, "mtWarning");
  EXPECT_TRUE(warning.Text.startsWith(start)) << warning.Text.toStdString();
  EXPECT_TRUE(warning.Text.contains("\n" + aside + "\n")) << warning.Text.toStdString();
}

// A damaged now-playing list, list of downloads under way or list of finished downloads in
// a program folder the user may not write cannot be set aside: the start names it in one
// warning as the copy it is kept as once the folder can be written, and it stays whole where
// it was. The first save after the folder became writable sets it aside and writes the list
// anew.
TEST_F(MainWindowTest, ADamagedListThatCannotBeSetAsideIsToldAndKeptWhole) {
  const struct {
    QString file, text;
    std::function<bool(TZydServices &)> save;
  } cases[] = {
      {VynPlaylistFileName(), "The now-playing list file is damaged, and it cannot be set aside",
       [](TZydServices &services) { return services.SaveQueue(); }},
      {UserDataPath + "DownloadingItems.dat",
       "The list of downloads under way is damaged, and it cannot be set aside",
       [](TZydServices &services) {
         return services.Downloads().SaveJobList() && services.Downloads().WaitForSaves();
       }},
      {UserDataPath + "LocalDownMan.dat",
       "The list of finished downloads is damaged, and it cannot be set aside",
       [](TZydServices &services) { return services.Downloads().SaveCatalog(); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QString aside = c.file + ".damaged";
    ASSERT_TRUE(ZydTest::WriteAll(c.file, "abc")); // shorter than its first number
    {
      ZydTest::ReadOnlyFolder home(UserDataPath);
      if (!home.Bound())
        GTEST_SKIP() << "needs a read-only folder: " << home.Why().toStdString();
      ASSERT_NO_FATAL_FAILURE(ExpectOneStartWarning([this] { MakeWindow(); }, c.text, aside));
      EXPECT_EQ(ZydTest::ReadAll(c.file), "abc");
      EXPECT_FALSE(QFile::exists(aside));

      ASSERT_TRUE(home.SetWritable(true));
      EXPECT_TRUE(c.save(*services));
      window.reset();
    }
    EXPECT_EQ(ZydTest::ReadAll(aside), "abc");
    EXPECT_NE(ZydTest::ReadAll(c.file), "abc");
    QFile::remove(aside);
    QFile::remove(c.file);
  }
}

// A list of finished downloads without its finished node, which the program never writes:
// an empty catalog with its deleted node alone.
static QByteArray CatalogWithoutFinishedNode() {
  TVynLocalDownloadManager catalog;
  catalog.InitCatalog();
  catalog.RootNode()->Delete(catalog.RootNode()->IndexOf(catalog.CompleteNode));
  catalog.CompleteNode = nullptr;
  return catalog.SaveToMemory();
}

// A damaged now-playing list, list of downloads under way or list of finished downloads
// (also one that reads whole but lacks its finished node) is set aside at start and named in
// one warning as the copy kept aside, readable by the user alone; the next start has
// nothing to tell.
TEST_F(MainWindowTest, ADamagedListFileIsNamedOnceAsTheCopyKeptAside) {
  const struct {
    QString file, text;
    QByteArray bytes = "abc"; // shorter than its first number
  } cases[] = {
      {VynPlaylistFileName(), "The now-playing list file was damaged"},
      {UserDataPath + "DownloadingItems.dat", "The list of downloads under way was damaged"},
      {UserDataPath + "LocalDownMan.dat", "The list of finished downloads was damaged"},
      {UserDataPath + "LocalDownMan.dat", "The list of finished downloads was damaged",
       CatalogWithoutFinishedNode()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const QString aside = c.file + ".damaged";
    ASSERT_TRUE(ZydTest::WriteAll(c.file, c.bytes));
    ASSERT_TRUE(QFile::setPermissions(c.file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
    ASSERT_NO_FATAL_FAILURE(ExpectOneStartWarning([this] { MakeWindow(); }, c.text, aside));
    EXPECT_EQ(ZydTest::ReadAll(aside), c.bytes);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(aside).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ZydTest::FakeDialogService again;
    window.reset();
    MakeWindow();
    EXPECT_EQ(again.Transcript().size(), 0);
    window.reset();
    QFile::remove(aside);
  }
}

// The media-formats module, through which the library takes media files, while it lives.
struct MediaFormatsConnected {
  MediaFormatsConnected() {
    RegisterMediaFormatsModule();
    VynMediaFormatsAttempted = false; // an earlier test's link has gone
    ConnectMediaFormats();
  }
  ~MediaFormatsConnected() { FinalizeMediaFormats(); }
};

// The songs of the library, each file with the number of songs that name it.
static std::map<QString, int> LibrarySongFiles(const TfmZydPlayer &window) {
  std::map<QString, int> files;
  TVynAllSongLinks &songs = *window.Centres().LocalManLoader->MediaManager()->GetSongs();
  for (int i = 0; i < songs.GetSongCount(); ++i)
    ++files[songs.GetSongItem(i)->GetFileName()];
  return files;
}

// Finished downloads whose songs a kill kept out of the library on disk (the catalog holds
// them, the library was not saved since): the next start adds each song whose file is there,
// once, and none whose file is gone; a later start over the library that holds them, saved
// after they finished, adds none again but the song whose file came back since (newer than
// that save). The newest entry is asked about first: when the oldest has come, so have all.
TEST_F(MainWindowTest, AStartAddsTheFinishedSongsTheLibraryLacksOnce) {
  const MediaFormatsConnected formats;
  ZydTest::TempDir downloads;
  const QString oldest = downloads.File("Artist/Oldest.mp3"),
                kept = downloads.File("Artist/Kept.mp3"),
                newest = downloads.File("Artist/Newest.mp3"),
                gone = downloads.File("Artist/Gone.mp3");
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      downloads.Path(), {{.Path = "Artist/Kept.mp3", .Title = "Kept", .Artist = "Artist"},
                         {.Path = "Artist/Newest.mp3", .Title = "Newest", .Artist = "Artist"}}));
  {
    TZydServices finished;
    for (const QString &file : {oldest, kept, newest, gone})
      ZydTest::InsertCompletedEntry(finished.Downloads().DownloadCatalog(), file,
                                    QFileInfo(file).completeBaseName(), QString());
    ASSERT_TRUE(finished.Downloads().SaveCatalog());
  }
  MakeWindow();
  ASSERT_TRUE(WaitFor([&] { return LibrarySongFiles(*window).size() == 2; }));
  EXPECT_EQ(LibrarySongFiles(*window), (std::map<QString, int>{{kept, 1}, {newest, 1}}));
  clock_->Advance(1000);
  ASSERT_TRUE(Centres().LocalManLoader->SongsManager()->SaveIfModified());
  window.reset();

  // The oldest song's file comes back (the user copied it back) before the next start.
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      downloads.Path(), {{.Path = "Artist/Oldest.mp3", .Title = "Oldest", .Artist = "Artist"}}));
  MakeWindow();
  ASSERT_TRUE(WaitFor([&] { return LibrarySongFiles(*window).count(oldest) > 0; }));
  EXPECT_EQ(LibrarySongFiles(*window),
            (std::map<QString, int>{{oldest, 1}, {kept, 1}, {newest, 1}}));
}

// The songs the library lacks are added in slices of the core's clock: with every read of
// the clock 5 ms on, the window's first turn of the event loop after the start finds one song
// added and the others waiting; they follow in later turns.
TEST_F(MainWindowTest, TheFinishedSongsTheLibraryLacksAreAddedInSlices) {
  const MediaFormatsConnected formats;
  ZydTest::TempDir downloads;
  QStringList files;
  QList<ZydTest::MediaTreeEntry> songs;
  for (const char *title : {"One", "Two", "Three"}) {
    songs.append({.Path = QString("Artist/%1.mp3").arg(title), .Title = title, .Artist = "Artist"});
    files << downloads.File(songs.last().Path);
  }
  ASSERT_TRUE(ZydTest::MakeMediaTree(downloads.Path(), songs));
  {
    TZydServices finished;
    for (const QString &file : files)
      ZydTest::InsertCompletedEntry(finished.Downloads().DownloadCatalog(), file,
                                    QFileInfo(file).completeBaseName(), QString());
    ASSERT_TRUE(finished.Downloads().SaveCatalog());
  }
  qint64 tick = 1000;
  SetUltraTickSourceForTesting([&tick] { return tick += 5; });
  const auto fixedClock = qScopeGuard([] { SetUltraTickSourceForTesting({}); });
  MakeWindow();
  // A timer started now comes after the first slice's and before the next one's.
  std::size_t firstTurn = 0;
  QTimer turn;
  turn.setSingleShot(true);
  QObject::connect(&turn, &QTimer::timeout, [&] { firstTurn = LibrarySongFiles(*window).size(); });
  turn.start(0);
  ASSERT_TRUE(WaitFor([&] { return LibrarySongFiles(*window).size() == 3; }));
  EXPECT_EQ(firstTurn, 1u);
}

namespace {

// The files a start reads for its downloads and library, as a kill leaves them: taken when
// made, put back over what the program wrote after (its close saves them all).
class KilledHome {
public:
  KilledHome() {
    for (const QString &file : Files())
      EXPECT_TRUE(!QFile::exists(file) || Copy(file, copy_.Path() + Relative(file)))
          << file.toStdString();
  }
  void PutBack() const {
    QDir(UserDataPath + "Librarys").removeRecursively();
    for (const QString &file : Files())
      QFile::remove(file);
    QDirIterator kept(copy_.Path(), QDir::Files, QDirIterator::Subdirectories);
    while (kept.hasNext()) {
      const QString file = kept.next();
      EXPECT_TRUE(Copy(file, UserDataPath + file.mid(copy_.Path().size() + 1)))
          << file.toStdString();
    }
  }

private:
  // The library's files (its folder holds files only), the catalog, the job list, the queue.
  static QStringList Files() {
    QStringList files = {UserDataPath + "LocalDownMan.dat", UserDataPath + "DownloadingItems.dat",
                         VynPlaylistFileName()};
    for (const QString &name : QDir(UserDataPath + "Librarys").entryList(QDir::Files))
      files << UserDataPath + "Librarys/" + name;
    return files;
  }
  static QString Relative(const QString &file) { return file.mid(UserDataPath.size() - 1); }
  static bool Copy(const QString &from, const QString &to) {
    return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
  }
  ZydTest::TempDir copy_;
};

// The library on the first turn of the event loop after a start: with the clock standing
// still, the start's walk over the catalogue asks about every song in its first slice, and a
// timer started after the start comes after that slice.
std::map<QString, int> LibraryAfterTheStartsWalk(const TfmZydPlayer &window) {
  std::optional<std::map<QString, int>> library;
  QTimer turn;
  turn.setSingleShot(true);
  QObject::connect(&turn, &QTimer::timeout, [&] { library = LibrarySongFiles(window); });
  turn.start(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return library.has_value(); }, 60000));
  return library.value_or(std::map<QString, int>{});
}

} // namespace

// A song downloaded into the library and deleted there with the library window's Delete
// stays out of the library at every later start, a kill or not; a song that finished after
// the library's last save, its bytes all written before it, comes in at the start after a
// kill that came before the library's next save, once. (The test's clock stands months
// behind the file system's: each song's file takes the time its bytes had on it.)
TEST_F(MainWindowTest, ADeletedDownloadStaysOutAndOneAKillKeptOutComesInOnce) {
  ZydTest::Watchdog watchdog(120s);
  const MediaFormatsConnected formats;
  ZydTest::TempDir served, downloads;
  ASSERT_TRUE(ZydTest::MakeMediaTree(
      served.Path(), {{.Path = "dawn.mp3", .Title = "Dawn", .Artist = "Lanterns"},
                      {.Path = "dusk.mp3", .Title = "Dusk", .Artist = "Lanterns"}}));
  for (const char *song : {"/dawn.mp3", "/dusk.mp3"})
    site.Handle(song, [body = ZydTest::ReadAll(served.Path() + song)](const auto &) {
      return ZydTest::HttpReply{.Body = body, .Ranges = true};
    });
  Settings().DownloadSet->DownloadTargetFolder = downloads.Path() + "/";
  Settings().DownloadSet->PlayWhenDownloadComplete = false;
  const QDateTime written = UltraNow();
  // The song downloaded from the site, in the library, its job gone from the list (the
  // catalog that holds it is on disk); its file.
  const auto download = [&](const QString &title) -> QString {
    TVynOnlineSongLinkDataItem record;
    const QString url = site.Url("/" + title.toLower() + ".mp3");
    record.AddUrl(url, url, 0, 1);
    record.SongTitle = record.SearchKeyText = title;
    TZydDownloads &jobs = services->Downloads();
    jobs.SetNextDownloadNames("Lanterns", "", title);
    const quint64 id = jobs.AddDownloadJob(record);
    const QString file = jobs.TargetPathFor(record);
    jobs.SetJobTargetPath(id, file);
    jobs.StartJob(id);
    EXPECT_TRUE(WaitFor([&] { return LibrarySongFiles(*window).count(file) && !jobs.JobOf(id); }));
    QFile bytes(file);
    EXPECT_TRUE(bytes.open(QIODevice::ReadWrite) &&
                bytes.setFileTime(written, QFileDevice::FileModificationTime));
    return file;
  };
  MakeWindow();
  const QString dawn = download("Dawn");
  TVynSongItem *chosen = ClickFirstFolderSong();
  ASSERT_NE(chosen, nullptr);
  ASSERT_EQ(chosen->GetFileName(), dawn);
  {
    ZydTest::FakeDialogService dialogs;
    dialogs.AnswerMessage(mrYes);
    QTest::keyClick(LibraryWindow()->paintMediaBrowser, Qt::Key_Delete);
    ASSERT_EQ(dialogs.Transcript().size(), 1);
  }
  EXPECT_EQ(LibrarySongFiles(*window).count(dawn), 0u);
  // The library's automatic save, a while later.
  TVynSongsManager &songs = *Centres().LocalManLoader->SongsManager();
  clock_->Advance(TVynSongsManager::AutoSaveInterval + 1);
  ASSERT_TRUE(WaitFor([&] { return !songs.DataModified() && !songs.AutoSaveRunning(); }));
  clock_->Advance(1000);
  const QString dusk = download("Dusk");
  const KilledHome killed;
  window.reset();
  killed.PutBack();

  const std::map<QString, int> onlyDusk{{dusk, 1}};
  MakeWindow();
  EXPECT_EQ(LibraryAfterTheStartsWalk(*window), onlyDusk);
  // A quit and another start.
  MakeWindow();
  EXPECT_EQ(LibraryAfterTheStartsWalk(*window), onlyDusk);
}
