#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>
#include <unordered_map>

namespace {

// Deeper nesting in a file is damage: our own trees nest a handful of levels, and each
// level of a load is a few stack frames.
constexpr int kMaxLoadDepth = 256;

// When one child of a list in ManyMadeAhead is due, every child's record is made ahead of a
// save (TUltraLinkObject::WarmChildRecords), and the save takes them slab by slab.
constexpr size_t ManyMadeAhead = 4;

// The next identifier after Id, wrapping as an unsigned 32-bit count does (the stored
// bytes are those of the unsigned value).
qint32 NextId(qint32 id) {
  return qint32(quint32(id) + 1u);
}

} // namespace

int UltraCompareTextNoCase(QStringView a, QStringView b) {
  const qsizetype n = qMin(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'a' && x <= u'z')
      x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z')
      y = char16_t(y - 32);
    if (x != y)
      return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool UltraWholeFileDamaged(const TUltraStream &stream) {
  return stream.Damaged() ||
         (stream.ReadSize() > 0 && (stream.ReadPastEnd() || stream.BytesLeft() > 0));
}

// ---- TUltraComponent ----

void TUltraComponent::LoadFromStream(TUltraStream &) {}
void TUltraComponent::SaveToStream(TUltraStream &) {}
void TUltraComponent::AssignTo(TUltraComponent &) const {}

namespace {

// The liveness tokens of the objects that were ever bound, by address. Never freed: an
// object may be destroyed after static destruction has begun.
std::mutex livenessMutex;
std::unordered_map<const TUltraComponent *, std::shared_ptr<const void>> &LivenessTokens() {
  static auto *tokens =
      new std::unordered_map<const TUltraComponent *, std::shared_ptr<const void>>;
  return *tokens;
}

} // namespace

TUltraComponent::~TUltraComponent() {
  if (!FHasLiveness)
    return;
  std::shared_ptr<const void> token; // let go outside the lock
  const std::lock_guard<std::mutex> lock(livenessMutex);
  const auto it = LivenessTokens().find(this);
  if (it != LivenessTokens().end()) {
    token = std::move(it->second);
    LivenessTokens().erase(it);
  }
}

std::weak_ptr<const void> TUltraComponent::Liveness() const {
  const std::lock_guard<std::mutex> lock(livenessMutex);
  std::shared_ptr<const void> &token = LivenessTokens()[this];
  if (!token)
    token = std::make_shared<char>('\0');
  FHasLiveness = true;
  return token;
}

bool TUltraComponent::LoadFromFile(const QString &fileName) {
  FLoadDamaged = false;
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
    return true;
  bool damaged = false;
  {
    TUltraStream stream;
    stream.OpenForRead(fileName, false);
    LoadFromStream(stream);
    // A file holds exactly one block: a read past its end or bytes after it are damage
    // too. An empty file is a first start.
    damaged = UltraWholeFileDamaged(stream);
  }
  if (!damaged)
    return true;
  // Keep the only copy of the user's data out of reach of the next save.
  FLoadDamaged = true;
  UltraMoveDamagedFileAside(fileName);
  return false;
}

TUltraSetAside UltraLoadFileOrSetAside(TUltraComponent &object, const QString &fileName) {
  const QString aside = UltraDamagedFileAsideName(fileName);
  if (object.LoadFromFile(fileName) || !object.LoadDamaged())
    return {};
  if (QFileInfo::exists(aside))
    return {aside, false};
  if (UltraDamagedFileHeld(fileName))
    return {UltraDamagedFileAsideName(fileName), true};
  return {};
}

bool TUltraComponent::SaveToFile(const QString &fileName) {
  QString name = QFileInfo(fileName).fileName();
  qsizetype dot = name.lastIndexOf(u'.');
  if (fileName.isEmpty() || (dot >= 0 ? name.left(dot) : name).isEmpty())
    return false;
  TUltraStream stream;
  if (!stream.OpenForWrite(fileName))
    return false;
  SaveToStream(stream); // an exception here drops the temporary file
  return stream.Commit();
}

QByteArray TUltraComponent::SaveToMemory() {
  return SaveToMemoryBlocks().Joined();
}

TUltraMemoryBlocks TUltraComponent::SaveToMemoryBlocks() {
  TUltraStream stream;
  stream.OpenForMemory();
  SaveToStream(stream);
  return stream.TakeMemoryBlocks();
}

// ---- TUltraLinkObject ----

TUltraLinkObject::TUltraLinkObject(TUltraLinkObject *owner) : Parent(owner) {}

TUltraLinkObject::~TUltraLinkObject() {
  FreeChildrenSilently();
}

void TUltraLinkObject::FreeChildrenSilently() {
  if (TRare *rare = RareOrNull())
    rare->IdGrowth.clear();
  while (!FItems.empty())
    FItems.pop_back();
}

TUltraLinkObject *TUltraLinkObject::Items(int index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

int TUltraLinkObject::IndexOf(const TUltraLinkObject *item) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[size_t(i)].get() == item)
      return i;
  return -1;
}

int TUltraLinkObject::Find(const TUltraLinkObject *item) const {
  if (FSorted)
    return FindSorted(item);
  for (int i = 0; i < Count(); ++i)
    if (item->Compare(FItems[size_t(i)].get()) == 0)
      return i;
  return MinInt;
}

int TUltraLinkObject::FindSorted(const TUltraLinkObject *item) const {
  const int count = Count();
  if (count == 0)
    return MinInt;
  if (count == 1)
    return item->Compare(FItems[0].get()) == 0 ? 0 : MinInt;
  int lo = 0, hi = count;
  for (;;) {
    int mid = (lo + hi) / 2;
    if (mid >= count)
      return MinInt;
    qint32 c = item->Compare(FItems[size_t(mid)].get());
    if (c == MinInt)
      return MinInt;
    if (c == 0)
      return mid;
    if (c > 0) {
      lo = mid;
      if (hi - mid == 1)
        lo = hi;
    } else {
      hi = mid;
    }
    if (lo == hi && hi == mid)
      return mid == 0 ? MinInt : -mid;
  }
}

int TUltraLinkObject::FindInsertPos(const TUltraLinkObject *item, bool &equal) const {
  equal = false;
  const int count = Count();
  // The children stand in order, so an item after the last one goes to the end at the cost
  // of one compare: keys added in ascending order (every index rebuilt from saved data, a
  // scan's songs and files in the order of its walk) stay linear, and no search of the
  // whole list runs for them.
  if (count > 0 && item->Compare(FItems[size_t(count - 1)].get()) > 0)
    return count;
  int r = FindSorted(item);
  if (r >= 0) {
    equal = true;
    return r;
  }
  if (r == MinInt) {
    for (int i = 0; i < count; ++i) {
      qint32 c = item->Compare(FItems[size_t(i)].get());
      if (c == 0) {
        equal = true;
        return i;
      }
      if (c < 0) // MinInt included
        return i;
    }
    return count;
  }
  const int k = -r;
  qint32 c = item->Compare(FItems[size_t(k)].get());
  if (c == MinInt)
    return k;
  if (c > 0) {
    int j = k;
    while (j < count && item->Compare(FItems[size_t(j)].get()) > 0)
      ++j;
    return j;
  }
  int j = k - 1;
  while (j >= 0 && item->Compare(FItems[size_t(j)].get()) <= 0)
    --j;
  return j + 1;
}

void TUltraLinkObject::Place(int index, std::unique_ptr<TUltraLinkObject> &item) {
  SetLastId(NextId(LastId()));
  item->ItemId = LastId();
  item->Parent = this;
  TUltraLinkObject *raw = item.get();
  if (index >= Count()) {
    FItems.push_back(std::move(item));
    if (HasIdGrowth())
      RareOrNull()->IdGrowth.push_back(0);
    DoAdded(raw);
  } else {
    FItems.insert(size_t(index), std::move(item));
    if (HasIdGrowth())
      RareOrNull()->IdGrowth.insert(RareOrNull()->IdGrowth.begin() + index, 0);
    DoInserted(index, raw);
  }
}

int TUltraLinkObject::AddItem(std::unique_ptr<TUltraLinkObject> &item) {
  if (!item)
    return -1;
  TUltraLinkObject *raw = item.get();
  if (const TItemEvent &adding = OnAdding())
    adding(this, raw);
  bool equal = false;
  int index = FSorted ? FindInsertPos(raw, equal) : Count();
  if (!equal)
    Place(index, item); // otherwise the caller keeps Item
  if (InheritEvents)
    CopyEventsTo(raw);
  return index;
}

void TUltraLinkObject::InsertItem(int index, std::unique_ptr<TUltraLinkObject> &item) {
  if (!item)
    return;
  if (FSorted) {
    AddItem(item);
    return;
  }
  index = qBound(0, index, Count());
  SetLastId(NextId(LastId()));
  item->ItemId = LastId();
  item->Parent = this;
  TUltraLinkObject *raw = item.get();
  FItems.insert(size_t(index), std::move(item));
  if (HasIdGrowth())
    RareOrNull()->IdGrowth.insert(RareOrNull()->IdGrowth.begin() + index, 0);
  DoInserted(index, raw);
  if (InheritEvents)
    CopyEventsTo(raw);
}

void TUltraLinkObject::Delete(int index) {
  if (index < 0 || index >= Count())
    return;
  if (FLazyItemIds) {
    // The later children's growth is counted beside them, in one contiguous pass, and
    // reaches them when the list settles.
    if (!HasIdGrowth())
      MutableEvents().IdGrowth.assign(FItems.size(), 0);
    SettleItemId(index);
    DoDeleting(index);
    std::vector<quint32> &growth = MutableEvents().IdGrowth;
    for (size_t i = size_t(index) + 1; i < growth.size(); ++i)
      ++growth[i];
    growth.erase(growth.begin() + index);
  } else {
    DoDeleting(index);
    for (int i = index + 1; i < Count(); ++i)
      FItems[size_t(i)]->ItemId = NextId(FItems[size_t(i)]->ItemId);
  }
  DoRemoving(FItems[size_t(index)].get());
  std::unique_ptr<TUltraLinkObject> child = std::move(FItems[size_t(index)]);
  FItems.erase(size_t(index));
  child.reset();
}

void TUltraLinkObject::SetLazyItemIds(bool value) {
  if (!value)
    SettleItemIds();
  FLazyItemIds = value;
}

void TUltraLinkObject::SettleItemId(int index) {
  quint32 &growth = RareOrNull()->IdGrowth[size_t(index)];
  TUltraLinkObject &child = *FItems[size_t(index)];
  child.ItemId = qint32(quint32(child.ItemId) + growth);
  growth = 0;
}

void TUltraLinkObject::SettleItemIds() {
  if (!HasIdGrowth())
    return;
  // The children to set are asked for a few steps ahead, so their memory comes in parallel.
  constexpr size_t Ahead = 16;
  const std::vector<quint32> &growth = RareOrNull()->IdGrowth;
  for (size_t i = 0; i < growth.size(); ++i) {
    if (i + Ahead < growth.size() && growth[i + Ahead] != 0)
      __builtin_prefetch(&FItems[i + Ahead]->ItemId, 1);
    if (growth[i] != 0)
      SettleItemId(int(i));
  }
  RareOrNull()->IdGrowth.clear();
}

std::unique_ptr<TUltraLinkObject> TUltraLinkObject::Extract(int index) {
  if (index < 0 || index >= Count())
    return nullptr;
  if (HasIdGrowth()) {
    SettleItemId(index);
    RareOrNull()->IdGrowth.erase(RareOrNull()->IdGrowth.begin() + index);
  }
  DoDeleting(index);
  DoRemoving(FItems[size_t(index)].get());
  std::unique_ptr<TUltraLinkObject> child = std::move(FItems[size_t(index)]);
  FItems.erase(size_t(index));
  child->Parent = nullptr;
  return child;
}

void TUltraLinkObject::Changed(int index, const TUltraComponent *data) {
  if (const TChangedEvent &changed = OnChanged())
    changed(this, index, data);
  if (TUltraLinkObject *child = Items(index); child && data)
    child->Assign(*data);
  if (FSorted)
    Sort();
}

void TUltraLinkObject::Clear() {
  SettleItemIds();
  if (OnClear()) {
    DoClear();
  } else if (OnDeleting()) {
    for (int i = Count() - 1; i >= 0; --i)
      DoDeleting(i);
  }
  for (int i = Count() - 1; i >= 0; --i) {
    DoRemoving(FItems[size_t(i)].get());
    FItems[size_t(i)].reset();
  }
  FItems.clear();
  SetLastId(0);
}

std::unique_ptr<TUltraLinkObject>
TUltraLinkObject::CreateItemByClassName(const QString &className) {
  return CreateUltraObject(className, this);
}

qint32 TUltraLinkObject::Compare(const TUltraLinkObject *) const {
  return 0;
}

void TUltraLinkObject::DoInserted(int, TUltraLinkObject *) {}
void TUltraLinkObject::DoAdded(TUltraLinkObject *) {}
void TUltraLinkObject::DoRemoving(TUltraLinkObject *) {}

void TUltraLinkObject::DoClear() {
  if (const TNotifyEvent &clear = OnClear())
    clear(this);
}

void TUltraLinkObject::DoDeleting(int index) {
  if (const TIndexEvent &deleting = OnDeleting())
    deleting(this, index);
}

TUltraLinkObject::TRare &TUltraLinkObject::Rare() const {
  if (!RareOrNull())
    const_cast<TUltraChildList &>(FItems).SetRare(std::make_unique<TRare>());
  return *RareOrNull();
}

const TUltraLinkObject::TEvents &TUltraLinkObject::Events() const {
  static const TEvents none;
  return RareOrNull() ? *RareOrNull() : none;
}

TUltraLinkObject::TEvents &TUltraLinkObject::MutableEvents() {
  return Rare();
}

void TUltraLinkObject::CopyEventsTo(TUltraLinkObject *item) const {
  // Neither has a handler: nothing to hand on, and no block is made for the item (a list's
  // index or ItemId growth are its own).
  if (!(RareOrNull() && RareOrNull()->HasHandlers()) &&
      !(item->RareOrNull() && item->RareOrNull()->HasHandlers()))
    return;
  // The handlers only: the growth the item's own children await stays the item's.
  const TEvents &from = Events();
  TEvents &to = item->MutableEvents();
  to.OnAdding = from.OnAdding;
  to.OnDeleting = from.OnDeleting;
  to.OnChanged = from.OnChanged;
  to.OnClear = from.OnClear;
}

void TUltraLinkObject::Sort() {
  SettleItemIds();
  if (Count() > 1)
    QuickSort(0, Count() - 1);
}

void TUltraLinkObject::QuickSort(int low, int high) {
  int i;
  do {
    i = low;
    int j = high;
    int p = (low + high) / 2;
    do {
      for (;;) {
        if (i == p)
          break;
        qint32 c = FItems[size_t(i)]->Compare(FItems[size_t(p)].get());
        if (!(c < 0))
          break;
        ++i;
      }
      for (;;) {
        if (j == p)
          break;
        qint32 c = FItems[size_t(j)]->Compare(FItems[size_t(p)].get());
        if (!(c > 0 || c == MinInt))
          break;
        --j;
      }
      if (i <= j) {
        if (i != j)
          std::swap(FItems[size_t(i)], FItems[size_t(j)]);
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (low < j)
      QuickSort(low, j);
    low = i;
  } while (i < high);
}

bool TUltraLinkObject::PutItem(int index, TUltraLinkObject *item) {
  int from = IndexOf(item);
  if (from < 0 || index < 0 || index >= Count())
    return false;
  SettleItemIds();
  std::swap(FItems[size_t(from)], FItems[size_t(index)]);
  return true;
}

void TUltraLinkObject::RemoveFromParent() {
  if (Parent == nullptr)
    return;
  int index = Parent->IndexOf(this);
  if (index >= 0)
    Parent->Delete(index);
}

void TUltraLinkObject::AssignTo(TUltraComponent &dest) const {
  auto *to = dynamic_cast<TUltraLinkObject *>(&dest);
  if (to == nullptr)
    return;
  to->ItemId = ItemId;
  to->SetLastId(LastId());
  to->SetTag(Tag());
  to->SetSorted(FSorted);
  to->InheritEvents = InheritEvents;
}

void TUltraLinkObject::SaveToStream(TUltraStream &stream) {
  SettleItemIds();
  stream.WriteInteger(1);
  if (stream.IdOwner == this)
    stream.IdAt = stream.PendingMemory().size();
  stream.WriteInteger(ItemId);
  stream.WriteInteger(LastId());
  stream.WriteInteger(Count());
  if (stream.RecordsOwner == this && stream.ChildRecords)
    SaveChildrenReusing(stream, *stream.ChildRecords);
  else
    SaveChildren(stream);
}

void TUltraLinkObject::SaveChildren(TUltraStream &stream) {
  for (const auto &child : FItems) {
    stream.WriteString(child->ClassName());
    child->SaveToStream(stream);
  }
}

void TUltraLinkObject::SaveChildrenReusing(TUltraStream &stream, TUltraChildRecords &records) {
  using TRecord = TUltraChildRecords::TRecord;
  constexpr quint32 NoRun = TUltraChildRecords::NoRun;
  constexpr qsizetype RunBytes = 32 * 1024; // half the stream's buffer: a record never splits
  constexpr size_t NotFound = size_t(-1);
  // Only this list's own children use the records; the caller learns that they were used.
  stream.RecordsOwner = nullptr;
  stream.ChildRecords = nullptr;
  std::vector<TRecord> old = std::move(records.Records);
  std::vector<QByteArray> oldRuns = std::move(records.Runs);
  auto oldNested = std::move(records.Nested);
  records.Nested.clear();
  // The new records go into the buffer the save before left.
  std::vector<TRecord> &kept = records.Records;
  kept = std::move(records.Spare);
  kept.clear();
  kept.reserve(FItems.size());
  // The marks a pass of WarmChildRecords sorted are sorted still: only those made since are
  // sorted here, and merged with them.
  const auto sortedEnd =
      records.Changed.begin() + qsizetype(std::min(records.WarmSorted, records.Changed.size()));
  std::sort(sortedEnd, records.Changed.end());
  std::inplace_merge(records.Changed.begin(), sortedEnd, records.Changed.end());
  const bool allChanged = records.AllChanged;
  auto changed = [&](const TUltraLinkObject *child) {
    return allChanged || std::binary_search(records.Changed.begin(), records.Changed.end(), child);
  };
  auto bytesOf = [&](const TRecord &record) {
    return QByteArrayView(oldRuns[record.Run].constData() + record.Begin,
                          record.End - record.Begin);
  };
  auto lastOfRun = [&](size_t at) {
    return at + 1 >= old.size() || old[at + 1].Run != old[at].Run;
  };
  // Each child's record: at the place after the previous child's, else (children were
  // added, removed or moved) through a table made on first need. A child marked changed
  // is written anew whatever its record says, so it is not looked for further; any other
  // child that is not in its place was passed by children removed since (a deleted
  // album's songs, one after another), which a look ahead passes over.
  size_t next = 0;
  std::unordered_map<const TUltraLinkObject *, size_t> placeOf;
  auto recordOf = [&](const TUltraLinkObject *child) -> size_t {
    if (next < old.size() && old[next].Child == child)
      return next++;
    const bool marked = !allChanged && changed(child);
    const size_t ahead = std::min(old.size(), next + (marked ? 4 : 256));
    for (size_t at = next + 1; at < ahead; ++at)
      if (old[at].Child == child) {
        next = at;
        return next++;
      }
    if (marked)
      return NotFound;
    if (placeOf.empty())
      for (size_t i = 0; i < old.size(); ++i)
        placeOf.emplace(old[i].Child, i);
    const auto found = placeOf.find(child);
    if (found == placeOf.end())
      return NotFound;
    next = found->second;
    return next++;
  };
  // A record whose bytes hold the child as it is but for an ItemId that grew since. Only a
  // child leaving makes the others' ItemIds grow, and each child that came took the next
  // LastId: when the count shows that none left, no child needs to be looked at for it.
  const bool noneLeft = !allChanged && !old.empty() &&
                        size_t(quint32(LastId()) - quint32(records.LastId)) + old.size() ==
                            FItems.size();
  auto idMoved = [&](const TRecord &record, const TUltraLinkObject *child) {
    return !noneLeft && record.Id != child->ItemId;
  };
  // The records of a child's own children, when it keeps them (it has many): those of the
  // last save, else new ones.
  auto nestedOf = [&](const TUltraLinkObject *child) {
    std::unique_ptr<TUltraChildRecords> nested;
    if (const auto found = oldNested.find(child); found != oldNested.end())
      nested = std::move(found->second);
    else if (child->Count() >= TUltraChildRecords::NestedFrom)
      nested = std::make_unique<TUltraChildRecords>();
    if (nested && allChanged) {
      // Every child of its own is written anew, but for the records made ahead of them.
      nested->AllChanged = true;
      nested->Changed.clear();
    }
    return nested;
  };
  // The record made ahead of a child (WarmChildRecords) that still holds it: the next one
  // in order, else through a table made on first need (children came or went between the
  // steps that made them); none once the child was marked since, or when its ItemId moved
  // and the record does not know where it stands.
  using TWarmRecord = TUltraChildRecords::TWarmRecord;
  size_t warmNext = 0;
  std::unordered_map<const TUltraLinkObject *, size_t> warmPlaceOf;
  auto warmOf = [&](const TUltraLinkObject *child) -> const TWarmRecord * {
    const std::vector<TWarmRecord> &warm = records.Warm;
    if (warm.empty())
      return nullptr;
    size_t at = NotFound;
    if (warmNext < warm.size() && warm[warmNext].Child == child) {
      at = warmNext++;
    } else {
      if (warmPlaceOf.empty())
        for (size_t i = warm.size(); i-- > 0;)
          warmPlaceOf[warm[i].Child] = i;
      if (const auto found = warmPlaceOf.find(child); found != warmPlaceOf.end()) {
        at = found->second;
        warmNext = at + 1; // the children after it follow their records again
      }
    }
    if (at == NotFound || records.WarmStale.contains(child) ||
        (warm[at].Id != child->ItemId && warm[at].IdAt == NoRun))
      return nullptr;
    return &warm[at];
  };
  stream.EndMemoryBlock();
  const size_t first = stream.MemoryBlockCount();
  // The run the bytes now buffered go into.
  auto runNow = [&] { return quint32(stream.MemoryBlockCount() - first); };
  // Writes a child (the bytes of its record when it did not change, with its ItemId now)
  // and keeps its record; true when its bytes are those of its old record.
  auto write = [&](const TUltraLinkObject *child, size_t at) {
    const bool hasOld = at != NotFound && old[at].Run != NoRun;
    bool same = hasOld && !changed(child) && (!idMoved(old[at], child) || old[at].IdAt != NoRun);
    std::unique_ptr<TUltraChildRecords> nested = same ? nullptr : nestedOf(child);
    if (nested) // its children's runs follow its own fields, in blocks of their own
      stream.EndMemoryBlock();
    const qsizetype begin = stream.PendingMemory().size();
    const size_t blocks = stream.MemoryBlockCount();
    quint32 idAt = NoRun;
    const bool fresh = !same;
    if (same) {
      // Its record made ahead, if any, is passed, so the next slab is found in its place.
      if (warmNext < records.Warm.size() && records.Warm[warmNext].Child == child)
        ++warmNext;
      const QByteArrayView bytes = bytesOf(old[at]);
      idAt = old[at].IdAt;
      if (idMoved(old[at], child)) {
        stream.Write(bytes.data(), idAt);
        stream.WriteInteger(child->ItemId);
        stream.Write(bytes.data() + idAt + 4, bytes.size() - idAt - 4);
        same = false;
      } else {
        stream.Write(bytes.data(), bytes.size());
      }
    } else if (const TWarmRecord *warm = nested ? nullptr : warmOf(child)) {
      const QByteArrayView bytes(records.WarmSlabs[warm->Slab].constData() + warm->Begin,
                                 warm->End - warm->Begin);
      idAt = warm->IdAt;
      if (warm->Id != child->ItemId) {
        stream.Write(bytes.data(), idAt);
        stream.WriteInteger(child->ItemId);
        stream.Write(bytes.data() + idAt + 4, bytes.size() - idAt - 4);
      } else {
        stream.Write(bytes.data(), bytes.size());
      }
    } else {
      stream.WriteString(child->ClassName());
      stream.IdOwner = child;
      stream.IdAt = -1;
      stream.RecordsOwner = nested ? child : nullptr;
      stream.ChildRecords = nested.get();
      const_cast<TUltraLinkObject *>(child)->SaveToStream(stream);
      if (nested && stream.ChildRecords == nullptr) // used
        records.Nested.emplace(child, std::move(nested));
      stream.RecordsOwner = nullptr;
      stream.ChildRecords = nullptr;
      stream.IdOwner = nullptr;
      if (stream.IdAt >= begin)
        idAt = quint32(stream.IdAt - begin);
    }
    if (stream.MemoryBlockCount() != blocks) {
      // Larger than the buffer's room: the block it began in holds a part of it after the
      // records there, so that block is no run to take whole again.
      for (auto record = kept.rbegin(); record != kept.rend() && record->Run == blocks - first;
           ++record)
        record->Run = NoRun;
      kept.push_back({child, NoRun, 0, 0});
      return false;
    }
    const QByteArrayView now = stream.PendingMemory().sliced(begin);
    if (fresh && hasOld) {
      const QByteArrayView before = bytesOf(old[at]);
      same = now.size() == before.size() &&
             std::memcmp(now.data(), before.data(), size_t(now.size())) == 0;
    }
    kept.push_back({child, runNow(), quint32(begin), quint32(begin + now.size()), child->ItemId,
                    idAt});
    return same;
  };
  // A slab made ahead whose records are the next children, in order and none marked since,
  // goes into the snapshot as it is, shared rather than copied: after a scan every child is
  // due, and copying their bytes once more held the saving thread for as long as the bytes
  // were large. Answers how many children it took. Only when many children were made ahead:
  // a slab of a few among the runs of the others would split each of those runs.
  const bool bySlabs =
      !records.Warm.empty() && (allChanged || records.Warm.size() * ManyMadeAhead >= FItems.size());
  auto takeWarmSlab = [&](size_t i) -> size_t {
    const std::vector<TWarmRecord> &warm = records.Warm;
    if (!bySlabs || warmNext >= warm.size() || warm[warmNext].Begin != 0 ||
        warm[warmNext].Child != FItems[i].get())
      return 0;
    const quint32 slab = warm[warmNext].Slab;
    size_t count = 1;
    while (warmNext + count < warm.size() && warm[warmNext + count].Slab == slab)
      ++count;
    if (i + count > FItems.size() ||
        warm[warmNext + count - 1].End != quint32(records.WarmSlabs[slab].size()))
      return 0;
    for (size_t k = 0; k < count; ++k)
      if (FItems[i + k].get() != warm[warmNext + k].Child ||
          (!records.WarmStale.empty() && records.WarmStale.contains(warm[warmNext + k].Child)))
        return 0;
    for (size_t k = 0; k < count; ++k)
      __builtin_prefetch(&FItems[i + k]->ItemId);
    bool moved = false;
    for (size_t k = 0; k < count; ++k)
      if (warm[warmNext + k].Id != FItems[i + k]->ItemId) {
        if (warm[warmNext + k].IdAt == NoRun)
          return 0;
        moved = true;
      }
    // The slab is used once: its bytes leave the records made ahead.
    QByteArray bytes = std::move(records.WarmSlabs[slab]);
    stream.EndMemoryBlock(); // the children written before it, one by one
    const quint32 run = runNow();
    for (size_t k = 0; k < count; ++k) {
      const TWarmRecord &made = warm[warmNext + k];
      const TRecord record{made.Child, run, made.Begin, made.End, FItems[i + k]->ItemId, made.IdAt};
      if (moved && record.Id != made.Id)
        TUltraStream::PutInteger(bytes.data() + record.Begin + record.IdAt, record.Id);
      kept.push_back(record);
    }
    stream.AppendMemoryBlock(bytes);
    warmNext += count;
    // The records of the save before follow the children taken when they were in order.
    for (size_t k = 0; k < count && next < old.size() && old[next].Child == FItems[i + k].get();
         ++k)
      ++next;
    return count;
  };
  for (size_t i = 0; i < FItems.size();) {
    if (const size_t taken = takeWarmSlab(i)) {
      i += taken;
      continue;
    }
    const TUltraLinkObject *child = FItems[i].get();
    const size_t at = recordOf(child);
    if (at != NotFound && old[at].Run != NoRun && old[at].Begin == 0 &&
        stream.PendingMemory().isEmpty()) {
      // A run of the last save starts here: when its children follow in their old order
      // and none changed, it is taken whole.
      size_t count = 1;
      while (!lastOfRun(at + count - 1))
        ++count;
      bool inOrder = i + count <= FItems.size();
      for (size_t k = 0; inOrder && k < count; ++k)
        inOrder = FItems[i + k].get() == old[at + k].Child;
      if (inOrder) {
        // Each child is looked at for its ItemId alone: asked for together, their memory
        // comes in parallel rather than one child after the other.
        for (size_t k = 0; !noneLeft && k < count; ++k)
          __builtin_prefetch(&FItems[i + k]->ItemId);
        bool unchanged = !allChanged, moved = false, movable = true;
        for (size_t k = 0; unchanged && k < count; ++k) {
          unchanged = !changed(old[at + k].Child);
          if (idMoved(old[at + k], FItems[i + k].get())) {
            moved = true;
            movable = movable && old[at + k].IdAt != NoRun;
          }
        }
        const bool clean = unchanged && !moved;
        const quint32 run = runNow();
        // With slabs to take, a run that is not taken as it stands is left to its children
        // one by one: written here whole, it would end off the start of the next slab, and
        // so would every run after it.
        if (!bySlabs || clean || (unchanged && moved && movable)) {
          if (unchanged && moved && movable) {
            // Only ItemIds grew (a delete before them): they are set in the run's bytes, in
            // place unless an earlier snapshot still holds them.
            QByteArray &bytes = oldRuns[old[at].Run];
            char *data = bytes.data();
            for (size_t k = 0; k < count; ++k) {
              TRecord record = old[at + k];
              record.Run = run;
              record.Id = FItems[i + k]->ItemId;
              if (idMoved(old[at + k], FItems[i + k].get()))
                TUltraStream::PutInteger(data + record.Begin + record.IdAt, record.Id);
              kept.push_back(record);
            }
            stream.AppendMemoryBlock(bytes);
            i += count;
            next = at + count;
            continue;
          }
          const size_t blocks = stream.MemoryBlockCount();
          bool same = true;
          if (clean)
            for (size_t k = 0; k < count; ++k) {
              kept.push_back(old[at + k]);
              kept.back().Run = run;
            }
          else
            for (size_t k = 0; k < count; ++k)
              same = write(FItems[i + k].get(), at + k) && same;
          if (clean || (same && stream.MemoryBlockCount() == blocks)) {
            stream.DropPendingMemory();
            stream.AppendMemoryBlock(oldRuns[old[at].Run]);
          } else {
            stream.EndMemoryBlock();
          }
          i += count;
          next = at + count;
          continue;
        }
      }
    }
    write(child, at);
    ++i;
    if (stream.PendingMemory().size() >= RunBytes || (at != NotFound && lastOfRun(at)))
      stream.EndMemoryBlock();
  }
  stream.EndMemoryBlock();
  records.FirstBlock = first;
  records.EndBlock = stream.MemoryBlockCount();
  records.LastId = LastId();
  records.AllChanged = false;
  records.Changed.clear();
  records.DropWarm();
  records.Spare = std::move(old);
}

namespace {

// Sorts the marks made before a pass of WarmChildRecords began (those that come during it are
// left to the save) a run at a time, looking at the clock between two runs, and makes them
// unique; true once done, with WarmSorted their count. Sorting a scan's hundred thousand
// marks at once held the window's thread for milliseconds that grew with the library.
bool SortMarksInSteps(TUltraChildRecords &records, qint64 untilTick) {
  constexpr size_t SortRun = 4096;
  std::vector<const TUltraLinkObject *> &changed = records.Changed;
  if (!records.WarmSortBegun) {
    records.WarmSortBegun = true;
    records.WarmSortDone = false;
    records.WarmSorted = 0;
    records.WarmSortEnd = changed.size();
    records.WarmSortWidth = records.WarmSortAt = 0;
  }
  const auto begin = changed.begin();
  const size_t end = records.WarmSortEnd;
  size_t &width = records.WarmSortWidth, &at = records.WarmSortAt;
  for (bool first = true; width < end; first = false) {
    if (!first && UltraTickCount() >= untilTick)
      return false;
    if (width == 0) {
      const size_t to = std::min(at + SortRun, end);
      std::sort(begin + qsizetype(at), begin + qsizetype(to));
      at = to;
      if (at >= end) {
        width = SortRun;
        at = 0;
      }
    } else {
      const size_t middle = std::min(at + width, end), to = std::min(at + 2 * width, end);
      std::inplace_merge(begin + qsizetype(at), begin + qsizetype(middle), begin + qsizetype(to));
      at = to;
      if (at >= end) {
        width *= 2;
        at = 0;
      }
    }
  }
  const auto unique = std::unique(begin, begin + qsizetype(end));
  records.WarmSorted = size_t(unique - begin);
  changed.erase(unique, begin + qsizetype(end));
  records.WarmSortDone = true;
  return true;
}

// A child larger than the stream buffer's room made ahead: the slab's records so far went
// out with it, so they and this child are left to the save.
void DropSlabOverflow(TUltraChildRecords &records, TUltraStream &stream) {
  const quint32 slab = quint32(records.WarmSlabs.size());
  while (!records.Warm.empty() && records.Warm.back().Slab == slab)
    records.Warm.pop_back();
  stream.DropPendingMemory();
}

} // namespace

int TUltraLinkObject::WarmChildRecords(TUltraChildRecords &records, int from, qint64 untilTick) {
  using TRecord = TUltraChildRecords::TRecord;
  constexpr qsizetype SlabBytes = 32 * 1024; // half the stream's buffer: a record never splits
  constexpr int ClockEvery = 16;             // children warmed between two looks at the clock
  constexpr int PassedClockEvery = 1024;     // children passed over between two looks
  std::vector<const TUltraLinkObject *> &changed = records.Changed;
  // Only the children marked before a pass began are looked for. A pass begun again takes
  // the marks made since too.
  if (from == 0 && records.WarmSortDone && records.WarmSorted != changed.size())
    records.WarmSortBegun = records.WarmSortDone = false;
  if (!records.WarmSortDone && !SortMarksInSteps(records, untilTick))
    return from;
  const auto sortedEnd = changed.begin() + qsizetype(records.WarmSorted);
  // When many children are due (a scan's songs among the library's), every child is made
  // ahead: the save then takes whole slabs instead of copying each due child between the
  // runs of the others.
  const bool all = records.AllChanged || records.WarmSorted * ManyMadeAhead >= size_t(Count());
  // Marks scattered over a sorted list (a scan's songs by title) leave few runs of the last
  // save whole, and the save copied each other child's bytes out of them, the whole list at
  // once: when the marks may break a quarter of the runs, those bytes are copied here
  // instead, a step at a time, so that every child has its record made ahead.
  if (from == 0) {
    records.WarmCopies = !all && !records.Records.empty() &&
                         records.WarmSorted * ManyMadeAhead >= records.Runs.size();
    records.WarmRecordAt = 0;
    // The records made ahead of every child: their room is taken at once, untouched, where
    // a growth by doubling moved them all in one step (milliseconds at a hundred thousand).
    if ((all || records.WarmCopies) && records.Warm.capacity() < size_t(Count()))
      records.Warm.reserve(size_t(Count()));
  }
  // The record of the last save of an unmarked child, looked for a little past the one before
  // (children that left since are passed over); nullptr when it is not found or kept.
  const auto lastRecordOf = [&](const TUltraLinkObject *child) -> const TRecord * {
    constexpr size_t Ahead = 64;
    const std::vector<TRecord> &kept = records.Records;
    for (size_t at = records.WarmRecordAt; at < std::min(kept.size(), records.WarmRecordAt + Ahead);
         ++at)
      if (kept[at].Child == child) {
        records.WarmRecordAt = at + 1;
        return kept[at].Run == TUltraChildRecords::NoRun ? nullptr : &kept[at];
      }
    return nullptr;
  };
  // The save's records of the children go to Spare: its memory is taken at the start of a
  // pass and touched as the pass goes, so that the save finds it made.
  if (from == 0 && records.Spare.capacity() < size_t(Count())) {
    // The buffer's records are not read: they are let go rather than moved into the room.
    records.Spare = std::vector<TUltraChildRecords::TRecord>();
    records.Spare.reserve(size_t(Count()));
  }
  TUltraStream stream;
  stream.OpenForMemory();
  const auto cutSlab = [&] {
    if (!stream.PendingMemory().isEmpty())
      records.WarmSlabs.emplace_back(stream.PendingMemory().data(),
                                     stream.PendingMemory().size());
    stream.DropPendingMemory();
  };
  int index = from;
  for (int warmed = 0, looked = 0; index < Count(); ++index, ++looked) {
    // A pass over a long list with few children due spends its time passing over the others.
    const bool look = (warmed > 0 && warmed % ClockEvery == 0) ||
                      (looked > 0 && looked % PassedClockEvery == 0);
    if (look && UltraTickCount() >= untilTick)
      break;
    const TUltraLinkObject *child = FItems[size_t(index)].get();
    const bool marked = all || std::binary_search(changed.begin(), sortedEnd, child);
    if (!marked && !records.WarmCopies)
      continue;
    const bool nestedChild =
        child->Count() >= TUltraChildRecords::NestedFrom || records.Nested.contains(child);
    if (!marked && nestedChild) {
      cutSlab(); // the save takes its runs; a slab holds children that follow each other
      continue;
    }
    if (nestedChild) {
      cutSlab(); // a slab holds children that follow each other, so the save can take it whole
      std::unique_ptr<TUltraChildRecords> &nested = records.Nested[child];
      if (!nested)
        nested = std::make_unique<TUltraChildRecords>();
      if (records.AllChanged && !nested->AllChanged) // the save writes all of them anew
        nested->MarkAllChanged();
      auto *holder = const_cast<TUltraLinkObject *>(child);
      nested->WarmAt = holder->WarmChildRecords(*nested, nested->WarmAt, untilTick);
      if (nested->WarmAt < holder->Count())
        break; // the clock ran out inside it: go on there
      ++warmed;
      continue;
    }
    if (!marked && !records.WarmStale.contains(child)) {
      // Unchanged since the last save: its bytes then, as they stand.
      const TRecord *last = lastRecordOf(child);
      if (last && last->Run < records.Runs.size()) {
        ++warmed;
        if (stream.PendingMemory().size() >= SlabBytes)
          cutSlab();
        const qsizetype begin = stream.PendingMemory().size();
        const size_t blocks = stream.MemoryBlockCount();
        stream.Write(records.Runs[last->Run].constData() + last->Begin, last->End - last->Begin);
        if (stream.MemoryBlockCount() == blocks) {
          records.Warm.push_back({child, quint32(records.WarmSlabs.size()), quint32(begin),
                                  quint32(stream.PendingMemory().size()), last->Id, last->IdAt});
          continue;
        }
        DropSlabOverflow(records, stream); // left to the save, as below
        continue;
      }
    }
    ++warmed;
    if (stream.PendingMemory().size() >= SlabBytes)
      cutSlab();
    const qsizetype begin = stream.PendingMemory().size();
    const size_t blocks = stream.MemoryBlockCount();
    stream.WriteString(child->ClassName());
    stream.IdOwner = child;
    stream.IdAt = -1;
    const_cast<TUltraLinkObject *>(child)->SaveToStream(stream);
    stream.IdOwner = nullptr;
    if (stream.MemoryBlockCount() != blocks) {
      DropSlabOverflow(records, stream);
      continue;
    }
    const qsizetype end = stream.PendingMemory().size();
    records.Warm.push_back({child, quint32(records.WarmSlabs.size()), quint32(begin),
                            quint32(end), child->ItemId,
                            stream.IdAt >= begin ? quint32(stream.IdAt - begin)
                                                 : TUltraChildRecords::NoRun});
  }
  cutSlab();
  if (records.Spare.size() < std::min(records.Spare.capacity(), size_t(index)))
    records.Spare.resize(size_t(index));
  return index;
}

namespace {

// Gives the records of a save, and the nested ones it used, the runs they index among the
// save's Blocks; a run of a nested list is left to that list's records, so that nothing
// else holds it when a later save sets an ItemId in it.
void KeepRuns(TUltraChildRecords &records, const std::vector<QByteArray> &blocks) {
  records.Runs.assign(blocks.begin() + qsizetype(records.FirstBlock),
                      blocks.begin() + qsizetype(records.EndBlock));
  for (auto &[child, nested] : records.Nested) {
    for (size_t block = nested->FirstBlock; block < nested->EndBlock; ++block)
      records.Runs[block - records.FirstBlock] = QByteArray();
    KeepRuns(*nested, blocks);
  }
}

} // namespace

TUltraMemoryBlocks TUltraLinkObject::SaveToMemoryBlocks(TUltraChildRecords &records) {
  TUltraStream stream;
  stream.OpenForMemory();
  stream.RecordsOwner = this;
  stream.ChildRecords = &records;
  try {
    SaveToStream(stream);
  } catch (...) {
    records = TUltraChildRecords();
    throw;
  }
  TUltraMemoryBlocks blocks = stream.TakeMemoryBlocks();
  if (stream.ChildRecords != nullptr) // the records were not used
    records = TUltraChildRecords();
  else
    KeepRuns(records, blocks.Blocks());
  return blocks;
}

void TUltraLinkObject::LoadFromStream(TUltraStream &stream) {
  if (stream.BlockDepth >= kMaxLoadDepth) {
    stream.MarkDamaged();
    return;
  }
  const bool withIds = stream.ReadInteger() == 1;
  qint32 lastId = 0;
  if (withIds) {
    ItemId = stream.ReadInteger();
    lastId = stream.ReadInteger();
  }
  Clear();
  if (withIds)
    SetLastId(lastId);
  const qint32 count = stream.ReadInteger();
  // Room for the root's children at once, but never for more than the rest of the file
  // can hold: each child takes at least twelve bytes (its name's length, its block's
  // version and count).
  if (count > 0 && stream.BlockDepth == 0)
    FItems.reserve(size_t(qMin<qint64>(count, stream.BytesLeft() / 12)));
  for (qint32 i = 0; i < count && !stream.Damaged(); ++i) {
    QString className = stream.ReadString();
    std::unique_ptr<TUltraLinkObject> child =
        stream.Damaged() ? nullptr : CreateItemByClassName(className);
    if (!child) {
      // An unknown class: nothing after this point can be read reliably.
      stream.MarkDamaged();
      return;
    }
    // A child whose block meets damage (or the end of the file) is kept with what it read
    // (a nested list keeps its earlier children); the loop stops after it.
    ++stream.BlockDepth;
    child->LoadFromStream(stream);
    --stream.BlockDepth;
    if (stream.ReadPastEnd())
      stream.MarkDamaged();
    AppendAsLoaded(std::move(child));
  }
  // A nested list grew one child at a time: no room is kept beyond its children (an
  // album's, a genre's or a folder's references add up over a library).
  FItems.shrink_to_fit();
}

void TUltraLinkObject::AppendAsLoaded(std::unique_ptr<TUltraLinkObject> item) {
  if (InheritEvents)
    CopyEventsTo(item.get());
  item->Parent = this;
  FItems.push_back(std::move(item));
  if (HasIdGrowth())
    RareOrNull()->IdGrowth.push_back(0);
}

bool TUltraLinkObject::LoadFromFile(const QString &fileName) {
  std::lock_guard<std::recursive_mutex> guard(LoadLock());
  return TUltraComponent::LoadFromFile(fileName);
}

// ---- index classes ----

qint32 TUltraLinkIndexObject::Compare(const TUltraLinkObject *) const {
  return MinInt;
}

qint32 TUltraLinkTextIndexItem::Compare(const TUltraLinkObject *other) const {
  auto *entry = dynamic_cast<const TUltraLinkTextIndexItem *>(other);
  return entry ? UltraCompareTextNoCase(Text, entry->Text) : MinInt;
}

namespace {

// An index entry has no version word; its copy leaves the container's fields alone.
constexpr auto TextIndexEntryFields() {
  using R = TUltraLinkTextIndexItem;
  return std::tuple{TUltraField{&R::Text}, TUltraField{&R::Id}};
}

} // namespace

void TUltraLinkTextIndexItem::AssignTo(TUltraComponent &dest) const {
  if (auto *to = dynamic_cast<TUltraLinkTextIndexItem *>(&dest))
    CopyRecordFields(*this, *to, TextIndexEntryFields());
}

void TUltraLinkTextIndexItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, *this, TextIndexEntryFields());
  TUltraLinkObject::SaveToStream(stream);
}

void TUltraLinkTextIndexItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, *this, TextIndexEntryFields());
  TUltraLinkObject::LoadFromStream(stream);
}

TUltraLinkTextIndex::TUltraLinkTextIndex(TUltraLinkObject *owner) : TUltraLinkIndexObject(owner) {}

void TUltraLinkTextIndex::AddKey(quint32 id, const QString &text) {
  auto entry = std::make_unique<TUltraLinkTextIndexItem>(this);
  entry->Id = id;
  entry->Text = text;
  Add(entry); // an entry left over (its text was present) is freed here
}

void TUltraLinkTextIndex::InsertKey(int index, quint32 id, const QString &text) {
  auto entry = std::make_unique<TUltraLinkTextIndexItem>(this);
  entry->Id = id;
  entry->Text = text;
  Insert(index, entry);
}

void TUltraLinkTextIndex::AddKeys(std::vector<TKey> keys) {
  if (Count() > 0 || !Sorted() || OnAdding() || OnClear() || OnDeleting() || OnChanged()) {
    for (const TKey &key : keys)
      AddKey(key.Id, key.Text);
    return;
  }
  // Sorted with equal texts in the order they came, the first of them kept: the list
  // that adding them one by one gives. The sort moves views of the texts, so a
  // comparison reads the two texts and nothing else.
  struct TSorted {
    QStringView Text;
    size_t At;
  };
  std::vector<TSorted> order;
  order.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    order.push_back({keys[i].Text, i});
  std::stable_sort(order.begin(), order.end(), [](const TSorted &a, const TSorted &b) {
    return UltraCompareTextNoCase(a.Text, b.Text) < 0;
  });
  std::vector<bool> kept(keys.size());
  for (size_t i = 0; i < order.size(); ++i)
    kept[order[i].At] = i == 0 || UltraCompareTextNoCase(order[i - 1].Text, order[i].Text) != 0;
  // Each kept entry is numbered as its own Add would have numbered it.
  std::vector<qint32> ids(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    if (kept[i]) {
      SetLastId(NextId(LastId()));
      ids[i] = LastId();
    }
  for (const TSorted &sorted : order) {
    if (!kept[sorted.At])
      continue;
    auto entry = std::make_unique<TUltraLinkTextIndexItem>(this);
    entry->Id = keys[sorted.At].Id;
    entry->Text = keys[sorted.At].Text;
    entry->ItemId = ids[sorted.At];
    AppendAsLoaded(std::move(entry));
  }
}

int TUltraLinkTextIndex::IndexOfText(const QString &text) const {
  TUltraLinkTextIndexItem probe;
  probe.Text = text;
  return FindSorted(&probe);
}

TUltraLinkTextIndexItem *TUltraLinkTextIndex::GetItem(int index) const {
  return static_cast<TUltraLinkTextIndexItem *>(Items(index));
}

void TUltraLinkTextIndex::SaveToStream(TUltraStream &stream) {
  stream.WriteString(Marker);
  TUltraLinkObject::SaveToStream(stream);
}

void TUltraLinkTextIndex::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadString() == QStringLiteral("UltraLinkTextIndex"))
    TUltraLinkObject::LoadFromStream(stream);
}

// ---- TUltraLinkModule ----

TUltraLinkModule::TUltraLinkModule(TUltraLinkObject *owner) : TUltraLinkObject(owner) {}

const QString &TUltraLinkModule::Flag() const {
  static const QString none;
  return RareOrNull() ? RareOrNull()->Flag : none;
}

const QString &TUltraLinkModule::Description() const {
  static const QString none;
  return RareOrNull() ? RareOrNull()->Description : none;
}

TUltraLinkTextIndex &TUltraLinkModule::Index() const {
  TRare &rare = Rare();
  if (!rare.TextIndex)
    rare.TextIndex = std::make_unique<TUltraLinkTextIndex>(const_cast<TUltraLinkModule *>(this));
  return *rare.TextIndex;
}

TUltraLinkModule::~TUltraLinkModule() {
  FreeRare();
  FreeChildrenSilently();
}

void TUltraLinkModule::SetIndexDisabled(bool value) {
  FIndexDisabled = value;
  if (TRare *rare = RareOrNull(); value && rare && rare->TextIndex)
    rare->TextIndex->Clear();
}

qint64 TUltraLinkModule::FindIdByText(const QString &text) const {
  if (IndexDisabled() || !RareOrNull() || !RareOrNull()->TextIndex)
    return -1;
  int index = RareOrNull()->TextIndex->IndexOfText(text);
  return index >= 0 ? qint64(RareOrNull()->TextIndex->GetItem(index)->Id) : -1;
}

namespace {

// While a module's load rebuilds its index: the module, and where its DoAdded collects
// the keys (kept per thread rather than in every module).
struct TIndexRebuild {
  const TUltraLinkModule *Module = nullptr;
  std::vector<TUltraLinkTextIndex::TKey> *Keys = nullptr;
};
thread_local TIndexRebuild tIndexRebuild;

} // namespace

void TUltraLinkModule::GetIndexKey(const TUltraLinkObject *, quint32 &id, QString &text) const {
  id = 0;
  text = QStringLiteral("UltraLinkModuleTextIndex");
}

void TUltraLinkModule::DoAdded(TUltraLinkObject *item) {
  if (IndexDisabled())
    return;
  quint32 id = 0;
  QString text;
  GetIndexKey(item, id, text);
  if (tIndexRebuild.Module == this)
    tIndexRebuild.Keys->push_back({id, std::move(text)});
  else
    Index().AddKey(id, text);
}

void TUltraLinkModule::DoInserted(int index, TUltraLinkObject *item) {
  if (IndexDisabled())
    return;
  quint32 id = 0;
  QString text;
  GetIndexKey(item, id, text);
  Index().InsertKey(index, id, text);
}

void TUltraLinkModule::DoRemoving(TUltraLinkObject *item) {
  if (IndexDisabled() || !RareOrNull() || !RareOrNull()->TextIndex || RareOrNull()->Clearing)
    return;
  quint32 id = 0;
  QString text;
  GetIndexKey(item, id, text);
  int index = RareOrNull()->TextIndex->IndexOfText(text);
  if (index >= 0)
    RareOrNull()->TextIndex->Delete(index);
}

void TUltraLinkModule::Clear() {
  // The index stays whole while the events run and is cleared at once afterwards, not
  // entry by entry as each child leaves.
  TRare *rare = RareOrNull();
  if (rare == nullptr) {
    TUltraLinkObject::Clear();
    return;
  }
  const QScopedValueRollback<bool> clearing(rare->Clearing, true);
  TUltraLinkObject::Clear();
  if (rare->TextIndex)
    rare->TextIndex->Clear();
}

qint32 TUltraLinkModule::Compare(const TUltraLinkObject *) const {
  return MinInt;
}

void TUltraLinkModule::SaveToStream(TUltraStream &stream) {
  TUltraLinkObject::SaveToStream(stream);
  stream.WriteInteger(1);
  stream.WriteInteger(IndexDisabled() ? 1 : 0);
}

void TUltraLinkModule::LoadFromStream(TUltraStream &stream) {
  TUltraLinkObject::LoadFromStream(stream);
  // After damage the module block is not there to read: the index keeps its setting and
  // covers the children that were kept.
  if (!stream.Damaged()) {
    if (stream.ReadInteger() != 1)
      return;
    FIndexDisabled = stream.ReadBoolean();
  }
  if ((!stream.Damaged() || !IndexDisabled()) && RareOrNull() && RareOrNull()->TextIndex)
    RareOrNull()->TextIndex->Clear();
  if (!IndexDisabled()) {
    // Every child goes through DoAdded as before; the keys are collected and the index
    // is built once from them (made only when there are keys: most library lists index
    // nothing here).
    std::vector<TUltraLinkTextIndex::TKey> keys;
    keys.reserve(size_t(Count()));
    {
      const QScopedValueRollback<TIndexRebuild> collecting(tIndexRebuild, {this, &keys});
      for (int i = 0; i < Count(); ++i)
        DoAdded(Items(i));
    }
    if (!keys.empty())
      Index().AddKeys(std::move(keys));
  }
}

// ---- TUltraItemObject ----

TUltraItemObject::TUltraItemObject(TUltraLinkObject *owner) : TUltraLinkModule(owner) {
  SetSorted(false);
}

qint32 TUltraItemObject::Compare(const TUltraLinkObject *) const {
  return MinInt;
}
