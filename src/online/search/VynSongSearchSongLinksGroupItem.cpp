/*
 * Holds the link groups as a tree of items, each carrying one search result record in linkData_.
 * The one Fields tuple drives copying, saving and loading, so the three stay in step with the
 * record block. AssignTo copies a group's record and then, through Assign on each fresh child, all
 * of its subtree.
 */
#include "online/search/VynSongSearchSongLinksGroupItem.h"

#include "Components/EasySystem/Core/Storage/UltraLoadDamage.h"
#include "Components/EasySystem/Core/Storage/UltraRecordFields.h"

namespace {
// Written ahead of the record by SaveToStream and matched by LoadFromStream.
constexpr qint32 LinkGroupVersion = 1;
} // namespace

TVynSongSearchSongLinksGroupItem::TVynSongSearchSongLinksGroupItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), linkData_(std::make_unique<TVynOnlineSongLinkDataItem>(this)) {}

TVynSongSearchSongLinksGroupItem::~TVynSongSearchSongLinksGroupItem() = default;

// The raw pointer is taken before the owning pointer is handed to Add, so the caller still gets
// the new group.
TVynSongSearchSongLinksGroupItem *TVynSongSearchSongLinksGroupItem::AddNewItem() {
  auto group = std::make_unique<TVynSongSearchSongLinksGroupItem>(this);
  TVynSongSearchSongLinksGroupItem *raw = group.get();
  Add(group);
  return raw;
}

TVynSongSearchSongLinksGroupItem *TVynSongSearchSongLinksGroupItem::GetItem(int Index) const {
  return static_cast<TVynSongSearchSongLinksGroupItem *>(Items(Index));
}

std::unique_ptr<TUltraLinkObject>
TVynSongSearchSongLinksGroupItem::CreateItemByClassName(const QString &className) {
  // The base builds the item from its class name, and OnlyOf keeps the result only when it is a
  // group.
  return OnlyOf<TVynSongSearchSongLinksGroupItem>(TUltraItemObject::CreateItemByClassName(className));
}

auto TVynSongSearchSongLinksGroupItem::Fields() {
  using R = TVynSongSearchSongLinksGroupItem;
  return std::tuple{TUltraBlock{&R::linkData_}};
}

void TVynSongSearchSongLinksGroupItem::AssignTo(TUltraComponent &dest) const {
  auto *to = dynamic_cast<TVynSongSearchSongLinksGroupItem *>(&dest);
  // Self-assignment returns at once, because the Clear further down would otherwise empty this
  // group's own children before they were copied.
  if (to == this)
    return;
  TUltraItemObject::AssignTo(dest);
  // A destination of another class gets only the inherited fields.
  if (to == nullptr)
    return;
  CopyRecordFields(*this, *to, Fields());
  // The children go only after the record is copied, and each source child is then copied into a
  // fresh group, so the copy repeats down the tree.
  to->Clear();
  for (int i = 0; i < Count(); ++i)
    to->AddNewItem()->Assign(*GetItem(i));
}

void TVynSongSearchSongLinksGroupItem::SaveToStream(TUltraStream &stream) {
  // The record is written before the children, the same order LoadFromStream reads them.
  SaveRecordFields(stream, LinkGroupVersion, *this, Fields());
  TUltraItemObject::SaveToStream(stream);
}

void TVynSongSearchSongLinksGroupItem::LoadFromStream(TUltraStream &stream) {
  LoadRecordFields(stream, LinkGroupVersion, *this, Fields());
  TUltraItemObject::LoadFromStream(stream);
}
