/*
 * Library files and scanned folders: their path setters, comparisons, copying and versioned
 * records. A path change tells the parent the old and new paths when that parent is the Files or
 * Directories group, so the group's path index follows. A folder lists its files as
 * TVynRefFileItem children in FileId order, which FindFileRef searches by halves. A file keeps a
 * pointer to the one reference that holds it and tells that reference to forget it when it goes.
 */
#include "library/model/VynFileItems.h"

#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"
#include "library/model/VynMediaGroups.h"
#include "library/model/VynMediaManager.h"
#include "library/model/VynRefItems.h"

#include <utility>

namespace {

constexpr qint32 FileVersion = 2;

// The path goes through its setter, which keeps the Files group's path index true.
constexpr auto FileFields() {
  using R = TVynFileItem;
  return std::tuple{TUltraField{&R::FileId},
                    TUltraField{&R::DirId},
                    TUltraProperty{&R::FileName, &R::SetFileName},
                    TUltraField{&R::FileType},
                    TUltraField{&R::SongId},
                    TUltraInt64Since{&R::FileSize, 2},
                    TUltraField{&R::SongLength}};
}

} // namespace

// ---- TVynFileItem ----

TVynFileItem::~TVynFileItem() {
  // The folder reference is told first so it drops its pointer before the file is gone.
  ForgetFolderRef();
  VynNoteEntityGone();
}

void TVynFileItem::ForgetFolderRef() {
  // Clearing the pointer before calling ForgetFile makes a second call do nothing.
  if (TVynRefFileItem *ref = std::exchange(folderRef_, nullptr))
    ref->ForgetFile();
}

TVynFileItem::TVynFileItem(TUltraLinkObject *owner) : TVynMediaItemObject(owner) {
  SetSorted(true);
}

void TVynFileItem::SetFileName(const QString &name) {
  // An unchanged path returns early, so the group's index is not touched.
  if (name == fileName_)
    return;
  const QString oldName = std::exchange(fileName_, name);
  VynNoteEntityGone();
  // The group needs the old path to move this file's entry in its index; a parent of any other
  // type is not told.
  if (auto *group = dynamic_cast<TVynAllFileLinks *>(Parent))
    group->ChildPathChanged(this, oldName, fileName_);
}

TVynSongItem *TVynFileItem::GetSongItem() {
  // Unlike an album's artist lookup, SongId is looked up even when 0 or below.
  return FindInGroup(SongId, &TVynMediaManager::GetSongs);
}

TVynDirectoryItem *TVynFileItem::GetDirectoryItem() {
  return FindInGroup(DirId, &TVynMediaManager::GetDirectories);
}

qint32 TVynFileItem::Compare(const TUltraLinkObject *other) const {
  auto *file = UltraCast<const TVynFileItem>(other);
  if (file == nullptr)
    return MinInt;
  return CompareInSortMode(FileId, file->FileId, [&] {
    // Only this file's DirId chooses; with DirId 0 or below the bare paths compare.
    if (DirId <= 0)
      return VynComparePathKeys(fileName_, file->fileName_);
    TVynKeyText mine, theirs;
    // The padded DirId after the path keeps two files of one path under different folders apart,
    // ordered by DirId.
    mine.Add(fileName_).AddPadded(DirId);
    theirs.Add(file->fileName_).AddPadded(file->DirId);
    return VynComparePathKeys(mine, theirs);
  });
}

void TVynFileItem::AssignTo(TUltraComponent &dest) const {
  TVynMediaItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynFileItem *>(&dest))
    CopyRecordFields(*this, *to, FileFields());
}

void TVynFileItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, FileVersion, *this, FileFields());
  TVynMediaItemObject::SaveToStream(stream);
}

void TVynFileItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, FileVersion, *this, FileFields());
  // A stored value of 0x0103, for example, loads as 0x03.
  FileType = TVynSongType(FileType & 0xFF); // only the low byte is kept
  TVynMediaItemObject::LoadFromStream(stream);
}

// ---- TVynDirectoryItem ----

TVynDirectoryItem::TVynDirectoryItem(TUltraLinkObject *owner) : TVynMediaCatalogObject(owner) {
  InitSortedByName();
}

void TVynDirectoryItem::SetDirTitle(const QString &title) {
  dirTitle_ = title;
  SetTitle(title);
}

void TVynDirectoryItem::SetDirectory(const QString &path) {
  if (path == directory_)
    return;
  const QString oldPath = std::exchange(directory_, path);
  // Unlike a file, a folder's path change does not call VynNoteEntityGone.
  if (auto *group = dynamic_cast<TVynAllDirectoryLinks *>(Parent))
    group->ChildPathChanged(this, oldPath, directory_);
}

TVynFileItem *TVynDirectoryItem::GetFileItem(int index) const {
  auto *ref = UltraCast<TVynRefFileItem>(Items(index));
  return ref ? ref->GetFileItem() : nullptr;
}

TVynRefFileItem *TVynDirectoryItem::FindFileRef(qint32 fileId) const {
  const auto refAt = [this](int index) { return UltraCast<TVynRefFileItem>(Items(index)); };
  // For references with FileIds 2, 5 and 9 and fileId 9: middle 1 holds 5, so low becomes 2, and
  // middle 2 finds it.
  int low = 0, high = Count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    TVynRefFileItem *ref = refAt(middle);
    // A child that is not a file reference ends the search and falls through to the walk.
    if (ref == nullptr)
      break;
    if (ref->FileId() == fileId)
      return ref;
    if (ref->FileId() < fileId)
      low = middle + 1;
    else
      high = middle - 1;
  }
  // Also reached when the fileId is absent, so a miss always costs a full walk.
  for (int i = 0; i < Count(); ++i)
    if (TVynRefFileItem *ref = refAt(i); ref && ref->FileId() == fileId)
      return ref;
  return nullptr;
}

int TVynDirectoryItem::IndexOfFileName(const QString &name) const {
  for (int i = 0; i < Count(); ++i) {
    TVynFileItem *file = GetFileItem(i);
    if (file == nullptr)
      continue;
    const QString &path = file->FileName();
    // lastIndexOf gives -1 when there is no "/", so the whole path is compared; "/music/a.mp3"
    // compares as "a.mp3".
    if (QStringView(path).mid(path.lastIndexOf(u'/') + 1) == name)
      return i;
  }
  return -1;
}

std::unique_ptr<TVynRefFileItem> TVynDirectoryItem::NewFileRef() {
  return std::make_unique<TVynRefFileItem>(this);
}

int TVynDirectoryItem::AddFileRef(std::unique_ptr<TVynRefFileItem> &ref) {
  return Add(ref);
}

void TVynDirectoryItem::NameKey(TVynKeyText &key) const {
  // Title "Rock" and path "/m" give the key "Rock /m", so folders of one title order by path.
  key.Add(dirTitle_).Add(u" ").Add(directory_);
}

qint32 TVynDirectoryItem::Compare(const TUltraLinkObject *other) const {
  auto *directory = UltraCast<const TVynDirectoryItem>(other);
  if (directory == nullptr)
    return MinInt;
  return CompareInSortMode(DirId, directory->DirId,
                           [&] {
                             TVynKeyText mine, theirs;
                             NameKey(mine);
                             directory->NameKey(theirs);
                             return VynComparePathKeys(mine, theirs);
                           });
}

// The title is copied through its setter, which sets Title and so sorts a sorted group; the
// path goes through its setter, which keeps the Directories group's path index true.
auto TVynDirectoryItem::Fields() {
  using R = TVynDirectoryItem;
  return std::tuple{TUltraField{&R::DirId}, TUltraSetOnCopy{&R::dirTitle_, &R::SetDirTitle},
                    TUltraProperty{&R::Directory, &R::SetDirectory}};
}

void TVynDirectoryItem::AssignTo(TUltraComponent &dest) const {
  TVynMediaCatalogObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynDirectoryItem *>(&dest);
  if (to == nullptr)
    return;
  CopyRecordFields(*this, *to, Fields());
  // These are copied here though no record stores them, so a copy carries them and a load does
  // not.
  to->ShareTypes = ShareTypes;
  to->CreateTime = CreateTime;
}

void TVynDirectoryItem::SaveToStream(TUltraStream &stream) {
  SaveRecordFields(stream, 1, *this, Fields());
  TVynMediaCatalogObject::SaveToStream(stream);
}

void TVynDirectoryItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, 1, *this, Fields());
  TVynMediaCatalogObject::LoadFromStream(stream);
  // Set after the base block so Title is DirTitle whatever that block held.
  title_ = dirTitle_;
}
