#pragma once

// The program's start for the benchmarks that run its whole main window: the classes
// registered, the global resources and the player kernel (without sound or picture) made,
// the shared resource installed, then the main window over services of its own, started
// hidden in the tray ("-s"): each benchmark shows it as its cases say. The window is never
// freed: a benchmark ends the process.

#include "Components/EasySystem/Controls/UltraControl.h"
#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Modules/PlayerKernel/VynPlayKernel.h"
#include "app/ZydServices.h"
#include "browser/VynBrowserStart.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynPlayCenter.h"
#include "shell/common/GlobalResource.h"
#include "shell/main/ZydPlayer.h"

#include <QApplication>

namespace BenchProgram {

inline TfmZydPlayer *StartMainWindow() {
  RegisterControlsClasses();
  RegisterLibraryClasses();
  RegisterOnlineClasses();
  RegisterPlaybackClasses();
  RegisterPlayerKernelModule({{"vo", "null"}, {"ao", "null"}});
  CreateUltraGlobalRes();
  InstallMediaBrowser();
  fmGlobalResource = new TfmGlobalResource(qApp);
  fmGlobalResource->StartUp();
  // The downloads read the download folder through the shared resource, as in the program.
  SetVynGlobalResource(fmGlobalResource);
  InitializePlayerKernel();
  // The program keeps its services for the whole run, as its start does.
  return new TfmZydPlayer(*new TZydServices, {QStringLiteral("-s")});
}

} // namespace BenchProgram
