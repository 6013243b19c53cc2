#pragma once

// The root of the local media library: it owns one group per kind of library object and
// the three extra media groups, hands out new identifiers from its counters (a new
// identifier is counter + 1, and the counter takes it; there is no reuse), and reads and
// writes the thirteen library files in its library folder (UserDataPath + "Librarys/"):
//
//   MediaLinksSetting.dat           the counters: INI section "MaxId", keys FileId,
//                                   DirectoryId, SongId, AlbumId, ArtistId, GenreId,
//                                   CombineAlbumId; and section "Save", key SnapshotTime:
//                                   the moment the save took what the set holds (ISO 8601,
//                                   UTC, milliseconds)
//   AllFileLinks.dat ... AllPlaylistLinks.dat
//                                   one group each (its SaveToStream block)
//   ExtendMedia_Video.dat, ExtendMedia_Accompaniment.dat, ExtendMedia_MyCreatedSongs.dat
//                                   the extra media groups (their SaveToStream block)
//
// A group is created and loaded from its file on first use, so a caller always gets a
// loaded group. SaveAll replaces the files as one set, all or nothing (VynLibrarySet.h): the
// library folder always holds the files of one save. A file found damaged on loading is set
// aside as "<name>.damaged" and reported, and the next save writes the group anew beside it.
//
// The first manager created becomes the global manager that a library object without a
// manager of its own falls back to (TVynMediaItemObject::GetMediaManager). A manager that
// is freed while it is the global one clears it; the next manager created then takes the
// place. The fallback is the library model's own: the windows ask the library loader for
// its manager. Everything here belongs to the thread that created the manager.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "library/model/VynMediaCenterTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class IVynMediaShowResource;
class QImage;
class TVynAlbumItem;
class TVynAllAlbumLinks;
class TVynAllArtistLinks;
class TVynAllCombineAlbumLinks;
class TVynAllDirectoryLinks;
class TVynAllFileLinks;
class TVynAllGenresLinks;
class TVynAllMyHabitsLinks;
class TVynAllPlaylistsLinks;
class TVynAllSongLinks;
class TVynArtistItem;
class TVynCombineAlbumItem;
class TVynDirectoryItem;
class TVynMediaGroupObject;
class TVynMediaStandardItem;
class TVynPlaylistItems;
class TVynRecentlyPlayedSongItem;
class TVynRefAlbumItem;
class TVynRefFileItem;
class TVynRefSongItem;
class TVynSongItem;
class TVynTopHitsArtistItem;
class TVynTopHitsSongItem;

// The groups whose files a change can touch, one bit each (TVynMediaManager::MarkChanged);
// the three extra media groups share one.
enum TVynLibraryGroup : quint32 {
  lgDirectories = 1u << 0,
  lgFiles = 1u << 1,
  lgArtists = 1u << 2,
  lgAlbums = 1u << 3,
  lgCombineAlbums = 1u << 4,
  lgSongs = 1u << 5,
  lgGenres = 1u << 6,
  lgMyHabits = 1u << 7,
  lgPlaylists = 1u << 8,
  lgExtendMedia = 1u << 9,
  lgAllGroups = (1u << 10) - 1,
};

class TVynMediaManager : public TUltraComponent {
public:
  // LibraryPath: the folder of the library files ("/"-terminated); empty means UserDataPath +
  // "Librarys/". The folder is made (with its parents) when it is an absolute path.
  explicit TVynMediaManager(const QString &libraryPath = {});
  ~TVynMediaManager() override;

  // The global manager; nullptr when there is none.
  static TVynMediaManager *Global();

  // The highest identifier handed out of each kind.
  qint32 MaxFileId = 0;
  qint32 MaxDirectoryId = 0;
  qint32 MaxSongId = 0;
  qint32 MaxAlbumId = 0;
  qint32 MaxArtistId = 0;
  qint32 MaxCombineAlbumId = 0;
  qint32 MaxGenreId = 0; // kept with the others; genres take no identifier
  // The media browser's drawing resources (its cover cache serves the albums); not owned.
  IVynMediaShowResource *Res = nullptr;
  // LoadAll reads only the counters and leaves every group to its first use.
  bool LoadWhenUsed = false;

  qint32 NewFileId() { return ++MaxFileId; }
  qint32 NewDirectoryId() { return ++MaxDirectoryId; }
  qint32 NewSongId() { return ++MaxSongId; }
  qint32 NewAlbumId() { return ++MaxAlbumId; }
  qint32 NewArtistId() { return ++MaxArtistId; }
  qint32 NewCombineAlbumId() { return ++MaxCombineAlbumId; }

  // ---- the groups ----

  // Each created and loaded from its file on first use, and owned by the manager.
  TVynAllFileLinks *GetFiles();
  TVynAllDirectoryLinks *GetDirectories();
  TVynAllSongLinks *GetSongs();
  TVynAllAlbumLinks *GetAlbums();
  TVynAllArtistLinks *GetArtists();
  TVynAllMyHabitsLinks *GetMyHabits();
  TVynAllPlaylistsLinks *GetPlaylists();
  TVynAllGenresLinks *GetGenres();
  TVynAllCombineAlbumLinks *GetCombineAlbums();
  // The number of groups created so far.
  int GroupCount() const { return int(groups_.size()); }
  // Frees every group (not the extra media groups); the next getter loads its group anew.
  void ClearGroups();
  // Empties the nine groups and keeps them; the files' total becomes 0 (OnTotalSizeChanged).
  void ClearAll();

  // ---- the library files ----

  const QString &LibraryPath() const { return libraryPath_; }
  // The names of the thirteen library files: the counters file, the nine group files and
  // the three extra media files.
  static QStringList LibraryFileNames();
  // The counters file's path.
  QString IdCountersFileName() const;
  // Reads the counters; a missing file leaves them as they are, a missing key reads 0.
  void LoadIdCounters();
  // Writes the counters file alone into the library folder (making the folder first);
  // false when it could not be written (the old one stays whole). SaveAll writes it with the
  // set.
  bool SaveIdCounters();

  // Removes a half-made set a killed save left beside the library folder, reads the
  // counters, frees every group and, unless LoadWhenUsed, loads the nine groups and the
  // three extra media groups, all under the library folder's lock, so no save of another
  // process swaps the set meanwhile. Each counter is then at least the highest identifier of
  // its kind in the library, so a lost counters file cannot hand out an identifier twice.
  // When a group was not read whole (its file damaged, or missing), what the others name in
  // it may be gone: a local song whose file is gone goes, and so does every reference (a
  // folder's to a file, an artist's to an album, a list's or an entry's to a song) whose
  // target is not in its group; the groups that lost one are marked changed, so their next
  // save holds only what resolves. Answers DamagedFiles(). (A group first used later reads
  // its file as it is then.)
  QStringList LoadAll();
  // The library files found damaged since the last LoadAll began (each set aside as
  // "<name>.damaged"), in the order they were read.
  const QStringList &DamagedFiles() const { return damagedFiles_; }
  // The moment the save whose set LoadAll read took what it wrote: every song the library
  // held then is in the set, none added after. A set written before its counters file
  // named the moment answers that file's modification time (the save wrote it after taking
  // the set: later than the moment). Invalid when LoadAll found no counters file, or found
  // a file damaged (the library lost what the file held).
  const QDateTime &LoadedSaveTime() const { return loadedSaveTime_; }

  struct TSaveResult {
    bool Saved = true;
    QString FailedFile; // the first library file that could not be written
  };
  // A group's file in a snapshot: its bytes, and the change the group had reached.
  struct TSnapshotFile {
    QString FileName;
    TUltraMemoryBlocks Bytes;
    int Slot = 0;       // the group's place in the save order
    quint64 Change = 0; // its change count when serialised
  };
  // The library's files as they stand at one moment, held in memory.
  struct TSaveSnapshot {
    QString LibraryPath;
    std::array<qint32, 7> Counters{}; // in the order the counters file holds them
    QDateTime Taken;                   // the core's clock when it was taken
    // Each group taken (see TakeSaveSnapshot), then the extra media groups.
    std::vector<TSnapshotFile> Files;
  };
  // Serialises the counters, each group that exists and the extra media groups into memory,
  // on the manager's thread and without touching the disk. ChangedOnly leaves out each
  // group whose file, as the last save written it (SnapshotSaved) or the load read it
  // whole, holds the group still: one not marked changed since (MarkChanged); the set
  // carries its file over.
  std::shared_ptr<const TSaveSnapshot> TakeSaveSnapshot(bool changedOnly = false);
  // Makes ahead, until the core's clock reaches UntilTick, what TakeSaveSnapshot(true) would
  // serialise of the groups due (TUltraLinkObject::WarmChildRecords), so that the snapshot
  // itself mostly copies: true once every group due has been gone through since the pass
  // began, false when there is more to do (call again; a snapshot taken meanwhile is whole
  // and right, it only does more of the work itself).
  bool WarmSaveRecords(qint64 untilTick);
  // Tells that Snapshot was written whole: its groups' files hold them as they were taken.
  void SnapshotSaved(const TSaveSnapshot &snapshot);
  // Tells that a change touched Groups (TVynLibraryGroup bits). A group made or cleared
  // here, or loaded from a missing or damaged file, counts as changed by itself; an edit made from outside marks what it
  // changed, or everything (lgAllGroups) when it does not know.
  void MarkChanged(quint32 groups);
  // Tells that a change touched only Song's own fields (no song came, went or moved): the
  // next snapshot writes that song anew and takes the others' bytes as the last one made
  // them, without looking at them.
  void MarkSongChanged(const TVynSongItem *song);
  // Tells that a change touched Group (one TVynLibraryGroup bit) only in Child's own bytes
  // and by children it added (nullptr: only added ones): the next snapshot writes them anew
  // and takes the other children's bytes as the last one made them. A Child that is not
  // the group's own child marks the group whole, as does an extra media group.
  void MarkChildChanged(quint32 group, const TUltraLinkObject *child);
  // Tells that a change touched Object's own bytes, at any depth of a library group (a
  // reference inside an album, an entry of a playlist), or that Object came or is about to
  // leave: the group's child that holds it is written anew, its own fields and, of its
  // children, the one that holds Object (the others are taken as the last snapshot made
  // them when that child keeps their records: a genre's many songs). Marking the group's
  // child itself writes all of it. A group itself counts as changed in its own fields
  // only; an object in an extra media group marks that group whole; one in no library
  // group marks nothing (it is in no library file).
  void MarkObjectChanged(const TUltraLinkObject *object);
  // Tells that Song or Album is about to leave its group and be freed: it and the holder
  // of each reference that resolved to it (those references are freed with it) are
  // marked.
  void MarkGoing(TVynSongItem *song);
  void MarkGoing(TVynAlbumItem *album);
  // Puts a snapshot in place as SaveAll describes, on any thread: under the library
  // folder's lock, as one set, writing only the files whose bytes differ from those the
  // library folder holds (a file the same as the snapshot's goes over unchanged).
  static TSaveResult WriteSaveSnapshot(const TSaveSnapshot &snapshot);
  // Writes the counters, then each group that exists, then the extra media groups, as one
  // set beside the library folder, and puts the set in place of the library's files at once
  // (the files of groups not loaded, and those set aside as damaged, go over unchanged).
  // Stops at the first file that cannot be written and then changes nothing: the library
  // folder holds the old set or the new one, whole. FailedFile is empty when the set could
  // not be put in place. The same as TakeSaveSnapshot followed by WriteSaveSnapshot.
  TSaveResult SaveAll();

  // ---- new objects, owned by (not yet added to) their group or Owner ----

  std::unique_ptr<TVynDirectoryItem> NewDirectoryItem(); // with the next DirId
  // An ArtistId above 0 is kept, otherwise the next one is taken.
  std::unique_ptr<TVynArtistItem> NewArtistItem(qint32 artistId);
  std::unique_ptr<TVynRefFileItem> NewRefFileItem(TUltraLinkObject *owner);
  std::unique_ptr<TVynRefSongItem> NewRefSongItem(TUltraLinkObject *owner);
  // An AlbumId above 0 is set at once, which resolves the reference (and raises when the
  // album does not exist).
  std::unique_ptr<TVynRefAlbumItem> NewRefAlbumItem(TUltraLinkObject *owner, qint32 albumId);
  std::unique_ptr<TVynPlaylistItems> NewPlaylist();
  std::unique_ptr<TVynRecentlyPlayedSongItem> NewRecentlyPlayedSongItem();
  std::unique_ptr<TVynTopHitsSongItem> NewTopHitsSongItem();
  std::unique_ptr<TVynTopHitsArtistItem> NewTopHitsArtistItem();
  std::unique_ptr<TVynCombineAlbumItem> NewCombineAlbumItem(); // with the next identifier

  // ---- lookups ----

  // The song of the library file at exactly that path; nullptr for an empty name or none.
  TVynSongItem *FindSongByFileName(const QString &fileName);
  // Appends the SongId of every song of that file, in the order of the Songs group.
  void GetSongIdsOfFile(qint32 fileId, QList<qint32> &list);
  // The first of them; 0 when none.
  qint32 GetFirstSongIdOfFile(qint32 fileId);

  // ---- listening habits of objects that leave the library ----

  // Deletes the entry of that file from the favourites, the recently played and the top
  // songs, in each list that has one.
  void RemoveFileHabits(qint32 fileId);
  // The habits of the file of the song, the songs of the album, the files of the folder;
  // nothing for an identifier that is not in the library.
  void RemoveSongHabits(qint32 songId);
  void RemoveAlbumHabits(qint32 albumId);
  void RemoveDirectoryHabits(qint32 dirId);
  // The artist's first top-artists entry, then the habits of each of its albums.
  void RemoveArtistHabits(qint32 artistId);

  // ---- album covers ----

  // The folder of the album covers: UserDataPath + "AlbumCovers/".
  static QString AlbumCoversPath();
  // The default cover of an album: AlbumCoversPath() + "AlbumCover" + ZeroPad(AlbumId) +
  // ".bmp".
  static QString GetAlbumCoverFileName(qint32 albumId);
  // Writes the picture as the album's default cover (a BMP file, whole or not at all),
  // clears the album's CoverFileName and CoverChecked. False for nullptr or a failed write.
  bool SaveAlbumCover(TVynAlbumItem *album, const QImage &picture);
  // Deletes the album's default cover file when it exists.
  void DeleteAlbumCover(qint32 albumId);

  // ---- extra media groups ----

  // Replaces the extra media groups by the three groups (videos, accompaniments, created
  // songs), each loaded from its file.
  void LoadExtendMedia();
  int GetExtendMediaGroupCount() const { return int(extendMedia_.size()); }
  // The group at Index; nullptr out of range.
  TVynMediaStandardItem *GetExtendMediaGroup(int index) const;
  // The first group of that GroupId; nullptr.
  TVynMediaStandardItem *FindMediaGroup(TVynExtendMediaGroupId groupId) const;
  // Adds the song to the group of its MediaType: true when it is there (or was already);
  // false for a song without such a group.
  bool AddToMediaGroup(TVynSongItem *song);
  // Removes the song from the group a library view of ShowType shows (its first entry for
  // the song). A song with a P2P record is first handed to the P2P client, when there is
  // one; a refusal raises EUltraException and the song stays. False for nullptr or another
  // show type; true otherwise, also when the song was not in the group.
  bool RemoveFromMediaGroup(TVynMediaGroupType showType, TVynSongItem *song);

private:
  template <class TEntity> void MarkEntityGoing(TEntity *entity);
  // MarkChildChanged of Child for the change of Grandchild alone (one of its children).
  void MarkChildChanged(quint32 group, const TUltraLinkObject *child,
                        const TUltraLinkObject *grandchild);
  template <class TGroup> TGroup *Group(TGroup *&field, const char *fileName);
  // Writes the counters file into Folder ("/"-terminated), with the moment of the snapshot
  // when Taken is valid (else the file keeps the one it names).
  static bool WriteIdCounters(const QString &folder, const std::array<qint32, 7> &counters,
                              const QDateTime &taken = {});
  // The moment the counters file names (or its modification time); invalid without one.
  QDateTime ReadSaveTime() const;
  std::array<qint32, 7> CounterValues() const;
  // The nine groups in the order of their save slots (nullptr: not made).
  std::array<TUltraLinkObject *, 9> GroupObjects() const;
  // Loads an object from a library file; a damaged file joins DamagedFiles.
  void LoadLibraryFile(TUltraComponent &object, const QString &fileName);
  // Raises each counter to the highest identifier of its kind in the loaded groups.
  void RaiseCountersToIdentifiers();
  // Every group loaded holds what its file held, whole.
  bool AllGroupsLoadedWhole() const;
  // LoadAll's removal of what names a file, album or song the library does not hold, and of
  // the files whose song it does not hold.
  void DropDanglingReferences();
  TVynMediaStandardItem *ExtendMediaOf(TVynMediaClassifiedType mediaType) const;

  static constexpr int SaveSlots = 12; // the nine groups and the three extra media groups
  QString libraryPath_;
  // Per save slot: changes counted, and the count the saved file holds (none yet: 0).
  std::array<quint64, SaveSlots> changes_;
  std::array<quint64, SaveSlots> savedChanges_{};
  // Per group slot: each child's bytes as the last snapshot made them.
  std::array<TUltraChildRecords, 9> records_;
  // Where WarmSaveRecords goes on: the group's slot and its child's index.
  size_t warmSlot_ = 0;
  int warmIndex_ = 0;
  QStringList damagedFiles_;
  QDateTime loadedSaveTime_;
  std::vector<std::unique_ptr<TVynMediaGroupObject>> groups_; // in creation order
  TVynAllFileLinks *files_ = nullptr;
  TVynAllDirectoryLinks *directories_ = nullptr;
  TVynAllSongLinks *songs_ = nullptr;
  TVynAllAlbumLinks *albums_ = nullptr;
  TVynAllArtistLinks *artists_ = nullptr;
  TVynAllMyHabitsLinks *myHabits_ = nullptr;
  TVynAllPlaylistsLinks *playlists_ = nullptr;
  TVynAllGenresLinks *genres_ = nullptr;
  TVynAllCombineAlbumLinks *combineAlbums_ = nullptr;
  std::vector<std::unique_ptr<TVynMediaStandardItem>> extendMedia_;
};
