#pragma once

// A program folder of a test's own: the folder the program's paths take as the executable's
// (read-only program data such as the search engines lie there), optionally with the shipped
// example engine as its only engine. Tests that use it call DoneGlobalPaths when they end.

#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>

namespace ZydTest {

// Makes "<Folder>/program/" the program folder (with an empty "zydplayer" as the executable)
// and returns it.
inline QString UseProgramFolder(const QString &Folder) {
  const QString program = Folder + QStringLiteral("/program/");
  WriteAll(program + QStringLiteral("zydplayer"), "");
  DoneGlobalPaths();
  InitGlobalPaths(program + QStringLiteral("zydplayer"), {});
  return program;
}

// The same, with Engine (the example engine written for the test search site,
// TestSearchSite::Engine()) as "Engines/Example.ini", the only engine "Engines/Engines.ini"
// lists.
inline QString UseProgramFolderWithExampleEngine(const QString &Folder, const QByteArray &Engine) {
  const QString program = UseProgramFolder(Folder);
  WriteAll(program + QStringLiteral("Engines/Example.ini"), Engine);
  WriteAll(program + QStringLiteral("Engines/Engines.ini"),
           "[Engines]\nCount=1\nItem0=Example.ini\n");
  return program;
}

} // namespace ZydTest
