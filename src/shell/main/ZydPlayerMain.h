#pragma once

// The program's main block: start-up, the message loop and the end of the run. The
// executable's main installs the web windows (shell/web/WebWindowsMaker.h) and calls it.
// Answers the process's exit code.
//
// Environment: ZYD_PLAYER_HOME names the per-user folder (UltraPaths.h); ZYD_PLAYER_AO, when
// set and not empty, is the audio output the player kernel uses ("null" plays silently,
// for machines without sound).

// The built-in link fallbacks of the help menu: none (the project serves no page).
extern const char *const kZydHomePage;
extern const char *const kZydSupportMail;
extern const char *const kZydHelpPage;

int ZydPlayerMain(int argc, char **argv);
