#include "app/ZydServices.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/Settings/VynMediaSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/VynShellIntf.h"
#include "online/search/VynGlobalResourceIntf.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchLinkGroups.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylist.h"

TZydServices::TZydServices(QObject *parent)
    : QObject(parent), queue_(std::make_unique<TVynSimplePlaylistManager>()) {
  HookQueue();
}

TZydServices::~TZydServices() = default;

void TZydServices::HookQueue() {
  TVynSimplePlaylistManager &queue = *queue_;
  queue.OnPlayingChanged = [this](TVynSimplePlaylistManager *, int index, bool playing) {
    emit PlayingChanged(index, playing);
  };
  queue.OnSongChanged = [this](TVynSimplePlaylistManager *) {
    emit QueueChanged();
    SaveQueue();
  };
  queue.OnStreamMoved = [this](TVynSimplePlaylistManager *) { emit PositionMoved(); };
  queue.OnPlayDone = [this](TVynSimplePlaylistManager *) { emit PlayDone(); };
  queue.OnNotifyStartSearch = [this](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *entry) {
    emit SearchStarted(entry);
  };
  queue.OnNotifyValidSong = [this](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *entry) {
    emit ValidSongFound(entry);
  };
  queue.OnPlaySearchCache = [this](TVynSimplePlaylistManager *, TVynSimplePlaylistItem *entry) {
    SearchLinksForEntry(entry);
  };
  queue.OnRefreshView = [this](TVynSimplePlaylistManager *) { emit ViewChanged(); };
  queue.OnNotifySongDownloadDone = [this](TVynSimplePlaylistManager *,
                                          TVynSimplePlaylistItem *entry) {
    emit SongDownloadDone(entry);
  };
  queue.OnPlayItemDownloadedDone = [this](TVynSimplePlaylistManager *,
                                          TVynSimplePlaylistItem *entry) {
    emit PlayItemDownloaded(entry);
  };
  queue.OnAfterPlay = [this](TVynSimplePlaylistManager *) { emit AfterPlay(); };

  TVynPlayCenter &core = *queue.PlayCore();
  core.OnPlaying = [this](TVynPlayCenter *) { emit SongPlaying(); };
  core.OnStatusText = [this](TVynPlayCenter *, QVariant &text) { emit StatusText(text.toString()); };
  core.OnDRMUsed = [this](TVynPlayCenter *) {
    emit DrmUsed();
    queue_->PlayNext();
  };

  TUltraDownloadCaches &caches = *queue.DownloadCaches();
  caches.OnItemStateChanged = [this](TUltraDownloadCacheItem *item) { emit CacheStateChanged(item); };
  TUltraDownloadCacheItem &item = *caches.CacheItem();
  item.OnBufferProgress = [this](TUltraDownloadCacheItem *sender) { emit CacheBufferProgress(sender); };
  item.OnDownloadProgress = [this](TUltraDownloadCacheItem *sender) {
    emit CacheDownloadProgress(sender);
  };
}

void TZydServices::LoadQueue() {
  TVynSimplePlaylistManager &queue = *queue_;
  queue.SetPlayingIndex(-1);
  queue.LoadFromFile(VynPlaylistFileName());
  const int count = queue.Items()->Count();
  if (queue.PlayingIndex() < 0 || queue.PlayingIndex() >= count)
    queue.SetPlayingIndex(-1);
  queue.RestoreCachedItems();
  const IVynGlobalResource *resource = VynGlobalResource();
  const TVynMediaSettings *media = resource ? resource->MediaSettings() : nullptr;
  if (media && media->DirectPlaySet->AfterStartupDownloadCachesCleared) {
    for (int i = 0; i < count; ++i) {
      TVynSimplePlaylistItem *entry = queue.Items()->GetItem(i);
      if (entry->LinkGroups()->Count() > 0 && !TUltraSysUtils::FileExists(entry->FileName))
        entry->LinkGroups()->Clear();
    }
  }
  if (IVynLibraryShell *shell = VynLibraryShell()) {
    const TVynLocalSettings &settings = shell->LocalSettings();
    const int last = settings.PlaySet->LastPlayIndex;
    if (settings.PlaySet->LastPlayPosSaved && last >= 0 && last < count)
      queue.SetPlayingIndex(last);
  }
  emit QueueLoaded();
}

void TZydServices::SaveQueue() {
  queue_->SaveToFile(VynPlaylistFileName());
  TUltraRegIniFile settings;
  settings.SetPath(UserDataPath + SettingsIniName);
  settings.WriteInteger(QStringLiteral("Playlist"), QStringLiteral("PlayingIndex"),
                        queue_->PlayingIndex());
}

void TZydServices::SearchLinksForEntry(TVynSimplePlaylistItem *entry) {
  TVynSongSearchCaches *search = queue_->SearchCaches.Get();
  if (!entry || !search)
    return;
  const QString text =
      entry->Artist.isEmpty() ? entry->Title : entry->Title + QLatin1Char(' ') + entry->Artist;
  if (text.isEmpty())
    return;
  search->Start(text, 0, false, entry, true);
}
