#pragma once

// The user's listening habits: lists of entries that name library songs (or, for the top
// artists, artists) kept by the MyHabits group: favourites, recently played, top songs and
// top artists; beside them the downloaded-songs and search-history lists, which only come
// into being when a library file names them.
//
// Entry blocks (each class's own block, then the entry base of TVynSongEntryObject, whose
// song reference is left out for the top artists):
//   TVynMyFavoriteSongItem      Integer 1
//   TVynRecentlyPlayedSongItem  Integer 1, DateTime LastPlayTime
//   TVynTopHitsSongItem         Integer 1, Integer HitCount, Date HitTime
//   TVynTopHitsArtistItem       Integer 1, Integer ArtistId, Integer HitCount, Date HitTime,
//                               String Title
//   TVynMyDownloadedSongItem    Integer 1, DateTime DownloadTime
//   TVynMySearchHistoryItem     Integer 1, String KeyText, Integer SongCount
// HitTime keeps only its date.
//
// List blocks: the class's own block, then Integer 1, the catalogue block and the
// TUltraItemObject block with the entries by class name:
//   favourites, recently played   Integer 1, Integer MaxCount
//   top songs, top artists,       Integer 1, Integer MaxCount, Integer RealCount
//   search history
//   downloaded songs              Integer 1
// Stored limits are read as they stand; the setters hold MaxCount in 1..10000 and keep
// RealCount at MaxCount + 16.
//
// A list's title is the library text of its key, set when it is made and again when its
// group has been loaded. The favourites, recently played and top songs lists find their
// entries by the FileId of the entry's song (an entry whose song does not resolve has no
// key).
//
// Order: favourites by song title, top songs by HitCount and then title (more hits first,
// among equal counts the later title first), top artists likewise by artist name; entries
// of two different songs (artists) with equal keys stand in the order of their SongIds
// (ArtistIds), so neither refuses the other. An entry whose song does not resolve compares
// equal to every entry. The recently played list is kept newest first; the downloaded-songs
// and search-history entries have no order of their own.

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "library/model/VynSongCatalogs.h"

#include <QDateTime>
#include <memory>

// ---- entries ----

class TVynMyHabitsItemObject : public TVynSongEntryObject {
  ULTRA_CLASS(TVynMyHabitsItemObject)
  using TVynSongEntryObject::TVynSongEntryObject;

  // The entry names a song; the top artists' entries do not (and store no reference).
  bool SongUsed = true;

  // The entry base, then SongUsed.
  void AssignTo(TUltraComponent &dest) const override;

protected:
  bool StoresSong() const override { return SongUsed; }
  // For entries of T whose songs both resolve: the keys KeyOf gives (ASCII letters
  // folded; the larger first when LargerFirst), then, for equal keys, the SongIds. 0 when
  // either song does not resolve; MinInt for another class.
  template <class T, class KeyOf>
  qint32 CompareSongKeys(const TUltraLinkObject *other, KeyOf keyOf, bool largerFirst) const;
};

class TVynMyFavoriteSongItem : public TVynVersionOneBlock<TVynMyHabitsItemObject> {
  ULTRA_CLASS(TVynMyFavoriteSongItem)
  using TVynVersionOneBlock::TVynVersionOneBlock;

  qint32 Compare(const TUltraLinkObject *other) const override;
};

class TVynRecentlyPlayedSongItem : public TVynMyHabitsItemObject {
  ULTRA_CLASS(TVynRecentlyPlayedSongItem)
  explicit TVynRecentlyPlayedSongItem(TUltraLinkObject *owner = nullptr);

  QDateTime LastPlayTime;

  // The earlier time first; times less than a millisecond apart are equal.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TVynTopHitsSongItem : public TVynMyHabitsItemObject {
  ULTRA_CLASS(TVynTopHitsSongItem)
  explicit TVynTopHitsSongItem(TUltraLinkObject *owner = nullptr);

  qint32 HitCount = 0;
  QDateTime HitTime; // the time of creation; stored as its date

  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TVynTopHitsArtistItem : public TVynMyHabitsItemObject {
  ULTRA_CLASS(TVynTopHitsArtistItem)
  explicit TVynTopHitsArtistItem(TUltraLinkObject *owner = nullptr);

  qint32 ArtistId = 0;
  qint32 HitCount = 0;
  QDateTime HitTime; // the time of creation; stored as its date
  QString Title;     // the artist's name

  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TVynMyDownloadedSongItem : public TVynMyHabitsItemObject {
  ULTRA_CLASS(TVynMyDownloadedSongItem)
  explicit TVynMyDownloadedSongItem(TUltraLinkObject *owner = nullptr);

  QDateTime DownloadTime;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TVynMySearchHistoryItem : public TVynMyHabitsItemObject {
  ULTRA_CLASS(TVynMySearchHistoryItem)
  using TVynMyHabitsItemObject::TVynMyHabitsItemObject;

  QString KeyText;
  qint32 SongCount = 0;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// ---- lists ----

class TVynMyHabitsItemsObject : public TVynVersionOneBlock<TVynMediaCatalogObject> {
  ULTRA_CLASS(TVynMyHabitsItemsObject)
  // Sorted, titled by the library text of TitleKey (none for an empty key); IndexByFile
  // makes the list find its entries by the FileId of their songs.
  explicit TVynMyHabitsItemsObject(TUltraLinkObject *owner = nullptr, const QString &titleKey = {},
                                   bool indexByFile = false);

  // The entry at Index; nullptr out of range.
  TVynMyHabitsItemObject *GetHabitItem(int index) const;
  // Title := the library text of the list's key, in the language now active.
  void UpdateTitle();

protected:
  // The entry indexed under that FileId; nullptr.
  TVynMyHabitsItemObject *FindEntryByFileId(qint32 fileId) const;
  std::optional<qint32> ChildIdentifier(const TUltraLinkObject *child) const override;

private:
  QString titleKey_;
  bool indexByFile_;
};

// What a habit list limits: nothing, MaxCount, or MaxCount with RealCount (the entries
// kept, of which MaxCount are shown).
enum class TVynHabitLimits { None, Max, MaxAndReal };

// The shared shape of the habit lists: entries of TEntry and the limits of Limits.
template <class TEntry, TVynHabitLimits Limits>
class TVynHabitList : public TVynMyHabitsItemsObject {
public:
  static constexpr bool HasMax = Limits != TVynHabitLimits::None;
  static constexpr bool HasReal = Limits == TVynHabitLimits::MaxAndReal;

  TVynHabitList(TUltraLinkObject *owner, const QString &titleKey, bool indexByFile,
                qint32 maxCount = 0)
      : TVynMyHabitsItemsObject(owner, titleKey, indexByFile) {
    if constexpr (HasMax)
      SetMaxCount(maxCount);
  }

  // A new entry owned by the list, not yet added.
  std::unique_ptr<TEntry> NewEntry() { return std::make_unique<TEntry>(this); }
  // The entry at Index; nullptr out of range.
  TEntry *GetEntry(int index) const { return dynamic_cast<TEntry *>(Items(index)); }
  // The entry of the song file (lists that find entries by file); nullptr.
  TEntry *FindByFileId(qint32 fileId) const {
    return dynamic_cast<TEntry *>(FindEntryByFileId(fileId));
  }

  qint32 MaxCount() const requires HasMax { return maxCount_; }
  // Held in 1..10000; RealCount follows as MaxCount + 16.
  void SetMaxCount(qint32 value) requires HasMax {
    maxCount_ = qBound(1, value, 10000);
    if constexpr (HasReal)
      realCount_ = maxCount_ + 16;
  }
  qint32 RealCount() const requires HasReal { return realCount_; }
  // MaxCount := Value - 16 by its setter, so RealCount ends as the held MaxCount + 16.
  void SetRealCount(qint32 value) requires HasReal {
    realCount_ = value;
    SetMaxCount(value - 16);
  }
  // The entries shown: the first MaxCount.
  int VisibleCount() const requires HasReal { return qMin(Count(), maxCount_); }
  // The Index-th shown entry; nullptr unless 0 <= Index < VisibleCount().
  TEntry *VisibleEntry(int index) const requires HasReal {
    return index < maxCount_ ? GetEntry(index) : nullptr;
  }

  void LoadFromStream(TUltraStream &stream) override {
    if (stream.ReadInteger() == 1) {
      if constexpr (HasMax)
        maxCount_ = stream.ReadInteger();
      if constexpr (HasReal)
        realCount_ = stream.ReadInteger();
    }
    TVynMyHabitsItemsObject::LoadFromStream(stream);
  }
  void SaveToStream(TUltraStream &stream) override {
    stream.WriteInteger(1);
    if constexpr (HasMax)
      stream.WriteInteger(maxCount_);
    if constexpr (HasReal)
      stream.WriteInteger(realCount_);
    TVynMyHabitsItemsObject::SaveToStream(stream);
  }

protected:
  // Deletes entries from the end while more than Limit are held.
  void TrimTo(int limit) {
    while (Count() > limit)
      Delete(Count() - 1);
  }
  // The first shown entry that passes Test; nullptr.
  template <class F> TEntry *FindVisible(F test) const requires HasReal {
    for (int i = 0; i < VisibleCount(); ++i)
      if (TEntry *entry = GetEntry(i); entry && test(*entry))
        return entry;
    return nullptr;
  }
  // One more hit for Entry: it takes the values of Old (which goes) and one more hit, or
  // starts at one hit without Old; then it is stamped now, added in order, and the list is
  // cut to RealCount. The index Add answers.
  int AddHitEntry(std::unique_ptr<TEntry> &entry, TEntry *old) requires HasReal {
    qint32 hits = 1;
    if (old) {
      entry->Assign(*old);
      hits = old->HitCount + 1;
      Delete(IndexOf(old));
    }
    entry->HitCount = hits;
    entry->HitTime = UltraNow();
    const int index = Add(entry);
    TrimTo(realCount_);
    return index;
  }

private:
  qint32 maxCount_ = 0;
  qint32 realCount_ = 0;
};

class TVynMyFavoriteSongsItem : public TVynHabitList<TVynMyFavoriteSongItem, TVynHabitLimits::Max> {
  ULTRA_CLASS(TVynMyFavoriteSongsItem)
  // MaxCount 50, which the list does not enforce.
  explicit TVynMyFavoriteSongsItem(TUltraLinkObject *owner = nullptr);

  // Adds the entry in title order and answers its index; -1, with Entry left with the
  // caller, when its song does not resolve, when the song's file is a favourite already
  // or when the list does not take it.
  int AddFavorite(std::unique_ptr<TVynMyFavoriteSongItem> &entry);
};

class TVynRecentlyPlayedSongsItem
    : public TVynHabitList<TVynRecentlyPlayedSongItem, TVynHabitLimits::Max> {
  ULTRA_CLASS(TVynRecentlyPlayedSongsItem)
  // Unsorted, MaxCount 50.
  explicit TVynRecentlyPlayedSongsItem(TUltraLinkObject *owner = nullptr);

  // When the entry's song resolves: the entry of that song's file goes, the new one is
  // stamped now and put first, and the oldest go while more than MaxCount are held.
  // Otherwise nothing happens and Entry stays with the caller. 0.
  int AddPlayed(std::unique_ptr<TVynRecentlyPlayedSongItem> &entry);
};

class TVynTopHitsSongsItem
    : public TVynHabitList<TVynTopHitsSongItem, TVynHabitLimits::MaxAndReal> {
  ULTRA_CLASS(TVynTopHitsSongsItem)
  // MaxCount 50, RealCount 66.
  explicit TVynTopHitsSongsItem(TUltraLinkObject *owner = nullptr);

  // One more hit for the entry's song: its shown entry (FindBySongId) is replaced by Entry
  // with one more hit, else Entry starts at one (see AddHitEntry). The index Add answers;
  // Entry stays with the caller when the list does not take it.
  int AddHit(std::unique_ptr<TVynTopHitsSongItem> &entry);
  // The first shown entry whose song reference holds SongId; nullptr.
  TVynTopHitsSongItem *FindBySongId(qint32 songId) const;
  TVynTopHitsSongItem *GetTopSongItem(int index) const { return VisibleEntry(index); }
};

class TVynTopHitsArtistsItem
    : public TVynHabitList<TVynTopHitsArtistItem, TVynHabitLimits::MaxAndReal> {
  ULTRA_CLASS(TVynTopHitsArtistsItem)
  // MaxCount 50, RealCount 66.
  explicit TVynTopHitsArtistsItem(TUltraLinkObject *owner = nullptr);

  // As TVynTopHitsSongsItem::AddHit, for the entry's ArtistId.
  int AddHit(std::unique_ptr<TVynTopHitsArtistItem> &entry);
  // The first shown entry of ArtistId; nullptr.
  TVynTopHitsArtistItem *FindByArtistId(qint32 artistId) const;
  TVynTopHitsArtistItem *GetTopArtistItem(int index) const { return VisibleEntry(index); }
};

class TVynMyDownloadedSongsItems
    : public TVynHabitList<TVynMyDownloadedSongItem, TVynHabitLimits::None> {
  ULTRA_CLASS(TVynMyDownloadedSongsItems)
  explicit TVynMyDownloadedSongsItems(TUltraLinkObject *owner = nullptr);
};

class TVynMySearchHistoryItems
    : public TVynHabitList<TVynMySearchHistoryItem, TVynHabitLimits::MaxAndReal> {
  ULTRA_CLASS(TVynMySearchHistoryItems)
  // Unsorted, MaxCount 100, RealCount 116.
  explicit TVynMySearchHistoryItems(TUltraLinkObject *owner = nullptr);

  // The catalogue part, then RealCount and MaxCount through their setters.
  void AssignTo(TUltraComponent &dest) const override;
};

// ---- the group ----

// The MyHabits group: the favourites, recently played, top songs and top artists lists,
// made with the group as its children in that order and kept for its whole life.
// Its file block: Integer 1, then the four lists' blocks one after the other, without class
// names; a block of another version loads four empty lists. After a load the lists take
// their titles anew.
class TVynAllMyHabitsLinks : public TVynMediaGroupObject {
  ULTRA_CLASS(TVynAllMyHabitsLinks)
  explicit TVynAllMyHabitsLinks(TUltraLinkObject *owner = nullptr);

  TVynMyFavoriteSongsItem *MyFavoriteSongs() const { return favorites_; }
  TVynRecentlyPlayedSongsItem *RecentlyPlayedSongs() const { return recentlyPlayed_; }
  TVynTopHitsSongsItem *TopHitsSongs() const { return topSongs_; }
  TVynTopHitsArtistsItem *TopHitsArtists() const { return topArtists_; }

  int GetHabitListCount() const { return Count(); }
  // The list at Index; nullptr out of range.
  TVynMyHabitsItemsObject *GetHabitList(int index) const;
  // The entries of the four lists, hidden top entries included.
  int SongCount() const;

  // Empties the four lists; they stay.
  void Clear() override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  template <class TList> TList *AddList();

  TVynMyFavoriteSongsItem *favorites_;
  TVynRecentlyPlayedSongsItem *recentlyPlayed_;
  TVynTopHitsSongsItem *topSongs_;
  TVynTopHitsArtistsItem *topArtists_;
};
