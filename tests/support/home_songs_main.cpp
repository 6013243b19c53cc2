// What a program home holds, read with the program's own library and play queue code, for
// tests that run the real program and look at its files after it ended:
//   zyd_home_songs HOME
// prints one line per item, fields separated by tabs:
//   song     Title  Artist  File    every song of the library (HOME/Librarys/)
//   recent   Title  File            the recently played list, newest first
//   queue    Title  File            the play queue file (HOME/Playlist.dat), in order
//   playing  Index                  the queue's playing index
// Exit code 1 when a library file could not be loaded.
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "library/model/VynLibraryClasses.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynSongItem.h"
#include "online/OnlineClasses.h"
#include "playback/PlaybackClasses.h"
#include "playback/VynSimplePlaylistManager.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

void PrintLine(const QStringList &fields) {
  std::printf("%s\n", fields.join(QLatin1Char('\t')).toUtf8().constData());
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s HOME\n", argv[0]);
    return 2;
  }
  // The program's paths follow its home, as they do in the program.
  qputenv("ZYD_PLAYER_HOME", QDir(QString::fromLocal8Bit(argv[1])).absolutePath().toLocal8Bit());
  InitGlobalPaths();
  RegisterLibraryClasses();
  RegisterPlaybackClasses();
  // Entries of songs found on the web hold their links.
  RegisterOnlineClasses();

  TVynMediaManager library(UserDataPath + QStringLiteral("Librarys/"));
  if (const QStringList failed = library.LoadAll(); !failed.isEmpty()) {
    std::fprintf(stderr, "not loaded: %s\n", qPrintable(failed.join(QStringLiteral(", "))));
    return 1;
  }
  TVynAllSongLinks &songs = *library.GetSongs();
  for (int i = 0; i < songs.GetSongCount(); ++i) {
    TVynSongItem *song = songs.GetSongItem(i);
    PrintLine({QStringLiteral("song"), song->Title, song->GetArtistName(), song->GetFileName()});
  }
  TVynRecentlyPlayedSongsItem &recent = *library.GetMyHabits()->RecentlyPlayedSongs();
  for (int i = 0; i < recent.Count(); ++i)
    if (TVynSongItem *song = recent.GetEntry(i)->GetSong())
      PrintLine({QStringLiteral("recent"), song->Title, song->GetFileName()});

  TVynSimplePlaylistManager queue;
  queue.LoadFromFile(VynPlaylistFileName());
  for (int i = 0; TVynSimplePlaylistItem *entry = queue.Items()->GetItem(i); ++i)
    PrintLine({QStringLiteral("queue"), entry->Title, entry->FileName});
  PrintLine({QStringLiteral("playing"), QString::number(queue.PlayingIndex())});
  std::fflush(stdout);
  return 0;
}
