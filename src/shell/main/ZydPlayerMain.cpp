#include "shell/main/ZydPlayerMain.h"

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/System/VynTransmitAdapter.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/FileModes.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "app/ZydServices.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynPlayCenter.h"
#include "shell/common/GlobalResource.h"
#include "shell/nowplaying/VideoCenter.h"
#include "shell/main/ZydComposition.h"
#include "shell/main/ZydPlayer.h"

#include <QApplication>
#include <cstdio>
#include <memory>
#include <unistd.h>

// The project serves no page of its own: no fallback, so the help menu offers only the
// addresses set in the language data.
const char *const kZydHomePage = "";
const char *const kZydSupportMail = "";
const char *const kZydHelpPage = "";

namespace {

// What must be settled before the application object exists.
void PrepareApplication() {
  // The skins give every colour and the windows fix their fonts.
  QApplication::setDesktopSettingsAware(false);
  QApplication::setStyle(QStringLiteral("Fusion"));
}

// Every class and module the stored files and the links name, before any file is loaded.
void RegisterClassesAndModules() {
  RegisterControlsClasses();
  RegisterLibraryClasses();
  RegisterOnlineClasses();
  RegisterPlaybackClasses();
  RegisterMediaFormatsModule();
  // The kernel draws into the video window where that window can be handed to it (the
  // xcb platform); elsewhere it draws nowhere.
  TVynPlayKernelOptions options = {{"vo", VideoOutputOption()}};
  if (const QByteArray ao = qgetenv("ZYD_PLAYER_AO"); !ao.isEmpty())
    options.append({"ao", ao});
  RegisterPlayerKernelModule(options);
}

// The services, then the main window, which runs until its shutdown ends the message
// loop. It shows itself unless the program started hidden ("-s"); a stop asked during its
// start has shut it down already, and no loop runs. Neither is freed: the program ends
// with _exit after the saves.
void RunMainWindow(QApplication &app) {
  auto *services = new TZydServices;
  auto *mainWindow = new TfmZydPlayer(*services, QCoreApplication::arguments().mid(1));
  if (!mainWindow->ShutdownDone())
    app.exec();
  // Guarded once more: a loop that ended another way still saves everything.
  mainWindow->SaveAndShutdown();
}

} // namespace

int ZydPlayerMain(int argc, char **argv) {
  // What the program and its web engine make is the user's alone, and so is what its
  // folder held before.
  Platform::MakeNewFilesUserOnly();
  InitGlobalPaths();
  Platform::MakeTreeUserOnly(UserDataPath);
  PrepareApplication();
  TUltraApplication app(argc, argv);
  // Nothing shows before the main window shows itself, and only the program's end closes
  // the loop.
  app.setQuitOnLastWindowClosed(false);
  RegisterClassesAndModules();

  CreateUltraGlobalRes();
  // The library texts follow the language the global resources chose.
  TZydComposition::InstallLibraryBrowser();
  HomePageUrl = QString::fromLatin1(kZydHomePage);
  SupportMail = QString::fromLatin1(kZydSupportMail);
  HelpUrl = QString::fromLatin1(kZydHelpPage);
  SingleInstanceMutexName = QStringLiteral("Zyd Media Player");

  // A later copy hands the running one the re-show request and ends, having shown nothing.
  if (!fmUltraGlobalRes->ActivateOtherInstance(QStringLiteral("TfmZydPlayer"))) {
    if (!fmGlobalResource)
      fmGlobalResource = new TfmGlobalResource(&app);
    TZydComposition::InstallSharedResource(*fmGlobalResource);
    fmGlobalResource->StartUp();
    InitializePlayerKernel();
    ConnectP2PClient();
    RunMainWindow(app);
  }

  // No module is finalised: the player kernel's end waits for whatever its threads do (a
  // file the decoder opens for minutes), and the process ends below anyway.
  if (fmGlobalResource)
    TZydComposition::UninstallSharedResource(*fmGlobalResource);
  TZydComposition::UninstallLibraryBrowser();
  // The sockets go before the process ends, which closes none of them: a file left behind
  // is a name nobody answers at.
  if (fmGlobalResource && fmGlobalResource->TransmitAdapter())
    fmGlobalResource->TransmitAdapter()->StopSignaler();
  // Only now, after the shutdown saves have closed their files: a copy started meanwhile
  // must not read half-saved files. Then the process ends at once, so no window, module
  // or finaliser runs after the saves.
  fmUltraGlobalRes->ReleaseSingleInstance();
  std::fflush(nullptr);
  ::_exit(0);
}
