#pragma once

// The local library manager: it owns the library (TVynMediaManager) and the scan frame,
// keeps the scan lists the user can edit as text files, runs the computer scan on an
// idle-priority thread, and is the one place where files, folders, artists, albums, songs
// and genres enter and leave the library. Everything but the scan thread's walk runs on
// the user-interface thread.
//
// The scan side lives in VynLocalManager.cpp, the library entry operations in
// VynLocalEntries.cpp.

#include "library/VynMediaCenterTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TVynAlbumItem;
class TVynArtistItem;
class TVynDirectoryItem;
class TVynFileItem;
class TVynGenreItems;
class TVynMediaManager;
class TVynNotifyMan;
class TVynSongData;
class TVynSongItem;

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
  bool QuickSearched = false;     // the general-folder scan has completed
  bool MyComputerScanned = false; // the scan sequence has completed; no new scan starts
  void StartScan();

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
  TVynFileItem *AddFile(const QString &fileName);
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

  // --- Entry operation state -----------------------------------------------------------
  // The folder item of the path, made and added when missing.
  TVynDirectoryItem *FindOrAddDirectory(const QString &title, const QString &path);
  // A new file item of the folder for an existing file; nullptr otherwise.
  TVynFileItem *CreateFileItem(const QString &fileName, TVynDirectoryItem *directory);
};
