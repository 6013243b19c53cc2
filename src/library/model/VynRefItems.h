#pragma once

// References by identifier: the entries through which a library list holds songs, files
// or albums of another group. A reference stores only the identifier and finds the entity
// through the identifier index of its group in the manager. Song and album references
// cache the pointer in memory (see below); a file reference keeps the file it found while
// the file knows it as its folder reference (TVynFileItem::FolderRef), which the file drops
// when it leaves the Files group or is destroyed, and asks the index otherwise.
//
// Song and album references enter the back-reference list of the entity they resolve to,
// and leave it when they forget it or are destroyed. An entity that is destroyed deletes
// each of its references that is a child of a list and makes the others (a reference held
// as a field) forget it; those resolve their identifier again on their next use.
//
// Blocks: the TUltraItemObject block (an empty child list) first, then
//   TVynRefSongItem   Integer 1, Integer SongId
//   TVynRefFileItem   Integer 1, Integer FileId, Integer reserved
//   TVynRefAlbumItem  Integer 1, Integer AlbumId
// A song reference resolves at once when loaded; file and album references on first use.

#include "library/model/VynBlockPool.h"
#include "library/model/VynMediaItem.h"

class TVynAlbumItem;
class TVynFileItem;
class TVynSongItem;

// The shared part of the song and album references: the identifier, and the cached entity,
// whose back references hold this reference for as long as it is cached. TRef names the
// entity's group (LookUp) and the name the references are ordered by (NameOf).
template <class TRef, class TEntity> class TVynEntityRef : public TVynMediaItemObject {
public:
  using TVynMediaItemObject::TVynMediaItemObject;

  // Called by the entity that is going: the cache goes without leaving its list.
  void ForgetEntity() { entity_ = nullptr; }

protected:
  // Stores the identifier; a different one drops the cached entity.
  void StoreId(qint32 id) {
    if (id != id_) {
      SetCached(nullptr);
      VynNoteListChanged();
    }
    id_ = id;
  }
  // The cached entity, else the one of the identifier (cached when found); nullptr for an
  // identifier of 0 or below or an entity that does not exist.
  TEntity *Resolve() {
    if (id_ > 0 && entity_ == nullptr)
      if (TVynMediaManager *manager = GetMediaManager())
        SetCached(TRef::LookUp(*manager, id_));
    return id_ > 0 ? entity_ : nullptr;
  }
  void SetCached(TEntity *entity) {
    if (entity == entity_)
      return;
    if (entity_)
      entity_->BackRefs().Remove(static_cast<TRef *>(this));
    entity_ = entity;
    if (entity_)
      entity_->BackRefs().Add(static_cast<TRef *>(this));
  }
  // -1 when either identifier is 0 or below or either entity is missing; otherwise the
  // names, ASCII letters folded. The list's sort mode is ignored.
  qint32 CompareByName(const TUltraLinkObject *other) const {
    auto *ref = UltraCast<const TRef>(other);
    if (ref == nullptr)
      return -1;
    // Resolving fills the caches only; the references stay what they were.
    TEntity *mine = const_cast<TVynEntityRef *>(this)->Resolve();
    TEntity *theirs =
        const_cast<TVynEntityRef *>(static_cast<const TVynEntityRef *>(ref))->Resolve();
    if (mine == nullptr || theirs == nullptr)
      return -1;
    return UltraCompareTextNoCase(TRef::NameOf(*mine), TRef::NameOf(*theirs));
  }
  void SaveRef(TUltraStream &stream) {
    TVynMediaItemObject::SaveToStream(stream);
    stream.WriteInteger(1);
    stream.WriteInteger(id_);
  }
  // The parent block, then the identifier when the version is 1. The cache is dropped.
  void LoadRef(TUltraStream &stream) {
    TVynMediaItemObject::LoadFromStream(stream);
    SetCached(nullptr);
    if (stream.ReadInteger() == 1)
      id_ = stream.ReadInteger();
  }

  qint32 id_ = 0;
  TEntity *entity_ = nullptr;
};

class TVynRefSongItem : public TVynEntityRef<TVynRefSongItem, TVynSongItem>,
                        public TVynPooled<TVynRefSongItem> {
  ULTRA_CLASS(TVynRefSongItem)
  using TVynEntityRef::TVynEntityRef;
  ~TVynRefSongItem() override;

  qint32 SongId() const { return id_; }
  // Stores the identifier (a different one drops the cached song) and, above 0, resolves.
  void SetSongId(qint32 id);
  // The song of SongId, cached once found; nullptr for SongId 0 or below or a song that
  // does not exist (asked for again on the next call).
  TVynSongItem *GetSongItem();

  // By the songs' titles (see CompareByName), and for equal titles by SongId.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // Only into a song reference (another reference class raises EUltraException).
  void AssignTo(TUltraComponent &dest) const override;
  // Resolves at once.
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  static TVynSongItem *LookUp(TVynMediaManager &manager, qint32 id);
  static const QString &NameOf(const TVynSongItem &song);
};

class TVynRefFileItem : public TVynMediaItemObject, public TVynPooled<TVynRefFileItem> {
  ULTRA_CLASS(TVynRefFileItem)
  using TVynMediaItemObject::TVynMediaItemObject;
  ~TVynRefFileItem() override;

  qint32 Reserved = 0; // stored and copied, used by nothing else

  qint32 FileId() const { return fileId_; }
  // Stores the identifier and, above 0, resolves, raising as GetFileItem does.
  void SetFileId(qint32 id);
  // The file of FileId in the Files group now. Throws EUltraException "Cannot get TFileItem
  // from FileId : <id>" when there is none.
  TVynFileItem *GetFileItem();
  // Called by the file kept, which leaves the Files group or goes.
  void ForgetFile() { file_ = nullptr; }

  // FileId minus the other's; the list's sort mode is ignored.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  static auto Fields();
  // Keeps File as found when no other reference keeps it; lets go of the one kept before.
  void Keep(TVynFileItem *file);

  qint32 fileId_ = 0;
  // The file found for FileId, whose FolderRef is this reference; nullptr. Eight bytes a
  // reference, which spare a view the identifier lookup of each row it shows.
  TVynFileItem *file_ = nullptr;
};

class TVynRefAlbumItem : public TVynEntityRef<TVynRefAlbumItem, TVynAlbumItem> {
  ULTRA_CLASS(TVynRefAlbumItem)
  using TVynEntityRef::TVynEntityRef;
  ~TVynRefAlbumItem() override;

  qint32 AlbumId() const { return id_; }
  // Stores the identifier (a different one drops the cached album) and, above 0, resolves,
  // raising as GetAlbumItem does.
  void SetAlbumId(qint32 id);
  // The album of AlbumId, cached once found. Throws EUltraException "Cannot get
  // TAlbumItem from AlbumId: <id>" when there is none.
  TVynAlbumItem *GetAlbumItem();

  // By the albums' names (see CompareByName).
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  // Does not resolve.
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  static TVynAlbumItem *LookUp(TVynMediaManager &manager, qint32 id);
  static const QString &NameOf(const TVynAlbumItem &album);
};
