// Feeds the play queue's file ("Playlist.dat"): the queue loads the input, saves itself and
// a second queue loads what it saved. The second holds as many entries, each with as many
// link groups, as the first: what a load keeps, a save and a load keep too.
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "FuzzFiles.h"
#include "library/model/VynLibraryClasses.h"
#include "online/OnlineClasses.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynSimplePlaylistManager.h"

#include <QCoreApplication>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::vector<int> Shape(const TVynSimplePlaylistManager &queue) {
  std::vector<int> shape;
  for (int i = 0; i < queue.Items()->Count(); ++i)
    shape.push_back(queue.Items()->GetItem(i)->LinkGroups()->Count());
  return shape;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  qputenv("ZYD_PLAYER_HOME",
          (QDir::tempPath() + QStringLiteral("/zyd-fuzz-Playlist-%1").arg(getpid())).toUtf8());
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterOnlineClasses();
  RegisterPlaybackClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString file =
      FuzzInputFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), "queue");
  TVynSimplePlaylistManager queue;
  queue.LoadFromFile(file);
  QFile::remove(file + QStringLiteral(".damaged"));
  const QString saved = file + QStringLiteral(".saved");
  if (!queue.SaveToFile(saved))
    __builtin_trap();
  TVynSimplePlaylistManager again;
  if (!again.LoadFromFile(saved) || Shape(again) != Shape(queue) ||
      again.PlayingIndex() != queue.PlayingIndex())
    __builtin_trap();
  return 0;
}
