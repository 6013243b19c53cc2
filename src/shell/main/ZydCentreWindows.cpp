/*
 * Gives the library's media manager through the loader, and frees the centre windows in one fixed
 * order.
 */
#include "shell/main/ZydCentreWindows.h"

#include "browser/LocalManLoader.h"
#include "shell/downloads/DownloadCenter.h"
#include "shell/search/DownloadSelector.h"
#include "shell/nowplaying/MiniPlayCenter.h"
#include "shell/dialogs/Options.h"
#include "shell/downloads/DispatchWindow.h"
#include "shell/nowplaying/PlayCenter.h"
#include "shell/search/SearchCenter.h"
#include "shell/sync/SyncCenter.h"
#include "shell/nowplaying/VideoCenter.h"
#include "shell/common/VynWebWindows.h"

// The guarded pointer reads as null once the loader is freed, so this returns nullptr then too.
TVynMediaManager *TZydCentreWindows::Library() const {
  return LocalManLoader ? LocalManLoader->MediaManager() : nullptr;
}

void TZydCentreWindows::Destroy() {
  // The array's order is the order of freeing; a window already gone reads as nullptr here, which
  // delete ignores.
  QObject *windows[] = {Options,        SyncCenter,       VideoCenter,    MiniPlayCenter,
                        SearchCenter,   DownloadSelector, DownloadCenter, PlayCenter,
                        WebBrowser,     LocalManLoader,   DispatchWindow};
  for (QObject *window : windows)
    delete window;
}
