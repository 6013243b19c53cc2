/*
 * Keeps the list of download folders and loads it from, or stores it to, one section of a settings
 * file. The same class is both the list and its entries: NewEntry appends a child that GetEntry
 * reaches by index. Add, LoadHistory and Changed notify through OnChange.
 */
#include "app/VynTargetFolderHistory.h"

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"


namespace {

const QString kSection = QStringLiteral("TargetFolderHistories");
const QString kCountKey = QStringLiteral("FolderItemCount");
const QString kIndexKey = QStringLiteral("FolderItemIndex");

QString ItemKey(int index) {
  return QStringLiteral("FolderItem") + QString::number(index);
}

} // namespace

TVynTargetFolderHistoryItem::TVynTargetFolderHistoryItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner) {}

QString TVynTargetFolderHistoryItem::WithTrailingSlash(const QString &folder) {
  // An empty text stays empty, "/a/" is kept, and "/a" becomes "/a/".
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
    return folder;
  return folder + QLatin1Char('/');
}

bool TVynTargetFolderHistoryItem::Add(const QString &folder) {
  if (folder.isEmpty())
    return false;
  // The text is normalised before the lookup, so "/music" finds a stored "/music/".
  const QString text = WithTrailingSlash(folder);
  bool added = false;
  if (const int found = IndexOf(text); found >= 0) {
    ItemIndex = found;
  } else {
    NewEntry()->Folder = text;
    // A new folder is appended, so it is current at index Count() - 1.
    ItemIndex = Count() - 1;
    added = true;
  }
  Changed();
  return added;
}

int TVynTargetFolderHistoryItem::IndexOf(const QString &folder) const {
  if (folder.isEmpty())
    return -1;
  for (int i = 0; i < Count(); ++i)
    if (GetEntry(i)->Folder == folder)
      return i;
  return -1;
}

TVynTargetFolderHistoryItem *TVynTargetFolderHistoryItem::GetEntry(int index) const {
  // The cast relies on every child having been made by NewEntry.
  return static_cast<TVynTargetFolderHistoryItem *>(Items(index));
}

TVynTargetFolderHistoryItem *TVynTargetFolderHistoryItem::NewEntry() {
  auto entry = std::make_unique<TVynTargetFolderHistoryItem>(this);
  // The pointer is taken before the entry is handed to the list.
  TVynTargetFolderHistoryItem *raw = entry.get();
  TUltraLinkObject::Add(entry);
  return raw;
}

void TVynTargetFolderHistoryItem::SetFolder(const QString &text) {
  Folder = WithTrailingSlash(text);
}

void TVynTargetFolderHistoryItem::Changed() {
  if (OnChange)
    OnChange(this);
}

void TVynTargetFolderHistoryItem::LoadHistory(const QString &iniFile,
                                              const QString &defaultFolder) {
  TUltraRegIniFile ini;
  ini.SetPath(iniFile);
  Clear();
  // The count comes from StoredListCount, which is given both the stored FolderItemCount and the
  // number of keys in the section.
  const int count = StoredListCount(ini.ReadInteger(kSection, kCountKey, 0),
                                    ini.ReadSection(kSection).size());
  if (count <= 0) {
    if (!defaultFolder.isEmpty())
      NewEntry()->SetFolder(defaultFolder);
    // The index is 0 even when no default folder was given and the list is empty.
    ItemIndex = 0;
  } else {
    for (int i = 0; i < count; ++i)
      NewEntry()->SetFolder(ini.ReadString(kSection, ItemKey(i), QString()));
    // The stored index is taken as it is, without a check against the number of entries.
    ItemIndex = ini.ReadInteger(kSection, kIndexKey, 0);
  }
  Changed();
}

bool TVynTargetFolderHistoryItem::SaveHistory(const QString &iniFile) const {
  TUltraRegIniFile ini;
  ini.SetPath(iniFile);
  ini.BeginUpdate();
  ini.WriteInteger(kSection, kCountKey, Count());
  for (int i = 0; i < Count(); ++i)
    ini.WriteString(kSection, ItemKey(i), GetEntry(i)->Folder);
  ini.WriteInteger(kSection, kIndexKey, ItemIndex);
  // The writes are batched between BeginUpdate and EndUpdate, and EndUpdate's result is what the
  // caller gets.
  return ini.EndUpdate();
}
