#pragma once

// The bases of the local media library's object tree.
//
// TVynMediaItemObject is every library object: a TUltraItemObject (a record that is also an
// owning list of children) with a back pointer to its media manager and some view state,
// none of it stored. Its stream block is TUltraItemObject's.
//
// Identifiers: each kind of entity (file, folder, song, album, artist, ...) has its own
// space of positive 32-bit numbers, handed out by the manager as counter + 1; 0 or below
// means none. As text (index keys, sort keys) an identifier is TUltraSysUtils::ZeroPad.
//
// Sort modes: an entity's Compare looks at the low byte of its owner's Tag: 0 orders by
// identifier, 1 by the class's name key (ASCII letters folded), any other value answers
// MinInt. The references ignore the mode.
//
// Indexes: a list that names an identifier for its children (ChildIdentifier) keeps a hash
// from identifier to child, which is what FindChildById answers; it follows every add,
// insert, delete, clear and load. The core's text index (TUltraLinkModule) is not filled:
// its IndexDisabled flag is stored as the class sets it, but lookups go through the hashes.
//
// TVynMediaCatalogObject: a list shown as one row, with a Title. Its block, written before
// the TUltraItemObject block: Integer 1, String Title.
// TVynMediaGroupObject: a top-level group; no block of its own.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QDate>
#include <QHash>
#include <QMultiHash>
#include <QRect>
#include <QString>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class IUltraButtonsBarState;
class TVynMediaManager;

// "This identifier minus the other's", held inside the Integer range and never MinInt.
qint32 VynCompareIds(qint64 a, qint64 b);
// Name keys with ASCII letters folded; where that finds them equal, the exact texts decide,
// so two paths that differ only in letter case are two entries.
qint32 VynComparePathKeys(const QString &a, const QString &b);

// A name key (a text, a separator, identifiers as TUltraSysUtils::ZeroPad writes them)
// held as its parts, so a comparison reads them in place: the sorted groups compare
// a dozen keys for every child they take, and building each key allocated it.
class TVynKeyText {
public:
  TVynKeyText() = default;
  TVynKeyText(const TVynKeyText &) = delete;
  TVynKeyText &operator=(const TVynKeyText &) = delete;
  TVynKeyText &Add(QStringView text);
  TVynKeyText &AddPadded(qint64 value);
  // The key as one text (the name key its parts stand for).
  QString Text() const;

private:
  friend int VynCompareKeys(const TVynKeyText &a, const TVynKeyText &b, bool foldCase);
  static constexpr int MaxParts = 3;
  static constexpr int MaxPadded = 2;
  std::array<QStringView, MaxParts> parts_{};
  int count_ = 0;
  std::array<std::array<char16_t, 24>, MaxPadded> padded_{};
  int paddedCount_ = 0;
};

// UltraCompareTextNoCase (FoldCase) or a code-unit comparison of the two keys' texts.
int VynCompareKeys(const TVynKeyText &a, const TVynKeyText &b, bool foldCase);
inline int VynCompareKeysNoCase(const TVynKeyText &a, const TVynKeyText &b) {
  return VynCompareKeys(a, b, true);
}
// The order of two name keys compared without case (VynCompareKeysNoCase) whose first parts
// are A and B, where it shows before the shorter of them ends; 0 when one begins the other
// and the rest of the keys decide. A key's later parts need not be made for most compares.
inline int VynCompareKeyHeadsNoCase(QStringView a, QStringView b) {
  const qsizetype n = qMin(a.size(), b.size());
  return UltraCompareTextNoCase(a.first(n), b.first(n));
}
// VynComparePathKeys of the two keys' texts.
qint32 VynComparePathKeys(const TVynKeyText &a, const TVynKeyText &b);

// Children of a list by a key. A key may stand for several children (one path in two
// folders); Find answers one of them. The first child of a key stands in a plain hash; only
// a key's further children (rare) go to a multi-hash, whose entries each take a block of
// their own. The index keeps no key per child: the caller names the key a child is held
// under (its key now), and a child whose key has changed since it was added (a song that
// went) is looked for among all the entries, which only such a child pays for.
// A growth of the hash moves every entry; GrowOneFor moves them a run at a time instead
// (the entries not yet moved wait in a hash of their own, and a key looked at moves at once),
// so no single call holds its thread for all of them.
template <class Key, class T> class TVynChildIndex {
public:
  // Entries one GrowOneFor moves into the grown hash, at most: a few milliseconds (each move
  // hashes a key the processor's cache has long lost, and fills the grown hash's storage).
  static constexpr qsizetype MovesPerStep = 1024;

  // Holds Item under Key; Item is not held under another key.
  void Add(const Key &key, T *item) {
    MoveKey(key);
    const auto first = first_.constFind(key);
    if (first == first_.cend())
      first_.insert(key, item);
    else if (*first != item && !more_.contains(key, item))
      more_.insert(key, item);
  }
  // Item leaves, wherever it is held; Key, when known, is where it is looked for first.
  // False when it was not held.
  bool Remove(T *item, const std::optional<Key> &key) {
    if (key)
      MoveKey(*key);
    if (key && RemoveUnder(*key, item))
      return true;
    MoveAll();
    if (first_.isEmpty())
      return false;
    for (auto it = first_.cbegin(); it != first_.cend(); ++it)
      if (*it == item)
        return RemoveUnder(it.key(), item);
    for (auto it = more_.cbegin(); it != more_.cend(); ++it)
      if (*it == item) {
        more_.erase(it);
        return true;
      }
    return false;
  }
  // Item moves from the key From to the key To; false (nothing changes) when it is not
  // held under From.
  bool Move(T *item, const Key &from, const Key &to) {
    MoveKey(from);
    if (!RemoveUnder(from, item))
      return false;
    Add(to, item);
    return true;
  }
  T *Find(const Key &key) const {
    T *found = first_.value(key, nullptr);
    return found || moving_.isEmpty() ? found : moving_.value(key, nullptr);
  }
  // The first child held under Key that Matches answers true for; nullptr. For an index
  // whose key is a hash of what is looked for, which two children may share.
  template <class F> T *FindWhere(const Key &key, F matches) const {
    T *found = Find(key);
    if (found == nullptr || matches(found))
      return found;
    for (auto it = more_.constFind(key); it != more_.cend() && it.key() == key; ++it)
      if (matches(*it))
        return *it;
    return nullptr;
  }
  // Calls Visit with each child held under Key.
  template <class F> void ForEachUnder(const Key &key, F visit) const {
    if (T *found = Find(key))
      visit(found);
    for (auto it = more_.constFind(key); it != more_.cend() && it.key() == key; ++it)
      visit(*it);
  }
  bool Empty() const { return first_.isEmpty() && moving_.isEmpty(); }
  // True when Count children fit without the hash growing and no growth is under way.
  bool Fits(qsizetype count) const { return moving_.isEmpty() && first_.capacity() >= count; }
  // One step of a growth for Count children: a grown hash is made empty, and each step moves
  // MovesPerStep of the old one's entries into it (a caller that must stay brief grows each
  // index apart, one step per call, until Fits).
  void GrowOneFor(qsizetype count) {
    if (moving_.isEmpty() && first_.capacity() < count) {
      moving_ = std::move(first_);
      first_ = QHash<Key, T *>();
      first_.reserve(std::max(count, moving_.size()));
    }
    MoveSome(MovesPerStep);
  }
  void Clear() {
    first_.clear();
    more_.clear();
    moving_ = QHash<Key, T *>();
  }

private:
  void MoveKey(const Key &key) {
    if (moving_.isEmpty())
      return;
    const auto it = moving_.constFind(key);
    if (it == moving_.cend())
      return;
    first_.insert(key, *it);
    moving_.erase(it);
    if (moving_.isEmpty())
      moving_ = QHash<Key, T *>();
  }
  void MoveSome(qsizetype count) {
    auto it = moving_.begin();
    for (; count > 0 && it != moving_.end(); --count) {
      first_.insert(it.key(), it.value());
      it = moving_.erase(it);
    }
    if (moving_.isEmpty())
      moving_ = QHash<Key, T *>(); // lets the old table go
  }
  void MoveAll() { MoveSome(moving_.size()); }

  // Takes Item out from under Key; false when it is not held there.
  bool RemoveUnder(const Key &key, T *item) {
    const auto first = first_.find(key);
    if (first == first_.end())
      return false;
    if (*first != item)
      return more_.remove(key, item) > 0;
    const auto next = more_.find(key);
    if (next == more_.end()) {
      first_.erase(first);
    } else {
      *first = *next;
      more_.erase(next);
    }
    return true;
  }

  QHash<Key, T *> first_;
  QMultiHash<Key, T *> more_;
  QHash<Key, T *> moving_; // first_'s entries before its growth, not moved yet
};

// Children of a list by identifier. The manager hands identifiers out counting up, so most
// children stand in an array of pointers indexed by their identifier: 8 bytes for each
// identifier up to the highest held, where a hash took about 21 per child. An identifier
// below 1 or far beyond the children held (beyond twice their number) and a second child of
// one identifier stand in a TVynChildIndex beside it, which usually holds nothing. The
// array's first BlockSize slots grow as a vector does (a small list's identifiers take no
// more room than they need); beyond them the array is blocks of BlockSize slots, each made
// when an identifier first needs it, so no growth moves more than BlockSize slots (a vector
// of a hundred thousand copied them all in one step, with a fresh megabyte's page faults).
// Only a growth of the other index counts as one that does not fit.
template <class T> class TVynIdIndex {
public:
  static constexpr qint32 BlockSize = 4096;

  void Add(qint32 id, T *item) {
    if (InRange(id)) {
      T *&slot = MakeSlot(id);
      if (slot == nullptr) {
        slot = item;
        ++inArray_;
        return;
      }
      if (slot == item)
        return;
    }
    others_.Add(id, item);
  }
  // Item leaves, wherever it is held; Id, when known, is where it is looked for first.
  void Remove(T *item, const std::optional<qint32> &id) {
    if (T *const *slot = id ? Slot(*id) : nullptr; slot && *slot == item) {
      TakeFromArray(*id);
      return;
    }
    if (others_.Remove(item, id))
      return;
    if (const std::optional<qint32> held = ArrayIdOf(item))
      TakeFromArray(*held);
  }
  T *Find(qint32 id) const {
    T *const *slot = Slot(id);
    T *found = slot ? *slot : nullptr;
    return found ? found : others_.Find(id);
  }
  bool Empty() const { return inArray_ == 0 && others_.Empty(); }
  bool Fits(qsizetype) const { return others_.Fits(0); }
  void GrowOneFor(qsizetype) { others_.GrowOneFor(0); }
  // Makes room once for Count children whose highest identifier is HighestId (a load).
  void Reserve(qsizetype count, qint32 highestId) {
    expected_ = std::max(expected_, count);
    if (!InRange(highestId))
      return;
    first_.reserve(size_t(std::min(highestId + 1, BlockSize)));
    blocks_.reserve(size_t(highestId / BlockSize));
  }
  void Clear() {
    first_ = std::vector<T *>();
    blocks_ = std::vector<TBlock>();
    inArray_ = 0;
    expected_ = 0;
    others_.Clear();
  }

private:
  using TBlock = std::unique_ptr<T *[]>;

  bool InRange(qint32 id) const {
    return id > 0 && qint64(id) < std::max<qint64>(4096, 2 * std::max(expected_, inArray_));
  }
  // The slot of Id in the array; nullptr when the array has none for it.
  T *const *Slot(qint32 id) const {
    if (id <= 0)
      return nullptr;
    if (id < BlockSize)
      return id < qint32(first_.size()) ? &first_[size_t(id)] : nullptr;
    const size_t block = size_t(id / BlockSize - 1);
    return block < blocks_.size() && blocks_[block] ? &blocks_[block][size_t(id % BlockSize)]
                                                   : nullptr;
  }
  T *&MakeSlot(qint32 id) {
    if (id < BlockSize) {
      if (qint32(first_.size()) <= id)
        first_.resize(size_t(id) + 1, nullptr);
      return first_[size_t(id)];
    }
    const size_t block = size_t(id / BlockSize - 1);
    if (blocks_.size() <= block)
      blocks_.resize(block + 1);
    if (!blocks_[block])
      blocks_[block] = std::make_unique<T *[]>(size_t(BlockSize)); // all nullptr
    return blocks_[block][size_t(id % BlockSize)];
  }
  // The identifier whose slot holds Item, looked for slot by slot.
  std::optional<qint32> ArrayIdOf(const T *item) const {
    const auto it = std::find(first_.begin(), first_.end(), item);
    if (it != first_.end())
      return qint32(it - first_.begin());
    for (size_t block = 0; block < blocks_.size(); ++block)
      if (const TBlock &held = blocks_[block]) {
        T *const *begin = held.get();
        T *const *end = begin + BlockSize;
        T *const *found = std::find(begin, end, item);
        if (found != end)
          return qint32((block + 1) * size_t(BlockSize) + size_t(found - begin));
      }
    return std::nullopt;
  }
  // Another child of Id, if any, takes the slot.
  void TakeFromArray(qint32 id) {
    T *next = others_.Find(id);
    if (next)
      others_.Remove(next, id);
    else
      --inArray_;
    const_cast<T *&>(*Slot(id)) = next;
  }

  std::vector<T *> first_;     // identifiers 0 to BlockSize - 1; nullptr: none
  std::vector<TBlock> blocks_; // blocks_[k]: the next BlockSize identifiers after k blocks
  qsizetype inArray_ = 0;
  qsizetype expected_ = 0;
  TVynChildIndex<qint32, T> others_;
};

// A count that grows whenever a library file, artist or album leaves its list, is destroyed
// or gets another name: a pointer to one, or its name, kept since an older count may no
// longer be good.
quint64 VynEntityGeneration();
void VynNoteEntityGone();
// A count that grows whenever a library object is made, loaded or destroyed, a library
// list gains, loses or reorders a child, or a reference is pointed at another entity: a
// layout of the library's lists made at one count still holds while the count stands.
quint64 VynListGeneration();
void VynNoteListChanged();
// An album's release date as the search text shows it: "yyyy-MM-dd 00-00-00" (the time of
// day is not kept), made from the date alone with no time-zone conversion; empty for an
// invalid date.
QString VynFormatReleaseDate(const QDate &date);

// The references that resolved to an entity (a song or an album); the entity tidies them
// when it goes. A song is usually named by three (its album, combined album and genre):
// up to three stand in the object itself, more move to a vector of their own, whose address
// takes the first of the three places (so the object carries three pointers, not four).
template <class TRef> class TVynBackRefs {
public:
  TVynBackRefs() = default;
  ~TVynBackRefs() { delete More(); }
  TVynBackRefs(const TVynBackRefs &) = delete;
  TVynBackRefs &operator=(const TVynBackRefs &) = delete;

  // Once per reference.
  void Add(TRef *ref) {
    const std::span<TRef *const> items = Items();
    if (std::find(items.begin(), items.end(), ref) != items.end())
      return;
    TMore *more = More();
    if (!more && items.size() < inline_.size()) {
      inline_[items.size()] = ref;
      return;
    }
    if (!more) {
      auto made = std::make_unique<TMore>(inline_.begin(), inline_.end());
      more = made.get();
      inline_.fill(nullptr);
      inline_[0] = reinterpret_cast<TRef *>(reinterpret_cast<quintptr>(made.release()) | 1);
    }
    more->push_back(ref);
  }
  void Remove(TRef *ref) {
    if (TMore *more = More()) {
      more->erase(std::remove(more->begin(), more->end(), ref), more->end());
      return;
    }
    const auto end = std::remove(inline_.begin(), inline_.begin() + Count(), ref);
    std::fill(end, inline_.end(), nullptr);
  }
  int Count() const {
    if (const TMore *more = More())
      return int(more->size());
    return int(std::find(inline_.begin(), inline_.end(), nullptr) - inline_.begin());
  }
  // In the order they came; valid until the next Add or Remove.
  std::span<TRef *const> Items() const {
    if (const TMore *more = More())
      return {more->data(), more->size()};
    return {inline_.data(), size_t(Count())};
  }
  // For the entity that is going, last first: a reference that is a child of a list is
  // deleted from it (which frees it), any other forgets the entity. Ends empty.
  void Release() {
    while (const int count = Count()) {
      TRef *ref = Items()[size_t(count - 1)];
      Remove(ref);
      ref->ForgetEntity();
      TUltraLinkObject *list = ref->Parent;
      const int index = list ? list->IndexOf(ref) : -1;
      if (index >= 0)
        list->Delete(index);
    }
  }

private:
  using TMore = std::vector<TRef *>;
  // The vector, once made: the first place holds its address with the lowest bit set, which
  // no reference's address has.
  TMore *More() const {
    const auto first = reinterpret_cast<quintptr>(inline_[0]);
    return first & 1 ? reinterpret_cast<TMore *>(first & ~quintptr(1)) : nullptr;
  }

  // The first references, packed from the start (nullptr after the last), while the vector
  // is not made; all of them in the vector once a fourth came.
  std::array<TRef *, 3> inline_{};
};

class TVynMediaItemObject : public TUltraItemObject {
  ULTRA_CLASS(TVynMediaItemObject)
  // An object made for an owner that is a library object belongs to the owner's manager.
  explicit TVynMediaItemObject(TUltraLinkObject *owner = nullptr);
  ~TVynMediaItemObject() override;

  // The manager given to this very object (a group, or a list or reference made for a
  // library it is not yet part of); nullptr when none was. It stands in the block of rarely
  // used state: the many songs, files and references take their manager from the list that
  // holds them, and carry no pointer for it.
  TVynMediaManager *OwnMediaManager() const { return OwnRare() ? OwnRare()->Manager : nullptr; }
  void SetMediaManager(TVynMediaManager *manager);
  // The buttons bar state a view keeps for the object (-1: none); the views' own, stored
  // in no file.
  qint32 HotButtonIndex() const { return OwnRare() ? OwnRare()->HotButton : -1; }
  qint32 PressedButtonIndex() const { return OwnRare() ? OwnRare()->PressedButton : -1; }
  void SetHotButtonIndex(qint32 index);
  void SetPressedButtonIndex(qint32 index);
  // Where the library views last laid the object out; the views' own, stored in no file.
  // The five rectangles are made when a view first asks to write one (most records are
  // never laid out); until then every one reads as an empty QRect.
  // Slot 0, the artists browser's box: QRect(Left, Top, Width, Height).
  QRect &LayoutRect() { return LayoutRects()[0]; }
  const QRect &LayoutRect() const { return LayoutRects()[0]; }
  // Slots 1 to 4, the list presenters' inclusive rectangles in content coordinates:
  // QRect(QPoint(Left, Top), QPoint(Right, Bottom)), so right() and bottom() are the last
  // pixel column and row. The row, then a catalogue row's title, song header and album
  // detail bands.
  QRect &RowRect() { return LayoutRects()[1]; }
  QRect &TitleBandRect() { return LayoutRects()[2]; }
  QRect &HeaderBandRect() { return LayoutRects()[3]; }
  QRect &AlbumBandRect() { return LayoutRects()[4]; }
  const QRect &RowRect() const { return LayoutRects()[1]; }
  const QRect &TitleBandRect() const { return LayoutRects()[2]; }
  const QRect &HeaderBandRect() const { return LayoutRects()[3]; }
  const QRect &AlbumBandRect() const { return LayoutRects()[4]; }

  // OwnMediaManager; when it is empty, that of the nearest library object above it that
  // has one (the group that holds it, through its lists), else the global manager. nullptr
  // when there is none.
  TVynMediaManager *GetMediaManager() const;
  virtual void RestoreButtonsState(IUltraButtonsBarState &bar) const;
  virtual void SaveButtonsState(const IUltraButtonsBarState &bar);

  void Clear() override;
  void LoadFromStream(TUltraStream &stream) override;

  // True when Count children fit the list and its indexes without one growing; else
  // GrowChildIndexFor grows one of them (the list at once, an index a step at a time, see
  // TVynChildIndex::GrowOneFor).
  virtual bool ChildIndexesFit(qsizetype count) const;
  virtual void GrowChildIndexFor(qsizetype count);

protected:
  // The low byte of the owner's Tag; 0 without an owner.
  int SortMode() const;
  // The comparison of the sort modes: 0, Id minus OtherId; 1, ByName(); others, MinInt.
  template <class F> qint32 CompareInSortMode(qint64 id, qint64 otherId, F byName) const {
    switch (SortMode()) {
    case 0:
      return VynCompareIds(id, otherId);
    case 1:
      return byName();
    default:
      return MinInt;
    }
  }
  // Sorted, sort mode 1 and the text index on: the set-up of the groups and catalogues.
  void InitSortedByName();

  // The entity of that identifier in the manager's group (loaded on first use); nullptr
  // when there is none. Asked of the group's identifier hash on every call and never kept,
  // so an entity deleted from its group (which frees it) is never answered.
  template <class TGroup> auto FindInGroup(qint32 id, TGroup *(TVynMediaManager::*group)()) {
    TVynMediaManager *manager = GetMediaManager();
    return manager ? (manager->*group)()->FindById(id) : nullptr;
  }

  // The identifier a child is indexed under; none for a list that does not index by it.
  virtual std::optional<qint32> ChildIdentifier(const TUltraLinkObject *child) const;
  TUltraLinkObject *FindChildById(qint32 id) const {
    return OwnRare() && OwnRare()->IdIndex ? OwnRare()->IdIndex->Find(id) : nullptr;
  }
  // Fills every index over the children anew (after loading).
  virtual void RebuildChildIndexes();

  void DoAdded(TUltraLinkObject *item) override;
  void DoInserted(int index, TUltraLinkObject *item) override;
  void DoRemoving(TUltraLinkObject *item) override;

private:
  using TLayoutRects = std::array<QRect, 5>;
  TLayoutRects &LayoutRects();
  const TLayoutRects &LayoutRects() const;
  void IndexChild(TUltraLinkObject *item);

  // What a view or an indexing list adds, made on first use: the many records that are
  // never laid out, never hovered and hold no indexed children (songs, files, references)
  // carry one pointer instead.
  // It stands in the core's block beside the children (RareExtension), which costs no
  // pointer of its own.
  struct TRare : TUltraRareBlock {
    qint32 HotButton = -1;
    qint32 PressedButton = -1;
    std::unique_ptr<TLayoutRects> LayoutRects;
    std::unique_ptr<TVynIdIndex<TUltraLinkObject>> IdIndex;
    TVynMediaManager *Manager = nullptr;
  };
  TRare &Rare();
  TRare *OwnRare() const { return static_cast<TRare *>(RareExtension()); }
};

class TVynMediaCatalogObject : public TVynMediaItemObject {
  ULTRA_CLASS(TVynMediaCatalogObject)
  using TVynMediaItemObject::TVynMediaItemObject;

  const QString &Title() const { return title_; }
  // The text a view shows for the list.
  virtual QString GetTitle() const { return title_; }
  // A different text (compared exactly) is stored, and the sorted list that holds the
  // object is sorted again.
  void SetTitle(const QString &text);

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  // A loader sets it directly: the holder is still being read and must not be sorted.
  QString title_;

private:
  static auto CatalogFields();
};

class TVynMediaGroupObject : public TVynMediaItemObject {
  ULTRA_CLASS(TVynMediaGroupObject)
  using TVynMediaItemObject::TVynMediaItemObject;

  // The rows a view lists: the children.
  virtual int GetCatalogCount() const { return Count(); }
  // The child at Index; nullptr out of range.
  virtual TVynMediaItemObject *GetCatalogItem(int index) const;
};

// A library class whose own block is only Integer 1 (read and ignored), written before the
// block of TBase.
template <class TBase> class TVynVersionOneBlock : public TBase {
public:
  using TBase::TBase;

  void LoadFromStream(TUltraStream &stream) override {
    stream.ReadInteger();
    TBase::LoadFromStream(stream);
  }
  void SaveToStream(TUltraStream &stream) override {
    stream.WriteInteger(1);
    TBase::SaveToStream(stream);
  }
};
