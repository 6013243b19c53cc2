#pragma once

// The global folders and file names every module builds its paths from, and the parsed
// command line. Set once by InitGlobalPaths at start-up, before any window exists.
//
// Two folders matter: ProgramPath holds the read-only program data shipped beside the
// executable; UserDataPath holds everything the program writes (the options file, the
// library, caches, queues, lists, histories). Every writable path starts at UserDataPath.
// Folders always end with "/".

#include "Components/EasySystem/Core/System/UltraCommandLine.h"

#include <QString>
#include <QStringList>
#include <memory>

// The program's parsed arguments; none before InitGlobalPaths.
extern std::unique_ptr<TUltraCommandLine> CommandLine;
// Folder of the program file: read-only data beside the executable.
extern QString ProgramPath;
// ProgramPath + "Images/".
extern QString ImagesPath;
// The program file's name without folder and extension ("ZydPlayer").
extern QString ProgramBaseName;
// The title of dialogs and tray notices: ProgramBaseName at start; the main window keeps
// its caption in the active language here.
extern QString ApplicationTitle;
// Filled by the application shell; empty until then.
extern QString HomePageUrl;
extern QString SupportMail;
extern QString HelpUrl;
// "Settings.ini", a name only: the language services say where it is looked for.
extern QString SettingsIniName;
// The per-user folder: $ZYD_PLAYER_HOME when set, else $XDG_DATA_HOME/ZydPlayer/
// (~/.local/share/ZydPlayer/ by default).
extern QString UserDataPath;
// The options file of both settings sets: UserDataPath + ProgramBaseName + ".ini".
extern QString OptionsIniName;
// "Languages/Language.ini", relative to ProgramPath.
extern QString LanguageIniName;

// Sets every global above from the running process (its program file and arguments) and
// the environment; does nothing when CommandLine already exists. The per-user folder is
// created (owner-only) when it is missing, and Qt's settings of the user's scope (QSettings,
// which Qt's file dialog keeps its state in) are kept there.
void InitGlobalPaths();
// The same from a given program file and argument list (without the program's own name).
void InitGlobalPaths(const QString &ProgramFile, const QStringList &Arguments);
// Frees CommandLine and clears every text, so that a later InitGlobalPaths starts afresh.
void DoneGlobalPaths();

// The per-user folder as the environment names it now, "/"-terminated (not created).
QString UserDataFolder();
