/*
 * Keeps a catalog tree of download jobs, each node owning one job, under a root that holds a
 * complete node and a trash node, which are found again by Kind after each load. A node's block is
 * its version, Kind, Title, Reserved, the job's block, a flag for user data handed to the
 * manager's hooks, then its children. Adding, inserting or removing a child reports to the
 * manager, which marks records below the root so that a save in steps (MakeSaveAhead, then
 * TakeSaveBytes) rebuilds only what changed.
 */
#include "online/download/VynLocalDownloadManager.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "online/download/UltraMultiDownloadItem.h"

namespace {

constexpr qint32 kNodeVersion = 1;
constexpr qint32 kCatalogVersion = 1;

// A node as owner hands on its Manager, so each node of the tree shares the root's manager; an
// owner that is neither a node nor a manager gives null.
TVynLocalDownloadManager *ManagerOf(TUltraLinkObject *owner) {
  if (auto *node = dynamic_cast<TVynLocalDownItemObject *>(owner))
    return node->Manager;
  return dynamic_cast<TVynLocalDownloadManager *>(owner);
}

// Depth first: each child is tested, then searched, before its next sibling.
template <class Test>
bool FindDepthFirst(TVynLocalDownItemObject *node, const Test &test,
                    TVynLocalDownItemObject *&parent, int &index) {
  // On a hit, parent and index name the matching child's slot, so a caller can delete it there;
  // without a hit both keep the values they came in with.
  for (int i = 0; i < node->Count(); ++i) {
    TVynLocalDownItemObject *child = node->GetItem(i);
    if (!child)
      continue;
    if (test(child)) {
      parent = node;
      index = i;
      return true;
    }
    if (child->Count() > 0 && FindDepthFirst(child, test, parent, index))
      return true;
  }
  return false;
}

template <class Test>
TVynLocalDownItemObject *FindNode(TVynLocalDownItemObject *root, const Test &test) {
  TVynLocalDownItemObject *parent = nullptr;
  int index = -1;
  return FindDepthFirst(root, test, parent, index) ? parent->GetItem(index) : nullptr;
}

// Data is deleted as a TUltraComponent and then cleared, so a second call on the same job deletes
// nothing again.
void FreeUserData(TUltraMultiDownloadItem *job) {
  delete static_cast<TUltraComponent *>(job->Data);
  job->Data = nullptr;
}

} // namespace

// ---- nodes -------------------------------------------------------------------------------

TVynLocalDownItemObject::TVynLocalDownItemObject(TUltraLinkObject *owner)
    : TUltraItemObject(owner), Manager(ManagerOf(owner)),
      downloadItem_(std::make_unique<TUltraMultiDownloadItem>()) {}

TVynLocalDownItemObject::~TVynLocalDownItemObject() {
  // The body runs before downloadItem_ is destroyed, so the job is still there when its user data
  // is freed.
  FreeUserData(downloadItem_.get());
}

TVynLocalDownItemObject *TVynLocalDownItemObject::GetItem(int index) const {
  return dynamic_cast<TVynLocalDownItemObject *>(Items(index));
}

void TVynLocalDownItemObject::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynLocalDownItemObject *>(&dest);
  // Without the self test, FreeUserData below would free the very data that is about to be copied.
  if (!to || to == this)
    return;
  to->Kind = Kind;
  to->Title = Title;
  to->Reserved = Reserved;
  TUltraMultiDownloadItem *job = to->downloadItem_.get();
  FreeUserData(job);
  job->Assign(*downloadItem_);
  // The job copy took the pointer to this job's record; each node frees its own.
  job->Data = nullptr;
  // Only user data that is an IVynLocalDownUserData is copied, bound to the new job; any other
  // Data leaves the copy with none.
  if (const auto *data = dynamic_cast<const IVynLocalDownUserData *>(
          static_cast<TUltraComponent *>(downloadItem_->Data)))
    job->Data = static_cast<TUltraComponent *>(data->CopyForJob(job).release());
}

void TVynLocalDownItemObject::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(kNodeVersion);
  stream.WriteInteger(Kind);
  stream.WriteString(Title);
  stream.WriteString(Reserved);
  downloadItem_->SaveToStream(stream);
  // The flag tells the reader whether user data follows the job's block.
  stream.WriteBoolean(downloadItem_->Data != nullptr);
  if (downloadItem_->Data && Manager && Manager->OnSaveUserData)
    Manager->OnSaveUserData(downloadItem_.get(), stream);
  TUltraItemObject::SaveToStream(stream);
}

void TVynLocalDownItemObject::LoadFromStream(TUltraStream &stream) {
  // A block of another version skips the node's fields and its job and goes straight to the
  // children.
  if (stream.ReadInteger() == kNodeVersion) {
    Kind = quint8(stream.ReadInteger());
    Title = stream.ReadString();
    Reserved = stream.ReadString();
    // The old user data is freed before the job's block is read, so it is not left behind when the
    // hook loads new data.
    FreeUserData(downloadItem_.get());
    downloadItem_->LoadFromStream(stream);
    if (stream.ReadBoolean() && Manager && Manager->OnLoadUserData)
      Manager->OnLoadUserData(downloadItem_.get(), stream);
  }
  TUltraItemObject::LoadFromStream(stream);
}

// The new child's record is marked, so the next save in steps writes it again.
void TVynLocalDownItemObject::DoAdded(TUltraLinkObject *item) {
  TUltraItemObject::DoAdded(item);
  if (Manager)
    Manager->MarkChild(this, item);
}

void TVynLocalDownItemObject::DoInserted(int index, TUltraLinkObject *item) {
  TUltraItemObject::DoInserted(index, item);
  if (Manager)
    Manager->MarkChild(this, item);
}

void TVynLocalDownItemObject::DoRemoving(TUltraLinkObject *item) {
  // Marked while it is still there: a later child may take its address.
  if (Manager)
    Manager->MarkChild(this, item);
  TUltraItemObject::DoRemoving(item);
}

TVynLocalDownCompleteItem::TVynLocalDownCompleteItem(TUltraLinkObject *owner)
    : TVynLocalDownItemObject(owner) {
  Kind = kCompleteEntry;
}

void TVynLocalDownCompleteItem::SaveToStream(TUltraStream &stream) {
  // The complete entry puts its own version, always 1, before the node block; its reader reads
  // that number and does not check it.
  stream.WriteInteger(1);
  TVynLocalDownItemObject::SaveToStream(stream);
}

void TVynLocalDownCompleteItem::LoadFromStream(TUltraStream &stream) {
  stream.ReadInteger();
  TVynLocalDownItemObject::LoadFromStream(stream);
}

TVynLocalDownTrashItem::TVynLocalDownTrashItem(TUltraLinkObject *owner)
    : TVynLocalDownItemObject(owner) {
  Kind = kTrash;
}

void TVynLocalDownTrashItem::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(1);
  TVynLocalDownItemObject::SaveToStream(stream);
}

void TVynLocalDownTrashItem::LoadFromStream(TUltraStream &stream) {
  stream.ReadInteger();
  TVynLocalDownItemObject::LoadFromStream(stream);
}

// ---- the catalog -------------------------------------------------------------------------

TVynLocalDownloadManager::TVynLocalDownloadManager(TUltraLinkObject *owner)
    : TUltraItemObject(owner), root_(std::make_unique<TVynLocalDownItemObject>(this)) {}

TVynLocalDownloadManager::~TVynLocalDownloadManager() = default;

void TVynLocalDownloadManager::InitCatalog() {
  // Both pointers are cleared before the root's children are deleted, so neither points at a freed
  // node while the new ones are made.
  CompleteNode = TrashNode = nullptr;
  root_->Clear();
  std::unique_ptr<TVynLocalDownCompleteItem> complete = CreateCompleteNode();
  // The complete node takes kCompleteNode in place of the entry Kind its constructor gives, so
  // FindNodeByKind can tell it from its entries after a load.
  complete->Kind = TVynLocalDownItemObject::kCompleteNode;
  CompleteNode = complete.get();
  root_->Add(complete);
  std::unique_ptr<TVynLocalDownTrashItem> trash = CreateTrashNode();
  TrashNode = trash.get();
  root_->Add(trash);
  SetCatalogTitles();
}

void TVynLocalDownloadManager::RemoveDownloadItem(TUltraMultiDownloadItem *job) {
  TVynLocalDownItemObject *parent = nullptr;
  int index = -1;
  // A job that no node holds leaves the tree as it is.
  if (FindDownloadItem(job, parent, index))
    parent->Delete(index);
}

TVynLocalDownItemObject *TVynLocalDownloadManager::FindCatalogByTitle(const QString &title) const {
  // An empty title matches nothing; otherwise the first node met depth first whose title matches,
  // ignoring case, is returned.
  if (title.isEmpty())
    return nullptr;
  return FindNode(root_.get(), [&](const TVynLocalDownItemObject *node) {
    return node->Title.compare(title, Qt::CaseInsensitive) == 0;
  });
}

bool TVynLocalDownloadManager::FindDownloadItem(const TUltraMultiDownloadItem *job,
                                                TVynLocalDownItemObject *&parent,
                                                int &index) const {
  return FindDepthFirst(
      root_.get(), [&](const TVynLocalDownItemObject *node) { return node->DownloadItem() == job; },
      parent, index);
}

TVynLocalDownItemObject *TVynLocalDownloadManager::FindNodeByKind(quint8 kind) const {
  return FindNode(root_.get(),
                  [&](const TVynLocalDownItemObject *node) { return node->Kind == kind; });
}

int TVynLocalDownloadManager::IndexOfCompletedFile(const QString &path) const {
  // Only the complete node's direct children are searched, with an exact path compare; -1 when
  // there is no complete node or no match.
  if (!CompleteNode)
    return -1;
  for (int i = 0; i < CompleteNode->Count(); ++i) {
    const TVynLocalDownItemObject *entry = CompleteNode->GetItem(i);
    if (entry && entry->DownloadItem()->TargetPath() == path)
      return i;
  }
  return -1;
}

std::unique_ptr<TVynLocalDownCompleteItem> TVynLocalDownloadManager::CreateCompleteNode() {
  return std::make_unique<TVynLocalDownCompleteItem>(this);
}

std::unique_ptr<TVynLocalDownTrashItem> TVynLocalDownloadManager::CreateTrashNode() {
  return std::make_unique<TVynLocalDownTrashItem>(this);
}

void TVynLocalDownloadManager::SetCatalogTitles() {
  // Without slMain or the complete node nothing changes; otherwise each title is marked, so the
  // next save in steps writes it.
  if (!slMain || !CompleteNode)
    return;
  CompleteNode->Title = slMain->GetText(QStringLiteral("CatalogTitle_DownloadComplete"));
  MarkChanged(CompleteNode);
  if (TrashNode) {
    TrashNode->Title = slMain->GetText(QStringLiteral("CatalogTitle_DownloadDeleted"));
    MarkChanged(TrashNode);
  }
}

bool TVynLocalDownloadManager::LoadFromFile(const QString &fileName) {
  const bool loaded = TUltraItemObject::LoadFromFile(fileName);
  // The titles are set again after a load, so the stored titles give way to the current texts.
  SetCatalogTitles();
  return loaded;
}

void TVynLocalDownloadManager::SaveToStream(TUltraStream &stream) {
  stream.WriteInteger(kCatalogVersion);
  root_->SaveToStream(stream);
  TUltraItemObject::SaveToStream(stream);
}

void TVynLocalDownloadManager::LoadFromStream(TUltraStream &stream) {
  CompleteNode = TrashNode = nullptr;
  MarkAllChanged(); // the loaded nodes come without their events
  // A catalog of another version leaves the root unread; the two nodes are then looked for in
  // whatever the root holds, and stay null when absent.
  if (stream.ReadInteger() == kCatalogVersion)
    root_->LoadFromStream(stream);
  TUltraItemObject::LoadFromStream(stream);
  CompleteNode = FindNodeByKind(TVynLocalDownItemObject::kCompleteNode);
  TrashNode = FindNodeByKind(TVynLocalDownItemObject::kTrash);
}

// ---- saves made in steps ----------------------------------------------------------------

bool TVynLocalDownloadManager::MakeSaveAhead(qint64 untilTick) {
  // Each call resumes at aheadAt_ and prepares records of the root's children until untilTick; it
  // answers true once every child has been covered.
  aheadAt_ = root_->WarmChildRecords(records_, aheadAt_, untilTick);
  return aheadAt_ >= root_->Count();
}

TUltraMemoryBlocks TVynLocalDownloadManager::TakeSaveBytes() {
  // The next round of saving ahead starts again at the first child.
  aheadAt_ = 0;
  // A sort rearranges a node's entries without a word: the fixed nodes are written anew each
  // time, their many entries each from its own record, a few whole.
  for (int i = 0; i < root_->Count(); ++i)
    records_.MarkOne(root_->Items(i));
  // SaveToStream's three parts, RootNode's with the kept records of its children.
  TUltraMemoryBlocks bytes;
  const auto append = [&bytes](const TUltraMemoryBlocks &part) {
    for (const QByteArray &block : part.Blocks())
      bytes.Append(block);
  };
  TUltraStream stream;
  stream.OpenForMemory();
  // Each part is taken from the stream before it is opened again, so the version, the root's block
  // and the manager's own block come out in the order LoadFromStream reads them.
  stream.WriteInteger(kCatalogVersion);
  append(stream.TakeMemoryBlocks());
  append(root_->SaveToMemoryBlocks(records_));
  stream.OpenForMemory();
  TUltraItemObject::SaveToStream(stream);
  append(stream.TakeMemoryBlocks());
  return bytes;
}

void TVynLocalDownloadManager::MarkChanged(const TVynLocalDownItemObject *node) {
  // A null node or the root marks everything; any other node is marked within its parent.
  if (!node || node == root_.get())
    MarkAllChanged();
  else
    MarkChild(node->Parent, node);
}

void TVynLocalDownloadManager::MarkAllChanged() {
  records_.MarkAllChanged();
  // After everything is marked, saving ahead starts again at the first child.
  aheadAt_ = 0;
}

void TVynLocalDownloadManager::MarkChild(const TUltraLinkObject *parent,
                                         const TUltraLinkObject *child) {
  // The records hold RootNode's children and, below each, its entries: a change deeper down
  // marks the whole of the root's child that holds it. A node outside the tree (an entry
  // being filled before it is inserted) marks nothing.
  if (parent == root_.get()) {
    records_.MarkChanged(child);
    return;
  }
  // Walks up until it reaches a child of the root, and only marks if it finds one. Example: a
  // child C of entry E under node N gives MarkChild(E, C); at goes E, then N, below ends as E, and
  // E's Parent is N, so E's record within N is marked. When below is not linked to at, the whole
  // of N is marked.
  const TUltraLinkObject *below = child;
  for (const TUltraLinkObject *at = parent; at; below = at, at = at->Parent)
    if (at->Parent == root_.get()) {
      if (below->Parent == at)
        records_.MarkChanged(at, below);
      else
        records_.MarkChanged(at);
      return;
    }
}
