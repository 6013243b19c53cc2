#pragma once

// The web windows installed before the application object exists, as the program's start
// installs them (through the composition root), for the test programs of windows that show web pages (they link
// zyd_shell_web); web browser views are then TfmWebBrowser forms.

#include "shell/main/ZydCentreWindows.h"
#include "shell/main/ZydComposition.h"
#include "shell/web/WebBrowser.h"
#include "shell/web/WebWindowsMaker.h"

namespace ZydTest {

[[maybe_unused]] inline const bool webWindowsReady = [] {
  TZydComposition::InstallWebWindows(RegisterWebWindows());
  return true;
}();

// The web browser form of a browser view (nullptr for none).
inline TfmWebBrowser *WebBrowserForm(TVynWebBrowserView *view) {
  return static_cast<TfmWebBrowser *>(view);
}

} // namespace ZydTest
