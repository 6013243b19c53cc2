#include "shell/main/ZydComposition.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Controls/UltraFileManager.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/Graphic32/PaintBox32.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/DesktopLauncher.h"
#include "Modules/CommonLib/VynP2PRecords.h"
#include "app/VynTargetFolderHistory.h"
#include "app/ZydDownloads.h"
#include "app/ZydQueue.h"
#include "app/ZydServices.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "browser/VynBrowserStart.h"
#include "browser/VynShellServicesIntf.h"
#include "library/VynShellIntf.h"
#include "library/VynSongsManager.h"
#include "library/model/VynSongItem.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchManager.h"
#include "playback/VynSimplePlaylistManager.h"
#include "shell/common/GlobalResource.h"
#include "shell/common/LibrarySong.h"
#include "shell/common/TargetFolderCombo.h"
#include "shell/common/VynMediaFunctionEx.h"
#include "shell/common/VynWebWindows.h"
#include "shell/dialogs/Options.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/downloads/DispatchWindow.h"
#include "shell/main/ZydCatalog.h"
#include "shell/main/ZydPlayer.h"
#include "shell/nowplaying/MiniPlayCenter.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/nowplaying/VideoCenter.h"
#include "shell/nowplaying/VynPlayStrip.h"
#include "shell/search/DownloadSelector.h"
#include "shell/search/SearchCenter.h"
#include "shell/search/SelectMultiDownload.h"
#include "shell/search/ZydSearchBox.h"
#include "shell/sync/SyncCenter.h"

#include <QComboBox>
#include <QPointer>

// What the main window is to the windows it makes: one object per service they ask of it,
// each over the main window and the centre windows it owns.
struct TZydMainWindowHosts {
  explicit TZydMainWindowHosts(TfmZydPlayer &main)
      : mainWindow(main), downloadHost(main), options(main),
        searchCenter(main), mainCommands(main), playCenter(main), miniPlayer(main), searchBox(main) {}

  // The main window as the browser's shell service.
  class TMainWindowService : public IVynShellMainWindow {
  public:
    explicit TMainWindowService(TfmZydPlayer &main) : main_(main) {}
    void ShowPlayCenterView() override { main_.ShowPlayCenterView(); }
    void ShowWebBrowserView() override { main_.ShowWebBrowserView(); }
    bool RecorderExists() override { return TfmZydPlayer::RecorderExists(); }
    void ShowLyricPage(const QString &url) override {
      if (TfmPlayCenter *queue = main_.Centres().PlayCenter)
        queue->ShowLyricPage(url);
    }

  private:
    TfmZydPlayer &main_;
  } mainWindow;

  // The main window as the download centre's host and the downloads' library; the
  // hand-over to the recording program is the main window's command.
  class TDownloadHost : public IVynDownloadHost {
  public:
    explicit TDownloadHost(TfmZydPlayer &main) : main_(main) {}
    void *FindOrAddLibrarySong(const QString &fileName, TVynMediaClassifiedType mediaClass) override {
      return ::FindOrAddLibrarySong(main_.Centres().LocalManLoader, fileName, int(mediaClass));
    }
    bool HoldsLibraryFile(const QString &fileName) override {
      return LibraryHoldsFile(main_.Centres().LocalManLoader, fileName);
    }
    QDateTime LibrarySaveTime() override {
      return ::LibrarySaveTime(main_.Centres().LocalManLoader);
    }
    void DropLibrarySongs(const QString &fileName, qint64 bytes) override {
      ::DropLibrarySongs(main_.Centres().LocalManLoader, fileName, bytes);
    }
    bool ChangesSaved() const override {
      return ::LibraryChangesSaved(main_.Centres().LocalManLoader);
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
    void ClearSearchHistory() override { main_.SearchBox().ClearSearchHistory(); }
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
    TVynKeywordListModel *SearchBox() override { return main_.SearchBox().SearchKeys(); }
    void ShowDownloadSelector() override { main_.SearchBox().ShowSearchResults(); }
    void CloseDownloadSelector() override {
      if (TfmDownloadSelector *selector = main_.Centres().DownloadSelector)
        selector->close();
    }
    void SetSearchKind(TVynMediaClassifiedType mediaType) override {
      if (TfmDownloadSelector *selector = main_.Centres().DownloadSelector)
        selector->SetSearchKind(mediaType);
    }
    bool SearchRing(const QString &title, const QString &artist) override {
      return main_.SearchBox().SearchRing(title, artist);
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
      return main_.SearchBox().SearchRing(title, artist);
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
      main_.SearchBox().cbSearchSong->setEditText(keyword);
      // A search that begins shows the search window itself.
      TfmSearchCenter *search = main_.Centres().SearchCenter;
      if (!search || !search->SearchKeyword(keyword))
        main_.SearchBox().ShowSearchResults();
    }

  private:
    TfmZydPlayer &main_;
  } playCenter;

  // The main window as the mini player's host.
  class TMiniPlayerHost : public IVynMiniPlayerHost {
  public:
    explicit TMiniPlayerHost(TfmZydPlayer &main) : main_(main) {}
    void DoKeywordAction(const QString &keyword, int action, bool quiet) override {
      main_.SearchBox().DoKeywordAction(keyword, action, quiet);
    }
    void SendToRecorder() override { main_.SendToRecorder(nullptr); }
    void ShowMainWindow() override { main_.ReShowWindow(); }
    void MiniPlayerHidden() override { main_.MiniPlayerHidden(); }

  private:
    TfmZydPlayer &main_;
  } miniPlayer;

  // The now-playing window and the main window's views as the search box's host.
  class TSearchBoxHost : public IVynSearchBoxHost {
  public:
    explicit TSearchBoxHost(TfmZydPlayer &main) : main_(main) {}
    bool SearchNowPlayingLyric(bool keywordPlaying) override {
      TfmPlayCenter *queue = main_.Centres().PlayCenter;
      if (main_.CurrentView() != 0 || !(keywordPlaying || queue->FocusedRow() >= 0))
        return false;
      queue->actSearchLyricExecute();
      return true;
    }
    void ShowWebBrowserView() override { main_.ShowWebBrowserView(); }
    void LeaveSearchBox() override {
      if (main_.isVisible() && main_.Catalog().treeCatalog->isVisible())
        main_.Catalog().treeCatalog->setFocus();
    }
    QComboBox *MiniPlayerSearchBox() override {
      TfmMiniPlayCenter *mini = main_.Centres().MiniPlayCenter;
      return mini ? mini->cbSearch : nullptr;
    }

  private:
    TfmZydPlayer &main_;
  } searchBox;
};

// The program's global service slots are filled here, in this order, and emptied in the
// reverse:
//  1. the web windows (InstallWebWindows; the program's main, before the application object);
//  2. the media browser's library texts and factory (InstallLibraryBrowser);
//  3. the shared resource: global resource, library shell, tray notices, and the message
//     box of a file manager's opener that failed after its start (InstallSharedResource,
//     right after the program's start made it);
//  4. the main window as the shell's main window and commands (the constructor);
//  5. the dispatch window as the P2P client's dispatch (MakeDispatchWindow);
//  6. the web browser as the shell's browser service (MakeWebBrowser).
// Destroy empties 6 to 4 before the windows go; the program's end empties 3 and 2.

void TZydComposition::InstallWebWindows(IVynWebWindows &web) {
  SetVynWebWindows(&web);
}

void TZydComposition::InstallLibraryBrowser() {
  InstallMediaBrowser();
}

void TZydComposition::UninstallLibraryBrowser() {
  UninstallMediaBrowser();
}

void TZydComposition::InstallSharedResource(TfmGlobalResource &resource) {
  SetVynGlobalResource(&resource);
  SetVynLibraryShell(&resource);
  SetVynShellTrayNotice(&resource);
  Platform::SetOpenerFailedHandler(&UltraSayOpenerFailed);
}

void TZydComposition::UninstallSharedResource(TfmGlobalResource &resource) {
  Platform::SetOpenerFailedHandler({});
  if (VynShellTrayNoticeService() == &resource)
    SetVynShellTrayNotice(nullptr);
  if (VynLibraryShell() == &resource)
    SetVynLibraryShell(nullptr);
  if (VynGlobalResource() == &resource)
    SetVynGlobalResource(nullptr);
}

TZydComposition::TZydComposition(TfmZydPlayer &main, TZydServices &services,
                                 TZydBrowserSetup browser)
    : main_(main), services_(services), browserSetup_(std::move(browser)),
      linksManager_(std::make_unique<TVynWebLinksManager>()),
      hosts_(std::make_unique<TZydMainWindowHosts>(main)) {
  SetVynShellMainWindow(&hosts_->mainWindow);
  SetVynShellMainCommands(&hosts_->mainCommands);
  // The library's way to the queue: its commands, whatever windows are made.
  if (fmGlobalResource)
    fmGlobalResource->SetPlayQueue(&services_.QueueCommands());
}

TZydComposition::~TZydComposition() = default;

IVynSearchBoxHost &TZydComposition::SearchBoxHost() {
  return hosts_->searchBox;
}

void TZydComposition::Destroy() {
  if (fmGlobalResource)
    fmGlobalResource->SetPlayQueue(nullptr);
  if (centres_.WebBrowser && VynShellWebBrowserService() == &centres_.WebBrowser->ShellService())
    SetVynShellWebBrowser(nullptr);
  if (centres_.DispatchWindow && VynP2PDispatch() == centres_.DispatchWindow.data())
    SetVynP2PDispatch(nullptr);
  if (VynShellMainWindowService() == &hosts_->mainWindow)
    SetVynShellMainWindow(nullptr);
  if (VynShellMainCommandsService() == &hosts_->mainCommands)
    SetVynShellMainCommands(nullptr);
  // The services outlive the windows: their downloads find no library once its window goes.
  if (services_.Downloads().Library == &hosts_->downloadHost)
    services_.Downloads().Library = nullptr;
  centres_.Destroy();
}

// Each centre window is made once, here, in this order: a window made later may be handed
// one made before it. The sync window and the options dialog wait until first opened.
void TZydComposition::MakeCentreWindows(bool startedHidden, TUltraRegIniFile &settingsStore) {
  settingsStore_ = &settingsStore;
  MakeDispatchWindow();
  MakeLibraryLoader();
  MakeWebBrowser();
  if (startedHidden && centres_.WebBrowser)
    centres_.WebBrowser->setVisible(false);
  StartDownloads();
  MakeDownloadCenter();
  MakeDownloadSelector();
  MakeSearchCenter();
  MakePlayCenter();
  MakeMiniPlayer();
  MakeVideoCenter();
}

void TZydComposition::MakeDispatchWindow() {
  centres_.DispatchWindow = new TfmDispatchWindow;
  SetVynP2PDispatch(centres_.DispatchWindow);
  // The P2P client's messages reach the services' search (whose results the search
  // window shows), the download centre and the library while they exist.
  centres_.DispatchWindow->Search = &services_.Search();
  const QPointer<TfmZydPlayer> self(&main_);
  centres_.DispatchWindow->DownloadCenter = [self]() -> TfmDownloadCenter * {
    return self ? self->Centres().DownloadCenter.data() : nullptr;
  };
  centres_.DispatchWindow->SongsManager = [self]() -> TVynSongsManager * {
    TfmLocalManLoader *library = self ? self->Centres().LocalManLoader.data() : nullptr;
    return library ? library->SongsManager() : nullptr;
  };
}

// The loader makes the library window (LibraryWindow) and loads the library on this
// thread; the library's events reach this window only while it exists.
void TZydComposition::MakeLibraryLoader() {
  centres_.LocalManLoader = new TfmLocalManLoader;
  centres_.LocalManLoader->LoadLibrary();
  TVynSongsManager *songs = centres_.LocalManLoader->SongsManager();
  const QPointer<TfmZydPlayer> self(&main_);
  if (TfmLocalManager *window = main_.LibraryWindow()) {
    window->OnBrowserRefreshed = [self](TfmLocalManager *) {
      if (self)
        self->Catalog().RefreshPlaylistNodes();
    };
    window->OnCatalogKindShown = [self](TfmLocalManager *) {
      if (self)
        self->Catalog().HighlightShownView(self->ShownPage(), true);
    };
    if (fmGlobalResource)
      fmGlobalResource->SetSongSourceControl(TVynSongSource::LibraryBrowser,
                                             window->paintMediaBrowser);
  }
  TfmZydPlayer *main = &main_;
  QObject::connect(songs, &TVynSongsManager::PlaylistChanged, main,
                   [main] { main->Catalog().ReinitPlaylistNodes(); });
  // The library's counts follow every change of its songs and of their space.
  QObject::connect(songs, &TVynSongsManager::LibrarysChanged, main,
                   [main] { main->Catalog().ShowLibraryCounts(); });
  QObject::connect(songs, &TVynSongsManager::UpdateSongsSpace, main,
                   [main] { main->Catalog().ShowLibraryCounts(); });
}

// Without the web windows there is no browser: its view shows nothing.
void TZydComposition::MakeWebBrowser() {
  IVynWebWindows *web = VynWebWindows();
  if (!web)
    return;
  centres_.WebBrowser = web->MakeWebBrowser(browserSetup_.Profile);
  // The library's song links open here.
  if (!VynShellWebBrowserService())
    SetVynShellWebBrowser(&centres_.WebBrowser->ShellService());
  const QPointer<TfmZydPlayer> self(&main_);
  centres_.WebBrowser->SetLyricRequest([self](const QString &title, const QString &artist) {
    if (self)
      self->SearchLyricForSong(title, artist);
  });
  centres_.WebBrowser->OnKeywordAction = [self](const QString &keyword, int action) {
    if (self)
      self->SearchBox().DoKeywordAction(keyword, action, false);
  };
  centres_.WebBrowser->OnPlaylist = [self](const QStringList &titles, const QStringList &artists) {
    if (self)
      self->SearchBox().PlayMusicCentrePlaylist(titles, artists);
  };
  centres_.WebBrowser->OnCacheUserModeChange = [self](int mode) {
    if (self)
      self->CacheUserModeChanged(mode);
  };
  centres_.WebBrowser->SetHomeUrl(BrowserHome());
  main_.SearchBox().WebBrowser = centres_.WebBrowser;
}

QString TZydComposition::BrowserHome() const {
  return browserSetup_.HomeUrl ? *browserSetup_.HomeUrl : linksManager_->HomePage();
}

void TZydComposition::StartDownloads() {
  // The services' downloads: the job list and the target-folder history (the lists live in
  // the per-user folder); the finished songs go to the library through the main window.
  TZydDownloads &downloads = services_.Downloads();
  downloads.Library = &hosts_->downloadHost;
  TellListFileProblem(QStringLiteral("PromptDownloadCatalogFileDamaged"),
                      downloads.CatalogSetAside());
  TellListFileProblem(QStringLiteral("PromptDownloadListFileDamaged"), downloads.StartUp());
  const TVynMediaSettings *settings = MediaSettings();
  downloads.TargetFolderHistory()->LoadHistory(
      OptionsIniName, settings ? settings->DownloadSet->DownloadTargetFolder : QString());
  // The folder boxes list the history again.
  const QPointer<TfmZydPlayer> self(&main_);
  downloads.TargetFolderHistory()->OnChange = [self](TVynTargetFolderHistoryItem *history) {
    if (!self)
      return;
    if (self->Centres().DownloadSelector)
      FillTargetFolderCombo(*history, self->Centres().DownloadSelector->cbTargetFolder);
    if (self->Centres().Options)
      self->Centres().Options->RefreshFolderBox();
  };
  downloads.ApplySettings();
  QObject::connect(&downloads, &TZydDownloads::DownloadSpeedChanged, &main_,
          &TfmZydPlayer::UpdateTotalDownloadSpeed);
  // Told from the event loop, not from inside the download manager's message.
  QObject::connect(
      &downloads, &TZydDownloads::JobListNotSaved, &main_,
      [this](const QString &why) { TellListFileProblem(QStringLiteral("PromptDownloadListNotSaved"), why); },
      Qt::QueuedConnection);
  QObject::connect(
      &downloads, &TZydDownloads::CatalogNotSaved, &main_,
      [this](const QString &why) { TellListFileProblem(QStringLiteral("PromptDownloadCatalogNotSaved"), why); },
      Qt::QueuedConnection);
  QObject::connect(
      &services_, &TZydServices::QueueNotSaved, &main_,
      [this](const QString &why) { TellListFileProblem(QStringLiteral("PromptPlaylistNotSaved"), why); },
      Qt::QueuedConnection);
}

void TZydComposition::TellListFileProblem(const QString &key, const TUltraSetAside &damaged) {
  TellListFileProblem(damaged.Held ? key + QStringLiteral("Held") : key, damaged.Name);
}

// A program already stopping asks nothing more (a file set aside stays so all the same).
void TZydComposition::TellListFileProblem(const QString &key, const QString &detail) {
  if (detail.isEmpty() || (fmUltraGlobalRes && fmUltraGlobalRes->Terminating()))
    return;
  QString text = main_.Lang()->GetText(key);
  text.replace(QLatin1String("%s"), detail);
  TDialogService::Instance().MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

void TZydComposition::MakeDownloadCenter() {
  centres_.DownloadCenter = new TfmDownloadCenter(services_);
  centres_.DownloadCenter->Host = &hosts_->downloadHost;
  // The page with its two lists.
  centres_.DownloadCenter->Page();
  centres_.DownloadCenter->RefreshJobs();
  centres_.DownloadCenter->ShowNode();
}

void TZydComposition::MakeDownloadSelector() {
  centres_.DownloadSelector = new TfmDownloadSelector;
  const QPointer<TfmZydPlayer> self(&main_);
  centres_.DownloadSelector->OnSearch = [self](const QString &keyword) {
    if (self)
      self->SearchBox().DoKeywordAction(keyword, 0, false);
  };
  centres_.DownloadSelector->OnSearchType = [self](int tag) {
    if (self)
      self->SearchBox().SetSearchSongType(tag);
  };
  centres_.DownloadSelector->OnStopSearch = [self] {
    if (self && self->Centres().SearchCenter)
      self->Centres().SearchCenter->actStopSearchExecute();
  };
  centres_.DownloadSelector->StartUp(services_.Downloads().TargetFolderHistory());
  main_.SearchBox().DownloadSelector = centres_.DownloadSelector;
}

void TZydComposition::MakeSearchCenter() {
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
  main_.SearchBox().SearchCenter = centre;
  const QPointer<TfmZydPlayer> self(&main_);
  centre->OnKeywordChanged = [self](TfmSearchCenter *) {
    if (self)
      self->SearchBox().SetSearchSong();
  };
  centre->SearchModules()->AutoDownload()->LoadSettings();
  centre->ApplySettings();
  centre->SearchModules()->Histories()->OnChanged = [self](TVynSearchHistoriesManager *) {
    if (self)
      self->SearchBox().RefillSearchBoxes();
  };
}

// The now-playing window over the library, then the queue's file; the strip attaches to it.
void TZydComposition::MakePlayCenter() {
  hosts_->playCenter.Library = centres_.LocalManLoader;
  centres_.PlayCenter = new TfmPlayCenter(services_, centres_.LocalManLoader, &hosts_->playCenter);
  centres_.PlayCenter->ResetPlayState();
  const QPointer<TfmZydPlayer> self(&main_);
  services_.Queue().OnSendSongToDownloadFolder = [self, this](TVynSimplePlaylistManager *,
                                                              TVynDownloadedSongData &song) {
    return self ? SendSongToDownloadFolder(song) : QString();
  };
  centres_.PlayCenter->ApplySettings();
  TellListFileProblem(QStringLiteral("PromptPlaylistFileDamaged"), services_.LoadQueue());
  if (const TVynMediaSettings *settings = MediaSettings(); settings && centres_.SearchCenter->ActiveManager()) {
    QString engines = settings->SearchSet->UsedEngines;
    centres_.SearchCenter->SelectEngines(engines);
  }
  main_.PlayStrip().Attach(*centres_.PlayCenter);
}

QString TZydComposition::SendSongToDownloadFolder(const TVynDownloadedSongData &song) {
  QString newPath;
  if (song.CachedFileName.isEmpty())
    return newPath;
  services_.Downloads().CopyCachedSong(song, newPath);
  return newPath;
}

void TZydComposition::MakeMiniPlayer() {
  centres_.MiniPlayCenter = new TfmMiniPlayCenter(services_, centres_.PlayCenter, hosts_->miniPlayer);
  centres_.MiniPlayCenter->Init(settingsStore_);
}

void TZydComposition::MakeVideoCenter() {
  centres_.VideoCenter = new TfmVideoCenter(services_, centres_.PlayCenter);
  centres_.VideoCenter->Start();
}

TfmSyncCenter &TZydComposition::SyncCentre() {
  if (centres_.SyncCenter)
    return *centres_.SyncCenter;
  centres_.SyncCenter = new TfmSyncCenter;
  centres_.SyncCenter->SetPlayQueue(&services_.Queue(), &services_.QueueCommands());
  centres_.SyncCenter->SetDownloadCatalog(services_.Downloads().DownloadCatalog());
  centres_.SyncCenter->OnPlayCompleted = [this](int index) {
    return services_.Downloads().PlayCompleted(index);
  };
  centres_.SyncCenter->ShowReadyPrompt();
  centres_.SyncCenter->ApplySettings();
  return *centres_.SyncCenter;
}

TfmOptions &TZydComposition::OptionsDialog() {
  if (centres_.Options)
    return *centres_.Options;
  centres_.Options = new TfmOptions;
  centres_.Options->FolderHistory = services_.Downloads().TargetFolderHistory();
  centres_.Options->SongsManager = centres_.LocalManLoader->SongsManager();
  centres_.Options->Host = &hosts_->options;
  centres_.Options->Init();
  return *centres_.Options;
}

