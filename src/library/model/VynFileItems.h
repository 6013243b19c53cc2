#pragma once

// A library file (one media file on disk) and a scanned folder (listing its files by
// reference). Files live in the manager's Files group, folders in its Directories group.
//
// File record (written before the TUltraItemObject block, whose child list is empty):
//   Integer version (2)  Integer FileId  Integer DirId  String FileName
//   Integer FileType (low byte kept)  Integer SongId  FileSize  Integer SongLength
// FileSize is an Int64 in version 2 and an Integer in version 1; both are read. Another
// version is read as having no fields.
//
// Folder record: Integer version (1)  Integer DirId  String DirTitle  String Directory;
// then the catalogue block; then the TUltraItemObject block with one TVynRefFileItem per
// file. After loading, Title is DirTitle whatever the catalogue block held. ShareTypes and
// CreateTime are never stored.
//
// Paths compare exactly: under sort mode 1 the name keys compare with ASCII letters folded
// and, where that says equal, by their exact text.

#include "Components/EasySystem/Core/Media/VynSongType.h"
#include "library/model/VynMediaCenterTypes.h"
#include "library/model/VynBlockPool.h"
#include "library/model/VynMediaItem.h"

#include <QDateTime>
#include <memory>

class TVynSongItem;
class TVynDirectoryItem;
class TVynRefFileItem;

class TVynFileItem : public TVynMediaItemObject, public TVynPooled<TVynFileItem> {
  ULTRA_CLASS(TVynFileItem)
  explicit TVynFileItem(TUltraLinkObject *owner = nullptr);
  // Notes VynNoteEntityGone.
  ~TVynFileItem() override;

  qint32 FileId = 0;
  qint32 DirId = 0;
  TVynSongType FileType = mafMP3; // the format the media-formats module reported
  qint32 SongId = 0;
  qint64 FileSize = 0; // bytes
  qint32 SongLength = 0;

  // The full path. A file held by the Files group is found under its new path at once.
  const QString &FileName() const { return fileName_; }
  void SetFileName(const QString &name);

  // The song of SongId in the Songs group now (looked up whatever its value); nullptr.
  TVynSongItem *GetSongItem();
  // The folder of DirId, looked up the same way.
  TVynDirectoryItem *GetDirectoryItem();

  // Mode 0: FileId minus the other's. Mode 1: FileName + ZeroPad(DirId) of both when this
  // file's DirId is above 0, else the bare paths. Other modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;
  // The fields and the TUltraItemObject part.
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  // The folder reference that keeps this file as found (TVynRefFileItem::GetFileItem); it
  // forgets the file when the file leaves the Files group or is destroyed.
  TVynRefFileItem *FolderRef() const { return folderRef_; }
  void SetFolderRef(TVynRefFileItem *ref) { folderRef_ = ref; }
  void ForgetFolderRef();

private:
  QString fileName_;
  TVynRefFileItem *folderRef_ = nullptr; // the reference that keeps this file (see above)
};

class TVynDirectoryItem : public TVynMediaCatalogObject, public TVynPooled<TVynDirectoryItem> {
  ULTRA_CLASS(TVynDirectoryItem)
  explicit TVynDirectoryItem(TUltraLinkObject *owner = nullptr);

  qint32 DirId = 0;
  TVynShareDirTypes ShareTypes; // memory only
  QDateTime CreateTime;         // memory only

  // The name shown for the folder; setting it also sets the catalogue Title.
  const QString &DirTitle() const { return dirTitle_; }
  void SetDirTitle(const QString &title);
  // The full path. A folder held by the Directories group is found under its new path.
  const QString &Directory() const { return directory_; }
  void SetDirectory(const QString &path);

  int GetFileCount() const { return Count(); }
  // The file of the reference at Index; nullptr out of range. Throws EUltraException for
  // a reference whose file does not exist.
  TVynFileItem *GetFileItem(int index) const;
  // The reference to that file; nullptr when the folder has none. The references stand in
  // FileId order, so it is looked for by halves (a folder keeps no hash of them: most hold
  // a few files, and a hash per folder cost more than its files' references); a reference
  // out of that order (its FileId changed in place) is still found, by a walk of them all.
  TVynRefFileItem *FindFileRef(qint32 fileId) const;
  // Index of the first reference whose file's name (the path after its last "/") is Name,
  // compared exactly; -1 when none.
  int IndexOfFileName(const QString &name) const;
  // A new reference owned by the folder, not yet added.
  std::unique_ptr<TVynRefFileItem> NewFileRef();
  // Adds the reference in FileId order; its index, or that of the reference to the same
  // file already held (the caller then keeps Ref).
  int AddFileRef(std::unique_ptr<TVynRefFileItem> &ref);
  void Rename(const QString &newTitle) { SetDirTitle(newTitle); }

  // Mode 0: DirId minus the other's. Mode 1: DirTitle + " " + Directory of both. Other
  // modes: MinInt.
  qint32 Compare(const TUltraLinkObject *other) const override;
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  // Fills an empty Key with this item's name key.
  void NameKey(TVynKeyText &key) const;
  static auto Fields();

  QString dirTitle_;
  QString directory_;
};
