/*
 * Implements the three reference kinds. Song and album references leave the identifier, the cached
 * entity and the name comparison to TVynEntityRef, and supply only the group lookup (LookUp) and
 * the ordering name (NameOf). The file reference keeps its own identifier and file pointer, tied
 * to the file's FolderRef. Assigning between two different reference classes throws before
 * anything is copied. Setters store the identifier, then resolve it when it is above 0; a loaded
 * song reference resolves at once, while album and file references wait for their first use.
 */
#include "library/model/VynRefItems.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "library/model/VynFileItems.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"

namespace {

// The message of a reference class that is asked to take another reference's contents.
[[noreturn]] void ThrowForeignAssign(const TUltraComponent &dest) {
  // The message is chosen by the destination's class; any destination that is neither a song nor a
  // file reference gets the album message.
  if (dynamic_cast<const TVynRefSongItem *>(&dest))
    throw EUltraException("RefSongItem assign from other class type!");
  if (dynamic_cast<const TVynRefFileItem *>(&dest))
    throw EUltraException("RefFileItem assign from other class type!");
  throw EUltraException("RefAlbumItem assign from other class type!");
}

// True only when the destination is one of the three reference classes and the two most derived
// types differ. For example, a song reference into a file reference gives true, while a song
// reference into a plain TVynMediaItemObject gives false, so that copy goes on.
bool IsOtherReference(const TUltraComponent &source, const TUltraComponent &dest) {
  const bool isReference = dynamic_cast<const TVynRefSongItem *>(&dest) ||
                           dynamic_cast<const TVynRefFileItem *>(&dest) ||
                           dynamic_cast<const TVynRefAlbumItem *>(&dest);
  return isReference && typeid(source) != typeid(dest);
}

} // namespace

// ---- TVynRefSongItem ----

TVynRefSongItem::~TVynRefSongItem() {
  // Leaves the song's back-reference list, so the song holds no pointer to this freed reference.
  SetCached(nullptr);
}

TVynSongItem *TVynRefSongItem::LookUp(TVynMediaManager &manager, qint32 id) {
  // Resolve passes the result to SetCached, which also enters this reference in the song's back
  // references.
  return manager.GetSongs()->FindById(id);
}

const QString &TVynRefSongItem::NameOf(const TVynSongItem &song) {
  return song.Title;
}

void TVynRefSongItem::SetSongId(qint32 id) {
  // StoreId runs first, so a different identifier drops the old cached song before Resolve looks
  // the new one up.
  StoreId(id);
  if (id > 0)
    Resolve();
}

TVynSongItem *TVynRefSongItem::GetSongItem() {
  return Resolve();
}

qint32 TVynRefSongItem::Compare(const TUltraLinkObject *other) const {
  // Songs of one title stand in SongId order, so a list names each of its songs once.
  const qint32 byName = CompareByName(other);
  auto *ref = UltraCast<const TVynRefSongItem>(other);
  // Equal names fall back to the identifiers. For example, "Intro" and "intro" compare 0, so
  // SongIds 5 and 9 decide. A non-song other keeps CompareByName's -1.
  return byName != 0 || ref == nullptr ? byName : VynCompareIds(SongId(), ref->SongId());
}

void TVynRefSongItem::AssignTo(TUltraComponent &dest) const {
  // The check runs before the base copy, so a foreign destination receives nothing before the
  // exception.
  if (IsOtherReference(*this, dest))
    ThrowForeignAssign(dest);
  TVynMediaItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynRefSongItem *>(&dest)) {
    to->SetSongId(id_); // resolves as the setter does
    // Replaces whatever the setter cached with the source's cache; a source with nothing cached
    // leaves the destination to look the song up on its next Resolve.
    to->SetCached(entity_);
  }
}

void TVynRefSongItem::SaveToStream(TUltraStream &stream) {
  // Writes the parent block, then version 1 and the identifier.
  SaveRef(stream);
}

void TVynRefSongItem::LoadFromStream(TUltraStream &stream) {
  LoadRef(stream);
  // LoadRef has dropped the cache, so this is a fresh lookup made at load time.
  Resolve();
}

// ---- TVynRefFileItem ----

TVynRefFileItem::~TVynRefFileItem() {
  // Clears the file's FolderRef only if it still names this reference.
  Keep(nullptr);
}

void TVynRefFileItem::Keep(TVynFileItem *file) {
  // Order matters: the old file is released before the new one is taken. A file whose FolderRef is
  // already another reference is not kept, so with two references to file 7 only the first keeps
  // it and the second looks it up on every GetFileItem.
  if (file == file_)
    return;
  if (file_ && file_->FolderRef() == this)
    file_->SetFolderRef(nullptr);
  file_ = nullptr;
  if (file && file->FolderRef() == nullptr) {
    file->SetFolderRef(this);
    file_ = file;
  }
}

void TVynRefFileItem::SetFileId(qint32 id) {
  // A different identifier releases the kept file and reports the list change before the new
  // identifier is stored.
  if (id != fileId_) {
    Keep(nullptr);
    VynNoteListChanged();
  }
  fileId_ = id;
  // Resolving here makes a missing file throw from the setter.
  if (id > 0)
    GetFileItem();
}

TVynFileItem *TVynRefFileItem::GetFileItem() {
  // A file kept is still in the Files group (it lets go of this reference when it leaves);
  // its identifier may have been changed in place since.
  if (file_ && file_->FileId == fileId_)
    return file_;
  // An identifier of 0 or below skips the lookup and goes straight to the exception.
  TVynFileItem *file = fileId_ > 0 ? FindInGroup(fileId_, &TVynMediaManager::GetFiles) : nullptr;
  if (file == nullptr)
    throw EUltraException(QStringLiteral("Cannot get TFileItem from FileId : %1").arg(fileId_));
  Keep(file);
  return file;
}

qint32 TVynRefFileItem::Compare(const TUltraLinkObject *other) const {
  auto *ref = UltraCast<const TVynRefFileItem>(other);
  // MinInt when the other is not a file reference.
  return ref ? VynCompareIds(fileId_, ref->fileId_) : MinInt;
}

// The identifier is copied through its setter, which resolves it (and raises without a file).
auto TVynRefFileItem::Fields() {
  using R = TVynRefFileItem;
  // The tuple order is the stream order: FileId, then Reserved.
  return std::tuple{TUltraSetOnCopy{&R::fileId_, &R::SetFileId}, TUltraField{&R::Reserved}};
}

void TVynRefFileItem::AssignTo(TUltraComponent &dest) const {
  if (IsOtherReference(*this, dest))
    ThrowForeignAssign(dest);
  TVynMediaItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynRefFileItem *>(&dest))
    CopyRecordFields(*this, *to, Fields());
}

void TVynRefFileItem::SaveToStream(TUltraStream &stream) {
  TVynMediaItemObject::SaveToStream(stream);
  SaveRecordFields(stream, 1, *this, Fields());
}

void TVynRefFileItem::LoadFromStream(TUltraStream &stream) {
  // The kept file is released first, because the loaded identifier may differ; nothing resolves
  // until GetFileItem.
  Keep(nullptr);
  TVynMediaItemObject::LoadFromStream(stream);
  LoadRecordFields(stream, 1, *this, Fields());
}

// ---- TVynRefAlbumItem ----

TVynRefAlbumItem::~TVynRefAlbumItem() {
  // Leaves the album's back-reference list.
  SetCached(nullptr);
}

TVynAlbumItem *TVynRefAlbumItem::LookUp(TVynMediaManager &manager, qint32 id) {
  return manager.GetAlbums()->FindById(id);
}

const QString &TVynRefAlbumItem::NameOf(const TVynAlbumItem &album) {
  return album.AlbumName();
}

void TVynRefAlbumItem::SetAlbumId(qint32 id) {
  StoreId(id);
  if (id > 0)
    GetAlbumItem();
}

TVynAlbumItem *TVynRefAlbumItem::GetAlbumItem() {
  // A null from Resolve, including for an identifier of 0 or below, becomes the exception.
  if (TVynAlbumItem *album = Resolve())
    return album;
  throw EUltraException(QStringLiteral("Cannot get TAlbumItem from AlbumId: %1").arg(id_));
}

qint32 TVynRefAlbumItem::Compare(const TUltraLinkObject *other) const {
  // Only names count, so references to two albums with the same name compare 0.
  return CompareByName(other);
}

void TVynRefAlbumItem::AssignTo(TUltraComponent &dest) const {
  if (IsOtherReference(*this, dest))
    ThrowForeignAssign(dest);
  TVynMediaItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynRefAlbumItem *>(&dest)) {
    to->SetAlbumId(id_); // resolves as the setter does
    to->SetCached(entity_);
  }
}

void TVynRefAlbumItem::SaveToStream(TUltraStream &stream) {
  SaveRef(stream);
}

void TVynRefAlbumItem::LoadFromStream(TUltraStream &stream) {
  // LoadRef drops the cache and does not look the album up.
  LoadRef(stream);
}
