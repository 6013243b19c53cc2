/*
 * Builds the options dialog's nine pages in code and ties each control to its setting through a
 * loader and saver registered under a group. LoadGroup runs a group's loaders with change tracking
 * off. While tracking is on, the controls' change signals (Watch) set the group's bit in changes_.
 * SavePages runs the savers of marked groups only, then writes the settings files. Execute reloads
 * every page, runs the dialog and saves on OK; Cancel writes nothing and removes the folders
 * browsed to from the history. The presets, the search lists, the download folder and the skins
 * add steps of their own.
 */
#include "shell/dialogs/Options.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraWindowPlace.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/FileModes.h"
#include "browser/LocalManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/VynSongsManager.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/VynMainSkinItem.h"
#include "app/VynTargetFolderHistory.h"
#include "shell/common/TargetFolderCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <climits>
#include <cmath>
#include <type_traits>
#include <utility>

namespace {

constexpr int kClientWidth = 600;
constexpr int kClientHeight = 480;

// Shortcuts to the settings sets the bindings read and write. Each dereferences without a check,
// and Local needs fmGlobalResource, which LoadGroup and SavePages test before any binding runs.
TVynMediaSettings &Media() {
  return *MediaSettings();
}
TVynMediaSetGeneral &General() {
  return *Media().GeneralSet;
}
TVynMediaSetSearch &Search() {
  return *Media().SearchSet;
}
TVynMediaSetDownload &Download() {
  return *Media().DownloadSet;
}
TVynMediaSetDirectPlay &DirectPlay() {
  return *Media().DirectPlaySet;
}
TVynMediaSetWebBrowser &Browser() {
  return *Media().WebBrowserSet;
}
TVynLocalSettings &Local() {
  return fmGlobalResource->LocalSettings();
}

// The values a preset puts into the Play-directly controls, in the units the boxes show.
struct TCachePreset {
  int PlayNowCheck, PlayLaterCheck, ConnectLimit, ConnectItems, ValidSongs, ReduceFrom,
      ReduceSpeed, CheckStop, MinSpeed;
  bool Mp3, Wma, LimitSize;
  int MiniMp3, MiniWma, LargeMp3, LargeWma, MinValid, Threads;
};

// The rows follow the order of the preset list's items, since ApplyPreset indexes this table with
// the chosen item. For example, the first row's PlayNowCheck of 2 puts 2 in its box, which is
// saved as 2 * kSecond = 2000.
constexpr TCachePreset kPresets[TfmOptions::kPresetCount] = {
    // high bandwidth
    {2, 10, 5, 10, 10, 40, 64, 60, 96, true, true, true, 2, 1, 7, 4, 3, 5},
    // low bandwidth
    {15, 25, 10, 10, 10, 45, 48, 90, 64, false, true, true, 2, 1, 7, 3, 2, 5},
    // play first
    {1, 20, 10, 10, 10, 30, 32, 60, 48, false, true, true, 1, 1, 4, 2, 1, 5},
    // quality first
    {20, 40, 10, 10, 20, 60, 64, 120, 128, true, true, true, 3, 3, 7, 7, 1, 5}};

// These factors convert between a box's value and the stored value: savers multiply and loaders
// divide. So 64 in a speed box is stored as 65536, and 1.5 in a size box as 1572864.
constexpr double kSecond = 1000;
constexpr double kKiloByte = 1024;
constexpr double kMegaByte = 1048576;

} // namespace

// ---- building ----------------------------------------------------------------------------

TfmOptions::TfmOptions(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fmOptions"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  resize(kClientWidth, kClientHeight);
  // The pages and their bindings exist before the text store is bound, so ApplyTexts finds every
  // tab it names.
  BuildPages();
  lang_ = UltraNewTextStore(QStringLiteral("fmOptions"), this);
  UltraBindTexts(lang_, this, [this] { ApplyTexts(); });
  pcOptions->setCurrentWidget(tsGeneral);
  // The preset list starts on its first item; Execute sets it to the stored mode before each
  // showing.
  cbPresetCacheUserMode->setCurrentIndex(0);
}

TfmOptions::~TfmOptions() = default;

namespace {

QCheckBox *NewCheck(QWidget *parent, QLayout *layout, const char *name) {
  auto *box = new QCheckBox(parent);
  box->setObjectName(QLatin1String(name));
  layout->addWidget(box);
  return box;
}

// Adds a form row with a label and the box as its buddy. The label's name drops the control's
// two-letter prefix, so "edProxyPort" gets the label "lbProxyPort".
template <class Spin> Spin *NewSpin(QWidget *parent, QFormLayout *layout, const char *name, double low,
                                    double high) {
  auto *spin = new Spin(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setRange(low, high);
  auto *label = new QLabel(parent);
  label->setObjectName(QLatin1String("lb") + QLatin1String(name + 2));
  label->setBuddy(spin);
  layout->addRow(label, spin);
  return spin;
}

QSpinBox *NewIntSpin(QWidget *parent, QFormLayout *layout, const char *name, int low, int high) {
  return NewSpin<QSpinBox>(parent, layout, name, low, high);
}

QDoubleSpinBox *NewMbSpin(QWidget *parent, QFormLayout *layout, const char *name, int low,
                          int high) {
  auto *spin = NewSpin<QDoubleSpinBox>(parent, layout, name, low, high);
  // One decimal and half steps allow sizes like 1.5, while the range itself is given in whole
  // numbers.
  spin->setDecimals(1);
  spin->setSingleStep(0.5);
  return spin;
}

// The items start blank. The loaders select items by index, so Items must cover every index they
// can set.
QComboBox *NewCombo(QWidget *parent, QFormLayout *layout, const char *name, int items) {
  auto *box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  for (int i = 0; i < items; ++i)
    box->addItem(QString());
  auto *label = new QLabel(parent);
  label->setObjectName(QLatin1String("lb") + QLatin1String(name + 2));
  label->setBuddy(box);
  layout->addRow(label, box);
  return box;
}

QPushButton *NewButton(QWidget *parent, const char *name) {
  auto *button = new QPushButton(parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

// Tabs are added with no text, in the order of the calls; ApplyTexts names them by that position.
QWidget *NewPage(QTabWidget *tabs, const char *name) {
  auto *page = new QWidget(tabs);
  page->setObjectName(QLatin1String(name));
  tabs->addTab(page, QString());
  return page;
}

} // namespace

// Every page is created in tab order and each control's binding is registered as it is made.
// Within a group, the order of the Bind calls is the order in which the loaders and savers run.
void TfmOptions::BuildPages() {
  auto *root = new QVBoxLayout(this);
  pcOptions = new QTabWidget(this);
  pcOptions->setObjectName(QStringLiteral("pcOptions"));
  root->addWidget(pcOptions);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  sButton1 = NewButton(this, "sButton1");
  sButton2 = NewButton(this, "sButton2");
  btnApply = NewButton(this, "btnApply");
  sButton1->setDefault(true);
  for (QPushButton *button : {sButton1, sButton2, btnApply})
    buttons->addWidget(button);
  root->addLayout(buttons);
  // OK closes only when the download folder, if it changed, can be made; otherwise the dialog
  // stays open on the Download page.
  connect(sButton1, &QPushButton::clicked, this, [this] {
    if (DownloadFolderMade())
      done(mrOk);
  });
  connect(sButton2, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(btnApply, &QPushButton::clicked, this, &TfmOptions::btnApplyClick);

  // General
  tsGeneral = NewPage(pcOptions, "tsGeneral");
  auto *general = new QVBoxLayout(tsGeneral);
  cbAutoStartWhenSystemStartup = NewCheck(tsGeneral, general, "cbAutoStartWhenSystemStartup");
  BindCheck(ogGeneral, cbAutoStartWhenSystemStartup, [] () -> bool & { return General().RunMeWhenStartup; });
  cbProxyUsed = NewCheck(tsGeneral, general, "cbProxyUsed");
  BindCheck(ogGeneral, cbProxyUsed, [] () -> bool & { return General().Proxy->ProxyUsed; });
  gbProxy = new QGroupBox(tsGeneral);
  gbProxy->setObjectName(QStringLiteral("gbProxy"));
  general->addWidget(gbProxy);
  auto *proxy = new QFormLayout(gbProxy);
  // Makes a line-edit row in the proxy box. Field returns the setting by reference, so the saver
  // writes the edit's text straight into it.
  const auto proxyEdit = [&](const char *name, QString &(*field)()) {
    auto *edit = new QLineEdit(gbProxy);
    edit->setObjectName(QLatin1String(name));
    auto *label = new QLabel(gbProxy);
    label->setObjectName(QLatin1String("lb") + QLatin1String(name + 2));
    proxy->addRow(label, edit);
    Watch(edit, ogGeneral);
    Bind(ogGeneral, [edit, field] { edit->setText(field()); }, [edit, field] { field() = edit->text(); });
    return edit;
  };
  edProxyAddress = proxyEdit("edProxyAddress", [] () -> QString & { return General().Proxy->ProxyAddress; });
  edProxyPort = NewIntSpin(gbProxy, proxy, "edProxyPort", INT_MIN, INT_MAX);
  BindSpin(ogGeneral, edProxyPort, [] () -> qint32 & { return General().Proxy->ProxyPort; });
  edProxyUserName =
      proxyEdit("edProxyUserName", [] () -> QString & { return General().Proxy->ProxyUserName; });
  edProxyPassword =
      proxyEdit("edProxyPassword", [] () -> QString & { return General().Proxy->ProxyPassword; });
  // The password shows as bullets, cannot be copied out and feeds no input history.
  edProxyPassword->setEchoMode(QLineEdit::Password);
  edProxyPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                       Qt::ImhNoPredictiveText);
  // Toggling the use-proxy box enables or disables the whole proxy group. FollowSwitches sets the
  // same state after a load, because loading an unchanged value sends no toggle.
  connect(cbProxyUsed, &QCheckBox::toggled, gbProxy, &QWidget::setEnabled);
  cbUpgradeAutomatically = NewCheck(tsGeneral, general, "cbUpgradeAutomatically");
  BindCheck(ogGeneral, cbUpgradeAutomatically, [] () -> bool & { return General().UpgradeAutomatically; });
  cbAutoUpgradeNoAsk = NewCheck(tsGeneral, general, "cbAutoUpgradeNoAsk");
  BindCheck(ogGeneral, cbAutoUpgradeNoAsk, [] () -> bool & { return General().AutoUpgradeNoAsk; });
  cbCursorAutoJumpToButtonEnabled = NewCheck(tsGeneral, general, "cbCursorAutoJumpToButtonEnabled");
  BindCheck(ogGeneral, cbCursorAutoJumpToButtonEnabled,
            [] () -> bool & { return General().CursorAutoJumpToButtonEnabled; });
  cbGreetMessageVisibled = NewCheck(tsGeneral, general, "cbGreetMessageVisibled");
  // This box belongs to the greeting group. Its setting lives in the local settings, so a change
  // to it makes SavePages write the local file.
  BindCheck(ogGreeting, cbGreetMessageVisibled,
            [] () -> bool & { return Local().MessagesSetting->GreetMessageGroupVisibled; });
  general->addStretch();

  // Browser: the batch-keyword controls are hidden but load and write their settings.
  tsWebBrowser = NewPage(pcOptions, "tsWebBrowser");
  auto *browser = new QVBoxLayout(tsWebBrowser);
  auto *browserForm = new QFormLayout;
  browser->addLayout(browserForm);
  cbHtmlPagePosition = NewCombo(tsWebBrowser, browserForm, "cbHtmlPagePosition", 2);
  Watch(cbHtmlPagePosition, ogBrowser);
  // A stored position outside 0..1 is shown as the nearest item.
  Bind(ogBrowser, [this] { cbHtmlPagePosition->setCurrentIndex(qBound(0, Browser().HtmlPagePosition, 1)); },
       [this] { Browser().HtmlPagePosition = cbHtmlPagePosition->currentIndex(); });
  cbBatchKeywordsEnabled = NewCheck(tsWebBrowser, browser, "cbBatchKeywordsEnabled");
  BindCheck(ogBrowser, cbBatchKeywordsEnabled, [] () -> bool & { return Browser().BatchKeywordsEnabled; });
  sGroupBox2 = new QGroupBox(tsWebBrowser);
  sGroupBox2->setObjectName(QStringLiteral("sGroupBox2"));
  browser->addWidget(sGroupBox2);
  auto *batch = new QVBoxLayout(sGroupBox2);
  cbAutoSelectTenAfterHaveValidKeywords = NewCheck(sGroupBox2, batch, "cbAutoSelectTenAfterHaveValidKeywords");
  BindCheck(ogBrowser, cbAutoSelectTenAfterHaveValidKeywords,
            [] () -> bool & { return Browser().AutoSelectTenAfterHaveValidKeywords; });
  cbKeywordsOrganizeUsed = NewCheck(sGroupBox2, batch, "cbKeywordsOrganizeUsed");
  BindCheck(ogBrowser, cbKeywordsOrganizeUsed, [] () -> bool & { return Browser().KeywordsOrganizeUsed; });
  cbPlaylistClearedBeforeKeywordsPlay = NewCheck(sGroupBox2, batch, "cbPlaylistClearedBeforeKeywordsPlay");
  BindCheck(ogBrowser, cbPlaylistClearedBeforeKeywordsPlay,
            [] () -> bool & { return Browser().PlaylistClearedBeforeKeywordsPlay; });
  cbOnlineSongsClearedBeforeKeywordsPlay =
      NewCheck(sGroupBox2, batch, "cbOnlineSongsClearedBeforeKeywordsPlay");
  BindCheck(ogBrowser, cbOnlineSongsClearedBeforeKeywordsPlay,
            [] () -> bool & { return Browser().OnlineSongsClearedBeforeKeywordsPlay; });
  lbBatchKeywords = new QLabel(tsWebBrowser);
  lbBatchKeywords->setObjectName(QStringLiteral("lbBatchKeywords"));
  lbBatchKeywordsNote = new QLabel(tsWebBrowser);
  lbBatchKeywordsNote->setObjectName(QStringLiteral("lbBatchKeywordsNote"));
  for (QWidget *hidden : {static_cast<QWidget *>(cbBatchKeywordsEnabled), static_cast<QWidget *>(sGroupBox2),
                          static_cast<QWidget *>(lbBatchKeywords), static_cast<QWidget *>(lbBatchKeywordsNote)})
    hidden->hide();
  browser->addStretch();

  // Search
  tsSearch = NewPage(pcOptions, "tsSearch");
  auto *search = new QVBoxLayout(tsSearch);
  cbStopSearchAfterDownloadClick = NewCheck(tsSearch, search, "cbStopSearchAfterDownloadClick");
  BindCheck(ogSearch, cbStopSearchAfterDownloadClick, [] () -> bool & { return Search().StopSearchAfterDownload; });
  auto *lists = new QHBoxLayout;
  search->addLayout(lists);
  auto *historyColumn = new QVBoxLayout;
  lists->addLayout(historyColumn);
  lvSearchHistories = new QListWidget(tsSearch);
  lvSearchHistories->setObjectName(QStringLiteral("lvSearchHistories"));
  historyColumn->addWidget(lvSearchHistories);
  auto *historyForm = new QFormLayout;
  historyColumn->addLayout(historyForm);
  // The maximum-count box has no binding of its own: LoadSearchLists and SaveSearchLists read and
  // write it, so it is only watched here.
  edSearchHistoriesCount = NewIntSpin(tsSearch, historyForm, "edSearchHistoriesCount", 5, 200);
  Watch(edSearchHistoriesCount, ogSearch);
  auto *historyButtons = new QHBoxLayout;
  historyColumn->addLayout(historyButtons);
  btnDeleteSearchHistoriesItem = NewButton(tsSearch, "btnDeleteSearchHistoriesItem");
  btnClearSearchHistories = NewButton(tsSearch, "btnClearSearchHistories");
  historyButtons->addWidget(btnDeleteSearchHistoriesItem);
  historyButtons->addWidget(btnClearSearchHistories);
  connect(btnDeleteSearchHistoriesItem, &QPushButton::clicked, this,
          &TfmOptions::btnDeleteSearchHistoriesItemClick);
  connect(btnClearSearchHistories, &QPushButton::clicked, this, &TfmOptions::btnClearSearchHistoriesClick);
  lvSearchUsedEngines = new QListWidget(tsSearch);
  lvSearchUsedEngines->setObjectName(QStringLiteral("lvSearchUsedEngines"));
  lists->addWidget(lvSearchUsedEngines);
  // A tick set or cleared on any row reaches itemChanged and marks the Search group.
  Watch(lvSearchHistories, ogSearch);
  Watch(lvSearchUsedEngines, ogSearch);
  // Both lists load from and save to the host's managers rather than a settings field; without a
  // host they stay empty.
  Bind(ogSearch, [this] { LoadSearchLists(); }, [this] { SaveSearchLists(); });
  cbPowerEnginesUsed = NewCheck(tsSearch, search, "cbPowerEnginesUsed");
  BindCheck(ogSearch, cbPowerEnginesUsed, [] () -> bool & { return Search().PowerEnginesUsed; });
  cbStopSearchTimeCountDownUsed = NewCheck(tsSearch, search, "cbStopSearchTimeCountDownUsed");
  BindCheck(ogSearch, cbStopSearchTimeCountDownUsed,
            [] () -> bool & { return Search().StopSearchTimeCountDownUsed; });
  auto *searchForm = new QFormLayout;
  search->addLayout(searchForm);
  edStopSearchTimeCountDown = NewIntSpin(tsSearch, searchForm, "edStopSearchTimeCountDown", 10, 120);
  // The value is stored as a tick count: 30 in the box is saved as 30000, and a stored 30500 loads
  // as 31 (rounded half away from zero).
  BindSpin(ogSearch, edStopSearchTimeCountDown, [] () -> quint32 & { return Search().StopSearchTimeTickCount; },
           kSecond);
  connect(cbStopSearchTimeCountDownUsed, &QCheckBox::toggled, edStopSearchTimeCountDown, &QWidget::setEnabled);
  cbExistSongsChecked = NewCheck(tsSearch, search, "cbExistSongsChecked");
  BindCheck(ogSearch, cbExistSongsChecked, [] () -> bool & { return Search().ExistSongsChecked; });
  cbTryPlayAutoDeleted = NewCheck(tsSearch, search, "cbTryPlayAutoDeleted");
  BindCheck(ogSearch, cbTryPlayAutoDeleted, [] () -> bool & { return Search().TryPlayAutoDeleted; });
  auto *modeForm = new QFormLayout;
  search->addLayout(modeForm);
  cbSongLinkCheckMode = NewCombo(tsSearch, modeForm, "cbSongLinkCheckMode", 2);
  Watch(cbSongLinkCheckMode, ogSearch);
  Bind(ogSearch, [this] { cbSongLinkCheckMode->setCurrentIndex(qBound(0, int(Search().SongLinkCheckMode), 1)); },
       [this] { Search().SongLinkCheckMode = TVynSongLinkCheckMode(cbSongLinkCheckMode->currentIndex()); });
  connect(cbSongLinkCheckMode, &QComboBox::currentIndexChanged, this, [this] { FollowCheckMode(); });
  // The two link-check modes' panels: a time limit and a number of links each.
  const auto checkPanel = [&](const char *name, const char *limitName, quint32 &(*limit)(),
                              QSpinBox *&limitSpin, const char *countName, qint32 &(*count)(),
                              QSpinBox *&countSpin) {
    // Each panel's limit box (1..60) and count box (5..100) bind under the Search group whichever
    // panel is showing, so both modes' values are loaded and saved.
    auto *panel = new QWidget(tsSearch);
    panel->setObjectName(QLatin1String(name));
    auto *form = new QFormLayout(panel);
    limitSpin = NewIntSpin(panel, form, limitName, 1, 60);
    BindSpin(ogSearch, limitSpin, limit, kSecond);
    countSpin = NewIntSpin(panel, form, countName, 5, 100);
    BindSpin(ogSearch, countSpin, count);
    return panel;
  };
  pnlSongLinkDownloadCheck = checkPanel(
      "pnlSongLinkDownloadCheck", "edUrlDownloadCheckCountDown",
      [] () -> quint32 & { return Search().UrlDownloadCheckCountDownTickCount; }, edUrlDownloadCheckCountDown,
      "edSongLinkDownloadCheckItemCount", [] () -> qint32 & { return Search().SongLinkDownloadCheckItemCount; },
      edSongLinkDownloadCheckItemCount);
  pnlSongLinkConnectCheck = checkPanel(
      "pnlSongLinkConnectCheck", "edUrlConnectCheckCountDown",
      [] () -> quint32 & { return Search().UrlConnectCheckCountDownTickCount; }, edUrlConnectCheckCountDown,
      "edSongLinkConnectCheckItemCount", [] () -> qint32 & { return Search().SongLinkConnectCheckItemCount; },
      edSongLinkConnectCheckItemCount);
  search->addWidget(pnlSongLinkDownloadCheck);
  search->addWidget(pnlSongLinkConnectCheck);
  // Both panels start visible, and no index change has happened yet, so this leaves only the panel
  // for the current mode showing.
  FollowCheckMode();

  // Download
  tsDownload = NewPage(pcOptions, "tsDownload");
  auto *download = new QVBoxLayout(tsDownload);
  auto *folderRow = new QHBoxLayout;
  download->addLayout(folderRow);
  auto *folderLabel = new QLabel(tsDownload);
  folderLabel->setObjectName(QStringLiteral("lbDownloadTargetFolder"));
  folderRow->addWidget(folderLabel);
  cbDownloadTargetFolder = new QComboBox(tsDownload);
  cbDownloadTargetFolder->setObjectName(QStringLiteral("cbDownloadTargetFolder"));
  cbDownloadTargetFolder->setEditable(true);
  // Without a completer, typing is not completed from the history's entries.
  cbDownloadTargetFolder->setCompleter(nullptr);
  folderRow->addWidget(cbDownloadTargetFolder, 1);
  btnSelectDownloadPath = NewButton(tsDownload, "btnSelectDownloadPath");
  folderRow->addWidget(btnSelectDownloadPath);
  connect(btnSelectDownloadPath, &QPushButton::clicked, this, &TfmOptions::btnSelectDownloadPathClick);
  // The choice selects the history's entry; OK writes the history with the page.
  connect(cbDownloadTargetFolder, &QComboBox::activated, this, [this](int index) {
    if (FolderHistory)
      FolderHistory->SetItemIndex(index);
  });
  Watch(cbDownloadTargetFolder, ogDownload);
  // A load shows the stored folder. The saver goes through SaveDownloadFolder, which stores a
  // folder only when it changed and can be made.
  Bind(ogDownload, [this] { cbDownloadTargetFolder->setEditText(Download().DownloadTargetFolder); },
       [this] { SaveDownloadFolder(); });
  ckDownloadPlay = NewCheck(tsDownload, download, "ckDownloadPlay");
  BindCheck(ogDownload, ckDownloadPlay, [] () -> bool & { return Download().PlayWhenDownloadComplete; });
  rgDownloadPlay = new QGroupBox(tsDownload);
  rgDownloadPlay->setObjectName(QStringLiteral("rgDownloadPlay"));
  download->addWidget(rgDownloadPlay);
  auto *playModes = new QVBoxLayout(rgDownloadPlay);
  for (int i = 0; i < 3; ++i) {
    rbDownloadPlay[i] = new QRadioButton(rgDownloadPlay);
    rbDownloadPlay[i]->setObjectName(QStringLiteral("rbDownloadPlay%1").arg(i));
    playModes->addWidget(rbDownloadPlay[i]);
    Watch(rbDownloadPlay[i], ogDownload);
  }
  // A stored mode above 2 selects the last button. The saver writes the checked button's index,
  // e.g. the second button stores 1.
  Bind(ogDownload, [this] { rbDownloadPlay[qMin(int(Download().PlayCompleteMode), 2)]->setChecked(true); },
       [this] {
         for (quint8 i = 0; i < 3; ++i)
           if (rbDownloadPlay[i]->isChecked())
             Download().PlayCompleteMode = i;
       });
  // The play-mode group follows the play-when-complete box, as the proxy group follows its box.
  connect(ckDownloadPlay, &QCheckBox::toggled, rgDownloadPlay, &QWidget::setEnabled);
  cbDeleteItemWhenReDownload = NewCheck(tsDownload, download, "cbDeleteItemWhenReDownload");
  BindCheck(ogDownload, cbDeleteItemWhenReDownload, [] () -> bool & { return Download().DeleteSongWhenReDownload; });
  cbShowDownloadSelectorWindowNextTime = NewCheck(tsDownload, download, "cbShowDownloadSelectorWindowNextTime");
  BindCheck(ogDownload, cbShowDownloadSelectorWindowNextTime,
            [] () -> bool & { return Download().DownloadSelectorVisible; });
  auto *downloadForm = new QFormLayout;
  download->addLayout(downloadForm);
  edMaxDownloadJobCount = NewIntSpin(tsDownload, downloadForm, "edMaxDownloadJobCount", 1, 10);
  BindSpin(ogDownload, edMaxDownloadJobCount, [] () -> qint32 & { return Download().MaxDownloadJobCount; });
  edMaxDownloadThreadCount = NewIntSpin(tsDownload, downloadForm, "edMaxDownloadThreadCount", 1, 50);
  BindSpin(ogDownload, edMaxDownloadThreadCount, [] () -> qint32 & { return Download().MaxDownloadThreadCount; });
  edMaxDownloadRetryCount = NewIntSpin(tsDownload, downloadForm, "edMaxDownloadRetryCount", 0, 99);
  BindSpin(ogDownload, edMaxDownloadRetryCount, [] () -> qint32 & { return Download().MaxDownloadRetryCount; });
  // Hidden and never loaded: it writes false unless the program ticks it.
  cbMoveSongsToNewFolder = NewCheck(tsDownload, download, "cbMoveSongsToNewFolder");
  cbMoveSongsToNewFolder->hide();
  Watch(cbMoveSongsToNewFolder, ogDownload);
  Bind(ogDownload, nullptr, [this] { Download().MoveSongsToNewFolder = cbMoveSongsToNewFolder->isChecked(); });
  download->addStretch();

  // Play directly
  tsPlayDirectly = NewPage(pcOptions, "tsPlayDirectly");
  auto *direct = new QHBoxLayout(tsPlayDirectly);
  auto *directLeft = new QFormLayout;
  auto *directRight = new QFormLayout;
  direct->addLayout(directLeft);
  direct->addLayout(directRight);
  cbKeywordAction = NewCombo(tsPlayDirectly, directLeft, "cbKeywordAction", 2);
  Watch(cbKeywordAction, ogPlayDirectly);
  // Item 0 stands for katPlay and any other item for katSearch, in both directions.
  Bind(ogPlayDirectly, [this] { cbKeywordAction->setCurrentIndex(DirectPlay().KeywordActionType == katPlay ? 0 : 1); },
       [this] { DirectPlay().KeywordActionType = cbKeywordAction->currentIndex() == 0 ? katPlay : katSearch; });
  cbPresetCacheUserMode = NewCombo(tsPlayDirectly, directLeft, "cbPresetCacheUserMode", kPresetCount);
  // activated fires only on a user's choice, so indexes set from code do not apply a preset. The
  // list is not watched; ApplyPreset marks the page itself.
  connect(cbPresetCacheUserMode, &QComboBox::activated, this, [this](int index) { ApplyPreset(index); });
  Bind(ogPlayDirectly, nullptr,
       [this] { DirectPlay().CacheUserMode = TVynSearchCacheUserMode(qMax(0, cbPresetCacheUserMode->currentIndex())); });
  // Row makers for this page, each binding with its unit: msSpin by kSecond, speedSpin by
  // kKiloByte within 48..1024, and mbSpin by kMegaByte with one decimal. countSpin passes no unit.
  const auto msSpin = [&](QFormLayout *form, const char *name, int low, int high, quint32 &(*field)()) {
    QSpinBox *spin = NewIntSpin(tsPlayDirectly, form, name, low, high);
    BindSpin(ogPlayDirectly, spin, field, kSecond);
    return spin;
  };
  const auto countSpin = [&](QFormLayout *form, const char *name, int low, int high, qint32 &(*field)()) {
    QSpinBox *spin = NewIntSpin(tsPlayDirectly, form, name, low, high);
    BindSpin(ogPlayDirectly, spin, field);
    return spin;
  };
  const auto speedSpin = [&](QFormLayout *form, const char *name, float &(*field)()) {
    QSpinBox *spin = NewIntSpin(tsPlayDirectly, form, name, 48, 1024);
    BindSpin(ogPlayDirectly, spin, field, kKiloByte);
    return spin;
  };
  const auto mbSpin = [&](QFormLayout *form, const char *name, int high, qint32 &(*field)()) {
    QDoubleSpinBox *spin = NewMbSpin(tsPlayDirectly, form, name, 1, high);
    BindSpin(ogPlayDirectly, spin, field, kMegaByte);
    return spin;
  };
  edPlayNowCheckSecond = msSpin(directLeft, "edPlayNowCheckSecond", 1, 120,
                                [] () -> quint32 & { return DirectPlay().PlayNowCheckTickCount; });
  edPlayLaterCheckSecond = msSpin(directLeft, "edPlayLaterCheckSecond", 1, 120,
                                  [] () -> quint32 & { return DirectPlay().PlayLaterCheckTickCount; });
  edCacheSongLinkConnectCheckCountDown =
      msSpin(directLeft, "edCacheSongLinkConnectCheckCountDown", 1, 120,
             [] () -> quint32 & { return DirectPlay().CacheSongLinkConnectCheckCountDown; });
  edCacheSongLinkConnectCheckItemCount =
      countSpin(directLeft, "edCacheSongLinkConnectCheckItemCount", 5, 100,
                [] () -> qint32 & { return DirectPlay().CacheSongLinkConnectCheckItemCount; });
  edCacheValidResultSongCount = countSpin(directLeft, "edCacheValidResultSongCount", 1, 50,
                                          [] () -> qint32 & { return DirectPlay().CacheValidResultSongCount; });
  edReduceCheckLimitSecond = msSpin(directLeft, "edReduceCheckLimitSecond", 1, 120,
                                    [] () -> quint32 & { return DirectPlay().ReduceCheckLimitTickCount; });
  edCacheReduceLimitMiniDownloadSpeed =
      speedSpin(directLeft, "edCacheReduceLimitMiniDownloadSpeed",
                [] () -> float & { return DirectPlay().CacheReduceLimitMiniDownloadSpeed; });
  edCacheCheckStopSecond = msSpin(directLeft, "edCacheCheckStopSecond", 1, 120,
                                  [] () -> quint32 & { return DirectPlay().CacheCheckStopTickCount; });
  edCacheLimitMiniDownloadSpeed = speedSpin(directLeft, "edCacheLimitMiniDownloadSpeed",
                                            [] () -> float & { return DirectPlay().CacheLimitMiniDownloadSpeed; });
  auto *formats = new QHBoxLayout;
  directRight->addRow(formats);
  cbCacheUseFormat_MP3 = NewCheck(tsPlayDirectly, formats, "cbCacheUseFormat_MP3");
  cbCacheUseFormat_WMA = NewCheck(tsPlayDirectly, formats, "cbCacheUseFormat_WMA");
  // Structured bindings cannot be captured by name before C++20, hence the init-captures. On save
  // a ticked box adds its type to the set and an unticked one removes it, leaving other types as
  // they were.
  for (auto [box, type] : {std::pair{cbCacheUseFormat_MP3, astMP3}, std::pair{cbCacheUseFormat_WMA, astWMA}}) {
    Watch(box, ogPlayDirectly);
    Bind(ogPlayDirectly, [box = box, type = type] { box->setChecked(DirectPlay().AutoDownSongTypes.Contains(type)); },
         [box = box, type = type] {
           if (box->isChecked())
             DirectPlay().AutoDownSongTypes.Include(type);
           else
             DirectPlay().AutoDownSongTypes.Exclude(type);
         });
  }
  auto *limitRow = new QVBoxLayout;
  directRight->addRow(limitRow);
  cbCacheLimitFileSize = NewCheck(tsPlayDirectly, limitRow, "cbCacheLimitFileSize");
  BindCheck(ogPlayDirectly, cbCacheLimitFileSize, [] () -> bool & { return DirectPlay().CacheFileSizeLimited; });
  edCacheFileLimitMiniSize_MP3 = mbSpin(directRight, "edCacheFileLimitMiniSize_MP3", 10,
                                        [] () -> qint32 & { return DirectPlay().CacheFileLimitMiniSize_MP3; });
  edCacheFileLimitMiniSize_WMA = mbSpin(directRight, "edCacheFileLimitMiniSize_WMA", 10,
                                        [] () -> qint32 & { return DirectPlay().CacheFileLimitMiniSize_WMA; });
  edCacheFileLimitLargeSize_MP3 = mbSpin(directRight, "edCacheFileLimitLargeSize_MP3", 20,
                                         [] () -> qint32 & { return DirectPlay().CacheFileLimitLargeSize_MP3; });
  edCacheFileLimitLargeSize_WMA = mbSpin(directRight, "edCacheFileLimitLargeSize_WMA", 20,
                                         [] () -> qint32 & { return DirectPlay().CacheFileLimitLargeSize_WMA; });
  edMinValidResultSongCount = countSpin(directRight, "edMinValidResultSongCount", 1, 20,
                                        [] () -> qint32 & { return DirectPlay().MinValidResultSongCount; });
  auto *directChecks = new QVBoxLayout;
  directRight->addRow(directChecks);
  cbCacheDoneMoveToDownloaded = NewCheck(tsPlayDirectly, directChecks, "cbCacheDoneMoveToDownloaded");
  BindCheck(ogPlayDirectly, cbCacheDoneMoveToDownloaded,
            [] () -> bool & { return DirectPlay().CacheDoneMoveToDownloaded; });
  edCacheDownloadThreadCount = countSpin(directRight, "edCacheDownloadThreadCount", 1, 10,
                                         [] () -> qint32 & { return DirectPlay().CacheDownloadThreadCount; });
  auto *lastChecks = new QVBoxLayout;
  directRight->addRow(lastChecks);
  cbAfterStartupDownloadCachesCleared = NewCheck(tsPlayDirectly, lastChecks, "cbAfterStartupDownloadCachesCleared");
  BindCheck(ogPlayDirectly, cbAfterStartupDownloadCachesCleared,
            [] () -> bool & { return DirectPlay().AfterStartupDownloadCachesCleared; });

  // Play (the local set)
  tsPlay = NewPage(pcOptions, "tsPlay");
  auto *play = new QVBoxLayout(tsPlay);
  // Pairs each member with its object name, so the six boxes are made and laid out in this order.
  const std::pair<QCheckBox **, const char *> playBoxes[] = {
      {&cbPlayWhenStartup, "cbPlayWhenStartup"}, {&cbLastVolumeSaved, "cbLastVolumeSaved"},
      {&cbPlayRepeat, "cbPlayRepeat"},           {&cbPlayShuffle, "cbPlayShuffle"},
      {&cbLastPlayPosSaved, "cbLastPlayPosSaved"}, {&cbPlayAllPlaylistCleared, "cbPlayAllPlaylistCleared"}};
  for (const auto &[box, name] : playBoxes)
    *box = NewCheck(tsPlay, play, name);
  // These boxes form the Play group, whose settings are local, so a change to any of them makes
  // SavePages write the local file.
  BindCheck(ogPlay, cbPlayWhenStartup, [] () -> bool & { return Local().PlaySet->StartupPlayed; });
  BindCheck(ogPlay, cbLastVolumeSaved, [] () -> bool & { return Local().PlaySet->LastVolumeSaved; });
  BindCheck(ogPlay, cbPlayRepeat, [] () -> bool & { return Local().PlaySet->Repeated; });
  BindCheck(ogPlay, cbPlayShuffle, [] () -> bool & { return Local().PlaySet->Shuffled; });
  BindCheck(ogPlay, cbLastPlayPosSaved, [] () -> bool & { return Local().PlaySet->LastPlayPosSaved; });
  BindCheck(ogPlay, cbPlayAllPlaylistCleared, [] () -> bool & { return Local().PlaylistSet->PlayAllPlaylistCleared; });
  play->addStretch();

  // Skins
  tsSkins = NewPage(pcOptions, "tsSkins");
  auto *skins = new QHBoxLayout(tsSkins);
  auto *skinColumn = new QVBoxLayout;
  skins->addLayout(skinColumn);
  lvMainSkins = new QListWidget(tsSkins);
  lvMainSkins->setObjectName(QStringLiteral("lvMainSkins"));
  skinColumn->addWidget(lvMainSkins);
  edUsedMainSkin = new QLineEdit(tsSkins);
  edUsedMainSkin->setObjectName(QStringLiteral("edUsedMainSkin"));
  edUsedMainSkin->setReadOnly(true);
  skinColumn->addWidget(edUsedMainSkin);
  imgSkinPreview = new QLabel(tsSkins);
  imgSkinPreview->setObjectName(QStringLiteral("imgSkinPreview"));
  imgSkinPreview->setFixedSize(240, 180);
  imgSkinPreview->setAlignment(Qt::AlignCenter);
  skins->addWidget(imgSkinPreview);
  // A row change updates the in-use text and the preview at once; nothing is stored until the
  // General group is saved.
  connect(lvMainSkins, &QListWidget::currentRowChanged, this, [this] { lvMainSkinsSelect(); });
  // Selecting a row is not watched, so a click is what marks the General group changed.
  connect(lvMainSkins, &QListWidget::itemClicked, this, [this] { MarkChanged(ogGeneral); });
  connect(lvMainSkins, &QListWidget::itemDoubleClicked, this, [this] { lvMainSkinsDblClick(); });
  // Skins load and save with the General group. The saver stores the selected row's skin name only
  // when the in-use box shows a skin and the row exists, so with no selection the stored skin
  // stays.
  Bind(ogGeneral, [this] { LoadSkins(); }, [this] {
    TVynMainSkinItem *skin = fmGlobalResource->SkinList().GetSkin(lvMainSkins->currentRow());
    if (!edUsedMainSkin->text().isEmpty() && skin)
      General().MainSkinName = skin->SkinName;
  });

  // Advanced
  tsAdvance = NewPage(pcOptions, "tsAdvance");
  auto *advanced = new QVBoxLayout(tsAdvance);
  // The message-prompt boxes sit on the Advanced page but belong to the General group.
  cbMsgPrompt_ExitProgram = NewCheck(tsAdvance, advanced, "cbMsgPrompt_ExitProgram");
  BindCheck(ogGeneral, cbMsgPrompt_ExitProgram, [] () -> bool & { return General().MsgPrompts->ExitProgram; });
  cbMsgPrompt_DeletePlaylist = NewCheck(tsAdvance, advanced, "cbMsgPrompt_DeletePlaylist");
  BindCheck(ogGeneral, cbMsgPrompt_DeletePlaylist, [] () -> bool & { return General().MsgPrompts->DeletePlaylist; });
  // One tuple gives each button its member, its name and its click handler, and each button gets a
  // left-aligned row.
  for (auto [button, name, click] :
       {std::tuple{&btnStopLocalScan, "btnStopLocalScan", &TfmOptions::btnStopLocalScanClick},
        std::tuple{&btnDeleteLocalLibrary, "btnDeleteLocalLibrary", &TfmOptions::btnDeleteLocalLibraryClick},
        std::tuple{&btnDeleteIvalidLocalSongs, "btnDeleteIvalidLocalSongs", &TfmOptions::btnDeleteIvalidLocalSongsClick}}) {
    *button = NewButton(tsAdvance, name);
    advanced->addWidget(*button, 0, Qt::AlignLeft);
    connect(*button, &QPushButton::clicked, this, click);
  }
  advanced->addStretch();

  tsP2PSettings = NewPage(pcOptions, "tsP2PSettings");
  // The page has nothing to set: it says why rather than stand empty.
  auto *p2p = new QVBoxLayout(tsP2PSettings);
  auto *p2pNote = new QLabel(tsP2PSettings);
  p2pNote->setObjectName(QStringLiteral("lbP2PNotOnLinux"));
  p2pNote->setWordWrap(true);
  p2p->addWidget(p2pNote);
  p2p->addStretch();
}

// Watches the box and registers a loader that ticks it from the field and a saver that writes its
// state back. Field returns the setting by reference.
template <class F> void TfmOptions::BindCheck(TGroup group, QCheckBox *box, F field) {
  Watch(box, group);
  Bind(group, [box, field] { box->setChecked(field()); }, [box, field] { field() = box->isChecked(); });
}

template <class F> void TfmOptions::BindSpin(TGroup group, QSpinBox *spin, F field, double unit) {
  using T = std::remove_reference_t<decltype(field())>;
  Watch(spin, group);
  Bind(group,
       [spin, field, unit] {
         // Qt keeps the value within the box's range.
         const double shown = std::round(double(field()) / unit);
         // The rounded quotient is clamped to the int range before converting, since a double out
         // of range has no defined int value. For example, 2500 with unit 1000 loads as 3.
         spin->setValue(int(qBound(double(INT_MIN), shown, double(INT_MAX))));
       },
       [spin, field, unit] { field() = T(double(spin->value()) * unit); });
}

template <class F> void TfmOptions::BindSpin(TGroup group, QDoubleSpinBox *spin, F field, double unit) {
  using T = std::remove_reference_t<decltype(field())>;
  Watch(spin, group);
  // The exact quotient is loaded; the saver rounds to a whole number, so 1.5 with kMegaByte saves
  // llround(1572864.0) = 1572864.
  Bind(group, [spin, field, unit] { spin->setValue(double(field()) / unit); },
       [spin, field, unit] { field() = T(std::llround(spin->value() * unit)); });
}

// Connects the control's change signal to MarkChanged for the group. An editable combo also
// reports typing, a list reports item changes such as ticks, and a control of any other kind is
// not watched.
void TfmOptions::Watch(QObject *control, TGroup group) {
  const auto mark = [this, group] { MarkChanged(group); };
  if (auto *box = qobject_cast<QAbstractButton *>(control))
    connect(box, &QAbstractButton::toggled, this, mark);
  else if (auto *spin = qobject_cast<QSpinBox *>(control))
    connect(spin, &QSpinBox::valueChanged, this, mark);
  else if (auto *decimal = qobject_cast<QDoubleSpinBox *>(control))
    connect(decimal, &QDoubleSpinBox::valueChanged, this, mark);
  else if (auto *edit = qobject_cast<QLineEdit *>(control))
    connect(edit, &QLineEdit::textChanged, this, mark);
  else if (auto *combo = qobject_cast<QComboBox *>(control)) {
    connect(combo, &QComboBox::currentIndexChanged, this, mark);
    if (combo->isEditable())
      connect(combo, &QComboBox::editTextChanged, this, mark);
  } else if (auto *list = qobject_cast<QListWidget *>(control))
    connect(list, &QListWidget::itemChanged, this, mark);
}

// Bindings are kept in registration order; a null loader or saver is skipped when its group runs.
void TfmOptions::Bind(TGroup group, std::function<void()> load, std::function<void()> save) {
  bindings_.push_back({group, std::move(load), std::move(save)});
}

QString TfmOptions::Text(const QString &key) const {
  return lang_->GetText(key);
}

void TfmOptions::ApplyTexts() {
  // One key per tab, in the order BuildPages adds the pages; the loop stops at whichever count is
  // smaller.
  static const char *const tabs[] = {"Tab_General", "Tab_WebBrowser", "Tab_Search",
                                     "Tab_Download", "Tab_PlayDirectly", "Tab_Play",
                                     "Tab_Skins",   "Tab_Advance",    "Tab_P2PSettings"};
  for (int i = 0; i < pcOptions->count() && i < int(std::size(tabs)); ++i)
    pcOptions->setTabText(i, Text(QLatin1String(tabs[i])));
  // The plain caption is kept so RefreshCaption can add the modified mark to it.
  baseCaption_ = Text(QStringLiteral("TfmOptions"));
  RefreshCaption();
}

void TfmOptions::RefreshCaption() {
  // For example, a caption of "Options" becomes "Options - *" once a change is marked.
  setWindowTitle(modified_ ? baseCaption_ + QStringLiteral(" - *") : baseCaption_);
}

void TfmOptions::MarkChanged(TGroup group) {
  // Changes made while loading are ignored. Each group owns the bit 1 << group, so group 3 sets
  // the value 8.
  if (!eventsOn_)
    return;
  changes_ |= 1u << group;
  modified_ = true;
  RefreshCaption();
}

// ---- loading and writing -----------------------------------------------------------------

void TfmOptions::Init() {
  // Loads the groups not yet loaded, shows the first page, then refills the folder box from the
  // history.
  LoadAllPages();
  pcOptions->setCurrentWidget(tsGeneral);
  RefreshFolderBox();
}

void TfmOptions::RefreshFolderBox() {
  if (FolderHistory)
    FillTargetFolderCombo(*FolderHistory, cbDownloadTargetFolder);
}

void TfmOptions::LoadAllPages() {
  // Only groups whose loaded bit is clear run, so each group loads once until loaded_ is cleared
  // by Execute or LoadSettings.
  for (int group = 0; group < kGroupCount; ++group)
    if (!(loaded_ & (1u << group)))
      LoadGroup(TGroup(group));
  FollowSwitches();
}

void TfmOptions::FollowSwitches() {
  // The links to the boxes' toggles act on a change only; loading "off" into a box that
  // was off is none.
  gbProxy->setEnabled(cbProxyUsed->isChecked());
  edStopSearchTimeCountDown->setEnabled(cbStopSearchTimeCountDownUsed->isChecked());
  rgDownloadPlay->setEnabled(ckDownloadPlay->isChecked());
}

void TfmOptions::LoadGroup(TGroup group) {
  // Without the global resource nothing loads and the group's bit stays clear, so a later call
  // tries again.
  if (!fmGlobalResource)
    return;
  // Tracking is switched off while the loaders set the controls, then restored to what it was, so
  // loading never marks a change.
  const bool events = eventsOn_;
  eventsOn_ = false;
  for (const TBinding &binding : bindings_)
    if (binding.Group == group && binding.Load)
      binding.Load();
  loaded_ |= 1u << group;
  eventsOn_ = events;
}

void TfmOptions::SaveGroup(TGroup group) {
  for (const TBinding &binding : bindings_)
    if (binding.Group == group && binding.Save)
      binding.Save();
  // UpdateAutorun runs after the General group's savers, so it works on the values just written.
  if (group == ogGeneral)
    fmGlobalResource->UpdateAutorun();
  // The Download group also writes the folder history to OptionsIniName.
  if (group == ogDownload && FolderHistory)
    FolderHistory->SaveHistory(OptionsIniName);
}

void TfmOptions::SavePages() {
  // Nothing marked since the last save, or no global resource: nothing is written.
  if (!modified_ || !fmGlobalResource)
    return;
  // Only marked groups write their controls back. A change on the Play page alone runs just its
  // savers, then saves the media settings and, since its bit is set, the local settings.
  for (int group = 0; group < kGroupCount; ++group)
    if (changes_ & (1u << group))
      SaveGroup(TGroup(group));
  Media().SaveSettings();
  if (changes_ & ((1u << ogPlay) | (1u << ogGreeting)))
    Local().Save();
  // Cleared after saving, so the caption loses its mark and a later Apply writes only newer
  // changes.
  changes_ = 0;
  modified_ = false;
  RefreshCaption();
}

bool TfmOptions::Execute() {
  // Each showing starts clean: no changes, no mark, every group reloaded and no folders browsed to
  // yet.
  changes_ = 0;
  modified_ = false;
  RefreshCaption();
  loaded_ = 0;
  browsed_.clear();
  // The controls show the stored settings: what another window changed since the last
  // showing stays, and an edit thrown away with Cancel is gone.
  RefreshFolderBox();
  LoadAllPages();
  pcOptions->setCurrentWidget(tsGeneral);
  if (fmGlobalResource) {
    // The stored mode is shown without signals; a mode past the last preset shows the last item.
    const QSignalBlocker quiet(cbPresetCacheUserMode);
    cbPresetCacheUserMode->setCurrentIndex(qBound(0, int(DirectPlay().CacheUserMode), kPresetCount - 1));
  }
  // Tracking starts only after all loading, so only edits made in the dialog count.
  eventsOn_ = true;
  UltraPlaceCentred(*this);
  // OK arrives through sButton1 after the folder check. An earlier Apply may already have saved,
  // leaving modified_ false and nothing more to write.
  if (exec() == mrOk) {
    if (modified_)
      SavePages();
    return true;
  }
  // Cancel writes nothing: the folders browsed to leave the history, which selects the
  // stored folder again and tells every folder box.
  if (FolderHistory && fmGlobalResource) {
    // Both sides are compared with trailing slashes, so a browsed folder that is the stored one
    // stays in the history.
    const QString stored = TVynTargetFolderHistoryItem::WithTrailingSlash(Download().DownloadTargetFolder);
    for (const QString &folder : std::exchange(browsed_, {}))
      if (folder != stored)
        FolderHistory->Delete(FolderHistory->IndexOf(folder));
    if (stored.isEmpty())
      FolderHistory->Changed();
    else
      FolderHistory->Add(stored);
  }
  return false;
}

void TfmOptions::reject() {
  // Esc ends the same way as Cancel: Execute sees mrCancel and writes nothing.
  done(mrCancel);
}

void TfmOptions::btnApplyClick() {
  // Apply checks the folder as OK does, then saves and tells the host, but leaves the dialog open.
  if (!DownloadFolderMade())
    return;
  SavePages();
  if (Host)
    Host->ApplyOptions();
}

// ---- the presets -------------------------------------------------------------------------

void TfmOptions::ApplyPreset(int mode) {
  // An index outside the table, such as -1 for no selection, changes nothing.
  if (mode < 0 || mode >= kPresetCount)
    return;
  const TCachePreset &preset = kPresets[mode];
  edPlayNowCheckSecond->setValue(preset.PlayNowCheck);
  edPlayLaterCheckSecond->setValue(preset.PlayLaterCheck);
  edCacheSongLinkConnectCheckCountDown->setValue(preset.ConnectLimit);
  edCacheSongLinkConnectCheckItemCount->setValue(preset.ConnectItems);
  edCacheValidResultSongCount->setValue(preset.ValidSongs);
  edReduceCheckLimitSecond->setValue(preset.ReduceFrom);
  edCacheReduceLimitMiniDownloadSpeed->setValue(preset.ReduceSpeed);
  edCacheCheckStopSecond->setValue(preset.CheckStop);
  edCacheLimitMiniDownloadSpeed->setValue(preset.MinSpeed);
  cbCacheUseFormat_MP3->setChecked(preset.Mp3);
  cbCacheUseFormat_WMA->setChecked(preset.Wma);
  cbCacheLimitFileSize->setChecked(preset.LimitSize);
  edCacheFileLimitMiniSize_MP3->setValue(preset.MiniMp3);
  edCacheFileLimitMiniSize_WMA->setValue(preset.MiniWma);
  edCacheFileLimitLargeSize_MP3->setValue(preset.LargeMp3);
  edCacheFileLimitLargeSize_WMA->setValue(preset.LargeWma);
  edMinValidResultSongCount->setValue(preset.MinValid);
  edCacheDownloadThreadCount->setValue(preset.Threads);
  // The page is marked explicitly, because a preset equal to the boxes' values changes none of
  // them and so sends no change signal.
  MarkChanged(ogPlayDirectly);
}

void TfmOptions::SaveDirectPlayPage() {
  // This writes the Play-directly controls into the settings object only; SaveSettings is not
  // called here.
  if (fmGlobalResource)
    SaveGroup(ogPlayDirectly);
}

void TfmOptions::LoadSettings() {
  // Every group again: the controls may hold edits thrown away with Cancel.
  loaded_ = 0;
  LoadAllPages();
}

void TfmOptions::ApplyCacheUserModePreset(int mode) {
  {
    // The list is set to the mode without signals, then the preset's values fill the boxes and
    // mark the page.
    const QSignalBlocker quiet(cbPresetCacheUserMode);
    cbPresetCacheUserMode->setCurrentIndex(mode);
  }
  ApplyPreset(mode);
}

void TfmOptions::SaveDirectPlaySettings() {
  SaveDirectPlayPage();
}

// ---- the Search page ---------------------------------------------------------------------

namespace {

// Rows are checkable: in the history list a tick marks a keyword for deletion, and in the engine
// list it means the engine is used.
void AddCheckRow(QListWidget *list, const QString &text, bool checked) {
  auto *row = new QListWidgetItem(text, list);
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

void TfmOptions::LoadSearchLists() {
  lvSearchHistories->clear();
  TVynSearchHistoriesManager *histories = Host ? Host->SearchHistories() : nullptr;
  if (histories) {
    // A negative HistoryCount falls back to the manager's whole count.
    const int entries = histories->HistoryCount() < 0 ? histories->GetCount() : histories->HistoryCount();
    for (int i = 0; i < entries; ++i)
      AddCheckRow(lvSearchHistories, histories->GetKeyword(i), false);
    edSearchHistoriesCount->setValue(histories->MaxCount());
  }
  lvSearchUsedEngines->clear();
  if (TVynSongSearchManager *manager = Host ? Host->SearchManager() : nullptr) {
    QStringList titles;
    TVynSongSearchManager::SplitEngineTitles(manager->GetEngineTitles(), titles);
    for (const QString &title : titles) {
      bool used = false;
      // used starts false for each engine, so an engine the manager does not report on shows
      // unticked.
      manager->GetEngineUsed(title, used);
      AddCheckRow(lvSearchUsedEngines, title, used);
    }
  }
}

void TfmOptions::SaveSearchLists() {
  if (TVynSearchHistoriesManager *histories = Host ? Host->SearchHistories() : nullptr) {
    // The keyword box model is taken before the history is cleared. Whatever the box still holds
    // after the clear counts as presets, not history.
    TVynKeywordListModel *box = histories->Combo();
    Host->ClearSearchHistory();
    histories->SetMaxCount(edSearchHistoriesCount->value());
    const int presets = box ? box->Count() : 0;
    // At most MaxCount rows go back, the top ones: 12 rows with a maximum of 10 keep rows 0 to 9.
    const int rows = qMin(histories->MaxCount(), lvSearchHistories->count());
    // The rows go back whole: an addition by the user keeps one entry less than the
    // maximum, the list the user kept keeps the maximum.
    histories->SetHistoryCount(-1);
    // Keywords are added from the last kept row up to the first.
    for (int i = rows - 1; i >= 0; --i)
      histories->AddKeyword(box, lvSearchHistories->item(i)->text());
    // The history count is what the box gained: 3 presets and 10 rows added give 13 - 3 = 10.
    histories->SetHistoryCount(box ? box->Count() - presets : 0);
    histories->Save(box);
  }
  QStringList used;
  bool all = true;
  for (int i = 0; i < lvSearchUsedEngines->count(); ++i) {
    const QListWidgetItem *row = lvSearchUsedEngines->item(i);
    if (row->checkState() == Qt::Checked)
      used << row->text();
    else
      all = false;
  }
  // With engines A, B and C and only B unticked, the setting becomes "A,C". With every row ticked
  // it is empty.
  Search().UsedEngines = all ? QString() : used.join(QLatin1Char(','));
}

void TfmOptions::btnDeleteSearchHistoriesItemClick() {
  // The walk goes from the end, so removing a row does not shift the rows still to visit.
  for (int i = lvSearchHistories->count() - 1; i >= 0; --i)
    if (lvSearchHistories->item(i)->checkState() == Qt::Checked)
      delete lvSearchHistories->takeItem(i);
  // Removing rows sends no itemChanged, so the page is marked here.
  MarkChanged(ogSearch);
}

void TfmOptions::btnClearSearchHistoriesClick() {
  lvSearchHistories->clear();
  MarkChanged(ogSearch);
}

void TfmOptions::FollowCheckMode() {
  // The index is compared with the connect mode's value, so the combo's items must follow the mode
  // enum's order.
  const bool connectMode = cbSongLinkCheckMode->currentIndex() == slcmConnect;
  pnlSongLinkConnectCheck->setVisible(connectMode);
  pnlSongLinkDownloadCheck->setVisible(!connectMode);
}

// ---- the Download page -------------------------------------------------------------------

void TfmOptions::btnSelectDownloadPathClick() {
  // The dialog starts at the box's text; an empty answer means nothing was chosen.
  const QString folder = TDialogService::Instance().SelectFolder(Text(QStringLiteral("PromptSelectDownloadPath")),
                                                                 cbDownloadTargetFolder->currentText());
  if (folder.isEmpty())
    return;
  if (FolderHistory) {
    // The folder is remembered for Cancel to remove only when Add answers true.
    if (FolderHistory->Add(folder))
      browsed_ << TVynTargetFolderHistoryItem::WithTrailingSlash(folder);
    RefreshFolderBox();
  }
  // The text is set after the refill, which selects the history's own entry, so the chosen folder
  // is what shows, with its trailing slash.
  cbDownloadTargetFolder->setEditText(TVynTargetFolderHistoryItem::WithTrailingSlash(folder));
  MarkChanged(ogDownload);
}

QString TfmOptions::NewDownloadFolder() const {
  // Empty means no new folder: no global resource, the box still shows the stored folder, or the
  // typed text resolves to it.
  if (!fmGlobalResource)
    return {};
  const QString stored = TVynTargetFolderHistoryItem::WithTrailingSlash(Download().DownloadTargetFolder);
  const QString shown = cbDownloadTargetFolder->currentText();
  // Trailing slashes are added before comparing, so /music and /music/ count as the same folder.
  if (TVynTargetFolderHistoryItem::WithTrailingSlash(shown) == stored)
    return {};
  // A typed "~/" is the home, a relative folder goes below the stored one.
  const QString folder =
      TVynTargetFolderHistoryItem::WithTrailingSlash(TypedFolderPath(shown, stored));
  // For example, "songs" typed while the stored folder is /home/u/Music/ resolves to
  // /home/u/Music/songs/.
  return folder == stored ? QString() : folder;
}

bool TfmOptions::DownloadFolderMade() {
  // The folder is worked out only when the Download group changed; an unchanged or unresolved
  // folder passes.
  const QString folder = (changes_ & (1u << ogDownload)) ? NewDownloadFolder() : QString();
  // The download folder is the user's, as the songs in it: the user's own mask.
  if (folder.isEmpty() || Platform::MakeUserMaskedPath(folder))
    return true;
  // On failure the Download page is shown, the warning names the folder, focus returns to the box
  // and the caller does not close or save.
  pcOptions->setCurrentWidget(tsDownload);
  const QString warning = TUltraText::FillText(Text(QStringLiteral("PromptDownloadPathNotMade")), {folder});
  TDialogService::Instance().MessageDlg(warning, TMsgDlgType::mtWarning, mbOK);
  cbDownloadTargetFolder->setFocus();
  return false;
}

void TfmOptions::SaveDownloadFolder() {
  const QString folder = NewDownloadFolder();
  // A folder that cannot be made is not stored: downloads would fail in it.
  if (folder.isEmpty() || !Platform::MakeUserMaskedPath(folder))
    return;
  Download().DownloadTargetFolder = folder;
  // Moving the downloaded songs along is not offered: the step moves nothing.
}

// ---- the Skins page ----------------------------------------------------------------------

void TfmOptions::LoadSkins() {
  TVynMainSkinItem &list = fmGlobalResource->SkinList();
  // Signals stay off while the list is refilled, so clearing and selecting do not run
  // lvMainSkinsSelect step by step; it runs once at the end.
  const QSignalBlocker quiet(lvMainSkins);
  lvMainSkins->clear();
  for (int i = 0; i < list.Count(); ++i)
    lvMainSkins->addItem(list.GetSkin(i)->SkinTitle);
  // No match gives -1: no row is selected and the in-use box stays empty.
  const int current = list.IndexOfSkin(General().MainSkinName);
  lvMainSkins->setCurrentRow(current);
  edUsedMainSkin->setText(current >= 0 ? list.GetSkin(current)->SkinTitle : QString());
  lvMainSkinsSelect();
}

void TfmOptions::lvMainSkinsSelect() {
  const TVynMainSkinItem *skin =
      fmGlobalResource ? fmGlobalResource->SkinList().GetSkin(lvMainSkins->currentRow()) : nullptr;
  // The old picture is cleared first, so a skin without a preview file shows none.
  imgSkinPreview->clear();
  if (!skin)
    return;
  edUsedMainSkin->setText(skin->SkinTitle);
  // For example, the skin named Blue looks for ProgramPath + "Skins/Preview/Blue.png".
  const QString preview = TVynMainSkinItem::SkinsFolder() + QStringLiteral("Preview/") + skin->SkinName +
                          QStringLiteral(".png");
  if (QFileInfo::exists(preview))
    imgSkinPreview->setPixmap(QPixmap(preview));
}

void TfmOptions::lvMainSkinsDblClick() {
  // A double-click applies the skin at once, writing its name into the settings directly instead
  // of waiting for OK, then tells the host.
  const TVynMainSkinItem *skin =
      fmGlobalResource ? fmGlobalResource->SkinList().GetSkin(lvMainSkins->currentRow()) : nullptr;
  if (!skin)
    return;
  General().MainSkinName = skin->SkinName;
  fmGlobalResource->ApplySkin();
  if (Host)
    Host->SkinChanged();
}

// ---- the Advanced page -------------------------------------------------------------------

namespace {

bool Confirm(const char *key) {
  // The question's text comes from the library texts, or is the key itself when there are none.
  // Only a Yes answer confirms, and without the global resource the answer is no.
  IVynLibraryTexts *texts = VynLibraryTexts();
  return fmGlobalResource &&
         fmGlobalResource->ShowMessageDlg(texts ? texts->Text(QLatin1String(key)) : QLatin1String(key),
                                          TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes;
}

} // namespace

void TfmOptions::btnStopLocalScanClick() {
  // Without a songs manager the advanced buttons do nothing.
  if (!SongsManager)
    return;
  SongsManager->ResumeAllThreads();
  SongsManager->StopScan();
}

void TfmOptions::btnDeleteLocalLibraryClick() {
  if (!SongsManager || !Confirm("AskClearLibrarys"))
    return;
  // The scan is stopped before the library is reset, and the host is told after the reset.
  SongsManager->ResumeAllThreads();
  SongsManager->StopScan();
  SongsManager->ResetLibrary();
  if (Host)
    Host->LibraryReset();
}

void TfmOptions::btnDeleteIvalidLocalSongsClick() {
  if (!SongsManager || !Confirm("AskSureRunClearInvalidData"))
    return;
  // The busy cursor shows while missing files are removed and is restored when it leaves scope.
  TUltraBusyCursor busy;
  SongsManager->RemoveMissingFiles();
}
