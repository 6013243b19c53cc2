/*
 * Implements the genre and combined-album groups: each group is a sorted list of catalogues
 * compared by name, and each catalogue holds song references. Genres are found by a title probe or
 * through a song's references. Combined albums take their AlbumId from the manager and are also
 * found through byName_, a side index by folded name. The group keeps that index in step through
 * its add, insert, remove, clear and rebuild hooks and through each album's name setters. Each
 * album remembers in nameKey_ the key it is filed under, so a removal or rename finds its old
 * entry.
 */
#include "library/model/VynGenres.h"

#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynRefItems.h"
#include "library/model/VynSongItem.h"

// ---- TVynGenreItems ----

TVynGenreItems::TVynGenreItems(TUltraLinkObject *owner) : TVynVersionOneBlock(owner) {
  SetSorted(true);
  SetTag(1);
}

qint32 TVynGenreItems::Compare(const TUltraLinkObject *other) const {
  auto *catalog = dynamic_cast<const TVynMediaCatalogObject *>(other);
  return catalog ? UltraCompareTextNoCase(Title(), catalog->GetTitle()) : MinInt;
}

// ---- TVynAllGenresLinks ----

TVynAllGenresLinks::TVynAllGenresLinks(TUltraLinkObject *owner) : TVynVersionOneBlock(owner) {
  SetSorted(true);
}

TVynGenreItems *TVynAllGenresLinks::GetGenreItem(int index) const {
  return UltraCast<TVynGenreItems>(Items(index));
}

std::unique_ptr<TVynGenreItems> TVynAllGenresLinks::NewGenreItem() {
  return std::make_unique<TVynGenreItems>(this);
}

TVynGenreItems *TVynAllGenresLinks::FindByName(const QString &name) const {
  // The probe has no owner, which Compare does not need because it reads only the title; a miss
  // gives a negative index, which GetGenreItem answers with nullptr.
  TVynGenreItems probe;
  probe.SetTitle(name);
  return GetGenreItem(Find(&probe));
}

std::optional<TVynAllGenresLinks::TSongPlace>
TVynAllGenresLinks::FindSongGenre(qint32 songId) const {
  std::optional<TSongPlace> found;
  // Every genre is scanned and a later hit overwrites an earlier one, so the last genre holding
  // the song wins; for example, hits in genres 1 and 3 give genre 3.
  for (int i = 0; i < Count(); ++i)
    if (TVynGenreItems *genre = GetGenreItem(i))
      if (const int index = genre->IndexOfSongId(songId); index >= 0)
        found = TSongPlace{genre, index};
  return found;
}

std::optional<TVynAllGenresLinks::TSongPlace>
TVynAllGenresLinks::FindSongGenre(TVynSongItem &song) const {
  std::optional<TSongPlace> found;
  int foundGenre = -1;
  // Only the song's own references are visited; a reference whose parent is not a genre of this
  // group gets genreIndex -1 and is skipped.
  for (TVynRefSongItem *ref : song.BackRefs().Items()) {
    auto *genre = dynamic_cast<TVynGenreItems *>(ref->Parent);
    const int genreIndex = genre && genre->Parent == this ? IndexOf(genre) : -1;
    const int index = genreIndex >= 0 ? genre->IndexOf(ref) : -1;
    // Keeps the highest genre index and, within that genre, the lowest reference index, matching
    // the other overload. found is always set when genreIndex == foundGenre here, since foundGenre
    // starts at -1 and index >= 0 needs genreIndex >= 0. For example, references at (genre 2, 5),
    // (4, 3) and (4, 1) give genre 4, index 1.
    if (index >= 0 && (genreIndex > foundGenre || (genreIndex == foundGenre && index < found->Index))) {
      found = TSongPlace{genre, index};
      foundGenre = genreIndex;
    }
  }
  return found;
}

// ---- TVynCombineAlbumItem ----

TVynCombineAlbumItem::TVynCombineAlbumItem(TUltraLinkObject *owner)
    : TVynCoveredSongsCatalog(owner) {
  SetSorted(true);
  SetTag(1);
}

void TVynCombineAlbumItem::SetAlbumName(const QString &name) {
  albumName_ = name;
  title_ = name;
  // A child not yet filed in the name index (no nameKey_) is left out of it.
  NoteNameChange();
}

void TVynCombineAlbumItem::Rename(const QString &name) {
  albumName_ = name;
  // The name index moves to the new key before SetTitle re-sorts the group.
  NoteNameChange();
  SetTitle(name);
}

void TVynCombineAlbumItem::NoteNameChange() {
  if (auto *group = dynamic_cast<TVynAllCombineAlbumLinks *>(Parent))
    group->AlbumNameChanged(this);
}

qint32 TVynCombineAlbumItem::Compare(const TUltraLinkObject *other) const {
  auto *album = UltraCast<const TVynCombineAlbumItem>(other);
  if (album == nullptr)
    return MinInt;
  return CompareInSortMode(AlbumId, album->AlbumId,
                           [&] { return UltraCompareTextNoCase(albumName_, album->albumName_); });
}

// The name is read into its member (the group indexes its children once they are all read)
// but copied through its setter; after the catalogue block, Title is the name.
auto TVynCombineAlbumItem::Fields() {
  using R = TVynCombineAlbumItem;
  // The same tuple drives copy, save and load, so each of them handles AlbumId, name, cover file
  // and release date in that order.
  return std::tuple{TUltraField{&R::AlbumId}, TUltraSetOnCopy{&R::albumName_, &R::SetAlbumName},
                    TUltraProperty<R, QString>{&R::CoverFileName, &R::SetCoverFileName},
                    TUltraField{&R::ReleaseDate}};
}

void TVynCombineAlbumItem::AssignTo(TUltraComponent &dest) const {
  // Base part first, then the record fields; a destination of another class gets only the
  // catalogue part.
  TVynCoveredSongsCatalog::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynCombineAlbumItem *>(&dest))
    CopyRecordFields(*this, *to, Fields());
}

void TVynCombineAlbumItem::SaveToStream(TUltraStream &stream) {
  // The version-1 record block comes before the catalogue block; LoadFromStream reads them in the
  // same order.
  SaveRecordFields(stream, 1, *this, Fields());
  TVynCoveredSongsCatalog::SaveToStream(stream);
}

void TVynCombineAlbumItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, 1, *this, Fields());
  TVynCoveredSongsCatalog::LoadFromStream(stream);
  // title_ is set directly after the catalogue block, so the title follows AlbumName without
  // re-sorting the group during load.
  title_ = albumName_;
}

// ---- TVynAllCombineAlbumLinks ----

TVynAllCombineAlbumLinks::TVynAllCombineAlbumLinks(TUltraLinkObject *owner)
    : TVynVersionOneBlock(owner) {
  SetSorted(true);
  SetTag(1);
}

TVynCombineAlbumItem *TVynAllCombineAlbumLinks::GetCombineAlbumItem(int index) const {
  return UltraCast<TVynCombineAlbumItem>(Items(index));
}

std::unique_ptr<TVynCombineAlbumItem> TVynAllCombineAlbumLinks::NewCombineAlbumItem() {
  auto item = std::make_unique<TVynCombineAlbumItem>(this);
  // Without a manager, AlbumId stays 0.
  if (TVynMediaManager *manager = GetMediaManager())
    item->AlbumId = manager->NewCombineAlbumId();
  return item;
}

template <class F> int TVynAllCombineAlbumLinks::IndexWhere(F test) const {
  for (int i = 0; i < Count(); ++i)
    if (TVynCombineAlbumItem *item = GetCombineAlbumItem(i); item && test(*item))
      return i;
  return -1;
}

namespace {

// The key under which UltraCompareTextNoCase finds two names equal: ASCII letters upper-cased.
QString FoldedNameKey(const QString &name) {
  QString key = name;
  for (QChar &c : key)
    if (c.unicode() >= u'a' && c.unicode() <= u'z')
      c = QChar(char16_t(c.unicode() - 32));
  return key;
}

} // namespace

int TVynAllCombineAlbumLinks::IndexOfAlbumName(const QString &name) const {
  int first = -1;
  byName_.ForEachUnder(FoldedNameKey(name), [&](const TVynCombineAlbumItem *item) {
    // The list is sorted by that name, so a search usually finds the child where it is.
    const int found = FindSorted(item);
    // FindSorted can land on another child that compares equal, or miss in a list that
    // SetAlbumName left unsorted; IndexOf then walks the list.
    const int index = found >= 0 && Items(found) == item ? found : IndexOf(item);
    // Several children can share a key, so the smallest index is kept; -1 remains when the key
    // holds none.
    if (index >= 0 && (first < 0 || index < first))
      first = index;
  });
  return first;
}

void TVynAllCombineAlbumLinks::Clear() {
  // Keys are reset while the children are still listed, and the index is emptied before the base
  // Clear, so any DoRemoving during that Clear finds no key to remove.
  ForgetNameKeys();
  byName_.Clear();
  TVynVersionOneBlock::Clear();
}

void TVynAllCombineAlbumLinks::AlbumNameChanged(TVynCombineAlbumItem *item) {
  // Only a child the index holds is re-filed; probes and children not yet added stay out.
  if (item->nameKey_)
    IndexName(item);
}

void TVynAllCombineAlbumLinks::ForgetNameKeys() {
  for (int i = 0; i < Count(); ++i)
    if (auto *album = dynamic_cast<TVynCombineAlbumItem *>(Items(i)))
      album->nameKey_.reset();
}

void TVynAllCombineAlbumLinks::RebuildChildIndexes() {
  TVynVersionOneBlock::RebuildChildIndexes();
  // Keys go first, so the UnindexName inside IndexName does not try to remove stale keys from the
  // emptied index.
  ForgetNameKeys();
  byName_.Clear();
  for (int i = 0; i < Count(); ++i)
    IndexName(Items(i));
}

bool TVynAllCombineAlbumLinks::ChildIndexesFit(qsizetype count) const {
  // Both the base indexes and byName_ must fit count entries.
  return TVynVersionOneBlock::ChildIndexesFit(count) && byName_.Fits(count);
}

void TVynAllCombineAlbumLinks::GrowChildIndexFor(qsizetype count) {
  // One index per call, as the caller asks for brief steps.
  if (!TVynVersionOneBlock::ChildIndexesFit(count))
    TVynVersionOneBlock::GrowChildIndexFor(count);
  else
    byName_.GrowOneFor(count);
}

void TVynAllCombineAlbumLinks::DoAdded(TUltraLinkObject *item) {
  TVynVersionOneBlock::DoAdded(item);
  IndexName(item);
}

void TVynAllCombineAlbumLinks::DoInserted(int index, TUltraLinkObject *item) {
  TVynVersionOneBlock::DoInserted(index, item);
  IndexName(item);
}

void TVynAllCombineAlbumLinks::DoRemoving(TUltraLinkObject *item) {
  TVynVersionOneBlock::DoRemoving(item);
  // The album leaves byName_ under the key it was filed under.
  if (auto *album = dynamic_cast<TVynCombineAlbumItem *>(item))
    UnindexName(album);
}

void TVynAllCombineAlbumLinks::IndexName(TUltraLinkObject *item) {
  auto *album = dynamic_cast<TVynCombineAlbumItem *>(item);
  if (album == nullptr)
    return;
  // Any earlier entry is dropped first, so a renamed child is never filed under two keys.
  UnindexName(album);
  QString key = FoldedNameKey(album->AlbumName());
  byName_.Add(key, album);
  album->nameKey_ = std::move(key);
}

void TVynAllCombineAlbumLinks::UnindexName(TVynCombineAlbumItem *item) {
  if (!item->nameKey_)
    return;
  // Removes under the stored key, not the current AlbumName, which may already have changed.
  byName_.Remove(item, *item->nameKey_);
  item->nameKey_.reset();
}

int TVynAllCombineAlbumLinks::IndexOfAlbumId(qint32 albumId) const {
  // A linear scan, because AlbumId has no index here.
  return IndexWhere([&](const TVynCombineAlbumItem &item) { return item.AlbumId == albumId; });
}
