/*
 * Joins the play queue, its play core and download caches, the search caches, the downloads and
 * the search in one object, which passes their events on as its own signals. The queue is saved
 * through a background saver; each save also writes the playing index, and each write is reported
 * to the downloads, so a finished song leaves the job list only once the queue holding it is
 * written. LoadQueue restores the queue and then settles the downloads' finished songs. Search
 * results for queue entries come back through the search caches. The rest builds queue entries and
 * renames finished files.
 */
#include "app/ZydServices.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "app/ZydBackgroundSave.h"
#include "app/ZydDownloads.h"
#include "app/ZydQueue.h"
#include "app/ZydSearch.h"
#include "library/VynShellIntf.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSearchModules.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"

#include <QFileInfo>

namespace {

// A queue that could not be written is tried again after this long (or at the next change).
constexpr int kQueueRetryMs = 5000;

} // namespace

TZydServices::TZydServices(const QString &dataFolder, QObject *parent)
    : QObject(parent), searchModules_(std::make_unique<TVynSearchModules>()),
      queue_(std::make_unique<TVynSimplePlaylistManager>()),
      downloads_(std::make_unique<TZydDownloads>(*this, dataFolder)),
      search_(std::make_unique<TZydSearch>(*downloads_)),
      queueCommands_(std::make_unique<TZydQueue>(*this)) {
  // The queue's editors tell no change of an entry: each save makes every entry anew.
  queueSave_ = std::make_unique<TZydBackgroundSave>(
      VynPlaylistFileName(),
      TZydBackgroundSave::TSource{
          [this](qint64 untilTick) { return queue_->MakeSaveAhead(untilTick); },
          [this] {
            // Each save writes the playing index to the settings file before it takes the queue's
            // bytes.
            WriteQueueIndex();
            return queue_->TakeSaveBytes();
          },
          false, [this] { queue_->DropSaveAhead(); }},
      kQueueRetryMs);
  queueSave_->OnNotSaved = [this](int error) {
    // QueueNotSaved carries what the downloads make of the error code.
    emit QueueNotSaved(downloads_->WriteFailure(error));
  };
  // A finished song leaves the job list once the queue it entered is on disk too.
  queueSave_->OnWritten = [this](quint64 save, bool ok, bool now) {
    // The save number, its outcome and the now flag go to the downloads as given.
    downloads_->QueueWritten(save, ok, now);
  };
  HookQueue();
  HookSearch();
}

TZydServices::~TZydServices() {
  queueSave_->OnWritten = nullptr; // the downloads go before it
}

void TZydServices::HookQueue() {
  TVynSimplePlaylistManager &queue = *queue_;
  // Direct: each is passed on inside the queue's step, before the queue goes on (PlayDone
  // before the next song starts).
  using Q = TVynSimplePlaylistManager;
  constexpr auto direct = Qt::DirectConnection;
  connect(&queue, &Q::PlayingChanged, this, &TZydServices::PlayingChanged, direct);
  connect(
      &queue, &Q::SongChanged, this,
      [this] {
        emit QueueChanged();
        // Every song change is announced, then saved through SaveQueue, which drops any copy in
        // progress before asking for a new one.
        SaveQueue();
      },
      direct);
  connect(&queue, &Q::StreamMoved, this, &TZydServices::PositionMoved, direct);
  connect(&queue, &Q::PlayDone, this, &TZydServices::PlayDone, direct);
  connect(&queue, &Q::NotifyStartSearch, this, &TZydServices::SearchStarted, direct);
  connect(&queue, &Q::NotifyValidSong, this, &TZydServices::ValidSongFound, direct);
  connect(&queue, &Q::RefreshView, this, &TZydServices::ViewChanged, direct);
  connect(&queue, &Q::NotifySongDownloadDone, this, &TZydServices::SongDownloadDone, direct);
  connect(&queue, &Q::PlayItemDownloadedDone, this, &TZydServices::PlayItemDownloaded, direct);
  connect(&queue, &Q::AfterPlay, this, &TZydServices::AfterPlay, direct);
  // The one search of the entry, run by the services.
  queue.OnPlaySearchCache = [this](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *entry) {
    SearchLinksForEntry(entry);
  };

  TVynPlayCenter &core = *queue.PlayCore();
  connect(&core, &TVynPlayCenter::Playing, this, &TZydServices::SongPlaying, direct);
  connect(
      &core, &TVynPlayCenter::StatusText, this,
      [this](const QVariant &text) { emit StatusText(text.toString()); }, direct);
  connect(
      &core, &TVynPlayCenter::DRMUsed, this,
      [this] {
        emit DrmUsed();
        // A song that uses DRM is reported and skipped: the queue moves on to the next song at
        // once.
        queue_->PlayNext();
      },
      direct);

  TUltraDownloadCaches &caches = *queue.DownloadCaches();
  connect(&caches, &TUltraDownloadCaches::ItemStateChanged, this, &TZydServices::CacheStateChanged,
          direct);
  TUltraDownloadCacheItem &item = *caches.CacheItem();
  connect(&item, &TUltraDownloadCacheItem::BufferProgress, this, &TZydServices::CacheBufferProgress,
          direct);
  connect(&item, &TUltraDownloadCacheItem::DownloadProgress, this,
          &TZydServices::CacheDownloadProgress, direct);
}

void TZydServices::HookSearch() {
  TVynSongSearchCaches &caches = *searchModules_->SearchCaches();
  // Bound before the hooks below, so SearchLinksForEntry finds these caches through the queue.
  queue_->SearchCaches.Bind(&caches);
  // Direct: the search's signals come on this thread; its end posts the queue's next step.
  constexpr auto direct = Qt::DirectConnection;
  connect(
      &caches, &TVynSongSearchCaches::ValidItem, this,
      [this](TVynSongSearchCacheItem *item) {
        // Kind 0 results belong to queue entries and are applied to them; kind 1 results are songs
        // a download asked for and go out as CachedSongFound; any other kind is ignored.
        if (item && item->Kind == 0)
          TakeSearchResult(item);
        else if (item && item->Kind == 1)
          emit CachedSongFound(item);
      },
      direct);
  // A queued keyword that found nothing waits until it is played again; else the queue's
  // next search would take it up once more. The user hears why.
  connect(
      &caches, &TVynSongSearchCaches::SearchFailed, this,
      [this](TVynSongSearchCacheItem *item) {
        if (!item)
          return;
        // A kind 1 failure always counts as waited; a kind 0 one counts only when its entry is the
        // one playing now, and the entry is failed before the signal goes out.
        bool waited = item->Kind == 1;
        if (item->Kind == 0) {
          TVynSimplePlaylistItem *entry =
              queue_->Items()->GetItem(queue_->IndexOfSearchCacheItem(item));
          waited = entry && queue_->Playing() && entry == queue_->PlayingItem();
          queue_->LinkSearchFailed(entry);
        }
        emit SongNotFound(item->AskedKeyword, item->Failure, item->PassedOver, waited);
      },
      direct);
  connect(
      &caches, &TVynSongSearchCaches::SearchDone, this, [this] { queue_->PostStartCaches(false); },
      direct);
  // The song a download asked for becomes a download job.
  connect(this, &TZydServices::CachedSongFound, downloads_.get(),
          [this](TVynSongSearchCacheItem *item) { downloads_->FindCachedSong(item); });
}

TUltraSetAside TZydServices::LoadQueue() {
  TVynSimplePlaylistManager &queue = *queue_;
  // Cleared before the load, so a load that sets no index leaves -1; an index out of range
  // afterwards is cleared too, so with 5 entries a loaded 7 becomes -1.
  queue.SetPlayingIndex(-1);
  const TUltraSetAside setAside = UltraLoadFileOrSetAside(queue, VynPlaylistFileName());
  const int count = queue.Items()->Count();
  if (queue.PlayingIndex() < 0 || queue.PlayingIndex() >= count)
    queue.SetPlayingIndex(-1);
  queue.RestoreCachedItems();
  const IVynGlobalResource *resource = VynGlobalResource();
  const TVynMediaSettings *media = resource ? resource->MediaSettings() : nullptr;
  if (media && media->DirectPlaySet->AfterStartupDownloadCachesCleared) {
    for (int i = 0; i < count; ++i) {
      TVynSimplePlaylistItem *entry = queue.Items()->GetItem(i);
      // With that setting on, an entry that has link groups but no file on disk loses its groups.
      if (entry->LinkGroups()->Count() > 0 && !TUltraSysUtils::FileExists(entry->FileName))
        entry->LinkGroups()->Clear();
    }
  }
  if (IVynLibraryShell *shell = VynLibraryShell()) {
    const TVynLocalSettings &settings = shell->LocalSettings();
    const int last = settings.PlaySet->LastPlayIndex;
    // The last play index in the local settings replaces the loaded one only when it was saved and
    // lies within the count.
    if (settings.PlaySet->LastPlayPosSaved && last >= 0 && last < count)
      queue.SetPlayingIndex(last);
  }
  // The finished songs a kill kept from the queue on disk enter it now.
  downloads_->QueueSettledSongs();
  emit QueueLoaded();
  // The loader's result goes back to the caller even when the file was set aside.
  return setAside;
}

bool TZydServices::SaveQueue() {
  // A copy made before this one must not land after it.
  queueSave_->Drop();
  queueSave_->Ask();
  return queueSave_->Finish();
}

quint64 TZydServices::SaveQueueInBackground() {
  // Unlike SaveQueue, this drops no copy in progress and does not call Finish; the caller gets the
  // saver's NextSave.
  queueSave_->Ask();
  return queueSave_->NextSave();
}

bool TZydServices::FinishQueueSave() {
  return queueSave_->Finish();
}

void TZydServices::WriteQueueIndex() {
  // A fresh settings object is made on each call, for the file at UserDataPath plus
  // SettingsIniName.
  TUltraRegIniFile settings;
  settings.SetPath(UserDataPath + SettingsIniName);
  settings.WriteInteger(QStringLiteral("Playlist"), QStringLiteral("PlayingIndex"),
                        queue_->PlayingIndex());
}

int TZydServices::TakeSearchResult(TVynSongSearchCacheItem *item) {
  TVynSimplePlaylistManager &queue = *queue_;
  // A null item maps to index -1; -1 comes back unless an entry is found at that index.
  const int index = item ? queue.IndexOfSearchCacheItem(item) : -1;
  TVynSimplePlaylistItem *entry = queue.Items()->GetItem(index);
  if (!entry)
    return -1;
  queue.ApplySearchResult(entry);
  // An entry that is playing now plays again at once with its new result; any other entry is
  // announced and the next cache step is posted.
  if (queue.Playing() && index == queue.PlayingIndex()) {
    queue.Play(index);
  } else {
    emit SearchResultTaken(entry);
    queue.PostStartCaches(true);
  }
  return index;
}

void TZydServices::SearchLinksForEntry(TVynSimplePlaylistItem *entry) {
  TVynSongSearchCaches *search = queue_->SearchCaches.Get();
  if (!entry || !search)
    return;
  const QString text =
      entry->Artist.isEmpty() ? entry->Title : entry->Title + QLatin1Char(' ') + entry->Artist;
  if (text.isEmpty())
    return;
  if (search->EngineCount() == 0) {
    // Nothing can be found: the entry fails now, not at the give-up time, once the step
    // that asked is over (as a search's end would come).
    QMetaObject::invokeMethod(
        this,
        [this, serial = entry->Serial()] {
          for (int i = 0; i < queue_->Items()->Count(); ++i)
            if (TVynSimplePlaylistItem *waiting = queue_->Items()->GetItem(i);
                waiting->Serial() == serial && waiting->SearchCacheItem) {
              queue_->LinkSearchFailed(waiting);
              queue_->PostStartCaches(false);
            }
        },
        Qt::QueuedConnection);
    return;
  }
  // The song that is to play now is checked at the play-now interval, one queued for later
  // at the play-later interval.
  const bool playsNow = queue_->Playing() && queue_->PlayingItem() == entry;
  search->Start(text, 0, playsNow, entry, true);
}

// ---- New entries ----------------------------------------------------------------------------

int TZydServices::NewEntryIndex(int index) const {
  // An index of 0 or more is used as given. For -1 with 10 entries and index 3 playing, mode 0
  // gives 4, mode 1 gives 10 and mode 2 gives 3; with nothing playing, mode 0 gives 0 and mode 2
  // gives 10. Any other mode gives -1, and no entry is made.
  if (index >= 0)
    return index;
  const IVynGlobalResource *resource = VynGlobalResource();
  const TVynMediaSettings *settings = resource ? resource->MediaSettings() : nullptr;
  const int mode = settings ? settings->DownloadSet->PlayCompleteMode : 0;
  // The playing index counts only while there is a playing item.
  const int playing = queue_->PlayingItem() ? queue_->PlayingIndex() : -1;
  const int count = queue_->Items()->Count();
  switch (mode) {
  case 0:
    return playing + 1; // the top when nothing is at the playing index
  case 1:
    return count;
  case 2:
    return playing >= 0 ? playing : count;
  default:
    return -1;
  }
}

TVynSimplePlaylistItem *TZydServices::NewEntryAt(int index) {
  const int at = NewEntryIndex(index);
  // Null when the mode gives no index.
  return at >= 0 ? queue_->Items()->InsertNewItem(at) : nullptr;
}

TVynSimplePlaylistItem *TZydServices::NewFilledEntry(int index, int kind, const QString &fileName,
                                                     const TNewEntryTags &tags, bool playNow) {
  const int at = NewEntryIndex(index);
  if (at < 0)
    return nullptr;
  // Play-now stops the queue before the entry goes in.
  if (playNow)
    queue_->Stop();
  TVynSimplePlaylistItem *entry = queue_->Items()->InsertNewItem(at);
  entry->Kind = quint8(kind);
  entry->SongType = quint8(tags.SongType);
  // Duration stays 0 until tags are read.
  entry->Duration = 0;
  entry->Title = tags.Title;
  entry->Artist = tags.Artist;
  entry->Album = tags.Album;
  entry->FileSize = tags.Size;
  entry->FileName = fileName;
  return entry;
}

void TZydServices::ReadEntryTags(TVynSimplePlaylistItem &entry, const QString &fileName,
                                 const TVynFileTags *given) {
  // An entry that already has both a file name and a title is left as it is, even when tags are
  // given.
  if (!entry.FileName.isEmpty() && !entry.Title.isEmpty())
    return;
  entry.FileName = fileName;
  const QFileInfo info(fileName);
  if (info.isFile())
    entry.FileSize = info.size();
  if (VynMediaFormats) {
    // Given tags, such as those FinishDownloadedFile returns, spare a second read of the file.
    const TVynFileTags tags = given ? *given : VynMediaFormats->ReadFileTags(fileName);
    if (tags.HasTags) {
      // Duration and song type always come from the tags, while title, artist and album from the
      // file only fill empty ones.
      entry.Duration = tags.Length;
      entry.SongType = quint8(tags.SongType);
      if (entry.Title.isEmpty())
        entry.Title = tags.Title;
      if (entry.Artist.isEmpty())
        entry.Artist = tags.Artist;
      if (entry.Album.isEmpty())
        entry.Album = tags.Album;
    }
  }
  entry.Title = entry.Title.trimmed();
  entry.Artist = entry.Artist.trimmed();
  entry.Album = entry.Album.trimmed();
  if (entry.Title.isEmpty())
    entry.Title = info.completeBaseName();
}

int TZydServices::AddDownloadedItem(TUltraMultiDownloadItem *job, const TVynFileTags *tags) {
  // Any job whose Data is not song download data gives -1 and no entry.
  const auto *data =
      job ? dynamic_cast<TVynSongDownloadItemExData *>(static_cast<TUltraComponent *>(job->Data))
          : nullptr;
  const TVynOnlineSongLinkDataItem *record = data ? data->SongData() : nullptr;
  if (!record)
    return -1;
  const QString file = job->GetFinalFileName();
  // The finished file must exist on disk, or no entry is made.
  if (!TUltraSysUtils::FileExists(file))
    return -1;
  // The place comes from the settings' mode, as for any index of -1.
  TVynSimplePlaylistItem *entry = NewEntryAt(-1);
  if (!entry)
    return -1;
  entry->Kind = TVynSimplePlaylistItem::LocalKind;
  entry->Title = record->SongTitle;
  entry->Artist = record->ArtistTitle;
  entry->Album = record->AlbumTitle;
  // The record's names are set first, so names read from the file fill only the ones the record
  // left empty.
  ReadEntryTags(*entry, file, tags);
  // The record is copied into a new link group of the entry.
  entry->LinkGroups()->AddNewItem()->LinkData()->Assign(*record);
  return queue_->Items()->IndexOf(entry);
}

int TZydServices::QueueOnlineSong(const QString &keyword, const TVynOnlineSongLinkDataItem &record,
                                  bool playNow) {
  const TVynOnlineSongMultiUrlItem *urls = record.SongUrls();
  // With no URL, no entry is made; the first URL becomes the entry's file name.
  TVynSimplePlaylistItem *entry =
      urls && urls->Count() > 0
          ? NewFilledEntry(-1, TVynSimplePlaylistItem::OnlineKind, urls->GetItem(0)->Url,
                           {int(record.SongType), record.SongTitle, record.ArtistTitle,
                            record.AlbumTitle, record.SongFileSize},
                           playNow)
          : nullptr;
  if (!entry)
    return -1;
  TVynOnlineSongLinkDataItem &copy = *entry->LinkGroups()->AddNewItem()->LinkData();
  copy.Assign(record);
  // The keyword goes on the copy only; the given record is not changed.
  copy.SearchKeyText = keyword;
  entry->SelectedGroup = 0;
  const int index = queue_->Items()->IndexOf(entry);
  if (playNow)
    queue_->Play(index);
  emit OnlineSongQueued(index, playNow);
  return index;
}

TVynFileTags
TZydServices::FinishDownloadedFile(TUltraMultiDownloadItem &job,
                                   const std::function<void(const QString &to)> &beforeRename) {
  // Without the media formats, the tags are empty and no rename is made.
  if (!VynMediaFormats)
    return {};
  IVynFormats &formats = *VynMediaFormats;
  TVynFileTags tags = formats.ReadFileTags(job.GetFinalFileName());
  QString extension;
  // A negative RealFormat leaves the extension empty, and then the file keeps its name.
  if (tags.RealFormat >= 0) {
    // The lock is held while the shared format object is set and read.
    TVynFormatsLock lock(formats);
    auto format = formats.GetFormat();
    format->SetFormatIndex(tags.RealFormat);
    extension = format->Extension();
  }
  const QFileInfo info(job.GetFinalFileName());
  // The extension includes its dot, and case is ignored: "a.OGG" against ".ogg" keeps its name,
  // while "a.tmp" with ".ogg" is renamed to "a.ogg".
  if (extension.isEmpty() || (u'.' + info.suffix()).compare(extension, Qt::CaseInsensitive) == 0)
    return tags;
  const QString renamed = info.path() + u'/' + info.completeBaseName() + extension;
  // The caller hears the new name before the file moves, so it can record it first.
  if (beforeRename)
    beforeRename(renamed);
  // On a failed rename, the tags keep the song type that was read.
  if (job.RenameTargetFile(renamed))
    tags.SongType = tags.RealFormat; // the name's format is the content's now
  return tags;
}
