/*
 * Registers the seven named search messages and hands out their ids, either one at a time or as a
 * leading run.
 */
#include "online/search/VynOnlineSearchMsgCenter.h"

#include "Components/Platform/Messages.h"

#include <algorithm>

bool TVynOnlineSearchMsgCenter::RegisterMessages() {
  count_ = 0;
  ids_.fill(0);
  for (int i = 0; i < MessageCount; ++i) {
    const quint32 id =
        Platform::RegisterWindowMessage(QStringLiteral("VynOnlineSearch") + QString::number(i));
    // When the id at index 3 fails, Count stays 3 and ids 3 to 6 stay 0.
    if (id == 0)
      return false;
    ids_[size_t(i)] = id;
    count_ = i + 1;
  }
  return true;
}

quint32 TVynOnlineSearchMsgCenter::GetMessageId(int Index) const {
  return Index >= 0 && Index < MessageCount ? ids_[size_t(Index)] : 0;
}

bool TVynOnlineSearchMsgCenter::GetMessages(std::span<quint32> Ids) const {
  if (Ids.size() > ids_.size())
    return false;
  std::copy_n(ids_.begin(), Ids.size(), Ids.begin());
  return true;
}
