#include "shell/OptionsCommandsTestSupport.h"

#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "app/VynTargetFolderHistory.h"
#include "app/ZydDownloads.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/common/LibrarySong.h"
#include "shell/dialogs/Options.h"
#include "shell/dialogs/Tips.h"
#include "support/FakeDialogService.h"
#include "support/MediaFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Watchdog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace ZydTest;
using namespace std::chrono_literals;

namespace {

class OptionsCommandsTest : public ZydTest::OptionsCommandsTestBase {
protected:
  int SongCount() { return Centres().LocalManLoader->MediaManager()->GetSongs()->GetSongCount(); }
  // The media formats module, connected until the answer goes (the library reads songs
  // through it); connected anew each time, as the link connects once otherwise.
  static std::unique_ptr<void, void (*)(void *)> ConnectedMediaFormats() {
    RegisterMediaFormatsModule();
    VynMediaFormatsAttempted = false;
    ConnectMediaFormats();
    return {&VynMediaFormats, [](void *) { FinalizeMediaFormats(); }};
  }
  // The options dialog shown on its Advanced page (outside its modal loop).
  void ShowAdvancedPage() {
    window->OptionsDialog();
    Centres().Options->pcOptions->setCurrentWidget(Centres().Options->tsAdvance);
    Centres().Options->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Centres().Options.data()));
  }
};

// The options command runs the dialog made once; OK has every window apply the options,
// Cancel does not, and the dialog stays for the next time.
TEST_F(OptionsCommandsTest, TheOptionsCommandRunsTheKeptDialog) {
  auto client = ConnectFakeP2P();
  MakeWindow();
  EXPECT_EQ(Centres().Options, nullptr);
  // The search stops before the dialog shows (the P2P client's search with it).
  QStringList callsBefore;
  WhenOptionsShow(
      [&] {
        callsBefore = client->Calls;
        Centres().Options->edMaxDownloadJobCount->setValue(3);
      },
      &TfmOptions::sButton1);
  client->Calls.clear();
  Control("actShowOptions")->trigger();
  EXPECT_EQ(callsBefore, QStringList({"StopSearch"}));
  const QPointer<TfmOptions> made = Centres().Options;
  ASSERT_NE(made, nullptr);
  // The options were applied: the download centre runs at most three jobs.
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadInteger("DownloadSetting", "MaxDownloadJobCount", -1), 3);
  EXPECT_EQ(Centres().DownloadCenter->Downloads().DownloadMan()->MaxDownloadJobCount(), 3);

  WhenOptionsShow([this] { Centres().Options->edMaxDownloadJobCount->setValue(4); }, &TfmOptions::sButton2);
  Control("actShowOptions")->trigger();
  EXPECT_EQ(Centres().Options, made);
  EXPECT_EQ(Centres().DownloadCenter->Downloads().DownloadMan()->MaxDownloadJobCount(), 3) << "nothing was applied";
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadInteger("DownloadSetting", "MaxDownloadJobCount", -1), 3);
  // The next showing shows the stored value: the edit thrown away is gone.
  int shown = 0;
  WhenOptionsShow([&] { shown = Centres().Options->edMaxDownloadJobCount->value(); }, &TfmOptions::sButton2);
  Control("actShowOptions")->trigger();
  EXPECT_EQ(shown, 3);
}

// Shuffle turned on in the now-playing window's menu while the dialog is kept: the next
// showing shows it, and OK after unticking "Remember the play position" keeps it.
TEST_F(OptionsCommandsTest, ShuffleFromTheNowPlayingMenuIsNotPutBackByOk) {
  MakeWindow();
  WhenOptionsShow([] {}, &TfmOptions::sButton2);
  Control("actShowOptions")->trigger();
  TfmPlayCenter &playCenter = *Centres().PlayCenter;
  ASSERT_TRUE(playCenter.pmPlaylist->actions().contains(playCenter.actSetShuffle));
  playCenter.actSetShuffle->trigger();
  ASSERT_TRUE(TUltraIniFile(OptionsIniName).ReadBool("Playback", "PlayShuffled", false));
  bool shownShuffled = false;
  WhenOptionsShow(
      [&] {
        TfmOptions &options = *Centres().Options;
        shownShuffled = options.cbPlayShuffle->isChecked() && !options.cbPlayRepeat->isChecked();
        options.pcOptions->setCurrentWidget(options.tsPlay);
        ASSERT_TRUE(options.cbLastPlayPosSaved->isChecked());
        ClickCheckBox(options.cbLastPlayPosSaved);
      },
      &TfmOptions::sButton1);
  Control("actShowOptions")->trigger();
  EXPECT_TRUE(shownShuffled);
  const QByteArray file = ReadAll(OptionsIniName);
  for (const char *line : {"PlayShuffled=1", "PlayRepeated=0", "LastPlayPosSaved=0"})
    EXPECT_TRUE(file.contains(line)) << line << "\n" << file.toStdString();
}

// The extended engines' switch ticked and OK: the search window loads the extended engines
// at once, and the next showing of the dialog lists them.
TEST_F(OptionsCommandsTest, TheExtendedEnginesComeWithTheOkThatTicksThem) {
  MakeWindow();
  const QString engines = VynUserEnginesFolder(Centres().SearchCenter->EnginesFolder);
  ASSERT_TRUE(QDir().mkpath(engines));
  const auto removeEngines = qScopeGuard([engines] { QDir(engines).removeRecursively(); });
  ASSERT_TRUE(WriteAll(engines + "Plain.ini", "[General]\nTitle=Plain\n"));
  ASSERT_TRUE(WriteAll(engines + "Power.ini", "[General]\nTitle=Power\n"));
  ASSERT_TRUE(WriteAll(engines + "Engines.ini", "[Engines]\nCount=1\nItem0=Plain.ini\n"
                                                "[PowerEngines]\nCount=1\nItem0=Power.ini\n"));
  Centres().SearchCenter->GetSearchMan()->LoadEngines();
  const auto listed = [this] {
    QStringList titles;
    for (int i = 0; i < Centres().Options->lvSearchUsedEngines->count(); ++i)
      titles << Centres().Options->lvSearchUsedEngines->item(i)->text();
    return titles;
  };
  QStringList before, after;
  WhenOptionsShow(
      [&] {
        TfmOptions &options = *Centres().Options;
        before = listed();
        options.pcOptions->setCurrentWidget(options.tsSearch);
        ASSERT_FALSE(options.cbPowerEnginesUsed->isChecked());
        ClickCheckBox(options.cbPowerEnginesUsed);
      },
      &TfmOptions::sButton1);
  Control("actShowOptions")->trigger();
  EXPECT_EQ(Centres().SearchCenter->GetSearchManager()->EngineCount(), 2);
  WhenOptionsShow([&] { after = listed(); }, &TfmOptions::sButton2);
  Control("actShowOptions")->trigger();
  EXPECT_EQ(before, QStringList({"Plain"}));
  EXPECT_EQ(after, QStringList({"Plain", "Power"}));
}

// Browse to a folder in the dialog, then Cancel: the search window's folder box shows the
// stored folder again, and the folder thrown away is not in the history the shutdown saves.
TEST_F(OptionsCommandsTest, CancelAfterBrowseShowsTheStoredFolderEverywhere) {
  const QString stored = UserDataPath + "Music/";
  const QString discarded = UserDataPath + "Discarded";
  Settings().DownloadSet->DownloadTargetFolder = stored;
  MakeWindow();
  QComboBox *searchBox = Centres().DownloadSelector->cbTargetFolder;
  ASSERT_EQ(searchBox->currentText(), stored);
  FakeDialogService dialogs;
  dialogs.AnswerFolder(discarded);
  QString shownWhileOpen;
  WhenOptionsShow(
      [&] {
        TfmOptions &options = *Centres().Options;
        options.pcOptions->setCurrentWidget(options.tsDownload);
        QTest::mouseClick(options.btnSelectDownloadPath, Qt::LeftButton);
        shownWhileOpen = searchBox->currentText();
      },
      &TfmOptions::sButton2);
  Control("actShowOptions")->trigger();
  EXPECT_EQ(shownWhileOpen, discarded + "/");
  EXPECT_EQ(searchBox->currentText(), stored);
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, stored);
  // The history saved as the shutdown saves it (whose exit would end the next test's
  // dialog at once).
  ASSERT_TRUE(services->Downloads().TargetFolderHistory()->SaveHistory(OptionsIniName));
  const QByteArray file = ReadAll(OptionsIniName);
  EXPECT_FALSE(file.contains("Discarded")) << file.toStdString();
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadString("TargetFolderHistories", "FolderItem0", ""), stored);
  EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadInteger("TargetFolderHistories", "FolderItemCount", -1), 1);
}

// At start the main window hands the engines the stored list, empty by default: every
// engine is used, and the options dialog lists each one ticked.
TEST_F(OptionsCommandsTest, AfterAStartWithTheDefaultListEveryEngineIsTicked) {
  const QString folder = VynUserEnginesFolder("Engines/");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(WriteAll(folder + "Engines.ini", "[Engines]\nCount=2\nItem0=A.ini\nItem1=B.ini\n"));
  for (const QByteArray title : {"Alpha", "Beta"})
    ASSERT_TRUE(WriteAll(folder + title.left(1) + ".ini", "[General]\nTitle=" + title + "\n"));
  MakeWindow();
  QStringList rows;
  WhenOptionsShow(
      [&] {
        const QListWidget *list = Centres().Options->lvSearchUsedEngines;
        for (int i = 0; i < list->count(); ++i)
          rows << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? " ticked" : " unticked");
      },
      &TfmOptions::sButton2);
  Control("actShowOptions")->trigger();
  QDir(folder).removeRecursively();
  EXPECT_EQ(rows, QStringList({"Alpha ticked", "Beta ticked"}));
}

// The Play-directly page's minimum speeds reach the play queue's background link search
// once OK applies the options, as its other limits do.
TEST_F(OptionsCommandsTest, TheBackgroundSearchTakesTheMinimumSpeeds) {
  MakeWindow();
  WhenOptionsShow(
      [this] {
        Centres().Options->edCacheLimitMiniDownloadSpeed->setValue(200);
        Centres().Options->edCacheReduceLimitMiniDownloadSpeed->setValue(100);
        Centres().Options->edPlayNowCheckSecond->setValue(7);
      },
      &TfmOptions::sButton1);
  Control("actShowOptions")->trigger();
  const TVynSongSearchCaches &caches = *Centres().SearchCenter->SearchCaches();
  EXPECT_EQ(caches.CacheLimitMiniDownloadSpeed, 200 * 1024);
  EXPECT_EQ(caches.CacheReduceLimitMiniDownloadSpeed, 100 * 1024);
  EXPECT_EQ(caches.PlayNowCheckTickCount, 7000);
}

// Stop scan acts at once; deleting the library and removing missing files ask first.
TEST_F(OptionsCommandsTest, TheAdvancedCommandsAskAndAct) {
  const auto disconnect = ConnectedMediaFormats();
  TempDir music;
  for (const char *name : {"a.mp3", "b.mp3"})
    ASSERT_TRUE(MakeMediaFile(music.File(name), MediaKind::Mp3));
  MakeWindow();
  for (const char *name : {"a.mp3", "b.mp3"})
    ASSERT_NE(FindOrAddLibrarySong(Centres().LocalManLoader, music.File(name), mctAudio), nullptr);
  ASSERT_EQ(SongCount(), 2);
  ASSERT_NO_FATAL_FAILURE(ShowAdvancedPage());
  FakeDialogService dialogs;

  QTest::mouseClick(Centres().Options->btnStopLocalScan, Qt::LeftButton);
  EXPECT_TRUE(dialogs.Transcript().isEmpty()) << "stopping asks nothing";
  EXPECT_FALSE(Centres().LocalManLoader->LocalManager()->Scanning());

  // Remove missing files: No keeps the entry of the deleted file, Yes removes it.
  ASSERT_TRUE(QFile::remove(music.File("b.mp3")));
  dialogs.AnswerMessage(mrNo);
  QTest::mouseClick(Centres().Options->btnDeleteIvalidLocalSongs, Qt::LeftButton);
  EXPECT_EQ(SongCount(), 2);
  dialogs.AnswerMessage(mrYes);
  QTest::mouseClick(Centres().Options->btnDeleteIvalidLocalSongs, Qt::LeftButton);
  EXPECT_EQ(SongCount(), 1);

  // Delete the library: No keeps it, Yes empties it and resets the window's browsers.
  dialogs.AnswerMessage(mrNo);
  QTest::mouseClick(Centres().Options->btnDeleteLocalLibrary, Qt::LeftButton);
  EXPECT_EQ(SongCount(), 1);
  dialogs.AnswerMessage(mrYes);
  QTest::mouseClick(Centres().Options->btnDeleteLocalLibrary, Qt::LeftButton);
  EXPECT_EQ(SongCount(), 0);
  EXPECT_EQ(LibraryWindow()->GetCatalogTitle(lstFolders, 1), "0");

  ASSERT_EQ(dialogs.Transcript().size(), 4);
  const IVynLibraryTexts *texts = VynLibraryTexts();
  for (int i : {0, 1})
    EXPECT_EQ(dialogs.Transcript()[i].Text, texts->Text("AskSureRunClearInvalidData"));
  for (int i : {2, 3}) {
    EXPECT_EQ(dialogs.Transcript()[i].Text, texts->Text("AskClearLibrarys"));
    EXPECT_EQ(dialogs.Transcript()[i].Buttons, "Yes No");
  }
}

// The catalogue's labels after "Delete the Local Library": no song and no space, also
// after a song was added to the emptied library and the library was deleted again.
TEST_F(OptionsCommandsTest, DeletingTheLibraryLeavesNoSpaceInTheCatalogue) {
  const auto disconnect = ConnectedMediaFormats();
  TempDir music;
  for (const auto &[name, seconds] : {std::pair{"Dawn.mp3", 4}, {"Dusk.mp3", 6}, {"Noon.mp3", 3}})
    ASSERT_TRUE(MakeMediaFile(music.File(name), MediaKind::Mp3, seconds));
  const auto bytes = [&](const char *name) { return QFileInfo(music.File(name)).size(); };
  const auto space = [](qint64 size) {
    return QString("Occupies %1M").arg(double(size) / 1048576.0, 0, 'f', 2);
  };
  MakeWindow();
  const QLabel &countLabel = *window->Catalog().lbMediaSongCount;
  const QLabel &spaceLabel = *window->Catalog().lbMediaSongsSpace;
  const auto add = [&](const char *name) {
    ASSERT_NE(FindOrAddLibrarySong(Centres().LocalManLoader, music.File(name), mctAudio), nullptr);
  };
  add("Dawn.mp3");
  add("Dusk.mp3");
  ASSERT_NE(space(bytes("Dawn.mp3") + bytes("Dusk.mp3")), space(0));
  EXPECT_EQ(countLabel.text(), "2 songs in all");
  EXPECT_EQ(spaceLabel.text(), space(bytes("Dawn.mp3") + bytes("Dusk.mp3")));

  ASSERT_NO_FATAL_FAILURE(ShowAdvancedPage());
  FakeDialogService dialogs;
  const auto deleteLibrary = [&] {
    dialogs.AnswerMessage(mrYes);
    QTest::mouseClick(Centres().Options->btnDeleteLocalLibrary, Qt::LeftButton);
  };
  deleteLibrary();
  EXPECT_EQ(countLabel.text(), "0 songs in all");
  EXPECT_EQ(spaceLabel.text(), space(0));

  // The next song's space is its own, not added to what the deleted library held.
  add("Noon.mp3");
  ASSERT_NE(space(bytes("Noon.mp3")), space(0));
  EXPECT_EQ(countLabel.text(), "1 song in all");
  EXPECT_EQ(spaceLabel.text(), space(bytes("Noon.mp3")));
  deleteLibrary();
  EXPECT_EQ(countLabel.text(), "0 songs in all");
  EXPECT_EQ(spaceLabel.text(), space(0));
  EXPECT_EQ(dialogs.Transcript().size(), 2);
}

// The tips command shows the tips dialog, made once, with the setting as its box; a
// changed answer is stored.
TEST_F(OptionsCommandsTest, TheTipsCommandStoresTheAnswerOfItsBox) {
  MakeWindow();
  for (const bool start : {true, false}) {
    Settings().GeneralSet->ShowTipsOfDay = start;
    QTimer::singleShot(0, [this, start] {
      auto *tips = dynamic_cast<TfmTips *>(window->TipsDialog());
      ASSERT_NE(tips, nullptr);
      EXPECT_EQ(tips->cbShowWhenStartup->isChecked(), start);
      tips->cbShowWhenStartup->click();
      QTest::mouseClick(tips->sButton1, Qt::LeftButton);
    });
    QDialog *before = window->TipsDialog();
    Control("actShowTipsOfDay")->trigger();
    if (before) {
      EXPECT_EQ(window->TipsDialog(), before) << "made once";
    }
    EXPECT_EQ(Settings().GeneralSet->ShowTipsOfDay, !start);
    EXPECT_EQ(TUltraIniFile(OptionsIniName).ReadBool("SearchSetting", "ShowTipsOfDay", start), !start);
  }
}

// The tips show through the program's start when "ShowTipsOfDay" is on (it is off by
// default, as the settings file of the defaults shows).
TEST_F(OptionsCommandsTest, TheTipsShowAtStartOnlyWhenTheSettingAsks) {
  Settings().GeneralSet->ShowTipsOfDay = true;
  MakeWindow();
  bool shown = false;
  clock_->Advance(TfmZydPlayer::kStartupDelay);
  window->tmStartupTimer();
  QTimer::singleShot(0, [this, &shown] {
    auto *tips = dynamic_cast<TfmTips *>(window->TipsDialog());
    ASSERT_NE(tips, nullptr);
    shown = tips->isVisible() && tips->cbShowWhenStartup->isChecked();
    QTest::mouseClick(tips->sButton1, Qt::LeftButton);
  });
  QTRY_VERIFY(shown);
}

TEST_F(OptionsCommandsTest, WithTheSettingOffNoTipsShowAtStart) {
  Settings().GeneralSet->ShowTipsOfDay = false;
  MakeWindow();
  clock_->Advance(TfmZydPlayer::kStartupDelay);
  window->tmStartupTimer();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->StartupPending());
  EXPECT_EQ(window->TipsDialog(), nullptr);
}

} // namespace
