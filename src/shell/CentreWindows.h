#pragma once

// The centre windows the main window makes, each once, and keeps in the globals below.
// The now-playing window is built (TfmPlayCenter, shell/PlayCenter.h), and so are the P2P
// dispatch window (TfmDispatchWindow, shell/P2PDispatch.h), the mini player
// (TfmMiniPlayCenter, shell/MiniPlayCenter.h), the video window (TfmVideoCenter,
// shell/VideoCenter.h), the web browser (TfmWebBrowser, shell/web/WebBrowser.h, made through
// the installed web windows, shell/WebWindows.h; none without them), the download
// centre (TfmDownloadCenter, shell/DownloadCenter.h; its page is Page()), the options dialog
// (TfmOptions, shell/Options.h), the search centre (TfmSearchCenter, shell/SearchCenter.h),
// the search-and-download window (TfmDownloadSelector, shell/DownloadSelector.h), the
// device sync window (TfmSyncCenter, shell/SyncCenter.h) and the library loader (TfmLocalManLoader, browser/LocalManLoader.h), whose library window
// (fmLocalManager) is the page the library views host. The upgrade centre is no centre
// window: the main window starts it through the web windows (StartOnlineUpgradeCenter,
// shell/web/UpgradeCenter.h) and it stops itself when the program terminates.
//
// The globals are guarded pointers: a page hosted in the main window's module panel goes
// with the main window (the library window too, while its loader stays). DestroyCentreWindows
// frees the rest.
//
// UI thread only.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "library/VynShellIntf.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class TfmDispatchWindow; // shell/P2PDispatch.h
class TfmDownloadCenter; // shell/DownloadCenter.h
class TfmDownloadSelector; // shell/DownloadSelector.h
class TfmMiniPlayCenter; // shell/MiniPlayCenter.h
class TfmLocalManLoader; // browser/LocalManLoader.h
class TfmOptions;        // shell/Options.h
class TfmPlayCenter;     // shell/PlayCenter.h
class TfmSearchCenter;   // shell/SearchCenter.h
class TfmSyncCenter;     // shell/SyncCenter.h
class TfmVideoCenter;    // shell/VideoCenter.h
class TVynWebBrowserView; // shell/WebWindows.h
namespace Platform {
class MessageTarget;
}

// What the main window asks of the options dialog, which it makes once and keeps: the
// browser's cache-mode list applies the preset of a mode through it.
class IVynOptionsDialog {
public:
  virtual ~IVynOptionsDialog() = default;
  // The controls show the current settings.
  virtual void LoadSettings() = 0;
  // The dialog's own cache-mode list shows Mode (a TVynSearchCacheUserMode ordinal) and the
  // preset of that mode fills the direct-play page.
  virtual void ApplyCacheUserModePreset(int mode) = 0;
  // The direct-play page is written back into the settings.
  virtual void SaveDirectPlaySettings() = 0;
};

extern QPointer<TfmDispatchWindow> fmDispatchWindow;
extern QPointer<TfmLocalManLoader> fmLocalManLoader;
extern QPointer<TVynWebBrowserView> fmWebBrowser;
extern QPointer<TfmPlayCenter> fmPlayCenter;
extern QPointer<TfmDownloadCenter> fmDownloadCenter;
extern QPointer<TfmSearchCenter> fmSearchCenter;
extern QPointer<TfmDownloadSelector> fmDownloadSelector;
extern QPointer<TfmMiniPlayCenter> fmMiniPlayCenter;
extern QPointer<TfmVideoCenter> fmVideoCenter;
extern QPointer<TfmSyncCenter> fmSyncCenter;
extern QPointer<TfmOptions> fmOptions;

// Frees every centre window that still exists.
void DestroyCentreWindows();
