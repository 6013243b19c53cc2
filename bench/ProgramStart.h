#pragma once

// The program's start for the benchmarks that run its whole main window: the classes
// registered, the global resources and the player kernel (without sound or picture) made,
// the shared resource installed, then the main window over services of its own, started
// hidden in the tray ("-s"): each benchmark shows it as its cases say, through
// ShowMainWindow (a plain show() would leave its pages hidden, as after a hidden start
// until the user brings the window back). The window is never freed: a benchmark ends the
// process.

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
#include <QDir>
#include <QPixmap>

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

// The main window brought back from the tray as the user does (its pages show from then
// on), Width x Height, on View (TfmZydPlayer::SwitchView), drawn.
inline void ShowMainWindow(TfmZydPlayer *main, int view, int width = 1000, int height = 700) {
  main->resize(width, height);
  main->ReShowWindow();
  main->SwitchView(view, true);
  QCoreApplication::processEvents();
}

// A picture of the main window as drawn now, "<Name>.png" in the build folder's "pictures"
// beside the benchmark's bin/ ($ZYD_BENCH_PICTURES when set), for a look at what was
// measured; never in the folder it runs in, which may be the checkout. Its path, or nothing
// when it could not be written.
inline QString SavePicture(QWidget *window, const QString &name) {
  const QString folder =
      qEnvironmentVariableIsSet("ZYD_BENCH_PICTURES")
          ? qEnvironmentVariable("ZYD_BENCH_PICTURES")
          : QCoreApplication::applicationDirPath() + QStringLiteral("/../pictures");
  QDir().mkpath(folder);
  const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
  return window->grab().save(file) ? file : QString();
}

} // namespace BenchProgram
