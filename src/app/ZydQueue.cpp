/*
 * Turns each queue command into calls on the services' playlist (List) and ends it with Edited, so
 * every window showing the queue can follow. The adding commands find the new entry's row by
 * looking the entry up in the items, and Show plays it when asked. RemoveFiles walks from the
 * bottom and keeps the playing index on the same entry. Of these commands, only Clear and
 * ListEdited save the queue themselves.
 */
#include "app/ZydQueue.h"

#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "app/ZydDownloads.h"
#include "app/ZydServices.h"
#include "library/model/VynSongItem.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/VynSimplePlaylistManager.h"

namespace {

// The search record of a finished download, nullptr when it carries none.
const TVynOnlineSongLinkDataItem *SearchRecordOf(const TUltraMultiDownloadItem *job) {
  // Null for a null job or for one without extra data.
  const TVynSongDownloadItemExData *data = job ? TZydDownloads::ExDataOf(job) : nullptr;
  return data ? data->SongData() : nullptr;
}

} // namespace

TZydQueue::TZydQueue(TZydServices &services, QObject *parent)
    : QObject(parent), services_(services) {}

TVynSimplePlaylistManager &TZydQueue::List() const {
  return services_.Queue();
}

int TZydQueue::Show(int row, bool playNow) {
  if (playNow)
    List().Play(row);
  emit Edited(row, playNow);
  return row;
}

int TZydQueue::AddKeyword(const QString &keyword, bool playIfIdle, bool quiet, int index) {
  if (keyword.isEmpty())
    return -1;
  TVynSimplePlaylistManager &list = List();
  TVynSimplePlaylistItem *entry = list.AddOnlineSong(keyword, index);
  if (!entry)
    return -1;
  // AddOnlineSong answers the entry, not its row, so the row is looked up.
  const int row = list.Items()->IndexOf(entry);
  const bool play = playIfIdle && !PlayingSong();
  if (play)
    list.Play(row);
  // Edited shows the playing row only when this call started playback; otherwise it passes -1.
  emit Edited(play ? list.PlayingIndex() : -1, false);
  if (!quiet)
    emit KeywordQueued(entry->Title);
  list.PostStartCaches(false);
  return row;
}

bool TZydQueue::PlayingSong() const {
  const TVynSimplePlaylistManager &list = List();
  const TVynSimplePlaylistItem *entry = list.Playing() ? list.PlayingItem() : nullptr;
  // An online entry with no link groups yet counts as playing no song.
  return entry && !(entry->Kind == TVynSimplePlaylistItem::OnlineKind &&
                    entry->LinkGroups()->Count() == 0);
}

int TZydQueue::InsertLibrarySong(int index, TVynSongItem *song) {
  if (!song)
    return -1;
  const QString file = song->GetFileName();
  int row;
  if (TUltraSysUtils::FileExists(file)) {
    row = AddLocalFile(file, int(song->SongType), song->Title, song->GetArtistName(),
                       song->GetAlbumName(), 0, false, index);
  } else {
    const QString artist = song->GetArtistName();
    // For example, title "Blue" and artist "Trio" give the keyword "Blue Trio"; an empty artist
    // leaves the title alone.
    const QString keyword = artist.isEmpty() ? song->Title : song->Title + QLatin1Char(' ') + artist;
    row = AddKeyword(keyword, false, true, index);
  }
  if (TVynSimplePlaylistItem *entry = List().Items()->GetItem(row))
    entry->SetLibrarySong(song);
  return row;
}

int TZydQueue::AddLocalFile(const QString &fileName, int songType, const QString &title,
                            const QString &artist, const QString &album, qint64 size,
                            bool playNow, int index) {
  if (!TUltraSysUtils::FileExists(fileName))
    return -1;
  TVynSimplePlaylistItem *entry =
      services_.NewFilledEntry(index, TVynSimplePlaylistItem::LocalKind, fileName,
                               {songType, title, artist, album, size}, playNow);
  if (!entry)
    return -1;
  if (const TVynLocalDownloadManager *catalog = services_.Downloads().DownloadCatalog()) {
    // A negative index means no completed entry has this file, and no record is copied.
    const int done = catalog->IndexOfCompletedFile(fileName);
    if (const TVynLocalDownItemObject *item = done >= 0 ? catalog->CompleteNode->GetItem(done) : nullptr)
      if (const TVynOnlineSongLinkDataItem *record = SearchRecordOf(item->DownloadItem()))
        entry->LinkGroups()->AddNewItem()->LinkData()->Assign(*record);
  }
  return Show(List().Items()->IndexOf(entry), playNow);
}

int TZydQueue::AddDownloadedItem(TUltraMultiDownloadItem *job, const TVynFileTags *tags) {
  // Edited is emitted only when the services added an entry.
  const int row = services_.AddDownloadedItem(job, tags);
  if (row >= 0)
    emit Edited(-1, false);
  return row;
}

void TZydQueue::PlayIndex(int index) {
  List().Play(index);
  emit Edited(List().PlayingIndex(), false);
}

void TZydQueue::Stop() {
  List().Stop();
  emit Edited(-1, false);
}

void TZydQueue::RemoveByFileName(const QString &fileName) {
  // The queue is stopped up front, so RemoveFiles finds no playing entry to adjust; when it
  // removes nothing, Edited is emitted here so the views still learn of the stop.
  List().Stop();
  List().SetPlayingIndex(-1);
  if (RemoveFiles({fileName}) == 0)
    emit Edited(-1, false);
}

int TZydQueue::RemoveFiles(const QSet<QString> &fileNames) {
  TVynSimplePlaylistManager &list = List();
  int removed = 0;
  // Walking from the last row keeps the rows still to visit in place as entries are deleted; an
  // empty set removes nothing.
  for (int row = list.Items()->Count() - 1; row >= 0 && !fileNames.isEmpty(); --row) {
    TVynSimplePlaylistItem *entry = list.Items()->GetItem(row);
    if (!fileNames.contains(entry->FileName))
      continue;
    // For example, with entry 5 playing, deleting row 2 moves the playing index to 4, still the
    // same entry; deleting row 5 stops playback; deleting row 7 leaves it at 5.
    if (row == list.PlayingIndex()) {
      list.Stop();
      list.SetPlayingIndex(-1);
    } else if (row < list.PlayingIndex()) {
      list.SetPlayingIndex(list.PlayingIndex() - 1);
    }
    // Caches are released while the entry still exists, before Delete removes it.
    list.ReleaseCaches(entry);
    list.Items()->Delete(row);
    ++removed;
  }
  if (removed > 0)
    emit Edited(-1, false);
  return removed;
}

void TZydQueue::Clear() {
  TVynSimplePlaylistManager &list = List();
  list.Stop();
  // The link searches stop before the queue is cleared, and the empty queue is saved at once.
  if (TVynSongSearchCaches *search = list.SearchCaches.Get())
    search->Stop();
  list.ClearQueue(true);
  services_.SaveQueue();
  emit Edited(-1, false);
}

void TZydQueue::ListEdited() {
  services_.SaveQueue();
  emit Edited(-1, false);
}
