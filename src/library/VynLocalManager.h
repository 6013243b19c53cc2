#pragma once

// The local library manager: it owns the library (TVynMediaManager) and the scan frame,
// keeps the scan lists the user can edit as text files, runs the computer scan on an
// idle-priority thread, and is the one place where files, folders, artists, albums, songs
// and genres enter and leave the library. Everything but the scan thread's walk runs on
// the user-interface thread.
//
// The scan side lives in VynLocalManager.cpp, the library entry operations in
// VynLocalEntries.cpp.

#include "library/model/VynMediaCenterTypes.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TVynAlbumItem;
class TVynArtistItem;
class TVynDirectoryItem;
class TVynFileItem;
class TVynGenreItems;
class TVynMediaManager;
class TVynNotifyMan;
class TVynSongData;
class TVynSongItem;
class TUltraScanFrame;
class TVynScanFileThread;
class TVynLibrarySaver;
struct TVynSaveFile;

class TVynLocalManager {
public:
  TVynLocalManager();
  ~TVynLocalManager();
  TVynLocalManager(const TVynLocalManager &) = delete;
  TVynLocalManager &operator=(const TVynLocalManager &) = delete;

  TVynMediaManager *MediaManager() const { return MediaManager_.get(); }

  // The folder of the three list files and of "Librarys/" (the media centre sets it).
  QString WorkPath;
  void SetWorkPath(const QString &path) { WorkPath = path; }
  // The media centre's change notifier, handed on to the songs manager; not owned.
  TVynNotifyMan *NotifyMan = nullptr;
  // The window that owns the shell operations (opaque; the media centre sets it).
  void *MainWnd = nullptr;

  // --- Scan lists, scan modes and the scan thread --------------------------------------
  //
  // The lists are text files in WorkPath, one entry a line: "GeneralMusicPaths.dat" (folder
  // names, each with a final "/", tried below every drive and the documents folder),
  // "ExcludeRootPaths.dat" (folder names below a drive's root the whole-computer walk
  // skips) and "ScanFileExts.dat" (extensions as "*.JPG" or ".MP3", upper case). The scan
  // runs on an idle-priority thread: mode 0 walks the general folders, then the whole
  // computer; mode 1 the user's standard folders. OnScanDone is posted to the thread that
  // made the manager, as it fires there after an import; every file the scan finds reaches
  // the frame's NotifyWnd on that receiver's thread.
  // The flags, the resume point and the lists are set before StartScan and read while no scan
  // runs.
  using TNotifyEvent = std::function<void(TVynLocalManager *sender)>;

  // The walker, owned; its receiver, filters and ScanRemoteDisks are the caller's to set.
  TUltraScanFrame *ScanFrame() const { return ScanFrame_.get(); }
  QStringList GeneralMusicPaths;
  QStringList ExcludeRootNames;
  QStringList ScanFileExts;
  int ScanMode = 0; // 0: general folders, then the whole computer; 1: standard folders
  std::atomic<bool> QuickSearched{false};     // the general-folder scan has completed
  std::atomic<bool> MyComputerScanned{false}; // the scan sequence has completed; no new scan starts
  QString LastPath;                           // the frame's resume point after the last run
  bool SkipLast = false;
  bool BatchImport = false;
  // At the end of a run that no stop ended, posted to the manager's thread (dropped when a
  // stop or a new run comes first).
  TNotifyEvent OnScanDone;
  // Runs on the manager's thread at the end of a run, before OnScanDone, and in StopScan once
  // the thread has stopped, before the end mark: the receiver of the files the scan found
  // (the songs manager) adds those still on their way, so both events follow every file the
  // run found.
  TNotifyEvent OnTakeFoundFiles;

  // Reads the three lists; a missing or empty file gives the built-in defaults
  // ("ScanFileExts.dat" only when missing: then the media-formats module's list). The
  // picture patterns are added when missing.
  void LoadScanLists();
  // Writes the three lists (after a save running in the background); an empty extension
  // list is written as one blank line.
  bool SaveScanLists();
  // The lines of a text file in UTF-8: "\n" or "\r\n" ends a line, a last line needs no
  // end; none for a file that cannot be read.
  static QStringList LoadLines(const QString &fileName);
  // Each line with "\n", written whole through an atomic save; false when that failed.
  static bool SaveLines(const QString &fileName, const QStringList &lines);
  // The bytes SaveLines writes.
  static QByteArray LinesBytes(const QStringList &lines);
  // The lists, then the library; answers the library files found damaged. Waits for a save
  // running in the background first.
  QStringList LoadLibrary();
  // The lists, then the library; false when a save already runs or a file failed. Waits for
  // a save running in the background first.
  bool SaveLibrary();
  // The same save with its disk work in the background (VynLibrarySaver.h): the lists, the
  // OtherFiles and the library are serialised here and written on a worker; Done runs on
  // this thread afterwards with whether everything was written.
  // Only the groups changed since the last save are serialised (TakeSaveSnapshot); the set
  // carries the others' files over. False, with nothing started, while a save runs.
  bool StartSaveLibrary(std::vector<TVynSaveFile> otherFiles, std::function<void(bool)> done);
  bool SaveRunning() const;
  // Waits for the save running in the background, if any, and runs its Done.
  void WaitForSave();
  void SetBatchImport(bool value) { BatchImport = value; }

  // Reads the scan mode and starts the scan thread, unless MyComputerScanned.
  void StartScan();
  // Stops the thread (a found file being handed over is still delivered) and fires the
  // frame's end mark (OnScanFolder with an empty path); OnScanDone does not fire.
  void StopScan();
  // Hold and release the scan thread at the walk's next check (never inside a hand-over).
  void PauseScan();
  void ResumeScan();
  bool Scanning() const { return scanning_; }
  bool Stopping() const { return stopping_; }
  // The manager's copy and the frame's field together.
  void SetLastPath(const QString &path);
  void SetSkipLast(bool value);
  // Writes the scan mode and an empty resume point to the settings file and clears the
  // frame's resume point (the manager's copy stays).
  void ResetScanPosition();

  // The steps of a scan, run on the scan thread.
  void RunScan();
  void QuickScan();
  void ScanMyComputer();
  void ScanStandardFolders();
  void BuildExcludeSets();

  // --- Library entry operations --------------------------------------------------------
  // Each keeps the references between the groups whole: folders list their files, artists
  // their albums, albums, genres and combined albums their songs. An identifier that no
  // entry has makes a rename or a removal do nothing (the removal events of songs and
  // artists still fire).

  using TIdEvent = std::function<void(TVynLocalManager *sender, qint32 id)>;
  // Fired before the entry leaves the library, while it is still there; the songs manager
  // tidies habits, genres and playlists in them. Removing an entry never removes the
  // entries below it.
  TIdEvent OnDeletingFile;
  TIdEvent OnDeletingDirectory;
  TIdEvent OnDeletingSong;
  TIdEvent OnDeletingAlbum;
  TIdEvent OnDeletingArtist;
  // The files ClearLibrary deletes from the library folder: the library files of the media
  // manager and "NowPlayings.dat".
  QStringList LibraryFileNames = DefaultLibraryFileNames();
  static QStringList DefaultLibraryFileNames();
  // The title of a folder path ending in "/": its last folder name, "/" for the root.
  static QString FolderTitle(const QString &folder);

  // The file item of an existing media file whose extension the media-formats module knows,
  // made with its folder item when missing; the item already held for that path (the name
  // inside its folder compares exactly). nullptr for a missing file, an unknown format or
  // no module. A folder is its path with a final "/", titled by its last folder name ("/"
  // for the root); FileType is the module's format of the extension, FileSize from stat.
  // DiskSize: what the caller's thread found on disk just before (as
  // TUltraSysUtils::ExistingFileSize answers, -1 for a missing file), so the disk is not
  // asked again; none: asked here.
  TVynFileItem *AddFile(const QString &fileName, std::optional<qint64> diskSize = std::nullopt);
  // A new artist named after the record, of that type, with ArtistId when above 0 (else the
  // next one); its index in the Artists group.
  int AddArtist(const TVynSongData &songData, TVynArtistItemType artistType, qint32 artistId);
  // A new album of the record's artist (nullptr when that artist does not exist) with its
  // name, genres and release date, AlbumId when above 0 (else the next one), listed under
  // the artist; a combined album of that name is made when none has it.
  TVynAlbumItem *AddAlbum(const TVynSongData &songData, qint32 albumId);
  // The song of the record in that file, artist and album (nullptr without the artist or the
  // album): the song SongId names when the library holds it, else a new one (SongId when
  // above 0, else the next one). Listed in its album, its genre and its combined album, and
  // in its extra media group when it is not audio. A file without a length takes the
  // record's.
  TVynSongItem *AddSong(TVynFileItem *fileItem, TVynArtistItem *artistItem, qint32 songId,
                        const TVynSongData &songData, TVynAlbumItem *albumItem);
  // Lists the song in the genre of that whole name (made when missing). An empty name is
  // the "None" genre in the active language, which also becomes the song's Genres.
  TVynGenreItems *AddSongToGenre(const QString &genreName, TVynSongItem *song);
  // The artist's name; empty when there is no such artist.
  QString GetArtistName(qint32 artistId);
  // The AlbumId of the artist's album of that name (ASCII letters folded); 0 when none.
  qint32 GetAlbumIdByName(qint32 artistId, const QString &albumName);
  // The SongId of the first song of that title (ASCII letters folded) in that album of that
  // artist; 0 when none.
  qint32 GetSongIdByTitle(const QString &title, qint32 artistId, qint32 albumId);
  void RenameArtist(qint32 artistId, const QString &name);
  void RenameAlbum(qint32 albumId, const QString &name);
  void RenameSong(const QString &title, qint32 songId);
  // The file item and its folder's reference to it; the file on disk stays.
  void RemoveFile(qint32 fileId);
  void RemoveDirectory(qint32 dirId);
  // The song and its album's reference to it.
  void RemoveSong(qint32 songId);
  // The album (which takes every reference to it along) and its default cover file.
  void RemoveAlbum(qint32 albumId);
  void RemoveArtist(qint32 artistId);
  void RemoveCombineAlbum(qint32 combineAlbumId);
  // Empties every group (the identifier counters keep their values), deletes the
  // LibraryFileNames from the library folder and the album covers' folder, and sets
  // QuickSearched and MyComputerScanned so that no scan starts by itself. The emptied
  // groups reach their files at the next library save.
  void ClearLibrary();
  // Called by the song-properties dialog after it edited an album; nothing to do.
  void AlbumChanged(TVynAlbumItem *) {}

private:
  std::unique_ptr<TVynMediaManager> MediaManager_;

  // --- Scan side state -----------------------------------------------------------------
  void InitScanMode();
  void StopScanThread();
  void SetScanning(bool value);
  // Runs the frame unless a stop came first, and takes its resume point back.
  void RunFrame();
  void FireEndMark();

  std::unique_ptr<TUltraScanFrame> ScanFrame_;
  std::unique_ptr<TVynScanFileThread> ScanThread_;
  std::atomic<bool> scanning_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<quint64> scanRun_{0}; // moved on by every start and stop of the scan thread
  // Held by the posted end of a run, which finds the manager gone through it.
  std::shared_ptr<TVynLocalManager *> alive_ = std::make_shared<TVynLocalManager *>(this);
  bool saving_ = false;
  // The three lists as SaveScanLists writes them.
  std::vector<TVynSaveFile> ScanListFiles() const;
  std::unique_ptr<TVynLibrarySaver> saver_; // made by the first save in the background

  // --- Entry operation state -----------------------------------------------------------
  // The folder item of the path, made and added when missing.
  TVynDirectoryItem *FindOrAddDirectory(const QString &title, const QString &path);
  // A new file item of the folder for a file of DiskSize bytes just found on disk; nullptr
  // for a DiskSize below 0 (no such file).
  TVynFileItem *CreateFileItem(const QString &fileName, TVynDirectoryItem *directory,
                               qint64 diskSize);
};
