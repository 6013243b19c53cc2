#pragma once

// The web windows as the other windows reach them (IVynWebWindows, shell/common/VynWebWindows.h): the
// program's start calls RegisterWebWindows before the application object exists.
//
// UI thread only.

// Installs the web windows and settles what the web engine needs before the application
// object exists: shared OpenGL contexts, the browser's own link scheme, a quiet start
// report, and no sandbox when running as root.
void RegisterWebWindows();
