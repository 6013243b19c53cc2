#pragma once

// The records the download centre keeps of its downloads:
//  - TVynLocalDownloadManager, the catalog of finished and deleted downloads: a tree of
//    nodes under RootNode whose two fixed nodes are the finished-downloads node (kind 1)
//    and the deleted-downloads node (kind 3); each entry holds a copy of a download job.
//    The centre keeps it in "LocalDownMan.dat".
//  - TVynSongDownloadItemExData, the record the centre hangs on each of its jobs as the
//    job's Data: the search result the job came from, the catalog node the finished file
//    goes to, and one notice entry per candidate URL.
// Plain object-model trees; nothing here downloads.
//
// Catalog file (TUltraStream primitives): Integer version (1), RootNode's node block, then
//   the manager's TUltraItemObject block.
// Node block: Integer version (1), Integer Kind, String Title, String reserved, the job's
//   block (its resume record, then its TUltraItemObject block), Boolean the job has user
//   data, the user data (OnSaveUserData), then the TUltraItemObject block holding the child
//   nodes. The finished and deleted node classes write an Integer 1 before the node block.
// Ex-data block: Integer version (1), the search result record, String CatalogName, then
//   the TUltraItemObject block holding the notice entries. Another version reads no more.
//
// Saves made off the saving thread: the catalog keeps the bytes each entry had at its last
// save (TUltraChildRecords, UltraObjects.h), so a save makes anew only the entries that
// came or changed since (MakeSaveAhead a few milliseconds at a time, then TakeSaveBytes at
// once), and another thread writes the bytes. An entry that comes or leaves is seen by the
// tree itself; a change of an entry's own fields after it came is told with MarkChanged.
//
// A job held by a catalog node owns its Data: the node frees it as a TUltraComponent (the
// centre stores a TVynSongDownloadItemExData there), and a copy of the node gets a copy of
// it when the data is an IVynLocalDownUserData (the catalog knows no class of user data).

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <memory>

class TUltraTextStore;
class TUltraMultiDownloadItem;
class TVynLocalDownloadManager;

// What a catalog node asks of its job's user data (the job's Data, a TUltraComponent):
// a copy for another job, which the node that holds that job will own and free.
class IVynLocalDownUserData {
public:
  virtual std::unique_ptr<TUltraComponent> CopyForJob(TUltraMultiDownloadItem *Job) const = 0;

protected:
  ~IVynLocalDownUserData() = default;
};

class TVynLocalDownItemObject : public TUltraItemObject {
  ULTRA_CLASS(TVynLocalDownItemObject)
  enum : quint8 { kPlain = 0, kCompleteNode = 1, kCompleteEntry = 2, kTrash = 3 };

  // Manager: the owner's when the owner is a node, the owner itself when it is the
  // manager, else none.
  explicit TVynLocalDownItemObject(TUltraLinkObject *owner = nullptr);
  ~TVynLocalDownItemObject() override;

  TVynLocalDownloadManager *Manager = nullptr;
  quint8 Kind = kPlain;
  QString Title;
  QString Reserved; // kept and stored, not otherwise used
  // The copy of a job; bound to no download manager.
  TUltraMultiDownloadItem *DownloadItem() const { return downloadItem_.get(); }

  // The child node at Index, nullptr when out of range (Insert places one).
  TVynLocalDownItemObject *GetItem(int Index) const;

  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

protected:
  // A child that comes or leaves is marked for the manager's next save.
  void DoAdded(TUltraLinkObject *item) override;
  void DoInserted(int index, TUltraLinkObject *item) override;
  void DoRemoving(TUltraLinkObject *item) override;

private:
  std::unique_ptr<TUltraMultiDownloadItem> downloadItem_;
};

// A finished entry (kind 2 at creation; the finished-downloads node is one with kind 1).
class TVynLocalDownCompleteItem : public TVynLocalDownItemObject {
  ULTRA_CLASS(TVynLocalDownCompleteItem)
  explicit TVynLocalDownCompleteItem(TUltraLinkObject *owner = nullptr);
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

// The deleted-downloads node or a deleted entry (kind 3).
class TVynLocalDownTrashItem : public TVynLocalDownItemObject {
  ULTRA_CLASS(TVynLocalDownTrashItem)
  explicit TVynLocalDownTrashItem(TUltraLinkObject *owner = nullptr);
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;
};

class TVynLocalDownloadManager : public TUltraItemObject {
  ULTRA_CLASS(TVynLocalDownloadManager)
  explicit TVynLocalDownloadManager(TUltraLinkObject *owner = nullptr);
  ~TVynLocalDownloadManager() override;

  // The store the two fixed titles are looked up in ("CatalogTitle_DownloadComplete",
  // "CatalogTitle_DownloadDeleted"); set by the owner, not owned.
  TUltraTextStore *slMain = nullptr;
  TVynLocalDownItemObject *RootNode() const { return root_.get(); }
  TVynLocalDownItemObject *CompleteNode = nullptr;
  TVynLocalDownItemObject *TrashNode = nullptr;
  // Read or write an entry's user data; Sender is the entry's job. The owner assigns both.
  TUltraLoadStreamEvent OnLoadUserData;
  TUltraLoadStreamEvent OnSaveUserData;

  // RootNode emptied, then the two fixed nodes added and titled.
  void InitCatalog();
  // Deletes the entry holding that very job.
  void RemoveDownloadItem(TUltraMultiDownloadItem *Job);
  // Depth first from RootNode's children; titles compare case-insensitively; nullptr for
  // an empty Title or none.
  TVynLocalDownItemObject *FindCatalogByTitle(const QString &Title) const;
  bool FindDownloadItem(const TUltraMultiDownloadItem *Job, TVynLocalDownItemObject *&Parent,
                        int &Index) const;
  TVynLocalDownItemObject *FindNodeByKind(quint8 Kind) const;
  // Index among CompleteNode's children of the first whose job's TargetPath is Path
  // (exactly: paths are case-sensitive); -1.
  int IndexOfCompletedFile(const QString &Path) const;
  // New entries bound to the manager, not yet in the tree.
  std::unique_ptr<TVynLocalDownCompleteItem> CreateCompleteNode();
  std::unique_ptr<TVynLocalDownTrashItem> CreateTrashNode();
  // The fixed titles from the active language of slMain.
  void SetCatalogTitles();

  bool LoadFromFile(const QString &fileName) override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

  // ---- saves made in steps ----
  // Makes ahead the bytes of the entries the next TakeSaveBytes would make anew, until the
  // core's clock reaches UntilTick; true once none is left.
  bool MakeSaveAhead(qint64 untilTick);
  // The bytes SaveToFile would write, those of each entry that did not change since the
  // last TakeSaveBytes taken from it; the next one counts its changes from here.
  TUltraMemoryBlocks TakeSaveBytes();
  // Node's own fields (or its job's, or its user data) changed since it came.
  void MarkChanged(const TVynLocalDownItemObject *node);
  // Anything may have changed: the next save makes every entry anew.
  void MarkAllChanged();
  // Child came to Parent or is leaving it (the nodes' own events).
  void MarkChild(const TUltraLinkObject *parent, const TUltraLinkObject *child);

private:
  std::unique_ptr<TVynLocalDownItemObject> root_;
  // The records of RootNode's children (the fixed nodes) and, nested, those of their entries.
  TUltraChildRecords records_;
  int aheadAt_ = 0; // where MakeSaveAhead goes on among RootNode's children
};
