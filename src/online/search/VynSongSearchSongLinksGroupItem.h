#pragma once

// The link groups of the background link search: each group is one distinct version of a
// song (one size and type) with its candidate links, held as a search result record
// (TVynOnlineSongLinkDataItem). The same class serves as the list of groups, its children;
// a list's own record stays empty. The play queue stores a list in its file.
//
// Block (TUltraStream primitives):
//   Integer version (1), the record's own block (VynOnlineSongItems.h), then the
//   TUltraItemObject block (the child groups). Another version reads no record and goes
//   straight to the TUltraItemObject block.
//
// A stored child of another class than a group stops the load as damage, as an unknown
// class does.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "online/search/VynOnlineSongItems.h"

#include <memory>

class TVynSongSearchSongLinksGroupItem : public TUltraItemObject {
  ULTRA_CLASS(TVynSongSearchSongLinksGroupItem)
  explicit TVynSongSearchSongLinksGroupItem(TUltraLinkObject *owner = nullptr);
  ~TVynSongSearchSongLinksGroupItem() override;

  // The version's titles, size, type, speeds, engines and links.
  TVynOnlineSongLinkDataItem *LinkData() const { return linkData_.get(); }

  // A new group owned by this list, appended; answers it.
  TVynSongSearchSongLinksGroupItem *AddNewItem();
  // The group at Index, nullptr out of range.
  TVynSongSearchSongLinksGroupItem *GetItem(int Index) const;
  // Groups only: another class stored in a group list is damage, as an unknown one is.
  std::unique_ptr<TUltraLinkObject> CreateItemByClassName(const QString &className) override;

  // A deep copy: the inherited fields, the record, then the children (the destination's
  // are cleared; each source group is copied into a new one).
  void AssignTo(TUltraComponent &dest) const override;
  void LoadFromStream(TUltraStream &stream) override;
  void SaveToStream(TUltraStream &stream) override;

private:
  static auto Fields();

  std::unique_ptr<TVynOnlineSongLinkDataItem> linkData_;
};
