#include "library/VynSongsManager.h"

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Settings/VynLocalSettings.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/Threads/UltraIdleMan.h"
#include "library/scan/UltraScanFrame.h"
#include "library/scan/VynFoundFileQueue.h"
#include "library/VynLibrarySaver.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/VynMediaCenter.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynSelectedSongItem.h"
#include "library/VynShellIntf.h"
#include "library/VynSongGetter.h"
#include "library/model/VynSongSearcher.h"

#include <QFile>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
const char *const SongsCacheFile = "DatabaseSongsCache.dat";
}

// ---- TVynWindowsFaceManager ----

TVynWindowsFaceManager::TVynWindowsFaceManager() = default;
TVynWindowsFaceManager::~TVynWindowsFaceManager() = default;

void TVynWindowsFaceManager::SetSongsMan(TVynSongsManager *songsMan) {
  songsMan_ = songsMan;
  if (songsMan_)
    MediaCenter = songsMan_->MediaCenter();
}

void TVynWindowsFaceManager::CreateSongProperties() {
  IVynMediaBrowserFactory *factory = VynMediaBrowserFactory();
  if (songProperties_ || !factory)
    return;
  songProperties_ = factory->CreateSongProperties(MediaCenter, songsMan_);
}

// ---- TVynSongsManager ----

TVynSongsManager::TVynSongsManager()
    : songGetter_(std::make_unique<TVynSongGetter>()),
      selectedSongs_(std::make_unique<TVynSelectedSongItem>()),
      songSearcher_(std::make_unique<TVynSongSearcher>()),
      faceMan_(std::make_unique<TVynWindowsFaceManager>()),
      idleMan_(std::make_unique<TUltraIdleMan>()),
      foundFilesMsg_(
          Platform::RegisterWindowMessage(QStringLiteral("VynSongsManager_FoundFiles"))) {
  if (IVynMediaBrowserFactory *factory = VynMediaBrowserFactory())
    res_ = factory->CreateShowResource();
  faceMan_->SetSongsMan(this);
  if (IVynLibraryShell *shell = VynLibraryShell()) {
    mediaFuncEx_ = shell->CreateMediaFunctionEx();
    if (mediaFuncEx_) {
      // The library loader sets its own handler later; until then a search text goes nowhere.
      mediaFuncEx_->OnLyricSearch = [](IVynMediaFunctionEx *, const QString &) {};
      mediaFuncEx_->OnRingSearch = [](IVynMediaFunctionEx *, const QString &) {};
    }
  }
  window_ = CreateCallbackWindow(QStringLiteral("TVynSongsManager"),
                                 [this](Platform::Message &message) { WndProc(message); });
  foundFiles_ = std::make_shared<TVynFoundFileQueue>(HiddenWindow(), foundFilesMsg_);
}

TVynSongsManager::~TVynSongsManager() {
  // The import first, while everything its calls reach is whole: it ends with its last
  // synchronised call here. Freed inside one of its own calls, the worker outlives this
  // manager instead; its calls then find it gone (alive_) and touch nothing.
  StopImport();
  // A pause the import held goes with the manager, whose import can no longer release it.
  ResumeAllThreads();
  // An automatic save still writing ends here, so its end (a habits write it held back)
  // still finds the manager.
  if (localMan_)
    localMan_->WaitForSave();
  // The library outlives this manager (its loader frees the manager first): nothing of it
  // may call back here afterwards.
  alive_.reset();
  // A scan still running hands its files to a closed queue, which drops them.
  foundFiles_->Close();
  if (localMan_) {
    localMan_->OnTakeFoundFiles = nullptr;
    localMan_->OnDeletingFile = nullptr;
    localMan_->OnDeletingDirectory = nullptr;
    localMan_->OnDeletingSong = nullptr;
    localMan_->OnDeletingAlbum = nullptr;
    localMan_->OnDeletingArtist = nullptr;
    TVynMediaManager &library = *localMan_->MediaManager();
    if (library.Res == res_.get())
      library.Res = nullptr;
  }
  StopSpaceThread();
  // Messages still queued for the window go with it; a scan thread sending to it then gets
  // no answer and goes on.
  DestroyCallbackWindow(window_);
}

Platform::TargetId TVynSongsManager::HiddenWindow() const {
  return window_ ? window_->Id() : 0;
}

TVynLocalSettings *TVynSongsManager::Options() const {
  IVynLibraryShell *shell = VynLibraryShell();
  return shell ? &shell->LocalSettings() : nullptr;
}

void TVynSongsManager::SetMediaCenter(TVynMediaCenter *center) {
  mediaCenter_ = center;
  if (!center)
    return;
  SetLocalMan(center->LocalMan());
  localMan_->MediaManager()->Res = res_.get();
  notifyMan_ = localMan_->NotifyMan;
  songGetter_->SetMediaCenter(center);
  faceMan_->MediaCenter = center;
  songSearcher_->SetMediaManager(localMan_->MediaManager());
}

void TVynSongsManager::SetLocalMan(TVynLocalManager *localMan) {
  localMan_ = localMan;
  if (!localMan)
    return;
  localMan->OnDeletingFile = [this](TVynLocalManager *, qint32 id) { DoDeletingFile(id); };
  localMan->OnDeletingDirectory = [this](TVynLocalManager *, qint32 id) {
    DoDeletingDirectory(id);
  };
  localMan->OnDeletingSong = [this](TVynLocalManager *, qint32 id) { DoDeletingSong(id); };
  localMan->OnDeletingAlbum = [this](TVynLocalManager *, qint32 id) { DoDeletingAlbum(id); };
  localMan->OnDeletingArtist = [this](TVynLocalManager *, qint32 id) { DoDeletingArtist(id); };
  localMan->ScanFrame()->NotifyWnd = HiddenWindow();
  localMan->OnTakeFoundFiles = [this](TVynLocalManager *) { TakeFoundFiles(true); };
  HookScanFrame();
}

void TVynSongsManager::SetImageWorkPath(const QString &path) {
  imageWorkPath_ = path;
  if (res_)
    res_->SetWorkPath(path);
}

void TVynSongsManager::SetPlayPanelVisibled(bool value) {
  playPanelVisibled_ = value;
  emit PlayPanelVisibleChanged();
}

qint64 TVynSongsManager::MediaFilesSpace() const {
  return localMan_ ? localMan_->MediaManager()->GetFiles()->TotalSize : 0;
}

void TVynSongsManager::SetMediaFilesSpace(qint64 size) {
  if (localMan_)
    localMan_->MediaManager()->GetFiles()->TotalSize = size;
}

void TVynSongsManager::NoteListsChanged() {
  if (listsBatches_ > 0)
    listsChanged_ = true;
  else
    emit LibrarysChanged();
}

TVynSongsManager::TListsBatch::~TListsBatch() {
  if (--songs_.listsBatches_ > 0 || !songs_.listsChanged_)
    return;
  songs_.listsChanged_ = false;
  emit songs_.LibrarysChanged();
}

// ---- loading and saving ----

QStringList TVynSongsManager::LoadLibrary() {
  emit Loading(QString());
  const QStringList damaged = localMan_->LoadLibrary();
  // The files' total as the files group stored it. A damaged library's stored total is not
  // what was loaded, and a stored 0 (a library saved before its files were counted) is no
  // total: the loaded files are counted.
  TVynAllFileLinks *files = localMan_->MediaManager()->GetFiles();
  if (!damaged.isEmpty())
    files->TotalSize = 0;
  files->GetTotalSize();
  LoadPendingPictures();
  HookLibraryEvents();
  ApplySettings();
  emit LibrarysChanged();
  emit LoadDone();
  return damaged;
}

void TVynSongsManager::HookLibraryEvents() {
  // The groups may outlive this manager; their handlers call it only while it exists.
  TVynMediaManager &library = *localMan_->MediaManager();
  std::weak_ptr<TVynSongsManager *> guard = alive_;
  library.GetFiles()->OnTotalSizeChanged = [guard](TVynAllFileLinks *) {
    if (auto self = guard.lock())
      emit(*self)->UpdateSongsSpace();
  };
  library.GetPlaylists()->OnPlaylistChanged = [guard](TVynAllPlaylistsLinks *) {
    if (auto self = guard.lock())
      emit(*self)->PlaylistChanged(-1);
  };
}

void TVynSongsManager::ApplySettings() {
  TVynLocalSettings *options = Options();
  if (!options || !localMan_)
    return;
  const TVynLocalSetting &scan = *options->LocalSet;
  TVynLocalManager &local = *localMan_;
  TUltraScanFrame &frame = *local.ScanFrame();
  local.MyComputerScanned = scan.MyComputerScanned;
  local.QuickSearched = scan.QuickSearched;
  local.SetLastPath(scan.LastPath);
  local.SetSkipLast(scan.SkipLast);
  frame.ScanRemoteDisks = scan.RemoteDiskScanned;
  TUltraScanIncludeFilterTypes include = frame.Filters.IncludeFilterTypes();
  if (scan.FileSizeFilterUsed)
    include.Include(iftLimitFileSize);
  else
    include.Exclude(iftLimitFileSize);
  frame.Filters.SetIncludeFilterTypes(include);
  frame.Filters.FileSizeFilter()->MinSize = scan.MinFileSize;
  frame.Accelerated = scan.ScanAccelerated;

  const TVynMyHabitsSetting &limits = *options->MyHabitsSet;
  TVynAllMyHabitsLinks &habits = *local.MediaManager()->GetMyHabits();
  habits.RecentlyPlayedSongs()->SetMaxCount(limits.MaxRecentlyPlayedSongCount);
  habits.TopHitsSongs()->SetMaxCount(limits.MaxTopHitsSongCount);
  habits.TopHitsArtists()->SetMaxCount(limits.MaxTopHitsArtistCount);
}

void TVynSongsManager::SaveScanState() {
  TVynLocalSettings *options = Options();
  if (!options || !localMan_)
    return;
  TVynLocalSetting &scan = *options->LocalSet;
  TVynLocalManager &local = *localMan_;
  TUltraScanFrame &frame = *local.ScanFrame();
  scan.MyComputerScanned = local.MyComputerScanned;
  scan.QuickSearched = local.QuickSearched;
  scan.LastPath = local.LastPath;
  scan.SkipLast = local.SkipLast;
  scan.RemoteDiskScanned = frame.ScanRemoteDisks;
  scan.FileSizeFilterUsed = frame.Filters.IncludeFilterTypes().Contains(iftLimitFileSize);
  scan.MinFileSize = frame.Filters.FileSizeFilter()->MinSize;
  scan.ScanAccelerated = frame.Accelerated;

  TVynMyHabitsSetting &limits = *options->MyHabitsSet;
  TVynAllMyHabitsLinks &habits = *local.MediaManager()->GetMyHabits();
  limits.MaxRecentlyPlayedSongCount = habits.RecentlyPlayedSongs()->MaxCount();
  limits.MaxTopHitsSongCount = habits.TopHitsSongs()->MaxCount();
  limits.MaxTopHitsArtistCount = habits.TopHitsArtists()->MaxCount();
}

void TVynSongsManager::SaveSettings() {
  if (TVynLocalSettings *options = Options())
    options->Save();
  if (localMan_)
    localMan_->SaveScanLists();
}

void TVynSongsManager::SaveOnExit() {
  StopImport();
  StopScan();
  SaveScanState();
  if (TVynLocalSettings *options = Options())
    options->Save();
  SaveIfModified();
  localMan_->SaveLibrary();
}

bool TVynSongsManager::SaveIfModified() {
  if (localMan_)
    localMan_->WaitForSave(); // a failed automatic save marks the library again
  if (saving_ || !dataModified_ || !localMan_)
    return false;
  const QScopedValueRollback<bool> saving(saving_, true);
  const bool picturesSaved = SavePendingPictures();
  // A failed save keeps the library marked, so the next save (at the latest the one at exit)
  // tries again instead of leaving the changes unsaved.
  if (!localMan_->SaveLibrary() || !picturesSaved)
    return false;
  dataModified_ = false;
  return true;
}

void TVynSongsManager::SetDataModified(bool value) {
  if (value)
    SetGroupsModified(lgAllGroups);
  else
    dataModified_ = false;
}

void TVynSongsManager::SetGroupsModified(quint32 groups) {
  dataModified_ = true;
  if (!localMan_)
    return;
  localMan_->MediaManager()->MarkChanged(groups);
  AutoSaveWhenDue();
}

void TVynSongsManager::SetSongModified(const TVynSongItem *song) {
  dataModified_ = true;
  if (!localMan_)
    return;
  localMan_->MediaManager()->MarkSongChanged(song);
  AutoSaveWhenDue();
}

void TVynSongsManager::AutoSaveWhenDue() {
  // A save still writing or being prepared takes the changes after it at the next one,
  // which its end looks for.
  if (!dataModified_ || !localMan_ || localMan_->SaveRunning() || preparingSave_)
    return;
  const qint64 now = UltraTickCount();
  const quint64 waited = quint64(now - lastAutoSave_);
  if (waited <= quint64(AutoSaveInterval) || saving_) {
    // Saved when the interval is over, whether or not another change comes.
    WakeForAutoSave(saving_ ? AutoSaveLookMs : qint64(AutoSaveInterval + 1 - waited));
    return;
  }
  lastAutoSave_ = now;
  PrepareAutoSave();
}

void TVynSongsManager::WakeForAutoSave(qint64 wait) {
  if (autoSaveWaking_)
    return;
  autoSaveWaking_ = true;
  std::weak_ptr<TVynSongsManager *> guard = alive_;
  QTimer::singleShot(int(std::clamp<qint64>(wait, 1, AutoSaveLookMs)), [guard] {
    if (auto self = guard.lock()) {
      (*self)->autoSaveWaking_ = false;
      (*self)->AutoSaveWhenDue();
    }
  });
}

void TVynSongsManager::PrepareAutoSave() {
  // Serialising a whole scan's songs at once held the window for a tenth of a second and
  // more; most of it is made here in steps as short as a search's.
  constexpr qint64 StepMilliseconds = 4;
  // The snapshot takes a turn of the event loop of its own after the last step, when that
  // step did work: taken just after it, it held the window for both. The records made
  // ahead are not looked at again (a call after the last begins a new pass); what changed
  // meanwhile the snapshot takes, as it takes what changed between two steps.
  const qint64 start = UltraTickCount();
  const bool ready =
      snapshotTurn_ || localMan_->MediaManager()->WarmSaveRecords(start + StepMilliseconds);
  const bool snapshotApart = ready && !snapshotTurn_ && UltraTickCount() > start;
  if (!ready || snapshotApart) {
    preparingSave_ = true;
    snapshotTurn_ = snapshotApart;
    std::weak_ptr<TVynSongsManager *> guard = alive_;
    QTimer::singleShot(1, [guard] {
      auto self = guard.lock();
      if (!self)
        return;
      TVynSongsManager &songs = **self;
      // A save made meanwhile (on exit, or asked for) took the changes with it.
      if (!songs.preparingSave_ || !songs.dataModified_ || songs.saving_ ||
          songs.localMan_->SaveRunning()) {
        songs.EndSavePreparation();
        songs.AutoSaveWhenDue();
        return;
      }
      songs.PrepareAutoSave();
    });
    return;
  }
  EndSavePreparation();
  StartAutoSave();
}

void TVynSongsManager::EndSavePreparation() {
  snapshotTurn_ = false;
  // The scan's found files waited for the preparation (TakeFoundFiles).
  if (std::exchange(preparingSave_, false))
    foundFiles_->Wake();
}

bool TVynSongsManager::AutoSaveRunning() const {
  return preparingSave_ || (localMan_ && localMan_->SaveRunning());
}

void TVynSongsManager::StartAutoSave() {
  std::weak_ptr<TVynSongsManager *> guard = alive_;
  const bool started = localMan_->StartSaveLibrary({PendingPicturesFile()}, [guard](bool saved) {
    auto self = guard.lock();
    if (!self)
      return;
    TVynSongsManager &songs = **self;
    // A failed save keeps the changes marked for the next one.
    if (!saved)
      songs.dataModified_ = true;
    if (std::exchange(songs.habitsWaiting_, false))
      songs.SaveMyHabits();
    songs.AutoSaveWhenDue(); // the changes made while it wrote
  });
  // What the snapshot holds is on its way; a change from now on marks the library again.
  if (started)
    dataModified_ = false;
}

void TVynSongsManager::ResetLibrary() {
  if (IVynLibraryShell *shell = VynLibraryShell())
    shell->PlayCenter().actStopExecute(this);
  StopScan();
  QFile::remove(UserDataPath + QLatin1String(SongsCacheFile));
  localMan_->ClearLibrary();
  SetDataModified(true); // every group, each empty now
  emit LibrarysChanged();
}

// ---- the scan ----

void TVynSongsManager::StartScan() {
  // The scan thread reads no tags of the files the library holds already: it waits for
  // their names, which this thread hands over in slices.
  foundFiles_->BeginKnownFiles();
  localMan_->StartScan();
  GatherKnownFiles(++knownFilesRun_, 0);
}

void TVynSongsManager::GatherKnownFiles(quint64 run, int from) {
  // A file added or removed meanwhile (a CUE sheet found, an edit) may shift the names
  // after it: a name missed has its tags read again and is then found in the library, one
  // gathered twice costs nothing.
  // The names go over in lists of ClockEvery, each made at its size: one list of a slice's
  // names grew by doubling, copying what it held.
  constexpr int ClockEvery = 1024;
  const TVynAllFileLinks &files = *localMan_->MediaManager()->GetFiles();
  const qint64 start = UltraTickCount();
  int at = from;
  while (at < files.GetFileCount()) {
    const int end = std::min(at + ClockEvery, files.GetFileCount());
    QStringList names;
    names.reserve(end - at);
    for (; at < end; ++at)
      names << files.GetFileItem(at)->FileName();
    foundFiles_->AddKnownFiles(std::move(names));
    if (UltraTickCount() - start >= FoundFilesSliceMs)
      break;
  }
  if (at >= files.GetFileCount()) {
    foundFiles_->EndKnownFiles();
    return;
  }
  std::weak_ptr<TVynSongsManager *> guard = alive_;
  QTimer::singleShot(0, [guard, run, at] {
    if (auto self = guard.lock(); self && (*self)->knownFilesRun_ == run)
      (*self)->GatherKnownFiles(run, at);
  });
}

void TVynSongsManager::StopScan() {
  localMan_->StopScan();
}

void TVynSongsManager::RescanComputer() {
  StopScan();
  // The songs listed stay until the scan finds them gone: their space is counted afresh,
  // not cleared (a scan adds only the files it finds new).
  RecountMediaFilesSpace();
  localMan_->QuickSearched = false;
  localMan_->MyComputerScanned = false;
  localMan_->SetSkipLast(false);
  localMan_->SetLastPath(QString());
  StartScan();
}

void TVynSongsManager::PauseAllThreads() {
  if (allThreadPaused_)
    return;
  localMan_->PauseScan();
  allThreadPaused_ = true;
}

void TVynSongsManager::ResumeAllThreads() {
  if (!allThreadPaused_)
    return;
  localMan_->ResumeScan();
  allThreadPaused_ = false;
  foundFiles_->Wake(); // the files that waited meanwhile
}

// ---- events ----

void TVynSongsManager::DoRefreshMediaBrowser() {
  emit RefreshMediaBrowser();
}

// ---- the hidden window ----

void TVynSongsManager::WndProc(Platform::Message &message) {
  if (!localMan_)
    return;
  if (message.Msg == foundFilesMsg_) {
    TakeFoundFiles(false);
    return;
  }
  TUltraScanFrame &frame = *localMan_->ScanFrame();
  // A frame without the found-file hook sends each file and waits in its send, so the
  // frame's FileName stays put meanwhile. The frame's folder message and everything else are
  // left unanswered.
  if (message.Msg == frame.FindFileMessage()) {
    if (foundFileObserver_)
      foundFileObserver_(frame.FileName);
    HandleFoundFile(frame.FileName);
  }
}
