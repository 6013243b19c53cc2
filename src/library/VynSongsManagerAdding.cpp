// The songs manager's road from a file on disk to a song in the library: found files,
// tags, CUE sheets, playlist files, album art, imports and the library's total size.

#include "Components/EasySystem/Core/Base/UltraClasses.h"
#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/System/UltraDirectory.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "library/scan/UltraScanFrame.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/scan/VynFoundFileQueue.h"
#include "library/model/VynGenres.h"
#include "library/VynLibrarySaver.h"
#include "library/VynLocalManager.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynPlaylists.h"
#include "library/VynSongGetter.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongRecords.h"
#include "library/VynSongsManager.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>

namespace {

const char *const PendingPicturesFile = "ScanAlbumArtPictures.dat";

QString PendingPicturesPath() {
  return UserDataPath + QLatin1String(PendingPicturesFile);
}

// The folder of a path, with its final "/".
QString FolderOf(const QString &path) {
  return path.left(path.lastIndexOf(u'/') + 1);
}

bool IsCueSheet(const QString &fileName) {
  return QFileInfo(fileName).suffix().compare(QLatin1String("cue"), Qt::CaseInsensitive) == 0;
}

// The connected module, else one of our own for this call.
std::shared_ptr<IVynFormats> AttachFormats() {
  if (VynMediaFormats)
    return VynMediaFormats;
  return Platform::CreateModuleAs<IVynFormats>(QString::fromLatin1(VynFormatsProgId));
}

struct TFoundFileKind {
  bool Playlist = false;
  bool Known = false; // a media format the module knows
};

TFoundFileKind KindOfFoundFile(IVynFormats &formats, const QString &fileName) {
  TVynFormatsLock lock(formats);
  const std::shared_ptr<IVynFormatObject> format = formats.GetFormat();
  format->SetExtension(QFileInfo(fileName).suffix());
  return {format->IsPlaylist(), format->FormatIndex() >= 0 && format->Known()};
}

// The tags and size of a media file on the thread that found it, so the manager's thread
// asks the disk nothing; the size is looked at after the tags, the latest look there is.
void ReadFileFacts(TVynFoundFile &file, IVynFormats &formats) {
  file.Tags = formats.ReadFileTags(file.FileName);
  file.DiskSize = TUltraSysUtils::ExistingFileSize(file.FileName);
}

struct TCueTrack {
  QString Title, Performer;
  int Start = 0, End = 0;
};

struct TCueSheet {
  QString Title, Performer, AudioFile;
  QList<TCueTrack> Tracks;
};

// The sheet as the module reads it; none when it cannot be read.
std::optional<TCueSheet> ReadCueSheet(IVynFormats &formats, const QString &fileName) {
  TCueSheet result;
  try {
    TVynFormatsLock lock(formats);
    const std::shared_ptr<IVynCueSheet> sheet = formats.GetCueSheet();
    if (!sheet)
      return std::nullopt;
    sheet->SetFileName(fileName);
    result.Title = sheet->Title();
    result.Performer = sheet->Performer();
    result.AudioFile = sheet->AudioFile();
    if (const std::shared_ptr<IVynCueTracks> tracks = sheet->Tracks())
      for (int i = 0; i < tracks->Count(); ++i)
        if (const std::shared_ptr<IVynCueTrackItem> track = tracks->Item(i))
          result.Tracks << TCueTrack{track->Title(), track->Performer(), track->Start(),
                                     track->End()};
  } catch (const EUltraException &) {
    return std::nullopt;
  }
  return result;
}

// The entries of a playlist file; none when the module does not take it as a playlist.
QStringList ReadPlaylistEntries(IVynFormats &formats, const QString &fileName) {
  QStringList entries;
  try {
    TVynFormatsLock lock(formats);
    formats.Open(fileName);
    const std::shared_ptr<IVynFormatTag> tag = formats.GetTag();
    if (tag && tag->IsPlaylist() && tag->LoadPlaylist(fileName) && tag->PlaylistLoaded())
      for (int i = 0; i < tag->PlaylistCount(); ++i)
        if (const std::shared_ptr<IVynPlaylistEntry> entry = tag->PlaylistItem(i))
          entries << entry->Path();
    formats.Open(QString());
  } catch (const EUltraException &) {
    return {};
  }
  return entries;
}

// The groups a file adds to grow by at most one with each file (the files and songs with
// nearly every one, the folders, albums and artists with some), and their hashes double when
// full, which moves every entry at once. ListToGrow answers the first of them whose hashes
// or whose list would need room while the next GrowthAhead files are added (nullptr when
// none); a slice then grows one of them ahead (GrowChildIndexFor) and adds nothing.
constexpr qsizetype GrowthAhead = 64;

TVynMediaItemObject *ListToGrow(TVynMediaManager &library) {
  for (TVynMediaItemObject *list : std::array<TVynMediaItemObject *, 6>{
           library.GetFiles(), library.GetSongs(), library.GetDirectories(),
           library.GetAlbums(), library.GetCombineAlbums(), library.GetArtists()})
    if (!list->ChildIndexesFit(list->Count() + GrowthAhead))
      return list;
  return nullptr;
}

void GrowListAhead(TVynMediaItemObject &list) {
  list.GrowChildIndexFor(list.Count() + GrowthAhead);
}

} // namespace

// ---- files and songs ----

TVynFileItem *TVynSongsManager::AddFile(const QString &fileName, TVynMediaClassifiedType mediaType,
                                        bool notify) {
  return AddFileWithTags(fileName, nullptr, mediaType, notify);
}

TVynFileItem *TVynSongsManager::AddFileWithTags(const QString &fileName, const TVynFileTags *tags,
                                                TVynMediaClassifiedType mediaType, bool notify,
                                                std::optional<qint64> diskSize) {
  if (!localMan_)
    return nullptr;
  TVynFileItem *file = nullptr;
  if (IsCueSheet(fileName)) {
    file = ImportCueSheet(fileName);
  } else if ((file = localMan_->AddFile(fileName, diskSize))) {
    ReadTagsAndMakeSong(file, fileName, tags, mediaType, notify);
    MarkAddedFile(*file);
  }
  if (file)
    NoteListsChanged();
  return file;
}

void TVynSongsManager::MarkAddedFile(const TVynFileItem &file) {
  // What the adding can have touched besides the children it made: the file and its
  // folder, the song (a song taken over gets the file), the artist and album named by the
  // tags (an album or song listed in them, a release date), the combined album and the
  // genre listing the song, and an extra media group.
  TVynMediaManager &library = *localMan_->MediaManager();
  const TVynSongData &data = songGetter_->Data();
  const auto mark = [&](quint32 group, const TUltraLinkObject *child) {
    library.MarkChildChanged(group, child);
  };
  mark(lgFiles, &file);
  mark(lgDirectories, library.GetDirectories()->FindById(file.DirId));
  mark(lgArtists, library.GetArtists()->FindById(data.ArtistId));
  // The album the tags name is the group's one of that artist and name (one per key).
  mark(lgAlbums, library.GetAlbums()->FindById(data.AlbumId));
  QStringList albumNames{data.AlbumName};
  if (const TVynAlbumItem *album = songGetter_->AlbumItem) {
    mark(lgAlbums, album);
    if (album->AlbumName() != data.AlbumName)
      albumNames << album->AlbumName();
  }
  TVynAllCombineAlbumLinks &combined = *library.GetCombineAlbums();
  for (const QString &name : albumNames) {
    const int index = combined.IndexOfAlbumName(name);
    mark(lgCombineAlbums, index >= 0 ? combined.GetCombineAlbumItem(index) : nullptr);
  }
  const TVynSongItem *song = library.GetSongs()->FindById(file.SongId);
  mark(lgSongs, song);
  mark(lgGenres, song ? library.GetGenres()->FindByName(song->Genres) : nullptr);
  if (song && song->MediaType != mctAudio)
    library.MarkChanged(lgExtendMedia);
  SetGroupsModified(0);
}

void TVynSongsManager::ReadTagsAndMakeSong(TVynFileItem *file, const QString &fileName,
                                           const TVynFileTags *tags,
                                           TVynMediaClassifiedType mediaType, bool notify) {
  // The file was found on disk by the adding just before: tags read before are taken
  // without another look.
  if (!AlbumInfoPicked)
    return;
  TVynSongGetter &getter = *songGetter_;
  if (tags)
    getter.SetFileTags(fileName, *tags, true);
  else
    getter.SetFileName(fileName);
  getter.ApplyDefaults();
  getter.Data().MediaType = mediaType;
  TVynSongItem *song = CreateSongFromTags(file);
  if (!song)
    return;
  song->AddedTime = sliceNow_ ? *sliceNow_ : UltraNow();
  if (notify)
    emit InsertLocalFile(song);
  localMan_->MediaManager()->GetFiles()->GetTotalSize(); // counted when it was not yet
  emit UpdateSongsSpace();
}

TVynSongItem *TVynSongsManager::SongToTakeOver(const TVynFileItem &file) {
  const TVynSongData &data = songGetter_->Data();
  TVynArtistItem *artist = localMan_->MediaManager()->GetArtists()->FindById(data.ArtistId);
  TVynAlbumItem *album = artist ? artist->FindAlbum(data.AlbumId) : nullptr;
  for (int i = 0; album && i < album->GetSongCount(); ++i) {
    TVynSongItem *song = album->GetSongItem(i);
    if (!song || UltraCompareTextNoCase(song->Title, data.SongName) != 0)
      continue;
    if (song->FileId() == file.FileId)
      return song;
    const TVynFileItem *own = song->GetFileItem();
    if (own == nullptr || !TUltraSysUtils::FileExists(own->FileName()))
      return song;
  }
  return nullptr;
}

TVynSongItem *TVynSongsManager::CreateSongFromTags(TVynFileItem *file) {
  TVynSongGetter &getter = *songGetter_;
  getter.LinkArtistAlbum(-1, -1);
  TVynSongData &data = getter.Data();
  if (data.ArtistId <= 0 || data.AlbumId <= 0)
    return nullptr;
  TVynSongItem *song = SongToTakeOver(*file);
  if (song) {
    song->SetFileId(file->FileId);
  } else {
    song = localMan_->AddSong(file, getter.ArtistItem, -1, data, getter.AlbumItem);
    if (song)
      song->FrameData = getter.FrameData();
  }
  if (!song)
    return nullptr;
  data.SongId = song->SongId;
  file->SongId = song->SongId;
  TVynMediaManager &library = *localMan_->MediaManager();
  library.MarkObjectChanged(song);
  library.MarkObjectChanged(file);
  return song;
}

bool TVynSongsManager::HandleFoundFile(const QString &fileName) {
  return HandleFoundFile(TVynFoundFile{fileName, std::nullopt, std::nullopt});
}

bool TVynSongsManager::HandleFoundFile(const TVynFoundFile &found) {
  const QString &fileName = found.FileName;
  const TVynFileTags *tags = found.Tags ? &*found.Tags : nullptr;
  const std::shared_ptr<IVynFormats> formats = AttachFormats();
  if (!localMan_ || !formats)
    return false;
  // Tags read on the scan thread are those of a media file of a known format that is no
  // playlist (ReadFoundFile): the formats module, which the scan thread holds while it reads,
  // is not asked again.
  const auto [playlist, known] =
      tags ? TFoundFileKind{false, true} : KindOfFoundFile(*formats, fileName);
  if (playlist) {
    ImportPlaylistFile(fileName);
    return false;
  }
  if (TUltraScanFilters::IsPictureFile(fileName)) {
    NotePicture(fileName, true);
    return false;
  }
  if (!known || localMan_->MediaManager()->GetFiles()->IndexOfFileName(fileName) >= 0)
    return false;
  AddFileWithTags(fileName, tags, mctAudio, true, found.DiskSize);
  NotePicture(fileName, false);
  return true;
}

// ---- the scan's hand-over ----

// The manager's listener of the scan: on the scan thread, reads each accepted file and
// queues it for the window's thread. Holds only the queue, which a closed manager leaves
// closed: a scan still running then hands its files to nothing.
class TVynSongsManager::TFoundFileReporter : public IUltraScanListener {
public:
  explicit TFoundFileReporter(std::shared_ptr<TVynFoundFileQueue> queue)
      : queue_(std::move(queue)) {}
  void ReportFile(TUltraScanFrame &frame, const QString &fileName) override {
    const auto running = [&frame] { return frame.IsRunning(); };
    queue_->Push(ReadFoundFile(fileName, frame.Filters.Formats.get(), *queue_, running), running);
  }

private:
  const std::shared_ptr<TVynFoundFileQueue> queue_;
};

void TVynSongsManager::HookScanFrame() {
  TUltraScanFrame &frame = *localMan_->ScanFrame();
  frame.RemoveListener(scanListener_.get());
  scanListener_ = std::make_shared<TFoundFileReporter>(foundFiles_);
  frame.AddListener(scanListener_);
}

void TVynSongsManager::SetFoundFilesFullHookForTesting(std::function<void()> hook) {
  foundFiles_->SetFullHookForTesting(std::move(hook));
}

TVynFoundFile TVynSongsManager::ReadFoundFile(const QString &fileName, IVynFormats *formats,
                                              const TVynFoundFileQueue &queue,
                                              const std::function<bool()> &keepWaiting) {
  TVynFoundFile found{fileName, std::nullopt, std::nullopt};
  if (!formats || IsCueSheet(fileName) || TUltraScanFilters::IsPictureFile(fileName) ||
      queue.Known(fileName, keepWaiting))
    return found;
  const TFoundFileKind kind = KindOfFoundFile(*formats, fileName);
  if (!kind.Playlist && kind.Known)
    ReadFileFacts(found, *formats);
  return found;
}

bool TVynSongsManager::AddFoundFiles(std::deque<TVynFoundFile> &files) {
  // While an automatic save is prepared in steps, the files wait, as the scan's found files
  // do (TakeFoundFiles): every song added meanwhile would be left for its snapshot to write
  // in one go.
  if (preparingSave_)
    return false;
  const qint64 start = UltraTickCount();
  if (TVynMediaItemObject *list = ListToGrow(*localMan_->MediaManager())) {
    GrowListAhead(*list);
    return true;
  }
  // A handler that stops the import (or starts another) ends the adding after its file.
  const TUltraThread *importer = importThread_.get();
  const QScopedValueRollback<std::optional<QDateTime>> now(sliceNow_, UltraNow());
  const TListsBatch batch(*this);
  do {
    const TVynFoundFile file = std::move(files.front());
    files.pop_front();
    emit ImportingFile(file.FileName, importAdded_++, int(FilesImported.size()));
    // A failed file is dropped; the others go on.
    try {
      AddFileWithTags(file.FileName, file.Tags ? &*file.Tags : nullptr, mctAudio, true,
                      file.DiskSize);
    } catch (const std::exception &e) {
      DebugTrace(QStringLiteral("TVynSongsManager: %1 not imported: %2")
                     .arg(file.FileName, QString::fromLocal8Bit(e.what())));
    }
  } while (!files.empty() && importThread_.get() == importer &&
           UltraTickCount() - start < FoundFilesSliceMs &&
           !ListToGrow(*localMan_->MediaManager()));
  return true;
}

void TVynSongsManager::TakeFoundFiles(bool all) {
  foundFiles_->WakeReceived();
  // A handler of the adding's events may run the event loop: the outer loop goes on, so the
  // files stay in the order found.
  if (takingFoundFiles_)
    return;
  const QScopedValueRollback<bool> taking(takingFoundFiles_, true);
  const QScopedValueRollback<std::optional<QDateTime>> now(sliceNow_, UltraNow());
  const TListsBatch batch(*this);
  const qint64 start = UltraTickCount();
  for (bool first = true; all || !allThreadPaused_; first = false) {
    // While an automatic save is prepared in steps, the found files wait: every song added
    // meanwhile would be left for its snapshot to write in one go. Its end wakes them.
    if (!all && preparingSave_)
      return;
    if (TVynMediaItemObject *list = !all && localMan_ ? ListToGrow(*localMan_->MediaManager())
                                                        : nullptr) {
      if (first)
        GrowListAhead(*list);
      foundFiles_->Wake();
      return;
    }
    if (!all && UltraTickCount() - start >= FoundFilesSliceMs) {
      foundFiles_->Wake();
      return;
    }
    // A slice never waits for the scan thread: when it holds the queue, it is adding a file
    // or waiting for room, and wakes the manager again (TVynFoundFileQueue::Push).
    bool busy = false;
    std::optional<TVynFoundFile> file = all ? foundFiles_->Take() : foundFiles_->TryTake(busy);
    if (!file) {
      if (!all && localMan_ && localMan_->Scanning())
        LookForFoundFiles();
      return;
    }
    try {
      if (foundFileObserver_)
        foundFileObserver_(file->FileName);
      HandleFoundFile(*file);
    } catch (const std::exception &e) {
      DebugTrace(QStringLiteral("TVynSongsManager: found file %1 not added: %2")
                     .arg(file->FileName, QString::fromLocal8Bit(e.what())));
    }
  }
}

void TVynSongsManager::LookForFoundFiles() {
  if (foundFilesLookArmed_)
    return;
  foundFilesLookArmed_ = true;
  foundFiles_->LookSoon();
  std::weak_ptr<TVynSongsManager *> guard = alive_;
  QTimer::singleShot(int(FoundFilesLookMs), [guard] {
    if (auto self = guard.lock()) {
      TVynSongsManager &songs = **self;
      songs.foundFilesLookArmed_ = false;
      songs.foundFiles_->LookReceived();
      songs.TakeFoundFiles(false);
    }
  });
}

// ---- album art ----

void TVynSongsManager::NotePicture(const QString &path, bool isPicture) {
  const QString folder = FolderOf(path);
  if (folder != lastPictureFolder_)
    pendingPictures_.clear();
  if (isPicture) {
    ApplyPicture(path, true);
  } else {
    for (qsizetype i = pendingPictures_.size() - 1; i >= 0; --i)
      if (!pendingPictures_[i].isEmpty() && ApplyPicture(pendingPictures_[i], false))
        pendingPictures_.removeAt(i);
  }
  lastPictureFolder_ = folder;
}

bool TVynSongsManager::ApplyPicture(const QString &picture, bool addWhenNoFolder) {
  const QString folder = FolderOf(picture);
  TVynDirectoryItem *directory = localMan_->MediaManager()->GetDirectories()->FindByPath(folder);
  if (directory && directory->GetFileCount() > 0) {
    bool coverSet = false;
    for (int i = 0; i < directory->GetFileCount(); ++i) {
      TVynFileItem *file = nullptr;
      try {
        file = directory->GetFileItem(i);
      } catch (const EUltraException &) {
        continue; // a reference to a file that has gone
      }
      TVynSongItem *song = file ? file->GetSongItem() : nullptr;
      TVynAlbumItem *album = song ? song->GetAlbumItem() : nullptr;
      if (album && !album->IsCoverValid()) {
        SetAlbumCover(album, picture);
        coverSet = true;
      }
    }
    emit RefreshMediaBrowser();
    // The covers set marked what they changed.
    SetGroupsModified(0);
    return coverSet;
  }
  const bool folderWaits = std::any_of(pendingPictures_.begin(), pendingPictures_.end(),
                                       [&](const QString &p) { return FolderOf(p) == folder; });
  if (addWhenNoFolder && !folderWaits) {
    const auto place = std::lower_bound(pendingPictures_.begin(), pendingPictures_.end(), picture);
    pendingPictures_.insert(place, picture);
  }
  return false;
}

void TVynSongsManager::LoadPendingPictures() {
  pendingPictures_.clear();
  for (const QString &line : TVynLocalManager::LoadLines(PendingPicturesPath()))
    if (!line.isEmpty() && !pendingPictures_.contains(line))
      pendingPictures_ << line;
  std::sort(pendingPictures_.begin(), pendingPictures_.end());
}

TVynSaveFile TVynSongsManager::PendingPicturesFile() const {
  if (pendingPictures_.isEmpty())
    return {PendingPicturesPath(), std::nullopt};
  return {PendingPicturesPath(), TVynLocalManager::LinesBytes(pendingPictures_)};
}

bool TVynSongsManager::SavePendingPictures() {
  if (pendingPictures_.isEmpty())
    return !QFile::exists(PendingPicturesPath()) || QFile::remove(PendingPicturesPath());
  return TVynLocalManager::SaveLines(PendingPicturesPath(), pendingPictures_);
}

// ---- playlist files and CUE sheets ----

void TVynSongsManager::ImportPlaylistFile(const QString &fileName) {
  const std::shared_ptr<IVynFormats> formats = AttachFormats();
  if (!formats || !localMan_)
    return;
  const QStringList entries = ReadPlaylistEntries(*formats, fileName);
  if (entries.isEmpty())
    return;
  TVynMediaManager &library = *localMan_->MediaManager();
  TVynAllPlaylistsLinks &playlists = *library.GetPlaylists();
  // A file named only by its extension gets a new playlist's title.
  QString title = QFileInfo(fileName).completeBaseName();
  if (title.isEmpty())
    title = GetNewPlaylistTitle();
  std::unique_ptr<TVynPlaylistItems> made = playlists.NewPlaylist();
  made->SetTitle(title);
  TVynPlaylistItems *playlist = playlists.GetPlaylist(playlists.AddPlaylist(made));
  if (!playlist)
    return;
  library.MarkObjectChanged(playlist);
  TVynAllFileLinks &files = *library.GetFiles();
  for (const QString &path : entries) {
    if (!TUltraSysUtils::FileExists(path))
      continue;
    const int index = files.IndexOfFileName(path);
    TVynFileItem *file = index >= 0 ? files.GetFileItem(index) : AddFile(path, mctAudio, true);
    if (!file)
      continue;
    std::unique_ptr<TVynPlaylistItem> entry = playlist->NewEntry();
    entry->SongItem().SetSongId(file->SongId);
    playlist->AddEntry(entry);
  }
  SetGroupsModified(0);
}

TVynFileItem *TVynSongsManager::ImportCueSheet(const QString &cueFileName) {
  const std::shared_ptr<IVynFormats> formats = AttachFormats();
  if (!formats)
    return nullptr;
  const std::optional<TCueSheet> sheet = ReadCueSheet(*formats, cueFileName);
  if (!sheet)
    return nullptr;
  QString audioFile = sheet->AudioFile;
  if (audioFile.isEmpty()) {
    const qsizetype dot = cueFileName.lastIndexOf(u'.');
    audioFile = (dot > cueFileName.lastIndexOf(u'/') ? cueFileName.left(dot) : cueFileName) +
                QLatin1String(".ape");
  }
  if (!TUltraSysUtils::FileExists(audioFile))
    return nullptr;
  TVynFileItem *file = AddFile(audioFile, mctAudio, true);
  if (!file)
    return nullptr;

  TVynSongGetter &getter = *songGetter_;
  for (qsizetype i = 0; i < sheet->Tracks.size(); ++i) {
    const TCueTrack &track = sheet->Tracks[i];
    TVynSongData &data = getter.Data();
    data.Clear();
    data.ArtistName = track.Performer.isEmpty() ? sheet->Performer : track.Performer;
    data.AlbumName = sheet->Title;
    data.SongName = track.Title;
    data.MediaType = mctAudio;
    TVynSongItem *song = CreateSongFromTags(file);
    if (!song)
      continue;
    const bool last = i == sheet->Tracks.size() - 1;
    song->CueTrack = true;
    song->CueStart = track.Start;
    song->CueEnd = last && track.End < 1 ? 0 : track.End;
    song->SongLength = song->CueEnd > song->CueStart ? song->CueEnd - song->CueStart : 0;
  }
  // Each track's song was marked as it was made or taken over.
  SetGroupsModified(0);
  return file;
}

// ---- imports ----

void TVynSongsManager::ImportFiles(const QStringList &files) {
  StartImport(files, QString());
}

void TVynSongsManager::ImportFolder(const QString &folder) {
  StartImport(QStringList(), folder);
}

void TVynSongsManager::StartImport(const QStringList &files, const QString &folder) {
  StopImport();
  FilesImported = files;
  importAdded_ = 0;
  importThread_ = std::make_unique<TUltraThread>();
  // A low priority (nice 15) rather than the idle class: the window's thread takes locks the
  // worker holds for a moment at each hand-over (its synchronised calls), and a worker of the
  // idle class preempted there on a busy machine waits hundreds of milliseconds for a
  // processor, stalling the window's thread with it.
  importThread_->SetPriority(tpLowest);
  // The worker keeps its own list and reaches this manager only in its synchronised calls,
  // while the manager lives: freed inside one of them, the manager cannot wait for it. The
  // tag reader it shares with the manager's song getter is safe on any thread.
  importThread_->OnExecute = [files, folder, lister = folder.isEmpty() ? nullptr : AttachFormats(),
                              formats = VynMediaFormats,
                              guard =
                                  std::weak_ptr<TVynSongsManager *>(alive_)](TUltraThread *thread) {
    const auto stopped = [thread] { return thread->Terminated(); };
    ImportBody(*thread, folder.isEmpty() ? files : ListImportFolder(folder, lister.get(), stopped),
               formats, guard, !folder.isEmpty());
    thread->Synchronize([&] {
      if (const auto self = guard.lock())
        emit (*self)->ImportEnded();
    });
  };
  importThread_->Resume();
}

namespace {

// A folder listing that a stop ends between two folders.
class TStoppableDirectory : public TUltraDirectory {
public:
  explicit TStoppableDirectory(const std::function<bool()> &stopped) : stopped_(stopped) {}
  void ScanFolder(const QString &path) override {
    if (!stopped_ || !stopped_())
      TUltraDirectory::ScanFolder(path);
  }

private:
  const std::function<bool()> &stopped_;
};

} // namespace

QStringList TVynSongsManager::ListImportFolder(const QString &folder, IVynFormats *formats,
                                               const std::function<bool()> &stopped) {
  TStoppableDirectory lister(stopped);
  if (formats)
    lister.SetExtFilter(formats->GetFolderFilter());
  lister.SetDirectory(folder);
  return lister.Files;
}

void TVynSongsManager::ImportBody(TUltraThread &thread, const QStringList &files,
                                  const std::shared_ptr<IVynFormats> &formats,
                                  const std::weak_ptr<TVynSongsManager *> &guard, bool listed) {
  // Runs Step on the manager in a synchronised call; false when the manager has gone.
  const auto onManager = [&](auto step) {
    bool alive = false;
    thread.Synchronize([&] {
      if (const auto self = guard.lock()) {
        alive = true;
        step(**self);
      }
    });
    return alive;
  };
  if (!onManager([&](TVynSongsManager &self) {
        if (listed)
          self.FilesImported = files;
        emit self.ImportListed(int(files.size()));
      }))
    return;
  if (files.isEmpty())
    return;
  if (!onManager([](TVynSongsManager &self) { self.PauseAllThreads(); }))
    return;
  // The tags are read here, so the window's thread only adds the files and their songs: in
  // batches, each synchronised call adding files for at most one slice of its time.
  std::deque<TVynFoundFile> batch;
  const auto handOver = [&] {
    while (!batch.empty() && !thread.Terminated()) {
      bool taken = true;
      if (!onManager([&](TVynSongsManager &self) { taken = self.AddFoundFiles(batch); }))
        return false;
      // The files wait for an automatic save being prepared, without a busy loop of calls.
      if (!taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(ImportSaveWaitMs));
    }
    return true;
  };
  for (const QString &path : files) {
    if (thread.Terminated())
      break;
    TVynFoundFile &file = batch.emplace_back(TVynFoundFile{path, std::nullopt, std::nullopt});
    if (formats && !IsCueSheet(path) && TUltraSysUtils::FileExists(path))
      ReadFileFacts(file, *formats);
    if (batch.size() >= ImportBatchSize && !handOver())
      return;
  }
  if (!handOver())
    return;
  onManager([](TVynSongsManager &self) {
    self.ResumeAllThreads();
    if (self.localMan_->OnScanDone)
      self.localMan_->OnScanDone(self.localMan_);
  });
}

void TVynSongsManager::StopImport() {
  if (!importThread_)
    return;
  if (importThread_->Suspended())
    importThread_->Resume();
  importThread_->Terminate();
  importThread_.reset();
}

// ---- online songs and the total size ----

void TVynSongsManager::LinkLocalFile(TVynSongItem *song, const QString &fileName) {
  if (!localMan_ || !song || song->SongKind != 1 || !song->OnlineData ||
      song->OnlineData->Downloaded || !TUltraSysUtils::FileExists(fileName))
    return;
  TVynAllFileLinks &files = *localMan_->MediaManager()->GetFiles();
  const int index = files.IndexOfFileName(fileName);
  TVynFileItem *file = index >= 0 ? files.GetFileItem(index) : localMan_->AddFile(fileName);
  if (!file)
    return;
  song->SetFileId(file->FileId);
  song->OnlineData->Downloaded = true;
  // An online song may be held outside the songs group (a search's or a download's
  // records), and its bytes may be in another group too: every group is written anew.
  SetDataModified(true);
}

void TVynSongsManager::UpdateMediaFilesSpace() {
  if (MediaFilesSpace() > 0)
    emit UpdateSongsSpace();
  // A count under way reports when it is done; ending it here would lose a recount.
  else if (!spaceThread_ || spaceThread_->Finished())
    StartSpaceThread(false);
}

void TVynSongsManager::RecountMediaFilesSpace() {
  StartSpaceThread(true);
}

void TVynSongsManager::StartSpaceThread(bool recount) {
  StopSpaceThread();
  spaceThread_ = std::make_unique<TUltraThread>();
  // Low, not the idle class: on a busy machine an idle thread may wait for minutes, and the
  // space shown with it.
  spaceThread_->SetPriority(tpLowest);
  spaceThread_->OnExecute = [this, recount](TUltraThread *thread) {
    thread->Synchronize([this, recount] {
      if (!localMan_)
        return;
      TVynAllFileLinks &files = *localMan_->MediaManager()->GetFiles();
      if (recount)
        files.TotalSize = 0;
      files.GetTotalSize(); // counted when it is 0
    });
    thread->Synchronize([this] { emit UpdateSongsSpace(); });
  };
  spaceThread_->Resume();
}

void TVynSongsManager::StopSpaceThread() {
  if (!spaceThread_)
    return;
  spaceThread_->Terminate();
  spaceThread_.reset();
}
