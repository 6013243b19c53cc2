// The online side of the play queue: asking for links and taking the result, caching the
// queue's songs one after the other, playing a song from the cache, turning a finished cache
// file into a local entry, moving to the next link group on failure or slowness, and
// releasing and restoring cached files. User-interface thread only.
#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/Platform/Messages.h"
#include "Components/Platform/ModuleFactory.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynSongItem.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The first link of the entry's group, empty when there is none.
QString GroupUrl(const TVynSimplePlaylistItem &entry, int index) {
  const TVynSongSearchSongLinksGroupItem *group = entry.LinkGroups()->GetItem(index);
  const TVynOnlineSongMultiUrlItem *link =
      group ? group->LinkData()->SongUrls()->GetItem(0) : nullptr;
  return link ? link->Url : QString();
}

// Every link of the entry's selected group, in the group's order.
QStringList GroupUrls(const TVynSimplePlaylistItem &entry) {
  QStringList urls;
  if (const TVynSongSearchSongLinksGroupItem *group =
          entry.LinkGroups()->GetItem(entry.SelectedGroup))
    for (int i = 0; i < group->LinkData()->SongUrls()->Count(); ++i)
      urls << group->LinkData()->SongUrls()->GetItem(i)->Url;
  return urls;
}

// A group is selected only for an index from 0 to Count()-1. MarkFailed sets -1, and
// ApplySearchResult sets -1 before it takes any groups. With 3 groups, 0, 1 and 2 pass; -1 and 3
// do not.
bool HasGroupInRange(const TVynSimplePlaylistItem &entry) {
  return entry.SelectedGroup >= 0 && entry.SelectedGroup < entry.LinkGroups()->Count();
}

// The name the cache's song has once complete (the download writes "<name>.down" until then).
QString FinalName(TUltraDownloadCacheItem &cache) {
  // Without a download item, the cache's TargetPath is taken as the song's name.
  const TUltraMultiDownloadItem *item = cache.DownloadItemIfAny();
  return item ? item->GetFinalFileName() : cache.TargetPath();
}

} // namespace

// The lambdas use this manager as their context object, so Qt drops the connections when the
// manager is destroyed.
void TVynSimplePlaylistManager::HookCache() {
  TUltraDownloadCacheItem &cache = *downloadCaches_->CacheItem();
  // Direct: the cache's signals come on this thread, and the queue's step runs inside them.
  using C = TUltraDownloadCacheItem;
  constexpr auto direct = Qt::DirectConnection;
  connect(
      &cache, &C::DownloadDone, this, [this] { CacheDownloadDone(); }, direct);
  connect(
      &cache, &C::DownloadFailed, this, [this] { CacheDownloadFailed(); }, direct);
  connect(
      &cache, &C::DownloadSlowly, this, [this] { CacheDownloadSlowly(); }, direct);
  // The playing entry, when it is the one cached, opens.
  connect(
      &cache, &C::ReadyToPlay, this, [this] { PlayCachedFile(); }, direct);
}

void TVynSimplePlaylistManager::HandleMessage(quint32 msg, quintptr wParam) {
  if (msg == downloadPlayItemMsgValue_) {
    // Carries the entry's serial: an entry removed meanwhile is not found and nothing runs.
    if (TVynSimplePlaylistItem *entry = EntryOfSerial(wParam))
      DownloadPlayItem(entry);
  } else if (msg == startCachesMsgValue_) {
    // A nonzero wParam comes from PostStartCaches(true), which asks for caching only. Searching
    // for links is skipped then, and also while the cache is already busy. StartNextCache itself
    // returns while the cache runs.
    if (downloadCaches_->CacheItem()->Running() || wParam != 0)
      StartNextCache();
    else
      SearchNextOrCache();
  }
}

// A linear scan over the queue that returns the first entry with the serial. Posted messages use
// it to find their entry again, because an entry may be deleted between the post and the delivery.
TVynSimplePlaylistItem *TVynSimplePlaylistManager::EntryOfSerial(quint64 serial) const {
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->GetItem(i)->Serial() == serial)
      return items_->GetItem(i);
  return nullptr;
}

// ---- links ---------------------------------------------------------------------------------

void TVynSimplePlaylistManager::BeginLinkSearch(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr)
    return;
  // Only Entry may hold the search item afterwards, so IndexOfSearchCacheItem maps the item's
  // signals back to this entry alone.
  for (int i = 0; i < items_->Count(); ++i)
    items_->GetItem(i)->SearchCacheItem = nullptr;
  if (SearchCaches) {
    TVynSongSearchCacheItem *item = SearchCaches->SearchItem();
    Entry->SearchCacheItem = item;
    // The relay builds one slot for each manager signal. The entry is looked up when the signal
    // fires instead of being captured, so the signal reaches whichever entry holds the item then.
    // Nothing is emitted when no entry is found.
    const auto relay = [this](void (TVynSimplePlaylistManager::*signal)(TVynSimplePlaylistItem *)) {
      return [this, signal](TVynSongSearchCacheItem *sender) {
        if (TVynSimplePlaylistItem *entry = items_->GetItem(IndexOfSearchCacheItem(sender)))
          emit(this->*signal)(entry);
      };
    };
    // Once: the relays of an earlier search of this item are replaced.
    disconnect(item, nullptr, this, nullptr);
    connect(item, &TVynSongSearchCacheItem::SearchStarted, this,
            relay(&TVynSimplePlaylistManager::NotifyStartSearch), Qt::DirectConnection);
    connect(item, &TVynSongSearchCacheItem::ValidCountChanged, this,
            relay(&TVynSimplePlaylistManager::NotifyValidSong), Qt::DirectConnection);
  }
  // The callback, when set, is handed the entry that now waits for links.
  Entry->PlayState = TVynSimplePlaylistItem::SearchingLinks;
  if (OnPlaySearchCache)
    OnPlaySearchCache(this, Entry);
}

// The order matters. Keyword and the first group's SearchKeyText take the entry's old Title before
// TakeGroupData replaces Title with the group's song title. A result with no groups leaves
// SelectedGroup at -1, keeps SearchCacheItem and returns false.
bool TVynSimplePlaylistManager::ApplySearchResult(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr || Entry->SearchCacheItem == nullptr)
    return false;
  Entry->SelectedGroup = -1;
  Entry->LinkGroups()->Assign(*Entry->SearchCacheItem->LinkGroups());
  if (!Entry->Title.isEmpty())
    Entry->Keyword = Entry->Title;
  TVynSongSearchSongLinksGroupItem *first = Entry->LinkGroups()->GetItem(0);
  if (first == nullptr)
    return false;
  if (!Entry->Title.isEmpty())
    first->LinkData()->SearchKeyText = Entry->Title;
  Entry->SelectedGroup = 0;
  TakeGroupData(Entry);
  // The entry's FileName becomes the first group's first link. StartNextCache later sees that no
  // such file exists and caches it.
  Entry->FileName = GroupUrl(*Entry, 0);
  Entry->TriedGroups = 1;
  Entry->SearchCacheItem = nullptr;
  Entry->PlayState = TVynSimplePlaylistItem::Idle;
  return true;
}

// If the failed entry is playing, playback is stopped and listeners hear that nothing plays.
// MarkFailed sets FileMissing, so SearchNextOrCache does not search this entry again until it is
// played.
void TVynSimplePlaylistManager::LinkSearchFailed(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr)
    return;
  if (playing_ && Entry == PlayingItem()) {
    Stop();
    FirePlayingChanged(playingIndex_, false);
  }
  Entry->SearchCacheItem = nullptr;
  MarkFailed(Entry);
  emit RefreshView();
}

// Precondition: SelectedGroup must name an existing group, because the group is dereferenced
// unchecked. Duration is reset to 0 so that KernelStreamMoved fills it in from the kernel.
void TVynSimplePlaylistManager::TakeGroupData(TVynSimplePlaylistItem *entry) {
  const TVynOnlineSongLinkDataItem &data =
      *entry->LinkGroups()->GetItem(entry->SelectedGroup)->LinkData();
  entry->Kind = TVynSimplePlaylistItem::OnlineKind;
  entry->SongType = data.SongType;
  entry->Title = data.SongTitle;
  entry->Artist = data.ArtistTitle;
  entry->Album = data.AlbumTitle;
  entry->FileSize = data.SongFileSize;
  entry->Duration = 0;
}

bool TVynSimplePlaylistManager::SelectNextLinkGroup(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr || !HasGroupInRange(*Entry))
    return false;
  // The index wraps round: with 3 groups, selected 2 moves to 0. TriedGroups in TryNextGroup stops
  // the cycling.
  Entry->SelectedGroup = (Entry->SelectedGroup + 1) % Entry->LinkGroups()->Count();
  // TakeGroupData forces OnlineKind, so the entry's kind is saved and put back.
  const quint8 kind = Entry->Kind;
  TakeGroupData(Entry);
  Entry->Kind = kind;
  emit RefreshView();
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  // Whichever entry owns the single cache item loses it, which need not be Entry.
  if (TVynSimplePlaylistItem *owner = items_->GetItem(IndexOfDownloadCacheItem(cache))) {
    cache->Stop();
    owner->CacheItem = nullptr;
  }
  // The old group's file goes, together with any partial download files. The cleared FileName
  // makes DownloadPlayItem start a fresh download from the new group's links.
  emit DeleteLocalFile(Entry);
  DeleteCacheFile(Entry->FileName, true);
  Entry->FileName.clear();
  return true;
}

// ---- the queue's steps ---------------------------------------------------------------------

void TVynSimplePlaylistManager::PostStartCaches(bool CacheOnly) {
  // Posted, not called, so the step runs later from the form's message loop, after the current
  // signal handler returns.
  Platform::PostMessage(PlaylistForm()->Id(), startCachesMsgValue_, CacheOnly ? 1 : 0);
}

void TVynSimplePlaylistManager::PostDownloadPlayItem(TVynSimplePlaylistItem *Entry) {
  if (Entry)
    Platform::PostMessage(PlaylistForm()->Id(), downloadPlayItemMsgValue_, Entry->Serial());
}

// One link search runs at a time. The first online entry with no link groups that has not failed
// is searched. When none is left, the search manager is freed and caching continues.
void TVynSimplePlaylistManager::SearchNextOrCache() {
  if (SearchCaches && SearchCaches->Active())
    return;
  for (int i = 0; i < items_->Count(); ++i)
    items_->GetItem(i)->SearchCacheItem = nullptr;
  for (int i = 0; i < items_->Count(); ++i) {
    TVynSimplePlaylistItem *entry = items_->GetItem(i);
    // A failed entry waits until it is played again.
    if (entry->Kind == TVynSimplePlaylistItem::OnlineKind && entry->LinkGroups()->Count() == 0 &&
        entry->PlayState != TVynSimplePlaylistItem::FileMissing) {
      SearchItemLinks(entry);
      return;
    }
  }
  if (SearchCaches)
    SearchCaches->FreeSearchMan();
  StartNextCache();
}

// One cache item serves the whole queue, so nothing starts while it runs. Every entry's CacheItem
// is cleared, and the first entry with groups whose FileName is not an existing file is posted. A
// link URL as FileName counts as missing.
void TVynSimplePlaylistManager::StartNextCache() {
  if (downloadCaches_->CacheItem()->Running())
    return;
  for (int i = 0; i < items_->Count(); ++i)
    items_->GetItem(i)->CacheItem = nullptr;
  for (int i = 0; i < items_->Count(); ++i) {
    TVynSimplePlaylistItem *entry = items_->GetItem(i);
    // Only an entry with link groups can be cached: the disk is asked about those alone,
    // so a long queue of local songs costs no look at their files.
    if (entry->LinkGroups()->Count() > 0 && !TUltraSysUtils::FileExists(entry->FileName)) {
      PostDownloadPlayItem(entry);
      return;
    }
  }
}

void TVynSimplePlaylistManager::DownloadPlayItem(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr)
    return;
  // Any entry that currently owns the cache is stopped first, so two entries never share the item.
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  if (TVynSimplePlaylistItem *owner = items_->GetItem(IndexOfDownloadCacheItem(cache))) {
    cache->Stop();
    owner->CacheItem = nullptr;
  }
  for (int i = 0; i < items_->Count(); ++i)
    items_->GetItem(i)->CacheItem = nullptr;
  if (!HasGroupInRange(*Entry))
    return;
  // When a partial download of FileName exists, the cache resumes it. Otherwise it starts over
  // from the selected group's links and expected size.
  if (!Entry->FileName.isEmpty() && TUltraMultiDownloadItem::PartialFileExists(Entry->FileName)) {
    cache->Start(Entry->FileName);
  } else {
    cache->TargetSize = Entry->FileSize;
    cache->Urls = GroupUrls(*Entry);
    cache->Start();
    Entry->FileName.clear(); // the download names its file when its start runs
  }
  Entry->CacheItem = cache;
  Entry->PlayState = TVynSimplePlaylistItem::Caching;
}

// Reached through ReadyToPlay. The cache is opened only while the queue plays unpaused and the
// kernel is not yet playing.
void TVynSimplePlaylistManager::PlayCachedFile() {
  TVynSimplePlaylistItem *entry = PlayingItem();
  // Only the song the cache works for opens: another playing entry (one still searching)
  // would be handed this song's file.
  if (entry == nullptr || !playing_ || paused_ || playCore_->GetPlaying() ||
      entry->CacheItem != downloadCaches_->CacheItem())
    return;
  // The kernel is stopped and closed before the cached file is opened in its place.
  playCore_->Stop();
  playCore_->Close();
  if (entry->FileName.isEmpty())
    entry->FileName = FinalName(*downloadCaches_->CacheItem());
  if (!entry->FileName.isEmpty())
    OpenAndPlay(entry->FileName);
}

// ---- the cache's outcome -------------------------------------------------------------------

void TVynSimplePlaylistManager::CacheDownloadDone() {
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  TVynSimplePlaylistItem *entry = items_->GetItem(IndexOfDownloadCacheItem(cache));
  if (entry == nullptr)
    return;
  // The flag is true only when playback was paused by this method. The song is paused and the
  // cache locked while its file is renamed and possibly moved.
  const bool paused = playing_ && entry == PlayingItem() && !paused_;
  if (paused) {
    Pause();
    cache->Lock();
  }
  // Whatever throws, the catch unlocks the cache and resumes the song before rethrowing, so an
  // exception never leaves playback paused.
  try {
    ApplyRealFormat(entry);
    if (CacheDoneMoveToDownloaded) {
      cache->Stop();
      MoveToDownloadFolder(entry);
      emit PlayItemDownloadedDone(entry);
    }
    entry->CacheItem = nullptr;
    TVynSongItem *song = entry->LibrarySong();
    // The library's copy of the song follows the entry's new file name.
    if (TVynFileItem *file = song ? song->GetFileItem() : nullptr;
        file && file->FileName() != entry->FileName)
      file->SetFileName(entry->FileName);
  } catch (...) {
    if (paused) {
      cache->Unlock();
      Resume();
    }
    throw;
  }
  if (paused) {
    cache->Unlock();
    Resume();
  }
  // A song that completed before its pre-buffer was reached starts here as a local file.
  if (playing_ && !playCore_->GetPlaying() && entry == PlayingItem())
    Play(playingIndex_);
  // Caching moves on to the next entry in the queue.
  PostStartCaches(false);
}

void TVynSimplePlaylistManager::ApplyRealFormat(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr)
    return;
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  TUltraMultiDownloadItem *item = cache->DownloadItemIfAny();
  // Only a target that can be opened for reading is renamed and turned into a local entry.
  // PlayState becomes Played either way.
  const QString target = FinalName(*cache);
  if (!target.isEmpty() && QFile(target).open(QIODevice::ReadOnly)) {
    // ".mp3" is used when no formats module exists or the real format is not known.
    QString extension = QStringLiteral(".mp3");
    std::shared_ptr<IVynFormats> formats =
        VynMediaFormats ? VynMediaFormats
                        : Platform::CreateModuleAs<IVynFormats>(QLatin1String(VynFormatsProgId));
    if (formats) {
      // The lock is held while the shared format object is set to the real format and its
      // extension is read.
      TVynFormatsLock lock(*formats);
      const int real = formats->GetRealFormat(target);
      if (real >= 0) {
        auto format = formats->GetFormat();
        format->SetFormatIndex(real);
        if (!format->Extension().isEmpty())
          extension = format->Extension();
      }
    }
    const QFileInfo info(target);
    // completeBaseName drops only the last suffix. With an extension of ".m4a", "/c/a.b.mp3"
    // becomes "/c/a.b.m4a".
    const QString renamed = info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
    // A rename refused (a file of the new name is there) leaves the entry on the finished
    // file, which still holds the song.
    const bool moved = renamed == target || (item && item->RenameTargetFile(renamed));
    // Once the file is local, the download's links are dropped.
    if (item)
      item->Urls()->Clear();
    Entry->FileName = moved ? renamed : target;
    Entry->Kind = TVynSimplePlaylistItem::LocalKind;
  }
  Entry->PlayState = TVynSimplePlaylistItem::Played;
}

void TVynSimplePlaylistManager::MoveToDownloadFolder(TVynSimplePlaylistItem *Entry) {
  // Only a file that exists directly in the cache folder is handed on.
  if (Entry == nullptr || !InCacheFolder(Entry->FileName) ||
      !TUltraSysUtils::FileExists(Entry->FileName))
    return;
  TVynDownloadedSongData data;
  data.CachedFileName = Entry->FileName;
  data.SongTitle = Entry->Title;
  data.ArtistTitle = Entry->Artist;
  data.AlbumTitle = Entry->Album;
  data.DownloadUrls = GroupUrls(*Entry);
  if (const TVynSongSearchSongLinksGroupItem *group =
          Entry->LinkGroups()->GetItem(Entry->SelectedGroup))
    data.SearchKeyText = group->LinkData()->SearchKeyText;
  const QString moved =
      OnSendSongToDownloadFolder ? OnSendSongToDownloadFolder(this, data) : QString();
  // An empty result from the callback, or no callback, leaves the entry on its cache file.
  // Otherwise the cache is told of the new path, and the copy in the cache folder is deleted.
  if (!moved.isEmpty()) {
    downloadCaches_->CacheItem()->SetMovedFileName(moved);
    const QString cached = Entry->FileName;
    Entry->FileName = moved;
    DeleteCacheFile(cached, false);
  }
  if (Entry == PlayingItem() && playing_) {
    Entry->PlayState = TVynSimplePlaylistItem::Played;
    playCore_->ChangeFileName(moved);
  }
  emit RefreshView();
  emit NotifySongDownloadDone(Entry);
}

// TriedGroups counts the groups used since the entry was played or took its groups. With 3 groups
// it goes 1, 2, 3, and at 3 this returns false.
bool TVynSimplePlaylistManager::TryNextGroup(TVynSimplePlaylistItem *entry) {
  entry->TriedGroups = std::max(entry->TriedGroups, 1); // the selected one is being tried
  if (entry->TriedGroups >= entry->LinkGroups()->Count() || !SelectNextLinkGroup(entry))
    return false;
  ++entry->TriedGroups;
  // While the entry plays, the kernel reads from the cache, so the kernel is closed. Otherwise
  // only the cache stops.
  if (entry == PlayingItem()) {
    playCore_->Stop();
    playCore_->Close();
  } else {
    downloadCaches_->CacheItem()->Stop();
  }
  PostDownloadPlayItem(entry);
  emit RefreshView();
  return true;
}

// Every group failed since the entry took them (or was played): the entry is marked failed
// instead of cycling through its groups for ever; playing it again searches it afresh.
void TVynSimplePlaylistManager::CacheDownloadFailed() {
  // The entry's serial is kept because PlayNext may delete the entry. The pointer is only used
  // again if EntryOfSerial still finds the entry.
  TVynSimplePlaylistItem *entry =
      items_->GetItem(IndexOfDownloadCacheItem(downloadCaches_->CacheItem()));
  if (entry && TryNextGroup(entry))
    return;
  if (entry) {
    const quint64 serial = entry->Serial();
    // The next song plays only when the failed entry is the one playing and playback is not
    // paused.
    if (playing_ && entry == PlayingItem() && !paused_)
      PlayNext(); // may remove a played online entry
    if ((entry = EntryOfSerial(serial)))
      MarkFailed(entry);
  }
  PostStartCaches(false);
}

// After this, SearchNextOrCache skips the entry, and PlayOnline, finding no groups, searches it
// again.
void TVynSimplePlaylistManager::MarkFailed(TVynSimplePlaylistItem *entry) {
  entry->CacheItem = nullptr;
  entry->LinkGroups()->Clear();
  entry->SelectedGroup = -1;
  entry->FileName.clear();
  entry->PlayState = TVynSimplePlaylistItem::FileMissing;
}

// A slow download moves on only while groups remain untried, then keeps downloading.
void TVynSimplePlaylistManager::CacheDownloadSlowly() {
  // TryNextGroup returning false does nothing here, so the slow download continues.
  if (TVynSimplePlaylistItem *entry =
          items_->GetItem(IndexOfDownloadCacheItem(downloadCaches_->CacheItem())))
    TryNextGroup(entry);
}

// ---- cache files ---------------------------------------------------------------------------

bool TVynSimplePlaylistManager::InCacheFolder(const QString &path) const {
  // Only a file directly inside the folder counts; "<folder>/sub/x" does not. Relative paths,
  // empty paths and an empty folder give false. cleanPath removes "." parts and trailing
  // separators before the compare.
  const QString folder = downloadCaches_->CacheFolder();
  if (folder.isEmpty() || path.isEmpty() || !QDir::isAbsolutePath(path))
    return false;
  return QFileInfo(QDir::cleanPath(path)).path() == QDir::cleanPath(folder);
}

void TVynSimplePlaylistManager::DeleteCacheFile(const QString &path, bool partialsToo) {
  if (!InCacheFolder(path))
    return;
  const QFileInfo info(path);
  // A dangling symlink reports exists() false, so isSymLink is checked as well. Partial files are
  // deleted only when nothing of that name exists.
  if (info.exists() || info.isSymLink())
    QFile::remove(path); // unlinks a link, never what it points to
  else if (partialsToo)
    TUltraMultiDownloadMan::DeletePartialFiles(QDir::cleanPath(path));
}

// Any running link search stops, whichever entry it serves. If the entry owns the cache, the cache
// is stopped and released and its partials deleted. If the entry owns no cache, its finished cache
// file is deleted. If it owns another cache, its files are left alone.
void TVynSimplePlaylistManager::ReleaseCaches(TVynSimplePlaylistItem *Entry) {
  if (Entry == nullptr)
    return;
  Entry->SearchCacheItem = nullptr;
  if (SearchCaches)
    SearchCaches->Stop();
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  if (Entry->CacheItem == cache && cache) {
    cache->Stop();
    cache->ReleaseDownload();
    if (InCacheFolder(Entry->FileName))
      TUltraMultiDownloadMan::DeletePartialFiles(QDir::cleanPath(Entry->FileName));
    Entry->CacheItem = nullptr;
  } else if (Entry->CacheItem == nullptr) {
    DeleteCacheFile(Entry->FileName, false);
  }
  PostStartCaches(false);
}

void TVynSimplePlaylistManager::ClearQueue(bool DeleteAll) {
  playingIndex_ = -1;
  FirePlayingChanged(-1, false);
  bool kept = false;
  // The loop runs backwards so that Delete(i) does not shift the entries still to be visited.
  for (int i = items_->Count() - 1; i >= 0; --i) {
    TVynSimplePlaylistItem *entry = items_->GetItem(i);
    // Without DeleteAll, an entry whose FileName is not an existing file stays in the queue. Each
    // ReleaseCaches also posts a start-caches message.
    if (!DeleteAll && !TUltraSysUtils::FileExists(entry->FileName)) {
      kept = true;
      continue;
    }
    ReleaseCaches(entry);
    items_->Delete(i);
  }
  // An empty queue is also cleared.
  if (!kept)
    items_->Clear();
  if (DeleteAll)
    downloadCaches_->ClearFolder();
}

// The cache folder is emptied at the end. Entries stored there therefore go back to online entries
// on their selected group's first link, and an entry without a selected group gets an empty name.
void TVynSimplePlaylistManager::RestoreCachedItems() {
  const QString folder = downloadCaches_->CacheFolder();
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    return;
  for (int i = 0; i < items_->Count(); ++i) {
    TVynSimplePlaylistItem *entry = items_->GetItem(i);
    if (!InCacheFolder(entry->FileName))
      continue;
    entry->Kind = TVynSimplePlaylistItem::OnlineKind;
    entry->FileName = GroupUrl(*entry, entry->SelectedGroup);
  }
  downloadCaches_->ClearFolder();
}
