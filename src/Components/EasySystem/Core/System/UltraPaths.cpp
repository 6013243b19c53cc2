/*
 * Holds the program-wide path globals and fills them in one pass: InitGlobalPaths parses the
 * arguments, derives every folder from the program file and the environment, creates the per-user
 * folder and points Qt's user-scope settings at it. CommandLine also acts as the guard: a second
 * InitGlobalPaths does nothing until DoneGlobalPaths resets it and clears every text.
 */
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstdlib>

std::unique_ptr<TUltraCommandLine> CommandLine;
QString ProgramPath;
QString ImagesPath;
QString ProgramBaseName;
QString ApplicationTitle;
QString HomePageUrl;
QString SupportMail;
QString HelpUrl;
QString SettingsIniName;
QString UserDataPath;
QString OptionsIniName;
QString LanguageIniName;

namespace {

// Appended to the XDG data home only; a ZYD_PLAYER_HOME folder is used as it stands.
const char *const UserFolderName = "ZydPlayer";

QString WithSlash(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

QString UserDataFolder() {
  // The override wins outright, and a relative value is made absolute against the current
  // directory: "data" run from /tmp gives "/tmp/data/".
  const QString home = qEnvironmentVariable("ZYD_PLAYER_HOME");
  if (!home.isEmpty())
    return WithSlash(QDir::cleanPath(QFileInfo(home).absoluteFilePath()));
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  // With neither variable set and a home of /home/u, this gives "/home/u/.local/share/ZydPlayer/".
  return WithSlash(QDir::cleanPath(dataHome)) + UserFolderName + QLatin1Char('/');
}

void InitGlobalPaths(const QString &ProgramFile, const QStringList &Arguments) {
  if (CommandLine)
    return;
  // The generator is seeded here, once per initialization, from the clock in milliseconds.
  std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));

  CommandLine = std::make_unique<TUltraCommandLine>();
  CommandLine->Parse(Arguments);

  const QFileInfo program(ProgramFile);
  ProgramPath = WithSlash(program.absolutePath());
  ImagesPath = ProgramPath + QStringLiteral("Images/");
  ProgramBaseName = program.completeBaseName();
  ApplicationTitle = ProgramBaseName;
  HomePageUrl.clear();
  SupportMail.clear();
  HelpUrl.clear();
  SettingsIniName = QStringLiteral("Settings.ini");
  // UserDataPath must be set before OptionsIniName, which is built from it.
  UserDataPath = UserDataFolder();
  OptionsIniName = UserDataPath + ProgramBaseName + QStringLiteral(".ini");
  LanguageIniName = QStringLiteral("Languages/Language.ini");

  // The folder holds the options file with the proxy password: keep it private.
  if (!QFileInfo::exists(UserDataPath) && QDir().mkpath(UserDataPath))
    QFile::setPermissions(UserDataPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Qt's own settings of the user's scope ("QtProject.conf": where the file dialog was left,
  // its sidebar and columns) are written with everything else the program writes.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QDir::cleanPath(UserDataPath));
}

// Uses the running process's own program file and arguments; the guard is repeated so that these
// are not queried once the paths are set.
void InitGlobalPaths() {
  if (CommandLine)
    return;
  InitGlobalPaths(TUltraCommandLine::ProgramFile(), TUltraCommandLine::ProgramArguments());
}

void DoneGlobalPaths() {
  CommandLine.reset();
  for (QString *text :
       {&ProgramPath, &ImagesPath, &ProgramBaseName, &ApplicationTitle, &HomePageUrl, &SupportMail,
        &HelpUrl, &SettingsIniName, &UserDataPath, &OptionsIniName, &LanguageIniName})
    text->clear();
}
