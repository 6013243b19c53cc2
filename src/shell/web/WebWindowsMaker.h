#pragma once

// The web windows as the other windows reach them (IVynWebWindows, shell/common/VynWebWindows.h): the
// program's start calls RegisterWebWindows before the application object exists and hands
// them to the composition root (TZydComposition::InstallWebWindows), which installs them.
//
// UI thread only.

class IVynWebWindows;

// Settles what the web engine needs before the application object exists (shared OpenGL
// contexts, the browser's own link scheme, a quiet start report, and no sandbox when
// running as root) and returns the web windows, which live to the program's end.
IVynWebWindows &RegisterWebWindows();
