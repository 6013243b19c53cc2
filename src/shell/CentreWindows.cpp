/*
 * Frees the centre windows in a fixed order, ending with the loader and the dispatch window.
 */
#include "shell/CentreWindows.h"

#include "browser/LocalManLoader.h"
#include "shell/DownloadCenter.h"
#include "shell/DownloadSelector.h"
#include "shell/MiniPlayCenter.h"
#include "shell/Options.h"
#include "shell/P2PDispatch.h"
#include "shell/PlayCenter.h"
#include "shell/SearchCenter.h"
#include "shell/SyncCenter.h"
#include "shell/VideoCenter.h"
#include "shell/WebWindows.h"

void TZydCentreWindows::Destroy() {
  QObject *windows[] = {Options,        SyncCenter,       VideoCenter,    MiniPlayCenter,
                        SearchCenter,   DownloadSelector, DownloadCenter, PlayCenter,
                        WebBrowser,     LocalManLoader,   DispatchWindow};
  // An entry that is null is passed over by delete itself, so a window never made costs nothing.
  for (QObject *window : windows)
    delete window;
}
