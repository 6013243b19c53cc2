#pragma once

// Two small list kinds: a back-and-forward history with a current position (the web
// browser keeps one of addresses and titles), and a most-recently-used list kept under
// numbered keys of a settings section (the search support keeps its typed keywords in
// one, section "SearchKeyList").

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/Storage/UltraObjects.h"

#include <QString>
#include <memory>

// One history entry; no fields of its own.
class TUltraHistroyItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraHistroyItem)
  using TUltraItemObject::TUltraItemObject;
};

// The entries, oldest first, and a position among them. Back and Forward set Bof or Eof
// when they reach an end, but never clear the other flag: the owner does that when it
// adds entries.
class TUltraHistories : public TUltraItemObject {
  ULTRA_CLASS(TUltraHistories)
  explicit TUltraHistories(TUltraLinkObject *owner = nullptr);

  qint32 Position = -1;
  bool Bof = true;
  bool Eof = true;
  qint32 Max = 20; // stored only; nothing is limited by it

  // Position, or 0 while it is negative.
  qint32 GetPosition() const { return Position < 0 ? 0 : Position; }
  void SetPosition(qint32 Value) { Position = Value; }
  void SetMax(qint32 Value) { Max = Value; }
  // The entry at Index, nullptr out of range.
  TUltraHistroyItem *GetItem(int Index) const;

  // A new entry made for this list, not yet added.
  virtual std::unique_ptr<TUltraHistroyItem> CreateHistoryItem();
  // Runs when Back or Forward reaches an end; empty here.
  virtual void DoChange() {}
  // False at the first entry; else one entry back (true).
  virtual bool Back();
  // False at or past the last entry; else one entry forward (true).
  virtual bool Forward();
};

class TUltraWebBrowserHistoryItem : public TUltraHistroyItem {
  ULTRA_CLASS(TUltraWebBrowserHistoryItem)
  using TUltraHistroyItem::TUltraHistroyItem;
  QString Url;
  QString Title;
};

class TUltraWebBrowserHistories : public TUltraHistories {
  ULTRA_CLASS(TUltraWebBrowserHistories)
  using TUltraHistories::TUltraHistories;
  std::unique_ptr<TUltraHistroyItem> CreateHistoryItem() override;
  // The entry at GetPosition(), nullptr when there is none.
  TUltraWebBrowserHistoryItem *CurrentBrowserItem() const;
};

// Both the list and its entries: the list's children are entries whose Text is the
// remembered value. The owner sets RegIniFile's path and section, then loads or saves.
// Keys are KeyPrefix followed by the entry's number from 1; "MaxItemCount" holds the
// number of keys. Entries past MaxItemCount stay in memory but are not saved.
class TUltraMRUItem : public TUltraItemObject {
  ULTRA_CLASS(TUltraMRUItem)
  explicit TUltraMRUItem(TUltraLinkObject *owner = nullptr);
  ~TUltraMRUItem() override;

  QString Text;
  std::unique_ptr<TUltraRegIniFile> RegIniFile; // owned
  qint32 MaxItemCount = 20;
  QString KeyPrefix;

  using TUltraItemObject::AddItem;
  // Makes a new entry, appends it and answers it.
  TUltraMRUItem *AddItem();
  // The entry at Index, nullptr out of range.
  TUltraMRUItem *GetItem(int Index) const;
  void SetMaxItemCount(qint32 Value) { MaxItemCount = Value; }

  // Clears the list, reads "MaxItemCount" (default 20) and appends every non-empty
  // numbered key in order, so empty keys close up.
  void LoadFromIni();
  // Writes "MaxItemCount" and every numbered key (empty past the last entry), with one
  // write of the file.
  void SaveToIni();
};
