#pragma once

// The controller of the local library, which the library, main and now-playing windows
// drive. It holds no library data of its own (the library is the local manager's): it wires
// itself to the media centre, loads and saves the library, hands the settings over in both
// directions, saves a changed library on its own now and then, runs the scan controls and
// takes the files the scan finds.
//
// Threads: everything runs on the user-interface thread that made the manager. The scan
// thread reads the tags of each new media file it finds and queues the file for the manager
// without waiting (VynFoundFileQueue.h); a message to the hidden callback window wakes the manager,
// which adds the waiting files in the order found, in slices of at most FoundFilesSliceMs of
// its thread's time, none while the threads are paused; a slice that finds the hashes of the
// files or songs group too small for the next files grows one of them and adds nothing (a
// growth moves every entry). When a run ends or is stopped it adds every file still waiting
// before OnScanDone or the end mark.
//
// Saving: a change sets DataModified; while the library is modified, a change more than
// AutoSaveInterval ms (monotonic, UltraTickCount) after the last automatic save starts an
// automatic save, whatever the library's size, and a change within it is saved by a timer
// when the interval is over, whether or not another change follows (so a crash long after a
// scan loses none of its songs): the user-interface thread takes a snapshot of
// the library in memory and a worker writes it (TVynLocalManager::StartSaveLibrary, only the
// files that changed); DataModified is cleared with the snapshot and set again when the
// write fails. Every other save, and the load and reset of the library, waits for it first.
// The snapshot serialises only the groups marked changed since the last save: a change
// marks every group (SetDataModified(true)) unless its edit names the groups it touched
// (SetGroupsModified, SetSongModified); a save that is not automatic serialises them all.
// Each group keeps its children's bytes from the last snapshot and makes anew only those of
// children that changed (TUltraChildRecords), so the snapshot mostly copies what it had.
// When much changed (a scan's or an import's songs, every group marked), the bytes to make
// anew are made first, 4 ms at a time on timers of this thread
// (TVynMediaManager::WarmSaveRecords), and the snapshot is taken after the last step.

#include "Components/EasySystem/Core/Media/VynMediaTypes.h"
#include "Components/EasySystem/Core/Text/UltraEnumNames.h"
#include "Components/EasySystem/Core/Threads/ThreadEx.h"
#include "Components/Platform/Messages.h"
#include "library/model/VynMediaCenterTypes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IUltraScanListener;
class IVynMediaFunctionEx;
class IVynMediaShowResource;
class TUltraIdleMan;
class TVynAlbumItem;
class TVynArtistItem;
class TVynCombineAlbumItem;
class TVynDirectoryItem;
class TVynFileItem;
class TVynGenreItems;
class TVynLocalManager;
class TVynLocalSettings;
class TVynMediaCenter;
class TVynMediaGroupObject;
class TVynMediaStandardItem;
class TVynMyFavoriteSongItem;
class TVynMyHabitsItemsObject;
class TVynNotifyMan;
class TVynPlaylistItems;
class TVynSelectedSongItem;
class TVynSongGetter;
class TVynSongItem;
class TVynSongRefsCatalog;
class TVynSongSearcher;
class TVynSongSearcherAlbumItem;
class TVynSongsManager;
struct TVynSaveFile;
class IUltraSelectedRows;
class IVynFormats;
struct TVynFileTags;
struct TVynFoundFile;
class TVynFoundFileQueue;
class IVynMediaBrowserRows;

enum TVynSongsManagerPauseThreadType { ptLoadGUI, ptScanMyComputer, ptPickSongs };
inline constexpr const char *TVynSongsManagerPauseThreadTypeNames[] = {
    "ptLoadGUI", "ptScanMyComputer", "ptPickSongs"};
using TVynSongsManagerPauseThreadTypes = TUltraSet<TVynSongsManagerPauseThreadType>;

// Only 0 is ever passed.
using TVynSongsManMediaChangeType = int;

enum TVynVideoPlayMode { vpmPlayCenter, vpmMini };

// The small companion of the songs manager: it makes the media browser's song-properties
// dialog once per run and owns it.
class TVynWindowsFaceManager {
public:
  TVynWindowsFaceManager();
  ~TVynWindowsFaceManager();
  TVynWindowsFaceManager(const TVynWindowsFaceManager &) = delete;
  TVynWindowsFaceManager &operator=(const TVynWindowsFaceManager &) = delete;

  TVynSongsManager *SongsMan() const { return songsMan_; }
  // Also takes the songs manager's media centre.
  void SetSongsMan(TVynSongsManager *songsMan);
  TVynMediaCenter *MediaCenter = nullptr;
  TVynVideoPlayMode VideoPlayMode = vpmMini;

  // Makes the dialog through the browser's factory (VynMediaBrowserFactory) when this
  // manager holds none yet, with the media centre and the songs manager; later calls and
  // calls without a factory do nothing.
  void CreateSongProperties();
  QObject *SongProperties() const { return songProperties_.get(); }

private:
  TVynSongsManager *songsMan_ = nullptr;
  std::unique_ptr<QObject> songProperties_;
};

// A QObject for its events: the signals below, emitted on the window's thread, for any
// number of windows (the library window, the main window's catalogue, the now-playing
// window).
class TVynSongsManager : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 AutoSaveInterval = 15000;  // ms
  static constexpr qint64 AutoSaveLookMs = 1000;     // a waiting change looks at the clock
  static constexpr qint64 FoundFilesSliceMs = 4;     // found files added per wake-up, at most
  static constexpr qint64 FoundFilesLookMs = 10;     // a scan's found files shown this late, at most
  static constexpr std::size_t ImportBatchSize = 64; // files an import reads before adding them
  static constexpr int ImportSaveWaitMs = 2; // an import's pause while a save is prepared

  // Makes the owned parts: the tag reader, the selection, the library search, the
  // browser's drawing resources (through VynMediaBrowserFactory, none without it), the face
  // manager, the shell's web-search component (through VynLibraryShell, none without it),
  // the idle-handler list and the hidden window. Make it on the user-interface thread.
  TVynSongsManager();
  // Stops the workers; queued messages of the hidden window are dropped with it.
  ~TVynSongsManager();
  TVynSongsManager(const TVynSongsManager &) = delete;
  TVynSongsManager &operator=(const TVynSongsManager &) = delete;

  // ---- wiring ----

  TVynMediaCenter *MediaCenter() const { return mediaCenter_; }
  // Takes the centre's local manager (SetLocalMan) and notifier, hands Res to the library,
  // the centre to the tag reader and the face manager, the library to the search.
  void SetMediaCenter(TVynMediaCenter *center);
  TVynLocalManager *LocalMan() const { return localMan_; }
  // Sets the local manager's five removal events to this manager's handlers and makes the
  // hidden window the receiver of the scan frame's found files.
  void SetLocalMan(TVynLocalManager *localMan);
  TVynNotifyMan *NotifyMan() const { return notifyMan_; }
  // The shell's library-side settings; nullptr while no shell is installed.
  TVynLocalSettings *Options() const;

  // ---- owned parts ----

  TVynSongGetter *SongGetter() const { return songGetter_.get(); }
  TVynSelectedSongItem *SelectedSongs() const { return selectedSongs_.get(); }
  TVynSongSearcher *LocalSongSearcher() const { return songSearcher_.get(); }
  IVynMediaShowResource *Res() const { return res_.get(); }
  TVynWindowsFaceManager *FaceMan() const { return faceMan_.get(); }
  IVynMediaFunctionEx *MediaFuncEx() const { return mediaFuncEx_.get(); }
  TUltraIdleMan *IdleMan() const { return idleMan_.get(); }
  // The hidden window that receives the scan's found files.
  Platform::TargetId HiddenWindow() const;

  // ---- state ----

  QString WorkPath;
  const QString &ImageWorkPath() const { return imageWorkPath_; }
  // Also the WorkPath of Res.
  void SetImageWorkPath(const QString &path);
  bool AllThreadPaused() const { return allThreadPaused_; }
  bool DelDirectoryIfFileNull = true;
  bool AlbumInfoPicked = true;
  TVynMediaGroupType LocalShowType() const { return localShowType_; }
  void SetLocalShowType(TVynMediaGroupType value) { localShowType_ = value; }
  void SwitchShowType(TVynMediaGroupType value) { localShowType_ = value; }
  // True for the kinds after lstMyHabits.
  static bool IsMediaGroupShowType(TVynMediaGroupType kind) { return kind > lstMyHabits; }
  bool SessionEnded = false;
  bool ExitToSystem = false;
  bool DataModified() const { return dataModified_; }
  // Stores the value; see the top of the file for the automatic save. True marks every
  // group of the library changed.
  void SetDataModified(bool value);
  // SetDataModified(true) for an edit that touched only Groups (TVynLibraryGroup bits).
  void SetGroupsModified(quint32 groups);
  // SetDataModified(true) for an edit of Song's own fields that moved no song (its rating):
  // the next automatic save makes only that song's bytes anew.
  void SetSongModified(const TVynSongItem *song);
  // True while an automatic save is prepared (PrepareAutoSave) or writes in the background.
  bool AutoSaveRunning() const;
  bool PlayPanelVisibled() const { return playPanelVisibled_; }
  // Emits PlayPanelVisibleChanged.
  void SetPlayPanelVisibled(bool value);
  QStringList FilesImported; // the files of the running import
  // The bytes of the library's files: the Files group's total, the one copy (0 while it
  // is not counted; UpdateMediaFilesSpace counts it).
  qint64 MediaFilesSpace() const;
  // Stores the size as the Files group's total, without an event (0 has the group count it
  // again on its next use).
  void SetMediaFilesSpace(qint64 size);

  // Kept for the windows only.
  bool DelSongWhenDelFile = false;
  int DisplayCount = 0;
  int RecentlyPlayedSongsShowIndex = -1;
  int MyFavoriteSongsShowIndex = -1;
  int TopHitsSongsShowIndex = -1;
  int TopHitsArtistsShowIndex = -1;
  bool GUILoadThreadPauseOk = false;
  bool PickSongsThreadPauseOk = false;
  QObject *ActiveControl = nullptr; // not owned
  bool UseAlbumCoverCache = true;
  TVynSongsManagerPauseThreadTypes PauseThreadTypes{ptLoadGUI, ptScanMyComputer, ptPickSongs};
  QString WorkDesktopName;
  bool WebLoginEnabled = false;
  TVynSongDisplayType SongDisplayType = sdtAutoDetect;
  bool PosHoldedWhenRefreshMediaBrowser = false;

  // ---- events ----

signals:
  // A song was added with notice (the library window shows its name and refreshes).
  void InsertLocalFile(TVynSongItem *Song);
  void PlayPanelVisibleChanged();
  // The library's lists changed (files, songs, folders, albums, artists added or removed):
  // after each edit, load and reset, after each file added on its own, and once per slice of
  // a scan's or an import's files.
  void LibrarysChanged();
  void MyHabitsChanged();
  // Before the entry changes (ChangeType 0: it is edited); the windows drop what they show
  // of it.
  void BeforeSongChanged(int ChangeType, TVynSongItem *Item);
  void BeforeFolderChanged(int ChangeType, TVynDirectoryItem *Item);
  void BeforeAlbumChanged(int ChangeType, TVynAlbumItem *Item);
  void BeforeArtistChanged(int ChangeType, TVynArtistItem *Item);
  // The load's status text (empty at its start), then its end.
  void Loading(const QString &StatusText);
  void LoadDone();
  void RefreshMediaBrowser();
  void UpdateSongsSpace();
  // Index: -1, since the Playlists group's change event names no playlist.
  void PlaylistChanged(int Index);
  // An import's progress: its files listed (FilesImported holds them), then each file just
  // before it is added, with the number added before it; then its end, finished or
  // stopped, on every road of a started import while the manager lives.
  void ImportListed(int Files);
  void ImportingFile(const QString &FileName, int Added, int Files);
  void ImportEnded();

public:
  // ---- loading and saving ----

  // Loading with an empty text, the local manager's LoadLibrary, the pending album-art
  // pictures, the library's events, the settings, LoadDone. Answers the library files
  // found damaged (set aside by the library), for the windows to tell the user.
  QStringList LoadLibrary();
  // Stops the import and the scan, puts the scan state into the settings and saves them,
  // then writes the library: once when modified, and once more in any case.
  void SaveOnExit();
  // Writes the library when it is modified and no save runs (after an automatic save still
  // running in the background); DataModified is cleared only when every file was written, so
  // a failed save is tried again. True when written.
  bool SaveIfModified();
  // The settings and the three scan lists.
  void SaveSettings();
  // Copies the scan and habit options from the settings into the scan and the library.
  void ApplySettings();
  // Copies them back.
  void SaveScanState();
  // Stops playback, the scan, deletes "DatabaseSongsCache.dat" and empties the library.
  void ResetLibrary();

  // ---- the scan ----

  void StartScan();
  void StopScan();
  // A fresh full scan from the first drive, without the resume point; the space of the
  // songs listed is counted again meanwhile.
  void RescanComputer();
  // Pause and resume the scan thread, once however often they are called.
  void PauseAllThreads();
  void ResumeAllThreads();

  // ---- events fired for others ----

  void DoRefreshMediaBrowser();
  // Emits MyHabitsChanged and writes the habits file "AllMyHabitsLinks.dat" at once (a
  // failed write leaves the library marked modified, so the next save writes it).
  void DoMyHabitsChanged();

  // ---- the adding of songs ----
  //
  // Every library step runs on the user-interface thread; the import and disk-space workers
  // only pace their synchronised calls at idle priority. Without the media-formats module
  // found files, playlist files and CUE sheets are ignored.

  // A CUE sheet goes to its import; any other file gets its folder and file items, and,
  // while AlbumInfoPicked, its tags and song (InsertLocalFile with the new song when
  // Notify, then the total size and UpdateSongsSpace). Marks the library modified. The
  // file item, also when no song was made; nullptr for a missing file or unknown format.
  TVynFileItem *AddFile(const QString &fileName, TVynMediaClassifiedType mediaType, bool notify);
  // A file the scan found: a playlist file becomes a library playlist, a picture waits for
  // or becomes the cover of its folder's albums, a media file not yet in the library is
  // added (its folder's waiting pictures then tried). True when a new media file was added.
  bool HandleFoundFile(const QString &fileName);
  // Stops a running import, then adds the files on an idle-priority worker with the scan
  // paused, and fires the local manager's OnScanDone at the end, also when stopped. The worker
  // reads the files' tags and hands them over with the files in batches of ImportBatchSize,
  // so the manager's thread only adds them, at most FoundFilesSliceMs per synchronised call.
  // An empty list pauses nothing and fires nothing.
  void ImportFiles(const QStringList &files);
  // Every file below the folder whose extension the media-formats module imports, listed
  // by the import's worker (FilesImported follows once it has listed them).
  void ImportFolder(const QString &folder);
  // Binds an online song not yet downloaded to an existing file (its file item made without
  // tags when missing) and marks it downloaded.
  void LinkLocalFile(TVynSongItem *song, const QString &fileName);
  // UpdateSongsSpace at once when the total is known; otherwise a worker has it counted
  // and then fires it.
  void UpdateMediaFilesSpace();
  // A worker has the total counted afresh from the files listed, then fires
  // UpdateSongsSpace (the total shown meanwhile stays).
  void RecountMediaFilesSpace();
  // Stops a running import (after the file being added) and frees its worker.
  void StopImport();
  // Album-art pictures found in folders that had no library songs yet, sorted, one per
  // folder; kept in UserDataPath + "ScanAlbumArtPictures.dat" between runs.
  const QStringList &PendingPictures() const { return pendingPictures_; }
  // The folder (with its final "/") of the last file the found-file handler looked at.
  const QString &LastPictureFolder() const { return lastPictureFolder_; }

  // ---- library edits: deleting, renaming, moving, habits and covers ----
  //
  // Deletes and in-place renames run with the scan thread paused (released afterwards,
  // also when the edit throws; a pause the caller already holds stays) and mark the library
  // modified. Before an entry leaves, the local manager's removal events tidy habits,
  // genres and playlists and tell the windows (OnBefore...Changed with change type 0).

  // The song with its file entry; unless KeepAlbum, its album when it is left empty, and
  // the artist when that was its last album.
  void DeleteSong(TVynSongItem *song, bool keepAlbum);
  // The album song by song, then the album and its cover file; unless KeepArtist, the
  // artist when it is left without albums.
  void DeleteAlbum(TVynAlbumItem *album, bool keepArtist);
  // The artist album by album, then the artist.
  void DeleteArtist(TVynArtistItem *artist);
  // Only the folder item: its files and songs stay.
  void DeleteDirectory(TVynDirectoryItem *folder);
  // The file entry (never the file on disk), its folder item when that lists no file any
  // more (DelDirectoryIfFileNull); then RefreshMediaBrowser.
  void DeleteFile(TVynFileItem *file);
  // The combined album only (its albums and songs stay); nothing at all for nullptr.
  void DeleteCombineAlbum(TVynCombineAlbumItem *album);
  // DeleteFile for every file entry whose file or folder is gone, from the last to the
  // first, together with the songs of a local file (SongKind 0) that name it: their albums
  // and artists go when left empty, as DeleteSong does. Online songs stay.
  void RemoveMissingFiles();
  void RenameSong(TVynSongItem *song, const QString &title);
  // False without the artist or with an empty name. When another artist has the name, every
  // song of the artist moves to that artist's album of the same name and the artist goes;
  // otherwise the artist is renamed in place.
  bool RenameArtist(TVynArtistItem *artist, const QString &name);
  // False unless all three are given. When the artist has another album of the name, the
  // album's songs move there and the album goes; otherwise it is renamed in place.
  bool RenameAlbum(TVynArtistItem *artist, TVynAlbumItem *album, const QString &name);
  // Moves the song to the album of that name of the artist of that name, each made when
  // missing (a new album takes the old album's genres and release date); the old album,
  // artist and combined album go when the move leaves them empty. Neither pauses the scan
  // nor marks the library modified: the callers do.
  void MoveSongToAlbum(TVynSongItem *song, const QString &artistName, const QString &albumName);
  // The album's and its combined album's cover file, loaded anew on next use.
  void SetAlbumCover(TVynAlbumItem *album, const QString &fileName);
  // 1 when the rate changed, 0 for nullptr or the same rate.
  int SetSongRate(TVynSongItem *song, int rate);
  // A favourites entry for the song (refused for a file that is a favourite already); the
  // habits file is written at once.
  void AddToFavorites(TVynSongItem *song);
  // True when the entry was in the favourites list and is gone.
  bool RemoveFromFavorites(TVynMyFavoriteSongItem *entry);
  // Called when a song has started playing (the queue has counted the play on it): the song's
  // record is marked for the next save; recently played, top songs, top artists, then
  // DoMyHabitsChanged. Never fails towards the caller.
  void RecordSongPlayed(TVynSongItem *song);

  // ---- hand-over to the now-playing list, and playlists from catalogue items ----
  //
  // Each song goes to the play queue through the shell's queue commands
  // (IVynPlayCenterWindow::AddLibrarySong), which answer its index there (-1 without a
  // shell). A group is handed over from its last song
  // to its first; the answer is the first index of 0 or more in that walk, -1 when no song
  // was taken.

  int AddSongToNowPlayings(TVynSongItem *song);
  int AddAlbumToNowPlayings(TVynAlbumItem *album);
  int AddArtistToNowPlayings(TVynArtistItem *artist);
  // For each file whose first song is in the library, the file's own song.
  int AddFolderToNowPlayings(TVynDirectoryItem *folder);
  int AddGenreToNowPlayings(TVynGenreItems *genre);
  int AddCombineAlbumToNowPlayings(TVynCombineAlbumItem *album);
  // DoClearNowPlayings first when the "Playlists" setting PlayAllPlaylistCleared is on.
  int AddPlaylistToNowPlayings(TVynPlaylistItems *playlist);
  // The top-artists list hands over each entry's artist; the other lists each entry's song.
  int AddHabitListToNowPlayings(TVynMyHabitsItemsObject *list);
  // The songs of an album result of the library search; for nullptr every song result.
  int AddSearchAlbumToNowPlayings(TVynSongSearcherAlbumItem *result);
  // The songs of an extra media group's entries, in order; -1 for nil.
  int AddMediaGroupToNowPlayings(TVynMediaStandardItem *group);
  int AddSearchResultsToNowPlayings();
  // The Index-th item of the group LocalShowType shows; -1 out of range and for the extra
  // media kinds.
  int AddCatalogItemToNowPlayings(int index);
  // Asks the play queue to play the entry; nothing for a negative index.
  void PlayNowPlayingIndex(int index);
  // The play queue stops and empties.
  void DoClearNowPlayings();
  // A batch of hand-overs is over: the queue saves and shows its entries again.
  void NowPlayingsEdited();
  // The group LocalShowType shows (the library search for lstSearch); nullptr for the
  // extra media kinds.
  TVynMediaGroupObject *GetCurrentGroup();

  // A new empty playlist; its index in the Playlists group, -1 for an empty title.
  int AddNewPlaylist(const QString &title);
  // The first "UntitledPlaylistTitle" text, numbered from 1, that no playlist has as title
  // (ASCII letters folded).
  QString GetNewPlaylistTitle();
  // One entry per song that is not nullptr, in order; nothing for a nil playlist.
  void AddSongsToPlaylist(const std::vector<TVynSongItem *> &songs, TVynPlaylistItems *playlist);
  // Each makes a playlist of that title (used as it stands; when another playlist already
  // has it, the songs join that playlist) with an entry per song of the source that
  // resolves, and marks the library modified; nothing for a nil source.
  void NewPlaylistFromArtist(TVynArtistItem *artist, const QString &title);
  void NewPlaylistFromCombineAlbum(TVynCombineAlbumItem *album, const QString &title);
  void NewPlaylistFromGenre(TVynGenreItems *genre, const QString &title);
  // The song of each file's SongId.
  void NewPlaylistFromDirectory(TVynDirectoryItem *folder, const QString &title);
  void NewPlaylistFromHabitList(TVynMyHabitsItemsObject *list, const QString &title);
  // The song results of the library search; nothing at all when there is none.
  void NewPlaylistFromSearch(const QString &title);
  void NewPlaylistFromSelection(TVynSelectedSongItem *selection, const QString &title);
  // For each selected row of the library window's list: its child songs, or the row's own
  // song for a row without children.
  void NewPlaylistFromBrowser(IVynMediaBrowserRows *browser, const IUltraSelectedRows *selection,
                              const QString &title);
  // The songs of an extra media group's entries.
  void NewPlaylistFromMediaGroup(TVynMediaStandardItem *group, const QString &title);
  // A copy of a playlist's songs (under its own title they would join it).
  void NewPlaylistFromPlaylist(TVynPlaylistItems *playlist, const QString &title);
  // Opens the folder in the file manager; false when it is no folder or nothing opened it.
  bool ExploreFolder(const QString &folder);
  // Shows the file selected in the file manager; false when it is no file or nothing showed it.
  bool LocateFile(const QString &fileName);

  // Test hook: called with each found file before it is handled, on the thread that
  // handles it (the manager's).
  void SetFoundFileObserverForTesting(std::function<void(const QString &)> observer) {
    foundFileObserver_ = std::move(observer);
  }
  // Test hook: called on the scan thread each time it finds the queue of found files full,
  // holding the queue's mutex (TVynFoundFileQueue::SetFullHookForTesting).
  void SetFoundFilesFullHookForTesting(std::function<void()> hook);

private:
  void WndProc(Platform::Message &message);
  void HookLibraryEvents();
  void LoadPendingPictures();
  // False when the list could not be written.
  bool SavePendingPictures();
  void StopSpaceThread();
  // The local manager's removal events: the clean-up before an entry leaves.
  void DoDeletingFile(qint32 fileId);
  void DoDeletingDirectory(qint32 dirId);
  void DoDeletingSong(qint32 songId);
  void DoDeletingAlbum(qint32 albumId);
  void DoDeletingArtist(qint32 artistId);

  // ---- state of the adding of songs ----

  // Marks for the next automatic save what AddFileWithTags changed in adding File.
  void MarkAddedFile(const TVynFileItem &file);
  // For a file the adding has just found on disk (not looked at again).
  // Tags: the file's tags read before (on the import's worker); nullptr: read them here.
  void ReadTagsAndMakeSong(TVynFileItem *file, const QString &fileName, const TVynFileTags *tags,
                           TVynMediaClassifiedType mediaType, bool notify);
  // AddFile with the file's tags read before; nullptr: AddFile. DiskSize: what the thread
  // that read them found on disk (TVynFoundFile::DiskSize); none: the disk is asked here.
  TVynFileItem *AddFileWithTags(const QString &fileName, const TVynFileTags *tags,
                                TVynMediaClassifiedType mediaType, bool notify,
                                std::optional<qint64> diskSize = std::nullopt);
  // The song of the tag reader's record in the file: the album's song of that title that
  // SongToTakeOver names (it takes the file over), else a new one. nullptr without artist
  // or album.
  TVynSongItem *CreateSongFromTags(TVynFileItem *file);
  // The first song of the record's title in the record's album that already has this file,
  // or whose own file is gone (a file moved or renamed finds its song again, with its
  // plays and rating); nullptr when every such song still has a file of its own, so another
  // track that shares the title gets a song of its own.
  TVynSongItem *SongToTakeOver(const TVynFileItem &file);
  // HandleFoundFile with what the scan thread read of the file (its tags and size, where it
  // read them; else they are read here).
  bool HandleFoundFile(const TVynFoundFile &found);
  // Makes the scan frame hand each accepted file to the found-file queue on the scan thread
  // (through a TFoundFileReporter, its listener).
  class TFoundFileReporter;
  void HookScanFrame();
  // The scan thread's part of a found file: its tags and size when it is a new media file
  // (the library's files known, as long as KeepWaiting answers true).
  static TVynFoundFile ReadFoundFile(const QString &fileName, IVynFormats *formats,
                                     const TVynFoundFileQueue &queue,
                                     const std::function<bool()> &keepWaiting);
  // Hands the names of the library's files from From on to the found-file queue for at most
  // FoundFilesSliceMs, and the rest in later slices on timers, while Run is the last scan
  // started (knownFilesRun_).
  void GatherKnownFiles(quint64 run, int from);
  // Adds files of an import from the front of Files for at most FoundFilesSliceMs, each with
  // the tags read on the import's worker: at least one, unless the call grows one of the
  // library's hashes instead (see TakeFoundFiles). False, adding none, while an automatic
  // save is prepared: the worker tries again ImportSaveWaitMs later.
  bool AddFoundFiles(std::deque<TVynFoundFile> &files);
  // Adds the waiting found files: all of them, or (not All) those of one slice while the
  // threads are not paused, asking for another wake-up when files are left.
  void TakeFoundFiles(bool all);
  void NotePicture(const QString &path, bool isPicture);
  // True when the picture became the cover of an album.
  bool ApplyPicture(const QString &picture, bool addWhenNoFolder);
  void ImportPlaylistFile(const QString &fileName);
  TVynFileItem *ImportCueSheet(const QString &cueFileName);
  // The worker's body: each step a synchronised call on the manager while Guard holds it.
  // Files, or (Folder not empty) the folder's files listed on the worker.
  void StartImport(const QStringList &files, const QString &folder);
  // The folder's files the formats module imports (all without it); the listing ends early
  // (with what it found) once Stopped answers true.
  static QStringList ListImportFolder(const QString &folder, IVynFormats *formats,
                                      const std::function<bool()> &stopped);
  // Listed: Files were listed on the worker, and FilesImported takes them first. Formats:
  // the tag reader whose reads the worker hands over with each file (none: the song getter
  // reads them on the manager's thread).
  static void ImportBody(TUltraThread &thread, const QStringList &files,
                         const std::shared_ptr<IVynFormats> &formats,
                         const std::weak_ptr<TVynSongsManager *> &guard, bool listed);
  // Recount: the total is counted afresh, not only when it is 0.
  void StartSpaceThread(bool recount);

  std::unique_ptr<TUltraThread> importThread_;
  int importAdded_ = 0; // files of FilesImported handed to the adding
  std::unique_ptr<TUltraThread> spaceThread_;

  // ---- state of the library edits and the hand-over ----

  // Runs Edit with the scan paused and, with Modified, marks the library modified after it;
  // then the lists changed.
  template <class F> void RunEdit(F &&edit, bool modified);
  // LibrarysChanged now, or at the end of the outermost batch that lives.
  void NoteListsChanged();
  // Holds LibrarysChanged back while one lives (a slice of found files, a clean-up of many
  // entries): the changes meanwhile are told once, when the outermost ends.
  class TListsBatch {
  public:
    explicit TListsBatch(TVynSongsManager &songs) : songs_(songs) { ++songs_.listsBatches_; }
    ~TListsBatch();
    TListsBatch(const TListsBatch &) = delete;
    TListsBatch &operator=(const TListsBatch &) = delete;

  private:
    TVynSongsManager &songs_;
  };
  int listsBatches_ = 0;
  bool listsChanged_ = false; // a change waits for the end of the batches
  void DeleteSongCore(TVynSongItem *song, bool keepAlbum);
  void DeleteFileEntry(TVynFileItem *file);
  void DeleteAlbumCore(TVynAlbumItem *album, bool keepArtist);
  void DeleteArtistCore(TVynArtistItem *artist);
  void RenameArtistTitle(TVynArtistItem *artist, const QString &name);
  void RenameAlbumTitle(TVynAlbumItem *album, const QString &name);
  // Writes "AllMyHabitsLinks.dat"; a failed write marks the library modified instead. While
  // an automatic save runs, the write waits for its end (the save's older set would replace
  // it).
  void SaveMyHabits();
  // Takes the snapshot of an automatic save and starts its write.
  void StartAutoSave();
  // Starts the automatic save of a modified library when its interval has passed and no
  // save runs or is being prepared; within the interval (or while a save that is not
  // automatic runs), looks again when it is over (WakeForAutoSave). A save running in the
  // background looks again at its end.
  void AutoSaveWhenDue();
  // AutoSaveWhenDue once more after Wait ms, but after AutoSaveLookMs at the latest (the
  // interval is the core's clock's, which a timer does not follow); one wake-up at a time.
  void WakeForAutoSave(qint64 wait);
  // Makes ahead for at most 4 ms what the snapshot would serialise; starts the save when
  // that is all done, else goes on after the event loop's next turn.
  void PrepareAutoSave();
  // The pending album-art list as a save writes it (no bytes: the file is removed).
  TVynSaveFile PendingPicturesFile() const;
  // The artist's album of that reference index; nullptr when it does not resolve.
  TVynAlbumItem *ArtistAlbum(TVynArtistItem *artist, int index);
  // The songs a hand-over walks, from the last to the first.
  int AddCatalogSongsToNowPlayings(TVynSongRefsCatalog *catalog);
  int AddSongsToNowPlayings(const std::vector<TVynSongItem *> &songs);
  // A playlist of that title with an entry per song that is not nullptr.
  void NewPlaylistOf(const QString &title, const std::vector<TVynSongItem *> &songs);

  TVynMediaCenter *mediaCenter_ = nullptr;
  TVynLocalManager *localMan_ = nullptr;
  TVynNotifyMan *notifyMan_ = nullptr;
  std::unique_ptr<TVynSongGetter> songGetter_;
  std::unique_ptr<TVynSelectedSongItem> selectedSongs_;
  std::unique_ptr<TVynSongSearcher> songSearcher_;
  std::unique_ptr<IVynMediaShowResource> res_;
  std::unique_ptr<TVynWindowsFaceManager> faceMan_;
  std::unique_ptr<IVynMediaFunctionEx> mediaFuncEx_;
  std::unique_ptr<TUltraIdleMan> idleMan_;
  std::unique_ptr<Platform::MessageTarget> window_;
  std::function<void(const QString &)> foundFileObserver_;
  const quint32 foundFilesMsg_;
  std::shared_ptr<TVynFoundFileQueue> foundFiles_; // shared with the scan frame's listener
  // Reads each accepted file on the scan thread and queues it (HookScanFrame); shared with
  // the scan frame, which may still call it after this manager is gone.
  std::shared_ptr<IUltraScanListener> scanListener_;
  bool takingFoundFiles_ = false;
  bool foundFilesLookArmed_ = false; // LookForFoundFiles's timer runs
  quint64 knownFilesRun_ = 0;        // counts the scans started (GatherKnownFiles)
  // While a scan runs, looks at the found files again after FoundFilesLookMs, so the scan
  // thread wakes this thread only for a batch of them (TVynFoundFileQueue::LookSoon).
  void LookForFoundFiles();
  // The core's time of the slice that adds found files (read once per slice): the
  // AddedTime of every song it makes. None outside such a slice: each song reads the clock.
  std::optional<QDateTime> sliceNow_;
  // Shared with the library's handlers, which may outlive this manager.
  std::shared_ptr<TVynSongsManager *> alive_ = std::make_shared<TVynSongsManager *>(this);

  QString imageWorkPath_;
  TVynMediaGroupType localShowType_ = lstArtists;
  bool allThreadPaused_ = false;
  bool dataModified_ = false;
  bool playPanelVisibled_ = true;
  qint64 lastAutoSave_ = 0; // tick count of the last automatic save
  bool preparingSave_ = false; // PrepareAutoSave goes on on a timer
  bool snapshotTurn_ = false;  // its next call takes the snapshot once the records are made
  // Ends a preparation of an automatic save, and wakes the found files that waited for it.
  void EndSavePreparation();
  bool autoSaveWaking_ = false; // WakeForAutoSave's timer runs
  bool saving_ = false;
  bool habitsWaiting_ = false;  // SaveMyHabits waits for the end of an automatic save
  QStringList pendingPictures_; // album-art pictures waiting for songs of their folder
  QString lastPictureFolder_;
};
