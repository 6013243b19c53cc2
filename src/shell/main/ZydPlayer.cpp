/*
 * The main window: its constructor makes the settings store, two message targets, the frame, the
 * menus, the tray icon and the texts, restores the stored bounds, and then has the composition
 * root make the centre windows. FinishCreate shows the window, or keeps it hidden after "-s", and
 * starts a polling timer. After kStartupDelay that timer plays the start song and starts the P2P
 * client. Views are numbered 0 to 7, and SwitchView hosts the chosen centre window's page in the
 * fpModule stack. Closing only hides to the tray. Quit and the end of a session set the
 * terminating flag and run SaveAndShutdown, which saves, stops the services in a fixed order and
 * ends the loop. The flags starting_ and stopAsked_ carry a stop asked for during the start until
 * the constructor ends.
 */
#include "shell/main/ZydPlayer.h"
#include "shell/main/ZydCatalog.h"
#include "shell/main/ZydComposition.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Controls/UltraModalFront.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Controls/UltraPassingNote.h"
#include "Components/EasySystem/Controls/UltraWindowTexts.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraFormState.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraCommandLine.h"
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "app/VynTargetFolderHistory.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/VynSongsManager.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/dialogs/About.h"
#include "shell/dialogs/AskProblem.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/MiniPlayCenter.h"
#include "shell/dialogs/Options.h"
#include "shell/downloads/DispatchWindow.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/search/SearchCenter.h"
#include "shell/sync/SyncCenter.h"
#include "shell/common/TargetFolderCombo.h"
#include "shell/dialogs/Tips.h"
#include "shell/nowplaying/VideoCenter.h"
#include "shell/nowplaying/VynPlayStrip.h"
#include "shell/search/ZydSearchBox.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/common/VynWebWindows.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace {

// The frame's fixed measures.
constexpr int kModuleTop = 74;
// The gaps resizeEvent keeps between the module panel and the window's right and bottom edges;
// gvMySongs sits 8 px below the top of the bottom gap.
constexpr int kRightMargin = 8;
constexpr int kBottomMargin = 48;
constexpr int kCatalogLeft = 8;
// The module panel's x while the catalogue is shown at its design width; a wider catalogue pushes
// it right by the difference (ApplyCatalogLayout), so a catalogue 20 px wider than kWidthShown
// puts the panel at 188.
constexpr int kModuleLeftShown = 168;
constexpr int kModuleLeftHidden = 42;
// The settings section that holds the window's bounds; RestoreBounds treats a store without it as
// a first start.
const QString kFormStateSection = QStringLiteral("MainFormState");

// The cache-mode menu's items, in tag order.
const char *const kCacheUserModeKeys[] = {"CacheUserMode_HighNet", "CacheUserMode_LowNet",
                                          "CacheUserMode_PlayFast", "CacheUserMode_HighQuality"};

// One step of the shutdown: a failure is dropped and the next step runs.
void Guard(const std::function<void()> &step) {
  // Every exception is swallowed and the step gives no sign that it failed, so one broken save
  // cannot keep the steps after it from running.
  try {
    step();
  } catch (...) {
  }
}

// Ends each open modal dialog with no answer, which returns from its loop.
void CloseModalDialogs() {
  // Only visible modal QDialogs among the top-level widgets are ended; done(Rejected) makes each
  // one's exec() return Rejected.
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible() && dialog->isModal())
      dialog->done(QDialog::Rejected);
}

// Raises on a failing result of the P2P client, which ends the caller's sequence.
void CheckP2P(qint32 result) {
  // Only negative results count as failures; zero and positive pass. The throw is caught by the
  // Guard around the caller's steps, so the calls after the failing one are skipped.
  if (result < 0)
    throw std::runtime_error("P2P client call failed");
}

} // namespace

// centres_ is a reference to the composition's own record of windows, so it stays valid for as
// long as composition_ lives, up to the destructor's Destroy.
TfmZydPlayer::TfmZydPlayer(TZydServices &services, const QStringList &arguments, QWidget *parent,
                           TBrowserSetup browser)
    : QWidget(parent), composition_(std::make_unique<TZydComposition>(*this, services, std::move(browser))),
      centres_(composition_->Windows()), services_(services) {
  // 1. Invisible; exceptions that reach the loop are dropped.
  setObjectName(QStringLiteral("fmZydPlayer"));
  TfmUltraGlobalRes::SilenceExceptions();
  lang_ = UltraNewTextStore(QStringLiteral("fmZydPlayer"), this);

  // 2. The settings store on the settings file; the two message targets.
  settingsStore_ = std::make_unique<TUltraRegIniFile>();
  // This store is later handed to formState_ and to MakeCentreWindows, so it has to exist before
  // both of them.
  settingsStore_->SetPath(UserDataPath + SettingsIniName);
  // This target reacts only to ProgramReShowWindowMsg. Its Id is handed to fmUltraGlobalRes below,
  // and the destructor clears that hook only if it still holds this Id.
  reShowTarget_ = std::make_unique<Platform::MessageTarget>([this](Platform::Message &message) {
    if (message.Msg == ProgramReShowWindowMsg)
      ReShowWindow();
  });
  // The message number is registered by name and captured by the lambda; the message's WParam
  // carries the id of the finished download job to remove. DownloaderTarget() hands out this
  // target's Id.
  const quint32 deleteItemMsg =
      Platform::RegisterWindowMessage(QStringLiteral("ZydDownloader_DeleteDownloadingItem"));
  downloaderTarget_ = std::make_unique<Platform::MessageTarget>(
      [this, deleteItemMsg](Platform::Message &message) {
        if (message.Msg == deleteItemMsg)
          services_.Downloads().RemoveFinishedJob(quint64(message.WParam));
      });
  // A web address asked for through these links opens as a new page in the web browser
  // (OpenWebPage), and is dropped when there is no browser; the search box and SearchLyricForSong
  // use the same object.
  webLinks_ = std::make_unique<TVynMediaFunctionEx>();
  webLinks_->OnOpenUrl = [this](IVynMediaFunctionEx *, const QString &url, const QString &) {
    OpenWebPage(url);
  };
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->ReShowTarget = reShowTarget_->Id();

  // 3. The frame; the hidden page-getter panel is the getters' owner.
  BuildFrame();
  BuildMenus();
  // The page getters need the hidden panel pnlWebGetter, so BuildFrame has to run first. Without
  // installed web windows there are no getters.
  if (IVynWebWindows *web = VynWebWindows())
    web->InstallPageGetters(pnlWebGetter);

  // 4. The tray icon.
  tray_ = new TUltraTrayIcon(this);
  tray_->SetHint(ApplicationTitle);
  tray_->Icons = {QIcon(ImagesPath + QStringLiteral("Tray/ZydPlayer16.png"))};
  tray_->SetIconIndex(0);
  tray_->SetPopupMenu(pmTrayIcon);
  tray_->SetMainWindow(this);
  tray_->HideOnMinimize = true;
  tray_->OnMinimizeApp = [this](TUltraTrayIcon *) { TrayMinimized(); };
  tray_->OnRestoreApp = [this](TUltraTrayIcon *) { TrayRestored(); };
  tray_->OnEndSession = [this](TUltraTrayIcon *) { EndSession(); };
  // Without a notification area the notices pass in this window.
  if (fmGlobalResource) {
    fmGlobalResource->Notifier()->SetTrayIcon(tray_);
    fmGlobalResource->Notifier()->SetNoteHost(this);
  }
  // The catalogue's width follows its widest entry's text, so a change of language re-lays it out
  // as well as re-reading every text.
  lang_->OnChangeLanguage = [this](TUltraTextStore *) {
    ApplyTexts();
    ApplyCatalogLayout();
  };
  // The initial texts are applied once here; after this only OnChangeLanguage applies them again.
  lang_->SetRoot(this);
  ApplyTexts();

  // 5. The stored bounds.
  formState_ = std::make_unique<TUltraFormState>(this);
  formState_->SetSection(kFormStateSection);
  formState_->SetRegIniFile(settingsStore_.get());
  RestoreBounds();

  // 6. "-s" starts hidden; the centre windows.
  TUltraCommandLine commandLine;
  commandLine.Parse(arguments);
  // startedHidden_ keeps the hosted pages hidden (Host), keeps FinishCreate from showing the
  // window and is cleared by the first TrayRestored.
  startedHidden_ = commandLine.FindSwitch(QStringLiteral("s")) != nullptr;
  // This ends in FinishCreate, which shows the window or not and starts the start-up timer.
  CreateCentreWindows();
  // The filter sees every widget's wheel events, which eventFilter passes to the library window;
  // the destructor removes it.
  qApp->installEventFilter(this);
  // A modal dialog lies over the search window and the mini player, which stay on top.
  new TUltraModalFront(this);
  // A stop asked while a start-up warning was open is carried out now that the start is
  // through: saved and shut down, the program enters no message loop (ZydPlayerMain).
  starting_ = false;
  if (stopAsked_)
    EndSession();
}

TfmZydPlayer::~TfmZydPlayer() {
  // Each global hook below is cleared only if it still points at this window, so a hook set by
  // another owner is left as it is.
  qApp->removeEventFilter(this);
  if (fmGlobalResource && fmGlobalResource->Notifier()->TrayIcon() == tray_)
    fmGlobalResource->Notifier()->SetTrayIcon(nullptr);
  if (fmGlobalResource && fmGlobalResource->Notifier()->PassingNote() &&
      fmGlobalResource->Notifier()->PassingNote()->parentWidget() == this)
    fmGlobalResource->Notifier()->SetNoteHost(nullptr);
  if (fmUltraGlobalRes && fmUltraGlobalRes->ReShowTarget == reShowTarget_->Id())
    fmUltraGlobalRes->ReShowTarget = 0;
  // The centre windows go while the window they were handed to still stands.
  composition_->Destroy();
}

void TfmZydPlayer::BuildFrame() {
  setMinimumSize(kMinWidth, kMinHeight);
  spMainTitleButtons0 = new QToolButton(this);
  spMainTitleButtons0->setObjectName(QStringLiteral("spMainTitleButtons0"));
  spMainTitleButtons0->setGeometry(8, 8, 28, 24);
  // The search box asks the composition's host, so the composition has to exist before the frame;
  // the initialiser list makes it first.
  searchBox_ = new TZydSearchBox(services_, *lang_, *webLinks_, composition_->SearchBoxHost(), this);
  strip_ = new TVynPlayStrip(services_, *lang_, this);
  // The strip's bottom edge meets the module panel's top: y = 74 - kHeight.
  strip_->move(0, kModuleTop - TVynPlayStrip::kHeight);

  // EntrySelected gives a catalogue index, which CatalogIndexToView maps to a view; ViewWanted
  // gives a view number directly.
  catalog_ = new TZydCatalog(*lang_, centres_, this);
  connect(catalog_, &TZydCatalog::EntrySelected, this, &TfmZydPlayer::SelectCatalogEntry);
  connect(catalog_, &TZydCatalog::ViewWanted, this, [this](int view) { SwitchView(view, false); });

  // The stack that holds the centre windows' pages; its position and size come from
  // ApplyCatalogLayout and resizeEvent.
  fpModule = new QStackedWidget(this);
  fpModule->setObjectName(QStringLiteral("fpModule"));
  fpModule->setAutoFillBackground(true);
  fpModule->setFrameShape(QFrame::StyledPanel);

  gvMySongs = new QLabel(this);
  gvMySongs->setObjectName(QStringLiteral("gvMySongs"));
  gvMySongs->setPixmap(QPixmap(ImagesPath + QStringLiteral("Glyphs/TfmZydPlayer_gvMySongs.png")));
  // A small panel that is lowered and hidden; it only parents the web page getters.
  pnlWebGetter = new QWidget(this);
  pnlWebGetter->setObjectName(QStringLiteral("pnlWebGetter"));
  pnlWebGetter->setGeometry(0, 0, 10, 10);
  pnlWebGetter->lower();
  pnlWebGetter->hide();

  // The timer polls every 100 ms after FinishCreate starts it; tmStartupTimer waits until
  // kStartupDelay has passed since startupTick_.
  tmStartup = new QTimer(this);
  tmStartup->setObjectName(QStringLiteral("tmStartup"));
  tmStartup->setInterval(100);
  connect(tmStartup, &QTimer::timeout, this, &TfmZydPlayer::tmStartupTimer);
}

void TfmZydPlayer::BuildMenus() {
  mmMain = new QMenu(this);
  pmCatalogList = new QMenu(this);
  pmTrayIcon = new QMenu(this);
  group14 = new QActionGroup(this);
  group16 = new QActionGroup(this);
  group14->setProperty("GroupIndex", 14);
  group16->setProperty("GroupIndex", 16);
  for (auto [object, name] : {std::pair<QObject *, const char *>{mmMain, "mmMain"},
                              {pmCatalogList, "pmCatalogList"}, {pmTrayIcon, "pmTrayIcon"}})
    object->setObjectName(QLatin1String(name));
  // There is no item for view 3, the library's playlists: SwitchView(3) goes through view 2, whose
  // items get checked. The miSwitchTo slots are indexed by view number.
  for (int view : {0, 1, 2, 4, 5, 6, 7}) {
    miSwitchTo[view] = mmMain->addAction(QString());
    miQuickSwitchTo[view] = pmCatalogList->addAction(QString());
    miSwitchTo[view]->setObjectName(QStringLiteral("miSwitchTo%1").arg(view));
    miQuickSwitchTo[view]->setObjectName(QStringLiteral("miQuickSwitchTo%1").arg(view));
    miSwitchTo[view]->setCheckable(true);
    miQuickSwitchTo[view]->setCheckable(true);
    // The video window shows on its own, so its items stand outside the radio groups.
    if (view != 6) {
      group14->addAction(miSwitchTo[view]);
      group16->addAction(miQuickSwitchTo[view]);
    }
    // The search items show the results directly; being checkable, the click itself checks them.
    const bool search = view == 4;
    for (QAction *item : {miSwitchTo[view], miQuickSwitchTo[view]})
      connect(item, &QAction::triggered, this, [this, view, search] {
        if (search)
          searchBox_->ShowSearchResults();
        else
          SwitchView(view, false);
      });
  }
  mmMain->addSeparator();
  actShowCatalog = mmMain->addAction(QString());
  actHideCatalog = mmMain->addAction(QString());
  actShowMiniPlayer = mmMain->addAction(QString());
  actResetMiniPlayerPos = mmMain->addAction(QString());
  actRescanMyComptuer = mmMain->addAction(QString());
  actRecorder = mmMain->addAction(QString());
  // With no song, the recorder is handed an empty block provider (SendToRecorder).
  connect(actRecorder, &QAction::triggered, this, [this] { SendToRecorder(nullptr); });
  actAddLocalSongsToNowPlayings = mmMain->addAction(QString());
  for (auto [action, name] : {std::pair{actShowCatalog, "actShowCatalog"},
                              {actHideCatalog, "actHideCatalog"},
                              {actShowMiniPlayer, "actShowMiniPlayer"},
                              {actResetMiniPlayerPos, "actResetMiniPlayerPos"},
                              {actRescanMyComptuer, "actRescanMyComptuer"},
                              {actRecorder, "actRecorder"},
                              {actAddLocalSongsToNowPlayings, "actAddLocalSongsToNowPlayings"}})
    action->setObjectName(QLatin1String(name));
  connect(actAddLocalSongsToNowPlayings, &QAction::triggered, this,
          &TfmZydPlayer::actAddLocalSongsToNowPlayingsExecute);
  miCacheUserMode = mmMain->addMenu(QString());
  miCacheUserMode->setObjectName(QStringLiteral("miCacheUserMode"));
  auto *cacheModes = new QActionGroup(this);
  // ExclusiveOptional allows all four items to be unchecked, which RefreshCacheMenu needs when
  // there is no browser (mode -1).
  cacheModes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  // ApplyTexts reads kCacheUserModeKeys with these same tags, so miCacheUserModes may hold no more
  // than its four keys.
  for (int tag = 0; tag < int(std::size(miCacheUserModes)); ++tag) {
    miCacheUserModes[tag] = miCacheUserMode->addAction(QString());
    miCacheUserModes[tag]->setObjectName(QStringLiteral("miCacheUserModes%1").arg(tag));
    miCacheUserModes[tag]->setCheckable(true);
    cacheModes->addAction(miCacheUserModes[tag]);
    connect(miCacheUserModes[tag], &QAction::triggered, this,
            [this, tag] { CacheUserModeMenuItemClick(tag); });
  }
  connect(actShowMiniPlayer, &QAction::triggered, this, &TfmZydPlayer::actShowMiniPlayerExecute);
  connect(actResetMiniPlayerPos, &QAction::triggered, this,
          &TfmZydPlayer::actResetMiniPlayerPosExecute);
  connect(actRescanMyComptuer, &QAction::triggered, this,
          &TfmZydPlayer::actRescanMyComptuerExecute);
  // The help submenu goes into mmMain before Quit; BuildHelpCommands adds Options, Tips and About
  // after it.
  BuildHelpLinks();
  actQuit = mmMain->addAction(QString());
  actQuit->setObjectName(QStringLiteral("actQuit"));
  actShowMainWindow = pmTrayIcon->addAction(QString());
  actShowMainWindow->setObjectName(QStringLiteral("actShowMainWindow"));
  actShowMainWindow->setCheckable(true);
  pmTrayIcon->addSeparator();
  // The same Quit action serves both the main menu and the tray menu.
  pmTrayIcon->addAction(actQuit);
  connect(actQuit, &QAction::triggered, this, &TfmZydPlayer::actQuitExecute);
  connect(actShowMainWindow, &QAction::triggered, this, [this] {
    // A click has already flipped the check; the command reads the state before it.
    actShowMainWindow->setChecked(!actShowMainWindow->isChecked());
    // The command reads the check as it was before the click: checked means the window is shown
    // and will be hidden.
    actShowMainWindowExecute();
  });
  // Each item stores and saves the catalogue's shown state; ApplyCatalogLayout then shows only the
  // item that does the opposite.
  for (auto [action, shown] : {std::pair{actShowCatalog, true}, std::pair{actHideCatalog, false}})
    connect(action, &QAction::triggered, this, [this, shown = shown] {
      if (auto *settings = MediaSettings()) {
        settings->GeneralSet->CatalogShowed = shown;
        settings->SaveSettings();
      }
      ApplyCatalogLayout();
    });
  BuildHelpCommands();
  connect(spMainTitleButtons0, &QToolButton::clicked, this,
          [this] { mmMain->popup(QCursor::pos()); });
  // The catalogue's menu pops up just below the button's bottom-left corner.
  connect(catalog_->btnShowCatalogMenu, &QToolButton::clicked, this, [this] {
    QToolButton *button = catalog_->btnShowCatalogMenu;
    pmCatalogList->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
}

QString TfmZydPlayer::Text(const QString &key) const {
  return lang_->GetText(key);
}

void TfmZydPlayer::ApplyTexts() {
  // The keys are indexed by view number; view 3 has no menu items, so its slot is nullptr and is
  // skipped.
  const char *keys[8] = {"Menu_PlayCenter",     "Menu_Browser",       "Menu_LocalMan",
                         nullptr,               "Menu_Search",        "Menu_DownloadCenter",
                         "Menu_VideoCenter",    "Menu_Synchronize"};
  for (int view = 0; view < 8; ++view)
    if (keys[view]) {
      miSwitchTo[view]->setText(Text(keys[view]));
      miQuickSwitchTo[view]->setText(Text(keys[view]));
    }
  actShowCatalog->setText(Text(QStringLiteral("Menu_ShowCatalog")));
  actHideCatalog->setText(Text(QStringLiteral("Menu_HideCatalog")));
  actRecorder->setText(Text(QStringLiteral("Menu_Recorder")));
  actAddLocalSongsToNowPlayings->setText(Text(QStringLiteral("Menu_AddLocalSongs")));
  miCacheUserMode->setTitle(Text(QStringLiteral("Menu_CacheUserMode")));
  for (int tag = 0; tag < int(std::size(miCacheUserModes)); ++tag)
    miCacheUserModes[tag]->setText(Text(QLatin1String(kCacheUserModeKeys[tag])));
  catalog_->ApplyTexts();
  actShowMiniPlayer->setText(Text(QStringLiteral("Menu_ShowMiniPlayer")));
  actResetMiniPlayerPos->setText(Text(QStringLiteral("Menu_ResetMiniPlayerPos")));
  actRescanMyComptuer->setText(Text(QStringLiteral("Menu_RescanMyComputer")));
  actQuit->setText(Text(QStringLiteral("Menu_Quit")));
  strip_->ApplyTexts();
  miHelp->setTitle(Text(QStringLiteral("Menu_Help")));
  actVisitHomepage->setText(Text(QStringLiteral("Menu_VisitHomepage")));
  actVisitSupport->setText(Text(QStringLiteral("Menu_VisitSupport")));
  actVisitOnlineHelp->setText(Text(QStringLiteral("Menu_OnlineHelp")));
  // A link shows only when it has an address; the menu only when one does.
  actVisitHomepage->setVisible(!TfmGlobalResource::HelpAddress(QStringLiteral("ProductHomePage"), HomePageUrl).isEmpty());
  actVisitSupport->setVisible(!TfmGlobalResource::HelpAddress(QStringLiteral("SupportHomePage"), SupportMail).isEmpty());
  actVisitOnlineHelp->setVisible(!TfmGlobalResource::HelpAddress(QStringLiteral("HelpHomePage"), HelpUrl).isEmpty());
  miHelp->menuAction()->setVisible(actVisitHomepage->isVisible() || actVisitSupport->isVisible() ||
                                   actVisitOnlineHelp->isVisible());
  searchBox_->ApplyTexts();
  // The title button's menu glyph is the same in every language.
  spMainTitleButtons0->setText(QStringLiteral("☰"));
  ApplyHelpTexts();
  UpdateShowMainWindowCaption();
  // The base caption is read again for the new language before the title is rebuilt from it.
  baseTitle_ = Text(QStringLiteral("MainCaption"));
  UpdateTitle();
}

// ---- Views -------------------------------------------------------------------------------

int TfmZydPlayer::CatalogIndexToView(int index) {
  // Catalogue indices map to views, for example 2 to 4 (search), 5 to 2 (library) and 6 to 3
  // (playlists); an index outside 0 to 6 falls back to view 0, the play centre.
  static constexpr int kViews[] = {0, 1, 4, 5, 6, 2, 3};
  return index >= 0 && index < int(std::size(kViews)) ? kViews[index] : 0;
}

void TfmZydPlayer::SelectCatalogEntry(int index) {
  // catalogIndex_ is kept apart from the view: the wheel routing and ShowLyricHint read the
  // catalogue index.
  catalogIndex_ = index;
  currentView_ = CatalogIndexToView(index);
  SwitchView(currentView_, false);
}

void TfmZydPlayer::ShowPlayCenterView() {
  SwitchView(0, false);
}

void TfmZydPlayer::ShowWebBrowserView() {
  SelectCatalogEntry(1);
}

// The browser page comes first when it has a home address; otherwise the library root when the
// library holds songs, and otherwise entry 0, the play centre.
int TfmZydPlayer::StartCatalogEntry() const {
  if (!composition_->BrowserHome().isEmpty())
    return 1;
  TVynMediaManager *library = centres_.Library();
  return library && library->GetSongs()->GetSongCount() > 0 ? TZydCatalog::kLibraryRoot : 0;
}

void TfmZydPlayer::ShowStartView() {
  const int entry = StartCatalogEntry();
  SelectCatalogEntry(entry);
  // The forced second switch hosts the same page again, so its visibility is set anew even when
  // SelectCatalogEntry already made it current.
  SwitchView(currentView_, true);
  if (entry == 1)
    StartBrowserHome();
}

bool TfmZydPlayer::RecorderExists() {
  // The recorder counts as present only while its companion file exists.
  return QFile::exists(TVynTransmitAdapter::GetCompanionFileName());
}

bool TfmZydPlayer::SendToRecorder(TVynSongItem *song) {
  // Without the recorder nothing takes the song: the playing one plays on, and the user is
  // told why nothing happens.
  if (!RecorderExists()) {
    TDialogService::Instance().MessageDlg(
        TUltraText::FillText(Text(QStringLiteral("Prompt_RecorderNotInstalled")),
                             {TVynTransmitAdapter::GetCompanionFileName()}),
        TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  // The play centre stops before the handover is tried, also when no transmit adapter exists; then
  // false is returned.
  centres_.PlayCenter->actStopExecute();
  TVynTransmitAdapter *adapter = fmGlobalResource ? fmGlobalResource->TransmitAdapter() : nullptr;
  if (!adapter)
    return false;
  // A null song hands over an empty provider; otherwise the song fills the adapter's fixed-size
  // block.
  if (!song)
    return adapter->HandOver({});
  return adapter->HandOver(
      [song](std::span<char, TVynTransmitAdapter::kSongBlockSize> block) {
        return song->GetTransmitInfo(block);
      });
}

void TfmZydPlayer::SendRecorderPaths(TVynTransmitAdapter *adapter) {
  const TVynMediaSettings *settings = MediaSettings();
  const QString folder = settings ? settings->DownloadSet->DownloadTargetFolder : QString();
  const std::span<char, TVynTransmitAdapter::kPathsBlockSize> block = adapter->PathsBlock();
  // The block holds three 256-byte fields at offsets 0, 256 and 512, and each gets the download
  // folder; the folder is empty when there are no media settings. FinishCreate makes this the
  // adapter's OnConnected.
  TVynTransmitAdapter::PutShortString(block.subspan<0, 256>(), folder);
  TVynTransmitAdapter::PutShortString(block.subspan<256, 256>(), folder);
  TVynTransmitAdapter::PutShortString(block.subspan<512, 256>(), folder);
  adapter->SendPathsBlock();
}

void TfmZydPlayer::CheckView(int view) {
  miSwitchTo[view]->setChecked(true);
  miQuickSwitchTo[view]->setChecked(true);
  // The video items belong to neither radio group, so they are unchecked by hand when another view
  // is checked; checking the video view leaves the previous view's item checked.
  if (view != 6) {
    miSwitchTo[6]->setChecked(false);
    miQuickSwitchTo[6]->setChecked(false);
  }
}

// Views 4 and 6 leave the hosted page as it is and only check their items. View 3 is view 2 with
// the playlists shown. Other numbers do nothing. Force hosts a page again even when it is already
// current.
void TfmZydPlayer::SwitchView(int view, bool force) {
  QWidget *form = nullptr;
  switch (view) {
  case 4:
    CheckView(4);
    searchBox_->ShowSearchResults();
    return;
  case 6:
    CheckView(6);
    centres_.VideoCenter->ShowVideo(true);
    return;
  case 0:
    form = centres_.PlayCenter;
    break;
  case 1:
    form = centres_.WebBrowser;
    break;
  case 2:
    form = LibraryWindow();
    break;
  case 3:
    SwitchView(2, false);
    if (TfmLocalManager *window = LibraryWindow())
      window->ShowCatalogKind(lstPlaylists);
    return;
  case 5:
    // The download centre is hosted through its page widget, not through the window itself.
    form = centres_.DownloadCenter->Page();
    break;
  case 7:
    // The sync window is made the first time this view is opened.
    form = &SyncCentre();
    break;
  default:
    return;
  }
  CheckView(view);
  fpModule->setVisible(true);
  if (!form) // the library window made by another loader and gone, or no web browser
    return;
  if (form != fpModule->currentWidget() || force)
    Host(form, force);
  catalog_->HighlightShownView(fpModule->currentWidget(), false);
}

// A form joins the panel once and stays its child from then on.
void TfmZydPlayer::Host(QWidget *form, bool) {
  // The check keeps a page from being added to the stack twice when it is shown again; the second
  // parameter is not read.
  if (fpModule->indexOf(form) < 0)
    fpModule->addWidget(form);
  fpModule->setCurrentWidget(form);
  // After a hidden start the page stays hidden until the window is first restored.
  form->setVisible(!startedHidden_);
}

// ---- Creation ----------------------------------------------------------------------------

// The composition root makes the centre windows (ZydComposition.h); the frame follows them.
void TfmZydPlayer::CreateCentreWindows() {
  // The settings store is handed over for the mini player's place.
  composition_->MakeCentreWindows(startedHidden_, *settingsStore_);
  // While this window is away its notices pass beside the mini player.
  if (fmGlobalResource && fmGlobalResource->Notifier()->PassingNote() &&
      fmGlobalResource->Notifier()->PassingNote()->parentWidget() == this)
    fmGlobalResource->Notifier()->PassingNote()->SetStandIn(centres_.MiniPlayCenter);
  UpdateTitle();
  catalog_->Prepare();
  // The search combo gets no completer.
  searchBox_->cbSearchSong->setCompleter(nullptr);
  FinishCreate();
}

void TfmZydPlayer::ApplyBrowserSettings() {
  if (centres_.WebBrowser)
    centres_.WebBrowser->ApplySettings();
}

// The home page opens 50 ms later into the blank first page, once.
void TfmZydPlayer::StartBrowserHome() {
  if (centres_.WebBrowser)
    centres_.WebBrowser->StartDelayedHome();
}

void TfmZydPlayer::OpenWebPage(const QString &url) {
  // Without a web browser the address is dropped.
  if (centres_.WebBrowser)
    centres_.WebBrowser->VisitNewPage(url);
}

void TfmZydPlayer::SearchLyricForSong(const QString &title, const QString &artist) {
  webLinks_->Title = title;
  webLinks_->Artist = artist;
  // The album is cleared so an earlier song's album is not searched along with the new title and
  // artist.
  webLinks_->Album.clear();
  webLinks_->SearchLyric();
}

QWidget *TfmZydPlayer::ShownPage() const {
  return fpModule->currentWidget();
}

TfmLocalManager *TfmZydPlayer::LibraryWindow() const {
  // Null when there is no loader, or when the loader has no window.
  return centres_.LocalManLoader ? centres_.LocalManLoader->Window() : nullptr;
}

TfmSyncCenter &TfmZydPlayer::SyncCentre() {
  return composition_->SyncCentre();
}

TfmOptions &TfmZydPlayer::OptionsDialog() {
  return composition_->OptionsDialog();
}

void TfmZydPlayer::FinishCreate() {
  ApplyBrowserSettings();
  RefreshCacheMenu();
  ApplyCatalogLayout();
  searchBox_->cbSearchSong->clearEditText();
  searchBox_->SetSearchMode(searchBox_->SearchMode());
  // When the upgrade centre reports new search engines, SearchEnginesUpgraded reloads them.
  if (IVynWebWindows *web = VynWebWindows())
    web->StartUpgradeCenter(this, [this] { SearchEnginesUpgraded(); });
  // A volume not to be remembered starts at the default.
  if (fmGlobalResource && !fmGlobalResource->LocalSettings().PlaySet->LastVolumeSaved)
    fmGlobalResource->LocalSettings().PlaySet->PlayVolume = TVynPlayKernelSetting::kDefaultPlayVolume;
  strip_->ApplyVolume();
  catalog_->ShowLibraryCounts();
  // The start entry is selected here, while the window may still be hidden; ShowStartView repeats
  // it below with a forced switch.
  SelectCatalogEntry(StartCatalogEntry());
  RefreshCacheMenu();
  // The catalogue always shows after a start.
  if (auto *settings = MediaSettings())
    settings->GeneralSet->CatalogShowed = true;
  ApplyCatalogLayout();
  // Three cases: a stop asked during the start shows nothing; a hidden start shows only the mini
  // player, if it is wanted; a normal start shows the window and clears only its minimised state,
  // leaving a restored maximised state as it is.
  if (stopAsked_) {
    // Ending once the start is through: nothing shows.
  } else if (startedHidden_) {
    UpdateShowMainWindowCaption();
    centres_.MiniPlayCenter->ShowIfWanted();
  } else {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  searchBox_->LoadSearchHistory();
  ShowStartView();
  webLinks_->ReadLyricUrlSetting();
  tray_->SetEnabled(false);
  tray_->SetEnabled(true);
  tray_->Loaded();
  // The MV search choice is offered only when a P2P client exists.
  searchBox_->rbSearchSongMV->setVisible(VynP2PClient != nullptr);
  actRecorder->setVisible(RecorderExists());
  if (fmGlobalResource && fmGlobalResource->TransmitAdapter())
    fmGlobalResource->TransmitAdapter()->OnConnected = &TfmZydPlayer::SendRecorderPaths;
  strip_->ReadyNowPlaying();
  // The box shows the newest keyword of the history (never a preset) when it is empty.
  searchBox_->ShowNewestKeyword();
  // The start time and the pending flag make tmStartupTimer do its work once, kStartupDelay later.
  startupTick_ = UltraTickCount();
  startupPending_ = true;
  tmStartup->start();
}

void TfmZydPlayer::tmStartupTimer() {
  // Every 100 ms tick returns early until kStartupDelay has passed; the work below then runs once
  // and the timer stops.
  if (!startupPending_ || UltraTickCount() - startupTick_ < kStartupDelay)
    return;
  startupPending_ = false;
  tmStartup->stop();
  QFile::remove(UserDataPath + QStringLiteral("FirstRun.txt"));
  // When the settings ask for playing at start, the play centre plays again the index that was
  // playing.
  if (fmGlobalResource && fmGlobalResource->LocalSettings().PlaySet->StartupPlayed && centres_.PlayCenter)
    centres_.PlayCenter->PlayIndex(centres_.PlayCenter->PlayingIndex());
  if (VynP2PClient) {
    // The calls run in order inside one Guard: if SetDispatchWindow or SetDownloadFolder fails,
    // Start is never called. A missing dispatch window is passed as 0.
    Guard([this] {
      CheckP2P(VynP2PClient->SetDispatchWindow(centres_.DispatchWindow ? centres_.DispatchWindow->Target() : 0));
      const TVynMediaSettings *settings = MediaSettings();
      CheckP2P(VynP2PClient->SetDownloadFolder(settings ? settings->DownloadSet->DownloadTargetFolder
                                                        : QString()));
      CheckP2P(VynP2PClient->Start());
    });
  }
  // The tips show at start when the user asked for them, once the timer has returned.
  const TVynMediaSettings *settings = MediaSettings();
  // The zero-delay shot opens the modal tips dialog only after this timer slot has returned; a
  // hidden start shows no tips.
  if (settings && settings->GeneralSet->ShowTipsOfDay && !startedHidden_)
    QTimer::singleShot(0, this, &TfmZydPlayer::actShowTipsOfDayExecute);
}

// ---- Layout and bounds -------------------------------------------------------------------

void TfmZydPlayer::ApplyCatalogLayout() {
  const TVynMediaSettings *settings = MediaSettings();
  // Without media settings the catalogue counts as shown.
  const bool shown = !settings || settings->GeneralSet->CatalogShowed;
  actHideCatalog->setVisible(shown);
  actShowCatalog->setVisible(!shown);
  // Shown, the catalogue is as wide as its widest entry needs (and no narrower than its
  // design), and the module panel starts right of it.
  const int catalogWidth = catalog_->ApplyShown(shown);
  catalog_->setGeometry(kCatalogLeft, kModuleTop, catalogWidth, catalog_->height());
  fpModule->move(
      shown ? kModuleLeftShown + catalogWidth - TZydCatalog::kWidthShown : kModuleLeftHidden,
      kModuleTop);
  // Moving the panel changes the space it has, so its size is worked out again at once.
  resizeEvent(nullptr);
}

void TfmZydPlayer::resizeEvent(QResizeEvent *) {
  // For example, in a 900 by 600 window with the panel at x 168 and y 74, the panel is 900-168-8 =
  // 724 wide and 600-74-48 = 478 high.
  fpModule->resize(width() - fpModule->x() - kRightMargin,
                   height() - fpModule->y() - kBottomMargin);
  catalog_->resize(catalog_->width(), height() - catalog_->y() - kBottomMargin);
  catalog_->LayOut();
  gvMySongs->move(kCatalogLeft, height() - kBottomMargin + 8);
}

void TfmZydPlayer::RestoreBounds() {
  // The bounds are restored only once.
  if (boundsRestored_)
    return;
  boundsRestored_ = true;
  if (settingsStore_->SectionExists(kFormStateSection)) {
    // The current geometry is put in as the defaults RestoreState starts from.
    formState_->Left = x();
    formState_->Top = y();
    formState_->Width = width();
    formState_->Height = height();
    formState_->RestoreState();
    move(formState_->Left, formState_->Top);
    resize(formState_->Width, formState_->Height);
    if (formState_->WindowState == wsMaximized)
      setWindowState(Qt::WindowMaximized);
    return;
  }
  // On a first start the window takes its first size and is centred on the screen, with halves
  // rounded down: a 1921-wide screen and a 1000-wide window give x 460.
  resize(kFirstWidth, kFirstHeight);
  const QRect screenRect = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
  move(screenRect.x() + int(std::floor((screenRect.width() - kFirstWidth) / 2.0)),
       screenRect.y() + int(std::floor((screenRect.height() - kFirstHeight) / 2.0)));
}

void TfmZydPlayer::SaveFormState() {
  // While minimised, the state last recorded is kept (TrayMinimized stores it), so a minimised
  // state is never saved.
  if (!(windowState() & Qt::WindowMinimized))
    formState_->WindowState = (windowState() & Qt::WindowMaximized) ? wsMaximized : wsNormal;
  formState_->SaveBounds(this);
}

// ---- Title and speed ---------------------------------------------------------------------

bool TfmZydPlayer::SongPlays() const {
  const TVynSimplePlaylistManager &queue = services_.Queue();
  // A song plays only while the queue is playing and has a current item.
  return queue.Playing() && queue.PlayingItem() != nullptr;
}

void TfmZydPlayer::UpdateTitle() {
  // The title stays as it is once the program is terminating.
  if (fmUltraGlobalRes && fmUltraGlobalRes->Terminating())
    return;
  // The global ApplicationTitle gets the bare caption, never the speed or the song.
  ApplicationTitle = baseTitle_;
  QString text = baseTitle_;
  // The speed's phase shows the song when there is no speed to show: the title changes
  // only when this runs, and would otherwise keep the bare caption while a song plays.
  if (titlePhase_ == 1 && centres_.DownloadCenter && !totalSpeedText_.isEmpty()) {
    text = QStringLiteral("%1 %2 - [ %3 ]")
               .arg(totalSpeedText_, centres_.DownloadCenter->Text(QStringLiteral("mldsDownloading")),
                    baseTitle_);
  } else if (centres_.PlayCenter && SongPlays()) {
    // A song still searched has no artist yet: no empty part between the dashes.
    QStringList song{centres_.PlayCenter->PlayingTitle(), centres_.PlayCenter->PlayingArtist()};
    song.removeAll(QString());
    const QString playing = QLatin1Char(' ') + song.join(QStringLiteral(" - "));
    text = QStringLiteral("%1 - [ %2 ]").arg(playing, baseTitle_);
    if (centres_.VideoCenter && centres_.VideoCenter->isVisible())
      centres_.VideoCenter->setWindowTitle(playing);
  }
  const qint64 now = UltraTickCount();
  // The phase flips only when this runs and more than kTitlePhaseTime has passed, so the
  // alternation follows the calls, not a timer of its own.
  if (now - titleTick_ > kTitlePhaseTime) {
    titlePhase_ = 1 - titlePhase_;
    titleTick_ = now;
  }
  setWindowTitle(text);
  if (tray_)
    tray_->SetHint(text);
}

void TfmZydPlayer::UpdateTotalDownloadSpeed() {
  if (!centres_.DownloadCenter || !centres_.SearchCenter)
    return;
  const float sum = services_.Downloads().TotalSpeed();
  // A sum of zero gives an empty label, which makes UpdateTitle show the playing song instead.
  const QString label = sum > 0 ? TUltraText::SpeedText(sum) : QString();
  totalSpeedText_ = label;
  if (centres_.DownloadCenter->lbAllDownloadSpeed)
    centres_.DownloadCenter->lbAllDownloadSpeed->setText(label);
  UpdateTitle();
}

// ---- Options and upgrades ----------------------------------------------------------------

void TfmZydPlayer::ApplyOptions() {
  if (fmGlobalResource)
    fmGlobalResource->ApplyProxy();
  centres_.SearchCenter->SearchModules()->AutoDownload()->LoadSettings();
  centres_.SearchCenter->ApplySettings();
  services_.Downloads().ApplySettings();
  centres_.PlayCenter->ApplySettings();
  if (centres_.MiniPlayCenter)
    centres_.MiniPlayCenter->ApplySettings();
  ApplyBrowserSettings();
  // The sync window is made only when the user opens it.
  if (centres_.SyncCenter)
    centres_.SyncCenter->ApplySettings();
  RefreshCacheMenu();
  ApplyCatalogLayout();
  centres_.LocalManLoader->SongsManager()->ApplySettings();
}

void TfmZydPlayer::BuildHelpCommands() {
  actShowOptions = mmMain->addAction(QString());
  actShowOptions->setObjectName(QStringLiteral("actShowOptions"));
  connect(actShowOptions, &QAction::triggered, this, &TfmZydPlayer::actShowOptionsExecute);
  actShowTipsOfDay = mmMain->addAction(QString());
  actShowTipsOfDay->setObjectName(QStringLiteral("actShowTipsOfDay"));
  connect(actShowTipsOfDay, &QAction::triggered, this, &TfmZydPlayer::actShowTipsOfDayExecute);
  actAbout = mmMain->addAction(QString());
  actAbout->setObjectName(QStringLiteral("actAbout"));
  connect(actAbout, &QAction::triggered, this, &TfmZydPlayer::actAboutExecute);
}

void TfmZydPlayer::ApplyHelpTexts() {
  actShowOptions->setText(Text(QStringLiteral("Menu_Options")));
  actShowTipsOfDay->setText(Text(QStringLiteral("Menu_TipsOfDay")));
  actAbout->setText(Text(QStringLiteral("Menu_About")));
}

void TfmZydPlayer::actShowTipsOfDayExecute() {
  // The tips dialog is made once, as this window's child, and kept.
  if (!tips_)
    tips_ = new TfmTips(this);
  TVynMediaSettings *settings = MediaSettings();
  bool show = settings ? settings->GeneralSet->ShowTipsOfDay : true;
  static_cast<TfmTips *>(tips_.data())->ShowTips(show);
  // The setting is saved only when its value differs from the setting after the dialog.
  if (settings && show != settings->GeneralSet->ShowTipsOfDay) {
    settings->GeneralSet->ShowTipsOfDay = show;
    settings->SaveSettings();
  }
}

QDialog *TfmZydPlayer::TipsDialog() const {
  return tips_;
}

void TfmZydPlayer::actAboutExecute() {
  TfmAbout about(this);
  about.ShowAbout();
}

void TfmZydPlayer::actShowOptionsExecute() {
  // A running search is stopped before the options open.
  centres_.SearchCenter->actStopSearchExecute();
  TVynSongsManager *songs = centres_.LocalManLoader->SongsManager();
  {
    // The busy cursor covers the dialog's first making and the pausing of the library threads.
    TUltraBusyCursor busy;
    OptionsDialog();
    songs->PauseAllThreads();
  }
  // The threads resume however the dialog ends.
  const std::unique_ptr<TVynSongsManager, void (*)(TVynSongsManager *)> resume(
      songs, [](TVynSongsManager *manager) { manager->ResumeAllThreads(); });
  // The threads stay paused while the options are applied; the resume guard runs when this method
  // returns, also on an exception.
  if (centres_.Options->Execute())
    ApplyOptions();
}

void TfmZydPlayer::SearchEnginesUpgraded() {
  // Both the search window's engines and the play queue's background search reload the new
  // engines.
  centres_.SearchCenter->GetSearchMan()->LoadEngines();
  // The play queue's background link search reads the new engines too.
  if (TVynMultiSearchMan *background = centres_.SearchCenter->SearchCaches()->SearchMan())
    background->LoadEngines();
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice({Text(QStringLiteral("PromptTitle_SearchEnginesUpgraded")),
                                              Text(QStringLiteral("PromptMsg_SearchEnginesUpgraded")),
                                              TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}

// ---- Tray, close and quit ----------------------------------------------------------------

void TfmZydPlayer::UpdateShowMainWindowCaption() {
  // Checked means the window is shown, so the item then offers to hide it.
  actShowMainWindow->setText(Text(actShowMainWindow->isChecked() ? QStringLiteral("Title_HideMainWindow")
                                                                 : QStringLiteral("Title_ShowMainWindow")));
}

void TfmZydPlayer::ShowMinimizeNotice() {
  // Without a tray the program stays in the mini player, beside which the notice shows.
  const QString text = tray_->Shell().Available
                           ? QStringLiteral("PromptMsg_MinimizeApp")
                           : QStringLiteral("PromptMsg_MinimizeAppToMiniPlayer");
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice({Text(QStringLiteral("PromptTitle_MinimizeApp")),
                                              Text(text), TUltraNotice::ikInformation,
                                              TUltraNotifier::kNoticeSeconds});
}

void TfmZydPlayer::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The window manager can end the minimised state of a window already hidden, which comes
  // as a show of its own while the window stays hidden.
  if (!isVisible())
    return;
  actShowMainWindow->setChecked(true);
  UpdateShowMainWindowCaption();
}

void TfmZydPlayer::actShowMainWindowExecute() {
  // Checked means shown: the window hides to the tray; otherwise it is restored, raised and
  // activated.
  if (actShowMainWindow->isChecked()) {
    // Hidden first, also without a notification area: the tray then leaves it unminimised.
    hide();
    tray_->MinimizeApp();
    actShowMainWindow->setChecked(false);
  } else {
    tray_->RestoreApp();
    show();
    raise();
    activateWindow();
    actShowMainWindow->setChecked(true);
  }
  UpdateShowMainWindowCaption();
}

void TfmZydPlayer::actShowMiniPlayerExecute() {
  centres_.MiniPlayCenter->SetVisibleWanted(true);
  centres_.MiniPlayCenter->ShowIfWanted();
}

void TfmZydPlayer::actResetMiniPlayerPosExecute() {
  centres_.MiniPlayCenter->MoveToDefaultPlace();
}

void TfmZydPlayer::actRescanMyComptuerExecute() {
  SwitchView(2, false);
  if (LibraryWindow())
    LibraryWindow()->Action(QStringLiteral("actRescanMyComputer"))->trigger();
}

void TfmZydPlayer::ReShowWindow() {
  // Unchecked first, so the command below takes the showing branch.
  actShowMainWindow->setChecked(false);
  actShowMainWindowExecute();
}

void TfmZydPlayer::TrayMinimized() {
  // After a hidden start the mini player is not shown. Without a tray shell it is made wanted, so
  // the program stays reachable through it.
  if (!startedHidden_ && centres_.MiniPlayCenter) {
    if (!tray_->Shell().Available)
      centres_.MiniPlayCenter->SetVisibleWanted(true);
    centres_.MiniPlayCenter->ShowIfWanted();
  }
  // The state before the minimise is recorded for SaveFormState, which skips recording while the
  // window is minimised.
  formState_->WindowState = (windowState() & Qt::WindowMaximized) ? wsMaximized : wsNormal;
  ShowMinimizeNotice();
  actShowMainWindow->setChecked(false);
  UpdateShowMainWindowCaption();
}

void TfmZydPlayer::TrayRestored() {
  bool forceBrowser = false;
  // The first restore after a hidden start clears startedHidden_ and then runs ShowStartView
  // again, so Host makes the page visible.
  if (startedHidden_ && browserPending_) {
    // The browser shows only as the main window's page: never hosted, it has no parent and
    // would show as a window of its own.
    if (centres_.WebBrowser && ShownPage() == centres_.WebBrowser)
      centres_.WebBrowser->setVisible(true);
    browserPending_ = false;
    forceBrowser = true;
  }
  startedHidden_ = false;
  show();
  if (centres_.MiniPlayCenter)
    centres_.MiniPlayCenter->hide();
  actShowMainWindow->setChecked(true);
  UpdateShowMainWindowCaption();
  if (forceBrowser)
    ShowStartView();
}

void TfmZydPlayer::MiniPlayerHidden() {
  // A tray shell, a shutdown or a program already saved keeps the main window as it is; otherwise
  // hiding the mini player while the main window is hidden or minimised would leave no window, so
  // the main window shows again.
  if (tray_->Shell().Available || stateSaved_ ||
      (fmUltraGlobalRes && fmUltraGlobalRes->Terminating()))
    return;
  if (!isVisible() || isMinimized())
    ReShowWindow();
}

void TfmZydPlayer::closeEvent(QCloseEvent *event) {
  // Once terminating, the close is accepted and runs the save and shutdown.
  if (fmUltraGlobalRes && fmUltraGlobalRes->Terminating()) {
    event->accept();
    SaveAndShutdown();
    return;
  }
  // The close box only hides the program to the tray, also without a notification area;
  // the minimise event shows the notice. Hidden first: the tray then leaves it unminimised.
  event->ignore();
  hide();
  tray_->MinimizeApp();
}

void TfmZydPlayer::actQuitExecute() {
  TVynMediaSettings *settings = MediaSettings();
  // The question is asked only while the prompt is on; the user's "ask again" choice is stored
  // back.
  if (settings && settings->GeneralSet->MsgPrompts->ExitProgram) {
    bool askAgain = true;
    if (TfmAskProblem::Ask(Text(QStringLiteral("PromptQuitToSystem")), askAgain,
                           TfmAskProblem::abYes | TfmAskProblem::abNo) != mrYes)
      return;
    settings->GeneralSet->MsgPrompts->ExitProgram = askAgain;
  }
  // The terminating flag is set before close(), so closeEvent accepts the close and shuts the
  // program down.
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->SetTerminating(true);
  close();
}

void TfmZydPlayer::EndSession() {
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->SetTerminating(true);
  if (starting_) {
    // Only a start-up warning's own loop runs: no message loop yet for the shutdown's exit
    // to end. The warning closes unanswered, the rest of the start asks and shows nothing,
    // and the constructor's end stops the program.
    stopAsked_ = true;
    // Rejecting the warnings lets their exec() return, so the constructor can reach its stopAsked_
    // check.
    CloseModalDialogs();
    return;
  }
  close();
  SaveAndShutdown();
}

// ---- Shutdown ----------------------------------------------------------------------------

// Saved and shut down once; every call ends the message loop, so a stop after the shutdown
// still ends the program.
void TfmZydPlayer::SaveAndShutdown() {
  if (!stateSaved_) {
    stateSaved_ = true;
    // The bounds are saved before the windows hide.
    Guard([this] { SaveFormState(); });
    // The program is gone for the user at once; the saves follow unseen.
    Guard([] {
      for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
          window->hide();
    });
    Shutdown();
  }
  QCoreApplication::exit(0);
}

// Runs only once, guarded by shutdownDone_. Each step is guarded, so a failure does not stop the
// later steps. The downloads are saved and stopped before the queue, the sync window, the search
// window, the play centre and the library close, and the P2P client stops last.
void TfmZydPlayer::Shutdown() {
  if (shutdownDone_)
    return;
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->SetTerminating(true);
  tmStartup->stop();
  Guard([this] { tray_->SetEnabled(false); });
  Guard([] {
    if (auto *settings = MediaSettings())
      settings->SaveSettings();
  });
  {
    TZydDownloads &downloads = services_.Downloads();
    if (centres_.SearchCenter)
      Guard([this, &downloads] {
        // The target-folder box is filled from the history before the history is saved to
        // OptionsIniName.
        if (centres_.SearchCenter->TargetFolderBox)
          FillTargetFolderCombo(*downloads.TargetFolderHistory(), centres_.SearchCenter->TargetFolderBox);
      });
    Guard([&downloads] { downloads.TargetFolderHistory()->SaveHistory(OptionsIniName); });
    Guard([&downloads] { downloads.SaveAll(); });
    Guard([&downloads] { downloads.DownloadMan()->StopAll(); });
  }
  if (centres_.SearchCenter) {
    Guard([this] {
      const TVynMediaSettings *settings = MediaSettings();
      // The box is then set back to the download folder from the settings.
      if (centres_.SearchCenter->TargetFolderBox && settings)
        centres_.SearchCenter->TargetFolderBox->setEditText(settings->DownloadSet->DownloadTargetFolder);
    });
    Guard([this] {
      TVynSearchHistoriesManager *histories = centres_.SearchCenter->SearchModules()->Histories();
      // The search words are saved only when the histories are bound to the search box's combo.
      if (histories->Combo() == searchBox_->SearchKeys())
        histories->Save(searchBox_->SearchKeys());
    });
    Guard([this] { centres_.SearchCenter->actStopSearchExecute(); });
  }
  // The queue is the services': it is saved and stopped whatever windows were made.
  Guard([this] { services_.SaveQueue(); });
  if (centres_.MiniPlayCenter)
    Guard([this] { centres_.MiniPlayCenter->SaveState(); });
  // The queue's state is saved and the mini player's state stored before the queue stops.
  Guard([this] { services_.Queue().Stop(); });
  if (centres_.SyncCenter)
    Guard([this] { centres_.SyncCenter->Shutdown(); });
  // The upgrade centre stops its own work once the program is terminating.
  if (centres_.SearchCenter)
    Guard([this] { centres_.SearchCenter->Shutdown(); });
  Guard([this] { services_.Downloads().StopAll(); });
  if (centres_.PlayCenter)
    Guard([this] { centres_.PlayCenter->Shutdown(); });
  // The program ends without destroying the library window: its search words are saved
  // here.
  if (TfmLocalManager *window = LibraryWindow())
    Guard([window] { window->SaveSearchHistory(); });
  if (centres_.LocalManLoader)
    Guard([this] { centres_.LocalManLoader->CloseLibrary(); });
  if (VynP2PClient)
    Guard([] { VynP2PClient->Stop(); });
  shutdownDone_ = true;
}

quint64 TfmZydPlayer::DownloaderTarget() const {
  // The id of the target that handles the downloader's delete-item message.
  return downloaderTarget_->Id();
}

// ---- Wheel, volume, cache mode, search history --------------------------------------------

bool TfmZydPlayer::eventFilter(QObject *watched, QEvent *event) {
  // Only wheel events over widgets of this window are looked at.
  if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == this) {
    // Only the widget under the cursor's own turn: the copies Qt hands on to its parents
    // when it ignores the turn are the same turn.
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint globalPos = wheel->globalPosition().toPoint();
    QWidget *under = childAt(mapFromGlobal(globalPos));
    // With no child under the cursor, the window itself counts as the receiver. A turn that
    // FormMouseWheel uses is consumed.
    if (watched == (under ? under : this) && FormMouseWheel(globalPos, wheel->angleDelta().y()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TfmZydPlayer::FormMouseWheel(const QPoint &globalPos, int wheelDelta) {
  TfmLocalManager *window = LibraryWindow();
  // The wheel goes to the library window only while the catalogue is on the library or the
  // playlists root, that window exists and the cursor is over the module panel.
  const bool library = catalogIndex_ == TZydCatalog::kLibraryRoot ||
                       catalogIndex_ == TZydCatalog::kPlaylistsRoot;
  if (!library || !window || !fpModule->rect().contains(fpModule->mapFromGlobal(globalPos)))
    return false;
  return window->DoMouseWheel(wheelDelta);
}

void TfmZydPlayer::actAddLocalSongsToNowPlayingsExecute() {
  // The play centre is shown only when the add dialog returns true.
  if (centres_.PlayCenter->AddLocalSongsDialog())
    SwitchView(0, false);
}

void TfmZydPlayer::CacheUserModeMenuItemClick(int tag) {
  // The item is checked even without a web browser to take the mode.
  if (centres_.WebBrowser)
    centres_.WebBrowser->ChooseCacheUserMode(tag);
  miCacheUserModes[tag]->setChecked(true);
}

void TfmZydPlayer::CacheUserModeChanged(int mode) {
  // The options dialog is made when first needed; the preset is applied to its loaded settings and
  // saved before the options take effect.
  IVynOptionsDialog *options = &OptionsDialog();
  options->LoadSettings();
  options->ApplyCacheUserModePreset(mode);
  options->SaveDirectPlaySettings();
  ApplyOptions();
  if (auto *settings = MediaSettings())
    settings->SaveSettings();
  // Only a mode within the menu's range checks an item.
  if (mode >= 0 && mode < int(std::size(miCacheUserModes)))
    miCacheUserModes[mode]->setChecked(true);
}

void TfmZydPlayer::RefreshCacheMenu() {
  // Without a browser the mode is -1, so every item ends unchecked.
  const int mode = centres_.WebBrowser ? centres_.WebBrowser->CacheUserMode() : -1;
  for (int tag = 0; tag < int(std::size(miCacheUserModes)); ++tag)
    miCacheUserModes[tag]->setChecked(tag == mode);
}

// ---- The lyric notice ------------------------------------------------------------------------

void TfmZydPlayer::ShowLyricHint() {
  // The hint shows only while the catalogue's selected entry is not 0, the play centre.
  if (catalogIndex_ != 0)
    if (fmGlobalResource)
      fmGlobalResource->ShowTrayNotice(Text(QStringLiteral("Prompt_ViewLyric")));
}

// ---- Help links ------------------------------------------------------------------------------

void TfmZydPlayer::BuildHelpLinks() {
  // The help texts and their visibility are set in ApplyTexts.
  miHelp = mmMain->addMenu(QString());
  miHelp->setObjectName(QStringLiteral("miHelp"));
  actVisitHomepage = miHelp->addAction(QString());
  actVisitSupport = miHelp->addAction(QString());
  actVisitOnlineHelp = miHelp->addAction(QString());
  actVisitHomepage->setObjectName(QStringLiteral("actVisitHomepage"));
  actVisitSupport->setObjectName(QStringLiteral("actVisitSupport"));
  actVisitOnlineHelp->setObjectName(QStringLiteral("actVisitOnlineHelp"));
  connect(actVisitHomepage, &QAction::triggered, this, &TfmZydPlayer::actVisitHomepageExecute);
  connect(actVisitSupport, &QAction::triggered, this, &TfmZydPlayer::actVisitSupportExecute);
  connect(actVisitOnlineHelp, &QAction::triggered, this, &TfmZydPlayer::actVisitOnlineHelpExecute);
}

void TfmZydPlayer::actVisitHomepageExecute() {
  // Each link uses the same key and built-in default that ApplyTexts checks when it decides
  // whether the item is visible.
  UltraOpenUrlOrSay(TfmGlobalResource::HelpAddress(QStringLiteral("ProductHomePage"), HomePageUrl));
}

void TfmZydPlayer::actVisitSupportExecute() {
  UltraOpenUrlOrSay(TfmGlobalResource::HelpAddress(QStringLiteral("SupportHomePage"), SupportMail));
}

void TfmZydPlayer::actVisitOnlineHelpExecute() {
  UltraOpenUrlOrSay(TfmGlobalResource::HelpAddress(QStringLiteral("HelpHomePage"), HelpUrl));
}
