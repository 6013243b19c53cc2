#pragma once

// The search front that the search window and the background link search create: it owns
// the search slot with its search manager, receives the manager's and its link checkers'
// messages on a message target of its own and turns them into five events. Callers reach
// the manager through CurrentItem for everything else.
//
//   TVynMultiSearchMan front;
//   front.EnginesFolder = "Engines/";
//   front.OnNewResult = [](TVynMultiSearchMan *, TVynSongSearchManager *,
//   TVynOnlineSongLinkDataItem *r) {...}; front.Initialize(); front.LoadEngines();
//   front.CurrentItem->Manager()->Search("keyword");
//
// User-interface thread only. The messages are sent, so a handler runs before the sender
// goes on and may read and change the record.

#include "Components/EasySystem/Core/Storage/UltraObjects.h"
#include "Components/Platform/Messages.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TVynMultiSearchMan;
class TVynOnlineSongLinkDataItem;
class TVynSongSearchManager;

// A search slot, and the list of slots (a slot list is itself a slot).
class TVynMultiSearchItem : public TUltraItemObject {
  ULTRA_CLASS(TVynMultiSearchItem)
  explicit TVynMultiSearchItem(TVynMultiSearchMan *front = nullptr);
  ~TVynMultiSearchItem() override;

  // A slot whose manager reports to the front's message target; not yet added.
  std::unique_ptr<TVynMultiSearchItem> NewItem();
  int AddItem(std::unique_ptr<TVynMultiSearchItem> Item);
  TVynMultiSearchItem *GetItem(int Index) const;
  int ItemCount() const { return int(items_.size()); }
  void ClearItems() { items_.clear(); }

  TVynMultiSearchMan *Front() const { return front_; }
  TVynSongSearchManager *Manager() const { return manager_.get(); }

private:
  using TUltraItemObject::AddItem; // the typed AddItem is the one to call
  TVynMultiSearchMan *front_;
  std::unique_ptr<TVynSongSearchManager> manager_;
  std::vector<std::unique_ptr<TVynMultiSearchItem>> items_;
};

// The recommendation settings of "Settings.ini" in the program folder, section
// "Recommend"; nothing depends on them.
class TVynWebSongLinkKeyDetecter : public TUltraItemObject {
  ULTRA_CLASS(TVynWebSongLinkKeyDetecter)
  void LoadSettings();
  QString HomeUrl;
  QString SearchKeyUrlStartTag;
  QString SearchKeyUrlEndTag;
};

class TVynMultiSearchMan : public TUltraItemObject {
  ULTRA_CLASS(TVynMultiSearchMan)
  explicit TVynMultiSearchMan(TUltraLinkObject *owner = nullptr);
  ~TVynMultiSearchMan() override;

  // Registers the messages and makes one new slot, the CurrentItem; its index (0). Throws
  // when the messages cannot be registered.
  int Initialize();
  void LoadEngines();
  void Stop();
  void SetPowerEnginesUsed(bool Value);
  bool PowerEnginesUsed() const { return powerEnginesUsed_; }

  TVynMultiSearchItem *Items() const { return items_.get(); }
  TVynMultiSearchItem *CurrentItem = nullptr;
  TVynWebSongLinkKeyDetecter *KeyDetecter() const { return keyDetecter_.get(); }
  // The message target the managers report to, made on first use.
  Platform::TargetId Window();
  bool HasWindow() const { return window_ != nullptr; }

  QString EnginesFolder;

  using TRecordEvent =
      std::function<void(TVynMultiSearchMan *Sender, TVynSongSearchManager *Manager,
                         TVynOnlineSongLinkDataItem *Record)>;
  using TSearchEvent =
      std::function<void(TVynMultiSearchMan *Sender, TVynSongSearchManager *Manager)>;
  TRecordEvent OnLinkCheckSuccess;
  TRecordEvent OnLinkCheckFailed;
  TRecordEvent OnNewResult;
  TSearchEvent OnSearchComplete;
  TSearchEvent OnEngineFailed;

private:
  void OnMessage(Platform::Message &m);

  std::unique_ptr<TVynMultiSearchItem> items_;
  std::unique_ptr<TVynWebSongLinkKeyDetecter> keyDetecter_;
  std::unique_ptr<std::array<quint32, 7>> messageIds_;
  std::unique_ptr<Platform::MessageTarget> window_;
  bool powerEnginesUsed_ = false;
};
