#include "online/download/VynLocalDownloadManager.h"

#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "online/download/UltraMultiDownloadItem.h"

namespace {

constexpr qint32 kNodeVersion = 1;
constexpr qint32 kCatalogVersion = 1;

TVynLocalDownloadManager *ManagerOf(TUltraLinkObject *owner) {
  if (auto *node = dynamic_cast<TVynLocalDownItemObject *>(owner))
    return node->Manager;
  return dynamic_cast<TVynLocalDownloadManager *>(owner);
}

// Depth first: each child is tested, then searched, before its next sibling.
template <class Test>
bool FindDepthFirst(TVynLocalDownItemObject *node, const Test &test,
                    TVynLocalDownItemObject *&parent, int &index) {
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
  FreeUserData(downloadItem_.get());
}

TVynLocalDownItemObject *TVynLocalDownItemObject::GetItem(int index) const {
  return dynamic_cast<TVynLocalDownItemObject *>(Items(index));
}

void TVynLocalDownItemObject::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynLocalDownItemObject *>(&dest);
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
  stream.WriteBoolean(downloadItem_->Data != nullptr);
  if (downloadItem_->Data && Manager && Manager->OnSaveUserData)
    Manager->OnSaveUserData(downloadItem_.get(), stream);
  TUltraItemObject::SaveToStream(stream);
}

void TVynLocalDownItemObject::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() == kNodeVersion) {
    Kind = quint8(stream.ReadInteger());
    Title = stream.ReadString();
    Reserved = stream.ReadString();
    FreeUserData(downloadItem_.get());
    downloadItem_->LoadFromStream(stream);
    if (stream.ReadBoolean() && Manager && Manager->OnLoadUserData)
      Manager->OnLoadUserData(downloadItem_.get(), stream);
  }
  TUltraItemObject::LoadFromStream(stream);
}

TVynLocalDownCompleteItem::TVynLocalDownCompleteItem(TUltraLinkObject *owner)
    : TVynLocalDownItemObject(owner) {
  Kind = kCompleteEntry;
}

void TVynLocalDownCompleteItem::SaveToStream(TUltraStream &stream) {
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
  CompleteNode = TrashNode = nullptr;
  root_->Clear();
  std::unique_ptr<TVynLocalDownCompleteItem> complete = CreateCompleteNode();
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
  if (FindDownloadItem(job, parent, index))
    parent->Delete(index);
}

TVynLocalDownItemObject *TVynLocalDownloadManager::FindCatalogByTitle(const QString &title) const {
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
  if (!slMain || !CompleteNode)
    return;
  CompleteNode->Title = slMain->GetText(QStringLiteral("CatalogTitle_DownloadComplete"));
  if (TrashNode)
    TrashNode->Title = slMain->GetText(QStringLiteral("CatalogTitle_DownloadDeleted"));
}

bool TVynLocalDownloadManager::LoadFromFile(const QString &fileName) {
  const bool loaded = TUltraItemObject::LoadFromFile(fileName);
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
  if (stream.ReadInteger() == kCatalogVersion)
    root_->LoadFromStream(stream);
  TUltraItemObject::LoadFromStream(stream);
  CompleteNode = FindNodeByKind(TVynLocalDownItemObject::kCompleteNode);
  TrashNode = FindNodeByKind(TVynLocalDownItemObject::kTrash);
}
