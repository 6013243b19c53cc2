#pragma once

// The centre windows the main window's composition root (ZydComposition.h) makes, each
// once, in a fixed order at its start (the sync window and the options dialog when first
// opened), and owns: the now-playing window
// (TfmPlayCenter, shell/nowplaying/PlayCenter.h), the P2P dispatch window (TfmDispatchWindow,
// shell/downloads/DispatchWindow.h), the mini player (TfmMiniPlayCenter, shell/nowplaying/MiniPlayCenter.h), the
// video window (TfmVideoCenter, shell/nowplaying/VideoCenter.h), the web browser (made through the
// installed web windows, shell/common/VynWebWindows.h; none without them), the download centre
// (TfmDownloadCenter, shell/downloads/DownloadCenter.h; its page is Page()), the options dialog
// (TfmOptions, shell/dialogs/Options.h), the search centre (TfmSearchCenter, shell/search/SearchCenter.h),
// the search-and-download window (TfmDownloadSelector, shell/search/DownloadSelector.h), the device
// sync window (TfmSyncCenter, shell/sync/SyncCenter.h) and the library loader
// (TfmLocalManLoader, browser/LocalManLoader.h), whose library window is the page the
// library views host. The upgrade centre is no centre window: the main window starts it
// through the web windows and it stops itself when the program terminates.
//
// The pointers are guarded: a page hosted in the main window's module panel goes with the
// main window (the library window too, while its loader stays). Destroy frees the rest.
//
// UI thread only.

#include <QPointer>

class TfmDispatchWindow; // shell/downloads/DispatchWindow.h
class TfmDownloadCenter; // shell/downloads/DownloadCenter.h
class TfmDownloadSelector; // shell/search/DownloadSelector.h
class TfmMiniPlayCenter; // shell/nowplaying/MiniPlayCenter.h
class TfmLocalManLoader; // browser/LocalManLoader.h
class TfmOptions;        // shell/dialogs/Options.h
class TfmPlayCenter;     // shell/nowplaying/PlayCenter.h
class TfmSearchCenter;   // shell/search/SearchCenter.h
class TfmSyncCenter;     // shell/sync/SyncCenter.h
class TfmVideoCenter;    // shell/nowplaying/VideoCenter.h
class TVynWebBrowserView; // shell/common/VynWebWindows.h
class TVynMediaManager;   // library/model/VynMediaManager.h

struct TZydCentreWindows {
  QPointer<TfmDispatchWindow> DispatchWindow;
  QPointer<TfmLocalManLoader> LocalManLoader;
  QPointer<TVynWebBrowserView> WebBrowser;
  QPointer<TfmPlayCenter> PlayCenter;
  QPointer<TfmDownloadCenter> DownloadCenter;
  QPointer<TfmSearchCenter> SearchCenter;
  QPointer<TfmDownloadSelector> DownloadSelector;
  QPointer<TfmMiniPlayCenter> MiniPlayCenter;
  QPointer<TfmVideoCenter> VideoCenter;
  QPointer<TfmSyncCenter> SyncCenter;
  QPointer<TfmOptions> Options;

  // The library's media manager, the loader's; nullptr without the loader.
  TVynMediaManager *Library() const;

  // Frees every centre window that still exists, the last made first, but for the now-playing
  // window, which goes after the search and download windows though it is made after them.
  void Destroy();
};
