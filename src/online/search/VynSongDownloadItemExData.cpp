/*
 * Holds the extra record for one download job: the search result it came from, the catalog node it
 * is filed under, and one child entry per candidate URL. Copying goes through AssignTo, and
 * CopyForJob rebinds a copy to another job. Saving writes a version number first, so loading can
 * refuse data of any other version.
 */
#include "online/search/VynSongDownloadItemExData.h"

#include "Components/EasySystem/Core/Base/UltraClock.h"
#include "online/search/VynOnlineSongItems.h"

namespace {
constexpr qint32 kExDataVersion = 1;
}

TVynSongDownloadUrlItemExNotifyMsg::TVynSongDownloadUrlItemExNotifyMsg(TUltraLinkObject *owner)
    : TUltraItemObject(owner), Time(UltraNow()) {}

TVynSongDownloadUrlItemExData::TVynSongDownloadUrlItemExData(TUltraLinkObject *owner)
    : TUltraItemObject(owner), notice_(std::make_unique<TVynSongDownloadUrlItemExNotifyMsg>()) {}

// Only Value is copied; the notice entry keeps its own text and time.
void TVynSongDownloadUrlItemExData::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  if (auto *to = dynamic_cast<TVynSongDownloadUrlItemExData *>(&dest))
    to->Value = Value;
}

TVynSongDownloadItemExData::TVynSongDownloadItemExData(TUltraLinkObject *owner)
    : TUltraItemObject(owner), songData_(std::make_unique<TVynOnlineSongLinkDataItem>()) {}

TVynSongDownloadItemExData::~TVynSongDownloadItemExData() = default;

TVynSongDownloadUrlItemExData *TVynSongDownloadItemExData::GetItem(int index) const {
  return dynamic_cast<TVynSongDownloadUrlItemExData *>(Items(index));
}

void TVynSongDownloadItemExData::SetUrlItemCount(int count) {
  // Old entries are discarded before the new ones are made, so Count 3 always leaves exactly three
  // fresh entries.
  Clear();
  for (int i = 0; i < count; ++i) {
    auto entry = std::make_unique<TVynSongDownloadUrlItemExData>(this);
    Add(entry);
  }
}

void TVynSongDownloadItemExData::SetCatalogItem(TVynLocalDownItemObject *node) {
  if (node == catalogItem_)
    return;
  catalogItem_ = node;
  CatalogName = node ? node->Title : QString();
}

void TVynSongDownloadItemExData::AssignTo(TUltraComponent &dest) const {
  TUltraItemObject::AssignTo(dest);
  auto *to = dynamic_cast<TVynSongDownloadItemExData *>(&dest);
  // Assigning a record to itself would copy songData_ into itself, so it stops here.
  if (!to || to == this)
    return;
  to->songData_->Assign(*songData_);
  to->DownloadItem = DownloadItem;
  to->SetCatalogItem(catalogItem_);
  // Set after SetCatalogItem because that call returns early when the node is already the same. It
  // also carries a name that was loaded without a node.
  to->CatalogName = CatalogName;
}

std::unique_ptr<TUltraComponent>
TVynSongDownloadItemExData::CopyForJob(TUltraMultiDownloadItem *job) const {
  auto copy = std::make_unique<TVynSongDownloadItemExData>();
  copy->Assign(*this);
  // Assign copies this record's job as well, so the job is replaced afterwards.
  copy->DownloadItem = job;
  return copy;
}

void TVynSongDownloadItemExData::SaveToStream(TUltraStream &stream) {
  // LoadFromStream reads the fields back in this same order, so the two methods must change
  // together.
  stream.WriteInteger(kExDataVersion);
  songData_->SaveToStream(stream);
  stream.WriteString(CatalogName);
  TUltraItemObject::SaveToStream(stream);
}

// Another version is read no further: nothing of its layout is known.
void TVynSongDownloadItemExData::LoadFromStream(TUltraStream &stream) {
  if (stream.ReadInteger() != kExDataVersion)
    return;
  songData_->LoadFromStream(stream);
  CatalogName = stream.ReadString();
  TUltraItemObject::LoadFromStream(stream);
}
