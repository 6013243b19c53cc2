/*
 * Implements the play queue's entries and the manager's storage, lookups and edits. Each entry
 * takes its manager from the list that owns it, and that list's add, insert and remove hooks mark
 * the entry in the manager's save records only when the list is the manager's Items. A save is
 * made either at once through SaveToStream or in steps: MakeSaveAhead fills saveRecords_ a slice
 * at a time, then TakeSaveBytes joins the header, the entries and the base block in SaveToStream's
 * order and lets the records go. Loading drops any save under way first and points every top-level
 * entry at the manager afterwards.
 */
#include "playback/VynSimplePlaylistManager.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "Components/Platform/Messages.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"
#include "online/search/VynSongSearchCaches.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"
#include "playback/UltraDownloadCaches.h"
#include "playback/VynPlayCenter.h"
#include "online/search/VynGlobalResourceIntf.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>

namespace {

// The manager block is read only at exactly its version; an entry is read at any version from 1 up
// to EntryVersion.
constexpr qint32 ManagerVersion = 1;
constexpr qint32 EntryVersion = 5;

// True for a name of a file that is there (a folder or a missing name is not).
bool FileNamed(const QString &name) {
  return !name.isEmpty() && QFileInfo(name).isFile();
}

} // namespace

QString VynPlaylistFileName() {
  return UserDataPath + QStringLiteral("Playlist.dat");
}

// ---- TVynSimplePlaylistItem ----------------------------------------------------------------

TVynSimplePlaylistItem::TVynSimplePlaylistItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner),
      linkGroups_(std::make_unique<TVynSongSearchSongLinksGroupItem>(this)) {
  // One counter shared by every entry in the run, incremented atomically, so serials only grow;
  // the pre-increment makes the first entry's serial 1.
  static std::atomic<quint64> lastSerial = 0;
  serial_ = ++lastSerial;
  // An entry made inside a list carries that list's manager from the start; the owner-less
  // top-level list gets it from the manager's constructor instead.
  if (auto *list = dynamic_cast<TVynSimplePlaylistItem *>(owner))
    Manager = list->Manager;
}

TVynSimplePlaylistItem::~TVynSimplePlaylistItem() = default;

TVynSimplePlaylistItem *TVynSimplePlaylistItem::GetItem(int Index) const {
  // The static_cast holds because CreateItemByClassName admits only entries into a list.
  return static_cast<TVynSimplePlaylistItem *>(Items(Index));
}

TVynSimplePlaylistItem *TVynSimplePlaylistItem::AddNewItem() {
  return InsertNewItem(-1);
}

TVynSimplePlaylistItem *TVynSimplePlaylistItem::InsertNewItem(int Index) {
  auto entry = std::make_unique<TVynSimplePlaylistItem>(this);
  TVynSimplePlaylistItem *raw = entry.get();
  // Both -1 and Count() append; e.g. with 3 entries, Index 3 appends and Index 1 inserts before
  // the second.
  if (Index >= 0 && Index < Count())
    Insert(Index, entry);
  else
    Add(entry);
  // The address is taken before the list takes ownership of entry.
  return raw;
}

std::unique_ptr<TUltraLinkObject>
TVynSimplePlaylistItem::CreateItemByClassName(const QString &className) {
  return OnlyOf<TVynSimplePlaylistItem>(TUltraItemObject::CreateItemByClassName(className));
}

void TVynSimplePlaylistItem::DoAdded(TUltraLinkObject *item) {
  TUltraItemObject::DoAdded(item);
  // Only the manager's own list marks: an entry's nested list shares the manager but its children
  // are not what the save records track.
  if (Manager && Manager->Items() == this)
    Manager->MarkEntry(item);
}

void TVynSimplePlaylistItem::DoInserted(int index, TUltraLinkObject *item) {
  TUltraItemObject::DoInserted(index, item);
  if (Manager && Manager->Items() == this)
    Manager->MarkEntry(item);
}

void TVynSimplePlaylistItem::DoRemoving(TUltraLinkObject *item) {
  // Marked while it is still there: a later entry may take its address.
  if (Manager && Manager->Items() == this)
    Manager->MarkEntry(item);
  TUltraItemObject::DoRemoving(item);
}

TVynSongItem *TVynSimplePlaylistItem::GetLibrarySong() {
  TVynMediaManager *library = Manager ? Manager->MediaManager.Get() : nullptr;
  // Looked up only while nothing is kept and the file exists; a miss binds nullptr, so the next
  // call searches again.
  if (!LibrarySong() && library && FileNamed(FileName))
    SetLibrarySong(library->FindSongByFileName(FileName));
  return LibrarySong();
}

void TVynSimplePlaylistItem::CountPlay() {
  if (TVynSongItem *song = GetLibrarySong()) {
    // With no library song (no library, missing file or not found) the play goes uncounted.
    ++song->PlayCount;
    song->LastPlayedTime = UltraNow();
  }
}

void TVynSimplePlaylistItem::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynSimplePlaylistItem *>(&dest);
  // Onto itself or onto an object that is not an entry, only the base fields are copied.
  if (to == nullptr || to == this)
    return;
  to->Kind = Kind;
  to->FileName = FileName;
  to->FileSize = FileSize;
  to->Title = Title;
  to->Artist = Artist;
  to->Album = Album;
  to->Duration = Duration;
  to->SongType = SongType;
  to->PlayState = PlayState;
  // The library binding is copied; the destination keeps its own link groups, SelectedGroup and
  // search and cache links.
  to->SetLibrarySong(LibrarySong());
  to->Keyword = Keyword;
}

void TVynSimplePlaylistItem::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(EntryVersion);
  stream.WriteInteger(Kind);
  stream.WriteString(FileName);
  stream.WriteInt64(FileSize);
  stream.WriteString(Title);
  stream.WriteString(Artist);
  stream.WriteString(Album);
  stream.WriteInteger(Duration);
  stream.WriteInteger(SongType);
  // The old string list is written as a count of 0, so a reader of version 2 or later reads no
  // strings here.
  stream.WriteInteger(0);
  linkGroups_->SaveToStream(stream);
  stream.WriteInteger(SelectedGroup);
  stream.WriteString(Keyword);
  TUltraItemObject::SaveToStream(stream);
}

void TVynSimplePlaylistItem::LoadFromStream(TUltraStream &stream) {
  const qint32 version = stream.ReadInteger();
  // Any other version leaves every field as it is and goes straight to the base block.
  if (version >= 1 && version <= EntryVersion) {
    Kind = quint8(stream.ReadInteger());
    FileName = stream.ReadString();
    // FileSize became an Int64 in version 5; a version 4 entry reads it as a 32-bit Integer.
    FileSize = version >= 5 ? stream.ReadInt64() : stream.ReadInteger();
    Title = stream.ReadString();
    Artist = stream.ReadString();
    Album = stream.ReadString();
    Duration = stream.ReadInteger();
    SongType = quint8(stream.ReadInteger());
    if (version >= 2) {
      // The count comes from the file: stop at its end instead of counting on.
      const qint32 count = stream.ReadInteger();
      // A count read from a damaged file, say two billion, stops as soon as the stream reports its
      // end or damage.
      for (qint32 i = 0; i < count && !stream.ReadPastEnd() && !stream.Damaged(); ++i)
        stream.ReadString();
    }
    // Before version 3 the entry keeps its current link groups and SelectedGroup.
    if (version >= 3) {
      linkGroups_->LoadFromStream(stream);
      SelectedGroup = stream.ReadInteger();
    }
    if (version >= 4)
      Keyword = stream.ReadString();
  }
  TUltraItemObject::LoadFromStream(stream);
}

// ---- TVynSimplePlaylistManager: members, file, lookups -------------------------------------

TVynSimplePlaylistManager::TVynSimplePlaylistManager(TUltraLinkObject *owner)
    : TUltraItemObject(owner), items_(std::make_unique<TVynSimplePlaylistItem>()),
      downloadCaches_(std::make_unique<TUltraDownloadCaches>()),
      playCore_(std::make_unique<TVynPlayCenter>()) {
  // The top-level list has no owner to take the manager from, so it is set here; entries made in
  // it then inherit it.
  items_->Manager = this;
  HookKernel();
  HookCache();
  // When the shell has not installed its services yet, the cache gets no folder.
  if (IVynGlobalResource *resource = VynGlobalResource())
    downloadCaches_->SetCacheFolder(resource->GetCachesFolder());
  downloadPlayItemMsgValue_ =
      Platform::RegisterWindowMessage(QStringLiteral("Playlist_DownloadPlayItemMsgValue"));
  startCachesMsgValue_ = Platform::RegisterWindowMessage(QStringLiteral("Playlist_StartCaches"));
}

TVynSimplePlaylistManager::~TVynSimplePlaylistManager() {
  // The search item's signals lead here: none may reach a queue half gone.
  if (TVynSongSearchCaches *caches = SearchCaches)
    disconnect(caches->SearchItem(), nullptr, this, nullptr);
  // The message target goes first because its handler captures this; playCore_ goes before
  // downloadCaches_ because the kernel's stream events read from the cache.
  playlistForm_.reset();
  items_.reset();
  playCore_.reset();
  downloadCaches_.reset();
}

TVynSimplePlaylistItem *TVynSimplePlaylistManager::PlayingItem() const {
  // GetItem answers nullptr out of range, so playingIndex_ -1 gives nullptr.
  return items_->GetItem(playingIndex_);
}

Platform::MessageTarget *TVynSimplePlaylistManager::PlaylistForm() {
  // Made on first use; its handler calls back into this manager.
  if (!playlistForm_)
    playlistForm_ = std::make_unique<Platform::MessageTarget>(
        [this](Platform::Message &m) { HandleMessage(m.Msg, m.WParam); });
  return playlistForm_.get();
}

void TVynSimplePlaylistManager::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(ManagerVersion);
  // Written as it stands, -1 included.
  stream.WriteInteger(playingIndex_);
  items_->SaveToStream(stream);
  TUltraItemObject::SaveToStream(stream);
}

void TVynSimplePlaylistManager::LoadFromStream(TUltraStream &stream) {
  // The loaded entries come without their events: a save under way begins anew.
  DropSaveAhead();
  // A manager block of another version keeps the current playingIndex_ and entries and reads only
  // the base block.
  if (stream.ReadInteger() == ManagerVersion) {
    playingIndex_ = stream.ReadInteger();
    items_->LoadFromStream(stream);
  }
  TUltraItemObject::LoadFromStream(stream);
  // Only top-level entries are visited; nested lists are not touched here.
  for (int i = 0; i < items_->Count(); ++i)
    items_->GetItem(i)->Manager = this;
}

// ---- saves made in steps ------------------------------------------------------------------

bool TVynSimplePlaylistManager::MakeSaveAhead(qint64 untilTick) {
  if (!saveBegun_) {
    // What changed since the last save is not told: every entry is made anew.
    saveRecords_.MarkAllChanged();
    saveAheadAt_ = 0;
    saveBegun_ = true;
  }
  // WarmChildRecords resumes at saveAheadAt_ and answers where it stopped when untilTick came;
  // e.g. with 200 entries, a step stopping at 80 makes the next call begin at 80.
  saveAheadAt_ = items_->WarmChildRecords(saveRecords_, saveAheadAt_, untilTick);
  return saveAheadAt_ >= items_->Count();
}

TUltraMemoryBlocks TVynSimplePlaylistManager::TakeSaveBytes() {
  // With no step made ahead every entry is marked, so SaveToMemoryBlocks makes them all now.
  if (!saveBegun_)
    saveRecords_.MarkAllChanged();
  // SaveToStream's parts, the entries' list with the records made ahead.
  TUltraStream stream;
  stream.OpenForMemory();
  stream.WriteInteger(ManagerVersion);
  stream.WriteInteger(playingIndex_);
  // The header bytes are taken before the stream is reopened for the base block, so the joined
  // result reads version, index, entries, base block, as SaveToStream writes them.
  TUltraMemoryBlocks bytes = stream.TakeMemoryBlocks();
  const TUltraMemoryBlocks entries = items_->SaveToMemoryBlocks(saveRecords_);
  stream.OpenForMemory();
  TUltraItemObject::SaveToStream(stream);
  const TUltraMemoryBlocks end = stream.TakeMemoryBlocks();
  for (const TUltraMemoryBlocks *part : {&entries, &end})
    for (const QByteArray &block : part->Blocks())
      bytes.Append(block);
  // The next save makes every entry anew: the bytes leave with this one.
  DropSaveAhead();
  return bytes;
}

void TVynSimplePlaylistManager::DropSaveAhead() {
  // A fresh record set, so no record made for an earlier list survives.
  saveRecords_ = TUltraChildRecords();
  saveAheadAt_ = 0;
  saveBegun_ = false;
}

int TVynSimplePlaylistManager::IndexOfFileName(const QString &Name) const {
  // Exact, case-sensitive comparison; the first match wins.
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->GetItem(i)->FileName == Name)
      return i;
  return -1;
}

int TVynSimplePlaylistManager::IndexOfKeyword(const QString &Text) const {
  for (int i = 0; i < items_->Count(); ++i) {
    const TVynSimplePlaylistItem *entry = items_->GetItem(i);
    // Only group 0's keyword counts, whichever group is selected.
    const TVynSongSearchSongLinksGroupItem *group = entry->LinkGroups()->GetItem(0);
    const QString &keyword = group ? group->LinkData()->SearchKeyText : entry->Title;
    // An empty keyword never matches, not even an empty Text.
    if (!keyword.isEmpty() && keyword.compare(Text, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

int TVynSimplePlaylistManager::IndexOfDownloadCacheItem(const TUltraDownloadCacheItem *Item) const {
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->GetItem(i)->CacheItem == Item)
      return i;
  return -1;
}

int TVynSimplePlaylistManager::IndexOfSearchCacheItem(const TVynSongSearchCacheItem *Item) const {
  // Checked first because an entry without a search link holds a null SearchCacheItem and would
  // otherwise match nullptr.
  if (Item == nullptr)
    return -1;
  for (int i = 0; i < items_->Count(); ++i)
    if (items_->GetItem(i)->SearchCacheItem == Item)
      return i;
  return -1;
}

// ---- changes -------------------------------------------------------------------------------

TVynSimplePlaylistItem *TVynSimplePlaylistManager::AddOnlineSong(const QString &Keyword,
                                                                 int Index) {
  if (Keyword.isEmpty())
    return nullptr;
  const int count = items_->Count();
  // E.g. with 5 entries, playing index 1 and files missing for entries 2 and 3 but present for 4,
  // the new entry goes to 4; with no file found it goes to 5, which appends.
  if (Index < 0 || Index >= count) {
    if (count == 0) {
      // -1 appends to the empty list.
      Index = -1;
    } else if (playing_ && playingIndex_ >= 0 && playingIndex_ < count) {
      // Before the next song that can play as it is, so the new one comes next.
      Index = count;
      for (int i = playingIndex_ + 1; i < count; ++i)
        if (FileNamed(items_->GetItem(i)->FileName)) {
          Index = i;
          break;
        }
    } else {
      // Not playing, or the playing index out of range: the new entry goes first.
      Index = 0;
    }
  }
  TVynSimplePlaylistItem *entry = items_->InsertNewItem(Index);
  entry->Kind = TVynSimplePlaylistItem::OnlineKind;
  entry->Title = Keyword;
  // Only the state is set; nothing here starts the search.
  entry->PlayState = TVynSimplePlaylistItem::SearchingLinks;
  return entry;
}

void TVynSimplePlaylistManager::UpdateFromLibrarySong(TVynSongItem *Song) {
  if (Song == nullptr)
    return;
  TVynFileItem *file = Song->GetFileItem();
  // Without an existing file no entry is touched.
  if (file == nullptr || !FileNamed(file->FileName()))
    return;
  for (int i = 0; i < items_->Count(); ++i) {
    TVynSimplePlaylistItem *entry = items_->GetItem(i);
    // Every entry with that exact path is updated, not just the first.
    if (entry->FileName != file->FileName())
      continue;
    entry->Title = Song->Title;
    entry->Artist = Song->GetArtistName();
    entry->Album = Song->GetAlbumName();
    entry->Duration = Song->SongLength;
    entry->SongType = quint8(Song->SongType);
    entry->FileSize = file->FileSize;
  }
}
