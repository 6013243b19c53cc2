#pragma once

// The history of the download folders the user chose, offered in every box where a
// download folder is picked (the search-and-download window's target-folder box, the
// options dialog). The services' downloads own the one history (TZydDownloads), the
// program loads it at start and saves it at shutdown; the main window hooks OnChange and
// refills the boxes (FillTargetFolderCombo, shell/common/TargetFolderCombo.h).
//
// TVynTargetFolderHistoryItem is at once the list and the class of its entries; the list
// owns them. Entries are never added twice; the only ones removed are the folders the
// options dialog's Browse added and its Cancel threw away. Folders compare exactly
// (two spellings in other letter case are two folders) and are kept with a trailing "/",
// so a folder given with or without it finds its entry.
//
// Stored form, section "TargetFolderHistories" of the settings file:
//   FolderItemCount=<n>
//   FolderItem0=<folder> ... FolderItem<n-1>=<folder>
//   FolderItemIndex=<index of the current folder>
//
// UI thread only.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <functional>

class TVynTargetFolderHistoryItem : public TUltraItemObject {
  ULTRA_CLASS(TVynTargetFolderHistoryItem)
  explicit TVynTargetFolderHistoryItem(TUltraLinkObject *owner = nullptr);

  // Of an entry: the folder, "/"-terminated (an empty text stays empty).
  QString Folder;
  // Of the list: the index of the current folder.
  int ItemIndex = 0;
  // Of the list: fired by Changed.
  std::function<void(TVynTargetFolderHistoryItem *sender)> OnChange;

  // False and nothing for an empty text. Otherwise the folder with a trailing "/": a listed
  // one becomes current (false), else it is appended and becomes current (true); OnChange
  // fires in both cases.
  bool Add(const QString &folder);
  // The first entry whose Folder equals the text exactly; -1 for none or an empty text.
  // No "/" is added to the text.
  int IndexOf(const QString &folder) const;
  // nullptr out of range.
  TVynTargetFolderHistoryItem *GetEntry(int index) const;
  // A new entry with an empty folder, appended.
  TVynTargetFolderHistoryItem *NewEntry();
  // Of an entry: Folder := Text with a trailing "/".
  void SetFolder(const QString &text);
  // Stores the index without checks or event.
  void SetItemIndex(int index) { ItemIndex = index; }
  void Changed();

  // Reads the section of IniFile: the list is cleared; without entries stored, one entry
  // with DefaultFolder (when not empty) and ItemIndex 0; otherwise one entry per stored key
  // (a missing key gives an empty folder) and the stored index (default 0). OnChange fires.
  void LoadHistory(const QString &iniFile, const QString &defaultFolder);
  // Writes the count, one key per entry and the index; false when the file could not be
  // written.
  bool SaveHistory(const QString &iniFile) const;

  static QString WithTrailingSlash(const QString &folder);

private:
  using TUltraItemObject::Changed; // Changed() above is the one to call
};
