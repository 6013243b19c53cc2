#pragma once

// What a test program that runs the hidden browser sets up before its application object
// exists. Included by one source of each such program (which links zyd_online_browser): it
// defines the sanitizer's options and makes CreateWebContentGetter give hidden browsers.

#include "online/web/BrowserContentGetter.h"

#include <QCoreApplication>
#include <unistd.h>

// QtWebEngine's own code frees some objects through a base of another size, which
// AddressSanitizer would report; nothing of ours is involved.
extern "C" const char *__asan_default_options() {
  return "new_delete_type_mismatch=0";
}

namespace ZydTest {

// QtWebEngine shares OpenGL contexts, and Chromium's sandbox cannot run as root.
[[maybe_unused]] const bool webEngineReady = [] {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  UseBrowserWebContentGetters();
  return true;
}();

} // namespace ZydTest
