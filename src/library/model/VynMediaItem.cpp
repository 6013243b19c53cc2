/*
 * Implements the base of the library's object tree: two relaxed atomic counters that callers
 * compare against a value they kept, helpers that compare name keys piece by piece, and the item,
 * catalogue and group classes. A TVynMediaItemObject keeps rarely used state (manager, button
 * indexes, layout rectangles, identifier index) in a block made on the first write that needs it,
 * so reads on objects without the block answer defaults. The add, insert and remove hooks bump the
 * list counter and keep the identifier index in step with the children. Clear and LoadFromStream
 * keep it in step as well, with LoadFromStream rebuilding it once the base has appended the
 * children. A catalogue streams its title before the base block, and a changed title re-sorts the
 * sorted list that holds it.
 */
#include "library/model/VynMediaItem.h"

#include "Components/EasySystem/Core/Application/UltraControlIntf.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "Components/EasySystem/Core/System/UltraSysUtils.h"
#include "library/model/VynMediaManager.h"

#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynSongItem.h"
#include "library/model/VynSongSearcher.h"

#include <atomic>
#include <limits>

namespace {
std::atomic<quint64> entityGeneration{1};
std::atomic<quint64> listGeneration{1};
} // namespace

quint64 VynEntityGeneration() {
  // Relaxed order is enough: the counter orders no other memory, it only has to differ from a
  // value read earlier.
  return entityGeneration.load(std::memory_order_relaxed);
}

void VynNoteEntityGone() {
  entityGeneration.fetch_add(1, std::memory_order_relaxed);
}

quint64 VynListGeneration() {
  return listGeneration.load(std::memory_order_relaxed);
}

void VynNoteListChanged() {
  listGeneration.fetch_add(1, std::memory_order_relaxed);
}

QString VynFormatReleaseDate(const QDate &date) {
  // A valid date gives ten characters of date followed by the fixed zero-time suffix; an invalid
  // one gives an empty string, not the suffix alone.
  return date.isValid() ? date.toString(u"yyyy-MM-dd") + QLatin1String(" 00-00-00") : QString();
}

qint32 VynCompareIds(qint64 a, qint64 b) {
  constexpr qint64 limit = std::numeric_limits<qint32>::max();
  // The difference is clamped to plus or minus the qint32 maximum, e.g. a = 3000000000, b = 1
  // gives 2147483647, and the reverse gives -2147483647, never MinInt.
  return qint32(qBound(-limit, a - b, limit));
}

qint32 VynComparePathKeys(const QString &a, const QString &b) {
  const int folded = UltraCompareTextNoCase(a, b);
  if (folded != 0)
    return folded;
  // Equal but for the case of ASCII letters: code-unit order is byte order there.
  const int exact = a.compare(b);
  return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// ---- TVynKeyText ----

TVynKeyText &TVynKeyText::Add(QStringView text) {
  Q_ASSERT(count_ < MaxParts);
  parts_[size_t(count_++)] = text;
  return *this;
}

TVynKeyText &TVynKeyText::AddPadded(qint64 value) {
  Q_ASSERT(paddedCount_ < MaxPadded);
  std::array<char16_t, 24> &to = padded_[size_t(paddedCount_++)];
  // Right to left: the digits, zeros up to eight of them, and the sign.
  quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
  size_t at = to.size();
  do {
    to[--at] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // For -42 this writes "42", pads it to "00000042", then prepends the sign: "-00000042".
  // Twenty-four slots hold the 20 digits of the largest magnitude plus the sign.
  while (to.size() - at < 8)
    to[--at] = u'0';
  if (value < 0)
    to[--at] = u'-';
  // The part is a view into this key's own padded_ buffer, so it is good only while this key
  // object lives.
  return Add(QStringView(to.data() + at, qsizetype(to.size() - at)));
}

QString TVynKeyText::Text() const {
  QString text;
  for (int i = 0; i < count_; ++i)
    text += parts_[size_t(i)];
  return text;
}

int VynCompareKeys(const TVynKeyText &a, const TVynKeyText &b, bool foldCase) {
  int partA = 0, partB = 0;
  qsizetype atA = 0, atB = 0;
  for (;;) {
    // Skipping every exhausted part, empty ones included, lets keys split differently still
    // compare as one text: ["ab","c"] against ["a","bc"] compares "a", then "b", then "c", and
    // answers 0.
    while (partA < a.count_ && atA == a.parts_[size_t(partA)].size()) {
      ++partA;
      atA = 0;
    }
    while (partB < b.count_ && atB == b.parts_[size_t(partB)].size()) {
      ++partB;
      atB = 0;
    }
    const bool endA = partA == a.count_, endB = partB == b.count_;
    // The key that runs out first orders first; both running out together means equal.
    if (endA || endB)
      return endA == endB ? 0 : (endA ? -1 : 1);
    // The next stretch both keys have in one part each.
    const QStringView x = a.parts_[size_t(partA)].sliced(atA),
                      y = b.parts_[size_t(partB)].sliced(atB);
    const qsizetype n = qMin(x.size(), y.size());
    const int order = foldCase ? UltraCompareTextNoCase(x.first(n), y.first(n))
                               : x.first(n).compare(y.first(n));
    if (order != 0)
      return order < 0 ? -1 : 1;
    atA += n;
    atB += n;
  }
}

qint32 VynComparePathKeys(const TVynKeyText &a, const TVynKeyText &b) {
  const int folded = VynCompareKeys(a, b, true);
  // Exact code units decide only the keys that fold equal, matching the QString overload.
  return folded != 0 ? folded : VynCompareKeys(a, b, false);
}

// ---- TVynMediaItemObject ----

TVynMediaItemObject::TVynMediaItemObject(TUltraLinkObject *owner) : TUltraItemObject(owner) {
  // Making and destroying a library object both count as a list change for the layouts.
  VynNoteListChanged();
}

TVynMediaItemObject::~TVynMediaItemObject() {
  VynNoteListChanged();
  SetRareExtension(nullptr); // before the children go, as a member of this class would
}

void TVynMediaItemObject::SetMediaManager(TVynMediaManager *manager) {
  // Clearing to nullptr on an object without a rare block makes none, since the missing block
  // already reads as nullptr; the button setters follow the same rule with -1.
  if (OwnRare() || manager)
    Rare().Manager = manager;
}

TVynMediaManager *TVynMediaItemObject::GetMediaManager() const {
  if (TVynMediaManager *own = OwnMediaManager())
    return own;
  // Non-library objects in the chain are passed over; the nearest library object that holds its
  // own manager wins.
  for (const TUltraLinkObject *above = Parent; above; above = above->Parent)
    if (auto *item = dynamic_cast<const TVynMediaItemObject *>(above))
      if (TVynMediaManager *own = item->OwnMediaManager())
        return own;
  return TVynMediaManager::Global();
}

TVynMediaItemObject::TRare &TVynMediaItemObject::Rare() {
  if (!OwnRare())
    SetRareExtension(std::make_unique<TRare>());
  return *OwnRare();
}

void TVynMediaItemObject::SetHotButtonIndex(qint32 index) {
  if (OwnRare() || index != -1)
    Rare().HotButton = index;
}

void TVynMediaItemObject::SetPressedButtonIndex(qint32 index) {
  if (OwnRare() || index != -1)
    Rare().PressedButton = index;
}

TVynMediaItemObject::TLayoutRects &TVynMediaItemObject::LayoutRects() {
  std::unique_ptr<TLayoutRects> &rects = Rare().LayoutRects;
  if (!rects)
    rects = std::make_unique<TLayoutRects>();
  return *rects;
}

const TVynMediaItemObject::TLayoutRects &TVynMediaItemObject::LayoutRects() const {
  // One shared empty array answers every object that has no rectangles yet, so const reads never
  // allocate.
  static const TLayoutRects none{};
  return OwnRare() && OwnRare()->LayoutRects ? *OwnRare()->LayoutRects : none;
}

void TVynMediaItemObject::RestoreButtonsState(IUltraButtonsBarState &bar) const {
  bar.SetHotId(HotButtonIndex());
  bar.SetDownIndex(PressedButtonIndex());
}

void TVynMediaItemObject::SaveButtonsState(const IUltraButtonsBarState &bar) {
  SetHotButtonIndex(bar.HotId());
  SetPressedButtonIndex(bar.DownId());
}

int TVynMediaItemObject::SortMode() const {
  // Only the low byte counts: a parent Tag of 0x0101 gives mode 1.
  return Parent ? Parent->Tag() & 0xFF : 0;
}

void TVynMediaItemObject::InitSortedByName() {
  SetSorted(true);
  // Tag 1 puts this list's children in sort mode 1, the name order.
  SetTag(1);
  SetIndexDisabled(false);
}

// The base answers none, so a list that does not override this never builds an identifier index.
std::optional<qint32> TVynMediaItemObject::ChildIdentifier(const TUltraLinkObject *) const {
  return std::nullopt;
}

void TVynMediaItemObject::IndexChild(TUltraLinkObject *item) {
  // A child with no identifier is not indexed, and FindChildById never answers it.
  if (std::optional<qint32> id = ChildIdentifier(item)) {
    auto &index = Rare().IdIndex;
    if (!index)
      index = std::make_unique<TVynIdIndex<TUltraLinkObject>>();
    index->Add(*id, item);
  }
}

void TVynMediaItemObject::RebuildChildIndexes() {
  if (OwnRare() && OwnRare()->IdIndex)
    OwnRare()->IdIndex->Clear();
  // The highest identifier first, so the index's array is made once at its size.
  std::optional<qint32> highest;
  for (int i = 0; i < Count(); ++i)
    if (const std::optional<qint32> id = ChildIdentifier(Items(i)))
      highest = std::max(highest.value_or(*id), *id);
  if (!highest)
    return;
  auto &index = Rare().IdIndex;
  if (!index)
    index = std::make_unique<TVynIdIndex<TUltraLinkObject>>();
  // Identifiers outside the array's range at this size still go to the index's side hash when
  // added below.
  index->Reserve(Count(), *highest);
  for (int i = 0; i < Count(); ++i)
    IndexChild(Items(i));
}

bool TVynMediaItemObject::ChildIndexesFit(qsizetype count) const {
  // The identifier index reports only whether its side hash would grow; the array part never
  // counts as not fitting.
  return ChildCapacity() >= count &&
         (!OwnRare() || !OwnRare()->IdIndex || OwnRare()->IdIndex->Fits(count));
}

void TVynMediaItemObject::GrowChildIndexFor(qsizetype count) {
  // At most one growth per call: the child list at once to at least double, else one step of the
  // index, so a caller repeats until ChildIndexesFit.
  if (ChildCapacity() < count)
    ReserveChildren(std::max(count, 2 * ChildCapacity()));
  else if (OwnRare() && OwnRare()->IdIndex)
    OwnRare()->IdIndex->GrowOneFor(count);
}

// The steps below skip the text index of TUltraLinkModule: the library finds children in
// its own hashes, and the text index's sorted insertion made loading a large group take
// time in the square of its size.

void TVynMediaItemObject::DoAdded(TUltraLinkObject *item) {
  TUltraLinkObject::DoAdded(item);
  VynNoteListChanged();
  IndexChild(item);
}

void TVynMediaItemObject::DoInserted(int index, TUltraLinkObject *item) {
  TUltraLinkObject::DoInserted(index, item);
  VynNoteListChanged();
  IndexChild(item);
}

void TVynMediaItemObject::DoRemoving(TUltraLinkObject *item) {
  TUltraLinkObject::DoRemoving(item);
  VynNoteListChanged();
  // Files, albums and artists bump the entity counter; songs have their own notice.
  if (auto *file = dynamic_cast<TVynFileItem *>(item)) {
    file->ForgetFolderRef(); // a file out of the Files group is answered by no reference
    VynNoteEntityGone();
  } else if (dynamic_cast<TVynAlbumItem *>(item) || dynamic_cast<TVynArtistItem *>(item)) {
    VynNoteEntityGone();
  } else if (dynamic_cast<TVynSongItem *>(item)) {
    VynNoteSongGone();
  }
  // An empty index (the list is being cleared) is not asked, nor the child for its key.
  if (OwnRare() && OwnRare()->IdIndex && !OwnRare()->IdIndex->Empty())
    OwnRare()->IdIndex->Remove(item, ChildIdentifier(item));
}

void TVynMediaItemObject::Clear() {
  if (OwnRare() && OwnRare()->IdIndex)
    OwnRare()->IdIndex->Clear();
  // The index is emptied before the base removes the children, so any DoRemoving reached during
  // the clear finds it empty and skips its lookup.
  TUltraItemObject::Clear();
}

void TVynMediaItemObject::LoadFromStream(TUltraStream &stream) {
  TUltraItemObject::LoadFromStream(stream);
  // Loading appends the children; whatever the core ran for its own index, ours is
  // filled from the list as it now stands.
  RebuildChildIndexes();
  VynNoteListChanged();
}

// ---- TVynMediaCatalogObject ----

void TVynMediaCatalogObject::SetTitle(const QString &text) {
  // Compared exactly, so a title that differs only in case is still stored and re-sorted.
  if (text == title_)
    return;
  title_ = text;
  // The IndexOf check skips the sort for an object whose Parent is set but which that list does
  // not hold.
  if (Parent && Parent->Sorted() && Parent->IndexOf(this) >= 0) {
    Parent->Sort();
    VynNoteListChanged();
  }
}

// The title is read into its member (the holder is still being read) but copied through its
// setter, which sorts the holding list again.
auto TVynMediaCatalogObject::CatalogFields() {
  using R = TVynMediaCatalogObject;
  return std::tuple{TUltraSetOnCopy{&R::title_, &R::SetTitle}};
}

void TVynMediaCatalogObject::AssignTo(TUltraComponent &dest) const {
  TVynMediaItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynMediaCatalogObject *>(&dest))
    CopyRecordFields(*this, *to, CatalogFields());
}

void TVynMediaCatalogObject::SaveToStream(TUltraStream &stream) {
  // The version 1 and title go before the base block; LoadFromStream reads them in the same order.
  SaveRecordFields(stream, 1, *this, CatalogFields());
  TVynMediaItemObject::SaveToStream(stream);
}

void TVynMediaCatalogObject::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, 1, *this, CatalogFields());
  TVynMediaItemObject::LoadFromStream(stream);
}

// ---- TVynMediaGroupObject ----

TVynMediaItemObject *TVynMediaGroupObject::GetCatalogItem(int index) const {
  // A child that is not a library item answers nullptr.
  return dynamic_cast<TVynMediaItemObject *>(Items(index));
}
