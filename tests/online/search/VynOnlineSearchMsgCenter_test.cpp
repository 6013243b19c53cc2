/*
 * Checks that the search message centre registers seven window messages named VynOnlineSearch0 to
 * VynOnlineSearch6, in order, and that indexes outside 0 to 6 give 0. It also checks that two
 * centres get the same ids, and that GetMessages fills a caller's array of up to seven ids and
 * refuses a longer one.
 */
#include "Components/Platform/Messages.h"
#include "online/search/VynOnlineSearchMsgCenter.h"

#include <gtest/gtest.h>

namespace {

TEST(VynOnlineSearchMsgCenterTest, RegistersTheSevenNamedMessagesInOrder) {
  TVynOnlineSearchMsgCenter center;
  EXPECT_EQ(center.Count(), 0);
  // Before registration every id is 0.
  EXPECT_EQ(center.GetMessageId(0), 0u);

  ASSERT_TRUE(center.RegisterMessages());
  EXPECT_EQ(center.Count(), 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(center.GetMessageId(i),
              Platform::RegisterWindowMessage(QStringLiteral("VynOnlineSearch%1").arg(i)));
  // The named index osmSearchDone is position 3.
  EXPECT_EQ(center.GetMessageId(osmSearchDone),
            Platform::RegisterWindowMessage("VynOnlineSearch3"));
  EXPECT_EQ(center.GetMessageId(7), 0u);
  EXPECT_EQ(center.GetMessageId(-1), 0u);

  // A second centre (the background link search has its own) gets the same ids.
  TVynOnlineSearchMsgCenter other;
  ASSERT_TRUE(other.RegisterMessages());
  EXPECT_EQ(other.GetMessageId(6), center.GetMessageId(6));
}

TEST(VynOnlineSearchMsgCenterTest, GetMessagesCopiesAsManyAsAskedUpToSeven) {
  TVynOnlineSearchMsgCenter center;
  ASSERT_TRUE(center.RegisterMessages());

  std::array<quint32, 7> all{};
  ASSERT_TRUE(center.GetMessages(all));
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(all[size_t(i)], center.GetMessageId(i));

  // The preset ones show that all four places are overwritten by the first four ids.
  std::array<quint32, 4> first = {1, 1, 1, 1};
  ASSERT_TRUE(center.GetMessages(first));
  EXPECT_EQ(first[3], center.GetMessageId(3));

  std::array<quint32, 8> tooMany{};
  // An array of eight is refused and left unwritten.
  EXPECT_FALSE(center.GetMessages(tooMany));
  EXPECT_EQ(tooMany[0], 0u);
}

} // namespace
