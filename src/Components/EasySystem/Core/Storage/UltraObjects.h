#pragma once

// The persistent object model: every data class of the program is a node that saves
// itself to a TUltraStream and is at the same time an ordered list that owns its
// children. A tree goes to one file as nested blocks; each child is preceded by its class
// name and is recreated from that name through the class registry on loading.
//
// Container block (TUltraLinkObject::SaveToStream), all Integers unless noted:
//   1 block version (1)   2 ItemId   3 LastId   4 child count n
//   then per child: its class name (String) followed by the child's own block.
// TUltraLinkModule (and TUltraItemObject) add: module block version (1), IndexDisabled
// (1 or 0). A concrete class writes its own fields before or after that block.
//
// Persistent classes:
//   class TMyItem : public TUltraItemObject {
//     ULTRA_CLASS(TMyItem)
//     explicit TMyItem(TUltraLinkObject *owner = nullptr) : TUltraItemObject(owner) {}
//     ...
//   };
// and RegisterUltraClass<TMyItem>() at start-up (UltraClassRegistry.h). The name stored in
// files is exactly the class name given to ULTRA_CLASS.
//
// Ownership: a list owns its children (freed by Delete, Clear and the list's destruction).
// Add/Insert take a std::unique_ptr by reference and move from it only when the child was
// taken; a sorted Add that meets an equal child leaves the object with the caller.
// Extract hands the child back as a unique_ptr. Parent never owns.

#include "Components/EasySystem/Core/Storage/UltraChunkedVector.h"
#include "Components/EasySystem/Core/Storage/UltraStream.h"

#include <QString>
#include <QStringView>
#include <functional>
#include <limits>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Compare's answer for two objects that cannot be ordered.
inline constexpr qint32 MinInt = std::numeric_limits<qint32>::min();

// Declares the persistent class name of a class (used in files and by the registry).
// Put it first in the class body; it leaves the access at public.
#define ULTRA_CLASS(Name)                                                                          \
public:                                                                                            \
  using UltraSelf = Name;                                                                          \
  static QString StaticClassName() {                                                               \
    return QStringLiteral(#Name);                                                                  \
  }                                                                                                \
  QString ClassName() const override {                                                             \
    return StaticClassName();                                                                      \
  }

// Compares texts with the ASCII letters folded (a-z equal A-Z), everything else by code
// unit; -1, 0 or 1. Sort orders that reach files use it, so they never follow the locale.
int UltraCompareTextNoCase(QStringView a, QStringView b);

// A dynamic_cast that answers an object of exactly class T without walking the class tree:
// lists that hold one class cast every child they hand out, which in a loop over a large
// library a full dynamic_cast made a quarter of the work. Other objects take the full cast.
template <class T, class U> T *UltraCast(U *object) {
  if (object == nullptr)
    return nullptr;
  if (typeid(*object) == typeid(T))
    return static_cast<T *>(object);
  return dynamic_cast<T *>(object);
}

class TUltraComponent;
class TUltraLinkObject;
class TUltraLinkTextIndex;

// The saved record (class name and block) of each child of one list, kept between saves by
// the list's owner, so a save of a large list copies the bytes of unchanged children
// instead of making them anew (TUltraLinkObject::SaveToMemoryBlocks). The records lie in
// runs of consecutive children (blocks of about 32 KiB); a run whose children are all
// unchanged and in their old order goes into the next save as it is. A child with many
// children of its own (NestedFrom or more, such as a genre's list of songs) keeps their
// records the same way (Nested), so a change of a few of them writes only those. Only the
// saving thread touches it; the runs are shared with the blocks handed out, and a run is
// changed in place (a later ItemId set) only when nothing else holds it any more.
struct TUltraChildRecords {
  static constexpr quint32 NoRun = 0xFFFFFFFF;
  static constexpr int NestedFrom = 256;
  struct TRecord {
    const TUltraLinkObject *Child = nullptr;
    quint32 Run = NoRun; // NoRun: not kept (a record that outgrew a run)
    quint32 Begin = 0;   // its bytes in the run
    quint32 End = 0;
    // The child's ItemId in those bytes and where it stands from Begin (NoRun: nowhere),
    // so a child whose ItemId grew (a delete before it) takes its record with the new one.
    qint32 Id = 0;
    quint32 IdAt = NoRun;
  };
  std::vector<TRecord> Records; // in the list's order at the last save
  std::vector<QByteArray> Runs; // Records' Run indexes them
  // The records of the children that keep those of their own children.
  std::unordered_map<const TUltraLinkObject *, std::unique_ptr<TUltraChildRecords>> Nested;
  // Unless AllChanged, a child found among the records and not in Changed is taken as
  // unchanged without being looked at (its ItemId is the one thing set anew). A child that
  // leaves the list must be marked too, since a later child may take its address. With
  // AllChanged every child is written anew and its bytes compared with its record.
  bool AllChanged = true;
  std::vector<const TUltraLinkObject *> Changed;
  void MarkAllChanged() {
    AllChanged = true;
    Changed.clear();
    DropWarm();
  }
  // Child's own bytes changed, its children's too.
  void MarkChanged(const TUltraLinkObject *child) {
    MarkOne(child);
    if (const auto nested = Nested.find(child); nested != Nested.end())
      nested->second->MarkAllChanged();
  }
  // Of Child's bytes only those of Grandchild, one of its children, changed (or Grandchild
  // came or is leaving), beside Child's own fields.
  void MarkChanged(const TUltraLinkObject *child, const TUltraLinkObject *grandchild) {
    MarkOne(child);
    if (const auto nested = Nested.find(child); nested != Nested.end())
      nested->second->MarkChanged(grandchild);
  }

  // Records made ahead of a save, a few milliseconds at a time
  // (TUltraLinkObject::WarmChildRecords), of the children the save would write anew: each
  // child's class name and block as the save writes them, in slabs, with its ItemId and
  // where it stands. A mark of the child, or of every child, makes its record stale; the
  // save takes the others with their ItemId set anew (a whole slab as a block of its own)
  // and then lets them all go.
  struct TWarmRecord {
    const TUltraLinkObject *Child = nullptr;
    quint32 Slab = 0, Begin = 0, End = 0;
    qint32 Id = 0;
    quint32 IdAt = NoRun;
  };
  std::vector<TWarmRecord> Warm; // in the list's order when they were made
  std::vector<QByteArray> WarmSlabs;
  std::unordered_set<const TUltraLinkObject *> WarmStale;
  size_t WarmSorted = 0; // Changed's first WarmSorted entries are sorted (and unique)
  int WarmAt = 0;        // where the making goes on, in the records of a child's children
  // Whether the pass takes the bytes of the unmarked children from Records too, and where in
  // Records it looks for the next one (see TUltraLinkObject::WarmChildRecords).
  bool WarmCopies = false;
  size_t WarmRecordAt = 0;
  // A pass begins with sorting the marks made before it (Changed's first WarmSortEnd
  // entries), a run at a time between looks at the clock: runs of WarmSortWidth entries
  // are sorted up to WarmSortAt (a width of 0: the first runs are being sorted).
  bool WarmSortBegun = false, WarmSortDone = false;
  size_t WarmSortEnd = 0, WarmSortWidth = 0, WarmSortAt = 0;
  // Lets the records made ahead go, those of the children's children too.
  void DropWarm() {
    Warm.clear();
    WarmSlabs.clear();
    WarmStale.clear();
    WarmSorted = 0;
    WarmSortBegun = WarmSortDone = false;
    WarmAt = 0;
    WarmCopies = false;
    WarmRecordAt = 0;
    for (auto &[child, nested] : Nested)
      nested->DropWarm();
  }

  void MarkOne(const TUltraLinkObject *child) {
    // A scan marks an album, artist or folder once for each of its songs, one after another:
    // a mark like the last one adds nothing (Changed is sorted and made unique before use).
    if (!AllChanged && (Changed.empty() || Changed.back() != child))
      Changed.push_back(child);
    // Once a pass has begun, a child it may still reach could have its old bytes copied.
    if (!Warm.empty() || WarmSortBegun)
      WarmStale.insert(child);
  }

  // The save's own: the records buffer of the save before, kept for the next one, the
  // list's LastId at the last save and the blocks of the stream its runs took.
  std::vector<TRecord> Spare;
  qint32 LastId = 0;
  size_t FirstBlock = 0, EndBlock = 0;
};

// What a load did with a damaged file, for the user to be told.
struct TUltraSetAside {
  // The name the file was moved to, or, when Held, the one it takes once it can be moved;
  // empty when the file loaded (or was missing).
  QString Name;
  // The file could not be moved (its folder cannot be written): it stays where it was, and
  // no save replaces it until it is moved (UltraMoveDamagedFileAside).
  bool Held = false;
};

// Object.LoadFromFile(FileName), and where a damaged file went.
TUltraSetAside UltraLoadFileOrSetAside(TUltraComponent &object, const QString &fileName);

// Lets an owner store a block of its own inside another object's block.
using TUltraLoadStreamEvent = std::function<void(TUltraComponent *sender, TUltraStream &stream)>;

// Root of the persistent classes: an object that saves itself to a stream and a file.
class TUltraComponent {
public:
  TUltraComponent() = default;
  // Lets the liveness token go, if one was made.
  virtual ~TUltraComponent();
  TUltraComponent(const TUltraComponent &) = delete;
  TUltraComponent &operator=(const TUltraComponent &) = delete;

  static QString StaticClassName() { return QStringLiteral("TUltraComponent"); }
  virtual QString ClassName() const { return StaticClassName(); }

  virtual void LoadFromStream(TUltraStream &stream);
  virtual void SaveToStream(TUltraStream &stream);
  // Loads the file when it exists (a missing file loads nothing and is no error; an empty
  // one loads as an empty block). When the data turns out damaged (the stream's damage,
  // a read past the end of the file, bytes after the block, nesting deeper than 256
  // levels) the load stops, LoadDamaged() becomes true, the file is moved aside
  // (UltraMoveDamagedFileAside) and the answer is false. Throws EUltraException when an
  // existing file cannot be opened.
  virtual bool LoadFromFile(const QString &fileName);
  // Writes the whole object to a temporary file beside FileName and renames it over the
  // old file. False, with the old file untouched, when the name has no base name (".dat")
  // or anything fails on the way.
  virtual bool SaveToFile(const QString &fileName);
  // The bytes SaveToFile would write, made in memory.
  QByteArray SaveToMemory();
  TUltraMemoryBlocks SaveToMemoryBlocks();
  // True when the last LoadFromFile met damaged data.
  bool LoadDamaged() const { return FLoadDamaged; }

  // Copies this object's contents into Dest; an unrelated Dest is left as it is.
  virtual void AssignTo(TUltraComponent &dest) const;
  void Assign(const TUltraComponent &source) { source.AssignTo(*this); }

  // Shared with the pointers bound to this object (TUltraBoundPtr, UltraBoundPtr.h): made
  // on first use, on the object's thread, and let go when the object is destroyed.
  std::weak_ptr<const void> Liveness() const;

private:
  // Few objects are ever bound: their tokens stand in one table beside the objects, and an
  // object carries only the bit that says it has one.
  bool FLoadDamaged : 1 = false;
  mutable bool FHasLiveness : 1 = false;
};

// A block of rarely used state an object makes on first use (TUltraChildList keeps it).
struct TUltraRareBlock {
  virtual ~TUltraRareBlock() = default;
};

// The owned children of a list: one pointer while there are none (most stored objects,
// a song or a reference, never hold any), a block with the sequence once the first comes
// (a vector while it is short; a long sorted list takes a child in its middle at the cost
// of a short one, see UltraChunkedVector.h).
// The same block holds the object's rarely used state (Rare), that of a derived class
// (Extension) and the owner's LastId and Tag, so an object carries one pointer for all of
// them, and a list with one of them pays one allocation.
class TUltraChildList {
public:
  using TItem = std::unique_ptr<TUltraLinkObject>;
  using TVector = TUltraChunkedVector<TItem>;

  size_t size() const { return block_ ? block_->Items.size() : 0; }
  size_t capacity() const { return block_ ? block_->Items.capacity() : 0; }
  bool empty() const { return !block_ || block_->Items.empty(); }
  TItem &operator[](size_t index) { return block_->Items[index]; }
  const TItem &operator[](size_t index) const { return block_->Items[index]; }
  // Reading never makes the vector.
  TVector::const_iterator begin() const { return Or().begin(); }
  TVector::const_iterator end() const { return Or().end(); }
  void push_back(TItem item) { Made().Items.push_back(std::move(item)); }
  void insert(size_t index, TItem item) { Made().Items.insert(index, std::move(item)); }
  void erase(size_t index) { block_->Items.erase(index); }
  void pop_back() { block_->Items.pop_back(); }
  void reserve(size_t count) { Made().Items.reserve(count); }
  void shrink_to_fit() {
    if (block_)
      block_->Items.shrink_to_fit();
  }
  // Frees the children and their vector; while they go, the list reads as empty.
  void clear() {
    if (block_) {
      TVector gone;
      gone.swap(block_->Items);
    }
  }

  // The owner's LastId and Tag: 0 until set, and setting 0 makes no block.
  qint32 LastId() const { return block_ ? block_->LastId : 0; }
  void SetLastId(qint32 value) {
    if (value != 0 || block_)
      Made().LastId = value;
  }
  qint32 Tag() const { return block_ ? block_->Tag : 0; }
  void SetTag(qint32 value) {
    if (value != 0 || block_)
      Made().Tag = value;
  }

  TUltraRareBlock *Rare() const { return block_ ? block_->Rare.get() : nullptr; }
  void SetRare(std::unique_ptr<TUltraRareBlock> rare) {
    if (rare || block_)
      Made().Rare = std::move(rare);
  }
  TUltraRareBlock *Extension() const { return block_ ? block_->Extension.get() : nullptr; }
  void SetExtension(std::unique_ptr<TUltraRareBlock> extension) {
    if (extension || block_)
      Made().Extension = std::move(extension);
  }

private:
  struct TBlock {
    TVector Items;
    std::unique_ptr<TUltraRareBlock> Rare;
    std::unique_ptr<TUltraRareBlock> Extension;
    qint32 LastId = 0;
    qint32 Tag = 0;
  };
  TBlock &Made() {
    if (!block_)
      block_ = std::make_unique<TBlock>();
    return *block_;
  }
  const TVector &Or() const {
    static const TVector none;
    return block_ ? block_->Items : none;
  }
  std::unique_ptr<TBlock> block_;
};

// A persistent node that is an ordered, owning list of child nodes.
class TUltraLinkObject : public TUltraComponent {
  ULTRA_CLASS(TUltraLinkObject)
  using TItemEvent = std::function<void(TUltraLinkObject *sender, TUltraLinkObject *item)>;
  using TIndexEvent = std::function<void(TUltraLinkObject *sender, int index)>;
  using TChangedEvent =
      std::function<void(TUltraLinkObject *sender, int index, const TUltraComponent *data)>;
  using TNotifyEvent = std::function<void(TUltraLinkObject *sender)>;

  // Owner: the list the object is made for (it becomes Parent); it takes ownership only
  // when the object is added to it.
  explicit TUltraLinkObject(TUltraLinkObject *owner = nullptr);
  ~TUltraLinkObject() override;

  // The fields stand in an order that leaves no padding (the flags and ItemId fill the
  // base's last word): every stored object carries them.
  bool InheritEvents : 1 = true; // added and loaded children get copies of the four events

private:
  bool FSorted : 1 = true;
  bool FLazyItemIds : 1 = false;
  // TUltraLinkModule's: set by most library lists, so it stands here rather than in the
  // rarely used block, which it would make for each of them.
  bool FIndexDisabled : 1 = true;
  friend class TUltraLinkModule;

public:
  // Identifiers count on as unsigned 32-bit numbers do: after 2147483647 comes
  // -2147483648 (stored as 0x80000000), after -1 comes 0.
  qint32 ItemId = 0; // given by the parent when the object is added
  // The last ItemId this object gave to a child, and a number free for the user. Both live
  // beside the children (0 until set), since most stored objects never hold a child.
  qint32 LastId() const { return FItems.LastId(); }
  void SetLastId(qint32 value) { FItems.SetLastId(value); }
  qint32 Tag() const { return FItems.Tag(); }
  void SetTag(qint32 value) { FItems.SetTag(value); }
  // The list that holds this object (set by Add, Insert and loading; cleared by
  // Extract); before that, the owner given at creation. Never owns.
  TUltraLinkObject *Parent = nullptr;

  // The four events. They live in one block made when the first is set, so the many
  // objects that never get one stay small; an unset event reads as an empty handler.
  const TItemEvent &OnAdding() const { return Events().OnAdding; } // before an Add
  // Before a child leaves (Delete, Extract, Clear).
  const TIndexEvent &OnDeleting() const { return Events().OnDeleting; }
  const TChangedEvent &OnChanged() const { return Events().OnChanged; }
  const TNotifyEvent &OnClear() const { return Events().OnClear; }
  void SetOnAdding(TItemEvent handler) { MutableEvents().OnAdding = std::move(handler); }
  void SetOnDeleting(TIndexEvent handler) { MutableEvents().OnDeleting = std::move(handler); }
  void SetOnChanged(TChangedEvent handler) { MutableEvents().OnChanged = std::move(handler); }
  void SetOnClear(TNotifyEvent handler) { MutableEvents().OnClear = std::move(handler); }

  bool Sorted() const { return FSorted; }
  // Stores the flag only; the children are not re-sorted.
  void SetSorted(bool value) { FSorted = value; }

  int Count() const { return int(FItems.size()); }
  // Children the list holds room for; ReserveChildren makes room for Count at once (one
  // move of the child pointers, which a list growing by one at a time does when full).
  qsizetype ChildCapacity() const { return qsizetype(FItems.capacity()); }
  void ReserveChildren(qsizetype count) { FItems.reserve(size_t(count)); }
  // The child at Index, nullptr when out of range.
  TUltraLinkObject *Items(int index) const;
  // Index of that very object, -1 when absent.
  int IndexOf(const TUltraLinkObject *item) const;
  // Sorted: FindSorted; otherwise the first child that Item's Compare answers 0 for.
  // MinInt when there is none.
  int Find(const TUltraLinkObject *item) const;

  // Adds a child (sorted lists place it by Compare) and answers its index. When a sorted
  // list already holds an equal child, Item is not taken (it stays non-null in the
  // caller's hands) and the answer is that child's index. A sorted list takes its
  // children to be in order: an item that Compare puts after the last child is appended
  // without asking the others, so adding in ascending order stays linear.
  template <class T> int Add(std::unique_ptr<T> &item) {
    std::unique_ptr<TUltraLinkObject> base(item.release());
    int index = AddItem(base);
    item.reset(static_cast<T *>(base.release()));
    return index;
  }
  // Inserts at Index in an unsorted list (no OnAdding); in a sorted list it is Add and
  // Index is ignored.
  template <class T> void Insert(int index, std::unique_ptr<T> &item) {
    std::unique_ptr<TUltraLinkObject> base(item.release());
    InsertItem(index, base);
    item.reset(static_cast<T *>(base.release()));
  }

  virtual int FindSorted(const TUltraLinkObject *item) const;
  virtual int AddItem(std::unique_ptr<TUltraLinkObject> &item);
  virtual void InsertItem(int index, std::unique_ptr<TUltraLinkObject> &item);
  // Frees the child at Index (nothing out of range). Every later child's ItemId grows by 1
  // (with LazyItemIds, when the list settles).
  virtual void Delete(int index);
  // Removes the child at Index without freeing it; nullptr out of range.
  virtual std::unique_ptr<TUltraLinkObject> Extract(int index);
  // Fires OnChanged; the child at Index takes Data's contents; a sorted list re-sorts.
  virtual void Changed(int index, const TUltraComponent *data);
  virtual void Clear();
  // A new object of a registered class with this list as owner; nullptr for unknown names.
  virtual std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className);
  // Below 0, 0, above 0 for before, equal, after Other; MinInt when they cannot be
  // ordered. Searches ask the object placed or sought, with the child as argument.
  virtual qint32 Compare(const TUltraLinkObject *other) const;

  // Sorts the children by Compare (a quicksort; equal children in no particular order).
  void Sort();
  // Places a child of this list at Index by swapping it with the child there (nothing is
  // freed, no event fires); writing every child at its new index in turn rearranges the
  // list. False when Item is not a child or Index is out of range.
  bool PutItem(int index, TUltraLinkObject *item);
  // The parent's Delete of this object, which frees it: do not touch the object after.
  void RemoveFromParent();

  // For a large list whose children's ItemId nobody reads but its own save: a Delete then
  // counts the later children's growth beside them instead of writing each child, so it
  // costs no visit of every later child. The list settles (gives each child its ItemId)
  // before it saves, sorts, rearranges or clears; a child leaving by Delete or Extract gets
  // its own first. Saved bytes are the same as without.
  bool LazyItemIds() const { return FLazyItemIds; }
  void SetLazyItemIds(bool value);
  void SettleItemIds();

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
  // The bytes of SaveToMemoryBlocks, with each child in a block of its own, taken from
  // Records when the child did not change; Records is brought up to date.
  using TUltraComponent::SaveToMemoryBlocks;
  TUltraMemoryBlocks SaveToMemoryBlocks(TUltraChildRecords &records);
  // Makes ahead the records SaveToMemoryBlocks(Records) would make of children it writes
  // anew (every child while Records holds all changed or a quarter of the children are
  // marked, else the children marked changed before this pass began), from the child at
  // From on, until the core's clock reaches UntilTick; answers the index to go on from,
  // Count() once through. A child that keeps the records of its own children (Nested) gets
  // those made ahead instead; its own fields are left to the save. The save takes a slab
  // of records whose children still follow each other, none marked since, without copying
  // it.
  int WarmChildRecords(TUltraChildRecords &records, int from, qint64 untilTick);
  // The inherited load under the load lock (UltraClassRegistry.h).
  bool LoadFromFile(const QString &fileName) override;

protected:
  virtual void DoInserted(int index, TUltraLinkObject *item);
  virtual void DoAdded(TUltraLinkObject *item);
  virtual void DoRemoving(TUltraLinkObject *item);
  virtual void DoClear();
  virtual void DoDeleting(int index);

  // Frees every child, last first, without any event (destruction).
  void FreeChildrenSilently();
  // Writes each child's record: its class name and its block.
  void SaveChildren(TUltraStream &stream);
  void SaveChildrenReusing(TUltraStream &stream, TUltraChildRecords &records);
  // Appends a child as loading does: no numbering, no sorting, no OnAdding or DoAdded;
  // it becomes the child's Parent and hands on the events.
  void AppendAsLoaded(std::unique_ptr<TUltraLinkObject> item);

  // What few objects use, made on first use, so the many stored objects that use none of
  // it (a song, a file, a reference) carry one pointer for all of it: the event handlers;
  // with LazyItemIds the growth each child's ItemId still awaits (wrapping as unsigned;
  // empty when none awaits); and the state of TUltraLinkModule and TUltraItemObject.
  struct TRare : TUltraRareBlock {
    TItemEvent OnAdding;
    TIndexEvent OnDeleting;
    TChangedEvent OnChanged;
    TNotifyEvent OnClear;
    std::vector<quint32> IdGrowth;
    // TUltraLinkModule's.
    bool Clearing = false; // Clear empties the index once, after the children
    quint32 Version = 0;
    QString Flag;
    QString Description;
    std::unique_ptr<TUltraLinkTextIndex> TextIndex; // made on first use
    // TUltraItemObject's.
    std::unique_ptr<TUltraComponent> ExtraObject;

    bool HasHandlers() const { return OnAdding || OnDeleting || OnChanged || OnClear; }
  };
  TRare *RareOrNull() const { return static_cast<TRare *>(FItems.Rare()); }
  TRare &Rare() const;
  // Lets the block go (a module's destruction, before its children).
  void FreeRare() { FItems.SetRare(nullptr); }
  // A derived class's own block of rarely used state, kept beside the children; nullptr
  // until one is set.
  TUltraRareBlock *RareExtension() const { return FItems.Extension(); }
  void SetRareExtension(std::unique_ptr<TUltraRareBlock> block) {
    FItems.SetExtension(std::move(block));
  }

private:
  using TEvents = TRare;
  const TEvents &Events() const;
  TEvents &MutableEvents();
  void CopyEventsTo(TUltraLinkObject *item) const;
  // Where Item goes in a sorted list; Equal is set when an equal child stands there.
  int FindInsertPos(const TUltraLinkObject *item, bool &equal) const;
  void Place(int index, std::unique_ptr<TUltraLinkObject> &item);
  void QuickSort(int low, int high);
  void SettleItemId(int index);
  bool HasIdGrowth() const { return RareOrNull() && !RareOrNull()->IdGrowth.empty(); }

  // The children, and the blocks of rarely used state (none until something in one is set).
  TUltraChildList FItems;
};

// Base of the index lists.
class TUltraLinkIndexObject : public TUltraLinkObject {
  ULTRA_CLASS(TUltraLinkIndexObject)
  using TUltraLinkObject::TUltraLinkObject;
  qint32 Compare(const TUltraLinkObject *other) const override;
};

// One entry of a text index.
class TUltraLinkTextIndexItem : public TUltraLinkObject {
  ULTRA_CLASS(TUltraLinkTextIndexItem)
  using TUltraLinkObject::TUltraLinkObject;
  QString Text;
  quint32 Id = 0;
  // By Text, ASCII letters folded.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// A sorted text-to-id index. A text that is present already is not added again.
class TUltraLinkTextIndex : public TUltraLinkIndexObject {
  ULTRA_CLASS(TUltraLinkTextIndex)
  explicit TUltraLinkTextIndex(TUltraLinkObject *owner = nullptr);
  QString Marker = QStringLiteral("UltraLinkTextIndex");
  void AddKey(quint32 id, const QString &text);
  struct TKey {
    quint32 Id;
    QString Text;
  };
  // AddKey for each key in turn, with the same entries, order and numbers, in n log n
  // steps instead of a search and a shift per key (a module's index rebuilt on loading).
  void AddKeys(std::vector<TKey> keys);
  void InsertKey(int index, quint32 id, const QString &text);
  // As FindSorted: the index of the entry, a negative insertion hint or MinInt.
  int IndexOfText(const QString &text) const;
  TUltraLinkTextIndexItem *GetItem(int index) const;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// A list with an optional text index over its children (kept while IndexDisabled is
// false; rebuilt on loading, never stored; made when first enabled or used). Derived
// classes set themselves up in their own constructors.
class TUltraLinkModule : public TUltraLinkObject {
  ULTRA_CLASS(TUltraLinkModule)
  explicit TUltraLinkModule(TUltraLinkObject *owner = nullptr);
  ~TUltraLinkModule() override;

  // Never stored and set by no code of the program: they live in the module's block of
  // rarely used state (made when one is set) and read as 0 and empty texts until then.
  quint32 Version() const { return RareOrNull() ? RareOrNull()->Version : 0; }
  void SetVersion(quint32 value) { Rare().Version = value; }
  const QString &Flag() const;
  void SetFlag(const QString &text) { Rare().Flag = text; }
  const QString &Description() const;
  void SetDescription(const QString &text) { Rare().Description = text; }

  bool IndexDisabled() const { return FIndexDisabled; }
  // Setting it true also clears the index; setting it false does not rebuild it (nor make
  // it: the index is made when its first key comes or it is asked for).
  void SetIndexDisabled(bool value);
  // The index, made when its first key comes or it is asked for.
  TUltraLinkTextIndex *TextIndex() const { return &Index(); }
  // The Id stored for Text, -1 when the index is disabled or lacks the text.
  qint64 FindIdByText(const QString &text) const;

  void Clear() override;
  qint32 Compare(const TUltraLinkObject *other) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  // The key of a child in the index; the base answers Id 0 and "UltraLinkModuleTextIndex",
  // so a module that does not override it indexes only its first child.
  virtual void GetIndexKey(const TUltraLinkObject *item, quint32 &id, QString &text) const;
  void DoAdded(TUltraLinkObject *item) override;
  void DoInserted(int index, TUltraLinkObject *item) override;
  void DoRemoving(TUltraLinkObject *item) override;

private:
  TUltraLinkTextIndex &Index() const;
};

// The usual base of the data records: a module that is unsorted at creation and owns one
// extra object.
class TUltraItemObject : public TUltraLinkModule {
  ULTRA_CLASS(TUltraItemObject)
  explicit TUltraItemObject(TUltraLinkObject *owner = nullptr);
  int GetCount() const { return Count(); }
  // The one extra object the record owns; nullptr until one is set.
  TUltraComponent *ExtraObject() const {
    return RareOrNull() ? RareOrNull()->ExtraObject.get() : nullptr;
  }
  void SetExtraObject(std::unique_ptr<TUltraComponent> object) {
    Rare().ExtraObject = std::move(object);
  }
  qint32 Compare(const TUltraLinkObject *other) const override;
};
