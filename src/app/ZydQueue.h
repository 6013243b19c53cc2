#pragma once

// The play queue's commands (TZydServices::QueueCommands()), which no window owns: a keyword,
// a library song, a local file or a finished download enters the queue; an index plays;
// the queue stops; the entries of a file leave it. Every window and service that edits the
// queue calls these (the library through IVynPlayCenterWindow, which the program's start
// hands to the library shell); the windows that show the queue follow Edited and
// KeywordQueued.
//
// Every adding command answers the new entry's index, -1 when nothing was added; a new
// entry goes where the services' NewEntryIndex puts it unless an index is given.
//
// UI thread only.

#include "library/VynShellIntf.h"

#include <QObject>
#include <QSet>
#include <QString>

class TUltraMultiDownloadItem;
struct TVynFileTags;
class TVynSimplePlaylistManager;
class TVynSongItem;
class TZydServices;

class TZydQueue : public QObject, public IVynPlayCenterWindow {
  Q_OBJECT
public:
  explicit TZydQueue(TZydServices &services, QObject *parent = nullptr);

  // Queues Keyword as an online entry at Index (-1: where the queue puts new online songs)
  // and asks the queue to search its links; with PlayIfIdle it plays unless the queue plays
  // a song (PlayingSong). Unless Quiet, KeywordQueued names it. -1 for an empty keyword.
  int AddKeyword(const QString &keyword, bool playIfIdle, bool quiet, int index = -1);
  // The queue plays an entry that has a song: a playing online entry still waiting for its
  // links has none yet (its search may find nothing), and a new keyword to play now plays
  // instead of waiting behind it.
  bool PlayingSong() const;
  // The song's file when it exists, else a quiet online entry for its title and artist;
  // either way the entry is linked to the song.
  int InsertLibrarySong(int index, TVynSongItem *song);
  // IVynPlayCenterWindow: InsertLibrarySong where new entries go.
  int AddLibrarySong(TVynSongItem *song) override { return InsertLibrarySong(-1, song); }
  // Only an existing file; with PlayNow the queue stops first and plays the new entry.
  // A completed download of that file lends the entry a copy of its search record.
  int AddLocalFile(const QString &fileName, int songType, const QString &title,
                   const QString &artist, const QString &album, qint64 size, bool playNow,
                   int index = -1);
  // The services' AddDownloadedItem (Tags: the finished file's, when read already).
  int AddDownloadedItem(TUltraMultiDownloadItem *job, const TVynFileTags *tags = nullptr);
  // The entry at Index plays.
  void PlayIndex(int index) override;
  void Stop();
  // IVynPlayCenterWindow: Stop.
  void actStopExecute(TVynSongsManager *) override { Stop(); }
  // Stops the queue (playing index -1) and deletes every entry of exactly that file name,
  // its caches released.
  void RemoveByFileName(const QString &fileName);
  // Deletes every entry of exactly one of these file names, its caches released; the queue
  // stops only when its playing entry is one of them (its playing index then -1). The count
  // of entries deleted; Edited follows when there was one.
  int RemoveFiles(const QSet<QString> &fileNames);
  // IVynPlayCenterWindow: the queue stops, its link searches and cache too, every entry is
  // deleted, and the empty queue is saved.
  void Clear() override;
  // IVynPlayCenterWindow: the queue is saved and Edited follows.
  void ListEdited() override;

signals:
  // The entries or the playing entry changed by a command. ShownRow: the row to bring into
  // view, -1 for none; Played: the entry there plays now.
  void Edited(int shownRow, bool played);
  // A keyword entered the queue as the online entry titled Title (not when quiet).
  void KeywordQueued(const QString &title);

private:
  TVynSimplePlaylistManager &List() const;
  // The new entry's row, played when PlayNow; Edited follows.
  int Show(int row, bool playNow);

  TZydServices &services_;
};
