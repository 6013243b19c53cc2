#pragma once

// The five groups of the core entities: files, folders, songs, albums and artists. Each is
// a sorted list (sort mode 1, the name key of its children) with the identifier index of
// TVynMediaItemObject (TVynIdIndex: an array by identifier, a hash for the others), created
// and owned by the manager.
//
// Group blocks, each followed by the TUltraItemObject block with the children:
//   TVynAllFileLinks    Integer 2, Int64 TotalSize (read only when the version is 2)
//   the other four      Integer 1 (read and ignored)
//
// The files and the folders groups also keep an exact-path index (FileName, Directory to
// the child): a path is found whatever order the name keys put it in, and only under its
// exact spelling. It follows every add, insert, delete, clear and load, and a child's
// change of path. It holds each child under the hash of its path, not under a copy of the
// path (a node of 16 bytes instead of 32, one per file), and a find compares the paths of
// the children it meets there.

#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "library/model/VynAlbumItems.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynSongItem.h"

#include <functional>
#include <memory>
#include <optional>

// Fills Item, a child made for Group (it names the group as its parent, so it compares in
// the group's sort mode and finds the group's manager) but not among its children: a probe
// of a sorted search, or a child about to be added. Fill runs while Item names no parent,
// since a catalogue's title setter looks for the object among its parent's children (a
// walk of the whole group, for every file or song a scan adds) to re-sort a renamed child.
template <class TItem, class TGroup, class F>
void VynFillUnlisted(TItem &item, TGroup &group, F fill) {
  item.Parent = nullptr;
  fill(item);
  item.Parent = &group;
}

// The shared shape of the five groups: TChild children indexed by their IdField.
template <class TChild, qint32 TChild::*IdField>
class TVynIdentifiedGroup : public TVynMediaGroupObject {
public:
  explicit TVynIdentifiedGroup(TUltraLinkObject *owner = nullptr) : TVynMediaGroupObject(owner) {
    InitSortedByName();
  }

  // The child with that identifier; nullptr when absent.
  TChild *FindById(qint32 id) const { return UltraCast<TChild>(FindChildById(id)); }
  // The child at Index; nullptr out of range.
  TChild *Child(int index) const { return UltraCast<TChild>(Items(index)); }
  // TChild children only: another class stored in the group's file is damage, as an unknown
  // one is (the program takes every child for a TChild).
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override {
    return OnlyOf<TChild>(TVynMediaGroupObject::CreateItemByClassName(className));
  }

  // Keeps the path index on a child's move from OldPath (a no-op for a child the group
  // does not hold).
  void ChildPathChanged(TChild *child, const QString &oldPath, const QString &newPath) {
    pathIndex_.Move(child, PathKey(oldPath), PathKey(newPath));
  }

  void Clear() override {
    pathIndex_.Clear();
    TVynMediaGroupObject::Clear();
  }
  void LoadFromStream(TUltraStream &stream) override {
    LoadGroupBlock(stream);
    TVynMediaGroupObject::LoadFromStream(stream);
  }
  void SaveToStream(TUltraStream &stream) override {
    SaveGroupBlock(stream);
    TVynMediaGroupObject::SaveToStream(stream);
  }

protected:
  // A child owned by the group, not yet added: an identifier above 0 is kept, otherwise
  // the manager's next one is taken.
  std::unique_ptr<TChild> NewIdentifiedChild(qint32 id, qint32 (TVynMediaManager::*nextId)()) {
    auto child = std::make_unique<TChild>(this);
    TVynMediaManager *manager = GetMediaManager();
    child.get()->*IdField = id > 0 || manager == nullptr ? id : (manager->*nextId)();
    return child;
  }
  virtual void LoadGroupBlock(TUltraStream &stream) { stream.ReadInteger(); }
  virtual void SaveGroupBlock(TUltraStream &stream) { stream.WriteInteger(1); }
  // The exact path a child is found under; none for groups without a path index.
  virtual std::optional<QString> ChildPath(const TChild *) const { return std::nullopt; }
  // A child at that exact path; nullptr when none.
  TChild *FindByExactPath(const QString &path) const {
    return pathIndex_.FindWhere(PathKey(path), [&](const TChild *child) {
      const std::optional<QString> held = ChildPath(child);
      return held && *held == path;
    });
  }

  std::optional<qint32> ChildIdentifier(const TUltraLinkObject *child) const override {
    auto *item = dynamic_cast<const TChild *>(child);
    return item ? std::optional<qint32>(item->*IdField) : std::nullopt;
  }
  void RebuildChildIndexes() override {
    TVynMediaGroupObject::RebuildChildIndexes();
    pathIndex_.Clear();
    for (int i = 0; i < Count(); ++i)
      IndexPath(Items(i));
  }
  bool ChildIndexesFit(qsizetype count) const override {
    return TVynMediaGroupObject::ChildIndexesFit(count) && pathIndex_.Fits(count);
  }
  void GrowChildIndexFor(qsizetype count) override {
    if (TVynMediaGroupObject::ChildIndexesFit(count))
      pathIndex_.GrowOneFor(count);
    else
      TVynMediaGroupObject::GrowChildIndexFor(count);
  }
  void DoAdded(TUltraLinkObject *item) override {
    TVynMediaGroupObject::DoAdded(item);
    IndexPath(item);
  }
  void DoInserted(int index, TUltraLinkObject *item) override {
    TVynMediaGroupObject::DoInserted(index, item);
    IndexPath(item);
  }
  void DoRemoving(TUltraLinkObject *item) override {
    TVynMediaGroupObject::DoRemoving(item);
    if (auto *child = dynamic_cast<TChild *>(item)) {
      const std::optional<QString> path = ChildPath(child);
      pathIndex_.Remove(child, path ? std::optional<size_t>(PathKey(*path)) : std::nullopt);
    }
  }

private:
  void IndexPath(TUltraLinkObject *item) {
    auto *child = dynamic_cast<TChild *>(item);
    if (std::optional<QString> path = child ? ChildPath(child) : std::nullopt)
      pathIndex_.Add(PathKey(*path), child);
  }
  static size_t PathKey(const QString &path) { return qHash(path); }

  TVynChildIndex<size_t, TChild> pathIndex_;
};

class TVynAllFileLinks : public TVynIdentifiedGroup<TVynFileItem, &TVynFileItem::FileId> {
  ULTRA_CLASS(TVynAllFileLinks)
  using TNotifyEvent = std::function<void(TVynAllFileLinks *sender)>;
  using TVynIdentifiedGroup::TVynIdentifiedGroup;

  // Bytes of the library files that exist on disk; 0 means not counted yet.
  qint64 TotalSize = 0;
  TNotifyEvent OnTotalSizeChanged; // when SetTotalSize changes the total

  int GetFileCount() const { return Count(); }
  TVynFileItem *GetFileItem(int index) const { return Child(index); }
  // Index of a file whose FileName is exactly FileName (for one path in two folders, one of
  // them); -1 when none.
  int IndexOfFileName(const QString &fileName) const;
  // Adds the file; when it was taken and exists on disk, its size joins TotalSize. The
  // index of the file, or of the equal file already held (File then stays with the caller).
  int AddFile(std::unique_ptr<TVynFileItem> &file);
  // The same for a file just found on disk with DiskSize bytes (below 0: not there).
  int AddFile(std::unique_ptr<TVynFileItem> &file, qint64 diskSize);
  // A file with the manager's next FileId, owned by the group, not yet added.
  std::unique_ptr<TVynFileItem> NewFileItem() {
    return NewIdentifiedChild(0, &TVynMediaManager::NewFileId);
  }
  // TotalSize; counted first (without OnTotalSizeChanged) while it is 0.
  qint64 GetTotalSize();
  void SetTotalSize(qint64 size);

protected:
  void LoadGroupBlock(TUltraStream &stream) override;
  void SaveGroupBlock(TUltraStream &stream) override;
  std::optional<QString> ChildPath(const TVynFileItem *file) const override {
    return file->FileName();
  }
  // A file that leaves while it exists on disk takes its size out of the total.
  void DoDeleting(int index) override;

private:
  void CountTotalSize();
  // A file just taken, of DiskSize bytes on disk (below 0: not there), joins TotalSize.
  void CountAddedFile(qint64 diskSize);
};

class TVynAllDirectoryLinks
    : public TVynIdentifiedGroup<TVynDirectoryItem, &TVynDirectoryItem::DirId> {
  ULTRA_CLASS(TVynAllDirectoryLinks)
  using TVynIdentifiedGroup::TVynIdentifiedGroup;

  int GetDirectoryCount() const { return Count(); }
  TVynDirectoryItem *GetDirectoryItem(int index) const { return Child(index); }
  // Index of the folder of that title and path; -1 when none.
  int IndexOfDirectory(const QString &dirTitle, const QString &directory) const;
  // The folder whose Directory is exactly Path; nullptr when none.
  TVynDirectoryItem *FindByPath(const QString &path) const { return FindByExactPath(path); }
  int AddDirectory(std::unique_ptr<TVynDirectoryItem> &directory) { return Add(directory); }
  // A folder owned by the group, not yet added; the manager gives it its DirId.
  std::unique_ptr<TVynDirectoryItem> NewDirectoryItem() {
    return std::make_unique<TVynDirectoryItem>(this);
  }

protected:
  std::optional<QString> ChildPath(const TVynDirectoryItem *directory) const override {
    return directory->Directory();
  }
};

class TVynAllSongLinks : public TVynIdentifiedGroup<TVynSongItem, &TVynSongItem::SongId> {
  ULTRA_CLASS(TVynAllSongLinks)
  using TVynIdentifiedGroup::TVynIdentifiedGroup;

  int GetSongCount() const { return Count(); }
  TVynSongItem *GetSongItem(int index) const { return Child(index); }
  int AddSong(std::unique_ptr<TVynSongItem> &song) { return Add(song); }
  // A song owned by the group, not yet added: a SongId above 0 is kept, otherwise the
  // manager's next one is taken.
  std::unique_ptr<TVynSongItem> NewSongItem(qint32 songId) {
    return NewIdentifiedChild(songId, &TVynMediaManager::NewSongId);
  }
};

class TVynAllAlbumLinks : public TVynIdentifiedGroup<TVynAlbumItem, &TVynAlbumItem::AlbumId> {
  ULTRA_CLASS(TVynAllAlbumLinks)
  using TVynIdentifiedGroup::TVynIdentifiedGroup;

  int GetAlbumCount() const { return Count(); }
  TVynAlbumItem *GetAlbumItem(int index) const { return Child(index); }
  int AddAlbum(std::unique_ptr<TVynAlbumItem> &album) { return Add(album); }
  // Index of the album of that artist and name (by name alone for an ArtistId of 0 or
  // below); -1 when none.
  int IndexOfAlbum(qint32 artistId, const QString &albumName) const;
  // An album owned by the group, not yet added: an AlbumId above 0 is kept, otherwise the
  // manager's next one is taken.
  std::unique_ptr<TVynAlbumItem> NewAlbumItem(qint32 albumId) {
    return NewIdentifiedChild(albumId, &TVynMediaManager::NewAlbumId);
  }
};

class TVynAllArtistLinks : public TVynIdentifiedGroup<TVynArtistItem, &TVynArtistItem::ArtistId> {
  ULTRA_CLASS(TVynAllArtistLinks)
  using TVynIdentifiedGroup::TVynIdentifiedGroup;

  int GetArtistCount() const { return Count(); }
  TVynArtistItem *GetArtistItem(int index) const { return Child(index); }
  // Index of the artist of that name and type (any type for aitNone), as sort mode 3
  // compares them; -1 when none. The group's Tag stays 1.
  int IndexOfArtist(const QString &artistName, TVynArtistItemType artistType);
  // Back in sort mode 1, then Add.
  int AddArtist(std::unique_ptr<TVynArtistItem> &artist);
  // An artist owned by the group, not yet added; the manager gives it its ArtistId.
  std::unique_ptr<TVynArtistItem> NewArtistItem() { return std::make_unique<TVynArtistItem>(this); }
};
