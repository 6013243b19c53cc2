#include "shell/CentreWindows.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/Platform/Messages.h"
#include "browser/LocalManLoader.h"
#include "browser/LocalManager.h"
#include "shell/PlayCenter.h"
#include "shell/SyncCenter.h"
#include "online/search/VynSearchModules.h"
#include "shell/DownloadCenter.h"
#include "shell/DownloadSelector.h"
#include "shell/SearchCenter.h"
#include "shell/MiniPlayCenter.h"
#include "shell/VideoCenter.h"
#include "shell/GlobalResource.h"
#include "shell/Options.h"
#include "shell/P2PDispatch.h"
#include "shell/WebWindows.h"


QPointer<TfmDispatchWindow> fmDispatchWindow;
QPointer<TfmLocalManLoader> fmLocalManLoader;
QPointer<TVynWebBrowserView> fmWebBrowser;
QPointer<TfmPlayCenter> fmPlayCenter;
QPointer<TfmDownloadCenter> fmDownloadCenter;
QPointer<TfmSearchCenter> fmSearchCenter;
QPointer<TfmDownloadSelector> fmDownloadSelector;
QPointer<TfmMiniPlayCenter> fmMiniPlayCenter;
QPointer<TfmVideoCenter> fmVideoCenter;
QPointer<TfmSyncCenter> fmSyncCenter;
QPointer<TfmOptions> fmOptions;
void DestroyCentreWindows() {
  QObject *windows[] = {fmOptions,        fmSyncCenter,       fmVideoCenter,    fmMiniPlayCenter,
                        fmSearchCenter,   fmDownloadSelector, fmDownloadCenter, fmPlayCenter,
                        fmWebBrowser,     fmLocalManLoader,   fmDispatchWindow};
  for (QObject *window : windows)
    delete window;
}
