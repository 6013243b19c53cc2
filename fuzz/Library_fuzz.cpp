// Feeds the library's own files: the library folder holds a library of 30 songs saved by
// the program, and the input's first byte picks the file (TVynMediaManager::
// LibraryFileNames: the counters, the nine groups, the extra media) that the rest of the
// input replaces. The library is loaded whole (every group's LoadFromStream), each song's
// album, artist and file are looked up, each album's artist, and the library is
// serialised again as a save would.
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "FuzzFiles.h"
#include "library/SyntheticLibrary.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynLibraryClasses.h"
#include "library/model/VynSongItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <map>
#include <unistd.h>

namespace {

QString library;                    // the library folder
std::map<QString, QByteArray> kept; // each file of the saved library

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  const QString home = QDir::tempPath() + QStringLiteral("/zyd-fuzz-Library-%1/").arg(getpid());
  qputenv("ZYD_PLAYER_HOME", home.toUtf8());
  InitGlobalPaths();
  RegisterLibraryClasses();
  library = home + QStringLiteral("library/");
  {
    TVynMediaManager manager(library);
    ZydTest::FillLibrary(manager, 30, QStringLiteral("Fuzz"));
    if (!manager.SaveAll().Saved)
      __builtin_trap();
  }
  for (const QString &name : TVynMediaManager::LibraryFileNames()) {
    QFile file(library + name);
    kept[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  const QStringList names = TVynMediaManager::LibraryFileNames();
  const QString name = names[data[0] % names.size()];
  FuzzPutFile(library + name,
              QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)));
  {
    TVynMediaManager manager(library);
    manager.LoadAll();
    qsizetype seen = 0;
    TVynAllSongLinks *songs = manager.GetSongs();
    for (int i = 0; i < songs->GetSongCount(); ++i) {
      TVynSongItem *song = songs->GetSongItem(i);
      seen +=
          song->GetAlbumName().size() + song->GetArtistName().size() + song->GetFileName().size();
    }
    TVynAllAlbumLinks *albums = manager.GetAlbums();
    for (int i = 0; i < albums->GetAlbumCount(); ++i)
      seen += albums->GetAlbumItem(i)->GetArtistItem() != nullptr;
    seen += qsizetype(manager.TakeSaveSnapshot()->Files.size());
    if (seen < 0)
      __builtin_trap();
  }
  FuzzPutFile(library + name, kept[name]);
  QFile::remove(library + name + QStringLiteral(".damaged"));
  return 0;
}
