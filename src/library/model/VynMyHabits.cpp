/*
 * Copying, saving and ordering of the listening-habit entries, the habit lists, and the group that
 * owns the four habit lists. Each entry kind has a field table, and the CopyEntry, SaveEntry and
 * LoadEntry templates apply that table before or after the shared entry base. Sorted lists order
 * their entries through Compare. Favourites sort by song title, top songs and top artists by a
 * zero-padded hit count plus a name with larger counts first, and recently played entries by
 * LastPlayTime. TVynAllMyHabitsLinks creates its four lists when it is constructed and saves and
 * loads them by child index after a version integer, with no count written.
 */
#include "library/model/VynMyHabits.h"

#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/model/VynMediaBrowserIntf.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongRecords.h"

namespace {

// The entries' own blocks are of version 1; HitTime keeps only its date.
constexpr auto RecentlyPlayedFields() {
  return std::tuple{TUltraField{&TVynRecentlyPlayedSongItem::LastPlayTime}};
}

constexpr auto TopHitsSongFields() {
  using R = TVynTopHitsSongItem;
  return std::tuple{TUltraField{&R::HitCount}, TUltraDateOnly{&R::HitTime}};
}

constexpr auto TopHitsArtistFields() {
  using R = TVynTopHitsArtistItem;
  return std::tuple{TUltraField{&R::ArtistId}, TUltraField{&R::HitCount},
                    TUltraDateOnly{&R::HitTime}, TUltraField{&R::Title}};
}

constexpr auto DownloadedFields() {
  return std::tuple{TUltraField{&TVynMyDownloadedSongItem::DownloadTime}};
}

constexpr auto SearchHistoryFields() {
  using R = TVynMySearchHistoryItem;
  return std::tuple{TUltraField{&R::KeyText}, TUltraField{&R::SongCount}};
}

// An entry's copy, save and load: its own fields, then the entry base.
template <class T, class Table>
void CopyEntry(const T &from, TUltraComponent &dest, const Table &fields) {
  // The base is named explicitly because a virtual AssignTo would reach T's own override, which
  // calls CopyEntry again and would never end.
  from.TVynMyHabitsItemObject::AssignTo(dest);
  // A destination of another entry type gets only the base fields.
  if (auto *to = dynamic_cast<T *>(&dest))
    CopyRecordFields(from, *to, fields);
}

template <class T, class Table>
void SaveEntry(T &entry, TUltraStream &stream, const Table &fields) {
  // The order here must match LoadEntry: own-field record first, then the base block. The
  // qualified call stops the dispatch from coming back to T's override.
  SaveRecordFields(stream, 1, entry, fields);
  entry.TVynMyHabitsItemObject::SaveToStream(stream);
}

template <class T, class Table>
void LoadEntry(T &entry, TUltraStream &stream, const Table &fields) {
  LoadRecordFields(stream, 1, entry, fields);
  entry.TVynMyHabitsItemObject::LoadFromStream(stream);
}

// ZeroPad(HitCount) followed by a name: text order is hit order up to 99,999,999 hits.
QString HitKey(qint32 hitCount, const QString &name) {
  return TUltraSysUtils::ZeroPad(hitCount) + name;
}

} // namespace

// ---- TVynMyHabitsItemObject ----

void TVynMyHabitsItemObject::AssignTo(TUltraComponent &dest) const {
  TVynSongEntryObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynMyHabitsItemObject *>(&dest))
    to->SongUsed = SongUsed;
}

template <class T, class KeyOf>
qint32 TVynMyHabitsItemObject::CompareSongKeys(const TUltraLinkObject *other, KeyOf keyOf,
                                               bool largerFirst) const {
  // Both sides must be the same entry type; a mixed pair answers MinInt.
  auto *mine = dynamic_cast<const T *>(this);
  auto *theirs = dynamic_cast<const T *>(other);
  if (mine == nullptr || theirs == nullptr)
    return MinInt;
  TVynSongItem *song = GetSong();
  TVynSongItem *otherSong = theirs->GetSong();
  // An entry whose song does not resolve compares equal to anything, so its place among the others
  // is not fixed by this comparison.
  if (song == nullptr || otherSong == nullptr)
    return 0;
  // Case-insensitive, so "abc" and "ABC" fall through to the SongId tie-break.
  const int keys = UltraCompareTextNoCase(keyOf(*mine, *song), keyOf(*theirs, *otherSong));
  if (keys != 0)
    return largerFirst ? -keys : keys;
  // Two songs of one title (and count) are two entries, not one.
  return VynCompareIds(song->SongId, otherSong->SongId);
}

// ---- TVynMyFavoriteSongItem ----

qint32 TVynMyFavoriteSongItem::Compare(const TUltraLinkObject *other) const {
  return CompareSongKeys<TVynMyFavoriteSongItem>(
      other, [](const TVynMyFavoriteSongItem &, const TVynSongItem &song) { return song.Title; },
      false);
}

// ---- TVynRecentlyPlayedSongItem ----

TVynRecentlyPlayedSongItem::TVynRecentlyPlayedSongItem(TUltraLinkObject *owner)
    : TVynMyHabitsItemObject(owner), LastPlayTime(VynNoDateTime()) {}

qint32 TVynRecentlyPlayedSongItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TVynRecentlyPlayedSongItem *>(other);
  if (entry == nullptr)
    return MinInt;
  // The result depends only on the sign of the difference: with mine at 10:00 and the other at
  // 10:05, apart is +300000 ms and the answer is -1. Equal times answer 0 with no tie-break.
  const qint64 apart = entry->LastPlayTime.toMSecsSinceEpoch() - LastPlayTime.toMSecsSinceEpoch();
  return apart == 0 ? 0 : (apart > 0 ? -1 : 1);
}

void TVynRecentlyPlayedSongItem::AssignTo(TUltraComponent &dest) const {
  CopyEntry(*this, dest, RecentlyPlayedFields());
}

void TVynRecentlyPlayedSongItem::SaveToStream(TUltraStream &stream) {
  SaveEntry(*this, stream, RecentlyPlayedFields());
}

void TVynRecentlyPlayedSongItem::LoadFromStream(TUltraStream &stream) {
  LoadEntry(*this, stream, RecentlyPlayedFields());
}

// ---- TVynTopHitsSongItem ----

TVynTopHitsSongItem::TVynTopHitsSongItem(TUltraLinkObject *owner)
    : TVynMyHabitsItemObject(owner), HitTime(UltraNow()) {}

qint32 TVynTopHitsSongItem::Compare(const TUltraLinkObject *other) const {
  return CompareSongKeys<TVynTopHitsSongItem>(
      other,
      [](const TVynTopHitsSongItem &entry, const TVynSongItem &song) {
        // For example, 12 hits against 9 hits: the padded count compares greater, so with
        // largerFirst the 12-hit entry comes first. At equal counts the title decides.
        return HitKey(entry.HitCount, song.Title);
      },
      true);
}

void TVynTopHitsSongItem::AssignTo(TUltraComponent &dest) const {
  CopyEntry(*this, dest, TopHitsSongFields());
}

void TVynTopHitsSongItem::SaveToStream(TUltraStream &stream) {
  SaveEntry(*this, stream, TopHitsSongFields());
}

void TVynTopHitsSongItem::LoadFromStream(TUltraStream &stream) {
  LoadEntry(*this, stream, TopHitsSongFields());
}

// ---- TVynTopHitsArtistItem ----

TVynTopHitsArtistItem::TVynTopHitsArtistItem(TUltraLinkObject *owner)
    : TVynMyHabitsItemObject(owner), HitTime(UltraNow()) {
  // Artist entries start with SongUsed false, and that value travels with AssignTo. They are keyed
  // by ArtistId and Title rather than by a song.
  SongUsed = false;
}

qint32 TVynTopHitsArtistItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TVynTopHitsArtistItem *>(other);
  if (entry == nullptr)
    return MinInt;
  const int keys =
      UltraCompareTextNoCase(HitKey(entry->HitCount, entry->Title), HitKey(HitCount, Title));
  // Two artists of one name (and count) are two entries, not one.
  return keys != 0 ? keys : VynCompareIds(ArtistId, entry->ArtistId);
}

void TVynTopHitsArtistItem::AssignTo(TUltraComponent &dest) const {
  CopyEntry(*this, dest, TopHitsArtistFields());
}

void TVynTopHitsArtistItem::SaveToStream(TUltraStream &stream) {
  SaveEntry(*this, stream, TopHitsArtistFields());
}

void TVynTopHitsArtistItem::LoadFromStream(TUltraStream &stream) {
  LoadEntry(*this, stream, TopHitsArtistFields());
}

// ---- TVynMyDownloadedSongItem ----

TVynMyDownloadedSongItem::TVynMyDownloadedSongItem(TUltraLinkObject *owner)
    : TVynMyHabitsItemObject(owner), DownloadTime(VynNoDateTime()) {}

void TVynMyDownloadedSongItem::AssignTo(TUltraComponent &dest) const {
  CopyEntry(*this, dest, DownloadedFields());
}

void TVynMyDownloadedSongItem::SaveToStream(TUltraStream &stream) {
  SaveEntry(*this, stream, DownloadedFields());
}

void TVynMyDownloadedSongItem::LoadFromStream(TUltraStream &stream) {
  LoadEntry(*this, stream, DownloadedFields());
}

// ---- TVynMySearchHistoryItem ----

void TVynMySearchHistoryItem::AssignTo(TUltraComponent &dest) const {
  CopyEntry(*this, dest, SearchHistoryFields());
}

void TVynMySearchHistoryItem::SaveToStream(TUltraStream &stream) {
  SaveEntry(*this, stream, SearchHistoryFields());
}

void TVynMySearchHistoryItem::LoadFromStream(TUltraStream &stream) {
  LoadEntry(*this, stream, SearchHistoryFields());
}

// ---- TVynMyHabitsItemsObject ----

TVynMyHabitsItemsObject::TVynMyHabitsItemsObject(TUltraLinkObject *owner, const QString &titleKey,
                                                 bool indexByFile)
    : TVynVersionOneBlock(owner), titleKey_(titleKey), indexByFile_(indexByFile) {
  SetSorted(true);
  // The child index is only used by lists built with indexByFile. Their ChildIdentifier supplies
  // the FileId that FindEntryByFileId looks up.
  SetIndexDisabled(!indexByFile);
  UpdateTitle();
}

TVynMyHabitsItemObject *TVynMyHabitsItemsObject::GetHabitItem(int index) const {
  return dynamic_cast<TVynMyHabitsItemObject *>(Items(index));
}

void TVynMyHabitsItemsObject::UpdateTitle() {
  // An empty key leaves the title as it is. Otherwise the title always comes from VynLibraryText,
  // so a title read from the file does not persist past LoadFromStream.
  if (!titleKey_.isEmpty())
    SetTitle(VynLibraryText(titleKey_));
}

TVynMyHabitsItemObject *TVynMyHabitsItemsObject::FindEntryByFileId(qint32 fileId) const {
  return dynamic_cast<TVynMyHabitsItemObject *>(FindChildById(fileId));
}

std::optional<qint32>
TVynMyHabitsItemsObject::ChildIdentifier(const TUltraLinkObject *child) const {
  // Entries of lists without indexByFile, and entries whose song does not resolve, answer no
  // identifier and cannot be found by FileId.
  auto *entry = indexByFile_ ? dynamic_cast<const TVynMyHabitsItemObject *>(child) : nullptr;
  TVynSongItem *song = entry ? entry->GetSong() : nullptr;
  return song ? std::optional<qint32>(song->FileId()) : std::nullopt;
}

// ---- the lists ----

TVynMyFavoriteSongsItem::TVynMyFavoriteSongsItem(TUltraLinkObject *owner)
    : TVynHabitList(owner, QStringLiteral("MyFavoriteNodeTitle"), true, 50) {}

int TVynMyFavoriteSongsItem::AddFavorite(std::unique_ptr<TVynMyFavoriteSongItem> &entry) {
  TVynSongItem *song = entry ? entry->GetSong() : nullptr;
  // The entry is refused, and stays with the caller, when its song does not resolve or a favourite
  // for that song's file already exists. A file therefore appears at most once.
  if (song == nullptr || FindByFileId(song->FileId()))
    return -1;
  const int index = Add(entry);
  // If Add left the entry in the caller's pointer, the list refused it and the answer is -1.
  // Otherwise the answer is the index where it went.
  return entry ? -1 : index;
}

TVynRecentlyPlayedSongsItem::TVynRecentlyPlayedSongsItem(TUltraLinkObject *owner)
    : TVynHabitList(owner, QStringLiteral("RecentlyPlayedNodeTitle"), true, 50) {
  SetSorted(false);
}

int TVynRecentlyPlayedSongsItem::AddPlayed(std::unique_ptr<TVynRecentlyPlayedSongItem> &entry) {
  TVynSongItem *song = entry ? entry->GetSong() : nullptr;
  // The answer is 0 in every case. An entry with an unresolved song is not taken and stays with
  // the caller.
  if (song == nullptr)
    return 0;
  // The older entry for the same file is deleted first, so each file is listed once. It then
  // reappears at the front with the new play time.
  if (TVynRecentlyPlayedSongItem *old = FindByFileId(song->FileId()))
    Delete(IndexOf(old));
  entry->LastPlayTime = UltraNow();
  // The list is unsorted, so position 0 holds the newest play. TrimTo then cuts the list back to
  // MaxCount.
  Insert(0, entry);
  TrimTo(MaxCount());
  return 0;
}

TVynTopHitsSongsItem::TVynTopHitsSongsItem(TUltraLinkObject *owner)
    : TVynHabitList(owner, QStringLiteral("TopHitsSongsNodeTitle"), true, 50) {}

TVynTopHitsSongItem *TVynTopHitsSongsItem::FindBySongId(qint32 songId) const {
  return FindVisible(
      [&](const TVynTopHitsSongItem &entry) { return entry.SongItem().SongId() == songId; });
}

int TVynTopHitsSongsItem::AddHit(std::unique_ptr<TVynTopHitsSongItem> &entry) {
  if (!entry)
    return -1;
  TVynSongItem *song = entry->GetSong();
  // When the song does not resolve, AddHitEntry receives no existing entry to compare against.
  return AddHitEntry(entry, song ? FindBySongId(song->SongId) : nullptr);
}

TVynTopHitsArtistsItem::TVynTopHitsArtistsItem(TUltraLinkObject *owner)
    : TVynHabitList(owner, QStringLiteral("TopHitsArtistsNodeTitle"), false, 50) {}

TVynTopHitsArtistItem *TVynTopHitsArtistsItem::FindByArtistId(qint32 artistId) const {
  return FindVisible(
      [&](const TVynTopHitsArtistItem &entry) { return entry.ArtistId == artistId; });
}

int TVynTopHitsArtistsItem::AddHit(std::unique_ptr<TVynTopHitsArtistItem> &entry) {
  return entry ? AddHitEntry(entry, FindByArtistId(entry->ArtistId)) : -1;
}

TVynMyDownloadedSongsItems::TVynMyDownloadedSongsItems(TUltraLinkObject *owner)
    : TVynHabitList(owner, QStringLiteral("MyDownloadedSongsNodeTitle"), false) {}

TVynMySearchHistoryItems::TVynMySearchHistoryItems(TUltraLinkObject *owner)
    : TVynHabitList(owner, QStringLiteral("MySearchHistoryNodeTitle"), false, 100) {
  SetSorted(false);
}

void TVynMySearchHistoryItems::AssignTo(TUltraComponent &dest) const {
  TVynHabitList::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynMySearchHistoryItems *>(&dest)) {
    // These two counts are carried to another search history list on top of what the base copies.
    to->SetRealCount(RealCount());
    to->SetMaxCount(MaxCount());
  }
}

// ---- TVynAllMyHabitsLinks ----

template <class TList> TList *TVynAllMyHabitsLinks::AddList() {
  auto list = std::make_unique<TList>(this);
  // The raw pointer is taken before Add, because Add receives the owning pointer.
  TList *raw = list.get();
  Add(list);
  return raw;
}

TVynAllMyHabitsLinks::TVynAllMyHabitsLinks(TUltraLinkObject *owner)
    : TVynMediaGroupObject(owner), favorites_(AddList<TVynMyFavoriteSongsItem>()),
      recentlyPlayed_(AddList<TVynRecentlyPlayedSongsItem>()),
      topSongs_(AddList<TVynTopHitsSongsItem>()), topArtists_(AddList<TVynTopHitsArtistsItem>()) {}

TVynMyHabitsItemsObject *TVynAllMyHabitsLinks::GetHabitList(int index) const {
  return dynamic_cast<TVynMyHabitsItemsObject *>(Items(index));
}

int TVynAllMyHabitsLinks::SongCount() const {
  int count = 0;
  // This counts entries of every list, including artist entries, not distinct songs.
  for (int i = 0; i < Count(); ++i)
    count += Items(i)->Count();
  return count;
}

void TVynAllMyHabitsLinks::Clear() {
  // Only each list's entries are emptied; the four lists stay, because LoadFromStream relies on
  // Count() to know how many blocks to read.
  for (int i = 0; i < Count(); ++i)
    Items(i)->Clear();
}

void TVynAllMyHabitsLinks::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(1);
  for (int i = 0; i < Count(); ++i)
    Items(i)->SaveToStream(stream);
}

void TVynAllMyHabitsLinks::LoadFromStream(TUltraStream &stream) {
  Clear();
  if (stream.ReadInteger() == 1)
    for (int i = 0; i < Count() && !stream.Damaged(); ++i)
      Items(i)->LoadFromStream(stream);
  // The titles are refreshed even after a failed or unknown read, so each list keeps its key's
  // text.
  for (int i = 0; i < Count(); ++i)
    GetHabitList(i)->UpdateTitle();
}
