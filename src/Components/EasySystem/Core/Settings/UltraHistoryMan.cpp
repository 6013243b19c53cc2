/*
 * Implements moving through a history by position, and loading and saving a most-recently-used
 * list under numbered settings keys. Back and Forward only move Position and raise Bof or Eof at
 * the ends. The MRU load and save both number keys from 1 and stop at the smaller of MaxItemCount
 * and the key cap.
 */
#include "Components/EasySystem/Core/Settings/UltraHistoryMan.h"
#include "Components/EasySystem/Core/Settings/UltraStoredCount.h"

#include <algorithm>

namespace {
// A damaged "MaxItemCount" (say 2147483647) must not make a load or save walk billions
// of keys.
constexpr qint32 kMostMRUKeys = kMostStoredListItems;
} // namespace

TUltraHistories::TUltraHistories(TUltraLinkObject *owner) : TUltraItemObject(owner) {}

TUltraHistroyItem *TUltraHistories::GetItem(int Index) const {
  return dynamic_cast<TUltraHistroyItem *>(Items(Index));
}

std::unique_ptr<TUltraHistroyItem> TUltraHistories::CreateHistoryItem() {
  return std::make_unique<TUltraHistroyItem>(this);
}

bool TUltraHistories::Back() {
  // A negative Position (an empty list) also refuses. Going from 1 to 0 sets Bof and calls
  // DoChange.
  if (Position < 1)
    return false;
  --Position;
  if (Position < 1) {
    Bof = true;
    DoChange();
  }
  return true;
}

bool TUltraHistories::Forward() {
  // With 4 entries, moving from 2 to 3 sets Eof. An empty list gives Count() - 1 = -1, so -1 >= -1
  // refuses.
  if (Position >= Count() - 1)
    return false;
  ++Position;
  if (Position >= Count() - 1) {
    Eof = true;
    DoChange();
  }
  return true;
}

std::unique_ptr<TUltraHistroyItem> TUltraWebBrowserHistories::CreateHistoryItem() {
  return std::make_unique<TUltraWebBrowserHistoryItem>(this);
}

TUltraWebBrowserHistoryItem *TUltraWebBrowserHistories::CurrentBrowserItem() const {
  return dynamic_cast<TUltraWebBrowserHistoryItem *>(Items(GetPosition()));
}

TUltraMRUItem::TUltraMRUItem(TUltraLinkObject *owner)
    : TUltraItemObject(owner), RegIniFile(std::make_unique<TUltraRegIniFile>()) {}

TUltraMRUItem::~TUltraMRUItem() = default;

TUltraMRUItem *TUltraMRUItem::AddItem() {
  auto item = std::make_unique<TUltraMRUItem>(this);
  // The pointer is taken before Add receives the owning item.
  TUltraMRUItem *raw = item.get();
  Add(item);
  return raw;
}

TUltraMRUItem *TUltraMRUItem::GetItem(int Index) const {
  return dynamic_cast<TUltraMRUItem *>(Items(Index));
}

void TUltraMRUItem::LoadFromIni() {
  Clear();
  MaxItemCount = RegIniFile->ReadIntegerValue(QStringLiteral("MaxItemCount"), 20);
  // A zero or negative MaxItemCount reads no keys.
  const qint32 last = std::min(MaxItemCount, kMostMRUKeys);
  for (qint32 i = 1; i <= last; ++i) {
    const QString text = RegIniFile->ReadStringValue(KeyPrefix + QString::number(i), QString());
    if (!text.isEmpty())
      AddItem()->Text = text;
  }
}

void TUltraMRUItem::SaveToIni() {
  RegIniFile->BeginUpdate();
  RegIniFile->WriteIntegerValue(QStringLiteral("MaxItemCount"), MaxItemCount);
  const qint32 last = std::min(MaxItemCount, kMostMRUKeys);
  for (qint32 i = 1; i <= last; ++i) {
    // Keys count from 1 and entries from 0. With 3 entries and MaxItemCount 5, GetItem returns
    // nullptr for keys 4 and 5, so they are written empty.
    const TUltraMRUItem *entry = GetItem(i - 1);
    RegIniFile->WriteStringValue(KeyPrefix + QString::number(i), entry ? entry->Text : QString());
  }
  RegIniFile->EndUpdate();
}
