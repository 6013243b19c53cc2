// Feeds the search's engine list ("Engines.ini" in the user's engines folder, which an
// online upgrade replaces): the input's first byte turns the power engines on or off, the
// rest is the list. The folder holds two engine files, and one more lies beside it. Every
// engine made comes from a file of the folder, and no more engines are made than the
// capped counts of the two sections allow.
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "FuzzFiles.h"
#include "online/search/VynSongLinksGetter.h"
#include "online/search/VynSongSearchManager.h"

#include <QCoreApplication>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

QString folder; // the user's engines folder

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  const QString home = QDir::tempPath() + QStringLiteral("/zyd-fuzz-Engines-%1/").arg(getpid());
  qputenv("ZYD_PLAYER_HOME", home.toUtf8());
  InitGlobalPaths(home + QStringLiteral("program/zydplayer"), {});
  folder = VynUserEnginesFolder(QStringLiteral("Engines"));
  QDir().mkpath(folder);
  FuzzPutFile(folder + QStringLiteral("One.ini"), "[General]\nTitle=One\n");
  FuzzPutFile(folder + QStringLiteral("Two.ini"), "[General]\nTitle=Two\n");
  FuzzPutFile(folder + QStringLiteral("../Outside.ini"), "[General]\nTitle=Outside\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  FuzzPutFile(folder + QStringLiteral("Engines.ini"),
              QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
  TVynSongSearchManager manager;
  manager.EnginesFolder = QStringLiteral("Engines");
  manager.PowerEnginesUsed = data[0] & 1;
  manager.LoadEngines();
  if (manager.EngineCount() > 2 * kMostStoredListItems)
    __builtin_trap();
  for (int i = 0; i < manager.EngineCount(); ++i) {
    const QString title = manager.Engine(i)->EngineTitle();
    if (title != QLatin1String("One") && title != QLatin1String("Two"))
      __builtin_trap(); // an engine made from a file outside the folder
  }
  return 0;
}
