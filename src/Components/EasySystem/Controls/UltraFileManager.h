#pragma once

// The file manager and the web browser for a command the user gave (Open Folder, Locate on
// Disk; a link, a help address): a folder is opened, a file shown selected in its folder, as
// TUltraShell does, and a web or mail address opened by the user's handler. What cannot be
// shown is said in a message box of the dialog service, in the program's language (the
// global texts, "fmUltraGlobalRes"): a path that is not there, an address of no web or mail
// scheme, or nothing on the machine that opens them (no file manager answers and no xdg-open
// is installed). The answer is whether the desktop took the request. xdg-open that ends in
// failure after it was started (nothing it knows opens the folder or address, the program it
// started failed, or it crashed) is said later, by UltraSayOpenerFailed, once it is
// installed as the desktop's handler (Platform::SetOpenerFailedHandler; the program's start
// installs it with the global resources). UI thread only.

#include "Components/Platform/DesktopLauncher.h"

#include <QString>

bool UltraExploreFolderOrSay(const QString &folder);
bool UltraShowInExplorerOrSay(const QString &fileName);
bool UltraOpenUrlOrSay(const QString &url);
// Says why Path could not be shown (a command that asked the desktop itself and was
// refused); false.
bool UltraSayNotShown(const QString &path);
// Says that xdg-open, started for Target (a path or an address), ended with ExitCode
// (Platform::kOpenerNotRun: it could not run; Platform::kOpenerCrashed: it ended
// abnormally).
void UltraSayOpenerFailed(Platform::OpenerTarget kind, const QString &target, int exitCode);
