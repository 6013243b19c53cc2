#include "shell/ShellWindowTest.h"

#include "Components/EasySystem/Controls/SkinManager.h"
#include "Components/EasySystem/Core/Settings/UltraIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/dialogs/Options.h"
#include "app/VynTargetFolderHistory.h"
#include "Components/Platform/Autostart.h"
#include "support/FakeDialogService.h"
#include "support/Watchdog.h"
#include "support/TestEnvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QFileDialog>
#include <QTimer>
#include <sys/stat.h>

using namespace ZydTest;
using namespace std::chrono_literals;

namespace {

// The main window as the tests see it: the search box's history over its own list, the
// engines of a search manager, and a count of the options applied.
class FakeOptionsHost : public IVynOptionsHost {
public:
  TVynSearchHistoriesManager *SearchHistories() override { return &Histories; }
  void ClearSearchHistory() override {
    const int entries = Histories.HistoryCount() < 0 ? Keys.Count() : Histories.HistoryCount();
    for (int i = entries - 1; i >= 0; --i)
      Keys.Delete(i);
    Histories.SetHistoryCount(0);
  }
  TVynSongSearchManager *SearchManager() override { return &Manager; }
  void ApplyOptions() override { ++Applied; }

  TVynKeywordListModel Keys;
  TVynSearchHistoriesManager Histories;
  TVynSongSearchManager Manager;
  int Applied = 0;
};

// What a control shows, as text: a box "1" or "0", a number, a list's index, a text.
QString Shown(const QWidget *control) {
  if (const auto *box = qobject_cast<const QCheckBox *>(control))
    return box->isChecked() ? "1" : "0";
  if (const auto *spin = qobject_cast<const QSpinBox *>(control))
    return QString::number(spin->value());
  if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(control))
    return QString::number(spin->value());
  if (const auto *combo = qobject_cast<const QComboBox *>(control))
    return combo->isEditable() ? combo->currentText() : QString::number(combo->currentIndex());
  if (const auto *edit = qobject_cast<const QLineEdit *>(control))
    return edit->text();
  if (const auto *group = qobject_cast<const QGroupBox *>(control)) {
    const QList<QRadioButton *> buttons = group->findChildren<QRadioButton *>();
    for (int i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked())
        return QString::number(i);
  }
  return "?";
}

// One control of a page: its key in the settings file, the value stored there, what the
// control shows of it and what writing the page stores.
struct Row {
  const char *Control, *Section, *Key, *Stored, *ShownText, *Written;
};

const Row kGeneralRows[] = {
    {"cbAutoStartWhenSystemStartup", "SearchSetting", "RunMeWhenStartup", "0", "0", "0"},
    {"cbProxyUsed", "SearchSetting", "ProxyUsed", "1", "1", "1"},
    {"edProxyAddress", "SearchSetting", "ProxyAddress", "proxy.example.net", "proxy.example.net",
     "proxy.example.net"},
    {"edProxyPort", "SearchSetting", "ProxyPort", "3128", "3128", "3128"},
    {"edProxyUserName", "SearchSetting", "ProxyUserName", "user", "user", "user"},
    {"cbUpgradeAutomatically", "SearchSetting", "UpgradeAutomatically", "0", "0", "0"},
    {"cbAutoUpgradeNoAsk", "SearchSetting", "AutoUpgradeNoAsk", "0", "0", "0"},
    {"cbCursorAutoJumpToButtonEnabled", "SearchSetting", "CursorAutoJumpToButtonEnabled", "0", "0", "0"},
    {"cbMsgPrompt_ExitProgram", "SearchSetting", "MsgPrompt_ExitProgram", "0", "0", "0"},
    {"cbMsgPrompt_DeletePlaylist", "SearchSetting", "MsgPrompt_DeletePlaylist", "0", "0", "0"},
    {"edUsedMainSkin", "SearchSetting", "MainSkinName", "default", "Default", "Default"},
    {"cbGreetMessageVisibled", "TopLineMessage", "GreetMessageGroupVisibled", "0", "0", "0"}};

const Row kBrowserRows[] = {
    {"cbHtmlPagePosition", "WebBrowserSetting", "HtmlPagePosition", "1", "1", "1"},
    {"cbBatchKeywordsEnabled", "WebBrowserSetting", "BatchKeywordsEnabled", "0", "0", "0"},
    {"cbAutoSelectTenAfterHaveValidKeywords", "WebBrowserSetting",
     "AutoSelectTenAfterHaveValidKeywords", "0", "0", "0"},
    {"cbKeywordsOrganizeUsed", "WebBrowserSetting", "KeywordsOrganizeUsed", "1", "1", "1"},
    {"cbPlaylistClearedBeforeKeywordsPlay", "WebBrowserSetting", "PlaylistClearedBeforeKeywordsPlay",
     "1", "1", "1"},
    {"cbOnlineSongsClearedBeforeKeywordsPlay", "WebBrowserSetting",
     "OnlineSongsClearedBeforeKeywordsPlay", "1", "1", "1"}};

const Row kSearchRows[] = {
    {"cbStopSearchAfterDownloadClick", "SearchSetting", "StopSearchAfterDownload", "0", "0", "0"},
    {"cbPowerEnginesUsed", "SearchSetting", "PowerEnginesUsed", "1", "1", "1"},
    {"cbStopSearchTimeCountDownUsed", "SearchSetting", "StopSearchTimeCountDownUsed", "0", "0", "0"},
    // Seconds of milliseconds, kept within 10..120.
    {"edStopSearchTimeCountDown", "SearchSetting", "StopSearchTimeTickCount", "180000", "120", "120000"},
    {"cbExistSongsChecked", "SearchSetting", "ExistSongsChecked", "0", "0", "0"},
    {"cbTryPlayAutoDeleted", "SearchSetting", "TryPlayAutoDeleted", "1", "1", "1"},
    {"cbSongLinkCheckMode", "SearchSetting", "SongLinkCheckMode", "1", "1", "1"},
    {"edUrlConnectCheckCountDown", "SearchSetting", "UrlCheckCountDownTickCount", "4400", "4", "4000"},
    {"edSongLinkConnectCheckItemCount", "SearchSetting", "SongLinkCheckItemCount", "8", "8", "8"},
    {"edUrlDownloadCheckCountDown", "SearchSetting", "UrlDownloadCheckCountDownTickCount", "61000",
     "60", "60000"},
    {"edSongLinkDownloadCheckItemCount", "SearchSetting", "SongLinkDownloadCheckItemCount", "2", "5",
     "5"}};

const Row kDownloadRows[] = {
    {"ckDownloadPlay", "DownloadSetting", "PlayWhenDownloadComplete", "0", "0", "0"},
    {"rgDownloadPlay", "DownloadSetting", "PlayCompleteMode", "2", "2", "2"},
    {"cbDeleteItemWhenReDownload", "DownloadSetting", "DeleteSongWhenReDownload", "0", "0", "0"},
    {"cbShowDownloadSelectorWindowNextTime", "DownloadSetting", "DownloadSelectorVisible", "1", "1", "1"},
    {"edMaxDownloadJobCount", "DownloadSetting", "MaxDownloadJobCount", "25", "10", "10"},
    {"edMaxDownloadThreadCount", "DownloadSetting", "MaxDownloadThreadCount", "20", "20", "20"},
    {"edMaxDownloadRetryCount", "DownloadSetting", "MaxDownloadRetryCount", "0", "0", "0"},
    // Hidden and never loaded.
    {"cbMoveSongsToNewFolder", "DownloadSetting", "MoveSongsToNewFolder", "1", "0", "0"}};

const Row kPlayDirectlyRows[] = {
    // The first entry is play directly (katPlay, 1).
    {"cbKeywordAction", "DirectPlay", "KeywordActionType", "1", "0", "1"},
    {"edPlayNowCheckSecond", "DirectPlay", "PlayNowCheckTickCount", "3000", "3", "3000"},
    {"edPlayLaterCheckSecond", "DirectPlay", "PlayLaterCheckTickCount", "12400", "12", "12000"},
    {"edCacheSongLinkConnectCheckCountDown", "DirectPlay", "CacheSongLinkCheckCountDown", "500", "1",
     "1000"},
    {"edCacheSongLinkConnectCheckItemCount", "DirectPlay", "CacheSongLinkCheckItemCount", "30", "30", "30"},
    {"edCacheValidResultSongCount", "DirectPlay", "CacheValidResultSongCount", "12", "12", "12"},
    {"edReduceCheckLimitSecond", "DirectPlay", "ReduceCheckLimitTickCount", "25000", "25", "25000"},
    // KB/s of bytes per second, kept within 48..1,024.
    {"edCacheReduceLimitMiniDownloadSpeed", "DirectPlay", "CacheReduceLimitMiniDownloadSpeed", "0.25",
     "48", "49152"},
    {"edCacheCheckStopSecond", "DirectPlay", "CacheCheckStopTickCount", "45000", "45", "45000"},
    {"edCacheLimitMiniDownloadSpeed", "DirectPlay", "CacheLimitMiniDownloadSpeed", "131072", "128",
     "131072"},
    {"cbCacheUseFormat_MP3", "DirectPlay", "CacheAutoDownSongTypes", "[astWMA]", "0", "[astWMA]"},
    {"cbCacheUseFormat_WMA", "DirectPlay", "CacheAutoDownSongTypes", "[astWMA]", "1", "[astWMA]"},
    {"cbCacheLimitFileSize", "DirectPlay", "CacheFileSizeLimited", "0", "0", "0"},
    // MB of bytes in steps of 0.5, kept within 1..10 (smallest) and 1..20 (largest).
    {"edCacheFileLimitMiniSize_MP3", "DirectPlay", "CacheFileLimitMiniSize_MP3", "3145728", "3", "3145728"},
    {"edCacheFileLimitMiniSize_WMA", "DirectPlay", "CacheFileLimitMiniSize_WMA", "1572864", "1.5", "1572864"},
    {"edCacheFileLimitLargeSize_MP3", "DirectPlay", "CacheFileLimitLargeSize_MP3", "31457280", "20",
     "20971520"},
    {"edCacheFileLimitLargeSize_WMA", "DirectPlay", "CacheFileLimitLargeSize_WMA", "5242880", "5", "5242880"},
    {"edMinValidResultSongCount", "DirectPlay", "MinValidResultSongCount", "4", "4", "4"},
    {"cbCacheDoneMoveToDownloaded", "DirectPlay", "CacheDoneMoveToDownloaded", "0", "0", "0"},
    {"edCacheDownloadThreadCount", "DirectPlay", "CacheDownloadThreadCount", "6", "6", "6"},
    {"cbAfterStartupDownloadCachesCleared", "DirectPlay", "AfterStartupDownloadCachesCleared", "0", "0",
     "0"}};

const Row kPlayRows[] = {
    {"cbPlayWhenStartup", "Playback", "StartupPlayed", "1", "1", "1"},
    {"cbLastVolumeSaved", "Playback", "LastVolumeSaved", "0", "0", "0"},
    {"cbPlayRepeat", "Playback", "PlayRepeated", "0", "0", "0"},
    {"cbPlayShuffle", "Playback", "PlayShuffled", "1", "1", "1"},
    {"cbLastPlayPosSaved", "Playback", "LastPlayPosSaved", "0", "0", "0"},
    {"cbPlayAllPlaylistCleared", "Playlists", "PlayAllPlaylistCleared", "0", "0", "0"}};

struct Page {
  const char *Name;
  TfmOptions::TGroup Group;
  const char *Toggle; // a box of the page
  std::vector<Row> Rows;
};

const Page kPages[] = {
    {"General", TfmOptions::ogGeneral, "cbUpgradeAutomatically", {std::begin(kGeneralRows), std::end(kGeneralRows)}},
    {"Browser", TfmOptions::ogBrowser, "cbKeywordsOrganizeUsed", {std::begin(kBrowserRows), std::end(kBrowserRows)}},
    {"Search", TfmOptions::ogSearch, "cbPowerEnginesUsed", {std::begin(kSearchRows), std::end(kSearchRows)}},
    {"Download", TfmOptions::ogDownload, "ckDownloadPlay", {std::begin(kDownloadRows), std::end(kDownloadRows)}},
    {"PlayDirectly", TfmOptions::ogPlayDirectly, "cbCacheLimitFileSize",
     {std::begin(kPlayDirectlyRows), std::end(kPlayDirectlyRows)}},
    {"Play", TfmOptions::ogPlay, "cbPlayRepeat", {std::begin(kPlayRows), std::end(kPlayRows)}},
    // The greeting box has a group of its own.
    {"Greeting", TfmOptions::ogGreeting, "cbGreetMessageVisibled",
     {{"cbGreetMessageVisibled", "TopLineMessage", "GreetMessageGroupVisibled", "0", "0", "0"}}}};

class OptionsTest : public ShellWindowTest {
protected:
  void TearDown() override {
    dialog.reset();
    ShellWindowTest::TearDown();
  }

  // The settings file holds Rows (and Extra), and both settings sets read it again.
  void StoreSettings(const std::vector<Row> &rows, const QString &extra = {}) {
    QMap<QString, QStringList> sections;
    for (const Row &row : rows)
      sections[row.Section] << QString("%1=%2").arg(row.Key, QString::fromUtf8(row.Stored));
    QString text = extra;
    for (auto it = sections.begin(); it != sections.end(); ++it)
      text += "[" + it.key() + "]\n" + it.value().join('\n') + "\n";
    ASSERT_TRUE(WriteAll(OptionsIniName, text.toUtf8()));
    Settings().LoadSettings();
    fmGlobalResource->LocalSettings().Load();
  }

  TfmOptions &MakeDialog() {
    dialog = std::make_unique<TfmOptions>();
    dialog->FolderHistory = &history;
    dialog->Host = &host;
    dialog->Init();
    return *dialog;
  }

  // Runs the dialog; Steps run once it shows, then Button is clicked (OK by default).
  bool Execute(const std::function<void()> &steps, QPushButton *TfmOptions::*button = &TfmOptions::sButton1) {
    QTimer::singleShot(0, [this, steps, button] {
      EXPECT_TRUE(dialog->isVisible());
      if (steps)
        steps();
      QTest::mouseClick(dialog.get()->*button, Qt::LeftButton);
    });
    return dialog->Execute();
  }

  template <class T = QWidget> T *Control(const char *name) const {
    T *control = dialog->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  static QString Stored(const char *section, const char *key) {
    return TUltraIniFile(OptionsIniName).ReadString(section, key, "<none>");
  }

  // An engine of the host's search manager that searches nothing.
  void AddEngine(const QString &title) {
    const QString file = engines.File(title + ".ini");
    ASSERT_TRUE(WriteAll(file, "[General]\nTitle=" + title.toUtf8() + "\n"));
    auto engine = std::make_unique<TVynSongLinksGetterObject>();
    engine->LoadEngineFile(file);
    host.Manager.AddEngine(std::move(engine));
  }

  FakeOptionsHost host;
  TVynTargetFolderHistoryItem history;
  TempDir engines;
  std::unique_ptr<TfmOptions> dialog;
};

// Each page shows the stored values of its keys (clamped and converted) and writes them
// back when one of its controls changed; the other pages' keys stay as they were.
TEST_F(OptionsTest, EachPageLoadsItsKeysAndWritesThemBackWhenChanged) {
  for (const Page &page : kPages) {
    SCOPED_TRACE(page.Name);
    StoreSettings(page.Rows);
    MakeDialog();
    for (const Row &row : page.Rows)
      if (QWidget *control = Control(row.Control)) {
        EXPECT_EQ(Shown(control), QString::fromUtf8(row.ShownText)) << row.Control;
      }
    const QByteArray before = ReadAll(OptionsIniName);

    // A change made and taken back still marks the page.
    EXPECT_TRUE(Execute([&] {
      auto *box = Control<QCheckBox>(page.Toggle);
      ASSERT_NE(box, nullptr);
      box->toggle();
      box->toggle();
      EXPECT_EQ(dialog->Changes(), 1u << page.Group);
      EXPECT_TRUE(dialog->windowTitle().endsWith(" - *")) << dialog->windowTitle().toStdString();
    }));
    EXPECT_FALSE(dialog->windowTitle().endsWith(" - *"));
    EXPECT_NE(ReadAll(OptionsIniName), before);
    for (const Row &row : page.Rows)
      EXPECT_EQ(Stored(row.Section, row.Key), QString::fromUtf8(row.Written)) << row.Key;
    dialog.reset();
  }
}

TEST_F(OptionsTest, OkWithoutAChangeWritesNothingAndStillSaysOk) {
  StoreSettings({std::begin(kSearchRows), std::end(kSearchRows)});
  MakeDialog();
  const QByteArray before = ReadAll(OptionsIniName);
  EXPECT_TRUE(Execute(nullptr));
  EXPECT_EQ(ReadAll(OptionsIniName), before);
  EXPECT_EQ(host.Applied, 0);
}

// Apply writes the changed page at once, clears the mark and has the options applied;
// only that page's keys reach the file.
TEST_F(OptionsTest, ApplyWritesOnlyTheChangedPageAtOnce) {
  MakeDialog();
  EXPECT_EQ(dialog->windowTitle(), "Options");
  EXPECT_FALSE(Execute([&] {
    dialog->edMaxDownloadJobCount->setValue(7);
    EXPECT_EQ(dialog->windowTitle(), "Options - *");
    QTest::mouseClick(dialog->btnApply, Qt::LeftButton);
    EXPECT_EQ(dialog->windowTitle(), "Options");
    EXPECT_EQ(host.Applied, 1);
    EXPECT_EQ(Stored("DownloadSetting", "MaxDownloadJobCount"), "7");
    EXPECT_EQ(Stored("SearchSetting", "ExistSongsChecked"), "1");
    EXPECT_EQ(Stored("DirectPlay", "PlayNowCheckTickCount"), "2000");
    EXPECT_EQ(Stored("Playback", "PlayRepeated"), "<none>") << "the local set is not written";
  }, &TfmOptions::sButton2));
}

// The dialog is kept between showings, and each showing shows the stored settings: what
// another window changed meanwhile (Shuffle in the now-playing menu, an ask-again box, the
// browser's tab bar, the search window's stop box) is shown, and OK after a change of
// another box of the same page writes it, not what the last showing held.
TEST_F(OptionsTest, EachShowingShowsWhatOtherWindowsChanged) {
  struct Case {
    const char *Control, *Section, *Key, *Other;
    void (*Change)();
    const char *Value;
  };
  const auto shuffle = [] {
    fmGlobalResource->LocalSettings().PlaySet->Shuffled = true;
    fmGlobalResource->LocalSettings().PlaySet->Repeated = false;
  };
  const Case cases[] = {
      {"cbPlayShuffle", "Playback", "PlayShuffled", "cbLastPlayPosSaved", shuffle, "1"},
      {"cbPlayRepeat", "Playback", "PlayRepeated", "cbLastPlayPosSaved", shuffle, "0"},
      {"cbMsgPrompt_ExitProgram", "SearchSetting", "MsgPrompt_ExitProgram", "cbUpgradeAutomatically",
       [] { Settings().GeneralSet->MsgPrompts->ExitProgram = false; }, "0"},
      {"cbMsgPrompt_DeletePlaylist", "SearchSetting", "MsgPrompt_DeletePlaylist", "cbUpgradeAutomatically",
       [] { Settings().GeneralSet->MsgPrompts->DeletePlaylist = false; }, "0"},
      {"cbHtmlPagePosition", "WebBrowserSetting", "HtmlPagePosition", "cbKeywordsOrganizeUsed",
       [] { Settings().WebBrowserSet->HtmlPagePosition = 1; }, "1"},
      {"cbStopSearchAfterDownloadClick", "SearchSetting", "StopSearchAfterDownload", "cbPowerEnginesUsed",
       [] { Settings().SearchSet->StopSearchAfterDownload = false; }, "0"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Key);
    StoreSettings({});
    MakeDialog();
    EXPECT_FALSE(Execute(nullptr, &TfmOptions::sButton2));
    c.Change();
    EXPECT_TRUE(Execute([&] {
      EXPECT_EQ(Shown(Control(c.Control)), c.Value);
      Control<QCheckBox>(c.Other)->click();
    }));
    EXPECT_EQ(Stored(c.Section, c.Key), c.Value);
    dialog.reset();
  }
}

// An edit thrown away with Cancel is gone: the next showing shows the stored values and a
// later OK does not write it.
TEST_F(OptionsTest, AnEditThrownAwayWithCancelIsGone) {
  MakeDialog();
  dialog->show();
  EXPECT_FALSE(Execute([&] {
    ClickCheckBox(dialog->cbProxyUsed);
    dialog->edProxyAddress->setFocus();
    QTest::keyClicks(dialog->edProxyAddress, "cancelled.example.net");
    EXPECT_EQ(dialog->edProxyAddress->text(), "cancelled.example.net");
  }, &TfmOptions::sButton2));
  EXPECT_TRUE(Execute([&] {
    EXPECT_FALSE(dialog->cbProxyUsed->isChecked());
    EXPECT_EQ(dialog->edProxyAddress->text(), "");
    ClickCheckBox(dialog->cbUpgradeAutomatically);
  }));
  EXPECT_EQ(Stored("SearchSetting", "ProxyUsed"), "0");
  EXPECT_FALSE(ReadAll(OptionsIniName).contains("cancelled")) << ReadAll(OptionsIniName).toStdString();
}

// A box that switches a group of controls: at each showing the group is enabled as the
// stored switch is (off: the proxy fields take no typing); a click on the box switches it.
TEST_F(OptionsTest, SwitchedControlsFollowTheirStoredBox) {
  struct Case {
    const char *Box, *Switched, *Section, *Key;
    QWidget *TfmOptions::*Page;
  };
  const Case cases[] = {
      {"cbProxyUsed", "gbProxy", "SearchSetting", "ProxyUsed", &TfmOptions::tsGeneral},
      {"cbStopSearchTimeCountDownUsed", "edStopSearchTimeCountDown", "SearchSetting",
       "StopSearchTimeCountDownUsed", &TfmOptions::tsSearch},
      {"ckDownloadPlay", "rgDownloadPlay", "DownloadSetting", "PlayWhenDownloadComplete",
       &TfmOptions::tsDownload}};
  for (const Case &c : cases)
    for (const bool on : {false, true}) {
      SCOPED_TRACE(std::string(c.Box) + (on ? " on" : " off"));
      StoreSettings({{c.Box, c.Section, c.Key, on ? "1" : "0", "", ""}});
      MakeDialog();
      EXPECT_FALSE(Execute([&] {
        dialog->pcOptions->setCurrentWidget(dialog.get()->*c.Page);
        QWidget *switched = Control(c.Switched);
        EXPECT_EQ(switched->isEnabled(), on);
        QTest::keyClicks(dialog->edProxyAddress, "typed");
        EXPECT_EQ(dialog->edProxyAddress->text(), dialog->edProxyAddress->isEnabled() ? "typed" : "");
        ClickCheckBox(Control<QCheckBox>(c.Box));
        EXPECT_EQ(switched->isEnabled(), !on);
      }, &TfmOptions::sButton2));
      EXPECT_FALSE(Execute([&] { EXPECT_EQ(Control(c.Switched)->isEnabled(), on); }, &TfmOptions::sButton2));
      dialog.reset();
    }
}

// The four presets fill the Play-directly page; the preset box's list shows them.
TEST_F(OptionsTest, EachPresetFillsThePlayDirectlyPage) {
  struct Preset {
    int Mode;
    std::vector<const char *> Shown; // in the order of Controls below
  };
  const char *const controls[] = {
      "edPlayNowCheckSecond", "edPlayLaterCheckSecond", "edCacheSongLinkConnectCheckCountDown",
      "edCacheSongLinkConnectCheckItemCount", "edCacheValidResultSongCount", "edReduceCheckLimitSecond",
      "edCacheReduceLimitMiniDownloadSpeed", "edCacheCheckStopSecond", "edCacheLimitMiniDownloadSpeed",
      "cbCacheUseFormat_MP3", "cbCacheUseFormat_WMA", "cbCacheLimitFileSize", "edCacheFileLimitMiniSize_MP3",
      "edCacheFileLimitMiniSize_WMA", "edCacheFileLimitLargeSize_MP3", "edCacheFileLimitLargeSize_WMA",
      "edMinValidResultSongCount", "edCacheDownloadThreadCount"};
  const Preset presets[] = {
      {0, {"2", "10", "5", "10", "10", "40", "64", "60", "96", "1", "1", "1", "2", "1", "7", "4", "3", "5"}},
      {1, {"15", "25", "10", "10", "10", "45", "48", "90", "64", "0", "1", "1", "2", "1", "7", "3", "2", "5"}},
      // 32 KB/s shows the box's minimum.
      {2, {"1", "20", "10", "10", "10", "30", "48", "60", "48", "0", "1", "1", "1", "1", "4", "2", "1", "5"}},
      {3, {"20", "40", "10", "10", "20", "60", "64", "120", "128", "1", "1", "1", "3", "3", "7", "7", "1", "5"}}};
  MakeDialog();
  EXPECT_EQ(dialog->cbPresetCacheUserMode->itemText(1), "ADSL (512K)");
  for (const Preset &preset : presets) {
    SCOPED_TRACE(preset.Mode);
    dialog->ApplyCacheUserModePreset(preset.Mode);
    EXPECT_EQ(dialog->cbPresetCacheUserMode->currentIndex(), preset.Mode);
    for (size_t i = 0; i < std::size(controls); ++i)
      EXPECT_EQ(Shown(Control(controls[i])), preset.Shown[i]) << controls[i];
  }
}

// Preset 2 chosen in the dialog, then OK: the section takes the page; a page that was not
// marked is not written.
TEST_F(OptionsTest, PresetTwoAndOkStoreItsValues) {
  MakeDialog();
  dialog->edMaxDownloadJobCount->setValue(9); // while loading: no mark
  EXPECT_TRUE(Execute([&] {
    dialog->pcOptions->setCurrentWidget(dialog->tsPlayDirectly);
    dialog->cbPresetCacheUserMode->activated(2);
    dialog->cbPresetCacheUserMode->setCurrentIndex(2);
    EXPECT_EQ(dialog->Changes(), 1u << TfmOptions::ogPlayDirectly);
  }));
  EXPECT_EQ(Stored("DirectPlay", "PlayNowCheckTickCount"), "1000");
  EXPECT_EQ(Stored("DirectPlay", "CacheReduceLimitMiniDownloadSpeed"), "49152");
  EXPECT_EQ(Stored("DirectPlay", "CacheUserMode"), "2");
  EXPECT_EQ(Stored("DownloadSetting", "MaxDownloadJobCount"), "5");
}

// The browser's way in: the preset fills the page and only the section changes in memory.
TEST_F(OptionsTest, TheBrowsersPresetWritesTheDirectPlaySectionOnly) {
  MakeDialog();
  IVynOptionsDialog &options = *dialog;
  options.LoadSettings();
  options.ApplyCacheUserModePreset(1);
  options.SaveDirectPlaySettings();
  const TVynMediaSetDirectPlay &direct = *Settings().DirectPlaySet;
  EXPECT_EQ(direct.PlayNowCheckTickCount, 15000u);
  EXPECT_EQ(direct.CacheUserMode, cumLowNet);
  EXPECT_FALSE(direct.AutoDownSongTypes.Contains(astMP3));
  EXPECT_EQ(direct.CacheFileLimitLargeSize_WMA, 3 * 1048576);
  EXPECT_FALSE(dialog->Modified()) << "events are off until the dialog is shown";
  EXPECT_FALSE(QFile::exists(OptionsIniName));
}

TEST_F(OptionsTest, EveryEngineTickedStoresAnEmptyList) {
  for (const char *title : {"Alpha", "Beta", "Gamma"})
    AddEngine(title);
  QString used = "Alpha,Gamma";
  host.Manager.SelectEngines(used);
  MakeDialog();
  QListWidget *list = dialog->lvSearchUsedEngines;
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), "Beta");
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);

  EXPECT_TRUE(Execute([&] { list->item(1)->setCheckState(Qt::Checked); }));
  EXPECT_EQ(Stored("SearchSetting", "UsedEngines"), "");
  // The main window applies the options: the next showing lists every engine used.
  QString every = "Alpha,Beta,Gamma";
  host.Manager.SelectEngines(every);
  EXPECT_TRUE(Execute([&] { list->item(0)->setCheckState(Qt::Unchecked); }));
  EXPECT_EQ(Stored("SearchSetting", "UsedEngines"), "Beta,Gamma");
}

// A history of 30 rows with a maximum of 20 keeps its first 20, in order; deleting ticked
// rows and clearing act on the list.
TEST_F(OptionsTest, SearchHistoryKeepsItsFirstRowsUpToTheMaximum) {
  QByteArray stored = "[SearchKeyList]\nMaxItemCount=50\n";
  QStringList keywords;
  for (int i = 1; i <= 30; ++i) {
    keywords << QString("Song %1").arg(i);
    stored += QString("%1=Song %1\n").arg(i).toUtf8();
  }
  ASSERT_TRUE(WriteAll(OptionsIniName, stored));
  host.Histories.PresetFileName = engines.File("none.ini");
  host.Histories.Load(&host.Keys);
  MakeDialog();
  ASSERT_EQ(dialog->lvSearchHistories->count(), 30);
  EXPECT_EQ(dialog->edSearchHistoriesCount->value(), 50);

  EXPECT_TRUE(Execute([&] { dialog->edSearchHistoriesCount->setValue(20); }));
  QStringList kept;
  for (int i = 0; i < host.Keys.Count(); ++i)
    kept << host.Keys.Item(i);
  EXPECT_EQ(kept, keywords.mid(0, 20));
  EXPECT_EQ(Stored("SearchKeyList", "MaxItemCount"), "20");
  EXPECT_EQ(Stored("SearchKeyList", "20"), "Song 20");

  EXPECT_TRUE(Execute([&] {
    dialog->pcOptions->setCurrentWidget(dialog->tsSearch);
    dialog->lvSearchHistories->item(0)->setCheckState(Qt::Checked);
    dialog->lvSearchHistories->item(2)->setCheckState(Qt::Checked);
    QTest::mouseClick(dialog->btnDeleteSearchHistoriesItem, Qt::LeftButton);
    EXPECT_EQ(dialog->lvSearchHistories->count(), 18) << "of the 20 kept";
  }));
  EXPECT_EQ(host.Keys.Count(), 18);
  EXPECT_EQ(host.Keys.Item(0), "Song 2");
  EXPECT_EQ(host.Keys.Item(1), "Song 4");
  EXPECT_TRUE(Execute([&] {
    dialog->pcOptions->setCurrentWidget(dialog->tsSearch);
    QTest::mouseClick(dialog->btnClearSearchHistories, Qt::LeftButton);
  }));
  EXPECT_EQ(host.Keys.Count(), 0);
}

// Browsing to a folder adds it to the history; Cancel takes it out again, selects the stored
// folder, tells the folder boxes and leaves the setting; the next showing shows the stored
// folder. OK makes the folder with its parents and stores it.
TEST_F(OptionsTest, DownloadFolderFromTheFolderDialog) {
  const QString stored = UserDataPath + "Music/";
  const QString chosen = UserDataPath + "New/Deep/Songs";
  Settings().DownloadSet->DownloadTargetFolder = stored;
  history.LoadHistory(OptionsIniName, stored);
  QStringList announced;
  history.OnChange = [&](TVynTargetFolderHistoryItem *list) {
    announced << list->GetEntry(list->ItemIndex)->Folder;
    dialog->RefreshFolderBox();
  };
  MakeDialog();
  EXPECT_EQ(dialog->cbDownloadTargetFolder->currentText(), stored);

  FakeDialogService dialogs;
  dialogs.AnswerFolder(chosen);
  EXPECT_FALSE(Execute([&] {
    dialog->pcOptions->setCurrentWidget(dialog->tsDownload);
    QTest::mouseClick(dialog->btnSelectDownloadPath, Qt::LeftButton);
    EXPECT_EQ(dialog->cbDownloadTargetFolder->currentText(), chosen + "/");
    EXPECT_EQ(history.ItemIndex, 1);
    EXPECT_EQ(dialog->cbDownloadTargetFolder->count(), 2);
  }, &TfmOptions::sButton2));
  ASSERT_EQ(dialogs.Transcript().size(), 1);
  EXPECT_EQ(dialogs.Transcript()[0].Caption, "Select Download Folder");
  EXPECT_EQ(announced, QStringList({chosen + "/", stored})) << "Cancel announces the stored folder";
  EXPECT_EQ(history.Count(), 1) << "the folder thrown away leaves the history";
  EXPECT_EQ(history.ItemIndex, 0);
  EXPECT_EQ(Stored("TargetFolderHistories", "FolderItemIndex"), "<none>") << "Cancel writes nothing";
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, stored);
  EXPECT_FALSE(QDir(chosen).exists());

  // The next showing shows the stored folder; browsing again and OK writes the choice.
  dialogs.AnswerFolder(chosen);
  EXPECT_TRUE(Execute([&] {
    EXPECT_EQ(dialog->cbDownloadTargetFolder->currentText(), stored);
    EXPECT_EQ(dialog->cbDownloadTargetFolder->count(), 1);
    dialog->pcOptions->setCurrentWidget(dialog->tsDownload);
    QTest::mouseClick(dialog->btnSelectDownloadPath, Qt::LeftButton);
  }));
  EXPECT_TRUE(QDir(chosen).exists());
  EXPECT_EQ(Stored("DownloadSetting", "DownloadTargetFolder"), chosen + "/");
  EXPECT_EQ(Stored("TargetFolderHistories", "FolderItem1"), chosen + "/");
  // A folder other only in letter case is another folder.
  EXPECT_TRUE(Execute([&] { dialog->cbDownloadTargetFolder->setEditText(UserDataPath + "new/deep/songs/"); }));
  EXPECT_EQ(Stored("DownloadSetting", "DownloadTargetFolder"), UserDataPath + "new/deep/songs/");
  history.OnChange = nullptr;
}

// The stored download folder is not made yet: the folder dialog (Qt's own) opens at its
// nearest existing parent, not in the process's working folder.
TEST_F(OptionsTest, TheFolderDialogOpensAtTheNearestFolderOfANewDownloadFolder) {
  ZydTest::Watchdog watchdog(60s);
  const QString stored = UserDataPath + "Music/Later/Songs/";
  Settings().DownloadSet->DownloadTargetFolder = stored;
  history.LoadHistory(OptionsIniName, stored);
  MakeDialog();
  QString opened;
  EXPECT_FALSE(Execute([&] {
    dialog->pcOptions->setCurrentWidget(dialog->tsDownload);
    ZydTest::GuiTest::WhenShown<QFileDialog>([&](QFileDialog *picker) {
      opened = picker->directory().absolutePath();
      picker->reject();
    });
    QTest::mouseClick(dialog->btnSelectDownloadPath, Qt::LeftButton);
  }, &TfmOptions::sButton2));
  EXPECT_EQ(opened, QDir::cleanPath(UserDataPath));
  EXPECT_FALSE(QDir(UserDataPath + "Music").exists());
}

// A folder that cannot be made (a file stands in its path): OK and Apply name it, show the
// Download page and write nothing; the dialog stays open until another folder or Cancel.
TEST_F(OptionsTest, ADownloadFolderThatCannotBeMadeIsNamedAndTheDialogStays) {
  const QString stored = UserDataPath + "Music/";
  const QString blocked = UserDataPath + "blocker/Songs/";
  Settings().DownloadSet->DownloadTargetFolder = stored;
  ASSERT_TRUE(WriteAll(UserDataPath + "blocker", "a file"));
  MakeDialog();
  FakeDialogService dialogs;
  dialogs.AnswerMessage(mrOk);
  dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(Execute([&] {
    dialog->edMaxDownloadJobCount->setValue(3);
    dialog->cbDownloadTargetFolder->setEditText(blocked);
    for (QPushButton *button : {dialog->sButton1, dialog->btnApply}) {
      dialog->pcOptions->setCurrentWidget(dialog->tsGeneral);
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_TRUE(dialog->isVisible()) << button->objectName().toStdString();
      EXPECT_EQ(dialog->pcOptions->currentWidget(), dialog->tsDownload);
      EXPECT_TRUE(dialog->windowTitle().endsWith(" - *"));
    }
    EXPECT_EQ(host.Applied, 0);
  }, &TfmOptions::sButton2));
  const FakeDialogService::Question warning{"message", TDialogService::CaptionOr({}),
                                            "The download folder cannot be created:\n" + blocked +
                                                "\n\nChoose another folder.",
                                            "OK", "mtWarning"};
  EXPECT_EQ(dialogs.Transcript(), QList<FakeDialogService::Question>({warning, warning}));
  EXPECT_EQ(Settings().DownloadSet->DownloadTargetFolder, stored);
  EXPECT_EQ(Settings().DownloadSet->MaxDownloadJobCount, 5);
  EXPECT_EQ(Stored("DownloadSetting", "MaxDownloadJobCount"), "<none>") << "nothing was written";
  QFile::remove(UserDataPath + "blocker");
}

// The password echoes bullets; after OK it stands in its own owner-only file (the tests run
// without a secret service), never in the settings file nor any other file of the per-user
// folder, and in no text or tooltip of the dialog; the dialog shows it again.
TEST_F(OptionsTest, TheProxyPasswordIsMaskedAndStoredApartFromTheSettingsFile) {
  const QString password = "s3cr3t-Pa55";
  MakeDialog();
  EXPECT_EQ(dialog->edProxyPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Execute([&] {
    dialog->cbProxyUsed->setChecked(true);
    dialog->edProxyAddress->setText("proxy.example.net");
    QTest::keyClicks(dialog->edProxyPassword, password);
    EXPECT_EQ(dialog->edProxyPassword->text(), password);
    EXPECT_NE(dialog->edProxyPassword->displayText(), password);
    EXPECT_FALSE(dialog->edProxyPassword->displayText().contains("s3cr"));
  }));
  EXPECT_EQ(Stored("SearchSetting", "ProxyPassword"), "<none>");
  const QString secret = UserDataPath + "ProxyPassword.secret";
  EXPECT_EQ(ReadAll(secret), password.toUtf8());
  struct stat status{};
  ASSERT_EQ(stat(QFile::encodeName(secret).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  QDirIterator files(UserDataPath, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    if (file != secret) {
      EXPECT_FALSE(ReadAll(file).contains(password.toUtf8())) << file.toStdString();
    }
  }
  TVynMediaSettings again;
  again.SetOptionsFileName(OptionsIniName);
  again.LoadSettings();
  EXPECT_EQ(again.GeneralSet->Proxy->ProxyPassword, password);
  for (const QWidget *widget : dialog->findChildren<QWidget *>()) {
    EXPECT_FALSE(widget->toolTip().contains(password)) << widget->objectName().toStdString();
    EXPECT_FALSE(widget->windowTitle().contains(password));
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
      EXPECT_FALSE(label->text().contains(password));
    }
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget)) {
      EXPECT_FALSE(edit->displayText().contains(password)) << edit->objectName().toStdString();
    }
  }
}

// Start at login is off until the user turns it on: loading writes nothing; OK with the box
// ticked writes "ZydPlayer.desktop", OK with it cleared removes the entry.
TEST_F(OptionsTest, TheAutostartEntryFollowsTheBoxOnlyThroughOk) {
  const QString entry = TfmGlobalResource::kAutorunName;
  EXPECT_EQ(QFileInfo(Platform::AutostartEntryPath(entry)).fileName(), "ZydPlayer.desktop");
  Platform::RemoveAutostartEntry(entry);
  ASSERT_FALSE(Settings().GeneralSet->RunMeWhenStartup);
  MakeDialog();
  EXPECT_FALSE(dialog->cbAutoStartWhenSystemStartup->isChecked());
  EXPECT_FALSE(Platform::AutostartEntryExists(entry));
  EXPECT_TRUE(Execute([&] { dialog->cbAutoStartWhenSystemStartup->setChecked(true); }));
  EXPECT_TRUE(Platform::AutostartEntryExists(entry));
  EXPECT_EQ(Platform::AutostartEntryCommand(entry).mid(1), QStringList({"-s"}));
  EXPECT_EQ(Stored("SearchSetting", "RunMeWhenStartup"), "1");
  EXPECT_TRUE(Execute([&] { dialog->cbAutoStartWhenSystemStartup->setChecked(false); }));
  EXPECT_FALSE(Platform::AutostartEntryExists(entry));
  EXPECT_EQ(Stored("SearchSetting", "RunMeWhenStartup"), "0");
}

// Opening the dialog, changing things and pressing Cancel leaves every file of the per-user
// folders as it was, byte for byte: the settings, the folder history and the autostart
// folder.
TEST_F(OptionsTest, CancelLeavesTheSettingsAndTheAutostartFolderUnchanged) {
  const QString stored = UserDataPath + "Music/";
  Settings().DownloadSet->DownloadTargetFolder = stored;
  history.Add(UserDataPath + "Other/");
  history.Add(stored);
  Settings().SaveSettings();
  history.SaveHistory(OptionsIniName);
  const QString autostart = QFileInfo(Platform::AutostartEntryPath("ZydPlayer")).path();
  const auto snapshot = [&] {
    QMap<QString, QByteArray> files;
    for (const QString &folder : {UserDataPath, autostart}) {
      QDirIterator all(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (all.hasNext()) {
        const QString file = all.next();
        files[file] = ReadAll(file);
      }
    }
    return files;
  };
  const QMap<QString, QByteArray> before = snapshot();
  MakeDialog();
  EXPECT_FALSE(Execute([&] {
    dialog->cbAutoStartWhenSystemStartup->setChecked(true);
    dialog->edMaxDownloadJobCount->setValue(dialog->edMaxDownloadJobCount->value() + 1);
    dialog->pcOptions->setCurrentWidget(dialog->tsDownload);
    const int other = dialog->cbDownloadTargetFolder->findText(UserDataPath + "Other/");
    ASSERT_GE(other, 0);
    dialog->cbDownloadTargetFolder->setCurrentIndex(other);
    emit dialog->cbDownloadTargetFolder->activated(other);
  }, &TfmOptions::sButton2));
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(history.ItemIndex, history.IndexOf(stored));
}

TEST_F(OptionsTest, SkinsShowTheirTitleAndADoubleClickAppliesOne) {
  MakeDialog();
  ASSERT_GE(dialog->lvMainSkins->count(), 1);
  EXPECT_EQ(dialog->lvMainSkins->currentRow(), 0);
  EXPECT_EQ(dialog->edUsedMainSkin->text(), "Default");
  EXPECT_FALSE(dialog->imgSkinPreview->pixmap().isNull()) << "Skins/Preview/Default.png";
  EXPECT_EQ(fmGlobalResource->smMain->SkinDirectory(), "");
  Settings().GeneralSet->MainSkinName = "Other";
  dialog->show();
  const QRect row = dialog->lvMainSkins->visualItemRect(dialog->lvMainSkins->item(0));
  dialog->pcOptions->setCurrentWidget(dialog->tsSkins);
  QTest::mouseDClick(dialog->lvMainSkins->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(Settings().GeneralSet->MainSkinName, "Default");
  EXPECT_TRUE(fmGlobalResource->smMain->SkinDirectory().endsWith("Skins/Default/"))
      << fmGlobalResource->smMain->SkinDirectory().toStdString();
}

TEST_F(OptionsTest, EveryTextIsThereInTheThreeLanguages) {
  TUltraTextStore::ClearAllMisses();
  MakeDialog();
  for (int language = 1; language <= 3; ++language) {
    dialog->Lang()->SetLanguage(language);
    EXPECT_TRUE(TUltraTextStore::AllMisses().isEmpty()) << TUltraTextStore::AllMisses().join(' ').toStdString();
    EXPECT_TRUE(TUltraTextStore::AllMissingObjects().isEmpty())
        << TUltraTextStore::AllMissingObjects().join(' ').toStdString();
    EXPECT_NE(dialog->pcOptions->tabText(6), "Tab_Skins");
  }
}

} // namespace
