#pragma once

// The seven named messages through which the search manager and its link checkers report
// to the search window: "VynOnlineSearch0" to "VynOnlineSearch6". They are sent (not
// posted), so the receiver has handled a record before the sender goes on.

#include <QtGlobal>
#include <array>
#include <span>

// What each message reports, by its index.
enum TVynOnlineSearchMessage : int {
  osmLinkGood = 0,    // a result's link proved good
  osmLinkFailed = 1,  // a result's link failed
  osmNewRecord = 2,   // a new result
  osmSearchDone = 3,  // every engine has finished
  osmEngineFailed = 4 // one engine failed
  // 5 and 6 are registered and never sent.
};

class TVynOnlineSearchMsgCenter {
public:
  static constexpr int MessageCount = 7;

  // Registers the seven names in index order; stops at the first that fails (false, Count
  // below 7); true when all are registered.
  bool RegisterMessages();
  // How many are registered.
  int Count() const { return count_; }
  // The id of message Index (0..6); 0 when it is not registered.
  quint32 GetMessageId(int Index) const;
  // Copies the first Ids.size() message ids into Ids; false (nothing copied) when more
  // than seven are asked for.
  bool GetMessages(std::span<quint32> Ids) const;

private:
  std::array<quint32, MessageCount> ids_{};
  int count_ = 0;
};
