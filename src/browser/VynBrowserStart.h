#pragma once

// The media browser's start and end. The shell's composition root calls InstallMediaBrowser
// (TZydComposition::InstallLibraryBrowser) once the application object exists and before
// the songs manager is made, and UninstallMediaBrowser before the application object goes.
//
// InstallMediaBrowser registers the browser's persistent classes, makes the shared library
// texts and installs them (SetVynLibraryTexts) and the browser's factory
// (SetVynMediaBrowserFactory), which makes the drawing resources of each songs manager.
// UninstallMediaBrowser takes both back and frees the shared texts and the format
// pictures. Both may be called again (tests do).

void InstallMediaBrowser();
void UninstallMediaBrowser();
