// Writes the seeds of the library's and the play queue's fuzz targets with the program's
// own savers: a library of 30 songs (with its folders, artists, albums, genres, playlists,
// habits and extra media), one seed per library file, and a play queue of local and online
// entries:
//   LibraryQueue_seeds <the corpus folder, fuzz/corpus>
#include "SeedFiles.h"
#include "library/SyntheticLibrary.h"
#include "playback/PlaylistTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: LibraryQueue_seeds <corpus folder>\n");
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir work;
  qputenv("ZYD_PLAYER_HOME", work.filePath(QStringLiteral("home")).toUtf8());
  ZydTest::StartPlaybackClasses();

  // The library: Library_fuzz's first byte picks the file the rest replaces.
  const QString library = work.filePath(QStringLiteral("library/"));
  {
    TVynMediaManager manager(library);
    ZydTest::FillLibrary(manager, 30, QStringLiteral("Seed"));
    if (!manager.SaveAll().Saved)
      return 1;
  }
  const QStringList names = TVynMediaManager::LibraryFileNames();
  for (int i = 0; i < names.size(); ++i)
    if (QFile::exists(library + names[i]))
      SeedPut(root + QStringLiteral("/Library"), names[i],
              QByteArray(1, char(i)) + SeedRead(library + names[i]));

  // The play queue.
  TVynSimplePlaylistManager queue;
  ZydTest::AddLocal(queue, QStringLiteral("/home/zyd/Music/一首歌.mp3"))->FileSize = 4'000'000;
  TVynSimplePlaylistItem *online = ZydTest::AddOnline(
      queue, QStringLiteral("Blue"),
      {{QStringLiteral("http://songs.example/1.mp3"), QStringLiteral("http://songs.example/2.mp3")},
       {QStringLiteral("http://mirror.example/3.wma")}});
  online->Keyword = QStringLiteral("blue song");
  online->SelectedGroup = 1;
  ZydTest::AddOnline(queue, QStringLiteral("Waiting"), {});
  queue.SetPlayingIndex(1);
  SeedPut(root + QStringLiteral("/Playlist"), QStringLiteral("queue"), queue.SaveToMemory());
  return 0;
}
