// The playing side of the play queue: which entry plays, how it is started in the kernel,
// the moves with repeat and shuffle, and what the kernel's events do to the queue.
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "playback/VynSimplePlaylistManager.h"

#include <QFile>
#include <QFileInfo>

void TVynSimplePlaylistManager::HookKernel() {
  TVynPlayCenter &core = *playCore_;
  // Direct, as the kernel's events come: the queue's step runs inside the event.
  constexpr auto direct = Qt::DirectConnection;
  // The signals run on the manager directly: a completed song reports PlayDone and then moves on,
  // and a failed one moves straight on.
  connect(
      &core, &TVynPlayCenter::StreamMoved, this, [this] { KernelStreamMoved(); }, direct);
  connect(
      &core, &TVynPlayCenter::PlayComplete, this,
      [this] {
        emit PlayDone();
        PlayNext();
      },
      direct);
  connect(
      &core, &TVynPlayCenter::AfterPlay, this, [this] { KernelAfterPlay(); }, direct);
  connect(
      &core, &TVynPlayCenter::PlayFailed, this, [this] { PlayNext(); }, direct);

  // Open, length, query, read and seek run on the kernel's reader thread: they touch only the
  // cache item, which lives as long as the queue and guards its own state.
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  core.OnStreamFileOpen = [](TVynPlayCenter *sender) {
    sender->DefaultInterface()->SetStreamFileOpenResult(-1);
  };
  // The stream's length is the cache's expected target size, not the bytes written so far.
  core.OnStreamFileLen = [cache](TVynPlayCenter *sender) {
    sender->DefaultInterface()->SetStreamFileLenResult(cache->GetTargetFileSize());
  };
  core.OnStreamFileQuery = [cache](TVynPlayCenter *sender, int count) {
    auto kernel = sender->DefaultInterface();
    kernel->SetStreamFileQueryResult(0);
    kernel->SetStreamFileQueryResult(int(cache->Query(count)));
  };
  core.OnStreamFileRead = [cache](TVynPlayCenter *sender, void *buffer, int len) {
    auto kernel = sender->DefaultInterface();
    kernel->SetStreamFileReadResult(0);
    kernel->SetStreamFileReadResult(int(cache->Read(static_cast<char *>(buffer), len)));
  };
  core.OnStreamFileSeek = [cache](TVynPlayCenter *sender, qint64 position) {
    auto kernel = sender->DefaultInterface();
    kernel->SetStreamFileSeekResult(0);
    kernel->SetStreamFileSeekResult(cache->Seek(position));
  };
  // Close runs on the manager, which stops the cache only when it serves the playing entry.
  core.OnStreamFileClose = [this](TVynPlayCenter *) { StreamFileClose(); };
}

// The reader-thread callbacks capture the cache item and this manager. Shutdown clears them after
// Stop so the kernel can no longer call them.
void TVynSimplePlaylistManager::UnhookStreamEvents() {
  TVynPlayCenter &core = *playCore_;
  core.OnStreamFileOpen = nullptr;
  core.OnStreamFileClose = nullptr;
  core.OnStreamFileLen = nullptr;
  core.OnStreamFileQuery = nullptr;
  core.OnStreamFileRead = nullptr;
  core.OnStreamFileSeek = nullptr;
}

void TVynSimplePlaylistManager::FirePlayingChanged(int index, bool playing) {
  emit PlayingChanged(index, playing);
}

// ---- playing -------------------------------------------------------------------------------

void TVynSimplePlaylistManager::Play(int Index) {
  // An out-of-range Index keeps the current entry, or picks 0 when none was chosen. With 5 entries
  // and playingIndex_ 3, Play(-1) plays entry 3. An empty queue only reports that nothing plays.
  if (playing_)
    Stop();
  const int previous = playingIndex_;
  const int count = items_->Count();
  if (Index >= 0 && Index < count)
    playingIndex_ = Index;
  else if (playingIndex_ < 0 && count > 0)
    playingIndex_ = 0;
  TVynSimplePlaylistItem *started = nullptr;
  if (playingIndex_ < 0 || playingIndex_ >= count) {
    FirePlayingChanged(playingIndex_, false);
  } else {
    playing_ = true;
    FirePlayingChanged(playingIndex_, true);
    started = PlayingItem();
    // The two ifs are separate on purpose: PlayLocal turns a vanished local file into OnlineKind,
    // and the second if then searches it online in the same call.
    if (started && started->Kind == TVynSimplePlaylistItem::LocalKind)
      PlayLocal(started);
    if (started && started->Kind == TVynSimplePlaylistItem::OnlineKind)
      PlayOnline(started);
  }
  // The entry that played before may be removed now that another one started.
  RemovePlayedEntry(previous, started);
}

void TVynSimplePlaylistManager::OpenAndPlay(const QString &fileName) {
  playCore_->Close();
  playCore_->SetFileName(fileName);
  playCore_->Open(); // how it went is told by the kernel's events
  playCore_->Play();
}

void TVynSimplePlaylistManager::PlayLocal(TVynSimplePlaylistItem *entry) {
  if (entry->FileName.isEmpty() || !QFileInfo(entry->FileName).isFile()) {
    // Gone from the disk: searched for online by its title.
    entry->Kind = TVynSimplePlaylistItem::OnlineKind;
    return;
  }
  // The rename may change FileName, so the file is checked again under its current name.
  ApplyRealFormatOnOpen(entry);
  if (TUltraSysUtils::FileExists(entry->FileName)) {
    OpenAndPlay(entry->FileName);
    entry->PlayState = TVynSimplePlaylistItem::Played;
  } else {
    entry->PlayState = TVynSimplePlaylistItem::FileMissing;
  }
}

// A song saved under another format's extension gets its content's extension, so the
// library and the windows see its true format. The move never replaces another file: when a
// file of the new name exists the entry keeps its name.
void TVynSimplePlaylistManager::ApplyRealFormatOnOpen(TVynSimplePlaylistItem *entry) {
  if (!VynMediaFormats)
    return;
  IVynFormats &formats = *VynMediaFormats;
  QString extension;
  {
    TVynFormatsLock lock(formats);
    auto format = formats.GetFormat();
    format->SetExtension(QFileInfo(entry->FileName).suffix());
    const int named = format->FormatIndex();
    const int real = formats.GetRealFormat(entry->FileName);
    // The format named by the suffix and the real one are compared as quint8, so only the low byte
    // of each index counts. When the real format cannot be told, the name is kept.
    if (real < 0 || quint8(real) == quint8(named))
      return;
    format->SetFormatIndex(real);
    extension = format->Extension();
  }
  if (extension.isEmpty())
    return;
  const QFileInfo info(entry->FileName);
  const QString renamed = info.path() + QLatin1Char('/') + info.completeBaseName() + extension;
  if (QFile::rename(entry->FileName, renamed)) // refuses an existing target
    entry->FileName = renamed;
}

// An entry without groups starts a link search and waits. Otherwise the kernel is given the link.
// When it reports that it uses the cache, the download is posted and ReadyToPlay opens the file
// later; if not, the kernel opens the link itself.
void TVynSimplePlaylistManager::PlayOnline(TVynSimplePlaylistItem *entry) {
  if (entry->LinkGroups()->Count() == 0) {
    BeginLinkSearch(entry);
    entry->PlayState = TVynSimplePlaylistItem::SearchingLinks;
    return;
  }
  entry->TriedGroups = 1; // every group gets its chance again
  bool cacheUsed = false;
  if (DownloadCacheUsed) {
    playCore_->SetFileName(entry->FileName);
    if (auto object = playCore_->GetKernelObject())
      cacheUsed = object->GetCacheUsed();
  }
  if (cacheUsed)
    PostDownloadPlayItem(entry);
  else
    OpenAndPlay(entry->FileName);
  entry->PlayState = TVynSimplePlaylistItem::Caching;
}

void TVynSimplePlaylistManager::PlayNext() {
  PlayStep(1);
}

void TVynSimplePlaylistManager::PlayPrevious() {
  PlayStep(-1);
}

// With 4 entries, playing 3 and stepping +1 goes to 0 under repeat. Without repeat nothing starts
// and playingIndex_ stays 3. With nothing chosen, only repeat starts at the first or last entry.
// Shuffle overrides all of this with a random index, and on an empty queue it sets 0 and reports
// not playing.
void TVynSimplePlaylistManager::PlayStep(int step) {
  if (playing_)
    Stop();
  const int old = playingIndex_;
  const int count = items_->Count();
  const int first = step > 0 ? 0 : count - 1; // where a repeat starts again
  int next = old;
  bool go = false;
  if (old < 0) {
    if (count > 0 && playCore_->GetRepeated()) {
      next = first;
      go = true;
    }
  } else {
    go = true;
    next = old + step;
    if (step > 0 ? next >= count : next < 0) {
      if (step < 0 && count == 0) {
        next = -1;
        go = false;
      } else if (playCore_->GetRepeated()) {
        next = first;
      } else {
        next = step > 0 ? -1 : next;
        go = false;
      }
    }
  }
  if (playCore_->GetShuffled()) {
    next = count > 0 ? int(random_.bounded(count)) : 0;
    go = true;
  }
  const TVynSimplePlaylistItem *started = nullptr;
  if (go) {
    playingIndex_ = next;
    if (next >= 0 && next < count) {
      FirePlayingChanged(next, true);
      started = items_->GetItem(next);
      // Play(-1) starts the index just stored in playingIndex_.
      Play(-1);
    } else {
      FirePlayingChanged(next, false);
    }
  }
  RemovePlayedEntry(old, started);
}

// A played online entry leaves the queue when TryPlayAutoDeleted asks for it, unless it is
// the one just started; the playing index keeps pointing at the same entry.
void TVynSimplePlaylistManager::RemovePlayedEntry(int previous,
                                                  const TVynSimplePlaylistItem *started) {
  if (!TryPlayAutoDeleted)
    return;
  const TVynSimplePlaylistItem *entry = items_->GetItem(previous);
  if (entry == nullptr || entry->Kind != TVynSimplePlaylistItem::OnlineKind || entry == started)
    return;
  // When previous 2 is removed while playingIndex_ is 4, the index becomes 3 and still names the
  // same entry.
  if (playingIndex_ > previous)
    --playingIndex_;
  items_->Delete(previous);
}

// Nothing happens when no entry is chosen, so playing_ is not cleared then. Otherwise the entry's
// search and cache are stopped before the kernel is.
void TVynSimplePlaylistManager::Stop() {
  TVynSimplePlaylistItem *entry = PlayingItem();
  if (entry == nullptr)
    return;
  if (entry->SearchCacheItem && SearchCaches)
    SearchCaches->Stop();
  entry->SearchCacheItem = nullptr;
  if (entry->CacheItem) {
    entry->CacheItem->Stop();
    entry->CacheItem = nullptr;
  }
  playing_ = false;
  playCore_->Stop();
  playCore_->Close();
  entry->PlayState = TVynSimplePlaylistItem::Idle;
}

void TVynSimplePlaylistManager::Pause() {
  playCore_->Pause();
  paused_ = true;
}

void TVynSimplePlaylistManager::Resume() {
  playCore_->Resume();
  paused_ = false;
}

QString TVynSimplePlaylistManager::FormatPlayTime(qint64 Value) {
  const auto object = playCore_->GetKernelObject();
  // The kernel's time format is used, or 0 when the kernel object is missing.
  const int unit = object ? object->GetTimeFormat() : 0;
  return TUltraSysUtils::DurationText(false, unit, Value, 18);
}

// The order matters: callbacks are removed after the stop. Online entries go backwards so the
// indices stay valid. RestoreCachedItems runs before the caches shut down and empties their
// folder.
void TVynSimplePlaylistManager::Shutdown(bool keepKernel) {
  Stop();
  if (!keepKernel)
    playCore_->CloseKernel();
  UnhookStreamEvents();
  if (TryPlayAutoDeleted)
    for (int i = items_->Count() - 1; i >= 0; --i)
      if (items_->GetItem(i)->Kind == TVynSimplePlaylistItem::OnlineKind)
        items_->Delete(i);
  RestoreCachedItems();
  downloadCaches_->Shutdown();
}

// ---- kernel events -------------------------------------------------------------------------

void TVynSimplePlaylistManager::KernelStreamMoved() {
  if (TVynSimplePlaylistItem *entry = PlayingItem()) {
    // SongChanged fires only when the kernel's duration differs from the stored one, not on every
    // move.
    const auto duration = qint32(playCore_->GetDuration());
    if (entry->Duration != duration) {
      entry->Duration = duration;
      emit SongChanged();
    }
  }
  emit StreamMoved();
}

void TVynSimplePlaylistManager::KernelAfterPlay() {
  TVynSimplePlaylistItem *entry = PlayingItem();
  if (entry == nullptr)
    return;
  // A started song counts as played. Its start is also the point where caching of the following
  // entries is posted.
  entry->CountPlay();
  emit AfterPlay();
  PostStartCaches(false);
  FirePlayingChanged(playingIndex_, playing_);
}

void TVynSimplePlaylistManager::StreamFileClose() {
  TUltraDownloadCacheItem *cache = downloadCaches_->CacheItem();
  if (playing_ && playingIndex_ >= 0 && IndexOfDownloadCacheItem(cache) == playingIndex_)
    cache->Stop();
}
