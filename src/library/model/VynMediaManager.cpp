/*
 * Keeps a media library as nine linked groups (files, directories, songs, albums, artists,
 * combined albums, genres, habits, playlists) plus three extra media groups, each read from its
 * own file under the library path. A group is created and loaded the first time its getter is
 * called; LoadAll reads the id counters, drops every group and, unless LoadWhenUsed is set, loads
 * them all, prunes references to missing items and raises the counters to the highest identifiers
 * found. Every save slot keeps a change count in changes_ and the count last written in
 * savedChanges_, and a slot is due for saving while the two differ. A save takes a snapshot of the
 * due groups as bytes, writes it into a fresh library set that is committed at once, and only then
 * records the snapshot's counts as saved.
 */
#include "library/model/VynMediaManager.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Modules/CommonLib/P2PClientComCtrl.h"
#include "library/model/VynGenres.h"
#include "library/store/VynLibrarySet.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaStandardItem.h"
#include "library/model/VynMyHabits.h"
#include "library/model/VynPlaylists.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongCatalogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <cstring>

namespace {

// The first manager constructed becomes the global one; a later manager does not replace it while
// it lives.
TVynMediaManager *GlobalManager = nullptr;

// File names are appended to the library path with no separator, so that path must end with its
// separator.
constexpr const char *FilesFile = "AllFileLinks.dat";
constexpr const char *DirectoriesFile = "AllDirectoryLinks.dat";
constexpr const char *SongsFile = "AllSongLinks.dat";
constexpr const char *AlbumsFile = "AllAlbumLinks.dat";
constexpr const char *ArtistsFile = "AllArtistLinks.dat";
constexpr const char *CombineAlbumsFile = "AllCombineAlbumLinks.dat";
constexpr const char *GenresFile = "AllGenresLinks.dat";
constexpr const char *MyHabitsFile = "AllMyHabitsLinks.dat";
constexpr const char *PlaylistsFile = "AllPlaylistLinks.dat";
// The counters file is an ini file: the MaxId section holds one integer per counter, and the Save
// section holds the snapshot time as UTC ISO text with milliseconds.
constexpr const char *CountersFile = "MediaLinksSetting.dat";
constexpr const char *CountersSection = "MaxId";
constexpr const char *SaveSection = "Save";
constexpr const char *SnapshotTimeKey = "SnapshotTime";

// The counters as the counters file names them, in the order they are written.
struct TCounter {
  const char *Key;
  // Pointer to the manager's counter member, read and written through this->*Field.
  qint32 TVynMediaManager::*Field;
};
// Seven entries: CounterValues and WriteIdCounters pair array index i with entry i, so this order
// is the order of every counters array.
constexpr TCounter Counters[] = {{"FileId", &TVynMediaManager::MaxFileId},
                                 {"DirectoryId", &TVynMediaManager::MaxDirectoryId},
                                 {"SongId", &TVynMediaManager::MaxSongId},
                                 {"AlbumId", &TVynMediaManager::MaxAlbumId},
                                 {"ArtistId", &TVynMediaManager::MaxArtistId},
                                 {"GenreId", &TVynMediaManager::MaxGenreId},
                                 {"CombineAlbumId", &TVynMediaManager::MaxCombineAlbumId}};

// The extra media groups, in the order they are made, loaded and saved.
struct TExtendMedia {
  // MediaType picks the group for a song (ExtendMediaOf), ShowType is what RemoveFromMediaGroup
  // matches, and GroupId, GroupName and GroupTitle are copied into the group when it is made.
  TVynMediaClassifiedType MediaType;
  TVynMediaGroupType ShowType;
  TVynExtendMediaGroupId GroupId;
  const char *GroupName;
  const char *GroupTitle;
  const char *FileName;
};
// An entry's index is also its index in extendMedia_, and its save slot is nine plus that index,
// so the accompaniment group saves in slot 10.
constexpr TExtendMedia ExtendMedia[] = {
    {mctVideo, lstMyVideos, emgMyVideos, "MyVideo", "My Video", "ExtendMedia_Video.dat"},
    {mctAccompaniment, lstMyAccompaniments, emgMyAccompaniments, "MyAccompaniment",
     "My Accompaniment", "ExtendMedia_Accompaniment.dat"},
    {mctMyCreatedSongs, lstMyCreatedSongs, emgMyCreatedSongs, "MyCreatedSongs", "My Created Songs",
     "ExtendMedia_MyCreatedSongs.dat"}};

// The groups in the order a save writes them (its slots; the extra media groups follow),
// with their change bits.
struct TGroupFile {
  const char *FileName;
  quint32 Bit;
};
// A group's slot is its position here; GroupObjects must list the group pointers in the same
// order, from directories at 0 to playlists at 8.
constexpr TGroupFile GroupFiles[] = {
    {DirectoriesFile, lgDirectories}, {FilesFile, lgFiles},   {ArtistsFile, lgArtists},
    {AlbumsFile, lgAlbums},           {CombineAlbumsFile, lgCombineAlbums},
    {SongsFile, lgSongs},             {GenresFile, lgGenres}, {MyHabitsFile, lgMyHabits},
    {PlaylistsFile, lgPlaylists}};

static_assert(std::size(GroupFiles) == 9);

// Slots 0 to 8 have their own bits; every later slot, each an extra media group, shares
// lgExtendMedia, so that one bit marks all extra slots together.
quint32 SlotBit(int slot) {
  return slot < int(std::size(GroupFiles)) ? GroupFiles[slot].Bit : lgExtendMedia;
}

// The save slot of a group's file; -1 for another name.
int SlotOf(const char *fileName) {
  // Compares the text, so any pointer to the same name finds the slot.
  for (size_t slot = 0; slot < std::size(GroupFiles); ++slot)
    if (std::strcmp(GroupFiles[slot].FileName, fileName) == 0)
      return int(slot);
  return -1;
}

quint32 GroupBitOf(const char *fileName) {
  const int slot = SlotOf(fileName);
  // A name that is not one of the nine group files yields lgAllGroups, so marking it marks every
  // slot.
  return slot >= 0 ? GroupFiles[slot].Bit : lgAllGroups;
}

// The highest value of an identifier over a group's children; 0 for none.
template <class TGroup, class F> qint32 HighestId(const TGroup &group, F idOf) {
  qint32 highest = 0;
  for (int i = 0; i < group.Count(); ++i)
    if (auto *child = group.Child(i))
      highest = qMax(highest, idOf(*child));
  return highest;
}

} // namespace

// An empty path falls back to UserDataPath plus "Librarys/"; only an absolute path is created
// here, while a relative one is created by SaveIdCounters.
TVynMediaManager::TVynMediaManager(const QString &libraryPath)
    : libraryPath_(libraryPath.isEmpty() ? UserDataPath + QStringLiteral("Librarys/")
                                         : libraryPath) {
  if (QDir::isAbsolutePath(libraryPath_))
    QDir().mkpath(libraryPath_);
  if (GlobalManager == nullptr)
    GlobalManager = this;
  // Each slot starts at change count 1; a whole load or a save copies a slot's count into
  // savedChanges_, and only equal counts mean saved.
  changes_.fill(1); // nothing saved yet
}

TVynMediaManager::~TVynMediaManager() {
  // Groups are destroyed before the extra media groups.
  ClearGroups();
  extendMedia_.clear();
  // Items outside the manager's groups fall back to the global manager: it must not
  // outlive this object.
  if (GlobalManager == this)
    GlobalManager = nullptr;
}

// Null before any manager is made and after the global one is destroyed.
TVynMediaManager *TVynMediaManager::Global() {
  return GlobalManager;
}

// ---- the groups ----

template <class TGroup> TGroup *TVynMediaManager::Group(TGroup *&field, const char *fileName) {
  if (field == nullptr) {
    auto group = std::make_unique<TGroup>();
    group->SetMediaManager(this);
    group->SetLazyItemIds(true); // a delete must not visit every later child
    field = group.get();
    groups_.push_back(std::move(group));
    const QString path = libraryPath_ + QLatin1String(fileName);
    const bool onDisk = QFile::exists(path);
    MarkChanged(GroupBitOf(fileName)); // a damaged file loads empty and is not on disk
    // Known before it is read: the references read with it may ask for it again.
    LoadLibraryFile(*field, path);
    // Read whole from its file, the group is what that file holds: no automatic save
    // writes it again before it changes.
    const int slot = SlotOf(fileName);
    if (onDisk && !field->LoadDamaged() && slot >= 0)
      savedChanges_[size_t(slot)] = changes_[size_t(slot)];
  }
  return field;
}

// Each getter may read the group's file from disk on its first call.
TVynAllFileLinks *TVynMediaManager::GetFiles() {
  return Group(files_, FilesFile);
}

TVynAllDirectoryLinks *TVynMediaManager::GetDirectories() {
  return Group(directories_, DirectoriesFile);
}

TVynAllSongLinks *TVynMediaManager::GetSongs() {
  return Group(songs_, SongsFile);
}

TVynAllAlbumLinks *TVynMediaManager::GetAlbums() {
  return Group(albums_, AlbumsFile);
}

TVynAllArtistLinks *TVynMediaManager::GetArtists() {
  return Group(artists_, ArtistsFile);
}

TVynAllMyHabitsLinks *TVynMediaManager::GetMyHabits() {
  return Group(myHabits_, MyHabitsFile);
}

TVynAllPlaylistsLinks *TVynMediaManager::GetPlaylists() {
  return Group(playlists_, PlaylistsFile);
}

TVynAllGenresLinks *TVynMediaManager::GetGenres() {
  return Group(genres_, GenresFile);
}

TVynAllCombineAlbumLinks *TVynMediaManager::GetCombineAlbums() {
  return Group(combineAlbums_, CombineAlbumsFile);
}

void TVynMediaManager::ClearGroups() {
  // Every slot's count rises, so everything made after this counts as unsaved.
  MarkChanged(lgAllGroups);
  for (TUltraChildRecords &records : records_)
    records = TUltraChildRecords();
  // Forget the fields first, so nothing reaches a group while the groups go.
  std::vector<std::unique_ptr<TVynMediaGroupObject>> groups = std::move(groups_);
  groups_.clear();
  files_ = nullptr;
  directories_ = nullptr;
  songs_ = nullptr;
  albums_ = nullptr;
  artists_ = nullptr;
  myHabits_ = nullptr;
  playlists_ = nullptr;
  genres_ = nullptr;
  combineAlbums_ = nullptr;
  // Popping from the back destroys the groups in reverse order of creation.
  while (!groups.empty())
    groups.pop_back();
}

// Each getter first loads any group not yet loaded, then the groups are cleared in the listed
// order.
void TVynMediaManager::ClearAll() {
  for (TVynMediaGroupObject *group : std::initializer_list<TVynMediaGroupObject *>{
           GetMyHabits(), GetPlaylists(), GetGenres(), GetAlbums(), GetCombineAlbums(),
           GetArtists(), GetSongs(), GetFiles(), GetDirectories()})
    group->Clear();
  // An empty library occupies nothing; the total stored with the files went with them.
  GetFiles()->SetTotalSize(0);
}

// ---- the library files ----

QStringList TVynMediaManager::LibraryFileNames() {
  // Thirteen names: the counters file, the nine group files, then the three extra media files.
  QStringList names;
  for (const char *name : {CountersFile, FilesFile, DirectoriesFile, SongsFile, AlbumsFile,
                           ArtistsFile, CombineAlbumsFile, GenresFile, MyHabitsFile, PlaylistsFile})
    names << QLatin1String(name);
  for (const TExtendMedia &media : ExtendMedia)
    names << QLatin1String(media.FileName);
  return names;
}

QString TVynMediaManager::IdCountersFileName() const {
  return libraryPath_ + QLatin1String(CountersFile);
}

// A missing file leaves the counters as they are; in an existing file any absent key reads as 0
// and overwrites its counter.
void TVynMediaManager::LoadIdCounters() {
  if (!QFile::exists(IdCountersFileName()))
    return;
  TUltraRegIniFile ini;
  ini.SetPath(IdCountersFileName());
  for (const TCounter &counter : Counters)
    this->*counter.Field = ini.ReadInteger(CountersSection, counter.Key, 0);
}

bool TVynMediaManager::SaveIdCounters() {
  // Creates the folder if needed and writes the counters straight into the library path, not
  // through a library set.
  return QDir().mkpath(libraryPath_) && WriteIdCounters(libraryPath_, CounterValues());
}

// The seven counter values in the order of Counters.
std::array<qint32, 7> TVynMediaManager::CounterValues() const {
  static_assert(std::size(Counters) == std::tuple_size_v<std::array<qint32, 7>>);
  std::array<qint32, 7> values{};
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = this->*Counters[i].Field;
  return values;
}

bool TVynMediaManager::WriteIdCounters(const QString &folder,
                                       const std::array<qint32, 7> &counters,
                                       const QDateTime &taken) {
  // All values are written between BeginUpdate and EndUpdate, and the result is whether EndUpdate
  // succeeded.
  TUltraRegIniFile ini;
  ini.SetPath(folder + QLatin1String(CountersFile));
  ini.BeginUpdate();
  for (size_t i = 0; i < counters.size(); ++i)
    ini.WriteInteger(CountersSection, Counters[i].Key, counters[i]);
  // The time is written in the same UTC ISO form that ReadSaveTime parses back.
  if (taken.isValid())
    ini.WriteString(QLatin1String(SaveSection), QLatin1String(SnapshotTimeKey),
                    taken.toUTC().toString(Qt::ISODateWithMs));
  return ini.EndUpdate();
}

// Returns the stored snapshot time, the file's modification time when none parses, and an invalid
// time when there is no counters file.
QDateTime TVynMediaManager::ReadSaveTime() const {
  const QFileInfo file(IdCountersFileName());
  if (!file.exists())
    return {};
  TUltraRegIniFile ini;
  ini.SetPath(file.filePath());
  const QDateTime named = QDateTime::fromString(
      ini.ReadString(QLatin1String(SaveSection), QLatin1String(SnapshotTimeKey), QString()),
      Qt::ISODateWithMs);
  return named.isValid() ? named : file.lastModified();
}

// A failed load adds only the file's bare name to damagedFiles_; the object stays as the load left
// it.
void TVynMediaManager::LoadLibraryFile(TUltraComponent &object, const QString &fileName) {
  if (!object.LoadFromFile(fileName))
    damagedFiles_ << QFileInfo(fileName).fileName();
}

// Returns the bare names of the files that failed to load. Counters are read before the groups so
// RaiseCountersToIdentifiers can only raise them.
QStringList TVynMediaManager::LoadAll() {
  damagedFiles_.clear();
  // No save of another process swaps the set while it is read; a set a killed save left
  // beside the library goes.
  const TVynLibraryFolderLock lock(libraryPath_);
  // Without the lock the load still goes on, but leftover sets are not removed.
  if (lock.Held())
    VynRemoveHalfMadeLibrarySets(libraryPath_);
  LoadIdCounters();
  loadedSaveTime_ = ReadSaveTime();
  ClearGroups();
  // Only the counters have been read by now, so the returned list is empty; groups load on first
  // use and the extra media groups are not loaded here.
  if (LoadWhenUsed)
    return damagedFiles_;
  GetSongs();
  GetFiles();
  GetAlbums();
  GetCombineAlbums();
  GetArtists();
  GetDirectories();
  GetMyHabits();
  GetGenres();
  GetPlaylists();
  LoadExtendMedia();
  // Pruning runs only when some group file was missing or damaged.
  if (!AllGroupsLoadedWhole())
    DropDanglingReferences();
  // Runs after pruning, over the members the getters above have just set.
  RaiseCountersToIdentifiers();
  // A partly damaged library keeps no save time.
  if (!damagedFiles_.isEmpty())
    loadedSaveTime_ = QDateTime();
  return damagedFiles_;
}

// True when each of the nine slots has its count recorded as saved; the extra media slots are not
// compared.
bool TVynMediaManager::AllGroupsLoadedWhole() const {
  for (size_t slot = 0; slot < std::size(GroupFiles); ++slot)
    if (savedChanges_[slot] != changes_[slot])
      return false;
  return true;
}

// Reads the group members directly, so every group must be loaded, as LoadAll ensures. Every loop
// runs backwards so a deletion does not shift the indexes still to visit.
void TVynMediaManager::DropDanglingReferences() {
  // A local song goes with its file; the lists' references to it go with it.
  for (int i = songs_->Count() - 1; i >= 0; --i)
    if (TVynSongItem *song = songs_->Child(i); song && song->SongKind == 0 &&
                                               song->FileId() > 0 &&
                                               files_->FindById(song->FileId()) == nullptr) {
      songs_->Delete(i);
      MarkChanged(lgSongs);
    }
  // A file made into a song whose song went (a damaged songs list) goes too: the library
  // lists its songs, and their count and space describe the same files. The next scan
  // finds the file again and makes its song anew.
  for (int i = files_->Count() - 1; i >= 0; --i)
    if (const TVynFileItem *file = files_->GetFileItem(i);
        file && file->SongId > 0 && songs_->FindById(file->SongId) == nullptr) {
      files_->Delete(i);
      MarkChanged(lgFiles);
    }
  // An id of 0 or below names no song, so such entries stay.
  const auto songGone = [this](qint32 id) { return id > 0 && songs_->FindById(id) == nullptr; };
  // The first matching type decides; a child of none of these types stays.
  const auto dangles = [&](TUltraLinkObject *child) {
    if (auto *ref = dynamic_cast<TVynRefFileItem *>(child))
      return files_->FindById(ref->FileId()) == nullptr;
    if (auto *ref = dynamic_cast<TVynRefAlbumItem *>(child))
      return albums_->FindById(ref->AlbumId()) == nullptr;
    if (auto *ref = dynamic_cast<TVynRefSongItem *>(child))
      return songs_->FindById(ref->SongId()) == nullptr;
    // Entries that name no song (the top artists', a group's own) stay.
    if (auto *entry = dynamic_cast<TVynSongEntryObject *>(child))
      return songGone(entry->SongItem().SongId());
    if (auto *entry = dynamic_cast<TVynMediaStandardItem *>(child))
      return songGone(entry->RefSongItem().SongId());
    return false;
  };
  // Answers whether anything below List went.
  const auto prune = [&](const auto &self, TUltraLinkObject &list) -> bool {
    bool dropped = false;
    for (int i = list.Count() - 1; i >= 0; --i) {
      TUltraLinkObject *child = list.Items(i);
      if (child == nullptr)
        continue;
      if (dangles(child)) {
        list.Delete(i);
        dropped = true;
      } else {
        // The recursive call comes first so it still runs after an earlier drop; written the other
        // way round, the || would skip it.
        dropped = self(self, *child) || dropped;
      }
    }
    return dropped;
  };
  const std::array<TUltraLinkObject *, std::size(GroupFiles)> groups = GroupObjects();
  // Files and songs were pruned above and are not searched here.
  for (size_t slot = 0; slot < groups.size(); ++slot)
    if (groups[slot] != files_ && groups[slot] != songs_ && prune(prune, *groups[slot]))
      MarkChanged(GroupFiles[slot].Bit);
  for (const auto &group : extendMedia_)
    if (prune(prune, *group))
      MarkChanged(lgExtendMedia);
}

// Each counter becomes the larger of itself and the highest id in its group, so a counter never
// goes down.
void TVynMediaManager::RaiseCountersToIdentifiers() {
  auto raise = [](qint32 &counter, qint32 highest) { counter = qMax(counter, highest); };
  raise(MaxFileId, HighestId(*files_, [](const TVynFileItem &f) { return f.FileId; }));
  raise(MaxDirectoryId,
        HighestId(*directories_, [](const TVynDirectoryItem &d) { return d.DirId; }));
  raise(MaxSongId, HighestId(*songs_, [](const TVynSongItem &s) { return s.SongId; }));
  raise(MaxAlbumId, HighestId(*albums_, [](const TVynAlbumItem &a) { return a.AlbumId; }));
  raise(MaxArtistId, HighestId(*artists_, [](const TVynArtistItem &a) { return a.ArtistId; }));
  for (int i = 0; i < combineAlbums_->GetCombineAlbumCount(); ++i)
    if (TVynCombineAlbumItem *item = combineAlbums_->GetCombineAlbumItem(i))
      raise(MaxCombineAlbumId, item->AlbumId);
}

// Null for a group not loaded yet.
std::array<TUltraLinkObject *, 9> TVynMediaManager::GroupObjects() const {
  static_assert(std::size(GroupFiles) == 9);
  return {directories_, files_,  artists_,   albums_,   combineAlbums_,
          songs_,       genres_, myHabits_, playlists_};
}

// Copies the counters, the path and the time, then serializes each due group. With changedOnly a
// group is due only while its count differs from the saved one; otherwise every loaded group is
// written and all its records are marked changed first. Groups not loaded are never in the
// snapshot. Each file carries its slot and the count at this moment.
std::shared_ptr<const TVynMediaManager::TSaveSnapshot>
TVynMediaManager::TakeSaveSnapshot(bool changedOnly) {
  auto snapshot = std::make_shared<TSaveSnapshot>();
  snapshot->LibraryPath = libraryPath_;
  snapshot->Counters = CounterValues();
  snapshot->Taken = UltraNow();
  auto due = [&](const void *object, int slot) {
    return object && (!changedOnly || changes_[slot] != savedChanges_[slot]);
  };
  // The groups reuse the bytes of their children that did not change; a save that is not
  // automatic looks at every child.
  const std::array<TUltraLinkObject *, std::size(GroupFiles)> groups = GroupObjects();
  int slot = 0;
  for (; slot < int(groups.size()); ++slot) {
    if (!due(groups[slot], slot))
      continue;
    TUltraChildRecords &records = records_[size_t(slot)];
    if (!changedOnly)
      records.MarkAllChanged();
    snapshot->Files.push_back({QLatin1String(GroupFiles[slot].FileName),
                               groups[slot]->SaveToMemoryBlocks(records), slot, changes_[slot]});
  }
  // The extra media groups take slots 9 onward, and they are written whole, without records.
  for (const TExtendMedia &media : ExtendMedia) {
    TVynMediaStandardItem *group = ExtendMediaOf(media.MediaType);
    if (due(group, slot))
      snapshot->Files.push_back(
          {QLatin1String(media.FileName), group->SaveToMemoryBlocks(), slot, changes_[slot]});
    // Advances even for a skipped group, so the slot stays nine plus the group's index.
    ++slot;
  }
  return snapshot;
}

// Prepares change records for unsaved groups in steps that stop at untilTick, resuming from
// warmSlot_ and warmIndex_. Returns false while work remains and true once all nine slots are
// done, with both positions reset. The first group of a call always starts, even past the
// deadline, so each call makes progress; the extra media groups are not warmed.
bool TVynMediaManager::WarmSaveRecords(qint64 untilTick) {
  const std::array<TUltraLinkObject *, 9> groups = GroupObjects();
  bool warmed = false;
  for (; warmSlot_ < groups.size(); ++warmSlot_, warmIndex_ = 0) {
    TUltraLinkObject *group = groups[warmSlot_];
    if (group == nullptr || changes_[warmSlot_] == savedChanges_[warmSlot_])
      continue;
    // A group's pass begins with sorting its change marks (a scan's songs: a hundred
    // thousand) a run at a time; the next group begins in a step of its own.
    if (warmed && UltraTickCount() >= untilTick)
      return false;
    warmed = true;
    // Returns the next child index still to warm; less than Count means time ran out inside this
    // group.
    warmIndex_ = group->WarmChildRecords(records_[warmSlot_], warmIndex_, untilTick);
    if (warmIndex_ < group->Count())
      return false;
  }
  warmSlot_ = 0;
  warmIndex_ = 0;
  return true;
}

// qMax keeps a late, older snapshot from lowering a count: saved 5 and a snapshot at 4 leaves 5. A
// slot changed after the snapshot, say to 7, stays due.
void TVynMediaManager::SnapshotSaved(const TSaveSnapshot &snapshot) {
  for (const TSnapshotFile &file : snapshot.Files)
    savedChanges_[size_t(file.Slot)] = qMax(savedChanges_[size_t(file.Slot)], file.Change);
}

// Each slot whose bit is in the mask gains one change, and the nine group slots also have all
// their records marked changed.
void TVynMediaManager::MarkChanged(quint32 groups) {
  for (size_t slot = 0; slot < changes_.size(); ++slot)
    if (groups & SlotBit(int(slot))) {
      ++changes_[slot];
      if (slot < records_.size())
        records_[slot].MarkAllChanged();
    }
}

void TVynMediaManager::MarkSongChanged(const TVynSongItem *song) {
  MarkChildChanged(lgSongs, song);
}

void TVynMediaManager::MarkChildChanged(quint32 group, const TUltraLinkObject *child) {
  MarkChildChanged(group, child, nullptr);
}

// Only a single bit equal to one group's bit matches here; any other mask, lgExtendMedia included,
// falls through to MarkChanged. With a null child only the count rises, and the records are left
// as they stand.
void TVynMediaManager::MarkChildChanged(quint32 group, const TUltraLinkObject *child,
                                        const TUltraLinkObject *grandchild) {
  const std::array<TUltraLinkObject *, 9> groups = GroupObjects();
  for (size_t slot = 0; slot < records_.size(); ++slot)
    if (GroupFiles[slot].Bit == group) {
      ++changes_[slot];
      // An object that is no child of the group (a copy, a nested item) cannot be found
      // among its records: the whole group is looked at instead.
      if (child && child->Parent == groups[slot] && grandchild)
        records_[slot].MarkChanged(child, grandchild);
      else if (child && child->Parent == groups[slot])
        records_[slot].MarkChanged(child);
      else if (child)
        records_[slot].MarkAllChanged();
      return;
    }
  MarkChanged(group);
}

// Walks up from the object through its parents until it meets a group or a direct child of one.
// Example: an entry E inside child C of the playlists group finds nothing at E, then at C marks C
// with E as its changed item. An object outside every group marks nothing.
void TVynMediaManager::MarkObjectChanged(const TUltraLinkObject *object) {
  const std::array<TUltraLinkObject *, 9> groups = GroupObjects();
  const TUltraLinkObject *below = nullptr; // the object's holder one level down from At
  for (const TUltraLinkObject *at = object; at; below = at, at = at->Parent) {
    for (size_t slot = 0; slot < groups.size(); ++slot) {
      if (at == groups[slot]) {
        MarkChildChanged(GroupFiles[slot].Bit, nullptr);
        return;
      }
      if (at->Parent && at->Parent == groups[slot]) {
        MarkChildChanged(GroupFiles[slot].Bit, at, below);
        return;
      }
    }
    for (const auto &group : extendMedia_)
      if (at == group.get()) {
        MarkChanged(lgExtendMedia);
        return;
      }
  }
}

// Marks the entity and every object referring to it, so the lists holding those references count
// as changed too; null does nothing.
template <class TEntity> void TVynMediaManager::MarkEntityGoing(TEntity *entity) {
  if (entity == nullptr)
    return;
  MarkObjectChanged(entity);
  for (const TUltraLinkObject *ref : entity->BackRefs().Items())
    MarkObjectChanged(ref);
}

void TVynMediaManager::MarkGoing(TVynSongItem *song) {
  MarkEntityGoing(song);
}

void TVynMediaManager::MarkGoing(TVynAlbumItem *album) {
  MarkEntityGoing(album);
}

// Works only from the snapshot, writing the counters and then each file into the set's folder. A
// failure names the counters file when the folder is not ready or the counters fail, the file that
// failed to write, or no name when the commit fails.
TVynMediaManager::TSaveResult TVynMediaManager::WriteSaveSnapshot(const TSaveSnapshot &snapshot) {
  // The whole set goes into a fresh folder and replaces the library's files at once, so a
  // kill never leaves files of two saves side by side.
  TVynLibrarySetSave set(snapshot.LibraryPath);
  const QString &folder = set.Folder();
  if (!set.Ready() || !WriteIdCounters(folder, snapshot.Counters, snapshot.Taken))
    return {false, QLatin1String(CountersFile)};
  for (const TSnapshotFile &file : snapshot.Files)
    if (!VynWriteFileWhenChanged(folder + file.FileName, file.Bytes))
      return {false, file.FileName};
  if (!set.Commit())
    return {false, QString()};
  return {};
}

// Snapshots, writes and records in one call; on failure nothing is recorded as saved, so every
// written slot stays due.
TVynMediaManager::TSaveResult TVynMediaManager::SaveAll() {
  const std::shared_ptr<const TSaveSnapshot> snapshot = TakeSaveSnapshot();
  const TSaveResult result = WriteSaveSnapshot(*snapshot);
  if (result.Saved)
    SnapshotSaved(*snapshot);
  return result;
}

// ---- new objects ----

std::unique_ptr<TVynDirectoryItem> TVynMediaManager::NewDirectoryItem() {
  // Takes a new id from the directory counter; the caller owns the item and must add it to a group
  // itself.
  std::unique_ptr<TVynDirectoryItem> directory = GetDirectories()->NewDirectoryItem();
  directory->DirId = NewDirectoryId();
  return directory;
}

std::unique_ptr<TVynArtistItem> TVynMediaManager::NewArtistItem(qint32 artistId) {
  std::unique_ptr<TVynArtistItem> artist = GetArtists()->NewArtistItem();
  // A positive id is kept as given; 0 or below takes a new one.
  artist->ArtistId = artistId > 0 ? artistId : NewArtistId();
  return artist;
}

namespace {

// A reference made for a library takes its manager from its owner when that is the same
// (the usual case, which costs it nothing), else holds the library's own.
void BelongTo(TVynMediaItemObject &ref, TVynMediaManager *manager) {
  // Sets the manager only when the owner's differs.
  if (ref.GetMediaManager() != manager)
    ref.SetMediaManager(manager);
}

} // namespace

std::unique_ptr<TVynRefFileItem> TVynMediaManager::NewRefFileItem(TUltraLinkObject *owner) {
  auto ref = std::make_unique<TVynRefFileItem>(owner);
  BelongTo(*ref, this);
  return ref;
}

std::unique_ptr<TVynRefSongItem> TVynMediaManager::NewRefSongItem(TUltraLinkObject *owner) {
  auto ref = std::make_unique<TVynRefSongItem>(owner);
  BelongTo(*ref, this);
  return ref;
}

std::unique_ptr<TVynRefAlbumItem> TVynMediaManager::NewRefAlbumItem(TUltraLinkObject *owner,
                                                                    qint32 albumId) {
  auto ref = std::make_unique<TVynRefAlbumItem>(owner);
  BelongTo(*ref, this);
  // An id of 0 or below leaves the reference without an album.
  if (albumId > 0)
    ref->SetAlbumId(albumId);
  return ref;
}

// The new objects come from their groups, which load on first use; the caller owns each result.
std::unique_ptr<TVynPlaylistItems> TVynMediaManager::NewPlaylist() {
  return GetPlaylists()->NewPlaylist();
}

std::unique_ptr<TVynRecentlyPlayedSongItem> TVynMediaManager::NewRecentlyPlayedSongItem() {
  return GetMyHabits()->RecentlyPlayedSongs()->NewEntry();
}

std::unique_ptr<TVynTopHitsSongItem> TVynMediaManager::NewTopHitsSongItem() {
  return GetMyHabits()->TopHitsSongs()->NewEntry();
}

std::unique_ptr<TVynTopHitsArtistItem> TVynMediaManager::NewTopHitsArtistItem() {
  return GetMyHabits()->TopHitsArtists()->NewEntry();
}

std::unique_ptr<TVynCombineAlbumItem> TVynMediaManager::NewCombineAlbumItem() {
  return GetCombineAlbums()->NewCombineAlbumItem();
}

// ---- lookups ----

TVynSongItem *TVynMediaManager::FindSongByFileName(const QString &fileName) {
  // An empty name returns null before the files group is touched.
  if (fileName.isEmpty())
    return nullptr;
  TVynFileItem *file = GetFiles()->GetFileItem(GetFiles()->IndexOfFileName(fileName));
  return file ? file->GetSongItem() : nullptr;
}

// Appends to the list without clearing it: every song whose file id matches, in group order.
void TVynMediaManager::GetSongIdsOfFile(qint32 fileId, QList<qint32> &list) {
  TVynAllSongLinks &songs = *GetSongs();
  for (int i = 0; i < songs.GetSongCount(); ++i)
    if (TVynSongItem *song = songs.GetSongItem(i); song && song->FileId() == fileId)
      list << song->SongId;
}

qint32 TVynMediaManager::GetFirstSongIdOfFile(qint32 fileId) {
  QList<qint32> ids;
  GetSongIdsOfFile(fileId, ids);
  // 0 when no song uses the file.
  return ids.isEmpty() ? 0 : ids.first();
}

// ---- listening habits ----

void TVynMediaManager::RemoveFileHabits(qint32 fileId) {
  TVynAllMyHabitsLinks &habits = *GetMyHabits();
  auto remove = [this, fileId](auto &list) {
    if (auto *entry = list.FindByFileId(fileId)) {
      list.Delete(list.IndexOf(entry));
      MarkChanged(lgMyHabits);
    }
  };
  remove(*habits.MyFavoriteSongs());
  remove(*habits.RecentlyPlayedSongs());
  remove(*habits.TopHitsSongs());
}

void TVynMediaManager::RemoveSongHabits(qint32 songId) {
  // An unknown song id does nothing.
  if (TVynSongItem *song = GetSongs()->FindById(songId))
    RemoveFileHabits(song->FileId());
}

void TVynMediaManager::RemoveAlbumHabits(qint32 albumId) {
  TVynAlbumItem *album = GetAlbums()->FindById(albumId);
  // Clears the habits of each of the album's songs, by their files; an unknown album does nothing.
  for (int i = 0; album && i < album->GetSongCount(); ++i)
    if (TVynSongItem *song = album->GetSongItem(i))
      RemoveFileHabits(song->FileId());
}

void TVynMediaManager::RemoveDirectoryHabits(qint32 dirId) {
  // By the references' identifiers: a file that is gone has no habits left to remove.
  TVynDirectoryItem *directory = GetDirectories()->FindById(dirId);
  for (int i = 0; directory && i < directory->GetFileCount(); ++i)
    if (auto *ref = dynamic_cast<TVynRefFileItem *>(directory->Items(i)))
      RemoveFileHabits(ref->FileId());
}

// Removes the first top-artist entry with this id even when the artist itself is unknown, then the
// habits of each album the artist refers to.
void TVynMediaManager::RemoveArtistHabits(qint32 artistId) {
  TVynTopHitsArtistsItem &topArtists = *GetMyHabits()->TopHitsArtists();
  for (int i = 0; i < topArtists.Count(); ++i)
    if (TVynTopHitsArtistItem *entry = topArtists.GetEntry(i);
        entry && entry->ArtistId == artistId) {
      topArtists.Delete(i);
      MarkChanged(lgMyHabits);
      break;
    }
  TVynArtistItem *artist = GetArtists()->FindById(artistId);
  for (int i = 0; artist && i < artist->GetAlbumCount(); ++i)
    if (auto *ref = dynamic_cast<TVynRefAlbumItem *>(artist->Items(i)))
      RemoveAlbumHabits(ref->AlbumId());
}

// ---- album covers ----

QString TVynMediaManager::AlbumCoversPath() {
  // Covers live under the user data path, outside the library path.
  return UserDataPath + QStringLiteral("AlbumCovers/");
}

QString TVynMediaManager::GetAlbumCoverFileName(qint32 albumId) {
  return AlbumCoversPath() + QStringLiteral("AlbumCover") + TUltraSysUtils::ZeroPad(albumId) +
         QStringLiteral(".bmp");
}

// The cover file name is cleared before writing and CoverChecked reset afterwards, whatever the
// outcome, so the cover is looked up again. QSaveFile replaces the target only on commit, so a
// failed write leaves the old file in place.
bool TVynMediaManager::SaveAlbumCover(TVynAlbumItem *album, const QImage &picture) {
  if (album == nullptr)
    return false;
  QDir().mkpath(AlbumCoversPath());
  album->SetCoverFileName(QString());
  QSaveFile file(GetAlbumCoverFileName(album->AlbumId));
  const bool saved = file.open(QIODevice::WriteOnly) &&
                     file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                     picture.save(&file, "BMP") && file.commit();
  album->CoverChecked = false;
  return saved;
}

void TVynMediaManager::DeleteAlbumCover(qint32 albumId) {
  // A missing file is not an error.
  QFile::remove(GetAlbumCoverFileName(albumId));
}

// ---- extra media groups ----

void TVynMediaManager::LoadExtendMedia() {
  extendMedia_.clear();
  MarkChanged(lgExtendMedia);
  for (const TExtendMedia &media : ExtendMedia) {
    auto group = std::make_unique<TVynMediaStandardItem>();
    group->SetMediaManager(this);
    group->GroupId = media.GroupId;
    group->GroupName = QLatin1String(media.GroupName);
    group->GroupTitle = QLatin1String(media.GroupTitle);
    TVynMediaStandardItem &loaded = *extendMedia_.emplace_back(std::move(group));
    LoadLibraryFile(loaded, libraryPath_ + QLatin1String(media.FileName));
  }
}

TVynMediaStandardItem *TVynMediaManager::GetExtendMediaGroup(int index) const {
  // Null for an index out of range, including before the groups are loaded.
  return index >= 0 && index < GetExtendMediaGroupCount() ? extendMedia_[size_t(index)].get()
                                                          : nullptr;
}

// The first group with that id, or null.
TVynMediaStandardItem *TVynMediaManager::FindMediaGroup(TVynExtendMediaGroupId groupId) const {
  for (const auto &group : extendMedia_)
    if (group->GroupId == groupId)
      return group.get();
  return nullptr;
}

// ExtendMedia's index matches extendMedia_'s because LoadExtendMedia builds them in that order;
// null for a media type without a group.
TVynMediaStandardItem *TVynMediaManager::ExtendMediaOf(TVynMediaClassifiedType mediaType) const {
  for (size_t i = 0; i < std::size(ExtendMedia); ++i)
    if (ExtendMedia[i].MediaType == mediaType)
      return GetExtendMediaGroup(int(i));
  return nullptr;
}

// Returns true whenever the song's type has a group, even when the song was already in it; no
// duplicate is added.
bool TVynMediaManager::AddToMediaGroup(TVynSongItem *song) {
  TVynMediaStandardItem *group = song ? ExtendMediaOf(song->MediaType) : nullptr;
  if (group == nullptr)
    return false;
  if (group->IndexOfSong(song) < 0) {
    group->AddNewEntry()->SetSongItem(song);
    MarkChanged(lgExtendMedia);
  }
  return true;
}

// Picks the group by the table's show type, not by the song's media type; a null song or unknown
// show type returns false before anything else happens.
bool TVynMediaManager::RemoveFromMediaGroup(TVynMediaGroupType showType, TVynSongItem *song) {
  const TExtendMedia *media = nullptr;
  for (const TExtendMedia &candidate : ExtendMedia)
    if (candidate.ShowType == showType)
      media = &candidate;
  if (song == nullptr || media == nullptr)
    return false;
  // Sharing stops before the song leaves the group; a negative result throws, leaving the song in
  // its group.
  if (song->HasExtendedInfo && VynP2PClient) {
    const qint32 result = VynP2PClient->RemoveShare(*song->GetExtendedInfo());
    if (result < 0)
      throw EUltraException(QStringLiteral("The P2P client would not stop sharing \"%1\" (%2)")
                                .arg(song->Title)
                                .arg(result));
  }
  if (TVynMediaStandardItem *group = ExtendMediaOf(media->MediaType); group && group->RemoveSong(song))
    MarkChanged(lgExtendMedia);
  // True even when the song was not in the group.
  return true;
}
