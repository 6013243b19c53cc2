#include "browser/LocalManLoader.h"

#include "Components/EasySystem/Controls/DialogService.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "browser/LocalManager.h"
#include "browser/VynArtistsBrowser.h"
#include "browser/VynShellServicesIntf.h"
#include "library/VynLocalManager.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaManager.h"
#include "library/VynShellIntf.h"
#include "library/VynSongsManager.h"

TfmLocalManLoader::TfmLocalManLoader(QObject *owner) : QObject(owner) {
  setObjectName(QStringLiteral("fmLocalManLoader"));
  mediaCenter_ = std::make_unique<TVynMediaCenter>();
  // The local manager writes its scan lists there; no owner window is needed for the
  // freedesktop trash, so the main window stays unset.
  mediaCenter_->SetWorkPath(UserDataPath);
  songsManager_ = std::make_unique<TVynSongsManager>();
  songsManager_->WorkPath = ProgramPath;
  songsManager_->SetImageWorkPath(ImagesPath);
  songsManager_->SetMediaCenter(mediaCenter_.get());
  songsManager_->SessionEnded = false;
  window_ = new TfmLocalManager;
  window_->BuildBrowsers();
  window_->AttachSongsManager(songsManager_.get());
  if (IVynMediaFunctionEx *search = window_->ArtistsBrowser()->MediaFunction())
    search->OnOpenUrl = OpenUrl;
  // The view itself waits for the load: made now, it would read the groups it shows, and the
  // load would then free them and read them again.
  window_->PrepareInitialView();
}

TfmLocalManLoader::~TfmLocalManLoader() {
  // The window lets go of the library's events before the library goes.
  delete window_.data();
  songsManager_.reset();
  mediaCenter_.reset();
}

TVynLocalManager *TfmLocalManLoader::LocalManager() const {
  return mediaCenter_->LocalMan();
}

TfmLocalManager *TfmLocalManLoader::Window() const {
  return window_;
}

TVynMediaManager *TfmLocalManLoader::MediaManager() const {
  return LocalManager()->MediaManager();
}

void TfmLocalManLoader::LoadLibrary() {
  songsManager_->ActiveControl = nullptr;
  if (IVynMediaFunctionEx *search = songsManager_->MediaFuncEx())
    search->OnOpenUrl = OpenUrl;
  // Files set aside as damaged before the load (a group read early) are named as well.
  QStringList damaged = MediaManager()->DamagedFiles();
  damaged += songsManager_->LoadLibrary();
  damaged.removeDuplicates();
  if (window_) {
    window_->ShowFirstView();
    window_->RefreshAll();
  }
  if (damaged.isEmpty())
    return;
  const QString prompt =
      window_ ? window_->slMain->GetText(QStringLiteral("PromptLibraryFilesDamaged"))
                     : QStringLiteral("%s");
  QString text = prompt;
  text.replace(QLatin1String("%s"), damaged.join(QLatin1Char('\n')));
  TDialogService::Instance().MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

void TfmLocalManLoader::CloseLibrary() {
  if (window_)
    window_->HideScanInfo();
  songsManager_->SaveOnExit();
}

void TfmLocalManLoader::OpenUrl(IVynMediaFunctionEx *, const QString &url,
                                const QString &targetName) {
  VynShellWebBrowser().VisitNewPage(url, targetName);
}
