#include "shell/main/ZydPlayer.h"
#include "shell/main/ZydCatalog.h"

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Controls/UltraBusyCursor.h"
#include "Components/EasySystem/Controls/UltraComboBox.h"
#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraInputState.h"
#include "Components/EasySystem/Controls/UltraModalFront.h"
#include "Components/EasySystem/Controls/UltraNotifier.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Application/UltraTrayIcon.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/UltraFormState.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraCommandLine.h"
#include "Components/EasySystem/Core/System/QuorvoTransmitCenter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/EasySystem/Core/Text/UltraText.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Components/Platform/Messages.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "app/VynTargetFolderHistory.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSongItem.h"
#include "library/VynSongsManager.h"
#include "browser/VynShellServicesIntf.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynMultiSearchMan.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchManager.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylist.h"
#include "shell/dialogs/About.h"
#include "shell/dialogs/AskProblem.h"
#include "shell/common/LibrarySong.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/search/DownloadSelector.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/MiniPlayCenter.h"
#include "shell/dialogs/Options.h"
#include "shell/downloads/P2PDispatch.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/search/SearchCenter.h"
#include "shell/search/SelectMultiDownload.h"
#include "shell/sync/SyncCenter.h"
#include "shell/common/TargetFolderCombo.h"
#include "shell/dialogs/TipsOfDay.h"
#include "shell/nowplaying/VideoCenter.h"
#include "shell/nowplaying/VynPlayStrip.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/common/WebWindows.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

// What the main window is to the windows it makes: one object per service they ask of it,
// each over the main window and the centre windows it owns.
struct TZydMainWindowHosts {
  explicit TZydMainWindowHosts(TfmZydPlayer &main)
      : mainWindow(main), downloadPlayQueue(main), downloadHost(main), options(main),
        searchCenter(main), mainCommands(main), playCenter(main), miniPlayer(main) {}

  // The main window as the browser's shell service.
  class TMainWindowService : public IVynShellMainWindow {
  public:
    explicit TMainWindowService(TfmZydPlayer &main) : main_(main) {}
    void ShowPlayCenterView() override { main_.ShowPlayCenterView(); }
    void ShowWebBrowserView() override { main_.ShowWebBrowserView(); }
    bool RecorderExists() override { return TfmZydPlayer::RecorderExists(); }

  private:
    TfmZydPlayer &main_;
  } mainWindow;

  // The now-playing window as the download centre's play queue.
  class TDownloadPlayQueue : public IVynDownloadPlayQueue {
  public:
    explicit TDownloadPlayQueue(TfmZydPlayer &main) : main_(main) {}
    int AddDownloadedItem(TUltraMultiDownloadItem *job) override {
      TfmPlayCenter *queue = main_.Centres().PlayCenter;
      return queue ? queue->AddDownloadedItem(job) : -1;
    }
    void RemoveByFileName(const QString &fileName) override {
      if (TfmPlayCenter *queue = main_.Centres().PlayCenter)
        queue->RemoveByFileName(fileName);
    }
    void SavePlaylist() override {
      if (TfmPlayCenter *queue = main_.Centres().PlayCenter)
        queue->Services().SaveQueue();
    }
    void PlayIndex(int index) override {
      if (TfmPlayCenter *queue = main_.Centres().PlayCenter)
        queue->PlayIndex(index);
    }

  private:
    TfmZydPlayer &main_;
  } downloadPlayQueue;

  // The main window as the download centre's host and the downloads' library; the
  // hand-over to the recording program is the main window's command.
  class TDownloadHost : public IVynDownloadHost {
  public:
    explicit TDownloadHost(TfmZydPlayer &main) : main_(main) {}
    void *FindOrAddLibrarySong(const QString &fileName, TVynMediaClassifiedType mediaClass) override {
      return ::FindOrAddLibrarySong(main_.Centres().LocalManLoader, fileName, int(mediaClass));
    }
    void DropLibrarySongs(const QString &fileName, qint64 bytes) override {
      ::DropLibrarySongs(main_.Centres().LocalManLoader, fileName, bytes);
    }
    void SendToRecorder(void *song) override {
      main_.SendToRecorder(static_cast<TVynSongItem *>(song));
    }

  private:
    TfmZydPlayer &main_;
  } downloadHost;

  // The main window as the options dialog's host.
  class TOptionsHost : public IVynOptionsHost {
  public:
    explicit TOptionsHost(TfmZydPlayer &main) : main_(main) {}
    TVynSearchHistoriesManager *SearchHistories() override {
      TfmSearchCenter *search = main_.Centres().SearchCenter;
      return search ? search->SearchModules()->Histories() : nullptr;
    }
    void ClearSearchHistory() override { main_.ClearSearchHistory(); }
    TVynSongSearchManager *SearchManager() override {
      TfmSearchCenter *search = main_.Centres().SearchCenter;
      return search ? search->GetSearchManager() : nullptr;
    }
    void ApplyOptions() override { main_.ApplyOptions(); }
    void SkinChanged() override {
      if (TVynWebBrowserView *browser = main_.Centres().WebBrowser)
        browser->RenavigateAll();
    }
    void LibraryReset() override {
      if (TfmLocalManager *window = main_.LibraryWindow())
        window->ResetBrowsers();
    }

  private:
    TfmZydPlayer &main_;
  } options;

  // The main window, its search-and-download window and the browser as the search
  // centre's host.
  class TSearchCenterHost : public IVynSearchCenterHost {
  public:
    explicit TSearchCenterHost(TfmZydPlayer &main) : main_(main) {}
    TVynKeywordListModel *SearchBox() override { return main_.SearchKeys(); }
    void ShowDownloadSelector() override { main_.ShowSearchResults(); }
    void CloseDownloadSelector() override {
      if (TfmDownloadSelector *selector = main_.Centres().DownloadSelector)
        selector->close();
    }
    void SetSearchKind(TVynMediaClassifiedType mediaType) override {
      if (TfmDownloadSelector *selector = main_.Centres().DownloadSelector)
        selector->SetSearchKind(mediaType);
    }
    bool SearchRing(const QString &title, const QString &artist) override {
      return main_.SearchRing(title, artist);
    }
    bool SearchLyric(const QString &title, const QString &artist) override {
      TVynWebBrowserView *browser = main_.Centres().WebBrowser;
      return browser && main_.WebLinks()->CheckLyricSite() && browser->SearchLyric(title, artist);
    }
    void ShowWebBrowserView() override { main_.ShowWebBrowserView(); }

  private:
    TfmZydPlayer &main_;
  } searchCenter;

  // The main window's commands as the library window's shell service.
  class TMainCommandsService : public IVynShellMainCommands {
  public:
    explicit TMainCommandsService(TfmZydPlayer &main) : main_(main) {}
    bool SearchRing(const QString &title, const QString &artist) override {
      return main_.SearchRing(title, artist);
    }
    void SendToRecorder(TVynSongItem *song) override { main_.SendToRecorder(song); }

  private:
    TfmZydPlayer &main_;
  } mainCommands;

  // The main window's views and search as the now-playing window's host; the library and
  // the volume as without a main window. The strip follows the window's signals itself.
  class TPlayCenterHost : public TVynPlayCenterHost {
  public:
    explicit TPlayCenterHost(TfmZydPlayer &main) : main_(main) {}
    void UpdateTitle() override { main_.UpdateTitle(); }
    void ShowPlayCenterView() override { main_.ShowPlayCenterView(); }
    void ShowWebBrowserView() override { main_.ShowWebBrowserView(); }
    void NotifyLyricViewable() override { main_.ShowLyricHint(); }
    // The main window's object: its pages open in the web browser.
    IVynMediaFunctionEx *SongWebSearch() override { return main_.WebLinks(); }
    void SearchKeyword(const QString &keyword) override {
      main_.cbSearchSong->setEditText(keyword);
      // A search that begins shows the search window itself.
      TfmSearchCenter *search = main_.Centres().SearchCenter;
      if (!search || !search->SearchKeyword(keyword))
        main_.ShowSearchResults();
    }

  private:
    TfmZydPlayer &main_;
  } playCenter;

  // The main window as the mini player's host.
  class TMiniPlayerHost : public IVynMiniPlayerHost {
  public:
    explicit TMiniPlayerHost(TfmZydPlayer &main) : main_(main) {}
    void DoKeywordAction(const QString &keyword, int action, bool quiet) override {
      main_.DoKeywordAction(keyword, action, quiet);
    }
    void SendToRecorder() override { main_.SendToRecorder(nullptr); }
    void ShowMainWindow() override { main_.actShowMainWindowExecute(); }

  private:
    TfmZydPlayer &main_;
  } miniPlayer;
};

void TfmZydPlayer::TrayNotice(const QString &text) {
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice(
        {ApplicationTitle, text, TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}

namespace {

QString Cleaned(const QString &text) {
  return TfmUltraGlobalRes::CleanTitle(text, QLatin1Char(' '));
}

// A page's list of songs is named by its first songs, each title and artist cut short, and
// how many more there are: the question about a link of thousands of songs fits the
// screen with its buttons.
constexpr qsizetype kNamedPageSongs = 15;
constexpr qsizetype kNamedPartLength = 60;

QString CutShort(const QString &text) {
  return text.size() <= kNamedPartLength ? text : text.left(kNamedPartLength - 1) + QChar(0x2026);
}


// The frame's fixed measures.
constexpr int kModuleTop = 74;
constexpr int kRightMargin = 8;
constexpr int kBottomMargin = 48;
constexpr int kCatalogLeft = 8;
constexpr int kModuleLeftShown = 168;
constexpr int kModuleLeftHidden = 42;
const QString kFormStateSection = QStringLiteral("MainFormState");

// The cache-mode menu's items, in tag order.
const char *const kCacheUserModeKeys[] = {"CacheUserMode_HighNet", "CacheUserMode_LowNet",
                                          "CacheUserMode_PlayFast", "CacheUserMode_HighQuality"};

// One step of the shutdown: a failure is dropped and the next step runs.
void Guard(const std::function<void()> &step) {
  try {
    step();
  } catch (...) {
  }
}

// Raises on a failing result of the P2P client, which ends the caller's sequence.
void CheckP2P(qint32 result) {
  if (result < 0)
    throw std::runtime_error("P2P client call failed");
}

} // namespace

TfmZydPlayer::TfmZydPlayer(TZydServices &services, const QStringList &arguments, QWidget *parent,
                           TBrowserSetup browser)
    : QWidget(parent), hosts_(std::make_unique<TZydMainWindowHosts>(*this)), services_(services),
      browserSetup_(std::move(browser)) {
  // 1. Invisible; exceptions that reach the loop are dropped.
  setObjectName(QStringLiteral("fmZydPlayer"));
  TfmUltraGlobalRes::SilenceExceptions();
  SetVynShellMainWindow(&hosts_->mainWindow);
  SetVynShellMainCommands(&hosts_->mainCommands);
  lang_ = new TUltraTextStore(QStringLiteral("fmZydPlayer"),
                              fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr, this);

  // 2. The settings store on the settings file; the three message targets.
  settingsStore_ = std::make_unique<TUltraRegIniFile>();
  settingsStore_->SetPath(UserDataPath + SettingsIniName);
  reShowTarget_ = std::make_unique<Platform::MessageTarget>([this](Platform::Message &message) {
    if (message.Msg == ProgramReShowWindowMsg)
      ReShowWindow();
  });
  const quint32 deleteItemMsg =
      Platform::RegisterWindowMessage(QStringLiteral("ZydDownloader_DeleteDownloadingItem"));
  downloaderTarget_ = std::make_unique<Platform::MessageTarget>(
      [this, deleteItemMsg](Platform::Message &message) {
        if (message.Msg == deleteItemMsg)
          services_.Downloads().RemoveFinishedJob(quint64(message.WParam));
      });
  musicCenterMsg_ =
      Platform::RegisterWindowMessage(QStringLiteral("ZydPlayer_PlayMusicCenterPlaylist"));
  musicCenterTarget_ = std::make_unique<Platform::MessageTarget>([this](Platform::Message &message) {
    if (message.Msg == musicCenterMsg_)
      MusicCenterPlaylistMessage();
  });
  webLinks_ = std::make_unique<TVynMediaFunctionEx>();
  webLinks_->OnOpenUrl = [this](IVynMediaFunctionEx *, const QString &url, const QString &) {
    OpenWebPage(url);
  };
  linksManager_ = std::make_unique<TVynWebLinksManager>();
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->ReShowTarget = reShowTarget_->Id();

  // 3.-4. The frame; the hidden page-getter panel is the getters' owner.
  searchKeys_ = new TVynKeywordListModel(this);
  BuildFrame();
  BuildMenus();
  if (IVynWebWindows *web = VynWebWindows())
    web->InstallPageGetters(pnlWebGetter);

  // 5. The tray icon.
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
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->SetTrayIcon(tray_);
  lang_->OnChangeLanguage = [this](TUltraTextStore *) {
    ApplyTexts();
    ApplyCatalogLayout();
  };
  lang_->SetRoot(this);
  ApplyTexts();

  // 7. The stored bounds.
  formState_ = std::make_unique<TUltraFormState>(this);
  formState_->SetSection(kFormStateSection);
  formState_->SetRegIniFile(settingsStore_.get());
  RestoreBounds();

  // 10.-11. "-s" starts hidden; the centre windows.
  TUltraCommandLine commandLine;
  commandLine.Parse(arguments);
  startedHidden_ = commandLine.FindSwitch(QStringLiteral("s")) != nullptr;
  CreateCentreWindows();
  qApp->installEventFilter(this);
  // A modal dialog lies over the search window and the mini player, which stay on top.
  new TUltraModalFront(this);
}

TfmZydPlayer::~TfmZydPlayer() {
  qApp->removeEventFilter(this);
  if (fmGlobalResource) {
    fmGlobalResource->OnGetPlayCenter = nullptr;
    if (fmGlobalResource->Notifier()->TrayIcon() == tray_)
      fmGlobalResource->Notifier()->SetTrayIcon(nullptr);
  }
  if (fmUltraGlobalRes && fmUltraGlobalRes->ReShowTarget == reShowTarget_->Id())
    fmUltraGlobalRes->ReShowTarget = 0;
  if (VynShellMainWindowService() == &hosts_->mainWindow)
    SetVynShellMainWindow(nullptr);
  if (VynShellMainCommandsService() == &hosts_->mainCommands)
    SetVynShellMainCommands(nullptr);
  // The centre windows go while the window they were handed to still stands.
  centres_.Destroy();
}

void TfmZydPlayer::BuildFrame() {
  setMinimumSize(kMinWidth, kMinHeight);
  spMainTitleButtons0 = new QToolButton(this);
  spMainTitleButtons0->setObjectName(QStringLiteral("spMainTitleButtons0"));
  spMainTitleButtons0->setGeometry(8, 8, 28, 24);
  cbSearchSong = new QComboBox(this);
  cbSearchSong->setObjectName(QStringLiteral("cbSearchSong"));
  cbSearchSong->setEditable(true);
  cbSearchSong->setModel(searchKeys_);
  cbSearchSong->setGeometry(44, 8, 260, 24);
  cbSearchSong->setInsertPolicy(QComboBox::NoInsert);
  cbSearchSong->installEventFilter(this);
  // A search starts on Enter, the Search button or a keyword picked from the list; a focus
  // move (the ▾ menu opening) leaves the box alone.
  UltraComboBox::PickOnlyFromList(cbSearchSong);
  connect(cbSearchSong, &QComboBox::activated, this, [this] { cbSearchSongSelect(); });
  const std::tuple<QRadioButton **, const char *, int> kinds[] = {
      {&rbSearchSongMP3, "rbSearchSongMP3", 0},
      {&rbSearchSongAccompaniment, "rbSearchSongAccompaniment", 2},
      {&rbSearchSongMV, "rbSearchSongMV", 1}};
  for (const auto &[button, name, tag] : kinds) {
    *button = new QRadioButton(this);
    (*button)->setObjectName(QLatin1String(name));
    (*button)->setProperty("Tag", tag);
    // The kind of the next search; the search centre is made.
    connect(*button, &QRadioButton::clicked, this, [this, tag = tag] {
      searchSongType_ = tag == 0 || tag == 1 || tag == 2 ? tag : 0;
      centres_.SearchCenter->MediaClass = TVynMediaClassifiedType(SearchTypeCode(searchSongType_));
    });
  }
  rbSearchSongMP3->setChecked(true);
  rbSearchSongMV->hide();
  BuildSearchCommands();
  strip_ = new TVynPlayStrip(services_, *lang_, this);
  strip_->move(0, kModuleTop - TVynPlayStrip::kHeight);

  catalog_ = new TZydCatalog(*lang_, centres_, this);
  connect(catalog_, &TZydCatalog::EntrySelected, this, &TfmZydPlayer::SelectCatalogEntry);
  connect(catalog_, &TZydCatalog::ViewWanted, this, [this](int view) { SwitchView(view, false); });

  fpModule = new QStackedWidget(this);
  fpModule->setObjectName(QStringLiteral("fpModule"));
  fpModule->setAutoFillBackground(true);
  fpModule->setFrameShape(QFrame::StyledPanel);

  gvMySongs = new QLabel(this);
  gvMySongs->setObjectName(QStringLiteral("gvMySongs"));
  gvMySongs->setPixmap(QPixmap(ImagesPath + QStringLiteral("Glyphs/TfmZydPlayer_gvMySongs.png")));
  pnlWebGetter = new QWidget(this);
  pnlWebGetter->setObjectName(QStringLiteral("pnlWebGetter"));
  pnlWebGetter->setGeometry(0, 0, 10, 10);
  pnlWebGetter->lower();
  pnlWebGetter->hide();

  tmStartup = new QTimer(this);
  tmStartup->setInterval(100);
  connect(tmStartup, &QTimer::timeout, this, &TfmZydPlayer::tmStartupTimer);
}

void TfmZydPlayer::BuildSearchCommands() {
  const auto command = [this](const char *name, void (TfmZydPlayer::*handler)()) {
    auto *action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
  };
  actSearchSong = command("actSearchSong", &TfmZydPlayer::actSearchSongExecute);
  actSearchTruly = command("actSearchTruly", &TfmZydPlayer::actSearchTrulyExecute);
  actSearchLyric = command("actSearchLyric", &TfmZydPlayer::actSearchLyricExecute);
  actSearchRing = command("actSearchRing", &TfmZydPlayer::actSearchRingExecute);
  actPlayNow = command("actPlayNow", &TfmZydPlayer::actPlayNowExecute);
  actDownloadNow = command("actDownloadNow", &TfmZydPlayer::actDownloadNowExecute);
  actGlobalDownload = command("actGlobalDownload", &TfmZydPlayer::actGlobalDownloadExecute);
  auto *modes = new QActionGroup(this);
  for (auto [field, name, mode] : {std::tuple{&actSwitchToAloneSearch, "actSwitchToAloneSearch", 0},
                                   std::tuple{&actSwitchToBatchSearch, "actSwitchToBatchSearch", 1}}) {
    QAction *action = *field = new QAction(this);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    modes->addAction(action);
    connect(action, &QAction::triggered, this, [this, mode = mode] { SetSearchMode(mode); });
  }
  actSwitchToAloneSearch->setChecked(true);

  btnSearch = new QToolButton(this);
  btnSearch->setObjectName(QStringLiteral("btnSearch"));
  btnSearch->setGeometry(308, 8, 64, 24);
  btnSearch->setDefaultAction(actSearchSong);
  btnSearchMore = new QToolButton(this);
  btnSearchMore->setObjectName(QStringLiteral("btnSearchMore"));
  btnSearchMore->setGeometry(374, 8, 20, 24);
  btnSearchMore->setText(QStringLiteral("▾"));
  pmSearchMore = new QMenu(this);
  pmSearchMore->setObjectName(QStringLiteral("pmSearchMore"));
  pmSearchMore->addActions({actPlayNow, actDownloadNow});
  pmSearchMore->addSeparator();
  pmSearchMore->addActions({actSearchTruly, actSearchLyric, actSearchRing});
  pmSearchMore->addSeparator();
  pmSearchMore->addAction(actGlobalDownload);
  pmSearchMore->addSeparator();
  pmSearchMore->addActions({actSwitchToAloneSearch, actSwitchToBatchSearch});
  connect(btnSearchMore, &QToolButton::clicked, this, [this] {
    pmSearchMore->popup(btnSearchMore->mapToGlobal(QPoint(0, btnSearchMore->height())));
  });

  // Only the item for every format has a command.
  pmSearchMusicMimeType = new QMenu(this);
  pmSearchMusicMimeType->setObjectName(QStringLiteral("pmSearchMusicMimeType"));
  miSearchMusicMimeAll = pmSearchMusicMimeType->addAction(QString());
  miSearchMusicMimeMP3 = pmSearchMusicMimeType->addAction(QString());
  miSearchMusicMimeWMA = pmSearchMusicMimeType->addAction(QString());
  miSearchMusicMimeMP3->setEnabled(false);
  miSearchMusicMimeWMA->setEnabled(false);
  connect(miSearchMusicMimeAll, &QAction::triggered, this, [this] { SearchMusicMimeTypeClick(0); });
  rbSearchSongMP3->installEventFilter(this);
}

void TfmZydPlayer::ApplySearchTexts() {
  const std::pair<QAction *, const char *> texts[] = {
      {actSearchSong, "Button_Search"},          {actSearchTruly, "Menu_SearchTruly"},
      {actSearchLyric, "Menu_SearchLyric"},      {actSearchRing, "Menu_SearchRing"},
      {actPlayNow, "Menu_PlayNow"},              {actDownloadNow, "Menu_DownloadNow"},
      {actGlobalDownload, "Menu_GlobalDownload"}, {actSwitchToAloneSearch, "Menu_AloneSearch"},
      {actSwitchToBatchSearch, "Menu_BatchSearch"}, {miSearchMusicMimeAll, "Menu_SearchMimeAll"},
      {miSearchMusicMimeMP3, "Menu_SearchMimeMP3"}, {miSearchMusicMimeWMA, "Menu_SearchMimeWMA"}};
  for (const auto &[action, key] : texts)
    action->setText(Text(QLatin1String(key)));
  btnSearchMore->setToolTip(Text(QStringLiteral("Hint_SearchMore")));
}

void TfmZydPlayer::BuildMenus() {
  mmMain = new QMenu(this);
  pmCatalogList = new QMenu(this);
  pmTrayIcon = new QMenu(this);
  group14 = new QActionGroup(this);
  group16 = new QActionGroup(this);
  group14->setProperty("GroupIndex", 14);
  group16->setProperty("GroupIndex", 16);
  for (int view : {0, 1, 2, 4, 5, 6, 7}) {
    miSwitchTo[view] = mmMain->addAction(QString());
    miQuickSwitchTo[view] = pmCatalogList->addAction(QString());
    miSwitchTo[view]->setCheckable(true);
    miQuickSwitchTo[view]->setCheckable(true);
    // The video window shows on its own, so its items stand outside the radio groups.
    if (view != 6) {
      group14->addAction(miSwitchTo[view]);
      group16->addAction(miQuickSwitchTo[view]);
    }
    const bool search = view == 4;
    for (QAction *item : {miSwitchTo[view], miQuickSwitchTo[view]})
      connect(item, &QAction::triggered, this, [this, view, search] {
        if (search)
          ShowSearchResults();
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
  connect(actRecorder, &QAction::triggered, this, [this] { SendToRecorder(nullptr); });
  actAddLocalSongsToNowPlayings = mmMain->addAction(QString());
  connect(actAddLocalSongsToNowPlayings, &QAction::triggered, this,
          &TfmZydPlayer::actAddLocalSongsToNowPlayingsExecute);
  miCacheUserMode = mmMain->addMenu(QString());
  auto *cacheModes = new QActionGroup(this);
  cacheModes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (int tag = 0; tag < int(std::size(miCacheUserModes)); ++tag) {
    miCacheUserModes[tag] = miCacheUserMode->addAction(QString());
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
  BuildHelpLinks();
  actQuit = mmMain->addAction(QString());
  actShowMainWindow = pmTrayIcon->addAction(QString());
  actShowMainWindow->setCheckable(true);
  pmTrayIcon->addSeparator();
  pmTrayIcon->addAction(actQuit);
  connect(actQuit, &QAction::triggered, this, &TfmZydPlayer::actQuitExecute);
  connect(actShowMainWindow, &QAction::triggered, this, [this] {
    // A click has already flipped the check; the command reads the state before it.
    actShowMainWindow->setChecked(!actShowMainWindow->isChecked());
    actShowMainWindowExecute();
  });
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
  connect(catalog_->btnShowCatalogMenu, &QToolButton::clicked, this, [this] {
    QToolButton *button = catalog_->btnShowCatalogMenu;
    pmCatalogList->popup(button->mapToGlobal(QPoint(0, button->height())));
  });
}

QString TfmZydPlayer::Text(const QString &key) const {
  return lang_->GetText(key);
}

void TfmZydPlayer::ApplyTexts() {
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
  rbSearchSongMV->setText(Text(QStringLiteral("Search_MusicVideo")));
  rbSearchSongMP3->setText(Text(QStringLiteral("Search_Songs")));
  rbSearchSongAccompaniment->setText(Text(QStringLiteral("Search_Accompaniments")));
  // The kind buttons stand side by side, each as wide as its text needs.
  int kindX = btnSearchMore->geometry().right() + 9;
  for (QRadioButton *kind : {rbSearchSongMP3, rbSearchSongAccompaniment, rbSearchSongMV}) {
    kind->setGeometry(kindX, 8, kind->sizeHint().width(), 24);
    kindX += kind->width() + 4;
  }
  spMainTitleButtons0->setText(QStringLiteral("☰"));
  ApplyHelpTexts();
  ApplySearchTexts();
  UpdateShowMainWindowCaption();
  baseTitle_ = Text(QStringLiteral("MainCaption"));
  UpdateTitle();
}

// ---- Views -------------------------------------------------------------------------------

int TfmZydPlayer::CatalogIndexToView(int index) {
  static constexpr int kViews[] = {0, 1, 4, 5, 6, 2, 3};
  return index >= 0 && index < int(std::size(kViews)) ? kViews[index] : 0;
}

void TfmZydPlayer::SelectCatalogEntry(int index) {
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

int TfmZydPlayer::StartCatalogEntry() const {
  if (!BrowserHome().isEmpty())
    return 1;
  TVynMediaManager *library = TVynMediaManager::Global();
  return library && library->GetSongs()->GetSongCount() > 0 ? TZydCatalog::kLibraryRoot : 0;
}

void TfmZydPlayer::ShowStartView() {
  const int entry = StartCatalogEntry();
  SelectCatalogEntry(entry);
  SwitchView(currentView_, true);
  if (entry == 1)
    StartBrowserHome();
}

bool TfmZydPlayer::RecorderExists() {
  return QFile::exists(TVynTransmitAdapter::GetCompanionFileName());
}

bool TfmZydPlayer::SendToRecorder(TVynSongItem *song) {
  centres_.PlayCenter->actStopExecute();
  TVynTransmitAdapter *adapter = fmGlobalResource ? fmGlobalResource->TransmitAdapter() : nullptr;
  if (!adapter)
    return false;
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
  TVynTransmitAdapter::PutShortString(block.subspan<0, 256>(), folder);
  TVynTransmitAdapter::PutShortString(block.subspan<256, 256>(), folder);
  TVynTransmitAdapter::PutShortString(block.subspan<512, 256>(), folder);
  adapter->SendPathsBlock();
}

void TfmZydPlayer::CheckView(int view) {
  miSwitchTo[view]->setChecked(true);
  miQuickSwitchTo[view]->setChecked(true);
  if (view != 6) {
    miSwitchTo[6]->setChecked(false);
    miQuickSwitchTo[6]->setChecked(false);
  }
}

void TfmZydPlayer::ShowSearchResults() {
  const QString searched = centres_.SearchCenter ? centres_.SearchCenter->Keyword : QString();
  centres_.DownloadSelector->ShowForKeyword(searched.isEmpty() ? cbSearchSong->currentText()
                                                               : searched);
}

void TfmZydPlayer::SwitchView(int view, bool force) {
  QWidget *form = nullptr;
  switch (view) {
  case 4:
    CheckView(4);
    ShowSearchResults();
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
    form = centres_.DownloadCenter->Page();
    break;
  case 7:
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
  if (fpModule->indexOf(form) < 0)
    fpModule->addWidget(form);
  fpModule->setCurrentWidget(form);
  // After a hidden start the page stays hidden until the window is first restored.
  form->setVisible(!startedHidden_);
}

// ---- Creation ----------------------------------------------------------------------------

// Each centre window is made once, here, in this order: a window made later may be handed
// one made before it. The sync window and the options dialog wait until first opened.
void TfmZydPlayer::CreateCentreWindows() {
  MakeDispatchWindow();
  MakeLibraryLoader();
  MakeWebBrowser();
  if (startedHidden_ && centres_.WebBrowser)
    centres_.WebBrowser->setVisible(false);
  StartDownloads();
  MakeDownloadCenter();
  MakeDownloadSelector();
  MakeSearchCenter();
  MakePlayCenter();
  MakeMiniPlayer();
  MakeVideoCenter();
  UpdateTitle();
  catalog_->Prepare();
  cbSearchSong->setCompleter(nullptr);
  FinishCreate();
}

void TfmZydPlayer::MakeDispatchWindow() {
  centres_.DispatchWindow = new TfmDispatchWindow;
  // The P2P client's messages reach the services' search (whose results the search
  // window shows), the download centre and the library while they exist.
  centres_.DispatchWindow->Search = &services_.Search();
  const QPointer<TfmZydPlayer> self(this);
  centres_.DispatchWindow->DownloadCenter = [self]() -> TfmDownloadCenter * {
    return self ? self->centres_.DownloadCenter.data() : nullptr;
  };
  centres_.DispatchWindow->SongsManager = [self]() -> TVynSongsManager * {
    TfmLocalManLoader *library = self ? self->centres_.LocalManLoader.data() : nullptr;
    return library ? library->SongsManager() : nullptr;
  };
}

// The loader makes the library window (LibraryWindow) and loads the library on this
// thread; the library's events reach this window only while it exists.
void TfmZydPlayer::MakeLibraryLoader() {
  centres_.LocalManLoader = new TfmLocalManLoader;
  centres_.LocalManLoader->LoadLibrary();
  TVynSongsManager *songs = centres_.LocalManLoader->SongsManager();
  // Playing the library's selection reaches the now-playing window through the library
  // shell (PlayNowPlayingIndex); one song joins the queue through the queue's editing.
  songs->OnAddSongItemToNowPlayings = [](TVynSongsManager *, TVynSongItem *song) {
    return VynShellQueueEditing().AddLibrarySong(song);
  };
  const QPointer<TfmZydPlayer> self(this);
  if (TfmLocalManager *window = LibraryWindow()) {
    window->OnBrowserRefreshed = [self](TfmLocalManager *) {
      if (self)
        self->catalog_->RefreshPlaylistNodes();
    };
    window->OnCatalogKindShown = [self](TfmLocalManager *) {
      if (self)
        self->catalog_->HighlightShownView(self->fpModule->currentWidget(), true);
    };
    if (fmGlobalResource)
      fmGlobalResource->SetSongSourceControl(TVynSongSource::LibraryBrowser,
                                             window->paintMediaBrowser);
  }
  connect(songs, &TVynSongsManager::PlaylistChanged, this,
          [this] { catalog_->ReinitPlaylistNodes(); });
  // The library's counts follow every change of its songs and of their space.
  connect(songs, &TVynSongsManager::LibrarysChanged, this,
          [this] { catalog_->ShowLibraryCounts(); });
  connect(songs, &TVynSongsManager::UpdateSongsSpace, this,
          [this] { catalog_->ShowLibraryCounts(); });
}

// Without the web windows there is no browser: its view shows nothing.
void TfmZydPlayer::MakeWebBrowser() {
  IVynWebWindows *web = VynWebWindows();
  if (!web)
    return;
  centres_.WebBrowser = web->MakeWebBrowser(browserSetup_.Profile);
  const QPointer<TfmZydPlayer> self(this);
  centres_.WebBrowser->SetLyricRequest([self](const QString &title, const QString &artist) {
    if (self)
      self->SearchLyricForSong(title, artist);
  });
  centres_.WebBrowser->OnKeywordAction = [self](const QString &keyword, int action) {
    if (self)
      self->DoKeywordAction(keyword, action, false);
  };
  centres_.WebBrowser->OnPlaylist = [self](const QStringList &titles, const QStringList &artists) {
    if (self)
      self->PlayMusicCentrePlaylist(titles, artists);
  };
  centres_.WebBrowser->OnCacheUserModeChange = [self](int mode) {
    if (self)
      self->CacheUserModeChanged(mode);
  };
  centres_.WebBrowser->SetHomeUrl(BrowserHome());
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

QString TfmZydPlayer::BrowserHome() const {
  return browserSetup_.HomeUrl ? *browserSetup_.HomeUrl : linksManager_->HomePage();
}

void TfmZydPlayer::OpenWebPage(const QString &url) {
  if (centres_.WebBrowser)
    centres_.WebBrowser->VisitNewPage(url);
}

void TfmZydPlayer::SearchLyricForSong(const QString &title, const QString &artist) {
  webLinks_->Title = title;
  webLinks_->Artist = artist;
  webLinks_->Album.clear();
  webLinks_->SearchLyric();
}

void TfmZydPlayer::DoKeywordAction(const QString &keyword, int action, bool quiet) {
  const QString cleaned = Cleaned(keyword);
  if (cleaned.isEmpty())
    return;
  cbSearchSong->setEditText(cleaned);
  if (action == 0) {
    cbSearchSong->setEditText(cleaned);
    actSearchSongExecute();
  } else if (action == 1 && !CheckExistingSong(cleaned, quiet) && EnginesReady()) {
    centres_.PlayCenter->AddKeywordItem(cleaned, !services_.Queue().Playing() && !quiet, quiet);
  }
}

void TfmZydPlayer::PlayMusicCentrePlaylist(const QStringList &titles, const QStringList &artists) {
  musicTitles_ = titles;
  musicArtists_ = artists;
  Platform::PostMessage(musicCenterTarget_->Id(), musicCenterMsg_);
}

// A page asked to play a list of songs: nothing is queued unless the user agrees.
void TfmZydPlayer::MusicCenterPlaylistMessage() {
  const QStringList titles = std::exchange(musicTitles_, {});
  const QStringList artists = std::exchange(musicArtists_, {});
  if (titles.isEmpty())
    return;
  QString songs;
  const qsizetype named = qMin(titles.size(), kNamedPageSongs);
  for (qsizetype i = 0; i < named; ++i)
    songs += TUltraText::FillText(Text(QStringLiteral("Prompt_PlayMusicCenterPlaylistItem")),
                      {CutShort(titles[i]), CutShort(artists.value(i))});
  if (titles.size() > named)
    songs += TUltraText::FillText(Text(QStringLiteral("Prompt_PlayMusicCenterPlaylistMore")),
                                  {QString::number(titles.size() - named)});
  if (TDialogService::Instance().MessageDlg(
          TUltraText::FillText(Text(QStringLiteral("Prompt_AskPlayMusicCenterPlaylist")), {songs}),
          TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  TUltraBusyCursor busy;
  int start = -1;
  Guard([&] {
    TVynSimplePlaylistManager *queue = &services_.Queue();
    const TVynMediaSettings *settings = MediaSettings();
    for (qsizetype i = titles.size() - 1; i >= 0; --i) {
      const QString keyword = (titles[i] + QLatin1Char(' ') + artists.value(i)).trimmed();
      if (keyword.isEmpty())
        continue;
      int index = -1;
      bool queued = false;
      if (settings && settings->SearchSet->ExistSongsChecked) {
        const QString cleaned = Cleaned(keyword);
        const TZydDownloads &downloads = services_.Downloads();
        if (const int hit = queue->IndexOfKeyword(cleaned); hit >= 0) {
          queued = true;
          const TVynSimplePlaylistItem *entry = queue->Items()->GetItem(hit);
          if (TVynSongItem *song = entry ? entry->LibrarySong() : nullptr)
            index = VynShellQueueEditing().AddLibrarySong(song);
        } else if (const int done = downloads.IndexOfCompletedKeyword(cleaned); done >= 0) {
          queued = true;
          const TVynLocalDownItemObject *item =
              downloads.DownloadCatalog()->CompleteNode->GetItem(done);
          if (item)
            index = centres_.PlayCenter->AddDownloadedItem(item->DownloadItem());
        }
      }
      if (!queued)
        index = centres_.PlayCenter->AddKeywordItem(keyword, false, true);
      if (start < 0 && index >= 0)
        start = index;
    }
  });
  services_.SaveQueue();
  TrayNotice(TUltraText::FillText(Text(QStringLiteral("Prompt_PlayMusicCenterPlaylist")), {songs}));
  if (start >= 0)
    centres_.PlayCenter->PlayIndex(start);
}

void TfmZydPlayer::StartDownloads() {
  // The services' downloads: the job list and the target-folder history (the lists live in
  // the per-user folder); the finished songs go to the library through the main window.
  TZydDownloads &downloads = services_.Downloads();
  downloads.Library = &hosts_->downloadHost;
  TellFileSetAside(QStringLiteral("PromptDownloadListFileDamaged"), downloads.StartUp());
  const TVynMediaSettings *settings = MediaSettings();
  downloads.TargetFolderHistory()->LoadHistory(
      OptionsIniName, settings ? settings->DownloadSet->DownloadTargetFolder : QString());
  // The folder boxes list the history again.
  const QPointer<TfmZydPlayer> self(this);
  downloads.TargetFolderHistory()->OnChange = [self](TVynTargetFolderHistoryItem *history) {
    if (!self)
      return;
    if (self->centres_.DownloadSelector)
      FillTargetFolderCombo(*history, self->centres_.DownloadSelector->cbTargetFolder);
    if (self->centres_.Options)
      self->centres_.Options->RefreshFolderBox();
  };
  downloads.ApplySettings();
  connect(&downloads, &TZydDownloads::DownloadSpeedChanged, this,
          &TfmZydPlayer::UpdateTotalDownloadSpeed);
}

void TfmZydPlayer::TellFileSetAside(const QString &key, const QString &setAside) {
  if (setAside.isEmpty())
    return;
  QString text = Text(key);
  text.replace(QLatin1String("%s"), setAside);
  TDialogService::Instance().MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

void TfmZydPlayer::MakeDownloadCenter() {
  centres_.DownloadCenter = new TfmDownloadCenter(services_);
  centres_.DownloadCenter->PlayQueue = &hosts_->downloadPlayQueue;
  centres_.DownloadCenter->Host = &hosts_->downloadHost;
  // The page with its two lists.
  centres_.DownloadCenter->Page();
  centres_.DownloadCenter->RefreshJobs();
  centres_.DownloadCenter->ShowNode();
}

void TfmZydPlayer::MakeDownloadSelector() {
  centres_.DownloadSelector = new TfmDownloadSelector;
  const QPointer<TfmZydPlayer> self(this);
  centres_.DownloadSelector->OnSearch = [self](const QString &keyword) {
    if (self)
      self->DoKeywordAction(keyword, 0, false);
  };
  centres_.DownloadSelector->OnSearchType = [self](int tag) {
    if (self)
      self->SetSearchSongType(tag);
  };
  centres_.DownloadSelector->OnStopSearch = [self] {
    if (self && self->centres_.SearchCenter)
      self->centres_.SearchCenter->actStopSearchExecute();
  };
  centres_.DownloadSelector->StartUp(services_.Downloads().TargetFolderHistory());
}

void TfmZydPlayer::MakeSearchCenter() {
  TfmSearchCenter *centre = new TfmSearchCenter(services_);
  centres_.SearchCenter = centre;
  centre->Host = &hosts_->searchCenter;
  centre->Status = centres_.DownloadCenter;
  centre->TargetFolders = services_.Downloads().TargetFolderHistory();
  const QPointer<TfmSearchCenter> formats(centre);
  centre->ChooserFactory = [formats] {
    auto chooser = std::make_unique<TfmSelectMultiDownload>();
    chooser->Prepare();
    chooser->FormatIcon = [formats](const TVynOnlineSongLinkDataItem &record) {
      const int image = formats ? formats->GetFormatImageIndex(record) : -1;
      return image >= 0 ? QIcon(formats->Images().value(image)) : QIcon();
    };
    return std::unique_ptr<IVynBatchDownloadChooser>(std::move(chooser));
  };
  centre->ResultTree = centres_.DownloadSelector->treeSearchResult;
  centre->TargetFolderBox = centres_.DownloadSelector->cbTargetFolder;
  centre->Initialize();
  centres_.DownloadSelector->BindSearchCenter(centre);
  const QPointer<TfmZydPlayer> self(this);
  centre->OnKeywordChanged = [self](TfmSearchCenter *) {
    if (self)
      self->SetSearchSong();
  };
  centre->SearchModules()->AutoDownload()->LoadSettings();
  centre->ApplySettings();
  centre->SearchModules()->Histories()->OnChanged = [self](TVynSearchHistoriesManager *) {
    if (self)
      self->RefillSearchBoxes();
  };
}

// The now-playing window over the library, then the queue's file; the strip attaches to it.
void TfmZydPlayer::MakePlayCenter() {
  hosts_->playCenter.Library = centres_.LocalManLoader;
  centres_.PlayCenter = new TfmPlayCenter(services_, centres_.LocalManLoader, &hosts_->playCenter);
  centres_.PlayCenter->ResetPlayState();
  const QPointer<TfmZydPlayer> self(this);
  services_.Queue().OnSendSongToDownloadFolder = [self](TVynSimplePlaylistManager *,
                                                        TVynDownloadedSongData &song) {
    return self ? self->SendSongToDownloadFolder(song) : QString();
  };
  centres_.PlayCenter->ApplySettings();
  TellFileSetAside(QStringLiteral("PromptPlaylistFileDamaged"), services_.LoadQueue());
  if (const TVynMediaSettings *settings = MediaSettings(); settings && centres_.SearchCenter->ActiveManager()) {
    QString engines = settings->SearchSet->UsedEngines;
    centres_.SearchCenter->SelectEngines(engines);
  }
  strip_->Attach(*centres_.PlayCenter);
  // The library's and the sync window's way to the queue's window.
  if (fmGlobalResource)
    fmGlobalResource->OnGetPlayCenter = [this]() -> IVynPlayCenterWindow & { return *centres_.PlayCenter; };
}

void TfmZydPlayer::MakeMiniPlayer() {
  centres_.MiniPlayCenter = new TfmMiniPlayCenter(centres_.PlayCenter, hosts_->miniPlayer);
  centres_.MiniPlayCenter->Init(settingsStore_.get());
}

void TfmZydPlayer::MakeVideoCenter() {
  centres_.VideoCenter = new TfmVideoCenter(centres_.PlayCenter);
  centres_.VideoCenter->Start();
}

TfmLocalManager *TfmZydPlayer::LibraryWindow() const {
  return centres_.LocalManLoader ? centres_.LocalManLoader->Window() : nullptr;
}

TfmSyncCenter &TfmZydPlayer::SyncCentre() {
  if (centres_.SyncCenter)
    return *centres_.SyncCenter;
  centres_.SyncCenter = new TfmSyncCenter;
  centres_.SyncCenter->SetPlayQueue(&services_.Queue());
  centres_.SyncCenter->SetDownloadCatalog(services_.Downloads().DownloadCatalog());
  const QPointer<TfmZydPlayer> self(this);
  centres_.SyncCenter->OnPlayQueueIndex = [self](int index) {
    if (self && self->centres_.PlayCenter)
      self->centres_.PlayCenter->PlayIndex(index);
  };
  centres_.SyncCenter->OnPlayCompleted = [this](int index) {
    return services_.Downloads().PlayCompleted(index);
  };
  centres_.SyncCenter->ShowReadyPrompt();
  centres_.SyncCenter->ApplySettings();
  return *centres_.SyncCenter;
}

TfmOptions &TfmZydPlayer::OptionsDialog() {
  if (centres_.Options)
    return *centres_.Options;
  centres_.Options = new TfmOptions;
  centres_.Options->FolderHistory = services_.Downloads().TargetFolderHistory();
  centres_.Options->SongsManager = centres_.LocalManLoader->SongsManager();
  centres_.Options->Host = &hosts_->options;
  centres_.Options->Init();
  return *centres_.Options;
}

void TfmZydPlayer::FinishCreate() {
  ApplyBrowserSettings();
  RefreshCacheMenu();
  ApplyCatalogLayout();
  cbSearchSong->clearEditText();
  SetSearchMode(searchMode_);
  if (IVynWebWindows *web = VynWebWindows())
    web->StartUpgradeCenter(this, [this] { SearchEnginesUpgraded(); });
  // A volume not to be remembered starts at the default.
  if (fmGlobalResource && !fmGlobalResource->LocalSettings().PlaySet->LastVolumeSaved)
    fmGlobalResource->LocalSettings().PlaySet->PlayVolume = TVynPlayKernelSetting::kDefaultPlayVolume;
  strip_->ApplyVolume();
  catalog_->ShowLibraryCounts();
  SelectCatalogEntry(StartCatalogEntry());
  RefreshCacheMenu();
  // The catalogue always shows after a start.
  if (auto *settings = MediaSettings())
    settings->GeneralSet->CatalogShowed = true;
  ApplyCatalogLayout();
  if (startedHidden_) {
    UpdateShowMainWindowCaption();
    centres_.MiniPlayCenter->ShowIfWanted();
  } else {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  LoadSearchHistory();
  ShowStartView();
  webLinks_->ReadLyricUrlSetting();
  tray_->SetEnabled(false);
  tray_->SetEnabled(true);
  tray_->Loaded();
  rbSearchSongMV->setVisible(VynP2PClient != nullptr);
  actRecorder->setVisible(RecorderExists());
  if (fmGlobalResource && fmGlobalResource->TransmitAdapter())
    fmGlobalResource->TransmitAdapter()->OnConnected = &TfmZydPlayer::SendRecorderPaths;
  strip_->ReadyNowPlaying();
  // The box shows the newest keyword of the history (never a preset) when it is empty.
  const int history = centres_.SearchCenter->SearchModules()->Histories()->HistoryCount();
  if (cbSearchSong->currentText().isEmpty() && (history < 0 ? searchKeys_->Count() : history) > 0)
    cbSearchSong->setEditText(searchKeys_->Item(0));
  startupTick_ = UltraTickCount();
  startupPending_ = true;
  tmStartup->start();
}

void TfmZydPlayer::tmStartupTimer() {
  if (!startupPending_ || UltraTickCount() - startupTick_ < kStartupDelay)
    return;
  startupPending_ = false;
  tmStartup->stop();
  QFile::remove(UserDataPath + QStringLiteral("FirstRun.txt"));
  if (fmGlobalResource && fmGlobalResource->LocalSettings().PlaySet->StartupPlayed && centres_.PlayCenter)
    centres_.PlayCenter->PlayIndex(centres_.PlayCenter->PlayingIndex());
  if (VynP2PClient) {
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
  if (settings && settings->GeneralSet->ShowTipsOfDay && !startedHidden_)
    QTimer::singleShot(0, this, &TfmZydPlayer::actShowTipsOfDayExecute);
}

// ---- Layout and bounds -------------------------------------------------------------------

void TfmZydPlayer::ApplyCatalogLayout() {
  const TVynMediaSettings *settings = MediaSettings();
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
  resizeEvent(nullptr);
}

void TfmZydPlayer::resizeEvent(QResizeEvent *) {
  fpModule->resize(width() - fpModule->x() - kRightMargin,
                   height() - fpModule->y() - kBottomMargin);
  catalog_->resize(catalog_->width(), height() - catalog_->y() - kBottomMargin);
  catalog_->LayOut();
  gvMySongs->move(kCatalogLeft, height() - kBottomMargin + 8);
}

void TfmZydPlayer::RestoreBounds() {
  if (boundsRestored_)
    return;
  boundsRestored_ = true;
  if (settingsStore_->SectionExists(kFormStateSection)) {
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
  resize(kFirstWidth, kFirstHeight);
  const QRect screenRect = (screen() ? screen() : QGuiApplication::primaryScreen())->geometry();
  move(screenRect.x() + int(std::floor((screenRect.width() - kFirstWidth) / 2.0)),
       screenRect.y() + int(std::floor((screenRect.height() - kFirstHeight) / 2.0)));
}

void TfmZydPlayer::SaveFormState() {
  if (!(windowState() & Qt::WindowMinimized))
    formState_->WindowState = (windowState() & Qt::WindowMaximized) ? wsMaximized : wsNormal;
  formState_->SaveBounds(this);
}

// ---- Title and speed ---------------------------------------------------------------------

void TfmZydPlayer::UpdateTitle() {
  if (fmUltraGlobalRes && fmUltraGlobalRes->Terminating())
    return;
  ApplicationTitle = baseTitle_;
  QString text = baseTitle_;
  // The speed's phase shows the song when there is no speed to show: the title changes
  // only when this runs, and would otherwise keep the bare caption while a song plays.
  if (titlePhase_ == 1 && centres_.DownloadCenter && !totalSpeedText_.isEmpty()) {
    text = QStringLiteral("%1 %2 - [ %3 ]")
               .arg(totalSpeedText_, centres_.DownloadCenter->Text(QStringLiteral("mldsDownloading")),
                    baseTitle_);
  } else if (centres_.PlayCenter && centres_.PlayCenter->PlayingIndex() >= 0) {
    text = QStringLiteral(" %1 - %2 - [ %3 ]")
               .arg(centres_.PlayCenter->PlayingTitle(), centres_.PlayCenter->PlayingArtist(), baseTitle_);
    if (centres_.VideoCenter && centres_.VideoCenter->isVisible())
      centres_.VideoCenter->setWindowTitle(QStringLiteral(" %1 - %2").arg(centres_.PlayCenter->PlayingTitle(),
                                                                    centres_.PlayCenter->PlayingArtist()));
  }
  const qint64 now = UltraTickCount();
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
  float sum = 0;
  const TUltraMultiDownloadItem *jobs = services_.Downloads().DownloadMan()->ItemList();
  for (int i = 0; i < jobs->Count(); ++i)
    if (const TUltraMultiDownloadItem *job = jobs->GetItem(i); job->DownloadState == mldsDownloading)
      sum += job->DownloadSpeed;
  QString label;
  if (sum >= 1048576.0f)
    label = QStringLiteral("%1MB/s").arg(qRound(sum / 1048576.0f));
  else if (sum > 0)
    label = QStringLiteral("%1KB/s").arg(qRound(sum / 1024.0f));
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
  if (!tips_)
    tips_ = new TfmTips(this);
  TVynMediaSettings *settings = MediaSettings();
  bool show = settings ? settings->GeneralSet->ShowTipsOfDay : true;
  static_cast<TfmTips *>(tips_.data())->ShowTips(show);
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
  centres_.SearchCenter->actStopSearchExecute();
  TVynSongsManager *songs = centres_.LocalManLoader->SongsManager();
  {
    TUltraBusyCursor busy;
    OptionsDialog();
    songs->PauseAllThreads();
  }
  // The threads resume however the dialog ends.
  const std::unique_ptr<TVynSongsManager, void (*)(TVynSongsManager *)> resume(
      songs, [](TVynSongsManager *manager) { manager->ResumeAllThreads(); });
  if (centres_.Options->Execute())
    ApplyOptions();
}

void TfmZydPlayer::SearchEnginesUpgraded() {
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
  actShowMainWindow->setText(Text(actShowMainWindow->isChecked() ? QStringLiteral("Title_HideMainWindow")
                                                                 : QStringLiteral("Title_ShowMainWindow")));
}

void TfmZydPlayer::ShowMinimizeNotice() {
  if (fmGlobalResource)
    fmGlobalResource->Notifier()->ShowNotice({Text(QStringLiteral("PromptTitle_MinimizeApp")),
                                              Text(QStringLiteral("PromptMsg_MinimizeApp")),
                                              TUltraNotice::ikInformation, TUltraNotifier::kNoticeSeconds});
}

void TfmZydPlayer::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  actShowMainWindow->setChecked(true);
  UpdateShowMainWindowCaption();
}

void TfmZydPlayer::actShowMainWindowExecute() {
  if (actShowMainWindow->isChecked()) {
    tray_->MinimizeApp();
    hide();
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
  actShowMainWindow->setChecked(false);
  actShowMainWindowExecute();
}

void TfmZydPlayer::TrayMinimized() {
  if (!startedHidden_ && centres_.MiniPlayCenter)
    centres_.MiniPlayCenter->ShowIfWanted();
  formState_->WindowState = (windowState() & Qt::WindowMaximized) ? wsMaximized : wsNormal;
  ShowMinimizeNotice();
  actShowMainWindow->setChecked(false);
  UpdateShowMainWindowCaption();
}

void TfmZydPlayer::TrayRestored() {
  bool forceBrowser = false;
  if (startedHidden_ && browserPending_) {
    if (centres_.WebBrowser)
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

void TfmZydPlayer::closeEvent(QCloseEvent *event) {
  if (fmUltraGlobalRes && fmUltraGlobalRes->Terminating()) {
    event->accept();
    SaveAndShutdown();
    return;
  }
  // The close box only hides the program to the tray; the minimise event shows the notice.
  event->ignore();
  tray_->MinimizeApp();
  hide();
}

void TfmZydPlayer::actQuitExecute() {
  TVynMediaSettings *settings = MediaSettings();
  if (settings && settings->GeneralSet->MsgPrompts->ExitProgram) {
    bool askAgain = true;
    if (TfmAskProblem::Ask(Text(QStringLiteral("PromptQuitToSystem")), askAgain,
                           TfmAskProblem::abYes | TfmAskProblem::abNo) != mrYes)
      return;
    settings->GeneralSet->MsgPrompts->ExitProgram = askAgain;
  }
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->SetTerminating(true);
  close();
}

void TfmZydPlayer::EndSession() {
  if (shutdownDone_)
    return;
  if (fmUltraGlobalRes)
    fmUltraGlobalRes->SetTerminating(true);
  close();
  SaveAndShutdown();
}

// ---- Shutdown ----------------------------------------------------------------------------

void TfmZydPlayer::SaveAndShutdown() {
  if (stateSaved_)
    return;
  stateSaved_ = true;
  Guard([this] { SaveFormState(); });
  Shutdown();
  QCoreApplication::exit(0);
}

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
      if (centres_.SearchCenter->TargetFolderBox && settings)
        centres_.SearchCenter->TargetFolderBox->setEditText(settings->DownloadSet->DownloadTargetFolder);
    });
    Guard([this] {
      TVynSearchHistoriesManager *histories = centres_.SearchCenter->SearchModules()->Histories();
      if (histories->Combo() == searchKeys_)
        histories->Save(searchKeys_);
    });
    Guard([this] { centres_.SearchCenter->actStopSearchExecute(); });
  }
  if (centres_.PlayCenter) {
    Guard([this] { services_.SaveQueue(); });
    if (centres_.MiniPlayCenter)
      Guard([this] { centres_.MiniPlayCenter->SaveState(); });
    Guard([this] { services_.Queue().Stop(); });
  }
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
  return downloaderTarget_->Id();
}

quint64 TfmZydPlayer::MusicCenterTarget() const {
  return musicCenterTarget_->Id();
}

// ---- Wheel, volume, cache mode, search history --------------------------------------------

bool TfmZydPlayer::eventFilter(QObject *watched, QEvent *event) {
  if (watched == cbSearchSong && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Enter picks the search as a chosen history item does.
      cbSearchSongSelect();
      return true;
    }
  }
  // A double click on the songs' kind button opens the format menu where the mouse is.
  if (watched == rbSearchSongMP3 && event->type() == QEvent::MouseButtonDblClick) {
    pmSearchMusicMimeType->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return true;
  }
  if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->window() == this) {
    // Only the widget under the cursor's own turn: the copies Qt hands on to its parents
    // when it ignores the turn are the same turn.
    const auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint globalPos = wheel->globalPosition().toPoint();
    QWidget *under = childAt(mapFromGlobal(globalPos));
    if (watched == (under ? under : this) && FormMouseWheel(globalPos, wheel->angleDelta().y()))
      return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool TfmZydPlayer::FormMouseWheel(const QPoint &globalPos, int wheelDelta) {
  TfmLocalManager *window = LibraryWindow();
  const bool library = catalogIndex_ == TZydCatalog::kLibraryRoot ||
                       catalogIndex_ == TZydCatalog::kPlaylistsRoot;
  if (!library || !window || !fpModule->rect().contains(fpModule->mapFromGlobal(globalPos)))
    return false;
  return window->DoMouseWheel(wheelDelta);
}

void TfmZydPlayer::actAddLocalSongsToNowPlayingsExecute() {
  if (centres_.PlayCenter->AddLocalSongsDialog())
    SwitchView(0, false);
}

void TfmZydPlayer::CacheUserModeMenuItemClick(int tag) {
  if (centres_.WebBrowser)
    centres_.WebBrowser->ChooseCacheUserMode(tag);
  miCacheUserModes[tag]->setChecked(true);
}

void TfmZydPlayer::CacheUserModeChanged(int mode) {
  IVynOptionsDialog *options = &OptionsDialog();
  options->LoadSettings();
  options->ApplyCacheUserModePreset(mode);
  options->SaveDirectPlaySettings();
  ApplyOptions();
  if (auto *settings = MediaSettings())
    settings->SaveSettings();
  if (mode >= 0 && mode < int(std::size(miCacheUserModes)))
    miCacheUserModes[mode]->setChecked(true);
}

void TfmZydPlayer::RefreshCacheMenu() {
  const int mode = centres_.WebBrowser ? centres_.WebBrowser->CacheUserMode() : -1;
  for (int tag = 0; tag < int(std::size(miCacheUserModes)); ++tag)
    miCacheUserModes[tag]->setChecked(tag == mode);
}

void TfmZydPlayer::LoadSearchHistory() {
  TVynSearchHistoriesManager *histories = centres_.SearchCenter->SearchModules()->Histories();
  const QString presets = Text(QStringLiteral("PresetSearchKeyIniFileName"));
  histories->PresetFileName =
      presets.isEmpty() ? QString() : ProgramPath + QString(presets).replace('\\', '/');
  const QString text = cbSearchSong->currentText();
  histories->Load(searchKeys_);
  cbSearchSong->setCurrentIndex(-1);
  cbSearchSong->setEditText(text);
  if (centres_.MiniPlayCenter)
    FillFromSearchHistory(centres_.MiniPlayCenter->cbSearch);
}

void TfmZydPlayer::FillFromSearchHistory(QComboBox *box) const {
  if (!centres_.SearchCenter || !box)
    return;
  const TVynSearchHistoriesManager *histories = centres_.SearchCenter->SearchModules()->Histories();
  const QSignalBlocker quiet(box);
  box->clear();
  for (int i = 0; i < histories->GetCount(); ++i)
    if (const QString keyword = histories->GetKeyword(i); !keyword.isEmpty())
      box->addItem(keyword);
  const QString text = cbSearchSong->currentText();
  box->setCurrentIndex(box->findText(text, Qt::MatchFixedString));
  if (box->isEditable())
    box->setEditText(text);
}

void TfmZydPlayer::ClearSearchHistory() {
  if (!centres_.SearchCenter)
    return;
  TVynSearchHistoriesManager *histories = centres_.SearchCenter->SearchModules()->Histories();
  const int entries =
      histories->HistoryCount() < 0 ? searchKeys_->Count() : histories->HistoryCount();
  const QString text = cbSearchSong->currentText();
  for (int i = entries - 1; i >= 0; --i)
    searchKeys_->Delete(i);
  histories->SetHistoryCount(0);
  cbSearchSong->setCurrentIndex(-1);
  cbSearchSong->setEditText(text);
}

// ---- The search box's commands ---------------------------------------------------------------

void TfmZydPlayer::ShowInputBalloon(TUltraBalloonPosition position) {
  if (!fmGlobalResource)
    return;
  TUltraBalloonHint *balloon = fmGlobalResource->BalloonHint();
  balloon->DefaultBalloonPosition = position;
  balloon->ActivateHint(cbSearchSong, Text(QStringLiteral("Prompt_InputKeywordToSearch")),
                        ApplicationTitle, TUltraBalloonHint::kDefaultVisibleTime, ikInformation);
}

void TfmZydPlayer::actSearchSongExecute() {
  const QString keyword = cbSearchSong->currentText();
  if (keyword.isEmpty()) {
    ShowInputBalloon(bpLeftDown);
    return;
  }
  if (!WaitsWithoutEngine(keyword) && CheckExistingSong(keyword, false))
    return;
  centres_.SearchCenter->SetKeyword(keyword);
  centres_.SearchCenter->MediaClass = TVynMediaClassifiedType(SearchTypeCode(searchSongType_));
  // A search that begins shows the search window itself; without one (automatic download)
  // it shows here.
  if (!centres_.SearchCenter->SearchKeyword(centres_.SearchCenter->Keyword))
    ShowSearchResults();
}

void TfmZydPlayer::actSearchTrulyExecute() {
  actSearchSongExecute();
}

void TfmZydPlayer::actSearchLyricExecute() {
  const QString text = cbSearchSong->currentText();
  const bool same = text.compare(centres_.SearchCenter->Keyword, Qt::CaseInsensitive) == 0;
  if (currentView_ == 0) {
    if ((same && services_.Queue().Playing()) || centres_.PlayCenter->FocusedRow() >= 0) {
      centres_.PlayCenter->actSearchLyricExecute();
      return;
    }
  }
  bool done = false;
  if (!text.isEmpty()) {
    // No lyric site: the notice says so and the view stays.
    if (centres_.WebBrowser && !webLinks_->CheckLyricSite())
      return;
    done = centres_.WebBrowser && centres_.WebBrowser->SearchLyric(text, QString());
  }
  if (done)
    SelectCatalogEntry(1);
  else
    ShowInputBalloon(bpRightDown);
}

void TfmZydPlayer::actSearchRingExecute() {
  const QString text = cbSearchSong->currentText();
  if (!text.isEmpty())
    SearchRing(text, QString());
}

bool TfmZydPlayer::SearchRing(const QString &title, const QString &artist) {
  if (!webLinks_->CheckRingSite())
    return false;
  webLinks_->Title = title;
  webLinks_->Artist = artist;
  webLinks_->Album.clear();
  webLinks_->SearchRing();
  return true;
}

bool TfmZydPlayer::EnginesReady() {
  if (centres_.SearchCenter->SearchCaches()->EngineCount() > 0)
    return true;
  if (fmGlobalResource)
    fmGlobalResource->ShowMessageDlg(centres_.SearchCenter->Text(QStringLiteral("NoEngineTip")),
                                     TMsgDlgType::mtInformation, mbOK);
  return false;
}

void TfmZydPlayer::actPlayNowExecute() {
  const QString text = cbSearchSong->currentText();
  if (text.isEmpty() || !EnginesReady())
    return;
  centres_.PlayCenter->AddKeywordItem(text, !services_.Queue().Playing(), false);
}

// The background link search looks for the song to download it (its purpose 1).
void TfmZydPlayer::actDownloadNowExecute() {
  const QString text = cbSearchSong->currentText();
  if (text.isEmpty() || !EnginesReady())
    return;
  centres_.SearchCenter->SearchCaches()->Start(text, 1, false, nullptr, false);
}

void TfmZydPlayer::actGlobalDownloadExecute() {
  centres_.SearchCenter->actDownloadExecute();
}

void TfmZydPlayer::SetSearchMode(int mode) {
  searchMode_ = mode == 1 ? 1 : 0;
  actSwitchToAloneSearch->setChecked(searchMode_ == 0);
  actSwitchToBatchSearch->setChecked(searchMode_ == 1);
}

void TfmZydPlayer::SearchMusicMimeTypeClick(int tag) {
  if (TVynSongSearchManager *manager = centres_.SearchCenter->GetSearchManager())
    manager->SearchSongType = quint8(tag >= 0 && tag <= 4 ? tag : 0);
}

void TfmZydPlayer::cbSearchSongSelect() {
  const Qt::KeyboardModifiers keys = UltraInput::KeyboardModifiers();
  if (keys & Qt::ShiftModifier)
    actSearchLyricExecute();
  else if (keys & Qt::ControlModifier)
    actSearchTrulyExecute();
  else
    actSearchSongExecute();
}

bool TfmZydPlayer::WaitsWithoutEngine(const QString &keyword) {
  const TVynSongSearchManager *manager = centres_.SearchCenter->GetSearchManager();
  if (manager && manager->EngineCount() > 0)
    return false;
  TVynSimplePlaylistManager &queue = services_.Queue();
  const TVynSimplePlaylistItem *entry = queue.Items()->GetItem(queue.IndexOfKeyword(Cleaned(keyword)));
  return entry && entry->FileName.isEmpty() && entry->LinkGroups()->Count() == 0;
}

bool TfmZydPlayer::CheckExistingSong(const QString &keyword, bool quiet) {
  const TVynMediaSettings *settings = MediaSettings();
  if (keyword.isEmpty() || !settings || !settings->SearchSet->ExistSongsChecked)
    return false;
  const QString cleaned = Cleaned(keyword);
  TVynSimplePlaylistManager *queue = &services_.Queue();
  const int queued = queue->IndexOfKeyword(cleaned);
  const TZydDownloads &downloads = services_.Downloads();
  const int running = downloads.IndexOfJobKeyword(cleaned);
  const int completed = downloads.IndexOfCompletedKeyword(cleaned);
  if (queued < 0 && running < 0 && completed < 0)
    return false;
  if (quiet)
    return true;
  const char *key = queued >= 0    ? "Prompt_SearchKeyExistInPlaylist"
                    : running >= 0 ? "Prompt_SearchKeyExistInDownloading"
                                   : "Prompt_SearchKeyExistInDownloaded";
  TrayNotice(TUltraText::FillText(Text(QLatin1String(key)), {keyword}));
  if (queued >= 0) {
    if (!(queue->Playing() && queue->PlayingIndex() == queued))
      centres_.PlayCenter->PlayIndex(queued);
  } else if (completed >= 0) {
    services_.Downloads().PlayCompleted(completed);
  }
  return true;
}

int TfmZydPlayer::SearchTypeCode(int type) {
  return type >= 0 && type <= 2 ? type + 1 : 0;
}

void TfmZydPlayer::SetSearchSongType(int type) {
  if (type == searchSongType_)
    return;
  searchSongType_ = type;
  for (QRadioButton *button : {rbSearchSongMP3, rbSearchSongMV, rbSearchSongAccompaniment})
    if (button->property("Tag").toInt() == type)
      button->setChecked(true);
  centres_.SearchCenter->MediaClass = TVynMediaClassifiedType(SearchTypeCode(searchSongType_));
}

void TfmZydPlayer::SetSearchSong() {
  if (!centres_.SearchCenter)
    return;
  cbSearchSong->setEditText(centres_.SearchCenter->Keyword);
  if (cbSearchSong->hasFocus() && isVisible() && catalog_->treeCatalog->isVisible())
    catalog_->treeCatalog->setFocus();
}

QString TfmZydPlayer::SendSongToDownloadFolder(const TVynDownloadedSongData &song) {
  QString newPath;
  if (song.CachedFileName.isEmpty())
    return newPath;
  services_.Downloads().CopyCachedSong(song, newPath);
  return newPath;
}

// The other search boxes list the history again.
void TfmZydPlayer::RefillSearchBoxes() {
  if (centres_.MiniPlayCenter)
    FillFromSearchHistory(centres_.MiniPlayCenter->cbSearch);
  if (centres_.DownloadSelector)
    FillFromSearchHistory(centres_.DownloadSelector->cbSearchSong);
}

// ---- The lyric notice ------------------------------------------------------------------------

void TfmZydPlayer::ShowLyricHint() {
  if (catalogIndex_ != 0)
    TrayNotice(Text(QStringLiteral("Prompt_ViewLyric")));
}

// ---- Help links ------------------------------------------------------------------------------

void TfmZydPlayer::BuildHelpLinks() {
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
  TUltraSysUtils::OpenUrl(TfmGlobalResource::HelpAddress(QStringLiteral("ProductHomePage"), HomePageUrl));
}

void TfmZydPlayer::actVisitSupportExecute() {
  TUltraSysUtils::OpenUrl(TfmGlobalResource::HelpAddress(QStringLiteral("SupportHomePage"), SupportMail));
}

void TfmZydPlayer::actVisitOnlineHelpExecute() {
  TUltraSysUtils::OpenUrl(TfmGlobalResource::HelpAddress(QStringLiteral("HelpHomePage"), HelpUrl));
}
