/*
 * Runs the search front. Initialize registers the seven search messages, keeps their ids, loads
 * the recommendation settings and replaces every slot with one new slot, which becomes
 * CurrentItem. Each slot made through NewItem has its manager report to the front's message
 * target. That target is made on the first Window call. OnMessage turns a message into one of five
 * events by the message's position among the kept ids, and it ignores everything until Initialize
 * has stored them. LoadEngines and SetPowerEnginesUsed reach only the slots that exist when they
 * are called.
 */
#include "online/search/VynMultiSearchMan.h"

#include "Components/EasySystem/Core/Base/UltraException.h"
#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"
#include "online/search/VynOnlineSearchMsgCenter.h"
#include "online/search/VynSongLinkCheckers.h"
#include "online/search/VynSongSearchManager.h"

#include <QFileInfo>

// ---- slots ----

TVynMultiSearchItem::TVynMultiSearchItem(TVynMultiSearchMan *front)
    : front_(front), manager_(std::make_unique<TVynSongSearchManager>()) {}

TVynMultiSearchItem::~TVynMultiSearchItem() {
  items_.clear(); // their managers stop their searches
}

std::unique_ptr<TVynMultiSearchItem> TVynMultiSearchItem::NewItem() {
  auto item = std::make_unique<TVynMultiSearchItem>(front_);
  // With no front, the new slot's manager is given no receive target here.
  if (front_)
    item->Manager()->SetReceiveWnd(front_->Window());
  return item;
}

int TVynMultiSearchItem::AddItem(std::unique_ptr<TVynMultiSearchItem> Item) {
  items_.push_back(std::move(Item));
  // The appended slot's index: the first add to an empty list gives 0.
  return ItemCount() - 1;
}

TVynMultiSearchItem *TVynMultiSearchItem::GetItem(int Index) const {
  return Index >= 0 && Index < ItemCount() ? items_[Index].get() : nullptr;
}

// ---- recommendation settings ----

void TVynWebSongLinkKeyDetecter::LoadSettings() {
  const QString file = ProgramPath + QStringLiteral("Settings.ini");
  // Without the file, the three settings keep their earlier values.
  if (!QFileInfo(file).isFile())
    return;
  TUltraRegIniFile ini;
  ini.SetPath(file);
  const QString section = QStringLiteral("Recommend");
  HomeUrl = ini.ReadString(section, QStringLiteral("HomeUrl"), {});
  SearchKeyUrlStartTag = ini.ReadString(section, QStringLiteral("SearchKeyUrlStartTag"), {});
  SearchKeyUrlEndTag = ini.ReadString(section, QStringLiteral("SearchKeyUrlEndTag"), {});
}

// ---- the front ----

TVynMultiSearchMan::TVynMultiSearchMan(TUltraLinkObject *owner)
    : TUltraItemObject(owner), items_(std::make_unique<TVynMultiSearchItem>(this)),
      keyDetecter_(std::make_unique<TVynWebSongLinkKeyDetecter>()) {}

TVynMultiSearchMan::~TVynMultiSearchMan() {
  // No event fires while the slots stop their searches.
  if (window_)
    window_->OnMessage = nullptr;
  // CurrentItem points into items_, so it is cleared before the slots are freed.
  CurrentItem = nullptr;
  items_.reset();
  window_.reset();
}

Platform::TargetId TVynMultiSearchMan::Window() {
  // The handler captures this, which is why the destructor clears OnMessage before the slots and
  // the target go.
  if (!window_)
    window_ =
        std::make_unique<Platform::MessageTarget>([this](Platform::Message &m) { OnMessage(m); });
  return window_->Id();
}

int TVynMultiSearchMan::Initialize() {
  TVynOnlineSearchMsgCenter centre;
  centre.RegisterMessages();
  // A registration that stops early leaves Count below 7 and is caught here.
  if (centre.Count() != TVynOnlineSearchMsgCenter::MessageCount)
    throw EUltraException("Online search message count not matched!");
  auto ids = std::make_unique<std::array<quint32, 7>>();
  if (!centre.GetMessages(*ids))
    throw EUltraException("Invalid online search receive message array!");
  // The ids are stored only after both checks pass, so a throw leaves the earlier ids in place, or
  // none on the first call.
  messageIds_ = std::move(ids);
  keyDetecter_->LoadSettings();
  CurrentItem = nullptr;
  // CurrentItem was cleared first because ClearItems frees the slot it points at.
  items_->ClearItems();
  std::unique_ptr<TVynMultiSearchItem> item = items_->NewItem();
  // The new slot takes the front's setting, so a SetPowerEnginesUsed made before Initialize still
  // applies.
  item->Manager()->PowerEnginesUsed = powerEnginesUsed_;
  CurrentItem = item.get();
  return items_->AddItem(std::move(item));
}

void TVynMultiSearchMan::LoadEngines() {
  for (int i = 0; i < items_->ItemCount(); ++i) {
    TVynSongSearchManager *manager = items_->GetItem(i)->Manager();
    manager->EnginesFolder = EnginesFolder;
    manager->LoadEngines();
  }
}

void TVynMultiSearchMan::Stop() {
  for (int i = 0; i < items_->ItemCount(); ++i)
    items_->GetItem(i)->Manager()->Stop();
  if (window_)
    Platform::SendMessage(window_->Id(), 0);
}

void TVynMultiSearchMan::SetPowerEnginesUsed(bool Value) {
  powerEnginesUsed_ = Value;
  for (int i = 0; i < items_->ItemCount(); ++i)
    items_->GetItem(i)->Manager()->PowerEnginesUsed = Value;
}

void TVynMultiSearchMan::OnMessage(Platform::Message &m) {
  if (!messageIds_)
    return;
  const auto found = std::find(messageIds_->begin(), messageIds_->end(), m.Msg);
  const auto *data = m.Payload.Get<TVynSearchMessageData>();
  if (found == messageIds_->end() || !data)
    return;
  // The position is the TVynOnlineSearchMessage value: the third registered id gives 2,
  // osmNewRecord.
  switch (found - messageIds_->begin()) {
  case osmLinkGood:
    if (OnLinkCheckSuccess)
      OnLinkCheckSuccess(this, data->Manager, data->Record);
    break;
  case osmLinkFailed:
    if (OnLinkCheckFailed)
      OnLinkCheckFailed(this, data->Manager, data->Record);
    break;
  case osmNewRecord:
    if (OnNewResult)
      OnNewResult(this, data->Manager, data->Record);
    break;
  case osmSearchDone:
    if (OnSearchComplete)
      OnSearchComplete(this, data->Manager);
    break;
  case osmEngineFailed:
    if (OnEngineFailed)
      OnEngineFailed(this, data->Manager);
    break;
  default: // 5 and 6 are never reported
    break;
  }
}
